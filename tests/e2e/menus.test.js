'use strict';
// The menu bar of the real program, driven by the keyboard: F10, arrows, letters, Esc; a Server entry
// while disconnected.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Key } = require('selenium-webdriver');
const { startApp, program } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const SHOTS = path.resolve(__dirname, '..', '..', 'build', 'e2e-shots');

test('the menu bar by keyboard, and a Server entry while disconnected', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await driver.wait(async () => driver.executeScript(
      'return !document.getElementById("zel-boot-splash") && !!window.mainmenu && jQuery("#alert").hasClass("ui-dialog-content")'), 20000);
    const keys = async (...k) => {
      for (const key of k) {
        await driver.actions().sendKeys(key).perform();
        await driver.sleep(60);
      }
    };
    // what has the focus: a top label, or an entry of an open drop-down
    const focused = () => driver.executeScript(`
      var a = document.activeElement, li = a && a.parentNode;
      var open = document.querySelector('#menu .mm-top.mm-open > .mm-label');
      var inBar = !!a && document.getElementById('menu').contains(a);
      return { label: inBar ? (a.querySelector('.mm-text') || a).textContent : '', top: inBar && li.classList.contains('mm-top'),
        open: open ? open.textContent : null };`);
    await driver.executeScript('document.body.focus()');
    const seen = [];
    const step = async (name, ...k) => {
      await keys(...k);
      seen.push([name, await focused()]);
    };
    await step('F10', Key.F10);
    await step('Right', Key.ARROW_RIGHT);
    await step('Left wraps', Key.ARROW_LEFT, Key.ARROW_LEFT);
    await step('Home', Key.HOME);
    await step('Down opens', Key.ARROW_DOWN);
    await step('s', 's');
    await step('s again', 's');
    await step('s wraps', 's');
    await step('Up wraps', Key.HOME, Key.ARROW_UP);
    await step('Right opens the next menu', Key.ARROW_RIGHT);
    await step('Esc closes', Key.ESCAPE);
    await step('Esc leaves', Key.ESCAPE);
    const F = (label, top, open) => ({ label, top, open });
    assert.deepEqual(seen, [
      ['F10', F('File', true, null)],
      ['Right', F('Project', true, null)],
      ['Left wraps', F('Mode', true, null)],
      ['Home', F('File', true, null)],
      ['Down opens', F('New', false, 'File')],
      ['s', F('Save', false, 'File')],
      ['s again', F('Save As', false, 'File')],
      ['s wraps', F('Save', false, 'File')],
      ['Up wraps', F('Exit', false, 'File')],
      ['Right opens the next menu', F('Connect', false, 'Project')],
      ['Esc closes', F('Project', true, null)],
      ['Esc leaves', F('', false, null)],
    ]);

    // Tools > Import open, for the picture
    await keys(Key.F10, Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.ARROW_DOWN, Key.ARROW_RIGHT);
    assert.deepEqual(await focused(), F('Ets groups', false, 'Tools'));
    await driver.sleep(300);
    fs.mkdirSync(SHOTS, { recursive: true });
    fs.writeFileSync(path.join(SHOTS, 'menu-tools-import.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
    await keys(Key.ESCAPE, Key.ESCAPE, Key.ESCAPE);

    // Server > Install logic Stable while disconnected
    await keys(Key.F10, Key.END, Key.ARROW_LEFT, Key.ARROW_LEFT, Key.ARROW_DOWN);
    assert.deepEqual(await focused(), F('Install logic Stable', false, 'Server'));
    await keys(Key.ENTER);
    await driver.wait(async () => driver.executeScript('return jQuery("#alert").dialog("isOpen")'), 3000);
    const shown = await driver.executeScript(`return { text: jQuery('#alert .zm-alert-message').text(),
      menuOpen: !!document.querySelector('#menu .mm-open') };`);
    assert.deepEqual(shown, { text: 'A server connection is required to use this function!', menuOpen: false });
    await driver.sleep(300);
    fs.writeFileSync(path.join(SHOTS, 'menu-server-offline.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
  } finally {
    await app.stop();
  }
});

test('a drop-down taller than the window scrolls unless it holds sub-menus', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await driver.wait(async () => driver.executeScript('return !document.getElementById("zel-boot-splash") && !!window.mainmenu'), 20000);
    await driver.manage().window().setRect({ width: 900, height: 420 });
    await driver.wait(async () => driver.executeScript('return window.innerHeight < 500'), 5000);
    const open = (cls) => driver.executeScript(`
      var top = document.querySelector('#menu .mm-top.' + arguments[0]);
      top.querySelector('.mm-label').click();
      var drop = top.querySelector(':scope > ul'), r = drop.getBoundingClientRect();
      return { scroll: drop.classList.contains('mm-scroll'), bottom: Math.round(r.bottom), limit: innerHeight - 4,
        scrollable: drop.scrollHeight > drop.clientHeight };`, cls);
    const language = await open('mm-language');
    assert.equal(language.scroll, true);
    assert.equal(language.scrollable, true);
    assert.ok(language.bottom <= language.limit + 1, JSON.stringify(language));
    // the resized window paints again before the picture
    await driver.sleep(1500);
    fs.mkdirSync(SHOTS, { recursive: true });
    fs.writeFileSync(path.join(SHOTS, 'menu-language-scroll.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
    const tools = await open('mm-tools');
    assert.equal(tools.scroll, false);
    // its Scripts sub-menu (14 entries) moves up to stay inside the window
    const sub = await driver.executeScript(`
      var li = [...document.querySelectorAll('#menu .mm-tools > ul > li.mm-has-sub')].pop();
      li.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
      var r = li.querySelector(':scope > ul').getBoundingClientRect();
      return { open: li.classList.contains('mm-sub-open'), top: Math.round(r.top), bottom: Math.round(r.bottom), limit: innerHeight - 4 };`);
    assert.equal(sub.open, true);
    assert.ok(sub.top >= 4 && (sub.bottom <= sub.limit + 1 || sub.top === 4), JSON.stringify(sub));
  } finally {
    await app.stop();
  }
});
