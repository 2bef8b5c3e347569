'use strict';
// Map pages over the real interface editor and model: the diagram surface's geometry and pointer,
// widget sizes and their limits, zoom, the pointer rules (groups, marquee, Alt+click, start-of-drag
// snap, clamp at 0, view depth), the tools, the keys and the page view as it is drawn (titles as text).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { JSDOM } = require('jsdom');
const { setup, plain, plainIn } = require('./harness');
const { JQUERY } = require('../harness');

const DIST = path.resolve(__dirname, '../../../dist');
const run = (ctx, f) => vm.runInContext(fs.readFileSync(path.join(DIST, f), 'utf8'), ctx, { filename: f });

// A map user's editor with one primary menu holding one page; pointer state the test drives.
function mapped(opts = {}) {
  const s = setup(opts);
  for (const f of ['js/classes/ProjectImages.js', 'js/widgets/DiagramSurface.js', 'js/Presenter/ClassicEditor.js', 'js/Presenter/MapEditor.js']) run(s.ctx, f);
  const pointer = { down: false, waiting: [] };
  s.app.selectUser(s.map);
  const e = new s.ctx.Editor(plainIn(s.ctx, {}));
  e.env.pointer = { isDown: () => pointer.down, onUp: (fn) => pointer.waiting.push(fn) };
  e.historyInit();
  const me = new s.ctx.MapEditor(e, Object.assign(plainIn(s.ctx, {}), {
    translate: (t) => t, user: () => s.m.getSelectUser(), storage: s.session, prefs: (k) => (opts.prefs || {})[k],
    setTimeout: s.timers.setTimeout, clearTimeout: s.timers.clearTimeout, viewSize: () => s.viewSize || { w: 800, h: 600 },
    setInterfacePreference: (k, v) => { (s.prefsSet = s.prefsSet || []).push([k, v]); },
    fileUrl: (file) => file,
  }));
  e.env.view = {
    render: () => {},
    insertIndex: (tab) => me.insertIndex(tab),
    shapeSize: (n, d) => { const z = s.ctx.MapEditor.size(d, n.data.type, (k) => n.data.getParamVal(k)); return { w: z.width, h: z.height }; },
  };
  e.addIcon(e.newIconJSON({ title: 'Home' }, true));
  s.timers.run();
  const press = () => { pointer.down = true; };
  const release = () => { pointer.down = false; for (const fn of pointer.waiting.splice(0)) fn(); s.timers.run(); };
  return Object.assign(s, { e, me, pointer, press, release });
}

// Shapes for the named components at the given places (grid off, so they stay where they are put).
function place(s, items) {
  const tab = s.e.activeTab();
  tab.map.setup.grid.active = false;
  const out = [];
  for (const [name, x, y] of items) {
    const made = s.e.dropShapes([s.comps[name]], { x, y });
    out.push(made[0]);
  }
  s.timers.run();
  return out;
}
const xs = (list) => [...list].map((sh) => [sh.x, sh.y]);

// ---- the surface's geometry ----

const resizeCases = [
  { name: 'south-east, free', b: [10, 10, 100, 50], h: 'se', d: [20, 10], keep: false, want: [10, 10, 120, 60] },
  { name: 'north-west, free: the opposite corner stays', b: [10, 10, 100, 50], h: 'nw', d: [20, 10], keep: false, want: [30, 20, 80, 40] },
  { name: 'east, kept proportion: height follows', b: [0, 0, 100, 50], h: 'e', d: [100, 0], keep: true, want: [0, -25, 200, 100] },
  { name: 'south-east, kept: the larger change leads', b: [0, 0, 100, 50], h: 'se', d: [10, 25], keep: true, want: [0, 0, 150, 75] },
  { name: 'west past the other side stops at 1 pixel', b: [0, 0, 100, 50], h: 'w', d: [500, 0], keep: false, want: [99, 0, 1, 50] },
  { name: 'north, free: the bottom stays', b: [0, 100, 40, 40], h: 'n', d: [5, -20], keep: false, want: [0, 80, 40, 60] },
];
test('surface: resize by each handle, with and without the proportion', () => {
  const { ctx } = mapped();
  for (const c of resizeCases) {
    const [x, y, width, height] = c.b;
    const r = ctx.DiagramSurface.resize({ x, y, width, height }, c.h, c.d[0], c.d[1], c.keep);
    assert.deepEqual([r.x, r.y, r.width, r.height], c.want, c.name);
  }
});

test('surface: boxes, containment and the scroll that keeps a point under the pointer', () => {
  const { ctx } = mapped();
  const D = ctx.DiagramSurface;
  assert.deepEqual(plain(D.box({ x: 50, y: 5 }, { x: 10, y: 40 })), { x: 10, y: 5, width: 40, height: 35 });
  const box = { x: 0, y: 0, width: 100, height: 100 };
  const cases = [[{ x: 0, y: 0, width: 100, height: 100 }, true], [{ x: 10, y: 10, width: 91, height: 5 }, false], [{ x: -1, y: 0, width: 5, height: 5 }, false]];
  for (const [b, want] of cases) assert.equal(D.contains(box, b), want, JSON.stringify(b));
  // page point (100, 50) at zoom 1 shown at (60, 30) of the view: after zoom 2 it is still there
  assert.deepEqual(plain(D.scrollFor({ x: 100, y: 50 }, 1, 2, { left: 40, top: 20 })), { left: 140, top: 70 });
});

// ---- sizes ----

