#!/usr/bin/env node
// Stages the page's third-party libraries from node_modules into an asset tree, and draws the skin's
// icon sheets from open-source icons:
//   node scripts/stage-libs.mjs <stagedir>
// Every file lands under <stagedir>/js/plugin/<library>/ with the package's licence beside it.
// Library files are copied as their packages ship them; only the widget suite's core edition,
// which ships CommonJS modules, is bundled (once, with esbuild) into one classic script.
import { build } from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const modules = path.join(root, 'node_modules');

// Each library: its npm package, its folder under js/plugin/, and the files or folders to copy
// (package-relative source, folder-relative target). `licence` names the package's licence file;
// when a package ships none, a notice is written from its package.json.
export const LIBRARIES = [
  { pkg: 'jquery', dir: 'jquery', licence: 'LICENSE.txt',
    files: [['dist/jquery.min.js', 'jquery.min.js']] },
  { pkg: 'jquery-ui', dir: 'jquery-ui', licence: 'LICENSE.txt',
    files: [['dist/jquery-ui.min.js', 'jquery-ui.min.js'],
            ['dist/themes/ui-darkness', 'themes/ui-darkness']] },
  { pkg: 'chosen-js', dir: 'chosen', licence: 'LICENSE.md',
    files: [['chosen.jquery.min.js', 'chosen.jquery.min.js'], ['chosen.min.css', 'chosen.min.css'],
            ['chosen-sprite.png', 'chosen-sprite.png'], ['chosen-sprite@2x.png', 'chosen-sprite@2x.png']] },
  { pkg: 'codemirror', dir: 'codemirror', licence: 'LICENSE',
    files: [['lib', 'lib'], ['mode/javascript', 'mode/javascript'], ['theme', 'theme'], ['addon', 'addon']] },
  { pkg: 'defiant.js', dir: 'defiant', licence: 'LICENSE',
    files: [['dist/defiant.min.js', 'defiant.min.js']] },
  { pkg: 'jquery-ui-multidatespicker', dir: 'MultiDatesPicker', licence: null,
    files: [['jquery-ui.multidatespicker.js', 'jquery-ui.multidatespicker.js'],
            ['jquery-ui.multidatespicker.css', 'jquery-ui.multidatespicker.css']] },
  { pkg: 'jstree', dir: 'jstree', licence: 'LICENSE-MIT',
    files: [['dist/jstree.min.js', 'jstree.min.js'], ['dist/themes', 'themes']] },
  { pkg: 'blueimp-md5', dir: 'md5', licence: 'LICENSE.txt',
    files: [['js/md5.min.js', 'md5.min.js']] },
  { pkg: 'jszip', dir: 'jszip', licence: 'LICENSE.markdown',
    files: [['dist/jszip.min.js', 'jszip.min.js']] },
  { pkg: 'pako', dir: 'pako', licence: 'LICENSE',
    files: [['dist/pako.min.js', 'pako.min.js']] },
  { pkg: 'qrcode-generator', dir: 'qrcode-generator', licence: null,
    files: [['dist/qrcode.js', 'qrcode.js']] },
  { pkg: 'select2', dir: 'select2', licence: 'LICENSE.md',
    files: [['dist/js/select2.min.js', 'select2.min.js'], ['dist/css/select2.min.css', 'select2.min.css']] },
  { pkg: 'spectrum-colorpicker', dir: 'spectrum', licence: 'LICENSE',
    files: [['spectrum.js', 'spectrum.js'], ['spectrum.css', 'spectrum.css']] },
  { pkg: 'uplot', dir: 'uplot', licence: 'LICENSE',
    files: [['dist/uPlot.iife.min.js', 'uPlot.iife.min.js'], ['dist/uPlot.min.css', 'uPlot.min.css']] },
  { pkg: 'exceljs', dir: 'exceljs', licence: 'LICENSE',
    files: [['dist/exceljs.min.js', 'exceljs.min.js']] },
  { pkg: '@e965/xlsx', dir: 'xlsx', licence: 'LICENSE',
    files: [['dist/xlsx.full.min.js', 'xlsx.full.min.js']] },
  { pkg: 'x-data-spreadsheet', dir: 'x-spreadsheet', licence: 'LICENSE',
    files: [['dist/xspreadsheet.js', 'xspreadsheet.js'], ['dist/xspreadsheet.css', 'xspreadsheet.css'],
            ['dist/58eaeb4e52248a5c75936c6f4c33a370.svg', '58eaeb4e52248a5c75936c6f4c33a370.svg']] },
  { pkg: 'ulid', dir: 'ulid', licence: 'LICENSE',
    files: [['dist/index.umd.js', 'ulid.umd.js']] },
  { pkg: 'w2ui', dir: 'w2ui', licence: null,
    files: [['w2ui-1.5.min.js', 'w2ui-1.5.min.js'], ['w2ui-1.5.min.css', 'w2ui-1.5.min.css']] },
  { pkg: 'kendo-ui-core', dir: 'kendo', licence: 'LICENSE',
    bundle: 'kendo.ui.core.js',
    files: [['css/web/kendo.common.min.css', 'styles/kendo.common.min.css'],
            ['css/web/kendo.moonlight.min.css', 'styles/kendo.moonlight.min.css'],
            ['css/web/kendo.moonlight.mobile.min.css', 'styles/kendo.moonlight.mobile.min.css'],
            ['css/web/Moonlight', 'styles/Moonlight'], ['css/web/fonts/glyphs', 'styles/fonts/glyphs'],
            ['css/web/images', 'styles/images'], ['css/web/textures', 'styles/textures']] },
];

