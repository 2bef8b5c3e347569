'use strict';
// A component drop-down of a properties panel in the real program: the KNX datapoint's field row links
// a switch; the list opens, two typed words find the light by its group path, and a click picks it
// (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

// Switches in groups, made as the library makes them.
const SETUP = `
  var root = zelManager.getComponentsRoot();
  var add = function (type, name, parent) { return application.addComponent({ type: type, name: name }, parent || root); };
  var floor = add('group', 'Ground floor'), kitchen = add('group', 'Kitchen', floor), attic = add('group', 'Attic');
  var light = add('switch', 'Light', kitchen);
  add('switch', 'Kitchen <b>socket</b>', kitchen);
  add('switch', 'Light', floor);
  for (var i = 0; i < 10; i++) add('switch', 'Spot ' + i, attic);
  var line = application.addGateway({ name: 'KNX line', protocol: 'knx3' });
  var dp = application.addComponent({ type: 'knxDatapoint', name: 'Strip' }, root);
  dp.data.setParamVal('gateway', line);
  dp.data.setParamVal('knx3/dpt', '1.001');
  return { light: String(light.data.UId), uuid: light.data.UUID };`;

test('a component drop-down opens, finds a light by two words of its group path, and links it', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);

    const made = await d.executeScript(SETUP);
    await click(await centre('#componentscontainer .zm-row', 'Strip'));
    const before = await d.executeScript(`return jQuery('#componentproperties .knxdp-fields select').data('kendoDropDownList').text();`);
    assert.equal(before, 'None', 'an unset link shows None before the list is built');
    await click(await centre('#componentproperties .knxdp-fields .k-dropdown'));
    const items = () => d.executeScript(`return [...document.querySelectorAll('.k-animation-container .k-list-container li.k-item')]
      .filter((e) => e.offsetParent).map((e) => e.textContent);`);
    await d.wait(async () => (await items()).length === 14, 5000, 'the whole list on opening');
    await d.actions().sendKeys('kitchen light').perform();
    await d.wait(async () => (await items()).join('|') === 'Ground floor > Kitchen > Light', 5000, 'two words find the light');
    await d.executeAsyncScript('var done = arguments[0]; requestAnimationFrame(function () { requestAnimationFrame(done); });');
    await shot(d, 'parameter-editors-component-search.png');
    await click(await centre('.k-animation-container .k-list-container li.k-item', 'Kitchen > Light'));

    const r = await d.executeScript(`const c = zelManager.getSelectComponent().data;
      const w = jQuery('#componentproperties .knxdp-fields select').data('kendoDropDownList');
      return { value: c.getParamVal('knx3/param/b'), twin: c.getParamVal('knx3/param/b_uuid'), shown: w.text(),
        title: w.wrapper.attr('title'), open: w.popup.visible(), text: document.getElementById('componentproperties').innerText };`);
    assert.equal(r.value, made.light);
    assert.equal(r.twin, made.uuid);
    assert.equal(r.shown, 'Ground floor > Kitchen > Light');
    assert.equal(r.title, `${made.light} - Ground floor > Kitchen > Light`);
    assert.equal(r.open, false);
    assert.doesNotMatch(r.text, /undefined/);
    // without a label the field leaves room for its arrow and info icon on its own line
    const line = await d.executeScript(`const b = document.querySelector('#componentproperties .knxdp-fields .zm-param');
      const f = b.querySelector('.k-dropdown').getBoundingClientRect(), i = b.querySelector('.zm-param-icons').getBoundingClientRect();
      return { field: [f.left, f.right, f.top, f.bottom], icons: [i.left, i.right, i.top, i.bottom], cell: b.parentElement.getBoundingClientRect().right };`);
    assert.ok(line.icons[0] >= line.field[1] && line.icons[1] <= line.cell, `icons beside the field: ${JSON.stringify(line)}`);
    assert.ok(line.icons[2] >= line.field[2] && line.icons[3] <= line.field[3], `icons on the field's line: ${JSON.stringify(line)}`);
    await shot(d, 'parameter-editors-component-linked.png');
  } finally {
    await app.stop();
  }
});

