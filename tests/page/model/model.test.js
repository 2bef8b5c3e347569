'use strict';
// Model operations: their results, thrown texts, search ranks, sizes and side tables.
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { load, plain, plainIn, newProject } = require('./harness.js');

function knxGateway(m, name = 'KNX') {
  const g = m.addGateway();
  g.data.setName(name);
  g.data.setProtocol('knx');
  return g;
}

test('impossible requests throw their texts and change nothing', () => {
  const ctx = load();
  const m = newProject(ctx);
  const free = new ctx.Node(new ctx.Component('component_x', 99));
  const compCount = () => { let n = 0; m.walkComponents(() => { n++; }); return n; };
  const before = compCount();
  const cases = [
    { name: 'components root', fn: () => m.removeComponent(m.getComponentsRoot()), message: 'Can not remove root node' },
    { name: 'detached node', fn: () => m.removeComponent(free), message: 'Can not remove node from undefined parent' },
    { name: 'gateway not in the list', fn: () => m.removeGateway(new ctx.Node(new ctx.Gateway('g', 1))), message: "Gateway node can't be removed" },
    { name: 'gateway that is no node', fn: () => m.removeGateway(undefined), message: "Gateway node can't be removed" },
    { name: 'user not in the list', fn: () => m.removeUser(new ctx.Node(new ctx.User('user_9', 'x'))), message: "User node can't be removed" },
    { name: 'select a non-node user', fn: () => m.setSelectUser({}), message: 'oNode is not a Node instance' },
    { name: 'select a node without user', fn: () => m.setSelectUser(free), message: 'oNode does not contain a UIComponent instance' },
    { name: 'user name not text', fn: () => m.addUser(undefined), message: 'Invalid strName parameter' },
    { name: 'UI xml not text', fn: () => m.getUsers()[0].data.setUIxml(5), message: 'XML text expected' },
  ];
  for (const c of cases) assert.throws(c.fn, { message: c.message }, c.name);
  assert.equal(compCount(), before);
  assert.equal(m.getGateways().length, 5);
  assert.equal(m.getUsers().length, 1);
  // A node whose parent does not hold it.
  const orphan = m.addComponent(undefined, undefined, undefined, 'switch');
  m.getComponentsRoot().children.pop();
  assert.throws(() => m.removeComponent(orphan), { message: 'Can not remove node' });
});

test('the built-in gateways are refused by removal and keep their components', () => {
  const ctx = load();
  const m = newProject(ctx);
  const cases = ['zel-ghost', 'zel-multimedia', 'zel-web', 'zel-gui', 'knx-template'];
  for (const uid of cases) {
    const gw = m.getGatewayByUid(uid);
    const c = m.addComponent(undefined, undefined, undefined, 'switch');
    c.data.addParamVal('gateway', gw);
    m.setSelectGateway(gw);
    m.setSelectComponent(c);
    const order = [...m.getGateways().map((n) => n.data.UId)];
    assert.throws(() => m.removeGateway(gw), { message: "Gateway node can't be removed" }, uid);
    assert.deepEqual([...m.getGateways().map((n) => n.data.UId)], order, `${uid}: the list is unchanged`);
    assert.equal(m.getGatewayByUid(uid), gw, `${uid}: still found`);
    assert.equal(c.data.getParamVal('gateway'), gw, `${uid}: its component stays on it`);
    assert.equal(m.getSelectGateway(), gw, `${uid}: still selected`);
    assert.equal(m.getSelectComponent(), c, `${uid}: the component stays selected`);
  }
  assert.equal(ctx.$.published.length, 0, 'no component was moved');
  // A user gateway is still removed.
  assert.equal(m.removeGateway(knxGateway(m)), 0);
  assert.equal(m.getGateways().length, 5);
});

test('outside a load only component types with a definition are created', () => {
  const ctx = load();
  const m = newProject(ctx, { types: ['dimmer'] });
  const count = () => { let n = 0; m.walkComponents(() => { n++; }); return n; };
  const cases = [
    { type: 'future-widget', made: false },
    { type: undefined, made: false },
    { type: 5, made: false },
    { type: '', made: false },
    { type: '__proto__', made: false },
    { type: 'toString', made: false },
    { type: 'switch', made: true },
    { type: 'group', made: true },
    { type: 'label', made: true },
    { type: 'dimmer', made: true },
  ];
  for (const c of cases) {
    const before = count();
    const nextUId = m.ComponentUniqueIdAssign.getNextFreeIdWithoutIncrement();
    const nextId = m.ComponentIdAssign.getNextIdWithoutIncrement();
    if (c.made) {
      const node = m.addComponent(undefined, undefined, undefined, c.type);
      assert.equal(node.data.getType(), c.type);
      assert.equal(count(), before + 1, String(c.type));
      continue;
    }
    assert.throws(() => m.addComponent(57, undefined, 'uuid-x', c.type),
      { message: 'Component type has no definition: ' + String(c.type) }, String(c.type));
    assert.equal(count(), before, `${String(c.type)}: nothing added`);
    assert.equal(m.ComponentUniqueIdAssign.getNextFreeIdWithoutIncrement(), nextUId, `${String(c.type)}: UId counter kept`);
    assert.equal(m.ComponentIdAssign.getNextIdWithoutIncrement(), nextId, `${String(c.type)}: element ids kept`);
    assert.equal(m.getComponentByUUID('uuid-x'), undefined);
  }
  // A load keeps a record of a type this program does not know.
  const kept = m.whileLoading(() => m.addComponent(undefined, undefined, undefined, undefined));
  assert.equal(kept.tParent, m.getComponentsRoot());
  assert.throws(() => m.addComponent(undefined, undefined, undefined, 'future-widget'), /no definition/, 'only while loading');
  assert.throws(() => m.whileLoading(() => { throw new Error('bad file'); }), /bad file/);
  assert.throws(() => m.addComponent(undefined, undefined, undefined, 'future-widget'), /no definition/, 'a failed load ends too');
});

