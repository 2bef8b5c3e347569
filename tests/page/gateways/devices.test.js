'use strict';
// The device set-up windows over the real model, presenter, component types and logic channel: the
// Z-Wave window and component dialog, the Z-Wave 3 and ZigBee imports, BACnet, the televisions and
// the Denon receiver. The host is a recorder of what is written on the channels.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { load, DIST } = require('../harness');
const { page } = require('../presenter/helpers');

const html = (file) => fs.readFileSync(path.join(DIST, 'tools', file), 'utf8');
const b64 = (o) => Buffer.from(JSON.stringify(o)).toString('base64');
const plain = (x) => JSON.parse(JSON.stringify(x));

async function setupPage() {
  const p = await page();
  load(p.window, 'js/classes/LogicChannel.js');
  load(p.window, 'parsers/tv/TvWiring.js');
  load(p.window, 'js/Presenter/DeviceSetup.js');
  p.window.__devices = JSON.parse(fs.readFileSync(path.join(DIST, 'tools/zwave/devices.json'), 'utf8'));
  p.window.eval(`
    window.__sent = []; window.__alerts = []; window.__quantum = []; window.__opened = [];
    window.__channel = new LogicChannel({
      connected: function () { return window.__connected !== false; },
      send: function (uid, t) { if (uid === '999997') __sent.push(t); },
      installLogic: function (h) { window.__handler = h; },
      installFeedback: function (fn) { window.__feedback = fn; },
      quantum: function (t) { __quantum.push(JSON.parse(t)); },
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
      devices: function () { return window.__devices; },
      dialog: function ($c) { $c.appendTo(document.body); return $c; },
      openTool: function (key) { __opened.push(key); },
      setGatewayParameter: function (node, key, value) { if (node.data.setParamVal(key, value) !== 0) node.data.addParamVal(key, value); },
      icons: function (set, x, y) { return { iconsPanId: set, position: { x: x, y: y }, status: 0 }; }
    });`);
  const w = p.window;
  const $ = w.jQuery;
  const sent = () => Array.from(w.__sent, String).map((t) => {
    if (!t.startsWith('{')) return t;
    const e = JSON.parse(t);
    return Object.assign(e, { parameters: JSON.parse(Buffer.from(e.parameters, 'base64').toString()) });
  });
  const clear = () => { w.__sent.length = 0; w.__alerts.length = 0; w.__quantum.length = 0; };
  const answer = (plugin, command, message) => w.__handler({ ParameterID: '999997', frameScope: 'Write',
    value: JSON.stringify({ plugin, command, sender: 'ZEL_Logic', receiver: 'ZEL_Manager', message: b64(message) }) });
  // a quantum reply as the shim hands it: double quotes written "|||"
  const reply = (o) => w.__feedback(JSON.stringify(o).split('"').join('|||'));
  const open = (file, key) => {
    const root = $('<div>').html(html(file)).appendTo(w.document.body);
    w.__setup.open(root[0], key);
    return root;
  };
  const builtIn = new Set(p.model.getComponentsRoot().children);
  const added = () => Array.from(p.model.getComponentsRoot().children.filter((n) => !builtIn.has(n)));
  const tree = (nodes = added()) => Array.from(nodes, (n) => (n.children.length ? { [n.data.getParamVal('name')]: tree(n.children) } : n.data.getParamVal('name')));
  const shown = (root) => ['include', 'include-stop', 'exclude', 'exclude-stop'].filter((r) => !root.find(`[data-ds="${r}"]`).prop('hidden'));
  const logLines = (root) => root.find('[data-ds="log"]').val().split('\n');
  return Object.assign(p, { w, $, s: w.__setup, sent, clear, answer, reply, open, added, tree, shown, logLines });
}

