// The server window's "upload" and "download": the project goes to the server as a project file with
// the server's logic stopped around it, or the server's project comes back, opens in place of the
// current one and is kept as "last_download.zel" for a launch reopen.
//
// opts: {window (the WindowDatabaseManager that submitted), env (its env: application, QT, desk,
// trigger, error, getWindow)}. Every run has a number; records, states and timers of an older run
// (one that was cancelled or replaced) are ignored.
function ServerTransfers(opts) {
  this.win = opts.window;
  this.env = opts.env || {};
  this.run = 0;
  this.uploading = false;
  this.reopening = false;
  this.levels = 0;
}

ServerTransfers.NS = '.databaseManagerUpload';
ServerTransfers.MD5_WAIT = 15000;
ServerTransfers.SERIAL_WAIT = 10000;
ServerTransfers.GUARDIAN_WAIT = 5000;
ServerTransfers.UPLOAD_HEARTBEAT = '180000';
ServerTransfers.STOP_LOGIC = '-stop mono | kill $(pidof mono)';
ServerTransfers.START_LOGIC = '-start mono';
ServerTransfers.UPLOAD_FILE = 'temp_upload.zel';
ServerTransfers.DOWNLOAD_FILE = 'temp_download.zel';
ServerTransfers.KEPT_DOWNLOAD = 'last_download.zel';
ServerTransfers.UNSET_MD5 = '0000000000000000';
ServerTransfers.PROJECT_DATA = '/data/project/project.data';
ServerTransfers.CLEAR_STATES = ['Connection State Try to connecting', 'Connecting'];
ServerTransfers.FAIL_STATES = ['Connection State Authentication Failed', 'Can Not Reach The Host', 'Authentication failed',
  'Socket error', 'Connection State Socket operation timed out'];

ServerTransfers.prototype.QT = function () { return this.env.QT || window.QT; };
ServerTransfers.prototype.desk = function () { return this.env.desk || window.zelDesk; };
ServerTransfers.prototype.app = function () { return this.env.application || window.application; };
ServerTransfers.prototype.keys = function () { return this.win.keys(); };
ServerTransfers.prototype.loader = function () { return this.win.loader(); };

ServerTransfers.prototype.dataPath = function (name) {
  return String(this.QT().applicationPath()) + '/data/' + name;
};

// The state text of a connection callback (a JSON text is read first).
ServerTransfers.stateText = function (state) {
  if (typeof state === 'string') {
    try { state = JSON.parse(state); } catch (e) { state = { connection: state }; }
  }
  return state && state.connection !== undefined && state.connection !== null ? String(state.connection) : '';
};

// ---- the progress window ---------------------------------------------------------------------

ServerTransfers.prototype.begin = function (message, type) {
  this.levels++;
  this.env.trigger(Topics.EVENT_LOAD_BEGIN, type ? [_D(message), type] : [_D(message)]);
};

ServerTransfers.prototype.end = function () {
  if (this.levels <= 0) return;
  this.levels--;
  this.env.trigger(Topics.EVENT_LOAD_END);
};

// Closes every level this transfer opened.
ServerTransfers.prototype.endAll = function () {
  while (this.levels > 0) this.end();
};

ServerTransfers.prototype.label = function (text) { this.win.label(text); };

ServerTransfers.prototype.bar = function (percent) {
  var l = this.loader();
  if (l) l.progress(percent);
};

// One message for a failed transfer: its (translated) title, then the host's reason on a line of its own.
ServerTransfers.failure = function (title, record) {
  var info = record && record.GetInfo !== undefined && record.GetInfo !== null ? String(record.GetInfo).trim() : '';
  return title + (info ? '\n' + info : '');
};

ServerTransfers.percent = function (record) {
  var n = parseInt(record && record.GetPercentage, 10);
  return isNaN(n) ? 0 : n;
};

// ---- connection ------------------------------------------------------------------------------

// Drops the connection, and brings back the one there was before the transfer when asked to.
ServerTransfers.prototype.restoreConnection = function (reconnect) {
  var QT = this.QT();
  var keys = this.keys();
  QT.zel.disconnect();
  if (reconnect) QT.zel.connect();
  keys.bWasConnect = false;
};

