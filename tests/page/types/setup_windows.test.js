'use strict';
// The set-up windows of the described types, opened from their panels in the presenter page with the
// real model, loader, TypeKit and properties panel: the players' set-up, the group's register
// assignment and the HTTP rules. Ok writes the checked values, Cancel and bad values write nothing.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { DIST, load } = require('../harness');
const { generatedTypeFiles } = require('./harness');
const { panelsPage } = require('../panels/helpers');

const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

async function setupPage() {
  const { files } = await generatedTypeFiles();
  const p = await panelsPage({ files: Object.assign({}, files,
    { 'declarations/catalogue.json': fs.readFileSync(path.join(DIST, 'declarations', 'catalogue.json'), 'utf8') }) });
  load(p.w, 'js/View/TypeSetupView.js');
  load(p.w, 'js/Presenter/Window-typeSetup.js');
  p.w.eval(`
    document.body.insertAdjacentHTML('beforeend', '<div id="typeSetup"></div>');
    window.__setup = new Window(new WindowTypeSetup({ model: function () { return zelManager; }, types: function () { return TypeKit; },
      panels: function () { return componentPanels; }, translate: function (t) { return _D(t); },
      components: function (types) { return application.getComponentsByType(types); } }), 'typeSetup');
    __setup.type.assignWindow(document.getElementById('typeSetup'));
    TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return _D(t); },
      model: function () { return window.zelManager; }, panels: function () { return window.componentPanels; },
      openWindow: function (id, node, params) { if (id === 'typeSetup') __setup.show(node, jQuery.extend({}, params, { node: node })); } });
  `);
  const add = (params, parent) => {
    const node = p.app.addComponent(typeof params === 'string' ? { type: params } : params, parent || p.model.getComponentsRoot());
    assert.ok(node, JSON.stringify(params));
    return node;
  };
  const $ = (sel) => p.w.$(sel);
  const win = () => p.w.$('#typeSetup');
  const open = (node, label, scope = '') => {
    p.panels.component(node);
    const $b = p.w.$(`#componentproperties ${scope} [zel-manager-setup]`).filter((i, e) => e.textContent === label);
    assert.equal($b.length, 1, `the panel has "${label}"`);
    $b.trigger('click');
    assert.equal(p.w.__setup.isOpen(), true, 'the window is open');
  };
  const field = (key) => win().find('.zm-setup-field').filter((i, e) => e.getAttribute('data-key') === key).find('.zm-setup-input');
  const type = (key, v) => field(key).val(v);
  const ok = () => win().find('.zm-setup-ok').trigger('click');
  const cancel = () => win().find('.zm-setup-cancel').trigger('click');
  const summary = () => win().find('.zm-setup-summary').text();
  const errors = () => [...win().find('.zm-setup-error')].map((e) => e.textContent).filter(Boolean);
  return Object.assign(p, { add, $, win, open, field, type, ok, cancel, summary, errors });
}

