'use strict';
// The gateway properties panel over the real model and presenter: sections, fields, the protocol
// finder driven by keys, the device types, and the steps each protocol runs when its panel opens.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { gatewayPage } = require('./helpers');
const { DIST } = require('../harness');

const PROTOCOLS = JSON.parse(fs.readFileSync(path.join(DIST, 'declarations/protocols.json'), 'utf8'));

test('the panel holds one section per protocol; only the gateway\'s own shows, filled from its parameters', async () => {
  const g = await gatewayPage();
  const node = g.open(g.add({ name: 'Line <1>', protocol: 'knx', 'knx/TCP_address': '10.0.0.7' }));
  const $ = g.$;
  const ids = Array.from($('#gateway-properties .protocols').map((i, e) => e.getAttribute('zel-manager-protocol')).get());
  assert.deepEqual(ids, PROTOCOLS.map((p) => p.id));
  assert.deepEqual(Array.from($('#gateway-properties .protocols:not([hidden])').map((i, e) => e.getAttribute('zel-manager-protocol')).get()), ['knx']);
  assert.equal($('[zel-gw-role="name"]').val(), 'Line <1>');
  assert.equal(g.field('knx/TCP_address').val(), '10.0.0.7');
  assert.equal(g.field('knx/devicetype').val(), 'TCP');
  assert.equal($('#gw-protocol-finder').val(), 'Knx');
  assert.equal($('[zel-gw-role="divider"]').prop('hidden'), false);
  // the protocol list leaves out the virtual gateway's
  assert.ok(!$('[zel-gw-role="protocol"] option[value="ghost"]').length);
  assert.equal(node.data.getName(), 'Line <1>');
});

test('password, PIN, key and token fields are masked; a masked value keeps its blanks, a plain one is trimmed', async () => {
  const g = await gatewayPage();
  const $ = g.$;
  const node = g.open(g.add({ protocol: 'routeros' }));
  const masked = $('#gateway-properties [zel-manager-id]').filter((i, e) => /password|pin$|key$|apikey|passkey|token|user_code$/i.test(e.getAttribute('zel-manager-id').split('/')[1]))
    .filter((i, e) => e.tagName === 'INPUT' && e.type !== 'checkbox' && !/idTokens/.test(e.getAttribute('zel-manager-id')));
  assert.ok(masked.length >= 20);
  masked.each((i, e) => assert.equal(e.type, 'password', e.getAttribute('zel-manager-id')));
  g.type(g.field('routeros/password')[0], ' s3cret ');
  g.type(g.field('routeros/address')[0], ' 192.168.88.1 ');
  assert.equal(node.data.getParamVal('routeros/password'), ' s3cret ');
  assert.equal(node.data.getParamVal('routeros/address'), '192.168.88.1');
});

test('every protocol\'s section opens through the protocol select without a console error', async () => {
  const g = await gatewayPage();
  const node = g.open(g.add({ protocol: 'knx' }));
  const select = g.$('[zel-gw-role="protocol"]')[0];
  for (const p of PROTOCOLS.filter((x) => x.id !== 'ghost')) {
    g.choose(select, p.id);
    assert.equal(node.data.getProtocol(), p.id);
    const shown = g.$('#gateway-properties .protocols:not([hidden])').attr('zel-manager-protocol');
    assert.equal(shown, p.id);
    assert.equal(g.$('[zel-gw-role="divider"]').prop('hidden'), g.$(`.protocols[zel-manager-protocol="${p.id}"]`).children().length === 0, p.id);
  }
  assert.deepEqual(g.logs.error, []);
  assert.ok(g.w.__published.some((e) => e[0] === `/model/gateways/${node.data.id}/update/protocol` && e[1] === 'snmp'));
});

