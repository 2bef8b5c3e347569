'use strict';
// The interface editor's working copy against the real model and presenter: the conversions both
// ways, ids, undo and redo, the clipboards, element files and drops.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { setup, plain, plainIn } = require('./harness');

const GOLDEN = path.join(__dirname, 'golden', 'editor-roundtrip.json');

// A classic interface: a menu with a page (lamp with dimmer, fan) and a menu with its own widget.
function classicInterface(s) {
  const e = s.editor(s.classic);
  e.addIcon(e.newIconJSON({ title: 'Home' }, false));
  e.addTab(e.newTabJSON({ title: 'Kitchen' }));
  e.drop('components', { group: 'componentsGroup', node: s.comps.Lamp });
  e.drop('subcomponents', { group: 'componentsGroup', node: s.comps.Dimmer });
  e.drop('components', { group: 'componentsGroup', node: s.comps.Fan });
  e.set(e.activeComponent().id, plainIn(s.ctx, { textAlign: 'center', circleIcon: false, scaleFactor: 1.234567, password: '77' }));
  e.addIcon(e.newIconJSON({ title: 'Garden' }, false));
  e.drop('components', { group: 'componentsGroup', node: s.comps.Pump });
  return e;
}

function mapInterface(s) {
  const e = s.editor(s.map);
  e.addIcon(e.newIconJSON({ title: 'Floors' }, true));
  e.dropShapes([s.comps.Lamp, s.comps.Note], plainIn(s.ctx, { x: 31, y: 42 }));
  return e;
}

test('the interface survives UI -> editor -> model -> UI unchanged (golden), and a second trip changes nothing', () => {
  const out = {};
  for (const [name, build, user] of [['classic', classicInterface, 'classic'], ['map', mapInterface, 'map']]) {
    const s = setup();
    const e = build(s);
    e.ZM_Editor_to_ZM_UI();
    const first = plain(s.app.saveUser(s[user]));
    const trip = () => { const again = s.editor(s[user]); again.ZM_Editor_to_ZM_UI(); return plain(s.app.saveUser(s[user])); };
    const second = trip();
    const ids = (ui) => ui.map((x) => [x.UId, x.parentUid, x.UILevel, x.name, x.guiUUID, x.pemuWidgetId, x.maps.map((p) => [p.name, p.pemuWidgetId, p.components.map((c) => [c.reference, c.pemuWidgetId, c.position])])]);
    assert.deepEqual(ids(second), ids(first), name + ': ids, names and places survive the trip');
    assert.deepEqual(trip(), second, name + ': a further trip changes nothing');
    out[name] = first;
  }
  const text = JSON.stringify(out, null, 1) + '\n';
  if (process.env.UPDATE_GOLDEN === '1') { fs.mkdirSync(path.dirname(GOLDEN), { recursive: true }); fs.writeFileSync(GOLDEN, text); }
  assert.equal(text, fs.readFileSync(GOLDEN, 'utf8'));
  const fan = out.classic.find((x) => x.name === 'Fan');
  const cases = [
    { name: 'textAlign becomes textalign', got: fan.textalign, want: 1 },
    { name: 'circleIcon false becomes uiDisableCircle', got: fan.uiDisableCircle, want: true },
    { name: 'scale factors rounded to 4 places', got: fan.scaleFactor, want: 1.2346 },
    { name: 'password becomes accesspassword', got: fan.accesspassword, want: '77' },
    { name: 'levels in pre-order', got: out.classic.map((x) => x.UILevel), want: ['level-11', 'level-12', 'level-13', 'level-14', 'level-13', 'level-11', 'level-13'] },
    { name: 'map widgets keep their snapped place', got: out.map[0].maps[0].components.map((c) => c.position), want: [{ x: 30, y: 40 }, { x: 140, y: 40 }] },
    { name: 'a widget of a component without icons is kept', got: out.map[0].maps[0].components[1].reference, want: 107 },
  ];
  for (const c of cases) assert.deepEqual(c.got, c.want, c.name);
});

test('a user switch writes the old user back; a write-back for another user does nothing', () => {
  const s = setup();
  const e = classicInterface(s);
  e.ZM_Editor_to_ZM_UI();
  s.app.selectUser(s.map);
  assert.equal(plain(s.classic.data.UI).length, 7, 'the classic user was written at the switch');
  assert.equal(e.ZM_Editor_to_ZM_UI(), false, 'the editor of the classic user does not write into the map user');
  assert.ok(s.ctx.logs.some((l) => l[1] === 'ZM_Editor_to_ZM_UI call with different User!'));
  assert.equal(s.m.getUIComponentsRoot().children.length, 0, 'the map user\'s tree stays empty');
});

