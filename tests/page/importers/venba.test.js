'use strict';
// The Venba importer on the real model: dragging the device type onto a group opens the dialog, a
// row's shutter and its relays exclude each other, and the device with its ticked outputs is made
// under that group on the virtual gateway; the gateway selected before is selected again.
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('./helpers');
const { settle, until } = require('../harness');

const KEYS = ['gui/serialport', 'gui/modbusid', 'gui/baudrate', 'uservisibility', 'ghost/virtual-feedback', 'ghost/userdata'];
const box = (p, uid) => p.w.jQuery('#venba-' + uid);
const tick = (p, uid, on = true) => box(p, uid).prop('checked', on).trigger('change');
const ticked = (p) => [...p.dialog().find('input[type="checkbox"]:checked').toArray()].map((e) => e.getAttribute('data-venba'));

// Drops the device type on `parent` (undefined: the default place) and waits for the dialog.
async function drop(p, parent) {
  assert.equal(p.w.View.addLibraryComponent('venba_device', parent, null), undefined, 'the importer builds instead');
  await until(() => p.dialog().length === 1);
}

test('Venba: a shutter unticks its row\'s relays and a relay its shutter, row by row', async () => {
  const p = await importPage();
  await drop(p);
  assert.deepEqual([...p.dialog().find('.form-label').toArray()].map((e) => e.textContent).filter(Boolean), ['Serial Port', 'Modbus ID', 'Baud rate']);
  assert.deepEqual(['venba-serialport', 'venba-modbusid', 'venba-baudrate'].map((id) => p.w.jQuery('#' + id).val()), ['', '', ''], 'all empty');
  assert.deepEqual([...p.dialog().find('.form-row').toArray()].slice(3).map((r) => r.textContent.trim().replace(/\s+/g, ' ')),
    ['Relay A Relay B Shutter A', 'Relay C Relay D Shutter C', 'Relay E Relay F Shutter E', 'Relay G Relay H Shutter G']);
  const cases = [
    { tick: ['switchC', 'shutterC'], want: ['shutterC'] },
    { tick: ['switchC', 'switchD', 'shutterC'], want: ['shutterC'] },
    { tick: ['shutterC', 'switchD'], want: ['switchD'] },
    { tick: ['switchA', 'switchB'], want: ['switchA', 'switchB'] },
    { tick: ['switchA', 'shutterC', 'switchF', 'shutterG'], want: ['switchA', 'shutterC', 'switchF', 'shutterG'] },
    { tick: ['shutterE', 'switchE', 'shutterE'], want: ['shutterE'] },
  ];
  for (const c of cases) {
    p.dialog().find('input[type="checkbox"]').prop('checked', false);
    for (const uid of c.tick) tick(p, uid);
    assert.deepEqual(ticked(p), c.want, c.tick.join(' then '));
  }
  // unticking a shutter gives nothing back
  tick(p, 'shutterE', false);
  assert.deepEqual(ticked(p), []);
  p.w.jQuery('.importer-cancel').trigger('click');
  assert.equal(p.dialog().length, 0, 'gone with Cancel');
  assert.equal(p.w.venba_oParent, undefined, 'the drop parent is not left behind');
});

test('Venba: the device and its outputs under the drop parent, on the virtual gateway, the previous gateway selected again', async () => {
  const p = await importPage();
  const w = p.w;
  const room = w.application.addComponent({ type: 'group', name: 'Plant room' }, p.m.getComponentsRoot());
  const knx = w.application.addGateway({ protocol: 'knx', name: 'KNX line' });
  w.application.selectGateway(knx);
  await drop(p, room);
  p.set('venba-serialport', ' /dev/ttyUSB0 ');
  p.set('venba-modbusid', '7');
  p.set('venba-baudrate', '19200');
  for (const uid of ['switchA', 'switchB', 'switchC', 'shutterC', 'switchF', 'shutterG']) tick(p, uid);
  p.ok();
  await p.finished();
  assert.deepEqual(p.alerts, []);
  assert.equal(p.dialog().length, 0);
  const device = p.m.getComponentsByType('venba_device')[0];
  const id = String(device.data.UId);
  const ud = (uid) => `userdata={"plugin":"venba","mainid":"${id}","uid":"${uid}"}`;
  assert.deepEqual(p.outline(KEYS, room), [
    'group Venba device uservisibility=true',
    '  venba_device Venba device serialport=/dev/ttyUSB0 modbusid=7 baudrate=19200 uservisibility=true',
    '  group Subcomponents uservisibility=true',
    `    switch Relay A uservisibility=true virtual-feedback=false ${ud('switchA')}`,
    `    switch Relay B uservisibility=true virtual-feedback=false ${ud('switchB')}`,
    `    shutter Shutter C uservisibility=true virtual-feedback=false ${ud('shutterC')}`,
    `    switch Relay F uservisibility=true virtual-feedback=false ${ud('switchF')}`,
    `    shutter Shutter G uservisibility=true virtual-feedback=false ${ud('shutterG')}`,
  ]);
  const subs = room.children[0].children[1].children;
  assert.ok(subs.every((n) => w.Importer.nodeGateway(n).data.UId === 'zel-ghost'), 'the outputs are on the virtual gateway');
  assert.equal(w.application.getSelectGateway(), knx, 'the previous gateway is selected again');

  // nothing ticked and dropped at the default place: the device alone, at the root
  await drop(p);
  p.ok();
  await p.finished();
  const top = p.tree().slice(-3);
  assert.deepEqual(top, ['group Venba device', '  venba_device Venba device', '  group Subcomponents']);
  assert.equal(w.application.getSelectGateway(), knx);
});

test('Venba: a drop parent removed while the dialog is open gives the components root', async () => {
  const p = await importPage();
  const w = p.w;
  const room = w.application.addComponent({ type: 'group', name: 'Gone' }, p.m.getComponentsRoot());
  await drop(p, room);
  w.application.removeComponent(room);
  p.ok();
  await p.finished();
  assert.deepEqual(p.alerts, []);
  assert.deepEqual(p.tree().slice(-3), ['group Venba device', '  venba_device Venba device', '  group Subcomponents']);
  await settle();
});

test('the generated drag hook keeps the drop parent in its global; a global name that is no identifier is refused', async () => {
  const gen = await import('../../../scripts/gen-types.mjs');
  const desc = gen.readFamilies(require('../harness').DIST).climadevices.venba_device;
  const hook = gen.folderTexts('climadevices', 'venba_device', desc)['dragged.js'];
  assert.match(hook, /\n {2}window\.venba_oParent = oParent;\n {2}return WizardLauncher\.runOr\("parsers\/venba\/venba\.js", "Venba device"/);
  for (const bad of ['a.b', 'x = 1; y', '1st', '', 7]) {
    assert.throws(() => gen.folderTexts('climadevices', 'venba_device', Object.assign({}, desc, { importerParent: bad })), /bad importer parent global/, String(bad));
  }
  // without it, the hook is the plain one
  const plain = Object.assign({}, desc);
  delete plain.importerParent;
  assert.doesNotMatch(gen.folderTexts('climadevices', 'venba_device', plain)['dragged.js'], /window\./);
});
