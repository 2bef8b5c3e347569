'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('./helpers');

// A counted node with two components and an entity whose range the dialog may choose.
const SPEC = { name: 'Alarm', groups: [
  { name: 'Zone', entity: 'zone', count: 12, components: [
    { name: 'State', ZELType: ['info-color'], data: {} },
    { name: 'Hidden', ZELType: ['switch'], ignore: true },
  ] },
  { name: 'Panel', entity: 'configuration', components: [{ name: 'Arm', ZELType: ['switch', 'info-color'], data: {} }] },
] };

function expand(p, spec, ranges) {
  const w = p.w;
  const lines = [];
  const root = { name: '' };
  w.Importer.expandTree(spec, root, ranges, {
    group: (name, parent, node, n) => { const g = { name, depth: (parent.depth ?? -1) + 1 }; lines.push(`${'  '.repeat(g.depth)}${name}${n === undefined ? '' : ' #' + n}`); return g; },
    component: (entry, type, name, parent) => { lines.push(`${'  '.repeat(parent.depth + 1)}${type} ${name}`); },
  });
  return lines;
}

test('tree specification: counts, chosen ranges, blocks of ten and of a hundred', async () => {
  const p = await importPage();
  const cases = [
    { name: 'range 3 - 12 in blocks "3 - 10" and "11 - 12"', ranges: { zone: { from: 3, to: 12 } },
      want: ['Alarm', '  Zone', '    Zone 3 - 10', '      Zone 3 #3', '        info-color State 3'],
      blocks: ['Zone 3 - 10', 'Zone 11 - 12'], items: 10 },
    { name: 'range 0 - 0 gives no zones at all; a node with an entity but no count is one group', ranges: { zone: { from: 0, to: 0 }, configuration: { from: 1, to: 5 } }, want: ['Alarm', '  Panel', '    switch Arm', '    info-color Arm'], blocks: [], items: 0 },
    { name: 'the count without a range: 1 - 12', ranges: {}, blocks: ['Zone 1 - 10', 'Zone 11 - 12'], items: 12 },
    { name: 'nine items: no blocks', ranges: { zone: { from: 1, to: 9 } }, blocks: [], items: 9 },
    { name: '250 items: hundreds, the last ones "201 - 250" and "241 - 250"', ranges: { zone: { from: 1, to: 250 } },
      blocks100: ['Zone 1 - 100', 'Zone 101 - 200', 'Zone 201 - 250'], lastBlock: 'Zone 241 - 250', items: 250 },
  ];
  for (const c of cases) {
    const lines = expand(p, SPEC, c.ranges);
    if (c.want) assert.deepEqual(lines.slice(0, c.want.length), c.want, c.name);
    const trimmed = lines.map((l) => l.trim());
    assert.equal(trimmed.filter((l) => /^Zone \d+ #\d+$/.test(l)).length, c.items, c.name + ': items');
    assert.equal(trimmed.filter((l) => /^info-color State \d+$/.test(l)).length, c.items, c.name + ': one state per item');
    assert.ok(!trimmed.some((l) => /Hidden/.test(l)), c.name + ': ignored entries are not made');
    const tens = trimmed.filter((l) => /^Zone \d+ - \d+$/.test(l));
    if (c.blocks) assert.deepEqual(tens, c.blocks, c.name);
    if (c.blocks100) {
      const depthOf = (t) => lines.find((l) => l.trim() === t).search(/\S/);
      assert.deepEqual(tens.filter((t) => depthOf(t) === 4), c.blocks100, c.name);
      assert.equal(tens[tens.length - 1], c.lastBlock, c.name);
      assert.equal(tens.length, 3 + 25, c.name + ': 25 blocks of ten inside 3 of a hundred');
    }
    assert.deepEqual(trimmed.slice(-3), ['Panel', 'switch Arm', 'info-color Arm'], c.name + ': one component per listed type');
  }
});

test('a failing step cancels the rest, keeps what was made and tells the user', async () => {
  const p = await importPage();
  const w = p.w;
  const made = [];
  w.eval(`window.__run = new Importer.Run('Test importer'); __run.start();`);
  const run = w.__run;
  for (const n of [1, 2, 3, 4]) {
    run.step(() => {
      if (n === 3) throw new Error('register map <broken>');
      made.push(w.Importer.group('Unit ' + n).data.getParamVal('name'));
    });
  }
  run.go(1, true);
  await p.finished();
  assert.deepEqual(made, ['Unit 1', 'Unit 2']);
  assert.deepEqual(p.tree(), ['group Unit 1', 'group Unit 2'], 'what was made before the error stays');
  assert.deepEqual(p.alerts, ['Test importer error\nregister map <broken>']);
  assert.equal(run.failed, true);
  assert.equal(run.done, false);
  assert.ok(p.logs.error.some((l) => l.startsWith('Test importer error')));
});

test('file text: a BOM or the declared encoding decides; Latin-1 names survive; DOCTYPE refused', async () => {
  const p = await importPage();
  const I = p.w.Importer;
  const cases = [
    { name: 'UTF-8', bytes: Buffer.from('<a n="Küche"/>', 'utf8'), want: '<a n="Küche"/>' },
    { name: 'UTF-8 with BOM', bytes: Buffer.concat([Buffer.from([0xEF, 0xBB, 0xBF]), Buffer.from('Küche', 'utf8')]), want: 'Küche' },
    { name: 'declared ISO-8859-1', bytes: Buffer.from('<?xml version="1.0" encoding="ISO-8859-1"?><a n="Küche"/>', 'latin1'), want: '<?xml version="1.0" encoding="ISO-8859-1"?><a n="Küche"/>' },
    { name: 'UTF-16 LE with BOM', bytes: Buffer.concat([Buffer.from([0xFF, 0xFE]), Buffer.from('Küche', 'utf16le')]), want: 'Küche' },
  ];
  for (const c of cases) assert.equal(I.decode(new p.w.Uint8Array(c.bytes)), c.want, c.name);
  assert.throws(() => I.parseXml('<?xml version="1.0"?><!DOCTYPE a [<!ENTITY x "y">]><a>&x;</a>'), /DOCTYPE/);
  assert.throws(() => I.parseXml('<a><b></a>'), /Invalid XML/);
  assert.equal(I.parseXml('<plant/>').documentElement.nodeName, 'plant');
});
