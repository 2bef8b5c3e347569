'use strict';
// The components tree, its filter and search, and the gateway cards, on the page as the boot page
// starts it (real model, real scripts; jsdom lays nothing out, so the tree builds its first rows).
const test = require('node:test');
const assert = require('node:assert/strict');
const { startPage } = require('../bootpage');

// arrays made in the page's realm, as plain arrays of this one
const plain = (x) => JSON.parse(JSON.stringify(x));

const TYPES = ['switch', 'dimmer', 'thermostat/knx_thermostat', 'knx_switch'];

// A page with a tree over the model's components root; `people` names the selected user.
function treePage({ user = 'admin' } = {}) {
  const p = startPage({ types: TYPES });
  const w = p.window;
  const m = w.zelManager;
  const list = w.document.createElement('ul');
  w.document.body.appendChild(list);
  const sel = { node: undefined, multi: [] };
  const tree = new w.TreeVirtual({
    element: list, root: m.getComponentsRoot(), Node: w.Node,
    buildRow: (n, open) => w.View.buildComponentRow(n, open),
    selected: () => sel.node, userName: () => user,
  });
  const gw = (name) => { const g = m.addGateway(); g.data.setProtocol('knx'); g.data.setName(name); return g; };
  const add = (type, params = {}, parent) => {
    const n = m.addComponent(undefined, parent, undefined, type);
    for (const [k, v] of Object.entries(params)) n.data.addParamVal(k, v);
    return n;
  };
  const issues = new Set();
  const filter = new w.TreeFilter({
    root: m.getComponentsRoot(), tree, hasIssues: (c) => issues.has(c),
    selected: () => sel.node, multiSelection: () => sel.multi, typeLabel: (t) => (t === 'switch' ? 'On/off switch' : undefined),
  });
  // rows of the built tree, in document order, as "name" texts
  const shown = () => [...list.querySelectorAll('li.zm-row, li.zm-group')].map((li) => li.querySelector('.zm-row-name, .zm-group-name').textContent);
  return { ...p, w, m, list, tree, filter, sel, gw, add, issues, shown, root: m.getComponentsRoot() };
}

// Clears the components the built-in project brought, so each table starts from an empty tree.
function emptyTree(p) {
  for (const n of p.root.children.slice()) p.m.removeComponent(n);
}

test('normalize lowers and strips accents only where non-ASCII text needs it', () => {
  const { w } = treePage();
  const cases = [
    { in: 'Küche Licht', want: 'kuche licht' },
    { in: 'ÉTAGE', want: 'etage' },
    { in: 'plain ASCII 1/2/3', want: 'plain ascii 1/2/3' },
    { in: 'ﬁ', want: 'ﬁ' },
    { in: '', want: '' },
    { in: undefined, want: '' },
    { in: 12, want: '12' },
  ];
  for (const c of cases) assert.equal(w.ZelSearch.normalize(c.in), c.want, String(c.in));
});

test('a KNX group address being typed is searched with slashes too', () => {
  const { w } = treePage();
  const cases = [
    { in: '1.2.3', want: ['1.2.3', '1/2/3'] },
    { in: '1 2', want: ['1 2', '1/2'] },
    { in: '12-3-', want: ['12-3-', '12/3/'] },
    { in: '1.', want: ['1.', '1/'] },
    { in: ' 4.5.200 ', want: ['4.5.200', '4/5/200'] },
    { in: '1/2/3', want: ['1/2/3'] },
    { in: '123.4', want: ['123.4'] },
    { in: '1.2.3456', want: ['1.2.3456'] },
    { in: 'a.b', want: ['a.b'] },
    { in: '   ', want: [] },
  ];
  for (const c of cases) assert.deepEqual([...w.ZelComponentSearch.variants(c.in)], c.want, c.in);
});

