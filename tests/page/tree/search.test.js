'use strict';
// The tree search against the straightforward one (every component's own `search` over the variants,
// sorted by score then tree order) on a few hundred components, through the model's changes (renames,
// parameter values, added and removed keys, a renamed gateway, a new type, moves and removals) and
// those it cannot announce: nested values changed in place, ids, the type and the parameter object
// written directly. Typing narrows the last matches only while nothing changed.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startPage } = require('../bootpage');

const TYPES = ['switch', 'dimmer', 'thermostat/knx_thermostat', 'knx_switch'];

// The matches as every component's own search ranks them.
function plainCollect(w, root, text, filter) {
  const variants = w.ZelComponentSearch.variants(text);
  const found = [];
  let at = 0;
  if (variants.length === 0) return found;
  root.walk((n) => {
    at++;
    const c = n.data;
    if (n === root || !c || typeof c.search !== 'function') return;
    const special = c.getParamVal('special');
    if (special !== undefined && special !== null && special !== '') return;
    let score = 0;
    try {
      if (filter && filter.isActive() && !filter.accepts(c)) return;
      for (const v of variants) score = Math.max(score, Number(c.search(v)) || 0);
    } catch {
      return;
    }
    if (score > 0) found.push({ node: n, score, order: at });
  });
  found.sort((a, b) => b.score - a.score || a.order - b.order);
  return found;
}

const label = (n, score) => `${n.data.UId} ${n.data.getParamVal('name')}: ${score}`;

// A project of 300 components in nested groups with names, accents, addresses, tags, notes and lists.
function searchPage() {
  const p = startPage({ types: TYPES });
  const w = p.window;
  const m = w.zelManager;
  const root = m.getComponentsRoot();
  for (const n of root.children.slice()) m.removeComponent(n);
  const gateways = ['KNX Linie', 'Zigbee Hof', 'Über Netz'].map((name) => {
    const g = m.addGateway();
    g.data.setProtocol('knx');
    g.data.setName(name);
    return g;
  });
  let seed = 7;
  // values made in the page, as a project file gives them
  const own = (v) => w.JSON.parse(JSON.stringify(v));
  const rand = (k) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % k; };
  const words = ['Lamp', 'Licht', 'Küche', 'Étage', 'Salle de bain', 'Garage', 'Rollo', 'lamp', 'Stehlampe', 'Tür'];
  const groups = [root];
  for (let g = 0; g < 12; g++) {
    const parent = groups[rand(groups.length)];
    const n = m.addComponent(undefined, parent, undefined, 'group');
    n.data.addParamVal('name', `${words[g % words.length]} Floor ${g}`);
    groups.push(n);
  }
  const nodes = [];
  for (let i = 0; i < 300; i++) {
    const n = m.addComponent(undefined, groups[rand(groups.length)], undefined, TYPES[i % TYPES.length]);
    const c = n.data;
    c.addParamVal('name', `${words[rand(words.length)]} ${i}`);
    if (i % 3 === 0) c.addParamVal('knx/write-address', `${i % 5}/${i % 7}/${i % 11}`);
    if (i % 7 === 0) c.addParamVal('knx/status-address', `1/2/3, 1/2/${30 + (i % 4)};4/5/6`);
    if (i % 4 === 0) c.addParamVal('tags', i % 8 ? 'kitchen,light' : 'Außen');
    if (i % 5 === 0) c.addParamVal('note', i % 10 ? 'Über dem Tisch\nzweite Zeile' : 'lamp');
    if (i % 6 === 0) c.addParamVal('scenes', own([{ label: 'Abend' }, { label: ['Nacht', 'Kino'] }]));
    if (i % 9 === 0) c.addParamVal('channel', i);
    if (i % 2 === 0) c.addParamVal('gateway', gateways[i % 3]);
    if (i === 50) c.addParamVal('special', 'extra');
    nodes.push(n);
  }
  // a type's own search with many different scores, and one that throws
  for (let i = 0; i < 20; i++) nodes[200 + i].data.search = function (t) { return t === 'own' ? 1 + i / 2 : 0; };
  nodes[250].data.search = () => { throw new Error('bad value'); };
  const list = w.document.createElement('ul');
  w.document.body.appendChild(list);
  const tree = new w.TreeVirtual({
    element: list, root, Node: w.Node, buildRow: (n, open) => w.View.buildComponentRow(n, open),
    selected: () => undefined, userName: () => 'admin',
  });
  const filter = new w.TreeFilter({ root, tree, hasIssues: () => false, selected: () => undefined, multiSelection: () => [] });
  return { ...p, w, m, root, nodes, groups, gateways, filter, own };
}

