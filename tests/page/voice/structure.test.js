'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { voicePage } = require('./helpers');

const deviceTypes = (cat) => Object.values(cat.categories).flatMap((c) => Object.keys(c.items)).sort();

test('each member catalogue differs from the voice one as its integration needs', () => {
  const { w, plain } = voicePage();
  const voice = w.voice_control_devices;
  assert.deepEqual(plain(deviceTypes(voice)), ['AWNING', 'BLINDS', 'CLOSET', 'CURTAIN', 'DOOR', 'GARAGE_DOOR', 'GATE', 'LIGHT', 'LOCK',
    'OUTLET', 'SCENE', 'SHUTTER', 'SWITCH', 'THERMOSTAT', 'VALVE', 'WINDOW']);
  assert.deepEqual(plain(w.VoiceCatalogues.template(voice, 'GARAGE_DOOR')), {
    text: 'Garage Door', name: 'Garage Door', deviceType: 'GARAGE_DOOR', type: 'device', nicknames: [],
    traits: ['OPEN_CLOSE', 'LOCK_UNLOCK'], security: { ack: false, pin: '' } });
  const cases = [
    { member: 'homekit', count: 18, check: (c) => {
      assert.deepEqual(plain(w.VoiceCatalogues.template(c, 'LIGHT').traits), ['ON_OFF', 'BRIGHTNESS', 'COLOR_SETTINGS', 'COLOR_TEMPERATURE']);
      assert.deepEqual(plain(w.VoiceCatalogues.template(c, 'FAN').traits), ['ON_OFF', 'FAN_SPEED']);
      assert.deepEqual(plain(Object.keys(c.traits.FAN_SPEED).sort()), ['text', 'traitType', 'zelBind']);
      assert.equal(c.traits.FAN_SPEED.zelBind.required, true);
      assert.match(c.traits.OPEN_CLOSE.zelBind.type, /zel:switch/);
      assert.equal(c.traits.TEMPERATURE_SETTINGS.onOffZelBind.type, 'zel:switch');
      assert.equal(c.traits.TEMPERATURE_SETTINGS.zelBind.type, 'zel:thermostat');
    } },
    { member: 'matter', count: 18, check: (c) => assert.deepEqual(plain(c), plain(w.homekit_devices)) },
    { member: 'ifttt', count: 2, check: (c) => {
      assert.deepEqual(plain(deviceTypes(c)), ['SCENE', 'SWITCH']);
      assert.equal(w.VoiceCatalogues.template(c, 'SWITCH').security, undefined);
      assert.equal(c.traits.ON_OFF.zelBind.type, 'zel:switch,zel:pulse,zel:lock');
      assert.deepEqual(plain(c.traits.SCENE.links.map((l) => l.prop)), ['is_running']);
      assert.equal(c.traits.SCENE.isReversible, undefined);
    } },
    { member: 'openai', count: 18, check: (c) => {
      for (const t of ['SETPOINT', 'ALARM', 'ENERGY_METER']) assert.ok(w.VoiceCatalogues.template(c, t), t);
      for (const [id, t] of Object.entries(c.traits)) assert.equal(t.openAiValues && t.openAiValues.show, false, id);
    } },
  ];
  for (const c of cases) {
    const cat = w[w.VoiceCatalogues.GLOBALS[c.member]];
    assert.equal(deviceTypes(cat).length, c.count, c.member);
    c.check(cat);
  }
  // the voice catalogue is not changed by the members built over it
  assert.equal(w.VoiceCatalogues.template(voice, 'LIGHT').traits.length, 3);
});

test('the saved form holds values without descriptive keys and reads back the same', () => {
  const { structure, plain } = voicePage();
  const s = structure('voice_control', { translate: (t) => t });
  s.load('');
  const room = s.items[0];
  assert.equal(room.name, 'Room 1');
  const light = s.addDevice('LIGHT', room.id);
  light.traits[0].zelBind.value = '42';
  light.name = 'Ceiling';
  const saved = plain(s.getJSON(true, true));
  assert.deepEqual(saved, [{
    id: 1, name: 'Room 1', type: 'room', nodeType: 'ROOM', items: [{
      id: 2, name: 'Ceiling', deviceType: 'LIGHT', type: 'device', nicknames: [], nodeType: 'DEVICE',
      security: { ack: false, pin: '' },
      traits: [
        { traitType: 'ON_OFF', zelBind: '42' },
        { traitType: 'BRIGHTNESS', zelBind: null },
        { traitType: 'COLOR_SETTINGS', zelBind: null, colorMode: 'rgb', hasColorTemperature: false, temperatureMin: 2000,
          temperatureMax: 9000, temperatureInfoZelBind: null },
      ],
    }],
  }]);
  const again = structure('voice_control').load({ items: saved });
  assert.deepEqual(plain(again.getJSON(true, true)), saved);
  const field = again.getElementById(2).traits[0].zelBind;
  assert.equal(field.value, '42');
  assert.equal(field.type, 'zel:switch,zel:pulse');
});

