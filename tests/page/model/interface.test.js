'use strict';
// The user interface tree: elements, maps and placed components, its serialised form, and the
// presenter's steps that write it into a user's record and build it back.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const fs = require('node:fs');
const path = require('node:path');
const { load, plain, plainIn, newProject } = require('./harness');

const DIST = path.resolve(__dirname, '../../../dist');
const GOLDEN = path.join(__dirname, 'golden', 'interface-ui.json');
const PRESENTER = ['js/Presenter/Topics.js', 'js/Presenter/PubSub.js', 'js/Presenter/UserInterface.js', 'js/Presenter/Presenter.js'];

// The real model, topics and presenter in one context, with a map user and a classic user and
// eight components (one without icons).
function setup() {
  const ctx = load();
  for (const f of PRESENTER) vm.runInContext(fs.readFileSync(path.join(DIST, f), 'utf8'), ctx, { filename: f });
  const m = newProject(ctx, { types: ['switch', 'dimmer', 'label'] });
  ctx.PubSub.install({ $: () => ctx.$ });
  const prefs = {};
  const app = new ctx.Presenter({
    model: m,
    publish: (t, args) => ctx.$.publish(t, args),
    preferences: { getParameter: (k) => prefs[k], setParameter: (k, v) => { prefs[k] = v; },
      getInterfacePreference: (k) => prefs[k], setInterfacePreferences: (k, v) => { prefs[k] = v; } },
  });
  const icon = (x) => plainIn(ctx, { srcId: 'ZELIcons', iconsPanId: 'ZELIcons', status: 0, position: { x: -100 * x, y: 0 } });
  const comps = {};
  const names = ['Lamp', 'Dimmer', 'Fan', 'Door', 'Hall light', 'Heater', 'Pump', 'Note'];
  names.forEach((name, i) => {
    const n = m.addComponent(100 + i, undefined, undefined, i === 1 ? 'dimmer' : (i === 7 ? 'label' : 'switch'));
    n.data.setParamVal('name', name);
    if (name !== 'Note') n.data.setParamVal('icons', plainIn(ctx, [icon(i)]));
    comps[name] = n;
  });
  comps.Dimmer.data.setParamVal('usertitle', 'Living dimmer');
  const map = m.addUser('maps', undefined, {});
  map.data.userInterfaceStyle = 'map';
  const classic = m.addUser('classic', undefined, {});
  classic.data.userInterfaceStyle = 'classic';
  return { ctx, m, app, comps, map, classic, prefs };
}

// A classic four-level interface and a map page with three widgets, built through the presenter.
function build(s) {
  const { app, comps, m } = s;
  const o = (v) => plainIn(s.ctx, v);
  const top = app.addUIComponent(undefined, undefined, 'level-11');
  const sub = app.addUIComponent('Second', top, 'level-12');
  const lamp = app.addUIComponent(comps.Lamp, sub, 'level-13');
  const dim = app.addUIComponent(comps.Dimmer, lamp, 'level-14');
  lamp.data.setParamVal('accesspassword', '1234');
  const page = app.addMapTo(top, o({ name: 'Ground floor', background: '../project/assets/img/plan.png' }));
  app.addComponentToMap(comps.Fan, page, o({ position: { x: 10, y: 20 }, textalign: 1 }));
  app.addComponentToMap(comps.Door, page, o({ position: { x: null, y: 5 }, iconChanged: true }));
  app.addComponentToMap(comps.Note, page, o({ position: { x: 40, y: 40 } }));
  return { top, sub, lamp, dim, page, root: m.getUIComponentsRoot() };
}