// Sends a guardian command and calls next once the server answered it (or after GUARDIAN_WAIT).
ServerTransfers.prototype.guardian = function (command, next) {
  var desk = this.desk();
  var done = false;
  var go = function () {
    if (done) return;
    done = true;
    clearTimeout(timer);
    if (typeof next === 'function') next();
  };
  var timer = setTimeout(go, ServerTransfers.GUARDIAN_WAIT);
  if (!desk || desk.ZELIsConnected() !== 'true') return go();
  try {
    desk.ZELGuardian(command, function () { console.log('Guardian ' + command + ': done'); go(); });
  } catch (e) {
    console.error('Guardian ' + command + ' failed:', e);
    go();
  }
};

// ---- upload ----------------------------------------------------------------------------------

ServerTransfers.prototype.bindCancel = function (run) {
  var self = this;
  var l = this.loader();
  if (!l) return;
  l.$el.find('.zm-loader-cancel').off(ServerTransfers.NS).on('click' + ServerTransfers.NS, function (e) {
    // the loader's own handler would disconnect once more, after the reconnect below
    e.stopPropagation();
    self.cancelUpload(run);
  });
};

ServerTransfers.prototype.unbindCancel = function () {
  var l = this.loader();
  if (l) l.$el.find('.zm-loader-cancel').off(ServerTransfers.NS);
};

// The loader's "Cancel" during an upload: the logic starts again, the earlier connection comes back.
ServerTransfers.prototype.cancelUpload = function (run) {
  if (run !== this.run) return;
  var self = this;
  this.abandon();
  var was = this.keys().bWasConnect === true;
  this.guardian(ServerTransfers.START_LOGIC, function () { self.restoreConnection(was); });
};

// login: {address, port, user, password} from the submitted form.
ServerTransfers.prototype.upload = function (login) {
  if (this.uploading) return;
  var self = this;
  var QT = this.QT();
  var win = this.win;
  var run = ++this.run;
  this.uploading = true;
  this.levels = 0;
  this.begin('Connecting');
  this.label('Uploading to server...');
  this.keys().bWasConnect = QT.zel.isConnect() === true;
  this.bindCancel(run);
  this.connect(run, login, function (text, ready) {
    self.end();
    win.setError(text);
    if (ready) return;
    self.abandon();
    QT.zel.disconnect();
  }, function () {
    win.connectionHistoryAdd();
    self.uploadSave(run);
  });
};

// Connects for a transfer of run `run`: connecting states clear the window's error; a failure calls
// onFail(text, ready) (ready: the connection had been ready before); the first "Connection Ready" calls onReady.
ServerTransfers.prototype.connect = function (run, login, onFail, onReady) {
  var self = this;
  var win = this.win;
  var ready = false;
  this.QT().zel.connect(login.address, login.port, login.user, login.password, function (state) {
    if (run !== self.run) return;
    var text = ServerTransfers.stateText(state);
    if (ServerTransfers.CLEAR_STATES.indexOf(text) >= 0) {
      win.setError('');
    } else if (ServerTransfers.FAIL_STATES.indexOf(text) >= 0) {
      onFail(text, ready);
    } else if (text === 'Connection Ready' && !ready) {
      ready = true;
      onReady();
    } else if (text === 'Connection Ready' && self.readyAgain) {
      var again = self.readyAgain;
      self.readyAgain = null;
      again();
    }
  });
};

ServerTransfers.prototype.uploadSave = function (run) {
  var self = this;
  var app = this.app();
  var path = this.dataPath(ServerTransfers.UPLOAD_FILE);
  var saved;
  try {
    saved = app.saveProject(path, false);
  } catch (e) {
    console.error('Upload save failed:', e);
    saved = undefined;
  }
  this.end();
  this.win.hide();
  if (!saved) {
    this.abandon();
    this.QT().zel.disconnect();
    return;
  }
  this.begin('Checking');
  var keys = this.keys();
  if (!keys['project/md5']) keys['project/md5'] = ServerTransfers.UNSET_MD5;
  var checked = false;
  var next = function (md5) {
    if (checked || run !== self.run) return;
    checked = true;
    clearTimeout(timer);
    self.end();
    var mine = String(keys['project/md5']).toLowerCase();
    if (md5 === undefined) console.log('Server database MD5: no answer');
    else console.log('Server database MD5 ' + md5 + (String(md5).trim().toLowerCase() === mine ? ' equals' : ' differs from') + ' the project ' + mine);
    self.uploadSend(run, path);
  };
  var timer = setTimeout(function () { next(undefined); }, ServerTransfers.MD5_WAIT);
  try {
    this.QT().zel.ZELDatabaseMD5(function (md5) { next(md5 === undefined || md5 === null ? '' : String(md5)); });
  } catch (e) {
    console.error('Server database MD5 failed:', e);
  }
};

