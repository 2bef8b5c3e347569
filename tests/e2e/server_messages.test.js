'use strict';
// What the user reads when the server connection goes wrong, and a maintenance command's answer, in the real
// window against the protocol test server on 127.0.0.1: a server that is not running, a wrong password, a
// connection dropped in the middle of an upload, and Server > Services restart (screenshots in build/e2e-shots/).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const { startApp, makeHome, privateKeyring, noKeyring, startZelServer, zelTestServer, program, pointer, shot, pollUntil, untilTelling } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'e2e-Messages-5';
const RESTART_ANSWER = 'Restarting halvec services... done';

let app;
let home;
let ring;
let server;   // answers every shell line with RESTART_ANSWER
let dropping; // drops the connection at the first chunk of an upload

// A port on 127.0.0.1 that nothing listens on.
function closedPort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

const p = () => pointer(app.driver);
async function click(sel, text) {
  await p().click(await p().centre(sel, text));
}
const menu = (top, entry) => p().menu(top, entry);
const until = (script, ms, what) => untilTelling(app.driver, script, ms, what, async () => JSON.stringify(await app.driver.executeScript(`return {
  error: jQuery('#databaseManager .zm-db-error').text(), messages: window.__messages, loader: jQuery('#loader').dialog('isOpen'),
  connected: zelDesk.ZELIsConnected() }`)));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// The server window for `command` with the login typed by keys, Ok pressed.
async function login(entry, port, password) {
  await menu('Project', entry);
  await until(`return jQuery('#databaseManager').dialog('isOpen')`, 10000, 'the server window opens');
  await p().retype('#databaseManager .zm-db-address', '127.0.0.1');
  await p().retype('#databaseManager .zm-db-port', String(port));
  await p().retype('#databaseManager .zm-db-user', USER);
  await p().retype('#databaseManager .zm-db-password', password);
  await click('.zm-db-dialog .zm-db-ok');
}

// Every message window shown since the last call: [type, text].
async function messages() {
  return app.driver.executeScript(`const m = window.__messages.slice(); window.__messages.length = 0; return m;`);
}

before(async () => {
  if (missing) return;
  home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  if (!noKeyring) {
    ring = await privateKeyring(home);
    home.env.DBUS_SESSION_BUS_ADDRESS = ring.address;
  }
  app = await startApp({ home });
  server = await startZelServer({ user: USER, password: PASSWORD, shell: 'record', shellReply: RESTART_ANSWER });
  dropping = await startZelServer({ user: USER, password: PASSWORD, shell: 'record', dropOnUpload: true });
  await until(`return !document.getElementById('zel-boot-splash') && !!window.mainmenu && !!window.zelMainTrees
    && jQuery('#databaseManager').hasClass('ui-dialog-content')`, 30000, 'the page is ready');
  // an admin with a real password (an upload needs one); every message window is counted
  await app.driver.executeScript(`zelManager.getUserById('user_0').data.password = md5(arguments[0]);
    window.__messages = [];
    const alert = window.zelAlert, error = window.zelError;
    window.zelAlert = (t, cb, type) => { __messages.push([type || 'warning', String(t)]); return alert(t, cb, type); };
    window.zelError = (t, cb) => { __messages.push(['error', String(t)]); return error(t, cb); };`, PASSWORD);
});
after(async () => {
  if (app) await app.stop();
  if (server) await server.stop();
  if (dropping) await dropping.stop();
  if (ring) ring.stop();
  if (home) home.remove();
});

