// The question window: one question at a time; a new one replaces the open one, which counts as
// cancelled. Ok closes the window before its action runs, so the action may ask again.
function WindowConfirm() {
  this.$el = null;
  this.pending = null;
}

WindowConfirm.prototype.assignWindow = function (element) {
  var self = this;
  this.$el = jQuery(element).addClass('zm-confirm').empty().append('<div class="zm-confirm-message"></div>');
  this.$el.dialog({
    autoOpen: false, modal: false, resizable: false, closeOnEscape: true, minWidth: 250, width: 'auto',
    dialogClass: 'zm-confirm-dialog', title: _D('Message'),
    buttons: [
      { text: _D('Ok'), 'class': 'zm-confirm-ok', click: function () { self.answer(true); } },
      { text: _D('Cancel'), 'class': 'zm-confirm-cancel', click: function () { self.$el.dialog('close'); } }
    ],
    close: function () { self.settle(false); }
  });
};

WindowConfirm.prototype.isOpen = function () {
  return !!(this.$el && this.$el.dialog('isOpen'));
};

// params: {message (markup), okText, cancelText}; callback(true) on Ok, callback(false) on Cancel or close.
WindowConfirm.prototype.show = function (params, callback) {
  params = params || {};
  this.settle(false);
  this.pending = typeof callback === 'function' ? callback : function () {};
  var $w = this.$el.dialog('widget');
  $w.find('.zm-confirm-ok').text(params.okText || _D('Ok'));
  $w.find('.zm-confirm-cancel').text(params.cancelText || _D('Cancel'));
  this.$el.find('.zm-confirm-message')
    .html(params.message === undefined || params.message === null ? '' : String(params.message));
  if (!this.isOpen()) this.$el.dialog('open');
  var top = Window.topZIndex($w);
  if ((parseInt($w.css('z-index'), 10) || 0) <= top) $w.css('z-index', top + 1);
  $w.find('.zm-confirm-ok').trigger('focus');
};

WindowConfirm.prototype.hide = function () {
  if (this.isOpen()) this.$el.dialog('close');
};

WindowConfirm.prototype.answer = function (ok) {
  var action = this.pending;
  this.pending = null;
  this.$el.dialog('close');
  if (action) action(ok);
};

WindowConfirm.prototype.settle = function (ok) {
  var action = this.pending;
  this.pending = null;
  if (!action) return;
  try {
    action(ok);
  } catch (e) {
    console.error('question action failed:', e);
  }
};

WindowConfirm.prototype.destroy = function () {
  if (this.$el) this.$el.dialog('destroy').empty().removeClass('zm-confirm');
  this.$el = null;
  this.pending = null;
};
