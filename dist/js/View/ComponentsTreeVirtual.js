// The components tree as a virtual list: only the rows in and near the visible part of the tree's
// scrolling ancestor are built; a top and a bottom spacer per list stand in for the others. Row
// heights are measured and the most common one estimates the rows not built yet.
//
// options: element (the root list), root (the components root node), buildRow(node, open) -> row (the
// view's row builder), selected() -> node, userName() -> the selected user's name, onSelectGroup(node),
// onGroupToggle(node), onCompact() (re-applies the Compact switch), Node (the model's node constructor, whose changes the
// tree follows).
function TreeVirtual(options) {
  this.options = options;
  this.el = options.element;
  this.root = options.root;
  this.doc = this.el.ownerDocument;
  this.win = this.doc.defaultView;
  this.hooks = [];
  this.rules = { label: false, noUI: true, onlyMap: true };
  this.clearState();
  this.dragging = 0;
  this.batching = false;
  this.releasing = false;
  this.scheduled = false;
  this.updating = false;
  this.sortable = null;
  this.el.classList.add('zm-tree');
  if (!this.el.hasAttribute('tabindex')) this.el.tabIndex = -1;
  this.applyRuleClasses();
  this.bind();
}

TreeVirtual.ROW_PITCH = 52;
TreeVirtual.GROUP_PITCH = 32;
TreeVirtual.GAP = 2;
TreeVirtual.FIRST_ROWS = 40;
TreeVirtual.MARGIN = 2.5;
TreeVirtual.PASSES = 4;
TreeVirtual.HEADER_ARROW = 20;

// Which rules each tab applies; the editor's depend on map mode and the user's app UI.
TreeVirtual.tabRules = function (tab, context) {
  context = context || {};
  if (tab === 'editor') {
    var wide = context.map === true || context.appUI === true;
    return { label: wide, noUI: false, onlyMap: wide };
  }
  return { label: false, noUI: true, onlyMap: true };
};

TreeVirtual.isGroup = function (node) {
  return !!node && node.data instanceof Component && node.data.getType() === 'group';
};

TreeVirtual.nodeOf = function (el) {
  for (var e = el; e; e = e.parentNode) if (e.zelNode) return e.zelNode;
  return null;
};

TreeVirtual.prototype.clearState = function () {
  this.opened = Object.create(null);
  this.pitch = Object.create(null);
  this.sums = Object.create(null);
  this.sumsAdmin = undefined;
  this.rowPitch = TreeVirtual.ROW_PITCH;
  this.groupPitch = TreeVirtual.GROUP_PITCH;
  this.gap = TreeVirtual.GAP;
  this.rowCounts = Object.create(null);
  this.groupCounts = Object.create(null);
  this.sampled = Object.create(null);
  this.subHidden = Object.create(null);
  this.filterHidden = Object.create(null);
  this.pendingReveal = null;
};

// ---- bindings ----

TreeVirtual.prototype.bind = function () {
  var self = this, $ = this.win.jQuery;
  this.onScroll = function (e) {
    var t = e.target;
    if (t === self.doc || (t && t.nodeType === 1 && t.contains(self.el))) self.schedule();
  };
  this.doc.addEventListener('scroll', this.onScroll, true);
  $(this.win).on('resize.zmtree', function () { self.schedule(); });
  $(this.el).on('click.zmtree', '.zm-group-header', function (e) { self.headerClick(this, e); });
  $(this.doc).on('sortstart.zmtree dragstart.zmtree', function (e) {
    if (e.type === 'sortstart') self.sortable = e.target;
    self.dragging++;
  });
  $(this.doc).on('sortstop.zmtree dragstop.zmtree', function () {
    // after the stop handlers of the widget itself
    self.win.setTimeout(function () {
      if (self.dragging > 0) self.dragging--;
      if (self.dragging === 0) { self.sortable = null; self.update(); }
    }, 0);
  });
  $(this.doc).on('mousedown.zmtree', function () {
    if (self.dragging > 0) { self.dragging = 0; self.sortable = null; self.schedule(); }
  });
  if (this.options.Node) this.unwatch = TreeVirtual.watchNodes(this.options.Node, function (parent) { self.changedUnder(parent); });
};

TreeVirtual.prototype.destroy = function () {
  var $ = this.win.jQuery;
  this.doc.removeEventListener('scroll', this.onScroll, true);
  $(this.win).off('.zmtree');
  $(this.el).off('.zmtree');
  $(this.doc).off('.zmtree');
  if (this.unwatch) this.unwatch();
};