const sizeCases = [
  { name: 'a label of ten characters', type: 'label', d: { title: 'Kitchen 10', scaleFactor: 1, scaleFactorWidth: 1, scaleFactorHeight: 1 },
    want: { width: 110.55735, height: 22, fontSize: 22 } },
  { name: 'a 100 x 102 icon at 0.5 and width factor 2', type: 'switch',
    d: { icons: [{ size: { w: 100, h: 102 } }], scaleFactor: 0.5, scaleFactorWidth: 2, scaleFactorHeight: 1 }, want: { width: 100, height: 51 } },
  { name: 'no icon: 100 x 102', type: 'switch', d: { scaleFactor: 1 }, want: { width: 100, height: 102 } },
  { name: 'width factor 5000 resets to 100 x 100', type: 'switch', d: { scaleFactor: 1, scaleFactorWidth: 5000, scaleFactorHeight: 1 },
    want: { width: 100, height: 100, factors: [1, 1, 1] } },
  { name: 'a zero factor resets', type: 'switch', d: { scaleFactor: 0, scaleFactorWidth: 1, scaleFactorHeight: 1 }, want: { width: 100, height: 100, factors: [1, 1, 1] } },
  { name: 'a negative factor resets', type: 'label', d: { title: 'x', scaleFactor: 1, scaleFactorWidth: 1, scaleFactorHeight: -2 }, want: { width: 100, height: 100, factors: [1, 1, 1] } },
  { name: 'a factor that is not a number resets', type: 'switch', d: { scaleFactor: 'abc', scaleFactorWidth: 1, scaleFactorHeight: 1 }, want: { width: 100, height: 100, factors: [1, 1, 1] } },
  { name: 'a size above 10000 resets', type: 'switch', d: { scaleFactor: 200, scaleFactorWidth: 1, scaleFactorHeight: 1 }, want: { width: 100, height: 100, factors: [1, 1, 1] } },
  { name: 'an info-color in Only Text sizes as text', type: 'info-color', d: { title: 'ab', viewmode: 2, scaleFactor: 2 },
    want: { width: 44.7012, height: 44 } },
  { name: 'an image takes its gui size the first time', type: 'image', d: { scaleFactor: 1, icons: [{ size: { w: 100, h: 100 } }] },
    param: { 'gui/width': 300, 'gui/height': 50 }, want: { width: 300, height: 50, factors: [1, 3, 0.5] } },
  { name: 'an image whose factors were edited keeps them', type: 'image', d: { scaleFactor: 1, scaleFactorWidth: 2, scaleFactorHeight: 2, scaleFactorsEdited: true, icons: [{ size: { w: 100, h: 100 } }] },
    param: { 'gui/width': 300, 'gui/height': 50 }, want: { width: 200, height: 200 } },
];
test('sizes from the data, and the limits', () => {
  const { ctx } = mapped();
  for (const c of sizeCases) {
    const d = JSON.parse(JSON.stringify(c.d));
    const z = ctx.MapEditor.size(d, c.type, (k) => (c.param || {})[k]);
    assert.equal(z.width, c.want.width, c.name + ' width');
    assert.equal(z.height, c.want.height, c.name + ' height');
    if (c.want.fontSize) assert.equal(z.fontSize, c.want.fontSize, c.name);
    if (c.want.factors) assert.deepEqual([d.scaleFactor, d.scaleFactorWidth, d.scaleFactorHeight], c.want.factors, c.name + ' factors');
    assert.ok(Number.isFinite(z.width) && Number.isFinite(z.height) && z.height > 0, c.name + ' drawable');
  }
});

test('a resize sets the factors the size follows from; zero or non-finite sizes change nothing', () => {
  const { ctx } = mapped();
  const M = ctx.MapEditor;
  const icon = { icons: [{ size: { w: 100, h: 102 } }], scaleFactor: 0.5, scaleFactorWidth: 1, scaleFactorHeight: 1 };
  const cases = [
    { name: 'free', d: icon, type: 'switch', to: [150, 102], keep: false },
    { name: 'kept proportion', d: { ...icon, scaleFactorWidth: 2 }, type: 'switch', to: [200, 102], keep: true },
    { name: 'text', d: { title: 'Porch', scaleFactor: 1, scaleFactorWidth: 1, scaleFactorHeight: 1 }, type: 'label', to: [0, 44], keep: true },
  ];
  for (const c of cases) {
    const d = JSON.parse(JSON.stringify(c.d));
    assert.equal(M.factorsAfterResize(d, c.type, c.to[0] || 1, c.to[1], c.keep), true);
    const z = M.size(d, c.type);
    if (c.type === 'label') assert.equal(z.height, 44, c.name);
    else assert.deepEqual([z.width, z.height], c.to, c.name);
  }
  for (const bad of [[0, 10], [10, -1], [NaN, 10], [Infinity, 10]]) {
    const d = JSON.parse(JSON.stringify(icon));
    assert.equal(M.factorsAfterResize(d, 'switch', bad[0], bad[1], false), false, String(bad));
    assert.deepEqual([d.scaleFactor, d.scaleFactorWidth, d.scaleFactorHeight], [0.5, 1, 1]);
  }
});

test('zoom: fit, steps between 0.2 and 4, the grid snap at the start of a drag', () => {
  const { ctx } = mapped();
  const M = ctx.MapEditor;
  assert.equal(M.fitZoom({ w: 800, h: 600 }, { width: 1024, height: 768 }), 0.75);
  assert.equal(M.fitZoom({ w: 100, h: 100 }, { width: 10000, height: 10000 }), 0.2);
  assert.equal(M.fitZoom({ w: 9000, h: 9000 }, { width: 100, height: 100 }), 4);
  assert.deepEqual([1, 3.5, 4].map((z) => M.stepZoom(z, 1)), [1.25, 4, 4]);
  assert.deepEqual([1, 0.25, 0.2].map((z) => M.stepZoom(z, -1)), [0.8, 0.2, 0.2]);
  const snaps = [[31, 40], [29, 20], [30, 20], [40, 40], [0, 0]];
  for (const [v, want] of snaps) assert.equal(M.snapStart(v, 20), want, String(v));
});

// ---- the pointer on a page ----

test('dragging: off-grid starts snap, positions never go below 0, no right limit, one undo step', () => {
  const s = mapped();
  const [a, b] = place(s, [['Lamp', 31, 29], ['Fan', 300, 300]]);
  s.e.activeTab().map.setup.grid = { size: 20, max: 100, active: true };
  s.e.selectedShapes = [a.id, b.id];
  s.timers.run();
  s.press();
  assert.equal(s.me.down({ id: a.id, point: { x: 40, y: 40 }, mods: {} }), 'move');
  s.me.move({ dx: 5, dy: 0, phase: 'start' });
  assert.deepEqual(xs([a, b]), [[40, 20], [300, 300]], 'the start snaps 31 -> 40 and 29 -> 20');
  s.me.move({ dx: -200, dy: 0, phase: 'move' });
  s.timers.run();
  s.me.move({ dx: 5000, dy: 0, phase: 'move' });
  s.timers.run();
  s.me.move({ dx: -70, dy: 10, phase: 'end' });
  s.release();
  assert.deepEqual(xs([a, b]), [[0, 40], [240, 320]], 'x -30 stays at 0');
  s.e.selectedShapes = [b.id];
  s.press();
  s.me.down({ id: b.id, point: { x: 250, y: 320 }, mods: {} });
  s.me.move({ dx: 4760, dy: 0, phase: 'start' });
  s.me.move({ dx: 4760, dy: 0, phase: 'end' });
  s.release();
  assert.equal(b.x, 5000, 'x 5000 on a 1024 page stays 5000');
  assert.equal(s.e.undo(), true);
  const live = s.e.activeTab().map.components.list;
  assert.deepEqual(xs(live), [[0, 40], [240, 320]], 'one undo takes back the whole second drag');
  assert.equal(s.e.undo(), true);
  assert.deepEqual(xs(s.e.activeTab().map.components.list), [[31, 29], [300, 300]], 'and one more the first, snap included');
});

