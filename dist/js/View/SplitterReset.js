// A double click on a layout's resizer puts its panel back to its default size; on a widget-suite
// splitter bar without collapse buttons it resets the neighbouring panes that have one.
var SplitterReset = (function () {
  var $ = window.jQuery;
  var NS = '.splitterreset';
  var firstSizes = {};

  function defaultOf(layout, panel) {
    var p = layout.get(panel);
    if (!p) return undefined;
    if (typeof p.defaultSize === 'function') return p.defaultSize();
    if (p.defaultSize !== undefined) return p.defaultSize;
    var key = layout.name + '/' + panel;
    return firstSizes[key];
  }

  // Sizes panels have when first rendered.
  function remember(layout) {
    layout.panels.forEach(function (p) {
      var key = layout.name + '/' + p.type;
      if (firstSizes[key] === undefined && p.type !== 'main') firstSizes[key] = p.size;
    });
  }

  function resetLayout(layout, panel) {
    var size = defaultOf(layout, panel);
    if (size === undefined) return false;
    layout.get(panel).size = size;
    layout.tmp.resize = { type: panel, diff_x: 0, diff_y: 0 };
    layout.resize();
    layout.tmp.resize = null;
    return true;
  }

  function onResizer(e) {
    var m = /^layout_(.+)_resizer_(left|right|top|bottom|preview)$/.exec(this.id || '');
    if (!m || !window.w2ui || !window.w2ui[m[1]]) return;
    resetLayout(window.w2ui[m[1]], m[2]);
  }

  function onSplitBar() {
    var $bar = $(this);
    if ($bar.find('.k-collapse-prev, .k-collapse-next, .k-expand-prev, .k-expand-next').length) return;
    var splitter = $bar.closest('.k-splitter').data('kendoSplitter');
    if (!splitter) return;
    [$bar.prev('.k-pane'), $bar.next('.k-pane')].forEach(function ($pane) {
      var opts = $pane.data('pane') || {};
      var size = typeof opts.defaultSize === 'function' ? opts.defaultSize() : opts.defaultSize;
      if (size !== undefined && String(size) !== String(opts.size)) splitter.size($pane, size);
    });
  }

  function start() {
    if (window.w2ui) Object.keys(window.w2ui).forEach(function (k) { if (window.w2ui[k].panels) remember(window.w2ui[k]); });
    $(document).on('dblclick' + NS, '.w2ui-resizer', onResizer)
      .on('dblclick' + NS, '.k-splitbar', onSplitBar);
  }

  function stop() { $(document).off(NS); }

  return { start: start, stop: stop, remember: remember, reset: resetLayout };
})();
