// View: the menu bar in the list element #menu. Rows in, DOM out: labels are set as text. It drives
// the bar from the mouse and the keyboard, tidies and fits the drop-downs; what an entry does is the
// presenter's (on.select), as is what a top menu shows when it opens (on.refresh).
//
// on: {refresh(topLi) before a top menu shows, select(li) for a chosen leaf entry}
function MenuBar($root, on, win) {
  this.$root = $root;
  this.on = on;
  this.win = win || window;
  this.$doc = this.win.jQuery(this.win.document);
  this.$open = null;       // the open top item
  this.fromKeyboard = false;
  this.before = null;      // the element that had the focus before the bar took it
  this.bind();
}

MenuBar.NS = '.mainmenu';
MenuBar.EDGE = 4;

// Builds the bar: one top item per row, its drop-down below it.
MenuBar.prototype.render = function (rows) {
  var self = this;
  var doc = this.win.document;
  this.closeAll();
  this.$root.empty().attr('role', 'menubar');
  rows.forEach(function (row) {
    var li = doc.createElement('li');
    li.className = 'mm-top' + (row.cls ? ' ' + row.cls : '');
    li.setAttribute('role', 'none');
    var a = doc.createElement('a');
    a.className = 'mm-label';
    a.setAttribute('role', 'menuitem');
    a.setAttribute('tabindex', '-1');
    a.setAttribute('aria-haspopup', 'true');
    a.textContent = row.label;
    li.appendChild(a);
    li.appendChild(self.drop(row.sub || [], 'mm-drop'));
    self.$root[0].appendChild(li);
  });
};

MenuBar.prototype.drop = function (rows, cls) {
  var doc = this.win.document;
  var ul = doc.createElement('ul');
  ul.className = cls;
  ul.setAttribute('role', 'menu');
  this.fill(ul, rows);
  return ul;
};

// Replaces the entries of a drop-down list.
MenuBar.prototype.fill = function (ul, rows) {
  var self = this;
  var doc = this.win.document;
  while (ul.firstChild) ul.removeChild(ul.firstChild);
  rows.forEach(function (row) {
    var li = doc.createElement('li');
    if (!row.label) {
      li.className = 'mm-sep';
      li.setAttribute('role', 'separator');
      ul.appendChild(li);
      return;
    }
    li.className = 'mm-entry' + (row.cls ? ' ' + row.cls : '') + (row.toggle ? ' mm-toggle' : '') +
      (row.sub ? ' mm-has-sub' : '');
    li.setAttribute('role', 'none');
    if (row.command) li.setAttribute('command', row.command);
    var a = doc.createElement('a');
    a.setAttribute('role', row.toggle ? 'menuitemcheckbox' : 'menuitem');
    a.setAttribute('tabindex', '-1');
    var icon = doc.createElement('span');
    icon.className = 'mm-icon' + (row.icon ? ' ' + row.icon : '');
    var text = doc.createElement('span');
    text.className = 'mm-text';
    text.textContent = row.label;
    a.appendChild(icon);
    a.appendChild(text);
    if (row.sub) {
      a.setAttribute('aria-haspopup', 'true');
      var arrow = doc.createElement('span');
      arrow.className = 'mm-arrow';
      a.appendChild(arrow);
    }
    li.appendChild(a);
    if (row.sub) li.appendChild(self.drop(row.sub, 'mm-drop mm-subdrop'));
    if (row.data) li.zelData = row.data;
    ul.appendChild(li);
  });
};

MenuBar.setShown = function (li, shown) { if (li) li.classList.toggle('mm-hidden', !shown); };
MenuBar.setEnabled = function (li, enabled) {
  if (!li) return;
  li.classList.toggle('mm-disabled', !enabled);
  if (li.firstChild) li.firstChild.setAttribute('aria-disabled', enabled ? 'false' : 'true');
};
MenuBar.setChecked = function (li, checked) {
  if (!li) return;
  li.classList.toggle('mm-checked', !!checked);
  if (li.firstChild) li.firstChild.setAttribute('aria-checked', checked ? 'true' : 'false');
};