ServerTransfers.prototype.uploadSend = function (run, path) {
  var self = this;
  var QT = this.QT();
  this.begin('Uploading', 'bar');
  window.heartbeattimeout = QT.zel.ZELGetHeartBeatTimeOut();
  QT.zel.ZELSetHeartBeatTimeOut(ServerTransfers.UPLOAD_HEARTBEAT);
  QT.ZELGuardian(ServerTransfers.STOP_LOGIC);
  var optimizing = false;
  var ended = false;
  var onRecord = function (r) {
    if (ended || run !== self.run || !r) return;
    self.bar(ServerTransfers.percent(r));
    if (!optimizing && String(r.GetPercentage) === '100' && String(r.IsEnd) !== 'true') {
      optimizing = true;
      self.bar(100);
      self.begin('Optimizing', 'bar');
    }
    if (String(r.IsEnd) !== 'true') return;
    ended = true;
    self.uploadEnd(run, path, r);
  };
  var answer = QT.zel.upload(path, onRecord);
  // The desktop object starts nothing while the connection is down.
  if (answer === 'Not Ready') onRecord({ GetPercentage: '0', IsEnd: 'true', GetError: 1, GetInfo: 'Not Ready', status: 'error' });
};

ServerTransfers.prototype.uploadEnd = function (run, path, r) {
  var self = this;
  var QT = this.QT();
  var env = this.env;
  this.unbindCancel();
  this.label();
  var desk = this.desk();
  var up = desk.ZELIsConnected() === 'true';
  if (up) QT.ZELGuardian(ServerTransfers.START_LOGIC);
  this.endAll();
  QT.deleteAbsoluteFile(path);
  if (Number(r.GetError) > 0 || r.status === 'error') env.error(ServerTransfers.failure(_D('Upload error'), r));
  if (up) return this.uploadDisconnect(run);
  // the connection dropped while the logic was stopped: it is started again once the connection is back
  var wait = setTimeout(function () {
    self.readyAgain = null;
    self.uploadDisconnect(run);
  }, ServerTransfers.SERIAL_WAIT);
  this.readyAgain = function () {
    clearTimeout(wait);
    if (run !== self.run) return;
    self.guardian(ServerTransfers.START_LOGIC, function () { self.uploadDisconnect(run); });
  };
};

// The end of an upload: one disconnect, after the server serial's answer or SERIAL_WAIT.
ServerTransfers.prototype.uploadDisconnect = function (run) {
  var self = this;
  var once = false;
  var disconnect = function () {
    if (once || run !== self.run) return;
    once = true;
    clearTimeout(timer);
    self.uploading = false;
    self.restoreConnection(self.keys().bWasConnect === true);
  };
  var timer = setTimeout(disconnect, ServerTransfers.SERIAL_WAIT);
  try {
    this.desk().ZELSerial(function (serial) {
      if (run === self.run) window.zelserial = serial;
      disconnect();
    });
  } catch (e) {
    console.error('Server serial failed:', e);
  }
};

// ---- download --------------------------------------------------------------------------------

// login: {address, port, user, password}; params: the server window's parameters (reopen, server).
ServerTransfers.prototype.download = function (login, params) {
  var self = this;
  var QT = this.QT();
  var win = this.win;
  var run = ++this.run;
  var reopen = !!(params && params.reopen === true && win.autoSubmit);
  this.levels = 0;
  // a launch reopen's own level ("Opening last project...") closes with the transfer
  if (reopen) this.levels++;
  this.reopening = reopen;
  this.begin('Connecting');
  this.keys().bWasConnect = QT.zel.isConnect() === true;
  if (!reopen) this.label('Downloading from server...');
  this.connect(run, login, function (text, ready) {
    if (ready) return;
    self.abandon();
    QT.zel.disconnect();
    if (!win.autoSubmit) {
      win.setError(text);
      return;
    }
    win.autoSubmit = false;
    if (/authentication/i.test(text) || !self.app().reopenKeptProject()) {
      win.open();
      win.setError(text);
    }
  }, function () {
    win.autoSubmit = false;
    win.connectionHistoryAdd();
    self.downloadAsk(run, login);
  });
};

