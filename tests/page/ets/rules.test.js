'use strict';
// The creation rules of the ETS import beyond single components: RGB channel sliders joined into one
// light, shutters merged by the shutter rule's words, KNX template copies and a group rule's
// components; each imported twice, the second import updating the first's components in place.
const test = require('node:test');
const assert = require('node:assert/strict');
const { etsPage } = require('./helpers');

async function importOnce(p, file, spec, rulesDoc = {}, options = {}) {
  await p.archive(file, spec);
  const r = p.read(file);
  const rules = p.E.rules(Object.assign({ version: '1.1', feedback_text: [] }, rulesDoc));
  p.E.feedbackPass(r.tree, rules, { words: false });
  await p.w.EtsCreation.prepare(rules);
  return p.w.EtsCreation.create(r.tree, rules, Object.assign({ projectId: r.id, removeUnused: true, lockNames: true, ignoreEmpty: true }, options));
}

const project = (addresses, name = 'Luci') => ({ pid: 'P-0777', name: 'Casa',
  ranges: [{ name, start: 2048, end: 4095, items: [{ name: 'Sala', start: 2048, end: 2303, addresses }] }] });

// Components made by the import, as "type name key=value ...", the import's root group left out.
const made = (p, keys) => p.tree(keys).slice(1).map((l) => l.slice(2));

test('channel sliders of one light become an "rgb-light" with their addresses and ids; a lone channel stays', async () => {
  const p = await etsPage();
  const cases = [
    { name: 'letters after "rgb"', sliders: ['Led sala rgb r', 'Led sala rgb g', 'Led sala rgb b'], light: 'Led sala' },
    { name: 'colour words after "rgb-"', sliders: ['Strip rgb-red', 'Strip rgb-green', 'Strip rgb-blue'], light: 'Strip' },
    { name: 'channel numbers', sliders: ['Faretti ch1', 'Faretti ch2', 'Faretti ch3'], light: 'Faretti' },
    { name: 'two channels are enough', sliders: ['Cove rgb/red', 'Cove rgb/green'], light: 'Cove', channels: ['red', 'green'] },
    { name: 'one channel alone is a slider', sliders: ['Spot ch1'], light: null },
  ];
  for (const [i, c] of cases.entries()) {
    const q = i === 0 ? p : await etsPage();
    const addresses = c.sliders.map((name, j) => ({ n: 20 + j, address: 2049 + j, name, dpt: 'DPST-5-1' }));
    const keys = ['knx/red/write-address', 'knx/green/write-address', 'knx/blue/write-address', 'knx/id-red', 'knx/id-green', 'knx/id-blue', 'knx/color/mode'];
    await importOnce(q, '/home/u/rgb.knxproj', project(addresses));
    const lights = q.m.getComponentsByType('rgb-light');
    if (!c.light) {
      assert.equal(lights.length, 0, c.name);
      assert.equal(q.m.getComponentsByType('slider').length, 1, c.name);
      continue;
    }
    assert.equal(lights.length, 1, c.name);
    assert.equal(q.m.getComponentsByType('slider').length, 0, `${c.name}: the sliders are gone`);
    const l = lights[0].data;
    assert.equal(l.getParamVal('name'), c.light, c.name);
    (c.channels || ['red', 'green', 'blue']).forEach((ch, j) => {
      assert.equal(l.getParamVal(`knx/${ch}/write-address`), `1/0/${1 + j}`, `${c.name}: ${ch}`);
      assert.equal(l.getParamVal(`knx/id-${ch}`), `P-0777-0_GA-${20 + j}`, `${c.name}: ${ch} id`);
    });
    assert.equal(l.getParamVal('knx/color/mode'), 0);
    // again: the same light, updated in place
    const before = made(q, keys);
    await importOnce(q, '/home/u/rgb.knxproj', project(addresses));
    assert.deepEqual(made(q, keys), before, `${c.name}: no duplicates`);
    assert.equal(q.m.getComponentsByType('rgb-light')[0], lights[0], `${c.name}: found again by a channel id`);
  }
});

test('the names of joined lights and the channels of names', async () => {
  const p = await etsPage();
  const C = p.w.EtsCreation;
  const cases = [
    ['Led sala rgb r', 'red', 'Led sala'], ['LED SALA RGB G', 'green', 'LED SALA'], ['Strip rgb-blue', 'blue', 'Strip'],
    ['Faretti ch2', 'green', 'Faretti'], ['Cove rgb/red', 'red', 'Cove'], ['Dimmer-rgb ch3', 'blue', 'Dimmer'],
    ['Luce rossa', '', 'Luce rossa'],
  ];
  for (const [name, channel, base] of cases) {
    assert.equal(C.channelOf(name), channel, name);
    assert.equal(C.rgbBase(name), base, name);
  }
});