// The model's node operations, wrapped once: every listener hears the parent whose children changed.
TreeVirtual.watchNodes = function (NodeCtor, listener) {
  var proto = NodeCtor.prototype;
  if (!proto.zelWatchers) {
    var watchers = [];
    var wrap = function (name, parentOf) {
      var original = proto[name];
      proto[name] = function () {
        var before = parentOf(this);
        var answer = original.apply(this, arguments);
        var after = parentOf(this);
        for (var i = 0; i < watchers.length; i++) {
          watchers[i](before);
          if (after !== before && after !== undefined) watchers[i](after);
        }
        return answer;
      };
      proto[name].zelOriginal = original;
    };
    wrap('addChild', function (n) { return n; });
    wrap('removeChild', function (n) { return n; });
    wrap('shiftNode', function (n) { return n.tParent; });
    Object.defineProperty(proto, 'zelWatchers', { value: watchers, configurable: true });
  }
  proto.zelWatchers.push(listener);
  return function () {
    var i = proto.zelWatchers.indexOf(listener);
    if (i >= 0) proto.zelWatchers.splice(i, 1);
  };
};

TreeVirtual.prototype.changedUnder = function (parent) {
  if (!parent) return;
  var inside = false;
  for (var p = parent; p; p = p.tParent) if (p === this.root) { inside = true; break; }
  if (!inside) return;
  this.forget(parent);
  if (parent === this.root || (this.isOpen(parent) && this.isShown(parent))) this.schedule();
};

// ---- rules ----

TreeVirtual.prototype.isListed = function (node) {
  var v = node.data.getParamVal('uservisibility');
  if (v === false || v === 'false') return this.options.userName() === 'admin';
  return true;
};

TreeVirtual.prototype.hiddenSelf = function (node) {
  var c = node.data;
  if (c.getParamVal('special') === 'extra') return true;
  if (c.getType() === 'label' && !this.rules.label) return true;
  var style = c.getParamVal('ZELUIStyle');
  if (style === 'noUI' && !this.rules.noUI) return true;
  if (style === 'onlyMap' && !this.rules.onlyMap) return true;
  var uid = String(c.UId);
  return this.subHidden[uid] === true || this.filterHidden[uid] === true;
};

TreeVirtual.prototype.isHidden = function (node) {
  for (var n = node; n && n !== this.root; n = n.tParent) if (this.hiddenSelf(n)) return true;
  return false;
};

TreeVirtual.prototype.isOpen = function (node) { return node === this.root || this.opened[node.data.id] === true; };
TreeVirtual.prototype.isBatching = function () { return this.batching; };
TreeVirtual.prototype.isReleasing = function () { return this.releasing; };

TreeVirtual.prototype.isShown = function (node) {
  if (!this.isListed(node)) return false;
  for (var p = node.tParent; p !== this.root; p = p.tParent) {
    if (!p || !this.isOpen(p) || !this.isListed(p)) return false;
  }
  return true;
};

TreeVirtual.prototype.applyRuleClasses = function () {
  this.el.classList.toggle('zm-tree-no-label', !this.rules.label);
  this.el.classList.toggle('zm-tree-no-noui', !this.rules.noUI);
  this.el.classList.toggle('zm-tree-no-onlymap', !this.rules.onlyMap);
};

TreeVirtual.prototype.setRules = function (rules) {
  var next = { label: this.rules.label, noUI: this.rules.noUI, onlyMap: this.rules.onlyMap };
  ['label', 'noUI', 'onlyMap'].forEach(function (k) { if (typeof rules[k] === 'boolean') next[k] = rules[k]; });
  var same = next.label === this.rules.label && next.noUI === this.rules.noUI && next.onlyMap === this.rules.onlyMap;
  this.rules = next;
  this.applyRuleClasses();
  if (!same) { this.forgetGroups(); this.schedule(); }
};

TreeVirtual.prototype.applyTabRules = function (tab, context) { this.setRules(TreeVirtual.tabRules(tab, context)); };

TreeVirtual.toSet = function (uids) {
  var set = Object.create(null), list;
  if (!uids) return set;
  if (Array.isArray(uids)) list = uids;
  else if (typeof uids.has === 'function' && typeof uids.forEach === 'function') list = Array.from(uids);
  else list = Object.keys(uids).filter(function (k) { return uids[k]; });
  for (var i = 0; i < list.length; i++) set[String(list[i])] = true;
  return set;
};

TreeVirtual.prototype.setSubHidden = function (uids) { this.subHidden = TreeVirtual.toSet(uids); this.forgetGroups(); this.schedule(); };
TreeVirtual.prototype.setFilterHidden = function (uids) { this.filterHidden = TreeVirtual.toSet(uids); this.forgetGroups(); this.schedule(); };

