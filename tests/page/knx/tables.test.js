'use strict';
// The KNX data point tables, the datapoint's rebinding on a DPT change, the labels, and the .esf reader,
// against the real model, the real shim and server object over the host stand-in.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { knxPage } = require('./helpers');
const { DIST, APP, until } = require('../harness');

const read = (f) => fs.readFileSync(path.join(DIST, f), 'utf8');
const DPT = JSON.parse(read('declarations/DataPointTypes.json'));
const BINDINGS = JSON.parse(read('declarations/DptComponentBindings.json'));
const TYPES = ['info', 'powermeter', 'datepicker', 'combo', 'counter', 'thermostat', 'rgb-light', 'weatherstation', 'switch',
  'alarmSensor', 'clima-thermostat-v2', 'slider', 'textentry', 'pulse', 'shutter', 'scenario', 'contact', 'time', 'lock', 'dimmer'];
const USES = ['G', 'FB', 'HVAC', 'HWH', 'SYSTEM', 'TU', 'VAC', 'GENERAL', 'DHW', 'TU DEH', 'TU VAC', 'BURNER', 'HVAC DHW', 'METERING'];

function page(files = {}) {
  const p = knxPage(['js/utils.js', 'js/classes/ZelDeskShim.js', 'js/classes/Server.js', 'js/classes/KnxDataPoints.js', 'parsers/knx/opc-server.js'], { files });
  p.window.eval('window.QT = new Server();');
  return p;
}

test('the DPT list: the standard\'s overview and 14.958, in order, with identifier names and known sizes and uses', () => {
  assert.equal(DPT.length, 454);
  for (let i = 1; i < DPT.length; i++) {
    const a = DPT[i - 1], b = DPT[i];
    assert.ok(a.main < b.main || (a.main === b.main && a.sub < b.sub), `${b.main}.${b.sub} out of order`);
  }
  for (const d of DPT) {
    assert.deepEqual(Object.keys(d), ['main', 'sub', 'name', 'stname', 'bits', 'use']);
    assert.ok((d.main >= 1 && d.main <= 31) || (d.main >= 200 && d.main <= 284), `${d.main}`);
    assert.equal(d.stname, d.name.replace(/[^A-Za-z0-9_]/g, '_'));
    assert.ok([1, 2, 3, 4, 8, 16, 24, 32, 40, 48, 56, 64, 72, 96, 112, 128, 160, -1, 0].includes(d.bits), `${d.main}.${d.sub} bits`);
    assert.ok(USES.includes(d.use), d.use);
  }
  const find = (m, s) => DPT.find((d) => d.main === m && d.sub === s);
  assert.deepEqual(find(14, 958), { main: 14, sub: 958, name: 'HALVEC_DPT_Value_Pressure_bar', stname: 'HALVEC_DPT_Value_Pressure_bar', bits: 32, use: 'G' });
  assert.equal(find(1, 100).stname, 'DPT_Heat_Cool');
  assert.equal(find(213, 100).stname, 'DPT_TempRoomSetpSet_4_');
  assert.equal(find(24, 1).bits, -1);
  assert.equal(find(231, 1).bits, 0);
  // the step codes of the dimming and blinds controls are 4-bit objects, as an ETS project gives them
  assert.deepEqual([find(3, 7).bits, find(3, 8).bits], [4, 4]);
  // types the list once lacked, with the standard's names and sizes
  const cases = [
    [1, 24, 'DPT_DayNight', 1], [7, 11, 'DPT_Length_mm', 16], [7, 12, 'DPT_UElCurrentmA', 16], [8, 12, 'DPT_Length_m', 16],
    [25, 1000, 'DPT_DoubleNibble', 8], [26, 1, 'DPT_SceneInfo', 8], [27, 1, 'DPT_CombinedInfoOnOff', 32], [28, 1, 'DPT_UTF-8', -1],
    [29, 10, 'DPT_ActiveEnergy_V64', 64], [30, 1010, 'DPT_Channel_Activation_24', 24], [31, 101, 'DPT_PB_Action_HVAC_Extended', 3],
    [232, 600, 'DPT_Colour_RGB', 24], [251, 600, 'DPT_Colour_RGBW', 48], [284, 1200, 'DPT_DateTime_11_EnergyRegisters', -1],
  ];
  for (const [m, s, name, bits] of cases) assert.deepEqual([find(m, s).name, find(m, s).bits], [name, bits], `${m}.${s}`);
  // the usage class each type's description in the standard gives
  const uses = [[1, 1, 'G'], [1, 4, 'FB'], [1, 100, 'FB'], [1, 1200, 'METERING'], [2, 3, 'FB'], [5, 4, 'FB'], [8, 11, 'FB'],
    [9, 10, 'FB'], [9, 22, 'FB'], [20, 1, 'FB'], [20, 8, 'SYSTEM'], [20, 100, 'HWH'], [20, 102, 'HVAC'], [20, 111, 'TU'],
    [20, 113, 'TU DEH'], [20, 114, 'FB'], [20, 604, 'FB'], [20, 801, 'FB'], [20, 1000, 'SYSTEM'], [20, 1004, 'FB'],
    [20, 1203, 'METERING'], [21, 2, 'SYSTEM'], [21, 101, 'VAC'], [21, 103, 'DHW'], [23, 1, 'FB'], [24, 1, 'GENERAL'],
    [25, 1000, 'SYSTEM'], [27, 1, 'GENERAL'], [200, 101, 'FB'], [201, 107, 'GENERAL'], [203, 2, 'G'], [203, 100, 'TU VAC'],
    [205, 7, 'G'], [206, 100, 'G'], [207, 102, 'BURNER'], [213, 101, 'HVAC DHW'], [219, 1, 'FB'], [220, 100, 'TU DEH'],
    [229, 1, 'FB'], [232, 600, 'G'], [236, 1, 'G'], [238, 1, 'FB'], [241, 800, 'FB'], [255, 1, 'G'], [267, 1, 'G'],
    [270, 1200, 'METERING'], [271, 1200, 'METERING'], [274, 1, 'G'],
    [284, 1200, 'METERING']];
  for (const [m, s, use] of uses) assert.equal(find(m, s).use, use, `${m}.${s} use`);
});