test('Z-Wave window: opened without a connection it tells so and lists no port', async () => {
  const g = await setupPage();
  g.w.__connected = false;
  const root = g.open('zwave.html', 'zwave');
  assert.deepEqual(Array.from(g.w.__alerts), ['A server connection is required to use this function!']);
  assert.equal(root.find('[data-ds="ports"] option').length, 0);
  assert.deepEqual(g.sent(), []);
  root.find('[data-ds="include"]')[0].click();
  assert.deepEqual(g.sent(), [], 'a command without a connection sends nothing');
  assert.deepEqual(g.shown(root), ['include', 'exclude'], 'and the buttons stay');
});

test('Z-Wave window: ports, the include and exclude buttons and the status lines', async (t) => {
  const g = await setupPage();
  const root = g.open('zwave.html', 'zwave');
  const first = g.sent()[0];
  assert.deepEqual({ plugin: first.plugin, command: first.command, timestamp: first.timestamp, parameters: first.parameters },
    { plugin: 'ZWZEL_Manager', command: 'request', timestamp: '04/09/2020 00:16:08', parameters: { cmd: 'getPorts', args: {} } });
  g.answer('ZWZEL_Manager', 'available_ports', { message: '/dev/ttyS0, /dev/ttyUSB0,' });
  const $ports = root.find('[data-ds="ports"]');
  assert.deepEqual(Array.from($ports.find('option'), (o) => o.value), ['Disabled', '/dev/ttyS0', '/dev/ttyUSB0']);
  assert.equal($ports.val(), 'Disabled');

  const steps = [
    { click: 'include', cmd: 'node_add_start', shown: ['include-stop'] },
    { status: 'node_add_start', log: 'Starting Add', shown: ['include-stop'] },
    { click: 'include-stop', cmd: 'node_add_stop', shown: ['include', 'exclude'] },
    { click: 'exclude', cmd: 'node_remove_start', shown: ['exclude-stop'] },
    // the finished stop restores the buttons, whatever was shown
    { status: 'node_remove_stop', log: 'Stopping Remove', shown: ['include', 'exclude'] },
    { click: 'reset', cmd: 'controller_set_default', shown: ['include', 'exclude'] },
    { status: 'configuration_begin', log: 'Configuration started' },
    { status: 'node_wakeup_interval_get', log: 'Interval Get Done' },
    { status: 'node_unknown_command' },
  ];
  for (const c of steps) {
    await t.test(c.click ? `${c.click} sends ${c.cmd}` : `status ${c.status}`, () => {
      g.clear();
      const before = root.find('[data-ds="log"]').val();
      if (c.click) root.find(`[data-ds="${c.click}"]`)[0].click();
      else g.answer('ZWZEL_Manager', 'status', { message: c.status });
      if (c.cmd) assert.deepEqual(g.sent().map((e) => e.parameters), [{ cmd: c.cmd, args: {} }]);
      if (c.log) assert.equal(g.logLines(root)[0], c.log, 'the new line is on top');
      else assert.equal(root.find('[data-ds="log"]').val(), before);
      if (c.shown) assert.deepEqual(g.shown(root), c.shown);
    });
  }
  g.answer('ZWZEL_Manager', 'log', { message: 'Node 7 <b>added</b>' });
  assert.equal(g.logLines(root)[0], 'Node 7 <b>added</b>');
  assert.equal(root.find('b').length, 0, 'the log is text');
  // an answer of another plugin or a garbled one is ignored
  const logged = root.find('[data-ds="log"]').val();
  g.answer('ZWZEL3_Manager', 'log', { message: 'not mine' });
  g.w.__handler({ ParameterID: '999997', value: '{"plugin":"ZWZEL_Manager","sender":"ZEL_Logic","receiver":"ZEL_Manager","command":"log","message":"%%%"}' });
  assert.equal(root.find('[data-ds="log"]').val(), logged);
});