const LICENCE_NAME = 'LICENSE';

// ---- icon sheets ---------------------------------------------------------------------------------
// The skin's icon sheets are drawn at build time from the open-source Tabler icons, in the names and
// sizes of the skin's icon sets: white glyphs, accent-coloured in the "selected_" variant. Every full
// cell holds a glyph: first the toolkit's named cells (dist/js/kit/pageKit.js holds the name -> index
// tables; an index counts along rows of floor(width / cell width) cells), then the skin's default
// icons of the component kinds (dist/skins/), then further Tabler icons of the sheet's theme.
export const ICON_SHEETS = [
  { id: 'ZELIcons', file: 'assets/icons/halvec/zel-icons.png', width: 1000, height: 2000, cellWidth: 100,
    cellHeight: 102, table: 'default', themes: ['Devices', 'Electrical', 'Weather', 'Buildings', 'System'] },
  { id: 'ZELIcons 2', file: 'assets/icons/halvec/ZELIcons2.png', width: 2048, height: 2048, cellWidth: 128,
    cellHeight: 128, table: null, themes: ['Arrows', 'Charts', 'Map', 'Communication', 'Document'] },
  { id: 'ZELIcons 3', file: 'assets/icons/halvec/ZELIcons3.png', width: 2048, height: 2048, cellWidth: 128,
    cellHeight: 128, table: 'reservation', themes: ['Health', 'Sport', 'Food', 'Vehicles', 'Nature'] },
  { id: 'Audio', file: 'assets/icons/halvec/audio.png', width: 2048, height: 2048, cellWidth: 128,
    cellHeight: 128, table: 'audio', themes: ['Media', 'Photography', 'Computers', 'Devices'] },
];
const SHEET_COLOURS = { plain: '#ffffff', selected: '#3d8bfd' };
// Glyph of a component kind's default icon (kinds without one take the sheet's next themed glyph).
export const KIND_GLYPHS = {
  Area: 'map-2', AreaLightController: 'bulb', BarGraph: 'chart-bar', Calculator: 'calculator', Chart: 'chart-line',
  Clima: 'air-conditioning', ColorInfo: 'palette', Combo: 'list', Componentgroup: 'folder', Contact: 'address-book',
  Counter: 'numbers', DatePicker: 'calendar', DateTime: 'calendar-time', Email: 'mail', EmailAccount: 'mailbox',
  EmptyIcon: 'square-dashed', Eventlist: 'list-details', GridScenarioGroup: 'layout-grid', Home: 'home',
  IPCamera: 'camera', IPCameraImage: 'photo', IfThen: 'git-branch', Image: 'photo', Info: 'info-circle',
  Label: 'tag', Lock: 'lock', Logic: 'binary-tree', Logout: 'logout', MapTab: 'map', OpenBrowser: 'world',
  Pulse: 'hand-finger', RGBLight: 'bulb', Recorder: 'database', RemoteScenario: 'cloud-share',
  SatelIntegra: 'shield', Scenario: 'photo', Seeker: 'adjustments-horizontal', SendEmail: 'send',
  Sensor: 'radar', Shutter: 'blind', Signal: 'antenna-bars-5', Slider: 'adjustments', SmartInfo: 'bulb',
  SunriseSunset: 'sunset', Switch: 'toggle-right', TextEntry: 'forms', TextInfo: 'file-text',
  Thermostat: 'temperature', TimePicker: 'clock', TimedThermostat: 'clock-hour-4', Timer: 'hourglass',
  Tuner: 'radio', WebPage: 'browser', WeekCalendar: 'calendar-week', WeekTimer: 'calendar-time',
  WeekTimerCalendar: 'calendar-event', Wellness: 'heart-rate-monitor', Widget: 'layout-dashboard',
  YearCalendar: 'calendar', broadlink: 'device-remote', clima: 'air-conditioning', clockPreview: 'clock',
  customWidget: 'puzzle', datePreview: 'calendar', gotoposition: 'map-pin', interfaceLanguage: 'language',
  keypad: 'dialpad', ksenia: 'shield-lock', locationPreview: 'map-pin', pinpad: 'password', range: 'arrows-horizontal',
  remotecontrol: 'device-remote', repeater: 'repeat', roomLogic: 'door', serverOffline: 'server-off',
  shareTarget: 'share', weatherPreview: 'cloud', weekcalendar: 'calendar-week', weektimer: 'calendar-time',
  weektimercalendar: 'calendar-event',
};
// Glyph of a component type's row and library icon, for types whose declaration names no skin kind
// (the others take their kind's glyph above; the rest a puzzle piece).
export const TYPE_GLYPHS = {
  group: 'folder', knxDatapoint: 'binary', label: 'tag', logic_zm_channel: 'arrows-exchange',
  logicdatatunnel: 'arrows-exchange-2', shell: 'terminal-2', wait: 'hourglass', gateway: 'router', scenario: 'movie',
  smart_scenario: 'sparkles', components_group: 'folders', javascript: 'brand-javascript', notification: 'bell',
  eventlist: 'list-details', sharing_interface: 'share', irrigation: 'droplet', timer: 'hourglass',
  weektimer: 'calendar-time', weektimercalendar: 'calendar-event', eventscontroller: 'calendar-bolt',
  voice_control: 'microphone', homekit: 'home-signal', ifttt: 'arrow-merge', openai: 'message-chatbot',
  chart: 'chart-line', chart_realtime: 'chart-dots', report: 'report', power_flow: 'bolt', entrade: 'chart-candle',
  'clima-thermostat-v2': 'temperature', clima: 'air-conditioning', 'virtual-thermostat': 'temperature-plus',
  climaintesiswifi: 'air-conditioning', 'wizard-aidoopro': 'wand', 'wizard-coolmasternet': 'wand',
  'wizard-eurothermsmartconfort': 'wand', 'wizard-aernovatu01-tu02': 'wand', 'wizard-clivet': 'wand',
  'global-cache-hvac': 'device-remote', bargraph: 'chart-bar', goto: 'arrow-right-circle', image: 'photo',
  simple_shape: 'shape', toggle_photo: 'photo-check', textentry: 'forms', listview: 'list', form: 'forms',
  timereditor: 'clock-edit', favorites: 'star', interfaceLanguage: 'language', custom_widget: 'puzzle',
  'clock-preview': 'clock', 'date-preview': 'calendar', 'location-preview': 'map-pin', 'weather-preview': 'cloud',
  maptemplate: 'layout-board', remotecontrol: 'device-remote', multimediadevice: 'device-tv',
  navigationpad: 'arrows-move', keypad: 'dialpad', mediacontroller: 'player-play', blustream: 'arrows-split',
  'wizard-corvane-nubra': 'wand', 'wizard-corvane-nubrafree': 'wand', 'wizard-eiscp': 'wand',
  'wizard-syncmaster': 'wand', 'wizard-denon': 'wand', 'wizard-tvlg': 'wand', sonos: 'speakerphone',
  'wiim-player': 'music', tvsony: 'device-tv', tvapple: 'device-tv', tvsamsung: 'device-tv', 'wizard-hue': 'wand',
  ubibot: 'temperature-sun', 'rako-room': 'door', ipcameraevents: 'camera-bolt', pinpad: 'password',
  ipcamera: 'camera', ipcameraimage: 'photo', inim: 'shield', 'wizard-avs': 'wand', 'wizard-elmo': 'wand',
  'wizard-tecnoalarm': 'wand', 'wizard-ksenia': 'wand', 'wizard-corvane-tkr340': 'wand', aibox: 'robot',
  satelIntegra: 'shield', http_rules: 'world-www', alarmSensor: 'alarm', alarmIntrusion: 'shield-lock',
  access_control_pad: 'dialpad', access_control_dealer: 'id-badge', access_control_guest: 'user-check',
  doorbell: 'bell-ringing', 'sip-client': 'phone', 'sip-group': 'users-group', 'sip-contacts': 'address-book',
  weatherstation: 'cloud-rain',
};
export const ICON_GLYPHS = {
  automatic: 'automatic-gearbox',
  aux: 'plug',
  bass: 'wave-sine',
  bluetooth: 'bluetooth',
  bluray: 'disc',
  cd: 'disc',
  cd_next: 'player-skip-forward',
  cd_prev: 'player-skip-back',
  circle: 'circle',
  cloud: 'cloud',
  cold: 'snowflake',
  chart: 'chart-line',
  comfort: 'armchair',
  day: 'sun',
  disable: 'ban',
  dvd: 'disc',
  dvr: 'device-tv',
  economy: 'leaf',
  eight: 'number-8',
  empty: 'square-off',
  fan: 'propeller',
  forced: 'bolt',
  five: 'number-5',
  four: 'number-4',
  home: 'home',
  home_in: 'home-down',
  home_out: 'home-up',
  holiday: 'beach',
  hot: 'flame',
  in: 'login',
  info: 'info-circle',
  lamella_open: 'blind',
  lamella_close: 'layout-rows',
  less: 'minus',
  light_off: 'bulb-off',
  light_on: 'bulb',
  lock: 'lock',
  manual: 'hand-finger',
  min: 'arrow-down',
  mic: 'microphone',
  mic_in: 'microphone-2',
  mic_out: 'microphone-off',
  mix: 'adjustments',
  month: 'calendar-month',
  mp3: 'file-music',
  mute: 'volume-off',
  night: 'moon',
  nine: 'number-9',
  off: 'power',
  on: 'toggle-right',
  one: 'number-1',
  out: 'logout',
  open: 'door-enter',
  plus: 'plus',
  pause: 'player-pause',
  point: 'point',
  power: 'power',
  seven: 'number-7',
  six: 'number-6',
  sound: 'volume',
  summer: 'sun-high',
  sun_cloud: 'sun-low',
  standby: 'player-stop',
  temperature: 'temperature',
  timed: 'clock',
  track_next: 'player-track-next',
  track_prev: 'player-track-prev',
  treble: 'wave-square',
  triangle: 'triangle',
  tuner: 'radio',
  tv: 'device-tv',
  two: 'number-2',
  three: 'number-3',
  usb: 'usb',
  volume: 'volume-2',
  water: 'droplet',
  week: 'calendar-week',
  winter: 'snowflake',
  work: 'briefcase',
  scenario: 'photo',
  speed_1: 'number-1',
  speed_2: 'number-2',
  speed_3: 'number-3',
  square: 'square',
  square_full: 'filled/square',
  sun: 'sun',
  year: 'calendar',
  zero: 'number-0',
  aux_1: 'plug',
  aux_2: 'plug-connected',
  aux_in: 'plug-connected',
  fm: 'radio',
  fm_less: 'minus',
  fm_set: 'adjustments-horizontal',
  fm_plus: 'plus',
  ir: 'device-remote',
  middle: 'wave-saw-tool',
  mic_base: 'microphone',
  play: 'player-play',
  sound_info: 'info-square',
  start: 'player-play',
  identity: 'id',
};


