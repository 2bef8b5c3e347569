'use strict';
// The logic service's channels on the boot page: the real shim routes the host's frames to the
// handlers LogicChannel installs; requests reach the host as parameter writes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { livePage, plain, settle } = require('./helpers');

const b64 = (obj) => Buffer.from(typeof obj === 'string' ? obj : JSON.stringify(obj), 'utf8').toString('base64');
const answer = (fields) => JSON.stringify(Object.assign({ plugin: 'LG_Manager', command: 'log', sender: 'ZEL_Logic',
  receiver: 'ZEL_Manager', message: b64({ message: 'ok' }) }, fields));

// What the page wrote to a UId, decoded.
function written(p, uid) {
  return p.sent().filter((s) => s.uid === uid).map((s) => s.value);
}

async function talking(options = {}) {
  const p = livePage();
  await p.connect();
  p.logsHeard = [];
  p.answers = [];
  p.conversation = p.w.LogicChannel.talk(Object.assign({
    plugin: 'LG_Manager', cmd: 'create_components', args: { ip: '127.0.0.1' },
    onLog: (t) => p.logsHeard.push(t),
    onAnswer: (command, message) => p.answers.push(command),
  }, options));
  await settle();
  return p;
}

test('logic channel: the request envelope carries the command as UTF-8 Base64', async () => {
  const p = await talking({ args: { name: 'Küche €' } });
  const [text] = written(p, '999997');
  const env = JSON.parse(text);
  assert.deepEqual(Object.keys(env), ['plugin', 'command', 'sender', 'receiver', 'timestamp', 'componentreference', 'parameters']);
  assert.deepEqual([env.plugin, env.command, env.sender, env.receiver, env.componentreference],
    ['LG_Manager', 'request', 'ZEL_Manager', 'ZEL_Logic', '-1']);
  assert.deepEqual(JSON.parse(Buffer.from(env.parameters, 'base64').toString('utf8')),
    { cmd: 'create_components', args: { name: 'Küche €' } });
  assert.equal(p.host.invoked('zel_send_parameter_value')[0].args.valueType, 'string');
});

const filterCases = [
  { name: 'an answer of the addressee is taken', value: answer({}), scope: 'Write', heard: ['ok'] },
  { name: 'a physical frame is taken too', value: answer({ message: b64({ message: 'Grüße' }) }), scope: 'Physical', heard: ['Grüße'] },
  { name: 'a read answer is not the channel\'s', value: answer({}), scope: 'Read', heard: [] },
  { name: 'a response frame is not the channel\'s', value: answer({}), scope: 'Response', heard: [] },
  { name: 'an empty value is no answer', value: '', scope: 'Write', heard: [] },
  { name: 'another plugin', value: answer({ plugin: 'Ksenia_Manager' }), scope: 'Write', heard: [] },
  { name: 'another sender', value: answer({ sender: 'ZEL_Manager' }), scope: 'Write', heard: [] },
  { name: 'another receiver', value: answer({ receiver: 'someone' }), scope: 'Write', heard: [] },
  { name: 'no message', value: answer({ message: undefined }), scope: 'Write', heard: [] },
  { name: 'not JSON is logged and ignored', value: '{plugin:', scope: 'Write', heard: [], warned: 'not JSON' },
  { name: 'a message that is no Base64 JSON is logged and ignored', value: answer({ message: 'not base64!' }), scope: 'Write', heard: [],
    warned: 'not readable' },
  { name: 'markup in a log stays text for the tool', value: answer({ message: b64({ message: '<img src=x onerror=alert(1)>' }) }),
    scope: 'Write', heard: ['<img src=x onerror=alert(1)>'] },
];

for (const c of filterCases) {
  test(`logic channel: filter: ${c.name}`, async () => {
    const p = await talking();
    p.frame('999997', c.value, c.scope);
    assert.deepEqual(plain(p.logsHeard), c.heard);
    if (c.warned) assert.ok(p.logs.warn.some((l) => l.includes(c.warned)), c.warned);
  });
}

test('logic channel: "create_component" builds the tree under the root in order, embedded types only, then clears the channel', async () => {
  const p = await talking();
  // written as text: a "__proto__" key of a JSON text is an own key of the parsed object
  const nodes = '[{"type":"group","name":"TV room","nodes":[{"type":"switch","name":"Power"},' +
    '{"type":"hologram","name":"Not ours"},{"type":"switch","name":"Mute","__proto__":{"polluted":true}}]},' +
    '{"type":"switch","name":"<b>Input</b>"},"not a node",null]';
  p.frame('999997', answer({ command: 'create_component', message: b64(`{"nodes":${nodes}}`) }), 'Write');
  const made = [];
  p.m.getComponentsRoot().walk((n) => {
    if (n.data && n.data.getParamVal && [11, 12, 13].indexOf(n.data.UId) < 0 && typeof n.data.UId === 'number') {
      made.push([n.data.type, n.data.getParamVal('name'), n.tParent.data && n.tParent.data.getParamVal ? n.tParent.data.getParamVal('name') : 'root']);
    }
  });
  assert.deepEqual(made, [['group', 'TV room', 'root'], ['switch', 'Power', 'TV room'], ['switch', 'Mute', 'TV room'],
    ['switch', '<b>Input</b>', 'root']]);
  assert.equal({}.polluted, undefined);
  assert.equal(p.w.eval('({}).polluted'), undefined);
  assert.deepEqual(written(p, '999997').slice(1), [''], 'one empty write after the request');
  assert.deepEqual(plain(p.answers), ['create_component']);
  assert.ok(p.logs.warn.some((l) => l.includes('hologram')));
});

