'use strict';
// The components tree's multiple selection, keyboard moves, row moves and the panels' actions on the
// boot page, over the real model, the real tree and the real question window: clicks with Ctrl and
// Shift, pruning, top nodes, removing and pasting several, the panel of a set and an edit spread to
// the others, the tree keys, followers of a dragged row, drop-downs that take a dragged row.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('../bootpage');
const { DIST, BODY_HTML } = require('../harness');

const HTML = BODY_HTML;

const TYPES = [
  { id: 'switch', folder: 'switch', define: false, panel: 'switch.html' },
  { id: 'slider', folder: 'slider', define: false, panel: 'slider.html' },
  { id: 'group', folder: 'group', define: false, panel: null },
];
const INIT = 'function onInitComponent(c) { onInitMainframeComponent(c); }';
const PANEL = (t) => `<div zel-manager-components="mainframe"></div><div class="zm-test-panel">${t} panel
  <div class="zm-field"><input zel-manager-type="parameter" zel-manager-id="${t}/level"></div>
  <button type="button" zel-manager-role="remove">Remove</button></div>
  <div zel-manager-components="bottom"></div>`;
const FILES = {
  'components/types.json': JSON.stringify(TYPES),
  'components/switch/init.js': INIT,
  'components/slider/init.js': INIT,
  'components/group/init.js': INIT,
  'components/switch/switch.html': PANEL('switch'),
  'components/slider/slider.html': PANEL('slider'),
  'components/gateway/init.js': fs.readFileSync(path.join(DIST, 'components/gateway/init.js'), 'utf8'),
};

// The page after its ready handler (which mounts the views on the page's own project).
async function page() {
  const p = startPage({ html: HTML, types: TYPES.map((t) => t.id), files: FILES });
  const w = p.window;
  for (let i = 0; i < 200 && !w.jQuery.isReady; i++) await new Promise((r) => setTimeout(r, 10));
  await new Promise((r) => setTimeout(r, 10));
  w.eval('zelStartMainWindow()');
  w.componentTypes = w.eval('componentTypes');
  w.View.start({ model: () => w.zelManager, types: w.componentTypes, mode: w.AppMode, library: [] });
  w.application.viewReady = true;
  w.application.views.start();
  w.application.views.reset();
  const mounted = w.zelMainTrees.mounted();
  mounted.tree.update();
  w.KeyboardNav.install({ window: w, trees: () => w.zelMainTrees.mounted(), model: () => w.zelManager, app: w.application,
    View: w.View, translate: (t) => t, ask: (t) => w.zelPresenterEnv.ask(t), later: (fn) => w.setTimeout(fn, 0) });
  return { ...p, w, $: w.jQuery, m: w.zelManager, mounted, tree: mounted.tree, sel: w.TreeSelection };
}

const add = (w, type, name, parent) => {
  const n = w.componentTypes.build(type, parent);
  n.data.setParamVal('name', name);
  return n;
};

// A small project: A, B, group G (C, D), E at the root; names in tree order.
function project(p) {
  const { w } = p;
  const n = {};
  n.A = add(w, 'switch', 'A');
  n.B = add(w, 'switch', 'B');
  n.G = add(w, 'group', 'G');
  n.C = add(w, 'switch', 'C', n.G);
  n.D = add(w, 'slider', 'D', n.G);
  n.E = add(w, 'switch', 'E');
  p.tree.open(n.G);
  p.tree.update();
  return n;
}

const names = (nodes) => Array.from(nodes, (x) => x.data.getParamVal('name'));
const settle = () => new Promise((r) => setTimeout(r, 5));

function click(p, node, mods = {}, x = 60) {
  const row = p.tree.rowOf(node);
  const target = row.classList.contains('zm-group') ? row.querySelector('.zm-group-header') : row.querySelector('.zm-row-name');
  target.dispatchEvent(new p.w.MouseEvent('click', { bubbles: true, cancelable: true, button: 0, clientX: x, ...mods }));
}

const asking = (p) => p.$('.zm-confirm').dialog('isOpen');