test('after a write-back with the tab hidden, later write-backs without a structure do nothing', () => {
  const s = setup();
  let tab = 4;
  const e = classicInterface(s);
  e.env.activeTab = () => tab;
  tab = 1;
  assert.equal(e.ZM_Editor_to_ZM_UI(), true);
  assert.equal(e.flushed, true);
  e.removeIcon(e.icons.list[0].id);
  assert.equal(e.ZM_Editor_to_ZM_UI(), false, 'flushed');
  assert.equal(plain(s.app.saveUser(s.classic)).filter((x) => x.UILevel === 'level-11').length, 2);
});

test('a primary menu that fails to convert is kept as it was and written back in its place', () => {
  const s = setup();
  const e = classicInterface(s);
  e.ZM_Editor_to_ZM_UI();
  const before = plain(s.app.saveUser(s.classic));
  // a maintenance hook that throws on the first menu breaks its conversion
  const fix = { editor: (menu) => { if (menu.data.title === 'Home') throw new Error('broken'); } };
  const conv = s.ctx.UIInit.toEditor({ model: s.m, user: s.classic, prefs: () => undefined, fix }, s.m.getUIComponentsRoot());
  assert.equal(conv.structure.length, 1, 'the editor shows the other menu');
  assert.equal(conv.failed.length, 1);
  const e2 = new s.ctx.InterfaceEditor(e.env);
  e2.failed = conv.failed;
  e2.build(conv.structure, true);
  e2.ZM_Editor_to_ZM_UI();
  const after = plain(s.app.saveUser(s.classic));
  assert.deepEqual(after.map((x) => [x.UId, x.name]), before.map((x) => [x.UId, x.name]), 'the failing menu keeps its place and entries');
});

test('ids: wished ids are granted while free, taken ones get a never-used id', () => {
  const s = setup();
  const e = s.editor(s.classic);
  const a = e.addIcon(e.newIconJSON({}, false));
  const b = e.addIcon(Object.assign(e.newIconJSON({}, false), { id: 7 }));
  const c = e.addIcon(Object.assign(e.newIconJSON({}, false), { id: 7 }));
  e.removeIcon(b.id);
  const d = e.addIcon(Object.assign(e.newIconJSON({}, false), { id: 7 }));
  const cases = [
    { name: 'first free', got: a.id, want: 1 },
    { name: 'wished and free', got: b.id, want: 7 },
    { name: 'wished but live takes a never-used one', got: c.id, want: 2 },
    { name: 'given back after removal (undo)', got: d.id, want: 7 },
    { name: 'negative ids pass through', got: e.generateId(-1), want: -1 },
    { name: 'max_id follows the highest', got: e.max_id, want: 7 },
  ];
  for (const x of cases) assert.equal(x.got, x.want, x.name);
});

test('a primary menu pasted twice has new ids, guiUUIDs and widget ids throughout', () => {
  const s = setup();
  const e = classicInterface(s);
  e.ZM_Editor_to_ZM_UI();
  e.selectIcon(0);
  e.context_target = e.icons.list[0].id;
  assert.equal(e.menu_copyElement(), true);
  assert.equal(s.clipboard.ZM_Editor_COPY_ELEMENT.parent_id, 'icons-tabs');
  assert.ok(!JSON.stringify(s.clipboard.ZM_Editor_COPY_ELEMENT.struct).match(/"(id|guiUUID|pemuWidgetId|interfaceId)"/), 'the copy has no ids');
  e.menu_pasteElement();
  e.menu_pasteElement();
  e.ZM_Editor_to_ZM_UI();
  const ui = plain(s.app.saveUser(s.classic));
  assert.equal(ui.filter((x) => x.name === 'Lamp').length, 3);
  for (const key of ['UId', 'guiUUID', 'pemuWidgetId']) {
    const values = ui.map((x) => x[key]);
    assert.equal(new Set(values).size, values.length, key + ' unique');
  }
});

