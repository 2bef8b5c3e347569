// The structure tab of the interface editor: the whole interface as one tree (primary menus, pages or a
// menu's own widgets, widgets, and in classic mode sub-widgets), its search and filter with counts,
// folding, the eye (editor only, never saved), the selection among siblings, the drag-move and the
// tools of a row's menu. Every change goes through the editor's operations and its history; in classic
// mode the selection is the classic rows' multi-selection, so both views act on the same elements.
//
// editor: InterfaceEditor; env: {classic() -> ClassicEditor | undefined, translate(text), selectedNodes() -> tree
//   nodes, typeLabel(type) -> label, normalize(text), edit(el, level), bulkEdit(), rename(el) -> bool,
//   openAdd(level, position)}; classic and selectedNodes may be missing (a tree over the editor alone)
function StructureTree(editor, env) {
  this.editor = editor;
  this.env = env || {};
  this.expanded = {};
  this.eye = {};
  this.filter = { type: {}, gateway: {}, status: {} };
  this.search = '';
  this.current = undefined; // id of the current row
  this.sel = undefined; // {level, parent, ids}
  this.anchor = undefined;
  this.pathKey = undefined;
}

StructureTree.SECTIONS = ['type', 'gateway', 'status'];
StructureTree.KINDS = ['icon', 'tab', 'component', 'subcomponent'];
StructureTree.TOOLS = [['add', 'Add', 'Ins'], ['edit', 'Edit', 'Enter'], ['rename', 'Rename', 'F2'], ['duplicate', 'Duplicate', 'Ctrl+D'],
  ['remove', 'Remove', 'Del'], ['setDefault', 'Set as default tab'], '|', ['cut', 'Cut', 'Ctrl+X'], ['copy', 'Copy', 'Ctrl+C'],
  ['paste', 'Paste', 'Ctrl+V'], '|', ['moveUp', 'Move up', 'Alt+\u2191'], ['moveDown', 'Move down', 'Alt+\u2193'], '|',
  ['expandAll', 'Expand all'], ['collapseAll', 'Collapse all']];

StructureTree.prototype.tr = function (t) { return this.env.translate ? this.env.translate(t) : t; };
StructureTree.prototype.classic = function () {
  return this.editor.mode === 'classic' && typeof this.env.classic === 'function' ? this.env.classic() : undefined;
};
StructureTree.prototype.norm = function (t) {
  var s = String(t === undefined || t === null ? '' : t);
  return this.env.normalize ? this.env.normalize(s) : s.toLowerCase();
};

// ---- the tree ----

// Every element as {el, id, level, depth, parent (element), key (parent id or "root"), list, index, kids}
// in tree order.
StructureTree.prototype.nodes = function () {
  var out = [];
  var classic = this.editor.mode !== 'map';
  var add = function (listObj, parent, level, depth) {
    listObj.list.forEach(function (el, i) {
      var n = { el: el, id: el.id, level: level, depth: depth, parent: parent, key: parent ? parent.id : 'root', list: listObj, index: i, kids: [] };
      out.push(n);
      if (el.kind === 'icon') {
        if (el.tabs.list.length) add(el.tabs, el, 1, depth + 1);
        else if (classic) add(el.components, el, 2, depth + 1);
      } else if (el.kind === 'tab') {
        add(el.map.components, el, 2, depth + 1);
      } else if (classic && level === 2) {
        add(el.components, el, 3, depth + 1);
      }
    });
  };
  add(this.editor.icons, undefined, 0, 0);
  var byId = {};
  out.forEach(function (n) { byId[n.id] = n; if (n.parent && byId[n.parent.id]) byId[n.parent.id].kids.push(n); });
  this.byId = byId;
  return out;
};

StructureTree.prototype.node = function (id) {
  if (!this.byId || !this.byId[id]) this.nodes();
  return this.byId[id];
};

StructureTree.prototype.titleOf = function (el) {
  var c = this.classic();
  return c ? c.title(el) : this.editor.titleOf(el);
};