test('logic channel: a tool\'s own creation replaces the default, and "" is still written', async () => {
  const got = [];
  const p = await talking({ onCreate: (nodes) => got.push(nodes.length) });
  p.frame('999997', answer({ command: 'create_component', message: b64({ nodes: [{ type: 'switch', name: 'x' }, { type: 'switch' }] }) }), 'Write');
  assert.deepEqual(got, [2]);
  assert.deepEqual(written(p, '999997').slice(1), ['']);
});

test('logic channel: not connected: the user is told and nothing is written', async () => {
  const p = livePage();
  const alerts = [];
  p.w.zelAlert = (t) => alerts.push(t);
  assert.equal(p.w.LogicChannel.talk({ plugin: 'LG_Manager', cmd: 'x', args: {} }), false);
  assert.equal(p.w.LogicChannel.tunnel({ plugin: 'hue', parameters: [] }), false);
  assert.equal(p.w.LogicChannel.quantum({ plugin: 'zwave', cmd: 'x', args: {} }, () => {}), false);
  assert.equal(p.w.LogicChannel.broadcast('pluginListOnConnectedZel', 'plugins', () => {}), false);
  await settle();
  assert.deepEqual(alerts, Array(3).fill('A server connection is required to use this function!'));
  assert.deepEqual(p.sent(), []);
});

test('logic channel: the handler is installed before the request is written and the tool\'s step runs between', async () => {
  const p = livePage();
  await p.connect();
  const order = [];
  p.host.commands.zel_send_parameter_value = () => order.push(['send', typeof p.w.QT.updateParameterFromLogicChannel]);
  p.w.LogicChannel.talk({ plugin: 'LG_Manager', cmd: 'x', args: {}, before: () => order.push(['before', typeof p.w.QT.updateParameterFromLogicChannel]) });
  await settle();
  assert.deepEqual(order, [['before', 'function'], ['send', 'function']]);
});

test('logic channel: a second conversation takes the channel; the first hears nothing more', async () => {
  const p = await talking();
  const second = [];
  p.w.LogicChannel.talk({ plugin: 'LG_Manager', cmd: 'y', args: {}, onLog: (t) => second.push(t) });
  p.frame('999997', answer({}), 'Write');
  assert.deepEqual(p.logsHeard, []);
  assert.deepEqual(second, ['ok']);
});

test('logic channel: the time-out quiets the handler and tells the tool; an answer before it stops the clock', async () => {
  const alerts = [];
  const p = await talking({ timeout: 30, timeoutText: 'No response from the TV' });
  p.w.zelAlert = (t) => alerts.push(t);
  await new Promise((r) => setTimeout(r, 60));
  assert.deepEqual(alerts, ['No response from the TV']);
  p.frame('999997', answer({}), 'Write');
  assert.deepEqual(p.logsHeard, [], 'a late answer reaches nobody');
  const timedOut = [];
  const q = await talking({ timeout: 30, onTimeout: () => timedOut.push(1) });
  q.frame('999997', answer({}), 'Write');
  await new Promise((r) => setTimeout(r, 60));
  assert.deepEqual(timedOut, []);
  assert.deepEqual(q.logsHeard, ['ok']);
  assert.equal(q.w.LogicChannel.TIMEOUT, 20000);
});

test('logic channel: a tool handler that throws spares the next event', async () => {
  let n = 0;
  const p = await talking({ onLog: (t) => { n++; if (n === 1) throw new Error('tool broke'); p.logsHeard.push(t); } });
  p.frame('999997', answer({ message: b64({ message: 'one' }) }), 'Write');
  p.frame('999997', answer({ message: b64({ message: 'two' }) }), 'Write');
  assert.deepEqual(p.logsHeard, ['two']);
  assert.ok(p.logs.error.some((l) => l.includes('tool broke')));
});

test('logic channel: the short form carries plugin, sender, receiver and parameters, and its answers need no receiver', async () => {
  const p = await talking({ plugin: 'backup', short: true, cmd: 'list_backups', args: {} });
  const env = JSON.parse(written(p, '999997')[0]);
  assert.deepEqual(Object.keys(env), ['plugin', 'sender', 'receiver', 'parameters']);
  p.frame('999997', JSON.stringify({ plugin: 'backup', sender: 'ZEL_Logic', command: 'log', message: b64({ message: 'b1' }) }), 'Write');
  assert.deepEqual(p.logsHeard, ['b1']);
});