// ---- estimates ----

TreeVirtual.prototype.forget = function (node) {
  for (var n = node; n && n !== this.root; n = n.tParent) {
    delete this.pitch[n.data.id];
    delete this.sums[n.data.id];
  }
};

// The estimates of open groups not measured yet are kept until something they sum changes.
TreeVirtual.prototype.forgetSums = function (node) {
  if (node === undefined) { this.sums = Object.create(null); return; }
  for (var n = node; n && n !== this.root; n = n.tParent) delete this.sums[n.data.id];
};

// Whether a row is listed depends on the selected user: their sums are kept for one user only.
TreeVirtual.prototype.checkSums = function () {
  var admin = this.options.userName() === 'admin';
  if (admin !== this.sumsAdmin) { this.sums = Object.create(null); this.sumsAdmin = admin; }
};

TreeVirtual.prototype.forgetGroups = function () {
  var self = this;
  this.root.walk(function (n) { if (n !== self.root && TreeVirtual.isGroup(n)) delete self.pitch[n.data.id]; });
  this.forgetSums();
};

TreeVirtual.prototype.estimate = function (node) {
  if (!this.isListed(node) || this.hiddenSelf(node)) return 0;
  var known = this.pitch[node.data.id];
  if (known !== undefined) return known;
  if (!TreeVirtual.isGroup(node)) return this.rowPitch;
  if (!this.isOpen(node)) return this.groupPitch;
  var sum = this.sums[node.data.id];
  if (sum !== undefined) return sum;
  sum = this.groupPitch + 10;
  var kids = node.children;
  for (var i = 0; i < kids.length; i++) if (this.isListed(kids[i])) sum += this.estimate(kids[i]);
  this.sums[node.data.id] = sum;
  return sum;
};

TreeVirtual.prototype.listedChildren = function (parent) {
  var out = [], kids = parent.children;
  for (var i = 0; i < kids.length; i++) if (kids[i].data && this.isListed(kids[i])) out.push(kids[i]);
  return out;
};

// ---- geometry ----

TreeVirtual.prototype.displayed = function (el) { return el.getClientRects().length > 0; };

TreeVirtual.prototype.scroller = function () {
  for (var el = this.el.parentElement; el && el !== this.doc.body; el = el.parentElement) {
    var o = this.win.getComputedStyle(el).overflowY;
    if (o === 'auto' || o === 'scroll') return el;
  }
  return null;
};

// The visible box of the scrolling ancestor in client coordinates, or null when not displayed.
TreeVirtual.prototype.viewport = function () {
  var s = this.scroller();
  if (!s || !this.displayed(this.el) || !this.displayed(s)) return null;
  var r = s.getBoundingClientRect();
  var top = r.top + s.clientTop;
  return { scroller: s, top: top, bottom: top + s.clientHeight, height: s.clientHeight };
};

TreeVirtual.prototype.isRow = function (el) { return el.nodeType === 1 && el.zelNode !== undefined && el.zelNode !== null; };
TreeVirtual.prototype.isSpacer = function (el) { return el.nodeType === 1 && el.classList.contains('zm-spacer'); };

TreeVirtual.prototype.rowsOf = function (list) {
  var out = [];
  for (var el = list.firstElementChild; el; el = el.nextElementSibling) if (this.isRow(el)) out.push(el);
  return out;
};

TreeVirtual.prototype.spacer = function (list, which) {
  var el = which === 'top' ? list.firstElementChild : list.lastElementChild;
  return el && el.classList.contains('zm-spacer-' + which) ? el : null;
};

TreeVirtual.prototype.contentTop = function (list) {
  var top = this.spacer(list, 'top');
  if (top) return top.getBoundingClientRect().top;
  var cs = this.win.getComputedStyle(list);
  return list.getBoundingClientRect().top + list.clientTop + (parseFloat(cs.paddingTop) || 0) - list.scrollTop;
};

TreeVirtual.prototype.rowOf = function (node) {
  var r = node && node.data ? node.data.HTMLViewReference : null;
  return r && r.isConnected && r.zelNode === node ? r : null;
};

TreeVirtual.prototype.listOf = function (row) {
  if (!row.zelList) {
    for (var el = row.firstElementChild; el; el = el.nextElementSibling) {
      if (el.classList.contains('zm-group-list')) { row.zelList = el; break; }
    }
  }
  return row.zelList || null;
};

// ---- building ----

TreeVirtual.prototype.build = function (node) {
  var row;
  try {
    row = this.options.buildRow(node, this.isOpen(node));
  } catch (e) {
    console.error('components tree: row of ' + String(node.data && node.data.UId) + ' failed:', e);
    return null;
  }
  if (!row) return null;
  row.zelNode = node;
  node.data.HTMLViewReference = row;
  if (TreeVirtual.isGroup(node)) {
    var list = this.listOf(row);
    if (list) list.zelParent = node;
  }
  return row;
};

