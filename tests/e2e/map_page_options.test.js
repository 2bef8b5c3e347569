'use strict';
// A map page's background picture, untranslated flags and hover label in the real program: "Select file"
// copies a picture made here into the project's template folder (a free name beside another file of that
// name, the same bytes again reuse the copy, nothing deleted) and draws it, "Visible" and "×"; a KNX
// component's widget names its addresses when hovered; a language without translations flags the page
// tab and the widget (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, makeHome, program, shot, pointer, interfaceEditorReady, openInterfaceEditor } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

// A floor plan: two rooms and a hall on a light ground.
const plan = (colour) => `<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="768" viewBox="0 0 1024 768">
  <rect width="1024" height="768" fill="#e8e4da"/>
  <rect x="40" y="40" width="460" height="340" fill="${colour}" stroke="#444" stroke-width="8"/>
  <rect x="520" y="40" width="460" height="340" fill="#b8d8c8" stroke="#444" stroke-width="8"/>
  <rect x="40" y="400" width="940" height="320" fill="#d8c8b0" stroke="#444" stroke-width="8"/>
</svg>`;

const background = (d) => d.executeScript(`var t = View.ZM_Editor.getActiveSelection().tab; var b = t.map.setup.container.background;
  var img = document.querySelector('#interface-editor .dg-svg .dg-page-image');
  return { image: b.image || '', visible: b.visible !== false, href: img && img.style.display !== 'none' ? img.getAttribute('href') || '' : '' };`);

