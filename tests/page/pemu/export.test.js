'use strict';
// The app-UI documents every save writes, from a project read into the real model with the real
// component types, the presenter's save hooks and the app icon library of dist/.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { page } = require('../presenter/helpers');
const { DIST } = require('../harness');
const { project } = require('./fixture');

const GOLDEN = path.join(__dirname, 'golden', 'uis.json');
const T1 = Date.UTC(2026, 11, 16, 9, 0, 0, 0);
const T2 = Date.UTC(2026, 11, 16, 10, 30, 0, 0);

async function exportPage(doc = project(), before = () => {}) {
  const p = await page({
    prefs: { application: { pemu: true, pemuUiVersion: '1.4.0', pemuQrVersion: '2.0.0', pemuQrType: 'app' } },
    ops: { imageFileInfo: ([file]) => JSON.stringify(/garden\.png$/.test(file) ? { width: 640, height: 480, path: file } : { width: 0, height: 0 }) },
  });
  const w = p.window;
  w.eval(fs.readFileSync(path.join(DIST, 'js/Presenter/ResourcesController.js'), 'utf8'));
  w.eval(`
    application.icons = new ResourcesController({ model: zelManager, desk: window.zelDesk, skin: function () { return zelManager.skin; },
      readJson: function (url) { return application.env.readJSON(url); }, publish: function () {}, document: document,
      dataUrl: window.zelDeskFileDataUrl });
    application.icons.initPemuIcons();
  `);
  p.model.skin.HasPemu = true;
  w.ZelIds.setClock(() => T1);
  before(p);
  assert.equal(p.app.loadProject(w.JSON.parse(JSON.stringify(doc))), true);
  p.model.skin.HasPemu = true;
  return p;
}

const save = (p, t) => { p.window.ZelIds.setClock(() => t); return JSON.parse(JSON.stringify(p.app.snapshot().document)); };
const withoutTimes = (uis) => {
  const out = JSON.parse(JSON.stringify(uis));
  for (const e of Object.values(out)) if (e.config && e.config.createTimestamp !== undefined) e.config.createTimestamp = 0;
  return out;
};

test('the app-UI documents of a classic and a map user match the golden ones and hold over a load and a save', async () => {
  const p = await exportPage();
  const first = save(p, T1);
  if (process.env.UPDATE_GOLDEN) {
    fs.mkdirSync(path.dirname(GOLDEN), { recursive: true });
    fs.writeFileSync(GOLDEN, JSON.stringify(first.UIs, null, 1) + '\n');
  }
  assert.deepEqual(first.UIs, JSON.parse(fs.readFileSync(GOLDEN, 'utf8')));
  const again = await exportPage(first);
  const second = save(again, T2);
  assert.deepEqual(withoutTimes(second.UIs), withoutTimes(first.UIs));
  const admin = second.Users.find((u) => u.name === 'admin');
  assert.equal(admin.pemuUiMd5, new Date(T2).toISOString(), 'the save records the time of its conversion');
});

test('app icons of menus and map widgets are kept by a load and a save; an unknown icon still gets the default', async () => {
  const doc = project();
  const app = (id) => ({ iconsPanId: id, srcId: id, position: { x: 0, y: 0 }, size: { w: 100, h: 100 }, setSize: { w: 100, h: 100 },
    scaleFactor: 0.5, status: 0, enableColors: false, color: { R: 255, G: 255, B: 255 } });
  const map = doc.Users.find((u) => u.userInterfaceStyle === 'map').UI[0];
  map.icon = app('generic-01');
  map.maps[0].components[0].icons = [app('generic-02')];
  map.maps[0].icon = app('nowhere-07');
  // the built-in sheet the load puts in place of an icon it does not know
  const zel = (q) => q.window.eval(`zelManager.ResourcesManager.addSprite({ type: ResourcesManager.TYPE_ICONS, id: 'ZELIcons', name: 'ZEL Icons',
    src: './assets/icons/halvec/zel-icons.png', iconsWidth: 100, iconsHeight: 102, imgWidth: 1000, imgHeight: 2000 })`);
  const p = await exportPage(doc, zel);
  const ids = (d) => {
    const e = d.Users.find((u) => u.userInterfaceStyle === 'map').UI[0];
    return [e.icon.srcId, e.maps[0].components[0].icons[0].srcId, e.maps[0].icon.srcId];
  };
  const first = save(p, T1);
  assert.deepEqual(ids(first), ['generic-01', 'generic-02', 'ZELIcons'], 'app icons stay; an icon of no set nor library is replaced');
  assert.deepEqual(ids(save(await exportPage(first, zel), T2)), ['generic-01', 'generic-02', 'ZELIcons'], 'and over a second load');
});

