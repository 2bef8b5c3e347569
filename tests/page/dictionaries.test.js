'use strict';
// The dictionary files and their key extractor.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { DIST } = require('./harness');

const extractor = import('../../scripts/dictionary-keys.mjs');

test('every dictionary holds the one key set, its own id and no repeated key', async () => {
  const { LANGUAGES, parseStrict, DICTIONARIES } = await extractor;
  assert.equal(LANGUAGES.length, 26);
  const files = fs.readdirSync(DICTIONARIES).filter((f) => f.endsWith('.json')).sort();
  assert.deepEqual(files, LANGUAGES.map((id) => `${id}.json`).sort());
  const en = parseStrict(fs.readFileSync(path.join(DICTIONARIES, 'en.json'), 'utf8'));
  const keys = Object.keys(en).sort();
  for (const id of LANGUAGES) {
    const map = parseStrict(fs.readFileSync(path.join(DICTIONARIES, `${id}.json`), 'utf8'));
    assert.equal(map['language-id'], id);
    assert.deepEqual(Object.keys(map).sort(), keys, id);
    for (const [k, v] of Object.entries(map)) assert.equal(typeof v, 'string', `${id}: ${k}`);
  }
});

test('every translated literal and dictionary attribute of the page is an en.json key', async () => {
  const { collect, DICTIONARIES } = await extractor;
  const en = JSON.parse(fs.readFileSync(path.join(DICTIONARIES, 'en.json'), 'utf8'));
  const missing = [...collect().keys()].filter((k) => !Object.prototype.hasOwnProperty.call(en, k));
  assert.deepEqual(missing, [], 'run node scripts/dictionary-keys.mjs');
});

test('the extractor finds keys in calls and attributes, and only literal ones', async () => {
  const { keysOf } = await extractor;
  const cases = [
    { name: 'quotes of both kinds', src: `_D('Save'); _D("Open project")`, want: ['Save', 'Open project'] },
    { name: 'escapes inside a literal', src: `_D('Can\\'t open'); _D("say \\"hi\\"\\n")`, want: ["Can't open", 'say "hi"\n'] },
    { name: 'trailing blanks and colons count', src: `_D('Current user: ')`, want: ['Current user: '] },
    { name: 'a template without substitutions', src: '_D(`Plain`)', want: ['Plain'] },
    { name: 'a built text is no key', src: `_D('Type' + x); _D(name); _D(\`a\${b}\`)`, want: [] },
    { name: 'a literal followed by more arguments', src: `window._D('Ok', 1)`, want: ['Ok'] },
    { name: 'a method of the same name is no call', src: `obj._D('No'); my_D('No')`, want: [] },
    { name: 'local wrappers', src: `zelTr('Remove'); translate("Free")`, want: ['Remove', 'Free'] },
    { name: 'translating methods of presenters and views', src: `this.tr('Open'); env.translate("Close", 1); self.t('Add')`,
      want: ['Open', 'Close', 'Add'] },
    { name: 'a method with a built text, or a bare .t(', src: `x.tr(name); y.t('a' + b); .t('z')`, want: [] },
    { name: 'attributes in markup, entities decoded', src: `<b dictionary="Save &amp; close">x</b><i dictionary-title='Tip'></i>`,
      want: ['Save & close', 'Tip'] },
    { name: 'attributes inside script strings', src: `'<span dictionary=\\"Cancel\\">' + "<input dictionary-placeholder='Find'>"`,
      want: ['Cancel', 'Find'] },
    { name: 'other attributes ending the same way', src: `<b data-dictionary="No">`, want: [] },
  ];
  for (const c of cases) assert.deepEqual([...keysOf(c.src)].sort(), c.want.sort(), c.name);
});

test('a repeated key is found wherever it stands', async () => {
  const { parseStrict } = await extractor;
  const cases = [
    { text: '{"a": "1", "b": "2"}', ok: true },
    { text: '{"a": "1", "a": "2"}', ok: false },
    { text: '{"x": {"a": 1, "b": [1, {"c": null, "c": true}]}}', ok: false },
    { text: '{"a\\u0062": 1, "ab": 2}', ok: false },
    { text: '{"__proto__": "x"}', ok: true },
    { text: '{"a": 1,}', ok: false },
  ];
  for (const c of cases) {
    if (c.ok) assert.deepEqual(parseStrict(c.text), JSON.parse(c.text), c.text);
    else assert.throws(() => parseStrict(c.text), SyntaxError, c.text);
  }
  assert.equal(Object.getPrototypeOf(parseStrict('{"__proto__": {"polluted": 1}}')).polluted, undefined);
});

test('a run adds new keys everywhere, keeps translations, drops unused keys and is stable', async () => {
  const { plan, LANGUAGES } = await extractor;
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'dict-'));
  const dist = path.join(tmp, 'dist');
  const dir = path.join(dist, 'dictionaries');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dist, 'a.js'), `_D('Zebra'); _D('Apple');`);
  fs.writeFileSync(path.join(dir, 'it.json'), JSON.stringify({ 'language-id': 'it', Apple: 'Mela', Gone: 'Via' }));
  fs.writeFileSync(path.join(dir, 'de.json'), '{"language-id": "de", "Apple": "Alt", "Apple": "Apfel"}');
  const first = plan(dist, dir);
  assert.equal(first.size, LANGUAGES.length);
  for (const [file, text] of first) fs.writeFileSync(file, text);
  const read = (id) => JSON.parse(fs.readFileSync(path.join(dir, `${id}.json`), 'utf8'));
  const it = read('it');
  assert.equal(it.Apple, 'Mela');
  assert.equal(it.Zebra, 'Zebra');
  assert.equal(it.Gone, undefined);
  assert.equal(read('de').Apple, 'Apfel', 'the last of a repeated key counts');
  assert.equal(read('en').Tuner, 'Changeable Value');
  const keys = Object.keys(read('fi'));
  assert.equal(keys[0], 'language-id');
  assert.deepEqual(keys.slice(1), [...keys.slice(1)].sort());
  for (const [file, text] of plan(dist, dir)) assert.equal(fs.readFileSync(file, 'utf8'), text, 'second run');
  fs.rmSync(tmp, { recursive: true, force: true });
});

