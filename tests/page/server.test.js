'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makePage, load, settle, until, DIST, JQUERY } = require('./harness');

const SCRIPTS = [JQUERY, 'js/utils.js', 'js/classes/ZelDeskShim.js', 'js/classes/Server.js',
  'js/jquery/jquery-methods-1.0.0.js'];
const MODEL_ORDER = fs.readFileSync(path.join(DIST, 'js/Model/LOAD_ORDER.txt'), 'utf8')
  .split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));

// The project model installed as the page installs it, holding the skin that names the extension.
function installModel(window, extension = 'zel') {
  for (const f of MODEL_ORDER) load(window, `js/Model/${f}`);
  return window.Model.install(window, { skin: { Configuration: { FileNameExtension: extension } } });
}

function page(options = {}) {
  const p = makePage(SCRIPTS, options);
  p.window.eval('window.QT = new Server(); window.zel = {};');
  return p;
}

function prefs(values = {}) {
  const store = { ...values };
  return { store, getParameter: (k) => store[k], setParameter: (k, v) => { store[k] = v; } };
}

test('without the desktop object every member warns and answers its offline value', () => {
  const p = makePage(SCRIPTS, { halvec: false });
  p.window.eval('window.QT = new Server();');
  const QT = p.window.QT;
  const cases = [
    ['loadProject', [], { status: 'error' }], ['saveProject', ['{}'], { status: 'error' }],
    ['fileList', ['x'], { status: 'error' }], ['readFile', ['x'], undefined], ['MD5', ['x'], { status: 'error' }],
    ['clearProject', [], undefined], ['getStoragePath', [], undefined], ['selectFolder', ['t'], { status: 'error' }],
  ];
  for (const [name, args, want] of cases) {
    p.logs.warn.length = 0;
    const got = QT[name](...args);
    assert.deepEqual(got === undefined ? got : { ...got }, want, name);
    assert.ok(p.logs.warn.includes('This is not a desktop application release'), name);
  }
  assert.deepEqual({ ...QT.zel.ZELDatabaseMD5(() => {}) }, { status: 'error' });
  assert.equal(QT.zel.isConnect(), undefined);
});

test('zelHostCallback: plain values pass, slots redirect earlier forwarders, one-shot keys run once', () => {
  const { window } = page();
  assert.equal(window.zelHostCallback(5), 5);
  const seen = [];
  const fwd = window.zelHostCallback((x) => seen.push(['a', x]), 'upload');
  assert.equal(fwd.length, 1);
  fwd(1);
  window.zelHostCallback((x) => seen.push(['b', x]), 'upload');
  fwd(2);
  const once = window.zelHostCallback((x) => { seen.push(['once', x]); return 'r'; });
  assert.equal(once(3), 'r');
  assert.equal(once(4), undefined);
  assert.deepEqual(seen, [['a', 1], ['b', 2], ['once', 3]]);
});

test('console queue: one command at a time, markers stripped, late answers ignored, timeouts', async () => {
  const p = page();
  const { window, host } = p;
  host.emit('zel://connection', { connection: 'Connection Ready' });
  const pending = [];
  host.commands.zel_console = (args) => new Promise((resolve) => pending.push({ args, resolve }));
  const got = [];
  window.zelConsole('ls', (a) => got.push(['first', { ...a }]));
  window.zelConsole('pwd', (a) => got.push(['second', { ...a }]));
  assert.equal(pending.length, 1, 'the second command waits');
  assert.equal(pending[0].args.command, '( ls ); echo __ZELCONSOLE_1__');
  pending[0].resolve({ status: 'a b\n__ZELCONSOLE_1__\n' });
  await settle();
  assert.deepEqual(got, [['first', { status: 'a b\n' }]]);
  assert.equal(pending.length, 2);
  assert.equal(pending[1].args.command, '( pwd ); echo __ZELCONSOLE_2__');
  // a late answer of the first job reaches the shared slot and is ignored
  window.zelHostCallbacks.zelConsole({ status: 'late\n__ZELCONSOLE_1__' });
  assert.equal(got.length, 1);
  pending[1].resolve({ status: '/root\n__ZELCONSOLE_2__' });
  await settle();
  assert.deepEqual(got[1], ['second', { status: '/root\n' }]);

  // disconnected: nothing is sent and the job ends by its timeout
  host.emit('zel://connection', { connection: 'Connection State Disconnected' });
  const late = [];
  window.zelConsole('uptime', (a) => late.push({ ...a }), 20);
  await until(() => late.length > 0);
  assert.deepEqual(late, [{ status: '', error: 'timeout' }]);

  // a callback that throws does not stop the queue
  host.emit('zel://connection', { connection: 'Connection Ready' });
  host.commands.zel_console = () => ({ status: 'x' });
  const after = [];
  try { window.zelConsole('a', () => { throw new Error('cb'); }); } catch (e) { /* thrown by the callback */ }
  window.zelConsole('b', (a) => after.push(a.status));
  await settle();
  await settle();
  assert.deepEqual(after, ['x']);
});

