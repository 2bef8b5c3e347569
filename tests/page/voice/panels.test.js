'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { valuesPage } = require('../values/helpers');
const { load } = require('../harness');

const JSTREE = path.resolve(__dirname, '..', '..', '..', 'node_modules', 'jstree', 'dist', 'jstree.js');

// The boot page with jsTree (the boot page loads it from the staged libraries) and the alerts kept.
async function integrationsPage() {
  const p = await valuesPage();
  load(p.w, JSTREE);
  p.alerts = [];
  p.w.zelAlert = (t) => { p.alerts.push(String(t)); };
  p.plain = (v) => JSON.parse(JSON.stringify(v));
  p.show = (n) => p.w.componentPanels.component(n);
  p.tree = (n) => {
    const v = n.data.getParamVal('gui/treeData');
    return p.plain(typeof v === 'string' ? JSON.parse(v) : v);
  };
  return p;
}

test('the boot page installs every integration catalogue', async () => {
  const p = await integrationsPage();
  for (const name of ['voice_control_devices', 'homekit_devices', 'ifttt_devices', 'openai_devices', 'matter_devices']) {
    assert.ok(p.w[name] && Object.keys(p.w[name].categories).length > 0, name);
  }
  assert.deepEqual(p.logs.error.filter((l) => /catalogue/.test(l)), []);
});

test('identities: a missing or short one is drawn anew when the panel opens, a good one stays', async () => {
  const p = await integrationsPage();
  const cases = [
    { type: 'voice_control', stored: '{"id":"12345"}', pattern: /^\d{12}$/, key: 'gui/voiceuuid' },
    { type: 'voice_control', stored: undefined, pattern: /^\d{12}$/, key: 'gui/voiceuuid' },
    { type: 'voice_control', stored: 'not json', pattern: /^\d{12}$/, key: 'gui/voiceuuid' },
    { type: 'voice_control', stored: '{"id":"000011112222"}', same: '000011112222', key: 'gui/voiceuuid' },
    { type: 'ifttt', stored: '{"id":"abc"}', pattern: /^[0-9A-Z]{12}$/, key: 'gui/iftttuuid' },
    { type: 'ifttt', stored: '{"id":"ABCDEF123456"}', same: 'ABCDEF123456', key: 'gui/iftttuuid' },
  ];
  for (const c of cases) {
    const n = p.add(c.type);
    if (c.stored === undefined) n.data.removeParam(c.key);
    else n.data.setParamVal(c.key, c.stored);
    p.show(n);
    const id = JSON.parse(n.data.getParamVal(c.key)).id;
    if (c.same) assert.equal(id, c.same, `${c.type} ${c.stored}`);
    else assert.match(id, c.pattern, `${c.type} ${c.stored}`);
    const shown = p.$('#componentproperties .zm-voice-id').text();
    if (c.type === 'voice_control') {
      assert.equal(shown, id.replace(/(\d{4})(?=\d)/g, '$1 '));
      assert.equal(p.tree(n).voiceUuid, id, 'the tree follows');
      assert.equal(p.$('#componentproperties canvas.zm-voice-qr').attr('width'), '200');
    } else {
      assert.equal(shown, id);
    }
  }
});

test('the editor saves the valued tree on close and removes the temporary choosers', async () => {
  const p = await integrationsPage();
  const w = p.w;
  const lamp = p.add('switch', { name: 'Kitchen lamp' });
  const vc = p.add('voice_control');
  p.show(vc);
  p.$('#componentproperties .zm-voice-setup').trigger('click');
  const ed = w.voiceEditor;
  assert.ok(ed.isOpen());
  assert.equal(w.$('.zm-voice-dialog .ui-dialog-title').text(), 'Voice control manager');
  const room = ed.structure.items[0];
  assert.equal(room.name, 'Room 1');
  // a double click on the palette adds to the selected room
  w.$('.zm-voice-device-type[data-device-type="LIGHT"]').trigger('dblclick');
  const light = room.items[0];
  assert.equal(light.deviceType, 'LIGHT');
  const $chooser = w.$('.zm-voice-trait[data-trait="ON_OFF"] select.zm-voice-component');
  assert.deepEqual(p.plain($chooser.find('option').map((i, o) => o.textContent).get()), ['None', 'Kitchen lamp']);
  $chooser.val(String(lamp.data.UId)).trigger('change');
  assert.equal(vc.data.getParamVal('gui/voice_comp_bind_ON_OFF'), String(lamp.data.UId));
  // a name that holds markup stays text in the tree and the saved form
  const evil = '<img src=x onerror=alert(1)>';
  w.$('.zm-voice-name').val(evil).trigger('input');
  assert.equal(w.document.querySelectorAll('.zm-voice-tree img').length, 0);
  ed.close();
  assert.equal(ed.isOpen(), false);
  const tree = p.tree(vc);
  assert.equal(tree.voiceUuid, JSON.parse(vc.data.getParamVal('gui/voiceuuid')).id);
  assert.equal(tree.items[0].items[0].name, evil);
  assert.deepEqual(tree.items[0].items[0].traits[0], { traitType: 'ON_OFF', zelBind: String(lamp.data.UId) });
  assert.equal(Object.keys(vc.data.getData()).some((k) => k.startsWith('gui/voice_comp_bind_')), false);
  assert.ok(p.logs.warn.every((l) => !/required field empty/.test(l)), 'ON_OFF is bound');
  // reopened, the structure comes back with its values
  ed.open(vc.data, 'voice_control');
  assert.equal(ed.structure.getElementById(light.id).traits[0].zelBind.value, String(lamp.data.UId));
  ed.close();
});

