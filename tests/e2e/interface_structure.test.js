'use strict';
// The structure tab of the User Interface tab in the real program: search and fold the tree, drag a
// widget row to another place, drag a row of the components tree onto the classic components row, and
// in a map user's interface set a page as the default tab from a row's menu (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Origin } = require('selenium-webdriver');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const ROW = '#interface-editor .zm-ui-row';

const SETUP = `
  var u = zelManager.getSelectUser();
  if (!u) { application.selectUser(zelManager.getUsers()[0]); u = zelManager.getSelectUser(); }
  var set = zelManager.ResourcesManager.getIconSets()[0].params;
  var names = ['Porch light', 'Hall dimmer', 'Garden pump', 'Attic fan'];
  var made = names.map(function (name, i) {
    var c = application.addComponent('switch');
    c.data.setParamVal('name', name);
    c.data.setParamVal('icons', [Icon.fromSet(set, 3 + i, 1)]);
    return c;
  });
  application.selectComponent(made[3]);
  return u.data.userInterfaceStyle;`;

// The menu, a page and three widgets, built through the editor's operations.
const BUILD = `
  var e = View.ZM_Editor;
  e.addIcon(e.newIconJSON({ title: 'Home' }, false));
  e.addTab(e.newTabJSON({ title: 'Kitchen' }));
  ['Porch light', 'Hall dimmer', 'Garden pump'].forEach(function (n) {
    e.drop('components', { group: 'componentsGroup', node: zelManager.getUIComponentByName(n) });
  });
  e.selectIconComponent(0);
  e.redraw();
  return e.activeTab().map.components.list.map(function (w) { return w.data.title; });`;

const ROWS = `return [...document.querySelectorAll('#interface-editor .zm-ui-row')].map((li) => li.textContent.trim());`;
const WIDGETS = `return View.ZM_Editor.activeTab() ? View.ZM_Editor.activeTab().map.components.list.map(function (w) { return w.data.title; }) : [];`;

