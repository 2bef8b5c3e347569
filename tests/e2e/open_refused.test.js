'use strict';
// File > Open of files that are no project, in the real window: each is refused with a sentence naming the
// file, and the open project stays as it was (tree, working copy, title).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { execFileSync } = require('node:child_process');
const { Key } = require('selenium-webdriver');
const { startApp, makeHome, program, windowTitles, pollUntil, shot, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const md5 = (t) => crypto.createHash('md5').update(t).digest('hex');
const shown = (id) => `!!jQuery("#${id}").dialog("instance") && jQuery("#${id}").dialog("isOpen") === true`;
const halls = (driver) => driver.executeScript('var o = []; zelManager.walkComponents(function (n) { o.push(n.data.getParamVal("name")); }); return o;');

test('File > Open of a file that is no project keeps the open project and names the file', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const house = path.join(home.dir, 'house.zel');
  const sqlite = (file, sql) => execFileSync('sqlite3', [file], { input: sql });
  const made = {
    text: path.join(home.dir, 'notes.zel'),
    notJson: path.join(home.dir, 'broken.zel'),
    wal: path.join(home.dir, 'wal.zel'),
  };
  fs.writeFileSync(made.text, 'just some text, long enough to be read as a header.'.repeat(4));
  sqlite(made.notJson, "CREATE TABLE zel_project (type text, info TEXT, data blob); INSERT INTO zel_project VALUES ('objects', 'not a project', NULL);");
  sqlite(made.wal, "PRAGMA journal_mode=WAL; CREATE TABLE zel_project (type text, info TEXT, data blob); INSERT INTO zel_project VALUES ('objects', '[1,', NULL);");
  const cases = [
    { name: 'a text file', file: made.text, alert: 'The file "notes.zel" could not be opened: it is not a project file or it is damaged.' },
    { name: 'a project row that is not JSON', file: made.notJson, alert: 'The file "broken.zel" could not be opened: it is not a project file or it is damaged.' },
    { name: 'a WAL file with a cut project row', file: made.wal, alert: 'The file "wal.zel" could not be opened: it is not a project file or it is damaged.' },
    { name: 'a file that is gone', file: path.join(home.dir, 'gone.zel'), alert: 'The file "gone.zel" was not found.' },
  ];
  const app = await startApp({ home });
  const { driver } = app;
  try {
    await driver.wait(() => driver.executeScript('return !document.getElementById("zel-boot-splash") && !!window.mainmenu && !!window.application'), 30000);
    const doc = JSON.stringify({ Application: { version: '3.1' }, Gateways: [],
      Components: [{ UId: '11', type: 'group', name: 'Hall', gateway: 'zel-ghost' }], Users: [{ name: 'admin', password: md5('Secret-1') }] });
    const saved = await driver.executeScript('return JSON.parse(zelDesk.saveProject(arguments[0], arguments[1], "", ""))', doc, house);
    assert.equal(saved.status, 'ok', JSON.stringify(saved));
    // the open project, opened as File > Open does after its dialog and the login
    assert.equal(await driver.executeScript('return application.preLoadProject(arguments[0]).then(function (r) { return r; })', house), true);
    await driver.executeScript('jQuery("#databaseManager .zm-db-password").val("").trigger("focus")');
    await driver.actions().sendKeys('Secret-1', Key.ENTER).perform();
    await driver.wait(async () => (await halls(driver)).includes('Hall'), 15000);
    const dataFile = path.join(home.dir, 'data', 'project', 'project.data');
    const before = fs.readFileSync(dataFile, 'utf8');
    const tree = await halls(driver);
    await pollUntil(() => windowTitles().some((t) => t.includes(house)), 10000);
    const title = windowTitles().find((t) => t.includes(house));
    assert.ok(title, windowTitles().join(' | '));

    const p = pointer(driver);
    for (const [i, c] of cases.entries()) {
      await driver.executeScript('var f = arguments[0]; QT.getOpenFileName = function () { return Promise.resolve(f); };', c.file);
      // File > Open... by the keyboard, as a user does
      await driver.executeScript('document.body.focus()');
      for (const k of [Key.F10, Key.ARROW_DOWN, 'o']) {
        await driver.actions().sendKeys(k).perform();
        await driver.sleep(80);
      }
      assert.equal(await driver.executeScript('return document.activeElement.textContent.trim()'), 'Open...', c.name);
      await driver.actions().sendKeys(Key.ENTER).perform();
      // the open project holds a component: the program asks first
      await driver.wait(() => driver.executeScript(`return ${shown('confirm')}`), 10000);
      await p.click(await p.centre('.zm-confirm-dialog .zm-confirm-ok'));
      await driver.wait(() => driver.executeScript(`return ${shown('alert')}`), 10000);
      assert.equal(await driver.executeScript('return jQuery("#alert .zm-alert-message").text()'), c.alert, c.name);
      if (i === 0) await shot(driver, 'open-refused.png');
      assert.deepEqual(await halls(driver), tree, `${c.name}: the tree keeps the open project`);
      assert.equal(fs.readFileSync(dataFile, 'utf8'), before, `${c.name}: project.data stays`);
      assert.equal(await driver.executeScript('return zelManager.path'), house, c.name);
      assert.ok(windowTitles().includes(title), `${c.name}: ${windowTitles().join(' | ')}`);
      assert.deepEqual(fs.readdirSync(home.dir).filter((f) => /-(wal|shm)$/.test(f)), [], `${c.name}: nothing beside the files`);
      await driver.actions().sendKeys(Key.ENTER).perform();
      await driver.wait(async () => !(await driver.executeScript(`return ${shown('alert')}`)), 5000);
    }
  } finally {
    await app.stop();
    home.remove();
  }
});
