'use strict';
// The real program under Xvfb: window "main", its page origin, the asset protocol and the page API.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, invoke, windowTitles, pollUntil } = require('./harness');

const root = path.resolve(__dirname, '..', '..');
let app;

// Fetches a URL in the page: { status, type, cors, text }.
function pageFetch(url, init) {
  return app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     fetch(arguments[0], arguments[1] || undefined)
       .then(async (r) => done({ status: r.status, type: r.headers.get('content-type'), text: await r.text() }))
       .catch((e) => done({ error: String(e) }));`,
    url,
    init || null,
  );
}

before(async () => {
  app = await startApp();
});
after(async () => {
  if (app) await app.stop();
});

test('window main shows the start page at the program origin', async () => {
  assert.equal(await app.driver.getTitle(), 'Zel Manager');
  assert.equal(await app.driver.getCurrentUrl(), 'halvec://localhost/index.html');
  assert.deepEqual(await app.driver.executeScript('return [innerWidth, innerHeight]'), [1343, 972]);
});

test('the native title of window main is "Loading..." until the page sets its own', async () => {
  assert.ok(windowTitles().includes('Loading...'), windowTitles().join(' | '));
  assert.deepEqual(await invoke(app.driver, 'set_window_title', { title: 'House A' }), { ok: true, value: null });
  await pollUntil(() => windowTitles().includes('House A'), 5000);
  assert.ok(windowTitles().includes('House A'), windowTitles().join(' | '));
});

test('a title of any length is cut to 300 characters and the program goes on', async () => {
  const cases = [
    { name: 'at the limit', head: 'Edge-', length: 300, shown: 300, cut: false },
    { name: 'one past it', head: 'Past-', length: 301, shown: 299, cut: true },
    { name: '50 MiB', head: 'Huge-', length: 50 * 2 ** 20, shown: 299, cut: true },
  ];
  for (const c of cases) {
    // built in the page: the whole text goes through the page API as a page would send it
    const r = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const t = arguments[0] + 'x'.repeat(arguments[1] - arguments[0].length);
       window.__HALVEC__.invoke('set_window_title', { title: t })
         .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
      c.head, c.length);
    assert.deepEqual(r, { ok: true, value: null }, c.name);
    await pollUntil(() => windowTitles().some((t) => t.startsWith(c.head)), 10000);
    const title = windowTitles().find((t) => t.startsWith(c.head));
    assert.ok(title, `${c.name}: ${windowTitles().join(' | ').slice(0, 500)}`);
    const xs = title.slice(c.head.length).match(/^x*/)[0].length;
    assert.equal(c.head.length + xs, c.shown, c.name);
    assert.equal(title.length > c.shown, c.cut, `${c.name}: the ellipsis follows a cut title`);
  }
  // the program answers as before
  assert.deepEqual(await invoke(app.driver, 'set_window_title', { title: 'House B' }), { ok: true, value: null });
  await pollUntil(() => windowTitles().includes('House B'), 5000);
  assert.ok(windowTitles().includes('House B'));
});

test('the page origin serves the asset table by its rules', async () => {
  const index = fs.readFileSync(path.join(root, 'dist', 'index.html'), 'utf8');
  const svg = fs.readFileSync(path.join(root, 'dist', 'assets', 'halvec mark.svg'), 'utf8');
  const cases = [
    { url: 'assets/halvec%20mark.svg', type: 'image/svg+xml', text: svg },
    { url: '/no/such/file.js', type: 'text/html', text: index },
    { url: '/', type: 'text/html', text: index },
    { url: '/index.html?_=123#x', type: 'text/html', text: index },
  ];
  for (const c of cases) {
    const r = await pageFetch(c.url);
    assert.equal(r.status, 200, c.url);
    assert.equal(r.type, c.type, c.url);
    assert.equal(r.text, c.text, c.url);
  }
});

test('the asset protocol serves an absolute path given by convertFileSrc', async () => {
  const file = path.join(app.home.dir, 'a folder', 'pic one.svg');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, '<svg xmlns="http://www.w3.org/2000/svg"/>');
  const url = await app.driver.executeScript('return window.__HALVEC__.convertFileSrc(arguments[0])', file);
  assert.equal(url, 'asset://localhost/' + encodeURIComponent(file));
  const r = await pageFetch(url);
  assert.equal(r.status, 200);
  assert.equal(r.type, 'image/svg+xml');
  assert.equal(r.text, '<svg xmlns="http://www.w3.org/2000/svg"/>');
  assert.equal((await pageFetch(url + 'x')).status, 404);
});

test('a blocking POST to the bridge scheme gets a JSON answer', async () => {
  const r = await app.driver.executeScript(`
    const xhr = new XMLHttpRequest();
    xhr.open('POST', 'zel://localhost/call', false);
    xhr.send(JSON.stringify({ op: 'noSuchOp', args: [] }));
    return { status: xhr.status, text: xhr.responseText };`);
  assert.equal(r.status, 200);
  assert.equal(typeof JSON.parse(r.text).ok, 'boolean');
});


// The program's schemes answer window main's own page; the asset protocol also takes a request naming no origin
// (a no-cors GET), the other schemes need the program's origin named. A frame of another origin gets nothing.
test('the program schemes answer only requests of the program origin', async () => {
  const file = path.join(app.home.dir, 'origin probe.svg');
  fs.writeFileSync(file, '<svg xmlns="http://www.w3.org/2000/svg"/>');
  const asset = await app.driver.executeScript('return window.__HALVEC__.convertFileSrc(arguments[0])', file);
  const bridge = 'zel://localhost/call';
  const cases = [
    { name: 'asset from the page', url: asset, mode: 'cors', frame: false, out: 'answered' },
    { name: 'asset from the page naming no origin', url: asset, mode: 'no-cors', frame: false, out: 'answered' },
    { name: 'asset from a data: frame', url: asset, mode: 'cors', frame: true, out: 'refused' },
    { name: 'bridge from the page', url: bridge, mode: 'cors', frame: false, out: 'answered' },
    { name: 'bridge from the page naming no origin', url: bridge, mode: 'no-cors', frame: false, out: 'refused' },
    { name: 'bridge from a data: frame', url: bridge, mode: 'cors', frame: true, out: 'refused' },
  ];
  for (const c of cases) {
    const r = await app.driver.executeAsyncScript(
      `const [url, mode, inFrame, done] = arguments;
       const probe = "fetch(" + JSON.stringify(url) + ", { mode: " + JSON.stringify(mode) + " })" +
         ".then(() => 'answered', (e) => 'refused ' + e.name)";
       if (!inFrame) return (0, eval)(probe).then(done);
       const frame = document.createElement('iframe');
       window.addEventListener('message', (e) => { frame.remove(); done(String(e.data)); }, { once: true });
       frame.src = 'data:text/html,' + encodeURIComponent('<script>' + probe + '.then((out) => parent.postMessage(out, "*"));<\\/script>');
       document.body.appendChild(frame);
       setTimeout(() => done('no message'), 5000);`,
      c.url,
      c.mode,
      c.frame,
    );
    assert.equal(r.split(' ')[0], c.out, `${c.name}: ${r}`);
  }
});
test('commands answer through the page API', async () => {
  const cases = [
    { name: 'no_such_command', ok: false, error: 'Command no_such_command not found' },
    { name: 'Exit_app', ok: false, error: 'Command Exit_app not found' },
    { name: 'take_startup_file', ok: true, value: null },
    { name: 'set_window_title', args: { title: 'Start' }, ok: true, value: null },
    {
      name: 'set_window_title',
      ok: false,
      error: 'invalid args `title` for command `set_window_title`: command set_window_title missing required key title',
    },
  ];
  for (const c of cases) {
    const r = await invoke(app.driver, c.name, c.args);
    assert.equal(r.ok, c.ok, c.name);
    if (c.ok) assert.deepEqual(r.value, c.value, c.name);
    else assert.equal(r.error, c.error, c.name);
  }
});

test('an object answer keeps the key order the command set', async () => {
  // The keys are read in the page: the driver's own transport does not keep them in order.
  const keys = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.__HALVEC__.invoke('update_current_version', {}).then((v) => done(Object.keys(v)), (e) => done(String(e)));`);
  assert.deepEqual(keys, ['version', 'platform', 'file', 'url', 'installable']);
});

test('a message without the page API token is refused', async () => {
  const r = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.halvec.postMessage({ cmd: 'take_startup_file', args: '{}' })
      .then((reply) => done(reply), (e) => done({ thrown: String(e) }));`);
  assert.deepEqual(JSON.parse(r), { ok: false, error: 'not allowed' });
});
