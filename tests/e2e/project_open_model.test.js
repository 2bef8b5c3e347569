'use strict';
// What an open builds, in the real program: a project holding a component of every embedded type (in
// groups, with names, icons, addresses, links and values) is opened through the login's path and the
// model it gives (every component's class, hooks, parameters in their order and descriptor, the look-ups, the
// type lists, the gateways and users) is compared with tests/fixtures/open/model.json, written by the
// program as it was before its open was made faster (ZEL_WRITE_GOLDEN=1 writes it again).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { startApp, program, mainWindowReady, makeHome } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const GOLDEN = path.resolve(__dirname, '..', 'fixtures', 'open', 'model.json');

// Two components of every type, the second inside a group, with the values a file holds.
function projectText(types) {
  const comps = [];
  let uid = 100;
  const appId = (n) => '01HZX' + String(n).padStart(21, '0');
  const group = { UId: String(uid++), type: 'group', name: 'Floor', gateway: 'zel-ghost', pemuComponentId: appId(0) };
  comps.push(group);
  types.forEach((type, i) => {
    for (const inGroup of [false, true]) {
      const rec = { UId: String(uid), type, name: `${type} ${i}${inGroup ? ' b' : ''}`, gateway: 'zel-ghost',
        pemuComponentId: appId(uid), UUID: `00000000-0000-4000-8000-${String(uid).padStart(12, '0')}`,
        icons: [{ srcId: 'app/resource/0', iconsPanId: 'app/resource/0', status: 0, position: { x: -100, y: 0 } }],
        'knx/write-address': `1/2/${uid % 200}`, note: `Note ${uid}`, value: uid % 7 };
      if (inGroup) rec.parentUId = group.UId;
      if (uid % 5 === 0) rec.iconsLinkToComponentUID = String(uid - 1);
      comps.push(rec);
      uid++;
    }
  });
  return JSON.stringify({ Application: { version: '3.1', pemuProjectId: 'PROJECT', projectUUID: 'PROJECT-UUID' },
    Gateways: [{ UId: '7', name: 'KNX line', protocol: 'knx' }], Components: comps,
    Users: [{ name: 'admin', password: crypto.createHash('md5').update('Secret-1').digest('hex'), pemuUserId: 'U1', pemuUiId: 'UI1' }] });
}

// The model after the open as plain data: nodes as their UIds, functions as their names, app ids made
// since the load as "new".
const SNAPSHOT = `
  var m = zelManager, root = m.getComponentsRoot();
  // ids the built-in components get new for every project
  var fresh = function (t) {
    return t.replace(/\\b(?!00000000)[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\b/g, '<new uuid>')
      .replace(/\\b(?!01HZX)[0-9A-HJKMNP-TV-Z]{26}\\b/g, '<new ulid>');
  };
  var plain = function (v) {
    return JSON.parse(JSON.stringify(v, function (k, x) {
      if (k === 'HTMLViewReference') return undefined;
      if (x instanceof Node) return '<node ' + (x.data && x.data.UId !== undefined ? x.data.UId : x.data && x.data.id) + '>';
      if (typeof x === 'function') return '<function>';
      if (typeof x === 'string') return fresh(x);
      return x;
    }));
  };
  var components = [];
  root.walk(function (n) {
    if (n === root) return;
    var c = n.data;
    components.push({ depth: n.getDeep(), UId: c.UId, UUID: typeof c.UUID === 'string' ? fresh(c.UUID) : c.UUID, type: c.type, parentUId: c.parentUId,
      proto: Object.getPrototypeOf(c) === Component.prototype ? 'Component' : Object.getPrototypeOf(c).constructor.name,
      hooks: Object.keys(c).filter(function (k) { return typeof c[k] === 'function'; }).sort(),
      data: plain(c.m_Data), descriptor: plain(c.m_oDescriptor.encodeJSON()),
      byUid: m.getComponentByUid(c.UId) === n, byUUID: m.getComponentByUUID(c.UUID) === n });
  });
  var lists = {};
  Object.keys(application.typeNodes || {}).sort().forEach(function (t) { lists[t] = application.typeNodes[t].map(function (n) { return n.data.UId; }); });
  return { components: components, creation: m.m_aComponentsByCreation.map(function (n) { return n.data.UId; }), typeLists: lists,
    gateways: m.getGateways().map(function (n) { return plain(n.data.encodeJSON()); }),
    users: m.getUsers().map(function (n) { return n.data.name; }), selectedGateway: m.getSelectGateway() && m.getSelectGateway().data.UId,
    project: { pemuProjectId: m.pemuProjectId, projectUUID: m.projectUUID } };`;

test('an open builds the same model as before', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const file = path.join(home.dir, 'open.zel');
  const app = await startApp({ home });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const types = await d.executeScript('return Object.keys(zelManager.m_oComponentTypes).sort()');
    assert.ok(types.length > 40, 'the embedded types are listed');
    const s = await d.executeScript('return JSON.parse(zelDesk.saveProject(arguments[0], arguments[1], "", ""))', projectText(types), file);
    assert.equal(s.status, 'ok');
    const ok = await d.executeScript(`return application.openLoggedIn({ project: { projectName: 'open.zel', projectPath: arguments[0] }, user: 'admin' });`, file);
    assert.equal(ok, true);
    const got = await d.executeScript(SNAPSHOT);
    assert.ok(got.components.length >= 1 + 2 * types.length, 'every record read');
    if (process.env.ZEL_WRITE_GOLDEN === '1') {
      fs.mkdirSync(path.dirname(GOLDEN), { recursive: true });
      // a line a component, so that a difference reads as one
      const { components, ...rest } = got;
      fs.writeFileSync(GOLDEN, '{"components": [\n' + components.map((c) => JSON.stringify(c)).join(',\n') + '\n],\n' +
        JSON.stringify(rest).slice(1) + '\n');
    }
    const want = JSON.parse(fs.readFileSync(GOLDEN, 'utf8'));
    assert.deepEqual(got.components.map((c) => c.UId), want.components.map((c) => c.UId));
    for (let i = 0; i < want.components.length; i++) assert.deepEqual(got.components[i], want.components[i], `component ${want.components[i].UId}`);
    assert.deepEqual(got, want);
  } finally {
    await app.stop();
    home.remove();
  }
});
