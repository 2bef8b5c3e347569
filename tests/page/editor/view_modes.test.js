'use strict';
// View modes of map widgets over every component type that offers some: each offered code survives
// the way into the model, a save of the user's interface and the editor built again from it, and the
// widget window's "View mode" list shows the type's names with the widget's code selected; a code the
// type does not offer comes back as 0. The lists' stored forms ({id, label}, {code: name}, bare codes)
// read alike.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { valuesPage } = require('../values/helpers');
const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));

let shared;
async function page() {
  if (shared) return shared;
  const p = await valuesPage();
  const w = p.w;
  const set = w.zelManager.ResourcesManager.getIconSets()[0].params;
  // every type that offers view modes, with its list as its component carries it
  const offered = [];
  for (const id of p.list) {
    let n;
    try { n = p.add(id, { icons: [w.Icon.fromSet(set, 1, 1)] }); } catch (e) { continue; }
    const list = plain(n.data.getParamVal('viewmodelist'));
    if (Array.isArray(list) && list.length) offered.push({ id, node: n, list });
    else w.application.removeComponent(n);
  }
  const user = w.zelManager.addUser('viewer', undefined, { translate: (t) => t });
  user.data.userInterfaceStyle = 'map';
  user.data.locale = 'en-GB';
  w.application.selectUser(user);
  w.GUI.activeTab = () => 4;
  shared = { ...p, offered, user };
  return shared;
}

// One widget per offered code (and one with a code the type lacks) on the first page of a new editor.
function placeAll(s, c, extra) {
  const e = s.w.init_ZM_Editor();
  assert.ok(e, 'the editor builds');
  e.icons.list.slice().forEach((icon) => e.removeIcon(icon.id));
  e.addIcon(e.newIconJSON({ title: 'Home' }, true));
  const codes = c.list.map((m) => m.id).concat([extra]);
  for (const code of codes) {
    const [shape] = e.dropShapes([c.node], { x: 10, y: 10 });
    shape.data.viewmode = code;
  }
  e.redraw();
  return { e, codes };
}

const modesOf = (e) => plain(e.activeTab().map.components.list.map((sh) => sh.data.viewmode));

test('the types that offer view modes include the ones with modes beyond 0 and 3', async () => {
  const s = await page();
  const ids = s.offered.map((o) => o.id);
  for (const id of ['switch', 'pulse', 'shutter', 'thermostat', 'maptemplate']) assert.ok(ids.includes(id), `${id} offers view modes: ${ids}`);
  for (const o of s.offered) {
    assert.deepEqual(plain(s.w.MapComponent.viewModes(o.list)).map((m) => typeof m.id), o.list.map(() => 'number'), `${o.id}: whole codes`);
  }
});

test('every offered view mode survives the model, a save and the editor built again; others become 0', async (t) => {
  const s = await page();
  for (const c of s.offered) {
    await t.test(c.id, () => {
      const missing = [99, 0].find((n) => !c.list.some((m) => m.id === n));
      const { e, codes } = placeAll(s, c, missing === undefined ? 99 : missing);
      const want = codes.map((n) => (c.list.some((m) => m.id === n) ? n : 0));
      assert.deepEqual(modesOf(e), want, 'as drawn');
      s.w.ZM_Editor_to_ZM_UI();
      const saved = plain(s.w.application.saveUser(s.user));
      const comps = saved.flatMap((el) => el.maps || []).flatMap((m) => m.components || []);
      assert.deepEqual(comps.map((x) => x.viewmode), want, 'in the user\'s interface');
      s.w.application.loadUser(s.user);
      const again = s.w.init_ZM_Editor();
      assert.deepEqual(modesOf(again), want, 'reopened');
      again.ZM_Editor_to_ZM_UI();
      assert.deepEqual(plain(s.w.application.saveUser(s.user)).flatMap((el) => el.maps || []).flatMap((m) => m.components || []).map((x) => x.viewmode),
        want, 'saved again');
    });
  }
});

test('the widget window lists the type\'s view modes by name with the widget\'s selected; a pick stores the number', async (t) => {
  const s = await page();
  const $ = s.w.jQuery;
  for (const c of s.offered) {
    await t.test(c.id, () => {
      const { e } = placeAll(s, c, 0);
      const shape = e.activeTab().map.components.list[c.list.length - 1];
      s.w.InterfaceEditorPopup.openFor(e, shape, 2, {});
      const $sel = $('#interface_editor_popup .zm-popup-row[data-key="viewmode"] select');
      assert.equal($sel.length, 1, 'one list');
      const opts = [...$sel.find('option')].map((o) => [o.value, o.textContent]);
      assert.deepEqual(opts, c.list.map((m) => [String(m.id), s.w._D(m.label)]), 'one entry per mode, by name');
      assert.equal($sel.val(), String(c.list[c.list.length - 1].id), 'the widget\'s mode is selected');
      $sel.val(String(c.list[0].id)).trigger('change');
      $('.zm-popup-dialog .zm-popup-ok').trigger('click');
      assert.equal(shape.data.viewmode, c.list[0].id);
      assert.equal(typeof shape.data.viewmode, 'number');
    });
  }
});

const forms = [
  { name: 'type entries {id, label}', list: [{ id: 0, label: 'Classic' }, { id: 3, label: 'Hidden' }], want: [[0, 'Classic'], [3, 'Hidden']] },
  { name: 'element data {code: name}', list: [{ 0: 'Classic' }, { 1: 'Modal' }, { 3: 'Hidden' }], want: [[0, 'Classic'], [1, 'Modal'], [3, 'Hidden']] },
  { name: 'bare codes take the table\'s names', list: [0, 3, 10], want: [[0, 'Classic'], [3, 'Hidden'], [10, 'Only Image']] },
  { name: 'codes as text', list: [{ id: '2', label: 'Only Text' }, { 5: '' }], want: [[2, 'Only Text'], [5, 'Classic with Text']] },
  { name: 'broken entries are left out', list: [null, { id: 'x' }, 'Modal', { a: 'b' }, 4], want: [[4, 'Keep Open']] },
  { name: 'no list', list: undefined, want: [] },
];
for (const c of forms) {
  test('view mode lists read alike: ' + c.name, async () => {
    const s = await page();
    const M = s.w.MapComponent;
    const got = plain(M.viewModes(s.w.JSON.parse(JSON.stringify(c.list === undefined ? null : c.list)) || undefined));
    assert.deepEqual(got.map((m) => [m.id, m.label]), c.want);
    if (c.want.length) {
      assert.equal(M.offersViewMode(c.list, c.want[0][0]), true);
      assert.equal(M.offersViewMode(c.list, 77), false);
    } else assert.equal(M.offersViewMode(c.list, 77), true, 'a component without a list keeps any mode');
  });
}
