'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makePage, load, APP, JQUERY, DIST } = require('./harness');
const { startPage } = require('./bootpage');

const SCRIPTS = [JQUERY, 'js/utils.js', 'js/classes/ZelDeskShim.js', 'js/classes/Server.js',
  'js/jquery/jquery-methods-1.0.0.js', 'js/Model/ZelIds.js', 'js/Model/ModelCopy.js',
  'js/Presenter/Topics.js', 'js/Presenter/PreferencesManager.js', 'js/Presenter/UserInterface.js', 'js/Presenter/Presenter.js'];
const CONFIG = APP + '/data/project/config.json';
const HELP = APP + '/data/html/info/online_help.json';
const b64 = (s) => Buffer.from(s, 'utf8').toString('base64');
const nameOf = (a, p, u) => 'connection:' + JSON.stringify([a, p, u]);

// A keyring the fake host answers the secret operations from; `down` names the operations that fail. Reads
// are blocking bridge calls; writes and removals are commands whose answer comes later (`answered` settles
// once every one sent so far has).
function keyring(initial = {}) {
  const k = { secrets: new Map(Object.entries(initial)), down: new Set(), failFor: new Set(), pending: [] };
  const check = (op, name) => {
    if (k.down.has(op) || k.failFor.has(name)) throw new Error(`${op}: password store unavailable: no service`);
  };
  const later = (fn) => {
    const p = new Promise((resolve, reject) => setTimeout(() => { try { resolve(fn()); } catch (e) { reject(e); } }, 5));
    k.pending.push(p.catch(() => {}));
    return p;
  };
  k.ops = {
    secretRead: ([n]) => { check('secretRead', n); return k.secrets.get(n) ?? ''; },
    secretName: ([a, p, u]) => nameOf(a, p, u),
  };
  k.commands = {
    secret_write: ({ name, secret }) => later(() => { check('secretWrite', name); k.secrets.set(name, secret); return true; }),
    secret_remove: ({ name }) => later(() => { check('secretRemove', name); k.secrets.delete(name); return true; }),
  };
  k.answered = async () => {
    while (k.pending.length) await Promise.all(k.pending.splice(0));
    await new Promise((r) => setTimeout(r, 0));
  };
  return k;
}

// The page with the real shim and server object; the preferences made as the start-up makes them.
function start({ config, ring = keyring(), ops = {}, files = {} } = {}) {
  const all = { [HELP]: fs.readFileSync(path.join(DIST, 'info/online_help.json'), 'utf8'), ...files };
  if (config !== undefined) all[CONFIG] = config;
  const p = makePage(SCRIPTS, { files: all, ops: { ...ring.ops, ...ops }, commands: ring.commands });
  const w = p.window;
  w.eval('window.QT = new Server(); window.zel = {};');
  const published = [];
  p.env = {
    QT: w.QT, secrets: w.zelDeskSecrets, newId: () => w.ZelIds.ulid(),
    publish: (topic, key) => published.push([topic, key]), viewsReady: () => p.ready === true,
    error: (text) => p.errors.push(text),
  };
  p.errors = [];
  p.published = published;
  p.prefs = new w.PreferencesManager(p.env);
  p.ring = ring;
  p.file = () => p.host.files.get(CONFIG);
  // values made in the page, as page code makes them
  p.set = (key, value) => p.prefs.setParameter(key, w.JSON.parse(JSON.stringify(value)));
  p.saved = () => JSON.parse(p.file());
  p.writes = () => p.host.opCalls('writeFileAbsolute').filter((c) => c.args[0] === CONFIG).length;
  return p;
}

const DEFAULT_KEYS = ['language', 'application', 'applicationId', 'view', 'mode', 'recents', 'preferences',
  'checkExistingPrj', 'projectsDir', 'colorPresets', 'autosaveTime', 'autosaveDir', 'autoconnect', 'fastDownload',
  'reopenLastProject', 'reopenSavePassword', 'theme', 'themeScheme'];

