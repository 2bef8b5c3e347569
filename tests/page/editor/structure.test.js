'use strict';
// The structure tree over the real interface editor, classic rows and model: search and filter with
// their counts, folding, the eye, selection among siblings, drag-move and moves as one undo step, the
// tools' rules and "Set as default tab".
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { setup, plainIn } = require('./harness');

const DIST = path.resolve(__dirname, '../../../dist');

function tree(opts = {}) {
  const s = setup(opts);
  for (const f of ['js/View/SearchField.js', 'js/Presenter/ClassicEditor.js', 'js/Presenter/StructureTree.js']) {
    vm.runInContext(fs.readFileSync(path.join(DIST, f), 'utf8'), s.ctx, { filename: f });
  }
  const e = s.editor(opts.map ? s.map : s.classic);
  const c = e.mode === 'classic' ? new s.ctx.ClassicEditor(e, plainIn(s.ctx, {})) : undefined;
  if (c) Object.assign(c.env, { translate: (t) => t, user: () => s.m.getSelectUser(), language: () => undefined });
  const t = new s.ctx.StructureTree(e, plainIn(s.ctx, {}));
  Object.assign(t.env, { classic: () => c, translate: (x) => x, selectedNodes: () => [], normalize: (x) => s.ctx.ZelSearch.normalize(x) });
  e.env.view = {
    render: () => {}, focusedRow: () => (c ? c.focus : 0), multiSelection: () => (c ? c.multiSelection() : []),
    reselect: (sel) => { if (c) c.reselect(sel); },
  };
  return Object.assign(s, { e, c, t });
}

// Home (page Kitchen: Lamp, Dimmer, Fan, Door, Heater; page Hall: Pump), Garden (its own widget Lamp, classic)
function house(s) {
  const { e } = s;
  e.addIcon(e.newIconJSON({ title: 'Home' }, false));
  e.addTab(e.newTabJSON({ title: 'Küche' }));
  for (const n of ['Lamp', 'Dimmer', 'Fan', 'Door', 'Heater']) e.drop('components', { group: 'componentsGroup', node: s.comps[n] });
  e.addTab(e.newTabJSON({ title: 'Hall' }), 1);
  e.drop('components', { group: 'componentsGroup', node: s.comps.Pump });
  e.addIcon(e.newIconJSON({ title: 'Garden' }, false), 1);
  e.drop('components', { group: 'componentsGroup', node: s.comps.Lamp });
  e.selectIcon(0);
  e.selectIconTab(0);
  s.timers.run();
  return e;
}
const byTitle = (s, title, nth = 0) => s.t.nodes().filter((n) => s.t.titleOf(n.el) === title)[nth];
const shown = (s) => [...s.t.state().rows].map((r) => (r.context ? '(' + r.title + ')' : r.title));
const kitchen = (s) => [...byTitle(s, 'Küche').el.map.components.list].map((el) => el.data.title).join(',');

test('filter sections count every element; a status filter keeps the matches with their ancestors as context', () => {
  const s = tree();
  house(s);
  const { t, e, m } = s;
  e.set(byTitle(s, 'Fan').id, plainIn(s.ctx, { hidden: true }));
  m.removeComponent(s.comps.Door);
  const counts = (key) => Object.fromEntries([...t.sections().find((x) => x.key === key).items].map((i) => [i.value, i.count]));
  assert.deepEqual(counts('type'), { switch: 5, dimmer: 1 }, 'the shown components by type (Door is gone)');
  assert.deepEqual(counts('status'), { hidden: 1, missing: 1 });
  assert.equal(counts('gateway').none, 6);
  const cases = [
    { name: 'Missing component', key: 'status', values: ['missing'], want: ['(Home)', '(Küche)', 'Door'] },
    { name: 'Hidden', key: 'status', values: ['hidden'], want: ['(Home)', '(Küche)', 'Fan'] },
    { name: 'type dimmer', key: 'type', values: ['dimmer'], want: ['(Home)', '(Küche)', 'Dimmer'] },
    { name: 'two statuses are or-ed', key: 'status', values: ['hidden', 'missing'], want: ['(Home)', '(Küche)', 'Fan', 'Door'] },
  ];
  for (const c of cases) {
    t.clearFilter();
    t.setFilter(c.key, c.values);
    assert.deepEqual(shown(s), c.want, c.name);
  }
  // sections are and-ed; a ticked value without elements stays listed with 0
  t.setFilter('type', ['dimmer', 'scenario']);
  assert.deepEqual(shown(s), [], 'dimmer and (hidden or missing): nothing');
  assert.equal(t.state().noResults, true, '"No results"');
  assert.equal(counts('type').scenario, 0, 'ticked scenario stays with count 0');
  t.clearFilter();
  assert.equal(t.state().noResults, false);
});

