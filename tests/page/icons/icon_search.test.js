'use strict';
// The icon keyword search: query words and stems, typo distance, matching, the per-language index
// (with the real Italian and German files), and the search field over a real panel bar of real lists.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { load, DIST } = require('../harness');
const { iconsPage } = require('../icons-fixture');
const { kendoScript } = require('../widgets');

const KEYWORDS = {
  ZELIcons: {
    '0,0': 'bathtub, bath, tub, bathroom, shower',
    '1,0': 'lamp, light, bulb',
    '2,0': 'box, package, storage',
    '3,0': 'kitchen, cooking',
    '4,0': '浴室, 厨房',
  },
  Audio: { '0,0': 'speaker, sound', '1,0': 'radio, tuner' },
  pemu: { 'generic-01': 'home, house' },
};

function page(language = 'en', assets = {}) {
  const p = iconsPage({});
  const { window, rc } = p;
  load(window, 'js/View/SearchField.js');
  load(window, 'js/View/IconSearch.js');
  load(window, 'js/View/IconsPanView.js');
  const lang = { v: language };
  const read = (f) => {
    const rel = f.replace(/^\.?\//, '');
    if (Object.prototype.hasOwnProperty.call(assets, rel)) return assets[rel] === null ? undefined : JSON.parse(assets[rel]);
    const file = path.join(DIST, rel);
    return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : undefined;
  };
  window.ZelIconSearch.configure({ read, language: () => lang.v, translate: (t) => t,
    fill: (list) => window.IconsPanView.fillIconsList(list) });
  window.IconsPanView.configure({ sets: () => rc.getIconsPans(), set: (id) => rc.getIconsPanById(id), later: (fn) => fn() });
  rc.loadProjectIconSets();
  return { ...p, lang, S: window.ZelIconSearch };
}

const EN = { 'assets/icons/keywords/en.json': JSON.stringify(KEYWORDS) };

test('query words try their stems; the distance gives up above its limit', () => {
  const { S } = page('en', EN);
  const stems = [
    ['lamps', ['lamps', 'lamp']], ['boxes', ['boxes', 'box', 'boxe']], ['lampe', ['lampe', 'lamp']],
    ['bus', ['bus']], ['gas', ['gas']], ['cats', ['cats', 'cat']], ['sofa', ['sofa']], ['radio', ['radio', 'radi']],
    ['bth', ['bth']],
  ];
  for (const [w, want] of stems) assert.deepEqual([...S.similar(w)], want, w);
  const distances = [
    ['kitten', 'sitting', 3, 3], ['kitten', 'sitting', 2, 3], ['abc', 'abc', 0, 0], ['', 'abc', 5, 3],
    ['abcdef', 'a', 2, 3], ['batroom', 'bathroom', 1, 1], ['bathrom', 'bathroom', 2, 1], ['xyzxyz', 'abcabc', 2, 3],
  ];
  for (const [a, b, max, want] of distances) assert.equal(S.distance(a, b, max), want, `${a}/${b} within ${max}`);
  const near = [
    ['batroom', 'bathroom', true], ['bathrom', 'bathroom', true], ['bth', 'bath', false], ['lamb', 'lamp', true], ['lapm', 'lamp', false],
    ['kitchn', 'kitchen', true], ['kichten', 'kitchen', false], ['bahtroom', 'bathroom', true], ['bathrooom', 'bathroom', true], ['bedroom', 'bathroom', false],
    // a prefix of the keyword within the allowance counts: "speakr" is one away from "speake"
    ['speakr', 'speakers', true],
  ];
  for (const [w, k, want] of near) assert.equal(S.near(w, k), want, `${w} near ${k}`);
});

test('every query word must begin some word of the text; infix only with an ideograph', () => {
  const { S } = page('en', EN);
  const text = 'bathtub bath tub bathroom shower 浴室 厨房 wall-mounted light_bulb in/out';
  const cases = [
    { q: 'bat', want: true, why: 'prefix' },
    { q: 'athtub', want: false, why: 'infix without ideographs' },
    { q: 'bath shower', want: true, why: 'two words, each met' },
    { q: 'bath lamp', want: false, why: 'the second word is not met' },
    { q: 'showers', want: true, why: 'stem' },
    { q: 'mounted', want: true, why: 'split at -' },
    { q: 'bulb', want: true, why: 'split at _' },
    { q: 'out', want: true, why: 'split at /' },
    { q: '室', want: true, why: 'an ideograph inside a word' },
    { q: '厨', want: true, why: 'an ideograph at the start' },
    { q: 'batroom', want: false, why: 'typo, exact run' },
    { q: 'batroom', fuzzy: true, want: true, why: 'typo, fuzzy run' },
    { q: 'bth', fuzzy: true, want: false, why: 'too short for a typo' },
    { q: '', want: false, why: 'empty query' },
  ];
  for (const c of cases) assert.equal(S.matches(text, S.query(c.q), !!c.fuzzy), c.want, `${c.q}: ${c.why}`);
});

test('the index holds English, then Italian, then the UI language; a missing file counts as empty', () => {
  const cases = [
    { lang: 'en', has: ['bathtub', 'bathroom', 'vasca', 'bagno'], not: ['badewanne'] },
    { lang: 'it', has: ['bathtub', 'vasca', 'bagno'], not: ['badewanne'] },
    { lang: 'de', has: ['bathtub', 'vasca', 'badewanne', 'badezimmer'], not: [] },
    { lang: 'fr', has: ['bathtub', 'vasca', 'baignoire'], not: ['badewanne'] },
    // a language without a keyword file: English and Italian only
    { lang: 'xx', has: ['bathtub', 'vasca'], not: ['baignoire', 'badewanne'] },
  ];
  for (const c of cases) {
    const { S, lang } = page(c.lang, EN);
    const idx = S.load();
    const words = idx['ZELIcons|0,0'].split(' ');
    for (const w of c.has) assert.ok(words.includes(w), `${c.lang}: ${w} in ${idx['ZELIcons|0,0']}`);
    for (const w of c.not) assert.ok(!words.includes(w), `${c.lang}: no ${w}`);
    assert.equal(idx['generic-01'].split(' ')[0], 'home', 'app icons by their bare id');
    assert.equal(S.load(), idx, 'kept while the language stays');
    lang.v = c.lang === 'de' ? 'it' : 'de';
    assert.notEqual(S.load(), idx, 'rebuilt on a change of language');
  }
  // German words are normalised: "Küche" is found as typed without the umlaut
  const { S } = page('de', EN);
  assert.ok(S.matches(S.load()['ZELIcons|3,0'], S.query('kuche'), false));
  assert.ok(S.matches(S.load()['ZELIcons|3,0'], S.query('Küche'), false));
  // a missing or malformed English file: no keywords, no failure
  for (const text of [null, '[1,2]']) {
    const p = page('de', { 'assets/icons/keywords/en.json': text });
    assert.deepEqual(Object.keys(p.S.load()), []);
  }
  assert.equal(Object.keys(page('en', EN).S.file('../../secret')).length, 0, 'language codes only');
});

async function searchPage(language = 'en') {
  const p = page(language, EN);
  const { window } = p;
  load(window, await kendoScript());
  // jsdom lays nothing out: an element counts as visible (for the panel bar's collapse) unless it or
  // an ancestor is display:none
  window.HTMLElement.prototype.getClientRects = function () {
    for (let e = this; e; e = e.parentElement) if (e.style && e.style.display === 'none') return [];
    return [{}];
  };
  const $ = window.jQuery;
  const doc = window.document;
  const host = doc.createElement('div');
  doc.body.appendChild(host);
  const bar = doc.createElement('ul');
  host.appendChild(bar);
  for (const set of p.rc.getIconsPans()) {
    const li = doc.createElement('li');
    li.appendChild(doc.createTextNode(set.params.label));
    const body = doc.createElement('ul');
    body.setAttribute('zm-lazy-icons', 'kendo');
    body.setAttribute('application-pan-id', set.id);
    body.setAttribute('application-pan-name', set.params.name);
    li.appendChild(body);
    bar.appendChild(li);
  }
  $(bar).kendoPanelBar({ expandMode: 'multiple' });
  const sets = () => [...bar.children];
  const input = window.ZelIconSearch.attach(bar);
  const type = async (text) => {
    input.value = text;
    $(input).trigger('input');
    await new Promise((r) => setTimeout(r, 200));
  };
  const visible = (set) => [...set.querySelectorAll('.zm-icon-item')].filter((it) => it.style.display !== 'none')
    .map((it) => `${it.getAttribute('application-pan-icon-x')},${it.getAttribute('application-pan-icon-y')}`);
  const shown = () => sets().filter((s) => s.style.display !== 'none').map((s) => s.querySelector('ul').getAttribute('application-pan-id'));
  const open = (s) => s.getAttribute('aria-expanded') === 'true';
  const none = () => !host.querySelector('.zm-icon-search-none').hidden;
  return { ...p, bar, sets, input, type, visible, shown, open, none, $ };
}

test('the search field finds icons by keyword, then by typo, or all of a set by its name', async () => {
  const s = await searchPage('de');
  assert.equal(s.input.placeholder, 'Search...');
  const [zel, audio] = s.sets();
  const cases = [
    { q: 'lamps', zel: ['1,0'], audio: [] },
    { q: 'boxes', zel: ['2,0'], audio: [] },
    { q: 'bat', zel: ['0,0'], audio: [] },
    { q: 'batroom', zel: ['0,0'], audio: [], why: 'nothing exact, then typo' },
    { q: 'bth', zel: [], audio: [], none: true },
    { q: 'tuner', zel: [], audio: ['1,0'] },
    { q: 'badewanne', zel: ['0,0'], audio: [], why: 'German' },
    { q: 'vasca', zel: ['0,0'], audio: [], why: 'Italian' },
    { q: 'audio video', zel: [], audio: ['0,0', '1,0', '2,0'], why: 'a set name shows its set', prefix: true },
  ];
  for (const c of cases) {
    await s.type(c.q);
    const gotAudio = s.visible(audio);
    assert.deepEqual(s.visible(zel), c.zel, `${c.q}: ZELIcons (${c.why || ''})`);
    if (c.prefix) assert.deepEqual(gotAudio.slice(0, 3), c.audio, c.q);
    else assert.deepEqual(gotAudio, c.audio, `${c.q}: Audio`);
    assert.equal(s.none(), !!c.none, `${c.q}: "No results"`);
    assert.deepEqual(s.shown(), [c.zel.length ? 'ZELIcons' : null, c.audio.length ? 'Audio' : null].filter(Boolean), c.q);
  }
  if (s.visible(audio).length) assert.equal(s.visible(audio).length, audio.querySelectorAll('.zm-icon-item').length);
});

test('clearing the search closes only the sets it opened; Enter picks the first icon found', async () => {
  const s = await searchPage();
  const [zel, audio] = s.sets();
  s.$(s.bar).data('kendoPanelBar').expand(s.$(audio), false);
  assert.ok(!s.open(zel) && s.open(audio));
  await s.type('light');
  assert.ok(s.open(zel), 'the search opened ZELIcons');
  await s.type('');
  assert.ok(!s.open(zel), 'closed again');
  assert.ok(s.open(audio), 'Audio was open before and stays open');
  assert.deepEqual(s.shown(), ['ZELIcons', 'Audio']);
  assert.equal(s.visible(zel).length, zel.querySelectorAll('.zm-icon-item').length, 'every icon shown again');
  const picked = [];
  s.$(s.bar).on('click', '.zm-icon-item', function () { picked.push(this.getAttribute('application-pan-icon-x')); });
  s.input.value = 'box';
  s.input.dispatchEvent(new s.window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.deepEqual(picked, ['2'], 'at once, without the delay');
});
