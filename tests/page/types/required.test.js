'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { typesPage, plain } = require('./harness');
const { DIST } = require('../harness');

const RULES = fs.readFileSync(path.join(DIST, 'declarations/requiredFields.json'), 'utf8');

// A page whose rules file is `rules` (text or object); components of `types` may be added directly.
async function rulesPage(rules = RULES, types = [], options = {}) {
  const text = typeof rules === 'string' ? rules : JSON.stringify(rules);
  const p = await typesPage({ scripts: ['js/classes/RequiredFields.js', ...(options.scripts || [])],
    extraFiles: text === undefined ? {} : { 'declarations/requiredFields.json': text } });
  const w = p.w;
  w.__scheduled = [];
  w.eval(`window.rf = new RequiredFields({ schedule: function (fn) { window.__scheduled.push(fn); },
    read: function (p) { return QT.readFile(p); }, translate: function (t) { return t; },
    rowOf: function (n) { return document.getElementById('row-' + n.data.UId); },
    gatewayRowOf: function (n) { return document.getElementById('gwrow-' + n.data.UId); } });`);
  p.m.setComponentTypes(p.types.ids().concat(types));
  // a gateway as the page adds one: the defaults of every area from its init script
  w.eval(fs.readFileSync(path.join(DIST, 'components/gateway/init.js'), 'utf8'));
  const gateway = (protocol) => {
    const g = p.m.addGateway();
    w.onInitGateway(g.data, { protocol });
    g.data.setProtocol(protocol);
    g.data.setName(protocol);
    return g;
  };
  const add = (type, params = {}, parent) => {
    const n = p.m.addComponent(undefined, parent, undefined, type);
    if (!('gateway' in params)) n.data.addParamVal('gateway', p.m.getVirtualGateway());
    for (const [k, v] of Object.entries(params)) n.data.addParamVal(k, v);
    return n;
  };
  return { ...p, rf: w.rf, gateway, add };
}

const problems = (issues) => plain(issues).map((i) => `${i.key} ${i.problem} ${i.level}`);

