'use strict';
// The skin: its document, its loading into the real project model at start-up, and the mode tiers of
// skins/modes.json as the application modes read them.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makePage, load, assetXHR, DIST, JQUERY } = require('./harness');
const { bootPage } = require('./bootpage');

const MODEL_ORDER = fs.readFileSync(path.join(DIST, 'js/Model/LOAD_ORDER.txt'), 'utf8')
  .split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#')).map((f) => `js/Model/${f}`);
const SKIN = JSON.parse(fs.readFileSync(path.join(DIST, 'skins/Skin_halvec.json'), 'utf8'));
const plain = (v) => JSON.parse(JSON.stringify(v));


function modelPage(overrides, extra = []) {
  return makePage([JQUERY, 'js/jquery/jquery-methods-1.0.0.js', ...MODEL_ORDER, 'js/Presenter/SkinLoader.js', ...extra], {
    before: (w) => { w.XMLHttpRequest = assetXHR(w.XMLHttpRequest, overrides); },
  });
}

test('the skin document: its keys, four icon sets and the default icons of 80 component kinds', () => {
  assert.equal(SKIN.id, 'halvec');
  assert.equal(SKIN.skinInfo.appTitle, 'Halvec Manager');
  assert.equal(SKIN.skinInfo.componentsDefaultIconPan, 'ZELIcons');
  for (const k of ['ComponentTabCss', 'ComponentTabPropertiesCss', 'ComponentTabLibraryCss', 'GatewayTabCss', 'GatewayTabPropertiesCss']) {
    assert.equal(typeof SKIN.skinInfo[k], 'object', k);
  }
  assert.equal(SKIN.HasPemu, true);
  assert.deepEqual(SKIN.Preferences, { defaultUserStyle: 'classic', defaultIconsPan: 'ZELIcons' });
  assert.deepEqual(SKIN.Configuration, { FileNameExtension: 'zel' });
  assert.deepEqual(SKIN.IconsPan.map((s) => [s.id, s.label, s.name, s.imgWidth, s.imgHeight, s.iconsWidth, s.iconsHeight]), [
    ['ZELIcons', 'ZEL Icons', 'zel-icons.png', 1000, 2000, 100, 102],
    ['ZELIcons 2', 'ZEL Icons 2', 'ZELIcons2.png', 2048, 2048, 128, 128],
    ['ZELIcons 3', 'ZEL Icons 3', 'ZELIcons3.png', 2048, 2048, 128, 128],
    ['Audio', 'Audio / Video', 'audio.png', 2048, 2048, 128, 128],
  ]);
  for (const s of SKIN.IconsPan) {
    assert.equal(s.setType, 'default');
    assert.equal(s.visible, true);
    assert.equal(s.src, `./assets/icons/halvec/${s.name}`);
    assert.equal(s.srcSelected, `./assets/icons/halvec/selected_${s.name}`);
  }
  assert.deepEqual(SKIN.IconsPan.map((s) => !!s.IconsName), [true, true, false, false]);
  assert.deepEqual(SKIN.IconsPan[0].IconsName.plus, { x: 6, y: 14 });

  const kinds = Object.keys(SKIN.ComponentsInfo);
  assert.equal(kinds.length, 80);
  const sets = new Map(SKIN.IconsPan.map((s) => [s.id, s]));
  let named = 0;
  for (const kind of kinds) {
    const list = SKIN.ComponentsInfo[kind].defaultIcons;
    assert.ok(Array.isArray(list) && list.length > 0, kind);
    list.forEach((d, i) => {
      assert.equal(d.status, i, `${kind}: statuses count from 0`);
      const set = sets.get(d.panid === undefined ? 'ZELIcons' : d.panid);
      assert.ok(set, `${kind}: set ${d.panid}`);
      if (d.panid !== undefined) named++;
      const cols = Math.floor(set.imgWidth / set.iconsWidth);
      const rows = Math.floor(set.imgHeight / set.iconsHeight);
      assert.ok(Number.isInteger(d.position.x) && d.position.x >= 0 && d.position.x < cols, `${kind} x`);
      assert.ok(Number.isInteger(d.position.y) && d.position.y >= 0 && d.position.y < rows, `${kind} y`);
      if (d.enableColors !== undefined) assert.equal(d.enableColors, false, kind);
    });
  }
  assert.equal(named, 22, 'defaults naming an icon set');
  const cell = (kind, i = 0) => SKIN.ComponentsInfo[kind].defaultIcons[i];
  const telling = [
    ['Switch', 0, 8, 11], ['Switch', 1, 9, 11], ['Logout', 0, 1, 14], ['Home', 0, 9, 16], ['clockPreview', 0, 6, 5],
  ];
  for (const [kind, i, x, y] of telling) assert.deepEqual(cell(kind, i).position, { x, y }, `${kind} ${i}`);
  assert.equal(cell('clockPreview').panid, 'ZELIcons 2');
  for (const [kind, n] of [['Shutter', 5], ['TimedThermostat', 5], ['Thermostat', 4], ['Tuner', 4], ['Switch', 2]]) {
    assert.equal(SKIN.ComponentsInfo[kind].defaultIcons.length, n, kind);
  }
});

