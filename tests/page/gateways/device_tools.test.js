'use strict';
// The set-up tools of Tools > Scripts and the wizards over the real model, presenter, component
// types and logic channel: Setup ZWave network, the Hue and UPnP set-ups and the ZigBee device
// configuration of an info component. The host is a recorder of what is written on the channels.
const test = require('node:test');
const assert = require('node:assert/strict');
const { valuesPage } = require('../values/helpers');

const b64 = (o) => Buffer.from(typeof o === 'string' ? o : JSON.stringify(o)).toString('base64');
const plain = (x) => JSON.parse(JSON.stringify(x));

async function toolsPage() {
  // the boot page with every embedded type; the tools get a channel whose host is this recorder
  const p = await valuesPage();
  Object.assign(p, { window: p.w, model: p.m, app: p.w.application });
  p.window.eval(`
    window.__sent = []; window.__alerts = []; window.__dialogs = [];
    window.__channel = new LogicChannel({
      connected: function () { return window.__connected !== false; },
      send: function (uid, t) { __sent.push([String(uid), t]); },
      installLogic: function (h) { window.__handler = h; },
      installTunnel: function (h) { window.__tunnel = h; },
      installFeedback: function () {}, quantum: function () {},
      alert: function (t) { __alerts.push(t); }, log: function () {}, translate: function (t) { return _D(t); },
      now: function () { return new Date(2026, 11, 16, 10, 0, 0); },
      build: function (spec, parent) { return application.addComponent(spec, parent); },
      root: function () { return zelManager.getComponentsRoot(); },
      embedded: function (type) { return componentTypes.has(type); }
    });
    window.__setup = new DeviceSetup({
      channel: __channel, model: function () { return zelManager; }, app: application,
      connected: function () { return window.__connected !== false; },
      alert: function (t) { __alerts.push(t); }, translate: function (t) { return _D(t); }, log: function () {},
      dialog: function ($c, o) { __dialogs.push(o.title); $c.appendTo(document.body); return $c; },
      devices: function () { return undefined; },
      close: function ($c) { $c.remove(); },
      setParameter: function (c, k, v) { (window.__set = window.__set || []).push([String(c.UId), k, v]); c.setParamVal(k, v); },
      setGatewayParameter: function () {}
    });`);
  const w = p.window;
  const $ = w.jQuery;
  const sent = () => Array.from(w.__sent, ([uid, t]) => {
    if (!String(t).startsWith('{')) return [uid, t];
    const e = JSON.parse(t);
    if (typeof e.parameters === 'string') e.parameters = JSON.parse(Buffer.from(e.parameters, 'base64').toString());
    return [uid, e];
  });
  const clear = () => { w.__sent.length = 0; w.__alerts.length = 0; };
  const answer = (plugin, command, fields) => w.__handler({ ParameterID: '999997', frameScope: 'Write',
    value: JSON.stringify(Object.assign({ plugin, command, sender: 'ZEL_Logic', receiver: 'ZEL_Manager' }, fields)) });
  // a tunnel response, on the tunnel's UId or the one given
  const response = (plugin, values, uid = '999998') => w.__tunnel({ ParameterID: uid, frameScope: 'Write',
    value: JSON.stringify({ plugin, command: 'response', sender: 'ZEL_Logic', receiver: 'ZELManager',
      parameters: Object.entries(values).map(([key, value]) => ({ key, value: b64(value) })) }) });
  const builtIn = new Set(p.model.getComponentsRoot().children);
  const outline = (nodes = p.model.getComponentsRoot().children.filter((n) => !builtIn.has(n)), depth = 0) => nodes.flatMap((n) =>
    [`${'  '.repeat(depth)}${n.data.getType()} ${n.data.getParamVal('name')}`, ...outline(n.children, depth + 1)]);
  const byName = (name) => { let f; p.model.getComponentsRoot().walk((n) => { if (!f && n.data && typeof n.data.getParamVal === 'function' && n.data.getParamVal('name') === name) f = n; }); return f; };
  return Object.assign(p, { w, $, s: w.__setup, sent, clear, answer, response, outline, byName });
}

