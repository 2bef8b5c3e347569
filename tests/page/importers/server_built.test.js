'use strict';
// The importers whose components the logic service builds (televisions, Rako, Ksenia) on the boot
// page, over the real logic channel and model: the host plays the connection and the service's
// answers on UId 999997 and records what the page writes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('./helpers');
const { settle, load } = require('../harness');

const b64 = (o) => Buffer.from(JSON.stringify(o)).toString('base64');
const plain = (x) => JSON.parse(JSON.stringify(x));

async function serverPage({ connected = true } = {}) {
  const p = await importPage();
  const w = p.w;
  load(w, 'parsers/common/ServerImporter.js');
  if (connected) {
    w.QT.zel.connect('127.0.0.1', '18000', 'admin', 'pw', () => {});
    await settle();
    p.host.emit('zel://connection', { connection: 'Connection Ready' });
  }
  p.written = () => p.host.invoked('zel_send_parameter_value').filter((i) => String(i.args.uid) === '999997')
    .map((i) => String(i.args.value)).map((t) => {
      if (!t.startsWith('{')) return t;
      const e = JSON.parse(t);
      return Object.assign(e, { parameters: JSON.parse(Buffer.from(e.parameters, 'base64').toString()) });
    });
  p.answer = (plugin, command, message, extra = {}) => p.host.emit('zel://parameter', { ParameterID: '999997', frameScope: 'Write',
    value: JSON.stringify(Object.assign({ plugin, command, sender: 'ZEL_Logic', receiver: 'ZEL_Manager', message: b64(message) }, extra)) });
  p.gateways = (protocol) => Array.from(w.application.getGatewaysByProtocol(protocol));
  p.byName = (name, root = p.m.getComponentsRoot()) => {
    let found;
    root.walk((n) => { if (!found && n.data && typeof n.data.getParamVal === 'function' && n.data.getParamVal('name') === name) found = n; });
    return found;
  };
  p.uid = (n) => String(n.data.UId);
  return p;
}

// A television's answer: a power switch, sources and apps, the keys and the remote, pad and media
// component remembered by reference; plus a type that is not built and a key reaching a prototype.
function tvAnswer({ capitals = false } = {}) {
  const ref = (r) => (capitals ? r[0].toUpperCase() + r.slice(1) : r);
  const key = (r) => ({ type: 'switch', name: 'Key ' + r, reference: ref(r) });
  return { nodes: [
    { type: 'switch', name: 'Power <b>main</b>', constructor: 'x', ['__proto__']: { polluted: true } },
    { type: 'group', name: 'Sources', nodes: [
      { type: 'scenario', name: 'HDMI 1', 'ghost/userdata': JSON.stringify({ type: 'source', id: 'hdmi1' }) },
      { type: 'scenario', name: 'HDMI 2', 'ghost/userdata': JSON.stringify({ type: 'source', id: 'hdmi2' }) },
      { type: 'scenario', name: 'Netflix', 'ghost/userdata': JSON.stringify({ type: 'app', id: 'nf' }) }] },
    { type: 'group', name: 'Keys', nodes: ['up', 'down', 'left', 'right', 'home', 'off', 'back', 'mute'].map(key) },
    { type: 'remotecontrol', name: 'Remote', reference: 'remote' },
    { type: 'navigationpad', name: 'Pad', reference: 'pad' },
    { type: 'multimediadevice', name: 'Media', reference: 'mmd' },
    { type: 'no-such-type', name: 'Unknown' }] };
}

test('without a server connection no dialog opens', async (t) => {
  for (const script of ['tvsony/tvsony.js', 'tvapple/tvapple.js', 'tvsamsung/tvsamsung.js', 'tvlg/tvlg.js', 'rako-room/rako-room.js', 'ksenia/ksenia.js']) {
    await t.test(script, async () => {
      const p = await serverPage({ connected: false });
      assert.equal(p.open('parsers/' + script).length, 0);
      assert.deepEqual(p.alerts, ['A server connection is required to use this component!']);
      assert.deepEqual(p.written(), []);
    });
  }
});