test('history: one step per event turn, undo and redo restore only changed menus', () => {
  const s = setup({});
  const e = s.editor(s.classic);
  const step = (fn) => { fn(); s.timers.run(); };
  step(() => e.addIcon(e.newIconJSON({ title: 'A' }, false)));
  step(() => e.addIcon(e.newIconJSON({ title: 'B' }, false)));
  const a = e.icons.list[0];
  step(() => { e.set(e.icons.list[1].id, plainIn(s.ctx, { title: 'B2' })); e.set(e.icons.list[1].id, plainIn(s.ctx, { title: 'B3' })); });
  assert.equal(e.history.steps.length, 3, 'two sets in one turn make one step');
  const last = e.history.steps[2];
  assert.equal(last.after[0], last.before[0], 'the unchanged menu shares its entry');
  e.undo();
  assert.equal(e.icons.list[1].data.title, 'B');
  assert.equal(e.icons.list[0], a, 'the unchanged menu is not rebuilt');
  e.redo();
  assert.equal(e.icons.list[1].data.title, 'B3');
  e.undo(); e.undo();
  assert.deepEqual(plain(e.icons.list.map((x) => x.data.title)), ['A']);
  assert.equal(e.canRedo(), true);
  e.undo();
  assert.equal(e.icons.list.length, 0);
  assert.equal(e.canUndo(), false);
  s.timers.run();
  assert.equal(e.history.steps.length, 3, 'restoring records nothing');
});

test('history: ten edits, three undos and an edit leave eight steps and no redo; size limits the steps', () => {
  const cases = [
    { name: 'default size', size: undefined, edits: 10, undos: 3, more: 1, steps: 8, undoable: 8 },
    { name: 'historySize 2', size: 2, edits: 5, undos: 0, more: 0, steps: 2, undoable: 2 },
    { name: 'historySize 0 keeps none', size: 0, edits: 3, undos: 0, more: 0, steps: 0, undoable: 0 },
  ];
  for (const c of cases) {
    const s = setup();
    if (c.size !== undefined) s.session.setItem('interface_editor_preferences', JSON.stringify({ historySize: String(c.size) }));
    const e = s.editor(s.classic);
    e.addIcon(e.newIconJSON({ title: 'M' }, false));
    s.timers.run();
    e.history.steps = []; e.history.current = -1;
    const edit = (n) => { e.set(e.icons.list[0].id, plainIn(s.ctx, { title: 'T' + n })); s.timers.run(); };
    for (let i = 0; i < c.edits; i++) edit(i);
    for (let i = 0; i < c.undos; i++) e.undo();
    for (let i = 0; i < c.more; i++) edit(100 + i);
    assert.equal(e.history.steps.length, c.steps, c.name);
    assert.equal(e.canRedo(), false, c.name);
    let n = 0;
    while (e.undo()) n++;
    assert.equal(n, c.undoable, c.name);
  }
});

test('history: a drag while the button is held is one step with the press\'s selection', () => {
  const s = setup();
  let down = false;
  let up;
  const e = s.editor(s.map);
  e.env.pointer = { isDown: () => down, onUp: (fn) => { up = fn; } };
  e.addIcon(e.newIconJSON({ title: 'F' }, true));
  e.dropShapes([s.comps.Lamp], { x: 0, y: 0 });
  e.historyInit();
  const shape = e.activeTab().map.components.list[0];
  down = true;
  for (let x = 10; x <= 200; x += 10) { shape.x = x; e.historyChanged(); s.timers.run(); }
  assert.equal(e.history.steps.length, 0, 'postponed while the button is held');
  down = false;
  up();
  assert.equal(e.history.steps.length, 1);
  e.undo();
  assert.equal(e.activeTab().map.components.list[0].x, 0, 'one undo goes back to the start');
});

test('paste rules: rows, targets and map shapes', () => {
  const s = setup();
  const e = classicInterface(s);
  e.selectIcon(0);
  const lamp = e.holder().list[0];
  e.context_target = lamp.id;
  e.menu_copyElement();
  assert.equal(s.clipboard.ZM_Editor_COPY_ELEMENT.parent_id, 'components-tabs');
  e.menu_pasteElement();
  assert.deepEqual(plain(e.holder().list.map((w) => w.data.title)), ['Lamp', 'Lamp', 'Fan'], 'pasted after the target');
  assert.equal(e.holder().list[1].components.list.length, 1, 'with its sub-widget');

  const m = setup();
  const me = mapInterface(m);
  me.selectedShapes = [me.activeTab().map.components.list[0].id];
  me.context_target = undefined;
  const dup = me.menu_duplicateElement();
  assert.equal(dup.length, 1);
  assert.deepEqual([dup[0].x, dup[0].y], [40, 50], 'moved one grid step off the same component at the same place');
  me.clip('ZM_Editor_COPY_ELEMENT', { struct: s.clipboard.ZM_Editor_COPY_ELEMENT.struct, parent_id: 'components-tabs' });
  me.context_target = me.activeTab().map.components.list[0].id;
  assert.equal(me.menu_pasteElement(), false, 'widgets are not pasted in map mode');
  me.menu_copyPage();
  me.menu_pastePage();
  assert.equal(me.activeIcon().tabs.list.length, 2, 'a copied page is appended');
  assert.notEqual(me.activeIcon().tabs.list[1].map.components.list[0].id, me.activeIcon().tabs.list[0].map.components.list[0].id);
});