test('search keeps titles that contain the text after normalisation, with context, everything unfolded', () => {
  const s = tree();
  house(s);
  const { t } = s;
  shown(s);
  t.setAll(false);
  const cases = [
    { q: 'KUCHE', want: ['(Home)', 'Küche'] },
    { q: 'lamp', want: ['(Home)', '(Küche)', 'Lamp', '(Garden)', 'Lamp'] },
    { q: '  pump ', want: ['(Home)', '(Hall)', 'Pump'] },
    { q: 'nothing like it', want: [] },
  ];
  for (const c of cases) {
    t.setSearch(c.q);
    assert.deepEqual(shown(s), c.want, c.q);
  }
  t.setSearch('');
  assert.deepEqual(shown(s), ['Home', 'Garden'], 'folded again without a search');
});

test('folding: the path to the active element unfolds when it changes; Left folds or goes up, Right unfolds or goes down', () => {
  const s = tree();
  house(s);
  const { t, e } = s;
  assert.deepEqual(shown(s), ['Home', 'Küche', 'Lamp', 'Dimmer', 'Fan', 'Door', 'Heater', 'Hall', 'Garden'], 'the active path is open');
  t.tool('collapseAll');
  assert.deepEqual(shown(s), ['Home', 'Garden'], 'Collapse all');
  e.selectIcon(1);
  assert.deepEqual(shown(s), ['Home', 'Garden', 'Lamp'], 'a new path opens Garden only');
  const garden = byTitle(s, 'Garden').id;
  t.click(garden, {});
  const steps = [
    { dir: -1, rows: ['Home', 'Garden'], current: 'Garden', name: 'Left on an open row folds it' },
    { dir: 1, rows: ['Home', 'Garden', 'Lamp'], current: 'Garden', name: 'Right on a closed row unfolds it' },
    { dir: 1, rows: ['Home', 'Garden', 'Lamp'], current: 'Lamp', name: 'Right on an open row goes to the first child' },
    { dir: -1, rows: ['Home', 'Garden', 'Lamp'], current: 'Garden', name: 'Left on a row without children goes to the parent' },
  ];
  for (const x of steps) {
    t.sideways(x.dir);
    assert.deepEqual(shown(s), x.rows, x.name);
    assert.equal(t.titleOf(t.node(t.current).el), x.current, x.name + ' (current row)');
  }
  t.click(byTitle(s, 'Home').id, {});
  assert.deepEqual(shown(s), ['Home', 'Küche', 'Lamp', 'Dimmer', 'Fan', 'Door', 'Heater', 'Hall', 'Garden', 'Lamp'], 'the new path unfolds');
  t.setSearch('pump');
  assert.equal(t.sideways(-1), false, 'while searching nothing folds: Left on the top row has nowhere to go');
  t.setSearch('');
  t.tool('expandAll');
  assert.equal(shown(s).length, 11, 'Expand all');
  assert.equal(t.toggle(byTitle(s, 'Lamp').id), false, 'a row without children does not fold');
});

test('the eye greys an element and everything under it in the editor only', () => {
  const s = tree();
  house(s);
  const { t, e, c } = s;
  const before = JSON.stringify(e.getJSON());
  const steps = e.history.current;
  t.setEye(byTitle(s, 'Home').id);
  const greyed = [...t.state().rows].filter((r) => r.greyed).map((r) => r.title);
  assert.deepEqual(greyed, ['Home', 'Küche', 'Lamp', 'Dimmer', 'Fan', 'Door', 'Heater', 'Hall']);
  assert.equal(t.isEyeHidden(byTitle(s, 'Lamp', 1).id), false, "Garden's Lamp stays");
  assert.equal(JSON.stringify(e.getJSON()), before, 'the interface is unchanged');
  assert.equal(e.history.current, steps, 'no undo step');
  t.click(byTitle(s, 'Dimmer').id, {});
  assert.equal(e.activeComponent().data.title, 'Dimmer', 'hidden elements stay selectable');
  assert.equal(c.focus, 2, 'the classic rows follow on the widgets row');
  t.setEye(byTitle(s, 'Home').id);
  assert.equal(t.isEyeHidden(byTitle(s, 'Dimmer').id), false, 'a second press shows them again');
});

