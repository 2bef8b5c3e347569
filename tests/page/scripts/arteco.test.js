'use strict';
// The ART-ECO plant import in the booted page: gateways, groups and readings from a small sheet, the
// plant user made by the users window's new-user operation, and the errors of a faulty sheet.
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('../importers/helpers');
const { load, settle, until } = require('../harness');

const row = (cells) => cells.join(';');
const blank = Array(11).fill('');
const at = (values) => { const r = blank.slice(); for (const [i, v] of Object.entries(values)) r[i] = v; return row(r); };
const SHEET = (rows) => '\uFEFF' + ['ART-ECO plant', '', 'Plant', at({ 0: 'Name', 1: 'Cantina Nord' }), '', 'units;...', ...rows,
  '', at({ 0: 'account', 1: 'smtp.example.org', 2: 'alarms', 3: 's3cret', 4: '587', 5: '1' })].join('\r\n');
const GOOD = SHEET([
  at({ 0: '1', 1: 'Cella A', 2: 'MODBUS1', 3: '10', 4: 'Sonda A', 5: '11', 6: 'Umid A', 8: '10', 9: 'Sonda A', 10: 'MODBUS1' }),
  at({ 0: '2', 1: 'Cella B', 2: 'Plc', 8: '11', 9: 'Umid A', 10: 'MODBUS2' }),
]);

async function page() {
  const p = await importPage();
  // the users window binds to its element once the document is ready, as in the program
  await until(() => p.w.jQuery('#userManager').dialog('instance'));
  p.w.zelConfirm = (t, ok) => ok();
  load(p.w, 'tools/arteco.js');
  p.run = async (file) => { p.picks.push(file); const r = p.w.Arteco.importFromFile(); await r; await settle(); return r; };
  return p;
}

test('an ART-ECO sheet: gateways, probes, cooling units, account, automatic mode, interfaces, the plant user', async () => {
  const p = await page();
  p.file('/home/u/plant.csv', GOOD);
  await p.run('/home/u/plant.csv');
  assert.deepEqual(p.alerts, ['Project imported successfully!']);
  assert.deepEqual(p.asked, [['Select ART-ECO csv file', '*.csv']]);
  const gws = [...p.m.getGatewaysByProtocol('modbusrtu2')].map((g) => [g.data.getName(), g.data.getParamVal('modbusrtutcp/devicetype'),
    g.data.getParamVal('modbusrtutcp/devicetype') === 'TCP' ? '' : g.data.getParamVal('modbusrtutcp/address'),
    g.data.getParamVal('modbusrtutcp/removeecho') === true]);
  assert.deepEqual(gws, [['MODBUS1', 'TessaroA', '/dev/ttyUSB0', true], ['Plc', 'TCP', '', false], ['MODBUS2', 'TessaroB', '/dev/ttyUSB1', true]]);
  const tops = p.tree().filter((l) => /^ {2}\S/.test(l));
  assert.deepEqual(tops, ['  group General settings', '  group Probe 10 Sonda A', '  group Probe 11 Umid A', '  group Debug MODBUS1',
    '  group Debug Plc', '  group Debug MODBUS2', '  group Cooling unit 1 Cella A', '  group Cooling unit 2 Cella B',
    '  emailaccount E-mail notification', '  group Automatic mode',
    ...[1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => `  group Unit group ${n}`)]);
  const top = p.m.getComponentsRoot().children.at(-1);
  const mail = top.children.find((c) => c.data.getType() === 'emailaccount');
  assert.deepEqual(['gui/SMTP', 'gui/Username', 'gui/Port', 'gui/ssl'].map((k) => mail.data.getParamVal(k)), ['smtp.example.org', 'alarms', '587', true]);
  const unit = top.children.find((c) => c.data.getParamVal('name') === 'Cooling unit 1 Cella A');
  const probe = top.children.find((c) => c.data.getParamVal('name') === 'Probe 10 Sonda A');
  const link = unit.children.find((c) => /^Temperature probe/.test(c.data.getParamVal('name')));
  assert.equal(link.data.getParamVal('gui/linkedto'), String(probe.children[0].data.UId));
  // the plant user, made as the users window makes a new user, with its own interface
  const user = p.m.getUserByName('user');
  assert.ok(user, 'the user "user" exists');
  assert.notEqual(user.data.password, 'user', 'no built-in password');
  assert.ok(Object.values(user.data.getPermissions()).includes('Use ZEL Remote'), 'may use the remote app');
  const names = (u) => [...(u.data.UI || [])].map((e) => e.name);
  assert.deepEqual(names(user).slice(0, 3), ['ART-ECO', 'Cooling unit 1 Cella A', 'Temperature']);
  const admin = p.m.getUserById('user_0');
  assert.ok(names(admin).includes('Unit group 9'));
  assert.equal(admin.data.enablePemu, false);
  // a second import keeps the one plant user
  await p.run('/home/u/plant.csv');
  assert.equal(p.m.getUsers().filter((u) => u.data.name === 'user').length, 1);
});

const faults = [
  ['a cooling unit without a gateway', SHEET([at({ 0: '1', 1: 'Cella A' })]), 'Cooling unit without a Modbus gateway in row 7'],
  ['a probe without a gateway', SHEET([at({ 0: '1', 1: 'A', 2: 'MODBUS1' }), at({ 8: '5', 9: 'Sonda' })]), 'Probe without a Modbus gateway in row 8'],
  ['a sheet naming no gateway', SHEET([]), 'The sheet names no Modbus gateway'],
];
for (const [name, text, error] of faults) {
  test(`${name} fails the import and builds no interface`, async () => {
    const p = await page();
    p.file('/home/u/bad.csv', text);
    const users = p.m.getUsers().length;
    await p.run('/home/u/bad.csv');
    assert.deepEqual(p.alerts, [`ART-ECO error\n${error}`]);
    assert.deepEqual(p.tree(), []);
    assert.equal(p.m.getUsers().length, users);
  });
}
