'use strict';
// The types kept for existing projects and made by tools and wizards: never offered in the library,
// yet each one loads from a project, shows its panel, keeps its customData form and plugin name, and
// comes back from a save and a load with what a tool gave it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { DIST, load } = require('../harness');
const { generatedTypeFiles } = require('./harness');
const { panelsPage } = require('../panels/helpers');

const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
const SKIN = fs.readFileSync(path.join(DIST, 'skins', 'Skin_halvec.json'), 'utf8');

// The expectations of each type: `marks` the protocol of the gateway it takes by default (none: the
// selected one), "built" (added with its sub-components), "live" (its customData goes to the logic
// data tunnel), "structured" (the compact customData form), "nopanel"; `plugin` when its customData
// names another plugin; `widget` when its app-UI widget is not named by the rule; `given` what a tool
// or an older project gives it ("$switch" and "$slider" name components made first).
const CASES = [
  // access control parts
  { id: 'access_control_checkin', marks: 'gui live', plugin: 'checkin', given: { 'gui/readers': '[]' } },
  { id: 'access_control_gate', marks: 'gui live', plugin: 'gate', given: { 'gui/actuator': '$switch', 'gui/opentime': 8 } },
  { id: 'access_control_reader', marks: 'gui live', plugin: 'reader', given: { 'gui/code': 'R-01' } },
  { id: 'access_control_user', marks: 'gui', given: { 'gui/username': 'Anna', 'gui/pin': '4711' }, secret: ['gui/pin'] },
  { id: 'access_control_zone', marks: 'gui live', plugin: 'zone', given: {} },
  // climate and energy devices
  { id: 'clima-thermostat', marks: 'gui built live', given: { 'gui/power': '$switch' } },
  { id: 'clima_daikin', marks: 'gui built live', given: { 'gui/ip': '127.0.0.1' } },
  { id: 'clima_halvec_wifi_ac_mitsubishi', marks: 'gui built live', plugin: 'halvec_wifi_mitsubishi', given: { 'gui/ip': '127.0.0.1' } },
  { id: 'olimpia_splendid', marks: 'gui built live', given: { 'gui/modbusid': 2 } },
  { id: 'venba_device', marks: 'gui built live', widget: 'ClimaHalvecWifiAcMitsubishi',
    given: { 'gui/serialport': '/dev/ttyUSB0', 'gui/modbusid': '3', 'gui/baudrate': '9600' } },
  { id: 'es_room_rcu', marks: 'gui built live', given: { 'gui/room': 101 } },
  { id: 'thermostatcontrol', marks: 'gui built live', plugin: 'clima', given: { 'gui/thermostatTemperatureSetpoint': '$slider' } },
  { id: 'w-thermostat', marks: 'gui live', plugin: 'timereditor', given: {} },
  { id: 'tesla', marks: 'gui live', widget: 'ClimaThermostat', given: { 'gui/token': 's3cr3t', 'gui/vin': '5YJ3E1EA7KF000000' }, secret: ['gui/token'] },
  { id: 'surpluscontrol', marks: 'gui live', given: { 'gui/onlevel': 2000, 'gui/load': '$switch' } },
  { id: 'powercontrol', marks: 'gui live', given: { 'gui/maxload': 4500 } },
  { id: 'powercontrol_item', marks: 'gui live', given: { 'gui/power': 2000, 'gui/cycletime': 10 } },
  { id: 'chart_energy', marks: 'gui live', given: { 'gui/period': 'month' } },
  { id: 'chart_map', marks: 'gui live', given: { 'gui/title': 'Floors' } },
  { id: 'chartenergy', marks: 'gui live', given: { 'gui/period': 'week' } },
  { id: 'realtimechart', marks: 'gui live', given: { 'gui/range': 30 } },
  { id: 'smartinfo', marks: 'gui live', plugin: 'SmartInfo', given: { 'gui/ip': '127.0.0.1' } },
  // lighting and rooms
  { id: 'AreaLightController', marks: 'gui', given: { 'gui/level1': 250 } },
  { id: 'light_sensors', marks: 'gui', given: { 'gui/input1': '$switch', 'gui/duration': 90 } },
  { id: 'bathroom', marks: 'gui', given: { 'gui/fan': '$switch', 'gui/runtime': 600 } },
  { id: 'wellness', marks: 'gui structured', given: { 'gui/workingtime': 45 } },
  { id: 'room_booking', marks: 'gui', given: { 'gui/server': 'https://127.0.0.1/ews', 'gui/password': 'pw' }, secret: ['gui/password'] },
  { id: 'seat', marks: 'gui', given: { 'gui/seatid': 'A-12' } },
  { id: 'presencesimulator', marks: 'gui', given: { 'gui/enable': '$switch' } },
  { id: 'livetouch', marks: 'gui', plugin: 'LiveTouch', given: { 'gui/button16': '$switch' } },
  { id: 'moorgenbuttons', marks: 'gui built', given: { 'gui/address': '0x21' } },
  { id: 'orshade', marks: 'gui built', given: { 'gui/address': 4 } },
  { id: 'huelight', marks: 'gui', plugin: 'hue', uid: 'huelight', given: { 'gui/uuid': '00:17:88:01:00:bd:c7:b9-0b' } },
  { id: 'huegroup', marks: 'gui', plugin: 'hue', uid: 'huegroup', given: { 'gui/uuid': '3' } },
  { id: 'hueremote', marks: 'gui', plugin: 'hue', uid: 'hueremote', given: { 'gui/uuid': '7' } },
  { id: 'huesensor', marks: 'gui', plugin: 'hue', uid: 'huesensor', given: { 'gui/uuid': '9' } },
  { id: 'ibeacon', marks: 'gui', given: { 'gui/beaconuuid': 'f7826da6-4fa2-4e98-8024-bc5b71e0893e', 'gui/major': 1 } },
  { id: 'nest', marks: 'gui', given: { 'gui/token': 'c.abc', 'gui/deviceid': 'n1' }, secret: ['gui/token'] },
  // logic and control
  { id: 'pid', marks: 'gui', given: { 'gui/kp': 2.5 } },
  { id: 'range', marks: 'gui', given: { 'gui/min': 18, 'gui/max': 24 } },
  { id: 'relativevalue', marks: 'gui', given: { 'gui/interval': 12 } },
  { id: 'trigger', marks: 'gui', given: { 'gui/users': 'admin' } },
  { id: 'dynamic', marks: 'gui', given: { 'gui/server': '127.0.0.1', 'gui/componentuid': '42', 'zel/parameter-id': '42' } },
  { id: 'prev-next', marks: 'gui', given: { 'gui/step': 2 } },
  { id: 'timepicker', marks: 'gui', given: { 'gui/format': '12' } },
  { id: 'weekcalendar', marks: 'gui', given: { 'gui/program': '[{"day":"1","on":"07:00","off":"22:00"}]' } },
  { id: 'yearcalendar', marks: 'gui', given: { 'gui/program': '[{"from":"01/06","to":"31/08","value":"1"}]' } },
  // multimedia and IoT
  { id: 'broadlink', marks: '', given: { 'gui/ip': '127.0.0.1', 'gui/codes': '[{"name":"Power","code":"2600"}]' } },
  { id: 'upnp', marks: '', given: { 'gui/udndevice': 'uuid:4d696e69-444c-164e-9d41-b827eb54e0d3' } },
  { id: 'upnp_command', marks: '', given: { 'gui/action': 'SetVolume', 'gui/service': 'RenderingControl', 'gui/component': '$slider' } },
  { id: 'spotify', marks: 'ghost structured', given: { 'gui/client_id': 'id', 'gui/client_secret': 'secret' }, secret: ['gui/client_secret'] },
  { id: 'tvlg', marks: 'ghost built live structured', widget: 'TvLg', given: { 'gui/inputSources': '[{"name":"HDMI 1","id":"HDMI_1"}]' } },
  { id: 'widget', marks: 'gui', given: { 'gui/template': 'seeker' } },
  { id: 'web', marks: 'url', given: { 'gui/url': 'http://127.0.0.1/' } },
  { id: 'dynamicwebpage', marks: 'gui', given: { 'gui/url2': 'http://127.0.0.1/b' } },
  { id: 'serverOffline', marks: 'web', given: { 'gui/to': 'admin@localhost' } },
  { id: 'sip-contact-call', marks: 'gui', given: { 'gui/number': '201' } },
  { id: 'aircontrol', marks: 'gui', given: { 'gui/name': 'Reception' } },
  { id: 'windows', marks: 'gui live', plugin: 'contact', given: { 'gui/name': 'Ground floor' } },
  // made by importers and gateway tools
  { id: 'avs', marks: 'gui live', given: { 'ghost/userdata': { entity: 'panel', sectors: [{ id: 1, zones: [1, 2] }] } } },
  { id: 'ksenia', marks: 'gui live', given: {} },
  { id: 'dahua', marks: 'gui live', given: { 'dahua/id': '4', 'dahua-rules': [{ rule: 'Line', channel: 1, ruleId: 'r1', gatewayUId: '4', actions: [] }] } },
  { id: 'ARTECO/raffrescatore', marks: 'gui live', plugin: 'artecoraffrescatore', widget: 'Raffrescatore', given: { 'gui/modbusid': 5 } },
  // family folders
  { id: 'MQTT/Broker', marks: 'gui live', plugin: 'MQTTbroker', widget: 'Broker', given: { 'gui/address': '127.0.0.1', 'gui/password': 'pw' }, secret: ['gui/password'] },
  { id: 'MQTT/Publish', marks: 'gui live', plugin: 'MQTTpublish', widget: 'Publish', given: { 'gui/prefix': 'home' } },
  { id: 'MQTT/Subscribe', marks: 'gui live', plugin: 'MQTTsubscribe', widget: 'Subscribe', given: { 'gui/prefix': 'home' } },
  { id: 'MULTIMEDIA/alexacommand', marks: 'gui live', plugin: 'ALEXACommand', widget: 'Alexacommand', given: { 'gui/phrases': '[{"language":"en","phrase":"lights on"}]' } },
  { id: 'MULTIMEDIA/botdevice', marks: 'gui live', widget: 'Botdevice', given: { 'gui/phrase_it': 'luce' } },
  { id: 'MULTIMEDIA/botroom', marks: 'gui live', widget: 'Botroom', given: { 'gui/phrase_de': 'Küche' } },
  { id: 'MULTIMEDIA/panasonicProjector', marks: 'gui built live', plugin: 'panasonicprojector', widget: 'PanasonicProjector', given: { 'gui/ip': '127.0.0.1' } },
  { id: 'MULTIMEDIA/syncmaster', marks: 'gui built live', widget: 'Syncmaster', given: { 'gui/volume': '$slider' } },
  { id: 'MULTIMEDIA/videomatrix_Gefen_GTB-HD4K2K-444-BLK', marks: 'gui built live', plugin: 'videomatrix', widget: 'VideomatrixGefenGTBHD4K2K444BLK', given: { 'gui/port': 23 } },
  { id: 'READERS/ekey', marks: 'gui live', widget: 'Ekey', given: { 'gui/ip': '127.0.0.1' } },
  // kept from older projects, no panel
  { id: 'smartinfo_', marks: 'gui live nopanel', plugin: 'SmartInfo', widget: 'Smartinfo', given: { 'gui/S000R006': '$slider' } },
  { id: 'power (deprecated)', marks: 'gui live nopanel', plugin: 'power (deprecated)', widget: 'PowerDeprecated', given: {} },
];
const PROTOCOLS = ['gui', 'ghost', 'url', 'web'];
for (const c of CASES) {
  const marks = new Set(c.marks.split(' ').filter(Boolean));
  c.gateway = PROTOCOLS.find((m) => marks.has(m));
  for (const k of ['built', 'live', 'structured', 'nopanel']) c[k] = marks.has(k);
  c.plugin = c.plugin || c.id;
  // the rule: the type's own folder name in upper camel case
  c.widget = c.widget || c.id.split('/').pop().split(/[^A-Za-z0-9]+/).filter(Boolean).map((w) => w[0].toUpperCase() + w.slice(1)).join('');
}