for (const t of [{ type: 'sonos', record: 'gui/sonoswizard' }, { type: 'wiim-player', record: 'gui/wiimwizard' }]) {
  test(`${t.type}: the player set-up edits its address and links, checks them, and writes only on Ok`, async () => {
    const p = await setupPage();
    const volume = p.add({ type: 'slider', name: 'Lounge volume' });
    const play = p.add({ type: 'switch', name: 'Lounge play' });
    p.add({ type: 'info-text', name: 'Lounge title' });
    const player = p.add({ type: t.type, name: 'Lounge' });
    const before = plain(player.data.encodeJSON ? player.data.encodeJSON() : {});
    p.open(player, 'Player set-up');
    assert.equal(p.win().closest('.k-window').find('.k-window-title').text(), 'Player set-up');
    assert.deepEqual([...p.win().find('.zm-setup-field label')].map((l) => l.textContent), ['IP address', 'Room', 'Volume', 'Play/Pause', 'Now playing']);
    assert.deepEqual([...p.field('gui/volume').find('option')].map((o) => o.textContent), ['None', 'Lounge volume'], 'only sliders offered');

    // Cancel after typing changes nothing
    p.type('gui/ip', '127.0.0.5');
    p.cancel();
    assert.equal(p.w.__setup.isOpen(), false);
    assert.equal(player.data.getParamVal('gui/ip'), '');
    if (before.UId) assert.deepEqual(plain(player.data.encodeJSON()), before, 'Cancel leaves the component as it was');

    // bad values: a clear error each, the window stays, nothing written
    const bad = [
      { name: 'no address', ip: '', want: 'IP address: Required' },
      { name: 'an address part above 255', ip: '192.168.1.256', want: 'IP address: Not an IP address or host name' },
      { name: 'three parts', ip: '10.0.1', want: 'IP address: Not an IP address or host name' },
      { name: 'markup', ip: '<img src=x onerror=alert(1)>', want: 'IP address: Not an IP address or host name' },
      { name: 'a space in a host name', ip: 'lounge player', want: 'IP address: Not an IP address or host name' },
    ];
    p.open(player, 'Player set-up');
    for (const c of bad) {
      p.type('gui/ip', c.ip);
      p.ok();
      assert.equal(p.w.__setup.isOpen(), true, c.name);
      assert.deepEqual(p.errors(), [c.want], c.name);
      assert.equal(player.data.getParamVal('gui/ip'), '', c.name);
      assert.equal(p.field('gui/ip').val(), c.ip, `${c.name}: the typed text stays`);
    }
    assert.equal(p.win().find('img').length, 0, 'typed markup stays text');
    // typing into the field takes its error away
    p.field('gui/ip').val('127.0.0.5')[0].dispatchEvent(new p.w.Event('input', { bubbles: true }));
    assert.deepEqual(p.errors(), []);
    assert.equal(p.summary(), '');

    // a link that went away while the window was open is refused
    p.type('gui/ip', '127.0.0.5');
    p.type('gui/room', 'Lounge <b>left</b>');
    p.type('gui/volume', String(volume.data.UId));
    p.type('gui/play', String(play.data.UId));
    p.field('gui/play').append(p.w.$('<option>').val('4711').text('gone')).val('4711');
    p.ok();
    assert.deepEqual(p.errors(), ['Play/Pause: Not a component of this list']);
    p.type('gui/play', String(play.data.UId));
    p.ok();
    assert.equal(p.w.__setup.isOpen(), false, 'Ok closes the window');
    const c = player.data;
    assert.deepEqual({ ip: c.getParamVal('gui/ip'), room: c.getParamVal('gui/room'), volume: c.getParamVal('gui/volume'),
      volumeUuid: c.getParamVal('gui/volume_uuid'), play: c.getParamVal('gui/play'), now: c.getParamVal('gui/nowplaying') },
    { ip: '127.0.0.5', room: 'Lounge <b>left</b>', volume: String(volume.data.UId), volumeUuid: volume.data.UUID,
      play: String(play.data.UId), now: 'None' });
    assert.deepEqual(JSON.parse(c.getParamVal(t.record)), { ip: '127.0.0.5', room: 'Lounge <b>left</b>', volume: String(volume.data.UId),
      play: String(play.data.UId), nowplaying: 'None' });
    const cd = JSON.parse(c.getParamVal('customData'));
    assert.equal(cd.plugin, t.type);
    assert.equal(cd.parameters['gui/ip'], '127.0.0.5', 'the structured customData holds the address');
    assert.equal(cd.parameters[t.record], c.getParamVal(t.record));
    // the panel shows what was written; reopening shows it too
    assert.equal(p.$('#componentproperties [zel-manager-id="gui/ip"]').val(), '127.0.0.5');
    p.open(player, 'Player set-up');
    assert.equal(p.field('gui/ip').val(), '127.0.0.5');
    assert.equal(p.field('gui/room').val(), 'Lounge <b>left</b>');
    assert.equal(p.field('gui/volume').val(), String(volume.data.UId));
    // a host name is an address as well
    p.type('gui/ip', 'lounge-player.local');
    p.ok();
    assert.equal(c.getParamVal('gui/ip'), 'lounge-player.local');
  });
}