// The filter values of an element: the shown component's type and gateway, and its status values.
StructureTree.prototype.valuesOf = function (el) {
  var m = this.editor.env.model();
  var comp = el.data.UId !== undefined ? m.getComponentByUid(el.data.UId) : undefined;
  var status = [];
  if (el.data.hidden === true) status.push('hidden');
  if (el.data.UId !== undefined && !comp) status.push('missing');
  var out = { type: [], gateway: [], status: status };
  if (comp && comp.data) {
    out.type.push(String(comp.data.getType()));
    var gw = comp.data.getParamVal('gateway');
    var g = gw && gw.data;
    out.gateway.push(g && g.getName() !== undefined ? 'gw:' + String(g.getName()) : 'none');
  }
  return out;
};

StructureTree.prototype.filterActive = function () {
  var f = this.filter;
  return StructureTree.SECTIONS.some(function (k) { return Object.keys(f[k]).length > 0; });
};
StructureTree.prototype.searching = function () { return this.norm(this.search).trim() !== ''; };

StructureTree.prototype.matches = function (n) {
  var q = this.norm(this.search).trim();
  if (q !== '' && this.norm(this.titleOf(n.el)).indexOf(q) < 0) return false;
  if (!this.filterActive()) return true;
  var v = this.valuesOf(n.el);
  var f = this.filter;
  return StructureTree.SECTIONS.every(function (k) {
    var ticked = Object.keys(f[k]);
    return !ticked.length || v[k].some(function (x) { return f[k][x] === true; });
  });
};

// Replaces a section's ticked values (a list, or a map value -> true).
StructureTree.prototype.setFilter = function (key, values) {
  if (StructureTree.SECTIONS.indexOf(key) < 0) return;
  var set = Object.create(null);
  var list = Array.isArray(values) ? values : Object.keys(values || {}).filter(function (k) { return values[k]; });
  list.forEach(function (v) { set[String(v)] = true; });
  this.filter[key] = set;
};
StructureTree.prototype.clearFilter = function () { this.filter = { type: {}, gateway: {}, status: {} }; };
StructureTree.prototype.setSearch = function (text) { this.search = String(text === undefined || text === null ? '' : text); };

// The filter menu's sections, each value with its count over every element; ticked values stay with 0.
StructureTree.prototype.sections = function () {
  var self = this;
  var translate = function (t) { return self.tr(t); };
  var counts = { type: {}, gateway: {}, status: {} };
  var names = {};
  this.nodes().forEach(function (n) {
    var v = self.valuesOf(n.el);
    StructureTree.SECTIONS.forEach(function (k) { v[k].forEach(function (x) { counts[k][x] = (counts[k][x] || 0) + 1; }); });
    v.gateway.forEach(function (g) { if (g !== 'none') names[g] = g.slice(3); });
  });
  var f = this.filter;
  var typeLabel = function (t) {
    var l = self.env.typeLabel ? self.env.typeLabel(t) : undefined;
    if (typeof l === 'string' && l !== '') return l;
    var last = t.slice(t.lastIndexOf('/') + 1).replace(/[_-]/g, ' ');
    return last.charAt(0).toUpperCase() + last.slice(1);
  };
  var labels = {
    type: typeLabel,
    gateway: function (g) { return g === 'none' ? translate('None') : (names[g] !== undefined ? names[g] : g.slice(3)); },
    status: function (s) { return s === 'hidden' ? translate('Hidden') : translate('Missing component'); }
  };
  var items = function (key) {
    if (key === 'status') { counts.status.hidden = counts.status.hidden || 0; counts.status.missing = counts.status.missing || 0; }
    Object.keys(f[key]).forEach(function (v) { if (!(v in counts[key])) counts[key][v] = 0; });
    var list = Object.keys(counts[key]).map(function (v) {
      return { value: v, label: labels[key](v), count: counts[key][v], checked: f[key][v] === true };
    });
    if (key !== 'status') list.sort(function (a, b) { return a.label.localeCompare(b.label); });
    return list;
  };
  return [
    { key: 'type', kind: 'check', label: translate('Type'), items: items('type') },
    { key: 'gateway', kind: 'check', label: translate('Gateway'), items: items('gateway') },
    { key: 'status', kind: 'check', label: translate('Status'), items: items('status') }
  ];
};

