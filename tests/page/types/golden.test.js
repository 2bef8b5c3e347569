'use strict';
// Saved component records of three types at depth (golden files in golden/; UPDATE_GOLDEN=1 rewrites them):
// a switch added as the library adds it with a knx3 gateway selected, a Sonos player and a Hue light, each with
// its panel opened and fields set through it. Fixed clock and seeded random, so ids and times repeat.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { DIST } = require('../harness');
const { generatedTypeFiles } = require('./harness');
const { panelsPage } = require('../panels/helpers');
const { seededRandom, FIXED_TIME } = require('../model/harness');

const GOLDEN = path.join(__dirname, 'golden');
const SKIN = fs.readFileSync(path.join(DIST, 'skins', 'Skin_halvec.json'), 'utf8');

async function goldenPage() {
  const { files } = await generatedTypeFiles();
  const p = await panelsPage({ files });
  const w = p.w;
  w.__skinText = SKIN;
  w.eval(`
    zelManager.skin = JSON.parse(window.__skinText);
    TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return _D(t); },
      model: function () { return window.zelManager; }, panels: function () { return window.componentPanels; },
      desk: function () { return window.zelDesk; } });
  `);
  w.ZelIds.setClock(() => FIXED_TIME);
  w.ZelIds.setRandom(seededRandom(7));
  // as the library adds a component: the presenter's creation under the tree's root, on the selected gateway
  const fromLibrary = (type) => p.app.addComponent({ type }, p.model.getComponentsRoot());
  // the saved record of each node, as a save writes it
  const records = (nodes) => {
    const doc = JSON.parse(w.ProjectJSON.write(p.model, {}).text);
    return nodes.map((n) => doc.Components.find((r) => String(r.UId) === String(n.data.UId)));
  };
  return Object.assign(p, { fromLibrary, records });
}

const $panel = (p, selector) => p.w.$('#componentproperties').find(selector);

// A value typed into the panel's text field of `key`, as a user leaves it.
function type(p, key, value) {
  const $f = $panel(p, `input[zel-manager-id="${key}"]`);
  assert.equal($f.length, 1, key);
  $f.val(value).trigger('input').trigger('change');
}

// A value chosen in the panel's list of `key`: a value, or for a component drop-down (filled when it
// opens) a component.
async function choose(p, key, value) {
  const $s = $panel(p, `select[zel-manager-id="${key}"]`);
  assert.equal($s.length, 1, key);
  const kendo = $s.data('kendoDropDownList');
  if (!kendo) {
    $s.val(value).trigger('change');
    return;
  }
  kendo.open();
  await new Promise((r) => setTimeout(r, 10));
  kendo.value(typeof value === 'string' ? value : String(value.data.UId));
  kendo.trigger('change');
  kendo.close();
}

// A group address typed part by part into the panel's KNX address of `key`.
function address(p, key, text) {
  const parts = $panel(p, `.knx-address[zel-manager-id="${key}"] input.knx-address-part`);
  assert.equal(parts.length, 3, key);
  text.split('/').forEach((n, i) => parts.eq(i).val(n).trigger('input'));
}

function matchGolden(name, value) {
  const file = path.join(GOLDEN, name);
  const text = JSON.stringify(value, null, 1) + '\n';
  if (process.env.UPDATE_GOLDEN === '1') {
    fs.mkdirSync(GOLDEN, { recursive: true });
    fs.writeFileSync(file, text);
  }
  assert.equal(text, fs.readFileSync(file, 'utf8'), `${name} (UPDATE_GOLDEN=1 rewrites it)`);
}

test('depth types: a switch on a knx3 gateway, a Sonos player and a Hue light save as their golden records', async () => {
  const p = await goldenPage();
  const knx = p.app.addGateway({ name: 'Line 1', protocol: 'knx3' });
  p.model.setSelectGateway(knx);
  const sw = p.fromLibrary('switch');
  assert.equal(sw.data.getParamVal('gateway'), knx, 'the switch takes the selected gateway');
  assert.equal(p.panels.component(sw), true);
  await choose(p, 'gui/mode', 'on');
  address(p, 'knx3/write-address', '1/2/3');
  address(p, 'knx3/feedback-address', '1/2/4');

  p.model.setSelectGateway(p.model.getGatewayByUid('zel-ghost'));
  const sonos = p.fromLibrary('sonos');
  assert.equal(p.panels.component(sonos), true);
  type(p, 'gui/ip', '192.168.1.40');
  type(p, 'gui/room', 'Living "room" <1>');
  await choose(p, 'gui/play', sw);

  const hue = p.fromLibrary('huelight');
  assert.equal(p.panels.component(hue), true);
  type(p, 'gui/uuid', 'hue-3');
  await choose(p, 'gui/switch', sw);
  await choose(p, 'gui/lighttype', 'RGB');

  const [swRec, sonosRec, hueRec] = p.records([sw, sonos, hue]);
  // what the goldens must hold, named here as well
  const cases = [
    { name: 'switch: its gateway and addresses', got: [swRec.gateway, swRec['knx3/write-address'], swRec['knx3/feedback-address']], want: [knx.data.UId, '1/2/3', '1/2/4'] },
    { name: 'switch: the mode in customData', got: JSON.parse(swRec.customData).mode, want: 'on' },
    { name: 'sonos: the link and its twin', got: [sonosRec['gui/play'], sonosRec['gui/play_uuid']], want: [String(sw.data.UId), sw.data.UUID] },
    { name: 'sonos: the structured customData', got: JSON.parse(sonosRec.customData).parameters['gui/room'], want: 'Living "room" <1>' },
    { name: 'hue: names itself, plugin hue', got: ((cd) => [cd.uid, cd.plugin, cd.uuid, cd.switch, cd.lighttype])(JSON.parse(hueRec.customData)),
      want: ['huelight', 'hue', 'hue-3', String(sw.data.UId), 'RGB'] },
    { name: 'hue: on the graphic gateway', got: hueRec.gateway, want: 'zel-gui' },
  ];
  for (const c of cases) assert.deepEqual(c.got, c.want, c.name);
  matchGolden('switch-knx3.json', swRec);
  matchGolden('sonos.json', sonosRec);
  matchGolden('huelight.json', hueRec);
});