test('Z-Wave window: created components go under the root on the virtual gateway, then the channel is cleared', async () => {
  const g = await setupPage();
  const other = g.app.addGateway({ protocol: 'zwave', name: 'Stick' });
  g.app.selectGateway(other);
  g.open('zwave.html', 'zwave');
  g.clear();
  g.answer('ZWZEL_Manager', 'create_component', { nodes: [{ type: 'group', name: 'Node 7 <i>x</i>', nodes: [
    { type: 'switch', name: 'Relay', 'zwave/nodeID': '7' }, { type: 'no-such-type', name: 'Odd' }, { type: 'label', name: 'Power', ['__proto__']: { x: 1 } }] }] });
  assert.deepEqual(g.tree(), [{ 'Node 7 <i>x</i>': ['Relay', 'Power'] }]);
  const relay = g.added()[0].children[0].data;
  assert.equal(relay.getParamVal('zwave/nodeID'), '7');
  assert.equal(g.model.getSelectGateway().data.getProtocol(), 'ghost');
  assert.deepEqual(g.sent(), ['']);
});

test('Z-Wave window: the chosen port goes into the first Z-Wave gateway', async () => {
  const g = await setupPage();
  const root = g.open('zwave.html', 'zwave');
  g.answer('ZWZEL_Manager', 'available_ports', { message: '/dev/ttyACM0' });
  root.find('[data-ds="ports"]').val('/dev/ttyACM0');
  root.find('[data-ds="set-port"]')[0].click();
  assert.deepEqual(Array.from(g.w.__alerts), ['Zave gateway not found']);
  const a = g.app.addGateway({ protocol: 'zwave', name: 'A' });
  const b = g.app.addGateway({ protocol: 'zwave', name: 'B' });
  const before = b.data.getParamVal('zwave/address');
  root.find('[data-ds="set-port"]')[0].click();
  assert.equal(a.data.getParamVal('zwave/address'), '/dev/ttyACM0');
  assert.equal(b.data.getParamVal('zwave/address'), before);
});

