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
      await click(await still(`#library .zm-library-entry[data-type="${c.type}"]`), true);
      await d.wait(() => d.executeScript(`return application.getComponentsByType(arguments[0]).length === 1;`, c.type),
        10000, `${c.type} added`);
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