test('matches are ordered by score, then by tree order; specials, filtered rows and broken rows are skipped', () => {
  const p = treePage();
  emptyTree(p);
  const { add, w } = p;
  const g1 = add('group', { name: 'Kitchen' });
  const a = add('switch', { name: 'Lamp table' }, g1); // word start: 200
  const b = add('switch', { name: 'lamp' }); // whole name: 300
  const c = add('switch', { name: 'Floorlamp' }, g1); // anywhere: 100
  const d = add('switch', { name: 'Main', 'knx/write-address': '1/2/3' }); // exact address: 500
  const e = add('switch', { name: 'lamp', special: 'extra' }); // special: never
  const f = add('dimmer', { name: 'Lamp dimmer' });
  const broken = add('switch', { name: 'lamp' });
  broken.data.search = () => { throw new Error('bad JSON'); };
  const names = (list) => list.map((n) => n.data.getParamVal('name'));
  const cases = [
    { q: 'lamp', want: ['lamp', 'Lamp table', 'Lamp dimmer', 'Floorlamp'] },
    { q: 'LÄMP', want: ['lamp', 'Lamp table', 'Lamp dimmer', 'Floorlamp'] },
    { q: '1.2.3', want: ['Main'] },
    { q: String(d.data.UId), want: ['Main'] },
    { q: 'lamp', filter: { type: ['dimmer'] }, want: ['Lamp dimmer'] },
    { q: 'nothing', want: [] },
  ];
  for (const cs of cases) {
    p.filter.selectSection('type', cs.filter ? cs.filter.type : []);
    const found = w.ZelComponentSearch.collect(p.root, w.ZelSearch.normalize(cs.q), p.filter);
    assert.deepEqual(plain(names(found)), cs.want, cs.q);
  }
  assert.ok([a, b, c, e, f].every((n) => n.data.UId !== undefined));
  assert.equal(w.ZelComponentSearch.pathOf(c, p.root), 'Kitchen > Floorlamp');
});

test('the filter: values of a section OR-ed, sections AND-ed, groups never alone, selection kept', () => {
  const p = treePage();
  emptyTree(p);
  const { add, gw } = p;
  const knx = gw('KNX line'), other = gw('Other');
  const g1 = add('group', { name: 'G1' });
  const g2 = add('group', { name: 'G2' }, g1);
  const empty = add('group', { name: 'Empty' });
  const s1 = add('switch', { name: 's1', gateway: knx }, g2);
  const d1 = add('dimmer', { name: 'd1', gateway: other }, g1);
  const s2 = add('switch', { name: 's2' });
  const t1 = add('thermostat/knx_thermostat', { name: 't1', gateway: knx });
  p.issues.add(d1.data);
  p.issues.add(t1.data);
  const hidden = () => Object.keys(p.tree.filterHidden).map((u) => p.m.getComponentByUid(u).data.getParamVal('name')).sort();
  const cases = [
    { name: 'nothing checked hides nothing', f: {}, want: [] },
    { name: 'one type', f: { type: ['switch'] }, want: ['Empty', 'd1', 't1'] },
    { name: 'two types OR-ed', f: { type: ['switch', 'dimmer'] }, want: ['Empty', 't1'] },
    { name: 'type AND gateway', f: { type: ['switch'], gateway: ['gw:KNX line'] }, want: ['Empty', 'd1', 's2', 't1'] },
    { name: 'no gateway', f: { gateway: ['none'] }, want: ['Empty', 'G1', 'G2', 'd1', 's1', 't1'] },
    { name: 'missing fields', f: { status: ['missing'] }, want: ['Empty', 'G2', 's1', 's2'] },
    { name: 'missing AND gateway', f: { status: ['missing'], gateway: ['gw:KNX line'] }, want: ['Empty', 'G1', 'G2', 'd1', 's1', 's2'] },
    { name: 'groups never match alone', f: { type: ['group'] }, want: ['Empty', 'G1', 'G2', 'd1', 's1', 's2', 't1'] },
    { name: 'the selected row stays', f: { type: ['dimmer'] }, sel: s2, want: ['Empty', 'G2', 's1', 't1'] },
    { name: 'the multiple selection stays', f: { type: ['dimmer'] }, multi: [s1, t1], want: ['Empty', 's2'] },
  ];
  for (const c of cases) {
    p.sel.node = c.sel;
    p.sel.multi = c.multi || [];
    p.filter.reset();
    for (const k of ['type', 'gateway', 'status']) p.filter.selectSection(k, c.f[k] || []);
    assert.deepEqual(hidden(), c.want, c.name);
    assert.equal(p.filter.isActive(), Object.keys(c.f).length > 0, c.name);
    assert.equal(p.filter.accepts(g1.data), Object.keys(c.f).length === 0, c.name);
  }
  assert.ok(empty && g2);
});