test('protocol finder: filter, keys, no results and placement', async (t) => {
  const g = await gatewayPage();
  const node = g.open(g.add({ protocol: 'knx' }));
  const $ = g.$, input = $('#gw-protocol-finder')[0];
  const listed = () => Array.from($('.zm-finder-list li[data-value]').map((i, e) => e.getAttribute('data-value')).get());
  const cases = [
    { name: '"mod" lists the Modbus ids in declaration order', keys: 'mod', check: () => {
      assert.deepEqual(listed(), PROTOCOLS.filter((p) => /mod/i.test(p.id) || /mod/i.test(p.label)).map((p) => p.id));
      assert.equal($('.zm-finder-list li.zm-finder-active').attr('data-value'), 'modbusrtu2');
    } },
    { name: '"zzz" shows "No results" and Enter changes nothing', keys: 'zzz', after: 'Enter', check: () => {
      assert.equal(node.data.getProtocol(), 'knx');
      assert.equal(input.value, 'Knx');
    }, before: () => assert.equal($('.zm-finder-list .zm-finder-empty').text(), 'No results') },
    { name: 'Esc after a partial text restores the label', keys: 'Mat', after: 'Escape', check: () => {
      assert.equal(input.value, 'Knx');
      assert.ok($('.zm-finder-list').prop('hidden'));
      assert.equal(node.data.getProtocol(), 'knx');
    } },
    { name: 'Down and Enter apply the second match', keys: 'snmp', after: ['ArrowDown', 'ArrowUp', 'Enter'], check: () => {
      assert.equal(node.data.getProtocol(), 'snmp');
      assert.equal(input.value, 'SNMP');
      assert.equal($('#gateway-properties .protocols:not([hidden])').attr('zel-manager-protocol'), 'snmp');
    } },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      input.dispatchEvent(new g.w.FocusEvent('focus'));
      assert.equal($('.zm-finder-list').prop('hidden'), false);
      g.type(input, c.keys);
      if (c.before) c.before();
      for (const k of [].concat(c.after || [])) g.key(input, k);
      c.check();
      if (!$('.zm-finder-list').prop('hidden')) g.key(input, 'Escape');
    });
  }
  await t.test('a field near the bottom opens its list above; one with room below, below', () => {
    const wrap = $('.zm-finder')[0];
    for (const [top, above] of [[700, true], [100, false]]) {
      wrap.getBoundingClientRect = () => ({ top, bottom: top + 24, left: 10, right: 310, width: 300, height: 24 });
      input.dispatchEvent(new g.w.FocusEvent('focus'));
      const list = $('.zm-finder-list')[0];
      assert.equal(list.classList.contains('zm-finder-above'), above, `top ${top}`);
      assert.equal(list.style.width, '300px');
      if (above) assert.ok(parseFloat(list.style.top) >= 4);
      else assert.equal(list.style.top, '124px');
      g.key(input, 'Escape');
    }
  });
  await t.test('loading another gateway rebuilds the list once, with its listeners', () => {
    g.open(g.add({ protocol: 'http' }));
    assert.equal($('.zm-finder-list').length, 1);
    assert.equal($('#gw-protocol-finder').val(), 'Http');
  });
});