// Drops a built row: its widgets, the view references of everything built inside it, and the focus
// when it held it.
TreeVirtual.prototype.dropRow = function (row) {
  var active = this.doc.activeElement;
  if (active && active !== this.doc.body && row.contains(active)) {
    this.releasing = true;
    try { this.el.focus({ preventScroll: true }); } finally { this.releasing = false; }
  }
  var inner = row.getElementsByTagName('li');
  for (var i = 0; i < inner.length; i++) this.unref(inner[i]);
  this.unref(row);
  this.win.jQuery(row).remove();
};

TreeVirtual.prototype.unref = function (el) {
  var n = el.zelNode;
  if (n && n.data && n.data.HTMLViewReference === el) n.data.HTMLViewReference = null;
};

TreeVirtual.prototype.runHooks = function (rows, nodes) {
  if (rows.length === 0) return;
  for (var i = 0; i < this.hooks.length; i++) {
    try {
      this.hooks[i](rows, nodes);
    } catch (e) {
      console.error('components tree: a row hook failed:', e);
    }
  }
};

TreeVirtual.prototype.onRows = function (fn) { this.hooks.push(fn); };

// The range [start, end) of listed items built now, or null.
TreeVirtual.prototype.builtRange = function (list, items) {
  var built = new Set();
  for (var el = list.firstElementChild; el; el = el.nextElementSibling) if (this.isRow(el)) built.add(el.zelNode);
  if (built.size === 0) return null;
  var start = -1, end = -1, seen = 0;
  for (var i = 0; i < items.length && seen < built.size; i++) {
    if (!built.has(items[i])) continue;
    if (start < 0) start = i;
    end = i + 1;
    seen++;
  }
  return start < 0 ? null : { start: start, end: end };
};

TreeVirtual.prototype.rangeFor = function (list, items, est, vp) {
  var n = items.length;
  var cur = this.builtRange(list, items);
  if (!vp || !this.displayed(list)) return cur || { start: 0, end: Math.min(TreeVirtual.FIRST_ROWS, n) };
  var y = this.contentTop(list);
  var lo = vp.top - vp.height, hi = vp.bottom + vp.height;
  var seenS = -1, seenE = -1, wantS = -1, wantE = -1, curTop = null, curBottom = null, below = 0;
  for (var i = 0; i < n; i++) {
    var top = y, bottom = y + est[i];
    y = bottom;
    if (cur && i === cur.start) curTop = top;
    if (cur && i === cur.end - 1) curBottom = bottom;
    if (est[i] <= 0) continue;
    if (bottom > vp.top && top < vp.bottom) { if (seenS < 0) seenS = i; seenE = i + 1; }
    if (bottom > lo && top < hi) { if (wantS < 0) wantS = i; wantE = i + 1; }
    if (bottom <= lo) below = i + 1;
  }
  var want = wantS < 0 ? { start: below, end: below } : { start: wantS, end: wantE };
  if (this.dragging > 0) {
    if (!cur) return want;
    if (want.start === want.end) return cur;
    return { start: Math.min(cur.start, want.start), end: Math.max(cur.end, want.end) };
  }
  if (cur) {
    var covers = seenS < 0 || (cur.start <= seenS && cur.end >= seenE);
    var margin = TreeVirtual.MARGIN * vp.height;
    var inside = curTop >= vp.top - margin && curBottom <= vp.bottom + margin;
    if (covers && inside) return cur;
  }
  return want;
};

