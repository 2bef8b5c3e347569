// The classic rows of the interface editor: four rows of tiles, each ending with an "add" tile, and the
// tool bar under them (buttons, path, count). Data in, DOM out; titles go in as text. Rows longer than
// 30 tiles draw empty tiles that are filled when they come within one row width of the visible part.
// Raises on.tile(level, index, mods), on.open(level, index) (double click), on.add(level, position),
// on.focus(level), on.tool(cmd), on.menu(level, index, event), on.drag(level, index, slot),
// on.rename(id, text) (undefined: cancelled).
function UIClassicView($root, on, translateText) {
  var $ = window.jQuery;
  var self = this;
  var tr = translateText || function (t) { return t; };
  this.tr = tr;
  this.$root = $root;
  this.on = on;
  this.scroll = {}; // level -> {key, left}
  this.state = undefined;
  this.drag = undefined;
  var NS = UIClassicView.NS;
  this.$rows = $('<div class="zm-cv-rows">');
  this.$bar = $('<div class="zm-cv-toolbar" role="toolbar">');
  UIClassicView.TOOLS.forEach(function (t) {
    if (t === '|') { self.$bar.append($('<span class="zm-ui-sep">')); return; }
    self.$bar.append($('<button type="button" class="zm-cv-tool">').attr('data-cmd', t[0])
      .attr('title', tr(t[1]) + (t[2] ? ' (' + t[2] + ')' : '')).text(tr(t[1])));
  });
  this.$path = $('<div class="zm-cv-path">');
  this.$count = $('<div class="zm-cv-count">');
  this.$bar.append(this.$path, this.$count);
  $root.addClass('zm-cv').empty().append(this.$rows, this.$bar);
  this.rowEls = [0, 1, 2, 3].map(function (level) {
    var $row = $('<div class="zm-cv-row" tabindex="-1">').attr('data-level', level);
    var $title = $('<div class="zm-cv-row-title">');
    var $tiles = $('<div class="zm-cv-tiles">');
    $row.append($title, $tiles);
    self.$rows.append($row);
    return { $row: $row, $title: $title, $tiles: $tiles };
  });
  var mods = function (e) { return { ctrl: !!(e.ctrlKey || e.metaKey), shift: !!e.shiftKey }; };
  var where = function (el) {
    var $t = $(el).closest('.zm-cv-tile');
    return { level: Number($t.closest('.zm-cv-row').attr('data-level')), index: Number($t.attr('data-index')), $t: $t };
  };
  this.$bar.on('click' + NS, 'button', function () { if (!this.disabled) on.tool(this.getAttribute('data-cmd')); });
  this.$path.on('click' + NS, '.zm-cv-step', function () { on.focus(Number(this.getAttribute('data-level'))); });
  // Focusing a row redraws it: on a tile the focus waits for the click (which focuses as it acts), so
  // the click still finds the tile it was pressed on; a press that ends elsewhere focuses on release.
  this.$rows.on('mousedown' + NS, '.zm-cv-row', function (e) {
    var level = Number(this.getAttribute('data-level'));
    if (!self.state || self.state.rows[level].disabled || self.state.focus === level) return;
    if ($(e.target).closest('.zm-cv-tile').length) { self.pendingFocus = level; return; }
    on.focus(level);
  });
  $(document).on('mouseup' + NS, function () {
    if (self.pendingFocus === undefined) return;
    window.setTimeout(function () {
      var level = self.pendingFocus;
      self.pendingFocus = undefined;
      if (level !== undefined && self.state && self.state.focus !== level) on.focus(level);
    }, 0);
  });
  this.$rows.on('click' + NS, '.zm-cv-tile', function (e) {
    self.pendingFocus = undefined;
    if (self.dragged) { self.dragged = false; return; }
    var w = where(this);
    if (self.state && self.state.rows[w.level].disabled) return;
    if (w.$t.hasClass('zm-cv-add')) { on.add(w.level, undefined); return; }
    if ($(e.target).closest('.zm-cv-plus').length) { on.add(w.level, w.index); return; }
    if ($(e.target).closest('.zm-cv-rename').length) return;
    // the first click redraws the row, so the second lands on a new tile and no dblclick may follow
    var ev = e.originalEvent || e;
    var last = self.lastClick;
    var now = Date.now();
    var again = ev.detail === 2 || (last && last.level === w.level && last.index === w.index && now - last.t < UIClassicView.DOUBLE_CLICK_MS);
    if (again && !e.ctrlKey && !e.shiftKey && !e.metaKey) {
      self.lastClick = undefined;
      self.openedByClick = true;
      on.open(w.level, w.index);
      return;
    }
    self.lastClick = e.ctrlKey || e.shiftKey || e.metaKey ? undefined : { level: w.level, index: w.index, t: now };
    self.openedByClick = false;
    on.tile(w.level, w.index, mods(e));
  });
  this.$rows.on('dblclick' + NS, '.zm-cv-tile:not(.zm-cv-add)', function (e) {
    if ($(e.target).closest('.zm-cv-rename, .zm-cv-plus').length) return;
    if (self.openedByClick) { self.openedByClick = false; return; }
    var w = where(this);
    on.open(w.level, w.index);
  });
  this.$rows.on('contextmenu' + NS, '.zm-cv-row', function (e) {
    e.preventDefault();
    var level = Number(this.getAttribute('data-level'));
    var $t = $(e.target).closest('.zm-cv-tile:not(.zm-cv-add)');
    on.menu(level, $t.length ? Number($t.attr('data-index')) : undefined, e);
  });
  // the wheel scrolls a row sideways by a third of its step
  this.$rows.on('wheel' + NS, '.zm-cv-tiles', function (e) {
    var ev = e.originalEvent || e;
    var d = ev.deltaY || ev.deltaX || 0;
    if (!d) return;
    e.preventDefault();
    this.scrollLeft += d / 3;
    self.fill(Number($(this).closest('.zm-cv-row').attr('data-level')));
  });
  // scroll does not bubble: each row's list has its own handler
  this.$rows.find('.zm-cv-tiles').on('scroll' + NS, function () {
    var level = Number($(this).closest('.zm-cv-row').attr('data-level'));
    var s = self.state && self.state.rows[level];
    if (s) self.scroll[level] = { key: s.key, left: this.scrollLeft };
    self.fill(level);
  });
  this.$rows.on('mouseenter' + NS, '.zm-cv-row', function () { self.fill(Number(this.getAttribute('data-level'))); });
  // dragging a tile within its row
  this.$rows.on('mousedown' + NS, '.zm-cv-tile:not(.zm-cv-add)', function (e) {
    if (e.button !== 0 || $(e.target).closest('.zm-cv-rename, .zm-cv-plus').length) return;
    var w = where(this);
    self.drag = { level: w.level, index: w.index, x: e.clientX, y: e.clientY, on: false };
  });
  $(document).on('mousemove' + NS, function (e) { self.dragMove(e); });
  $(document).on('mouseup' + NS, function (e) { self.dragEnd(e); });
  $(window).on('resize' + NS, function () { [0, 1, 2, 3].forEach(function (l) { self.fill(l); }); });
}

