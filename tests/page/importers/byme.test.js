'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('./helpers');

const KEYS = ['vimar/group-address', 'vimar/physical-address', 'vimar/device-pid', 'vimar/device-fid',
  'knx/write-address', 'knx/feedback-address', 'knx/virtual-feedback'];

async function importByme(p, file, { virtual = false, start, csv } = {}) {
  p.open('parsers/vimar/byme.js');
  await p.pick('byme-file', file);
  if (virtual) p.w.jQuery('#byme-virtual').prop('checked', true);
  if (start !== undefined) p.set('byme-start', start);
  if (csv) await p.pick('byme-csv', csv);
  p.ok();
  await p.finished();
}

test('addresses convert bit by bit; scenario values by their kind', async () => {
  const p = await importPage();
  p.open('parsers/vimar/byme.js');
  const w = p.w;
  const groups = [[0x0A03, '1/2/3'], [0x0000, '0/0/0'], [0xFFFF, '31/7/255'], [0x7FFE, '15/7/254']];
  for (const [n, want] of groups) assert.equal(w.bymeGroupAddress(n), want);
  const physical = [[0x1203, '1.2.3'], [0xFFFF, '15.15.255']];
  for (const [n, want] of physical) assert.equal(w.bymePhysicalAddress(n), want);
  const scenes = [
    { name: 'global 0x0030', args: [0x30, '4', 0x20], want: 16 },
    { name: 'local 0x0030 with offset 0x20', args: [0x30, '5', 0x20], want: 16 },
    { name: '7FFE', args: [0x7FFE, '5', 0x20], want: 1 },
    { name: '7FFE global', args: [0x7FFE, '4', 0], want: 1 },
  ];
  for (const c of scenes) assert.equal(w.bymeSceneValue(...c.args), c.want, c.name);
  const starts = [['11/0/0', 0x5800], ['31/7/255', 0xFFFF], ['32/0/0', NaN], ['1/8/0', NaN], ['1/0/256', NaN], ['1.0.0', NaN], ['', NaN]];
  for (const [text, want] of starts) assert.equal(w.bymeParseGroupAddress(text), want, text);
});

test('a plant becomes the configurator tree on the two gateways, with the reference file', async () => {
  const p = await importPage();
  const file = p.fixture('byme-plant.xml');
  await importByme(p, file, { csv: '/home/u/plant' });
  assert.deepEqual(p.alerts, []);
  assert.deepEqual(p.tree(KEYS), [
    'group Vimar-Configurator 0x0001',
    '  group Vimar-Automation',
    '    group Switches',
    '      switch 1,Ground,Kitchen,Lamp desk group-address=1/2/3 physical-address=1.2.3 device-pid=61 device-fid=3',
    '    group Sliders',
    '      switch 2,Ground,Kitchen,Spot On-Off group-address=1/2/5 physical-address=1.2.4 device-pid=63 device-fid=1',
    '      slider 2,Ground,Kitchen,Spot Intensity group-address=1/2/4 physical-address=1.2.4 device-pid=63 device-fid=1',
    '      switch 3,First,Hall,Strip On-Off write-address=1/2/16 feedback-address=1/2/17 virtual-feedback=false',
    '      slider 3,First,Hall,Strip Intensity write-address=1/2/18 feedback-address=1/2/19 virtual-feedback=false',
  ].concat(p.list.includes('scenario') ? [
    '  group Vimar-Scenaries',
    '    scenario 10,,,Night group-address=0/0/48',
  ] : []), 'the FFFF configurator, the unknown device and the groups left empty are not made');
  if (p.list.includes('scenario')) {
    const s = p.m.getComponentsByType('scenario')[0];
    assert.equal(s.data.getParamVal('vimar/value'), 16);
    assert.equal(s.data.getParamVal('vimar/devices'), '1.2.3');
  } else {
    assert.ok(p.logs.warn.some((l) => /the scenario type is not available/.test(l)));
  }
  assert.ok(p.logs.warn.some((l) => /device type EE of index 4 is not supported/.test(l)));
  const knx = p.w.application.getGatewaysByProtocol('knx');
  const vimar = p.w.application.getGatewaysByProtocol('vimar');
  assert.equal(vimar.length, 1);
  assert.equal(vimar[0].data.getName(), 'Vimar');
  assert.equal(String(vimar[0].data.getParamVal('knx/address')), '192.168.1.250');
  assert.ok(knx.length >= 1);
  const csv = p.host.files.get('/home/u/plant.csv');
  assert.deepEqual(csv.split('\n'), [
    'NAME\tDPT\tWRITE\tREAD\tVALUE',
    '1,Ground,Kitchen,Lamp desk\t1.001\t1/2/3\t1/2/3\t',
    '2,Ground,Kitchen,Spot On-Off\t1.001\t1/2/5\t1/2/5\t',
    '2,Ground,Kitchen,Spot Intensity\t5.001\t1/2/4\t1/2/4\t',
    '3,First,Hall,Strip On-Off\t1.001\t1/2/16\t1/2/17\t',
    '3,First,Hall,Strip Intensity\t5.001\t1/2/18\t1/2/19\t',
  ].concat(p.list.includes('scenario') ? ['10,,,Night\t17.001\t0/0/48\t0/0/48\t16'] : [], ['']), 'one row per component; the tab of the label became a blank; ".csv" appended');
});