test('Z-Wave component dialog: quantum commands, the product look-up and the register set-up after the association', async (t) => {
  const g = await setupPage();
  const node = g.app.addComponent({ type: 'switch', name: 'Relay', 'zwave/nodeID': '5' }, g.model.getComponentsRoot());
  if (node.data.getParamVal('zwave/nodeID') !== '5') node.data.addParamVal('zwave/nodeID', '5');
  const root = g.open('zwave.html', 'zwave');
  assert.equal(g.s.action('zwave_configuration', node.data), true);
  const $d = g.$('.ds-zwave-component');
  assert.equal($d.find('[data-ds="node"]').val(), '5');
  const dlog = () => $d.find('[data-ds="log"]').val().split('\n');

  await t.test('each button sends its quantum command and logs it first', () => {
    $d.find('[data-ds="register"]').val('12'); $d.find('[data-ds="size"]').val(' 2 '); $d.find('[data-ds="value"]').val('300');
    const cases = [
      ['begin', { plugin: 'zwave', cmd: 'configuration_begin', args: {} }],
      ['set', { plugin: 'zwave', cmd: 'node_configuration_set', args: { nodeID: '5', parameterID: '12', valueSize: '2', value: '300' } }, 'Configuration set: '],
      ['get', { plugin: 'zwave', cmd: 'node_configuration_get', args: { nodeID: '5', parameterID: '12' } }, 'Configuration get: '],
      ['nop', { plugin: 'zwave', cmd: 'node_nop', args: { nodeID: '5' } }, 'Nop requested: '],
      ['routing', { plugin: 'zwave', cmd: 'node_routing_info', args: { nodeID: '5' } }, 'Get routing info requested: '],
      ['neighbors', { plugin: 'zwave', cmd: 'node_update_nieghbor', args: { nodeID: '5' } }, 'Update neighbors: '],
      ['end', { plugin: 'zwave', cmd: 'configuration_end', args: {} }],
    ];
    for (const [role, want, line] of cases) {
      g.clear();
      $d.find(`[data-ds="${role}"]`)[0].click();
      assert.deepEqual(plain(g.w.__quantum), [want], role);
      if (line) assert.equal(dlog()[0], line + JSON.stringify(want.args));
    }
  });

  await t.test('replies with a sender log what started', () => {
    for (const [cmd, line] of [['configuration_begin', 'Configuration started'], ['node_association_set', 'Association started'],
      ['node_multichannel_association_set', 'node_multichannel_association_set started'], ['configuration_end', 'Configuration end']]) {
      g.reply({ sender: 'zwave', cmd });
      assert.equal(dlog()[0], line);
    }
  });

  await t.test('an unknown product sends nothing', () => {
    g.clear();
    g.reply({ cmd: 'FUNC_ID_ZW_APPLICATION_UPDATE', nodeID: 9, basic: '04', generic: '10', specific: '01' });
    g.reply({ cmd: 'FUNC_ID_APPLICATION_COMMAND_HANDLER', commandID: '0072', parsed_data: { manufacturerID: '0086', productTypeID: '0003', productID: '0999' } });
    assert.equal(dlog()[0], 'Device not found in database');
    assert.deepEqual(plain(g.w.__quantum), []);
  });

  await t.test('a known product is associated with the last added node', () => {
    g.clear();
    g.reply({ cmd: 'FUNC_ID_ZW_APPLICATION_UPDATE', nodeID: 9 });
    // the table's ids are four hexadecimal digits; "0x86" and "60" name the same
    g.reply({ cmd: 'FUNC_ID_APPLICATION_COMMAND_HANDLER', commandID: '0072', parsed_data: { manufacturerID: '0x86', productTypeID: '3', productID: '60' } });
    assert.deepEqual(dlog().slice(0, 3), ['Manufacturer: Sample Controls', 'Info: Plug-in relay with power metering', 'Device found: Plug-in switch 1']);
    assert.deepEqual(plain(g.w.__quantum), [
      { plugin: 'zwave', cmd: 'node_association_set', args: { nodeID: '9', groupID: '1', associateNodeID: '1' } },
      { plugin: 'zwave', cmd: 'node_multichannel_association_set', args: { nodeID: '9', groupID: '1', endpointID: '1', destinationID: '1' } }]);
    g.reply({ cmd: 'FUNC_ID_APPLICATION_COMMAND_HANDLER', commandID: '0070', parsed_data: { parameterValue: 42 } });
    assert.equal(dlog()[0], 'Parameter value : 42');
  });

  await t.test('the multichannel association done writes every register of the product once', () => {
    g.clear();
    g.answer('ZWZEL_Manager', 'status', { message: 'node_multichannel_association_set', error: '1' });
    assert.deepEqual(g.sent(), [], 'a failed association writes nothing');
    g.answer('ZWZEL_Manager', 'status', { message: 'node_multichannel_association_set', error: '0' });
    assert.equal(g.logLines(root)[0], 'Multichannel Association done');
    assert.deepEqual(g.sent().map((e) => e.parameters), [
      { cmd: 'node_configuration_set', args: { nodeID: '9', parameterID: '3', valueSize: '1', value: '1' } },
      { cmd: 'node_configuration_set', args: { nodeID: '9', parameterID: '101', valueSize: '4', value: '4' } },
      { cmd: 'node_configuration_set', args: { nodeID: '9', parameterID: '111', valueSize: '4', value: '300' } }]);
  });

  await t.test('without a connection the dialog does not open', () => {
    g.w.__connected = false;
    g.clear();
    assert.equal(g.s.action('zwave_configuration', node.data), false);
    assert.deepEqual(Array.from(g.w.__alerts), ['A server connection is required to use this function!']);
    g.w.__connected = true;
  });
});

