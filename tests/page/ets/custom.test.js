'use strict';
// Custom components of the component rules pass built by the ETS import: the clima thermostat with
// its groups of parts linked into a "clima-thermostat-v2", found again part by part on re-import.
const test = require('node:test');
const assert = require('node:assert/strict');
const { etsPage } = require('./helpers');

const PID = 'P-0888';
const ga = (n) => `${PID}-0_GA-${n}`;

// The words of the clima thermostat rule, by part key.
const CLIMA_WORDS = {
  Command: 'power', Feedback: 'power state',
  FunctionalityCommand: 'season', FunctionalityFeedback: 'season state',
  HeatingModeCommand: 'mode heating',
  HeatingFanCommand: 'fan heating',
  HeatingTemperatureSetpointCommand: 'setpoint heating', HeatingTemperatureSetpointFeedback: 'setpoint heating state',
  HeatingTemperatureInfoFeedback: 'temperature heating',
  CoolingTemperatureSetpointCommand: 'setpoint cooling',
  CoolingTemperatureInfoFeedback: 'temperature cooling',
  CoolingTimedThermostatCommand: 'timed cooling',
  HumiditySensorFeedback: 'humidity',
  CO2SetpointCommand: 'co2 setpoint',
};

function climaProject(changes = {}) {
  const addresses = [
    { n: 1, address: 2049, name: 'Sala power', dpt: 'DPST-1-1' },
    { n: 2, address: 2050, name: 'Sala power state', dpt: 'DPST-1-1' },
    { n: 3, address: 2051, name: 'Sala season', dpt: 'DPST-1-100' },
    { n: 4, address: 2052, name: 'Sala season state', dpt: 'DPST-1-100' },
    { n: 5, address: 2053, name: 'Sala mode heating' },
    { n: 6, address: 2054, name: 'Sala fan heating', dpt: 'DPST-5-10' },
    { n: 7, address: 2055, name: 'Sala setpoint heating', dpt: 'DPST-9-1' },
    { n: 8, address: 2056, name: 'Sala setpoint heating state', dpt: 'DPST-9-1' },
    { n: 9, address: 2057, name: 'Sala temperature heating', dpt: 'DPST-9-1' },
    { n: 10, address: 2058, name: 'Sala setpoint cooling', dpt: 'DPST-9-1' },
    { n: 11, address: 2059, name: 'Sala temperature cooling', dpt: 'DPST-9-1' },
    { n: 12, address: 2060, name: 'Sala timed cooling', dpt: 'DPST-1-1' },
    { n: 13, address: 2061, name: 'Sala humidity' },
    { n: 14, address: 2062, name: 'Sala co2 setpoint' },
    { n: 20, address: 2070, name: 'Luce sala', dpt: 'DPST-1-1' },
  ].filter((a) => !(changes.drop || []).includes(a.n)).map((a) => Object.assign({}, a, (changes.edit || {})[a.n]));
  return { pid: PID, name: 'Casa', ranges: [{ name: 'Clima', start: 2048, end: 4095, items: [{ name: 'Piano terra', start: 2048, end: 2303, addresses }] }] };
}

async function importOnce(p, spec, options = {}) {
  await p.archive('/home/u/clima.knxproj', spec);
  const r = p.read('/home/u/clima.knxproj');
  const rules = p.E.rules({ version: '1.1', feedback_text: [], clima_thermostat_text: [CLIMA_WORDS] });
  p.E.componentRulesPass(r.tree, rules, {});
  await p.w.EtsCreation.prepare(rules);
  return p.w.EtsCreation.create(r.tree, rules, Object.assign({ projectId: r.id, removeUnused: true, lockNames: true, ignoreEmpty: true }, options));
}

const KEYS = ['knx/id', 'knx/id-composed', 'knx/DPT', 'knx/functional-block', 'knx/write-address', 'knx/feedback-address',
  'gui/datatype', 'ghost/virtual-feedback'];

// The import's range group and below, without the root group and the two range levels above it.
const made = (p) => p.tree(KEYS).slice(3).map((l) => l.slice(6));

