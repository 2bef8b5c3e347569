'use strict';
// "Configure" of the HYKON recorder and Dahua IVS sections over the boot page's model, presenter,
// embedded types, gateway panel and a real logic channel whose host is a recorder of what is written.
const test = require('node:test');
const assert = require('node:assert/strict');
const { valuesPage } = require('../values/helpers');

const b64 = (o) => Buffer.from(typeof o === 'string' ? o : JSON.stringify(o)).toString('base64');
const plain = (x) => JSON.parse(JSON.stringify(x));
const settle = () => new Promise((r) => setTimeout(r, 0));

async function camerasPage(protocol, name) {
  const p = await valuesPage();
  const w = p.w;
  w.eval(`
    window.__sent = []; window.__alerts = []; window.__asked = []; window.__answers = []; window.__revealed = [];
    Object.assign(gatewayPanel.env.tools, {
      channel: new LogicChannel({
        connected: function () { return window.__connected !== false; },
        send: function (uid, t) { __sent.push([String(uid), t]); },
        installLogic: function (h) { window.__handler = h; },
        alert: function (t) { __alerts.push(t); }, log: function () {}, translate: function (t) { return _D(t); },
        build: function () {}, root: function () { return zelManager.getComponentsRoot(); },
        embedded: function (type) { return componentTypes.has(type); }
      }),
      alert: function (t) { __alerts.push(t); },
      ask: function (t, ok, cancel) { __asked.push([t, ok, cancel]); return Promise.resolve(__answers.length ? __answers.shift() : false); },
      reveal: function (node) { __revealed.push(node.data.getParamVal('name')); },
      embedded: function (type) { return componentTypes.has(type); }
    });`);
  const gw = w.application.addGateway({ protocol, name });
  w.application.selectGateway(gw);
  const requests = () => Array.from(w.__sent, ([uid, t]) => [uid, t.startsWith('{') ? JSON.parse(t) : t]);
  const answer = (plugin, command, payload, extra = {}) => w.__handler({ ParameterID: '999997', frameScope: 'Write',
    value: JSON.stringify(Object.assign({ plugin, command, sender: 'ZEL_Logic', receiver: 'ZEL_Manager', message: b64({}),
      parameters: b64(payload) }, extra)) });
  const configure = () => w.jQuery('#gateway-properties .protocols:not([hidden]) [zel-gw-role="cam-configure"]')[0].click();
  const builtIn = new Set(p.m.getComponentsRoot().children);
  const outline = (nodes = p.m.getComponentsRoot().children.filter((n) => !builtIn.has(n)), depth = 0) => Array.from(nodes).flatMap((n) =>
    [`${'  '.repeat(depth)}${n.data.getType()} ${n.data.getParamVal('name')}`, ...outline(n.children, depth + 1)]);
  const at = (...names) => p.m.getComponentByPath(names);
  return Object.assign(p, { gw, uid: String(gw.data.UId), requests, answer, configure, outline, at });
}

const HYKON_CONFIG = {
  components: [
    { type: 'ipcamera', name: 'Gate', UId: 'x1', 'video/stream-url': 'rtsp://127.0.0.1/1' },
    { type: 'info-color', name: 'Disk <b>1</b>' },
    { type: 'ipcamera', name: 'Yard' }, { type: 'ipcamera', name: 'Garage' }, { type: 'ipcamera', name: 'Porch' }, { type: 'ipcamera', name: 'Roof' },
    { type: 'no-such-type', name: 'Ghost' },
  ],
  rules: [
    { id: '1:lineCross', name: 'Gate line', channel: 1, motionDetected: { type: 'info-color' }, lineCross: { type: 'switch' } },
    { id: '2:tamper', name: 'Yard tamper', channel: 2, videoTamper: { type: 'info-color' }, __proto__x: 1 },
    { id: '3:smartMotion', name: 'Porch motion', channel: 4 },
  ],
};

