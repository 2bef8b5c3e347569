// The loader (progress) window: every `show` opens one more level, every `hide` closes one; a level
// that is never closed closes by itself after LEVEL_TIMEOUT_MS. Requests made before the window is
// built wait and are replayed in order. While a launch reopen runs it shows the reopen text instead.
//
// host: {abortLoading()} for the cancel button; the server object QT by default.
function WindowLoader(host) {
  this.host = host;
  this.$el = null;
  this.queue = [];
  this.level = 0;
  this.timeouts = [];
  this.reopenText = null;
}

WindowLoader.LEVEL_TIMEOUT_MS = 480000;
WindowLoader.NS = '.zmloader';

WindowLoader.prototype.assignWindow = function (element) {
  var self = this;
  var $ = jQuery;
  this.$el = $(element).addClass('zm-loader').empty().append(
    $('<div class="zm-loader-label"></div>').text(_D('Loading...')),
    $('<div class="zm-loader-spinner"></div>'),
    $('<div class="zm-loader-bar"><div class="zm-loader-bar-label"></div></div>'),
    $('<div class="zm-loader-message"></div>'),
    $('<div class="zm-loader-actions"></div>').append(
      $('<button type="button" class="zm-loader-cancel"></button>').text(_D('Cancel'))));
  this.$el.find('.zm-loader-bar').progressbar({ value: 0 });
  this.$el.dialog({
    autoOpen: false, modal: true, resizable: false, closeOnEscape: false, width: 500,
    dialogClass: 'zm-loader-dialog zm-no-titlebar', draggable: false,
    // a click on the window's own overlay closes it
    open: function () {
      var overlay = self.$el.dialog('instance').overlay;
      if (overlay) overlay.off(WindowLoader.NS).on('click' + WindowLoader.NS, function () { self.closeAll(); });
    }
  });
  this.$el.on('click' + WindowLoader.NS, '.zm-loader-cancel', function () {
    if (self.$el.hasClass('zm-loader-done')) {
      self.hide();
      return;
    }
    var host = self.host || window.QT;
    try {
      if (host) host.abortLoading();
    } catch (e) {
      console.error('abortLoading failed:', e);
    }
    self.hide();
  });
  var pending = this.queue;
  this.queue = [];
  pending.forEach(function (r) { self[r.op].apply(self, r.args); });
};

WindowLoader.prototype.isOpen = function () {
  return !!(this.$el && this.$el.dialog('isOpen'));
};

// params: {type "default" | "bar", message (markup, translated)}.
WindowLoader.prototype.show = function (params) {
  if (!this.$el) {
    this.queue.push({ op: 'show', args: [params] });
    return;
  }
  params = params || {};
  var bar = params.type === 'bar';
  var $el = this.$el;
  $el.removeClass('zm-loader-done').find('.zm-loader-cancel').text(_D('Cancel'));
  $el.find('.zm-loader-message').show();
  $el.find('.zm-loader-spinner').toggle(!bar);
  $el.find('.zm-loader-bar').toggle(bar);
  if (bar) this.progress(0);
  var message = params.message === undefined || params.message === null ? 'Wait' : String(params.message);
  this.paintReopen();
  if (this.reopenText === null) $el.find('.zm-loader-message').html(_D(message));
  this.level++;
  var self = this;
  var timer = { id: null };
  timer.id = setTimeout(function () {
    var i = self.timeouts.indexOf(timer);
    if (i < 0) return;
    self.timeouts.splice(i, 1);
    console.log('Loading close with timeout');
    self.closeLevel();
  }, WindowLoader.LEVEL_TIMEOUT_MS);
  this.timeouts.push(timer);
  if (!this.isOpen()) $el.dialog('open');
};

WindowLoader.prototype.hide = function () {
  if (!this.$el) {
    this.queue.push({ op: 'hide', args: [] });
    return;
  }
  var oldest = this.timeouts.shift();
  if (oldest) clearTimeout(oldest.id);
  this.closeLevel();
};

WindowLoader.prototype.closeLevel = function () {
  this.level--;
  if (this.level > 0) return;
  this.level = 0;
  if (this.isOpen()) this.$el.dialog('close');
  var self = this;
  setTimeout(function () {
    if (self.level === 0) self.endReopen();
  }, 0);
};

WindowLoader.prototype.closeAll = function () {
  this.timeouts.forEach(function (t) { clearTimeout(t.id); });
  this.timeouts = [];
  this.level = 1;
  this.closeLevel();
};

// The bar's value in percent; its label reads "Complete" at 100.
WindowLoader.prototype.progress = function (percent) {
  if (!this.$el) return;
  var v = Math.max(0, Math.min(100, Number(percent) || 0));
  this.$el.find('.zm-loader-bar').progressbar('value', v);
  this.$el.find('.zm-loader-bar-label').text(v >= 100 ? _D('Complete') : Math.round(v) + '%');
};

// Ends the work in place: the label shows the outcome, the spinner, bar and message hide, and the
// button reads "Close" and closes the level without aborting anything.
WindowLoader.prototype.finish = function (text) {
  if (!this.$el) return;
  this.label(text);
  this.$el.addClass('zm-loader-done').find('.zm-loader-spinner, .zm-loader-bar, .zm-loader-message').hide();
  this.$el.find('.zm-loader-cancel').text(_D('Close'));
};

// The label above the message; without a text the default one.
WindowLoader.prototype.label = function (text) {
  if (!this.$el || this.reopenText !== null) return;
  this.$el.find('.zm-loader-label').text(text === undefined || text === null ? _D('Loading...') : String(text));
};

WindowLoader.prototype.reopen = function (text) {
  this.reopenText = text === undefined || text === null ? '' : String(text);
  if (this.$el) this.paintReopen();
};

WindowLoader.prototype.isReopening = function () {
  return this.reopenText !== null;
};

WindowLoader.prototype.paintReopen = function () {
  if (this.reopenText === null) return;
  this.$el.addClass('zm-loader-reopen');
  this.$el.find('.zm-loader-label').text(_D('Opening last project...'));
  this.$el.find('.zm-loader-message').text(this.reopenText);
};

WindowLoader.prototype.endReopen = function () {
  this.reopenText = null;
  if (!this.$el) return;
  this.$el.removeClass('zm-loader-reopen');
  this.$el.find('.zm-loader-label').text(_D('Loading...'));
};

WindowLoader.prototype.destroy = function () {
  this.timeouts.forEach(function (t) { clearTimeout(t.id); });
  this.timeouts = [];
  if (this.$el) {
    this.$el.off(WindowLoader.NS).dialog('destroy').empty().removeClass('zm-loader zm-loader-reopen');
  }
  this.$el = null;
};