test('connect: remembers the parameters, reconnects without arguments, publishes readiness', async () => {
  const p = page();
  const { window, host } = p;
  const topics = [];
  window.jQuery.subscribe('/view/application/refresh/connection', (e, v) => topics.push(v));
  const states = [];
  window.QT.zel.connect('127.0.0.1', '18000', 'admin', 'pw', (s) => states.push(s.connection));
  assert.equal(window.zel.ip, '127.0.0.1');
  host.emit('zel://connection', { connection: 'Connection State Try to connecting' });
  host.emit('zel://connection', { connection: 'Connection Ready' });
  assert.deepEqual(states, ['Connection State Try to connecting', 'Connection Ready']);
  assert.deepEqual(topics, [true]);

  window.QT.zel.disconnect();
  assert.equal(window.zel.ip, undefined);
  assert.deepEqual(topics, [true, false]);

  window.QT.zel.connect();
  const sent = host.invoked('zel_connect');
  assert.deepEqual({ ...sent[1].args }, { ip: '127.0.0.1', port: '18000', user: 'admin', password: 'pw' });
  host.emit('zel://connection', { connection: 'Connection Ready' });
  assert.equal(states.length, 2, 'a reconnect calls no caller callback');
  assert.equal(window.QT.zel.isConnect(), true);
  await settle();
});

test('project calls pick forms by the desktop object parameter counts and take status objects and texts', () => {
  const p = page();
  const { window, host } = p;
  host.ops.loadProject = (args) => ({ status: 'ok', args });
  host.ops.loadProjectConfig = (args) => JSON.stringify({ status: 'ok', args });
  host.ops.saveProject = (args) => JSON.stringify({ status: 'ok', args });
  installModel(window);
  const loaded = window.QT.loadProject('/p/a.zel', 'd', '.zel');
  assert.equal(loaded.status, 'ok');
  assert.deepEqual([...loaded.args], ['/p/a.zel', 'd', '.zel']);
  assert.deepEqual([...window.QT.loadProjectConfig('/p/b.zel', 'd', '.zel').args], ['/p/b.zel', 'd', '.zel']);
  const saved = window.QT.saveProject('{"a":1}', '/p/a.zel', 'd');
  assert.equal(saved.status, 'ok');
  assert.deepEqual([...saved.args], ['{"a":1}', '/p/a.zel']);
  assert.equal(host.files.get('../project/project.data'), '{"a":1}', 'the page writes project.data itself');
  assert.equal(p.logs.log.at(-1), 'saveProject: [object Object] /p/a.zel d .zel', 'the skin extension');
  assert.equal(window.getQTFunctions().saveProject.length, 4);
  assert.equal(window.getQTFunctions().loadProjectConfig.length, 3);
});

test('readFile maps component folders spelled in another case', () => {
  const p = page();
  const cases = [
    ['components/javascript/x.js', 'components/Javascript/x.js'],
    ['./components/aibox/a/b.json', './components/AIBox/a/b.json'],
    ['/components/switch/s.js', '/components/switch/s.js'],
    ['tools/components/javascript/x.js', 'tools/components/javascript/x.js'],
  ];
  for (const [path, want] of cases) {
    p.window.QT.readFile(path);
    assert.equal(p.host.opCalls('readFile').at(-1).args[0], want, path);
  }
});

test('selectImage: a cancel clears the size, a choice splits path, width and height', async () => {
  const p = page();
  const opt = {};
  p.host.commands.dialog_select_image = () => null;
  assert.equal(await p.window.QT.selectImage(0, 0, opt), '');
  assert.equal('width' in opt && opt.width === undefined && opt.height === undefined, true);
  p.host.commands.dialog_select_image = () => '../project/assets/img/backgrounds/b.png,640,480';
  assert.equal(await p.window.QT.selectImage(0, 0, opt), '../project/assets/img/backgrounds/b.png');
  assert.deepEqual([opt.width, opt.height], ['640', '480']);
});