test('selections refuse what they cannot hold', () => {
  const ctx = load();
  const m = newProject(ctx);
  assert.equal(m.setSelectComponent(m.getComponentsRoot()), undefined);
  assert.equal(ctx.logs.length, 0, 'the root is refused without a message');
  assert.equal(m.setSelectComponent(m.getGateways()[0]), undefined);
  assert.deepEqual(ctx.logs.at(-1), ['log', 'oComponent is not a Component instance']);
  const c = m.addComponent(undefined, undefined, undefined, 'switch');
  assert.equal(m.setSelectComponent(c), c);
  assert.equal(m.getSelectComponent(), c);
  assert.equal(m.setSelectUser(m.getUsers()[0]), m.getUsers()[0]);
});

test('removing a gateway moves every component on it, anywhere, to the virtual gateway', () => {
  const ctx = load();
  const m = newProject(ctx);
  const knx = knxGateway(m);
  const other = knxGateway(m, 'Other');
  const group = m.addComponent(undefined, undefined, undefined, 'group');
  const inner = m.addComponent(undefined, group, undefined, 'group');
  const on = [];
  for (let i = 0; i < 10; i++) {
    const c = m.addComponent(undefined, i % 3 === 0 ? undefined : (i % 3 === 1 ? group : inner), undefined, 'switch');
    c.data.addParamVal('gateway', knx);
    on.push(c);
  }
  const stays = m.addComponent(undefined, undefined, undefined, 'switch');
  stays.data.addParamVal('gateway', other);
  m.setSelectComponent(on[4]);
  const seen = [];
  ctx.$.subscribe('/model/components/' + on[0].data.id + '/update/parameter', (e, comp, key, value) => {
    seen.push(key);
    comp.addParamVal(key, value);
  });
  assert.equal(m.removeGateway(knx), 10);
  const ghost = m.getGatewayByUid('zel-ghost');
  for (const c of on) assert.equal(c.data.getParamVal('gateway'), ghost);
  assert.equal(stays.data.getParamVal('gateway'), other);
  assert.equal(m.getSelectComponent(), undefined, 'the affected selection is cleared');
  assert.deepEqual(seen, ['gateway'], 'the move goes through the parameter topic');
  assert.equal(ctx.$.published.filter((p) => p.topic.endsWith('/update/parameter')).length, 10);
  assert.equal(m.getGatewayByUid(knx.data.UId), undefined);
});

// Each case: a user interface (`ref` "gone" or "keep" names a component), and the elements left with
// their parents after "gone" is removed: [UId, parent].
const PRUNE_CASES = [
  { name: 'elements below that show a live component move up to the nearest kept ancestor',
    ui: [[1, undefined, undefined], [2, 1, 'gone'], [3, 2, 'keep'], [4, 3, 'keep'], [5, 1, 'gone'],
      [6, 5, 'keep', 'parentUId'], [7, 1, 'keep']],
    left: [[1, undefined], [3, 1], [4, 3], [6, 1], [7, 1]] },
  { name: 'the elements that show it and their direct children go, for several adjacent ones',
    ui: [[1, undefined, 'gone'], [2, 1, undefined], [3, 1, 'gone'], [4, undefined, 'gone'], [5, 4, undefined],
      [6, undefined, 'keep'], [7, 6, undefined]],
    left: [[6, undefined], [7, 6]] },
  { name: 'below a direct child that goes, a live element moves to the top and a plain one stays with it',
    ui: [[1, undefined, 'gone'], [2, 1, undefined], [3, 2, 'keep'], [4, 3, undefined], [5, 2, undefined]],
    left: [[3, undefined], [4, 3], [5, undefined]] },
  { name: 'an element naming a component removed earlier goes too; one that names none stays',
    ui: [[1, undefined, 'earlier'], [2, undefined, ''], [3, 2, 'keep']],
    left: [[2, undefined], [3, 2]] },
];

