// The classic mode of the interface editor: four rows of tiles over the editor's working copy, the
// focused row, the multi-selection with its anchor, the moves, the tool bar's rules, renames in the
// active language and the bulk edit. The view (UIClassicView) draws `state()` and raises events that
// land here; every change goes through the editor's operations and its history.
//
// editor: InterfaceEditor; env: {translate(text), user() -> user node, language() -> active locale,
//   iconImage(icon) -> {url, x, y, w, h, sw, sh} | undefined, fallbackIcon() -> icon, pemu() -> bool,
//   hidden(id) -> bool (hidden with the structure's eye), openAdd(level, position), edit(el, level),
//   bulkEdit(request) (the bulk window)}
function ClassicEditor(editor, env) {
  this.editor = editor;
  this.env = env || {};
  this.focus = 0;
  this.multi = undefined; // {level, parent, ids}
  this.anchor = undefined; // {level, id}
}

ClassicEditor.ROWS = [
  { name: 'icons-tabs', title: 'Primary menu', add: 'Icons or Scenarios' },
  { name: 'sub-icons-tabs', title: 'Secondary menu', add: 'Icons or Scenarios' },
  { name: 'components-tabs', title: 'Components', add: 'Components' },
  { name: 'sub-components-tabs', title: 'Sub components', add: 'Components' }
];
ClassicEditor.LAZY_AFTER = 30;
ClassicEditor.WINDOW_TITLES = ['Primary menu options', 'Secondary menu options', 'Component options', 'Component options'];
ClassicEditor.CONDITIONS = ['hideIconComponent', 'hideIconComponentValue', 'disableIconComponent', 'disableIconComponentValue',
  'blinkIconComponent', 'blinkIconComponentValue'];
ClassicEditor.BULK_FIELDS = [
  ['icon', 'hidden', 'enabled', 'password', 'userGroup'],
  ['icon', 'hidden', 'enabled', 'password', 'userGroup'],
  ['icon', 'hidden', 'circleIcon', 'colorIconBackground', 'userGroup', 'textAlign'],
  ['icon', 'hidden', 'circleIcon', 'colorIconBackground', 'userGroup', 'textAlign']
];
ClassicEditor.ITSELF = 'Itself';
ClassicEditor.BULK_ITSELF = 'bulk-itself';

ClassicEditor.prototype.tr = function (t) { return this.env.translate ? this.env.translate(t) : t; };

// ---- rows ----

// {level, list (the list object), parent (its holder element), key (the parent's id, "root" for row 0)}
ClassicEditor.prototype.context = function (level) {
  var e = this.editor;
  var icon = e.activeIcon();
  if (level === 0) return { level: 0, list: e.icons, parent: undefined, key: 'root' };
  if (!icon) return { level: level, list: { list: [], active: 0 }, parent: undefined, key: undefined };
  if (level === 1) return { level: 1, list: icon.tabs, parent: icon, key: icon.id };
  if (level === 2) {
    var tab = e.activeTab(icon);
    return { level: 2, list: e.holder(icon), parent: tab || icon, key: (tab || icon).id, iconIndex: tab ? undefined : e.icons.active };
  }
  var c = e.activeComponent();
  return c ? { level: 3, list: c.components, parent: c, key: c.id } : { level: 3, list: { list: [], active: 0 }, parent: undefined, key: undefined };
};

ClassicEditor.prototype.elements = function (level) { return this.context(level).list.list; };

ClassicEditor.prototype.activeIndex = function (level) {
  var l = this.context(level).list;
  if (!l.list.length) return -1;
  return l.active >= 0 && l.active < l.list.length ? l.active : 0;
};

// ---- titles ----

ClassicEditor.prototype.projectLanguage = function () {
  var u = this.env.user ? this.env.user() : undefined;
  var d = u && u.data ? u.data : {};
  return d.titlesLocale || d.locale || 'en-GB';
};

ClassicEditor.prototype.language = function () {
  var l = this.env.language ? this.env.language() : undefined;
  if (l) return l;
  var u = this.env.user ? this.env.user() : undefined;
  return (u && u.data && u.data.locale) || this.projectLanguage();
};