test('Z-Wave 3 and ZigBee imports: the gateway, the acknowledgements and the plugin of the user data', async (t) => {
  const cases = [
    { kind: 'zwave3', file: 'zwave3.html', plugin: 'ZWZEL3_Manager', protocol: 'zwave3', userdata: 'zwave3', missing: 'Zwave Gateway not found' },
    { kind: 'zigbee', file: 'zigbee.html', plugin: 'ZIGBEE3_Manager', protocol: 'zigbee3', userdata: 'zigbee3', missing: 'Zigbee Gateway not found' },
  ];
  for (const c of cases) {
    await t.test(c.kind, async () => {
      const g = await setupPage();
      const root = g.open(c.file, c.kind);
      root.find('[data-ds="node"]').val(' 12 ');
      root.find('[data-ds="import"]')[0].click();
      assert.deepEqual(g.sent().map((e) => [e.plugin, e.parameters]), [[c.plugin, { cmd: 'import_request', args: { node: '12' } }]]);
      g.clear();
      g.answer(c.plugin, 'create_component', { nodes: [{ type: 'switch', name: 'Plug' }] });
      assert.deepEqual(Array.from(g.w.__alerts), [c.missing]);
      assert.deepEqual(g.tree(), [], 'nothing is created without the gateway');
      assert.deepEqual(g.sent(), ['ok'], 'and the answer is still acknowledged');

      const gw = g.app.addGateway({ protocol: c.protocol, name: 'Stick' });
      g.clear();
      g.answer(c.plugin, 'create_component', { nodes: [{ type: 'group', name: 'Node 12', 'ghost/userdata': JSON.stringify({ plugin: c.userdata, id: '12' }),
        nodes: [{ type: 'switch', name: 'Plug' }] }] });
      assert.deepEqual(g.tree(), [{ 'Node 12': ['Plug'] }]);
      assert.equal(g.model.getSelectGateway(), gw, 'new components take the gateway');
      assert.deepEqual(g.sent(), ['ok']);

      g.clear();
      g.answer(c.plugin, 'log', { message: 'interview done' });
      assert.equal(g.logLines(root)[0], 'interview done');
      assert.deepEqual(g.sent(), ['ok']);

      // another plugin's user data with the same id does not count
      g.app.addComponent({ type: 'switch', name: 'Foreign', 'ghost/userdata': JSON.stringify({ plugin: 'other', id: '13' }) }, g.model.getComponentsRoot());
      const asked = [['12', 'YES'], ['13', 'NO'], ['99', 'NO']];
      for (const [id, want] of asked) {
        g.clear();
        g.answer(c.plugin, 'nodeAlreadyExists', { node: id });
        assert.deepEqual(g.sent(), [want], `node ${id}`);
      }
    });
  }

  await t.test('ZigBee skips a group that already exists', async () => {
    const g = await setupPage();
    const root = g.open('zigbee.html', 'zigbee');
    g.app.addGateway({ protocol: 'zigbee3', name: 'Coordinator' });
    const group = (id, name) => ({ type: 'group', name, checkUserData: true, 'ghost/userdata': JSON.stringify({ plugin: 'zigbee3', id }), nodes: [{ type: 'switch', name: 'On' }] });
    root.find('[data-ds="import"]')[0].click();
    g.answer('ZIGBEE3_Manager', 'create_component', { nodes: [group('a1', 'Lamp')] });
    g.answer('ZIGBEE3_Manager', 'create_component', { nodes: [group('a1', 'Lamp again'), group('b2', 'Plug')] });
    assert.deepEqual(g.tree(), [{ Lamp: ['On'] }, { Plug: ['On'] }]);
    assert.equal(g.logLines(root)[0], 'Skip a1 group already exists');
  });
});

