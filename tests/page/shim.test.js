'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makePage, settle, DIST, APP } = require('./harness');

const SHIM = 'js/classes/ZelDeskShim.js';

function page(options) {
  return makePage([SHIM], options);
}

function connect(p) {
  p.host.emit('zel://connection', { connection: 'Connection Ready' });
}

// The method table: name, declared parameter count, channel, what goes to the host, and the
// value answered when the host fails. `call` gives the arguments; `sent` the expected bridge
// args (sync) or command payload (command/fire); `needsConnection` that nothing is sent offline.
const METHODS = [
  { name: 'applicationPath', arity: 0, kind: 'const', value: APP },
  { name: 'getStoragePath', arity: 0, kind: 'const', value: '/home/u/.config/com.halvec.manager' },
  { name: 'getTempPath', arity: 0, kind: 'const', value: '/run/user/0/com.halvec.manager' },
  { name: 'getQTRelease', arity: 0, kind: 'const', value: '{"build":"0.1.0","runtime":"webkitgtk","version":"210"}' },
  { name: 'readFile', arity: 1, kind: 'sync', call: ['a.js'], sent: ['a.js'] },
  { name: 'readAbsoluteFile', arity: 1, kind: 'sync', call: ['/a'], sent: ['/a'] },
  { name: 'writeFile', arity: 2, kind: 'sync', call: ['a', 'x'], sent: ['a', 'x'] },
  { name: 'writeFileAbsolute', arity: 2, kind: 'sync', call: ['/a', 'x'], sent: ['/a', 'x'] },
  { name: 'writeFileAbsoluteFromBase64', arity: 2, kind: 'sync', call: ['/a', 'eA=='], sent: ['/a', 'eA=='] },
  { name: 'writeFileAbsoluteFromHEXString', arity: 2, kind: 'sync', call: ['/a', '78'], sent: ['/a', '78'] },
  { name: 'writeFileAbsoluteFromImageData', arity: 2, kind: 'sync', call: ['/a', '1,1,0,0,0,0'], sent: ['/a', '1,1,0,0,0,0'] },
  { name: 'deleteFile', arity: 1, kind: 'syncSafe', call: ['a'], sent: ['a'], fallback: false },
  { name: 'deleteAbsoluteFile', arity: 1, kind: 'syncSafe', call: ['/a'], sent: ['/a'], fallback: false },
  { name: 'fileList', arity: 1, kind: 'syncSafe', call: ['d'], sent: ['d'], fallback: '[]' },
  { name: 'folderList', arity: 1, kind: 'syncSafe', call: ['d'], sent: ['d'], fallback: '[]' },
  { name: 'fileCopy', arity: 2, kind: 'syncSafe', call: ['a', 'b'], sent: ['a', 'b'], fallback: false },
  { name: 'fileCopyAbsolute', arity: 2, kind: 'syncSafe', call: ['/a', '/b'], sent: ['/a', '/b'], fallback: false },
  { name: 'copyAbsoluteFileInZELManager', arity: 2, kind: 'syncSafe', op: 'fileCopyAbsolute', call: ['/s/x.png', '/d//'], sent: ['/s/x.png', '/d/x.png'], fallback: false },
  { name: 'MD5', arity: 1, kind: 'syncSafe', call: ['/a'], sent: ['/a'], fallback: '' },
  { name: 'MD5file', arity: 1, kind: 'syncSafe', call: ['/a'], sent: ['/a'], fallback: '' },
  { name: 'imageFileInfo', arity: 1, kind: 'syncSafe', call: ['/a'], sent: ['/a'], fallback: '{"width":0,"height":0}' },
  { name: 'clearProject', arity: 0, kind: 'syncSafe', call: [], sent: [], fallback: false },
  { name: 'loadProject', arity: 3, kind: 'syncSafe', call: ['/p.zel'], sent: ['/p.zel', '', ''], fallback: { status: 'error' } },
  { name: 'loadProjectConfig', arity: 3, kind: 'syncSafe', call: [undefined, 'd', 'e'], sent: ['', 'd', 'e'], fallback: { status: 'error' } },
  { name: 'saveProject', arity: 4, kind: 'syncSafe', call: ['{}', '/p.zel', 'd', 'zel'], sent: ['{}', '/p.zel'], fallback: '{"status":"error"}' },
  { name: 'encodeAccount', arity: 1, kind: 'syncSafe', call: [12], sent: ['12'], fallback: '' },
  { name: 'saveToDownloads', arity: 2, kind: 'syncSafe', call: ['f', 'eA=='], sent: ['f', 'eA=='], fallback: '' },
  { name: 'ETSProject_fileList', arity: 1, kind: 'syncSafe', call: ['/p'], sent: ['/p'], fallback: '' },
  { name: 'ETSProject_readFile', arity: 2, kind: 'syncSafe', call: ['/p', 'e'], sent: ['/p', 'e'], fallback: '' },
  { name: 'ETSProject_refusal', arity: 2, kind: 'syncSafe', call: ['/p', 'e'], sent: ['/p', 'e'], fallback: null },
  { name: 'getOpenFileName', arity: 3, kind: 'command', command: 'dialog_open_file', call: ['T'], sent: { title: 'T', path: '', filter: '' } },
  { name: 'getSaveFileName', arity: 3, kind: 'command', command: 'dialog_save_file', call: ['T', '/d', 'F (*.x)'], sent: { title: 'T', path: '/d', filter: 'F (*.x)' } },
  { name: 'selectFolder', arity: 1, kind: 'command', command: 'dialog_select_folder', call: [], sent: { title: 'Select folder' } },
  { name: 'choosePath', arity: 0, kind: 'command', command: 'dialog_select_folder', call: [], sent: { title: 'Select folder' } },
  { name: 'selectImage', arity: 2, kind: 'command', command: 'dialog_select_image', call: [10, 20], sent: {} },
  { name: 'readAnyFile', arity: 1, kind: 'command', command: 'dialog_read_any_file', call: [], sent: { ext: '*' } },
  { name: 'selectFileToCopyInZELManager', arity: 3, kind: 'command', command: 'dialog_open_file', call: ['/d', '', '.png'], sent: { title: 'Select file', path: '', filter: 'Files (*.png)' } },
  { name: 'saveFile', arity: 4, kind: 'command', command: 'dialog_save_file', call: ['S', '/d', 'G (*.zmg)', 'c'], sent: { title: 'S', path: '/d', filter: 'G (*.zmg)' } },
  { name: 'ZELConnect', arity: 5, kind: 'command', command: 'zel_connect', call: ['127.0.0.1', 18000, 'admin', 'pw'], sent: { ip: '127.0.0.1', port: '18000', user: 'admin', password: 'pw' } },
  { name: 'ZELDisconnect', arity: 0, kind: 'fire', command: 'zel_disconnect', call: [], sent: {} },
  { name: 'ZELIsConnected', arity: 0, kind: 'none', call: [], value: 'false' },
  { name: 'ZELSerial', arity: 1, kind: 'command', command: 'zel_serial', call: [() => {}], sent: {} },
  { name: 'ZELDatabaseMD5', arity: 1, kind: 'command', command: 'zel_database_md5', call: [() => {}], sent: {} },
  { name: 'ZELExecute', arity: 2, kind: 'command', command: 'zel_execute', call: ['ls', () => {}], sent: { command: 'ls' } },
  { name: 'ZELConsole', arity: 2, kind: 'command', command: 'zel_console', needsConnection: true, call: ['ls', () => {}], sent: { command: 'ls' } },
  { name: 'sendParameterValue', arity: 3, kind: 'fire', command: 'zel_send_parameter_value', needsConnection: true, call: [11, 'int', 5], sent: { uid: '11', valueType: 'int', value: '5' } },
  { name: 'ZELQuantumCommand', arity: 1, kind: 'fire', command: 'zel_quantum_command', needsConnection: true, call: ['q'], sent: { payload: 'q' } },
  { name: 'ZELMessageSend', arity: 2, kind: 'fire', command: 'zel_message_send', needsConnection: true, call: ['a|b', () => {}], sent: { message: 'a|b' }, value: true, offline: false },
  { name: 'ZELQueryParametersUID', arity: 0, kind: 'fire', command: 'zel_query_parameters_uid', needsConnection: true, call: [], sent: {}, value: 'false', offline: 'true' },
  { name: 'ZELQueryParameterValue', arity: 1, kind: 'fire', command: 'zel_query_parameter_value', needsConnection: true, call: ['42abc'], sent: { uid: 42 }, value: 'false', offline: 'true' },
  { name: 'ZELEnableBusDebug', arity: 1, kind: 'fire', command: 'zel_enable_bus_debug', call: ['true'], sent: { enable: true } },
  { name: 'ZELSetHeartBeatTimeOut', arity: 1, kind: 'none', call: [5] },
  { name: 'ZELGetHeartBeatTimeOut', arity: 0, kind: 'none', call: [], value: '120000' },
  { name: 'ZELGuardian', arity: 2, kind: 'command', command: 'zel_guardian', needsConnection: true, call: ['-s', () => {}], sent: { command: '-s' } },
  { name: 'ZELStartKNXGateway', arity: 0, kind: 'fire', command: 'zel_start_knx_gateway', needsConnection: true, call: [], sent: {} },
  { name: 'ZELStopKNXGateway', arity: 0, kind: 'fire', command: 'zel_stop_knx_gateway', needsConnection: true, call: [], sent: {} },
  { name: 'ZELCopyFile', arity: 3, kind: 'command', command: 'zel_copy_file', needsConnection: true, call: ['/a.bin', 'a.bin', () => {}], sent: { source: '/a.bin', fileName: 'a.bin' }, value: '{"status":"copy in progress"}', offline: '' },
  { name: 'ZELInstallPlugin', arity: 4, kind: 'command', command: 'zel_copy_file', needsConnection: true, call: ['/p.tgz', '/x', () => {}, () => {}], sent: { source: '/p.tgz', fileName: 'plugin.tar.gz' }, value: '', offline: '' },
  { name: 'ZELUpload', arity: 2, kind: 'command', command: 'zel_upload', needsConnection: true, call: ['/p.db', () => {}], sent: { path: '/p.db' }, value: '', offline: 'Not Ready' },
  { name: 'ZELDownload', arity: 2, kind: 'command', command: 'zel_download', needsConnection: true, call: ['/p.db', () => {}], sent: { path: '/p.db' }, value: '', offline: 'Not Ready' },
  { name: 'ZELUploadDownloadDone', arity: 0, kind: 'none', call: [] },
  { name: 'ZELCreateFolder', arity: 2, kind: 'command', command: 'zel_create_folder', needsConnection: true, call: ['/srv/x', () => {}], sent: { path: '/srv/x' } },
  { name: 'ZELDeleteFile', arity: 2, kind: 'command', command: 'zel_delete_file', needsConnection: true, call: ['/srv/x', () => {}], sent: { path: '/srv/x' } },
  { name: 'ZELDeleteFolder', arity: 2, kind: 'command', command: 'zel_delete_folder', needsConnection: true, call: ['/srv/x', () => {}], sent: { path: '/srv/x' } },
  { name: 'abortLoading', arity: 0, kind: 'fire', command: 'zel_disconnect', call: [], sent: {} },
  { name: 'openBrowser', arity: 1, kind: 'fire', command: 'open_browser', call: ['https://example.org/'], sent: { url: 'https://example.org/' } },
  { name: 'OpenBrowserPage', arity: 1, kind: 'fire', command: 'open_browser', call: ['https://example.org/'], sent: { url: 'https://example.org/' } },
  { name: 'setWindowTitle', arity: 1, kind: 'fire', command: 'set_window_title', call: ['T'], sent: { title: 'T' } },
  { name: 'exit', arity: 0, kind: 'fire', command: 'exit_app', call: [], sent: {} },
  { name: 'onOpenFile', arity: 2, kind: 'none', call: [] },
  { name: 'WEBGet', arity: 2, kind: 'command', command: 'web_get', call: ['http://127.0.0.1/', () => {}], sent: { url: 'http://127.0.0.1/' } },
  { name: 'WEBPost', arity: 3, kind: 'command', command: 'web_post', call: ['http://127.0.0.1/', 'a=1', () => {}], sent: { url: 'http://127.0.0.1/', contentType: '', body: 'a=1' } },
  { name: 'readWEBPage', arity: 1, kind: 'command', command: 'web_get', call: ['http://127.0.0.1/'], sent: { url: 'http://127.0.0.1/' } },
  { name: 'isHalvecOnline', arity: 0, kind: 'command', command: 'is_halvec_online', call: [], sent: {} },
  { name: 'discover', arity: 1, kind: 'command', command: 'zel_discover', call: [() => {}], sent: {} },
  { name: 'downloadFile', arity: 4, kind: 'command', command: 'download_file', call: ['http://127.0.0.1/f', '0', 'plugins/downloads/f', () => {}], sent: { url: 'http://127.0.0.1/f', dest: 'plugins/downloads/f' }, value: '' },
  { name: 'LogWindow', arity: 2, kind: 'none', call: ['info', 'm'] },
  { name: 'ZELManagerDebug', arity: 1, kind: 'none', call: ['m'] },
  { name: 'queryExecute', arity: 1, kind: 'none', call: ['q'] },
  { name: 'updateParameter', arity: 1, kind: 'none', call: ['{}'] },
  { name: 'SetWorkingPath', arity: 1, kind: 'none', call: ['/x'] },
];

