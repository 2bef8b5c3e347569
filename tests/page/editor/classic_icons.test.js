'use strict';
// The side panel's icon sets on the boot page: in classic mode an icon dragged onto the primary menu row
// adds a primary menu (no page), onto the secondary row a page of the active primary menu, at the
// placeholder's slot, one undo step each; a double click adds a primary menu at the end, or a page of the
// active one while the secondary row has the focus; in map mode a primary menu with the template's page.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { valuesPage } = require('../values/helpers');
const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));

async function editorPage(style) {
  const p = await valuesPage();
  const w = p.w;
  const m = w.zelManager;
  const set = m.ResourcesManager.getIconSets()[0].params;
  const comps = { Evening: p.add('scenario', { name: 'Evening' }) };
  const user = m.addUser('viewer', undefined, { translate: (t) => t });
  user.data.userInterfaceStyle = style;
  user.data.locale = 'en-GB';
  w.application.selectUser(user);
  w.GUI.activeTab = () => 4;
  const e = w.init_ZM_Editor();
  assert.ok(e, 'the editor builds');
  const doc = w.document;
  const mouse = (el, type, x, y) => el.dispatchEvent(new w.MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, detail: type === 'dblclick' ? 2 : 1 }));
  const rect = (el, r) => {
    el.getBoundingClientRect = () => ({ left: r.x, top: r.y, right: r.x + r.w, bottom: r.y + r.h, width: r.w, height: r.h });
  };
  const settle = () => new Promise((r) => setTimeout(r, 30));
  // a click on a row gives it the focus
  const focusRow = (level) => {
    const r = doc.querySelector(`.zm-cv-row[data-level="${level}"]`);
    mouse(r, 'mousedown', 10, level * 100 + 10);
    mouse(r, 'mouseup', 10, level * 100 + 10);
  };
  // the first set opened: its cell at column, row
  const cell = (col, row) => {
    const d = doc.querySelector('.zm-side-icons .zm-side-icon-set');
    if (!d.open) { d.open = true; d.dispatchEvent(new w.Event('toggle')); }
    return d.querySelector(`.zm-side-icon[data-col="${col}"][data-row="${row}"]`);
  };
  // the rows laid out one under the other, 100 px high from y 0, and the tiles of each 100 px wide
  const layout = () => {
    doc.querySelectorAll('.zm-cv-row').forEach((r) => {
      const level = Number(r.getAttribute('data-level'));
      rect(r, { x: 0, y: level * 100, w: 1000, h: 100 });
      r.querySelectorAll('.zm-cv-tile').forEach((t, i) => rect(t, { x: i * 100, y: level * 100, w: 100, h: 100 }));
    });
  };
  const drag = async (c, x, y, check) => {
    layout();
    mouse(c, 'mousedown', 1300, 500);
    mouse(doc, 'mousemove', x, y);
    if (check) check();
    mouse(doc, 'mouseup', x, y);
    await settle();
  };
  const at = (col, row) => plain(w.Icon.fromSet(set, col, row).position);
  return { ...p, w, m, e, c: () => e.env.view, comps, user, set, doc, mouse, cell, drag, at, settle, focusRow };
}

const steps = (s) => s.e.history.steps.length;
const focus = (s) => s.c().focusedRow();

