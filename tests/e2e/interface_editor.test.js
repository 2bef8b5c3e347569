'use strict';
// The User Interface tab as a user works it in the real program: add a primary menu, a page and a
// component from the tree, undo and redo, save the project into a file, open it again in a new run of
// the program and find the interface as it was (screenshot in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, makeHome, program, openProjectFile } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const SHOTS = path.resolve(__dirname, '..', '..', 'build', 'e2e-shots');

async function shot(driver, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  fs.writeFileSync(path.join(SHOTS, name), Buffer.from(await driver.takeScreenshot(), 'base64'));
}

// WebDriver's element lookup does not reach this page's custom scheme: find by script, act by coordinates.
function actions(d) {
  const centre = (sel, text) => d.wait(() => d.executeScript(`const els = [...document.querySelectorAll(arguments[0])]
      .filter((e) => e.offsetParent && (!arguments[1] || e.textContent.trim() === arguments[1]));
    if (!els.length) return false; els[0].scrollIntoView({ block: 'nearest' });
    const r = els[0].getBoundingClientRect(); return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`,
  sel, text || ''), 10000, `${sel} ${text || ''} shows`);
  const click = async (sel, text, twice) => {
    const at = await centre(sel, text);
    const a = d.actions().move({ x: at.x, y: at.y, origin: 'viewport' });
    await (twice ? a.doubleClick() : a.click()).perform();
  };
  const rows = () => d.executeScript(`return [...document.querySelectorAll('#interface-editor .zm-ui-row')]
    .map((li) => li.getAttribute('data-kind') + ':' + li.textContent.trim());`);
  const tool = (name) => click(`#interface-editor .zm-ui-tool[data-cmd="${name}"]`);
  // waits for the rows, naming them when they do not come
  const rowsAre = async (want, why) => {
    try {
      await d.wait(async () => JSON.stringify(await rows()) === JSON.stringify(want), 5000);
    } catch (e) {
      throw new Error(`${why}: rows ${JSON.stringify(await rows())}`);
    }
  };
  return { centre, click, rows, tool, rowsAre };
}

const ready = (d) => d.wait(async () => d.executeScript(
  `return !document.getElementById('zel-boot-splash') && !!window.zelMainTrees && !!zelMainTrees.mounted() && !!window.zelInterfaceEditor;`), 20000);

test('User Interface tab: add a menu, a page and a component, undo, redo, save and open again', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const file = path.join(home.dir, 'house.zel');
  const want = ['icon:Untitled', 'tab:Untitled', 'component:Porch light'];
  let app = await startApp({ home });
  try {
    const d = app.driver;
    await ready(d);
    const a = actions(d);
    const user = await d.executeScript(`var u = zelManager.getSelectUser(); if (!u) { application.selectUser(zelManager.getUsers()[0]); u = zelManager.getSelectUser(); }
      var c = application.addComponent('knxDatapoint'); c.data.setParamVal('name', 'Porch light');
      c.data.setParamVal('icons', [Icon.fromSet(zelManager.ResourcesManager.getIconSets()[0].params, 3, 1)]);
      application.selectComponent(c);
      return { name: u.data.name, style: u.data.userInterfaceStyle };`);
    await a.click('#tabs a[href="#interface-editor"]');
    await d.wait(() => d.executeScript('return !!(View.ZM_Editor && document.querySelector("#interface-editor .zm-ui-toolbar"))'), 10000);
    // the structure is the side panel's second tab
    await a.click('#interface-editor .zm-ui-side-tab[data-tab="structure"]');
    assert.deepEqual(await a.rows(), [], 'a new user has an empty interface');

    await a.tool('addIcon');
    await a.tool('addTab');
    // the component selected in the tree beside it goes on the page
    await a.tool('addComponent');
    await a.rowsAre(want, 'menu, page and component');

    await a.tool('undo');
    await a.rowsAre(want.slice(0, 2), 'undo takes the component out');
    await a.tool('undo');
    await a.rowsAre(want.slice(0, 1), 'a second undo takes the page out');
    await a.tool('redo');
    await a.tool('redo');
    await a.rowsAre(want, 'two redos bring both back');

    // rename the page in place
    await a.click('#interface-editor .zm-ui-row[data-kind="tab"]');
    await a.tool('rename');
    await d.wait(() => d.executeScript('return !!document.querySelector("#interface-editor .zm-ui-rename")'), 5000);
    await d.executeScript('document.querySelector("#interface-editor .zm-ui-rename").select()');
    await d.actions().sendKeys('Kitchen', '\uE007').perform();
    await a.rowsAre(['icon:Untitled', 'tab:Kitchen', 'component:Porch light'], 'the page is renamed');
    await a.click('#interface-editor .zm-ui-row[data-kind="component"]');
    await shot(d, 'interface-editor-structure.png');
    const text = await d.executeScript('return document.getElementById("interface-editor").innerText');
    assert.doesNotMatch(text, /undefined/);

    const saved = await d.executeScript('var doc = application.saveProject(arguments[0], false); return !!doc;', file);
    assert.equal(saved, true, 'the save answers its document');
    const ui = await d.executeScript('return zelManager.getSelectUser().data.UI.map(function (e) { return [e.UILevel, e.name]; });');
    assert.deepEqual(ui, [['level-11', 'Untitled'], ['level-12', 'Kitchen'], ['level-13', 'Porch light']], user.style + ' user saved');
  } finally {
    await app.stop();
  }

  app = await startApp({ home });
  try {
    const d = app.driver;
    await ready(d);
    const a = actions(d);
    const opened = await openProjectFile(d, file);
    assert.equal(opened, 'ok', JSON.stringify(opened));
    await a.click('#tabs a[href="#interface-editor"]');
    await a.click('#interface-editor .zm-ui-side-tab[data-tab="structure"]');
    await a.rowsAre(['icon:Untitled', 'tab:Kitchen', 'component:Porch light'], 'the interface is back');
    await shot(d, 'interface-editor-reopened.png');
  } finally {
    await app.stop();
    home.remove();
  }
});