UIClassicView.NS = '.zmclassic';
UIClassicView.TOOLS = [['undo', 'Undo', 'Ctrl+Z'], ['redo', 'Redo', 'Ctrl+Y'], '|', ['add', 'Add'], ['edit', 'Edit', 'Enter'],
  ['rename', 'Rename', 'F2'], ['remove', 'Remove', 'Del'], '|', ['cut', 'Cut', 'Ctrl+X'], ['copy', 'Copy', 'Ctrl+C'],
  ['paste', 'Paste', 'Ctrl+V'], '|', ['moveLeft', 'Move left', 'Ctrl+\u2190'], ['moveRight', 'Move right', 'Ctrl+\u2192']];
UIClassicView.DRAG_AFTER = 5;
UIClassicView.DOUBLE_CLICK_MS = 500;

// state: ClassicEditor.prototype.state()
UIClassicView.prototype.render = function (state) {
  var self = this;
  var old = this.state;
  this.state = state;
  state.rows.forEach(function (r, level) {
    var el = self.rowEls[level];
    var $row = el.$row;
    $row.toggleClass('focus', state.focus === level).toggleClass('zm-cv-disabled', !!r.disabled).attr('id', r.name);
    el.$title.text(r.title).toggleClass('zm-cv-pemu', !!r.pemu);
    var box = el.$tiles[0];
    box.textContent = '';
    r.tiles.forEach(function (t, i) { box.appendChild(r.lazy ? self.emptyTile(i) : self.tile(t, i, r)); });
    var add = document.createElement('div');
    add.className = 'zm-cv-tile zm-cv-add';
    add.setAttribute('data-index', String(r.tiles.length));
    var plus = document.createElement('div');
    plus.className = 'zm-cv-pic';
    plus.textContent = '+';
    var label = document.createElement('div');
    label.className = 'zm-cv-label';
    label.textContent = r.add;
    add.appendChild(plus);
    add.appendChild(label);
    box.appendChild(add);
    // the same list keeps its scroll; another list shows its active tile
    var kept = self.scroll[level];
    var same = old && old.rows[level] && old.rows[level].key === r.key && kept && kept.key === r.key;
    if (same) box.scrollLeft = kept.left;
    else {
      self.scroll[level] = { key: r.key, left: 0 };
      box.scrollLeft = 0;
      var at = r.tiles.findIndex(function (t) { return t.active; });
      if (at >= 0) self.reveal(level, at);
    }
    self.fill(level);
  });
  this.$rows.toggleClass('zm-cv-compact', this.compact());
  this.$bar.toggleClass('zm-cv-narrow', (this.$root[0].clientWidth || 1000) < 600);
  this.$bar.find('button').each(function () { this.disabled = !state.enabled[this.getAttribute('data-cmd')]; });
  var path = this.$path[0];
  path.textContent = '';
  state.path.forEach(function (p, i) {
    if (i) path.appendChild(document.createTextNode(' \u203a '));
    var s = document.createElement('span');
    s.className = 'zm-cv-step' + (p.bold ? ' zm-cv-bold' : '');
    s.setAttribute('data-level', String(p.level));
    s.textContent = p.title;
    path.appendChild(s);
  });
  this.$count.text(state.count);
};

