'use strict';
// The component list window over the real model, presenter, type runtime and properties panel: a
// recorder's "Components to record" field opens it; the list is edited and written back on close.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { DIST, load } = require('../harness');
const { generatedTypeFiles } = require('../types/harness');
const { panelsPage } = require('../panels/helpers');
const { blockLayout } = require('../rows/layout');

const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
const SKIN = fs.readFileSync(path.join(DIST, 'skins', 'Skin_halvec.json'), 'utf8');

async function listPage() {
  const { files } = await generatedTypeFiles();
  const p = await panelsPage({ files });
  const w = p.w;
  for (const s of ['js/View/VirtualRows.js', 'js/View/ComponentsListView.js', 'js/Presenter/Window-addComponentsList.js',
    'js/Presenter/Window-addComponentsListTextInput.js']) load(w, s);
  w.__skinText = SKIN;
  w.eval(`
    zelManager.skin = JSON.parse(window.__skinText);
    document.body.insertAdjacentHTML('beforeend', '<div id="addComponentsList"></div><div id="addComponentsListTextInput"></div><div id="componentscontainer"></div>');
    window.__locks = [];
    window.__zones = [];
    window.__callbacks = [];
    var listEnv = {
      model: function () { return window.zelManager; },
      translate: function (t) { return _D(t); },
      panels: function () { return window.componentPanels; },
      setParameter: function (c, k, v) { componentPanels.setParameter(c, k, v); componentPanels.refreshCustomData(c); },
      lockTree: function (on) { __locks.push(on); },
      dropZones: { add: function (z) { __zones.push(z); }, remove: function (z) { __zones = __zones.filter(function (x) { return x !== z; }); } },
      tree: function () { return document.getElementById('componentscontainer'); },
      getWindow: function (id) { return presenter.windows[id]; }
    };
    presenter.windows.addComponentsList = new Window(new WindowAddComponentsList(listEnv), 'addComponentsList');
    presenter.windows.addComponentsList.type.assignWindow(document.getElementById('addComponentsList'));
    presenter.windows.addComponentsListTextInput = new Window(new WindowAddComponentsListTextInput(listEnv), 'addComponentsListTextInput');
    presenter.windows.addComponentsListTextInput.type.assignWindow(document.getElementById('addComponentsListTextInput'));
    TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return _D(t); },
      model: function () { return window.zelManager; }, panels: function () { return window.componentPanels; },
      listEditor: function ($host, f, c) { return presenter.windows.addComponentsList.type.field($host, f, c); } });
  `);
  const $ = w.jQuery;
  const win = w.presenter.windows.addComponentsList;
  const variant = w.presenter.windows.addComponentsListTextInput;
  const add = (params, parent) => {
    const node = p.app.addComponent(typeof params === 'string' ? { type: params } : params, parent || p.model.getComponentsRoot());
    assert.ok(node, JSON.stringify(params));
    return node;
  };
  const rows = () => plain($('#addComponentsList .zm-clist-row .zm-clist-text').map((i, e) => e.textContent).get());
  const isOpen = () => win.isOpen();
  return Object.assign(p, { $, win, variant, add, rows, isOpen, type: win.type });
}

test('a stored list reads as UIds in order; anything that is not a list of UIds or {UId} is empty', async () => {
  const p = await listPage();
  const read = (v) => plain(p.w.WindowAddComponentsList.readList(v));
  const cases = [
    { name: 'unset', value: undefined, want: [] },
    { name: 'empty text', value: '', want: [] },
    { name: 'text that is not JSON', value: '{oops', want: [] },
    { name: 'an object', value: '{"UId":"12"}', want: [] },
    { name: 'JSON text of {UId}', value: '[{"UId":"12"},{"UId":13}]', want: ['12', '13'] },
    { name: 'an array of UIds (old projects)', value: ['72', 73], want: ['72', '73'] },
    { name: 'repeats and junk dropped', value: '[{"UId":"12"},"12",null,{},{"UId":""},[1],true]', want: ['12'] },
  ];
  for (const c of cases) assert.deepEqual(read(c.value), c.want, c.name);
});

