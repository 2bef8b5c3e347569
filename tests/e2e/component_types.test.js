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
  return {
    ids: componentTypes.ids(),
    modelKnows: zelManager.isKnownComponentType('wait'),
    group: group && group.data.encodeJSON(),
    refused: refused === undefined,
    kept: kept && kept.data.encodeJSON(),
    wait: wait,
    globals: typeof window.onInitComponent + ' ' + typeof window.onInitMainframeComponent
  };
`;

test('the embedded type list reaches the page and only its types are built', { skip: missing }, async () => {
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
  } finally {
    await app.stop();
  }
});
