'use strict';
// A component of a core type put on a gateway gets that protocol's parameters with their defaults,
// once: values already there stay.
const test = require('node:test');
const assert = require('node:assert/strict');
const { generatedTypeFiles } = require('./harness');
const { panelsPage } = require('../panels/helpers');

const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

async function typesPage() {
  const { files } = await generatedTypeFiles();
  const p = await panelsPage({ files });
  p.w.eval(`TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return _D(t); },
    model: function () { return window.zelManager; }, panels: function () { return window.componentPanels; } });`);
  return p;
}

const MODBUS_SWITCH = {
  'modbustcp/read-unit-id': 0, 'modbustcp/write-unit-id': 0, 'modbustcp/read-function-id': 3, 'modbustcp/write-function-id': 6,
  'modbustcp/read-register-start': 0, 'modbustcp/read-register-count': 1, 'modbustcp/read-bit-start': -1,
  'modbustcp/read-bit-count': 0, 'modbustcp/transform-type': 1, 'modbustcp/min': 0, 'modbustcp/max': 1, 'modbustcp/multiplier': 1.0,
};

test('each core type takes its gateway protocol defaults', async () => {
  const p = await typesPage();
  const cases = [
    { type: 'switch', protocol: 'ghost', want: { 'ghost/virtual-feedback': true, 'ghost/default': '', 'ghost/relation/on': '', 'ghost/relation/off': '' } },
    { type: 'info', protocol: 'ghost', want: { 'ghost/virtual-feedback': true, 'ghost/default': '' } },
    { type: 'info', protocol: 'gui', want: { 'gui/datatype': '', 'gui/datarecording': false, 'gui/incremental': false, 'gui/label': 'text' } },
    { type: 'switch', protocol: 'knx', want: { 'knx/write-address': '//', 'knx/feedback-address': '//', 'knx/readonchange-address': '//',
      'knx/virtual-feedback': false, 'knx/read-init': true } },
    { type: 'switch', protocol: 'zel', want: { 'zel/parameter-id': '0' } },
    { type: 'info', protocol: 'zel', want: { 'zel/parameter-id': '0' } },
    { type: 'switch', protocol: 'modbustcp', want: MODBUS_SWITCH },
  ];
  const problems = [];
  for (const c of cases) {
    const gw = p.app.addGateway({ name: c.protocol, protocol: c.protocol });
    const node = p.app.addComponent({ type: c.type, gateway: String(gw.data.UId) }, p.model.getComponentsRoot());
    const d = node.data;
    assert.equal(d.getParamVal('ghost/userdata'), '', `${c.type} on ${c.protocol}: user data`);
    for (const [k, v] of Object.entries(c.want)) {
      if (JSON.stringify(plain(d.getParamVal(k))) !== JSON.stringify(v)) problems.push(`${c.type}/${c.protocol}: ${k} = ${JSON.stringify(plain(d.getParamVal(k)))}, want ${JSON.stringify(v)}`);
    }
  }
  assert.deepEqual(problems, []);
});