function readPackage(pkg) {
  return JSON.parse(fs.readFileSync(path.join(modules, pkg, 'package.json'), 'utf8'));
}

function copy(from, to) {
  if (!fs.existsSync(from)) throw new Error(`missing ${path.relative(root, from)}`);
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.cpSync(from, to, { recursive: true, filter: (src) => !src.endsWith('.map') });
}

function writeLicence(lib, meta, target) {
  if (lib.licence) {
    copy(path.join(modules, lib.pkg, lib.licence), target);
    return;
  }
  const author = typeof meta.author === 'string' ? meta.author : meta.author?.name ?? 'its authors';
  fs.writeFileSync(target,
    `${meta.name} ${meta.version}\n` +
    `Copyright (c) ${author}\n` +
    `Licensed under ${meta.license} as declared by the package (the package ships no licence file).\n` +
    (meta.homepage ? `Home: ${meta.homepage}\n` : ''));
}

// (The suite's DejaVu fonts serve only its PDF export, which the page does not use, and stay out.)
// The widget suite: one classic script that takes jQuery from window.jQuery and puts `kendo` on window.
export async function bundleKendo(target) {
  const jqueryFromWindow = {
    name: 'jquery-from-window',
    setup(b) {
      b.onResolve({ filter: /^jquery$/ }, () => ({ path: 'jquery', namespace: 'window-jquery' }));
      b.onLoad({ filter: /.*/, namespace: 'window-jquery' },
        () => ({ contents: 'module.exports = window.jQuery;', loader: 'js' }));
    },
  };
  const entry = [
    "var kendo = require('kendo-ui-core/js/kendo.ui.core.js');",
    "require('kendo-ui-core/js/cultures/kendo.culture.de-DE.js');",
    'window.kendo = window.kendo || kendo;',
  ].join('\n');
  await build({
    stdin: { contents: entry, resolveDir: root, loader: 'js' },
    bundle: true, format: 'iife', platform: 'browser', target: 'es2017', minify: true, legalComments: 'inline',
    outfile: target, plugins: [jqueryFromWindow], logLevel: 'warning',
    banner: { js: '/* kendo-ui-core 2021.1.119 (Apache-2.0), bundled at build time; see LICENSE beside it */' },
  });
}

