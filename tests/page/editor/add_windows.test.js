'use strict';
// The add windows of the classic rows and the icon drawing rules, on the boot page's real model,
// presenter and editor: the add tile opens "Add Primary menu" / "Add Secondary menu", a picked icon
// becomes the new element's icon, Cancel adds nothing; the cache file names, the preview background
// rule and the set sizes of the icon drawing service; typed scale and alignment become the defaults.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { valuesPage } = require('../values/helpers');
const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));

const { DIST } = require('../harness');
const fs = require('node:fs');
const path = require('node:path');
// the app icon library as the program ships it
const PEMU = Object.fromEntries(['info/pemu.json', 'assets/pemu-icons/icons.json', 'assets/pemu-icons/oldIconsToPemuIcons.json']
  .map((f) => ['./' + f, fs.readFileSync(path.join(DIST, f), 'utf8')]));

async function page() {
  const p = await valuesPage({ files: PEMU });
  const w = p.w;
  const m = w.zelManager;
  const lamp = p.add('switch', { name: 'Lamp' });
  const user = m.addUser('viewer', undefined, { translate: (t) => t });
  user.data.userInterfaceStyle = 'classic';
  user.data.locale = 'en-GB';
  w.application.selectUser(user);
  w.GUI.activeTab = () => 4;
  const e = w.init_ZM_Editor();
  assert.ok(e, 'the editor builds');
  const $ = w.jQuery;
  const sets = m.ResourcesManager.getIconSets().map((x) => x.params);
  return {
    ...p, m, e, $, sets, lamp, user,
    addTile: (level) => $(`.zm-cv-row[data-level="${level}"] .zm-cv-add`).trigger('click'),
    win: () => $('#interface_editor_popup_add_icons'),
    button: (cls) => $('#interface_editor_popup_add_icons').closest('.ui-dialog').find('.' + cls),
    titles: (level) => plain((level === 0 ? e.icons.list : e.activeIcon().tabs.list).map((x) => x.data.title)),
    cell: (set, col, row) => $(`#interface_editor_popup_add_icons .zm-popup-icon-set[data-set="${set}"]`).prop('open', true).trigger('toggle')
      .find(`.zm-popup-cell[data-col="${col}"][data-row="${row}"]`),
  };
}

test('add tile of row 0: "Add Primary menu" is modal, 75% x 90%, and holds the icon lists only', async () => {
  const s = await page();
  s.w.innerWidth = 1200; s.w.innerHeight = 800;
  s.addTile(0);
  const $w = s.win();
  assert.ok($w.dialog('isOpen'), 'the window opens');
  assert.equal($w.dialog('option', 'title'), 'Add Primary menu');
  assert.equal($w.dialog('option', 'modal'), true);
  assert.equal($w.dialog('option', 'width'), 900);
  assert.equal($w.dialog('option', 'height'), 720);
  assert.deepEqual([...$w.find('.zm-popup-row')].map((r) => r.getAttribute('data-key')), ['iconAccordion']);
  assert.equal($w.find('.zm-popup-selection').length, 0, 'no preview in the add windows');
  assert.deepEqual([...$w.find('.zm-popup-icon-set')].map((d) => d.getAttribute('data-set')), plain(s.sets.map((x) => x.id)),
    'every icon set, the default icon\'s first');
  assert.equal($w.find('.zm-popup-icon-set').first().prop('open'), true);
  assert.equal($w.find('.zm-popup-cell-on').attr('data-col'), '2', 'the default icon is marked');
  assert.equal($w.find('.zm-popup-cell-on').attr('data-row'), '7');
  assert.deepEqual(s.titles(0), [], 'nothing added before Ok');
});

const pickCases = [
  { name: 'a click picks, Ok inserts with that icon', act: (s) => { s.cell('Audio', 3, 4).trigger('click'); s.button('zm-popup-ok').trigger('click'); },
    icon: ['Audio', 3, 4] },
  { name: 'a double click picks and acts as Ok', act: (s) => { s.cell('ZELIcons', 5, 1).trigger('dblclick'); }, icon: ['ZELIcons', 5, 1] },
  { name: 'Ok without a pick takes the default icon', act: (s) => { s.button('zm-popup-ok').trigger('click'); }, icon: ['ZELIcons', 2, 7] },
  { name: 'Cancel adds nothing', act: (s) => { s.cell('ZELIcons', 5, 1).trigger('click'); s.button('zm-popup-cancel').trigger('click'); }, icon: null },
];

