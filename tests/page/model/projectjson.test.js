'use strict';
// The project JSON: save snapshot, read into a fresh model, the upgrades of every load, the save's files.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { load, plain, plainIn, fakeDesk, newProject, FIXED_TIME } = require('./harness.js');

const same = (a, b, msg) => assert.deepEqual(plain(a), plain(b), msg);

const TYPES = ['dimmer', 'scenario', 'remoteScenario', 'clima', 'chart', 'irrigation', 'custom_widget', 'maptemplate',
  'access_control_user', 'moorgenbuttons', 'shutter', 'timed-thermostat', 'image', 'info-text'];
const GOLDEN = path.join(__dirname, 'golden');
const PREFS = { pemu: true, pemuUiVersion: '5.2.0' };

// Gateway initialisation as the gateway panel declares it: a few parameters of every protocol.
const hooks = {
  initGateway(node) {
    node.data.addParamVal('enabled', true);
    node.data.addParamVal('knx/ip', '224.0.23.12');
    node.data.addParamVal('knx/port', 3671);
    node.data.addParamVal('http/timeout', 5);
  },
};

function set(ctx, comp, params) {
  for (const [k, v] of Object.entries(params)) comp.data.addParamVal(k, v !== null && typeof v === 'object' && !v.data ? plainIn(ctx, v) : v);
}

// A project with groups, gateways, links, users and their interfaces.
function buildProject(ctx) {
  const m = newProject(ctx, { types: TYPES, hooks });
  const knx = m.addGateway();
  hooks.initGateway(knx);
  knx.data.setName('KNX bus');
  knx.data.setProtocol('knx');
  knx.data.setParamVal('knx/port', 3672);
  const web = m.addGateway();
  hooks.initGateway(web);
  web.data.setName('Web API');
  web.data.setProtocol('http');
  const ghost = m.getGatewayByUid('zel-ghost');
  const living = m.addComponent(undefined, undefined, undefined, 'group');
  set(ctx, living, { name: 'Living', gateway: ghost });
  const lamp = m.addComponent(undefined, living, undefined, 'switch');
  set(ctx, lamp, {
    name: 'Lamp', gateway: knx, 'knx/write-address': '1/4/405', history: false, 'ghost/virtual-feedback': true,
    icons: [{ iconsPanId: 'ZELIcons', srcId: 'ZELIcons', status: 0, position: { x: -800, y: -1122 } }],
    tags: 'light', iconsLinkToComponentUID: -1, 'pemu/readDelay': '',
  });
  lamp.data.getDescriptor().addDescription('0', 'Turn off');
  lamp.data.getDescriptor().addDescription('1', 'Turn on');
  lamp.data.getDescriptor().setMax(1);
  const temp = m.addComponent(undefined, living, undefined, 'info');
  set(ctx, temp, { name: 'Temperature', gateway: web, 'gui/datatype': 'Temperature', 'ghost/virtual-feedback': false });
  const clima = m.addComponent(undefined, undefined, undefined, 'clima');
  set(ctx, clima, { name: 'Clima', gateway: ghost, 'gui/temperature': String(temp.data.UId), 'gui/temperature_uuid': temp.data.UUID, 'gui/mode': 'None' });
  const combo = m.addComponent(undefined, undefined, undefined, 'combo');
  set(ctx, combo, { name: 'Mode', gateway: ghost, values: [{ value: 0, description: 'Off' }, { value: 1, description: 'Eco' }] });
  combo.data.update('values');
  const admin = m.getUsers()[0];
  admin.data.password = '21232f297a57a5a743894a0e4a801fc3';
  admin.data.UI = plainIn(ctx, [
    { UId: 1, UILevel: 'level-11', guiUUID: 'g1', pemuWidgetId: 'W1', maps: [], name: 'Home', icon: { srcId: 'ZELIcons', iconsPanId: 'ZELIcons' } },
    { UId: 2, parentUid: 1, UILevel: 'level-13', guiUUID: 'g2', referenceUId: lamp.data.UId, pemuWidgetId: 'W2', maps: [], name: 'Lamp' },
  ]);
  const guest = m.addUser('guest');
  guest.data.createdBy = admin;
  guest.data.userlevel = 'guests';
  guest.data.addPermission('11', 'Manage Components');
  m.Rules = plainIn(ctx, { ets: { a: 1 }, 'ets-path': '/home/u/p.knxproj' });
  m.MQTT_Topics.setFormat('zel/%COMPONENT%');
  m.MQTT_Topics.setTree(plainIn(ctx, [{ text: 'root', items: [{ text: 'Lamp' }] }]));
  m.path = '/home/u/house.zel';
  return m;
}

const SESSION = { serverIP: '127.0.0.1', serverPort: 18000, serverSerial: 'SN-1', previousProjectUUID: undefined, applicationId: '01KAPPAPPAPPAPPAPPAPPAPPAP' };

function writeText(ctx, m, extra = {}) {
  return ctx.ProjectJSON.write(m, Object.assign({ session: SESSION, preferences: PREFS, hooks }, extra)).text;
}

function readInto(ctx, text, extra = {}) {
  const m = newProject(ctx, { types: TYPES, hooks });
  const result = ctx.ProjectJSON.read(m, text, Object.assign({ preferences: PREFS, hooks }, extra));
  return { m, result };
}

function withoutTimes(text) {
  const doc = JSON.parse(text);
  delete doc.Application.date;
  for (const k of Object.keys(doc.UIs)) delete doc.UIs[k].config.createTimestamp;
  return JSON.stringify(doc);
}

test('a new project holds the built-in gateways and components and the admin', () => {
  const ctx = load();
  const m = newProject(ctx, { hooks });
  const doc = JSON.parse(writeText(ctx, m));
  same(Object.keys(doc), ['Application', 'Gateways', 'Components', 'Users', 'UIs', 'Relations', 'Rules', 'MQTTExport']);
  same(Object.keys(doc.Application), ['version', 'iconsPans', 'serverIP', 'serverPort', 'serverSerial', 'skin',
    'projectUUID', 'date', 'pemuProjectId', 'testPemuProjectId', 'testPemuProjectIdActive', 'path', 'applicationId']);
  assert.equal(doc.Application.date, new Date(FIXED_TIME).toISOString());
  assert.equal(doc.Application.testPemuProjectId, doc.Application.pemuProjectId + '_TEST');
  assert.equal(doc.Application.path, '');
  same(doc.Application.iconsPans.map((e) => [e.id, e.path, e.pathSelected]),
    [['ZELIcons', '/project/assets/icons/zel-icons.png', '/project/assets/icons/selected_zel-icons.png']]);
  same(doc.Gateways.map((g) => [g.UId, g.name, g.protocol, g.special]), [
    ['zel-ghost', 'Virtual', 'ghost', 'ghost'], ['zel-multimedia', 'Multimedia', 'video', 'video'],
    ['zel-web', 'Web', 'url', 'web'], ['zel-gui', 'Graphic UI', 'gui', 'gui'],
    ['knx-template', 'KNX Template', 'knx-template', 'knx-template']]);
  same(doc.Components.map((c) => [c.UId, c.type, c.parentUId, c.special, c.cache]), [
    ['zel-extra', 'group', undefined, 'extra', undefined], ['zel-wait', 'wait', 'zel-extra', 'wait', undefined],
    ['zel-label', 'label', undefined, 'label', undefined], ['999997', 'logic_zm_channel', undefined, 'extra', true],
    ['999998', 'logicdatatunnel', undefined, 'extra', true], ['999999', 'shell', undefined, 'extra', true]]);
  assert.equal(doc.Components[1].pemuParentId, doc.Components[0].pemuComponentId);
  same(doc.Users.map((u) => [u.id, u.name, u.locale, u.description]), [['user_0', 'admin', 'it-IT', 'System administrator']]);
  assert.equal(doc.Users[0].projectUUID, doc.Application.projectUUID);
  same(doc.Users[0].logoutIcon.position, { x: -100, y: -1428 });
  same(doc.Relations, []);
  same(Object.keys(doc.UIs), [doc.Users[0].pemuUiId]);
  same(Object.keys(doc.UIs[doc.Users[0].pemuUiId].config),
    ['id', 'name', 'createTimestamp', 'userAgent', 'version', 'interfaceStyle', 'localNetworkOnly']);
  same(doc.MQTTExport, { format: '' });
  // The first user component and gateway.
  assert.equal(m.addComponent(undefined, undefined, undefined, 'switch').data.UId, 11);
  assert.equal(m.addGateway().data.UId, 1);
  // Without the app-UI preference there are no documents.
  same(JSON.parse(ctx.ProjectJSON.write(m, { preferences: { pemu: false } }).text).UIs, {});
});