test('preferences start from the file, or write every default when it is missing, empty or corrupt', () => {
  const cases = [
    { name: 'missing', config: undefined, log: 'initialized', written: true },
    { name: 'empty', config: '', log: 'initialized', written: true },
    { name: 'blank', config: ' \n', log: 'initialized', written: true },
    { name: 'corrupt', config: '{"language": "it",', log: 'is corrupt', written: true },
    { name: 'not an object', config: '[1,2]', log: 'is corrupt', written: true },
    { name: 'only a language', config: '{"language":"it"}', written: false, want: { language: 'it' } },
    { name: 'a nested value merges into the defaults', config: '{"preferences":{"interface":{"grid":[10,10]}},"recents":[]}',
      written: false, want: { preferences: { interface: { iconsScaleFactor: 1, snapEnabled: true, gridEnabled: true, grid: [10, 10] } } } },
    { name: 'prototype keys are dropped', written: false,
      config: '{"__proto__":{"polluted":1},"preferences":{"interface":{"__proto__":{"polluted":2}}},"theme":"old"}',
      want: { theme: 'old' } },
  ];
  for (const c of cases) {
    const p = start({ config: c.config });
    const lines = p.logs.log.filter((l) => l.startsWith('Configuration file'));
    assert.deepEqual(lines, c.log ? [`Configuration file "./config.json" ${c.log}`] : [], c.name);
    assert.equal(p.writes(), c.written ? 1 : 0, c.name);
    if (c.written) {
      const saved = p.saved();
      assert.deepEqual(Object.keys(saved), DEFAULT_KEYS, c.name);
      assert.match(saved.applicationId, /^[0-9A-HJKMNP-TV-Z]{26}$/);
      assert.equal(saved.autosaveTime, 30);
      assert.deepEqual(saved.application, { name: 'n.d.', version: 'n.d.' });
      assert.ok(!p.file().includes('"password"'), c.name);
    } else {
      assert.equal(p.file(), c.config, 'a readable file is left as it is');
    }
    for (const [k, v] of Object.entries(c.want || {})) assert.deepEqual(JSON.parse(JSON.stringify(p.prefs.getParameter(k))), v, `${c.name}: ${k}`);
    for (const k of DEFAULT_KEYS) assert.notEqual(p.prefs.getParameter(k), undefined, `${c.name}: ${k}`);
    assert.equal(p.window.Object.prototype.polluted, undefined, c.name);
    assert.equal({}.polluted, undefined, c.name);
    assert.equal(p.prefs.getInterfacePreference('polluted'), undefined, c.name);
  }
});

test('a file that cannot be written keeps the value in memory and says so', () => {
  const p = start({ config: '{}', ops: { writeFileAbsolute: () => { throw new Error('writeFileAbsolute: Permission denied'); } } });
  p.prefs.setParameter('theme', 'old');
  assert.equal(p.prefs.getParameter('theme'), 'old');
  assert.ok(p.logs.error.some((l) => l.startsWith('Can\'t edit "./config.json" file')), p.logs.error.join('\n'));
  assert.equal(p.file(), '{}');
});

test('every change writes the whole file and, once the views are ready, names its key', () => {
  const p = start({ config: '{}' });
  p.prefs.setParameter('autosaveTime', 5);
  assert.deepEqual(p.published, [], 'no views yet');
  p.ready = true;
  p.prefs.setInterfacePreferences('mapZoom', 2);
  p.prefs.setApplicationPreference('zel', true);
  p.prefs.setParameter('currentProject', undefined);
  assert.deepEqual(p.published.map((x) => x[1]), ['preferences', 'application']);
  assert.equal(p.published[0][0], '/view/application/refresh/parameter');
  assert.equal(p.prefs.getInterfacePreference('mapZoom'), 2);
  assert.equal(p.prefs.getApplicationPreference('zel'), true);
  const saved = p.saved();
  assert.equal(saved.autosaveTime, 5);
  assert.equal(saved.preferences.interface.mapZoom, 2);
  assert.equal(saved.preferences.interface.snapEnabled, true);
  assert.equal(p.writes(), 3, 'unsetting a key that is not set writes nothing');
});