// ---- folding and the eye ----

StructureTree.prototype.isOpen = function (id) { return this.expanded[id] === true; };
StructureTree.prototype.toggle = function (id, open) {
  var n = this.node(id);
  if (!n || !n.kids.length) return false;
  var to = open === undefined ? !this.isOpen(id) : !!open;
  if (to === this.isOpen(id)) return false;
  if (to) this.expanded[id] = true; else delete this.expanded[id];
  return true;
};
StructureTree.prototype.setAll = function (open) {
  var self = this;
  this.expanded = {};
  if (open) this.nodes().forEach(function (n) { if (n.kids.length) self.expanded[n.id] = true; });
};

// The rows on the path to the active element unfold when the path changes.
StructureTree.prototype.followPath = function () {
  var e = this.editor;
  var path = [e.activeIcon(), e.activeTab(), e.activeComponent(), e.activeSubComponent()].filter(Boolean);
  var key = path.map(function (el) { return el.id; }).join('/');
  if (key === this.pathKey) return;
  this.pathKey = key;
  var self = this;
  path.slice(0, -1).forEach(function (el) { self.expanded[el.id] = true; });
};

StructureTree.prototype.setEye = function (id, hide) {
  if (!this.node(id)) return false;
  var to = hide === undefined ? !this.eye[id] : !!hide;
  if (to) this.eye[id] = true; else delete this.eye[id];
  return true;
};
// Hidden with the eye: the element or one of its ancestors.
StructureTree.prototype.isEyeHidden = function (id) {
  for (var n = this.node(id); n; n = n.parent ? this.byId[n.parent.id] : undefined) if (this.eye[n.id]) return true;
  return false;
};

// The shown rows: with a search or filter, the matches and their ancestors as context, all unfolded;
// else the rows whose ancestors are all unfolded.
StructureTree.prototype.visible = function () {
  var self = this;
  var all = this.nodes();
  var active = this.searching() || this.filterActive();
  if (!active) {
    return all.filter(function (n) {
      for (var p = n.parent; p; p = self.byId[p.id].parent) if (!self.isOpen(p.id)) return false;
      return true;
    }).map(function (n) { return { n: n, context: false }; });
  }
  var hit = {};
  var keep = {};
  all.forEach(function (n) {
    if (!self.matches(n)) return;
    hit[n.id] = true;
    for (var p = n; p; p = p.parent ? self.byId[p.parent.id] : undefined) keep[p.id] = true;
  });
  return all.filter(function (n) { return keep[n.id]; }).map(function (n) { return { n: n, context: !hit[n.id] }; });
};

// ---- selection ----

StructureTree.prototype.selectedIds = function () {
  this.syncFromViews();
  return this.sel ? this.sel.ids.slice() : [];
};
StructureTree.prototype.level = function () {
  var n = this.current !== undefined ? this.node(this.current) : undefined;
  return n ? n.level : 0;
};

