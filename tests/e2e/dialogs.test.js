'use strict';
// The main window's own dialogs in the real program, opened from the File menu: Preferences (values
// typed, Ok, shown again on reopening and after a restart; Cancel keeps the saved ones). Screenshots
// go to build/e2e-shots/.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, makeHome, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

function helpers(d) {
  const p = pointer(d);
  const click = async (sel, text) => p.click(await p.centre(sel, text));
  const menu = async (top, entry) => {
    await click(`#menu .${top} > .mm-label`);
    await click(`#menu .${top} li .mm-text`, entry);
  };
  const typeInto = pointer(d).retype;
  const pick = (sel, value) => d.executeScript(`const s = document.querySelector(arguments[0]); s.value = arguments[1];
    s.dispatchEvent(new Event('change', { bubbles: true }));`, sel, value);
  return { click, menu, typeInto, pick };
}

const prefsShown = (d) => d.executeScript(`const $d = jQuery('#preferences');
  const v = (k) => $d.find('[data-field="' + k + '"]');
  return { open: $d.dialog('isOpen'), projectsDir: v('projectsDir').val(), autosaveTime: v('autosaveTime').val(),
    autoconnect: v('autoconnect').prop('checked'), theme: v('theme').val(), pageTheme: document.documentElement.dataset.theme,
    text: $d.dialog('widget')[0].innerText };`);

test('File > Preferences: Ok saves, reopening and a restart show the values, Cancel keeps them', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  try {
    let app = await startApp({ home });
    try {
      const d = app.driver;
      await mainWindowReady(d);
      const h = helpers(d);
      await h.menu('mm-file', 'Preferences');
      let s = await prefsShown(d);
      assert.equal(s.open, true);
      assert.deepEqual([s.projectsDir, s.autosaveTime, s.autoconnect, s.theme], ['', '30', false, 'modern']);
      for (const label of ['Project path', 'Project folder', 'Autosave interval', '(in minutes, 0 to disable)', 'Autosave folder',
        'Reconnect after download', 'Fast download', 'Enable ZEL', 'Theme', 'Appearance']) assert.ok(s.text.includes(label), label);
      await shot(d, 'dialogs-preferences.png');

      await h.typeInto('#preferences [data-field="projectsDir"]', '/tmp/projects');
      await h.typeInto('#preferences [data-field="autosaveTime"]', '15');
      await h.click('#preferences [data-field="autoconnect"]');
      await h.pick('#preferences [data-field="theme"]', 'old');
      s = await prefsShown(d);
      assert.equal(s.pageTheme, 'old', 'the theme shows at once');
      await shot(d, 'dialogs-preferences-changed.png');
      await h.click('.zm-prefs-dialog .zm-prefs-ok');
      s = await prefsShown(d);
      assert.equal(s.open, false);

      await h.menu('mm-file', 'Preferences');
      s = await prefsShown(d);
      assert.deepEqual([s.projectsDir, s.autosaveTime, s.autoconnect, s.theme, s.pageTheme], ['/tmp/projects', '15', true, 'old', 'old']);
      // Cancel drops what was typed and the preview
      await h.typeInto('#preferences [data-field="autosaveTime"]', '99');
      await h.pick('#preferences [data-field="theme"]', 'modern');
      await h.click('.zm-prefs-dialog .zm-prefs-cancel');
      s = await prefsShown(d);
      assert.equal(s.open, false);
      assert.equal(s.pageTheme, 'old', 'Cancel undoes the preview');
      await h.menu('mm-file', 'Preferences');
      s = await prefsShown(d);
      assert.deepEqual([s.autosaveTime, s.theme], ['15', 'old']);
      await h.click('.zm-prefs-dialog .zm-prefs-cancel');
    } finally {
      await app.stop();
    }
    app = await startApp({ home });
    try {
      const d = app.driver;
      await mainWindowReady(d);
      const h = helpers(d);
      await h.menu('mm-file', 'Preferences');
      const s = await prefsShown(d);
      assert.deepEqual([s.projectsDir, s.autosaveTime, s.autoconnect, s.theme, s.pageTheme], ['/tmp/projects', '15', true, 'old', 'old']);
      await shot(d, 'dialogs-preferences-restart.png');
    } finally {
      await app.stop();
    }
  } finally {
    home.remove();
  }
});

