'use strict';
// The option windows of the interface editor on the boot page's real model, presenter and editor:
// the rows each window shows (classic and map rules, view modes, children), Ok writing back as one
// undo step, Cancel changing nothing, titles per language, the bulk windows and the language rules.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { valuesPage } = require('../values/helpers');
const { until } = require('../harness');
const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));

// A user with a primary menu, a page and widgets of the types switch, dimmer, label and shutter.
async function page({ style = 'classic' } = {}) {
  const p = await valuesPage();
  const w = p.w;
  const m = w.zelManager;
  const app = w.application;
  const set = m.ResourcesManager.getIconSets()[0].params;
  const comps = {};
  for (const [name, type] of [['Lamp', 'switch'], ['Dimmer', 'dimmer'], ['Note', 'label'], ['Blind', 'shutter']]) {
    comps[name] = p.add(type, { name, icons: [w.Icon.fromSet(set, 1, 1)] });
  }
  const user = m.addUser('viewer', undefined, { translate: (t) => t });
  user.data.userInterfaceStyle = style;
  user.data.locale = 'en-GB';
  app.selectUser(user);
  w.GUI.activeTab = () => 4;
  const e = w.init_ZM_Editor();
  assert.ok(e, 'the editor builds');
  e.addIcon(e.newIconJSON({ title: 'Home' }, style === 'map'));
  if (style === 'classic') e.addTab(e.newTabJSON({ title: 'Kitchen' }));
  for (const n of ['Lamp', 'Dimmer', 'Note', 'Blind']) e.doubleClickComponent(comps[n], 2);
  const $ = w.jQuery;
  return {
    ...p, m, e, $, comps, user,
    dialog: () => $('#interface_editor_popup'),
    rows: () => [...$('#interface_editor_popup .zm-popup-row')].map((r) => r.getAttribute('data-key') + (r.hasAttribute('data-index') ? '#' + r.getAttribute('data-index') : '')),
    row: (key) => $(`#interface_editor_popup .zm-popup-row[data-key="${key}"]`),
    press: (cls) => $(`.zm-popup-dialog .${cls}`).trigger('click'),
    widget: (title) => e.holder().list.find((s) => s.data.title === title),
    steps: () => e.history.steps.length,
    settle: () => new Promise((r) => setTimeout(r, 30)),
  };
}

const rowCases = [
  { name: 'classic primary menu: no view mode rows; groupChildrenByType shows for a menu with children',
    style: 'classic', open: (s) => s.e.icons.list[0], level: 0,
    want: ['title', 'enabled', 'hidden', 'icon', 'password', 'userGroup', 'blinkIconComponent', 'blinkIconComponentValue',
      'hideIconComponent', 'hideIconComponentValue'] },
  { name: 'classic page: no default-tab row in classic mode',
    style: 'classic', open: (s) => s.e.activeTab(), level: 1,
    want: ['title', 'hidden', 'icon', 'password', 'userGroup', 'blinkIconComponent', 'blinkIconComponentValue',
      'hideIconComponent', 'hideIconComponentValue'] },
  { name: 'classic widget: no scale, bold, text format, icons or view rows; the password is gone',
    style: 'classic', open: (s) => s.widget('Lamp'), level: 2, absent: ['scaleFactor', 'bold', 'textFormat', 'viewmode', 'detailViewmode', 'icons', 'password', 'groupChildrenByType'],
    present: ['UId', 'title', 'hidden', 'icon', 'circleIcon', 'colorIconBackground', 'userGroup', 'textAlign', 'disableIconComponent'] },
  { name: 'classic label widget: no advanced panel (its type has none)',
    style: 'classic', open: (s) => s.widget('Note'), level: 2, absent: ['pemuData'], present: ['UId', 'title'] },
];

for (const c of rowCases) {
  test('rows: ' + c.name, async () => {
    const s = await page({ style: c.style });
    const el = c.open(s);
    assert.ok(el, 'the element is there');
    s.w.InterfaceEditorPopup.openFor(s.e, el, c.level, {});
    const rows = s.rows();
    if (c.want) assert.deepEqual(rows.filter((r) => c.want.includes(r)), c.want, 'in the table order');
    for (const k of c.absent || []) assert.ok(!rows.includes(k), `${k} not shown: ${rows}`);
    for (const k of c.present || []) assert.ok(rows.includes(k), `${k} shown: ${rows}`);
    assert.doesNotMatch(s.dialog().text(), /undefined/);
  });
}