test('the serialised interface keeps its key order and spellings (golden)', () => {
  const s = setup();
  s.app.selectUser(s.map);
  build(s);
  const raw = s.app.saveUser(s.map);
  const ui = plain(raw);
  const text = JSON.stringify(ui, null, 1) + '\n';
  if (process.env.UPDATE_GOLDEN === '1') fs.writeFileSync(GOLDEN, text);
  assert.equal(text, fs.readFileSync(GOLDEN, 'utf8'));
  const element = Object.keys(raw[0]).slice(0, 9);
  assert.deepEqual(element, ['UId', 'parentUid', 'UILevel', 'guiUUID', 'referenceUId', 'scaleFactorsEdited', 'nameChanged', 'pemuWidgetId', 'maps']);
  const map = ui[0].maps[0];
  assert.deepEqual(Object.keys(raw[0].maps[0]), ['name', 'titles', 'background', 'color', 'trasparent', 'imageVisible', 'gesturable',
    'depthLevel', 'icon', 'defaulttab', 'accesspassword', 'userlevel', 'pemuWidgetId', 'components']);
  assert.equal(ui[2].accesspassword, '1234', 'the access password is kept as the file holds it');
  const cases = [
    { name: 'a null coordinate is written as 0', got: map.components[1].position, want: { x: 0, y: 5 } },
    { name: 'a widget shows its component by UId', got: map.components[0].reference, want: 102 },
    { name: 'names follow the component, user title first', got: [ui[2].name, ui[3].name], want: ['Lamp', 'Living dimmer'] },
    { name: 'parents by UId, primary menu without one', got: ui.map((e) => e.parentUid), want: [undefined, ui[0].UId, ui[1].UId, ui[2].UId] },
  ];
  for (const c of cases) assert.deepEqual(c.got, c.want, c.name);
});

test('a widget that follows its component saves the component\'s current icons; one with its own keeps them', () => {
  const s = setup();
  s.app.selectUser(s.map);
  const { page } = build(s);
  s.comps.Fan.data.setParamVal('icons', plainIn(s.ctx, [{ srcId: 'ZELIcons', position: { x: -900, y: -900 }, status: 0 }]));
  s.comps.Door.data.setParamVal('icons', plainIn(s.ctx, [{ srcId: 'ZELIcons', position: { x: -800, y: -800 }, status: 0 }]));
  const saved = plain(s.app.saveUser(s.map))[0].maps.find((m) => m.name === 'Ground floor').components;
  assert.equal(saved[0].icons[0].position.x, -900, 'iconChanged false follows');
  assert.equal(saved[1].icons[0].position.x, -300, 'iconChanged true keeps its own');
  assert.ok(page.data.components.length === 3);
});

test('a component without icons is placed all the same, answering nothing, and keeps its position', () => {
  const s = setup();
  s.app.selectUser(s.map);
  const top = s.app.addUIComponent(undefined, undefined, 'level-11');
  const page = s.app.addMapTo(top);
  const answer = s.app.addComponentToMap(s.comps.Note, page, plainIn(s.ctx, { position: { x: 40, y: 70 }, bold: true }));
  assert.equal(answer, undefined);
  const mc = page.data.components[0];
  assert.ok(mc, 'the widget is on the page');
  assert.deepEqual(plain(mc.data.position), { x: 40, y: 70 });
  assert.equal(mc.data.bold, true);
  assert.deepEqual(plain(mc.data.icons), []);
  assert.ok(s.comps.Note.data.getParamVal('interfacesLinkedUIComponents').includes(mc), 'linked with its component');
  s.ctx.$.publish(s.ctx.Topics.of(s.ctx.Topics.MODEL_MAPCOMPONENT_PARAMETER, mc.data.id), [mc, 'textalign', 2]);
  assert.equal(mc.data.textalign, 2, 'its topics are subscribed');
  const saved = plain(s.app.saveUser(s.map))[0].maps[0].components[0];
  assert.deepEqual([saved.position, saved.reference], [{ x: 40, y: 70 }, 107]);
});

test('the interface survives the project file and user switches', () => {
  const s = setup();
  s.app.selectUser(s.map);
  build(s);
  s.app.selectUser(s.classic);
  const top = s.app.addUIComponent(undefined, undefined, 'level-11');
  s.app.addUIComponent(s.comps.Heater, top, 'level-13');
  const mapUI = plain(s.map.data.UI);
  assert.equal(mapUI.length, 4, 'the old user was written back at the switch');
  assert.equal(s.m.getUIComponentsRoot().children.length, 1, 'only the new user\'s tree is open');

  s.app.selectUser(s.map);
  assert.deepEqual(plain(s.app.saveUser()), mapUI, 'loadUser then saveUser gives the same list');
  const classicUI = plain(s.classic.data.UI);
  assert.equal(classicUI.length, 2);

  // write, read into a fresh model, and build both trees again
  const doc = s.ctx.ProjectJSON.write(s.m, { hooks: s.app.writeHooks(), translate: (t) => t });
  const t = setup();
  t.ctx.ProjectJSON.read(t.m, plainIn(t.ctx, JSON.parse(doc.text)), { translate: (x) => x });
  const user = (name) => t.m.getUsers().find((n) => n.data.name === name);
  t.app.selectUser(user('maps'));
  assert.deepEqual(plain(t.app.saveUser()), mapUI);
  t.app.selectUser(user('classic'));
  assert.deepEqual(plain(t.app.saveUser()), classicUI);
});