// Rows shorter than 11.5 root font sizes draw compact tiles.
UIClassicView.prototype.compact = function () {
  var h = this.$rows[0].clientHeight;
  if (!h) return false;
  var root = parseFloat(window.getComputedStyle(document.documentElement).fontSize) || 16;
  return h / 4 < 11.5 * root;
};

UIClassicView.prototype.emptyTile = function (i) {
  var d = document.createElement('div');
  d.className = 'zm-cv-tile zm-cv-lazy';
  d.setAttribute('data-index', String(i));
  return d;
};

UIClassicView.prototype.tile = function (t, i, row) {
  var d = document.createElement('div');
  d.className = 'zm-cv-tile';
  if (t.active) d.classList.add('zm-cv-active');
  if (t.selected) d.classList.add('zm-cv-selected');
  if (t.greyed) d.classList.add('zm-cv-greyed');
  d.setAttribute('data-index', String(i));
  d.setAttribute('data-id', String(t.id));
  var pic = document.createElement('div');
  pic.className = 'zm-cv-pic';
  if (t.icon && t.icon.url) {
    var img = document.createElement('div');
    img.className = 'zm-cv-icon';
    var k = 64 / (Number(t.icon.w) || 100);
    img.style.backgroundImage = 'url("' + String(t.icon.url).replace(/["\\\n\r]/g, '') + '")';
    img.style.backgroundPosition = (Number(t.icon.x) || 0) * k + 'px ' + (Number(t.icon.y) || 0) * k + 'px';
    img.style.backgroundSize = (Number(t.icon.sw) || 0) * k + 'px ' + (Number(t.icon.sh) || 0) * k + 'px';
    pic.appendChild(img);
  }
  d.appendChild(pic);
  if (t.untranslated) {
    var flag = document.createElement('span');
    flag.className = 'zm-cv-flag';
    flag.title = this.tr('Title not translated');
    flag.innerHTML = '<svg width="6" height="8" viewBox="0 0 6 8" aria-hidden="true"><rect x="0" y="0" width="1" height="8"/><rect x="1" y="0" width="5" height="4"/></svg>';
    d.appendChild(flag);
  }
  if (row.addHover) {
    var plus = document.createElement('button');
    plus.type = 'button';
    plus.className = 'zm-cv-plus';
    plus.title = this.tr('Add');
    plus.textContent = '+';
    d.appendChild(plus);
  }
  var label = document.createElement('div');
  label.className = 'zm-cv-label';
  label.textContent = t.title;
  d.appendChild(label);
  return d;
};

// Fills the empty tiles within one row width of the visible part.
UIClassicView.prototype.fill = function (level) {
  var r = this.state && this.state.rows[level];
  if (!r || !r.lazy) return;
  var box = this.rowEls[level].$tiles[0];
  var width = box.clientWidth;
  var left = box.scrollLeft;
  var self = this;
  var lazy = box.querySelectorAll('.zm-cv-lazy');
  var step = this.tileWidth(box);
  Array.prototype.forEach.call(lazy, function (el) {
    var i = Number(el.getAttribute('data-index'));
    var x = el.offsetLeft || i * step;
    if (x + step < left - width || x > left + 2 * width) return;
    box.replaceChild(self.tile(r.tiles[i], i, r), el);
  });
};

UIClassicView.prototype.tileWidth = function (box) {
  var t = box.querySelector('.zm-cv-tile');
  return (t && t.offsetWidth) || 96;
};

UIClassicView.prototype.reveal = function (level, index) {
  var box = this.rowEls[level].$tiles[0];
  var t = box.querySelector('.zm-cv-tile[data-index="' + index + '"]');
  if (!t) return;
  var step = this.tileWidth(box);
  var x = t.offsetLeft || index * step;
  if (x < box.scrollLeft) box.scrollLeft = x;
  else if (x + step > box.scrollLeft + box.clientWidth) box.scrollLeft = x + step - box.clientWidth;
  this.scroll[level] = { key: this.state.rows[level].key, left: box.scrollLeft };
};

UIClassicView.prototype.focusedRow = function () { return this.state ? this.state.focus : 0; };

// The slot before which a drop at clientX lands: before or after the tile under the pointer by its half;
// the "add" tile always before.
UIClassicView.prototype.slotAt = function (level, clientX) {
  var tiles = this.rowEls[level].$tiles[0].querySelectorAll('.zm-cv-tile:not(.zm-cv-add)');
  for (var i = 0; i < tiles.length; i++) {
    var r = tiles[i].getBoundingClientRect();
    if (clientX < r.left + r.width / 2) return i;
  }
  return tiles.length;
};

UIClassicView.prototype.dragMove = function (e) {
  var d = this.drag;
  if (!d) return;
  if (!d.on) {
    if (Math.abs(e.clientX - d.x) < UIClassicView.DRAG_AFTER && Math.abs(e.clientY - d.y) < UIClassicView.DRAG_AFTER) return;
    d.on = true;
    var r = this.state.rows[d.level];
    var count = r.tiles[d.index] && r.tiles[d.index].selected ? r.tiles.filter(function (t) { return t.selected; }).length : 1;
    var chip = document.createElement('div');
    chip.className = 'zm-cv-chip';
    chip.textContent = r.tiles[d.index] ? r.tiles[d.index].title : '';
    if (count > 1) {
      var n = document.createElement('span');
      n.className = 'zm-cv-chip-count';
      n.textContent = String(count);
      chip.appendChild(n);
    }
    document.body.appendChild(chip);
    d.chip = chip;
    d.mark = document.createElement('div');
    d.mark.className = 'zm-cv-placeholder';
  }
  d.chip.style.left = (e.clientX + 12) + 'px';
  d.chip.style.top = (e.clientY + 12) + 'px';
  var box = this.rowEls[d.level].$tiles[0];
  var inRow = this.rowEls[d.level].$row[0].contains(e.target);
  d.slot = inRow ? this.slotAt(d.level, e.clientX) : undefined;
  if (d.mark.parentNode) d.mark.parentNode.removeChild(d.mark);
  if (d.slot !== undefined) {
    var tiles = box.querySelectorAll('.zm-cv-tile');
    box.insertBefore(d.mark, tiles[d.slot] || null);
  }
};

UIClassicView.prototype.dragEnd = function () {
  var d = this.drag;
  this.drag = undefined;
  if (!d || !d.on) return;
  if (d.chip && d.chip.parentNode) d.chip.parentNode.removeChild(d.chip);
  if (d.mark && d.mark.parentNode) d.mark.parentNode.removeChild(d.mark);
  this.dragged = true;
  var self = this;
  window.setTimeout(function () { self.dragged = false; }, 0);
  // releasing outside the row cancels
  if (d.slot !== undefined) this.on.drag(d.level, d.index, d.slot);
};

// An input in place of the tile's title; Enter or leaving commits, Esc cancels.
UIClassicView.prototype.rename = function (id, start) {
  var $ = window.jQuery;
  var $t = this.$rows.find('.zm-cv-tile[data-id="' + Number(id) + '"]');
  if (!$t.length) return false;
  var on = this.on;
  var input = $('<input type="text" class="zm-cv-rename">').val(start && start.value !== undefined ? String(start.value) : '');
  if (start && start.hint) input.attr('placeholder', String(start.hint));
  var done = false;
  var finish = function (commit) {
    if (done) return;
    done = true;
    var text = input.val();
    input.remove();
    on.rename(Number(id), commit ? text : undefined);
  };
  input.on('keydown' + UIClassicView.NS, function (e) {
    e.stopPropagation();
    if (e.key === 'Enter') { e.preventDefault(); finish(true); } else if (e.key === 'Escape') { e.preventDefault(); finish(false); }
  });
  input.on('mousedown' + UIClassicView.NS + ' click' + UIClassicView.NS + ' dblclick' + UIClassicView.NS, function (e) { e.stopPropagation(); });
  input.on('blur' + UIClassicView.NS, function () { finish(true); });
  $t.find('.zm-cv-label').empty().append(input);
  input.trigger('focus').trigger('select');
  return true;
};

UIClassicView.prototype.destroy = function () {
  var $ = window.jQuery;
  var NS = UIClassicView.NS;
  if (this.drag && this.drag.chip && this.drag.chip.parentNode) this.drag.chip.parentNode.removeChild(this.drag.chip);
  this.drag = undefined;
  this.$bar.off(NS);
  this.$path.off(NS);
  this.$rows.off(NS);
  this.$rows.find('input, .zm-cv-tiles').off(NS);
  $(document).off(NS);
  $(window).off(NS);
  this.$root.removeClass('zm-cv').empty();
};