test('each kind of rule, with optional, absentOk, min, when, protocols and keys', async () => {
  const cases = [
    { rule: { key: 'v' }, params: { v: '' }, want: ['v missing error'] },
    { rule: { key: 'v' }, params: { v: ' None ' }, want: ['v missing error'] },
    { rule: { key: 'v' }, params: {}, want: ['v missing error'] },
    { rule: { key: 'v', optional: true }, params: { v: '' }, want: [] },
    { rule: { key: 'v', absentOk: true }, params: {}, want: [] },
    { rule: { key: 'v', absentOk: true }, params: { v: '' }, want: ['v missing error'] },
    { rule: { key: 'v', level: 'warning' }, params: { v: [] }, want: ['v missing warning'] },
    { rule: { key: 'i', kind: 'integer' }, params: { i: '-12' }, want: [] },
    { rule: { key: 'i', kind: 'integer' }, params: { i: '1.5' }, want: ['i integer error'] },
    { rule: { key: 'i', kind: 'integer', min: 1 }, params: { i: '0' }, want: ['i range error'] },
    { rule: { key: 'i', kind: 'integer', optional: true }, params: { i: 'x' }, want: ['i integer error'] },
    { rule: { key: 'n', kind: 'number' }, params: { n: '2.5' }, want: [] },
    { rule: { key: 'n', kind: 'number' }, params: { n: 'Infinity' }, want: ['n number error'] },
    { rule: { key: 'n', kind: 'number' }, params: { n: true }, want: ['n number error'] },
    { rule: { key: 'n', kind: 'number', min: 2 }, params: { n: 1.5 }, want: ['n range error'] },
    { rule: { key: 'b', kind: 'bool' }, params: { b: 'FALSE' }, want: [] },
    { rule: { key: 'b', kind: 'bool' }, params: { b: 1 }, want: [] },
    { rule: { key: 'b', kind: 'bool' }, params: { b: 'yes' }, want: ['b missing error'] },
    { rule: { key: 'h', kind: 'host' }, params: { h: '0.0.0.0' }, want: ['h missing error'] },
    { rule: { key: 'h', kind: 'host' }, params: { h: 'nas.local' }, want: [] },
    { rule: { key: 'u', kind: 'url' }, params: { u: 'https://x.example/a' }, want: [] },
    { rule: { key: 'u', kind: 'url' }, params: { u: 'ftp:/x' }, want: ['u url error'] },
    { rule: { key: 'u', kind: 'url' }, params: { u: '1http://x' }, want: ['u url error'] },
    { rule: { key: 'u', kind: 'url' }, params: { u: 'http:// ' }, want: ['u url error'] },
    { rule: { key: 'm', kind: 'mac' }, params: { m: 'AA-bb-cc-dd-ee-0f' }, want: [] },
    { rule: { key: 'm', kind: 'mac' }, params: { m: 'aa:bb:cc:dd:ee' }, want: ['m mac error'] },
    { rule: { key: 'k', kind: 'knx' }, params: { k: '1/2/3' }, want: [] },
    { rule: { key: 'k', kind: 'knx' }, params: { k: '1//3' }, want: ['k missing error'] },
    { rule: { key: 'k', kind: 'knx' }, params: { k: '//' }, want: ['k missing error'] },
    { rule: { key: 'l', kind: 'list' }, params: { l: '[{"value":1}]' }, want: [] },
    { rule: { key: 'l', kind: 'list' }, params: { l: 'not json' }, want: ['l missing error'] },
    { rule: { key: 'l', kind: 'list', optional: true }, params: { l: [] }, want: [] },
    { rule: { key: 'w', when: { on: '*' } }, params: { on: '', w: '' }, want: [] },
    { rule: { key: 'w', when: { on: '*' } }, params: { on: 'x', w: '' }, want: ['w missing error'] },
    { rule: { key: 'w', when: { on: '' } }, params: { w: '' }, want: ['w missing error'] },
    { rule: { key: 'w', when: { mode: ['a', 'b'] } }, params: { mode: 'c', w: '' }, want: [] },
    { rule: { key: 'w', when: { flag: 'true' } }, params: { flag: true, w: '' }, want: ['w missing error'] },
    { rule: { key: 'p', protocols: ['knx3'] }, params: { p: '' }, want: [] },
    { rule: { key: 'p', protocols: ['knx'] }, params: { p: '' }, want: ['p missing error'] },
    { rule: { key: 'p', notProtocols: ['knx'] }, params: { p: '' }, want: [] },
    { rule: { keys: ['a', 'b'] }, params: { a: 'x' }, want: ['b missing error'] },
  ];
  const p = await rulesPage({ types: {} }, ['kind']);
  const knx = p.gateway('knx');
  for (const c of cases) {
    p.w.eval(`rf.m_oRules = null;`);
    p.rf.m_oRules = { types: { kind: [p.w.JSON.parse(JSON.stringify(c.rule))] }, gateways: {}, links: {} };
    const n = p.add('kind', { gateway: knx, ...c.params });
    assert.deepEqual(problems(p.rf.check(n.data)), c.want, JSON.stringify(c));
    p.m.removeComponent(n);
  }
});