test('Setup ZWave network: each row\'s button sends its command; status answers log by their Base64 parameter', async (t) => {
  const g = await toolsPage();
  assert.equal(g.s.zwaveNetwork(), true);
  const $c = g.$('.ds-zwave-network');
  assert.deepEqual(plain(g.w.__dialogs), ['Setup ZWave network']);
  assert.deepEqual(plain($c.find('.ds-row').map((i, r) => [[g.$(r).find('.ds-row-label').text(), g.$(r).find('button').map((j, b) => b.textContent).get()]]).get()),
    [['Exclusion', ['Exclude', 'Exclude Stop']], ['Inclusion', ['Include Start', 'Include Stop']], ['Controller', ['Reset ZWave controller']]]);
  const buttons = [['Exclude', 'node_remove_start'], ['Exclude Stop', 'node_remove_stop'], ['Include Start', 'node_add_start'],
    ['Include Stop', 'node_add_stop'], ['Reset ZWave controller', 'controller_set_default']];
  for (const [label, cmd] of buttons) {
    await t.test(label, () => {
      g.clear();
      $c.find('button').filter((i, b) => b.textContent === label)[0].click();
      const [[uid, req]] = g.sent();
      assert.deepEqual([uid, req.plugin, req.timestamp, req.parameters], ['999997', 'ZWZEL_Manager', '04/09/2020 00:16:08', { cmd, args: {} }]);
    });
  }
  const log = () => $c.find('[data-ds="log"]').val().split('\n');
  g.answer('ZWZEL_Manager', 'status', { parameters: [{ key: 'cmd', value: b64('node_add_start') }] });
  assert.equal(log()[0], 'Starting Add', 'an answer without a message is taken by its parameters');
  g.answer('ZWZEL_Manager', 'status', { message: '', parameters: [{ key: 'cmd', value: b64('node_remove_stop') }] });
  assert.equal(log()[0], 'Stopping Remove');
  g.answer('ZWZEL_Manager', 'status', { parameters: [{ key: 'cmd', value: b64('something_else') }] });
  g.answer('ZWZEL_Manager', 'status', { parameters: [{ key: 'cmd', value: '%%' }] });
  assert.equal(log().length, 2, 'unknown or unreadable commands log nothing');
  g.answer('ZWZEL_Manager', 'log', { message: b64({ message: 'Node <b>4</b> found' }) });
  assert.equal(log()[0], 'Node <b>4</b> found');
  assert.equal($c.find('b').length, 0);
  g.clear();
  g.answer('ZWZEL_Manager', 'create_component', { message: b64({ nodes: [{ type: 'group', name: 'Node 4', nodes: [{ type: 'switch', name: 'Relay' }] }] }) });
  assert.deepEqual(plain(g.outline()), ['group Node 4', '  switch Relay']);
  assert.deepEqual(g.sent(), [['999997', '']]);

  g.w.__connected = false;
  g.clear();
  assert.equal(g.s.zwaveNetwork(), false);
  assert.deepEqual(plain(g.w.__alerts), ['A server connection is required to use this function!']);
});

const HUE_TYPES = JSON.parse(require('node:fs').readFileSync(require('node:path').join(__dirname, '../../../dist/declarations/types/roomdevices.json'), 'utf8'));
const HUE_DEVICES = [
  { uuid: 'l-1', name: 'Sofa <b>lamp</b>', type: 'huelight', deviceType: 'rgb' },
  { uuid: 'l-2', name: 'Desk', type: 'huelight', deviceType: 'white' },
  { uuid: 's-1', name: 'Dimmer', type: 'hueswitch', deviceType: 'dimmerswitch' },
  { uuid: 's-2', name: 'Tap', type: 'hueswitch', deviceType: 'tap' },
  { uuid: 'm-1', name: 'Hall', type: 'huesensor', deviceType: 'motion' },
  { uuid: 'm-2', name: 'Hall temp', type: 'huesensor', deviceType: 'temperature' },
  { uuid: 'm-3', name: 'Hall light', type: 'huesensor', deviceType: 'lightlevel' },
  { uuid: 'x-1', name: 'Bridge', type: 'bridge' },
];