const DIALOGS = [
  { script: 'tvsony/tvsony.js', title: 'TV Sony', ok: 'Create Components...',
    fields: [['tvsony-ip', 'IP', 'text', '0.0.0.0'], ['tvsony-mac', 'MAC', 'text', ''], ['tvsony-passkey', 'Passkey', 'password', '']] },
  { script: 'tvapple/tvapple.js', title: 'TV Apple', ok: 'Create Components...',
    fields: [['tvapple-ip', 'IP', 'text', '0.0.0.0'], ['tvapple-port', 'Port', 'text', '49152'], ['tvapple-name', 'Name', 'text', '']] },
  { script: 'tvsamsung/tvsamsung.js', title: 'TV Samsung', ok: 'Create Components...',
    fields: [['tvsamsung-ip', 'IP', 'text', '0.0.0.0'], ['tvsamsung-port', 'Port', 'text', '8002'], ['tvsamsung-name', 'Name', 'text', '']] },
  { script: 'tvlg/tvlg.js', title: 'TV LG', ok: 'Create Gateway...',
    fields: [['tvlg-ip', 'IP', 'text', '0.0.0.0'], ['tvlg-mac', 'MAC', 'text', '00:00:00:00:00:00']] },
  { script: 'rako-room/rako-room.js', title: 'Rako', ok: 'Create Components...',
    fields: [['rako-ip', 'IP', 'text', '0.0.0.0'], ['rako-port', 'Port', 'text', '9762']] },
  { script: 'ksenia/ksenia.js', title: 'Ksenia', ok: 'Create Gateway...',
    fields: [['ksenia-host', 'IP', 'text', '0.0.0.0'], ['ksenia-port', 'Port', 'text', '443'],
      ['ksenia-pin', "Ksenia's Halvec server user PIN", 'password', '']] },
];

test('each dialog: its title, fields, secret fields masked, button; cancel removes it and sends nothing', async (t) => {
  for (const c of DIALOGS) {
    await t.test(c.title, async () => {
      const p = await serverPage();
      const $d = p.open('parsers/' + c.script);
      const $ = p.w.jQuery;
      assert.equal($d.closest('.ui-dialog').find('.ui-dialog-title').text(), c.title);
      const rows = $d.find('input').map((i, el) => [[el.id, $(el).closest('.form-row').find('label').text(), el.type, el.value]]).get();
      assert.deepEqual(plain(rows), c.fields);
      assert.equal($d.closest('.ui-dialog').find('.importer-ok').text(), c.ok);
      assert.equal(p.w.project && p.w.project.name, c.title, 'the importer is the page\'s project while open');
      $d.closest('.ui-dialog').find('.importer-cancel').trigger('click');
      assert.equal(p.dialog().length, 0);
      assert.equal(p.w.project, undefined, 'and is deleted when the dialog closes');
      assert.deepEqual(p.written(), []);
    });
  }
});

