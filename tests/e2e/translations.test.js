'use strict';
// The languages in the real program: the Language menu, clicked, turns the main window, a component's
// panel, a gateway's panel and Preferences into German, Italian, French, Spanish and Chinese without a
// restart (no text of the page left in English on screen), and the icon search finds icons by a German and by an Italian word (screenshots in
// build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Key } = require('selenium-webdriver');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

// The visible texts, tooltips and hints of the page that are an English key of the dictionaries and
// show as English although the loaded language translates them otherwise.
const ENGLISH_LEFT = `const en = JSON.parse(QT.readAbsoluteFile(QT.applicationPath() + '/data/html/dictionaries/en.json'));
  const map = application.Dictionary.map;
  const keyOf = new Map();
  for (const k of Object.keys(en)) { keyOf.set(en[k], k); keyOf.set(k, k); }
  const shown = (el) => { const r = el.getBoundingClientRect(); const s = getComputedStyle(el);
    return r.width > 0 && r.height > 0 && s.visibility !== 'hidden' && s.display !== 'none' && !el.closest('[hidden]'); };
  // a word of the language that happens to be an English key ("Red" is Spanish for network)
  const own = new Set(Object.values(map));
  const left = new Set();
  const note = (text, what) => {
    const t = text.replace(/\\s+/g, ' ').trim();
    const k = keyOf.get(t);
    if (k !== undefined && /[A-Za-z]{2}/.test(t) && map[k] !== t && !own.has(t)) left.add(what + ': ' + t);
  };
  const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) {
    const p = n.parentElement;
    if (p && !p.closest('script, style') && shown(p)) note(n.nodeValue, 'text');
  }
  for (const el of document.querySelectorAll('[title], [placeholder]')) {
    if (!shown(el)) continue;
    if (el.title) note(el.title, 'title');
    if (el.placeholder) note(el.placeholder, 'hint');
  }
  return [...left];`;

const cases = [
  { id: 'de', tab: 'Komponenten', status: 'Getrennt', library: 'Hausautomation', header: 'Eigenschaften der Komponente', prefs: 'Einstellungen',
    label: 'Projektordner' },
  { id: 'it', tab: 'Componenti', status: 'Disconnesso', library: 'Domotica', header: 'Proprietà del componente', prefs: 'Preferenze',
    label: 'Cartella del progetto' },
  { id: 'fr', tab: 'Composants', status: 'Déconnecté', library: 'Domotique', header: 'Propriétés du composant', prefs: 'Préférences',
    label: 'Dossier du projet', gateway: true },
  { id: 'es', tab: 'Componentes', status: 'Desconectado', library: 'Domótica', header: 'Propiedades del componente', prefs: 'Preferencias',
    label: 'Carpeta del proyecto', gateway: true },
  { id: 'ch', tab: '组件', status: '已断开', library: '家居自动化', header: '组件属性', prefs: '首选项', label: '项目文件夹' },
];

