'use strict';
// The classic rows over the real interface editor and model: selection with its anchor, moves and block
// drags, the tool bar's rules, removal, renames in the active language, the bulk edit, and the rows as
// the view draws them (lazy tiles past 30, titles as text).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { JSDOM } = require('jsdom');
const { setup, plain, plainIn } = require('./harness');
const { JQUERY } = require('../harness');

const DIST = path.resolve(__dirname, '../../../dist');

function classic(opts = {}) {
  const s = setup(opts);
  vm.runInContext(fs.readFileSync(path.join(DIST, 'js/Presenter/ClassicEditor.js'), 'utf8'), s.ctx, { filename: 'ClassicEditor.js' });
  let lang;
  const hidden = new Set();
  const e = s.editor(s.classic);
  const c = new s.ctx.ClassicEditor(e, plainIn(s.ctx, {}));
  Object.assign(c.env, {
    translate: (t) => t, user: () => s.m.getSelectUser(), language: () => lang, hidden: (id) => hidden.has(id),
  });
  e.env.view = {
    render: () => {}, focusedRow: () => c.focus, multiSelection: () => c.multiSelection(),
    reselect: (sel) => c.reselect(sel),
  };
  return Object.assign(s, { e, c, hidden, setLanguage: (l) => { lang = l; } });
}

// A menu with a page of five widgets A..E (Lamp, Dimmer, Fan, Door, Heater).
function fiveTiles(s) {
  const { e } = s;
  e.addIcon(e.newIconJSON({ title: 'Home' }, false));
  e.addTab(e.newTabJSON({ title: 'Kitchen' }));
  for (const n of ['Lamp', 'Dimmer', 'Fan', 'Door', 'Heater']) e.drop('components', { group: 'componentsGroup', node: s.comps[n] });
  e.selectIconComponent(0);
  s.timers.run();
  s.c.setFocus(2);
  return e;
}
const titles = (s, level = 2) => [...s.c.elements(level)].map((el) => el.data.title);
const L = { A: 'Lamp', B: 'Dimmer', C: 'Fan', D: 'Door', E: 'Heater' };
const idx = (s, letter) => titles(s).indexOf(L[letter]);

const moveCases = [
  { name: 'B and D move left: B A D C', pick: 'BD', dir: -1, want: 'BADCE' },
  { name: 'D and E at the right end stay', pick: 'DE', dir: 1, want: 'ABCDE' },
  { name: 'A at the left end stays, C moves', pick: 'AC', dir: -1, want: 'ACBDE' },
  { name: 'B, C and D move right as a run', pick: 'BCD', dir: 1, want: 'AEBCD' },
];
for (const m of moveCases) {
  test('move: ' + m.name + ', one undo step, the active tile stays active', () => {
    const s = classic();
    fiveTiles(s);
    const picks = [...m.pick];
    s.c.click(2, idx(s, picks[0]), {});
    for (const p of picks.slice(1)) s.c.click(2, idx(s, p), { ctrl: true });
    const active = s.c.elements(2)[s.c.activeIndex(2)].id;
    const steps = s.e.history.steps.length;
    s.c.move(m.dir);
    s.timers.run();
    const letters = Object.fromEntries(Object.entries(L).map(([k, v]) => [v, k]));
    assert.equal(titles(s).map((t) => letters[t]).join(''), m.want);
    assert.equal(s.c.elements(2)[s.c.activeIndex(2)].id, active);
    if (m.want !== 'ABCDE') {
      assert.equal(s.e.history.steps.length, steps + 1, 'one step');
      s.e.undo();
      assert.equal(titles(s).map((t) => letters[t]).join(''), 'ABCDE', 'undo puts them back');
      assert.equal(s.c.multiSelection().length, picks.length, 'undo brings the multi-selection back');
    }
  });
}

test('block drag: B and D of A B C D E dropped before E give A C B D E; a tile outside the set moves alone', () => {
  const s = classic();
  fiveTiles(s);
  s.c.click(2, 1, {});
  s.c.click(2, 3, { ctrl: true });
  s.c.dragTo(2, 1, 4);
  assert.deepEqual(titles(s), ['Lamp', 'Fan', 'Dimmer', 'Door', 'Heater']);
  s.c.dragTo(2, 4, 0);
  assert.deepEqual(titles(s), ['Heater', 'Lamp', 'Fan', 'Dimmer', 'Door'], 'Heater was not selected: it moves alone');
  const pure = [
    { order: 'ABCDE', sel: 'BD', slot: 4, want: 'ACBDE' },
    { order: 'ABCDE', sel: 'BD', slot: 5, want: 'ACEBD' },
    { order: 'ABCDE', sel: 'BD', slot: 0, want: 'BDACE' },
    { order: 'ABCDE', sel: 'BD', slot: 3, want: 'ACBDE' },
  ];
  for (const p of pure) assert.equal(s.ctx.ClassicEditor.block([...p.order], [...p.sel], p.slot).join(''), p.want, JSON.stringify(p));
});

