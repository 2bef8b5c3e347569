// The page as the boot page starts it: the own scripts of dist/index.html in their order (the few
// libraries they need taken from node_modules, the others left out), so the real model is installed
// by Initialization.js and the presenter parts that have landed are created, then a small project.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { makePage, load, assetXHR, APP, DIST, JQUERY, MD5, BODY_HTML } = require('./harness');

const NODE_MODULES = path.resolve(__dirname, '..', '..', 'node_modules');
const LIBRARIES = {
  './js/plugin/jquery/jquery.min.js': JQUERY,
  './js/plugin/spectrum/spectrum.js': path.join(NODE_MODULES, 'spectrum-colorpicker', 'spectrum.js'),
  './js/plugin/md5/md5.min.js': MD5,
  './js/plugin/ulid/ulid.umd.js': path.join(NODE_MODULES, 'ulid', 'dist', 'index.umd.js'),
  './js/plugin/jquery-ui/jquery-ui.min.js': path.join(NODE_MODULES, 'jquery-ui', 'dist', 'jquery-ui.min.js'),
  './js/plugin/w2ui/w2ui-1.5.min.js': path.join(NODE_MODULES, 'w2ui', 'w2ui-1.5.min.js'),
  './js/plugin/qrcode-generator/qrcode.js': path.join(NODE_MODULES, 'qrcode-generator', 'dist', 'qrcode.js'),
  './js/plugin/MultiDatesPicker/jquery-ui.multidatespicker.js': path.join(NODE_MODULES, 'jquery-ui-multidatespicker', 'jquery-ui.multidatespicker.js'),
};

