'use strict';
// The Tools > Scripts members in the booted page over the real model: each menu script loaded as
// the menu runs it, its dialog answered, the project read back.
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('../importers/helpers');
const { load, settle, until } = require('../harness');

async function page() {
  const p = await importPage();
  load(p.w, 'tools/scripts/ProjectScripts.js');
  p.S = p.w.ProjectScripts;
  p.env = () => p.S.pageEnv();
  p.confirms = [];
  p.w.zelConfirm = (text, ok) => { p.confirms.push(String(text)); ok(); };
  p.run = async (script) => { load(p.w, script); await settle(); await settle(); await settle(); };
  return p;
}

// ---- change variable, change gateway, clean --------------------------------------------------

const conversions = [
  ['String', ' a b ', { value: ' a b ' }],
  ['Integer', '42', { value: 42 }], ['Integer', '-7', { value: -7 }],
  ['Integer', 'abc', { error: 'Can not convert value to Integer' }], ['Integer', '4.5', { error: 'Can not convert value to Integer' }],
  ['Float', '2.5', { value: 2.5 }], ['Float', '1e3', { value: 1000 }], ['Float', 'x1', { error: 'Can not convert value to Float' }],
  ['Boolean', 'TRUE', { value: true }], ['Boolean', '1', { value: true }], ['Boolean', 'false', { value: false }],
  ['Boolean', '0', { value: false }], ['Boolean', 'yes', { error: 'Can not convert value to Boolean' }],
];
test('variable values are converted by their type', async () => {
  const p = await page();
  for (const [type, text, want] of conversions) assert.deepEqual({ ...p.S.convertValue(type, text) }, want, `${type} ${text}`);
});

async function gatewayProject() {
  const p = await page();
  const a = p.w.application.addGateway({ protocol: 'ghost', name: 'A' });
  const b = p.w.application.addGateway({ protocol: 'ghost', name: 'B' });
  const top = p.add('group', { name: 'Top', gateway: b });
  const inner = p.add('group', { name: 'Inner', gateway: b }, top);
  const s1 = p.add('switch', { name: 'S1', gateway: a }, top);
  const s2 = p.add('switch', { name: 'S2', gateway: a }, inner);
  const s3 = p.add('switch', { name: 'S3', gateway: b }, top);
  const hidden = p.add('switch', { name: 'Below B', gateway: a }, s3);
  return Object.assign(p, { a, b, top, inner, s1, s2, s3, hidden });
}

test('"Change variable": the components of the gateway below the group, through groups of other gateways', async () => {
  const p = await gatewayProject();
  p.w.application.selectComponent(p.top);
  await p.run('tools/change-variable-multi.js');
  p.set('cv-param', 'gateway/variable');
  p.set('cv-gateway', String(p.a.data.UId));
  p.set('cv-type', 'Integer');
  p.set('cv-value', '12');
  p.ok();
  assert.deepEqual(p.confirms, ['Change gateway/variable with value 12 ?']);
  assert.deepEqual(p.alerts, ['Variable changed on 2 components']);
  assert.deepEqual([p.s1, p.s2, p.s3, p.hidden].map((n) => n.data.getParamVal('gateway/variable')), [12, 12, undefined, undefined]);
});

test('"Change variable" with Integer "abc" changes nothing; without a group selected it refuses', async () => {
  const p = await gatewayProject();
  p.w.application.selectComponent(p.top);
  await p.run('tools/change-variable-multi.js');
  p.set('cv-gateway', String(p.a.data.UId));
  p.set('cv-type', 'Integer');
  p.set('cv-value', 'abc');
  p.ok();
  assert.deepEqual(p.alerts, ['Can not convert value to Integer']);
  assert.equal(p.dialog().length, 1, 'the dialog stays open');
  assert.equal(p.s1.data.getParamVal('gateway/variable'), undefined);
  p.w.jQuery('.importer-cancel').trigger('click');
  p.w.application.selectComponent(p.s1);
  await p.run('tools/change-variable-multi.js');
  assert.equal(p.alerts.at(-1), 'A gruop component must be selected!');
  assert.equal(p.dialog().length, 0);
});

