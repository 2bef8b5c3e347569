'use strict';
// The web configurator from the real window: a small web server of the test on 127.0.0.1 stands for the server's
// own web page; the test server runs the proxy's board scripts with /bin/sh and curl against it. The page shown in
// the configurator window reports what it can reach back through the proxy.
const { test, before, after } = require('node:test');
const { execFileSync, spawn } = require('node:child_process');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { startApp, invoke, startZelServer, zelTestServer, windowTitles, pollUntil } = require('./harness');

const missing = !fs.existsSync(zelTestServer) && 'build/zel-test-server is not built';
// Another browser of the same engine, for pages of another origin.
const otherBrowser = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', '/usr/libexec/webkit2gtk-4.1/MiniBrowser']
  .find((p) => fs.existsSync(p));
const USER = 'e2e-user';
const PASSWORD = 'e2e-pass';
const TITLE = 'Board Test Page';

// The board's page: a single-page app that routes by location.pathname against <base href="/">; it probes the
// program's schemes and page API, posts what it found to /report, then follows an absolute link to the board's own
// address, as board pages do.
function boardPage(webPort) {
  return `<!doctype html>
<html><head><meta charset="utf-8"><base href="/"><title>${TITLE}</title></head>
<body><h1 id="text">Hello from the board</h1><p id="route"></p>
<script>
(async () => {
  const base = new URL(document.baseURI).pathname;
  const route = location.pathname.startsWith(base) ? location.pathname.slice(base.length) : null;
  document.getElementById('route').textContent = route === '' ? 'Home' : 'Sorry, there is nothing at this address.';
  const r = { title: document.title, text: document.getElementById('text').textContent, origin: location.origin,
    path: location.pathname, route: document.getElementById('route').textContent, pageApi: typeof window.__HALVEC__,
    handler: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halvec) };
  const call = JSON.stringify({ op: 'writeFile', args: ['../project/from-configurator.txt', 'x'] });
  try {
    const res = await fetch('zel://localhost/call', { method: 'POST', body: call });
    r.fetch = 'answered ' + res.status;
  } catch (e) { r.fetch = 'refused ' + e.name; }
  try {
    const x = new XMLHttpRequest();
    x.open('POST', 'zel://localhost/call', false);
    x.send(call);
    r.xhr = 'answered ' + x.status;
  } catch (e) { r.xhr = 'refused ' + e.name; }
  try {
    const res = await fetch('halvec://localhost/index.html');
    r.pageScheme = 'answered ' + res.status;
  } catch (e) { r.pageScheme = 'refused ' + e.name; }
  await fetch('/report?from=first', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(r) });
  location.href = 'http://127.0.0.1:${webPort}/go';
})();
</script></body></html>`;
}

// Reached through the board's redirect from /go; then goes on to the form page by a relative link.
const SECOND = `<!doctype html><html><head><title>Second</title></head><body><script>
fetch('/report?from=second', { method: 'POST', headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ origin: location.origin, path: location.pathname }) }).then(() => { location.href = 'form'; });
</script></body></html>`;

// A board form on a page that withholds its referrer: the engine posts it with "Origin: null".
const FORM = `<!doctype html><html><head><meta name="referrer" content="no-referrer"><title>Form</title></head><body>
<form id="f" method="post" action="form"><input name="mode" value="dhcp"></form>
<script>document.getElementById('f').submit();</script></body></html>`;

// The answer to the form: a sandboxed frame holding a form of its own. The frame's origin is opaque, so the engine
// posts its requests with "Origin: null", marked cross-site, with this page's origin as the Referer.
const SAVED = `<!doctype html><html><head><title>Saved</title></head><body><p>saved</p>
<iframe sandbox="allow-forms allow-scripts" src="framed" width="600" height="160"></iframe></body></html>`;

const FRAMED = `<!doctype html><html><head><title>Framed</title></head><body>
<form id="f" method="post" action="/sandboxed"><input name="channel" value="7"><button>Apply</button></form>
<script>document.getElementById('f').submit();</script></body></html>`;

