// The interface editor (View.ZM_Editor): a working copy of the selected user's interface, its ids,
// its operations (select, add, remove, move, set), undo and redo, the clipboards, element files
// (".zmui") and the drops of components and icons. Views draw it through `env.view` and call these
// operations back; the copy is written into the model by ZM_Editor_to_ZM_UI.
//
// env: {model() -> Model, app (Presenter), user (user node), translate(text), prefs(key) -> interface
//   preference, setInterfacePreference(key, value), storage (session storage), iconAt(setId, column, row) -> icon,
//   alert(text), warn(text), desk (the server object: getSaveFileName, getOpenFileName, writeFileAbsolute,
//   readAbsoluteFile), projectsDir(), clipboard (the object holding the page's clipboards),
//   setTimeout, clearTimeout, pointer {isDown(), onUp(fn)}, activeTab() -> index, selectedNodes() -> tree nodes}
// Optional: view (set after construction by the tab; without it the editor runs headless, and each of its
//   members is a hook: render(editor), destroy(), focusedRow(), multiSelection(), reselect(sel), closePopup(),
//   edit(el, level), rename(el), nextPrevSelection(down), insertIndex(tab), shapeSize(node, data), drawPage(),
//   zoomTo(z, at), reveal(box)), appIconFor(type, icon) -> the app icon that stands for a set icon with the
//   selected user's app interface, else undefined; fix (maintenance hooks).
function InterfaceEditor(env) {
  this.env = env;
  this.icons = { list: [], active: 0 };
  this.windows = { list: [], active: 0 };
  this.mode = env.user && env.user.data && env.user.data.userInterfaceStyle === 'map' ? 'map' : 'classic';
  this.max_id = -1;
  this.starting_id = 1;
  this.mapped_ids = {};
  this.nodes_map = {};
  this.history = undefined;
  this.current_user = env.user && env.user.data ? env.user.data.id : undefined;
  this.flushed = false;
  this.context_target = undefined;
  this.context_row = undefined;
  this.active_popup = undefined;
  this.instance_tab = 4;
  this.failed = [];
  this.selectedShapes = [];
  this.defaults = { use_simplified_map_template: false, structure: UIComponents.structure(this.templateEnv()) };
}

InterfaceEditor.PREFERENCES_KEY = 'interface_editor_preferences';
InterfaceEditor.PREFERENCE_DEFAULTS = { historySize: 100, leftTabMap: 100, centerTabMap: '75%', rightTabClassic: 288 };
// The side panel's width limits, in pixels.
InterfaceEditor.SIDE = { min: 288, max: 550 };
InterfaceEditor.sideWidth = function (px) {
  var n = Math.round(Number(px));
  return Math.min(InterfaceEditor.SIDE.max, Math.max(InterfaceEditor.SIDE.min, isFinite(n) ? n : InterfaceEditor.SIDE.min));
};
InterfaceEditor.FILE_TYPE = 'zel-manager-interface-element';
InterfaceEditor.FILE_FILTER = 'halvec Manager Interface (*.zmui)';
InterfaceEditor.TEXTS = {
  notElement: 'Not an interface element file',
  primary: 'This element goes on the primary menu',
  secondary: 'This element goes on the secondary menu',
  forMap: 'This element is for map interfaces',
  forClassic: 'This element is for classic interfaces',
  removed: 'Components not found, removed:',
  cannotExport: 'Cannot export file'
};
InterfaceEditor.ROWS = ['icons-tabs', 'sub-icons-tabs', 'components-tabs', 'sub-components-tabs'];

// ---- preferences (session storage) ----

InterfaceEditor.readPreferences = function (storage) {
  var out = ModelCopy.deep(InterfaceEditor.PREFERENCE_DEFAULTS);
  try {
    var raw = storage ? JSON.parse(storage.getItem(InterfaceEditor.PREFERENCES_KEY) || '{}') : {};
    if (ModelCopy.isPlainObject(raw)) Object.keys(raw).forEach(function (k) {
      if (!ModelCopy.isSafeKey(k)) return;
      var v = raw[k];
      out[k] = typeof v === 'string' && v.trim() !== '' && !isNaN(Number(v)) ? Number(v) : v;
    });
  } catch (e) {
    console.warn('interface editor preferences unreadable');
  }
  return out;
};

InterfaceEditor.prototype.preference = function (key) { return InterfaceEditor.readPreferences(this.env.storage)[key]; };

InterfaceEditor.prototype.setPreference = function (key, value) {
  var p = InterfaceEditor.readPreferences(this.env.storage);
  p[key] = value;
  if (this.env.storage) this.env.storage.setItem(InterfaceEditor.PREFERENCES_KEY, JSON.stringify(p));
};

InterfaceEditor.prototype.tr = function (text) { return this.env.translate ? this.env.translate(text) : text; };

InterfaceEditor.prototype.templateEnv = function () {
  var prefs = this.env.prefs || function () { return undefined; };
  if (Number(prefs('grid')) > 1000) this.env.setInterfacePreference('grid', 10);
  return { icon: this.env.iconAt ? this.env.iconAt('ZELIcons', 2, 7) : {}, grid: Number(prefs('grid')) > 1000 ? 10 : prefs('grid'),
    gridEnabled: prefs('gridEnabled'), iconsScaleFactor: prefs('iconsScaleFactor'), iconsTextAlign: prefs('iconsTextAlign') };
};

// ---- ids ----

InterfaceEditor.prototype.generateId = function (wish) {
  if (typeof wish === 'number' && wish < 0) return wish;
  if (this.max_id === 0) this.max_id = 1;
  var id;
  if (typeof wish === 'number' && isFinite(wish) && wish > 0 && !this.nodes_map[wish]) {
    id = wish;
  } else {
    while (this.mapped_ids[this.starting_id] || this.nodes_map[this.starting_id]) this.starting_id++;
    id = this.starting_id++;
  }
  this.mapped_ids[id] = true;
  if (id > this.max_id) this.max_id = id;
  return id;
};

InterfaceEditor.prototype.register = function (el) { this.nodes_map[el.id] = el; };

InterfaceEditor.prototype.forget = function (el) {
  var self = this;
  delete this.nodes_map[el.id];
  (el.kind === 'icon' ? el.tabs.list.concat(el.components.list) : (el.kind === 'tab' ? el.map.components.list : el.components.list))
    .forEach(function (c) { self.forget(c); });
};

// {el, list (the list object holding it), index, parent, level (0-3), menu}
InterfaceEditor.prototype.locate = function (id) {
  var found;
  var visit = function (listObj, parent, level, menu) {
    for (var i = 0; i < listObj.list.length && !found; i++) {
      var el = listObj.list[i];
      if (el.id === id) { found = { el: el, list: listObj, index: i, parent: parent, level: level, menu: menu || el }; return; }
      if (el.kind === 'icon') {
        visit(el.tabs, el, 1, el);
        visit(el.components, el, 2, el);
      } else if (el.kind === 'tab') {
        visit(el.map.components, el, 2, menu);
      } else {
        visit(el.components, el, 3, menu);
      }
    }
  };
  visit(this.icons, undefined, 0, undefined);
  return found;
};

InterfaceEditor.prototype.getEditorElementById = function (id) {
  var el = this.nodes_map[id];
  if (el) return el;
  var hit = this.locate(id);
  return hit ? hit.el : undefined;
};

// ---- building and drawing ----

InterfaceEditor.prototype.build = function (structure, noRedraw) {
  var self = this;
  this.icons.list.forEach(function (el) { self.forget(el); });
  this.icons = { list: [], active: 0 };
  (Array.isArray(structure) ? structure : []).forEach(function (json) { self.addIcon(json, undefined, true, true); });
  this.icons.active = 0;
  this.lastInserted = undefined;
  if (!noRedraw) this.redraw();
};

InterfaceEditor.prototype.redraw = function () {
  if (this.env.view && typeof this.env.view.render === 'function') this.env.view.render(this);
};

InterfaceEditor.prototype.changeMode = function (mode) {
  this.mode = mode === 'map' ? 'map' : 'classic';
  this.redraw();
};

InterfaceEditor.prototype.getJSON = function () { return this.icons.list.map(function (el) { return el.toJSON(); }); };

// ---- active path ----

function clampActive(listObj) {
  if (listObj.active >= listObj.list.length) listObj.active = listObj.list.length - 1;
  if (listObj.active < 0 || typeof listObj.active !== 'number') listObj.active = 0;
}

InterfaceEditor.prototype.activeIcon = function () { clampActive(this.icons); return this.icons.list[this.icons.active]; };
InterfaceEditor.prototype.activeTab = function (icon) {
  icon = icon || this.activeIcon();
  if (!icon) return undefined;
  clampActive(icon.tabs);
  return icon.tabs.list[icon.tabs.active];
};
// The list the widgets of a primary menu go into: its active page's, or its own while it has no page.
InterfaceEditor.prototype.holder = function (icon) {
  icon = icon || this.activeIcon();
  if (!icon) return undefined;
  var tab = this.activeTab(icon);
  return tab ? tab.map.components : icon.components;
};
InterfaceEditor.prototype.activeComponent = function () {
  var h = this.holder();
  if (!h) return undefined;
  clampActive(h);
  return h.list[h.active];
};
InterfaceEditor.prototype.activeSubComponent = function () {
  var c = this.activeComponent();
  if (!c) return undefined;
  clampActive(c.components);
  return c.components.list[c.components.active];
};

InterfaceEditor.prototype.getActiveIndexes = function () {
  var icon = this.activeIcon();
  var comp = this.activeComponent();
  return { icon: icon ? this.icons.active : -1, tab: icon && icon.tabs.list.length ? icon.tabs.active : -1,
    comp: comp ? this.holder().active : -1, sub: comp && comp.components.list.length ? comp.components.active : -1 };
};

InterfaceEditor.prototype.getActiveSelection = function () {
  var out = { icon: this.activeIcon(), tab: this.activeTab() };
  if (this.mode === 'map') {
    out.map = out.tab ? out.tab.map : undefined;
    out.diagram = this.env.view && this.env.view.diagram ? this.env.view.diagram : undefined;
    var self = this;
    out.shapes = this.selectedShapes.map(function (id) { return self.getEditorElementById(id); }).filter(Boolean);
  } else {
    out.component = this.activeComponent();
    out.sub_component = this.activeSubComponent();
  }
  return out;
};

InterfaceEditor.prototype.selectIcon = function (index) {
  if (index < 0 || index >= this.icons.list.length) return false;
  this.icons.active = index;
  this.selectedShapes = [];
  this.historySelected();
  this.redraw();
  return true;
};

InterfaceEditor.prototype.selectIconTab = function (index) {
  var icon = this.activeIcon();
  if (!icon || index < 0 || index >= icon.tabs.list.length) return false;
  icon.tabs.active = index;
  this.selectedShapes = [];
  this.historySelected();
  this.redraw();
  return true;
};

InterfaceEditor.prototype.selectIconComponent = function (index, iconIndex) {
  if (iconIndex !== undefined && iconIndex !== this.icons.active && !this.selectIcon(iconIndex)) return false;
  var h = this.holder();
  if (!h || index < 0 || index >= h.list.length) return false;
  h.active = index;
  if (this.mode === 'map') this.selectedShapes = [h.list[index].id];
  this.historySelected();
  this.redraw();
  return true;
};

InterfaceEditor.prototype.selectIconSubComponent = function (index, iconIndex) {
  if (iconIndex !== undefined && iconIndex !== this.icons.active && !this.selectIcon(iconIndex)) return false;
  var c = this.activeComponent();
  if (!c || index < 0 || index >= c.components.list.length) return false;
  c.components.active = index;
  this.historySelected();
  this.redraw();
  return true;
};

// {icon, tab, comp, sub} indexes, one redraw.
InterfaceEditor.prototype.selectPath = function (path) {
  path = path || {};
  var set = function (listObj, i) { if (listObj && typeof i === 'number' && i >= 0 && i < listObj.list.length) listObj.active = i; };
  set(this.icons, path.icon);
  var icon = this.activeIcon();
  if (icon) set(icon.tabs, path.tab);
  var h = this.holder();
  set(h, path.comp);
  var c = this.activeComponent();
  if (c) set(c.components, path.sub);
  this.historySelected();
  this.redraw();
};

// ---- adding, removing, moving ----

InterfaceEditor.prototype.insert = function (listObj, el, position) {
  var at = typeof position === 'number' && position >= 0 && position <= listObj.list.length ? position : listObj.list.length;
  listObj.list.splice(at, 0, el);
  listObj.active = at;
  this.lastInserted = el.id;
  this.historyChanged();
  return el;
};

// json: an element's JSON ({data, tabs, components}) or its data alone.
function asElement(json) {
  if (!ModelCopy.isPlainObject(json)) return { data: {} };
  return ModelCopy.isPlainObject(json.data) ? json : { data: json };
}

InterfaceEditor.prototype.addIcon = function (json, position, noRedraw, keepActive) {
  var before = this.icons.active;
  var el = new UIComponents.Icon(this, asElement(json));
  this.insert(this.icons, el, position);
  if (keepActive) this.icons.active = before;
  if (!noRedraw) this.redraw();
  return el;
};

InterfaceEditor.prototype.addTab = function (json, position, iconIndex, noRedraw) {
  var icon = iconIndex === undefined ? this.activeIcon() : this.icons.list[iconIndex];
  if (!icon) return undefined;
  var tab = new UIComponents.Tab(this, asElement(json));
  // a menu's own widgets move into its first page: a menu with pages shows none of its own
  if (!icon.tabs.list.length && icon.components.list.length && !tab.map.components.list.length) {
    tab.map.components = icon.components;
    icon.components = { list: [], active: 0 };
  }
  this.insert(icon.tabs, tab, position);
  if (!noRedraw) this.redraw();
  return tab;
};