for (const c of pickCases) {
  test('add primary menu: ' + c.name, async () => {
    const s = await page();
    s.addTile(0);
    c.act(s);
    assert.ok(!s.win().dialog('instance'), 'the window is closed');
    if (!c.icon) { assert.deepEqual(s.titles(0), []); return; }
    assert.deepEqual(s.titles(0), ['Untitled']);
    const menu = s.e.icons.list[0];
    const want = s.w.Icon.fromSet(s.sets.find((x) => x.id === c.icon[0]), c.icon[1], c.icon[2]);
    assert.deepEqual(plain(menu.data.icon.position), plain(want.position));
    assert.equal(menu.data.icon.iconsPanId, c.icon[0]);
    assert.deepEqual(plain(menu.data.icon.size), plain(want.size));
    assert.equal(menu.tabs.list.length, 0, 'a classic primary menu comes without pages');
    assert.equal(s.e.icons.active, 0, 'the new menu is the active one');
  });
}

test('add secondary menu: a page of the active primary menu at the position of the tile, one undo step', async () => {
  const s = await page();
  const e = s.e;
  e.addIcon(e.newIconJSON({ title: 'Home' }, false));
  e.addTab(e.newTabJSON({ title: 'Kitchen' }));
  e.addTab(e.newTabJSON({ title: 'Bath' }), 1);
  e.historyInit();
  e.selectIconTab(0);
  e.redraw();
  // the hover "+" of the first page's tile opens the window for that tile's position
  s.$('.zm-cv-row[data-level="1"] .zm-cv-tile[data-index="0"] .zm-cv-plus').trigger('click');
  assert.equal(s.win().dialog('option', 'title'), 'Add Secondary menu');
  s.cell('Audio', 1, 0).trigger('dblclick');
  assert.deepEqual(s.titles(1), ['Untitled', 'Kitchen', 'Bath']);
  const made = e.activeIcon().tabs.list[0];
  assert.equal(made.data.icon.iconsPanId, 'Audio');
  assert.equal(made.map.components.list.length, 0, 'the template page without widgets');
  await new Promise((r) => setTimeout(r, 30));
  e.undo();
  assert.deepEqual(s.titles(1), ['Kitchen', 'Bath'], 'undo takes it out');
});

test('add secondary menu: the row is off without a primary menu, nothing opens', async () => {
  const s = await page();
  s.addTile(1);
  assert.ok(!s.win().dialog('instance'), 'no window');
  assert.equal(s.w.InterfaceEditorPopup.openAdd(s.e, 1, 0, {}), false);
});

test('icon lists: the search narrows to matching cells and hides sets with none', async () => {
  const s = await page();
  s.addTile(0);
  const $w = s.win();
  $w.find('.zm-popup-icon-search').val('Audio 3,4').trigger('input');
  const shown = [...$w.find('.zm-popup-cell')].filter((c) => !c.hidden).map((c) => c.title);
  assert.deepEqual(shown, ['Audio 3,4']);
  const sets = [...$w.find('.zm-popup-icon-set')].filter((d) => !d.hidden).map((d) => d.getAttribute('data-set'));
  assert.deepEqual(sets, ['Audio']);
  $w.find('.zm-popup-icon-search').val('').trigger('input');
  assert.equal([...$w.find('.zm-popup-cell')].filter((c) => c.hidden).length, 0, 'clearing shows them all');
});

test('icon lists: the search finds cells by their keywords, exact words before typos', async () => {
  const s = await page();
  if (!s.w.ZelIconSearch) return assert.fail('the icon search is loaded with the page');
  const index = { Audio: { '3,4': 'speaker, loudness', '1,0': 'radio, tuner' }, Lights: { '0,0': 'speaker stand' } };
  s.w.ZelIconSearch.configure({ read: (f) => (f.endsWith('/en.json') ? JSON.parse(JSON.stringify(index)) : undefined),
    language: () => 'en', translate: (t) => t });
  s.addTile(0);
  const $w = s.win();
  const shown = (text) => {
    $w.find('.zm-popup-icon-search').val(text).trigger('input');
    return [...$w.find('.zm-popup-cell')].filter((c) => !c.hidden).map((c) => c.title);
  };
  const cases = [
    ['a keyword', 'speaker', ['Audio 3,4', ...(s.sets.some((x) => x.id === 'Lights') ? ['Lights 0,0'] : [])]],
    ['a stem of a keyword', 'tuners', ['Audio 1,0']],
    ['two words, both met', 'speaker loud', ['Audio 3,4']],
    ['a typo, when nothing matches exactly', 'radip', ['Audio 1,0']],
    ['no match', 'zzzzqx', []],
  ];
  for (const [name, text, want] of cases) assert.deepEqual(shown(text).sort(), want.sort(), name);
  shown('');
  assert.equal([...$w.find('.zm-popup-cell')].filter((c) => c.hidden).length, 0, 'clearing shows them all');
});

