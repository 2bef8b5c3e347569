// The map mode of the interface editor: the primary menus, the page tabs and the active page, whose
// widgets are placed, sized, selected, moved, resized, aligned, distributed and stacked. The view
// (InterfaceEditorMapView) draws `state()` and raises events that land here; every change goes
// through the editor's working copy and its history (a drag or a resize is one step).
//
// editor: InterfaceEditor; env: {translate(text), prefs(key), setInterfacePreference(key, value),
//   storage (session storage), user() -> user node, iconImage(icon) -> {url, x, y, w, h, sw, sh} | undefined,
//   fallbackIcon() -> icon, fileUrl(path) -> address, edit(shape) (option window), bulkEdit(request) (the bulk
//   window), viewSize() -> {w, h}, alert(text), images {choose(), copy(src)} (the background picture's files),
//   setTimeout, clearTimeout}
// Optional: hidden(id) -> whether the structure tree's eye hides a widget (the editor's tree only); view
//   (the editor's view hooks drawPage(), reveal(box), zoomTo(z, at)).
function MapEditor(editor, env) {
  this.editor = editor;
  this.env = env || {};
  this.depths = {}; // page id -> view depth (absent: every widget)
  this.drag = undefined;
  this.hovered = undefined;
  this.zoomTimer = undefined;
  var z = this.pref('mapZoom');
  this.zoom = typeof z === 'number' && isFinite(z) ? MapEditor.clampZoom(z) : 'fit';
}

MapEditor.ZOOM = { min: 0.2, max: 4, step: 1.25 };
MapEditor.TEXT_TYPES = ['textentry', 'info', 'label', 'info-text'];
MapEditor.SIZED_TYPES = ['maptemplate', 'image', 'simple_shape'];
MapEditor.LIMIT = 1000;
MapEditor.SIZE_LIMIT = 10000;
MapEditor.SCROLL_KEY = 'map_editor_scroll_pos';
MapEditor.BULK_FIELDS = ['blinkIconComponent', 'blinkIconComponentValue', 'hideIconComponent', 'hideIconComponentValue',
  'disableIconComponent', 'disableIconComponentValue', 'icon', 'circleIcon', 'colorIconBackground', 'bold', 'textAlign', 'textFormat',
  'userGroup', 'color', 'enableColors', 'scaleFactor', 'scaleFactorWidth', 'scaleFactorHeight'];
MapEditor.TOOLS = [
  ['undo', 'Undo'], ['redo', 'Redo'], '|', ['moveBack', 'Move back'], ['moveFront', 'Move front'], '|',
  ['alignLeft', 'Align left'], ['alignCenter', 'Align center'], ['alignRight', 'Align right'], '|',
  ['alignTop', 'Align top'], ['alignMiddle', 'Align middle'], ['alignBottom', 'Align bottom'], '|',
  ['distributeH', 'Distribute evenly horizontally'], ['distributeV', 'Distribute evenly vertically'], '|',
  ['group', 'Group'], ['ungroup', 'Ungroup'], '|', ['edit', 'Edit']
];

MapEditor.prototype.tr = function (t) { return this.env.translate ? this.env.translate(t) : t; };
MapEditor.prototype.pref = function (k) { return this.env.prefs(k); };

// ---- sizes ----

MapEditor.r5 = function (v) { return Math.round(v * 100000) / 100000; };
MapEditor.fine = function (v) { return typeof v === 'number' && isFinite(v) && v > 0; };
MapEditor.isText = function (type, viewmode) {
  return MapEditor.TEXT_TYPES.indexOf(type) >= 0 || (type === 'info-color' && Number(viewmode) === 2);
};
MapEditor.iconSize = function (d) {
  var icons = Array.isArray(d.icons) ? d.icons : [];
  var icon = d.icon || icons[Number(d.selected_icon) || 0] || icons[0];
  var z = icon && icon.size ? icon.size : {};
  return { width: Number(z.w) > 0 ? Number(z.w) : 100, height: Number(z.h) > 0 ? Number(z.h) : 102 };
};

// The widget's size from its data: {width, height, fontSize, keepProportion, initial}. Scale factors
// or sizes out of the limits (above them, 0, negative or not finite) reset the widget to font size 22,
// factors 1 and 100 x 100; the data's factors are corrected in place.
// param(key): the shown component's parameter.
MapEditor.size = function (d, type, param) {
  param = param || function () { return undefined; };
  var n = function (v) { return Number(v); };
  var initial = MapEditor.iconSize(d);
  if (MapEditor.SIZED_TYPES.indexOf(type) >= 0 && Number(d.viewmode) !== 6 && !d.scaleFactorsEdited) {
    var gw = n(param('gui/width')), gh = n(param('gui/height'));
    if (MapEditor.fine(gw) && MapEditor.fine(gh)) {
      d.scaleFactorWidth = gw / initial.width;
      d.scaleFactorHeight = gh / initial.height;
      d.scaleFactorsEdited = true;
    }
  }
  var sf = n(d.scaleFactor === undefined ? 1 : d.scaleFactor), sw = n(d.scaleFactorWidth === undefined ? 1 : d.scaleFactorWidth),
    sh = n(d.scaleFactorHeight === undefined ? 1 : d.scaleFactorHeight);
  var text = MapEditor.isText(type, d.viewmode);
  var title = String(d.title === undefined || d.title === null ? '' : d.title);
  var out = { keepProportion: text };
  var compute = function () {
    if (text) {
      out.initial = { width: 0.513403 * (22 - 0.465776) * title.length, height: 22 };
      out.fontSize = MapEditor.r5(22 * sh * sf);
      out.height = out.fontSize;
      out.width = MapEditor.r5(0.513403 * (out.height - 0.465776) * title.length * sw);
    } else {
      out.initial = initial;
      out.fontSize = 22;
      out.width = MapEditor.r5(initial.width * sw * sf);
      out.height = MapEditor.r5(initial.height * sh * sf);
    }
  };
  compute();
  var L = MapEditor.LIMIT, S = MapEditor.SIZE_LIMIT;
  // an empty title gives a text widget no width: that is its size, not a fault
  var badSize = function (v, zeroOk) { return !(typeof v === 'number' && isFinite(v)) || v < 0 || (v === 0 && !zeroOk) || v > S; };
  if (!MapEditor.fine(sf) || !MapEditor.fine(sw) || !MapEditor.fine(sh) || sw > L || sh > L ||
      badSize(out.width, text && !title.length) || badSize(out.height)) {
    d.scaleFactor = 1; d.scaleFactorWidth = 1; d.scaleFactorHeight = 1;
    out.fontSize = 22; out.width = 100; out.height = 100;
    out.reset = true;
    return out;
  }
  if (sf > L) {
    while (sf > 10) sf /= 10;
    d.scaleFactor = sf;
    compute();
  }
  while (out.width > S) out.width /= 100;
  while (out.height > S) out.height /= 100;
  if (out.fontSize > L) out.fontSize = MapEditor.r5(22 * Math.min(sh, 1) * Math.min(sf, 1));
  return out;
};