// Renders one list for its range; answers whether rows were added or removed.
TreeVirtual.prototype.renderList = function (list, parent, vp) {
  this.checkSums();
  var items = this.listedChildren(parent);
  var n = items.length, est = new Array(n);
  for (var i = 0; i < n; i++) est[i] = this.estimate(items[i]);
  var range = this.rangeFor(list, items, est, vp);
  var wanted = new Set();
  for (var w = range.start; w < range.end; w++) if (!this.hiddenSelf(items[w])) wanted.add(items[w]);
  var changed = false;

  var rows = this.rowsOf(list);
  if (this.dragging === 0) {
    for (var r = 0; r < rows.length; r++) {
      if (!wanted.has(rows[r].zelNode)) { this.dropRow(rows[r]); changed = true; }
    }
  }
  var partial = range.start > 0 || range.end < n;
  var top = this.spacer(list, 'top'), bottom = this.spacer(list, 'bottom');
  if (partial) {
    if (!top) { top = this.makeSpacer('top'); list.insertBefore(top, list.firstChild); }
    if (!bottom || bottom === top) { bottom = this.makeSpacer('bottom'); list.appendChild(bottom); }
  } else {
    if (top) { list.removeChild(top); top = null; }
    if (bottom) { list.removeChild(bottom); bottom = null; }
  }

  var built = [], builtNodes = [];
  var ref = this.nextRow(top ? top.nextElementSibling : list.firstElementChild);
  for (var k = range.start; k < range.end; k++) {
    var node = items[k];
    if (!wanted.has(node)) continue;
    var row = this.rowOf(node);
    if (row && row === ref) { ref = this.nextRow(ref.nextElementSibling); continue; }
    if (!row) {
      row = this.build(node);
      if (!row) continue;
      built.push(row);
      builtNodes.push(node);
    }
    list.insertBefore(row, ref || bottom);
    changed = true;
  }
  if (parent !== this.root) list.classList.toggle('zm-empty', n === 0);
  if (partial) {
    var above = 0, after = 0;
    for (var a = 0; a < range.start; a++) above += est[a];
    for (var b = range.end; b < n; b++) after += est[b];
    top.style.height = above + 'px';
    bottom.style.height = after + 'px';
  }
  this.runHooks(built, builtNodes);
  if (built.length > 0 && this.dragging > 0) this.refreshSortable();
  return changed;
};

TreeVirtual.prototype.nextRow = function (el) {
  while (el && !this.isRow(el)) {
    if (this.isSpacer(el)) return null;
    el = el.nextElementSibling;
  }
  return el;
};

TreeVirtual.prototype.makeSpacer = function (which) {
  var s = this.doc.createElement('li');
  s.className = 'zm-spacer zm-spacer-' + which;
  s.setAttribute('aria-hidden', 'true');
  return s;
};

TreeVirtual.prototype.refreshSortable = function () {
  var $ = this.win.jQuery;
  if (this.sortable && $.fn.sortable && $(this.sortable).sortable('instance')) $(this.sortable).sortable('refresh');
};

// ---- measuring ----

TreeVirtual.bucket = function (v) { return Math.round(v * 10) / 10; };

TreeVirtual.prototype.count = function (node, value) {
  var id = node.data.id, isGroup = TreeVirtual.isGroup(node);
  if (isGroup && this.isOpen(node)) return;
  var counts = isGroup ? this.groupCounts : this.rowCounts;
  var key = TreeVirtual.bucket(value);
  var old = this.sampled[id];
  if (old !== undefined && old.key === key && old.group === isGroup) return;
  if (old !== undefined) {
    var oc = old.group ? this.groupCounts : this.rowCounts;
    if (oc[old.key] > 0) oc[old.key]--;
  }
  counts[key] = (counts[key] || 0) + 1;
  this.sampled[id] = { key: key, group: isGroup };
};

TreeVirtual.mode = function (counts, current) {
  var best = current, bestCount = counts[TreeVirtual.bucket(current)] || 0;
  var keys = Object.keys(counts);
  for (var i = 0; i < keys.length; i++) {
    if (counts[keys[i]] > bestCount) { bestCount = counts[keys[i]]; best = parseFloat(keys[i]); }
  }
  return best;
};

TreeVirtual.prototype.measure = function (list, parent) {
  var rows = this.rowsOf(list);
  if (rows.length === 0) return;
  var boxes = rows.map(function (r) { return r.getBoundingClientRect(); });
  for (var g = 0; g + 1 < rows.length; g++) {
    if (boxes[g].height === 0 || boxes[g + 1].height === 0) continue;
    var gap = boxes[g + 1].top - boxes[g].bottom;
    if (gap >= 0 && gap < 20) { this.gap = gap; break; }
  }
  var moved = false;
  for (var i = 0; i < rows.length; i++) {
    var node = rows[i].zelNode;
    var p = 0;
    if (this.displayed(rows[i])) {
      p = i + 1 < rows.length && boxes[i + 1].height > 0 ? boxes[i + 1].top - boxes[i].top : boxes[i].height + this.gap;
      this.count(node, boxes[i].height + this.gap);
    }
    if (this.pitch[node.data.id] !== p) moved = true;
    this.pitch[node.data.id] = p;
  }
  var rowPitch = TreeVirtual.mode(this.rowCounts, this.rowPitch);
  var groupPitch = TreeVirtual.mode(this.groupCounts, this.groupPitch);
  if (rowPitch !== this.rowPitch || groupPitch !== this.groupPitch) this.forgetSums();
  else if (moved) this.forgetSums(parent || (list === this.el ? this.root : list.zelParent));
  this.rowPitch = rowPitch;
  this.groupPitch = groupPitch;
};