function iconTables() {
  const src = fs.readFileSync(path.join(root, 'dist', 'js', 'kit', 'pageKit.js'), 'utf8');
  const body = /var KIT_ICON_NAMES = (\{[\s\S]*?\n {2}\});/.exec(src);
  if (!body) throw new Error('icon name tables not found in pageKit.js');
  return Function(`return ${body[1]};`)();
}

const TABLER = path.join(modules, '@tabler', 'icons');

function tablerFile(ref) {
  const filled = ref.startsWith('filled/');
  return path.join(TABLER, 'icons', filled ? 'filled' : 'outline', `${filled ? ref.slice(7) : ref}.svg`);
}

// A glyph's drawing, read once per build (every sheet cell is drawn in two colours).
const inners = new Map();
function tablerInner(ref) {
  if (!inners.has(ref)) {
    const wanted = tablerFile(ref);
    const file = fs.existsSync(wanted) ? wanted : tablerFile('circle-dot');
    inners.set(ref, /<svg[^>]*>([\s\S]*)<\/svg>/.exec(fs.readFileSync(file, 'utf8'))[1]);
  }
  return inners.get(ref);
}

function glyphSvg(ref, colour) {
  const inner = tablerInner(ref).replace(/currentColor/g, colour);
  return ref.startsWith('filled/') ? `<g fill="${colour}">${inner}</g>`
    : `<g fill="none" stroke="${colour}" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round">${inner}</g>`;
}

