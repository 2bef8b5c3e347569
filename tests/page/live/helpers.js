'use strict';
// The boot page with the Components tab mounted over a small project (a group "Hall" holding the
// switch "Lamp", a switch "Door" at the root), and helpers that play the host's connection states
// and parameter frames.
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

function livePage(options = {}) {
  const p = startPage({ html: HTML, types: TYPES.map((t) => t.id), files: FILES, ...options });
  const w = p.window;
  w.eval('zelStartMainWindow()');
  const types = w.eval('componentTypes');
  w.View.start({ model: () => w.zelManager, types, mode: w.AppMode, library: [] });
  w.application.views.start();
  w.application.views.reset();
  p.w = w;
  p.m = w.zelManager;
  p.add = (type, name, parent) => {
    const n = types.build(type, parent);
    n.data.setParamVal('name', name);
    return n;
  };
  p.hall = p.add('group', 'Hall');
  p.lamp = p.add('switch', 'Lamp', p.hall);
  p.door = p.add('switch', 'Door');
  p.uid = (n) => String(n.data.UId);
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
  p.asked = () => p.host.invoked('zel_query_parameter_value').map((i) => String(i.args.uid));
  p.sent = () => p.host.invoked('zel_send_parameter_value').map((i) => plain(i.args));
  return p;
}

module.exports = { livePage, plain, settle };