async function answer(p, ok) {
  for (let i = 0; i < 100 && !asking(p); i++) await settle();
  assert.equal(asking(p), true, 'the question window shows');
  const button = p.$(`.zm-confirm-dialog ${ok ? '.zm-confirm-ok' : '.zm-confirm-cancel'}`);
  button.trigger('click');
  await settle();
}

test('clicks with Ctrl and Shift build the set over the shown rows; the last clicked is the one the panel shows', async () => {
  const cases = [
    { name: 'a Ctrl click starts the set with the selected row', clicks: [['A'], ['C', { ctrlKey: true }]], set: ['A', 'C'], primary: 'C' },
    { name: 'a Ctrl click on a selected row takes it out; one left is no set', clicks: [['A'], ['B', { ctrlKey: true }], ['B', { ctrlKey: true }]],
      set: [], primary: 'A' },
    { name: 'Shift selects the shown rows from the anchor, group headers among them', clicks: [['B'], ['D', { shiftKey: true }]],
      set: ['B', 'G', 'C', 'D'], primary: 'D' },
    { name: 'Shift alone replaces the set', clicks: [['A'], ['B', { ctrlKey: true }], ['E', { shiftKey: true }]],
      set: ['B', 'G', 'C', 'D', 'E'], primary: 'E' },
    { name: 'Ctrl+Shift adds the range to the set', clicks: [['A'], ['E', { ctrlKey: true }], ['C', { ctrlKey: true, shiftKey: true }]],
      set: ['A', 'E', 'C', 'D'], primary: 'C' },
    { name: 'a plain click ends the set', clicks: [['A'], ['B', { ctrlKey: true }], ['E']], set: [], primary: 'E' },
    { name: 'a click on a group header\'s arrow keeps the set', clicks: [['A'], ['B', { ctrlKey: true }], ['G', {}, 5]], set: ['A', 'B'], primary: 'B' },
  ];
  for (const c of cases) {
    const p = await page();
    const n = project(p);
    for (const [who, mods, x] of c.clicks) click(p, n[who], mods, x);
    assert.equal(p.sel.count(), c.set.length, c.name);
    assert.deepEqual(names(p.sel.list()).sort(), c.set.slice().sort(), c.name);
    assert.equal(p.m.getSelectComponent().data.getParamVal('name'), c.primary, `${c.name}: primary`);
    const marked = [...p.w.document.querySelectorAll('#componentscontainer .zm-multi')].map((r) => r.zelNode.data.getParamVal('name'));
    assert.deepEqual(marked.sort(), c.set.slice().sort(), `${c.name}: marked rows`);
  }
});

test('the set keeps only shown rows: closing a group, the filter and a selection elsewhere prune or end it', async () => {
  const p = await page();
  const n = project(p);
  click(p, n.A);
  click(p, n.C, { ctrlKey: true });
  click(p, n.D, { ctrlKey: true });
  assert.equal(p.sel.count(), 3);
  p.tree.close(n.G);
  assert.equal(p.sel.count(), 0, 'A alone is no set once C and D are closed away');
  assert.deepEqual(names(p.sel.list()), []);
  // Shift with the anchor in a group closed since acts as a Ctrl click
  p.tree.open(n.G);
  click(p, n.C);
  p.tree.close(n.G);
  click(p, n.E, { shiftKey: true });
  assert.deepEqual(names(p.sel.list()), [], 'C is not shown: no range, E stands alone');
  assert.equal(p.m.getSelectComponent(), n.E);
  click(p, n.A, { ctrlKey: true });
  assert.deepEqual(names(p.sel.list()), ['E', 'A']);
  p.w.application.selectComponent(n.B);
  assert.equal(p.sel.count(), 0, 'a selection made elsewhere ends the set');
  // a special component never joins
  const special = add(p.w, 'switch', 'Extra');
  special.data.addParamVal('special', 'extra2');
  p.sel.set([n.A, special]);
  assert.equal(p.sel.count(), 0);
});