// The skin's default icons per component kind, when the skin is there.
function skinKinds() {
  const file = path.join(root, 'dist', 'skins', 'Skin_halvec.json');
  if (!fs.existsSync(file)) return {};
  const skin = JSON.parse(fs.readFileSync(file, 'utf8'));
  return skin && typeof skin.ComponentsInfo === 'object' ? skin.ComponentsInfo : {};
}

// Outline icons of the given categories, by name, without the crossed-out variants.
let tablerMeta = null;
function themedGlyphs(themes) {
  if (!tablerMeta) tablerMeta = JSON.parse(fs.readFileSync(path.join(TABLER, 'icons.json'), 'utf8'));
  const meta = tablerMeta;
  const names = Object.keys(meta).sort();
  const out = [];
  for (const theme of themes) {
    for (const name of names) {
      const m = meta[name];
      if (m.category === theme && m.styles && m.styles.outline && !/-off$/.test(name)) out.push(name);
    }
  }
  return out;
}

// Cell index -> Tabler glyph for every full cell of a sheet.
export function sheetGlyphs(sheet, tables = iconTables(), kinds = skinKinds()) {
  const columns = Math.floor(sheet.width / sheet.cellWidth);
  const rows = Math.floor(sheet.height / sheet.cellHeight);
  const cells = new Map();
  if (sheet.table) {
    for (const [name, index] of Object.entries(tables[sheet.table])) {
      if (index < columns * rows && !cells.has(index)) cells.set(index, ICON_GLYPHS[name] || 'circle-dot');
    }
  }
  for (const [kind, info] of Object.entries(kinds)) {
    for (const d of (info && Array.isArray(info.defaultIcons)) ? info.defaultIcons : []) {
      if ((d.panid || ICON_SHEETS[0].id) !== sheet.id || !d.position) continue;
      const index = d.position.y * columns + d.position.x;
      if (d.position.x < columns && index < columns * rows && !cells.has(index)) {
        cells.set(index, KIND_GLYPHS[kind] || null);
      }
    }
  }
  const used = new Set(cells.values());
  const spare = themedGlyphs(sheet.themes).filter((g) => !used.has(g));
  for (let index = 0; index < columns * rows; index++) {
    if (!cells.has(index) || cells.get(index) === null) cells.set(index, spare.shift() || 'circle-dot');
  }
  return { columns, rows, cells };
}

