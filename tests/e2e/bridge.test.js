'use strict';
// The bridge in the real window: blocking requests of the page reach the handler and get their answers;
// files land in the private data root; a frame of another origin gets nothing.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp } = require('./harness');

let app;
let data;

// One blocking call as the page's shim makes it: the parsed reply and the status.
function call(op, args) {
  return app.driver.executeScript(
    `const xhr = new XMLHttpRequest();
     xhr.open('POST', 'zel://localhost/call', false);
     xhr.send(JSON.stringify({ op: arguments[0], args: arguments[1] }));
     return { status: xhr.status, reply: JSON.parse(xhr.responseText) };`,
    op,
    args,
  );
}

before(async () => {
  app = await startApp();
  data = app.home.env.ZEL_DATA_ROOT;
});
after(async () => {
  if (app) await app.stop();
});

test('first start seeds the project assets under the data root', () => {
  assert.ok(fs.statSync(path.join(data, 'project/assets/icons/halvec/zel-icons.png')).isFile());
  assert.ok(fs.statSync(path.join(data, 'project/assets/pemu-icons/hvac-01')).isFile());
  assert.ok(fs.statSync(path.join(data, 'plugins/downloads')).isDirectory());
});

test('file operations answer the page and reach the disk', async () => {
  const cases = [
    { op: 'writeFile', args: ['../project/e2e.json', '{"a":1}'], reply: { ok: true, value: true } },
    { op: 'readFile', args: ['../project/e2e.json'], reply: { ok: true, value: '{"a":1}' } },
    { op: 'readFile', args: ['../project/missing.json'], reply: { ok: true, value: '' } },
    { op: 'MD5string', args: ['hello'], reply: { ok: true, value: '5d41402abc4b2a76b9719d911017c592' } },
    { op: 'readFile', args: [1], reply: { ok: false, error: 'readFile: missing string arg #0' } },
    { op: 'md5', args: [], reply: { ok: false, error: 'unknown sync op: md5' } },
  ];
  for (const c of cases) {
    const r = await call(c.op, c.args);
    assert.equal(r.status, 200, c.op);
    assert.deepEqual(r.reply, c.reply, `${c.op} ${JSON.stringify(c.args)}`);
  }
  assert.equal(fs.readFileSync(path.join(data, 'project/e2e.json'), 'utf8'), '{"a":1}');
  const escape = await call('readFile', ['../../../etc/passwd']);
  assert.equal(escape.reply.ok, false);
  assert.match(escape.reply.error, /^path escapes data root: /);
});

test('a project saved through the bridge loads back', async () => {
  const file = path.join(app.home.dir, 'saves', 'house.zel');
  fs.mkdirSync(path.join(data, 'project/assets/img/backgrounds'), { recursive: true });
  fs.writeFileSync(path.join(data, 'project/assets/img/backgrounds/bg.png'), 'png bytes');
  const saved = await call('saveProject', ['{"p":1}', file]);
  assert.deepEqual(JSON.parse(saved.reply.value), { status: 'ok', path: file, name: 'house.zel' });
  fs.rmSync(path.join(data, 'project/assets/img/backgrounds/bg.png'));
  const loaded = await call('loadProject', [file, '', '']);
  // the loads answer the status object, the project JSON a text in it
  assert.deepEqual(loaded.reply.value, { status: 'ok', path: file, name: 'house.zel', project: '{"p":1}' });
  assert.equal(fs.readFileSync(path.join(data, 'project/assets/img/backgrounds/bg.png'), 'utf8'), 'png bytes');
  assert.equal(fs.readFileSync(path.join(data, 'project/project.data'), 'utf8'), '{"p":1}');
});

