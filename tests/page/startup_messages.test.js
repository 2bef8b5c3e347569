'use strict';
// The messages of the start show before the page's dictionary is set: the boot page reads them from the
// preferred language's file, and keeps English where that file cannot be read.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { APP, DIST, assetXHR } = require('./harness');
const { startPage } = require('./bootpage');

const CONFIG = APP + '/data/project/config.json';
const INFO = JSON.parse(fs.readFileSync(path.join(DIST, 'info/info.json'), 'utf8'));

// The boot page started with a preference file in a language; its alerts and questions are kept.
function boot(language, { assets = {}, files = {} } = {}) {
  const said = [];
  const p = startPage({
    files: { [CONFIG]: JSON.stringify(language === undefined ? {} : { language }), ...files },
    before: (w) => {
      // the page's files replaced (null: missing)
      w.XMLHttpRequest = assetXHR(w.XMLHttpRequest, assets);
      w.alert = (t) => said.push(['alert', String(t)]);
      w.confirm = (t) => { said.push(['confirm', String(t)]); return false; };
    },
  });
  return { p, said };
}

test('a fatal error and the version question of the start show in the preferred language', () => {
  const noPemu = { 'info/pemu.json': null };
  const newer = { 'info/info.json': JSON.stringify({ ...INFO, requiredQTVersion: '999' }) };
  const broken = (id) => ({ [`${APP}/data/html/dictionaries/${id}.json`]: '{"language-id": "' });
  const cases = [
    { name: 'French fatal error', language: 'fr', assets: noPemu,
      said: [['alert', 'Erreur fatale : impossible de charger les informations de Pemu']], exit: true },
    { name: 'Spanish version question', language: 'es', assets: newer,
      said: [['confirm', '¡La versión del ejecutable no coincide! ¡Descargue la versión más reciente!\n(actual: 210, requerida: 999)']] },
    { name: 'Chinese version question', language: 'ch', assets: newer,
      said: [['confirm', '可执行文件版本不匹配！请下载较新的版本！\n（当前：210，需要：999）']] },
    { name: 'English by choice', language: 'en', assets: noPemu, said: [['alert', 'Fatal error: Failed to load Pemu info']], exit: true },
    { name: 'no language yet', language: undefined, assets: newer,
      said: [['confirm', 'Executable version mismatch! Please download the newer version!\n(current: 210, required: 999)']] },
    // nothing to read the language from: English, and the message still shows
    { name: 'a broken dictionary file', language: 'de', assets: noPemu, files: broken('de'),
      said: [['alert', 'Fatal error: Failed to load Pemu info']], exit: true },
    { name: 'a language without a file', language: 'xx', assets: noPemu, said: [['alert', 'Fatal error: Failed to load Pemu info']], exit: true },
    { name: 'a language id that is no file name', language: '../../etc/x', assets: noPemu,
      said: [['alert', 'Fatal error: Failed to load Pemu info']], exit: true },
  ];
  for (const c of cases) {
    const { p, said } = boot(c.language, c);
    assert.deepEqual(said, c.said, c.name);
    assert.equal(p.host.invoked('exit_app').length, c.exit ? 1 : 0, c.name);
  }
});
