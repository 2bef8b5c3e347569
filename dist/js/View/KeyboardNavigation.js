// Keyboard navigation of the main window: the components tree, the components library and the gateway
// cards are each one Tab stop whose items the arrow keys walk; Enter, Space, F2 and Delete act on the
// focused item; Esc in a properties panel goes back to its row. An Enter that moved the focus does not
// also press what now has it; a closed widget-suite window gives the focus back to the element that had
// it at opening. While the keyboard is used the page shows focus outlines, until the next mouse press. `install` binds once; `destroy` unbinds.
//
// env: {window, trees() -> the mounted trees ({tree, cards}) or undefined, model() -> Model, app
// (Presenter), View, translate(text), ask(text) -> Promise (resolved on Ok), later(fn),
// editable() -> whether the tree may be edited}
var KeyboardNav = (function () {
  var NS = '.keyboardnav';
  var REMOVE_QUESTION = 'Selected component will be removed. Continue?';
  var KEYBOARD_KEYS = ['Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'F2', 'F10'];
  var TABBABLE = 'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
    'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

  var env = null;

  function doc() { return env.window.document; }
  function $() { return env.window.jQuery.apply(env.window, arguments); }
  function tr(text) { var t = env.translate ? env.translate(text) : text; return t || text; }
  function mounted() { return env.trees ? env.trees() : undefined; }
  function tree() { var t = mounted(); return t ? t.tree : undefined; }
  function treeEl() { return doc().getElementById('componentscontainer'); }
  function model() { return env.model(); }

  function isGroup(node) { return TreeVirtual.isGroup(node); }

  function visible(el) { return !!el && el.getClientRects().length > 0; }

  // ---- the components tree ----

  function nodeOf(el) {
    var list = treeEl();
    for (var e = el; e && e !== list; e = e.parentNode) {
      if (e.zelNode) {
        // a group's list belongs to its children, not to the group
        if (e.classList && e.classList.contains('zm-group-list')) return null;
        return e.zelNode;
      }
    }
    return null;
  }

  // The element that takes the focus for a node: a group's header, else the row.
  function focusTarget(row) {
    if (!row) return null;
    var h = row.firstElementChild;
    return h && h.classList.contains('zm-group-header') ? h : row;
  }

  function focusNode(node) {
    var t = tree();
    if (!t || !node) return null;
    var row = t.reveal(node) || t.rowOf(node);
    var el = focusTarget(row);
    if (!el) return null;
    if (!el.hasAttribute('tabindex')) el.tabIndex = -1;
    el.focus({ preventScroll: true });
    if (typeof el.scrollIntoView === 'function') el.scrollIntoView({ block: 'nearest' });
    return el;
  }

  function shown() {
    var t = tree();
    return t ? t.visibleNodes().filter(function (n) { return !TreeSelection.isSpecial(n); }) : [];
  }

  function select(node) {
    if (!node) return;
    if (model().getSelectComponent() !== node) env.app.selectComponent(node);
  }

  function moveTo(node, extend) {
    if (!node) return;
    if (extend) TreeSelection.extendTo(node, false);
    else select(node);
    focusNode(node);
  }

  function nameField() {
    return doc().querySelector('#componentproperties [zel-manager-id="name"]');
  }

  function focusName() {
    var f = nameField();
    if (!f || !visible(f)) return false;
    f.focus();
    if (typeof f.select === 'function') f.select();
    return true;
  }

  function treeKey(e, node) {
    var t = tree();
    var rows = shown();
    var i = rows.indexOf(node);
    var key = e.key;
    var extend = e.shiftKey;
    switch (key) {
      case 'ArrowUp': moveTo(rows[Math.max(0, i - 1)], extend); return true;
      case 'ArrowDown': moveTo(rows[i < 0 ? 0 : Math.min(rows.length - 1, i + 1)], extend); return true;
      case 'Home': moveTo(rows[0], extend); return true;
      case 'End': moveTo(rows[rows.length - 1], extend); return true;
      case 'ArrowRight':
        if (extend || !isGroup(node)) return false;
        if (!t.isOpen(node)) { t.open(node); focusNode(node); } else {
          var first = rows[i + 1];
          if (first && first.tParent === node) moveTo(first);
        }
        return true;
      case 'ArrowLeft':
        if (extend) return false;
        if (isGroup(node) && t.isOpen(node)) { t.close(node); focusNode(node); return true; }
        if (node.tParent && node.tParent !== t.root) moveTo(node.tParent);
        return true;
      case 'Enter':
      case ' ':
        if (extend) return false;
        if (isGroup(node)) {
          if (t.isOpen(node)) t.close(node); else t.open(node);
          focusNode(node);
          return true;
        }
        select(node);
        if (key === 'Enter') { if (!focusName()) focusNode(node); }
        return true;
      default:
        return false;
    }
  }

  // ---- the gateway cards ----

  function cards() {
    var list = doc().getElementById('mygateways');
    if (!list) return [];
    return Array.prototype.filter.call(list.children, function (el) { return el.zelNode && visible(el); });
  }

  function gatewayKey(e, card) {
    var all = cards();
    var i = all.indexOf(card);
    var go = function (el) {
      if (!el) return;
      env.app.selectGateway(el.zelNode);
      el.tabIndex = -1;
      el.focus();
    };
    switch (e.key) {
      case 'ArrowUp': case 'ArrowLeft': go(all[Math.max(0, i - 1)]); return true;
      case 'ArrowDown': case 'ArrowRight': go(all[Math.min(all.length - 1, i + 1)]); return true;
      case 'Home': go(all[0]); return true;
      case 'End': go(all[all.length - 1]); return true;
      case 'Enter': case 'F2': {
        var f = doc().querySelector('#gateway-properties [zel-manager-id="name"], #gateway-properties input[type="text"]');
        if (f) { f.focus(); if (f.select) f.select(); }
        return true;
      }
      case 'Delete': {
        var close = card.querySelector('.zm-gw-close');
        if (close) close.click();
        return true;
      }
      default:
        return false;
    }
  }

  // ---- the components library (the accordion moves between its own headers) ----

  function libraryKey(e, entry) {
    var $e = $(entry);
    var entries = $e.closest('.zm-library-list').children('.zm-library-entry').filter(function () { return visible(this); }).get();
    var i = entries.indexOf(entry);
    var go = function (el) { if (el) el.focus(); };
    switch (e.key) {
      case 'ArrowUp': go(entries[Math.max(0, i - 1)]); return true;
      case 'ArrowDown': go(entries[Math.min(entries.length - 1, i + 1)]); return true;
      case 'Home': go(entries[0]); return true;
      case 'End': go(entries[entries.length - 1]); return true;
      case 'ArrowLeft': go($e.closest('.zm-library-body').prev('h3')[0]); return true;
      case 'Enter': case ' ':
        env.View.addLibraryComponent(entry.getAttribute('data-type'));
        return true;
      default:
        return false;
    }
  }

  function libraryHeaderKey(e, header) {
    if (e.key !== 'ArrowRight') return false;
    var $lib = $('#library');
    var $body = $(header).next('.zm-library-body');
    var open = $body.is(':visible') || $lib.hasClass('zm-library-searching');
    if (!open) { header.click(); return true; }
    var first = $body.find('.zm-library-entry').filter(function () { return visible(this); })[0];
    if (first) first.focus();
    return true;
  }

  // ---- Tab stops ----

  function tabbables() {
    return Array.prototype.filter.call(doc().querySelectorAll(TABBABLE), function (el) {
      return visible(el) && !el.closest('.cm-hidden');
    });
  }

  // The next (or previous) tab stop outside a container.
  function tabOut(container, back) {
    var all = tabbables();
    var i;
    if (back) {
      for (i = all.length - 1; i >= 0; i--) {
        if (!container.contains(all[i]) && (all[i].compareDocumentPosition(container) & 4)) { all[i].focus(); return true; }
      }
    } else {
      for (i = 0; i < all.length; i++) {
        if (!container.contains(all[i]) && (container.compareDocumentPosition(all[i]) & 4)) { all[i].focus(); return true; }
      }
    }
    return false;
  }

  function inModal(el) { return !!(el.closest && el.closest('.k-window, .ui-dialog, .k-animation-container, #menubar, .k-popup')); }

  function onTab(e, active) {
    var list = treeEl();
    if (list && list.contains(active) && active !== list) {
      e.preventDefault();
      if (!e.shiftKey && model().getSelectComponent()) {
        var f = nameField() || tabbables().filter(function (el) { return el.closest('#componentproperties'); })[0];
        if (f && visible(f)) { f.focus(); return; }
      }
      tabOut(list, e.shiftKey);
      return;
    }
    var lib = doc().getElementById('library');
    if (lib && lib.contains(active)) {
      e.preventDefault();
      tabOut(lib, e.shiftKey);
      return;
    }
    var gw = doc().getElementById('mygateways');
    if (gw && gw.contains(active) && active !== gw) {
      e.preventDefault();
      if (!e.shiftKey && model().getSelectGateway()) {
        var g = tabbables().filter(function (el) { return el.closest('#gateway-properties'); })[0];
        if (g) { g.focus(); return; }
      }
      tabOut(gw, e.shiftKey);
    }
  }

  // Focus on a container goes to its current item.
  function onContainerFocus(e) {
    var t = tree();
    var el = e.target;
    if (el.id === 'componentscontainer') {
      if (!t || t.isReleasing()) return;
      var sel = model().getSelectComponent();
      if (!sel || shown().indexOf(sel) < 0) sel = shown()[0];
      if (sel) focusNode(sel);
    } else if (el.id === 'mygateways') {
      var all = cards();
      var card = all.filter(function (c) { return c.classList.contains('select'); })[0] || all[0];
      if (card) { card.tabIndex = -1; card.focus(); }
    }
  }

  function onKeyDown(ev) {
    var e = ev.originalEvent || ev;
    if (KEYBOARD_KEYS.indexOf(e.key) >= 0) doc().documentElement.classList.add('zm-keyboard');
    var active = doc().activeElement;
    if (!active || active.nodeType !== 1) return;
    if (e.key === 'Tab') {
      if (e.ctrlKey || e.altKey || e.metaKey || inModal(active)) return;
      onTab(ev, active);
      return;
    }
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    var handled = false;
    try {
      handled = dispatch(e, active);
    } catch (err) {
      console.error('keyboard: ' + e.key + ' failed', err);
    }
    if (handled) { ev.preventDefault(); ev.stopPropagation(); }
  }

  function dispatch(e, active) {
    var list = treeEl();
    if (list && list.contains(active) && !KeyboardShortcut.isTyping(active)) {
      var node = nodeOf(active);
      if (node) return treeKey(e, node);
      if (active === list && /^Arrow|^Home$|^End$/.test(e.key)) { var first = shown()[0]; if (first) moveTo(first); return !!first; }
      return false;
    }
    if (active.classList.contains('zm-library-entry')) return libraryKey(e, active);
    if (active.classList.contains('zm-library-section')) return libraryHeaderKey(e, active);
    if (active.classList.contains('gateway') && active.parentNode && active.parentNode.id === 'mygateways') return gatewayKey(e, active);
    var props = active.closest && active.closest('#componentproperties');
    if (props && !inModal(active)) {
      if (e.key === 'Escape') {
        var sel = model().getSelectComponent();
        if (sel) { focusNode(sel); return true; }
        return false;
      }
      if ((e.key === 'ArrowUp' || e.key === 'ArrowDown') && active === nameField()) return nameStep(e.key === 'ArrowUp' ? -1 : 1);
    }
    if (e.key === 'Escape' && active.closest && active.closest('#componentscontainer .zm-row') && active.tagName === 'INPUT' &&
      !active.classList.contains('zm-rename')) {
      focusNode(nodeOf(active));
      return true;
    }
    return false;
  }

  // Up/Down in the Name field: commit it, go to the previous/next row's Name field.
  function nameStep(step) {
    var f = nameField();
    var sel = model().getSelectComponent();
    var rows = shown();
    var next = rows[rows.indexOf(sel) + step];
    if (!next) return true;
    f.dispatchEvent(new env.window.Event('change', { bubbles: true }));
    select(next);
    tree().reveal(next);
    env.later(focusName);
    return true;
  }

  // ---- inline rename (where no panel shows the component) ----

  function inlineRename(node) {
    var t = tree();
    var row = t && (t.reveal(node) || t.rowOf(node));
    if (!row) return;
    var label = row.querySelector('.zm-row-name, .zm-group-name');
    if (!label) return;
    var input = doc().createElement('input');
    input.type = 'text';
    input.className = 'zm-rename';
    input.value = String(node.data.getParamVal('name') || '');
    label.hidden = true;
    label.parentNode.insertBefore(input, label.nextSibling);
    var done = false;
    var finish = function (commit) {
      if (done) return;
      done = true;
      var name = input.value.trim();
      input.remove();
      label.hidden = false;
      if (commit && name !== '') {
        env.app.renameComponent(node, name);
        label.textContent = node.data.getParamVal('name');
      }
      focusNode(node);
    };
    input.addEventListener('keydown', function (e) {
      if (e.key === 'Enter') { e.preventDefault(); e.stopPropagation(); finish(true); }
      else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); finish(false); }
    });
    input.addEventListener('blur', function () { finish(true); });
    input.focus();
    input.select();
  }

  // ---- an Enter that moved the focus ----

  // The element that had the focus when Enter went down; its key press and key up are swallowed when
  // the focus has moved meanwhile (a dialog opened), so they do not press what now has it.
  var enterFrom = null;
  function onEnterDown(e) {
    if (e.key === 'Enter') enterFrom = doc().activeElement;
  }
  function onEnterRest(e) {
    if (e.key !== 'Enter' || enterFrom === null) return;
    var moved = doc().activeElement !== enterFrom;
    if (e.type === 'keyup') enterFrom = null;
    if (moved) { e.preventDefault(); e.stopPropagation(); }
  }

  // ---- the focus after a widget-suite window closes ----

  // In the page and drawn: no ancestor is hidden by its style.
  function displayed(el) {
    if (!el.isConnected || el.disabled) return false;
    var view = el.ownerDocument.defaultView;
    for (var e = el; e && e.nodeType === 1; e = e.parentNode) {
      var st = view.getComputedStyle(e);
      if (st.display === 'none' || st.visibility === 'hidden' || e.hidden) return false;
    }
    return true;
  }

  function focusLost(wrapper) {
    var a = doc().activeElement;
    return !a || a === doc().body || a === doc().documentElement || !a.isConnected || (!!wrapper && wrapper.contains(a));
  }

  // Each window remembers the element that had the focus when it opened and gives it back when it
  // closes and the focus went nowhere else.
  function patchWindows() {
    var k = env.window.kendo;
    var W = k && k.ui && k.ui.Window;
    if (!W || !W.prototype || W.prototype.zmFocusBack) return;
    var proto = W.prototype;
    var init = proto.init, open = proto.open, close = proto.close;
    var remember = function (win) {
      var a = win.element && win.element[0] ? win.element[0].ownerDocument.activeElement : null;
      var inside = a && win.wrapper && win.wrapper[0] && win.wrapper[0].contains(a);
      win.zmOpener = a && a !== a.ownerDocument.body && !inside ? a : null;
    };
    proto.init = function () {
      var a = arguments[0] && arguments[0].ownerDocument ? arguments[0].ownerDocument.activeElement : null;
      var r = init.apply(this, arguments);
      if (!this.zmOpener && a && a !== a.ownerDocument.body) this.zmOpener = a;
      return r;
    };
    proto.open = function () {
      if (!this.wrapper || !this.wrapper.is(':visible')) remember(this);
      return open.apply(this, arguments);
    };
    proto.close = function () {
      var opener = this.zmOpener;
      var wrapper = this.wrapper && this.wrapper[0];
      this.zmOpener = null;
      var r = close.apply(this, arguments);
      if (opener && env) {
        env.later(function () {
          if (!env || !displayed(opener) || !focusLost(wrapper)) return;
          opener.focus({ preventScroll: true });
        });
      }
      return r;
    };
    proto.zmFocusBack = true;
  }

  var api = {
    install: function (options) {
      if (env) api.destroy();
      env = options;
      var d = doc();
      $(d).on('keydown' + NS, onKeyDown)
        .on('mousedown' + NS, function () { d.documentElement.classList.remove('zm-keyboard'); })
        .on('focusin' + NS, '#componentscontainer, #mygateways', function (e) { if (e.target === this) onContainerFocus(e); });
      d.addEventListener('keydown', onEnterDown, true);
      d.addEventListener('keypress', onEnterRest, true);
      d.addEventListener('keyup', onEnterRest, true);
      patchWindows();
      ['componentscontainer', 'mygateways'].forEach(function (id) {
        var el = d.getElementById(id);
        if (el) el.tabIndex = 0;
      });
      return api;
    },
    destroy: function () {
      if (!env) return;
      $(doc()).off(NS);
      doc().removeEventListener('keydown', onEnterDown, true);
      doc().removeEventListener('keypress', onEnterRest, true);
      doc().removeEventListener('keyup', onEnterRest, true);
      enterFrom = null;
      env = null;
    },
    focusNode: function (node) { return env ? focusNode(node) : null; },
    selectAll: function () { if (env) TreeSelection.selectAll(); },
    // F2: the panel's Name field; where no panel shows, an inline box (when the name may change)
    rename: function (node) {
      if (!env || !node) return;
      select(node);
      if (focusName()) return;
      var editable = env.editable ? env.editable() : true;
      if (!editable || TreeSelection.isSpecial(node) || env.app.isComponentNameLocked(node)) return;
      inlineRename(node);
    },
    // Delete on a row: asks, removes the component, selects the row now at its place
    removeFocused: function () {
      if (!env) return undefined;
      var node = nodeOf(doc().activeElement) || model().getSelectComponent();
      if (!node || TreeSelection.isSpecial(node)) return Promise.resolve(false);
      var at = TreeSelection.shownRows().indexOf(node);
      return env.ask(tr(REMOVE_QUESTION)).then(function () {
        var done = TreeSelection.removeNodes([node]).length > 0;
        var next = TreeSelection.selectAt(Math.max(at, 0));
        if (next) focusNode(next);
        return done;
      }, function () { return false; });
    },
    // Shift+F10 elsewhere: a right click 40 px right of and 20 px below the item's corner
    openContextMenu: function (el) {
      if (!env || !el) return;
      var r = el.getBoundingClientRect();
      var x = r.left + Math.min(40, r.width / 2), y = r.top + Math.min(20, r.height / 2);
      el.dispatchEvent(new env.window.MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 2 }));
    },
    REMOVE_QUESTION: REMOVE_QUESTION
  };
  return api;
})();