MenuBar.isEntry = function (li) { return !!li && li.classList.contains('mm-entry'); };
MenuBar.usable = function (li) {
  return MenuBar.isEntry(li) && !li.classList.contains('mm-hidden') && !li.classList.contains('mm-disabled');
};
MenuBar.hasSub = function (li) {
  return li.classList.contains('mm-has-sub') && !li.classList.contains('mm-sub-empty') && MenuBar.usable(li);
};

// Sub-menus holding no visible enabled entry are disabled (deepest first); a separator shows only
// between visible entries.
MenuBar.tidy = function (drop) {
  var subs = Array.prototype.slice.call(drop.querySelectorAll('li.mm-has-sub'));
  subs.reverse().forEach(function (li) {
    var list = li.querySelector(':scope > ul');
    var any = Array.prototype.some.call(list ? list.children : [], MenuBar.usable);
    // a check entry with a sub-menu stays usable; only its sub-menu goes
    if (li.classList.contains('mm-toggle')) li.classList.toggle('mm-sub-empty', !any);
    else MenuBar.setEnabled(li, any);
  });
  var lists = [drop].concat(Array.prototype.slice.call(drop.querySelectorAll('ul')));
  lists.forEach(function (ul) {
    var items = Array.prototype.slice.call(ul.children);
    var visible = function (x) { return !x.classList.contains('mm-sep') && !x.classList.contains('mm-hidden'); };
    var seen = false;
    items.forEach(function (li, i) {
      if (!li.classList.contains('mm-sep')) {
        if (visible(li)) seen = true;
        return;
      }
      li.classList.toggle('mm-hidden', !(seen && items.slice(i + 1).some(visible)));
      seen = false;
    });
  });
};

// Keeps a drop-down inside the window: a sub-menu moves up by its overflow (not above the edge);
// a drop-down without an open sub-menu scrolls.
MenuBar.prototype.fit = function (drop) {
  var limit = this.win.innerHeight - MenuBar.EDGE;
  var self = this;
  Array.prototype.forEach.call(drop.querySelectorAll('li.mm-sub-open > ul'), function (sub) {
    sub.style.top = '';
    var r = sub.getBoundingClientRect();
    var over = r.bottom - limit;
    if (over > 0) sub.style.top = (sub.offsetTop - Math.min(over, Math.max(0, r.top - MenuBar.EDGE))) + 'px';
  });
  drop.style.maxHeight = '';
  drop.classList.remove('mm-scroll');
  var rect = drop.getBoundingClientRect();
  var holdsSubs = Array.prototype.some.call(drop.children, function (li) {
    return li.classList.contains('mm-has-sub') && !li.classList.contains('mm-hidden');
  });
  if (rect.bottom - limit > 0.5 && !holdsSubs) {
    drop.style.maxHeight = Math.max(60, limit - rect.top) + 'px';
    drop.classList.add('mm-scroll');
  }
  return self;
};

MenuBar.prototype.tops = function () {
  return Array.prototype.slice.call(this.$root[0].children).filter(function (li) { return li.classList.contains('mm-top'); });
};

MenuBar.prototype.isOpen = function () { return !!this.$open; };

MenuBar.prototype.open = function (top, focus) {
  if (this.$open && this.$open[0] !== top) this.closeAll(true);
  this.$open = this.win.jQuery(top);
  top.classList.add('mm-open');
  var drop = top.querySelector(':scope > ul');
  Array.prototype.forEach.call(drop.querySelectorAll('li'), function (li) { li.classList.remove('mm-hidden'); });
  this.on.refresh(top);
  MenuBar.tidy(drop);
  this.fit(drop);
  if (focus === 'first' || focus === 'last') this.focusIn(drop, focus);
};

// Re-runs the open menu's refresh (after a check entry flipped).
MenuBar.prototype.refreshOpen = function () {
  if (!this.$open) return;
  var top = this.$open[0];
  var drop = top.querySelector(':scope > ul');
  Array.prototype.forEach.call(drop.querySelectorAll('li'), function (li) { li.classList.remove('mm-hidden'); });
  this.on.refresh(top);
  MenuBar.tidy(drop);
  this.fit(drop);
};

