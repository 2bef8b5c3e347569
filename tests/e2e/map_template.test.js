'use strict';
// A map template in the real program: added from the library, laid out in its editor window (a label
// dragged in from the palette, a switch shape added by a double click), closed, bound in the panel's
// list, saved and opened again (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, makeHome, program, shot, pointer, mainWindowReady, openProjectFile, openInterfaceEditor } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

async function drag(d, from, to) {
  let a = d.actions().move({ x: Math.round(from.x), y: Math.round(from.y), origin: 'viewport' }).press();
  for (let i = 1; i <= 6; i++) {
    a = a.move({ x: Math.round(from.x + (to.x - from.x) * i / 6), y: Math.round(from.y + (to.y - from.y) * i / 6), origin: 'viewport' });
  }
  await a.release().perform();
}

const layout = (d) => d.executeScript(`var c = zelManager.getSelectComponent();
  var td = c && c.data.getParamVal('gui/templateData');
  return { type: c && c.data.getType(), td: td && typeof td === 'object' ? JSON.parse(JSON.stringify(td)) : td,
    width: c && c.data.getParamVal('gui/width'), height: c && c.data.getParamVal('gui/height') };`);

test('Map template: add it from the library, lay it out in its editor, bind a shape, save and open again', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const file = path.join(home.dir, 'templates.zel');
  let app = await startApp({ home });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const p = pointer(d);
    await d.executeScript(`var c = application.addComponent('switch'); c.data.setParamVal('name', 'Porch light');`);
    await p.click(await p.centre('#componentslibrary-finder'));
    await d.actions().sendKeys('Map template').perform();
    await d.wait(() => d.executeScript(`return [...document.querySelectorAll('#library .zm-library-entry')]
      .filter(function (e) { return e.getBoundingClientRect().height > 0; }).length === 1`), 20000, 'the search keeps one library entry');
    await p.click(await p.centre('#library .zm-library-entry[data-type="maptemplate"]'), true);
    await d.wait(() => d.executeScript(`var found = false; zelManager.walkComponents(function (n) { if (n.data.getType() === 'maptemplate') found = true; });
      return found;`), 20000, 'the library adds a map template');
    await p.click(await p.centre('#componentscontainer .zm-row', 'Map template'));
    await d.wait(async () => (await layout(d)).type === 'maptemplate', 5000, 'the template is selected');
    const panel = await d.executeScript('return document.querySelector("#componentproperties").innerText');
    assert.match(panel, /Opened by:/);
    assert.match(panel, /Link with map template:/);

    await p.click(await p.centre('#componentproperties .zm-mt-edit', 'Edit template'));
    await d.wait(() => d.executeScript('return !!document.querySelector(".zm-mte-dialog .zm-mte-surface .dg-svg")'), 10000, 'the editor opens');
    const win = await d.executeScript(`var w = document.querySelector('.zm-mte-dialog').getBoundingClientRect();
      return { w: Math.round(w.width), h: Math.round(w.height), title: document.querySelector('.zm-mte-dialog .ui-dialog-title').textContent,
        entries: document.querySelectorAll('.zm-mte-entry').length };`);
    assert.ok(win.w >= 946 && win.h >= 320, JSON.stringify(win));
    assert.match(win.title, /^Map template \d+$/);
    assert.ok(win.entries > 10, 'the palette lists the shape kinds');

    // a label dragged from the palette onto the surface, a switch by a double click
    const from = await p.centre('.zm-mte-entry[data-type="label"]');
    const surface = await d.executeScript(`var r = document.querySelector('.zm-mte-surface').getBoundingClientRect();
      return { x: r.x + r.width * 0.45, y: r.y + r.height * 0.5 };`);
    await drag(d, from, surface);
    await d.wait(() => d.executeScript('return mapTemplateEditor.shapes.length === 2'), 5000, 'the drop makes a label');
    await p.click(await p.centre('.zm-mte-entry[data-type="switch"]'), true);
    await d.wait(() => d.executeScript('return mapTemplateEditor.shapes.length === 3'), 5000, 'the double click makes a switch');
    const made = await d.executeScript('return mapTemplateEditor.shapes.map(function (s) { return [s.type, s.name, s.x > 0, s.y > 0]; })');
    assert.deepEqual(made, [['container', 'Main Container', true, true], ['label', 'Label 0', true, true], ['switch', 'switch 0', true, true]]);
    await shot(d, 'map-template-editor.png');
    const text = await d.executeScript('return document.querySelector(".zm-mte-dialog").innerText');
    assert.doesNotMatch(text, /undefined|NaN/);

    // closing saves the layout; the binding list shows the label and the switch
    await p.click(await p.centre('.zm-mte-dialog .ui-dialog-titlebar-close'));
    await d.wait(async () => ((await layout(d)).td || {}).components !== undefined, 5000, 'the layout is stored');
    const stored = await layout(d);
    assert.deepEqual(stored.td.components.map((s) => s.type), ['container', 'label', 'switch']);
    assert.ok(Number(stored.width) > 0 && Number(stored.height) > 0, JSON.stringify(stored));
    await d.wait(() => d.executeScript('return document.querySelectorAll("#componentproperties .zm-mt-row:not(.zm-mt-head)").length === 2'), 5000, 'two rows to bind');
    const bound = await d.executeScript(`var s = document.querySelector('#componentproperties .zm-mt-bind');
      var o = [...s.options].find(function (e) { return e.text === 'Porch light'; }); if (!o) return [...s.options].map(function (e) { return e.text; });
      s.value = o.value; s.dispatchEvent(new Event('change', { bubbles: true })); return 'picked';`);
    assert.equal(bound, 'picked');
    await d.executeScript(`document.querySelector('#componentproperties .zm-mt-bindings').scrollIntoView();`);
    await shot(d, 'map-template-bindings.png');

    assert.equal(await d.executeScript('return !!application.saveProject(arguments[0], false);', file), true);
  } finally {
    await app.stop();
  }

  app = await startApp({ home });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const p = pointer(d);
    assert.equal(await openProjectFile(d, file), 'ok');
    await p.click(await p.centre('#componentscontainer .zm-row', 'Map template'));
    await d.wait(async () => (await layout(d)).type === 'maptemplate', 5000);
    const back = await layout(d);
    assert.deepEqual(back.td.components.map((s) => s.type), ['container', 'label', 'switch']);
    const porch = await d.executeScript(`var n = zelManager.getComponentByName ? zelManager.getComponentByName('Porch light') : null;
      var out; zelManager.walkComponents(function (c) { if (c.data.getParamVal('name') === 'Porch light') out = String(c.data.UId); }); return out;`);
    assert.equal(back.td.components[2].component_id, porch, 'the binding is kept');
    assert.equal(back.td.uuid, await d.executeScript('return zelManager.getSelectComponent().data.UUID'));
    await d.wait(() => d.executeScript('return document.querySelectorAll("#componentproperties .zm-mt-row:not(.zm-mt-head)").length === 2'), 5000);
    await p.click(await p.centre('#componentproperties .zm-mt-edit', 'Edit template'));
    await d.wait(() => d.executeScript('return !!(window.mapTemplateEditor && mapTemplateEditor.isOpen() && mapTemplateEditor.shapes.length === 3)'), 10000, 'the editor shows the saved layout');
    await shot(d, 'map-template-reopened.png');
    await p.click(await p.centre('.zm-mte-dialog [data-action="cancel"]'));
    await d.wait(() => d.executeScript('return !mapTemplateEditor.isOpen()'), 5000);

    // on a map page the template shows its layout
    await d.executeScript(`var u = zelManager.getSelectUser(); if (!u) { application.selectUser(zelManager.getUsers()[0]); u = zelManager.getSelectUser(); }
      u.data.userInterfaceStyle = 'map';`);
    await openInterfaceEditor(d, 'map');
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="structure"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-tool[data-cmd="addIcon"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="components"]'));
    await p.click(await p.centre('#interface-editor [zel-manager-component]', 'Map template'), true);
    await d.wait(() => d.executeScript('return document.querySelectorAll("#interface-editor .zm-mv-snapshot > *").length === 3'), 10000,
      'the widget draws the container, the label and the switch place');
    const snap = await d.executeScript(`return [...document.querySelectorAll('#interface-editor .zm-mv-snapshot text')].map(function (t) { return t.textContent; });`);
    assert.deepEqual(snap, ['Label 0']);
    await shot(d, 'map-template-on-page.png');
  } finally {
    await app.stop();
    home.remove();
  }
});