test('"Change gateway": every descendant of the group moves to the chosen gateway', async () => {
  const p = await gatewayProject();
  const knx = p.w.application.addGateway({ protocol: 'knx', name: 'Bus' });
  p.w.application.selectComponent(p.top);
  await p.run('tools/change-gateway.js');
  p.set('cg-gateway', String(knx.data.UId));
  p.ok();
  assert.deepEqual(p.confirms, ['Change to gateway Bus ?']);
  assert.deepEqual(p.alerts, ['Gateway changed on 5 components']);
  for (const n of [p.inner, p.s1, p.s2, p.s3, p.hidden]) assert.equal(n.data.getParamVal('gateway'), knx, n.data.getParamVal('name'));
  assert.equal(p.s1.data.getParamVal('knx/read-init'), true, 'the new protocol\'s parameters are added');
  assert.equal(p.top.data.getParamVal('gateway'), p.b, 'the group itself keeps its gateway');
});

test('"Clean memory params of unused gateway" drops the parameters of other protocols', async () => {
  const p = await page();
  const knx = p.w.application.addGateway({ protocol: 'knx', name: 'Bus' });
  const sw = p.add('switch', { name: 'S', gateway: knx });
  sw.data.addParamVal('modbustcp/read-unit-id', 3);
  await p.run('tools/cleanunusedparams.js');
  assert.equal(sw.data.getParamVal('modbustcp/read-unit-id'), undefined);
  assert.equal(sw.data.getParamVal('knx/read-init'), true);
  assert.match(p.alerts[0], /^Unused memory params cleaned: \d+ components$/);
});

// ---- By-Me addresses ---------------------------------------------------------------------------

const bymeCases = [
  ['0801', '1/0/1', '0.8.1'], ['FFFF', '31/7/255', '15.15.255'], ['0x1203', '2/2/3', '1.2.3'], ['7', '0/0/7', '0.0.7'],
  ['', '', ''], ['12345', '', ''], ['zz', '', ''],
];
test('"By-Me to Knx" converts while typing', async () => {
  const p = await page();
  await p.run('tools/byme-to-knx-address.js');
  const $ = p.w.jQuery;
  for (const [byme, group, phys] of bymeCases) {
    $('#bk-group').val(byme).trigger('input');
    $('#bk-phys').val(byme).trigger('input');
    assert.deepEqual([$('#bk-group-knx').val(), $('#bk-phys-knx').val()], [group, phys], byme);
  }
});

// ---- KNX text table and tree export/import -------------------------------------------------------

async function knxProject() {
  const p = await page();
  const knx = p.w.application.addGateway({ protocol: 'knx', name: 'Bus' });
  const g = p.add('group', { name: 'Floor' });
  const sw = p.add('switch', { name: 'Lamp "big"\tone\nx', gateway: knx, 'knx/write-address': '1/1/2', 'knx/feedback-address': '1/1/10',
    'knx/virtual-feedback': true }, g);
  const th = p.add('thermostat', { name: 'Heat', gateway: knx, 'knx/DPT': '9.1', 'knx/write-address': '2/0/1', 'knx/virtual-feedback': true }, g);
  p.add('switch', { name: 'Quiet', gateway: knx, 'knx/write-address': '1/1/1', 'knx/read-init': false });
  p.add('pulse', { name: 'Bell', gateway: knx, 'knx/write-address': '//', 'knx/DPT': '1.17' });
  p.add('switch', { name: 'Plain', gateway: knx, 'knx/write-address': '1/1/3' });
  return Object.assign(p, { knx, g, sw, th });
}

test('the KNX text table: a line per address, typed by DPT or component type, names quoted', async () => {
  const p = await knxProject();
  p.picks.push('/home/u/table');
  await p.run('script/export_knx_table.js');
  assert.deepEqual(p.asked, [['Export knx component as text table', '*.txt']]);
  assert.deepEqual(p.alerts, ['4 KNX addresses exported to /home/u/table.txt']);
  assert.equal(p.host.files.get('/home/u/table.txt'), [
    '1/1/10\t1.1\t1\tswitch\t"Lamp ""big"" one x"',
    '1/1/2\t1.1\t1\tswitch\t"Lamp ""big"" one x"',
    '1/1/3\t1.1\t1\tswitch\t"Plain"',
    '2/0/1\t9.1\t16\tthermostat\t"Heat"', ''].join('\n'));
});

