// The gateway cards as a virtual wrapping grid: only the card rows in and near the visible part are
// built; spacers of whole rows stand in for the others. Special gateways are built first, not shown.
//
// options: element (the card list), root (the gateways root node), buildCard(node) -> card (the view's card
// builder).
function GatewaysVirtual(options) {
  this.options = options;
  this.el = options.element;
  this.root = options.root;
  this.doc = this.el.ownerDocument;
  this.win = this.doc.defaultView;
  this.hooks = [];
  this.cardWidth = GatewaysVirtual.CARD_WIDTH;
  this.rowHeight = GatewaysVirtual.ROW_HEIGHT;
  this.columns = 0;
  this.dragging = 0;
  this.pendingReveal = null;
  this.scheduled = false;
  this.releasing = false;
  this.el.classList.add('zm-gateway-cards');
  if (!this.el.hasAttribute('tabindex')) this.el.tabIndex = -1;
  this.bind();
}

GatewaysVirtual.CARD_WIDTH = 200;
GatewaysVirtual.ROW_HEIGHT = 137;
GatewaysVirtual.FIRST_ROWS = 8;
GatewaysVirtual.PASSES = 3;

GatewaysVirtual.isSpecial = function (node) {
  var g = node.data;
  return !!g && g.isSpecial();
};

GatewaysVirtual.prototype.bind = function () {
  var self = this, $ = this.win.jQuery;
  this.onScroll = function (e) {
    var t = e.target;
    if (t === self.doc || (t && t.nodeType === 1 && (t === self.el || t.contains(self.el)))) self.schedule();
  };
  this.doc.addEventListener('scroll', this.onScroll, true);
  $(this.win).on('resize.zmgateways', function () { self.schedule(); });
  $(this.el).on('sortstart.zmgateways dragstart.zmgateways', function () { self.dragging++; });
  $(this.el).on('sortstop.zmgateways dragstop.zmgateways', function () {
    self.win.setTimeout(function () {
      if (self.dragging > 0) self.dragging--;
      if (self.dragging === 0) self.update();
    }, 0);
  });
  if (this.options.Node) this.unwatch = TreeVirtual.watchNodes(this.options.Node, function (parent) {
    if (parent === self.root) self.schedule();
  });
};

GatewaysVirtual.prototype.destroy = function () {
  var $ = this.win.jQuery;
  this.doc.removeEventListener('scroll', this.onScroll, true);
  $(this.win).off('.zmgateways');
  $(this.el).off('.zmgateways');
  if (this.unwatch) this.unwatch();
};

GatewaysVirtual.prototype.onRows = function (fn) { this.hooks.push(fn); };
GatewaysVirtual.prototype.isReleasing = function () { return this.releasing; };

GatewaysVirtual.prototype.visibleNodes = function () {
  return this.root.children.filter(function (n) { return !GatewaysVirtual.isSpecial(n); });
};

GatewaysVirtual.prototype.rowOf = function (node) {
  var r = node && node.data ? node.data.HTMLViewReference : null;
  return r && r.isConnected && r.zelNode === node ? r : null;
};

GatewaysVirtual.prototype.cards = function () {
  var out = [];
  for (var el = this.el.firstElementChild; el; el = el.nextElementSibling) {
    if (el.zelNode && !GatewaysVirtual.isSpecial(el.zelNode)) out.push(el);
  }
  return out;
};

GatewaysVirtual.prototype.scroller = function () {
  for (var el = this.el; el && el !== this.doc.body; el = el.parentElement) {
    var o = this.win.getComputedStyle(el).overflowY;
    if (o === 'auto' || o === 'scroll') return el;
  }
  return null;
};

GatewaysVirtual.prototype.viewport = function () {
  var s = this.scroller();
  if (!s || this.el.getClientRects().length === 0) return null;
  var r = s.getBoundingClientRect();
  var top = r.top + s.clientTop;
  return { scroller: s, top: top, height: s.clientHeight };
};

GatewaysVirtual.prototype.spacer = function (which) {
  var el = which === 'top' ? this.el.querySelector(':scope > .zm-spacer-top') : this.el.lastElementChild;
  return el && el.classList.contains('zm-spacer-' + which) ? el : null;
};

