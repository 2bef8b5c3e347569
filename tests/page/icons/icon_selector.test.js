'use strict';
// The icon selector window over the real resources controller, dialog and panel bar: the current
// icon's set open and its cell marked, a set cell or an app icon picked, Ok and Cancel.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { load } = require('../harness');
const { iconsPage } = require('../icons-fixture');
const { kendoScript } = require('../widgets');

function plain(v) { return JSON.parse(JSON.stringify(v)); }

async function page(appIcons = []) {
  const p = iconsPage({});
  const { window, rc } = p;
  load(window, path.join(__dirname, '..', '..', '..', 'node_modules', 'jquery-ui', 'dist', 'jquery-ui.js'));
  load(window, await kendoScript());
  for (const f of ['js/View/SearchField.js', 'js/View/IconSearch.js', 'js/View/IconsPanView.js', 'js/View/ComponentIconsView.js',
    'js/View/IconSelectorView.js']) load(window, f);
  window.ZelIconSearch.configure({ read: () => undefined, language: () => 'en', translate: (t) => t,
    fill: (l) => window.IconsPanView.fillIconsList(l) });
  window.IconsPanView.configure({ sets: () => rc.getIconsPans(), set: (id) => rc.getIconsPanById(id), later: () => {} });
  rc.loadProjectIconSets();
  const results = [];
  let closed = 0;
  const open = (icon, title = 'Icon selector for: Hall <b>') => window.IconSelectorView.open({
    title, size: { width: 700, height: 800 },
    data: { enableColors: false, iconColor: { R: 255, G: 255, B: 255 }, iconSelector: icon },
    ok: (r) => results.push(plain(r)), closed: () => closed++,
  }, { resources: () => rc, translate: (t) => t, presets: () => [], appIcons: () => appIcons });
  const $ = window.jQuery;
  const item = (set, x, y) => $('#icon_editor_popup .zm-icon-item').filter(function () {
    return this.getAttribute('application-pan-id') === set && (x === undefined ||
      (this.getAttribute('application-pan-icon-x') === String(x) && this.getAttribute('application-pan-icon-y') === String(y)));
  });
  return { ...p, open, results, closed: () => closed, $, item };
}

test('the set of the current icon opens with its cell marked; a picked cell and the colours come back on Ok', async () => {
  const s = await page();
  const { $, rc } = s;
  const current = rc.getIconsXYfromPan('ZELIcons', 1, 0)[0];
  current.status = 1;
  s.open(current);
  const $w = $('#icon_editor_popup').dialog('widget');
  assert.equal($w.find('.ui-dialog-title').text(), 'Icon selector for: Hall <b>', 'the name is text');
  assert.equal($w.find('.ui-dialog-title b').length, 0);
  const sets = [...s.window.document.querySelectorAll('.zm-icon-selector-sets > li')];
  assert.deepEqual(sets.map((li) => li.getAttribute('aria-expanded')), ['true', 'false']);
  assert.equal(sets[1].querySelectorAll('.zm-icon-item').length, 0, 'a closed set is not filled');
  assert.ok(s.item('ZELIcons', 1, 0).hasClass('zm-icon-selected'));
  assert.equal($('#icon_editor_popup .zm-icon-selected').length, 1);

  $('.zm-icon-selector-sets').data('kendoPanelBar').expand($(sets[1]), false);
  s.item('Audio', 3, 2).trigger('click');
  assert.ok(s.item('Audio', 3, 2).hasClass('zm-icon-selected') && !s.item('ZELIcons', 1, 0).hasClass('zm-icon-selected'));
  $('.zm-icon-selector-enable').prop('checked', true).trigger('change');
  $('.zm-icon-selector-color').val('#0a141e').trigger('change');
  $w.find('.zm-icon-selector-ok').trigger('click');
  assert.equal(s.results.length, 1);
  const r = s.results[0];
  const cell = plain(rc.getIconsXYfromPan('Audio', 3, 2)[0]);
  assert.equal(r.enableColors, true);
  assert.deepEqual(r.iconColor, { R: 10, G: 20, B: 30 });
  for (const k of ['position', 'iconsPanId', 'srcId', 'setSize', 'size']) assert.deepEqual(r.iconSelector[k], cell[k], k);
  assert.equal(r.iconSelector.status, 1, 'the status stays');
  assert.equal(s.closed(), 1);
  assert.equal($('#icon_editor_popup').dialog('instance'), undefined, 'the window is gone');
});

