'use strict';
// The interface editor's windows and keys in the real program. Map mode: a label placed from the
// side tree, a pulse and a switch widget set to view modes "Hidden" and "Modal" in their windows, Ctrl+C, Ctrl+V
// and Ctrl+X on the selected widget, "Primary menu options" by a double click and by the cog, "Page
// options" by a double click on the tab, the project saved, opened again and saved again with the
// view modes kept. Classic mode: one click on the "add" tile of a row that has no focus opens its add
// window. Screenshots in build/e2e-shots/.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Key } = require('selenium-webdriver');
const { startApp, makeHome, program, shot, pointer, openProjectFile, interfaceEditorReady, openInterfaceEditor } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

// The active page's widgets: component name, view mode, where each is on screen.
const widgets = (d) => d.executeScript(`var sel = View.ZM_Editor.getActiveSelection();
  var list = sel.tab ? sel.tab.map.components.list : [];
  var svg = document.querySelector('#interface-editor .dg-svg');
  var b = svg ? svg.getBoundingClientRect() : null;
  var z = b ? b.width / sel.tab.map.setup.container.width : 0;
  return list.map(function (s) {
    var c = zelManager.getComponentByUid(s.data.UId);
    return { id: s.id, name: c ? c.data.getParamVal('name') : '', type: c ? c.data.type : '', viewmode: s.data.viewmode, x: s.x, y: s.y,
      screen: b && { x: Math.round(b.x + (s.x + s.width / 2) * z), y: Math.round(b.y + (s.y + s.height / 2) * z) } };
  });`);
const shape = async (d, name, n = 0) => (await widgets(d)).filter((w) => w.name === name)[n];
const popupTitle = (d) => d.executeScript(`var t = [...document.querySelectorAll('.k-window-title, .ui-dialog-title')].filter(function (e) { return e.getClientRects().length; });
  return t.length ? t[t.length - 1].textContent : '';`);
const ctrl = (d, k) => d.actions().keyDown(Key.CONTROL).sendKeys(k).keyUp(Key.CONTROL).perform();

// The shown widget window's view mode list: [value, text] of each entry and the selected value.
const viewModeList = (d) => d.executeScript(`var s = document.querySelector('#interface_editor_popup .zm-popup-row[data-key="viewmode"] select');
  return s ? { options: [...s.options].map(function (o) { return [o.value, o.textContent]; }), value: s.value, text: s.options[s.selectedIndex].textContent } : null;`);

// Opens a widget's window by a double click on it and picks a view mode with the keyboard.
async function setViewMode(d, p, name, n, letter) {
  const w = await shape(d, name, n);
  await p.click(w.screen, true);
  await d.wait(async () => !!(await viewModeList(d)), 5000, 'the widget window shows its view mode list');
  // a moment after it opens the window focuses its first field (the title) and selects its text: once it has, the
  // list takes the focus, and a typed letter picks the entry it starts
  await d.wait(() => d.executeScript(`var first = jQuery('#interface_editor_popup').find('input:visible, select:visible, textarea:visible')[0];
    return document.activeElement === first && first.selectionStart === 0 && first.selectionEnd === first.value.length;`),
  5000, 'the title has the focus and its text is selected');
  await d.executeScript('document.querySelector(\'#interface_editor_popup .zm-popup-row[data-key="viewmode"] select\').focus();');
  await d.actions().sendKeys(letter).perform();
  await d.wait(async () => (await viewModeList(d)).text.toLowerCase().startsWith(letter), 5000, 'the letter picks the entry');
}

async function closeWindow(d, p, cls) {
  await p.click(await p.centre(`.zm-popup-dialog .${cls}`));
  await d.wait(async () => !(await d.executeScript('var $w = jQuery("#interface_editor_popup"); return !!($w.dialog("instance") && $w.dialog("isOpen"));')), 5000, 'the window closes');
}