test('TV Sony: gateway, root group and main component, the request, the built tree wired; a second answer fills it again', async () => {
  const p = await serverPage();
  p.open('parsers/tvsony/tvsony.js');
  p.set('tvsony-ip', ' 10.0.0.8 ');
  p.set('tvsony-mac', 'aa:bb:cc:dd:ee:08');
  p.set('tvsony-passkey', ' 0 1 ');
  p.ok();
  assert.equal(p.dialog().length, 0);
  const [gw] = p.gateways('tvsony');
  assert.deepEqual([gw.data.getName(), ...['sony/ip', 'sony/mac', 'sony/passkey'].map((k) => gw.data.getParamVal(k))],
    ['Sony Gateway', '10.0.0.8', 'aa:bb:cc:dd:ee:08', ' 0 1 '], 'a secret is kept as typed');
  assert.equal(p.m.getSelectGateway(), gw);
  const [req] = p.written();
  assert.deepEqual([req.plugin, req.command, req.sender, req.receiver, req.parameters],
    ['TV_Sony_Manager', 'request', 'ZEL_Manager', 'ZEL_Logic', { cmd: 'create_components', args: { ip: '10.0.0.8', gateway: p.uid(gw) } }]);
  assert.equal(typeof req.timestamp, 'string');
  assert.deepEqual(p.tree(), ['group TV Sony 10.0.0.8', '  tvsony TV Sony']);

  p.answer('TV_Sony_Manager', 'log', { message: 'pairing' });
  p.answer('TV_Sony_Manager', 'create_component', tvAnswer());
  assert.equal(p.written().at(-1), '', 'the channel is cleared');
  const tree = [
    'group TV Sony 10.0.0.8',
    '  tvsony TV Sony',
    '  switch Power <b>main</b>',
    '  group Sources',
    '    scenario HDMI 1',
    '    scenario HDMI 2',
    '    scenario Netflix',
    '  group Keys',
    ...['up', 'down', 'left', 'right', 'home', 'off', 'back', 'mute'].map((k) => '    switch Key ' + k),
    '  remotecontrol Remote',
    '  navigationpad Pad',
    '  multimediadevice Media',
  ];
  assert.deepEqual(p.tree(), tree, 'the type that is not built is left out');
  assert.equal(Object.prototype.polluted, undefined);
  const power = p.byName('Power <b>main</b>');
  assert.equal(power.data.getParamVal('gateway') && String(power.data.getParamVal('gateway').data ? power.data.getParamVal('gateway').data.UId : power.data.getParamVal('gateway')), p.uid(gw),
    'the answer\'s components take the television gateway');
  assert.equal(p.w.document.querySelectorAll('#componentscontainer b').length, 0, 'names are text in the tree');

  const main = p.byName('TV Sony').data, pad = p.byName('Pad').data, mmd = p.byName('Media').data;
  const k = (n) => p.byName('Key ' + n);
  assert.deepEqual(JSON.parse(main.getParamVal('gui/inputSources')), [{ UId: p.uid(p.byName('HDMI 1')) }, { UId: p.uid(p.byName('HDMI 2')) }]);
  assert.deepEqual(JSON.parse(main.getParamVal('gui/inputSources_uuid')), [p.byName('HDMI 1').data.UUID, p.byName('HDMI 2').data.UUID]);
  assert.deepEqual(JSON.parse(main.getParamVal('gui/appSources')), [{ UId: p.uid(p.byName('Netflix')) }]);
  assert.deepEqual(JSON.parse(main.getParamVal('gui/appSources_uuid')), [p.byName('Netflix').data.UUID]);
  const links = { 'gui/up': 'up', 'gui/down': 'down', 'gui/left': 'left', 'gui/right': 'right', 'gui/ok': 'home', 'gui/f4': 'home',
    'gui/f1': 'off', 'gui/f2': 'back', 'gui/f3': 'mute' };
  for (const [key, name] of Object.entries(links)) {
    assert.equal(pad.getParamVal(key), p.uid(k(name)), key);
    assert.equal(pad.getParamVal(key + '_uuid'), k(name).data.UUID, key + '_uuid');
  }
  assert.deepEqual(JSON.parse(p.byName('Remote').data.getParamVal('gui/rc_components')), [{ UId: p.uid(p.byName('Media')) }]);
  assert.deepEqual([mmd.getParamVal('gui/title'), mmd.getParamVal('gui/main'), mmd.getParamVal('gui/main_uuid'), mmd.getParamVal('gui/key'), mmd.getParamVal('gui/more')],
    ['Device 1', p.uid(p.byName('Pad')), pad.UUID, 'none', 'none']);
  assert.equal(k('up').data.getParamVal('reference'), undefined, 'the reference is not a parameter');

  // the same answer again: every node is found at its path and filled, nothing is doubled
  const uids = tree.map((l, i) => i);
  const before = [];
  p.m.getComponentsRoot().walk((n) => before.push(n));
  p.answer('TV_Sony_Manager', 'create_component', tvAnswer());
  assert.deepEqual(p.tree(), tree);
  const after = [];
  p.m.getComponentsRoot().walk((n) => after.push(n));
  assert.equal(after.length, before.length, uids.length);
  assert.deepEqual(JSON.parse(main.getParamVal('gui/inputSources')).length, 2, 'a source is listed once');

  // another run for the same television: a new gateway, the group and main component found again
  p.open('parsers/tvsony/tvsony.js');
  p.set('tvsony-ip', '10.0.0.8');
  p.ok();
  assert.equal(p.gateways('tvsony').length, 2, 'Sony gateways are always new');
  assert.equal(p.tree().filter((l) => l.startsWith('group TV Sony')).length, 1);
});

