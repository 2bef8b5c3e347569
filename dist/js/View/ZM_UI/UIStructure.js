// The interface editor's structure view: a tool bar, the path of the active element and the whole
// interface as one tree of rows (primary menus, pages, widgets, sub-widgets). Data in, DOM out; it
// raises on.select(id), on.command(name), on.rename(id, text), on.menu(id, event) and
// on.activate(id) (double click); titles go in as text.
function UIStructure($root, on, translateText) {
  var $ = window.jQuery;
  var translate = translateText || function (t) { return t; };
  this.$root = $root;
  this.on = on;
  this.selectedId = undefined;
  this.level = 0;
  var self = this;
  var bar = $('<div class="zm-ui-toolbar" role="toolbar">');
  UIStructure.TOOLS.forEach(function (t) {
    if (t === '|') { bar.append($('<span class="zm-ui-sep">')); return; }
    bar.append($('<button type="button" class="zm-ui-tool">').attr('data-cmd', t[0]).attr('title', translate(t[1])).text(translate(t[1])));
  });
  this.$bar = bar;
  this.$path = $('<div class="zm-ui-path">');
  this.$list = $('<ul class="zm-ui-tree" role="tree" tabindex="0">');
  this.$empty = $('<div class="zm-ui-empty">').text(translate('No primary menu yet: add one with "Add primary menu"'));
  $root.addClass('zm-ui-structure').empty().append(bar, this.$path, this.$list, this.$empty);
  var NS = UIStructure.NS;
  bar.on('click' + NS, 'button', function () { if (!this.disabled) on.command(this.getAttribute('data-cmd')); });
  this.$list.on('click' + NS, 'li.zm-ui-row', function () { self.pick(this); on.select(Number(this.getAttribute('data-id'))); });
  this.$list.on('dblclick' + NS, 'li.zm-ui-row', function () { on.activate(Number(this.getAttribute('data-id'))); });
  this.$list.on('contextmenu' + NS, function (e) {
    e.preventDefault();
    var li = $(e.target).closest('li.zm-ui-row')[0];
    if (li) { self.pick(li); on.select(Number(li.getAttribute('data-id'))); }
    on.menu(li ? Number(li.getAttribute('data-id')) : undefined, e);
  });
  this.$list.on('keydown' + NS, function (e) { self.key(e); });
}

UIStructure.NS = '.zmuistructure';
UIStructure.TOOLS = [['undo', 'Undo'], ['redo', 'Redo'], '|', ['addIcon', 'Add primary menu'], ['addTab', 'Add page'],
  ['addComponent', 'Add component'], '|', ['rename', 'Rename'], ['remove', 'Remove'], '|', ['cut', 'Cut'], ['copy', 'Copy'],
  ['paste', 'Paste'], '|', ['moveUp', 'Move up'], ['moveDown', 'Move down']];
UIStructure.KINDS = { icon: 'Primary menu', tab: 'Page', component: 'Component', subcomponent: 'Sub component' };
UIStructure.LEVELS = { icon: 0, tab: 1, component: 2, subcomponent: 3 };

UIStructure.prototype.pick = function (li) {
  this.selectedId = Number(li.getAttribute('data-id'));
  this.level = UIStructure.LEVELS[li.getAttribute('data-kind')] || 0;
};

// state: {rows: [{id, depth, kind, title, active, hidden, missing, isDefault}], focus (id of a row to select), path: [titles],
// canUndo, canRedo,
// enabled: {addIcon, addTab, addComponent, paste}}
UIStructure.prototype.render = function (state) {
  var $ = window.jQuery;
  var self = this;
  var list = this.$list[0];
  list.textContent = '';
  var activeRow;
  var selectedSeen = false;
  state.rows.forEach(function (r) {
    var li = document.createElement('li');
    li.className = 'zm-ui-row zm-ui-' + r.kind;
    li.setAttribute('role', 'treeitem');
    li.setAttribute('data-id', String(r.id));
    li.setAttribute('data-kind', r.kind);
    li.style.paddingLeft = (2 + 14 * r.depth) + 'px';
    if (r.active) li.classList.add('zm-ui-active');
    if (r.hidden) li.classList.add('zm-ui-hidden');
    if (r.missing) li.classList.add('zm-ui-missing');
    var glyph = document.createElement('span');
    glyph.className = 'zm-ui-glyph';
    glyph.setAttribute('aria-hidden', 'true');
    var title = document.createElement('span');
    title.className = 'zm-ui-title';
    title.textContent = r.title;
    li.appendChild(glyph);
    li.appendChild(title);
    if (r.isDefault) {
      var mark = document.createElement('span');
      mark.className = 'zm-ui-default';
      mark.textContent = '\u2605';
      li.appendChild(mark);
    }
    if (state.focus !== undefined && r.id === state.focus) self.selectedId = r.id;
    if (r.id === self.selectedId) { li.classList.add('zm-ui-selected'); selectedSeen = true; self.pick(li); }
    if (r.active) activeRow = li;
    list.appendChild(li);
  });
  if (!selectedSeen) {
    // the deepest active element stands for the selection
    var last = list.querySelectorAll('.zm-ui-active');
    var li = last.length ? last[last.length - 1] : undefined;
    if (li) { li.classList.add('zm-ui-selected'); this.pick(li); } else { this.selectedId = undefined; this.level = 0; }
  }
  this.$empty.toggle(state.rows.length === 0);
  this.$path.text(state.path.join(' \u203a '));
  var sel = this.selectedId !== undefined;
  var enable = { undo: state.canUndo, redo: state.canRedo, addIcon: state.enabled.addIcon, addTab: state.enabled.addTab,
    addComponent: state.enabled.addComponent, rename: sel, remove: sel, cut: sel, copy: sel, paste: state.enabled.paste,
    moveUp: sel, moveDown: sel };
  this.$bar.find('button').each(function () { this.disabled = !enable[this.getAttribute('data-cmd')]; });
  if (activeRow && typeof activeRow.scrollIntoView === 'function') activeRow.scrollIntoView({ block: 'nearest' });
  return $(list);
};

UIStructure.prototype.focusedRow = function () { return this.level; };
UIStructure.prototype.selected = function () { return this.selectedId; };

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
  input.on('blur' + UIStructure.NS, function () { finish(true); });
  li.find('.zm-ui-title').empty().append(input);
  input.trigger('focus').trigger('select');
  return true;
};

UIStructure.prototype.key = function (e) {
  var keys = { Delete: 'remove', F2: 'rename' };
  if (keys[e.key]) { e.preventDefault(); this.on.command(keys[e.key]); return; }
  if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
    e.preventDefault();
    if (e.altKey) { this.on.command(e.key === 'ArrowUp' ? 'moveUp' : 'moveDown'); return; }
    var rows = this.$list.children('li.zm-ui-row').toArray();
    var at = rows.findIndex(function (li) { return li.classList.contains('zm-ui-selected'); });
    var next = rows[Math.max(0, Math.min(rows.length - 1, at + (e.key === 'ArrowUp' ? -1 : 1)))];
    if (next) { this.pick(next); this.on.select(Number(next.getAttribute('data-id'))); }
  }
};

UIStructure.prototype.destroy = function () {
  this.$bar.off(UIStructure.NS);
  this.$list.off(UIStructure.NS);
  this.$root.removeClass('zm-ui-structure').empty();
};