test('drag-move: the selected siblings move as a block before or after the row under the pointer, one undo step', () => {
  const s = tree();
  house(s);
  const { t, e, c } = s;
  const cases = [
    { name: 'B and D before E', pick: ['Dimmer', 'Door'], drag: 'Dimmer', onto: 'Heater', after: false, want: 'Lamp,Fan,Dimmer,Door,Heater' },
    { name: 'B and D after E', pick: ['Dimmer', 'Door'], drag: 'Door', onto: 'Heater', after: true, want: 'Lamp,Fan,Heater,Dimmer,Door' },
    { name: 'a row outside the selection moves alone', pick: ['Dimmer', 'Door'], drag: 'Heater', onto: 'Lamp', after: false, want: 'Heater,Lamp,Dimmer,Fan,Door' },
    { name: 'onto its own place: nothing', pick: ['Fan'], drag: 'Fan', onto: 'Fan', after: true, want: 'Lamp,Dimmer,Fan,Door,Heater' },
    { name: 'onto a row of another list: refused', pick: ['Fan'], drag: 'Fan', onto: 'Pump', after: false, want: 'Lamp,Dimmer,Fan,Door,Heater' },
  ];
  for (const x of cases) {
    t.click(byTitle(s, x.pick[0]).id, {});
    for (const p of x.pick.slice(1)) t.click(byTitle(s, p).id, { ctrl: true });
    const active = e.activeComponent().id;
    const steps = e.history.current;
    t.dragMove(byTitle(s, x.drag).id, byTitle(s, x.onto).id, x.after);
    s.timers.run();
    assert.equal(kitchen(s), x.want, x.name);
    assert.equal(e.activeComponent().id, active, x.name + ': the active element stays active');
    if (x.want !== 'Lamp,Dimmer,Fan,Door,Heater') {
      assert.equal(e.history.current, steps + 1, x.name + ': one step');
      e.undo();
      assert.equal(kitchen(s), 'Lamp,Dimmer,Fan,Door,Heater', x.name + ': undo');
    } else {
      assert.equal(e.history.current, steps, x.name + ': no step');
    }
  }
  // the tree's selection is the classic rows' multi-selection
  t.click(byTitle(s, 'Lamp').id, {});
  t.click(byTitle(s, 'Fan').id, { shift: true });
  assert.deepEqual([...c.selectedIds(2)].map((id) => e.getEditorElementById(id).data.title), ['Lamp', 'Dimmer', 'Fan']);
  t.tool('moveDown');
  s.timers.run();
  assert.equal(kitchen(s), 'Door,Lamp,Dimmer,Fan,Heater', 'Move down (Alt+Down) moves the run');
  assert.equal(t.enabled().moveDown, true);
  t.click(byTitle(s, 'Pump').id, {});
  t.click(byTitle(s, 'Home').id, { ctrl: true });
  assert.deepEqual([...t.selectedIds()].map((id) => e.getEditorElementById(id).data.title), ['Home'], 'Ctrl on another list starts anew');
});

test('tools: Duplicate keeps the clipboard, Remove takes the selection, rules follow the level', () => {
  const s = tree();
  house(s);
  const { t, e } = s;
  const on = () => Object.entries(t.enabled()).filter(([, v]) => v).map(([k]) => k).sort();
  t.click(byTitle(s, 'Home').id, {});
  assert.deepEqual(on(), ['add', 'collapseAll', 'copy', 'cut', 'duplicate', 'edit', 'expandAll', 'moveDown', 'remove', 'rename']);
  t.click(byTitle(s, 'Garden').id, { ctrl: true });
  assert.equal(t.enabled().rename, false, 'two selected: no Rename');
  t.click(byTitle(s, 'Fan').id, {});
  t.tool('copy');
  const clip = JSON.stringify(e.clip('ZM_Editor_COPY_ELEMENT'));
  t.click(byTitle(s, 'Lamp').id, {});
  t.tool('duplicate');
  s.timers.run();
  assert.equal(kitchen(s), 'Lamp,Lamp,Dimmer,Fan,Door,Heater', 'Duplicate inserts right after');
  assert.equal(JSON.stringify(e.clip('ZM_Editor_COPY_ELEMENT')), clip, 'the clipboard is as it was');
  t.click(byTitle(s, 'Dimmer').id, {});
  t.click(byTitle(s, 'Door').id, { ctrl: true });
  const steps = e.history.current;
  t.tool('remove');
  s.timers.run();
  assert.equal(kitchen(s), 'Lamp,Lamp,Fan,Heater');
  assert.equal(e.history.current, steps + 1, 'one step');
  assert.equal(t.enabled().setDefault, false, 'no default tab in classic mode');
  assert.equal([...t.state().tools].some((x) => x[0] === 'setDefault'), false, 'nor in its menu');
});

