// Long row editors (rules, actions, registers, component lists) built only near the view. A list of
// up to 40 rows is built whole; a longer one builds the rows near the visible part of its scrolling
// ancestor, with spacers standing for the rest and a hidden parity element that keeps the odd/even
// styling (`:nth-child`) of the whole list. The state lives on the list element until it is rendered
// again.
//
// `render(list, count, show, options)`: show(i) appends row i to the list (the editor's own builder);
// options: {scroller (the scrolling element, the list itself when it scrolls; else the nearest scrolling
// ancestor), window (for resize)}.
// `append(list)` builds the new last row; `update(list)` re-checks the built range; `indexOf(list, row)`
// gives a row's item index; `sortStart(list)` / `sortStop(list)` bracket a row being dragged;
// `destroy(list)` removes the rows and the bindings.
var VirtualRows = (function () {
  var WHOLE = 40;
  var FIRST_ESTIMATE = 40;
  var KEEP_ABOVE = 2.5;
  var KEEP_BELOW = 3.5;
  var BUILD_ABOVE = 1;
  var BUILD_BELOW = 2;
  var NS = '.zmvrows';
  var KEY = 'zelVirtualRows';

  function stateOf(list) { return list ? list[KEY] : undefined; }

  function isFiller(el) {
    return el.classList.contains('zm-vrows-spacer') || el.classList.contains('zm-vrows-parity');
  }

  function rowsOf(list) {
    return Array.prototype.filter.call(list.children, function (el) { return !isFiller(el); });
  }

  // A focused field inside `el` is blurred first, so its change handler saves what was typed.
  function blurInside(el) {
    var doc = el.ownerDocument, active = doc.activeElement;
    if (active && active !== doc.body && el.contains(active) && typeof active.blur === 'function') active.blur();
  }

  // Widgets first (the widget suite's, then jQuery's data and events), then the element.
  function removeRow(el, win) {
    blurInside(el);
    if (win.kendo && typeof win.kendo.destroy === 'function') {
      try { win.kendo.destroy(el); } catch (e) { /* a widget that fails to go still leaves with its row */ }
    }
    if (win.jQuery) win.jQuery(el).remove();
    else if (el.parentNode) el.parentNode.removeChild(el);
  }

  function clear(list, win) {
    Array.prototype.slice.call(list.children).forEach(function (el) {
      if (isFiller(el)) list.removeChild(el);
      else removeRow(el, win);
    });
  }

  function scrollingAncestor(list, win) {
    for (var el = list.parentElement; el; el = el.parentElement) {
      var oy = win.getComputedStyle(el).overflowY;
      if (oy === 'auto' || oy === 'scroll') return el;
    }
    return list.ownerDocument.scrollingElement || list.ownerDocument.documentElement;
  }

  function outerHeight(el, win) {
    var cs = win.getComputedStyle(el);
    var h = el.getBoundingClientRect().height;
    return h + (parseFloat(cs.marginTop) || 0) + (parseFloat(cs.marginBottom) || 0);
  }

  // The most common measured height, else the current estimate.
  function commonHeight(st) {
    var counts = Object.create(null), best = st.common, bestCount = 0;
    Object.keys(st.heights).forEach(function (i) {
      var h = Math.round(st.heights[i] * 100) / 100;
      counts[h] = (counts[h] || 0) + 1;
      if (counts[h] > bestCount) { bestCount = counts[h]; best = h; }
    });
    return best > 0 ? best : FIRST_ESTIMATE;
  }

  function heightOf(st, i) { return st.heights[i] !== undefined ? st.heights[i] : st.common; }

  function topOf(st, i) {
    var y = 0;
    for (var k = 0; k < i; k++) y += heightOf(st, k);
    return y;
  }

  // The index of the row at offset y from the list's top (clamped to the list).
  function indexAt(st, y) {
    var top = 0;
    for (var i = 0; i < st.count; i++) {
      var h = heightOf(st, i);
      if (top + h > y) return i;
      top += h;
    }
    return Math.max(0, st.count - 1);
  }

  // The view in list coordinates: {top, height}.
  function view(list, st) {
    var sc = st.scroller, doc = list.ownerDocument;
    // a list that scrolls itself: its rows start at its top padding edge
    if (sc === list) return { top: sc.scrollTop, height: sc.clientHeight };
    var page = sc === doc.scrollingElement || sc === doc.documentElement;
    var listTop = list.getBoundingClientRect().top;
    var scTop = page ? 0 : sc.getBoundingClientRect().top;
    var height = page ? (doc.defaultView.innerHeight || sc.clientHeight) : sc.clientHeight;
    return { top: scTop - listTop, height: height };
  }

  function measure(list, st) {
    var rows = rowsOf(list);
    rows.forEach(function (el, k) {
      var h = outerHeight(el, st.win);
      if (h > 0) st.heights[st.first + k] = h;
    });
    st.common = commonHeight(st);
  }

  function spacer(doc, tag, height) {
    var el = doc.createElement(tag);
    el.className = 'zm-vrows-spacer';
    el.setAttribute('aria-hidden', 'true');
    el.style.height = height + 'px';
    el.style.margin = '0';
    el.style.padding = '0';
    el.style.border = '0';
    return el;
  }

  // Builds rows first..last with their spacers; the first visible row keeps its place on screen.
  function build(list, st, first, last, anchor) {
    var doc = list.ownerDocument;
    var before = anchor !== undefined ? anchorTop(list, st, anchor) : undefined;
    clear(list, st.win);
    var tag = /^(UL|OL)$/.test(list.tagName) ? 'li' : list.tagName === 'TBODY' ? 'tr' : 'div';
    var top = spacer(doc, tag, topOf(st, first));
    list.appendChild(top);
    // Row i is child i + 1 of a whole list; here row `first` follows the spacer (child 2), so an
    // even first index needs one hidden element more to keep the parity.
    if (first % 2 === 0) {
      var parity = doc.createElement(tag);
      parity.className = 'zm-vrows-parity';
      parity.setAttribute('aria-hidden', 'true');
      parity.style.display = 'none';
      list.appendChild(parity);
    }
    st.first = first;
    st.last = first - 1;
    for (var i = first; i <= last; i++) { st.show(i); st.last = i; }
    list.appendChild(spacer(doc, tag, Math.max(0, topOf(st, st.count) - topOf(st, last + 1))));
    measure(list, st);
    // estimates may have changed: redo the spacers from the measured heights
    top.style.height = topOf(st, first) + 'px';
    list.lastChild.style.height = Math.max(0, topOf(st, st.count) - topOf(st, last + 1)) + 'px';
    if (before !== undefined) {
      var after = anchorTop(list, st, anchor);
      if (after !== undefined && after !== before) st.scroller.scrollTop += after - before;
    }
  }

  function anchorTop(list, st, index) {
    if (index < st.first || index > st.last) return undefined;
    var row = rowsOf(list)[index - st.first];
    return row ? row.getBoundingClientRect().top : undefined;
  }

  // The built range is kept while it covers the visible rows and stays within 2.5 viewport heights
  // above and 3.5 below the view's top; else one viewport above to two below the top are built.
  function check(list, st) {
    var estimate = st.common;
    var built = checkOnce(list, st);
    // rows measured at another height than estimated: once more with the measured estimate
    if (built && st.common !== estimate) checkOnce(list, st);
    return built;
  }

  function checkOnce(list, st) {
    if (!st.windowed || st.sorting) return false;
    if (st.count === 0) { clear(list, st.win); st.first = 0; st.last = -1; return true; }
    var v = view(list, st);
    var vh = v.height > 0 ? v.height : st.common * 10;
    var vFirst = indexAt(st, Math.max(0, v.top)), vLast = indexAt(st, Math.max(0, v.top + vh - 1));
    if (st.last >= st.first) {
      var top = topOf(st, st.first), bottom = topOf(st, st.last + 1);
      var covers = st.first <= vFirst && st.last >= vLast;
      var near = top >= v.top - KEEP_ABOVE * vh && bottom <= v.top + KEEP_BELOW * vh;
      if (covers && (near || (st.first === 0 && st.last === st.count - 1))) return false;
    }
    var first = indexAt(st, Math.max(0, v.top - BUILD_ABOVE * vh));
    var last = indexAt(st, Math.max(0, v.top + BUILD_BELOW * vh));
    var anchor = st.last >= st.first ? Math.max(vFirst, st.first) : undefined;
    if (anchor !== undefined && anchor > st.last) anchor = undefined;
    build(list, st, first, last, anchor);
    return true;
  }

  function render(list, count, show, options) {
    options = options || {};
    var old = stateOf(list);
    var win = list.ownerDocument.defaultView;
    if (old) unbind(list, old);
    var st = {
      count: Math.max(0, count | 0), show: show, win: win, first: 0, last: -1, heights: Object.create(null),
      common: old && old.common > 0 ? old.common : FIRST_ESTIMATE, sorting: false,
      scroller: options.scroller || scrollingAncestor(list, win), options: options
    };
    st.windowed = st.count > WHOLE;
    list[KEY] = st;
    // a windowed list keeps its height while it is rebuilt, so its scroller keeps its place
    var minHeight = list.style.minHeight;
    if (old && old.windowed && st.windowed) list.style.minHeight = list.getBoundingClientRect().height + 'px';
    clear(list, win);
    if (!st.windowed) {
      for (var i = 0; i < st.count; i++) { show(i); st.last = i; }
      return st;
    }
    // a list taken out of the page stops following its scroller
    st.onScroll = function () { if (list.isConnected === false) unbind(list, st); else check(list, st); };
    var target = st.scroller === list.ownerDocument.scrollingElement || st.scroller === list.ownerDocument.documentElement ? win : st.scroller;
    st.scrollTarget = target;
    win.jQuery(target).on('scroll' + NS, st.onScroll);
    win.jQuery(win).on('resize' + NS, st.onScroll);
    check(list, st);
    list.style.minHeight = minHeight;
    return st;
  }

  function unbind(list, st) {
    if (st.scrollTarget && st.win.jQuery) st.win.jQuery(st.scrollTarget).off('scroll' + NS, st.onScroll);
    if (st.onScroll && st.win.jQuery) st.win.jQuery(st.win).off('resize' + NS, st.onScroll);
  }

  function update(list) {
    var st = stateOf(list);
    return st ? check(list, st) : false;
  }

  function append(list) {
    var st = stateOf(list);
    if (!st) return;
    if (!st.windowed && st.count + 1 <= WHOLE) {
      st.count++;
      st.show(st.count - 1);
      st.last = st.count - 1;
      return;
    }
    render(list, st.count + 1, st.show, st.options);
    st = stateOf(list);
    // the list's end is brought to the bottom of the view (content below the list stays below it)
    var v = view(list, st), h = st.scroller === list ? list.scrollHeight : list.getBoundingClientRect().height;
    if (h > v.top + v.height) st.scroller.scrollTop += h - (v.top + v.height);
    check(list, st);
  }

  function indexOf(list, row) {
    var st = stateOf(list);
    var rows = rowsOf(list);
    var k = rows.indexOf(row);
    if (k < 0) return -1;
    return (st ? st.first : 0) + k;
  }

  function sortStart(list) {
    var st = stateOf(list);
    blurInside(list);
    if (st) st.sorting = true;
  }

  function sortStop(list) {
    var st = stateOf(list);
    if (!st) return;
    st.sorting = false;
    check(list, st);
  }

  function destroy(list) {
    var st = stateOf(list);
    if (st) unbind(list, st);
    clear(list, list.ownerDocument.defaultView);
    delete list[KEY];
  }

  return {
    WHOLE: WHOLE, render: render, update: update, append: append, indexOf: indexOf,
    sortStart: sortStart, sortStop: sortStop, destroy: destroy,
    range: function (list) { var st = stateOf(list); return st ? { first: st.first, last: st.last, count: st.count } : undefined; }
  };
})();