ServerTransfers.prototype.downloadAsk = function (run, login) {
  var self = this;
  var was = this.keys().bWasConnect === true;
  this.end();
  this.win.hide();
  this.app().confirmDiscard(function () {
    if (run === self.run) self.downloadReceive(run, login);
  }, function () {
    if (run !== self.run) return;
    self.abandon();
    self.restoreConnection(was);
  });
};

ServerTransfers.prototype.downloadReceive = function (run, login) {
  var self = this;
  var QT = this.QT();
  var path = this.dataPath(ServerTransfers.DOWNLOAD_FILE);
  var serial = this.win.connectionParam ? this.win.connectionParam.serial : '';
  this.app().newProject();
  this.begin('Downloading', 'bar');
  // the progress window closed while the question was open, and took its label back
  if (!this.reopening) this.label('Downloading from server...');
  var ended = false;
  var onRecord = function (r) {
    if (ended || run !== self.run || !r) return;
    self.bar(ServerTransfers.percent(r));
    if (String(r.IsEnd) !== 'true') return;
    ended = true;
    self.downloadEnd(run, path, r, { address: login.address, port: login.port, user: login.user, password: login.password, serial: serial });
  };
  var answer = QT.zel.download(path, onRecord);
  if (answer === 'Not Ready') onRecord({ GetPercentage: '0', IsEnd: 'true', GetError: 1, GetInfo: 'Not Ready', status: 'error' });
};

ServerTransfers.prototype.downloadEnd = function (run, path, r, login) {
  var env = this.env;
  var QT = this.QT();
  var app = this.app();
  var desk = this.desk();
  try {
    desk.ZELUploadDownloadDone();
  } catch (e) {
    console.error('ZELUploadDownloadDone failed:', e);
  }
  var prefs = app.prefs();
  this.restoreConnection(this.keys().bWasConnect === true || prefs.getParameter('autoconnect') === true);
  if (r.status === 'error' || Number(r.GetError) > 0) {
    env.error(_D('Download error'));
    this.label();
    this.endAll();
    return;
  }
  try {
    this.openDownload(path, login);
  } catch (e) {
    console.error('Can\'t load project', e);
    env.error(_D('Can\'t load project'));
  } finally {
    this.label();
    this.endAll();
  }
};

ServerTransfers.prototype.openDownload = function (path, login) {
  var env = this.env;
  var QT = this.QT();
  var app = this.app();
  var prefs = app.prefs();
  var kept = this.dataPath(ServerTransfers.KEPT_DOWNLOAD);
  var s = app.parseStatus(QT.loadProject(path, prefs.getParameter('projectsDir') || '', '.' + app.extension()));
  var ok = Presenter.statusOf(s) === 'ok';
  var keptCopy = false;
  if (ok) {
    QT.deleteAbsoluteFile(kept);
    var copied = QT.copyFileAbsolute(path, kept);
    keptCopy = typeof copied === 'string' && copied !== '' && copied !== 'Source not found';
  }
  QT.deleteAbsoluteFile(path);
  if (!ok) {
    env.error(_D('Can\'t load project'));
    return;
  }
  var text = QT.readAbsoluteFile(String(QT.applicationPath()) + ServerTransfers.PROJECT_DATA);
  if (!text) {
    env.error(_D('Database corrupted'));
    return;
  }
  var json = JSON.parse(String(text).split('app/resource/0').join('ZELIcons'));
  var own = json && json.Application && typeof json.Application.path === 'string' ? json.Application.path : undefined;
  // the presenter's read closes a progress level of its own accord
  var l = this.loader();
  var before = l ? l.level : 0;
  var loaded = app.loadProject(json, own);
  if (l && l.level < before) this.levels = Math.max(0, this.levels - (before - l.level));
  if (!loaded) return;
  var user = app.getUserByName(login.user);
  if (user) app.connectUser(user);
  app.rememberProjectLogin(login.user, String(env.md5(login.password || '')).toLowerCase());
  if (keptCopy) {
    prefs.setParameter('lastProject', { projectName: ServerTransfers.KEPT_DOWNLOAD, projectPath: kept, download: true,
      address: login.address, port: login.port, user: login.user, serial: login.serial });
  }
};

// Ends the running transfer where it is (a failed connect or save, the server window's "Cancel"):
// nothing of this run goes on.
ServerTransfers.prototype.abandon = function () {
  this.run++;
  this.readyAgain = null;
  this.uploading = false;
  this.unbindCancel();
  this.label();
  this.endAll();
};

ServerTransfers.prototype.destroy = function () {
  this.run++;
  this.uploading = false;
  this.unbindCancel();
};