test('selection: groups, Ctrl toggles, a click narrows, the marquee skips locked widgets, Alt cycles', () => {
  const s = mapped();
  const [a, b, c, d] = place(s, [['Lamp', 0, 0], ['Fan', 20, 20], ['Door', 40, 40], ['Heater', 600, 400]]);
  a.group = 1; b.group = 1;
  const sel = () => [...s.e.selectedShapes].sort();
  const ids = (...l) => l.map((x) => x.id).sort();
  s.me.down({ id: a.id, point: { x: 1, y: 1 }, mods: {} });
  s.me.click({ id: a.id, point: { x: 1, y: 1 }, mods: {}, mode: 'move' });
  assert.deepEqual(sel(), ids(a, b), 'a click takes the group');
  s.me.down({ id: d.id, point: { x: 601, y: 401 }, mods: { ctrl: true } });
  assert.deepEqual(sel(), ids(a, b, d), 'Ctrl adds');
  s.me.down({ id: a.id, point: { x: 1, y: 1 }, mods: { ctrl: true } });
  s.me.click({ id: a.id, point: { x: 1, y: 1 }, mods: { ctrl: true }, mode: 'move' });
  assert.deepEqual(sel(), ids(d), 'Ctrl on a selected member removes its group');
  s.me.setSelection([a.id, b.id, d.id]);
  s.me.down({ id: d.id, point: { x: 601, y: 401 }, mods: {} });
  s.me.click({ id: d.id, point: { x: 601, y: 401 }, mods: {}, mode: 'move' });
  assert.deepEqual(sel(), ids(d), 'a plain click on a member of a larger selection narrows it');
  c.locked = true;
  assert.equal(s.me.down({ id: c.id, point: { x: 41, y: 41 }, mods: {} }), 'marquee', 'a locked widget starts a marquee');
  s.me.marquee({ box: { x: -5, y: -5, width: 300, height: 300 }, mods: {}, phase: 'end' });
  assert.deepEqual(sel(), ids(a, b), 'the marquee skips the locked one');
  s.me.click({ id: c.id, point: { x: 41, y: 41 }, mods: {}, mode: 'marquee' });
  assert.deepEqual(sel(), ids(c), 'a plain click selects the locked widget');
  s.me.click({ id: undefined, point: { x: 900, y: 700 }, mods: {}, mode: 'marquee' });
  assert.deepEqual(sel(), [], 'a click on empty space clears');
  // Alt+click on a stack of three: the second, then the third
  c.locked = false; a.group = 0; b.group = 0;
  const stack = place(s, [['Pump', 0, 0], ['Dimmer', 0, 0]]);
  const under = [stack[1], stack[0], c, b, a].filter((x) => [0, 20, 40].includes(x.x) && x.x < 10);
  s.me.setSelection([stack[1].id]);
  s.me.down({ id: stack[1].id, point: { x: 5, y: 5 }, mods: { alt: true } });
  assert.deepEqual(sel(), [under[1].id]);
  s.me.down({ id: stack[1].id, point: { x: 5, y: 5 }, mods: { alt: true } });
  assert.deepEqual(sel(), [under[2].id]);
});

test('view depth: new widgets go in at the depth, hidden ones cannot be picked, removal lowers it', () => {
  const s = mapped();
  const [a, b, c] = place(s, [['Lamp', 0, 0], ['Fan', 200, 0], ['Door', 400, 0]]);
  s.me.setSelection([a.id, c.id]);
  s.me.setDepth(2);
  assert.deepEqual([...s.e.selectedShapes], [a.id], 'the selection keeps only widgets under the depth');
  assert.equal(s.me.down({ id: c.id, point: { x: 401, y: 1 }, mods: {} }), 'marquee', 'a hidden widget is not picked');
  const [n] = place(s, [['Pump', 600, 0]]);
  const list = s.e.activeTab().map.components.list;
  assert.deepEqual([...list].map((x) => x.id), [a.id, b.id, n.id, c.id], 'inserted at the depth, before the hidden one');
  assert.equal(s.me.depth(), 3);
  s.me.setSelection([a.id]);
  s.me.remove();
  assert.equal(s.me.depth(), 2);
  assert.deepEqual([...s.me.state().shapes].map((x) => x.id), [b.id, n.id]);
  // a paste goes in at the depth too
  const [p] = s.e.pasteShapes([s.ctx.UIComponents.stripIds(list[0].toJSON())]);
  assert.deepEqual([...list].map((x) => x.id), [b.id, n.id, p.id, c.id], 'pasted in front of the shown ones, behind the hidden one');
  assert.equal(s.me.depth(), 3);
});

// Ctrl+C, Ctrl+X, Ctrl+V on the page act on the selected widgets, never on the page or its menu.
const clipKeyCases = [
  { name: 'copy then paste: copies of both, one grid step off, selected; pages and menus unchanged',
    keys: ['c', 'v'], select: (a, b) => [a, b], want: { shapes: 5, pasted: 2, offset: 10, clip: 2 } },
  { name: 'paste twice: the second copy one more step off',
    keys: ['c', 'v', 'v'], select: (a) => [a], want: { shapes: 5, pasted: 1, offset: 20, clip: 1 } },
  { name: 'cut takes the members of the selection\'s group; paste puts them back where they were',
    keys: ['x', 'v'], select: (a, b, c) => [c], want: { shapes: 3, pasted: 2, offset: 0, clip: 2 } },
  { name: 'nothing selected: copy does nothing and leaves the clipboard',
    keys: ['c'], select: () => [], want: { shapes: 3, pasted: 0, clip: 'kept' } },
];
for (const c of clipKeyCases) {
  test('map page keys: ' + c.name, () => {
    const s = mapped();
    const [a, b, d] = place(s, [['Lamp', 0, 0], ['Fan', 200, 0], ['Door', 400, 0]]);
    d.group = 4; b.group = 4;
    s.clipboard.ZM_Editor_COPY_ELEMENT = { struct: { data: { title: 'Old' } }, parent_id: 'icons-tabs' };
    s.me.setSelection(c.select(a, b, d).map((x) => x.id));
    const before = { icons: s.e.icons.list.length, tabs: s.e.activeIcon().tabs.list.length, tab: s.e.activeTab().id };
    const prior = [...s.e.activeTab().map.components.list].map((x) => x.id);
    let copied;
    for (const k of c.keys) {
      const key = s.ctx.MapEditor.key({ key: k, ctrlKey: true });
      s.me.command(key.name, key.mods);
      if (k !== 'v') copied = plain(s.clipboard.ZM_Editor_COPY_ELEMENT);
      s.timers.run();
    }
    const list = [...s.e.activeTab().map.components.list];
    assert.equal(list.length, c.want.shapes);
    assert.deepEqual([s.e.icons.list.length, s.e.activeIcon().tabs.list.length, s.e.activeTab().id], [before.icons, before.tabs, before.tab]);
    if (c.want.clip === 'kept') {
      assert.equal(copied.parent_id, 'icons-tabs');
      return;
    }
    assert.equal(copied.parent_id, 'map-content');
    assert.equal(copied.struct.length, c.want.clip);
    const fresh = list.filter((x) => !prior.includes(x.id));
    const last = fresh.slice(-c.want.pasted);
    assert.deepEqual([...s.e.selectedShapes], last.map((x) => x.id), 'the pasted widgets are the selection');
    const src = copied.struct;
    assert.deepEqual(last.map((x) => [x.data.UId, x.x, x.y]), src.map((j) => [j.data.UId, j.x + c.want.offset, j.y + c.want.offset]));
  });
}

