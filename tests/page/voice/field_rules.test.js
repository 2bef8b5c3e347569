'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { voicePage } = require('./helpers');

// Project components the rules look up: their type and drop-down values.
const COMPONENTS = {
  1: { type: 'shutter', values: [] },
  2: { type: 'slider', values: [] },
  3: { type: 'info-text', values: [] },
  4: { type: 'combo', values: [{ value: '0', description: 'Off' }, { value: '1', description: 'Heat' }, { value: '2', description: 'Cool' }] },
  5: { type: 'combo', values: [{ value: '0', description: 'Low' }, { value: '1', description: 'High' }] },
  6: { type: 'rgb-light', values: [] },
};
const lookup = (uid) => COMPONENTS[uid];

// Each case: the device type and trait, values set before the change, the changed field, then what
// the fields must hold: {field: [value, show]} (undefined skips that part).
const cases = [
  { name: 'a shutter on open-close forces full open/close and hides it', type: 'SHUTTER', trait: 'OPEN_CLOSE',
    set: { supportOnlyFullOpenClose: false, zelBind: '1' }, changed: 'zelBind',
    want: { supportOnlyFullOpenClose: [true, false], queryOnly: [false, true], commandOnly: [false, true] } },
  { name: 'a slider on open-close lets the user choose', type: 'SHUTTER', trait: 'OPEN_CLOSE',
    set: { zelBind: '2' }, changed: 'zelBind', want: { supportOnlyFullOpenClose: [false, true] } },
  { name: 'an info text is query-only and hides both choices', type: 'WINDOW', trait: 'OPEN_CLOSE',
    set: { commandOnly: true, zelBind: '3' }, changed: 'zelBind', want: { queryOnly: [true, false], commandOnly: [false, false] } },
  { name: 'command-only switches query-only off', type: 'DOOR', trait: 'OPEN_CLOSE',
    set: { queryOnly: true, commandOnly: true }, changed: 'commandOnly', want: { queryOnly: [false, true], commandOnly: [true, true] } },
  { name: 'query-only switches command-only off', type: 'DOOR', trait: 'OPEN_CLOSE',
    set: { queryOnly: true, commandOnly: true }, changed: 'queryOnly', want: { queryOnly: [true, true], commandOnly: [false, true] } },
  { name: 'colour settings unbound show nothing more', type: 'LIGHT', trait: 'COLOR_SETTINGS',
    set: { hasColorTemperature: true }, changed: 'hasColorTemperature',
    want: { colorMode: [undefined, false], hasColorTemperature: [undefined, false], temperatureMin: [undefined, false] } },
  { name: 'colour settings bound show mode and temperature option', type: 'LIGHT', trait: 'COLOR_SETTINGS',
    set: { zelBind: '6' }, changed: 'zelBind',
    want: { colorMode: ['rgb', true], hasColorTemperature: [false, true], temperatureMax: [undefined, false], temperatureInfoZelBind: [undefined, false] } },
  { name: 'colour temperature shows its range, kept in order', type: 'LIGHT', trait: 'COLOR_SETTINGS',
    set: { zelBind: '6', hasColorTemperature: true, temperatureMin: 9500 }, changed: 'temperatureMin',
    want: { temperatureMin: [9500, true], temperatureMax: [9500, true], temperatureInfoZelBind: [null, true] } },
  { name: 'a lowered maximum moves the minimum', type: 'BLINDS', trait: 'ROTATION',
    set: { rotationMin: 90, rotationMax: 45 }, changed: 'rotationMax', want: { rotationMin: [45], rotationMax: [45] } },
  { name: 'a raised minimum moves the maximum', type: 'THERMOSTAT', trait: 'TEMPERATURE_SETTINGS',
    set: { temperatureMin: 40 }, changed: 'temperatureMin', want: { temperatureMin: [40], temperatureMax: [40] } },
  { name: 'a three-value drop-down as mode gives three rows set to "off"', type: 'THERMOSTAT', trait: 'TEMPERATURE_SETTINGS',
    set: { currentActiveModeZelBind: '4' }, changed: 'currentActiveModeZelBind', want: { modes: [['off', 'off', 'off'], true] } },
  { name: 'another drop-down resets the mode rows', type: 'THERMOSTAT', trait: 'TEMPERATURE_SETTINGS',
    set: { modes: ['heat', 'cool', 'eco'], currentActiveModeZelBind: '5' }, changed: 'currentActiveModeZelBind', want: { modes: [['off', 'off'], true] } },
  { name: 'a change elsewhere keeps the mode rows', type: 'THERMOSTAT', trait: 'TEMPERATURE_SETTINGS',
    set: { modes: ['heat', 'cool', 'eco'], currentActiveModeZelBind: '4' }, changed: 'unit', want: { modes: [['heat', 'cool', 'eco'], true] } },
  { name: 'a reversible scene shows and requires its reverse', type: 'SCENE', trait: 'SCENE',
    set: { isReversible: true }, changed: 'isReversible', want: { reverseSceneZelBind: [null, true] }, required: ['reverseSceneZelBind'] },
  { name: 'a scene not reversible hides its reverse', type: 'SCENE', trait: 'SCENE',
    set: { isReversible: false }, changed: 'isReversible', want: { reverseSceneZelBind: [null, false] }, required: [] },
];

