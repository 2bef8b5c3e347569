'use strict';
// Long row editors of the properties panel in the real program: a scenario of 41 steps builds only the
// steps near the view and keeps their odd/even places while the panel scrolls; a typed duration is
// saved without moving the view. A drop-down of 300 values stripes its rows by their place in the whole
// list, lines its titles up with the cells, and Add builds the new last row in view (screenshots in
// build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

// What the list of `sel` shows: the built item indexes, those on screen, whether each built row's
// odd/even place matches its index in the whole list, the scroll position of the panel and the rows'
// backgrounds by index parity.
const STATE = `
  var list = document.querySelector(arguments[0]);
  var scroller = list.parentElement;
  while (scroller && !/auto|scroll/.test(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
  var view = scroller.getBoundingClientRect();
  var rows = [].slice.call(list.querySelectorAll(':scope > [data-index]'));
  var kids = [].slice.call(list.children);
  var on = rows.filter(function (r) { var b = r.getBoundingClientRect(); return b.bottom > view.top && b.top < view.bottom; });
  var bg = { even: {}, odd: {} };
  rows.forEach(function (r) { bg[Number(r.dataset.index) % 2 ? 'odd' : 'even'][getComputedStyle(r).backgroundColor] = 1; });
  return {
    built: rows.map(function (r) { return Number(r.dataset.index); }),
    visible: on.map(function (r) { return Number(r.dataset.index); }),
    parity: rows.every(function (r) { return (kids.indexOf(r) + 1) % 2 === (Number(r.dataset.index) + 1) % 2; }),
    stripes: { even: Object.keys(bg.even), odd: Object.keys(bg.odd) },
    scrollTop: scroller.scrollTop, viewHeight: view.height,
    listHeight: list.getBoundingClientRect().height
  };`;

// Scrolls the panel so the list's end is at the bottom of the view.
const TO_END = `
  var list = document.querySelector(arguments[0]);
  var scroller = list.parentElement;
  while (scroller && !/auto|scroll/.test(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
  scroller.scrollTop += list.getBoundingClientRect().bottom - scroller.getBoundingClientRect().bottom;`;

const topOf = (d, sel) => d.executeScript('return document.querySelector(arguments[0]).getBoundingClientRect().top;', sel);

