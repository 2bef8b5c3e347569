'use strict';
// The Server menu's OpenVPN and backup wizards in the real program against the test server's scripted
// logic service on 127.0.0.1, connected through the server window: a client configuration and a backup
// are downloaded in chunks into files, a local backup is copied to the server and restored once
// (screenshots in build/e2e-shots/). The native file dialogs are the only stand-ins.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startApp, startZelServer, zelTestServer, program, shot, mainWindowReady, pointer, connectServerWindow } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'e2e-Wizards-7';

// A file's bytes as chunk answers of the logic service: Base64 pieces with their index, the last one
// marked with the MD5 of the whole.
function chunks(bytes, size, extra = {}) {
  const out = [];
  const md5 = crypto.createHash('md5').update(bytes).digest('hex');
  for (let i = 0, at = 0; at < bytes.length; i++, at += size) {
    const piece = bytes.subarray(at, at + size);
    const end = at + size >= bytes.length;
    out.push({ command: 'download', message: Object.assign({ index: i, data: piece.toString('base64'), pos: at + piece.length,
      tot: bytes.length }, end ? { end: true, md5 } : {}) });
  }
  return Object.assign(out, extra);
}

const OVPN = Buffer.from('client\ndev tun\nproto udp\nremote 127.0.0.1 1194\n' + '# padding line\n'.repeat(40));
const BACKUP = crypto.randomBytes(5000);
const LOCAL = crypto.randomBytes(3000);
const SERVER_DIR = '/home/halvec/backup/';
const SCRIPT = {
  openvpn: {
    renew: [{ command: 'renew', message: { error: '0' } }],
    'download-local': chunks(OVPN, 200),
  },
  backup: {
    get_list: [{ command: 'list', message: { error: '0', files: [SERVER_DIR + '2026-12-01.tgz', SERVER_DIR + 'weekly <img src=x onerror=alert(1)>.tar.gz'] } }],
    download_backup: chunks(BACKUP, 1024),
    get_backup_path: [{ command: 'path', message: { path: SERVER_DIR } }],
    restore_backup: [{ command: 'restore', message: { error: '0' } }],
  },
};

let app;
let server;
let dir;
let logFile;
let ptr;

const records = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);
const asked = (plugin) => records().filter((r) => r.plugin === plugin).map((r) => [r.cmd, r.args]);

async function until(script, what, ms = 20000) {
  try {
    await app.driver.wait(async () => app.driver.executeScript(script), ms, what);
  } catch (e) {
    const seen = await app.driver.executeScript(`return { alert: jQuery('#alert').text(), status: jQuery('.zm-mt-status').text(),
      connected: zelDesk.ZELIsConnected(), dialogs: jQuery('.ui-dialog:visible .ui-dialog-title').map((i, e) => e.textContent).get() }`);
    throw new Error(`${e.message}: ${JSON.stringify(seen)}\n${JSON.stringify(records())}\n${server.output().slice(-2000)}`);
  }
}

const click = async (sel, text) => ptr.click(await ptr.centre(sel, text));

async function menu(entry) {
  await click('#menu .mm-top > .mm-label', 'Server');
  await click('#menu .mm-top.mm-open li > a', entry);
}

function type(sel, text) {
  return pointer(app.driver).retype(sel, text);
}

// The native file dialogs answer these paths.
function dialogs(save, open) {
  return app.driver.executeScript(`zelDesk.getSaveFileName = function () { return Promise.resolve(arguments[0]); }.bind(null, arguments[0]);
    zelDesk.getOpenFileName = function () { return Promise.resolve(arguments[0]); }.bind(null, arguments[1]);`, save, open);
}

