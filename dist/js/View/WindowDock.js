// The dock of minimised widget-suite windows: title chips along the bottom-left, in the order the
// windows were minimised; a click on a chip's title bar restores its window.
var WindowDock = (function () {
  var $ = window.jQuery;
  var NS = '.windowdock';
  var EDGE = 8, GAP = 6, RESTORE_GUARD_MS = 500;
  var docked = [];
  var patched = false;

  function wrapperOf(w) { return w.wrapper; }

  function alive(w) {
    return w && w.element && document.contains(w.element[0]) && w.element.data('kendoWindow') === w && !!w._zmDocked;
  }

  function layout() {
    docked = docked.filter(alive);
    var x = EDGE;
    docked.forEach(function (w) {
      var $w = wrapperOf(w);
      $w.addClass('zm-docked').css({ position: 'fixed', left: x, bottom: EDGE, top: 'auto' });
      x += $w.outerWidth() + GAP;
    });
  }

  function dock(w) {
    if (w._zmDocked) return;
    var $w = wrapperOf(w);
    var off = $w.position();
    w._zmDocked = { left: off.left, top: off.top, draggable: w.options.draggable, modal: !!w.options.modal };
    if (w.dragging) w.dragging.destroy && w.dragging.destroy();
    w.options.draggable = false;
    if (w.options.modal) {
      w.options.modal = false;
      $('.k-overlay').hide();
    }
    docked.push(w);
    layout();
  }

  function undock(w) {
    var d = w._zmDocked;
    if (!d) return;
    w._zmDocked = null;
    docked = docked.filter(function (x) { return x !== w; });
    var $w = wrapperOf(w);
    $w.removeClass('zm-docked').css({ position: '', bottom: '', left: d.left, top: d.top });
    w.options.draggable = d.draggable;
    if (d.modal) {
      w.options.modal = true;
      $('.k-overlay').css('opacity', 0.5).show();
    }
    if (d.center) w.center();
    layout();
  }

  function restore(w) {
    w._zmRestoredAt = Date.now();
    w.restore();
    w.toFront();
  }

  // Hooks the widget suite's Window once: minimise docks, restore and close undock.
  function patch() {
    var K = window.kendo && window.kendo.ui && window.kendo.ui.Window;
    if (!K || patched) return;
    patched = true;
    var p = K.prototype;
    var minimize = p.minimize, restoreFn = p.restore, open = p.open, close = p.close, destroy = p.destroy,
      maximize = p.maximize, center = p.center;
    p.minimize = function () {
      var free = !this.options.isMinimized && !this.options.isMaximized;
      var r = minimize.apply(this, arguments);
      if (free) dock(this);
      return r;
    };
    p.restore = function () {
      var r = restoreFn.apply(this, arguments);
      undock(this);
      return r;
    };
    p.maximize = function () {
      if (this._zmRestoredAt && Date.now() - this._zmRestoredAt < RESTORE_GUARD_MS) return this;
      return maximize.apply(this, arguments);
    };
    p.center = function () {
      if (this._zmDocked) { this._zmDocked.center = true; return this; }
      return center.apply(this, arguments);
    };
    p.open = function () {
      if (this._zmDocked && this.options.visible !== false) restore(this);
      return open.apply(this, arguments);
    };
    p.close = function () {
      undock(this);
      return close.apply(this, arguments);
    };
    p.destroy = function () {
      undock(this);
      return destroy.apply(this, arguments);
    };
  }

  function start() {
    patch();
    $(window).on('resize' + NS, layout);
    $(document).on('click' + NS, '.zm-docked .k-window-titlebar', function (e) {
      if ($(e.target).closest('.k-window-actions, .k-window-action, button').length) return;
      var w = $(this).closest('.k-window').find('.k-window-content').data('kendoWindow');
      if (w) restore(w);
    });
  }

  function stop() {
    $(window).off(NS);
    $(document).off(NS);
  }

  return { start: start, stop: stop, layout: layout, get windows() { return docked.slice(); } };
})();
