// The component list window #addComponentsList ("Drag & drop components here", non-modal): collects
// the components a list parameter of the selected component names. Tree rows dragged onto its list
// or double-clicked in the tree are added, rows are reordered by dragging and removed with their trash
// icon; while it is open, clicks in the tree do not change the selected component. Closing it ("save
// and close") writes the list as [{UId}] text in list order and the UUIDs into the key's "_UUIDs"
// twin, reloads the panel and runs the callback. The keypad and PID variant (key "gui/otherfunction",
// "Add Components") is its own window, #addComponentsListTextInput (WindowAddComponentsListTextInput):
// it writes no twin and has no type restriction, validation or callback. Opening one closes the other.
//
// env: {model() -> Model, translate(text), panels() -> ComponentPanels, setParameter(c, key, value),
//       lockTree(on) (tree clicks leave the selection alone), dropZones {add(zone), remove(zone)} (the
//       tree's row drag), tree() -> the tree element, getWindow(id), View (ComponentsListView)}
function WindowAddComponentsList(env, variant) {
  this.env = env || {};
  this.variant = variant === true;
  this.id = this.variant ? WindowAddComponentsList.VARIANT_ID : WindowAddComponentsList.ID;
  this.ns = WindowAddComponentsList.NS + (this.variant ? 'variant' : '');
  this.$el = null;
  this.view = null;
  this.state = null;
  var self = this;
  this.zone = {
    start: function (node) { return self.dragStart(node); },
    contains: function (x, y) { return !!(self.state && self.view && self.view.contains(x, y)); }
  };
}

WindowAddComponentsList.NS = '.addcomponentslist';
WindowAddComponentsList.ID = 'addComponentsList';
WindowAddComponentsList.VARIANT_ID = 'addComponentsListTextInput';
WindowAddComponentsList.WIDTH = 400;
WindowAddComponentsList.HEIGHT = 400;
WindowAddComponentsList.MIN = 300;
WindowAddComponentsList.TITLE = 'Drag & drop components here';
WindowAddComponentsList.TITLE_FOR = 'Set group of components for : ';
WindowAddComponentsList.OTHER_KEY = 'gui/otherfunction';
WindowAddComponentsList.OTHER_TITLE = 'Add Components';
WindowAddComponentsList.CLOSE = 'save and close';
WindowAddComponentsList.EDIT = 'Edit list';
// What a "combo" component's list takes.
WindowAddComponentsList.COMBO_TYPES = ['switch', 'lock', 'pulse', 'info-color', 'info-text', 'slider', 'dimmer', 'info', 'combo',
  'seeker', 'tuner', 'thermostat', 'shutter', 'rgb-light', 'scenario', 'remoteScenario'];

// ---- rules (no DOM) ---------------------------------------------------------------------------------

// The UIds a list parameter holds (an array or its JSON text, of UIds or {UId}); anything else is empty.
WindowAddComponentsList.readList = function (value) {
  var list = value;
  if (typeof value === 'string') {
    try { list = JSON.parse(value); } catch (e) { list = []; }
  }
  if (!Array.isArray(list)) return [];
  var out = [];
  list.forEach(function (e) {
    var u = e !== null && typeof e === 'object' ? e.UId : e;
    if ((typeof u === 'string' && u !== '') || (typeof u === 'number' && isFinite(u))) {
      if (out.indexOf(String(u)) < 0) out.push(String(u));
    }
  });
  return out;
};

// Whether a list of `state` takes `node`: 'ok', 'present', 'refused' (the validate function),
// 'type' (the "combo" restriction) or 'none' (a group or a built-in component).
WindowAddComponentsList.verdict = function (state, node) {
  if (!node || !node.data || typeof node.data.getType !== 'function') return 'none';
  var c = node.data, type = c.getType(), special = c.getParamVal('special');
  if (type === 'group' || (special !== undefined && special !== null && special !== '') || c === state.component) return 'none';
  if (state.uids.indexOf(String(c.UId)) >= 0) return 'present';
  if (state.restricted && WindowAddComponentsList.COMBO_TYPES.indexOf(type) < 0) return 'type';
  if (typeof state.validate === 'function') {
    var ok;
    try { ok = state.validate(node); } catch (e) { ok = false; }
    if (ok === false) return 'refused';
  }
  return 'ok';
};

// A fresh state for component `c` and `key`; `other`: the variant's (no twin, restriction, validation
// or callback).
WindowAddComponentsList.stateFor = function (model, c, key, callback, validate, other) {
  var uids = WindowAddComponentsList.readList(c.getParamVal(key)).filter(function (u) {
    var n = model.getComponentByUid(u);
    return !!(n && n.tParent);
  });
  return {
    component: c, key: key, uids: uids, twin: !other,
    restricted: !other && c.getType() === 'combo',
    validate: other ? undefined : validate,
    callback: other ? undefined : callback
  };
};