// Pages of another origin (another loopback server) that post forms to the listener: a plain form, one from a page
// that withholds its referrer, and one from a sandboxed frame.
function elsewherePages(local) {
  const form = (name, target = '_self') => `<form id="f" method="post" action="http://127.0.0.1:${local}/${name}" target="${target}">
<input name="mode" value="static"></form>`;
  const submit = `<script>document.getElementById('f').submit();</script>`;
  return {
    '/': `<!doctype html><html><head><title>Elsewhere</title></head><body>${form('from-elsewhere', 'answer')}
<iframe name="answer"></iframe><iframe src="/no-referrer"></iframe><iframe sandbox="allow-forms allow-scripts" src="/sandboxed"></iframe>
<iframe src="/plain"></iframe>
${submit}</body></html>`,
    '/no-referrer': `<!doctype html><html><head><meta name="referrer" content="no-referrer"></head><body>${form('from-elsewhere-no-referrer')}${submit}</body></html>`,
    '/sandboxed': `<!doctype html><html><body>${form('from-elsewhere-sandboxed')}${submit}</body></html>`,
    // A plain GET load, which carries no Origin.
    '/plain': `<!doctype html><html><body><iframe src="http://127.0.0.1:${local}/from-elsewhere-get"></iframe>
<img src="http://127.0.0.1:${local}/from-elsewhere-img.png"></body></html>`,
  };
}

let app;
let server;
let web;
let local;  // the listener's port once the window is open
const requests = [];
// Reports of the board's pages by name, each a promise of its JSON.
const reports = {};
const reported = {};
for (const name of ['first', 'second', 'form', 'sandboxed']) reports[name] = new Promise((resolve) => (reported[name] = resolve));

function startWeb() {
  return new Promise((resolve) => {
    const srv = http.createServer((req, res) => {
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        requests.push({ method: req.method, url: req.url, headers: req.headers });
        const html = (text) => {
          res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
          res.end(text);
        };
        const from = /^\/report\?from=(\w+)$/.exec(req.url);
        if (req.method === 'GET' && req.url === '/') {
          html(boardPage(srv.address().port));
        } else if (req.method === 'GET' && req.url === '/go') {
          res.writeHead(302, { Location: `http://127.0.0.1:${srv.address().port}/second` });
          res.end();
        } else if (req.method === 'GET' && req.url === '/second') {
          html(SECOND);
        } else if (req.method === 'GET' && req.url === '/form') {
          html(FORM);
        } else if (req.method === 'POST' && req.url === '/form') {
          reported.form({ body, contentType: req.headers['content-type'] });
          html(SAVED);
        } else if (req.method === 'GET' && req.url === '/framed') {
          html(FRAMED);
        } else if (req.method === 'POST' && req.url === '/sandboxed') {
          reported.sandboxed({ body, contentType: req.headers['content-type'] });
          html('<!doctype html><title>Applied</title><p>applied channel 7</p>');
        } else if (req.method === 'POST' && from && reported[from[1]]) {
          reported[from[1]](JSON.parse(body));
          res.writeHead(204);
          res.end();
        } else {
          res.writeHead(404, { 'Content-Type': 'text/plain' });
          res.end('not here');
        }
      });
    });
    srv.listen(0, '127.0.0.1', () => resolve(srv));
  });
}

// A picture of a window of the display found by its title (the configurator window is not the driver's), when
// xwininfo and ImageMagick's import are there.
function windowShot(name, title) {
  try {
    const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', timeout: 5000 });
    const id = tree.split('\n').map((l) => /^\s+(0x[0-9a-f]+) "([^"]*)"/.exec(l)).find((m) => m && m[2] === title);
    if (!id) return;
    const dir = path.join(__dirname, '..', '..', 'build', 'e2e-shots');
    fs.mkdirSync(dir, { recursive: true });
    execFileSync('import', ['-window', id[1], path.join(dir, name)], { timeout: 10000 });
  } catch (_) {}
}