// The selection follows what the views did: the classic multi-selection, or the active element.
StructureTree.prototype.syncFromViews = function () {
  this.nodes();
  var cur = this.current !== undefined ? this.byId[this.current] : undefined;
  if (!cur) {
    var e = this.editor;
    var path = [e.activeIcon(), e.activeTab(), e.activeComponent(), e.activeSubComponent()].filter(Boolean);
    var c = this.classic();
    var deep = c && path.length ? path[Math.min(c.focus, path.length - 1)] : path[path.length - 1];
    cur = deep ? this.byId[deep.id] : undefined;
    this.current = cur ? cur.id : undefined;
  }
  if (!cur) { this.sel = undefined; return; }
  var ids = (this.sel && this.sel.parent === cur.key && this.sel.level === cur.level ? this.sel.ids : [cur.id]).filter(function (id) {
    return cur.list.list.some(function (el) { return el.id === id; });
  });
  if (ids.indexOf(cur.id) < 0) ids = [cur.id];
  var classic = this.classic();
  if (classic && classic.focus === cur.level) {
    var multi = classic.multiSelection();
    if (multi.length > 1 && multi.indexOf(cur.id) >= 0) ids = cur.list.list.map(function (el) { return el.id; }).filter(function (id) { return multi.indexOf(id) >= 0; });
  }
  this.sel = { level: cur.level, parent: cur.key, ids: ids };
};

// Hands the selection to the classic rows (focus and multi-selection) or the map page's shapes.
StructureTree.prototype.pushToViews = function () {
  var c = this.classic();
  var n = this.current !== undefined ? this.node(this.current) : undefined;
  if (!n || !this.sel) return;
  if (c) {
    c.setFocus(n.level);
    c.multi = this.sel.ids.length > 1 ? { level: n.level, parent: n.key, ids: this.sel.ids.slice() } : undefined;
  } else if (this.editor.mode === 'map') {
    this.editor.selectedShapes = n.level >= 2 ? this.sel.ids.slice() : [];
  }
};

// mods {ctrl, shift}: Ctrl toggles among the siblings (the last one stays), Shift takes the range from the
// anchor, Ctrl+Shift adds it; in map mode only shapes gather. A plain click selects one.
StructureTree.prototype.click = function (id, mods) {
  mods = mods || {};
  var n = this.node(id);
  if (!n) return false;
  this.syncFromViews();
  var same = this.sel && this.sel.parent === n.key && this.sel.level === n.level;
  var may = same && (this.editor.mode !== 'map' || n.level >= 2);
  var order = n.list.list.map(function (el) { return el.id; });
  var ids;
  var active = id;
  if (may && mods.shift) {
    var from = order.indexOf(this.anchor !== undefined ? this.anchor : this.current);
    if (from < 0) from = order.indexOf(this.current);
    var lo = Math.min(from, n.index), hi = Math.max(from, n.index);
    var range = order.slice(lo, hi + 1);
    ids = mods.ctrl ? this.sel.ids.concat(range.filter(function (x) { return this.sel.ids.indexOf(x) < 0; }, this)) : range;
  } else if (may && mods.ctrl) {
    ids = this.sel.ids.slice();
    var at = ids.indexOf(id);
    if (at >= 0) {
      if (ids.length === 1) return false;
      ids.splice(at, 1);
      active = this.current === id ? ids[ids.length - 1] : this.current;
    } else {
      ids.push(id);
    }
    this.anchor = id;
  } else {
    ids = [id];
    this.anchor = id;
  }
  ids = order.filter(function (x) { return ids.indexOf(x) >= 0; });
  this.current = active;
  this.sel = { level: n.level, parent: n.key, ids: ids };
  this.editor.selectElement(active);
  this.pushToViews();
  this.editor.redraw();
  return true;
};

// Up/Down/Home/End over the shown rows; Shift extends over rows of the same level and list.
StructureTree.prototype.stepRow = function (where, extend) {
  var rows = this.visible().map(function (r) { return r.n; });
  if (!rows.length) return false;
  var at = rows.findIndex(function (n) { return n.id === this.current; }, this);
  var to;
  if (where === 'home') to = 0;
  else if (where === 'end') to = rows.length - 1;
  else to = Math.max(0, Math.min(rows.length - 1, (at < 0 ? 0 : at) + where));
  var cur = at >= 0 ? rows[at] : undefined;
  if (extend && cur) {
    var dir = to >= at ? 1 : -1;
    var j = to;
    while (j >= 0 && j < rows.length && j !== at && rows[j].key !== cur.key) j -= dir;
    if (j === at || j < 0 || j >= rows.length) return false;
    return this.click(rows[j].id, { shift: true });
  }
  if (to === at) return false;
  return this.click(rows[to].id, {});
};