test('write, read, write gives the same text but for the times, and matches the golden file', () => {
  const a = load();
  const text1 = writeText(a, buildProject(a));
  const golden = path.join(GOLDEN, 'project.json');
  if (process.env.UPDATE_GOLDEN || !fs.existsSync(golden)) {
    fs.mkdirSync(GOLDEN, { recursive: true });
    fs.writeFileSync(golden, JSON.stringify(JSON.parse(text1), null, 1) + '\n');
  }
  assert.equal(JSON.stringify(JSON.parse(fs.readFileSync(golden, 'utf8'))), text1, 'the format did not drift');

  const b = load();
  const { m, result } = readInto(b, text1);
  b.setTime(FIXED_TIME + 86400000);
  // The loaded project becomes the previous one of the next save; the rest must come back unchanged.
  assert.equal(b.model.previousProjectUUID, JSON.parse(text1).Application.projectUUID, 'the page namespace keeps it');
  assert.equal(JSON.parse(writeText(b, m, { session: result.session })).Application.previousProjectUUID, JSON.parse(text1).Application.projectUUID);
  delete b.model.previousProjectUUID;
  const text2 = writeText(b, m, { session: Object.assign({}, result.session, { previousProjectUUID: undefined }) });
  assert.notEqual(JSON.parse(text2).Application.date, JSON.parse(text1).Application.date);
  same(JSON.parse(withoutTimes(text2)), JSON.parse(withoutTimes(text1)));
  assert.equal(withoutTimes(text2), withoutTimes(text1), 'and in the same key order');
  same(plain(result.session), { serverIP: '127.0.0.1', serverPort: 18000, serverSerial: 'SN-1',
    previousProjectUUID: JSON.parse(text1).Application.projectUUID, applicationId: SESSION.applicationId });
  // Links between model objects are nodes again.
  const lamp = m.getComponentByPath(['Living', 'Lamp']);
  assert.equal(lamp.data.getParamVal('gateway'), m.getGatewayByUid(1));
  assert.equal(m.getUserByName('guest').data.createdBy, m.getUserByName('admin'));
  assert.equal(m.getSelectGateway(), m.getGateways()[0], 'the first gateway of the list is selected');
});

test('counters continue after a load', () => {
  const a = load();
  const text = writeText(a, buildProject(a));
  const b = load({ seed: 2 });
  const { m } = readInto(b, text);
  const maxUId = Math.max(...JSON.parse(text).Components.map((c) => c.UId).filter((u) => typeof u === 'number'));
  assert.equal(m.addComponent(undefined, undefined, undefined, 'switch').data.UId, maxUId + 1);
  assert.equal(m.addGateway().data.UId, 3);
  assert.equal(m.addUser('third').data.id, 'user_2');
});

test('text, number and boolean forms are kept as the file has them', () => {
  const a = load();
  const doc = JSON.parse(writeText(a, buildProject(a)));
  const lamp = doc.Components.find((c) => c.name === 'Lamp');
  const forms = [
    ['Application.serverPort', doc.Application.serverPort, 'number'],
    ['Application.testPemuProjectIdActive', doc.Application.testPemuProjectIdActive, 'boolean'],
    ['Gateways[5].UId', doc.Gateways[5].UId, 'number'],
    ['Gateways[0].UId', doc.Gateways[0].UId, 'string'],
    ['Gateways[5].enabled', doc.Gateways[5].enabled, 'boolean'],
    ['lamp.UId', lamp.UId, 'number'],
    ['lamp.parentUId', lamp.parentUId, 'number'],
    ['lamp.gateway', lamp.gateway, 'number'],
    ['built-in UId', doc.Components[3].UId, 'string'],
    ['user.flipLeftBar', doc.Users[0].flipLeftBar, 'string'],
    ['user.barBlur', doc.Users[0].barBlur, 'string'],
    ['user.isArabic', doc.Users[0].isArabic, 'boolean'],
    ['user.leftBar', doc.Users[0].leftBar, 'number'],
    ['user.primaryBarFontsHeight', doc.Users[0].primaryBarFontsHeight, 'string'],
    ['user.pemuGridConfigs', doc.Users[0].pemuGridConfigs, 'string'],
    ['user.pemuFooterContent', doc.Users[0].pemuFooterContent, 'string'],
    ['clima gui/temperature', doc.Components.find((c) => c.type === 'clima')['gui/temperature'], 'string'],
  ];
  for (const [name, value, type] of forms) assert.equal(typeof value, type, name);
  // A text port and a text UId stay text through a load.
  doc.Application.serverPort = '18001';
  doc.Components.push({ UId: '700', type: 'switch', UUID: 'abc', name: 'text uid' });
  const b = load();
  const { m, result } = readInto(b, JSON.stringify(doc));
  assert.equal(result.session.serverPort, '18001');
  const back = JSON.parse(writeText(b, m)).Components.find((c) => c.name === 'text uid');
  assert.equal(back.UId, '700');
  assert.equal(m.addComponent(undefined, undefined, undefined, 'switch').data.UId, 701);
});

test('a child listed before its group lands at the root', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES });
  ctx.ProjectJSON.read(m, JSON.stringify({ Components: [
    { UId: 20, parentUId: 21, type: 'switch', UUID: 'u20', name: 'early child' },
    { UId: 21, type: 'group', UUID: 'u21', name: 'group' },
    { UId: 22, parentUId: 21, type: 'switch', UUID: 'u22', name: 'late child' },
  ] }));
  assert.equal(m.getComponentByUid(20).tParent, m.getComponentsRoot());
  assert.equal(m.getComponentByUid(22).tParent, m.getComponentByUid(21));
  const out = JSON.parse(ctx.ProjectJSON.write(m).text).Components;
  assert.equal('parentUId' in out.find((c) => c.UId === 20), false);
  assert.equal(out.find((c) => c.UId === 22).parentUId, 21);
});