GatewaysVirtual.prototype.columnsFor = function () {
  var fit = Math.max(1, Math.floor((this.el.clientWidth - 1) / this.cardWidth));
  if (this.columns > 0 && Math.abs(this.columns - fit) <= 1) return this.columns;
  return fit;
};

// Where the cards start: the top spacer, else the first card, else the list's content.
GatewaysVirtual.prototype.areaTop = function () {
  var top = this.spacer('top');
  if (top) return top.getBoundingClientRect().top;
  var cards = this.cards();
  if (cards.length > 0) return cards[0].getBoundingClientRect().top;
  return this.el.getBoundingClientRect().top + this.el.clientTop;
};

GatewaysVirtual.prototype.range = function (items, cols, vp) {
  var rows = Math.ceil(items.length / cols);
  if (!vp) {
    var built = this.cards();
    if (built.length > 0) {
      var first = items.indexOf(built[0].zelNode), last = items.indexOf(built[built.length - 1].zelNode);
      if (first >= 0 && last >= 0) return { start: first - (first % cols), end: Math.min(items.length, last + 1) };
    }
    return { start: 0, end: Math.min(items.length, GatewaysVirtual.FIRST_ROWS * cols) };
  }
  var y = vp.top - this.areaTop();
  var from = Math.floor((y - vp.height) / this.rowHeight);
  var to = Math.floor((y + 2 * vp.height) / this.rowHeight);
  from = Math.max(0, Math.min(from, rows));
  to = Math.max(from, Math.min(to, rows - 1));
  return { start: from * cols, end: Math.min(items.length, (to + 1) * cols) };
};

GatewaysVirtual.prototype.build = function (node) {
  var card;
  try {
    card = this.options.buildCard(node);
  } catch (e) {
    console.error('gateway list: card of ' + String(node.data && node.data.UId) + ' failed:', e);
    return null;
  }
  if (!card) return null;
  card.zelNode = node;
  node.data.HTMLViewReference = card;
  return card;
};

GatewaysVirtual.prototype.drop = function (card) {
  var active = this.doc.activeElement;
  if (active && card.contains(active)) {
    this.releasing = true;
    try { this.el.focus({ preventScroll: true }); } finally { this.releasing = false; }
  }
  var n = card.zelNode;
  if (n && n.data && n.data.HTMLViewReference === card) n.data.HTMLViewReference = null;
  this.win.jQuery(card).remove();
};

GatewaysVirtual.prototype.render = function (items, cols, vp) {
  var range = this.range(items, cols, vp);
  var built = [], nodes = [];
  var wanted = new Set(items.slice(range.start, range.end));
  var specials = this.root.children.filter(GatewaysVirtual.isSpecial);
  for (var el = this.el.firstElementChild, next; el; el = next) {
    next = el.nextElementSibling;
    if (el.zelNode && !wanted.has(el.zelNode) && specials.indexOf(el.zelNode) < 0) this.drop(el);
    else if (el.zelNode && el.zelNode.tParent !== this.root) this.drop(el);
  }
  // special gateways first, then the spacer, the cards of the range and the other spacer
  var at = this.el.firstElementChild;
  var place = function (self, node) {
    var card = self.rowOf(node);
    if (!card) {
      card = self.build(node);
      if (!card) return;
      built.push(card);
      nodes.push(node);
    }
    if (card !== at) self.el.insertBefore(card, at);
    else at = at.nextElementSibling;
  };
  for (var s = 0; s < specials.length; s++) place(this, specials[s]);
  var partial = range.start > 0 || range.end < items.length;
  var top = this.spacer('top'), bottom = this.spacer('bottom');
  if (partial) {
    if (!top) top = this.makeSpacer('top');
    if (top !== at) this.el.insertBefore(top, at); else at = at.nextElementSibling;
  } else if (top) {
    if (top === at) at = at.nextElementSibling;
    this.el.removeChild(top);
    top = null;
  }
  for (var i = range.start; i < range.end; i++) place(this, items[i]);
  if (partial) {
    if (!bottom) { bottom = this.makeSpacer('bottom'); }
    this.el.appendChild(bottom);
    var rowsAll = Math.ceil(items.length / cols);
    top.style.height = (range.start / cols) * this.rowHeight + 'px';
    bottom.style.height = Math.max(0, rowsAll - Math.ceil(range.end / cols)) * this.rowHeight + 'px';
  } else if (bottom) {
    this.el.removeChild(bottom);
  }
  if (built.length > 0) {
    for (var h = 0; h < this.hooks.length; h++) {
      try { this.hooks[h](built, nodes); } catch (e) { console.error('gateway list: a card hook failed:', e); }
    }
  }
};