test('tools: distribute, align, move back and front with Ctrl, group', () => {
  const s = mapped();
  const [a, b, c] = place(s, [['Lamp', 0, 0], ['Fan', 200, 30], ['Door', 400, 60]]);
  for (const sh of [a, b, c]) { sh.width = 0; sh.height = 10; }
  a.x = 0; b.x = 10; c.x = 100;
  s.me.setSelection([a.id, b.id, c.id]);
  assert.equal(s.me.command('distributeH'), true);
  assert.equal(b.x, 50, 'centres 0, 10, 100: the middle goes to 50');
  s.me.layout(a, true); s.me.layout(b, true); s.me.layout(c, true);
  s.me.setSelection([b.id]);
  s.me.command('alignRight');
  assert.equal(b.x, 1024 - b.width, 'one widget aligns to the page');
  s.me.setSelection([a.id, c.id]);
  s.me.command('alignTop');
  assert.deepEqual([a.y, c.y], [0, 0]);
  const order = () => [...s.e.activeTab().map.components.list].map((x) => x.id);
  s.me.setSelection([a.id]);
  s.me.command('moveFront');
  assert.deepEqual(order(), [b.id, a.id, c.id]);
  s.me.setSelection([c.id]);
  s.me.command('moveBack', { ctrl: true });
  assert.deepEqual(order(), [c.id, b.id, a.id]);
  s.me.command('moveBack');
  assert.deepEqual(order(), [c.id, b.id, a.id], 'already at the back: nothing moves');
  s.me.setSelection([a.id, b.id]);
  assert.deepEqual([s.me.enabled().group, s.me.enabled().distributeH], [true, false]);
  s.me.command('group');
  assert.ok(a.group > 0 && a.group === b.group);
  s.timers.run();
  s.e.undo();
  assert.ok(!s.e.activeTab().map.components.list.find((x) => x.id === a.id).group, 'grouping is one undo step');
});

test('keys: Tab in reading order, arrows by the grid step or 1 pixel, Ctrl+A within the depth', () => {
  const s = mapped();
  const [a, b, c] = place(s, [['Lamp', 0, 50], ['Fan', 50, 0], ['Door', 0, 0]]);
  const key = (k, mods = {}) => s.ctx.MapEditor.key({ key: k, ctrlKey: !!mods.ctrl, shiftKey: !!mods.shift, altKey: false });
  const seen = [];
  s.me.setSelection([]);
  for (let i = 0; i < 4; i++) { s.me.command(key('Tab').name); seen.push(s.e.selectedShapes[0]); }
  assert.deepEqual(seen, [c.id, b.id, a.id, c.id], '(0,0), (50,0), (0,50), then round again');
  s.e.activeTab().map.setup.grid = { size: 20, active: true };
  const k = key('ArrowRight');
  s.me.command(k.name, k.mods);
  assert.equal(c.x, 20);
  const k2 = key('ArrowDown', { shift: true });
  s.me.command(k2.name, k2.mods);
  assert.equal(c.y, 1);
  const names = [['z', { ctrl: true }, 'undo'], ['Z', { ctrl: true, shift: true }, 'redo'], ['G', { ctrl: true, shift: true }, 'ungroup'],
    ['0', { ctrl: true }, 'fit'], ['+', { ctrl: true }, 'zoomIn'], ['Delete', {}, 'remove'], ['Tab', { shift: true }, 'previous'], ['q', {}, undefined]];
  for (const [kk, m, want] of names) assert.equal((key(kk, m) || {}).name, want, kk);
  s.me.setDepth(2);
  s.me.command('selectAll');
  assert.deepEqual([...s.e.selectedShapes], [a.id, b.id]);
});

test('pages: numbered titles, the canvas size, the first default; scroll positions per page', () => {
  const s = mapped();
  s.map.data.canvas = plainIn(s.ctx, { w: 800, h: 480 });
  const t1 = s.me.addPage({ title: 'Floor 1' });
  const t2 = s.me.addPage({ title: 'Floor 4' });
  assert.deepEqual([t1.data.title, t2.data.title], ['Floor 2', 'Floor 5'], 'above 1 the number + 1, else the count + 1');
  assert.deepEqual(plain(t1.map.setup.container).width, 800);
  const defaults = s.e.icons.list[0].tabs.list.filter((t) => t.data.isDefaultTab);
  assert.equal(defaults.length, 1);
  s.me.keepScroll({ x: 12.4, y: 30 });
  s.e.selectIconTab(0);
  assert.deepEqual(plain(s.me.scrollOf()), { x: 0, y: 0 });
  s.e.selectIconTab(2);
  assert.deepEqual(plain(s.me.scrollOf()), { x: 12, y: 30 });
  const stored = JSON.parse(s.session.getItem('map_editor_scroll_pos'));
  assert.deepEqual(Object.keys(stored), [s.map.data.id + '-0-2']);
  s.session.setItem('map_editor_scroll_pos', JSON.stringify({ [s.map.data.id + '-0-0']: 75 }));
  s.e.selectIconTab(0);
  assert.deepEqual(plain(s.me.scrollOf()), { x: 0, y: 75 }, 'a bare number is the vertical position');
  s.session.setItem('map_editor_scroll_pos', '{not json');
  assert.deepEqual(plain(s.me.scrollOf()), { x: 0, y: 0 });
});