test('Calendars: twelve months open, a day clicked is handed back on close and shows picked when opened with it', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const h = helpers(d);
    // a panel opens it with the dates it holds (none here) and keeps the answer
    await d.executeScript(`window.__picked = undefined;
      presenter.getWindow('calendar-dialog').show(undefined, { dates: [] }).then((dates) => { window.__picked = dates; });`);
    const state = () => d.executeScript(`const $d = jQuery('#calendar-dialog'); const w = $d.dialog('widget')[0].getBoundingClientRect();
      return { open: $d.dialog('isOpen'), months: $d.find('.ui-datepicker-group').length, picked: window.__picked,
        highlighted: $d.find('td.ui-state-highlight').length, inside: w.left >= 0 && w.top >= 0 && w.right <= innerWidth && w.bottom <= innerHeight };`);
    let s = await state();
    assert.deepEqual([s.open, s.months, s.inside], [true, 12, true]);
    // the first selectable day after today in the first month shown
    const day = await d.executeScript(`const td = [...document.querySelectorAll('#calendar-dialog td[data-handler="selectDay"]')][1];
      return { sel: 'td[data-year="' + td.dataset.year + '"][data-month="' + td.dataset.month + '"]', day: td.textContent.trim(),
        text: String(td.textContent.trim()).padStart(2, '0') + '/' + String(Number(td.dataset.month) + 1).padStart(2, '0') + '/' + td.dataset.year };`);
    await h.click(`#calendar-dialog ${day.sel} a`, day.day);
    await shot(d, 'dialogs-calendars.png');
    await h.click('.zm-calendar-dialog .ui-dialog-titlebar-close');
    s = await state();
    assert.equal(s.open, false);
    assert.deepEqual(s.picked, [day.text]);
    await d.executeScript(`presenter.getWindow('calendar-dialog').show(undefined, { dates: window.__picked });`);
    s = await state();
    assert.deepEqual([s.open, s.highlighted], [true, 1]);
  } finally {
    await app.stop();
  }
});

test('File > About: the project info of a new project, and the estimate equals the file the host saves', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const h = helpers(d);
    const assets = path.join(app.home.env.ZEL_DATA_ROOT, 'project', 'assets');
    const out = path.join(app.home.dir, 'saved');
    fs.mkdirSync(out, { recursive: true });
    await h.menu('mm-file', 'About');
    const head = await d.executeScript(`return [...document.querySelectorAll('#project-info .zm-info-val')].map((e) => e.dataset.key + '=' + e.textContent);`);
    assert.ok(head.includes('name=Untitled'), head.join());
    await h.click('#project-info [data-section="statistics"] .zm-info-title');
    await h.click('#project-info [data-section="size"] .zm-info-title');
    await d.wait(() => d.executeScript(`return !/\\u2026/.test(document.querySelector('#project-info [data-section="size"] .zm-info-total').textContent);`), 10000);
    await shot(d, 'dialogs-project-info.png');
    await h.click('.zm-info-dialog .ui-dialog-titlebar-close');

    const cases = [
      { name: 'no assets', files: 0, size: 0 },
      { name: 'one image', files: 1, size: 20000 },
      { name: '300 small images', files: 300, size: 700 },
      { name: 'a long project row', files: 2, size: 3000, names: 400 },
    ];
    for (const c of cases) {
      fs.rmSync(path.join(assets, 'img'), { recursive: true, force: true });
      fs.mkdirSync(path.join(assets, 'img'), { recursive: true });
      for (let i = 0; i < c.files; i++) fs.writeFileSync(path.join(assets, 'img', `p${i}.png`), Buffer.alloc(c.size + i, i % 251));
      const file = path.join(out, `${c.files}-${c.names || 0}.zel`);
      const got = await d.executeAsyncScript(`const done = arguments[arguments.length - 1];
        if (arguments[1]) for (let i = 0; i < arguments[1]; i++) application.addComponent({ type: 'switch' }).data.setParamVal('name', 'Switch number ' + i);
        const estimate = presenter.getWindow('project-info').type.sizes().estimate;
        application.saveProjectInBackground(arguments[0]).then((r) => done({ estimate, ok: !!r }), (e) => done({ error: String(e) }));`,
      file, c.names || 0);
      assert.equal(got.ok, true, `${c.name}: saved`);
      assert.equal(got.estimate, fs.statSync(file).size, c.name);
    }
  } finally {
    await app.stop();
  }
});

test('Users > Import interface from: asks, then the selected user shows the other user\'s interface', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const h = helpers(d);
    await d.executeScript(`const m = zelManager;
      const lamp = application.addComponent({ type: 'switch' }); lamp.data.setParamVal('name', 'Lamp');
      const other = application.addUser({ name: 'Kitchen panel', userInterfaceStyle: 'classic' });
      application.selectUser(other);
      const top = application.addUIComponent(undefined, undefined, 'level-11'); top.data.setParamVal('name', 'Ground floor');
      application.addUIComponent(lamp, top, 'level-13');
      application.selectUser(m.getUserByName('admin'));`);
    await h.click('#menu .mm-users > .mm-label');
    const p = pointer(d);
    await p.move(await p.centre('#menu .mm-users li .mm-text', 'Import interface from')).perform();
    await h.click('#menu .mm-import-interface li .mm-text', 'Kitchen panel');
    await d.wait(() => d.executeScript(`return jQuery('#confirm').dialog('isOpen');`), 10000);
    await shot(d, 'dialogs-import-interface-ask.png');
    await h.click('.zm-confirm-ok');
    const ui = await d.wait(() => d.executeScript(`const u = zelManager.getSelectUser();
      const ui = application.saveUser(u) || []; return ui.length ? ui.map((e) => e.UILevel + ':' + e.name) : false;`), 10000);
    assert.deepEqual(ui, ['level-11:Ground floor', 'level-13:Lamp']);
  } finally {
    await app.stop();
  }
});
