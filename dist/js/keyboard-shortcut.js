// The page's keyboard shortcuts: one table checked in order on key down. A row names its keys, the
// conditions it needs and what it does; the first row whose keys and conditions hold acts. Every
// other Ctrl combination is passed on, and Ctrl+S is always swallowed.
//
// env: {window, mainmenu() (the main menu), app (the presenter `application`), model() (the project
// model), selection (TreeSelection), nav (KeyboardNav), tree() (the mounted components tree), menus (the
// context menus, presenter.menu), gui (GUI, the tabs), state (the
// predicates below, each may be replaced), act (the actions below, each may be replaced)}
var KeyboardShortcut = (function () {
  'use strict';

  var NS = '.shortcuts';
  var ADD_KEYS = { 1: 'switch', 3: 'slider', 4: 'thermostat', 5: 'scenario', 6: 'rgb-light', 7: 'shutter' };

  function key(e) { return e.key; }
  function ctrl(e) { return e.ctrlKey || e.metaKey; }
  function only(e, mods) {
    return !!e.ctrlKey === !!mods.ctrl && !!e.altKey === !!mods.alt && !!e.shiftKey === !!mods.shift && !e.metaKey;
  }
  function letter(e, l) { return typeof e.key === 'string' && e.key.toLowerCase() === l; }
  function code(e, c) { return e.code === c; }

  // keys: e -> bool; when: names of the conditions (a "!" negates); act: the action's name.
  var ROWS = [
    { name: 'Ctrl+Alt+key', keys: function (e) { return ctrl(e) && e.altKey && !letter(e, 'd') && !code(e, 'KeyD'); }, act: 'pass' },
    { name: 'Alt+Left/Right', keys: function (e) { return only(e, { alt: true }) && (key(e) === 'ArrowLeft' || key(e) === 'ArrowRight'); }, act: 'swallow' },
    { name: 'Ctrl+N', keys: function (e) { return only(e, { ctrl: true }) && letter(e, 'n'); }, when: ['!typing'], act: 'newProject' },
    { name: 'Ctrl+F', keys: function (e) { return only(e, { ctrl: true }) && letter(e, 'f'); }, when: ['!typing'], act: 'findInTree' },
    { name: 'Ctrl+S', keys: function (e) { return only(e, { ctrl: true }) && letter(e, 's'); }, act: 'save' },
    { name: 'Alt+C', keys: function (e) { return only(e, { alt: true }) && (letter(e, 'c') || code(e, 'KeyC')); },
      when: ['!typing', 'treePlace', 'treeEditable'], act: 'copy' },
    { name: 'Alt+V', keys: function (e) { return only(e, { alt: true }) && (letter(e, 'v') || code(e, 'KeyV')); },
      when: ['!typing', 'treePlace', 'treeEditable', 'clipboard'], act: 'paste' },
    { name: 'Ctrl+O', keys: function (e) { return only(e, { ctrl: true }) && letter(e, 'o'); }, when: ['!typing'], act: 'open' },
    { name: 'Ctrl+0/Ctrl+G', keys: function (e) { return only(e, { ctrl: true }) && (key(e) === '0' || letter(e, 'g')); },
      when: ['!typing'], act: 'addGroup' },
    { name: 'Ctrl+1/3-7', keys: function (e) { return only(e, { ctrl: true }) && Object.prototype.hasOwnProperty.call(ADD_KEYS, key(e)); },
      when: ['!typing'], act: 'addComponent' },
    { name: 'F4', keys: function (e) { return key(e) === 'F4' && !e.altKey && !ctrl(e); }, act: 'upload' },
    { name: 'F1', keys: function (e) { return key(e) === 'F1'; }, when: ['editorTab'], act: 'editorHelp' },
    { name: 'Ctrl+Alt+D', keys: function (e) { return ctrl(e) && e.altKey && (letter(e, 'd') || code(e, 'KeyD')); }, act: 'debugMode' },
    { name: 'F10', keys: function (e) { return key(e) === 'F10' && !e.shiftKey && !ctrl(e) && !e.altKey; }, act: 'menuBar' },
    { name: 'Ctrl+A', keys: function (e) { return only(e, { ctrl: true }) && letter(e, 'a'); }, when: ['focusInTree'], act: 'selectAll' },
    { name: 'Delete', keys: function (e) { return key(e) === 'Delete' && only(e, {}); },
      when: ['!typing', 'deletePlace', 'treeEditable', '!dialog'], act: 'remove' },
    { name: 'F2', keys: function (e) { return key(e) === 'F2' && only(e, {}); }, when: ['componentsTab', 'singleSelection', '!focusInDialog'], act: 'focusName' },
    { name: 'Shift+F10/Menu', keys: function (e) { return (key(e) === 'F10' && only(e, { shift: true })) || key(e) === 'ContextMenu'; },
      when: ['focusOnItem'], act: 'contextMenu' }
  ];

  function shown(el, win) {
    if (!el || !el.isConnected) return false;
    for (var e = el; e && e.nodeType === 1; e = e.parentNode) {
      var style = win.getComputedStyle(e);
      if (style.display === 'none' || style.visibility === 'hidden') return false;
    }
    return true;
  }

  // Focus in a text field, text area, select or editable element; check boxes, radios and buttons are not typing.
  function isTyping(el) {
    if (!el || el.nodeType !== 1) return false;
    var tag = el.tagName;
    if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
    if (tag === 'INPUT') {
      var t = String(el.type || 'text').toLowerCase();
      return ['checkbox', 'radio', 'button', 'submit', 'reset', 'image', 'file', 'range', 'color'].indexOf(t) < 0;
    }
    return !!el.isContentEditable || el.getAttribute('contenteditable') === 'true' ||
      (el.closest && !!el.closest('[contenteditable="true"]'));
  }

  function defaultState(env) {
    var win = env.window;
    var doc = win.document;
    var tree = function () { return doc.getElementById('componentscontainer'); };
    var inTree = function () { var t = tree(); return !!t && t.contains(doc.activeElement); };
    var componentsTab = function () {
      var t = tree();
      var host = doc.getElementById('mycomponents');
      return !!t && !!host && host.contains(t) && shown(t, win);
    };
    return {
      typing: function () { return isTyping(doc.activeElement); },
      componentsTab: componentsTab,
      // the Components tab's tree is visible, or the focus is in the tree inside the editor's side panel
      treePlace: function () { return componentsTab() || inTree(); },
      deletePlace: function () { return componentsTab() || inTree(); },
      treeEditable: function () { return env.app.isTreeEditable() === true; },
      clipboard: function () { return env.app.getCopiedComponentTrees().length > 0; },
      editorTab: function () { return env.gui.activeTab() === env.gui.TAB.EDITOR; },
      focusInTree: inTree,
      dialog: function () {
        return Array.prototype.some.call(doc.querySelectorAll('.ui-dialog, .k-window'), function (d) { return shown(d, win); });
      },
      // a key pressed in a window (its own F2, say) belongs to that window
      focusInDialog: function () {
        var el = doc.activeElement;
        return !!el && !!el.closest && !!el.closest('.ui-dialog, .k-window');
      },
      singleSelection: function () { return env.selection.count() < 2 && !!env.model().getSelectComponent(); },
      focusOnItem: function () {
        var el = doc.activeElement;
        return !!el && !!el.closest && !!el.closest('.zm-tree-row, .zm-row, .zm-group-header, .zm-library-entry, .zm-gateway-card, #mygateways > .gateway, .zm-editor-row');
      }
    };
  }

  function defaultActions(env, flags) {
    var win = env.window;
    var doc = win.document;
    var menu = function (command) {
      var m = env.mainmenu();
      if (m) m.run(command);
      else console.warn('shortcut: the main menu is missing');
    };
    return {
      pass: function () { return 'pass'; },
      swallow: function () {},
      newProject: function () { menu('file_new'); },
      open: function () { menu('file_open'); },
      save: function () { menu('file_save'); },
      upload: function () { menu('upload'); },
      findInTree: function () {
        var field = Array.prototype.filter.call(doc.querySelectorAll('#components-finder, #ui-classic-components-finder'),
          function (f) { return shown(f, win); })[0];
        if (!field) return 'pass';
        field.focus();
        if (typeof field.select === 'function') field.select();
      },
      copy: function () {
        if (env.selection.count() > 1) return env.app.copyComponents(env.selection.roots());
        var node = env.model().getSelectComponent();
        if (node) env.app.copyComponent(node);
      },
      paste: function () { env.selection.paste(undefined); },
      // a new group at the default place, selected and open
      addGroup: function () {
        var node = env.app.addComponent('group');
        if (!node) return;
        env.app.selectComponent(node);
        var tree = env.tree();
        if (tree) tree.open(node);
      },
      addComponent: function (e) {
        var type = ADD_KEYS[e.key];
        var sel = env.model().getSelectComponent();
        var parent = sel && sel.data && sel.data.type === 'group' ? sel : undefined;
        env.app.addComponent(type, parent);
      },
      editorHelp: function () {
        var m = env.mainmenu();
        if (m) m.openTool('editor_help');
      },
      debugMode: function () {
        flags.debug = !flags.debug;
        var $ = win.jQuery;
        var $note = $('<div class="zm-debug-note">').text(flags.debug ? 'DEBUG MODE: ON' : 'DEBUG MODE: OFF').hide().appendTo(doc.body);
        $note.fadeIn(400).fadeOut(400, function () { $note.remove(); });
      },
      menuBar: function () {
        var m = env.mainmenu();
        if (m && !KeyboardShortcut.modalShown(win)) m.view.toggleFocus();
      },
      selectAll: function () { env.nav.selectAll(); },
      remove: function () {
        if (env.selection.count() > 1) return env.selection.removeAll();
        return env.nav.removeFocused();
      },
      // the Name field of the selected component's panel
      focusName: function () { env.nav.rename(env.model().getSelectComponent()); },
      // the tree's and the gateway list's menus are the page's own; the library and the editor rows are theirs
      contextMenu: function () {
        var el = doc.activeElement;
        var r = el.getBoundingClientRect();
        var at = { clientX: r.left + 16, clientY: r.bottom, fromKeyboard: true };
        if (el.closest('#componentscontainer')) return env.menus.openTree(el, at);
        if (el.closest('#mygateways')) return env.menus.openGateways(el, at);
        return env.nav.openContextMenu(el);
      }
    };
  }

  // The first row that matches, or undefined.
  function match(e, state) {
    for (var i = 0; i < ROWS.length; i++) {
      var row = ROWS[i];
      if (!row.keys(e)) continue;
      var ok = (row.when || []).every(function (w) {
        var neg = w.charAt(0) === '!';
        var v = state[neg ? w.slice(1) : w]() === true;
        return neg ? !v : v;
      });
      if (ok) return row;
    }
    return undefined;
  }

  var current = null;

  // One set of shortcuts per page: installing again replaces the previous one.
  function install(env) {
    if (current) current.destroy();
    // debug: the browser's own context menu may show
    var flags = { debug: false };
    var state = Object.assign(defaultState(env), env.state || {});
    var act = Object.assign(defaultActions(env, flags), env.act || {});
    var win = env.window;
    var altAlone = false;
    var $doc = win.jQuery(win.document);
    $doc.on('keydown' + NS, function (ev) {
      var e = ev.originalEvent || ev;
      altAlone = e.key === 'Alt' && !e.ctrlKey && !e.shiftKey && !e.metaKey;
      var row = match(e, state);
      if (row) {
        if (act[row.act](e) === 'pass') return;
        ev.preventDefault();
        ev.stopPropagation();
        return;
      }
      if (ctrl(e) && letter(e, 's')) ev.preventDefault();
    });
    $doc.on('keyup' + NS, function (ev) {
      var e = ev.originalEvent || ev;
      if (e.key === 'Alt' && altAlone) {
        altAlone = false;
        ev.preventDefault();
        act.menuBar(e);
      }
    });
    $doc.on('mousedown' + NS, function () { altAlone = false; });
    $doc.on('contextmenu' + NS, function (ev) { if (!flags.debug) ev.preventDefault(); });
    current = {
      env: env,
      flags: flags,
      state: state,
      act: act,
      destroy: function () {
        $doc.off(NS);
        if (current === this) current = null;
      }
    };
    return current;
  }

  function modalShown(win) {
    return Array.prototype.some.call(win.document.querySelectorAll('.ui-widget-overlay, .k-overlay'), function (o) {
      return shown(o, win);
    });
  }

  return { ROWS: ROWS, ADD_KEYS: ADD_KEYS, match: match, install: install, current: function () { return current; },
    isTyping: isTyping, modalShown: modalShown,
    defaultState: defaultState };
})();
