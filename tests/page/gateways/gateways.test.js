'use strict';
// Gateway protocols: the protocol list, the parameter areas, the gateway defaults and the migrations of old
// address forms, through the real model and the real project JSON read and write.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { load, plain, newProject } = require('../model/harness.js');

const DIST = path.resolve(__dirname, '../../../dist');
const INIT = fs.readFileSync(path.join(DIST, 'components/gateway/init.js'), 'utf8');
const PROTOCOLS = JSON.parse(fs.readFileSync(path.join(DIST, 'declarations/protocols.json'), 'utf8'));

// The gateway initialisation as a caller runs it: the file evaluated afresh for every gateway.
function hooksFor(ctx) {
  return {
    initGateway(node, given) {
      vm.runInContext(INIT, ctx, { filename: 'components/gateway/init.js' });
      ctx.onInitGateway(node.data, given);
    },
  };
}

function readGateways(records) {
  const ctx = load();
  const hooks = hooksFor(ctx);
  const m = newProject(ctx, { hooks });
  const text = JSON.stringify({ Gateways: records, Components: [], Users: [] });
  ctx.ProjectJSON.read(m, text, { hooks, translate: (t) => t });
  return { ctx, m, hooks, gw: (uid) => m.getGatewayByUid(uid).data };
}

test('old address forms move to the per-device keys; given keys win afterwards', () => {
  const cases = [
    { name: 'a knx IP address without its TCP key', rec: { protocol: 'knx', 'knx/devicetype': 'TCP', 'knx/address': ' 10.0.0.5 ', 'knx/port': '3672', 'knx/readinterval': 300 },
      want: { 'knx/TCP_address': '10.0.0.5', 'knx/TCP_port': '3672', 'knx/TCP_readinterval': 300, 'knx/Tessaro_address': '/dev/ttyS1' } },
    { name: 'a knx serial device', rec: { protocol: 'knx', 'knx/devicetype': 'TCP', 'knx/address': '/dev/ttyS1', 'knx/port': '15.15.250' },
      want: { 'knx/Tessaro_address': '/dev/ttyS1', 'knx/Tessaro_port': '15.15.250', 'knx/TCP_address': '0.0.0.0', 'knx/devicetype': 'TCP' } },
    { name: 'a knx record already holding its TCP key is loaded unchanged', rec: { protocol: 'knx', 'knx/devicetype': 'TCP', 'knx/address': '10.0.0.5', 'knx/TCP_address': '10.9.9.9' },
      want: { 'knx/TCP_address': '10.9.9.9', 'knx/address': '10.0.0.5' } },
    { name: 'a knx2 gateway is not migrated', rec: { protocol: 'knx2', 'knx/devicetype': 'TCP', 'knx/address': '10.0.0.5' },
      want: { 'knx/TCP_address': '0.0.0.0' } },
    { name: 'an old Modbus RTU serial line without a device type', rec: { protocol: 'modbusrtutcp', 'modbusrtutcp/address': '/dev/ttyUSB1' },
      want: { 'modbusrtutcp/devicetype': 'SERIAL', 'modbusrtutcp/address_SERIAL': '/dev/ttyUSB1', 'modbusrtutcp/address_TCP': '0.0.0.0' } },
    { name: 'a modbusrtu2 line over IP', rec: { protocol: 'modbusrtu2', 'modbusrtutcp/address': '192.168.4.7' },
      want: { 'modbusrtutcp/devicetype': 'TCP', 'modbusrtutcp/address_TCP': '192.168.4.7', 'modbusrtutcp/address_SERIAL': '/dev/ttyUSB0' } },
    { name: 'a given device type wins over the migrated one', rec: { protocol: 'modbusrtutcp', 'modbusrtutcp/address': '/dev/ttyUSB1', 'modbusrtutcp/devicetype': 'TessaroA' },
      want: { 'modbusrtutcp/devicetype': 'TessaroA', 'modbusrtutcp/address_SERIAL': '/dev/ttyUSB1' } },
    { name: 'another protocol keeps the defaults', rec: { protocol: 'modbustcp', 'modbusrtutcp/address': '/dev/ttyUSB1' },
      want: { 'modbusrtutcp/devicetype': 'TessaroA', 'modbusrtutcp/address_SERIAL': '/dev/ttyUSB0' } },
    { name: 'an old ZigBee gateway on another host without the remote flag is remote', rec: { protocol: 'zigbee3', 'zigbee/address': '192.168.1.20', 'zigbee/port': '1883' },
      want: { 'zigbee/remote': 1, 'zigbee/address': '192.168.1.20' } },
    { name: 'an old ZigBee gateway on localhost stays local', rec: { protocol: 'zigbee3', 'zigbee/address': 'localhost' },
      want: { 'zigbee/remote': 0 } },
    { name: 'an old ZigBee gateway on 127.0.0.1 stays local', rec: { protocol: 'zigbee3', 'zigbee/address': ' 127.0.0.1 ' },
      want: { 'zigbee/remote': 0 } },
    { name: 'a stored remote flag wins over the address', rec: { protocol: 'zigbee3', 'zigbee/address': '192.168.1.20', 'zigbee/remote': 0 },
      want: { 'zigbee/remote': 0 } },
    { name: 'a ZigBee record without an address keeps the local default', rec: { protocol: 'zigbee3' },
      want: { 'zigbee/remote': 0, 'zigbee/address': '127.0.0.1' } },
  ];
  const { gw } = readGateways(cases.map((c, i) => Object.assign({ UId: i + 1, name: c.name }, c.rec)));
  cases.forEach((c, i) => {
    for (const [k, v] of Object.entries(c.want)) assert.deepEqual(gw(i + 1).getParamVal(k), v, `${c.name}: ${k}`);
  });
});