for (const c of PRUNE_CASES) {
  test(`removing a component from the interfaces: ${c.name}`, () => {
    const ctx = load();
    const m = newProject(ctx);
    const keep = m.addComponent(undefined, undefined, undefined, 'switch');
    const gone = m.addComponent(undefined, undefined, undefined, 'switch');
    const refs = { gone: gone.data.UId, keep: keep.data.UId, earlier: 9999, '': '' };
    const user2 = m.addUser('second');
    const ui = () => c.ui.map(([UId, parent, ref, field = 'parentUid']) => {
      const e = { UId, UILevel: 'level-12', referenceUId: ref === undefined ? undefined : refs[ref] };
      if (parent !== undefined) e[field] = parent;
      return e;
    });
    m.getUsers()[0].data.UI = ui();
    user2.data.UI = ui();
    m.setSelectComponent(gone);
    assert.equal(m.removeComponent(gone), true);
    for (const u of m.getUsers()) {
      assert.deepEqual(u.data.UI.map((e) => [e.UId, e.parentUid !== undefined ? e.parentUid : e.parentUId]), c.left);
    }
    assert.equal(m.getComponentByUid(gone.data.UId), undefined);
    assert.equal(m.getComponentByUUID(gone.data.UUID), undefined);
    assert.equal(m.getSelectComponent(), undefined);
  });
}

test('removing a group forgets every component inside it', () => {
  const ctx = load();
  const m = newProject(ctx);
  const g = m.addComponent(undefined, undefined, undefined, 'group');
  const c = m.addComponent(undefined, g, undefined, 'switch');
  assert.equal(c.data.parentUId, g.data.UId);
  m.removeComponent(g);
  assert.equal(m.optimizedDictionary[String(c.data.UId)], undefined);
  assert.equal(m.getComponentByUid(c.data.UId), undefined);
});

test('components by type come in creation order, whatever the tree does', () => {
  // Each case builds components (named by their UId) and answers the query; built-ins come first.
  const add = (m, uid, type, parent) => m.addComponent(uid, parent ? m.getComponentByUid(parent) : undefined, undefined, type);
  const cases = [
    { name: 'children created after a later root sibling',
      build: (m) => { add(m, 11, 'group'); add(m, 12, 'group'); add(m, 13, 'switch', 12); add(m, 14, 'switch', 11); },
      types: 'switch,group', uids: ['zel-extra', 11, 12, 13, 14] },
    { name: 'moves and shifts keep the order',
      build: (m) => {
        add(m, 11, 'switch'); add(m, 12, 'switch'); add(m, 13, 'group');
        m.moveComponent(m.getComponentByUid(11), m.getComponentByUid(13));
        m.getComponentByUid(12).shiftNode(0);
        m.moveComponent(m.getComponentByUid(13), m.getComponentByUid('zel-extra'));
      },
      types: 'switch', uids: [11, 12] },
    { name: 'removed components and the contents of removed groups leave',
      build: (m) => {
        add(m, 11, 'switch'); add(m, 12, 'group'); add(m, 13, 'switch', 12); add(m, 14, 'switch'); add(m, 15, 'switch');
        m.removeComponent(m.getComponentByUid(12)); m.removeComponent(m.getComponentByUid(14));
      },
      types: 'switch, group', uids: ['zel-extra', 11, 15] },
    { name: 'a node taken out of the tree directly leaves',
      build: (m) => { add(m, 11, 'switch'); add(m, 12, 'switch'); m.getComponentsRoot().removeChild(m.getComponentByUid(11)); },
      types: 'switch', uids: [12] },
    { name: 'the type list is split at commas and trimmed; other types stay out',
      build: (m) => { add(m, 11, 'combo'); add(m, 12, 'switch'); add(m, 13, 'thermostat'); add(m, 14, 'combo'); },
      types: ' thermostat ,combo', uids: [11, 13, 14] },
    { name: 'a type set after creation counts',
      build: (m) => { add(m, 11, 'switch'); add(m, 12, 'combo'); m.getComponentByUid(11).data.setType('combo'); },
      types: 'combo', uids: [11, 12] },
    { name: 'a reset forgets the old project',
      build: (m) => { add(m, 11, 'switch'); m.resetModel(); add(m, 12, 'switch'); },
      types: 'switch, wait', uids: [12] },
    { name: 'a load keeps the file order',
      build: (m, ctx) => ctx.ProjectJSON.read(m, JSON.stringify({ Components: [
        { UId: 21, type: 'group', UUID: 'u21', name: 'G' },
        { UId: 23, type: 'switch', UUID: 'u23', name: 'root switch' },
        { UId: 22, parentUId: 21, type: 'switch', UUID: 'u22', name: 'inner switch' },
        { UId: 24, parentUId: 21, type: 'future-widget', UUID: 'u24', name: 'unknown' },
      ] })),
      types: 'switch,future-widget', uids: [23, 22, 24] },
  ];
  for (const c of cases) {
    const ctx = load();
    const m = newProject(ctx);
    c.build(m, ctx);
    assert.deepEqual([...m.getComponentsByType(c.types).map((n) => n.data.UId)], c.uids, c.name);
  }
});

