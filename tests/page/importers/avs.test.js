'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('./helpers');
const { until } = require('../harness');

const KEYS = ['ghost/userdata'];

const PROJECT = {
  model_name: 'Capture <b>8</b>',
  sectors: [
    { id: 1, name: 'Ground floor', zones: [1, 2] },
    { id: 2, name: 'Garage', zones: [3] },
  ],
  zones: [{ id: 1, name: 'Door' }, { id: 2, name: 'Window' }, { id: 3, name: 'Gate' }],
  arming_modes: [{ mode: 'OFF' }, { mode: 'HO' }, { mode: 'NIGHT' }],
  ocs: [{ id: 1, name: 'Siren' }],
};

async function openAvs(p) {
  const $d = p.open('parsers/avs/avs.js');
  assert.equal($d.length, 1);
  return $d;
}

test('an AVS project becomes the panel group with All, its sectors, zones and outputs', async () => {
  const p = await importPage();
  const $d = await openAvs(p);
  assert.equal(p.w.jQuery('#avs-file-info').text(), 'No file loaded');
  assert.equal(p.w.jQuery('#avs-pin').attr('type'), 'password');
  assert.equal(p.w.jQuery('#avs-pin').attr('maxlength'), '6');
  p.set('avs-ip', ' 127.0.0.1 ');
  p.set('avs-panel', 'P-7');
  p.set('avs-pin', ' 12 4');
  await p.pick('avs-file', p.file('/home/u/projects/panel.json', JSON.stringify(PROJECT)));
  assert.deepEqual(p.asked, [['AVS Project File', '*.json']]);
  assert.equal(p.w.jQuery('#avs-path').text(), 'panel.json');
  assert.equal(p.w.jQuery('#avs-path').attr('title'), 'Capture <b>8</b>');
  assert.equal(p.w.jQuery('#avs-file-info').text(), 'Sectors: 2, Zones: 3, OC: 1');
  assert.equal($d.find('b').length, 0, 'names from the file are text');
  p.ok();
  await p.finished();
  assert.deepEqual(p.alerts, []);
  assert.equal(p.dialog().length, 0, 'the dialog is removed');
  const ud = (o) => `userdata=${JSON.stringify(o)}`;
  const z = (id) => [
    `      info-color Alarm ${ud({ entity: 'zone', attribute: 'alarm', number: id })}`,
    `      info-color Tamper ${ud({ entity: 'zone', attribute: 'tamper', number: id })}`,
    `      info-color Excluded ${ud({ entity: 'zone', attribute: 'excluded', number: id })}`,
    `      switch Exclude / Include ${ud({ entity: 'zone', attribute: 'exclude', number: id })}`,
  ];
  assert.deepEqual(p.tree(KEYS), [
    `group Capture <b>8</b> P-7 ${ud({ entity: 'panel', number: 0 })}`,
    `  avs Capture <b>8</b> ${ud({ entity: 'panel', sectors: [{ id: 1, zones: [1, 2] }, { id: 2, zones: [3] }] })}`,
    `  group All ${ud({ entity: 'sector', number: 0 })}`,
    `    combo Alarm ${ud({ entity: 'sector', attribute: 'alarm', number: 0 })}`,
    `  group Ground floor ${ud({ entity: 'sector', number: 1 })}`,
    `    combo Alarm ${ud({ entity: 'sector', attribute: 'alarm', number: 1 })}`,
    `    group Door ${ud({ entity: 'zone', number: 1 })}`, ...z(1),
    `    group Window ${ud({ entity: 'zone', number: 2 })}`, ...z(2),
    `  group Garage ${ud({ entity: 'sector', number: 2 })}`,
    `    combo Alarm ${ud({ entity: 'sector', attribute: 'alarm', number: 2 })}`,
    `    group Gate ${ud({ entity: 'zone', number: 3 })}`, ...z(3),
    `  group Outputs ${ud({ entity: 'oc', number: 0 })}`,
    `    group Siren ${ud({ entity: 'oc', number: 1 })}`,
    `      info-color Active ${ud({ entity: 'oc', attribute: 'active', number: 1 })}`,
    `      scenario Activate ${ud({ entity: 'oc', attribute: 'activate', number: 1 })}`,
  ].map((l) => l.replace(/\s+$/, '')));
  // the arming modes in file order, with their descriptions or the mode itself
  const combos = p.m.getComponentsByType('combo');
  assert.equal(combos.length, 3);
  for (const c of combos) {
    assert.deepEqual(JSON.parse(JSON.stringify(c.data.getParamVal('values'))).map((v) => `${v.value} ${v.description}`),
      ['OFF Off', 'HO Home', 'NIGHT NIGHT']);
  }
  const gws = p.w.application.getGatewaysByProtocol('avs');
  assert.equal(gws.length, 1);
  const gw = gws[0];
  assert.equal(gw.data.getName(), 'AVS Capture <b>8</b>');
  assert.deepEqual(['avs/ip', 'avs/port', 'avs/deviceId', 'avs/userPin'].map((k) => gw.data.getParamVal(k)),
    ['127.0.0.1', 8080, 'P-7', ' 12 4'], 'the PIN is kept as typed');
  const made = p.m.getComponentsByType('group,avs,combo,info-color,switch,scenario').filter((n) => !p.builtIns.has(n) && p.tree().length);
  for (const n of made.filter((x) => String(x.data.getParamVal('ghost/userdata') || '').includes('entity'))) {
    assert.equal(n.data.getParamVal('gateway'), gw, `${n.data.getParamVal('name')}: on the AVS gateway`);
    if (n.data.getType() !== 'group') {
      assert.equal(n.data.getParamVal('ghost/virtual-feedback'), false, n.data.getType());
      assert.equal(n.data.getParamVal('avs/virtual-feedback'), false);
    }
  }
  assert.ok(!p.logs.log.concat(p.logs.error, p.logs.warn || []).some((l) => String(l).includes(' 12 4')), 'the PIN is not logged');

  // a second run with the same Panel ID reuses the gateway; without a Panel ID the group has no suffix
  await openAvs(p);
  await p.pick('avs-file', p.file('/home/u/small.json', JSON.stringify({ model_name: 'M', sectors: [], zones: [] })));
  assert.equal(p.w.jQuery('#avs-file-info').text(), 'Sectors: 0, Zones: 0', 'no outputs: no OC count');
  p.set('avs-panel', 'P-7');
  p.ok();
  await p.finished();
  assert.equal(p.w.application.getGatewaysByProtocol('avs').length, 1);
  await openAvs(p);
  await p.pick('avs-file', '/home/u/small.json');
  p.ok();
  await p.finished();
  assert.equal(p.w.application.getGatewaysByProtocol('avs').length, 2, 'another Panel ID: another gateway');
  assert.deepEqual(p.tree().filter((l) => /^group/.test(l)), ['group Capture <b>8</b> P-7', 'group M P-7', 'group M']);
});

