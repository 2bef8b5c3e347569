'use strict';
// The types described by data in the real program: a switch and a shutter added from the library show
// their KNX section with address widgets once a KNX gateway is chosen (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const cases = [
  { type: 'switch', search: 'Switch', row: 'Switch', address: 'knx3/write-address', typed: '1/1/7',
    labels: ['Write address', 'Feedback address', 'Invert value', 'User interface switch behaviour'], shot: 'catalogue-switch-knx3.png' },
  { type: 'shutter', search: 'Shutter', row: 'Shutter', address: 'knx3/updown-write-address', typed: '2/0/5',
    labels: ['Up/Down write address', 'Position feedback address', 'Working time (ms)'], shot: 'catalogue-shutter-knx3.png' },
];

test('a switch and a shutter from the library show their KNX sections with address widgets', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    // the library's sections open with an animation: wait until the entry stops moving
    const still = async (sel) => {
      let last = await centre(sel);
      for (let i = 0; i < 50; i++) {
        await new Promise((r) => setTimeout(r, 150));
        const now = await centre(sel);
        if (now.x === last.x && now.y === last.y) return now;
        last = now;
      }
      return last;
    };
    await d.executeScript(`application.addGateway({ name: 'KNX line', protocol: 'knx3' });`);

    for (const c of cases) {
      const finder = await centre('#componentslibrary-finder');
      await click(finder);
      await d.executeScript(`const f = document.getElementById('componentslibrary-finder'); f.value = '';
        f.dispatchEvent(new Event('input', { bubbles: true }));`);
      await d.actions().sendKeys(c.search).perform();
      // a busy machine may take the two clicks apart: double-click again until the entry is added
      const added = () => d.executeScript(`return application.getComponentsByType(arguments[0]).length === 1;`, c.type);
      for (let i = 0; i < 3 && !(await added()); i++) {
        await click(await still(`#library .zm-library-entry[data-type="${c.type}"]`), true);
        await d.wait(added, 4000).catch(() => {});
      }
      assert.ok(await added(), `${c.type} added`);
      await click(await centre('#componentscontainer .zm-row', c.row));
      await d.wait(() => d.executeScript(`return !!document.getElementById('zm-mainframe-gateway');`), 10000, 'panel shows');
      // a native drop-down list opens outside the page: pick the option as the list would
      const picked = await d.executeScript(`const s = document.getElementById('zm-mainframe-gateway');
        const o = [...s.options].find((e) => e.text.startsWith('KNX line')); if (!o) return [...s.options].map((e) => e.text);
        s.value = o.value; s.dispatchEvent(new Event('change', { bubbles: true })); return 'picked';`);
      assert.equal(picked, 'picked', `${c.type}: the KNX gateway is offered`);

      const part = await centre(`#componentproperties .zm-tk-address[zel-manager-id="${c.address}"] .knx-address-part[data-level="0"]`);
      await click(part);
      await d.actions().sendKeys(c.typed).perform();
      const r = await d.executeScript(`const n = zelManager.getSelectComponent();
        const shown = [...document.querySelectorAll('#componentproperties .protocols')].filter((e) => e.offsetParent);
        return { type: n.data.getType(), address: n.data.getParamVal(arguments[0]),
          shown: shown.map((e) => e.getAttribute('zel-manager-protocol')),
          widgets: shown.length ? shown[0].querySelectorAll('.knx-address').length : 0,
          gears: shown.length ? shown[0].querySelectorAll('.knx-address-settings-button').length : 0,
          parts: [...document.querySelectorAll('#componentproperties .zm-tk-address[zel-manager-id="' + arguments[0] + '"] .knx-address-part')]
            .map((e) => e.value).join('/'),
          text: document.getElementById('componentproperties').innerText };`, c.address);
      assert.equal(r.type, c.type);
      assert.equal(r.address, c.typed, `${c.type}: the typed address reaches the component`);
      assert.equal(r.parts, c.typed, `${c.type}: the widget shows the typed address`);
      assert.deepEqual(r.shown, ['knx3'], `${c.type}: only the gateway's section shows`);
      assert.ok(r.widgets >= 2 && r.gears === r.widgets, `${c.type}: address widgets with settings (${r.widgets}, ${r.gears})`);
      for (const l of c.labels) assert.match(r.text, new RegExp(l.replace(/[()/]/g, '\\$&')), `${c.type}: ${l}`);
      assert.doesNotMatch(r.text, /undefined/);
      await shot(d, c.shot);
    }
  } finally {
    await app.stop();
  }
});

