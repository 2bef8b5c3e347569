'use strict';
// The gateway panel's tools and requests in the real program against the test server's scripted logic
// service on 127.0.0.1: connected through the server window, a Matter gateway's panel asks for its
// commissioning code and shows the answer; an SNMP gateway's "Create Components" runs the sequenced
// exchange (a re-sent part, a missing part) and shows its report. Screenshots in build/e2e-shots/.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const zlib = require('node:zlib');
const { startLogicSession, zelTestServer, program, shot, pointer, connectServerWindow } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'e2e-Tools-5';

// A grey-scale PNG of a QR-like pattern, made here.
function png(size, scale) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => { let c = 0xffffffff; for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8); return (c ^ 0xffffffff) >>> 0; };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4); sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const w = size * scale;
  const finder = (x, y) => [[0, 0], [size - 7, 0], [0, size - 7]].some(([fx, fy]) => {
    const dx = x - fx, dy = y - fy;
    if (dx < 0 || dy < 0 || dx > 6 || dy > 6) return false;
    return dx === 0 || dy === 0 || dx === 6 || dy === 6 || (dx >= 2 && dx <= 4 && dy >= 2 && dy <= 4);
  });
  const dark = (x, y) => finder(x, y) || (!((x < 8 && y < 8) || (x > size - 9 && y < 8) || (x < 8 && y > size - 9)) && ((x * 7 + y * 13 + x * y) % 5 < 2));
  const rows = [];
  for (let py = 0; py < w; py++) {
    const row = Buffer.alloc(w + 1);
    for (let px = 0; px < w; px++) row[px + 1] = dark(Math.floor(px / scale), Math.floor(py / scale)) ? 0 : 255;
    rows.push(row);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0); ihdr.writeUInt32BE(w, 4); ihdr[8] = 8; ihdr[9] = 0;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}

const QR = 'data:image/png;base64,' + png(21, 6).toString('base64');
const RACK = 'Rack <b>1</b>';
const part = (n, label) => ({ part: n, nodes: [{ type: 'group', name: RACK, nodes: [{ type: 'label', name: label }] }] });
const SCRIPT = {
  BroadLink_Manager: {
    list: [{ command: 'list', message: { success: true, codes: [{ name: 'TV power', code: 'JgBQAAAB' }, { name: 'Vol +', code: 'JgBQAAAC' }] } }],
    discover: [{ command: 'discover', seq: 1, session: 'e2e', message: { devices: [
      { ip: '127.0.0.9', mac: 'aa:bb:cc:00:11:22', model: 'RM4 <b>mini</b>', name: 'Hall <img src=x onerror=alert(1)>' },
      { ip: '127.0.0.10', mac: 'aa:bb:cc:00:11:33', model: 'RM4 pro', name: 'Bedroom' }] } }],
  },
  Matter: { get_qr: [{ command: 'qr', message: { qr: QR, pairingCode: '34970112332' } }] },
  SNMP_Manager: {
    create_components: [
      { plugin: 'SNMP', command: 'log', seq: 1, message: { lines: [{ level: 'progress', message: 'walk (1/3)' }] } },
      { plugin: 'SNMP', command: 'create_component', seq: 2, message: part(1, 'sysUpTime') },
      // the same part sent again: applied once, acknowledged again
      { plugin: 'SNMP', command: 'create_component', seq: 2, message: part(1, 'sysUpTime') },
      { plugin: 'SNMP', command: 'create_component', seq: 3, message: part(2, 'ifInOctets') },
      { plugin: 'SNMP', command: 'done', seq: 4, message: { parts: 3, errors: ['no answer from <i>1.3.6.1.4</i>'] } },
    ],
  },
};

let session;
let app;
let server;
const records = () => session.records();

