#!/usr/bin/env node
// Keeps the page's dictionaries in one key set: the English texts of dist/ (string literals passed to
// the translation calls, and the values of the `dictionary`, `dictionary-title` and
// `dictionary-placeholder` attributes), plus the keys and English rewordings of
// scripts/dictionary-extra.json. en.json maps each key to its English text; every other language
// keeps its translations and holds the English text for a key it lacks. Keys no source names are
// dropped. Output is sorted and stable, so a second run changes nothing.
//
//   node scripts/dictionary-keys.mjs           rewrite dist/dictionaries/*.json
//   node scripts/dictionary-keys.mjs --check   exit 1 when a file is out of date, a value is empty, or a
//                                              translation's placeholders, markup, units or edge blanks
//                                              differ from its English text's
//   node scripts/dictionary-keys.mjs --same [id...]          per language, the share of texts left as in English
//   node scripts/dictionary-keys.mjs --same-list id [--max=N] the keys of a language still as in English
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const DIST = path.join(ROOT, 'dist');
export const DICTIONARIES = path.join(DIST, 'dictionaries');
export const EXTRA = path.join(ROOT, 'scripts', 'dictionary-extra.json');
// Words a language writes as English does: units, names, "OK"; "all" holds those of every language.
export const SAME = path.join(ROOT, 'scripts', 'dictionary-same.json');

export const LANGUAGES = ['bg', 'ch', 'cs', 'da', 'de', 'el', 'en', 'es', 'et', 'fi', 'fr', 'ga', 'hr', 'hu', 'it',
  'lt', 'lv', 'mt', 'nl', 'pl', 'pt', 'ro', 'sk', 'sl', 'sv', 'tr'];

// Functions that translate their first argument: the page's `_D` and the local one-line wrappers;
// and the translating methods of the presenters and views (`this.tr`, `env.translate`, `self.t`, `this.startText`).
const CALLS = ['_D', 'zelTr', 'translate'];
const METHODS = ['tr', 'translate', 't', 'startText'];
const SOURCE = /\.(js|html?)$/;
const SKIP_DIRS = new Set(['dictionaries', 'plugin']);

const CALL_RE = new RegExp(`(?<![\\w$.])(?:window\\.)?(?:${CALLS.join('|')})\\(\\s*` +
  '(\'(?:\\\\[\\s\\S]|[^\'\\\\\\n])*\'|"(?:\\\\[\\s\\S]|[^"\\\\\\n])*"|`(?:\\\\[\\s\\S]|[^`\\\\$])*`)\\s*[,)]', 'g');
const METHOD_RE = new RegExp(`(?<=[\\w$)\\]]\\s*)\\.(?:${METHODS.join('|')})\\(\\s*` +
  '(\'(?:\\\\[\\s\\S]|[^\'\\\\\\n])*\'|"(?:\\\\[\\s\\S]|[^"\\\\\\n])*")\\s*[,)]', 'g');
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
  for (const m of text.matchAll(METHOD_RE)) keys.add(unescapeJs(m[1].slice(1, -1)));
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
export function plan(dist = DIST, dir = DICTIONARIES, english = collect(dist)) {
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

// The parts of a text a translation keeps as they are: placeholders ("{0}", "%s", "${x}"), markup tags
// and entities, line breaks, units in brackets ("(ms)") and the blanks at both ends (texts that are
// joined to others). Answered sorted, so two texts compare as lists.
const MARKER_RE = /\{[0-9A-Za-z_]*\}|\$\{[^}]*\}|%(?:\d+\$)?[sdifx%]|%\d|<\/?[A-Za-z][^<>]*>|&[A-Za-z]+;|&#[0-9]+;|\n|\((?:ms|s|min|h|W|kW|kWh|Wh|V|A|Hz|g|%|°C|°F|lux|ppm|dB|mm|cm|m)\)/g;
export function markers(text) {
  const found = (text.match(MARKER_RE) || []).slice();
  const lead = /^\s+/.exec(text);
  const trail = /\s+$/.exec(text);
  if (lead) found.push(`lead:${JSON.stringify(lead[0])}`);
  if (trail && trail.index > 0) found.push(`trail:${JSON.stringify(trail[0])}`);
  return found.sort();
}

// What is wrong with one language's map against the English texts: a list of {key, problem}.
export function problems(id, map, english) {
  const out = [];
  if (!map || typeof map !== 'object') return [{ key: '', problem: 'not a dictionary' }];
  if (map['language-id'] !== id) out.push({ key: 'language-id', problem: `is ${JSON.stringify(map['language-id'])}` });
  for (const [k, en] of english) {
    if (!Object.prototype.hasOwnProperty.call(map, k)) { out.push({ key: k, problem: 'missing' }); continue; }
    const v = map[k];
    if (typeof v !== 'string') { out.push({ key: k, problem: 'not a text' }); continue; }
    if (v.trim() === '' && en.trim() !== '') { out.push({ key: k, problem: 'empty' }); continue; }
    const want = markers(en);
    const got = markers(v);
    if (want.join('\u0000') !== got.join('\u0000')) {
      out.push({ key: k, problem: `keeps ${JSON.stringify(got)} where English has ${JSON.stringify(want)}` });
    }
  }
  for (const k of Object.keys(map)) if (k !== 'language-id' && !english.has(k)) out.push({ key: k, problem: 'no such key' });
  return out;
}