test('lookups use the tables first, then a loose search of the subtree', () => {
  const ctx = load();
  const m = newProject(ctx);
  const g = m.addComponent(undefined, undefined, undefined, 'group');
  g.data.addParamVal('name', 'Living');
  const c = m.addComponent(undefined, g, undefined, 'switch');
  c.data.addParamVal('name', 'Lamp');
  c.data.addParamVal('ghost/userdata', 'ud');
  c.data.addParamVal('tags', 'a|light|b');
  assert.equal(m.getComponentByUid(String(c.data.UId)), c);
  assert.equal(m.getComponentByUid(undefined), undefined);
  assert.equal(m.getComponentByUid(c.data.UId, m.getComponentsRoot().children[0]), undefined, 'outside the subtree');
  delete m.optimizedDictionary[String(c.data.UId)];
  assert.equal(m.getComponentByUid(c.data.UId), c, 'found by search');
  assert.equal(m.getComponentByUUID(c.data.UUID), c);
  assert.equal(m.getComponentByPath(['Living', 'Lamp']), c);
  assert.equal(m.getComponentByPath(['Living']), g);
  assert.equal(m.getComponentByPath(['Lamp']), undefined);
  assert.equal(m.getUIComponentByName('Lamp'), c);
  assert.equal(m.getUIComponentByUserData('ud'), c);
  assert.deepEqual([...m.getComponentsByTag('light')], [c]);
  assert.deepEqual([...m.getComponentsByType('switch, group').map((n) => n.data.UId)], ['zel-extra', g.data.UId, c.data.UId]);
  assert.deepEqual([...m.getComponentsByParam('name', 'Lamp')], [c]);
  assert.equal(m.getComponentsByParam('name').Lamp, c.data.UId);
  assert.deepEqual(plain(m.getComponentsListByParams('name')).name.Living, [g.data.UId]);
});

test('search ranks', () => {
  const ctx = load();
  const m = newProject(ctx);
  const knx = knxGateway(m, 'Bus Nord');
  const make = (params, type = 'switch') => {
    const n = m.addComponent(undefined, undefined, undefined, type);
    for (const [k, v] of Object.entries(params)) n.data.addParamVal(k, v && typeof v === 'object' && !v.data ? plainIn(ctx, v) : v);
    return n.data;
  };
  const cases = [
    { name: 'group address prefix with the next group', c: make({ 'knx/write-address': '1/4/405' }), text: '1/4', rank: 260 },
    { name: 'whole group address', c: make({ 'knx/write-address': '1/4' }), text: '1/4', rank: 500 },
    { name: 'address inside a list', c: make({ 'knx/feedback-address': '2/1/1, 1/4;3/3/3' }), text: '1/4', rank: 500 },
    { name: 'address prefix inside a group', c: make({ 'knx/write-address': '1/40/1' }), text: '1/4', rank: 250 },
    { name: 'typed groups end with a slash', c: make({ 'knx/write-address': '1/40/1' }), text: '1/', rank: 260 },
    { name: 'name equal', c: make({ name: 'Kitchen' }), text: 'kitchen', rank: 300 },
    { name: 'name word start', c: make({ name: 'Main kitchen' }), text: 'kitchen', rank: 200 },
    { name: 'name inside a word', c: make({ name: 'Superkitchen' }), text: 'kitchen', rank: 100 },
    { name: 'accents in the name', c: make({ name: 'Caffè' }), text: 'caffe', rank: 300 },
    { name: 'only inside a word of the note', c: make({ name: 'Lamp', note: 'the xkitchenx' }), text: 'kitchen', rank: 10 },
    { name: 'note word', c: make({ name: 'Lamp', note: 'near the kitchen' }), text: 'kitchen', rank: 20 },
    { name: 'type', c: make({ name: 'Lamp' }, 'thermostat'), text: 'thermostat', rank: 30 },
    { name: 'gateway name', c: make({ name: 'Lamp', gateway: knx }), text: 'nord', rank: 20 },
    { name: 'skipped parameter', c: make({ name: 'Lamp', customData: 'kitchen' }), text: 'kitchen', rank: 0 },
    { name: 'nested object value', c: make({ name: 'Lamp', extra: { a: [{ b: 'kitchen' }] } }), text: 'kitchen', rank: 30 },
    { name: 'too deep', c: make({ name: 'Lamp', extra: { a: [{ b: ['kitchen'] }] } }), text: 'kitchen', rank: 0 },
    { name: 'empty text', c: make({ name: 'Lamp' }), text: '', rank: 0 },
  ];
  for (const c of cases) assert.equal(c.c.search(c.text), c.rank, c.name);
  const byId = make({ name: 'x', 'knx/id': 'K-7' });
  for (const text of [String(byId.UId), byId.UUID, byId.getParamVal('pemuComponentId').toLowerCase(), 'k-7']) {
    assert.equal(byId.search(text), 1000, text);
  }
});

test('normalise: lower case, accents taken away, the same with or without non-ASCII text', () => {
  const ctx = load();
  const full = (v) => String(v).toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '');
  const cases = [
    ['Kitchen 1/2/3', 'kitchen 1/2/3'], ['Caffè', 'caffe'], ['ÉTAGE', 'etage'], ['Küche', 'kuche'],
    ['\u0130stanbul', 'istanbul'], ['\u212Aelvin', 'kelvin'], ['ﬁ', 'ﬁ'], ['', ''], [12, '12'], [null, 'null'],
  ];
  for (const [value, want] of cases) {
    assert.equal(ctx.Component.normalise(value), want, String(value));
    assert.equal(ctx.Component.normalise(value), full(value), String(value));
  }
});