test('element files: shape checks and their texts', () => {
  const s = setup();
  const e = mapInterface(s);
  const good = (over) => JSON.stringify(Object.assign({ type: 'zel-manager-interface-element', version: 1, level: 1, mode: 'map', project: 'P', components: {}, part: { data: { title: 'x' } } }, over));
  const cases = [
    { name: 'not JSON', text: '{', level: 1, error: 'Not an interface element file' },
    { name: 'another type', text: good({ type: 'x' }), level: 1, error: 'Not an interface element file' },
    { name: 'no part data', text: good({ part: { data: 'x' } }), level: 1, error: 'Not an interface element file' },
    { name: 'a page on the primary row', text: good({ level: 2 }), level: 1, error: 'This element goes on the secondary menu' },
    { name: 'a menu on the page row', text: good({ level: 1 }), level: 2, error: 'This element goes on the primary menu' },
    { name: 'classic file in a map interface', text: good({ mode: 'classic' }), level: 1, error: 'This element is for classic interfaces' },
    { name: 'hostile keys are not taken', text: '{"type":"zel-manager-interface-element","level":1,"mode":"map","part":{"data":{"__proto__":{"x":1}},"__proto__":{"polluted":1}}}', level: 1, error: undefined },
  ];
  for (const c of cases) {
    const r = e.checkElementFile(c.text, c.level);
    assert.equal(r.error, c.error, c.name);
    if (!r.error) assert.equal(({}).polluted, undefined, c.name);
  }
  const classic = setup();
  const ce = classic.editor(classic.classic);
  assert.equal(ce.checkElementFile(good({}), 1).error, 'This element is for map interfaces');
  assert.equal(s.ctx.InterfaceEditor.fileName('a/b:c**d?'), 'a_b_c_d_.zmui');
  assert.equal(s.ctx.InterfaceEditor.fileName(''), 'interface.zmui');
});

test('element files: a page from another project re-points unique matches and drops the rest', async () => {
  const src = setup();
  const e = classicInterface(src);
  e.selectIcon(0);
  e.context_target = e.activeTab().id;
  src.desk.saveAnswer = '/home/u/kitchen';
  const saved = await e.menu_exportElement();
  assert.equal(saved, '/home/u/kitchen.zmui', '.zmui is appended');
  const text = src.files.get(saved);
  assert.equal(JSON.parse(text).level, 2);

  const cases = [
    { name: 'one match by type and name', extra: [], kept: ['Lamp', 'Fan'], warn: [] },
    { name: 'two lamps: dropped and counted', extra: [['Lamp', 'switch']], kept: ['Fan'], warn: ['Components not found, removed: 1'] },
  ];
  for (const c of cases) {
    const dst = setup();
    // other UIds than the source's, so only names and types match
    dst.m.getComponentsRoot().children.slice().forEach((n) => { if (['Lamp', 'Fan'].includes(n.data.getParamVal('name'))) dst.m.removeComponent(n); });
    dst.m.addComponent(300, undefined, undefined, 'switch').data.setParamVal('name', 'Lamp');
    dst.m.addComponent(301, undefined, undefined, 'switch').data.setParamVal('name', 'Fan');
    dst.m.addComponent(302, undefined, undefined, 'dimmer').data.setParamVal('name', 'Dimmer');
    c.extra.forEach(([n, t], i) => dst.m.addComponent(400 + i, undefined, undefined, t).data.setParamVal('name', n));
    const de = dst.editor(dst.classic);
    de.addIcon(de.newIconJSON({ title: 'Home' }, false));
    de.context_target = undefined;
    dst.files.set('/in.zmui', text);
    dst.desk.openAnswer = '/in.zmui';
    de.env.view = { focusedRow: () => 1 };
    const page = await de.menu_importElement();
    assert.ok(page, c.name);
    assert.deepEqual(plain(page.map.components.list.map((w) => w.data.title)), c.kept, c.name);
    assert.deepEqual(plain(page.map.components.list.map((w) => w.data.UId)), c.kept.map((n) => (n === 'Lamp' ? 300 : 301)), c.name);
    assert.deepEqual(dst.warnings, c.warn, c.name);
    assert.equal(page.data.title, 'Kitchen', 'an imported page keeps its title');
  }
});

