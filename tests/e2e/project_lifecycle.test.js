'use strict';
// Opening project files in the real window: a launch file through the project login, a wrong password,
// a second launch's file, a dropped file URI, and a background save.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { startApp, makeHome, program, runProgram, windowTitles, pollUntil, privateKeyring, noKeyring } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const SHOTS = path.resolve(__dirname, '..', '..', 'build', 'e2e-shots');
const md5 = (t) => crypto.createHash('md5').update(t).digest('hex');

// Project files written by the host from a page of the program.
async function makeProjects(home, files) {
  const app = await startApp({ home });
  try {
    for (const [file, hall] of files) {
      const doc = JSON.stringify({ Application: { version: '3.1' }, Gateways: [],
        Components: [{ UId: '11', type: 'group', name: hall, gateway: 'zel-ghost' }],
        Users: [{ name: 'admin', password: md5('Secret-1') }] });
      const s = await app.driver.executeScript('return JSON.parse(zelDesk.saveProject(arguments[0], arguments[1], "", ""))', doc, file);
      assert.equal(s.status, 'ok', JSON.stringify(s));
    }
  } finally {
    await app.stop();
  }
}

async function shot(driver, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  fs.writeFileSync(path.join(SHOTS, name), Buffer.from(await driver.takeScreenshot(), 'base64'));
}

// the windows may still be binding to their elements when the document reports complete
const shown = (id) => `!!jQuery("#${id}").dialog("instance") && jQuery("#${id}").dialog("isOpen") === true`;
const loginShown = (driver) => driver.executeScript(`return ${shown('databaseManager')}`);
const alertText = (driver) => driver.executeScript(`return ${shown('alert')} ? jQuery("#alert .zm-alert-message").text() : null`);
const halls = (driver) => driver.executeScript('var o = []; zelManager.walkComponents(function (n) { o.push(n.data.getParamVal("name")); }); return o;');

// Types the password into the focused field as a user does, then Enter.
async function typeLogin(driver, password) {
  await driver.executeScript('jQuery("#databaseManager .zm-db-password").val("").trigger("focus")');
  await driver.actions().sendKeys(password, '\uE007').perform();
}

// Clicks the middle of the first element the selector names.
async function click(driver, selector) {
  const r = await driver.executeScript('var b = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: b.x + b.width / 2, y: b.y + b.height / 2 };', selector);
  await driver.actions().move({ x: Math.round(r.x), y: Math.round(r.y), origin: 'viewport' }).click().perform();
}

test('a launch file opens through the project login; a wrong password opens nothing', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const file = path.join(home.dir, 'house.zel');
  await makeProjects(home, [[file, 'Hall']]);
  for (const c of [{ password: 'nope', alert: 'User not authorized', opened: false }, { password: 'Secret-1', opened: true }]) {
    const app = await startApp({ home, args: [file] });
    const { driver } = app;
    try {
      await driver.wait(() => loginShown(driver), 20000);
      if (c.opened) {
        await driver.wait(() => driver.executeScript('return !document.getElementById("zel-boot-splash")'), 20000);
        await driver.sleep(1500);
        await shot(driver, 'lifecycle-login.png');
      }
      await typeLogin(driver, c.password);
      if (c.opened) {
        await driver.wait(async () => (await halls(driver)).includes('Hall'), 10000);
        await pollUntil(() => windowTitles().some((t) => t.includes(file)), 10000);
        assert.ok(windowTitles().some((t) => t.includes('Current project: ' + file)), windowTitles().join('\n'));
        // the program's name is the skin's title
        assert.ok(windowTitles().some((t) => t.startsWith('Halvec Manager - v7.4.2 - Connected user: ')), windowTitles().join('\n'));
        await shot(driver, 'lifecycle-opened.png');
        // autosave every 0.05 minutes writes a time-stamped copy beside the open file
        await driver.executeScript('QT.setAutosaveTime(0.05, true)');
        const copy = () => fs.readdirSync(home.dir).find((f) => /^house_\d+\.zel$/.test(f));
        await pollUntil(() => copy() !== undefined, 15000);
        assert.ok(copy(), fs.readdirSync(home.dir).join(' '));
        assert.equal(await driver.executeScript('return presenter.preferences.getParameter("currentProject").projectPath'), file);
      } else {
        await driver.wait(async () => (await alertText(driver)) !== null, 10000);
        assert.equal(await alertText(driver), c.alert);
        assert.equal((await halls(driver)).includes('Hall'), false);
        await shot(driver, 'lifecycle-refused.png');
      }
    } finally {
      await app.stop();
    }
  }
  home.remove();
});