// The scale factors a resize to (width, height) gives, written into the data.
MapEditor.factorsAfterResize = function (d, type, width, height, keep) {
  var initial = MapEditor.iconSize(d);
  var f = function (v) { var x = Number(v); return MapEditor.fine(x) ? x : 1; };
  var sf = f(d.scaleFactor), sw = f(d.scaleFactorWidth), sh = f(d.scaleFactorHeight);
  if (!MapEditor.fine(width) || !MapEditor.fine(height)) return false;
  if (MapEditor.isText(type, d.viewmode)) d.scaleFactor = height / (22 * sh);
  else if (keep) d.scaleFactor = Math.max(width / (initial.width * sw), height / (initial.height * sh));
  else {
    d.scaleFactorWidth = width / (initial.width * sf);
    d.scaleFactorHeight = height / (initial.height * sf);
  }
  d.scaleFactorsEdited = true;
  return true;
};

// ---- zoom ----

MapEditor.clampZoom = function (z) { return Math.min(MapEditor.ZOOM.max, Math.max(MapEditor.ZOOM.min, z)); };
MapEditor.fitZoom = function (view, page) {
  var z = Math.min((view.w - 16) / page.width, (view.h - 20) / page.height);
  if (!isFinite(z)) return 1;
  return MapEditor.clampZoom(Math.floor(z * 100 + 1e-9) / 100);
};
MapEditor.stepZoom = function (z, dir) {
  return MapEditor.clampZoom(Math.round((dir > 0 ? z * MapEditor.ZOOM.step : z / MapEditor.ZOOM.step) * 10000) / 10000);
};

// The nearest grid line; more than half a step goes to the next one.
MapEditor.snapStart = function (v, g) {
  if (!(g > 0)) return v;
  var base = Math.floor(v / g) * g;
  return v - base > g / 2 ? base + g : base;
};

// ---- the working copy ----

MapEditor.prototype.icon = function () { return this.editor.activeIcon(); };
MapEditor.prototype.tab = function () { return this.editor.activeTab(); };
MapEditor.prototype.shapes = function () { var t = this.tab(); return t ? t.map.components.list : []; };
MapEditor.prototype.container = function (tab) {
  var c = tab && tab.map.setup && tab.map.setup.container ? tab.map.setup.container : {};
  return { width: Number(c.width) > 0 ? Number(c.width) : 1024, height: Number(c.height) > 0 ? Number(c.height) : 768 };
};
MapEditor.prototype.grid = function (tab) {
  var g = tab && tab.map.setup && tab.map.setup.grid ? tab.map.setup.grid : {};
  var size = Number(g.size);
  return { size: size >= 1 && size <= 100 ? size : 10, active: g.active !== false };
};
MapEditor.prototype.component = function (s) {
  var m = this.editor.env.model ? this.editor.env.model() : undefined;
  return m && s.data.UId !== undefined ? m.getComponentByUid(s.data.UId) : undefined;
};
MapEditor.prototype.typeOf = function (s) { var c = this.component(s); return c ? c.data.type : s.data.UId_type; };

MapEditor.prototype.depth = function (tab) {
  tab = tab || this.tab();
  var n = tab ? tab.map.components.list.length : 0;
  var d = tab ? this.depths[tab.id] : undefined;
  return typeof d === 'number' && d >= 0 && d < n ? d : n;
};
MapEditor.prototype.setDepth = function (value) {
  var tab = this.tab();
  if (!tab) return;
  var n = tab.map.components.list.length;
  var d = Math.max(0, Math.min(n, Math.round(Number(value) || 0)));
  if (d >= n) delete this.depths[tab.id]; else this.depths[tab.id] = d;
  var shapes = this.shapes();
  this.editor.selectedShapes = this.editor.selectedShapes.filter(function (id) {
    return shapes.findIndex(function (s) { return s.id === id; }) < d;
  });
  this.editor.redraw();
};
// Where a new widget goes: in front of the shown ones, behind the hidden ones; the depth grows by one.
MapEditor.prototype.insertIndex = function (tab) {
  var n = tab.map.components.list.length;
  var d = this.depths[tab.id];
  if (typeof d === 'number' && d < n) { this.depths[tab.id] = d + 1; return d; }
  return n;
};
MapEditor.prototype.removed = function (tab, index) {
  var d = this.depths[tab.id];
  if (typeof d === 'number' && d > index) this.depths[tab.id] = d - 1;
};

// Size of a shape from its data (kept on the shape until its data or a resize changes it).
MapEditor.prototype.layout = function (s, force) {
  if (!force && MapEditor.fine(s.width) && MapEditor.fine(s.height) && s.sizedFrom === MapEditor.sizeKey(s.data)) return s;
  var c = this.component(s);
  var type = c ? c.data.type : s.data.UId_type;
  if (c) s.data.UId_type = type;
  // a view mode the component does not offer is drawn and kept as 0
  if (c && !MapComponent.offersViewMode(c.data.getParamVal('viewmodelist'), s.data.viewmode)) s.data.viewmode = 0;
  var z = MapEditor.size(s.data, type, c ? function (k) { return c.data.getParamVal(k); } : undefined);
  s.width = z.width;
  s.height = z.height;
  s.content = { align: 'bottom center', text: '', color: '#ffffff', fontSize: z.fontSize };
  s.initial_scales = { width: z.initial.width, height: z.initial.height, keeped_proportion: z.keepProportion };
  s.proportion = z.height > 0 ? Math.round(z.width / z.height * 1e10) / 1e10 : 1;
  if (z.keepProportion) s.keepProportion = true;
  s.sizedFrom = MapEditor.sizeKey(s.data);
  return s;
};
MapEditor.sizeKey = function (d) {
  var i = MapEditor.iconSize(d);
  return [d.scaleFactor, d.scaleFactorWidth, d.scaleFactorHeight, d.title, d.viewmode, i.width, i.height].join('|');
};