// The menu opened over a row decides where an element file goes, whatever row has the focus.
const importRowCases = [
  { name: 'the page tabs\' empty part takes a page', row: 'pagetabs', level: 2, focus: 0, want: { icons: 1, tabs: 2 } },
  { name: 'the primary menu column takes a primary menu', row: 'icons', level: 1, focus: 1, want: { icons: 2, tabs: 1 } },
  { name: 'a page file on the primary menu column is refused', row: 'icons', level: 2, focus: 1, error: 'This element goes on the secondary menu' },
];
for (const c of importRowCases) {
  test('element files in map mode: ' + c.name, async () => {
    const s = setup();
    const e = s.editor(s.map);
    e.addIcon(e.newIconJSON({ title: 'Home' }, true));
    const file = { type: 'zel-manager-interface-element', version: 1, level: c.level, mode: 'map', project: s.m.pemuProjectId, components: {},
      part: c.level === 1 ? { data: { title: 'Upstairs' }, tabs: { list: [{ data: { title: 'Hall' }, map: { components: { list: [] } } }] } }
        : { data: { title: 'Hall' }, map: { components: { list: [] } } } };
    s.files.set('/in.zmui', JSON.stringify(file));
    s.desk.openAnswer = '/in.zmui';
    e.env.view = { focusedRow: () => c.focus };
    e.context_target = undefined;
    e.context_row = c.row;
    await e.menu_importElement();
    if (c.error) {
      assert.deepEqual(s.alerts.concat(s.warnings), [c.error]);
      assert.equal(e.icons.list.length, 1);
      return;
    }
    assert.deepEqual({ icons: e.icons.list.length, tabs: e.icons.list[0].tabs.list.length }, c.want);
  });
}

test('drops: groups, scenarios and refusals', () => {
  const s = setup();
  s.comps.Ground.data.setParamVal('ui/dropComponents', plainIn(s.ctx, [
    { UId: 102, active: true }, { UId: 103, active: true }, { UId: 105, active: false }, { UId: 106, active: true }, { UId: 999, active: true }]));
  const e = s.editor(s.classic);
  e.addIcon(e.newIconJSON({ title: 'Home' }, false));
  s.timers.run();
  const w = e.drop('components', { group: 'groupComponentsGroup', node: s.comps.Ground });
  assert.equal(w.data.title, 'Fan');
  assert.deepEqual(plain(w.components.list.map((x) => x.data.title)), ['Door', 'Pump'], 'three active entries: one widget with two sub-widgets');
  s.timers.run();
  const steps = e.history.steps.length;
  const refused = [
    { name: 'an icon on the components row', target: 'components', item: { group: 'iconsGroup', icon: ['ZELIcons', 1, 1] } },
    { name: 'a scenario menu in map mode is refused by mode', target: 'pagetabs', item: { group: 'sceneryGroup', node: s.comps.Evening } },
    { name: 'an empty drop list', target: 'components', item: { group: 'groupComponentsGroup', node: s.m.addComponent(130, undefined, undefined, 'group') } },
  ];
  for (const c of refused) {
    assert.equal(e.drop(c.target, c.item), false, c.name);
    s.timers.run();
    assert.equal(e.history.steps.length, steps, c.name + ' records no step');
  }
  const scen = e.drop('icons', { group: 'sceneryGroup', node: s.comps.Evening });
  assert.equal(scen.data.UId, 104);
  e.selectIcon(1);
  assert.equal(e.drop('components', { group: 'componentsGroup', node: s.comps.Lamp }), false, 'no widget under a scenario menu');
});

test('assign to component: same type only, conditions follow the component', () => {
  const s = setup();
  const e = classicInterface(s);
  e.selectIcon(0);
  const lamp = e.holder().list[0];
  e.set(lamp.id, plainIn(s.ctx, { hideIconComponent: '100' }));
  e.context_target = lamp.id;
  s.select([s.comps.Dimmer]);
  assert.equal(e.menu_assignToComponent(), false, 'another type');
  s.select([s.comps.Heater]);
  assert.equal(e.menu_assignToComponent(), true);
  assert.deepEqual([lamp.data.UId, lamp.data.nameChanged, lamp.data.hideIconComponent], [105, true, '105']);
});