test('a ".zel_part" round trip re-creates the components with new UIds and virtual feedback off', async () => {
  const p = await knxProject();
  p.picks.push('/home/u/part');
  await p.run('script/export_knx_virtual_feedback_groups.js');
  assert.deepEqual(p.alerts, ['Exported to /home/u/part.zel_part']);
  const doc = JSON.parse(p.host.files.get('/home/u/part.zel_part'));
  assert.deepEqual(doc.children.map((c) => [c.data.name, c.children.map((k) => k.data.name)]), [['Floor', ['Lamp "big"\tone\nx', 'Heat']]]);
  p.picks.push('/home/u/part.zel_part');
  await p.run('script/import_knx_virtual_feedback_groups.js');
  assert.equal(p.alerts.at(-1), 'Imported 2 components');
  const imported = p.m.getComponentsRoot().children.at(-1);
  assert.deepEqual(p.outline(['knx/virtual-feedback', 'knx/write-address'], { children: [imported] }), [
    'group Import KNX',
    '  group Floor',
    '    switch Lamp "big"\tone\nx virtual-feedback=false write-address=1/1/2',
    '    thermostat Heat virtual-feedback=false write-address=2/0/1',
  ]);
  const copy = imported.children[0].children[0];
  assert.notEqual(copy.data.UId, p.sw.data.UId);
  assert.equal(copy.data.getParamVal('gateway'), p.knx);
  assert.ok(Array.isArray(copy.data.getParamVal('icons')));
});

test('a ".zel_part" import builds embedded types only and drops prototype keys', async () => {
  const p = await page();
  const file = '{"data":{"name":"root"},"children":[{"data":{"type":"group","name":"G","__proto__":{"polluted":1},' +
    '"constructor":{"prototype":{"polluted":2}}},"children":[' +
    '{"data":{"type":"not-a-type","name":"Evil","gui/script":"alert(1)"},"children":[{"data":{"type":"switch","name":"Under evil"}}]},' +
    '{"data":{"type":"switch","name":"Ok","prototype":"x","knx/virtual-feedback":true}}]}]}';
  p.file('/home/u/evil.zel_part', file);
  p.picks.push('/home/u/evil.zel_part');
  await p.run('script/import_knx_virtual_feedback_groups.js');
  assert.deepEqual(p.alerts, ['Imported 1 components']);
  const top = p.m.getComponentsRoot().children.at(-1);
  assert.deepEqual(p.outline([], { children: [top] }), ['group Import KNX', '  group G', '    switch Ok']);
  const g = top.children[0];
  assert.equal(({}).polluted, undefined);
  assert.equal(Object.prototype.hasOwnProperty.call(g.data.getData(), 'constructor'), false);
  assert.equal(Object.prototype.hasOwnProperty.call(g.children[0].data.getData(), 'prototype'), false);
  assert.equal(g.children[0].data.getParamVal('knx/virtual-feedback'), false);

  for (const bad of ['{"children":[]}', 'not json', '[]']) {
    p.file('/home/u/bad.zel_part', bad);
    p.picks.push('/home/u/bad.zel_part');
    await p.run('script/import_knx_virtual_feedback_groups.js');
    assert.equal(p.alerts.at(-1), 'Cannot import file: /home/u/bad.zel_part', bad);
  }
});

// ---- Modbus CSV ---------------------------------------------------------------------------------------

const MODBUS_ROWS = [
  'modbus;switch;Plant/Pumps;Pump 1;1;3;100;1;-1;0;word;0;1;1;0;;;1;6;100;1;-1;0;word;0;1;1',
  'modbus;info;Plant/Sensors;Flow;2;4;200;2;-1;0;float32_cdab;0;100;0.1;2;%.2f;;0;0;0;0;0;0;int16;0;0;1',
  'other;switch;Plant;Ignored',
  'modbus;no-such-type;Plant;Broken;1;3;1;1',
  'modbus;slider;Plant/Pumps;Speed;1;3;101;1;-1;0;int32_dcba;0;100;1;0;;;1;6;101;1;-1;0;int8;0;100;1',
];

