'use strict';
// "Assign group to map" against the real model, presenter and interface editor: a map drawn for one
// floor is re-pointed to the components of another floor with the same names and types.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { setup, plainIn } = require('./harness');

const TOOL = path.resolve(__dirname, '../../../dist/tools/assign_group_to_map.js');

// Two floors alike: Floor N / Kitchen / {Lamp (switch), Dimmer (dimmer)}, Floor N / Hall (switch); floor 1
// also has "Big Lamp" (switch) and a Fan without a twin on floor 2.
function floors() {
  const s = setup();
  vm.runInContext(fs.readFileSync(TOOL, 'utf8'), s.ctx, { filename: 'tools/assign_group_to_map.js' });
  const m = s.m;
  let uid = 200;
  const add = (parent, name, type) => {
    const n = m.addComponent(uid++, parent, undefined, type);
    n.data.setParamVal('name', name);
    return n;
  };
  const f = {};
  for (const k of [1, 2]) {
    const floor = add(undefined, 'Floor ' + k, 'group');
    const kitchen = add(floor, 'Kitchen', 'group');
    f[k] = { floor, kitchen, lamp: add(kitchen, 'Lamp', 'switch'), dimmer: add(kitchen, 'Dimmer', 'dimmer'), hall: add(floor, 'Hall', 'switch') };
  }
  f[1].big = add(f[1].kitchen, 'Big Lamp', 'switch');
  f[1].fan = add(f[1].floor, 'Fan', 'switch');
  // floor 2's dimmer is named in upper case: keys ignore case
  f[2].dimmer.data.setParamVal('name', 'DIMMER');
  const e = s.editor(s.map);
  e.addIcon(e.newIconJSON({ title: 'Floors' }, true));
  e.dropShapes([f[1].lamp, f[1].dimmer, f[1].hall, f[1].big, f[1].fan], plainIn(s.ctx, { x: 10, y: 10 }));
  return { s, e, f, A: s.ctx.AssignGroupToMap };
}

const shown = (e) => Array.from(e.activeTab().map.components.list, (el) => el.data.UId);

test('widgets follow the selected group by names and types; the rest stay; one undo step takes it back', () => {
  const { s, e, f } = floors();
  const lampWidget = e.activeTab().map.components.list[0];
  e.set(lampWidget.id, plainIn(s.ctx, { hideIconComponent: String(f[1].lamp.data.UId) }));
  const before = shown(e);
  s.select([f[2].floor]);
  assert.equal(e.menu_assignGroupToMap(), 3);
  const uid = (n) => n.data.UId;
  assert.deepEqual(shown(e), [uid(f[2].lamp), uid(f[2].dimmer), uid(f[2].hall), uid(f[1].big), uid(f[1].fan)],
    'Lamp, Dimmer and Hall moved to floor 2; "Big Lamp" does not end with "Lamp" by whole names; Fan has no twin');
  assert.equal(lampWidget.data.hideIconComponent, String(uid(f[2].lamp)), 'a condition on the old component follows it');
  assert.equal(lampWidget.data.nameChanged, true);
  e.undo();
  assert.deepEqual(shown(e), before, 'one undo step');
});

test('the deepest matching key wins, and a group below the floor keys from itself', () => {
  const { s, e, f } = floors();
  s.select([f[2].kitchen]);
  assert.equal(e.menu_assignGroupToMap(), 2, 'only the kitchen\'s two: Hall is not below it');
  assert.deepEqual(shown(e).slice(0, 3), [f[2].lamp.data.UId, f[2].dimmer.data.UId, f[1].hall.data.UId]);
  s.select([f[2].kitchen]);
  assert.equal(e.menu_assignGroupToMap(), 0, 'a second run changes nothing');
});

test('keys: names below the group then the type, lower case; suffixes by whole names', (t) => {
  const { f, A, s } = floors();
  assert.deepEqual([...A.keyOf(f[2].lamp, f[2].floor)], ['kitchen', 'lamp', 'switch']);
  assert.deepEqual([...A.keyOf(f[2].dimmer, s.m.getComponentsRoot())], ['floor 2', 'kitchen', 'dimmer', 'dimmer']);
  const cases = [
    { name: 'equal', key: ['a', 'b'], tail: ['a', 'b'], want: true },
    { name: 'a proper suffix', key: ['x', 'a', 'b'], tail: ['a', 'b'], want: true },
    { name: 'longer tail', key: ['b'], tail: ['a', 'b'], want: false },
    { name: 'a name that only ends alike', key: ['big lamp', 'switch'], tail: ['lamp', 'switch'], want: false },
    { name: 'names holding the separator', key: ['a,b', 'switch'], tail: ['b', 'switch'], want: false },
  ];
  for (const c of cases) assert.equal(A.endsWith(c.key, c.tail), c.want, c.name);
});

test('without a group, or without a map page, it says so and changes nothing', () => {
  const { s, e, f } = floors();
  const before = shown(e);
  for (const sel of [[], [f[2].lamp]]) {
    s.select(sel);
    assert.equal(e.menu_assignGroupToMap(), false);
  }
  assert.deepEqual(s.alerts, ['You must select a group!', 'You must select a group!']);
  assert.deepEqual(shown(e), before);
  const c = s.editor(s.classic);
  s.select([f[2].floor]);
  assert.equal(c.menu_assignGroupToMap(), false);
  assert.equal(s.alerts.at(-1), 'You must select a map!');
});

test('the context menu offers it on a map page with widgets only, in map mode only', () => {
  const { s, e } = floors();
  const entry = (ed, row) => ed.contextEntries({ row }).assignGroupToMap;
  assert.deepEqual({ ...entry(e, 'map') }, { shown: true, enabled: true });
  assert.equal(entry(e, 'icons').enabled, false, 'not on the primary menu row');
  e.menu_clearPage();
  assert.equal(entry(e, 'map').enabled, false, 'an empty page');
  assert.equal(entry(s.editor(s.classic), 'components').shown, false, 'classic mode');
});
