'use strict';
// End to end in the real window: the boot page reads the list of embedded component types from the
// asset table and builds components only of those types, reading their scripts through the host.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, makeHome, program } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const pageScript = `
  const m = new Model({ version: '7.4.2', skin: { HasPemu: false, IconsPan: [] }, componentTypes: componentTypes.ids() });
  ProjectJSON.addBuiltIns(m, { translate: (t) => t, hooks: componentTypes.loadHooks() });
  const group = componentTypes.build({ type: 'group', name: 'Living' }, undefined, { model: m });
  const refused = componentTypes.build({ type: '../../project/assets/x' }, undefined, { model: m });
  const kept = componentTypes.build({ UId: 50, type: '../../project/assets/x', UUID: 'u-50', a: 1 }, undefined, { model: m, importing: true });
  const wait = m.getComponentByUid('zel-wait').data.encodeJSON();
  const knx3 = m.addGateway(); knx3.data.setProtocol('knx3'); knx3.data.setName('KNX');
  const point = componentTypes.build({ type: 'knxDatapoint', gateway: knx3 }, undefined, { model: m });
  const rf = new RequiredFields({ model: () => m, read: (p) => QT.readFile(p), translate: (t) => t });
  const issues = point ? rf.check(point.data).map((i) => rf.issueText(i)) : 'not built';
  return {
    ids: componentTypes.ids(),
    modelKnows: zelManager.isKnownComponentType('wait'),
    group: group && group.data.encodeJSON(),
    refused: refused === undefined,
    kept: kept && kept.data.encodeJSON(),
    wait: wait,
    globals: typeof window.onInitComponent + ' ' + typeof window.onInitMainframeComponent,
    issues: issues,
    installed: RequiredFields.instance instanceof RequiredFields
  };
`;

test('the embedded type list and rules reach the page; only listed types are built', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const app = await startApp({ home });
  try {
    const r = await app.driver.executeScript(pageScript);
    for (const id of ['group', 'wait', 'label', 'logic_zm_channel', 'logicdatatunnel', 'shell']) assert.ok(r.ids.includes(id), id);
    assert.equal(r.modelKnows, true);
    assert.equal(r.group.name, 'Living');
    assert.equal(r.group.history, false);
    assert.equal(r.refused, true);
    assert.deepEqual(r.kept, { UId: 50, type: '../../project/assets/x', UUID: 'u-50', a: 1 });
    assert.deepEqual(r.wait.descriptor.descriptions, { 0: 'Milliseconds', 1000: 'Seconds', 60000: 'Minutes' });
    assert.equal(r.globals, 'undefined function');
    assert.deepEqual(r.issues, ['DPT: Required', 'Write address: Required'], 'the embedded rules reach the page');
    assert.equal(r.installed, true);
  } finally {
    await app.stop();
  }
});