test('"Copy value to" shows its link, lists every linkable component once opened, and stores a choice made with the keyboard', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    const made = await d.executeScript(`
      var root = zelManager.getComponentsRoot();
      var lamps = [0, 1, 2].map(function (i) { return application.addComponent({ type: 'switch', name: 'Lamp ' + i }, root); });
      var probe = application.addComponent({ type: 'switch', name: 'Probe' }, root);
      probe.data.setParamVal('gui/linkedto', String(lamps[0].data.UId));
      return lamps.map(function (l) { return String(l.data.UId); });`);
    await click(await centre('#componentscontainer .zm-row', 'Probe'));
    const state = () => d.executeScript(`var s = document.getElementById('zm-mainframe-linkedto');
      return { options: [].slice.call(s.options).map(function (o) { return o.textContent; }), value: s.value,
        stored: zelManager.getSelectComponent().data.getParamVal('gui/linkedto') };`);
    await d.wait(async () => (await state()).value === made[0], 10000, 'the panel shows the link');
    assert.deepEqual((await state()).options, ['None', 'Lamp 0']);
    // a click opens the list with every linkable component; Escape closes it unchanged
    await click(await centre('#zm-mainframe-linkedto'));
    await d.wait(async () => (await state()).options.length === 4, 5000, 'the list is filled on opening');
    assert.deepEqual((await state()).options, ['None', 'Lamp 0', 'Lamp 1', 'Lamp 2']);
    await d.actions().sendKeys('\uE00C').perform();
    assert.equal((await state()).value, made[0]);
    // the keyboard moves the choice; it is stored
    await d.executeScript("document.getElementById('zm-mainframe-linkedto').focus();");
    await d.actions().sendKeys('\uE015').perform();
    await d.wait(async () => (await state()).stored === made[1], 5000, 'the next lamp is stored');
    await shot(d, 'parameter-editors-copy-value-to.png');
  } finally {
    await app.stop();
  }
});

test('an open component drop-down follows its field when the panel scrolls and closes once the field leaves the panel', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    await d.executeScript(`var root = zelManager.getComponentsRoot();
      for (var i = 0; i < 5; i++) application.addComponent({ type: 'info', name: 'Sensor ' + i }, root);
      application.addComponent({ type: 'moorgenbuttons', name: 'Wall buttons' }, root);`);
    await click(await centre('#componentscontainer .zm-row', 'Wall buttons'));
    const field = '#componentproperties .k-dropdown';
    const place = () => d.executeScript(`var f = [].slice.call(document.querySelectorAll(arguments[0])).filter(function (e) { return e.offsetParent; })[4];
      var s = f.parentElement; while (s && !/auto|scroll/.test(getComputedStyle(s).overflowY)) s = s.parentElement;
      var pop = document.querySelector('.k-animation-container:not([style*="display: none"]) .k-list-container');
      var fb = f.getBoundingClientRect(), pb = pop && pop.offsetParent ? pop.getBoundingClientRect() : null;
      return { gap: pb ? Math.round(pb.top - fb.bottom) : null, left: pb ? Math.round(pb.left - fb.left) : null, fieldTop: Math.round(fb.top),
        scroller: s ? s.scrollTop : null };`, field);
    // the fifth drop-down of the panel, opened
    const fifth = await d.executeScript(`var f = [].slice.call(document.querySelectorAll(arguments[0])).filter(function (e) { return e.offsetParent; })[4];
      f.scrollIntoView({ block: 'center' }); var r = f.getBoundingClientRect(); return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`, field);
    await click(fifth);
    await d.wait(async () => (await place()).gap !== null, 5000, 'the list opens');
    const opened = await place();
    // the panel scrolled by 40 px: the list moves with its field
    await d.executeScript(`var f = [].slice.call(document.querySelectorAll(arguments[0])).filter(function (e) { return e.offsetParent; })[4];
      var s = f.parentElement; while (s && !/auto|scroll/.test(getComputedStyle(s).overflowY)) s = s.parentElement; s.scrollTop += 40;`, field);
    await d.wait(async () => { const p = await place(); return p.fieldTop !== opened.fieldTop && p.gap === opened.gap; }, 5000, 'the list follows its field');
    const moved = await place();
    assert.equal(moved.left, opened.left);
    await shot(d, 'parameter-editors-popup-follows.png');
    // scrolled until the field is out of the panel: the list closes
    await d.executeScript(`var f = [].slice.call(document.querySelectorAll(arguments[0])).filter(function (e) { return e.offsetParent; })[4];
      var s = f.parentElement; while (s && !/auto|scroll/.test(getComputedStyle(s).overflowY)) s = s.parentElement;
      var fb = f.getBoundingClientRect(), sb = s.getBoundingClientRect();
      var down = fb.bottom - sb.top + 5, up = sb.bottom - fb.top + 5;
      if (s.scrollHeight - s.clientHeight - s.scrollTop >= down) s.scrollTop += down; else s.scrollTop -= up;`, field);
    await d.wait(async () => (await place()).gap === null, 5000, 'the list closes');
  } finally {
    await app.stop();
  }
});
