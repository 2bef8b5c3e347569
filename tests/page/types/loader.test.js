'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');
const { typesPage, plain, FIXTURES } = require('./harness');
const { DIST } = require('../harness');

test('the list names each type folder once: case exceptions, families, legacy panels; shared folders are not types', async () => {
  const { collectTypes, listText } = await import('../../../scripts/component-types.mjs');
  const byId = Object.fromEntries(collectTypes(FIXTURES).map((e) => [e.id, e]));
  const cases = [
    { id: 'aibox', want: { folder: 'AIBox', panel: 'aibox.html', update: true, dragged: false } },
    { id: 'MQTT/Broker', want: { folder: 'MQTT/Broker', panel: 'broker.html', update: false } },
    { id: 'switch', want: { folder: 'switch', panel: 'switch.html', update: true, define: true } },
    { id: 'sonos', want: { folder: 'sonos', panel: null, update: false } },
  ];
  for (const c of cases) {
    assert.ok(byId[c.id], c.id);
    for (const [k, v] of Object.entries(c.want)) assert.equal(byId[c.id][k], v, `${c.id}.${k}`);
  }
  assert.equal(byId.AIBox, undefined, 'the folder name is not an id');
  assert.equal(byId.MQTT, undefined, 'a family folder is not a type');
  const dist = collectTypes(path.join(DIST, 'components'));
  const ids = dist.map((e) => e.id);
  for (const special of ['group', 'wait', 'label', 'logic_zm_channel', 'logicdatatunnel', 'shell']) assert.ok(ids.includes(special), special);
  assert.ok(!ids.includes('mainframe') && !ids.includes('gateway'));
  for (const e of dist) assert.ok(fs.existsSync(path.join(DIST, 'components', e.folder, 'init.js')), e.id);
  assert.equal(listText(dist), listText(collectTypes(path.join(DIST, 'components'))), 'the same tree gives the same text');
  assert.deepEqual(ids, [...ids].sort());
});

