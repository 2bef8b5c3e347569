'use strict';
// The Components tab's search field in the real program, typed with real keys over a project of 3,000
// components: each key's matches and result rows equal what every component's own search gives, and
// they stay right when a component is renamed in its properties panel, when a value typed into the
// panel makes one match, and when a component is added from the library and removed from the toolbar
// while a search is showing (the next key narrows the last matches only when nothing changed).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { Key } = require('selenium-webdriver');
const { startApp, program, shot, mainWindowReady, pointer, openProjectFile, makeHome } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

// 3,000 components: 30 groups of labels, waits and KNX datapoints, named "Light n" and "Blind n"
function projectText() {
  const comps = [];
  let uid = 100;
  const groups = [];
  for (let g = 0; g < 30; g++) {
    groups.push(String(uid));
    comps.push({ UId: String(uid++), type: 'group', name: 'Floor ' + g, gateway: 'zel-ghost' });
  }
  const types = ['label', 'wait', 'knxDatapoint'];
  for (let i = 0; comps.length < 3000; i++) {
    comps.push({ UId: String(uid++), type: types[i % 3], name: (i % 2 ? 'Blind ' : 'Light ') + i, gateway: 'zel-ghost',
      parentUId: groups[i % groups.length] });
  }
  return JSON.stringify({ Application: { version: '3.1' }, Gateways: [], Components: comps,
    Users: [{ name: 'admin', password: crypto.createHash('md5').update('Secret-1').digest('hex') }] });
}

// What the field shows, against every component's own search over the field's text (best score first,
// then tree order), as UIds.
const STATE = `
  var input = document.getElementById('components-finder');
  var root = zelManager.getComponentsRoot(), variants = ZelComponentSearch.variants(input.value), want = [], at = 0;
  root.walk(function (n) {
    at++;
    var c = n.data;
    if (n === root || !c || typeof c.search !== 'function') return;
    var special = c.getParamVal('special');
    if (special !== undefined && special !== null && special !== '') return;
    var score = 0;
    variants.forEach(function (v) { score = Math.max(score, Number(c.search(v)) || 0); });
    if (score > 0) want.push({ uid: String(c.UId), score: score, at: at });
  });
  want.sort(function (a, b) { return b.score - a.score || a.at - b.at; });
  var rows = [].slice.call(document.querySelectorAll('.zm-search-results .zm-search-result-uid')).map(function (e) { return e.textContent; });
  return { text: input.value, count: document.querySelector('.zm-search-count').textContent,
    want: want.map(function (w) { return w.uid; }), rows: rows };`;

test('search as you type: the matches and result rows stay right through a rename, a value, an add and a removal', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const file = path.join(home.dir, 'search.zel');
  const app = await startApp({ home });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click, retype } = pointer(d);
    const s = await d.executeScript('return JSON.parse(zelDesk.saveProject(arguments[0], arguments[1], "", ""))', projectText(), file);
    assert.equal(s.status, 'ok');
    assert.equal(await openProjectFile(d, file), 'ok');
    await d.executeScript("localStorage.removeItem('zmSearchResultsHidden')");

    // after the typing delay the strip and the list show the field's text; answers the state
    let shown = '';
    const settled = async (what) => {
      await d.wait(async () => {
        const st = await d.executeScript(STATE);
        shown = JSON.stringify({ text: st.text, count: st.count, rows: st.rows.slice(0, 5), want: st.want.slice(0, 5), n: st.want.length });
        if (st.want.length === 0) return st.count === '0' && st.rows.length === 0;
        return st.count === String(st.want.length) && st.rows.length > 0 &&
          JSON.stringify(st.rows) === JSON.stringify(st.want.slice(0, st.rows.length));
      }, 8000).catch((e) => { throw new Error(`${what}: ${e.message} ${shown}`); });
      return d.executeScript(STATE);
    };
    const field = async () => click(await centre('#components-finder'));
    const type = async (keys) => { await field(); await d.actions().sendKeys(keys).perform(); };
    const selected = () => d.executeScript('return String(zelManager.getSelectComponent().data.UId)');

    // typed key by key, each key's rows drawn before the next
    await field();
    for (const k of 'light 2') {
      await d.actions().sendKeys(k).perform();
      if (k !== ' ') await settled(`typed up to ${JSON.stringify(k)}`);
    }
    let st = await settled('"light 2"');
    // Light 2, 20-28, 200-298 and 2000-2968, the even ones
    assert.equal(st.want.length, 541);

    // a match picked in the result list and renamed in its properties panel; the next key sees the name
    await click(await centre('.zm-search-results .zm-search-result', st.want[3]));
    assert.equal(await selected(), st.want[3]);
    await retype('#zm-mainframe-name', 'Light 2x hall');
    await d.actions().sendKeys(Key.TAB).perform();
    await d.wait(() => d.executeScript("return zelManager.getSelectComponent().data.getParamVal('name') === 'Light 2x hall'"), 5000,
      'the component takes the new name');
    await type('x');
    st = await settled('"light 2x" after the rename');
    assert.deepEqual(st.want, [await selected()]);

    // a value typed into the panel (its interface title) makes a component match while "pump" shows
    await type(Key.ESCAPE);
    await type('blind 3');
    st = await settled('"blind 3"');
    const target = st.want[0];
    await click(await centre('.zm-search-results .zm-search-result', target));
    assert.equal(await selected(), target);
    await type(Key.ESCAPE);
    await type('pump');
    st = await settled('"pump" before the value');
    assert.deepEqual(st.want, []);
    await retype('#zm-mainframe-usertitle', 'Cellar pump 77');
    await d.actions().sendKeys(Key.TAB).perform();
    await d.wait(() => d.executeScript("return zelManager.getComponentByUid(arguments[0]).data.getParamVal('usertitle') === 'Cellar pump 77'", target),
      5000, 'the component takes the value');
    await type(' 7');
    st = await settled('"pump 7" after the value');
    assert.deepEqual(st.want, [target]);

    // a component added from the library while "datapoi" shows, then removed from the toolbar
    await type(Key.ESCAPE);
    await type('datapoi');
    const before = (await settled('"datapoi"')).want;
    await click(await centre('#componentslibrary-finder'));
    await d.actions().sendKeys('KNX Datapoint').perform();
    await click(await centre('#library .zm-library-entry[data-type="knxDatapoint"]'), true);
    const added = await selected();
    assert.ok(!before.includes(added));
    await type('n');
    st = await settled('"datapoin" after the add');
    assert.deepEqual([...st.want].sort(), [...before, added].sort());
    await shot(d, 'tree-search-typed.png');
    await click(await centre('#mycomponents .zm-tree-remove'));
    await click(await centre('.zm-confirm-ok'));
    await d.wait(() => d.executeScript('return !zelManager.getComponentByUid(arguments[0]);', added), 5000, 'removed');
    await type('t');
    st = await settled('"datapoint" after the removal');
    assert.deepEqual([...st.want].sort(), [...before].sort());
  } finally {
    await app.stop();
    home.remove();
  }
});