test('selection: Ctrl toggles with the last tile kept, Shift ranges from the anchor, a plain click clears', () => {
  const s = classic();
  fiveTiles(s);
  const { c } = s;
  const sel = () => [...c.selectedIds(2)].map((id) => s.e.getEditorElementById(id).data.title);
  const active = () => s.c.elements(2)[c.activeIndex(2)].data.title;
  const cases = [
    { name: 'a plain click selects one', act: () => c.click(2, 1, {}), want: ['Dimmer'], active: 'Dimmer' },
    { name: 'Ctrl+click on the only selected tile leaves it selected', act: () => c.click(2, 1, { ctrl: true }), want: ['Dimmer'], active: 'Dimmer' },
    { name: 'Ctrl+click adds and makes active', act: () => c.click(2, 3, { ctrl: true }), want: ['Dimmer', 'Door'], active: 'Door' },
    { name: 'Ctrl+click on the active removes it; the last remaining is active', act: () => c.click(2, 3, { ctrl: true }), want: ['Dimmer'], active: 'Dimmer' },
    { name: 'Shift ranges from the anchor (the last Ctrl-clicked)', act: () => { c.click(2, 2, { ctrl: true }); c.click(2, 4, { shift: true }); }, want: ['Fan', 'Door', 'Heater'], active: 'Heater' },
    { name: 'Ctrl+Shift adds the range', act: () => { c.click(2, 0, {}); c.click(2, 3, { ctrl: true }); c.click(2, 4, { ctrl: true, shift: true }); }, want: ['Lamp', 'Door', 'Heater'], active: 'Heater' },
    { name: 'Esc-like clear keeps the active', act: () => c.clearMulti(), want: ['Heater'], active: 'Heater' },
    { name: 'Ctrl+A selects the row', act: () => c.selectAll(), want: ['Lamp', 'Dimmer', 'Fan', 'Door', 'Heater'], active: 'Heater' },
    { name: 'a plain click clears', act: () => c.click(2, 2, {}), want: ['Fan'], active: 'Fan' },
    { name: 'Shift+Right extends over tiles not hidden with the eye', act: () => { s.hidden.add(c.elements(2)[3].id); c.step(1, true); c.step(1, true); }, want: ['Fan', 'Door', 'Heater'], active: 'Heater' },
    { name: 'Left without Shift moves the active and clears', act: () => c.step(-1, false), want: ['Door'], active: 'Door' },
  ];
  for (const x of cases) {
    x.act();
    assert.deepEqual(sel(), x.want, x.name);
    assert.equal(active(), x.active, x.name + ' (active)');
  }
  // the set is dropped when another list is shown in its row
  c.selectAll();
  s.e.addTab(s.e.newTabJSON({ title: 'Hall' }));
  assert.deepEqual([...c.state().rows[2].tiles].filter((t) => t.selected), [], 'another page: no selection in its row');
});

test('keys on the rows: Home/End within the row, Up/Down to the row above or below that holds tiles', () => {
  const s = classic();
  fiveTiles(s);
  vm.runInContext(fs.readFileSync(path.join(DIST, 'js/View/ZM_UI/UIShortcuts.js'), 'utf8'), s.ctx, { filename: 'UIShortcuts.js' });
  const { c } = s;
  const keyCases = [
    [{ key: 'Home' }, 'first'], [{ key: 'End' }, 'last'], [{ key: 'ArrowUp' }, 'rowUp'], [{ key: 'ArrowDown' }, 'rowDown'],
    [{ key: 'Home', shiftKey: true }, 'extendHome'], [{ key: 'ArrowUp', ctrlKey: true }, 'treeUp'], [{ key: 'F2' }, 'rename'],
  ];
  for (const [e, want] of keyCases) assert.equal(s.ctx.UIShortcuts.match(e), want, JSON.stringify(e));
  const active = (level) => c.elements(level)[c.activeIndex(level)].data.title;
  c.click(2, 2, {});
  c.click(2, 3, { ctrl: true });
  c.step(0, false, 'end');
  assert.equal(active(2), 'Heater', 'End: the last tile');
  assert.deepEqual([...c.selectedIds(2)].length, 1, 'End clears the multi-selection');
  c.step(0, false, 'home');
  assert.equal(active(2), 'Lamp', 'Home: the first tile');
  assert.equal(c.stepRow(1), false, 'no sub components below: the focus stays');
  assert.equal(c.focus, 2);
  c.stepRow(-1);
  assert.equal(c.focus, 1, 'Up: the secondary menu');
  assert.equal(active(1), 'Kitchen');
  c.stepRow(-1);
  assert.equal(c.focus, 0);
  assert.equal(c.stepRow(-1), false, 'nothing above the primary menu');
  assert.equal(c.focus, 0);
  c.stepRow(1);
  c.stepRow(1);
  assert.equal(c.focus, 2, 'Down twice: back on the components');
  assert.equal(active(2), 'Lamp', 'the row keeps its active tile');
});