test('page setup: colours as rgba with whole numbers, grid size 1 to 100, hostile image paths draw nothing', () => {
  const s = mapped();
  const M = s.ctx.MapEditor;
  const colours = [['#ff8000', 'rgba(255,128,0,1)'], ['rgb(1.4, 2, 300)', 'rgba(1,2,255,1)'], ['red', undefined], ['', undefined]];
  for (const [v, want] of colours) assert.equal(M.rgba(v), want, v);
  assert.equal(M.hex('rgba(null,0,0,1)'), '#000000');
  assert.equal(s.me.setSetup('gridSize', 0), false);
  assert.equal(s.me.setSetup('gridSize', 25), true);
  assert.deepEqual(plain(s.prefsSet.pop()), ['grid', [25, 25]]);
  const paths = [
    ['../project/assets/img/templates/room.png', { file: '../project/assets/img/templates/room.png' }],
    ['./assets/icons/a.png', { file: './assets/icons/a.png' }],
    ['data:image/png;base64,iVBORw0KGgo=', { data: 'data:image/png;base64,iVBORw0KGgo=' }],
    ['../project/assets/img/../../../etc/passwd', undefined], ['/etc/passwd', undefined], ['file:///etc/passwd', undefined],
    ['data:text/html;base64,PGI+', undefined], ['../project/assets/img/%2e%2e/x.png', undefined], ['javascript:alert(1)', undefined],
    ['../project/assets/img\\..\\x.png', undefined],
  ];
  for (const [p, want] of paths) assert.deepEqual(plain(M.safeImage(p)), want, p);
  s.e.activeTab().map.setup.container.background.image = '/etc/passwd';
  assert.equal(s.me.state().page.image, '');
});

// ---- the page view in a document ----

function viewed(s) {
  const dom = new JSDOM('<!DOCTYPE html><div id="main"></div>', { runScripts: 'outside-only' });
  dom.window.eval(fs.readFileSync(JQUERY, 'utf8'));
  const ctx = s.ctx;
  ctx.jQuery = dom.window.jQuery;
  ctx.document = dom.window.document;
  run(ctx, 'js/View/ZM_UI/UITitles.js');
  run(ctx, 'js/View/ZM_UI/UIMapView.js');
  const events = [];
  const on = { surface: {} };
  for (const k of ['menu', 'menuOptions', 'tab', 'addTab', 'tabOptions', 'tabMove', 'context', 'tool', 'box', 'setup', 'depth', 'zoom', 'scroll']) on[k] = (...a) => events.push([k, ...a]);
  for (const k of ['move', 'resize', 'marquee', 'click', 'dblclick', 'context', 'hover']) on.surface[k] = (a) => events.push([k, a]);
  on.surface.down = (a) => { events.push(['down', a]); return s.nextMode; };
  const v = new ctx.InterfaceEditorMapView(dom.window.jQuery(dom.window.document.getElementById('main')), on, (t) => t);
  return { v, doc: dom.window.document, window: dom.window, events };
}

test('the view: menus, tabs and titles as text, tool states, a shape per widget', () => {
  const s = mapped();
  const [a] = place(s, [['Lamp', 10, 20], ['Note', 200, 20]]);
  s.comps.Note.data.setParamVal('name', '<img src=x onerror=alert(1)>');
  const note = s.e.activeTab().map.components.list[1];
  note.data.title = '<b>x</b>';
  note.width = undefined;
  s.e.activeTab().data.title = '<i>Kitchen</i>';
  const { v, doc } = viewed(s);
  s.me.setSelection([a.id]);
  v.render(s.me.state());
  assert.deepEqual([...doc.querySelectorAll('.zm-mv-tab-title')].map((t) => t.textContent), ['<i>Kitchen</i>']);
  assert.equal(doc.querySelectorAll('.zm-mv-tab.zm-mv-add').length, 1);
  assert.equal(doc.querySelectorAll('.dg-shape').length, 2);
  const title = doc.querySelector('.dg-shape[data-id="' + note.id + '"] text');
  assert.equal(title.textContent, '<b>x</b>');
  assert.equal(doc.querySelectorAll('.dg-shape b, .zm-mv-tab i, img').length, 0, 'no markup from titles');
  assert.equal(doc.querySelectorAll('.dg-handle').length, 8, 'one selected widget: eight handles');
  const h = doc.querySelector('.dg-handle');
  const onScreen = (k) => Math.round(Number(h.getAttribute(k)) * v.surface.zoom * 1000) / 1000;
  assert.deepEqual([onScreen('width'), onScreen('height')], [10, 10], 'handles are 10 x 10 on screen at any zoom');
  const tool = (c) => doc.querySelector('.zm-mv-tool[data-cmd="' + c + '"]');
  assert.deepEqual([tool('alignLeft').disabled, tool('distributeH').disabled, tool('group').disabled], [false, true, true]);
  assert.equal(doc.querySelector('.zm-mv-box-input[data-key="x"]').value, '10');
  assert.equal(doc.querySelector('.zm-mv-grid').value, '10');
  const labels = s.me.hoverLabel(a.id);
  assert.equal(labels, 'Lamp (UID: ' + s.comps.Lamp.data.UId + ')');
  v.destroy();
});

test('a widget hidden with the structure tree\'s eye is drawn greyed; the page data is unchanged', () => {
  const s = mapped();
  const [a, b] = place(s, [['Lamp', 10, 20], ['Fan', 200, 20]]);
  s.me.state();
  const before = JSON.stringify(s.e.getJSON());
  s.me.env.hidden = (id) => id === b.id;
  const { v, doc } = viewed(s);
  const st = s.me.state();
  assert.deepEqual([...st.shapes].map((x) => [x.id, x.greyed]), [[a.id, false], [b.id, true]]);
  v.render(st);
  assert.equal(doc.querySelector('.dg-shape[data-id="' + b.id + '"]').classList.contains('zm-mv-greyed'), true);
  assert.equal(doc.querySelector('.dg-shape[data-id="' + a.id + '"]').classList.contains('zm-mv-greyed'), false);
  assert.equal(JSON.stringify(s.e.getJSON()), before);
  v.destroy();
});

// A click redraws the column and the tabs: the second click of a double click counts, whatever element it lands on.
const clickCases = [
  { name: 'a click on a primary menu selects it', sel: '.zm-mv-menu', detail: 1, want: ['menu', 0] },
  { name: 'the second click on a primary menu opens its options', sel: '.zm-mv-menu', detail: 2, want: ['menuOptions', 0] },
  { name: 'the primary menu\'s cog opens its options', sel: '.zm-mv-menu .zm-mv-cog', detail: 1, want: ['menuOptions', 0] },
  { name: 'a click on a tab shows its page', sel: '.zm-mv-tab:not(.zm-mv-add)', detail: 1, want: ['tab', 0] },
  { name: 'the second click on a tab opens "Page options"', sel: '.zm-mv-tab:not(.zm-mv-add)', detail: 2, want: ['tabOptions', 0] },
  { name: 'the tab\'s cog opens "Page options"', sel: '.zm-mv-tab .zm-mv-cog', detail: 1, want: ['tabOptions', 0] },
  { name: 'the "+" tab adds a page, however often clicked', sel: '.zm-mv-add', detail: 2, want: ['addTab'] },
];
for (const c of clickCases) {
  test('menu column and tabs: ' + c.name, () => {
    const s = mapped();
    const { v, window: w, doc, events } = viewed(s);
    v.render(s.me.state());
    const el = doc.querySelector(c.sel);
    assert.ok(el, c.sel);
    el.dispatchEvent(new w.MouseEvent('click', { bubbles: true, detail: c.detail }));
    assert.deepEqual(events, [c.want]);
    assert.equal(doc.querySelector('.zm-mv-menu .zm-mv-cog').title, 'Primary menu options');
    v.destroy();
  });
}

