'use strict';
// Gateway component requests over the real model and presenter: what each protocol asks, the
// sequenced exchange with its acknowledgements, progress and report, and the components made.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('../harness');
const { page } = require('../presenter/helpers');

async function requestsPage() {
  const p = await page();
  load(p.window, 'js/classes/LogicChannel.js');
  load(p.window, 'js/Presenter/GatewayRequests.js');
  p.window.eval(`
    window.__sent = []; window.__alerts = []; window.__infos = []; window.__logs = []; window.__loader = [];
    window.__timers = [];
    var timers = {
      setTimeout: function (fn, ms) { __timers.push({ fn: fn, ms: ms, live: true }); return __timers.length; },
      clearTimeout: function (id) { if (__timers[id - 1]) __timers[id - 1].live = false; }
    };
    window.__channel = new LogicChannel(Object.assign({
      connected: function () { return window.__connected !== false; },
      send: function (uid, t) { if (uid === '999997') __sent.push(t); },
      installLogic: function (h) { window.__handler = h; },
      alert: function (t) { __alerts.push(t); }, log: function () {}, translate: function (t) { return _D(t); },
      build: function (spec, parent) { return application.addComponent(spec, parent); },
      root: function () { return zelManager.getComponentsRoot(); },
      embedded: function (type) { return componentTypes.has(type); }
    }, timers));
    window.__requests = new GatewayRequests(Object.assign({
      model: function () { return zelManager; }, app: application, types: componentTypes, channel: __channel,
      connected: function () { return window.__connected !== false; },
      alert: function (t) { __alerts.push(t); }, info: function (t) { __infos.push(t); }, log: function (t) { __logs.push(t); },
      translate: function (t) { return _D(t); },
      loader: { show: function () { __loader.push('show'); window.__sentAtShow = __sent.length; }, progress: function (pc, t) { __loader.push([pc, t]); }, hide: function () { __loader.push('hide'); } }
    }, timers));`);
  const w = p.window;
  const b64 = (o) => Buffer.from(JSON.stringify(o)).toString('base64');
  const sent = () => Array.from(w.__sent, String).map((t) => {
    if (!t.startsWith('{')) return t;
    const e = JSON.parse(t);
    return Object.assign(e, { parameters: JSON.parse(Buffer.from(e.parameters, 'base64').toString()) });
  });
  const answer = (plugin, command, message, seq) => w.__handler({ ParameterID: '999997', frameScope: 'Write',
    value: JSON.stringify(Object.assign({ plugin, command, sender: 'ZEL_Logic', receiver: 'ZEL_Manager', message: b64(message) }, seq === undefined ? {} : { seq })) });
  const builtIn = new Set(p.model.getComponentsRoot().children);
  const names = (parent) => Array.from((parent || p.model.getComponentsRoot()).children.filter((n) => !builtIn.has(n)).map((n) => n.data.getParamVal('name')));
  const live = () => Array.from(w.__timers).filter((t) => t.live);
  return Object.assign(p, { w, r: w.__requests, sent, answer, names, live });
}

test('what each request asks', async (t) => {
  const g = await requestsPage();
  const cases = [
    { name: 'Matter without the remote flag asks the local plugin, whatever its address', params: { protocol: 'matter', 'matter/ip': '10.0.0.9', 'matter/apiKey': 'k' },
      args: (uid) => ({ gateway: uid, ip: '127.0.0.1', port: '8051', apiKey: '' }), wait: 20000 },
    { name: 'Matter remote asks its trimmed address', params: { protocol: 'matter', 'matter/remote': 1, 'matter/ip': ' 10.0.0.9 ', 'matter/port': '8052', 'matter/apiKey': ' k ' },
      args: (uid) => ({ gateway: uid, ip: '10.0.0.9', port: '8052', apiKey: ' k ' }) },
    { name: 'Matter remote with an empty port sends nothing', params: { protocol: 'matter', 'matter/remote': 1, 'matter/port': '' },
      alert: 'Please enter the Matter plugin IP and port before discovering devices.' },
    { name: 'SNMP without names sends its IP as the name and port 161', params: { protocol: 'snmp', name: '', 'snmp/ip': '10.1.1.1', 'snmp/port': '' },
      device: { name: '10.1.1.1', host: '10.1.1.1', port: '161', version: 'auto' }, wait: 90000 },
    { name: 'SNMP without an address sends nothing', params: { protocol: 'snmp' }, alert: 'Set the IP address of the SNMP gateway before creating components.' },
    { name: 'OCPP with an empty path leaves it out', params: { protocol: 'ocpp', name: 'Chargers', 'ocpp/path': ' ' }, noPath: true, wait: 60000 },
    { name: 'disconnected: the connection message', params: { protocol: 'ocpp' }, disconnected: true, alert: 'A server connection is required to use this function!' },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      g.w.__sent.length = 0; g.w.__alerts.length = 0; g.w.__timers.length = 0;
      g.w.__connected = !c.disconnected;
      const node = g.app.addGateway(c.params);
      g.r.refreshComponents(node);
      if (c.alert) { assert.deepEqual(Array.from(g.w.__alerts), [c.alert]); assert.equal(g.w.__sent.length, 0); return; }
      const [req] = g.sent();
      assert.equal(req.sender, 'ZEL_Manager');
      assert.equal(req.componentreference, '-1');
      assert.equal(req.parameters.cmd, 'create_components');
      if (c.args) assert.deepEqual(req.parameters.args, c.args(String(node.data.UId)));
      if (c.device) for (const [k, v] of Object.entries(c.device)) assert.equal(req.parameters.args.device[k], v, k);
      if (c.noPath) {
        assert.ok(!('path' in req.parameters.args.device));
        assert.equal(Object.keys(req.parameters.args.device)[0], 'name');
        assert.equal(req.parameters.args.device.port, '9000');
      }
      if (c.wait) assert.equal(g.live()[0].ms, c.wait);
      assert.equal(g.model.getSelectGateway(), node);
    });
  }
});

