'use strict';
// "Import interface from" on the real model, topics and presenter: the four rebuilds between the
// classic and map styles, the widget placement rule, and a failure that puts the old interface back.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const fs = require('node:fs');
const path = require('node:path');
const { load, plain, plainIn, newProject } = require('./harness');

const DIST = path.resolve(__dirname, '../../../dist');
const PRESENTER = ['js/Presenter/Topics.js', 'js/Presenter/PubSub.js', 'js/Presenter/UserInterface.js', 'js/Presenter/InterfaceImport.js',
  'js/Presenter/Presenter.js'];

function setup() {
  const ctx = load();
  for (const f of PRESENTER) vm.runInContext(fs.readFileSync(path.join(DIST, f), 'utf8'), ctx, { filename: f });
  const m = newProject(ctx, { types: ['switch', 'dimmer', 'label'] });
  ctx.PubSub.install({ $: () => ctx.$ });
  const prefs = {};
  const errors = [];
  const app = new ctx.Presenter({
    model: m,
    publish: (t, args) => ctx.$.publish(t, args),
    error: (text) => errors.push(text),
    preferences: { getParameter: (k) => prefs[k], setParameter: (k, v) => { prefs[k] = v; },
      getInterfacePreference: (k) => prefs[k], setInterfacePreferences: (k, v) => { prefs[k] = v; } },
  });
  const o = (v) => plainIn(ctx, v);
  const icon = (x) => o({ srcId: 'ZELIcons', iconsPanId: 'ZELIcons', status: 0, position: { x: -100 * x, y: 0 } });
  const comps = {};
  ['Lamp', 'Dimmer', 'Fan', 'Door', 'Note'].forEach((name, i) => {
    const n = m.addComponent(100 + i, undefined, undefined, name === 'Dimmer' ? 'dimmer' : name === 'Note' ? 'label' : 'switch');
    n.data.setParamVal('name', name);
    if (name !== 'Note') n.data.setParamVal('icons', o([icon(i)]));
    comps[name] = n;
  });
  const user = (name, style) => {
    const u = m.addUser(name, undefined, {});
    u.data.userInterfaceStyle = style;
    return u;
  };
  const users = { classic: user('classic', 'classic'), map: user('map', 'map'), classic2: user('classic2', 'classic'), map2: user('map2', 'map') };
  users.map2.data.canvas = o({ w: 1024, h: 768 });

  // classic: Home > Ground floor (password) > Lamp > Dimmer, and Fan right under Home
  app.selectUser(users.classic);
  const home = app.addUIComponent(o({ name: 'Home', icon: icon(7) }), undefined, 'level-11');
  const ground = app.addUIComponent(o({ name: 'Ground floor', accesspassword: '1234', userlevel: '2' }), home, 'level-12');
  const lamp = app.addUIComponent(comps.Lamp, ground, 'level-13');
  lamp.data.setParamVal('blinkIconComponent', String(comps.Door.data.UId));
  app.addUIComponent(comps.Dimmer, lamp, 'level-14');
  app.addUIComponent(comps.Fan, home, 'level-13');
  // map: one icon with a page of three widgets, the last one's component since removed
  app.selectUser(users.map);
  const floor = app.addUIComponent(o({ name: 'Floors', accesspassword: '77', hidden: true }), undefined, 'level-11');
  const page = app.addMapTo(floor, o({ name: 'Plan', background: '../project/assets/img/plan.png', defaulttab: true, trasparent: false }));
  app.addComponentToMap(comps.Fan, page, o({ position: { x: 10, y: 20 }, textalign: 1 }));
  app.addComponentToMap(comps.Door, page, o({ position: { x: 200, y: 5 }, bold: true }));
  app.addComponentToMap(comps.Note, page, o({ position: { x: 40, y: 40 } }));
  app.saveUser(users.map);
  users.map.data.UI[0].maps[0].components.push(o({ reference: 999, name: 'Gone', position: { x: 1, y: 1 } }));
  return { ctx, m, app, comps, users, errors };
}

// The shape of a saved interface: [level, name, shown component, parent's name] per element and, for
// maps, their pages and widgets.
function shape(ui) {
  const names = {};
  for (const e of ui) names[e.UId] = e.name;
  return ui.map((e) => {
    const row = [e.UILevel, e.name, e.referenceUId === undefined ? null : e.referenceUId, e.parentUid === undefined ? null : names[e.parentUid]];
    if (e.maps.length) row.push(e.maps.map((m) => [m.name, m.components.map((c) => [c.name, c.reference, c.position])]));
    return row;
  });
}