// Left folds, or goes to the parent; Right unfolds, or goes to the first child.
StructureTree.prototype.sideways = function (dir) {
  var n = this.current !== undefined ? this.node(this.current) : undefined;
  if (!n) return false;
  var forced = this.searching() || this.filterActive();
  if (dir < 0) {
    if (n.kids.length && this.isOpen(n.id) && !forced) { this.toggle(n.id, false); this.editor.redraw(); return true; }
    return n.parent ? this.click(n.parent.id, {}) : false;
  }
  if (!n.kids.length) return false;
  if (!this.isOpen(n.id) && !forced) { this.toggle(n.id, true); this.editor.redraw(); return true; }
  return this.click(n.kids[0].id, {});
};

// Ctrl+A: the whole list of the current row (classic).
StructureTree.prototype.selectAll = function () {
  var n = this.current !== undefined ? this.node(this.current) : undefined;
  if (!n || this.editor.mode === 'map' || n.list.list.length < 2) return false;
  this.sel = { level: n.level, parent: n.key, ids: n.list.list.map(function (el) { return el.id; }) };
  this.pushToViews();
  this.editor.redraw();
  return true;
};

StructureTree.prototype.clearSelection = function () {
  var c = this.classic();
  if (!c || !this.sel || this.sel.ids.length < 2) return false;
  this.sel.ids = [this.current];
  c.clearMulti();
  this.editor.redraw();
  return true;
};

// ---- moves ----

// Puts a list in a new order of ids as one step; the active element stays active.
StructureTree.prototype.reorder = function (listObj, order) {
  return ClassicEditor.reorderList(this.editor, listObj, order);
};

StructureTree.prototype.move = function (dir) {
  var ids = this.selectedIds();
  var n = this.current !== undefined ? this.node(this.current) : undefined;
  if (!n || !ids.length) return false;
  var order = n.list.list.map(function (el) { return el.id; });
  return this.reorder(n.list, ClassicEditor.moved(order, ids, dir));
};

// A drag of row `id` dropped before (after false) or after the row `targetId`: the selected rows of the
// same level and list move as a block when the dragged row is among them, else the row alone.
StructureTree.prototype.dragMove = function (id, targetId, after) {
  var n = this.node(id);
  var t = this.node(targetId);
  if (!n || !t || t.list !== n.list) return false;
  var ids = this.selectedIds();
  var moving = ids.indexOf(id) >= 0 ? ids : [id];
  var order = n.list.list.map(function (el) { return el.id; });
  var done = this.reorder(n.list, ClassicEditor.block(order, moving, t.index + (after ? 1 : 0)));
  return done;
};

StructureTree.prototype.canMove = function (dir) {
  var ids = this.selectedIds();
  var n = this.current !== undefined ? this.node(this.current) : undefined;
  if (!n) return false;
  var order = n.list.list.map(function (el) { return el.id; });
  return ids.some(function (id) {
    var j = order.indexOf(id) + dir;
    return j >= 0 && j < order.length && ids.indexOf(order[j]) < 0;
  });
};

// ---- default tab ----

StructureTree.prototype.setDefaultTab = function (id) {
  var n = this.node(id);
  if (!n || this.editor.mode !== 'map' || n.level !== 1 || n.el.data.isDefaultTab === true) return false;
  var items = [];
  this.nodes().forEach(function (x) {
    if (x.level !== 1) return;
    var want = x.id === id;
    if ((x.el.data.isDefaultTab === true) !== want) items.push({ id: x.id, data: { isDefaultTab: want } });
  });
  this.editor.setNodesData(items);
  return true;
};

// ---- tools ----

StructureTree.prototype.treeNode = function () {
  var nodes = typeof this.env.selectedNodes === 'function' ? this.env.selectedNodes() : [];
  return (nodes || []).filter(function (x) { return x && x.data && x.data.type !== 'group'; })[0];
};