ClassicEditor.prototype.translation = function (data, lang) {
  if (lang === this.projectLanguage()) return data.title === undefined || data.title === null ? '' : String(data.title);
  var t = ModelCopy.isPlainObject(data.titles) ? data.titles[lang] : undefined;
  return t === undefined || t === null ? '' : String(t);
};

ClassicEditor.prototype.title = function (el) {
  var t = this.translation(el.data, this.language());
  return t !== '' ? t : this.editor.titleOf(el);
};

ClassicEditor.prototype.untranslated = function (el) {
  var lang = this.language();
  return lang !== this.projectLanguage() && el.data.title !== undefined && el.data.title !== null && String(el.data.title) !== '' &&
    this.translation(el.data, lang) === '';
};

// ---- selection ----

ClassicEditor.prototype.selectedIds = function (level) {
  if (level === undefined) level = this.focus;
  var ctx = this.context(level);
  if (this.multi && this.multi.level === level && this.multi.parent === ctx.key) {
    var ids = this.multi.ids;
    return ctx.list.list.filter(function (el) { return ids.indexOf(el.id) >= 0; }).map(function (el) { return el.id; });
  }
  var i = this.activeIndex(level);
  return i < 0 ? [] : [ctx.list.list[i].id];
};

ClassicEditor.prototype.multiSelection = function () { return this.multi ? this.multi.ids.slice() : []; };

ClassicEditor.prototype.clearMulti = function () { this.multi = undefined; this.anchor = undefined; };

// Keeps the multi-selection only while it lies in the shown list of its row and holds the active element.
ClassicEditor.prototype.prune = function () {
  if (!this.multi) return;
  var ctx = this.context(this.multi.level);
  var live = ctx.list.list.map(function (el) { return el.id; });
  var ids = this.multi.ids.filter(function (id) { return live.indexOf(id) >= 0; });
  var active = this.activeIndex(this.multi.level);
  if (ctx.key !== this.multi.parent || ids.length < 2 || active < 0 || ids.indexOf(live[active]) < 0) { this.clearMulti(); return; }
  this.multi.ids = ids;
};

ClassicEditor.prototype.setFocus = function (level) {
  this.focus = Math.max(0, Math.min(3, Number(level) || 0));
};

ClassicEditor.prototype.select = function (level, index) {
  var e = this.editor;
  if (level === 0) return e.selectIcon(index);
  if (level === 1) return e.selectIconTab(index);
  if (level === 2) return e.selectIconComponent(index);
  return e.selectIconSubComponent(index);
};

// A click on a tile: mods {ctrl, shift}.
ClassicEditor.prototype.click = function (level, index, mods) {
  mods = mods || {};
  var ctx = this.context(level);
  var list = ctx.list.list;
  if (index < 0 || index >= list.length) return false;
  this.setFocus(level);
  var id = list[index].id;
  var same = this.multi && this.multi.level === level && this.multi.parent === ctx.key;
  var current = same ? this.multi.ids.slice() : this.selectedIds(level);
  if (mods.shift) {
    var from = this.anchor && this.anchor.level === level ? list.findIndex(function (el) { return el.id === this.anchor.id; }, this) : -1;
    if (from < 0) from = this.activeIndex(level);
    var lo = Math.min(from, index), hi = Math.max(from, index);
    var range = list.slice(lo, hi + 1).map(function (el) { return el.id; });
    var ids = mods.ctrl ? current.concat(range.filter(function (x) { return current.indexOf(x) < 0; })) : range;
    var anchor = this.anchor && this.anchor.level === level ? this.anchor : { level: level, id: list[from].id };
    this.select(level, index);
    this.multi = ids.length > 1 ? { level: level, parent: ctx.key, ids: ids } : undefined;
    this.anchor = anchor;
    this.editor.redraw();
    return true;
  }
  if (mods.ctrl) {
    var at = current.indexOf(id);
    if (at >= 0) {
      if (current.length === 1) return false;
      current.splice(at, 1);
      var activeId = list[this.activeIndex(level)].id;
      var nextActive = activeId === id ? current[current.length - 1] : activeId;
      this.multi = current.length > 1 ? { level: level, parent: ctx.key, ids: current } : undefined;
      this.anchor = { level: level, id: id };
      this.select(level, list.findIndex(function (el) { return el.id === nextActive; }));
    } else {
      current.push(id);
      this.multi = { level: level, parent: ctx.key, ids: current };
      this.anchor = { level: level, id: id };
      this.select(level, index);
    }
    this.editor.redraw();
    return true;
  }
  this.clearMulti();
  return this.select(level, index);
};

