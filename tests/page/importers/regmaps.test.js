'use strict';
// The register-map and device-range importers on the real model: created trees as outlines.
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('./helpers');
const { until } = require('../harness');

// Until the run's progress dialog is gone (runs of many steps take a while on a loaded machine).
const finished = (p) => until(() => p.w.document.querySelectorAll('.kit-execution-stack').length === 0, 120000);

// Opens an importer, fills its fields (text and select by value, check boxes by id), confirms and
// waits for the run.
async function create(p, script, fields = {}, checks = {}) {
  const $d = p.open(script);
  assert.equal($d.length, 1, script + ': a dialog');
  for (const [id, v] of Object.entries(fields)) p.set(id, v);
  for (const [id, v] of Object.entries(checks)) p.w.jQuery('#' + id).prop('checked', v).trigger('change');
  p.ok();
  await finished(p);
}

const mb = (area) => ['read-unit-id', 'read-function-id', 'read-register-start', 'read-register-count', 'read-bit-start', 'read-bit-count',
  'write-function-id', 'write-register-start'].map((k) => `${area}/${k}`);
const param = (n, k) => n.data.getParamVal(k);
const gateways = (p, protocol) => p.w.application.getGatewaysByProtocol(protocol);
const count = (p, types) => p.m.getComponentsByType(types).length;
// The lines of a subtree by the path of group names under the importers' groups.
const under = (lines, name) => {
  const i = lines.findIndex((l) => l.trim() === 'group ' + name);
  assert.ok(i >= 0, 'no group ' + name);
  const depth = lines[i].search(/\S/);
  const out = [];
  for (let j = i + 1; j < lines.length && lines[j].search(/\S/) > depth; j++) out.push(lines[j].slice(depth + 2));
  return out;
};

test('Aernova: a Modbus unit per zone; a second run makes the groups again and no second component', async () => {
  const p = await importPage();
  const script = 'parsers/aernova/TU01TU02.js';
  await create(p, script, { 'aernova-address': '127.0.0.1', 'aernova-zones': '2' });
  assert.deepEqual(p.alerts, []);
  assert.equal(p.dialog().length, 0, 'the dialog is removed');
  const tree = p.tree(mb('modbusrtutcp'));
  assert.deepEqual(tree.filter((l) => /group/.test(l)), ['group Aernova Thermostat Mod. TU',
    '  group Zone 1', '    group General Info', '    group Info Temperatures', '    group Info Aux States', '    group Set Temperatures & Speeds', '    group Set States',
    '  group Zone 2', '    group General Info', '    group Info Temperatures', '    group Info Aux States', '    group Set Temperatures & Speeds', '    group Set States']);
  assert.deepEqual(under(tree, 'Zone 2').slice(0, 4), [
    'group General Info',
    '  info Thermostat Type read-unit-id=2 read-function-id=3 read-register-start=0 read-register-count=106 read-bit-start=0 read-bit-count=2 write-function-id=6 write-register-start=0',
    '  info 9 Thermostat Keypad Enable read-unit-id=2 read-function-id=3 read-register-start=0 read-register-count=106 read-bit-start=2 read-bit-count=1 write-function-id=6 write-register-start=0',
    '  info-color 9 Thermostat Keypad Enable read-unit-id=2 read-function-id=3 read-register-start=0 read-register-count=106 read-bit-start=2 read-bit-count=1 write-function-id=6 write-register-start=0',
  ]);
  assert.match(under(tree, 'Set Temperatures & Speeds').join('\n'), /thermostat Comfort Setpoint read-unit-id=1 read-function-id=3 read-register-start=30 .* write-function-id=6 write-register-start=30/);
  const keypad = p.m.getComponentsByType('info-color').find((n) => param(n, 'name') === '9 Thermostat Keypad Enable');
  assert.deepEqual(Array.from(param(keypad, 'icons'), (i) => i.status), [0, 1], 'two state colours');
  const [gw] = gateways(p, 'modbusrtutcp');
  assert.deepEqual(['address', 'port', 'devicetype', 'address_TCP', 'asciitransform', 'readinterval', 'timeout'].map((k) => param(gw, 'modbusrtutcp/' + k)),
    ['127.0.0.1', 502, 'TCP', '127.0.0.1', false, 250, 250]);

  const made = count(p, 'info,info-color,thermostat,combo,switch');
  await create(p, script, { 'aernova-address': '127.0.0.1', 'aernova-zones': '2' });
  assert.equal(gateways(p, 'modbusrtutcp').length, 1, 'the gateway is found by address and port');
  assert.equal(count(p, 'info,info-color,thermostat,combo,switch'), made, 'no second set');
  const second = p.m.getComponentsRoot().children.filter((c) => param(c, 'name') === 'Aernova Thermostat Mod. TU')[1];
  const leaves = [];
  second.walk((n) => { if (n.data.getType() !== 'group') leaves.push(n); });
  assert.equal(second.children.length, 2, 'the zone groups again');
  assert.deepEqual(leaves, [], 'and they stay empty');

  // another address: its own gateway and its own components; the board parameters when asked
  await create(p, script, { 'aernova-address': '127.0.0.2', 'aernova-zones': '1' }, { 'aernova-board': true });
  assert.equal(gateways(p, 'modbusrtutcp').length, 2);
  assert.ok(count(p, 'info,info-color,thermostat,combo,switch') > made);
  assert.match(p.tree().slice(-5).join('\n'), /group Info Board Parameters\n\s+info Setpoint Minimum/);
});

