'use strict';
// The component types described by data: the folders scripts/gen-types.mjs makes (written into a
// temporary copy of dist/components, as the build writes them into the staged tree), built, opened
// and saved in the presenter page with the real model, loader, TypeKit and properties panel.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { DIST, load } = require('../harness');
const { generatedTypeFiles } = require('./harness');
const { panelsPage } = require('../panels/helpers');

const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
const SKIN = fs.readFileSync(path.join(DIST, 'skins', 'Skin_halvec.json'), 'utf8');
const temps = [];
test.after(() => { for (const t of temps) fs.rmSync(t, { recursive: true, force: true }); });

function tempTree() {
  const t = fs.mkdtempSync(path.join(os.tmpdir(), 'zm-types-'));
  temps.push(t);
  return t;
}

// A served tree: dist's type folders plus the generated ones, the declarations and the data types.
async function cataloguePage() {
  const gen = await import('../../../scripts/gen-types.mjs');
  const { files } = await generatedTypeFiles();
  const p = await panelsPage({ files });
  // the map template's layout rules, loaded by the boot page before the types
  load(p.w, 'js/classes/ProjectImages.js');
  load(p.w, 'components/maptemplate/components/MapTemplateLayout.js');
  p.w.__skinText = SKIN;
  p.w.eval(`
    zelManager.skin = JSON.parse(window.__skinText);
    TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return _D(t); },
      model: function () { return window.zelManager; }, panels: function () { return window.componentPanels; },
      desk: function () { return window.zelDesk; },
      pickDates: function (dates) { window.__asked = dates; return Promise.resolve(window.__picked); } });
  `);
  const described = [];
  for (const [family, types] of Object.entries(gen.readFamilies(DIST))) {
    for (const [id, desc] of Object.entries(types)) described.push({ family, id, desc });
  }
  const add = (params, parent) => {
    const node = p.app.addComponent(typeof params === 'string' ? { type: params } : params, parent || p.model.getComponentsRoot());
    assert.ok(node, JSON.stringify(params));
    return node;
  };
  return Object.assign(p, { described, add, gen });
}

const refEditor = 'componentsDropDownSelector';

