'use strict';
// The converter and topic windows over the booted page's model: edits stored in the project when
// the window closes (through ToolWindows, as the menu calls it).
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('../importers/helpers');
const path = require('node:path');
const { load, settle, until } = require('../harness');

const JSTREE = path.resolve(__dirname, '..', '..', '..', 'node_modules', 'jstree', 'dist', 'jstree.min.js');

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

// The w2ui grid of converter table i: its shown rows as cell texts, and the user's steps on it.
function converterGrid(p, i) {
  const name = p.w.convert_knx_rs485.TABLES[i].grid;
  const g = {
    name,
    grid: () => p.w.w2ui[name],
    rows: () => [...p.w.document.querySelectorAll(`#grid_${name}_records tr.w2ui-record`)]
      .map((tr) => [0, 1, 2].map((c) => tr.querySelector(`td[col="${c}"]`).textContent)),
    cell: (row, col) => p.w.document.querySelectorAll(`#grid_${name}_records tr.w2ui-record`)[row].querySelector(`td[col="${col}"] > div`),
    // a tick in the select column of the shown row
    tick: (row) => p.w.document.querySelectorAll(`#grid_${name}_frecords tr.w2ui-record td.w2ui-col-select > div`)[row].click(),
    // a toolbar button: what its inline click handler calls (jsdom runs no inline handlers)
    button: (id) => {
      assert.ok(p.w.document.querySelector(`#tb_${name}_toolbar_item_${id} .w2ui-button`), id);
      g.grid().toolbar.click(id, new p.w.MouseEvent('click'));
    },
    search: (text) => p.w.jQuery(p.w.document.querySelector(`.kr-search[data-table="${i}"]`)).val(text).trigger('input'),
    // a double click (two clicks) on the cell opens its editor
    edit: async (row, col) => {
      const cell = g.cell(row, col);
      cell.click();
      cell.click();
      let input;
      await until(() => (input = p.w.document.querySelector(`#grid_${name}_records .w2ui-editable .w2ui-input`)) && p.w.document.activeElement === input);
      return input;
    },
    // the text typed is kept when the editor loses focus
    type: async (row, col, text, leave = true) => {
      const input = await g.edit(row, col);
      input.value = text;
      if (leave) { input.blur(); await settle(); }
      return input;
    },
  };
  return g;
}

test('RS485/KNX rules: a missing gateway is reset, rows are added, edited, searched and two selected ones removed', async () => {
  const p = await mounted('tools/convert_knx_rs485.js', 'convert_knx_rs485', 'knxRs485');
  const knx = p.w.application.addGateway({ protocol: 'knx2', name: 'Knx' });
  const rows = [1, 2, 3].map((n) => ({ knxData: { type: 'Response', groupAddress: `1/1/${n}`, bytes: `0x0${n}` }, rs485Data: { bytes: `0x6${n}` } }));
  p.m.Rules.knx_rs485 = { gateways: { knx: { gatewayId: knx.data.UId }, serialRs485: { gatewayId: 'gone' } }, knxToRs485: rows, rs485ToKnx: [] };
  p.mount();
  assert.equal(p.q('.kr-knx-gateway')[0].value, String(knx.data.UId));
  assert.equal(p.q('.kr-rs485-gateway')[0].value, '');
  const first = converterGrid(p, 0), second = converterGrid(p, 1);
  assert.deepEqual(first.rows(), [['1/1/1', '0x01', '0x61'], ['1/1/2', '0x02', '0x62'], ['1/1/3', '0x03', '0x63']]);
  // search
  first.search('0x62');
  assert.deepEqual(first.rows(), [['1/1/2', '0x02', '0x62']]);
  assert.equal(p.q('.kr-search[data-table="0"]')[0].value, '0x62', 'the search field keeps its text while the grid redraws');
  first.search('');
  assert.equal(first.rows().length, 3);
  // two selected rows removed, both
  first.tick(0);
  first.tick(2);
  assert.equal(first.grid().getSelection().length, 2);
  first.button('kr-remove');
  assert.deepEqual(first.rows(), [['1/1/2', '0x02', '0x62']]);
  // a new row of the other table, edited
  second.button('kr-add');
  assert.deepEqual(second.rows(), [['', '', '']]);
  await second.type(0, 0, '0x63,0x69');
  await second.type(0, 1, '2/0/1');
  assert.deepEqual(second.rows(), [['0x63,0x69', '2/0/1', '']]);
  // the edited row is found by its new text
  second.search('2/0');
  assert.deepEqual(second.rows(), [['0x63,0x69', '2/0/1', '']]);
  assert.equal(p.w.ToolWindows.storeConverterRules(p.$el), true);
  assert.deepEqual(p.plain(p.m.Rules.knx_rs485), {
    gateways: { knx: { gatewayId: knx.data.UId }, serialRs485: { gatewayId: null } },
    knxToRs485: [rows[1]],
    rs485ToKnx: [{ knxData: { type: 'Write', groupAddress: '2/0/1', bytes: '' }, rs485Data: { bytes: '0x63,0x69' } }],
  });
  assert.equal(p.q('.kr-table').length, 0, 'the window is emptied');
  assert.equal(p.w.w2ui[first.name], undefined, 'the grids are gone with the window');
  assert.equal(p.w.w2ui[second.name], undefined);
});

