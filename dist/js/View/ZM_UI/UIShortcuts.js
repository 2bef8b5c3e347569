// The interface editor's keys on its tab (keys typed in fields, in the components tree and in the
// structure tree are left alone). One table, checked in order; the first row whose keys match acts.
// env: {window, active() -> the editor tab is shown, act(name, event) -> false to pass the key on}
var UIShortcuts = (function () {
  var NS = '.zmuishortcuts';
  function ctrl(e) { return !!(e.ctrlKey || e.metaKey); }
  function k(e) { return typeof e.key === 'string' ? e.key : ''; }
  function letter(e, l) { return k(e).toLowerCase() === l && ctrl(e) && !e.altKey; }

  // [name, keys(e), action]
  var ROWS = [
    ['Alt+Left/Right', function (e) { return e.altKey && !ctrl(e) && (k(e) === 'ArrowLeft' || k(e) === 'ArrowRight'); }, 'swallow'],
    ['Ctrl+Shift+Z', function (e) { return letter(e, 'z') && e.shiftKey; }, 'redo'],
    ['Ctrl+Z', function (e) { return letter(e, 'z') && !e.shiftKey; }, 'undo'],
    ['Ctrl+Y', function (e) { return letter(e, 'y'); }, 'redo'],
    ['Ctrl+C', function (e) { return letter(e, 'c') && !e.shiftKey; }, 'copy'],
    ['Ctrl+X', function (e) { return letter(e, 'x') && !e.shiftKey; }, 'cut'],
    ['Ctrl+V', function (e) { return letter(e, 'v') && !e.shiftKey; }, 'paste'],
    ['Ctrl+A', function (e) { return letter(e, 'a') && !e.shiftKey; }, 'selectAll'],
    ['Ctrl+E', function (e) { return letter(e, 'e'); }, 'edit'],
    ['Ctrl+Left', function (e) { return ctrl(e) && !e.altKey && k(e) === 'ArrowLeft'; }, 'moveLeft'],
    ['Ctrl+Right', function (e) { return ctrl(e) && !e.altKey && k(e) === 'ArrowRight'; }, 'moveRight'],
    ['Ctrl+Up', function (e) { return ctrl(e) && !e.altKey && k(e) === 'ArrowUp'; }, 'treeUp'],
    ['Ctrl+Down', function (e) { return ctrl(e) && !e.altKey && k(e) === 'ArrowDown'; }, 'treeDown'],
    ['Ctrl+Enter', function (e) { return ctrl(e) && k(e) === 'Enter'; }, 'addFromTree'],
    ['Ctrl+Del, Del', function (e) { return k(e) === 'Delete' && !e.altKey && !e.shiftKey; }, 'remove'],
    ['Shift+Left', function (e) { return e.shiftKey && !ctrl(e) && !e.altKey && k(e) === 'ArrowLeft'; }, 'extendLeft'],
    ['Shift+Right', function (e) { return e.shiftKey && !ctrl(e) && !e.altKey && k(e) === 'ArrowRight'; }, 'extendRight'],
    ['Shift+Home', function (e) { return e.shiftKey && !ctrl(e) && k(e) === 'Home'; }, 'extendHome'],
    ['Shift+End', function (e) { return e.shiftKey && !ctrl(e) && k(e) === 'End'; }, 'extendEnd'],
    ['Home', function (e) { return !e.shiftKey && !ctrl(e) && !e.altKey && k(e) === 'Home'; }, 'first'],
    ['End', function (e) { return !e.shiftKey && !ctrl(e) && !e.altKey && k(e) === 'End'; }, 'last'],
    ['Up', function (e) { return !e.shiftKey && !ctrl(e) && !e.altKey && k(e) === 'ArrowUp'; }, 'rowUp'],
    ['Down', function (e) { return !e.shiftKey && !ctrl(e) && !e.altKey && k(e) === 'ArrowDown'; }, 'rowDown'],
    ['Left', function (e) { return !e.shiftKey && !ctrl(e) && !e.altKey && k(e) === 'ArrowLeft'; }, 'previous'],
    ['Right', function (e) { return !e.shiftKey && !ctrl(e) && !e.altKey && k(e) === 'ArrowRight'; }, 'next'],
    ['Enter', function (e) { return !e.shiftKey && !ctrl(e) && !e.altKey && k(e) === 'Enter'; }, 'edit'],
    ['F2', function (e) { return k(e) === 'F2' && !e.shiftKey && !ctrl(e) && !e.altKey; }, 'rename'],
    ['Esc', function (e) { return k(e) === 'Escape'; }, 'clear']
  ];

  function typing(el) {
    if (!el || el.nodeType !== 1) return false;
    var tag = el.tagName;
    if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
    if (tag === 'INPUT') {
      var t = String(el.type || 'text').toLowerCase();
      return ['checkbox', 'radio', 'button', 'submit', 'reset'].indexOf(t) < 0;
    }
    return !!el.isContentEditable;
  }

  // Keys that belong elsewhere: fields, the components tree, the structure tree, an open window.
  function elsewhere(e, doc) {
    var t = e.target && e.target.nodeType === 1 ? e.target : doc.activeElement;
    if (typing(t)) return true;
    if (t && t.closest && t.closest('#componentscontainer, .zm-ui-tree, .k-window, .ui-dialog')) return true;
    return !!doc.querySelector('.k-overlay:not([style*="display: none"]), .ui-widget-overlay');
  }

  function match(e) {
    for (var i = 0; i < ROWS.length; i++) if (ROWS[i][1](e)) return ROWS[i][2];
    return undefined;
  }

  function bind(env) {
    var win = env.window;
    var doc = win.document;
    var $ = win.jQuery;
    var handler = function (ev) {
      var e = ev.originalEvent || ev;
      if (!env.active() || elsewhere(e, doc)) return;
      var name = match(e);
      if (!name) return;
      if (name !== 'swallow' && env.act(name, e) === false) return;
      ev.preventDefault();
      ev.stopPropagation();
    };
    $(doc).on('keydown' + NS, handler);
    return { destroy: function () { $(doc).off('keydown' + NS, handler); } };
  }

  return { ROWS: ROWS, match: match, bind: bind, elsewhere: elsewhere };
})();
