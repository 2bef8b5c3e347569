'use strict';
// The gateway panel's tools over the real model, presenter, panel and logic channel: the file rows
// (keyring, MIB, certificate), the keyring password check, the OCPP password and rows, and the Matter
// commissioning code.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { gatewayPage } = require('./helpers');

const b64 = (text) => Buffer.from(text).toString('base64');

// A page whose panel tools talk to a recording host; timers are run by the test.
async function toolsPage() {
  const g = await gatewayPage();
  const w = g.w;
  w.eval(`
    window.__sent = []; window.__alerts = []; window.__timers = []; window.__files = {}; window.__written = [];
    Object.assign(window.__tools, {
      channel: new LogicChannel({
        connected: function () { return window.__connected !== false; },
        send: function (uid, t) { __sent.push(t); },
        installLogic: function (h) { window.__handler = h; },
        alert: function (t) { __alerts.push(t); }, log: function () {}, translate: function (t) { return _D(t); },
        build: function () {}, root: function () { return zelManager.getComponentsRoot(); }, embedded: function () { return false; }
      }),
      desk: function () { return { getOpenFileName: function () { return Promise.resolve(window.__choice); } }; },
      dataUrl: function (path) { return window.__files[path] || ''; },
      alert: function (t) { __alerts.push(t); },
      setTimeout: function (fn, ms) { __timers.push({ fn: fn, ms: ms, live: true }); return __timers.length; },
      clearTimeout: function (id) { if (__timers[id - 1]) __timers[id - 1].live = false; }
    });`);
  w.__tools.subtle = crypto.webcrypto.subtle;
  const live = () => Array.from(w.__timers).filter((t) => t.live);
  const file = (path, text) => { w.__files[path] = 'data:application/octet-stream;base64,' + b64(text); };
  const click = (role) => g.$('#gateway-properties .protocols:not([hidden]) [zel-gw-role="' + role + '"]')[0].click();
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return Object.assign(g, { live, file, click, settle });
}

// ---- keyring ----------------------------------------------------------------------------------------

function str(text) {
  const bytes = Buffer.from(text, 'utf8');
  const out = [];
  let n = bytes.length;
  do { let b = n & 0x7f; n = Math.floor(n / 128); out.push(n > 0 ? b | 0x80 : b); } while (n > 0);
  return Buffer.concat([Buffer.from(out), bytes]);
}

// The canonical form of a small element tree {name, attrs, children}, written here independently.
function canonical(el) {
  const parts = [Buffer.from([1]), str(el.name)];
  for (const [k, v] of Object.entries(el.attrs).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) parts.push(str(k), str(v));
  for (const c of el.children || []) parts.push(canonical(c));
  parts.push(Buffer.from([2]));
  return Buffer.concat(parts);
}

// A keyring file's signature: the element tree, then the password hash; hashFirst builds the reversed
// input, which no keyring file carries.
function signature(password, root, hashFirst) {
  const hash = crypto.pbkdf2Sync(Buffer.from(password, 'latin1'), '1.keyring.ets.knx.org', 65536, 16, 'sha256');
  const parts = [canonical(root), str(hash.toString('base64'))];
  if (hashFirst) parts.reverse();
  const digest = crypto.createHash('sha256').update(Buffer.concat(parts)).digest();
  return digest.subarray(0, 16).toString('base64');
}

// A long attribute value makes a length of two 7-bit groups.
const ROOT = { name: 'Keyring', attrs: { Project: 'Haus Ä', CreatedBy: 'ETS', Created: '2026-12-01T10:00:00' },
  children: [{ name: 'Interface', attrs: { Type: 'Tunneling', IndividualAddress: '1.1.250', Note: 'x'.repeat(200) } },
    { name: 'Backbone', attrs: { MulticastAddress: '224.0.23.12' } }] };

function keyringXml(root, sig, doctype) {
  const attrs = (a) => Object.entries(a).map(([k, v]) => ` ${k}="${v}"`).join('');
  const el = (e) => `<${e.name}${attrs(e.attrs)}>${(e.children || []).map(el).join('')}</${e.name}>`;
  const top = `<${root.name} xmlns="http://knx.org/xml/keyring/1"${attrs(root.attrs)}${sig === undefined ? '' : ` Signature="${sig}"`}>` +
    `${root.children.map(el).join('')}</${root.name}>`;
  return `<?xml version="1.0" encoding="utf-8"?>${doctype ? '<!DOCTYPE Keyring [<!ENTITY e "x">]>' : ''}${top}`;
}

