'use strict';
// A map widget's option window in the real program, for an app user on a 4-inch device: view mode 2
// swaps the rows at once, an app icon picked in "Icon selector" becomes the widget's icon; a language
// added in the language bar flags the widget until its title is translated; "Interface settings" shows
// the 4-inch boxes; a switch to a classic user through the Users menu, a save and a new start keep both
// interfaces (screenshots in build/e2e-shots/option-window-map-*.png).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, makeHome, program, shot, pointer, openProjectFile } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const ready = (d) => d.wait(async () => d.executeScript(
  `return !document.getElementById('zel-boot-splash') && !!window.zelMainTrees && !!zelMainTrees.mounted() && !!window.zelInterfaceEditor;`), 20000);

// The first widget of the active page and where it is on screen.
const widget = (d) => d.executeScript(`var sel = View.ZM_Editor.getActiveSelection();
  var s = sel.tab && sel.tab.map.components.list[0]; if (!s) return null;
  var b = document.querySelector('#interface-editor .dg-svg').getBoundingClientRect();
  var z = b.width / sel.tab.map.setup.container.width;
  return { title: s.data.title, titles: s.data.titles || null, icons: s.data.icons, viewmode: s.data.viewmode,
    screen: { x: Math.round(b.x + (s.x + s.width / 2) * z), y: Math.round(b.y + (s.y + s.height / 2) * z) } };`);
const ROWS = 'return [...document.querySelectorAll("#interface_editor_popup .zm-popup-row")].map((r) => r.getAttribute("data-key") + (r.hasAttribute("data-index") ? "#" + r.getAttribute("data-index") : ""));';
const OPEN = (id) => `var $w = jQuery('#${id}'); return !!($w.dialog('instance') && $w.dialog('isOpen'));`;
// The two users' interfaces as saved: each entry's level and name, and its maps' widgets with their
// translations.
const INTERFACES = `return zelManager.getUsers().map(function (u) { return [String(u.data.name), (u.data.UI || []).map(function (e) {
  return [e.UILevel, e.name, (e.maps || []).map(function (m) { return (m.components || []).map(function (c) {
    return [c.name, JSON.stringify(c.titles || null)]; }); })]; })]; })
  .filter(function (u) { return u[0] === 'Tablet' || u[0] === 'Kitchen'; });`;