test('byteLength counts UTF-8 bytes', () => {
  const ctx = load();
  const m = newProject(ctx);
  const cases = [['', 0], ['abc', 3], ['é', 2], ['€', 3], ['😀', 4], ['aé€😀', 10], ['\u07ff\u0800\uffff', 8]];
  for (const [text, n] of cases) assert.equal(m.byteLength(text), n, JSON.stringify(text));
});

test('project statistics leave the built-in items out', () => {
  const ctx = load();
  const m = newProject(ctx, { types: ['dimmer'] });
  const knx = knxGateway(m);
  const g = m.addComponent(undefined, undefined, undefined, 'group');
  for (const t of ['switch', 'switch', 'dimmer']) m.addComponent(undefined, g, undefined, t).data.addParamVal('gateway', knx);
  assert.deepEqual(plain(m.getProjectStats()), {
    components: 3, groups: 1, types: { switch: 2, dimmer: 1 }, gatewayUse: { knx: 3 }, gateways: { knx: 1 }, users: 1,
  });
  const w = m.getProjectWeights();
  assert.deepEqual([...w.list.map((e) => e.kind)], ['component', 'component', 'component', 'component', 'user']);
  const child = w.list[1];
  assert.equal(child.size, m.byteLength(child.json));
  assert.equal(JSON.parse(child.json).pemuParentId, g.data.getParamVal('pemuComponentId'));
  assert.ok(w.components > w.list.slice(0, 4).reduce((s, e) => s + e.size, 0), 'built-ins count in the total');
});

test('components: parameters, types, tags, copies', () => {
  const ctx = load();
  const m = newProject(ctx);
  const knx = knxGateway(m);
  const a = m.addComponent(undefined, undefined, undefined, 'combo');
  assert.equal(a.data instanceof ctx.ComponentDropDown, true);
  assert.equal(m.addComponent(undefined, undefined, undefined, 'info-color').data instanceof ctx.ComponentInfoColor, true);
  assert.equal(a.data.setType(5), 1);
  assert.ok(ctx.logs.some(([, t]) => t === 'Type of input parameter is not a string'));
  assert.equal(a.data.setTag(3), 1);
  assert.equal(a.data.setTag('t'), 0);
  a.data.addParamVal('name', 'A');
  a.data.addParamVal('customData', '{"x":1}');
  a.data.addParamVal('icons', plainIn(ctx, [{ status: 0, position: { x: -1, y: 0 } }]));
  a.data.addParamVal('__proto__', { polluted: true });
  const changes = [];
  ctx.Component.onParamChanged = (c, k) => changes.push(k);
  const b = m.addComponent(undefined, undefined, undefined, 'combo');
  b.data.setParamVal('note', 'n');
  assert.deepEqual(changes, ['note']);
  b.data.setParams(a, knx, { sync_names: true });
  assert.equal(b.data.getParamVal('name'), undefined, 'sync_names keeps the name out');
  assert.equal(b.data.getParamVal('customData'), undefined);
  assert.equal(b.data.getParamVal('gateway'), knx);
  assert.notEqual(b.data.getParamVal('pemuComponentId'), a.data.getParamVal('pemuComponentId'));
  assert.notEqual(b.data.getParamVal('icons'), a.data.getParamVal('icons'), 'a deep copy');
  assert.deepEqual(plain(b.data.getParamVal('icons')), plain(a.data.getParamVal('icons')));
  b.data.setParams(vm.runInContext('JSON.parse(\'{"name":"From record","UId":5,"type":"x","constructor":1,"prototype":2,"__proto__":{"polluted":true}}\')', ctx), knx);
  assert.equal(b.data.getParamVal('name'), 'From record');
  assert.equal(b.data.UId !== 5, true);
  assert.equal(vm.runInContext('({}).polluted', ctx), undefined, 'no prototype was touched');
  assert.equal(String(b.data), '[Component] - Unique Id: ' + b.data.UId + '; name: From record; type: combo');
  assert.equal(ctx.Component.protocolUsesPrefix('knx2', 'knx'), true);
  assert.equal(ctx.Component.protocolUsesPrefix('knx2', 'bticino'), false);
  assert.equal(ctx.Component.protocolUsesPrefix('modbustcp', 'modbustcp'), true);
  a.data.addParamVal('tags', 'one|two');
  assert.equal(a.data.includeTag('two'), true);
  assert.equal(a.data.includeTag('three'), false);
});

