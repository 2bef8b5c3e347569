'use strict';
// The Server menu's maintenance in the real program against the test server on 127.0.0.1, whose shell
// only records the lines it is given: entries chosen from the menu, a question answered, the cloud ports
// and backup wizards walked through (screenshots in build/e2e-shots/).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, startZelServer, zelTestServer, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'e2e-Maint-5';

let app;
let server;
let ptr;

// Waits for the script to answer true; a time-out tells what the page and the server showed.
async function until(script, what, ms = 20000) {
  try {
    await app.driver.wait(async () => app.driver.executeScript(script), ms, what);
  } catch (e) {
    const seen = await app.driver.executeScript(`return { alert: jQuery('#alert').text(), loader: jQuery('#loader').text(),
      connected: zelDesk.ZELIsConnected(), dialogs: jQuery('.ui-dialog:visible .ui-dialog-title').map((i, e) => e.textContent).get() }`);
    throw new Error(`${e.message}: ${JSON.stringify(seen)}\n${server.output().slice(-2000)}`);
  }
}

async function click(sel, text) {
  await ptr.click(await ptr.centre(sel, text));
}

async function menu(entry) {
  await click('#menu .mm-top > .mm-label', 'Server');
  await click('#menu .mm-top.mm-open li > a', entry);
}

// The first lines the server was asked to run, as recorded (a line may span several output lines).
const shellLines = () => server.output().split('\nshell: ').slice(1).map((l) => l.replace(/\n(set|zel-test-server): [\s\S]*$/, '').replace(/\n$/, ''));

before(async () => {
  if (missing) return;
  server = await startZelServer({ user: USER, password: PASSWORD, shell: 'record' });
  app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  ptr = pointer(app.driver);
  await mainWindowReady(app.driver);
  await app.driver.executeScript('QT.zel.connect("127.0.0.1", String(arguments[0]), arguments[1], arguments[2], function () {});',
    server.port, USER, PASSWORD);
  await until('return QT.zel.isConnect() === true', 'connected to the test server');
});
after(async () => {
  if (app) await app.stop();
  if (server) await server.stop();
});

test('Server menu entries send their lines, the restore after its question', { skip: missing }, async () => {
  await menu('Services restart');
  await until('return true', 'menu closed');
  await app.driver.wait(() => shellLines().some((l) => l.startsWith('( /etc/init.d/halvec_services restart ); echo __ZELCONSOLE_')), 20000,
    'the restart line is recorded');
  await until(`return jQuery('#alert').dialog('isOpen') && jQuery('#alert .zm-alert-message').text() === 'Services restart: Done'`,
    'the restart tells it was done');
  await click('.zm-alert-dialog .zm-alert-ok');

  await menu('Restore database');
  await until(`return jQuery('#confirm').dialog('isOpen') && jQuery('#confirm .zm-confirm-message').text() === 'Are you sure you want to restore the database?'`,
    'the restore question');
  await shot(app.driver, 'maintenance-restore-question.png');
  assert.equal(shellLines().filter((l) => l.includes('ZEL_SCRIPT_END')).length, 0, 'nothing before the answer');
  await click('.zm-confirm-ok');
  await app.driver.wait(() => shellLines().some((l) => l.startsWith("( bash <<'ZEL_SCRIPT_END'\nDB=/home/halvec/zel/bin/data/db\n/etc/init.d/halvec_services stop")),
    20000, 'the restore script is recorded');
  const script = shellLines().find((l) => l.startsWith("( bash <<'ZEL_SCRIPT_END'"));
  assert.match(script, /\nZEL_SCRIPT_END\n \); echo __ZELCONSOLE_\d+__$/);
  await until(`return jQuery('#alert').dialog('isOpen') && jQuery('#alert .zm-alert-message').text() === 'Restore database: Done'`,
    'the restore tells it was done');
  await click('.zm-alert-dialog .zm-alert-ok');

  await menu('Install logic Stable');
  await until(`return jQuery('#loader').dialog('isOpen') && jQuery('#loader .zm-loader-label').text() === 'Installation failed!'`,
    'the install ends (the recording shell prints nothing)');
  assert.ok(shellLines().some((l) => l.startsWith('( /home/halvec/www-config/http/sh/halvec_logic_update ); echo __ZELCONSOLE_')));
  await shot(app.driver, 'maintenance-install.png');
  await click('#loader .zm-loader-cancel', 'Close');
  await until(`return !jQuery('#loader').dialog('isOpen')`, 'Close closes the progress window');
  assert.equal(await app.driver.executeScript('return QT.zel.isConnect()'), true, 'and keeps the connection');
});

