'use strict';
// A classic user's rows in the real program, with the real pointer: an icon of the side panel's icon
// sets dragged onto the primary menu row (a primary menu without page), then, with the secondary row
// focused, another icon double clicked (a page of that primary menu), and Ctrl+Z taking the page away
// (screenshots in build/e2e-shots/classic-icons-*.png).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Key } = require('selenium-webdriver');
const { startApp, program, shot, pointer, interfaceEditorReady, openInterfaceEditor } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const STATE = `var e = View.ZM_Editor; return e.icons.list.map(function (i) {
  return { title: String(i.data.title), icon: [i.data.icon.position.x, i.data.icon.position.y],
    pages: i.tabs.list.map(function (t) { return [String(t.data.title), t.data.icon.position.x, t.data.icon.position.y]; }) }; });`;

test('classic side panel icons: one dragged onto the primary menu row, another double clicked with the secondary row focused', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await interfaceEditorReady(d);
    const p = pointer(d);
    const until = async (fn, test, why) => {
      try {
        await d.wait(async () => test(await fn()), 10000);
      } catch (e) {
        throw new Error(`${why}: ${JSON.stringify(await fn())}`);
      }
    };
    await d.executeScript(`var u = zelManager.getSelectUser(); if (!u) { application.selectUser(zelManager.getUsers()[0]); u = zelManager.getSelectUser(); }
      u.data.userInterfaceStyle = 'classic';`);
    await openInterfaceEditor(d, 'classic');
    assert.deepEqual(await d.executeScript(STATE), [], 'a new user has no primary menu');
    const cellAt = (col, row) => d.executeScript('var i = Icon.fromSet(zelManager.ResourcesManager.getIconSets()[0].params, arguments[0], arguments[1]); return [i.position.x, i.position.y];', col, row);

    // the first icon set opened under the components tree
    await p.click(await p.centre('#interface-editor .zm-side-icons .zm-side-icon-set > summary'));
    const cell = await p.centre('#interface-editor .zm-side-icon-set[open] .zm-side-icon[data-col="4"][data-row="2"]');
    const row0 = await p.centre('#interface-editor .zm-cv-row[data-level="0"] .zm-cv-tiles');
    let a = d.actions().move({ x: cell.x, y: cell.y, origin: 'viewport' }).press()
      .move({ x: cell.x - 8, y: cell.y + 6, origin: 'viewport', duration: 80 });
    for (let i = 1; i <= 4; i++) {
      a = a.move({ x: Math.round(cell.x + (row0.x - cell.x) * i / 4), y: Math.round(cell.y + (row0.y - cell.y) * i / 4), origin: 'viewport', duration: 120 });
    }
    await a.perform();
    await d.wait(() => d.executeScript('return !!document.querySelector(".zm-cv-row[data-level=\\"0\\"] .zm-cv-placeholder") && !!document.querySelector(".zm-cv-drop-preview")'),
      5000, 'the slot and the preview show');
    await shot(d, 'classic-icons-drag.png');
    await d.actions().release().perform();
    const first = await cellAt(4, 2);
    await until(() => d.executeScript(STATE), (l) => l.length === 1, 'a primary menu from the icon');
    assert.deepEqual(await d.executeScript(STATE), [{ title: 'Untitled', icon: first, pages: [] }], 'the dragged icon, no page');
    assert.equal(await d.executeScript('return document.querySelectorAll(".zm-cv-placeholder, .zm-cv-drop-preview, .zm-side-icon-ghost").length'), 0, 'nothing left behind');
    assert.equal(await d.executeScript('return document.querySelectorAll(".zm-cv-row[data-level=\\"0\\"] .zm-cv-tile:not(.zm-cv-add)").length'), 1);

    // the secondary row focused, another icon double clicked: a page of the primary menu
    await p.click(await p.centre('#interface-editor .zm-cv-row[data-level="1"] .zm-cv-row-title'));
    await d.wait(() => d.executeScript('return document.querySelector(".zm-cv-row[data-level=\\"1\\"]").classList.contains("focus")'), 5000, 'the secondary row has the focus');
    await p.click(await p.centre('#interface-editor .zm-side-icon-set[open] .zm-side-icon[data-col="5"][data-row="2"]'), true);
    const second = await cellAt(5, 2);
    await until(() => d.executeScript(STATE), (l) => l.length === 1 && l[0].pages.length === 1, 'a page from the double click');
    assert.deepEqual((await d.executeScript(STATE))[0].pages, [['Untitled', second[0], second[1]]]);
    await d.wait(() => d.executeScript('return document.querySelectorAll(".zm-cv-row[data-level=\\"1\\"] .zm-cv-tile:not(.zm-cv-add)").length === 1'), 5000, 'the row shows it');
    await shot(d, 'classic-icons-page.png');
    const text = await d.executeScript('return document.getElementById("interface-editor").innerText');
    assert.doesNotMatch(text, /undefined|NaN/);

    // Ctrl+Z takes the page away, the primary menu stays
    await p.click(await p.centre('#interface-editor .zm-cv-row[data-level="1"] .zm-cv-row-title'));
    await d.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL).perform();
    await until(() => d.executeScript(STATE), (l) => l.length === 1 && l[0].pages.length === 0, 'undo removes the page');
  } finally {
    await app.stop();
  }
});
