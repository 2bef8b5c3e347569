// The interface editor's structure view: a tool bar, the path of the active element, the search field,
// the filter button, and the whole interface as one tree of rows (fold triangle, icon, title, marks, eye).
// Data in, DOM out; titles go in as text. It raises on.select(id, mods), on.command(name) (tool bar),
// on.tool(name) (a row's menu and keys), on.rename(id, text), on.activate(id) (double click), on.fold(id),
// on.eye(id), on.search(text), on.key(name, extend), on.dragMove(id, targetId, after) and on.menu(id).
// picture(icon) -> {url, x, y, w, sw, sh} | undefined draws a row's icon.
function UIStructure($root, on, translateText, picture) {
  var $ = window.jQuery;
  var translate = translateText || function (t) { return t; };
  this.tr = translate;
  this.$root = $root;
  this.on = on;
  this.picture = picture;
  this.pictures = {};
  this.selectedId = undefined;
  this.level = 0;
  this.press = undefined;
  var self = this;
  var bar = $('<div class="zm-ui-toolbar" role="toolbar">');
  UIStructure.TOOLS.forEach(function (t) {
    if (t === '|') { bar.append($('<span class="zm-ui-sep">')); return; }
    bar.append($('<button type="button" class="zm-ui-tool">').attr('data-cmd', t[0]).attr('title', translate(t[1])).text(translate(t[1])));
  });
  this.$bar = bar;
  this.$path = $('<div class="zm-ui-path">');
  this.$find = $('<div class="zm-ui-find">');
  this.$search = $('<input type="search" class="zm-ui-search">').attr('placeholder', translate('Search'));
  this.$filter = $('<button type="button" class="zm-ui-filter">').text(translate('Filter'));
  this.$expand = $('<button type="button" class="zm-ui-fold-all" data-tool="expandAll">').attr('title', translate('Expand all')).text('+');
  this.$collapse = $('<button type="button" class="zm-ui-fold-all" data-tool="collapseAll">').attr('title', translate('Collapse all')).text('\u2212');
  this.$find.append(this.$search, this.$filter, this.$expand, this.$collapse);
  this.$list = $('<ul class="zm-ui-tree" role="tree" tabindex="0">');
  this.$empty = $('<div class="zm-ui-empty">').text(translate('No primary menu yet: add one with "Add primary menu"'));
  this.$none = $('<div class="zm-ui-empty zm-ui-no-results">').text(translate('No results'));
  this.$menu = $('<ul class="zm-ui-tree-menu" role="menu">').hide();
  $root.addClass('zm-ui-structure').empty().append(bar, this.$path, this.$find, this.$list, this.$empty, this.$none);
  $(document.body).append(this.$menu);
  var NS = UIStructure.NS;
  var idOf = function (el) { return Number(el.getAttribute('data-id')); };
  var mods = function (e) { return { ctrl: !!(e.ctrlKey || e.metaKey), shift: !!e.shiftKey }; };
  bar.on('click' + NS, 'button', function () { if (!this.disabled) on.command(this.getAttribute('data-cmd')); });
  this.$find.on('click' + NS, '.zm-ui-fold-all', function () { on.tool(this.getAttribute('data-tool')); });
  this.$search.on('input' + NS, function () { on.search(this.value); });
  this.$search.on('keydown' + NS, function (e) {
    e.stopPropagation();
    if (e.key === 'Escape' && this.value !== '') { e.preventDefault(); this.value = ''; on.search(''); }
  });
  this.$list.on('click' + NS, 'li.zm-ui-row', function (e) {
    if (self.dragged) { self.dragged = false; return; }
    if ($(e.target).closest('.zm-ui-rename').length) return;
    var id = idOf(this);
    if ($(e.target).closest('.zm-ui-fold').length) { on.fold(id); return; }
    if ($(e.target).closest('.zm-ui-eye').length) { on.eye(id); return; }
    self.pick(this);
    on.select(id, mods(e));
  });
  this.$list.on('dblclick' + NS, 'li.zm-ui-row', function (e) {
    if ($(e.target).closest('.zm-ui-fold, .zm-ui-eye, .zm-ui-rename').length) return;
    on.activate(idOf(this));
  });
  this.$list.on('contextmenu' + NS, function (e) {
    e.preventDefault();
    var li = $(e.target).closest('li.zm-ui-row')[0];
    if (li && !li.classList.contains('zm-ui-selected')) { self.pick(li); on.select(idOf(li), {}); }
    self.openMenu(e.clientX, e.clientY);
  });
  this.$list.on('keydown' + NS, function (e) { self.key(e); });
  this.$list.on('mousedown' + NS, 'li.zm-ui-row', function (e) {
    if (e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey || $(e.target).closest('.zm-ui-fold, .zm-ui-eye, .zm-ui-rename').length) return;
    self.press = { id: idOf(this), x: e.clientX, y: e.clientY, on: false };
  });
  $(document).on('mousemove' + NS, function (e) { self.dragMove(e); });
  $(document).on('mouseup' + NS, function (e) { self.dragEnd(e); });
  $(document).on('mousedown' + NS, function (e) { if (!self.$menu[0].contains(e.target)) self.closeMenu(); });
  this.$menu.on('click' + NS, 'li.zm-ui-menu-item', function () {
    if (this.classList.contains('zm-ui-disabled')) return;
    self.closeMenu();
    on.tool(this.getAttribute('data-tool'));
  });
}