test('CoolMasterNet: the digits after "Dec:" less one are each unit\'s base register, however the list is laid out', async () => {
  const cases = [
    { name: 'one line per unit', text: 'L1.001 --> 0001 [Hex: 0x0011 | Dec: 00017]\nL1.002 --> 0002 [Hex: 0x0021 | Dec: 00033]\nL1.003 --> 0003 [Hex: 0x0031 | Dec: 00049]',
      want: [['L1.001', 16], ['L1.002', 32], ['L1.003', 48]] },
    { name: 'all on one line', text: 'L1.001 --> 0001 [Hex: 0x0011 | Dec: 00017]L1.002 --> 0002 [Hex: 0x0021 | Dec: 00033]',
      want: [['L1.001', 16], ['L1.002', 32]] },
    { name: 'indented, CRLF, other spacing and wider numbers', text: '\r\n\t  L2.104  -->  0012   [Hex: 0x0101|Dec:00257]\r\n    L2.105 --> 0013 [Hex: 0x0111 | Dec:  273 ]\r\n',
      want: [['L2.104', 256], ['L2.105', 272]] },
    { name: 'a prompt and text without "Dec:" are not units', text: 'VA\nL1.001 --> 0001 [Hex: 0x0011 | Dec: 00017]\nOK\n[bad]',
      want: [['L1.001', 16]] },
  ];
  for (const c of cases) {
    const p = await importPage();
    await create(p, 'parsers/coolmasternet/coolmasternet.js', { 'cmn-address': '127.0.0.1', 'cmn-units': c.text });
    assert.deepEqual(p.alerts, [], c.name);
    const modes = p.m.getComponentsByType('combo').filter((n) => param(n, 'name') === 'Mode');
    assert.deepEqual(Array.from(modes, (n) => [n.tParent.data.getParamVal('name'), param(n, 'modbustcp/read-register-start')]),
      c.want.map(([u, b]) => ['Unit ' + u, b]), c.name);
  }
});

test('CoolMasterNet: one unit\'s tree, found again on a re-run; an empty list is refused', async () => {
  const p = await importPage();
  const script = 'parsers/coolmasternet/coolmasternet.js';
  await create(p, script, { 'cmn-address': '127.0.0.1', 'cmn-units': 'L1.001 --> 0001 [Hex: 0x0011 | Dec: 00017]', 'cmn-brand': 'TOSHIBA' });
  const keys = ['modbustcp/read-unit-id', 'modbustcp/read-function-id', 'modbustcp/read-register-start', 'modbustcp/write-function-id', 'modbustcp/write-register-start', 'gui/datatype'];
  assert.deepEqual(p.tree(keys), [
    'group CoolmasterNet',
    '  group Units',
    '    group Unit L1.001',
    '      combo Mode read-unit-id=80 read-function-id=3 read-register-start=16 write-function-id=6 write-register-start=16',
    '      combo Fan Speed read-unit-id=80 read-function-id=3 read-register-start=17 write-function-id=6 write-register-start=17',
    '      thermostat Setpoint read-unit-id=80 read-function-id=3 read-register-start=18 write-function-id=6 write-register-start=18',
    '      switch On/Off read-unit-id=80 read-function-id=3 read-register-start=19 write-function-id=6 write-register-start=19',
    '      info Room Temperature read-unit-id=80 read-function-id=3 read-register-start=22 write-function-id=6 write-register-start=0 datatype=Temperature Decimal °C',
    '      combo Swing read-unit-id=80 read-function-id=3 read-register-start=21 write-function-id=6 write-register-start=21',
    '      info HVAC Malfunction Code String First two characters read-unit-id=80 read-function-id=4 read-register-start=18 write-function-id=6 write-register-start=0',
    '      info HVAC Malfunction Code String Last two characters read-unit-id=80 read-function-id=4 read-register-start=19 write-function-id=6 write-register-start=0',
    '      info HVAC Multifunction code read-unit-id=80 read-function-id=3 read-register-start=23 write-function-id=6 write-register-start=0',
    '      group Input/Output',
    '        switch On/Off Coil read-unit-id=80 read-function-id=1 read-register-start=16 write-function-id=5 write-register-start=16',
    '        info-color Filter Sign read-unit-id=80 read-function-id=1 read-register-start=17 write-function-id=6 write-register-start=0',
    '        info-color Demand read-unit-id=80 read-function-id=2 read-register-start=16 write-function-id=6 write-register-start=0',
    '        info-color Indoor Communication Failure read-unit-id=80 read-function-id=2 read-register-start=17 write-function-id=6 write-register-start=0',
    '      group Control unit',
    '        timed-thermostat Timed thermostat L1.001',
  ]);
  const fan = p.m.getComponentsByType('combo').find((n) => param(n, 'name') === 'Fan Speed');
  const vals = (n) => JSON.parse(JSON.stringify(param(n, 'values'))).map((v) => [v.value, v.description]);
  assert.deepEqual(vals(fan), [['0', 'Low'], ['1', 'Medium'], ['2', 'High'], ['3', 'Auto'], ['5', 'Very Low']], 'the brand\'s fan speeds in the bridge\'s encoding');
  const combo = (name) => p.m.getComponentsByType('combo').find((n) => param(n, 'name') === name);
  assert.deepEqual(vals(combo('Mode')), [['0', 'Cool'], ['1', 'Heat'], ['2', 'Auto'], ['3', 'Dry'], ['4', 'HAux'], ['5', 'Fan']], 'the mode encoding');
  assert.deepEqual(vals(combo('Swing')), [['0', 'Vertical'], ['1', '30°'], ['2', '45°'], ['3', '60°'], ['4', 'Horizontal'], ['5', 'Auto'], ['6', 'Off']], 'the swing encoding');
  assert.equal(String(param(p.m.getComponentsByType('timed-thermostat')[0], 'gui/temperature')), String(p.m.getComponentsByType('info').find((n) => param(n, 'name') === 'Room Temperature').data.UId), 'the timed thermostat reads the room temperature');
  const [timed] = p.m.getComponentsByType('timed-thermostat');
  const setpoint = p.m.getComponentsByType('thermostat')[0];
  assert.equal(String(param(timed, 'gui/setpoint')), String(setpoint.data.UId));
  const [gw] = gateways(p, 'modbustcp');
  assert.deepEqual([param(gw, 'modbustcp/address'), param(gw, 'modbustcp/port')], ['127.0.0.1', 502]);

  const made = count(p, 'info,info-color,thermostat,combo,switch,timed-thermostat');
  await create(p, script, { 'cmn-address': '127.0.0.1', 'cmn-units': 'L1.001 --> 0001 [Hex: 0x0011 | Dec: 00017]' });
  assert.equal(count(p, 'info,info-color,thermostat,combo,switch,timed-thermostat'), made, 're-run: nothing made twice');

  p.open(script);
  p.set('cmn-units', 'no units here');
  p.ok();
  assert.match(p.alerts.at(-1), /^CoolMasterNet error\nNo unit found/);
  assert.equal(p.dialog().length, 1, 'the dialog stays');
  p.dialog().dialog('close');
});