test('descriptor operations', () => {
  const ctx = load();
  const d = new ctx.ComponentDescriptor();
  d.setValueDescription(1, -5, 5, 2);
  d.addDescription(0, 'Off');
  d.addDescription('0', 'Off text');
  d.addDescription(1, 'On');
  assert.equal(d.getIndexByVal(1), 2);
  assert.equal(d.getIndexByVal(7), -1);
  assert.equal(d.getDescriptionByValue(7), '');
  assert.equal(d.getDescriptionByIndex(0), 'Off');
  assert.deepEqual(plain(d.getDescriptions()), { 0: 'Off text', 1: 'On' }, 'the later entry wins');
  d.removeDescriptionByVal(0);
  assert.equal(d.getArrayDescriptions().length, 2, 'strict equality: "0" stays');
  d.setDefaultAction(5);
  d.setArrayDescriptions([{ value: 1, description: 'x' }]);
  assert.equal(d.getDefaultAction(), 0);
  assert.deepEqual(plain(d.encodeJSON()), { editable: false, value: 2, action: 0, min: -5, max: 5, type: 1, descriptions: { 1: 'x' } });
  d.setDuration(30);
  assert.deepEqual(Object.keys(d.encodeJSON()), ['editable', 'value', 'action', 'min', 'max', 'type', 'duration', 'descriptions']);
});

test('gateways hold declared parameters only; users their permissions', () => {
  const ctx = load();
  const gw = new ctx.Gateway('gateway_9', 3);
  assert.equal(gw.addParamVal('enabled', true), 0);
  assert.equal(gw.addParamVal('enabled', false), 1);
  assert.equal(gw.setParamVal('undeclared', 1), 1);
  assert.equal(gw.setParamVal('enabled', false), 0);
  assert.equal(gw.setName(3), 1);
  assert.equal(gw.setProtocol('knx'), 0);
  assert.equal(gw.isSpecial(), false);
  gw.setName('G');
  assert.equal(String(gw), '[Gateway] - Unique Id: 3; name: G; protocol: knx');
  assert.deepEqual(Object.keys(gw.encodeJSON()), ['UId', 'name', 'protocol', 'enabled']);

  const u = new ctx.User('user_3', 'bob');
  assert.equal(u.addPermission('11', 'Manage Components'), 0);
  assert.equal(u.addPermission('11', 'again'), 1);
  assert.equal(u.setPermission('12', 'x'), 1);
  assert.equal(u.getPermission('11'), true);
  assert.equal(u.resetPermissions(), 0);
  assert.equal(u.getPermission('11'), false);
  const admin = new ctx.User('user_0', 'admin');
  admin.addPermission('10', 'x');
  assert.equal(admin.resetPermissions(), 1);
  assert.equal(admin.getPermission('10'), true);
  assert.equal(ctx.User.getAppMenuValue('{"startWidgetId":"favorites"}', 'startWidgetId'), 'favorites');
  assert.equal(ctx.User.getAppMenuValue('{}', 'endWidgetId'), 'default');
  assert.equal(ctx.User.getAppMenuValue('not json', 'endWidgetId'), 'default');
  assert.equal(ctx.User.locales.length, 160);
  assert.deepEqual(plain(ctx.User.locales.find((l) => l.value === 'it-IT')), { value: 'it-IT', text: 'Italian (Italy)' });
});

test('each app menu slot offers the shared values, then its own custom value', () => {
  const ctx = load();
  const shared = plain(ctx.User.appMenuOptions);
  assert.equal(shared.length, 20);
  assert.equal(shared.some((o) => o.label === 'Custom'), false, 'the shared list names no slot');
  const cases = [
    { key: 'startWidgetId', custom: 'custom-start' },
    { key: 'startCenterWidgetId', custom: 'custom-start-center' },
    { key: 'centerWidgetId', custom: 'custom-center' },
    { key: 'endCenterWidgetId', custom: 'custom-end-center' },
    { key: 'endWidgetId', custom: 'custom-end' },
    { key: 'noSuchSlot', custom: undefined },
    { key: undefined, custom: undefined },
  ];
  for (const c of cases) {
    const options = plain(ctx.User.getAppMenuOptions(c.key));
    const expected = c.custom === undefined ? shared : shared.concat([{ value: c.custom, label: 'Custom' }]);
    assert.deepEqual(options, expected, String(c.key));
  }
  ctx.User.getAppMenuOptions('endWidgetId')[0].label = 'changed';
  assert.equal(ctx.User.appMenuOptions[0].label, 'Empty', 'callers get copies');
});

test('relations are complete when both ends are set', () => {
  const ctx = load();
  const m = newProject(ctx);
  const r = m.addRelation().data;
  assert.match(r.id, /^relation_\d+$/);
  assert.equal(r.isComplete, false);
  const a = m.addComponent(undefined, undefined, undefined, 'switch');
  const b = m.addComponent(undefined, undefined, undefined, 'switch');
  r.setParamVal('source', a);
  r.setParamVal('destination', b);
  assert.equal(r.isComplete, true);
  assert.deepEqual(plain(r.encodeJSON()), { operator: 'UNIDIRECTIONAL', checkTime: 0, source: a.data.UId, destination: b.data.UId });
  r.removeParam('checkTime');
  assert.equal(r.isComplete, false);
});