test('long row editors build the rows near the view, keep parity and the view, and Add shows the new row', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    await d.executeScript(`
      var root = zelManager.getComponentsRoot();
      var lamps = [0, 1, 2].map(function (i) { return application.addComponent({ type: 'switch', name: 'Lamp ' + i }, root); });
      var scene = application.addComponent({ type: 'scenario', name: 'Long evening' }, root);
      scene.data.setParamVal('gui/actions', JSON.stringify(Array.from({ length: 41 }, function (x, i) {
        var l = lamps[i % 3].data; return { UId: String(l.UId), UUID: l.UUID, action: i % 2, value: i % 2 };
      })));
      var combo = application.addComponent({ type: 'combo', name: 'Long modes' }, root);
      combo.data.setParamVal('values', Array.from({ length: 300 }, function (x, i) { return { value: String(i), description: 'Mode ' + i }; }));`);

    // the scenario: only the steps near the view, parity kept at the top and at the end
    const steps = '#componentproperties .zm-tk-actions';
    await click(await centre('#componentscontainer .zm-row', 'Long evening'));
    await d.wait(() => d.executeScript(`return !!document.querySelector('${steps} .zm-tk-action');`), 10000, 'the steps are drawn');
    let s = await d.executeScript(STATE, steps);
    assert.equal(s.built[0], 0);
    assert.ok(s.built.length < 41, `only the steps near the view: ${s.built.length} of 41`);
    assert.ok(s.listHeight > s.viewHeight, 'the list is longer than the view');
    assert.ok(s.parity, 'parity at the top');
    await shot(d, 'row-editors-steps-top.png');
    await d.executeScript(TO_END, steps);
    await d.wait(async () => (await d.executeScript(STATE, steps)).built.includes(40), 10000, 'the last steps are built');
    s = await d.executeScript(STATE, steps);
    assert.ok(!s.built.includes(0), `the first steps are dropped: ${s.built[0]}..${s.built[s.built.length - 1]}`);
    assert.ok(s.visible.includes(40), 'the last step is on screen');
    assert.ok(s.parity, 'parity at the end');
    // a duration typed into a step near the end is saved; the view stays where it was
    const field = `${steps} .zm-tk-action[data-index="38"] .zm-tk-action-duration`;
    const before = await topOf(d, `${steps} .zm-tk-action[data-index="38"]`);
    await click(await centre(field));
    await d.actions().sendKeys('1500', '\uE004').perform();
    await d.wait(() => d.executeScript(`return JSON.parse(zelManager.getSelectComponent().data.getParamVal('gui/actions'))[38].duration === 1500;`),
      10000, 'the duration is saved');
    assert.ok(Math.abs((await topOf(d, `${steps} .zm-tk-action[data-index="38"]`)) - before) <= 2, 'the edited step stays in place');
    assert.equal(await d.executeScript(`return document.querySelector('${field}').value;`), '1500');
    await shot(d, 'row-editors-steps-end.png');

    // the drop-down's 300 values: stripes by the whole list's parity, titles over their cells
    const values = '#componentproperties .zm-tk-rows';
    await click(await centre('#componentscontainer .zm-row', 'Long modes'));
    await d.wait(() => d.executeScript(`return !!document.querySelector('${values} .zm-tk-rows-item');`), 10000, 'the values are drawn');
    s = await d.executeScript(STATE, values);
    assert.ok(s.built.length < 300 && s.built[0] === 0, `only the values near the view: ${s.built.length}`);
    assert.ok(s.parity, 'parity at the top');
    assert.equal(s.stripes.even.length, 1, 'every even value has one background');
    assert.equal(s.stripes.odd.length, 1, 'every odd value has one background');
    assert.notEqual(s.stripes.even[0], s.stripes.odd[0], 'odd and even rows differ');
    const stripes = s.stripes;
    const titles = await d.executeScript(`var p = [].slice.call(document.querySelectorAll('#componentproperties .zm-tk-rows-head p'));
      var cells = [].slice.call(document.querySelector('${values} .zm-tk-rows-item').children);
      return p.map(function (t, k) { return { text: t.textContent, left: t.getBoundingClientRect().left, cell: cells[k].getBoundingClientRect().left }; });`);
    assert.deepEqual(titles.slice(0, 2).map((t) => t.text), ['Value', 'Description']);
    for (const t of titles) assert.ok(Math.abs(t.left - t.cell) <= 1.5, `${t.text || 'buttons'} starts at its cell: ${t.left} vs ${t.cell}`);
    await shot(d, 'row-editors-values-top.png');
    await d.executeScript(TO_END, values);
    await d.wait(async () => (await d.executeScript(STATE, values)).visible.includes(299), 10000, 'the last values show');
    s = await d.executeScript(STATE, values);
    assert.ok(!s.built.includes(0) && s.parity, 'the end: first rows dropped, parity kept');
    assert.deepEqual(s.stripes, stripes, 'the same stripes at the end');
    // Add: the new last row is built and in view
    await click(await centre('#componentproperties .zm-tk-rows-add'));
    await d.wait(async () => (await d.executeScript(STATE, values)).visible.includes(300), 10000, 'the new value shows');
    const added = await d.executeScript(`var c = zelManager.getSelectComponent().data; var v = c.getParamVal('values');
      return [v.length, v[300].value, c.getDescriptor().getArrayDescriptions().length];`);
    assert.deepEqual(added, [301, '300', 301]);
    assert.ok((await d.executeScript(STATE, values)).parity, 'parity after Add');
    await shot(d, 'row-editors-values-end.png');
  } finally {
    await app.stop();
  }
});

test('a list field of 200 components shows them in its own scrolling summary, building the rows near its view', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    await d.executeScript(`
      var root = zelManager.getComponentsRoot(), hall = application.addComponent({ type: 'group', name: 'Hall' }, root);
      var lamps = Array.from({ length: 200 }, function (x, i) { return application.addComponent({ type: 'switch', name: 'Lamp ' + i }, hall); });
      var rec = application.addComponent({ type: 'recorder', name: 'Long recorder' }, root);
      rec.data.setParamVal('gui/componentstorecord', JSON.stringify(lamps.map(function (l) { return { UId: String(l.data.UId) }; })));`);
    await click(await centre('#componentscontainer .zm-row', 'Long recorder'));
    const summary = '#componentproperties .zm-clist-summary';
    const state = () => d.executeScript(`var ul = document.querySelector(arguments[0]), v = ul.getBoundingClientRect();
      var rows = [].slice.call(ul.children).filter(function (li) { return !li.className; });
      return { built: rows.length, visible: rows.filter(function (li) { var b = li.getBoundingClientRect(); return b.bottom > v.top && b.top < v.bottom; })
        .map(function (li) { return li.textContent; }), height: Math.round(v.height), scrollHeight: ul.scrollHeight };`, summary);
    await d.wait(async () => (await state()).visible.length > 0, 10000, 'the summary shows');
    let s = await state();
    assert.equal(s.visible[0], 'Hall - Lamp 0');
    assert.ok(s.built < 200, `only the rows near the view: ${s.built}`);
    assert.ok(s.scrollHeight > s.height * 10, 'the summary scrolls over the whole list');
    await d.executeScript('var ul = document.querySelector(arguments[0]); ul.scrollTop = ul.scrollHeight;', summary);
    await d.wait(async () => (await state()).visible.includes('Hall - Lamp 199'), 10000, 'the end of the list shows');
    s = await state();
    assert.ok(s.built < 200);
    await d.executeScript('document.querySelector(arguments[0]).scrollIntoView({ block: "center" });', summary);
    await shot(d, 'row-editors-list-field.png');
  } finally {
    await app.stop();
  }
});
