// Server > Backup: lists the server's backups (download, remove), creates one, and restores one picked
// from the list or from this computer (copied to the folder the server names first). Running the
// script opens the wizard (`backup_wizard.current`).
var backup_wizard = (function () {
  'use strict';

  function BackupWizard(maintenance) {
    this.m = maintenance;
    this.$el = null;
    this.busy = false;
    this.closed = false;
    this.files = [];
    this.selection = null; // {local: bool, path}
  }

  BackupWizard.PLUGIN = 'backup';
  BackupWizard.FILTER = 'Tessaro Backups (*.tgz *.tar.gz)';
  BackupWizard.MISMATCH = 'MD5 file check failed! Please re-download the backup';
  BackupWizard.COPY_FAILED = 'Backup upload failed!';

  BackupWizard.baseName = function (path) {
    var parts = String(path).split('/');
    return parts[parts.length - 1];
  };

  BackupWizard.prototype.open = function () {
    var self = this;
    var m = this.m;
    var $ = m.env.$;
    var $content = $('<div></div>').append(
      $('<div class="zm-mt-note"></div>').text(m.tr('Upload a backup from this computer:')),
      $('<div class="zm-bk-local"></div>').append(
        $('<button type="button" class="zm-bk-select"></button>').text(m.tr('Select File...')),
        $('<span class="zm-bk-local-name"></span>')),
      $('<div class="zm-mt-note"></div>').text(m.tr('OR select a remote one:')),
      $('<ul class="zm-bk-list"></ul>'),
      $('<div class="zm-mt-status"></div>'));
    $content.on('click.backupWizard', '.zm-bk-select', function () { if (!self.busy) self.selectLocal(); });
    $content.on('click.backupWizard', '.zm-bk-list > li', function () { if (!self.busy) self.select(false, $(this).data('path')); });
    $content.on('click.backupWizard', '.zm-bk-download', function (e) {
      e.stopPropagation();
      if (!self.busy) self.download($(this).closest('li').data('path'));
    });
    $content.on('click.backupWizard', '.zm-bk-remove', function (e) {
      e.stopPropagation();
      if (!self.busy) self.remove($(this).closest('li').data('path'));
    });
    this.$el = m.dialog($content, {
      title: 'Restore', width: 480, cls: 'zm-backup',
      buttons: [
        { text: 'Create Backup', cls: 'zm-bk-create', click: function () { if (!self.busy) self.create(); } },
        { text: 'Restore', cls: 'zm-bk-restore', click: function () { if (!self.busy) self.restore(); } },
        { text: 'Cancel', cls: 'zm-bk-cancel', click: function () { self.close(); } }
      ],
      close: function () { self.closing(); }
    });
    this.list();
  };

  BackupWizard.prototype.button = function (cls) {
    return this.$el ? this.$el.closest('.ui-dialog').find('.' + cls) : this.m.env.$();
  };

  BackupWizard.prototype.status = function (text) {
    if (this.$el) this.$el.find('.zm-mt-status').text(text);
  };

  BackupWizard.prototype.wait = function (on) {
    this.busy = on;
    if (this.$el) this.$el.closest('.ui-dialog').toggleClass('zm-mt-busy', on);
  };

  BackupWizard.prototype.ask = function (cmd, args, onAnswer) {
    var self = this;
    this.wait(true);
    this.m.ask(BackupWizard.PLUGIN, cmd, args, function (message) {
      if (!self.closed) onAnswer.call(self, message);
    });
  };

  BackupWizard.prototype.list = function () {
    this.ask('get_list', {}, function (message) {
      this.wait(false);
      var error = message.error;
      if (error !== undefined && error !== null && String(error) !== '0') {
        this.m.env.alert(this.m.tr('Remote data error!'));
        this.show([]);
        return;
      }
      this.show(Array.isArray(message.files) ? message.files.filter(function (f) { return typeof f === 'string' && f; }) : []);
    });
  };

  BackupWizard.prototype.show = function (files) {
    var m = this.m;
    var $ = m.env.$;
    var self = this;
    this.files = files;
    if (this.selection && !this.selection.local && files.indexOf(this.selection.path) < 0) this.selection = null;
    var $list = this.$el.find('.zm-bk-list').empty();
    files.forEach(function (path) {
      var $li = $('<li></li>').data('path', path).toggleClass('zm-bk-selected', !!(self.selection && self.selection.path === path)).append(
        $('<span class="zm-bk-name"></span>').text(BackupWizard.baseName(path)),
        $('<button type="button" class="zm-bk-download"></button>').text(m.tr('Download')),
        $('<button type="button" class="zm-bk-remove"></button>').text(m.tr('Remove')));
      $list.append($li);
    });
  };

  BackupWizard.prototype.select = function (local, path) {
    var self = this;
    this.selection = path ? { local: local, path: String(path) } : null;
    var sel = this.selection;
    this.$el.find('.zm-bk-local-name').text(sel && sel.local ? BackupWizard.baseName(sel.path) : '');
    this.$el.find('.zm-bk-list > li').each(function () {
      var $li = self.m.env.$(this);
      $li.toggleClass('zm-bk-selected', !!(sel && !sel.local && $li.data('path') === sel.path));
    });
  };

  BackupWizard.prototype.selectLocal = function () {
    var self = this;
    var m = this.m;
    Promise.resolve(m.env.desk.getOpenFileName(m.tr('Choose Tessaro Backup to upload'), '', BackupWizard.FILTER)).then(function (path) {
      if (path && !self.closed) self.select(true, path);
    }, function (e) { console.error('backup: file dialog failed:', e); });
  };

  BackupWizard.prototype.create = function () {
    var $b = this.button('zm-bk-create');
    $b.text(this.m.tr('Creating...'));
    this.ask('create_backup', {}, function () {
      $b.text(this.m.tr('Create Backup'));
      this.list();
    });
  };

  BackupWizard.prototype.remove = function (path) {
    this.ask('delete_backup', { path: String(path) }, function () { this.list(); });
  };

  BackupWizard.prototype.download = function (remote) {
    var self = this;
    var m = this.m;
    this.wait(true);
    Promise.resolve(m.env.desk.getSaveFileName(m.tr('Choose where to save the Tessaro Backup file'), BackupWizard.baseName(remote),
      BackupWizard.FILTER)).then(function (path) {
      if (!path || self.closed) {
        self.wait(false);
        return;
      }
      var d = m.download(String(path), { title: 'Downloading backup', mismatch: BackupWizard.MISMATCH, status: function (t) { self.status(t); } });
      self.ask('download_backup', { path: String(remote) }, function (message) {
        if (d.take(message)) this.wait(false);
      });
    }, function (e) {
      console.error('backup: file dialog failed:', e);
      self.wait(false);
    });
  };

  BackupWizard.prototype.restore = function () {
    var sel = this.selection;
    if (!sel) return;
    this.button('zm-bk-restore').text(this.m.tr('Restoring...'));
    if (!sel.local) return this.restoreRemote(sel.path);
    this.ask('get_backup_path', {}, function (message) {
      var folder = message && typeof message.path === 'string' ? message.path : '';
      if (!folder) return this.failed('the server named no backup folder');
      this.copy(sel.path, folder + (folder.charAt(folder.length - 1) === '/' ? '' : '/') + BackupWizard.baseName(sel.path));
    });
  };

  // Copies the local file onto the server, then restores it once the copy completed.
  BackupWizard.prototype.copy = function (source, dest) {
    var self = this;
    var finished = false;
    var at = this.m.env.QT.zel.copyFile(source, dest, function (record) {
      var status = record && record.status;
      if (finished || self.closed || status === 'copy in progress' || status === 'MD5 verify') return;
      finished = true;
      if (status === 'complete') self.restoreRemote(dest);
      else self.failed(record && record.message ? record.message : String(status));
    });
    var now = '';
    try { now = JSON.parse(at).status; } catch (e) { now = at ? '' : 'no connection'; }
    if (!finished && (now === 'busy' || now === 'no connection')) {
      finished = true;
      this.failed(now);
    }
  };

  BackupWizard.prototype.restoreRemote = function (path) {
    this.ask('restore_backup', { path: String(path) }, function () {
      this.wait(false);
      this.m.env.QT.zel.disconnect();
      this.button('zm-bk-restore').text(this.m.tr('Restore'));
      this.close();
    });
  };

  BackupWizard.prototype.failed = function (why) {
    console.error('backup: restore failed: ' + why);
    this.wait(false);
    this.button('zm-bk-restore').text(this.m.tr('Restore'));
    this.m.env.error(this.m.tr(BackupWizard.COPY_FAILED) + '\n' + why);
  };

  BackupWizard.prototype.closing = function () {
    this.closed = true;
    this.$el = null;
    this.m.wizardClosed(this);
    this.m.send(BackupWizard.PLUGIN, 'stop_download', {});
  };

  BackupWizard.prototype.close = function () {
    if (this.$el) this.$el.dialog('close');
  };

  var maintenance = window.presenter && window.presenter.serverMaintenance;
  return { Wizard: BackupWizard, current: maintenance ? maintenance.openWizard(BackupWizard) : null };
})();