test('small members: paths, copies, image info, file list', () => {
  const p = page({ files: { '/s/a.png': 'x' } });
  const QT = p.window.QT;
  assert.equal(QT.getStoragePath(), '/home/u/.config/com.halvec.manager/ZELManager/');
  assert.equal(QT.getTempPath(), '/run/user/0/com.halvec.manager/ZELManager/');
  p.host.ops.fileCopy = () => false;
  assert.equal(QT.copyFile('a', 'b'), false);
  assert.ok(p.logs.warn.some((l) => l.startsWith("Can't copy a")));
  assert.equal(QT.copyAbsoluteFileInZELManager('/s/a.png', '/d'), '/d/a.png');
  p.host.ops.fileCopyAbsolute = () => '-1';
  assert.equal(QT.copyAbsoluteFileInZELManager('/s/a.png', '/d'), null);
  p.host.ops.imageFileInfo = () => '{"height":2,"path":"/i","width":3}';
  assert.deepEqual({ ...QT.getImageInfo('/i') }, { height: 2, path: '/i', width: 3 });
  p.host.ops.fileList = () => '[{"name":"a","size":1,"isDir":false}]';
  assert.equal(QT.fileList('x')[0].name, 'a');
  assert.equal(QT.ZELGuardian('-x'), 'done');
});

test('autosave timer: period from the preference, stopped by 0, restarted by a load', () => {
  const p = page();
  const { window } = p;
  const started = [];
  const cleared = [];
  const realSet = window.setInterval;
  window.setInterval = (fn, ms) => { started.push(ms); return realSet(() => {}, 1e9); };
  const realClear = window.clearInterval;
  window.clearInterval = (h) => { cleared.push(h); realClear(h); };
  window.presenter = { preferences: prefs() };
  window.QT.setAutosaveTime('1.5', true);
  assert.deepEqual(started, [90000]);
  assert.equal(window.presenter.preferences.store.autosaveTime, 1.5);
  window.QT.setAutosaveTime(0, true);
  assert.equal(cleared.length, 1);
  assert.equal(started.length, 1);
  window.QT.setAutosaveTime(undefined, false);
  assert.equal(window.QT.getAutosaveTime(), 0);
  window.presenter.preferences.store.autosaveTime = 2;
  window.QT.loadProject('/p');
  assert.deepEqual(started, [90000, 120000]);
  for (const h of cleared) realClear(h);
  window.QT.setAutosaveTime(0, true);
});

test('autosave writes a time-stamped copy and restores the current project', async () => {
  const p = page();
  const { window, host } = p;
  const pref = prefs({ currentProject: { projectName: 'house.zel', projectPath: '/p/house.zel' },
    autosaveDir: '/backups/house.zel' });
  window.presenter = { preferences: pref };
  installModel(window).path = '/p/house.zel';
  const saves = [];
  const events = [];
  // The page's save belongs to the project presenter, which stands in here.
  window.application = {
    saveProject: (path) => { saves.push([path, { ...pref.store.currentProject }]); window.zelManager.path = path; },
  };
  for (const e of ['app/autosave/begin', 'app/autosave/end', 'app/load/end']) {
    window.jQuery(window.document).on(e, () => events.push(e));
  }
  window.QT.autosave();
  await until(() => events.includes('app/autosave/end'));
  assert.equal(saves.length, 1);
  const [path, during] = saves[0];
  assert.match(path, /^\/backups\/house_\d+\.zel$/);
  assert.equal(during.projectPath, path);
  assert.equal(host.files.get(path), '', 'the file is created empty first');
  assert.deepEqual({ ...pref.store.currentProject }, { projectName: 'house.zel', projectPath: '/p/house.zel' });
  assert.equal(window.zelManager.path, '/p/house.zel');
  assert.deepEqual(events, ['app/autosave/begin', 'app/autosave/end']);
  assert.ok(p.logs.log.includes('Autosave complete!'));
});

test('utf8Encode encodes two- and three-byte characters and refuses non-text', () => {
  const p = page();
  const enc = p.window.QT.zel.utf8Encode;
  assert.equal(enc('aé€'), 'a\xc3\xa9\xe2\x82\xac');
  assert.throws(() => enc(5), (e) => e.name === 'TypeError');
});
