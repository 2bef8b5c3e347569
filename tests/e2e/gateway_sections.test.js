'use strict';
// Each protocol's section of the gateway panel in the real program: every protocol chosen in turn shows its
// own section with a field for the keys of its parameter area; the Modbus RTU slave and OCPP sections typed
// and ticked through; a component on an older project's openwebnet gateway shows that section; the KNX
// datapoint's field table fits its panel. Screenshots in build/e2e-shots/gateway-section-*.png.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const DIST = path.resolve(__dirname, '../../dist');
const PROTOCOLS = JSON.parse(fs.readFileSync(path.join(DIST, 'declarations/protocols.json'), 'utf8'));

// {area: [key]} of the gateway record, from the gateway's init script
function gatewayAreas() {
  const text = fs.readFileSync(path.join(DIST, 'components/gateway/init.js'), 'utf8');
  const start = text.indexOf('var AREAS = [');
  const areas = vm.runInNewContext('(' + text.slice(start + 'var AREAS = '.length, text.indexOf('];', start) + 1) + ')', { ZelIds: { uuid4: () => '' } });
  return JSON.parse(JSON.stringify(Object.fromEntries(areas.map(([a, kv]) => [a, kv.map(([k]) => k)]))));
}
// the area of each protocol's own parameters (none: it has none)
const AREA = { aidoo_pro: 'aidoo_pro', assaabloy: 'assaabloy', artnet: 'artnet', bacnet_client: 'bacnet', bticino2: 'bticino',
  bticino: 'bticino', clicksend: 'clicksend', dahua: 'dahua', denonavr: 'denonavr', elmo: 'elmo', enocean: 'enocean',
  broadlinkir: 'broadlinkir', global_cache: 'global_cache', hikvision: 'hikvision', hykon: 'hykon', http: 'http', http2: 'http',
  influxdb: 'influxdb', influxdb2: 'influxdb2', halvecac: 'halvecac', halvecdataserver: 'halvecdataserver',
  halvecsimpleserial: 'halvecsimpleserial', halvecudp: 'halvecudp', knx: 'knx', knx2: 'knx', knx3: 'knx3', ksenia: 'ksenia',
  lutronra2s: 'lutronra2s', matter: 'matter', modbusrtu2: 'modbusrtutcp', modbusrtutcp: 'modbusrtutcp', modbusrtuslave: 'modbusrtutcp',
  modbustcp: 'modbustcp', modbustcp2: 'modbustcp', modbustcpslave: 'modbustcp', 'mqtt-broker': 'mqtt-broker', 'mqtt-broker2': 'mqtt-broker',
  ocpp: 'ocpp', only: 'only', osc: 'osc', rako: 'rako', routeros: 'routeros', syncmaster: 'syncmaster', satel: 'satel', satel2: 'satel',
  serialraw: 'serialraw', serialRs485: 'serialRs485', smartintego: 'smartintego', snmp: 'snmp', tcp: 'tcp', tecnoalarm: 'tecnoalarm',
  avs: 'avs', lg: 'lg', tvsony: 'sony', tvapple: 'apple', tvsamsung: 'samsung', datagram: 'datagram', vimar: 'knx',
  corvane: 'corvane', corvanenubrafree: 'corvanenubrafree', zwave: 'zwave', zwave2: 'zwave', zigbee3: 'zigbee' };
// keys a section holds through a tool or a sub-section instead of a field of their own
const HELD = new Set(['knx/address', 'knx/port', 'knx/readinterval', 'modbusrtutcp/address', 'only/address', 'knx3/keysFile',
  'broadlinkir/codes', 'matter/qr', 'matter/pairingCode', 'matter/treeData', 'snmp/mibFile', 'ocpp/tlsCertPfx', 'tecnoalarm/default']);
// keys of the shared knx area that only the knx2 interface (UID, broker) or the knx section (nat, virtual) uses
const ONLY = { 'knx/UID': ['knx2'], 'knx/broker': ['knx2'], 'knx/nat': ['knx'], 'knx/virtual': ['knx'] };