async function modbusWindow(text) {
  const p = await page();
  const gw = p.w.application.addGateway({ protocol: 'modbustcp', name: 'Plc' });
  p.file('/home/u/m.csv', text);
  load(p.w, 'tools/import_modbus_csv.js');
  const el = p.w.document.createElement('div');
  p.w.document.body.appendChild(el);
  p.w.import_modbus_csv.mount(el);
  el.querySelector('.modbus-gateway').value = String(gw.data.UId);
  p.picks.push('/home/u/m.csv');
  el.querySelector('.modbus-import').click();
  await settle(); await settle();
  el.querySelector('.modbus-create').click();
  return Object.assign(p, { gw, el });
}

for (const sep of [';', ',']) {
  test(`Modbus CSV separated by "${sep}": groups by path, read and write settings in both families`, async () => {
    const p = await modbusWindow(MODBUS_ROWS.map((r) => r.split(';').join(sep)).join('\r\n'));
    assert.deepEqual(p.asked, [['Select  CSV modbus file', '*.csv']]);
    assert.equal(p.el.querySelector('.modbus-status').textContent, 'Created: 3, failed: 1');
    assert.deepEqual(p.tree(), ['group Plant', '  group Pumps', '    switch Pump 1', '    slider Speed', '  group Sensors', '    info Flow']);
    const [pump, speed] = p.m.getComponentsRoot().children.at(-1).children[0].children;
    const flow = p.m.getComponentsRoot().children.at(-1).children[1].children[0];
    for (const fam of ['modbustcp/', 'modbusrtutcp/']) {
      assert.equal(pump.data.getParamVal(fam + 'read-register-start'), 100);
      assert.equal(pump.data.getParamVal(fam + 'write-function-id'), 6);
      assert.equal(pump.data.getParamVal(fam + 'read-transform-type'), 4);
      assert.equal(speed.data.getParamVal(fam + 'read-transform-type'), 703);
      assert.equal(speed.data.getParamVal(fam + 'write-transform-type'), 3);
      assert.equal(flow.data.getParamVal(fam + 'read-transform-type'), 101);
      assert.equal(flow.data.getParamVal(fam + 'read-transform-multiplier'), 0.1);
      assert.equal(flow.data.getParamVal(fam + 'read-transform-digits'), 2);
      assert.equal(flow.data.getParamVal(fam + 'read-transform-digits-format'), '%.2f');
      assert.notEqual(flow.data.getParamVal(fam + 'write-transform-type'), 5, 'an info takes the read side only');
    }
    assert.equal(pump.data.getParamVal('gateway'), p.gw);
    assert.equal(pump.data.getParamVal('icons').length, 2);
    assert.ok(p.logs.error.some((l) => /line 4/.test(l)), 'the failing line is logged');
  });
}

test('Modbus data type names map to their codes', async () => {
  const p = await page();
  const codes = { byte: 2, int8: 3, word: 4, int16: 5, int32: 7, int32_cdab: 701, int32_badc: 702, int32_dcba: 703,
    float32: 10, float32_cdab: 101, float32_badc: 102, float32_dcba: 103, FLOAT32: 10, bit: 1, '': 1 };
  for (const [name, code] of Object.entries(codes)) assert.equal(p.S.modbusType(name), code, name);
});

test('a Modbus CSV whose line has no more than two fields says "File seems wrong"', async () => {
  const p = await modbusWindow('a,b\n');
  assert.deepEqual(p.alerts, ['Import modbus from CSV\nFile seems wrong']);
  assert.deepEqual(p.tree(), []);
});

// ---- voice control ----------------------------------------------------------------------------------

test('"Convert Voice Control" without tagged components says so and changes nothing', async () => {
  const p = await page();
  p.add('switch', { name: 'S', tags: 'Light' });
  await p.run('tools/convert_voice_control.js');
  assert.deepEqual(p.alerts, ['No Google Home or Amazon Alexa components found']);
});

