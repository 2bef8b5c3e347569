'use strict';
// The typed component classes drop the parameters of every gateway protocol but their own, a
// protocol family counting as one and the shared areas always kept.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load, plain } = require('./harness');

const PARAMS = {
  name: 'Hall', 'gui/mode': 'toggle', 'ghost/userdata': '', 'ghost/virtual-feedback': true, 'pemu/readDelay': '',
  'knx/write-address': '1/2/3', 'knx-template/write-address': '0/0/1', 'knx3/write-address': '4/5/6', 'knx3/param/b_uuid': 'u',
  'modbustcp/read-unit-id': 0, 'modbusrtutcp/read-unit-id': 0, 'bticino/who': 1, 'satel/command-id': '', 'zel/parameter-id': '0',
  'mqtt-broker/topic_rd': 't', 'wizard-knx/project-id': 'p', 'widget/components': '[]',
};

test('unused protocol parameters go, by family; shared and non-protocol areas stay', () => {
  const ctx = load();
  const cases = [
    { protocol: 'knx2', keeps: ['knx/write-address', 'knx-template/write-address'] },
    { protocol: 'knx3', keeps: ['knx3/write-address', 'knx3/param/b_uuid'] },
    { protocol: 'modbustcp2', keeps: ['modbustcp/read-unit-id'] },
    { protocol: 'modbusrtu2', keeps: ['modbusrtutcp/read-unit-id'] },
    { protocol: 'bticino2', keeps: ['bticino/who'] },
    { protocol: 'satel2', keeps: ['satel/command-id'] },
    { protocol: 'mqtt-broker2', keeps: ['mqtt-broker/topic_rd'] },
    { protocol: 'zel', keeps: ['zel/parameter-id'] },
    { protocol: 'ghost', keeps: [] },
  ];
  const always = ['name', 'gui/mode', 'ghost/userdata', 'ghost/virtual-feedback', 'pemu/readDelay', 'wizard-knx/project-id', 'widget/components', 'gateway'];
  const classes = ['ComponentInfo', 'ComponentSwitch', 'ComponentDropDown', 'ComponentTuner', 'ComponentInfoColor', 'ComponentThermostat'];
  for (const [i, c] of cases.entries()) {
    const Cls = ctx[classes[i % classes.length]];
    const comp = new Cls('component_' + i, 11 + i);
    for (const [k, v] of Object.entries(PARAMS)) comp.addParamVal(k, v);
    const gw = new ctx.Gateway('gateway_' + i, 100 + i);
    gw.setProtocol(c.protocol);
    comp.addParamVal('gateway', new ctx.Node(gw));
    const removed = plain(comp.cleanUnusedParams());
    const left = plain(Object.keys(comp.getData()));
    const want = [...always, ...c.keeps].sort();
    assert.deepEqual(left.filter((k) => k !== 'pemuComponentId' && k !== 'interfacesLinkedUIComponents').sort(), want, `${c.protocol} (${classes[i % classes.length]})`);
    assert.equal(removed.length, Object.keys(PARAMS).length + 1 - want.length, c.protocol);
  }
  const loose = new ctx.ComponentSwitch('component_x', 99);
  loose.addParamVal('knx/write-address', '1/1/1');
  assert.deepEqual(plain(loose.cleanUnusedParams()), [], 'no gateway: nothing removed');
});

test('a value data type sets the text format of info and set point components; a load fills a missing one', () => {
  const ctx = load();
  const table = JSON.parse(require('node:fs').readFileSync(require('node:path').join(__dirname, '../../../dist/info/datatype.json'), 'utf8'));
  const rows = table[0].datatypes;
  ctx.ComponentInfo.datatypeOf = (name) => rows.find((r) => r.datatype === name);
  const energy = rows.find((r) => r.datatype === 'Energy (Wh)').values;
  const power = rows.find((r) => r.datatype === 'Power (kW)').values;
  const cases = [
    { name: 'a counter type is incremental', cls: 'ComponentInfo', set: 'Energy (Wh)', want: { format: energy, incremental: true } },
    { name: 'a sensor is not', cls: 'ComponentThermostat', set: 'Power (kW)', want: { format: power, incremental: false } },
    { name: 'text has no entries', cls: 'ComponentInfo', set: 'Text', want: { format: { format: [] }, incremental: true } },
    { name: 'an unknown name changes nothing', cls: 'ComponentInfo', set: 'Nonsense', want: null },
  ];
  for (const [i, c] of cases.entries()) {
    const comp = new ctx[c.cls]('component_' + i, 11 + i);
    comp.addParamVal('gui/incremental', 'unset');
    assert.equal(comp.setTextFormat(c.set), !!c.want, c.name);
    if (!c.want) { assert.equal(comp.getParamVal('textFormat'), undefined, c.name); continue; }
    assert.deepEqual(plain(comp.getParamVal('textFormat')), c.want.format, c.name);
    assert.deepEqual(plain(comp.getParamVal('gui/textFormat')), c.want.format, c.name);
    assert.equal(comp.getParamVal('gui/incremental'), c.want.incremental, c.name);
  }
  const loads = [
    { name: 'a data type without text format', params: { 'gui/datatype': 'Energy (Wh)' }, filled: true },
    { name: 'a text format of its own stays', params: { 'gui/datatype': 'Energy (Wh)', textFormat: { format: [{ suffix: 'x' }] } }, filled: false },
    { name: 'custom', params: { 'gui/datatype': 'Custom' }, filled: false },
    { name: 'none', params: {}, filled: false },
  ];
  for (const [i, c] of loads.entries()) {
    const comp = new ctx.ComponentInfo('component_l' + i, 40 + i);
    for (const [k, v] of Object.entries(c.params)) comp.addParamVal(k, v);
    const before = plain(comp.getParamVal('textFormat'));
    assert.equal(comp.afterComponentLoad(), c.filled, c.name);
    if (c.filled) assert.deepEqual(plain(comp.getParamVal('textFormat')), energy, c.name);
    else assert.deepEqual(plain(comp.getParamVal('textFormat')), before, c.name);
  }
});
