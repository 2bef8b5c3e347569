'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { etsPage } = require('./helpers');

const KEYS = ['knx/id', 'knx/id-move', 'knx/id-stop', 'knx/DPT', 'knx/functional-block', 'knx/write-address', 'knx/feedback-address',
  'knx/long-operation/write-address', 'knx/short-operation/write-address'];

function house(changes = {}) {
  const kitchen = [
    { n: 1, address: 2049, name: 'Luce cucina', dpt: 'DPST-1-1' },
    { n: 2, address: 2050, name: 'Dimmer cucina', dpt: 'DPST-5-1' },
    { n: 3, address: 2051, name: 'Temperatura cucina', dpt: 'DPST-9-1' },
    { n: 4, address: 2052, name: 'Contatore', dpt: 'DPST-13-10' },
    { n: 5, address: 2053, name: 'Senza tipo' },
  ].filter((a) => !(changes.drop || []).includes(a.n)).map((a) => Object.assign({}, a, (changes.edit || {})[a.n]));
  return {
    pid: changes.pid || 'P-0123', name: 'House',
    ranges: [
      { name: 'Luci', start: 2048, end: 4095, items: [{ name: 'Cucina', start: 2048, end: 2303, addresses: kitchen }] },
      { name: 'Tapparelle', start: 4096, end: 6143, items: [{ name: 'Piano terra', start: 4096, end: 4351, addresses: [
        { n: 10, address: 4097, name: 'Tapparella sala up/down', dpt: 'DPST-1-8' },
        { n: 11, address: 4098, name: 'Tapparella sala stop', dpt: 'DPST-1-7' }] }] },
    ],
  };
}

async function importOnce(p, file, spec, options = {}) {
  await p.archive(file, spec);
  const r = p.read(file);
  const rules = p.E.rules(null, { feedback_text: [] });
  p.E.feedbackPass(r.tree, rules, { words: false });
  await p.w.EtsCreation.prepare(rules);
  return p.w.EtsCreation.create(r.tree, rules, Object.assign({ projectId: r.id, removeUnused: true, lockNames: true, ignoreEmpty: true }, options));
}

test('an ETS project becomes groups and components on the KNX gateway, with a "knx" gateway added when there is none', async () => {
  const p = await etsPage();
  assert.equal(p.w.application.getGatewaysByProtocol('knx').length, 0);
  const { stats } = await importOnce(p, '/home/u/house.knxproj', house());
  const knx = p.w.application.getGatewaysByProtocol('knx');
  assert.equal(knx.length, 1);
  assert.equal(knx[0].data.getName(), 'knx');
  assert.equal(knx[0].data.getParamVal('knx/devicetype'), 'Tessaro');
  assert.deepEqual(p.tree(KEYS), [
    'group House id=group',
    '  group Luci id=P-0123-0_GR-2048-4095',
    '    group Cucina id=P-0123-0_GR-2048-2303',
    '      switch Luce cucina id=P-0123-0_GA-1 DPT=1.1 functional-block=6 write-address=1/0/1',
    '      slider Dimmer cucina id=P-0123-0_GA-2 DPT=5.1 functional-block=8 write-address=1/0/2',
    '      info Temperatura cucina id=P-0123-0_GA-3 DPT=9.1 functional-block=F16 write-address=// feedback-address=1/0/3',
    '      info Contatore id=P-0123-0_GA-4 DPT=13.1 functional-block=6 write-address=// feedback-address=1/0/4',
    '  group Tapparelle id=P-0123-0_GR-4096-6143',
    '    group Piano terra id=P-0123-0_GR-4096-4351',
    '      shutter Tapparella sala id-move=P-0123-0_GA-10 id-stop=P-0123-0_GA-11 DPT=1.8 functional-block=6 long-operation/write-address=2/0/1 short-operation/write-address=2/0/2',
  ]);
  assert.deepEqual([...stats.missed], ['Senza tipo']);
  const sw = p.m.getComponentsByType('switch')[0];
  assert.equal(sw.data.getParamVal('gateway'), knx[0], 'the gateway is held as its node, as the panel and the project file take it');
  const groups = p.m.getComponentsByType('group').filter((g) => g.data.getParamVal('knx/id'));
  assert.ok(groups.length && groups.every((g) => g.data.getParamVal('gateway') === knx[0]));
});

