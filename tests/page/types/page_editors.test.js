'use strict';
// The panels of the described types built by the page's parameter editors (text, number, secret,
// check box, drop-down, button, colour) in the presenter page with the real model, loader, TypeKit,
// properties panel, widget suite and colour picker; TypeKit's plain fields when the page has none.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { DIST } = require('../harness');
const { generatedTypeFiles } = require('./harness');
const { panelsPage } = require('../panels/helpers');

const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
const SKIN = fs.readFileSync(path.join(DIST, 'skins', 'Skin_halvec.json'), 'utf8');
const PAGE_EDITORS = ['paramInput', 'paramLabel', 'paramArea', 'paramCheckBox', 'param_button', 'colorSelector',
  'itemsDropDownSelector', 'itemsDropDownMultiSelector', 'usersDropDownSelector', 'usersDropDownMultipleSelector', 'componentsDropDownSelector'];

// A small family of its own for the editors no described type uses yet.
const FIXTURE = {
  painted: { label: 'Painted', gateway: 'gui', descriptor: { type: 0, min: 0, max: 1, default: 0, descriptions: [['0', 'Off']] },
    common: [{ heading: 'Look', fields: [
      { editor: 'colorSelector', label: 'Colour', uid: 'gui/colour', default: '#00ff00ff' },
      { editor: 'paramLabel', label: 'Made by', uid: 'gui/maker', default: 'the server' },
      { editor: 'itemsDropDownMultiSelector', label: 'Days', uid: 'gui/days', options: ['Monday', 'Tuesday'], values: ['1', '2'] },
    ] }] },
};

async function editorsPage() {
  const { files } = await generatedTypeFiles();
  const p = await panelsPage({ files });
  p.w.__skinText = SKIN;
  p.w.__fixture = JSON.stringify(FIXTURE);
  p.w.eval(`
    zelManager.skin = JSON.parse(window.__skinText);
    window.__opened = [];
    TypeKit.install({ read: function (p) { return p === 'declarations/types/fixture.json' ? window.__fixture : QT.readFile(p); },
      translate: function (t) { return _D(t); },
      model: function () { return window.zelManager; }, panels: function () { return window.componentPanels; },
      openWindow: function (id, node, params) { window.__opened.push([id, node.UId, params && params.setup]); },
      desk: function () { return window.zelDesk; } });
  `);
  const add = (params) => {
    const node = p.app.addComponent(typeof params === 'string' ? { type: params } : params, p.model.getComponentsRoot());
    assert.ok(node, JSON.stringify(params));
    return node;
  };
  const $ = (sel) => p.w.$('#componentproperties').find(sel);
  // typed into a text field: a write on every key, then the field is left
  const type = ($e, v) => { $e.val(v); for (const e of ['input', 'change']) $e[0].dispatchEvent(new p.w.Event(e, { bubbles: true })); };
  const gateway = (protocol) => p.app.addGateway({ name: protocol + ' line', protocol });
  const chooseGateway = (gw) => p.w.$('#zm-mainframe-gateway').val(String(gw.data.UId)).trigger('change');
  return Object.assign(p, { add, $, type, gateway, chooseGateway });
}