ClassicEditor.prototype.selectAll = function (level) {
  if (level === undefined) level = this.focus;
  var ctx = this.context(level);
  if (ctx.list.list.length < 2) return false;
  this.multi = { level: level, parent: ctx.key, ids: ctx.list.list.map(function (el) { return el.id; }) };
  this.editor.redraw();
  return true;
};

// Left/right (dir -1/+1) moves the active tile; with extend, the range from the anchor grows over the
// tiles not hidden with the eye; edge "home"/"end" goes to the first or last.
ClassicEditor.prototype.step = function (dir, extend, edge) {
  var level = this.focus;
  var ctx = this.context(level);
  var list = ctx.list.list;
  if (!list.length) return false;
  var self = this;
  var shown = function (i) { return !(self.env.hidden && self.env.hidden(list[i].id)); };
  var at = this.activeIndex(level);
  var to = at;
  if (edge === 'home' || edge === 'end') {
    var order = list.map(function (x, i) { return i; });
    if (edge === 'end') order.reverse();
    to = extend ? order.find(shown) : order[0];
    if (to === undefined) to = at;
  } else {
    to = at + dir;
    while (extend && to >= 0 && to < list.length && !shown(to)) to += dir;
  }
  if (to < 0 || to >= list.length || to === at) return false;
  if (extend) return this.click(level, to, { shift: true });
  this.clearMulti();
  return this.select(level, to);
};

// Up/Down: the focus goes to the previous/next row that holds tiles, its active tile selected.
ClassicEditor.prototype.stepRow = function (dir) {
  var to = this.focus + dir;
  if (to < 0 || to > 3 || !this.context(to).list.list.length) return false;
  this.clearMulti();
  this.setFocus(to);
  return this.select(to, this.activeIndex(to));
};

// ---- moves (pure) ----

// The order after every selected id moves one place in dir, starting from the one nearest the moving edge;
// one at the end or next to another selected one stays.
ClassicEditor.moved = function (order, selected, dir) {
  var out = order.slice();
  var idx = out.map(function (x, i) { return i; });
  if (dir > 0) idx.reverse();
  var stay = {};
  idx.forEach(function (i) {
    var id = out[i];
    if (selected.indexOf(id) < 0) return;
    var j = i + dir;
    if (j < 0 || j >= out.length || selected.indexOf(out[j]) >= 0) { stay[id] = true; return; }
    out[i] = out[j];
    out[j] = id;
  });
  return out;
};

// The order after the selected ids move as a block before slot (an index into `order`; order.length = the end).
ClassicEditor.block = function (order, selected, slot) {
  var before = order[slot];
  var moving = order.filter(function (id) { return selected.indexOf(id) >= 0; });
  var rest = order.filter(function (id) { return selected.indexOf(id) < 0; });
  while (before !== undefined && selected.indexOf(before) >= 0) before = order[++slot];
  var at = before === undefined ? rest.length : rest.indexOf(before);
  return rest.slice(0, at).concat(moving, rest.slice(at));
};

// Puts a list in a new order of ids as one step; the active element stays active.
ClassicEditor.prototype.reorder = function (level, order) {
  return ClassicEditor.reorderList(this.editor, this.context(level).list, order);
};

// The same for any of the editor's lists (the structure tree's too).
ClassicEditor.reorderList = function (editor, listObj, order) {
  var before = listObj.list.map(function (el) { return el.id; });
  if (JSON.stringify(before) === JSON.stringify(order)) return false;
  var at = listObj.active >= 0 && listObj.active < listObj.list.length ? listObj.active : 0;
  var active = listObj.list[at];
  var byId = {};
  listObj.list.forEach(function (el) { byId[el.id] = el; });
  editor.historyBatch(function () {
    listObj.list = order.map(function (id) { return byId[id]; });
    listObj.active = Math.max(0, listObj.list.indexOf(active));
    editor.historyChanged();
  });
  editor.redraw();
  return true;
};

ClassicEditor.prototype.move = function (dir, level) {
  if (level === undefined) level = this.focus;
  var order = this.elements(level).map(function (el) { return el.id; });
  return this.reorder(level, ClassicEditor.moved(order, this.selectedIds(level), dir));
};