test('the voice devices of the tagged components', async () => {
  const p = await page();
  const sw = p.add('switch', { name: 'Lamp', usertitle: 'Big lamp', tags: 'Light, Google Home' });
  const pu = p.add('pulse', { name: 'Bell' });
  const sc = p.add('scenario', { name: 'Evening' });
  const rgb = p.add('rgb-light', { name: 'Strip', 'gui/hsb': true, 'gui/switch': '77' });
  const env = p.env();
  const dev = (n, tags) => JSON.parse(JSON.stringify(p.S.voiceDevice(env, n, tags)));
  assert.deepEqual(dev(sw, ['Light']), { type: 'LIGHT', traits: { ON_OFF: String(sw.data.UId) }, name: 'Big lamp', uid: String(sw.data.UId) });
  assert.equal(dev(pu, []).type, 'SWITCH');
  assert.equal(dev(sc, []).type, 'SCENE');
  assert.deepEqual(dev(rgb, []).traits, { ON_OFF: '77', COLOR_SETTINGS: String(rgb.data.UId) });
  assert.equal(dev(rgb, []).colorMode, 'hsv');
});

// ---- developer scripts ------------------------------------------------------------------------------

test('the developer scripts change what they name and report their count', async () => {
  const p = await page();
  const knx = p.w.application.addGateway({ protocol: 'knx', name: 'Bus' });
  const ghost = p.m.getGatewaysByProtocol('ghost')[0];
  const tcp = p.w.application.addGateway({ protocol: 'tcp', name: 'Tcp' });
  const pulse = p.add('pulse', { name: 'P', gateway: knx, tags: 'a, b' });
  const bigTuner = p.add('tuner', { name: 'T', max: 20000, gateway: ghost });
  const smallTuner = p.add('tuner', { name: 'Gruppo di appartenenza', max: 100, gateway: ghost, 'ghost/default': '5' });
  const sc = p.add('scenario', { name: 'S', gateway: tcp });
  sc.data.getDescriptor().setArrayDescriptions([{ value: '0', description: 'a' }, { value: '7', description: 'b' }]);
  const cases = [
    ['script/ChangeAllPulsesToSwitches.js', 1, () => pulse.data.getParamVal('max'), '110000'],
    ['script/ChangeGroupsOfParameters.js', 1, () => [bigTuner.data.getParamVal('max'), smallTuner.data.getParamVal('max')], ['110000', 100]],
    ['script/remove_default_value.js', 1, () => smallTuner.data.getParamVal('ghost/default'), ''],
    ['script/replaceDescriptor.js', 1, () => sc.data.getDescriptor().getArrayDescriptions().map((d) => d.value), ['1', '1']],
    ['script/removeAllTags.js', null, () => pulse.data.getParamVal('tags'), ''],
    ['script/ComponentsKNXtoGhost.js', 1, () => [pulse.data.getParamVal('gateway') === ghost, pulse.data.getParamVal('knx/knxConvertedToGhost')], [true, true]],
    ['script/ComponentsBackToKNX.js', 1, () => [pulse.data.getParamVal('gateway') === knx, pulse.data.getParamVal('knx/knxConvertedToGhost') ?? 'gone'], [true, 'gone']],
  ];
  for (const [script, count, read, want] of cases) {
    p.alerts.length = 0;
    await p.run(script);
    assert.equal(p.alerts.length, 1, script);
    assert.match(p.alerts[0], new RegExp(`^${script.slice(7).replace('.', '\\.')}: ${count === null ? '\\d+' : count} components$`), script);
    assert.deepEqual(JSON.parse(JSON.stringify(read() ?? null)), want ?? null, script);
  }
  const before = [pulse, sc].map((n) => n.data.UUID);
  await p.run('script/regenerateUUID.js');
  assert.ok([pulse, sc].every((n, i) => n.data.UUID !== before[i] && /^[0-9a-f-]{36}$/.test(n.data.UUID)));
  await p.run('script/userVisibilityToTrue.js');
  assert.equal(sc.data.getParamVal('uservisibility'), true);
});

test('the beta logic install runs the maintenance command only with a connection', async () => {
  const p = await page();
  const ran = [];
  p.w.presenter = { serverMaintenance: { run: (c) => ran.push(c) } };
  await p.run('script/upgrade_logic_beta.js');
  assert.deepEqual(p.alerts, ['A server connection is required to use this function!']);
  p.w.QT.zel.isConnect = () => true;
  await p.run('script/upgrade_logic_beta.js');
  assert.deepEqual(ran, ['install_beta_logic']);
});
