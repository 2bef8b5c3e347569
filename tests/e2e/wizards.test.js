'use strict';
// A wizard of the library in the real program: "Tecnoalarm" double-clicked in the library opens its
// importer's dialog, the IP is typed and the ranges set, and "Create Components..." builds the tree
// (screenshots build/e2e-shots/wizard-tecnoalarm-*.png).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

test('Tecnoalarm from the library: dialog, ranges, created blocks in the tree', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    const step = (t) => process.stderr.write(`wizards e2e: ${t}\n`);
    await mainWindowReady(d).catch(async (e) => { await shot(d, 'wizard-tecnoalarm-start.png'); step(JSON.stringify(await d.executeScript(`return { splash: !!document.getElementById('zel-boot-splash'), trees: typeof zelMainTrees, mounted: window.zelMainTrees && zelMainTrees.mounted(), root: zelManager.getComponentsRoot() ? zelManager.getComponentsRoot().children.length : -1, types: componentTypes.ids().length };`))); throw e; });
    step('ready');
    const { centre, click } = pointer(d);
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
    await click(await centre('#componentslibrary-finder'));
    await d.actions().sendKeys('Tecnoalarm').perform();
    const open = () => d.executeScript(`return document.querySelectorAll('.importer-dialog').length === 1;`);
    for (let i = 0; i < 3 && !(await open()); i++) {
      await click(await still('#library .zm-library-entry[data-type="wizard-tecnoalarm"]'), true);
      await d.wait(open, 6000).catch(() => {});
    }
    step('library');
    assert.ok(await open(), 'the importer dialog is open');
    assert.equal(await d.executeScript(`return application.getComponentsByType('wizard-tecnoalarm').length;`), 0, 'the launcher is not a component');

    // type the address into the IP field
    const ip = await d.executeScript(`const row = [...document.querySelectorAll('.importer-dialog .form-row')]
      .find((r) => r.querySelector('.form-label').textContent === 'IP'); const i = row.querySelector('input');
      i.id = i.id || 'x'; return '#' + i.id;`);
    await click(await centre(ip));
    await d.executeScript(`document.querySelector(arguments[0]).select();`, ip);
    await d.actions().sendKeys('127.0.0.1').perform();
    // central type 45 (16 programs); ranges: Programs 3 - 12, every other entity 0 - 0 but the zones 1 - 2
    await d.executeScript(`
      const list = jQuery('.importer-dialog select').data('kendoDropDownList'); list.value('45'); list.trigger('change');
      const want = { 'Programs': [3, 12], 'Extended zones': [1, 2] };
      for (const row of document.querySelectorAll('.importer-dialog .form-row')) {
        const label = row.querySelector('.form-label').textContent;
        const boxes = [...row.querySelectorAll('input[data-role="numerictextbox"]')].map((e) => jQuery(e).data('kendoNumericTextBox'));
        if (boxes.length !== 2) continue;
        const [from, to] = want[label] || [0, 0];
        boxes[0].value(from); boxes[0].trigger('change'); boxes[1].value(to); boxes[1].trigger('change');
      }`);
    // the whole dialog inside the window without scrolling the page; From and To of a row on one line
    const fit = await d.executeScript(`const w = document.querySelector('.importer-dialog').closest('.ui-dialog');
      const r = w.getBoundingClientRect(); const body = w.querySelector('.ui-dialog-content');
      const buttons = [...w.querySelectorAll('.ui-dialog-buttonpane button')].map((b) => b.getBoundingClientRect());
      const rows = [...w.querySelectorAll('.importer-range')].map((s) => [...s.querySelectorAll('.k-numerictextbox')]
        .map((e) => Math.round(e.getBoundingClientRect().top)));
      return { scrolled: window.scrollY || document.scrollingElement.scrollTop, height: innerHeight, width: innerWidth,
        top: r.top, bottom: r.bottom, buttons: buttons.map((b) => [b.top, b.bottom]), rows,
        scrolls: body.scrollHeight > body.clientHeight };`);
    step(JSON.stringify(fit));
    assert.equal(fit.scrolled, 0, 'the page is not scrolled');
    assert.ok(fit.top >= 0 && fit.bottom <= fit.height, 'the dialog lies inside the window');
    assert.ok(fit.buttons.length === 2 && fit.buttons.every(([t, b]) => t >= 0 && b <= fit.height), 'its buttons are inside the window');
    assert.ok(fit.rows.length > 5 && fit.rows.every((tops) => tops.length === 2 && tops[0] === tops[1]), 'From and To share one top');
    await shot(d, 'wizard-tecnoalarm-dialog.png');
    // a body grown past the window after opening: the dialog is fitted again, its body scrolls
    const grown = await d.executeScript(`const box = document.createElement('div'); box.id = 'grown';
      box.style.height = (innerHeight * 2) + 'px'; document.querySelector('.importer-dialog').appendChild(box);
      return new Promise((done) => setTimeout(() => { const w = document.querySelector('.importer-dialog').closest('.ui-dialog');
        const body = w.querySelector('.ui-dialog-content'); const r = w.getBoundingClientRect();
        const b = w.querySelector('.ui-dialog-buttonpane button').getBoundingClientRect();
        const out = { top: r.top, bottom: b.bottom, height: innerHeight, scrolls: body.scrollHeight > body.clientHeight,
          scrolled: window.scrollY || document.scrollingElement.scrollTop };
        box.remove(); done(out); }, 500));`);
    assert.ok(grown.scrolls && grown.scrolled === 0 && grown.top >= 0 && grown.bottom <= grown.height, 'fitted again ' + JSON.stringify(grown));
    step('dialog');
    await click(await centre('.ui-dialog .importer-ok'));
    await d.wait(() => d.executeScript(`return document.querySelectorAll('.kit-execution-stack').length === 0 &&
      application.getGatewaysByProtocol('tecnoalarm').length === 1;`), 60000, 'the run ends');
    const r = await d.executeScript(`
      const top = zelManager.getComponentsRoot().children.find((n) => n.data.getParamVal('name') === 'Tecno Alarm');
      const names = []; const walk = (n, depth) => n.children.forEach((c) => { names.push('  '.repeat(depth) + c.data.getParamVal('name')); walk(c, depth + 1); });
      walk(top, 0);
      const gw = application.getGatewaysByProtocol('tecnoalarm')[0].data;
      return { names, ip: JSON.parse(gw.getParamVal('tecnoalarm/default')).centrale.ip, dialogs: document.querySelectorAll('.importer-dialog').length };`);
    assert.equal(r.dialogs, 0, 'the dialog is gone');
    assert.equal(r.ip, '127.0.0.1');
    const trimmed = r.names.map((n) => n.trim());
    assert.deepEqual(trimmed.slice(0, 4), ['Configuration', 'Connection', 'Last event', 'Central']);
    assert.ok(trimmed.includes('Programs 3 - 10') && trimmed.includes('Programs 11 - 12'), 'the blocks of Programs');
    assert.ok(trimmed.includes('Zones 2') && !trimmed.includes('Zones 3'), 'zones 1 - 2');
    assert.ok(!trimmed.includes('Remotes'), 'no Remotes for 0 - 0');
    // show the blocks in the tree
    await d.executeScript(`const g = zelManager.getComponentsRoot().children.find((n) => n.data.getParamVal('name') === 'Tecno Alarm');
      const stati = g.children.find((n) => n.data.getParamVal('name') === 'Stati');
      const programs = stati.children.find((n) => n.data.getParamVal('name') === 'Programs');
      application.selectComponent(programs.children[1]);`);
    await new Promise((res) => setTimeout(res, 800));
    await shot(d, 'wizard-tecnoalarm-tree.png');
  } finally {
    await app.stop();
  }
});