test('every described type builds with its defaults, opens its panel and rebuilds its customData', async () => {
  const p = await cataloguePage();
  const w = p.w;
  assert.ok(p.described.length >= 15, 'the Home Automation family is described');
  assert.ok(p.described.some((d) => d.desc.customData && d.desc.customData.form === 'structured'), 'a structured form is among them');
  for (const { family, id, desc } of p.described) {
    const node = p.add(id);
    const c = node.data;
    assert.equal(c.getParamVal('name'), `${w._D(desc.name || desc.label)} ${c.UId}`, id);
    const d = plain(c.getDescriptor().encodeJSON());
    assert.deepEqual([d.type, d.min, d.max], [desc.descriptor.type, desc.descriptor.min, desc.descriptor.max], `${id}: descriptor`);
    assert.deepEqual(Object.keys(d.descriptions), desc.descriptor.descriptions.map((x) => x[0]), `${id}: descriptions`);
    assert.deepEqual(plain(c.getParamVal('viewmodelist')).map((v) => v.id), desc.viewmodelist, `${id}: view modes`);
    for (const [k, v] of Object.entries(desc.defaults || {})) assert.deepEqual(plain(c.getParamVal(k)), v, `${id}: ${k}`);
    // a type takes the first gateway of its protocol when the project has one
    if (desc.gateway && p.model.getGatewaysByProtocol(desc.gateway).length) {
      assert.equal(c.getParamVal('gateway').data.getProtocol(), desc.gateway, `${id}: default gateway`);
    }
    const fields = plain(w.TypeKit.fields(family, id));
    for (const f of fields) {
      if (f.editor === refEditor && c.getParamVal(f.uid) !== undefined) {
        assert.equal(c.getParamVal(f.uid + '_uuid'), '', `${id}: ${f.uid} has its twin`);
      }
    }
    const gui = Object.keys(c.getData()).filter((k) => k.startsWith('gui/'));
    const cd = (desc.customData || {}).form === 'none' ? undefined : JSON.parse(c.getParamVal('customData'));
    if (!cd) {
      assert.equal(c.getParamVal('customData'), '', `${id}: keeps no customData`);
    } else if ((desc.customData || {}).form === 'structured') {
      assert.deepEqual([cd.uid, cd.plugin, cd.pluginVersion, cd.uuid], [id, id, 1, c.UUID], `${id}: structured customData`);
      // the players and TVs send their virtual gateway's fields as well
      const ghost = desc.customData.ghost ? Object.keys(c.getData()).filter((k) => k.startsWith('ghost')) : [];
      assert.deepEqual(Object.keys(cd.parameters).sort(), gui.concat(ghost).sort(), `${id}: its gui parameters`);
    } else {
      // the Hue types name themselves in uid, and their own gui/uuid line comes after the component's
      const uid = (desc.customData || {}).uid || desc.plugin || id;
      const uuid = gui.includes('gui/uuid') ? c.getParamVal('gui/uuid') : c.UUID;
      assert.deepEqual([cd.uid, cd.plugin, cd.pluginVersion, cd.uuid], [uid, desc.plugin || id, '1.0', uuid], `${id}: customData`);
      // a map template's layout is not part of its customData
      for (const k of gui) if (!(id === 'maptemplate' && k === 'gui/templateData')) assert.ok(k.slice(4) in cd, `${id}: ${k} in customData`);
    }
    const ids = plain(c.toPemu(new w.UiToPemu({}, {}, { configuration: {}, log: () => {} }), 'W'));
    assert.deepEqual([ids.widgetConfig.renderId, ids.detailConfig.renderId], [w.TypeKit.widgetIds(id, desc).widget, w.TypeKit.widgetIds(id, desc).detail]);

    // a type kept from older projects without a panel shows the box naming its type
    if (desc.panel === false) {
      assert.equal(p.panels.component(node), false, `${id}: no panel`);
      assert.equal(w.$('#componentproperties .zm-unknown-type-name').text(), id);
      continue;
    }
    // the panel: its four functions, every visible field bound to its key, one section per protocol
    assert.equal(p.panels.component(node), true, `${id}: panel`);
    for (const fn of ['onInitComponent', 'onUpdateComponent', 'onUpdate_protocol', 'onGuiChangeGateway']) {
      assert.equal(typeof w[fn], 'function', `${id}: ${fn}`);
    }
    const $c = w.$('#componentproperties');
    for (const f of fields.filter((x) => !x.hidden && x.editor !== 'param_button')) {
      assert.ok($c.find(`[zel-manager-id="${f.uid}"]`).length, `${id}: field ${f.uid}`);
    }
    const protocols = [...$c.find('.protocols')].map((e) => e.getAttribute('zel-manager-protocol'));
    assert.deepEqual(protocols, plain(w.TypeKit.sections(family, id)).map((s) => s.protocol), `${id}: sections`);
    assert.equal(new Set(protocols).size, protocols.length, `${id}: one section per protocol`);
    assert.doesNotMatch($c.text(), /undefined|\{area\}|\{prefix\}/, `${id}: panel text`);
    for (const f of fields.filter((x) => x.secret)) {
      assert.equal($c.find(`[zel-manager-id="${f.uid}"]`).attr('type'), 'password', `${id}: ${f.uid} is masked`);
    }
  }
});

test('components of every described type come back from a save and a load as they were saved', async () => {
  const p = await cataloguePage();
  const w = p.w;
  const knx = p.app.addGateway({ name: 'Line', protocol: 'knx3' });
  for (const { id } of p.described) {
    p.add(id);
    p.add({ type: id, gateway: knx.data.UId });
  }
  w.eval(`
    window.__first = ProjectJSON.write(zelManager, {}).text;
    zelManager.resetModel();
    ProjectJSON.addBuiltIns(zelManager, { translate: function (t) { return t; }, hooks: componentTypes.loadHooks() });
    ProjectJSON.read(zelManager, window.__first, { hooks: componentTypes.loadHooks(), translate: function (t) { return t; } });
    window.__second = ProjectJSON.write(zelManager, {}).text;
  `);
  const described = new Set(p.described.map((d) => d.id));
  const first = JSON.parse(w.__first).Components.filter((r) => described.has(r.type));
  const second = JSON.parse(w.__second).Components.filter((r) => described.has(r.type));
  assert.equal(first.length, 2 * described.size);
  assert.equal(second.length, first.length);
  const byUid = Object.fromEntries(second.map((r) => [String(r.UId), r]));
  // the load's own upgrade narrows descriptor limits beyond the safe integers to 10000
  const narrowed = (r) => {
    const out = JSON.parse(JSON.stringify(r));
    if (out.descriptor.min <= -Number.MAX_SAFE_INTEGER) out.descriptor.min = -10000;
    if (out.descriptor.max >= Number.MAX_SAFE_INTEGER) out.descriptor.max = 10000;
    return out;
  };
  for (const r of first) assert.deepEqual(byUid[String(r.UId)], narrowed(r), `${r.type} ${r.UId}`);
});