test('Eurotherm: zones 3551 registers apart, eight sensor sets each; always adds', async () => {
  const p = await importPage();
  const script = 'parsers/eurotherm/smartcomfort.js';
  await create(p, script, { 'eurotherm-address': '127.0.0.1', 'eurotherm-slave': '7', 'eurotherm-zones': '2' });
  const tree = p.tree(['modbusrtutcp/read-unit-id', 'modbusrtutcp/read-register-start', 'modbusrtutcp/write-register-start']);
  const zone2 = under(tree, 'Zone 2');
  assert.deepEqual(zone2.slice(0, 12), [
    'info Z2 Hours read-unit-id=7 read-register-start=3611 write-register-start=0',
    'info Z2 Minutes read-unit-id=7 read-register-start=3612 write-register-start=0',
    'info Z2 Day read-unit-id=7 read-register-start=3613 write-register-start=0',
    'info Z2 Month read-unit-id=7 read-register-start=3614 write-register-start=0',
    'info Z2 Year read-unit-id=7 read-register-start=3615 write-register-start=0',
    'info Z2 Temperature Outside read-unit-id=7 read-register-start=3616 write-register-start=0',
    'combo Z2 Holiday read-unit-id=7 read-register-start=3617 write-register-start=3617',
    'combo Z2 Season read-unit-id=7 read-register-start=3618 write-register-start=3618',
    'info Z2 Device Type read-unit-id=7 read-register-start=3651 write-register-start=0',
    'info Z2 Delivery Temperature Setpoint read-unit-id=7 read-register-start=3652 write-register-start=0',
    'info Z2 Delivery Temperature read-unit-id=7 read-register-start=3653 write-register-start=0',
    'group Sensor 1',
  ]);
  assert.equal(zone2.filter((l) => /^group Sensor \d$/.test(l)).length, 8);
  assert.match(under(tree, 'Zone 1').join('\n'), /combo Z1 Holiday read-unit-id=7 read-register-start=66 write-register-start=66/);
  const made = count(p, 'info,info-color,thermostat,combo');
  await create(p, script, { 'eurotherm-address': '127.0.0.1', 'eurotherm-slave': '7', 'eurotherm-zones': '2' });
  assert.equal(count(p, 'info,info-color,thermostat,combo'), 2 * made, 'a second set');
  assert.equal(gateways(p, 'modbusrtutcp').length, 1);
});

test('a select of an importer dialog: every option and the choice carry their full text as title', async () => {
  const p = await importPage();
  p.open('parsers/corvanegroup/corvane_tkr340.js');
  const $ = p.w.jQuery;
  const titles = () => [$('#tkr-device').attr('title'), ...$('#tkr-device option').map((i, o) => o.title).get()];
  assert.deepEqual(titles(), ['Lumitrax 4.0 - RS485 port A (/dev/ttyS1)', 'Lumitrax 4.0 - RS485 port A (/dev/ttyS1)',
    'Lumitrax 4.0 - RS485 port B (/dev/ttyS2)', 'Tessaro - RS485 port A (/dev/ttyUSB0)', 'Tessaro - RS485 port B (/dev/ttyUSB1)', 'TCP/IP']);
  p.set('tkr-device', '/dev/ttyUSB1');
  assert.equal($('#tkr-device').attr('title'), 'Tessaro - RS485 port B (/dev/ttyUSB1)', 'the new choice');
  // selects made after opening (a zone count per rack) have theirs too
  p.set('tkr-racks', '4');
  assert.deepEqual([...$('.tkr-zones select').map((i, e) => e.title).get()], ['8', '8', '8', '8']);
  // outside text stays text
  const markup = p.w.DeviceImport.select('x', [['a', '<b>"x"</b>']], 'a');
  assert.match(markup, /title="&lt;b&gt;&quot;x&quot;&lt;\/b&gt;"/);
});