test('the kept texts find what each component\'s own search finds, in its order, through changes', () => {
  const p = searchPage();
  const { w, m, nodes, root, gateways, groups } = p;
  const c = (i) => nodes[i].data;
  const queries = ['lamp', 'LÄMP', 'küche', 'kuche', 'licht 1', 'l', 'e', 'floor', 'lamp floor 3', '1.2.3', '1 2', '1-2-',
    '1/2', '1/2/3', '4/5/6', '1.2.30', '2/3', '7/7/7', '7.7.7', String(c(10).UId), String(c(11).UUID),
    String(c(12).getParamVal('pemuComponentId')), 'switch', 'thermostat', 'knx linie', 'uber', 'hof', 'kitchen',
    'aussen', 'abend', 'kino', 'morgen', 'zweite', 'tisch\nzweite', 'light\u0000lamp', '18', 'own', 'renamed', 'xyz'];
  const nameOf = (i) => String(c(i).getParamVal('name'));
  // the queries that show a change run first after it, before other searches could renew the kept texts
  const check = (state, first) => {
    for (const withFilter of [false, true]) {
      p.filter.selectSection('type', withFilter ? ['dimmer', 'knx_switch'] : []);
      for (const q of first.concat(queries)) {
        const want = plainCollect(w, root, q, p.filter).map((f) => label(f.node, f.score));
        const scores = [];
        const got = [...w.ZelComponentSearch.collect(root, q, p.filter, scores)].map((n, i) => label(n, scores[i]));
        assert.deepEqual(got, want, `${state}${withFilter ? ' (filtered)' : ''}: ${JSON.stringify(q)}`);
      }
    }
  };
  const changes = [
    { name: 'first search', act: () => {}, first: [] },
    { name: 'again, from the kept texts', act: () => {}, first: [] },
    { name: 'renamed through setParamVal', act: () => c(1).setParamVal('name', 'Renamed lamp'), first: ['renamed', 'lamp'] },
    { name: 'renamed by addParamVal', act: () => c(2).addParamVal('name', 'renamed'), first: ['renamed'] },
    { name: 'an address key added', act: () => c(3).addParamVal('knx/read-address', '7/7/7'), first: ['7/7/7', '7.7.7'] },
    { name: 'an address changed', act: () => c(6).setParamVal('knx/write-address', '1/2/3 4/5/6'), first: ['4/5/6', '1/2/3'] },
    { name: 'a key removed', act: () => c(4).removeParam('tags'), first: ['kitchen'] },
    { name: 'a parameter value written and one added', act: () => { c(5).setParamVal('note', 'lamp'); c(7).addParamVal('channel', 18); }, first: ['zweite', '18'] },
    { name: 'a nested value changed in place', act: () => { c(6).m_Data.scenes[0].label = 'Morgen'; c(12).m_Data.scenes[1].label.push('Abend'); }, first: ['morgen', 'abend'] },
    { name: 'a gateway renamed', act: () => gateways[1].data.setName('Hof Lamp'), first: ['hof lamp', 'hof'] },
    { name: 'a component moved to another gateway', act: () => { c(8).m_Data.gateway = gateways[1]; }, first: ['hof', 'uber'] },
    { name: 'a type changed', act: () => c(9).setType('thermostat/knx_thermostat'), first: ['thermostat', 'dimmer'] },
    { name: 'new ids', act: () => { c(10).UId = '98765'; c(11).UUID = 'fresh-uuid'; c(12).setParamVal('pemuComponentId', 'renamed'); },
      first: ['98765', '10', 'fresh-uuid', 'renamed'] },
    { name: 'a new id pair', act: () => c(11).newUUID(), first: ['fresh-uuid'] },
    { name: 'a type that is not text', act: () => { c(24).type = p.own({ label: 'Sondertyp' }); c(25).type = 17; }, first: ['sondertyp', '17'] },
    { name: 'the parameter object replaced', act: () => { c(13).m_Data = w.Object.assign({}, c(13).m_Data, { name: 'Küche renamed' }); }, first: ['kuche renamed'] },
    { name: 'a name that is not text', act: () => { c(14).setParamVal('name', p.own(['lamp', { x: 'abend' }])); c(15).setParamVal('name', 18); }, first: ['abend', '18'] },
    { name: 'values with NUL characters', act: () => { c(16).setParamVal('note', 'a\u0000b lamp'); c(17).setParamVal('name', 'x\u0000lamp\u0000y'); }, first: ['lamp', 'b lamp', 'a\u0000b'] },
    { name: 'a value that is not a number', act: () => c(18).setParamVal('channel', NaN), first: ['nan'] },
    { name: 'made special', act: () => c(19).addParamVal('special', 'extra'), first: [nameOf(19)] },
    { name: 'special no more', act: () => c(50).removeParam('special'), first: [nameOf(50)] },
    { name: 'an own search installed', act: () => { c(20).search = () => 5; }, first: [nameOf(20)] },
    { name: 'moved to another group', act: () => { m.moveComponent(nodes[21], groups[3]); m.moveComponent(nodes[22], root); }, first: [nameOf(21), nameOf(22)] },
    { name: 'removed', act: () => { m.removeComponent(nodes[23]); m.removeComponent(groups[5]); }, first: [nameOf(23)] },
    { name: 'the skipped parameters changed', act: () => { w.Component.SEARCH_SKIPPED = w.Component.SEARCH_SKIPPED.concat(['note']); }, first: ['zweite', 'tisch'] },
  ];
  for (const ch of changes) {
    ch.act();
    check(ch.name, ch.first);
  }
});

