'use strict';
// A map user's page in the real program: add a primary menu and a page, put a component on the page
// from the tree, drag it, resize it by its corner handle, undo the resize, fit the zoom, save the project
// and open it again (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, makeHome, program, shot, pointer, openProjectFile, interfaceEditorReady, openInterfaceEditor } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

// The one widget of the active page: its editor fields and where it is on screen.
const widget = (d) => d.executeScript(`var sel = View.ZM_Editor.getActiveSelection();
  var s = sel.tab && sel.tab.map.components.list[0]; if (!s) return null;
  var svg = document.querySelector('#interface-editor .dg-svg');
  var b = svg ? svg.getBoundingClientRect() : null;
  var z = b ? b.width / sel.tab.map.setup.container.width : 0;
  var r = b && { x: b.x + s.x * z, y: b.y + s.y * z, w: s.width * z, h: s.height * z };
  return { grid: sel.tab.map.setup.grid.size, id: s.id, x: s.x, y: s.y, width: s.width, height: s.height, sf: s.data.scaleFactor, sw: s.data.scaleFactorWidth,
    sh: s.data.scaleFactorHeight, screen: r,
    zoom: document.querySelector('#interface-editor .zm-mv-zoom [data-cmd="actual"]').textContent };`);

async function drag(d, from, to) {
  const steps = 6;
  let a = d.actions().move({ x: Math.round(from.x), y: Math.round(from.y), origin: 'viewport' }).press();
  for (let i = 1; i <= steps; i++) {
    a = a.move({ x: Math.round(from.x + (to.x - from.x) * i / steps), y: Math.round(from.y + (to.y - from.y) * i / steps), origin: 'viewport' });
  }
  await a.release().perform();
}