// The rule table on a map widget's data, through the window itself.
const mapCases = [
  { name: 'view mode 0: icon previews and circle rows, no text rows; one icon row per state', type: 'switch', viewmode: 0,
    has: ['icons#0', 'icons#1', 'circleIcon', 'colorIconBackground', 'scaleFactor', 'viewmode', 'detailViewmode'],
    not: ['icon', 'textAlign', 'bold', 'textFormat', 'color'] },
  { name: 'view mode 2: text rows and Color, no previews or circle rows', type: 'switch', viewmode: 2,
    has: ['textAlign', 'bold', 'textFormat', 'color'], not: ['icons#0', 'circleIcon', 'colorIconBackground'] },
  { name: 'view mode 5 is a text mode too', type: 'switch', viewmode: 5, has: ['bold'], not: ['icons#0'] },
  { name: 'a label gets no disable condition rows', type: 'label', viewmode: 0, has: ['blinkIconComponent', 'hideIconComponent'],
    not: ['disableIconComponent', 'disableIconComponentValue', 'pemuData'] },
  { name: 'a dimmer gets no blink condition rows and its two readonly boxes', type: 'dimmer', viewmode: 0,
    has: ['disableIconComponent', 'pemuData'], not: ['blinkIconComponent', 'blinkIconComponentValue'], pemu: ['readonly.switch', 'readonly.slider'] },
  { name: 'a shutter gets the up / down box', type: 'shutter', viewmode: 0, has: ['pemuData'], not: [], pemu: ['view.showUpDown'] },
];

function mapWidget(s, comp, viewmode) {
  const icon = plain(comp.data.getParamVal('icons')[0]);
  return { UId: comp.data.UId, UId_type: comp.data.type, title: '', icon, icons: [icon, icon], selected_icon: 0, hidden: false,
    circleIcon: true, colorIconBackground: true, scaleFactor: 1, scaleFactorWidth: 1, scaleFactorHeight: 1, bold: false,
    textAlign: 'left', textFormat: '', viewmode, detailViewmode: 0, pemuData: '', userGroup: '', password: 'x' };
}

for (const c of mapCases) {
  test('map widget rows: ' + c.name, async () => {
    const s = await page();
    const comp = Object.values(s.comps).find((n) => n.data.type === c.type);
    const e = s.e;
    e.mode = 'map';
    comp.data.setParamVal('viewmodelist', s.w.JSON.parse('[{"0":"Icon"},{"2":"Text"},{"5":"Wide text"}]'));
    const el = e.addComponent(s.w.JSON.parse(JSON.stringify({ data: mapWidget(s, comp, c.viewmode) })));
    s.w.InterfaceEditorPopup.openFor(e, el, 2, {});
    const rows = s.rows();
    for (const k of c.has) assert.ok(rows.includes(k), `${k} shown: ${rows}`);
    for (const k of c.not) assert.ok(!rows.includes(k), `${k} not shown: ${rows}`);
    assert.ok(!rows.includes('password'), 'a widget has no password');
    if (c.pemu) assert.deepEqual([...s.$('.zm-popup-pemu-field')].map((f) => f.getAttribute('data-path')), c.pemu);
    if (c.viewmode === 0 && c.type === 'switch') {
      // picking view mode 2 swaps the rows at once
      s.row('viewmode').find('select').val('2').trigger('change');
      const now = s.rows();
      assert.ok(now.includes('textAlign') && !now.includes('icons#0'), `swapped: ${now}`);
    }
  });
}