test('top nodes leave out what is inside a selected group and come in tree order', async () => {
  const p = await page();
  const n = project(p);
  p.sel.set([n.E, n.C, n.G, n.A]);
  assert.deepEqual(names(p.sel.roots()), ['A', 'G', 'E']);
  assert.equal(p.m.getSelectComponent(), n.A, 'the last given is the primary');
  p.w.KeyboardNav.selectAll();
  assert.deepEqual(names(p.sel.list()).sort(), ['A', 'B', 'C', 'D', 'E', 'G']);
  assert.equal(p.m.getSelectComponent(), n.A, 'Ctrl+A keeps the primary');
});

test('removing the set asks once; Ok removes the top nodes and selects the row now at the first one\'s place', async () => {
  const cases = [
    { name: 'Ok', ok: true, pick: ['B', 'C'], left: ['A', 'G', 'D', 'E'], selected: 'G' },
    { name: 'a group with its child', ok: true, pick: ['G', 'C', 'E'], left: ['A', 'B'], selected: 'B' },
    { name: 'Cancel changes nothing', ok: false, pick: ['A', 'E'], left: ['A', 'B', 'G', 'C', 'D', 'E'], selected: 'E' },
  ];
  for (const c of cases) {
    const p = await page();
    const n = project(p);
    p.sel.set(c.pick.map((k) => n[k]));
    const done = p.sel.removeAll();
    await answer(p, c.ok);
    await done;
    await settle();
    p.tree.update();
    assert.deepEqual(names(p.tree.visibleNodes()), c.left, c.name);
    assert.equal(p.sel.count(), c.ok ? 0 : c.pick.length, c.name);
    assert.equal(p.m.getSelectComponent().data.getParamVal('name'), c.selected, `${c.name}: selected`);
    assert.equal(p.$('.zm-confirm-dialog .zm-confirm-message').text(), 'Selected components will be removed. Continue?');
  }
});

test('pasting several copied components selects them as a set; one becomes the selected component', async () => {
  const p = await page();
  const n = project(p);
  p.w.application.copyComponents([n.A, n.B]);
  const two = p.sel.paste(undefined);
  assert.equal(two.length, 2);
  assert.deepEqual(names(p.sel.list()), ['A', 'B']);
  assert.ok(p.sel.list().every((x) => x !== n.A && x !== n.B), 'the copies, not the originals');
  p.w.application.copyComponent(n.C);
  const one = p.sel.paste(n.G);
  assert.equal(p.sel.count(), 0);
  assert.equal(p.m.getSelectComponent(), one[0]);
  assert.equal(one[0].tParent, n.G);
  p.w.model.copied = undefined;
  assert.equal(p.sel.paste(undefined).length, 0, 'nothing copied: nothing happens');
});

test('the panel of a set: count in its header, one-component parts hidden, differing values shown empty, the header back after', async () => {
  const p = await page();
  const n = project(p);
  const header = () => p.$('#componentproperties > .zm-properties-header').text();
  n.A.data.setParamVal('switch/level', '5');
  n.B.data.setParamVal('switch/level', '7');
  click(p, n.A);
  await settle();
  const before = header();
  click(p, n.B, { ctrlKey: true });
  await settle();
  assert.equal(header(), "Component's properties 2 selected");
  assert.ok(p.$('#componentproperties').hasClass('zm-multi-selection'));
  assert.ok(p.$('#componentproperties > .panel-footer').hasClass('zm-multi-hide'), 'the Remove footer is hidden');
  const level = p.$('#componentproperties [zel-manager-id="switch/level"]');
  assert.equal(level.val(), '', 'values differ: the field is empty');
  assert.equal(level.attr('title'), 'Values differ');
  click(p, n.B, { ctrlKey: true });
  await settle();
  assert.equal(header(), before, 'the header comes back');
  assert.ok(!p.$('#componentproperties').hasClass('zm-multi-selection'));
});