test('TV LG: the gateway found by address and MAC, the tree under the root, keys spelt with a capital', async () => {
  const p = await serverPage();
  const run = (ip, mac) => {
    p.open('parsers/tvlg/tvlg.js');
    p.set('tvlg-ip', ip);
    p.set('tvlg-mac', mac);
    p.ok();
  };
  run('10.0.0.7', 'aa:bb:cc:dd:ee:07');
  run('10.0.0.7', 'aa:bb:cc:dd:ee:07');
  assert.equal(p.gateways('lg').length, 1, 'the same address and MAC reuse the gateway');
  run('10.0.0.9', 'aa:bb:cc:dd:ee:07');
  const gws = p.gateways('lg');
  assert.deepEqual(gws.map((g) => [g.data.getName(), g.data.getParamVal('lg/address')]), [['LG Gateway', '10.0.0.7'], ['LG Gateway', '10.0.0.9']]);
  assert.deepEqual(p.written().map((r) => r.parameters.args), [
    { ip: '10.0.0.7', mac: 'aa:bb:cc:dd:ee:07', gateway: p.uid(gws[0]) },
    { ip: '10.0.0.7', mac: 'aa:bb:cc:dd:ee:07', gateway: p.uid(gws[0]) },
    { ip: '10.0.0.9', mac: 'aa:bb:cc:dd:ee:07', gateway: p.uid(gws[1]) }]);
  p.answer('LG_Manager', 'create_component', { nodes: [{ type: 'group', name: 'LG TV', nodes: tvAnswer({ capitals: true }).nodes }] });
  assert.equal(p.tree()[0], 'group LG TV', 'at the components root');
  const pad = p.byName('Pad').data;
  assert.equal(pad.getParamVal('gui/up'), p.uid(p.byName('Key up')));
  assert.equal(pad.getParamVal('gui/f1'), p.uid(p.byName('Key off')));
  assert.deepEqual(JSON.parse(p.byName('Remote').data.getParamVal('gui/rc_components')), [{ UId: p.uid(p.byName('Media')) }]);
});

test('Rako: the room group, lights with their parts linked, filled again on a second answer', async () => {
  const p = await serverPage();
  p.open('parsers/rako-room/rako-room.js');
  p.set('rako-ip', '10.0.0.30');
  p.ok();
  const [gw] = p.gateways('rako');
  assert.deepEqual([gw.data.getName(), gw.data.getParamVal('rako/ip'), gw.data.getParamVal('rako/port')], ['Rako Gateway', '10.0.0.30', '9762']);
  assert.deepEqual(p.written()[0].parameters, { cmd: 'create_components', args: { ip: '10.0.0.30', port: '9762', gateway: p.uid(gw) } });
  const answer = { nodes: [{ type: 'group', name: 'Kitchen', nodes: [
    { type: 'white-light', name: 'Spots', 'rako/channel': '3', 'ghost/userdata': JSON.stringify({ room: 4, channel: 3 }) },
    { type: 'rgb-light', name: 'Strip', 'rako/channel': '5' }] }] };
  p.answer('Rako_Manager', 'create_component', answer);
  const tree = [
    'group Rako 10.0.0.30',
    '  group Kitchen',
    '    white-light Spots',
    '    group Spots Parts',
    '      switch Spots Power',
    '      slider Spots Intensity',
    '      tuner Spots Temperature',
    '    rgb-light Strip',
    '    group Strip Parts',
    '      switch Strip Power',
  ];
  assert.deepEqual(p.tree(), tree);
  const spots = p.byName('Spots').data, power = p.byName('Spots Power'), slider = p.byName('Spots Intensity'), tuner = p.byName('Spots Temperature');
  assert.deepEqual([spots.getParamVal('gui/switch'), spots.getParamVal('gui/switch_uuid')], [p.uid(power), power.data.UUID]);
  assert.deepEqual([spots.getParamVal('ghost/white'), spots.getParamVal('ghost/white_uuid')], [p.uid(slider), slider.data.UUID]);
  assert.deepEqual([spots.getParamVal('ghost/temperature'), spots.getParamVal('ghost/temperature_uuid')], [p.uid(tuner), tuner.data.UUID]);
  assert.deepEqual(JSON.parse(power.data.getParamVal('ghost/userdata')), { room: 4, channel: 3, role: 'onoff' });
  assert.deepEqual(JSON.parse(slider.data.getParamVal('ghost/userdata')), { room: 4, channel: 3, compKey: 'white' });
  assert.deepEqual(['min', 'max', 'gui/suffix'].map((k) => slider.data.getParamVal(k)), [0, 100, '%']);
  assert.deepEqual(['min', 'max', 'step', 'gui/suffix'].map((k) => tuner.data.getParamVal(k)), [2000, 7500, 250, 'K']);
  assert.equal(power.data.getParamVal('rako/channel'), '3', 'a part is a copy of its light');
  const parts = p.byName('Spots Parts').data.getParamVal('gateway');
  assert.equal(String(parts && parts.data ? parts.data.UId : parts), 'zel-ghost', 'the parts group is on the virtual gateway');
  assert.equal(p.byName('Strip').data.getParamVal('gui/switch'), p.uid(p.byName('Strip Power')));
  p.answer('Rako_Manager', 'create_component', answer);
  assert.deepEqual(p.tree(), tree, 'a second answer adds nothing');
});

