// View: the icon sets window's content in $root: the list of sets with its tool buttons, and the
// details of the selected set (name, icon size and count, image file, the sheet with its grid).
// Data in, DOM out; it raises on.select(index), on.move(step), on.action(name), on.change(field, text).
function IconSetsView($root, on, translate) {
  this.$root = $root;
  this.on = on;
  var $ = $root.constructor;
  $root.addClass('zm-iconsets').empty();
  var $side = $('<div class="zm-iconsets-side"></div>').appendTo($root);
  var $tools = $('<div class="zm-iconsets-tools" role="toolbar"></div>').appendTo($side);
  var tool = function (action, label) {
    $('<span class="zm-iconsets-tool" role="button" tabindex="0"></span>').attr('data-action', action).text(label).appendTo($tools);
  };
  tool('add', translate('Add'));
  tool('replace', translate('Replace'));
  tool('delete', translate('Delete'));
  this.$list = $('<ul class="zm-iconsets-list" role="listbox" tabindex="0"></ul>').appendTo($side);
  var $detail = $('<div class="zm-iconsets-detail"></div>').appendTo($root);
  var field = function (name, label, type) {
    var $l = $('<label class="zm-iconsets-field"></label>').appendTo($detail);
    $('<span></span>').text(label).appendTo($l);
    return $('<input>').attr({ type: type || 'text', name: name }).appendTo($l);
  };
  this.$label = field('label', translate('Name'));
  var $size = $('<div class="zm-iconsets-size"></div>').appendTo($detail);
  var sizeField = function (name, label) {
    var $l = $('<label></label>').appendTo($size);
    $('<span></span>').text(label).appendTo($l);
    return $('<input type="number" min="1">').attr('name', name).appendTo($l);
  };
  this.$width = sizeField('iconsWidth', translate('Icon width'));
  $('<span class="zm-iconsets-times">\u00d7</span>').appendTo($size);
  this.$height = sizeField('iconsHeight', translate('Icon height'));
  $('<span class="zm-iconsets-times">=</span>').appendTo($size);
  this.$count = sizeField('count', translate('Icons'));
  this.$file = $('<div class="zm-iconsets-file"></div>').appendTo($detail);
  var $sheet = $('<div class="zm-iconsets-sheet"></div>').appendTo($detail);
  // decoded at once: a data-URL image decoded later was left unpainted until the next layout
  this.$image = $('<img alt="" decoding="sync">').appendTo($sheet);
  this.$grid = $('<div class="zm-iconsets-grid"></div>').appendTo($sheet);

  var self = this;
  $tools.on('click.iconsets', '.zm-iconsets-tool', function () {
    if (!$(this).hasClass('zm-disabled')) on.action($(this).attr('data-action'));
  });
  $tools.on('keydown.iconsets', '.zm-iconsets-tool', function (e) {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    $(this).trigger('click');
  });
  this.$list.on('click.iconsets', 'li', function () { on.select(Number($(this).attr('data-index'))); });
  $root.on('keydown.iconsets', function (e) {
    if ($(e.target).is('input')) return;
    if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      on.move(e.key === 'ArrowUp' ? -1 : 1);
    } else if (e.key === 'Delete') {
      e.preventDefault();
      on.action('delete');
    }
  });
  $detail.on('change.iconsets', 'input', function () { on.change($(this).attr('name'), $(this).val()); });
  this.$image.on('load.iconsets', function () { self.drawGrid(); });
}

// Grids of more cells are not drawn.
IconSetsView.MAX_GRID = 4096;

// state: {rows: [{name, note}], selected, detail: {label, iconsWidth, iconsHeight, count, file, size,
// image (URL), imgWidth, imgHeight, editable, deletable} or null}
IconSetsView.prototype.render = function (state) {
  var $ = this.$root.constructor;
  var $list = this.$list.empty();
  state.rows.forEach(function (row, i) {
    var $li = $('<li role="option"></li>').attr('data-index', i).toggleClass('zm-selected', i === state.selected)
      .attr('aria-selected', i === state.selected ? 'true' : 'false');
    $('<span class="zm-iconsets-name"></span>').text(row.name).appendTo($li);
    $('<span class="zm-iconsets-note"></span>').text(row.note).appendTo($li);
    $li.appendTo($list);
  });
  var d = state.detail;
  this.detail = d;
  this.$root.find('.zm-iconsets-tool[data-action="replace"]').toggleClass('zm-disabled', !d || !d.editable);
  this.$root.find('.zm-iconsets-tool[data-action="delete"]').toggleClass('zm-disabled', !d || !d.deletable);
  this.$root.find('.zm-iconsets-detail input').prop('disabled', !d || !d.editable);
  this.$label.val(d ? d.label : '');
  this.$width.val(d ? d.iconsWidth : '');
  this.$height.val(d ? d.iconsHeight : '');
  this.$count.val(d ? d.count : '');
  this.$file.text(d ? d.file + ' (' + d.imgWidth + ' \u00d7 ' + d.imgHeight + ')' : '');
  if (!d || !d.image) {
    this.$image.removeAttr('src');
    this.drawGrid();
  } else if (this.$image.attr('src') !== d.image) {
    this.$image.attr('src', d.image);
  } else {
    this.drawGrid();
  }
};

// The cell grid over the shown sheet, in the image's displayed size: two line gradients repeated per cell.
IconSetsView.prototype.drawGrid = function () {
  var d = this.detail;
  var img = this.$image[0];
  var w = img.clientWidth || 0, h = img.clientHeight || 0;
  var grid = this.$grid[0];
  if (!d || !d.image || !(w > 0) || d.count > IconSetsView.MAX_GRID) {
    grid.style.display = 'none';
    return;
  }
  var cw = (d.iconsWidth * w) / d.imgWidth, ch = (d.iconsHeight * h) / d.imgHeight;
  grid.style.display = 'block';
  grid.style.width = w + 'px';
  grid.style.height = h + 'px';
  grid.style.backgroundImage = 'linear-gradient(to right, currentColor 1px, transparent 1px), ' +
    'linear-gradient(to bottom, currentColor 1px, transparent 1px)';
  grid.style.backgroundSize = cw + 'px ' + ch + 'px';
};

IconSetsView.prototype.focusList = function () { this.$list.trigger('focus'); };

IconSetsView.prototype.destroy = function () {
  this.$root.off('.iconsets');
  this.$root.find('*').off('.iconsets');
  this.$root.empty().removeClass('zm-iconsets');
};
