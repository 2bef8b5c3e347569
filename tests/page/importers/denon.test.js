'use strict';
// The Denon AVR importer on the real model: the zones of its declaration on a "denonavr" gateway,
// found again by address and port; the global importer object goes with its dialog.
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('./helpers');

test('Denon AVR: zones with their commands; the same receiver reuses its gateway, another gets one', async () => {
  const p = await importPage();
  const w = p.w;
  const runs = [['10.0.0.5', '23'], ['10.0.0.5', '23'], ['10.0.0.5', '2323']];
  for (const [ip, port] of runs) {
    p.open('parsers/denon/denon.js');
    assert.equal(typeof w.project, 'object', 'the importer object while the dialog is open');
    const inputs = p.dialog().find('input.importer-input');
    w.jQuery(inputs[0]).val(` ${ip} `).trigger('change');
    w.jQuery(inputs[1]).val(port).trigger('change');
    p.ok();
    assert.equal(w.project, undefined, 'gone with the dialog');
    await p.finished();
  }
  const gws = p.m.getGatewaysByProtocol('denonavr');
  assert.deepEqual(JSON.parse(JSON.stringify(gws.map((g) => [g.data.getName(), g.data.getParamVal('denonavr/address'), g.data.getParamVal('denonavr/port')]))),
    [['Denon AVR', '10.0.0.5', '23'], ['Denon AVR', '10.0.0.5', '2323']]);
  const tree = p.tree(['ghost/userdata']);
  assert.deepEqual(tree.slice(0, 4), ['group Denon AVR', '  group Main zone', '    switch Power userdata={"command":"PW","parameter":"ON"}',
    '    slider Volume userdata={"command":"MV","parameter":""}']);
  assert.equal(tree.filter((l) => l === 'group Denon AVR').length, 3, 'each run adds its tree');
  const first = p.m.getComponentsRoot().children.find((n) => n.data.getParamVal('name') === 'Denon AVR');
  assert.equal(first.children[0].children[0].data.getParamVal('gateway').data, gws[0].data, 'on the receiver\'s gateway');
});