test('typing narrows the last matches while nothing changed, and walks again after a change', () => {
  const p = searchPage();
  const { w, m, nodes, root, gateways, groups } = p;
  const c = (i) => nodes[i].data;
  const S = w.ZelComponentSearch;
  // typed one key at a time; a change may come between two keys
  const typed = (text, between) => {
    let found = null;
    for (let i = 1; i <= text.length; i++) {
      const q = text.slice(0, i);
      if (between && between[i]) between[i]();
      const previous = found;
      found = S.find(root, q, p.filter, previous);
      const want = plainCollect(w, root, q, p.filter).map((f) => label(f.node, f.score));
      const got = Array.from(found.nodes, (n, k) => label(n, found.scores[k]));
      assert.deepEqual(got, want, `${JSON.stringify(text)} at ${JSON.stringify(q)}`);
      found.changedBefore = !!(between && between[i]);
      if (previous && previous.nodes.length && !found.changedBefore && w.ZelComponentSearch.variants(q).length) {
        assert.equal(found.narrowed, S.variants(q).every((v) => S.variants(previous.variants[0]).some((o) => v.includes(o))), `narrowed at ${JSON.stringify(q)}`);
      }
    }
    return found;
  };
  typed('lamp 1');
  typed('1.2.3');
  typed(String(c(40).UId));
  typed(String(c(41).UUID));
  typed('kitchen');
  // renamed, a value changed, added, removed, a gateway renamed, nested in place, the filter
  let added;
  const last = typed('lamp 2', {
    2: () => c(60).setParamVal('name', 'Lampion'),
    3: () => c(61).setParamVal('note', 'lamp'),
    4: () => { added = m.addComponent(undefined, groups[2], undefined, 'switch'); added.data.addParamVal('name', 'Lamp 2 new'); },
    5: () => m.removeComponent(nodes[62]),
    6: () => gateways[0].data.setName('Lamp 2 line'),
  });
  assert.equal(last.narrowed, false);
  // a change at the second key: the keys after it narrow what that walk kept, and still find it
  const gone = () => S.find(root, 'lamp 3', p.filter).nodes[0];
  for (const [what, act] of [
    ['renamed', () => c(64).setParamVal('name', 'Lamp 3 renamed')],
    ['a value typed', () => c(65).setParamVal('note', 'lamp 3 note')],
    ['added', () => { m.addComponent(undefined, groups[4], undefined, 'switch').data.addParamVal('name', 'Lamp 3 added'); }],
    ['removed', () => m.removeComponent(gone())],
  ]) {
    let f = null;
    const steps = [];
    for (let i = 1; i <= 'lamp 3'.length; i++) {
      if (i === 2) act();
      const q = 'lamp 3'.slice(0, i);
      f = S.find(root, q, p.filter, f);
      steps.push(f.narrowed);
      assert.deepEqual(Array.from(f.nodes, (n, k) => label(n, f.scores[k])),
        plainCollect(w, root, q, p.filter).map((x) => label(x.node, x.score)), `${what} at ${JSON.stringify(q)}`);
    }
    assert.deepEqual(steps, [false, false, true, true, true, true], what);
  }
  typed('morgen', { 3: () => { c(72).m_Data.scenes[0].label = 'Morgenrot'; } });
  typed('switch', { 4: () => p.filter.selectSection('type', ['switch']), 5: () => p.filter.selectSection('type', []) });
  // nothing changed: each key after the first narrows
  const steps = [];
  let f = null;
  for (const q of ['l', 'la', 'lam', 'lamp']) { f = S.find(root, q, p.filter, f); steps.push(f.narrowed); }
  assert.deepEqual(steps, [false, true, true, true]);
  // any text holding the last narrows it; a shorter one, or another, walks again
  assert.equal(S.find(root, 'stehlampe', p.filter, f).narrowed, true);
  assert.equal(S.find(root, 'lam', p.filter, f).narrowed, false);
  assert.equal(S.find(root, 'kamp', p.filter, f).narrowed, false);
});