test('the four rebuilds give the selected user the other user\'s interface in its own style', () => {
  const cases = [
    { name: 'classic from classic', into: 'classic2', from: 'classic',
      want: [['level-11', 'Home', null, null], ['level-12', 'Ground floor', null, 'Home'], ['level-13', 'Lamp', 100, 'Ground floor'],
        ['level-14', 'Dimmer', 101, 'Lamp'], ['level-13', 'Fan', 102, 'Home']] },
    { name: 'classic from map', into: 'classic2', from: 'map',
      want: [['level-11', 'Floors', null, null], ['level-12', 'Plan', null, 'Floors'], ['level-13', 'Fan', 102, 'Plan'],
        ['level-13', 'Door', 103, 'Plan'], ['level-13', 'Note', 104, 'Plan']] },
    { name: 'map from classic', into: 'map2', from: 'classic',
      want: [['level-11', 'Home', null, null, [['Ground floor', [['Lamp', 100, { x: 4, y: 4 }], ['Fan', 102, { x: 104, y: 4 }]]]]]] },
    { name: 'map from map', into: 'map2', from: 'map',
      want: [['level-11', 'Floors', null, null, [['Plan', [['Fan', 102, { x: 10, y: 20 }], ['Door', 103, { x: 200, y: 5 }],
        ['Note', 104, { x: 40, y: 40 }]]]]]] },
  ];
  for (const c of cases) {
    const s = setup();
    const target = s.users[c.into];
    s.app.selectUser(target);
    const source = plain(s.users[c.from].data.UI);
    assert.equal(s.app.importUserInterface(s.users[c.from]), true, c.name);
    const ui = plain(s.app.saveUser(target));
    assert.deepEqual(shape(ui), c.want, c.name);
    assert.deepEqual(plain(s.users[c.from].data.UI), source, `${c.name}: the other user keeps its interface`);
    const ids = (list) => list.flatMap((e) => [e.guiUUID, e.pemuWidgetId, ...e.maps.flatMap((m) => [m.pemuWidgetId, ...m.components.map((x) => x.pemuWidgetId)])]);
    const theirs = new Set(ids(source));
    assert.ok(ids(ui).every((id) => !theirs.has(id)), `${c.name}: the copies have their own ids`);
    assert.equal(s.m.getSelectUser(), target);
    assert.deepEqual(s.errors, []);
  }
});

test('settings carried over by each rebuild', () => {
  const s = setup();
  s.app.selectUser(s.users.map2);
  s.app.importUserInterface(s.users.classic);
  const fromClassic = plain(s.app.saveUser(s.users.map2))[0];
  const lamp = fromClassic.maps[0].components[0];
  assert.deepEqual([fromClassic.maps[0].accesspassword, fromClassic.maps[0].userlevel], ['1234', '2'], 'a menu becomes a page with its password and level');
  assert.equal(lamp.blinkIconComponent, String(s.comps.Door.data.UId), 'the blink condition goes with the widget');
  assert.deepEqual(lamp.icons.map((i) => [i.status, i.position.x]), [[0, 0], [1, 0]],
    'the element\'s icon serves both states');
  assert.equal(lamp.iconChanged, true);

  s.app.importUserInterface(s.users.map);
  const fromMap = plain(s.app.saveUser(s.users.map2))[0];
  assert.deepEqual([fromMap.accesspassword, fromMap.hidden], ['77', true], 'an icon keeps its password and hidden flag');
  const p = fromMap.maps[0];
  assert.deepEqual([p.background, p.defaulttab, p.trasparent], ['../project/assets/img/plan.png', true, false]);
  assert.deepEqual([p.components[0].textalign, p.components[1].bold], [1, true], 'widgets keep their display settings');
});

test('widgets made from elements fill rows of 100 px cells, continuing beside the first column past the bottom', () => {
  const s = setup();
  const { position } = s.ctx.InterfaceImport;
  const cases = [
    { index: 0, w: 1024, h: 768, want: { x: 4, y: 4 } },
    { index: 9, w: 1024, h: 768, want: { x: 904, y: 4 } },
    { index: 10, w: 1024, h: 768, want: { x: 4, y: 104 } },
    { index: 69, w: 1024, h: 768, want: { x: 904, y: 604 } },
    { index: 70, w: 1024, h: 768, want: { x: 8, y: 34 } },
    { index: 3, w: 250, h: 768, want: { x: 104, y: 104 } },
    { index: 0, w: 50, h: 768, want: { x: 4, y: 4 } },
  ];
  for (const c of cases) assert.deepEqual(plain(position(c.index, c.w, c.h)), c.want, `${c.index} on ${c.w} x ${c.h}`);
});

test('a rebuild that fails puts the previous interface back and says so', () => {
  const s = setup();
  s.app.selectUser(s.users.classic2);
  const mine = s.app.addUIComponent(plainIn(s.ctx, { name: 'Mine' }), undefined, 'level-11');
  s.app.addUIComponent(s.comps.Door, mine, 'level-13');
  const before = plain(s.app.saveUser(s.users.classic2));
  let calls = 0;
  const add = s.app.addUIComponent;
  s.app.addUIComponent = function (...a) {
    if (++calls === 3) throw new Error('broken entry');
    return add.apply(this, a);
  };
  assert.equal(s.app.importUserInterface(s.users.classic), false);
  s.app.addUIComponent = add;
  assert.deepEqual(s.errors, ["Can't import the selected interface"]);
  assert.deepEqual(plain(s.app.saveUser(s.users.classic2)), before, 'the interface is as it was');
  assert.equal(s.m.getUIComponentsRoot().children.length, 1, 'and open again');
  assert.equal(s.app.importUserInterface(s.users.classic2), false, 'a user does not import from itself');
});