test('a described panel is built by the page\'s editors: typed text, numbers and secrets, check boxes, drop-downs and buttons are saved', async () => {
  const p = await editorsPage();
  const w = p.w;
  const info = p.add({ type: 'info', gateway: p.gateway('modbustcp').data.UId });
  assert.equal(p.panels.component(info), true);
  const c = info.data;
  // every field of the panel is a page editor's, in its own block, with its label pointing at it
  const fields = [
    { key: 'gui/suffix', kind: 'text', label: 'Suffix', typed: ' kWh', want: ' kWh' },
    { key: 'gui/decimals', kind: 'number', label: 'Decimals', typed: '3', want: 3 },
    { key: 'modbustcp/read-register-start', kind: 'number', label: 'Read register start', typed: '40', want: 40 },
    { key: 'modbustcp/read-bit-start', kind: 'number', label: 'Read bit start', typed: '-1', want: -1 },
  ];
  for (const f of fields) {
    // (modbustcp2 shares the area of modbustcp)
    const $in = p.$(`:not([zel-manager-protocol="modbustcp2"]) > .zm-tk-editor input[zel-manager-id="${f.key}"]`);
    assert.equal($in.length, 1, f.key);
    assert.ok($in.is('.zm-param-input[zel-manager-editor]'), `${f.key}: the page's text editor`);
    assert.equal($in.attr('type'), f.kind, f.key);
    const $label = $in.closest('.zm-tk-editor').find('.zm-param-label');
    assert.deepEqual([$label.text(), $label.attr('for'), $label.attr('dictionary')], [f.label, $in.attr('id'), f.label], `${f.key}: label`);
    p.type($in, f.typed);
    assert.deepEqual(c.getParamVal(f.key), f.want, `${f.key}: saved as typed`);
  }
  assert.equal(JSON.parse(c.getParamVal('customData')).decimals, 3, 'customData follows');
  assert.deepEqual(plain([...p.$('.zm-typekit .zm-field:not(.zm-tk-address-row)')].map((e) => e.textContent)), [], 'no plain field left');

  // a check box stores a boolean
  const $rec = p.$('input[zel-manager-id="gui/datarecording"]');
  assert.ok($rec.is('.zm-param-checkbox'), 'the page\'s check box');
  assert.equal($rec.next('span').attr('dictionary'), 'Data recording');
  $rec.prop('checked', true).trigger('change');
  assert.equal(c.getParamVal('gui/datarecording'), true);

  // the data type field sets the text format when left
  const $dt = p.$('input[zel-manager-id="gui/datatype"]');
  p.type($dt, 'Temperature');
  assert.equal(c.getParamVal('gui/datatype'), 'Temperature');

  // a drop-down of values: the widget suite's list
  const sw = p.add({ type: 'switch', gateway: p.gateway('ghost').data.UId });
  p.panels.component(sw);
  const dd = p.$('select[zel-manager-id="gui/mode"]').data('kendoDropDownList');
  assert.ok(dd, 'the page\'s drop-down');
  assert.deepEqual(plain(dd.dataSource.data().map((i) => i.value)), ['toggle', 'on', 'off']);
  assert.equal(dd.value(), 'toggle');
  dd.value('on');
  dd.trigger('change');
  assert.equal(sw.data.getParamVal('gui/mode'), 'on');
  assert.equal(JSON.parse(sw.data.getParamVal('customData')).mode, 'on');

  // a secret is masked, remembers nothing and keeps what was typed
  const sip = p.add('sip-client');
  p.panels.component(sip);
  const $pw = p.$('input[zel-manager-id="gui/password"]');
  assert.deepEqual([$pw.attr('type'), $pw.attr('autocomplete'), $pw.is('[zel-manager-editor]')], ['password', 'off', true]);
  p.type($pw, 's3cr<e>t');
  assert.equal(sip.data.getParamVal('gui/password'), 's3cr<e>t');

  // a button opens its set-up window through the panel
  const sonos = p.add('sonos');
  p.panels.component(sonos);
  const $setup = p.$('button.zm-param-wide[zel-manager-setup="player"]');
  assert.deepEqual([$setup.length, $setup.text()], [1, 'Player set-up']);
  $setup.trigger('click');
  assert.deepEqual(plain(w.__opened), [['typeSetup', sonos.data.UId, 'player']], 'opened once');

  // the picture's file button sits in the page's text field block
  const img = p.add('image');
  p.panels.component(img);
  const $src = p.$('input[zel-manager-id="gui/src"]');
  assert.ok($src.is('[zel-manager-editor]'));
  assert.equal($src.closest('.zm-param').find('[zel-manager-action="pick_image"]').text(), 'Select file');
  p.host.commands.dialog_select_image = () => '../project/assets/img/backgrounds/hall.png,640,480';
  p.$('[zel-manager-action="pick_image"]').trigger('click');
  await new Promise((r) => setTimeout(r, 20));
  assert.deepEqual([$src.val(), p.$('input[zel-manager-id="gui/width"]').val(), img.data.getParamVal('gui/width')],
    ['../project/assets/img/backgrounds/hall.png', '640', 640], 'the picture and its size are shown and kept');
});

