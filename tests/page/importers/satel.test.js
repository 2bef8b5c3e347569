'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('./helpers');

const KEYS = ['satel/command-id', 'satel/items-list'];

// An installer configuration: enabled and disabled entries, values as child elements or attributes,
// an unnamed zone and an event log that is not XML at all.
const CONFIG = `<?xml version="1.0" encoding="utf-8"?>
<InstallerConfiguration>
  <Users><User><number>1</number><name>Admin</name><enabled>True</enabled></User></Users>
  <Partitions>
    <Partition><number>1</number><name>House &lt;b&gt;</name><enabled>True</enabled></Partition>
    <Partition number="2" name="Garage" enabled="True"/>
    <Partition><number>3</number><name>Unused</name><enabled>False</enabled></Partition>
  </Partitions>
  <Zones>
    <Zone><number>4</number><name>Door</name><enabled>True</enabled></Zone>
    <Zone><number>7</number><name></name><enabled>True</enabled></Zone>
    <Zone><number>9</number><name>Off</name><enabled>False</enabled></Zone>
  </Zones>
  <Outputs><Output><number>12</number><name>Siren</name><enabled>True</enabled></Output></Outputs>
  <Expanders><Expander><number>1</number><name>CA-64</name><enabled>True</enabled></Expander></Expanders>
  <Events><Event text="a & b < c"><unclosed></Events>
</InstallerConfiguration>`;

async function importSatel(p, file, fields = {}) {
  const $d = p.open('parsers/satel/satel.js');
  assert.equal($d.length, 1);
  p.set('satel-address', '127.0.0.1');
  for (const [id, v] of Object.entries(fields)) p.set(id, v);
  await p.pick('satel-file', file);
  p.ok();
  await p.finished();
}

const zoneStates = (zone, n) => [
  ['Violated zones', [`info-color ${zone} Violation command-id=0x00 items-list=${n}`]],
  ['Tampered zones', [`info-color ${zone} Tamper command-id=0x01 items-list=${n}`]],
  ['Alarmed zones', ['Alarm 0x02', 'Tamper alarm 0x03', 'Alarm memory 0x04', 'Tamper alarm memory 0x05']
    .map((t) => `info-color ${zone} ${t.replace(/ (0x..)$/, ' command-id=$1')} items-list=${n}`)],
  ['Bypassed or isolated zones', [`info-color ${zone} Bypassed command-id=0x06 items-list=${n}`,
    `info-color ${zone} Isolated command-id=0x26 items-list=${n}`]],
  ['Faulty zones', [`info-color ${zone} No violation trouble command-id=0x07 items-list=${n}`,
    `info-color ${zone} Long violation trouble command-id=0x08 items-list=${n}`]],
];

function expectedTree() {
  const zones = [];
  const door = zoneStates('Door', 4), seven = zoneStates('7', 7);
  door.forEach(([name, lines], i) => {
    zones.push(`    listview ${name} list`, `    group ${name}`, ...lines.map((l) => '      ' + l), ...seven[i][1].map((l) => '      ' + l));
  });
  return [
    'group Satel - ETHM-1 / ETHM-1 Plus',
    '  satelIntegra Satel Integra',
    '  group Partitions',
    '    group Controls',
    '      switch House <b> Armed command-id=0x0A items-list=1',
    '      switch Garage Armed command-id=0x0A items-list=2',
    '    listview Armed partitions list',
    '    group Armed partitions',
    '      info-color House <b> Armed command-id=0x0A items-list=1',
    '      info-color Garage Armed command-id=0x0A items-list=2',
    '    listview Alarmed partitions list',
    '    group Alarmed partitions',
    '      info-color House <b> Alarm command-id=0x13 items-list=1',
    '      info-color Garage Alarm command-id=0x13 items-list=2',
    '  group Zones',
    ...zones,
    '  group Outputs',
    '    info-color Siren State command-id=0x17 items-list=12',
    '  group Scenaries',
    '    scenario House <b> [Arm in mode 0] command-id=0x80 items-list=1',
    '    scenario House <b> [Disarm] command-id=0x84 items-list=1',
    '    scenario House <b> [Clear alarm] command-id=0x85 items-list=1',
    '    scenario Garage [Arm in mode 0] command-id=0x80 items-list=2',
    '    scenario Garage [Disarm] command-id=0x84 items-list=2',
    '    scenario Garage [Clear alarm] command-id=0x85 items-list=2',
    '    scenario All [Arm in mode 0] command-id=0x80 items-list=1,2',
    '    scenario All [Disarm] command-id=0x84 items-list=1,2',
    '    scenario All [Clear alarm] command-id=0x85 items-list=1,2',
    '  group Info',
    '    info All [Read event text] command-id=0x8F items-list=1,2',
  ];
}