test('keyring password: checked against the signature 400 ms after the last stroke', async (t) => {
  const sig = signature('p@ss wört', ROOT);
  const cases = [
    { name: 'the right password leaves the field unmarked', xml: keyringXml(ROOT, sig), password: 'p@ss wört', result: true, invalid: false },
    { name: 'a wrong password marks it', xml: keyringXml(ROOT, sig), password: 'p@ss wort', result: false, invalid: true },
    { name: 'a signature over the hash before the tree does not match', xml: keyringXml(ROOT, signature('p@ss wört', ROOT, true)),
      password: 'p@ss wört', result: false, invalid: true },
    { name: 'a keyring without a signature never marks it', xml: keyringXml(ROOT), password: 'wrong', result: undefined, invalid: false },
    { name: 'a keyring with a DOCTYPE is not read', xml: keyringXml(ROOT, sig, true), password: 'wrong', result: undefined, invalid: false },
    { name: 'a file that is no XML is not read', xml: 'PK\u0003\u0004 not xml', password: 'wrong', result: undefined, invalid: false },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const g = await toolsPage();
      const node = g.open(g.add({ protocol: 'knx3', 'knx3/secure': 1, 'knx3/keysFile': b64(c.xml) }));
      const field = g.field('knx3/keyring-password')[0];
      // five strokes, one check
      for (let i = 1; i <= 5; i++) g.type(field, c.password.slice(0, c.password.length - 5 + i));
      assert.equal(g.live().length, 1);
      assert.equal(g.live()[0].ms, 400);
      assert.equal(node.data.getParamVal('knx3/keyring-password'), c.password);
      g.live()[0].fn();
      const result = await g.w.GatewayKeyring.check();
      assert.equal(result, c.result);
      assert.equal(field.classList.contains('zm-invalid'), c.invalid);
    });
  }
});

test('file rows: chosen files are stored as their own bytes when their content is accepted', async (t) => {
  const MIB = 'IF-MIB DEFINITIONS ::=\n  BEGIN\n  IMPORTS x FROM y;\nEND\n';
  const cases = [
    { name: 'a MIB with BEGIN on the next line is accepted', protocol: 'snmp', key: 'snmp/mibFile', text: MIB, state: 'MIB loaded', removable: true },
    { name: 'a MIB without BEGIN is refused', protocol: 'snmp', key: 'snmp/mibFile', text: 'IF-MIB DEFINITIONS ::= SEQUENCE', alert: 'The selected file is not a valid MIB file.' },
    { name: 'a PFX (a DER sequence) is accepted', protocol: 'ocpp', key: 'ocpp/tlsCertPfx', bytes: Buffer.from([0x30, 0x82, 0x09, 0x1f, 0x02, 0x01, 0x03]), state: 'Certificate loaded', removable: true, params: { 'ocpp/securityProfile': '2' } },
    { name: 'a PEM file is not a PFX', protocol: 'ocpp', key: 'ocpp/tlsCertPfx', text: '-----BEGIN CERTIFICATE-----', alert: 'The selected file is not a valid PFX certificate.', params: { 'ocpp/securityProfile': '2' } },
    { name: 'a keyring keeps bytes that are not UTF-8', protocol: 'knx3', key: 'knx3/keysFile', bytes: Buffer.from([0x3c, 0xff, 0xfe, 0x00, 0x80, 0x3e]), state: 'Keyring loaded', params: { 'knx3/secure': 1 } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const g = await toolsPage();
      const node = g.open(g.add(Object.assign({ protocol: c.protocol }, c.params || {})));
      const bytes = c.bytes || Buffer.from(c.text);
      g.w.__files['/home/u/device file'] = 'data:application/octet-stream;base64,' + bytes.toString('base64');
      g.w.__choice = '/home/u/device file';
      const $row = g.$(`[zel-gw-file="${c.key}"]`);
      assert.equal($row.find('[zel-gw-role="file-state"]').text(), 'No file loaded');
      g.click('file-choose');
      // the choose promise and its store
      for (let i = 0; i < 3; i++) await g.settle();
      if (c.alert) {
        assert.deepEqual(Array.from(g.w.__alerts), [c.alert]);
        assert.ok(!node.data.getParamVal(c.key));
        return;
      }
      assert.equal(node.data.getParamVal(c.key), bytes.toString('base64'));
      assert.equal($row.find('[zel-gw-role="file-state"]').text(), c.state);
      assert.equal($row.find('[zel-gw-role="file-state"]').attr('title'), 'device file');
      if (c.removable) {
        const remove = $row.find('[zel-gw-role="file-remove"]');
        assert.equal(remove.prop('hidden'), false);
        remove[0].click();
        assert.equal(node.data.getParamVal(c.key), '');
        assert.equal($row.find('[zel-gw-role="file-state"]').text(), 'No file loaded');
        assert.equal(remove.prop('hidden'), true);
      }
    });
  }
});

