'use strict';
// "Import interface from" into the user whose interface the User Interface tab shows, in the real
// program: the imported interface survives the editor's later write-backs (tab changes, a save, a user
// switch) and is there after the project is saved and opened again.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, makeHome, program, shot, mainWindowReady, pointer, openProjectFile } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const tabLink = (href) => `#tabs > ul > li > a[href="#${href}"]`;
const names = (d, user) => d.executeScript(`const u = zelManager.getUserByName(arguments[0]);
  return (u === zelManager.getSelectUser() ? application.saveUser(u) : u.data.UI || []).map((e) => e.UILevel + ':' + e.name);`, user);

// what the user does after the import before the project is saved
const cases = [
  { name: 'saved straight away', then: async () => {} },
  { name: 'the User Interface tab opened again, then the Components tab', then: async (p, d) => {
    await p.click(await p.centre(tabLink('interface-editor')));
    await p.centre('#interface-editor .zm-ui-main', 'Ground floor');
    await shot(d, 'interface-import-editor.png');
    await p.click(await p.centre(tabLink('createcomponents')));
  } },
  { name: 'the User Interface tab opened again, then another user picked', then: async (p, d) => {
    await p.click(await p.centre(tabLink('interface-editor')));
    await d.executeScript(`application.selectUser(zelManager.getUserByName('Kitchen panel'));`);
  } },
];

for (const c of cases) {
  test(`Users > Import interface from on the open User Interface tab: the import is kept (${c.name})`, { skip: missing }, async () => {
    const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
    const file = path.join(home.dir, 'imported.zel');
    const app = await startApp({ home });
    try {
      const d = app.driver;
      await mainWindowReady(d);
      const p = pointer(d);
      await d.executeScript(`const m = zelManager;
        const lamp = application.addComponent({ type: 'switch' }); lamp.data.setParamVal('name', 'Lamp');
        const other = application.addUser({ name: 'Kitchen panel', userInterfaceStyle: 'classic' });
        application.selectUser(other);
        const top = application.addUIComponent(undefined, undefined, 'level-11'); top.data.setParamVal('name', 'Ground floor');
        application.addUIComponent(lamp, top, 'level-13');
        application.selectUser(m.getUserByName('admin'));
        const own = application.addUIComponent(undefined, undefined, 'level-11'); own.data.setParamVal('name', 'Admin floor');
        application.saveUser(m.getUserByName('admin'));`);
      // the editor shows the admin's interface
      await p.click(await p.centre(tabLink('interface-editor')));
      await d.wait(() => d.executeScript(`return !!(View.ZM_Editor && View.ZM_Editor.current_user === zelManager.getUserByName('admin').data.id);`), 10000);

      await p.click(await p.centre('#menu .mm-users > .mm-label'));
      await p.move(await p.centre('#menu .mm-users li .mm-text', 'Import interface from')).perform();
      await p.click(await p.centre('#menu .mm-import-interface li .mm-text', 'Kitchen panel'));
      await d.wait(() => d.executeScript(`return jQuery('#confirm').dialog('isOpen');`), 10000);
      await p.click(await p.centre('.zm-confirm-ok'));
      await d.wait(async () => (await names(d, 'admin')).includes('level-11:Ground floor'), 10000);

      await c.then(p, d);
      const saved = await d.executeAsyncScript(`const done = arguments[arguments.length - 1];
        application.saveProjectInBackground(arguments[0]).then((ok) => done(!!ok), (e) => done(String(e)));`, file);
      assert.equal(saved, true);
      assert.deepEqual(await names(d, 'admin'), ['level-11:Ground floor', 'level-13:Lamp'], 'before the reopen');

      assert.equal(await openProjectFile(d, file), 'ok');
      await d.wait(() => d.executeScript(`return zelManager.getUsers().length === 2;`), 10000);
      assert.deepEqual(await names(d, 'admin'), ['level-11:Ground floor', 'level-13:Lamp'], 'after the reopen');
      assert.deepEqual(await names(d, 'Kitchen panel'), ['level-11:Ground floor', 'level-13:Lamp']);
    } finally {
      await app.stop();
      home.remove();
    }
  });
}

// A user selected by the presenter (here by the users window's new user) takes the view along: the old
// user's editor goes and the Components tab shows; the User Interface tab then builds the new user's.
test('Users > New user while the User Interface tab shows the admin: the editor follows the new user', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const p = pointer(d);
    const click = async (sel, text) => p.click(await p.centre(sel, text));
    const view = () => d.executeScript(`return { tab: GUI.activeTab(), editorUser: View.ZM_Editor ? View.ZM_Editor.current_user : null,
      selected: zelManager.getSelectUser().data.id };`);
    await d.executeScript(`const own = application.addUIComponent(undefined, undefined, 'level-11'); own.data.setParamVal('name', 'Admin floor');
      application.saveUser(zelManager.getUserByName('admin'));`);
    await click(tabLink('interface-editor'));
    const admin = await d.executeScript(`return zelManager.getUserByName('admin').data.id;`);
    await d.wait(async () => (await view()).editorUser === admin, 10000);

    await click('#menu .mm-users > .mm-label');
    await click('#menu .mm-users li .mm-text', 'New user');
    await click('#userManager .zm-um-choose', 'Classic');
    await p.retype('#userManager [data-field="name"]', 'Hall panel');
    await p.retype('#userManager [data-field="password"]', 'Hall-panel-2026');
    await p.retype('#userManager [data-field="confirm"]', 'Hall-panel-2026');
    await click('.zm-um-dialog .zm-um-ok');
    await d.wait(() => d.executeScript(`return !jQuery('#userManager').dialog('isOpen');`), 10000);
    const hall = await d.executeScript(`return zelManager.getUserByName('Hall panel').data.id;`);
    assert.deepEqual(await view(), { tab: 1, editorUser: null, selected: hall });

    await click(tabLink('interface-editor'));
    await d.wait(async () => (await view()).editorUser === hall, 10000, 'the tab builds the new user\'s interface');
    await shot(d, 'interface-new-user-editor.png');
  } finally {
    await app.stop();
  }
});

// Picking the user the editor already shows: what was drawn on the tab is written back before the
// view lets that editor go.
test('Users > the user already shown on the User Interface tab: the menu just added there is kept', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const p = pointer(d);
    const click = async (sel, text) => p.click(await p.centre(sel, text));
    await click(tabLink('interface-editor'));
    await d.wait(() => d.executeScript('return !!(View.ZM_Editor && document.querySelector("#interface-editor .zm-ui-toolbar"))'), 10000);
    await click('#interface-editor .zm-ui-side-tab[data-tab="structure"]');
    await click('#interface-editor .zm-ui-tool[data-cmd="addIcon"]');
    await p.centre('#interface-editor .zm-ui-row', 'Untitled');
    await click('#menu .mm-users > .mm-label');
    await click('#menu .mm-users li[command="user_selected"] .mm-text', 'admin');
    await d.wait(() => d.executeScript('return GUI.activeTab() === GUI.TAB.COMPONENTS;'), 10000);
    assert.deepEqual(await names(d, 'admin'), ['level-11:Untitled']);
  } finally {
    await app.stop();
  }
});