// ---- selection ----

MapEditor.prototype.selected = function () { return this.editor.selectedShapes.slice(); };
MapEditor.prototype.byId = function (id) { return this.shapes().find(function (s) { return s.id === id; }); };
MapEditor.prototype.pickable = function (s) { return this.shapes().indexOf(s) < this.depth() && !s.locked; };
MapEditor.prototype.withGroup = function (s) {
  if (!s.group) return [s.id];
  var self = this;
  return this.shapes().filter(function (x) { return x.group === s.group && self.shapes().indexOf(x) < self.depth(); }).map(function (x) { return x.id; });
};
MapEditor.prototype.setSelection = function (ids) {
  var seen = {};
  this.editor.selectedShapes = ids.filter(function (id) { if (seen[id]) return false; seen[id] = true; return true; });
  this.editor.historySelected();
  this.editor.redraw();
};

// A press on the page: what the pointer does next ('move', 'marquee', 'resize').
MapEditor.prototype.down = function (p) {
  var s = p.id !== undefined ? this.byId(p.id) : undefined;
  var sel = this.selected();
  if (s && p.handle && sel.indexOf(s.id) >= 0 && !s.locked) return 'resize';
  if (!s || s.locked || this.shapes().indexOf(s) >= this.depth()) return 'marquee';
  if (p.mods.alt) { this.cycle(p.point); return undefined; }
  if (p.mods.ctrl || p.mods.shift) {
    if (sel.indexOf(s.id) >= 0) { this.pendingToggle = s.id; return 'move'; }
    this.setSelection(sel.concat(this.withGroup(s)));
    return 'move';
  }
  if (sel.indexOf(s.id) < 0) this.setSelection(this.withGroup(s));
  return 'move';
};

// A press and release without moving.
MapEditor.prototype.click = function (p) {
  var s = p.id !== undefined ? this.byId(p.id) : undefined;
  var toggle = this.pendingToggle;
  this.pendingToggle = undefined;
  var sel = this.selected();
  if (p.mode === 'marquee') {
    if (s && s.locked) {
      if (p.mods.ctrl || p.mods.shift) this.setSelection(sel.indexOf(s.id) >= 0 ? sel.filter(function (id) { return id !== s.id; }) : sel.concat([s.id]));
      else this.setSelection([s.id]);
    } else if (!(p.mods.ctrl || p.mods.shift)) this.setSelection([]);
    return;
  }
  if (!s) return;
  if (toggle === s.id) {
    var drop = this.withGroup(s);
    this.setSelection(sel.filter(function (id) { return drop.indexOf(id) < 0; }));
    return;
  }
  if (!(p.mods.ctrl || p.mods.shift) && sel.length > this.withGroup(s).length) this.setSelection(this.withGroup(s));
};

// Alt + click: the next widget below the selected one at that point, cycling.
MapEditor.prototype.cycle = function (point) {
  var self = this;
  var under = this.shapes().filter(function (s) { return self.pickable(s) && DiagramSurface.hits(s, point); }).reverse();
  if (!under.length) return;
  var sel = this.selected();
  var at = under.findIndex(function (s) { return sel.indexOf(s.id) >= 0; });
  var next = under[at < 0 ? 0 : (at + 1) % under.length];
  this.setSelection(this.withGroup(next));
};

MapEditor.prototype.marquee = function (m) {
  if (m.phase !== 'end') return;
  var self = this;
  var ids = [];
  this.shapes().forEach(function (s) {
    if (self.pickable(s) && DiagramSurface.contains(m.box, s)) ids = ids.concat(self.withGroup(s));
  });
  this.setSelection(m.mods.ctrl || m.mods.shift ? this.selected().concat(ids) : ids);
};

// ---- moving and resizing ----

MapEditor.prototype.move = function (m) {
  var self = this;
  var g = this.grid(this.tab());
  var snap = function (v) { return g.active ? Math.round(v / g.size) * g.size : Math.round(v); };
  if (m.phase === 'start' || !this.drag) {
    this.pendingToggle = undefined;
    var sel = this.selected();
    this.drag = this.shapes().filter(function (s) { return sel.indexOf(s.id) >= 0 && !s.locked; }).map(function (s) {
      if (g.active) { s.x = MapEditor.snapStart(s.x, g.size); s.y = MapEditor.snapStart(s.y, g.size); }
      return { s: s, x: s.x, y: s.y };
    });
  }
  this.drag.forEach(function (d) {
    d.s.x = Math.max(0, snap(d.x + m.dx));
    d.s.y = Math.max(0, snap(d.y + m.dy));
  });
  if (m.phase === 'end') this.drag = undefined;
  this.editor.historyChanged();
  this.changedShapes();
};

MapEditor.prototype.resize = function (r) {
  var s = this.byId(r.id);
  if (!s || s.locked) return;
  var b = r.bounds;
  if (!MapEditor.fine(b.width) || !MapEditor.fine(b.height)) return;
  s.x = Math.max(0, Math.round(b.x));
  s.y = Math.max(0, Math.round(b.y));
  s.width = MapEditor.r5(b.width);
  s.height = MapEditor.r5(b.height);
  if (r.phase === 'end') this.applySize(s, r.keep);
  this.editor.historyChanged();
  this.changedShapes();
};

// The shape's factors from its drawn size; its size then follows from them.
MapEditor.prototype.applySize = function (s, keep) {
  if (MapEditor.factorsAfterResize(s.data, this.typeOf(s), s.width, s.height, keep || s.keepProportion)) this.layout(s, true);
};

MapEditor.prototype.changedShapes = function () {
  if (this.env.view) this.env.view.drawPage();
  else this.editor.redraw();
};

// x, y, width, height of the coordinate boxes.
MapEditor.prototype.setBox = function (key, value) {
  var v = Number(value);
  var sel = this.selectedShapes().filter(function (s) { return !s.locked; });
  if (!sel.length || !isFinite(v)) return false;
  var self = this;
  if (key === 'x' || key === 'y') {
    if (v < 0) v = 0;
    var start = Math.min.apply(null, sel.map(function (s) { return s[key]; }));
    sel.forEach(function (s) { s[key] = Math.round(s[key] - start + v); });
  } else {
    if (!MapEditor.fine(v) || v > MapEditor.SIZE_LIMIT) return false;
    sel.forEach(function (s) {
      var w = key === 'width' ? v : s.width, h = key === 'height' ? v : s.height;
      if (s.keepProportion) { if (key === 'width') h = v / (s.proportion || 1); else w = v * (s.proportion || 1); }
      s.width = w; s.height = h;
      self.applySize(s, s.keepProportion);
    });
  }
  this.editor.historyChanged();
  this.editor.redraw();
  return true;
};