test('Ksenia: the request carries the settings, the PIN as typed; nothing is wired', async () => {
  const p = await serverPage();
  p.open('parsers/ksenia/ksenia.js');
  p.set('ksenia-host', '10.0.0.40');
  p.set('ksenia-pin', ' 123456 ');
  p.ok();
  const [gw] = p.gateways('ksenia');
  assert.deepEqual([gw.data.getName(), ...['ksenia/host', 'ksenia/port', 'ksenia/ssl', 'ksenia/supervisor', 'ksenia/userPin', 'ksenia/mac'].map((k) => gw.data.getParamVal(k))],
    ['Ksenia Gateway', '10.0.0.40', 443, true, true, ' 123456 ', '']);
  assert.deepEqual(p.written()[0].parameters, { cmd: 'create_components', args: { host: '10.0.0.40', port: 443, ssl: true,
    userPin: ' 123456 ', supervisor: true, mac: '', gateway: p.uid(gw) } });
  p.answer('Ksenia_Manager', 'create_component', { nodes: [{ type: 'group', name: 'Lares', nodes: [
    { type: 'remotecontrol', name: 'Remote', reference: 'remote' }, { type: 'multimediadevice', name: 'Media', reference: 'mmd' }] }] });
  assert.deepEqual(p.tree(), ['group Lares', '  remotecontrol Remote', '  multimediadevice Media']);
  assert.equal(p.byName('Remote').data.getParamVal('gui/rc_components'), '[]', 'Ksenia wires nothing');
  // the same host and port again: the gateway is reused
  p.open('parsers/ksenia/ksenia.js');
  p.set('ksenia-host', '10.0.0.40');
  p.ok();
  assert.equal(p.gateways('ksenia').length, 1);
});

test('answers that are not the importer\'s are ignored; the service\'s `nodeId` names the root; a lost connection is told', async (t) => {
  const p = await serverPage();
  p.open('parsers/tvapple/tvapple.js');
  p.set('tvapple-ip', '10.0.0.50');
  p.set('tvapple-name', 'Den');
  p.ok();
  assert.deepEqual(p.written()[0].parameters.args, { ip: '10.0.0.50', port: '49152', name: 'Den', gateway: p.uid(p.gateways('tvapple')[0]) });
  const node = { nodes: [{ type: 'switch', name: 'Play' }] };
  const ignored = [
    { name: 'another addressee', send: () => p.answer('TV_Samsung_Manager', 'create_component', node) },
    { name: 'another sender', send: () => p.answer('TV_Apple_Manager', 'create_component', node, { sender: 'Someone' }) },
    { name: 'not JSON', send: () => p.host.emit('zel://parameter', { ParameterID: '999997', frameScope: 'Write', value: '{nope' }) },
    { name: 'empty', send: () => p.host.emit('zel://parameter', { ParameterID: '999997', frameScope: 'Write', value: '' }) },
    { name: 'a message that is not Base64 JSON', send: () => p.answer('TV_Apple_Manager', 'create_component', node, { message: '%%%' }) },
  ];
  for (const c of ignored) {
    await t.test(c.name, () => {
      c.send();
      assert.deepEqual(p.tree(), ['group TV Apple 10.0.0.50', '  tvapple TV Apple']);
    });
  }
  // a group the service names by `nodeId` at the components root takes the answer
  const den = p.w.application.addComponent({ type: 'group', name: 'Den' }, p.m.getComponentsRoot());
  p.answer('TV_Apple_Manager', 'create_component', { nodeId: 'Den', nodes: [{ type: 'switch', name: 'Play' }] });
  assert.deepEqual(plain(den.children.map((n) => n.data.getParamVal('name'))), ['Play']);
  p.answer('TV_Apple_Manager', 'create_component', { nodeId: 'Nowhere', nodes: [{ type: 'switch', name: 'Play' }] });
  assert.deepEqual(p.tree()[0] === 'group TV Apple 10.0.0.50' && p.tree().slice(0, 3), ['group TV Apple 10.0.0.50', '  tvapple TV Apple', '  switch Play'],
    'a `nodeId` naming nothing leaves the importer\'s root');

  // the connection goes while the dialog is open: the request is not sent, the user is told
  p.open('parsers/tvapple/tvapple.js');
  p.w.QT.zel.disconnect();
  const count = p.written().length;
  p.ok();
  assert.deepEqual(p.alerts.slice(-1), ['A server connection is required to use this function!']);
  assert.equal(p.written().length, count);
  assert.ok(plain(p.alerts).length >= 1);
});