async function drawSheets(stageDir) {
  const { Resvg } = await import('@resvg/resvg-js');
  const tables = iconTables();
  const kinds = skinKinds();
  const written = [];
  for (const sheet of ICON_SHEETS) {
    const { columns, cells } = sheetGlyphs(sheet, tables, kinds);
    const glyph = Math.round(Math.min(sheet.cellWidth, sheet.cellHeight) * 0.72);
    for (const [variant, colour] of Object.entries(SHEET_COLOURS)) {
      const parts = [...cells].map(([index, ref]) => {
        const x = (index % columns) * sheet.cellWidth + (sheet.cellWidth - glyph) / 2;
        const y = Math.floor(index / columns) * sheet.cellHeight + (sheet.cellHeight - glyph) / 2;
        return `<g transform="translate(${x} ${y}) scale(${glyph / 24})">${glyphSvg(ref, colour)}</g>`;
      });
      const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${sheet.width}" height="${sheet.height}">${parts.join('')}</svg>`;
      const png = new Resvg(svg, { background: 'rgba(0,0,0,0)' }).render().asPng();
      const rel = variant === 'plain' ? sheet.file : path.join(path.dirname(sheet.file), `selected_${path.basename(sheet.file)}`);
      const target = path.join(stageDir, rel);
      fs.mkdirSync(path.dirname(target), { recursive: true });
      fs.writeFileSync(target, png);
      written.push(rel);
    }
  }
  const licenceDir = path.join(stageDir, path.dirname(ICON_SHEETS[0].file));
  copy(path.join(TABLER, 'LICENSE'), path.join(licenceDir, 'LICENSE.tabler-icons'));
  return written;
}