test('tool bar rules follow the focused row, the selection, the tree and the clipboard', () => {
  const s = classic();
  const { c, e } = s;
  const on = () => Object.entries(c.enabled()).filter(([, v]) => v).map(([k]) => k).sort();
  assert.deepEqual(on(), ['add'], 'an empty interface: only Add on row 0');
  c.setFocus(2);
  assert.deepEqual(on(), [], 'row 2 without a primary menu: nothing');
  fiveTiles(s);
  s.select([]);
  c.setFocus(2);
  c.click(2, 0, {});
  const cases = [
    { name: 'first tile: no Move left', want: ['copy', 'cut', 'edit', 'moveRight', 'remove', 'rename', 'undo'] },
    { name: 'with a component in the tree Add is on', act: () => s.select([s.comps.Pump]), want: ['add', 'copy', 'cut', 'edit', 'moveRight', 'remove', 'rename', 'undo'] },
    { name: 'a group in the tree: no Add', act: () => s.select([s.comps.Ground]), want: ['copy', 'cut', 'edit', 'moveRight', 'remove', 'rename', 'undo'] },
    { name: 'two selected: no Rename, both moves', act: () => { s.select([]); c.click(2, 2, { ctrl: true }); }, want: ['copy', 'cut', 'edit', 'moveLeft', 'moveRight', 'remove', 'undo'] },
    { name: 'a copy from row 2 enables Paste', act: () => c.copy(), want: ['copy', 'cut', 'edit', 'moveLeft', 'moveRight', 'paste', 'remove', 'undo'] },
    { name: 'after undo, Redo', act: () => { e.undo(); c.setFocus(0); c.click(0, 0, {}); }, want: ['add', 'copy', 'cut', 'edit', 'paste', 'redo', 'remove', 'rename', 'undo'] },
  ];
  for (const x of cases) {
    if (x.act) x.act();
    assert.deepEqual(on(), x.want, x.name);
  }
});

test('remove, copy and paste of several tiles; the pasted ones become the selection', () => {
  const s = classic();
  fiveTiles(s);
  const { c } = s;
  c.click(2, 1, {});
  c.click(2, 3, { ctrl: true });
  c.copy();
  assert.equal(s.clipboard.ZM_Editor_COPY_ELEMENT.struct.length, 2, 'several tiles are copied as a list');
  c.click(2, 4, {});
  const pasted = c.paste();
  s.timers.run();
  assert.equal(pasted.length, 2);
  assert.deepEqual(titles(s), ['Lamp', 'Dimmer', 'Fan', 'Door', 'Heater', 'Dimmer', 'Door'], 'pasted after the active tile');
  assert.deepEqual([...c.multiSelection()], [...pasted].map((p) => p.id), 'the pasted tiles are the selection');
  const steps = s.e.history.steps.length;
  c.click(2, 1, {});
  c.click(2, 2, { ctrl: true });
  c.remove();
  s.timers.run();
  assert.deepEqual(titles(s), ['Lamp', 'Door', 'Heater', 'Dimmer', 'Door']);
  assert.equal(s.c.elements(2)[c.activeIndex(2)].data.title, 'Door', 'the tile at the smallest removed index is active');
  assert.equal(s.e.history.steps.length, steps + 1, 'one step');
});