test('BACnet: the configuration window and the client gateway\'s scan and creation', async () => {
  const g = await setupPage();
  const root = g.open('bacnet.html', 'bacnet');
  root.find('[data-ds="scan"]')[0].click();
  root.find('[data-ds="create"]')[0].click();
  assert.deepEqual(g.sent().map((e) => [e.plugin, e.parameters.cmd]), [['bacnet_Manager', 'getPorts'], ['bacnet_Manager', 'node_add_start'], ['bacnet_Manager', 'node_add_stop']]);
  g.answer('bacnet_Manager', 'log', { message: 'found 2 devices' });
  assert.equal(g.logLines(root)[0], 'found 2 devices');

  g.clear();
  const gw = g.app.addGateway({ protocol: 'bacnet_client', name: 'Plant' });
  assert.equal(g.s.openFor('bacnet_client', gw), true);
  assert.deepEqual(Array.from(g.w.__opened), ['bacnet_client']);
  const scan = g.open('bacnet_client.html', 'bacnet_client');
  const req = g.sent()[0];
  assert.deepEqual([req.plugin, req.timestamp, req.parameters], ['bacnet_Manager', '04/09/2020 00:16:08', { cmd: 'scan', gateway: String(gw.data.UId) }]);
  g.answer('bacnet_Manager', 'log', { message: 'device 1' });
  g.answer('bacnet_Manager', 'log', { message: 'device 2' });
  assert.deepEqual(g.logLines(scan), ['device 1', 'device 2'], 'the client log appends');
  g.clear();
  g.s.bacnetClient(gw, 'create_components');
  assert.deepEqual(g.sent()[0].parameters, { cmd: 'create_components', gateway: String(gw.data.UId) });
  g.answer('bacnet_Manager', 'create_component', { nodes: [{ type: 'group', name: 'AHU 1', nodes: [{ type: 'label', name: 'Supply temperature' }] }] });
  g.answer('bacnet_Manager', 'create_component', { nodes: [{ type: 'group', name: 'AHU 1', nodes: [{ type: 'label', name: 'Supply temperature' }] }] });
  assert.deepEqual(g.tree(), [{ 'AHU 1': ['Supply temperature'] }], 'a second answer fills the same path');
});

// A television's answer: a remote control, a key pad and its keys, remembered by reference.
function tvNodes(keys) {
  const k = (ref, name) => ({ type: 'switch', name, reference: ref });
  return [{ type: 'group', name: 'TV Living', nodes: [
    { type: 'switch', name: 'Power' },
    { type: 'group', name: 'Keys', nodes: keys.map(([ref, name]) => k(ref, name)) },
    { type: 'switch', name: 'Remote', reference: 'remote' },
    { type: 'switch', name: 'Pad', reference: 'pad' },
    { type: 'switch', name: 'Media', reference: 'mmd' }] }];
}

