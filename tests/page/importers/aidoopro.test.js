'use strict';
// The Airzone Aidoo Pro importer on the real model: the container, one group per zone holding the
// components the device type allows, user data with the parameter, system and zone.
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage: plainPage } = require('./helpers');
const { kendoScript } = require('../widgets');
const { load } = require('../harness');

async function importPage() {
  const p = await plainPage();
  load(p.w, await kendoScript());
  return p;
}

test('Aidoo Pro: zones by the device type\'s white list, on a gateway found again by address and port', async () => {
  const p = await importPage();
  const w = p.w;
  const cases = [
    { type: 'AZAI6WSPMEL', zones: '2', ip: '10.0.0.9' },
    { type: 'AZAI6WSPDKN', zones: '1', ip: '10.0.0.9' },
    { type: 'AZAI6WSPDKN', zones: '0', ip: '10.0.0.10' },
  ];
  for (const c of cases) {
    p.open('parsers/aidoopro/aidoopro.js');
    const list = p.dialog().find('select').data('kendoDropDownList');
    list.value(c.type);
    list.trigger('change');
    const inputs = p.dialog().find('input.importer-input');
    w.jQuery(inputs[0]).val(c.ip).trigger('change');
    w.jQuery(inputs[2]).val(c.zones).trigger('change');
    p.ok();
    await p.finished();
  }
  const trees = [];
  for (const line of p.tree(['ghost/userdata'])) {
    if (line.startsWith('group Aidoo Pro')) trees.push([]);
    trees[trees.length - 1].push(line);
  }
  assert.deepEqual(trees[0], [
    'group Aidoo Pro userdata={"parameter":"system"}',
    '  group System userdata={"parameter":"system"}',
    '    info-text Errors userdata={"parameter":"errors","systemId":1,"zone":0}',
    '  group Zones',
    '    group Zone 1 userdata={"parameter":"zone"}',
    '      switch On/Off userdata={"parameter":"onoff","systemId":1,"zone":1}',
    '      combo Mode userdata={"parameter":"mode","systemId":1,"zone":1}',
    '      thermostat Set point userdata={"parameter":"setpoint","systemId":1,"zone":1}',
    '      info Room temperature userdata={"parameter":"roomTemp","systemId":1,"zone":1}',
    '      combo Fan speed userdata={"parameter":"speed","systemId":1,"zone":1}',
    '    group Zone 2 userdata={"parameter":"zone"}',
    '      switch On/Off userdata={"parameter":"onoff","systemId":1,"zone":2}',
    '      combo Mode userdata={"parameter":"mode","systemId":1,"zone":2}',
    '      thermostat Set point userdata={"parameter":"setpoint","systemId":1,"zone":2}',
    '      info Room temperature userdata={"parameter":"roomTemp","systemId":1,"zone":2}',
    '      combo Fan speed userdata={"parameter":"speed","systemId":1,"zone":2}',
  ]);
  assert.ok(!trees[1].some((l) => l.includes('Fan speed')), 'the ducted type has no fan speed');
  assert.ok(!trees[2].some((l) => /group Zone \d/.test(l)), 'no zones for 0');
  const gws = p.m.getGatewaysByProtocol('aidoo_pro');
  assert.deepEqual(JSON.parse(JSON.stringify(gws.map((g) => [g.data.getName(), g.data.getParamVal('aidoo_pro/ip'), g.data.getParamVal('aidoo_pro/device_type')]))),
    [['Aidoo Pro', '10.0.0.9', 'AZAI6WSPDKN'], ['Aidoo Pro', '10.0.0.10', 'AZAI6WSPDKN']]);
});