// Keys of a command payload that are channels are checked by type, not by value.
function withoutChannels(payload) {
  const out = {};
  for (const [k, v] of Object.entries(payload)) if (!(v && typeof v === 'object' && 'onmessage' in v)) out[k] = v;
  return out;
}

test('the desktop object has exactly the 81 methods, each a named function with its parameter count', () => {
  const { window, logs } = page();
  const desk = window.zelDesk;
  assert.equal(Object.keys(desk).length, 81);
  assert.deepEqual(Object.keys(desk).sort(), METHODS.map((m) => m.name).sort());
  for (const m of METHODS) {
    assert.equal(desk[m.name].length, m.arity, m.name);
    assert.ok(desk[m.name].toString().startsWith(`function ${m.name}(`), m.name);
  }
  assert.deepEqual(logs.error, []);
  assert.ok(logs.info.some((l) => l.startsWith('ZelDeskShim installed — 81 bridge methods')));
});

for (const m of METHODS) {
  test(`${m.name}: channel, arguments and fallback`, async () => {
    const p = page();
    const desk = p.window.zelDesk;
    if (m.kind === 'const') {
      const before = p.host.calls.length;
      assert.equal(desk[m.name](), m.value);
      assert.equal(p.host.calls.length, before, 'constants are not fetched again');
      return;
    }
    if (m.kind === 'sync' || m.kind === 'syncSafe') {
      const op = m.op || m.name;
      p.host.ops[op] = () => 'answer';
      assert.equal(desk[m.name](...m.call), 'answer');
      assert.deepEqual(p.host.opCalls(op).at(-1).args, m.sent);
      p.host.ops[op] = () => { throw new Error('boom'); };
      if (m.name === 'readFile' || m.name === 'readAbsoluteFile') m.call = ['other'];
      if (m.kind === 'sync') {
        assert.throws(() => desk[m.name](...m.call), { message: `zelDesk.${op}: boom` });
      } else {
        const got = desk[m.name](...m.call);
        // an object fallback is the page's own (another realm): compared by value
        assert.deepEqual(got !== null && typeof got === 'object' ? JSON.parse(JSON.stringify(got)) : got, m.fallback);
        assert.ok(p.logs.error.includes(`zelDesk.${op}: boom`));
      }
      return;
    }
    if (m.kind === 'none') {
      const before = p.host.invokes.length;
      const v = desk[m.name](...m.call);
      if ('value' in m) assert.equal(v, m.value);
      if (m.name !== 'onOpenFile') assert.equal(p.host.invokes.length, before);
      return;
    }
    // command or fire
    if (m.needsConnection) {
      const v = desk[m.name](...m.call);
      if ('offline' in m) assert.equal(v, m.offline);
      assert.equal(p.host.invoked(m.command).length, 0, 'nothing is sent while disconnected');
      connect(p);
    }
    const v = desk[m.name](...m.call);
    if ('value' in m) assert.deepEqual(v, m.value);
    const sent = p.host.invoked(m.command);
    assert.equal(sent.length, 1);
    assert.deepEqual(withoutChannels(sent[0].args), m.sent);
    if (m.kind === 'fire') {
      // a fire never throws and only logs the rejection
      p.host.commands[m.command] = () => { throw 'refused'; };
      assert.doesNotThrow(() => desk[m.name](...m.call));
      await settle();
      assert.ok(p.logs.error.some((l) => l.startsWith(`zelDesk.${m.command} failed:`)), p.logs.error.join('\n'));
    }
  });
}

