'use strict';
// Upload and download through the server window, on the real scripts (shim, server object, presenter,
// windows) over the test host: the host's progress records and connection states are played by the test.
const test = require('node:test');
const assert = require('node:assert/strict');
const { page, projectText, until } = require('../presenter/helpers');
const { settle, APP } = require('../harness');

const plain = (v) => JSON.parse(JSON.stringify(v));
const UPLOAD = `${APP}/data/temp_upload.zel`;
const DOWNLOAD = `${APP}/data/temp_download.zel`;
const KEPT = `${APP}/data/last_download.zel`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const never = () => new Promise(() => {});
const record = (percent, end, extra = {}) => Object.assign({ GetPercentage: String(percent), IsEnd: end ? 'true' : 'false', GetError: 0, GetInfo: '', status: 'ok' }, extra);

const opened = [];
test.after(() => { for (const p of opened) p.window.close(); });

// options.md5 / options.serial: the server's answers (null: it never answers); options.downloaded: the
// project text the download writes (null: none).
async function transferPage(options = {}) {
  const p = await page(Object.assign({}, options, {
    commands: Object.assign({
      zel_database_md5: () => (options.md5 === null ? never() : options.md5 || 'd41d8cd98f00b204e9800998ecf8427e'),
      zel_serial: () => (options.serial === null ? never() : 'SER-9'),
      zel_guardian: () => 'done',
      zel_upload: ({ onProgress }) => { p.channel = onProgress; return never(); },
      zel_download: ({ path, onProgress }) => {
        if (options.downloaded !== null) {
          const text = options.downloaded || projectText([{ name: 'admin', password: 'pw' }]);
          p.projects.set(path, text);
          p.host.files.set(path, text);
        }
        p.channel = onProgress;
        return never();
      },
    }, options.commands),
  }));
  opened.push(p);
  const w = p.window;
  w.ServerTransfers.MD5_WAIT = 30;
  w.ServerTransfers.SERIAL_WAIT = 30;
  w.ServerTransfers.GUARDIAN_WAIT = 30;
  p.win = w.presenter.windows.databaseManager.type;
  p.$db = p.$('#databaseManager');
  p.messages = [];
  const loader = w.presenter.windows.loader.type;
  const show = loader.show.bind(loader);
  loader.show = (params) => { p.messages.push(params && params.message); return show(params); };
  p.errors = [];
  const zelError = w.zelError;
  w.zelError = (text, cb) => { p.errors.push(String(text)); return zelError(text, cb); };
  p.state = (text) => p.host.emit('zel://connection', { connection: text });
  p.count = (name) => p.host.invoked(name).length;
  p.guardian = () => p.host.invoked('zel_guardian').map((i) => i.args.command);
  p.loaderOpen = () => p.$('#loader').dialog('isOpen');
  return p;
}

async function submit(p, command, password = 'pw') {
  p.win.show({ command });
  p.$db.find('.zm-db-address').val('127.0.0.1');
  p.$db.find('.zm-db-user').val('admin');
  p.$db.find('.zm-db-password').val(password);
  p.win.submit();
  await settle();
}

// An upload up to the point where the host streams records.
async function startUpload(p) {
  await submit(p, 'upload');
  p.state('Connecting');
  p.state('Connection Ready');
  await until(() => p.channel);
}

