'use strict';
// Live values on the boot page: the real shim, server object, model and start-up wiring over the
// test host; connection states and parameter frames are played as the host sends them.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('../bootpage');
const { settle, DIST } = require('../harness');

const BODY = /<body>([\s\S]*)<\/body>/.exec(fs.readFileSync(path.join(DIST, 'index.html'), 'utf8'))[1]
  .replace(/<script[\s\S]*?<\/script>/g, '');
const HTML = `<!DOCTYPE html><html><head></head><body>${BODY}</body></html>`;
const TYPES = [
  { id: 'switch', folder: 'switch', define: false, panel: null },
  { id: 'group', folder: 'group', define: false, panel: null },
];
const INIT = 'function onInitComponent(c) { onInitMainframeComponent(c); }';
const FILES = {
  'components/types.json': JSON.stringify(TYPES),
  'components/switch/init.js': INIT,
  'components/group/init.js': INIT,
};

const plain = (v) => JSON.parse(JSON.stringify(v));

// A page with a group "Hall" (UId 11) holding a switch "Lamp" (UId 12), and a recorder of the
// live-value topics.
function livePage() {
  const p = startPage({ html: HTML, types: TYPES.map((t) => t.id), files: FILES });
  const w = p.window;
  const m = w.zelManager;
  w.eval('zelStartMainWindow()');
  const types = w.eval('componentTypes');
  w.View.start({ model: () => w.zelManager, types, mode: w.AppMode, library: [] });
  w.application.views.start();
  w.application.views.reset();
  p.add = (type, name, parent) => {
    const n = types.build(type, parent);
    n.data.setParamVal('name', name);
    return n;
  };
  const hall = p.add('group', 'Hall');
  const lamp = p.add('switch', 'Lamp');
  p.hall = hall; p.lamp = lamp;
  p.published = [];
  w.jQuery.subscribe(w.Topics.VIEW_COMPONENTS_LIVE_VALUE, (e, node, value, event) => {
    p.published.push({ uid: String(node.data.UId), value, scope: event.frameScope });
  });
  w.jQuery.subscribe(w.Topics.VIEW_COMPONENTS_LIVE_HIDE, () => p.published.push('hide'));
  p.connect = async () => {
    w.QT.zel.connect('127.0.0.1', '18000', 'admin', 'pw', () => {});
    await settle();
    p.host.emit('zel://connection', { connection: 'Connection Ready' });
  };
  p.frame = (uid, value, scope = 'Physical') => p.host.emit('zel://parameter', { ParameterID: String(uid), value, frameScope: scope });
  p.m = m;
  return p;
}

test('live values: nothing is kept before the connection, values arrive after it, disconnect forgets them', async () => {
  const p = livePage();
  const w = p.window;
  const uid = String(p.lamp.data.UId);
  p.frame(uid, '1');
  assert.equal(w.LiveValues.value(uid), undefined, 'dropped while disconnected');
  assert.equal(w.LiveValues.connected(), false);
  await p.connect();
  assert.equal(w.LiveValues.connected(), true);
  p.frame(uid, '1');
  assert.equal(w.LiveValues.value(uid).value, '1');
  assert.deepEqual(plain(p.published), [{ uid, value: '1', scope: 'Physical' }]);
  w.QT.zel.disconnect();
  assert.equal(w.LiveValues.value(uid), undefined);
  assert.deepEqual(plain(p.published.at(-1)), 'hide');
  p.frame(uid, '0');
  assert.equal(p.published.length, 2);
});
