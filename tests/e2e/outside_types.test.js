'use strict';
// An older project file holding types that the library does not offer, opened in the real program:
// each row selected shows its panel with the stored values (the two legacy types show the box naming
// their type), and a save and a second opening keep their records (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { startApp, makeHome, program, shot, mainWindowReady, pointer, openProjectFile } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const md5 = (t) => crypto.createHash('md5').update(t).digest('hex');

// Records as an older program wrote them: a few keys each, their customData as it was stored.
const RECORDS = [
  { UId: '11', type: 'clima-thermostat', name: 'Living room climate', 'gui/power': 'None', 'gui/functionality': 'None' },
  { UId: '12', type: 'venba_device', name: 'Venba on the stairs', 'gui/serialport': '/dev/ttyS1', 'gui/modbusid': '7', 'gui/baudrate': '19200',
    customData: '{\n"uid":"venba_device",\n"plugin":"venba_device"\n}' },
  { UId: '13', type: 'tvlg', name: 'Lounge TV', 'gui/inputSources': '[{"name":"HDMI 1","id":"HDMI_1"},{"name":"Antenna","id":"TV"}]' },
  { UId: '14', type: 'MULTIMEDIA/syncmaster', name: 'Lobby display' },
  { UId: '15', type: 'MQTT/Broker', name: 'Plant broker', 'gui/address': '127.0.0.1', 'gui/port': 1883, 'gui/username': 'plant', 'gui/password': 'Broker-9' },
  { UId: '16', type: 'access_control_user', name: 'Night porter', 'gui/username': 'porter', 'gui/pin': '2468' },
  { UId: '17', type: 'huelight', name: 'Desk lamp', 'gui/uuid': '00:17:88:01:00:bd:c7:b9-0b' },
  { UId: '18', type: 'weekcalendar', name: 'Garden lights week', 'gui/program': '[{"day":"1","on":"19:00","off":"23:30"}]' },
  { UId: '19', type: 'smartinfo_', name: 'Old meter', 'gui/ip': '127.0.0.1' },
  { UId: '20', type: 'power (deprecated)', name: 'Old power' },
];
const SHOTS = { tvlg: 'outside-tvlg.png', 'MULTIMEDIA/syncmaster': 'outside-syncmaster.png', 'MQTT/Broker': 'outside-mqtt-broker.png',
  access_control_user: 'outside-access-user.png', 'power (deprecated)': 'outside-legacy.png' };

const panelState = (d) => d.executeScript(`const c = document.getElementById('componentproperties');
  const n = zelManager.getSelectComponent();
  const inputs = {}; c.querySelectorAll('input[zel-manager-id]').forEach((e) => { inputs[e.getAttribute('zel-manager-id')] = { value: e.value, type: e.type }; });
  return { uid: n ? String(n.data.UId) : null, typekit: c.querySelectorAll('.zm-typekit').length, unknown: (c.querySelector('.zm-unknown-type-name') || {}).textContent || null,
    inputs, rows: c.querySelectorAll('.zm-tk-rows-item').length, text: c.innerText };`);

test('an older project with types outside the library opens, shows each panel and keeps the records through a save', { skip: missing }, async () => {
  const home = makeHome();
  const file = path.join(home.dir, 'older.zel');
  const again = path.join(home.dir, 'older-saved.zel');
  let app = await startApp({ home });
  try {
    const doc = JSON.stringify({ Application: { version: '3.1' }, Gateways: [],
      Components: RECORDS.map((r) => Object.assign({ gateway: 'zel-ghost', tags: '' }, r)),
      Users: [{ name: 'admin', password: md5('Secret-1') }] });
    const s = await app.driver.executeScript('return JSON.parse(zelDesk.saveProject(arguments[0], arguments[1], "", ""))', doc, file);
    assert.equal(s.status, 'ok', JSON.stringify(s));
  } finally {
    await app.stop();
  }

  app = await startApp({ home });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const p = pointer(d);
    assert.equal(await openProjectFile(d, file), 'ok');
    const library = await d.executeScript(`return [...document.querySelectorAll('#library .zm-library-entry')].map((e) => e.getAttribute('data-type'));`);
    assert.ok(library.length > 100, 'the library is filled');
    for (const r of RECORDS) assert.ok(!library.includes(r.type), `${r.type} is not offered in the library`);

    for (const r of RECORDS) {
      await p.click(await p.centre('#componentscontainer .zm-row', r.name));
      await d.wait(async () => {
        const st = await panelState(d);
        return st.uid === r.UId && (st.typekit === 1 || st.unknown !== null);
      }, 15000, `${r.type}: its panel shows`);
      const st = await panelState(d);
      if (r.type === 'smartinfo_' || r.type === 'power (deprecated)') {
        assert.equal(st.unknown, r.type, `${r.type}: the box names the type`);
        assert.match(st.text, /Unknown component type/);
      } else {
        assert.equal(st.unknown, null, r.type);
        for (const [k, v] of Object.entries(r)) {
          if (st.inputs[k]) assert.equal(st.inputs[k].value, String(v), `${r.type}: ${k} shown`);
        }
        assert.doesNotMatch(st.text, /undefined/, r.type);
      }
      if (r.type === 'tvlg') assert.equal(st.rows, 2, 'the two input sources are listed');
      if (r.type === 'MQTT/Broker') assert.equal(st.inputs['gui/password'].type, 'password', 'the broker password is masked');
      if (r.type === 'access_control_user') assert.equal(st.inputs['gui/pin'].type, 'password', 'the PIN is masked');
      if (SHOTS[r.type]) await shot(d, SHOTS[r.type]);
    }

    const saved = await d.executeScript('return !!application.saveProject(arguments[0], false);', again);
    assert.equal(saved, true);
    const first = await d.executeScript('return JSON.parse(zelDesk.loadProject(arguments[0], "", "").project).Components;', again);
    assert.equal(await openProjectFile(d, again), 'ok');
    const second = await d.executeScript('return JSON.parse(ProjectJSON.write(zelManager, {}).text).Components;');
    for (const r of RECORDS) {
      const a = first.find((x) => String(x.UId) === r.UId);
      const b = second.find((x) => String(x.UId) === r.UId);
      assert.ok(a && b, `${r.type} saved`);
      assert.equal(a.type, r.type);
      for (const [k, v] of Object.entries(r)) if (k !== 'customData') assert.deepEqual(a[k], v, `${r.type}: ${k} saved`);
      // an older customData text is rebuilt from the parameters when the component is built
      if (r.customData) assert.match(a.customData, /"serialport":"\/dev\/ttyS1"/);
      assert.deepEqual(b, a, `${r.type}: the same record after opening the saved file`);
    }
  } finally {
    await app.stop();
    home.remove();
  }
});