test('the DPT list and the binding table are what the table script writes, and hold the same types', () => {
  const { execFileSync } = require('node:child_process');
  const out = execFileSync(process.execPath, [path.join(DIST, '..', 'scripts', 'knx-dpt-tables.mjs'), '--check'], { encoding: 'utf8' });
  assert.match(out, /^454 data point types, 453 bindings/);
  const listed = new Set(DPT.map((d) => `${d.main}.${String(d.sub).padStart(3, '0')}`));
  for (const k of Object.keys(BINDINGS)) assert.ok(listed.has(k), `${k} is not in the list`);
  assert.equal(listed.size, DPT.length, 'a type twice');
});

// The KNX standard's names and sizes as a well-kept package ships them (devDependency "knx", MIT): every
// DPT the package knows has its size here and its name, but where the package's own text departs from the
// standard's table (misspellings, a copied subtype, a unit sign in the name).
test('the DPT list against the names and sizes of the knx package', () => {
  const dptlib = require('knx/src/dptlib');
  const pkg = new Map();
  for (const [k, v] of Object.entries(dptlib)) {
    if (!/^DPT\d+$/.test(k) || !v.subtypes) continue;
    for (const [sub, st] of Object.entries(v.subtypes)) pkg.set(`${Number(k.slice(3))}.${Number(sub)}`, { name: st.name, bits: v.basetype.bitlength });
  }
  const PACKAGE_DEPARTS = {
    '1.19': 'DPT_Window_Door', '2.3': 'DPT_Enable_Control', '6.1': 'DPT_Percent_V8', '6.10': 'DPT_Value_1_Count',
    '8.11': 'DPT_Rotation_Angle', '14.7': 'DPT_Value_AngleDeg', '14.31': 'DPT_Value_Energy', '20.102': 'DPT_HVACMode',
    '7.12': 'DPT_UElCurrentmA', '13.2': 'DPT_FlowRate_m3/h', '232.600': 'DPT_Colour_RGB', '237.600': 'DPT_DALI_Control_Gear_Diagnostic',
  };
  let shared = 0;
  for (const d of DPT) {
    const id = `${d.main}.${d.sub}`, p = pkg.get(id);
    if (!p) continue;
    shared++;
    assert.equal(d.bits, p.bits, `${id} size`);
    if (Object.prototype.hasOwnProperty.call(PACKAGE_DEPARTS, id)) assert.equal(d.name, PACKAGE_DEPARTS[id], id);
    else assert.equal(d.name, p.name, `${id} name`);
  }
  assert.ok(shared >= 125, `${shared} types shared with the package`);
});