test('the seven legacy panels are found by their recorded names, and "javascript" lives in Javascript/', async () => {
  const os = require('node:os');
  const { collectTypes } = await import('../../../scripts/component-types.mjs');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'types-'));
  const cases = [
    { folder: 'MQTT/Broker', file: 'broker.html' }, { folder: 'MQTT/Publish', file: 'publish.html' },
    { folder: 'MQTT/Subscribe', file: 'subscribe.html' }, { folder: 'weekcalendar', file: 'weekCalendar.html' },
    { folder: 'yearcalendar', file: 'yearCalendar.html' }, { folder: 'smartinfo_', file: 'smartinfo.html' },
    { folder: 'power (deprecated)', file: 'power.html' }, { folder: 'Javascript', file: 'javascript.html', id: 'javascript' },
    { folder: 'switch', file: 'other.html', panel: null },
  ];
  try {
    for (const c of cases) {
      fs.mkdirSync(path.join(dir, c.folder), { recursive: true });
      fs.writeFileSync(path.join(dir, c.folder, 'init.js'), '');
      fs.writeFileSync(path.join(dir, c.folder, c.file), '');
    }
    const byId = Object.fromEntries(collectTypes(dir).map((e) => [e.id, e]));
    for (const c of cases) {
      const e = byId[c.id || c.folder];
      assert.ok(e, c.folder);
      assert.equal(e.folder, c.folder);
      assert.equal(e.panel, c.panel === undefined ? c.file : c.panel, c.folder);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('only listed ids run scripts, read by the paths of the list; other ids read nothing', async () => {
  const cases = [
    { type: 'aibox', built: true, reads: ['components/AIBox/define.js', 'components/AIBox/init.js'] },
    { type: 'MQTT/Broker', built: true, reads: ['components/MQTT/Broker/define.js', 'components/MQTT/Broker/init.js'] },
    { type: '../../project/assets/x', built: false, reads: [] },
    { type: 'AIBox', built: false, reads: [] },
    { type: 'switch/../sonos', built: false, reads: [] },
    { type: '__proto__', built: false, reads: [] },
    { type: 'constructor', built: false, reads: [] },
    { type: 'mainframe', built: false, reads: [] },
  ];
  for (const c of cases) {
    const p = await typesPage();
    const before = p.reads().length;
    const count = p.m.getComponentsRoot().children.length;
    const node = p.types.build({ type: c.type, name: 'X' });
    assert.equal(node !== undefined, c.built, c.type);
    assert.deepEqual(p.reads().slice(before), c.reads, c.type);
    if (!c.built) {
      assert.equal(p.m.getComponentsRoot().children.length, count, `${c.type}: nothing added`);
      assert.ok(p.logs.warn.some((l) => l.startsWith('Unknown component type or component initialization error:')), c.type);
      assert.equal(p.types.panelPath(c.type), undefined);
      assert.equal(p.types.dragged(c.type), undefined);
    }
  }
  const p = await typesPage();
  assert.equal(p.types.build({ name: 'no type' }), undefined);
  assert.ok(p.logs.error.includes('Component type required.'));
});

test('a thousand builds of a type read each of its scripts once', async () => {
  const p = await typesPage();
  const before = p.reads().length;
  for (let i = 0; i < 1000; i++) p.types.build('switch');
  const counts = {};
  for (const r of p.reads().slice(before)) counts[r] = (counts[r] || 0) + 1;
  assert.deepEqual(counts, { 'components/switch/define.js': 1, 'components/switch/init.js': 1 });
  assert.equal(p.m.getComponentsByType('switch').length, 1000);
  // each build gets its own hooks, not one shared object
  const [a, b] = p.m.getComponentsByType('switch');
  assert.notEqual(a.data.initGateway, b.data.initGateway);
});

test('given values win over the defaults; the type keeps its view modes, icons and creation hooks stay off the page', async () => {
  const p = await typesPage();
  const gw = p.m.addGateway();
  gw.data.setProtocol('knx');
  const cases = [
    { name: 'defaults', data: { type: 'switch' },
      want: { name: 'Switch 11', 'knx/write-address': '//', 'knx/read-init': true, 'gui/mode': 'toggle' }, gateway: 'zel-ghost' },
    { name: 'a given name and view list', data: { type: 'switch', name: 'Hall', viewmodelist: [{ id: 9, label: 'Mine' }] },
      want: { name: 'Hall' }, gateway: 'zel-ghost' },
    { name: 'a gateway by UId', data: { type: 'switch', gateway: gw.data.UId, 'knx/write-address': '1/2/3' },
      want: { 'knx/write-address': '1/2/3' }, gateway: gw.data.UId },
    { name: 'a gateway that does not exist', data: { type: 'switch', gateway: 4711 }, want: {}, gateway: 'zel-ghost' },
  ];
  for (const c of cases) {
    const node = p.types.build(c.data);
    const d = node.data;
    for (const [k, v] of Object.entries(c.want)) assert.deepEqual(d.getParamVal(k), v, `${c.name}: ${k}`);
    assert.deepEqual(plain(d.getParamVal('viewmodelist')).map((v) => v.id), [0, 1, 3], c.name);
    assert.equal(d.getParamVal('gateway').data.UId, c.gateway, c.name);
    assert.deepEqual(plain(d.getDescriptor().getDescriptions()), { 0: 'Turn off', 1: 'Turn on' }, c.name);
  }
  const icons = plain(p.types.build('switch').data.getParamVal('icons'));
  assert.deepEqual(icons.map((i) => [i.status, i.position, i.srcId, i.enableColors, i.size, i.setSize]), [
    [0, { x: -300, y: -102 }, 'ZELIcons', false, { h: 102, w: 100 }, { h: 2040, w: 1000 }],
    [1, { x: -400, y: -102 }, 'ZELIcons', false, { h: 102, w: 100 }, { h: 2040, w: 1000 }],
  ]);
  const given = p.types.build({ type: 'switch', icons: [{ srcId: 'app/resource/0', iconsPanId: 'app/resource/0' }, { srcId: 'pemu/bulb.svg' }] });
  assert.deepEqual(plain(given.data.getParamVal('icons')).map((i) => [i.srcId, i.iconsPanId]), [['ZELIcons', 'ZELIcons'], ['bulb', 'ZELIcons']]);
  assert.equal(p.w.onInitComponent, undefined, 'creation hooks never become page globals');
  assert.equal(p.w.onDefineComponent, undefined);
});

test('a type whose init throws: an import keeps the data verbatim, anything else adds nothing', async () => {
  const data = { UId: 40, type: 'broken', UUID: '0b8e6c1c-1a2b-4c3d-8e9f-0123456789ab', name: 'Old', 'gui/x': [1, 2], descriptor: { min: 3 } };
  for (const importing of [false, true]) {
    const p = await typesPage();
    const count = p.m.getComponentsRoot().children.length;
    const node = p.types.build(structuredClone(data), undefined, { importing });
    assert.ok(p.logs.warn.some((l) => l.startsWith('Unknown component type or component initialization error: broken')));
    if (!importing) {
      assert.equal(node, undefined);
      assert.equal(p.m.getComponentsRoot().children.length, count);
      assert.equal(p.m.getComponentByUid(40), undefined);
      continue;
    }
    assert.equal(node.data.getParamVal('half'), undefined, 'nothing of the half-run init stays');
    assert.equal(node.data.getParamVal('name'), 'Old');
    const rec = plain(node.data.encodeJSON());
    assert.deepEqual(rec, data);
  }
});

test('a load builds listed types through their scripts and keeps other records verbatim through a save', async () => {
  const p = await typesPage();
  const w = p.w;
  const unknown = { UId: 31, type: 'nope', UUID: 'f81d4fae-7dec-41d0-a765-00a0c91e6bf6', pemuComponentId: '01J0000000000000000000000A',
    weird: { deep: [1, { x: null }] }, gateway: 'gone', z: 'last' };
  const failing = { UId: 32, type: 'broken', UUID: '3d813cbb-47fb-42ba-91df-831e1593ac29', pemuComponentId: '01J0000000000000000000000B', a: 1 };
  const pathy = { UId: 33, type: '../../project/assets/x', UUID: '7c9e6679-7425-40de-944b-e07fc1f90ae7', pemuComponentId: '01J0000000000000000000000C' };
  const sw = { UId: 34, type: 'switch', UUID: '16fd2706-8baf-433b-82eb-8c7fada847da', pemuComponentId: '01J0000000000000000000000D',
    name: 'Hall', gateway: 'zel-ghost', viewmodelist: [{ id: 7 }], 'knx/write-address': '1/1/1' };
  const doc = { Application: {}, Gateways: [], Components: [unknown, failing, pathy, sw], Users: [] };
  const before = p.reads().length;
  w.__doc = JSON.stringify(doc);
  w.eval(`
    zelManager.resetModel();
    ProjectJSON.addBuiltIns(zelManager, { translate: function (t) { return t; }, hooks: componentTypes.loadHooks() });
    ProjectJSON.read(zelManager, window.__doc, { hooks: componentTypes.loadHooks(), translate: function (t) { return t; } });
    window.__out = ProjectJSON.write(zelManager, {}).document;
  `);
  const out = plain(w.__out).Components;
  const byUid = Object.fromEntries(out.map((r) => [String(r.UId), r]));
  for (const rec of [unknown, failing, pathy]) assert.deepEqual(byUid[rec.UId], rec, rec.type);
  assert.ok(!p.reads().slice(before).some((r) => r.includes('project/assets') || r.includes('nope')));
  const s = byUid['34'];
  assert.equal(s.name, 'Hall');
  assert.equal(s['knx/write-address'], '1/1/1');
  assert.equal(s['gui/mode'], 'toggle', 'defaults of the type under the loaded values');
  assert.deepEqual(s.viewmodelist.map((v) => v.id), [0, 1, 3]);
  const builtIns = Object.fromEntries(out.filter((r) => r.special).map((r) => [r.UId, r]));
  assert.deepEqual(builtIns['zel-wait'].descriptor.descriptions, { 0: 'Milliseconds', 1000: 'Seconds', 60000: 'Minutes' });
  assert.equal(builtIns['zel-wait'].descriptor.max, 99999);
  assert.equal(builtIns['999998'].cache, true);
  assert.equal(builtIns['zel-extra'].name, 'Extra');
  assert.equal(builtIns['zel-extra'].history, false, 'the shared defaults');
});

test('the panel and update script come from the list, read afresh at each selection; a missing panel is empty', async () => {
  const p = await typesPage();
  const cases = [
    { type: 'switch', html: /zel-manager-protocol="knx"/, update: /onUpdateComponent/ },
    { type: 'MQTT/Broker', html: /mainframe/, update: /^$/ },
    { type: 'sonos', html: /^$/, update: /^$/ },
    { type: '../switch', html: /^$/, update: /^$/ },
  ];
  for (const c of cases) {
    const got = p.types.panel(c.type);
    assert.match(got.html, c.html, c.type);
    assert.match(got.update, c.update, c.type);
  }
  const before = p.reads().length;
  p.types.panel('switch');
  p.types.panel('switch');
  assert.equal(p.reads().slice(before).length, 4);
});

test('a structured-form type rebuilds its customData after the given values', async () => {
  const p = await typesPage();
  const node = p.types.build({ type: 'sonos', tags: 'a"b', 'gui/room': 'Kitchen' });
  const cd = JSON.parse(node.data.getParamVal('customData'));
  assert.equal(cd.pluginVersion, 1);
  assert.equal(cd.tags, 'a"b');
  assert.deepEqual(cd.parameters, { 'gui/room': 'Kitchen', 'ghost/volume': 20 });
  assert.equal(cd.uuid, node.data.UUID);
});

test('every icon kind a type asks for is an entry of the skin\'s ComponentsInfo', async () => {
  const skin = JSON.parse(fs.readFileSync(path.join(DIST, 'skins', 'Skin_halvec.json'), 'utf8'));
  const { collectTypes } = await import('../../../scripts/component-types.mjs');
  let asked = 0;
  for (const e of collectTypes(path.join(DIST, 'components'))) {
    const text = fs.readFileSync(path.join(DIST, 'components', e.folder, 'init.js'), 'utf8');
    for (const m of text.matchAll(/defaultIcons\(\s*['"]([^'"]+)['"]\s*\)/g)) {
      assert.ok(Object.prototype.hasOwnProperty.call(skin.ComponentsInfo, m[1]), `${e.id}: ${m[1]}`);
      asked++;
    }
  }
  assert.ok(asked >= 2);
  const p = await typesPage();
  p.m.skin = p.w.JSON.parse(JSON.stringify(skin));
  const icons = plain(p.types.build('group').data.getParamVal('icons'));
  const want = skin.ComponentsInfo.Componentgroup.defaultIcons.map((d) => ({ x: -d.position.x * 100, y: -d.position.y * 102 }));
  assert.deepEqual(icons.map((i) => i.position), want);
});