// A finished language ("finished" of the same-words file) leaves at most this share as in English.
export const MAX_SAME = 0.1;

export function readSame(file = SAME) {
  return fs.existsSync(file) ? parseStrict(fs.readFileSync(file, 'utf8')) : {};
}

// Words of a text, markers taken out.
const WORD_RE = /\p{L}[\p{L}\p{N}'’_-]*/gu;
export function wordsOf(text) {
  return (text.replace(MARKER_RE, ' ').match(WORD_RE) || []).filter((w) => w.length > 1 || /[^\x00-\x7f]/.test(w));
}

// Names count as the same in every language: all capitals ("KNX", "RS485"), inner capitals ("HomeKit").
function isName(word) {
  return /^[\p{Lu}\p{N}][\p{Lu}\p{N}_-]+$/u.test(word) || /\p{Ll}\p{Lu}/u.test(word);
}

// The texts of a language left as in English: texts with words whose translation equals the English
// text (or the key), unless every word is a name or on the language's list of same words.
export function sameAsEnglish(id, map, english, same = readSame()) {
  const allowed = new Set([...(same.all || []), ...(same[id] || [])].map((w) => w.toLowerCase()));
  let texts = 0;
  const keys = [];
  for (const [k, en] of english) {
    const words = wordsOf(en);
    if (!words.length) continue;
    if (words.every((w) => isName(w) || allowed.has(w.toLowerCase()))) continue;
    texts++;
    const v = map[k];
    if (v === en || v === k) keys.push(k);
  }
  return { texts, same: keys.length, share: texts ? keys.length / texts : 0, keys };
}

function readMaps(dir = DICTIONARIES) {
  const maps = new Map();
  for (const id of LANGUAGES) {
    const file = path.join(dir, `${id}.json`);
    try {
      maps.set(id, parseStrict(fs.readFileSync(file, 'utf8')));
    } catch (e) {
      maps.set(id, null);
    }
  }
  return maps;
}

function main(argv) {
  if (argv.includes('--same') || argv.includes('--same-list')) return reportSame(argv);
  const check = argv.includes('--check');
  fs.mkdirSync(DICTIONARIES, { recursive: true });
  const stale = [];
  const english = collect();
  for (const [file, text] of plan(DIST, DICTIONARIES, english)) {
    const now = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null;
    if (now === text) continue;
    stale.push(path.relative(ROOT, file));
    if (!check) fs.writeFileSync(file, text);
  }
  if (check && stale.length) {
    console.error(`out of date (run node scripts/dictionary-keys.mjs): ${stale.join(', ')}`);
    return 1;
  }
  if (check) {
    const maps = readMaps();
    let bad = 0;
    for (const [id, map] of maps) {
      if (id === 'en') continue;
      for (const p of problems(id, map, english)) {
        if (bad++ < 200) console.error(`${id}.json: ${JSON.stringify(p.key)} ${p.problem}`);
      }
    }
    const same = readSame();
    for (const id of same.finished || []) {
      const r = sameAsEnglish(id, maps.get(id) || {}, english, same);
      if (r.share > MAX_SAME) {
        bad++;
        console.error(`${id}.json: ${(100 * r.share).toFixed(1)}% of its texts are as in English (at most ${100 * MAX_SAME}%)`);
      }
    }
    if (bad) {
      console.error(`${bad} problems in the dictionaries`);
      return 1;
    }
  }
  if (!check) console.log(stale.length ? `updated ${stale.length} dictionaries` : 'dictionaries up to date');
  return 0;
}

function reportSame(argv) {
  const english = collect();
  const maps = readMaps();
  const same = readSame();
  const ids = argv.filter((a) => !a.startsWith('--'));
  if (argv.includes('--same-list')) {
    const max = Number((argv.find((a) => a.startsWith('--max=')) || '--max=100000').slice(6));
    for (const id of ids) {
      const r = sameAsEnglish(id, maps.get(id) || {}, english, same);
      for (const k of r.keys.slice(0, max)) console.log(`${id}\t${JSON.stringify(k)}`);
    }
    return 0;
  }
  for (const id of ids.length ? ids : LANGUAGES.filter((l) => l !== 'en')) {
    const r = sameAsEnglish(id, maps.get(id) || {}, english, same);
    console.log(`${id}\t${(100 * r.share).toFixed(1)}%\t${r.same} of ${r.texts} texts as in English`);
  }
  return 0;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  process.exitCode = main(process.argv.slice(2));
}
