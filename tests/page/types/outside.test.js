'use strict';
// The types kept for existing projects and made by tools and wizards: never offered in the library,
// yet each one loads from a project, shows its panel, keeps its customData form and plugin name, and
// comes back from a save and a load with what a tool gave it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { DIST, load } = require('../harness');
const { generatedTypeFiles } = require('./harness');
const { panelsPage } = require('../panels/helpers');

const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
const SKIN = fs.readFileSync(path.join(DIST, 'skins', 'Skin_halvec.json'), 'utf8');

// id, the plugin name its customData carries, its form, the app-UI widget base, the protocol of the
// gateway it takes by default (none: the selected one), whether it is built with sub-components, and
// the parameters a tool gives it when it makes one ("$switch" and "$slider" name components made first).
const CASES = [
  { id: 'clima-thermostat', plugin: 'clima-thermostat', widget: 'ClimaThermostat', gateway: 'gui', built: true, live: true,
    given: { 'gui/power': '$switch' } },
  { id: 'venba_device', plugin: 'venba_device', widget: 'ClimaHalvecWifiAcMitsubishi', gateway: 'gui', built: true, live: true,
    given: { 'gui/serialport': '/dev/ttyUSB0', 'gui/modbusid': '3', 'gui/baudrate': '9600' } },
  { id: 'avs', plugin: 'avs', widget: 'Avs', gateway: 'gui', live: true,
    given: { 'ghost/userdata': { entity: 'panel', sectors: [{ id: 1, zones: [1, 2] }] } } },
  { id: 'ksenia', plugin: 'ksenia', widget: 'Ksenia', gateway: 'gui', live: true, given: {} },
  { id: 'dahua', plugin: 'dahua', widget: 'Dahua', gateway: 'gui', live: true,
    given: { 'dahua/id': '4', 'dahua-rules': [{ rule: 'Line', channel: 1, ruleId: 'r1', gatewayUId: '4', actions: [] }] } },
  { id: 'upnp', plugin: 'upnp', widget: 'Upnp', given: { 'gui/udndevice': 'uuid:4d696e69-444c-164e-9d41-b827eb54e0d3' } },
  { id: 'upnp_command', plugin: 'upnp_command', widget: 'UpnpCommand', given: { 'gui/action': 'SetVolume', 'gui/service': 'RenderingControl' } },
  { id: 'tvlg', plugin: 'tvlg', form: 'structured', widget: 'TvLg', gateway: 'ghost', built: true, live: true,
    given: { 'gui/inputSources': '[{"name":"HDMI 1","id":"HDMI_1"}]' } },
  { id: 'MULTIMEDIA/syncmaster', plugin: 'MULTIMEDIA/syncmaster', widget: 'Syncmaster', gateway: 'gui', built: true, live: true,
    given: { 'gui/volume': '$slider' } },
];

async function outsidePage() {
  const gen = await import('../../../scripts/gen-types.mjs');
  const { files, list } = await generatedTypeFiles();
  const p = await panelsPage({ files });
  load(p.w, 'components/maptemplate/components/MapTemplateLayout.js');
  p.w.__skinText = SKIN;
  p.w.eval(`
    zelManager.skin = JSON.parse(window.__skinText);
    TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return _D(t); },
      model: function () { return window.zelManager; }, panels: function () { return window.componentPanels; },
      desk: function () { return window.zelDesk; } });
  `);
  const described = {};
  for (const [family, types] of Object.entries(gen.readFamilies(DIST))) {
    for (const [id, desc] of Object.entries(types)) described[id] = { family, desc };
  }
  return Object.assign(p, { described, list });
}

const catalogue = JSON.parse(fs.readFileSync(path.join(DIST, 'declarations', 'catalogue.json'), 'utf8'));
const offered = new Set(catalogue.flatMap((f) => f.entries.map((e) => e.type)));

test('none of the types outside the library is offered in it, and each has its folder', async () => {
  const p = await outsidePage();
  const folders = new Set(p.list.map((e) => e.id));
  for (const c of CASES) {
    assert.ok(!offered.has(c.id), `${c.id} is not in the library`);
    assert.ok(p.described[c.id], `${c.id} is described`);
    assert.ok(folders.has(c.id), `${c.id} has a type folder`);
    const entry = p.list.find((e) => e.id === c.id);
    assert.equal(entry.dragged, !!c.built, `${c.id}: built with sub-components`);
    assert.ok(entry.panel && entry.update, `${c.id}: panel and update.js`);
  }
});