test('Hue set-up: search, the device count asks for the list, the list shows as text', async () => {
  const g = await toolsPage();
  assert.equal(g.s.hueSetup(), true);
  const $c = g.$('.ds-hue');
  $c.find('[data-ds="bridge"]').val(' 10.0.0.60 ');
  $c.find('[data-ds="search"]')[0].click();
  const req = g.sent();
  assert.deepEqual(req.map(([uid, r]) => [uid, typeof r === 'string' ? r : [r.plugin, r.sender, r.componentreference, r.parameters]]),
    [['999998', ''], ['999998', ['hue', 'ZELManager', 'ZEL_Broadcast', [{ key: 'initbridge', value: '10.0.0.60' }]]]]);
  g.clear();
  g.response('hue', { hue_devices_count: '7' });
  assert.deepEqual(g.sent().map(([, r]) => r.parameters || r), ['', [{ key: 'deviceslist', value: '' }]]);
  g.response('hue', { devices: JSON.stringify(HUE_DEVICES) });
  assert.deepEqual(plain($c.find('[data-ds="devices"] option').map((i, o) => o.textContent).get()),
    ['Sofa <b>lamp</b> (huelight)', 'Desk (huelight)', 'Dimmer (hueswitch)', 'Tap (hueswitch)', 'Hall (huesensor)', 'Hall temp (huesensor)', 'Hall light (huesensor)'],
    'the bridge is no device to make');
  assert.equal($c.find('b').length, 0);
  g.clear();
  g.response('hue', { hue_devices_count: '0' });
  assert.deepEqual(g.sent(), [], 'no devices: nothing asked');
  assert.equal($c.find('[data-ds="status"]').text(), 'No device found');
  $c.find('[data-ds="devices"]').val('');
  $c.find('[data-ds="create"]')[0].click();
  assert.deepEqual(plain(g.w.__alerts), ['Choose a device first']);
});

test('Hue set-up: what each device kind becomes, on the virtual gateway, linked into its component', async (t) => {
  const cases = [
    { i: 0, outline: ['group HUE Light - Sofa <b>lamp</b>', '  group HUE Light Parameters', '    switch On Off', '    slider Intensity', '    rgb-light Color'],
      links: { 'gui/switch': 'On Off', 'gui/intensity': 'Intensity', 'gui/rgb': 'Color' }, type: 'RGB' },
    { i: 1, outline: ['group HUE Light - Desk', '  group HUE Light Parameters', '    switch On Off', '    slider Intensity'],
      links: { 'gui/switch': 'On Off', 'gui/intensity': 'Intensity' }, type: 'White' },
    { i: 2, outline: ['group HUE Remote - Dimmer', ...[1, 2, 3, 4].flatMap((b) => [`  group Button ${b}`, `    scenario Button ${b} Down`,
      `    scenario Button ${b} Short Up`, `    scenario Button ${b} Long Up`])],
      links: { 'gui/button1down': 'Button 1 Down', 'gui/button4longup': 'Button 4 Long Up' } },
    { i: 3, outline: ['group HUE Remote - Tap', ...[1, 2, 3, 4].flatMap((b) => [`  group Button ${b}`, `    scenario Button ${b} Down`])],
      links: { 'gui/button2down': 'Button 2 Down' } },
    { i: 4, outline: ['group HUE Sensor - Hall', '  info-color Presence'], links: { 'gui/presence': 'Presence' } },
    { i: 5, outline: ['group HUE Sensor - Hall temp', '  info Temperature'], links: { 'gui/temperature': 'Temperature' } },
    { i: 6, outline: ['group HUE Sensor - Hall light', '  info Ambient Brightness'], links: { 'gui/ambientbrightness': 'Ambient Brightness' } },
  ];
  for (const c of cases) {
    await t.test(HUE_DEVICES[c.i].name, async () => {
      const g = await toolsPage();
      const gw = g.app.addGateway({ protocol: 'hue', name: 'Bridge' });
      g.app.selectGateway(gw);
      g.s.hueSetup();
      const $c = g.$('.ds-hue');
      $c.find('[data-ds="search"]')[0].click();
      g.response('hue', { devices: JSON.stringify(HUE_DEVICES) });
      $c.find('[data-ds="devices"]').val(String(c.i));
      $c.find('[data-ds="create"]')[0].click();
      const kinds = { huelight: 'huelight', hueswitch: 'hueremote', huesensor: 'huesensor' };
      const linker = kinds[HUE_DEVICES[c.i].type];
      assert.ok(g.w.componentTypes.has(linker), linker);
      const out = g.outline();
      assert.deepEqual(plain(out), [...c.outline, `  ${linker} ${HUE_DEVICES[c.i].name}`], 'the Hue component last in its group');
      const gatewayOf = (n) => { const on = n.data.getParamVal('gateway'); return String(on && on.data ? on.data.UId : on); };
      const member = g.byName(c.outline[c.outline.length - 1].trim().split(' ').slice(1).join(' '));
      assert.equal(gatewayOf(member), 'zel-ghost');
      assert.equal(member.data.getParamVal('ghost/virtual-feedback'), false);
      assert.equal(g.byName(c.outline[0].split(' ').slice(1).join(' ')).data.getParamVal('ghost/virtual-feedback'), undefined, 'groups carry no feedback flag');
      assert.equal(g.model.getSelectGateway(), gw, 'the gateway chosen before is selected again');
      const mainNode = g.byName(HUE_DEVICES[c.i].name);
      const main = mainNode.data;
      assert.equal(main.getType(), linker);
      assert.equal(gatewayOf(mainNode), 'zel-gui', 'the Hue component on its type\'s gateway');
      for (const [k, name] of Object.entries(c.links)) {
        assert.equal(main.getParamVal(k), String(g.byName(name).data.UId), k);
        assert.equal(main.getParamVal(k + '_uuid'), g.byName(name).data.UUID);
      }
      assert.equal(main.getParamVal('gui/uuid'), HUE_DEVICES[c.i].uuid);
      if (c.type) assert.equal(main.getParamVal('gui/lighttype'), c.type);
      // every link is a component field of the type's panel
      const declared = HUE_TYPES[linker].common.flatMap((h) => h.fields).filter((f) => f.editor === 'componentsDropDownSelector').map((f) => f.uid);
      for (const k of Object.keys(c.links)) assert.ok(declared.includes(k), `${linker} declares ${k}`);
      // made again: the same tree, filled
      $c.find('[data-ds="create"]')[0].click();
      assert.deepEqual(plain(g.outline()), plain(out));
    });
  }
});

