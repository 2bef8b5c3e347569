'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { JSDOM } = require('jsdom');
const { importPage } = require('./helpers');

// A small project: a group "Ground Floor" holding a tagged switch, a tagged info-color and an untagged slider.
async function project() {
  const p = await importPage();
  const gw = p.w.application.addGateway({ protocol: 'knx', name: 'Knx' });
  const g = p.add('group', { name: 'Ground Floor' });
  const sw = p.add('switch', { name: 'Lamp 1', tags: 'Mqtt', gateway: gw }, g);
  const ic = p.add('info-color', { name: 'Door', tags: 'Other, mqtt', gateway: gw }, g);
  p.add('slider', { name: 'Dimmer', gateway: gw }, g);
  p.open('parsers/mqtt/export.js');
  p.set('mqtt-broker', '127.0.0.1');
  p.set('mqtt-license', 'AB12');
  return Object.assign(p, { sw, ic, g });
}

const cdata = (doc, sel) => [...doc.querySelectorAll(sel)].map((e) => e.textContent);

test('the JSON and XML files: records of the tagged components, topics, the bridge settings', async () => {
  const p = await project();
  p.set('mqtt-user', 'bridge');
  p.set('mqtt-password', 'pa]]>ss\u0001');
  p.set('mqtt-server-user', 'admin');
  p.set('mqtt-server-password', 'secret');
  p.w.jQuery('#mqtt-tls').prop('checked', true);
  await p.pick('mqtt-json', '/home/u/out');
  await p.pick('mqtt-xml', '/home/u/out.xml');
  p.ok();
  assert.equal(p.dialog().length, 0);
  assert.deepEqual(p.alerts, ['Files written:\n/home/u/out.json\n/home/u/out.xml']);
  const json = JSON.parse(p.host.files.get('/home/u/out.json'));
  const sw = String(p.sw.data.UId), ic = String(p.ic.data.UId);
  assert.deepEqual(json['mqtt-parameters'].uids, [sw, ic]);
  assert.deepEqual(json['mqtt-parameters'][sw], { type: 'switch', parentname: 'Ground Floor', fullname: 'Ground Floor/Lamp 1',
    name: 'Lamp 1', mid: 'Knx', did: 'switch', topic: 'AB12/%ACTION%/component/ground_floor/lamp_1/%ACTION%',
    actions: ['rd', 'rs', 'wr', 'ev'], values: { type: 'byte', min: 0, max: 1, descriptions: { 0: 'Off', 1: 'On' } } });
  assert.deepEqual(json['mqtt-parameters'][ic].actions, ['rd', 'rs', 'ev']);
  assert.deepEqual(json['mqtt-info'], { scopes: ['read', 'response', 'write', 'event'], client: 'client.AB12', host: '127.0.0.1',
    port: 1883, tls: true, tls_version: '1', ca: '', use_auth: true, user: 'bridge', password: 'pa]]>ss\u0001', topic_prefix: '' });
  assert.equal(json.info.version, '1.6.2');

  const xml = p.host.files.get('/home/u/out.xml');
  assert.ok(!/\u0001/.test(xml), 'a character XML forbids is removed');
  const doc = new JSDOM(xml, { contentType: 'application/xml' }).window.document;
  assert.equal(doc.getElementsByTagName('parsererror').length, 0);
  assert.deepEqual(cdata(doc, 'mqtt > password'), ['pa]]>ss'], '"]]>" parses back');
  assert.deepEqual(cdata(doc, 'mqtt > certificate_path'), ['/etc/ssl/certs/ca-certificates.crt']);
  assert.deepEqual(cdata(doc, 'mqtt > host'), ['127.0.0.1']);
  assert.deepEqual(cdata(doc, 'zel > user'), ['admin']);
  assert.deepEqual(cdata(doc, 'zel > parameters'), [`${sw},${ic}`]);
  assert.deepEqual([...doc.querySelectorAll('zel > map > topic')].map((t) => [t.getAttribute('id'), t.textContent]), [
    [sw, '/%ACTION%/component/ground_floor/lamp_1/%ACTION%'], [ic, '/%ACTION%/component/ground_floor/door/%ACTION%']]);
});