test('a switch at depth: defaults, per-gateway defaults, flat customData and its app-UI record', async () => {
  const p = await cataloguePage();
  const w = p.w;
  const cases = [
    { protocol: 'ghost', has: { 'ghost/virtual-feedback': true, 'ghost/default': '', 'ghost/scenario/on': 'None', 'ghost/scenario/on_uuid': '', 'ghost/relation/off': '' }, lacks: ['knx/write-address'] },
    { protocol: 'knx', has: { 'knx/write-address': '//', 'knx/feedback-address': '//', 'knx/readonchange-address': '//', 'knx/virtual-feedback': false, 'knx/read-init': true } },
    { protocol: 'knx3', has: { 'knx3/write-address': '//', 'knx3/invert-value': false, 'knx3/write-address-config': '{"sendInterval":30000,"enabled":false}',
      'knx3/feedback-address-config': '{"readInterval":30000,"enabled":false}' } },
    { protocol: 'modbustcp2', has: { 'modbustcp/read-unit-id': 0, 'modbustcp/read-function-id': 3, 'modbustcp/write-function-id': 6,
      'modbustcp/read-bit-start': -1, 'modbustcp/transform-type': 1, 'modbustcp/max': 1, 'modbustcp/multiplier': 1 }, lacks: ['modbusrtutcp/read-unit-id'] },
    { protocol: 'mqtt-broker2', has: { 'mqtt-broker/topic_wr': '', 'mqtt-broker/topic_ev_data': '', 'mqtt-broker/virtual-feedback': false } },
    { protocol: 'hikvision', has: { 'hikvision/VMD': 'false', 'hikvision/linedetection': 'false' } },
    { protocol: 'satel2', has: { 'satel/pincode': 'None', 'satel/pincode_uuid': '', 'any/feedback_uuid': '' } },
  ];
  for (const c of cases) {
    const gw = c.protocol === 'ghost' ? p.model.getGatewayByUid('zel-ghost') : p.app.addGateway({ name: c.protocol, protocol: c.protocol });
    const s = p.add({ type: 'switch', gateway: gw.data.UId }).data;
    for (const [k, v] of Object.entries(c.has)) assert.deepEqual(plain(s.getParamVal(k)), v, `${c.protocol}: ${k}`);
    for (const k of c.lacks || []) assert.equal(s.getParamVal(k), undefined, `${c.protocol}: no ${k}`);
    assert.deepEqual([s.getParamVal('gui/mode'), s.getParamVal('reversed'), s.getParamVal('defaultDetailViewMode')], ['toggle', false, 1]);
  }
  const s = p.add({ type: 'switch', UUID: '0f0e0d0c-0000-4000-8000-000000000001', tags: 'a|b', 'ghost/userdata': { k: 1 } }).data;
  assert.equal(s.getParamVal('customData'), '{\n"uid":"switch",\n"plugin":"switch",\n"pluginVersion":"1.0",\n' +
    '"uuid":"0f0e0d0c-0000-4000-8000-000000000001",\n"tags":"a|b",\n"userdata":{"k":1},\n"mode":"toggle"\n}');
  const d = plain(s.getDescriptor().encodeJSON());
  assert.deepEqual([d.min, d.max, d.value, d.descriptions], [0, 1, 0, { 0: 'Turn off', 1: 'Turn on' }]);
  assert.equal(s.getDescriptor().isValueEditable(), false);
  s.addParamVal('gui/mode', 'off');
  assert.deepEqual(plain(s.toPemu()), { widgetConfig: { renderId: 'SwitchWidget' }, detailConfig: { renderId: 'SwitchDetail' }, config: { mode: 'off' } });
});