test('rename in place: project language, other languages, components and plain menus', () => {
  const s = classic();
  fiveTiles(s);
  const { c, e } = s;
  s.classic.data.locale = 'en-GB';
  const lamp = () => c.elements(2)[0];
  const menu = () => e.icons.list[0];
  const cases = [
    { name: 'a new title marks nameChanged', act: () => c.rename(lamp().id, ' Reading lamp '), got: () => [lamp().data.title, lamp().data.nameChanged], want: ['Reading lamp', true] },
    { name: 'empty in the project language gives the component name back', act: () => c.rename(lamp().id, ''), got: () => [lamp().data.title, lamp().data.nameChanged], want: ['Lamp', false] },
    { name: 'a menu without component keeps its title on empty', act: () => c.rename(menu().id, ''), got: () => [menu().data.title], want: ['Home'] },
    { name: 'another language stores a translation only', act: () => { s.setLanguage('it-IT'); c.rename(lamp().id, 'Lampada'); }, got: () => [lamp().data.title, plain(lamp().data.titles)], want: ['Lamp', { 'it-IT': 'Lampada' }] },
    { name: 'the rename starts from the translation with the base as hint', got: () => [plain(c.renameStart(lamp().id))], want: [{ value: 'Lampada', hint: 'Lamp' }] },
    { name: 'empty in another language removes only that translation', act: () => c.rename(lamp().id, ''), got: () => [lamp().data.title, plain(lamp().data.titles)], want: ['Lamp', {}] },
    { name: 'the tile then shows the untranslated flag', got: () => [c.state().rows[2].tiles[0].untranslated, c.state().rows[2].tiles[0].title], want: [true, 'Lamp'] },
  ];
  for (const x of cases) {
    if (x.act) x.act();
    s.timers.run();
    assert.deepEqual(x.got(), x.want, x.name);
  }
  e.undo();
  assert.deepEqual(plain(lamp().data.titles), { 'it-IT': 'Lampada' }, 'a rename is one undo step');
});

test('bulk edit: offered fields, the last selected value, only changed fields written, "Itself", one step', () => {
  const s = classic();
  fiveTiles(s);
  const { c, e } = s;
  e.set(c.elements(2)[0].id, plainIn(s.ctx, { userGroup: 'kids', textAlign: 'center' }));
  e.set(c.elements(2)[2].id, plainIn(s.ctx, { userGroup: 'adults', textAlign: 'right' }));
  s.timers.run();
  c.click(2, 0, {});
  c.click(2, 2, { ctrl: true });
  const req = c.bulkRequest();
  assert.equal(req.title, 'Component options (2)');
  assert.equal(req.fields.userGroup, 'adults', 'the last selected one\'s value');
  assert.ok(!('enabled' in req.fields) && !('groupChildrenByType' in req.fields), 'menu-only fields are not offered on widget rows');
  assert.ok('hideIconComponent' in req.fields);
  const before = c.elements(2).map((el) => plain(el.data));
  const steps = e.history.steps.length;
  c.bulkApply(req.ids, plainIn(s.ctx, { hidden: true, hideIconComponent: 'Itself' }));
  s.timers.run();
  const after = c.elements(2).map((el) => plain(el.data));
  for (const i of [0, 2]) {
    const want = Object.assign({}, before[i], { hidden: true, hideIconComponent: String(before[i].UId) });
    assert.deepEqual(after[i], want, 'only hidden and the condition changed, the rest as it differed');
  }
  assert.deepEqual(after[1], before[1], 'unselected tiles untouched');
  assert.equal(e.history.steps.length, steps + 1);
  c.setFocus(0);
  e.addIcon(e.newIconJSON({ title: 'Garden', groupChildrenByType: true }, false));
  c.click(0, 0, { ctrl: true });
  const menus = c.bulkRequest(0);
  assert.equal(menus.title, 'Primary menu options (2)');
  assert.equal(menus.fields.groupChildrenByType, false, 'true only when all have it true');
  assert.ok('enabled' in menus.fields && 'password' in menus.fields);
});

function view(s) {
  const dom = new JSDOM('<!DOCTYPE html><div id="main"></div>', { runScripts: 'outside-only' });
  dom.window.eval(fs.readFileSync(JQUERY, 'utf8'));
  const ctx = s.ctx;
  ctx.jQuery = dom.window.jQuery;
  ctx.document = dom.window.document;
  ctx.getComputedStyle = dom.window.getComputedStyle.bind(dom.window);
  ctx.setTimeout = setTimeout;
  vm.runInContext(fs.readFileSync(path.join(DIST, 'js/View/ZM_UI/UIClassicView.js'), 'utf8'), ctx, { filename: 'UIClassicView.js' });
  const events = [];
  const on = {};
  for (const k of ['tile', 'open', 'add', 'focus', 'tool', 'menu', 'drag', 'rename']) on[k] = (...a) => events.push([k, ...a]);
  const v = new ctx.UIClassicView(dom.window.jQuery(dom.window.document.getElementById('main')), on, (t) => t);
  return { v, doc: dom.window.document, events, window: dom.window };
}

