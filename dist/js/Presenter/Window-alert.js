// The alert window: one message at a time (markup the caller built, outside text escaped by it), the
// others wait in order. It opens above every other window and keeps the focus while it is open.
function WindowAlert() {
  this.$el = null;
  this.queue = [];
  this.current = null;
}

WindowAlert.TITLES = { info: 'Info', warning: 'Warning', error: 'Error' };
WindowAlert.NS = '.zmalert';

WindowAlert.prototype.assignWindow = function (element) {
  var self = this;
  var $ = jQuery;
  this.$el = $(element).addClass('zm-alert').empty().append(
    $('<span class="zm-alert-icon ui-icon ui-icon-alert"></span>').hide(),
    $('<div class="zm-alert-message"></div>'));
  this.$el.dialog({
    autoOpen: false, modal: true, resizable: false, closeOnEscape: true, minWidth: 250, width: 'auto',
    dialogClass: 'zm-alert-dialog',
    buttons: [{ text: _D('Ok'), 'class': 'zm-alert-ok', click: function () { self.$el.dialog('close'); } }],
    close: function () { self.closed(); }
  });
  // While it is open, focus that leaves the window comes back to its button.
  $(document).on('focusin' + WindowAlert.NS, function (e) {
    if (!self.isOpen()) return;
    var dialog = self.$el.dialog('widget')[0];
    // after the turn: a focus change inside a focus handler is not always kept
    if (!dialog.contains(e.target)) setTimeout(function () { if (self.isOpen()) self.focusButton(); }, 0);
  });
  var pending = this.queue;
  this.queue = [];
  pending.forEach(function (m) { self.show(m.params, m.callback); });
};

WindowAlert.prototype.isOpen = function () {
  return !!(this.$el && this.$el.dialog('isOpen'));
};

// params: {message (markup), type "info" | "warning" | "error"}.
WindowAlert.prototype.show = function (params, callback) {
  params = params || {};
  if (!this.$el || this.current) {
    this.queue.push({ params: params, callback: callback });
    return;
  }
  var type = WindowAlert.TITLES[params.type] ? params.type : 'warning';
  this.current = { callback: callback };
  this.$el.find('.zm-alert-icon').toggle(type === 'warning');
  this.$el.find('.zm-alert-message').toggleClass('zm-alert-error', type === 'error')
    .html(params.message === undefined || params.message === null ? '' : String(params.message));
  this.$el.dialog('option', 'title', _D(WindowAlert.TITLES[type]));
  this.$el.dialog('open');
  this.raise();
  this.focusButton();
};

WindowAlert.prototype.hide = function () {
  if (this.isOpen()) this.$el.dialog('close');
};

WindowAlert.prototype.raise = function () {
  var $dialog = this.$el.dialog('widget');
  var $overlay = this.$el.dialog('instance').overlay || jQuery();
  var own = $dialog.add($overlay);
  var top = Window.topZIndex(own);
  if ((parseInt($dialog.css('z-index'), 10) || 0) > top + 1) return;
  $overlay.css('z-index', top + 1);
  $dialog.css('z-index', top + 2);
};

WindowAlert.prototype.focusButton = function () {
  this.$el.dialog('widget').find('.zm-alert-ok').trigger('focus');
};

WindowAlert.prototype.closed = function () {
  var current = this.current;
  this.current = null;
  this.$el.find('.zm-alert-message').empty().removeClass('zm-alert-error');
  this.$el.find('.zm-alert-icon').hide();
  if (current && typeof current.callback === 'function') {
    try {
      current.callback();
    } catch (e) {
      console.error('alert callback failed:', e);
    }
  }
  var next = this.queue.shift();
  if (next) this.show(next.params, next.callback);
};

WindowAlert.prototype.destroy = function () {
  jQuery(document).off(WindowAlert.NS);
  if (this.$el) this.$el.dialog('destroy').empty().removeClass('zm-alert');
  this.$el = null;
  this.queue = [];
  this.current = null;
};