test('the group\'s register assignment: one address per linked component, next free ones offered, repeats and ranges refused', async () => {
  const p = await setupPage();
  const modbus = p.app.addGateway({ name: 'Modbus out', protocol: 'modbustcpslave' });
  const bacnet = p.app.addGateway({ name: 'BACnet out', protocol: 'bacnet_server' });
  const a = p.add({ type: 'switch', name: 'Hall <i>light</i>' });
  const b = p.add({ type: 'switch', name: 'Porch' });
  const c = p.add({ type: 'info', name: 'Boiler' });
  const links = (...nodes) => JSON.stringify(nodes.map((n) => ({ UId: String(n.data.UId) })));
  const group = p.add({ type: 'components_group', name: 'Export', gateway: modbus.data.UId, 'gui/components': links(a, b, c) });
  const g = group.data;
  assert.equal(g.getParamVal('modbustcpslave/addresses'), '[]', 'the section\'s default');
  // typed (every key writes), then left
  p.change = ($e, v) => { $e.val(v); for (const e of ['input', 'change']) $e[0].dispatchEvent(new p.w.Event(e, { bubbles: true })); };
  p.panels.component(group);
  p.change(p.$('#componentproperties [zel-manager-id="modbustcpslave/register-start"]'), '100');
  assert.equal(Number(g.getParamVal('modbustcpslave/register-start')), 100);

  const scope = '[zel-manager-protocol="modbustcpslave"]';
  p.open(group, 'Register assignment', scope);
  const rows = () => [...p.win().find('.zm-setup-row')].map((r) => [r.querySelector('.zm-setup-row-label').textContent,
    r.querySelector('.zm-setup-cell').value]);
  assert.deepEqual(rows(), [['Hall <i>light</i>', '100'], ['Porch', '101'], ['Boiler', '102']], 'the next free registers from the first one');
  assert.equal(p.win().find('i').length, 0, 'names are text');
  assert.deepEqual([...p.win().find('th')].map((e) => e.textContent), ['Component', 'Modbus register']);
  assert.equal(p.win().find('.zm-setup-add, .zm-setup-remove').length, 0, 'the rows follow the group\'s links');
  p.cancel();
  assert.equal(g.getParamVal('modbustcpslave/addresses'), '[]', 'Cancel writes nothing');

  p.open(group, 'Register assignment', scope);
  const cell = (i) => p.win().find('.zm-setup-row').eq(i).find('.zm-setup-cell');
  const bad = [
    { name: 'a repeat', row: 1, v: '100', want: 'Porch, Modbus register: Already used by Hall <i>light</i>' },
    { name: 'above the range', row: 2, v: '65536', want: 'Boiler, Modbus register: Out of range (0 - 65535)' },
    { name: 'below the range', row: 2, v: '-1', want: 'Boiler, Modbus register: Out of range (0 - 65535)' },
    { name: 'not whole', row: 0, v: '1.5', want: 'Hall <i>light</i>, Modbus register: Not a whole number' },
    { name: 'not a number', row: 0, v: '1e3', want: 'Hall <i>light</i>, Modbus register: Not a whole number' },
    { name: 'empty', row: 0, v: '', want: 'Hall <i>light</i>, Modbus register: Required' },
  ];
  for (const x of bad) {
    const keep = cell(x.row).val();
    cell(x.row).val(x.v);
    p.ok();
    assert.equal(p.w.__setup.isOpen(), true, x.name);
    assert.equal(p.summary(), x.want, x.name);
    assert.equal(cell(x.row).attr('aria-invalid'), 'true', x.name);
    assert.equal(g.getParamVal('modbustcpslave/addresses'), '[]', `${x.name}: nothing written`);
    cell(x.row).val(keep);
  }
  cell(0).val('65535');
  p.ok();
  assert.equal(p.w.__setup.isOpen(), false);
  const stored = JSON.parse(g.getParamVal('modbustcpslave/addresses'));
  assert.deepEqual(stored, [
    { UId: String(a.data.UId), UUID: a.data.UUID, address: 65535 },
    { UId: String(b.data.UId), UUID: b.data.UUID, address: 101 },
    { UId: String(c.data.UId), UUID: c.data.UUID, address: 102 }]);

  // a link removed and one added: the kept ones keep their addresses, the new one takes the next free
  const d = p.add({ type: 'switch', name: 'Gate' });
  g.setParamVal('gui/components', links(c, d, a));
  p.open(group, 'Register assignment', scope);
  assert.deepEqual(rows(), [['Boiler', '102'], ['Gate', '100'], ['Hall <i>light</i>', '65535']]);
  p.ok();
  assert.deepEqual(JSON.parse(g.getParamVal('modbustcpslave/addresses')).map((e) => [e.UId, e.address]),
    [[String(c.data.UId), 102], [String(d.data.UId), 100], [String(a.data.UId), 65535]], 'the removed link is gone');

  // on a BACnet server the addresses are object instances, in their own range and key
  const bg = p.add({ type: 'components_group', name: 'BACnet export', gateway: bacnet.data.UId, 'gui/components': links(a, b) });
  p.open(bg, 'Register assignment', '[zel-manager-protocol="bacnet_server"]');
  assert.deepEqual([...p.win().find('th')].map((e) => e.textContent), ['Component', 'BACnet object instance']);
  assert.deepEqual(rows().map((r) => r[1]), ['0', '1']);
  cell(0).val('4194303');
  p.ok();
  assert.equal(p.summary(), 'Hall <i>light</i>, BACnet object instance: Out of range (0 - 4194302)');
  cell(0).val('4194302');
  p.ok();
  assert.deepEqual(JSON.parse(bg.data.getParamVal('bacnet_server/addresses')).map((e) => e.address), [4194302, 1]);
  assert.equal(bg.data.getParamVal('modbustcpslave/addresses'), undefined, 'no other area is touched');

  // a group without links says so and stores an empty table
  const empty = p.add({ type: 'components_group', name: 'Nothing yet', gateway: modbus.data.UId });
  p.open(empty, 'Register assignment', scope);
  assert.equal(p.win().find('.zm-setup-empty').text(), 'The group links no components.');
  p.ok();
  assert.equal(empty.data.getParamVal('modbustcpslave/addresses'), '[]');
});