test('RS485/KNX rules: text that looks like markup shows and stays as text; a cell still open keeps what was typed', async () => {
  const p = await mounted('tools/convert_knx_rs485.js', 'convert_knx_rs485', 'knxRs485');
  const marked = '1/1/<b>1</b>';
  p.m.Rules.knx_rs485 = { knxToRs485: [{ knxData: { type: 'Response', groupAddress: marked, bytes: '"><i>x</i>' }, rs485Data: { bytes: '0x61' } }] };
  p.mount();
  const g = converterGrid(p, 0);
  assert.deepEqual(g.rows(), [[marked, '"><i>x</i>', '0x61']]);
  assert.equal(p.q('.kr-grid b, .kr-grid i:not([class])').length, 0, 'no markup from the rules');
  // the editor opens on the text itself and leaving it unchanged changes nothing
  const input = await g.edit(0, 0);
  assert.equal(input.value, marked);
  input.blur();
  await settle();
  assert.deepEqual(g.rows(), [[marked, '"><i>x</i>', '0x61']]);
  // another cell typed and the window closed while its editor is open
  await g.type(0, 2, '0x70', false);
  p.w.ToolWindows.storeConverterRules(p.$el);
  assert.deepEqual(p.plain(p.m.Rules.knx_rs485.knxToRs485), [{ knxData: { type: 'Response', groupAddress: marked, bytes: '"><i>x</i>' }, rs485Data: { bytes: '0x70' } }]);
});

test('RS485/KNX rules: a window mounted again over a stale one replaces its grids', async () => {
  const p = await mounted('tools/convert_knx_rs485.js', 'convert_knx_rs485', 'knxRs485');
  p.m.Rules.knx_rs485 = { knxToRs485: [{ knxData: { groupAddress: '1/1/1' } }] };
  p.mount();
  // a second window of the same grids' names, without the first one closed
  const other = p.w.jQuery('<div>').appendTo(p.w.document.body)[0];
  p.w.convert_knx_rs485.mount(other);
  const g = converterGrid(p, 0);
  assert.equal(g.grid().box, other.querySelector('.kr-grid'));
  assert.deepEqual(g.rows(), [['1/1/1', '', '']]);
});

// The jsTree of the topics window: its entries as [level, text], and the user's steps on it.
function topicsTree(p) {
  const $ = p.w.jQuery;
  const anchor = (text) => [...p.q('.mq-tree .jstree-anchor')].find((a) => a.textContent === text);
  return {
    items: () => [...p.q('.mq-tree .jstree-anchor')].map((a) => [Number(a.getAttribute('aria-level')), a.textContent]),
    click: (text) => anchor(text).click(),
    key: (text, which) => $(anchor(text)).trigger($.Event('keydown', { which, keyCode: which })),
    menu: (text, label) => {
      $(anchor(text)).trigger($.Event('contextmenu', { pageX: 10, pageY: 10 }));
      const a = [...p.w.document.querySelectorAll('.vakata-context a')].find((x) => x.textContent.trim() === label);
      assert.ok(a, `menu entry ${label}`);
      $(a).trigger('click');
    },
    topic: () => p.q('.mq-topic-text')[0].textContent,
    // jsTree loads an empty tree a moment later
    ready: () => until(() => p.q('.mq-tree')[0].getAttribute('aria-busy') === 'false'),
  };
}

