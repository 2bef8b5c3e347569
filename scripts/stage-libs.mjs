#!/usr/bin/env node
// Stages the page's third-party libraries from node_modules into an asset tree:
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
    bundle: true, format: 'iife', platform: 'browser', target: 'es2017',
    outfile: target, plugins: [jqueryFromWindow], logLevel: 'warning',
    banner: { js: '/* kendo-ui-core 2021.1.119 (Apache-2.0), bundled at build time; see LICENSE beside it */' },
  });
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