test('logic channel: DEBUG_LOGICS logs each event a handler receives', async () => {
  const p = await talking();
  p.frame('999997', answer({ plugin: 'other' }), 'Write');
  assert.equal(p.logs.debug.filter((l) => l.includes('logic channel')).length, 0);
  p.w.DEBUG_LOGICS = true;
  p.frame('999997', answer({ plugin: 'other' }), 'Write');
  assert.ok(p.logs.debug.some((l) => l.startsWith('logic channel:') && l.includes('999997')));
});

test('logic channel: with DEBUG_LOGICS the page\'s own requests echoed back are logged without their parameters', async () => {
  const p = await talking();
  p.w.DEBUG_LOGICS = true;
  const own = JSON.parse(written(p, '999997')[0]);
  assert.ok(own.parameters);
  p.frame('999997', JSON.stringify(own), 'Write');
  p.frame('999997', answer({ plugin: 'other', parameters: 'c2VydmVy' }), 'Write');
  const lines = p.logs.debug.filter((l) => l.includes('999997'));
  assert.ok(lines.length >= 2);
  assert.ok(!lines.some((l) => l.includes(own.parameters)), 'no request parameters in the log');
  assert.ok(lines.some((l) => l.includes('ZEL_Manager') && l.includes(own.plugin)));
  assert.ok(lines.some((l) => l.includes('c2VydmVy')), 'the service\'s own members stay');
});

test('data tunnel: "" then the request; the response\'s Base64 values are read through the live-value path', async () => {
  const p = livePage();
  await p.connect();
  const got = [];
  p.w.LogicChannel.tunnel({ plugin: 'hue', parameters: [{ key: 'cmd', value: 'discover' }, { key: 'n', value: 2 }],
    onResponse: (values) => got.push(Object.assign({}, values)) });
  await settle();
  const texts = written(p, '999998');
  assert.equal(texts[0], '');
  const req = JSON.parse(texts[1]);
  assert.deepEqual([req.plugin, req.command, req.sender, req.receiver, req.componentreference],
    ['hue', 'request', 'ZELManager', 'ZEL_Logic', 'ZEL_Broadcast']);
  assert.deepEqual(req.parameters, [{ key: 'cmd', value: 'discover' }, { key: 'n', value: '2' }]);
  assert.ok(!Number.isNaN(Date.parse(req.timestamp)) && req.timestamp.endsWith('Z'));
  const response = (fields) => JSON.stringify(Object.assign({ plugin: 'hue', command: 'response', sender: 'ZEL_Logic',
    receiver: 'ZELManager', parameters: [{ key: 'bridges', value: b64('[{"ip":"127.0.0.1"}]') }, { key: '__proto__', value: b64('x') }] }, fields));
  p.frame('999998', response({ plugin: 'onvif' }), 'Write');
  p.frame('999998', response({ receiver: 'ZEL_Manager' }), 'Write');
  p.frame('999998', response({ command: 'request' }), 'Write');
  p.frame('999997', response({}), 'Write');
  assert.deepEqual(got, []);
  p.frame('999998', response({}), 'Write');
  assert.deepEqual(plain(got), [{ bridges: '[{"ip":"127.0.0.1"}]' }]);
});

test('quantum: the reply\'s "|||" become quotes again before it is read', async () => {
  const p = livePage();
  await p.connect();
  const replies = [];
  p.w.LogicChannel.quantum({ plugin: 'zel_realtime_update', cmd: 'change_knx', args: { a: 'b"c' } }, (r) => replies.push(r));
  await settle();
  const sent = p.host.invoked('zel_quantum_command').map((i) => JSON.parse(i.args.payload));
  assert.deepEqual(plain(sent), [{ plugin: 'zel_realtime_update', cmd: 'change_knx', args: { a: 'b"c' } }]);
  p.host.emit('zel://quantum', { message: '{"sender":"change_knx","error":"0","description":"a \\"quoted\\" word"}' });
  p.host.emit('zel://quantum', { message: 'not json' });
  assert.deepEqual(plain(replies), [{ sender: 'change_knx', error: '0', description: 'a "quoted" word' }]);
  assert.ok(p.logs.warn.some((l) => l.includes('quantum reply not readable')));
});

test('broadcast: sent as emitter, "||", command and "|"; answers of that emitter give kind and data', async () => {
  const p = livePage();
  await p.connect();
  const heard = [];
  p.w.LogicChannel.broadcast('pluginListOnConnectedZel', 'plugins', (kind, data) => heard.push([kind, data]));
  await settle();
  assert.deepEqual(p.host.invoked('zel_message_send').map((i) => i.args.message), ['pluginListOnConnectedZel||plugins|']);
  p.host.emit('zel://message', { data: 'pluginListOnConnectedZel|ZEL_Logic|answerPlugins|{"list":[{"name":"a|b"}]}|' });
  p.host.emit('zel://message', { data: 'exitZellogic|ZEL_Logic|done||' });
  assert.deepEqual(plain(heard), [['answerPlugins', '{"list":[{"name":"a|b"}]}']]);
});
