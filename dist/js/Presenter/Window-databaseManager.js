// The server window #databaseManager. Here its "load" command: the login of a project file's own
// users before the file is opened (user and password; a saved login of a launch reopen logs in
// without showing the form).
//
// env: {application (the presenter, looked up when used), md5(text), error(text), trigger(name, args),
// nextFrame(fn)}.
function WindowDatabaseManager(env) {
  this.env = env;
  this.$el = null;
  this.params = null;
}

WindowDatabaseManager.NS = '.dbmanager';

WindowDatabaseManager.prototype.app = function () { return this.env.application; };

WindowDatabaseManager.prototype.assignWindow = function (element) {
  var $ = jQuery;
  var self = this;
  var row = function (label, $input) {
    return $('<label class="zm-db-row"></label>').append($('<span class="zm-db-label"></span>').text(_D(label)), $input);
  };
  this.$el = $(element).addClass('zm-db').empty().append(
    $('<form class="zm-db-form" autocomplete="off"></form>').append(
      row('Username', $('<input type="text" name="user" class="zm-db-user">')),
      row('Password', $('<input type="password" name="password" class="zm-db-password">')),
      $('<button type="submit" class="zm-db-submit" hidden></button>')),
    $('<div class="zm-db-status" hidden></div>').text(_D('Loading Project...')),
    $('<div class="zm-db-error" hidden></div>'));
  this.$el.dialog({
    autoOpen: false, modal: true, resizable: false, width: 'auto', minWidth: 360, closeOnEscape: true,
    dialogClass: 'zm-db-dialog',
    buttons: [
      { text: _D('Ok'), 'class': 'zm-db-ok', click: function () { self.submit(); } },
      { text: _D('Cancel'), 'class': 'zm-db-cancel', click: function () { self.hide(); } }
    ]
  });
  this.$el.on('submit' + WindowDatabaseManager.NS, 'form', function (e) {
    e.preventDefault();
    self.submit();
  });
};

WindowDatabaseManager.prototype.isOpen = function () {
  return !!(this.$el && this.$el.dialog('isOpen'));
};

// params: {command "load", project {projectName, projectPath}, json, download, reopen}.
WindowDatabaseManager.prototype.show = function (params) {
  params = params || {};
  if (params.command !== 'load') {
    console.warn('Server window: command ' + params.command + ' is not offered here');
    return;
  }
  this.params = params;
  var saved = params.reopen === true ? this.app().savedLoginFor(params.json) : undefined;
  if (saved) {
    this.login(saved.user, saved.password, true);
    return;
  }
  if (!this.$el) return;
  this.$el.find('.zm-db-user').val('admin');
  this.$el.find('.zm-db-password').val('');
  this.$el.find('.zm-db-error').attr('hidden', true).text('').removeAttr('title');
  var title = _D('Load');
  this.$el.dialog('option', 'title', title);
  this.$el.dialog('open');
  this.$el.find('.zm-db-user').trigger('focus');
};

WindowDatabaseManager.prototype.hide = function () {
  if (!this.$el) return;
  this.$el.find('.zm-db-error').attr('hidden', true).text('');
  if (this.isOpen()) this.$el.dialog('close');
};

WindowDatabaseManager.prototype.setBusy = function (busy) {
  if (!this.$el) return;
  this.$el.find('input').prop('disabled', busy);
  this.$el.find('.zm-db-status').attr('hidden', busy ? null : true);
};

WindowDatabaseManager.prototype.submit = function () {
  if (!this.params || !this.$el) return;
  var user = String(this.$el.find('.zm-db-user').val());
  var digest = String(this.env.md5(String(this.$el.find('.zm-db-password').val()))).toLowerCase();
  return this.login(user, digest, false);
};

// Checks the login against the file's users, then opens the file. A promise of true when it opened.
WindowDatabaseManager.prototype.login = function (user, digest, savedLogin) {
  var self = this;
  var params = this.params;
  var env = this.env;
  this.setBusy(true);
  if (savedLogin) env.trigger(Topics.EVENT_LOAD_BEGIN, [_D('Loading')]);
  return new Promise(function (resolve) {
    env.nextFrame(function () { setTimeout(resolve, 10); });
  }).then(function () {
    var app = self.app();
    var verdict = Presenter.checkLogin(params.json && params.json.Users, user, digest);
    self.hide();
    if (verdict !== 'ok') {
      env.error(verdict);
      return false;
    }
    if (!savedLogin) app.rememberProjectLogin(user, digest);
    return app.openLoggedIn({ project: params.project, download: params.download === true, user: user });
  }).catch(function (e) {
    console.error('Project login failed:', e);
    return false;
  }).then(function (opened) {
    if (savedLogin) env.trigger(Topics.EVENT_LOAD_END);
    setTimeout(function () { self.setBusy(false); }, 10);
    return opened;
  });
};

WindowDatabaseManager.prototype.destroy = function () {
  if (this.$el) this.$el.off(WindowDatabaseManager.NS).dialog('destroy').empty().removeClass('zm-db');
  this.$el = null;
};
