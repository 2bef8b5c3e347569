// Tree search fields: matches every non-special component the filter accepts by its search score,
// then tree order; a navigation strip beside the field and a windowed list of the matches.
var ZelComponentSearch = {
  DELAY: 300,
  ROW_HEIGHT: 22,
  LIST_MARGIN_ROWS: 10,
  STORAGE_KEY: 'zmSearchResultsHidden',
  // a KNX group address being typed: "1.2.3", "1 2", "12-3-"
  KNX: /^\d{1,2}[.\s-](\d{1,2})?([.\s-]\d{0,3})?$/,

  variants: function (text) {
    var q = ZelSearch.normalize(text).trim();
    if (q === '') return [];
    var out = [q];
    if (this.KNX.test(q)) {
      var knx = q.replace(/[.\s-]/g, '/');
      if (out.indexOf(knx) < 0) out.push(knx);
    }
    return out;
  },

  // Matches under `root` as [{node, score}], best score first, then tree order.
  collect: function (root, text, filter) {
    var variants = this.variants(text), found = [], at = 0;
    if (variants.length === 0) return found;
    // the filter does not change during the walk
    var filtering = !!filter && filter.isActive();
    root.walk(function (n) {
      at++;
      var c = n.data;
      if (n === root || !c || typeof c.search !== 'function') return;
      var special = c.getParamVal('special');
      if (special !== undefined && special !== null && special !== '') return;
      var score = 0;
      try {
        if (filtering && !filter.accepts(c)) return;
        for (var i = 0; i < variants.length; i++) score = Math.max(score, Number(c.search(variants[i])) || 0);
      } catch (e) {
        return;
      }
      if (score > 0) found.push({ node: n, score: score, order: at });
    });
    found.sort(function (a, b) { return b.score - a.score || a.order - b.order; });
    return found;
  },

  // Group names from the top down to the node's own name, joined by " > ".
  pathOf: function (node, root) {
    var names = [];
    for (var n = node; n && n !== root && n.data; n = n.tParent) {
      var name = n.data.getParamVal('name');
      names.unshift(name === undefined || name === null || name === '' ? String(n.data.getType()) : String(name));
    }
    return names.join(' > ');
  },

  // options: root, filter, select(node) (selects it, opening its groups), afterSelect(node),
  // rowOf(node), translate(text), storage (local storage). Answers the field's controller.
  attach: function (input, options) {
    var doc = input.ownerDocument, win = doc.defaultView, $ = win.jQuery;
    var translate = options.translate || function (x) { return x; };
    var storage = options.storage || win.localStorage;
    var self = this;
    var s = { text: '', matches: [], index: -1, panel: null, rowHeight: this.ROW_HEIGHT };

    var field = ZelSearch.field(input, {
      delay: this.DELAY,
      translate: translate,
      onInput: function (text) { search(text); },
      onEnter: function (text, shift) {
        search(text);
        closeList(false);
        go(shift ? -1 : 1);
      }
    });

    var nav = doc.createElement('span');
    nav.className = 'zm-search-nav';
    nav.hidden = true;
    var count = doc.createElement('span');
    count.className = 'zm-search-count';
    var prev = self.button(doc, 'zm-search-prev', translate('Previous') + ' (Shift+Enter)', '\u2191');
    var next = self.button(doc, 'zm-search-next', translate('Next') + ' (Enter)', '\u2193');
    var listButton = self.button(doc, 'zm-search-list', translate('List'), '\u2261');
    nav.appendChild(count);
    nav.appendChild(prev);
    nav.appendChild(next);
    nav.appendChild(listButton);
    field.wrap.parentNode.insertBefore(nav, field.wrap.nextSibling);

    function listHidden() { return storage && storage.getItem(self.STORAGE_KEY) === '1'; }

    function search(text) {
      var q = ZelSearch.normalize(text).trim();
      if (q === s.text) return;
      s.text = q;
      s.index = -1;
      s.matches = q === '' ? [] : self.collect(options.root, q, options.filter).map(function (m) { return m.node; });
      showNav();
      if (q === '') { closeList(false); return; }
      if (s.matches.length > 0 && !listHidden()) openList();
      else if (s.panel) renderList(true);
    }

    function showNav() {
      var n = s.matches.length;
      nav.hidden = s.text === '';
      input.classList.toggle('zm-search-empty', s.text !== '' && n === 0);
      prev.disabled = next.disabled = n < 2;
      listButton.disabled = n === 0;
      listButton.classList.toggle('zm-search-list-off', listHidden());
      if (n === 0) { count.textContent = '0'; count.title = translate('No results'); }
      else if (s.index < 0) { count.textContent = String(n); count.title = ''; }
      else {
        count.textContent = (s.index + 1) + ' / ' + n;
        count.title = self.pathOf(s.matches[s.index], options.root);
      }
    }

    function go(step) {
      var n = s.matches.length;
      if (n === 0) return;
      if (s.index < 0) s.index = step > 0 ? 0 : n - 1;
      else s.index = ((s.index + step) % n + n) % n;
      goTo(s.index);
    }

    function goTo(i) {
      s.index = i;
      var node = s.matches[i];
      var inList = s.panel && s.panel.contains(doc.activeElement);
      options.select(node);
      if (options.afterSelect) options.afterSelect(node);
      if (inList) s.panel.focus({ preventScroll: true }); else input.focus({ preventScroll: true });
      showNav();
      if (s.panel) { keepVisible(i); renderList(false); }
      win.setTimeout(function () { centre(node); }, 120);
    }

    function centre(node) {
      var row = options.rowOf ? options.rowOf(node) : node.data.HTMLViewReference;
      if (!row || !row.isConnected) return;
      for (var el = row.parentElement; el && el !== doc.body; el = el.parentElement) {
        var o = win.getComputedStyle(el).overflowY;
        if (o !== 'auto' && o !== 'scroll') continue;
        var r = row.getBoundingClientRect(), b = el.getBoundingClientRect();
        var target = el.scrollTop + (r.top + r.height / 2) - (b.top + el.clientTop + el.clientHeight / 2);
        $(el).stop(true).animate({ scrollTop: Math.max(0, target) }, 250);
        return;
      }
    }

    // ---- result list ----

    function openList() {
      if (!s.panel) {
        var panel = doc.createElement('div');
        panel.className = 'zm-search-results';
        panel.tabIndex = -1;
        panel.setAttribute('role', 'listbox');
        var top = doc.createElement('div');
        top.className = 'zm-search-spacer';
        var rows = doc.createElement('div');
        rows.className = 'zm-search-rows';
        var bottom = doc.createElement('div');
        bottom.className = 'zm-search-spacer';
        panel.appendChild(top);
        panel.appendChild(rows);
        panel.appendChild(bottom);
        doc.body.appendChild(panel);
        s.panel = panel;
        $(panel).on('scroll.zmcsearch', function () { renderList(false); });
        $(panel).on('click.zmcsearch', '.zm-search-result', function () { goTo(this.zelIndex); });
        $(panel).on('keydown.zmcsearch', function (e) {
          if (e.key === 'ArrowDown' || e.key === 'ArrowUp') { e.preventDefault(); go(e.key === 'ArrowDown' ? 1 : -1); }
          else if (e.key === 'Escape') { e.preventDefault(); closeList(true); }
          else if (e.key === 'Tab') closeList(false);
          else if (e.key === 'Enter' && s.index >= 0) { e.preventDefault(); goTo(s.index); }
        });
        $(doc).on('mousedown.zmcsearch', function (e) {
          if (panel.contains(e.target) || field.wrap.contains(e.target) || nav.contains(e.target)) return;
          closeList(false);
        });
        $(win).on('resize.zmcsearch', function () { if (s.panel) place(); });
      }
      place();
      renderList(true);
    }

    function closeList(refocus) {
      if (!s.panel) return;
      $(doc).off('mousedown.zmcsearch');
      $(win).off('resize.zmcsearch');
      $(s.panel).off('.zmcsearch').remove();
      s.panel = null;
      if (refocus) input.focus();
    }

    function place() {
      var b = field.wrap.getBoundingClientRect();
      var p = s.panel;
      p.style.position = 'fixed';
      var width = Math.max(b.width + nav.getBoundingClientRect().width, 280);
      width = Math.min(width, win.innerWidth - 16);
      p.style.width = width + 'px';
      p.style.left = Math.max(8, Math.min(b.left, win.innerWidth - 8 - width)) + 'px';
      var top = b.bottom + 2;
      p.style.top = top + 'px';
      p.style.maxHeight = Math.max(60, win.innerHeight - 8 - top) + 'px';
    }

    function keepVisible(i) {
      var p = s.panel, h = s.rowHeight;
      if (i * h < p.scrollTop) p.scrollTop = i * h;
      else if ((i + 1) * h > p.scrollTop + p.clientHeight) p.scrollTop = (i + 1) * h - p.clientHeight;
    }

    function renderList(rebuild) {
      var p = s.panel;
      if (!p) return;
      var top = p.firstElementChild, rows = top.nextElementSibling, bottom = rows.nextElementSibling;
      var n = s.matches.length, h = s.rowHeight;
      var view = p.clientHeight || 10 * h;
      var from = Math.max(0, Math.floor(p.scrollTop / h) - self.LIST_MARGIN_ROWS);
      var to = Math.min(n, Math.ceil((p.scrollTop + view) / h) + self.LIST_MARGIN_ROWS);
      if (rebuild || rows.zelFrom !== from || rows.zelTo !== to) {
        rows.textContent = '';
        for (var i = from; i < to; i++) rows.appendChild(resultRow(i));
        rows.zelFrom = from;
        rows.zelTo = to;
        if (rows.firstElementChild) {
          var measured = rows.firstElementChild.getBoundingClientRect().height;
          if (measured > 0) s.rowHeight = measured;
        }
      } else {
        for (var el = rows.firstElementChild; el; el = el.nextElementSibling) el.classList.toggle('current', el.zelIndex === s.index);
      }
      top.style.height = from * s.rowHeight + 'px';
      bottom.style.height = Math.max(0, n - to) * s.rowHeight + 'px';
    }

    function resultRow(i) {
      var node = s.matches[i];
      var row = doc.createElement('div');
      row.className = 'zm-search-result' + (i === s.index ? ' current' : '');
      row.setAttribute('role', 'option');
      var uid = doc.createElement('span');
      uid.className = 'zm-search-result-uid';
      uid.textContent = String(node.data.UId);
      var path = doc.createElement('span');
      path.className = 'zm-search-result-path';
      path.textContent = self.pathOf(node, options.root);
      row.appendChild(uid);
      row.appendChild(path);
      row.zelIndex = i;
      return row;
    }

    $(input).on('keydown.zmcsearch', function (e) {
      if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
      if (s.text === '' || ZelSearch.normalize(input.value).trim() !== s.text) return;
      e.preventDefault();
      go(e.key === 'ArrowDown' ? 1 : -1);
    });
    $(prev).on('click.zmcsearch', function () { go(-1); });
    $(next).on('click.zmcsearch', function () { go(1); });
    $(listButton).on('click.zmcsearch', function () {
      var hide = s.panel !== null;
      if (storage) storage.setItem(self.STORAGE_KEY, hide ? '1' : '0');
      if (hide) closeList(false); else openList();
      showNav();
    });

    return {
      state: s,
      search: search,
      go: go,
      destroy: function () {
        closeList(false);
        $(input).off('.zmcsearch');
        $(nav).off('.zmcsearch').find('*').off('.zmcsearch');
        nav.parentNode.removeChild(nav);
        field.destroy();
      }
    };
  },

  button: function (doc, cls, title, glyph) {
    var b = doc.createElement('button');
    b.type = 'button';
    b.className = 'zm-search-button ' + cls;
    b.title = title;
    b.textContent = glyph;
    return b;
  }
};