test('the panel shows the gateway\'s section: KNX address widgets that write the address, and the other sections hidden', async () => {
  const p = await cataloguePage();
  const w = p.w;
  const cases = [
    { type: 'switch', protocol: 'knx3', address: 'knx3/write-address', gear: true },
    { type: 'switch', protocol: 'knx', address: 'knx/feedback-address', gear: false },
    { type: 'shutter', protocol: 'knx3', address: 'knx3/updown-write-address', gear: true },
    { type: 'shutter', protocol: 'knx2', address: 'knx/short-operation/write-address', gear: false },
  ];
  for (const c of cases) {
    const gw = p.app.addGateway({ name: c.protocol + ' line', protocol: c.protocol });
    const node = p.add({ type: c.type, gateway: gw.data.UId });
    p.panels.component(node);
    const $c = w.$('#componentproperties');
    const $shown = $c.find('.protocols').filter(function () { return this.style.display !== 'none'; });
    assert.deepEqual([...$shown].map((e) => e.getAttribute('zel-manager-protocol')), [c.protocol], `${c.type} on ${c.protocol}`);
    const $addr = $shown.find(`.zm-tk-address[zel-manager-id="${c.address}"]`);
    assert.equal($addr.find('.knx-address-part').length, 3, `${c.type}: three parts`);
    assert.equal($shown.find('.knx-address-settings-button').length > 0, c.gear, `${c.type} on ${c.protocol}: settings`);
    $addr.knxAddress('value', '1/2/3');
    $addr.find('.knx-address-part').last().val('4').trigger('input');
    assert.equal(node.data.getParamVal(c.address), '1/2/4', `${c.type}: the address reaches the component`);
  }
});

test('switching a panel to another gateway adds that protocol\'s defaults and shows them', async () => {
  const p = await cataloguePage();
  const w = p.w;
  const gw = p.app.addGateway({ name: 'Modbus', protocol: 'modbusrtu2' });
  const node = p.add('switch');
  p.panels.component(node);
  const $gw = w.$('#zm-mainframe-gateway');
  $gw.val(String(gw.data.UId)).trigger('change');
  assert.equal(node.data.getParamVal('modbusrtutcp/write-function-id'), 6);
  assert.equal(w.$('#componentproperties [zel-manager-protocol="modbusrtu2"] [zel-manager-id="modbusrtutcp/write-function-id"]').val(), '6');
  // a number field stores a number (typed, then left)
  w.$('#componentproperties [zel-manager-id="modbusrtutcp/write-unit-id"]').val('7').trigger('input').trigger('change');
  assert.equal(node.data.getParamVal('modbusrtutcp/write-unit-id'), 7);
});

