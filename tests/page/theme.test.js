'use strict';
// Themes: the theme manager over the real registry, style sheets and jQuery helpers, the boot page's
// early theme agreeing with it, and the rule that only tokens carry colours and metrics.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makePage, load, assetXHR, DIST, JQUERY } = require('./harness');


// The system's colour-scheme preference, switchable: 'light', 'dark' or 'none' (tells nothing).
function systemScheme(initial) {
  let now = initial;
  const queries = [];
  return {
    matchMedia(q) {
      const want = /dark/.test(q) ? 'dark' : /light/.test(q) ? 'light' : '';
      const listeners = new Set();
      const mql = {
        get matches() { return now === want; },
        addEventListener: (type, fn) => listeners.add(fn),
        removeEventListener: (type, fn) => listeners.delete(fn),
      };
      queries.push({ mql, listeners });
      return mql;
    },
    set(value) {
      now = value;
      for (const { mql, listeners } of queries) for (const fn of [...listeners]) fn({ matches: mql.matches });
    },
  };
}

// A value of the page's realm as a plain one of the test's.
const plain = (v) => JSON.parse(JSON.stringify(v));

function preferences(initial = {}) {
  const store = { ...initial };
  const writes = [];
  return {
    store, writes,
    getParameter: (k) => store[k],
    setParameter: (k, v) => { store[k] = v; writes.push([k, v]); },
  };
}

function themePage({ system = 'dark', overrides, prefs = preferences({ theme: 'modern', themeScheme: 'system' }),
  storage = true } = {}) {
  const scheme = systemScheme(system);
  const p = makePage([JQUERY, 'js/jquery/jquery-methods-1.0.0.js', 'js/Presenter/ThemeManager.js'], {
    before: (w) => {
      w.XMLHttpRequest = assetXHR(w.XMLHttpRequest, overrides);
      w.matchMedia = scheme.matchMedia;
      if (!storage) {
        Object.defineProperty(w, 'localStorage', { get() { throw new Error('storage refused'); } });
      }
    },
  });
  const published = [];
  p.window.jQuery.subscribe('/view/theme/changed', (e, theme) => published.push(theme.id));
  const manager = new p.window.ThemeManager({ window: p.window, preferences: prefs });
  return { ...p, manager, scheme, prefs, published };
}

// What the root element and the head show of the applied theme.
function painted(window) {
  const root = window.document.documentElement;
  const link = window.document.getElementById('zel-theme-style');
  return {
    theme: root.getAttribute('data-theme'),
    scheme: root.getAttribute('data-scheme'),
    classes: [...root.classList].sort(),
    sheet: link ? link.getAttribute('href') : null,
    sheetLast: link ? window.document.head.lastElementChild === link : null,
  };
}

const MODERN_DARK = { theme: 'modern', scheme: 'dark', classes: ['zm-flat-icons', 'zm-themed'],
  sheet: './css/themes/modern.css', sheetLast: true };
const MODERN_LIGHT = { ...MODERN_DARK, scheme: 'light' };
const OLD = { theme: 'old', scheme: 'dark', classes: [], sheet: null, sheetLast: null };