test('TKR340: racks above 6 become 6 with the alert; the serial or TCP/IP gateway', async () => {
  const p = await importPage();
  const script = 'parsers/corvanegroup/corvane_tkr340.js';
  const $d = p.open(script);
  assert.equal(p.w.jQuery('.tkr-tcp').css('display'), 'none', 'address and port only for TCP/IP');
  assert.equal(p.w.jQuery('.tkr-zones select').length, 3, 'a zone count per rack');
  p.set('tkr-racks', '7');
  assert.deepEqual(p.alerts, ['Maximum RACK available are 6, value will be set to: 6']);
  assert.equal(p.w.jQuery('#tkr-racks').val(), '6');
  assert.equal(p.w.jQuery('.tkr-zones select').length, 6);
  p.set('tkr-zones-1', '2');
  p.set('tkr-zones-6', '1');
  p.set('tkr-baud', '19200');
  p.ok();
  await finished(p);
  assert.equal($d.closest('body').length, 0);
  const tree = p.tree(['modbusrtutcp/read-register-start', 'modbusrtutcp/read-bit-start']);
  assert.deepEqual(tree.filter((l) => /^  group/.test(l)), ['  group Interface', '  group RACK 1', '  group RACK 2', '  group RACK 3', '  group RACK 4', '  group RACK 5', '  group RACK 6']);
  assert.deepEqual(under(tree, 'RACK 6'), [
    'group Machine Status',
    '  info-color Power Supply read-register-start=600 read-bit-start=0',
    '  info-color Amplifier On read-register-start=600 read-bit-start=1',
    '  info-color Emergency Active read-register-start=600 read-bit-start=2',
    '  info-color Message Playing read-register-start=600 read-bit-start=3',
    'group Machine Fault',
    '  info-color General Fault read-register-start=601 read-bit-start=0',
    '  info-color Mains Fault read-register-start=601 read-bit-start=1',
    '  info-color Battery Fault read-register-start=601 read-bit-start=2',
    '  info-color Amplifier Fault read-register-start=601 read-bit-start=3',
    'group Zones',
    '  group Zone 1',
    '    info-color Line Fault read-register-start=610 read-bit-start=0',
    '    info-color Zone Active read-register-start=610 read-bit-start=1',
    '    switch Emergency Message read-register-start=611 read-bit-start=0',
    '    switch Alert Message read-register-start=611 read-bit-start=1',
  ]);
  assert.equal(under(tree, 'RACK 1').filter((l) => /group Zone \d/.test(l)).length, 2);
  const [serial] = gateways(p, 'modbusrtutcp');
  assert.deepEqual(['devicetype', 'address', 'address_SERIAL', 'serial_speed', 'serial_stop_bits'].map((k) => param(serial, 'modbusrtutcp/' + k)),
    ['SERIAL', '/dev/ttyS1', '/dev/ttyS1', 19200, '0']);

  const made = count(p, 'info,info-color,switch');
  await create(p, script, { 'tkr-device': 'TCP/IP', 'tkr-address': '127.0.0.1', 'tkr-racks': '1' });
  const tcp = gateways(p, 'modbusrtutcp').find((g) => g !== serial);
  assert.deepEqual(['devicetype', 'address', 'address_TCP', 'port', 'readinterval', 'timeout'].map((k) => param(tcp, 'modbusrtutcp/' + k)),
    ['TCP', '127.0.0.1', '127.0.0.1', 10001, 50, 1000]);
  assert.ok(count(p, 'info,info-color,switch') > made, 'another gateway: its own components');
  const again = count(p, 'info,info-color,switch');
  await create(p, script, { 'tkr-device': 'TCP/IP', 'tkr-address': '127.0.0.1', 'tkr-racks': '1' });
  assert.equal(gateways(p, 'modbusrtutcp').length, 2);
  assert.equal(count(p, 'info,info-color,switch'), again, 'the same gateway: nothing made twice');
});

test('Samsung MDC: one group of power, mute, volume and sources on the display\'s gateway', async () => {
  const p = await importPage();
  await create(p, 'parsers/samsung/mdc_sync_master.js', { 'mdc-address': '127.0.0.1' });
  assert.deepEqual(p.tree(['syncmaster/variable-id']), ['group Samsung MDC Sync Master', '  switch Power variable-id=0x11', '  switch Mute variable-id=0x13',
    '  slider Volume variable-id=0x12', '  combo Sources variable-id=0x14']);
  const [gw] = gateways(p, 'syncmaster');
  assert.deepEqual([param(gw, 'syncmaster/address'), param(gw, 'syncmaster/port')], ['127.0.0.1', 1515]);
  // the MDC commands: Power 0x11 and Mute 0x13 switch between 0x00 and 0x01, Volume 0x12 takes 0-100
  const volume = p.m.getComponentsByType('slider')[0];
  assert.deepEqual(['min', 'max', 'step'].map((k) => param(volume, k)), [0, 100, 1]);
  // the codes a Set Input Source takes, as the displays' MDC description lists them; the Get-only ones are left out
  const [sources] = p.m.getComponentsByType('combo');
  assert.deepEqual(JSON.parse(JSON.stringify(param(sources, 'values'))).map((v) => `${v.value}=${v.description}`),
    ['0x14=PC', '0x1E=BNC', '0x18=DVI', '0x0C=AV', '0x04=S-Video', '0x08=Component', '0x20=MagicInfo', '0x30=RF(TV)',
      '0x40=DTV', '0x21=HDMI1', '0x23=HDMI2', '0x25=DisplayPort']);
});