test('icon lists: a right click offers "Manage icon sets", which opens the icon sets window; Escape takes the menu away', async () => {
  const s = await page();
  s.addTile(0);
  const $w = s.win();
  const lists = $w.find('.zm-popup-icon-set').first()[0];
  const right = () => lists.dispatchEvent(new s.w.MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 200, clientY: 150 }));
  right();
  const menu = () => s.$('.zm-popup-iconsets-menu');
  assert.equal(menu().length, 1);
  assert.equal(menu().text(), 'Manage icon sets');
  assert.equal(s.w.document.activeElement, menu().find('a')[0], 'the entry has the focus');
  menu().find('a')[0].dispatchEvent(new s.w.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(menu().length, 0, 'Escape closes the menu');
  assert.ok($w.dialog('isOpen'), 'and not the window');
  right();
  right();
  assert.equal(menu().length, 1, 'one menu at a time');
  menu().find('a').trigger('click');
  assert.equal(menu().length, 0);
  assert.ok(s.$('#icon-sets').dialog('isOpen'), 'the icon sets window is open');
  assert.equal(s.$('#icon-sets').dialog('option', 'title'), 'Icon sets');
  s.$('#icon-sets').dialog('close');
  right();
  $w.dialog('close');
  assert.equal(menu().length, 0, 'closing the window takes its menu');
});

test('icon lists: with the app interface the app icon groups follow the sets; a pick is an app icon at 0.5, 100 x 100', async () => {
  const s = await page();
  s.w.application.initPemuIcons();
  const groups = s.w.application.ResoucesManager.getPemuGroups();
  assert.ok(groups.length > 0, 'the app icon library is loaded');
  s.m.skin.HasPemu = true;
  s.user.data.enablePemu = true;
  s.addTile(0);
  const $w = s.win();
  const ids = [...$w.find('.zm-popup-icon-set')].map((d) => d.getAttribute('data-set'));
  assert.deepEqual(ids.slice(s.sets.length), plain(groups.filter((g) => g.icons.length).map((g) => 'app:' + g.id)));
  const first = groups[0].icons[0];
  const $g = $w.find(`.zm-popup-icon-set[data-set="app:${groups[0].id}"]`).prop('open', true).trigger('toggle');
  $g.find(`.zm-popup-cell[data-app="${first.id}"]`).trigger('dblclick');
  const icon = plain(s.e.icons.list[0].data.icon);
  assert.equal(icon.iconsPanId, first.id);
  assert.equal(icon.srcId, first.id);
  assert.equal(icon.scaleFactor, 0.5);
  assert.deepEqual([icon.size, icon.setSize, icon.position], [{ w: 100, h: 100 }, { w: 100, h: 100 }, { x: 0, y: 0 }]);
});

test('without the app interface no app icon group is listed', async () => {
  const s = await page();
  s.user.data.enablePemu = false;
  s.addTile(0);
  assert.equal(s.win().find('.zm-popup-icon-set[data-set^="app:"]').length, 0);
});