test('device types remember what was typed for each type', async (t) => {
  const g = await gatewayPage();
  await t.test('knx TCP, USB/Serial and back to TCP restores the TCP address', () => {
    const node = g.open(g.add({ protocol: 'knx' }));
    const gw = node.data;
    g.choose(g.field('knx/devicetype')[0], 'TCP');
    g.type(g.$('.protocols:not([hidden]) [zel-gw-device="TCP"] [zel-manager-id="knx/TCP_address"]')[0], '10.1.1.1');
    assert.equal(gw.getParamVal('knx/address'), '10.1.1.1');
    g.choose(g.field('knx/devicetype')[0], 'SERIAL');
    assert.equal(gw.getParamVal('knx/address'), '/dev/ttyS1');
    assert.equal(g.$('.protocols:not([hidden]) [zel-gw-device="SERIAL"]').prop('hidden'), false);
    g.choose(g.field('knx/devicetype')[0], 'TCP');
    assert.equal(gw.getParamVal('knx/address'), '10.1.1.1');
    assert.equal(g.$('.protocols:not([hidden]) [zel-gw-device="TCP"] [zel-manager-id="knx/TCP_address"]').val(), '10.1.1.1');
    assert.equal(g.$('.protocols:not([hidden]) [zel-gw-device="TCP"]').prop('hidden'), false);
  });
  await t.test('"Tessaro port B" writes /dev/ttyUSB1 and shows the serial parameters', () => {
    const node = g.open(g.add({ protocol: 'modbusrtutcp', 'modbusrtutcp/devicetype': 'TCP' }));
    assert.equal(g.$('.protocols:not([hidden]) [zel-gw-serial]').prop('hidden'), true);
    g.choose(g.field('modbusrtutcp/devicetype')[0], 'TessaroB');
    assert.equal(node.data.getParamVal('modbusrtutcp/address'), '/dev/ttyUSB1');
    assert.equal(g.$('.protocols:not([hidden]) [zel-gw-serial]').prop('hidden'), false);
    g.choose(g.field('modbusrtutcp/serial_speed')[0], '19200');
    assert.equal(node.data.getParamVal('modbusrtutcp/serial_speed'), 19200);
  });
  await t.test('an emptied name becomes "Untitled" on leaving the field', () => {
    const node = g.open(g.add({ name: 'Old', protocol: 'knx' }));
    const name = g.$('[zel-gw-role="name"]')[0];
    g.type(name, '   ');
    assert.equal(node.data.getName(), '   ');
    name.dispatchEvent(new g.w.FocusEvent('blur'));
    assert.equal(node.data.getName(), 'Untitled');
    assert.equal(name.value, 'Untitled');
  });
});

