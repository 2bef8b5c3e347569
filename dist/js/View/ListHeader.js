// Column titles of a row editor lined up with the cells of its first visible row. The titles are the
// paragraphs of the header above the list; the cells are the children of the first element of the
// row that has more than one visible child. With as many titles as cells, each title starts at its
// cell's left edge and takes its width; its text starts where the cell's first field or label text
// starts, or is centred over buttons and check boxes (and over a centred field). A title with the
// class "between" is centred in the gap between the contents of its neighbouring columns.
//
// `watch(header, list, options)` -> {align(), destroy()}; options: {window (the editor's widget-suite
// window, whose resize, maximise, restore and activation align again)}. Rows added or removed and a
// resize of the page window align again too.
var ListHeader = (function () {
  var NS = '.zmlistheader';
  var WINDOW_EVENTS = ['resize', 'maximize', 'restore', 'activate'];
  var CENTRED = 'button, input[type="checkbox"], input[type="radio"], .k-button, .zm-check';

  function visible(el) {
    return el.getClientRects().length > 0 && el.ownerDocument.defaultView.getComputedStyle(el).visibility !== 'hidden';
  }

  function visibleChildren(el) {
    return Array.prototype.filter.call(el.children, function (c) {
      return !c.classList.contains('zm-vrows-spacer') && !c.classList.contains('zm-vrows-parity') && visible(c);
    });
  }

  function firstRow(list) { return visibleChildren(list)[0]; }

  function cellsOf(row) {
    for (var el = row; el; ) {
      var kids = visibleChildren(el);
      if (kids.length > 1) return kids;
      if (kids.length === 0) return [];
      el = kids[0];
    }
    return [];
  }

  // The first field, control or text of a cell: {left, right, centred}.
  function contentOf(cell) {
    var win = cell.ownerDocument.defaultView;
    var box = cell.getBoundingClientRect();
    var field = cell.querySelector('input, select, textarea, button, label, .k-widget, .k-button, span, a');
    var centred = false, left = box.left, right = box.right;
    if (field && visible(field)) {
      var fb = field.getBoundingClientRect();
      left = fb.left;
      right = fb.right;
      centred = field.matches(CENTRED) || !!field.querySelector('input[type="checkbox"]') ||
        win.getComputedStyle(cell).textAlign === 'center';
    } else if (cell.firstChild && cell.firstChild.nodeType === 3) {
      var range = cell.ownerDocument.createRange();
      range.selectNodeContents(cell);
      var rb = range.getBoundingClientRect();
      if (rb.width > 0) { left = rb.left; right = rb.right; }
      centred = win.getComputedStyle(cell).textAlign === 'center';
    }
    return { left: left, right: right, centred: centred };
  }

  function place(title, left, width, padding, centred) {
    title.style.position = 'absolute';
    title.style.left = left + 'px';
    title.style.width = Math.max(0, width) + 'px';
    title.style.margin = '0';
    title.style.boxSizing = 'border-box';
    title.style.paddingLeft = centred ? '0' : Math.max(0, padding) + 'px';
    title.style.textAlign = centred ? 'center' : 'left';
    title.style.whiteSpace = 'nowrap';
    title.style.overflow = 'hidden';
    title.style.textOverflow = 'ellipsis';
  }

  function align(header, list) {
    var titles = Array.prototype.filter.call(header.children, function (c) { return c.tagName === 'P'; });
    var row = firstRow(list);
    if (!row || !titles.length) return false;
    var cells = cellsOf(row);
    var plain = titles.filter(function (t) { return !t.classList.contains('between'); });
    if (plain.length !== cells.length) return false;
    var hb = header.getBoundingClientRect();
    if (header.ownerDocument.defaultView.getComputedStyle(header).position === 'static') header.style.position = 'relative';
    var k = 0, tallest = 0;
    titles.forEach(function (t) {
      if (t.classList.contains('between')) {
        var prev = cells[k - 1], next = cells[k];
        if (!prev || !next) return;
        var a = contentOf(prev).right, b = contentOf(next).left;
        // the text's own width: a paragraph's box is as wide as the header
        var range = t.ownerDocument.createRange();
        range.selectNodeContents(t);
        var mid = (a + b) / 2, w = Math.max(Math.ceil(range.getBoundingClientRect().width), b - a);
        place(t, mid - w / 2 - hb.left, w, 0, true);
      } else {
        var cb = cells[k].getBoundingClientRect(), content = contentOf(cells[k]);
        place(t, cb.left - hb.left, cb.width, content.left - cb.left, content.centred);
        k++;
      }
      tallest = Math.max(tallest, t.getBoundingClientRect().height);
    });
    if (tallest > 0) header.style.minHeight = tallest + 'px';
    return true;
  }

  function watch(header, list, options) {
    options = options || {};
    header = header && header.jquery ? header[0] : header;
    list = list && list.jquery ? list[0] : list;
    var win = list.ownerDocument.defaultView, $ = win.jQuery;
    var handle;
    var run = function () { try { align(header, list); } catch (e) { console.error('column titles:', e); } };
    // a list taken out of the page drops its bindings at the next resize
    var resized = function () { if (list.isConnected === false) handle.destroy(); else run(); };
    var observer = typeof win.MutationObserver === 'function' ? new win.MutationObserver(run) : undefined;
    if (observer) observer.observe(list, { childList: true });
    $(win).on('resize' + NS, resized);
    var w = options.window;
    if (w && typeof w.bind === 'function') WINDOW_EVENTS.forEach(function (e) { w.bind(e, resized); });
    handle = {
      align: run,
      destroy: function () {
        if (observer) observer.disconnect();
        $(win).off('resize' + NS, resized);
        if (w && typeof w.unbind === 'function') WINDOW_EVENTS.forEach(function (e) { w.unbind(e, resized); });
      }
    };
    run();
    return handle;
  }

  return { watch: watch, align: align, cellsOf: cellsOf };
})();