// A tile dragged onto a slot: the multi-selection moves as a block when the tile is in it, else the tile alone.
ClassicEditor.prototype.dragTo = function (level, index, slot) {
  var list = this.elements(level);
  if (index < 0 || index >= list.length) return false;
  var sel = this.selectedIds(level);
  var id = list[index].id;
  var moving = sel.length > 1 && sel.indexOf(id) >= 0 ? sel : [id];
  return this.reorder(level, ClassicEditor.block(list.map(function (el) { return el.id; }), moving, slot));
};

// ---- tool bar ----

ClassicEditor.prototype.treeNode = function () {
  var nodes = this.editor.env && typeof this.editor.env.selectedNodes === 'function' ? this.editor.env.selectedNodes() : [];
  return nodes[0];
};

ClassicEditor.prototype.enabled = function () {
  var e = this.editor;
  var level = this.focus;
  var hasMenu = e.icons.list.length > 0;
  var compsRow = this.elements(2).length > 0;
  var node = this.treeNode();
  var sel = this.selectedIds(level);
  var order = this.elements(level).map(function (el) { return el.id; });
  var neighbour = function (dir) {
    return sel.some(function (id) {
      var j = order.indexOf(id) + dir;
      return j >= 0 && j < order.length && sel.indexOf(order[j]) < 0;
    });
  };
  var clip = e.clip('ZM_Editor_COPY_ELEMENT');
  var fromRow = clip ? ClassicEditor.ROWS.map(function (r) { return r.name; }).indexOf(clip.parent_id === 'interface-tabs' ? 'sub-icons-tabs' : clip.parent_id) : -1;
  return {
    undo: e.canUndo(), redo: e.canRedo(),
    add: level === 0 || (hasMenu && (level === 1 || (!!node && node.data.type !== 'group' && (level === 2 || compsRow)))),
    edit: sel.length > 0, rename: sel.length === 1, remove: sel.length > 0, cut: sel.length > 0, copy: sel.length > 0,
    paste: fromRow >= 0 && hasMenu && (fromRow !== 3 || compsRow),
    moveLeft: neighbour(-1), moveRight: neighbour(1)
  };
};

// The view's whole state.
ClassicEditor.prototype.state = function () {
  var self = this;
  var e = this.editor;
  this.prune();
  var hasMenu = e.icons.list.length > 0;
  var pemu = !!(this.env.pemu && this.env.pemu());
  var rows = ClassicEditor.ROWS.map(function (r, level) {
    var ctx = self.context(level);
    var active = self.activeIndex(level);
    var sel = self.multi && self.multi.level === level && self.multi.parent === ctx.key ? self.multi.ids : [];
    var greyParent = ctx.parent && self.env.hidden && self.env.hidden(ctx.parent.id);
    var tiles = ctx.list.list.map(function (el, i) {
      return { id: el.id, title: self.title(el), untranslated: self.untranslated(el), active: i === active,
        selected: sel.indexOf(el.id) >= 0, greyed: !!(greyParent || (self.env.hidden && self.env.hidden(el.id))),
        icon: self.iconOf(el) };
    });
    return { level: level, name: r.name, title: self.tr(r.title), add: self.tr(r.add), disabled: level > 0 && !hasMenu,
      pemu: pemu, key: ctx.key === undefined ? '' : String(ctx.key), tiles: tiles, addHover: level < 2,
      lazy: tiles.length > ClassicEditor.LAZY_AFTER };
  });
  var path = [];
  rows.forEach(function (r) {
    var a = r.tiles.find(function (t) { return t.active; });
    if (a) path.push({ level: r.level, title: a.title, bold: r.level === self.focus });
  });
  var count = this.selectedIds(this.focus).length;
  return { rows: rows, focus: this.focus, enabled: this.enabled(), path: path,
    count: count > 1 ? count + ' ' + this.tr('selected') : '' };
};

