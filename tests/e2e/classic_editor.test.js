'use strict';
// The classic rows of the User Interface tab in the real program: a primary menu from its "add" tile,
// three components added from the tree, two tiles selected with a click and a Ctrl+click, moved left
// with Ctrl+Left (back with Ctrl+Right and left again), one renamed in place with F2, the rename undone
// with Ctrl+Z, and F1 opening the editor's help (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Key } = require('selenium-webdriver');
const { startApp, makeHome, program, shot, pointer, interfaceEditorReady, openInterfaceEditor } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

test('classic rows: add tile, tiles from the tree, Ctrl+click, Ctrl+Left and Right, F2 rename, undo, F1 help', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const app = await startApp({ home });
  try {
    const d = app.driver;
    await interfaceEditorReady(d);
    const p = pointer(d);
    const click = async (sel, text) => p.click(await p.centre(sel, text));
    const tiles = (level) => d.executeScript(`return [...document.querySelectorAll('.zm-cv-row[data-level="${level}"] .zm-cv-tile:not(.zm-cv-add)')]
      .map((t) => (t.classList.contains('zm-cv-selected') ? '*' : '') + (t.classList.contains('zm-cv-active') ? '>' : '') + t.querySelector('.zm-cv-label').textContent);`);
    const tilesAre = async (level, want, why) => {
      try {
        await d.wait(async () => JSON.stringify(await tiles(level)) === JSON.stringify(want), 10000);
      } catch (e) {
        throw new Error(`${why}: tiles ${JSON.stringify(await tiles(level))}`);
      }
    };
    await d.executeScript(`var u = zelManager.getSelectUser(); if (!u) { application.selectUser(zelManager.getUsers()[0]); u = zelManager.getSelectUser(); }
      u.data.userInterfaceStyle = 'classic';
      var set = zelManager.ResourcesManager.getIconSets()[0].params;
      window.__made = ['Porch light', 'Fan', 'Door'].map(function (name, i) {
        var c = application.addComponent('knxDatapoint'); c.data.setParamVal('name', name);
        c.data.setParamVal('icons', [Icon.fromSet(set, 3 + i, 1)]);
        return c;
      });`);
    await openInterfaceEditor(d, 'classic');
    assert.deepEqual(await tiles(0), [], 'a new user has no primary menu');
    assert.equal(await d.executeScript('return document.querySelector(".zm-cv-tool[data-cmd=add]").disabled'), false, 'Add on row 0');

    // the primary menu row's "add" tile opens its add window; Ok takes the default icon
    await click('.zm-cv-row[data-level="0"] .zm-cv-add');
    await click('.zm-popup-dialog .zm-popup-ok');
    await tilesAre(0, ['>Untitled'], 'a primary menu from the add tile');
    // three components from the tree, each added with the tool bar's Add on the components row
    for (let i = 0; i < 3; i++) {
      await d.executeScript(`application.selectComponent(window.__made[${i}]);`);
      await click('.zm-cv-row[data-level="2"] .zm-cv-row-title');
      await click('.zm-cv-tool[data-cmd="add"]');
    }
    await tilesAre(2, ['Porch light', 'Fan', '>Door'], 'three widgets on the primary menu');

    // a click and a Ctrl+click select two; Ctrl+Left moves both
    await click('.zm-cv-row[data-level="2"] .zm-cv-tile', 'Fan');
    const door = await p.centre('.zm-cv-row[data-level="2"] .zm-cv-tile', 'Door');
    await d.actions().keyDown(Key.CONTROL).move({ x: door.x, y: door.y, origin: 'viewport' }).click().keyUp(Key.CONTROL).perform();
    await tilesAre(2, ['Porch light', '*Fan', '*>Door'], 'two selected');
    const count = await d.executeScript('return document.querySelector(".zm-cv-count").textContent');
    assert.equal(count, '2 selected');
    await d.actions().keyDown(Key.CONTROL).sendKeys(Key.ARROW_LEFT).keyUp(Key.CONTROL).perform();
    await tilesAre(2, ['*Fan', '*>Door', 'Porch light'], 'Ctrl+Left moves the selection');
    await shot(d, 'classic-editor-selection.png');
    await d.actions().keyDown(Key.CONTROL).sendKeys(Key.ARROW_RIGHT).keyUp(Key.CONTROL).perform();
    await tilesAre(2, ['Porch light', '*Fan', '*>Door'], 'Ctrl+Right moves it back');
    await d.actions().keyDown(Key.CONTROL).sendKeys(Key.ARROW_LEFT).keyUp(Key.CONTROL).perform();
    await tilesAre(2, ['*Fan', '*>Door', 'Porch light'], 'and Ctrl+Left again');

    // F2 renames the active tile in place
    await click('.zm-cv-row[data-level="2"] .zm-cv-tile', 'Door');
    await tilesAre(2, ['Fan', '>Door', 'Porch light'], 'a plain click clears the set');
    await d.actions().sendKeys(Key.F2).perform();
    await d.wait(() => d.executeScript('return document.activeElement && document.activeElement.classList.contains("zm-cv-rename")'), 5000);
    await d.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys('Front door', Key.ENTER).perform();
    await tilesAre(2, ['Fan', '>Front door', 'Porch light'], 'renamed in place');
    await shot(d, 'classic-editor-renamed.png');
    await d.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL).perform();
    await tilesAre(2, ['Fan', '>Door', 'Porch light'], 'Ctrl+Z undoes the rename');
    await d.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL).perform();
    await tilesAre(2, ['Porch light', '*Fan', '*>Door'], 'a second Ctrl+Z undoes the move in one step, with its selection');
    const text = await d.executeScript('return document.getElementById("interface-editor").innerText');
    assert.doesNotMatch(text, /undefined/);

    // F1: the help window
    await d.actions().sendKeys(Key.F1).perform();
    await d.wait(() => d.executeScript('return !!document.querySelector(".zm-ui-help")'), 10000);
    const help = await d.executeScript(`var w = document.querySelector('.zm-ui-help'); while (w && !(w.querySelector && w.querySelector('.k-window-title'))) w = w.parentElement;
      var r = w.getBoundingClientRect();
      return { title: w.querySelector('.k-window-title').textContent, w: Math.round(r.width), h: Math.round(r.height),
        rows: document.querySelectorAll('.zm-ui-help tr').length };`);
    assert.equal(help.title, 'Interface Editor Help');
    assert.ok(help.w >= 700 && help.w <= 760 && help.h >= 520 && help.h <= 600, JSON.stringify(help));
    assert.ok(help.rows >= 15, 'the shortcuts are listed');
    await shot(d, 'classic-editor-help.png');
  } finally {
    await app.stop();
    home.remove();
  }
});