const uploadCases = [
  {
    name: 'a project equal to the server\'s still runs the whole sequence and restarts the logic',
    records: [record(0, true, { GetInfo: 'Same, upload not necessary' })],
    messages: ['Connecting', 'Saving', 'Checking', 'Uploading'], errors: [],
  },
  {
    name: '100 before the end shows "Optimizing" once',
    records: [record(40, false), record(100, false), record(100, false), record(100, true)],
    messages: ['Connecting', 'Saving', 'Checking', 'Uploading', 'Optimizing'], errors: [],
  },
  {
    name: 'a host that never reports 100 before the end never shows "Optimizing"',
    records: [record(50, false), record(100, true)],
    messages: ['Connecting', 'Saving', 'Checking', 'Uploading'], errors: [],
  },
  {
    name: 'a transfer error shows one message: "Upload error" and the host\'s text as text on the next line',
    records: [record(0, true, { GetError: 1, GetInfo: 'ZELUpload: <b>refused</b>', status: 'error' })],
    messages: ['Connecting', 'Saving', 'Checking', 'Uploading'], errors: ['Upload error\nZELUpload: <b>refused</b>'],
  },
  {
    name: 'an error status alone shows "Upload error"',
    records: [record(0, true, { status: 'error' })],
    messages: ['Connecting', 'Saving', 'Checking', 'Uploading'], errors: ['Upload error'],
  },
  {
    name: 'a server that answers neither the MD5 nor the serial still gets the upload and one disconnect',
    md5: null, serial: null,
    records: [record(100, true)],
    messages: ['Connecting', 'Saving', 'Checking', 'Uploading'], errors: [],
  },
  {
    name: 'records after the end change nothing',
    records: [record(100, true), record(0, true, { GetError: 1, GetInfo: 'late', status: 'error' })],
    messages: ['Connecting', 'Saving', 'Checking', 'Uploading'], errors: [],
  },
];

for (const c of uploadCases) {
  test(`upload: ${c.name}`, async () => {
    const p = await transferPage({ md5: c.md5, serial: c.serial });
    await startUpload(p);
    assert.deepEqual(p.guardian(), ['-stop mono | kill $(pidof mono)']);
    assert.equal(p.window.zelDesk.ZELGetHeartBeatTimeOut(), '180000');
    assert.equal(p.saves.length, 1);
    assert.equal(p.saves[0].path, UPLOAD);
    assert.equal(p.loginOpen(), false);
    for (const r of c.records) p.channel.send(r);
    await settle();
    assert.deepEqual(p.guardian(), ['-stop mono | kill $(pidof mono)', '-start mono']);
    assert.deepEqual(plain(p.messages), c.messages);
    assert.deepEqual(p.errors, c.errors);
    assert.equal(p.loaderOpen(), false);
    assert.equal(p.$('#loader .zm-loader-label').text(), 'Loading...');
    assert.ok(p.host.opCalls('deleteAbsoluteFile').some((o) => o.args[0] === UPLOAD));
    await until(() => p.count('zel_disconnect') === 1);
    await sleep(80);
    assert.equal(p.count('zel_disconnect'), 1, 'one disconnect after the upload');
    assert.equal(p.count('zel_connect'), 1, 'no reconnect: there was no connection before');
    assert.equal(p.prefs.store.currentProject, undefined, 'the temporary save is no current project');
    assert.equal(p.window.zelserial, c.serial === null ? undefined : 'SER-9');
    assert.equal(p.window.model['project/md5'], '0000000000000000');
  });
}

test('upload: a connection dropped in the middle gives one message, and the logic starts again once the connection is back', async () => {
  const p = await transferPage();
  await startUpload(p);
  p.state('Connection State Disconnected: stream error');
  p.channel.send(record(10, true, { GetError: 1, GetInfo: 'disconnected: stream error', status: 'error' }));
  await settle();
  assert.deepEqual(p.errors, ['Upload error\ndisconnected: stream error']);
  assert.deepEqual(p.guardian(), ['-stop mono | kill $(pidof mono)'], 'nothing can be sent while the connection is down');
  assert.equal(p.count('zel_disconnect'), 0);
  p.state('Connection Ready');
  await until(() => p.count('zel_disconnect') === 1);
  assert.deepEqual(p.guardian(), ['-stop mono | kill $(pidof mono)', '-start mono']);
  assert.deepEqual(p.errors, ['Upload error\ndisconnected: stream error'], 'one message');
});

test('upload: a second start while one runs is ignored; a refused login starts nothing and leaves the way open', async () => {
  const p = await transferPage();
  await submit(p, 'upload');
  p.win.transfers.upload({ address: '127.0.0.1', port: '18000', user: 'admin', password: 'pw' });
  assert.equal(p.count('zel_connect'), 1);
  p.state('Connection State Authentication Failed');
  await settle();
  assert.equal(p.$db.find('.zm-db-error').text(), 'Connection State Authentication Failed');
  assert.equal(p.loginOpen(), true);
  assert.equal(p.loaderOpen(), false);
  assert.equal(p.count('zel_disconnect'), 1);
  assert.equal(p.saves.length, 0);
  assert.deepEqual(p.guardian(), []);
  p.win.submit();
  assert.equal(p.count('zel_connect'), 2, 'a new upload can start');
});