test('televisions: the request, the log, the wiring of the remote control and the key pad', async (t) => {
  const keys = ['up', 'down', 'left', 'right', 'home', 'off', 'back', 'mute'];
  const cases = [
    { name: 'LG, keys spelt with a capital', params: { protocol: 'lg', name: 'LG', 'lg/address': ' 10.0.0.7 ', 'lg/mac': 'aa:bb:cc:dd:ee:ff' },
      plugin: 'LG_Manager', args: (uid) => ({ ip: '10.0.0.7', mac: 'aa:bb:cc:dd:ee:ff', gateway: uid }), cap: true },
    { name: 'Sony', params: { protocol: 'tvsony', name: 'Sony', 'sony/ip': '10.0.0.8', 'sony/mac': '', 'sony/passkey': '0000' },
      plugin: 'TV_Sony_Manager', args: (uid) => ({ ip: '10.0.0.8', mac: '', gateway: uid }) },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const g = await setupPage();
      const gw = g.app.addGateway(c.params);
      const $log = g.$('<div>').appendTo(g.w.document.body).append('<div>old</div>');
      g.app.selectGateway(gw);
      assert.equal(g.s.television(gw, () => $log), true);
      assert.equal($log.text(), '', 'the log is cleared');
      const req = g.sent()[0];
      assert.deepEqual([req.plugin, req.timestamp, req.parameters], [c.plugin, '04/09/2020 00:16:08', { cmd: 'create_components', args: c.args(String(gw.data.UId)) }]);
      g.answer(c.plugin, 'log', { message: 'pairing <b>ok</b>' });
      assert.equal($log.children().last().text(), 'pairing <b>ok</b>');
      assert.equal($log.find('b').length, 0);
      g.clear();
      const named = keys.map((k) => [c.cap ? k[0].toUpperCase() + k.slice(1) : k, 'Key ' + k]);
      g.answer(c.plugin, 'create_component', { nodes: tvNodes(named) });
      assert.deepEqual(g.sent(), ['']);
      assert.equal($log.text(), 'Completed');
      const [tv] = g.added();
      const on = tv.data.getParamVal('gateway'), ghost = g.model.getVirtualGateway();
      assert.ok(on === ghost || (on && on.data === ghost.data) || String(on) === String(ghost.data.UId), 'made on the virtual gateway');
      assert.equal(g.model.getSelectGateway(), gw, 'the television gateway is selected again');
      const byName = (n) => { let f; tv.walk((x) => { if (x.data.getParamVal('name') === n) f = x; }); return f; };
      const pad = byName('Pad').data, mmd = byName('Media').data, remote = byName('Remote').data;
      const uid = (n) => String(byName(n).data.UId);
      const links = { 'gui/up': 'Key up', 'gui/down': 'Key down', 'gui/left': 'Key left', 'gui/right': 'Key right', 'gui/ok': 'Key home',
        'gui/f4': 'Key home', 'gui/f1': 'Key off', 'gui/f2': 'Key back', 'gui/f3': 'Key mute' };
      for (const [key, name] of Object.entries(links)) {
        assert.equal(pad.getParamVal(key), uid(name), key);
        assert.equal(pad.getParamVal(key + '_uuid'), byName(name).data.UUID, key + '_uuid');
      }
      assert.deepEqual(JSON.parse(remote.getParamVal('gui/rc_components')), [{ UId: uid('Media') }]);
      assert.deepEqual([mmd.getParamVal('gui/title'), mmd.getParamVal('gui/main'), mmd.getParamVal('gui/main_uuid'), mmd.getParamVal('gui/key'), mmd.getParamVal('gui/more')],
        ['Device 1', uid('Pad'), pad.UUID, 'none', 'none']);
      assert.deepEqual(plain(byName('Key back').data.getParamVal('icons')), [{ iconsPanId: 'ZELIcons 2', position: { x: 10, y: 10 }, status: 0 }]);
      assert.equal(byName('Key up').data.getParamVal('reference'), undefined, 'the reference is not a parameter');
      // the same answer again fills what is there
      g.answer(c.plugin, 'create_component', { nodes: tvNodes(named) });
      assert.equal(g.added().length, 1);
      assert.equal(byName('Keys').children.length, keys.length);
    });
  }
});

test('Denon: the window asks the Denon manager for the receiver\'s components', async () => {
  const g = await setupPage();
  const gw = g.app.addGateway({ protocol: 'denonavr', name: 'AVR', 'denonavr/address': '10.0.0.20', 'denonavr/port': '23' });
  g.s.openFor('denon', gw);
  const root = g.open('setup_denon.html', 'denon');
  assert.deepEqual(g.sent(), [], 'opening sends nothing');
  root.find('[data-ds="create"]')[0].click();
  const req = g.sent()[0];
  assert.deepEqual([req.plugin, req.parameters], ['Denon_Manager', { cmd: 'create_components', args: { ip: '10.0.0.20', port: '23', gateway: String(gw.data.UId) } }]);
  g.answer('Denon_Manager', 'log', { message: 'zone 1' });
  g.answer('Denon_Manager', 'log', { message: 'zone 2' });
  assert.deepEqual(g.logLines(root), ['zone 1', 'zone 2']);
  g.answer('Denon_Manager', 'create_component', { nodes: tvNodes([['up', 'Up'], ['home', 'Home']]) });
  assert.equal(root.find('[data-ds="log"]').val(), 'Completed');
  assert.deepEqual(g.tree()[0]['TV Living'].slice(0, 2), ['Power', { Keys: ['Up', 'Home'] }]);
});