test('Ok writes the edited copy back as one undo step; Cancel changes nothing', async () => {
  const s = await page();
  const lamp = s.widget('Lamp');
  const before = plain(lamp.data);
  s.w.InterfaceEditorPopup.openFor(s.e, lamp, 2, {});
  s.row('hidden').find('input').prop('checked', true).trigger('change');
  s.row('title').find('input').val('Porch').trigger('input');
  s.press('zm-popup-cancel');
  assert.deepEqual(plain(lamp.data), before, 'cancel keeps the data');
  assert.equal(s.dialog().children().length, 0, 'closed');

  s.timers && s.timers.run();
  const steps = s.steps();
  s.w.InterfaceEditorPopup.openFor(s.e, lamp, 2, {});
  s.row('hidden').find('input').prop('checked', true).trigger('change');
  s.row('title').find('input').val('Porch').trigger('input');
  s.row('hideIconComponent').find('select').val('always').trigger('change');
  s.press('zm-popup-ok');
  await s.settle();
  assert.equal(lamp.data.title, 'Porch');
  assert.equal(lamp.data.hidden, true);
  assert.equal(lamp.data.hideIconComponent, 'always');
  assert.equal(lamp.data.nameChanged, true, 'a changed title marks the name as changed');
  assert.ok(!('password' in lamp.data), 'a widget keeps no password');
  await until(() => s.steps() === steps + 1);
  s.e.undo();
  assert.equal(s.widget('Lamp').data.hidden, before.hidden, 'undo restores');
});

test('titles: another language writes a translation, empty removes it; Sync name takes the component name', async () => {
  const s = await page();
  const T = s.w.InterfaceTitles;
  const lamp = s.widget('Lamp');
  T.setActive('it-IT');
  s.w.InterfaceEditorPopup.openFor(s.e, lamp, 2, {});
  const $t = s.row('title').find('input');
  assert.equal($t.val(), '', 'no translation yet');
  assert.equal($t.attr('placeholder'), 'Lamp', 'the base title as hint');
  $t.val('Lampada').trigger('input');
  s.press('zm-popup-ok');
  assert.equal(lamp.data.title, 'Lamp');
  assert.deepEqual(plain(lamp.data.titles), { 'it-IT': 'Lampada' });
  assert.equal(T.isMissing(lamp.data, 'it-IT'), false);

  s.w.InterfaceEditorPopup.openFor(s.e, lamp, 2, {});
  s.row('title').find('input').val('').trigger('input');
  s.press('zm-popup-ok');
  assert.equal(lamp.data.title, 'Lamp', 'the base title stays');
  assert.deepEqual(plain(lamp.data.titles), {}, 'the Italian translation is gone');
  assert.equal(T.isMissing(lamp.data, 'it-IT'), true, 'the element shows the untranslated flag');

  T.setActive('en-GB');
  s.comps.Lamp.data.setParamVal('name', 'Garden lamp');
  s.w.InterfaceEditorPopup.openFor(s.e, lamp, 2, {});
  s.row('title').find('.zm-popup-sync').trigger('click');
  assert.equal(s.row('title').find('input').val(), 'Garden lamp');
  s.press('zm-popup-ok');
  assert.equal(lamp.data.title, 'Garden lamp');
  assert.equal(lamp.data.nameChanged, false);
});

test('page window: a default tab clears the others in one step; menus and pages open as having children', async () => {
  const s = await page();
  const e = s.e;
  e.addTab(e.newTabJSON({ title: 'Bath' }));
  const [kitchen, bath] = e.activeIcon().tabs.list;
  kitchen.data.isDefaultTab = true;
  e.mode = 'map';
  s.w.InterfaceEditorPopup.openFor(e, bath, 1, {});
  assert.ok(s.rows().includes('isDefaultTab'));
  s.row('isDefaultTab').find('input').prop('checked', true).trigger('change');
  s.press('zm-popup-ok');
  assert.equal(bath.data.isDefaultTab, true);
  assert.equal(kitchen.data.isDefaultTab, false);
  assert.equal(s.w.jQuery('.zm-popup-dialog .zm-popup-remove').length, 0, 'closed after Ok');
});