InterfaceEditor.prototype.addComponent = function (json, position, noRedraw) {
  var h = this.holder();
  if (!h) return undefined;
  var el = this.insert(h, new UIComponents.Shape(this, asElement(json)), position);
  if (!noRedraw) this.redraw();
  return el;
};

InterfaceEditor.prototype.addSubComponent = function (json, position, noRedraw) {
  var c = this.activeComponent();
  if (!c) return undefined;
  var el = this.insert(c.components, new UIComponents.Shape(this, asElement(json)), position);
  if (!noRedraw) this.redraw();
  return el;
};

InterfaceEditor.prototype.removeElement = function (id, noRedraw) {
  var hit = this.locate(id);
  if (!hit) return false;
  hit.list.list.splice(hit.index, 1);
  if (hit.list.active >= hit.index && hit.list.active > 0) hit.list.active--;
  clampActive(hit.list);
  this.forget(hit.el);
  this.selectedShapes = this.selectedShapes.filter(function (s) { return s !== id; });
  this.historyChanged();
  if (!noRedraw) this.redraw();
  return true;
};
InterfaceEditor.prototype.removeIcon = function (id) { return this.removeElement(id); };
InterfaceEditor.prototype.removeTab = function (id) { return this.removeElement(id); };
InterfaceEditor.prototype.removeComponent = function (id) { return this.removeElement(id); };
InterfaceEditor.prototype.removeSubComponent = function (id) { return this.removeElement(id); };

// Swaps two entries of a list, or (move) moves `from` to `to`; the active entry stays active.
InterfaceEditor.prototype.swapIn = function (listObj, from, to, move) {
  if (!listObj || from === to || from < 0 || to < 0 || from >= listObj.list.length || to >= listObj.list.length) return false;
  var active = listObj.list[listObj.active];
  if (move) {
    var el = listObj.list.splice(from, 1)[0];
    listObj.list.splice(to, 0, el);
  } else {
    var t = listObj.list[from];
    listObj.list[from] = listObj.list[to];
    listObj.list[to] = t;
  }
  listObj.active = Math.max(0, listObj.list.indexOf(active));
  this.historyChanged();
  this.redraw();
  return true;
};
InterfaceEditor.prototype.swapIcons = function (from, to, iconIndex, move) { return this.swapIn(this.icons, from, to, move); };
InterfaceEditor.prototype.swapTabs = function (from, to, iconIndex, move) {
  var icon = iconIndex === undefined ? this.activeIcon() : this.icons.list[iconIndex];
  return this.swapIn(icon && icon.tabs, from, to, move);
};
InterfaceEditor.prototype.swapComponents = function (from, to, iconIndex, move) {
  var icon = iconIndex === undefined ? this.activeIcon() : this.icons.list[iconIndex];
  return this.swapIn(icon && this.holder(icon), from, to, move);
};
InterfaceEditor.prototype.swapSubComponents = function (from, to, iconIndex, move) {
  var c = this.activeComponent();
  return this.swapIn(c && c.components, from, to, move);
};

// Merges data into an element's data.
InterfaceEditor.prototype.set = function (id, data) {
  var el = this.getEditorElementById(id);
  if (!el || !ModelCopy.isPlainObject(data)) return false;
  ModelCopy.merge(el.data, data);
  Object.keys(data).forEach(function (k) { if (data[k] === undefined && ModelCopy.isSafeKey(k)) delete el.data[k]; });
  this.historyChanged();
  this.redraw();
  return true;
};

InterfaceEditor.prototype.setNodesData = function (items) {
  var self = this;
  this.historyBatch(function () {
    (Array.isArray(items) ? items : []).forEach(function (it) { if (it) self.set(it.id, it.data); });
  });
};

// ---- history ----

InterfaceEditor.prototype.stateEntries = function () {
  return this.icons.list.map(function (el) { return { id: el.id, json: UIComponents.stateText(el) }; });
};

InterfaceEditor.prototype.selection = function () {
  var icon = this.activeIcon();
  var tab = this.activeTab();
  var sel = { icon: icon ? icon.id : undefined, tab: tab ? tab.id : undefined };
  if (this.mode === 'map') {
    sel.shapes = this.selectedShapes.slice();
  } else {
    var c = this.activeComponent();
    var s = this.activeSubComponent();
    sel.comp = c ? c.id : undefined;
    sel.sub = s ? s.id : undefined;
    sel.level = this.env.view && typeof this.env.view.focusedRow === 'function' ? this.env.view.focusedRow() : 0;
    sel.ids = this.env.view && typeof this.env.view.multiSelection === 'function' ? this.env.view.multiSelection() : [];
  }
  return sel;
};

// Rebuilds only the menus whose JSON differs from the current state, then reselects by id.
InterfaceEditor.prototype.restore = function (state, sel, previous) {
  var self = this;
  if (this.env.view && typeof this.env.view.closePopup === 'function') this.env.view.closePopup();
  var was = {};
  (previous || []).forEach(function (e) { was[e.id] = e.json; });
  var live = {};
  this.icons.list.forEach(function (el) { live[el.id] = el; });
  var keep = {};
  state.forEach(function (e) { if (live[e.id] && was[e.id] === e.json) keep[e.id] = true; });
  // flags that only the views set survive a rebuild of their widget
  var flags = {};
  this.icons.list.forEach(function (el) {
    if (keep[el.id]) return;
    self.walkShapes(el, function (s) { flags[s.id] = { locked: s.locked, keepProportion: s.keepProportion }; });
    self.forget(el);
  });
  var activeOf = {};
  this.icons.list.forEach(function (el) { if (keep[el.id]) activeOf[el.id] = el; });
  this.icons.list = state.map(function (e) {
    if (keep[e.id]) return activeOf[e.id];
    var el = new UIComponents.Icon(self, JSON.parse(e.json));
    self.walkShapes(el, function (s) { if (flags[s.id]) { s.locked = flags[s.id].locked; s.keepProportion = flags[s.id].keepProportion; } });
    return el;
  });
  this.reselect(sel || {});
  this.redraw();
  if (this.env.view && typeof this.env.view.reselect === 'function') this.env.view.reselect(sel || {});
};

InterfaceEditor.prototype.walkShapes = function (icon, fn) {
  var walk = function (listObj) { listObj.list.forEach(function (s) { fn(s); walk(s.components); }); };
  walk(icon.components);
  icon.tabs.list.forEach(function (t) { walk(t.map.components); });
};

// The active entry of each list on the saved path, by id; else the last one.
InterfaceEditor.prototype.reselect = function (sel) {
  var pick = function (listObj, id) {
    var i = listObj.list.findIndex(function (e) { return e.id === id; });
    listObj.active = i >= 0 ? i : Math.max(0, listObj.list.length - 1);
  };
  pick(this.icons, sel.icon);
  var icon = this.activeIcon();
  if (icon) pick(icon.tabs, sel.tab);
  var h = this.holder();
  if (h && sel.comp !== undefined) pick(h, sel.comp);
  var c = this.activeComponent();
  if (c && sel.sub !== undefined) pick(c.components, sel.sub);
  var self = this;
  this.selectedShapes = (sel.shapes || []).filter(function (id) { return !!self.nodes_map[id]; });
};

InterfaceEditor.prototype.historyInit = function (size) {
  if (this.history) this.history.destroy();
  this.history = new InterfaceEditorHistory(this, { size: size === undefined ? this.preference('historySize') : size,
    setTimeout: this.env.setTimeout, clearTimeout: this.env.clearTimeout, pointer: this.env.pointer });
  return this.history;
};
InterfaceEditor.prototype.historyChanged = function () { if (this.history) this.history.changed(); };
InterfaceEditor.prototype.historySelected = function () { if (this.history) this.history.selected(); };
InterfaceEditor.prototype.historyBatch = function (fn) { return this.history ? this.history.batch(fn) : fn(); };
InterfaceEditor.prototype.canUndo = function () { return !!this.history && this.history.canUndo(); };
InterfaceEditor.prototype.canRedo = function () { return !!this.history && this.history.canRedo(); };
InterfaceEditor.prototype.undo = function () { return !!this.history && this.history.undo(); };
InterfaceEditor.prototype.redo = function () { return !!this.history && this.history.redo(); };

InterfaceEditor.prototype.destroy = function () {
  if (this.history) this.history.destroy();
  if (this.env.view && typeof this.env.view.destroy === 'function') this.env.view.destroy();
  this.icons = { list: [], active: 0 };
  this.nodes_map = {};
};

// ---- write-back ----

InterfaceEditor.prototype.ZM_Editor_to_ZM_UI = function (structure) {
  var m = this.env.model();
  var user = m.getSelectUser();
  if (!user || !user.data || user.data.id !== this.current_user) {
    console.log('ZM_Editor_to_ZM_UI call with different User!');
    return false;
  }
  var own = structure === undefined;
  if (own && this.flushed) return false;
  var self = this;
  var back = own ? function (json, node) {
    var el = self.getEditorElementById(json.id);
    if (!el || !node || !node.data) return;
    el.data.interfaceId = node.data.id;
    var g = node.data.getParamVal('guiUUID');
    if (g !== undefined) el.data.guiUUID = g;
  } : undefined;
  UIInit.toModel({ model: m, app: this.env.app, user: user, failed: this.failed, fix: this.env.fix }, own ? this.getJSON() : structure, back);
  if (own && this.env.activeTab() !== this.instance_tab) this.flushed = true;
  return true;
};

// ---- changes made outside the editor ----

// Every element of the working copy, parents before their children.
InterfaceEditor.prototype.eachElement = function (fn) {
  var visit = function (el) {
    fn(el);
    if (el.kind === 'icon') { el.tabs.list.forEach(visit); el.components.list.forEach(visit); }
    else if (el.kind === 'tab') el.map.components.list.forEach(visit);
    else el.components.list.forEach(visit);
  };
  this.icons.list.forEach(visit);
};

// Applies the changes to the elements picked, as one undo step, and redraws; false when none was picked.
InterfaceEditor.prototype.follow = function (picked, apply) {
  if (!picked.length) return false;
  this.historyBatch(function () { picked.forEach(apply); });
  this.redraw();
  return true;
};

// A component renamed: the titles showing it follow unless they were renamed by hand (nameChanged
// true, or unset with a title other than the old name).
InterfaceEditor.prototype.componentRenamed = function (UId, old, name) {
  var picked = [];
  this.eachElement(function (el) {
    var d = el.data;
    if (d.UId === undefined || d.UId !== UId || d.nameChanged === true) return;
    if (d.nameChanged === undefined && d.title !== old) return;
    picked.push(el);
  });
  return this.follow(picked, function (el) { el.data.title = name; });
};

// The keys of model elements (kind -> key -> data key) that the elements made from them follow.
InterfaceEditor.FOLLOWED = { uicomponent: { icon: 'icon' }, mapcomponent: { icon: 'icon', icons: 'icons' } };

// An interface element or map component of the model changed (its icon followed its component's):
// the elements made from it take the value, unless their icon was edited here.
InterfaceEditor.prototype.elementChanged = function (kind, source, key) {
  var field = Object.prototype.hasOwnProperty.call(InterfaceEditor.FOLLOWED, kind) ? InterfaceEditor.FOLLOWED[kind][key] : undefined;
  if (!field || !source || source.id === undefined) return false;
  var value = source.getParamVal(key);
  if (value === undefined) return false;
  var picked = [];
  this.eachElement(function (el) {
    var d = el.data;
    if (d.interfaceId !== source.id || d.interfacesUIIconsEdited === true || d.iconChanged === true) return;
    picked.push(el);
  });
  return this.follow(picked, function (el) { el.data[field] = ModelCopy.deep(value); });
};

// ---- clipboards ----

InterfaceEditor.prototype.clip = function (name, value) {
  var holder = this.env.clipboard || InterfaceEditor.clipboards;
  if (arguments.length > 1) holder[name] = value;
  return holder[name];
};
InterfaceEditor.clipboards = {};

InterfaceEditor.prototype.rowOf = function (hit) {
  if (!hit) return undefined;
  if (hit.level === 0) return 'icons-tabs';
  if (hit.level === 1) return 'sub-icons-tabs';
  if (this.mode === 'map') return 'map-content';
  return hit.level === 2 ? 'components-tabs' : 'sub-components-tabs';
};

// The element a menu action acts on: the context target, else the active element of the focused row.
InterfaceEditor.prototype.target = function () {
  var t = this.context_target;
  if (t !== undefined && t !== null) {
    var id = typeof t === 'object' ? t.id : t;
    var hit = this.locate(Number(id));
    if (hit) return hit;
  }
  var row = this.env.view && typeof this.env.view.focusedRow === 'function' ? this.env.view.focusedRow() : 0;
  var el = [this.activeIcon(), this.activeTab(), this.activeComponent(), this.activeSubComponent()][row] || this.activeIcon();
  return el ? this.locate(el.id) : undefined;
};

InterfaceEditor.prototype.copyElement = function (hit) {
  var json = UIComponents.stripIds(hit.el.toJSON());
  this.clip('ZM_Editor_COPY_ELEMENT', { struct: json, parent_id: this.rowOf(hit) });
  return json;
};

// Shapes of a map page to the element clipboard, their positions kept.
InterfaceEditor.prototype.copyShapes = function (shapes) {
  if (!shapes.length) return false;
  this.clip('ZM_Editor_COPY_ELEMENT', { struct: shapes.map(function (s) { return UIComponents.stripIds(s.toJSON()); }), parent_id: 'map-content' });
  return true;
};