test('MQTT topics follow the format and the item path', () => {
  const ctx = load();
  const t = new ctx.MQTT_Topics();
  assert.throws(() => new ctx.ModelBase().toJSON(), { message: 'toJSON must be defined , exit' });
  t.setFormat('zel/%COMPONENT%/state');
  const root = { text: 'Home', items: [{ text: 'Lamp' }, { text: 'Floor', items: [{ text: 'Fan' }] }] };
  const live = { text: 'Fan', parentNode: () => ({ text: 'Floor', parentNode: () => undefined }) };
  t.setTree([root]);
  assert.equal(root.items[0].topic, 'zel/Lamp/state');
  assert.equal(root.items[1].items[0].topic, 'zel/Fan/state', 'a read item knows no parent');
  assert.equal(root.items[1].topic, undefined);
  assert.equal(t.makeTopic(live), 'zel/Floor.Fan/state');
  assert.deepEqual(Object.keys(t.toJSON()), ['format', 'tree']);
});

test('the event log keeps 1000 events of known components, newest first', () => {
  const ctx = load();
  const m = newProject(ctx);
  const c = m.addComponent(undefined, undefined, undefined, 'switch');
  c.data.addParamVal('name', 'Lamp');
  const heard = [];
  const fn = (e) => heard.push(e.value);
  m.EventLogger.addEventListener(fn);
  ctx.setTime(Date.UTC(2026, 2, 4, 5, 6));
  assert.equal(m.EventLogger.add({ ParameterID: '9999', value: 'x' }), false);
  for (let i = 0; i < 1005; i++) m.EventLogger.add({ ParameterID: String(c.data.UId), value: String(i) });
  const events = m.EventLogger.logger.getEvents();
  assert.equal(events.length, 1000);
  assert.equal(events[0].value, '1004');
  assert.equal(events[0].ParameterName, 'Lamp');
  const d = new Date(Date.UTC(2026, 2, 4, 5, 6));
  assert.equal(events[0].datetime, `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()} ${d.getHours()}:${d.getMinutes()}`);
  assert.equal(heard.length, 1005);
  m.EventLogger.removeEventListener(fn);
  m.EventLogger.add({ ParameterID: String(c.data.UId), value: 'late' });
  assert.equal(heard.length, 1005);
  m.EventLogger.clear();
  assert.equal(m.EventLogger.logger.getEvents().length, 0);
});

test('components on "only" gateways are found by their device key', () => {
  const ctx = load();
  const m = newProject(ctx);
  const only = m.addGateway();
  only.data.setName('Only');
  only.data.setProtocol('only');
  const c = m.addComponent(undefined, undefined, undefined, 'switch');
  Object.entries({ 'only/channel-id': 3, 'only/device-id': 'D1', 'only/mit-id': '0x1f', 'only/command-id': 2 })
    .forEach(([k, v]) => c.data.addParamVal(k, v));
  c.data.addParamVal('gateway', only);
  const grp = m.addComponent(undefined, undefined, undefined, 'group');
  grp.data.addParamVal('gateway', only);
  m.trackComponent(c);
  m.trackComponent(grp);
  const device = { channelId: 3, type: 'switch', deviceId: 'D1', mitId: 31, commandId: 2 };
  assert.equal(m.onlyRegistry.findDevice(device), c);
  assert.equal(m.onlyRegistry.m_aNodes.includes(grp), false, 'groups are not registered');
  m.removeComponent(c);
  assert.equal(m.onlyRegistry.findDevice(device), undefined);
});

test('reset keeps the page ids counting and gives fresh project ids', () => {
  const ctx = load();
  const m = newProject(ctx);
  const firstId = m.addComponent(undefined, undefined, undefined, 'switch').data.id;
  const pemu = m.pemuProjectId;
  m.resetModel();
  assert.notEqual(m.pemuProjectId, pemu);
  assert.equal(m.testPemuProjectId, m.pemuProjectId + '_TEST');
  assert.equal(m.testPemuProjectIdActive, false);
  assert.equal(m.path, '');
  assert.equal(m.getComponentsRoot().children.length, 0);
  assert.equal(m.ResourcesManager.getSprites().length, 0);
  const again = m.addComponent(undefined, undefined, undefined, 'switch');
  assert.equal(again.data.UId, 1);
  assert.notEqual(again.data.id, firstId);
  assert.deepEqual(plain(m.AppStatus.colorPresets[4]), ['rgb(148, 0, 211)', 'rgb(211, 0, 49)']);
});

