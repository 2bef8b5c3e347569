#!/usr/bin/env node
// Keeps the page's dictionaries in one key set: the English texts of dist/ (string literals passed to
// the translation calls, and the values of the `dictionary`, `dictionary-title` and
// `dictionary-placeholder` attributes), plus the keys and English rewordings of
// scripts/dictionary-extra.json. en.json maps each key to its English text; every other language
// keeps its translations and holds the English text for a key it lacks. Keys no source names are
// dropped. Output is sorted and stable, so a second run changes nothing.
//
//   node scripts/dictionary-keys.mjs           rewrite dist/dictionaries/*.json
//   node scripts/dictionary-keys.mjs --check   exit 1 when a file is out of date
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const DIST = path.join(ROOT, 'dist');
export const DICTIONARIES = path.join(DIST, 'dictionaries');
export const EXTRA = path.join(ROOT, 'scripts', 'dictionary-extra.json');

export const LANGUAGES = ['bg', 'ch', 'cs', 'da', 'de', 'el', 'en', 'es', 'et', 'fi', 'fr', 'ga', 'hr', 'hu', 'it',
  'lt', 'lv', 'mt', 'nl', 'pl', 'pt', 'ro', 'sk', 'sl', 'sv', 'tr'];

// Functions that translate their first argument: the page's `_D` and the local one-line wrappers.
const CALLS = ['_D', 'zelTr', 'translate'];
const SOURCE = /\.(js|html?)$/;
const SKIP_DIRS = new Set(['dictionaries', 'plugin']);

const CALL_RE = new RegExp(`(?<![\\w$.])(?:window\\.)?(?:${CALLS.join('|')})\\(\\s*` +
  '(\'(?:\\\\[\\s\\S]|[^\'\\\\\\n])*\'|"(?:\\\\[\\s\\S]|[^"\\\\\\n])*"|`(?:\\\\[\\s\\S]|[^`\\\\$])*`)\\s*[,)]', 'g');
const ATTR_RE = /(?<![\w-])dictionary(?:-title|-placeholder)?\s*=\s*(\\?)(["'])([\s\S]*?)\1\2/g;

function unescapeJs(body) {
  return body.replace(/\\(u\{[0-9a-fA-F]+\}|u[0-9a-fA-F]{4}|x[0-9a-fA-F]{2}|\r\n|[\s\S])/g, (all, e) => {
    if (e[0] === 'u' && e[1] === '{') return String.fromCodePoint(parseInt(e.slice(2, -1), 16));
    if (e[0] === 'u' && e.length === 5) return String.fromCharCode(parseInt(e.slice(1), 16));
    if (e[0] === 'x' && e.length === 3) return String.fromCharCode(parseInt(e.slice(1), 16));
    const simple = { n: '\n', t: '\t', r: '\r', b: '\b', f: '\f', v: '\v', 0: '\0' };
    if (e === '\n' || e === '\r\n') return '';
    return Object.prototype.hasOwnProperty.call(simple, e) ? simple[e] : e;
  });
}

function decodeEntities(text) {
  const named = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);/g, (all, e) => {
    if (e[0] === '#') return String.fromCodePoint(e[1] === 'x' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10));
    return Object.prototype.hasOwnProperty.call(named, e) ? named[e] : all;
  });
}

// The keys one source text names.
export function keysOf(text) {
  const keys = new Set();
  for (const m of text.matchAll(CALL_RE)) keys.add(unescapeJs(m[1].slice(1, -1)));
  for (const m of text.matchAll(ATTR_RE)) {
    const raw = m[1] ? unescapeJs(m[3]) : m[3];
    keys.add(decodeEntities(raw));
  }
  keys.delete('');
  return keys;
}

function sourceFiles(dir, out = []) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
    const p = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      if (!SKIP_DIRS.has(entry.name)) sourceFiles(p, out);
    } else if (SOURCE.test(entry.name)) {
      out.push(p);
    }
  }
  return out;
}