test('upload: a save that fails shows its error, disconnects and sends nothing', async () => {
  const p = await transferPage({ ops: { saveProject: () => JSON.stringify({ status: 'error', message: 'disk full' }) } });
  await submit(p, 'upload');
  p.state('Connection Ready');
  await settle();
  assert.deepEqual(p.errors, ["Can't save current project"]);
  assert.equal(p.count('zel_database_md5'), 0);
  assert.equal(p.count('zel_upload'), 0);
  assert.equal(p.count('zel_disconnect'), 1);
  assert.equal(p.loaderOpen(), false);
});

test('upload: Cancel restarts the logic, restores the earlier connection, and the cancelled upload stays silent', async () => {
  const p = await transferPage();
  p.state('Connection Ready');  // connected before the upload
  await startUpload(p);
  p.channel.send(record(30, false));
  const connects = p.count('zel_connect');
  p.$('#loader .zm-loader-cancel').trigger('click');
  await until(() => p.count('zel_disconnect') === 1);
  assert.deepEqual(p.guardian(), ['-stop mono | kill $(pidof mono)', '-start mono']);
  assert.equal(p.count('zel_connect'), connects + 1, 'reconnected with the last parameters');
  assert.deepEqual(plain(p.host.invoked('zel_connect').at(-1).args), { ip: '127.0.0.1', port: '18000', user: 'admin', password: 'pw' });
  assert.equal(p.loaderOpen(), false);
  assert.equal(p.window.model.bWasConnect, false);
  p.state('Connection Ready');
  // the host ends the cut transfer with an error record
  p.channel.send(record(30, true, { GetError: 1, GetInfo: 'Disconnected', status: 'error' }));
  await sleep(80);
  assert.deepEqual(p.errors, []);
  assert.equal(p.count('zel_disconnect'), 1, 'nothing drops the restored connection');
  assert.equal(p.window.zelDesk.ZELIsConnected(), 'true');
});

// ---- download ------------------------------------------------------------------------------------

async function startDownload(p, password = 'pw') {
  await submit(p, 'download', password);
  p.state('Connection Ready');
  await settle();
}

const downloadCases = [
  {
    name: 'the received project opens with the default icon set and is kept for the reopen',
    downloaded: projectText([{ name: 'admin', password: 'pw' }], { Application: { version: '3.1', path: '/srv/house.zel', icon: 'app/resource/0/a.png' } }),
    records: [record(40, false), record(100, true)],
    opened: true, kept: true, errors: [],
  },
  {
    name: 'autoconnect brings the connection back after the download',
    prefs: { autoconnect: true }, records: [record(100, true)], opened: true, kept: true, errors: [], reconnects: 1,
  },
  {
    name: 'a host error shows "Download error" and opens nothing',
    downloaded: null, records: [record(0, true, { GetError: 1, GetInfo: 'ZELDownload: md5', status: 'error' })],
    opened: false, kept: false, errors: ['Download error'],
  },
  {
    name: 'a file the host cannot open shows "Can\'t load project" and keeps no copy',
    ops: { loadProject: () => JSON.stringify({ status: 'error', message: 'not a database' }) },
    records: [record(100, true)], opened: false, kept: false, errors: ["Can't load project"],
  },
  {
    name: 'an empty project text shows "Database corrupted"',
    ops: (p) => ({ loadProject: ([file]) => {
      p().host.files.set(`${APP}/data/project/project.data`, '');
      return JSON.stringify({ status: 'ok', path: file, name: 'temp_download.zel' });
    } }), records: [record(100, true)], opened: false, kept: true, errors: ['Database corrupted'],
  },
];

