'use strict';
// Live values on the boot page: the real shim, server object, model and start-up wiring over the
// test host; connection states and parameter frames are played as the host sends them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { livePage, plain } = require('./helpers');

test('live values: nothing is kept before the connection, values arrive after it, disconnect forgets them', async () => {
  const p = livePage();
  const w = p.w;
  const uid = p.uid(p.lamp);
  p.frame(uid, '1');
  assert.equal(w.LiveValues.value(uid), undefined, 'dropped while disconnected');
  assert.equal(w.LiveValues.connected(), false);
  await p.connect();
  assert.equal(w.LiveValues.connected(), true);
  p.frame(uid, '1');
  assert.equal(w.LiveValues.value(uid).value, '1');
  assert.equal(w.LiveValues.value(p.lamp).value, '1', 'a node names its component too');
  assert.deepEqual(plain(p.published), [{ uid, value: '1', scope: 'Physical' }]);
  w.QT.zel.disconnect();
  assert.equal(w.LiveValues.value(uid), undefined);
  assert.deepEqual(plain(p.published.at(-1)), 'hide');
  p.frame(uid, '0');
  assert.equal(p.published.length, 2);
});

const frameCases = [
  { name: 'a value of a component is kept, published and logged', frame: ['lamp', '1', 'Physical'],
    kept: '1', published: 1, logged: 1, feedback: 1 },
  { name: 'a read answer counts as well', frame: ['door', '0', 'Response'], kept: '0', published: 1, logged: 1, feedback: 1 },
  { name: 'an empty value is a value', frame: ['lamp', '', 'Write'], kept: '', published: 1, logged: 1, feedback: 1 },
  { name: 'a UId no component has reaches the tunnel feedback only', frame: ['424242', '7', 'Physical'],
    kept: undefined, published: 0, logged: 0, feedback: 1 },
  { name: 'a UId just below the built-in channels is no component either', frame: ['999996', '1', 'Write'],
    kept: undefined, published: 0, logged: 0, feedback: 1 },
  { name: 'a group gets its value like any component', frame: ['hall', 'x', 'Physical'], kept: 'x', published: 1, logged: 1, feedback: 1 },
];

for (const c of frameCases) {
  test(`live values: ${c.name}`, async () => {
    const p = livePage();
    const w = p.w;
    const feedback = [];
    w.LogicDataProtocolMessageFeedback = (e) => feedback.push(plain(e));
    const heard = [];
    p.m.EventLogger.addEventListener((e) => heard.push(plain(e)));
    await p.connect();
    const uid = p[c.frame[0]] ? p.uid(p[c.frame[0]]) : c.frame[0];
    p.frame(uid, c.frame[1], c.frame[2]);
    const kept = w.LiveValues.value(uid);
    assert.equal(kept && kept.value, c.kept);
    if (kept) assert.equal(kept.frameScope, c.frame[2]);
    assert.equal(p.published.length, c.published);
    assert.equal(heard.length, c.logged);
    if (c.logged) assert.equal(heard[0].ParameterName, p[c.frame[0]].data.getParamVal('name'));
    assert.equal(feedback.length, c.feedback);
    assert.deepEqual(Object.keys(feedback[0]).sort(), ['ParameterID', 'frameScope', 'value'], 'the feedback gets the event as sent');
  });
}

test('live values: a throwing tunnel feedback or topic listener spares the value and the next event', async () => {
  const p = livePage();
  const w = p.w;
  let calls = 0;
  w.LogicDataProtocolMessageFeedback = () => { calls++; throw new Error('feedback broke'); };
  await p.connect();
  p.frame(p.uid(p.lamp), '1');
  p.frame(p.uid(p.door), '0');
  assert.equal(calls, 2);
  assert.deepEqual(plain(p.published.map((x) => x.value)), ['1', '0']);
  assert.ok(p.logs.error.some((l) => l.includes('LogicDataProtocolMessageFeedback threw') && l.includes('feedback broke')));
});

test('live values: after the connection the rows in view are asked for, built-in components left out', async () => {
  const p = livePage();
  const w = p.w;
  // a built-in row at the root, as the wait and label components of old projects sit
  const wait = p.add('switch', 'Wait');
  wait.data.setParamVal('special', 'wait');
  const mounted = w.zelMainTrees.mounted();
  mounted.tree.flush();
  mounted.tree.update();
  const shown = w.application.views.visibleNodes();
  assert.ok([p.door, p.hall, wait].every((n) => shown.includes(n)), 'the root rows are in view');
  await p.connect();
  // the tree's rows ask for what they show: a group row shows no value
  assert.deepEqual(p.asked().sort(), [p.uid(p.door)].sort(),
    'the switch; not the built-in row, nor the row inside the closed group');
});

test('live values: a registered row request replaces the default ask, and the presenter reaches it', async () => {
  const p = livePage();
  const w = p.w;
  let runs = 0;
  w.LiveValues.onRequest(() => { runs++; w.LiveValues.request([p.uid(p.lamp)]); });
  await p.connect();
  assert.equal(runs, 1);
  assert.deepEqual(p.asked(), [p.uid(p.lamp)]);
  assert.equal(w.application.requestComponentValues(), true);
  assert.equal(runs, 2);
  w.QT.zel.disconnect();
  assert.equal(w.application.requestComponentValues(), false, 'nothing is asked while disconnected');
  assert.equal(runs, 2);
});

