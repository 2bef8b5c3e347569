'use strict';
// The map editor on the boot page: the side panel's width (a quarter of the window, 288 to 550, kept
// as rightTabMap when its grip is dragged), its icon sets whose icons dragged onto the page tab bar
// append a page, and Edit with several widgets opening the bulk window, whose Ok is one undo step.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { valuesPage } = require('../values/helpers');
const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));

async function mapPage({ width = 1600 } = {}) {
  const p = await valuesPage();
  const w = p.w;
  const m = w.zelManager;
  const app = w.application;
  const set = m.ResourcesManager.getIconSets()[0].params;
  const comps = {};
  for (const [name, type] of [['Lamp', 'switch'], ['Fan', 'switch'], ['Note', 'label']]) {
    comps[name] = p.add(type, { name, icons: [w.Icon.fromSet(set, 1, 1)] });
  }
  const user = m.addUser('viewer', undefined, { translate: (t) => t });
  user.data.userInterfaceStyle = 'map';
  user.data.locale = 'en-GB';
  app.selectUser(user);
  w.GUI.activeTab = () => 4;
  Object.defineProperty(w, 'innerWidth', { value: width, configurable: true });
  const e = w.init_ZM_Editor();
  assert.ok(e, 'the editor builds');
  e.addIcon(e.newIconJSON({ title: 'Home' }, true));
  const $ = w.jQuery;
  const mouse = (el, type, x, y, extra = {}) => el.dispatchEvent(new w.MouseEvent(type, Object.assign({ bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 }, extra)));
  const rect = (el, r) => {
    el.getBoundingClientRect = () => Object.assign({ left: r.x, top: r.y, right: r.x + r.w, bottom: r.y + r.h, width: r.w, height: r.h });
    el.getClientRects = () => [el.getBoundingClientRect()];
  };
  const prefs = () => JSON.parse(w.sessionStorage.getItem('interface_editor_preferences') || '{}');
  return { ...p, w, m, e, $, comps, user, set, mouse, rect, prefs, doc: w.document, settle: () => new Promise((r) => setTimeout(r, 30)) };
}

test('side panel: a quarter of the width within 288 and 550 until dragged; the grip keeps rightTabMap', async () => {
  const s = await mapPage();
  const side = s.doc.querySelector('#interface-editor > .zm-ui-side');
  assert.equal(side.style.flexBasis, '25%');
  assert.deepEqual([side.style.minWidth, side.style.maxWidth], ['288px', '550px']);
  const grip = side.querySelector('.zm-ui-side-grip');
  assert.ok(grip, 'a grip on its edge');
  s.rect(side, { x: 1200, y: 0, w: 400, h: 800 });
  const cases = [[1100, 500], [1500, 288], [600, 550]];
  for (const [to, want] of cases) {
    s.mouse(grip, 'mousedown', 1200, 300);
    s.mouse(s.doc, 'mousemove', to, 300);
    assert.equal(side.style.flexBasis, want + 'px', 'pointer at ' + to);
    s.mouse(s.doc, 'mouseup', to, 300);
    assert.equal(s.prefs().rightTabMap, want, 'kept on release');
  }
  s.mouse(grip, 'mousedown', 1200, 300, { button: 2 });
  s.mouse(s.doc, 'mousemove', 900, 300);
  assert.equal(side.style.flexBasis, '550px', 'only the left button drags');
  s.mouse(s.doc, 'mouseup', 900, 300);
  // a new build takes the kept width
  s.w.init_ZM_Editor();
  const again = s.doc.querySelector('#interface-editor > .zm-ui-side');
  assert.equal(again.style.flexBasis, '550px');
});