// ---- update ----

TreeVirtual.prototype.schedule = function () {
  if (this.scheduled) return;
  this.scheduled = true;
  var self = this;
  this.win.queueMicrotask(function () { if (self.scheduled) self.update(); });
};

TreeVirtual.prototype.flush = function () { if (this.scheduled) this.update(); };

TreeVirtual.prototype.reconcileList = function (list, parent, vp) {
  var changed = this.renderList(list, parent, vp);
  if (vp && this.displayed(list)) this.measure(list, parent);
  var rows = this.rowsOf(list);
  for (var i = 0; i < rows.length; i++) {
    var node = rows[i].zelNode;
    if (!TreeVirtual.isGroup(node) || !this.isOpen(node)) continue;
    var inner = this.listOf(rows[i]);
    if (inner && this.reconcileList(inner, node, vp)) changed = true;
  }
  if (changed && vp && this.displayed(list)) this.measure(list, parent);
  return changed;
};

TreeVirtual.prototype.reconcile = function (vp) {
  var any = false;
  for (var pass = 0; pass < TreeVirtual.PASSES; pass++) {
    if (!this.reconcileList(this.el, this.root, vp)) break;
    any = true;
  }
  return any;
};

// The first row crossing the top of the viewport (inside an open group crossing it, a row of the group),
// else the first row inside the viewport; none when only spacers are in view.
TreeVirtual.prototype.anchor = function (vp) {
  var list = this.el, found = null;
  for (var depth = 0; depth < 64 && list; depth++) {
    var rows = this.rowsOf(list), next = null;
    for (var i = 0; i < rows.length; i++) {
      var b = rows[i].getBoundingClientRect();
      if (b.height === 0 || b.bottom <= vp.top) continue;
      if (b.top > vp.top) { if (!found && b.top < vp.bottom) found = rows[i]; break; }
      found = rows[i];
      if (TreeVirtual.isGroup(rows[i].zelNode) && this.isOpen(rows[i].zelNode)) next = this.listOf(rows[i]);
      break;
    }
    list = next;
  }
  return found;
};

TreeVirtual.prototype.update = function () {
  this.scheduled = false;
  if (this.batching || this.updating) return;
  this.updating = true;
  try {
    var vp = this.viewport();
    var anchor = vp ? this.anchor(vp) : null;
    var before = anchor ? anchor.getBoundingClientRect().top : 0;
    this.reconcile(vp);
    for (var k = 0; k < TreeVirtual.PASSES && anchor && vp; k++) {
      if (!anchor.isConnected) break;
      var moved = anchor.getBoundingClientRect().top - before;
      if (Math.abs(moved) < 1) break;
      var was = vp.scroller.scrollTop;
      vp.scroller.scrollTop = was + moved;
      if (vp.scroller.scrollTop === was) break;
      vp = this.viewport();
      if (!vp) break;
      this.reconcile(vp);
    }
  } finally {
    this.updating = false;
  }
  var pending = this.pendingReveal;
  if (pending && this.viewport()) {
    this.pendingReveal = null;
    if (this.options.selected() === pending) this.reveal(pending);
  }
};

// ---- reveal ----

TreeVirtual.prototype.inView = function (row, vp, fully) {
  var b = row.getBoundingClientRect();
  if (b.height === 0) return false;
  return fully ? b.top >= vp.top && b.bottom <= vp.bottom : b.bottom > vp.top && b.top < vp.bottom;
};

// Offset of the node from the top of the tree by the estimates: earlier siblings at each level,
// plus a group header per ancestor.
TreeVirtual.prototype.estimatedOffset = function (node) {
  this.checkSums();
  var off = 0;
  for (var n = node; n && n !== this.root; n = n.tParent) {
    var parent = n.tParent;
    if (!parent) break;
    var kids = parent.children;
    for (var i = 0; i < kids.length && kids[i] !== n; i++) if (this.isListed(kids[i])) off += this.estimate(kids[i]);
    if (parent !== this.root) off += this.groupPitch;
  }
  return off;
};

TreeVirtual.prototype.centreOn = function (vp, top, height) {
  vp.scroller.scrollTop += top + height / 2 - (vp.top + vp.height / 2);
};