test('opening a panel writes no defaults of other protocols; choosing their gateway adds them and the page\'s fields show them', async () => {
  const p = await editorsPage();
  const knx = p.gateway('knx3');
  // (the panel offers the gateways there when it opens)
  const [hik, ghost, modbus] = ['hikvision', 'ghost', 'modbustcp'].map((g) => p.gateway(g));
  const sw = p.add({ type: 'switch', gateway: knx.data.UId });
  const before = Object.keys(plain(sw.data.encodeJSON())).sort();
  p.panels.component(sw);
  const after = Object.keys(plain(sw.data.encodeJSON())).sort();
  assert.deepEqual(after.filter((k) => !before.includes(k)), [], 'opening adds no key');
  for (const k of ['ghost/scenario/off', 'satel/pincode', 'hikvision/VMD', 'modbustcp/read-unit-id']) assert.equal(sw.data.getParamVal(k), undefined, k);

  // a check box stored as text keeps text
  p.chooseGateway(hik);
  assert.equal(sw.data.getParamVal('hikvision/VMD'), 'false', 'the section\'s default');
  const $vmd = p.$('input[zel-manager-id="hikvision/VMD"]');
  assert.equal($vmd.prop('checked'), false);
  $vmd.prop('checked', true).trigger('change');
  assert.equal(sw.data.getParamVal('hikvision/VMD'), 'true');

  // the defaults of a gateway chosen later are shown by the fields built before
  p.chooseGateway(ghost);
  assert.equal(sw.data.getParamVal('ghost/virtual-feedback'), true);
  assert.equal(p.$('[zel-manager-protocol="ghost"] input[zel-manager-id="ghost/virtual-feedback"]').prop('checked'), true);
  p.chooseGateway(modbus);
  assert.equal(p.$('[zel-manager-protocol="modbustcp"] input[zel-manager-id="modbustcp/write-function-id"]').val(), '6');
  // a value set meanwhile is shown by the drop-down when the section is filled again
  sw.data.setParamVal('modbustcp/transform-type', 3);
  p.w.TypeKit.updateProtocol('modbustcp', p.panels.current);
  assert.equal(p.$('[zel-manager-protocol="modbustcp"] select[zel-manager-id="modbustcp/transform-type"]').data('kendoDropDownList').value(), '3');
});

test('a KNX section\'s Update Server sends the selected component to the running server', async () => {
  const p = await editorsPage();
  const sw = p.add({ type: 'switch', gateway: p.gateway('knx').data.UId });
  p.model.setSelectComponent(sw);
  p.panels.component(sw);
  const $button = p.$('[zel-manager-protocol="knx"] [zel-manager-action="update_server"]');
  assert.equal($button.length, 1);
  assert.equal($button.text(), 'Update Server');
  p.host.emit('zel://connection', { connection: 'Connection Ready' });
  $button.trigger('click');
  const sent = p.host.invoked('zel_quantum_command').map((i) => JSON.parse(i.args.payload));
  assert.equal(sent.length, 1);
  assert.deepEqual([sent[0].plugin, sent[0].cmd], ['zel_realtime_update', 'change_knx']);
  assert.equal(sent[0].args.UId, sw.data.UId);
  assert.equal(sent[0].args.type, 'switch');
});

