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

  // Matches under `root`, best score first, then tree order, as nodes; `scores`, when given, gets
  // their scores in the same order.
  collect: function (root, text, filter, scores) {
    var found = this.find(root, text, filter);
    if (scores) Array.prototype.push.apply(scores, found.scores);
    return found.nodes;
  },

  // The matches of `text` under `root`: {nodes, scores} best first, and what a later search needs to
  // narrow them. `previous`, the answer for a text that every variant of this one contains, is
  // narrowed instead of walking every component, as long as nothing changed since (the tree, a
  // component, a gateway's name, the filter, the skipped parameters).
  find: function (root, text, filter, previous) {
    var variants = this.variants(text);
    // seen: the places, in tree order, of the components a longer text may match: the matches, those
    // with an id holding the text and those looked at every time
    var found = { variants: variants, nodes: [], scores: [], narrowed: false, stamp: null, seen: null };
    if (variants.length === 0) return found;
    var ix = this.indexOf(root);
    var own = Component.prototype.search, skipped = Component.searchSkipped();
    var filtering = !!filter && filter.isActive();
    found.stamp = { index: ix, tree: Node.revision.tree, data: Node.revision.data, skipped: skipped, own: own,
      filter: filtering ? this.filterKey(filter) : '' };
    var nodes = ix.nodes, i;
    var queries = variants.map(function (v) {
      return { text: v, line: '\0' + v + '\0', partial: v.indexOf('/') > 0, gateways: new Map(), gateway: null, gatewayQuality: 0 };
    });
    // the kept texts are joined by NUL characters, which a query must not hold
    var kept = !variants.some(function (v) { return v.indexOf('\0') >= 0; });
    // narrowing: nothing changed since the last search checked the kept texts of its places, so they
    // are taken as they are
    var places = null;
    if (kept && this.narrows(previous, found)) {
      found.narrowed = true;
      places = previous.seen;
    }
    var count = places !== null ? places.length : nodes.length;
    // room for every place, so that the walk allocates nothing
    var seen = new Int32Array(count), at = new Int32Array(count), scores = new Float64Array(count), seenCount = 0, atCount = 0;
    for (var p = 0; p < count; p++) {
      i = places !== null ? places[p] : p;
      var e = places !== null ? ix.texts[i] : undefined, c;
      if (e === undefined || e === null) {
        c = nodes[i].data;
        if (!(c instanceof Component)) continue;
        e = c.search === own && kept ? this.textsAt(ix, i, c, skipped) : (ix.texts[i] = null);
        if (e !== null ? e.special : this.isSpecial(c)) continue;
      } else c = e.c;
      var score = 0, k, look = false;
      try {
        if (filtering && !filter.accepts(c)) continue;
        if (e !== null && e.idLine !== null) {
          look = e.loose;
          for (k = 0; k < queries.length && score < 1000; k++) {
            var query = queries[k], at0 = e.hay.indexOf(query.text);
            // not in any kept text: only the gateway's name may still match
            if (at0 < 0 && !e.loose && this.gatewayQuality(c, query) === 0) continue;
            if (at0 >= 0 && at0 < e.idLine.length) {
              look = true;
              if (e.idLine.indexOf(query.line, at0 - 1) >= 0) { score = 1000; break; }
            }
            score = Math.max(score, this.rank(c, e, query));
          }
        } else {
          look = true;
          for (k = 0; k < variants.length; k++) score = Math.max(score, Number(c.search(variants[k])) || 0);
        }
      } catch (err) {
        continue;
      }
      if (score > 0) { at[atCount] = i; scores[atCount++] = score; }
      if (score > 0 || look) seen[seenCount++] = i;
    }
    found.seen = seen.subarray(0, seenCount);
    scores = scores.subarray(0, atCount);
    var order = this.byScore(scores), out = new Array(atCount), outScores = new Array(atCount);
    for (i = 0; i < atCount; i++) {
      var o = order === null ? i : order[i];
      out[i] = nodes[at[o]];
      outScores[i] = scores[o];
    }
    found.nodes = out;
    found.scores = outScores;
    return found;
  },

  // The places of `scores` in the order of the matches: best score first, stable (the walk already
  // gave tree order); null when they are in that order already (one score).
  byScore: function (scores) {
    var distinct = [], i, k, out = [];
    for (i = 0; i < scores.length && distinct.length <= 16; i++) if (distinct.indexOf(scores[i]) < 0) distinct.push(scores[i]);
    if (distinct.length < 2) return null;
    if (distinct.length > 16) {
      // many different scores (a type's own search): sort the places instead
      for (i = 0; i < scores.length; i++) out.push(i);
      return out.sort(function (x, y) { return scores[y] - scores[x] || x - y; });
    }
    distinct.sort(function (x, y) { return y - x; });
    for (k = 0; k < distinct.length; k++) {
      for (i = 0; i < scores.length; i++) if (scores[i] === distinct[k]) out.push(i);
    }
    return out;
  },

  // Whether the matches of `previous` hold every match of `found`'s text: nothing changed since, and
  // each variant of the new text contains one of the earlier text's.
  narrows: function (previous, found) {
    if (!previous || !previous.stamp) return false;
    var a = previous.stamp, b = found.stamp;
    if (a.index !== b.index || a.tree !== b.tree || a.data !== b.data || a.skipped !== b.skipped || a.own !== b.own || a.filter !== b.filter) return false;
    return found.variants.every(function (v) {
      return previous.variants.some(function (p) { return v.indexOf(p) >= 0; });
    });
  },

  // The checked values of the filter as one text.
  filterKey: function (filter) {
    var s = filter.state;
    return Object.keys(s).sort().map(function (k) { return k + '\u0001' + Object.keys(s[k]).sort().join('\u0001'); }).join('\u0002');
  },

  // The nodes under a root in tree order with their kept texts; walked again when the tree changed.
  indexes: new WeakMap(),

  indexOf: function (root) {
    var ix = this.indexes.get(root);
    if (ix === undefined) {
      ix = { tree: -1, nodes: [], texts: [] };
      this.indexes.set(root, ix);
    }
    if (ix.tree !== Node.revision.tree) {
      var nodes = [];
      root.walk(function (n) { if (n !== root) nodes.push(n); });
      ix.nodes = nodes;
      ix.texts = new Array(nodes.length);
      ix.tree = Node.revision.tree;
    }
    return ix;
  },

  // Each component's search texts, normalised once and made again when the model reports a change of
  // it (Component.changed). Its ids, type and parameter object are compared as well, and nested values
  // (lists, objects), which may change inside, are matched afresh.
  texts: new WeakMap(),

  textsAt: function (ix, i, c, skipped) {
    var e = ix.texts[i];
    if (e === undefined || e === null || e.c !== c) {
      e = this.texts.get(c);
      if (e !== undefined) ix.texts[i] = e;
    }
    if (e === undefined || !this.stillTrue(e, c, skipped)) {
      e = this.makeTexts(c, c.m_Data, skipped);
      this.texts.set(c, e);
      ix.texts[i] = e;
    }
    return e;
  },

  stillTrue: function (e, c, skipped) {
    return e.revision === c.m_nRevision && e.d === c.m_Data && e.uid === c.UId && e.uuid === c.UUID && e.type === c.type &&
      e.skipped === skipped;
  },

  isSpecial: function (c) {
    var special = c.getParamVal('special');
    return special !== undefined && special !== null && special !== '';
  },

  makeTexts: function (c, d, skipped) {
    var norm = Component.normalise, has = Object.prototype.hasOwnProperty;
    var ids = [norm(c.UId)];
    if (c.UUID !== undefined) ids.push(norm(c.UUID));
    if (d.pemuComponentId !== undefined) ids.push(norm(d.pemuComponentId));
    if (d['knx/id'] !== undefined && d['knx/id'] !== null) ids.push(norm(d['knx/id']));
    var e = { c: c, d: d, revision: c.m_nRevision, uid: c.UId, uuid: c.UUID, type: c.type, skipped: skipped,
      special: this.isSpecial(c), idLine: ids.join('').indexOf('\0') < 0 ? '\0' + ids.join('\0') + '\0' : null, parts: [], nameValue: d.name, name: null, typeLive: false,
      rest: '', hay: null, nested: [], loose: false };
    // the type's text goes with the other parameters; any other value is matched afresh
    var rest = [], type = typeof c.type === 'string' || typeof c.type === 'number' ? norm(c.type) : null;
    if (type !== null && type.indexOf('\0') < 0) rest.push(type);
    else e.typeLive = c.type !== undefined;
    for (var k in d) {
      if (!has.call(d, k)) continue;
      var v = d[k];
      if (typeof v === 'string' && k.startsWith('knx/') && /^knx\/.*-address$/.test(k)) {
        var parts = norm(v).split(/[\s,;]+/);
        for (var p = 0; p < parts.length; p++) if (parts[p] !== '') e.parts.push(parts[p]);
      }
      if (skipped[k] === true) continue;
      if (v !== null && typeof v === 'object') { e.nested.push(k); continue; }
      if (typeof v === 'string' || typeof v === 'number') {
        var t = norm(v);
        if (t.indexOf('\0') >= 0) e.nested.push(k); else rest.push(t);
      }
    }
    if (typeof e.nameValue === 'string' || typeof e.nameValue === 'number') e.name = norm(e.nameValue);
    if (e.name !== null && e.name.indexOf('\0') >= 0) e.name = null;
    e.rest = '\0' + rest.join('\0') + '\0';
    // every kept text in one line, the ids first: a query in none of them is found by one look
    e.hay = e.idLine === null ? null : e.idLine + (e.name !== null ? e.name : '') + e.rest + e.parts.join('\0') + '\0';
    // what is matched afresh may change without the model knowing: such a component is always looked at
    // (an id holding a NUL character leaves the component to its own search)
    e.loose = e.typeLive || e.nested.length > 0 || (e.name === null && e.nameValue !== undefined) || e.idLine === null;
    return e;
  },

  // The component's rank for one query variant from its kept texts, as its own search answers it
  // below an exact id (1000, which `find` looks for): 500 an exact group address, 250/260 an address
  // it begins, 100 x the name's match, else 10 x the best match of its type, gateway name and other
  // parameters.
  rank: function (c, e, query) {
    var text = query.text;
    var address = 0;
    if (e.parts.length > 0) {
      if (e.parts.indexOf(text) >= 0) return 500;
      if (query.partial) {
        for (var p = 0; p < e.parts.length; p++) {
          var part = e.parts[p];
          if (part.indexOf(text) !== 0) continue;
          var s = (text.charAt(text.length - 1) === '/' || part.charAt(text.length) === '/') ? 260 : 250;
          if (s > address) address = s;
        }
      }
    }
    var q = 0;
    if (e.name !== null) q = e.name === text ? 3 : this.wordQuality(e.name, text, e.name.indexOf(text));
    else if (e.nameValue !== undefined) q = Component.matchQuality(e.nameValue, text);
    if (address !== 0 || q !== 0) return Math.max(address, 100 * q);

    var d = c.m_Data;
    q = this.quality(e.rest, query);
    if (q < 3 && e.typeLive) q = Math.max(q, Component.matchQuality(e.type, text));
    if (q < 3) q = Math.max(q, this.gatewayQuality(c, query));
    for (var k = 0; k < e.nested.length && q < 3; k++) q = Math.max(q, Component.matchQuality(d[e.nested[k]], text));
    return 10 * q;
  },

  // The match of the query in the name of the component's gateway, which may change without its
  // components: asked each search, once per gateway.
  gatewayQuality: function (c, query) {
    var d = c.m_Data, gw = d.gateway && d.gateway.data;
    if (!gw) return 0;
    if (gw !== query.gateway) {
      var g = query.gateways.get(gw);
      if (g === undefined) query.gateways.set(gw, g = Component.matchQuality(gw.getName(), query.text));
      query.gateway = gw;
      query.gatewayQuality = g;
    }
    return query.gatewayQuality;
  },

  // 3 when a text of `lines` (normalised texts, each between NUL characters) is the query, 2 when
  // the query begins a word of one, 1 anywhere, else 0.
  quality: function (lines, query) {
    var i = lines.indexOf(query.text);
    if (i < 0) return 0;
    return lines.indexOf(query.line) >= 0 ? 3 : this.wordQuality(lines, query.text, i);
  },

  // 2 when `text`, found at `i` (-1: not found), begins a word of `s`, 1 when it does not, else 0.
  wordQuality: function (s, text, i) {
    if (i < 0) return 0;
    for (; i >= 0; i = s.indexOf(text, i + 1)) {
      var ch = s.charCodeAt(i - 1);
      if (!((ch >= 97 && ch <= 122) || (ch >= 48 && ch <= 57))) return 2;
    }
    return 1;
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
    var s = { text: '', matches: [], found: null, index: -1, panel: null, rowHeight: this.ROW_HEIGHT };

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
      // a longer text narrows the last matches
      s.found = q === '' ? null : self.find(options.root, q, options.filter, s.found);
      s.matches = s.found ? s.found.nodes : [];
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