test('the filter menu sections count every non-special component and keep checked values listed', () => {
  const p = treePage();
  emptyTree(p);
  const { add, gw } = p;
  const knx = gw('<b>KNX</b>');
  add('switch', { gateway: knx });
  add('switch', {});
  const g = add('group', { name: 'G' });
  add('knx_switch', { gateway: knx }, g);
  add('switch', { special: 'extra' });
  p.filter.selectSection('type', ['dimmer']);
  const sections = p.filter.sections();
  const brief = (s) => s.items.map((i) => `${i.label}:${i.count}${i.checked ? '*' : ''}`);
  assert.deepEqual(plain(sections.map((s) => s.key)), ['type', 'gateway', 'status']);
  assert.deepEqual(plain(brief(sections[0])), ['Dimmer:0*', 'Knx switch:1', 'On/off switch:2']);
  assert.deepEqual(plain(brief(sections[1])), ['None:1', '<b>KNX</b>:2']);
  assert.deepEqual(plain(brief(sections[2])), ['Missing fields:0']);

  // the menu shows labels as text and raises change
  const w = p.w;
  const button = w.document.createElement('button');
  w.document.body.appendChild(button);
  const changes = [];
  w.ZelFilterMenu.bind(button, { sections: () => p.filter.sections(), state: () => p.filter.state,
    change: (k, v) => { changes.push([k, [...v]]); p.filter.selectSection(k, v); } });
  button.click();
  const menu = w.document.querySelector('.zm-filter-menu');
  assert.ok(menu);
  assert.equal(menu.querySelectorAll('b').length, 0);
  assert.ok([...menu.querySelectorAll('.zm-filter-dd-item .zm-filter-label')].some((el) => el.textContent === '<b>KNX</b>'));
  menu.querySelector('.zm-filter-check').click();
  assert.deepEqual(changes.at(-1), ['status', ['missing']]);
  assert.equal(w.ZelFilterMenu.count(p.filter.state), 2);
  w.ZelFilterMenu.mark([button], p.filter.state);
  assert.equal(button.title, 'Filter (2)');
  assert.equal(button.querySelector('.zm-filter-badge').textContent, '2');
  const clear = w.document.querySelector('.zm-filter-clear');
  assert.equal(clear.disabled, false);
  clear.click();
  assert.equal(p.filter.isActive(), false);
  assert.equal(w.document.querySelector('.zm-filter-clear').disabled, true);
  menu.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(w.document.querySelector('.zm-filter-menu'), null);
  assert.equal(w.document.activeElement, button);
});

test('rows show names and types as text, with the row attributes and classes', async () => {
  const p = treePage();
  emptyTree(p);
  const n = p.add('thermostat/knx_thermostat', { name: '<img src=x onerror=alert(1)>', hidden: true, ZELUIStyle: 'noUI', uservisibility: true });
  const unnamed = p.add('switch', {});
  const g = p.add('group', { name: '<i>Group</i>' });
  p.tree.update();
  const row = p.tree.rowOf(n);
  assert.equal(row.querySelector('img'), null);
  assert.equal(row.querySelector('.zm-row-name').textContent, '<img src=x onerror=alert(1)>');
  assert.equal(row.getAttribute('name'), '<img src=x onerror=alert(1)>');
  assert.equal(row.getAttribute('zel-manager-component'), 'thermostat/knx_thermostat');
  assert.ok(row.querySelector('.zel-manager-icon').classList.contains('zel-manager-icon-knx_thermostat'));
  assert.ok(row.classList.contains('hiddencomponent') && row.classList.contains('zel-managerui-noUI'));
  assert.equal(row.id, n.data.id);
  assert.equal(row.querySelector('.zm-row-uid').textContent, String(n.data.UId));
  assert.equal(p.tree.rowOf(unnamed).querySelector('.zm-row-name').textContent, 'switch');
  assert.equal(p.tree.rowOf(g).querySelector('.zm-group-name').textContent, '<i>Group</i>');
  assert.equal(p.list.querySelectorAll('i, img').length, 0);
  assert.equal(n.data.HTMLViewReference, row);
});

