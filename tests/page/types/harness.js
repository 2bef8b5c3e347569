'use strict';
// A page with the real bridge shim, server object, model and component type loader, whose host
// serves the type folders of a fixture tree (or of dist/) under "components/".
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { makePage, JQUERY, DIST } = require('../harness');

const FIXTURES = path.resolve(__dirname, '..', 'fixtures', 'components');
const MODEL_ORDER = fs.readFileSync(path.join(DIST, 'js/Model/LOAD_ORDER.txt'), 'utf8')
  .split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
const SCRIPTS = [JQUERY, 'js/utils.js', 'js/classes/ZelDeskShim.js', 'js/classes/Server.js',
  'js/jquery/jquery-methods-1.0.0.js', ...MODEL_ORDER.map((f) => `js/Model/${f}`),
  'js/classes/ComponentTypes.js', 'js/classes/TypeKit.js', 'js/View/VirtualRows.js', 'js/View/ListHeader.js', 'components/mainframe/init.js'];

// A skin with one icon sheet and the default icons of two kinds.
const SKIN = {
  HasPemu: false,
  Preferences: { defaultIconsPan: 'ZELIcons' },
  IconsPan: [{ id: 'ZELIcons', name: 'ZELIcons', label: 'ZEL', setType: 'default', src: './assets/icons/halvec/zel-icons.png',
    srcSelected: './assets/icons/halvec/selected_zel-icons.png', imgWidth: 1000, imgHeight: 2040, iconsWidth: 100, iconsHeight: 102 }],
  ComponentsInfo: {
    Switch: { defaultIcons: [{ status: 0, position: { x: 3, y: 1 } }, { status: 1, position: { x: 4, y: 1 } }] },
    Componentgroup: { defaultIcons: [{ status: 0, position: { x: 0, y: 5 } }] },
    Logout: { defaultIcons: [{ status: 0, position: { x: 1, y: 14 } }] },
    Home: { defaultIcons: [{ status: 0, position: { x: 9, y: 16 } }] },
  },
};

// Every file of a folder tree, keyed "components/<relative path>".
function treeFiles(dir, prefix = 'components/') {
  const out = {};
  const walk = (d, rel) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p, rel + e.name + '/');
      else out[prefix + rel + e.name] = fs.readFileSync(p, 'utf8');
    }
  };
  walk(dir, '');
  return out;
}

// The type folders as the build stages them: dist's folders plus those scripts/gen-types.mjs writes
// for the types described by data, with the declarations and the data types. Made once per process
// in a temporary tree: { list (the types list), files (path -> text, as a page host serves them) }.
let generated;
async function generatedTypeFiles() {
  if (generated) return generated;
  const gen = await import('../../../scripts/gen-types.mjs');
  const { collectTypes } = await import('../../../scripts/component-types.mjs');
  const tree = fs.mkdtempSync(path.join(os.tmpdir(), 'zm-types-'));
  process.once('exit', () => fs.rmSync(tree, { recursive: true, force: true }));
  fs.cpSync(path.join(DIST, 'components'), path.join(tree, 'components'), { recursive: true });
  gen.generate(DIST, tree);
  const list = collectTypes(path.join(tree, 'components'));
  const files = Object.assign(treeFiles(path.join(tree, 'components')), { 'components/types.json': JSON.stringify(list) },
    treeFiles(path.join(DIST, 'declarations', 'types'), 'declarations/types/'),
    { 'info/datatype.json': fs.readFileSync(path.join(DIST, 'info', 'datatype.json'), 'utf8') });
  generated = { list, files };
  return generated;
}

// The embedded types of dist/ and the fixture types, as one list.
async function typesPage({ dirs = [path.join(DIST, 'components'), FIXTURES], extraFiles = {}, scripts = [] } = {}) {
  const { collectTypes } = await import('../../../scripts/component-types.mjs');
  const list = dirs.flatMap((d) => collectTypes(d));
  const files = Object.assign({}, ...dirs.map((d) => treeFiles(d)), extraFiles, { 'components/types.json': JSON.stringify(list) });
  const p = makePage([...SCRIPTS, ...scripts], { files });
  const w = p.window;
  w.eval('window.QT = new Server(); window.zel = {};');
  w.__skin = SKIN;
  // Every read the loader asks for (the shim below it caches reads as well).
  w.eval(`
    window.__reads = [];
    window.componentTypes = new ComponentTypes({
      list: ComponentTypes.readList(function (p) { return QT.readFile(p); }),
      read: function (p) { window.__reads.push(p); return QT.readFile(p); }
    });
    Model.install(window, { version: '7.4.2', skin: JSON.parse(JSON.stringify(window.__skin)), componentTypes: componentTypes.ids() });
    window.__skin.IconsPan.forEach(function (s) { zelManager.ResourcesManager.addSprite(Object.assign({ type: 'pan/icons' }, s)); });
    ProjectJSON.addBuiltIns(zelManager, { translate: function (t) { return t; }, hooks: componentTypes.loadHooks() });
  `);
  const reads = () => [...w.__reads];
  return { ...p, w, m: w.zelManager, types: w.componentTypes, list, reads };
}

// The presenter page of `panelsPage` (tests/page/panels/helpers.js) over the described types, with the
// shipped required-field rules and their checker as `window.rf`; `list` is the type list.
async function describedRulesPage(panelsPage) {
  const { load } = require('../harness');
  const { files, list } = await generatedTypeFiles();
  const p = await panelsPage({ files: Object.assign({}, files, {
    'declarations/requiredFields.json': fs.readFileSync(path.join(DIST, 'declarations', 'requiredFields.json'), 'utf8') }) });
  load(p.w, 'js/classes/RequiredFields.js');
  p.w.eval(`
    TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return t; },
      model: function () { return window.zelManager; }, panels: function () { return window.componentPanels; } });
    window.rf = new RequiredFields({ schedule: function () {}, read: function (p) { return QT.readFile(p); }, translate: function (t) { return t; },
      rowOf: function () { return null; }, gatewayRowOf: function () { return null; } });
  `);
  return Object.assign(p, { list });
}

// Values of the page as plain values of this context.
function plain(v) { return v === undefined ? undefined : JSON.parse(JSON.stringify(v)); }

module.exports = { typesPage, generatedTypeFiles, describedRulesPage, plain, treeFiles, FIXTURES, SKIN, SCRIPTS };
