'use strict';
// Every key the live values read from a composite component (the row's slots and the details
// popup's keys) is either one of the keys the row format fixes by name, or a link parameter of that
// type: a field of its declaration that picks one or more components, or a link the program's own
// importer writes on that type. A fixed key comes first; the declared key that links the same thing
// follows it, so a component linked under either shows.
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

// Keys the row format fixes by name. Slots: the whole table, each slot's named alternatives in order.
const WIFI = ['gui/clima', 'gui/connected', 'gui/error', 'gui/model', 'gui/serial', 'gui/mac', 'gui/ipfeedback',
  'gui/protocol', 'gui/version', 'gui/rssi'];
const SETPOINT = ['gui/temperature-setpoint-heating', 'gui/temperature-setpoint-cooling'];
const NAMED_SLOTS = {
  'dimmer': ['gui/switch', 'gui/slider'],
  'white-light': ['gui/switch', 'ghost/white'],
  'shutter': ['', 'ghost/percentage'],
  'clima-thermostat': ['gui/power', SETPOINT],
  'clima-thermostat-v2': ['gui/power', SETPOINT],
  'clima': ['gui/onoff', 'gui/thermostat'],
  'thermostatcontrol': ['gui/onoff', 'gui/thermostatTemperatureSetpoint'],
  'virtual-thermostat': ['gui/enable', 'gui/setpoint'],
  'hysteresis': ['logic/enable', 'logic/limit'],
  'load': ['gui/onoff'],
  'powermeter': ['gui/activepower'],
  'trigger': ['gui/target'],
  'textentry': ['gui/info'],
  'timedswitch': ['gui/component'],
  'alarmSensor': ['gui/siren'],
  'alarmIntrusion': ['gui/siren'],
  'irrigation': ['gui/startIrrigation'],
};
// Details: the types whose keys are fixed by name, in order.
const NAMED_DETAILS = {
  'calculator': ['gui/varA', 'gui/varB', 'gui/varC', 'gui/varD', 'gui/result'],
  'keypad': [0, 1, 2, 3, 4, 5, 6, 7, 8, 9].map((k) => `gui/K${k}`).concat(['gui/KA', 'gui/KB']),
  'climaintesiswifi': WIFI,
  'clima_halvec_wifi_ac_mitsubishi': WIFI,
  'olimpia_splendid': WIFI,
  'rgb-light': ['gui/switch', 'ghost/white', 'ghost/temperature', 'ghost/r', 'ghost/g', 'ghost/b', 'ghost/h',
    'ghost/s', 'ghost/v'],
};

function named(type) {
  return new Set([...(NAMED_SLOTS[type] || []).flat(), ...(NAMED_DETAILS[type] || [])]);
}

function familyOf() {
  const out = {};
  for (const f of fs.readdirSync(TYPES)) {
    if (!f.endsWith('.json') || f === 'sections.json') continue;
    for (const t of Object.keys(JSON.parse(fs.readFileSync(path.join(TYPES, f), 'utf8')))) out[t] = f.slice(0, -5);
  }
  return out;
}

test('slot and detail keys of the live values are fixed names or link parameters their type has', async () => {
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
      const fixed = named(type);
      for (const key of list.flat()) {
        if (key === '') continue;
        checked++;
        if (!fixed.has(key) && !links.has(key) && !written.has(`${type} ${key}`)) wrong.push(`${table} ${type} ${key}`);
      }
    }
  }
  assert.deepEqual(wrong, []);
  assert.ok(checked > 100, `${checked} keys checked`);
});

test('every fixed key is read, before any declared key that stands in for it', async () => {
  const { w } = await valuesPage();
  {
    const { SLOTS, DETAILS } = w.ComponentValues;
    assert.deepEqual(Object.keys(SLOTS).sort(), Object.keys(NAMED_SLOTS).sort(), 'the slot table has the fixed types');
    for (const [type, slots] of Object.entries(NAMED_SLOTS)) {
      assert.equal(SLOTS[type].length, slots.length, `${type}: its slots`);
      slots.forEach((slot, i) => {
        const want = [slot].flat(), got = [SLOTS[type][i]].flat();
        assert.deepEqual(got.slice(0, want.length), want, `${type} slot ${i}: the fixed keys first`);
      });
    }
    for (const [type, keys] of Object.entries(NAMED_DETAILS)) {
      const got = Array.from(DETAILS[type]);
      const at = keys.map((k) => got.indexOf(k));
      assert.ok(at.every((i) => i >= 0), `${type}: every fixed key listed (${keys.filter((k, i) => at[i] < 0)})`);
      assert.deepEqual(at, at.slice().sort((a, b) => a - b), `${type}: in their order`);
    }
  }
});

