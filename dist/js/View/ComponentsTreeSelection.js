// The multiple selection of the components tree: Ctrl and Shift clicks, ranges, Ctrl+A, removing and
// pasting several components, the count in the properties panel's header, and an edit of the shown
// component copied to the other selected ones. One selection per mounted tree: `attach` starts it,
// `detach` takes its bindings away; the other members act on the attached one (nothing without).
//
// env: {tree (TreeVirtual), model() -> Model, app (Presenter), View, translate(text), ask(text) ->
// Promise (resolved on Ok), publish(topic), later(fn) (after the current event), editing() -> whether
// several components may be edited at once, panel (selector of the properties panel), locked() -> clicks
// leave the selection alone}
var TreeSelection = (function () {
  var NS = '.zmselection';
  var HEADER = "Component's properties";
  var REMOVE_QUESTION = 'Selected components will be removed. Continue?';
  var DIFFER = 'Values differ';
  var NEVER_APPLIED = ['name', 'type', 'UId', 'id', 'UUID', 'pemuComponentId', 'customData'];
  // parameters of the blocks every panel has (its shared top and bottom)
  var MIXED_KEYS = ['gateway', 'tags', 'usertitle', 'note', 'ghost/userdata'];
  var EXPLICIT = ['change', 'input', 'click', 'keypress', 'paste', 'cut', 'drop', 'select', 'mouseup', 'keyup'];

  var s = null;

  function fresh(env) {
    return { env: env, nodes: [], anchor: undefined, busy: false, spreading: false, saved: undefined,
      shownHeader: undefined, snapshot: Object.create(null), mixed: Object.create(null), differed: false };
  }

  function m() { return s.env.model(); }
  function tr(text) { var t = s.env.translate ? s.env.translate(text) : text; return t || text; }
  function $() { return window.jQuery.apply(window, arguments); }

  function isSpecial(node) {
    var v = node && node.data instanceof Component ? node.data.getParamVal('special') : undefined;
    return v !== undefined && v !== null && v !== '';
  }

  // In the model, listed with every ancestor open, not hidden by a rule or the filter.
  function isShown(node) {
    var t = s.env.tree;
    if (!node || !node.data || !m().isInside(node, t.root) || node === t.root) return false;
    return t.isShown(node) && !t.isHidden(node);
  }

  function selectable(node) { return isShown(node) && !isSpecial(node); }

  function primary() { return m().getSelectComponent(); }

  // Makes a node the primary selection (the one the panel shows) without ending the set.
  function makePrimary(node) {
    if (!node || primary() === node) return;
    s.busy = true;
    try {
      s.env.app.selectComponent(node);
    } catch (e) {
      console.error('tree selection: can not select', e);
    } finally {
      s.busy = false;
    }
  }

  function prune() {
    if (!s) return [];
    var kept = s.nodes.filter(selectable);
    if (kept.length < 2) kept = [];
    if (kept.length !== s.nodes.length) {
      s.nodes = kept;
      changed();
    }
    return s.nodes;
  }

  function shownRows() { return s.env.tree.visibleNodes().filter(function (n) { return !isSpecial(n); }); }

  // ---- marks and the panel ----

  function mark() {
    var el = s.env.tree.el;
    Array.prototype.forEach.call(el.querySelectorAll('.zm-multi'), function (r) { r.classList.remove('zm-multi'); });
    s.nodes.forEach(function (n) {
      var row = s.env.tree.rowOf(n);
      if (row) row.classList.add('zm-multi');
    });
  }

  function panel() { return $(s.env.panel || '#componentproperties'); }

  function headerText(count) { return tr(HEADER) + ' ' + count + ' ' + tr('selected'); }

  // The panel of a set: the count in its header, the one-component parts hidden, fields whose values
  // differ shown empty.
  function applyPanel() {
    var $p = panel(), $h = $p.children('.zm-properties-header');
    var n = s.nodes.length;
    if (n < 2) {
      if (s.saved !== undefined && $h.text() === s.shownHeader) $h.html(s.saved);
      s.saved = undefined;
      s.shownHeader = undefined;
      $p.removeClass('zm-multi-selection zm-multi-locked');
      $p.find('.zm-multi-hide').removeClass('zm-multi-hide');
      clearDiffer($p);
      var reload = s.differed;
      s.differed = false;
      s.mixed = Object.create(null);
      if (reload && primary()) {
        var node = primary();
        s.env.later(function () { if (s && primary() === node) s.env.View.selectComponent(node); });
      }
      return;
    }
    var text = headerText(n);
    if ($h.text() !== s.shownHeader) s.saved = $h.html();
    $h.text(text);
    s.shownHeader = text;
    $p.addClass('zm-multi-selection');
    var editing = s.env.editing ? s.env.editing() : true;
    $p.toggleClass('zm-multi-locked', !editing);
    if (!editing) {
      if ($p.find(document.activeElement).length) document.activeElement.blur();
      return;
    }
    hideParts($p);
    showDiffering($p);
  }

  function types() {
    var seen = [];
    s.nodes.forEach(function (n) { var t = n.data.getType(); if (seen.indexOf(t) < 0) seen.push(t); });
    return seen;
  }

  function hideParts($p) {
    var $c = $p.children('.container');
    $p.find('.zm-multi-hide').removeClass('zm-multi-hide');
    var hide = function ($els) { $els.addClass('zm-multi-hide'); };
    hide($c.find('[zel-manager-id="name"]').closest('.zm-field'));
    hide($c.find('[zel-manager-role="type-change"], [zel-manager-role="remove"], [zel-manager-role="log"], .zm-icon-actions'));
    hide($c.find('.zm-gateway-section'));
    hide($c.find('button').filter(function () { return /^\s*update_server/.test(this.getAttribute('onclick') || ''); }));
    hide($p.children('.panel-footer'));
    if (types().length < 2) return;
    // several types: only the blocks every panel has
    $c.find('[zel-manager-components]').each(function () {
      var slot = this.getAttribute('zel-manager-components');
      if (slot !== 'mainframe' && slot !== 'bottom') hide($(this));
    });
    $c.children().not('[zel-manager-components="mainframe"], [zel-manager-components="bottom"]').each(function () {
      if (!$(this).find('[zel-manager-components="mainframe"], [zel-manager-components="bottom"]').length) hide($(this));
    });
    $c.find('[zel-manager-components="mainframe"] .zm-field, [zel-manager-components="bottom"] .zm-block').each(function () {
      var $f = $(this);
      var keys = $f.find('[zel-manager-id]').map(function () { return this.getAttribute('zel-manager-id'); }).get();
      if ($f.find('[zel-manager-role="gateway-select"]').length) keys.push('gateway');
      if ($f.find('[zel-manager-role="tags"]').length) keys.push('tags');
      if (!keys.some(function (k) { return MIXED_KEYS.indexOf(k) >= 0; })) hide($f);
    });
  }

  // ---- shared keys, fingerprints and differing values ----

  function fingerprint(v) {
    try {
      return JSON.stringify(v, function (k, x) {
        if (x && typeof x === 'object' && x.data && x.children && x.data.UId !== undefined) return 'node:' + x.data.UId;
        return x;
      });
    } catch (e) {
      return String(v);
    }
  }

  function isShared(key) {
    if (NEVER_APPLIED.indexOf(key) >= 0) return false;
    if (types().length > 1) return MIXED_KEYS.indexOf(key) >= 0;
    var $field = panel().find('[zel-manager-id="' + cssEscape(key) + '"]');
    if ($field.length) return !$field.closest('.zm-gateway-section').length;
    return key.indexOf('/') < 0;
  }

  function cssEscape(key) { return String(key).replace(/["\\]/g, '\\$&'); }

  function isUnset(v) { return v === undefined || v === null || v === ''; }

  function fieldsOf($p) {
    var out = [];
    $p.children('.container').find('[zel-manager-id], [zel-manager-role="gateway-select"]').each(function () {
      var $f = $(this);
      if ($f.closest('.zm-multi-hide').length) return;
      var key = $f.attr('zel-manager-id') || 'gateway';
      if (isShared(key)) out.push({ $f: $f, key: key });
    });
    return out;
  }

  function showDiffering($p) {
    var shown = primary();
    fieldsOf($p).forEach(function (f) {
      var prints = [];
      s.nodes.forEach(function (n) {
        var v = n.data.getParamVal(f.key);
        if (isUnset(v)) return;
        var p = fingerprint(v);
        if (prints.indexOf(p) < 0) prints.push(p);
      });
      if (prints.length < 2) return;
      s.mixed[f.key] = shown ? shown.data.getParamVal(f.key) : undefined;
      s.differed = true;
      var el = f.$f[0];
      if (el.type === 'checkbox') el.indeterminate = true;
      else if (el.tagName === 'SELECT') el.selectedIndex = -1;
      else if ('value' in el) el.value = '';
      else f.$f.find('input').val('');
      f.$f.addClass('zm-values-differ');
      if (!el.title) { el.title = tr(DIFFER); f.$f.attr('data-zm-differ-title', '1'); }
    });
  }

  function clearDiffer($p) {
    $p.find('.zm-values-differ').each(function () {
      if (this.getAttribute('data-zm-differ-title')) { this.title = ''; this.removeAttribute('data-zm-differ-title'); }
      this.classList.remove('zm-values-differ');
      if (this.type === 'checkbox') this.indeterminate = false;
    });
  }

  function isBlank(v) {
    if (v === undefined || v === null) return true;
    if (typeof v === 'string') return /^[\s/]*$/.test(v);
    return Array.isArray(v) && v.length === 0;
  }

  // The event behind a write: a user's act in the panel (on that key's field) or in a window over it.
  function origin(key) {
    var e = window.event;
    if (!e || !e.target || e.target.nodeType !== 1) return null;
    var $t = $(e.target);
    if ($t.closest('.k-window, .ui-dialog').length) return e;
    if (!$t.closest(s.env.panel || '#componentproperties').length) return null;
    var $f = $t.closest('[zel-manager-id], [zel-manager-role="gateway-select"], [zel-manager-role="tags"], .zm-field, .zm-block');
    var own = $f.attr('zel-manager-id') || ($f.is('[zel-manager-role="gateway-select"]') ? 'gateway' : undefined) ||
      ($f.is('[zel-manager-role="tags"]') ? 'tags' : undefined);
    if (own === undefined) {
      var inner = $f.find('[zel-manager-id]').first().attr('zel-manager-id');
      own = inner || ($f.find('[zel-manager-role="gateway-select"]').length ? 'gateway' : undefined);
    }
    return own === key ? e : null;
  }

  function explicit(e) {
    if (!e) return false;
    if (e.type === 'change' && e.target && 'value' in e.target && e.target.type !== 'checkbox' && e.target.tagName !== 'SELECT' &&
      e.target.value === '') return false;
    if (e.type === 'keydown' || e.type === 'keypress') return !KeyboardShortcut.isTyping(e.target);
    return EXPLICIT.indexOf(e.type) >= 0;
  }

  // A write of the shown component's parameter (from the model's topic): copied to the others.
  function edited(component, key, value) {
    if (!s || s.busy || s.spreading || s.nodes.length < 2) return;
    if (s.env.editing && !s.env.editing()) return;
    var shown = primary();
    var c = component && component.data ? component.data : component;
    if (!shown || shown.data !== c || !isShared(key)) return;
    var e = origin(key);
    var differing = Object.prototype.hasOwnProperty.call(s.mixed, key);
    if (differing && isBlank(value) && !explicit(e)) {
      s.spreading = true;
      try { c.setParamVal(key, s.mixed[key]); } finally { s.spreading = false; }
      return;
    }
    var print = fingerprint(value);
    var same = s.snapshot[key] === print;
    s.snapshot[key] = print;
    if ((same && !differing) || !e) return;
    s.spreading = true;
    try {
      prune().forEach(function (n) {
        if (n === shown) return;
        var copy = value && typeof value === 'object' && !(value.data && value.children) ? JSON.parse(JSON.stringify(value)) : value;
        s.env.publish(Topics.of(Topics.MODEL_COMPONENT_PARAMETER, n.data.id), [n.data, key, copy]);
        if (fingerprint(n.data.getParamVal(key)) !== print) n.data.setParamVal(key, copy);
        s.env.publish(Topics.of(Topics.VIEW_COMPONENT_PARAMETER, n.data.id), [n.data, key, copy]);
        try { n.data.updateCustomData(); } catch (err) { console.warn('tree selection: custom data', err); }
      });
    } finally {
      s.spreading = false;
    }
    delete s.mixed[key];
    panel().find('.zm-values-differ').filter(function () {
      return (this.getAttribute('zel-manager-id') || 'gateway') === key;
    }).each(function () { this.classList.remove('zm-values-differ'); if (this.getAttribute('data-zm-differ-title')) { this.title = ''; } });
  }

  function takeSnapshot() {
    s.snapshot = Object.create(null);
    var shown = primary();
    if (!shown) return;
    var data = shown.data.getData ? shown.data.getData() : {};
    Object.keys(data || {}).forEach(function (k) { s.snapshot[k] = fingerprint(data[k]); });
  }

  // ---- the set ----

  function changed() {
    mark();
    applyPanel();
  }

  function setNodes(list, first) {
    var uniq = [];
    list.forEach(function (n) { if (uniq.indexOf(n) < 0 && selectable(n)) uniq.push(n); });
    var last = first || uniq[uniq.length - 1];
    if (last && uniq.indexOf(last) >= 0) { uniq.splice(uniq.indexOf(last), 1); uniq.push(last); }
    s.nodes = uniq.length < 2 ? [] : uniq;
    if (last) makePrimary(last);
    takeSnapshot();
    changed();
  }

  function toggle(node) {
    prune();
    var list = s.nodes.slice();
    if (!list.length) {
      var p = primary();
      if (p && p !== node && selectable(p)) list = [p];
    }
    var i = list.indexOf(node);
    if (i < 0) {
      list.push(node);
      s.anchor = node;
      setNodes(list, node);
      return;
    }
    list.splice(i, 1);
    var last = list[list.length - 1] || primary();
    s.anchor = last;
    setNodes(list, last);
  }

  function range(node, add) {
    prune();
    var anchor = s.anchor || primary();
    if (!selectable(anchor) || !selectable(node)) { toggle(node); return; }
    var rows = shownRows();
    var a = rows.indexOf(anchor), b = rows.indexOf(node);
    var span = rows.slice(Math.min(a, b), Math.max(a, b) + 1);
    var list = add ? s.nodes.concat(span) : span;
    if (add && !s.nodes.length && primary() && selectable(primary())) list = [primary()].concat(span);
    setNodes(list, node);
  }

  function rowNode(target) {
    var tree = s.env.tree;
    for (var el = target; el && el !== tree.el; el = el.parentNode) {
      if (el.zelNode) return { node: el.zelNode, row: el };
    }
    return null;
  }

  function onClick(e) {
    if (!s || e.button !== 0) return;
    if (s.env.locked && s.env.locked()) return;
    var t = e.target;
    if (!t || t.nodeType !== 1) return;
    if (t.closest('input, select, textarea, button, a, .zel-values')) return;
    var hit = rowNode(t);
    if (!hit || isSpecial(hit.node)) return;
    var group = TreeVirtual.isGroup(hit.node);
    var header = group ? t.closest('.zm-group-header') : null;
    if (group && !header) return;
    var mod = e.ctrlKey || e.metaKey;
    if (!mod && !e.shiftKey) {
      if (!group || e.clientX - header.getBoundingClientRect().left > TreeVirtual.HEADER_ARROW) clear();
      return;
    }
    e.stopPropagation();
    e.preventDefault();
    try {
      if (e.shiftKey) range(hit.node, mod);
      else toggle(hit.node);
    } catch (err) {
      console.error('tree selection: click failed', err);
    }
  }

  function onMouseDown(e) {
    // Shift clicks extend the selection, not the page's text selection
    if (e.shiftKey && rowNode(e.target)) e.preventDefault();
  }

  function clear() {
    if (!s) return;
    var had = s.nodes.length > 0;
    s.nodes = [];
    if (had) changed();
  }

  function later(fn) { if (s && s.env.later) s.env.later(fn); else fn(); }

  // Removes nodes with their subtrees from view and model (each one that still has a parent).
  function removeNodes(nodes) {
    var env = s.env, done = [];
    nodes.forEach(function (n) {
      if (!n.tParent || isSpecial(n)) return;
      try {
        env.View.removeComponent(n);
        if (env.app.removeComponent(n, false)) done.push(n);
      } catch (e) {
        console.error('tree selection: can not remove', e);
      }
    });
    env.publish(Topics.VIEW_COMPONENTS_DEPENDENCIES);
    env.tree.update();
    return done;
  }

  // Selects the row now at a position of the shown rows (the last one when fewer), or nothing.
  function selectAt(index) {
    var rows = shownRows();
    var next = rows[Math.min(index, rows.length - 1)];
    if (next) s.env.app.selectComponent(next);
    else s.env.app.deselectComponent();
    return next;
  }

  var api = {
    attach: function (env) {
      if (s) api.detach();
      s = fresh(env);
      env.tree.el.addEventListener('click', onClick, true);
      $(env.tree.el).on('mousedown' + NS, onMouseDown);
      env.tree.onRows(function (rows, nodes) {
        if (!s || s.env !== env || !s.nodes.length) return;
        nodes.forEach(function (n, i) { if (s.nodes.indexOf(n) >= 0) rows[i].classList.add('zm-multi'); });
      });
      return api;
    },
    detach: function () {
      if (!s) return;
      s.env.tree.el.removeEventListener('click', onClick, true);
      $(s.env.tree.el).off(NS);
      panel().removeClass('zm-multi-selection zm-multi-locked');
      s = null;
    },
    attached: function () { return !!s; },
    count: function () { return prune().length; },
    has: function (node) { return prune().indexOf(node) >= 0; },
    // the set as it stands, unpruned (the filter keeps these rows)
    list: function () { return s ? s.nodes.slice() : []; },
    // the set as it counts: shown nodes only, none when fewer than two
    nodes: function () { return prune().slice(); },
    // selected top nodes in tree order: none inside another selected node
    roots: function () {
      var nodes = prune();
      var top = nodes.filter(function (n) {
        for (var p = n.tParent; p; p = p.tParent) if (nodes.indexOf(p) >= 0) return false;
        return true;
      });
      return s ? s.env.tree.order(top) : [];
    },
    set: function (nodes) { if (s) setNodes(Array.isArray(nodes) ? nodes : []); },
    clear: clear,
    refresh: function () { if (s) changed(); },
    extendTo: function (target, add) {
      if (!s) return;
      var node = target && target.zelNode ? target.zelNode : target;
      if (node) range(node, !!add);
    },
    // Ctrl+A: every shown row that is not special; the primary stays when it is one of them
    selectAll: function () {
      if (!s) return;
      var rows = shownRows();
      var p = primary();
      setNodes(rows, rows.indexOf(p) >= 0 ? p : rows[rows.length - 1]);
    },
    // a selection made elsewhere ends the set; one made by this module keeps it (the panel is new)
    selected: function (node) {
      if (!s) return;
      if (!s.busy) {
        s.anchor = node;
        if (s.nodes.length) { s.nodes = []; changed(); }
        return;
      }
      takeSnapshot();
      later(function () { if (s && s.nodes.length) applyPanel(); });
    },
    isBusy: function () { return !!(s && s.busy); },
    removeAll: function () {
      if (!s) return Promise.resolve([]);
      var top = api.roots().filter(function (n) { return !isSpecial(n); });
      if (!top.length) return Promise.resolve([]);
      var at = shownRows().indexOf(top[0]);
      return s.env.ask(tr(REMOVE_QUESTION)).then(function () {
        if (!s) return [];
        var done = removeNodes(top);
        clear();
        later(function () { if (s) selectAt(Math.max(at, 0)); });
        return done;
      }, function () { return []; });
    },
    removeNodes: function (nodes) { return s ? removeNodes(nodes) : []; },
    selectAt: function (index) { return s ? selectAt(index) : undefined; },
    shownRows: function () { return s ? shownRows() : []; },
    paste: function (parent) {
      if (!s) return [];
      var app = s.env.app;
      var trees = app.getCopiedComponentTrees();
      if (!Array.isArray(trees) || !trees.length) return [];
      var added = app.importComponentTrees(trees, parent) || [];
      s.env.publish(Topics.VIEW_COMPONENTS_DEPENDENCIES);
      s.env.tree.update();
      if (added.length > 1) {
        added.forEach(function (n) { s.env.tree.reveal(n); });
        setNodes(added);
      } else if (added.length === 1) {
        clear();
        app.selectComponent(added[0]);
        s.env.tree.reveal(added[0]);
      }
      return added;
    },
    edited: edited,
    setParam: edited,
    // fills a component's panel so that its own writes are not taken as edits
    loadPanel: function (component, fill) {
      if (!s) { fill(); return; }
      s.busy = true;
      try { fill(); } finally { s.busy = false; }
      takeSnapshot();
    },
    isSpecial: isSpecial,
    REMOVE_QUESTION: REMOVE_QUESTION
  };
  return api;
})();