test('a dropped MIB file is stored; a file the host cannot read changes nothing', async () => {
  const g = await toolsPage();
  const node = g.open(g.add({ protocol: 'snmp' }));
  const text = 'X DEFINITIONS ::= BEGIN END';
  const ok = await g.w.GatewayFiles.drop('snmp/mibFile', new g.w.File([text], 'x.mib'));
  assert.equal(ok, true);
  assert.equal(node.data.getParamVal('snmp/mibFile'), b64(text));
  g.w.__choice = '/home/u/gone.mib';
  assert.equal(await g.w.GatewayFiles.choose('snmp/mibFile'), false);
  assert.equal(node.data.getParamVal('snmp/mibFile'), b64(text));
  assert.ok(g.logs.warn.some((l) => l.includes('Failed to read MIB file: /home/u/gone.mib')));
});

// ---- OCPP -----------------------------------------------------------------------------------------------

test('OCPP password: 20 characters of the alphabet, bytes of 228 and above drawn again', async () => {
  const g = await toolsPage();
  const node = g.open(g.add({ protocol: 'ocpp', 'ocpp/securityProfile': '1' }));
  const draws = [];
  // first draw: the 28 biased bytes then 12 good ones; second draw: good ones
  g.w.__tools.random = (n) => {
    const first = draws.length === 0;
    const out = new Uint8Array(n);
    for (let i = 0; i < n; i++) out[i] = first && i < 28 ? 228 + i : (i * 7) % 228;
    draws.push(Array.from(out));
    return out;
  };
  g.click('ocpp-generate');
  const pw = node.data.getParamVal('ocpp/basicAuthPassword');
  assert.equal(pw.length, 20);
  assert.match(pw, /^[ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789]{20}$/);
  const alphabet = g.w.GatewayOcpp.ALPHABET;
  const expected = draws.flat().filter((b) => b < 228).slice(0, 20).map((b) => alphabet[b % 57]).join('');
  assert.equal(pw, expected);
  assert.equal(g.field('ocpp/basicAuthPassword').val(), pw);
});

test('OCPP rows follow the profile, the unknown-station flag, the authorisation mode and the versions', async (t) => {
  const cases = [
    { name: 'empty profile counts as 1', params: { 'ocpp/securityProfile': '' }, shown: ['ocpp-basic', 'ocpp-stations'] },
    { name: 'profile 0', params: { 'ocpp/securityProfile': '0', 'ocpp/allowUnknown': 'YES' }, shown: [] },
    { name: 'profile 2', params: { 'ocpp/securityProfile': '2', 'ocpp/allowUnknown': 'false' }, shown: ['ocpp-basic', 'ocpp-tls', 'ocpp-stations'] },
    { name: 'profile 3, listed tokens, 1.6 among the versions', params: { 'ocpp/securityProfile': '3', 'ocpp/allowUnknown': 'On', 'ocpp/authMode': 'listed', 'ocpp/versions': '2.0.1, 1.6' },
      shown: ['ocpp-tls', 'ocpp-client', 'ocpp-tokens', 'ocpp-meter'] },
  ];
  const ROWS = ['ocpp-basic', 'ocpp-tls', 'ocpp-client', 'ocpp-stations', 'ocpp-tokens', 'ocpp-meter'];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const g = await toolsPage();
      g.open(g.add(Object.assign({ protocol: 'ocpp', 'ocpp/versions': '2.0.1', 'ocpp/authMode': 'any' }, c.params)));
      const shown = ROWS.filter((r) => g.$(`.protocols[zel-manager-protocol="ocpp"] [zel-gw-row="${r}"]`).toArray().every((e) => !e.hidden));
      assert.deepEqual(shown, c.shown);
    });
  }
  await t.test('changing the profile in its select shows the client rows', async () => {
    const g = await toolsPage();
    g.open(g.add({ protocol: 'ocpp', 'ocpp/securityProfile': '1' }));
    g.choose(g.field('ocpp/securityProfile')[0], '3');
    assert.equal(g.$('[zel-gw-row="ocpp-client"]')[0].hidden, false);
    assert.equal(g.$('[zel-gw-row="ocpp-basic"]')[0].hidden, true);
  });
});