test('Nubra: device ids from at least 1, none above 60; scenarios and IR; the gateway by its address', async () => {
  const cases = [
    { name: 'start 0 is raised to 1', start: '0', count: '3', ids: [1, 2, 3] },
    { name: 'ids above 60 are skipped', start: '58', count: '5', ids: [58, 59, 60] },
    { name: 'a start above 60 gives no device', start: '61', count: '2', ids: [] },
  ];
  for (const c of cases) {
    const p = await importPage();
    await create(p, 'parsers/corvanegroup/corvanegroup.js', { 'nubra-type': 'TCP', 'nubra-address': '127.0.0.1', 'nubra-id': '4', 'nubra-start': c.start, 'nubra-count': c.count });
    assert.deepEqual(p.alerts, [], c.name);
    const devices = p.tree().filter((l) => /^  group Nubra Free/.test(l)).map((l) => Number(l.split(' ').pop()));
    assert.deepEqual(devices, c.ids, c.name);
    const [gw] = gateways(p, 'corvane');
    assert.deepEqual(['devicetype', 'address', 'port', 'device-gid'].map((k) => param(gw, 'corvane/' + k)), ['TCP', '127.0.0.1', 10001, 4], c.name);
  }
  const p = await importPage();
  await create(p, 'parsers/corvanegroup/corvanegroup.js', { 'nubra-type': 'LX4PB', 'nubra-start': '7', 'nubra-count': '1' });
  const keys = ['corvane/device-pid', 'corvane/device-id', 'corvane/device-fid', 'corvane/value'];
  const tree = p.tree(keys);
  const scenes = under(tree, 'Scenarios'), ir = under(tree, 'IR');
  assert.equal(scenes.length, 16);
  assert.deepEqual([scenes[0], scenes[15]], ['scenario Scene 1 device-pid=1 device-id=1 device-fid=3 value=1', 'scenario Scene 16 device-pid=1 device-id=1 device-fid=3 value=16']);
  assert.equal(ir.length, 50);
  assert.equal(ir[49], 'scenario IR 50 device-pid=1 device-id=1 device-fid=5 value=50');
  assert.deepEqual(under(tree, 'Nubra Free 7'), [
    'switch 7 On/Off device-pid=2 device-id=7 device-fid=0',
    'switch 7 Mute device-pid=2 device-id=7 device-fid=10',
    'combo 7 Source device-pid=2 device-id=7 device-fid=4',
    'slider 7 Volume device-pid=2 device-id=7 device-fid=1',
    'slider 7 Bass device-pid=2 device-id=7 device-fid=3',
    'slider 7 Treble device-pid=2 device-id=7 device-fid=2',
    'tuner 7 Radio Tuner device-pid=2 device-id=7 device-fid=9',
    'group Track',
    '  scenario 7 Previous device-pid=2 device-id=7 device-fid=8 value=0',
    '  scenario 7 Next device-pid=2 device-id=7 device-fid=8 value=1',
    '  seeker 7 Seeker',
  ]);
  const source = p.m.getComponentsByType('combo')[0];
  assert.deepEqual(JSON.parse(JSON.stringify(param(source, 'values'))).map((v) => v.description).slice(0, 3), ['Radio Tuner', 'Cd', 'Dvd']);
  assert.equal(JSON.parse(JSON.stringify(param(source, 'values'))).length, 14);
  const [seeker] = p.m.getComponentsByType('seeker');
  const [prev, next] = p.m.getComponentsByType('scenario').filter((n) => /^7 /.test(param(n, 'name')));
  assert.deepEqual([String(param(seeker, 'gui/previous')), String(param(seeker, 'gui/next'))], [String(prev.data.UId), String(next.data.UId)]);
  const [gw] = gateways(p, 'corvane');
  assert.deepEqual(['devicetype', 'address'].map((k) => param(gw, 'corvane/' + k)), ['LX4PB', '/dev/ttyS2']);
  await create(p, 'parsers/corvanegroup/corvanegroup.js', { 'nubra-type': 'LX4PB', 'nubra-start': '8', 'nubra-count': '1' });
  assert.equal(gateways(p, 'corvane').length, 1, 'the same port: the same gateway');
});

test('Nubra FreeNET: the device type sets the checksum version; the same device set', async () => {
  const p = await importPage();
  await create(p, 'parsers/corvanegroup/corvanegroupnubrafree.js', { 'nubrafree-type': 'TCP', 'nubrafree-address': '127.0.0.1', 'nubrafree-device': '1', 'nubrafree-start': '-3', 'nubrafree-count': '2' });
  const tree = p.tree(['corvanenubrafree/device-id', 'corvanenubrafree/device-fid']);
  assert.deepEqual(tree.filter((l) => /^  group/.test(l)), ['  group Nubra Free 1', '  group Nubra Free 2']);
  assert.equal(under(tree, 'Nubra Free 2')[0], 'switch 2 On/Off device-id=2 device-fid=0');
  const [gw] = gateways(p, 'corvanenubrafree');
  assert.deepEqual(['devicetype', 'address', 'port', 'checksumversion'].map((k) => param(gw, 'corvanenubrafree/' + k)), ['TCP', '127.0.0.1', 10001, 1]);
});

