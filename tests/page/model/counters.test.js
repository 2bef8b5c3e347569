'use strict';
// Tree nodes, id counters and the id rules of components, gateways and users.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, newProject } = require('./harness.js');

test('a node added to a second parent moves, and adding it twice keeps one entry', () => {
  const { Node } = load();
  const a = new Node('a'), b = new Node('b'), c = new Node('c');
  a.addChild(c);
  b.addChild(c);
  b.addChild(c);
  assert.equal(a.children.length, 0);
  assert.equal(b.children.length, 1);
  assert.equal(c.getParent(), b);
  assert.equal(c.getDeep(), 1);
  assert.equal(a.removeChild(c), 1, 'a non-child answers 1');
  assert.equal(b.children.length, 1, 'and nothing changes');
  assert.equal(b.removeChild(c), 0);
  assert.equal(c.isRoot(), true);
});

test('shiftNode answers 1 for bad indexes, 2 without a parent, and moves otherwise', () => {
  const ctx = load();
  const p = new ctx.Node('p');
  const kids = ['x', 'y', 'z'].map((n) => p.addChild(new ctx.Node(n)));
  const cases = [
    { name: 'text -1', node: kids[0], index: '-1', answer: 1, order: 'xyz' },
    { name: 'not a number', node: kids[0], index: 'abc', answer: 1, order: 'xyz' },
    { name: '0 on the last child', node: kids[2], index: 0, answer: 0, order: 'zxy' },
    { name: 'text 1', node: kids[2], index: '1', answer: 0, order: 'xzy' },
    { name: 'past the end', node: kids[0], index: 9, answer: 0, order: 'zyx' },
    { name: 'no parent', node: new ctx.Node('free'), index: 0, answer: 2, order: 'zyx' },
  ];
  for (const c of cases) {
    assert.equal(c.node.shiftNode(c.index), c.answer, c.name);
    assert.equal(p.children.map((n) => n.data).join(''), c.order, c.name);
  }
  assert.ok(ctx.logs.some(([l, t]) => l === 'warn' && t === 'Invalid intIndex parameter: -1'));
  assert.equal(p.dump(), '[Node] p\n\t[Node] z\n\t[Node] y\n\t[Node] x');
});

test('Indexer and ZelIdAssign hand out ids by their rules', () => {
  const ctx = load();
  const ix = new ctx.Indexer();
  assert.equal(ix.getNextFreeIdWithoutIncrement(), 1);
  assert.equal(ix.getNextFreeId(), 1);
  ix.setHighestId('57');
  assert.equal(ix.getNextFreeId(), 58);
  ix.setHighestId(3);
  ix.setHighestId('zel-label');
  assert.equal(ix.getNextFreeIdWithoutIncrement(), 59);
  ix.setId('nope');
  assert.ok(ctx.logs.some(([, t]) => t === "Can't set highest Id. Input parameter is not a number"));
  ix.setId(10);
  assert.equal(ix.getNextFreeId(), 11);

  const za = new ctx.ZelIdAssign('component_');
  assert.equal(za.getId(), 'component_0');
  assert.equal(za.getId(), 'component_1');
  assert.equal(za.getNextIdWithoutIncrement(), 'component_3');
  za.setNextFreeId(1);
  assert.equal(za.getId(), 'component_2');
  za.setNextFreeId(7);
  assert.equal(za.getId(), 'component_7');
  assert.equal(new ctx.ZelIdAssign().getId(), '0');
});

test('component UIds: reserved ones leave the counter, others raise it', () => {
  const ctx = load();
  const m = newProject(ctx);
  const cases = [
    { given: undefined, expect: 11 },
    { given: 'zel-label-2', expect: 'zel-label-2' },
    { given: '999998', expect: '999998' },
    { given: 999990, expect: 999990 },
    { given: undefined, expect: 12 },
    { given: 57, expect: 57 },
    { given: undefined, expect: 58 },
    { given: '60', expect: '60' },
    { given: undefined, expect: 61 },
    { given: '99999', expect: '99999' },
    { given: undefined, expect: 100000 },
  ];
  for (const c of cases) {
    const node = m.addComponent(c.given, undefined, undefined, 'switch');
    assert.equal(node.data.UId, c.expect, `given ${c.given}`);
  }
});

