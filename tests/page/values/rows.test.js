'use strict';
// Live values in the mounted tree of the boot page: connection, frames and set requests played
// through the real shim, server object and live values over the test host.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { settle } = require('../harness');
const { valuesPage } = require('./helpers');

async function connected(p) {
  p.w.QT.zel.connect('127.0.0.1', '18000', 'admin', 'pw', () => {});
  await settle();
  p.host.emit('zel://connection', { connection: 'Connection Ready' });
  await settle();
}
const frame = (p, uid, value, scope = 'Physical') => p.host.emit('zel://parameter', { ParameterID: String(uid), value, frameScope: scope });
const sets = (p) => p.host.invokes.filter((i) => i.name === 'zel_send_parameter_value').map((i) => ({ ...i.args }));
const asks = (p) => p.host.invokes.filter((i) => i.name === 'zel_query_parameter_value').map((i) => String(i.args.uid));

test('connected, the rows in view ask for their values, show what arrives and send what the user sets', async () => {
  const p = await valuesPage();
  const { w } = p;
  const sw = p.add('switch', { name: 'Lamp' });
  const sl = p.add('slider', { name: 'Blind', min: 10, max: 30 });
  p.mounted.tree.update();
  const row = (n) => p.mounted.tree.rowOf(n);
  assert.equal(row(sw).querySelectorAll('.zm-value').length, 0, 'no controls while disconnected');
  await connected(p);
  assert.ok(asks(p).includes(String(sw.data.UId)) && asks(p).includes(String(sl.data.UId)), 'the rows shown ask');
  frame(p, sw.data.UId, '1');
  frame(p, sl.data.UId, '0.5');
  await settle();
  assert.equal(row(sw).querySelector('.zm-value-toggle').textContent, 'ON');
  assert.equal(row(sl).querySelector('.zm-value-number').value, '20');
  row(sw).querySelector('.zm-value-toggle').click();
  const input = row(sl).querySelector('.zm-value-number');
  input.value = '25';
  input.dispatchEvent(new w.Event('change', { bubbles: true }));
  await settle();
  assert.deepEqual(sets(p), [
    { uid: String(sw.data.UId), valueType: 'byte', value: '0' },
    { uid: String(sl.data.UId), valueType: 'float', value: '0.75' },
  ]);
  // a row built later shows the last value and asks nothing more
  const before = asks(p).length;
  const later = p.add('switch', { name: 'Later' });
  p.mounted.tree.added(later, later.tParent);
  await settle();
  assert.equal(asks(p).length, before + 1, 'a new row asks for its value once');
  frame(p, later.data.UId, '1');
  await settle();
  assert.equal(row(later).querySelector('.zm-value-toggle').textContent, 'ON');
  // disconnected: every value and control goes; the set requests stop
  w.QT.zel.disconnect();
  await settle();
  assert.equal(w.document.querySelectorAll('#componentscontainer .zm-value').length, 0);
  assert.equal(w.document.querySelectorAll('#componentscontainer .zm-live').length, 0);
});

test('the panel labels of a type: described fields, drop-down calls of its panel files, labels of two keys dropped', async () => {
  const html = '<div></div><script src="components/fixture/extra.js"></script><script src="components/fixture/update.js"></script>';
  const extra = `componentsDropDownSelector(setter, $p, { label: "Output:", uid: "gui/out", type: "switch" });
    componentsDropDownSelector(setter, $p, { uid: 'gui/in', label: 'Input' });
    componentsDropDownSelector(setter, $p, { label: "Same", uid: "gui/a" });
    componentsDropDownSelector(setter, $p, { label: "Same", uid: "gui/b" });`;
  const p = await valuesPage({ files: { 'components/fixture/panel.html': html, 'components/fixture/extra.js': extra } });
  const { w } = p;
  const types = w.eval('componentTypes');
  const got = (type) => JSON.parse(JSON.stringify(w.MainTrees.panelLabels(types, w.TypeKit, type)));
  assert.deepEqual(got('calculator'), { 'gui/varA': 'A', 'gui/varB': 'B', 'gui/varC': 'C', 'gui/varD': 'D', 'gui/result': 'Result' });
  // a hand-written panel's scripts are scanned
  const list = JSON.parse(w.QT.readFile('components/types.json'));
  list.push({ id: 'fixture', folder: 'fixture', define: false, panel: 'panel.html', update: false });
  types.setList(list);
  assert.deepEqual(got('fixture'), { 'gui/out': 'Output:', 'gui/in': 'Input' });
  // the popup's rows take them (translated, capitalised, without the colon)
  const row = p.mounted.values.label('fixture', 'gui/out');
  assert.equal(row, 'Output');
});

