'use strict';
// The creation loader of an SNMP request on the boot page, with the real loader window: its cancel
// button closes its own level only and ends the exchange (later messages are only acknowledged, the
// silence limit is off); a finished exchange closes its level and leaves another one open.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { valuesPage } = require('../values/helpers');

async function snmpPage() {
  const p = await valuesPage();
  const w = p.w;
  const sent = [];
  w.QT.zel.isConnect = () => true;
  w.QT.abortLoading = () => sent.push('abort');
  w.zelDesk.sendParameterValue = (uid, type, text) => sent.push(JSON.parse(text));
  const b64 = (o) => Buffer.from(JSON.stringify(o)).toString('base64');
  const answer = (command, message, seq) => w.QT.updateParameterFromLogicChannel({ ParameterID: '999997', frameScope: 'Write',
    value: JSON.stringify({ plugin: 'SNMP', command, sender: 'ZEL_Logic', receiver: 'ZEL_Manager', message: b64(message), seq }) });
  const acks = () => sent.filter((e) => e.parameters).map((e) => JSON.parse(Buffer.from(e.parameters, 'base64').toString()))
    .filter((x) => x.cmd === 'ack').map((x) => x.args.seq);
  const loader = w.presenter.getWindow('loader');
  const gw = w.application.addGateway({ protocol: 'snmp', name: 'Rack', 'snmp/ip': '10.1.1.1' });
  const names = () => w.zelManager.getComponentsRoot().children.map((n) => n.data.getParamVal('name'));
  const part = (name) => ({ part: 1, nodes: [{ type: 'group', name }] });
  return { ...p, w, sent, answer, acks, loader, gw, names, part, requests: w.GatewayRequests.instance };
}

test('cancel closes the creation loader\'s level only and ends the exchange', async () => {
  const s = await snmpPage();
  s.w.jQuery(s.w.document).trigger('app/load/begin', ['Other work']);
  assert.equal(s.requests.refreshComponents(s.gw), true);
  assert.equal(s.loader.type.level, 2);
  s.w.jQuery('#loader .zm-loader-cancel').trigger('click');
  assert.deepEqual(s.sent.filter((x) => x === 'abort'), ['abort'], 'the loader\'s own cancel runs');
  assert.equal(s.loader.type.level, 1, 'the other work keeps its level');
  assert.equal(s.loader.isOpen(), true);
  assert.equal(s.requests.timer, undefined, 'no silence limit runs');
  s.answer('create_component', s.part('Late'), 3);
  assert.ok(!s.names().includes('Late'), 'a message after cancel is not applied');
  assert.deepEqual(s.acks(), [3], 'but acknowledged');
});

test('a finished exchange closes its level; its cancel binding goes with it', async () => {
  const s = await snmpPage();
  s.w.jQuery(s.w.document).trigger('app/load/begin', ['Other work']);
  s.requests.refreshComponents(s.gw);
  s.answer('create_component', s.part('Rack devices'), 1);
  s.answer('done', { parts: 1, errors: [] }, 2);
  assert.ok(s.names().includes('Rack devices'));
  assert.equal(s.loader.type.level, 1);
  assert.equal(s.requests.timer, undefined);
  s.w.jQuery('#loader .zm-loader-cancel').trigger('click');
  assert.equal(s.loader.type.level, 0, 'the other level alone closes');
  assert.deepEqual(s.acks(), [1, 2]);
});