test('classic: the icon sets show under the components tree, "Tecno" left out', async () => {
  const s = await editorPage('classic');
  const sets = [...s.doc.querySelectorAll('#interface-editor .zm-side-icons .zm-side-icon-set')];
  assert.ok(sets.length >= 1);
  assert.ok(!sets.some((d) => d.querySelector('summary').textContent === 'Tecno'));
  assert.ok(s.doc.querySelector('.zm-cv-row'), 'the classic rows are shown');
  assert.match(s.cell(1, 1).style.backgroundImage, /url\(/);
});

test('classic: an icon dropped on the primary menu row adds a primary menu without page at the slot, one undo step', async () => {
  const s = await editorPage('classic');
  const e = s.e;
  e.addIcon(e.newIconJSON({ title: 'Home' }, false));
  e.addIcon(e.newIconJSON({ title: 'Garden' }, false));
  e.selectIcon(0);
  await s.settle();
  const before = steps(s);
  // over the first tile's right half: after it
  await s.drag(s.cell(2, 1), 60, 50, () => {
    assert.ok(s.doc.querySelector('.zm-cv-row[data-level="0"] .zm-cv-placeholder'), 'the slot is marked');
    assert.ok(s.doc.querySelector('.zm-cv-drop-preview'), 'the tile preview follows the pointer');
    assert.ok(s.doc.querySelector('.zm-side-icon-ghost.zm-side-icon-covered'), 'the ghost gives way to it');
  });
  assert.deepEqual(plain(e.icons.list.map((i) => i.data.title)), ['Home', 'Untitled', 'Garden']);
  const made = e.icons.list[1];
  assert.deepEqual(plain(made.data.icon.position), s.at(2, 1), 'the dragged icon');
  assert.equal(made.tabs.list.length, 0, 'no page');
  assert.equal(e.icons.active, 1, 'the new one is active');
  assert.equal(focus(s), 0);
  assert.equal(steps(s), before + 1, 'one undo step');
  assert.equal(s.doc.querySelectorAll('.zm-cv-placeholder, .zm-cv-drop-preview, .zm-side-icon-ghost').length, 0, 'nothing left behind');
  assert.equal(s.doc.querySelectorAll('.zm-cv-row[data-level="0"] .zm-cv-tile:not(.zm-cv-add)').length, 3, 'the row shows it');
  e.undo();
  assert.deepEqual(plain(e.icons.list.map((i) => i.data.title)), ['Home', 'Garden']);
});

test('classic: an icon dropped on the secondary row adds a page of the active primary menu, one undo step', async () => {
  const s = await editorPage('classic');
  const e = s.e;
  e.addIcon(e.newIconJSON({ title: 'Home', userGroup: 'family' }, false));
  e.addTab(e.newTabJSON({ title: 'Kitchen' }));
  await s.settle();
  const before = steps(s);
  await s.drag(s.cell(3, 0), 500, 150);
  const icon = e.activeIcon();
  assert.deepEqual(plain(icon.tabs.list.map((t) => t.data.title)), ['Kitchen', 'Untitled']);
  const page = icon.tabs.list[1];
  assert.deepEqual(plain(page.data.icon.position), s.at(3, 0));
  assert.equal(page.data.userGroup, 'family', 'the primary menu\'s user group');
  assert.equal(page.map.components.list.length, 0, 'no widgets');
  assert.equal(icon.tabs.active, 1);
  assert.equal(focus(s), 1);
  assert.equal(steps(s), before + 1);
  e.undo();
  assert.deepEqual(plain(e.activeIcon().tabs.list.map((t) => t.data.title)), ['Kitchen']);
});

const refused = [
  { name: 'the secondary row without a primary menu', prepare: () => {}, x: 100, y: 150 },
  { name: 'the secondary row under a primary menu showing a scenario',
    prepare: (s) => s.e.drop('icons', { group: 'sceneryGroup', node: s.comps.Evening }), x: 500, y: 150 },
  { name: 'the components row', prepare: (s) => s.e.addIcon(s.e.newIconJSON({ title: 'Home' }, false)), x: 100, y: 250 },
  { name: 'outside the rows', prepare: (s) => s.e.addIcon(s.e.newIconJSON({ title: 'Home' }, false)), x: 1300, y: 900 },
];
for (const r of refused) {
  test('classic: an icon dropped on ' + r.name + ' changes nothing and records no step', async () => {
    const s = await editorPage('classic');
    r.prepare(s);
    await s.settle();
    const was = plain(s.e.getJSON());
    const before = steps(s);
    await s.drag(s.cell(1, 0), r.x, r.y, () => {
      assert.equal(s.doc.querySelector('.zm-cv-placeholder'), null, 'no slot is marked');
      assert.equal(s.doc.querySelector('.zm-side-icon-ghost.zm-side-icon-covered'), null, 'the ghost stays');
    });
    assert.deepEqual(plain(s.e.getJSON()), was);
    assert.equal(steps(s), before);
  });
}

test('classic: a double click adds a primary menu at the end, or a page of the active one while the secondary row has the focus', async () => {
  const s = await editorPage('classic');
  const e = s.e;
  const dbl = async (col, row) => { s.mouse(s.cell(col, row), 'dblclick', 1300, 500); await s.settle(); };
  // no primary menu yet
  await s.settle();
  const start = steps(s);
  await dbl(1, 0);
  assert.equal(e.icons.list.length, 1);
  assert.equal(e.icons.list[0].tabs.list.length, 0, 'no page');
  assert.equal(steps(s), start + 1);
  e.addIcon(e.newIconJSON({ title: 'Garden' }, false));
  e.selectIcon(0);
  await s.settle();
  // focus on the primary row
  s.focusRow(0);
  await dbl(2, 0);
  assert.equal(e.icons.list.length, 3);
  assert.deepEqual(plain(e.icons.list[2].data.icon.position), s.at(2, 0), 'at the end');
  assert.equal(e.icons.active, 2);
  assert.equal(focus(s), 0);
  // focus on the secondary row: a page at the end of the active primary menu
  e.selectIcon(0);
  e.addTab(e.newTabJSON({ title: 'Kitchen' }));
  e.selectIconTab(0);
  s.focusRow(1);
  assert.equal(focus(s), 1);
  await s.settle();
  const before = steps(s);
  await dbl(3, 1);
  assert.equal(e.icons.list.length, 3, 'no primary menu');
  assert.deepEqual(plain(e.activeIcon().tabs.list.map((t) => t.data.title)), ['Kitchen', 'Untitled']);
  assert.deepEqual(plain(e.activeIcon().tabs.list[1].data.icon.position), s.at(3, 1));
  assert.equal(e.activeIcon().tabs.active, 1);
  assert.equal(focus(s), 1);
  assert.equal(steps(s), before + 1, 'one undo step');
  e.undo();
  assert.deepEqual(plain(e.activeIcon().tabs.list.map((t) => t.data.title)), ['Kitchen']);
});

test('classic: a double click with the secondary row focused under a scenario primary menu is refused', async () => {
  const s = await editorPage('classic');
  const e = s.e;
  e.drop('icons', { group: 'sceneryGroup', node: s.comps.Evening });
  s.focusRow(1);
  assert.equal(focus(s), 1);
  await s.settle();
  const was = plain(e.getJSON());
  const before = steps(s);
  s.mouse(s.cell(1, 1), 'dblclick', 1300, 500);
  await s.settle();
  assert.deepEqual(plain(e.getJSON()), was);
  assert.equal(steps(s), before);
});

test('map: a double click adds a primary menu with the template\'s page at the end, shown; undo takes it away', async () => {
  const s = await editorPage('map');
  const e = s.e;
  e.addIcon(e.newIconJSON({ title: 'Home' }, true));
  e.selectIcon(0);
  await s.settle();
  const before = steps(s);
  s.mouse(s.cell(2, 1), 'dblclick', 1300, 500);
  await s.settle();
  assert.deepEqual(plain(e.icons.list.map((i) => i.data.title)), ['Home', 'Untitled']);
  const made = e.icons.list[1];
  assert.deepEqual(plain(made.data.icon.position), s.at(2, 1));
  assert.equal(made.tabs.list.length, 1, 'the template\'s page');
  const tpl = e.defaults.structure.tabs.list[0];
  assert.equal(made.tabs.list[0].data.title, tpl.data.title);
  assert.deepEqual(plain(made.tabs.list[0].map.setup.container), plain(tpl.map.setup.container));
  assert.equal(made.tabs.list[0].map.components.list.length, 0, 'without widgets');
  assert.equal(e.icons.active, 1);
  assert.equal(s.doc.querySelectorAll('.zm-mv-tab:not(.zm-mv-add)').length, 1, 'its page is shown');
  assert.equal(steps(s), before + 1);
  e.undo();
  assert.deepEqual(plain(e.icons.list.map((i) => i.data.title)), ['Home']);
});