// ---- Matter --------------------------------------------------------------------------------------------

test('Matter pairing code groups', async (t) => {
  const g = await toolsPage();
  g.open(g.add({ protocol: 'matter' }));
  const cases = [
    { code: '34970112332', groups: ['3497', '011', '2332'] },
    { code: '749701123365521327694', groups: ['7497', '011', '2336', '55213', '27694'] },
    { code: '1234567', groups: ['1234567'] },
    { code: 'MT:Y.K9042C00KA0648G00', groups: ['MT:Y.K9042C00KA0648G00'] },
  ];
  for (const c of cases) await t.test(c.code, () => assert.deepEqual(Array.from(g.w.GatewayMatterCode.groups(c.code)), c.groups));
});

test('Matter code: Get QR and Reset QR over the logic channel, each answer shown and followed by ""', async () => {
  const g = await toolsPage();
  const node = g.open(g.add({ protocol: 'matter', 'matter/remote': 1, 'matter/ip': '127.0.0.1', 'matter/port': '8051', 'matter/apiKey': ' k ' }));
  const view = () => g.$('[zel-gw-role="matter-code"]');
  const answer = (command, message) => g.w.__handler({ ParameterID: '999997', value: JSON.stringify({ plugin: 'Matter', command,
    sender: 'ZEL_Logic', receiver: 'ZEL_Manager', message: b64(JSON.stringify(message)) }) });
  const request = (i) => { const e = JSON.parse(g.w.__sent[i]); return Object.assign(e, { parameters: JSON.parse(Buffer.from(e.parameters, 'base64').toString()) }); };
  assert.equal(g.$('[zel-gw-role="matter-save"]').prop('disabled'), true);

  g.click('matter-get');
  assert.equal(view().text(), 'Loading...');
  const r = request(0);
  assert.equal(r.plugin, 'Matter');
  assert.deepEqual(r.parameters, { cmd: 'get_qr', args: { gateway: String(node.data.UId), ip: '127.0.0.1', port: '8051', apiKey: ' k ' } });
  const png = 'data:image/png;base64,iVBORw0KGgo=';
  answer('qr', { qr: png, pairingCode: '34970112332' });
  assert.equal(node.data.getParamVal('matter/qr'), png);
  assert.equal(view().find('img').attr('src'), png);
  assert.equal(view().find('.gw-matter-pairing').text(), '3497 - 011 - 2332');
  assert.equal(g.$('[zel-gw-role="matter-save"]').prop('disabled'), false);
  assert.equal(g.w.__sent[1], '');

  // a picture that is no image URL is neither shown nor kept
  g.click('matter-get');
  answer('qr', { qr: 'javascript:alert(1)', pairingCode: '1234567' });
  assert.equal(node.data.getParamVal('matter/qr'), '');
  assert.equal(view().find('img').length, 0);
  assert.equal(view().text(), '1234567');

  // errors are text: a string, an object's message, or its JSON
  const errors = [[{ error: '<b>offline</b>' }, '<b>offline</b>'], [{ error: { message: 'no bridge' } }, 'no bridge'], [{ error: { code: 7 } }, '{"code":7}'],
    [{ message: 'odd <i>answer</i>' }, 'odd <i>answer</i>']];
  for (const [m, text] of errors) {
    g.click('matter-get');
    answer('status', m);
    assert.equal(view().find('.gw-matter-error').text(), text);
    assert.equal(view().find('b, i').length, 0);
  }

  g.click('matter-reset');
  assert.equal(request(g.w.__sent.length - 1).parameters.cmd, 'reset_qr');
  answer('reset', { reset: true });
  assert.equal(node.data.getParamVal('matter/qr'), '');
  assert.equal(node.data.getParamVal('matter/pairingCode'), '');
  assert.equal(g.$('[zel-gw-role="matter-reset"]').prop('disabled'), true);
  assert.equal(g.w.__sent[g.w.__sent.length - 1], '');
});

