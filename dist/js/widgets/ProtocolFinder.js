// A searchable chooser over a hidden select box: a text field with an arrow, and a list that lives on
// the page body so that a scrolling panel cannot cut it. Typing filters the options by label or value;
// applying an option sets the select box and fires its "change". DOM only: data in, DOM out.
//
// options: {select (the hidden select element), translate(text), document, window}
function ProtocolFinder(options) {
  this.select = options.select;
  this.doc = options.document || this.select.ownerDocument;
  this.win = options.window || this.doc.defaultView;
  this.t = options.translate || function (t) { return t; };
  this.ns = '.protocolfinder' + (++ProtocolFinder.count);
  this.items = [];
  this.highlight = -1;
  this.isOpen = false;
  this.build();
}

ProtocolFinder.count = 0;
ProtocolFinder.MAX_HEIGHT = 380;
ProtocolFinder.MARGIN = 4;

ProtocolFinder.prototype.build = function () {
  var self = this, $ = this.win.jQuery, ns = this.ns;
  this.$wrap = $('<div class="zm-finder">');
  this.$input = $('<input type="text" class="zm-finder-input" id="gw-protocol-finder" autocomplete="off" spellcheck="false">')
    .attr('role', 'combobox').attr('aria-expanded', 'false');
  this.$arrow = $('<button type="button" class="zm-finder-arrow" tabindex="-1" aria-hidden="true">');
  this.$wrap.append(this.$input, this.$arrow).insertAfter(this.select);
  this.$list = $('<ul class="zm-finder-list" role="listbox" hidden>').appendTo(this.doc.body);
  // Typing replaces the whole label; a click back into an open field keeps its caret. The press that
  // focuses the field would place the caret on its release, so that release keeps the selection.
  var pressed = false, keepSelection = false;
  this.$input.on('mousedown' + ns, function () {
    pressed = true;
    if (self.isOpen) return;
    keepSelection = true;
    if (self.doc.activeElement === self.$input[0]) { self.open(); self.$input[0].select(); }
  });
  this.$input.on('mouseup' + ns, function (e) {
    pressed = false;
    if (!keepSelection) return;
    keepSelection = false;
    e.preventDefault();
    self.$input[0].select();
  });
  this.$input.on('focus' + ns, function () {
    self.open();
    self.$input[0].select();
    if (!pressed) keepSelection = false;
  });
  this.$input.on('input' + ns, function () { if (!self.isOpen) self.open(); self.filter(self.$input.val()); });
  this.$input.on('keydown' + ns, function (e) { self.key(e); });
  this.$input.on('blur' + ns, function () { self.close(); });
  this.$arrow.on('mousedown' + ns, function (e) {
    e.preventDefault();
    if (self.isOpen) self.close(); else self.$input.trigger('focus');
  });
  // A press on an item applies it before the field loses the focus.
  this.$list.on('mousedown' + ns, 'li[data-value]', function (e) {
    e.preventDefault();
    self.apply($(this).attr('data-value'));
  });
  $(this.doc).on('mousedown' + ns, function (e) {
    if (!self.isOpen) return;
    if (self.$wrap[0].contains(e.target) || self.$list[0].contains(e.target)) return;
    self.close();
  });
  $(this.win).on('resize' + ns, function () { if (self.isOpen) self.place(); });
  // Scrolling anywhere moves the list along with the field (captured, so scrolling panels count too).
  this.onScroll = function (e) {
    if (!self.isOpen || (e && self.$list[0].contains(e.target))) return;
    self.place();
  };
  this.doc.addEventListener('scroll', this.onScroll, true);
  this.showCurrent();
};

ProtocolFinder.prototype.options = function () {
  return Array.prototype.map.call(this.select.options, function (o) { return { value: o.value, label: o.text }; });
};

ProtocolFinder.prototype.currentLabel = function () {
  var o = this.select.options[this.select.selectedIndex];
  return o ? o.text : '';
};

ProtocolFinder.prototype.showCurrent = function () { this.$input.val(this.currentLabel()); };

ProtocolFinder.prototype.open = function () {
  if (this.isOpen) return;
  this.isOpen = true;
  this.$list.prop('hidden', false);
  this.$input.attr('aria-expanded', 'true');
  this.filter('');
};

ProtocolFinder.prototype.close = function () {
  this.isOpen = false;
  this.$list.prop('hidden', true).empty();
  this.$input.attr('aria-expanded', 'false');
  this.items = [];
  this.highlight = -1;
  this.showCurrent();
};

