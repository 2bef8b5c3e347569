'use strict';
// The page API the desktop injects into window "main", loaded as the host loads it (the file followed by
// the call with the token), over a recording stand-in for the host's message handler.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');

const API = fs.readFileSync(path.resolve(__dirname, '..', '..', 'src', 'desktop', 'page_api.js'), 'utf8');

// Every posted message is recorded with the functions that settle its answer.
function apiPage() {
  const { window } = new JSDOM('<!DOCTYPE html>', { runScripts: 'outside-only' });
  const posted = [];
  window.webkit = {
    messageHandlers: {
      halvec: {
        postMessage(message) {
          return new window.Promise((resolve, reject) => posted.push({ message, resolve, reject }));
        },
      },
    },
  };
  window.eval(`${API}("tok");`);
  const api = window.__HALVEC__;
  const deliver = (id, message) => api.__batch([['c', id, message]]);
  return { window, api, posted, deliver };
}

test('a call carries the token, the command and its channels as references', () => {
  const { api, posted } = apiPage();
  const a = new api.Channel();
  const b = new api.Channel();
  api.invoke('zel_download', { path: '/p', onProgress: a, nested: [{ again: a, other: b }] });
  assert.equal(posted.length, 1);
  const { token, cmd, args } = posted[0].message;
  assert.deepEqual([token, cmd], ['tok', 'zel_download']);
  assert.deepEqual(JSON.parse(args), { path: '/p', onProgress: { __channel__: a.id }, nested: [{ again: { __channel__: a.id }, other: { __channel__: b.id } }] });
});

test('texts travel beside the args as they are, made strings; a call without them sends none', () => {
  const { api, posted } = apiPage();
  const big = '{"Components":[{"name":"a \\"b\\" \\u00e9"}]}';
  api.invoke('save_project_async', { projectPath: '/p.zel' }, { json: big, n: 5 });
  api.invoke('zel_disconnect', {});
  const [withTexts, without] = posted.map((p) => p.message);
  assert.deepEqual(JSON.parse(withTexts.args), { projectPath: '/p.zel' });
  assert.deepEqual({ ...withTexts.texts }, { json: big, n: '5' });
  assert.equal('texts' in without, false);
});

test("a call's channel hears the host until the call's answer, whatever the answer", async () => {
  const cases = [
    { name: 'value', answer: (p) => p.resolve(JSON.stringify({ ok: true, value: 7 })), want: { value: 7 } },
    { name: 'error text', answer: (p) => p.resolve(JSON.stringify({ ok: false, error: 'busy' })), want: { error: 'busy' } },
    { name: 'unreadable answer', answer: (p) => p.resolve('{'), want: { error: 'no answer' } },
    { name: 'handler failure', answer: (p) => p.reject('gone'), want: { error: 'gone' } },
  ];
  for (const c of cases) {
    const { api, posted, deliver } = apiPage();
    const ch = new api.Channel();
    const heard = [];
    ch.onmessage = (m) => heard.push(m);
    const outcome = api.invoke('zel_copy_file', { onProgress: ch }).then((value) => ({ value }), (error) => ({ error }));
    deliver(ch.id, { status: 'copy in progress' });
    deliver(ch.id, { status: 'complete' });
    c.answer(posted[0]);
    assert.deepEqual(await outcome, c.want, c.name);
    deliver(ch.id, { status: 'late' });
    assert.deepEqual(heard.map((m) => m.status), ['copy in progress', 'complete'], c.name);
  }
});

test('a channel passed to two calls is kept until the second answer; one never passed hears nothing', async () => {
  const { api, posted, deliver } = apiPage();
  const shared = new api.Channel();
  const idle = new api.Channel();
  const heard = [];
  shared.onmessage = (m) => heard.push(`shared ${m}`);
  idle.onmessage = (m) => heard.push(`idle ${m}`);
  const first = api.invoke('zel_discover', { onDevice: shared });
  const second = api.invoke('zel_discover', { onDevice: shared });
  posted[0].resolve(JSON.stringify({ ok: true, value: null }));
  await first;
  deliver(shared.id, 1);
  deliver(idle.id, 1);
  posted[1].resolve(JSON.stringify({ ok: true, value: null }));
  await second;
  deliver(shared.id, 2);
  assert.deepEqual(heard, ['shared 1']);
});

test('a call that cannot be sent keeps no channel', async () => {
  const { api, posted, deliver, window } = apiPage();
  const ch = new api.Channel();
  const heard = [];
  ch.onmessage = (m) => heard.push(m);
  const cyclic = { onProgress: ch };
  cyclic.self = cyclic;
  await assert.rejects(api.invoke('zel_upload', cyclic));
  assert.equal(posted.length, 0);
  window.webkit.messageHandlers.halvec.postMessage = () => { throw new Error('detached'); };
  await assert.rejects(api.invoke('zel_upload', { onProgress: ch }), /detached/);
  deliver(ch.id, 'x');
  assert.deepEqual(heard, []);
});

test("a burst the host delivers in one call reaches every listener complete and in order, channels between", async () => {
  const cases = [
    { name: 'one event', events: 1, throwAt: -1 },
    { name: 'a burst of values', events: 5000, throwAt: -1 },
    { name: 'a listener that throws midway', events: 300, throwAt: 150 },
  ];
  for (const c of cases) {
    const { api, posted, window } = apiPage();
    window.console.error = () => {};
    const first = [];
    const second = [];
    const other = [];
    const heard = [];
    await api.listen('zel://parameter', (e) => {
      first.push(e.payload.value);
      if (first.length - 1 === c.throwAt) throw new Error('listener fault');
    });
    await api.listen('zel://parameter', (e) => second.push(`${e.event} ${e.payload.ParameterID}=${e.payload.value}`));
    await api.listen('zel://connection', (e) => other.push(e.payload.connection));
    const ch = new api.Channel();
    ch.onmessage = (m) => {
      heard.push(m.GetPercentage);
      if (c.throwAt >= 0 && heard.length === 1) throw new Error('channel fault');
    };
    api.invoke('zel_upload', { onProgress: ch });
    const calls = [['e', 'zel://connection', { connection: 'Connection Ready' }]];
    for (let i = 0; i < c.events; i++) {
      calls.push(['e', 'zel://parameter', { ParameterID: String(1000 + i), value: String(i), frameScope: 'Write' }]);
      if (i % 100 === 0) calls.push(['c', ch.id, { GetPercentage: String(i) }]);
    }
    calls.push(['c', 999999, { GetPercentage: 'nobody' }]);
    api.__batch(JSON.parse(JSON.stringify(calls)));
    const values = Array.from({ length: c.events }, (_, i) => String(i));
    assert.deepEqual(first, values, c.name);
    assert.deepEqual(second, values.map((v, i) => `zel://parameter ${1000 + i}=${v}`), c.name);
    assert.deepEqual(other, ['Connection Ready'], c.name);
    assert.deepEqual(heard, values.filter((_, i) => i % 100 === 0), c.name);
    posted[0].resolve(JSON.stringify({ ok: true, value: null }));
  }
});