test('Matter code without a connection: the connection message and nothing sent', async () => {
  const g = await toolsPage();
  g.w.__connected = false;
  g.open(g.add({ protocol: 'matter' }));
  g.click('matter-get');
  assert.deepEqual(Array.from(g.w.__alerts), ['A server connection is required to use this function!']);
  assert.equal(g.w.__sent.length, 0);
  assert.notEqual(g.$('[zel-gw-role="matter-code"]').text(), 'Loading...');
});

// ---- BroadLink ---------------------------------------------------------------------------------------

async function broadlinkPage(params = {}) {
  const g = await toolsPage();
  g.w.__tools.connected = () => g.w.__connected !== false;
  g.w.__tools.random = (n) => new Uint8Array(n).map((_, i) => i * 5);
  g.w.__tools.confirm = (text) => { g.w.__alerts.push('confirm: ' + text); return Promise.resolve(true); };
  const node = g.open(g.add(Object.assign({ protocol: 'broadlinkir', name: 'Living room', 'broadlinkir/ip': '127.0.0.1', 'broadlinkir/mac': 'AA:BB:CC:00:11:22' }, params)));
  const requests = () => Array.from(g.w.__sent, String).filter((t) => t.startsWith('{')).map((t) => {
    const e = JSON.parse(t);
    return JSON.parse(Buffer.from(e.parameters, 'base64').toString());
  });
  const answer = (command, message, extra = {}) => g.w.__handler({ ParameterID: '999997', value: JSON.stringify(Object.assign({ plugin: 'BroadLink_Manager', command,
    sender: 'ZEL_Logic', receiver: 'ZEL_Manager', message: b64(JSON.stringify(message)) }, extra)) });
  const mirror = () => JSON.parse(node.data.getParamVal('broadlinkir/codes'));
  const role = (r) => g.$(`.protocols[zel-manager-protocol="broadlinkir"] [zel-gw-role="${r}"]`);
  return Object.assign(g, { node, requests, answer, mirror, role });
}

test('BroadLink: opening asks "list" quietly; an empty list while the mirror holds codes sends them back with "import"', async () => {
  const codes = [{ name: 'TV power', code: 'JgBQ' }, { name: 'Vol +', code: 'JgBR' }, { name: 'Vol -', code: 'JgBS' }];
  const g = await broadlinkPage({ 'broadlinkir/codes': JSON.stringify(codes) });
  const [list] = g.requests();
  assert.equal(list.cmd, 'list');
  assert.deepEqual(Object.keys(list.args), ['gateway', 'ip', 'mac', 'gatewayName', 'client']);
  assert.equal(list.args.gatewayName, 'Living room');
  assert.match(list.args.client, /^[0-9a-z]{8}$/);
  assert.equal(g.live().length, 0, 'a quiet call starts no timer');
  assert.deepEqual(Array.from(g.role('bl-codes').find('.gw-bl-code-name').toArray(), (e) => e.value), ['TV power', 'Vol +', 'Vol -']);
  g.answer('list', { success: true, codes: [] });
  const sent = g.requests();
  assert.equal(sent[1].cmd, 'import');
  assert.deepEqual(sent[1].args.codes, codes);
  assert.deepEqual(g.mirror(), codes, 'the mirror is kept');
  assert.equal(g.w.__sent.filter((t) => t === '').length, 1, 'an answer without seq is acknowledged with ""');
});

test('BroadLink: a re-sent (session, seq) is acknowledged again and not applied', async () => {
  const g = await broadlinkPage();
  g.answer('list', { codes: [{ name: 'A', code: '1' }] }, { session: 's1', seq: 4 });
  g.answer('list', { codes: [{ name: 'A', code: '1' }, { name: 'B', code: '2' }] }, { session: 's1', seq: 4 });
  assert.deepEqual(g.mirror().map((c) => c.name), ['A']);
  g.answer('list', { codes: [{ name: 'A', code: '1' }, { name: 'C', code: '3' }] }, { session: 's2', seq: 4 });
  assert.deepEqual(g.mirror().map((c) => c.name), ['A', 'C']);
  assert.deepEqual(g.requests().filter((r) => r.cmd === 'ack').map((r) => r.args.seq), [4, 4, 4]);
});