test('the conversion reads the component records the save writes and leaves them as they are', async () => {
  const p = await exportPage();
  const made = [];
  const convert = p.app.pemuConverter.bind(p.app);
  p.app.pemuConverter = (records) => { made.push(records); return convert(records); };
  const doc = p.app.snapshot().document;
  assert.ok(made.length >= 2 && made.every((r) => r === doc.Components), 'each user converted over the written records');
  const fresh = [];
  p.model.walkComponents((n) => fresh.push(p.model.componentRecordForSave(n)));
  assert.deepEqual(JSON.parse(JSON.stringify(doc.Components)), JSON.parse(JSON.stringify(fresh)));
  assert.deepEqual(JSON.parse(JSON.stringify(doc.UIs)), JSON.parse(JSON.stringify(p.app.snapshot().document.UIs)));
});

let saved;
async function documents() {
  if (!saved) saved = exportPage().then((p) => save(p, T1).UIs);
  return saved;
}

test('the documents hold the numbers of their interfaces', async () => {
  const uis = await documents();
  const classic = uis['UI-admin'], map = uis['UI-planner'];
  const node = (doc, id) => doc.widgetNodes[id];
  const md5 = require('node:crypto').createHash('md5').update(encodeURIComponent('a b&c')).digest('hex');
  const cases = [
    ['a primary menu with pages: 2 columns at 5:4', node(classic, 'W1').gridConfig, { type: 'grid', columns: 2, childrenAspectRatio: { width: 5, height: 4 } }],
    ['a menu holding widgets: 1 column at 4:1, with its own overrides', node(classic, 'W7').gridConfig, { type: 'grid', columns: 3, childrenAspectRatio: { width: 4, height: 1 }, style: 'cards' }],
    ['a page holding widgets: 1 column at 4:1', node(classic, 'W3').gridConfig.columns, 1],
    ['the ambients under the user\'s grid settings', node(classic, 'ambients').gridConfig.columns, 3],
    ['unreadable grid settings count as none', node(map, 'ambients').gridConfig.columns, 2],
    ['the user\'s label of a function grid', node(classic, 'lighting').config.label, 'Lights'],
    ['hidden always with "1": a condition without component', node(classic, 'W4').status.hideWhen, { condition: true }],
    ['hidden always with "": no condition', node(classic, 'W10').status.hideWhen, undefined],
    ['a condition on a component without app id is dropped', node(classic, 'W5').status.disableWhen, undefined],
    ['a condition on "0"', node(classic, 'W5').status.blinkWhen, { componentId: 'C12', condition: false }],
    ['a condition on another value', node(classic, 'W5').status.hideWhen, { componentId: 'C22', condition: 'on' }],
    ['a component named by a condition gets its own node', node(classic, 'C12').widgetConfig.renderId, 'DimmerWidget'],
    ['an access password as the digest of its URI form', node(classic, 'W3').status.password, md5],
    ['the app data of an element', node(classic, 'W6').config.compact, true],
    ['groupChildrenByType only where set', [node(classic, 'W6').config.groupChildrenByType, node(classic, 'W5').config.groupChildrenByType], [true, undefined]],
    ['labels in every language', node(classic, 'W1').config.localeLabels, { 'it-IT': 'Casa', 'de-DE': '', 'en-GB': 'Home' }],
    ['tags trimmed, empties dropped', node(classic, 'W4').config.tags, ['Light', 'Main']],
    ['the app icon in place of the switch\'s sheet cell', node(classic, 'W4').config.icons.DEFAULT.id, 'lighting-02'],
    ['the app icon asset', classic.assets.map['lighting-02'], { id: 'lighting-02', md5: 'lighting-02', type: 'svg', config: { width: 100, height: 100 } }],
    ['a sheet icon asset', classic.assets.map['icons/zel-icons.png_x-200_y-408.png'], { id: 'icons/zel-icons.png_x-200_y-408.png', md5: 'icons/zel-icons.png_x-200_y-408.png',
      type: 'sprite-icon', config: { spriteId: 'icons/zel-icons.png', spriteX: 200, spriteY: 408, width: 100, height: 102 } }],
    ['its sheet', classic.assets.map['icons/zel-icons.png'], { id: 'icons/zel-icons.png', md5: 'icons/zel-icons.png', type: 'sprite', config: { width: 1000, height: 2040 } }],
    ['the shown switch once more under lighting, virtual', node(classic, 'C11'), { ...node(classic, 'C11'), type: 'Virtual', linkedNodeId: 'W4', virtualizeBehavior: false }],
    ['the virtual node shows what its widget shows', node(classic, 'C11').config, node(classic, 'W4').config],
    ['lighting lists it', node(classic, 'lighting').children, ['C11']],
    ['devices holds the device grids that have children', node(classic, 'devices').children, ['lighting', 'motorizations', 'climate']],
    ['function grids in their order', node(classic, 'functions').children, ['devices', 'scenarios', 'energy', 'sharing-interfaces']],
    ['an unshown dimmer is in no function grid', Object.values(classic.widgetNodes).some((n) => n.children.includes('C12')), false],
    ['sharing interfaces are listed as they are', node(classic, 'C15').type, undefined],
    ['the user\'s trigger', node(classic, 'scenario-triggers').children, ['C16']],
    ['another user\'s trigger is not', node(map, 'scenario-triggers').children, []],
    ['schedule states of shown components', node(classic, 'schedule-states').children, ['C25']],
    ['sip clients: the user\'s own, the group and the unreadable hidden', ['C17', 'C18', 'C26'].map((id) => node(classic, id).status.hidden), [false, true, true]],
    ['a sip client of another user is hidden', node(map, 'C17').status.hidden, true],
    ['the classic style', classic.config, { style: 'classic', version: '5.2.0', defaultGrid: 'ambients', deviceType: 'phone' }],
    ['the map style: the page flagged default', map.config.defaultGrid, 'M2'],
    ['a transparent page', node(map, 'M1').gridConfig.mapStyle.background, { enabled: true, R: 10, G: 20, B: 30, A: 0 }],
    ['an opaque page keeps its alpha', node(map, 'M2').gridConfig.mapStyle.background.A, 0.5],
    ['a page without image', node(map, 'M1').gridConfig.mapStyle.backgroundImage, null],
    ['a page image', node(map, 'M2').gridConfig.mapStyle.backgroundImage, 'img/backgrounds/garden.png'],
    ['its asset', map.assets.map['img/backgrounds/garden.png'], { id: 'img/backgrounds/garden.png', md5: 'img/backgrounds/garden.png', type: 'image', config: { width: 640, height: 480 } }],
    ['an image path leaving the project\'s images is not exported', node(map, 'M3').gridConfig.mapStyle.backgroundImage, null],
    ['an image without size is not exported', node(map, 'M4').gridConfig.mapStyle.backgroundImage, null],
    ['only the one image asset', Object.values(map.assets.map).filter((a) => a.type === 'image').length, 1],
    ['gestures follow the page', node(map, 'M2').gridConfig.mapStyle.gestures, { drag: false, zoom: false }],
    ['the canvas as numbers', [node(map, 'M1').gridConfig.mapStyle.width, node(map, 'M1').gridConfig.mapStyle.height], [1280, null]],
    ['Kitchen at scale 1 is 78 x 22', node(map, 'P1').size, { fullWidth: true, mapX: 10, mapY: 20, mapWidth: 78, mapHeight: 22 }],
    ['a text widget twice as wide', node(map, 'P3').size.mapWidth, Math.ceil(0.513403 * 21.534224 * 11 * 2)],
    ['an icon widget at half scale', node(map, 'P2').size, { fullWidth: true, mapX: -5, mapY: 300, mapWidth: 50, mapHeight: 51 }],
    ['scale factors that are 0 or no number count as 1', node(map, 'P4').size, { fullWidth: true, mapX: 0, mapY: 0, mapWidth: 100, mapHeight: 100 }],
    ['the map template', node(map, 'P4').widgetConfig.renderId, 'MapTemplateWidget'],
    ['the map mode style', node(map, 'P2').widgetConfig.mapModeStyle, { viewMode: 'trigger', detailViewMode: 'popup', hasCircleIcon: false,
      colorTarget: 'icon', style: { fill: 'rgb(1,2,3)', textAlign: 'left' } }],
    ['bold, centred text', node(map, 'P1').widgetConfig.mapModeStyle.style, { fill: 'rgb(255,255,255)', fontWeight: 'bold', textAlign: 'center' }],
    ['a widget\'s own background colour', node(map, 'P3').widgetConfig.mapModeStyle.style.backgroundColor, '#112233'],
    ['widget icons go as they are', node(map, 'P2').config.icons.DEFAULT, { id: 'icons/zel-icons.png_x-800_y-1122.png', color: { enabled: true, R: 1, G: 2, B: 3, A: 0 } }],
    ['pages in order under their menu', node(map, 'M0').children, ['M1', 'M2', 'M3']],
    ['widgets in order on their page', node(map, 'M1').children, ['P1', 'P2', 'P3', 'P4']],
    ['every shown component listed in node order', classic.componentIds.slice(0, 3), ['C11', 'C12', 'C22']],
    ['the user record under the document', Object.keys(classic), ['id', 'config', 'widgetNodes', 'assets', 'componentIds']],
  ];
  for (const [name, got, want] of cases) assert.deepEqual(got, want, name);
});