test('applying a theme paints its id, scheme, classes and style sheet', () => {
  const cases = [
    { name: 'modern following a dark system', system: 'dark', want: MODERN_DARK },
    { name: 'modern following a light system', system: 'light', want: MODERN_LIGHT },
    { name: 'a system that tells nothing counts as dark', system: 'none', want: MODERN_DARK },
    { name: 'modern chosen light under a dark system', system: 'dark', prefs: { theme: 'modern', themeScheme: 'light' },
      want: MODERN_LIGHT },
    { name: 'modern chosen dark under a light system', system: 'light', prefs: { theme: 'modern', themeScheme: 'dark' },
      want: MODERN_DARK },
    { name: 'old stays dark under a light system', system: 'light', prefs: { theme: 'old', themeScheme: 'system' },
      want: OLD },
    { name: 'old chosen light stays dark', system: 'light', prefs: { theme: 'old', themeScheme: 'light' }, want: OLD },
    { name: 'an unknown id applies the first entry', system: 'light', prefs: { theme: 'nord', themeScheme: 'light' },
      want: OLD },
    { name: 'no preferences at all apply the first entry', system: 'light', prefs: {}, want: OLD },
    { name: 'an unknown scheme keeps the chosen one', system: 'light', prefs: { theme: 'modern', themeScheme: 'sepia' },
      want: MODERN_LIGHT, scheme: 'system' },
  ];
  for (const c of cases) {
    const t = themePage({ system: c.system, prefs: preferences(c.prefs || { theme: 'modern', themeScheme: 'system' }) });
    t.manager.init();
    assert.deepEqual(painted(t.window), c.want, c.name);
    assert.equal(t.manager.current(), c.want.theme, c.name);
    assert.equal(t.manager.resolvedScheme(), c.want.scheme, c.name);
    if (c.scheme) assert.equal(t.manager.scheme(), c.scheme, c.name);
    assert.deepEqual(t.prefs.writes, [], `${c.name}: init stores nothing`);
    const stored = JSON.parse(t.window.localStorage.getItem('zel-theme'));
    assert.equal(stored.id, c.want.theme, c.name);
    assert.equal(stored.scheme, t.manager.scheme(), c.name);
  }
});

test('a theme following the system repaints when the system switches; old never does', () => {
  const cases = [
    { name: 'modern', prefs: { theme: 'modern', themeScheme: 'system' },
      steps: [['light', 'light'], ['dark', 'dark'], ['none', 'dark'], ['light', 'light']], repaints: 3 },
    { name: 'modern chosen dark', prefs: { theme: 'modern', themeScheme: 'dark' },
      steps: [['light', 'dark'], ['dark', 'dark']], repaints: 0 },
    { name: 'old', prefs: { theme: 'old', themeScheme: 'system' },
      steps: [['light', 'dark'], ['dark', 'dark'], ['light', 'dark']], repaints: 0 },
  ];
  for (const c of cases) {
    const t = themePage({ system: 'dark', prefs: preferences(c.prefs) });
    t.manager.init();
    t.published.length = 0;
    for (const [system, want] of c.steps) {
      t.scheme.set(system);
      assert.equal(painted(t.window).scheme, want, `${c.name}: system ${system}`);
    }
    assert.equal(t.published.length, c.repaints, `${c.name}: repaints`);
    assert.deepEqual(t.prefs.writes, [], c.name);
    t.manager.destroy();
    t.scheme.set('light');
    assert.equal(t.published.length, c.repaints, `${c.name}: nothing heard after destroy`);
  }
});

test('old after modern removes the theme sheet and both classes; modern again brings them back', () => {
  const t = themePage({ system: 'light' });
  t.manager.init();
  assert.deepEqual(painted(t.window), MODERN_LIGHT);
  t.manager.apply('old', false);
  assert.deepEqual(painted(t.window), OLD);
  assert.equal(t.manager.scheme(), 'system', 'the chosen scheme is kept for the next theme');
  t.manager.apply('modern', false);
  assert.deepEqual(painted(t.window), MODERN_LIGHT);
});

test('the change is published once the new sheet has loaded, at once when no sheet loads', () => {
  const t = themePage();
  t.manager.init();
  const link = t.window.document.getElementById('zel-theme-style');
  assert.deepEqual(t.published, [], 'waits for the sheet');
  link.dispatchEvent(new t.window.Event('load'));
  assert.deepEqual(t.published, ['modern']);
  link.dispatchEvent(new t.window.Event('load'));
  assert.deepEqual(t.published, ['modern'], 'once');
  t.manager.apply('modern', false, 'light');
  assert.deepEqual(t.published, ['modern', 'modern'], 'same sheet: at once');
  t.manager.apply('old', false);
  assert.deepEqual(t.published, ['modern', 'modern', 'old']);
  // a sheet that fails still ends the wait
  t.manager.apply('modern', false);
  t.window.document.getElementById('zel-theme-style').dispatchEvent(new t.window.Event('error'));
  assert.deepEqual(t.published, ['modern', 'modern', 'old', 'modern']);
});