// The row text of a listed component: its parent group's name, " - " and its name.
WindowAddComponentsList.rowText = function (node) {
  var name = node.data.getParamVal('name');
  name = name === undefined || name === null ? '' : String(name);
  var p = node.tParent;
  if (p && p.data && typeof p.data.getType === 'function' && p.data.getType() === 'group') {
    var g = p.data.getParamVal('name');
    return (g === undefined || g === null ? '' : String(g)) + ' - ' + name;
  }
  return name;
};

// ---- window ---------------------------------------------------------------------------------------

WindowAddComponentsList.prototype.tr = function (t) {
  return this.env.translate(t);
};

WindowAddComponentsList.prototype.model = function () {
  return this.env.model();
};

WindowAddComponentsList.prototype.assignWindow = function (element) {
  var self = this, $ = jQuery;
  this.$el = $(element);
  var View = this.env.View || ComponentsListView;
  this.view = new View(this.$el, {
    remove: function (i) { self.removeAt(i); },
    move: function (from, to) { self.move(from, to); }
  }, function (t) { return self.tr(t); });
  this.$el.dialog({
    autoOpen: false, modal: false, resizable: true, closeOnEscape: true,
    width: WindowAddComponentsList.WIDTH, height: WindowAddComponentsList.HEIGHT,
    minWidth: WindowAddComponentsList.MIN, minHeight: WindowAddComponentsList.MIN,
    title: this.tr(WindowAddComponentsList.TITLE), closeText: this.tr(WindowAddComponentsList.CLOSE),
    dialogClass: this.variant ? 'zm-clist-dialog zm-clist-variant' : 'zm-clist-dialog',
    position: { my: 'right top', at: 'right-24 top+96', of: window },
    buttons: [{ text: this.tr(WindowAddComponentsList.CLOSE), 'class': 'zm-clist-save', click: function () { self.$el.dialog('close'); } }],
    close: function () { self.closed(); }
  });
};

WindowAddComponentsList.prototype.isOpen = function () {
  return !!(this.$el && this.$el.dialog('instance') && this.$el.dialog('isOpen'));
};

// params: {key} (or the key as text; the variant's is always "gui/otherfunction"). The component is
// the wrapper's node, else the selected one. The other-functions key asked of the list window opens the
// variant.
WindowAddComponentsList.prototype.show = function (params, callback, validate) {
  var m = this.model();
  if (!this.$el || !m) return false;
  var key = this.variant ? WindowAddComponentsList.OTHER_KEY : typeof params === 'string' ? params : params && params.key;
  if (typeof key !== 'string' || key === '') { console.error('component list window: no list key'); return false; }
  var wrapper = this.env.getWindow(this.id);
  var node = wrapper.getActiveNode() || m.getSelectComponent();
  if (!this.variant && key === WindowAddComponentsList.OTHER_KEY) {
    wrapper.setActiveNode(undefined);
    return this.env.getWindow(WindowAddComponentsList.VARIANT_ID).show(node, params);
  }
  if (!node || !node.data) return false;
  if (this.isOpen()) this.$el.dialog('close');
  var sibling = this.env.getWindow(this.variant ? WindowAddComponentsList.ID : WindowAddComponentsList.VARIANT_ID);
  if (sibling.isOpen()) sibling.hide();
  var other = this.variant;
  this.state = WindowAddComponentsList.stateFor(m, node.data, key, callback, validate, other);
  this.state.node = node;
  this.$el.dialog('option', 'title', other ? this.tr(WindowAddComponentsList.OTHER_TITLE)
    : this.tr(WindowAddComponentsList.TITLE_FOR) + WindowAddComponentsList.rowText({ data: node.data }));
  this.$el.dialog('open');
  this.draw();
  this.bindTree(true);
  return true;
};

WindowAddComponentsList.prototype.hide = function () {
  if (this.isOpen()) this.$el.dialog('close');
};

WindowAddComponentsList.prototype.draw = function () {
  var m = this.model(), st = this.state;
  if (!st || !this.view) return;
  this.view.render(st.uids.map(function (u) {
    var n = m.getComponentByUid(u);
    return { uid: u, text: n ? WindowAddComponentsList.rowText(n) : u };
  }));
};

// Adds `node` at `index` (the end when missing); answers the verdict.
WindowAddComponentsList.prototype.add = function (node, index) {
  var st = this.state;
  if (!st) return 'none';
  var v = WindowAddComponentsList.verdict(st, node);
  if (v !== 'ok') return v;
  var at = typeof index === 'number' && index >= 0 && index <= st.uids.length ? index : st.uids.length;
  st.uids.splice(at, 0, String(node.data.UId));
  this.draw();
  return v;
};

