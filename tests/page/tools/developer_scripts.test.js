'use strict';
// The developer scripts of script/ in the booted page over the real model: each loaded as "Execute
// file script" runs it, its dialog answered, the project read back; and each one's refusal.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { importPage } = require('../importers/helpers');
const { load, settle, until, DIST } = require('../harness');

const plain = (v) => JSON.parse(JSON.stringify(v));
const XLSX_LIB = path.join(DIST, '..', 'node_modules', '@e965', 'xlsx', 'dist', 'xlsx.full.min.js');

async function page() {
  const p = await importPage();
  load(p.w, 'tools/scripts/ProjectScripts.js');
  p.env = () => p.w.ProjectScripts.pageEnv();
  p.run = async (script) => { load(p.w, 'script/' + script); await settle(); await settle(); await settle(); };
  return p;
}

// ---- change_MAP_UI_parameter.js -------------------------------------------------------------------

// The open user's map and another user's saved interface, each with a chart and a switch widget.
async function mapsProject() {
  const p = await page();
  const app = p.w.application;
  const chart = p.add('chart', { name: 'Energy' });
  const sw = p.add('switch', { name: 'Lamp' });
  const open = p.m.getUserById('user_0');
  app.selectUser(open);
  assert.equal(p.m.getUIComponentsRoot().interfaceUser, open, 'the selected user\'s tree is open');
  const menu = app.addUIComponent({ name: 'Home' }, undefined, 'level-11');
  const map = app.addMapTo(menu);
  app.addComponentToMap(chart, map);
  app.addComponentToMap(sw, map);
  const other = p.m.addUser('other', undefined, {});
  other.data.UI = [{ UId: 'x1', name: 'Floor', UILevel: 'level-11', maps: [{ name: 'Plan', components: [
    { reference: chart.data.UId, name: 'Energy', viewmode: 0, bold: false },
    { reference: sw.data.UId, name: 'Lamp', viewmode: 0, bold: false },
    { reference: '987654', name: 'Gone', viewmode: 0 }] }] }];
  const liveWidgets = () => p.m.getUIComponentsRoot().children[0].data.getMaps()[0].data.components.map((n) => n.data);
  const savedWidgets = () => other.data.UI[0].maps[0].components;
  return Object.assign(p, { chart, sw, open, other, liveWidgets, savedWidgets });
}

const mapChanges = [
  ['viewmode', '3', 3],
  ['scaleFactor', '1.5', 1.5],
  ['bold', 'true', true],
  ['hidden', '1', true],
  ['name', ' <b>Chart</b> ', ' <b>Chart</b> '],
];
test('change_MAP_UI_parameter: the chart widgets of every user\'s maps take the typed value, the others keep theirs', async () => {
  for (const [key, text, want] of mapChanges) {
    const p = await mapsProject();
    await p.run('change_MAP_UI_parameter.js');
    assert.equal(p.dialog().length, 1);
    p.set('cmp-param', key);
    p.set('cmp-value', text);
    p.ok();
    assert.deepEqual(p.alerts, ['Parameter changed on 2 chart elements'], key);
    assert.equal(p.dialog().length, 0);
    const [liveChart, liveSwitch] = p.liveWidgets();
    const [savedChart, savedSwitch] = p.savedWidgets();
    assert.deepEqual([liveChart[key], savedChart[key]], [want, want], key);
    assert.notDeepEqual(liveSwitch[key], want, key);
    assert.notDeepEqual(savedSwitch[key], want, key);
    // the open user's tree is read back from what was changed and keeps it when written again
    p.w.application.saveUser(p.open);
    assert.equal(p.open.data.UI[0].maps[0].components[0][key], want, key);
  }
});

const mapRefusals = [
  ['nosuch', '1', 'Unknown parameter of a map element: nosuch'],
  ['reference', '12', 'Unknown parameter of a map element: reference'],
  ['__proto__', '1', 'Unknown parameter of a map element: __proto__'],
  ['viewmode', 'abc', 'Can not convert value to Float'],
  ['hidden', 'maybe', 'Can not convert value to Boolean'],
];
for (const [key, text, error] of mapRefusals) {
  test(`change_MAP_UI_parameter refuses ${key} = "${text}" and changes nothing`, async () => {
    const p = await mapsProject();
    const before = JSON.stringify(p.other.data.UI);
    await p.run('change_MAP_UI_parameter.js');
    p.set('cmp-param', key);
    p.set('cmp-value', text);
    p.ok();
    assert.deepEqual(p.alerts, [`change_MAP_UI_parameter.js\n${error}`]);
    assert.equal(p.dialog().length, 1, 'the dialog stays open');
    assert.equal(JSON.stringify(p.other.data.UI), before);
    assert.equal(p.liveWidgets()[0].viewmode, 0);
  });
}

