'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { until } = require('./harness');
const { startPage, landed, SKIN } = require('./bootpage');

// The skin's first set as a 1600 x 1600 sheet of 100 x 100 icons.
const SHEET = { ...SKIN.IconsPan[0], imgWidth: 1600, imgHeight: 1600, iconsWidth: 100, iconsHeight: 100 };
const AUDIO = { ...SKIN.IconsPan[2], imgWidth: 800, imgHeight: 400, iconsWidth: 50, iconsHeight: 50 };

function page(options = {}) {
  return startPage({ skin: { ...SKIN, IconsPan: [SHEET, AUDIO] }, ...options });
}

test('icon records from the default sheet: by name, by index, coloured or not', (t) => {
  const { window } = page();
  if (!landed('js/Presenter/ResourcesController.js')) { t.skip('provided by ResourcesController'); return; }
  const kit = window.pageKit;
  assert.equal(kit.version, '1.0.0');
  const cases = [
    { args: [1, 'home'], want: { status: 1, position: { x: -900, y: -1000 }, enableColors: false, color: { R: 255, G: 255, B: 255 } } },
    { args: [0, 'no-such-name', 153, 0, 0], want: { status: 0, position: { x: -0, y: -0 }, enableColors: true, color: { R: 153, G: 0, B: 0 } } },
    { args: [2, 'zero', undefined, 7], want: { status: 2, position: { x: -300, y: -600 }, enableColors: true, color: { R: 0, G: 7, B: 0 } } },
  ];
  for (const c of cases) {
    const icon = kit.gfxResource.getIconByTypeName(...c.args);
    assert.equal(icon.iconsPanId, 'ZELIcons');
    assert.equal(icon.srcId, 'ZELIcons');
    assert.equal(icon.status, c.want.status);
    assert.deepEqual({ ...icon.position }, c.want.position, c.args[1]);
    assert.equal(icon.enableColors, c.want.enableColors);
    assert.deepEqual({ ...icon.color }, c.want.color);
    assert.deepEqual({ ...icon.size }, { h: 100, w: 100 });
    assert.deepEqual({ ...icon.setSize }, { h: 1600, w: 1600 });
  }
  assert.equal(kit.gfxResource.getIconIndexByIconTypeName('point'), 144);
  assert.equal(kit.gfxAudioResource.isValid(), true);
  assert.deepEqual({ ...kit.gfxAudioResource.getIconByTypeName(0, 'play').position }, { x: -(126 % 16) * 50, y: -Math.floor(126 / 16) * 50 });
  assert.equal(kit.gfxReservationResource.isValid(), false);
});

test('Base64 of text round-trips any text through UTF-8', () => {
  const { window } = page();
  const B = window.pageKit.Base64;
  for (const t of ['', 'plain', 'Grüße aus Köln — ½ €', '日本語', '😀 emoji', 'a'.repeat(70000)]) {
    assert.equal(B.decode(B.encode(t)), t);
  }
  assert.equal(B.encode('é'), Buffer.from('é').toString('base64'));
  assert.equal(B.decode('/w=='), '\ufffd', 'bytes that are not UTF-8 decode to the replacement character');
});

test('step runner: progress, cancel leaves the rest unrun, hide resets', async () => {
  const { window } = page();
  const runner = window.pageKit.executionStack;
  const ran = [];
  runner.show('Import');
  assert.equal(window.document.querySelectorAll('.kit-execution-stack').length, 1);
  for (let i = 0; i < 5; i++) runner.push((a) => { ran.push(a); if (a === 1) runner.cancel(); }, i);
  runner.execute(5);
  await until(() => window.document.querySelectorAll('.kit-execution-stack').length === 0);
  assert.deepEqual(ran, [0, 1], 'cancelling after two steps leaves the other three unrun');
  assert.equal(window.document.querySelectorAll('.kit-execution-stack').length, 0);

  ran.length = 0;
  runner.show('Again');
  for (let i = 0; i < 3; i++) runner.push((a) => ran.push(a), i);
  runner.execute(1, true);
  await until(() => ran.length === 3 && window.document.querySelectorAll('.kit-execution-stack').length === 0);
  assert.deepEqual(ran, [0, 1, 2]);
  assert.equal(window.document.querySelectorAll('.kit-execution-stack').length, 0, 'removed after the last step');
  runner.show('Empty');
  runner.execute(1, true);
  assert.equal(window.document.querySelectorAll('.kit-execution-stack').length, 0);
});

test('full names of components in the tree', () => {
  const { window } = page();
  const m = window.zelManager;
  const node = (name, parent) => {
    const n = m.addComponent(undefined, parent, undefined, parent ? 'switch' : 'group');
    n.data.addParamVal('name', name);
    return n;
  };
  const kitchen = node('Kitchen');
  const sw = node('Light', kitchen);
  assert.equal(window.kitGetComponentFullName(sw), 'Kitchen > Light');
  assert.deepEqual({ ...window.kitGetComponentFullName(sw, '/') }, { fullname: 'Kitchen/Light', parentname: 'Kitchen' });
  assert.deepEqual({ ...window.kitGetComponentFullName(kitchen, '/') }, { fullname: 'Kitchen', parentname: '' });
});

test('declaration tables are read through the server object; a broken table is logged, not thrown', () => {
  const p = page({
    files: {
      './declarations/bticino/functions.json': '{"f":1}',
      './declarations/satel/fields.json': '{broken',
    },
  });
  const d = p.window.pageKit.declarations;
  assert.deepEqual({ ...d.bticino.functions }, { f: 1 });
  assert.equal(d.satel.fields, undefined);
  assert.equal(d.modbus.functions, undefined);
  assert.ok(p.logs.error.some((l) => l.startsWith('pageKit: declarations satel/fields:')));
  assert.equal(p.window.pageKit.reload(), 0);
});