test('shutter export: controls follow the references that name existing components', async () => {
  const p = await cataloguePage();
  const slider = p.add('slider').data;
  const pulse = p.add('pulse').data;
  const gone = p.add('slider');
  const goneUid = String(gone.data.UId);
  p.app.removeComponent(gone);
  const knx2 = p.app.addGateway({ name: 'KNX', protocol: 'knx2' });
  const ref = String(slider.UId);
  const cases = [
    { name: 'virtual, position and slat set', params: { 'ghost/percentage': ref, 'ghost/venetianangle': ref, 'ghost/venetianopen': String(pulse.UId) },
      want: { hasPositionSlider: true, hasPositionButtons: true, hasSlatSlider: true, hasSlatButtons: true, hasAutomaticMode: false }, configs: ['positionConfig', 'slatConfig'] },
    { name: 'virtual, references "None", empty and deleted', params: { 'ghost/percentage': 'None', 'ghost/venetianangle': '', 'ghost/automatic_mode': goneUid },
      want: { hasPositionSlider: false, hasPositionButtons: true, hasSlatSlider: false, hasSlatButtons: false, hasAutomaticMode: false }, configs: [] },
    { name: 'knx-like takes the KNX percentage, not the virtual one', gateway: knx2, params: { 'ghost/percentage': ref },
      want: { hasPositionSlider: false, hasPositionButtons: true }, configs: [] },
    { name: 'knx-like with its percentage', gateway: knx2, params: { 'knx/sliding_percentage': ref },
      want: { hasPositionSlider: true, hasPositionButtons: true }, configs: ['positionConfig'] },
    { name: 'knx2 with the controls hidden', gateway: knx2, params: { 'knx/sliding_percentage': ref, 'pemu/hidePemuShutterControls': true },
      want: { hasPositionSlider: false, hasPositionButtons: false }, configs: [] },
    { name: 'hidden given as text', params: { 'ghost/percentage': ref, 'pemu/hidePemuShutterControls': 'true' },
      want: { hasPositionSlider: false, hasPositionButtons: false }, configs: [] },
  ];
  for (const c of cases) {
    const data = Object.assign({ type: 'shutter' }, c.params);
    if (c.gateway) data.gateway = c.gateway.data.UId;
    const rec = plain(p.add(data).data.toPemu());
    assert.deepEqual([rec.widgetConfig.renderId, rec.detailConfig.renderId], ['ShutterWidget', 'ShutterDetail'], c.name);
    assert.equal(rec.config.workingTime, 20000, c.name);
    assert.equal(rec.config.alignment, 'vertical', c.name);
    for (const [k, v] of Object.entries(c.want)) assert.equal(rec.config[k], v, `${c.name}: ${k}`);
    for (const k of ['positionConfig', 'slatConfig']) assert.equal(k in rec.config, c.configs.includes(k), `${c.name}: ${k}`);
  }
  const s = p.add('shutter').data;
  const d = plain(s.getDescriptor().encodeJSON());
  assert.deepEqual([d.min, d.max, d.value, d.action], [1, 3, 2, 2]);
  for (const [k, v] of Object.entries({ 'knx/long-operation/write-address': '//', 'knx/short-operation/feedback-address': '//', 'knx/read-init': true,
    'knx3/invert-up-down': false, 'vimar/device-pid': 'none', 'vimar/sfbk': '//', 'bticino/who': 2, 'bticino/address': '01',
    'modbustcp/open-read-function-id': 3, 'modbusrtutcp/stop-write-function-id': 6, 'ghost/virtual-feedback': true, 'ghost/up': '',
    'knx-template/long-operation/write-address': '//', 'knx3/position-feedback-address': '//' })) {
    assert.deepEqual(plain(s.getParamVal(k)), v, `shutter default ${k}`);
  }
});

test('setpoint export: a custom data type keeps the panel\'s suffix and decimals, others take the text format', async () => {
  const p = await cataloguePage();
  const cases = [
    { name: 'Custom over a text format', params: { 'gui/datatype': 'Custom', 'gui/suffix': 'K', 'gui/decimals': 3, textFormat: { format: [{ suffix: 'x', decimals: '1' }] } }, want: ['K', 3] },
    { name: 'empty data type', params: { 'gui/datatype': '', 'gui/suffix': '%', 'gui/decimals': 0 }, want: ['%', 0] },
    { name: 'a data type with a text format', params: { 'gui/datatype': 'Frequency (Hz)', 'gui/suffix': 'K', textFormat: { format: [{ suffix: 'kHz', decimals: '3' }] } }, want: ['kHz', 3] },
    { name: 'a data type without one takes its own defaults', params: { 'gui/datatype': 'Frequency (Hz)', 'gui/suffix': 'K' }, want: ['Hz', 0] },
  ];
  for (const c of cases) {
    const t = p.add(Object.assign({ type: 'thermostat' }, c.params)).data;
    const rec = plain(t.toPemu());
    assert.deepEqual([rec.widgetConfig.renderId, rec.detailConfig.renderId], ['SetPointWidget', 'SetPointDetail']);
    assert.deepEqual([rec.config.suffix, rec.config.decimals], c.want, c.name);
    assert.deepEqual([rec.config.min, rec.config.max], [5, 30], c.name);
  }
  const t = p.add('thermostat').data;
  assert.match(t.getParamVal('name'), /^Set point \d+$/);
  assert.deepEqual(plain(t.getParamVal('viewmodelist')).map((v) => v.id), [0, 3, 4]);
  for (const k of ['knx3/write-address', 'knx3/absolute-offset-write-address', 'knx3/relative-offset-feedback-address']) assert.equal(t.getParamVal(k), '//', k);
  assert.equal(t.getDescriptor().isActionEditable(), false);
});