test('Elmo: per input, output and group in blocks of ten; the Tacora 2000 by zones and 250 loop devices', async () => {
  const p = await importPage();
  const $d = p.open('parsers/elmo/elmo.js');
  const $pw = $d.find('#elmo-password');
  assert.equal($pw.attr('type'), 'password', 'the password is masked');
  assert.equal($pw.val(), '');
  assert.equal($pw.prop('disabled'), true, 'login fields only with authentication');
  p.w.jQuery('#elmo-auth').prop('checked', true).trigger('change');
  assert.equal($pw.prop('disabled'), false);
  p.set('elmo-central', '0x42');
  p.set('elmo-address', '127.0.0.1');
  p.set('elmo-password', ' s3cret ');
  p.ok();
  await finished(p);
  assert.deepEqual(p.alerts, []);
  const tree = p.tree(['elmo/read-variable', 'elmo/read-id', 'elmo/write-variable', 'elmo/write-id']);
  assert.equal(tree[0], 'group EL.MO. Intrusion Detection Tacora 2000');
  const states = under(tree, 'States');
  const blocks = (kind) => states.filter((l) => new RegExp(`^group ${kind} \\d+ - \\d+$`).test(l)).map((l) => l.slice(6));
  const devices = blocks('Devices Color');
  assert.equal(devices.length, 25);
  assert.deepEqual([devices[0], devices[24]], ['Devices Color 1 - 10', 'Devices Color 241 - 250']);
  assert.equal(blocks('Zones Color').at(-1), 'Zones Color 121 - 128');
  assert.ok(!tree.some((l) => /Inputs/.test(l)), 'no inputs for the Tacora 2000');
  assert.deepEqual(under(tree, 'Devices Color 241 - 250').slice(0, 2), [
    'info-color Device 241 Alarm read-variable=zone_alarm read-id=241', 'info-color Device 241 Tamper read-variable=zone_tamper read-id=241']);
  const commands = under(tree, 'Commands');
  assert.deepEqual(under(commands, 'Groups 11 - 16').slice(0, 2), ['scenario Group 11 Arm write-variable=arm write-id=11', 'scenario Group 11 Disarm write-variable=disarm write-id=11']);
  assert.equal(under(commands, 'Devices 241 - 250').at(-1), 'switch Device 250 Bypass read-variable=zone_state read-id=250 write-variable=zone_bypass write-id=250');
  const [gw] = gateways(p, 'elmo');
  assert.equal(gw.data.getName(), 'EL.MO. Intrusion Detection Tacora 2000');
  assert.deepEqual(['address', 'port', 'uid', 'authentication', 'authentication_user', 'authentication_password'].map((k) => param(gw, 'elmo/' + k)),
    ['127.0.0.1', 10001, 1, true, '0', ' s3cret ']);
  assert.ok(!JSON.stringify(p.logs).includes('s3cret'), 'the password is not logged');
});

const INSTALLER = `<?xml version="1.0" encoding="UTF-8"?>
<installer.ConfigurazioneInstallatore>
  <elementi>
    <installer.elementi.InstallatoreElfoFresh><numero>1</numero></installer.elementi.InstallatoreElfoFresh>
    <installer.elementi.InstallatoreElfoFresh><numero>2</numero></installer.elementi.InstallatoreElfoFresh>
    <installer.elementi.InstallatoreZona><idZona>1</idZona><nome>Living &lt;Room&gt;</nome></installer.elementi.InstallatoreZona>
    <installer.elementi.InstallatoreZona><idZona>3</idZona><nome>Bed</nome></installer.elementi.InstallatoreZona>
  </elementi>
</installer.ConfigurazioneInstallatore>`;
const USER = `<utente.ConfigurazioneUtente><zone>
  <utente.Zona><numero>1</numero><nome>Living</nome>
    <canaliMZM><utente.CanaleMZM><numero>1</numero></utente.CanaleMZM><utente.CanaleMZM><numero>2</numero></utente.CanaleMZM></canaliMZM>
    <termostati><utente.TermostatoTerminale><numero>1</numero></utente.TermostatoTerminale></termostati></utente.Zona>
  <utente.Zona><numero>3</numero><nome>Bed</nome><termostati><utente.TermostatoTerminale><numero>1</numero></utente.TermostatoTerminale></termostati></utente.Zona>
</zone></utente.ConfigurazioneUtente>`;

async function clivet(p, installer, user, fields = {}) {
  p.open('parsers/clivet/clivet-elfo-control2.js');
  for (const [id, v] of Object.entries(fields)) p.set(id, v);
  if (installer) await p.pick('clivet-installer', p.file('/home/u/installer.xml', installer));
  if (user) await p.pick('clivet-user', p.file('/home/u/user.xml', user));
  p.ok();
  await finished(p);
}