test('AVS files that cannot be used are told on the dialog, and creating without one keeps it', async () => {
  const cases = [
    { name: 'nothing loaded', info: 'No file loaded' },
    { name: 'unreadable', path: '/home/u/gone.json', info: 'Failed to read file' },
    { name: 'not JSON', text: '{ "sectors": ', info: 'Invalid file' },
    { name: 'not a project', text: '{ "model_name": "X" }', info: 'Invalid file' },
    { name: 'a project, then an unreadable one', then: '/home/u/gone.json', text: JSON.stringify(PROJECT), info: 'Failed to read file' },
  ];
  for (const c of cases) {
    const p = await importPage();
    const $d = await openAvs(p);
    if (c.text !== undefined) await p.pick('avs-file', p.file('/home/u/bad.json', c.text));
    if (c.path) await p.pick('avs-file', c.path);
    if (c.then) await p.pick('avs-file', c.then);
    assert.equal(p.w.jQuery('#avs-file-info').text(), c.info, c.name);
    p.ok();
    assert.deepEqual(p.alerts, ['Please load an AVS project file first.'], c.name);
    assert.equal(p.dialog().length, 1, c.name + ': the dialog stays');
    assert.deepEqual(p.tree(), [], c.name + ': nothing made');
    assert.equal(p.w.application.getGatewaysByProtocol('avs').length, 0, c.name);
    $d.dialog('close');
    assert.equal(p.dialog().length, 0, c.name + ': closing removes it');
  }
  const p = await importPage();
  p.open('parsers/avs/avs.js');
  assert.throws(() => p.w.avsImport({}, undefined), /No AVS project file loaded/);
});

test('a project file dropped on the file row is read like a chosen one', async () => {
  const p = await importPage();
  await openAvs(p);
  const w = p.w;
  const file = new w.File([JSON.stringify(PROJECT)], 'dropped.json', { type: 'application/json' });
  const row = w.jQuery('#avs-file').closest('.form-row')[0];
  const drop = new w.Event('drop', { bubbles: true, cancelable: true });
  drop.dataTransfer = { files: [file], getData: () => '' };
  let reached = false;
  const guard = () => { reached = true; };
  w.document.addEventListener('drop', guard);
  row.dispatchEvent(drop);
  w.document.removeEventListener('drop', guard);
  assert.equal(reached, false, 'the page-wide drop handler does not see it');
  await until(() => w.jQuery('#avs-path').text() !== '', 20000);
  assert.equal(w.jQuery('#avs-path').text(), 'dropped.json');
  assert.equal(w.jQuery('#avs-file-info').text(), 'Sectors: 2, Zones: 3, OC: 1');
  p.ok();
  await p.finished();
  assert.equal(p.m.getComponentsByType('avs').length, 1);
});