test('side panel icon sets: an icon dragged onto the page tab bar appends a page with it; a short press or a drop elsewhere adds none', async () => {
  const s = await mapPage();
  const e = s.e;
  const icon = e.activeIcon();
  icon.data.userGroup = 'family';
  s.user.data.canvas = s.w.JSON.parse('{"w":640,"h":360}');
  const sets = s.doc.querySelectorAll('.zm-side-icons .zm-side-icon-set');
  assert.ok(sets.length >= 1, 'the project\'s icon sets are listed');
  assert.ok(![...sets].some((d) => d.querySelector('summary').textContent === 'Tecno'));
  const first = sets[0];
  first.open = true;
  first.dispatchEvent(new s.w.Event('toggle'));
  const cell = first.querySelector('.zm-side-icon[data-col="2"][data-row="1"]');
  assert.ok(cell, 'filled when opened');
  assert.match(cell.style.backgroundImage, /url\(/, 'drawn from its sheet');
  const tabs = s.doc.querySelector('.zm-mv-tabs');
  s.rect(tabs, { x: 100, y: 40, w: 800, h: 60 });
  const pages = () => icon.tabs.list.length;
  const n = pages();
  // a press without moving
  s.mouse(cell, 'mousedown', 1300, 500);
  s.mouse(s.doc, 'mouseup', 1301, 501);
  assert.equal(pages(), n, 'a click is no drag');
  // dropped on the page
  s.mouse(cell, 'mousedown', 1300, 500);
  s.mouse(s.doc, 'mousemove', 500, 400);
  assert.ok(s.doc.querySelector('.zm-side-icon-ghost'), 'a ghost follows the pointer');
  assert.ok(!s.doc.querySelector('.zm-side-icon-ghost.zm-side-icon-ok'));
  s.mouse(s.doc, 'mouseup', 500, 400);
  assert.equal(pages(), n, 'not on the tab bar: nothing');
  assert.equal(s.doc.querySelector('.zm-side-icon-ghost'), null);
  // dropped on the tab bar
  const steps = e.history.steps.length;
  s.mouse(cell, 'mousedown', 1300, 500);
  s.mouse(s.doc, 'mousemove', 400, 60);
  assert.ok(s.doc.querySelector('.zm-side-icon-ghost.zm-side-icon-ok'), 'the ghost shows the target');
  assert.ok(tabs.classList.contains('zm-mv-tabs-drop'));
  s.mouse(s.doc, 'mouseup', 400, 60);
  await s.settle();
  assert.equal(pages(), n + 1);
  const page = icon.tabs.list[n];
  const want = s.w.Icon.fromSet(s.set, 2, 1);
  assert.deepEqual(plain(page.data.icon.position), plain(want.position), 'the dragged icon');
  assert.equal(page.data.userGroup, 'family');
  assert.deepEqual([page.map.setup.container.width, page.map.setup.container.height], [640, 360]);
  assert.equal(e.history.steps.length, steps + 1, 'one undo step');
  assert.ok(!s.doc.querySelector('.zm-mv-tabs').classList.contains('zm-mv-tabs-drop'), 'the mark goes');
  assert.equal(s.doc.querySelectorAll('.zm-mv-tab:not(.zm-mv-add)').length, n + 1, 'the tab bar shows it');
});

test('Edit with two widgets opens the bulk window; Ok writes only the changed field to both, one undo step', async () => {
  const s = await mapPage();
  const e = s.e;
  e.doubleClickComponent(s.comps.Lamp);
  e.doubleClickComponent(s.comps.Fan);
  const [lamp, fan] = e.activeTab().map.components.list;
  e.set(lamp.id, s.w.JSON.parse('{"userGroup":"kids"}'));
  e.set(fan.id, s.w.JSON.parse('{"userGroup":"adults"}'));
  await s.settle();
  const editBtn = () => s.doc.querySelector('.zm-mv-tool[data-cmd="edit"]');
  e.selectedShapes = [lamp.id, fan.id];
  e.redraw();
  assert.equal(editBtn().textContent, 'Edit (2)');
  editBtn().click();
  const $dlg = s.$('#interface_editor_popup');
  assert.equal(s.$('.zm-popup-dialog .ui-dialog-title').text(), '2 components options');
  const keys = [...$dlg.find('.zm-popup-row')].map((r) => r.getAttribute('data-key'));
  assert.ok(keys.includes('userGroup') && keys.includes('color') && keys.includes('hideIconComponent'), keys.join());
  assert.ok(!keys.includes('title') && !keys.includes('UId') && !keys.includes('icon'));
  const opts = [...$dlg.find('.zm-popup-row[data-key="hideIconComponent"] option')].map((o) => o.value);
  assert.deepEqual(opts.slice(0, 3), ['never', 'always', 'bulk-itself']);
  assert.equal($dlg.find('.zm-popup-row[data-key="userGroup"] input').val(), 'adults', 'the last selected widget\'s value');
  const was = plain([lamp.data, fan.data]);
  const steps = e.history.steps.length;
  $dlg.find('.zm-popup-row[data-key="userGroup"] input').val('staff').trigger('input').trigger('change');
  s.$('.zm-popup-dialog .zm-popup-ok').trigger('click');
  await s.settle();
  const now = plain([lamp.data, fan.data]);
  for (const i of [0, 1]) assert.deepEqual(now[i], Object.assign({}, was[i], { userGroup: 'staff' }), 'only the changed field');
  assert.equal(e.history.steps.length, steps + 1);
  e.undo();
  const back = plain(e.activeTab().map.components.list.map((x) => x.data.userGroup));
  assert.deepEqual(back, ['kids', 'adults']);
});

test('two widgets picked in the structure tree: Enter there opens the same bulk window', async () => {
  const s = await mapPage();
  const e = s.e;
  e.doubleClickComponent(s.comps.Lamp);
  e.doubleClickComponent(s.comps.Fan);
  const [lamp, fan] = e.activeTab().map.components.list;
  e.redraw();
  const row = (id) => s.doc.querySelector(`#interface-editor li.zm-ui-row[data-id="${id}"]`);
  row(lamp.id).dispatchEvent(new s.w.MouseEvent('click', { bubbles: true }));
  row(fan.id).dispatchEvent(new s.w.MouseEvent('click', { bubbles: true, ctrlKey: true }));
  assert.deepEqual(plain(e.selectedShapes), [lamp.id, fan.id], 'the tree\'s pick is the page\'s selection');
  row(fan.id).dispatchEvent(new s.w.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.equal(s.$('.zm-popup-dialog .ui-dialog-title').text(), '2 components options');
  s.$('.zm-popup-dialog .zm-popup-cancel').trigger('click');
});

test('a window resize re-fits the page 200 ms after the last one, once for several resizes within the wait', async (t) => {
  const s = await mapPage();
  const scroll = s.doc.querySelector('#interface-editor .zm-mv-scroll');
  const percent = () => s.doc.querySelector('#interface-editor .zm-mv-zoom [data-cmd="actual"]').textContent;
  const size = { w: 1040, h: 788 };
  Object.defineProperty(scroll, 'clientWidth', { get: () => size.w, configurable: true });
  Object.defineProperty(scroll, 'clientHeight', { get: () => size.h, configurable: true });
  const page = s.e.activeTab().map.setup.container;
  const fit = () => Math.floor(Math.min((size.w - 16) / page.width, (size.h - 20) / page.height) * 100 + 1e-9) + '%';
  s.e.redraw();
  assert.equal(percent(), fit(), 'fitted to the first size');
  const before = percent();

  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { setTimeout: st, clearTimeout: ct } = s.w;
  s.w.setTimeout = globalThis.setTimeout;
  s.w.clearTimeout = globalThis.clearTimeout;
  t.after(() => { s.w.setTimeout = st; s.w.clearTimeout = ct; });
  let redraws = 0;
  const redraw = s.e.redraw;
  s.e.redraw = function () { redraws++; return redraw.apply(this, arguments); };
  const resize = () => s.w.dispatchEvent(new s.w.Event('resize'));

  size.w = 530;
  size.h = 400;
  resize();
  t.mock.timers.tick(199);
  assert.deepEqual([redraws, percent()], [0, before], 'nothing before 200 ms');
  t.mock.timers.tick(1);
  assert.deepEqual([redraws, percent()], [1, fit()], 're-fitted at 200 ms');
  assert.notEqual(percent(), before);

  // three resizes 150 ms apart: one re-fit, 200 ms after the last
  redraws = 0;
  for (const w of [700, 800, 900]) {
    size.w = w;
    resize();
    t.mock.timers.tick(150);
  }
  assert.equal(redraws, 0, 'each resize starts the wait again');
  t.mock.timers.tick(50);
  assert.deepEqual([redraws, percent()], [1, fit()], 'one re-fit to the last size');
  t.mock.timers.tick(1000);
  assert.equal(redraws, 1, 'and no more');

  // a set zoom does not follow the window
  s.e.redraw = redraw;
  s.doc.querySelector('#interface-editor .zm-mv-zoom [data-cmd="zoomIn"]').click();
  const zoomed = percent();
  s.e.redraw = function () { redraws++; return redraw.apply(this, arguments); };
  redraws = 0;
  size.w = 1600;
  resize();
  t.mock.timers.tick(200);
  assert.deepEqual([redraws, percent()], [0, zoomed], 'no re-fit out of fit mode');
});

test('the zoom buttons redraw the page at the new zoom at once', async () => {
  const s = await mapPage();
  const percent = () => s.doc.querySelector('#interface-editor .zm-mv-zoom [data-cmd="actual"]').textContent;
  s.e.redraw();
  const fitted = percent();
  const steps = [];
  for (const cmd of ['zoomIn', 'zoomIn', 'zoomOut']) {
    s.doc.querySelector(`#interface-editor .zm-mv-zoom [data-cmd="${cmd}"]`).click();
    steps.push(percent());
  }
  assert.notEqual(steps[0], fitted, 'a zoom click shows its zoom');
  assert.notEqual(steps[1], steps[0], 'and the next one');
  assert.equal(steps[2], steps[0], 'zoom out returns to the step before');
});