test('map page: a label from the tree, view modes kept through save and open, Ctrl+C/V/X on a widget, the option windows', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const file = path.join(home.dir, 'house.zel');
  let app = await startApp({ home });
  let saved;
  try {
    const d = app.driver;
    await interfaceEditorReady(d);
    const p = pointer(d);
    await d.executeScript(`var u = zelManager.getSelectUser(); if (!u) { application.selectUser(zelManager.getUsers()[0]); u = zelManager.getSelectUser(); }
      u.data.userInterfaceStyle = 'map';
      var set = zelManager.ResourcesManager.getIconSets()[0].params;
      [['Gate', 'pulse'], ['Bell', 'switch']].forEach(function (t, i) {
        var c = application.addComponent(t[1]); c.data.setParamVal('name', t[0]);
        c.data.setParamVal('icons', [Icon.fromSet(set, 3 + i, 1)]);
      });`);
    await openInterfaceEditor(d, 'map');
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="structure"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-tool[data-cmd="addIcon"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="components"]'));

    // the built-in label is listed in map mode and a double click on its row places it
    await p.click(await p.centre('#interface-editor [zel-manager-component]', 'Label'), true);
    await d.wait(async () => (await widgets(d)).some((w) => w.type === 'label'), 5000, 'the label is placed');
    for (const name of ['Gate', 'Bell']) {
      await p.click(await p.centre('#interface-editor [zel-manager-component]', name), true);
      await d.wait(async () => !!(await shape(d, name)), 5000, `${name} is placed`);
    }
    // two widgets on one spot: move the second off the first with the arrow keys
    await p.click((await shape(d, 'Bell')).screen);
    for (let i = 0; i < 15; i++) await d.actions().sendKeys(Key.ARROW_RIGHT).perform();
    await d.wait(async () => (await shape(d, 'Bell')).x !== (await shape(d, 'Gate')).x, 5000, 'Bell moved');
    await shot(d, 'editor-windows-placed.png');

    // the widget window: one entry per view mode of the type, by name; "Hidden" for Gate, "Modal" for Bell
    await setViewMode(d, p, 'Gate', 0, 'h');
    const list = await viewModeList(d);
    assert.deepEqual(list.options, [['0', 'Classic'], ['3', 'Hidden']], 'a pulse offers Classic and Hidden');
    await shot(d, 'editor-windows-view-mode.png');
    await closeWindow(d, p, 'zm-popup-ok');
    await setViewMode(d, p, 'Bell', 0, 'm');
    await closeWindow(d, p, 'zm-popup-ok');
    assert.deepEqual((await widgets(d)).filter((w) => w.type !== 'label').map((w) => [w.name, w.viewmode]), [['Gate', 3], ['Bell', 1]]);

    // Ctrl+C, Ctrl+V on the selected widget: a copy of it, no new page or primary menu
    const pages = () => d.executeScript('return [View.ZM_Editor.icons.list.length, View.ZM_Editor.activeIcon().tabs.list.length]');
    const before = await pages();
    await p.click((await shape(d, 'Gate')).screen);
    await ctrl(d, 'c');
    await ctrl(d, 'v');
    await d.wait(async () => !!(await shape(d, 'Gate', 1)), 5000, 'Ctrl+V pastes the copied widget');
    assert.deepEqual(await pages(), before, 'no page and no primary menu pasted');
    const copy = await shape(d, 'Gate', 1);
    assert.equal(copy.viewmode, 3, 'the copy keeps the view mode');
    assert.deepEqual(await d.executeScript('return View.ZM_Editor.selectedShapes.slice()'), [copy.id], 'the copy is selected');
    await shot(d, 'editor-windows-pasted.png');
    // Ctrl+X cuts the selected copy (the page stays); Ctrl+V brings it back
    await ctrl(d, 'x');
    await d.wait(async () => !(await shape(d, 'Gate', 1)), 5000, 'Ctrl+X cuts the widget');
    assert.deepEqual(await pages(), before, 'the page stays');
    await ctrl(d, 'v');
    await d.wait(async () => !!(await shape(d, 'Gate', 1)), 5000, 'Ctrl+V after the cut');
    await ctrl(d, 'x');
    await d.wait(async () => !(await shape(d, 'Gate', 1)), 5000, 'cut again');

    // "Primary menu options": a double click on the primary menu, and its cog
    await p.click(await p.centre('#interface-editor .zm-mv-menu'), true);
    await d.wait(async () => (await popupTitle(d)) === 'Primary menu options', 5000, 'the double click opens the primary menu window');
    await shot(d, 'editor-windows-primary-menu.png');
    await closeWindow(d, p, 'zm-popup-cancel');
    const menu = await p.centre('#interface-editor .zm-mv-menu');
    await p.move(menu).perform();
    await p.click(await p.centre('#interface-editor .zm-mv-menu .zm-mv-cog'));
    await d.wait(async () => (await popupTitle(d)) === 'Primary menu options', 5000, 'the cog opens the primary menu window');
    await closeWindow(d, p, 'zm-popup-cancel');
    // "Page options": a double click on the page's tab
    await p.click(await p.centre('#interface-editor .zm-mv-tab:not(.zm-mv-add) .zm-mv-tab-title'), true);
    await d.wait(async () => (await popupTitle(d)) === 'Page options', 5000, 'the tab\'s double click opens "Page options"');
    await shot(d, 'editor-windows-page-options.png');
    await closeWindow(d, p, 'zm-popup-cancel');
    // the structure tree's eye on the page greys its widgets on the page, the interface unchanged
    const json = () => d.executeScript('return JSON.stringify(View.ZM_Editor.getJSON())');
    const plainJson = await json();
    const greyed = () => d.executeScript('return document.querySelectorAll("#interface-editor .dg-shape.zm-mv-greyed").length');
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="structure"]'));
    const pageEye = '#interface-editor .zm-ui-row.zm-ui-tab .zm-ui-eye';
    await p.click(await p.centre(pageEye));
    await d.wait(async () => (await greyed()) === (await widgets(d)).length, 5000, 'the eye greys every widget of the page');
    await shot(d, 'editor-windows-eye.png');
    assert.equal(await json(), plainJson, 'the eye changes nothing in the interface');
    await p.click(await p.centre(pageEye));
    await d.wait(async () => (await greyed()) === 0, 5000, 'a second press shows them again');
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="components"]'));

    // a right click on the page's tab opens the editor's menu with the element file entries
    const tab = await p.centre('#interface-editor .zm-mv-tab:not(.zm-mv-add) .zm-mv-tab-title');
    await d.actions().move({ x: tab.x, y: tab.y, origin: 'viewport' }).contextClick().perform();
    const entries = () => d.executeScript(`var li = [...document.querySelectorAll('.cm-entry')].filter(function (e) { return e.getClientRects().length; });
      return li.map(function (e) { return (e.classList.contains('cm-disabled') ? '-' : '') + e.querySelector('.cm-text').textContent; });`);
    await d.wait(async () => (await entries()).includes('Export element'), 5000, 'the menu shows over the tab');
    const shown = await entries();
    assert.ok(shown.includes('Import element') && shown.includes('Copy page'), JSON.stringify(shown));
    assert.ok(!shown.includes('Lock component') && !shown.includes('-Lock component'), 'no lock entry over the tabs');
    await shot(d, 'editor-windows-tab-menu.png');
    await d.actions().sendKeys(Key.ESCAPE).perform();
    await p.click(await p.centre('#interface-editor .zm-mv-tab:not(.zm-mv-add) .zm-mv-tab-title'));
    await d.wait(async () => !(await entries()).length, 5000, 'the menu closes');
    const text = await d.executeScript('return document.getElementById("interface-editor").innerText');
    assert.doesNotMatch(text, /undefined|NaN/);
    assert.equal(await d.executeScript('return !!application.saveProject(arguments[0], false);', file), true);
    saved = await d.executeScript(`return zelManager.getSelectUser().data.UI.flatMap(function (e) { return (e.maps || []).flatMap(function (m) { return m.components; }); })
      .map(function (c) { return [c.name, c.viewmode]; });`);
  } finally {
    await app.stop();
  }
  assert.deepEqual(saved.filter((c) => c[0] !== 'Label'), [['Gate', 3], ['Bell', 1]], 'saved with their view modes');

  app = await startApp({ home });
  try {
    const d = app.driver;
    await interfaceEditorReady(d);
    const p = pointer(d);
    assert.equal(await openProjectFile(d, file), 'ok');
    await p.click(await p.centre('#tabs a[href="#interface-editor"]'));
    await d.wait(async () => !!(await shape(d, 'Gate')), 10000, 'the page opens with its widgets');
    assert.deepEqual((await widgets(d)).filter((w) => w.type !== 'label').map((w) => [w.name, w.viewmode]), [['Gate', 3], ['Bell', 1]], 'reopened');
    for (const [name, want] of [['Gate', ['3', 'Hidden']], ['Bell', ['1', 'Modal']]]) {
      await p.click((await shape(d, name)).screen, true);
      await d.wait(async () => !!(await viewModeList(d)), 5000, 'the widget window');
      const l = await viewModeList(d);
      assert.deepEqual([l.value, l.text], want, `${name}'s list shows its mode`);
      if (name === 'Bell') await shot(d, 'editor-windows-reopened-modal.png');
      await closeWindow(d, p, 'zm-popup-cancel');
    }
    assert.equal(await d.executeScript('return !!application.saveProject(arguments[0], false);', file), true);
    const again = await d.executeScript(`return zelManager.getSelectUser().data.UI.flatMap(function (e) { return (e.maps || []).flatMap(function (m) { return m.components; }); })
      .map(function (c) { return [c.name, c.viewmode]; });`);
    assert.deepEqual(again.filter((c) => c[0] !== 'Label'), [['Gate', 3], ['Bell', 1]], 'saved again');
  } finally {
    await app.stop();
    home.remove();
  }
});