// Copied shapes pasted on the active page (they become the selection); false without copied shapes.
InterfaceEditor.prototype.pasteCopiedShapes = function () {
  var clip = this.clip('ZM_Editor_COPY_ELEMENT');
  if (!clip || clip.parent_id !== 'map-content' || !clip.struct) return false;
  var list = Array.isArray(clip.struct) ? clip.struct : [clip.struct];
  var out = list.length ? this.pasteShapes(list.map(function (x) { return ModelCopy.deep(x); })) : [];
  return out.length ? out : false;
};

InterfaceEditor.prototype.menu_copyElement = function () {
  try {
    var hit = this.target();
    if (!hit) return false;
    // a shape of a larger selection copies the whole selection
    var shapes = this.mode === 'map' && hit.level === 2 ? this.getActiveSelection().shapes || [] : [];
    if (shapes.indexOf(hit.el) >= 0) return this.copyShapes(shapes);
    this.copyElement(hit);
    return true;
  } catch (e) {
    console.error('Error on copy element!', e);
    return false;
  }
};

InterfaceEditor.prototype.menu_removeElement = function () {
  try {
    var hit = this.target();
    if (!hit) return false;
    if (this.mode === 'map' && hit.level === 1 && hit.list.list.length === 1) return false;
    return this.removeElement(hit.el.id);
  } catch (e) {
    console.error('Error on remove element!', e);
    return false;
  }
};

InterfaceEditor.prototype.cutElement = function () {
  return this.menu_copyElement() && this.menu_removeElement();
};

// Inserts the element clipboard after the target: menus, pages, widgets or sub-widgets by the row
// the copy came from; several pasted elements are one step.
InterfaceEditor.prototype.menu_pasteElement = function () {
  var self = this;
  try {
    var clip = this.clip('ZM_Editor_COPY_ELEMENT');
    if (!clip || !clip.struct) return false;
    if (clip.parent_id === 'map-content') {
      var shapes = this.pasteCopiedShapes();
      this.redraw();
      return shapes;
    }
    var items = Array.isArray(clip.struct) ? clip.struct : [clip.struct];
    var hit = this.target();
    var pasted = [];
    this.historyBatch(function () {
      items.forEach(function (json, k) {
        var el = self.pasteOne(clip.parent_id, ModelCopy.deep(json), hit, k);
        if (el) pasted.push(el);
      });
    });
    this.redraw();
    return pasted.length ? pasted : false;
  } catch (e) {
    console.error('Error on paste element!', e);
    return false;
  }
};

InterfaceEditor.prototype.pasteOne = function (row, json, hit, k) {
  var after = function (level, list) {
    if (hit && hit.level === level) return hit.index + 1 + k;
    return list ? list.active + 1 + k : undefined;
  };
  switch (row) {
    case 'icons-tabs':
      if (this.mode === 'map' && (!json.tabs || !json.tabs.list || !json.tabs.list.length)) json.tabs = ModelCopy.deep(this.defaults.structure.tabs);
      return this.addIcon(json, after(0, this.icons), true);
    case 'sub-icons-tabs':
    case 'interface-tabs': {
      var icon = this.activeIcon();
      if (!icon) return undefined;
      return this.addTab(json, after(1, icon.tabs), undefined, true);
    }
    case 'components-tabs': {
      if (this.mode === 'map') return undefined;
      var h = this.holder();
      if (!h) return undefined;
      return this.addComponent(json, after(2, h), true);
    }
    case 'sub-components-tabs': {
      if (this.mode === 'map') return undefined;
      var c = this.activeComponent();
      if (!c) return undefined;
      return this.addSubComponent(json, after(3, c.components), true);
    }
    default:
      return undefined;
  }
};

InterfaceEditor.prototype.gridStep = function (tab) {
  var g = tab && tab.map.setup && tab.map.setup.grid ? tab.map.setup.grid : {};
  return g.active && Number(g.size) > 0 ? Number(g.size) : 10;
};

// Shapes pasted on the active page: moved by grid steps off shapes of the same component at the same
// place (at most 50 steps), new group numbers, no sub-widgets; they become the selection.
InterfaceEditor.prototype.pasteShapes = function (list) {
  var tab = this.activeTab();
  if (!tab) return [];
  var self = this;
  var shapes = tab.map.components.list;
  var step = this.gridStep(tab);
  var clash = function (off) {
    return list.some(function (j) {
      return shapes.some(function (s) { return s.data.UId === (j.data || {}).UId && s.x === (Number(j.x) || 0) + off && s.y === (Number(j.y) || 0) + off; });
    });
  };
  var off = 0;
  for (var n = 0; n < 50 && clash(off); n++) off += step;
  var top = shapes.reduce(function (a, s) { return typeof s.group === 'number' && s.group > a ? s.group : a; }, 0);
  var groups = {};
  var out = [];
  // pasted shapes go in at the page view's depth, like new ones
  var view = this.env.view || {};
  var at = typeof view.insertIndex === 'function' ? function () { return view.insertIndex(tab); } : function () { return undefined; };
  this.historyBatch(function () {
    list.forEach(function (j) {
      var json = ModelCopy.deep(j);
      json.x = (Number(json.x) || 0) + off;
      json.y = (Number(json.y) || 0) + off;
      json.components = { list: [], active: 0 };
      if (json.group !== undefined && json.group !== null) {
        if (!groups[json.group]) groups[json.group] = ++top;
        json.group = groups[json.group];
      }
      var el = new UIComponents.Shape(self, json);
      self.insert(tab.map.components, el, at());
      out.push(el);
    });
  });
  this.selectedShapes = out.map(function (s) { return s.id; });
  return out;
};

InterfaceEditor.prototype.menu_duplicateElement = function () {
  var sel = this.getActiveSelection();
  if (this.mode !== 'map' || !sel.shapes || !sel.shapes.length) return false;
  var list = sel.shapes.map(function (s) { return UIComponents.stripIds(s.toJSON()); });
  return this.pasteShapes(list);
};

InterfaceEditor.prototype.menu_removePage = function () {
  var tab = this.activeTab();
  if (!tab) return false;
  try {
    return this.removeElement(tab.id);
  } catch (e) {
    console.error('Error on remove page!', e);
    return false;
  }
};

InterfaceEditor.prototype.menu_copyPage = function () {
  var tab = this.activeTab();
  if (!tab) return false;
  this.clip('ZM_Editor_COPY_PAGE', UIComponents.stripIds(tab.toJSON()));
  return true;
};

InterfaceEditor.prototype.menu_pastePage = function () {
  var page = this.clip('ZM_Editor_COPY_PAGE');
  var icon = this.activeIcon();
  if (!page || !icon) return false;
  try {
    return this.addTab(ModelCopy.deep(page), icon.tabs.list.length);
  } catch (e) {
    console.error('Error on paste page!', e);
    return false;
  }
};

InterfaceEditor.prototype.menu_clearPage = function () {
  var tab = this.activeTab();
  if (!tab || !tab.map.components.list.length) return false;
  var self = this;
  this.historyBatch(function () {
    tab.map.components.list.slice().forEach(function (s) { self.removeElement(s.id, true); });
  });
  this.redraw();
  return true;
};

InterfaceEditor.prototype.menu_copyElementPosition = function () {
  var s = this.getActiveSelection().shapes;
  if (!s || !s.length) return false;
  var json = s[0].toJSON();
  delete json.id;
  this.clip('ZM_Editor_COPY_ELEMENT_POSITION', json);
  return true;
};

InterfaceEditor.prototype.menu_pasteElementPosition = function () {
  var src = this.clip('ZM_Editor_COPY_ELEMENT_POSITION');
  var s = this.getActiveSelection().shapes;
  if (!src || !s || !s.length) return false;
  var self = this;
  this.historyBatch(function () { s.forEach(function (el) { el.x = src.x; el.y = src.y; self.historyChanged(); }); });
  this.redraw();
  return true;
};

InterfaceEditor.prototype.menu_lockUnlock = function () {
  var s = this.getActiveSelection().shapes;
  if (!s || !s.length) return false;
  var lock = !s[0].locked;
  s.forEach(function (el) { el.locked = lock; });
  this.redraw();
  return true;
};

InterfaceEditor.prototype.menu_keepProportion = function () {
  var s = this.getActiveSelection().shapes;
  if (!s || !s.length) return false;
  var keep = !s[0].keepProportion;
  s.forEach(function (el) { el.keepProportion = keep; });
  this.redraw();
  return true;
};

InterfaceEditor.prototype.menu_group = function () {
  var s = this.getActiveSelection().shapes;
  var tab = this.activeTab();
  if (!s || s.length < 2 || !tab) return false;
  var top = tab.map.components.list.reduce(function (a, x) { return typeof x.group === 'number' && x.group > a ? x.group : a; }, 0);
  s.forEach(function (el) { el.group = top + 1; });
  this.historyChanged();
  this.redraw();
  return true;
};

InterfaceEditor.prototype.menu_ungroup = function () {
  var s = this.getActiveSelection().shapes;
  if (!s || !s.some(function (el) { return el.group !== undefined; })) return false;
  s.forEach(function (el) { el.group = undefined; });
  this.historyChanged();
  this.redraw();
  return true;
};

// The option window and the in-place rename belong to the views.
InterfaceEditor.prototype.menu_edit = function () {
  var hit = this.target();
  if (!hit || !this.env.view || typeof this.env.view.edit !== 'function') return false;
  return this.env.view.edit(hit.el, hit.level);
};

InterfaceEditor.prototype.menu_rename = function () {
  var hit = this.target();
  if (!hit || !this.env.view || typeof this.env.view.rename !== 'function') return false;
  return this.env.view.rename(hit.el, hit.level);
};

// A title typed in: an empty one gives an element showing a component back its component's name.
InterfaceEditor.prototype.rename = function (id, text) {
  var hit = this.locate(id);
  if (!hit) return false;
  var d = {};
  var value = String(text === undefined || text === null ? '' : text).trim();
  var comp = hit.el.data.UId !== undefined ? this.env.model().getComponentByUid(hit.el.data.UId) : undefined;
  if (value === '' && comp) {
    var own = comp.data.getParamVal('usertitle');
    d.title = own ? own : comp.data.getParamVal('name');
    d.nameChanged = false;
  } else if (value === '') {
    return false;
  } else {
    d.title = value;
    if (comp && hit.level > 0 && value !== hit.el.data.title) d.nameChanged = true;
  }
  return this.set(id, d);
};

InterfaceEditor.prototype.menu_undo = function () { return this.undo(); };
InterfaceEditor.prototype.menu_redo = function () { return this.redo(); };

// Moves the components tree's selection mark; the tree view does it.
InterfaceEditor.prototype.menu_nextPrevSelection = function (down) {
  return this.env.view && typeof this.env.view.nextPrevSelection === 'function' ? this.env.view.nextPrevSelection(!!down) : false;
};

// The element under the pointer shows the tree's selected component, when both have the same type.
InterfaceEditor.prototype.menu_assignToComponent = function () {
  var hit = this.target();
  var nodes = this.env.selectedNodes();
  var node = nodes[0];
  if (!hit || !node || hit.el.data.UId === undefined) return false;
  var m = this.env.model();
  var old = m.getComponentByUid(hit.el.data.UId);
  if (!old || old.data.type !== node.data.type) return false;
  return this.set(hit.el.id, this.repointData(hit.el, old, node));
};

// The data that makes `el`, showing `old`, show `node`: its UId and the conditions that named the
// old component; a combo takes the new one's icons.
InterfaceEditor.prototype.repointData = function (el, old, node) {
  var d = { UId: node.data.UId, nameChanged: true };
  ['hideIconComponent', 'disableIconComponent', 'blinkIconComponent'].forEach(function (k) {
    if (String(el.data[k]) === String(old.data.UId)) d[k] = String(node.data.UId);
  });
  if (node.data.type === 'combo') {
    var icons = node.data.getParamVal('icons');
    d.icons = Array.isArray(icons) ? ModelCopy.deep(icons) : [];
    d.icon = d.icons.length ? ModelCopy.deep(d.icons[0]) : undefined;
  }
  return d;
};

// The shown map's widgets re-pointed to the components of the tree's selected group (a page script
// loaded on first use).
InterfaceEditor.prototype.menu_assignGroupToMap = function () {
  var A = typeof AssignGroupToMap !== 'undefined' ? AssignGroupToMap : window.jQuery.requireSync('tools/assign_group_to_map.js', 'AssignGroupToMap');
  return A.run(this);
};

// ---- element files ----