test('start-up reads the skin of info/info.json into the model; a skin that cannot be read is logged', () => {
  const cases = [
    { name: 'the skin named by the information file', overrides: { 'info/info.json': '{"version":"7.4.2","skin":"halvec"}' },
      loaded: true },
    { name: 'no information file: the default skin', overrides: { 'info/info.json': null }, loaded: true },
    { name: 'an information file without a skin', overrides: { 'info/info.json': '{"version":"7.4.2"}' }, loaded: true },
    { name: 'a skin file that is missing', overrides: { 'info/info.json': '{"skin":"night"}' }, loaded: false,
      log: 'Skin file "./skins/Skin_night.json" not loaded' },
    { name: 'a skin file that is not a skin', overrides: { 'info/info.json': '{"skin":"halvec"}', 'skins/Skin_halvec.json': '[1]' },
      loaded: false, log: 'Skin file "./skins/Skin_halvec.json" not loaded' },
    { name: 'a skin file that is not JSON (the asset table answers the start page)',
      overrides: { 'info/info.json': '{"skin":"halvec"}', 'skins/Skin_halvec.json': '<!DOCTYPE html>' },
      loaded: false, log: 'Skin file "./skins/Skin_halvec.json" not loaded' },
  ];
  for (const c of cases) {
    const p = bootPage({ before: (w) => { w.XMLHttpRequest = assetXHR(w.XMLHttpRequest, c.overrides); } });
    const w = p.window;
    if (c.loaded) {
      assert.deepEqual(plain(w.zelManager.skin), SKIN, c.name);
      assert.equal(w.zelManager.name, 'Halvec Manager', c.name);
      assert.equal(w.model.name, 'Halvec Manager', c.name);
    } else {
      assert.equal(w.zelManager.skin, undefined, c.name);
      assert.equal(w.model.name, '', c.name);
      assert.ok(p.logs.error.includes(c.log), `${c.name}: ${p.logs.error.join('\n')}`);
    }
  }
});

test('a new project reads the skin again; a failed read keeps the one loaded', () => {
  const overrides = { 'info/info.json': '{"skin":"halvec"}' };
  const p = modelPage(overrides);
  const w = p.window;
  const m = w.Model.install(w, {});
  const env = { model: m, readJSON: w.jQuery.getSyncJSON };
  assert.equal(w.SkinLoader.load(env).id, 'halvec');
  // the skin's icons reach the model's users: the admin's logout and home icons
  const icons = w.User.skinIcon(m.skin, 'Home');
  assert.deepEqual(plain(icons.position), { x: -900, y: -16 * 102 });
  assert.equal(icons.iconsPanId, 'ZELIcons');
  assert.deepEqual(plain(w.User.skinIcon(m.skin, 'Logout').position), { x: -100, y: -14 * 102 });
  const first = m.skin;
  overrides['skins/Skin_halvec.json'] = null;
  assert.equal(w.SkinLoader.load(env), undefined);
  assert.equal(m.skin, first);
  // an information file already read is used as given
  delete overrides['skins/Skin_halvec.json'];
  overrides['skins/Skin_other.json'] = JSON.stringify({ ...SKIN, id: 'other', skinInfo: { appTitle: 'Other' } });
  assert.equal(w.SkinLoader.load({ ...env, info: { skin: 'other' } }).id, 'other');
  assert.equal(m.name, 'Other');
});

test('modes: an id is shown in a mode when its tier ranks at most the mode; "none" never', () => {
  const cases = [
    // [kind, id, visible in lite, pro, beta]
    ['components', 'partial', false, false, false],
    ['components', 'repeater', false, false, false],
    ['components', 'timer', false, true, true],
    ['components', 'wizard-eurothermsmartconfort', false, true, true],
    ['components', 'sonos', false, false, true],
    ['components', 'switch', true, true, true],
    ['groups', 'energy', false, true, true],
    ['groups', 'access-control', false, false, true],
    ['groups', 'lights', true, true, true],
    ['protocols', 'http2', false, true, true],
    ['protocols', 'knx2', false, false, true],
    ['protocols', 'knx', true, true, true],
  ];
  const p = modelPage({}, ['js/classes/AppMode.js']);
  const w = p.window;
  w.Model.install(w, {});
  w.SkinLoader.load({ model: w.zelManager, readJSON: w.jQuery.getSyncJSON });
  const A = w.AppMode;
  for (const [kind, id, ...want] of cases) {
    assert.deepEqual(['lite', 'pro', 'beta'].map((m) => A.isVisible(kind, id, m)), want, `${kind} ${id}`);
  }
  assert.deepEqual([...A.hidden('components', 'pro')].sort(),
    ['components_group', 'form', 'googlecalendar', 'hysteresis', 'partial', 'repeater', 'sonos', 'statuschecker', 'wiim-player']);
  // another edition's skin: its own entries override the table
  const other = { ...plain(w.zelManager.skin), modes: { components: { none: ['timer'], beta: ['switch'] }, groups: { lite: ['energy'] } } };
  w.zelManager.skin = other;
  assert.deepEqual(['lite', 'pro', 'beta'].map((m) => A.isVisible('components', 'timer', m)), [false, false, false]);
  assert.deepEqual(['lite', 'pro', 'beta'].map((m) => A.isVisible('components', 'switch', m)), [false, false, true]);
  assert.deepEqual(['lite', 'pro', 'beta'].map((m) => A.isVisible('groups', 'energy', m)), [true, true, true]);
  assert.deepEqual(['lite', 'pro', 'beta'].map((m) => A.isVisible('components', 'sonos', m)), [false, false, true]);
});

test('start-up with the real theme manager paints the preference before the presenter runs', () => {
  // no configuration file: the preferences' defaults, the modern theme following the system's scheme
  const p = bootPage({ before: (w) => { w.matchMedia = (q) => ({ matches: /light/.test(q), addEventListener() {} }); } });
  const root = p.window.document.documentElement;
  assert.equal(p.window.presenter.theme.current(), 'modern');
  assert.equal(root.getAttribute('data-scheme'), 'light');
  assert.ok(root.classList.contains('zm-themed'));
  assert.equal(p.window.zelManager.skin.id, 'halvec');
});
