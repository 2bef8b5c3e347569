// Keyword search over the icon lists: the keyword index of the UI language (English terms of
// assets/icons/keywords/en.json with the Italian and the UI language's translations), query words
// with their stems, a typo test, and the search field put above a panel bar of icon lists.
var ZelIconSearch = (function () {
  var FOLDER = 'assets/icons/keywords/';
  var SPLIT = /[\s\-_/]+/;
  var CJK = /[\u3400-\u9fff]/;

  // read(path) -> parsed JSON or undefined; language() -> UI language code; fill(list) fills lazy
  // icon lists; translate(text).
  var env = {
    read: function (p) { return window.jQuery && window.jQuery.getSyncJSON ? window.jQuery.getSyncJSON(p) : undefined; },
    language: function () {
      var d = window.application && window.application.Dictionary;
      return d ? d.getLanguage() : 'en';
    },
    fill: function (list) { if (window.View) window.View.fillIconsList(list); },
    translate: function (t) { return typeof window._D === 'function' ? window._D(t) : t; }
  };
  var index = null;
  var indexLanguage = null;

  function configure(options) {
    Object.keys(options || {}).forEach(function (k) { if (typeof options[k] === 'function') env[k] = options[k]; });
    index = null;
    indexLanguage = null;
  }

  function translate(text) { return env.translate(text) || text; }

  function normalize(text) {
    return window.ZelSearch ? window.ZelSearch.normalize(text) : String(text === undefined || text === null ? '' : text).toLowerCase();
  }

  function isPlainObject(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The keyword file of a language; {} when it is missing or not an object.
  function file(language) {
    var lang = String(language === undefined || language === null ? '' : language);
    if (!/^[A-Za-z]{2,3}(-[A-Za-z0-9]+)?$/.test(lang)) return {};
    var v;
    try { v = env.read(FOLDER + lang + '.json'); } catch (e) { v = undefined; }
    return isPlainObject(v) ? v : {};
  }

  function terms(text) {
    return String(text === undefined || text === null ? '' : text).split(/\s*,\s*/).map(function (t) { return t.trim(); })
      .filter(function (t) { return t !== ''; });
  }

  // icon key ("set|x,y", or an app icon's id) -> normalised keyword text, for the UI language.
  function load() {
    var lang = env.language() || 'en';
    if (index && indexLanguage === lang) return index;
    var base = file('en');
    var maps = [];
    ['it', lang].forEach(function (l) {
      if (l === 'en' || maps.some(function (m) { return m.lang === l; })) return;
      maps.push({ lang: l, map: file(l) });
    });
    var out = Object.create(null);
    Object.keys(base).forEach(function (setId) {
      var entries = base[setId];
      if (!isPlainObject(entries)) return;
      Object.keys(entries).forEach(function (key) {
        var list = terms(entries[key]);
        var words = list.slice();
        maps.forEach(function (m) {
          list.forEach(function (t) {
            if (Object.prototype.hasOwnProperty.call(m.map, t) && typeof m.map[t] === 'string') words.push(m.map[t]);
          });
        });
        var k = setId === 'pemu' ? key : setId + '|' + key;
        out[k] = normalize(words.join(' ').replace(/,/g, ' '));
      });
    });
    index = out;
    indexLanguage = lang;
    return index;
  }

  // A normalised query word and its stems.
  function similar(word) {
    var q = String(word);
    var out = [q];
    var add = function (w) { if (w !== '' && out.indexOf(w) < 0) out.push(w); };
    if (q.length >= 4 && q.charAt(q.length - 1) === 's') {
      add(/es$/.test(q) ? q.slice(0, -2) : q.slice(0, -1));
      add(q.slice(0, -1));
    }
    if (q.length >= 5 && /[aeio]$/.test(q)) add(q.slice(0, -1));
    return out;
  }

  // Edit distance of a and b, or max + 1 as soon as it must be above max.
  function distance(a, b, max) {
    a = String(a);
    b = String(b);
    if (Math.abs(a.length - b.length) > max) return max + 1;
    var prev = new Array(b.length + 1);
    var cur = new Array(b.length + 1);
    for (var j = 0; j <= b.length; j++) prev[j] = j;
    for (var i = 1; i <= a.length; i++) {
      cur[0] = i;
      var low = cur[0];
      for (j = 1; j <= b.length; j++) {
        var cost = a.charCodeAt(i - 1) === b.charCodeAt(j - 1) ? 0 : 1;
        cur[j] = Math.min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost);
        if (cur[j] < low) low = cur[j];
      }
      if (low > max) return max + 1;
      var t = prev; prev = cur; cur = t;
    }
    return prev[b.length] > max ? max + 1 : prev[b.length];
  }

  function allowance(word) {
    var n = String(word).length;
    return n >= 8 ? 2 : n >= 4 ? 1 : 0;
  }

  // Typo test: the word is within its allowance of the keyword's first letters or of the keyword.
  function near(word, keyword) {
    var max = allowance(word);
    if (max === 0) return false;
    word = String(word);
    keyword = String(keyword);
    return distance(word, keyword.slice(0, word.length), max) <= max || distance(word, keyword, max) <= max;
  }

  function splitWords(text) {
    return String(text === undefined || text === null ? '' : text).split(SPLIT).filter(function (w) { return w !== ''; });
  }

  // The query of a typed text: each word with its alternatives.
  function query(text) {
    return splitWords(normalize(text)).map(similar);
  }

  // Every query word met by some word of the text.
  function matches(text, q, fuzzy) {
    if (!q || !q.length) return false;
    var words = splitWords(text);
    return q.every(function (alternatives) {
      return words.some(function (w) {
        for (var i = 0; i < alternatives.length; i++) {
          var a = alternatives[i];
          if (w.lastIndexOf(a, 0) === 0) return true;
          if (CJK.test(a) && w.indexOf(a) >= 0) return true;
        }
        return !!fuzzy && near(alternatives[0], w);
      });
    });
  }

  // The keyword text of a set's cell (column, row), or of an app icon's id when the cell is not given.
  function keywords(id, column, row) {
    var idx = load();
    if (id === null || id === undefined) return '';
    var key = column !== null && column !== undefined && row !== null && row !== undefined ? id + '|' + column + ',' + row : String(id);
    return Object.prototype.hasOwnProperty.call(idx, key) ? idx[key] : '';
  }

  // The keyword text of an icon list item: its set's cell, or an app icon's id.
  function words(item) {
    return keywords(item.getAttribute('application-pan-id'), item.getAttribute('application-pan-icon-x'),
      item.getAttribute('application-pan-icon-y'));
  }

  // ---- the search field above a panel bar of icon lists ----

  function setsOf(list) {
    return Array.prototype.filter.call(list.children, function (el) { return el.tagName === 'LI'; });
  }

  function listOf(set) {
    return set.querySelector('[application-pan-id]:not(.zm-icon-item)');
  }

  function itemsOf(set) {
    return Array.prototype.slice.call(set.querySelectorAll('.zm-icon-item'));
  }

  function headerText(set) {
    var h = set.querySelector('.k-link, .zm-icons-set-header');
    return h ? h.textContent : '';
  }

  function isOpen(set) {
    return set.getAttribute('aria-expanded') === 'true' || set.classList.contains('k-state-active') ||
      set.classList.contains('k-expanded');
  }

  function setOpen($, list, set, open) {
    var bar = $(list).data('kendoPanelBar');
    if (bar) {
      if (open) bar.expand($(set), false);
      else bar.collapse($(set), false);
      return;
    }
    var body = listOf(set);
    set.setAttribute('aria-expanded', open ? 'true' : 'false');
    if (body) body.style.display = open ? '' : 'none';
  }

  // A search row above `list` (a panel bar of icon sets). Answers the input.
  function attach(list) {
    var doc = list.ownerDocument, win = doc.defaultView, $ = win.jQuery;
    var row = doc.createElement('div');
    row.className = 'zm-icon-search';
    var input = doc.createElement('input');
    input.type = 'text';
    input.placeholder = translate('Search...');
    var none = doc.createElement('span');
    none.className = 'zm-icon-search-none';
    none.textContent = translate('No results');
    none.hidden = true;
    row.appendChild(input);
    row.appendChild(none);
    list.parentNode.insertBefore(row, list);
    var opened = [];

    function run(text) {
      var q = query(text);
      var sets = setsOf(list);
      if (!q.length) {
        sets.forEach(function (s) {
          s.style.display = '';
          itemsOf(s).forEach(function (it) { it.style.display = ''; });
        });
        opened.forEach(function (s) { setOpen($, list, s, false); });
        opened = [];
        none.hidden = true;
        return;
      }
      env.fill(list);
      var hits = function (fuzzy) {
        var any = false;
        var found = sets.map(function (s) {
          var l = listOf(s);
          var name = normalize(headerText(s) + ' ' + (l && l.getAttribute('application-pan-name') || ''));
          var items = itemsOf(s);
          var whole = matches(name, q, fuzzy);
          var hit = items.map(function (it) { return whole || matches(words(it), q, fuzzy); });
          if (hit.some(Boolean)) any = true;
          return hit;
        });
        return any ? found : null;
      };
      var found = hits(false) || hits(true);
      sets.forEach(function (s, i) {
        var items = itemsOf(s);
        var hit = found ? found[i] : [];
        var n = 0;
        items.forEach(function (it, j) {
          var ok = !!hit[j];
          it.style.display = ok ? '' : 'none';
          if (ok) n++;
        });
        s.style.display = n ? '' : 'none';
        if (n && !isOpen(s)) {
          setOpen($, list, s, true);
          if (opened.indexOf(s) < 0) opened.push(s);
        }
      });
      none.hidden = !!found;
    }

    var field = win.ZelSearch.field(input, {
      delay: 150,
      translate: env.translate,
      onInput: run,
      onEnter: function (text) {
        run(text);
        var first = Array.prototype.filter.call(list.querySelectorAll('.zm-icon-item'), function (it) {
          return it.style.display !== 'none' && it.closest('li:not(.zm-icon-item)').style.display !== 'none';
        })[0];
        if (first) $(first).trigger('click');
      }
    });
    input.zelIconSearch = { run: run, destroy: function () { field.destroy(); if (row.parentNode) row.parentNode.removeChild(row); } };
    return input;
  }

  return {
    configure: configure, file: file, load: load, similar: similar, distance: distance, near: near,
    keywords: keywords, words: words, matches: matches, query: query, attach: attach
  };
})();