StructureTree.prototype.enabled = function () {
  var e = this.editor;
  var map = e.mode === 'map';
  var level = this.level();
  var ids = this.selectedIds();
  var n = this.current !== undefined ? this.node(this.current) : undefined;
  var hasMenu = e.icons.list.length > 0;
  var compsRow = !!e.holder() && e.holder().list.length > 0;
  var lastPage = map && n && n.level === 1 && n.list.list.length === 1;
  var clip = e.clip('ZM_Editor_COPY_ELEMENT');
  var paste;
  if (map) {
    if (level === 0) paste = !!clip && clip.parent_id === 'icons-tabs';
    else if (level === 1) paste = !!e.clip('ZM_Editor_COPY_PAGE') || (!!clip && clip.parent_id === 'map-content');
    else paste = !!clip && clip.parent_id === 'map-content';
  } else {
    var rows = ClassicEditor.ROWS.map(function (r) { return r.name; });
    var from = clip ? rows.indexOf(clip.parent_id === 'interface-tabs' ? 'sub-icons-tabs' : clip.parent_id) : -1;
    paste = from >= 0 && hasMenu && (from !== 3 || compsRow);
  }
  var one = ids.length === 1 && n ? n.el : undefined;
  return {
    add: level === 0 || (hasMenu && (level === 1 || (!!this.treeNode() && (level === 2 || (!map && compsRow))))),
    edit: ids.length > 0, duplicate: ids.length > 0, copy: ids.length > 0, rename: ids.length === 1,
    remove: ids.length > 0 && !lastPage, cut: ids.length > 0 && !lastPage,
    setDefault: map && level === 1 && !!one && one.data.isDefaultTab !== true,
    paste: paste, moveUp: this.canMove(-1), moveDown: this.canMove(1), expandAll: true, collapseAll: true
  };
};

// Runs a tool on the selected elements of the current row's level; a disabled tool does nothing.
StructureTree.prototype.tool = function (name) {
  var on = this.enabled();
  if (!on[name]) return false;
  var e = this.editor;
  var ids = this.selectedIds();
  var n = this.node(this.current);
  if (name === 'expandAll' || name === 'collapseAll') { this.setAll(name === 'expandAll'); e.redraw(); return true; }
  if (name === 'moveUp' || name === 'moveDown') return this.move(name === 'moveUp' ? -1 : 1);
  if (name === 'setDefault') return this.setDefaultTab(this.current);
  if (name === 'rename') return this.env.rename ? this.env.rename(n.el) : false;
  var c = this.classic();
  if (c) return this.classicTool(c, name, n);
  return this.mapTool(name, n, ids);
};

StructureTree.prototype.classicTool = function (c, name, n) {
  this.pushToViews();
  var level = n ? n.level : 0;
  var e = this.editor;
  switch (name) {
    case 'add': return c.add(level);
    case 'edit': return c.edit(level);
    case 'remove': this.current = undefined; return c.remove(level);
    case 'cut': this.current = undefined; return c.cut(level);
    case 'copy': return c.copy(level);
    case 'paste': this.current = undefined; return c.paste();
    case 'duplicate': {
      var kept = e.clip('ZM_Editor_COPY_ELEMENT');
      try {
        if (!c.copy(level)) return false;
        this.current = undefined;
        return c.paste();
      } finally {
        e.clip('ZM_Editor_COPY_ELEMENT', kept);
      }
    }
    default: return false;
  }
};

