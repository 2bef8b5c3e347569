'use strict';
// The English keyword file made at build time: per sheet cell, its glyph's name and the tags the
// glyph's package lists; per app icon, the same under "pemu"; the Italian and German files beside it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const TAGS = JSON.parse(fs.readFileSync(path.join(ROOT, 'node_modules/@tabler/icons/icons.json'), 'utf8'));

test('every full cell of every sheet and every app icon has its glyph name and tags', async () => {
  const { iconKeywords, ICON_SHEETS, sheetGlyphs, pemuIcons } = await import('../../../scripts/stage-libs.mjs');
  const k = iconKeywords();
  assert.deepEqual(Object.keys(k), [...ICON_SHEETS.map((s) => s.id), 'pemu']);
  const terms = (ref) => [ref.replace(/^filled\//, '').replace(/-/g, ' '), ...((TAGS[ref.replace(/^filled\//, '')] || {}).tags || []).filter((t) => typeof t === 'string')];
  for (const sheet of ICON_SHEETS) {
    const { columns, cells } = sheetGlyphs(sheet);
    assert.equal(Object.keys(k[sheet.id]).length, cells.size, sheet.id);
    for (const [index, ref] of cells) {
      const got = k[sheet.id][`${index % columns},${Math.floor(index / columns)}`].split(', ');
      for (const t of terms(ref)) assert.ok(got.includes(t.toLowerCase()), `${sheet.id} ${index}: ${t}`);
      assert.equal(new Set(got).size, got.length, 'no term twice');
      assert.ok(got.every((t) => t !== '' && !t.includes(',')), 'terms hold no comma');
    }
  }
  // the skin's home cell (column 9, row 16 of the default sheet) is found as "house"
  assert.ok(k.ZELIcons['9,16'].split(', ').includes('house'));
  const icons = pemuIcons();
  assert.equal(Object.keys(k.pemu).length, icons.length);
  for (const icon of icons) assert.equal(k.pemu[icon.id].split(', ')[0], icon.glyph.replace(/-/g, ' '), icon.id);
  // the translations are flat maps from English terms the file uses
  const used = new Set(Object.values(k).flatMap((set) => Object.values(set).flatMap((v) => v.split(', '))));
  for (const lang of ['it', 'de']) {
    const map = JSON.parse(fs.readFileSync(path.join(ROOT, 'dist/assets/icons/keywords', `${lang}.json`), 'utf8'));
    assert.ok(Object.keys(map).length > 100, lang);
    for (const [en, tr] of Object.entries(map)) {
      assert.equal(typeof tr, 'string', `${lang}: ${en}`);
      assert.ok(tr.trim() !== '', `${lang}: ${en}`);
    }
    assert.ok(Object.keys(map).filter((t) => used.has(t)).length > 100, `${lang}: terms of the keyword file`);
  }
});

test('the keyword translations cover the English terms; product names may stay out', async () => {
  const { iconKeywords } = await import('../../../scripts/stage-libs.mjs');
  const used = new Set(Object.values(iconKeywords()).flatMap((set) => Object.values(set).flatMap((v) => v.split(', '))));
  const dir = path.join(ROOT, 'dist/assets/icons/keywords');
  // every language but English has a file that translates every term
  const files = fs.readdirSync(dir).filter((f) => f.endsWith('.json'));
  assert.equal(files.length, 25, `one file for each of the 25 languages: ${files}`);
  for (const file of files) {
    const lang = file.replace(/\.json$/, '');
    const map = JSON.parse(fs.readFileSync(path.join(dir, file), 'utf8'));
    const missing = [...used].filter((t) => !Object.prototype.hasOwnProperty.call(map, t));
    assert.ok(missing.length <= used.size / 100, `${lang}: ${missing.length} terms untranslated, e.g. ${missing.slice(0, 10)}`);
  }
});
