'use strict';
// The update check and the update window in the real scripts: manifests come from an HTTP server on
// 127.0.0.1, through the host's web_get in the program (the host stand-in fetches for it) and through fetch
// in a plain browser.
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const path = require('node:path');
const { makePage, until, settle, JQUERY } = require('./harness');

const JQUERY_UI = path.join(__dirname, '..', '..', 'node_modules', 'jquery-ui', 'dist', 'jquery-ui.js');
const CORE = [JQUERY, 'js/classes/ZelDeskShim.js', 'js/classes/AppUpdate.js'];
const WINDOW = [JQUERY_UI, 'js/Presenter/Window.js', 'js/Presenter/Window-appUpdate.js'];

// A manifest server: routes map a path to {status, body} or to 'hang' (never answers).
async function manifestServer(routes) {
  const requests = [];
  const hanging = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const r = routes[req.url];
    if (r === 'hang') { hanging.push(res); return; }
    if (!r) { res.writeHead(404, 'Not Found'); res.end('missing'); return; }
    res.writeHead(r.status || 200, { 'Content-Type': 'application/json' });
    res.end(typeof r.body === 'string' ? r.body : JSON.stringify(r.body));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}/dl`;
  return {
    base, requests,
    close: () => new Promise((resolve) => {
      for (const res of hanging) res.destroy();
      server.close(resolve);
    }),
  };
}

function source(base, extra = {}) {
  return JSON.stringify(Object.assign({
    url: base + '/', manifest: 'version.json', oem: 'halvec', filePrefix: 'halvec-manager',
    packages: {
      windows: ['windows-x86_64/halvec-manager-setup.exe'], mac: ['darwin-arm64/halvec-manager.dmg'],
      linux: ['linux-x86_64/halvec-manager.deb', 'linux-x86_64/halvec-manager.rpm', 'linux-x86_64/halvec-manager.AppImage'],
    },
    timeout: 2000, startupDelay: 10,
  }, extra));
}

// The host's web_get, as the program answers it: the body text, or a rejection.
async function webGet({ url }) {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`WEBGet ${url}: HTTP status ${res.status}`);
  return res.text();
}

// options: program (default true: page API and host), target (the host's update target or null), platform,
// version (installed), source (text of info/update.json), commands (more host commands), window (load the window).
function page(o = {}) {
  const program = o.program !== false;
  const commands = Object.assign({
    web_get: webGet,
    update_current_version: () => (o.target === undefined ? null : o.target),
  }, o.commands);
  const p = makePage(CORE.concat(o.window ? WINDOW : []), {
    halvec: program,
    commands,
    assets: { 'info/update.json': o.source === undefined ? null : o.source },
    html: '<!DOCTYPE html><html><head></head><body><div id="appUpdate"></div></body></html>',
    before: (w) => {
      Object.defineProperty(w.navigator, 'platform', { get: () => (o.platform === undefined ? 'Linux x86_64' : o.platform) });
      if (!program) w.fetch = (url, init) => fetch(url, init);
      w.open = (url, target, features) => { (w.opened = w.opened || []).push([url, target, features]); };
    },
  });
  const u = p.window.AppUpdate;
  u.configure({ version: () => (o.version === undefined ? '7.4.9' : o.version) });
  const statuses = [];
  u.onChange((d) => statuses.push(d.status));
  return Object.assign(p, { u, statuses });
}

// Values of the page's realm as plain values of this one.
const plain = (x) => JSON.parse(JSON.stringify(x));

const TARGET = {
  version: '0.1.0', platform: 'linux-x86_64', file: 'halvec-manager.AppImage',
  url: 'https://example.invalid/dl/linux-x86_64/halvec-manager.AppImage', installable: true,
};

test('versions are compared by their first three numbers', async () => {
  const p = page();
  const { u } = p;
  assert.deepEqual(plain(u.versionParts('6.5.37')), [6, 5, 37]);
  assert.deepEqual(plain(u.versionParts('7.4-rc1')), [7, 4, 1]);
  assert.deepEqual(plain(u.versionParts('v1..2.3.4')), [1, 2, 3]);
  const cases = [
    ['7.4.10', '7.4.9', true], ['7.5', '7.4.9', true], ['7.4.2', '7.4.2', false], ['7.4', '7.4.0', false],
    ['7.4.9', '7.4.10', false], ['8', '7.99.99', true], ['7.4.3', 'n.d.', false], ['7.4.3', '', false],
    ['', '7.4.3', false], [null, '7.4.3', false],
  ];
  for (const [a, b, want] of cases) assert.equal(u.isNewer(a, b), want, `${a} > ${b}`);
});

test('a check reads the platform manifest and names the result', async (t) => {
  const srv = await manifestServer({
    '/dl/linux-x86_64/version.json': { body: { halvec: '7.4.10', other: '9.0.0' } },
    '/dl/windows-x86_64/version.json': { body: { halvec: '7.5' } },
    '/dl/linux-x86_64/equal.json': { body: { halvec: '7.4.2' } },
    '/dl/linux-x86_64/none.json': { body: { other: '9.9.9' } },
    '/dl/linux-x86_64/number.json': { body: { halvec: 8 } },
    '/dl/linux-x86_64/text.json': { body: '<html>not json</html>' },
    '/dl/linux-x86_64/list.json': { body: '["halvec", "9.0"]' },
    '/dl/linux-x86_64/slow.json': 'hang',
  });
  t.after(() => srv.close());
  const cases = [
    { name: 'program, newer patch number', want: true, status: 'available', latest: '7.4.10' },
    { name: 'plain browser on Windows', program: false, platform: 'Win32', want: true, status: 'available', latest: '7.5',
      path: '/dl/windows-x86_64/version.json' },
    { name: 'plain browser on Linux', program: false, want: true, status: 'available', latest: '7.4.10' },
    { name: 'the target names the platform', target: TARGET, platform: 'SunOS', want: true, status: 'available' },
    { name: 'same version', manifest: 'equal.json', version: '7.4.2', want: false, status: 'idle', latest: '7.4.2' },
    { name: 'installed version unknown', version: 'n.d.', want: false, status: 'idle', latest: '7.4.10' },
    { name: 'installed version empty', version: '', want: false, status: 'idle' },
    { name: 'edition missing from the manifest', manifest: 'none.json', want: false, status: 'idle', latest: null },
    { name: 'edition version not a text', manifest: 'number.json', want: false, status: 'idle', latest: null },
    { name: 'manifest not JSON', manifest: 'text.json', status: 'error', detail: /not JSON/ },
    { name: 'manifest not an object', manifest: 'list.json', status: 'error', detail: /not a JSON object/ },
    { name: 'manifest missing, program', manifest: 'gone.json', status: 'error', detail: /404/ },
    { name: 'manifest missing, plain browser', program: false, manifest: 'gone.json', status: 'error', detail: /Not Found 404/ },
    { name: 'no answer in time, program', manifest: 'slow.json', timeout: 80, status: 'error', detail: /no answer within 80 ms/ },
    { name: 'no answer in time, plain browser', program: false, manifest: 'slow.json', timeout: 80, status: 'error',
      detail: /no answer within 80 ms/ },
    { name: 'no platform', program: false, platform: 'SunOS', status: 'error', detail: /no published build for SunOS/, asks: 0 },
    { name: 'source without url', noUrl: true, status: 'error', detail: /has no url or manifest/, asks: 0 },
    { name: 'source not readable', source: null, status: 'error', detail: /has no url or manifest/, asks: 0 },
  ];
  for (const c of cases) {
    const extra = { manifest: c.manifest || 'version.json', timeout: c.timeout || 2000 };
    if (c.noUrl) extra.url = '';
    const text = c.source === null ? null : source(srv.base, extra);
    const p = page({ program: c.program, platform: c.platform, version: c.version, target: c.target, source: text });
    const before = srv.requests.length;
    const answer = await p.u.check();
    const d = p.u.data;
    assert.equal(d.status, c.status, c.name);
    assert.deepEqual(p.statuses, ['checking', c.status], c.name);
    if (c.status === 'error') {
      assert.equal(answer, false, c.name);
      assert.equal(d.error, 'Update check failed', c.name);
      assert.equal(d.failedAction, 'check', c.name);
      assert.match(p.logs.warn.join('\n'), /Update check failed:/, c.name);
      assert.match(p.logs.warn.join('\n'), c.detail, c.name);
      assert.equal(d.lastCheckTimestamp, null, c.name);
    } else {
      assert.equal(answer, c.want, c.name);
      assert.equal(d.error, null, c.name);
      assert.equal(typeof d.lastCheckTimestamp, 'number', c.name);
      if ('latest' in c) assert.equal(d.latestVersion, c.latest, c.name);
    }
    if (c.asks !== undefined) assert.equal(srv.requests.length - before, c.asks, c.name);
    else assert.equal(srv.requests[srv.requests.length - 1], c.path || `/dl/linux-x86_64/${extra.manifest}`, c.name);
    if (c.program !== false) {
      assert.equal(p.host.invoked('web_get').length, c.asks === 0 ? 0 : 1, `${c.name}: through the host`);
    }
    if (c.source === null) assert.match(p.logs.warn.join('\n'), /info\/update.json not loaded: Not Found/);
  }
});

test('checks started together share one request; "zel:ui-ready" twice schedules one check', async (t) => {
  const srv = await manifestServer({ '/dl/linux-x86_64/version.json': { body: { halvec: '7.4.10' } } });
  t.after(() => srv.close());
  const p = page({ source: source(srv.base) });
  const first = p.u.check();
  const second = p.u.check();
  assert.equal(first, second);
  assert.deepEqual(await Promise.all([first, second]), [true, true]);
  assert.equal(srv.requests.length, 1);
  // a check after that one is a new request
  await p.u.check();
  assert.equal(srv.requests.length, 2);

  const q = page({ source: source(srv.base, { startupDelay: 30 }) });
  const doc = q.window.document;
  doc.dispatchEvent(new q.window.Event('zel:ui-ready'));
  doc.dispatchEvent(new q.window.Event('zel:ui-ready'));
  assert.equal(q.host.invoked('web_get').length, 0, 'the start-up check waits for its delay');
  await until(() => q.u.data.status === 'available');
  doc.dispatchEvent(new q.window.Event('zel:ui-ready'));
  await new Promise((r) => setTimeout(r, 80));
  assert.equal(q.host.invoked('web_get').length, 1);
  assert.deepEqual(q.statuses, ['checking', 'available']);
});

test('the target comes from the host at load; its absence only takes away the install path', async () => {
  const cases = [
    { name: 'host names a target', target: TARGET, can: true, warn: false },
    { name: 'host names none', target: null, can: false, warn: false },
    { name: 'command not found', fails: 'command not found: update_current_version', can: false, warn: false },
    { name: 'host fails', fails: 'info/update.json is not in the bundle', can: false, warn: true },
    { name: 'plain browser', program: false, can: false, warn: false },
  ];
  for (const c of cases) {
    const commands = c.fails ? { update_current_version: () => { throw new Error(c.fails); } } : {};
    const p = page({ program: c.program, target: c.target, commands });
    await settle();
    if (c.program !== false) assert.equal(p.host.invoked('update_current_version').length, 1, c.name);
    assert.equal(p.u.canInstall(), c.can, c.name);
    assert.equal(/Update target unavailable/.test(p.logs.warn.join('\n')), c.warn, c.name);
  }
});

test('download, cancel, install and retry drive the host and the state', async () => {
  // Each host answer: a list of progress records, then the path or a rejection; `cancelable` waits for update_cancel.
  const cases = [
    { name: 'download with a length', records: [{ downloaded: 0, progress: 0, total: 10 }, { downloaded: 5, progress: 0.504, total: 10 },
      { downloaded: 10, progress: 1, total: 10 }], path: '/c/updates/halvec-manager.AppImage',
      progress: [0, 50, 100], status: 'ready' },
    { name: 'no announced length', records: [{ downloaded: 0, progress: -1, total: 0 }, null, '', { downloaded: 9, progress: -1, total: 0 }],
      path: '/c/u/p.AppImage', progress: [-1, -1], status: 'ready' },
    { name: 'records as JSON text', records: ['{"downloaded":1,"progress":0.25,"total":4}'], path: '/p', progress: [25], status: 'ready' },
    { name: 'refused', records: [], error: 'HTTP status 404 for url (https://h/x)', status: 'error', message: 'Download failed' },
    { name: 'cancelled', records: [{ downloaded: 0, progress: 0, total: 10 }], cancelable: true, status: 'available' },
  ];
  for (const c of cases) {
    let rejectDownload;
    const commands = {
      update_download: ({ onProgress }) => {
        for (const r of c.records) onProgress.send(r);
        if (c.cancelable) return new Promise((_, reject) => { rejectDownload = reject; });
        if (c.error) throw new Error(c.error);
        return c.path;
      },
      update_cancel: () => { if (rejectDownload) rejectDownload(new Error('CANCELED')); return null; },
    };
    const srv = await manifestServer({ '/dl/linux-x86_64/version.json': { body: { halvec: '7.4.10' } } });
    const p = page({ target: TARGET, commands, source: source(srv.base) });
    await p.u.check();
    await srv.close();
    const seen = [];
    p.u.onChange((d) => { if (d.status === 'downloading') seen.push(d.progress); });
    const done = p.u.update();
    assert.equal(p.u.data.status, 'downloading', c.name);
    assert.equal(await p.u.update(), false, `${c.name}: a second download while busy does nothing`);
    if (c.cancelable) {
      await p.u.cancel();
    }
    await done;
    const d = p.u.data;
    assert.equal(d.status, c.status, c.name);
    if (c.progress) assert.deepEqual(seen.slice(1), c.progress, c.name);
    if (c.status === 'ready') {
      assert.equal(d.downloadedPath, c.path, c.name);
      assert.equal(d.progress, 100, c.name);
    } else {
      assert.equal(d.progress, 0, c.name);
      assert.equal(d.downloadedPath, null, c.name);
    }
    assert.equal(d.error, c.message || null, c.name);
    if (c.status === 'error') {
      assert.equal(d.failedAction, 'download', c.name);
      assert.match(p.logs.warn.join('\n'), new RegExp('Update download failed: ' + c.error.replace(/[()]/g, '\\$&')), c.name);
      await p.u.retry();
      assert.equal(p.host.invoked('update_download').length, 2, `${c.name}: retry downloads again`);
    }
  }
});

test('install hands the downloaded package to the host; a refusal can be retried', async () => {
  let refuse = true;
  const commands = {
    update_download: () => '/c/updates/halvec-manager.AppImage',
    update_install: () => { if (refuse) throw new Error('update package x: SHA-256 does not match the published value'); return null; },
  };
  const p = page({ target: TARGET, commands, source: source('http://127.0.0.1:9') });
  await settle();
  assert.equal(await p.u.install(), false, 'nothing downloaded: nothing to install');
  assert.equal(p.host.invoked('update_install').length, 0);
  await p.u.update();
  await p.u.install();
  assert.equal(p.u.data.status, 'error');
  assert.equal(p.u.data.error, 'Installation failed');
  assert.equal(p.u.data.failedAction, 'install');
  assert.match(p.logs.warn.join('\n'), /Update install failed: .*SHA-256 does not match/);
  refuse = false;
  await p.u.retry();
  assert.equal(p.u.data.status, 'installing');
  assert.deepEqual(plain(p.host.invoked('update_install').map((i) => i.args)), [
    { path: '/c/updates/halvec-manager.AppImage' }, { path: '/c/updates/halvec-manager.AppImage' }]);
  assert.equal(p.host.invoked('update_download').length, 1);
});

test('manual downloads: the target, else the packages of the operating system', async () => {
  const base = 'http://127.0.0.1:9/dl';
  const cases = [
    { name: 'with a target', target: TARGET, want: [['', TARGET.url]] },
    { name: 'Linux', want: [['.deb', `${base}/linux-x86_64/halvec-manager.deb`], ['.rpm', `${base}/linux-x86_64/halvec-manager.rpm`],
      ['.AppImage', `${base}/linux-x86_64/halvec-manager.AppImage`]] },
    { name: 'Windows', platform: 'Win32', want: [['', `${base}/windows-x86_64/halvec-manager-setup.exe`]] },
    { name: 'Mac', platform: 'MacIntel', want: [['', `${base}/darwin-arm64/halvec-manager.dmg`]] },
    { name: 'other system', platform: 'SunOS', want: [] },
  ];
  for (const c of cases) {
    const p = page({ target: c.target, platform: c.platform, source: source(base) });
    await settle();
    assert.deepEqual(plain(p.u.packages().map((x) => [x.label, x.url])), c.want, c.name);
  }
  // A download opens the system browser through the host, else a new browser window.
  const p = page({ source: source(base) });
  p.u.download(`${base}/linux-x86_64/halvec-manager.deb`);
  await settle();
  assert.deepEqual(plain(p.host.invoked('open_browser').map((i) => i.args)), [{ url: `${base}/linux-x86_64/halvec-manager.deb` }]);
  const b = page({ program: false, source: source(base) });
  b.u.download(`${base}/x.deb`);
  assert.deepEqual(plain(b.window.opened), [[`${base}/x.deb`, '_blank', 'noopener']]);
});

// ---- the window ----

async function windowPage(o) {
  const p = page(Object.assign({ window: true }, o));
  p.asked = [];
  p.window.eval(`window.appUpdateWindow = new Window(new WindowAppUpdate({ update: AppUpdate,
    translate: function (t) { return t; },
    confirmDiscard: function (action) { window.discardAsked = (window.discardAsked || 0) + 1; action(); } }), 'appUpdate');
    appUpdateWindow.assignWindow('appUpdate');`);
  p.w = p.window.appUpdateWindow;
  p.$ = p.window.jQuery;
  await until(() => p.$('#appUpdate').hasClass('app-update'));
  return p;
}

function view(p) {
  const $ = p.$;
  const $el = $('#appUpdate');
  const visible = (sel) => $el.find(sel).css('display') !== 'none';
  return {
    message: $el.find('.app-update-message').text(),
    tooltip: $el.find('.app-update-message').attr('title'),
    versions: $el.find('.app-update-versions').hasClass('app-update-hidden') ? null : $el.find('.app-update-versions').text(),
    track: !$el.find('.app-update-progress').hasClass('app-update-hidden'),
    width: $el.find('.app-update-progress-bar')[0].style.width,
    unknown: $el.find('.app-update-progress-bar').hasClass('app-update-progress-unknown'),
    packages: plain($el.find('.app-update-package').map(function () { return $(this).text(); }).get()),
    buttons: ['app-update-update', 'app-update-install', 'app-update-abort', 'retry', 'cancel']
      .filter((cls) => visible('.app-update-actions > .' + cls)),
  };
}

test('the window draws each state by its rules', async () => {
  const cases = [
    { name: 'up to date', set: { status: 'idle', latestVersion: '7.4.9' },
      want: { message: 'Up to date', versions: '7.4.9', track: false, buttons: ['cancel'] } },
    { name: 'checking', set: { status: 'checking' }, want: { message: 'Checking for updates...', versions: null, buttons: ['cancel'] } },
    { name: 'available with a target', target: TARGET, set: { status: 'available', latestVersion: '7.4.10' },
      want: { message: 'A new version is available', versions: '7.4.9 \u2192 7.4.10', packages: [], buttons: ['app-update-update', 'cancel'] } },
    { name: 'available in a browser on Linux', set: { status: 'available', latestVersion: '7.4.10' },
      want: { packages: ['.deb', '.rpm', '.AppImage'], buttons: ['cancel'] } },
    { name: 'available in a browser on Windows', platform: 'Win32', set: { status: 'available', latestVersion: '7.4.10' },
      want: { packages: ['Download'], buttons: ['cancel'] } },
    { name: 'downloading', target: TARGET, set: { status: 'downloading', latestVersion: '7.4.10', progress: 40 },
      want: { message: 'Downloading...', versions: '7.4.9 \u2192 7.4.10', track: true, width: '40%', unknown: false, buttons: ['app-update-abort'] } },
    { name: 'downloading without a length', target: TARGET, set: { status: 'downloading', latestVersion: '7.4.10', progress: -1 },
      want: { track: true, width: '100%', unknown: true } },
    { name: 'ready', target: TARGET, set: { status: 'ready', latestVersion: '7.4.10', progress: 100, downloadedPath: '/p' },
      want: { message: 'Ready to install', track: true, width: '100%', unknown: false, buttons: ['app-update-install', 'cancel'] } },
    { name: 'installing', target: TARGET, set: { status: 'installing', latestVersion: '7.4.10', downloadedPath: '/p' },
      want: { message: 'Installing...', track: false, buttons: [] } },
    { name: 'error', set: { status: 'error', latestVersion: '7.4.10', error: 'Download failed' },
      want: { message: 'Download failed', tooltip: 'Download failed', versions: null, track: false, buttons: ['retry', 'cancel'] } },
    { name: 'error without text', set: { status: 'error', error: null }, want: { message: 'Update check failed' } },
    { name: 'installed version unknown', version: '', set: { status: 'idle' }, want: { versions: null } },
    { name: 'a version from the network is text', target: TARGET, set: { status: 'available', latestVersion: '9<b>x</b>' },
      want: { versions: '7.4.9 \u2192 9<b>x</b>' } },
  ];
  for (const c of cases) {
    const p = await windowPage({ target: c.target, platform: c.platform, version: c.version, source: source('http://127.0.0.1:9') });
    await settle();
    Object.assign(p.u.data, c.set);
    p.w.show(undefined, {});
    const got = view(p);
    for (const k of Object.keys(c.want)) assert.deepEqual(got[k], c.want[k], `${c.name}: ${k}`);
    assert.equal(p.$('#appUpdate').find('b').length, 0, `${c.name}: no markup from the record`);
  }
});

test('the window cannot be closed while a download or an install runs', async () => {
  for (const status of ['downloading', 'installing', 'idle', 'ready', 'error']) {
    const p = await windowPage({ target: TARGET, source: source('http://127.0.0.1:9') });
    await settle();
    p.w.show(undefined, {});
    p.u.data.status = status;
    p.w.hide();
    const busy = status === 'downloading' || status === 'installing';
    assert.equal(p.w.isOpen(), busy, status);
    if (busy) {
      p.$('#appUpdate').trigger(p.$.Event('keydown', { keyCode: 27 }));
      assert.equal(p.w.isOpen(), true, `${status}: Escape is refused too`);
    }
  }
});

test('the window\'s buttons run the steps; Install asks first; a check is not run over a ready package', async (t) => {
  const srv = await manifestServer({ '/dl/linux-x86_64/version.json': { body: { halvec: '7.4.10' } } });
  t.after(() => srv.close());
  const commands = { update_download: ({ onProgress }) => { onProgress.send({ downloaded: 1, progress: 0.5, total: 2 }); return '/c/p.AppImage'; },
    update_install: () => null };
  const p = await windowPage({ target: TARGET, commands, source: source(srv.base) });
  await settle();
  p.w.show(undefined, { check: true });
  assert.equal(view(p).message, 'Checking for updates...');
  await until(() => p.u.data.status === 'available');
  assert.deepEqual(view(p).buttons, ['app-update-update', 'cancel']);
  p.$('#appUpdate .app-update-update').trigger('click');
  await until(() => p.u.data.status === 'ready');
  assert.deepEqual(view(p).buttons, ['app-update-install', 'cancel']);
  p.w.show(undefined, { check: true });
  assert.equal(srv.requests.length, 1, 'no new check with a package ready');
  p.$('#appUpdate .app-update-install').trigger('click');
  assert.equal(p.window.discardAsked, 1);
  await until(() => p.host.invoked('update_install').length === 1);
  assert.equal(p.u.data.status, 'installing');
  assert.equal(view(p).buttons.length, 0);

  // Retry repeats a failed check; Close hides the window; a package button opens its address.
  const b = await windowPage({ program: false, source: source(srv.base, { manifest: 'gone.json' }) });
  b.w.show(undefined, { check: true });
  await until(() => b.u.data.status === 'error');
  assert.deepEqual(view(b).buttons, ['retry', 'cancel']);
  b.$('#appUpdate .retry').trigger('click');
  assert.equal(b.u.data.status, 'checking');
  await until(() => b.u.data.status === 'error');
  assert.equal(srv.requests.filter((r) => r.endsWith('gone.json')).length, 2);
  b.$('#appUpdate .cancel').trigger('click');
  assert.equal(b.w.isOpen(), false);
  Object.assign(b.u.data, { status: 'available', latestVersion: '7.4.10' });
  b.w.show(undefined, {});
  b.$('#appUpdate .app-update-package').eq(1).trigger('click');
  assert.deepEqual(plain(b.window.opened), [[`${srv.base}/linux-x86_64/halvec-manager.rpm`, '_blank', 'noopener']]);
});