test('a second import updates in place; a changed project removes, renames, retypes and finds the shutter by either identity', async () => {
  const p = await etsPage();
  await importOnce(p, '/home/u/house.knxproj', house());
  const before = p.tree(KEYS);
  const shutter = p.m.getComponentsByType('shutter')[0];
  const light = p.m.getComponentsByType('switch')[0];
  await importOnce(p, '/home/u/house.knxproj', house());
  assert.deepEqual(p.tree(KEYS), before, 'the same project twice leaves one component per group address');
  assert.equal(p.m.getComponentsByType('shutter')[0], shutter);

  const changed = house({ drop: [4], edit: { 1: { name: 'Luce cucina nuova', address: 2060 }, 2: { dpt: 'DPST-1-1' } } });
  await importOnce(p, '/home/u/house.knxproj', changed, { lockNames: false, syncNames: true });
  const lines = p.tree(KEYS);
  assert.ok(!lines.some((l) => /Contatore/.test(l)), 'the removed address lost its component');
  assert.ok(lines.includes('      switch Luce cucina nuova id=P-0123-0_GA-1 DPT=1.1 functional-block=6 write-address=1/0/12'), lines.join('\n'));
  assert.equal(p.m.getComponentsByType('switch')[0], light, 'updated in place');
  assert.ok(lines.includes('      switch Dimmer cucina id=P-0123-0_GA-2 DPT=1.1 functional-block=6 write-address=1/0/2'), 'retyped');
  assert.equal(p.m.getComponentsByType('slider').length, 0);
  assert.equal(p.m.getComponentsByType('shutter').length, 1);
  assert.equal(p.m.getComponentsByType('shutter')[0], shutter, 'the shutter was found again by its identities');
  assert.ok(!lines.some((l) => /sala stop/.test(l)), 'no stop switch left');
});

test('locked names stay; removing unused components spares another ETS project\'s import', async () => {
  const p = await etsPage();
  await importOnce(p, '/home/u/a.knxproj', house());
  await importOnce(p, '/home/u/b.knxproj', house({ pid: 'P-0456', drop: [1, 2, 3, 5] }));
  assert.equal(p.m.getComponentsByType('switch').length, 1, 'the first project kept its light');
  assert.equal(p.m.getComponentsByType('info').length, 3);
  await importOnce(p, '/home/u/a.knxproj', house({ edit: { 1: { name: 'Renamed' } } }));
  assert.equal(p.m.getComponentsByType('switch')[0].data.getParamVal('name'), 'Luce cucina', 'names are locked');
  assert.equal(p.m.getComponentsByType('info').length, 3, 'the second project kept its counter');
});

test('a group rule\'s address is one past its highest device, carrying over sub and middle parts', async () => {
  const p = await etsPage();
  const C = p.w.EtsCreation;
  const cases = [
    [['1/2/3', '1/2/10', '0/7/255'], '1/2/11'],
    [['1/2/255', '1/1/0'], '1/3/255'],
    [['1/7/255'], '2/7/255'],
    [['', '//', 'x'], ''],
  ];
  for (const [addrs, want] of cases) assert.equal(C.nextAddress(addrs.map((a) => ({ write_addr: a }))), want, addrs.join());
  assert.equal(C.addOffset('1/2/3', '0/1/10'), '1/3/13');
  assert.equal(C.addOffset('//', '1/0/1'), '1/0/1');
});

test('rule scripts run only by a plain name from the shipped folder', async () => {
  const p = await etsPage();
  const C = p.w.EtsCreation;
  const warned = [];
  const warn = p.w.console.warn;
  p.w.console.warn = (t) => warned.push(String(t));
  for (const name of ['../x.js', '/etc/x.js', 'a b.js', 'x.js?y', 'x.json', '']) assert.equal(C.ruleScript(name, 'ets_to_components'), undefined, name);
  p.w.console.warn = warn;
  assert.equal(warned.filter((t) => /refused/.test(t)).length, 6);
  await C.prepare({ group_rules: [{ script_to_execute: '../x.js' }] });
  assert.equal(typeof C.ruleScript('custom_ets_components.js', 'custom_ets_components'), 'function');
  assert.ok(!p.host.gets.some((g) => /x\.js/.test(g)), 'a refused name is never fetched');
});

test('addresses that sit in a range beside its sub-ranges become components of that range\'s group', async () => {
  const p = await etsPage();
  const spec = { pid: 'P-0777', name: 'Free', ranges: [{ name: 'Building', start: 0, end: 2047,
    addresses: [{ n: 1, address: 1, name: 'Central off', dpt: 'DPST-1-1' }],
    items: [{ name: 'Kitchen', start: 256, end: 511, addresses: [{ n: 2, address: 257, name: 'Kitchen light', dpt: 'DPST-1-1' }] }] }] };
  await importOnce(p, '/home/u/free.knxproj', spec);
  assert.deepEqual(p.tree(['knx/id', 'knx/write-address']), [
    'group Free id=group',
    '  group Building id=P-0777-0_GR-0-2047',
    '    switch Central off id=P-0777-0_GA-1 write-address=0/0/1',
    '    group Kitchen id=P-0777-0_GR-256-511',
    '      switch Kitchen light id=P-0777-0_GA-2 write-address=0/1/1',
  ]);
});