test('connection failures show their reason in the server window, and it stays', { skip: missing }, async () => {
  const cases = [
    { name: 'a server that is not running', port: await closedPort(), password: PASSWORD, text: 'Can Not Reach The Host', file: 'server-not-running.png' },
    { name: 'a wrong password', port: () => server.port, password: 'not-the-password', text: 'Connection State Authentication Failed',
      file: 'server-wrong-password.png' },
  ];
  for (const c of cases) {
    await login('Connect', typeof c.port === 'function' ? c.port() : c.port, c.password);
    await until(`return jQuery('#databaseManager .zm-db-error').text() !== '' && !jQuery('#loader').dialog('isOpen')`, 20000, c.name);
    // the end of the refused connection comes after the reason: it must not replace it
    await pause(1500);
    const seen = await app.driver.executeScript(`const $e = jQuery('#databaseManager .zm-db-error');
      return { text: $e.text(), shown: $e.is(':visible'), open: jQuery('#databaseManager').dialog('isOpen'), connected: zelDesk.ZELIsConnected() }`);
    await shot(app.driver, c.file);
    assert.deepEqual(seen, { text: c.text, shown: true, open: true, connected: 'false' }, c.name);
    assert.deepEqual(await messages(), [], `${c.name}: the error line says it, no message window`);
    await click('.zm-db-dialog .zm-db-cancel');
    await until(`return !jQuery('#databaseManager').dialog('isOpen')`, 5000, 'Cancel closes the window');
  }
  // opened again, the window starts clean
  await menu('Project', 'Connect');
  await until(`return jQuery('#databaseManager').dialog('isOpen')`, 10000, 'the server window opens again');
  await pause(500);
  assert.equal(await app.driver.executeScript(`return jQuery('#databaseManager .zm-db-error').is(':visible')`), false);
  await click('.zm-db-dialog .zm-db-cancel');
});

test('a connection dropped in the middle of an upload gives one message with the reason', { skip: missing }, async () => {
  await login('Upload to server', dropping.port, PASSWORD);
  await until(`return jQuery('#alert').dialog('isOpen')`, 90000, 'the upload fails');
  await pause(500);
  const text = await app.driver.executeScript(`return jQuery('#alert .zm-alert-message').text()`);
  const html = await app.driver.executeScript(`return jQuery('#alert .zm-alert-message').html()`);
  await shot(app.driver, 'upload-dropped.png');
  const shown = await messages();
  assert.equal(shown.length, 1, JSON.stringify(shown));
  assert.equal(shown[0][0], 'error');
  const [title, reason] = shown[0][1].split('\n');
  assert.equal(title, 'Upload error');
  assert.match(reason || '', /\S/, 'a reason follows the title');
  assert.ok(text.startsWith('Upload error') && html.includes('<br>'), html);
  await click('.zm-alert-dialog .zm-alert-ok');
  // nothing follows once Ok was pressed
  await pause(3000);
  assert.deepEqual(await messages(), []);
  assert.equal(await app.driver.executeScript(`return jQuery('#alert').dialog('isOpen')`), false);
  // the connection comes back by itself: the logic is started again, then the upload's end disconnects
  const started = () => /shell: \/halvec\/bin\/halvec_guardian -start mono/.test(dropping.output());
  await pollUntil(started, 20000);
  assert.ok(started(), `the logic was started again:\n${dropping.output()}`);
  await until(`return zelDesk.ZELIsConnected() === 'false'`, 20000, 'the upload ends disconnected');
});

test('Server > Services restart shows the server\'s answer', { skip: missing }, async () => {
  await login('Connect', server.port, PASSWORD);
  await until(`return zelDesk.ZELIsConnected() === 'true' && !jQuery('#databaseManager').dialog('isOpen')`, 30000, 'connected');
  await messages();
  await menu('Server', 'Services restart');
  await until(`return jQuery('#alert').dialog('isOpen')`, 40000, 'the answer is shown');
  await pause(300);
  await shot(app.driver, 'services-restart-answer.png');
  const shown = await messages();
  assert.deepEqual(shown, [['info', `Services restart: Done\n${RESTART_ANSWER}`]]);
  assert.equal(await app.driver.executeScript(`return jQuery('#alert').dialog('option', 'title')`), 'Info');
  assert.match(server.output(), /shell: \( \/etc\/init\.d\/halvec_services restart \); echo __ZELCONSOLE_\d+__/);
  await click('.zm-alert-dialog .zm-alert-ok');
});