test('rebuilding drops entries whose parent or component is missing', () => {
  const s = setup();
  const e = (UId, parentUid, level, extra = {}) => Object.assign({ UId, parentUid, UILevel: level, guiUUID: 'g' + UId, pemuWidgetId: 'W' + UId }, extra);
  const cases = [
    { name: 'four levels in order', ui: [e(1, undefined, 'level-11'), e(2, 1, 'level-12'), e(3, 2, 'level-13', { referenceUId: 100 }), e(4, 3, 'level-14', { referenceUId: 101 })], kept: [1, 2, 3, 4] },
    { name: 'an entry before its parent goes with its subtree', ui: [e(1, undefined, 'level-11'), e(3, 2, 'level-13', { referenceUId: 100 }), e(4, 3, 'level-14', { referenceUId: 101 }), e(2, 1, 'level-12')], kept: [1, 2] },
    { name: 'a missing component takes its subtree', ui: [e(1, undefined, 'level-11'), e(3, 1, 'level-13', { referenceUId: 999 }), e(4, 3, 'level-14', { referenceUId: 101 }), e(5, 1, 'level-13', { referenceUId: 102 })], kept: [1, 5] },
    { name: 'a widget of a missing component is dropped', ui: [e(1, undefined, 'level-11', { maps: [{ name: 'P', components: [{ reference: 999 }, { reference: 103, position: { x: 1, y: 2 } }] }] })], kept: [1], widgets: [103] },
  ];
  for (const c of cases) {
    s.classic.data.UI = plainIn(s.ctx, c.ui);
    s.app.loadUser(s.classic);
    const out = plain(s.app.saveUser(s.classic));
    assert.deepEqual(out.map((x) => x.UId), c.kept, c.name);
    if (c.widgets) assert.deepEqual(out[0].maps[0].components.map((w) => w.reference), c.widgets, c.name);
  }
});

test('removing a component leaves its interface parts out at the next save', () => {
  const s = setup();
  s.app.selectUser(s.map);
  const { sub } = build(s);
  s.app.addUIComponent(s.comps.Pump, sub, 'level-13');
  s.m.removeComponent(s.comps.Lamp);
  const ui = plain(s.app.saveUser(s.map));
  assert.deepEqual(ui.map((x) => x.name), ['Untitled', 'Untitled', 'Pump'], 'the lamp and its sub-component go, the sibling stays');
  assert.deepEqual(plain(s.map.data.UI).map((x) => x.name), ['Untitled', 'Untitled', 'Pump']);
  // the model's own rule prunes a stored list of a user whose tree is not open
  s.classic.data.UI = plainIn(s.ctx, ui);
  s.m.removeComponent(s.comps.Pump);
  assert.deepEqual(plain(s.classic.data.UI).map((x) => x.name), ['Untitled', 'Untitled']);
});