test('menu column and tabs: a right click opens the editor\'s menu for the row and the element under the pointer', () => {
  const s = mapped();
  const { v, window: w, doc, events } = viewed(s);
  v.render(s.me.state());
  const right = (el) => el.dispatchEvent(new w.MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 }));
  right(doc.querySelector('.zm-mv-menu .zm-mv-menu-title'));
  right(doc.querySelector('.zm-mv-tab:not(.zm-mv-add)'));
  right(doc.querySelector('.zm-mv-add'));
  assert.deepEqual(events.map((e) => e.slice(0, 3)), [['context', 'icons', s.e.icons.list[0].id], ['context', 'pagetabs', s.e.activeTab().id],
    ['context', 'pagetabs', undefined]]);
  assert.ok(events.every((e) => e[3] && e[3].defaultPrevented), 'the page\'s own menu stays closed');
  v.destroy();
});

test('the surface: a short press is a click, past 4 pixels a move, a handle a resize, empty space a marquee', () => {
  const s = mapped();
  const [a] = place(s, [['Lamp', 100, 100]]);
  const { v, window: w, doc, events } = viewed(s);
  s.me.zoom = 1;
  s.me.setSelection([a.id]);
  v.render(s.me.state());
  const svg = v.surface.svg;
  const mouse = (type, x, y, extra = {}) => (type === 'mousedown' ? svg : doc).dispatchEvent(new w.MouseEvent(type, Object.assign({ clientX: x, clientY: y, bubbles: true, button: 0 }, extra)));
  s.nextMode = 'move';
  mouse('mousedown', 120, 120); mouse('mousemove', 122, 121); mouse('mouseup', 122, 121);
  assert.deepEqual(events.map((e) => e[0]), ['down', 'click']);
  assert.equal(events[0][1].id, a.id);
  events.length = 0;
  mouse('mousedown', 120, 120); mouse('mousemove', 130, 120); mouse('mousemove', 150, 140); mouse('mouseup', 150, 140);
  assert.deepEqual(events.filter((e) => e[0] === 'move').map((e) => [e[1].phase, e[1].dx, e[1].dy]), [['start', 10, 0], ['move', 30, 20], ['end', 30, 20]]);
  events.length = 0;
  s.nextMode = 'resize';
  const se = { x: a.x + a.width, y: a.y + a.height };
  mouse('mousedown', se.x + 3, se.y - 3); mouse('mousemove', se.x + 20, se.y + 10, { shiftKey: true }); mouse('mouseup', se.x + 20, se.y + 10, { shiftKey: true });
  const r = events.filter((e) => e[0] === 'resize');
  assert.equal(events[0][1].handle, 'se');
  assert.equal(r.length, 2);
  assert.equal(r[1][1].keep, true, 'Shift keeps the proportion');
  assert.ok(Math.abs(r[1][1].bounds.width / r[1][1].bounds.height - a.width / a.height) < 1e-9);
  events.length = 0;
  s.nextMode = 'marquee';
  mouse('mousedown', 600, 600); mouse('mousemove', 650, 620); mouse('mouseup', 700, 650);
  const m = events.filter((e) => e[0] === 'marquee');
  assert.deepEqual(plain(m[m.length - 1][1].box), { x: 600, y: 600, width: 100, height: 50 });
  // the middle button pans and its press is kept from the page (no primary-selection paste)
  const mid = new w.MouseEvent('mousedown', { clientX: 10, clientY: 10, bubbles: true, cancelable: true, button: 1 });
  svg.dispatchEvent(mid);
  assert.equal(mid.defaultPrevented, true);
  const aux = new w.MouseEvent('auxclick', { bubbles: true, cancelable: true, button: 1 });
  svg.dispatchEvent(aux);
  assert.equal(aux.defaultPrevented, true);
  mouse('mouseup', 10, 10, { button: 1 });
  v.destroy();
  assert.equal(doc.querySelector('svg'), null);
});

test('the hover label: name and UId, the KNX addresses on a KNX gateway, none while several are selected', () => {
  const s = mapped();
  const [a, b] = place(s, [['Lamp', 10, 10], ['Fan', 200, 10]]);
  const knx = s.m.addGateway();
  knx.data.setProtocol('knx3');
  const ghost = s.m.addGateway();
  ghost.data.setProtocol('ghost');
  const c = s.comps.Lamp.data;
  const head = 'Lamp (UID: ' + c.UId + ')';
  const cases = [
    { gw: knx, wr: '1/2/3', fb: '1/2/4', want: head + ' wr: 1/2/3 - fb: 1/2/4', note: 'KNX with both addresses' },
    { gw: knx, wr: '1/2/3', fb: '//', want: head + ' wr: 1/2/3', note: 'write address only' },
    { gw: knx, wr: '//', fb: '1/2/4', want: head + ' fb: 1/2/4', note: 'feedback address only' },
    { gw: knx, wr: '', fb: undefined, want: head, note: 'KNX without addresses' },
    { gw: ghost, wr: '1/2/3', fb: '1/2/4', want: head, note: 'not on a KNX gateway' },
    { gw: knx, wr: '1/2/3', fb: '1/2/4', several: true, want: '', note: 'several widgets selected' },
  ];
  for (const t of cases) {
    c.setParamVal('gateway', t.gw);
    c.setParamVal('knx3/write-address', t.wr);
    c.setParamVal('knx3/feedback-address', t.fb);
    s.me.setSelection(t.several ? [a.id, b.id] : [a.id]);
    assert.equal(s.me.hoverLabel(a.id), t.want, t.note);
  }
  s.me.setSelection([]);
  assert.equal(s.me.hoverLabel(undefined), '', 'nothing under the pointer');
  // the label goes onto the surface as text
  c.setParamVal('name', '<b>Lamp</b>');
  const { v, doc } = viewed(s);
  v.render(s.me.state());
  v.surface.setLabel(s.me.hoverLabel(a.id));
  v.surface.setHover(a.id);
  const label = doc.querySelector('.dg-label');
  assert.equal(label.textContent, '<b>Lamp</b> (UID: ' + c.UId + ') wr: 1/2/3 - fb: 1/2/4');
  assert.equal(label.children.length, 0);
  v.destroy();
});