test('gateway UIds count from 1 and a given one raises the counter', () => {
  const ctx = load();
  const m = newProject(ctx);
  assert.equal(m.addGateway().data.UId, 1);
  assert.equal(m.addGateway(5).data.UId, 5);
  assert.equal(m.addGateway().data.UId, 6);
  assert.equal(m.getGatewayByUid('6').data.UId, 6, 'loose equality');
  assert.match(m.addGateway().data.id, /^gateway_\d+$/);
});

test('user ids: loaded ids raise the counter, taken ids are skipped, a taken name becomes the id', () => {
  const ctx = load();
  const m = newProject(ctx);
  assert.equal(m.getUsers()[0].data.id, 'user_0');
  m.removeUser(m.getUsers()[0]);
  for (const id of ['user_0', 'user_1', 'user_5']) m.addUser('u' + id, id);
  assert.equal(m.addUser('new').data.id, 'user_6');
  assert.equal(m.addUser('again', 'user_1').data.id, 'user_7', 'a taken id tries the next numbers');
  assert.equal(m.addUser('x', 'guest12').data.id, 'user_12', 'the number after leading non-digits');
  const dup = m.addUser('new');
  assert.equal(dup.data.name, dup.data.id);
  assert.throws(() => m.addUser(42), { message: 'Invalid strName parameter' });
});

test('ids have the ULID and version-4 UUID forms and repeat with the same seed', () => {
  const a = load({ seed: 7 }), b = load({ seed: 7 }), c = load({ seed: 8 });
  const ulids = [a.ZelIds.ulid(), b.ZelIds.ulid(), c.ZelIds.ulid()];
  assert.match(ulids[0], /^[0-9A-HJKMNP-TV-Z]{26}$/);
  assert.equal(ulids[0], ulids[1]);
  assert.notEqual(ulids[0], ulids[2]);
  assert.equal(ulids[0].slice(0, 10), '01KDYAK3SE', 'the time part comes from the clock');
  for (let i = 0; i < 200; i++) {
    assert.match(a.ZelIds.uuid4(), /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  }
  const comp = new a.Component('component_0', 1);
  assert.match(comp.generateShortUUID(), /^[0-9A-Z]{8}$/);
  assert.match(comp.generateShortUUID(5, 16), /^[0-9A-F]{5}$/);
  // Without a replaced source the ids come from crypto.getRandomValues.
  a.ZelIds.setRandom(undefined);
  assert.notEqual(a.ZelIds.uuid4(), a.ZelIds.uuid4());
});

test('ids from the system source: the block it is asked for is used up and renewed, no id repeats', () => {
  const a = load({ seed: 7 });
  a.ZelIds.setRandom(undefined);
  let asked = 0;
  a.crypto = { getRandomValues: (bytes) => { asked++; return globalThis.crypto.getRandomValues(bytes); } };
  const seen = new Set();
  // 700 ids of 16 bytes and 700 of 10 cross the block's end several times
  for (let i = 0; i < 700; i++) {
    const u = a.ZelIds.uuid4(), l = a.ZelIds.ulid();
    assert.match(u, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.match(l, /^[0-9A-HJKMNP-TV-Z]{26}$/);
    seen.add(u); seen.add(l.slice(10));
  }
  assert.equal(seen.size, 1400);
  assert.ok(asked >= 4 && asked <= 8, `the system source was asked ${asked} times`);
  // a longer request than a block goes to the source whole
  assert.equal(a.ZelIds.randomBytes(10000).length, 10000);
  // a replaced source is asked for each id, and the system source's block starts afresh after it
  let replaced = 0;
  a.ZelIds.setRandom((bytes) => { replaced++; bytes.fill(1); return bytes; });
  a.ZelIds.uuid4();
  a.ZelIds.ulid();
  assert.equal(replaced, 2);
  a.ZelIds.setRandom(undefined);
  asked = 0;
  a.ZelIds.uuid4();
  assert.equal(asked, 1);
});
