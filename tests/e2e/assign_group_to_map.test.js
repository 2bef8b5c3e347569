'use strict';
// "Assign group to map" in the real program: a map page drawn for Floor 1's components, Floor 2 picked
// in the editor's components tree, the page's context menu entry chosen: the widgets show Floor 2's
// twins; without a group the entry says so (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, makeHome, program, shot, pointer, interfaceEditorReady, openInterfaceEditor } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const shownNames = (d) => d.executeScript(`var t = View.ZM_Editor.activeTab();
  return t.map.components.list.map(function (el) { var c = zelManager.getComponentByUid(el.data.UId);
    var p = c.getParent(); return p.data.getParamVal('name') + '/' + c.data.getParamVal('name'); });`);

test('Assign group to map: the page\'s widgets follow the group picked in the tree', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const app = await startApp({ home });
  try {
    const d = app.driver;
    await interfaceEditorReady(d);
    const p = pointer(d);
    await d.executeScript(`var u = zelManager.getSelectUser(); if (!u) { application.selectUser(zelManager.getUsers()[0]); u = zelManager.getSelectUser(); }
      u.data.userInterfaceStyle = 'map';
      var icon = Icon.fromSet(zelManager.ResourcesManager.getIconSets()[0].params, 3, 1);
      ['Floor 1', 'Floor 2'].forEach(function (f) {
        var g = application.addComponent({ type: 'group', name: f }, zelManager.getComponentsRoot());
        ['Ceiling light', 'Wall light'].forEach(function (n) {
          var c = application.addComponent({ type: 'switch', name: n }, g); c.data.setParamVal('icons', [icon]);
        });
      });`);
    const tree = await d.executeScript(`return zelManager.getComponentsRoot().children.map(function (g) {
      return g.data.getParamVal('name') + ':' + g.children.map(function (c) { return c.data.getParamVal('name'); }).join(','); });`);
    assert.deepEqual(tree.slice(-2), ['Floor 1:Ceiling light,Wall light', 'Floor 2:Ceiling light,Wall light'], 'the two floors');
    await openInterfaceEditor(d, 'map');
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="structure"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-tool[data-cmd="addIcon"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="components"]'));
    // Floor 1's lights placed on the page
    await d.executeScript(`var e = View.ZM_Editor; var f1 = zelManager.getComponentsRoot().children.filter(function (g) { return g.data.getParamVal('name') === 'Floor 1'; })[0];
      e.dropShapes(f1.children, { x: 120, y: 120 }); e.redraw();`);
    await d.wait(async () => (await shownNames(d)).length === 2, 5000, 'two widgets');
    assert.deepEqual(await shownNames(d), ['Floor 1/Ceiling light', 'Floor 1/Wall light']);

    const svg = await p.centre('#interface-editor .zm-mv .dg-svg');
    const empty = { x: svg.left + 12, y: svg.top + 12 };
    const entry = '#editormenu .cm-assignGroupToMap:not(.cm-hidden):not(.cm-disabled) a';
    // no group picked: the entry says so
    await d.executeScript('application.selectComponent(null); if (window.TreeSelection) TreeSelection.clear();');
    await p.move(empty).contextClick().perform();
    await p.click(await p.centre(entry, 'Assign group to map'));
    await d.wait(() => d.executeScript('return document.body.innerText.indexOf("You must select a group!") >= 0'), 5000, 'the no-group alert');
    await shot(d, 'assign-group-to-map-no-group.png');
    await p.click(await p.centre('.zm-alert-ok'));

    // Floor 2 picked in the side panel's tree, then the entry
    await p.click(await p.centre('#interface-editor [zel-manager-component]', 'Floor 2'));
    await d.wait(() => d.executeScript(`var n = zelManager.getSelectComponent(); return !!n && n.data.getParamVal('name') === 'Floor 2';`), 5000, 'Floor 2 selected');
    await p.move(empty).contextClick().perform();
    await d.wait(() => d.executeScript(`return !!document.querySelector(arguments[0].replace(' a', ''));`, entry), 5000, 'the entry is offered');
    await shot(d, 'assign-group-to-map-menu.png');
    await p.click(await p.centre(entry, 'Assign group to map'));
    await d.wait(async () => (await shownNames(d))[0] === 'Floor 2/Ceiling light', 5000, 'the widgets follow Floor 2');
    assert.deepEqual(await shownNames(d), ['Floor 2/Ceiling light', 'Floor 2/Wall light']);
    await shot(d, 'assign-group-to-map-done.png');
    // one Ctrl+Z takes it back
    await p.click(empty);
    await d.actions().keyDown('\uE009').sendKeys('z').keyUp('\uE009').perform();
    await d.wait(async () => (await shownNames(d))[0] === 'Floor 1/Ceiling light', 5000, 'undo');
    assert.deepEqual(await shownNames(d), ['Floor 1/Ceiling light', 'Floor 1/Wall light']);
    assert.doesNotMatch(await d.executeScript('return document.getElementById("interface-editor").innerText'), /undefined|NaN/);
  } finally {
    await app.stop();
    home.remove();
  }
});