// JSON text to a value, refusing a repeated key in any object (JSON.parse keeps the last one).
export function parseStrict(text) {
  let i = 0;
  const fail = (what) => { throw new SyntaxError(`${what} at offset ${i}`); };
  const ws = () => { while (i < text.length && ' \t\r\n'.includes(text[i])) i++; };
  const string = () => {
    const start = i;
    i++;
    while (i < text.length && text[i] !== '"') i += text[i] === '\\' ? 2 : 1;
    if (i >= text.length) fail('unterminated string');
    i++;
    return JSON.parse(text.slice(start, i));
  };
  const value = () => {
    ws();
    const c = text[i];
    if (c === '{') {
      i++;
      const obj = {};
      const seen = new Set();
      ws();
      if (text[i] === '}') { i++; return obj; }
      for (;;) {
        ws();
        if (text[i] !== '"') fail('expected a key');
        const k = string();
        if (seen.has(k)) fail(`repeated key ${JSON.stringify(k)}`);
        seen.add(k);
        ws();
        if (text[i++] !== ':') fail('expected ":"');
        Object.defineProperty(obj, k, { value: value(), enumerable: true, writable: true, configurable: true });
        ws();
        if (text[i] === ',') { i++; continue; }
        if (text[i++] === '}') return obj;
        fail('expected "," or "}"');
      }
    }
    if (c === '[') {
      i++;
      const arr = [];
      ws();
      if (text[i] === ']') { i++; return arr; }
      for (;;) {
        arr.push(value());
        ws();
        if (text[i] === ',') { i++; continue; }
        if (text[i++] === ']') return arr;
        fail('expected "," or "]"');
      }
    }
    if (c === '"') return string();
    const m = /^(?:-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?|true|false|null)/.exec(text.slice(i));
    if (!m) fail('unexpected token');
    i += m[0].length;
    return JSON.parse(m[0]);
  };
  const v = value();
  ws();
  if (i !== text.length) fail('trailing text');
  return v;
}

// Texts of the data files the page translates: the library's family titles and labels, and the
// labels, headings and choices of the component type descriptions.
const DATA_TEXT_KEYS = new Set(['title', 'label', 'name', 'heading']);
export function dataKeys(dist = DIST) {
  const keys = new Set();
  const walk = (v, owner) => {
    if (Array.isArray(v)) { for (const x of v) walk(x, owner); return; }
    if (v === null || typeof v !== 'object') return;
    for (const [k, x] of Object.entries(v)) {
      if (typeof x === 'string' && DATA_TEXT_KEYS.has(k)) keys.add(x);
      else if (k === 'options' && Array.isArray(x)) x.forEach((o) => { if (typeof o === 'string') keys.add(o); });
      else if (k !== 'defaults' && k !== 'descriptor') walk(x, k);
    }
  };
  const files = [path.join(dist, 'declarations', 'catalogue.json')];
  const types = path.join(dist, 'declarations', 'types');
  if (fs.existsSync(types)) for (const f of fs.readdirSync(types).sort()) if (f.endsWith('.json')) files.push(path.join(types, f));
  for (const f of files) if (fs.existsSync(f)) walk(JSON.parse(fs.readFileSync(f, 'utf8')));
  keys.delete('');
  return keys;
}

export function readExtra(file = EXTRA) {
  const extra = parseStrict(fs.readFileSync(file, 'utf8'));
  return { keys: extra.keys || [], english: extra.english || {} };
}

// Every key with its English text, sorted by key.
export function collect(dist = DIST, extra = readExtra()) {
  const keys = new Set(extra.keys);
  for (const k of Object.keys(extra.english)) keys.add(k);
  for (const file of sourceFiles(dist)) for (const k of keysOf(fs.readFileSync(file, 'utf8'))) keys.add(k);
  for (const k of dataKeys(dist)) keys.add(k);
  keys.delete('language-id');
  const english = new Map();
  for (const k of [...keys].sort()) {
    english.set(k, Object.prototype.hasOwnProperty.call(extra.english, k) ? extra.english[k] : k);
  }
  return english;
}

export function render(id, english, previous) {
  const out = { 'language-id': id };
  for (const [k, en] of english) {
    const old = previous && Object.prototype.hasOwnProperty.call(previous, k) ? previous[k] : undefined;
    out[k] = id === 'en' || typeof old !== 'string' ? en : old;
  }
  return JSON.stringify(out, null, 2) + '\n';
}

// The text each dictionary file should hold.
export function plan(dist = DIST, dir = DICTIONARIES) {
  const english = collect(dist);
  const files = new Map();
  for (const id of LANGUAGES) {
    const file = path.join(dir, `${id}.json`);
    let previous = null;
    // of a repeated key the last value counts, as when the page reads it
    if (fs.existsSync(file)) previous = JSON.parse(fs.readFileSync(file, 'utf8'));
    files.set(file, render(id, english, previous));
  }
  return files;
}

function main(argv) {
  const check = argv.includes('--check');
  fs.mkdirSync(DICTIONARIES, { recursive: true });
  const stale = [];
  for (const [file, text] of plan()) {
    const now = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null;
    if (now === text) continue;
    stale.push(path.relative(ROOT, file));
    if (!check) fs.writeFileSync(file, text);
  }
  if (check && stale.length) {
    console.error(`out of date (run node scripts/dictionary-keys.mjs): ${stale.join(', ')}`);
    return 1;
  }
  if (!check) console.log(stale.length ? `updated ${stale.length} dictionaries` : 'dictionaries up to date');
  return 0;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  process.exitCode = main(process.argv.slice(2));
}