test('references: removed, unusable, wrong type, linked; broken lists are errors; "_uuid" twins', async () => {
  const rules = { types: {
    ref: [{ key: 'gui/one', kind: 'link', linkTypes: ['switch', 'info'] }],
    many: [{ key: 'gui/list', kind: 'links', level: 'warning' }],
  }, gateways: {}, links: {} };
  const p = await rulesPage(rules, ['ref', 'many', 'switch', 'info', 'label', 'slider']);
  const sw = p.add('switch');
  const lbl = p.m.getComponentByUid('zel-label');
  const group = p.add('group');
  const noGw = p.add('switch', { gateway: undefined });
  noGw.data.removeParam('gateway');
  const slider = p.add('slider');
  const deleted = p.add('switch');
  const deletedUid = deleted.data.UId;
  p.m.removeComponent(deleted);
  const cases = [
    { type: 'ref', params: { 'gui/one': String(sw.data.UId) }, want: [] },
    { type: 'ref', params: { 'gui/one': sw.data.UId }, want: [] },
    { type: 'ref', params: { 'gui/one': String(deletedUid) }, want: ['gui/one removed error'] },
    { type: 'ref', params: { 'gui/one': 'zel-label' }, want: ['gui/one unusable error'] },
    { type: 'ref', params: { 'gui/one': '999997' }, want: ['gui/one unusable error'] },
    { type: 'ref', params: { 'gui/one': String(group.data.UId) }, want: ['gui/one unusable error'] },
    { type: 'ref', params: { 'gui/one': String(noGw.data.UId) }, want: ['gui/one unusable error'] },
    { type: 'ref', params: { 'gui/one': String(slider.data.UId) }, want: ['gui/one type error'] },
    { type: 'ref', params: { 'gui/one': 'None' }, want: ['gui/one missing error'] },
    { type: 'many', params: { 'gui/list': [] }, want: ['gui/list missing warning'] },
    { type: 'many', params: { 'gui/list': [{ UId: sw.data.UId }, { uid: String(slider.data.UId) }] }, want: [] },
    { type: 'many', params: { 'gui/list': JSON.stringify([sw.data.UId, '']) }, want: ['gui/list removed error'] },
    { type: 'many', params: { 'gui/list': [sw.data.UId, deletedUid] }, want: ['gui/list removed error'] },
    { type: 'info', params: { 'gui/x': 'zel-label', 'gui/x_uuid': lbl.data.UUID }, want: ['gui/x unusable error'] },
    { type: 'info', params: { 'gui/x': String(deletedUid), 'gui/x_uuid': 'u' }, want: [] },
    { type: 'info', params: { 'gui/x': String(group.data.UId), 'gui/x_uuid': group.data.UUID }, want: [] },
    { type: 'info', params: { 'gui/x': [sw.data.UId, '999997'], 'gui/x_uuid': ['a', 'b'] }, want: ['gui/x unusable error'] },
  ];
  for (const c of cases) {
    const n = p.add(c.type, c.params);
    assert.deepEqual(problems(p.rf.check(n.data)), c.want, JSON.stringify(c.params));
    p.m.removeComponent(n);
  }
});