test('map widget window: view mode rows, an app icon, a translated title, 4-inch settings, two users saved and opened again', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const file = path.join(home.dir, 'house.zel');
  let app = await startApp({ home });
  let saved;
  let appId;
  try {
    const d = app.driver;
    await ready(d);
    const p = pointer(d);
    const click = async (sel, text, twice) => p.click(await p.centre(sel, text), twice);
    const until = async (fn, ok, why) => {
      try {
        await d.wait(async () => ok(await fn()), 10000);
      } catch (e) {
        throw new Error(`${why}: ${JSON.stringify(await fn())}`);
      }
    };
    const pick = (sel, value) => d.executeScript(`var s = document.querySelector(arguments[0]); s.value = arguments[1];
      s.dispatchEvent(new Event('change', { bubbles: true }));`, sel, value);
    // a map user with the app interface on a 4-inch device, and a classic user whose menu shows the switch
    await d.executeScript(`var sw = application.addComponent({ type: 'switch', name: 'Ceiling' });
      sw.data.setParamVal('viewmodelist', [{ 0: 'Icon' }, { 2: 'Text' }]);
      var kitchen = application.addUser({ name: 'Kitchen' }, model.connectedUser);
      kitchen.data.userInterfaceStyle = 'classic';
      application.selectUser(kitchen);
      application.addUIComponent(sw, application.addUIComponent(undefined, undefined, 'level-11'), 'level-13');
      var tablet = application.addUser({ name: 'Tablet', enablePemu: true }, model.connectedUser);
      tablet.data.userInterfaceStyle = 'map';
      tablet.data.setParamVal('deviceType', 'inch-4-device');
      application.selectUser(tablet);`);
    await click('#tabs a[href="#interface-editor"]');
    await d.wait(() => d.executeScript('return !!(View.ZM_Editor && document.querySelector("#interface-editor .zm-mv .dg-svg"))'), 10000);
    await click('#interface-editor .zm-ui-side-tab[data-tab="structure"]');
    await click('#interface-editor .zm-ui-tool[data-cmd="addIcon"]');
    await click('#interface-editor .zm-ui-side-tab[data-tab="components"]');
    await click('#interface-editor [zel-manager-component]', 'Ceiling', true);
    await until(() => widget(d), (w) => !!w, 'the double click places the switch');

    // its window: view mode 2 swaps the icon rows for the text rows at once, and back
    await p.click((await widget(d)).screen, true);
    await until(() => d.executeScript(OPEN('interface_editor_popup')), Boolean, 'the widget window opens');
    const rows = await d.executeScript(ROWS);
    assert.ok(rows.includes('viewmode') && rows.includes('icons#0') && !rows.includes('textAlign'), String(rows));
    await pick('#interface_editor_popup .zm-popup-row[data-key="viewmode"] select', '2');
    await until(() => d.executeScript(ROWS), (r) => r.includes('textAlign') && !r.includes('icons#0'), 'view mode 2 swaps the rows');
    await shot(d, 'option-window-map-viewmode.png');
    await pick('#interface_editor_popup .zm-popup-row[data-key="viewmode"] select', '0');
    await until(() => d.executeScript(ROWS), (r) => r.includes('icons#0') && !r.includes('textAlign'), 'view mode 0 swaps them back');

    // a double click on the first icon opens "Icon selector"; an app icon is picked
    await click('#interface_editor_popup .zm-popup-row[data-key="icons"] .zm-popup-preview', '', true);
    await until(() => d.executeScript(OPEN('interface_editor_popup_icons')), Boolean, 'the icon selector opens');
    // a placed switch already shows its type's app icon: open the app set unless it is open, pick another one
    const before = (await widget(d)).icons[0].srcId;
    if (!await d.executeScript('return !!document.querySelector(\'#interface_editor_popup_icons .zm-popup-icon-set[data-set^="app:"][open]\')')) {
      await click('#interface_editor_popup_icons .zm-popup-icon-set[data-set^="app:"] > summary');
    }
    appId = await d.executeScript(`var c = [...document.querySelectorAll('#interface_editor_popup_icons .zm-popup-cell[data-app]')]
        .find((e) => e.getClientRects().length && e.getAttribute('data-app') !== arguments[0]);
      return c.getAttribute('data-app');`, before);
    const cell = await p.centre(`#interface_editor_popup_icons .zm-popup-cell[data-app="${appId}"]`);
    await p.click(cell);
    await until(() => d.executeScript('return !!document.querySelector(arguments[0])', `#interface_editor_popup_icons .zm-popup-cell-on[data-app="${appId}"]`), Boolean, 'the app icon is marked');
    await shot(d, 'option-window-map-app-icon.png');
    await d.executeScript('jQuery("#interface_editor_popup_icons").closest(".ui-dialog").find(".zm-popup-ok")[0].scrollIntoView({ block: "nearest" });');
    await p.click(await d.executeScript(`var r = jQuery("#interface_editor_popup_icons").closest(".ui-dialog").find(".zm-popup-ok")[0].getBoundingClientRect();
      return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`));
    await until(() => d.executeScript(OPEN('interface_editor_popup_icons')), (o) => !o, 'the selector closes');
    await click('.zm-popup-dialog .zm-popup-ok');
    await until(() => d.executeScript(OPEN('interface_editor_popup')), (o) => !o, 'the widget window closes');
    const icon = (await widget(d)).icons[0];
    assert.deepEqual([icon.iconsPanId, icon.srcId], [appId, appId], 'the app icon is the widget\'s first icon');
    await until(() => d.executeScript('return [...document.querySelectorAll("#interface-editor .dg-shape image")].map((i) => i.getAttribute("href"));'),
      (l) => l.length === 1 && l[0].endsWith('/' + appId + '.svg'), 'the page draws the app icon\'s picture');

    // a language added in the language bar flags the widget; its title translated, the flag goes
    const base = await d.executeScript('return InterfaceTitles.getProjectLanguage();');
    const other = base === 'de-DE' ? 'fr-FR' : 'de-DE';
    await click('#interface-editor .zm-lang-current');
    await click('#interface-editor .zm-lang-add');
    await d.actions().sendKeys(other.toLowerCase()).perform();
    await click(`#interface-editor .zm-lang-items .zm-lang-item[data-locale="${other}"]`);
    await until(() => d.executeScript('return InterfaceTitles.getActive();'), (l) => l === other, 'the new language is the active one');
    await d.wait(() => d.executeScript('return !!document.querySelector("#interface-editor .dg-shape .zm-mv-flag")'), 5000, 'the widget is flagged');
    await p.click((await widget(d)).screen, true);
    await until(() => d.executeScript(OPEN('interface_editor_popup')), Boolean, 'the widget window opens again');
    await p.retype('#interface_editor_popup .zm-popup-row[data-key="title"] input', 'Decke');
    await click('.zm-popup-dialog .zm-popup-ok');
    await d.wait(() => d.executeScript('return !document.querySelector("#interface-editor .dg-shape .zm-mv-flag")'), 5000, 'the flag goes');
    const titled = await widget(d);
    assert.equal(titled.title, 'Ceiling', 'the project language keeps its title');
    assert.equal(titled.titles[other], 'Decke');

    // "Interface settings" of the 4-inch user: four hide boxes, no footer
    await click('#interface-editor .zm-lang-settings');
    await until(() => d.executeScript(OPEN('interface_settings_popup')), Boolean, 'the settings open');
    const settings = await d.executeScript(`var $w = jQuery('#interface_settings_popup');
      return { title: $w.dialog('option', 'title'), boxes: $w.find('.zm-if-check span').map(function () { return this.textContent; }).get(),
        sections: $w.find('.zm-if-title').map(function () { return this.textContent; }).get() };`);
    assert.deepEqual(settings, { title: 'Interface settings', boxes: ['Hide footer', 'Hide header', 'Hide settings', 'Hide QR sharing'], sections: ['Hide in app'] });
    await click('#interface_settings_popup .zm-if-check[data-key="hideAppHeader"] span');
    assert.equal(await d.executeScript('return zelManager.getSelectUser().data.getParamVal("hideAppHeader");'), true);
    await shot(d, 'option-window-map-settings.png');
    await click('.ui-dialog .zm-if-close');
    await until(() => d.executeScript(OPEN('interface_settings_popup')), (o) => !o, 'the settings close');
    const text = await d.executeScript('return document.getElementById("interface-editor").innerText');
    assert.doesNotMatch(text, /undefined|NaN/);

    // the Users menu switches to the classic user (the main window goes to the Components tab); its rows
    // show its switch
    await click('#menu .mm-users > .mm-label');
    await click('#menu .mm-users .mm-text', 'Kitchen');
    await until(() => d.executeScript('return zelManager.getSelectUser().data.name + " " + (GUI.activeTab() === GUI.TAB.COMPONENTS);'),
      (t) => t === 'Kitchen true', 'the user is selected, the Components tab shown');
    await click('#tabs a[href="#interface-editor"]');
    await until(() => d.executeScript('return [...document.querySelectorAll(".zm-cv-row[data-level=\'2\'] .zm-cv-tile:not(.zm-cv-add) .zm-cv-label")].map((l) => l.textContent);'),
      (l) => l.length === 1 && l[0] === 'Ceiling', 'the classic user\'s rows');
    assert.equal(await d.executeScript('return application.saveProject(arguments[0], false) !== false;', file), true);
    saved = await d.executeScript(INTERFACES);
    assert.equal(saved.length, 2);
    const tablet = saved.find((u) => u[0] === 'Tablet')[1];
    const kitchen = saved.find((u) => u[0] === 'Kitchen')[1];
    assert.deepEqual(tablet.map((e) => [e[0], e[2].length]), [['level-11', 1]], 'the map user was written back on the switch: a menu with its page');
    assert.equal(tablet[0][2][0][0][0], 'Ceiling');
    assert.equal(JSON.parse(tablet[0][2][0][0][1])[other], 'Decke', 'the translation is saved');
    assert.deepEqual(kitchen.map((e) => [e[0], e[1]]), [['level-11', 'Untitled'], ['level-13', 'Ceiling']]);
  } finally {
    await app.stop();
  }

  app = await startApp({ home });
  try {
    const d = app.driver;
    await ready(d);
    const p = pointer(d);
    const opened = await openProjectFile(d, file);
    assert.equal(opened, 'ok', JSON.stringify(opened));
    assert.deepEqual(await d.executeScript(INTERFACES), saved, 'both interfaces as saved');
    await p.click(await p.centre('#menu .mm-users > .mm-label'));
    await p.click(await p.centre('#menu .mm-users .mm-text', 'Tablet'));
    await p.click(await p.centre('#tabs a[href="#interface-editor"]'));
    await d.wait(async () => !!(await widget(d)), 10000, 'the map user\'s widget');
    const back = await widget(d);
    assert.equal(back.title, 'Ceiling');
    assert.equal(back.icons[0].srcId, appId, 'the app icon is kept');
    await shot(d, 'option-window-map-reopened.png');
  } finally {
    await app.stop();
    home.remove();
  }
});
