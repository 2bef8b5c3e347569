'use strict';
// The first screen of the real program: the menus answer real keys as soon as the page says it is ready,
// a window asked for before the page has built its dialogs opens at once, and the others follow.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Key } = require('selenium-webdriver');
const { startApp, program, shot } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

test('Project > Connect by keys right at the ready mark opens the server window; the other dialogs follow', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await driver.wait(() => driver.executeScript("return performance.getEntriesByName('zel:ui-ready').length > 0"), 60000);
    const atReady = await driver.executeScript(`return { menus: document.querySelectorAll('#menu .mm-top').length,
      trees: !!(window.zelMainTrees && zelMainTrees.mounted()) }`);
    assert.ok(atReady.menus > 0, 'the menu bar is there at the ready mark');
    assert.ok(atReady.trees, 'the components tree is mounted at the ready mark');
    await driver.executeScript('document.body.focus()');
    for (const key of [Key.F10, Key.ARROW_RIGHT, Key.ARROW_DOWN]) await driver.actions().sendKeys(key).perform();
    const focused = await driver.executeScript('var a = document.activeElement; return a && (a.querySelector(".mm-text") || a).textContent;');
    assert.equal(focused, 'Connect');
    await driver.actions().sendKeys(Key.ENTER).perform();
    await driver.wait(() => driver.executeScript("return jQuery('#databaseManager').hasClass('ui-dialog-content') && jQuery('#databaseManager').dialog('isOpen')"), 10000);
    const seen = await driver.executeScript(`var $d = jQuery('#databaseManager');
      return { title: $d.dialog('option', 'title'), address: $d.find('.zm-db-address').length, user: $d.find('.zm-db-user').length }`);
    assert.equal(seen.address, 1);
    assert.equal(seen.user, 1);
    assert.ok(seen.title, 'the server window has its title');
    // the dialogs the page builds after its first frame
    await driver.wait(() => driver.executeScript(`return ['alert', 'confirm', 'loader', 'preferences', 'userManager']
      .every(function (id) { return jQuery('#' + id).hasClass('ui-dialog-content'); })`), 20000);
    await shot(driver, 'first-screen-connect.png');
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.wait(() => driver.executeScript("return !jQuery('#databaseManager').dialog('isOpen')"), 5000);
  } finally {
    await app.stop();
  }
});
