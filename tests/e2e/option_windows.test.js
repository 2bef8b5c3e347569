'use strict';
// The add window and the option window of a classic tile in the real program: the add tile opens
// "Add Primary menu", a typed search, a click and Ok add a menu with that icon; a double click on the tile opens
// "Component options", a new title is typed and "Hidden" ticked, Ok writes both to the tile, Ctrl+Z
// brings the old title back; the primary menu's window shows its own rows (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Key } = require('selenium-webdriver');
const { startApp, makeHome, program, shot, pointer, interfaceEditorReady } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

test('classic tile: double click opens its window, title and Hidden set with Ok, undo restores', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const app = await startApp({ home });
  try {
    const d = app.driver;
    await interfaceEditorReady(d);
    const p = pointer(d);
    const click = async (sel, text) => p.click(await p.centre(sel, text));
    const labels = (level) => d.executeScript(`return [...document.querySelectorAll('.zm-cv-row[data-level="${level}"] .zm-cv-tile:not(.zm-cv-add) .zm-cv-label')].map((l) => l.textContent);`);
    const until = async (fn, why) => {
      try { await d.wait(fn, 10000); } catch (e) { throw new Error(why); }
    };
    await d.executeScript(`var u = zelManager.getSelectUser(); if (!u) { application.selectUser(zelManager.getUsers()[0]); u = zelManager.getSelectUser(); }
      u.data.userInterfaceStyle = 'classic';
      var set = zelManager.ResourcesManager.getIconSets()[0].params;
      window.__made = ['Porch light', 'Fan'].map(function (name, i) {
        var c = application.addComponent('knxDatapoint'); c.data.setParamVal('name', name);
        c.data.setParamVal('icons', [Icon.fromSet(set, 3 + i, 1)]);
        return c;
      });`);
    await click('#tabs a[href="#interface-editor"]');
    await until(() => d.executeScript('return !!(View.ZM_Editor && document.querySelector(".zm-cv-row"))'), 'the classic rows');
    // the add tile opens "Add Primary menu": a typed search finds a cell, a click picks it, Ok adds
    await click('.zm-cv-row[data-level="0"] .zm-cv-add');
    await until(() => d.executeScript('var t = document.querySelector(".zm-popup-dialog .ui-dialog-title"); return !!t && t.textContent === "Add Primary menu" && !!document.querySelector("#interface_editor_popup_add_icons .zm-popup-cell")'), 'the add window');
    // a keyword finds icons by what they show; a right click on the lists offers "Manage icon sets"
    const shown = 'return [...document.querySelectorAll("#interface_editor_popup_add_icons .zm-popup-cell")].filter((c) => !c.hidden).map((c) => c.title)';
    await click('#interface_editor_popup_add_icons .zm-popup-icon-search');
    await d.actions().sendKeys('wheelchair').perform();
    await until(async () => { const t = await d.executeScript(shown); return t.includes('ZELIcons 3 0,0') && t.length < 10; }, 'the keyword finds its icon');
    await click('#interface_editor_popup_add_icons .zm-popup-icon-search');
    await d.executeScript('var f = document.activeElement; f.value = ""; f.dispatchEvent(new Event("input", { bubbles: true }));');
    await d.actions().sendKeys('ZELIcons 6,3').perform();
    await until(() => d.executeScript('return [...document.querySelectorAll("#interface_editor_popup_add_icons .zm-popup-cell")].filter((c) => !c.hidden).length === 1'), 'one cell found');
    await p.click(await p.centre('#interface_editor_popup_add_icons .zm-popup-cell:not([hidden])'));
    await until(() => d.executeScript('return !!document.querySelector("#interface_editor_popup_add_icons .zm-popup-cell-on:not([hidden])")'), 'the cell is picked');
    await shot(d, 'option-window-add-menu.png');
    await click('.zm-popup-dialog .zm-popup-ok');
    await until(async () => JSON.stringify(await labels(0)) === '["Untitled"]', 'the primary menu is added');
    const menuIcon = await d.executeScript('var i = View.ZM_Editor.icons.list[0].data.icon; return [i.iconsPanId, i.position.x, i.position.y]');
    assert.deepEqual(menuIcon, ['ZELIcons', -600, -306]);
    assert.equal(await d.executeScript('return !!document.querySelector("#interface_editor_popup_add_icons .zm-popup-row")'), false, 'closed');
    for (let i = 0; i < 2; i++) {
      await d.executeScript(`application.selectComponent(window.__made[${i}]);`);
      await click('.zm-cv-row[data-level="2"] .zm-cv-row-title');
      await click('.zm-cv-tool[data-cmd="add"]');
    }
    await until(async () => JSON.stringify(await labels(2)) === '["Porch light","Fan"]', 'two widgets');

    // a double click on the tile opens its window
    const at = await p.centre('.zm-cv-row[data-level="2"] .zm-cv-tile', 'Fan');
    await p.click(at, true);
    await until(() => d.executeScript('return !!document.querySelector("#interface_editor_popup .zm-popup-title")'), 'the window opens');
    const title = await d.executeScript('return document.querySelector(".zm-popup-dialog .ui-dialog-title").textContent');
    assert.equal(title, 'Component options');
    const rows = await d.executeScript('return [...document.querySelectorAll("#interface_editor_popup .zm-popup-row")].map((r) => r.dataset.key)');
    for (const k of ['UId', 'title', 'hidden', 'icon']) assert.ok(rows.includes(k), `${k} row: ${rows}`);
    for (const k of ['password', 'scaleFactor', 'viewmode']) assert.ok(!rows.includes(k), `no ${k} row in classic mode`);
    // the icon row shows the icon drawn on a canvas, on a background it reads on
    await until(() => d.executeScript(`var c = document.querySelector('#interface_editor_popup [data-key="icon"] canvas');
      if (!c || !c.width) return false;
      var px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      for (var i = 3; i < px.length; i += 4) if (px[i] > 0) return true;
      return false;`), 'the icon preview is drawn');
    const size = await d.executeScript('var c = document.querySelector(\'#interface_editor_popup [data-key="icon"] canvas\'); return [c.width, c.height]');
    assert.deepEqual(size, [50, 51], 'a 100 x 102 cell at 50 pixels');
    const path = await d.executeScript('return document.querySelector("#interface_editor_popup .zm-popup-path").textContent');
    assert.match(path, /Fan \(UID: \d+\)$/);
    // the title field holds the focus with its text selected: typing replaces it
    await until(() => d.executeScript('return document.activeElement && document.activeElement.classList.contains("zm-popup-title")'), 'focus on the title');
    await d.actions().sendKeys('Ceiling fan').perform();
    await click('#interface_editor_popup .zm-popup-row[data-key="hidden"] .zm-popup-label');
    assert.equal(await d.executeScript('return document.querySelector("#interface_editor_popup [data-key=hidden] input").checked'), true);
    await shot(d, 'option-window-component.png');
    await click('.zm-popup-dialog .zm-popup-ok');
    await until(async () => JSON.stringify(await labels(2)) === '["Porch light","Ceiling fan"]', 'the tile shows the new title');
    const data = await d.executeScript('var t = View.ZM_Editor.holder().list[1].data; return {hidden: t.hidden, nameChanged: t.nameChanged}');
    assert.deepEqual(data, { hidden: true, nameChanged: true });
    assert.equal(await d.executeScript('return !!document.querySelector("#interface_editor_popup .zm-popup-row")'), false, 'closed');

    // Ctrl+Z undoes the window's change in one step
    await d.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL).perform();
    await until(async () => JSON.stringify(await labels(2)) === '["Porch light","Fan"]', 'undo restores the title');
    assert.equal(await d.executeScript('return View.ZM_Editor.holder().list[1].data.hidden'), false);

    // the primary menu's window: its own rows, Cancel leaves it as it was
    const menu = await p.centre('.zm-cv-row[data-level="0"] .zm-cv-tile:not(.zm-cv-add)');
    await p.click(menu, true);
    // on a loaded machine the two clicks may come too far apart: one more double click then
    const menuOpen = () => d.executeScript('var t = document.querySelector(".zm-popup-dialog .ui-dialog-title"); return !!t && t.textContent === "Primary menu options"');
    await d.wait(menuOpen, 5000).catch(() => p.click(menu, true));
    await until(() => d.executeScript('return document.querySelector(".zm-popup-dialog .ui-dialog-title") && document.querySelector(".zm-popup-dialog .ui-dialog-title").textContent === "Primary menu options"'), 'the menu window');
    const menuRows = await d.executeScript('return [...document.querySelectorAll("#interface_editor_popup .zm-popup-row")].map((r) => r.dataset.key)');
    for (const k of ['title', 'enabled', 'hidden', 'password', 'userGroup']) assert.ok(menuRows.includes(k), `${k} row: ${menuRows}`);
    await shot(d, 'option-window-menu.png');
    await click('.zm-popup-dialog .zm-popup-cancel');
    // a set icon drawn in "cache" mode is written once into the cache folder and then read from there
    const cache = await d.executeScript(`var f = View.ZM_Editor.icons_files;
      var icon = View.ZM_Editor.icons.list[0].data.icon;
      var first = f.iconToCanvas(icon, 1, 'cache');
      var name = InterfaceEditorIconsFiles.cacheName(icon);
      var folder = zelDesk.applicationPath() + '/data/html/assets/icons/cache/';
      var listed = JSON.parse(zelDesk.fileList(folder)).map(function (e) { return e.name; });
      f.names = undefined;
      return { first: String(first), again: String(f.iconToCanvas(icon, 1, 'cache')), name: name, listed: listed,
        bytes: (zelDeskFileDataUrl(folder + name) || '').length };`);
    assert.ok(cache.listed.includes(cache.name), `${cache.name} in ${cache.listed}`);
    assert.match(cache.first, /^asset:/, 'a loadable file address');
    assert.equal(cache.again, cache.first, 'the second drawing reads the file');
    assert.ok(cache.bytes > 100, 'a PNG was written');
    const text = await d.executeScript('return document.getElementById("interface-editor").innerText');
    assert.doesNotMatch(text, /undefined/);
    // last, as the driver types no capitals after a right click: the icon lists' menu opens the icon sets window
    await click('.zm-cv-row[data-level="0"] .zm-cv-add');
    await until(() => d.executeScript('return !!document.querySelector("#interface_editor_popup_add_icons .zm-popup-cell")'), 'the add window again');
    await click('#interface_editor_popup_add_icons .zm-popup-icon-search');
    await d.actions().sendKeys('wheelchair').perform();
    await until(async () => (await d.executeScript(shown)).includes('ZELIcons 3 0,0'), 'the keyword again');
    const cell = await p.centre('#interface_editor_popup_add_icons .zm-popup-cell:not([hidden])');
    await p.move(cell).contextClick().perform();
    await until(() => d.executeScript('var m = document.querySelector(".zm-popup-iconsets-menu"); return !!m && m.textContent === "Manage icon sets"'), 'the icon lists menu');
    await shot(d, 'option-window-icon-keywords.png');
    await d.actions().sendKeys(Key.ESCAPE).perform();
  } finally {
    await app.stop();
  }
});