MapEditor.prototype.selectedShapes = function () {
  var sel = this.selected();
  return this.shapes().filter(function (s) { return sel.indexOf(s.id) >= 0; });
};

// ---- tools ----

// Align: to the page with one widget, to the selection's box with several; locked ones stay.
MapEditor.align = function (kind, shapes, page) {
  var area;
  if (shapes.length === 1) area = { x: 0, y: 0, width: page.width, height: page.height };
  else {
    var x0 = Math.min.apply(null, shapes.map(function (s) { return s.x; })), y0 = Math.min.apply(null, shapes.map(function (s) { return s.y; }));
    var x1 = Math.max.apply(null, shapes.map(function (s) { return s.x + s.width; })), y1 = Math.max.apply(null, shapes.map(function (s) { return s.y + s.height; }));
    area = { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
  }
  shapes.forEach(function (s) {
    if (s.locked) return;
    if (kind === 'left') s.x = Math.round(area.x);
    if (kind === 'center') s.x = Math.round(area.x + area.width / 2 - s.width / 2);
    if (kind === 'right') s.x = Math.round(area.x + area.width - s.width);
    if (kind === 'top') s.y = Math.round(area.y);
    if (kind === 'middle') s.y = Math.round(area.y + area.height / 2 - s.height / 2);
    if (kind === 'bottom') s.y = Math.round(area.y + area.height - s.height);
    s.x = Math.max(0, s.x);
    s.y = Math.max(0, s.y);
  });
};

// Distribute (3 or more): the widgets with the smallest start and the largest end stay; their centres are
// the first and last of n even points; the others take the nearest free point, in selection order.
MapEditor.distribute = function (axis, shapes) {
  var n = shapes.length;
  if (n < 3) return false;
  var pos = axis === 'x' ? 'x' : 'y', len = axis === 'x' ? 'width' : 'height';
  var first = shapes.reduce(function (a, s) { return s[pos] < a[pos] ? s : a; });
  var last = shapes.reduce(function (a, s) { return s[pos] + s[len] > a[pos] + a[len] ? s : a; });
  if (first === last) return false;
  var c0 = first[pos] + first[len] / 2, c1 = last[pos] + last[len] / 2;
  var points = [];
  for (var i = 0; i < n; i++) points.push(c0 + (c1 - c0) * i / (n - 1));
  var free = points.slice(1, n - 1);
  shapes.forEach(function (s) {
    if (s === first || s === last || s.locked || !free.length) return;
    var c = s[pos] + s[len] / 2;
    var best = 0;
    free.forEach(function (p, k) { if (Math.abs(p - c) < Math.abs(free[best] - c)) best = k; });
    s[pos] = Math.max(0, Math.round(free[best] - s[len] / 2));
    free.splice(best, 1);
  });
  return true;
};

// Move back / front: each selected widget swaps with its neighbour; toEnd moves them all to that end,
// keeping their order. Stops at the first selected widget already at that end.
MapEditor.reorder = function (list, selected, dir, toEnd) {
  var isSel = function (s) { return selected.indexOf(s.id) >= 0; };
  if (toEnd) {
    var picked = list.filter(isSel), rest = list.filter(function (s) { return !isSel(s); });
    var out = dir < 0 ? picked.concat(rest) : rest.concat(picked);
    list.splice.apply(list, [0, list.length].concat(out));
    return picked.length > 0;
  }
  var idx = list.map(function (s, i) { return isSel(s) ? i : -1; }).filter(function (i) { return i >= 0; });
  if (dir > 0) idx.reverse();
  var moved = false;
  for (var k = 0; k < idx.length; k++) {
    var i = idx[k], j = i + (dir < 0 ? -1 : 1);
    if (j < 0 || j >= list.length) break;
    if (isSel(list[j])) continue;
    var t = list[i]; list[i] = list[j]; list[j] = t;
    moved = true;
  }
  return moved;
};

MapEditor.readingOrder = function (shapes) {
  return shapes.slice().sort(function (a, b) { return a.y - b.y || a.x - b.x; });
};

MapEditor.prototype.enabled = function () {
  var n = this.selected().length;
  var sel = this.selectedShapes();
  return { undo: this.editor.canUndo(), redo: this.editor.canRedo(), moveBack: n > 0, moveFront: n > 0,
    alignLeft: n > 0, alignCenter: n > 0, alignRight: n > 0, alignTop: n > 0, alignMiddle: n > 0, alignBottom: n > 0,
    distributeH: n > 2, distributeV: n > 2, group: n > 1, ungroup: sel.some(function (s) { return !!s.group; }), edit: n > 0 };
};

MapEditor.prototype.command = function (cmd, mods) {
  mods = mods || {};
  var e = this.editor;
  var self = this;
  var tab = this.tab();
  var sel = this.selectedShapes();
  var step = function (fn) { var r = e.historyBatch(fn); e.historyChanged(); e.redraw(); return r !== false; };
  var aligns = { alignLeft: 'left', alignCenter: 'center', alignRight: 'right', alignTop: 'top', alignMiddle: 'middle', alignBottom: 'bottom' };
  if (aligns[cmd]) {
    if (!sel.length) return false;
    return step(function () { MapEditor.align(aligns[cmd], sel, self.container(tab)); });
  }
  switch (cmd) {
    case 'undo': return e.undo();
    case 'redo': return e.redo();
    case 'distributeH': case 'distributeV':
      return sel.length > 2 && step(function () { return MapEditor.distribute(cmd === 'distributeH' ? 'x' : 'y', sel); });
    case 'moveBack': case 'moveFront': {
      if (!tab || !sel.length) return false;
      // the view depth stays as it was
      return step(function () { return MapEditor.reorder(tab.map.components.list, self.selected(), cmd === 'moveBack' ? -1 : 1, !!mods.ctrl); });
    }
    case 'group': return e.menu_group();
    case 'ungroup': return e.menu_ungroup();
    case 'edit': return this.edit();
    case 'selectAll': {
      var all = this.shapes().slice(0, this.depth()).map(function (s) { return s.id; });
      this.setSelection(all);
      return true;
    }
    case 'clear': this.setSelection([]); return true;
    case 'next': case 'previous': return this.tabStep(cmd === 'next' ? 1 : -1);
    case 'remove': return this.remove();
    // the keys act on the page's selection, never on the page or its primary menu
    case 'copy': return e.copyShapes(sel);
    case 'cut': return this.cut();
    case 'paste': {
      var pasted = e.pasteCopiedShapes();
      if (pasted) { e.historyChanged(); e.redraw(); }
      return !!pasted;
    }
    case 'duplicate': return !!e.menu_duplicateElement();
    case 'lock': return e.menu_lockUnlock();
    case 'keep': return e.menu_keepProportion();
    case 'zoomIn': this.setZoom(MapEditor.stepZoom(this.zoomValue(), 1)); return true;
    case 'zoomOut': this.setZoom(MapEditor.stepZoom(this.zoomValue(), -1)); return true;
    case 'fit': this.setZoom('fit'); return true;
    case 'actual': this.setZoom(1); return true;
    case 'left': case 'right': case 'up': case 'down': {
      var g = this.grid(tab);
      var d = mods.shift || !g.active ? 1 : g.size;
      var dx = cmd === 'left' ? -d : (cmd === 'right' ? d : 0), dy = cmd === 'up' ? -d : (cmd === 'down' ? d : 0);
      var moving = sel.filter(function (s) { return !s.locked; });
      if (!moving.length) return false;
      return step(function () { moving.forEach(function (s) { s.x = Math.max(0, s.x + dx); s.y = Math.max(0, s.y + dy); }); });
    }
    default: return false;
  }
};

// Edit: one widget opens its window, several the bulk window.
MapEditor.prototype.edit = function () {
  var sel = this.selectedShapes();
  if (!sel.length) return false;
  if (sel.length === 1) return this.env.edit(sel[0]) !== false;
  var req = this.bulkRequest();
  return this.env.bulkEdit(req) !== false;
};

// The bulk window's fields: those every selected widget has, with the last selected one's values;
// `icon` is offered as its colour and its enabling.
MapEditor.prototype.bulkRequest = function () {
  var sel = this.selectedShapes();
  var ids = this.selected();
  var last = this.byId(ids[ids.length - 1]) || sel[sel.length - 1];
  var fields = ClassicEditor.bulkFields(sel, last, MapEditor.BULK_FIELDS);
  if (fields.icon !== undefined) {
    var ic = ModelCopy.isPlainObject(fields.icon) ? fields.icon : {};
    delete fields.icon;
    if (fields.color === undefined) fields.color = ModelCopy.deep(ic.color || { R: 255, G: 255, B: 255 });
    if (fields.enableColors === undefined) fields.enableColors = ic.enableColors === true;
  }
  return { ids: sel.map(function (s) { return s.id; }), fields: fields, mode: 'map', title: sel.length + ' ' + this.tr('components options') };
};

// Only the changed fields, to each widget that has them, one step; colour and enabling go into the
// widget's icon and its selected entry of icons (its own key when it has no icon); sizes follow.
MapEditor.prototype.bulkApply = function (ids, changed) {
  var self = this;
  var e = this.editor;
  var has = function (o, k) { return Object.prototype.hasOwnProperty.call(o, k); };
  var shapes = ids.map(function (id) { return self.byId(id); }).filter(Boolean);
  var done;
  e.historyBatch(function () {
    done = ClassicEditor.bulkWrite(e, shapes, changed, function (s, k, v, d) {
      if ((k === 'color' || k === 'enableColors') && ModelCopy.isPlainObject(s.data.icon)) {
        // the icon merges key by key; the list of icons is written whole
        d.icon = d.icon || {};
        d.icon[k] = v;
        var i = Number(s.data.selected_icon) || 0;
        if (Array.isArray(s.data.icons) && ModelCopy.isPlainObject(s.data.icons[i])) {
          d.icons = d.icons || ModelCopy.deep(s.data.icons);
          d.icons[i][k] = ModelCopy.deep(v);
        }
        return true;
      }
      // a field the widget does not have stays off it
      return !has(s.data, k);
    });
    if (done) shapes.forEach(function (s) { self.layout(s, true); });
  });
  e.redraw();
  return !!done;
};

// Remove in the bulk window: every selected widget, one step.
MapEditor.prototype.bulkRemove = function (ids) {
  var tab = this.tab();
  if (!tab) return false;
  return this.removeIds(tab, ids);
};

// Removes the widgets of these ids from the page as one step and clears the selection.
MapEditor.prototype.removeIds = function (tab, ids) {
  var self = this;
  this.editor.historyBatch(function () {
    ids.forEach(function (id) {
      var i = tab.map.components.list.findIndex(function (s) { return s.id === id; });
      if (i < 0) return;
      self.removed(tab, i);
      self.editor.removeElement(id, true);
    });
  });
  this.editor.selectedShapes = [];
  this.editor.redraw();
  return true;
};

// Del removes the selection with the other members of its groups, one step.
// The selected widgets' ids with the other members of their groups, each once.
MapEditor.prototype.selectionWithGroups = function () {
  var self = this;
  var ids = [];
  this.selectedShapes().forEach(function (s) { self.withGroup(s).forEach(function (id) { if (ids.indexOf(id) < 0) ids.push(id); }); });
  return ids;
};

MapEditor.prototype.remove = function () {
  var tab = this.tab();
  var ids = this.selectionWithGroups();
  if (!tab || !ids.length) return false;
  return this.removeIds(tab, ids);
};

// Cut: the selection with the other members of its groups is copied, then removed.
MapEditor.prototype.cut = function () {
  var tab = this.tab();
  var ids = this.selectionWithGroups();
  if (!tab || !ids.length) return false;
  var shapes = this.shapes().filter(function (s) { return ids.indexOf(s.id) >= 0; });
  return this.editor.copyShapes(shapes) && this.removeIds(tab, ids);
};

// Tab / Shift+Tab: the next / previous widget in reading order, cycling, brought into view.
MapEditor.prototype.tabStep = function (dir) {
  var self = this;
  var list = MapEditor.readingOrder(this.shapes().filter(function (s) { return self.shapes().indexOf(s) < self.depth(); }));
  if (!list.length) return false;
  var sel = this.selected();
  var at = list.findIndex(function (s) { return s.id === sel[sel.length - 1]; });
  var next = at < 0 ? (dir > 0 ? list[0] : list[list.length - 1]) : list[(at + dir + list.length) % list.length];
  this.setSelection([next.id]);
  if (this.env.view) this.env.view.reveal(next);
  return true;
};

// ---- keys ----

// The page's keys: {name, mods, pass (another handler may want it when nothing was done)}.
MapEditor.key = function (e) {
  var k = typeof e.key === 'string' ? e.key : '';
  var c = !!(e.ctrlKey || e.metaKey), sh = !!e.shiftKey, alt = !!e.altKey;
  var low = k.toLowerCase();
  var mods = { ctrl: c, shift: sh };
  var is = function (name, pass) { return { name: name, mods: mods, pass: !!pass }; };
  if (alt) return undefined;
  if (c) {
    if (low === 'z') return is(sh ? 'redo' : 'undo');
    if (low === 'y') return is('redo');
    if (low === 'g') return is(sh ? 'ungroup' : 'group');
    var plain = { a: 'selectAll', c: 'copy', x: 'cut', v: 'paste', d: 'duplicate', l: 'lock', k: 'keep', e: 'edit' };
    if (!sh && plain[low]) return is(plain[low]);
    if (k === '+' || k === '=') return is('zoomIn');
    if (k === '-' || k === '_') return is('zoomOut');
    if (k === '0') return is('fit');
    if (k === '1') return is('actual');
    return undefined;
  }
  var arrows = { ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down' };
  if (arrows[k]) return is(arrows[k], true);
  if (k === 'Tab') return is(sh ? 'previous' : 'next');
  if (sh) return undefined;
  if (k === 'Escape') return is('clear', true);
  if (k === 'Enter') return is('edit', true);
  if (k === 'Delete') return is('remove', true);
  if (k === ' ') return is('space');
  return undefined;
};

// Keys typed into fields or open windows, or in the components tree, are not the page's.
MapEditor.keyElsewhere = function (e, doc) {
  var t = e.target && e.target.nodeType === 1 ? e.target : doc.activeElement;
  if (t) {
    var tag = t.tagName;
    if (tag === 'TEXTAREA' || tag === 'SELECT' || t.isContentEditable) return true;
    if (tag === 'INPUT' && ['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color'].indexOf(String(t.type || 'text').toLowerCase()) < 0) return true;
    if (t.closest && t.closest('#componentscontainer, .k-window, .ui-dialog')) return true;
  }
  return !!doc.querySelector('.k-overlay:not([style*="display: none"]), .ui-widget-overlay');
};

// ---- zoom ----

MapEditor.prototype.zoomValue = function () {
  if (this.zoom !== 'fit') return this.zoom;
  var v = this.env.viewSize();
  return v && v.w > 0 && v.h > 0 ? MapEditor.fitZoom(v, this.container(this.tab())) : 1;
};

MapEditor.prototype.setZoom = function (z, at) {
  this.zoom = z === 'fit' ? 'fit' : MapEditor.clampZoom(Number(z) || 1);
  var self = this;
  var set = this.env.setTimeout || setTimeout, clear = this.env.clearTimeout || clearTimeout;
  if (this.zoomTimer !== undefined) clear(this.zoomTimer);
  this.zoomTimer = set(function () {
    self.zoomTimer = undefined;
    self.env.setInterfacePreference('mapZoom', self.zoom);
  }, 600);
  if (this.env.view) this.env.view.zoomTo(this.zoomValue(), at);
};

// ---- scroll positions ----

MapEditor.prototype.scrollKey = function () {
  var u = this.env.user ? this.env.user() : undefined;
  var icon = this.icon();
  return [u && u.data ? u.data.id : '', this.editor.icons.active, icon ? icon.tabs.active : 0].join('-');
};
MapEditor.prototype.readScrolls = function () {
  try {
    var raw = this.env.storage ? JSON.parse(this.env.storage.getItem(MapEditor.SCROLL_KEY) || '{}') : {};
    return ModelCopy.isPlainObject(raw) ? raw : {};
  } catch (e) {
    return {};
  }
};
MapEditor.prototype.scrollOf = function () {
  var v = this.readScrolls()[this.scrollKey()];
  if (typeof v === 'number' && isFinite(v)) return { x: 0, y: v };
  if (ModelCopy.isPlainObject(v)) return { x: Number(v.x) || 0, y: Number(v.y) || 0 };
  return { x: 0, y: 0 };
};
MapEditor.prototype.keepScroll = function (pos) {
  if (!this.env.storage) return;
  var all = this.readScrolls();
  var key = this.scrollKey();
  if (!ModelCopy.isSafeKey(key)) return;
  all[key] = { x: Math.round(Number(pos.x) || 0), y: Math.round(Number(pos.y) || 0) };
  this.env.storage.setItem(MapEditor.SCROLL_KEY, JSON.stringify(all));
};

// ---- pages ----

// A new page: the user's canvas size, the primary menu's user group, default when the interface has
// none, and a title ending in a number takes the next number.
MapEditor.prototype.addPage = function (data) {
  var e = this.editor;
  var icon = this.icon();
  if (!icon) return undefined;
  var u = this.env.user ? this.env.user() : undefined;
  var canvas = u && u.data && u.data.canvas ? u.data.canvas : {};
  var json = e.newTabJSON(ModelCopy.merge({ title: this.tr('Untitled'), userGroup: icon.data.userGroup || '' }, data || {}));
  var title = String(json.data.title);
  var m = /^(.*?)(\d+)$/.exec(title);
  if (m) json.data.title = m[1] + (Number(m[2]) > 1 ? Number(m[2]) + 1 : icon.tabs.list.length + 1);
  if (Number(canvas.w) > 0) json.map.setup.container.width = Number(canvas.w);
  if (Number(canvas.h) > 0) json.map.setup.container.height = Number(canvas.h);
  var hasDefault = e.icons.list.some(function (i) { return i.tabs.list.some(function (t) { return t.data.isDefaultTab; }); });
  if (!hasDefault) json.data.isDefaultTab = true;
  return e.addTab(json, icon.tabs.list.length);
};

// An icon of the side panel's icon sets ([set id, column, row] or an icon) dropped on the page tab bar:
// a new page with that icon, appended.
MapEditor.prototype.dropIcon = function (icon) {
  var ic = this.editor.iconFromList(icon);
  if (!ic || typeof ic !== 'object' || Array.isArray(ic)) return undefined;
  // a cell of a set the project does not have has no place
  var p = ic.position || {};
  if (!isFinite(Number(p.x)) || !isFinite(Number(p.y))) return undefined;
  var tab = this.addPage({ icon: ic });
  if (tab) this.editor.historyChanged();
  return tab;
};

// A primary menu without pages gets one when it is shown.
MapEditor.prototype.ensurePage = function () {
  var icon = this.icon();
  if (icon && !icon.tabs.list.length) this.addPage({ title: icon.data.title || this.tr('Untitled') });
};

// The page's setup: grid, background, gesture (each change one step).
MapEditor.prototype.setSetup = function (key, value) {
  var tab = this.tab();
  if (!tab) return false;
  var s = tab.map.setup;
  s.container = s.container || {};
  s.container.background = s.container.background || {};
  s.grid = s.grid || {};
  var set = this.env.setInterfacePreference;
  switch (key) {
    case 'gridSize': {
      var n = Math.round(Number(value));
      if (!(n >= 1 && n <= 100)) return false;
      s.grid.size = n;
      set('grid', [n, n]);
      break;
    }
    case 'gridActive': s.grid.active = !!value; set('gridEnabled', !!value); break;
    case 'gesture': s.gesture = !!value; break;
    case 'image': {
      // only pictures copied into the project's template folder
      var img = value === '' || value === undefined || value === null ? '' : String(value);
      if (img && (img.indexOf(MapEditor.BG_DIR) !== 0 || !MapEditor.safeImage(img))) return false;
      if (img) s.container.background.image = img; else delete s.container.background.image;
      break;
    }
    case 'visible': s.container.background.visible = !!value; break;
    case 'transparent': s.container.background.transparent = !!value; break;
    case 'color': {
      var c = MapEditor.rgba(value);
      if (!c) return false;
      s.container.background.color = c;
      break;
    }
    default: return false;
  }
  this.editor.historyChanged();
  this.editor.redraw();
  return true;
};

MapEditor.BG_DIR = ProjectImages.TEMPLATES;

// "Select file": an image picked with the open-file dialog is copied into the project's template folder
// (ProjectImages.copyToTemplates: a free name, the same bytes reuse their file, nothing deleted) and
// becomes the page's background; a cancelled dialog changes nothing. env.images: {choose() -> Promise
// of a path or '', copy(path) -> {path} | {error}}.
MapEditor.prototype.chooseBackground = function () {
  var self = this, images = this.env.images;
  var say = function (t) { self.env.alert(self.tr(t)); };
  return Promise.resolve(images.choose()).then(function (src) {
    if (!src) return false;
    var got = images.copy(String(src));
    if (!got || !got.path) {
      say(got && got.error === 'name' ? 'Only image files can be a background' : "Can't copy the image into the project");
      return false;
    }
    return self.setSetup('image', got.path);
  }, function () { return false; });
};

// "#rrggbb" or "rgb(a)(r,g,b[,a])" as rgba(r,g,b,1) with whole numbers; anything else undefined.
MapEditor.rgba = function (v) {
  var s = String(v === undefined || v === null ? '' : v).trim();
  var m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(s);
  var rgb = m ? [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)] : undefined;
  if (!rgb) {
    m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*[\d.]+\s*)?\)$/i.exec(s);
    if (m) rgb = [m[1], m[2], m[3]].map(function (x) { return Math.min(255, Math.round(Number(x))); });
  }
  return rgb ? 'rgba(' + rgb.join(',') + ',1)' : undefined;
};
MapEditor.hex = function (rgba) {
  var m = /rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)/.exec(String(rgba || ''));
  if (!m || String(rgba).indexOf('null') >= 0) return '#000000';
  return '#' + [m[1], m[2], m[3]].map(function (x) { return ('0' + Math.min(255, Number(x)).toString(16)).slice(-2); }).join('');
};