function within(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`${what} within ${ms} ms`)), ms))),
  ]).finally(() => clearTimeout(timer));
}

// The names of the processes holding a TCP socket of 127.0.0.1 that matches: { local } (its local port) or
// { remote } (its peer's port).
function socketHolders({ local, remote }) {
  const hexPort = (text) => parseInt(text.split(':')[1], 16);
  const inodes = new Set();
  for (const line of fs.readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const f = line.trim().split(/\s+/);
    if (f.length < 10) continue;
    if ((local && hexPort(f[1]) === local) || (remote && hexPort(f[2]) === remote)) inodes.add(f[9]);
  }
  const names = new Set();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    let fds;
    try {
      fds = fs.readdirSync(`/proc/${pid}/fd`);
    } catch (_) {
      continue;
    }
    for (const fd of fds) {
      let link;
      try {
        link = fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
      } catch (_) {
        continue;
      }
      const m = /^socket:\[(\d+)\]$/.exec(link);
      if (m && inodes.has(m[1])) {
        try {
          names.add(fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim());
        } catch (_) {}
      }
    }
  }
  return [...names].sort();
}

before(async () => {
  if (missing) return;
  web = await startWeb();
  server = await startZelServer({ user: USER, password: PASSWORD });
  // Debug lines of the proxy, to see its refusals with their reasons.
  app = await startApp({ env: { ZEL_LOG: 'info,halvec_manager_lib=debug' } });
});
after(async () => {
  if (app) await app.stop();
  if (server) await server.stop();
  if (web) web.close();
});

test('without a connection the configurator is refused', { skip: missing }, async () => {
  const r = await invoke(app.driver, 'zel_open_web_configurator', { port: web.address().port });
  assert.deepEqual(r, { ok: false, error: 'A server connection is required to use this function!' });
  assert.equal(requests.length, 0);
});