test('a component of an unknown type is kept verbatim and no type script runs for it', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES });
  const defined = [];
  const rec = { UId: 30, parentUId: 31, type: 'future-widget', UUID: 'keep-me', pemuComponentId: 'P30',
    descriptor: { editable: true, odd: [1, { x: 2 }] }, name: 'Future', 'gui/x': { deep: [1, 2, { y: null }] }, gateway: 1, gatewayname: 'Old' };
  ctx.ProjectJSON.read(m, JSON.stringify({ Components: [{ UId: 31, type: 'group', UUID: 'g31', name: 'G' }, rec] }),
    { hooks: { defineComponent: (n) => defined.push(n.data.getType()) } });
  same([...defined], ['group']);
  const node = m.getComponentByUid(30);
  assert.equal(node.data.isUnknownType(), true);
  assert.equal(node.data.search('future'), 300, 'it can still be found');
  m.moveComponent(node, undefined);
  const out = JSON.parse(ctx.ProjectJSON.write(m).text).Components.find((c) => c.UId === 30);
  const expected = Object.assign({}, rec);
  delete expected.parentUId;
  same(out, expected, 'only its place comes from the model');
});

test('a repeated app id is kept by the earlier component and renewed on the later one, known type or not', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES });
  const text = fs.readFileSync(path.join(__dirname, 'fixtures', 'repeated-app-ids.json'), 'utf8');
  const input = JSON.parse(text).Components;
  ctx.ProjectJSON.read(m, text);
  const written = JSON.parse(ctx.ProjectJSON.write(m).text).Components;
  // keep: the file's id; fresh: a new ULID; none: no id written (a kept record that had none)
  const cases = [
    { uid: 90, expect: 'keep' },
    { uid: 91, expect: 'fresh' },
    { uid: 92, expect: 'keep' },
    { uid: 93, expect: 'fresh' },
    { uid: 94, expect: 'keep' },
    { uid: 95, expect: 'fresh' },
    { uid: 96, expect: 'fresh' },
    { uid: 97, expect: 'none' },
    { uid: 98, expect: 'fresh' },
    { uid: 99, expect: 'fresh' },
    { uid: 100, expect: 'keep' },
  ];
  const ids = [];
  for (const c of cases) {
    const rec = input.find((r) => r.UId === c.uid);
    const out = written.find((r) => r.UId === c.uid);
    const id = m.getComponentByUid(c.uid).data.getParamVal('pemuComponentId');
    const label = `${c.uid} ${rec.name}`;
    if (c.expect === 'none') {
      assert.equal('pemuComponentId' in out, false, label);
      continue;
    }
    assert.equal(out.pemuComponentId, id, `${label}: the model and the file agree`);
    if (c.expect === 'keep') assert.equal(id, rec.pemuComponentId, label);
    else assert.match(id, /^[0-9A-Z]{26}$/, label);
    ids.push(id);
  }
  assert.equal(new Set(ids).size, ids.length, 'no app id is shared any more');
  // A kept record changes in its app id only.
  for (const uid of [91, 93, 96]) {
    const expected = Object.assign({}, input.find((r) => r.UId === uid));
    expected.pemuComponentId = written.find((r) => r.UId === uid).pemuComponentId;
    same(written.find((r) => r.UId === uid), expected, `${uid} otherwise as read`);
  }
  // The child of a kept record stays inside its group.
  assert.equal(m.getComponentByUid(93).tParent, m.getComponentByUid(92));
});

// A load makes no app id only to replace it: new ones go to the records without a usable one, to the
// repeated ones, and to a kept record that had none (as it always had one in the model).
test('a load makes app ids only for the components that need one', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES });
  const text = fs.readFileSync(path.join(__dirname, 'fixtures', 'repeated-app-ids.json'), 'utf8');
  const ulid = ctx.ZelIds.ulid;
  let made = 0;
  ctx.ZelIds.ulid = () => { made++; return ulid(); };
  try {
    ctx.ProjectJSON.read(m, text);
  } finally {
    ctx.ZelIds.ulid = ulid;
  }
  // the project's own id; 91, 93, 95, 96 repeat an earlier id; 98 has none, 99 an empty one; 97 is a kept
  // record without one
  assert.equal(made, 8);
  assert.match(m.getComponentByUid(97).data.getParamVal('pemuComponentId'), /^[0-9A-Z]{26}$/);
  // outside a load a component still gets its own at once
  const node = m.addComponent(undefined, undefined, 'u-new', 'switch');
  assert.match(node.data.getParamVal('pemuComponentId'), /^[0-9A-Z]{26}$/);
});

test('a record with a built-in\'s UId but no special mark is skipped with a warning', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES, hooks });
  const cases = [
    { kind: 'component', rec: { UId: 'zel-label', type: 'label', UUID: 'u-1', name: 'fake label' }, skipped: true },
    { kind: 'component', rec: { UId: 'zel-extra', type: 'group', UUID: 'u-2', name: 'fake extra' }, skipped: true },
    { kind: 'component', rec: { UId: 'zel-wait', parentUId: 'zel-extra', type: 'wait', UUID: 'u-3', name: 'fake wait' }, skipped: true },
    { kind: 'component', rec: { UId: 999997, type: 'switch', UUID: 'u-4', name: 'number of a built-in' }, skipped: true },
    { kind: 'component', rec: { UId: '999999', type: 'future-widget', UUID: 'u-5', name: 'unknown type' }, skipped: true },
    { kind: 'component', rec: { UId: 'zel-label-2', type: 'label', UUID: 'u-6', name: 'own label' }, skipped: false },
    { kind: 'component', rec: { UId: 999996, type: 'switch', UUID: 'u-7', name: 'free reserved' }, skipped: false },
    { kind: 'gateway', rec: { UId: 'zel-ghost', name: 'fake virtual', protocol: 'knx' }, skipped: true },
    { kind: 'gateway', rec: { UId: 'knx-template', name: 'fake template', protocol: 'knx-template' }, skipped: true },
    { kind: 'gateway', rec: { UId: 3, name: 'own', protocol: 'knx' }, skipped: false },
  ];
  const logs = [];
  const doc = {
    Gateways: cases.filter((c) => c.kind === 'gateway').map((c) => c.rec),
    Components: cases.filter((c) => c.kind === 'component').map((c) => c.rec)
      .concat([{ UId: 20, type: 'switch', UUID: 'u-20', name: 'on the virtual gateway', gateway: 'zel-ghost' }]),
  };
  ctx.ProjectJSON.read(m, JSON.stringify(doc), { hooks, log: (level, text) => logs.push([level, text]) });
  const out = JSON.parse(ctx.ProjectJSON.write(m).text);
  for (const c of cases) {
    const label = `${c.kind} ${c.rec.UId}`;
    const list = c.kind === 'gateway' ? out.Gateways : out.Components;
    const matching = list.filter((r) => String(r.UId) === String(c.rec.UId));
    assert.equal(matching.length, 1, `${label}: one record with that UId`);
    assert.equal(matching[0].name === c.rec.name, !c.skipped, `${label}: the record kept is the ${c.skipped ? 'built-in' : 'file\'s'}`);
    const node = c.kind === 'gateway' ? m.getGatewayByUid(c.rec.UId) : m.getComponentByUid(c.rec.UId);
    assert.equal(c.kind === 'gateway' ? node.data.isSpecial() : ctx.Model.isBuiltIn(node.data), c.skipped, `${label}: lookup`);
    const warned = logs.some(([level, text]) => level === 'warn' && text.includes('skipped') && text.includes(String(c.rec.UId)));
    assert.equal(warned, c.skipped, `${label}: warning`);
  }
  assert.equal(m.getComponentByUid(20).data.getParamVal('gateway'), m.getGatewayByUid('zel-ghost'));
  assert.equal(m.getComponentByUUID('u-3'), undefined);
  assert.equal(m.getComponentByUid('zel-wait').tParent, m.getComponentByUid('zel-extra'));
});