test('Clivet: heartbeat loop, system, hot water, units from 115 + 5 (n - 1), zones from 10 + 7 (z - 1), terminals numbered across zones', async () => {
  const p = await importPage();
  await clivet(p, INSTALLER, USER, { 'clivet-address': '127.0.0.1' });
  assert.deepEqual(p.alerts, []);
  assert.deepEqual(p.asked, [['Select Installer Configuration xml file', '*.xml'], ['Select User Configuration xml file', '*.xml']]);
  const tree = p.tree(['modbustcp/read-unit-id', 'modbustcp/read-register-start', 'modbustcp/read-register-count', 'modbustcp/read-bit-start', 'modbustcp/read-bit-count',
    'modbustcp/write-register-start', 'ghost/loop', 'ghost/startoninit']);
  assert.deepEqual(tree.filter((l) => /^  group/.test(l)), ['  group Heartbit', '  group System', '  group ACS', '  group ElfoFresh',
    '  group 1.Living <Room>', '  group 3.Bed', '  group 1.Living.Terminals', '  group 3.Bed.Terminals']);
  assert.deepEqual(under(tree, 'Heartbit').map((l) => l.replace(/ read-register-count=1 read-bit-start=-1 read-bit-count=0/, '')), [
    'switch Heartbit read-unit-id=190 read-register-start=0 write-register-start=0',
    'switch Start Heartbit Loop',
    'scenario Loop Heartbit loop=true startoninit=false',
    'scenario Start On Init loop=false startoninit=true',
  ]);
  assert.deepEqual(under(tree, '3.Bed').slice(0, 4), [
    'info Temperature read-unit-id=190 read-register-start=150 read-register-count=48 read-bit-start=128 read-bit-count=16 write-register-start=0',
    'info Humidity read-unit-id=190 read-register-start=150 read-register-count=48 read-bit-start=144 read-bit-count=16 write-register-start=0',
    'info Active Setpoint read-unit-id=190 read-register-start=150 read-register-count=48 read-bit-start=160 read-bit-count=16 write-register-start=0',
    'info State read-unit-id=190 read-register-start=150 read-register-count=48 read-bit-start=176 read-bit-count=16 write-register-start=0',
  ]);
  // The Elfo Control 2 Modbus TCP map: holding registers read with 3 and written with 16 (the only write the
  // interface takes); "type name: read register/write register", writes none for the read-only state.
  const rows = (group) => Array.from(p.m.getComponentsRoot().children.find((c) => param(c, 'name') === 'ElfoControl2').children
    .flatMap((c) => (param(c, 'name') === group ? [c] : c.children.filter((g) => param(g, 'name') === group)))[0].children
    .filter((n) => param(n, 'modbustcp/read-function-id') === 3 && param(n, 'modbustcp/read-register-count') === 1)
    .map((n) => `${param(n, 'name')}: ${param(n, 'modbustcp/read-register-start')}` +
      (n.data.getType().startsWith('info') ? '' : `/${param(n, 'modbustcp/write-function-id')}:${param(n, 'modbustcp/write-register-start')}`)));
  assert.deepEqual(rows('System'), ['Plant On/Off: 140/16:1', 'Plant Mode: 141/16:2', 'Heat Pump Mode: 3/16:3', 'Away: 5/16:5',
    'Heat Pump State: 142', 'Outdoor Temperature: 143', 'Heat Pump Alarm: 144', 'Heat Pump Supply Temperature: 145', 'Compressor Power: 146',
    'Heat Pump Working Setpoint: 147']);
  assert.deepEqual(rows('ACS'), ['ACS Mode: 4/16:4', 'ACS Reload Setpoint: 110/16:110', 'ACS Maintenance Setpoint: 111/16:111', 'ACS Profile: 112/16:112']);
  assert.deepEqual(rows('EF 2'), ['Winter Setpoint: 120/16:120', 'Summer Setpoint: 121/16:121', 'Winter Humidity Setpoint: 122/16:122',
    'Summer Humidity Setpoint: 123/16:123', 'Mode: 124/16:124']);
  assert.deepEqual(rows('3.Bed'), ['Winter Comfort Setpoint: 24/16:24', 'Summer Comfort Setpoint: 25/16:25', 'Winter Economy Delta: 26/16:26',
    'Summer Economy Delta: 27/16:27', 'Mode: 28/16:28', 'Winter Humidity Setpoint: 29/16:29', 'Summer Humidity Setpoint: 30/16:30']);
  assert.equal(rows('1.Living <Room>')[0], 'Winter Comfort Setpoint: 10/16:10', 'zone 1 from 10');
  const find = (type, name) => p.m.getComponentsByType(type).find((n) => param(n, 'name') === name);
  // encodings: the values of the modes, temperatures in tenths of a degree (signed where they can be below zero)
  const values = (n) => JSON.parse(JSON.stringify(param(n, 'values'))).map((v) => `${v.value}=${v.description}`);
  assert.deepEqual(values(find('combo', 'Plant On/Off')), ['1=Off', '2=On']);
  assert.deepEqual(values(find('combo', 'ACS Profile')), ['1=Maintenance + recirculation', '2=Maintenance', '3=Recirculation + recharge', '4=Recharge']);
  const zoneMode = p.m.getComponentsByType('combo').filter((n) => param(n, 'name') === 'Mode' && param(n, 'modbustcp/read-register-start') === 28)[0];
  assert.deepEqual(values(zoneMode), ['0=Programme', '1=Off', '2=Economy', '3=Comfort']);
  const outdoor = find('info', 'Outdoor Temperature');
  assert.deepEqual(['transform-type', 'multiplier'].map((k) => param(outdoor, 'modbustcp/' + k)), [3, 0.1]);
  const comfort = find('thermostat', 'Winter Comfort Setpoint');
  assert.deepEqual(['min', 'max', 'multiplier'].map((k) => param(comfort, 'modbustcp/' + k)), [8, 35, 0.1]);
  assert.deepEqual(['gui/min', 'gui/max'].map((k) => param(find('tuner', 'Summer Humidity Setpoint'), k)), [45, 100]);
  assert.deepEqual(under(tree, 'ElfoFresh').filter((l) => /^group/.test(l)), ['group EF 1', 'group EF 2']);
  assert.deepEqual(under(tree, '1.Living.Terminals').map((l) => l.split(' read')[0]), ['thermostat Thermostat 1', 'thermostat Thermostat 2', 'thermostat Thermostat 3']);
  assert.deepEqual(under(tree, '3.Bed.Terminals').map((l) => l.split(' read')[0]), ['thermostat Thermostat 4']);
  const beat = find('switch', 'Heartbit'), start = find('switch', 'Start Heartbit Loop'), loop = find('scenario', 'Loop Heartbit');
  assert.deepEqual(JSON.parse(param(loop, 'gui/actions')).map((a) => [a.UId, a.action, a.value]), [[String(beat.data.UId), 1, 1], ['zel-wait', 1, 10]]);
  assert.equal(String(param(start, 'ghost/scenario/on')), String(loop.data.UId));
  assert.deepEqual(JSON.parse(param(find('scenario', 'Start On Init'), 'gui/actions')).map((a) => a.UId), [String(start.data.UId)]);
  assert.equal(p.w.Importer.nodeGateway(start).data.getProtocol(), 'ghost');
  const [gw] = gateways(p, 'modbustcp');
  assert.deepEqual([gw.data.getName(), param(gw, 'modbustcp/address'), param(gw, 'modbustcp/port')], ['ElfoControl2', '127.0.0.1', 23]);

  // by name: the same gateway again; another name, another gateway
  await clivet(p, INSTALLER, undefined, { 'clivet-address': '127.0.0.9' });
  assert.equal(gateways(p, 'modbustcp').length, 1);
  await clivet(p, INSTALLER, undefined, { 'clivet-name': 'Second' });
  assert.equal(gateways(p, 'modbustcp').length, 2);
});