test('an edit of the shown component reaches the others only when a user made it; a blank read never overwrites', async () => {
  const p = await page();
  const n = project(p);
  const panels = p.w.eval('componentPanels');
  const levels = () => [n.A, n.B, n.E].map((x) => x.data.getParamVal('switch/level'));
  n.A.data.setParamVal('switch/level', '1');
  n.B.data.setParamVal('switch/level', '2');
  n.E.data.setParamVal('switch/level', '2');
  click(p, n.A);
  click(p, n.B, { ctrlKey: true });
  click(p, n.E, { ctrlKey: true });
  await settle();
  const field = () => p.w.document.querySelector('#componentproperties [zel-manager-id="switch/level"]');
  assert.equal(field().value, '', 'the values differ');
  const type = (value, event = 'change') => {
    field().value = value;
    field().dispatchEvent(new p.w.Event(event, { bubbles: true }));
  };
  const cases = [
    { name: 'a blank read of the differing field restores the shown one\'s value', act: () => type(''), want: ['1', '2', '2'] },
    { name: 'a write from panel code stays on the shown one', act: () => panels.setParameter(n.E.data, 'switch/level', '9'), want: ['1', '2', '9'] },
    { name: 'the user\'s change reaches every selected one', act: () => type('5'), want: ['5', '5', '5'] },
    { name: 'the same value again changes nothing', act: () => type('5'), want: ['5', '5', '5'] },
    { name: 'the name is never spread', act: () => panels.setParameter(n.E.data, 'name', 'E2'), want: ['5', '5', '5'], names: ['A', 'B', 'E2'] },
  ];
  for (const c of cases) {
    c.act();
    assert.deepEqual(levels(), c.want, c.name);
    if (c.names) assert.deepEqual(names([n.A, n.B, n.E]), c.names, c.name);
  }
  assert.ok(!field().classList.contains('zm-values-differ'), 'the spread clears the differing mark');
});

test('tree keys: arrows move and select, Right and Left open, close and climb, Shift extends, Enter toggles a group', async () => {
  const p = await page();
  const n = project(p);
  p.tree.close(n.G);
  const key = (k, mods = {}) => p.w.document.activeElement.dispatchEvent(new p.w.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...mods }));
  p.w.KeyboardNav.focusNode(n.A);
  const cases = [
    { keys: ['ArrowDown'], sel: 'B' },
    { keys: ['ArrowDown', 'ArrowDown'], sel: 'E', note: 'a closed group is one row' },
    { keys: ['ArrowUp', 'ArrowRight'], sel: 'G', open: true },
    { keys: ['ArrowRight'], sel: 'C', note: 'Right in an open group goes to its first row' },
    { keys: ['ArrowLeft'], sel: 'G', open: true, note: 'Left climbs to the header' },
    { keys: ['ArrowLeft'], sel: 'G', open: false },
    { keys: ['Enter'], sel: 'G', open: true },
    { keys: ['End'], sel: 'E' },
    { keys: ['Home'], sel: 'A' },
    { keys: ['ArrowUp'], sel: 'A', note: 'no wrapping' },
  ];
  for (const c of cases) {
    for (const k of c.keys) key(k);
    const label = `${c.keys.join(' ')} ${c.note || ''}`;
    assert.equal(p.m.getSelectComponent().data.getParamVal('name'), c.sel, label);
    assert.equal(p.w.TreeVirtual.nodeOf(p.w.document.activeElement), n[c.sel], `${label}: the focus follows`);
    if (c.open !== undefined) assert.equal(p.tree.isOpen(n.G), c.open, `${label}: open`);
  }
  key('ArrowDown', { shiftKey: true });
  key('ArrowDown', { shiftKey: true });
  assert.deepEqual(names(p.sel.list()), ['A', 'B', 'G']);
  key('ArrowDown');
  assert.equal(p.sel.count(), 0, 'a plain move ends the set');
});

test('a dragged row of the set brings the other top nodes around it in order; a row never goes into itself', async () => {
  const p = await page();
  const n = project(p);
  const F = add(p.w, 'group', 'F');
  p.tree.update();
  p.sel.set([n.A, n.E, n.C]);
  const D = p.w.TreeDropTarget;
  assert.equal(D.moveTo(n.C, { parent: F, before: null }), true);
  assert.deepEqual(names(F.children), ['A', 'C', 'E'], 'before it what was before, after it what was after');
  assert.ok(F.children.every((c) => c.data.parentUId === F.data.UId));
  assert.deepEqual(names(n.G.children), ['D']);
  p.sel.clear();
  assert.equal(D.moveTo(F, { parent: F, before: null }), false, 'into itself is refused');
  assert.equal(F.tParent, p.m.getComponentsRoot());
  assert.equal(D.moveTo(n.G, { parent: p.m.getComponentsRoot(), before: n.B }), true);
  const own = names(p.m.getComponentsRoot().children).filter((x) => /^[A-G]$/.test(x));
  assert.deepEqual(own, ['G', 'B', 'F']);
});