test('the sheet the boot page inserted is reused and moved after the sheets parsed since', () => {
  const t = themePage();
  const doc = t.window.document;
  const early = doc.createElement('link');
  early.id = 'zel-theme-style';
  early.rel = 'stylesheet';
  early.setAttribute('href', './css/themes/modern.css');
  doc.head.appendChild(early);
  const later = doc.createElement('link');
  later.rel = 'stylesheet';
  later.setAttribute('href', './css/default.css');
  doc.head.appendChild(later);
  t.manager.init();
  assert.equal(doc.querySelectorAll('#zel-theme-style').length, 1);
  assert.equal(doc.getElementById('zel-theme-style'), early);
  assert.equal(doc.head.lastElementChild, early);
  assert.deepEqual(t.published, ['modern'], 'nothing to load: published at once');
});

test('the registry: its entries, and only "old" when it cannot be read', () => {
  const cases = [
    { name: 'the real registry', overrides: {}, ids: ['old', 'modern'], logged: false },
    { name: 'missing', overrides: { 'css/themes/themes.json': null }, ids: ['old'], logged: true },
    { name: 'not JSON', overrides: { 'css/themes/themes.json': '<!DOCTYPE html>' }, ids: ['old'], logged: true },
    { name: 'not a list', overrides: { 'css/themes/themes.json': '{"id":"modern"}' }, ids: ['old'], logged: true },
    { name: 'entries without ids', overrides: { 'css/themes/themes.json': '[{"name":"x"},3]' }, ids: ['old'], logged: true },
    { name: 'a repeated id counts once', overrides: { 'css/themes/themes.json': '[{"id":"a"},{"id":"a","file":"x.css"},{"id":"b"}]' },
      ids: ['a', 'b'], logged: false },
  ];
  for (const c of cases) {
    const t = themePage({ system: 'light', overrides: c.overrides });
    t.manager.init();
    assert.deepEqual(plain(t.manager.list().map((e) => e.id)), c.ids, c.name);
    assert.equal(t.logs.error.includes('Themes registry "./css/themes/themes.json" not loaded'), c.logged, c.name);
    assert.equal(t.manager.current(), c.ids.includes('modern') ? 'modern' : c.ids[0], c.name);
  }
  const t = themePage();
  t.manager.init();
  assert.deepEqual(plain(t.manager.get('modern')), { id: 'modern', name: 'Modern', file: './css/themes/modern.css',
    widgets: true, flatIcons: true, schemes: true });
  assert.equal(t.manager.get('nord'), undefined);
  assert.deepEqual(plain(t.manager.schemes()), ['system', 'dark', 'light']);
  t.manager.list()[1].file = 'evil.css';
  t.manager.get('modern').schemes = false;
  assert.equal(t.manager.get('modern').file, './css/themes/modern.css', 'list and get hand out copies');
});

test('storing writes only the preferences that differ; a preview then cancel restores the stored theme', () => {
  const t = themePage({ system: 'light', prefs: preferences({ theme: 'modern', themeScheme: 'system' }) });
  t.manager.init();
  t.manager.apply('modern', true, 'system');
  assert.deepEqual(t.prefs.writes, [], 'nothing differs');
  // the preferences dialog: the user tries two looks, then cancels; the close applies the stored ones
  t.manager.apply('modern', false, 'dark');
  assert.deepEqual(painted(t.window), MODERN_DARK);
  t.manager.apply('old', false);
  assert.deepEqual(painted(t.window), OLD);
  assert.deepEqual(t.prefs.writes, [], 'a preview stores nothing');
  t.manager.apply(t.prefs.getParameter('theme'), false, t.prefs.getParameter('themeScheme'));
  assert.deepEqual(painted(t.window), MODERN_LIGHT);
  assert.equal(JSON.parse(t.window.localStorage.getItem('zel-theme')).scheme, 'system');
  // Ok stores the choice
  t.manager.apply('modern', true, 'dark');
  assert.deepEqual(t.prefs.writes, [['themeScheme', 'dark']]);
  t.manager.apply('nord', true);
  assert.deepEqual(t.prefs.writes, [['themeScheme', 'dark'], ['theme', 'old']], 'the applied id is stored');
});