WindowAddComponentsList.prototype.removeAt = function (index) {
  if (!this.state || index < 0 || index >= this.state.uids.length) return;
  this.state.uids.splice(index, 1);
  this.draw();
};

WindowAddComponentsList.prototype.move = function (from, to) {
  var u = this.state ? this.state.uids : undefined;
  if (!u || from < 0 || from >= u.length || to < 0 || to >= u.length || from === to) return;
  u.splice(to, 0, u.splice(from, 1)[0]);
  this.draw();
};

WindowAddComponentsList.prototype.list = function () { return this.state ? this.state.uids.slice() : []; };

// A tree row drag over the list: the accept look, or the decline look for a type a "combo" refuses.
WindowAddComponentsList.prototype.dragStart = function (node) {
  var self = this, st = this.state;
  if (!st) return { hover: function () {}, drop: function () { return false; }, end: function () {} };
  var kind = WindowAddComponentsList.verdict(st, node) === 'type' ? 'decline' : 'accept';
  this.view.look(kind, false);
  return {
    look: kind,
    hover: function (x, y) {
      var over = self.view.contains(x, y);
      self.view.look(kind, over);
      return over ? kind : undefined;
    },
    drop: function (x, y) {
      if (!self.state || !self.view.contains(x, y)) return false;
      return self.add(node, self.view.dropIndex(y)) === 'ok';
    },
    end: function () { if (self.view) self.view.look(undefined); }
  };
};

WindowAddComponentsList.prototype.bindTree = function (on) {
  var self = this, env = this.env, ns = this.ns;
  var tree = env.tree();
  env.lockTree(on);
  if (env.dropZones) { if (on) env.dropZones.add(this.zone); else env.dropZones.remove(this.zone); }
  if (!tree) return;
  var $tree = jQuery(tree);
  $tree.off(ns);
  if (!on) return;
  $tree.on('dblclick' + ns, function (e) {
    var row = jQuery(e.target).closest('.zm-row')[0];
    if (row && row.zelNode) self.add(row.zelNode);
  });
};

// Saves the list and its twin, reloads the panel, runs the callback and lets the tree go.
WindowAddComponentsList.prototype.closed = function () {
  var st = this.state, env = this.env, m = this.model();
  this.state = null;
  this.bindTree(false);
  if (!st) return;
  var c = st.component;
  var set = env.setParameter;
  var uids = st.uids.filter(function (u) { var n = m.getComponentByUid(u); return !!(n && n.tParent); });
  set(c, st.key, JSON.stringify(uids.map(function (u) { return { UId: u }; })));
  if (st.twin) set(c, st.key + '_UUIDs', JSON.stringify(uids.map(function (u) { return m.getComponentByUid(u).data.UUID; })));
  var panels = env.panels();
  if (panels && panels.current && panels.current.node() === c) {
    try { panels.refresh(panels.current); } catch (e) { console.error('component list window: panel reload failed', e); }
  }
  if (typeof st.callback === 'function') {
    try { st.callback(c); } catch (e) { console.error('component list window: callback failed', e); }
  }
  if (this.view) this.view.render([]);
};

// The panel field of a list parameter: the listed components and a button that opens this window
// for it; validation takes the field's accepted types.
WindowAddComponentsList.prototype.field = function ($host, f, c) {
  var self = this, m = this.model();
  if (!m || !f || typeof f.uid !== 'string') return false;
  var types = typeof f.type === 'string' && f.type !== '' ? f.type.split(',').map(function (t) { return t.trim(); }) : null;
  var rows = WindowAddComponentsList.readList(c.getParamVal(f.uid)).map(function (u) { return m.getComponentByUid(u); })
    .filter(function (n) { return n && n.tParent; }).map(function (n) { return { text: WindowAddComponentsList.rowText(n) }; });
  var label = f.label ? { key: f.label, text: this.tr(f.label) } : undefined;
  var validate = types ? function (node) { return types.indexOf(node.data.getType()) >= 0; } : undefined;
  var $f = (this.env.View || ComponentsListView).field(jQuery, label, rows, this.tr(WindowAddComponentsList.EDIT), function () {
    var node = m.getComponentByUid(String(c.UId));
    var id = f.uid === WindowAddComponentsList.OTHER_KEY ? WindowAddComponentsList.VARIANT_ID : WindowAddComponentsList.ID;
    self.env.getWindow(id).show(node, { key: f.uid }, undefined, validate);
  });
  $f.attr('zel-manager-id', f.uid);
  $host.append($f);
  return true;
};