test('the generator refuses descriptions that disagree with the hand-written folders', async () => {
  const gen = await import('../../../scripts/gen-types.mjs');
  const cases = [
    { name: 'a hand type without its folder', types: { a: { x: { label: 'X', hand: true } } }, folders: [], error: /x is marked hand-written/ },
    { name: 'a folder of its own not marked hand', types: { a: { x: { label: 'X' } } }, folders: ['x/init.js'], error: /x has a hand-written folder/ },
    { name: 'one id in two families', types: { a: { x: { label: 'X' } }, b: { x: { label: 'X' } } }, folders: [], error: /described in a and b/ },
    { name: 'an id that climbs out', types: { a: { '../x': { label: 'X' } } }, folders: [], error: /bad type id/ },
    { name: 'a built type gets its dragged.js; javascript and aibox live in their folders of another case',
      types: { a: { javascript: { label: 'S' }, g: { label: 'G', built: { members: [] } } } }, folders: [],
      made: ['Javascript/define.js', 'Javascript/init.js', 'Javascript/javascript.html', 'Javascript/update.js',
        'g/define.js', 'g/dragged.js', 'g/g.html', 'g/init.js', 'g/update.js'] },
    { name: 'a hand type gets only the files it lacks', types: { a: { 'F/y': { label: 'Y', hand: true } } }, folders: ['F/y/init.js', 'F/y/update.js'],
      made: ['F/y/define.js', 'F/y/y.html'] },
  ];
  for (const c of cases) {
    const tree = tempTree();
    fs.mkdirSync(path.join(tree, 'declarations', 'types'), { recursive: true });
    for (const [fam, types] of Object.entries(c.types)) fs.writeFileSync(path.join(tree, 'declarations', 'types', `${fam}.json`), JSON.stringify(types));
    for (const f of c.folders) {
      fs.mkdirSync(path.dirname(path.join(tree, 'components', f)), { recursive: true });
      fs.writeFileSync(path.join(tree, 'components', f), '// own\n');
    }
    if (c.error) { assert.throws(() => gen.generate(tree), c.error, c.name); continue; }
    const made = gen.generate(tree).flatMap((f) => Object.keys(f.files).map((n) => `${f.folder}/${n}`));
    assert.deepEqual(made.sort(), c.made, c.name);
    if (c.folders.length) assert.equal(fs.readFileSync(path.join(tree, 'components', 'F/y/update.js'), 'utf8'), '// own\n', `${c.name}: its own file stays`);
    for (const f of made.filter((n) => n.endsWith('.html'))) {
      const folder = f.split('/').slice(0, -1).join('/');
      assert.match(fs.readFileSync(path.join(tree, 'components', f), 'utf8'), new RegExp(`src="components/${folder}/update.js"`), `${c.name}: ${f}`);
    }
  }
});

test('the catalogue lists each type once, in families of the mode table, with the icon class of its id', () => {
  const catalogue = JSON.parse(fs.readFileSync(path.join(DIST, 'declarations', 'catalogue.json'), 'utf8'));
  const modes = JSON.parse(fs.readFileSync(path.join(DIST, 'skins', 'modes.json'), 'utf8'));
  const groups = new Set(Object.values(modes.groups).flat());
  const seen = new Set();
  let count = 0;
  for (const f of catalogue) {
    assert.ok(f.title && f.id, JSON.stringify(f).slice(0, 60));
    if (f.id !== 'homeautomation' && f.id !== 'scenery') assert.ok(groups.has(f.id) || /^[a-z-]+$/i.test(f.id), f.id);
    for (const e of f.entries) {
      assert.ok(!seen.has(e.type), `${e.type} listed once`);
      seen.add(e.type);
      assert.equal(e.icon, `zel-manager-icon-${e.type}`, e.type);
      count++;
    }
  }
  assert.equal(catalogue.length, 20);
  assert.equal(count, 149);
});

