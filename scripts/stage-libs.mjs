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
  { pkg: 'select2', dir: 'select2', licence: 'LICENSE.md',
    files: [['dist/js/select2.min.js', 'select2.min.js'], ['dist/css/select2.min.css', 'select2.min.css']] },
  { pkg: 'spectrum-colorpicker', dir: 'spectrum', licence: 'LICENSE',
    files: [['spectrum.js', 'spectrum.js'], ['spectrum.css', 'spectrum.css']] },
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
// The skin's icon sheets are drawn at build time from the open-source Tabler icons: one glyph per
// icon name of the toolkit (dist/js/kit/pageKit.js holds the name -> index tables), laid out in rows
// of 16 cells of 100 x 100 pixels (1600 x 1600 per sheet), white, and accent-coloured in the
// "selected_" variant.
export const SHEET = { columns: 16, rows: 16, cell: 100, glyph: 72 };
export const ICON_SHEETS = [
  { table: 'default', file: 'assets/icons/halvec/zel-icons.png' },
  { table: 'audio', file: 'assets/icons/halvec/audio-icons.png' },
  { table: 'reservation', file: 'assets/icons/halvec/zel-icons-3.png' },
];
const SHEET_COLOURS = { plain: '#ffffff', selected: '#3d8bfd' };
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
async function bundleKendo(target) {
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

function glyphSvg(name, colour) {
  const ref = ICON_GLYPHS[name] || 'circle-dot';
  const filled = ref.startsWith('filled/');
  const file = path.join(modules, '@tabler', 'icons', 'icons', filled ? 'filled' : 'outline',
    `${filled ? ref.slice(7) : ref}.svg`);
  const text = fs.readFileSync(fs.existsSync(file) ? file : path.join(modules, '@tabler/icons/icons/outline/circle-dot.svg'), 'utf8');
  const inner = /<svg[^>]*>([\s\S]*)<\/svg>/.exec(text)[1].replace(/currentColor/g, colour);
  return filled ? `<g fill="${colour}">${inner}</g>`
    : `<g fill="none" stroke="${colour}" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round">${inner}</g>`;
}

async function drawSheets(stageDir) {
  const { Resvg } = await import('@resvg/resvg-js');
  const tables = iconTables();
  const { columns, rows, cell, glyph } = SHEET;
  const pad = (cell - glyph) / 2;
  const written = [];
  for (const sheet of ICON_SHEETS) {
    // one glyph per index; the first name listed for an index wins
    const byIndex = new Map();
    for (const [name, index] of Object.entries(tables[sheet.table])) if (!byIndex.has(index)) byIndex.set(index, name);
    for (const [variant, colour] of Object.entries(SHEET_COLOURS)) {
      const cells = [...byIndex].map(([index, name]) => {
        const x = (index % columns) * cell + pad;
        const y = Math.floor(index / columns) * cell + pad;
        return `<g transform="translate(${x} ${y}) scale(${glyph / 24})">${glyphSvg(name, colour)}</g>`;
      });
      const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${columns * cell}" height="${rows * cell}">${cells.join('')}</svg>`;
      const png = new Resvg(svg, { background: 'rgba(0,0,0,0)' }).render().asPng();
      const rel = variant === 'plain' ? sheet.file : path.join(path.dirname(sheet.file), `selected_${path.basename(sheet.file)}`);
      const target = path.join(stageDir, rel);
      fs.mkdirSync(path.dirname(target), { recursive: true });
      fs.writeFileSync(target, png);
      written.push(rel);
    }
  }
  const licenceDir = path.join(stageDir, path.dirname(ICON_SHEETS[0].file));
  copy(path.join(modules, '@tabler', 'icons', 'LICENSE'), path.join(licenceDir, 'LICENSE.tabler-icons'));
  return written;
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
