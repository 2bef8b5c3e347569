// The icon sets of the editor's side panel: one folding list per set, filled when first opened, whose
// icons are dragged with the pointer onto the editor (a ghost follows the pointer; a press that moves
// less than 4 pixels is no drag) or double clicked. Data in, DOM out; labels go in as text.
// o: {sets() -> [set params], paint(cell, icon), translate(text), over(x, y, icon) -> true (a target is
//   under the pointer), 'tile' (one that draws its own preview: the ghost hides) or false,
//   drop(x, y, icon), end(), open(icon) (double click)}; icon: [set id, column, row]
function UISideIcons($host, o) {
  var $ = window.jQuery;
  var self = this;
  var NS = UISideIcons.NS;
  var tr = o.translate || function (t) { return t; };
  this.o = o;
  this.$host = $host;
  this.$root = $('<div class="zm-side-icons">');
  this.$root.append($('<div class="zm-properties-header">').text(tr('Icon sets')));
  this.$lists = $('<div class="zm-side-icons-lists">');
  this.$root.append(this.$lists);
  $host.append(this.$root);
  (o.sets ? o.sets() || [] : []).forEach(function (set) {
    if (!set || !set.id) return;
    var $d = $('<details class="zm-side-icon-set">').attr('data-set', set.id);
    $d.append($('<summary>').text(tr(set.label || set.id)));
    var $grid = $('<div class="zm-side-icon-grid">');
    $d.append($grid);
    $d.on('toggle' + NS, function () { if (this.open && !$grid.children().length) self.fill($grid, set); });
    self.$lists.append($d);
  });
  this.doc = $host[0].ownerDocument;
  this.$lists.on('mousedown' + NS, '.zm-side-icon', function (e) {
    if (e.button !== 0) return;
    e.preventDefault();
    self.press(this, e.clientX, e.clientY);
  }).on('dblclick' + NS, '.zm-side-icon', function (e) {
    e.preventDefault();
    if (self.o.open) self.o.open(UISideIcons.iconOf(this));
  });
}

UISideIcons.NS = '.zmsideicons';
UISideIcons.MOVE = 4;

UISideIcons.iconOf = function (cell) {
  return [cell.getAttribute('data-set'), Number(cell.getAttribute('data-col')), Number(cell.getAttribute('data-row'))];
};

UISideIcons.prototype.fill = function ($grid, set) {
  var $ = window.jQuery;
  var w = Number(set.iconsWidth) || 100, h = Number(set.iconsHeight) || w;
  var cols = Math.floor((Number(set.imgWidth) || 0) / w), rows = Math.ceil((Number(set.imgHeight) || 0) / h);
  for (var y = 0; y < rows; y++) {
    for (var x = 0; x < cols; x++) {
      var $cell = $('<div class="zm-side-icon">').attr({ 'data-set': set.id, 'data-col': x, 'data-row': y, title: set.id + ' ' + x + ',' + y });
      if (this.o.paint) this.o.paint($cell[0], Icon.fromSet(set, x, y));
      $grid.append($cell);
    }
  }
};

// A press on an icon: past 4 pixels a ghost follows the pointer; the release drops it.
UISideIcons.prototype.press = function (cell, x0, y0) {
  var $ = window.jQuery;
  var self = this;
  var NS = UISideIcons.NS + 'drag';
  var icon = UISideIcons.iconOf(cell);
  var ghost;
  var finish = function () {
    $(self.doc).off(NS);
    if (ghost) ghost.remove();
    self.ghost = undefined;
  };
  finish();
  $(this.doc).on('mousemove' + NS, function (e) {
    if (!ghost && Math.abs(e.clientX - x0) < UISideIcons.MOVE && Math.abs(e.clientY - y0) < UISideIcons.MOVE) return;
    if (!ghost) {
      ghost = $(cell).clone().addClass('zm-side-icon-ghost').removeAttr('title').appendTo(self.doc.body);
      self.ghost = ghost;
    }
    ghost.css({ left: (e.clientX + 8) + 'px', top: (e.clientY + 8) + 'px' });
    var over = self.o.over ? self.o.over(e.clientX, e.clientY, icon) : false;
    ghost.toggleClass('zm-side-icon-ok', !!over).toggleClass('zm-side-icon-covered', over === 'tile');
  }).on('mouseup' + NS, function (e) {
    var moved = !!ghost;
    finish();
    if (moved && self.o.drop) self.o.drop(e.clientX, e.clientY, icon);
    if (self.o.end) self.o.end();
  });
};

UISideIcons.prototype.destroy = function () {
  var $ = window.jQuery;
  $(this.doc).off(UISideIcons.NS + 'drag');
  if (this.ghost) this.ghost.remove();
  this.$lists.find('details').off(UISideIcons.NS);
  this.$lists.off(UISideIcons.NS);
  this.$root.remove();
};