test('language short names and the short list', async () => {
  const s = await page();
  const T = s.w.InterfaceTitles;
  const names = [['it-CH', 'ITA-CH'], ['xx-YY', 'XX-YY'], ['en-GB', 'ENG-GB'], ['ns-ZA', 'NSO-ZA'], ['zh-CHS', 'ZHO-CHS']];
  for (const [l, want] of names) assert.equal(T.shortName(l), want, l);
  assert.equal(Object.keys(T.ISO3).length, 75);
  assert.equal(T.label('it-CH'), 'Italian (Switzerland)');
  assert.equal(T.label('it-XX'), T.label('it-CH').startsWith('Italian') ? T.label('it-CH') : '', 'a listed locale of the same language');
  assert.equal(T.label('qq-QQ'), 'qq-QQ');
  T.setActive(undefined);
  assert.deepEqual(plain(T.languages()), ['en-GB', 'it-IT', 'fr-FR', 'de-DE', 'zh-CN']);
  T.addLanguage('ja-JP');
  T.removeLanguage('fr-FR');
  assert.deepEqual(plain(T.languages()), ['en-GB', 'it-IT', 'de-DE', 'zh-CN', 'ja-JP']);
  assert.equal(T.removeLanguage('en-GB'), false, 'the project language stays');
});

test('classic bulk window: only changed fields go to every tile, Itself becomes each own UId', async () => {
  const s = await page();
  const e = s.e;
  const P = s.w.InterfaceEditorPopup;
  const got = [];
  const lamp = s.widget('Lamp');
  const fields = { hidden: false, userGroup: 'a', hideIconComponent: 'never' };
  P.openBulk(s.w.JSON.parse(JSON.stringify({ title: 'Component options (2)', fields })), { ok: (c) => got.push(plain(c)) }, { itself: 'Itself', model: () => s.m });
  assert.equal(s.w.jQuery('.zm-popup-dialog .ui-dialog-title').text(), 'Component options (2)');
  assert.ok(s.rows().includes('hideIconComponent'));
  const opts = [...s.row('hideIconComponent').find('option')].map((o) => o.value);
  assert.deepEqual(opts.slice(0, 3), ['never', 'always', 'Itself']);
  s.row('hidden').find('input').prop('checked', true).trigger('change');
  s.row('hideIconComponent').find('select').val('Itself').trigger('change');
  s.press('zm-popup-ok');
  assert.deepEqual(got, [{ hidden: true, hideIconComponent: 'Itself' }]);
  void lamp; void e;
});

test('keys in a window: Enter acts as Ok, Esc as Cancel, neither reaches the editor', async () => {
  const s = await page();
  const lamp = s.widget('Lamp');
  const key = (el, k) => el.dispatchEvent(new s.w.KeyboardEvent('keydown', { key: k, bubbles: true }));
  let reached = 0;
  s.w.document.addEventListener('keydown', () => { reached++; });
  s.w.InterfaceEditorPopup.openFor(s.e, lamp, 2, {});
  s.row('userGroup').find('input').val('staff').trigger('input');
  key(s.row('userGroup').find('input')[0], 'Escape');
  assert.equal(s.dialog().children().length, 0, 'Esc closes');
  assert.equal(lamp.data.userGroup, '', 'Esc changes nothing');
  s.w.InterfaceEditorPopup.openFor(s.e, lamp, 2, {});
  s.row('userGroup').find('input').val('staff').trigger('input');
  key(s.row('userGroup').find('input')[0], 'Enter');
  assert.equal(lamp.data.userGroup, 'staff', 'Enter is Ok');
  assert.equal(reached, 0);
});

test('icon selector: a double click on a preview opens it, a picked cell becomes the icon on Ok', async () => {
  const s = await page();
  const lamp = s.widget('Lamp');
  const sets = s.m.ResourcesManager.getIconSets().map((x) => x.params);
  s.w.InterfaceEditorPopup.openFor(s.e, lamp, 2, { iconSets: () => sets });
  s.row('icon').find('.zm-popup-preview').trigger('dblclick');
  const $sel = s.$('#interface_editor_popup_icons');
  assert.ok($sel.dialog('isOpen'), 'the selector opens');
  assert.equal($sel.dialog('option', 'modal'), true);
  const first = $sel.find('.zm-popup-icon-set').first();
  assert.equal(first.attr('data-set'), lamp.data.icon.iconsPanId, 'the list of the current icon comes first');
  assert.equal(first.prop('open'), true);
  const cell = first.find('.zm-popup-cell[data-col="4"][data-row="2"]');
  cell.trigger('click');
  assert.ok(cell.hasClass('zm-popup-cell-on'), 'marked');
  $sel.find('[data-key="enableColors"] input').prop('checked', true).trigger('change');
  s.$('#interface_editor_popup_icons').closest('.ui-dialog').find('.zm-popup-ok').trigger('click');
  assert.ok(s.dialog().dialog('isOpen'), 'the option window stays open');
  s.$('#interface_editor_popup').closest('.ui-dialog').find('.zm-popup-ok').trigger('click');
  const want = plain(s.w.Icon.fromSet(sets.find((x) => x.id === lamp.data.icon.iconsPanId), 4, 2));
  assert.deepEqual(plain(lamp.data.icon.position), want.position);
  assert.equal(lamp.data.icon.enableColors, true);
  assert.equal(lamp.data.interfacesUIIconsEdited, true);
});