test('BroadLink: a rename reaches the scenarios only once the list shows the new name and not the old one', async () => {
  const g = await broadlinkPage({ 'broadlinkir/codes': JSON.stringify([{ name: 'TV power', code: 'x' }]) });
  const scenario = g.app.addComponent({ type: 'label', name: 'TV power', 'broadlinkir/code': 'TV power' });
  if (scenario.data.setParamVal('gateway', g.node) !== 0) scenario.data.addParamVal('gateway', g.node);
  const other = g.app.addComponent({ type: 'label', name: 'TV power', 'broadlinkir/code': 'TV power' });
  const bedroom = g.add({ protocol: 'broadlinkir', name: 'Bedroom' });
  if (other.data.setParamVal('gateway', bedroom) !== 0) other.data.addParamVal('gateway', bedroom);
  const $name = g.role('bl-codes').find('.gw-bl-code-name');
  $name.val('TV on/off');
  g.key($name[0], 'Enter');
  const rename = g.requests().pop();
  assert.deepEqual([rename.cmd, rename.args.name, rename.args.newName], ['rename', 'TV power', 'TV on/off']);
  assert.equal(g.live()[0].ms, 8000);
  g.answer('rename', { success: true });
  assert.equal(scenario.data.getParamVal('name'), 'TV power', 'not yet');
  g.answer('list', { codes: [{ name: 'TV power', code: 'x' }, { name: 'TV on/off', code: 'x' }] });
  assert.equal(scenario.data.getParamVal('name'), 'TV power', 'the old name is still listed');
  g.answer('list', { codes: [{ name: 'TV on/off', code: 'x' }] });
  assert.equal(scenario.data.getParamVal('name'), 'TV on/off');
  assert.equal(scenario.data.getParamVal('broadlinkir/code'), 'TV on/off');
  assert.equal(other.data.getParamVal('name'), 'TV power', 'a scenario of another gateway stays');
});

test('BroadLink: commands and their answers in the panel', async (t) => {
  await t.test('without an IP address only Discover goes out', async () => {
    const g = await broadlinkPage({ 'broadlinkir/ip': '' });
    g.role('bl-name').val('TV power');
    g.role('bl-learn')[0].click();
    assert.equal(g.role('bl-message').text(), 'Set the IP address of the BroadLink device first (or use Discover).');
    assert.deepEqual(g.requests(), []);
    g.role('bl-discover')[0].click();
    assert.equal(g.requests()[0].cmd, 'discover');
    assert.equal(g.role('bl-devices').text(), 'Searching... (5s)');
    assert.equal(g.live()[0].ms, 12000);
  });
  await t.test('discovered devices are text; Use fills the address; the own MAC is bold', async () => {
    const g = await broadlinkPage({ name: '', 'broadlinkir/ip': '' });
    g.role('bl-discover')[0].click();
    g.answer('discover', { devices: [{ ip: '127.0.0.7', mac: 'aa:bb:cc:00:11:22', model: 'RM4 <b>mini</b>', name: 'Hall <img src=x>' },
      { ip: '127.0.0.8', mac: 'aa:bb:cc:00:11:99', model: 'RM4', name: 'Bed' }] });
    assert.equal(g.live().length, 0, 'the answer stops the no-reply timer');
    const rows = g.role('bl-devices').find('tbody tr');
    assert.equal(rows.length, 2);
    assert.equal(rows.eq(0).find('td').eq(2).text(), 'RM4 <b>mini</b>');
    assert.equal(g.role('bl-devices').find('b, img').length, 0);
    assert.ok(rows.eq(0).hasClass('gw-bl-own'));
    assert.ok(!rows.eq(1).hasClass('gw-bl-own'));
    rows.eq(1).find('button')[0].click();
    assert.equal(g.node.data.getParamVal('broadlinkir/ip'), '127.0.0.8');
    assert.equal(g.node.data.getParamVal('broadlinkir/mac'), 'aa:bb:cc:00:11:99');
    assert.equal(g.field('broadlinkir/ip').val(), '127.0.0.8');
    g.answer('discover', { devices: [], note: 'Use the <i>same</i> network' });
    assert.equal(g.role('bl-devices').text(), 'Use the <i>same</i> network');
  });
  await t.test('learn: waiting shows Cancel, the end lists the codes and empties the name', async () => {
    const g = await broadlinkPage();
    g.role('bl-name').val('Vol +');
    g.key(g.role('bl-name')[0], 'Enter');
    assert.deepEqual([g.requests().pop().cmd, g.requests().pop().args.name], ['learn', 'Vol +']);
    g.answer('learn', { stage: 'waiting', timeout: 30, name: 'Vol +' });
    assert.equal(g.role('bl-cancel').prop('hidden'), false);
    assert.match(g.role('bl-message').text(), /Point the remote at the BroadLink and press the button \(30 s\): Vol \+/);
    g.answer('learn', { stage: 'done', name: 'Vol +', codes: [{ name: 'Vol +', code: 'JgB' }] });
    assert.equal(g.role('bl-cancel').prop('hidden'), true);
    assert.match(g.role('bl-message').text(), /^Learned Vol \+\. Type the next name and press Learn again\.$/);
    assert.equal(g.role('bl-name').val(), '');
    assert.deepEqual(g.mirror(), [{ name: 'Vol +', code: 'JgB' }]);
    g.answer('learn', { success: false });
    assert.equal(g.role('bl-message').text(), 'Learning failed');
  });
  await t.test('no answer: the no-reply message and the pending rename forgotten', async () => {
    const g = await broadlinkPage({ 'broadlinkir/codes': JSON.stringify([{ name: 'A', code: '1' }]) });
    const $name = g.role('bl-codes').find('.gw-bl-code-name');
    $name.val('B');
    g.key($name[0], 'Enter');
    g.live()[0].fn();
    assert.match(g.role('bl-message').text(), /did not answer/);
    assert.equal(g.w.GatewayBroadLink.pending.rename, undefined);
  });
  await t.test('test and delete a code; an empty list says so', async () => {
    const g = await broadlinkPage({ 'broadlinkir/codes': JSON.stringify([{ name: 'A <b>', code: '1' }]) });
    g.role('bl-codes').find('.gw-bl-test')[0].click();
    assert.deepEqual([g.requests().pop().cmd, g.requests().pop().args.name], ['send', 'A <b>']);
    g.answer('send', { success: true, name: 'A <b>' });
    assert.equal(g.role('bl-message').text(), 'Sent A <b>');
    g.role('bl-codes').find('.gw-bl-delete')[0].click();
    await g.settle();
    assert.ok(g.w.__alerts.includes('confirm: Delete "A <b>"?'));
    assert.equal(g.requests().pop().cmd, 'delete');
    g.answer('delete', { success: true, codes: [] });
    assert.equal(g.role('bl-codes').text(), 'No IR code learned yet');
  });
});