test('Map page: a background picture from a file, the KNX hover label and the untranslated flags', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const app = await startApp({ home });
  try {
    const d = app.driver;
    await interfaceEditorReady(d);
    const p = pointer(d);
    const folder = path.join(home.dir, 'data', 'project', 'assets', 'img', 'templates');
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, 'plan.svg'), plan('#f0c0c0'));
    const picked = path.join(home.dir, 'pictures', 'plan.svg');
    const again = path.join(home.dir, 'other', 'plan.svg');
    fs.mkdirSync(path.dirname(picked), { recursive: true });
    fs.mkdirSync(path.dirname(again), { recursive: true });
    fs.writeFileSync(picked, plan('#a8c0e8'));
    fs.writeFileSync(again, plan('#a8c0e8'));

    const uid = await d.executeScript(`var u = zelManager.getSelectUser(); if (!u) { application.selectUser(zelManager.getUsers()[0]); u = zelManager.getSelectUser(); }
      u.data.userInterfaceStyle = 'map';
      var gw = application.addGateway({ name: 'KNX line', protocol: 'knx3' });
      var c = application.addComponent('switch'); c.data.setParamVal('name', 'Porch light');
      c.data.setParamVal('gateway', gw);
      c.data.setParamVal('knx3/write-address', '1/2/3'); c.data.setParamVal('knx3/feedback-address', '1/2/4');
      c.data.setParamVal('icons', [Icon.fromSet(zelManager.ResourcesManager.getIconSets()[0].params, 3, 1)]);
      application.selectComponent(c);
      return c.data.UId;`);
    await openInterfaceEditor(d, 'map');
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="structure"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-tool[data-cmd="addIcon"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="components"]'));
    await d.wait(() => d.executeScript('return !!document.querySelector("#interface-editor .zm-mv-tab:not(.zm-mv-add)")'), 5000, 'the first page');

    // "Select file": the dialog answers the picture made here
    await d.executeScript('window.__asked = []; QT.getOpenFileName = function (t, dir, filter) { window.__asked.push([t, filter]); return Promise.resolve(window.__pick); };');
    const pick = async (file) => {
      await d.executeScript('window.__pick = arguments[0];', file);
      await p.click(await p.centre('#interface-editor .zm-mv-bg-select'));
    };
    await pick(picked);
    await d.wait(async () => (await background(d)).image !== '', 5000, 'the picture becomes the background');
    let bg = await background(d);
    assert.equal(bg.image, '../project/assets/img/templates/plan (2).svg', 'a free name beside the other plan.svg');
    assert.ok(/plan%20\(2\)\.svg|plan \(2\)\.svg/.test(decodeURI(bg.href)) && !/^\.\.\//.test(bg.href), bg.href);
    assert.equal(fs.readFileSync(path.join(folder, 'plan (2).svg'), 'utf8'), plan('#a8c0e8'));
    assert.equal(fs.readFileSync(path.join(folder, 'plan.svg'), 'utf8'), plan('#f0c0c0'), 'the other file stays as it was');
    assert.ok(fs.existsSync(picked), 'the picked file stays where it is');
    assert.deepEqual(await d.executeScript('return window.__asked[0][1];'), 'Images (*.png *.jpg *.jpeg *.gif *.svg *.webp *.bmp)');
    // the picture loads from the address the page draws
    const size = await d.executeAsyncScript(`var done = arguments[arguments.length - 1]; var i = new Image();
      i.onload = function () { done([i.naturalWidth, i.naturalHeight]); }; i.onerror = function () { done('error'); }; i.src = arguments[0];`, bg.href);
    assert.deepEqual(size, [1024, 768]);

    // the same bytes from another folder reuse the copy; a cancel changes nothing
    await pick(again);
    await pick('');
    await d.sleep(300);
    assert.equal((await background(d)).image, '../project/assets/img/templates/plan (2).svg');
    assert.deepEqual(fs.readdirSync(folder).sort(), ['plan (2).svg', 'plan.svg'], 'no third copy, nothing deleted');

    // the KNX component on the page; hovering its widget shows its name, UId and addresses
    await p.click(await p.centre('#interface-editor [zel-manager-component]', 'Porch light'), true);
    const box = async () => d.executeScript(`var sel = View.ZM_Editor.getActiveSelection(); var s = sel.tab && sel.tab.map.components.list[0];
      if (!s) return null; var b = document.querySelector('#interface-editor .dg-svg').getBoundingClientRect();
      var z = b.width / sel.tab.map.setup.container.width;
      return { x: b.x + s.x * z, y: b.y + s.y * z, w: s.width * z, h: s.height * z };`);
    await d.wait(async () => !!(await box()), 5000, 'the double click places the widget');
    // a click on the empty page clears the selection (a selected widget shows no label)
    const corner = await d.executeScript(`var s = document.querySelector('#interface-editor .zm-mv-scroll').getBoundingClientRect();
      var b = document.querySelector('#interface-editor .dg-svg').getBoundingClientRect();
      return { x: Math.round(Math.min(b.right, s.right) - 12), y: Math.round(Math.min(b.bottom, s.bottom) - 12) };`);
    await p.click(corner);
    await d.wait(() => d.executeScript('return View.ZM_Editor.selectedShapes.length === 0;'), 5000, 'the selection is cleared');
    const w = await box();
    const label = () => d.executeScript('var l = document.querySelector("#interface-editor .dg-label"); return l ? l.textContent : "";');
    await p.move({ x: Math.round(w.x + w.w / 2), y: Math.round(w.y + w.h / 2) }).perform();
    await d.wait(async () => (await label()) !== '', 5000, 'the hover label shows');
    assert.equal(await label(), `Porch light (UID: ${uid}) wr: 1/2/3 - fb: 1/2/4`);
    await shot(d, 'map-page-background-hover.png');

    // "Visible" hides the picture and keeps it; "×" removes it
    await p.click(await p.centre('#interface-editor .zm-mv-options [data-key="visible"]'));
    await d.wait(async () => (await background(d)).href === '', 5000, 'hidden');
    bg = await background(d);
    assert.deepEqual([bg.image, bg.visible], ['../project/assets/img/templates/plan (2).svg', false]);
    await p.click(await p.centre('#interface-editor .zm-mv-options [data-key="visible"]'));
    await d.wait(async () => (await background(d)).href !== '', 5000, 'shown again');

    // a language without translations (picked in the language bar) flags the page tab and the widget
    const base = await d.executeScript('return InterfaceTitles.getProjectLanguage();');
    const other = base === 'de-DE' ? 'fr-FR' : 'de-DE';
    await p.click(await p.centre('#interface-editor .zm-lang-current'));
    await p.click(await p.centre(`#interface-editor .zm-lang-item[data-locale="${other}"]`));
    await d.wait(() => d.executeScript('return !!document.querySelector("#interface-editor .zm-mv-tab .zm-mv-tab-flag") && !!document.querySelector("#interface-editor .dg-shape .zm-mv-flag");'),
      5000, 'the flags show');
    const flags = await d.executeScript(`var t = document.querySelector('#interface-editor .zm-mv-tab .zm-mv-tab-flag').getBoundingClientRect();
      var f = document.querySelector('#interface-editor .dg-shape .zm-mv-flag').getBoundingClientRect();
      return { tab: [Math.round(t.width), Math.round(t.height)], widget: f.width > 0 && f.height > 0,
        title: document.querySelector('#interface-editor .zm-mv-tab-flag').title };`);
    assert.deepEqual(flags.tab, [6, 8]);
    assert.equal(flags.widget, true);
    assert.equal(flags.title, 'Title not translated');
    await shot(d, 'map-page-flags.png');
    await p.click(await p.centre('#interface-editor .zm-lang-current'));
    await p.click(await p.centre(`#interface-editor .zm-lang-item[data-locale="${base}"]`));
    await d.wait(() => d.executeScript('return !document.querySelector("#interface-editor .zm-mv-tab-flag");'), 5000, 'no flags in the project language');

    await p.click(await p.centre('#interface-editor .zm-mv-bg-clear'));
    await d.wait(async () => (await background(d)).image === '', 5000, '"×" removes the picture');
    assert.equal((await background(d)).href, '');
    assert.deepEqual(fs.readdirSync(folder).sort(), ['plan (2).svg', 'plan.svg'], 'the file stays in the folder');
    const text = await d.executeScript('return document.getElementById("interface-editor").innerText');
    assert.doesNotMatch(text, /undefined|NaN/);
  } finally {
    await app.stop();
    home.remove();
  }
});