test('load repair: a repeated UId at any level is renumbered and its children follow', () => {
  const s = setup();
  const e = (UId, parentUid, level, g) => ({ UId, parentUid, UILevel: level, guiUUID: g, pemuWidgetId: 'W-' + g });
  const cases = [
    { name: 'level-14 repeat', style: 'classic',
      ui: [e(20, undefined, 'level-11', 'a'), e(7, 20, 'level-13', 'b'), e(7, 7, 'level-14', 'c'), e(8, 7, 'level-14', 'd')],
      want: [[20, undefined], [7, 20], [21, 7], [8, 21]] },
    { name: 'level-12 repeat re-points the children of the second', style: 'classic',
      ui: [e(1, undefined, 'level-11', 'a'), e(5, 1, 'level-12', 'b'), e(6, 5, 'level-13', 'c'), e(5, 1, 'level-12', 'd'), e(9, 5, 'level-13', 'e')],
      want: [[1, undefined], [5, 1], [6, 5], [10, 1], [9, 10]] },
  ];
  for (const c of cases) {
    const out = plain(s.app.checkUserInterfaceUIds(plainIn(s.ctx, c.ui), c.style));
    assert.deepEqual(out.map((x) => [x.UId, x.parentUid]), c.want, c.name);
  }
  const maps = plain(s.app.checkUserInterfaceUIds(plainIn(s.ctx, [{ UId: 1, UILevel: 'level-11', pemuWidgetId: 'E',
    maps: [{ pemuWidgetId: 'SAME' }, { pemuWidgetId: 'SAME' }] }]), 'map'));
  assert.equal(maps[0].maps[0].pemuWidgetId, 'SAME');
  assert.notEqual(maps[0].maps[1].pemuWidgetId, 'SAME');
});

test('element, map and widget topics set their fields; removal unsubscribes and unlinks', () => {
  const s = setup();
  s.app.selectUser(s.map);
  const { top, lamp, page } = build(s);
  const { Topics } = s.ctx;
  const pub = (pair, node, key, value) => s.ctx.$.publish(Topics.of(pair, node.data.id), [node, key, value]);
  pub(Topics.MODEL_UICOMPONENT_PARAMETER, lamp, 'hidden', true);
  pub(Topics.MODEL_MAP_PARAMETER, page, 'trasparent', false);
  assert.equal(lamp.data.getParamVal('hidden'), true);
  assert.equal(page.data.trasparent, false);
  const widget = page.data.components[0];
  const refs = [{ name: 'by UId', value: 105, want: 'Heater' }, { name: 'by node', value: s.comps.Pump, want: 'Pump' },
    { name: 'an unknown UId keeps the component', value: 999, want: 'Pump' }];
  for (const c of refs) {
    pub(Topics.MODEL_MAPCOMPONENT_PARAMETER, widget, 'reference', c.value);
    assert.equal(widget.data.getReference().data.getParamVal('name'), c.want, c.name);
  }
  assert.equal(s.comps.Heater.data.getParamVal('interfacesLinkedUIComponents').length, 0, 'the old component lets go');
  assert.ok(s.comps.Pump.data.getParamVal('interfacesLinkedUIComponents').includes(widget));
  pub(Topics.MODEL_MAPCOMPONENT_PARAMETER, widget, 'reference', s.comps.Fan);
  assert.equal(lamp.data.addParamVal('hidden', false), 1, 'addParamVal refuses a set key');
  assert.equal(lamp.data.setParamVal('extra', 3), 0);
  const fan = page.data.components[0];
  assert.equal(s.app.removeUIComponent(top, true), true);
  assert.equal(s.m.getUIComponentsRoot().children.length, 0);
  assert.equal(s.comps.Lamp.data.getParamVal('interfacesLinkedUIComponents').length, 0);
  assert.equal(s.comps.Fan.data.getParamVal('interfacesLinkedUIComponents').length, 0);
  pub(Topics.MODEL_MAPCOMPONENT_PARAMETER, fan, 'bold', true);
  assert.equal(fan.data.bold, false, 'no longer subscribed');
  assert.equal(s.app.removeUIComponent(s.m.getUIComponentsRoot()), undefined, 'the root is refused');
});

test('only the user whose tree is open is written back', () => {
  const s = setup();
  s.app.selectUser(s.map);
  build(s);
  const before = plain(s.classic.data.UI);
  s.app.saveUser(s.classic);
  assert.deepEqual(plain(s.classic.data.UI), before, 'another user\'s call does nothing');
  s.m.resetInterface();
  const kept = plain(s.app.saveUser(s.map));
  assert.equal(kept.length, 0, 'the map user was never saved yet');
  s.app.selectUser(s.map);
  build(s);
  s.app.selectUser(s.classic);
  s.m.resetInterface(); // a project read: no open tree
  s.app.selectUser(s.map);
  assert.equal(plain(s.map.data.UI).length, 4, 'the empty tree did not overwrite a record');
});