test('the configurator window shows the board page through the proxy, cut off from the program', { skip: missing }, async () => {
  const webPort = web.address().port;
  const connected = await app.driver.executeAsyncScript(
    `const [args, done] = arguments;
     const timer = setTimeout(() => done('timed out'), 10000);
     window.__HALVEC__.listen('zel://connection', (e) => {
       if (e.payload && e.payload.connection === 'Connection Ready') { clearTimeout(timer); done('ready'); }
     }).then(() => window.__HALVEC__.invoke('zel_connect', args))
       .catch((e) => { clearTimeout(timer); done('refused ' + e); });`,
    { ip: '127.0.0.1', port: String(server.port), user: USER, password: PASSWORD },
  );
  assert.equal(connected, 'ready');

  const opened = await invoke(app.driver, 'zel_open_web_configurator', { port: webPort });
  assert.deepEqual(opened, { ok: true, value: null });

  const found = await within(reports.first, 20000, 'the board page reported');
  local = Number(new URL(found.origin).port);
  assert.equal(found.origin, `http://127.0.0.1:${local}`);
  // The window's URL is the board's own path, so the app's router finds its first page.
  assert.equal(found.path, '/');
  assert.equal(found.route, 'Home');
  assert.notEqual(local, webPort);
  assert.equal(found.title, TITLE);
  assert.equal(found.text, 'Hello from the board');
  // No page API, no message handler, and the program's schemes do not exist in this window.
  assert.equal(found.pageApi, 'undefined');
  assert.equal(found.handler, false);
  assert.match(found.fetch, /^refused /);
  assert.match(found.xhr, /^refused /);
  assert.match(found.pageScheme, /^refused /);
  assert.ok(!fs.existsSync(path.join(app.home.env.ZEL_DATA_ROOT, 'project', 'from-configurator.txt')));
  // The web engine's processes of the window hold neither the listener nor the server connection.
  assert.deepEqual(socketHolders({ local }), ['halvec-manager']);
  assert.deepEqual(socketHolders({ remote: server.port }), ['halvec-manager']);

  // The board page was fetched by the board script (curl on the test server), not by the window itself.
  const page = requests.find((r) => r.method === 'GET' && r.url === '/');
  assert.ok(page, JSON.stringify(requests));
  assert.equal(page.headers.host, `127.0.0.1:${webPort}`);
  assert.match(page.headers['user-agent'] || '', /^curl\//);
  const post = requests.find((r) => r.url === '/report?from=first');
  assert.equal(post.headers['content-type'], 'application/json');

  // The link to the board's own address and the board's redirect both land on the local listener.
  const second = await within(reports.second, 20000, 'the second page reported');
  assert.deepEqual(second, { origin: `http://127.0.0.1:${local}`, path: '/second' });
  // The form of a no-referrer page reaches the board.
  const form = await within(reports.form, 20000, 'the no-referrer form reached the board');
  assert.deepEqual(form, { body: 'mode=dhcp', contentType: 'application/x-www-form-urlencoded' });
  // So does the form of a sandboxed frame on the answer page.
  const sandboxed = await within(reports.sandboxed, 20000, 'the sandboxed frame\'s form reached the board');
  assert.deepEqual(sandboxed, { body: 'channel=7', contentType: 'application/x-www-form-urlencoded' });
  assert.deepEqual(requests.map((r) => `${r.method} ${r.url}`), ['GET /', 'POST /report?from=first', 'GET /go',
    'GET /second', 'POST /report?from=second', 'GET /form', 'POST /form', 'GET /framed', 'POST /sandboxed']);
  assert.doesNotMatch(app.log(), /web proxy: :\d+ refused/);
  // The frame shows the board's answer.
  await pollUntil(() => /POST \/sandboxed -> 200/.test(app.log()), 5000);
  await new Promise((r) => setTimeout(r, 800));  // the frame's paint; the display offers nothing to wait on
  windowShot('web-configurator-sandboxed-form.png', `Web configurator :${webPort}`);
  // The window never reached the board's port itself: every request came from the board script.
  for (const r of requests) assert.match(r.headers['user-agent'] || '', /^curl\//, `${r.method} ${r.url}`);

  // The window on the display carries the configurator's title.
  const titles = windowTitles();
  if (titles.length) assert.ok(titles.includes(`Web configurator :${webPort}`), JSON.stringify(titles));

  // The window came in through the listener's entry, which the board never saw; a client without the window's
  // secret is refused, a guessed one too, and the board sees neither.
  const before = requests.length;
  const direct = await fetch(`http://127.0.0.1:${local}/`);
  assert.equal(direct.status, 403);
  assert.equal(await direct.text(), 'this address serves its configurator window only');
  const guessed = await fetch(`http://127.0.0.1:${local}/.halvec-window/${'0'.repeat(64)}/`, { redirect: 'manual' });
  assert.equal(guessed.status, 403);
  assert.equal(guessed.headers.get('set-cookie'), null);
  assert.equal(requests.length, before);
  await pollUntil(() => /refused "GET" "\/" with 403: no window secret/.test(app.log()), 5000);
  assert.match(app.log(), /refused "GET" "\/\.halvec-window\/\(secret\)\/" with 403: an entry with a secret not of this window/);
  // The secret is never written to the log.
  assert.doesNotMatch(app.log(), /halvec-window\/[0-9a-f]{64}|halvec-window-\d+=/);

  // Asked again, the same window comes forward.
  assert.deepEqual(await invoke(app.driver, 'zel_open_web_configurator', { port: webPort }), { ok: true, value: null });
});

test('a page of another origin cannot drive the board through the listener', { skip: missing }, async () => {
  assert.ok(local, 'the window is open');
  const before = requests.length;
  for (const init of [{}, { method: 'POST', body: 'x' }, { mode: 'no-cors' }, { mode: 'no-cors', method: 'POST', body: 'x' }]) {
    const r = await app.driver.executeAsyncScript(
      `const [url, init, done] = arguments;
       fetch(url, init).then((r) => done({ type: r.type, status: r.status }), (e) => done({ error: e.name }));`,
      `http://127.0.0.1:${local}/`,
      init,
    );
    // An opaque answer at most; the proxy answered without going to the board.
    assert.ok(r.error === 'TypeError' || (r.type === 'opaque' && r.status === 0), `${JSON.stringify(init)}: ${JSON.stringify(r)}`);
  }
  assert.equal(requests.length, before, JSON.stringify(requests.slice(before).map((r) => `${r.method} ${r.url}`)));
});

// Another browser on the display opens a page of another origin (a second loopback server) whose forms post to the
// listener: the listener refuses each, says why in its log, and the board never sees them.
test('forms of a page of another origin are refused', { skip: missing || (!otherBrowser && 'no second browser of the engine') }, async () => {
  assert.ok(local, 'the window is open');
  const pages = elsewherePages(local);
  const served = [];
  const elsewhere = http.createServer((req, res) => {
    served.push(req.url);
    const page = pages[req.url];
    res.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(page || 'not here');
  });
  await new Promise((resolve) => elsewhere.listen(0, '127.0.0.1', resolve));
  const home = fs.mkdtempSync(path.join(app.home.dir, 'other-browser-'));
  const browser = spawn(otherBrowser, [`http://127.0.0.1:${elsewhere.address().port}/`], {
    env: { ...process.env, NO_AT_BRIDGE: '1', HOME: home, XDG_CONFIG_HOME: home, XDG_CACHE_HOME: home, XDG_DATA_HOME: home },
    stdio: 'ignore',
  });
  try {
    const before = requests.length;
    const origin = `http://127.0.0.1:${elsewhere.address().port}`;
    const expected = [
      `refused "POST" "/from-elsewhere" with 403: foreign Origin "${origin}"`,
      // The engine sends "Origin: null" for a page without a referrer, marked same-site (another port, same host).
      'refused "POST" "/from-elsewhere-no-referrer" with 403: Origin null without Sec-Fetch-Site same-origin',
      `refused "POST" "/from-elsewhere-sandboxed" with 403: cross-site from "${origin}"`,
      // Plain GET loads carry no Origin: the window's secret is what they lack.
      'refused "GET" "/from-elsewhere-get" with 403: no window secret',
      'refused "GET" "/from-elsewhere-img.png" with 403: no window secret',
    ];
    await pollUntil(() => expected.every((line) => app.log().includes(line)), 30000, 100);
    assert.deepEqual(served.filter((u) => u !== '/favicon.ico').sort(), ['/', '/no-referrer', '/plain', '/sandboxed']);
    const log = app.log();
    for (const line of expected) assert.ok(log.includes(line), `${line}\n${log.split('\n').filter((l) => l.includes('refused')).join('\n')}`);
    assert.deepEqual(requests.slice(before).map((r) => `${r.method} ${r.url}`), []);
  } finally {
    browser.kill('SIGTERM');
    elsewhere.close();
  }
});

test('after the disconnect the listener still refuses strangers and the configurator is refused', { skip: missing }, async () => {
  assert.ok(local, 'the window is open');
  const ended = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const timer = setTimeout(() => done('timed out'), 10000);
     window.__HALVEC__.listen('zel://connection', (e) => {
       if (e.payload && e.payload.connection === 'Connection State Disconnected') { clearTimeout(timer); done('disconnected'); }
     }).then(() => window.__HALVEC__.invoke('zel_disconnect', {}))
       .catch((e) => { clearTimeout(timer); done('refused ' + e); });`,
  );
  assert.equal(ended, 'disconnected');
  const before = requests.length;
  const res = await fetch(`http://127.0.0.1:${local}/`);
  assert.equal(res.status, 403);
  assert.equal(requests.length, before);
  assert.deepEqual(await invoke(app.driver, 'zel_open_web_configurator', { port: web.address().port }),
    { ok: false, error: 'A server connection is required to use this function!' });
  // Once the program has closed its sockets no process holds the connection (the limit is only a guard).
  await pollUntil(() => socketHolders({ remote: server.port }).length === 0, 5000);
  assert.deepEqual(socketHolders({ remote: server.port }), []);
});