test('changes made in a batch write the file once and name each key once, also when the batch throws', () => {
  const p = start({ config: '{}' });
  p.ready = true;
  const entry = { projectName: 'house.zel', projectPath: '/p/house.zel' };
  p.prefs.batch(() => {
    p.prefs.setParameter('currentProject', entry);
    p.prefs.addRecentProject(entry);
    p.prefs.setParameter('lastProject', entry);
    p.prefs.setParameter('currentProject', entry);
    assert.equal(p.writes(), 0, 'nothing is written inside the batch');
  });
  assert.equal(p.writes(), 1);
  assert.deepEqual(p.published.map((x) => x[1]), ['currentProject', 'recents', 'lastProject']);
  assert.deepEqual(p.saved().lastProject, entry);
  assert.throws(() => p.prefs.batch(() => { p.prefs.setParameter('autosaveTime', 7); throw new Error('stop'); }), /stop/);
  assert.equal(p.writes(), 2, 'what was set before the error is still written');
  assert.equal(p.saved().autosaveTime, 7);
});

test('a batch written later: the views are told at once, the file once on the next turn, or by an earlier write', async () => {
  const turn = () => new Promise((r) => setTimeout(r, 5));
  const p = start({ config: '{}' });
  p.ready = true;
  const entry = { projectName: 'house.zel', projectPath: '/p/house.zel' };
  p.prefs.batch(() => { p.prefs.setParameter('currentProject', entry); p.prefs.addRecentProject(entry); }, { writeLater: true });
  assert.deepEqual(p.published.map((x) => x[1]), ['currentProject', 'recents']);
  assert.equal(p.writes(), 0, 'nothing written in the same turn');
  p.prefs.batch(() => p.prefs.setParameter('lastProject', entry), { writeLater: true });
  await turn();
  assert.equal(p.writes(), 1, 'two batches before the turn: one write');
  assert.deepEqual(p.saved().currentProject, entry);
  assert.deepEqual(p.saved().lastProject, entry);

  // a write in between takes the later one's place
  p.prefs.batch(() => p.prefs.setParameter('autosaveTime', 9), { writeLater: true });
  p.prefs.setParameter('autosaveDir', '/a');
  assert.equal(p.writes(), 2);
  assert.equal(p.saved().autosaveTime, 9);
  await turn();
  assert.equal(p.writes(), 2, 'nothing left to write');
});

test('recent projects: newest first, one entry per file, ten kept, transfer files never entered', () => {
  const p = start({ config: '{}' });
  const twelve = Array.from({ length: 12 }, (_, i) => ({ projectName: `p${i}.zel`, projectPath: `/home/u/p${i}.zel` }));
  p.set('recents', twelve);
  assert.deepEqual(p.saved().recents.map((r) => r.projectName), twelve.slice(0, 10).map((r) => r.projectName));
  const cases = [
    { entry: { projectName: 'p3.zel', projectPath: '/home/u/p3.zel' }, head: 'p3.zel', length: 10 },
    { entry: { projectName: 'new.zel', projectPath: '/home/u/new.zel' }, head: 'new.zel', length: 10 },
    { entry: { projectName: 'temp_upload.zel', projectPath: APP + '/data/temp_upload.zel' }, head: 'new.zel', length: 10 },
    { entry: { projectName: 'x.zel', projectPath: APP + '/data/last_download.zel' }, head: 'new.zel', length: 10 },
    { entry: { projectName: 'temp_download.zel', projectPath: '/tmp/temp_download.zel' }, head: 'new.zel', length: 10 },
  ];
  for (const c of cases) {
    p.prefs.addRecentProject(c.entry);
    const recents = p.saved().recents;
    assert.equal(recents[0].projectName, c.head, c.entry.projectPath);
    assert.equal(recents.length, c.length);
    assert.equal(new Set(recents.map((r) => r.projectPath)).size, recents.length, 'no duplicate');
  }
  assert.deepEqual(p.saved().recents.slice(0, 3).map((r) => r.projectName), ['new.zel', 'p3.zel', 'p0.zel']);
  const fromFile = start({ config: JSON.stringify({ recents: twelve }) });
  assert.equal(fromFile.prefs.getParameter('recents').length, 10);
});

