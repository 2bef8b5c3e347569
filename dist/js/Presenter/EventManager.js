// The document events of the page ("app/load/begin", "app/error" ...) open the loader and the
// message windows; the message globals zelAlert, zelError, zelConfirm and zelAsk reach the same
// windows (the browser's own alert and confirm until they are built), and so do the widget suite's
// alert and confirm. It also installs the topic handlers (PubSub).
//
// env: {window, getWindow(id), preferences()}; the page's globals by default.
function EventManager(env) {
  env = env || {};
  var win = env.window || window;
  this.window = win;
  this.getWindow = env.getWindow || function (id) {
    var p = win.presenter;
    return p && p.windows && Object.prototype.hasOwnProperty.call(p.windows, id) ? p.windows[id] : undefined;
  };
  this.preferences = env.preferences || function () { return win.presenter && win.presenter.preferences; };
  this.saved = {};
  this.install();
}

EventManager.NS = '.events';
EventManager.GLOBALS = ['zelAlert', 'zelError', 'zelConfirm', 'zelAsk'];

EventManager.prototype.install = function () {
  var self = this;
  var win = this.window;
  var $ = win.jQuery;
  var ns = EventManager.NS;
  var alertOf = function (type) {
    return function (e, message, callback) { self.alert(message, callback, type); };
  };
  $(win.document)
    .on(Topics.EVENT_LOAD_BEGIN + ns, function (e, message, type) { self.loader('show', { message: message, type: type }); })
    .on(Topics.EVENT_LOAD_END + ns, function () { self.loader('hide'); })
    .on(Topics.EVENT_INFO + ns, alertOf('info'))
    .on(Topics.EVENT_WARNING + ns, alertOf('warning'))
    .on(Topics.EVENT_ERROR + ns, alertOf('error'));

  EventManager.GLOBALS.forEach(function (name) { self.saved[name] = win[name]; });
  win.zelAlert = function (text, callback, type) { self.alert(EventManager.plain(text), callback, type || 'warning', text); };
  win.zelError = function (text, callback) { self.alert(EventManager.plain(text), callback, 'error', text); };
  win.zelConfirm = function (text, okAction) {
    self.ask(EventManager.plain(text), {}, String(text)).done(function () { if (typeof okAction === 'function') okAction(); });
  };
  win.zelAsk = function (markup, options) { return self.ask(markup, options || {}); };

  var k = win.kendo;
  if (k) {
    this.saved.kendo = { alert: k.alert, confirm: k.confirm };
    k.alert = function (text) { self.alert(text, undefined, 'warning'); };
    k.confirm = function (text) { return self.ask(text, {}); };
  }

  PubSub.install({
    $: function () { return $; },
    document: function () { return win.document; },
    window: function () { return win; },
    model: function () { return win.model; },
    preferences: function () { return self.preferences(); },
    qt: function () { return win.QT; },
    translate: function () { return win._D; }
  });
};

EventManager.prototype.destroy = function () {
  var win = this.window;
  var $ = win.jQuery;
  $(win.document).off(EventManager.NS);
  var saved = this.saved;
  EventManager.GLOBALS.forEach(function (name) { win[name] = saved[name]; });
  if (saved.kendo && win.kendo) {
    win.kendo.alert = saved.kendo.alert;
    win.kendo.confirm = saved.kendo.confirm;
  }
  PubSub.uninstall();
};

// Plain text as markup: escaped, line breaks kept.
EventManager.plain = function (text) {
  var s = text === undefined || text === null ? '' : String(text);
  return pageUtils.escapeHtml(s).replace(/\r\n|\r|\n/g, '<br>');
};

// The window type when its page element is built, else undefined.
EventManager.prototype.built = function (id) {
  var w = this.getWindow(id);
  return w && w.type && w.type.$el ? w : undefined;
};

EventManager.prototype.loader = function (op, params) {
  var w = this.getWindow('loader');
  if (!w) return;
  if (op === 'show') w.show(undefined, params);
  else w.hide();
};

// markup: what the window shows; text: the browser's alert before the window exists.
EventManager.prototype.alert = function (markup, callback, type, text) {
  var w = this.built('alert');
  if (w) {
    w.show(undefined, { message: markup, type: type }, callback);
    return;
  }
  var nativeAlert = this.window.alert;
  if (typeof nativeAlert === 'function') nativeAlert.call(this.window, text !== undefined ? String(text) : EventManager.textOf(markup, this.window));
  if (typeof callback === 'function') callback();
};

// A promise done on Ok and failed on Cancel or close.
EventManager.prototype.ask = function (markup, options, text) {
  var d = this.window.jQuery.Deferred();
  var w = this.built('confirm');
  if (w) {
    w.show(undefined, { message: markup, okText: options.okText, cancelText: options.cancelText },
      function (ok) { if (ok) d.resolve(); else d.reject(); });
  } else if (this.window.confirm(text !== undefined ? text : EventManager.textOf(markup, this.window))) {
    d.resolve();
  } else {
    d.reject();
  }
  return d.promise();
};

EventManager.textOf = function (markup, win) {
  // an inert document: nothing in the markup loads or runs
  var div = win.document.implementation.createHTMLDocument('').createElement('div');
  div.innerHTML = markup === undefined || markup === null ? '' : String(markup);
  return div.textContent;
};