test('the resource list cuts sheets into positions and reads "0" as the first resource', () => {
  const ctx = load();
  const rm = new ctx.ResourcesManager();
  const s = rm.addSprite({ id: 'S', name: 'S', src: 's.png', type: 'pan/icons', imgWidth: 1000, imgHeight: 2000, iconsWidth: 100, iconsHeight: 102 });
  assert.equal(s.params._positions.length, 197);
  assert.deepEqual(plain(s.params._positions[11]), { index: 11, class: 'S', x: -100, y: -102 });
  const r = rm.addSprite({ id: 'x', name: 'R', src: 'r.png', imgWidth: 10, imgHeight: 10, iconsWidth: 10, iconsHeight: 10 });
  assert.equal(r.id, 'app/resource/0');
  assert.equal(rm.getSpriteById('0'), r);
  assert.equal(rm.getSpriteById('nope'), false);
  const cases = [
    [{}, 'Expect name'], [{ name: 'n' }, 'Expect source'], [{ name: 'n', src: 's' }, 'Expect icons height'],
    [{ name: 'n', src: 's', iconsHeight: 1 }, 'Expect icons width'],
    [{ name: 'n', src: 's', iconsHeight: 1, iconsWidth: 1 }, 'Expected icon Map ID'],
  ];
  for (const [p, msg] of cases) assert.throws(() => rm.addSprite(p), { message: msg });
  rm.addSprite({ id: 'S', name: 'S2', src: 's.png', type: 'pan/icons', imgWidth: 100, imgHeight: 100, iconsWidth: 100, iconsHeight: 100 });
  assert.equal(rm.getSprites()[0].params.name, 'S2', 'replaced in place');
  assert.equal(rm.removeSprite('0').id, 'app/resource/0');
});

test('interface elements: counter, lookup table and removal codes', () => {
  const ctx = load();
  const m = newProject(ctx);
  const a = m.addUIComponent(undefined, undefined, 'level-11');
  const b = m.addUIComponent(7, a, 'level-13', { id: 'custom' });
  const c = m.addUIComponent(undefined, b, 'level-14');
  assert.deepEqual([a.data.UId, b.data.UId, c.data.UId], [1, 7, 8]);
  assert.equal(b.data.id, 'custom');
  assert.match(a.data.id, /^interface_\d+$/);
  assert.equal(b.data.parentUId, 1);
  assert.equal(m.getUIComponentByUid(8), c);
  assert.equal(m.setSelectUIComponent(c), c);
  assert.equal(m.removeUIComponent(m.getUIComponentsRoot()), 1);
  assert.equal(m.removeUIComponent(new ctx.Node(new ctx.UIComponent('x', 99))), 2);
  assert.equal(m.removeUIComponent(b), 0);
  assert.equal(m.getUIComponentByUid(8), undefined, 'the subtree leaves the table');
  assert.equal(m.getSelectUIComponent(), undefined);
  m.setSelectUIComponent(a);
  m.setSelectUser(m.getUsers()[0]);
  assert.equal(m.getSelectUIComponent(), undefined, 'selecting a user clears the element');
  m.resetInterface();
  assert.equal(m.getUIComponentByUid(1), undefined);
  assert.equal(m.getInterfaceWeights((u) => ({ id: u.data.pemuUiId, é: 1 }))[0].size,
    m.byteLength(JSON.stringify({ id: m.getUsers()[0].data.pemuUiId, é: 1 })));
});

test('prototype keys are refused as field names of every project object', () => {
  const ctx = load();
  const m = newProject(ctx);
  const objects = [
    ['component', m.addComponent(undefined, undefined, undefined, 'combo').data],
    ['gateway', knxGateway(m).data], ['relation', m.addRelation().data], ['user', m.addUser('bob').data],
  ];
  for (const [name, obj] of objects) {
    for (const key of ['__proto__', 'constructor', 'prototype']) {
      const proto = Object.getPrototypeOf(obj);
      assert.equal(obj.setParamVal(key, plainIn(ctx, { polluted: 1 })), 1, `${name} ${key}`);
      assert.equal(Object.getPrototypeOf(obj), proto, `${name} ${key}`);
    }
    assert.equal(vm.runInContext('({}).polluted', ctx), undefined, name);
  }
  assert.equal(ctx.ModelCopy.isSafeKey('__proto__'), false);
});

test('copies and merges of parsed text never reach a prototype', () => {
  const cases = [
    { name: 'top level', text: '{"__proto__":{"polluted":1},"a":1}', keys: ['a'] },
    { name: 'nested', text: '{"a":{"__proto__":{"polluted":2},"b":1}}', keys: ['a'] },
    { name: 'constructor and prototype', text: '{"constructor":{"prototype":{"polluted":3}},"prototype":{"polluted":4},"c":1}', keys: ['c'] },
  ];
  for (const c of cases) {
    for (const op of ['merge', 'deep']) {
      const ctx = load();
      const out = vm.runInContext(`(function () {
        var src = JSON.parse(${JSON.stringify(c.text)});
        return ${op === 'merge' ? 'ModelCopy.merge({ a: { b: 0 } }, src)' : 'ModelCopy.deep(src)'};
      })()`, ctx);
      assert.equal(vm.runInContext('({}).polluted', ctx), undefined, `${c.name}, ${op}`);
      assert.equal(Object.getPrototypeOf(out), vm.runInContext('Object.prototype', ctx), `${c.name}, ${op}`);
      assert.ok(c.keys.every((k) => Object.keys(out).includes(k)), `${c.name}, ${op}`);
      assert.ok(!Object.keys(out).some((k) => ['__proto__', 'constructor', 'prototype'].includes(k)), `${c.name}, ${op}`);
      if (out.a && typeof out.a === 'object') assert.equal(Object.getPrototypeOf(out.a), vm.runInContext('Object.prototype', ctx));
    }
  }
});