test('structure tab: search, fold, drag a row, drag a tree row onto the components row, set a default tab', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    const rows = () => d.executeScript(ROWS);
    const until = async (fn, want, why) => {
      try {
        await d.wait(async () => JSON.stringify(await fn()) === JSON.stringify(want), 10000);
      } catch (e) {
        throw new Error(`${why}: ${JSON.stringify(await fn())}`);
      }
    };
    const drag = async (from, to) => {
      await d.actions().move({ x: from.x, y: from.y, origin: Origin.VIEWPORT }).press()
        .move({ x: from.x + 8, y: from.y + 8, origin: Origin.VIEWPORT, duration: 80 })
        .move({ x: Math.round((from.x + to.x) / 2), y: Math.round((from.y + to.y) / 2), origin: Origin.VIEWPORT, duration: 200 })
        .move({ x: to.x, y: to.y, origin: Origin.VIEWPORT, duration: 200 })
        .release().perform();
    };
    const style = await d.executeScript(SETUP);
    assert.equal(style, 'classic', 'the first user has the classic interface');
    await click(await centre('#tabs a[href="#interface-editor"]'));
    await d.wait(() => d.executeScript('return !!(View.ZM_Editor && document.querySelector("#interface-editor .zm-ui-search"))'), 15000);
    assert.deepEqual(await d.executeScript(BUILD), ['Porch light', 'Hall dimmer', 'Garden pump']);
    await click(await centre('#interface-editor .zm-ui-side-tab[data-tab="structure"]'));
    await until(rows, ['Home', 'Kitchen', 'Porch light', 'Hall dimmer', 'Garden pump'], 'the path to the active widget is open');

    // search: the match and its ancestors as context
    await click(await centre('#interface-editor .zm-ui-search'));
    await d.actions().sendKeys('dimmer').perform();
    await until(rows, ['Home', 'Kitchen', 'Hall dimmer'], 'the search keeps the dimmer and its context');
    assert.equal(await d.executeScript('return document.querySelectorAll("#interface-editor .zm-ui-context").length'), 2);
    await d.actions().sendKeys('\uE00C').perform(); // Esc empties the field
    await until(rows, ['Home', 'Kitchen', 'Porch light', 'Hall dimmer', 'Garden pump'], 'Esc clears the search');

    // fold the page by its triangle, then open it again
    await click(await centre(`${ROW}[data-kind="tab"] .zm-ui-fold`));
    await until(rows, ['Home', 'Kitchen'], 'the page folds');
    await click(await centre(`${ROW}[data-kind="tab"] .zm-ui-fold`));
    await until(rows, ['Home', 'Kitchen', 'Porch light', 'Hall dimmer', 'Garden pump'], 'and unfolds');

    // drag "Porch light" below "Garden pump"
    const from = await centre(ROW, 'Porch light');
    const pump = await centre(ROW, 'Garden pump');
    await drag(from, { x: pump.x, y: pump.y + 5 });
    await until(() => d.executeScript(WIDGETS), ['Hall dimmer', 'Garden pump', 'Porch light'], 'the row moves after the one under the pointer');
    await until(rows, ['Home', 'Kitchen', 'Hall dimmer', 'Garden pump', 'Porch light'], 'the tree follows');
    // one undo step puts it back
    await click(await centre('#interface-editor .zm-ui-tool[data-cmd="undo"]'));
    await until(() => d.executeScript(WIDGETS), ['Porch light', 'Hall dimmer', 'Garden pump'], 'undo');

    // the eye greys the page's widgets in the rows
    await click(await centre(`${ROW}[data-kind="tab"] .zm-ui-eye`));
    await d.wait(() => d.executeScript('return document.querySelectorAll("#components-tabs .zm-cv-tile.zm-cv-greyed").length === 3'), 5000, 'tiles greyed');
    await shot(d, 'interface-structure-tree.png');
    await click(await centre(`${ROW}[data-kind="tab"] .zm-ui-eye`));

    // a row of the components tree dropped between the first two tiles of the components row
    await click(await centre('#interface-editor .zm-ui-side-tab[data-tab="components"]'));
    const tree = await centre('#componentscontainer [zel-manager-component]', 'Attic fan');
    const second = await centre('#components-tabs .zm-cv-tile[data-index="1"]');
    const grip = { x: tree.left + 40, y: tree.y };
    await d.actions().move({ x: grip.x, y: grip.y, origin: Origin.VIEWPORT }).press()
      .move({ x: grip.x + 10, y: grip.y + 6, origin: Origin.VIEWPORT, duration: 80 })
      .move({ x: Math.round((grip.x + second.x) / 2), y: Math.round((grip.y + second.y) / 2), origin: Origin.VIEWPORT, duration: 250 })
      .move({ x: second.left + 6, y: second.y, origin: Origin.VIEWPORT, duration: 250 })
      .perform();
    await d.wait(() => d.executeScript('return !!document.querySelector("#components-tabs .zm-cv-placeholder") && !!document.querySelector(".zm-cv-drop-preview")'),
      5000, 'the placeholder and the preview show');
    await shot(d, 'interface-structure-tree-drop.png');
    await d.actions().release().perform();
    await until(() => d.executeScript(WIDGETS), ['Porch light', 'Attic fan', 'Hall dimmer', 'Garden pump'], 'the tree row becomes a widget before the tile');
    assert.equal(await d.executeScript('return document.querySelectorAll(".zm-cv-drop-preview, #components-tabs .zm-cv-placeholder").length'), 0, 'nothing left behind');
    await click(await centre('#interface-editor .zm-cv-tool[data-cmd="undo"]'));
    await until(() => d.executeScript(WIDGETS), ['Porch light', 'Hall dimmer', 'Garden pump'], 'one undo takes the drop back');

    // a map user: two pages, the second set as the default tab from its row's menu
    await d.executeScript(`
      var n = zelManager.addUser('planner');
      n.data.userInterfaceStyle = 'map';
      application.selectUser(n);`);
    // a user selected takes the view to the Components tab; the User Interface tab then builds the new user's
    assert.equal(await d.executeScript('return GUI.activeTab()'), 1, 'the Components tab shows');
    await click(await centre('#tabs a[href="#interface-editor"]'));
    await d.wait(() => d.executeScript('return !!(View.ZM_Editor && View.ZM_Editor.mode === "map")'), 15000);
    const mapped = await d.executeScript(`
      var e = View.ZM_Editor;
      e.addIcon(e.newIconJSON({ title: 'Plans' }, true));
      e.addTab(e.newTabJSON({ title: 'Upstairs' }), 1);
      e.redraw();
      return e.mode;`);
    assert.equal(mapped, 'map');
    // the map page takes the middle; the tree is the side panel's structure tab
    await click(await centre('#interface-editor .zm-ui-side-tab[data-tab="structure"]'));
    await until(rows, ['Plans', 'Untitled', 'Upstairs'], 'the map interface in the tree');
    const upstairs = await centre(ROW, 'Upstairs');
    await d.actions().move({ x: upstairs.x, y: upstairs.y, origin: Origin.VIEWPORT }).contextClick().perform();
    await click(await centre('.zm-ui-tree-menu .zm-ui-menu-item[data-tool="setDefault"]:not(.zm-ui-disabled)'));
    await until(() => d.executeScript(`return View.ZM_Editor.icons.list[0].tabs.list.map(function (t) { return t.data.title + ':' + (t.data.isDefaultTab === true); });`),
      ['Untitled:false', 'Upstairs:true'], 'Upstairs is the default tab');
    await until(rows, ['Plans', 'Untitled', 'Upstairs\u2605'], 'its row carries the mark');
    await d.actions().move({ x: upstairs.x, y: upstairs.y, origin: Origin.VIEWPORT }).contextClick().perform();
    await d.wait(() => d.executeScript('return !!document.querySelector(".zm-ui-tree-menu .zm-ui-menu-item[data-tool=\\"setDefault\\"].zm-ui-disabled")'), 5000,
      'already default: the entry is disabled');
    await shot(d, 'interface-structure-map-menu.png');
    const text = await d.executeScript('return document.body.innerText');
    assert.doesNotMatch(text, /undefined/);
  } finally {
    await app.stop();
  }
});