test('the shipped rules: ping 0.0.0.0, a deleted valve under a warning rule, a disabled notification, a removed gateway alone', async () => {
  const p = await rulesPage(RULES, ['ping', 'irrigation', 'notification', 'switch', 'rgb-light', 'slider']);
  const timing = { 'gui/minutes': 10, 'gui/pause': 5 };
  const valve = p.add('switch');
  const gone = p.add('switch');
  const goneUid = gone.data.UId;
  p.m.removeComponent(gone);
  const knx = p.gateway('knx');
  const dropped = p.gateway('knx');
  p.m.removeGateway(dropped);
  const cases = [
    { type: 'ping', params: { name: 'P', 'gui/ip': '0.0.0.0' }, want: ['IP address: Required'] },
    { type: 'ping', params: { name: 'P', 'gui/ip': '10.0.0.9' }, want: [] },
    { type: 'ping', params: { name: '', 'gui/ip': '10.0.0.9' }, want: ['Name: Required'], level: 'warning' },
    { type: 'irrigation', params: { name: 'I', 'gui/valveComponents': [], ...timing }, want: ['Valves: Required'], level: 'warning' },
    { type: 'irrigation', params: { name: 'I', 'gui/valveComponents': [String(valve.data.UId), String(goneUid)], ...timing },
      want: ['Valves: Linked component removed'], level: 'error' },
    { type: 'irrigation', params: { name: 'I', 'gui/valveComponents': [valve.data.UId], 'gui/dischargevalue': '3', 'gui/dischargetime': '0', ...timing },
      want: ['Discharge time: Out of range'] },
    { type: 'notification', params: { name: 'N', 'gui/componentEnabled': 'false', 'gui/component': 'None' }, want: [] },
    { type: 'notification', params: { name: 'N', 'gui/componentEnabled': 'true', 'gui/component': 'None' }, want: ['Component: Required'] },
    { type: 'rgb-light', params: { name: 'R', 'ghost/white': 'None' }, want: ['Switch: Required'] },
    { type: 'rgb-light', params: { name: 'R', 'gui/switch': String(valve.data.UId), 'ghost/white': 'None' }, want: [] },
    { type: 'rgb-light', params: { name: 'R', 'gui/switch': String(valve.data.UId), 'ghost/white': String(valve.data.UId) }, want: ['White: Wrong component type'] },
    { type: 'ping', params: { name: '', 'gui/ip': '0.0.0.0', gateway: dropped }, want: ['Gateway: Gateway removed'] },
    { type: 'ping', params: { name: '', 'gui/ip': '0.0.0.0', gateway: 4711 }, want: ['Gateway: Gateway removed'] },
    { type: 'ping', params: { name: 'P', 'gui/ip': 'h', gateway: knx.data.UId }, want: [] },
  ];
  for (const c of cases) {
    const n = p.add(c.type, c.params);
    const issues = p.rf.check(n.data);
    assert.deepEqual(plain(issues).map((i) => p.rf.issueText(i)), c.want, JSON.stringify(c.params));
    if (c.level) assert.equal(issues[0].level, c.level);
    p.m.removeComponent(n);
  }
  const gws = [
    { protocol: 'snmp', params: { 'snmp/ip': '' }, want: ['IP address: Required'] },
    { protocol: 'modbusrtu2', params: { 'modbusrtutcp/devicetype': 'TCP', 'modbusrtutcp/port': 'x' }, want: ['Port: Not an integer'] },
    { protocol: 'modbusrtu2', params: { 'modbusrtutcp/devicetype': 'RTU', 'modbusrtutcp/port': 'x' }, want: [] },
    { protocol: 'knx', params: { enabled: 'maybe' }, want: ['Enabled: Required'] },
    { protocol: 'knx', params: {}, want: [] },
  ];
  for (const c of gws) {
    const g = p.gateway(c.protocol);
    for (const [k, v] of Object.entries(c.params)) g.data.setParamVal(k, v);
    assert.deepEqual(plain(p.rf.checkGateway(g.data)).map((i) => p.rf.issueText(i)), c.want, c.protocol);
  }
});

test('the whole-project check runs until nothing changes: a chain of four in reverse order is marked', async () => {
  const rules = { types: { chain: [{ key: 'gui/next', kind: 'link' }] }, gateways: {}, links: {} };
  const p = await rulesPage(rules, ['chain', 'switch']);
  const group = p.add('group', { name: 'Floor' });
  const inner = p.add('group', { name: 'Room' }, group);
  // a -> b -> c -> d in tree order; d's own reference is missing.
  const d = p.add('chain', {}, inner);
  const c = p.add('chain', { 'gui/next': String(d.data.UId) }, inner);
  const b = p.add('chain', { 'gui/next': String(c.data.UId) }, inner);
  const a = p.add('chain', { 'gui/next': String(b.data.UId) }, inner);
  for (const n of [a, b, c, d]) p.m.moveComponent(n, inner);
  const ok = p.add('switch', {}, group);
  const doc = p.w.document;
  for (const n of [group, inner, a, b, c, d, ok]) {
    const row = doc.createElement('div');
    row.id = 'row-' + n.data.UId;
    doc.body.appendChild(row);
  }
  p.rf.refreshAll();
  const of = (n) => plain(p.rf.issuesOf(n.data)).map((i) => i.problem);
  assert.deepEqual([a, b, c, d].map(of), [['linked'], ['linked'], ['linked'], ['missing']]);
  assert.deepEqual(of(ok), []);
  assert.equal(p.rf.groupLevel(group), 'error');
  assert.equal(p.rf.groupLevel(inner), 'error');
  const badge = (n) => doc.getElementById('row-' + n.data.UId).querySelector('.zm-required-badge');
  assert.equal(badge(a).textContent, '!');
  assert.equal(badge(a).title, 'gui/next: Linked component has errors');
  assert.equal(badge(group).title, 'Some components have missing or invalid fields');
  assert.equal(badge(ok), null);
  // mending the end of the chain clears it after the next whole check; each row keeps one badge
  d.data.addParamVal('gui/next', String(ok.data.UId));
  p.rf.refreshAll();
  assert.deepEqual([a, b, c, d].map(of), [[], [], [], []]);
  assert.equal(badge(group), null);
  assert.equal(doc.querySelectorAll('.zm-required-badge').length, 0);
});

