'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('./helpers');

const KEYS = ['lutronra2s/command-id', 'lutronra2s/integration-id', 'lutronra2s/action-number'];

async function importLutron(p, file) {
  const $d = p.open('parsers/lutron/ra2select.js');
  assert.equal($d.length, 1);
  p.set('lutron-address', '127.0.0.1');
  await p.pick('lutron-file', file);
  p.ok();
  await p.finished();
}

test('an integration report becomes areas, devices with their buttons and zones with a switch', async () => {
  const p = await importPage();
  const file = p.fixture('lutron-ra2.json');
  await importLutron(p, file);
  assert.deepEqual(p.alerts, []);
  assert.equal(p.dialog().length, 0, 'the dialog is removed');
  assert.deepEqual(p.asked, [['Select InstallerConfiguration json file', '*.json']]);
  assert.deepEqual(p.tree(KEYS), [
    'group Lutron - RA2 Select',
    '  group Living',
    '    group Device Pico <b>Door</b>',
    '      info-color Up command-id=DEVICE integration-id=2 action-number=2',
    '      combo Up command-id=DEVICE integration-id=2 action-number=2',
    '      info-color Down command-id=DEVICE integration-id=2 action-number=4',
    '      combo Down command-id=DEVICE integration-id=2 action-number=4',
    '    group Zone Lamp',
    '      switch Lamp command-id=OUTPUT integration-id=5 action-number=1',
    '  group Kitchen',
    '    group Device Keypad',
    '      info-color Up command-id=DEVICE integration-id=3 action-number=2',
    '      combo Up command-id=DEVICE integration-id=3 action-number=2',
    '    group Zone Ceiling',
    '      switch Ceiling command-id=OUTPUT integration-id=6 action-number=1',
  ]);
  const gws = p.w.application.getGatewaysByProtocol('lutronra2s');
  assert.equal(gws.length, 1);
  assert.equal(gws[0].data.getName(), 'RA2 Select');
  assert.equal(String(gws[0].data.getParamVal('lutronra2s/address')), '127.0.0.1');
  const combo = p.m.getComponentsByType('combo')[0];
  assert.deepEqual(JSON.parse(JSON.stringify(combo.data.getParamVal('values'))).map((v) => v.value + ' ' + v.description),
    ['0 Untouched', '3 Press', '4 Release']);
  assert.equal(combo.data.getParamVal('gui/readonly'), true);

  // a second run reuses the gateway, adds a new set of groups and no second component
  const before = p.m.getComponentsByType('info-color,combo,switch').length;
  await importLutron(p, file);
  assert.equal(p.w.application.getGatewaysByProtocol('lutronra2s').length, 1);
  assert.equal(p.m.getComponentsByType('info-color,combo,switch').length, before);
  assert.deepEqual(p.tree().filter((l) => /^group Lutron/.test(l)).length, 2);
});

test('files that are not integration reports are refused and keep the dialog', async () => {
  const cases = [
    { name: 'no file chosen', file: null, alert: /Please select file!/ },
    { name: 'not JSON', text: '{ "LIPIdList": ', alert: /Invalid integration file/ },
    { name: 'no device list', text: '{ "Devices": [] }', alert: /Invalid integration file: LIPIdList/ },
    { name: 'unreadable', missing: true, alert: /Failed to read file/ },
  ];
  for (const c of cases) {
    const p = await importPage();
    const $d = p.open('parsers/lutron/ra2select.js');
    if (c.file !== null) await p.pick('lutron-file', c.missing ? '/home/u/gone.json' : p.file('/home/u/bad.json', c.text));
    p.ok();
    assert.equal(p.alerts.length, 1, c.name);
    assert.match(p.alerts[0], c.alert, c.name);
    assert.equal(p.dialog().length, 1, c.name + ': the dialog stays');
    assert.deepEqual(p.tree(), [], c.name + ': nothing made');
    $d.dialog('close');
    assert.equal(p.dialog().length, 0, c.name + ': closing removes it');
  }
});