test('the binding table: padded keys, the known component types, and the members the server decodes', () => {
  const keys = Object.keys(BINDINGS);
  for (const k of keys) {
    assert.match(k, /^\d+\.\d{3,}$/);
    const m = BINDINGS[k];
    assert.equal(typeof m.label, 'string');
    assert.ok(m.payload.params.length > 0, k);
    for (const p of m.payload.params) assert.ok(TYPES.includes(p.component.type), `${k}: ${p.component.type}`);
  }
  // the table holds the standard's DPT overview: every list entry but the maker's own 14.958, under its name
  assert.equal(keys.length, 453);
  for (const d of DPT) {
    const k = `${d.main}.${String(d.sub).padStart(3, '0')}`;
    if (k === '14.958') assert.equal(BINDINGS[k], undefined);
    else assert.equal(BINDINGS[k] && BINDINGS[k].label, d.name.toUpperCase(), `${k} binding`);
  }
  for (const k of keys) {
    const ids = BINDINGS[k].payload.params.map((p) => p.id);
    assert.equal(new Set(ids).size, ids.length, `${k}: a field id twice`);
  }
  const fields = (k) => BINDINGS[k].payload.params.map((p) => `${p.id}:${p.component.type}`).join(' ');
  const cases = [
    ['1.001', 'DPT_SWITCH', 'b:switch'], ['3.007', 'DPT_CONTROL_DIMMING', 'c:info StepCode:info'],
    ['5.001', 'DPT_SCALING', 'UnsignedValue:dimmer'], ['9.001', 'DPT_VALUE_TEMP', 'FloatValue:thermostat'],
    ['10.001', 'DPT_TIMEOFDAY', 'Day:time Hour:time Minutes:time Seconds:time'], ['14.056', 'DPT_VALUE_POWER', 'FloatValue:powermeter'],
    ['20.102', 'DPT_HVACMODE', 'field1:clima-thermostat-v2'], ['232.600', 'DPT_COLOUR_RGB', 'R:rgb-light G:rgb-light B:rgb-light'],
    ['251.600', 'DPT_COLOUR_RGBW', 'R:rgb-light G:rgb-light B:rgb-light W:rgb-light MR:rgb-light MG:rgb-light MB:rgb-light MW:rgb-light'],
    ['235.001', 'DPT_TARIFF_ACTIVEENERGY', 'SignedValue:powermeter Tariff:powermeter Validity:powermeter'],
  ];
  for (const [k, label, want] of cases) {
    assert.equal(BINDINGS[k].label, label, k);
    assert.equal(fields(k), want, k);
  }
  // the standard's combined types: a date and time as in 19.001, then the value; the energy registers
  // repeat the 235.001 shape
  for (const [k, want] of [['256.001', 'StartDateTime:datepicker StopDateTime:datepicker'],
    ['265.001', 'DateTime:datepicker BinaryInformation:switch'], ['266.056', 'DateTime:datepicker Float:powermeter'],
    ['238.001', 'S:info SA:info SN:scenario']]) assert.equal(fields(k), want, k);
  for (const [k, label, n, dated] of [['277.1200', 'DPT_4_ENERGYREGISTERS', 4, false], ['284.1200', 'DPT_DATETIME_11_ENERGYREGISTERS', 11, true]]) {
    assert.equal(BINDINGS[k].label, label);
    const f = fields(k).split(' ');
    assert.equal(f.length, 3 * n + 1 + (dated ? 1 : 0), k);
    assert.deepEqual(f.slice(-3), [`SignedValue${n}:powermeter`, `Tariff${n}:powermeter`, `Validity${n}:powermeter`]);
  }
  assert.ok(fields('19.001').startsWith('Year:datepicker Month:datepicker DayOfMonth:datepicker DayOfWeek:datepicker HourOfDay:datepicker Minutes:datepicker Seconds:datepicker F:datepicker WD:datepicker NWD:datepicker NY:datepicker ND:datepicker'));
});

test('every declaration table parses', () => {
  const dir = path.join(DIST, 'declarations');
  const walk = (d) => fs.readdirSync(d, { withFileTypes: true }).flatMap((e) => e.isDirectory() ? walk(path.join(d, e.name)) : [path.join(d, e.name)]);
  const json = walk(dir).filter((f) => f.endsWith('.json'));
  assert.ok(json.length >= 30);
  for (const f of json) assert.doesNotThrow(() => JSON.parse(fs.readFileSync(f, 'utf8')), f);
  const p = page();
  p.window.eval(read('declarations/routeros/presets.js'));
  assert.ok(p.window.presets.length > 0 && p.window.presets.every((x) => x.label && x.command.startsWith('/')));
});