InterfaceEditor.fileName = function (title) {
  var t = String(title === undefined || title === null || title === '' ? 'interface' : title);
  return t.replace(/[\\/:*?"<>|]+/g, '_') + '.zmui';
};

InterfaceEditor.prototype.componentsOf = function (json) {
  var m = this.env.model();
  var out = {};
  var visit = function (j) {
    if (!ModelCopy.isPlainObject(j)) return;
    if (ModelCopy.isPlainObject(j.data) && j.data.UId !== undefined) {
      var c = m.getComponentByUid(j.data.UId);
      if (c) out[c.data.UId] = { name: c.data.getParamVal('name'), type: c.data.type };
    }
    Object.keys(j).forEach(function (k) {
      var v = j[k];
      if (ModelCopy.isPlainObject(v) && Array.isArray(v.list)) v.list.forEach(visit);
      else if (k === 'map' && ModelCopy.isPlainObject(v)) visit(v);
    });
  };
  visit(json);
  return out;
};

InterfaceEditor.prototype.elementFile = function (hit) {
  var part = UIComponents.stripIds(hit.el.toJSON());
  return { type: InterfaceEditor.FILE_TYPE, version: 1, level: hit.level === 0 ? 1 : 2, mode: this.mode,
    project: this.env.model().pemuProjectId, components: this.componentsOf(part), part: part };
};

InterfaceEditor.prototype.menu_exportElement = function () {
  var self = this;
  var hit = this.target();
  if (!hit || hit.level > 1) return Promise.resolve(false);
  var desk = this.env.desk;
  var text = JSON.stringify(this.elementFile(hit));
  var dir = this.env.projectsDir();
  var name = InterfaceEditor.fileName(hit.el.data.title);
  return Promise.resolve(desk.getSaveFileName(this.tr('Export element'), (dir ? dir.replace(/\/+$/, '') + '/' : '') + name, InterfaceEditor.FILE_FILTER))
    .then(function (path) {
      if (!path) return false;
      if (!/\.zmui$/i.test(path)) path += '.zmui';
      var ok = desk.writeFileAbsolute(path, text);
      if (ok !== true) {
        self.env.alert(self.tr(InterfaceEditor.TEXTS.cannotExport) + ': ' + path);
        return false;
      }
      return path;
    });
};

// Checks an element file's text for the target level (1 primary menu, 2 page); answers {part, components,
// project} or {error}.
InterfaceEditor.prototype.checkElementFile = function (text, level) {
  var T = InterfaceEditor.TEXTS;
  var doc;
  try { doc = JSON.parse(String(text)); } catch (e) { return { error: T.notElement }; }
  if (!ModelCopy.isPlainObject(doc) || doc.type !== InterfaceEditor.FILE_TYPE || !ModelCopy.isPlainObject(doc.part) ||
    !ModelCopy.isPlainObject(doc.part.data)) return { error: T.notElement };
  if (doc.level !== level) return { error: level === 1 ? T.secondary : T.primary };
  if (doc.mode !== this.mode) return { error: doc.mode === 'map' ? T.forMap : T.forClassic };
  var components = ModelCopy.isPlainObject(doc.components) ? doc.components : {};
  return { part: ModelCopy.deep(doc.part), components: ModelCopy.deep(components), project: doc.project };
};

// Points the part's elements at this project's components; answers how many widgets were dropped.
InterfaceEditor.prototype.resolveComponents = function (part, components, project) {
  var m = this.env.model();
  var same = project !== undefined && project === m.pemuProjectId;
  var all = [];
  m.getComponentsRoot().walk(function (n) { if (n.data instanceof Component) all.push(n); });
  var resolve = function (UId) {
    var info = ModelCopy.isPlainObject(components[UId]) ? components[UId] : {};
    var here = m.getComponentByUid(UId);
    if (here && here.data.type !== 'group' && here.data.type === info.type && (same || here.data.getParamVal('name') === info.name)) return here.data.UId;
    var hits = all.filter(function (n) { return n.data.type !== 'group' && n.data.type === info.type && n.data.getParamVal('name') === info.name; });
    return hits.length === 1 ? hits[0].data.UId : undefined;
  };
  var dropped = 0;
  var walkList = function (listObj) {
    if (!ModelCopy.isPlainObject(listObj) || !Array.isArray(listObj.list)) return;
    var before = listObj.list.length;
    listObj.list = listObj.list.filter(function (w) {
      if (!ModelCopy.isPlainObject(w) || !ModelCopy.isPlainObject(w.data)) return false;
      if (w.data.UId !== undefined) {
        var u = resolve(w.data.UId);
        if (u === undefined) { dropped++; return false; }
        w.data.UId = u;
      }
      walkList(w.components);
      return true;
    });
    if (listObj.list.length !== before) listObj.active = 0;
  };
  var top = function (el) {
    if (el.data.UId !== undefined) {
      var u = resolve(el.data.UId);
      if (u === undefined) delete el.data.UId; else el.data.UId = u;
    }
  };
  top(part);
  if (part.tabs) {
    walkList({ list: [] });
    (Array.isArray(part.tabs.list) ? part.tabs.list : []).forEach(function (t) {
      if (!ModelCopy.isPlainObject(t) || !ModelCopy.isPlainObject(t.data)) return;
      top(t);
      if (t.map) walkList(t.map.components);
    });
    part.tabs.list = (Array.isArray(part.tabs.list) ? part.tabs.list : []).filter(function (t) { return ModelCopy.isPlainObject(t) && ModelCopy.isPlainObject(t.data); });
  }
  walkList(part.components);
  if (part.map) walkList(part.map.components);
  return dropped;
};

// Inserts a checked element file after the target; a menu brought into an interface with a default page
// loses the default flag of its pages.
InterfaceEditor.prototype.importElementText = function (text, level) {
  var r = this.checkElementFile(text, level);
  if (r.error) {
    this.env.alert(this.tr(r.error));
    return false;
  }
  var dropped = this.resolveComponents(r.part, r.components, r.project);
  var el;
  if (level === 1) {
    var hasDefault = this.icons.list.some(function (i) { return i.tabs.list.some(function (t) { return t.data.isDefaultTab; }); });
    if (hasDefault && r.part.tabs && Array.isArray(r.part.tabs.list)) r.part.tabs.list.forEach(function (t) { t.data.isDefaultTab = false; });
    el = this.addIcon(r.part, this.icons.list.length ? this.icons.active + 1 : 0);
  } else {
    var icon = this.activeIcon();
    if (!icon) return false;
    el = this.addTab(r.part, icon.tabs.list.length ? icon.tabs.active + 1 : 0);
  }
  if (dropped) this.env.warn(this.tr(InterfaceEditor.TEXTS.removed) + ' ' + dropped);
  return el;
};

InterfaceEditor.prototype.menu_importElement = function () {
  var self = this;
  var hit = this.target();
  var row = this.env.view && typeof this.env.view.focusedRow === 'function' ? this.env.view.focusedRow() : 0;
  // the menu's row decides: the primary menus, else the pages
  var menuRow = this.context_row;
  var level = menuRow === 'icons' ? 1 : (menuRow === 'tabs' || menuRow === 'pagetabs' || (hit && hit.level >= 1) || row >= 1 ? 2 : 1);
  if (level === 2 && !this.activeIcon()) return Promise.resolve(false);
  var desk = this.env.desk;
  return Promise.resolve(desk.getOpenFileName(this.tr('Import element'), this.env.projectsDir(), InterfaceEditor.FILE_FILTER))
    .then(function (path) {
      if (!path) return false;
      var text = desk.readAbsoluteFile(path);
      return self.importElementText(text, level);
    });
};

// ---- drops and double clicks ----

// Widget data of a project component, on the widget template.
InterfaceEditor.prototype.widgetFor = function (node) {
  var c = node.data;
  var base = ModelCopy.deep(this.defaults.structure.tabs.list[0].map.components.list[0].data);
  var icons = c.getParamVal('icons');
  icons = Array.isArray(icons) ? ModelCopy.deep(icons) : [];
  var vm = c.getParamVal('viewmode');
  var dvm = c.getParamVal('detailViewmode');
  var title = c.getParamVal('usertitle');
  var d = ModelCopy.merge(base, {
    UId: c.UId, viewmode: vm !== undefined ? vm : (c.getParamVal('defaultViewMode') || 0),
    defaultViewmode: dvm !== undefined ? dvm : (c.getParamVal('defaultDetailViewMode') || 0),
    title: title ? title : c.getParamVal('name'), nameChanged: false
  });
  d.icons = icons;
  d.icon = icons.length ? ModelCopy.deep(icons[0]) : d.icon;
  this.appIcons(c.type, d);
  return d;
};

// With the app interface, sprite icons that the type maps to app icons become those app icons.
InterfaceEditor.prototype.appIcons = function (type, d) {
  var appIconFor = this.env.appIconFor;
  if (!appIconFor) return;
  var swap = function (icon) {
    var app = icon ? appIconFor(type, icon) : undefined;
    if (!app) return icon;
    return { iconsPanId: app, srcId: app, status: String(icon.status === undefined ? 0 : icon.status), position: { x: 0, y: 0 },
      size: { h: 100, w: 100 }, setSize: { h: 100, w: 100 }, scaleFactor: 0.5 };
  };
  d.icons = (d.icons || []).map(swap);
  if (d.icon) d.icon = swap(d.icon);
};

InterfaceEditor.prototype.isScenario = function (node) { return !!(node && node.data && node.data.type === 'scenario'); };
InterfaceEditor.prototype.shows = function (el) {
  return el && el.data.UId !== undefined ? this.env.model().getComponentByUid(el.data.UId) : undefined;
};

// A group's drop list: its `ui/dropComponents` entries that are active, else all its direct children
// that are not groups. Entries whose component is missing are skipped.
InterfaceEditor.prototype.dropList = function (group) {
  var m = this.env.model();
  var list = group.data.getParamVal('ui/dropComponents');
  var out = [];
  if (Array.isArray(list) && list.length) {
    list.forEach(function (e) {
      if (!e || e.active !== true) return;
      var n = m.getComponentByUid(e.UId !== undefined ? e.UId : e.uid);
      if (n) out.push(n);
    });
  } else {
    group.children.forEach(function (n) { if (n.data && n.data.type !== 'group') out.push(n); });
  }
  return out;
};

InterfaceEditor.prototype.newIconJSON = function (data, withPage) {
  var t = ModelCopy.deep(this.defaults.structure);
  if (!withPage) t.tabs = { list: [], active: 0 };
  else t.tabs.list[0].map.components = { list: [], active: 0 };
  t.data = ModelCopy.merge(t.data, data || {});
  return t;
};

InterfaceEditor.prototype.newTabJSON = function (data) {
  var t = ModelCopy.deep(this.defaults.structure.tabs.list[0]);
  t.map.components = { list: [], active: 0 };
  t.data = ModelCopy.merge(t.data, data || {});
  return t;
};

InterfaceEditor.prototype.iconFromList = function (icon) {
  if (Array.isArray(icon) && icon.length === 3 && this.env.iconAt) return this.env.iconAt(icon[0], Number(icon[1]), Number(icon[2]));
  return icon;
};

// item: {group: "iconsGroup"|"sceneryGroup"|"groupComponentsGroup"|"componentsGroup", node?, icon?}
// target: "icons" | "tabs" | "pagetabs" | "components" | "subcomponents"; answers the new element or false.
InterfaceEditor.prototype.drop = function (target, item, position) {
  var self = this;
  var made;
  try {
    made = this.historyBatch(function () { return self.dropOne(target, item, position); });
  } catch (e) {
    console.error('Failed to drop new component!', e);
    return false;
  }
  if (!made) return false;
  this.redraw();
  return made;
};

InterfaceEditor.prototype.dropOne = function (target, item, position) {
  var g = item.group;
  var node = item.node;
  var userGroup = function (el) { return el && el.data.userGroup !== undefined ? el.data.userGroup : ''; };
  var icon = this.activeIcon();
  switch (target) {
    case 'icons': {
      if (g === 'iconsGroup') return this.addIcon(this.newIconJSON({ icon: this.iconFromList(item.icon) }, this.mode === 'map'), position, true);
      if (g === 'sceneryGroup' && this.mode === 'classic') {
        var d = this.widgetFor(node);
        d.viewmodelist = node.data.getParamVal('viewmodelist');
        delete d.textAlign; delete d.blinkIconComponent; delete d.blinkIconComponentValue;
        return this.addIcon(this.newIconJSON(d, false), position, true);
      }
      return false;
    }
    case 'tabs':
    case 'pagetabs': {
      if (!this.pageHolder()) return false;
      if (target === 'pagetabs' && g !== 'iconsGroup') return false;
      var base = { userGroup: userGroup(icon) };
      if (g === 'iconsGroup') return this.addTab(this.newTabJSON(ModelCopy.merge(base, { icon: this.iconFromList(item.icon) })), target === 'pagetabs' ? icon.tabs.list.length : position, undefined, true);
      if (g === 'sceneryGroup') {
        var s = this.widgetFor(node);
        s.nameChanged = false;
        return this.addTab(this.newTabJSON(ModelCopy.merge(base, s)), position, undefined, true);
      }
      if (g === 'groupComponentsGroup' && this.mode === 'classic') {
        var list = node.data.getParamVal('ui/dropComponents');
        if (!Array.isArray(list) || !list.length) return false;
        var title = node.data.getParamVal('usertitle') || node.data.getParamVal('name');
        var tab = this.addTab(this.newTabJSON(ModelCopy.merge(base, { title: title })), position, undefined, true);
        var self = this;
        this.dropList(node).forEach(function (n) {
          if (n.data.type === 'group') {
            var inner = self.dropList(n);
            if (!inner.length) return;
            var w = self.addComponent(self.widgetFor(inner[0]), undefined, true);
            inner.slice(1).forEach(function (x) { self.insert(w.components, new UIComponents.Shape(self, { data: self.widgetFor(x) })); });
          } else {
            self.addComponent(self.widgetFor(n), undefined, true);
          }
        });
        return tab;
      }
      return false;
    }
    case 'components': {
      if (!icon) return false;
      var tabNow = this.activeTab();
      var holderEl = tabNow || icon;
      var shown = this.shows(holderEl);
      if (shown && this.isScenario(shown)) return false;
      return this.dropWidgets(node, g, function (d) { d.userGroup = userGroup(holderEl); return d; }, position, false);
    }
    case 'subcomponents': {
      var w = this.activeComponent();
      if (!w) return false;
      var ws = this.shows(w);
      if (ws && this.isScenario(ws)) return false;
      return this.dropWidgets(node, g, function (d) { d.userGroup = userGroup(w); return d; }, position, true);
    }
    default:
      return false;
  }
};

InterfaceEditor.prototype.dropWidgets = function (node, g, fix, position, sub) {
  var self = this;
  if (g !== 'componentsGroup' && g !== 'sceneryGroup' && g !== 'groupComponentsGroup') return false;
  var nodes = g === 'groupComponentsGroup' ? this.dropList(node) : [node];
  if (!nodes.length) return false;
  var add = sub ? this.addSubComponent.bind(this) : this.addComponent.bind(this);
  var first = add(fix(this.widgetFor(nodes[0])), position, true);
  if (!first) return false;
  nodes.slice(1).forEach(function (n) {
    var d = fix(self.widgetFor(n));
    if (sub) self.addSubComponent(d, undefined, true);
    else self.insert(first.components, new UIComponents.Shape(self, { data: d }));
  });
  return first;
};

// Shapes dropped on the map page at a point, laid out left to right and wrapped at the page's width.
InterfaceEditor.prototype.dropShapes = function (nodes, point, size) {
  var tab = this.activeTab();
  if (!tab || this.mode !== 'map') return false;
  var self = this;
  var list = [];
  nodes.forEach(function (n) {
    if (n.data.type === 'group') self.dropList(n).forEach(function (x) { if (x.data.type !== 'group') list.push(x); });
    else list.push(n);
  });
  if (!list.length) return false;
  var grid = tab.map.setup.grid || {};
  var gap = this.gridStep(tab);
  var snap = function (v) { return grid.active ? Math.round(v / gap) * gap : v; };
  var width = tab.map.setup.container ? Number(tab.map.setup.container.width) || 1024 : 1024;
  var view = this.env.view || {};
  var dims = typeof size === 'function' ? size : (typeof view.shapeSize === 'function' ? function (n, d) { return view.shapeSize(n, d); }
    : function () { return { w: 100, h: 100 }; });
  // the page view puts new shapes at its view depth
  var at = typeof view.insertIndex === 'function' ? function () { return view.insertIndex(tab); } : function () { return undefined; };
  var x0 = snap(Number(point && point.x) || 0), x = x0, y = snap(Number(point && point.y) || 0), rowH = 0;
  var out = [];
  this.historyBatch(function () {
    list.forEach(function (n) {
      var d = self.widgetFor(n);
      var s = dims(n, d);
      if (x !== x0 && x + s.w > width) { x = x0; y = snap(y + rowH + gap); rowH = 0; }
      var el = new UIComponents.Shape(self, { data: d, x: snap(x), y: snap(y), width: s.w, height: s.h });
      self.insert(tab.map.components, el, at());
      out.push(el);
      x = snap(x + s.w + gap);
      rowH = Math.max(rowH, s.h);
    });
  });
  this.selectedShapes = out.map(function (s) { return s.id; });
  this.redraw();
  return out;
};

// The active primary menu when it can take a page (it does not show a scenario).
InterfaceEditor.prototype.pageHolder = function () {
  var icon = this.activeIcon();
  if (!icon) return undefined;
  var shown = this.shows(icon);
  return shown && this.isScenario(shown) ? undefined : icon;
};

// A double click on a tree row (never a group) or on an icon of an icon set.
InterfaceEditor.prototype.doubleClickComponent = function (node, focusedRow) {
  if (!node || !node.data || node.data.type === 'group') return false;
  if (this.mode === 'map') {
    var tab = this.activeTab();
    if (!tab) return false;
    var c = tab.map.setup.container || {};
    return this.dropShapes([node], { x: (Number(c.width) || 1024) / 4, y: (Number(c.height) || 768) / 4 });
  }
  var g = node.data.type === 'scenario' ? 'sceneryGroup' : 'componentsGroup';
  if (focusedRow === 3 && this.activeComponent()) {
    return this.drop('subcomponents', { group: g, node: node }, this.activeComponent().components.list.length);
  }
  var h = this.holder();
  return this.drop('components', { group: g, node: node }, focusedRow === undefined || !h ? 0 : h.list.length);
};

InterfaceEditor.prototype.doubleClickIcon = function (icon, focusedRow) {
  if (focusedRow === 1 && this.activeIcon()) {
    return this.drop('tabs', { group: 'iconsGroup', icon: icon }, this.activeIcon().tabs.list.length);
  }
  return this.drop('icons', { group: 'iconsGroup', icon: icon }, this.icons.list.length);
};

// The drag group of a components tree row, or undefined when the row cannot be dragged into the
// interface: built-in and "extra" rows and components without an interface part never; labels and
// map-only components only in map mode or with the app interface (pemu).
InterfaceEditor.prototype.dragGroup = function (node, pemu) {
  var c = node && node.data;
  if (!c) return undefined;
  // built-in components stay in the tree, but for the label
  var special = c.getParamVal('special');
  if (special !== undefined && special !== null && special !== '' && c.type !== 'label') return undefined;
  var style = c.getParamVal('ZELUIStyle');
  if (style === 'noUI') return undefined;
  if ((c.type === 'label' || style === 'onlyMap') && this.mode !== 'map' && !pemu) return undefined;
  if (c.type === 'group') return 'groupComponentsGroup';
  return c.type === 'scenario' ? 'sceneryGroup' : 'componentsGroup';
};

InterfaceEditor.DROP_TARGETS = {
  icons: ['iconsGroup', 'sceneryGroup'],
  tabs: ['iconsGroup', 'sceneryGroup', 'groupComponentsGroup'],
  components: ['componentsGroup', 'sceneryGroup', 'groupComponentsGroup'],
  subcomponents: ['componentsGroup', 'sceneryGroup', 'groupComponentsGroup']
};

// Whether a target row takes at least one of the dragged tree rows.
InterfaceEditor.prototype.acceptsDrop = function (target, nodes, pemu) {
  var self = this;
  var ok = InterfaceEditor.DROP_TARGETS[target] || [];
  return (nodes || []).some(function (n) {
    var g = self.dragGroup(n, pemu);
    return !!g && ok.indexOf(g) >= 0 && !(target === 'icons' && g === 'sceneryGroup' && self.mode === 'map');
  });
};

// Several tree rows dropped on one target, each by its own group, one after the other from the
// position, in one undo step; answers the new elements (none: nothing changed, no step).
InterfaceEditor.prototype.dropNodes = function (target, nodes, position, pemu) {
  var self = this;
  var ok = InterfaceEditor.DROP_TARGETS[target] || [];
  var made = [];
  try {
    this.historyBatch(function () {
      (nodes || []).forEach(function (n) {
        var g = self.dragGroup(n, pemu);
        if (!g || ok.indexOf(g) < 0) return;
        var el = self.dropOne(target, { group: g, node: n }, position === undefined ? undefined : position + made.length);
        if (el) made.push(el);
      });
    });
  } catch (e) {
    console.error('Failed to drop new component!', e);
  }
  if (made.length) {
    this.lastInserted = made[made.length - 1].id;
    this.redraw();
  }
  return made;
};

// ---- context menu ----

// Which entries of the editor menu show and which are enabled over a place: where = {row ("icons",
// "tabs", "pagetabs", "components", "subcomponents", "map"), id (the element under the pointer)}.
InterfaceEditor.prototype.contextEntries = function (where) {
  var row = where.row;
  var hit = where.id !== undefined ? this.locate(where.id) : undefined;
  var map = this.mode === 'map';
  var out = {};
  var all = ['removeElement', 'copyElement', 'pasteElement', 'duplicateElement', 'group', 'ungroup', 'exportElement', 'importElement',
    'removePage', 'copyPage', 'pastePage', 'clearPage', 'edit', 'rename', 'lockUnlock', 'keepProportion', 'copyElementPosition',
    'pasteElementPosition', 'assignToComponent', 'assignGroupToMap', 'undo', 'redo'];
  all.forEach(function (k) { out[k] = { shown: true, enabled: false }; });
  var hide = function (keys) { keys.forEach(function (k) { out[k].shown = false; }); };
  var on = function (k, v) { out[k].enabled = !!v; };
  var pageEntries = ['removePage', 'copyPage', 'pastePage', 'clearPage'];
  if (!map) hide(pageEntries.concat(['lockUnlock', 'keepProportion', 'copyElementPosition', 'pasteElementPosition', 'assignGroupToMap']));
  if (map) hide(['rename']);
  if (!(map && row === 'map')) hide(['duplicateElement', 'group', 'ungroup']);
  if (row === 'pagetabs' || row === 'icons') hide(['lockUnlock', 'keepProportion']);
  if (row === 'icons') hide(pageEntries);
  if (['icons', 'tabs', 'pagetabs'].indexOf(row) < 0) hide(['exportElement', 'importElement']);
  var icon = this.activeIcon();
  var tab = this.activeTab();
  var onElement = !!hit && row !== 'map';
  if (onElement) ['removeElement', 'copyElement', 'copyElementPosition', 'edit', 'rename'].forEach(function (k) { on(k, true); });
  on('exportElement', (hit && (row === 'icons' || row === 'tabs')) || (row === 'pagetabs' && tab));
  on('importElement', row === 'icons' || !!icon);
  if (row === 'map' || row === 'pagetabs') {
    on('pastePage', !!this.clip('ZM_Editor_COPY_PAGE') && !!icon);
    on('removePage', !!tab);
    on('copyPage', !!tab);
    if (row === 'pagetabs' && tab) ['removeElement', 'copyElement', 'edit'].forEach(function (k) { on(k, true); });
    on('clearPage', tab && tab.map.components.list.length);
    on('assignGroupToMap', tab && tab.map.components.list.length);
    var shapes = this.getActiveSelection().shapes || [];
    if (row === 'map' && shapes.length) {
      ['edit', 'lockUnlock', 'keepProportion', 'removeElement', 'copyElement', 'duplicateElement', 'copyElementPosition'].forEach(function (k) { on(k, true); });
      out.lockUnlock.text = shapes[0].locked ? 'Unlock component' : 'Lock component';
      out.keepProportion.text = shapes[0].keepProportion ? 'Keep proportion' : 'Free proportion';
      on('group', shapes.length >= 2);
      on('ungroup', shapes.some(function (s) { return s.group !== undefined; }));
      on('pasteElementPosition', !!this.clip('ZM_Editor_COPY_ELEMENT_POSITION'));
    }
  }
  var copied = this.clip('ZM_Editor_COPY_ELEMENT');
  if (copied) {
    if (row === 'tabs' || row === 'pagetabs' || row === 'components') on('pasteElement', this.icons.list.length > 0);
    else if (row === 'subcomponents') on('pasteElement', !!icon && ((!icon.tabs.list.length && icon.components.list.length) || (tab && tab.map.components.list.length)));
    else on('pasteElement', true);
  }
  if (row === 'map' || row === 'components' || row === 'subcomponents') {
    var nodes = this.env.selectedNodes();
    var target = hit ? hit.el : (this.getActiveSelection().shapes || [])[0];
    var shown = target ? this.shows(target) : undefined;
    on('assignToComponent', nodes[0] && shown && nodes[0].data.type === shown.data.type);
  }
  on('undo', this.canUndo());
  on('redo', this.canRedo());
  return out;
};

// ---- what the structure view draws ----

InterfaceEditor.prototype.titleOf = function (el) {
  var t = el.data.title;
  if (t !== undefined && t !== null && t !== '') return String(t);
  var c = this.shows(el);
  if (c) return String(c.data.getParamVal('name'));
  return this.tr('Untitled');
};

// The whole interface as rows in order: primary menus, pages (or a menu's own widgets), widgets and
// sub-widgets; each row {id, depth, kind, title, active, hidden, missing}.
InterfaceEditor.prototype.viewState = function () {
  var self = this;
  var rows = [];
  var active = {};
  var path = [this.activeIcon(), this.activeTab(), this.activeComponent(), this.activeSubComponent()].filter(Boolean);
  path.forEach(function (el) { active[el.id] = true; });
  var m = this.env.model();
  var row = function (el, depth, kind) {
    rows.push({ id: el.id, depth: depth, kind: kind, title: self.titleOf(el), active: !!active[el.id], hidden: el.data.hidden === true,
      missing: el.data.UId !== undefined && !m.getComponentByUid(el.data.UId), isDefault: el.data.isDefaultTab === true });
  };
  var widgets = function (list, depth) {
    list.forEach(function (w) {
      row(w, depth, depth === 2 ? 'component' : 'subcomponent');
      w.components.list.forEach(function (s) { row(s, 3, 'subcomponent'); });
    });
  };
  this.icons.list.forEach(function (icon) {
    row(icon, 0, 'icon');
    if (icon.tabs.list.length) {
      icon.tabs.list.forEach(function (t) { row(t, 1, 'tab'); widgets(t.map.components.list, 2); });
    } else {
      widgets(icon.components.list, 2);
    }
  });
  var hasTree = this.env.selectedNodes().some(function (n) { return n.data.type !== 'group'; });
  var focus = this.lastInserted;
  this.lastInserted = undefined;
  return {
    mode: this.mode, rows: rows, canUndo: this.canUndo(), canRedo: this.canRedo(), focus: focus,
    path: path.map(function (el) { return self.titleOf(el); }),
    enabled: { addIcon: true, addTab: !!this.pageHolder(),
      addComponent: !!this.activeIcon() && hasTree, paste: !!this.clip('ZM_Editor_COPY_ELEMENT') && this.icons.list.length > 0 }
  };
};

// Makes an element active: the lists on its way follow.
InterfaceEditor.prototype.selectElement = function (id) {
  var hit = this.locate(id);
  if (!hit) return false;
  var chain = [];
  for (var h = hit; h; h = h.parent ? this.locate(h.parent.id) : undefined) chain.unshift(h);
  chain.forEach(function (x) { x.list.active = x.index; });
  this.selectedShapes = this.mode === 'map' && hit.level >= 2 ? [hit.el.id] : [];
  this.historySelected();
  this.redraw();
  return true;
};

// One place up (-1) or down (+1) within its list.
InterfaceEditor.prototype.moveElement = function (id, dir) {
  var hit = this.locate(id);
  if (!hit) return false;
  return this.swapIn(hit.list, hit.index, hit.index + dir, true);
};

// ---- the page globals ----

// env: {window, View, GUI, app, model(), translate, prefs(key), setInterfacePreference(key, value), storage, QT,
//   iconAt(set, x, y), selectedNodes() -> tree nodes, menu (context menus: {menus, selectCurrentMenu, deselectCurrentMenu}),
//   nodeOfRow(element) -> component node, projectsDir(), appIconFor(type, icon), typeLabel(type), treeRoots() -> the
//   selected top rows of the components tree, dropZones {add(zone), remove(zone)} (the tree row drag),
//   images (the page background's file operations, MapEditor.prototype.chooseBackground)}
InterfaceEditor.install = function (env) {
  var win = env.window;
  var $ = win.jQuery;
  var NS = '.zmeditor';
  var state = { editor: undefined, structure: undefined, html: undefined, pointerDown: false, upWaiters: [] };
  var translate = function (t) { return env.translate ? env.translate(t) : t; };
  var alertText = function (t) { win.zelAlert(t); };
  if (win.InterfaceTitles) {
    win.InterfaceTitles.install({
      user: function () { return user(); }, editor: function () { return ed(); }, translate: translate,
      locales: win.User ? win.User.LOCALE_CODES : [], label: win.User ? win.User.localeLabel : undefined,
      setUserParam: function (u, key, value) { u.data.setParamVal(key, value); },
      confirm: function (html, yes) { win.zelAsk(html, {}).done(yes); },
      refresh: function () { if (state.editor) state.editor.redraw(); },
      openSettings: function () { win.InterfaceTitles.openSettingsWindow(); }
    });
  }

  $(win.document).on('mousedown' + NS, function () { state.pointerDown = true; });
  $(win.document).on('mouseup' + NS, function () {
    state.pointerDown = false;
    var list = state.upWaiters.splice(0);
    list.forEach(function (fn) { win.setTimeout(fn, 0); });
  });
  var pointer = { isDown: function () { return state.pointerDown; }, onUp: function (fn) { state.upWaiters.push(fn); } };
  var keys = win.UIShortcuts ? win.UIShortcuts.bind({
    window: win,
    active: function () { return !!state.editor && !!env.GUI && env.GUI.activeTab() === 4; },
    act: function (name) {
      var e = state.editor;
      if (state.map) return false;
      // F2 renames in place only on the two component rows
      if (state.classic && name === 'rename' && state.classic.focus < 2) return false;
      if (state.classic) return classicCommand(e, name) !== false;
      var map = { undo: 'undo', redo: 'redo', copy: 'menu_copyElement', cut: 'cutElement', paste: 'menu_pasteElement', edit: 'menu_edit',
        remove: 'menu_removeElement', treeUp: 'menu_nextPrevSelection', treeDown: 'menu_nextPrevSelection' };
      if (!map[name]) return false;
      e[map[name]](name === 'treeDown');
      e.redraw();
      return true;
    }
  }) : undefined;

  function user() { var m = env.model(); return m ? m.getSelectUser() : undefined; }

  function convert(root) {
    return UIInit.toEditor({ model: env.model(), user: user(), prefs: env.prefs, fix: fixHooks() }, root || env.model().getUIComponentsRoot());
  }

  // Maintenance scripts may set FIX_EDITOR_DATA and FIX_MAP_COMPONENTS; the first goes after use unless persistent.
  function fixHooks() {
    var f = win.FIX_EDITOR_DATA;
    var g = win.FIX_MAP_COMPONENTS;
    return {
      editor: f ? function (menu) {
        if (typeof f.icon === 'function') f.icon(menu);
        menu.tabs.list.forEach(function (t) {
          if (typeof f.tab === 'function') f.tab(t);
          t.map.components.list.forEach(function (c) { if (typeof f.component === 'function') f.component(c); });
        });
      } : undefined,
      map: typeof g === 'function' ? g : undefined
    };
  }

  function structureEvents(editor) {
    var view = function () { return state.structure; };
    var tree = function () { return state.tree; };
    var redraw = function () { editor.redraw(); };
    return {
      select: function (id, mods) { if (tree()) tree().click(id, mods); else editor.selectElement(id); },
      activate: function (id) { if (tree()) tree().click(id, {}); editor.context_target = id; try { editor.menu_edit(); } finally { editor.context_target = undefined; } },
      rename: function (id, text) {
        if (text === undefined) { redraw(); return; }
        var done = state.classic ? state.classic.rename(id, text) : editor.rename(id, text);
        if (!done) redraw();
      },
      menu: function () {},
      fold: function (id) { if (tree() && tree().toggle(id)) redraw(); },
      eye: function (id) { if (tree() && tree().setEye(id)) redraw(); },
      search: function (text) { if (tree()) { tree().setSearch(text); redraw(); } },
      key: function (name, extend) {
        var t = tree();
        if (!t) return;
        if (name === 'left' || name === 'right') t.sideways(name === 'left' ? -1 : 1);
        else if (name === 'selectAll') t.selectAll();
        else if (name === 'clear') t.clearSelection();
        else t.stepRow(name, extend);
      },
      tool: function (name) {
        if (!tree()) return;
        var done;
        try { done = tree().tool(name); } catch (e) { console.error('structure tool failed: ' + name, e); }
        // the rename input stays until it commits
        if (name === 'rename' && done) return;
        redraw();
      },
      dragMove: function (id, target, after) { if (tree()) tree().dragMove(id, target, after); },
      command: function (cmd) {
        var id = view().selected();
        var t = tree();
        var viaTree = { rename: 'rename', remove: 'remove', cut: 'cut', copy: 'copy', paste: 'paste', moveUp: 'moveUp', moveDown: 'moveDown' };
        if (t && viaTree[cmd]) { this.tool(viaTree[cmd]); return; }
        editor.context_target = id;
        try {
          switch (cmd) {
            case 'undo': editor.undo(); break;
            case 'redo': editor.redo(); break;
            case 'addIcon': editor.addIcon(editor.newIconJSON({ title: translate('Untitled') }, editor.mode === 'map'), editor.icons.list.length ? editor.icons.active + 1 : 0); break;
            case 'addTab': {
              var icon = editor.activeIcon();
              if (icon) editor.addTab(editor.newTabJSON({ title: translate('Untitled'), userGroup: icon.data.userGroup || '' }), icon.tabs.list.length ? icon.tabs.active + 1 : 0);
              break;
            }
            case 'addComponent': {
              var nodes = env.selectedNodes().filter(function (n) { return n.data.type !== 'group'; });
              if (nodes[0]) editor.doubleClickComponent(nodes[0], view().focusedRow() === 3 ? 3 : 2);
              break;
            }
            case 'rename': {
              // the input stays until it commits: no redraw now
              var el = editor.getEditorElementById(id);
              if (el) view().rename(id, el.data.title);
              return;
            }
            case 'remove': editor.menu_removeElement(); break;
            case 'cut': editor.cutElement(); break;
            case 'copy': editor.menu_copyElement(); break;
            case 'paste': editor.menu_pasteElement(); break;
            case 'moveUp': editor.moveElement(id, -1); break;
            case 'moveDown': editor.moveElement(id, 1); break;
          }
        } finally {
          editor.context_target = undefined;
        }
        redraw();
      }
    };
  }

  // The structure tree over the editor; the classic rows share its selection.
  function structureTree(editor) {
    if (!win.StructureTree) return undefined;
    return new win.StructureTree(editor, {
      classic: function () { return state.classic; },
      translate: translate,
      selectedNodes: env.selectedNodes,
      typeLabel: env.typeLabel,
      normalize: function (t) { return win.ZelSearch ? win.ZelSearch.normalize(t) : String(t).toLowerCase(); },
      openAdd: function (level, position) { return openAdd(editor, level, position); },
      rename: function (el) {
        if (!state.structure) return false;
        var start = state.classic ? state.classic.renameStart(el.id) : undefined;
        return state.structure.rename(el.id, start ? start.value : el.data.title);
      },
      // several widgets picked in the tree: the page's bulk window (the tree's pick is the page's selection)
      bulkEdit: function () { return state.map ? state.map.edit() : false; }
    });
  }

  // The components tree's rows dropped on the classic rows: the selected top rows follow the dragged one.
  function treeZone(editor, view) {
    if (!env.dropZones || !win.UITreeDrag) return undefined;
    var targets = ['icons', 'tabs', 'components', 'subcomponents'];
    var pemu = function () { var u = user(); var m = env.model(); return !!(u && u.data && u.data.enablePemu && m && m.skin && m.skin.HasPemu); };
    var zone = win.UITreeDrag.zone(view, {
      nodes: function (node) {
        var roots = env.treeRoots() || [];
        var list = roots.indexOf(node) >= 0 ? roots : [node];
        return list.filter(function (n) { return !!editor.dragGroup(n, pemu()); });
      },
      accepts: function (level, nodes) { return editor.acceptsDrop(targets[level], nodes, pemu()); },
      preview: function (node) {
        var d = editor.widgetFor(node);
        return { title: d.title, icon: env.iconImage && d.icon ? env.iconImage(d.icon) : undefined };
      },
      drop: function (level, nodes, slot) {
        if (state.classic) state.classic.setFocus(level);
        editor.dropNodes(targets[level], nodes, slot, pemu());
      }
    });
    env.dropZones.add(zone);
    return zone;
  }

  function bindFilter(editor) {
    var button = state.structure && state.structure.$filter ? state.structure.$filter[0] : undefined;
    if (!button || !win.ZelFilterMenu || !state.tree) return undefined;
    return win.ZelFilterMenu.bind(button, {
      sections: function () { return state.tree ? state.tree.sections() : []; },
      state: function () { return state.tree ? state.tree.filter : {}; },
      translate: translate,
      change: function (key, values) {
        if (!state.tree) return;
        state.tree.setFilter(key, values);
        win.ZelFilterMenu.mark([button], state.tree.filter, translate);
        editor.redraw();
      }
    });
  }

  function openMenu(editor, id, e, rowName) {
    var menu = env.menu;
    var ul = menu && menu.menus ? menu.menus.editor : undefined;
    if (!ul) return;
    var hit = id !== undefined ? editor.locate(id) : undefined;
    var rows = editor.mode === 'map' ? ['icons', 'pagetabs', 'map', 'map'] : ['icons', 'tabs', 'components', 'subcomponents'];
    var entries = editor.contextEntries({ row: rowName || (hit ? rows[hit.level] : 'icons'), id: id });
    Object.keys(entries).forEach(function (k) {
      var li = ul.querySelector('.cm-' + k);
      if (!li) return;
      li.classList.toggle('cm-hidden', !entries[k].shown);
      li.classList.toggle('cm-disabled', !entries[k].enabled);
      if (entries[k].text) { var t = li.querySelector('.cm-text'); if (t) t.textContent = translate(entries[k].text); }
    });
    editor.context_target = id;
    editor.context_row = rowName || (hit ? rows[hit.level] : 'icons');
    // 20 pixels above the window's bottom
    var y = Math.min(e.clientY, win.innerHeight - 20 - (ul.getBoundingClientRect().height || 0));
    menu.selectCurrentMenu(ul, { clientX: e.clientX, clientY: Math.max(0, y) });
  }

  function ed() { return state.editor; }

  // The side panel: the tabs "Components" (the components tree) and "Structure", the choice kept in
  // the interface preference interfaceSideTab.
  function sidePanel() {
    var $side = $('<div class="zm-ui-side">');
    var $tabs = $('<div class="zm-ui-side-tabs" role="tablist">');
    var $components = $('<div class="zm-ui-side-panel" data-tab="components">')
      .append($('<div class="zm-properties-header">').text(translate('My Components')));
    var $structure = $('<div class="zm-ui-side-panel" data-tab="structure">');
    [['components', 'Components'], ['structure', 'Structure']].forEach(function (t) {
      $tabs.append($('<button type="button" class="zm-ui-side-tab" role="tab">').attr('data-tab', t[0]).text(translate(t[1])));
    });
    $side.append($tabs, $components, $structure);
    var show = function (name) {
      name = name === 'structure' ? 'structure' : 'components';
      $tabs.children().each(function () {
        var on = this.getAttribute('data-tab') === name;
        this.classList.toggle('zm-ui-side-current', on);
        this.setAttribute('aria-selected', on ? 'true' : 'false');
      });
      $components.toggle(name === 'components');
      $structure.toggle(name === 'structure');
    };
    $tabs.on('click' + NS, 'button', function () {
      var name = this.getAttribute('data-tab');
      show(name);
      env.setInterfacePreference('interfaceSideTab', name);
    });
    show(env.prefs('interfaceSideTab'));
    // the grip on the left edge: dragging it sets the width, kept on release by keep(width)
    var $grip = $('<div class="zm-ui-side-grip" role="separator" aria-orientation="vertical">');
    $side.prepend($grip);
    var keep;
    var width = function (px) {
      if (px === undefined) { $side.css({ 'flex-basis': '25%', 'min-width': InterfaceEditor.SIDE.min + 'px', 'max-width': InterfaceEditor.SIDE.max + 'px' }); return; }
      $side.css({ 'flex-basis': InterfaceEditor.sideWidth(px) + 'px', 'min-width': '', 'max-width': '' });
    };
    $grip.on('mousedown' + NS, function (e) {
      if (e.button !== 0) return;
      e.preventDefault();
      var x0 = e.clientX;
      var w0 = $side[0].getBoundingClientRect().width || parseFloat($side[0].style.flexBasis) || InterfaceEditor.SIDE.min;
      var at = InterfaceEditor.sideWidth(w0);
      $side.addClass('zm-ui-side-resizing');
      $(win.document).on('mousemove' + NS + 'grip', function (m) {
        at = InterfaceEditor.sideWidth(w0 + x0 - m.clientX);
        width(at);
      }).on('mouseup' + NS + 'grip', function () {
        $(win.document).off(NS + 'grip');
        $side.removeClass('zm-ui-side-resizing');
        if (keep) keep(at);
        $(win).trigger('resize');
      });
    });
    return { $side: $side, $tabs: $tabs, $components: $components, $structure: $structure, show: show,
      width: width, onResized: function (fn) { keep = fn; },
      destroy: function () { $tabs.off(NS); $grip.off(NS); $(win.document).off(NS + 'grip'); } };
  }

  function classicEnv(editor) {
    return {
      translate: translate,
      user: user,
      language: function () { return win.InterfaceTitles ? win.InterfaceTitles.getActive() : undefined; },
      iconImage: env.iconImage,
      fallbackIcon: function () { return env.iconAt ? env.iconAt('ZELIcons', 2, 7) : undefined; },
      pemu: function () { var u = user(); var m = env.model(); return !!(u && u.data && u.data.enablePemu && m && m.skin && m.skin.HasPemu); },
      hidden: function (id) { return !!(state.tree && state.tree.isEyeHidden(id)); },
      openAdd: function (level, position) { return openAdd(editor, level, position); },
      edit: function (el, level) { return openOptions(el, level); },
      bulkEdit: function (req) { return openBulk(editor, req); }
    };
  }

  function hasAppUi() { var u = user(); var m = env.model(); return !!(u && u.data && u.data.enablePemu && m && m.skin && m.skin.HasPemu); }

  // The editor's icon drawing service; the shared one while no editor is built.
  function iconsFiles() {
    if (!win.InterfaceEditorIconsFiles || !env.icons) return undefined;
    var e = ed();
    var icons = env.icons;
    var made = function () {
      return new win.InterfaceEditorIconsFiles({
        sets: function () { return env.model().ResourcesManager.getIconSets().map(function (set) { return set.params; }).filter(Boolean); },
        sheetUrl: icons.sheetUrl, appIcon: icons.appIcon, customIconUrl: icons.customIconUrl, desk: icons.desk, fileUrl: icons.fileUrl,
        storage: icons.storage, document: win.document,
        appIconFor: function (icon, component) { return hasAppUi() && icons.appIconFor ? icons.appIconFor(icon, component) : undefined; }
      });
    };
    if (!e) {
      if (!win.InterfaceEditorIconsFiles.shared) win.InterfaceEditorIconsFiles.shared = made();
      return win.InterfaceEditorIconsFiles.shared;
    }
    if (!e.icons_files) e.icons_files = made();
    return e.icons_files;
  }

  // "Add Primary menu" and "Add Secondary menu".
  function openAdd(editor, level, position) {
    if (!win.InterfaceEditorPopup) return false;
    var pop = win.InterfaceEditorPopup.openAdd(editor, level, position, popupEnv());
    if (pop) editor.active_popup = pop;
    return pop;
  }

  // What the option windows need of the page: texts, components, icons, the Components tab.
  function popupEnv() {
    return {
      translate: translate, model: env.model, iconImage: env.iconImage, language: win.InterfaceTitles, icons: iconsFiles(),
      fallbackIcon: function () { return env.iconAt ? env.iconAt('ZELIcons', 2, 7) : undefined; },
      appIconGroups: function () { return hasAppUi() && env.icons && env.icons.appGroups ? env.icons.appGroups() : []; },
      presets: env.presets,
      manageIconSets: env.manageIconSets,
      dropZones: env.dropZones,
      setInterfacePreference: function (key, value) {
        env.setInterfacePreference(key, value);
        var e = ed();
        // new widgets take the new defaults
        if (e && win.UIComponents) e.defaults.structure = win.UIComponents.structure(e.templateEnv());
      },
      iconSets: function () { return env.model().ResourcesManager.getIconSets().map(function (set) { return set.params; }).filter(Boolean); },
      itself: win.ClassicEditor ? win.ClassicEditor.ITSELF : undefined,
      pathOf: function (node) { return env.app.labelOf(node); },
      showComponent: function (node) {
        if (env.GUI && env.GUI.TAB) env.GUI.activate(env.GUI.TAB.COMPONENTS);
        env.app.selectComponent(node);
      }
    };
  }

  function openOptions(el, level) {
    if (!win.InterfaceEditorPopup) return false;
    return win.InterfaceEditorPopup.openFor(ed(), el, level, popupEnv());
  }

  function openBulk(editor, req) {
    if (!win.InterfaceEditorPopup) return req;
    var penv = popupEnv();
    // a map bulk window's "Itself"
    if (editor.mode === 'map' && win.ClassicEditor) penv.itself = win.ClassicEditor.BULK_ITSELF;
    var pop = win.InterfaceEditorPopup.openBulk(req, {
      ok: function (changed) { var b = state.classic || state.map; if (b) b.bulkApply(req.ids, changed); },
      remove: function () { var b = state.classic || state.map; if (b) b.bulkRemove(req.ids); }
    }, penv);
    editor.active_popup = pop;
    return pop;
  }

  function moveTreeMark(down) {
    var tree = win.zelMainTrees.mounted();
    if (!tree) return false;
    var nodes = tree.tree.visibleNodes();
    var m = env.model();
    var at = nodes.indexOf(m.getSelectComponent());
    var next = nodes[Math.max(0, Math.min(nodes.length - 1, at + (down ? 1 : -1)))];
    if (next) env.app.selectComponent(next);
    return !!next;
  }

  function classicEvents(editor) {
    var c = function () { return state.classic; };
    return {
      tile: function (level, index, mods) { c().click(level, index, mods); },
      open: function (level, index) {
        var el = c().elements(level)[index];
        if (el) openOptions(el, level);
      },
      add: function (level, position) { c().setFocus(level); c().add(level, position); editor.redraw(); },
      focus: function (level) { c().setFocus(level); editor.redraw(); },
      tool: function (cmd) { classicCommand(editor, cmd); },
      menu: function (level, index, e) {
        var cl = c();
        cl.setFocus(level);
        var el = index === undefined ? undefined : cl.elements(level)[index];
        if (el && cl.selectedIds(level).indexOf(el.id) < 0) { cl.clearMulti(); cl.select(level, index); }
        openMenu(editor, el ? el.id : undefined, e, ['icons', 'tabs', 'components', 'subcomponents'][level]);
      },
      drag: function (level, index, slot) { c().dragTo(level, index, slot); },
      rename: function (id, text) {
        if (text === undefined || !c().rename(id, text)) editor.redraw();
      }
    };
  }

  // The tool bar's buttons and the editor's keys on the classic rows.
  function classicCommand(editor, cmd) {
    var cl = state.classic;
    if (!cl) return false;
    var one = cl.selectedIds()[0];
    switch (cmd) {
      case 'undo': return editor.undo();
      case 'redo': return editor.redo();
      case 'add': return cl.add();
      case 'edit': return cl.edit();
      case 'rename': {
        if (cl.selectedIds().length !== 1) return false;
        var el = editor.getEditorElementById(one);
        return el ? editor.env.view.rename(el) : false;
      }
      case 'remove': return cl.remove();
      case 'cut': return cl.cut();
      case 'copy': return cl.copy();
      case 'paste': return cl.paste();
      case 'moveLeft': return cl.move(-1);
      case 'moveRight': return cl.move(1);
      case 'selectAll': return cl.selectAll();
      case 'previous': return cl.step(-1, false);
      case 'next': return cl.step(1, false);
      case 'first': return cl.step(0, false, 'home');
      case 'last': return cl.step(0, false, 'end');
      case 'rowUp': return cl.stepRow(-1);
      case 'rowDown': return cl.stepRow(1);
      case 'extendLeft': return cl.step(-1, true);
      case 'extendRight': return cl.step(1, true);
      case 'extendHome': return cl.step(0, true, 'home');
      case 'extendEnd': return cl.step(0, true, 'end');
      case 'clear': if (!cl.multi) return false; cl.clearMulti(); editor.redraw(); return true;
      case 'treeUp': return editor.menu_nextPrevSelection(false);
      case 'treeDown': return editor.menu_nextPrevSelection(true);
      case 'addFromTree': {
        var nodes = env.selectedNodes().filter(function (n) { return n.data.type !== 'group'; });
        return nodes[0] ? editor.doubleClickComponent(nodes[0], cl.focus) : false;
      }
      default: return false;
    }
  }

  function mapEnv(editor) {
    return {
      translate: translate, prefs: env.prefs, setInterfacePreference: env.setInterfacePreference, storage: env.storage, user: user,
      iconImage: env.iconImage, fileUrl: env.fileUrl, images: env.images, alert: alertText,
      language: function () { return win.InterfaceTitles ? win.InterfaceTitles.getActive() : undefined; },
      fallbackIcon: function () { return env.iconAt ? env.iconAt('ZELIcons', 2, 7) : undefined; },
      edit: function (shape) { return openOptions(shape, 2); },
      bulkEdit: function (req) { return openBulk(editor, req); },
      hidden: function (id) { return !!(state.tree && state.tree.isEyeHidden(id)); },
      viewSize: function () { return state.mapView ? state.mapView.viewSize() : undefined; },
      setTimeout: function (fn, ms) { return win.setTimeout(fn, ms); }, clearTimeout: function (id) { win.clearTimeout(id); },
      // the editor's view (page redraws, zoom, reveal), set once the views are built
      get view() { return editor.env.view; }
    };
  }

  function mapEvents(editor) {
    var m = function () { return state.map; };
    var keepPending;
    return {
      tr: translate,
      menu: function (i) { editor.selectIcon(i); m().ensurePage(); },
      menuOptions: function (i) {
        var icon = editor.icons.list[i];
        if (!icon) return;
        if (editor.icons.active !== i) { editor.selectIcon(i); m().ensurePage(); }
        openOptions(icon, 0);
      },
      tab: function (i) { editor.selectIconTab(i); },
      addTab: function () { m().addPage(); },
      tabOptions: function (i) {
        var icon = editor.activeIcon();
        var tab = icon ? icon.tabs.list[i] : undefined;
        if (tab) openOptions(tab, 1);
      },
      tabMove: function (from, to) { editor.swapTabs(from, to, undefined, true); },
      context: function (row, id, e) { openMenu(editor, id, e, row); },
      tool: function (cmd, mods) { m().command(cmd, mods); },
      box: function (key, value) { m().setBox(key, value); },
      setup: function (key, value) { if (key === 'selectImage') m().chooseBackground(); else m().setSetup(key, value); },
      depth: function (v) { m().setDepth(v); },
      zoom: function (cmd) { m().command(cmd); },
      scroll: function (pos) {
        if (keepPending !== undefined) win.clearTimeout(keepPending);
        keepPending = win.setTimeout(function () { keepPending = undefined; if (m()) m().keepScroll(pos); }, 150);
      },
      surface: {
        down: function (p) { return m().down(p); },
        click: function (p) { m().click(p); },
        move: function (p) { m().move(p); },
        resize: function (p) { m().resize(p); },
        marquee: function (p) { m().marquee(p); },
        keepProportion: function (id) { var s = m().byId(id); return !!(s && s.keepProportion); },
        hover: function (id) { if (state.mapView) state.mapView.surface.setLabel(m().hoverLabel(id)); },
        dblclick: function (p) {
          var s = p.id !== undefined ? m().byId(p.id) : undefined;
          if (s) { m().setSelection([s.id]); openOptions(s, 2); }
        },
        context: function (p) {
          if (p.id !== undefined && m().selected().indexOf(p.id) < 0) m().setSelection(m().withGroup(m().byId(p.id)));
          openMenu(editor, p.id, p.event, 'map');
        },
        wheelZoom: function (w) { m().setZoom(MapEditor.stepZoom(m().zoomValue(), w.dir), { point: w.point, client: w.client }); }
      }
    };
  }

  // The page as a drop zone of the components tree: shapes at the drop point.
  function mapZone(editor) {
    return {
      contains: function (x, y) {
        var v = state.mapView;
        if (!v || state.editor !== editor || env.GUI.activeTab() !== 4) return false;
        var r = v.$scroll[0].getBoundingClientRect();
        return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
      },
      start: function (node) {
        return {
          hover: function () {},
          drop: function (x, y) {
            var v = state.mapView;
            if (!v || !node) return false;
            var r = v.surface.svg.getBoundingClientRect();
            var sel = env.selectedNodes();
            var nodes = sel.indexOf(node) >= 0 ? sel.filter(function (n) { return sel.indexOf(n.parent) < 0; }) : [node];
            return !!editor.dropShapes(nodes, { x: (x - r.left) / v.surface.zoom, y: (y - r.top) / v.surface.zoom });
          },
          end: function () {}
        };
      }
    };
  }

  // Icons of the side panel dropped on the classic rows: a primary menu on row 0, a page of the active
  // primary menu on row 1, at the placeholder's slot.
  function iconRows(editor, view) {
    if (!win.UITreeDrag) return undefined;
    var targets = ['icons', 'tabs'];
    return win.UITreeDrag.zone(view, {
      nodes: function (icon) { return [icon]; },
      accepts: function (level) { return level === 0 || (level === 1 && !!editor.pageHolder()); },
      preview: function (icon) {
        var ic = editor.iconFromList(icon);
        return { title: '', icon: env.iconImage && ic ? env.iconImage(ic) : undefined };
      },
      drop: function (level, icons, slot) {
        if (state.classic) state.classic.setFocus(level);
        editor.drop(targets[level], { group: 'iconsGroup', icon: icons[0] }, slot);
      }
    });
  }

  // The icon sets under the components tree (not the one labelled "Tecno"), in both modes. Dragged, an
  // icon goes onto the classic rows, or onto the map's page tab bar (a page with that icon, appended);
  // double clicked, it adds a primary menu, or a page of the active one while the secondary row has the focus.
  function sideIcons(editor, side) {
    if (!win.UISideIcons) return undefined;
    var bar = function (x, y) { return !!state.mapView && state.mapView.onTabBar(x, y); };
    var rows = state.classicView ? iconRows(editor, state.classicView) : undefined;
    var held;
    return new win.UISideIcons(side.$components, {
      sets: function () {
        var rm = env.model().ResourcesManager;
        return rm ? rm.getIconSets().map(function (set) { return set.params; }).filter(function (p) { return p && p.label !== 'Tecno'; }) : [];
      },
      paint: function (cell, icon) { var f = iconsFiles(); if (f) f.setBgIcon(cell, icon, 1, 40); },
      translate: translate,
      over: function (x, y, icon) {
        if (rows) {
          held = held || rows.start(icon);
          return held.hover(x, y) ? 'tile' : false;
        }
        var on = bar(x, y);
        if (state.mapView) state.mapView.markTabBar(on);
        return on;
      },
      drop: function (x, y, icon) {
        if (held) held.drop(x, y);
        else if (state.map && bar(x, y)) state.map.dropIcon(icon);
      },
      end: function () {
        if (held) held.end();
        held = undefined;
        if (state.mapView) state.mapView.markTabBar(false);
      },
      open: function (icon) {
        if (state.editor !== editor) return;
        var made = editor.doubleClickIcon(icon, state.classic ? state.classic.focus : undefined);
        if (made && state.classic) {
          state.classic.setFocus(made.kind === 'tab' ? 1 : 0);
          editor.redraw();
        }
      }
    });
  }

  function mapKeys() {
    var doc = win.document;
    var handler = function (ev) {
      var e = ev.originalEvent || ev;
      if (!state.map || !env.GUI || env.GUI.activeTab() !== 4 || !state.mapView || !state.mapView.$root.is(':visible')) return;
      if (MapEditor.keyElsewhere(e, doc)) return;
      var k = MapEditor.key(e);
      if (!k) return;
      if (k.name !== 'space' && state.map.command(k.name, k.mods) === false && k.pass) return;
      ev.preventDefault();
      ev.stopPropagation();
    };
    $(doc).on('keydown' + NS + 'map', handler);
    // in fit mode the zoom follows the window 200 ms after its last resize
    var refit;
    var resized = function () {
      if (refit !== undefined) win.clearTimeout(refit);
      refit = win.setTimeout(function () {
        refit = undefined;
        if (state.map && state.map.zoom === 'fit' && state.map.editor) state.map.editor.redraw();
      }, 200);
    };
    $(win).on('resize' + NS + 'map', resized);
    return function () {
      $(doc).off('keydown' + NS + 'map', handler);
      $(win).off('resize' + NS + 'map', resized);
      if (refit !== undefined) win.clearTimeout(refit);
    };
  }

  function init($list) {
    var m = env.model();
    var u = user();
    var $host = $('#interface-editor');
    try {
      if (state.html === undefined) state.html = $host.html();
      var conv = convert();
      if (conv.failed.length) alertText(translate(UIInit.PARSE_ERROR));
      var old = state.editor;
      var keep = old && u && u.data && old.current_user === u.data.id ? old.getActiveIndexes() : undefined;
      if ($list && $list.length) $list.detach();
      if (old) old.destroy();
      state.editor = undefined;
      $host.html(state.html);
      var $main = $('<div class="zm-ui-main">');
      var side = sidePanel();
      $host.prepend($main);
      $host.find('#components-sub-window').appendTo(side.$components);
      $host.append(side.$side);
      var editor = new InterfaceEditor({
        model: env.model, app: env.app, user: u, translate: translate, prefs: env.prefs, setInterfacePreference: env.setInterfacePreference,
        storage: env.storage, iconAt: env.iconAt, alert: alertText, warn: alertText, desk: env.QT, projectsDir: env.projectsDir,
        clipboard: win, setTimeout: function (fn, ms) { return win.setTimeout(fn, ms); }, clearTimeout: function (id) { win.clearTimeout(id); },
        pointer: pointer, activeTab: function () { return env.GUI.activeTab(); }, selectedNodes: env.selectedNodes, appIconFor: env.appIconFor,
        fix: fixHooks()
      });
      editor.failed = conv.failed;
      var classic = editor.mode === 'classic' && win.ClassicEditor && win.UIClassicView;
      var mapMode = editor.mode === 'map' && win.MapEditor && win.InterfaceEditorMapView;
      state.structure = new UIStructure(classic || mapMode ? side.$structure : $main, structureEvents(editor), translate, env.iconImage);
      state.tree = structureTree(editor);
      state.filterMenu = bindFilter(editor);
      if (mapMode) {
        state.map = new win.MapEditor(editor, mapEnv(editor));
        state.mapView = new win.InterfaceEditorMapView($main, mapEvents(editor), translate);
        state.mapZone = mapZone(editor);
        if (env.dropZones) env.dropZones.add(state.mapZone);
        state.unbindMapKeys = mapKeys();
        state.sideIcons = sideIcons(editor, side);
        var rightMap = Number(editor.preference('rightTabMap'));
        var leftMap = Number(editor.preference('leftTabMap'));
        // a quarter of the width until the user sets one
        side.width(rightMap > 0 ? rightMap : undefined);
        state.mapView.$menus.css('flex-basis', Math.min(220, Math.max(100, leftMap > 0 ? leftMap : 100)) + 'px');
      } else if (classic) {
        state.classic = new win.ClassicEditor(editor, classicEnv(editor));
        state.classicView = new win.UIClassicView($main, classicEvents(editor), translate);
        state.treeZone = treeZone(editor, state.classicView);
        state.sideIcons = sideIcons(editor, side);
      } else {
        side.$tabs.hide();
        side.show('components');
      }
      // the language bar above the editor, for users with the app interface
      if (win.InterfaceTitles && hasAppUi() && (state.classicView || state.mapView)) {
        var $bar = $('<div class="zm-lang-host">');
        if (state.mapView) state.mapView.$center.prepend($bar); else $main.prepend($bar);
        state.languageBar = win.InterfaceTitles.createToolbar($bar);
      }
      var sideWidth = Number(editor.preference('rightTabClassic'));
      if (classic && sideWidth >= InterfaceEditor.SIDE.min) side.width(sideWidth);
      side.onResized(function (w) { editor.setPreference(mapMode ? 'rightTabMap' : 'rightTabClassic', w); });
      editor.env.view = {
        render: function (ed) {
          if (state.classic && state.classicView) state.classicView.render(state.classic.state());
          if (state.map && state.mapView) {
            var st = state.map.state();
            var shown = state.mapView.state && state.mapView.state.page ? state.mapView.state.page.id : undefined;
            state.mapView.render(st);
            if (st.page && st.page.id !== shown) state.mapView.scrollTo(state.map.scrollOf());
          }
          if (state.structure) {
            var vs = ed.viewState();
            vs.tree = state.tree ? state.tree.state() : { rows: vs.rows, enabled: {}, tools: [], search: '', empty: !vs.rows.length };
            state.structure.render(vs);
          }
        },
        focusedRow: function () {
          if (state.classic) return state.classic.focus;
          return state.structure ? state.structure.focusedRow() : 0;
        },
        multiSelection: function () { return state.classic ? state.classic.multiSelection() : []; },
        drawPage: function () { if (state.map && state.mapView) state.mapView.drawPage(state.map.state()); },
        zoomTo: function (z, at) { if (state.mapView) state.mapView.zoomTo(z, at); },
        reveal: function (b) { if (state.mapView) state.mapView.surface.reveal(b); },
        insertIndex: function (tab) { return state.map ? state.map.insertIndex(tab) : undefined; },
        shapeSize: function (n, d) {
          var z = MapEditor.size(d, n.data.type, function (k) { return n.data.getParamVal(k); });
          return { w: z.width, h: z.height };
        },
        reselect: function (sel) { if (state.classic) { state.classic.reselect(sel); ed().redraw(); } },
        rename: function (el) {
          if (state.classicView && state.classic && state.classicView.rename(el.id, state.classic.renameStart(el.id))) return true;
          return state.structure ? state.structure.rename(el.id, el.data.title) : false;
        },
        edit: function (el, level) { return openOptions(el, level); },
        nextPrevSelection: function (down) { return moveTreeMark(down); },
        closePopup: function () {
          var pop = state.editor ? state.editor.active_popup : undefined;
          if (pop) pop.close();
          if (state.editor) state.editor.active_popup = undefined;
        },
        destroy: function () {
          if (state.languageBar) state.languageBar.destroy();
          state.languageBar = undefined;
          if (state.treeZone && env.dropZones) env.dropZones.remove(state.treeZone);
          state.treeZone = undefined;
          if (state.filterMenu) state.filterMenu.destroy();
          if (state.structure) state.structure.destroy();
          if (state.classicView) state.classicView.destroy();
          if (state.mapView) state.mapView.destroy();
          if (state.mapZone && env.dropZones) env.dropZones.remove(state.mapZone);
          if (state.unbindMapKeys) state.unbindMapKeys();
          if (state.sideIcons) state.sideIcons.destroy();
          state.sideIcons = undefined;
          state.map = undefined;
          state.mapView = undefined;
          state.mapZone = undefined;
          state.unbindMapKeys = undefined;
          state.filterMenu = undefined;
          state.tree = undefined;
          state.structure = undefined;
          state.classicView = undefined;
          state.classic = undefined;
          side.destroy();
        }
      };
      editor.build(conv.structure, true);
      if (win.FIX_EDITOR_DATA && !win.FIX_EDITOR_DATA.persistent) delete win.FIX_EDITOR_DATA;
      state.editor = editor;
      env.View.ZM_Editor = editor;
      try {
        if (keep) editor.selectPath(keep);
      } catch (e) {
        editor.selectPath({ icon: 0, tab: 0 });
      }
      if (state.map) state.map.ensurePage();
      editor.historyInit();
      var $tree = $list && $list.length ? $list : $('#componentscontainer');
      $('#components-sub-window').append($tree);
      // labels and map-only rows show in map mode or for a user with the app interface
      env.View.call('tree', 'applyTabRules', 'editor', { map: editor.mode === 'map', appUI: hasAppUi() });
      $tree.off(NS).on('dblclick' + NS, '[zel-manager-component]', function (e) {
        e.stopPropagation();
        var node = env.nodeOfRow(this);
        if (node && state.editor) state.editor.doubleClickComponent(node, state.structure ? state.structure.focusedRow() : undefined);
      });
      $host.off(NS).on('mouseup' + NS + ' keyup' + NS + ' change' + NS, function () { if (state.editor) state.editor.historyChanged(); });
      editor.redraw();
      return editor;
    } catch (e) {
      console.error('Error on Editor initialization!', e);
      alertText(translate('Error on Editor initialization!'));
      env.GUI.activate(env.GUI.TAB.COMPONENTS);
      return undefined;
    }
  }

  win.init_ZM_Editor = init;
  win.ZM_UI_to_ZM_Editor = function (root) { return convert(root).structure; };
  win.ZM_Editor_to_ZM_UI = function (structure) {
    return state.editor ? state.editor.ZM_Editor_to_ZM_UI(structure) : false;
  };
  // Calls fn for every widget of every page.
  win.EditorRunFunction = function (fn) {
    var e = state.editor;
    if (!e || typeof fn !== 'function') return;
    e.icons.list.forEach(function (icon, i) {
      icon.tabs.list.forEach(function (tab, t) {
        tab.map.components.list.forEach(function (comp, c) { fn({ icon: icon, icon_index: i, tab: tab, tab_index: t, comp: comp, comp_index: c }); });
      });
    });
  };
  ['ZM_Editor_COPY_ELEMENT', 'ZM_Editor_COPY_PAGE', 'ZM_Editor_COPY_ELEMENT_POSITION'].forEach(function (k) { if (!(k in win)) win[k] = undefined; });
  win.InterfaceEditorIcon = UIComponents.Icon;
  win.InterfaceEditorTab = UIComponents.Tab;
  win.InterfaceEditorMap = UIComponents.Map;
  win.InterfaceEditorShape = UIComponents.Shape;

  var part = {
    // another user selected: the next build converts that user's tree
    reset: function () {
      if (state.editor) state.editor.destroy();
      state.editor = undefined;
      env.View.ZM_Editor = undefined;
    },
    refresh: function () { if (env.GUI.activeTab() === 4) init(); },
    resetAll: function () { part.reset(); },
    // changes made outside while the editor is open (not yet written back while hidden)
    componentRenamed: function (UId, old, name) { return open() ? state.editor.componentRenamed(UId, old, name) : false; },
    elementChanged: function (kind, source, key) { return open() ? state.editor.elementChanged(kind, source, key) : false; },
    // interface elements went: the marks of missing components are drawn again, once per burst
    dependencies: function () {
      if (!open() || state.dependencies !== undefined) return;
      state.dependencies = win.setTimeout(function () {
        state.dependencies = undefined;
        if (open()) state.editor.redraw();
      }, 0);
    }
  };
  function open() { return !!(state.editor && !state.editor.flushed); }
  env.View.register('editor', part);
  return {
    editor: function () { return state.editor; },
    destroy: function () {
      if (keys) keys.destroy();
      $(win.document).off(NS);
      part.reset();
    }
  };
};