test('a component whose gateway is gone is written without gateway and gatewayname', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES });
  const gw = m.addGateway();
  gw.data.setName('Temp');
  gw.data.setProtocol('knx');
  const c = m.addComponent(undefined, undefined, undefined, 'switch');
  c.data.addParamVal('gateway', gw);
  c.data.addParamVal('name', 'c');
  m.getGatewaysRoot().removeChild(gw);
  const out = JSON.parse(ctx.ProjectJSON.write(m).text).Components.find((x) => x.name === 'c');
  assert.equal('gateway' in out, false);
  assert.equal('gatewayname' in out, false);
  // Read side: a gateway UId the file does not hold leaves the component without one.
  const m2 = newProject(ctx, { types: TYPES });
  ctx.ProjectJSON.read(m2, JSON.stringify({ Components: [{ UId: 40, type: 'switch', UUID: 'x', gateway: 77, gatewayname: 'gone' }] }));
  assert.equal(m2.getComponentByUid(40).data.getParamVal('gateway'), undefined);
});

test('undeclared gateway parameters are dropped on load, declared ones kept', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES, hooks });
  ctx.ProjectJSON.read(m, JSON.stringify({ Gateways: [
    { UId: 4, name: 'G', protocol: 'knx', enabled: false, 'knx/port': '3673', 'bogus/key': 1, __proto__: { polluted: 1 } },
    { UId: 'zel-ghost', name: 'Hacked', protocol: 'ghost', special: 'ghost' },
  ] }), { hooks });
  const out = m.getGatewayByUid(4).data.encodeJSON();
  same(plain(out), { UId: 4, name: 'G', protocol: 'knx', enabled: false, 'knx/ip': '224.0.23.12', 'knx/port': '3673', 'http/timeout': 5 });
  assert.equal(m.getGatewayByUid('zel-ghost').data.getName(), 'Virtual', 'built-ins are never read back');
});

test('link parameters get their "_uuid" twins on load', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES });
  const sensor = { UId: 51, type: 'info', UUID: 'uuid-51', name: 'sensor' };
  const records = [
    { UId: 50, type: 'clima', UUID: 'uuid-50', 'gui/temperature': '51', 'gui/mode': 'None', 'gui/season': '',
      'gui/thermostat': '99', 'gui/on': '52', 'gui/off': '51', 'gui/off_uuid': 'kept', 'gui/notalink': '51' },
    sensor,
    { UId: 52, type: 'info', UUID: 'uuid-52', name: 'forward' },
    { UId: 53, type: 'moorgenbuttons', UUID: 'uuid-53', 'gui/scenario3_longrelease': '51', 'gui/scenario9_single': '51' },
    { UId: 54, type: 'timed-thermostat', UUID: 'uuid-54', 'ghost/setpoint': 52 },
  ];
  ctx.ProjectJSON.read(m, JSON.stringify({ Components: records }));
  const get = (uid, k) => m.getComponentByUid(uid).data.getParamVal(k);
  const cases = [
    [50, 'gui/temperature_uuid', 'uuid-51'],
    [50, 'gui/on_uuid', 'uuid-52'],
    [50, 'gui/off_uuid', 'kept'],
    [50, 'gui/mode_uuid', undefined],
    [50, 'gui/season_uuid', undefined],
    [50, 'gui/thermostat_uuid', undefined],
    [50, 'gui/notalink_uuid', undefined],
    [53, 'gui/scenario3_longrelease_uuid', 'uuid-51'],
    [53, 'gui/scenario9_single_uuid', undefined],
    [54, 'ghost/setpoint_uuid', 'uuid-52'],
  ];
  for (const [uid, key, value] of cases) assert.equal(get(uid, key), value, `${uid} ${key}`);
  assert.equal(ctx.ProjectJSON.linkParametersOf('moorgenbuttons').length, 32);
  same([...ctx.ProjectJSON.linkParametersOf('blustream')], ['gui/output1', 'gui/output2', 'gui/output3', 'gui/output4',
    'gui/output1en', 'gui/output2en', 'gui/output3en', 'gui/output4en', 'gui/onoff', 'gui/beep']);
});