for (const row of CASES) {
  test(`${row.id}: made by a tool, its panel, customData and app-UI record, then saved and loaded`, async () => {
    let c = row;
    const p = await outsidePage();
    const w = p.w;
    const { desc } = p.described[c.id];
    // a gateway of the type's own protocol exists, as in a project where a tool made it
    if (c.gateway && c.gateway !== 'ghost' && !p.model.getGatewaysByProtocol(c.gateway).length) p.app.addGateway({ name: 'Gui', protocol: c.gateway });
    const root = p.model.getComponentsRoot();
    const refs = { $switch: String(p.app.addComponent({ type: 'switch' }, root).data.UId), $slider: String(p.app.addComponent({ type: 'slider' }, root).data.UId) };
    c = Object.assign({}, c, { given: Object.fromEntries(Object.entries(c.given).map(([k, v]) => [k, refs[v] || v])) });
    const node = p.app.addComponent(Object.assign({ type: c.id, name: 'Made by a tool', tags: 'Plant|"quoted"' }, c.given), root);
    assert.ok(node, c.id);
    const comp = node.data;
    assert.equal(comp.getParamVal('name'), 'Made by a tool');
    for (const [k, v] of Object.entries(c.given)) assert.deepEqual(plain(comp.getParamVal(k)), v, `${c.id}: ${k}`);
    if (c.gateway) assert.equal(comp.getParamVal('gateway').data.getProtocol(), c.gateway, `${c.id}: default gateway`);
    assert.equal(!!desc.live, !!c.live, `${c.id}: live`);

    const cd = JSON.parse(comp.getParamVal('customData'));
    assert.equal(cd.tags, 'Plant|"quoted"');
    assert.equal(cd.uuid, comp.UUID);
    if (c.form === 'structured') {
      assert.deepEqual([cd.uid, cd.plugin, cd.pluginVersion], [c.id, c.id, 1]);
      for (const [k, v] of Object.entries(c.given)) if (k.startsWith('gui') || k.startsWith('ghost')) assert.deepEqual(cd.parameters[k], v, `${c.id}: ${k}`);
    } else {
      assert.deepEqual([cd.uid, cd.plugin, cd.pluginVersion], [c.plugin, c.plugin, '1.0']);
      for (const [k, v] of Object.entries(c.given)) if (k.startsWith('gui/')) assert.deepEqual(cd[k.slice(4)], v, `${c.id}: ${k}`);
      if (c.given['ghost/userdata']) assert.deepEqual(cd.userdata, c.given['ghost/userdata']);
    }
    const rec = plain(comp.toPemu(new w.UiToPemu({}, {}, { configuration: {}, log: () => {} }), 'W'));
    assert.deepEqual([rec.widgetConfig.renderId, rec.detailConfig.renderId], [`${c.widget}Widget`, `${c.widget}Detail`]);

    assert.equal(p.panels.component(node), true, `${c.id}: panel`);
    const $c = w.$('#componentproperties');
    assert.ok($c.find('[zel-manager-components="mainframe"]').children().length, `${c.id}: the shared top is filled`);
    assert.doesNotMatch($c.text(), /undefined|Unknown component type/, `${c.id}: panel text`);
    for (const [k, v] of Object.entries(c.given)) {
      const $f = $c.find(`input[zel-manager-id="${k}"]`);
      if ($f.length && typeof v === 'string') assert.equal($f.val(), v, `${c.id}: ${k} shown`);
    }

    w.eval(`
      window.__first = ProjectJSON.write(zelManager, {}).text;
      zelManager.resetModel();
      ProjectJSON.addBuiltIns(zelManager, { translate: function (t) { return t; }, hooks: componentTypes.loadHooks() });
      ProjectJSON.read(zelManager, window.__first, { hooks: componentTypes.loadHooks(), translate: function (t) { return t; } });
      window.__second = ProjectJSON.write(zelManager, {}).text;
    `);
    const pick = (text) => JSON.parse(text).Components.find((r) => r.type === c.id);
    assert.deepEqual(pick(w.__second), pick(w.__first), `${c.id}: the same record after a load`);
    for (const [k, v] of Object.entries(c.given)) assert.deepEqual(pick(w.__second)[k], v, `${c.id}: ${k} kept`);
  });
}
