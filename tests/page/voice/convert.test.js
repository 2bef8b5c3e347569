'use strict';
// Tools > Scripts > "Convert Voice Control" builds one voice-control component whose tree holds the
// catalogue's devices with the tagged components bound.
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('../importers/helpers');
const { load, settle } = require('../harness');

test('"Convert Voice Control": tagged components become bound devices of one new voice control', async () => {
  const p = await importPage();
  const w = p.w;
  const sw = p.add('switch', { name: 'Lamp', usertitle: 'Big "lamp"', tags: 'Light, Google Home' });
  const sh = p.add('shutter', { name: 'Blind', tags: 'Amazon Alexa, Upstairs' });
  const sc = p.add('scenario', { name: 'Evening', tags: 'Google Home' });
  const tv = p.add('tuner', { name: 'Tuner', tags: 'Google Home' });
  load(w, 'tools/convert_voice_control.js');
  await settle();
  assert.deepEqual(p.alerts, ['3 components converted to Voice control']);
  const vc = [];
  p.m.walkComponents((n) => { if (n.data.getType() === 'voice_control') vc.push(n.data); });
  assert.equal(vc.length, 1);
  const id = JSON.parse(vc[0].getParamVal('gui/voiceuuid')).id;
  assert.match(id, /^\d{12}$/);
  const tree = JSON.parse(JSON.stringify(vc[0].getParamVal('gui/treeData')));
  assert.equal(tree.voiceUuid, id);
  assert.equal(tree.items.length, 1);
  const room = tree.items[0];
  assert.deepEqual([room.name, room.nodeType], ['Room 1', 'ROOM']);
  const rows = room.items.map((d) => [d.deviceType, d.name, Object.fromEntries(d.traits.map((t) => [t.traitType, t.zelBind]))]);
  assert.deepEqual(rows, [
    ['LIGHT', 'Big lamp', { ON_OFF: String(sw.data.UId), BRIGHTNESS: null, COLOR_SETTINGS: null }],
    ['SHUTTER', 'Blind', { OPEN_CLOSE: String(sh.data.UId), ROTATION: null }],
    ['SCENE', 'Evening', { SCENE: String(sc.data.UId) }],
  ]);
  // the shutter rule ran: full open and close only
  assert.equal(room.items[1].traits[0].supportOnlyFullOpenClose, true);
  // the voice tags are taken off, others stay; a tagged type without a voice kind is untouched otherwise
  assert.equal(sh.data.getParamVal('tags'), 'Upstairs');
  assert.equal(tv.data.getParamVal('tags'), '');
  // the result opens in the editor as it was built
  const s = new w.VoiceStructure(w.voice_control_devices).load(tree);
  assert.deepEqual(JSON.parse(JSON.stringify(s.getJSON(true, true))), tree.items);
});