// The options whose label or value holds the trimmed text, ignoring case, in their order.
ProtocolFinder.match = function (options, text) {
  var q = String(text || '').trim().toLowerCase();
  if (!q) return options.slice();
  return options.filter(function (o) {
    return o.label.toLowerCase().indexOf(q) >= 0 || o.value.toLowerCase().indexOf(q) >= 0;
  });
};

ProtocolFinder.prototype.filter = function (text) {
  var $ = this.win.jQuery, current = this.select.value;
  this.items = ProtocolFinder.match(this.options(), text);
  this.$list.empty();
  if (!this.items.length) {
    $('<li class="zm-finder-empty">').text(this.t('No results')).appendTo(this.$list);
  }
  var self = this;
  this.items.forEach(function (o) {
    $('<li role="option">').attr('data-value', o.value).attr('title', o.label).text(o.label)
      .toggleClass('zm-finder-current', o.value === current).appendTo(self.$list);
  });
  this.place();
  this.setHighlight(this.items.length ? 0 : -1);
};

ProtocolFinder.prototype.setHighlight = function (i) {
  this.highlight = i;
  var $items = this.$list.children('li[data-value]');
  $items.removeClass('zm-finder-active').attr('aria-selected', 'false');
  if (i < 0) return;
  var li = $items.eq(i).addClass('zm-finder-active').attr('aria-selected', 'true')[0];
  // Only the list scrolls: scrolling the item into view could scroll the page under the field.
  var list = this.$list[0];
  if (!li) return;
  if (li.offsetTop < list.scrollTop) list.scrollTop = li.offsetTop;
  else if (li.offsetTop + li.offsetHeight > list.scrollTop + list.clientHeight) list.scrollTop = li.offsetTop + li.offsetHeight - list.clientHeight;
};

ProtocolFinder.prototype.key = function (e) {
  var n = this.items.length;
  switch (e.key) {
    case 'ArrowDown':
    case 'ArrowUp':
      e.preventDefault();
      if (!this.isOpen) { this.open(); return; }
      if (!n) return;
      this.setHighlight(e.key === 'ArrowDown' ? Math.min(n - 1, this.highlight + 1) : Math.max(0, this.highlight - 1));
      return;
    case 'Enter':
      e.preventDefault();
      if (this.isOpen && this.highlight >= 0) this.apply(this.items[this.highlight].value);
      else this.close();
      return;
    case 'Escape':
      if (this.isOpen) { e.preventDefault(); e.stopPropagation(); }
      this.close();
      return;
    case 'Tab':
      this.close();
      return;
    default:
  }
};

// A different value sets the select box and fires its change.
ProtocolFinder.prototype.apply = function (value) {
  var changed = this.select.value !== value;
  if (changed) this.select.value = value;
  this.close();
  if (changed) this.select.dispatchEvent(new this.win.Event('change', { bubbles: true }));
};

// As wide as the field, at most MAX_HEIGHT high, MARGIN inside the window; above the field when it
// does not fit below and there is more room above. A field scrolled out of view closes the list.
ProtocolFinder.prototype.place = function () {
  var r = this.$wrap[0].getBoundingClientRect();
  var vh = this.win.innerHeight, vw = this.win.innerWidth, m = ProtocolFinder.MARGIN;
  if (r.bottom < 0 || r.top > vh) {
    if (this.isOpen) this.close();
    return;
  }
  var list = this.$list[0];
  list.style.maxHeight = '';
  var frame = (list.offsetHeight - list.clientHeight) || 0;
  var natural = Math.min(ProtocolFinder.MAX_HEIGHT, list.scrollHeight ? list.scrollHeight + frame : ProtocolFinder.MAX_HEIGHT);
  var below = vh - r.bottom - m, above = r.top - m;
  var up = natural > below && above > below;
  var height = Math.max(0, Math.min(natural, up ? above : below));
  var width = Math.min(r.width, vw - 2 * m);
  var left = Math.max(m, Math.min(r.left, vw - m - width));
  list.style.position = 'fixed';
  list.style.left = left + 'px';
  list.style.width = width + 'px';
  list.style.maxHeight = height + 'px';
  list.style.top = (up ? r.top - height : r.bottom) + 'px';
  this.$list.toggleClass('zm-finder-above', up);
};

ProtocolFinder.prototype.destroy = function () {
  this.doc.removeEventListener('scroll', this.onScroll, true);
  this.win.jQuery(this.doc).off(this.ns);
  this.win.jQuery(this.win).off(this.ns);
  this.$input.off(this.ns);
  this.$arrow.off(this.ns);
  this.$list.off(this.ns).remove();
  this.$wrap.remove();
};
