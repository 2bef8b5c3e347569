'use strict';
// A map user's page in the real program, with the real pointer: three components dragged in from the
// side panel's tree, one dragged past the page's left edge (it stops at x 0), Ctrl+Z taking that drag
// back in one step, a locked widget left out of a marquee around all three (screenshot in
// build/e2e-shots/map-editor-marquee.png).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, program, shot, pointer, interfaceEditorReady, openInterfaceEditor } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

// The widgets of the active page in page coordinates and on screen.
const WIDGETS = `var t = View.ZM_Editor.activeTab(); if (!t) return [];
  var svg = document.querySelector('#interface-editor .dg-svg'), b = svg.getBoundingClientRect();
  var z = b.width / t.map.setup.container.width;
  return t.map.components.list.map(function (s) {
    return { name: String(s.data.title), x: s.x, y: s.y, width: s.width, height: s.height, locked: !!s.locked, z: z,
      screen: { x: b.x + (s.x + s.width / 2) * z, y: b.y + (s.y + s.height / 2) * z }, page: { x: b.x, y: b.y } };
  });`;
const SELECTED = 'var e = View.ZM_Editor; return e.selectedShapes.map(function (id) { return String(e.getEditorElementById(id).data.title); }).sort();';

async function drag(d, from, to) {
  let a = d.actions().move({ x: Math.round(from.x), y: Math.round(from.y), origin: 'viewport' }).press()
    .move({ x: Math.round(from.x + 8), y: Math.round(from.y + 6), origin: 'viewport', duration: 80 });
  for (let i = 1; i <= 4; i++) {
    a = a.move({ x: Math.round(from.x + (to.x - from.x) * i / 4), y: Math.round(from.y + (to.y - from.y) * i / 4), origin: 'viewport', duration: 120 });
  }
  await a.release().perform();
}

test('map page pointer: tree rows dragged in, a drag past the left edge stops at 0, Ctrl+Z takes it back, a marquee skips a locked widget', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await interfaceEditorReady(d);
    const p = pointer(d);
    const until = async (fn, ok, why) => {
      try {
        await d.wait(async () => ok(await fn()), 10000);
      } catch (e) {
        throw new Error(`${why}: ${JSON.stringify(await fn())}`);
      }
    };
    const widgets = () => d.executeScript(WIDGETS);
    const named = async (name) => (await widgets()).find((w) => w.name === name);
    const ctrl = (key) => d.actions().keyDown('\uE009').sendKeys(key).keyUp('\uE009').perform();
    await d.executeScript(`var u = zelManager.getSelectUser(); if (!u) { application.selectUser(zelManager.getUsers()[0]); u = zelManager.getSelectUser(); }
      u.data.userInterfaceStyle = 'map';
      var set = zelManager.ResourcesManager.getIconSets()[0].params;
      [['Porch light', 3], ['Hall fan', 5], ['Front door', 7]].forEach(function (c) {
        var n = application.addComponent('switch'); n.data.setParamVal('name', c[0]);
        n.data.setParamVal('icons', [Icon.fromSet(set, c[1], 1)]);
      });`);
    await openInterfaceEditor(d, 'map');
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="structure"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-tool[data-cmd="addIcon"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="components"]'));
    await d.wait(() => d.executeScript('return document.querySelectorAll("#interface-editor .zm-mv-tab:not(.zm-mv-add)").length === 1'), 5000, 'a page');

    // three rows of the components tree dragged onto the page
    const page = await p.centre('#interface-editor .zm-mv-scroll');
    for (const [name, dx] of [['Porch light', -160], ['Hall fan', 0], ['Front door', 160]]) {
      const row = await p.centre('#componentscontainer [zel-manager-component]', name);
      const count = (await widgets()).length;
      await drag(d, { x: row.left + 40, y: row.y }, { x: page.x + dx, y: page.y - 40 });
      await until(widgets, (l) => l.length === count + 1, name + ' lands on the page');
    }
    assert.deepEqual((await widgets()).map((w) => w.name), ['Porch light', 'Hall fan', 'Front door']);

    // dragged to x -30: it stops at the page's left edge
    const lamp = await named('Porch light');
    const before = { x: lamp.x, y: lamp.y };
    const others = (await widgets()).filter((w) => w.name !== 'Porch light').map((w) => [w.x, w.y]);
    await drag(d, lamp.screen, { x: lamp.screen.x + (-30 - lamp.x) * lamp.z, y: lamp.screen.y });
    await until(() => named('Porch light'), (w) => w.x !== before.x, 'the drag moves the widget');
    const dropped = await named('Porch light');
    assert.equal(dropped.x, 0, 'clamped at 0: ' + JSON.stringify(dropped));
    assert.ok(Math.abs(dropped.y - before.y) <= 20, 'the height is kept within a grid step: ' + JSON.stringify([before, dropped]));

    // one Ctrl+Z takes the whole drag back
    await ctrl('z');
    await until(() => named('Porch light'), (w) => w.x === before.x && w.y === before.y, 'Ctrl+Z undoes the drag in one step');
    assert.deepEqual((await widgets()).filter((w) => w.name !== 'Porch light').map((w) => [w.x, w.y]), others, 'the others stay');

    // the door locked with Ctrl+L; a marquee around all three picks the two others
    const door = await named('Front door');
    await p.click({ x: Math.round(door.screen.x), y: Math.round(door.screen.y) });
    await until(() => d.executeScript(SELECTED), (l) => l.join() === 'Front door', 'the door is selected');
    await ctrl('l');
    await until(() => named('Front door'), (w) => w.locked, 'Ctrl+L locks the door');
    const all = await widgets();
    const z = all[0].z, o = all[0].page;
    const left = Math.min(...all.map((w) => w.x)) - 20, top = Math.min(...all.map((w) => w.y)) - 20;
    const right = Math.max(...all.map((w) => w.x + w.width)) + 20, bottom = Math.max(...all.map((w) => w.y + w.height)) + 20;
    await drag(d, { x: o.x + left * z, y: o.y + top * z }, { x: o.x + right * z, y: o.y + bottom * z });
    await until(() => d.executeScript(SELECTED), (l) => l.join() === 'Hall fan,Porch light', 'the marquee skips the locked widget');
    assert.deepEqual((await widgets()).map((w) => [w.x, w.y]), all.map((w) => [w.x, w.y]), 'a marquee moves nothing');
    await shot(d, 'map-editor-marquee.png');
    const text = await d.executeScript('return document.getElementById("interface-editor").innerText');
    assert.doesNotMatch(text, /undefined|NaN/);
  } finally {
    await app.stop();
  }
});
