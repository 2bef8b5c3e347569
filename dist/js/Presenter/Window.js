// The wrapper of one modal window of the page: the window's type object and the project node it works
// on. This classic-script `function Window` replaces the browser's own `window.Window` constructor on
// the page's global object; nothing in the page uses the browser's one.
function Window(type, id) {
  this.type = type;
  this.id = id;
  this.activeNode = undefined;
  if (!type) console.log('Window type: ' + id + " don't exist");
}

Window.prototype.show = function (node, params, callback, validate) {
  this.activeNode = node;
  this.bind();
  if (this.type) return this.type.show(params, callback, validate);
};

Window.prototype.hide = function () {
  if (this.type) this.type.hide();
  this.activeNode = undefined;
};

Window.prototype.setActiveNode = function (node) { this.activeNode = node; };
Window.prototype.getActiveNode = function () { return this.activeNode; };

// Binds the type to its page element (or the element of that id) once the document is ready; with
// `later`, a window made while the page loads is bound after the first paint of the main window instead,
// one window per task, or earlier when it is wanted (bind). A page without that element has no such window.
Window.prototype.assignWindow = function (element, later) {
  var type = this.type;
  // a type without a page element of its own has no assignWindow
  if (!type || typeof type.assignWindow !== 'function') return;
  this.element = element;
  this.unbound = true;
  if (later === true && document.readyState === 'loading') {
    Window.later.push(this);
    jQuery(Window.bindLater);
    return;
  }
  var self = this;
  jQuery(function () { self.bind(); });
};

// Binds the window now unless it is bound already or the document is still loading.
Window.prototype.bind = function () {
  if (!this.unbound || document.readyState === 'loading') return;
  this.unbound = false;
  var el = typeof this.element === 'string' ? document.getElementById(this.element) : this.element;
  if (el) this.type.assignWindow(el);
};

Window.later = [];
Window.bindScheduled = false;

// After the next paint (or 100 ms when no frame comes, as in a hidden window), the windows not yet bound,
// one per task, so the page answers input in between.
Window.bindLater = function () {
  if (Window.bindScheduled) return;
  Window.bindScheduled = true;
  var step = function () {
    var w = Window.later.shift();
    while (w && !w.unbound) w = Window.later.shift();
    if (!w) {
      Window.bindScheduled = false;
      return;
    }
    setTimeout(step, 0);
    w.bind();
  };
  var started = false;
  var start = function () {
    if (started) return;
    started = true;
    setTimeout(step, 0);
  };
  requestAnimationFrame(start);
  setTimeout(start, 100);
};

Window.prototype.isOpen = function () {
  if (this.unbound) return false;
  return !!(this.type && typeof this.type.isOpen === 'function' && this.type.isOpen());
};

// The highest z-index among the visible widget-suite windows and overlays and the dialogs, leaving
// out the elements in `except`.
Window.topZIndex = function (except) {
  var top = 0;
  jQuery('.k-window, .k-overlay, .ui-dialog, .ui-widget-overlay').each(function () {
    if (except && jQuery(except).is(this)) return;
    var $e = jQuery(this);
    if ($e.css('display') === 'none' || $e.css('visibility') === 'hidden') return;
    var z = parseInt($e.css('z-index'), 10);
    if (z > top) top = z;
  });
  return top;
};

// A jQuery UI dialog and its overlay above every other window (the widget suite's windows stack
// above jQuery UI's dialogs).
Window.raiseDialog = function ($d) {
  var $w = $d.dialog('widget');
  var $overlay = $d.dialog('instance').overlay || jQuery();
  var top = Window.topZIndex($w.add($overlay));
  $overlay.css('z-index', top + 1);
  $w.css('z-index', top + 2);
};