test('listed and hidden rows follow the user, the tab rules and the hidden sets', () => {
  const cases = [
    { name: 'uservisibility false is listed for admin', user: 'admin', params: { uservisibility: false }, want: true },
    { name: 'uservisibility false is not listed for another user', user: 'anna', params: { uservisibility: false }, want: false },
    { name: 'extra specials are hidden', params: { special: 'extra' }, want: false },
    { name: 'labels are hidden in the Components tab', type: 'label', want: false },
    { name: 'labels show in the editor in map mode', type: 'label', tab: ['editor', { map: true }], want: true },
    { name: 'labels show in the editor for an app-UI user', type: 'label', tab: ['editor', { appUI: true }], want: true },
    { name: 'labels stay hidden in the plain editor', type: 'label', tab: ['editor', {}], want: false },
    { name: 'noUI components are hidden in the editor', params: { ZELUIStyle: 'noUI' }, tab: ['editor', { map: true }], want: false },
    { name: 'noUI components show in the Components tab', params: { ZELUIStyle: 'noUI' }, tab: ['components'], want: true },
    { name: 'map-only components are hidden in the plain editor', params: { ZELUIStyle: 'onlyMap' }, tab: ['editor', {}], want: false },
    { name: 'map-only components show in map mode', params: { ZELUIStyle: 'onlyMap' }, tab: ['editor', { map: true }], want: true },
    { name: 'compact hides', sub: true, want: false },
  ];
  for (const c of cases) {
    const p = treePage({ user: c.user || 'admin' });
    emptyTree(p);
    const n = p.add(c.type || 'switch', { name: 'x', ...c.params });
    if (c.tab) p.tree.applyTabRules(...c.tab);
    if (c.sub) p.tree.setSubHidden([n.data.UId]);
    p.tree.update();
    assert.equal(p.tree.rowOf(n) !== null, c.want, c.name);
    assert.equal(p.tree.visibleNodes().includes(n), c.want, c.name);
    if (c.tab && c.tab[0] === 'editor') {
      assert.equal(p.list.classList.contains('zm-tree-no-noui'), true, c.name);
      assert.equal(p.list.classList.contains('zm-tree-no-label'), !(c.tab[1].map || c.tab[1].appUI), c.name);
    }
  }
});