test('a storage that refuses does not stop the theme', () => {
  const t = themePage({ system: 'light', storage: false });
  assert.doesNotThrow(() => t.manager.init());
  assert.deepEqual(painted(t.window), MODERN_LIGHT);
});

// The boot page's early theme, given what the manager stored, paints what the manager painted.
test('the boot page paints before first paint what the manager painted', () => {
  const cases = [
    { prefs: { theme: 'modern', themeScheme: 'system' }, system: 'light' },
    { prefs: { theme: 'modern', themeScheme: 'system' }, system: 'dark' },
    { prefs: { theme: 'modern', themeScheme: 'system' }, system: 'none' },
    { prefs: { theme: 'modern', themeScheme: 'light' }, system: 'dark' },
    { prefs: { theme: 'modern', themeScheme: 'dark' }, system: 'light' },
    { prefs: { theme: 'old', themeScheme: 'system' }, system: 'light' },
    { prefs: { theme: 'old', themeScheme: 'light' }, system: 'light' },
  ];
  for (const c of cases) {
    const name = `${c.prefs.theme} ${c.prefs.themeScheme} under ${c.system}`;
    const t = themePage({ system: c.system, prefs: preferences(c.prefs) });
    t.manager.init();
    const record = t.window.localStorage.getItem('zel-theme');
    const boot = makePage([], {
      before: (w) => {
        w.localStorage.setItem('zel-theme', record);
        w.matchMedia = systemScheme(c.system).matchMedia;
      },
    });
    load(boot.window, 'js/boot/early-theme.js');
    const want = painted(t.window);
    const got = painted(boot.window);
    assert.deepEqual({ ...got, sheetLast: null }, { ...want, sheetLast: null }, name);
  }
});

// ---- data ---------------------------------------------------------------------------------------

function walk(dir, out = []) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) walk(p, out);
    else out.push(p);
  }
  return out;
}

// Colour and length values written outside a token: hex colours, colour functions, named colours, and
// absolute lengths. Custom property declarations and var() references are taken out first.
const NAMED = 'white|black|red|green|blue|yellow|orange|purple|gray|grey|silver|navy|teal|maroon|olive|lime|aqua|fuchsia|pink|brown';
const LITERAL = new RegExp(`#[0-9a-f]{3,8}\\b|\\b(?:rgba?|hsla?|hwb|lab|lch|color)\\(|\\b-?\\d*\\.?\\d+(?:px|pt|pc|em|rem|ex|ch|cm|mm|in)\\b|:\\s*(?:${NAMED})\\b`, 'i');

function literalsIn(css) {
  const body = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const found = [];
  const decl = /([-\w]+)\s*:\s*([^;{}]+)/g;
  let m;
  while ((m = decl.exec(body))) {
    if (m[1].startsWith('--')) continue;
    // a token's "rgb" twin with an alpha is a translucent use of that token
    const value = m[2].replace(/rgba\(\s*var\(\s*--zm-[-\w]+-rgb\s*\)\s*,\s*(?:0|1|0?\.\d+)\s*\)/g, '')
      .replace(/var\(\s*--zm-[-\w]+\s*\)/g, '');
    const hit = LITERAL.exec(': ' + value);
    if (hit) found.push(`${m[1]}: ${m[2].trim()}`);
  }
  return found;
}