test('the HTTP rules window: rules added, typed, removed and checked, written to the rules and customData on Ok only', async () => {
  const p = await setupPage();
  const lamp = p.add({ type: 'switch', name: 'Gate lamp' });
  const old = [{ match: 'door=open', value: '1' }];
  const rules = p.add({ type: 'http_rules', name: 'Door pushes', 'gui/rules': JSON.stringify(old) });
  const c = rules.data;
  p.panels.component(rules);
  assert.equal(p.$('#componentproperties .zm-tk-rows-row').length, 0, 'the panel edits the rules in the window only');
  p.open(rules, 'Edit rules');
  const rows = () => [...p.win().find('.zm-setup-row')].map((r) => [...r.querySelectorAll('.zm-setup-cell')].map((i) => i.value));
  assert.deepEqual(rows(), [['door=open', '1']]);
  assert.deepEqual([...p.win().find('th')].map((e) => e.textContent), ['Text received', 'Value to set', '']);
  const cell = (i, k) => p.win().find('.zm-setup-row').eq(i).find(`.zm-setup-cell[data-key="${k}"]`);
  p.win().find('.zm-setup-add').trigger('click');
  cell(1, 'match').val('door=closed');
  cell(1, 'value').val('0');
  p.cancel();
  assert.deepEqual(JSON.parse(c.getParamVal('gui/rules')), old, 'Cancel keeps the old rules');

  p.open(rules, 'Edit rules');
  p.win().find('.zm-setup-add').trigger('click');
  p.win().find('.zm-setup-add').trigger('click');
  assert.equal(p.win().find('.zm-setup-empty').is(':hidden') || p.win().find('.zm-setup-empty').css('display') === 'none', true);
  const bad = [
    { name: 'an empty text', set: [[1, 'match', '   '], [2, 'match', 'x']], want: 'Row 2, Text received: Required' },
    { name: 'a repeated text', set: [[1, 'match', 'door=open'], [2, 'match', 'x']], want: 'Row 2, Text received: Already used by Row 1' },
  ];
  for (const x of bad) {
    for (const [i, k, v] of x.set) cell(i, k).val(v);
    p.ok();
    assert.equal(p.summary(), x.want, x.name);
    assert.deepEqual(JSON.parse(c.getParamVal('gui/rules')), old, `${x.name}: nothing written`);
  }
  cell(1, 'match').val(' door=closed ');
  cell(1, 'value').val('<b>0</b>');
  cell(2, 'match').val('bell');
  p.win().find('.zm-setup-row').eq(0).find('.zm-setup-remove').trigger('click');
  p.type('gui/component', String(lamp.data.UId));
  p.ok();
  assert.equal(p.w.__setup.isOpen(), false);
  const want = [{ match: ' door=closed ', value: '<b>0</b>' }, { match: 'bell', value: '' }];
  assert.deepEqual(JSON.parse(c.getParamVal('gui/rules')), want, 'texts kept as typed');
  assert.equal(c.getParamVal('gui/component'), String(lamp.data.UId));
  assert.equal(c.getParamVal('gui/component_uuid'), lamp.data.UUID);
  const cd = JSON.parse(c.getParamVal('customData'));
  assert.deepEqual(JSON.parse(cd.rules), want, 'the server reads the rules');
  assert.equal(cd.component, String(lamp.data.UId));
  p.open(rules, 'Edit rules');
  assert.deepEqual(rows(), [[' door=closed ', '<b>0</b>'], ['bell', '']], 'reopened as written');
  assert.equal(p.win().find('b').length, 0);
  p.win().find('.zm-setup-remove').trigger('click');
  assert.equal(p.win().find('.zm-setup-empty').text(), 'No rows');
  p.ok();
  assert.equal(c.getParamVal('gui/rules'), '[]');
});