// The Pemu library's drawings: one white SVG per icon of dist/assets/pemu-icons/icons.json, made
// from the Tabler icon its entry names in `glyph`.
export const PEMU_LIST = path.join(root, 'dist', 'assets', 'pemu-icons', 'icons.json');

export function pemuIcons(groups = JSON.parse(fs.readFileSync(PEMU_LIST, 'utf8'))) {
  const out = [];
  const walk = (g) => (g.children || []).forEach((c) => (Array.isArray(c.children) ? walk(c) : out.push(c)));
  groups.forEach(walk);
  return out;
}

function drawPemuIcons(stageDir) {
  const written = [];
  for (const icon of pemuIcons()) {
    if (!/^assets\/pemu-icons\/default\/[^/]+\/[a-z]+-\d+\.svg$/.test(icon.src)) throw new Error(`odd Pemu icon source ${icon.src}`);
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 24 24" fill="none" ' +
      'stroke="#ffffff" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round">' +
      tablerInner(icon.glyph).replace(/currentColor/g, '#ffffff') + '</svg>\n';
    const target = path.join(stageDir, icon.src);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(target, svg);
    written.push(icon.src);
  }
  copy(path.join(TABLER, 'LICENSE'), path.join(stageDir, 'assets', 'pemu-icons', 'default', 'LICENSE.tabler-icons'));
  return written;
}

// ---- icon keywords ---------------------------------------------------------------------------------
// assets/icons/keywords/en.json: per icon set, the English terms of each cell ("x,y") or app icon (its id
// under "pemu"): the glyph's name in words and the tags its Tabler entry lists.
const KEYWORDS_FILE = 'assets/icons/keywords/en.json';

function glyphTerms(ref) {
  if (!tablerMeta) tablerMeta = JSON.parse(fs.readFileSync(path.join(TABLER, 'icons.json'), 'utf8'));
  const name = ref.startsWith('filled/') ? ref.slice(7) : ref;
  const meta = tablerMeta[name];
  const terms = [name.replace(/-/g, ' ')];
  for (const t of (meta && Array.isArray(meta.tags) ? meta.tags : [])) {
    if (typeof t !== 'string' && typeof t !== 'number') continue;
    const term = String(t).replace(/,/g, ' ').replace(/\s+/g, ' ').trim().toLowerCase();
    if (term !== '' && !terms.includes(term)) terms.push(term);
  }
  return terms.join(', ');
}

export function iconKeywords(tables = iconTables(), kinds = skinKinds(), icons = pemuIcons()) {
  const out = {};
  for (const sheet of ICON_SHEETS) {
    const { columns, cells } = sheetGlyphs(sheet, tables, kinds);
    const set = {};
    for (const [index, ref] of [...cells].sort((a, b) => a[0] - b[0])) set[`${index % columns},${Math.floor(index / columns)}`] = glyphTerms(ref);
    out[sheet.id] = set;
  }
  const pemu = {};
  for (const icon of icons) pemu[icon.id] = glyphTerms(icon.glyph);
  out.pemu = pemu;
  return out;
}

function writeKeywords(stageDir) {
  const target = path.join(stageDir, KEYWORDS_FILE);
  fs.mkdirSync(path.dirname(target), { recursive: true });
  fs.writeFileSync(target, JSON.stringify(iconKeywords()) + '\n');
}

// ---- component type icons ------------------------------------------------------------------------
// One glyph per component type (assets/icons/halvec/svg/components/<type>.svg) and the style sheet that
// paints it as a mask in the theme's colour on every element of the class "zel-manager-icon-<type>".
const TYPE_ICON_DIR = 'assets/icons/halvec/svg/components';
const TYPE_ICON_CSS = 'css/zel-manager/zel-manager-icons-flat.css';
// Page files this script writes (not in dist/).
export const GENERATED = [TYPE_ICON_CSS];
const TYPE_ID = /^[A-Za-z][A-Za-z0-9_-]*$/;

