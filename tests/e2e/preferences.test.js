'use strict';
// The preferences file of the real program: written at the first start, kept over a restart and a
// clearProject, and an earlier file's passwords moved into a private Secret Service keyring.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, makeHome, program, pollUntil, privateKeyring, noKeyring } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const configOf = (home) => path.join(home.env.ZEL_DATA_ROOT, 'project', 'config.json');
const readConfig = (home) => JSON.parse(fs.readFileSync(configOf(home), 'utf8'));

const DEFAULT_KEYS = ['language', 'application', 'applicationId', 'view', 'mode', 'recents', 'preferences',
  'checkExistingPrj', 'projectsDir', 'colorPresets', 'autosaveTime', 'autosaveDir', 'autoconnect', 'fastDownload',
  'reopenLastProject', 'reopenSavePassword', 'theme', 'themeScheme'];

test('a first start writes every default and no password; a change outlives clearProject and a restart', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  try {
    let app = await startApp({ home });
    let first;
    try {
      await pollUntil(() => fs.existsSync(configOf(home)), 10000);
      first = readConfig(home);
      for (const k of DEFAULT_KEYS) assert.ok(k in first, k);
      assert.equal(first.application.version, '7.4.2');
      assert.match(first.applicationId, /^[0-9A-HJKMNP-TV-Z]{26}$/);
      assert.ok(!/"password"/.test(fs.readFileSync(configOf(home), 'utf8')));
      const r = await app.driver.executeScript(`
        presenter.preferences.setParameter('theme', 'old');
        presenter.preferences.addRecentProject({ projectName: 'house.zel', projectPath: '/home/u/house.zel' });
        return zelDesk.clearProject();`);
      assert.equal(r, true);
      assert.equal(readConfig(home).theme, 'old', 'clearProject keeps the file');
    } finally {
      await app.stop();
    }
    app = await startApp({ home });
    try {
      const got = await app.driver.executeScript(`
        var p = presenter.preferences;
        return { theme: p.getParameter('theme'), id: p.getParameter('applicationId'), recents: p.getParameter('recents'),
          version: p.getApplicationPreference('version') };`);
      assert.deepEqual(got, { theme: 'old', id: first.applicationId, version: '7.4.2',
        recents: [{ projectName: 'house.zel', projectPath: '/home/u/house.zel' }] });
    } finally {
      await app.stop();
    }
  } finally {
    home.remove();
  }
});

test('with a Secret Service an earlier file\'s passwords move into the keyring and leave the file', { skip: missing || noKeyring }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const ring = await privateKeyring(home);
  home.env.DBUS_SESSION_BUS_ADDRESS = ring.address;
  try {
    fs.mkdirSync(path.dirname(configOf(home)), { recursive: true });
    const digest = '5f4dcc3b5aa765d61d8327deb882cf99';
    fs.writeFileSync(configOf(home), JSON.stringify({
      theme: 'old',
      connectionHistory: [
        { address: '127.0.0.1', port: '18000', name: 'Lab', user: 'admin', password: Buffer.from('pässwörd').toString('base64'), serial: '', time: 1 },
        { address: '127.0.0.2', port: '', name: '', user: 'x', password: '', serial: '', time: 2 },
      ],
      lastProjectLogin: { user: 'admin', password: digest },
    }));
    const app = await startApp({ home });
    try {
      // the store takes the values in the background; the file drops them once it has
      await pollUntil(() => { try { return readConfig(home).connectionHistory[0].password === ''; } catch (_) { return false; } }, 15000);
      const got = await app.driver.executeScript(`
        var s = window.zelDeskSecrets;
        var read = function (n) { try { return s.read(n); } catch (e) { return 'error: ' + e.message; } };
        var h = presenter.preferences.getParameter('connectionHistory');
        return { stored: read(s.nameOf('127.0.0.1', '18000', 'admin')), login: read('project-login'),
          form: h.map(function (e) { return e.password; }) };`);
      assert.deepEqual(got, { stored: 'pässwörd', login: digest, form: ['pässwörd', ''] });
      const text = fs.readFileSync(configOf(home), 'utf8');
      const saved = JSON.parse(text);
      assert.deepEqual(saved.connectionHistory.map((e) => e.password), ['', '']);
      assert.deepEqual(saved.lastProjectLogin, { user: 'admin' });
      assert.ok(!text.includes(digest) && !text.includes(Buffer.from('pässwörd').toString('base64')));
      assert.equal(saved.theme, 'old');
    } finally {
      await app.stop();
    }
  } finally {
    ring.stop();
    home.remove();
  }
});
