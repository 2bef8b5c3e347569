'use strict';
// The server connection from the real window: the page connects to the test server on 127.0.0.1, hears the
// connection states, reads the serial and disconnects.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, invoke, startZelServer, zelTestServer } = require('./harness');

const missing = !fs.existsSync(zelTestServer) && 'build/zel-test-server is not built';
const USER = 'e2e-user';
const PASSWORD = 'e2e-pass';
const SERIAL = 'SN-E2E-7';

let app;
let server;

// Listens to "zel://connection" in the page, then invokes a command; resolves once the command has answered and
// the state `text` was heard: { result, states, timedOut }.
function invokeUntilState(name, args, text, ms = 10000) {
  return app.driver.executeAsyncScript(
    `const [name, args, text, ms, done] = arguments;
     const states = [];
     let result;
     let heard = false;
     let unlisten;
     let finished = false;
     const finish = (timedOut) => {
       if (finished) return;
       finished = true;
       clearTimeout(timer);
       if (unlisten) unlisten();
       done({ result, states, timedOut });
     };
     const check = () => { if (heard && result) finish(false); };
     const timer = setTimeout(() => finish(true), ms);
     window.__HALVEC__.listen('zel://connection', (e) => {
       const state = e && e.payload && e.payload.connection;
       states.push(state);
       if (state === text) heard = true;
       check();
     }).then((u) => {
       unlisten = u;
       return window.__HALVEC__.invoke(name, args);
     }).then((value) => { result = { ok: true, value }; check(); },
             (error) => { result = { ok: false, error: String(error) }; finish(false); });`,
    name,
    args,
    text,
    ms,
  );
}

before(async () => {
  if (missing) return;
  server = await startZelServer({ user: USER, password: PASSWORD, serial: SERIAL });
  app = await startApp();
});
after(async () => {
  if (app) await app.stop();
  if (server) await server.stop();
});

test('a refused login reports the authentication failure and leaves the page disconnected', { skip: missing }, async () => {
  const r = await invokeUntilState('zel_connect', { ip: '127.0.0.1', port: String(server.port), user: USER, password: 'wrong' },
    'Connection State Authentication Failed');
  assert.equal(r.timedOut, false, JSON.stringify(r));
  assert.equal(r.result.ok, true, JSON.stringify(r));
  assert.ok(!r.states.includes('Connection Ready'), JSON.stringify(r.states));
  assert.deepEqual(await invoke(app.driver, 'zel_is_connected'), { ok: true, value: false });
});

test('the page connects, reads the serial and disconnects', { skip: missing }, async () => {
  const connected = await invokeUntilState('zel_connect',
    { ip: '127.0.0.1', port: String(server.port), user: USER, password: PASSWORD }, 'Connection Ready');
  assert.equal(connected.timedOut, false, JSON.stringify(connected));
  assert.deepEqual(connected.result, { ok: true, value: null });
  assert.equal(connected.states.at(-1), 'Connection Ready', JSON.stringify(connected.states));
  assert.deepEqual(await invoke(app.driver, 'zel_is_connected'), { ok: true, value: true });
  assert.deepEqual(await invoke(app.driver, 'zel_serial'), { ok: true, value: SERIAL });
  // The page's own shim heard the same state.
  assert.equal(await app.driver.executeScript("return window.zelDesk ? window.zelDesk.ZELIsConnected() : null"), 'true');

  const ended = await invokeUntilState('zel_disconnect', {}, 'Connection State Disconnected');
  assert.equal(ended.timedOut, false, JSON.stringify(ended));
  assert.equal(ended.result.ok, true, JSON.stringify(ended));
  assert.deepEqual(await invoke(app.driver, 'zel_is_connected'), { ok: true, value: false });
  assert.equal(await app.driver.executeScript("return window.zelDesk ? window.zelDesk.ZELIsConnected() : null"), 'false');
  const serial = await invoke(app.driver, 'zel_serial');
  assert.equal(serial.ok, false, JSON.stringify(serial));
});

// Connects through the page's own objects, as its menus do; resolves with the states the callback heard up to
// `until` (or the time limit): { states, timedOut }.
function connectThroughPage(how, password, until, ms = 10000) {
  return app.driver.executeAsyncScript(
    `const [how, port, user, password, until, ms, done] = arguments;
     const states = [];
     const timer = setTimeout(() => done({ states, timedOut: true }), ms);
     const callback = (state) => {
       states.push(state && state.connection);
       if (state && state.connection === until) { clearTimeout(timer); done({ states, timedOut: false }); }
     };
     if (how === 'QT') window.QT.zel.connect('127.0.0.1', port, user, password, callback);
     else window.zelDesk.ZELConnect('127.0.0.1', port, user, password, callback);`,
    how, String(server.port), USER, password, until, ms);
}