// A tile's picture: the set's sheet and the cell; a missing set draws the default icon, which takes the
// element's icon's place.
ClassicEditor.prototype.iconOf = function (el) {
  if (!this.env.iconImage) return undefined;
  var icon = el.data.icon || (Array.isArray(el.data.icons) ? el.data.icons[el.data.selected_icon || 0] || el.data.icons[0] : undefined);
  var img = icon ? this.env.iconImage(icon) : undefined;
  if (!img && icon && this.env.fallbackIcon) {
    var fb = this.env.fallbackIcon();
    if (fb) {
      el.data.icon = ModelCopy.deep(fb);
      img = this.env.iconImage(fb);
    }
  }
  return img;
};

// ---- actions ----

ClassicEditor.prototype.targets = function (level) {
  var ctx = this.context(level);
  var ids = this.selectedIds(level);
  return ctx.list.list.filter(function (el) { return ids.indexOf(el.id) >= 0; });
};

// Removes the selected tiles in one step; the tile at the smallest removed index (or the last) is active after.
ClassicEditor.prototype.remove = function (level) {
  if (level === undefined) level = this.focus;
  var ctx = this.context(level);
  var els = this.targets(level);
  if (!els.length) return false;
  var first = ctx.list.list.indexOf(els[0]);
  var e = this.editor;
  e.historyBatch(function () { els.forEach(function (el) { e.removeElement(el.id, true); }); });
  var listObj = this.context(level).list;
  listObj.active = Math.min(first, listObj.list.length - 1);
  if (listObj.active < 0) listObj.active = 0;
  this.clearMulti();
  e.redraw();
  return true;
};

ClassicEditor.prototype.copy = function (level) {
  if (level === undefined) level = this.focus;
  var els = this.targets(level);
  if (!els.length) return false;
  var parts = els.map(function (el) { return UIComponents.stripIds(el.toJSON()); });
  this.editor.clip('ZM_Editor_COPY_ELEMENT', { struct: parts.length === 1 ? parts[0] : parts, parent_id: ClassicEditor.ROWS[level].name });
  return true;
};

ClassicEditor.prototype.cut = function (level) {
  if (level === undefined) level = this.focus;
  return this.copy(level) && this.remove(level);
};

// Pastes after the active tile of the focused row; several pasted tiles become the multi-selection.
ClassicEditor.prototype.paste = function () {
  var e = this.editor;
  var clip = e.clip('ZM_Editor_COPY_ELEMENT');
  if (!clip) return false;
  var level = ClassicEditor.ROWS.map(function (r) { return r.name; }).indexOf(clip.parent_id === 'interface-tabs' ? 'sub-icons-tabs' : clip.parent_id);
  var hit;
  if (level === this.focus) {
    var act = this.elements(level)[this.activeIndex(level)];
    hit = act ? act.id : undefined;
  }
  e.context_target = hit;
  var pasted;
  try { pasted = e.menu_pasteElement(); } finally { e.context_target = undefined; }
  if (!pasted) return false;
  if (level >= 0) this.setFocus(level);
  var ctx = this.context(this.focus);
  this.multi = pasted.length > 1 ? { level: this.focus, parent: ctx.key, ids: pasted.map(function (el) { return el.id; }) } : undefined;
  e.redraw();
  return pasted;
};

ClassicEditor.prototype.add = function (level, position) {
  if (level === undefined) level = this.focus;
  if (level <= 1) {
    if (this.env.openAdd) this.env.openAdd(level, position === undefined ? this.activeIndex(level) + 1 : position);
    return true;
  }
  var node = this.treeNode();
  if (!node) return false;
  return this.editor.doubleClickComponent(node, level);
};

// Edit: one tile opens its window, several the bulk window.
ClassicEditor.prototype.edit = function (level) {
  if (level === undefined) level = this.focus;
  var els = this.targets(level);
  if (!els.length) return false;
  if (els.length === 1) return this.env.edit ? this.env.edit(els[0], level) : false;
  var req = this.bulkRequest(level);
  return this.env.bulkEdit ? this.env.bulkEdit(req) : req;
};

// The bulk window's fields: those every selected element has, with the last selected one's value.
ClassicEditor.prototype.bulkRequest = function (level) {
  if (level === undefined) level = this.focus;
  var els = this.targets(level);
  var ids = this.selectedIds(level);
  var last = els.find(function (el) { return el.id === (this.multi && this.multi.ids.length ? this.multi.ids[this.multi.ids.length - 1] : ids[ids.length - 1]); }, this) || els[els.length - 1];
  var fields = ClassicEditor.bulkFields(els, last, ClassicEditor.BULK_FIELDS[level].concat(ClassicEditor.CONDITIONS));
  if (level <= 1) fields.groupChildrenByType = els.every(function (el) { return el.data.groupChildrenByType === true; });
  return { level: level, ids: els.map(function (el) { return el.id; }), fields: fields,
    title: this.tr(ClassicEditor.WINDOW_TITLES[level]) + ' (' + els.length + ')' };
};