test('a drop-down takes a dragged row when an entry names it and declines when its first entries name others', async () => {
  const p = await page();
  const n = project(p);
  const { w } = p;
  const select = (options) => {
    const s = w.document.createElement('select');
    for (const [value, text] of options) s.add(new w.Option(text, value));
    return s;
  };
  const uid = (x) => String(x.data.UId);
  const cases = [
    { name: 'lists the component', options: [['None', 'None'], [uid(n.A), 'A (switch)']], want: 'accept' },
    { name: 'the UId under another label', options: [[uid(n.A), 'Something else']], want: undefined },
    { name: 'lists only others', options: [['None', 'None'], [uid(n.B), 'B'], [uid(n.E), 'E']], want: 'decline' },
    { name: 'other values only', options: [['1', 'one'], ['2', 'two']], want: undefined },
  ];
  for (const c of cases) {
    assert.equal(w.TreeDropOnDropDown.verdict({ el: select(c.options) }, n.A, p.m), c.want, c.name);
  }
});

test('panel actions: Remove asks and selects the next sibling; the last one of a group leaves nothing selected; special stays', async () => {
  const cases = [
    { name: 'in the middle of a group', remove: 'C', extra: true, selected: 'X' },
    { name: 'the last of a group', remove: 'D', selected: null },
    { name: 'cancelled', remove: 'A', cancel: true, selected: 'A' },
  ];
  for (const c of cases) {
    const p = await page();
    const n = project(p);
    if (c.extra) { n.X = add(p.w, 'switch', 'X', n.G); p.w.View.moveComponentBefore(n.X, n.D); p.tree.update(); }
    p.w.application.selectComponent(n[c.remove]);
    p.$('#componentproperties [zel-manager-role="remove"]').trigger('click');
    await answer(p, !c.cancel);
    const s = p.m.getSelectComponent();
    assert.equal(s ? s.data.getParamVal('name') : null, c.selected, c.name);
    assert.equal(p.m.isInside(n[c.remove], p.m.getComponentsRoot()), !!c.cancel, `${c.name}: removed`);
  }
  const p = await page();
  const special = add(p.w, 'switch', 'Shell');
  special.data.addParamVal('special', 'shell');
  p.tree.update();
  p.w.application.selectComponent(special);
  p.$('#componentproperties [zel-manager-role="remove"]').trigger('click');
  await settle();
  assert.equal(asking(p), false, 'no question for a special component');
  assert.ok(p.logs.log.some((l) => l.includes('Can not remove')));
});

test('panel actions: the add buttons, a press on the empty part of the gateway list selects the virtual gateway (left button only)', async () => {
  const p = await page();
  const { w, $, m } = p;
  $('#mycomponents .zm-tree-add-group').trigger('click');
  assert.equal(m.getSelectComponent().data.getType(), 'group');
  const knx = w.application.addGateway({ name: 'KNX', protocol: 'knx' });
  w.application.selectGateway(knx);
  const list = w.document.getElementById('mygateways');
  const ghost = m.getGatewaysByProtocol('ghost')[0];
  list.dispatchEvent(new w.MouseEvent('mousedown', { bubbles: true, button: 2 }));
  assert.equal(m.getSelectGateway(), knx, 'the right button keeps the selection');
  list.dispatchEvent(new w.MouseEvent('mousedown', { bubbles: true, button: 0 }));
  assert.equal(m.getSelectGateway(), ghost);
  const count = m.getGateways().length;
  $('#gateways').append('<button class="zm-add-gateway">');
  $('#gateways .zm-add-gateway').last().trigger('click');
  assert.equal(m.getGateways().length, count + 1);
  assert.equal(m.getSelectGateway(), m.getGateways()[count]);
});