test('public topics: components added from the selection, renamed with F2, removed and grouped from the menu, stored with the format', async () => {
  const p = await mounted('tools/export_public_components.js', 'export_public_components', 'mqttTopics');
  load(p.w, JSTREE);
  const g = p.add('group', { name: 'House' });
  p.add('switch', { name: 'Lamp' }, g);
  p.add('info', { name: 'Temp <b>x</b>' }, g);
  p.w.application.selectComponent(g);
  p.mount();
  const t = topicsTree(p);
  await t.ready();
  p.w.jQuery(p.q('.mq-format')).val('halvec/%PREFIX%/%COMPONENT%/%ACTION%').trigger('input');
  p.q('.mq-add')[0].click();
  assert.deepEqual(t.items(), [[1, 'House'], [2, 'Lamp'], [2, 'Temp <b>x</b>']]);
  assert.equal(p.q('.mq-tree b').length, 0, 'names enter as text');
  t.click('Lamp');
  assert.equal(t.topic(), 'halvec/%PREFIX%/House.Lamp/%ACTION%');
  // F2 renames in the "Edit" window, the topic beside the tree follows
  t.key('Lamp', 113);
  const $edit = p.w.jQuery('.mq-edit');
  assert.equal($edit.dialog('option', 'title'), 'Edit');
  assert.equal($edit.find('.mq-edit-text').val(), 'Lamp');
  $edit.find('.mq-edit-text').val('Ceiling <i>1</i>').trigger(p.w.jQuery.Event('keydown', { key: 'Enter' }));
  assert.equal(p.w.jQuery('.mq-edit').length, 0, 'the Edit window closes');
  assert.deepEqual(t.items(), [[1, 'House'], [2, 'Ceiling <i>1</i>'], [2, 'Temp <b>x</b>']]);
  assert.equal(p.q('.mq-tree i:not(.jstree-icon)').length, 0, 'a new text enters as text');
  assert.equal(t.topic(), 'halvec/%PREFIX%/House.Ceiling <i>1</i>/%ACTION%');
  // a changed format changes the topic shown
  p.w.jQuery(p.q('.mq-format')).val('x/%COMPONENT%').trigger('input');
  assert.equal(t.topic(), 'x/House.Ceiling <i>1</i>');
  p.w.jQuery(p.q('.mq-format')).val('halvec/%PREFIX%/%COMPONENT%/%ACTION%').trigger('input');
  // context menu: remove "Temp", add a group into "House"
  t.menu('Temp <b>x</b>', 'Remove');
  assert.deepEqual(t.items(), [[1, 'House'], [2, 'Ceiling <i>1</i>']]);
  t.menu('House', 'Add group');
  assert.deepEqual(t.items(), [[1, 'House'], [2, 'Ceiling <i>1</i>'], [2, 'New group']]);
  t.click('House');
  assert.equal(t.topic(), '', 'a group has no topic');
  p.w.ToolWindows.storeMqttTopics(p.$el);
  const saved = p.plain(p.m.MQTT_Topics.toJSON());
  assert.equal(saved.format, 'halvec/%PREFIX%/%COMPONENT%/%ACTION%');
  // (the model's setTree gives every leaf a topic, the empty new group too)
  const made = saved.tree[0].items[0].items.pop();
  assert.deepEqual([made.id, made.type, made.text, made.items], ['', 'group', 'New group', []]);
  assert.deepEqual(saved.tree[0].items, [{ id: String(g.data.UId), type: 'group', text: 'House', topic: '', items: [
    { id: String(g.children[0].data.UId), type: 'component', text: 'Ceiling <i>1</i>', topic: 'halvec/%PREFIX%/House.Ceiling <i>1</i>/%ACTION%', items: [] }] }]);
  assert.equal(p.q('.mq-tree').length, 0, 'the window is emptied');
  // opened again, the window shows what was stored
  p.mount();
  await t.ready();
  assert.deepEqual(t.items(), [[1, 'House'], [2, 'Ceiling <i>1</i>'], [2, 'New group']]);
});

test('public topics: F2 without a selected entry and an empty new text change nothing', async () => {
  const p = await mounted('tools/export_public_components.js', 'export_public_components', 'mqttTopics');
  load(p.w, JSTREE);
  p.m.MQTT_Topics.setTree([{ id: 'root', type: 'group', text: 'root', items: [{ id: '7', type: 'component', text: 'Pump', topic: '', items: [] }] }]);
  const w = p.mount();
  const t = topicsTree(p);
  await t.ready();
  assert.equal(w.edit(), null, 'nothing selected, no Edit window');
  t.click('Pump');
  t.key('Pump', 113);
  p.w.jQuery('.mq-edit .mq-edit-text').val('  ').trigger(p.w.jQuery.Event('keydown', { key: 'Enter' }));
  assert.deepEqual(t.items(), [[1, 'Pump']]);
});