test('passwords, PINs and keys of a gateway record stay in the project file and are never logged', () => {
  const secrets = {
    'mqtt-broker/password': 'mq-pass-81', 'satel/user_code': '4321-satel', 'influxdb2/token': 'tok-influx-77',
    'knx3/keyring-password': 'ring-pw-5', 'snmp/privKey': 'snmp-priv-9', 'avs/userPin': 'pin-avs-3',
    'ocpp/basicAuthPassword': 'ocpp-pw-2', 'clicksend/apikey': 'api-key-cs',
  };
  const { ctx, m, hooks } = readGateways([Object.assign({ UId: 4, name: 'Broker', protocol: 'mqtt-broker' }, secrets)]);
  const saved = JSON.parse(ctx.ProjectJSON.write(m, { hooks, session: {}, preferences: {} }).text);
  const rec = saved.Gateways.find((g) => g.UId === 4);
  for (const [k, v] of Object.entries(secrets)) assert.equal(rec[k], v, k);
  const logged = ctx.logs.map((l) => l[1]).join('\n');
  for (const v of Object.values(secrets)) assert.ok(!logged.includes(v), `${v} logged`);
  assert.ok(!m.getGatewayByUid(4).data.toString().includes('mq-pass-81'));
});

test('a new gateway carries the defaults of every area, kinds kept, and its own Matter tree id', () => {
  const ctx = load();
  vm.runInContext(INIT, ctx);
  const a = new ctx.Gateway('gateway_1', 1);
  const b = new ctx.Gateway('gateway_2', 2);
  ctx.onInitGateway(a, {});
  ctx.onInitGateway(b);
  assert.equal(a.getName(), 'New gateway');
  assert.equal(a.getProtocol(), 'knx');
  const cases = [
    ['enabled', true], ['knx/UID', '127.0.0.1'], ['knx/readinterval', 250], ['knx/TCP_readinterval', '250'],
    ['knx3/keyring-password', ''], ['modbustcp/bytesorder', 1], ['modbus/UID', 'MyProject'],
    ['serialRs485/serial_parity', 'None'], ['routeros/pre_v_6_43', true], ['bacnet/sourceAddress', -1],
    ['snmp/walkEnterprises', 1], ['snmp/pollInterval', '30'], ['ocpp/acceptAnyClientCert', 'false'],
    ['tecnoalarm/default', '{}'], ['broadlinkir/codes', '[]'], ['aidoo_pro/ip', '192.168.1.1'], ['zel/port', 18000],
  ];
  for (const [k, v] of cases) assert.deepEqual(a.getParamVal(k), v, k);
  const ta = a.getParamVal('matter/treeData');
  const tb = b.getParamVal('matter/treeData');
  assert.deepEqual(plain(ta.items), []);
  assert.ok(ctx.ZelIds.isUuid4(ta.matterUuid));
  assert.notEqual(ta.matterUuid, tb.matterUuid);
  assert.ok(ta !== tb);
  assert.throws(() => ctx.onInitGateway({ setName() {} }, {}), /oGateway is not a Gateway instance/);
});