test('every language passes the check: all keys, no empty text, placeholders and markup kept', async (t) => {
  const { LANGUAGES, collect, problems, sameAsEnglish, readSame, parseStrict, DICTIONARIES, MAX_SAME } = await extractor;
  const english = collect();
  const same = readSame();
  for (const id of LANGUAGES.filter((l) => l !== 'en')) {
    await t.test(id, () => {
      const map = parseStrict(fs.readFileSync(path.join(DICTIONARIES, `${id}.json`), 'utf8'));
      assert.deepEqual(problems(id, map, english).slice(0, 20), [], id);
      if ((same.finished || []).includes(id)) {
        const r = sameAsEnglish(id, map, english, same);
        assert.ok(r.share <= MAX_SAME, `${id}: ${r.same} of ${r.texts} as in English, e.g. ${r.keys.slice(0, 10).join(' | ')}`);
      }
    });
  }
});

test('the check finds a lost placeholder, markup, unit or edge blank, an empty and a missing text', async () => {
  const { problems } = await extractor;
  const english = new Map([['Hello {0}', 'Hello {0}'], ['Line<br>two', 'Line<br>two'], ['Timeout (ms)', 'Timeout (ms)'],
    ['User: ', 'User: '], ['Use %s now', 'Use %s now'], ['Tuner', 'Changeable Value'], ['<b>Bold</b> &amp; more', '<b>Bold</b> &amp; more']]);
  const good = { 'language-id': 'de', 'Hello {0}': 'Hallo {0}', 'Line<br>two': 'Zeile<br>zwei',
    'Timeout (ms)': 'Zeitlimit (ms)', 'User: ': 'Benutzer: ', 'Use %s now': '%s jetzt nutzen', Tuner: 'Veränderlicher Wert',
    '<b>Bold</b> &amp; more': '<b>Fett</b> &amp; mehr' };
  assert.deepEqual(problems('de', good, english), []);
  const cases = [
    { name: 'placeholder dropped', key: 'Hello {0}', value: 'Hallo', problem: /keeps/ },
    { name: 'placeholder renumbered', key: 'Hello {0}', value: 'Hallo {1}', problem: /keeps/ },
    { name: 'markup dropped', key: 'Line<br>two', value: 'Zeile zwei', problem: /keeps/ },
    { name: 'closing tag lost', key: '<b>Bold</b> &amp; more', value: '<b>Fett &amp; mehr', problem: /keeps/ },
    { name: 'entity written out', key: '<b>Bold</b> &amp; more', value: '<b>Fett</b> & mehr', problem: /keeps/ },
    { name: 'unit translated', key: 'Timeout (ms)', value: 'Zeitlimit (Millisekunden)', problem: /keeps/ },
    { name: 'trailing blank of a joined text lost', key: 'User: ', value: 'Benutzer:', problem: /keeps/ },
    { name: 'format directive lost', key: 'Use %s now', value: 'Jetzt nutzen', problem: /keeps/ },
    { name: 'empty value', key: 'Tuner', value: '  ', problem: /empty/ },
    { name: 'missing key', key: 'Tuner', value: undefined, problem: /missing/ },
  ];
  for (const c of cases) {
    const map = { ...good };
    if (c.value === undefined) delete map[c.key];
    else map[c.key] = c.value;
    const found = problems('de', map, english);
    assert.equal(found.length, 1, c.name);
    assert.equal(found[0].key, c.key, c.name);
    assert.match(found[0].problem, c.problem, c.name);
  }
  assert.match(problems('de', { ...good, 'language-id': 'it' }, english)[0].problem, /"it"/);
  assert.match(problems('de', { ...good, Extra: 'x' }, english)[0].problem, /no such key/);
});

test('the same-as-English measure leaves names, units and listed words aside', async () => {
  const { sameAsEnglish } = await extractor;
  const english = new Map([['Save', 'Save'], ['KNX', 'KNX'], ['Timeout (ms)', 'Timeout (ms)'], ['OK', 'OK'],
    ['{0} %', '{0} %'], ['Tuner', 'Changeable Value'], ['HomeKit bridge', 'HomeKit bridge'], ['Status', 'Status']]);
  const same = { all: ['OK'], de: ['Status'] };
  const map = { Save: 'Save', KNX: 'KNX', 'Timeout (ms)': 'Zeitlimit (ms)', OK: 'OK', '{0} %': '{0} %', Tuner: 'Tuner',
    'HomeKit bridge': 'HomeKit bridge', Status: 'Status' };
  const r = sameAsEnglish('de', map, english, same);
  assert.deepEqual(r.keys, ['Save', 'Tuner', 'HomeKit bridge']);
  assert.equal(r.texts, 4, 'Save, Timeout, Tuner and the bridge have words of their own');
  assert.equal(sameAsEnglish('it', map, english, same).texts, 5, 'Status is listed for de only');
});