for (const c of downloadCases) {
  test(`download: ${c.name}`, async () => {
    let ref;
    const p = ref = await transferPage({ downloaded: c.downloaded, prefs: c.prefs, ops: typeof c.ops === 'function' ? c.ops(() => ref) : c.ops });
    let json;
    const load = p.app.loadProject.bind(p.app);
    p.app.loadProject = (j, path) => { json = JSON.stringify(j); return load(j, path); };
    await startDownload(p);
    await until(() => p.channel);
    assert.equal(p.host.invoked('zel_download')[0].args.path, DOWNLOAD);
    for (const r of c.records) p.channel.send(r);
    await settle();
    assert.deepEqual(p.errors, c.errors);
    assert.deepEqual(plain(p.messages), ['Connecting', 'Downloading']);
    assert.equal(p.loaderOpen(), false);
    assert.equal(p.$('#loader .zm-loader-label').text(), 'Loading...');
    assert.equal(p.componentNames().includes('Hall'), c.opened);
    assert.equal(p.host.files.has(DOWNLOAD), false, 'the received file is removed');
    assert.equal(p.host.files.has(KEPT), c.kept);
    assert.equal(p.count('zel_disconnect'), 1);
    assert.equal(p.count('zel_connect') - 1, c.reconnects || 0);
    if (c.opened) {
      assert.deepEqual(plain(p.prefs.store.lastProject), { projectName: 'last_download.zel', projectPath: KEPT, download: true,
        address: '127.0.0.1', port: '18000', user: 'admin', serial: '' });
      assert.equal(p.prefs.store.connectedUser, 'admin');
    } else {
      assert.equal(p.prefs.store.lastProject, undefined);
    }
    if (c.downloaded) {
      assert.ok(json.includes('ZELIcons/a.png') && !json.includes('app/resource/0'), json);
      assert.equal(p.model.path, '/srv/house.zel');
    }
  });
}

test('download: declining the discard question keeps the project and restores only the earlier connection', async (t) => {
  for (const c of [{ name: 'not connected before, autoconnect on', before: false, reconnects: 0 },
    { name: 'connected before', before: true, reconnects: 1 }]) {
    await t.test(c.name, async () => {
      const p = await transferPage({ prefs: { autoconnect: true } });
      p.app.loadProject(p.window.JSON.parse(projectText([{ name: 'admin', password: 'pw' }])), '/x/mine.zel');
      if (c.before) p.state('Connection Ready');
      await startDownload(p);
      await until(() => p.$('#confirm').dialog('isOpen'));
      const connects = p.count('zel_connect');
      p.$('#confirm').parent().find('.zm-confirm-cancel').trigger('click');
      await settle();
      assert.equal(p.count('zel_download'), 0);
      assert.ok(p.componentNames().includes('Hall'));
      assert.equal(p.model.path, '/x/mine.zel');
      assert.equal(p.count('zel_disconnect'), 1);
      assert.equal(p.count('zel_connect') - connects, c.reconnects);
      assert.equal(p.loaderOpen(), false);
    });
  }
});

test('download: a launch reopen the server refuses shows the window with the error; an unreachable one opens the kept copy', async (t) => {
  const cases = [
    { name: 'refused password', state: 'Connection State Authentication Failed', window: true, kept: false },
    { name: 'unreachable server', state: 'Can Not Reach The Host', window: false, kept: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const p = await transferPage({
        projects: { [KEPT]: projectText([{ name: 'admin', password: 'pw' }]) },
        prefs: { reopenSavePassword: true, reopenLastProject: true,
          lastProject: { projectName: 'last_download.zel', projectPath: KEPT, download: true, address: '10.0.0.1', port: '18000', user: 'admin', serial: '' },
          connectionHistory: [{ address: '10.0.0.1', port: '18000', name: '', user: 'admin', password: 'pw', serial: '', time: 1 }] },
      });
      assert.equal(p.app.reopenLastProject(), true);
      await settle();
      assert.equal(p.count('zel_connect'), 1, 'submitted without the form');
      assert.equal(p.loginOpen(), false);
      p.state(c.state);
      const keptOpened = () => p.host.opCalls('loadProjectConfig').some((o) => o.args[0] === KEPT);
      if (c.kept) await until(keptOpened);
      else await sleep(200);
      assert.equal(keptOpened(), c.kept);
      if (c.window) {
        assert.equal(p.loginOpen(), true);
        assert.equal(p.$db.dialog('option', 'title'), 'Download from server');
        assert.equal(p.$db.find('.zm-db-error').text(), c.state);
        assert.equal(p.loaderOpen(), false);
      } else {
        await until(() => p.loginOpen());
        assert.equal(p.$db.dialog('option', 'title'), 'Load');
      }
    });
  }
});