// type id -> glyph, for every type of the library, the type folders and the type declarations.
export function typeGlyphs() {
  const dist = path.join(root, 'dist');
  const kinds = {};
  const ids = new Set();
  const decl = path.join(dist, 'declarations', 'types');
  for (const f of fs.readdirSync(decl).filter((n) => n.endsWith('.json') && n !== 'sections.json')) {
    for (const [id, t] of Object.entries(JSON.parse(fs.readFileSync(path.join(decl, f), 'utf8')))) {
      ids.add(id);
      if (t && typeof t.icons === 'string') kinds[id] = t.icons;
    }
  }
  for (const family of JSON.parse(fs.readFileSync(path.join(dist, 'declarations', 'catalogue.json'), 'utf8'))) {
    for (const e of family.entries || []) ids.add(e.type);
  }
  for (const d of fs.readdirSync(path.join(dist, 'components'), { withFileTypes: true })) if (d.isDirectory()) ids.add(d.name);
  const out = {};
  for (const id of [...ids].sort()) {
    if (TYPE_ID.test(id)) out[id] = TYPE_GLYPHS[id] || KIND_GLYPHS[kinds[id]] || 'puzzle';
  }
  return out;
}

function drawTypeIcons(stageDir) {
  const glyphs = typeGlyphs();
  const dir = path.join(stageDir, TYPE_ICON_DIR);
  fs.mkdirSync(dir, { recursive: true });
  const url = (name) => `url(../../${TYPE_ICON_DIR}/${name}.svg)`;
  const rules = [
    '/* Made at build time: the glyph of each component type. */',
    `.zel-manager-icon { background-color: var(--zm-type-icon); -webkit-mask: ${url('_any')} center / contain no-repeat;`,
    `  mask: ${url('_any')} center / contain no-repeat; }`,
  ];
  copy(tablerFile('puzzle'), path.join(dir, '_any.svg'));
  for (const [id, glyph] of Object.entries(glyphs)) {
    copy(tablerFile(glyph), path.join(dir, `${id}.svg`));
    rules.push(`.zel-manager-icon-${id} { -webkit-mask-image: ${url(id)}; mask-image: ${url(id)}; }`);
  }
  const css = path.join(stageDir, TYPE_ICON_CSS);
  fs.mkdirSync(path.dirname(css), { recursive: true });
  fs.writeFileSync(css, rules.join('\n') + '\n');
  copy(path.join(TABLER, 'LICENSE'), path.join(dir, 'LICENSE.tabler-icons'));
}

export async function stage(stageDir) {
  const staged = [];
  for (const lib of LIBRARIES) {
    const meta = readPackage(lib.pkg);
    const dir = path.join(stageDir, 'js', 'plugin', lib.dir);
    fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(dir, { recursive: true });
    for (const [from, to] of lib.files) copy(path.join(modules, lib.pkg, from), path.join(dir, to));
    if (lib.bundle) await bundleKendo(path.join(dir, lib.bundle));
    writeLicence(lib, meta, path.join(dir, LICENCE_NAME));
    staged.push({ dir: path.relative(stageDir, dir), pkg: `${meta.name}@${meta.version}` });
  }
  await drawSheets(stageDir);
  drawPemuIcons(stageDir);
  drawTypeIcons(stageDir);
  writeKeywords(stageDir);
  return staged;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const stageDir = process.argv[2];
  if (!stageDir) {
    console.error('usage: node scripts/stage-libs.mjs <stagedir>');
    process.exit(2);
  }
  stage(path.resolve(stageDir)).then(
    (staged) => console.log(`staged ${staged.length} page libraries into ${stageDir}`),
    (err) => { console.error(`stage-libs: ${err.message}`); process.exit(1); });
}