test('UPnP set-up: devices asked on the logic channel in the tunnel\'s form; a device becomes a media controller', async () => {
  const g = await toolsPage();
  assert.equal(g.s.upnpSetup(), true);
  const $c = g.$('.ds-upnp');
  $c.find('[data-ds="get"]')[0].click();
  assert.deepEqual(g.sent().map(([uid, r]) => [uid, typeof r === 'string' ? r : [r.plugin, r.command, r.parameters]]),
    [['999997', ''], ['999997', ['upnp', 'request', [{ key: 'deviceslist', value: '' }]]]]);
  g.response('upnp', { devices: JSON.stringify([{ udn: 'uuid:1', name: 'Kitchen <i>speaker</i>' }, { udn: '', name: 'no udn' }, { udn: 'uuid:2', friendlyName: 'TV' }]) }, '999998');
  assert.equal($c.find('[data-ds="devices"] option').length, 0, 'an answer on the tunnel\'s UId is not this one\'s');
  g.response('upnp', { devices: JSON.stringify([{ udn: 'uuid:1', name: 'Kitchen <i>speaker</i>' }, { udn: '', name: 'no udn' }, { udn: 'uuid:2', friendlyName: 'TV' }]) }, '999997');
  assert.deepEqual(plain($c.find('[data-ds="devices"] option').map((i, o) => o.textContent).get()), ['Kitchen <i>speaker</i>', 'TV']);
  $c.find('[data-ds="devices"]').val('0');
  $c.find('[data-ds="create"]')[0].click();
  $c.find('[data-ds="create"]')[0].click();
  assert.deepEqual(plain(g.outline()), ['group Kitchen <i>speaker</i>', '  mediacontroller Kitchen <i>speaker</i>'], 'a second time fills the same');
  assert.equal(g.byName('Kitchen <i>speaker</i>').children[0].data.getParamVal('gui/udndevice'), 'uuid:1');
});

test('ZigBee device configuration: "Exclude device" sends the component\'s UId; log lines as text', async () => {
  const g = await toolsPage();
  const gw = g.app.addGateway({ protocol: 'zigbee3', name: 'Coordinator' });
  g.app.selectGateway(gw);
  const info = g.app.addComponent({ type: 'info', name: 'Leak sensor' }, g.model.getComponentsRoot());
  assert.equal(g.s.action('zigbee_configuration', info), true);
  const $c = g.$('.ds-zigbee-device');
  assert.deepEqual(plain(g.w.__dialogs), ['ZigBee device configuration']);
  $c.find('[data-ds="exclude"]')[0].click();
  const [[uid, req]] = g.sent();
  assert.deepEqual([uid, req.plugin, req.parameters], ['999997', 'ZBZEL_Manager', { cmd: 'exclude', args: { uid: String(info.data.UId) } }]);
  g.answer('ZBZEL_Manager', 'log', { message: b64({ message: 'device <b>left</b>' }) });
  assert.equal($c.find('[data-ds="log"]').val(), 'device <b>left</b>');
  // a switch panel's Z-Wave button opens the component dialog of the node
  const sw = g.app.addComponent({ type: 'switch', name: 'Lamp' }, g.model.getComponentsRoot());
  if (sw.data.setParamVal('zwave/nodeID', '9') !== 0) sw.data.addParamVal('zwave/nodeID', '9');
  assert.equal(g.s.action('zwave_configuration', sw), true);
  assert.equal(g.$('.ds-zwave-component [data-ds="node"]').val(), '9');
});