test('groups open and close; open-all is one batch; a new row lands after the selected sibling', async () => {
  const p = treePage();
  emptyTree(p);
  const { add, tree } = p;
  const g1 = add('group', { name: 'G1' });
  const g2 = add('group', { name: 'G2' }, g1);
  add('switch', { name: 'a' }, g2);
  add('switch', { name: 'b' }, g1);
  const c = add('switch', { name: 'c' });
  const toggles = [];
  tree.options.onGroupToggle = (n) => toggles.push(n);
  tree.update();
  assert.deepEqual(p.shown(), ['G1', 'c']);

  tree.setAllOpen(true);
  assert.deepEqual(p.shown(), ['G1', 'G2', 'a', 'b', 'c']);
  assert.deepEqual(toggles, [null]);
  assert.deepEqual(plain(tree.visibleNodes().map((n) => n.data.getParamVal('name'))), ['G1', 'G2', 'a', 'b', 'c']);

  // closing a root group drops its rows and the open state of the groups inside it
  tree.close(g1);
  assert.deepEqual(p.shown(), ['G1', 'c']);
  assert.equal(tree.isOpen(g2), false);
  tree.open(g1);
  assert.deepEqual(p.shown(), ['G1', 'G2', 'b', 'c']);

  // a click on the header toggles; beyond 20 px it also selects the group
  const selects = [];
  tree.options.onSelectGroup = (n) => selects.push(n);
  const header = tree.rowOf(g2).querySelector('.zm-group-header');
  header.dispatchEvent(new p.w.MouseEvent('click', { bubbles: true, clientX: 5 }));
  assert.equal(tree.isOpen(g2), true);
  assert.deepEqual(selects, []);
  header.dispatchEvent(new p.w.MouseEvent('click', { bubbles: true, clientX: 60 }));
  assert.equal(tree.isOpen(g2), false);
  assert.deepEqual(selects, [g2]);

  // a component added while a sibling is selected goes right after it, its row at once
  const b = g1.children[1];
  p.sel.node = b;
  const n = add('switch', { name: 'new' }, g1);
  tree.added(n, g1);
  assert.deepEqual(plain(g1.children.map((x) => x.data.getParamVal('name'))), ['G2', 'b', 'new']);
  p.sel.node = undefined;
  const first = add('switch', { name: 'first' }, g1);
  first.shiftNode(0);
  tree.added(first, g1);
  p.sel.node = first;
  const n2 = add('switch', { name: 'after first' }, g1);
  tree.added(n2, g1);
  assert.deepEqual(plain(g1.children.map((x) => x.data.getParamVal('name'))), ['first', 'after first', 'G2', 'b', 'new']);
  tree.flush();
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(p.shown(), ['G1', 'first', 'after first', 'G2', 'b', 'new', 'c']);
});

test('the estimates of open groups not built are kept, and follow every change below them', () => {
  const p = treePage();
  emptyTree(p);
  const { add, tree, w, m } = p;
  let user = 'admin';
  tree.options.userName = () => user;
  for (let i = 0; i < 45; i++) add('switch', { name: 'r' + i });
  const g = add('group', { name: 'G' });
  const h = add('group', { name: 'H' }, g);
  const a = add('switch', { name: 'a' }, g);
  add('switch', { name: 'b', uservisibility: false }, g);
  add('label', { name: 'l' }, g);
  const c = add('switch', { name: 'c' }, h);
  const d = add('dimmer', { name: 'd' }, h);
  for (let i = 0; i < 200; i++) add('switch', { name: 'h' + i }, h);
  // by definition (nothing is measured in jsdom): rows 52, closed groups 32, open ones 42 and their listed rows
  const est = (n) => {
    if (!tree.isListed(n) || tree.hiddenSelf(n)) return 0;
    if (!w.TreeVirtual.isGroup(n)) return 52;
    if (!tree.isOpen(n)) return 32;
    return n.children.reduce((sum, k) => sum + (tree.isListed(k) ? est(k) : 0), 42);
  };
  const bottom = () => parseFloat(p.list.querySelector(':scope > .zm-spacer-bottom').style.height);
  const steps = [
    ['closed', () => {}],
    ['G opened', () => tree.open(g)],
    ['H opened', () => tree.open(h)],
    ['a row added under H', () => add('switch', { name: 'e' }, h)],
    ['a row removed under H', () => m.removeComponent(c)],
    ['a row moved out of H', () => { m.removeComponent(d); g.addChild(d); }],
    ['another user', () => { user = 'anna'; }],
    ['admin again', () => { user = 'admin'; }],
    ['a filter hides one', () => tree.setFilterHidden([d.data.UId])],
    ['the filter cleared', () => tree.setFilterHidden([])],
    ['compact hides H', () => tree.setSubHidden([h.data.UId])],
    ['compact off', () => tree.setSubHidden([])],
    ['labels shown', () => tree.applyTabRules('editor', { map: true })],
    ['labels hidden', () => tree.applyTabRules('components')],
    ['a parameter changed, then forgotten', () => { a.data.setParamVal('special', 'extra'); tree.forgetSums(a); }],
    ['H closed', () => tree.close(h)],
    ['all closed', () => tree.setAllOpen(false)],
    ['all open', () => tree.setAllOpen(true)],
  ];
  for (const [name, step] of steps) {
    step();
    tree.update();
    const want = p.root.children.slice(40).reduce((sum, k) => sum + est(k), 0);
    assert.equal(bottom(), want, name);
  }
  // an update with nothing changed estimates the root's rows only, not the rows inside the groups
  let calls = 0;
  const estimate = tree.estimate;
  tree.estimate = function (n) { calls++; return estimate.call(this, n); };
  tree.update();
  assert.ok(calls > 0 && calls < 100, String(calls));
});