test('the protocol list: 72 unique ids, each with its area row; every gateway area has its defaults', () => {
  const ctx = load();
  vm.runInContext(INIT, ctx);
  const g = new ctx.Gateway('gateway_1', 1);
  ctx.onInitGateway(g, {});
  const areasWithDefaults = new Set(Object.keys(g.getData()).filter((k) => k.includes('/')).map((k) => k.split('/')[0]));
  assert.equal(PROTOCOLS.length, 72);
  assert.equal(new Set(PROTOCOLS.map((p) => p.id)).size, 72);
  for (const p of PROTOCOLS) {
    assert.deepEqual(Object.keys(p), ['id', 'label']);
    assert.ok(p.label.length > 0, p.id);
    assert.ok(Object.prototype.hasOwnProperty.call(ctx.Component.PROTOCOL_AREAS, p.id), `${p.id} has no area row`);
    const area = ctx.Component.gatewayArea(p.id);
    if (area !== null) assert.ok(areasWithDefaults.has(area), `${p.id}: area ${area} has no defaults`);
  }
  const model = new ctx.Model({ protocols: PROTOCOLS });
  assert.equal(model.protocolsLabel['global_cache'], 'Global Caché');
  assert.equal(model.protocolsLabel.modbusrtu2, 'Modbus RTU/ASCII');
});

test('which areas a protocol\'s components use, shared areas included', () => {
  const ctx = load();
  const C = ctx.Component;
  const cases = [
    { name: 'modbustcp to modbustcp2 keeps the bindings in panels', protocol: 'modbustcp2', area: 'modbustcp', panels: true, want: true },
    { name: 'the model rule alone does not', protocol: 'modbustcp2', area: 'modbustcp', panels: false, want: false },
    { name: 'knx to knx3 does not keep them', protocol: 'knx3', area: 'knx', panels: true, want: false },
    { name: 'knx3 has its own area', protocol: 'knx3', area: 'knx3', panels: false, want: true },
    { name: 'satel2 keeps its fields under satel', protocol: 'satel2', area: 'satel', panels: false, want: true },
    { name: 'satel does not read satel2', protocol: 'satel', area: 'satel2', panels: true, want: false },
    { name: 'knx-template uses knx', protocol: 'knx-template', area: 'knx', panels: false, want: true },
    { name: 'mqtt-broker2 uses mqtt-broker', protocol: 'mqtt-broker2', area: 'mqtt-broker', panels: false, want: true },
    { name: 'modbusrtu2 uses modbusrtutcp', protocol: 'modbusrtu2', area: 'modbusrtutcp', panels: true, want: true },
    { name: 'an unshared area serves its own protocol only', protocol: 'http', area: 'tcp', panels: true, want: false },
  ];
  for (const c of cases) assert.equal(C.protocolUsesPrefix(c.protocol, c.area, c.panels), c.want, c.name);
  assert.equal(C.componentArea('satel2'), 'satel');
  assert.equal(C.componentArea('knx3'), 'knx3');
  assert.equal(C.componentArea('modbustcpslave'), 'modbusslave');
  assert.equal(C.gatewayArea('vimar'), 'knx');
  assert.equal(C.componentArea('aidoo_pro'), null);
  assert.equal(C.componentArea('no-such'), undefined);
});