test('an app icon is picked whole at half scale; Cancel gives nothing back', async () => {
  const groups = [{ id: 'generic', name: 'Icons - Generic', icons: [{ id: 'generic-01', src: 'assets/pemu-icons/g1.svg' },
    { id: 'generic-02', src: 'assets/pemu-icons/g2.svg' }] }];
  const s = await page(groups);
  const { $, rc } = s;
  s.open(rc.getIconsXYfromPan('Audio', 0, 1)[0]);
  const sets = [...s.window.document.querySelectorAll('.zm-icon-selector-sets > li')];
  assert.equal(sets.length, 3);
  assert.equal(sets[2].querySelector('.k-link').textContent, 'Icons - Generic');
  assert.equal(sets[2].querySelectorAll('.zm-icon-app').length, 2, 'the group keeps its icons as items');
  assert.deepEqual(sets.map((li) => li.getAttribute('aria-expanded')), ['false', 'true', 'false'], 'Audio first');
  s.item('generic-02').trigger('click');
  $('#icon_editor_popup').dialog('widget').find('.zm-icon-selector-ok').trigger('click');
  const r = s.results[0].iconSelector;
  assert.deepEqual({ id: r.iconsPanId, src: r.srcId, position: r.position, scale: r.scaleFactor, size: r.size, setSize: r.setSize },
    { id: 'generic-02', src: 'generic-02', position: { x: 0, y: 0 }, scale: 0.5, size: { h: 100, w: 100 }, setSize: { h: 100, w: 100 } });

  // opened on that app icon: it is marked; Cancel closes without a result
  s.open(s.results[0].iconSelector);
  assert.ok(s.item('generic-02').hasClass('zm-icon-selected'));
  $('#icon_editor_popup').dialog('widget').find('.zm-icon-selector-cancel').trigger('click');
  assert.equal(s.results.length, 1);
  assert.equal(s.closed(), 2);
});

test('keys on the icons: Space picks the focused icon and keeps the window, Enter picks and closes with Ok', async () => {
  const s = await page();
  const { $, rc } = s;
  s.open(rc.getIconsXYfromPan('ZELIcons', 1, 0)[0]);
  const key = (el, k, mods = {}) => el.dispatchEvent(new s.window.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...mods }));
  const a = s.item('ZELIcons', 2, 0)[0];
  assert.equal(a.getAttribute('tabindex'), '0', 'icons take the focus');
  a.focus();
  assert.equal(key(a, ' '), false, 'Space is taken');
  assert.ok(s.item('ZELIcons', 2, 0).hasClass('zm-icon-selected'));
  assert.equal(s.results.length, 0);
  assert.ok($('#icon_editor_popup').dialog('isOpen'), 'Space keeps the window');
  const b = s.item('ZELIcons', 3, 0)[0];
  assert.equal(key(b, 'Enter', { ctrlKey: true }), true, 'with Ctrl the key is left alone');
  assert.ok(!s.item('ZELIcons', 3, 0).hasClass('zm-icon-selected'));
  key(b, 'Enter');
  assert.equal(s.results.length, 1, 'Enter answers Ok');
  assert.deepEqual(s.results[0].iconSelector.position, plain(rc.getIconsXYfromPan('ZELIcons', 3, 0)[0].position));
  assert.equal(s.closed(), 1);
});
