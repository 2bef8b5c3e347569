// Installs a fix of the interface editor, kept until the page reloads: on every build of a map
// user's interface, each widget that lies outside its page is moved back inside it (a widget larger
// than the page goes to its left or top edge). Answers the number of widgets moved so far.
var FixOutOfInterfaceComponents = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');

  var moved = 0;

  function inside(v, size, room) {
    var x = Number(v);
    if (!isFinite(x)) return v;
    var max = Math.max(0, room - (Number(size) > 0 ? Number(size) : 0));
    return Math.min(Math.max(0, x), max);
  }

  // Keeps the widgets of one editor page inside its container.
  function fixPage(tab) {
    var c = tab && tab.map && tab.map.setup ? tab.map.setup.container : undefined;
    if (!c || !(Number(c.width) > 0) || !(Number(c.height) > 0)) return 0;
    var n = 0;
    tab.map.components.list.forEach(function (w) {
      var x = inside(w.x, w.width, Number(c.width)), y = inside(w.y, w.height, Number(c.height));
      if (x === w.x && y === w.y) return;
      w.x = x;
      w.y = y;
      n++;
    });
    moved += n;
    return n;
  }

  function isMapUser() {
    var u = window.zelManager && window.zelManager.getSelectUser();
    return !!(u && u.data && u.data.userInterfaceStyle === 'map');
  }

  function install() {
    window.FIX_EDITOR_DATA = { persistent: true, tab: function (tab) { if (isMapUser()) fixPage(tab); } };
    return true;
  }

  return { fixPage: fixPage, moved: function () { return moved; },
    installed: window.zelManager ? S.guarded('FixOutOfInterfaceComponents.js', install) : null };
})();
