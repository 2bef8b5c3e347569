'use strict';
// The required-field rules of the described types, checked on components built by the real types
// (the folders scripts/gen-types.mjs makes) with the shipped declarations/requiredFields.json.
const test = require('node:test');
const assert = require('node:assert/strict');
const { describedRulesPage } = require('./harness');
const { panelsPage } = require('../panels/helpers');

const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

test('the new types\' rules: a fresh component names what it lacks, typed values clear it, bad ones are named', async () => {
  const p = await describedRulesPage(panelsPage);
  const w = p.w;
  const add = (params) => {
    const n = p.app.addComponent(params, p.model.getComponentsRoot());
    assert.ok(n, JSON.stringify(params));
    return n;
  };
  const timer = add({ type: 'timer' });
  const dealer = add({ type: 'access_control_dealer' });
  const lamp = add({ type: 'switch' });
  const video = p.app.addGateway({ name: 'Cameras', protocol: 'video' });
  const cases = [
    { type: 'sip-client', want: ['SIP server: Required', 'User name: Required', 'Password: Required'] },
    { type: 'sip-client', params: { 'gui/server': '127.0.0.1', 'gui/user': 'door' }, want: ['Password: Required'] },
    { type: 'sip-client', params: { 'gui/server': '127.0.0.1', 'gui/user': 'door', 'gui/password': 'x' }, want: [] },
    { type: 'ipcameraimage', params: { 'gui/imagepath': 'http://' }, want: ['Image address: Invalid URL'] },
    { type: 'ipcameraimage', params: { 'gui/imagepath': 'http://127.0.0.1/snap.jpg' }, want: [] },
    { type: 'ipcamera', params: { gateway: video.data.UId, 'video/stream-url': '' }, want: ['Stream URL: Required'] },
    { type: 'satelIntegra', params: { 'gui/ip': '0.0.0.0' }, want: ['IP address: Required', 'Security PIN: Required'] },
    { type: 'satelIntegra', params: { 'gui/ip': '127.0.0.1', 'gui/port': 0, 'gui/usercode': '1234' }, want: ['Port: Out of range'] },
    { type: 'weatherstation', params: { 'gui/latitude': 'north' }, want: ['Latitude: Not a number'] },
    { type: 'weatherstation', want: [] },
    { type: 'access_control_guest', want: ['Manager: Required'] },
    { type: 'access_control_guest', params: { 'gui/dealer': String(lamp.data.UId) }, want: ['Manager: Wrong component type'] },
    { type: 'access_control_guest', params: { 'gui/dealer': String(dealer.data.UId) }, want: [] },
    { type: 'timereditor', params: { 'gui/timer': String(timer.data.UId) }, want: [] },
    { type: 'timereditor', params: { 'gui/timer': '4711' }, want: ['Timer: Linked component removed'] },
    { type: 'openai', want: ['OpenAI API key: Required'] },
    { type: 'remotecontrol', want: ['Multimedia components: Required'], level: 'warning' },
  ];
  for (const c of cases) {
    const n = add(Object.assign({ type: c.type }, c.params || {}));
    const issues = plain(w.rf.check(n.data));
    assert.deepEqual(issues.map((i) => w.rf.issueText(i)), c.want, `${c.type} ${JSON.stringify(c.params || {})}`);
    if (c.level) assert.equal(issues[0].level, c.level, c.type);
  }
});
