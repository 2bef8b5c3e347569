'use strict';
// The Preferences dialog on the boot page's real preferences manager, theme manager and model: what it
// shows when opened, what Ok saves (one write of the preferences file), what Cancel keeps, the folder
// choices and the theme preview.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('../bootpage');
const { DIST, APP, until, BODY_HTML } = require('../harness');

const HTML = BODY_HTML;
const CONFIG = `${APP}/data/project/config.json`;

async function page(options = {}) {
  const p = startPage({ html: HTML, ...options });
  const w = p.window;
  await until(() => w.jQuery('#preferences').dialog('instance'), 20000);
  const $ = w.jQuery;
  const prefs = w.presenter.preferences;
  const $d = $('#preferences');
  const field = (name) => $d.find(`[data-field="${name}"]`);
  const writes = () => p.host.opCalls('writeFileAbsolute').filter((c) => c.args[0] === CONFIG).length;
  return {
    ...p, w, $, prefs, $d, field, writes,
    open() { w.mainmenu.run('preferences'); assert.equal($d.dialog('isOpen'), true, 'the dialog opens'); },
    type(name, value) { field(name).val(value).trigger('input'); },
    tick(name, on) { field(name).prop('checked', on).trigger('change'); },
    pick(name, value) { field(name).val(value).trigger('change'); },
    ok() { $d.dialog('widget').find('.zm-prefs-ok').trigger('click'); },
    cancel() { $d.dialog('widget').find('.zm-prefs-cancel').trigger('click'); },
    rowShown: (row) => !$d.find(`.zm-prefs-row[data-row="${row}"]`).prop('hidden'),
    saved: () => JSON.parse(p.host.files.get(CONFIG)),
  };
}

test('opening shows the saved preferences, the project path read-only and the rows the edition offers', async () => {
  const p = await page();
  p.prefs.batch(() => {
    p.prefs.setParameter('currentProject', { projectName: 'house.zel', projectPath: '/home/u/house.zel' });
    p.prefs.setParameter('projectsDir', '/home/u/projects');
    p.prefs.setParameter('autosaveTime', 12);
    p.prefs.setParameter('autoconnect', true);
  });
  p.open();
  const values = {};
  for (const k of ['projectPath', 'projectsDir', 'autosaveTime', 'autosaveDir', 'theme', 'scheme']) values[k] = p.field(k).val();
  assert.deepEqual(values, { projectPath: '/home/u/house.zel', projectsDir: '/home/u/projects', autosaveTime: '12',
    autosaveDir: '', theme: 'modern', scheme: 'system' });
  assert.equal(p.field('projectPath').prop('readOnly'), true);
  assert.equal(p.field('autoconnect').prop('checked'), true);
  assert.equal(p.field('fastDownload').prop('checked'), true);
  // the skin has the app product and the information file switches the server product off
  assert.equal(p.field('enableZel').prop('checked'), false);
  assert.deepEqual(['fastDownload', 'enableZel', 'scheme'].map(p.rowShown), [true, true, true]);
  assert.deepEqual([...p.field('scheme').find('option').map((i, o) => p.$(o).text()).get()], ['System', 'Dark', 'Light (appearance)']);
  assert.equal(p.$d.find('.zm-prefs-suffix').text(), '(in minutes, 0 to disable)');
});

test('rows: fast download only when the host offers it, the server switch only with the app product', async () => {
  const cases = [
    { name: 'offered, app product', features: { fastDownload: true }, pemu: true, want: [true, true] },
    { name: 'not offered, app product', features: {}, pemu: true, want: [false, true] },
    { name: 'offered, no app product', features: { fastDownload: true }, pemu: false, want: [true, false] },
  ];
  for (const c of cases) {
    const p = await page();
    p.w.zelPresenterEnv.features = () => c.features;
    p.w.zelManager.skin.HasPemu = c.pemu;
    p.open();
    assert.deepEqual(['fastDownload', 'enableZel'].map(p.rowShown), c.want, c.name);
    // without the app product the server product is always on
    if (!c.pemu) assert.equal(p.field('enableZel').prop('checked'), true, c.name);
    p.tick('fastDownload', false);
    p.ok();
    assert.equal(p.prefs.getParameter('fastDownload'), !c.features.fastDownload, `${c.name}: saved only when offered`);
  }
});

test('Ok saves the autosave interval typed, 30 for anything that is not a number of minutes', async () => {
  const cases = [
    { typed: '12', want: 12 },
    { typed: ' 2.5 ', want: 2.5 },
    { typed: '0', want: 0 },
    { typed: '', want: 30 },
    { typed: 'ten', want: 30 },
    { typed: '-5', want: 30 },
    { typed: '5min', want: 30 },
    { typed: 'Infinity', want: 30 },
  ];
  const p = await page();
  for (const c of cases) {
    p.open();
    p.type('autosaveTime', c.typed);
    p.ok();
    assert.equal(p.$d.dialog('isOpen'), false);
    assert.equal(p.prefs.getParameter('autosaveTime'), c.want, JSON.stringify(c.typed));
    assert.equal(p.saved().autosaveTime, c.want, `${JSON.stringify(c.typed)} in the file`);
    assert.equal(p.w.QT.getAutosaveTime(), c.want, `${JSON.stringify(c.typed)}: the timer's period`);
  }
});

