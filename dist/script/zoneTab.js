// Fills the map page open in the interface editor with a zone: the label of the group selected in
// the components tree first (its first "label" component; one named after the group is made in it
// when it has none), then the group's components in rows below it. One undo step; the editor's
// pages are written into the project afterwards. Answers the number of widgets placed.
var zoneTab = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'zoneTab.js';
  var ORIGIN = { x: 20, y: 20 };

  function labelOf(env, group) {
    var found = group.children.filter(function (c) { return c.data && c.data.getType() === 'label'; })[0];
    if (found) return found;
    var made = env.app.addComponent({ type: 'label', name: S.str(group.data.getParamVal('name')) }, group);
    if (!made) throw new Error(translate('Component type not available') + ': label');
    return made;
  }

  // Answers the count, or false when there is no group or no map page.
  function run(env, editor) {
    var nodes = editor && typeof editor.env.selectedNodes === 'function' ? editor.env.selectedNodes() || [] : [];
    var group = nodes[0] || env.model.getSelectComponent();
    if (!S.isGroup(group)) {
      S.alert(translate('You must select a group!'));
      return false;
    }
    if (!editor || editor.mode !== 'map' || !editor.activeTab()) {
      S.alert(translate('You must select a map!'));
      return false;
    }
    var label = labelOf(env, group);
    var list = [label].concat(editor.dropList(group).filter(function (n) { return n !== label && !S.isGroup(n); }));
    var placed = editor.dropShapes(list, ORIGIN);
    if (!placed) return 0;
    editor.ZM_Editor_to_ZM_UI();
    return list.length;
  }

  var editorOf = function () { return window.View ? window.View.ZM_Editor : undefined; };
  return { labelOf: labelOf, run: run, count: window.zelManager ? S.guarded(NAME, function () {
    var n = run(S.pageEnv(), editorOf());
    if (n !== false) S.alert(NAME + ': ' + n + ' ' + translate('components'));
    return n;
  }) : null };
})();