TreeVirtual.prototype.reveal = function (node) {
  if (!node || !node.data) return null;
  for (var q = node; q !== this.root; q = q.tParent) if (!q) return null;
  if (this.isHidden(node) || !this.isShownPath(node)) return this.rowOf(node);
  var vp = this.viewport();
  var row = this.rowOf(node);
  if (row && vp && this.inView(row, vp)) return row;
  var opened = false;
  for (var p = node.tParent; p && p !== this.root; p = p.tParent) {
    if (this.isOpen(p)) continue;
    var prow = this.rowOf(p);
    if (prow) this.openGroup(p, prow, false);
    else { this.opened[p.data.id] = true; this.forget(p); }
    opened = true;
  }
  if (opened) this.forgetGroups();
  this.update();
  vp = this.viewport();
  if (!vp) { this.pendingReveal = node; return this.rowOf(node); }
  var scrolled = false;
  for (var k = 0; k < TreeVirtual.PASSES; k++) {
    row = this.rowOf(node);
    if (row && this.inView(row, vp)) break;
    scrolled = true;
    var treeTop = this.contentTop(this.el) - vp.top + vp.scroller.scrollTop;
    vp.scroller.scrollTop = treeTop + this.estimatedOffset(node) + this.estimate(node) / 2 - vp.height / 2;
    this.update();
    vp = this.viewport();
    if (!vp) return this.rowOf(node);
  }
  // the estimates brought the row near the middle; its measured box centres it
  row = this.rowOf(node);
  if (row && (scrolled || !this.inView(row, vp, true))) {
    var b = row.getBoundingClientRect();
    if (Math.abs(b.top + b.height / 2 - (vp.top + vp.height / 2)) >= 1) {
      this.centreOn(vp, b.top, b.height);
      this.update();
    }
  }
  return this.rowOf(node);
};

// Listed along the whole path (closed groups are opened by the reveal).
TreeVirtual.prototype.isShownPath = function (node) {
  for (var n = node; n && n !== this.root; n = n.tParent) if (!this.isListed(n)) return false;
  return true;
};

// ---- groups ----

TreeVirtual.prototype.headerClick = function (header, e) {
  var row = header.parentNode, node = row.zelNode;
  if (!node) return;
  var x = e.clientX - header.getBoundingClientRect().left;
  if (this.isOpen(node)) this.close(node, row); else this.open(node, row);
  if (x > TreeVirtual.HEADER_ARROW && this.options.onSelectGroup) this.options.onSelectGroup(node);
};

TreeVirtual.prototype.openGroup = function (node, row, reconcile) {
  this.opened[node.data.id] = true;
  this.forget(node);
  row.classList.add('open');
  if (reconcile !== false) {
    var list = this.listOf(row);
    if (list) {
      var vp = this.viewport();
      this.renderList(list, node, vp && this.displayed(list) ? vp : null);
    }
  }
};

TreeVirtual.prototype.open = function (node, row) {
  row = row || this.rowOf(node);
  if (row) this.openGroup(node, row, true);
  else { this.opened[node.data.id] = true; this.forget(node); }
  this.afterToggle(node);
};

TreeVirtual.prototype.shut = function (node, row) {
  var self = this;
  node.walk(function (n) {
    if (!n.data) return;
    delete self.opened[n.data.id];
    delete self.pitch[n.data.id];
    delete self.sums[n.data.id];
  });
  this.forget(node);
  if (!row) return;
  row.classList.remove('open');
  var list = this.listOf(row);
  if (!list) return;
  var kids = [];
  for (var el = list.firstElementChild; el; el = el.nextElementSibling) kids.push(el);
  for (var i = 0; i < kids.length; i++) {
    if (this.isRow(kids[i])) this.dropRow(kids[i]);
    else if (this.isSpacer(kids[i])) list.removeChild(kids[i]);
  }
};

TreeVirtual.prototype.close = function (node, row) {
  this.shut(node, row || this.rowOf(node));
  this.afterToggle(node);
};

TreeVirtual.prototype.afterToggle = function (node) {
  if (this.batching) return;
  this.update();
  if (this.options.onGroupToggle) this.options.onGroupToggle(node);
};

TreeVirtual.prototype.setAllOpen = function (flag) {
  var self = this;
  this.batching = true;
  try {
    if (flag) {
      this.root.walk(function (n) {
        if (n === self.root || !TreeVirtual.isGroup(n)) return;
        self.opened[n.data.id] = true;
        var row = self.rowOf(n);
        if (row) row.classList.add('open');
      });
    } else {
      var kids = this.root.children;
      for (var i = 0; i < kids.length; i++) if (TreeVirtual.isGroup(kids[i])) this.shut(kids[i], this.rowOf(kids[i]));
    }
    if (flag && this.options.onCompact) this.options.onCompact();
    this.pitch = Object.create(null);
    this.forgetSums();
  } finally {
    this.batching = false;
  }
  this.update();
  if (this.options.onGroupToggle) this.options.onGroupToggle(null);
};