test('a component list field stores [{UId}] text with its UUID twin; a broken or stale list shows nothing chosen', async () => {
  const p = await cataloguePage();
  const w = p.w;
  const a = p.add('switch').data;
  const b = p.add('info').data;
  const cases = [
    { name: 'two chosen', stored: undefined, choose: [a, b], want: [a, b] },
    { name: 'text that is not JSON', stored: '{oops', choose: null, shown: [] },
    { name: 'a component no longer there', stored: JSON.stringify([{ UId: '9999' }, { UId: String(b.UId) }]), choose: null, shown: [String(b.UId)] },
  ];
  for (const c of cases) {
    const params = { type: 'recorder' };
    if (c.stored !== undefined) params['gui/componentstorecord'] = c.stored;
    const node = p.add(params);
    assert.equal(node.data.getParamVal('gui/componentstorecord_UUIDs'), '[]', `${c.name}: the twin starts empty`);
    p.panels.component(node);
    const $list = w.$('#componentproperties select.zm-tk-list[zel-manager-id="gui/componentstorecord"]');
    if (c.shown) assert.deepEqual([...($list.val() || [])], c.shown, c.name);
    if (c.choose) {
      $list.val(c.choose.map((x) => String(x.UId))).trigger('change');
      assert.deepEqual(JSON.parse(node.data.getParamVal('gui/componentstorecord')), c.want.map((x) => ({ UId: String(x.UId) })), c.name);
      assert.deepEqual(JSON.parse(node.data.getParamVal('gui/componentstorecord_UUIDs')), c.want.map((x) => x.UUID), c.name);
      assert.match(node.data.getParamVal('customData'), /"componentstorecord":"\[/, `${c.name}: customData follows`);
    }
  }
});

test('types that keep at least two icons get the second from the first', async () => {
  const p = await cataloguePage();
  for (const id of p.described.filter((d) => d.desc.minIcons).map((d) => d.id)) {
    const icons = plain(p.add(id).data.getParamVal('icons'));
    assert.ok(icons.length >= 2, id);
    assert.deepEqual(icons.map((i) => i.status).slice(0, 2), [0, 1], id);
  }
});

test('types built with sub-components: a group named after the type, the component and its linked Subcomponents', async () => {
  const p = await cataloguePage();
  const w = p.w;
  p.app.addGateway({ name: 'Virtual', protocol: 'ghost' });
  const built = p.described.filter((d) => d.desc.built);
  assert.ok(built.length >= 3, 'irrigation and the charts are built');
  for (const { id, desc } of built) {
    const root = p.model.getComponentsRoot();
    const before = root.children.length;
    const hook = w.componentTypes.dragged(id);
    assert.equal(typeof hook, 'function', `${id}: dragged.js`);
    const node = hook({ type: id }, root);
    assert.equal(root.children.length, before + 1, `${id}: one group added at the top`);
    const group = root.children[root.children.length - 1];
    assert.deepEqual([group.data.getType(), group.data.getParamVal('name')], ['group', w._D(desc.label)], id);
    assert.deepEqual([...group.children].map((n) => n.data.getType()), [id, 'group'], `${id}: the component, then Subcomponents`);
    assert.equal(group.children[0], node, `${id}: the component is given back to be selected`);
    const sub = group.children[1];
    assert.equal(sub.data.getParamVal('name'), 'Subcomponents');
    assert.deepEqual([...sub.children].map((n) => [n.data.getType(), n.data.getParamVal('name')]),
      desc.built.members.map((m) => [m.type, m.name]), `${id}: members`);
    desc.built.members.forEach((m, i) => {
      const member = sub.children[i].data;
      assert.equal(node.data.getParamVal(m.link), String(member.UId), `${id}: ${m.link}`);
      assert.equal(node.data.getParamVal(m.link + '_uuid'), member.UUID, `${id}: ${m.link} twin`);
      if (m.gateway) assert.equal(member.getParamVal('gateway').data.getProtocol(), m.gateway, `${id}: ${m.name} gateway`);
      // the flat form names a "gui" link by its key without the area, the structured one by its full key
      const cd = JSON.parse(node.data.getParamVal('customData'));
      if ((desc.customData || {}).form === 'structured') assert.equal(cd.parameters[m.link], String(member.UId), `${id}: customData names ${m.name}`);
      else if (m.link.startsWith('gui/')) assert.equal(cd[m.link.slice(4)], String(member.UId), `${id}: customData names ${m.name}`);
    });
  }
});

test('removing an image deletes its picture only inside the project assets and only when no other image shows it', async () => {
  const p = await cataloguePage();
  const cases = [
    { name: 'a project asset', src: '../project/assets/img/garden.png', deleted: '../project/assets/img/garden.png' },
    { name: 'written with back slashes', src: '..\\project\\assets\\img\\a b.png', deleted: '../project/assets/img/a b.png' },
    { name: 'a leading ./', src: './../project/assets/x.jpg', deleted: '../project/assets/x.jpg' },
    { name: 'climbing out of the assets', src: '../project/assets/../../config.json' },
    { name: 'a dot step', src: '../project/assets/./x.png' },
    { name: 'an absolute path', src: '/home/user/photo.png' },
    { name: 'a page image', src: 'img/logo.png' },
    { name: 'the folder itself', src: '../project/assets/' },
    { name: 'a NUL byte', src: '../project/assets/x.png\u0000.txt' },
    { name: 'no picture', src: '' },
    { name: 'another image shows it', src: '../project/assets/img/shared.png', twin: true },
  ];
  for (const c of cases) {
    const node = p.add({ type: 'image', 'gui/src': c.src });
    if (c.twin) p.add({ type: 'image', 'gui/src': c.src });
    const before = p.host.opCalls('deleteFile').length;
    assert.equal(p.app.removeComponent(node), true, `${c.name}: removed`);
    const calls = p.host.opCalls('deleteFile').slice(before).map((x) => x.args[0]);
    assert.deepEqual(calls, c.deleted ? [c.deleted] : [], c.name);
  }
  assert.equal(p.add('image').data.getParamVal('ZELUIStyle'), 'onlyMap');
});

test('timer dates come from the Calendars dialog; the script is kept as text; irrigation valves keep their older key', async () => {
  const p = await cataloguePage();
  const w = p.w;
  const timer = p.add('timer');
  assert.equal(timer.data.getParamVal('cron/dates'), '[]');
  const picks = [
    { name: 'two dates', picked: ['24/12/2026', '31/12/2026'], stored: ['24/12/2026', '31/12/2026'] },
    { name: 'the dialog closed without an answer', picked: null, stored: ['24/12/2026', '31/12/2026'] },
    { name: 'every date taken away', picked: [], stored: [] },
  ];
  for (const c of picks) {
    p.panels.component(timer);
    w.__picked = c.picked;
    w.$('#componentproperties .zm-tk-pick-dates').trigger('click');
    await new Promise((r) => setTimeout(r, 0));
    assert.deepEqual(JSON.parse(timer.data.getParamVal('cron/dates')), c.stored, c.name);
    const shown = [...w.document.querySelectorAll('#componentproperties .zm-tk-date')].map((e) => e.textContent);
    assert.deepEqual(shown, c.stored, `${c.name}: shown`);
  }
  assert.deepEqual(plain(w.__asked), ['24/12/2026', '31/12/2026'], 'the dialog opens on the stored dates');
  timer.data.setParamVal('cron/dates', '{broken');
  p.panels.component(timer);
  assert.match(w.$('#componentproperties .zm-tk-dates').text(), /No dates/);

  const script = p.add('javascript');
  p.panels.component(script);
  const code = 'if (a < b && c) { log("<b>"); }';
  const $area = w.$('#componentproperties textarea.zm-tk-code');
  assert.equal($area.length, 1);
  $area.val(code).trigger('change');
  assert.equal(script.data.getParamVal('gui/javascripttext'), code);
  assert.equal(JSON.parse(script.data.getParamVal('customData')).javascripttext, code);
  assert.equal(w.document.querySelectorAll('#componentproperties b').length, 0, 'the script is never markup');
  p.panels.component(script);
  assert.equal(w.$('#componentproperties textarea.zm-tk-code').val(), code, 'shown again as stored');

  const valve = p.add('switch').data;
  const irrigation = p.add('irrigation');
  assert.equal(irrigation.data.getParamVal('ghost/virtual-feedback'), true);
  irrigation.data.setParamVal('gui/valveComponents', JSON.stringify([{ UId: String(valve.UId) }]));
  irrigation.data.setParamVal('gui/valveComponents_UUIDs', JSON.stringify([valve.UUID]));
  irrigation.data.updateCustomData();
  assert.equal(irrigation.data.getParamVal('gui/linkedcomponents'), irrigation.data.getParamVal('gui/valveComponents'));
  assert.equal(irrigation.data.getParamVal('gui/linkedcomponents_UUIDs'), JSON.stringify([valve.UUID]));
});
