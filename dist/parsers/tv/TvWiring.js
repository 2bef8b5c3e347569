// Trees the server's logic service describes, built by name path, and the wiring of a television's
// parts: the remote control shows the media component, the key pad drives the keys, the media
// component opens the pad, source and app nodes are listed on the main component. Answers are
// outside text: only embedded types are built, keys that reach a prototype are dropped, names are
// kept as text.
//
// build(nodes, parent, env) -> {refs: {reference: node}, made: [node]}
//   env: {app (addComponent), embedded(type) -> bool, log(level, ...), path: names down to `parent`
//         (default: read from the tree), each(answerNode, node, parent, path): after a node is built}
// wire(refs, env) with env.icons(setName, column, row) -> an icon record, or nothing
// sources(made, main, find(uid)): source and app nodes listed on the main component
var TvWiring = (function () {
  'use strict';

  var UNSAFE = ['__proto__', 'constructor', 'prototype'];
  // never taken from an answer: the model gives them, or they are the builder's own
  var OWN = ['nodes', 'reference', 'checkUserData', 'UId', 'UUID', 'parentUId', 'parentUid'];
  // the key pad's links to the remembered keys, and the keys' icons on "ZELIcons 2"
  var PAD = [['gui/up', 'up'], ['gui/down', 'down'], ['gui/left', 'left'], ['gui/right', 'right'], ['gui/ok', 'home'],
    ['gui/f4', 'home'], ['gui/f1', 'off'], ['gui/f2', 'back'], ['gui/f3', 'mute']];
  var KEY_ICONS = { off: [1, 14], back: [10, 10], mute: [4, 9], home: [12, 0] };
  var LISTS = { source: 'gui/inputSources', app: 'gui/appSources' };

  function text(v) { return v === undefined || v === null ? '' : String(v); }

  function isObject(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // A component description of an answer's node: without its children, the builder's keys and keys
  // that reach a prototype; the name as text.
  function spec(n) {
    var out = {};
    Object.keys(n).forEach(function (k) {
      if (OWN.indexOf(k) >= 0 || UNSAFE.indexOf(k) >= 0) return;
      out[k] = n[k];
    });
    out.name = text(n.name);
    return out;
  }

  // Names from the components root down to `node` (the root itself has none).
  function pathOf(node) {
    var names = [];
    for (var n = node; n && n.tParent; n = n.tParent) names.unshift(text(n.data.getParamVal('name')));
    return names;
  }

  function set(node, key, value) {
    if (node.data.setParamVal(key, value) !== 0) node.data.addParamVal(key, value);
  }

  function link(node, key, target) {
    set(node, key, String(target.data.UId));
    set(node, key + '_uuid', text(target.data.UUID));
  }

  function log(env, level) {
    if (env && typeof env.log === 'function') env.log.apply(null, [level].concat(Array.prototype.slice.call(arguments, 2)));
  }

  // Each node through `addComponent` with its name path: a component already at that path is filled
  // again, else one is added under the parent; children follow their parent.
  function build(nodes, parent, env) {
    var out = { refs: Object.create(null), made: [] };
    var visit = function (list, under, path) {
      (Array.isArray(list) ? list : []).forEach(function (n) {
        if (!isObject(n)) return;
        var s = spec(n);
        if (typeof s.type !== 'string' || !env.embedded(s.type)) {
          log(env, 'warn', 'server-built tree: component type not built:', text(s.type));
          return;
        }
        var at = path.concat([s.name]);
        var node = env.app.addComponent(s, under, false, at);
        if (!node) return;
        out.made.push(node);
        if (typeof n.reference === 'string' && n.reference !== '' && UNSAFE.indexOf(n.reference) < 0) out.refs[n.reference] = node;
        if (typeof env.each === 'function') env.each(n, node, under, path);
        visit(n.nodes, node, at);
      });
    };
    visit(nodes, parent, Array.isArray(env.path) ? env.path.map(text) : pathOf(parent));
    return out;
  }

  // References are looked up in any case: the LG service spells its keys with a capital ("Up").
  function wire(refs, env) {
    var lower = Object.create(null);
    Object.keys(refs || {}).forEach(function (k) { lower[k.toLowerCase()] = refs[k]; });
    var remote = lower.remote, pad = lower.pad, mmd = lower.mmd;
    if (remote && mmd) set(remote, 'gui/rc_components', JSON.stringify([{ UId: String(mmd.data.UId) }]));
    if (pad) PAD.forEach(function (kv) { if (lower[kv[1]]) link(pad, kv[0], lower[kv[1]]); });
    Object.keys(KEY_ICONS).forEach(function (k) {
      var n = lower[k], at = KEY_ICONS[k];
      var icon = n && env && typeof env.icons === 'function' ? env.icons('ZELIcons 2', at[0], at[1]) : undefined;
      if (icon) set(n, 'icons', [icon]);
    });
    if (mmd) {
      set(mmd, 'gui/title', 'Device 1');
      if (pad) link(mmd, 'gui/main', pad);
      set(mmd, 'gui/key', 'none');
      set(mmd, 'gui/more', 'none');
    }
  }

  // The kind a node's user data names ("source", "app"), else ''.
  function kind(node) {
    var u = node.data.getParamVal('ghost/userdata');
    if (typeof u === 'string') { try { u = JSON.parse(u); } catch (e) { return ''; } }
    return isObject(u) ? text(u.type) : '';
  }

  // A component list kept as the JSON text of [{UId}], with its twin of UUIDs.
  function listed(main, key) {
    var v = main.data.getParamVal(key), list;
    try { list = typeof v === 'string' ? JSON.parse(v) : v; } catch (e) { list = []; }
    return Array.isArray(list) ? list.filter(function (e) { return isObject(e) && e.UId !== undefined; })
      .map(function (e) { return String(e.UId); }) : [];
  }

  // Source and app nodes join the main component's lists (those listed before stay);
  // `find(uid)` gives a component listed before.
  function sources(made, main, find) {
    if (!main || !main.data) return;
    var byUid = Object.create(null);
    (made || []).forEach(function (n) { byUid[String(n.data.UId)] = n; });
    Object.keys(LISTS).forEach(function (k) {
      var key = LISTS[k];
      var found = (made || []).filter(function (n) { return n !== main && kind(n) === k; });
      if (!found.length) return;
      var uids = listed(main, key);
      found.forEach(function (n) { if (uids.indexOf(String(n.data.UId)) < 0) uids.push(String(n.data.UId)); });
      var uuids = uids.map(function (u) {
        var n = byUid[u] || (typeof find === 'function' ? find(u) : undefined);
        return n && n.data ? text(n.data.UUID) : '';
      });
      set(main, key, JSON.stringify(uids.map(function (u) { return { UId: u }; })));
      set(main, key + '_uuid', JSON.stringify(uuids));
    });
  }

  return { build: build, wire: wire, sources: sources, spec: spec, pathOf: pathOf, set: set, link: link, PAD: PAD, KEY_ICONS: KEY_ICONS };
})();