test('the shutter rule\'s words merge a move and a stop address of different ranges into one shutter, found again on re-import', async () => {
  const p = await etsPage();
  const spec = { pid: 'P-0777', name: 'Casa', ranges: [
    { name: 'Movimento', start: 2048, end: 2303, addresses: [{ n: 30, address: 2049, name: 'Tenda sala move', dpt: 'DPST-1-8' }] },
    { name: 'Arresto', start: 2304, end: 2559, addresses: [{ n: 31, address: 2305, name: 'Tenda sala stop', dpt: 'DPST-1-7' },
      { n: 32, address: 2306, name: 'Luce stop', dpt: 'DPST-1-1' }] }] };
  const rules = { shutter_text: [{ Command: 'move', Feedback: 'stop' }] };
  const keys = ['knx/id', 'knx/id-move', 'knx/id-stop', 'knx/long-operation/write-address', 'knx/short-operation/write-address',
    'knx/short-operation/feedback-address'];
  await importOnce(p, '/home/u/t.knxproj', spec, rules);
  const shutters = p.m.getComponentsByType('shutter');
  assert.equal(shutters.length, 1);
  const s = shutters[0].data;
  assert.deepEqual(keys.map((k) => s.getParamVal(k)), ['', 'P-0777-0_GA-30', 'P-0777-0_GA-31', '1/0/1', '1/1/1', '1/1/1']);
  assert.equal(s.getParamVal('name'), 'Tenda sala');
  assert.equal(p.m.getComponentsByType('switch').length, 1, 'a switch named with the word has no move partner and stays');
  const before = made(p, keys);
  await importOnce(p, '/home/u/t.knxproj', spec, rules);
  assert.deepEqual(made(p, keys), before, 'no duplicates');
  assert.equal(p.m.getComponentsByType('shutter')[0], shutters[0]);
  // without words nothing is merged
  const q = await etsPage();
  await importOnce(q, '/home/u/t.knxproj', spec, { shutter_text: [{ Command: 'move' }] });
  assert.equal(q.m.getComponentsByType('shutter').length, 2);
});

// A KNX template: a group on the "knx-template" gateway with its children and their offsets.
function template(p, { label, single = false }) {
  const app = p.w.application;
  // the first template gateway holds the templates (the project's built-in one)
  const gw = app.getGatewaysByProtocol('knx-template')[0] || app.addGateway({ name: 'Templates', protocol: 'knx-template' });
  const root = p.m.getComponentsRoot();
  const group = app.addComponent({ type: 'group', name: 'Termostato', gateway: gw.data.UId }, root);
  if (label) group.data.addParamVal('knx-template/label', label);
  if (single) group.data.addParamVal('knx-template/override-single', true);
  const info = app.addComponent({ type: 'info', name: 'Temperatura', gateway: gw.data.UId }, group);
  info.data.setParamVal('knx-template/feedback-address', '0/0/1');
  if (single) return { group, info };
  const set = app.addComponent({ type: 'thermostat', name: 'Setpoint', gateway: gw.data.UId }, group);
  set.data.setParamVal('knx-template/write-address', '0/0/2');
  set.data.setParamVal('knx-template/feedback-address', '//');
  set.data.addParamVal('gui/sensor', String(info.data.UId));
  set.data.addParamVal('gui/sensor_uuid', info.data.UUID);
  const tuner = app.addComponent({ type: 'tuner', name: 'Offset', gateway: gw.data.UId }, group);
  tuner.data.removeParam('knx-template/write-address');
  return { group, info, set, tuner };
}