test('a frame of another origin gets nothing from the bridge', async () => {
  const target = path.join(data, 'project/from-frame.txt');
  const r = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const frame = document.createElement('iframe');
     const script = "<script>let out; try { const x = new XMLHttpRequest(); x.open('POST', 'zel://localhost/call', false);" +
       "x.setRequestHeader('Content-Type', 'text/plain');" +
       "x.send(JSON.stringify({op: 'writeFile', args: ['../project/from-frame.txt', 'x']})); out = 'answered ' + x.status + ' ' + x.responseText; }" +
       " catch (e) { out = 'refused ' + e.name; } parent.postMessage(out, '*');<\\/script>";
     window.addEventListener('message', (e) => { frame.remove(); done(String(e.data)); }, { once: true });
     frame.src = 'data:text/html,' + encodeURIComponent(script);
     document.body.appendChild(frame);
     setTimeout(() => done('no message'), 5000);`,
  );
  assert.match(r, /^refused/);
  assert.equal(fs.existsSync(target), false);
});

test('bridge answers are not cached and name only the program origin', async () => {
  const r = await app.driver.executeScript(
    `const x = new XMLHttpRequest();
     x.open('POST', 'zel://localhost/call', false);
     x.send(JSON.stringify({ op: 'getTempPath', args: [] }));
     return { cache: x.getResponseHeader('Cache-Control'), cors: x.getResponseHeader('Access-Control-Allow-Origin') };`,
  );
  assert.deepEqual(r, { cache: 'no-store', cors: 'halvec://localhost' });
});

test('a preflight of the bridge is answered by the bridge itself', async () => {
  const r = await app.driver.executeScript(
    `const x = new XMLHttpRequest();
     x.open('OPTIONS', 'zel://localhost/call', false);
     x.send();
     return { status: x.status, body: x.responseText, methods: x.getResponseHeader('Access-Control-Allow-Methods') };`,
  );
  assert.deepEqual(r, { status: 200, body: '{"ok":true}', methods: 'GET, POST, OPTIONS' });
});

test('hostile bodies are answered with reader faults and the program lives on', async () => {
  const cases = [
    { name: 'a number beyond a double', body: '{"op":"MD5string","args":[1e999]}', error: /^malformed sync call: number out of range at line 1 column 31$/ },
    { name: 'nesting 100,000 deep', body: '{"op":"MD5string","args":' + '['.repeat(100000) + ']'.repeat(100000) + '}', error: /^malformed sync call: recursion limit exceeded / },
  ];
  for (const c of cases) {
    const r = await app.driver.executeScript(
      `const x = new XMLHttpRequest();
       x.open('POST', 'zel://localhost/call', false);
       x.send(arguments[0]);
       return { status: x.status, reply: JSON.parse(x.responseText) };`,
      c.body,
    );
    assert.equal(r.status, 200, c.name);
    assert.equal(r.reply.ok, false, c.name);
    assert.match(r.reply.error, c.error, c.name);
  }
  const after = await call('MD5string', ['hello']);
  assert.deepEqual(after.reply, { ok: true, value: '5d41402abc4b2a76b9719d911017c592' });
});

test('a page command with deeply nested arguments is refused, not fatal', async () => {
  const r = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     let v = 0;
     for (let i = 0; i < 10000; i++) v = [v];
     window.__HALVEC__.invoke('take_startup_file', { deep: v }).then((x) => done('ok ' + JSON.stringify(x)), (e) => done('rejected ' + String(e)));`,
  );
  assert.match(r, /^rejected .*invalid args for command take_startup_file: recursion limit exceeded/);
  const after = await call('MD5string', ['hello']);
  assert.equal(after.reply.ok, true);
});

test('a text sent beside the args of a page command reaches it as it is; one also in the args is refused', async () => {
  const file = path.join(app.home.dir, 'saves', 'beside.zel');
  const text = JSON.stringify({ name: 'quote " back \\ é \u2028 😀', list: [1, 2] });
  const r = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const H = window.__HALVEC__;
     const outcome = (p) => p.then((v) => ({ value: v }), (e) => ({ error: String(e) }));
     Promise.all([
       outcome(H.invoke('save_project_async', { projectPath: arguments[1] }, { json: arguments[0] })),
       outcome(H.invoke('save_project_async', { projectPath: arguments[1], json: '{}' }, { json: arguments[0] })),
     ]).then((all) => done({ saved: all[0], twice: all[1], loaded: zelDesk.loadProjectConfig(arguments[1], '', '') }));`,
    text, file);
  assert.equal(JSON.parse(r.saved.value).status, 'ok', JSON.stringify(r.saved));
  assert.match(r.twice.error, /^invalid args for command save_project_async: `json` given twice/);
  assert.equal(r.loaded.project, text);
  assert.equal(fs.readFileSync(path.join(data, 'project/project.data'), 'utf8'), text);
});