test('passwords of an earlier file move into the password store once, and the file is rewritten without them', async () => {
  const digest = '5f4dcc3b5aa765d61d8327deb882cf99';
  const fixture = JSON.stringify({
    theme: 'old',
    connectionHistory: [
      { address: '127.0.0.1', port: '18000', name: 'A', user: 'admin', password: b64('s3cret'), serial: '', time: 1 },
      { address: '127.0.0.2', port: '', name: '', user: 'üser', password: b64('pässwörd'), serial: 'S', time: 2 },
      { address: '127.0.0.3', port: '18000', name: '', user: 'x', password: 'not base64!', serial: '', time: 3 },
      { address: '127.0.0.4', port: '18000', name: '', user: 'y', password: '', serial: '', time: 4 },
    ],
    lastProjectLogin: { user: 'admin', password: digest },
  });
  const moved = {
    [nameOf('127.0.0.1', '18000', 'admin')]: 's3cret', [nameOf('127.0.0.2', '', 'üser')]: 'pässwörd',
    [nameOf('127.0.0.4', '18000', 'y')]: 'kept', 'project-login': digest,
  };
  const cases = [
    { name: 'store available', stored: moved },
    { name: 'no secret service', down: ['secretWrite', 'secretRead'], stored: { [nameOf('127.0.0.4', '18000', 'y')]: 'kept' } },
    { name: 'one entry fails', failFor: [nameOf('127.0.0.2', '', 'üser')],
      stored: { ...moved, [nameOf('127.0.0.2', '', 'üser')]: undefined } },
  ];
  for (const c of cases) {
    const ring = keyring({ [nameOf('127.0.0.4', '18000', 'y')]: 'kept' });
    for (const op of c.down || []) ring.down.add(op);
    for (const n of c.failFor || []) ring.failFor.add(n);
    const p = start({ config: fixture, ring });
    // the undecodable value is no password: the file is written at once, the values to move stay in it
    // until the store has taken them
    assert.equal(p.writes(), 1, c.name);
    assert.deepEqual(p.saved().connectionHistory.map((h) => h.password), [b64('s3cret'), b64('pässwörd'), '', ''], c.name);
    await ring.answered();
    for (const [n, v] of Object.entries(c.stored)) assert.equal(ring.secrets.get(n), v, `${c.name}: ${n}`);
    // the login form still gets the passwords
    const history = p.prefs.getParameter('connectionHistory');
    assert.deepEqual([...history.map((h) => h.password)], ['s3cret', 'pässwörd', '', c.down ? '' : 'kept'], c.name);
    assert.equal(p.prefs.getParameter('lastProjectLogin').password, digest, c.name);
    // a refusal is told once, however many values the store refused
    assert.equal(p.errors.length, c.down || c.failFor ? 1 : 0, `${c.name}: ${p.errors.join(' | ')}`);
    if (p.errors.length) assert.match(p.errors[0], /^A password could not be kept in the password store: secretWrite: password store unavailable/);
    p.prefs.setParameter('theme', 'modern');
    const saved = p.saved();
    const kept = c.down ? [b64('s3cret'), b64('pässwörd')] : c.failFor ? ['', b64('pässwörd')] : ['', ''];
    assert.deepEqual(saved.connectionHistory.map((h) => h.password), [...kept, '', ''], c.name);
    assert.equal(saved.lastProjectLogin.password, c.down ? digest : undefined, c.name);
    assert.ok(!p.file().includes('s3cret') && !p.file().includes('pässwörd') && !p.file().includes('not base64'), c.name);
    if (c.down) {
      // the move is tried again at the next start
      ring.down.clear();
      const again = start({ config: p.file(), ring });
      await ring.answered();
      assert.deepEqual(again.saved().connectionHistory.map((h) => h.password), ['', '', '', '']);
      assert.equal(ring.secrets.get(nameOf('127.0.0.1', '18000', 'admin')), 's3cret');
      assert.equal(ring.secrets.get('project-login'), digest);
    }
  }
});

