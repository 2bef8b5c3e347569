'use strict';
// The converter and topic windows over the booted page's model: edits stored in the project when
// the window closes (through ToolWindows, as the menu calls it).
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('../importers/helpers');
const { load } = require('../harness');

async function mounted(script, global, key) {
  const p = await importPage();
  load(p.w, 'tools/ToolWindows.js');
  load(p.w, script);
  const $el = p.w.jQuery('<div>').appendTo(p.w.document.body);
  const body = p.w.jQuery('<div>').attr('data-tool', key).appendTo($el)[0];
  p.mount = () => p.w[global].mount(body);
  p.$el = $el;
  p.q = (s) => body.querySelectorAll(s);
  p.plain = (v) => JSON.parse(JSON.stringify(v));
  return p;
}

test('RS485/KNX rules: a missing gateway is reset, rows are added, edited, searched and two selected ones removed', async () => {
  const p = await mounted('tools/convert_knx_rs485.js', 'convert_knx_rs485', 'knxRs485');
  const knx = p.w.application.addGateway({ protocol: 'knx2', name: 'Knx' });
  const rows = [1, 2, 3].map((n) => ({ knxData: { type: 'Response', groupAddress: `1/1/${n}`, bytes: `0x0${n}` }, rs485Data: { bytes: `0x6${n}` } }));
  p.m.Rules.knx_rs485 = { gateways: { knx: { gatewayId: knx.data.UId }, serialRs485: { gatewayId: 'gone' } }, knxToRs485: rows, rs485ToKnx: [] };
  const w = p.mount();
  assert.equal(p.q('.kr-knx-gateway')[0].value, String(knx.data.UId));
  assert.equal(p.q('.kr-rs485-gateway')[0].value, '');
  const table = (i) => [...p.q(`.kr-table[data-table="${i}"] tbody tr`)].map((tr) => [...tr.querySelectorAll('.kr-cell')].map((c) => c.value));
  assert.deepEqual(table(0), [['1/1/1', '0x01', '0x61'], ['1/1/2', '0x02', '0x62'], ['1/1/3', '0x03', '0x63']]);
  // search
  p.w.jQuery(p.q('.kr-table[data-table="0"] .kr-search')).val('0x62').trigger('input');
  assert.deepEqual(table(0), [['1/1/2', '0x02', '0x62']]);
  p.w.jQuery(p.q('.kr-table[data-table="0"] .kr-search')).val('').trigger('input');
  // two selected rows removed
  const boxes = p.q('.kr-table[data-table="0"] .kr-select');
  boxes[0].checked = true;
  boxes[2].checked = true;
  p.q('.kr-table[data-table="0"] .kr-remove')[0].click();
  assert.deepEqual(table(0), [['1/1/2', '0x02', '0x62']]);
  // a new row of the other table, edited
  p.q('.kr-table[data-table="1"] .kr-add')[0].click();
  const cells = p.q('.kr-table[data-table="1"] .kr-cell');
  p.w.jQuery(cells[0]).val('0x63,0x69').trigger('change');
  p.w.jQuery(cells[1]).val('2/0/1').trigger('change');
  assert.equal(p.w.ToolWindows.storeConverterRules(p.$el), true);
  assert.deepEqual(p.plain(p.m.Rules.knx_rs485), {
    gateways: { knx: { gatewayId: knx.data.UId }, serialRs485: { gatewayId: null } },
    knxToRs485: [rows[1]],
    rs485ToKnx: [{ knxData: { type: 'Write', groupAddress: '2/0/1', bytes: '' }, rs485Data: { bytes: '0x63,0x69' } }],
  });
  assert.equal(p.q('.kr-table').length, 0, 'the window is emptied');
});

test('public topics: components added from the selection, renamed with F2, removed, stored with the format', async () => {
  const p = await mounted('tools/export_public_components.js', 'export_public_components', 'mqttTopics');
  const g = p.add('group', { name: 'House' });
  p.add('switch', { name: 'Lamp' }, g);
  p.add('info', { name: 'Temp' }, g);
  p.w.application.selectComponent(g);
  p.mount();
  p.w.jQuery(p.q('.mq-format')).val('halvec/%PREFIX%/%COMPONENT%/%ACTION%').trigger('input');
  p.q('.mq-add')[0].click();
  const items = () => [...p.q('.mq-item')].map((i) => [i.getAttribute('data-path'), i.textContent]);
  assert.deepEqual(items(), [['0', 'House'], ['0.0', 'Lamp'], ['0.1', 'Temp']]);
  p.q('.mq-item')[1].click();
  assert.equal(p.q('.mq-topic-text')[0].textContent, 'halvec/%PREFIX%/House.Lamp/%ACTION%');
  // F2 renames in the "Edit" window
  p.w.jQuery(p.q('.mq-tree')).trigger(p.w.jQuery.Event('keydown', { key: 'F2' }));
  const $edit = p.w.jQuery('.mq-edit');
  assert.equal($edit.dialog('option', 'title'), 'Edit');
  $edit.find('.mq-edit-text').val('Ceiling').trigger(p.w.jQuery.Event('keydown', { key: 'Enter' }));
  assert.equal(p.q('.mq-topic-text')[0].textContent, 'halvec/%PREFIX%/House.Ceiling/%ACTION%');
  // context menu: remove "Temp"
  p.w.jQuery(p.q('.mq-item')[2]).trigger('contextmenu');
  p.w.jQuery(p.q('.mq-menu [data-action="remove"]')).trigger('click');
  assert.deepEqual(items(), [['0', 'House'], ['0.0', 'Ceiling']]);
  p.w.ToolWindows.storeMqttTopics(p.$el);
  const saved = p.plain(p.m.MQTT_Topics.toJSON());
  assert.equal(saved.format, 'halvec/%PREFIX%/%COMPONENT%/%ACTION%');
  assert.deepEqual(saved.tree[0].items, [{ id: String(g.data.UId), type: 'group', text: 'House', topic: '', items: [
    { id: String(g.children[0].data.UId), type: 'component', text: 'Ceiling', topic: 'halvec/%PREFIX%/House.Ceiling/%ACTION%', items: [] }] }]);
  // opened again, the window shows what was stored
  p.mount();
  assert.deepEqual(items(), [['0', 'House'], ['0.0', 'Ceiling']]);
});