// Focusing a row redraws it; a press on a tile of another row keeps the tile until its click acts.
const pressCases = [
  { name: 'the "add" tile of another row: one click opens the add window', target: (row) => row.querySelector('.zm-cv-add'), click: true,
    want: [['add', 1, null]] },
  { name: 'a tile of another row: one click selects it', target: (row) => row.querySelector('.zm-cv-tile:not(.zm-cv-add)'), click: true,
    want: [['tile', 1, 0, { ctrl: false, shift: false }]] },
  { name: 'a press on a tile released elsewhere still focuses the row', target: (row) => row.querySelector('.zm-cv-tile:not(.zm-cv-add)'), click: false,
    want: [['focus', 1]] },
  { name: 'a press on the row\'s empty part focuses at once', target: (row) => row.querySelector('.zm-cv-row-title'), click: false, now: true,
    want: [['focus', 1]] },
];
for (const c of pressCases) {
  test('classic rows: ' + c.name, async () => {
    const s = classic();
    fiveTiles(s);
    const { v, doc, events, window } = view(s);
    s.c.setFocus(2);
    v.render(s.c.state());
    const row = doc.querySelector('.zm-cv-row[data-level="1"]');
    const el = c.target(row);
    const mouse = (t, x) => x.dispatchEvent(new window.MouseEvent(t, { bubbles: true, button: 0 }));
    mouse('mousedown', el);
    assert.deepEqual(JSON.parse(JSON.stringify(events)), c.now ? c.want : [], 'nothing redrawn by the press');
    mouse('mouseup', c.click ? el : doc.body);
    if (c.click) mouse('click', el);
    await new Promise((r) => setTimeout(r, 5));
    assert.deepEqual(JSON.parse(JSON.stringify(events)), c.want);
    v.destroy();
  });
}

test('the rows as drawn: add tiles, titles as text, the path and the count, lazy tiles past 30', () => {
  const s = classic();
  fiveTiles(s);
  const { v, doc, events, window } = view(s);
  s.e.set(s.c.elements(2)[1].id, plainIn(s.ctx, { title: '<img src=x onerror=alert(1)>' }));
  s.c.click(2, 1, {});
  s.c.click(2, 2, { ctrl: true });
  v.render(s.c.state());
  const row = (l) => doc.querySelector(`.zm-cv-row[data-level="${l}"]`);
  assert.equal(row(2).id, 'components-tabs');
  assert.deepEqual([...row(0).querySelectorAll('.zm-cv-label')].map((x) => x.textContent), ['Home', 'Icons or Scenarios']);
  assert.equal(row(2).querySelector('img'), null, 'a title is text');
  assert.equal(row(2).querySelectorAll('.zm-cv-tile.zm-cv-selected').length, 2);
  assert.equal(doc.querySelector('.zm-cv-count').textContent, '2 selected');
  assert.equal(doc.querySelector('.zm-cv-path').textContent, 'Home \u203a Kitchen \u203a Fan');
  assert.equal(doc.querySelector('.zm-cv-step.zm-cv-bold').textContent, 'Fan', 'the focused row in bold');
  assert.equal(doc.querySelectorAll('.zm-cv-tool').length, 11);
  assert.equal(doc.querySelector('.zm-cv-tool[data-cmd="rename"]').disabled, true, 'no rename for two');
  row(2).querySelectorAll('.zm-cv-tile')[3].dispatchEvent(new window.MouseEvent('click', { bubbles: true, ctrlKey: true }));
  row(1).querySelector('.zm-cv-add').dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  assert.deepEqual(JSON.parse(JSON.stringify(events)), [['tile', 2, 3, { ctrl: true, shift: false }], ['add', 1, null]]);
  // 40 widgets: empty tiles until they come near the visible part
  for (let i = 0; i < 35; i++) s.e.drop('components', { group: 'componentsGroup', node: s.comps.Pump });
  s.c.clearMulti();
  s.e.selectIconComponent(0);
  const box = row(2).querySelector('.zm-cv-tiles');
  Object.defineProperty(box, 'clientWidth', { value: 480, configurable: true });
  box.scrollLeft = 0;
  box.dispatchEvent(new window.Event('scroll'));
  v.render(s.c.state());
  const filled = () => box.querySelectorAll('.zm-cv-tile:not(.zm-cv-lazy):not(.zm-cv-add)').length;
  assert.equal(box.querySelectorAll('.zm-cv-tile').length, 41, '40 tiles and the add tile');
  assert.equal(filled(), 11, 'the visible width and one row width more (96-pixel tiles)');
  box.scrollLeft = 2000;
  box.dispatchEvent(new window.Event('scroll'));
  assert.ok(filled() > 11, 'scrolling fills the tiles that come near');
  v.destroy();
});