const byName = (p, name) => {
  let f;
  p.m.getComponentsRoot().walk((n) => { if (!f && n.data && n.data.getParamVal && n.data.getParamVal('name') === name) f = n; });
  return f;
};

test('a clima thermostat device becomes the "Clima Thermostat" group: its thermostat on the gui gateway, its parts by kind, linked', async () => {
  const p = await etsPage();
  const { stats } = await importOnce(p, climaProject());
  const C = '°C';
  assert.deepEqual(made(p), [
    `group Sala id=container-${ga(1)}`,
    `  group Clima Thermostat id=clima-container-${ga(1)}`,
    `    clima-thermostat-v2 Sala id-composed=${ga(1)}`,
    `    group Subcomponents id=clima-group-parts-${ga(1)}`,
    `      switch Sala Power id=${ga(1)} DPT=1.1 functional-block=6 write-address=1/0/1 feedback-address=1/0/2`,
    `      switch Sala Functionality id=${ga(3)} DPT=1.100 functional-block=6 write-address=1/0/3 feedback-address=1/0/4`,
    `    group Heating id=clima-group-heating-${ga(1)}`,
    `      combo Sala Heating Mode Thermostat id=${ga(5)} DPT=20.102 functional-block=8 write-address=1/0/5 virtual-feedback=false`,
    `      combo Sala Heating Fan Speed Steps id=${ga(6)} DPT=5.10 functional-block=8 write-address=1/0/6 virtual-feedback=false`,
    `    group Temperature Heating id=clima-group-heating-temp-${ga(1)}`,
    `      thermostat Sala Heating Temperature Setpoint id=${ga(7)} DPT=9.1 functional-block=F16 write-address=1/0/7 feedback-address=1/0/8 datatype=Temperature Decimal ${C}`,
    `      info Sala Heating Temperature Info id=${ga(9)} DPT=9.1 functional-block=F16 feedback-address=1/0/9 datatype=Temperature Decimal ${C} virtual-feedback=false`,
    `    group Temperature Cooling id=clima-group-cooling-temp-${ga(1)}`,
    `      thermostat Sala Cooling Temperature Setpoint id=${ga(10)} DPT=9.1 functional-block=F16 write-address=1/0/10 datatype=Temperature Decimal ${C} virtual-feedback=false`,
    `      info Sala Cooling Temperature Info id=${ga(11)} DPT=9.1 functional-block=F16 feedback-address=1/0/11 datatype=Temperature Decimal ${C} virtual-feedback=false`,
    `    group Timed Thermostat Cooling id=clima-group-cooling-timed-${ga(1)}`,
    `      switch Sala Cooling Timed Thermostat id=${ga(12)} DPT=1.1 functional-block=6 write-address=1/0/12 virtual-feedback=false`,
    `    group Humidity id=clima-group-humidity-${ga(1)}`,
    `      info Sala Humidity Sensor id=${ga(13)} DPT=9.7 functional-block=F16 feedback-address=1/0/13 datatype=Relative Humidity virtual-feedback=false`,
    `    group CO2 id=clima-group-co2-${ga(1)}`,
    `      thermostat Sala CO2 Setpoint id=${ga(14)} DPT=9.8 functional-block=F16 write-address=1/0/14 datatype=CO2 Level virtual-feedback=false`,
    `switch Luce sala id=${ga(20)} DPT=1.1 functional-block=6 write-address=1/0/22`,
  ]);
  assert.deepEqual([...stats.missed], []);
  const thermostat = p.m.getComponentsByType('clima-thermostat-v2');
  assert.equal(thermostat.length, 1);
  const t = thermostat[0].data;
  assert.equal(t.getParamVal('gateway'), p.m.getGatewayByUid('zel-gui'), 'on the gui gateway\'s node');
  const links = {
    'gui/power': 'Sala Power', 'gui/functionality': 'Sala Functionality', 'gui/mode-heating': 'Sala Heating Mode Thermostat',
    'gui/fan-heating': 'Sala Heating Fan Speed Steps', 'gui/temperature-setpoint-heating': 'Sala Heating Temperature Setpoint',
    'gui/temperature-sensor-heating': 'Sala Heating Temperature Info', 'gui/temperature-setpoint-cooling': 'Sala Cooling Temperature Setpoint',
    'gui/temperature-sensor-cooling': 'Sala Cooling Temperature Info', 'gui/timed-thermostat-cooling': 'Sala Cooling Timed Thermostat',
    'gui/humidity-sensor': 'Sala Humidity Sensor', 'gui/co2-setpoint': 'Sala CO2 Setpoint',
  };
  for (const [key, name] of Object.entries(links)) {
    const part = byName(p, name).data;
    assert.equal(t.getParamVal(key), String(part.UId), key);
    assert.equal(t.getParamVal(key + '_uuid'), part.UUID, key);
  }
  assert.deepEqual(JSON.parse(JSON.stringify(byName(p, 'Sala Functionality').data.getParamVal('knx/values'))), { 1: 'Heating', 0: 'Cooling' });
  assert.equal(byName(p, 'Sala Power').data.getParamVal('gateway'), p.w.application.getGatewaysByProtocol('knx')[0], 'the parts are on the KNX gateway');
});