async function until(script, ms, what, ...args) {
  try {
    await app.driver.wait(async () => app.driver.executeScript(script, ...args), ms, what);
  } catch (e) {
    const seen = await app.driver.executeScript(`return { alert: jQuery('#alert').text(), connected: zelDesk.ZELIsConnected(),
      code: jQuery('[zel-gw-role="matter-code"]').text() }`);
    throw new Error(`${e.message}: ${JSON.stringify(seen)}\n${JSON.stringify(records())}\n${server.output().slice(-2000)}`);
  }
}

before(async () => {
  if (missing) return;
  session = await startLogicSession('gateway-tools', SCRIPT, { user: USER, password: PASSWORD });
  ({ app, server } = session);
});
after(async () => {
  if (session) await session.stop();
});

test('a Matter panel gets its code and an SNMP panel creates its components through the logic service', { skip: missing }, async () => {
  const d = app.driver;
  const p = pointer(d);
  const click = async (sel, text) => p.click(await p.centre(sel, text));
  const uids = await d.executeScript(`
    const m = application.addGateway({ protocol: 'matter', name: 'Matter bridge' });
    const s = application.addGateway({ protocol: 'snmp', name: 'Switch rack', 'snmp/ip': '127.0.0.1' });
    const b = application.addGateway({ protocol: 'broadlinkir', name: 'IR blaster', 'broadlinkir/ip': '127.0.0.9', 'broadlinkir/mac': 'AA:BB:CC:00:11:22' });
    return [String(m.data.UId), String(s.data.UId), String(b.data.UId)];`);

  await connectServerWindow(d, { port: server.port, user: USER, password: PASSWORD });

  // the Matter gateway's card opens its panel; Get QR shows the code the service answers
  await click('#tabs a[href="#gateways"]');
  await until(`return [...document.querySelectorAll('#mygateways .gateway')].some((e) => e.textContent.includes('Matter bridge'))`, 5000, 'the card shows');
  await click('#mygateways .gateway', 'Matter bridge');
  await until(`return !!document.querySelector('#gateway-properties .protocols[zel-manager-protocol="matter"]:not([hidden]) [zel-gw-role="matter-get"]')`,
    5000, 'the Matter panel shows');
  assert.equal(await d.executeScript(`return document.querySelector('[zel-gw-role="matter-save"]').disabled`), true);
  await click('#gateway-properties [zel-gw-role="matter-get"]');
  await until(`const img = document.querySelector('#gateway-properties .gw-matter-qr'); return !!img && img.complete && img.naturalWidth > 0`,
    10000, 'the QR picture shows');
  let r = await d.executeScript(`const g = zelManager.getSelectGateway().data, img = document.querySelector('#gateway-properties .gw-matter-qr');
    return { qr: g.getParamVal('matter/qr') === arguments[0], code: g.getParamVal('matter/pairingCode'), width: img.getBoundingClientRect().width,
      pairing: document.querySelector('#gateway-properties .gw-matter-pairing').textContent,
      save: document.querySelector('[zel-gw-role="matter-save"]').disabled };`, QR);
  assert.deepEqual(r, { qr: true, code: '34970112332', width: r.width, pairing: '3497 - 011 - 2332', save: false });
  assert.ok(r.width > 0 && r.width <= 200, `the picture is at most 200 pixels wide (${r.width})`);
  await click('#gateway-properties .protocols:not([hidden]) [zel-manager-id="matter/remote"]');
  await shot(d, 'gateway-matter-code.png');
  await click('#gateway-properties .protocols:not([hidden]) [zel-manager-id="matter/remote"]');
  const matter = records().filter((x) => x.plugin === 'Matter');
  assert.deepEqual(matter, [{ plugin: 'Matter', cmd: 'get_qr', args: { gateway: uids[0], ip: '127.0.0.1', port: '8051', apiKey: '' } }]);
  await until(`return true`, 10, 'the reply is written');
  assert.ok(records().some((x) => x.raw === ''), 'the answer is followed by ""');

  // the SNMP gateway: Create Components runs the sequenced exchange and reports the missing part
  await click('#mygateways .gateway', 'Switch rack');
  await until(`return !!document.querySelector('#gateway-properties .protocols[zel-manager-protocol="snmp"]:not([hidden])')`, 5000, 'the SNMP panel shows');
  await click('#gateway-properties .protocols:not([hidden]) [zel-gw-action="gui/create_snmp_components"]');
  await until(`return jQuery('#alert').is(':visible') && /missing parts/.test(jQuery('#alert').text())`, 15000, 'the report shows');
  r = await d.executeScript(`const racks = zelManager.getComponentsRoot().children.filter((n) => n.data.getParamVal('name') === arguments[0]);
    return { racks: racks.length, labels: racks[0] ? racks[0].children.map((n) => n.data.getParamVal('name')) : [],
      report: jQuery('#alert').text(), markup: jQuery('#alert').find('i, b').length };`, RACK);
  assert.equal(r.racks, 1);
  assert.deepEqual(r.labels, ['sysUpTime', 'ifInOctets']);
  assert.match(r.report, /missing parts: 3\/3/);
  assert.match(r.report, /no answer from <i>1\.3\.6\.1\.4<\/i>/);
  assert.equal(r.markup, 0, 'the report is text');
  await shot(d, 'gateway-snmp-report.png');
  const snmp = records().filter((x) => x.plugin === 'SNMP_Manager');
  assert.equal(snmp[0].cmd, 'create_components');
  assert.equal(snmp[0].args.gateway, uids[1]);
  assert.equal(snmp[0].args.device.host, '127.0.0.1');
  assert.equal(snmp[0].args.device.port, '161');
  assert.deepEqual(snmp.slice(1).map((x) => [x.cmd, x.args.seq]), [['ack', 1], ['ack', 2], ['ack', 2], ['ack', 3], ['ack', 4]]);
  // the BroadLink gateway: its panel lists the server's codes; Discover shows the devices as text
  await click('.zm-alert-ok');
  await until(`return !jQuery('#alert').dialog('isOpen')`, 5000, 'the report closes');
  await click('#tabs a[href="#gateways"]');
  await click('#mygateways .gateway', 'IR blaster');
  await until(`return document.querySelectorAll('#gateway-properties .gw-bl-code-name').length === 2`, 10000, 'the codes are listed');
  await click('#gateway-properties [zel-gw-role="bl-discover"]');
  await until(`return document.querySelectorAll('#gateway-properties .gw-bl-table tbody tr').length === 2`, 10000, 'the devices are listed');
  r = await d.executeScript(`const rows = [...document.querySelectorAll('#gateway-properties .gw-bl-table tbody tr')];
    return { models: rows.map((e) => e.children[2].textContent), own: rows.map((e) => e.classList.contains('gw-bl-own')),
      markup: document.querySelectorAll('#gateway-properties .gw-bl-table b, #gateway-properties .gw-bl-table img').length,
      mirror: JSON.parse(zelManager.getSelectGateway().data.getParamVal('broadlinkir/codes')).map((c) => c.name) };`);
  assert.deepEqual(r, { models: ['RM4 <b>mini</b>', 'RM4 pro'], own: [true, false], markup: 0, mirror: ['TV power', 'Vol +'] });
  await shot(d, 'gateway-broadlink.png');
  const bl = records().filter((x) => x.plugin === 'BroadLink_Manager');
  assert.deepEqual(bl.map((x) => x.cmd), ['list', 'discover', 'ack']);
  assert.equal(bl[0].args.gateway, uids[2]);
  assert.equal(bl[2].args.seq, 1);

  // the tree shows the server's name as text
  await click('#tabs a[href="#createcomponents"]');
  await until(`return [...document.querySelectorAll('#createcomponents *')].some((e) => e.children.length === 0 && e.textContent === arguments[0])`,
    5000, 'the group shows in the tree', RACK);
});