StructureTree.prototype.mapTool = function (name, n, ids) {
  var e = this.editor;
  var level = n ? n.level : 0;
  var self = this;
  var strip = function (el) { return UIComponents.stripIds(el.toJSON()); };
  var shapes = function () { return ids.map(function (id) { return e.getEditorElementById(id); }).filter(Boolean); };
  var at = function () { return n ? n.index + 1 : 0; };
  switch (name) {
    case 'add':
      if (level === 0) {
        var after = e.icons.list.length ? e.icons.active + 1 : 0;
        if (this.env.openAdd) return !!this.env.openAdd(0, after);
        return e.addIcon(e.newIconJSON({ title: this.tr('Untitled') }, true), after);
      }
      if (level === 1) {
        var icon = e.activeIcon();
        return icon ? e.addTab(e.newTabJSON({ title: this.tr('Untitled'), userGroup: icon.data.userGroup || '' }), icon.tabs.active + 1) : false;
      }
      return e.doubleClickComponent(this.treeNode());
    case 'edit':
      if (level === 2 && ids.length > 1 && this.env.bulkEdit) return this.env.bulkEdit(shapes());
      e.context_target = this.current;
      try { return e.menu_edit(); } finally { e.context_target = undefined; }
    case 'copy':
    case 'cut': {
      if (level === 0) e.clip('ZM_Editor_COPY_ELEMENT', { struct: strip(n.el), parent_id: 'icons-tabs' });
      else if (level === 1) e.clip('ZM_Editor_COPY_PAGE', strip(n.el));
      else e.copyShapes(shapes());
      return name === 'copy' ? true : this.mapTool('remove', n, ids);
    }
    case 'remove': {
      if (level < 2) { this.current = undefined; return e.removeElement(n.id); }
      e.historyBatch(function () { ids.forEach(function (id) { e.removeElement(id, true); }); });
      e.selectedShapes = [];
      this.current = undefined;
      e.redraw();
      return true;
    }
    case 'paste': {
      if (level === 0) {
        e.context_target = this.current;
        try { return e.menu_pasteElement(); } finally { e.context_target = undefined; }
      }
      if (level === 1 && e.clip('ZM_Editor_COPY_PAGE')) return e.addTab(ModelCopy.deep(e.clip('ZM_Editor_COPY_PAGE')), at());
      return e.pasteCopiedShapes();
    }
    case 'duplicate':
      if (level === 0) return e.addIcon(strip(n.el), at());
      if (level === 1) return e.addTab(strip(n.el), at());
      return e.pasteShapes(shapes().map(strip));
    default:
      return false;
  }
};

// ---- what the view draws ----

// {rows: [{id, depth, kind, level, title, icon, active, selected, current, hidden, missing, isDefault, eye, greyed,
// context, folder, open}], empty, noResults, filtered, enabled, tools}
StructureTree.prototype.state = function () {
  var self = this;
  var e = this.editor;
  this.followPath();
  this.syncFromViews();
  var path = {};
  [e.activeIcon(), e.activeTab(), e.activeComponent(), e.activeSubComponent()].forEach(function (el) { if (el) path[el.id] = true; });
  var forced = this.searching() || this.filterActive();
  var ids = this.sel ? this.sel.ids : [];
  var rows = this.visible().map(function (r) {
    var n = r.n, el = n.el;
    return {
      id: n.id, depth: n.depth, level: n.level, kind: StructureTree.KINDS[n.level], title: self.titleOf(el), icon: el.data.icon,
      active: !!path[n.id], selected: ids.indexOf(n.id) >= 0, current: n.id === self.current, hidden: el.data.hidden === true,
      missing: el.data.UId !== undefined && !e.env.model().getComponentByUid(el.data.UId),
      isDefault: e.mode === 'map' && n.level === 1 && el.data.isDefaultTab === true,
      eye: self.eye[n.id] === true, greyed: self.isEyeHidden(n.id), context: r.context,
      folder: n.kids.length > 0, open: n.kids.length > 0 && (forced || self.isOpen(n.id))
    };
  });
  var enabled = this.enabled();
  return {
    mode: e.mode, rows: rows, empty: e.icons.list.length === 0, noResults: forced && rows.length === 0 && e.icons.list.length > 0,
    filtered: this.filterActive(), search: this.search, enabled: enabled,
    tools: StructureTree.TOOLS.filter(function (t) { return t === '|' || t[0] !== 'setDefault' || e.mode === 'map'; })
  };
};