test('changes are re-checked once per item on the next turn', async () => {
  const p = await rulesPage(RULES, ['ping']);
  const n = p.add('ping', { name: 'P', 'gui/ip': '' });
  const g = p.gateway('snmp');
  g.data.addParamVal('snmp/ip', '');
  p.rf.changed(n.data);
  p.rf.changed(n.data);
  p.rf.changed(g.data);
  assert.equal(p.w.__scheduled.length, 1);
  assert.deepEqual(plain(p.rf.issuesOf(n.data)), [], 'nothing before the turn');
  let checks = 0;
  const check = p.rf.check.bind(p.rf);
  p.rf.check = (o) => { checks++; return check(o); };
  p.w.__scheduled.shift()();
  assert.equal(checks, 1);
  assert.deepEqual(problems(p.rf.issuesOf(n.data)), ['gui/ip missing error']);
  assert.deepEqual(problems(p.rf.issuesOf(g.data)), ['snmp/ip missing error']);
  p.rf.changed(n.data);
  assert.equal(p.w.__scheduled.length, 1, 'a later change schedules again');
});

test('a change re-reckons only the groups above it; a sibling group keeps its level', async () => {
  const p = await rulesPage(RULES, ['ping']);
  const floor = p.add('group', { name: 'Floor' });
  const bad = p.add('group', { name: 'Bad room' }, floor);
  const good = p.add('group', { name: 'Good room' }, floor);
  p.add('ping', { name: 'P', 'gui/ip': '' }, bad);
  const fine = p.add('ping', { name: 'Q', 'gui/ip': '127.0.0.1' }, good);
  p.rf.refreshAll();
  assert.deepEqual([floor, bad, good].map((n) => p.rf.groupLevel(n)), ['error', 'error', undefined]);
  let deep = 0;
  const level = p.rf.computeGroupLevel.bind(p.rf);
  p.rf.computeGroupLevel = (n, shallow) => { if (!shallow) deep++; return level(n, shallow); };
  fine.data.setParamVal('gui/ip', '');
  p.rf.changed(fine.data);
  p.w.__scheduled.shift()();
  assert.equal(deep, 0);
  assert.deepEqual([floor, bad, good].map((n) => p.rf.groupLevel(n)), ['error', 'error', 'error']);
  fine.data.setParamVal('gui/ip', '127.0.0.1');
  p.rf.changed(fine.data);
  p.w.__scheduled.shift()();
  assert.deepEqual([floor, bad, good].map((n) => p.rf.groupLevel(n)), ['error', 'error', undefined]);
});

test('"" in a reference parameter is repaired to "None" on load; other values stay', async () => {
  const p = await rulesPage(RULES, ['rgb-light']);
  p.w.__doc = JSON.stringify({ Components: [
    { UId: 20, type: 'rgb-light', UUID: 'a', 'ghost/white': '', 'gui/switch': '', 'gui/hsb': '' },
    { UId: 21, type: 'rgb-light', UUID: 'b', 'ghost/white': '12', 'gui/switch': 'None' },
  ] });
  p.w.eval(`ProjectJSON.read(zelManager, window.__doc, { hooks: { repairRequired: function (n) { rf.repair(n.data); } } });`);
  const v = (uid, k) => p.m.getComponentByUid(uid).data.getParamVal(k);
  assert.deepEqual([v(20, 'ghost/white'), v(20, 'gui/switch'), v(20, 'gui/hsb')], ['None', 'None', '']);
  assert.deepEqual([v(21, 'ghost/white'), v(21, 'gui/switch')], ['12', 'None']);
});