test('the sequenced exchange: each message applied once, acknowledged every time, progress and report', async () => {
  const g = await requestsPage();
  const node = g.app.addGateway({ protocol: 'snmp', name: 'Rack', 'snmp/ip': '10.1.1.1' });
  g.r.refreshComponents(node);
  assert.equal(g.w.__sentAtShow, 0, 'the loader opens before the request goes out');
  g.w.__sent.length = 0;
  const part = (n, names) => ({ part: n, nodes: [{ type: 'group', name: 'Rack', nodes: names.map((x) => ({ type: 'label', name: x, __proto__: null, constructor: 'x' })) }] });
  g.answer('SNMP', 'create_component', part(1, ['ifInOctets <b>1</b>']), 7);
  g.answer('SNMP', 'create_component', part(1, ['ifInOctets <b>1</b>']), 7);
  g.answer('SNMP_Manager', 'create_component', part(2, ['sysUpTime']), 8);
  g.answer('SNMP', 'log', { lines: [{ level: 'progress', message: 'walk (3/12)' }, { level: 'progress', message: 'walk (3/0)' }, { level: 'info', message: '(1/2)' }] });
  g.answer('SNMP', 'create_component', part(4, ['sysName']), 9);
  // a message that cannot be decoded is logged and acknowledged, twice when it comes twice
  const garbled = () => g.w.__handler({ ParameterID: '999997', value: JSON.stringify({ plugin: 'SNMP', command: 'log',
    sender: 'ZEL_Logic', receiver: 'ZEL_Manager', message: '%%not base64', seq: 13 }) });
  garbled(); garbled();
  g.answer('SNMP', 'create_component', { nodes: [{ type: 'no-such-type', name: 'x' }] }, 12);
  g.answer('SNMP', 'done', { parts: 4, errors: ['timeout on 1.3.6', { message: 'bad OID' }, { code: 3 }] }, 10);
  // a late re-send after the end is only acknowledged
  g.answer('SNMP', 'create_component', part(5, ['late']), 11);
  const rack = g.model.getComponentsRoot().children.filter((n) => n.data.getParamVal('name') === 'Rack');
  assert.equal(rack.length, 1);
  assert.deepEqual(g.names(rack[0]), ['ifInOctets <b>1</b>', 'sysUpTime', 'sysName']);
  const acks = g.sent().filter((s) => s.parameters && s.parameters.cmd === 'ack').map((s) => s.parameters.args.seq);
  assert.deepEqual(acks, [7, 7, 8, 9, 13, 13, 12, 10, 11]);
  assert.ok(g.w.__logs.includes('unknown component type no-such-type'));
  assert.equal(g.w.__logs.filter((l) => /^snmp: /.test(l)).length, 1, 'the unreadable message is logged once');
  assert.deepEqual(JSON.parse(JSON.stringify(g.w.__loader)), ['show', [25, 'Creating components... (3/12)'], 'hide']);
  assert.deepEqual(Array.from(g.w.__infos), ['Some components were not created (missing parts: 3/4). Run Create Components again.\ntimeout on 1.3.6\nbad OID\n{"code":3}']);
  assert.equal(g.live().length, 0, 'the time-out is cancelled');
});

