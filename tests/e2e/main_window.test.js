'use strict';
// The main window in the real program: tabs, panel layouts and status bar at the start size and at
// 700 px wide (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, program, mainWindowReady } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const SHOTS = path.resolve(__dirname, '..', '..', 'build', 'e2e-shots');

// Runs in the page once the splash has gone: what the user sees of the layout.
const measure = `
  const done = arguments[arguments.length - 1];
  const start = Date.now();
  (function wait() {
    if (document.getElementById('zel-boot-splash') || !window.w2ui || !w2ui.createcomponents) {
      if (Date.now() - start > 20000) return done({ error: 'the main window did not come up' });
      return setTimeout(wait, 50);
    }
    setTimeout(() => {
      const box = (sel) => { const r = document.querySelector(sel).getBoundingClientRect();
        return { left: Math.round(r.left), right: Math.round(r.right), top: Math.round(r.top), bottom: Math.round(r.bottom), width: Math.round(r.width) }; };
      const tabs = [...document.querySelectorAll('#tabs > ul > li')].map((li) => ({ text: li.textContent.trim(),
        width: Math.round(li.getBoundingClientRect().width) }));
      done({
        width: innerWidth, height: innerHeight, tabs, active: jQuery('#tabs').tabs('option', 'active'),
        fit: GUI.fitter().last, box: jQuery(w2ui.createcomponents.box).width(), left: w2ui.createcomponents.get('left').size, right: w2ui.createcomponents.get('right').size,
        library: box('#componentslibrary'), tree: box('#mycomponents'), props: box('#componentproperties'),
        tabset: box('#tabs'),
        inside: [['#componentslibrary', 'left'], ['#mycomponents', 'main'], ['#componentproperties', 'right']]
          .map(([sel, p]) => !!document.querySelector('#layout_createcomponents_panel_' + p + ' ' + sel)), status: document.getElementById('statusbar').textContent,
        sections: [...document.querySelectorAll('#library > h3')].map((h) => h.textContent),
        text: document.body.innerText,
      });
    }, 700);
  })();
`;

async function shot(driver, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  fs.writeFileSync(path.join(SHOTS, name), Buffer.from(await driver.takeScreenshot(), 'base64'));
}

test('the main window shows its tabs, panels and status bar, and fits a narrow window', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await d.manage().setTimeouts({ script: 30000 });
    let r = await d.executeAsyncScript(measure);
    assert.equal(r.error, undefined, r.error);
    assert.deepEqual(r.tabs.filter((t) => t.width > 0).map((t) => t.text), ['Gateways', 'Components', 'User Interface']);
    assert.equal(r.active, 1);
    assert.deepEqual([r.left, r.right], [300, 400]);
    assert.deepEqual(r.inside, [true, true, true], 'library, tree and properties sit in their panels');
    assert.ok(r.library.right <= r.tree.left && r.tree.right <= r.props.left, JSON.stringify([r.library, r.tree, r.props]));
    assert.ok(r.tabset.bottom <= r.height, `the tab set ends inside the window: ${JSON.stringify(r.tabset)} ${r.height}`);
    assert.match(r.status, /Disconnected/);
    assert.match(r.status, /\d+ - \d+/);
    assert.doesNotMatch(r.text, /undefined/);
    await shot(d, 'main-window-1343.png');
    // a modal dialog shows above the panels
    const onTop = await d.executeScript(`const $d = jQuery('<div>').text('above').dialog({ modal: true });
      const r = $d.closest('.ui-dialog')[0].getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      const inside = !!hit.closest('.ui-dialog'); $d.dialog('destroy').remove(); return inside;`);
    assert.equal(onTop, true, 'a dialog is not hidden under the panels');

    await d.manage().window().setRect({ width: 700, height: 972 });
    r = await d.executeAsyncScript(measure);
    assert.ok(r.width <= 720, `narrow: ${r.width}`);
    assert.deepEqual([r.left, r.right], [230, 250], `the properties panel gives way first, then the library ${JSON.stringify([r.fit, r.box])}`);
    assert.ok(r.props.right <= r.width, `the properties panel stays inside: ${JSON.stringify(r.props)} ${r.width}`);
    await shot(d, 'main-window-700.png');

    await d.manage().window().setRect({ width: 1343, height: 972 });
    r = await d.executeAsyncScript(measure);
    assert.deepEqual([r.left, r.right], [300, 400], 'both sizes come back when there is room');
  } finally {
    await app.stop();
  }
});