test('an installer configuration becomes the Satel tree; list views link their info-colors; a re-run adds nothing', async () => {
  const p = await importPage();
  const file = p.file('/home/u/installer.xml', CONFIG);
  await importSatel(p, file, { 'satel-code': ' 12 34' });
  assert.deepEqual(p.alerts, []);
  assert.equal(p.dialog().length, 0, 'the dialog is removed');
  assert.deepEqual(p.asked, [['Select InstallerConfiguration xml file', '*.xml']]);
  assert.deepEqual(p.tree(KEYS), expectedTree());

  const gws = p.w.application.getGatewaysByProtocol('satel2');
  assert.equal(gws.length, 1);
  const gw = gws[0];
  assert.equal(gw.data.getName(), 'ETHM-1 / ETHM-1 Plus');
  assert.deepEqual(['satel/address', 'satel/port', 'satel/user_code'].map((k) => gw.data.getParamVal(k)), ['127.0.0.1', 7094, ' 12 34'],
    'the code is kept as typed');
  assert.ok(!p.logs.log.concat(p.logs.error).some((l) => String(l).includes('12 34')), 'the code is not logged');

  // info-colors: green for 0, red for 1; the protocol's components are on the gateway
  const colour = p.m.getComponentsByType('info-color')[0].data.getParamVal('icons');
  assert.deepEqual(JSON.parse(JSON.stringify(colour)).map((i) => [i.status, i.color.R, i.color.G, i.color.B]), [[0, 0, 200, 0], [1, 200, 0, 0]]);
  for (const n of p.m.getComponentsByType('switch,info-color,scenario,info')) {
    if (n.data.getParamVal('satel/command-id') !== undefined) assert.equal(n.data.getParamVal('gateway'), gw);
  }
  // each list view links the info-colors of its group, as JSON text
  const lists = p.m.getComponentsByType('listview');
  assert.equal(lists.length, 7);
  const check = () => {
    for (const l of lists) {
      assert.equal(l.data.getParamVal('gui/filtervalue'), '1');
      const uids = l.data.getParamVal('gui/linkedComponents'), uuids = l.data.getParamVal('gui/linkedComponents_UUIDs');
      assert.equal(typeof uids, 'string');
      assert.equal(typeof uuids, 'string');
      const group = l.tParent.children[l.tParent.children.indexOf(l) + 1];
      assert.deepEqual(JSON.parse(uids), Array.from(group.children, (n) => String(n.data.UId)), l.data.getParamVal('name'));
      assert.ok(JSON.parse(uuids).length > 0 && JSON.parse(uuids).every((u) => /^[0-9a-f-]{8,}$/i.test(u)), 'UUIDs');
      assert.deepEqual(JSON.parse(uuids), Array.from(group.children, (n) => String(n.data.UUID)), l.data.getParamVal('name'));
    }
  };
  check();

  // the same address and port again: the groups at their path and every component are reused, and
  // what the user set on the panel stays
  const panel = p.m.getComponentsByType('satelIntegra')[0];
  panel.data.setParamVal('gui/ip', '127.0.0.9');
  const before = p.m.getComponentsByType('switch,info-color,scenario,info,listview,satelIntegra,group').map((n) => n.data.UId);
  await importSatel(p, file);
  assert.deepEqual(p.alerts, []);
  assert.equal(p.w.application.getGatewaysByProtocol('satel2').length, 1);
  assert.equal(gw.data.getParamVal('satel/user_code'), ' 12 34', 'an empty code leaves the stored one');
  assert.deepEqual(p.tree(KEYS), expectedTree());
  assert.deepEqual(p.m.getComponentsByType('switch,info-color,scenario,info,listview,satelIntegra,group').map((n) => n.data.UId), before);
  check();
  assert.equal(panel.data.getParamVal('gui/ip'), '127.0.0.9');

  // another port: a second gateway; the groups are reused and hold a second set of components
  await importSatel(p, file, { 'satel-port': '7095' });
  assert.equal(p.w.application.getGatewaysByProtocol('satel2').length, 2);
  assert.equal(p.tree().filter((l) => /^group Satel/.test(l)).length, 1);
  assert.equal(p.m.getComponentsByType('switch').length, 4);
  const second = p.w.application.getGatewaysByProtocol('satel2')[1];
  const armed = p.m.getComponentsByType('listview').find((l) => l.data.getParamVal('name') === 'Armed partitions list');
  const linked = JSON.parse(armed.data.getParamVal('gui/linkedComponents')).map((u) => p.m.getComponentByUid(u));
  assert.deepEqual(linked.map((n) => n.data.getParamVal('gateway')), [second, second], 'the list view links this run\'s info-colors');
});