test('opening shows each listed component that still exists as "group - name", as text; the tree is held', async () => {
  const p = await listPage();
  const g = p.add({ type: 'group', name: 'Kitchen' });
  const a = p.add({ type: 'switch', name: 'Light <b>1</b>' }, g);
  const b = p.add({ type: 'info', name: 'Temperature' });
  const rec = p.add({ type: 'recorder', name: 'Rec', 'gui/componentstorecord': JSON.stringify([{ UId: String(b.data.UId) }, { UId: '9999' }, { UId: String(a.data.UId) }]) });
  p.app.selectComponent(rec);
  assert.ok(p.win.show(rec, { key: 'gui/componentstorecord' }));
  assert.ok(p.isOpen());
  assert.deepEqual(p.rows(), ['Temperature', 'Kitchen - Light <b>1</b>']);
  assert.equal(p.$('#addComponentsList b').length, 0, 'a name is never markup');
  assert.equal(p.$('#addComponentsList').dialog('option', 'title'), 'Set group of components for : Rec');
  assert.deepEqual([p.$('#addComponentsList').dialog('option', 'modal'), p.$('#addComponentsList').dialog('option', 'width'),
    p.$('#addComponentsList').dialog('option', 'minWidth'), p.$('#addComponentsList').dialog('option', 'minHeight')], [false, 400, 300, 300]);
  assert.equal(p.$('#addComponentsList').closest('.ui-dialog').find('.zm-clist-save').text(), 'save and close');
  assert.deepEqual(plain(p.w.__locks), [true]);
  assert.equal(p.w.__zones.length, 1, 'the tree drag knows the list');
  p.win.hide();
  assert.deepEqual(plain(p.w.__locks), [true, false]);
  assert.equal(p.w.__zones.length, 0);
});

test('adding refuses what is listed, what validation refuses, groups, and for a "combo" the types it cannot show', async () => {
  const p = await listPage();
  const g = p.add({ type: 'group', name: 'G' });
  const sw = p.add({ type: 'switch', name: 'S' });
  const rec = p.add({ type: 'recorder', name: 'Rec' });
  const counter = p.add({ type: 'counter', name: 'C' });
  const combo = p.add({ type: 'combo', name: 'Drop' });
  const cases = [
    { name: 'a switch in a list', owner: rec, add: [sw], want: ['ok'], list: [sw] },
    { name: 'the same twice', owner: rec, add: [sw, sw], want: ['ok', 'present'], list: [sw] },
    { name: 'a group', owner: rec, add: [g], want: ['none'], list: [] },
    { name: 'the edited component itself', owner: rec, add: [rec], want: ['none'], list: [] },
    { name: 'refused by validation', owner: rec, validate: (n) => n.data.getType() === 'switch', add: [counter, sw], want: ['refused', 'ok'], list: [sw] },
    { name: 'a combo takes a switch', owner: combo, add: [sw], want: ['ok'], list: [sw] },
    { name: 'a combo refuses a counter', owner: combo, add: [counter], want: ['type'], list: [] },
    { name: 'the other-functions list has no restriction nor validation', owner: combo, key: 'gui/otherfunction',
      validate: () => false, add: [counter, sw], want: ['ok', 'ok'], list: [counter, sw] },
  ];
  for (const [i, c] of cases.entries()) {
    p.app.selectComponent(c.owner);
    const win = c.key === 'gui/otherfunction' ? p.variant : p.win;
    win.show(c.owner, { key: c.key || `gui/list${i}` }, undefined, c.validate);
    assert.deepEqual(c.add.map((n) => win.type.add(n)), c.want, c.name);
    assert.deepEqual(plain(win.type.list()), c.list.map((n) => String(n.data.UId)), c.name);
    win.hide();
  }
});