test('panel marks: covered labels, missing fields with the problem as tooltip, cleared when mended', async () => {
  const rules = { types: { mark: [
    { key: 'name', label: 'Name' }, { key: 'knx3/write-address', kind: 'knx', label: 'Write address:' },
    { key: 'gui/flag', kind: 'bool' }, { key: 'knx/write-address', kind: 'knx' },
  ] }, gateways: { '*': [{ key: 'enabled', kind: 'bool', label: 'Enabled' }] }, links: {} };
  const p = await rulesPage(rules, ['mark']);
  const doc = p.w.document;
  const panel = doc.createElement('div');
  panel.innerHTML = `
    <div zel-manager-components="mainframe"><label for="nm">Name</label><input id="nm" zel-manager-id="name" title="own"></div>
    <div class="protocols" zel-manager-protocol="knx3"><div><span>Write address</span><div><input zel-manager-id="knx3/write-address"></div></div>
      <label><input type="checkbox" zel-manager-id="gui/flag"> Flag</label></div>
    <div class="protocols" zel-manager-protocol="knx"><span>Other</span><input zel-manager-id="knx/write-address"></div>`;
  doc.body.appendChild(panel);
  const knx3 = p.gateway('knx3');
  const n = p.add('mark', { gateway: knx3, name: '', 'knx3/write-address': '1//', 'gui/flag': 'x', 'knx/write-address': '//' });
  p.rf.markPanel(panel, n.data);
  const q = (s) => panel.querySelector(s);
  assert.ok(q('label[for="nm"]').classList.contains('zm-required-label'));
  assert.ok(q('span').classList.contains('zm-required-label'), 'the nearest text before the field');
  assert.equal(q('#nm').title, 'Name: Required');
  assert.equal(q('[zel-manager-id="knx3/write-address"]').title, 'Write address: Required');
  assert.ok(q('[zel-manager-id="gui/flag"]').classList.contains('zm-missing'));
  assert.equal(panel.querySelectorAll('.zm-required-label').length, 2, 'no label mark for a check box');
  assert.ok(!q('[zel-manager-id="knx/write-address"]').classList.contains('zm-missing'), 'another protocol section is left alone');
  n.data.addParamVal('name', 'ok');
  n.data.addParamVal('knx3/write-address', '1/2/3');
  n.data.addParamVal('gui/flag', true);
  p.rf.markPanel(panel, n.data);
  assert.equal(panel.querySelectorAll('.zm-missing').length, 0);
  assert.equal(q('#nm').title, 'own', 'the field keeps its own tooltip');
  const gp = doc.createElement('div');
  gp.innerHTML = '<span>Enabled</span><select zel-manager-id="enabled"></select>';
  knx3.data.setParamVal('enabled', 'no');
  p.rf.markGatewayPanel(gp, knx3.data);
  assert.equal(gp.querySelector('select').title, 'Enabled: Required');
});

test('a rules file that is missing or broken leaves empty rule sets with a warning', async () => {
  for (const text of ['', '{not json', '[1]']) {
    const p = await rulesPage(text, ['ping']);
    const n = p.add('ping', { name: '', 'gui/ip': '' });
    assert.deepEqual(plain(p.rf.check(n.data)), []);
    assert.ok(p.logs.warn.some((l) => l.startsWith('declarations/requiredFields.json not loaded:')), JSON.stringify(text));
  }
});