test('every protocol shows its own section with a field per key of its area', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, move, click, retype } = pointer(d);
    const areas = gatewayAreas();
    await click(await centre('#tabs a[href="#gateways"]'));
    await move(await centre('#mygateways')).contextClick().perform();
    await click(await centre('#gatewaymenu .cm-add-gateway'));
    await click(await centre('#mygateways .gateway', 'New gateway'));
    await d.wait(() => d.executeScript(`return !!document.querySelector('#gateway-properties #gw-protocol-finder');`), 5000, 'the panel shows');

    // every protocol the chooser offers, as the list would choose it (a native select cannot be driven)
    const offered = await d.executeScript(`return [...document.querySelectorAll('#gateway-properties [zel-gw-role="protocol"] option')].map((o) => o.value);`);
    // in list order, without the virtual gateway and what the application mode hides
    const ids = PROTOCOLS.map((p) => p.id);
    assert.ok(!offered.includes('ghost') && offered.length > 60, offered.join());
    assert.deepEqual(offered, ids.filter((id) => offered.includes(id)));
    for (const id of offered) {
      const r = await d.executeScript(`const s = document.querySelector('#gateway-properties [zel-gw-role="protocol"]');
        s.value = arguments[0]; s.dispatchEvent(new Event('change', { bubbles: true }));
        const shown = [...document.querySelectorAll('#gateway-properties .protocols')].filter((e) => !e.hidden);
        return { shown: shown.map((e) => e.getAttribute('zel-manager-protocol')),
          ids: shown.length ? [...shown[0].querySelectorAll('[zel-manager-id], [zel-gw-file]')].map((e) => e.getAttribute('zel-manager-id') || e.getAttribute('zel-gw-file')) : [],
          text: shown.length ? shown[0].innerText : '' };`, id);
      assert.deepEqual(r.shown, [id], id);
      const area = AREA[id];
      if (!area) continue;
      const want = areas[area].map((k) => `${area}/${k}`)
        .filter((k) => !HELD.has(k) && (!ONLY[k] || ONLY[k].includes(id)));
      assert.deepEqual(want.filter((k) => !r.ids.includes(k)), [], `${id}: the keys of ${area} without a field`);
      assert.doesNotMatch(r.text, /undefined|allowUnknown|acceptAnyClientCert/, id);
    }

    // the Modbus RTU slave through the finder: a serial device with its line settings
    await click(await centre('#gw-protocol-finder'));
    await d.actions().sendKeys('slave').perform();
    const listed = await d.executeScript(`return [...document.querySelectorAll('.zm-finder-list li[data-value]')].map((e) => e.textContent);`);
    assert.deepEqual(listed, ['Modbus RTU/ASCII Slave', 'Modbus TCP Slave']);
    await d.actions().sendKeys('\uE007').perform();
    const sec = '#gateway-properties .protocols:not([hidden])';
    await d.executeScript(`const s = document.querySelector('${sec} [zel-manager-id="modbusrtutcp/devicetype"]');
      s.value = 'SERIAL'; s.dispatchEvent(new Event('change', { bubbles: true }));
      const b = document.querySelector('${sec} [zel-manager-id="modbusrtutcp/serial_speed"]');
      b.value = '19200'; b.dispatchEvent(new Event('change', { bubbles: true }));`);
    await retype(`${sec} [zel-manager-id="modbusrtutcp/address_SERIAL"]`, '/dev/rs485');
    let r = await d.executeScript(`const g = zelManager.getSelectGateway().data;
      return { protocol: g.getProtocol(), address: g.getParamVal('modbusrtutcp/address'), serial: g.getParamVal('modbusrtutcp/address_SERIAL'),
        speed: g.getParamVal('modbusrtutcp/serial_speed'), serialShown: !document.querySelector('${sec} [zel-gw-serial]').hidden,
        text: document.querySelector('${sec}').innerText };`);
    assert.deepEqual([r.protocol, r.address, r.serial, r.speed, r.serialShown], ['modbusrtuslave', '/dev/rs485', '/dev/rs485', 19200, true]);
    for (const l of ['Select device:', 'Serial device', 'Baud rate:', 'Parity:', 'Stop bits:']) assert.match(r.text, new RegExp(l), l);
    await shot(d, 'gateway-section-modbusrtuslave.png');

    // OCPP: the two flags are check boxes that store "true" and "false"
    await click(await centre('#gw-protocol-finder'));
    await d.actions().sendKeys('ocpp').perform();
    await d.actions().sendKeys('\uE007').perform();
    await click(await centre(`${sec} label.zm-check`, 'Allow unknown stations'));
    r = await d.executeScript(`const g = zelManager.getSelectGateway().data;
      return { protocol: g.getProtocol(), unknown: g.getParamVal('ocpp/allowUnknown'), any: g.getParamVal('ocpp/acceptAnyClientCert'),
        boxes: [...document.querySelectorAll('${sec} input[type="checkbox"]')].map((e) => e.getAttribute('zel-manager-id')) };`);
    assert.deepEqual(r, { protocol: 'ocpp', unknown: 'true', any: 'false', boxes: ['ocpp/acceptAnyClientCert', 'ocpp/allowUnknown'] });
    await shot(d, 'gateway-section-ocpp.png');
    await click(await centre(`${sec} label.zm-check`, 'Allow unknown stations'));
    assert.equal(await d.executeScript(`return zelManager.getSelectGateway().data.getParamVal('ocpp/allowUnknown');`), 'false');
    const errors = await d.executeScript('return (window.__zelConsoleErrors || []).slice();');
    assert.deepEqual(errors || [], []);
  } finally {
    await app.stop();
  }
});