UIStructure.NS = '.zmuistructure';
UIStructure.TOOLS = [['undo', 'Undo'], ['redo', 'Redo'], '|', ['addIcon', 'Add primary menu'], ['addTab', 'Add page'],
  ['addComponent', 'Add component'], '|', ['rename', 'Rename'], ['remove', 'Remove'], '|', ['cut', 'Cut'], ['copy', 'Copy'],
  ['paste', 'Paste'], '|', ['moveUp', 'Move up'], ['moveDown', 'Move down']];
UIStructure.LEVELS = { icon: 0, tab: 1, component: 2, subcomponent: 3 };
UIStructure.DRAG_AFTER = 4;
UIStructure.EDGE = 24;
UIStructure.SCROLL_STEP = 12;

UIStructure.prototype.pick = function (li) {
  this.selectedId = Number(li.getAttribute('data-id'));
  this.level = UIStructure.LEVELS[li.getAttribute('data-kind')] || 0;
};

// A row's icon: the picture of its look, worked out once per look.
UIStructure.prototype.glyph = function (icon) {
  var span = document.createElement('span');
  span.className = 'zm-ui-glyph';
  span.setAttribute('aria-hidden', 'true');
  if (!icon || !this.picture) return span;
  var key;
  try { key = JSON.stringify([icon.srcId, icon.iconsPanId, icon.position, icon.size, icon.setSize]); } catch (e) { return span; }
  if (!Object.prototype.hasOwnProperty.call(this.pictures, key)) {
    var p = this.picture(icon);
    var style;
    if (p && p.url) {
      var k = 16 / (Number(p.w) || 100);
      style = { image: 'url("' + String(p.url).replace(/["\\\n\r]/g, '') + '")', position: (Number(p.x) || 0) * k + 'px ' + (Number(p.y) || 0) * k + 'px',
        size: (Number(p.sw) || 0) * k + 'px ' + (Number(p.sh) || 0) * k + 'px' };
    }
    this.pictures[key] = style;
  }
  var s = this.pictures[key];
  if (s) {
    span.classList.add('zm-ui-pictured');
    span.style.backgroundImage = s.image;
    span.style.backgroundPosition = s.position;
    span.style.backgroundSize = s.size;
  }
  return span;
};

// state: the editor's {rows (unused here), path, canUndo, canRedo, enabled} with `tree`, the structure
// tree's state: {rows: [{id, depth, kind, title, icon, active, selected, current, hidden, missing, isDefault, eye,
// greyed, context, folder, open}], empty, noResults, filtered, search, enabled, tools}.
UIStructure.prototype.render = function (state) {
  var $ = window.jQuery;
  var self = this;
  var tree = state.tree;
  var list = this.$list[0];
  var keepScroll = list.scrollTop;
  list.textContent = '';
  var currentRow;
  var translate = this.tr;
  this.selectedId = undefined;
  this.level = 0;
  tree.rows.forEach(function (r) {
    var li = document.createElement('li');
    li.className = 'zm-ui-row zm-ui-' + r.kind;
    li.setAttribute('role', 'treeitem');
    li.setAttribute('data-id', String(r.id));
    li.setAttribute('data-kind', r.kind);
    li.style.paddingLeft = (2 + 14 * r.depth) + 'px';
    [['active', 'zm-ui-active'], ['hidden', 'zm-ui-hidden'], ['missing', 'zm-ui-missing'], ['selected', 'zm-ui-selected'],
      ['greyed', 'zm-ui-greyed'], ['context', 'zm-ui-context'], ['current', 'zm-ui-current']].forEach(function (p) { if (r[p[0]]) li.classList.add(p[1]); });
    if (r.folder) li.setAttribute('aria-expanded', r.open ? 'true' : 'false');
    if (r.selected) li.setAttribute('aria-selected', 'true');
    var fold = document.createElement('span');
    fold.className = 'zm-ui-fold' + (r.folder ? (r.open ? ' zm-ui-open' : ' zm-ui-closed') : '');
    fold.setAttribute('aria-hidden', 'true');
    var title = document.createElement('span');
    title.className = 'zm-ui-title';
    title.textContent = r.title;
    li.appendChild(fold);
    li.appendChild(self.glyph(r.icon));
    li.appendChild(title);
    if (r.isDefault) {
      var mark = document.createElement('span');
      mark.className = 'zm-ui-default';
      mark.title = translate('Default tab');
      mark.textContent = '\u2605';
      li.appendChild(mark);
    }
    if (r.hidden) {
      var hid = document.createElement('span');
      hid.className = 'zm-ui-hidden-mark';
      hid.title = translate('Hidden in the app');
      hid.setAttribute('aria-label', translate('Hidden in the app'));
      li.appendChild(hid);
    }
    var eye = document.createElement('span');
    eye.className = 'zm-ui-eye' + (r.eye ? ' zm-ui-eye-off' : '');
    eye.setAttribute('role', 'button');
    eye.title = r.eye ? translate('Show in the editor') : translate('Hide in the editor');
    li.appendChild(eye);
    if (r.current) { currentRow = li; self.pick(li); }
    list.appendChild(li);
  });
  this.$empty.toggle(!!tree.empty);
  this.$none.toggle(!!tree.noResults);
  if (this.$search[0].value !== tree.search && document.activeElement !== this.$search[0]) this.$search[0].value = tree.search;
  this.$filter.toggleClass('zm-ui-filter-on', !!tree.filtered);
  this.$path.text(state.path.join(' \u203a '));
  var sel = this.selectedId !== undefined;
  var enable = { undo: state.canUndo, redo: state.canRedo, addIcon: state.enabled.addIcon, addTab: state.enabled.addTab,
    addComponent: state.enabled.addComponent, rename: sel && tree.enabled.rename, remove: sel && tree.enabled.remove,
    cut: sel && tree.enabled.cut, copy: sel, paste: state.enabled.paste, moveUp: tree.enabled.moveUp, moveDown: tree.enabled.moveDown };
  this.$bar.find('button').each(function () { this.disabled = !enable[this.getAttribute('data-cmd')]; });
  this.tree = tree;
  list.scrollTop = keepScroll;
  if (currentRow && typeof currentRow.scrollIntoView === 'function') currentRow.scrollIntoView({ block: 'nearest' });
  if (this.$menu.is(':visible')) this.fillMenu();
  return $(list);
};

UIStructure.prototype.focusedRow = function () { return this.level; };
UIStructure.prototype.selected = function () { return this.selectedId; };

// ---- the row's menu ----

UIStructure.prototype.fillMenu = function () {
  var menu = this.$menu[0];
  var tree = this.tree;
  var tr = this.tr;
  menu.textContent = '';
  if (!tree) return;
  tree.tools.forEach(function (t) {
    var li = document.createElement('li');
    if (t === '|') { li.className = 'zm-ui-menu-sep'; menu.appendChild(li); return; }
    li.className = 'zm-ui-menu-item' + (tree.enabled[t[0]] ? '' : ' zm-ui-disabled');
    li.setAttribute('role', 'menuitem');
    li.setAttribute('data-tool', t[0]);
    var text = document.createElement('span');
    text.textContent = tr(t[1]);
    li.appendChild(text);
    if (t[2]) {
      var k = document.createElement('span');
      k.className = 'zm-ui-menu-key';
      k.textContent = t[2];
      li.appendChild(k);
    }
    menu.appendChild(li);
  });
};

UIStructure.prototype.openMenu = function (x, y) {
  this.fillMenu();
  var m = this.$menu[0];
  m.style.display = 'block';
  var h = m.offsetHeight || 0, w = m.offsetWidth || 0;
  m.style.left = Math.max(0, Math.min(x, window.innerWidth - w - 4)) + 'px';
  m.style.top = Math.max(0, Math.min(y, window.innerHeight - 20 - h)) + 'px';
};

UIStructure.prototype.closeMenu = function () { this.$menu.hide(); };

// The menu at the current row (the context menu key, Shift+F10).
UIStructure.prototype.menuAtRow = function () {
  var li = this.$list[0].querySelector('li.zm-ui-current') || this.$list[0].querySelector('li.zm-ui-row');
  var r = li ? li.getBoundingClientRect() : this.$list[0].getBoundingClientRect();
  this.openMenu(r.left + 24, r.bottom);
};

// ---- dragging rows ----

// The row under a point and whether the point is on its lower half.
UIStructure.prototype.rowAt = function (y) {
  var rows = this.$list[0].querySelectorAll('li.zm-ui-row');
  for (var i = 0; i < rows.length; i++) {
    var r = rows[i].getBoundingClientRect();
    if (y >= r.top && y < r.bottom) return { li: rows[i], after: y >= r.top + r.height / 2 };
  }
  return undefined;
};

UIStructure.prototype.dragMove = function (e) {
  var p = this.press;
  if (!p) return;
  if (!p.on) {
    if (Math.abs(e.clientX - p.x) < UIStructure.DRAG_AFTER && Math.abs(e.clientY - p.y) < UIStructure.DRAG_AFTER) return;
    p.on = true;
    this.$list.addClass('zm-ui-dragging');
  }
  e.preventDefault();
  var box = this.$list[0].getBoundingClientRect();
  // near an edge the list scrolls
  if (e.clientY < box.top + UIStructure.EDGE) this.$list[0].scrollTop -= UIStructure.SCROLL_STEP;
  else if (e.clientY > box.bottom - UIStructure.EDGE) this.$list[0].scrollTop += UIStructure.SCROLL_STEP;
  this.$list.find('.zm-ui-drop-before, .zm-ui-drop-after').removeClass('zm-ui-drop-before zm-ui-drop-after');
  var inside = e.clientX >= box.left && e.clientX <= box.right && e.clientY >= box.top && e.clientY <= box.bottom;
  var at = inside ? this.rowAt(e.clientY) : undefined;
  p.target = at ? { id: Number(at.li.getAttribute('data-id')), after: at.after } : undefined;
  if (at) at.li.classList.add(at.after ? 'zm-ui-drop-after' : 'zm-ui-drop-before');
};

UIStructure.prototype.dragEnd = function () {
  var p = this.press;
  this.press = undefined;
  if (!p || !p.on) return;
  this.$list.removeClass('zm-ui-dragging');
  this.$list.find('.zm-ui-drop-before, .zm-ui-drop-after').removeClass('zm-ui-drop-before zm-ui-drop-after');
  this.dragged = true;
  var self = this;
  window.setTimeout(function () { self.dragged = false; }, 0);
  if (p.target && p.target.id !== p.id) this.on.dragMove(p.id, p.target.id, p.target.after);
};

// An input in place of the title; Enter or leaving commits, Esc cancels.
UIStructure.prototype.rename = function (id, current) {
  var $ = window.jQuery;
  var li = this.$list.find('li.zm-ui-row[data-id="' + Number(id) + '"]');
  if (!li.length) return false;
  var on = this.on;
  var input = $('<input type="text" class="zm-ui-rename">').val(current === undefined ? '' : String(current));
  var done = false;
  var finish = function (commit) {
    if (done) return;
    done = true;
    var text = input.val();
    input.remove();
    if (commit) on.rename(Number(id), text);
    else on.rename(Number(id), undefined);
  };
  input.on('keydown' + UIStructure.NS, function (e) {
    e.stopPropagation();
    if (e.key === 'Enter') { e.preventDefault(); finish(true); } else if (e.key === 'Escape') { e.preventDefault(); finish(false); }
  });
  input.on('mousedown' + UIStructure.NS + ' click' + UIStructure.NS + ' dblclick' + UIStructure.NS, function (e) { e.stopPropagation(); });
  input.on('blur' + UIStructure.NS, function () { finish(true); });
  li.find('.zm-ui-title').empty().append(input);
  input.trigger('focus').trigger('select');
  return true;
};

// The tree's keys (the tree has the focus).
UIStructure.prototype.key = function (e) {
  var k = e.key;
  var ctrl = !!(e.ctrlKey || e.metaKey);
  var on = this.on;
  var act = function (fn) { e.preventDefault(); e.stopPropagation(); fn(); };
  if (this.$menu.is(':visible') && k === 'Escape') return act(this.closeMenu.bind(this));
  if (e.altKey && (k === 'ArrowUp' || k === 'ArrowDown')) return act(function () { on.tool(k === 'ArrowUp' ? 'moveUp' : 'moveDown'); });
  if (ctrl && (k === 'ArrowLeft' || k === 'ArrowRight')) return act(function () { on.tool(k === 'ArrowLeft' ? 'moveUp' : 'moveDown'); });
  if (!ctrl && !e.altKey) {
    var step = { ArrowUp: -1, ArrowDown: 1, Home: 'home', End: 'end' }[k];
    if (step !== undefined) return act(function () { on.key(step, !!e.shiftKey); });
    if (k === 'ArrowLeft' || k === 'ArrowRight') return act(function () { on.key(k === 'ArrowLeft' ? 'left' : 'right', false); });
    var tools = { Enter: 'edit', F2: 'rename', Insert: 'add', Delete: 'remove' };
    if (tools[k] && !e.shiftKey) return act(function () { on.tool(tools[k]); });
    if (k === 'ContextMenu' || (k === 'F10' && e.shiftKey)) return act(this.menuAtRow.bind(this));
    if (k === ' ') return act(function () {});
    if (k === 'Escape') return act(function () { on.key('clear', false); });
  }
  if (ctrl && !e.altKey && !e.shiftKey) {
    var keys = { a: 'selectAll', c: 'copy', x: 'cut', v: 'paste', d: 'duplicate' };
    var name = keys[String(k).toLowerCase()];
    if (name === 'selectAll') return act(function () { on.key('selectAll', false); });
    if (name) return act(function () { on.tool(name); });
  }
  // other keys go on (in map mode to the page)
};

UIStructure.prototype.destroy = function () {
  var $ = window.jQuery;
  this.$bar.off(UIStructure.NS);
  this.$find.off(UIStructure.NS);
  this.$search.off(UIStructure.NS);
  this.$list.off(UIStructure.NS);
  this.$menu.off(UIStructure.NS).remove();
  $(document).off(UIStructure.NS);
  this.press = undefined;
  this.$root.removeClass('zm-ui-structure').empty();
};