test('the 501st device is refused with "Limit reached!"', async () => {
  const p = await integrationsPage();
  const vc = p.add('voice_control');
  const items = Array.from({ length: 500 }, (_, i) => ({ id: i + 2, name: 'O', deviceType: 'OUTLET', traits: [] }));
  vc.data.setParamVal('gui/treeData', JSON.stringify({ voiceUuid: '111122223333', items: [{ id: 1, name: 'Room 1', nodeType: 'ROOM', items }] }));
  p.w.voiceEditor.open(vc.data, 'voice_control');
  assert.equal(p.w.voiceEditor.add('OUTLET', 1), null);
  assert.deepEqual(p.alerts, ['Limit reached!']);
  p.w.voiceEditor.close();
  assert.equal(p.tree(vc).items[0].items.length, 500);
});

test('HomeKit: one per project, the pairing answers stored, no request without a connection', async () => {
  const p = await integrationsPage();
  const w = p.w;
  const first = w.View.addLibraryComponent ? w.View.addLibraryComponent('homekit', p.m.getComponentsRoot(), null) : p.add('homekit');
  assert.ok(first);
  const hk = p.m.getComponentsRoot().children.find((n) => n.data.getType() === 'homekit');
  assert.match(p.tree(hk).homekitUuid, /^[0-9a-f-]{36}$/);
  assert.equal(w.HomeKit.canAdd(p.m), false);
  assert.deepEqual(p.alerts, ['Only 1 HomeKit component is allowed!']);
  const answers = [
    { command: 'response', message: { pinCode: '123-45-678', qr: 'X-HM://0023ABC' }, code: '{"id":"123-45-678"}', qr: 'X-HM://0023ABC', groups: ['123', '45', '678'] },
    { command: 'response', message: { reset: true }, code: '', qr: '', groups: [] },
    { command: 'other', message: { pinCode: '999-99-999' }, code: '', qr: '', groups: [] },
  ];
  for (const a of answers) {
    w.HomeKit.answer(hk.data, a.command, a.message);
    assert.equal(hk.data.getParamVal('gui/homekituuid'), a.code, JSON.stringify(a.message));
    assert.equal(hk.data.getParamVal('gui/homekitqr'), a.qr);
    p.show(hk);
    assert.deepEqual(p.plain(p.$('#componentproperties .zm-homekit-group').map((i, e) => e.textContent).get()), a.groups);
  }
  // a code holding markup is shown as text
  w.HomeKit.answer(hk.data, 'response', { pinCode: '<b>1</b>-x', qr: '' });
  p.show(hk);
  assert.equal(w.document.querySelectorAll('#componentproperties .zm-homekit-code b').length, 0);
  p.alerts.length = 0;
  p.$('#componentproperties .zm-homekit-get').trigger('click');
  assert.deepEqual(p.alerts, ['A server connection is required to use this function!']);
});

test('Matter: the editor on the gateway keeps its matterUuid; an unreadable tree gets a new one', async () => {
  const p = await integrationsPage();
  const w = p.w;
  const gw = new w.Gateway('Matter bridge', 'matter');
  const cases = [
    { stored: JSON.stringify({ matterUuid: 'b7c1a9e2-0000-4000-8000-000000000001', items: [] }), uuid: 'b7c1a9e2-0000-4000-8000-000000000001' },
    { stored: '{broken', uuid: /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/ },
    { stored: undefined, uuid: /^[0-9a-f]{8}-/ },
  ];
  for (const c of cases) {
    gw.removeParam('matter/treeData');
    if (c.stored !== undefined) gw.addParamVal('matter/treeData', c.stored);
    assert.ok(w.voiceEditor.open(gw, 'matter'));
    assert.equal(w.$('.zm-voice-dialog .ui-dialog-title').text(), 'Matter');
    assert.ok(w.$('.zm-voice-device-type[data-device-type="SMOKE_DETECTOR"]').length, 'the Matter catalogue');
    w.voiceEditor.add('FAN', w.voiceEditor.structure.items[0].id);
    w.voiceEditor.close();
    const tree = p.plain(gw.getParamVal('matter/treeData'));
    if (typeof c.uuid === 'string') assert.equal(tree.matterUuid, c.uuid);
    else assert.match(tree.matterUuid, c.uuid);
    assert.deepEqual(tree.items[0].items.map((d) => d.deviceType), ['FAN']);
    // a required bind left empty is listed on the console when the window closes
    assert.ok(p.logs.warn.some((l) => /required field empty: Fan .*ON_OFF\.zelBind/.test(l)), 'listed');
  }
});
