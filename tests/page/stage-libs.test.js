'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { JSDOM } = require('jsdom');

const ROOT = path.resolve(__dirname, '..', '..');

test('every staged library has its licence beside it, and the versions are pinned', async () => {
  const { stage, LIBRARIES, ICON_SHEETS, pemuIcons, sheetGlyphs, typeGlyphs, GENERATED } = await import('../../scripts/stage-libs.mjs');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'stage-'));
  try {
    const staged = await stage(dir);
    assert.equal(staged.length, LIBRARIES.length);
    const pkg = JSON.parse(fs.readFileSync(path.join(ROOT, 'package.json'), 'utf8'));
    for (const lib of LIBRARIES) {
      const libDir = path.join(dir, 'js', 'plugin', lib.dir);
      const licence = fs.readFileSync(path.join(libDir, 'LICENSE'), 'utf8');
      assert.ok(licence.length > 40, lib.pkg);
      for (const [, to] of lib.files) assert.ok(fs.existsSync(path.join(libDir, to)), `${lib.pkg}: ${to}`);
      assert.match(pkg.dependencies[lib.pkg], /^\d+\.\d+\.\d+(-[\w.]+)?$/, `${lib.pkg} is pinned to one version`);
    }
    // icon sheets: a plain and a selected variant of each, in the skin's sizes, licence beside them
    const want = { 'zel-icons.png': [1000, 2000], 'ZELIcons2.png': [2048, 2048], 'ZELIcons3.png': [2048, 2048], 'audio.png': [2048, 2048] };
    assert.deepEqual(ICON_SHEETS.map((s) => path.basename(s.file)).sort(), Object.keys(want).sort());
    for (const sheet of ICON_SHEETS) {
      for (const rel of [sheet.file, path.join(path.dirname(sheet.file), `selected_${path.basename(sheet.file)}`)]) {
        const png = fs.readFileSync(path.join(dir, rel));
        assert.equal(png.toString('latin1', 1, 4), 'PNG', rel);
        assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], want[path.basename(sheet.file)], rel);
      }
      assert.ok(fs.existsSync(path.join(dir, path.dirname(sheet.file), 'LICENSE.tabler-icons')));
    }
    // the toolkit's indexes count along rows of 10 on the default sheet: home 169 is the skin's "Home" cell (9, 16)
    const main = sheetGlyphs(ICON_SHEETS[0]);
    assert.deepEqual([main.columns, main.rows, main.cells.size], [10, 19, 190]);
    assert.equal(main.cells.get(169), 'home');
    assert.equal(main.cells.get(16 * 10 + 9), 'home');
    // every Pemu icon of the library list has its drawing
    const icons = pemuIcons();
    assert.ok(icons.length >= 16);
    for (const icon of icons) assert.match(fs.readFileSync(path.join(dir, icon.src), 'utf8'), /^<svg [^>]*stroke="#ffffff"/, icon.id);
    assert.ok(fs.existsSync(path.join(dir, 'assets/pemu-icons/default/LICENSE.tabler-icons')));
    // every type of the library and of the type folders has its glyph, painted by the generated sheet
    const glyphs = typeGlyphs();
    const css = fs.readFileSync(path.join(dir, GENERATED[0]), 'utf8');
    const wanted = JSON.parse(fs.readFileSync(path.join(ROOT, 'dist/declarations/catalogue.json'), 'utf8'))
      .flatMap((f) => f.entries.map((e) => e.type)).concat(['group', 'knxDatapoint', 'shutter', 'mainframe']);
    for (const type of wanted) {
      assert.ok(glyphs[type], type);
      assert.match(fs.readFileSync(path.join(dir, `assets/icons/halvec/svg/components/${type}.svg`), 'utf8'), /^<svg\s/, type);
      assert.ok(css.includes(`.zel-manager-icon-${type} { -webkit-mask-image: url(../../assets/icons/halvec/svg/components/${type}.svg)`), type);
    }
    assert.equal(glyphs.group, 'folder');
    assert.equal(glyphs.switch, 'toggle-right', 'a declared kind gives its glyph');
    assert.equal(pkg.dependencies.jquery, '3.5.1');
    assert.equal(pkg.dependencies['kendo-ui-core'], '2021.1.119');
    // copied, not rewritten: the staged jQuery is byte for byte the package's file
    assert.deepEqual(fs.readFileSync(path.join(dir, 'js/plugin/jquery/jquery.min.js')),
      fs.readFileSync(path.join(ROOT, 'node_modules/jquery/dist/jquery.min.js')));

    // the widget suite is one classic script that takes jQuery from the window and exposes kendo
    const { window } = new JSDOM('<div id="w"></div><select id="s"><option>a</option></select>', { runScripts: 'outside-only' });
    window.eval(fs.readFileSync(path.join(dir, 'js/plugin/jquery/jquery.min.js'), 'utf8'));
    window.eval(fs.readFileSync(path.join(dir, 'js/plugin/kendo/kendo.ui.core.js'), 'utf8'));
    assert.equal(typeof window.kendo, 'object');
    for (const w of ['kendoWindow', 'kendoDialog', 'kendoDropDownList', 'kendoComboBox', 'kendoMultiSelect',
      'kendoPanelBar', 'kendoToolBar', 'kendoNumericTextBox', 'kendoSlider', 'kendoDatePicker', 'kendoColorPicker',
      'kendoMenu', 'kendoTabStrip', 'kendoSplitter', 'kendoTooltip']) {
      assert.equal(typeof window.jQuery.fn[w], 'function', w);
    }
    assert.ok(window.kendo.cultures['de-DE']);
    window.jQuery('#s').kendoDropDownList();
    assert.ok(window.jQuery('#s').data('kendoDropDownList'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
