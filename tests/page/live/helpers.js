'use strict';
// The boot page with the Components tab mounted over a small project (a group "Hall" holding the
// switch "Lamp", a switch "Door" at the root), and helpers that play the host's connection states
// and parameter frames.
const { mainWindowPage, plainTypes } = require('../bootpage');
const { settle } = require('../harness');

const { types: TYPES, files: FILES } = plainTypes(['switch', 'group']);

const plain = (v) => JSON.parse(JSON.stringify(v));

function livePage(options = {}) {
  const p = mainWindowPage({ types: TYPES.map((t) => t.id), files: FILES, ...options });
  const w = p.w;
  p.add = p.build;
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