test('the steps a protocol runs when its panel opens', async (t) => {
  const g = await gatewayPage();
  // Gateways from older projects: the key a step derives is removed before the panel opens.
  const opened = (params, drop = []) => {
    const node = g.add(params);
    for (const [k, v] of Object.entries(params)) if (k.includes('/')) node.data.addParamVal(k, v);
    for (const k of drop) node.data.removeParam(k);
    return g.open(node).data;
  };
  const cases = [
    { name: 'zigbee at 192.168.1.20 without the remote flag becomes remote', params: { protocol: 'zigbee3', 'zigbee/address': '192.168.1.20' },
      drop: ['zigbee/remote'], want: { 'zigbee/remote': 1 }, rows: { 'zigbee-remote': true } },
    { name: 'zigbee at "localhost" stays local', params: { protocol: 'zigbee3', 'zigbee/address': 'localhost' },
      drop: ['zigbee/remote'], want: { 'zigbee/remote': 0 }, rows: { 'zigbee-remote': false } },
    { name: 'OCPP accepting "TRUE" gets "any"', params: { protocol: 'ocpp', 'ocpp/authMode': '', 'ocpp/acceptUnknownTokens': 'TRUE' }, want: { 'ocpp/authMode': 'any' } },
    { name: 'OCPP accepting "yes" gets "any"', params: { protocol: 'ocpp', 'ocpp/authMode': '', 'ocpp/acceptUnknownTokens': 'yes' }, want: { 'ocpp/authMode': 'any' } },
    { name: 'OCPP "false" with only a comment line gets "none"', params: { protocol: 'ocpp', 'ocpp/authMode': '', 'ocpp/acceptUnknownTokens': 'false', 'ocpp/idTokens': '# cards\n' },
      want: { 'ocpp/authMode': 'none' } },
    { name: 'OCPP "false" with one token line gets "listed"', params: { protocol: 'ocpp', 'ocpp/authMode': '', 'ocpp/acceptUnknownTokens': 'false', 'ocpp/idTokens': '# cards\nA1B2C3\n' },
      want: { 'ocpp/authMode': 'listed' } },
    { name: 'OCPP without older keys gets "any" and its defaults', params: { protocol: 'ocpp', 'ocpp/authMode': '' }, drop: ['ocpp/heartbeat'],
      want: { 'ocpp/authMode': 'any', 'ocpp/heartbeat': '60' } },
    { name: 'knx3 with a keyring and no secure flag opens secure', params: { protocol: 'knx3', 'knx3/keysFile': 'data:application/xml;base64,PEtleXJpbmcvPg==' },
      drop: ['knx3/secure'], want: { 'knx3/secure': 1, 'knx3/remote': 0 }, rows: { 'knx3-keyring': true, 'knx3-address': false }, checked: { 'knx3/secure': true } },
    { name: 'snmp version 3 hides the communities and shows the user rows', params: { protocol: 'snmp', 'snmp/version': '3' }, drop: ['snmp/retries'],
      want: { 'snmp/retries': '2' }, rows: { 'snmp-community': false, 'snmp-user': true, 'snmp-traps': false } },
    { name: 'matter without its keys gets them, local', params: { protocol: 'matter' }, drop: ['matter/qr', 'matter/remote'],
      want: { 'matter/qr': '', 'matter/remote': 0 }, rows: { 'matter-remote': false } },
    { name: 'http without authentication hides the user rows', params: { protocol: 'http2', 'http/authentication': '0' }, rows: { 'http-user': false } },
    { name: 'BACnet MS/TP shows the serial rows', params: { protocol: 'bacnet_client', 'bacnet/type': 'MSTP' }, rows: { 'bacnet-ip': false, 'bacnet-mstp': true } },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const gw = opened(c.params, c.drop);
      for (const [k, v] of Object.entries(c.want || {})) assert.deepEqual(gw.getParamVal(k), v, k);
      for (const [row, shown] of Object.entries(c.rows || {})) {
        const $r = g.$(`.protocols:not([hidden]) [zel-gw-row="${row}"]`);
        assert.ok($r.length, row);
        $r.each((i, e) => assert.equal(!e.hidden, shown, row));
      }
      for (const [k, v] of Object.entries(c.checked || {})) assert.equal(g.field(k).prop('checked'), v, k);
    });
  }
  await t.test('an invalid tecnoalarm record logs and shows no settings', () => {
    opened({ protocol: 'tecnoalarm', 'tecnoalarm/default': '{not json' });
    assert.ok(g.logs.error.includes('Invalid tecnoalarm gateway json!'));
    assert.equal(g.$('[zel-gw-role="tecnoalarm_settings"]').children().length, 0);
  });
  await t.test('tecnoalarm settings write the record back as compact JSON', () => {
    const gw = opened({ protocol: 'tecnoalarm', 'tecnoalarm/default': JSON.stringify({ centrale: { ip: '10.0.0.2', port: '10001' } }) });
    const $in = g.$('[zel-gw-role="tecnoalarm_settings"] input');
    assert.equal($in.length, 5);
    g.type($in[1], ' 10.0.0.9 ');
    assert.equal(gw.getParamVal('tecnoalarm/default'), '{"centrale":{"ip":"10.0.0.9","port":"10001"}}');
    assert.equal($in[3].type, 'password');
  });
  await t.test('a flag enables its dependent fields only while ticked', () => {
    opened({ protocol: 'http', 'http/authenticate': false });
    assert.equal(g.field('http/user').prop('disabled'), true);
    g.field('http/authenticate').prop('checked', true)[0].dispatchEvent(new g.w.Event('change', { bubbles: true }));
    assert.equal(g.field('http/user').prop('disabled'), false);
  });
  await t.test('onUpdateGateway refuses what is not a gateway', () => {
    assert.throws(() => g.w.onUpdateGateway({}), /oComponent is not a Component instance/);
  });
  await t.test('a handler with no gateway selected changes nothing', () => {
    const gw = opened({ protocol: 'tcp' });
    const input = g.field('tcp/address')[0];
    g.w.gatewayPanel.node = undefined;
    g.type(input, '10.9.9.9');
    assert.equal(gw.getParamVal('tcp/address'), '0.0.0.0');
    assert.ok(g.logs.log.includes('Any gateway is selected'));
  });
});