// An image address from a project (ProjectImages.safe): PNG data addresses, files under ./assets/, or
// files under ../project/assets/img/ without "." or ".." steps; anything else is not drawn.
MapEditor.safeImage = function (path) { return ProjectImages.safe(path); };

// ---- drawing ----

MapEditor.prototype.iconImage = function (icon) {
  if (!icon || !this.env.iconImage) return undefined;
  var img = this.env.iconImage(icon);
  if (!img && this.env.fallbackIcon) img = this.env.iconImage(this.env.fallbackIcon());
  return img;
};
MapEditor.prototype.imageUrl = function (path) {
  var safe = MapEditor.safeImage(path);
  if (!safe) return undefined;
  if (safe.data) return safe.data;
  return this.env.fileUrl(safe.file);
};

MapEditor.colorOf = function (icon) {
  var c = icon && icon.color ? icon.color : undefined;
  return c ? 'rgb(' + (Number(c.R) || 0) + ',' + (Number(c.G) || 0) + ',' + (Number(c.B) || 0) + ')' : '#ffffff';
};

// What the view draws for a shape: {kind: 'text'|'icon'|'image'|'template'|'shape', ...}.
MapEditor.prototype.look = function (s) {
  var d = s.data;
  var c = this.component(s);
  var type = c ? c.data.type : d.UId_type;
  var param = function (k) { return c ? c.data.getParamVal(k) : undefined; };
  var vm = Number(d.viewmode) || 0;
  var icons = Array.isArray(d.icons) ? d.icons : [];
  var icon = d.icon || icons[Number(d.selected_icon) || 0] || icons[0];
  var colored = d.enableColors || vm === 2 || vm === 5 || type === 'textentry';
  var look = { title: this.titleIn(d), bold: d.bold === true, align: d.textAlign || 'left',
    fill: colored ? MapEditor.colorOf(icon) : '#111111', opacity: 0.9, stroke: '#555555', textColor: MapEditor.colorOf(icon),
    circle: d.circleIcon !== false, fontSize: s.content ? s.content.fontSize : 13 };
  if (type === 'simple_shape' && param('gui/bg-color')) {
    var bg = String(param('gui/bg-color'));
    look.fill = bg.length > 8 ? bg.slice(0, 7) : bg;
    if (bg.length > 8) look.opacity = parseInt(bg.slice(-2), 16) / 255;
  }
  if (vm === 2 || type === 'textentry' || MapEditor.isText(type, vm)) look.kind = 'text';
  else if (vm === 5) { look.kind = 'icon'; look.withText = true; look.image = this.iconImage(icon); }
  else if (vm === 10) { look.kind = 'image'; look.src = this.imageUrl(param('gui/src')); }
  else if (type === 'maptemplate') {
    look.kind = 'template';
    look.snapshot = c && typeof MapTemplateLayout !== 'undefined' ? this.templateSnapshot(c.data, s) : [];
  }
  else if (type === 'simple_shape') {
    look.kind = 'shape';
    look.shape = String(param('gui/shape-type') || 'rectangle');
    var r = Number(param('gui/border-radius'));
    look.radius = Math.min(isFinite(r) && param('gui/border-radius') !== '' && param('gui/border-radius') !== undefined ? r : 0.15 * Math.min(s.width, s.height),
      s.width / 2, s.height / 2);
  } else { look.kind = 'icon'; look.image = this.iconImage(icon); }
  return look;
};