// jsdom lays nothing out: the button's place and the popup's size are given.
test('the details popup is placed again at its button when values drawn after opening change its size', async () => {
  const p = await valuesPage();
  const { w } = p;
  const valves = [p.add('switch', { name: 'Lawn' }), p.add('switch', { name: 'Roses' })];
  const garden = p.add('irrigation', { name: 'Garden', 'gui/valveComponents': JSON.stringify(valves.map((v) => ({ UId: v.data.UId }))) });
  p.mounted.tree.update();
  await connected(p);
  const more = p.mounted.tree.rowOf(garden).querySelector('.zm-values-more');
  more.getBoundingClientRect = () => ({ top: 600, bottom: 620, left: 700, right: 720, width: 20, height: 20 });
  const size = { w: 0, h: 0 };
  more.click();
  await settle();
  const box = w.document.querySelector('.zm-values-popup');
  for (const k of ['offsetWidth', 'offsetHeight']) Object.defineProperty(box, k, { get: () => (k === 'offsetWidth' ? size.w : size.h) });
  const at = () => [box.style.left, box.style.top];
  // measured as nothing on opening: the default size above the button (more room above)
  assert.deepEqual(at(), [`${720 - 320}px`, `${600 - 160 - 2}px`]);
  const cases = [
    { name: 'a sequence arrives', w: 550, h: 300,
      act: () => frame(p, garden.data.UId, JSON.stringify([{ zoneSelected: 1, maskDays: '5', enabled: 'True', duration: '00:20:00' }])) },
    { name: 'the same size again leaves it', w: 550, h: 300, act: () => frame(p, valves[0].data.UId, '1') },
    { name: 'Add appends a zone', w: 560, h: 340, act: () => box.querySelector('.zm-zones-add').click() },
    // wider than the room left of the button's right edge: kept 8 px inside the window
    { name: 'a zone wider than the window\'s left part', w: 900, h: 340, act: () => box.querySelector('.zm-zones-add').click() },
  ];
  for (const c of cases) {
    size.w = c.w;
    size.h = c.h;
    c.act();
    await settle();
    const left = Math.min(Math.max(8, 720 - c.w), w.innerWidth - c.w - 8);
    assert.deepEqual(at(), [`${Math.max(8, left)}px`, `${600 - c.h - 2}px`], c.name);
  }
  assert.equal(box.querySelectorAll('.zm-zone').length, 3);
});

test('the colour picker of a row names its buttons with the dictionary\'s texts', async () => {
  const p = await valuesPage();
  const strip = p.add('rgb-light', { name: 'Strip' });
  p.mounted.tree.update();
  await connected(p);
  p.mounted.tree.rowOf(strip).querySelector('.zm-value-swatch').click();
  const $in = p.$(p.mounted.tree.rowOf(strip)).find('.zm-value-picker');
  assert.equal($in.length, 1, 'the picker opens on the swatch');
  const $c = p.$($in.spectrum('container'));
  assert.deepEqual([$c.find('.sp-choose').text(), $c.find('.sp-cancel').text()], ['Apply', 'Cancel']);
});
