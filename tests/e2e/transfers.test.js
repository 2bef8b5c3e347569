'use strict';
// Upload and download through the server window of the real program against the test server on 127.0.0.1:
// Project > Upload to server, the login typed, the progress shown, the logic stopped and started around it;
// Project > Download from server brings the same file back and opens it (screenshots in build/e2e-shots/).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, keyringHome, startZelServer, zelTestServer, program, pollUntil, pointer, untilTelling } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const SHOTS = path.resolve(__dirname, '..', '..', 'build', 'e2e-shots');
const USER = 'admin';
const PASSWORD = 'e2e-Transfer-7';
const SERIAL = 'SN-E2E-TR';

let app;
let home;
let server;
let dbFile;

async function shot(name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  fs.writeFileSync(path.join(SHOTS, name), Buffer.from(await app.driver.takeScreenshot(), 'base64'));
}

// WebDriver's element lookup does not reach this page's scheme: find by script, act by coordinates.
function centre(sel, text) {
  return app.driver.wait(() => app.driver.executeScript(`const els = [...document.querySelectorAll(arguments[0])]
      .filter((e) => e.offsetParent && (!arguments[1] || e.textContent.trim() === arguments[1]));
    if (!els.length) return false;
    const r = els[0].getBoundingClientRect(); return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`,
  sel, text || ''), 10000, `${sel} ${text || ''} shows`);
}

async function click(sel, text) {
  const at = await centre(sel, text);
  await app.driver.actions().move({ x: at.x, y: at.y, origin: 'viewport' }).click().perform();
}

function type(sel, text) {
  return pointer(app.driver).retype(sel, text);
}

const menu = (top, entry) => pointer(app.driver).menu(top, entry);

// Waits for the script to answer true; a time-out tells what the page showed.
const until = (script, ms, what) => untilTelling(app.driver, script, ms, what, async () => `${JSON.stringify(await app.driver.executeScript(`return {
  seen: window.__seen, error: jQuery('#databaseManager .zm-db-error').text(), alert: jQuery('#alert').text(), loader: jQuery('#loader').text(),
  connected: zelDesk.ZELIsConnected() }`))}\n${server.output().slice(-2000)}`);

// The guardian lines the server was asked to run, in order.
const shellLines = () => server.output().split('\n').filter((l) => l.startsWith('shell: ')).map((l) => l.slice(7));

before(async () => {
  if (missing) return;
  // the login's password goes to a keyring of our own: without one every write waits on the store's time limit
  home = await keyringHome();
  app = await startApp({ home });
  dbFile = path.join(app.home.dir, 'server-ardo.db');
  server = await startZelServer({ user: USER, password: PASSWORD, serial: SERIAL, shell: 'record', dbFile });
  await until(`return !document.getElementById('zel-boot-splash') && !!window.mainmenu && !!window.zelMainTrees
    && jQuery('#databaseManager').hasClass('ui-dialog-content')`, 20000, 'the page is ready');
  // a project of its own: an admin with a real password and one group
  await app.driver.executeScript(`const admin = zelManager.getUserById('user_0');
    admin.data.password = md5(arguments[0]);
    application.addComponent({ type: 'group', name: 'E2E Hall' });`, PASSWORD);
});
after(async () => {
  if (app) await app.stop();
  if (server) await server.stop();
  if (home) home.remove();
});