test('an interface with a repeated widget id gives no document; the save names the user', async () => {
  const p = await exportPage();
  const planner = p.model.getUsers().find((n) => n.data.name === 'planner').data;
  planner.UI[0].maps[0].components[1].pemuWidgetId = 'P1';
  const warnings = [];
  p.$(p.window.document).on('app/warning.test', (e, text) => warnings.push(text));
  const doc = save(p, T1);
  const entry = doc.UIs['UI-planner'];
  assert.deepEqual(Object.keys(entry), ['id', 'config']);
  assert.equal(entry.config.name, 'planner UI');
  assert.equal(doc.Users.find((u) => u.name === 'planner').pemuUiMd5, null);
  assert.ok(doc.UIs['UI-admin'].widgetNodes, 'the other user is exported');
  assert.equal(warnings.length, 1);
  assert.match(warnings[0], /planner/);
});

test('interface weights: per user the size and text of the entry the save writes; none while the product is off', async () => {
  const p = await exportPage();
  const uis = save(p, T1).UIs;
  const weights = p.app.getInterfaceWeights();
  const byUser = Object.fromEntries([...weights].map((w) => [w.user.data.pemuUiId, w]));
  assert.deepEqual(Object.keys(byUser).sort(), Object.keys(uis).sort());
  for (const [id, entry] of Object.entries(uis)) {
    const w = byUser[id];
    assert.deepEqual(JSON.parse(w.json), entry, id + ': the text is the saved entry');
    assert.equal(w.size, Buffer.byteLength(w.json, 'utf8'), id + ': the size counts UTF-8 bytes');
  }
  p.model.skin.HasPemu = false;
  assert.equal(p.app.getInterfaceWeights().length, 0, 'a skin without the app interface: none');
});