test("the page's desktop and server objects connect and call back with the connection's state", { skip: missing }, async () => {
  await app.driver.wait(async () => app.driver.executeScript('return !!(window.QT && window.QT.zel && window.zelDesk)'), 20000);
  const cases = [
    { how: 'zelDesk', password: 'wrong', until: 'Connection State Authentication Failed', connected: 'false' },
    { how: 'zelDesk', password: PASSWORD, until: 'Connection Ready', connected: 'true' },
    { how: 'QT', password: PASSWORD, until: 'Connection Ready', connected: 'true' },
  ];
  for (const c of cases) {
    const r = await connectThroughPage(c.how, c.password, c.until);
    assert.equal(r.timedOut, false, `${c.how} ${c.until}: ${JSON.stringify(r.states)}`);
    assert.ok(c.until === 'Connection Ready' || !r.states.includes('Connection Ready'), JSON.stringify(r.states));
    assert.equal(await app.driver.executeScript('return window.zelDesk.ZELIsConnected()'), c.connected, c.how);
    if (c.connected === 'true') {
      assert.equal(await app.driver.executeScript('return window.QT.zel.isConnect()'), true, c.how);
      assert.deepEqual(await invoke(app.driver, 'zel_serial'), { ok: true, value: SERIAL });
      const ended = await invokeUntilState('zel_disconnect', {}, 'Connection State Disconnected');
      assert.equal(ended.timedOut, false, JSON.stringify(ended));
    }
  }
  assert.equal(await app.driver.executeScript('return window.QT.zel.isConnect()'), false);
});

test("a copy's progress messages all reach the page before the call's answer", { skip: missing }, async () => {
  const connected = await invokeUntilState('zel_connect',
    { ip: '127.0.0.1', port: String(server.port), user: USER, password: PASSWORD }, 'Connection Ready');
  assert.equal(connected.timedOut, false, JSON.stringify(connected));
  const source = require('node:path').join(app.home.dir, 'copy-source.bin');
  fs.writeFileSync(source, Buffer.alloc(300000, 7));  // three pieces
  const heard = await app.driver.executeAsyncScript(
    `const [source, done] = arguments;
     const heard = [];
     const ch = new window.__HALVEC__.Channel();
     ch.onmessage = (m) => heard.push(m.status);
     window.__HALVEC__.invoke('zel_copy_file', { source, fileName: 'e2e-copy.bin', onProgress: ch })
       .then(() => heard.push('answer'), (e) => heard.push('failed: ' + e))
       .then(() => done(heard));`,
    source);
  assert.deepEqual(heard, ['copy in progress', 'copy in progress', 'copy in progress', 'MD5 verify', 'complete', 'answer']);
  const ended = await invokeUntilState('zel_disconnect', {}, 'Connection State Disconnected');
  assert.equal(ended.timedOut, false, JSON.stringify(ended));
});

test('a burst of parameter values reaches the page listener complete and in order', { skip: missing }, async () => {
  const connected = await invokeUntilState('zel_connect',
    { ip: '127.0.0.1', port: String(server.port), user: USER, password: PASSWORD }, 'Connection Ready');
  assert.equal(connected.timedOut, false, JSON.stringify(connected));
  for (const count of [1, 4000]) {
    const r = await app.driver.executeAsyncScript(
      `const [count, done] = arguments;
       const seen = [];
       let unlisten;
       const timer = setTimeout(() => finish(true), 20000);
       function finish(timedOut) {
         clearTimeout(timer);
         if (unlisten) unlisten();
         done({ timedOut, seen });
       }
       window.__HALVEC__.listen('zel://parameter', (e) => {
         seen.push(e.payload.ParameterID + '=' + e.payload.value + '/' + e.payload.frameScope);
         if (seen.length === count) finish(false);
       }).then((u) => {
         unlisten = u;
         return window.__HALVEC__.invoke('zel_execute', { command: 'zel-test-burst ' + count });
       }).catch((e) => { seen.push('failed: ' + e); finish(false); });`,
      count);
    assert.equal(r.timedOut, false, `${count}: heard ${r.seen.length}`);
    assert.deepEqual(r.seen, Array.from({ length: count }, (_, i) => `${5000 + i}=${i}/Write`));
  }
  const ended = await invokeUntilState('zel_disconnect', {}, 'Connection State Disconnected');
  assert.equal(ended.timedOut, false, JSON.stringify(ended));
});