const requestCases = [
  { name: 'numeric UIds, nodes and components are asked once per call', uids: (p) => ['7', p.lamp, p.lamp.data, '7'],
    want: (p) => ['7', p.uid(p.lamp)] },
  { name: 'UIds that are no number are not asked', uids: () => ['', 'abc', '12a', undefined, null, ' 5'], want: () => [] },
  { name: 'a list that is no list asks nothing', uids: () => '12', want: () => [] },
];

for (const c of requestCases) {
  test(`live values: request: ${c.name}`, async () => {
    const p = livePage();
    await p.connect();
    const before = p.asked().length;
    assert.equal(p.w.LiveValues.request(c.uids(p)), true);
    assert.deepEqual(p.asked().slice(before), c.want(p));
  });
}

test('live values: requestOnce skips the UIds asked since the connection; a new connection asks again', async () => {
  const p = livePage();
  const w = p.w;
  w.LiveValues.onRequest(() => {});
  assert.equal(w.LiveValues.requestOnce(['7']), false, 'not connected');
  await p.connect();
  w.LiveValues.requestOnce(['7', '8']);
  w.LiveValues.requestOnce(['7', '8', '9']);
  assert.deepEqual(p.asked(), ['7', '8', '9']);
  w.QT.zel.disconnect();
  await p.connect();
  w.LiveValues.requestOnce(['7']);
  // the rows built meanwhile ask for their own values
  assert.deepEqual(p.asked().filter((u) => ['7', '8', '9'].includes(u)), ['7', '8', '9', '7']);
});

const setCases = [
  { name: 'a switch value goes to the host as given', args: ['lamp', 'byte', 1], want: { uid: 'lamp', valueType: 'byte', value: '1' }, ok: true },
  { name: 'a text value', args: ['door', 'string', 'a "b" <c>'], want: { uid: 'door', valueType: 'string', value: 'a "b" <c>' }, ok: true },
  { name: 'no value is an empty text', args: ['door', 'string', undefined], want: { uid: 'door', valueType: 'string', value: '' }, ok: true },
  { name: 'a UId that is no number is refused', args: ['x1', 'byte', 1], ok: false },
];

for (const c of setCases) {
  test(`live values: set: ${c.name}`, async () => {
    const p = livePage();
    const id = (k) => (p[k] ? p.uid(p[k]) : k);
    assert.equal(p.w.LiveValues.set(id(c.args[0]), c.args[1], c.args[2]), false, 'not connected: nothing sent');
    await p.connect();
    assert.equal(p.w.LiveValues.set(p[c.args[0]] || c.args[0], c.args[1], c.args[2]), c.ok);
    await new Promise((r) => setTimeout(r, 0));
    assert.deepEqual(p.sent(), c.ok ? [Object.assign({}, c.want, { uid: id(c.want.uid) })] : []);
  });
}

test('live values: rows built while connected (a group opened) are asked once; a row view that asks for itself takes over', async () => {
  const p = livePage();
  const w = p.w;
  const tree = w.zelMainTrees.mounted().tree;
  tree.flush();
  tree.update();
  await p.connect();
  const first = p.asked().length;
  tree.open(p.hall);
  tree.update();
  assert.deepEqual(p.asked().slice(first), [p.uid(p.lamp)], 'the row inside the opened group');
  tree.close(p.hall);
  tree.update();
  tree.open(p.hall);
  tree.update();
  assert.deepEqual(p.asked().slice(first), [p.uid(p.lamp)], 'built again: not asked again');
  w.QT.zel.disconnect();
  tree.close(p.hall);
  tree.update();
  tree.open(p.hall);
  tree.update();
  assert.deepEqual(p.asked().slice(first), [p.uid(p.lamp)], 'nothing is asked while disconnected');
  w.LiveValues.onRequest(() => {});
  await p.connect();
  const before = p.asked().length;
  tree.close(p.hall);
  tree.update();
  tree.open(p.hall);
  tree.update();
  // the mounted row view asks for its rows itself, once since the connection
  assert.deepEqual(p.asked().slice(before), [p.uid(p.lamp)]);
  tree.close(p.hall);
  tree.update();
  tree.open(p.hall);
  tree.update();
  assert.deepEqual(p.asked().slice(before), [p.uid(p.lamp)]);
});

test('live values: a link the host reports lost counts as down, though the page topic has not said so', async () => {
  const p = livePage();
  const w = p.w;
  await p.connect();
  assert.equal(w.LiveValues.connected(), true);
  p.host.emit('zel://connection', { connection: 'Connection State Disconnected' });
  assert.equal(w.LiveValues.connected(), false);
  assert.equal(w.LiveValues.set(p.uid(p.lamp), 'byte', '1'), false);
  assert.equal(w.LiveValues.request([p.uid(p.lamp)]), false);
});