test('the field tables parse and hold their entries; a present type\'s rule keys are parameters its init creates', async () => {
  const files = [];
  const walk = (d) => { for (const e of fs.readdirSync(d, { withFileTypes: true })) {
    const f = path.join(d, e.name);
    if (e.isDirectory()) walk(f); else if (e.name.endsWith('.json')) files.push(f);
  } };
  walk(path.join(DIST, 'declarations'));
  for (const f of files) assert.doesNotThrow(() => JSON.parse(fs.readFileSync(f, 'utf8')), f);
  const read = (rel) => JSON.parse(fs.readFileSync(path.join(DIST, 'declarations', rel), 'utf8'));
  const tags = read('defaultTags.json');
  assert.equal(tags.length, 30);
  assert.equal(new Set(tags.map((t) => t.id)).size, 30);
  assert.deepEqual(tags.filter((t) => t.id !== t.label).map((t) => [t.id, t.label]),
    [['Socket', 'Sockets'], ['Weather Station', 'Weather Stations'], ['system_temperature', 'System Temperature']]);
  assert.deepEqual(read('tags.json'), [{ id: 'light', label: 'Light' }, { id: 'thermostat', label: 'Thermostat' }]);
  assert.equal(read('widgets.json')[0].type, 'dimmer');
  for (const w of read('widgets-2.0.json')) {
    assert.ok(w.components.every((c) => Object.keys(c).length === 1), w.name);
    assert.ok(Array.isArray(w.parameters), w.name);
  }
  assert.deepEqual(read('addComponents/ghost/attached-components.json'), ['switch', 'lock', 'pulse', 'power', 'timer']);
  assert.deepEqual(read('addComponents/ghost/black-list.json'), []);
  const mit = read('only/fields.json').mit;
  assert.equal(mit.length, 28);
  assert.equal(new Set(mit.map((m) => m.id)).size, 28);
  for (const m of mit) {
    assert.match(m.id, /^0x[0-9A-F]{2}$/, m.label);
    assert.ok(m.zm_component_list.every((c) => ['I', 'O'].includes(c.ch_type)), m.label);
    for (const k of Object.keys(m).filter((k) => k.startsWith('commands_'))) {
      assert.ok(['infocolor', 'switch', 'slider', 'info', 'scenario', 'tuner', 'combo', 'thermostat'].includes(k.slice(9)), k);
    }
  }
  const rules = JSON.parse(RULES);
  const kinds = ['value', 'integer', 'number', 'bool', 'host', 'url', 'mac', 'knx', 'link', 'links', 'list'];
  for (const table of [rules.types, rules.gateways]) {
    for (const list of Object.values(table)) for (const r of list) assert.ok(kinds.includes(r.kind || 'value'), JSON.stringify(r));
  }
  // every listed type that has rules or reference keys creates those parameters
  const p = await typesPage({ scripts: ['js/plugin/jquery.knxAddressSettings.js'] });
  let checked = 0;
  const described = new Set(fs.readdirSync(path.join(DIST, 'declarations', 'types')).filter((f) => f.endsWith('.json') && f !== 'sections.json')
    .flatMap((f) => Object.keys(read('types/' + f))));
  for (const id of p.types.ids().filter((t) => !described.has(t))) {
    // (the reference keys of protocol sections, and every described type, are checked in required_table.test.js)
    const keys = [...(rules.types[id] || []), ...(rules.types['*'] || [])].filter((r) => !r.protocols).flatMap((r) => r.keys || [r.key]);
    if (!rules.types[id]) continue;
    const n = p.types.build(id);
    assert.ok(n, id);
    for (const k of keys) assert.ok(Object.prototype.hasOwnProperty.call(n.data.getData(), k), `${id}: ${k}`);
    checked++;
  }
  assert.ok(checked >= 1, 'at least one present type has rules');
});

test('in the booted page a parameter update re-checks its component on the next turn', async () => {
  const { startPage } = require('../bootpage');
  const { until } = require('../harness');
  const p = startPage({ types: ['ping'], files: { 'declarations/requiredFields.json': RULES } });
  const w = p.window;
  const m = w.zelManager;
  const n = m.addComponent(undefined, undefined, undefined, 'ping');
  n.data.addParamVal('name', 'P');
  n.data.addParamVal('gateway', m.getVirtualGateway());
  w.PubSub.subscribeObject('component', n.data.id);
  w.jQuery.publish('/model/components/' + n.data.id + '/update/parameter', [n.data, 'gui/ip', '0.0.0.0']);
  assert.equal(n.data.getParamVal('gui/ip'), '0.0.0.0');
  await until(() => w.RequiredFields.instance.issuesOf(n.data).length === 1);
  assert.equal(w.RequiredFields.instance.issuesOf(n.data)[0].problem, 'missing');
  w.jQuery.publish('/model/components/' + n.data.id + '/update/parameter', [n.data, 'gui/ip', '10.0.0.9']);
  await until(() => w.RequiredFields.instance.issuesOf(n.data).length === 0);
});