test('ONVIF discovery of an IP camera: the server\'s plugin is asked through the tunnel; the chosen camera\'s addresses go into the component', async () => {
  const g = await toolsPage();
  const video = g.app.addGateway({ protocol: 'video', name: 'Cameras' });
  const cam = g.app.addComponent({ type: 'ipcamera', name: 'Gate', gateway: video.data.UId }, g.model.getComponentsRoot());
  assert.equal(g.s.action('onvif_discovery', cam), true);
  assert.deepEqual(plain(g.w.__dialogs), ['ONVIF discovery']);
  const $c = g.$('.ds-onvif');
  $c.find('[data-ds="use"]')[0].click();
  assert.deepEqual(plain(g.w.__alerts), ['Choose a camera first']);
  $c.find('[data-ds="search"]')[0].click();
  assert.deepEqual(g.sent().map(([uid, r]) => [uid, typeof r === 'string' ? r : [r.plugin, r.command, r.componentreference, r.parameters]]),
    [['999998', ''], ['999998', ['onvif', 'request', 'ZEL_Broadcast', [{ key: 'discover', value: '' }]]]]);
  const cases = [
    { name: 'nothing found', devices: '[]', want: [], status: 'No camera found' },
    { name: 'an unreadable list', devices: 'not json', want: [], status: 'No camera found' },
    { name: 'cameras, one without a stream left out', devices: JSON.stringify([
      { name: 'Gate <b>cam</b>', address: '10.0.0.7', stream: 'rtsp://10.0.0.7/main', snapshot: 'http://10.0.0.7/snap.jpg' },
      { name: 'Broken', address: '10.0.0.8', stream: ' ' }, { address: '10.0.0.9', stream: 'rtsp://10.0.0.9/1' }]),
      want: ['Gate <b>cam</b> - 10.0.0.7', '10.0.0.9'], status: '' },
  ];
  for (const c of cases) {
    g.response('onvif', { devices: c.devices });
    assert.deepEqual(plain($c.find('[data-ds="cameras"] option').map((i, o) => o.textContent).get()), c.want, c.name);
    assert.equal($c.find('[data-ds="status"]').text(), c.status, c.name);
  }
  $c.find('[data-ds="cameras"]').val('0');
  $c.find('[data-ds="use"]')[0].click();
  assert.deepEqual(plain(g.w.__set), [[String(cam.data.UId), 'video/stream-url', 'rtsp://10.0.0.7/main'],
    [String(cam.data.UId), 'video/snapshot-url', 'http://10.0.0.7/snap.jpg']]);
  // a camera without a snapshot address leaves the component's own
  $c.find('[data-ds="cameras"]').val('1');
  $c.find('[data-ds="use"]')[0].click();
  assert.equal(cam.data.getParamVal('video/stream-url'), 'rtsp://10.0.0.9/1');
  assert.equal(cam.data.getParamVal('video/snapshot-url'), 'http://10.0.0.7/snap.jpg');
  // without a server connection the window does not open
  g.w.__connected = false;
  g.w.__alerts.length = 0;
  assert.equal(g.s.action('onvif_discovery', cam), false);
  assert.equal(g.w.__alerts.length, 1);
});

// The device configuration window as the tool window loads it: its markup, then its script.
function deviceWindow(g) {
  const fs = require('node:fs');
  const path = require('node:path');
  const dist = path.resolve(__dirname, '..', '..', '..', 'dist');
  const html = fs.readFileSync(path.join(dist, 'tools', 'zwave_device_configuration.html'), 'utf8');
  const $root = g.$('<div id="zwavedevicewindow"></div>').appendTo(g.w.document.body);
  $root.html(html.replace(/<script[\s\S]*?<\/script>/g, ''));
  g.w.eval(fs.readFileSync(path.join(dist, 'tools', 'zwave', 'configurezwavecomponent1.js'), 'utf8'));
  return $root;
}

