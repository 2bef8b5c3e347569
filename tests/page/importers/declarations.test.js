'use strict';
// The shapes of the importers' declaration data: tree specifications whose component types are
// embedded, the Tecnoalarm central types with a counter per entity, the Aidoo Pro device types.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { DIST } = require('../harness');
const { generatedTypeFiles } = require('../types/harness');

const read = (rel) => JSON.parse(fs.readFileSync(path.join(DIST, 'declarations', rel), 'utf8'));
const NODE_KEYS = new Set(['name', 'groups', 'components', 'count', 'entity', 'attribute']);
const ENTRY_KEYS = new Set(['name', 'ZELType', 'data', 'ignore', 'attribute']);
const ENTITIES = ['zone-estese', 'programma', 'telecomando', 'programmatore-orario', 'tastiera', 'punto-chiave',
  'espansione-uscita', 'modulo-ingresso', 'sirena-su-bus'];

function checkNode(node, where, types, seen = { entries: 0 }) {
  assert.ok(node && typeof node === 'object' && !Array.isArray(node), where);
  for (const k of Object.keys(node)) assert.ok(NODE_KEYS.has(k), `${where}: key ${k}`);
  assert.equal(typeof node.name, 'string', `${where}: name`);
  if (node.count !== undefined) assert.ok(Number.isInteger(node.count) && node.count > 0, `${where}: count`);
  if (node.entity !== undefined) assert.equal(typeof node.entity, 'string', `${where}: entity`);
  for (const g of node.groups || []) checkNode(g, `${where} > ${g && g.name}`, types, seen);
  for (const e of node.components || []) {
    const at = `${where} > ${e && e.name}`;
    for (const k of Object.keys(e)) assert.ok(ENTRY_KEYS.has(k), `${at}: key ${k}`);
    assert.equal(typeof e.name, 'string', at);
    assert.ok(Array.isArray(e.ZELType) && e.ZELType.length > 0, `${at}: ZELType`);
    for (const t of e.ZELType) assert.ok(types.has(t), `${at}: ${t} is an embedded type`);
    if (e.data !== undefined) assert.ok(e.data && typeof e.data === 'object' && !Array.isArray(e.data), `${at}: data`);
    seen.entries++;
  }
  return seen;
}

test('tree specifications: nodes and entries of embedded types only', async () => {
  const { list } = await generatedTypeFiles();
  const types = new Set(list.map((t) => t.id));
  const files = ['denon/components.json', 'aidoopro/container.json', 'aidoopro/zones.json',
    ...fs.readdirSync(path.join(DIST, 'declarations', 'tecnoalarm')).filter((f) => f !== 'centrale_types.json').map((f) => `tecnoalarm/${f}`)];
  for (const f of files) {
    const seen = checkNode(read(f), f, types);
    assert.ok(seen.entries > 0, `${f} holds components`);
  }
});

test('Tecnoalarm central types: a value, a label and a counter for each of the nine entities', () => {
  const centrals = read('tecnoalarm/centrale_types.json');
  assert.ok(Array.isArray(centrals) && centrals.length > 0);
  const values = new Set();
  for (const c of centrals) {
    assert.equal(typeof c.value, 'string');
    assert.equal(typeof c.label, 'string');
    assert.ok(!values.has(c.value), `${c.value} once`);
    values.add(c.value);
    assert.deepEqual(Object.keys(c.counters).sort(), [...ENTITIES].sort(), c.value);
    for (const e of ENTITIES) assert.ok(Number.isInteger(c.counters[e]) && c.counters[e] >= 0, `${c.value}: ${e}`);
  }
  assert.ok(values.has('45') && values.has('35'), 'the two types with version-gated extras');
  // the state and command files name only entities of the central or their own single ones
  for (const f of fs.readdirSync(path.join(DIST, 'declarations', 'tecnoalarm')).filter((x) => /^(stati|commands)_/.test(x))) {
    const n = read(`tecnoalarm/${f}`);
    if (n.count !== undefined) assert.ok(ENTITIES.includes(n.entity), `${f}: a counted node names an entity of the central`);
  }
});

test('Aidoo Pro device types: the default among them, each white list naming zone parameters', () => {
  const t = read('aidoopro/types.json');
  const zones = read('aidoopro/zones.json');
  const params = new Set(zones.components.map((c) => c.data && c.data.parameter));
  assert.ok(t.types.some((x) => x.id === t.default), 'the default type is listed');
  for (const x of t.types) {
    assert.equal(typeof x.id, 'string');
    assert.equal(typeof x.label, 'string');
    assert.ok(x.gateway && typeof x.gateway === 'object', `${x.id}: gateway data`);
    for (const c of x.components) assert.ok(params.has(c), `${x.id}: ${c} is a zone parameter`);
  }
});

test('Satel commands: the 72 of the integration protocol, reads below 0x80 without parameters but a zone, controls with the user code', () => {
  const { operator, commands } = read('satel/fields.json');
  assert.deepEqual(operator.map((o) => o.value), ['user', 'installer']);
  assert.equal(commands.length, 72);
  const ids = commands.map((c) => parseInt(c.id, 16));
  assert.deepEqual(ids, [...ids].sort((a, b) => a - b), 'in id order');
  assert.equal(new Set(ids).size, 72);
  const range = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);
  assert.deepEqual(ids, [...range(0x00, 0x2F), 0x7C, 0x7D, ...range(0x80, 0x91), ...range(0xA0, 0xA3)]);
  for (const c of commands) {
    assert.match(c.id, /^0x[0-9A-F]{2}$/, c.id);
    assert.ok(c.label && /^[a-z0-9_]+$/.test(c.name), c.id);
    assert.ok(Array.isArray(c.parameters), c.id);
    const control = parseInt(c.id, 16) >= 0x80;
    if (control && !['0x8C', '0x8F'].includes(c.id)) assert.equal(c.parameters[0], 'code', `${c.id} needs the user code`);
    if (!control) assert.deepEqual(c.parameters, c.id === '0x7D' ? ['zone'] : [], c.id);
  }
  assert.equal(new Set(commands.map((c) => c.name)).size, 72, 'names are unique');
});