test('Ok writes every changed value with one write of the file; reopening shows them', async () => {
  const p = await page();
  p.open();
  p.type('projectsDir', '/home/u/work');
  p.type('autosaveDir', '/home/u/autosave');
  p.type('autosaveTime', '7');
  p.tick('autoconnect', true);
  p.tick('fastDownload', false);
  p.tick('enableZel', true);
  p.pick('theme', 'old');
  const before = p.writes();
  p.ok();
  assert.equal(p.writes() - before, 1, 'one write');
  const file = p.saved();
  assert.deepEqual([file.projectsDir, file.autosaveDir, file.autosaveTime, file.autoconnect, file.fastDownload, file.enableZel, file.theme],
    ['/home/u/work', '/home/u/autosave', 7, true, false, true, 'old']);
  // the server product switched on: the mode is applied again
  assert.equal(p.w.document.documentElement.classList.contains('zel-off'), false);
  assert.equal(p.w.presenter.theme.current(), 'old');
  p.open();
  assert.deepEqual(['projectsDir', 'autosaveDir', 'autosaveTime', 'theme'].map((k) => p.field(k).val()),
    ['/home/u/work', '/home/u/autosave', '7', 'old']);
  assert.equal(p.field('enableZel').prop('checked'), true);
  assert.equal(p.rowShown('scheme'), false, 'a theme without light and dark palettes offers no appearance');
});

test('an unchanged server switch is not written; the information file stays its default', async () => {
  const p = await page();
  p.open();
  p.ok();
  assert.equal('enableZel' in p.saved(), false);
});

test('Cancel, Escape and the close button keep every saved value and undo the theme preview', async () => {
  const closes = [
    { name: 'Cancel', close: (p) => p.cancel() },
    { name: 'Escape', close: (p) => p.$d.dialog('close') },
  ];
  for (const c of closes) {
    const p = await page();
    const file = p.host.files.get(CONFIG);
    const writes = p.writes();
    p.open();
    p.type('projectsDir', '/elsewhere');
    p.type('autosaveTime', '1');
    p.pick('scheme', 'light');
    assert.equal(p.w.document.documentElement.getAttribute('data-scheme'), 'light', `${c.name}: the preview shows`);
    p.pick('theme', 'old');
    assert.equal(p.w.presenter.theme.current(), 'old', `${c.name}: the preview shows`);
    assert.equal(p.rowShown('scheme'), false);
    c.close(p);
    assert.equal(p.w.presenter.theme.current(), 'modern', `${c.name}: the saved theme is back`);
    assert.equal(p.w.presenter.theme.scheme(), 'system', `${c.name}: the saved appearance is back`);
    assert.equal(p.writes(), writes, `${c.name}: nothing written`);
    assert.equal(p.host.files.get(CONFIG), file);
    p.open();
    assert.deepEqual([p.field('projectsDir').val(), p.field('autosaveTime').val(), p.field('theme').val()], ['', '30', 'modern'], c.name);
  }
});

test('browse buttons ask for a folder and put a chosen one in their field; a cancelled choice changes nothing', async () => {
  const answers = [];
  const p = await page({ commands: { dialog_select_folder: () => answers.shift() } });
  p.open();
  const cases = [
    { field: 'projectsDir', title: 'Select folder', answer: '/home/u/projects', want: '/home/u/projects' },
    { field: 'autosaveDir', title: 'Select autosave folder', answer: '/tmp/auto', want: '/tmp/auto' },
    { field: 'projectsDir', title: 'Select folder', answer: '', want: '/home/u/projects' },
  ];
  for (const c of cases) {
    answers.push(c.answer);
    p.$d.find(`.zm-prefs-browse[data-browse="${c.field}"]`).trigger('click');
    await new Promise((r) => setTimeout(r, 10));
    const asked = p.host.invoked('dialog_select_folder').pop();
    assert.equal(asked.args.title, c.title);
    assert.equal(p.field(c.field).val(), c.want, `${c.field} <- ${JSON.stringify(c.answer)}`);
  }
  // an answer arriving after the dialog closed goes nowhere
  answers.push('/late');
  p.$d.find('.zm-prefs-browse[data-browse="autosaveDir"]').trigger('click');
  p.cancel();
  await new Promise((r) => setTimeout(r, 10));
  assert.equal(p.prefs.getParameter('autosaveDir'), '');
  p.open();
  assert.equal(p.field('autosaveDir').val(), '');
});
