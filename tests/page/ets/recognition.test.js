'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { etsPage } = require('./helpers');

const range = (name, start, addresses) => ({ name, start, end: start + 255, addresses });

function rows(tree, E) {
  return [...E.devices(tree)].map((d) => `${d.description} wr=${d.write_addr} fb=${d.feedback_addr}${d.customType ? ' ' + d.customType + ' ' + Object.keys(d.customAddresses).sort().map((k) => `${k}:${d.customAddresses[k].wr}/${d.customAddresses[k].fb}`).join(',') : ''}`);
}

test('feedback words pair command and feedback addresses', async () => {
  const p = await etsPage();
  await p.archive('/home/u/f.knxproj', { ranges: [{ name: 'All', start: 0, end: 2047, items: [
    range('Commands', 0, [
      { n: 1, address: 1, name: 'Luce cucina command', dpt: 'DPST-1-1' },
      { n: 2, address: 2, name: 'Luce sala', dpt: 'DPST-1-1' },
      { n: 3, address: 3, name: 'Sensore', dpt: 'DPST-1-1' }]),
    range('States', 256, [
      { n: 4, address: 257, name: 'Luce cucina feedback', dpt: 'DPST-1-1' },
      { n: 5, address: 258, name: 'Luce sala feedback', dpt: 'DPST-1-1' },
      { n: 6, address: 259, name: 'on', dpt: 'DPST-1-1' }]),
  ] }] });
  const r = p.read('/home/u/f.knxproj');
  const rules = p.E.rules({ version: '1.1', feedback_text: [{ Text: 'feedback', Command: 'command' }, { Text: 'on', Command: '', ticked: false }] });
  p.E.feedbackPass(r.tree, rules, { words: true });
  assert.deepEqual(rows(r.tree, p.E), [
    'Luce sala wr=0/0/2 fb=0/1/2',
    'Sensore wr=0/0/3 fb=',
    'Luce cucina wr=0/0/1 fb=0/1/1',
    'on wr=0/1/3 fb=',
  ], 'pairs by name, then a feedback that names a command; unticked rules do nothing');
});

test('a range named by a feedback word gives its addresses to the similar range and goes', async () => {
  const p = await etsPage();
  const names = ['A', 'B', 'C'];
  await p.archive('/home/u/g.knxproj', { ranges: [{ name: 'All', start: 0, end: 2047, items: [
    range('Lights', 0, names.map((n, i) => ({ n: i + 1, address: i + 1, name: 'Light ' + n, dpt: 'DPST-1-1' }))),
    range('Feedback', 256, names.map((n, i) => ({ n: i + 11, address: 257 + i, name: 'Light ' + n, dpt: 'DPST-1-1' }))),
  ] }] });
  const r = p.read('/home/u/g.knxproj');
  p.E.feedbackPass(r.tree, p.E.rules({ version: '1.1', feedback_text: [{ Text: 'feedback', Command: 'command' }] }), { words: true });
  assert.deepEqual([...r.tree.items[0].items].map((x) => x.text), ['Lights']);
  assert.deepEqual(rows(r.tree, p.E), ['Light A wr=0/0/1 fb=0/1/1', 'Light B wr=0/0/2 fb=0/1/2', 'Light C wr=0/0/3 fb=0/1/3']);
});

test('without words, a linked group address becomes the feedback of its command', async () => {
  const p = await etsPage();
  await p.archive('/home/u/l.knxproj', {
    ranges: [{ name: 'All', start: 0, end: 2047, items: [range('Main', 0, [
      { n: 1, address: 1, name: 'Lamp', dpt: 'DPST-1-1' }, { n: 2, address: 2, name: 'Lamp state', dpt: 'DPST-1-1' }])] }],
    devices: [{ id: 'D-1', product: 'M-1_H-1_P-1', program: 'M-1_H-1_HP-1', objects: [{ ref: 'O-1_R-1', links: 'GA-1 GA-2' }] }],
  });
  const r = p.read('/home/u/l.knxproj');
  p.E.feedbackPass(r.tree, p.E.rules(null, {}), { words: false });
  assert.deepEqual(rows(r.tree, p.E), ['Lamp wr=0/0/1 fb=0/0/2']);
});

test('component rules join the parts of a device; CO2 and humidity words keep their own keys', async () => {
  const p = await etsPage();
  const keys = p.E.LISTS.find((l) => l.key === 'clima_thermostat_text').parts;
  const co2 = keys.find((k) => k[0] === 'CO2 Setpoint');
  const hum = keys.find((k) => k[0] === 'Humidity Setpoint');
  assert.deepEqual([co2[1], co2[2], hum[1], hum[2]], ['CO2SetpointCommand', 'CO2SetpointFeedback', 'HumiditySetpointCommand', 'HumiditySetpointFeedback']);
  assert.equal(new Set(keys.flatMap((k) => [k[1], k[2]])).size, keys.length * 2, 'no two parts share a key');

  await p.archive('/home/u/r.knxproj', { ranges: [{ name: 'All', start: 0, end: 2047, items: [range('Room', 0, [
    { n: 1, address: 1, name: 'Sala rgb on', dpt: 'DPST-1-1' },
    { n: 2, address: 2, name: 'Sala rgb on state', dpt: 'DPST-1-1' },
    { n: 3, address: 3, name: 'Sala rgb red', dpt: 'DPST-5-1' },
    { n: 4, address: 4, name: 'Sala rgb green', dpt: 'DPST-5-1' },
    { n: 5, address: 5, name: 'Tenda su', dpt: 'DPST-1-8' },
    { n: 6, address: 6, name: 'Tenda stop', dpt: 'DPST-1-7' },
    { n: 7, address: 7, name: 'Cucina red', dpt: 'DPST-5-1' },
  ])] }] });
  const r = p.read('/home/u/r.knxproj');
  const rules = p.E.rules({ version: '1.1',
    rgb_light_text: [{ Command: 'on', Feedback: 'on state', RedCommand: 'red', GreenCommand: 'green' }],
    shutter_text: [{ Command: 'su', StopCommand: 'stop' }] });
  p.E.componentRulesPass(r.tree, rules, {});
  assert.deepEqual(rows(r.tree, p.E), [
    'Sala rgb wr=0/0/1 fb= rgb-light Green:0/0/4/,On/Off:0/0/1/0/0/2,Red:0/0/3/',
    'Tenda wr=0/0/5 fb= shutter Open/Close:0/0/5/,Stop/Step:0/0/6/',
    'Cucina red wr=0/0/7 fb=',
  ], 'an RGB light without on/off is no RGB light');
});