test('a password the store refused is not offered again at every write, only once it changes', async () => {
  const ring = keyring();
  ring.down.add('secretWrite');
  const p = start({ config: '{}', ring });
  const writes = () => p.host.invokes.filter((c) => c.name === 'secret_write').length;
  const entry = (password) => ({ address: '127.0.0.1', port: '18000', name: '', user: 'admin', password, serial: '', time: 1 });
  p.set('connectionHistory', [entry('one')]);
  assert.equal(writes(), 1);
  await ring.answered();
  assert.equal(p.errors.length, 1, 'the user is told');
  for (const key of ['theme', 'view', 'autoconnect']) p.prefs.setParameter(key, 'x');
  await ring.answered();
  assert.equal(writes(), 1, 'unchanged: the store is not asked again');
  assert.equal(p.prefs.getParameter('connectionHistory')[0].password, 'one', 'the form keeps the password');
  assert.ok(!p.file().includes('"one"'));
  // a new password is offered; once the store answers again it is kept
  ring.down.clear();
  p.set('connectionHistory', [entry('two')]);
  assert.equal(writes(), 2);
  await ring.answered();
  assert.equal(ring.secrets.get(nameOf('127.0.0.1', '18000', 'admin')), 'two');
  assert.equal(p.errors.length, 1);
});

test('history and saved login: secrets follow the entries, the file never holds them', async () => {
  const ring = keyring();
  const p = start({ config: '{}', ring });
  const entry = (address, password) => ({ address, port: '18000', name: '', user: 'admin', password, serial: '', time: 1 });
  p.set('connectionHistory', [entry('127.0.0.1', 'one'), entry('127.0.0.2', 'two'), entry('127.0.0.3', '')]);
  await ring.answered();
  assert.equal(ring.secrets.get(nameOf('127.0.0.1', '18000', 'admin')), 'one');
  assert.equal(ring.secrets.size, 2);
  assert.deepEqual(p.saved().connectionHistory.map((h) => h.password), ['', '', '']);
  // removing an entry, or its password, removes its secret
  p.set('connectionHistory', [entry('127.0.0.2', '')]);
  await ring.answered();
  assert.equal(ring.secrets.size, 0);

  const cases = [
    { name: 'launch reopen off', key: 'reopenLastProject', savePassword: false },
    { name: 'saved password off', key: 'reopenSavePassword', savePassword: false },
  ];
  for (const c of cases) {
    p.prefs.setParameter('reopenLastProject', true);
    p.prefs.setParameter('reopenSavePassword', true);
    p.set('lastProjectLogin', { user: 'admin', password: 'abc123' });
    await ring.answered();
    assert.equal(ring.secrets.get('project-login'), 'abc123');
    assert.deepEqual(p.saved().lastProjectLogin, { user: 'admin' });
    p.ready = true;
    p.published.length = 0;
    p.prefs.setParameter(c.key, false);
    p.ready = false;
    await ring.answered();
    assert.equal(p.prefs.getParameter('reopenSavePassword'), c.savePassword, c.name);
    assert.equal(p.prefs.getParameter('lastProjectLogin'), undefined, c.name);
    assert.equal(ring.secrets.has('project-login'), false, c.name);
    assert.equal('lastProjectLogin' in p.saved(), false, c.name);
    assert.ok(p.published.some((x) => x[1] === 'lastProjectLogin'), c.name);
  }
  assert.ok(!/abc123|"one"|"two"/.test(p.file()));
});