// Spacers and the once-per-turn update are the tree's own.
GatewaysVirtual.prototype.makeSpacer = TreeVirtual.prototype.makeSpacer;

GatewaysVirtual.prototype.measure = function () {
  var cards = this.cards();
  if (cards.length === 0) return;
  var cs = this.win.getComputedStyle(cards[0]);
  var first = cards[0].getBoundingClientRect();
  if (first.width === 0) return;
  var mx = (parseFloat(cs.marginLeft) || 0) + (parseFloat(cs.marginRight) || 0);
  var my = (parseFloat(cs.marginTop) || 0) + (parseFloat(cs.marginBottom) || 0);
  this.cardWidth = first.width + mx;
  for (var i = 1; i < cards.length; i++) {
    var b = cards[i].getBoundingClientRect();
    if (b.top > first.top + 1) {
      this.rowHeight = b.top - first.top;
      this.columns = i;
      return;
    }
  }
  this.rowHeight = first.height + my;
};

GatewaysVirtual.prototype.schedule = TreeVirtual.prototype.schedule;

GatewaysVirtual.prototype.update = function () {
  this.scheduled = false;
  if (this.dragging > 0) return;
  var items = this.visibleNodes();
  for (var pass = 0; pass < GatewaysVirtual.PASSES; pass++) {
    var vp = this.viewport();
    var before = [this.columnsFor(), this.cardWidth, this.rowHeight];
    this.render(items, before[0], vp);
    if (!vp) break;
    this.measure();
    if (this.columnsFor() === before[0] && this.cardWidth === before[1] && this.rowHeight === before[2]) break;
  }
  var pending = this.pendingReveal;
  if (pending && this.viewport()) { this.pendingReveal = null; this.reveal(pending); }
};

GatewaysVirtual.prototype.reveal = function (node) {
  var items = this.visibleNodes(), i = items.indexOf(node);
  if (i < 0) return this.rowOf(node);
  var vp = this.viewport();
  if (!vp) {
    this.pendingReveal = node;
    return this.rowOf(node) || this.build(node);
  }
  var cols = this.columnsFor();
  var offset = this.areaTop() - vp.top + vp.scroller.scrollTop;
  vp.scroller.scrollTop = offset + Math.floor(i / cols) * this.rowHeight + this.rowHeight / 2 - vp.height / 2;
  this.update();
  return this.rowOf(node);
};

GatewaysVirtual.prototype.removed = function (node) {
  var card = this.rowOf(node);
  if (card) this.drop(card);
  this.schedule();
};

// The model index, among the gateways other than `node`, that a card dropped at `element` stands for.
GatewaysVirtual.prototype.indexAt = function (element, node) {
  var others = this.root.children.filter(function (c) { return c !== node; });
  for (var el = element.nextElementSibling; el; el = el.nextElementSibling) {
    if (el.zelNode && el.zelNode !== node) {
      var i = others.indexOf(el.zelNode);
      if (i >= 0) return i;
    }
  }
  for (var p = element.previousElementSibling; p; p = p.previousElementSibling) {
    if (p.zelNode && p.zelNode !== node) {
      var j = others.indexOf(p.zelNode);
      if (j >= 0) return j + 1;
    }
  }
  return others.length;
};

GatewaysVirtual.prototype.reset = function () {
  this.pendingReveal = null;
  this.dragging = 0;
  var spacers = this.el.querySelectorAll(':scope > .zm-spacer');
  for (var i = 0; i < spacers.length; i++) this.el.removeChild(spacers[i]);
};