// The types with their own editors: each added from the library opens its panel; the timer picks its
// dates in the Calendars dialog, the script is typed into its code editor, the irrigation comes with
// its Subcomponents group.
test('a scenario, a timer, a script and an irrigation from the library open their panels', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    const still = async (sel, text) => {
      let last = await centre(sel, text);
      for (let i = 0; i < 50; i++) {
        await new Promise((r) => setTimeout(r, 150));
        const now = await centre(sel, text);
        if (now.x === last.x && now.y === last.y) return now;
        last = now;
      }
      return last;
    };
    const cases = [
      { type: 'scenario', search: 'Scenery', labels: ['Start on init', 'Loop', 'Actions in order', 'Add action'], shot: 'catalogue-scenario.png' },
      { type: 'timer', search: 'Timer', labels: ['Start time', 'Week days', 'Monday', 'Dates', 'No dates', 'Pick dates', 'Value at start'],
        shot: 'catalogue-timer.png' },
      { type: 'javascript', search: 'Script', labels: ['Script run by the server', 'Run every (seconds, 0 never)'], shot: 'catalogue-script.png' },
      { type: 'combo', search: 'Drop Down', labels: ['Values and their descriptions', 'Value', 'Description', 'Add'], shot: 'catalogue-combo.png' },
      { type: 'sip-client', search: 'SIP Client', labels: ['SIP server', 'Password', 'Incoming call', 'Action 6'], shot: 'catalogue-sip-client.png' },
      { type: 'irrigation', search: 'Irrigation', labels: ['Valves in order', 'Pump', 'Rain sensor', 'Cycle counter'], shot: 'catalogue-irrigation.png', built: true },
      { type: 'alarmSensor', search: 'Alarm Sensor', labels: ['Sensors', 'Siren', 'Security PIN', 'Alarm text'], shot: 'catalogue-alarm-sensor.png', built: true },
    ];
    await d.executeScript(`if (!zelManager.getGatewaysByProtocol('ghost').length) application.addGateway({ name: 'Virtual line', protocol: 'ghost' });`);
    const lamp = await d.executeScript(`return String(application.addComponent({ type: 'switch', name: 'Porch lamp' }, zelManager.getComponentsRoot()).data.UId);`);
    const panel = () => d.executeScript(`const n = zelManager.getSelectComponent();
      return { type: n && n.data.getType(), text: document.getElementById('componentproperties').innerText };`);
    for (const c of cases) {
      await click(await centre('#componentslibrary-finder'));
      await d.executeScript(`const f = document.getElementById('componentslibrary-finder'); f.value = '';
        f.dispatchEvent(new Event('input', { bubbles: true }));`);
      await d.actions().sendKeys(c.search).perform();
      // a busy machine may take the two clicks apart: double-click again until the entry is added
      const added = () => d.executeScript(`return application.getComponentsByType(arguments[0]).length === 1;`, c.type);
      for (let i = 0; i < 3 && !(await added()); i++) {
        await click(await still(`#library .zm-library-entry[data-type="${c.type}"]`), true);
        await d.wait(added, 4000).catch(() => {});
      }
      assert.ok(await added(), `${c.type} added`);
      const name = await d.executeScript(`return application.getComponentsByType(arguments[0])[0].data.getParamVal('name');`, c.type);
      // a type built with its group is selected by the library (its row lies in the closed group)
      if (!c.built) await click(await still('#componentscontainer .zm-row', name));
      await d.wait(async () => (await panel()).type === c.type && !!(await d.executeScript(
        `return !!document.querySelector('#componentproperties .zm-typekit') && !!document.getElementById('zm-mainframe-gateway');`)), 10000, `${c.type}: panel shows`);
      if (c.type === 'scenario') {
        // a native drop-down list opens outside the page: pick the virtual gateway as the list would
        const picked = await d.executeScript(`const s = document.getElementById('zm-mainframe-gateway');
          const g = zelManager.getGatewaysByProtocol('ghost')[0]; const o = g && [...s.options].find((e) => e.value === String(g.data.UId));
          if (!o) return [...s.options].map((e) => e.text); s.value = o.value; s.dispatchEvent(new Event('change', { bubbles: true })); return 'picked';`);
        assert.equal(picked, 'picked', 'the virtual gateway is offered');
        assert.match((await panel()).text, /No actions/);
        // two actions: the lamp turned on, then a wait of 3 seconds
        for (const uid of [lamp, 'zel-wait']) {
          await d.executeScript(`const s = document.querySelector('#componentproperties .zm-tk-action-pick'); s.value = arguments[0];
            s.dispatchEvent(new Event('change', { bubbles: true }));`, uid);
          await click(await centre('#componentproperties .zm-tk-action-add'));
        }
        await d.wait(() => d.executeScript(`return document.querySelectorAll('#componentproperties .zm-tk-action').length === 2;`), 10000, 'two actions');
        await d.executeScript(`const s = document.querySelector('#componentproperties .zm-tk-action[data-index="0"] .zm-tk-action-do');
          s.value = '1'; s.dispatchEvent(new Event('change', { bubbles: true }));
          const u = document.querySelector('#componentproperties .zm-tk-action[data-index="1"] .zm-tk-action-do');
          u.value = '1'; u.dispatchEvent(new Event('change', { bubbles: true }));`);
        const value = await centre('#componentproperties .zm-tk-action[data-index="1"] .zm-tk-action-value');
        await click(value, true);
        await d.actions().sendKeys('3', '\uE004').perform();
        await d.wait(async () => JSON.stringify(await d.executeScript(`return JSON.parse(zelManager.getSelectComponent().data.getParamVal('gui/actions'))
          .map((a) => [a.UId, a.action, a.value]);`)) === JSON.stringify([[lamp, 1, 1], ['zel-wait', 1, 3]]), 10000, 'the actions are kept');
        const rows = await d.executeScript(`return [...document.querySelectorAll('#componentproperties .zm-tk-action')].map((r) => r.innerText);`);
        assert.match(rows[0], /Switch[\s\S]*Porch lamp/);
      }
      const r = await panel();
      for (const l of c.labels) assert.match(r.text, new RegExp(l.replace(/[()/]/g, '\\$&')), `${c.type}: ${l}`);
      assert.doesNotMatch(r.text, /undefined/, c.type);

      if (c.type === 'timer') {
        await click(await centre('#componentproperties .zm-tk-pick-dates'));
        await d.wait(() => d.executeScript(`return jQuery('#calendar-dialog').dialog('isOpen') === true;`), 10000, 'Calendars opens');
        const day = await d.executeScript(`const td = [...document.querySelectorAll('#calendar-dialog td[data-handler="selectDay"]')][1];
          return { sel: 'td[data-year="' + td.dataset.year + '"][data-month="' + td.dataset.month + '"]', day: td.textContent.trim(),
            text: String(td.textContent.trim()).padStart(2, '0') + '/' + String(Number(td.dataset.month) + 1).padStart(2, '0') + '/' + td.dataset.year };`);
        await click(await centre(`#calendar-dialog ${day.sel} a`, day.day));
        await shot(d, 'catalogue-timer-calendars.png');
        await click(await centre('.zm-calendar-dialog .ui-dialog-titlebar-close'));
        await d.wait(async () => JSON.stringify(await d.executeScript(
          `return JSON.parse(zelManager.getSelectComponent().data.getParamVal('cron/dates'));`)) === JSON.stringify([day.text]), 10000, 'the date is kept');
        const shown = await d.executeScript(`return [...document.querySelectorAll('#componentproperties .zm-tk-date')].map((e) => e.textContent);`);
        assert.deepEqual(shown, [day.text], 'the panel lists the date');
      }
      if (c.type === 'javascript') {
        assert.equal(await d.executeScript(`return document.querySelectorAll('#componentproperties .CodeMirror').length;`), 1, 'a code editor');
        await click(await centre('#componentproperties .CodeMirror-lines'));
        await d.actions().sendKeys('var level = 3;').perform();
        await d.wait(async () => (await d.executeScript(
          `return zelManager.getSelectComponent().data.getParamVal('gui/javascripttext');`)) === 'var level = 3;', 10000, 'the script is kept');
        assert.match(await d.executeScript(`return zelManager.getSelectComponent().data.getParamVal('customData');`), /"javascripttext":"var level = 3;"/);
      }
      if (c.type === 'combo') {
        await click(await centre('#componentproperties .zm-tk-rows-add'));
        await d.wait(() => d.executeScript(`return document.querySelectorAll('#componentproperties .zm-tk-rows-item').length === 2;`), 10000, 'a second value');
        await click(await centre('#componentproperties .zm-tk-rows-item[data-index="1"] [data-key="description"]'), true);
        await d.actions().sendKeys('Comfort', '\uE004').perform();
        await d.wait(async () => JSON.stringify(await d.executeScript(`const c = zelManager.getSelectComponent().data;
          return [c.getParamVal('values').map((v) => v.value + ':' + v.description), c.getDescriptor().getArrayDescriptions().length,
            c.getParamVal('icons').every((i, k) => i.status === String(k))];`)) === JSON.stringify([['0:Description', '1:Comfort'], 2, true]), 10000, 'the values are kept');
      }
      if (c.type === 'sip-client') {
        await click(await centre('#componentproperties [zel-manager-id="gui/server"]'));
        await d.actions().sendKeys('sip.local', '\uE004', 'frontdoor', '\uE004', 's3cret', '\uE004').perform();
        const got = await d.executeScript(`const c = zelManager.getSelectComponent().data;
          return [c.getParamVal('gui/server'), c.getParamVal('gui/user'), c.getParamVal('gui/password'),
            document.querySelector('#componentproperties [zel-manager-id="gui/password"]').type];`);
        assert.deepEqual(got, ['sip.local', 'frontdoor', 's3cret', 'password'], 'typed; the password field is masked');
      }
      if (c.type === 'alarmSensor') {
        const tree = await d.executeScript(`const n = application.getComponentsByType('alarmSensor')[0];
          const sub = n.tParent.children[1];
          return { group: n.tParent.data.getParamVal('name'), members: sub.children.map((m) => m.data.getType()),
            siren: n.data.getParamVal('gui/siren') === String(sub.children[0].data.UId) };`);
        assert.deepEqual(tree, { group: 'Alarm Sensor', members: ['switch', 'info-color'], siren: true });
      }
      if (c.type === 'irrigation') {
        const tree = await d.executeScript(`const n = application.getComponentsByType('irrigation')[0];
          const g = n.tParent; const sub = g.children[1];
          return { group: g.data.getParamVal('name'), sub: sub && sub.data.getParamVal('name'),
            members: sub ? sub.children.map((m) => m.data.getType()) : [],
            running: n.data.getParamVal('gui/running') === String(sub.children[0].data.UId) };`);
        assert.deepEqual(tree, { group: 'Irrigation', sub: 'Subcomponents', members: ['info-color', 'info'], running: true });
      }
      await shot(d, c.shot);
    }
  } finally {
    await app.stop();
  }
});