let shared;
// One page for the whole file: each case adds its components to the same project, as a project made
// over the years holds many of them.
async function outsidePage() {
  if (shared) return shared;
  const gen = await import('../../../scripts/gen-types.mjs');
  const { files, list } = await generatedTypeFiles();
  const p = await panelsPage({ files });
  load(p.w, 'js/classes/ProjectImages.js');
  load(p.w, 'components/maptemplate/components/MapTemplateLayout.js');
  p.w.__skinText = SKIN;
  p.w.eval(`
    zelManager.skin = JSON.parse(window.__skinText);
    TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return _D(t); },
      model: function () { return window.zelManager; }, panels: function () { return window.componentPanels; },
      desk: function () { return window.zelDesk; } });
  `);
  const described = {};
  for (const [family, types] of Object.entries(gen.readFamilies(DIST))) {
    for (const [id, desc] of Object.entries(types)) described[id] = { family, desc };
  }
  for (const protocol of ['gui', 'url', 'web']) {
    if (!p.model.getGatewaysByProtocol(protocol).length) p.app.addGateway({ name: protocol, protocol });
  }
  shared = Object.assign(p, { described, list });
  return shared;
}

const catalogue = JSON.parse(fs.readFileSync(path.join(DIST, 'declarations', 'catalogue.json'), 'utf8'));
const offered = new Set(catalogue.flatMap((f) => f.entries.map((e) => e.type)));

