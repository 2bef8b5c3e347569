// View: the component list window's content in $root (a box with the listed components, each with a
// trash icon, reordered by dragging) and the panel field that shows a list and opens the window.
// Data in ({text} rows), DOM out; it raises on.remove(index) and on.move(from, to). Names are text.
function ComponentsListView($root, on, translate) {
  var $ = $root.constructor, self = this;
  this.$root = $root;
  this.$ = $;
  this.on = on;
  this.rows = [];
  this.tr = translate;
  $root.addClass('zm-clist').empty();
  this.$box = $('<div class="zm-clist-box"></div>').appendTo($root);
  this.$hint = $('<div class="zm-clist-hint"></div>').text(translate('Drag & drop components here')).appendTo(this.$box);
  this.$list = $('<ul class="zm-clist-list"></ul>').appendTo(this.$box);
  this.list = this.$list[0];
  this.$list.on('click' + ComponentsListView.NS, '.zm-clist-remove', function () {
    var i = VirtualRows.indexOf(self.list, $(this).closest('li')[0]);
    if (i >= 0) on.remove(i);
  });
  var from = -1;
  this.$list.sortable({
    items: '> li.zm-clist-row', axis: 'y', tolerance: 'pointer', containment: 'parent', cancel: '.zm-clist-remove',
    start: function (e, ui) {
      from = VirtualRows.indexOf(self.list, ui.item[0]);
      VirtualRows.sortStart(self.list);
    },
    stop: function (e, ui) {
      var range = VirtualRows.range(self.list);
      var to = (range ? range.first : 0) + ui.item.prevAll('li.zm-clist-row').length;
      // the presenter owns the order: the list is drawn again from its rows
      self.$list.sortable('cancel');
      VirtualRows.sortStop(self.list);
      if (from >= 0 && to >= 0 && from !== to) on.move(from, to);
    }
  });
}

ComponentsListView.NS = '.zmclist';
ComponentsListView.LOOKS = ['zm-drop-accept', 'zm-drop-decline', 'zm-drop-hover', 'zm-drop-reject'];

ComponentsListView.prototype.render = function (rows) {
  var $ = this.$, self = this;
  this.rows = rows.slice();
  this.$hint.toggle(rows.length === 0);
  VirtualRows.render(this.list, rows.length, function (i) {
    var $li = $('<li class="zm-clist-row"></li>').attr('data-index', String(i));
    $('<span class="zm-clist-text"></span>').text(self.rows[i].text).attr('title', self.rows[i].text).appendTo($li);
    $('<button type="button" class="zm-clist-remove"></button>').attr('title', self.tr('Remove')).attr('aria-label', self.tr('Remove'))
      .append($('<span class="ui-icon ui-icon-trash" aria-hidden="true"></span>')).appendTo($li);
    self.list.appendChild($li[0]);
  }, { scroller: this.$box[0] });
};

// The look of the box while a tree row is dragged: 'accept', 'decline' or none; over the box the
// accepting look turns solid, the declining one red.
ComponentsListView.prototype.look = function (kind, hover) {
  var box = this.$box[0];
  ComponentsListView.LOOKS.forEach(function (k) { box.classList.remove(k); });
  if (kind === 'accept') box.classList.add('zm-drop-accept');
  else if (kind === 'decline') box.classList.add('zm-drop-decline');
  if (kind && hover) box.classList.add(kind === 'decline' ? 'zm-drop-reject' : 'zm-drop-hover');
};

ComponentsListView.prototype.contains = function (x, y) {
  var doc = this.list.ownerDocument, el = doc.elementFromPoint(x, y);
  return !!el && this.$box[0].contains(el);
};

// The list position a drop at client point y lands on: before the first built row whose middle is
// below it, else after the last row.
ComponentsListView.prototype.dropIndex = function (y) {
  var rows = this.$list.children('li.zm-clist-row').get();
  for (var k = 0; k < rows.length; k++) {
    var b = rows[k].getBoundingClientRect();
    if (b.top + b.height / 2 > y) return VirtualRows.indexOf(this.list, rows[k]);
  }
  return this.rows.length;
};

ComponentsListView.prototype.destroy = function () {
  this.$list.off(ComponentsListView.NS);
  if (this.$list.sortable('instance')) this.$list.sortable('destroy');
  VirtualRows.destroy(this.list);
  this.$root.removeClass('zm-clist').empty();
};

// The panel field: its label, the listed components (text) and a button that raises open().
ComponentsListView.field = function ($, label, rows, buttonText, open) {
  var $f = $('<div class="zm-field zm-clist-field"></div>');
  if (label) $('<label class="zm-clist-label"></label>').attr('dictionary', label.key).text(label.text).appendTo($f);
  var $ul = $('<ul class="zm-clist-summary"></ul>').appendTo($f);
  // the summary scrolls itself; a long one builds the rows near its view
  VirtualRows.render($ul[0], rows.length, function (i) { $ul[0].appendChild($('<li></li>').text(rows[i].text)[0]); }, { scroller: $ul[0] });
  $('<button type="button" class="zm-clist-open"></button>').text(buttonText)
    .on('click' + ComponentsListView.NS, function () { open(); }).appendTo($f);
  return $f;
};