test('time-outs: silence stops the exchange with its message; every message restarts it', async (t) => {
  const cases = [
    { protocol: 'snmp', params: { 'snmp/ip': '10.1.1.1' }, ms: 90000, text: /SNMP plugin/ },
    { protocol: 'ocpp', params: {}, ms: 60000, text: /OCPP plugin/ },
    { protocol: 'matter', params: {}, ms: 20000, text: /No response from the Matter plugin/ },
  ];
  for (const c of cases) {
    await t.test(c.protocol, async () => {
      const g = await requestsPage();
      g.r.refreshComponents(g.app.addGateway(Object.assign({ protocol: c.protocol }, c.params)));
      if (c.protocol !== 'matter') {
        g.answer(c.protocol.toUpperCase(), 'log', { lines: [] }, 1);
        assert.equal(g.live().length, 1);
      }
      const timer = g.live()[0];
      assert.equal(timer.ms, c.ms);
      timer.fn();
      assert.match(g.w.__alerts[0], c.text);
      g.w.__sent.length = 0;
      g.answer(c.protocol === 'matter' ? 'Matter' : c.protocol.toUpperCase(), 'create_component', { nodes: [{ type: 'label', name: 'late' }] }, 2);
      assert.deepEqual(g.names(), []);
      if (c.protocol !== 'matter') assert.equal(g.sent()[0].parameters.cmd, 'ack');
    });
  }
});

test('an answer without seq is never acknowledged; a foreign plugin is dropped', async () => {
  const g = await requestsPage();
  g.r.refreshComponents(g.app.addGateway({ protocol: 'ocpp' }));
  g.w.__sent.length = 0;
  g.answer('OCPP', 'create_component', { nodes: [{ type: 'label', name: 'Station 1' }] });
  g.answer('SNMP', 'create_component', { nodes: [{ type: 'label', name: 'Other' }] }, 3);
  g.w.__handler({ ParameterID: '999997', value: 'not json' });
  assert.deepEqual(g.names(), ['Station 1']);
  assert.deepEqual(g.sent(), []);
});

test('ZigBee: answers "ok", skips a group already imported, and tells which nodes exist; Ksenia twice makes one of each', async () => {
  const g = await requestsPage();
  g.r.refreshComponents(g.app.addGateway({ protocol: 'zigbee3' }));
  g.w.__sent.length = 0;
  const group = (id, name) => ({ type: 'group', name, checkUserData: true, 'ghost/userdata': JSON.stringify({ plugin: 'zigbee3', id }),
    nodes: [{ type: 'label', name: name + ' level', 'ghost/userdata': JSON.stringify({ plugin: 'zigbee3', id }) }] });
  g.answer('ZIGBEE3_Manager', 'create_component', { nodes: [group('0x01', 'Lamp')] });
  g.answer('ZIGBEE3_Manager', 'create_component', { nodes: [group('0x01', 'Lamp again'), group('0x02', 'Plug')] });
  g.answer('ZIGBEE3_Manager', 'log', { message: 'paired' });
  g.answer('ZIGBEE3_Manager', 'nodeAlreadyExists', { node: '0x02' });
  g.answer('ZIGBEE3_Manager', 'nodeAlreadyExists', { node: '0x09' });
  assert.deepEqual(g.names(), ['Lamp', 'Plug']);
  assert.deepEqual(g.sent(), ['ok', 'ok', 'ok', 'YES', 'NO']);

  // Ksenia: a second run fills the components the first made, and nothing is written back
  const k = g.app.addGateway({ protocol: 'ksenia', 'ksenia/host': '10.0.0.3' });
  const zones = [];
  for (const text of ['first', 'second']) {
    g.r.refreshComponents(k);
    g.w.__sent.length = 0;
    g.answer('Ksenia_Manager', 'create_component', { nodes: [{ type: 'group', name: 'Ksenia', nodes: [{ type: 'label', name: 'Zone 1', 'gui/text': text }] }] });
    g.answer('Ksenia_Manager', 'log', { message: 'zones read' });
    assert.deepEqual(g.sent(), []);
    zones.push(g.model.getComponentByPath(['Ksenia', 'Zone 1']));
  }
  const ks = g.model.getComponentsRoot().children.filter((n) => n.data.getParamVal('name') === 'Ksenia');
  assert.equal(ks.length, 1);
  assert.deepEqual(g.names(ks[0]), ['Zone 1']);
  assert.equal(zones[0], zones[1], 'the same component');
  assert.equal(zones[1].data.getParamVal('gui/text'), 'second');
  assert.equal(zones[1].data.getParamVal('gateway'), k, 'on the Ksenia gateway');
  assert.ok(g.w.__logs.includes('zones read'));
});