test('outside the theme files only --zm- tokens carry colours and metrics', () => {
  const themeFiles = new Set([path.join(DIST, 'css/theme.css'), ...walk(path.join(DIST, 'css/themes'))]);
  // the style sheet of the web page Make HTML builds for the server is not the program's
  const served = new Set([path.join(DIST, 'tools/makehtml.css')]);
  const sheets = walk(DIST).filter((f) => f.endsWith('.css') && !themeFiles.has(f) && !served.has(f));
  assert.ok(sheets.includes(path.join(DIST, 'css/theme-widgets.css')));
  const offences = [];
  for (const f of sheets) for (const o of literalsIn(fs.readFileSync(f, 'utf8'))) offences.push(`${path.relative(DIST, f)}: ${o}`);
  // the boot page: style attributes and blocks, except the one before the tokens load (its first style)
  const html = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
  const blocks = [...html.matchAll(/<style>([\s\S]*?)<\/style>/g)].map((b) => b[1]);
  assert.match(blocks[0] || '', /html, body \{ background: #161616; \}/, 'the boot guard is the first style');
  for (const b of blocks.slice(1)) for (const o of literalsIn(b)) offences.push(`index.html <style>: ${o}`);
  for (const a of html.matchAll(/style="([^"]*)"/g)) for (const o of literalsIn(a[1])) offences.push(`index.html style="": ${o}`);
  assert.deepEqual(offences, []);
  // every token used is declared by theme.css
  const declared = new Set([...fs.readFileSync(path.join(DIST, 'css/theme.css'), 'utf8').matchAll(/(--zm-[-\w]+)\s*:/g)].map((m) => m[1]));
  const used = new Set();
  for (const f of [...sheets, ...themeFiles]) {
    const css = fs.readFileSync(f, 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
    for (const m of css.matchAll(/(--zm-[-\w]+)/g)) used.add(m[1]);
  }
  assert.deepEqual([...used].filter((t) => !declared.has(t)), [], 'tokens used but not declared');
  // the check itself sees what it must refuse
  assert.deepEqual(literalsIn('a { color: #fff; margin: 4px var(--zm-space); --zm-x: 3px; b: rgba(0,0,0,.1); c: white; ' +
    'd: rgba(var(--zm-ok-rgb), 0.2); e: rgba(var(--zm-ok-rgb), 0.2, #000) }'),
    ['color: #fff', 'margin: 4px var(--zm-space)', 'b: rgba(0,0,0,.1)', 'c: white', 'e: rgba(var(--zm-ok-rgb), 0.2, #000)']);
});

test('theme tokens: the families and base metrics, and themes redefine only declared tokens', () => {
  const css = fs.readFileSync(path.join(DIST, 'css/theme.css'), 'utf8');
  const value = (name) => {
    const m = new RegExp(`${name}\\s*:\\s*([^;]+);`).exec(css);
    return m && m[1].trim();
  };
  const base = {
    '--zm-font-size': '13px', '--zm-font-size-xs': '10px', '--zm-font-size-sm': '12px', '--zm-font-size-lg': '14px',
    '--zm-font-size-xl': '16px', '--zm-radius-sm': '2px', '--zm-radius': '3px', '--zm-radius-lg': '6px',
    '--zm-radius-pill': '999px', '--zm-control-height': '28px', '--zm-control-height-sm': '22px',
    '--zm-bar-height': '32px', '--zm-page-tabs-height': '47px', '--zm-space-xs': '2px', '--zm-space-sm': '4px',
    '--zm-space': '8px', '--zm-space-lg': '12px', '--zm-form-label-width': '170px', '--zm-scrollbar-size': '11px',
    '--zm-tree-indent': '15px', '--zm-component-icon-size': '64px',
  };
  for (const [k, v] of Object.entries(base)) assert.equal(value(k), v, k);
  for (const t of ['--zm-font', '--zm-font-mono', '--zm-weight-bold', '--zm-missing-translation']) assert.ok(value(t), t);
  for (let i = 1; i <= 8; i++) assert.equal(value(`--zm-chart-${i}`), `rgb(var(--zm-chart-${i}-rgb))`);
  for (const t of ['bg', 'text', 'accent', 'selection', 'danger', 'warning', 'ok', 'panel-bg', 'popup-bg']) {
    assert.match(value(`--zm-${t}-rgb`) || '', /^\d{1,3}, \d{1,3}, \d{1,3}$/, `--zm-${t}-rgb`);
  }
  assert.doesNotMatch(css.replace(/\/\*[\s\S]*?\*\//g, ''), /data-scheme/, 'the token defaults ("Old") have no light palette');
  const declared = new Set([...css.matchAll(/(--zm-[-\w]+)\s*:/g)].map((m) => m[1]));
  const modern = fs.readFileSync(path.join(DIST, 'css/themes/modern.css'), 'utf8');
  assert.match(modern, /:root\[data-scheme="light"\]\s*\{/);
  const redefined = [...modern.matchAll(/(--zm-[-\w]+)\s*:/g)].map((m) => m[1]);
  assert.deepEqual(redefined.filter((t) => !declared.has(t)), []);
});