// ---- BroadLink: Create Components ------------------------------------------------------------------

const MAC = 'aa:bb:cc:00:11:22';
const leaf = (key, name) => ({ type: 'switch', name, 'broadlinkir/key': key, 'broadlinkir/code': name });

// A gateway whose earlier creation left a group "Living IR" (keyed by the MAC) with "TV" holding two
// scenarios, and a third scenario the server no longer has.
async function creationPage() {
  const g = await broadlinkPage();
  g.w.__loader = [];
  g.w.__infos = [];
  Object.assign(g.w.__tools, {
    loader: { show: (cancel) => { g.w.__loader.push('show'); g.w.__cancel = cancel; }, progress: (p, t) => g.w.__loader.push([p, t]), hide: () => g.w.__loader.push('hide') },
    info: (t) => g.w.__infos.push(t),
    embedded: (type) => g.w.componentTypes.has(type),
  });
  const root = g.model.getComponentsRoot();
  const add = (spec, parent) => {
    const n = g.app.addComponent({ type: spec.type, name: spec.name }, parent);
    for (const [k, v] of Object.entries(spec)) if (k !== 'type' && n.data.setParamVal(k, v) !== 0) n.data.addParamVal(k, v);
    return n;
  };
  const top = add({ type: 'group', name: 'Living IR', 'broadlinkir/key': MAC }, root);
  const tv = add({ type: 'group', name: 'TV', 'broadlinkir/key': MAC + '/TV' }, top);
  add(leaf('k1', 'TV power'), tv);
  add(leaf('k2', 'Vol +'), tv);
  add(leaf('k3', 'Old code'), tv);
  g.w.__sent.length = 0;
  const names = (n) => Array.from(n.children, (c) => (c.children.length ? { [c.data.getParamVal('name')]: names(c) } : c.data.getParamVal('name')));
  const client = g.w.GatewayBroadLink.client;
  const part = (n, nodes) => g.answer('create_component', { part: n, nodes }, { client });
  return Object.assign(g, { top, tv, names, client, part, start: () => g.role('bl-create')[0].click() });
}