test('a device named with a template\'s label is built from the template: offsets, links, drop list; re-import updates', async () => {
  const p = await etsPage();
  const t = template(p, { label: 'TERM' });
  const spec = project([{ n: 40, address: 2058, name: 'TERM soggiorno', dpt: 'DPST-9-1' }], 'Clima');
  await importOnce(p, '/home/u/c.knxproj', spec);
  const knx = p.w.application.getGatewaysByProtocol('knx')[0];
  const copy = p.m.getComponentsByType('group').filter((g) => g.data.getParamVal('knx/id') === 'P-0777-0_GA-40')[0];
  assert.ok(copy, 'the template group is copied');
  assert.equal(copy.data.getParamVal('name'), 'Termostato soggiorno');
  const kids = [...copy.children].map((c) => c.data);
  assert.deepEqual(kids.map((c) => [c.getType(), c.getParamVal('name'), c.getParamVal('gateway') === knx]),
    [['info', 'Temperatura', true], ['thermostat', 'Setpoint', true], ['tuner', 'Offset', true]], 'on the KNX gateway\'s node');
  assert.equal(kids[0].getParamVal('knx/feedback-address'), '1/0/11', 'info: address plus its offset');
  assert.equal(kids[1].getParamVal('knx/write-address'), '1/0/12');
  assert.equal(kids[1].getParamVal('knx/feedback-address'), '1/0/10', '"//" counts as 0/0/0');
  assert.equal(kids[2].getParamVal('knx/write-address'), '1/0/10', 'a tuner without an offset takes the address');
  assert.equal(kids[1].getParamVal('gui/sensor'), String(copy.children[0].data.UId), 'the link points to the copy');
  assert.equal(kids[1].getParamVal('gui/sensor_uuid'), copy.children[0].data.UUID);
  assert.deepEqual(JSON.parse(JSON.stringify(copy.data.getParamVal('ui/dropComponents'))),
    [...copy.children].map((c) => ({ UId: String(c.data.UId), active: true })));
  assert.equal(t.set.data.getParamVal('gui/sensor'), String(t.info.data.UId), 'the template itself is untouched');
  const count = p.m.getComponentsByType('info,thermostat,tuner,group').length;
  await importOnce(p, '/home/u/c.knxproj', project([{ n: 40, address: 2070, name: 'TERM soggiorno', dpt: 'DPST-9-1' }], 'Clima'));
  assert.equal(p.m.getComponentsByType('info,thermostat,tuner,group').length, count, 'no duplicates');
  assert.equal(copy.children[0].data.getParamVal('knx/feedback-address'), '1/0/23', 'the moved address reaches the copy');
});

test('"override single": a template of one child makes only the child, named after the group', async () => {
  const p = await etsPage();
  template(p, { single: true });
  await importOnce(p, '/home/u/s.knxproj', project([{ n: 41, address: 2059, name: 'termostato bagno', dpt: 'DPST-9-1' }], 'Clima'));
  const infos = p.m.getComponentsByType('info').filter((n) => n.data.getParamVal('knx/id') === 'P-0777-0_GA-41');
  assert.equal(infos.length, 1);
  assert.equal(infos[0].data.getParamVal('name'), 'Termostato bagno Temperatura');
  assert.equal(infos[0].data.getParamVal('knx/feedback-address'), '1/0/12');
  assert.equal(infos[0].tParent.data.getParamVal('name'), 'Sala');
});

test('a group rule makes its components from the offsets, in a group of the range, once', async () => {
  const p = await etsPage();
  const spec = project([{ n: 50, address: 2050, name: 'Luce', dpt: 'DPST-1-1' }, { n: 51, address: 2058, name: 'Presa', dpt: 'DPST-1-1' }], 'Clima');
  spec.ranges[0].items[0].name = 'Clima zona giorno';
  const rules = { group_rules: [{ filter_text: 'clima zona', script_to_execute: 'ets_to_components.js', offset: [
    { component_type: 'switch', name: 'Accensione', 'knx/write-address': '0/0/1', drop_component_with_group: true },
    { component_type: 'info', name: 'Temperatura', 'knx/feedback-address': '0/0/2', 'gui/datatype': 'Temperature Decimal °C' }] }] };
  await importOnce(p, '/home/u/g.knxproj', spec, rules);
  const gen = () => p.m.getComponentsByType('switch,info,group').filter((n) => String(n.data.getParamVal('knx/id-gen') || '') !== '');
  const list = [...gen()];
  assert.deepEqual(list.map((n) => [n.data.getType(), n.data.getParamVal('name')]),
    [['group', 'Clima zona giorno'], ['switch', 'Accensione'], ['info', 'Temperatura']]);
  const [group, sw, info] = list;
  assert.equal(sw.data.getParamVal('knx/write-address'), '1/0/12', 'one past the highest device (1/0/11) plus the offset');
  assert.equal(info.data.getParamVal('knx/feedback-address'), '1/0/13');
  assert.equal(info.data.getParamVal('gui/datatype'), 'Temperature Decimal °C');
  assert.deepEqual(JSON.parse(JSON.stringify(group.data.getParamVal('ui/dropComponents'))),
    [{ UId: String(sw.data.UId), active: true }, { UId: String(info.data.UId), active: false }]);
  await importOnce(p, '/home/u/g.knxproj', spec, rules);
  assert.deepEqual([...gen()], list, 'the second import updates the same components');
});