test('Cloud ports with two boxes sends their ports and shows "Setting complete!"', { skip: missing }, async () => {
  await menu('Cloud ports');
  await until(`return jQuery('.zm-cloud-ports:visible').length === 1`, 'the wizard opens');
  await click('.zm-cloud-ports .zm-mt-check', 'Manager & App:');
  await click('.zm-cloud-ports .zm-mt-check', 'VPN:');
  await shot(app.driver, 'maintenance-cloud-ports.png');
  await click('.zm-cp-set', 'Set ports');
  await until(`return jQuery('.zm-cloud-ports .zm-mt-status').text() === 'Setting complete!'`, 'the answer');
  assert.ok(shellLines().some((l) => l.startsWith('( /home/halvec/www-config/http/sh/halvec_change_ports "18000 1194" ); echo __ZELCONSOLE_')),
    shellLines().join('\n'));
  await shot(app.driver, 'maintenance-cloud-ports-done.png');
  await click('.zm-cp-set', 'Close');
  await until(`return jQuery('.zm-cloud-ports').length === 0`, 'Close closes the wizard');
});

test('Backup lists the server\'s backups the logic service names', { skip: missing }, async () => {
  await menu('Backup');
  await until(`return jQuery('.zm-backup:visible').length === 1`, 'the wizard opens');
  const answer = (message) => JSON.stringify({ plugin: 'backup', sender: 'ZEL_Logic',
    message: Buffer.from(JSON.stringify(message)).toString('base64') });
  server.send(`set 999997 string ${answer({ error: '0', files: ['/home/halvec/backup/2026-12-01.tgz', '/home/halvec/backup/<img src=x onerror=alert(1)>.tar.gz'] })}`);
  await until(`return jQuery('.zm-bk-name').length === 2`, 'the list shows');
  assert.deepEqual(await app.driver.executeScript(`return jQuery('.zm-bk-name').map((i, e) => e.textContent).get()`),
    ['2026-12-01.tgz', '<img src=x onerror=alert(1)>.tar.gz']);
  await click('.zm-bk-list > li', '2026-12-01.tgz');
  await shot(app.driver, 'maintenance-backup.png');
  await click('.zm-bk-cancel', 'Cancel');
  await until(`return jQuery('.zm-backup').length === 0`, 'Cancel closes the wizard');
});

test('Tools > Scripts > Make HTML writes the user\'s interface as a page and copies it to the server', { skip: missing }, async () => {
  const d = app.driver;
  await d.executeScript(`
    const sw = application.addComponent({ type: 'switch', name: 'Ceiling' });
    const info = application.addComponent({ type: 'info', name: 'Temperature' });
    const quick = application.addUIComponent(undefined, undefined, 'level-11');
    quick.data.setParamVal('name', 'Quick <b>menu</b>');
    application.addUIComponent(sw, quick, 'level-13');
    const home = application.addUIComponent(undefined, undefined, 'level-11');
    home.data.setParamVal('name', 'Home');
    const room = application.addUIComponent(undefined, home, 'level-12');
    room.data.setParamVal('name', 'Living');
    application.addUIComponent(info, room, 'level-13');`);
  await click('#menu .mm-tools > .mm-label');
  await ptr.move(await ptr.centre('#menu .mm-tools.mm-open li > a', 'Scripts')).perform();
  await click('#menu .mm-tools.mm-open li.mm-sub-open li > a', 'Make HTML');
  await until(`return jQuery('#alert').dialog('isOpen') && jQuery('#alert .zm-alert-message').text() === 'HTML uploaded!'`,
    'the copy completes');
  await shot(d, 'make-html-uploaded.png');
  const file = await d.executeScript('return QT.getStoragePath() + "zel.php";');
  const { JSDOM } = require('jsdom');
  const doc = new JSDOM(fs.readFileSync(file, 'utf8')).window.document;
  const pages = [...doc.querySelectorAll('[data-role="page"]')].map((p) => [p.querySelector('h1').textContent,
    [...p.querySelectorAll('li a')].map((a) => a.textContent), [...p.querySelectorAll('[zelid]')].map((c) => c.getAttribute('zeltype'))]);
  assert.deepEqual(pages, [
    ['Main menu', ['Quick <b>menu</b>', 'Home'], []],
    ['Quick <b>menu</b>', [], ['switch']],
    ['Home', ['Living'], []],
    ['Living', [], ['info']],
  ]);
  await click('.zm-alert-ok');
});