test('a tree whose tab is hidden builds its first 40 rows and reveals later; hooks that throw are logged', () => {
  const p = treePage();
  emptyTree(p);
  const nodes = [];
  for (let i = 0; i < 100; i++) nodes.push(p.add('switch', { name: 'r' + i }));
  const seen = [];
  p.tree.onRows(() => { throw new Error('hook broke'); });
  p.tree.onRows((rows) => seen.push(rows.length));
  p.tree.update();
  assert.equal(p.list.querySelectorAll('li.zm-row').length, 40);
  assert.deepEqual(seen, [40]);
  assert.ok(p.logs.error.some((l) => l.includes('hook broke')));
  assert.ok(p.list.lastElementChild.classList.contains('zm-spacer-bottom'));
  assert.equal(p.tree.nodeAfterBuilt(p.list, p.root), nodes[40]);
  // the built range among a list's items: the first and the last built one
  const ranges = [
    { items: nodes, want: { start: 0, end: 40 } },
    { items: nodes.slice(1), want: { start: 0, end: 39 } },
    { items: nodes.slice(10, 20), want: { start: 0, end: 10 } },
    { items: [nodes[50], nodes[5], nodes[60], nodes[7], nodes[70]], want: { start: 1, end: 4 } },
    { items: nodes.slice(40), want: null },
  ];
  for (const r of ranges) assert.deepEqual(plain(p.tree.builtRange(p.list, r.items)), r.want, JSON.stringify(r.want));
  p.sel.node = nodes[90];
  assert.equal(p.tree.reveal(nodes[90]), null);
  assert.equal(p.tree.pendingReveal, nodes[90]);
  // a drop index skips spacers and the dragged row itself
  const rows = p.list.querySelectorAll('li.zm-row');
  assert.equal(p.tree.indexAt(rows[3], nodes[3], p.root), 3);
  assert.equal(p.tree.indexAt(rows[0], nodes[10], p.root), 1);
  p.tree.reset();
  assert.equal(p.list.querySelector('.zm-spacer'), null);
  assert.equal(p.tree.pendingReveal, null);
});