MenuBar.prototype.closeAll = function (keepFocus) {
  if (!this.$root) return;
  this.$root.find('.mm-open, .mm-sub-open').removeClass('mm-open mm-sub-open');
  this.$open = null;
  if (!keepFocus) this.fromKeyboard = false;
};

MenuBar.prototype.openSub = function (li, focus) {
  var ul = li.parentNode;
  Array.prototype.forEach.call(ul.children, function (x) {
    if (x !== li) {
      x.classList.remove('mm-sub-open');
      Array.prototype.forEach.call(x.querySelectorAll('.mm-sub-open'), function (y) { y.classList.remove('mm-sub-open'); });
    }
  });
  li.classList.add('mm-sub-open');
  if (this.$open) this.fit(this.$open[0].querySelector(':scope > ul'));
  if (focus) this.focusIn(li.querySelector(':scope > ul'), 'first');
};

MenuBar.prototype.focusIn = function (ul, where) {
  var items = Array.prototype.filter.call(ul.children, MenuBar.usable);
  var li = where === 'last' ? items[items.length - 1] : items[0];
  if (li) li.firstChild.focus();
};

// The bar takes the focus (F10, a lone Alt) or gives it back.
MenuBar.prototype.toggleFocus = function () {
  var doc = this.win.document;
  if (this.$root[0].contains(doc.activeElement)) {
    this.leave();
    return;
  }
  this.before = doc.activeElement;
  this.fromKeyboard = true;
  var first = this.tops()[0];
  if (first) first.firstChild.focus();
};

MenuBar.prototype.leave = function () {
  this.closeAll();
  var el = this.before;
  this.before = null;
  var doc = this.win.document;
  if (el && el !== doc.body && MenuBar.shown(el, this.win)) el.focus();
  else if (this.$root[0].contains(doc.activeElement)) doc.activeElement.blur();
};

// Connected to the document and no ancestor hidden.
MenuBar.shown = function (el, win) {
  if (!el || !el.isConnected) return false;
  for (var e = el; e && e.nodeType === 1; e = e.parentNode) {
    if (win.getComputedStyle(e).display === 'none') return false;
  }
  return true;
};

MenuBar.prototype.choose = function (li) {
  if (!MenuBar.usable(li)) return;
  if (li.classList.contains('mm-toggle')) {
    this.on.select(li);
    this.refreshOpen();
    return;
  }
  if (li.classList.contains('mm-has-sub')) {
    this.openSub(li, true);
    return;
  }
  var keyboard = this.fromKeyboard;
  if (keyboard) this.leave();
  else this.closeAll();
  this.on.select(li);
};

MenuBar.prototype.bind = function () {
  var self = this;
  var ns = MenuBar.NS;
  var $ = this.win.jQuery;
  // pressing the mouse on the bar keeps the focus where it was
  this.$root.on('mousedown' + ns, function (e) { e.preventDefault(); });
  this.$root.on('click' + ns, 'a.mm-label', function (e) {
    e.preventDefault();
    var top = this.parentNode;
    self.fromKeyboard = false;
    if (self.$open && self.$open[0] === top) self.closeAll();
    else self.open(top);
  });
  this.$root.on('mouseenter' + ns, 'a.mm-label', function () {
    if (self.$open && self.$open[0] !== this.parentNode) self.open(this.parentNode, self.fromKeyboard ? 'first' : null);
  });
  this.$root.on('mouseenter' + ns, 'li.mm-entry', function (e) {
    e.stopPropagation();
    if (MenuBar.hasSub(this)) self.openSub(this, false);
    else {
      Array.prototype.forEach.call(this.parentNode.children, function (x) {
        if (x !== this) x.classList.remove('mm-sub-open');
      }, this);
    }
  });
  this.$root.on('click' + ns, 'li.mm-entry > a', function (e) {
    e.preventDefault();
    e.stopPropagation();
    self.choose(this.parentNode);
  });
  this.$root.on('keydown' + ns, function (e) { self.key(e); });
  this.$doc.on('mousedown' + ns, function (e) {
    if (self.$open && !self.$root[0].contains(e.target)) self.closeAll();
  });
  return $;
};