test('upload the project through the server window, then download it back byte for byte', { skip: missing }, async () => {
  const d = app.driver;
  // what the progress window showed, and the transfer records held a moment so the bar can be seen
  await d.executeScript(`window.__seen = { messages: [], bars: [] };
    const loader = presenter.windows.loader.type;
    const show = loader.show.bind(loader), progress = loader.progress.bind(loader);
    loader.show = (p) => { __seen.messages.push(p && p.message); return show(p); };
    loader.progress = (v) => { __seen.bars.push(v); return progress(v); };
    for (const name of ['ZELUpload', 'ZELDownload']) {
      const real = zelDesk[name];
      zelDesk[name] = function (path, cb) { return real(path, (r) => setTimeout(() => cb(r), 2500)); };
    }`);

  await menu('Project', 'Upload to server');
  await until(`return jQuery('#databaseManager').dialog('isOpen')`, 5000, 'the server window opens');
  await type('#databaseManager .zm-db-address', '127.0.0.1');
  await type('#databaseManager .zm-db-port', String(server.port));
  await type('#databaseManager .zm-db-user', USER);
  await type('#databaseManager .zm-db-password', PASSWORD);
  const title = await d.executeScript(`return jQuery('#databaseManager').dialog('option', 'title')`);
  assert.equal(title, 'Upload to server');
  await shot('transfer-upload-login.png');
  await click('.zm-db-dialog .zm-db-ok');

  await until(`return __seen.messages.includes('Uploading') && jQuery('#loader').dialog('isOpen')`, 90000, 'the upload runs');
  const during = await d.executeScript(`return { label: jQuery('#loader .zm-loader-label').text(), message: jQuery('#loader .zm-loader-message').text(),
    bar: jQuery('#loader .zm-loader-bar').is(':visible') }`);
  await shot('transfer-upload-progress.png');
  assert.deepEqual(during, { label: 'Uploading to server...', message: 'Uploading', bar: true });

  await until(`return !jQuery('#loader').dialog('isOpen') && zelDesk.ZELIsConnected() === 'false'`, 90000, 'the upload ends and disconnects');
  const up = await d.executeScript(`return { messages: __seen.messages.slice(), alert: jQuery('#alert').dialog('isOpen') ? jQuery('#alert').text() : null,
    label: jQuery('#loader .zm-loader-label').text(), serial: window.zelserial,
    history: presenter.preferences.getParameter('connectionHistory').map((e) => e.address + ':' + e.port + ' ' + e.user) }`);
  assert.deepEqual(up.messages.filter((m) => m !== 'Saving'), ['Connecting', 'Checking', 'Uploading']);
  assert.equal(up.alert, null);
  assert.equal(up.label, 'Loading...');
  assert.equal(up.serial, SERIAL);
  assert.deepEqual(up.history, [`127.0.0.1:${server.port} ${USER}`]);
  await pollUntil(() => shellLines().length >= 3, 5000);
  assert.deepEqual(shellLines(), ['/halvec/bin/halvec_guardian -stop mono | kill $(pidof mono)', 'kill $(pidof mono)',
    '/halvec/bin/halvec_guardian -start mono']);
  assert.ok(fs.existsSync(dbFile), 'the server adopted the project');
  const data = path.join(app.home.dir, 'data');
  assert.equal(fs.existsSync(path.join(data, 'temp_upload.zel')), false, 'the upload file is removed');
  assert.equal(fs.readFileSync(dbFile).subarray(0, 15).toString(), 'SQLite format 3');

  // Download: the form keeps the last server and the saved password
  await d.executeScript(`__seen.messages = []; __seen.bars = [];`);
  await menu('Project', 'Download from server');
  await until(`return jQuery('#databaseManager').dialog('isOpen')`, 5000, 'the server window opens again');
  const form = await d.executeScript(`return ['address', 'port', 'user', 'password'].map((f) => jQuery('#databaseManager .zm-db-' + f).val())`);
  assert.deepEqual(form, ['127.0.0.1', String(server.port), USER, PASSWORD]);
  await click('.zm-db-dialog .zm-db-ok');
  await until(`return jQuery('#confirm').dialog('isOpen')`, 90000, 'the discard question');
  assert.match(await d.executeScript(`return jQuery('#confirm').text()`), /All changes will be lost\. Continue\?/);
  await click('.ui-dialog .zm-confirm-ok');
  await until(`return __seen.messages.includes('Downloading') && jQuery('#loader').dialog('isOpen')`, 90000, 'the download runs');
  const label = await d.executeScript(`return jQuery('#loader .zm-loader-label').text()`);
  await shot('transfer-download-progress.png');
  assert.equal(label, 'Downloading from server...');
  await until(`const l = presenter.preferences.getParameter('lastProject'); return !!(l && l.download) && !jQuery('#loader').dialog('isOpen')`,
    90000, 'the received project opens');
  const down = await d.executeScript(`const names = []; zelManager.walkComponents((n) => names.push(n.data.getParamVal('name')));
    return { names, last: presenter.preferences.getParameter('lastProject'), alert: jQuery('#alert').dialog('isOpen') ? jQuery('#alert').text() : null,
      connected: zelDesk.ZELIsConnected(), bars: __seen.bars.slice(-1)[0] }`);
  assert.equal(down.alert, null);
  assert.ok(down.names.includes('E2E Hall'), JSON.stringify(down.names));
  assert.equal(down.bars, 100);
  assert.equal(down.connected, 'false', 'not connected before, no autoconnect: the connection ends');
  const kept = path.join(data, 'last_download.zel');
  assert.deepEqual(down.last, { projectName: 'last_download.zel', projectPath: kept, download: true, address: '127.0.0.1',
    port: String(server.port), user: USER, serial: '' });
  assert.ok(fs.readFileSync(kept).equals(fs.readFileSync(dbFile)), 'the kept copy equals the server database');
  assert.equal(fs.existsSync(path.join(data, 'temp_download.zel')), false);
  await shot('transfer-downloaded.png');
});