test('a clima thermostat imported again is updated in place, each group by its own identity; a part gone in ETS goes', async () => {
  const p = await etsPage();
  await importOnce(p, climaProject());
  const before = made(p);
  const nodes = ['Clima Thermostat', 'Temperature Heating', 'Temperature Cooling', 'Sala Heating Temperature Setpoint',
    'Sala Cooling Temperature Setpoint', 'Sala Power'].map((n) => byName(p, n));
  const thermostat = p.m.getComponentsByType('clima-thermostat-v2')[0];
  await importOnce(p, climaProject());
  assert.deepEqual(made(p), before, 'no duplicates');
  assert.deepEqual(['Clima Thermostat', 'Temperature Heating', 'Temperature Cooling', 'Sala Heating Temperature Setpoint',
    'Sala Cooling Temperature Setpoint', 'Sala Power'].map((n) => byName(p, n)), nodes, 'the same components');
  assert.equal(p.m.getComponentsByType('clima-thermostat-v2')[0], thermostat);

  // the cooling setpoint moves to another address, the heating temperature goes
  await importOnce(p, climaProject({ drop: [9], edit: { 10: { address: 2100 } } }));
  const lines = made(p);
  assert.equal(byName(p, 'Sala Cooling Temperature Setpoint'), nodes[4]);
  assert.equal(nodes[4].data.getParamVal('knx/write-address'), '1/0/52');
  assert.equal(byName(p, 'Sala Heating Temperature Info'), undefined, 'the part gone in ETS was removed');
  assert.equal(byName(p, 'Temperature Heating'), nodes[1], 'its group stays with the setpoint');
  assert.equal(lines.filter((l) => /Temperature (Heating|Cooling) id=/.test(l)).length, 2);
  const t = thermostat.data;
  assert.equal(t.getParamVal('gui/temperature-setpoint-cooling'), String(nodes[4].data.UId), 'the link still points at the part');
  assert.equal(p.m.getComponentsByType('clima-thermostat-v2').length, 1);
});

test('a clima thermostat part linked by the user is filled instead of doubled; an AC mode drives the mode only when no thermostat mode is given', async () => {
  const p = await etsPage();
  await importOnce(p, climaProject({ drop: [3, 4, 5] }));
  const t = p.m.getComponentsByType('clima-thermostat-v2')[0].data;
  assert.equal(byName(p, 'Sala Functionality'), undefined);
  // the user links a switch of their own as the functionality
  const own = p.w.application.addComponent({ type: 'switch', name: 'My season' }, p.m.getComponentsRoot());
  t.setParamVal('gui/functionality', String(own.data.UId));
  const words = Object.assign({}, CLIMA_WORDS, { HeatingAcModeCommand: 'ac heating' });
  await p.archive('/home/u/clima.knxproj', climaProject({ edit: { 5: { name: 'Sala ac heating' } } }));
  const r = p.read('/home/u/clima.knxproj');
  const rules = p.E.rules({ version: '1.1', feedback_text: [], clima_thermostat_text: [words] });
  p.E.componentRulesPass(r.tree, rules, {});
  await p.w.EtsCreation.prepare(rules);
  p.w.EtsCreation.create(r.tree, rules, { projectId: r.id, removeUnused: true, lockNames: true, ignoreEmpty: true });
  assert.equal(t.getParamVal('gui/functionality'), String(own.data.UId), 'the user\'s switch stays linked');
  assert.equal(own.data.getParamVal('name'), 'My season', 'and keeps its name');
  assert.equal(own.data.getParamVal('knx/write-address'), '1/0/3');
  assert.equal(own.data.getParamVal('gateway'), p.w.application.getGatewaysByProtocol('knx')[0], 'and moves to the KNX gateway');
  assert.equal(byName(p, 'Sala Functionality'), undefined, 'no second functionality');
  const ac = byName(p, 'Sala Heating Mode AC');
  assert.ok(ac, 'the AC mode is made');
  assert.equal(ac.data.getParamVal('knx/DPT'), '20.105');
  assert.equal(t.getParamVal('gui/mode-heating'), String(ac.data.UId), 'and drives the mode');
});