test('none of the types outside the library is offered in it, and each has its folder', async () => {
  const p = await outsidePage();
  const folders = new Map(p.list.map((e) => [e.id, e]));
  assert.equal(CASES.length, 75);
  assert.equal(new Set(CASES.map((c) => c.id)).size, CASES.length);
  for (const c of CASES) {
    assert.ok(!offered.has(c.id), `${c.id} is not in the library`);
    assert.ok(p.described[c.id], `${c.id} is described`);
    const entry = folders.get(c.id);
    assert.ok(entry, `${c.id} has a type folder`);
    assert.equal(entry.dragged, c.built, `${c.id}: built with sub-components`);
    assert.equal(!!entry.panel && entry.update, !c.nopanel, `${c.id}: panel and update.js`);
  }
  // the legacy folders keep their panel under its old name
  for (const [id, panel] of [['MQTT/Broker', 'broker.html'], ['weekcalendar', 'weekCalendar.html'], ['yearcalendar', 'yearCalendar.html']]) {
    assert.equal(folders.get(id).panel, panel, id);
  }
});

for (const row of CASES) {
  test(`${row.id}: made by a tool, its panel, customData and app-UI record, then saved and loaded`, async () => {
    const p = await outsidePage();
    const w = p.w;
    const { desc } = p.described[row.id];
    const root = p.model.getComponentsRoot();
    const refs = { $switch: String(p.app.addComponent({ type: 'switch' }, root).data.UId), $slider: String(p.app.addComponent({ type: 'slider' }, root).data.UId) };
    const given = Object.fromEntries(Object.entries(row.given).map(([k, v]) => [k, refs[v] || v]));
    const node = p.app.addComponent(Object.assign({ type: row.id, name: 'Made by a tool', tags: 'Plant|"quoted"' }, given), root);
    assert.ok(node, row.id);
    const comp = node.data;
    assert.equal(comp.getParamVal('name'), 'Made by a tool');
    for (const [k, v] of Object.entries(given)) assert.deepEqual(plain(comp.getParamVal(k)), v, `${row.id}: ${k}`);
    if (row.gateway) assert.equal(comp.getParamVal('gateway').data.getProtocol(), row.gateway, `${row.id}: default gateway`);
    assert.equal(!!desc.live, row.live, `${row.id}: live`);

    const cd = JSON.parse(comp.getParamVal('customData'));
    assert.equal(cd.tags, 'Plant|"quoted"');
    if (row.structured) {
      assert.deepEqual([cd.uid, cd.plugin, cd.pluginVersion, cd.uuid], [row.id, row.id, 1, comp.UUID]);
      for (const [k, v] of Object.entries(given)) if (k.startsWith('gui') || k.startsWith('ghost')) assert.deepEqual(cd.parameters[k], v, `${row.id}: ${k}`);
    } else {
      // the Hue types' own gui/uuid line follows the component's uuid line, so a reader sees the Hue id
      assert.deepEqual([cd.uid, cd.plugin, cd.pluginVersion, cd.uuid], [row.uid || row.plugin, row.plugin, '1.0', row.uid ? given['gui/uuid'] : comp.UUID]);
      for (const [k, v] of Object.entries(given)) if (k.startsWith('gui/')) assert.deepEqual(cd[k.slice(4)], v, `${row.id}: ${k}`);
      if (given['ghost/userdata']) assert.deepEqual(cd.userdata, given['ghost/userdata']);
    }
    const rec = plain(comp.toPemu(new w.UiToPemu({}, {}, { configuration: {}, log: () => {} }), 'W'));
    assert.deepEqual([rec.widgetConfig.renderId, rec.detailConfig.renderId], [`${row.widget}Widget`, `${row.widget}Detail`]);

    const $c = w.$('#componentproperties');
    if (row.nopanel) {
      assert.equal(p.panels.component(node), false, `${row.id}: no panel`);
      assert.equal($c.find('.zm-unknown-type-name').text(), row.id);
    } else {
      assert.equal(p.panels.component(node), true, `${row.id}: panel`);
      assert.equal($c.find('.zm-typekit').length, 1, `${row.id}: its fields`);
      assert.doesNotMatch($c.text(), /undefined|Unknown component type|\{area\}/, `${row.id}: panel text`);
      for (const [k, v] of Object.entries(given)) {
        const $f = $c.find(`input[zel-manager-id="${k}"]`);
        if ($f.length && typeof v !== 'object') assert.equal($f.val(), String(v), `${row.id}: ${k} shown`);
      }
      for (const k of row.secret || []) assert.equal($c.find(`input[zel-manager-id="${k}"]`).attr('type'), 'password', `${row.id}: ${k} masked`);
    }

    w.eval(`
      window.__first = ProjectJSON.write(zelManager, {}).text;
      zelManager.resetModel();
      ProjectJSON.addBuiltIns(zelManager, { translate: function (t) { return t; }, hooks: componentTypes.loadHooks() });
      ProjectJSON.read(zelManager, window.__first, { hooks: componentTypes.loadHooks(), translate: function (t) { return t; } });
      window.__second = ProjectJSON.write(zelManager, {}).text;
    `);
    const pick = (text) => JSON.parse(text).Components.find((r) => String(r.UId) === String(comp.UId));
    assert.deepEqual(pick(w.__second), pick(w.__first), `${row.id}: the same record after a load`);
    for (const [k, v] of Object.entries(given)) assert.deepEqual(pick(w.__second)[k], v, `${row.id}: ${k} kept`);
    assert.equal(pick(w.__second).type, row.id);
  });
}