// A template's layout scaled into the widget's box; pictures only from safe addresses.
MapEditor.prototype.templateSnapshot = function (component, s) {
  var self = this;
  return MapTemplateLayout.snapshot(component, { width: s.width, height: s.height }).map(function (p) {
    if (p.picture) p.picture = self.imageUrl(p.picture);
    return p;
  });
};

// The titles' languages: the project language (the user's titlesLocale, else locale, else "en-GB") and
// the active one (the language bar's, else the user's locale).
MapEditor.prototype.languages = function () {
  var u = this.env.user ? this.env.user() : undefined;
  var d = u && u.data ? u.data : {};
  var base = d.titlesLocale || d.locale || 'en-GB';
  return { base: base, active: (this.env.language ? this.env.language() : undefined) || d.locale || base };
};
MapEditor.prototype.translation = function (data, lang) {
  var t = data && ModelCopy.isPlainObject(data.titles) ? data.titles[lang] : undefined;
  return t === undefined || t === null ? '' : String(t);
};
// Whether an element's title (a widget's, a page's) lacks a translation in the active language; the
// project language and an empty title need none.
MapEditor.prototype.untranslated = function (data) {
  var l = this.languages();
  var title = data ? data.title : undefined;
  if (l.active === l.base || title === undefined || title === null || String(title) === '') return false;
  return this.translation(data, l.active) === '';
};
// An element's title in the active language, else its base title.
MapEditor.prototype.titleIn = function (data) {
  var l = this.languages();
  var t = l.active !== l.base ? this.translation(data, l.active) : '';
  return t !== '' ? t : String(data && data.title !== undefined && data.title !== null ? data.title : '');
};