// ---- the presenter's start ---------------------------------------------------------------------

// The start-up's reader of the page's own JSON files: a blocking GET, undefined when missing or not JSON.
function readJSON(w) {
  return w.eval(`(function (url) {
    var xhr = new XMLHttpRequest();
    xhr.open('GET', url, false);
    xhr.send();
    try { return xhr.status === 200 ? JSON.parse(xhr.responseText) : undefined; } catch (e) { return undefined; }
  })`);
}

function presenter({ release, answer = false, config = '{}' } = {}) {
  const p = start({ config, ops: release === undefined ? {} : { getQTRelease: () => release } });
  const asked = [];
  const alerts = [];
  const env = { QT: p.window.QT, preferences: p.prefs, readJSON: readJSON(p.window), alert: (t) => alerts.push(t),
    confirm: (t) => { asked.push(t); return answer; } };
  p.asked = asked;
  p.alerts = alerts;
  p.application = new p.window.Presenter(env);
  // the first project's build has its own tests; here only its turn counts
  p.built = 0;
  p.application.initModel = () => { p.built++; };
  return p;
}

test('the host version is checked as a number against the required one', () => {
  const release = (v) => JSON.stringify({ build: '0.1.0', runtime: 'webkitgtk', version: v });
  const cases = [
    { name: '209 is older than 210', release: release('209'), asked: true },
    { name: '209, and the user ends the program', release: release('209'), asked: true, answer: true },
    { name: '1000 is newer than 210', release: release('1000'), asked: false },
    { name: 'the same version', release: release('210'), asked: false },
    { name: 'no release information', release: 'webkitgtk', asked: false },
  ];
  for (const c of cases) {
    const p = presenter({ release: c.release, answer: c.answer });
    const went = p.application.init();
    assert.deepEqual(p.asked, c.asked ? ['Executable version mismatch! Please download the newer version!\n(current: 209, required: 210)'] : [], c.name);
    const ended = c.answer === true;
    assert.equal(went, !ended, c.name);
    assert.equal(p.host.invoked('exit_app').length, ended ? 1 : 0, c.name);
    assert.equal(p.prefs.getApplicationPreference('pemuUiVersion'), ended ? undefined : '5.2.0', c.name);
    assert.equal(p.built, ended ? 0 : 1, c.name);
  }
});

test('start-up fills the application preferences from the information files; a missing one ends the program', () => {
  const p = presenter({ config: JSON.stringify({ application: { name: 'Old', stale: 1 }, currentProject: { projectName: 'a.zel' }, connectedUser: 'admin' }) });
  assert.equal(p.application.init(), true);
  assert.deepEqual({ ...p.prefs.getParameter('application') }, {
    name: 'n.d.', version: '7.4.2', requiredMonoVersion: '5.10', pemu: true, pemuUserAdvancedOptions: true, zel: false,
    flow: false, ignorePasswordCheck: false, interfaceTreeEditing: false, multiselectEditing: true,
    pemuQrVersion: '2.0.0', pemuQrType: 'app', pemuUiVersion: '5.2.0',
  });
  for (const k of ['currentProject', 'connectedUser', 'currentUser']) assert.equal(p.prefs.getParameter(k), undefined, k);
  assert.equal(p.saved().application.name, 'n.d.', 'a missing name reads n.d. until the skin names the program');
  const help = JSON.parse(fs.readFileSync(path.join(DIST, 'info/online_help.json'), 'utf8')).halvec.language.it;
  for (const [id, want] of [['switch', help.base_link + help.help_id.switch], ['remoteScenario', help.base_link + help.help_id.remoteScenario],
    ['no-such-type', undefined], ['constructor', undefined], [undefined, undefined]]) assert.equal(p.application.getHelpLink(id), want, String(id));
  assert.deepEqual(p.host.gets.slice(0, 2), ['info/info.json', 'info/pemu.json']);

  const infoText = JSON.stringify({ version: '1', requiredQTVersion: '210', zel: 'true', interfaceTreeEditing: 1, multiselectEditing: true });
  const q = makeInfoPage(infoText);
  assert.equal(q.application.init(), true);
  assert.deepEqual(['zel', 'interfaceTreeEditing', 'multiselectEditing'].map((k) => q.prefs.getApplicationPreference(k)), [false, false, true]);

  const cases = [
    { file: 'info/info.json', alert: 'Fatal error: Failed to load Application info' },
    { file: 'info/pemu.json', alert: 'Fatal error: Failed to load Pemu info' },
    { file: 'info/pemu.json', text: '{"version":', alert: 'Fatal error: Failed to load Pemu info' },
  ];
  for (const c of cases) {
    const f = makeInfoPage(undefined, { [c.file]: c.text === undefined ? null : c.text });
    assert.equal(f.application.init(), false, c.file);
    assert.deepEqual(f.alerts, [c.alert]);
    assert.equal(f.host.invoked('exit_app').length, 1);
  }
});