test('a dragged row shows the accept look, or the decline look where a "combo" refuses its type; a drop lands at its place', async () => {
  const p = await listPage();
  const sw = p.add({ type: 'switch', name: 'S' });
  const lock = p.add({ type: 'lock', name: 'L' });
  const counter = p.add({ type: 'counter', name: 'C' });
  const combo = p.add({ type: 'combo', name: 'Drop', 'gui/list': JSON.stringify([{ UId: String(sw.data.UId) }]) });
  const rec = p.add({ type: 'recorder', name: 'Rec' });
  const box = () => p.$('#addComponentsList .zm-clist-box')[0];
  const cases = [
    { name: 'a combo and a counter', owner: combo, drag: counter, look: 'zm-drop-decline', taken: false },
    { name: 'a combo and a lock', owner: combo, drag: lock, look: 'zm-drop-accept', taken: true },
    { name: 'a recorder and a counter', owner: rec, drag: counter, look: 'zm-drop-accept', taken: true },
  ];
  for (const c of cases) {
    p.app.selectComponent(c.owner);
    p.win.show(c.owner, { key: 'gui/list' });
    const zone = p.w.__zones[0];
    const drag = zone.start(c.drag);
    assert.ok(box().classList.contains(c.look), c.name);
    // the point is over the box: jsdom has no hit testing, so the view is asked about the box itself
    p.w.document.elementFromPoint = () => box();
    // rows have no layout here: any row's middle is below a point above the box
    assert.equal(drag.drop(10, -1), c.taken, c.name);
    drag.end();
    assert.ok(!box().classList.contains(c.look), `${c.name}: the look goes with the drag`);
    if (c.taken) assert.equal(p.type.list()[0], String(c.drag.data.UId), `${c.name}: dropped above the first row`);
    p.win.hide();
  }
});