// One case per upgrade: the records to read, the options, and what the model holds afterwards.
const ZEL = { iconsPanId: 'ZELIcons', srcId: 'ZELIcons', position: { x: 0, y: 0 } };
const UPGRADES = [
  {
    name: '1. the old first icon set id becomes ZELIcons',
    doc: { Components: [{ UId: 60, type: 'switch', UUID: 'a', icons: [{ iconsPanId: 'app/resource/0', srcId: 'app/resource/0' }, { iconsPanId: 'app/resource/0' }] }],
      Users: [{ id: 'user_0', name: 'admin', logoutIcon: { srcId: 'app/resource/0', iconsPanId: 'app/resource/0' }, homeIcon: { srcId: 'app/resource/0' } }] },
    check(m) {
      const icons = m.getComponentByUid(60).data.getParamVal('icons');
      same([icons[0].iconsPanId, icons[0].srcId, icons[1].iconsPanId], ['ZELIcons', 'ZELIcons', 'app/resource/0']);
      const u = m.getUsers()[0].data;
      same([u.logoutIcon.srcId, u.logoutIcon.iconsPanId, u.homeIcon.srcId], ['ZELIcons', 'ZELIcons', 'ZELIcons']);
    },
  },
  {
    name: '1. a downloaded project has every old id of its text replaced',
    options: { downloaded: true },
    doc: { Components: [{ UId: 61, type: 'switch', UUID: 'a', note: 'see app/resource/0', icons: [ZEL, { iconsPanId: 'app/resource/0' }] }] },
    check(m) {
      const c = m.getComponentByUid(61).data;
      assert.equal(c.getParamVal('note'), 'see ZELIcons');
      assert.equal(c.getParamVal('icons')[1].iconsPanId, 'ZELIcons');
    },
  },
  {
    name: '2. an icon named by an SVG file takes the bare name',
    doc: { Components: [{ UId: 62, type: 'switch', UUID: 'a', icons: [{ iconsPanId: 'icons/generic-01.svg', srcId: 'x' }, { iconsPanId: '', srcId: 'a/b/lamp.svg' }, ZEL] }] },
    check(m) {
      const icons = m.getComponentByUid(62).data.getParamVal('icons');
      same(icons.map((i) => [i.iconsPanId, i.srcId]), [['generic-01', 'generic-01'], ['lamp', 'lamp'], ['ZELIcons', 'ZELIcons']]);
    },
  },
  {
    name: '3. scenarios and dimmers get a second icon, also where the interface shows them',
    doc: { Components: [
      { UId: 63, type: 'scenario', UUID: 'a', icons: [Object.assign({ status: 0 }, ZEL)] },
      { UId: 64, type: 'dimmer', UUID: 'b', icons: [] },
      { UId: 65, type: 'switch', UUID: 'c', icons: [Object.assign({ status: 0 }, ZEL)] }],
    Users: [{ id: 'user_0', name: 'admin', userInterfaceStyle: 'map', UI: [
      { UId: 1, UILevel: 'level-11', pemuWidgetId: 'w1', referenceUId: 63, icons: [Object.assign({ status: 0 }, ZEL)],
        maps: [{ pemuWidgetId: 'm1', components: [{ pemuWidgetId: 'mc1', reference: 63, icons: [Object.assign({ status: 0 }, ZEL)] }] }] }] }] },
    check(m) {
      same(m.getComponentByUid(63).data.getParamVal('icons').map((i) => i.status), [0, 1]);
      assert.equal(m.getComponentByUid(64).data.getParamVal('icons').length, 0);
      assert.equal(m.getComponentByUid(65).data.getParamVal('icons').length, 1);
      const e = m.getUsers()[0].data.UI[0];
      same(e.icons.map((i) => i.status), [0, 1]);
      same(e.maps[0].components[0].icons.map((i) => i.status), [0, 1]);
    },
  },
  {
    name: '4. a combo gets text statuses by position and descriptions from its values',
    doc: { Components: [{ UId: 66, type: 'combo', UUID: 'a', values: [{ value: 0, description: 'Off' }, { value: 5, description: 'Eco' }, { value: 7, description: 9 }],
      icons: [Object.assign({ status: 0 }, ZEL), Object.assign({ status: 5 }, ZEL), Object.assign({ status: 7 }, ZEL)], descriptor: { descriptions: { 3: 'old' } } }] },
    check(m, ctx) {
      const c = m.getComponentByUid(66).data;
      same(c.getParamVal('icons').map((i) => i.status), ['0', '1', '2']);
      same(plain(c.getDescriptor().getDescriptions()), { 0: 'Off', 5: 'Eco', 7: '9' });
      const back = JSON.parse(ctx.ProjectJSON.write(m).text).Components.find((x) => x.UId === 66);
      same(back.icons.map((i) => i.status), ['0', '1', '2']);
    },
  },
  {
    name: '5. a map template forgets its custom data and takes its UUID',
    doc: { Components: [{ UId: 67, type: 'maptemplate', UUID: 'uuid-67', customData: '{"big":1}', 'gui/templateData': { uuid: 'stale', w: 3 } }] },
    check(m) {
      const c = m.getComponentByUid(67).data;
      assert.equal(c.getParamVal('customData'), '');
      same(plain(c.getParamVal('gui/templateData')), { uuid: 'uuid-67', w: 3 });
    },
  },
  {
    name: '6. a legacy icon list by set, column and row becomes the icons',
    doc: { Components: [{ UId: 68, type: 'switch', UUID: 'a', iconsByPan: [{ pan: 'ZELIcons', x: 3, y: 2 }, { pan: 'ZELIcons', x: 1, y: 0, color: { R: 1, G: 2, B: 3 } }, { pan: 'missing', x: 0, y: 0 }] }] },
    check(m) {
      const c = m.getComponentByUid(68).data;
      assert.equal(c.getParamVal('iconsByPan'), undefined);
      same(plain(c.getParamVal('icons')), [
        { iconsPanId: 'ZELIcons', srcId: 'ZELIcons', position: { x: -300, y: -204 }, size: { h: 102, w: 100 }, setSize: { h: 2040, w: 2000 }, scaleFactor: 1, status: 0, enableColors: false, color: { R: 255, G: 255, B: 255 } },
        { iconsPanId: 'ZELIcons', srcId: 'ZELIcons', position: { x: -100, y: 0 }, size: { h: 102, w: 100 }, setSize: { h: 2040, w: 2000 }, scaleFactor: 1, status: 1, enableColors: true, color: { R: 1, G: 2, B: 3 } },
      ]);
    },
  },
  {
    name: '7. descriptions from the file follow the type\'s own and win on the next write',
    hooks: { defineComponent(node) { const d = node.data.getDescriptor(); d.addDescription('0', 'Turn off'); d.addDescription('1', 'Turn on'); } },
    doc: { Components: [{ UId: 69, type: 'switch', UUID: 'a', descriptor: { descriptions: { 1: 'Open', 2: 'Half' } } }] },
    check(m, ctx) {
      const c = m.getComponentByUid(69).data;
      same(c.getDescriptor().getArrayDescriptions().map((d) => d.value + '=' + d.description), ['0=Turn off', '1=Turn on', '1=Open', '2=Half']);
      const back = JSON.parse(ctx.ProjectJSON.write(m).text).Components.find((x) => x.UId === 69);
      same(back.descriptor.descriptions, { 0: 'Turn off', 1: 'Open', 2: 'Half' });
    },
  },
  {
    name: '8. component checks: repeated app ids, text formats, limits, charts, irrigation, access control',
    repaired: [],
    doc: { Components: [
      { UId: 70, type: 'switch', UUID: 'a', pemuComponentId: 'SAME', textFormat: ['x'], descriptor: { min: -9007199254740991, max: 1.23456789 } },
      { UId: 71, type: 'switch', UUID: 'b', pemuComponentId: 'SAME', textFormat: { format: 'bad', unit: 'C' }, descriptor: { min: -1.0000004, max: 9007199254740993 } },
      { UId: 72, type: 'info', UUID: 'c', 'gui/datatype': 'Energy (kWh)' },
      { UId: 73, type: 'chart', UUID: 'd', 'gui/data1': '72' },
      { UId: 74, type: 'chart', UUID: 'e', 'gui/data1': 'None' },
      { UId: 75, type: 'chart', UUID: 'f', 'gui/data1': '72', 'gui/chartType': 'bar' },
      { UId: 76, type: 'irrigation', UUID: 'g', 'gui/linkedcomponents': ['72'], 'gui/linkedcomponents_UUIDs': ['c'], 'ghost/virtual-feedback': false },
      { UId: 77, type: 'irrigation', UUID: 'h', 'gui/valveComponents': ['73'], 'gui/valveComponents_UUIDs': ['d'], 'gui/linkedcomponents': [] },
      { UId: 78, type: 'custom_widget', UUID: 'i' },
      { UId: 79, type: 'access_control_user', UUID: 'j', 'gui/controls': [{ a: 1 }] }] },
    check(m) {
      const c = (uid) => m.getComponentByUid(uid).data;
      assert.equal(c(70).getParamVal('pemuComponentId'), 'SAME');
      assert.notEqual(c(71).getParamVal('pemuComponentId'), 'SAME');
      assert.match(c(71).getParamVal('pemuComponentId'), /^[0-9A-Z]{26}$/);
      same(plain(c(70).getParamVal('textFormat')), { format: [] });
      same(plain(c(71).getParamVal('textFormat')), { format: [], unit: 'C' });
      same([c(70).getDescriptor().getMin(), c(70).getDescriptor().getMax()], [-10000, 1.234568]);
      same([c(71).getDescriptor().getMin(), c(71).getDescriptor().getMax()], [-1, 10000]);
      same([73, 74, 75].map((u) => c(u).getParamVal('gui/chartType')), ['counter', 'number', 'bar']);
      same(plain([c(76).getParamVal('gui/valveComponents'), c(76).getParamVal('gui/valveComponents_UUIDs')]), [['72'], ['c']]);
      same(plain([c(77).getParamVal('gui/linkedcomponents'), c(77).getParamVal('gui/linkedcomponents_UUIDs')]), [['73'], ['d']]);
      same([76, 77, 78].map((u) => c(u).getParamVal('ghost/virtual-feedback')), [true, true, true]);
      assert.equal(c(79).getParamVal('gui/controls'), '[{"a":1}]');
      same([...this.repaired], [70, 71, 72, 73, 74, 75, 76, 77, 78, 79]);
    },
  },
  {
    name: '9. icon links follow chains and drop loops and missing targets',
    doc: { Components: [
      { UId: 80, type: 'switch', UUID: 'a', iconsLinkToComponentUID: 81, icons: [Object.assign({ status: 0 }, ZEL), Object.assign({ status: 1 }, ZEL), { status: 2, srcId: 'own' }] },
      { UId: 81, type: 'switch', UUID: 'b', iconsLinkToComponentUID: 82, icons: [] },
      { UId: 82, type: 'switch', UUID: 'c', iconsLinkToComponentUID: -1, icons: [{ status: 5, srcId: 'src', position: { x: -1, y: 0 } }, { status: 6, srcId: 'src2' }] },
      { UId: 83, type: 'switch', UUID: 'd', iconsLinkToComponentUID: 84 },
      { UId: 84, type: 'switch', UUID: 'e', iconsLinkToComponentUID: 83 },
      { UId: 85, type: 'switch', UUID: 'f', iconsLinkToComponentUID: 999 }] },
    check(m) {
      const c = (uid) => m.getComponentByUid(uid).data;
      same([80, 81, 82, 83, 84, 85].map((u) => c(u).getParamVal('iconsLinkToComponentUID')), [82, 82, -1, -1, -1, -1]);
      same(plain(c(80).getParamVal('icons').map((i) => [i.status, i.srcId])), [[0, 'src'], [1, 'src2'], [2, 'own']]);
    },
  },
  {
    name: '10. interfaces: widget ids renewed, classic maps emptied, repeated UIds renumbered, unknown icons replaced',
    doc: { Users: [{ id: 'user_0', name: 'admin', userInterfaceStyle: 'classic', UI: [
      { UId: 1, UILevel: 'level-11', pemuWidgetId: 'W', maps: [{ pemuWidgetId: 'M' }], icon: { srcId: 'gone-set', status: 0 } },
      { UId: 2, parentUid: 1, UILevel: 'level-13', pemuWidgetId: 'W', icon: Object.assign({}, ZEL) },
      { UId: 1, UILevel: 'level-11', icon: { srcId: 'generic-01' } },
      { UId: 3, parentUid: 1, UILevel: 'level-13', pemuWidgetId: 'X', icons: [{ srcId: 'app/resource/0' }, { srcId: 'nope' }] }] }] },
    options: { pemuIcons: { 'generic-01': 'assets/pemu-icons/generic/generic-01.svg' } },
    check(m) {
      const ui = m.getUsers()[0].data.UI;
      same(ui.map((e) => [e.UId, e.parentUid]), [[1, undefined], [2, 1], [4, undefined], [3, 4]]);
      assert.equal(ui[0].pemuWidgetId, 'W');
      assert.notEqual(ui[1].pemuWidgetId, 'W');
      assert.match(ui[2].pemuWidgetId, /^[0-9A-Z]{26}$/);
      assert.equal(new Set(ui.map((e) => e.pemuWidgetId)).size, 4);
      same(ui[0].maps, []);
      same(plain(ui[0].icon), { iconsPanId: 'ZELIcons', srcId: 'ZELIcons', position: { x: -200, y: -714 }, size: { h: 102, w: 100 }, setSize: { h: 2040, w: 2000 }, scaleFactor: 1, status: 0, enableColors: false, color: { R: 255, G: 255, B: 255 } });
      assert.equal(ui[1].icon.position.x, 0, 'a known set stays');
      assert.equal(ui[2].icon.srcId, 'generic-01', 'a Pemu icon stays');
      same(ui[3].icons.map((i) => [i.srcId, i.position && i.position.y]), [['app/resource/0', undefined], ['ZELIcons', -714]]);
    },
  },
];