test('the search strip counts, wraps, goes to the last match first on Shift+Enter and remembers the hidden list', async () => {
  const p = treePage();
  emptyTree(p);
  const w = p.w;
  const names = ['lamp one', 'lamp two', 'lamp three', 'fan'];
  const nodes = names.map((n) => p.add('switch', { name: n }));
  const input = w.document.createElement('input');
  w.document.body.appendChild(input);
  const selected = [];
  const ctl = w.ZelComponentSearch.attach(input, { root: p.root, filter: p.filter, select: (n) => selected.push(n) });
  const count = () => w.document.querySelector('.zm-search-count').textContent;
  const key = (k, shiftKey = false) => input.dispatchEvent(new w.KeyboardEvent('keydown', { key: k, shiftKey, bubbles: true }));
  const steps = [
    { act: () => { input.value = 'LAMP'; input.dispatchEvent(new w.Event('input')); }, count: '3', sel: null },
    { act: () => key('Enter', true), count: '3 / 3', sel: 'lamp three' },
    { act: () => key('Enter'), count: '1 / 3', sel: 'lamp one' },
    { act: () => key('ArrowDown'), count: '2 / 3', sel: 'lamp two' },
    { act: () => key('ArrowUp'), count: '1 / 3', sel: 'lamp one' },
    { act: () => { input.value = 'zzz'; key('Enter'); }, count: '0', sel: 'lamp one' },
  ];
  for (const s of steps) {
    s.act();
    if (s.sel === null) { await new Promise((r) => setTimeout(r, 350)); }
    assert.equal(count(), s.count);
    if (s.sel) assert.equal(selected.at(-1).data.getParamVal('name'), s.sel);
  }
  assert.ok(input.classList.contains('zm-search-empty'));
  assert.equal(w.document.querySelector('.zm-search-count').title, 'No results');
  assert.equal(w.document.querySelector('.zm-search-next').disabled, true);

  // the list opens by itself until the user hides it with the list button
  const type = async (text) => { input.value = text; input.dispatchEvent(new w.Event('input')); await new Promise((r) => setTimeout(r, 350)); };
  await type('lamp');
  assert.ok(w.document.querySelector('.zm-search-results'));
  key('ArrowDown');
  assert.equal(w.document.querySelectorAll('.zm-search-result').length, 3);
  assert.equal(w.document.querySelector('.zm-search-result.current .zm-search-result-path').textContent, 'lamp one');
  w.document.querySelector('.zm-search-list').click();
  assert.equal(w.localStorage.getItem('zmSearchResultsHidden'), '1');
  assert.equal(w.document.querySelector('.zm-search-results'), null);
  await type('lamp t');
  assert.equal(w.document.querySelector('.zm-search-results'), null);
  w.document.querySelector('.zm-search-list').click();
  assert.equal(w.localStorage.getItem('zmSearchResultsHidden'), '0');
  assert.ok(w.document.querySelector('.zm-search-results'));

  // Esc clears the field, the strip and the list
  key('Escape');
  assert.equal(input.value, '');
  assert.equal(w.document.querySelector('.zm-search-nav').hidden, true);
  assert.equal(w.document.querySelector('.zm-search-results'), null);
  assert.equal(nodes.length, 4);
  ctl.destroy();
  assert.equal(w.document.querySelector('.zm-search'), null);
});

test('gateway cards: names as text, specials first and never shown, the first rows while hidden', () => {
  const p = treePage();
  const w = p.w;
  const root = p.m.getGatewaysRoot();
  for (let i = 0; i < 100; i++) p.gw(i === 0 ? '<script>x</script>' : 'gw' + i);
  const list = w.document.createElement('ul');
  w.document.body.appendChild(list);
  const cards = new w.GatewaysVirtual({ element: list, root, buildCard: (n) => w.View.buildGatewayRow(n) });
  cards.update();
  const specials = root.children.filter((n) => n.data.isSpecial());
  const built = [...list.children];
  assert.ok(specials.length > 0 && specials.every((n, i) => built[i].zelNode === n));
  assert.ok(built.slice(0, specials.length).every((el) => el.classList.contains('special')));
  assert.ok(built[specials.length].classList.contains('zm-spacer-top'));
  const shown = built.filter((el) => el.classList.contains('gateway') && !el.classList.contains('special'));
  // 8 rows of one column while nothing is measured
  assert.equal(shown.length, 8);
  assert.equal(shown[0].querySelector('.zm-gw-name').textContent, cards.visibleNodes()[0].data.getName());
  const bad = root.children.find((n) => n.data.getName() === '<script>x</script>');
  assert.equal(cards.rowOf(bad).querySelector('.zm-gw-name').textContent, '<script>x</script>');
  assert.equal(list.querySelectorAll('script').length, 0);
  // the protocol by its label in the project's protocol list
  assert.equal(cards.rowOf(bad).querySelector('.zm-gw-protocol').textContent, p.m.protocolsLabel.knx);
  assert.notEqual(p.m.protocolsLabel.knx, undefined);
  assert.equal(cards.indexAt(shown[2], shown[2].zelNode), root.children.indexOf(shown[2].zelNode));
});