test('Clivet: files refused with their message, the dialog kept and nothing made', async () => {
  const cases = [
    { name: 'no installer file', user: USER, alert: /Please select the Installer Configuration xml file!/ },
    { name: 'wrong installer root', installer: USER, alert: /Invalid Xml File, main node installer\.ConfigurazioneInstallatore not found\./ },
    { name: 'wrong user root', installer: INSTALLER, user: INSTALLER, alert: /Invalid Xml File, main node utente\.ConfigurazioneUtente not found\./ },
    { name: 'not XML', installer: '<installer.ConfigurazioneInstallatore>', alert: /Invalid XML file/ },
    { name: 'a DOCTYPE', installer: '<!DOCTYPE x [<!ENTITY a "b">]><installer.ConfigurazioneInstallatore/>', alert: /DOCTYPE/ },
    { name: 'a zone past 12', installer: INSTALLER.replace('<idZona>3</idZona>', '<idZona>13</idZona>'), alert: /Zone number out of range: "13"/ },
    // the interface has command registers for four ElfoFresh units
    { name: 'an ElfoFresh past 4', installer: INSTALLER.replace('<numero>2</numero>', '<numero>5</numero>'), alert: /ElfoFresh number out of range: "5" \(1 - 4\)/ },
  ];
  for (const c of cases) {
    const p = await importPage();
    await clivet(p, c.installer, c.user);
    assert.equal(p.alerts.length, 1, c.name);
    assert.match(p.alerts[0], /^Clivet Elfo Control 2 error\n/, c.name);
    assert.match(p.alerts[0], c.alert, c.name);
    assert.equal(p.dialog().length, 1, c.name + ': the dialog stays');
    assert.deepEqual(p.tree(), [], c.name + ': nothing made');
  }
});

test('numbers the dialogs need are checked before anything is made', async () => {
  const cases = [
    { script: 'parsers/aernova/TU01TU02.js', fields: { 'aernova-zones': 'ten' }, alert: /^Aernova Thermostat Mod\. TU error\nNot a whole number: Number of zones "ten"/ },
    { script: 'parsers/aernova/TU01TU02.js', fields: { 'aernova-port': '70000' }, alert: /Out of range: Port 70000/ },
    { script: 'parsers/eurotherm/smartcomfort.js', fields: { 'eurotherm-zones': '19' }, alert: /Out of range: Number of zones 19/ },
    { script: 'parsers/samsung/mdc_sync_master.js', fields: { 'mdc-port': '' }, alert: /Not a whole number: Port ""/ },
    { script: 'parsers/corvanegroup/corvanegroup.js', fields: { 'nubra-count': '2.5' }, alert: /Not a whole number: Number of Devices "2.5"/ },
    { script: 'parsers/elmo/elmo.js', fields: { 'elmo-unit': '-1' }, alert: /Out of range: Unit address -1/ },
  ];
  for (const c of cases) {
    const p = await importPage();
    p.open(c.script);
    for (const [id, v] of Object.entries(c.fields)) p.set(id, v);
    p.ok();
    assert.equal(p.alerts.length, 1, c.script);
    assert.match(p.alerts[0], c.alert, c.script);
    assert.equal(p.dialog().length, 1, c.script + ': the dialog stays');
    assert.deepEqual(p.tree(), [], c.script);
    p.dialog().dialog('close');
    assert.equal(p.dialog().length, 0, c.script + ': closing removes it');
  }
});