test('pretty labels and the two choosers', () => {
  const { window } = page();
  const K = window.KnxDataPoints;
  const cases = [
    ['DPT_SWITCH', 'Switch'], ['DPT_COLOUR_RGB', 'Colour RGB'], ['DPT_VALUE_TEMP', 'Value Temp'],
    ['DPT_HVACMODE', 'Hvacmode'], ['DPT_HVAC_PB_ACTION', 'HVAC PB Action'], ['DPT_ACTIVEENERGY_KWH', 'Activeenergy KWH'],
    ['DPT_1_021_LOGICAL_FUNCTION', '1 021 Logical Function'], ['DPT_DALI_FADE_TIME', 'DALI Fade Time'],
    ['HALVEC_DPT_VALUE_PRESSURE_BAR', 'Halvec Dpt Value Pressure Bar'], ['DPT_TEMPROOMSETPSET[4]', 'Temproomsetpset[4]'],
  ];
  for (const [label, want] of cases) assert.equal(K.prettyLabel(label), want, label);
  const chooser = K.chooserOptions(DPT);
  assert.deepEqual({ ...chooser[0] }, { value: 'none', text: 'none' });
  assert.deepEqual({ ...chooser.find((o) => o.value === '9.1') }, { value: '9.1', text: '9.1 - DPT_Value_Temp' });
  assert.equal(chooser.length, 455);
  const dd = K.dptOptions(BINDINGS);
  assert.deepEqual({ ...dd[0] }, { value: '', text: 'None' });
  assert.ok(dd.some((o) => o.value === '1.021' && o.text === '1.021 - Logicalfunction'));
});

test('a datapoint changed from 232.600 to 1.001 drops R, G and B; changed back it shows three unbound rows', () => {
  const { window } = page();
  const K = window.KnxDataPoints;
  const c = new window.Component('component_1', 20);
  K.changeDpt(c, BINDINGS, '232.600');
  for (const [f, uid] of [['R', '21'], ['G', '22'], ['B', '23']]) {
    c.addParamVal(`knx3/param/${f}`, uid);
    c.addParamVal(`knx3/param/${f}_uuid`, `uuid-${f}`);
  }
  c.addParamVal('knx3/params-group', '30');
  assert.deepEqual(K.fieldRows(c, BINDINGS).map((r) => `${r.id}=${r.value}:${r.type}`), ['R=21:rgb-light', 'G=22:rgb-light', 'B=23:rgb-light']);
  K.changeDpt(c, BINDINGS, '1.001');
  assert.equal(c.getParamVal('knx3/dpt'), '1.001');
  assert.deepEqual(Object.keys(c.getData()).filter((k) => k.startsWith('knx3/param/')), []);
  assert.equal(c.getParamVal('knx3/params-group'), '30', 'the group stays');
  assert.deepEqual(K.fieldRows(c, BINDINGS).map((r) => `${r.id}=${r.value}`), ['b=None']);
  K.changeDpt(c, BINDINGS, '232.600');
  assert.deepEqual(K.fieldRows(c, BINDINGS).map((r) => `${r.id}=${r.value}`), ['R=None', 'G=None', 'B=None']);
  c.addParamVal('knx3/param/G', '40');
  K.changeDpt(c, BINDINGS, '251.600');
  assert.equal(c.getParamVal('knx3/param/G'), '40', 'a field the new DPT also has keeps its binding');
  K.changeDpt(c, BINDINGS, '');
  assert.equal(K.fieldRows(c, BINDINGS).length, 0);
});

test('the tables load after start, one by one; the datapoint reads the bindings itself when they are missing', async () => {
  const good = page({ './declarations/DataPointTypes.json': read('declarations/DataPointTypes.json'),
    './declarations/DptComponentBindings.json': read('declarations/DptComponentBindings.json') });
  const target = {};
  let done = false;
  good.window.KnxDataPoints.load(good.window.QT, target, () => { done = true; });
  assert.equal(target.DPT, undefined, 'nothing read during the start-up task');
  await until(() => done);
  assert.equal(target.DPT.length, 454);
  assert.ok(target.DptComponentBindings['1.001']);

  const bad = page({ './declarations/DataPointTypes.json': '{broken', './declarations/DptComponentBindings.json': read('declarations/DptComponentBindings.json') });
  const t2 = {};
  done = false;
  bad.window.KnxDataPoints.load(bad.window.QT, t2, () => { done = true; });
  await until(() => done);
  assert.deepEqual([...t2.DPT], []);
  assert.ok(t2.DptComponentBindings['9.001'], 'a bad list leaves the bindings loaded');

  const none = page();
  const t3 = {};
  assert.deepEqual({ ...none.window.KnxDataPoints.bindings(none.window.QT, t3) }, {});
  assert.ok(none.logs.error.includes('unable to load DptComponentBindings.json'));
  const some = page({ './declarations/DptComponentBindings.json': '{"1.001":{"label":"DPT_SWITCH","payload":{"params":[]}}}' });
  assert.deepEqual(Object.keys(some.window.KnxDataPoints.bindings(some.window.QT, {})), ['1.001']);
});