test('closing writes [{UId}] text and the UUID twin, reloads the panel field and runs the callback', async () => {
  const p = await listPage();
  const g = p.add({ type: 'group', name: 'Hall' });
  const a = p.add({ type: 'switch', name: 'A' }, g);
  const b = p.add({ type: 'info', name: 'B' });
  const c = p.add({ type: 'tuner', name: 'C' });
  const rec = p.add({ type: 'recorder', name: 'Rec' });
  p.app.selectComponent(rec);
  p.panels.component(rec);
  const $field = p.$('#componentproperties .zm-clist-field[zel-manager-id="gui/componentstorecord"]');
  assert.equal($field.length, 1, 'the recorder panel has the list field');
  assert.equal(p.$('#componentproperties select.zm-tk-list').length, 0, 'no stand-in multiple choice');
  $field.find('.zm-clist-open').trigger('click');
  assert.ok(p.isOpen());
  for (const n of [a, b, c]) assert.equal(p.type.add(n), 'ok');
  p.type.move(2, 0);                      // C, A, B
  p.$('#addComponentsList .zm-clist-row').eq(2).find('.zm-clist-remove').trigger('click');   // C, A
  assert.deepEqual(p.rows(), ['C', 'Hall - A']);
  const callbacks = [];
  p.win.hide();
  p.win.show(rec, { key: 'gui/componentstorecord' }, (comp) => callbacks.push(comp.UId));
  p.win.hide();
  const d = rec.data;
  assert.deepEqual(JSON.parse(d.getParamVal('gui/componentstorecord')), [{ UId: String(c.data.UId) }, { UId: String(a.data.UId) }]);
  assert.deepEqual(JSON.parse(d.getParamVal('gui/componentstorecord_UUIDs')), [c.data.UUID, a.data.UUID]);
  assert.match(d.getParamVal('customData'), /"componentstorecord":"\[\{\\"UId\\"/);
  assert.deepEqual(callbacks, [d.UId]);
  assert.deepEqual(plain(p.$('#componentproperties .zm-clist-field .zm-clist-summary li').map((i, e) => e.textContent).get()), ['C', 'Hall - A'],
    'the panel shows the saved list');
  assert.equal(p.rows().length, 0, 'the window holds its list only while open');
});

test('the other-functions variant is its own window: "Add Components", no twin, no callback; one of the two is open', async () => {
  const p = await listPage();
  const sw = p.add({ type: 'switch', name: 'S' });
  const owner = p.add({ type: 'switch', name: 'Keypad' });
  const rec = p.add({ type: 'recorder', name: 'Rec' });
  p.app.selectComponent(owner);
  const calls = [];
  const vrows = () => plain(p.$('#addComponentsListTextInput .zm-clist-row .zm-clist-text').map((i, e) => e.textContent).get());
  // asked of the list window, the key opens the variant
  p.win.show(owner, { key: 'gui/otherfunction' }, () => calls.push(1), () => false);
  assert.equal(p.isOpen(), false);
  assert.equal(p.variant.isOpen(), true);
  assert.equal(p.$('#addComponentsListTextInput').dialog('option', 'title'), 'Add Components');
  assert.ok(p.$('#addComponentsListTextInput').closest('.ui-dialog').hasClass('zm-clist-variant'));
  assert.equal(p.variant.type.add(sw), 'ok');
  assert.equal(p.variant.type.add(rec), 'ok', 'no restriction nor validation');
  assert.deepEqual(vrows(), ['S', 'Rec']);
  // the tree's selection stays while it is open
  p.app.selectComponent(sw);
  assert.equal(p.model.getSelectComponent(), owner);
  p.variant.hide();
  assert.deepEqual(JSON.parse(owner.data.getParamVal('gui/otherfunction')), [{ UId: String(sw.data.UId) }, { UId: String(rec.data.UId) }]);
  assert.equal(owner.data.getParamVal('gui/otherfunction_UUIDs'), undefined);
  assert.deepEqual(calls, []);
  assert.deepEqual(vrows(), []);
  // opened again it shows the saved list; the list window opening closes it (and saves it)
  p.variant.show(owner);
  assert.deepEqual(vrows(), ['S', 'Rec']);
  p.variant.type.removeAt(0);
  p.win.show(rec, { key: 'gui/componentstorecord' });
  assert.equal(p.variant.isOpen(), false);
  assert.equal(p.isOpen(), true);
  assert.deepEqual(JSON.parse(owner.data.getParamVal('gui/otherfunction')), [{ UId: String(rec.data.UId) }]);
  p.variant.show(owner);
  assert.equal(p.isOpen(), false, 'and the other way round');
  assert.deepEqual(plain(p.w.__locks.slice(-2)), [false, true], 'the closed window lets the tree go before the other takes it');
  p.variant.hide();
  assert.equal(p.w.__locks[p.w.__locks.length - 1], false, 'the tree is let go');
});

test('the keypad\'s and the PID\'s panels list their other functions in the variant: any type, no twin', async () => {
  const p = await listPage();
  const cases = [
    { type: 'keypad', label: 'Components' },
    { type: 'pid', label: 'Other functions' },
  ];
  for (const c of cases) {
    const owner = p.add({ type: c.type, name: c.type });
    const picked = [p.add({ type: 'sonos', name: `Player of ${c.type}` }), p.add({ type: 'info', name: `Info of ${c.type}` })];
    assert.equal(owner.data.getParamVal('gui/otherfunction'), '[]', `${c.type}: an empty list to start`);
    assert.equal(owner.data.getParamVal('gui/otherfunction_UUIDs'), undefined, `${c.type}: no twin to start`);
    p.app.selectComponent(owner);
    p.panels.component(owner);
    const $field = p.$('#componentproperties .zm-clist-field[zel-manager-id="gui/otherfunction"]');
    assert.equal($field.length, 1, `${c.type}: the panel has the list field`);
    assert.match($field.text(), new RegExp(c.label));
    $field.find('.zm-clist-open').trigger('click');
    assert.ok(p.variant.isOpen(), `${c.type}: the field opens the variant window`);
    assert.equal(p.isOpen(), false);
    assert.equal(p.$('#addComponentsListTextInput').dialog('option', 'title'), 'Add Components');
    for (const n of picked) assert.equal(p.variant.type.add(n), 'ok', `${c.type}: takes a ${n.data.getType()}`);
    p.variant.hide();
    assert.deepEqual(JSON.parse(owner.data.getParamVal('gui/otherfunction')), picked.map((n) => ({ UId: String(n.data.UId) })), c.type);
    assert.equal(owner.data.getParamVal('gui/otherfunction_UUIDs'), undefined, `${c.type}: no twin written`);
    assert.deepEqual(plain(p.$('#componentproperties .zm-clist-field[zel-manager-id="gui/otherfunction"] .zm-clist-summary li')
      .map((i, e) => e.textContent).get()), picked.map((n) => n.data.getParamVal('name')), `${c.type}: the panel shows the list`);
  }
});

test('a list of components removed meanwhile saves without them; a double click in the tree appends', async () => {
  const p = await listPage();
  const a = p.add({ type: 'switch', name: 'A' });
  const b = p.add({ type: 'switch', name: 'B' });
  const rec = p.add({ type: 'recorder', name: 'Rec' });
  p.app.selectComponent(rec);
  p.win.show(rec, { key: 'gui/componentstorecord' });
  p.type.add(a);
  const row = p.w.document.createElement('div');
  row.className = 'zm-row';
  row.zelNode = b;
  p.w.document.getElementById('componentscontainer').appendChild(row);
  row.dispatchEvent(new p.w.MouseEvent('dblclick', { bubbles: true }));
  assert.deepEqual(plain(p.type.list()), [String(a.data.UId), String(b.data.UId)]);
  p.app.removeComponent(a, false);
  p.win.hide();
  assert.deepEqual(JSON.parse(rec.data.getParamVal('gui/componentstorecord')), [{ UId: String(b.data.UId) }]);
  row.dispatchEvent(new p.w.MouseEvent('dblclick', { bubbles: true }));
  assert.deepEqual(JSON.parse(rec.data.getParamVal('gui/componentstorecord')), [{ UId: String(b.data.UId) }], 'closed: the tree is let go');
});

test('a long list is windowed inside the box and removing a row keeps the others in order', async () => {
  const p = await listPage();
  const nodes = [];
  for (let i = 0; i < 60; i++) nodes.push(p.add({ type: 'switch', name: `S${i}` }));
  const rec = p.add({ type: 'recorder', name: 'Rec', 'gui/componentstorecord': JSON.stringify(nodes.map((n) => ({ UId: String(n.data.UId) }))) });
  p.app.selectComponent(rec);
  const w = p.w;
  // rows 30 px high in a 300 px box
  const style = w.document.createElement('style');
  style.textContent = '.zm-clist-row { height: 30px; }';
  w.document.head.appendChild(style);
  const box = p.$('#addComponentsList .zm-clist-box')[0];
  const list = p.$('#addComponentsList .zm-clist-list')[0];
  blockLayout(w, box, list, { viewport: 300 });
  p.win.show(rec, { key: 'gui/componentstorecord' });
  // the view and one viewport below at the first estimate of 40 px: 600 / 40 rows
  assert.equal(p.rows().length, 16, 'only the rows near the view are built');
  assert.equal(p.rows()[0], 'S0');
  p.$('#addComponentsList .zm-clist-row').eq(1).find('.zm-clist-remove').trigger('click');
  assert.equal(p.type.list().length, 59);
  assert.deepEqual(p.rows().slice(0, 3), ['S0', 'S2', 'S3']);
  p.win.hide();
});

test('a long list field builds only the rows near the view of its own scrolling summary', async () => {
  const p = await listPage();
  const rec = p.add({ type: 'recorder', name: 'Rec' });
  const lamps = Array.from({ length: 200 }, (_, i) => p.add({ type: 'switch', name: `Lamp ${i}` }));
  rec.data.setParamVal('gui/componentstorecord', JSON.stringify(lamps.map((l) => ({ UId: String(l.data.UId) }))));
  p.w.document.head.insertAdjacentHTML('beforeend', '<style>.zm-clist-summary li { height: 20px; }</style>');
  p.panels.component(rec);
  const ul = p.$('#componentproperties .zm-clist-summary')[0];
  const rows = () => [...ul.children].filter((li) => !li.className).map((li) => li.textContent);
  assert.ok(rows().length < 200 && rows()[0] === 'Lamp 0', `built ${rows().length}`);
  assert.ok(ul.querySelector('.zm-vrows-spacer'), 'a spacer stands for the rest');
  const layout = blockLayout(p.w, ul, ul, { viewport: 120 });
  layout.scrollTo(200 * 20);
  assert.equal(rows().at(-1), 'Lamp 199', 'scrolled to its end, the last rows are built');
  assert.ok(!rows().includes('Lamp 0'));
});
