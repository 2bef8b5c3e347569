'use strict';
// Every key the live values read from a composite component (the row's slots and the details
// popup's keys) is a link parameter of that type: a field of its declaration that picks one or more
// components, or a link the program's own importer writes on that type.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { valuesPage } = require('./helpers');
const { DIST } = require('../harness');

const TYPES = path.join(DIST, 'declarations/types');

// Links the type's panel does not offer but an importer writes: [type, key, writer].
const WRITTEN = [
  ['white-light', 'gui/slider', 'tools/ets/EtsCreation.js'],
  ['rgb-light', 'ghost/temperature', 'tools/ets/EtsCreation.js'],
];

function familyOf() {
  const out = {};
  for (const f of fs.readdirSync(TYPES)) {
    if (!f.endsWith('.json') || f === 'sections.json') continue;
    for (const t of Object.keys(JSON.parse(fs.readFileSync(path.join(TYPES, f), 'utf8')))) out[t] = f.slice(0, -5);
  }
  return out;
}

test('slot and detail keys of the live values name link parameters their type has', async () => {
  const p = await valuesPage();
  const { w } = p;
  const families = familyOf();
  const editors = Array.from(w.MainTrees.REFERENCE_EDITORS);
  const written = new Set(WRITTEN.map(([t, k, file]) => {
    assert.ok(fs.readFileSync(path.join(DIST, file), 'utf8').includes(`'${k}'`), `${file} writes ${k}`);
    return `${t} ${k}`;
  }));
  const wrong = [];
  let checked = 0;
  for (const [table, entries] of [['SLOTS', w.ComponentValues.SLOTS], ['DETAILS', w.ComponentValues.DETAILS]]) {
    for (const [type, list] of Object.entries(entries)) {
      assert.ok(families[type], `${table} ${type}: a declared type`);
      const links = new Set(w.TypeKit.fields(families[type], type)
        .filter((f) => editors.includes(f.editor)).map((f) => f.uid));
      for (const key of list.flat()) {
        if (key === '') continue;
        checked++;
        if (!links.has(key) && !written.has(`${type} ${key}`)) wrong.push(`${table} ${type} ${key}`);
      }
    }
  }
  assert.deepEqual(wrong, []);
  assert.ok(checked > 100, `${checked} keys checked`);
});

test('a display shows its power, source and volume in the details; a keypad its keys by the declared names', async () => {
  const p = await valuesPage();
  const { w } = p;
  const sw = p.add('switch', { name: 'Power' });
  const src = p.add('combo', { name: 'Input' });
  const vol = p.add('slider', { name: 'Level' });
  const k7 = p.add('pulse', { name: 'Seven' });
  const star = p.add('pulse', { name: 'Star' });
  p.m.setComponentTypes(p.list.concat(['MULTIMEDIA/syncmaster', 'keypad']));
  const add = (type, params) => {
    const n = p.m.addComponent(undefined, p.m.getComponentsRoot(), undefined, type);
    for (const [k, v] of Object.entries(params)) n.data.setParamVal(k, v);
    return n;
  };
  const display = add('MULTIMEDIA/syncmaster', { name: 'Wall', 'gui/onoff': String(sw.data.UId),
    'gui/source': String(src.data.UId), 'gui/volume': String(vol.data.UId) });
  const pad = add('keypad', { name: 'Pad', 'gui/k7': String(k7.data.UId), 'gui/kstar': String(star.data.UId) });
  const view = new w.ComponentValues({
    element: w.document.createElement('ul'), translate: (t) => t, labels: () => ({}),
    find: (uid) => { const n = p.m.getComponentByUid(uid); return n && n.tParent ? n : undefined; },
  });
  const names = (n) => Array.from(view.details(n.data), (d) => d.component.getParamVal('name'));
  assert.deepEqual(names(display), ['Power', 'Input', 'Level']);
  assert.deepEqual(names(pad), ['Seven', 'Star']);
});