test('field rules after a change', () => {
  const { structure, plain, w } = voicePage();
  const { VoiceFieldRules, VoiceStructure } = w;
  for (const c of cases) {
    const s = structure().load('');
    const d = s.addDevice(c.type, null);
    const t = d.traits.find((x) => x.traitType === c.trait);
    for (const [k, v] of Object.entries(c.set)) t[k].value = v;
    VoiceFieldRules.apply(t, c.changed, lookup);
    for (const [k, [value, shown]] of Object.entries(c.want)) {
      if (value !== undefined) assert.deepEqual(plain(VoiceStructure.valueOf(t[k])), value, `${c.name}: ${k}`);
      if (shown !== undefined) assert.equal(t[k].show !== false, shown, `${c.name}: ${k} shown`);
    }
    if (c.required) {
      const missing = s.missing().filter((m) => m.trait === c.trait).map((m) => m.field).filter((f) => f !== 'zelBind');
      assert.deepEqual(plain(missing), c.required, `${c.name}: required`);
    }
  }
});

test('fan speeds follow the bound drop-down; unchanged names keep their language', () => {
  const { plain, w } = voicePage();
  // FAN_SPEED is no voice device's trait: a device of the catalogue's trait list made by hand
  const t = JSON.parse(JSON.stringify(w.voice_control_devices.traits.FAN_SPEED));
  const speeds = (x) => plain(w.VoiceStructure.valueOf(x.speedsLanguage));
  assert.equal(t.speedsLanguage.show, false);
  t.zelBind.value = '5';
  w.VoiceFieldRules.apply(t, 'zelBind', lookup);
  assert.deepEqual(speeds(t), [{ value: 'Low', lang: 'it' }, { value: 'High', lang: 'it' }]);
  assert.equal(t.speedsLanguage.show, true);
  t.speedsLanguage.value[1].lang = 'en';
  COMPONENTS[7] = { type: 'combo', values: [{ value: '0', description: 'Low' }, { value: '1', description: 'High' }, { value: '2', description: 'Max' }] };
  t.zelBind.value = '7';
  w.VoiceFieldRules.apply(t, 'zelBind', lookup);
  assert.deepEqual(speeds(t), [{ value: 'Low', lang: 'it' }, { value: 'High', lang: 'en' }, { value: 'Max', lang: 'it' }]);
  t.reversible.value = true;
  w.VoiceFieldRules.apply(t, 'reversible', lookup);
  assert.equal(t.reverseZelBind.show, true);
});
