'use strict';
// End to end in the real window: a project built in the boot page's own model, saved through zelDesk and
// the host into an SQLite project file, loads back into an equal model.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, makeHome, program } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

// Runs in the page: two models built from the same seed, the first saved through zelDesk and the host,
// the second read from the project.data the host wrote when it opened the file. The page's own model
// instance stays untouched.
const pageScript = `
  const file = arguments[0];
  const seeded = (seed) => { let a = seed >>> 0; return (bytes) => { for (let i = 0; i < bytes.length; i++) {
    a = (a + 0x6d2b79f5) >>> 0; let t = a; t = Math.imul(t ^ (t >>> 15), t | 1); t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    bytes[i] = ((t ^ (t >>> 14)) >>> 0) & 0xff; } return bytes; }; };
  ZelIds.setClock(() => 1767323045678);
  const fresh = () => {
    ZelIds.setRandom(seeded(1));
    const m = new Model({ version: '7.4.2', skin: { HasPemu: false, IconsPan: [] }, componentTypes: ['dimmer'] });
    m.addUser('admin', undefined, { translate: (t) => t });
    ProjectJSON.addBuiltIns(m, { translate: (t) => t });
    return m;
  };
  const m = fresh();
  const gw = m.addGateway(); gw.data.addParamVal('enabled', true); gw.data.setName('KNX ünïcode €'); gw.data.setProtocol('knx');
  const group = m.addComponent(undefined, undefined, undefined, 'group'); group.data.addParamVal('name', 'Living');
  const lamp = m.addComponent(undefined, group, undefined, 'dimmer');
  lamp.data.addParamVal('name', 'Lamp 😀'); lamp.data.addParamVal('gateway', gw); lamp.data.addParamVal('knx/write-address', '1/2/3');
  const unknown = { UId: 40, type: 'future-type', UUID: 'u-40', name: 'kept', deep: { a: [1, { b: null }] } };
  ProjectJSON.read(m, JSON.stringify({ Components: [unknown] }));
  m.path = file;
  const out = ProjectJSON.write(m, { desk: zelDesk });
  const data = zelDesk.applicationPath() + '/data/project/project.data';
  zelDesk.writeFileAbsolute(data, out.text);
  const saved = JSON.parse(zelDesk.saveProject(out.text, file, '', ''));
  zelDesk.clearProject();
  const cleared = zelDesk.readAbsoluteFile(data);
  const loaded = zelDesk.loadProject(file, '', '');
  const text = zelDesk.readAbsoluteFile(data);
  const m2 = fresh();
  ProjectJSON.read(m2, text, { path: loaded.path });
  const again = ProjectJSON.write(m2, { desk: zelDesk });
  return { saved, loaded, cleared, text1: out.text, stored: text, text2: again.text,
    pageModelUntouched: zelManager !== m && zelManager !== m2 && model.instance === zelManager };
`;

test('a project saved into a project file loads back into an equal model', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const app = await startApp({ home });
  try {
    const file = path.join(home.dir, 'house.zel');
    const r = await app.driver.executeScript(pageScript, file);
    assert.equal(r.saved.status, 'ok', JSON.stringify(r.saved));
    assert.equal(r.cleared, '', 'clearProject empties the working copy');
    assert.equal(r.loaded.status, 'ok', JSON.stringify(r.loaded));
    assert.ok(fs.statSync(file).size > 0);
    assert.equal(r.stored, r.text1, 'the host keeps the project JSON verbatim');
    assert.equal(r.text2, r.text1, 'the loaded model writes the same project');
    assert.ok(r.pageModelUntouched);
    const doc = JSON.parse(r.text2);
    assert.equal(doc.Components.find((c) => c.UId === 12).name, 'Lamp 😀');
    assert.deepEqual(doc.Components.find((c) => c.UId === 40).deep, { a: [1, { b: null }] });
    assert.equal(doc.Gateways.find((g) => g.name === 'KNX ünïcode €').protocol, 'knx');
  } finally {
    await app.stop();
    home.remove();
  }
});