test('interface icons are judged by their srcId alone', () => {
  const REPLACED = -714;
  const cases = [
    { name: 'empty srcId, known set id', icon: { srcId: '', iconsPanId: 'ZELIcons', position: { x: 0, y: 0 } }, kept: false },
    { name: 'no srcId, known set id', icon: { iconsPanId: 'ZELIcons', position: { x: 0, y: 0 } }, kept: false },
    { name: 'empty srcId, Pemu icon id', icon: { srcId: '', iconsPanId: 'generic-01', position: { x: 0, y: 0 } }, kept: false },
    { name: 'known srcId, empty set id', icon: { srcId: 'ZELIcons', iconsPanId: '', position: { x: 0, y: 0 } }, kept: true },
    { name: 'known srcId, unknown set id', icon: { srcId: 'ZELIcons', iconsPanId: 'gone', position: { x: 0, y: 0 } }, kept: true },
    { name: 'Pemu icon srcId', icon: { srcId: 'generic-01', position: { x: 0, y: 0 } }, kept: true },
  ];
  for (const c of cases) {
    const ctx = load();
    const m = newProject(ctx, { types: TYPES });
    const icon = () => JSON.parse(JSON.stringify(c.icon));
    ctx.ProjectJSON.read(m, JSON.stringify({ Users: [{ id: 'user_0', name: 'admin', userInterfaceStyle: 'map', UI: [
      { UId: 1, UILevel: 'level-11', pemuWidgetId: 'w1', icon: icon(), icons: [icon()],
        maps: [{ pemuWidgetId: 'm1', icon: icon(), components: [{ pemuWidgetId: 'mc1', icons: [icon()] }] }] }] }] }),
    { pemuIcons: { 'generic-01': 'assets/pemu-icons/generic/generic-01.svg' } });
    const e = m.getUsers()[0].data.UI[0];
    const found = [e.icon, e.icons[0], e.maps[0].icon, e.maps[0].components[0].icons[0]];
    for (const [i, got] of found.entries()) {
      assert.equal(got.position.y === REPLACED, !c.kept, `${c.name} (${i})`);
      if (c.kept) same(got, c.icon, `${c.name} (${i}) unchanged`);
    }
  }
});

for (const c of UPGRADES) {
  test('upgrade ' + c.name, () => {
    const ctx = load();
    const m = newProject(ctx, { types: TYPES });
    const h = Object.assign({}, c.hooks || {});
    if (c.repaired) h.repairRequired = (node) => c.repaired.push(node.data.UId);
    ctx.ProjectJSON.read(m, JSON.stringify(c.doc), Object.assign({ hooks: h }, c.options || {}));
    c.check(m, ctx);
  });
}

