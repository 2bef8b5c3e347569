// The update window: the state of the update check, the download's progress and the buttons of the next step.
// It is drawn anew from the update's state record at every change; it cannot be closed while a download or an
// install runs.
// env: {update (the AppUpdate object), translate(text), confirmDiscard(action)}.
function WindowAppUpdate(env) {
  this.env = env || {};
  this.$el = null;
}

WindowAppUpdate.NS = '.appupdate';
// The window's texts, each through `translate`.
WindowAppUpdate.texts = function (translate) {
  return {
    checking: translate('Checking for updates...'), available: translate('A new version is available'),
    downloading: translate('Downloading...'), ready: translate('Ready to install'),
    installing: translate('Installing...'), upToDate: translate('Up to date'),
    checkFailed: translate('Update check failed'), title: translate('Update'), download: translate('Download'),
    'app-update-update': translate('Update'), 'app-update-install': translate('Install'),
    'app-update-abort': translate('Cancel'), retry: translate('Retry'), cancel: translate('Close')
  };
};
WindowAppUpdate.BUTTONS = ['app-update-update', 'app-update-install', 'app-update-abort', 'retry', 'cancel'];
WindowAppUpdate.MESSAGES = ['checking', 'available', 'downloading', 'ready', 'installing'];

// What the window shows for a state: {message, versions, versionsVisible, track, width, unknown, packages,
// buttons}; `u` is the update object, `t` the texts.
WindowAppUpdate.layout = function (u, t) {
  var d = u.data;
  var s = d.status;
  var available = u.updateAvailable();
  var newer = available && s !== 'checking' && s !== 'error';
  var installed = u.installedVersion();
  var versions = newer ? installed + ' \u2192 ' + d.latestVersion : installed;
  var offer = s === 'available' && available;
  return {
    message: s === 'error' ? (d.error || t.checkFailed) : (WindowAppUpdate.MESSAGES.indexOf(s) >= 0 ? t[s] : t.upToDate),
    versions: versions,
    versionsVisible: (s === 'idle' || newer) && versions !== '',
    track: s === 'downloading' || s === 'ready',
    width: d.progress < 0 ? 100 : Math.max(0, Math.min(100, Number(d.progress) || 0)),
    unknown: d.progress < 0,
    packages: offer && !u.canInstall() ? u.packages() : [],
    buttons: {
      'app-update-update': offer && u.canInstall(),
      'app-update-install': s === 'ready',
      'app-update-abort': s === 'downloading',
      retry: s === 'error',
      cancel: s !== 'downloading' && s !== 'installing'
    }
  };
};

WindowAppUpdate.prototype.words = function () {
  var env = this.env;
  return WindowAppUpdate.texts(function (text) { return env.translate ? env.translate(text) : text; });
};

WindowAppUpdate.prototype.assignWindow = function (element) {
  var self = this;
  var $ = jQuery;
  var u = this.env.update;
  if (!u) return;
  var $actions = $('<div class="app-update-actions">').append($('<span class="app-update-downloads">'));
  var t = this.words();
  WindowAppUpdate.BUTTONS.forEach(function (cls) {
    $actions.append($('<button type="button" class="ui-button ui-corner-all ui-widget">').addClass(cls).text(t[cls]));
  });
  this.$el = $(element).addClass('app-update').empty().append(
    $('<div class="app-update-message">'),
    $('<div class="app-update-versions">'),
    $('<div class="app-update-progress">').append($('<div class="app-update-progress-bar">')),
    $('<hr class="app-update-rule">'),
    $actions);
  this.$el.dialog({
    autoOpen: false, modal: false, resizable: false, closeOnEscape: true, width: 340, height: 'auto', minHeight: 80,
    dialogClass: 'app-update-dialog', title: t.title,
    beforeClose: function () { return !self.busy(); }
  });
  this.$el.on('click' + WindowAppUpdate.NS, '.retry', function () { u.retry(); })
    .on('click' + WindowAppUpdate.NS, '.app-update-update', function () { u.update(); })
    .on('click' + WindowAppUpdate.NS, '.app-update-abort', function () { u.cancel(); })
    .on('click' + WindowAppUpdate.NS, '.app-update-install', function () {
      var run = function () { u.install(); };
      if (self.env.confirmDiscard) self.env.confirmDiscard(run);
      else run();
    })
    .on('click' + WindowAppUpdate.NS, '.cancel', function () { self.hide(); })
    .on('click' + WindowAppUpdate.NS, '.app-update-package', function () { u.download($(this).data('url')); });
  this.listener = function () { self.render(); };
  u.onChange(this.listener);
  this.render();
};

WindowAppUpdate.prototype.busy = function () {
  var s = this.env.update ? this.env.update.data.status : '';
  return s === 'downloading' || s === 'installing';
};

WindowAppUpdate.prototype.isOpen = function () {
  return !!(this.$el && this.$el.dialog('isOpen'));
};

WindowAppUpdate.prototype.render = function () {
  if (!this.$el) return;
  var $ = jQuery;
  var self = this;
  var t = this.words();
  var l = WindowAppUpdate.layout(this.env.update, t);
  this.$el.find('.app-update-message').text(l.message).attr('title', l.message);
  this.$el.find('.app-update-versions').text(l.versions).attr('title', l.versions)
    .toggleClass('app-update-hidden', !l.versionsVisible);
  this.$el.find('.app-update-progress').toggleClass('app-update-hidden', !l.track);
  this.$el.find('.app-update-progress-bar').css('width', l.width + '%')
    .toggleClass('app-update-progress-unknown', l.unknown);
  var $downloads = this.$el.find('.app-update-downloads').empty();
  l.packages.forEach(function (p) {
    $downloads.append($('<button type="button" class="ui-button ui-corner-all ui-widget app-update-package">')
      .text(p.label || t.download).attr('title', t.download).data('url', p.url));
  });
  Object.keys(l.buttons).forEach(function (cls) {
    self.$el.find('.app-update-actions > .' + cls).toggle(l.buttons[cls]);
  });
  var $titleClose = this.$el.dialog('widget').find('.ui-dialog-titlebar-close');
  $titleClose.toggle(l.buttons.cancel);
};

// params: {check: true} checks again first (not while busy, nor with a package ready to install).
WindowAppUpdate.prototype.show = function (params) {
  if (!this.$el) return;
  var u = this.env.update;
  this.$el.dialog('option', 'title', this.words().title);
  if (params && params.check === true && !u.isBusy() && u.data.status !== 'ready') u.check();
  this.render();
  if (!this.isOpen()) this.$el.dialog('open');
  var $w = this.$el.dialog('widget');
  var top = Window.topZIndex($w);
  if ((parseInt($w.css('z-index'), 10) || 0) <= top) $w.css('z-index', top + 1);
};

WindowAppUpdate.prototype.hide = function () {
  if (this.isOpen()) this.$el.dialog('close');
};

WindowAppUpdate.prototype.destroy = function () {
  if (!this.$el) return;
  this.$el.off(WindowAppUpdate.NS).dialog('destroy').empty().removeClass('app-update');
  this.$el = null;
};