// The hover label: name and UId.
MapEditor.prototype.hoverLabel = function (id) {
  if (id === undefined || this.selected().length > 1) return '';
  var s = this.byId(id);
  var c = s ? this.component(s) : undefined;
  if (!c) return '';
  return String(c.data.getParamVal('name')) + ' (UID: ' + c.data.UId + ')' + MapEditor.knxLabel(c.data);
};

MapEditor.KNX = ['knx', 'knx2', 'knx3', 'knx-template'];

// " wr: w - fb: f" (or " fb: f") for a component on a KNX gateway, "" otherwise.
MapEditor.knxLabel = function (c) {
  var gw = c.getParamVal('gateway');
  var protocol = gw && gw.data ? gw.data.getProtocol() : undefined;
  if (MapEditor.KNX.indexOf(protocol) < 0) return '';
  var set = function (k) { var v = c.getParamVal(protocol + '/' + k); return typeof v === 'string' && v !== '' && v !== '//' ? v : ''; };
  var wr = set('write-address'), fb = set('feedback-address');
  if (!wr && !fb) return '';
  return wr ? ' wr: ' + wr + (fb ? ' - fb: ' + fb : '') : ' fb: ' + fb;
};

// ---- state for the view ----

MapEditor.prototype.state = function () {
  var self = this;
  var e = this.editor;
  var icon = this.icon();
  var tab = this.tab();
  var depth = this.depth(tab);
  // hidden with the structure tree's eye (the editor only)
  var hidden = function (id) { return !!self.env.hidden && !!self.env.hidden(id); };
  var shapes = tab ? tab.map.components.list.map(function (s, i) {
    self.layout(s);
    return { id: s.id, x: s.x, y: s.y, width: s.width, height: s.height, locked: !!s.locked, pickable: i < depth && !s.locked,
      visible: i < depth, look: self.look(s), untranslated: self.untranslated(s.data), greyed: hidden(s.id) };
  }).filter(function (s) { return s.visible; }) : [];
  var setup = tab ? tab.map.setup : {};
  var bg = setup.container && setup.container.background ? setup.container.background : {};
  var sel = this.selectedShapes();
  var box;
  if (sel.length) {
    var x0 = Math.min.apply(null, sel.map(function (s) { return s.x; })), y0 = Math.min.apply(null, sel.map(function (s) { return s.y; }));
    box = { x: x0, y: y0, width: sel.length === 1 ? sel[0].width : Math.max.apply(null, sel.map(function (s) { return s.x + s.width; })) - x0,
      height: sel.length === 1 ? sel[0].height : Math.max.apply(null, sel.map(function (s) { return s.y + s.height; })) - y0 };
  }
  var g = this.grid(tab);
  var color = typeof bg.color === 'string' && bg.color.indexOf('null') < 0 ? bg.color : 'rgba(0,0,0,1)';
  return {
    menus: e.icons.list.map(function (m, i) { return { id: m.id, title: self.titleIn(m.data), image: self.iconImage(m.data.icon), active: i === e.icons.active }; }),
    tabs: icon ? icon.tabs.list.map(function (t, i) {
      return { id: t.id, title: self.titleIn(t.data), untranslated: self.untranslated(t.data), image: self.iconImage(t.data.icon), active: i === icon.tabs.active };
    }) : [],
    page: tab ? { id: tab.id, width: this.container(tab).width, height: this.container(tab).height,
      color: bg.transparent ? '' : color, image: bg.visible === false ? '' : (this.imageUrl(bg.image) || ''), grid: g.active ? g.size : 0 } : undefined,
    setup: { grid: g.size, gridActive: g.active, gesture: setup.gesture !== false, visible: bg.visible !== false, transparent: !!bg.transparent,
      color: MapEditor.hex(color), depth: depth, count: tab ? tab.map.components.list.length : 0 },
    shapes: shapes,
    selected: this.selected(),
    box: box ? { x: Math.round(box.x), y: Math.round(box.y), width: MapEditor.r5(box.width), height: MapEditor.r5(box.height) } : undefined,
    enabled: this.enabled(),
    count: sel.length > 1 ? sel.length : 0,
    zoom: this.zoomValue(),
    fit: this.zoom === 'fit'
  };
};