// The scripts of the boot page's head, in order, without the boot guards.
function bootScripts() {
  const html = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
  const head = html.slice(0, html.indexOf('</head>'));
  const out = [];
  for (const m of head.matchAll(/<script src="([^"]+)"><\/script>/g)) {
    const src = m[1];
    if (src.startsWith('./js/boot/')) continue;
    if (src.startsWith('./js/plugin/')) {
      if (LIBRARIES[src]) out.push(LIBRARIES[src]);
      continue;
    }
    out.push(src.replace(/^\.\//, ''));
  }
  return out;
}

// Whether a page script has landed in dist/.
function landed(rel) {
  return fs.existsSync(path.join(DIST, rel));
}

const KNX_TABLES = ['./declarations/DataPointTypes.json', './declarations/DptComponentBindings.json'];

function pageFile(rel) {
  const file = path.join(DIST, String(rel).replace(/^\.?\//, ''));
  return file.startsWith(DIST + path.sep) && fs.existsSync(file) && fs.statSync(file).isFile() ? fs.readFileSync(file, 'utf8') : '';
}

// A skin with the program's four icon sets and the two icons users take.
const SKIN = {
  id: 'halvec',
  HasPemu: true,
  Configuration: { FileNameExtension: 'zel' },
  Preferences: { defaultUserStyle: 'classic', defaultIconsPan: 'ZELIcons' },
  IconsPan: [
    { id: 'ZELIcons', name: 'zel-icons.png', label: 'ZEL Icons', setType: 'default', src: './assets/icons/halvec/zel-icons.png',
      srcSelected: './assets/icons/halvec/selected_zel-icons.png', imgWidth: 1000, imgHeight: 2000, iconsWidth: 100, iconsHeight: 102 },
    { id: 'ZELIcons 3', name: 'ZELIcons3.png', label: 'ZEL Icons 3', setType: 'default', src: './assets/icons/halvec/ZELIcons3.png',
      srcSelected: '', imgWidth: 2048, imgHeight: 2048, iconsWidth: 128, iconsHeight: 128 },
    { id: 'Audio', name: 'audio.png', label: 'Audio / Video', setType: 'default', src: './assets/icons/halvec/audio.png',
      srcSelected: '', imgWidth: 2048, imgHeight: 2048, iconsWidth: 128, iconsHeight: 128 },
  ],
  ComponentsInfo: {
    Logout: { defaultIcons: [{ status: 0, position: { x: 1, y: 14 } }] },
    Home: { defaultIcons: [{ status: 0, position: { x: 9, y: 16 } }] },
  },
};

// The page's own files that the start reads through the host by their absolute paths (the real host
// answers them from the asset table): the dictionaries and the online help links.
function startFiles() {
  const files = {};
  const put = (rel) => { files[`${APP}/data/html/${rel}`] = fs.readFileSync(path.join(DIST, rel), 'utf8'); };
  if (fs.existsSync(path.join(DIST, 'dictionaries'))) {
    for (const f of fs.readdirSync(path.join(DIST, 'dictionaries'))) put(`dictionaries/${f}`);
  }
  if (fs.existsSync(path.join(DIST, 'info/online_help.json'))) put('info/online_help.json');
  return files;
}

// Starts the page and gives the installed model a new project: the skin, its icon sets, the admin
// and the built-in gateways and components; `types` are the component types the program embeds;
// `skin` null starts without a skin.
function startPage({ skin = SKIN, types = [], ...options } = {}) {
  const p = bootPage(options);
  const w = p.window;
  const m = w.zelManager;
  // The start builds its first project from the program's own files; the tests' project replaces it.
  // The type list is a build product this page lacks, so that first build cannot make its gateways here.
  if (p.logs.warn.some((l) => l.startsWith('component types not loaded'))) {
    p.logs.error = p.logs.error.filter((l) => l !== 'start-up: the first project could not be built: gateway initialisation missing');
  }
  m.resetModel();
  m.skin = skin === null ? undefined : w.JSON.parse(JSON.stringify(skin));
  m.setComponentTypes(types);
  m.ResourcesManager.reset();
  for (const set of (skin && skin.IconsPan) || []) m.ResourcesManager.addSprite({ type: 'pan/icons', ...set });
  m.addUser('admin', undefined, { translate: (t) => t });
  w.ProjectJSON.addBuiltIns(m, { translate: (t) => t, hooks: {} });
  w.pageKit.reload();
  return p;
}

// The boot page's scripts run as the page runs them, over the program's own files; `beforeStart(w)`
// runs just before the start-up script, once every part it creates is loaded.
function bootPage({ before, beforeStart, ...options } = {}) {
  const scripts = bootScripts();
  const start = scripts.indexOf('js/Initialization.js');
  const p = makePage(scripts.slice(0, start), {
    ...options,
    // The KNX tables the start reads come from the html folder, as the host reads them.
    ops: { readFile: ([f]) => (options.files && f in options.files ? options.files[f] : KNX_TABLES.includes(f) ? pageFile(f) : ''), ...options.ops },
    files: { ...startFiles(), ...options.files },
    commands: { take_startup_file: () => null, ...options.commands },
    // the page's own files answer its GET requests, as the asset table does (the skin, the theme registry)
    before: (w, host) => {
      w.XMLHttpRequest = assetXHR(w.XMLHttpRequest);
      if (before) before(w, host);
    },
  });
  if (beforeStart) beforeStart(p.window, p.host);
  for (const s of scripts.slice(start)) load(p.window, s);
  return p;
}

// Embedded component types whose hook only makes the mainframe part: `types` as the model declares them
// and `files` holding their list and hooks as the page reads them.
function plainTypes(ids) {
  const types = ids.map((id) => ({ id, folder: id, define: false, panel: null }));
  const files = { 'components/types.json': JSON.stringify(types) };
  for (const id of ids) files[`components/${id}/init.js`] = 'function onInitComponent(c) { onInitMainframeComponent(c); }';
  return { types, files };
}

// The boot page with its main window started and the Components tab mounted over the page's project;
// `p.build(type, name, parent)` adds a component of an embedded type.
function mainWindowPage(options = {}) {
  const p = startPage({ html: BODY_HTML, ...options });
  const w = p.window;
  w.eval('zelStartMainWindow()');
  const types = w.eval('componentTypes');
  w.View.start({ model: () => w.zelManager, types, mode: w.AppMode, library: [] });
  w.application.views.start();
  w.application.views.reset();
  p.w = w;
  p.m = w.zelManager;
  p.build = (type, name, parent) => {
    const n = types.build(type, parent);
    n.data.setParamVal('name', name);
    return n;
  };
  return p;
}

module.exports = { bootScripts, bootPage, startPage, mainWindowPage, plainTypes, landed, SKIN, BODY_HTML };
