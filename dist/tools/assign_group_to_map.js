// Assign group to map: the widgets of the map shown in the interface editor are re-pointed to the
// components of the group selected in the components tree. A component of the group is keyed by its
// names below the group and its type; a widget by the names of the component it shows, from the
// components root, and that type (all lower case). A widget whose key ends with a group key (whole
// names, the longest such key) shows that group component from then on. One undo step.
var AssignGroupToMap = (function () {
  'use strict';

  function str(v) { return v === undefined || v === null ? '' : String(v); }

  // [names from below `top` down to `node`..., type], lower case.
  function keyOf(node, top) {
    var names = [];
    for (var n = node; n && n !== top && n.data; n = n.getParent()) names.unshift(str(n.data.getParamVal('name')).toLowerCase());
    names.push(str(node.data.type).toLowerCase());
    return names;
  }

  function endsWith(key, tail) {
    if (tail.length > key.length) return false;
    for (var i = 1; i <= tail.length; i++) if (key[key.length - i] !== tail[tail.length - i]) return false;
    return true;
  }

  // The group's components by key, the first of two alike kept.
  function groupKeys(group) {
    var out = [];
    var seen = {};
    group.walk(function (n) {
      if (n === group || !n.data) return;
      var key = keyOf(n, group);
      var text = JSON.stringify(key);
      if (seen[text]) return;
      seen[text] = true;
      out.push({ key: key, node: n });
    });
    return out;
  }

  // The widgets of a map page, grouped ones and sub-widgets included.
  function widgets(tab) {
    var out = [];
    tab.map.components.list.forEach(function (el) {
      out.push(el);
      (el.components && el.components.list ? el.components.list : []).forEach(function (s) { out.push(s); });
    });
    return out;
  }

  // The changes for `tab` against `group`: [{id, data}].
  function plan(editor, group, tab) {
    var m = editor.env.model();
    var root = m.getComponentsRoot();
    var keys = groupKeys(group);
    var changes = [];
    widgets(tab).forEach(function (el) {
      var old = editor.shows(el);
      if (!old) return;
      var key = keyOf(old, root);
      var best;
      keys.forEach(function (k) {
        if (endsWith(key, k.key) && (!best || k.key.length > best.key.length)) best = k;
      });
      if (best && best.node !== old) changes.push({ id: el.id, data: editor.repointData(el, old, best.node) });
    });
    return changes;
  }

  // Answers the number of widgets re-pointed, or false when nothing could be done.
  function run(editor) {
    var env = editor.env;
    var translate = function (t) { return editor.tr(t); };
    var say = function (t) { if (typeof env.alert === 'function') env.alert(t); };
    var nodes = typeof env.selectedNodes === 'function' ? env.selectedNodes() || [] : [];
    var group = nodes[0];
    if (!group || !group.data || group.data.type !== 'group') {
      say(translate('You must select a group!'));
      return false;
    }
    var tab = editor.mode === 'map' ? editor.activeTab() : undefined;
    if (!tab) {
      say(translate('You must select a map!'));
      return false;
    }
    var changes = plan(editor, group, tab);
    if (changes.length) editor.setNodesData(changes);
    return changes.length;
  }

  return { keyOf: keyOf, endsWith: endsWith, groupKeys: groupKeys, plan: plan, run: run };
})();
