// The filter menu under a filter button: drop-down sections holding one value, check sections, and
// "Clear filters". Labels are text. The menu raises change(key, values) and shows nothing itself.
var ZelFilterMenu = {
  open: null,

  // options: sections() -> [{key, kind: 'select'|'check', label, all, items: [{value, label, count,
  // checked, icon}]}], state() -> {key: {value: true}}, change(key, values), translate(text).
  bind: function (button, options) {
    var doc = button.ownerDocument, win = doc.defaultView, $ = win.jQuery;
    var self = this;
    $(button).on('click.zmfilter', function (e) {
      e.preventDefault();
      if (self.open && self.open.button === button) self.close();
      else self.show(button, options, false);
    });
    $(button).on('keydown.zmfilter', function (e) {
      if (e.key === 'Enter' || e.key === ' ' || e.key === 'ArrowDown') {
        e.preventDefault();
        self.show(button, options, true);
      }
    });
    this.mark([button], options.state());
    return {
      destroy: function () {
        if (self.open && self.open.button === button) self.close();
        $(button).off('.zmfilter');
      }
    };
  },

  count: function (state) {
    var n = 0;
    Object.keys(state || {}).forEach(function (k) {
      Object.keys(state[k] || {}).forEach(function (v) { if (state[k][v]) n++; });
    });
    return n;
  },

  // Active look, badge and title of the buttons.
  mark: function (buttons, state, translate) {
    var n = this.count(state);
    translate = translate || function (x) { return x; };
    for (var i = 0; i < buttons.length; i++) {
      var b = buttons[i];
      b.classList.toggle('zm-filter-active', n > 0);
      var badge = b.querySelector('.zm-filter-badge');
      if (!badge) {
        badge = b.ownerDocument.createElement('span');
        badge.className = 'zm-filter-badge';
        b.appendChild(badge);
      }
      badge.textContent = n > 0 ? String(n) : '';
      badge.hidden = n === 0;
      b.title = n > 0 ? translate('Filter') + ' (' + n + ')' : translate('Filter');
    }
  },

  close: function (refocus) {
    var o = this.open;
    if (!o) return;
    this.open = null;
    var $ = o.win.jQuery;
    $(o.doc).off('.zmfiltermenu');
    $(o.win).off('.zmfiltermenu');
    $(o.menu).off('.zmfiltermenu').remove();
    if (refocus) o.button.focus();
  },

  show: function (button, options, focusFirst) {
    this.close();
    var doc = button.ownerDocument, win = doc.defaultView, $ = win.jQuery, self = this;
    var translate = options.translate || function (x) { return x; };
    var menu = doc.createElement('div');
    menu.className = 'zm-filter-menu';
    menu.setAttribute('role', 'dialog');
    var list = doc.createElement('div');
    list.className = 'zm-filter-list';
    menu.appendChild(list);
    var foot = doc.createElement('div');
    foot.className = 'zm-filter-foot';
    var clear = doc.createElement('button');
    clear.type = 'button';
    clear.className = 'zm-filter-clear';
    clear.textContent = translate('Clear filters');
    foot.appendChild(clear);
    menu.appendChild(foot);
    doc.body.appendChild(menu);
    this.open = { button: button, menu: menu, doc: doc, win: win, options: options };

    var fill = function () {
      list.textContent = '';
      var sections = options.sections();
      clear.disabled = self.count(options.state()) === 0;
      sections.forEach(function (s) {
        var box = doc.createElement('div');
        box.className = 'zm-filter-section';
        var title = doc.createElement('div');
        title.className = 'zm-filter-title';
        title.textContent = s.label;
        box.appendChild(title);
        if (s.kind === 'select') box.appendChild(self.dropDown(doc, s, options, fill, translate));
        else {
          s.items.forEach(function (it) {
            var row = doc.createElement('label');
            row.className = 'zm-filter-check';
            row.tabIndex = 0;
            var cb = doc.createElement('input');
            cb.type = 'checkbox';
            cb.tabIndex = -1;
            cb.checked = it.checked;
            cb.value = it.value;
            var name = doc.createElement('span');
            name.className = 'zm-filter-label';
            name.textContent = it.label;
            var count = doc.createElement('span');
            count.className = 'zm-filter-count';
            count.textContent = String(it.count);
            row.appendChild(cb);
            row.appendChild(name);
            row.appendChild(count);
            row.zelValue = it.value;
            row.zelSection = s.key;
            box.appendChild(row);
          });
        }
        list.appendChild(box);
      });
    };
    var toggle = function (row) {
      var state = options.state(), key = row.zelSection;
      var values = Object.keys(state[key] || {}).filter(function (v) { return state[key][v]; });
      var i = values.indexOf(row.zelValue);
      if (i >= 0) values.splice(i, 1); else values.push(row.zelValue);
      options.change(key, values);
      fill();
      var again = list.querySelectorAll('.zm-filter-check');
      for (var k = 0; k < again.length; k++) if (again[k].zelValue === row.zelValue && again[k].zelSection === key) again[k].focus();
    };
    $(menu).on('click.zmfiltermenu', '.zm-filter-check', function (e) {
      e.preventDefault();
      toggle(this);
    });
    $(clear).on('click.zmfiltermenu', function () {
      var state = options.state();
      Object.keys(state).forEach(function (k) { if (Object.keys(state[k]).length > 0) options.change(k, []); });
      fill();
    });
    $(menu).on('keydown.zmfiltermenu', function (e) {
      var rows = Array.prototype.slice.call(list.querySelectorAll('.zm-filter-check'));
      var at = rows.indexOf(doc.activeElement);
      if (e.key === 'Escape' || e.key === 'Tab') {
        e.preventDefault();
        self.close(true);
      } else if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && rows.length > 0 && !$(e.target).is('input[type=search]')) {
        e.preventDefault();
        var next = e.key === 'ArrowDown' ? Math.min(rows.length - 1, at + 1) : Math.max(0, at - 1);
        rows[next].focus();
      } else if ((e.key === ' ' || e.key === 'Enter') && at >= 0) {
        e.preventDefault();
        toggle(rows[at]);
      }
    });
    // a press outside the menu, its button and the widget suite's popups closes it
    $(doc).on('mousedown.zmfiltermenu', function (e) {
      if (menu.contains(e.target) || button.contains(e.target)) return;
      if ($(e.target).closest('.k-popup, .k-animation-container').length > 0) return;
      self.close();
    });
    $(win).on('resize.zmfiltermenu', function () { self.close(); });
    fill();
    this.place(button, menu, win);
    if (focusFirst) {
      var first = menu.querySelector('.zm-filter-dd-button, .zm-filter-check');
      if (first) first.focus();
    }
  },

  // A one-value drop-down: its first item clears the section; a search box with more than 10 items.
  dropDown: function (doc, section, options, refill, translate) {
    var $ = doc.defaultView.jQuery;
    var box = doc.createElement('div');
    box.className = 'zm-filter-dd';
    var current = section.items.filter(function (it) { return it.checked; })[0];
    var button = doc.createElement('button');
    button.type = 'button';
    button.className = 'zm-filter-dd-button';
    var label = doc.createElement('span');
    label.textContent = current ? current.label : section.all;
    button.appendChild(label);
    box.appendChild(button);
    var pop = doc.createElement('div');
    pop.className = 'zm-filter-dd-list';
    pop.hidden = true;
    var search = null;
    if (section.items.length > 10) {
      search = doc.createElement('input');
      search.type = 'search';
      search.className = 'zm-filter-dd-search';
      search.placeholder = translate('Search');
      pop.appendChild(search);
    }
    var options_ = doc.createElement('div');
    options_.className = 'zm-filter-dd-options';
    pop.appendChild(options_);
    var entries = [{ value: null, label: section.all, count: null }].concat(section.items);
    entries.forEach(function (it) {
      var row = doc.createElement('div');
      row.className = 'zm-filter-dd-item' + (it.checked || (!current && it.value === null) ? ' selected' : '');
      row.setAttribute('role', 'option');
      if (it.icon) {
        var icon = doc.createElement('span');
        icon.className = 'zel-manager-icon';
        var token = String(it.icon).replace(/[^A-Za-z0-9_-]/g, '_');
        if (token !== '') icon.classList.add(token);
        row.appendChild(icon);
      }
      var name = doc.createElement('span');
      name.className = 'zm-filter-label';
      name.textContent = it.label;
      row.appendChild(name);
      if (it.count !== null) {
        var count = doc.createElement('span');
        count.className = 'zm-filter-count';
        count.textContent = String(it.count);
        row.appendChild(count);
      }
      row.zelValue = it.value;
      row.zelText = ZelSearch.normalize(it.label);
      options_.appendChild(row);
    });
    box.appendChild(pop);
    $(button).on('click.zmfiltermenu', function () {
      pop.hidden = !pop.hidden;
      if (!pop.hidden && search) search.focus();
    });
    button.zelSection = section.key;
    $(pop).on('click.zmfiltermenu', '.zm-filter-dd-item', function () {
      var menu = $(box).closest('.zm-filter-menu')[0];
      options.change(section.key, this.zelValue === null ? [] : [this.zelValue]);
      refill();
      // the rebuilt drop-down of this section keeps the focus, so the menu's keys still work
      var again = menu ? menu.querySelectorAll('.zm-filter-dd-button') : [];
      for (var i = 0; i < again.length; i++) if (again[i].zelSection === section.key) again[i].focus();
    });
    if (search) {
      $(search).on('input.zmfiltermenu', function () {
        var q = ZelSearch.normalize(search.value);
        for (var el = options_.firstElementChild; el; el = el.nextElementSibling) el.hidden = q !== '' && el.zelText.indexOf(q) < 0;
      });
    }
    return box;
  },

  // Under the button (above when there is more room above), right-aligned to it, 8 px inside the window.
  place: function (button, menu, win) {
    var b = button.getBoundingClientRect();
    var list = menu.querySelector('.zm-filter-list');
    var below = win.innerHeight - b.bottom - 8, above = b.top - 8;
    var up = above > below;
    var room = Math.max(80, Math.min(360, (up ? above : below) - 48));
    list.style.maxHeight = room + 'px';
    list.style.minHeight = Math.min(80, room) + 'px';
    menu.style.position = 'fixed';
    var w = menu.offsetWidth;
    var left = Math.max(8, Math.min(b.right - w, win.innerWidth - 8 - w));
    menu.style.left = left + 'px';
    if (up) {
      menu.style.top = Math.max(8, b.top - menu.offsetHeight) + 'px';
    } else {
      menu.style.top = Math.min(b.bottom, Math.max(8, win.innerHeight - 8 - menu.offsetHeight)) + 'px';
    }
  }
};