test('map mode: Set as default tab flags one page in the whole interface, one undo step; the last page is kept', () => {
  const s = tree({ map: true });
  const { t, e } = s;
  e.addIcon(e.newIconJSON({ title: 'Home' }, true));
  e.addIcon(e.newIconJSON({ title: 'Garden' }, true), 1);
  e.selectIcon(0);
  e.addTab(e.newTabJSON({ title: 'Upstairs' }), 1);
  s.timers.run();
  const pages = () => [...t.nodes()].filter((n) => n.level === 1).map((n) => t.titleOf(n.el) + (n.el.data.isDefaultTab ? '*' : ''));
  const first = t.nodes().filter((n) => n.level === 1);
  t.click(first[2].id, {});
  assert.equal(t.enabled().setDefault, true);
  assert.equal(t.enabled().remove, false, 'the only page of Garden cannot go');
  const steps = e.history.current;
  t.tool('setDefault');
  s.timers.run();
  assert.deepEqual(pages(), ['Untitled', 'Upstairs', 'Untitled*']);
  t.click(first[1].id, {});
  t.tool('setDefault');
  s.timers.run();
  assert.deepEqual(pages(), ['Untitled', 'Upstairs*', 'Untitled'], 'the other page loses the flag');
  assert.equal(e.history.current, steps + 2, 'one step each');
  assert.equal(t.enabled().setDefault, false, 'already default');
  assert.equal(t.enabled().remove, true, 'Home has two pages');
  assert.equal([...t.state().rows].find((r) => r.isDefault).title, 'Upstairs', 'the row carries the default mark');
  e.undo();
  assert.deepEqual(pages(), ['Untitled', 'Upstairs', 'Untitled*'], 'undo gives the flag back in one step');
});

test('tree rows dropped on the rows: each by its own group, all in one undo step; rows that cannot go are left out', () => {
  const s = tree();
  house(s);
  const { e, comps, m } = s;
  const extra = m.addComponent(140, undefined, undefined, 'switch');
  extra.data.setParamVal('special', 'extra');
  const noUi = m.addComponent(141, undefined, undefined, 'switch');
  noUi.data.setParamVal('ZELUIStyle', 'noUI');
  const mapOnly = m.addComponent(142, undefined, undefined, 'switch');
  mapOnly.data.setParamVal('ZELUIStyle', 'onlyMap');
  const groups = [
    { name: 'a switch', node: comps.Lamp, want: 'componentsGroup' },
    { name: 'a scenario', node: comps.Evening, want: 'sceneryGroup' },
    { name: 'a group header', node: comps.Ground, want: 'groupComponentsGroup' },
    { name: 'a label in classic mode', node: comps.Note, want: undefined },
    { name: 'a label with the app interface', node: comps.Note, pemu: true, want: 'componentsGroup' },
    { name: 'the built-in label with the app interface', node: m.getComponentByUid('zel-label'), pemu: true, want: 'componentsGroup' },
    { name: 'the built-in label in classic mode', node: m.getComponentByUid('zel-label'), want: undefined },
    { name: 'the built-in wait', node: m.getComponentByUid('zel-wait'), pemu: true, want: undefined },
    { name: 'a map-only row in classic mode', node: mapOnly, want: undefined },
    { name: 'an "extra" row', node: extra, want: undefined },
    { name: 'a component without interface', node: noUi, want: undefined },
  ];
  for (const g of groups) assert.equal(e.dragGroup(g.node, !!g.pemu), g.want, g.name);

  s.t.click(byTitle(s, 'Dimmer').id, {});
  const steps = e.history.current;
  const made = e.dropNodes('components', [comps.Pump, comps.Note, comps.Evening], 2, false);
  s.timers.run();
  assert.equal(made.length, 2, 'the label stays out');
  assert.equal(kitchen(s), 'Lamp,Dimmer,Pump,Evening,Fan,Door,Heater', 'in order from the slot');
  assert.equal(e.history.current, steps + 1, 'one step');
  assert.equal(e.activeComponent().data.title, 'Evening', 'the last new element is active');
  e.undo();
  assert.equal(kitchen(s), 'Lamp,Dimmer,Fan,Door,Heater', 'one undo takes both out');

  const refused = [
    { name: 'components on the primary menu row', target: 'icons', nodes: [comps.Lamp] },
    { name: 'only rows that cannot be dragged', target: 'components', nodes: [extra, noUi] },
    { name: 'a component on the secondary menu row', target: 'tabs', nodes: [comps.Fan] },
  ];
  for (const r of refused) {
    const before = e.history.current;
    assert.equal(e.acceptsDrop(r.target, r.nodes, false), false, r.name + ': not accepted');
    assert.equal(e.dropNodes(r.target, r.nodes, 0, false).length, 0, r.name);
    s.timers.run();
    assert.equal(e.history.current, before, r.name + ': no step');
  }
  assert.equal(e.acceptsDrop('icons', [comps.Lamp, comps.Evening], false), true, 'a scenario among them makes a primary menu');
  assert.equal(e.dropNodes('subcomponents', [comps.Fan], 0, false)[0].data.title, 'Fan');
  assert.equal(e.activeComponent().components.list.length, 1, 'a sub-widget of the active widget');
});