test('topics by hierarchy and double action; only the chosen files are written', async () => {
  const cases = [
    { name: 'hierarchy, double action, prefix', prefix: 'home', hierarchy: true, double: true, topic: 'home/%ACTION%/ground_floor/lamp_1/%ACTION%', map: '%ACTION%/ground_floor/lamp_1/%ACTION%' },
    { name: 'hierarchy, single action', prefix: 'home', hierarchy: true, double: false, topic: 'home/ground_floor/lamp_1/%ACTION%', map: 'ground_floor/lamp_1/%ACTION%' },
    { name: 'no hierarchy, single action, no prefix', prefix: '', hierarchy: false, double: false, topic: 'AB12/component/ground_floor/lamp_1/%ACTION%', map: '/component/ground_floor/lamp_1/%ACTION%' },
  ];
  for (const c of cases) {
    const p = await project();
    p.set('mqtt-prefix', c.prefix);
    p.w.jQuery('#mqtt-hierarchy').prop('checked', c.hierarchy);
    p.w.jQuery('#mqtt-double').prop('checked', c.double).trigger('change');
    assert.equal(p.w.jQuery('#mqtt-topic').val(), c.double ? '%ACTION%/component/%ACTION%' : 'component/%ACTION%', c.name);
    await p.pick('mqtt-xml', '/home/u/only.xml');
    const before = new Set(p.host.files.keys());
    p.ok();
    const added = [...p.host.files.keys()].filter((k) => !before.has(k));
    assert.deepEqual(added, ['/home/u/only.xml'], c.name + ': only the XML file');
    assert.match(p.alerts[0], /the bridge will not log in/, c.name + ': the empty server login is pointed out');
    const doc = new JSDOM(p.host.files.get('/home/u/only.xml'), { contentType: 'application/xml' }).window.document;
    assert.equal(doc.querySelector('zel > map > topic').textContent, c.map, c.name);
    assert.equal(doc.querySelector('mqtt > topic_prefix').textContent, c.prefix, c.name);
    assert.equal(doc.querySelector('mqtt > user'), null, c.name + ': no login without user and password');
    assert.equal(p.w.mqttExportTopic({ topic_prefix: c.prefix, license_id: 'AB12', components_hierarchy: c.hierarchy, double_action: c.double }, 'Ground Floor/Lamp 1'), c.topic);
  }
});

test('settings faults keep the dialog and write nothing', async () => {
  const cases = [
    { name: 'no broker', set: { 'mqtt-broker': '' }, alert: /broker url/ },
    { name: 'a "#" in the prefix', set: { 'mqtt-prefix': 'home/#' }, alert: /"#" or "\+"/ },
    { name: 'a "+" prefix', set: { 'mqtt-prefix': '+' }, alert: /"#" or "\+"/ },
    { name: 'a leading "/"', set: { 'mqtt-prefix': '/home' }, alert: /no \/ begin or end/ },
    { name: 'port 0', set: { 'mqtt-port': '0' }, alert: /Invalid broker port/ },
  ];
  const q = await project();
  q.ok();
  assert.match(q.alerts[0], /at least one output file/, 'no file chosen');
  assert.equal(q.dialog().length, 1);
  await q.pick('mqtt-json', '/home/u/x.json');
  for (const c of cases) {
    q.set('mqtt-broker', '127.0.0.1'); q.set('mqtt-prefix', ''); q.set('mqtt-port', '1883');
    for (const [k, v] of Object.entries(c.set)) q.set(k, v);
    q.alerts.length = 0;
    q.ok();
    assert.equal(q.alerts.length, 1, c.name);
    assert.match(q.alerts[0], c.alert, c.name);
    assert.equal(q.host.files.has('/home/u/x.json'), false, c.name);
    assert.equal(q.dialog().length, 1, c.name);
  }
});

test('settings save without any password; an old file\'s client_password is read', async () => {
  const p = await project();
  p.set('mqtt-user', 'bridge');
  p.set('mqtt-password', 'hunter2');
  p.set('mqtt-server-password', 'secret');
  p.set('mqtt-tags', 'Mqtt,Light');
  p.picks.push('/home/u/settings');
  p.w.jQuery('#mqtt-save').trigger('click');
  await new Promise((r) => setTimeout(r, 20));
  const text = p.host.files.get('/home/u/settings.json');
  assert.ok(text, 'saved with ".json" appended');
  assert.ok(!/hunter2|secret|password/.test(text), 'no password in the settings file');
  const saved = JSON.parse(text);
  assert.equal(saved.client_user, 'bridge');
  assert.equal(saved.tags, 'Mqtt,Light');
  assert.equal(saved.broker_address, '127.0.0.1');

  const q = await project();
  q.file('/home/u/old.json', JSON.stringify({ ...saved, client_password: 'from-old-file', broker_port: 8883, use_tls: 'true', double_action: false }));
  q.picks.push('/home/u/old.json');
  q.w.jQuery('#mqtt-load').trigger('click');
  await new Promise((r) => setTimeout(r, 20));
  assert.equal(q.w.jQuery('#mqtt-password').val(), 'from-old-file');
  assert.equal(q.w.jQuery('#mqtt-password').attr('type'), 'password', 'the password field is masked');
  assert.equal(q.w.jQuery('#mqtt-port').val(), '8883');
  assert.equal(q.w.jQuery('#mqtt-tls').prop('checked'), true);
  assert.equal(q.w.jQuery('#mqtt-topic').val(), 'component/%ACTION%');
  assert.equal(q.w.jQuery('#mqtt-tags').val(), 'Mqtt,Light');

  // the presets fill the broker, never a public one
  const presets = q.w.jQuery('.mqtt-preset');
  assert.equal(presets.length, 2);
  presets.eq(1).trigger('click');
  assert.equal(q.w.jQuery('#mqtt-broker').val(), 'localhost');
  assert.equal(q.w.jQuery('#mqtt-tls').prop('checked'), true);
});