test('Map page: add a page and a widget, drag and resize it, undo, fit, save and open again', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const file = path.join(home.dir, 'house.zel');
  let app = await startApp({ home });
  let saved;
  let at;
  try {
    const d = app.driver;
    await interfaceEditorReady(d);
    const p = pointer(d);
    await d.executeScript(`var u = zelManager.getSelectUser(); if (!u) { application.selectUser(zelManager.getUsers()[0]); u = zelManager.getSelectUser(); }
      u.data.userInterfaceStyle = 'map';
      var c = application.addComponent('switch'); c.data.setParamVal('name', 'Porch light');
      c.data.setParamVal('icons', [Icon.fromSet(zelManager.ResourcesManager.getIconSets()[0].params, 3, 1)]);
      application.selectComponent(c);`);
    await openInterfaceEditor(d, 'map');

    // a primary menu from the structure's tool bar comes with its first page; "+" adds a second
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="structure"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-tool[data-cmd="addIcon"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="components"]'));
    await p.click(await p.centre('#interface-editor .zm-mv-tab.zm-mv-add'));
    await d.wait(async () => (await d.executeScript('return document.querySelectorAll("#interface-editor .zm-mv-tab:not(.zm-mv-add)").length')) === 2, 5000, 'two pages');
    assert.deepEqual(await d.executeScript('return [...document.querySelectorAll("#interface-editor .zm-mv-tab.zm-mv-current")].map((t) => t.textContent.trim())'),
      ['Untitled⚙'], 'the new page is the shown one');

    // a double click on the tree row puts the component on the page
    await p.click(await p.centre('#interface-editor [zel-manager-component]', 'Porch light'), true);
    await d.wait(async () => !!(await widget(d)), 5000, 'the double click places the component');
    const placed = await widget(d);
    const g = placed.grid;
    assert.ok(Math.abs(placed.x - 256) <= g / 2 && Math.abs(placed.y - 192) <= g / 2 && placed.x % g === 0 && placed.y % g === 0,
      'at a quarter of the page, on the grid: ' + JSON.stringify(placed));
    assert.ok(placed.screen && placed.screen.w > 10, JSON.stringify(placed));

    await shot(d, 'map-editor-placed.png');
    // drag it right and down
    const k = placed.screen.w / placed.width;
    const centre = { x: placed.screen.x + placed.screen.w / 2, y: placed.screen.y + placed.screen.h / 2 };
    await drag(d, centre, { x: centre.x + 100 * k, y: centre.y + 50 * k });
    await d.wait(async () => (await widget(d)).x !== placed.x, 5000, 'the drag moves the widget');
    const moved = await widget(d);
    assert.ok(Math.abs(moved.x - placed.x - 100) <= g && Math.abs(moved.y - placed.y - 50) <= g, JSON.stringify(moved));
    assert.equal(moved.x % g, 0, 'on the grid');

    // resize by the south-east handle
    const se = { x: moved.screen.x + moved.screen.w, y: moved.screen.y + moved.screen.h };
    await drag(d, se, { x: se.x + 60 * k, y: se.y + 30 * k });
    await d.wait(async () => (await widget(d)).width !== moved.width, 5000, 'the handle resizes the widget');
    const resized = await widget(d);
    assert.ok(resized.width > moved.width + 40 && resized.height > moved.height + 15, JSON.stringify(resized));
    assert.ok(resized.sw > 1 && resized.sh > 1, 'the factors follow the new size');
    assert.deepEqual([resized.x, resized.y], [moved.x, moved.y], 'the top left corner stays');
    await shot(d, 'map-editor-resized.png');
    at = { x: moved.x, y: moved.y };

    // Ctrl+Z takes the resize back in one step, the drag stays
    await p.click({ x: Math.round(moved.screen.x + 5), y: Math.round(moved.screen.y + 5) });
    await d.actions().keyDown('\uE009').sendKeys('z').keyUp('\uE009').perform();
    await d.wait(async () => (await widget(d)).width === moved.width, 5000, 'Ctrl+Z takes the resize back');
    const undone = await widget(d);
    assert.deepEqual([undone.x, undone.y, undone.width, undone.height], [moved.x, moved.y, moved.width, moved.height]);

    // a zoom click shows at once; Ctrl+0 fits the page into the view again
    const shownZoom = () => d.executeScript('return document.querySelector("#interface-editor .zm-mv-zoom [data-cmd=\'actual\']").textContent');
    const fitted = await shownZoom();
    await p.click(await p.centre('#interface-editor .zm-mv-zoom [data-cmd="zoomIn"]'));
    await d.wait(async () => (await shownZoom()) !== fitted, 5000, 'the zoom click shows its zoom');
    await d.actions().keyDown('\uE009').sendKeys('0').keyUp('\uE009').perform();
    const fit = await d.executeScript(`var el = document.querySelector('#interface-editor .zm-mv-scroll'); return { w: el.clientWidth, h: el.clientHeight,
      z: document.querySelector('#interface-editor .zm-mv-zoom [data-cmd="actual"]').textContent };`);
    const want = Math.floor(Math.min((fit.w - 16) / 1024, (fit.h - 20) / 768) * 100);
    assert.equal(fit.z, want + '%');
    await shot(d, 'map-editor-fit.png');
    const text = await d.executeScript('return document.getElementById("interface-editor").innerText');
    assert.doesNotMatch(text, /undefined|NaN/);

    assert.equal(await d.executeScript('return !!application.saveProject(arguments[0], false);', file), true);
    saved = await d.executeScript(`var ui = zelManager.getSelectUser().data.UI;
      return ui.map(function (e) { return [e.UILevel, e.name, (e.maps || []).length]; });`);
  } finally {
    await app.stop();
  }

  app = await startApp({ home });
  try {
    const d = app.driver;
    await interfaceEditorReady(d);
    const p = pointer(d);
    const opened = await openProjectFile(d, file);
    assert.equal(opened, 'ok', JSON.stringify(opened));
    await p.click(await p.centre('#tabs a[href="#interface-editor"]'));
    await d.wait(() => d.executeScript('return !!document.querySelector("#interface-editor .zm-mv .zm-mv-tab")'), 10000);
    await p.click(await p.centre('#interface-editor .zm-mv-tab[data-index="1"]'));
    await d.wait(async () => !!(await widget(d)), 5000);
    const back = await widget(d);
    assert.deepEqual([back.x, back.y], [at.x, at.y], JSON.stringify(saved));
    assert.equal(back.sw, 1, 'the undone resize was not saved');
    await shot(d, 'map-editor-reopened.png');
  } finally {
    await app.stop();
    home.remove();
  }
});
