'use strict';
// A map user's page in the real program, with the real pointer: two components dragged from the side
// panel's tree onto the page, both selected and edited together in the bulk window (one field changed,
// Ok), an icon of the side panel's icon sets dragged onto the page tab bar, and the side panel's grip
// dragged to a new width (screenshots in build/e2e-shots/map-side-*.png).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, program, shot, pointer, interfaceEditorReady, openInterfaceEditor } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const WIDGETS = `var t = View.ZM_Editor.activeTab(); return t ? t.map.components.list.map(function (s) {
  return { name: String(s.data.title), userGroup: s.data.userGroup, x: s.x, y: s.y }; }) : [];`;

async function drag(d, from, to, hold) {
  let a = d.actions().move({ x: Math.round(from.x), y: Math.round(from.y), origin: 'viewport' }).press()
    .move({ x: Math.round(from.x + 8), y: Math.round(from.y + 6), origin: 'viewport', duration: 80 });
  for (let i = 1; i <= 4; i++) {
    a = a.move({ x: Math.round(from.x + (to.x - from.x) * i / 4), y: Math.round(from.y + (to.y - from.y) * i / 4), origin: 'viewport', duration: 120 });
  }
  if (!hold) a = a.release();
  await a.perform();
}

test('map side panel: tree rows dragged onto the page, the bulk window, an icon dropped on the tab bar, the panel resized', { skip: missing }, async () => {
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
      u.data.userInterfaceStyle = 'map';
      var set = zelManager.ResourcesManager.getIconSets()[0].params;
      [['Porch light', 3], ['Hall fan', 5]].forEach(function (c) {
        var n = application.addComponent('switch'); n.data.setParamVal('name', c[0]);
        n.data.setParamVal('icons', [Icon.fromSet(set, c[1], 1)]);
      });`);
    await openInterfaceEditor(d, 'map');
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="structure"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-tool[data-cmd="addIcon"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="components"]'));
    await d.wait(() => d.executeScript('return document.querySelectorAll("#interface-editor .zm-mv-tab:not(.zm-mv-add)").length === 1'), 5000, 'a page');

    // the side panel starts at a quarter of the window, within 288 and 550
    const start = await d.executeScript(`var s = document.querySelector('#interface-editor > .zm-ui-side');
      return { w: s.getBoundingClientRect().width, win: window.innerWidth };`);
    assert.ok(Math.abs(start.w - Math.min(550, Math.max(288, start.win / 4))) <= 2, JSON.stringify(start));

    // two tree rows dragged onto the page
    const page = await p.centre('#interface-editor .zm-mv-scroll');
    for (const [name, dx] of [['Porch light', -120], ['Hall fan', 60]]) {
      const row = await p.centre('#componentscontainer [zel-manager-component]', name);
      const count = (await d.executeScript(WIDGETS)).length;
      await drag(d, { x: row.left + 40, y: row.y }, { x: page.x + dx, y: page.y - 60 });
      await until(() => d.executeScript(WIDGETS), (l) => l.length === count + 1, name + ' lands on the page');
    }
    const placed = await d.executeScript(WIDGETS);
    assert.deepEqual(placed.map((w) => w.name), ['Porch light', 'Hall fan']);
    assert.ok(placed[0].x < placed[1].x, 'each at its drop point: ' + JSON.stringify(placed));
    await shot(d, 'map-side-dropped.png');

    // both selected (Ctrl+A on the page), Edit opens the bulk window
    await p.click({ x: page.x, y: page.y + 150 });
    await d.actions().keyDown('\uE009').sendKeys('a').keyUp('\uE009').perform();
    await d.wait(async () => (await d.executeScript('return View.ZM_Editor.selectedShapes.length')) === 2, 5000, 'both selected');
    await p.click(await p.centre('#interface-editor .zm-mv-tool[data-cmd="edit"]', 'Edit (2)'));
    await d.wait(() => d.executeScript('return jQuery("#interface_editor_popup").dialog("instance") && jQuery("#interface_editor_popup").dialog("isOpen")'), 5000, 'the bulk window opens');
    const title = await d.executeScript('return jQuery("#interface_editor_popup").dialog("widget").find(".ui-dialog-title").text()');
    assert.equal(title, '2 components options');
    await p.retype('#interface_editor_popup .zm-popup-row[data-key="userGroup"] input', 'staff');
    await shot(d, 'map-side-bulk.png');
    const steps = await d.executeScript('return View.ZM_Editor.history.steps.length');
    await p.click(await p.centre('.zm-popup-dialog .zm-popup-ok'));
    await until(() => d.executeScript(WIDGETS), (l) => l.every((w) => w.userGroup === 'staff'), 'Ok writes the field to both');
    const after = await d.executeScript(WIDGETS);
    assert.deepEqual(after.map((w) => [w.x, w.y]), placed.map((w) => [w.x, w.y]), 'nothing else moves');
    await d.wait(async () => (await d.executeScript('return View.ZM_Editor.history.steps.length')) === steps + 1, 5000, 'one undo step');

    // an icon of the first icon set dragged onto the page tab bar
    await p.click(await p.centre('#interface-editor .zm-side-icon-set > summary'));
    const cell = await p.centre('#interface-editor .zm-side-icon-set[open] .zm-side-icon[data-col="4"][data-row="2"]');
    const bar = await p.centre('#interface-editor .zm-mv-tabs');
    await drag(d, cell, { x: bar.x + 150, y: bar.y }, true);
    await d.wait(() => d.executeScript('return !!document.querySelector(".zm-side-icon-ghost.zm-side-icon-ok") && !!document.querySelector(".zm-mv-tabs.zm-mv-tabs-drop")'),
      5000, 'the ghost and the tab bar show the drop');
    await shot(d, 'map-side-icon-drag.png');
    await d.actions().release().perform();
    await d.wait(() => d.executeScript('return document.querySelectorAll("#interface-editor .zm-mv-tab:not(.zm-mv-add)").length === 2'), 5000, 'a second page');
    const added = await d.executeScript(`var icon = View.ZM_Editor.activeIcon(); var t = icon.tabs.list[1];
      return { x: t.data.icon.position.x, y: t.data.icon.position.y, ghost: document.querySelectorAll('.zm-side-icon-ghost').length };`);
    const want = await d.executeScript('var i = Icon.fromSet(zelManager.ResourcesManager.getIconSets()[0].params, 4, 2); return { x: i.position.x, y: i.position.y };');
    assert.deepEqual({ x: added.x, y: added.y }, want, 'the page has the dragged icon');
    assert.equal(added.ghost, 0);

    // the side panel's grip dragged 120 pixels left: wider, and kept
    const grip = await d.executeScript(`var g = document.querySelector('#interface-editor .zm-ui-side-grip').getBoundingClientRect();
      return { x: Math.round(g.x + g.width / 2), y: Math.round(g.y + g.height / 2) };`);
    const before = await d.executeScript('return document.querySelector("#interface-editor > .zm-ui-side").getBoundingClientRect().width');
    await drag(d, grip, { x: grip.x - 120, y: grip.y });
    const kept = await d.executeScript(`return { w: document.querySelector('#interface-editor > .zm-ui-side').getBoundingClientRect().width,
      pref: JSON.parse(sessionStorage.getItem('interface_editor_preferences') || '{}').rightTabMap };`);
    const wider = Math.min(550, Math.round(before + 120));
    assert.ok(Math.abs(kept.w - wider) <= 2, JSON.stringify({ before, kept }));
    assert.ok(Math.abs(kept.pref - wider) <= 2, JSON.stringify(kept));
    await shot(d, 'map-side-resized.png');
    const text = await d.executeScript('return document.getElementById("interface-editor").innerText');
    assert.doesNotMatch(text, /undefined|NaN/);
  } finally {
    await app.stop();
  }
});