test('virtual feedback twins take the next free pairs from the starting address', async () => {
  const cases = [
    { name: 'from 11/0/0', start: '11/0/0', want: ['11/0/0 11/0/1', '11/0/2 11/0/3', '11/0/4 11/0/5'] },
    { name: 'across 11/0/255', start: '11/0/254', want: ['11/0/254 11/0/255', '11/1/0 11/1/1', '11/1/2 11/1/3'] },
    { name: 'an odd start', start: '11/0/255', want: ['11/0/255 11/1/0', '11/1/1 11/1/2', '11/1/3 11/1/4'] },
  ];
  for (const c of cases) {
    const p = await importPage();
    await importByme(p, p.fixture('byme-plant.xml'), { virtual: true, start: c.start });
    assert.deepEqual(p.alerts, [], c.name);
    const twins = Array.from(p.m.getComponentsByType('switch,slider')).filter((n) => / \(VF\)$/.test(n.data.getParamVal('name')));
    assert.deepEqual(twins.map((n) => `${n.data.getParamVal('knx/write-address')} ${n.data.getParamVal('knx/feedback-address')}`), c.want, c.name);
    assert.ok(twins.every((n) => n.data.getParamVal('knx/virtual-feedback') === true && n.data.getParamVal('gateway').data.getProtocol() === 'knx'), c.name);
    assert.deepEqual(twins.map((n) => n.tParent.data.getParamVal('name')), ['Switches', 'Sliders', 'Sliders'], c.name + ': beside their By-me component');
  }
});

test('past 31/7/255 the run stops with an error; what was made stays', async () => {
  const p = await importPage();
  await importByme(p, p.fixture('byme-plant.xml'), { virtual: true, start: '31/7/254' });
  assert.equal(p.alerts.length, 1);
  assert.match(p.alerts[0], /^Import VIMAR By Me v\.2\.3\.0 error\nNo free KNX group address after 31\/7\/255$/);
  const twins = Array.from(p.m.getComponentsByType('switch')).filter((n) => / \(VF\)$/.test(n.data.getParamVal('name')));
  assert.deepEqual(twins.map((n) => n.data.getParamVal('knx/write-address')), ['31/7/254']);
});

test('bad files and inputs are refused with their message and keep the dialog', async () => {
  const latin = Buffer.from('<?xml version="1.0" encoding="ISO-8859-1"?><plant><configurator address="0002" offset="0"><application id="0">' +
    '<index index="1" label="Küche" room="" zone=""><datapointtypes><datapointtype type="DPTSwitch"><groupobject address="0A03"/></datapointtype></datapointtypes>' +
    '<device address="1203" type="61"/></index></application></configurator></plant>', 'latin1');
  const p0 = await importPage();
  await importByme(p0, p0.file('/home/u/latin.xml', latin));
  assert.deepEqual(Array.from(p0.m.getComponentsByType('switch')).map((n) => n.data.getParamVal('name')), ['1,,,Küche'], 'a Latin-1 name survives');

  const cases = [
    { name: 'no file', file: null, alert: 'Invalid Vimar By-Me xml file' },
    { name: 'empty file', text: '', alert: 'Empty or invalid Vimar By-Me xml file' },
    { name: 'not XML', text: '<plant><configurator>', alert: 'Empty or invalid Vimar By-Me xml file' },
    { name: 'a DOCTYPE', text: '<!DOCTYPE plant [<!ENTITY a "b">]><plant/>', alert: /^Empty or invalid Vimar By-Me xml file: XML files with a DOCTYPE/ },
    { name: 'another root', text: '<project/>', alert: 'Invalid Xml File, main node plant not found.' },
    { name: 'no configurator', text: '<plant/>', alert: 'configurator node not found' },
    { name: 'bad start', text: '<plant/>', start: '40/0/0', alert: 'Invalid start group address [40/0/0]' },
  ];
  for (const c of cases) {
    const p = await importPage();
    p.open('parsers/vimar/byme.js');
    if (c.file !== null) await p.pick('byme-file', p.file('/home/u/bad.xml', c.text));
    if (c.start) p.set('byme-start', c.start);
    p.ok();
    assert.equal(p.alerts.length, 1, c.name);
    const text = p.alerts[0].replace(/^Import VIMAR By Me v\.2\.3\.0 error\n/, '');
    if (typeof c.alert === 'string') assert.equal(text, c.alert, c.name);
    else assert.match(text, c.alert, c.name);
    assert.equal(p.dialog().length, 1, c.name);
    assert.deepEqual(p.tree(), [], c.name);
  }
});