test('the save copies icon sets, clears old app icons and deletes only images nothing names', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES });
  m.ResourcesManager.addSprite({ id: 'Mine', name: 'Mine', type: 'pan/icons', src: '/store/ZELManager/assets/icons/custom/mine.png', imgWidth: 200, imgHeight: 200, iconsWidth: 100, iconsHeight: 100 });
  m.ResourcesManager.addSprite({ id: 'Lost', name: 'Lost', type: 'pan/icons', src: '/x/lost.png', imgWidth: 200, imgHeight: 200, iconsWidth: 100, iconsHeight: 100 });
  const c = m.addComponent(undefined, undefined, undefined, 'image');
  c.data.addParamVal('gui/src', '../project/assets/img/backgrounds/by-component.png');
  ctx.ProjectJSON.read(m, JSON.stringify({ Components: [{ UId: 90, type: 'future', UUID: 'u', pic: '../project/assets/img/templates/by-unknown.png' }] }));
  const admin = m.getUsers()[0].data;
  admin.backgroundImage = '../project/assets/img/backgrounds/by-user.png';
  admin.UI = plainIn(ctx, [{ UId: 1, UILevel: 'level-11', pemuWidgetId: 'a', maps: [{ background: '../project/assets/img/templates/by-map.png' }] }]);
  const P = '/app/data/project/assets/';
  const desk = fakeDesk({
    '/app/data/html/assets/icons/halvec/zel-icons.png': 'sheet', '/app/data/html/assets/icons/halvec/selected_zel-icons.png': 'sel',
    '/store/ZELManager/assets/icons/custom/mine.png': 'mine', '/store/ZELManager/assets/icons/custom/selected_mine.png': 'msel',
    '/app/data/html/assets/pemu-icons/generic/generic-01.svg': '<svg/>',
    [P + 'pemu-icons/stale.svg']: 'old', [P + 'icons/generic-02']: 'dup', [P + 'icons/keep.png']: 'k',
    [P + 'img/backgrounds/by-user.png']: 1, [P + 'img/backgrounds/by-component.png']: 1, [P + 'img/backgrounds/unused.png']: 1,
    [P + 'img/templates/by-map.png']: 1, [P + 'img/templates/by-unknown.png']: 1, [P + 'img/templates/by-doc.png']: 1, [P + 'img/templates/old.png']: 1,
  });
  const convertUser = () => plainIn(ctx, { widgetNodes: {}, config: { style: 'classic' }, assets: { map: {
    'generic-01': { id: 'generic-01', type: 'svg' }, 'img/templates/by-doc.png': { id: 'img/templates/by-doc.png', type: 'image' } } } });
  const out = ctx.ProjectJSON.write(m, { desk, preferences: PREFS, hooks: { convertUser },
    pemuIcons: { 'generic-01': 'assets/pemu-icons/generic/generic-01.svg', 'generic-02': 'assets/pemu-icons/generic/generic-02.svg' } });
  same(plain(out.plan), [
    { op: 'copy', from: '/app/data/html/assets/icons/halvec/zel-icons.png', to: P + 'icons/zel-icons.png' },
    { op: 'copy', from: '/app/data/html/assets/icons/halvec/selected_zel-icons.png', to: P + 'icons/selected_zel-icons.png' },
    { op: 'copy', from: '/store/ZELManager/assets/icons/custom/mine.png', to: P + 'icons/mine.png' },
    { op: 'copy', from: '/store/ZELManager/assets/icons/custom/selected_mine.png', to: P + 'icons/selected_mine.png' },
    { op: 'copy', from: '/store/ZELManager/assets/icons/custom/lost.png', to: P + 'icons/lost.png' },
    { op: 'delete', path: P + 'pemu-icons/stale.svg' },
    { op: 'delete', path: P + 'icons/generic-02' },
    { op: 'copy', from: '/app/data/html/assets/pemu-icons/generic/generic-01.svg', to: P + 'pemu-icons/generic-01' },
    { op: 'delete', path: P + 'img/backgrounds/unused.png' },
    { op: 'delete', path: P + 'img/templates/old.png' },
  ]);
  assert.equal(desk.files.get(P + 'icons/mine.png'), 'mine');
  assert.equal(desk.files.has(P + 'img/templates/by-unknown.png'), true);
  assert.ok(ctx.logs.some(([, t]) => t.includes('source not found: /store/ZELManager/assets/icons/custom/lost.png')));
  const entry = out.document.UIs[admin.pemuUiId];
  same(Object.keys(entry), ['id', 'config', 'widgetNodes', 'assets']);
  assert.equal(entry.config.style, 'classic', 'the conversion\'s config replaces the user record');
});

// The images are checked against the save's own text (made once): a name anywhere in the project keeps its image.
test('an image named only outside the records (the rules, a relation) is kept; one named nowhere goes', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES });
  m.Rules = plainIn(ctx, { r1: { action: 'show ../project/assets/img/backgrounds/by-rule.png' } });
  const P = '/app/data/project/assets/';
  const desk = fakeDesk({
    '/app/data/html/assets/icons/halvec/zel-icons.png': 'sheet', '/app/data/html/assets/icons/halvec/selected_zel-icons.png': 'sel',
    [P + 'img/backgrounds/by-rule.png']: 1, [P + 'img/backgrounds/unused.png']: 1,
  });
  const out = ctx.ProjectJSON.write(m, { desk, preferences: PREFS });
  same(plain(out.plan).filter((e) => e.op === 'delete'), [{ op: 'delete', path: P + 'img/backgrounds/unused.png' }]);
  assert.equal(desk.files.has(P + 'img/backgrounds/by-rule.png'), true);
  assert.equal(out.text, JSON.stringify(out.document));
});

test('a later save keeps the built-in sheets it copied; a read, or a sheet gone from the project, copies them again', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES });
  m.ResourcesManager.addSprite({ id: 'Mine', name: 'Mine', type: 'pan/icons', src: '/store/ZELManager/assets/icons/custom/mine.png', imgWidth: 200, imgHeight: 200, iconsWidth: 100, iconsHeight: 100 });
  const P = '/app/data/project/assets/icons/';
  const desk = fakeDesk({
    '/app/data/html/assets/icons/halvec/zel-icons.png': 'sheet', '/app/data/html/assets/icons/halvec/selected_zel-icons.png': 'sel',
    '/store/ZELManager/assets/icons/custom/mine.png': 'mine', '/store/ZELManager/assets/icons/custom/selected_mine.png': 'msel',
  });
  const copies = (out) => plain(out.plan).filter((o) => o.op === 'copy').map((o) => o.to.slice(P.length));
  const save = () => copies(ctx.ProjectJSON.write(m, { desk, preferences: PREFS }));
  const all = ['zel-icons.png', 'selected_zel-icons.png', 'mine.png', 'selected_mine.png'];
  same(save(), all);
  same(save(), ['mine.png', 'selected_mine.png'], 'the built-in sheet is kept; a custom one may have changed');
  desk.files.delete(P + 'selected_zel-icons.png');
  same(save(), all, 'a sheet removed from the project is copied again');
  // an opened project brings its own copies: the next save writes the program's sheets over them
  desk.files.set(P + 'zel-icons.png', 'older');
  ctx.ProjectJSON.read(m, JSON.stringify({ Components: [] }));
  same(save(), all);
  assert.equal(desk.files.get(P + 'zel-icons.png'), 'sheet');
});

test('a conversion that fails leaves that user out of UIs; one that refuses keeps the user record', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES });
  const second = m.addUser('second');
  const convertUser = (node) => { if (node === second) throw new Error('boom'); return undefined; };
  const doc = ctx.ProjectJSON.write(m, { preferences: PREFS, hooks: { convertUser } }).document;
  const admin = m.getUsers()[0].data;
  same(Object.keys(doc.UIs), [admin.pemuUiId]);
  same(Object.keys(doc.UIs[admin.pemuUiId]), ['id', 'config']);
  assert.equal(doc.UIs[admin.pemuUiId].config.name, 'admin UI');
  assert.ok(ctx.logs.some(([l, t]) => l === 'error' && t.includes('boom')));
});