test('HYKON Configure: the request, then the tree built from the configuration', async () => {
  const g = await camerasPage('hykon', 'NVR hall');
  g.configure();
  const [[uid, req]] = g.requests();
  assert.equal(uid, '999997');
  assert.deepEqual([req.plugin, req.command, req.sender, req.receiver, Buffer.from(req.parameters, 'base64').toString()],
    ['Hykon', 'getConfiguration', 'ZEL_Manager', 'ZEL_Logic', g.uid]);
  assert.match(req.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  // other plugins, senders and answers without parameters are not taken
  g.answer('DahuaIvs', 'setConfiguration', HYKON_CONFIG);
  g.w.__handler({ ParameterID: '999997', value: JSON.stringify({ plugin: 'Hykon', command: 'setConfiguration', sender: 'ZEL_Logic', receiver: 'ZEL_Manager', message: b64({}) }) });
  assert.deepEqual(g.outline(), []);
  g.answer('Hykon', 'setConfiguration', HYKON_CONFIG);
  assert.deepEqual(g.outline(), [
    'group HYKON NVR',
    '  group NVR hall',
    '    group Cameras',
    '      ipcamera Gate', '      ipcamera Yard', '      ipcamera Garage', '      ipcamera Porch', '      ipcamera Roof',
    '    info-color Disk <b>1</b>',
    '    group Events',
    '      group Gate line', '        info-color Motion Detected', '        switch Line Cross',
    '      group Yard tamper', '        info-color Video Tamper',
    '      group Porch motion',
    '    ipcameraevents Video verification',
  ]);
  const group = g.at('HYKON NVR', 'NVR hall');
  assert.equal(group.data.getParamVal('hykon/id'), g.uid);
  const rule = g.at('HYKON NVR', 'NVR hall', 'Events', 'Gate line');
  assert.deepEqual([rule.data.getParamVal('hykon/id'), rule.data.getParamVal('hykon/ruleId')], [g.uid, '1:lineCross']);
  assert.equal(g.at('HYKON NVR', 'NVR hall', 'Cameras', 'Gate').data.getParamVal('video/stream-url'), 'rtsp://127.0.0.1/1');
  assert.notEqual(String(g.at('HYKON NVR', 'NVR hall', 'Cameras', 'Gate').data.UId), 'x1', 'the model gives the UId');
  const vv = g.at('HYKON NVR', 'NVR hall', 'Video verification').data;
  const cams = ['Gate', 'Yard', 'Garage', 'Porch'].map((n) => String(g.at('HYKON NVR', 'NVR hall', 'Cameras', n).data.UId));
  assert.equal(vv.getParamVal('gateway').data, g.gw.data, 'on the HYKON gateway');
  assert.deepEqual(plain({ title: vv.getParamVal('hykon/eventTitle'), body: vv.getParamVal('hykon/eventBody'), triggers: vv.getParamVal('hykon/triggers'),
    cameras: vv.getParamVal('hykon/cameras'), actions: vv.getParamVal('hykon-actions'), rules: vv.getParamVal('hykon-rules') }), {
    title: 'NVR hall', body: 'Camera event', triggers: ['1:lineCross', '3:smartMotion'], cameras: cams,
    actions: [{ text: '1', id: '1' }, { text: '0', id: '0' }],
    rules: [1, 2, 3].map((i) => ({ rule: HYKON_CONFIG.rules[i - 1].name, channel: HYKON_CONFIG.rules[i - 1].channel, ruleId: HYKON_CONFIG.rules[i - 1].id,
      gatewayUId: g.uid, actions: [], when: { componentId: 'None', condition: 'always', value: '' } })),
  });
  await settle();
  assert.deepEqual(plain(g.w.__asked), [['HYKON components created: 17', 'Go to component', 'Close']]);
  assert.deepEqual(plain(g.w.__revealed), []);
});

test('HYKON Configure twice: the second run is up to date, adds nothing and merges the rules; "Go to component" shows the root', async () => {
  const g = await camerasPage('hykon', 'NVR hall');
  g.configure();
  g.answer('Hykon', 'setConfiguration', HYKON_CONFIG);
  const vv = g.at('HYKON NVR', 'NVR hall', 'Video verification').data;
  // the user's actions on a rule stay; the server renames the rule and adds one
  const rules = vv.getParamVal('hykon-rules');
  rules[0].actions = [{ id: '1', componentId: '42' }];
  const first = g.outline();
  await settle();
  g.w.__answers.push(true);
  const renamed = JSON.parse(JSON.stringify(HYKON_CONFIG));
  renamed.rules[0].name = 'Gate line';
  renamed.rules[0].channel = 7;
  g.configure();
  g.answer('Hykon', 'setConfiguration', renamed);
  assert.deepEqual(g.outline(), first);
  const merged = plain(vv.getParamVal('hykon-rules'));
  assert.equal(merged.length, 3);
  assert.deepEqual([merged[0].channel, merged[0].actions], [7, [{ id: '1', componentId: '42' }]]);
  await settle();
  assert.deepEqual(plain(g.w.__asked).slice(-1), [['HYKON components are already up to date.', 'Go to component', 'Close']]);
  assert.deepEqual(plain(g.w.__revealed), ['HYKON NVR']);
});

test('HYKON "not_connected": Retry sends the request again, Cancel does not; a bad configuration is reported', async () => {
  const g = await camerasPage('hykon', 'NVR hall');
  g.configure();
  g.w.__answers.push(true);
  g.answer('Hykon', 'state', 'not_connected');
  await settle();
  assert.deepEqual(plain(g.w.__asked), [['HYKON NVR not reachable: check address, user and password, and that the gateway is saved to the server.', 'Retry', 'Cancel']]);
  assert.equal(g.requests().filter(([, r]) => r.command === 'getConfiguration').length, 2);
  g.answer('Hykon', 'state', 'not_connected');
  await settle();
  assert.equal(g.requests().filter(([, r]) => r.command === 'getConfiguration').length, 2, 'Cancel sends nothing');
  // a tree that cannot be built is reported
  g.w.gatewayPanel.env.tools.embedded = (type) => type !== 'group';
  g.answer('Hykon', 'setConfiguration', HYKON_CONFIG);
  assert.deepEqual(plain(g.w.__alerts).slice(-1), ['Error on create HYKON components\nComponents could not be created']);
  // without a connection nothing goes out
  g.w.__connected = false;
  g.w.__sent.length = 0;
  g.configure();
  assert.deepEqual(g.requests(), []);
  assert.equal(g.w.__alerts.slice(-1)[0], 'A server connection is required to use this function!');
});

const DAHUA_CONFIG = {
  components: [
    { type: 'info-color', name: 'Relay state', UId: 'r1', parentUId: 'g1' },
    { type: 'group', name: 'Inputs', UId: 'g1' },
    { type: 'info-color', name: 'Online', UId: 'o1' },
  ],
  rules: [{ id: 'ivs-1', name: 'Fence', channel: 0, crossLineDetection: { type: 'info-color' } }],
};

test('Dahua Configure: master group, gateway group, parent nesting, rule groups and the merged rules', async () => {
  const g = await camerasPage('dahua', 'Cam <1>');
  g.configure();
  const [[, req]] = g.requests();
  assert.deepEqual([req.plugin, req.command, req.timestamp, Buffer.from(req.parameters, 'base64').toString()],
    ['DahuaIvs', 'getConfiguration', '04/09/2020 00:16:08', g.uid]);
  g.answer('DahuaIvs', 'setConfiguration', DAHUA_CONFIG);
  assert.deepEqual(g.outline(), [
    'group IVS DAHUA',
    '  dahua IVS Dahua',
    '  group Cam <1>',
    '    group Inputs', '      info-color Relay state',
    '    info-color Online',
    '    group Fence', '      info-color Cross Line Detection',
  ]);
  const fence = g.at('IVS DAHUA', 'Cam <1>', 'Fence').data;
  assert.deepEqual([fence.getParamVal('dahua/id'), fence.getParamVal('dahua/ruleId')], [g.uid, 'ivs-1']);
  assert.equal(g.at('IVS DAHUA', 'Cam <1>', 'Inputs', 'Relay state').data.getParamVal('dahua/id'), g.uid);
  const ivs = g.at('IVS DAHUA', 'IVS Dahua').data;
  assert.equal(ivs.getParamVal('gateway').data, g.gw.data);
  assert.deepEqual(plain(ivs.getParamVal('dahua-rules')), [{ rule: 'Fence', channel: 0, ruleId: 'ivs-1', gatewayUId: g.uid, actions: [],
    when: { componentId: 'None', condition: 'always', value: '' } }]);
  // the three states
  const cases = [
    ['success', ['Dahua components created.', 'Go to component', 'Close'], true],
    ['not_connected', ['Error on create Dahua components: camera not connected', 'Retry', 'Cancel'], false],
  ];
  for (const [state, asked, go] of cases) {
    g.w.__answers.push(go);
    g.answer('DahuaIvs', 'state', state);
    await settle();
    assert.deepEqual(plain(g.w.__asked).slice(-1), [asked]);
  }
  assert.deepEqual(plain(g.w.__revealed), ['IVS DAHUA']);
  g.answer('DahuaIvs', 'state', 'failed');
  assert.deepEqual(plain(g.w.__alerts).slice(-1), ['Error on create Dahua components: no components created']);
  // a second configuration gets a master of its own
  g.configure();
  g.answer('DahuaIvs', 'setConfiguration', DAHUA_CONFIG);
  assert.deepEqual(g.outline().filter((l) => !l.startsWith(' ')), ['group IVS DAHUA', 'group IVS DAHUA 1']);
  assert.ok(g.at('IVS DAHUA 1', 'Cam <1>', 'Inputs', 'Relay state'));
});

test('key names are split before capitals and capitalised', async () => {
  const g = await camerasPage('hykon', 'NVR');
  const cases = [['lineCross', 'Line Cross'], ['motion', 'Motion'], ['smartMotionDetect', 'Smart Motion Detect'], ['IO', 'I O']];
  for (const [key, name] of cases) assert.equal(g.w.GatewayCameras.keyName(key), name);
});