test('cache file names: fields joined by "_", base 36, the set id kept to file-name characters', async () => {
  const s = await page();
  const F = s.w.InterfaceEditorIconsFiles;
  const white = { R: 255, G: 255, B: 255 };
  const cases = [
    { name: 'the default icon', icon: { iconsPanId: 'ZELIcons', color: white, enableColors: false, position: { x: -200, y: -408 },
      setSize: { h: 2000, w: 1000 }, size: { h: 102, w: 100 }, transparent: false }, want: 'icon-ZELIcons_73_73_73_0_-5k_-bc_0_1jk_rs_2u_2s_0.png' },
    { name: 'missing parts take the defaults', icon: {}, want: 'icon-ZELIcons_73_73_73_0_-5k_-bc_0_1jk_rs_2u_2s_0.png' },
    { name: 'a blank in the set id, a scale factor, colours on', icon: { iconsPanId: 'ZELIcons 2', color: { R: 1, G: 37, B: 1 }, enableColors: true,
      position: { x: -128, y: 0 }, scaleFactor: 1.5, setSize: { h: 2048, w: 2048 }, size: { h: 128, w: 128 }, transparent: true },
    want: 'icon-ZELIcons_2_1_11_1_1_-3k_0_15_1kw_1kw_3k_3k_1.png' },
    { name: 'a set id that would leave the folder', icon: { iconsPanId: '../../etc/x y', position: { x: 0, y: 0 }, size: { h: 1, w: 1 }, setSize: { h: 1, w: 1 } },
      want: 'icon-....etcx_y_73_73_73_0_0_0_0_1_1_1_1_0.png' },
  ];
  for (const c of cases) assert.equal(F.cacheName(c.icon), c.want, c.name);
  // joined without separators these two gave the same name
  const a = F.cacheName({ color: { R: 1, G: 37, B: 1 } });
  const b = F.cacheName({ color: { R: 37, G: 1, B: 1 } });
  assert.notEqual(a, b);
  for (const n of cases.map((c) => F.cacheName(c.icon))) assert.match(n, /^[A-Za-z0-9_.-]+$/);
});

test('preview background: the theme colour when the icon reads on it, else the better of light and dark', async () => {
  const s = await page();
  const F = s.w.InterfaceEditorIconsFiles;
  const px = (...rgba) => Uint8ClampedArray.from(rgba.flat());
  const white = [255, 255, 255, 255], black = [0, 0, 0, 255], none = [0, 0, 0, 0];
  const cases = [
    { name: 'a white icon on a white theme', pixels: px(white, white), theme: 'rgb(255, 255, 255)', want: '#181a1d' },
    { name: 'a white icon on a dark opaque theme keeps it', pixels: px(white, none), theme: 'rgb(38, 38, 38)', want: '' },
    { name: 'a black icon on a dark theme', pixels: px(black), theme: '#262626', want: '#f2f3f5' },
    { name: 'a black icon on a white theme keeps it', pixels: px(black), theme: '#fff', want: '' },
    { name: 'a theme colour mostly transparent is not used', pixels: px(white), theme: 'rgba(0, 0, 0, 0.3)', want: '#181a1d' },
    { name: 'half transparent is not opaque enough', pixels: px(black), theme: 'rgba(255, 255, 255, 0.5)', want: '#f2f3f5' },
    { name: 'no visible pixels keep the theme', pixels: px(none, none), theme: 'rgb(255, 255, 255)', want: '' },
    { name: 'not a colour: light or dark by the icon', pixels: px(white), theme: 'transparent', want: '#181a1d' },
    // alpha weights the mean: a faint white pixel beside a solid black one reads dark
    { name: 'pixels weighted by their alpha', pixels: px([255, 255, 255, 10], black), theme: '#000000', want: '#f2f3f5' },
  ];
  for (const c of cases) assert.equal(F.backgroundFor(c.pixels, c.theme), c.want, c.name);
  const canvas = { getContext: () => { throw new Error('tainted'); } };
  assert.equal(s.w.InterfaceEditorPopup.previewBackground(canvas, '#fff'), '', 'unreadable pixels keep the theme colour');
});

test('icon drawing service: set sizes by id and scale, icons from [set, column, row], the cache version', async () => {
  const s = await page();
  const F = s.w.InterfaceEditorIconsFiles;
  const storage = s.w.localStorage;
  storage.setItem('cacheVersion', '1');
  const files = new F({ sets: () => s.sets, sheetUrl: (p) => 'sheet:' + p.id, storage, document: s.w.document });
  assert.equal(storage.getItem('cacheVersion'), '2', 'the version is written when made');
  assert.deepEqual(plain(files.getSizeById('ZELIcons', 0.5)), { src: 'sheet:ZELIcons', ico_height: 51, ico_width: 50, bg_height: 1000, bg_width: 500 });
  assert.deepEqual(plain(files.getSizeById('nope', 1)), { src: '' });
  assert.deepEqual(plain(files.getIcon(['Audio', 3, 1])), plain(s.w.Icon.fromSet(s.sets.find((x) => x.id === 'Audio'), 3, 1)));
  assert.equal(files.getIcon(['nope', 1, 1]), undefined);
  const el = s.w.document.createElement('div');
  assert.equal(files.setBgIcon(el, ['ZELIcons', 2, 7], 1, 51), true);
  // 102-pixel cells at 51 pixels: half size
  assert.equal(el.style.backgroundPosition, '-100px -357px');
  assert.equal(el.style.backgroundSize, '500px 1000px');
  assert.equal(files.setBgIcon(el, ['nope', 0, 0]), false);
  assert.equal(files.iconToCanvas(['nope', 0, 0]), undefined, 'an unknown set draws nothing');
});