test('German, Italian, French, Spanish and Chinese chosen in the Language menu reach the whole window; icons are found by German and Italian words',
  { skip: missing }, async () => {
    const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
    try {
      const d = app.driver;
      await mainWindowReady(d);
      const { centre, click, move } = pointer(d);
      const text = (sel) => d.executeScript('const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null;', sel);

      // a component to show in its panel
      await click(await centre('#componentslibrary-finder'));
      await d.actions().sendKeys('Switch').perform();
      await click(await centre('#library .zm-library-entry[data-type="switch"]'), true);
      await click(await centre('#componentslibrary-finder'));
      await d.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(Key.BACK_SPACE).perform();
      await click(await centre('#componentscontainer .zm-row'));
      await d.wait(() => d.executeScript('return !!document.querySelector("#componentproperties [data-field], #componentproperties input");'),
        10000, 'the panel shows');

      // a gateway to show in its panel
      await click(await centre('#tabs a[href="#gateways"]'));
      await move(await centre('#mygateways')).contextClick().perform();
      await click(await centre('#gatewaymenu .cm-add-gateway'));
      await d.wait(() => d.executeScript('return zelManager.getGateways().length > 0;'), 5000, 'a gateway is added');
      await click(await centre('#tabs a[href="#createcomponents"]'));

      for (const c of cases) {
        await click(await centre('#menu .mm-language > .mm-label'));
        await click(await centre(`#menu .mm-language-${c.id} > a`));
        await d.wait(async () => (await d.executeScript('return application.Dictionary.getLanguage();')) === c.id, 10000, `${c.id} loads`);
        await d.wait(async () => (await text('#library .zm-library-section')) === c.library, 10000, `${c.id}: the library is rebuilt`);
        assert.equal(await d.executeScript('return jQuery("#tabs .ui-tabs-active").text().trim();'), c.tab, c.id);
        assert.equal(await text('#componentproperties .zm-properties-header'), c.header, c.id);
        assert.equal(await text('#statusbar .zm-status-connection .zm-status-text'), c.status, c.id);
        assert.deepEqual(await d.executeScript(ENGLISH_LEFT), [], `${c.id}: main window`);
        await shot(d, `translations-${c.id}-main.png`);

        await click(await centre('#menu .mm-file > .mm-label'));
        await click(await centre('#menu li[command="preferences"] > a'));
        await d.wait(() => d.executeScript('return jQuery("#preferences").dialog("isOpen");'), 10000, `${c.id}: Preferences opens`);
        const prefs = await d.executeScript(`const $w = jQuery('#preferences').dialog('widget');
          return { title: $w.find('.ui-dialog-title').text(), labels: $w.find('.zm-prefs-label').map((i, e) => e.textContent).get() };`);
        assert.equal(prefs.title, c.prefs, c.id);
        assert.ok(prefs.labels.includes(c.label), `${c.id}: ${prefs.labels}`);
        assert.deepEqual(await d.executeScript(ENGLISH_LEFT), [], `${c.id}: Preferences`);
        await shot(d, `translations-${c.id}-preferences.png`);
        await click(await centre('.zm-prefs-dialog .zm-prefs-cancel'));
        await d.wait(async () => !(await d.executeScript('return jQuery("#preferences").dialog("isOpen");')), 5000);

        if (c.gateway) {
          await click(await centre('#tabs a[href="#gateways"]'));
          await click(await centre('#mygateways .gateway'));
          await d.wait(() => d.executeScript('return !!document.querySelector("#gateway-properties #gw-protocol-finder");'), 5000, `${c.id}: the gateway panel shows`);
          assert.deepEqual(await d.executeScript(ENGLISH_LEFT), [], `${c.id}: gateway panel`);
          await shot(d, `translations-${c.id}-gateway.png`);
          await click(await centre('#tabs a[href="#createcomponents"]'));
        }
      }

      // icon search in German: the index holds English, Italian and German terms
      await click(await centre('#menu .mm-language > .mm-label'));
      await click(await centre('#menu .mm-language-de > a'));
      await d.wait(async () => (await text('#library .zm-library-section')) === 'Hausautomation', 10000);
      const tiles = '#componentproperties [zel-manager-role="icons"] > .zm-component-icon';
      await d.wait(() => d.executeScript('return document.querySelectorAll(arguments[0] + " canvas").length >= 2;', tiles), 10000);
      await click(await d.executeScript(`const t = document.querySelectorAll(arguments[0])[1]; const r = t.getBoundingClientRect();
        return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`, tiles), true);
      await d.wait(() => d.executeScript(`const p = document.getElementById('icon_editor_popup');
        return !!p && !!p.querySelector('.zm-icon-search input') && jQuery(p).dialog('isOpen');`), 10000, 'the icon selector opens');
      const hits = () => d.executeScript(`return [...document.querySelectorAll('#icon_editor_popup .zm-icon-item')]
        .filter((i) => i.style.display !== 'none' && i.getClientRects().length).length;`);
      const none = () => d.executeScript('return !document.querySelector("#icon_editor_popup .zm-icon-search-none").hidden;');
      const all = await hits();
      for (const word of ['Glühbirne', 'lampadina']) {
        await click(await centre('#icon_editor_popup .zm-icon-search input'));
        await d.actions().sendKeys(word).perform();
        await d.wait(async () => { const n = await hits(); return n > 0 && n < all; }, 10000, `${word} finds some icons`);
        assert.equal(await none(), false, word);
        await shot(d, `translations-icon-search-${word === 'lampadina' ? 'it' : 'de'}.png`);
        await d.actions().sendKeys('\uE00C').perform();
        await d.wait(async () => (await hits()) === all, 10000, 'Esc clears the search');
      }
      assert.deepEqual(await d.executeScript(ENGLISH_LEFT), [], 'de: icon selector');
    } finally {
      await app.stop();
    }
  });