test('the bridge request is a blocking plain-text POST of {op, args} to the zel scheme', () => {
  const p = page();
  p.window.zelDesk.readFile('x');
  const c = p.host.opCalls('readFile')[0];
  assert.equal(c.url, 'zel://localhost/call');
  assert.equal(c.async, false);
  assert.equal(c.headers['Content-Type'], 'text/plain;charset=UTF-8');
  assert.deepEqual(p.host.opCalls('clearProject').length, 0);
  p.window.zelDesk.clearProject();
  assert.deepEqual(p.host.opCalls('clearProject')[0].args, []);
});

test('on Windows the bridge goes to the plain HTTP form of the scheme', () => {
  const p = page({ userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)' });
  p.window.zelDesk.readFile('x');
  assert.equal(p.host.opCalls('readFile')[0].url, 'http://zel.localhost/call');
  assert.ok(!p.window.document.documentElement.classList.contains('zm-webkitgtk'));
});

test('a malformed host reply throws with the reply text', () => {
  const p = page({ rawReply: (call) => (call.op === 'readFile' ? '<html>' : JSON.stringify({ ok: true, value: '' })) });
  assert.throws(() => p.window.zelDesk.readFile('x'), { message: 'zelDesk.readFile: malformed host reply: <html>' });
});

test('constants that fail at load give their fallbacks', () => {
  const fail = () => { throw new Error('down'); };
  const p = page({ ops: { applicationPath: fail, getStoragePath: fail, getTempPath: fail, getQTRelease: fail } });
  const d = p.window.zelDesk;
  assert.equal(d.applicationPath(), '');
  assert.equal(d.getStoragePath(), '');
  assert.equal(d.getTempPath(), '');
  const release = d.getQTRelease();
  assert.ok(!release.includes('version') && !/\s/.test(release));
  assert.throws(() => JSON.parse(release));
});

test('installation: boot marker, engine class, and no overwrite of an existing zelDesk', () => {
  const p = page();
  const marker = p.host.opCalls('jsLog').map((c) => c.args);
  assert.deepEqual(marker, [['info', 'ZelDeskShim ready [build=asyncsave+webcfg] zelRewriteAssetSrc=true']]);
  assert.ok(p.window.document.documentElement.classList.contains('zm-webkitgtk'));

  const existing = {};
  const q = page({ before: (w) => { w.zelDesk = existing; } });
  assert.equal(q.window.zelDesk, existing);
  assert.ok(q.logs.warn.includes('zelDesk already defined; ZelDeskShim will not overwrite it'));

  const r = page({ halvec: false });
  assert.equal(r.window.zelDesk, undefined);
  assert.equal(r.logs.warn.length, 1);
});

test('the arity check names a missing method, a wrong count and an unnamed function', () => {
  const src = fs.readFileSync(path.join(DIST, SHIM), 'utf8')
    .replace('fileList: function fileList(path)', 'fileList: function fileList(path, extra)')
    .replace('MD5file: function MD5file(path)', 'MD5file: function (path)')
    .replace(/\n    exit: function exit\(\) \{[^\n]*\n/, '\n');
  const tmp = path.join(require('node:os').tmpdir(), `shim-${process.pid}.js`);
  fs.writeFileSync(tmp, src);
  try {
    const p = makePage([tmp]);
    const line = p.logs.error.find((l) => l.startsWith('ZelDeskShim arity contract violated:'));
    assert.ok(line, p.logs.error.join('\n'));
    const problems = line.split('\n').slice(1);
    assert.deepEqual(problems.sort(), [
      '  MD5file must be a named function expression called MD5file',
      '  exit is missing',
      '  fileList has arity 2, expected 1',
    ]);
  } finally {
    fs.rmSync(tmp);
  }
});

test('clearProject asks the host again only once anything but a read has reached it since', () => {
  const p = page();
  const d = p.window.zelDesk;
  const clears = () => p.host.opCalls('clearProject').length;
  const steps = [
    ['first clear', () => {}, 1],
    ['reads, lists and digests', () => { d.readAbsoluteFile('/x'); d.readFile('y'); d.fileList('/z'); d.MD5('/x'); }, 1],
    ['a write', () => d.writeFileAbsolute('/a', 'b'), 2],
    ['a command', () => d.setWindowTitle('t'), 3],
    ['a load', () => d.loadProject('/p'), 4],
  ];
  for (const [name, between, want] of steps) {
    between();
    assert.equal(d.clearProject(), true, name);
    assert.equal(d.clearProject(), true, name);
    assert.equal(clears(), want, name);
  }
  p.host.ops.clearProject = () => { throw new Error('busy'); };
  d.writeFileAbsolute('/a', 'c');
  assert.equal(d.clearProject(), false);
  delete p.host.ops.clearProject;
  p.host.ops.clearProject = () => true;
  assert.equal(d.clearProject(), true, 'a failed clear is tried again');
  assert.equal(clears(), 6);
});

test('read cache: hits, the empty answer, invalidation by the same path text only, and flushes', () => {
  const p = page();
  const d = p.window.zelDesk;
  const reads = () => p.host.opCalls('readAbsoluteFile').length;
  assert.equal(d.readAbsoluteFile('/t/missing'), '');
  assert.equal(d.readAbsoluteFile('/t/missing'), '');
  assert.equal(reads(), 1, 'a missing file is cached as ""');
  d.writeFileAbsolute('/t/missing', 'now');
  assert.equal(d.readAbsoluteFile('/t/missing'), 'now');
  assert.equal(reads(), 2);

  d.writeFileAbsolute('/t/f', 'v1');
  assert.equal(d.readAbsoluteFile('/t/f'), 'v1');
  p.host.files.set('/t/f', 'v2');       // written under /t/./f by the host
  d.writeFileAbsolute('/t/./f', 'v2');
  assert.equal(d.readAbsoluteFile('/t/f'), 'v1', 'another form of the path stays stale');
  for (const flush of [() => d.clearProject(), () => d.loadProject('/p'), () => d.loadProjectConfig('/p'),
    () => d.saveProject('{}', '/p')]) {
    const stale = d.readAbsoluteFile('/t/f');
    p.host.files.set('/t/f', stale + '+');
    assert.equal(d.readAbsoluteFile('/t/f'), stale);
    flush();
    assert.equal(d.readAbsoluteFile('/t/f'), stale + '+');
  }

  // readFile and readAbsoluteFile keys are separate, and both go on a write of either kind
  p.host.files.set('x', 'rel');
  assert.equal(d.readFile('x'), 'rel');
  d.writeFileAbsolute('x', 'abs');
  assert.equal(d.readFile('x'), 'abs');

  // a failed read stores nothing
  p.host.ops.readFile = () => { throw new Error('io'); };
  assert.throws(() => d.readFile('y'));
  p.host.ops.readFile = () => 'ok';
  assert.equal(d.readFile('y'), 'ok');
});

test('deletes and file copies invalidate their path and destination', () => {
  const p = page();
  const d = p.window.zelDesk;
  const cases = [
    { name: 'deleteFile', path: 'a', run: () => d.deleteFile('a'), op: 'deleteFile', read: 'readFile' },
    { name: 'deleteAbsoluteFile', path: '/a', run: () => d.deleteAbsoluteFile('/a'), op: 'deleteAbsoluteFile', read: 'readAbsoluteFile' },
    { name: 'fileCopy', path: 'b', run: () => d.fileCopy('a', 'b'), op: 'fileCopy', read: 'readFile' },
    { name: 'fileCopyAbsolute', path: '/b', run: () => d.fileCopyAbsolute('/a', '/b'), op: 'fileCopyAbsolute', read: 'readAbsoluteFile' },
    { name: 'copyAbsoluteFileInZELManager', path: '/d/a.png', run: () => d.copyAbsoluteFileInZELManager('/s/a.png', '/d/'), op: 'fileCopyAbsolute', read: 'readAbsoluteFile' },
  ];
  for (const c of cases) {
    p.host.ops[c.op] = () => true;
    p.host.files.set(c.path, 'old');
    assert.equal(d[c.read](c.path), 'old');
    p.host.files.set(c.path, 'new');
    c.run();
    assert.equal(d[c.read](c.path), 'new', c.name);
  }
});

test('copy into a folder: the file keeps its name; a missing source says so; no name gives false', () => {
  const p = page({ files: { '/s/icon.png': 'png' } });
  const d = p.window.zelDesk;
  assert.equal(d.copyAbsoluteFileInZELManager('/s/icon.png', '/d/custom///'), '/d/custom/icon.png');
  assert.equal(p.host.files.get('/d/custom/icon.png'), 'png');
  assert.equal(d.copyAbsoluteFileInZELManager('/s/none.png', '/d'), 'Source not found');
  assert.equal(d.copyAbsoluteFileInZELManager('/s/', '/d'), false);
});

test('dialog-backed copies and saves', async () => {
  const p = page({ files: { '/s/a.txt': 'A' } });
  const d = p.window.zelDesk;
  p.host.commands.dialog_open_file = () => '/s/a.txt';
  assert.equal(await d.selectFileToCopyInZELManager('/d', 'T'), '/d/a.txt');
  assert.equal(p.host.invoked('dialog_open_file').at(-1).args.filter, '', 'no filter without a third argument');
  p.host.commands.dialog_open_file = () => null;
  assert.equal(await d.selectFileToCopyInZELManager('/d', 'T', '.txt'), false);
  p.host.commands.dialog_save_file = () => '/out/g.zmg';
  assert.equal(await d.saveFile('S', '/out', 'G', 'content'), true);
  assert.equal(p.host.files.get('/out/g.zmg'), 'content');
  p.host.commands.dialog_save_file = () => null;
  assert.equal(await d.saveFile('S', '/out', 'G', 'content'), false);
});

test('connection mirror, callback stream and heartbeat', async () => {
  const p = page();
  const d = p.window.zelDesk;
  assert.equal(d.ZELIsConnected(), 'false');
  const states = [];
  d.ZELConnect('127.0.0.1', '18000', 'u', 'p', (s) => states.push(s));
  d.ZELSetHeartBeatTimeOut(180000);
  assert.equal(d.ZELGetHeartBeatTimeOut(), '120000', 'not changed while disconnected');
  p.host.emit('zel://connection', { connection: 'Connection Ready' });
  assert.equal(d.ZELIsConnected(), 'true');
  d.ZELSetHeartBeatTimeOut(180000);
  assert.equal(d.ZELGetHeartBeatTimeOut(), '180000');
  p.host.emit('zel://connection', { connection: 'Can Not Reach The Host' });
  assert.equal(d.ZELIsConnected(), 'false');
  assert.equal(d.ZELGetHeartBeatTimeOut(), '180000', 'kept across a disconnect');
  assert.deepEqual(states.map((s) => ({ ...s })), [{ connection: 'Connection Ready' }, { connection: 'Can Not Reach The Host' }]);
  d.ZELConnect('127.0.0.1', '18000', 'u', 'p', () => { throw new Error('cb'); });
  assert.equal(d.ZELGetHeartBeatTimeOut(), '120000');
  p.host.emit('zel://connection', { connection: 'Connection Ready' });
  assert.ok(p.logs.error.some((l) => l.startsWith('connection callback threw:')));
  d.abortLoading();
  assert.equal(d.ZELIsConnected(), 'false', 'cleared before the host reports anything');

  const failed = [];
  p.host.commands.zel_connect = () => { throw 'refused'; };
  d.ZELConnect('127.0.0.1', '1', 'u', 'p', (s) => failed.push(s));
  await settle();
  assert.deepEqual(failed.map((s) => ({ ...s })), [{ connection: 'Connection State Authentication Failed' }]);
});

test('callback commands: values, mapped failures, and silent failures', async () => {
  const p = page();
  const d = p.window.zelDesk;
  connect(p);
  const got = {};
  const rec = (k) => (v) => { got[k] = v; };
  p.host.commands.zel_serial = () => 'SER1';
  p.host.commands.web_get = () => '{"a":1}';
  p.host.commands.web_post = () => 'plain';
  d.ZELSerial(rec('serial'));
  d.WEBGet('http://127.0.0.1/', rec('get'));
  d.WEBPost('http://127.0.0.1/', 'x=1', rec('post'));
  await settle();
  assert.equal(got.serial, 'SER1');
  assert.deepEqual({ ...got.get }, { a: 1 });
  assert.equal(got.post, 'plain');

  for (const c of ['zel_execute', 'zel_console', 'zel_guardian', 'zel_database_md5', 'zel_create_folder']) {
    p.host.commands[c] = () => { throw 'server said no'; };
  }
  const calls = [];
  d.ZELExecute('x', (v) => calls.push(['execute', v]));
  d.ZELConsole('x', (v) => calls.push(['console', { ...v }]));
  d.ZELGuardian('x', (v) => calls.push(['guardian', v]));
  d.ZELDatabaseMD5((v) => calls.push(['md5', v]));
  d.ZELCreateFolder('/x', (v) => calls.push(['mkdir', v]));
  await settle();
  assert.deepEqual(calls, [['execute', ''], ['console', { status: '', error: 'server said no' }]]);

  p.host.commands.zel_serial = () => 'S';
  d.ZELSerial(() => { throw new Error('cb broke'); });
  await settle();
  assert.ok(p.logs.error.some((l) => l.includes('callback threw')));
});

test('transfers: offline answer, progress passed through, one final record on rejection, fast download', async () => {
  const p = page();
  const d = p.window.zelDesk;
  const seen = [];
  assert.equal(d.ZELUpload('/p', (m) => seen.push(m)), 'Not Ready');
  await settle();
  assert.deepEqual(seen, []);
  connect(p);
  p.host.commands.zel_upload = (args) => { args.onProgress.send({ GetPercentage: '50', IsEnd: 'false' }); return null; };
  assert.equal(d.ZELUpload('/p', (m) => seen.push(m)), '');
  assert.deepEqual(seen.map((m) => ({ ...m })), [{ GetPercentage: '50', IsEnd: 'false' }]);

  p.host.commands.zel_download = () => { throw 'disconnected: eof'; };
  const down = [];
  d.ZELDownload('/p', (m) => down.push(m));
  await settle();
  assert.deepEqual(down.map((m) => ({ ...m })), [{ GetPercentage: '0', IsEnd: 'true', GetError: 1, GetInfo: 'disconnected: eof', status: 'error' }]);
  assert.equal('fast' in p.host.invoked('zel_download')[0].args, false);

  for (const [pref, fast] of [[true, true], ['true', false], [1, false]]) {
    p.window.presenter = { preferences: { getParameter: (k) => (k === 'fastDownload' ? pref : undefined) } };
    d.ZELDownload('/p', () => {});
    assert.equal(p.host.invoked('zel_download').at(-1).args.fast, fast ? true : undefined, String(pref));
  }
  p.window.presenter = { preferences: { getParameter: () => { throw new Error('not ready'); } } };
  d.ZELDownload('/p', () => {});
  assert.equal(p.host.invoked('zel_download').at(-1).args.fast, undefined);
});

test('copy onto the server: busy while running, messages in order, failure clears the flag', async () => {
  const p = page();
  const d = p.window.zelDesk;
  connect(p);
  let ch;
  p.host.commands.zel_copy_file = (args) => { ch = args.onProgress; return new Promise(() => {}); };
  const seen = [];
  assert.equal(d.ZELCopyFile('/a', 'a', (m) => seen.push(m.status)), '{"status":"copy in progress"}');
  ch.send({ status: 'copy in progress', percent: 10, length: 100, copied: 10 });
  assert.equal(d.ZELCopyFile('/a', 'a', () => {}), '{"status":"busy"}');
  ch.send({ status: 'MD5 verify' });
  assert.equal(d.ZELCopyFile('/a', 'a', () => {}), '{"status":"busy"}');
  ch.send({ status: 'complete' });
  assert.deepEqual(seen, ['copy in progress', 'MD5 verify', 'complete']);

  const q = page();
  connect(q);
  q.host.commands.zel_copy_file = () => { throw 'copy refused'; };
  const got = [];
  q.window.zelDesk.ZELCopyFile('/a', 'a', (m) => got.push({ ...m }));
  await settle();
  assert.deepEqual(got, [{ status: 'error', message: 'copy refused' }]);
  assert.ok(q.logs.error.some((l) => l.startsWith('ZELCopyFile failed:')));
  q.host.commands.zel_copy_file = () => null;
  assert.equal(q.window.zelDesk.ZELCopyFile('/a', 'a', () => {}), '{"status":"copy in progress"}');
});

for (const final of ['complete', 'MD5 Error', 'error', 'busy']) {
  test(`copy onto the server: the busy flag clears on "${final}"`, () => {
    const p = page();
    connect(p);
    let ch;
    p.host.commands.zel_copy_file = (args) => { ch = args.onProgress; return new Promise(() => {}); };
    p.window.zelDesk.ZELCopyFile('/a', 'a', () => {});
    ch.send({ status: 'copy in progress' });
    assert.equal(p.window.zelDesk.ZELCopyFile('/a', 'a', () => {}), '{"status":"busy"}');
    ch.send({ status: final });
    assert.equal(p.window.zelDesk.ZELCopyFile('/a', 'a', () => {}), '{"status":"copy in progress"}');
  });
}

test('event routing: parameters, the logic channel, quantum feedback', () => {
  const p = page();
  const got = [];
  p.window.QT = {
    updateParameter: (o) => { o.seen = true; got.push(['update', { ...o }]); },
    updateParameterFromLogicChannel: (o) => got.push(['logic', { ...o }]),
  };
  const cases = [
    { payload: { ParameterID: '11', value: '1', frameScope: 'Read' }, want: ['update'] },
    { payload: { ParameterID: '999997', value: 'x', frameScope: 'Read' }, want: ['update'] },
    { payload: { ParameterID: '999997', value: 'x', frameScope: 'Write' }, want: ['update', 'logic'] },
    { payload: { ParameterID: '999997', value: 'x', frameScope: 'Physical' }, want: ['update', 'logic'] },
  ];
  for (const c of cases) {
    got.length = 0;
    p.host.emit('zel://parameter', c.payload);
    assert.deepEqual(got.map((g) => g[0]), c.want, JSON.stringify(c.payload));
    // each handler gets its own copy: the logic handler does not see the first one's annotation
    if (c.want.length === 2) assert.equal(got[1][1].seen, undefined);
  }
  p.window.QT = { updateParameter: () => { throw new Error('bad'); } };
  p.host.emit('zel://parameter', cases[0].payload);
  assert.ok(p.logs.error.some((l) => l.startsWith('QT.updateParameter threw:')));

  const fed = [];
  p.window.application = { feedback: (m) => fed.push(m) };
  p.host.emit('zel://quantum', { message: 'say "hi" "x"' });
  p.host.emit('zel://quantum', { message: 7 });
  assert.deepEqual(fed, ['say |||hi||| |||x|||']);
});

test('event routing: server messages go to the callback of their emitter', () => {
  const p = page();
  const d = p.window.zelDesk;
  const got = [];
  d.ZELMessageSend('LOGIC|hello', (m) => got.push(['logic', m]));
  d.ZELMessageSend('whole', (m) => got.push(['whole', m]));
  d.ZELMessageSend('LOGIC|again', (m) => got.push(['logic2', m]));   // the latest wins
  const cases = [
    { data: 'LOGIC|{\\"a\\":1}', want: [['logic2', 'LOGIC|{"a":1}']] },
    { data: 'LOGIC|bad \\x escape', want: [['logic2', 'LOGIC|bad \\x escape']] },
    { data: 'whole', want: [['whole', 'whole']] },
    { data: 'OTHER|x', want: [] },
  ];
  for (const c of cases) {
    got.length = 0;
    p.host.emit('zel://message', { data: c.data });
    assert.deepEqual(got, c.want, c.data);
  }
  d.ZELMessageSend('T|x', () => { throw new Error('cb'); });
  p.host.emit('zel://message', { data: 'T|y' });
  assert.ok(p.logs.error.some((l) => l.startsWith('ZELMessageSend callback threw:')));
});

test('open file: the start-up file, none, a later launch, and a failed take', async () => {
  const cases = [
    { take: () => '/p/a.zel', want: [['cb', '/p/a.zel']] },
    { take: () => null, want: [['none']] },
    { take: () => { throw 'Command take_startup_file not found'; }, want: [['none']], logged: false },
    { take: () => { throw 'broken'; }, want: [['none']], logged: true },
  ];
  for (const c of cases) {
    const p = page({ commands: { take_startup_file: c.take } });
    const got = [];
    p.window.zelDesk.onOpenFile((f) => got.push(['cb', f]), () => got.push(['none']));
    await settle();
    await settle();
    assert.deepEqual(got, c.want);
    if ('logged' in c) assert.equal(p.logs.error.length > 0, c.logged);
    p.host.emit('zel://open-file', '/p/later.zel');
    assert.deepEqual(got.at(-1), ['cb', '/p/later.zel']);
  }
});

test('discovery and downloads stream to their callbacks', async () => {
  const p = page();
  const found = [];
  p.host.commands.zel_discover = (args) => {
    args.onDevice.send({ ip: '127.0.0.5', raw: 'R1' });
    args.onDevice.send('{"ip":"127.0.0.6","raw":"R2"}');
    return null;
  };
  p.window.zelDesk.discover((a, b) => found.push([a, b]));
  assert.deepEqual(found, [['127.0.0.5|R1', 'R1'], ['127.0.0.6|R2', 'R2']]);

  const prog = [];
  p.host.commands.download_file = () => { throw 'http client: refused'; };
  assert.equal(p.window.zelDesk.downloadFile('http://127.0.0.1/x', 99, 'plugins/downloads/x', (m) => prog.push({ ...m })), '');
  await settle();
  assert.deepEqual(prog, [{ status: 'download failed', length: 0, copied: 0, percent: 0 }]);
});

test('further globals: features, web configurator, asynchronous save', async () => {
  const p = page();
  const w = p.window;
  assert.ok(Object.isFrozen(w.zelDeskFeatures));
  assert.equal(w.zelDeskFeatures.fastDownload, true);
  for (const [port, want] of [[8080, { port: 8080 }], ['81', { port: 81 }], [0, {}], [undefined, {}]]) {
    await w.zelOpenWebConfigurator(port);
    assert.deepEqual({ ...p.host.invoked('zel_open_web_configurator').at(-1).args }, want, String(port));
  }
  const alerts = [];
  w.zelAlert = (t) => alerts.push(t);
  p.host.commands.zel_open_web_configurator = () => { throw 'not connected to an ZEL server'; };
  await w.zelOpenWebConfigurator();
  assert.deepEqual(alerts, ['not connected to an ZEL server']);

  p.host.files.set('/f', 'old');
  assert.equal(w.zelDesk.readAbsoluteFile('/f'), 'old');
  p.host.commands.save_project_async = (args) => {
    p.host.files.set('/f', 'during');
    return JSON.stringify({ status: 'ok', path: args.projectPath, name: 'p.zel' });
  };
  const status = await w.zelDeskSaveProjectAsync('{"a":"\\"q\\""}', '/x/p.zel');
  assert.deepEqual({ ...status }, { status: 'ok', path: '/x/p.zel', name: 'p.zel' });
  // the project text travels beside the arguments, as it is
  const sent = p.host.invoked('save_project_async').at(-1);
  assert.deepEqual({ ...sent.texts }, { json: '{"a":"\\"q\\""}' });
  assert.deepEqual({ ...sent.args }, { projectPath: '/x/p.zel', json: '{"a":"\\"q\\""}' });
  assert.equal(w.zelDesk.readAbsoluteFile('/f'), 'during', 'the cache is flushed after the save');
});

test('a reply may send one text after its envelope line, as it is, blocking or not', async () => {
  const text = 'line 1\n{"ok":true,"raw":true}\n"quoted" \\ é 😀\n';
  const replies = {
    readFile: '{"ok":true,"raw":true}\n' + text,
    fileList: '{"ok":true,"raw":true}\n' + text,
    loadProject: '{"ok":true,"raw":"project","value":{"name":"h.zel","status":"ok"}}\n' + text,
    'readFile bad': '{"ok":true,"raw":"x","value":"not an object"}\n' + text,
    'readFile cut': '{"ok":true,"raw":true}',
  };
  const p = page({ rawReply: (call) => replies[call.op + (call.args[0] === 'bad' || call.args[0] === 'cut' ? ' ' + call.args[0] : '')]
    || JSON.stringify({ ok: true, value: '' }) });
  const d = p.window.zelDesk;
  assert.equal(d.readFile('x'), text);
  assert.deepEqual({ ...d.loadProject('/h.zel') }, { name: 'h.zel', status: 'ok', project: text });
  assert.equal(await p.window.zelDeskLater.fileList('/d'), text);
  // an envelope that names no usable place, or has no text after it, is malformed
  assert.throws(() => d.readFile('bad'), /malformed host reply/);
  assert.throws(() => d.readFile('cut'), /malformed host reply/);
});