test('typing 150 in Scale factor stores 1.5 and new widgets take 1.5; Text Align becomes their default too', async () => {
  const s = await page();
  const e = s.e;
  e.addIcon(e.newIconJSON({ title: 'Home' }, false));
  e.addTab(e.newTabJSON({ title: 'Kitchen' }));
  e.mode = 'map';
  const widget = e.addComponent(s.w.JSON.parse(JSON.stringify({ data: Object.assign(e.widgetFor(s.lamp), { UId_type: 'switch' }) })));
  e.mode = 'classic';
  const prefs = s.w.presenter.preferences;
  // the window of the editor page, as the map page opens it
  e.mode = 'map';
  e.env.view.edit(widget, 2);
  const $row = s.$('#interface_editor_popup .zm-popup-row[data-key="scaleFactor"]');
  assert.equal($row.find('.zm-popup-unit').text(), ' %');
  $row.find('input').val('150').trigger('input');
  s.$('#interface_editor_popup').closest('.ui-dialog').find('.zm-popup-ok').trigger('click');
  assert.equal(widget.data.scaleFactor, 1.5);
  assert.equal(prefs.getInterfacePreference('iconsScaleFactor'), 1.5);
  // classic tiles show the alignment row
  e.mode = 'classic';
  e.env.view.edit(widget, 2);
  s.$('#interface_editor_popup .zm-popup-row[data-key="textAlign"] select').val('right').trigger('change');
  s.$('#interface_editor_popup').closest('.ui-dialog').find('.zm-popup-ok').trigger('click');
  assert.equal(widget.data.textAlign, 'right');
  assert.equal(prefs.getInterfacePreference('iconsTextAlign'), 'right');
  const next = e.widgetFor(s.lamp);
  assert.equal(next.scaleFactor, 1.5, 'a new widget takes the typed scale');
  assert.equal(next.textAlign, 'right');
});

test('the language bar sits above the editor only for a user with the app interface; its button opens "Interface settings"', async () => {
  for (const app of [true, false]) {
    const s = await page();
    s.m.skin.HasPemu = true;
    s.user.data.enablePemu = app;
    s.w.init_ZM_Editor();
    const $bar = s.$('#interface-editor .zm-lang-host.zm-lang-bar');
    assert.equal($bar.length, app ? 1 : 0, app ? 'shown' : 'not built');
    if (!app) continue;
    assert.equal($bar.find('.zm-lang-label').text(), 'Language');
    assert.ok($bar.closest('.zm-ui-main').length, 'inside the editor\'s column');
    $bar.find('.zm-lang-settings').trigger('click');
    assert.equal(s.$('#interface_settings_popup').dialog('option', 'title'), 'Interface settings');
    s.$('#interface_settings_popup').dialog('close');
  }
});

test('a components tree row dropped on the component row: the window shows that component, a group is refused', async () => {
  const s = await page();
  const e = s.e;
  const fan = s.add('switch', { name: 'Fan' });
  const group = s.add('group', { name: 'Ground floor' });
  e.addIcon(e.newIconJSON({ title: 'Home' }, false));
  e.addTab(e.newTabJSON({ title: 'Kitchen' }));
  e.doubleClickComponent(s.lamp, 2);
  const widget = e.activeTab().map.components.list[0];
  assert.equal(widget.data.title, 'Lamp');
  e.env.view.edit(widget, 2);
  const pop = s.w.InterfaceEditorPopup.open;
  assert.ok(pop && pop.zone, 'the component row takes drops while the window is open');
  const drag = (node) => pop.zone.start(node).drop(0, 0);
  assert.equal(drag(group), false, 'a group is not a component');
  assert.equal(drag(fan), true);
  assert.match(s.$('#interface_editor_popup .zm-popup-path').text(), /Fan \(UID: \d+\)$/);
  assert.equal(s.$('#interface_editor_popup .zm-popup-title').val(), 'Fan', 'a title that follows the name follows the new component');
  s.$('#interface_editor_popup').closest('.ui-dialog').find('.zm-popup-ok').trigger('click');
  assert.equal(String(widget.data.UId), String(fan.data.UId));
  assert.equal(widget.data.UId_type, 'switch');
  assert.equal(pop.zone, undefined, 'the drop zone goes with the window');
});
