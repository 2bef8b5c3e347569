// One tooltip element for the whole page: titles and entries set with ZelTooltip.set. Content is
// markup, a node or a function of the hovered element giving one: callers escape outside text.
var ZelTooltip = (function () {
  var $ = window.jQuery;
  var NS = '.zeltooltip';
  var DELAY_MS = 500;
  var QUICK_MS = 600;
  var KEY = 'zelTooltip';
  var s = { el: null, target: null, shown: false, blocked: null, down: false, hiddenAt: 0, timer: null, observer: null };

  function tip() {
    if (!s.el) {
      s.el = $('<div class="zm-tooltip" role="tooltip">').hide().appendTo(document.body);
    }
    return s.el;
  }

  // The nearest element with a title or an entry (an entry's filter names the children it serves).
  function owner(el) {
    for (var n = el; n && n.nodeType === 1; n = n.parentNode) {
      if (n.hasAttribute('title') || n.hasAttribute('data-zm-title')) return { el: n, title: true };
      var entry = $.data(n, KEY);
      if (entry && (!entry.filter || $(el).closest(entry.filter, n).length)) {
        return { el: entry.filter ? $(el).closest(entry.filter, n)[0] : n, entry: entry };
      }
    }
    return null;
  }

  function contentOf(found) {
    if (found.title) return $('<span>').text(found.el.getAttribute('data-zm-title') || '')[0];
    var c = found.entry.content;
    return typeof c === 'function' ? c(found.el) : c;
  }

  function place(event) {
    var $t = tip();
    var r = s.target.el.getBoundingClientRect();
    var h = $t.outerHeight(), w = $t.outerWidth();
    var top = r.height <= 48 ? r.bottom + 4 : event.clientY + 20;
    if (top + h > window.innerHeight - 4) top = (r.height <= 48 ? r.top : event.clientY - 8) - 4 - h;
    var left = Math.max(4, Math.min(event.clientX - 8, window.innerWidth - w - 4));
    $t.css({ top: Math.max(4, top), left: left });
  }

  function fill() {
    var c = contentOf(s.target);
    var $t = tip().empty();
    if (c === undefined || c === null || c === '') return false;
    if (typeof c === 'string') $t.html(c);
    else $t.append(c);
    return $t.text().trim() !== '' || $t.children().length > 0;
  }

  function show(event) {
    if (!s.target || s.down || s.blocked === s.target.el || !document.contains(s.target.el)) return;
    if (!fill()) return;
    tip().show();
    place(event);
    s.shown = true;
  }

  function hide() {
    clearTimeout(s.timer);
    if (s.shown) s.hiddenAt = Date.now();
    s.shown = false;
    if (s.el) s.el.hide();
  }

  function release() {
    if (!s.target) return;
    var el = s.target.el;
    if (s.target.title && el.hasAttribute('data-zm-title')) {
      el.setAttribute('title', el.getAttribute('data-zm-title'));
      el.removeAttribute('data-zm-title');
    }
    if (s.observer) s.observer.disconnect();
    s.target = null;
  }

  function over(event) {
    var found = owner(event.target);
    if (s.target && found && found.el === s.target.el) return;
    hide();
    release();
    s.blocked = null;
    if (!found) return;
    s.target = found;
    if (found.title) {
      if (found.el.hasAttribute('title')) {
        found.el.setAttribute('data-zm-title', found.el.getAttribute('title'));
        found.el.removeAttribute('title');
      }
      // a title changed while hovered is taken over
      s.observer = new MutationObserver(function () {
        if (!s.target || s.target.el !== found.el || !found.el.hasAttribute('title')) return;
        found.el.setAttribute('data-zm-title', found.el.getAttribute('title'));
        found.el.removeAttribute('title');
        if (s.shown) fill();
      });
      s.observer.observe(found.el, { attributes: true, attributeFilter: ['title'] });
    }
    var quick = Date.now() - s.hiddenAt < QUICK_MS;
    if (quick) show(event);
    else s.timer = setTimeout(function () { show(event); }, DELAY_MS);
  }

  function out(event) {
    if (!s.target) return;
    var to = event.relatedTarget;
    if (to && s.target.el.contains(to)) return;
    hide();
    release();
    s.blocked = null;
  }

  function dismiss() {
    hide();
    if (s.target) s.blocked = s.target.el;
  }

  function start() {
    var $d = $(document);
    $d.on('mouseover' + NS, over).on('mouseout' + NS, out)
      .on('mousedown' + NS, function () { s.down = true; dismiss(); })
      .on('mouseup' + NS, function () { s.down = false; })
      .on('keydown' + NS + ' wheel' + NS + ' dragstart' + NS, dismiss);
    document.addEventListener('scroll', dismiss, true);
    $(window).on('blur' + NS, function () { hide(); });
    $d.on('mouseleave' + NS, function () { hide(); });
  }

  function stop() {
    $(document).off(NS);
    $(window).off(NS);
    document.removeEventListener('scroll', dismiss, true);
    hide();
    release();
  }

  // content: markup, a node, or a function of the hovered element; empty removes the entry.
  function set(elements, content, filter) {
    $(elements).each(function () {
      if (content === undefined || content === null || content === '') $.removeData(this, KEY);
      else $.data(this, KEY, { content: content, filter: filter });
    });
    if (s.target && s.shown && $(elements).filter(function () { return this === s.target.el; }).length) fill();
  }

  return { start: start, stop: stop, set: set, hide: hide, DELAY_MS: DELAY_MS };
})();
