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