test('a Latin-1 installer file keeps its names', async () => {
  const p = await importPage();
  const latin = Buffer.from('<?xml version="1.0" encoding="ISO-8859-1"?><InstallerConfiguration><Partitions>' +
    '<Partition><number>1</number><name>Caf\u00e9 Gar\u00e7on</name><enabled>True</enabled></Partition></Partitions>' +
    '</InstallerConfiguration>', 'latin1');
  await importSatel(p, p.file('/home/u/latin.xml', latin));
  assert.deepEqual(Array.from(p.m.getComponentsByType('switch'), (n) => n.data.getParamVal('name')), ['Caf\u00e9 Gar\u00e7on Armed']);
});

test('without partitions there is no "All"; an empty name takes the default', async () => {
  const p = await importPage();
  await importSatel(p, p.file('/home/u/zones.xml', '<InstallerConfiguration><Zones><Zone number="1" name="Hall" enabled="true"/></Zones></InstallerConfiguration>'),
    { 'satel-name': '  ' });
  const lines = p.tree();
  assert.equal(lines[0], 'group Satel - ETHM-1 / ETHM-1 Plus');
  assert.ok(lines.includes('      info-color Hall Violation'));
  assert.deepEqual(lines.filter((l) => /scenario|info /.test(l)), []);
  assert.equal(p.w.application.getGatewaysByProtocol('satel2')[0].data.getName(), 'ETHM-1 / ETHM-1 Plus');
});

test('Satel files that cannot be read are refused and keep the dialog', async () => {
  const cases = [
    { name: 'no file chosen', file: null, alert: /^Please select file!$/ },
    { name: 'unreadable', missing: true, alert: /Failed to read file/ },
    { name: 'not XML', text: '<InstallerConfiguration><Partitions>', alert: /Invalid XML file/ },
    { name: 'a DOCTYPE', text: '<!DOCTYPE x [<!ENTITY e "boom">]><InstallerConfiguration/>', alert: /DOCTYPE/ },
    { name: 'a bad port', text: '<InstallerConfiguration/>', port: '70940', alert: /Out of range: Gateway Port/ },
  ];
  for (const c of cases) {
    const p = await importPage();
    const $d = p.open('parsers/satel/satel.js');
    assert.equal(p.w.jQuery('#satel-code').attr('type'), 'password', 'the code is masked');
    if (c.port) p.set('satel-port', c.port);
    if (c.file !== null) await p.pick('satel-file', c.missing ? '/home/u/gone.xml' : p.file('/home/u/bad.xml', c.text));
    p.ok();
    assert.equal(p.alerts.length, 1, c.name);
    assert.match(p.alerts[0], c.alert, c.name);
    assert.equal(p.dialog().length, 1, c.name + ': the dialog stays');
    assert.deepEqual(p.tree(), [], c.name + ': nothing made');
    assert.equal(p.w.application.getGatewaysByProtocol('satel2').length, 0, c.name);
    $d.dialog('close');
    assert.equal(p.dialog().length, 0, c.name + ': closing removes it');
  }
});