// ---- model changes ----

TreeVirtual.prototype.added = function (node, parent) {
  parent = parent || node.tParent || this.root;
  var listShown = parent === this.root || (this.isOpen(parent) && this.isShown(parent));
  var sel = this.options.selected();
  if (listShown && sel && sel !== node && sel.tParent === parent && !TreeVirtual.isGroup(sel)) {
    var others = parent.children.filter(function (c) { return c !== node; });
    node.shiftNode(others.indexOf(sel) + 1);
  }
  this.schedule();
  var list = parent === this.root ? this.el : (this.rowOf(parent) ? this.listOf(this.rowOf(parent)) : null);
  if (!list || !listShown || !this.isListed(node) || this.hiddenSelf(node) || this.rowOf(node)) return;
  var kids = this.listedChildren(parent), at = kids.indexOf(node);
  var prev = at > 0 ? this.rowOf(kids[at - 1]) : null;
  var next = at + 1 < kids.length ? this.rowOf(kids[at + 1]) : null;
  var empty = this.rowsOf(list).length === 0 && !this.spacer(list, 'top');
  if ((prev && prev.parentNode === list) || (next && next.parentNode === list) || empty) {
    var row = this.build(node);
    if (!row) return;
    if (prev && prev.parentNode === list) list.insertBefore(row, prev.nextSibling);
    else if (next && next.parentNode === list) list.insertBefore(row, next);
    else list.appendChild(row);
    this.runHooks([row], [node]);
  }
};

// A node moved within the model's lists: its rows follow on the next update.
TreeVirtual.prototype.moved = function (node) {
  if (node && node.tParent) this.forget(node.tParent);
  this.schedule();
};

TreeVirtual.prototype.removed = function (node) {
  var row = this.rowOf(node);
  if (row) this.dropRow(row);
  if (node.tParent) this.forget(node.tParent);
  this.schedule();
};

// ---- queries ----

TreeVirtual.prototype.visibleNodes = function () {
  var out = [], self = this;
  (function walk(parent) {
    var kids = parent.children;
    for (var i = 0; i < kids.length; i++) {
      var n = kids[i];
      if (!n.data || !self.isListed(n) || self.hiddenSelf(n)) continue;
      out.push(n);
      if (TreeVirtual.isGroup(n) && self.isOpen(n)) walk(n);
    }
  })(this.root);
  return out;
};

TreeVirtual.prototype.order = function (nodes) {
  var rank = new Map(), i = 0;
  this.root.walk(function (n) { rank.set(n, i++); });
  return nodes.slice().sort(function (a, b) {
    var x = rank.has(a) ? rank.get(a) : Infinity, y = rank.has(b) ? rank.get(b) : Infinity;
    return x - y;
  });
};

TreeVirtual.prototype.nextSibling = function (node) {
  var parent = node.tParent;
  if (!parent) return null;
  var kids = parent.children;
  for (var i = kids.indexOf(node) + 1; i < kids.length; i++) {
    if (this.isListed(kids[i]) && !this.hiddenSelf(kids[i])) return kids[i];
  }
  return null;
};

// The child index, among the parent's children other than `node`, that a row dropped at `element` stands for.
TreeVirtual.prototype.indexAt = function (element, node, parent) {
  var others = parent.children.filter(function (c) { return c !== node; });
  for (var el = element.nextElementSibling; el; el = el.nextElementSibling) {
    if (this.isRow(el) && el.zelNode !== node) {
      var i = others.indexOf(el.zelNode);
      if (i >= 0) return i;
    }
    if (this.isSpacer(el)) break;
  }
  for (var p = element.previousElementSibling; p; p = p.previousElementSibling) {
    if (this.isRow(p) && p.zelNode !== node) {
      var j = others.indexOf(p.zelNode);
      if (j >= 0) return j + 1;
    }
    if (this.isSpacer(p)) return 0;
  }
  return others.length;
};

TreeVirtual.prototype.nodeAfterBuilt = function (list, parent) {
  if (!this.spacer(list, 'bottom')) return null;
  var rows = this.rowsOf(list);
  var items = this.listedChildren(parent);
  if (rows.length === 0) return items.length > 0 ? items[0] : null;
  var i = items.indexOf(rows[rows.length - 1].zelNode);
  return i >= 0 && i + 1 < items.length ? items[i + 1] : null;
};

TreeVirtual.prototype.reset = function () {
  this.clearState();
  this.dragging = 0;
  this.sortable = null;
  var spacers = this.el.querySelectorAll('.zm-spacer');
  for (var i = 0; i < spacers.length; i++) spacers[i].parentNode.removeChild(spacers[i]);
};