test('Z-Wave device configuration of an info component: its own window sends the node\'s commands and logs the answers', async () => {
  const g = await toolsPage();
  const opened = [];
  g.s.env.openTool = (key) => opened.push(key);
  const info = g.app.addComponent({ type: 'info', name: 'Door <b>sensor</b>' }, g.model.getComponentsRoot());
  if (info.data.setParamVal('zwave/nodeID', '7') !== 0) info.data.addParamVal('zwave/nodeID', '7');
  assert.equal(g.s.action('zwave_configuration', info), true);
  assert.deepEqual(opened, ['zwave_device']);
  assert.equal(g.$('.ds-zwave-component').length, 0, 'not the general dialog');
  const $root = deviceWindow(g);
  assert.equal(g.s.open($root[0], 'zwave_device'), true);
  assert.equal($root.find('[data-ds="node"]').text(), '7');
  assert.equal($root.find('[data-ds="name"]').text(), 'Door <b>sensor</b>');
  const fill = (values) => { for (const [k, v] of Object.entries(values)) $root.find(`[data-ds-field="${k}"]`).val(v); };
  const cases = [
    { button: 'info', args: { nodeID: '7' }, cmd: 'node_info_get' },
    { button: 'manufacturer', args: { nodeID: '7' }, cmd: 'node_manufacturer_specific_get' },
    { button: 'wakeup-set', fields: { seconds: ' 3600 ' }, cmd: 'node_wakeup_interval_set', args: { nodeID: '7', receiverID: '1', seconds: '3600' } },
    { button: 'wakeup-get', cmd: 'node_wakeup_interval_get', args: { nodeID: '7' } },
    { button: 'association', fields: { group: '2', associate: '1' }, cmd: 'node_association_set', args: { nodeID: '7', groupID: '2', associateNodeID: '1' } },
    { button: 'multichannel', fields: { group: '1', endpoint: '2', destination: '1' }, cmd: 'node_multichannel_association_set',
      args: { nodeID: '7', groupID: '1', endpointID: '2', destinationID: '1' } },
    { button: 'register-set', fields: { register: '12', size: '1', value: '055' }, cmd: 'node_configuration_set',
      args: { nodeID: '7', parameterID: '12', valueSize: '1', value: '55' } },
    { button: 'register-get', fields: { register: '12' }, cmd: 'node_configuration_get', args: { nodeID: '7', parameterID: '12' } },
    { button: 'report', fields: { class: '0x25', 'report-endpoint': '0', 'report-type': '1' }, cmd: 'node_report_get',
      args: { nodeID: '7', commandclassID: '0x25', endpointID: '0', type: '1' } },
  ];
  for (const c of cases) {
    g.clear();
    fill(c.fields || {});
    $root.find(`[data-ds="${c.button}"]`)[0].click();
    const [[uid, req]] = g.sent();
    assert.deepEqual([uid, req.plugin, plain(req.parameters)], ['999997', 'ZWZEL_Manager', { cmd: c.cmd, args: c.args }], c.button);
  }
  // a value that is no whole number sends nothing and says so
  g.clear();
  fill({ size: 'one' });
  $root.find('[data-ds="register-set"]')[0].click();
  assert.deepEqual(g.sent(), []);
  assert.match($root.find('[data-ds="log"]').val(), /^Not a whole number: valueSize/);
  // answers: the finished command's line and the service's log, as text, newest on top
  g.answer('ZWZEL_Manager', 'status', { message: b64({ message: 'node_configuration_set' }) });
  g.answer('ZWZEL_Manager', 'log', { message: b64({ message: 'node <i>7</i> answered' }) });
  const lines = $root.find('[data-ds="log"]').val().split('\n');
  assert.deepEqual(lines.slice(0, 2), ['node <i>7</i> answered', 'Configuration requested']);
});

test('Z-Wave device configuration: a component without a node sends nothing', async () => {
  const g = await toolsPage();
  g.s.env.openTool = () => {};
  const info = g.app.addComponent({ type: 'info', name: 'No node' }, g.model.getComponentsRoot());
  g.s.action('zwave_configuration', info);
  const $root = deviceWindow(g);
  g.s.open($root[0], 'zwave_device');
  g.clear();
  $root.find('[data-ds="info"]')[0].click();
  assert.deepEqual(g.sent(), []);
  assert.equal($root.find('[data-ds="log"]').val(), 'The component has no Z-Wave node ID');
});