test('an unreadable saved tree opens as a new structure with one room', () => {
  const { structure, plain } = voicePage();
  for (const saved of ['', 'not json{', '{"items":[]}', '{"voiceUuid":"1"}', '[1,2]', 'null', undefined, { items: 'x' }]) {
    const s = structure().load(saved);
    assert.deepEqual(plain(s.getJSON(true, true)), [{ id: 1, name: 'Room 1', type: 'room', nodeType: 'ROOM', items: [] }], String(saved));
  }
});

test('a device of a type the catalogue lacks is kept as saved; unsafe keys are not copied', () => {
  const { structure, plain } = voicePage();
  const odd = { id: 9, name: 'Heat pump', deviceType: 'HEAT_PUMP', type: 'device', nodeType: 'DEVICE', traits: [{ traitType: 'X', zelBind: '5' }] };
  const text = '{"items":[{"id":3,"name":"Hall","type":"room","nodeType":"ROOM","items":[' + JSON.stringify(odd) +
    ',{"id":4,"name":"Lamp","deviceType":"OUTLET","__proto__":{"polluted":true},"traits":[{"traitType":"ON_OFF","zelBind":"7","constructor":{"x":1}}]}]}]}';
  const s = structure().load(text);
  assert.ok(s.isKept(9));
  const saved = plain(s.getJSON(true, true));
  assert.deepEqual(saved[0].items[0], odd);
  assert.deepEqual(saved[0].items[1].traits, [{ traitType: 'ON_OFF', zelBind: '7' }]);
  assert.equal({}.polluted, undefined);
  assert.equal(s.getElementById(4).polluted, undefined);
  // a new element numbers past every id seen, kept ones included
  assert.equal(s.addRoom().id, 10);
});

test('drops: on a room at its end, on a device before it in its list, elsewhere at the root', () => {
  const { structure, plain } = voicePage();
  const s = structure().load('');
  const room = s.items[0];
  const a = s.addDevice('SWITCH', room.id);
  const b = s.addDevice('SWITCH', room.id);
  const top = s.addDevice('SCENE', null);
  const cases = [
    { target: b.id, want: { room_id: room.id, position: 1 } },
    { target: room.id, want: { room_id: room.id, position: 2 } },
    { target: top.id, want: { room_id: null, position: 1 } },
    { target: undefined, want: { room_id: null, position: 2 } },
    { target: 999, want: { room_id: null, position: 2 } },
  ];
  for (const c of cases) assert.deepEqual({ ...s.dropPlace(c.target) }, c.want, String(c.target));
  const p = s.dropPlace(b.id);
  const n = s.addDevice('OUTLET', p.room_id, p.position);
  assert.deepEqual(plain(room.items.map((d) => d.id)), [a.id, n.id, b.id]);
  // devices move between rooms and the root; rooms do not move
  assert.equal(s.moveElement(n.id, null, 0), true);
  assert.deepEqual(plain(s.items.map((e) => e.id)), [n.id, room.id, top.id]);
  assert.equal(s.getParentById(n.id), null);
  assert.equal(s.getParentById(a.id), room);
  assert.equal(s.getParentById(1234), undefined);
  assert.equal(s.moveElement(room.id, null, 0), false);
  assert.equal(s.removeElement(room.id).items.length, 2);
  assert.equal(s.deviceCount(), 2);
});

test('the 501st device is refused; a saved tree past the limit still loads whole', () => {
  const { structure, plain } = voicePage();
  const s = structure().load('');
  for (let i = 0; i < 500; i++) assert.ok(s.addDevice('OUTLET', null), `device ${i + 1}`);
  assert.equal(s.addDevice('OUTLET', s.items[0].id), null);
  assert.equal(s.refused, 'limit');
  const big = { items: Array.from({ length: 501 }, (_, i) => ({ id: i + 1, name: 'O', deviceType: 'OUTLET' })) };
  assert.equal(structure().load(big).deviceCount(), 501);
  assert.equal(structure().load('').addDevice('NO_SUCH', null), null);
});