test('a second launch asks before the open project is dropped; a dropped file URI opens its file; a background save', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: undefined });
  const first = path.join(home.dir, 'house.zel');
  const second = path.join(home.dir, 'other house.zel');
  const third = path.join(home.dir, 'dropped.zel');
  await makeProjects(home, [[first, 'Hall'], [second, 'Barn'], [third, 'Shed']]);
  const app = await startApp({ home, args: [first] });
  const { driver } = app;
  try {
    await driver.wait(() => loginShown(driver), 20000);
    await typeLogin(driver, 'Secret-1');
    await driver.wait(async () => (await halls(driver)).includes('Hall'), 10000);

    const launch = runProgram([second], home.env);
    await driver.wait(() => driver.executeScript(`return ${shown('confirm')}`), 20000);
    assert.match(await driver.executeScript('return jQuery("#confirm").text()'), /All changes will be lost\. Continue\?/);
    await shot(driver, 'lifecycle-second-launch.png');
    await click(driver, '.zm-confirm-dialog .zm-confirm-ok');
    await launch;
    await driver.wait(() => loginShown(driver), 10000);
    await typeLogin(driver, 'Secret-1');
    await driver.wait(async () => (await halls(driver)).includes('Barn'), 10000);

    // a drop of a file URI list, as a file manager sends it
    await driver.executeScript(`
      var dt = new DataTransfer();
      dt.setData('text/uri-list', arguments[0]);
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));`,
    'file://' + third.split('/').map(encodeURIComponent).join('/'));
    await driver.wait(() => driver.executeScript(`return ${shown('confirm')}`), 10000);
    await click(driver, '.zm-confirm-dialog .zm-confirm-ok');
    await driver.wait(() => loginShown(driver), 10000);
    await typeLogin(driver, 'Secret-1');
    await driver.wait(async () => (await halls(driver)).includes('Shed'), 10000);

    // a background save to the open path writes a new file and puts it first in the recent list
    const before = md5(fs.readFileSync(third));
    const r = await driver.executeAsyncScript(`
      var done = arguments[arguments.length - 1];
      zelManager.getComponentByUid('11').data.setParamVal('name', 'Shed 2');
      application.saveProjectInBackground(zelManager.path).then(function (saved) {
        done({ saved: !!saved, first: application.prefs().getParameter('recents')[0] });
      }, function (e) { done({ error: String(e) }); });`);
    assert.equal(r.saved, true, JSON.stringify(r));
    assert.deepEqual(r.first, { projectName: 'dropped.zel', projectPath: third });
    assert.notEqual(md5(fs.readFileSync(third)), before);
  } finally {
    await app.stop();
    home.remove();
  }
});

test('the launch reopen opens the last project: through the login form, then by the saved login', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  // the saved login's digest goes to a keyring of our own (none: that case is left out)
  const ring = noKeyring ? null : await privateKeyring(home);
  if (ring) home.env.DBUS_SESSION_BUS_ADDRESS = ring.address;
  const file = path.join(home.dir, 'reopened house.zel');
  await makeProjects(home, [[file, 'Attic']]);
  // the first launch opens the file with the reopen on, its password not kept
  let app = await startApp({ home, args: [file] });
  try {
    await app.driver.wait(() => loginShown(app.driver), 30000, 'the launch file asks for its login');
    await app.driver.executeScript('presenter.preferences.setParameter("reopenLastProject", true)');
    await typeLogin(app.driver, 'Secret-1');
    await app.driver.wait(async () => (await halls(app.driver)).includes('Attic'), 30000, 'the launch file opens');
    assert.equal(await app.driver.executeScript('return presenter.preferences.getParameter("lastProject").projectPath'), file);
  } finally {
    await app.stop();
  }
  const cases = [
    { name: 'no saved login: the form asks', form: true },
    { name: 'a saved login: no form', form: false },
  ].filter((c) => ring || c.form);
  for (const c of cases) {
    app = await startApp({ home });
    const { driver } = app;
    try {
      if (c.form) {
        await driver.wait(() => loginShown(driver), 30000, `${c.name}: the login form`);
        assert.equal(await driver.executeScript('return jQuery("#databaseManager").dialog("option", "title")'), 'Load', c.name);
        await shot(driver, 'lifecycle-reopen-login.png');
        // the password is kept for the next launch
        await driver.executeScript('presenter.preferences.setParameter("reopenSavePassword", true)');
        await typeLogin(driver, 'Secret-1');
      }
      await driver.wait(async () => (await halls(driver)).includes('Attic'), 30000, `${c.name}: the project opens`);
      await driver.wait(() => driver.executeScript(`return [...document.querySelectorAll('#componentscontainer .zm-group-name')]
        .some((e) => e.textContent === 'Attic' && e.getClientRects().length > 0)`), 15000, `${c.name}: the tree shows the project's row`);
      assert.equal(await loginShown(driver), false, c.name);
      await pollUntil(() => windowTitles().some((t) => t.includes(file)), 10000);
      assert.ok(windowTitles().some((t) => t.includes('Current project: ' + file)), windowTitles().join('\n'));
      if (!c.form) {
        await driver.executeAsyncScript('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
        await shot(driver, 'lifecycle-reopened.png');
      }
    } finally {
      await app.stop();
    }
  }
  if (ring) ring.stop();
  home.remove();
});