// Writes only the changed fields to every element, in one step; "Itself" in a condition is each element's own UId.
ClassicEditor.prototype.bulkApply = function (ids, changed) {
  var e = this.editor;
  return ClassicEditor.bulkWrite(e, ids.map(function (id) { return e.getEditorElementById(id); }), changed);
};

// The bulk window's fields: the keys every element has, with the values of `last`.
ClassicEditor.bulkFields = function (els, last, keys) {
  var fields = {};
  if (!last) return fields;
  keys.forEach(function (k) {
    if (els.every(function (el) { return Object.prototype.hasOwnProperty.call(el.data, k); })) fields[k] = ModelCopy.deep(last.data[k]);
  });
  return fields;
};

// The bulk edit's writer (classic tiles and map widgets): the changed fields go to every element as one
// step; "Itself" in a condition becomes each element's own UId. put(el, key, value, data) may write a
// field its own way (and answers true when it did).
ClassicEditor.bulkWrite = function (editor, els, changed, put) {
  var keys = Object.keys(changed || {}).filter(function (k) { return ModelCopy.isSafeKey(k); });
  if (!keys.length) return false;
  var items = els.filter(Boolean).map(function (el) {
    var d = {};
    keys.forEach(function (k) {
      var v = ModelCopy.deep(changed[k]);
      if (/IconComponent$/.test(k) && (v === ClassicEditor.ITSELF || v === ClassicEditor.BULK_ITSELF)) v = el.data.UId === undefined ? '' : String(el.data.UId);
      if (!(put && put(el, k, v, d))) d[k] = v;
    });
    return { id: el.id, data: d };
  });
  editor.setNodesData(items);
  return true;
};

ClassicEditor.prototype.bulkRemove = function (ids) {
  var e = this.editor;
  var level = this.focus;
  e.historyBatch(function () { ids.forEach(function (id) { e.removeElement(id, true); }); });
  this.clearMulti();
  var l = this.context(level).list;
  if (l.active >= l.list.length) l.active = Math.max(0, l.list.length - 1);
  e.redraw();
  return true;
};

// The text an in-place rename starts from: {value, hint}.
ClassicEditor.prototype.renameStart = function (id) {
  var el = this.editor.getEditorElementById(id);
  if (!el) return undefined;
  var lang = this.language();
  var value = this.translation(el.data, lang);
  return { value: value, hint: lang === this.projectLanguage() ? '' : String(el.data.title === undefined ? '' : el.data.title) };
};

// A rename typed in place, in the active language, one step.
ClassicEditor.prototype.rename = function (id, text) {
  var e = this.editor;
  var hit = e.locate(id);
  if (!hit) return false;
  var value = String(text === undefined || text === null ? '' : text).trim();
  var lang = this.language();
  if (lang === this.projectLanguage()) return e.rename(id, value);
  var titles = ModelCopy.isPlainObject(hit.el.data.titles) ? ModelCopy.deep(hit.el.data.titles) : {};
  if (value === '') {
    if (!Object.prototype.hasOwnProperty.call(titles, lang)) return false;
    delete titles[lang];
  } else {
    if (titles[lang] === value) return false;
    titles[lang] = value;
  }
  var d = { titles: titles };
  if (value !== '' && hit.level > 0 && e.shows(hit.el)) d.nameChanged = true;
  // titles replace as a whole: a merge would keep the removed translation
  hit.el.data.titles = undefined;
  return e.set(id, d);
};

// Undo and redo bring the multi-selection of the step back.
ClassicEditor.prototype.reselect = function (sel) {
  if (!sel) return;
  if (typeof sel.level === 'number') this.setFocus(sel.level);
  var ids = Array.isArray(sel.ids) ? sel.ids : [];
  var ctx = this.context(this.focus);
  this.multi = ids.length > 1 ? { level: this.focus, parent: ctx.key, ids: ids.slice() } : undefined;
};