// A component of the type, with links set under the given keys.
function composite(p, type, params) {
  p.extra = Array.from(new Set((p.extra || []).concat([type])));
  p.m.setComponentTypes(p.list.concat(p.extra));
  const n = p.m.addComponent(undefined, p.m.getComponentsRoot(), undefined, type);
  for (const [k, v] of Object.entries(params)) n.data.setParamVal(k, v);
  return n;
}

function viewOf(p) {
  const { w } = p;
  return new w.ComponentValues({
    element: w.document.createElement('ul'), translate: (t) => t, labels: () => ({}),
    find: (uid) => { const n = p.m.getComponentByUid(uid); return n && n.tParent ? n : undefined; },
  });
}

// type, the part's type, the key it is linked under, and where it shows: the row or the details popup
const LINKED = [
  { type: 'white-light', part: 'slider', key: 'ghost/white', in: 'row' },
  { type: 'white-light', part: 'slider', key: 'gui/slider', in: 'row' },
  { type: 'virtual-thermostat', part: 'switch', key: 'gui/enable', in: 'row' },
  { type: 'clima-thermostat-v2', part: 'switch', key: 'gui/power', in: 'row' },
  { type: 'textentry', part: 'info', key: 'gui/info', in: 'row' },
  { type: 'irrigation', part: 'switch', key: 'gui/startIrrigation', in: 'row' },
  { type: 'keypad', part: 'pulse', key: 'gui/K7', in: 'details' },
  { type: 'keypad', part: 'pulse', key: 'gui/k7', in: 'details' },
  { type: 'keypad', part: 'pulse', key: 'gui/KA', in: 'details' },
  { type: 'keypad', part: 'pulse', key: 'gui/kstar', in: 'details' },
  { type: 'climaintesiswifi', part: 'info-text', key: 'gui/serial', in: 'details' },
  { type: 'rgb-light', part: 'slider', key: 'ghost/r', in: 'details' },
  { type: 'textentry', part: 'scenario', key: 'gui/scenario', in: 'details' },
];

for (const c of LINKED) {
  test(`a ${c.part} linked to a ${c.type} under ${c.key} shows in its ${c.in}`, async () => {
    const p = await valuesPage();
    const part = p.add(c.part, { name: 'Part' });
    const n = composite(p, c.type, { name: 'Whole', [c.key]: String(part.data.UId) });
    const view = viewOf(p);
    const shown = c.in === 'row' ? view.parts(n.data) : view.details(n.data).map((d) => d.component);
    assert.ok(shown.includes(part.data), `${c.key} shows`);
    // a row's part also shows in the details
    assert.ok(view.details(n.data).some((d) => d.component === part.data), 'in the details');
  });
}

test('the fixed key wins a slot over the declared one; a component under both keys shows once; labels', async () => {
  const p = await valuesPage();
  const fixed = p.add('slider', { name: 'White' });
  const declared = p.add('slider', { name: 'Level' });
  const light = composite(p, 'white-light', { name: 'Lamp', 'ghost/white': String(fixed.data.UId),
    'gui/slider': String(declared.data.UId) });
  const view = viewOf(p);
  assert.deepEqual(Array.from(view.parts(light.data), (c) => c.getParamVal('name')), ['White']);
  assert.deepEqual(Array.from(view.details(light.data), (d) => d.component.getParamVal('name')), ['White', 'Level'],
    'the details show both');
  const seven = p.add('pulse', { name: 'Seven' });
  const star = p.add('pulse', { name: 'Star' });
  const pad = composite(p, 'keypad', { name: 'Pad', 'gui/K7': String(seven.data.UId), 'gui/k7': String(seven.data.UId),
    'gui/KA': String(star.data.UId) });
  assert.deepEqual(Array.from(view.details(pad.data), (d) => [d.label, d.component.getParamVal('name')]),
    [['Key 7', 'Seven'], ['Key A', 'Star']]);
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
