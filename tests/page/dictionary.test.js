'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makePage, APP, DIST, JQUERY } = require('./harness');

const FOLDER = `${APP}/data/html/dictionaries/`;
const SCRIPTS = [JQUERY, 'js/utils.js', 'js/classes/ZelDeskShim.js', 'js/classes/Server.js',
  'js/Presenter/Dictionary.js'];

// A page whose host holds the real dictionaries of dist/ plus `extra` files (path -> text).
function page(extra = {}) {
  const files = {};
  for (const f of fs.readdirSync(path.join(DIST, 'dictionaries'))) {
    files[FOLDER + f] = fs.readFileSync(path.join(DIST, 'dictionaries', f), 'utf8');
  }
  const p = makePage(SCRIPTS, { files: Object.assign(files, extra) });
  p.window.eval('window.QT = new Server(); window.__dict = new Dictionary(); window.__loaded = [];' +
    'window.__dict.onLoadDictionary = function (map) { window.__loaded.push(map["language-id"]); };');
  p.dict = p.window.__dict;
  p.loaded = p.window.__loaded;
  p.reads = () => p.host.opCalls('readAbsoluteFile').map((c) => c.args[0]);
  return p;
}

test('languages load, switch and stay when a file cannot be used', () => {
  const it = JSON.stringify({ 'language-id': 'it', Remove: 'Rimuovi', Loop: 'Ciclo' });
  const cases = [
    { name: 'an upper-case id loads the lower-case file and reports the lower-case id',
      steps: [['IT', 'it']], language: 'it', loaded: ['it'], reads: ['it'], text: ['Remove', 'Rimuovi'] },
    { name: 'a text the map lacks comes back as itself',
      steps: [['it', 'it']], language: 'it', loaded: ['it'], reads: ['it'], text: ['Save', 'Save'] },
    { name: 'English maps some keys to another wording',
      steps: [['en', 'en']], language: 'en', loaded: ['en'], reads: ['en'], text: ['Tuner', 'Changeable Value'] },
    { name: 'the loaded language again re-translates without reading the file',
      steps: [['it', 'it'], ['it', 'it']], language: 'it', loaded: ['it', 'it'], reads: ['it'], text: ['Loop', 'Ciclo'] },
    { name: 'a missing file keeps the previous map and language, and raises nothing',
      steps: [['it', 'it'], ['xx', 'xx']], language: 'it', loaded: ['it'], reads: ['it', 'xx'], text: ['Remove', 'Rimuovi'] },
    { name: 'a file that is not JSON keeps the previous map',
      steps: [['it', 'it'], ['bad', 'bad']], language: 'it', loaded: ['it'], reads: ['it', 'bad'], text: ['Remove', 'Rimuovi'] },
    { name: 'an id that is not a plain name is never read',
      steps: [['it', 'it'], ['../../../etc/x', '../../../etc/x']], language: 'it', loaded: ['it'], reads: ['it'],
      text: ['Remove', 'Rimuovi'] },
    { name: 'a map keeps its own members apart from the object prototype',
      steps: [['it', 'it']], language: 'it', loaded: ['it'], reads: ['it'], text: ['constructor', 'constructor'] },
  ];
  for (const c of cases) {
    const p = page({ [FOLDER + 'it.json']: it, [FOLDER + 'bad.json']: '{"language-id": "bad",' });
    for (const [id, answer] of c.steps) assert.equal(p.dict.setLanguage(id), answer, c.name);
    assert.equal(p.dict.getLanguage(), c.language, c.name);
    assert.deepEqual([...p.loaded], c.loaded, c.name);
    assert.deepEqual(p.reads(), c.reads.map((id) => FOLDER + id + '.json'), c.name);
    assert.equal(p.dict.getName(c.text[0]), c.text[1], c.name);
  }
});

test('before any dictionary is loaded texts come back empty and the page says why', () => {
  const p = page();
  assert.equal(p.dict.getLanguage(), 'en');
  assert.equal(p.dict.getName('Remove'), '');
  assert.ok(p.logs.log.includes('Any language map is loaded'));
  p.dict.setLanguage('en');
  assert.equal(p.dict.getName('Remove'), 'Remove');
});

test('the page walk puts translations as text into the innermost elements', () => {
  const map = { 'language-id': 'it', Cancel: 'Annulla', Name: '<b>Nome</b>', Search: 'Cerca', Tip: 'Suggerimento' };
  const p = page({ [FOLDER + 'it.json']: JSON.stringify(map) });
  const { document } = p.window;
  document.body.innerHTML = `
    <button id="plain" dictionary="Cancel">Cancel</button>
    <button id="icon" dictionary="Cancel"><i class="ico"></i><span>Cancel</span></button>
    <div id="deep" dictionary="Cancel"><p><b>x</b></p><p>y</p></div>
    <label id="markup" dictionary="Name">Name</label>
    <label id="missing" dictionary="Unknown text">Unknown text</label>
    <input id="field" dictionary-placeholder="Search" dictionary-title="Tip">`;
  p.dict.setLanguage('it');
  p.dict.translatePage(document);
  const $ = (id) => document.getElementById(id);
  assert.equal($('plain').textContent, 'Annulla');
  assert.deepEqual([...$('icon').children].map((e) => [e.tagName, e.textContent]), [['I', 'Annulla'], ['SPAN', 'Annulla']]);
  assert.equal($('deep').innerHTML, '<p><b>Annulla</b></p><p>y</p>', 'only the deepest level takes the text');
  assert.equal($('markup').textContent, '<b>Nome</b>');
  assert.equal($('markup').children.length, 0, 'a translation never becomes markup');
  assert.equal($('missing').textContent, 'Unknown text');
  assert.equal($('field').getAttribute('placeholder'), 'Cerca');
  assert.equal($('field').getAttribute('title'), 'Suggerimento');
});