before(async () => {
  if (missing) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'maintenance-wizards-'));
  const script = path.join(dir, 'logic.json');
  fs.writeFileSync(script, JSON.stringify(SCRIPT));
  logFile = path.join(dir, 'logic.log');
  server = await startZelServer({ user: USER, password: PASSWORD, shell: 'record', logic: script, logicLog: logFile });
  app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  ptr = pointer(app.driver);
  await mainWindowReady(app.driver);
  await until(`return jQuery('#databaseManager').hasClass('ui-dialog-content')`, 'the server window is built');
  await connectServerWindow(app.driver, { port: server.port, user: USER, password: PASSWORD });
});
after(async () => {
  if (app) await app.stop();
  if (server) await server.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('OpenVPN: a bad address sends nothing; Download Local writes the configuration the service sends in chunks', { skip: missing }, async () => {
  const file = path.join(dir, 'client.ovpn');
  await dialogs(file, '');
  await menu('OpenVPN');
  await until(`return jQuery('.zm-openvpn:visible').length === 1`, 'the wizard opens');
  await type('.zm-openvpn .zm-ovpn-ip', '127.0.0.1; reboot');
  await click('.zm-openvpn .zm-ovpn-local', 'Download Local');
  await until(`return jQuery('.zm-openvpn .zm-mt-status').text() === 'Invalid IP address'`, 'the address is refused');
  await click('.zm-alert-ok');
  assert.deepEqual(asked('openvpn'), [], 'nothing sent for a bad address');

  await type('.zm-openvpn .zm-ovpn-ip', '127.0.0.1');
  await type('.zm-openvpn .zm-ovpn-port', '1194');
  await click('.zm-openvpn .zm-ovpn-local', 'Download Local');
  await until(`return jQuery('.zm-openvpn .zm-mt-status').text() === 'Download complete'`, 'the download ends');
  assert.deepEqual(asked('openvpn'), [['download-local', { ip: '127.0.0.1', port: '1194' }]]);
  assert.ok(fs.readFileSync(file).equals(OVPN), 'the file holds the joined chunks');
  await shot(app.driver, 'maintenance-openvpn.png');

  await click('.zm-openvpn .zm-ovpn-create', 'Create');
  await until(`return jQuery('.zm-openvpn .zm-mt-status').text() === 'Creation complete'`, 'the keys are renewed');
  await click('.zm-mt-dialog .ui-dialog-titlebar-close');
  await until(`return jQuery('.zm-openvpn').length === 0`, 'the wizard closes');
  assert.deepEqual(asked('openvpn').map((a) => a[0]), ['download-local', 'renew', 'stop_download'], 'closing stops any download');
});

test('Backup: a remote backup downloads byte-equal; a local one is copied to the server and restored once', { skip: missing }, async () => {
  const saved = path.join(dir, 'saved.tgz');
  const local = path.join(dir, 'house backup.tgz');
  fs.writeFileSync(local, LOCAL);
  await dialogs(saved, local);
  await menu('Backup');
  await until(`return jQuery('.zm-bk-name').length === 2`, 'the list shows');
  assert.deepEqual(await app.driver.executeScript(`return jQuery('.zm-bk-name').map((i, e) => e.textContent).get()`),
    ['2026-12-01.tgz', 'weekly <img src=x onerror=alert(1)>.tar.gz'], 'names as text');

  await click('.zm-bk-list > li .zm-bk-download');
  await until(`return jQuery('.zm-backup .zm-mt-status').text() === 'Download complete'`, 'the download ends');
  assert.ok(fs.readFileSync(saved).equals(BACKUP), 'the saved backup equals the server\'s');
  assert.deepEqual(asked('backup').at(-1), ['download_backup', { path: SERVER_DIR + '2026-12-01.tgz' }]);

  await click('.zm-bk-select', 'Select File...');
  await until(`return jQuery('.zm-bk-local-name').text() === 'house backup.tgz'`, 'the local file is chosen');
  await shot(app.driver, 'maintenance-backup-local.png');
  await click('.zm-bk-restore', 'Restore');
  await until(`return jQuery('.zm-backup').length === 0 && QT.zel.isConnect() === false`, 'restored: the wizard closes and the connection ends', 60000);
  const backup = asked('backup');
  assert.deepEqual(backup.filter((a) => a[0] === 'restore_backup'), [['restore_backup', { path: SERVER_DIR + 'house backup.tgz' }]],
    'one restore, of the copy');
  assert.ok(backup.findIndex((a) => a[0] === 'get_backup_path') < backup.findIndex((a) => a[0] === 'restore_backup'));
});