test('shutter and RGB light parts are linked into their main component and found again on re-import', async () => {
  const p = await etsPage();
  const spec = { pid: PID, name: 'Casa', ranges: [{ name: 'All', start: 2048, end: 4095, items: [{ name: 'Sala', start: 2048, end: 2303, addresses: [
    { n: 1, address: 2049, name: 'Tenda su', dpt: 'DPST-1-8' },
    { n: 2, address: 2050, name: 'Tenda stop', dpt: 'DPST-1-7' },
    { n: 3, address: 2051, name: 'Tenda percent', dpt: 'DPST-5-1' },
    { n: 4, address: 2052, name: 'Led on', dpt: 'DPST-1-1' },
    { n: 5, address: 2053, name: 'Led red', dpt: 'DPST-5-1' },
    { n: 6, address: 2054, name: 'Led white', dpt: 'DPST-5-1' },
  ] }] }] };
  const run = async () => {
    await p.archive('/home/u/custom.knxproj', spec);
    const r = p.read('/home/u/custom.knxproj');
    const rules = p.E.rules({ version: '1.1', feedback_text: [],
      shutter_text: [{ Command: 'su', StopCommand: 'stop', PercentageCommand: 'percent' }],
      rgb_light_text: [{ Command: 'on', RedCommand: 'red', WhiteCommand: 'white' }] });
    p.E.componentRulesPass(r.tree, rules, {});
    await p.w.EtsCreation.prepare(rules);
    p.w.EtsCreation.create(r.tree, rules, { projectId: r.id, removeUnused: true, lockNames: true, ignoreEmpty: true });
  };
  await run();
  const lines = p.tree(['knx/id', 'knx/id-composed']).slice(3).map((l) => l.slice(6));
  assert.deepEqual(lines, [
    `group Tenda id=container-${ga(1)}`, `  shutter Tenda id-composed=${ga(1)}`, `  slider Tenda Percentage id=${ga(3)}`,
    `group Led id=container-${ga(4)}`, `  rgb-light Led id-composed=${ga(4)}`, `  switch Led On/Off id=${ga(4)}`, `  slider Led White id=${ga(6)}`,
  ]);
  const shutter = p.m.getComponentsByType('shutter')[0].data;
  const light = p.m.getComponentsByType('rgb-light')[0].data;
  assert.equal(shutter.getParamVal('knx/sliding_percentage'), String(byName(p, 'Tenda Percentage').data.UId));
  assert.equal(light.getParamVal('gui/switch'), String(byName(p, 'Led On/Off').data.UId));
  assert.equal(light.getParamVal('ghost/white'), String(byName(p, 'Led White').data.UId));
  assert.equal(light.getParamVal('ghost/white_uuid'), byName(p, 'Led White').data.UUID);
  const parts = ['Tenda Percentage', 'Led On/Off', 'Led White'].map((n) => byName(p, n));
  await run();
  assert.deepEqual(p.tree(['knx/id', 'knx/id-composed']).slice(3).map((l) => l.slice(6)), lines, 'no duplicates');
  assert.deepEqual(['Tenda Percentage', 'Led On/Off', 'Led White'].map((n) => byName(p, n)), parts);
});