MenuBar.prototype.key = function (e) {
  if (e.ctrlKey || e.altKey || e.metaKey) return;
  var target = e.target;
  var li = target.parentNode;
  var handled = li && li.classList.contains('mm-top') ? this.keyOnTop(e, li) : this.keyOnEntry(e, li);
  if (handled) {
    e.preventDefault();
    e.stopPropagation();
  }
};

MenuBar.prototype.neighbour = function (top, step) {
  var tops = this.tops();
  var i = tops.indexOf(top);
  return tops[(i + step + tops.length) % tops.length];
};

MenuBar.prototype.keyOnTop = function (e, top) {
  var tops = this.tops();
  var isOpen = this.$open && this.$open[0] === top;
  var go = function (to) {
    if (isOpen) this.open(to, 'first');
    to.firstChild.focus();
    if (isOpen) this.focusIn(to.querySelector(':scope > ul'), 'first');
  }.bind(this);
  switch (e.key) {
    case 'ArrowLeft': go(this.neighbour(top, -1)); return true;
    case 'ArrowRight': go(this.neighbour(top, 1)); return true;
    case 'Home': tops[0].firstChild.focus(); return true;
    case 'End': tops[tops.length - 1].firstChild.focus(); return true;
    case 'ArrowDown': case 'Enter': case ' ': case 'Spacebar':
      this.fromKeyboard = true;
      this.open(top, 'first');
      return true;
    case 'ArrowUp':
      this.fromKeyboard = true;
      this.open(top, 'last');
      return true;
    case 'Escape':
      if (this.$open) this.closeAll(true);
      else this.leave();
      return true;
    case 'Tab':
      this.closeAll(true);
      return false;
    default: return false;
  }
};

MenuBar.prototype.keyOnEntry = function (e, li) {
  if (!MenuBar.isEntry(li)) return false;
  var ul = li.parentNode;
  var items = Array.prototype.filter.call(ul.children, MenuBar.usable);
  var i = items.indexOf(li);
  var inSub = ul.classList.contains('mm-subdrop');
  var top = this.$open ? this.$open[0] : null;
  var focus = function (x) { if (x) x.firstChild.focus(); };
  // back to the entry owning the sub-menu
  var closeSub = function () {
    var owner = ul.parentNode;
    owner.classList.remove('mm-sub-open');
    focus(owner);
  };
  switch (e.key) {
    case 'ArrowDown': focus(items[(i + 1) % items.length]); return true;
    case 'ArrowUp': focus(items[(i - 1 + items.length) % items.length]); return true;
    case 'Home': focus(items[0]); return true;
    case 'End': focus(items[items.length - 1]); return true;
    case 'ArrowRight':
      if (MenuBar.hasSub(li)) this.openSub(li, true);
      else if (top) {
        var next = this.neighbour(top, 1);
        this.open(next, 'first');
      }
      return true;
    case 'ArrowLeft':
      if (inSub) closeSub();
      else if (top) {
        this.open(this.neighbour(top, -1), 'first');
      }
      return true;
    case 'Enter': case ' ': case 'Spacebar':
      this.fromKeyboard = true;
      this.choose(li);
      return true;
    case 'Escape':
      if (inSub) closeSub();
      else if (top) {
        this.closeAll(true);
        top.firstChild.focus();
      }
      return true;
    case 'Tab':
      this.leave();
      return true;
    default:
      if (e.key && e.key.length === 1 && /[\p{L}\p{N}]/u.test(e.key)) {
        var k = e.key.toLocaleLowerCase();
        for (var step = 1; step <= items.length; step++) {
          var c = items[(i + step) % items.length];
          var label = c.querySelector('.mm-text').textContent.trim().toLocaleLowerCase();
          if (label.indexOf(k) === 0) {
            focus(c);
            break;
          }
        }
        return true;
      }
      return false;
  }
};

MenuBar.prototype.destroy = function () {
  this.$root.off(MenuBar.NS).empty();
  this.$doc.off(MenuBar.NS);
  this.$open = null;
};