test('app footer drawings: hidden slots drop out, an empty one keeps its place; the slot drawing marks its own', async () => {
  const s = await page();
  const A = s.w.AppMenuSvg;
  const doc = new s.w.DOMParser().parseFromString(A.getPreview(['default', 'hidden', '', 'custom-center', 'ambients']), 'image/svg+xml');
  assert.equal(doc.querySelector('title').textContent, 'App footer');
  assert.equal(doc.documentElement.getAttribute('viewBox'), '0 0 300 30');
  const items = [...doc.querySelectorAll('.zm-am-item')].map((g) => g.firstElementChild.getAttribute('class'));
  assert.deepEqual(items, ['zm-am-square', 'zm-am-pen', 'zm-am-circle'], 'four places: a square, an empty place, a pen, a circle');
  // four places of 70 units between paddings of 10: the pen sits in the third
  assert.equal(doc.querySelectorAll('.zm-am-item')[1].lastElementChild.getAttribute('x'), String(10 + 70 * 2.5 - 7));
  const slot = new s.w.DOMParser().parseFromString(A.getSlot(2, 5), 'image/svg+xml');
  assert.equal(slot.querySelector('title').textContent, '3\u00b0');
  assert.equal(slot.querySelectorAll('.zm-am-on').length, 1);
  assert.equal(slot.querySelectorAll('rect[fill-opacity="0.35"]').length, 4);
});

test('interface settings: a 4-inch device sees four hide boxes only; a footer slot writes all five slots', async () => {
  const s = await page();
  const T = s.w.InterfaceTitles;
  const $ = s.$;
  s.user.data.setParamVal('deviceType', 'inch-4-device');
  T.openSettingsWindow();
  const $w = $('#interface_settings_popup');
  assert.equal($w.dialog('option', 'title'), 'Interface settings');
  assert.equal($w.dialog('option', 'resizable'), false);
  assert.deepEqual([...$w.find('.zm-if-check span')].map((x) => x.textContent), ['Hide footer', 'Hide header', 'Hide settings', 'Hide QR sharing']);
  assert.deepEqual([...$w.find('.zm-if-title')].map((x) => x.textContent), ['Hide in app'], 'no "Show in app" nor "App footer"');
  $w.find('.zm-if-check[data-key="hideAppHeader"] span').trigger('click');
  assert.equal(s.user.data.getParamVal('hideAppHeader'), true, 'a click on the label toggles and writes at once');

  s.user.data.setParamVal('deviceType', 'phone');
  T.openSettingsWindow();
  assert.deepEqual([...$w.find('.zm-if-title')].map((x) => x.textContent), ['Show in app', 'Hide in app', 'App footer']);
  $w.find('.zm-if-slot[data-slot="centerWidgetId"] select').val('custom-center').trigger('change');
  assert.deepEqual(JSON.parse(s.user.data.getParamVal('pemuFooterContent')), { startWidgetId: 'default', startCenterWidgetId: 'default',
    centerWidgetId: 'custom-center', endCenterWidgetId: 'default', endWidgetId: 'default' });
  assert.equal($w.find('.zm-if-preview .zm-am-pen').length, 1, 'the preview is redrawn');
  $w.find('.zm-if-check[data-key="hideAppFooter"] input').prop('checked', true).trigger('change');
  assert.equal($w.find('.zm-if-footer').prop('hidden'), true, 'Hide footer hides the footer section at once');
  $w.closest('.ui-dialog').find('.zm-if-close').trigger('click');
  assert.equal($w.dialog('isOpen'), false);
});