// The page's parameter editors in a described panel: an info on a Modbus gateway takes typed text and
// numbers, a check box and a choice from the widget suite's drop-down, each kept by the component.
test('an info on a Modbus gateway: typed fields, a check box and a drop-down of the page\'s editors are kept', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click, retype } = pointer(d);
    const uid = await d.executeScript(`const g = application.addGateway({ name: 'Modbus line', protocol: 'modbustcp' });
      return String(application.addComponent({ type: 'info', name: 'Energy meter' }, zelManager.getComponentsRoot()).data.UId);`);
    await click(await centre('#componentscontainer .zm-row', 'Energy meter'));
    await d.wait(() => d.executeScript(`return !!document.querySelector('#componentproperties .zm-typekit') && !!document.getElementById('zm-mainframe-gateway');`),
      10000, 'panel shows');
    // a native drop-down list opens outside the page: pick the gateway as the list would
    const picked = await d.executeScript(`const s = document.getElementById('zm-mainframe-gateway');
      const o = [...s.options].find((e) => e.text.startsWith('Modbus line')); if (!o) return [...s.options].map((e) => e.text);
      s.value = o.value; s.dispatchEvent(new Event('change', { bubbles: true })); return 'picked';`);
    assert.equal(picked, 'picked', 'the Modbus gateway is offered');
    const field = (key) => `#componentproperties .zm-tk-editor input.zm-param-input[zel-manager-id="${key}"]`;
    // (the boxes first: a focused text field keeps itself in view, which would move them under the pointer)
    await click(await centre('#componentproperties .zm-param-check label span', 'Data recording'));
    await click(await centre('#componentproperties [zel-manager-protocol="modbustcp"] .k-dropdown', 'Unsigned 16 bit'));
    await click(await centre('.k-animation-container .k-list .k-item', 'Float 32 bit'));
    await retype(field('gui/suffix'), ' kWh');
    await retype(field('gui/decimals'), '3');
    await retype(field('modbustcp/read-register-start'), '40');
    const want = { suffix: ' kWh', decimals: 3, start: 40, recording: true, transform: '5' };
    const kept = () => d.executeScript(`const c = zelManager.getComponentByUid(arguments[0]).data;
      return { suffix: c.getParamVal('gui/suffix'), decimals: c.getParamVal('gui/decimals'), start: c.getParamVal('modbustcp/read-register-start'),
        recording: c.getParamVal('gui/datarecording'), transform: c.getParamVal('modbustcp/transform-type') };`, uid);
    await d.wait(async () => JSON.stringify(await kept()) === JSON.stringify(want), 10000, 'the typed values are kept').catch(() => {});
    assert.deepEqual(await kept(), want);
    const r = await d.executeScript(`const p = document.getElementById('componentproperties');
      return { customData: JSON.parse(zelManager.getSelectComponent().data.getParamVal('customData')),
        plain: p.querySelectorAll('.zm-typekit .zm-field:not(.zm-tk-address-row)').length, text: p.innerText };`);
    assert.deepEqual([r.customData.suffix, r.customData.decimals, r.customData.datarecording], [' kWh', 3, true], 'customData follows');
    assert.equal(r.plain, 0, 'every field is a page editor\'s');
    for (const l of ['Suffix', 'Decimals', 'Data recording', 'Read register start', 'Transform type']) assert.match(r.text, new RegExp(l), l);
    assert.doesNotMatch(r.text, /undefined/);
    await centre(field('modbustcp/read-register-start'));
    await shot(d, 'catalogue-info-modbus.png');
    // the drop-down shows the choice
    await centre('#componentproperties [zel-manager-protocol="modbustcp"] .k-dropdown', 'Float 32 bit');
    await shot(d, 'catalogue-info-modbus-transform.png');
  } finally {
    await app.stop();
  }
});