test('identities: 12 characters of their alphabet, bytes past the last whole multiple drawn again', () => {
  const { w } = voicePage();
  // 250..255 are past 250 (25 x 10) for digits; 252..255 past 252 (7 x 36) for base 36
  const feed = (values) => { let i = 0; return (bytes) => { for (let k = 0; k < bytes.length; k++) bytes[k] = values[i++ % values.length]; }; };
  assert.equal(w.VoiceStructure.voiceIdentity(feed([255, 250, 3, 14, 249])), '349349349349');
  assert.equal(w.VoiceStructure.iftttIdentity(feed([252, 255, 35, 36, 251])), 'Z0ZZ0ZZ0ZZ0Z');
  assert.match(w.VoiceStructure.voiceIdentity(), /^\d{12}$/);
  assert.match(w.VoiceStructure.iftttIdentity(), /^[0-9A-Z]{12}$/);
});

test('device names: 1 to 64 characters, no quotes', () => {
  const { w } = voicePage();
  const cases = [['Lamp', ''], ['', 'Field required!'], ['x'.repeat(64), ''], ['x'.repeat(65), 'At most 64 characters'],
    ["Bob's", 'Quotes are not allowed'], ['say "hi"', 'Quotes are not allowed'], ['<img src=x onerror=alert(1)>', '']];
  for (const [name, want] of cases) assert.equal(w.VoiceStructure.nameError(name), want, name);
});

test('IFTTT keys carry the room only inside one; links without a bound component are left out', () => {
  const { structure, plain } = voicePage();
  const s = structure('ifttt').load({ items: [
    { id: 3, name: 'Hall', nodeType: 'ROOM', items: [{ id: 7, name: 'Lamp', deviceType: 'SWITCH', traits: [{ traitType: 'ON_OFF', zelBind: '12' }] }] },
    { id: 8, name: 'Porch', deviceType: 'SWITCH', traits: [{ traitType: 'ON_OFF', zelBind: '13' }] },
    { id: 9, name: 'Unbound', deviceType: 'SWITCH', traits: [{ traitType: 'ON_OFF', zelBind: null }] },
    { id: 10, name: 'Movie', deviceType: 'SCENE', traits: [{ traitType: 'SCENE', zelBind: '14' }] },
  ] });
  const cloud = 'https://cloud.example.test/';
  const base = 'https://cloud.example.test/spaces/api/v1/ifttt/';
  const cases = [
    { id: 7, want: [['ON', base + 'd_7_r_3_s_ABC/set_value?prop_name=on_off&prop_value=true'], ['OFF', base + 'd_7_r_3_s_ABC/set_value?prop_name=on_off&prop_value=false']] },
    { id: 8, want: [['ON', base + 'd_8_s_ABC/set_value?prop_name=on_off&prop_value=true'], ['OFF', base + 'd_8_s_ABC/set_value?prop_name=on_off&prop_value=false']] },
    { id: 9, want: [] },
    { id: 10, want: [['ON', base + 'd_10_s_ABC/set_value?prop_name=is_running&prop_value=true']] },
    { id: 3, want: [] },
  ];
  for (const c of cases) assert.deepEqual(plain(s.links(c.id, 'ABC', cloud).map((l) => [l.action, l.url])), c.want, String(c.id));
  // the saved IFTTT tree has no links and no security
  const saved = JSON.parse(JSON.stringify(s.getJSON(true, true)));
  assert.equal(JSON.stringify(saved).includes('links'), false);
  assert.equal(saved[1].security, undefined);
});

test('required fields left empty are listed; a required-for field only on its device type', () => {
  const { structure, plain } = voicePage();
  const s = structure().load('');
  const lock = s.addDevice('LOCK', null);
  const door = s.addDevice('DOOR', null);
  door.traits[0].zelBind.value = '5';
  const rows = s.missing().map((m) => `${m.name}:${m.trait}.${m.field}`);
  assert.deepEqual(plain(rows), ['Lock:LOCK_UNLOCK.zelBind']);
  lock.traits[0].zelBind.value = 'None';
  assert.equal(s.missing().length, 1);
  lock.traits[0].zelBind.value = '6';
  assert.equal(s.missing().length, 0);
});