test('"Select file": the copy becomes the background in one undo step; a cancelled or failed pick changes nothing', async () => {
  const s = mapped();
  let answer;
  const copies = [];
  const alerts = [];
  s.me.env.alert = (t) => alerts.push(t);
  const results = {
    '/home/u/floor.png': { path: '../project/assets/img/templates/floor (2).png' },
    '/home/u/notes.txt': { error: 'name' },
    '/home/u/locked.png': { error: 'copy' },
  };
  s.me.env.images = { choose: () => (answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer)),
    copy: (src) => { copies.push(src); return results[src]; } };
  const bg = () => s.e.activeTab().map.setup.container.background.image || '';
  const cases = [
    { pick: '', want: '', copied: 0, alerts: 0, note: 'a cancelled dialog copies nothing' },
    { pick: new Error('dialog failed'), want: '', copied: 0, alerts: 0, note: 'a failed dialog copies nothing' },
    { pick: '/home/u/notes.txt', want: '', copied: 1, alerts: 1, note: 'no image file' },
    { pick: '/home/u/locked.png', want: '', copied: 1, alerts: 1, note: 'the copy failed' },
    { pick: '/home/u/floor.png', want: '../project/assets/img/templates/floor (2).png', copied: 1, alerts: 0, note: 'the stored path' },
    { pick: '', want: '../project/assets/img/templates/floor (2).png', copied: 0, alerts: 0, note: 'a cancel keeps the picture' },
  ];
  for (const c of cases) {
    answer = c.pick;
    const [n, k] = [copies.length, alerts.length];
    const steps = s.e.history.steps.length;
    await s.me.chooseBackground();
    s.timers.run();
    assert.equal(bg(), c.want, c.note);
    assert.equal(copies.length - n, c.copied, c.note);
    assert.equal(alerts.length - k, c.alerts, c.note);
    assert.equal(s.e.history.steps.length - steps, c.copied && c.want !== '' ? 1 : 0, c.note + ': undo steps');
  }
  assert.deepEqual(alerts, ['Only image files can be a background', "Can't copy the image into the project"]);
  assert.equal(s.me.state().page.image, '../project/assets/img/templates/floor (2).png', 'drawn through the file address');
  s.e.undo();
  assert.equal(bg(), '', 'one undo step takes it back');
  s.e.redo();
  assert.equal(bg(), '../project/assets/img/templates/floor (2).png');
  // "x" removes it; "Visible" hides it without removing it
  assert.equal(s.me.setSetup('visible', false), true);
  assert.equal(s.me.state().page.image, '');
  assert.equal(bg(), '../project/assets/img/templates/floor (2).png');
  s.me.setSetup('visible', true);
  assert.equal(s.me.setSetup('image', ''), true);
  assert.equal(bg(), '');
  for (const bad of ['../project/assets/img/../../x.png', '../project/assets/img/templates/./x.png', '/etc/passwd', './assets/x.png']) {
    assert.equal(s.me.setSetup('image', bad), false, bad);
  }
  assert.equal(bg(), '');
});

test('the untranslated flag: on widgets (side min(0.4 x height, 8)) and page tabs whose title lacks the active language', () => {
  const s = mapped();
  const [a, b, c] = place(s, [['Lamp', 0, 0], ['Fan', 200, 0], ['Door', 400, 0]]);
  const u = s.m.getSelectUser();
  u.data.titlesLocale = 'en-GB';
  const shapes = s.e.activeTab().map.components.list;
  shapes[1].data.titles = plainIn(s.ctx, { 'it-IT': 'Ventola' });
  shapes[2].data.title = '';
  s.me.addPage({ title: 'Kitchen' });
  s.e.selectIconTab(0);
  s.timers.run();
  const tabs = s.e.activeIcon().tabs;
  tabs.list[1].data.titles = plainIn(s.ctx, { 'it-IT': 'Cucina' });
  let lang = 'it-IT';
  s.me.env.language = () => lang;
  const flags = () => [...s.me.state().shapes].map((x) => x.untranslated);
  const tabFlags = () => [...s.me.state().tabs].map((x) => x.untranslated);
  assert.deepEqual(flags(), [true, false, false], 'a title without its Italian text; an empty title needs none');
  assert.deepEqual(tabFlags(), [true, false]);
  assert.deepEqual([...s.me.state().tabs].map((x) => x.title), [tabs.list[0].data.title, 'Cucina'], 'titles in the active language');
  assert.deepEqual([...s.me.state().shapes].map((x) => x.look.title), [shapes[0].data.title, 'Ventola', '']);
  lang = 'en-GB';
  assert.deepEqual(flags(), [false, false, false], 'the titles language needs no translation');
  assert.deepEqual(tabFlags(), [false, false]);
  assert.equal(s.me.state().tabs[1].title, 'Kitchen');
  lang = 'it-IT';
  const { v, doc } = viewed(s);
  v.render(s.me.state());
  const flag = doc.querySelectorAll('.dg-shape[data-id="' + a.id + '"] .zm-mv-flag rect');
  assert.equal(flag.length, 2);
  assert.equal(doc.querySelectorAll('.zm-mv-flag').length, 1, 'only the untranslated widget');
  assert.equal(doc.querySelector('.zm-mv-flag > title').textContent, 'Title not translated', 'the widget flag has its tool tip');
  const tabFlag = doc.querySelectorAll('.zm-mv-tab .zm-mv-tab-flag');
  assert.equal(tabFlag.length, 1);
  assert.equal(tabFlag[0].closest('.zm-mv-tab').getAttribute('data-index'), '0');
  assert.equal(tabFlag[0].previousElementSibling.className, 'zm-mv-tab-title', 'beside the title');
  assert.equal(tabFlag[0].title, 'Title not translated');
  assert.deepEqual([...tabFlag[0].querySelectorAll('svg')].map((e) => [e.getAttribute('width'), e.getAttribute('height')]), [['6', '8']]);
  // the flag's side follows the widget's height up to 8 pixels
  for (const [h, side] of [[5, 2], [12.5, 5], [20, 8], [102, 8]]) {
    const g = doc.createElementNS('http://www.w3.org/2000/svg', 'g');
    s.ctx.InterfaceEditorMapView.draw({ width: 50, height: h, untranslated: true, look: { kind: 'text', title: 'x' } }, g, doc);
    const r = [...g.querySelectorAll('.zm-mv-flag rect')].map((e) => ['x', 'y', 'width', 'height'].map((k) => Number(e.getAttribute(k))));
    assert.deepEqual(r, [[0, 0, side * 0.15, side], [side * 0.15, 0, side * 0.65, side * 0.5]], 'height ' + h);
  }
  assert.ok(b && c);
  v.destroy();
});