// Each list panel has one scroll bar: the tree's (or the cards') own box fills the layout panel, the
// panel around it never scrolls, and the tree's tool bar stays put while the tree scrolls.
const SCROLLS = `
  const done = arguments[arguments.length - 1];
  const which = arguments[0];
  const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  (async () => {
    const own = document.getElementById(which === 'gateways' ? 'mygateways' : 'mycomponents');
    const content = own.parentElement, panel = content.parentElement;
    const bar = own.querySelector(':scope > .zm-tree-bar');
    const scrolled = () => [...document.querySelectorAll('#' + (which === 'gateways' ? 'gateways' : 'createcomponents') + ' *')]
      .filter((el) => el !== own && el.scrollHeight > el.clientHeight + 1 && /auto|scroll/.test(getComputedStyle(el).overflowY)
        && el.getClientRects().length).map((el) => el.id || el.className);
    const state = () => ({ ownScroll: own.scrollHeight, ownClient: own.clientHeight,
      contentScroll: content.scrollHeight, contentClient: content.clientHeight, contentTop: content.scrollTop,
      ownBottom: Math.round(own.getBoundingClientRect().bottom), contentBottom: Math.round(content.getBoundingClientRect().bottom),
      barTop: bar ? Math.round(bar.getBoundingClientRect().top) : null, top: Math.round(content.getBoundingClientRect().top),
      panelOverflow: getComputedStyle(content).overflowY, others: scrolled() });
    await frame();
    const empty = state();
    if (which === 'gateways') {
      for (let i = 0; i < 60; i++) application.addGateway({ name: 'Line ' + i, protocol: 'knx3' });
    } else {
      const root = zelManager.getComponentsRoot();
      for (let i = 0; i < 120; i++) application.addComponent({ type: 'switch', name: 'Lamp ' + i }, root);
    }
    dispatchEvent(new Event('resize'));
    await new Promise((r) => setTimeout(r, 400));
    own.scrollTop = own.scrollHeight;
    await new Promise((r) => setTimeout(r, 300));
    await frame();
    done({ empty, full: state(), scrolledTo: own.scrollTop });
  })().catch((e) => done({ error: String(e && e.stack || e) }));
`;

test("one scroll bar in each list panel: the tree or the cards scroll, the panel and the tree's tool bar stay", { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await d.manage().setTimeouts({ script: 30000 });
    await mainWindowReady(d);
    for (const which of ['components', 'gateways']) {
      if (which === 'gateways') await d.executeScript(`jQuery('#tabs').tabs('option', 'active', 0);`);
      const r = await d.executeAsyncScript(SCROLLS, which);
      assert.equal(r.error, undefined, r.error);
      const say = JSON.stringify(r);
      assert.equal(r.empty.panelOverflow, 'hidden', `${which}: the layout panel never scrolls ${say}`);
      for (const s of [r.empty, r.full]) {
        assert.equal(s.contentScroll, s.contentClient, `${which}: the layout panel holds its list exactly ${say}`);
        assert.equal(s.contentTop, 0, `${which}: the layout panel is not scrolled ${say}`);
        assert.equal(s.ownBottom, s.contentBottom, `${which}: the list ends at the panel's bottom ${say}`);
        assert.deepEqual(s.others, [], `${which}: nothing else in the tab scrolls ${say}`);
      }
      assert.equal(r.empty.ownScroll, r.empty.ownClient, `${which}: an empty list has no scroll bar ${say}`);
      assert.ok(r.full.ownScroll > r.full.ownClient && r.scrolledTo > 0, `${which}: a long list scrolls in its own box ${say}`);
      if (which === 'components') {
        assert.equal(r.empty.barTop, r.empty.top, `the tool bar starts at the panel's top ${say}`);
        assert.equal(r.full.barTop, r.full.top, `the tool bar stays at the top while the tree scrolls ${say}`);
        await shot(d, 'main-window-tree-scrolled.png');
      } else {
        await shot(d, 'main-window-gateways-scrolled.png');
      }
    }
  } finally {
    await app.stop();
  }
});
