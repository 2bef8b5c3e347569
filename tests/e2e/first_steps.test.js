'use strict';
// A new user's first steps, as the README tells them, with real clicks and keys: a gateway, a component from the
// library, Project > Upload to server, which first sends the user to change the initial admin password, then the
// upload itself against the test server on 127.0.0.1 (screenshots in build/e2e-shots/first-steps-*.png).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, keyringHome, startZelServer, zelTestServer, program, pollUntil, pointer, shot,
  mainWindowReady } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const SERVER_USER = 'admin';
const SERVER_PASSWORD = 'first-Steps-3';
const ADMIN_PASSWORD = 'My-own-Passw0rd';

let app;
let home;
let server;
let dbFile;

before(async () => {
  if (missing) return;
  home = await keyringHome();
  app = await startApp({ home });
  dbFile = path.join(app.home.dir, 'server-ardo.db');
  server = await startZelServer({ user: SERVER_USER, password: SERVER_PASSWORD, shell: 'record', dbFile });
  await mainWindowReady(app.driver);
});
after(async () => {
  if (app) await app.stop();
  if (server) await server.stop();
  if (home) home.remove();
});

test('from a new project to an uploaded one, as the README says', { skip: missing }, async () => {
  const d = app.driver;
  const { centre, click, retype, menu } = pointer(d);
  const until = (script, ms, what) => d.wait(async () => d.executeScript(script), ms, what);

  // 1. The new project has one user, admin, with the initial password.
  assert.equal(await d.executeScript(`return zelManager.getUserById('user_0').data.name`), 'admin');

  // 2. Gateways: "+" adds one; its name is typed in its properties.
  await click(await centre('#tabs a', 'Gateways'));
  await click(await centre('.zm-add-gateway'));
  await retype('#gw-name', 'KNX line');
  await d.actions().sendKeys('\t').perform();
  await until(`return zelManager.getGateways().some((g) => g.data.getName() === 'KNX line')`, 5000, 'the gateway is named');

  // 3. Components: a double click on a library entry adds it.
  await click(await centre('#tabs a', 'Components'));
  await click(await centre('#library h3', 'Home Automation'));
  await click(await centre('#library .ui-accordion-content-active li', 'Switch'), true);
  await until(`return [...document.querySelectorAll('#mycomponents')].some((e) => /Switch/.test(e.textContent))`, 5000,
    'the switch shows in My components');
  await shot(d, 'first-steps-project.png');

  // 7. Upload: the initial admin password is refused first, and the Users window opens on admin.
  await menu('Project', 'Upload to server');
  await until(`return jQuery('#alert').dialog('isOpen')`, 5000, 'the password message shows');
  assert.match(await d.executeScript(`return jQuery('#alert').text()`), /Change admin default password before upload!/);
  await shot(d, 'first-steps-password-message.png');
  await click(await centre('.zm-alert-ok'));
  await until(`return jQuery('#userManager').dialog('isOpen')`, 5000, 'the Users window opens');
  await retype('#userManager [data-field="password"]', ADMIN_PASSWORD);
  await retype('#userManager [data-field="confirm"]', ADMIN_PASSWORD);
  await shot(d, 'first-steps-users.png');
  await click(await centre('.zm-um-dialog .zm-um-ok'));
  await until(`return !jQuery('#userManager').dialog('isOpen')`, 5000, 'the Users window closes');
  assert.equal(await d.executeScript(`return zelManager.getUserById('user_0').data.password === md5(arguments[0])`,
    ADMIN_PASSWORD), true);

  // 6 and 7. Upload again: the server window asks for the server, and the project goes up.
  await menu('Project', 'Upload to server');
  await until(`return jQuery('#databaseManager').dialog('isOpen')`, 5000, 'the server window opens');
  await retype('#databaseManager .zm-db-address', '127.0.0.1');
  await retype('#databaseManager .zm-db-port', String(server.port));
  await retype('#databaseManager .zm-db-user', SERVER_USER);
  await retype('#databaseManager .zm-db-password', SERVER_PASSWORD);
  await shot(d, 'first-steps-server.png');
  await click(await centre('.zm-db-dialog .zm-db-ok'));
  await pollUntil(() => fs.existsSync(dbFile), 90000);
  await until(`return !jQuery('#loader').dialog('isOpen')`, 90000, 'the upload ends');
  assert.equal(fs.readFileSync(dbFile).subarray(0, 15).toString(), 'SQLite format 3', 'the server has the project');
  assert.equal(await d.executeScript(`return jQuery('#alert').dialog('isOpen') ? jQuery('#alert').text() : null`), null);
  await shot(d, 'first-steps-uploaded.png');
});