test('bulk edit: the fields every widget has with the last one\'s values, only changed ones written, colour into the icons, one step', () => {
  const s = mapped();
  const [lamp, fan, note] = place(s, [['Lamp', 0, 0], ['Fan', 200, 0], ['Note', 400, 0]]);
  s.e.set(lamp.id, plainIn(s.ctx, { userGroup: 'kids', bold: true, hideIconComponent: 'never' }));
  s.e.set(fan.id, plainIn(s.ctx, { userGroup: 'adults', bold: false, hideIconComponent: 'never' }));
  s.timers.run();
  const calls = [];
  s.me.env.edit = (x) => { calls.push(['edit', x.id]); return true; };
  s.me.env.bulkEdit = (req) => { calls.push(['bulk', plain(req)]); return true; };
  s.me.setSelection([lamp.id]);
  s.me.command('edit');
  s.me.setSelection([lamp.id, fan.id]);
  s.me.command('edit');
  assert.deepEqual(calls[0], ['edit', lamp.id], 'one widget: its own window');
  const req = calls[1][1];
  assert.equal(calls[1][0], 'bulk', 'several: the bulk window');
  assert.equal(req.title, '2 components options');
  assert.equal(req.mode, 'map');
  assert.equal(req.fields.userGroup, 'adults', 'the last selected widget\'s value');
  assert.equal(req.fields.bold, false);
  assert.ok(!('icon' in req.fields), 'the icon is offered as its colour and enabling');
  assert.deepEqual(req.fields.color, { R: 255, G: 255, B: 255 });
  assert.equal(req.fields.enableColors, false);
  assert.ok(!('title' in req.fields) && !('UId' in req.fields), 'no per-widget fields');
  const before = (x) => plain(x.data);
  const was = [lamp, fan, note].map(before);
  const steps = s.e.history.steps.length;
  assert.equal(s.me.bulkApply([lamp.id, fan.id], plainIn(s.ctx, { hideIconComponent: 'bulk-itself', color: { R: 10, G: 20, B: 30 }, scaleFactor: 2 })), true);
  s.timers.run();
  assert.equal(s.e.history.steps.length, steps + 1, 'one undo step');
  for (const [sh, i] of [[lamp, 0], [fan, 1]]) {
    const d = plain(sh.data);
    assert.equal(d.hideIconComponent, String(d.UId), '"bulk-itself" is each widget\'s own UId');
    assert.deepEqual(d.icon.color, { R: 10, G: 20, B: 30 });
    assert.deepEqual(d.icons[d.selected_icon || 0].color, { R: 10, G: 20, B: 30 }, 'the selected entry of icons too');
    assert.ok(!('color' in d), 'a widget with an icon keeps no colour of its own');
    assert.equal(d.userGroup, was[i].userGroup, 'unchanged fields stay as they differed');
    assert.equal(d.scaleFactor, 2);
    assert.equal(sh.width, s.ctx.MapEditor.size(JSON.parse(JSON.stringify(d)), 'switch').width, 'the size follows the new factor');
  }
  assert.deepEqual(plain(note.data), was[2], 'an unselected widget is untouched');
  assert.equal(s.me.bulkApply([lamp.id], plainIn(s.ctx, {})), false, 'nothing changed: no step');
  s.e.undo();
  assert.deepEqual(plain(s.e.activeTab().map.components.list.find((x) => x.id === lamp.id).data), was[0], 'undo brings all back at once');
  s.me.setSelection([lamp.id, fan.id]);
  s.me.bulkRemove([lamp.id, fan.id]);
  s.timers.run();
  assert.deepEqual([...s.e.activeTab().map.components.list].map((x) => x.id), [note.id], 'Remove removes every selected widget');
});

test('bulk edit: a field a widget lacks stays off it; colour goes to the own key of a widget without an icon', () => {
  const s = mapped();
  const [lamp, note] = place(s, [['Lamp', 0, 0], ['Note', 200, 0]]);
  s.e.set(note.id, plainIn(s.ctx, { color: { R: 1, G: 1, B: 1 } }));
  note.data.icon = undefined; delete note.data.icon;
  delete lamp.data.textFormat;
  note.data.textFormat = '%s';
  s.timers.run();
  s.me.bulkApply([lamp.id, note.id], plainIn(s.ctx, { color: { R: 9, G: 8, B: 7 }, textFormat: '%d' }));
  s.timers.run();
  assert.ok(!('textFormat' in plain(lamp.data)), 'not added where it was missing');
  assert.equal(note.data.textFormat, '%d');
  assert.deepEqual(plain(note.data.color), { R: 9, G: 8, B: 7 }, 'no icon: the widget\'s own colour');
  assert.deepEqual(plain(lamp.data.icon.color), { R: 9, G: 8, B: 7 });
});

test('an icon dropped on the page tab bar appends a page with it: canvas size, the menu\'s user group, default when none is', () => {
  const s = mapped();
  s.map.data.canvas = plainIn(s.ctx, { w: 640, h: 360 });
  const icon = s.e.activeIcon();
  icon.data.userGroup = 'family';
  for (const t of s.e.icons.list[0].tabs.list) t.data.isDefaultTab = false;
  const n = icon.tabs.list.length;
  const steps = s.e.history.steps.length;
  const tab = s.me.dropIcon(['ZELIcons', 3, 1]);
  s.timers.run();
  assert.ok(tab, 'a page is made');
  assert.equal(icon.tabs.list.length, n + 1);
  assert.equal(icon.tabs.list[n], tab, 'appended after the last page');
  const want = s.ctx.Icon.fromSet(s.m.ResourcesManager.getSpriteById('ZELIcons').params, 3, 1);
  assert.deepEqual(plain(tab.data.icon.position), plain(want.position), 'the dropped icon');
  assert.deepEqual([tab.map.setup.container.width, tab.map.setup.container.height], [640, 360]);
  assert.equal(tab.data.userGroup, 'family');
  assert.equal(tab.data.isDefaultTab, true, 'the interface had no default page');
  assert.equal(s.e.history.steps.length, steps + 1, 'one undo step');
  const again = s.me.dropIcon(['ZELIcons', 0, 0]);
  assert.ok(!again.data.isDefaultTab, 'a second page is not default');
  assert.equal(s.me.dropIcon(['NoSuchSet', 0, 0]), undefined, 'an icon of an unknown set makes no page');
  assert.equal(icon.tabs.list.length, n + 2);
});