// A presenter whose information files are replaced (null: missing).
function makeInfoPage(infoText, assets = {}) {
  const p = makePage(SCRIPTS, { files: { [CONFIG]: '{}' }, ops: keyring().ops,
    assets: { ...(infoText === undefined ? {} : { 'info/info.json': infoText }), ...assets } });
  const w = p.window;
  w.eval('window.QT = new Server(); window.zel = {};');
  p.prefs = new w.PreferencesManager({ QT: w.QT, secrets: w.zelDeskSecrets, newId: () => 'X', publish: () => {}, viewsReady: () => false });
  p.alerts = [];
  p.application = new w.Presenter({ QT: w.QT, preferences: p.prefs, readJSON: readJSON(w), alert: (t) => p.alerts.push(t), confirm: () => false });
  p.application.initModel = () => {};
  return p;
}

test('the boot page makes the preferences first and the presenter starts on them', () => {
  const ring = keyring();
  const p = startPage({ ops: ring.ops });
  const w = p.window;
  assert.ok(w.presenter.preferences instanceof w.PreferencesManager);
  assert.ok(w.application instanceof w.Presenter);
  assert.deepEqual(p.logs.error, []);
  assert.ok(p.logs.log.includes('Configuration file "./config.json" initialized'));
  const saved = JSON.parse(p.host.files.get(CONFIG));
  assert.deepEqual([saved.application.version, saved.application.pemuQrType, saved.language], ['7.4.2', 'app', 'en']);
  const heard = [];
  w.jQuery.subscribe('/view/application/refresh/parameter', (e, key) => heard.push(key));
  w.application.viewReady = false;
  w.presenter.preferences.setParameter('theme', 'old');
  w.application.viewReady = true;
  w.presenter.preferences.setParameter('mode', 'lite');
  assert.deepEqual(heard, ['mode']);
});

test('after the start the window title reads n.d. for the unnamed program, the users and a new project', () => {
  const p = presenter({ config: JSON.stringify({ connectedUser: 'admin', currentUser: 'bob' }) });
  p.window.eval('window.model = { name: "", version: "", instance: { path: undefined } };');
  load(p.window, 'js/Presenter/PubSub.js');
  const w = p.window;
  w.PubSub.install({ $: () => w.jQuery, document: () => w.document, window: () => w, model: () => w.model,
    preferences: () => p.prefs, qt: () => w.QT, translate: () => (t) => t });
  p.env.publish = (topic, key) => w.jQuery.publish(topic, key);
  p.ready = true;
  assert.equal(p.application.init(), true);
  const titles = p.host.invoked('set_window_title').map((i) => i.args.title);
  assert.equal(titles.at(-1), 'n.d. - v7.4.2 - Connected user: n.d. - Current user: n.d. - Current project: n.d.');
  w.PubSub.uninstall();
});