test('colour, read-only value and multiple choice fields come from the page\'s editors as well', async () => {
  const p = await editorsPage();
  const w = p.w;
  const node = p.add('switch');
  p.model.setSelectComponent(node);
  w.__node = node;
  w.eval(`
    document.body.insertAdjacentHTML('beforeend', '<div id="fixture-panel"><div zel-manager-typekit="fixture/painted"></div></div>');
    window.__data = ComponentPanels.eventData('components/painted', jQuery('#fixture-panel'), window.__node, zelManager);
    componentPanels.current = window.__data;
    window.onUpdate_mainframe = function () {};
    TypeKit.panelInit(window.__data, 'fixture', 'painted');
    TypeKit.panelUpdate(window.__data, 'fixture', 'painted');
  `);
  const $f = (sel) => w.$('#fixture-panel').find(sel);
  const $colour = $f('input[zel-manager-id="gui/colour"]');
  assert.ok($colour.is('.zm-param-colorpicker'), 'the page\'s colour picker');
  assert.equal(node.data.getParamVal('gui/colour'), '#00ff00ff', 'its default written');
  assert.equal($colour.spectrum('get').toHex8(), 'ff00ff00', 'shown alpha first');
  $colour.spectrum('set', 'rgba(0, 0, 255, 0.5)');
  $colour.spectrum('option', 'change')($colour.spectrum('get'));
  assert.equal(node.data.getParamVal('gui/colour'), '#0000ff80', 'saved red, green, blue, alpha');
  assert.equal($f('.zm-param-value[zel-manager-id="gui/maker"] p').text(), 'the server');
  const days = $f('select[zel-manager-id="gui/days"]').data('kendoMultiSelect');
  assert.ok(days, 'the page\'s multiple choice');
  days.value(['2']);
  days.trigger('change');
  assert.deepEqual(plain(node.data.getParamVal('gui/days')), ['2']);
});

test('without the page\'s editors (or outside the page) the panel has TypeKit\'s plain fields, saved as before', async () => {
  const p = await editorsPage();
  const w = p.w;
  const info = p.add({ type: 'info', gateway: p.gateway('modbustcp').data.UId });
  w.__kept = {};
  for (const n of PAGE_EDITORS) { w.__kept[n] = w[n]; delete w[n]; }
  p.panels.component(info);
  assert.equal(p.$('.zm-param').length, 0, 'no page editor');
  const cases = [
    { key: 'gui/suffix', value: ' kWh', want: ' kWh' },
    { key: 'gui/decimals', value: '4', want: 4 },
    { key: 'modbustcp/read-register-start', value: '12', want: 12 },
  ];
  for (const c of cases) {
    const $in = p.$(`:not([zel-manager-protocol="modbustcp2"]) > .zm-field input[zel-manager-id="${c.key}"]`);
    assert.ok($in.length === 1 && !$in.is('[zel-manager-editor]'), `${c.key}: a plain field`);
    p.type($in, c.value);
    assert.deepEqual(info.data.getParamVal(c.key), c.want, c.key);
  }
  const $rec = p.$('input[zel-manager-id="gui/datarecording"]');
  $rec.prop('checked', true).trigger('change');
  assert.equal(info.data.getParamVal('gui/datarecording'), true);
  const $type = p.$('[zel-manager-protocol="modbustcp"] select[zel-manager-id="modbustcp/transform-type"]');
  assert.ok($type.length && !$type.data('kendoDropDownList'), 'a plain list');
  $type.val('2').trigger('change');
  assert.equal(info.data.getParamVal('modbustcp/transform-type'), '2');
  for (const n of PAGE_EDITORS) w[n] = w.__kept[n];

  // a panel built outside the page takes the plain fields even with the page's editors there
  w.__node = info;
  const built = w.eval(`(function () {
    var $p = jQuery('<div><div zel-manager-typekit="logiccontrol/pid"></div></div>');
    var data = ComponentPanels.eventData('components/pid', $p, window.__node, zelManager);
    window.onUpdate_mainframe = function () {};
    TypeKit.panelInit(data, 'logiccontrol', 'pid');
    return [$p.find('.zm-field input[zel-manager-id="gui/kp"]').length, $p.find('.zm-param').length];
  })()`);
  assert.deepEqual(plain(built), [1, 0]);
});