const ESF = [
  'Project "Home" exported',
  'Ground floor.Lights.1/2/3\tKitchen light\t1 Bit\tLow',
  '',
  'Ground floor.Lights.1/2/4\t<img src=x onerror="window.hit=1">\t1 Bit\tLow',
  'Ground floor.Blinds.1/3/1\tKitchen blind\t1 Bit\tLow',
  'First floor.Heating.2/0/7\tBath & more\t2 Byte\tLow',
  '',
].join('\r\n');

test('an .esf list: one main and middle group per name, groups in file order, names kept as text', () => {
  const p = page();
  const { window } = p;
  window['knx/opc'] = ESF;
  let opened;
  const alerts = [];
  const tree = window.OpcServer.run({ qt: window.QT, alert: (t) => alerts.push(t), open: (t) => { opened = t; } });
  assert.deepEqual(alerts, []);
  assert.equal(tree.length, 2);
  const ground = tree[0];
  assert.equal(ground.title, 'Ground floor');
  assert.equal(ground.state, 'open');
  assert.equal(ground.attr.rel, 'knx-main-group');
  assert.deepEqual([...ground.children.map((m) => m.title)], ['Lights', 'Blinds']);
  const lights = ground.children[0];
  assert.equal(lights.attr.rel, 'knx-intermediate-group');
  assert.equal(lights.state, undefined);
  assert.deepEqual([...lights.children.map((g) => g.attr['knx-group-address'])], ['1/2/3', '1/2/4']);
  assert.deepEqual({ ...lights.children[0].attr }, { rel: 'knx-group', 'knx-group-address': '1/2/3', title: '1/2/3' });
  assert.equal(lights.children[0].type, '1 Bit');
  // every node's markup shows its number and name as text
  const box = window.document.createElement('div');
  window.document.body.appendChild(box);
  const walk = (nodes) => nodes.flatMap((n) => [n, ...walk(n.children || [])]);
  for (const n of walk(tree)) {
    box.innerHTML = n.data;
    assert.equal(box.querySelector('img'), null);
    assert.equal(box.querySelector('.name').textContent, n.title);
  }
  box.innerHTML = lights.children[1].data;
  assert.equal(box.textContent, '4\u00a0<img src=x onerror="window.hit=1">');
  assert.equal(window.hit, undefined);
  box.innerHTML = tree[1].data;
  assert.equal(box.textContent, '2\u00a0First floor');
  // written under the application path, the global dropped, the window opened on it
  const saved = p.host.files.get(APP + '/data/project/assets/imports/knx/project.json');
  assert.deepEqual(JSON.parse(saved), JSON.parse(JSON.stringify(tree)));
  assert.equal('knx/opc' in window, false);
  assert.equal(opened, tree);
});

test('.esf failures: a line that is no group line, and a write that fails', () => {
  const bad = page();
  bad.window['knx/opc'] = 'title\nno tabs or address here';
  const alerts = [];
  assert.equal(bad.window.OpcServer.run({ qt: bad.window.QT, alert: (t) => alerts.push(t) }), undefined);
  assert.deepEqual(alerts, ['KNX OPC server file parsing error']);

  const p = knxPage(['js/utils.js', 'js/classes/ZelDeskShim.js', 'js/classes/Server.js', 'parsers/knx/opc-server.js'],
    { ops: { writeFileAbsolute: () => { throw new Error('write /opt: Permission denied'); } } });
  p.window.eval('window.QT = new Server();');
  p.window['knx/opc'] = ESF;
  const seen = [];
  assert.throws(() => p.window.OpcServer.run({ qt: p.window.QT, alert: (t) => seen.push(t) }), /KNX OPC file import failed!/);
  assert.deepEqual(seen, ['KNX OPC file import failed!']);
});