test('an interface is converted without the elements the user\'s group may not see', () => {
  const ctx = load();
  const ui = plainIn(ctx, [
    { UId: 1, userlevel: 'admin' }, { UId: 2, parentUid: 1, userlevel: '' }, { UId: 3, userlevel: 'guests, admin' },
    { UId: 4, parentUid: 3, userlevel: 'admin' }, { UId: 5, parentUid: 4, userlevel: '' }, { UId: 6, userlevel: ',x' }]);
  same([...ctx.ProjectJSON.filterByUserLevel(ui, ' guests ').map((e) => e.UId)], [3, 6]);
  assert.equal(ctx.ProjectJSON.filterByUserLevel(ui, '  ').length, 6);
});

test('a hostile file: foreign types, paths outside the icon folder and prototype keys change nothing they should not', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES });
  const defined = [];
  const added = [];
  const text = `{
    "__proto__": {"polluted": "top"},
    "Application": {"iconsPans": [
      {"id": "evil", "Pan": {"id": "evil", "params": {"name": "e", "imgWidth": 10, "imgHeight": 10, "iconsWidth": 10, "iconsHeight": 10}},
       "path": "/project/assets/icons/../../../../etc/passwd", "pathSelected": "/project/assets/icons/selected_x.png"},
      {"id": "evil2", "Pan": {"id": "evil2", "params": {"name": "e"}}, "path": "/etc/passwd"},
      {"id": "fine", "Pan": {"id": "fine", "params": {"name": "f", "imgWidth": 20, "imgHeight": 20, "iconsWidth": 10, "iconsHeight": 10}},
       "path": "/project/assets/icons/fine.png", "pathSelected": "/project/assets/icons/selected_fine.png"},
      {"id": "fine", "path": "/project/assets/icons/dup.png"}]},
    "Components": [
      {"UId": 100, "type": "../../tools/evil", "UUID": "a", "__proto__": {"polluted": "component"}, "name": "x"},
      {"UId": 101, "type": "constructor", "UUID": "b"},
      {"UId": 102, "type": "__proto__", "UUID": "c"},
      {"UId": 103, "type": {"toString": 1}, "UUID": "d"},
      {"UId": 104, "type": "switch", "UUID": "e", "__proto__": {"polluted": "param"}, "constructor": {"prototype": {"polluted": 1}},
       "descriptor": {"descriptions": {"__proto__": "d", "1": "on"}}}],
    "Users": [{"id": "user_0", "name": "admin", "__proto__": {"polluted": "user"}, "permissions": {"__proto__": {"polluted": 1}, "10": "x"}}],
    "Rules": {"__proto__": {"polluted": "rules"}, "ets": {}}
  }`;
  ctx.ProjectJSON.read(m, text, { hooks: {
    defineComponent: (n) => defined.push(n.data.getType()),
    addIconsPanFromProject: (entry) => added.push(entry.id),
  } });
  same([...added], ['fine'], 'only sets whose images are files of the project icon folder');
  same([...defined], ['switch'], 'no type script runs for a foreign type id');
  for (const uid of [100, 101, 102, 103]) assert.equal(m.getComponentByUid(uid).data.isUnknownType(), true, String(uid));
  assert.equal(vm.runInContext('({}).polluted', ctx), undefined);
  assert.equal(Object.getPrototypeOf(m.getComponentByUid(104).data.m_Data), vm.runInContext('Object.prototype', ctx));
  same(plain(m.getComponentByUid(104).data.getDescriptor().getDescriptions()), { 1: 'on' });
  same(Object.keys(m.getUsers()[0].data.getPermissions()), ['10']);
  same(Object.keys(m.Rules), ['ets']);
  const out = JSON.parse(ctx.ProjectJSON.write(m).text);
  assert.equal(out.Components.find((c) => c.UId === 100).type, '../../tools/evil', 'kept unchanged');
  assert.throws(() => ctx.ProjectJSON.read(m, '[1]'), { message: 'Project JSON is not an object' });
});

test('a project read without projectUUID gets a fresh one at each save', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES });
  ctx.ProjectJSON.read(m, JSON.stringify({ Application: { pemuProjectId: 'PEMU' } }));
  assert.equal(m.projectUUID, undefined);
  assert.equal(m.testPemuProjectId, 'PEMU_TEST');
  const one = JSON.parse(ctx.ProjectJSON.write(m).text), two = JSON.parse(ctx.ProjectJSON.write(m).text);
  assert.notEqual(one.Application.projectUUID, two.Application.projectUUID);
  assert.equal(one.Users[0].projectUUID, one.Application.projectUUID);
  assert.equal(one.Application.pemuProjectId, 'PEMU');
  // A file without pemuProjectId gets a fresh one.
  ctx.ProjectJSON.read(m, '{}');
  assert.match(m.pemuProjectId, /^[0-9A-Z]{26}$/);
});

test('the save sets the virtual feedback by gateway and type, and irrigation copies its valves', () => {
  const ctx = load();
  const m = newProject(ctx, { types: TYPES });
  const gw = (protocol) => { const g = m.addGateway(); g.data.setName(protocol); g.data.setProtocol(protocol); return g; };
  const gws = { knx: gw('knx'), http: gw('http'), ghost: m.getGatewayByUid('zel-ghost') };
  const cases = [
    { gateway: 'knx', type: 'switch', before: true, after: false },
    { gateway: 'knx', type: 'switch', before: undefined, after: undefined },
    { gateway: 'ghost', type: 'switch', before: true, after: true },
    { gateway: 'http', type: 'switch', before: false, after: true },
    { gateway: 'http', type: 'switch', before: undefined, after: true },
    { gateway: 'knx', type: 'custom_widget', before: true, after: true },
    { gateway: 'knx', type: 'irrigation', before: true, after: true },
    { gateway: undefined, type: 'switch', before: true, after: false },
  ];
  const nodes = cases.map((c) => {
    const n = m.addComponent(undefined, undefined, undefined, c.type);
    if (c.gateway) n.data.addParamVal('gateway', gws[c.gateway]);
    if (c.before !== undefined) n.data.addParamVal('ghost/virtual-feedback', c.before);
    return n;
  });
  nodes[6].data.addParamVal('gui/valveComponents', plainIn(ctx, ['1', '2']));
  nodes[6].data.addParamVal('gui/valveComponents_UUIDs', plainIn(ctx, ['a', 'b']));
  const out = JSON.parse(ctx.ProjectJSON.write(m).text).Components;
  cases.forEach((c, i) => {
    const rec = out.find((r) => r.UId === nodes[i].data.UId);
    assert.equal(rec['ghost/virtual-feedback'], c.after, `${c.gateway} ${c.type} ${c.before}`);
    assert.equal(nodes[i].data.getParamVal('ghost/virtual-feedback'), c.after, 'the model too');
  });
  const irr = out.find((r) => r.UId === nodes[6].data.UId);
  same([irr['gui/linkedcomponents'], irr['gui/linkedcomponents_UUIDs']], [['1', '2'], ['a', 'b']]);
});