test('classic rows: one click on the "add" tile of a row without the focus opens its add window', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const app = await startApp({ home });
  try {
    const d = app.driver;
    await interfaceEditorReady(d);
    const p = pointer(d);
    await d.executeScript(`var u = zelManager.getSelectUser(); if (!u) { application.selectUser(zelManager.getUsers()[0]); u = zelManager.getSelectUser(); }
      u.data.userInterfaceStyle = 'classic';`);
    await openInterfaceEditor(d, 'classic');
    await p.click(await p.centre('.zm-cv-row[data-level="0"] .zm-cv-add'));
    await p.click(await p.centre('.zm-popup-dialog .zm-popup-ok'));
    await d.wait(() => d.executeScript('return document.querySelectorAll(\'.zm-cv-row[data-level="0"] .zm-cv-tile:not(.zm-cv-add)\').length === 1'), 5000, 'a primary menu');
    const focus = () => d.executeScript('return Number(document.querySelector(".zm-cv-row.focus, .zm-cv-row.zm-cv-focus") ? document.querySelector(".zm-cv-row.focus, .zm-cv-row.zm-cv-focus").getAttribute("data-level") : -1)');
    assert.equal(await focus(), 0, 'the primary menu row has the focus');
    await p.click(await p.centre('.zm-cv-row[data-level="1"] .zm-cv-add'));
    await d.wait(async () => (await popupTitle(d)) !== '', 5000, 'the first click opens the add window');
    assert.equal(await focus(), 1, 'and focuses its row');
    await shot(d, 'editor-windows-classic-add.png');
    await p.click(await p.centre('.zm-popup-dialog .zm-popup-ok'));
    await d.wait(() => d.executeScript('return document.querySelectorAll(\'.zm-cv-row[data-level="1"] .zm-cv-tile:not(.zm-cv-add)\').length === 1'), 5000, 'a page');
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="structure"]'));
    await shot(d, 'editor-windows-classic-structure.png');
  } finally {
    await app.stop();
    home.remove();
  }
});