// ---- chromotherapy.js ---------------------------------------------------------------------------------

test('chromotherapy: the RGB light of the Unique ID gets the colour sequence, turned on', async () => {
  const p = await page();
  const rgb = p.add('rgb-light', { name: 'Strip' });
  await p.run('chromotherapy.js');
  assert.match(p.dialog().text(), /Inserisci l'Unique ID del componente RGB/);
  p.set('chromo-uid', ` ${rgb.data.UId} `);
  p.ok();
  assert.deepEqual(p.alerts, ['Colour sequence of Strip: 7 colours']);
  const seq = JSON.parse(rgb.data.getParamVal('gui/sequence'));
  assert.deepEqual(seq.map((s) => s.color), ['#ff0000', '#ff7f00', '#ffff00', '#00ff00', '#0000ff', '#4b0082', '#8f00ff']);
  assert.ok(seq.every((s) => s.time === 5000));
  assert.equal(rgb.data.getParamVal('gui/sequence_enabled'), true);
});

test('chromotherapy refuses what is not the UId of an RGB light, changing nothing', async () => {
  const p = await page();
  const rgb = p.add('rgb-light', { name: 'Strip' });
  const lamp = p.add('switch', { name: 'Lamp' });
  const cases = [
    [String(lamp.data.UId), 'Not an RGB component: Lamp (switch)'],
    ['987654', 'Component not found: 987654'],
    ['abc', 'The Unique ID is a number: abc'],
    ['', 'The Unique ID is a number: '],
  ];
  await p.run('chromotherapy.js');
  for (const [uid, error] of cases) {
    p.alerts.length = 0;
    p.set('chromo-uid', uid);
    p.ok();
    assert.deepEqual(p.alerts, [`chromotherapy.js\n${error}`], uid);
    assert.equal(p.dialog().length, 1, 'the dialog stays open');
  }
  assert.equal(lamp.data.getParamVal('gui/sequence'), undefined);
  assert.deepEqual(JSON.parse(rgb.data.getParamVal('gui/sequence')), []);
});

// ---- modbus_change_Registers.js --------------------------------------------------------------------------

test('modbus_change_Registers: unit and register from the numbers in the names', async () => {
  const p = await page();
  const fromName = (name) => { load(p.w, 'script/modbus_change_Registers.js'); return p.w.modbus_change_Registers.fromName(name); };
  const names = [['Pump 3 reg 120', { register: 120, unit: 3 }], ['Flow 40', { register: 40 }], ['A1 B2 C3', { register: 3, unit: 1 }],
    ['Pump', undefined], ['', undefined]];
  for (const [name, want] of names) assert.deepEqual(fromName(name) && { ...fromName(name) }, want, name);
});

test('modbus_change_Registers: the components of Modbus TCP gateways with numbers in their names', async () => {
  const p = await page();
  const tcp = p.w.application.addGateway({ protocol: 'modbustcp', name: 'Plc' });
  const knx = p.w.application.addGateway({ protocol: 'knx', name: 'Bus' });
  const pump = p.add('switch', { name: 'Pump 3 reg 120', gateway: tcp });
  const flow = p.add('info', { name: 'Flow 40', gateway: tcp, 'modbustcp/write-register-start': 7 });
  const plain = p.add('switch', { name: 'Pump', gateway: tcp, 'modbustcp/read-register-start': 9 });
  const lamp = p.add('switch', { name: 'Lamp 5', gateway: knx });
  p.alerts.length = 0;
  await p.run('modbus_change_Registers.js');
  assert.deepEqual(p.alerts, ['modbus_change_Registers.js: 2 components']);
  const read = (n) => ['read-unit-id', 'read-register-start', 'write-unit-id', 'write-register-start'].map((k) => n.data.getParamVal('modbustcp/' + k));
  assert.deepEqual(read(pump), [3, 120, 3, 120]);
  assert.equal(flow.data.getParamVal('modbustcp/read-register-start'), 40);
  assert.equal(flow.data.getParamVal('modbustcp/write-register-start'), 7, 'an info has the read side only');
  assert.equal(plain.data.getParamVal('modbustcp/read-register-start'), 9, 'no number: left alone');
  assert.equal(lamp.data.getParamVal('modbustcp/read-register-start'), undefined, 'other gateways: left alone');
});

// ---- import_conbee2.js ---------------------------------------------------------------------------------------

test('import_conbee2: the fixed group list on the ZigBee gateway, once', async () => {
  const p = await page();
  const gw = p.w.application.addGateway({ protocol: 'zigbee3', name: 'Coordinator' });
  await p.run('import_conbee2.js');
  assert.deepEqual(p.alerts, ['import_conbee2.js: 6 components']);
  assert.deepEqual(p.tree(), ['group ConBee II',
    '  group Living room', '    switch On/Off', '    slider Brightness',
    '  group Kitchen', '    switch On/Off', '    slider Brightness',
    '  group Bedroom', '    switch On/Off', '    slider Brightness']);
  const living = p.m.getComponentsRoot().children.at(-1).children[0];
  assert.deepEqual(JSON.parse(living.data.getParamVal('ghost/userdata')), { plugin: 'zigbee3', id: 'group/1' });
  assert.equal(living.children[0].data.getParamVal('gateway'), gw);
  await p.run('import_conbee2.js');
  assert.equal(p.alerts.at(-1), 'import_conbee2.js: 0 components');
  assert.equal(p.tree().length, 10, 'nothing made twice');
});

test('import_conbee2 without a ZigBee gateway says so and makes nothing', async () => {
  const p = await page();
  await p.run('import_conbee2.js');
  assert.deepEqual(p.alerts, ['Zigbee Gateway not found']);
  assert.deepEqual(p.tree(), []);
});

// ---- ArtecoUIFunzione.js, ArtecoUI_review.js ---------------------------------------------------------------

const row = (values) => { const r = Array(11).fill(''); for (const [i, v] of Object.entries(values)) r[i] = v; return r.join(';'); };
const PLANT = ['ART-ECO plant', '', 'Plant', row({ 0: 'Name', 1: 'Cantina' }), '', 'units',
  row({ 0: '1', 1: 'Cella A', 2: 'MODBUS1', 3: '10', 4: 'Sonda A', 8: '10', 9: 'Sonda A', 10: 'MODBUS1' })].join('\r\n');

async function plantProject() {
  const p = await page();
  await until(() => p.w.jQuery('#userManager').dialog('instance'));
  p.w.zelConfirm = (t, ok) => ok();
  load(p.w, 'tools/arteco.js');
  p.file('/home/u/plant.csv', PLANT);
  p.picks.push('/home/u/plant.csv');
  await p.w.Arteco.importFromFile();
  assert.deepEqual(p.alerts, ['Project imported successfully!']);
  p.alerts.length = 0;
  p.names = (u) => JSON.parse(JSON.stringify((u.data.UI || []).map((e) => e.name)));
  return p;
}

test('ArtecoUIFunzione: a "Funzione" menu with the automatic mode and unit group pages, built anew on a second run', async () => {
  const p = await plantProject();
  const admin = p.m.getUserById('user_0');
  await p.run('ArtecoUIFunzione.js');
  assert.deepEqual(p.alerts, ['ArtecoUIFunzione.js: 10 pages']);
  const names = p.names(admin);
  const at = names.indexOf('Funzione');
  assert.ok(at >= 0);
  assert.deepEqual(names.slice(at, at + 5), ['Funzione', 'Automatic mode', 'Automatic mode', 'Unit group 1', 'Enabled']);
  assert.ok(names.includes('Unit group 9'));
  await p.run('ArtecoUIFunzione.js');
  assert.equal(p.names(admin).filter((n) => n === 'Funzione').length, 1);
  assert.equal(p.names(admin).length, names.length);
});

test('ArtecoUIFunzione without an ART-ECO group refuses and builds nothing', async () => {
  const p = await page();
  const admin = p.m.getUserById('user_0');
  p.w.application.selectUser(admin);
  await p.run('ArtecoUIFunzione.js');
  assert.deepEqual(p.alerts, ['ArtecoUIFunzione.js\nNo ART-ECO group: import an ART-ECO plant sheet first']);
  assert.equal(p.m.getUIComponentsRoot().children.length, 0);
  assert.deepEqual(plain(admin.data.UI || []), []);
});

test('ArtecoUI_review: the ART-ECO elements pointing at missing components, and nothing changed', async () => {
  const p = await plantProject();
  await p.run('ArtecoUI_review.js');
  assert.match(p.alerts[0], /^ART-ECO interfaces: \d+ elements checked, 0 missing components$/);
  const user = p.m.getUserByName('user');
  const menu = user.data.UI.find((e) => e.name === 'ART-ECO');
  user.data.UI.push({ UId: 'lost1', parentUid: menu.UId, name: 'Old <probe>', referenceUId: '987654', UILevel: 'level-12',
    maps: [{ name: 'Plan', components: [{ reference: '987655', name: 'Old widget' }] }] });
  user.data.UI.push({ UId: 'other', name: 'Elsewhere', referenceUId: '987656', UILevel: 'level-11' });
  const before = JSON.stringify(user.data.UI);
  p.alerts.length = 0;
  await p.run('ArtecoUI_review.js');
  const lines = p.alerts[0].split('\n');
  assert.match(lines[0], /^ART-ECO interfaces: \d+ elements checked, 2 missing components$/);
  assert.deepEqual(lines.slice(1), ['user: "Old <probe>" shows a missing component 987654',
    'user: Plan / "Old widget" shows a missing component 987655']);
  assert.equal(JSON.stringify(user.data.UI), before);
});

test('ArtecoUI_review without an ART-ECO interface says so', async () => {
  const p = await page();
  await p.run('ArtecoUI_review.js');
  assert.deepEqual(p.alerts, ['No ART-ECO interface found']);
});

// ---- trials ----------------------------------------------------------------------------------------------------

test('ContextMenuTest lists the context menus and their entries; without menus it says so', async () => {
  const p = await page();
  await until(() => Object.keys(p.w.presenter.menu.menus).length === 3);
  await p.run('ContextMenuTest.js');
  const lines = p.alerts[0].split('\n');
  assert.deepEqual(lines.map((l) => l.split(':')[0]), ['tree', 'gateways', 'editor']);
  assert.equal(lines[0], 'tree: 9 entries (Add group, Remove, Rename, Copy, Paste, Export group, Import group, Expand all, Collapse all)');
  assert.match(lines[2], /^editor: \d+ entries \(Remove element, Copy element, /);
  assert.deepEqual({ ...p.w.ContextMenuTest.counts }.tree, 9);
  const menus = p.w.presenter.menu;
  p.w.presenter.menu = undefined;
  p.alerts.length = 0;
  await p.run('ContextMenuTest.js');
  p.w.presenter.menu = menus;
  assert.deepEqual(p.alerts, ['ContextMenuTest.js\nno context menus']);
});

test('z-wave.js draws the project\'s Z-Wave nodes round the controller, names as text', async () => {
  const p = await page();
  const zw = p.w.application.addGateway({ protocol: 'zwave', name: 'Stick' });
  p.add('switch', { name: 'Lamp', gateway: zw, 'zwave/nodeID': '5' });
  p.add('info', { name: '<img src=x onerror=alert(1)>', gateway: zw, 'zwave/nodeID': '5' });
  p.add('switch', { name: 'Door', gateway: zw, 'zwave/nodeID': '12' });
  p.add('switch', { name: 'No node', gateway: zw, 'zwave/nodeID': '' });
  await p.run('z-wave.js');
  assert.deepEqual(p.alerts, []);
  const $w = p.w.jQuery('.zwave-net-window');
  assert.equal($w.length, 1);
  assert.deepEqual(plain($w.find('[data-node]').map((i, g) => g.getAttribute('data-node')).get()), ['5', '12']);
  assert.equal($w.find('line').length, 2);
  assert.deepEqual(plain($w.find('.zwave-net-legend li').map((i, li) => li.textContent).get()), ['5Lamp, <img src=x onerror=alert(1)>', '12Door']);
  assert.equal($w.find('img').length, 0, 'names are text');
  $w.closest('.ui-dialog').find('.zwave-net-close').trigger('click');
  assert.equal(p.w.jQuery('.zwave-net-window').length, 0);
});

test('z-wave.js without Z-Wave nodes says so and opens nothing', async () => {
  const p = await page();
  const knx = p.w.application.addGateway({ protocol: 'knx', name: 'Bus' });
  p.add('switch', { name: 'Lamp', gateway: knx, 'zwave/nodeID': '5' });
  await p.run('z-wave.js');
  assert.deepEqual(p.alerts, ['No Z-Wave nodes in the project']);
  assert.equal(p.w.jQuery('.zwave-net-window').length, 0);
});

test('script.js: the plugins of the components\' user data in a dialog; "Show" lists one plugin\'s components', async () => {
  const p = await page();
  p.add('switch', { name: 'Hall', 'ghost/userdata': JSON.stringify({ plugin: 'zigbee3', id: 'a' }) });
  p.add('slider', { name: 'Hall level', 'ghost/userdata': { plugin: 'zigbee3', id: 'b' } });
  p.add('switch', { name: 'Bulb', 'ghost/userdata': JSON.stringify({ plugin: '<i>hue</i>', id: 'c' }) });
  p.add('switch', { name: 'Broken', 'ghost/userdata': '{not json' });
  await p.run('script.js');
  const opts = p.dialog().find('option').map((i, o) => [[o.value, o.textContent]]).get();
  assert.deepEqual(plain(opts), [['<i>hue</i>', '<i>hue</i> (1)'], ['zigbee3', 'zigbee3 (2)']]);
  assert.equal(p.dialog().find('i').length, 0, 'plugin names are text');
  p.set('plugin-trial-name', 'zigbee3');
  p.ok();
  assert.deepEqual(p.alerts, ['zigbee3: 2 components\nHall (switch)\nHall level (slider)']);
});

test('script.js without plugin components says so', async () => {
  const p = await page();
  p.add('switch', { name: 'Lamp' });
  await p.run('script.js');
  assert.deepEqual(p.alerts, ['No plugin components in the project']);
  assert.equal(p.dialog().length, 0);
});

const creations = [
  ['test1.js', 'switch', 'Test switch', {}],
  ['test_double.js', 'tuner', 'Test double', { min: 0, max: 1, step: 0.05, 'gui/decimals': 2 }],
];
test('test1.js and test_double.js create their component in the selected open group and select it', async () => {
  for (const [script, type, name, params] of creations) {
    const p = await page();
    const g = p.add('group', { name: 'Room' });
    p.w.application.selectComponent(g);
    p.w.application.views.isGroupOpen = () => true;
    await p.run(script);
    assert.deepEqual(p.alerts, [`${script}: 1 components`]);
    const made = g.children.at(-1);
    assert.deepEqual([made.data.getType(), made.data.getParamVal('name')], [type, name], script);
    for (const [k, v] of Object.entries(params)) assert.equal(made.data.getParamVal(k), v, `${script} ${k}`);
    assert.equal(p.m.getSelectComponent(), made);
  }
});

test('test1.js where the switch type is missing reports the error', async () => {
  const p = await page();
  p.w.application.addComponent = () => undefined;
  await p.run('test1.js');
  assert.deepEqual(p.alerts, ['test1.js\nComponent type not available: switch']);
});

test('testFileReader reads the first sheet of a chosen workbook and shows its rows as text', async () => {
  const p = await page();
  load(p.w, XLSX_LIB);
  await p.run('testFileReader.js');
  const X = p.w.XLSX;
  const book = X.utils.book_new();
  X.utils.book_append_sheet(book, X.utils.aoa_to_sheet([['Name', 'Value', 'Note'], ['<b>Pump</b>', 3], ['Fan', 4.5, 'x']]), 'Plant');
  p.file('/home/u/plant.xlsx', Buffer.from(X.write(book, { type: 'array', bookType: 'xlsx' })));
  p.file('/home/u/list.csv', 'a;b\r\n1;2\r\n');
  const cases = [
    ['/home/u/plant.xlsx', 'Plant: 3 rows, 3 columns', [['Name', 'Value', 'Note'], ['<b>Pump</b>', '3', ''], ['Fan', '4.5', 'x']]],
    ['/home/u/list.csv', 'Sheet1: 2 rows, 2 columns', [['a', 'b'], ['1', '2']]],
  ];
  for (const [file, size, rows] of cases) {
    p.picks.push(file);
    const r = await p.w.testFileReader.run(p.env());
    assert.ok(r, file);
    const $box = p.w.jQuery('.file-reader-trial').last();
    assert.equal($box.find('.file-reader-size').text(), size);
    assert.deepEqual(plain($box.find('tr').map((i, tr) => [p.w.jQuery(tr).find('td').map((j, td) => td.textContent).get()]).get()), rows);
    assert.equal($box.find('b').length, 0, 'cells are text');
    $box.closest('.ui-dialog').find('.file-reader-close').trigger('click');
  }
  assert.deepEqual(p.asked.at(-1), ['Select a spreadsheet', 'Spreadsheets (*.xlsx *.xls *.ods *.csv)']);
  assert.deepEqual(p.alerts, []);
});

test('testFileReader refuses a file that only looks like a workbook; no choice does nothing', async () => {
  const p = await page();
  load(p.w, XLSX_LIB);
  await p.run('testFileReader.js');
  p.file('/home/u/fake.xlsx', 'PK\u0003\u0004 not a zip at all');
  p.picks.push('/home/u/fake.xlsx');
  assert.equal(await p.w.testFileReader.run(p.env()), null);
  assert.deepEqual(p.alerts, ['testFileReader.js\nThe file is not a valid workbook']);
  assert.equal(await p.w.testFileReader.run(p.env()), null, 'cancelled');
  assert.equal(p.w.jQuery('.file-reader-trial').length, 0);
  assert.equal(p.alerts.length, 1);
});

// ---- zoneTab.js (against the real interface editor) -------------------------------------------------------

const fs = require('node:fs');
const vm = require('node:vm');
const { setup } = require('../editor/harness');

function zoneEditor(user) {
  const s = setup();
  s.ctx.zelManager = s.m;
  s.ctx.application = s.app;
  const alerts = [];
  s.ctx.zelAlert = (t) => alerts.push(String(t));
  for (const f of ['tools/scripts/ProjectScripts.js', 'script/zoneTab.js']) {
    vm.runInContext(fs.readFileSync(path.join(DIST, f), 'utf8'), s.ctx, { filename: f });
  }
  const { Ground, Lamp, Fan, Note, Dimmer } = s.comps;
  for (const n of [Note, Lamp, Fan]) s.m.moveComponent(n, Ground);
  const inner = s.m.addComponent(130, Ground, undefined, 'group');
  s.m.moveComponent(Dimmer, inner);
  const e = s.editor(user === 'classic' ? s.classic : s.map);
  if (user !== 'classic') e.addIcon(e.newIconJSON({ title: 'Floors' }, true));
  const run = () => { alerts.length = 0; return s.ctx.zoneTab.run({ app: s.app, model: s.m }, e); };
  return Object.assign(s, { e, run, alerts });
}

test('zoneTab fills the map page with the group\'s label and components and writes them into the project', () => {
  const s = zoneEditor();
  s.select([s.comps.Ground]);
  assert.equal(s.run(), 3);
  const shown = s.e.activeTab().map.components.list.map((w) => s.e.shows(w).data.getParamVal('name'));
  assert.deepEqual(plain(shown), ['Note', 'Lamp', 'Fan'], 'the label first, the sub-group left out');
  const [label, lamp] = s.e.activeTab().map.components.list;
  assert.ok(lamp.y > label.y || lamp.x > label.x);
  const maps = s.m.getUIComponentsRoot().children[0].data.getMaps();
  assert.deepEqual(plain(maps[0].data.components.map((n) => n.data.getReference().data.getParamVal('name'))), ['Note', 'Lamp', 'Fan']);
});

test('zoneTab takes the group\'s first label, else makes one named after the group', async () => {
  const p = await page();
  await p.run('zoneTab.js');
  const g = p.add('group', { name: 'Kitchen' });
  p.add('switch', { name: 'Lamp' }, g);
  const made = p.w.zoneTab.labelOf(p.env(), g);
  assert.deepEqual([made.data.getType(), made.data.getParamVal('name'), made.tParent], ['label', 'Kitchen', g]);
  assert.equal(p.w.zoneTab.labelOf(p.env(), g), made, 'made once');
  const own = p.add('label', { name: 'Title' }, p.add('group', { name: 'Hall' }));
  assert.equal(p.w.zoneTab.labelOf(p.env(), own.tParent), own);
});

const zoneRefusals = [
  ['no group selected', [], 'map', 'You must select a group!'],
  ['a component, not a group', ['Lamp'], 'map', 'You must select a group!'],
  ['a classic user (no map page)', ['Ground'], 'classic', 'You must select a map!'],
];
for (const [name, selected, user, error] of zoneRefusals) {
  test(`zoneTab refuses: ${name}`, () => {
    const s = zoneEditor(user);
    s.select(selected.map((k) => s.comps[k]));
    s.m.deselectComponent();
    assert.equal(s.run(), false);
    assert.deepEqual(s.alerts, [error]);
    const tab = s.e.activeTab();
    assert.equal(tab ? tab.map.components.list.length : 0, 0);
  });
}