test('the smart scenario wizard: components ticked with their action make the steps, kept steps keep their values', async () => {
  const p = await setupPage();
  const lamp = p.add({ type: 'switch', name: 'Lamp' });
  const blind = p.add({ type: 'shutter', name: 'Blind' });
  const dim = p.add({ type: 'slider', name: 'Dimmer <u>1</u>' });
  p.add({ type: 'group', name: 'Floor' });
  const wait = p.model.getComponentByUid('zel-wait');
  const kept = [{ UId: String(lamp.data.UId), UUID: lamp.data.UUID, action: 1, value: 1, duration: 500 },
    { UId: 'zel-wait', UUID: wait.data.UUID, action: 1, value: 5 }];
  const scene = p.add({ type: 'smart_scenario', name: 'Morning', 'gui/actions': JSON.stringify(kept) });
  const c = scene.data;
  p.open(scene, 'Scenario wizard');
  assert.equal(p.win().closest('.k-window').find('.k-window-title').text(), 'Smart scenario wizard');
  const rows = () => [...p.win().find('.zm-setup-row')].map((r) => [r.querySelector('.zm-setup-row-label').textContent,
    r.querySelector('[data-key="use"]').checked, r.querySelector('[data-key="action"]').value]);
  assert.deepEqual(rows(), [['Lamp', true, '1'], ['Blind', false, '2'], ['Dimmer <u>1</u>', false, '0']],
    'the steppable components of its list, the scenario\'s ones ticked with their action');
  assert.equal(p.win().find('u').length, 0);
  const labels = (i) => [...p.win().find('.zm-setup-row').eq(i).find('option')].map((o) => o.textContent);
  const shutterActions = plain(blind.data.getDescriptor().getArrayDescriptions().map((e) => e.description));
  assert.deepEqual(labels(1), shutterActions, 'the shutter\'s own actions');
  assert.equal(labels(1)[2], 'Open/Up');
  const row = (i) => p.win().find('.zm-setup-row').eq(i);
  row(1).find('[data-key="use"]').prop('checked', true);
  p.cancel();
  assert.deepEqual(JSON.parse(c.getParamVal('gui/actions')), kept, 'Cancel writes nothing');

  p.open(scene, 'Scenario wizard');
  row(1).find('[data-key="use"]').prop('checked', true);
  row(1).find('[data-key="action"]').val('1');
  row(2).find('[data-key="use"]').prop('checked', true);
  row(2).find('[data-key="action"]').append(p.w.$('<option>').val('9').text('not one')).val('9');
  p.ok();
  assert.equal(p.summary(), 'Dimmer <u>1</u>, Action: Required', 'an action the component lacks is refused');
  row(2).find('[data-key="action"]').val('0');
  p.ok();
  assert.equal(p.w.__setup.isOpen(), false);
  const steps = JSON.parse(c.getParamVal('gui/actions'));
  assert.deepEqual(steps.map((s) => [s.UId, s.action]), [[String(lamp.data.UId), 1], ['zel-wait', 1], [String(blind.data.UId), 1], [String(dim.data.UId), 0]]);
  assert.deepEqual(steps[0], kept[0], 'the kept step keeps its value and duration');
  assert.deepEqual(steps[1], kept[1], 'the wait the wizard does not show is kept');
  assert.equal(steps[2].UUID, blind.data.UUID);
  assert.deepEqual(JSON.parse(c.getParamVal('gui/components')).map((e) => e.UId), [lamp, blind, dim].map((n) => String(n.data.UId)));
  assert.deepEqual(JSON.parse(c.getParamVal('gui/components_UUIDs')), [lamp, blind, dim].map((n) => n.data.UUID));
  assert.deepEqual(JSON.parse(c.getParamVal('gui/smart_scenariowizard')).components,
    [{ UId: String(lamp.data.UId), action: 1 }, { UId: String(blind.data.UId), action: 1 }, { UId: String(dim.data.UId), action: 0 }]);
  assert.equal(JSON.parse(c.getParamVal('customData')).smart_scenariowizard, c.getParamVal('gui/smart_scenariowizard'));

  // ticking one off removes its step; a changed action sets the action's value
  p.open(scene, 'Scenario wizard');
  assert.deepEqual(rows().map((r) => r[1]), [true, true, true]);
  row(0).find('[data-key="action"]').val('0');
  row(1).find('[data-key="use"]').prop('checked', false);
  p.ok();
  const again = JSON.parse(c.getParamVal('gui/actions'));
  assert.deepEqual(again.map((s) => [s.UId, s.action, s.value]), [[String(lamp.data.UId), 0, 0], ['zel-wait', 1, 5], [String(dim.data.UId), 0, again[2].value]]);
});

test('a player link the list does not offer is kept through Ok unless another is picked', async () => {
  const p = await setupPage();
  const text = p.add({ type: 'info', name: 'Kitchen level' });
  const player = p.add({ type: 'sonos', name: 'Kitchen', 'gui/ip': '127.0.0.7', 'gui/nowplaying': String(text.data.UId) });
  // opened without the panel, whose own drop-down would reset the link
  p.w.__setup.show(player.data, { node: player.data, family: 'multimedia', type: 'sonos', setup: 'player' });
  assert.equal(p.field('gui/nowplaying').find('option:selected').text(), `Missing component ${text.data.UId}`);
  p.ok();
  assert.equal(p.w.__setup.isOpen(), false);
  assert.equal(player.data.getParamVal('gui/nowplaying'), String(text.data.UId));
});