const answerTree = (extra) => [{ type: 'group', name: 'IR blaster', nodes: [{ type: 'group', name: 'TV', nodes: [leaf('k1', 'TV power'), leaf('k2', 'Volume up')] }].concat(extra || []) }];

test('BroadLink Create Components: parts fill the keyed groups and scenarios, the end removes what no part touched', async () => {
  const g = await creationPage();
  g.start();
  assert.deepEqual(g.requests().map((r) => r.cmd), ['create_components']);
  assert.equal(g.requests()[0].args.client, g.client);
  assert.deepEqual(Array.from(g.w.__loader), ['show']);
  assert.deepEqual(g.live().map((t) => t.ms), [60000], 'the creation time-out runs, not the 8 s one');
  g.answer('log', { message: 'codes (1/2)' });
  assert.deepEqual(JSON.parse(JSON.stringify(g.w.__loader[1])), [50, 'codes (1/2)']);
  g.part(1, answerTree());
  g.part(2, [{ type: 'group', name: 'IR blaster', nodes: [{ type: 'group', name: 'Fan', nodes: [leaf('k4', 'Fan on')] }] }]);
  g.answer('done', { parts: 2 }, { client: g.client });
  const root = g.model.getComponentsRoot();
  assert.deepEqual(g.names(g.top), [{ TV: ['TV power', 'Volume up'] }, { Fan: ['Fan on'] }]);
  assert.equal(g.top.data.getParamVal('name'), 'Living IR', 'a group found by its key keeps its name');
  assert.equal(root.children.filter((n) => n.data.getParamVal('name') === 'IR blaster').length, 0);
  assert.equal(g.role('bl-message').text(), 'Scenarios: 1 added, 1 renamed, 1 removed');
  assert.deepEqual(Array.from(g.w.__loader).slice(-1), ['hide']);
  assert.deepEqual(g.live(), [], 'no timer is left');
  assert.deepEqual(Array.from(g.w.__infos), []);
  // the same answers again: nothing to do
  g.start();
  g.part(1, answerTree());
  g.part(2, [{ type: 'group', name: 'IR blaster', nodes: [{ type: 'group', name: 'Fan', nodes: [leaf('k4', 'Fan on')] }] }]);
  g.answer('done', { parts: 2 }, { client: g.client });
  assert.equal(g.role('bl-message').text(), 'Scenarios: up to date');
});

test('BroadLink Create Components: the ends of a creation', async (t) => {
  const cases = [
    { name: 'a missing part removes nothing and reports it', run: (g) => { g.part(1, answerTree()); g.answer('done', { parts: 2 }, { client: g.client }); },
      message: 'Scenarios: 1 renamed', info: /missing parts: 2\/2/, kept: ['TV power', 'Volume up', 'Old code'] },
    { name: 'another page\'s answers are ignored', run: (g) => { g.part(1, answerTree()); g.answer('done', { parts: 1 }, { client: 'zzzzzzzz' }); },
      creating: true, kept: ['TV power', 'Volume up', 'Old code'] },
    { name: 'a cancelled creation ignores what comes', run: (g) => { g.w.__cancel(); g.part(1, answerTree()); g.answer('done', { parts: 1 }, { client: g.client }); },
      kept: ['TV power', 'Vol +', 'Old code'] },
    { name: 'an error stops it with its message', run: (g) => g.answer('error', { message: 'blaster <b>busy</b>' }, { client: g.client }),
      alert: 'blaster <b>busy</b>', kept: ['TV power', 'Vol +', 'Old code'] },
    { name: 'an error without a message', run: (g) => g.answer('error', {}, { client: g.client }),
      alert: 'BroadLink component creation failed', kept: ['TV power', 'Vol +', 'Old code'] },
    { name: 'silence runs out after 60 s', run: (g) => g.live().find((x) => x.ms === 60000).fn(),
      alert: 'No response from Vantrel\'s BroadLink plugin. Verify that Vantrel is up to date and running, then try again.', kept: ['TV power', 'Vol +', 'Old code'] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const g = await creationPage();
      g.start();
      c.run(g);
      assert.equal(!!g.w.GatewayBroadLink.creation, !!c.creating);
      assert.deepEqual(g.names(g.tv), c.kept);
      if (c.message) assert.equal(g.role('bl-message').text(), c.message);
      if (c.info) assert.match(g.w.__infos.join('\n'), c.info);
      if (c.alert) assert.equal(g.w.__alerts[g.w.__alerts.length - 1], c.alert);
    });
  }
});