test('a switch on an older project\'s openwebnet gateway shows that section; the KNX datapoint\'s field table fits its panel', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click, retype } = pointer(d);
    // a gateway of a protocol the list no longer offers, as an older project file holds it
    const uid = await d.executeScript(`const g = application.addGateway({ name: 'Bus', protocol: 'openwebnet' });
      return String(application.addComponent({ type: 'switch', name: 'Hall light', gateway: g.data.UId }, zelManager.getComponentsRoot()).data.UId);`);
    await click(await centre('#componentscontainer .zm-row', 'Hall light'));
    const sec = '#componentproperties [zel-manager-protocol="openwebnet"]';
    await centre(`${sec} input[zel-manager-id="openwebnet/who"]`);
    await retype(`${sec} input[zel-manager-id="openwebnet/who"]`, '1');
    await retype(`${sec} input[zel-manager-id="openwebnet/where"]`, '21');
    const kept = () => d.executeScript(`const c = zelManager.getComponentByUid(arguments[0]).data;
      return [c.getParamVal('openwebnet/who'), c.getParamVal('openwebnet/where')];`, uid);
    await d.wait(async () => JSON.stringify(await kept()) === '["1","21"]', 5000, 'the typed values are kept').catch(() => {});
    assert.deepEqual(await kept(), ['1', '21']);
    const text = await d.executeScript(`return document.querySelector(arguments[0]).innerText;`, sec);
    assert.match(text, /Who/);
    assert.match(text, /Where/);
    await shot(d, 'gateway-section-openwebnet.png');

    // the KNX datapoint with a DPT of eight fields: no horizontal scroll bar in the panel
    await d.executeScript(`const g = application.addGateway({ name: 'KNX IP', protocol: 'knx3' });
      application.addComponent({ type: 'knxDatapoint', name: 'Strip', gateway: g.data.UId }, zelManager.getComponentsRoot());`);
    await click(await centre('#componentscontainer .zm-row', 'Strip'));
    await centre('#componentproperties .knxdp-dpt');
    // a narrow properties pane: its splitter bar dragged to the right
    const bar = await d.executeScript(`const left = document.getElementById('componentproperties').getBoundingClientRect().left;
      const b = [...document.querySelectorAll('.w2ui-resizer')].filter((e) => e.getClientRects().length)
        .sort((x, y) => Math.abs(x.getBoundingClientRect().right - left) - Math.abs(y.getBoundingClientRect().right - left))[0];
      const r = b.getBoundingClientRect(); return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2), w: window.innerWidth };`);
    await d.actions().move({ x: bar.x, y: bar.y, origin: 'viewport' }).press()
      .move({ x: bar.x + 200, y: bar.y, origin: 'viewport' }).move({ x: bar.w - 330, y: bar.y, origin: 'viewport' }).release().perform();
    await d.executeScript(`const s = document.querySelector('#componentproperties .knxdp-dpt');
      s.value = '251.600'; s.dispatchEvent(new Event('change', { bubbles: true }));`);
    await centre('#componentproperties .knxdp-fields tbody tr', 'MW');
    const r = await d.executeScript(`const p = document.querySelector('#componentproperties > .container');
      const t = p.querySelector('.knxdp-fields');
      return { rows: t.querySelectorAll('tbody tr').length, scroll: p.scrollWidth - p.clientWidth,
        table: Math.round(t.getBoundingClientRect().right - p.getBoundingClientRect().right), width: Math.round(p.getBoundingClientRect().width) };`);
    assert.ok(r.width < 360, `the pane is narrow (${r.width} px)`);
    assert.equal(r.rows, 8);
    assert.ok(r.scroll <= 0, `the panel scrolls ${r.scroll} px sideways`);
    assert.ok(r.table <= 0, `the table sticks out by ${r.table} px`);
    await shot(d, 'gateway-section-knxdatapoint.png');
  } finally {
    await app.stop();
  }
});
