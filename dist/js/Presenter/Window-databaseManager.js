// The server window #databaseManager. "connect", "upload" and "download" ask for a server address and
// a login (found servers, recent connections) and open the connection; "load" is the login of a
// project file's own users before the file is opened (a saved login of a launch reopen logs in
// without showing the form).
//
// env: {application (the presenter, looked up when used), QT, desk (zelDesk), md5(text), error(text),
// trigger(name, args), nextFrame(fn), getWindow(id)}.
function WindowDatabaseManager(env) {
  this.env = env;
  this.$el = null;
  this.params = null;
  this.filter = '';
  this.searchTimer = null;
  this.selected = null;
  this.autoSubmit = false;
  this.connectionParam = { address: '192.168.1.100', port: '18000', user: 'admin', serial: '', name: '' };
  this.pendingEntry = null;
  // each showing of the window is a session; a connect callback of an older one leaves the window alone
  this.session = 0;
}

WindowDatabaseManager.NS = '.dbmanager';
WindowDatabaseManager.SEARCH_TIME = 5000;
WindowDatabaseManager.CONNECTION_HISTORY_MAX = 20;
WindowDatabaseManager.CLOUD_PATH = '/info/zelok.php';
WindowDatabaseManager.MASK = '\u2022\u2022\u2022\u2022\u2022\u2022';
WindowDatabaseManager.WAIT_STATES = ['Connection State Try to connecting', 'Connecting',
  'Connection State Control: Authentication success', 'Connection State Authentication success'];
WindowDatabaseManager.FAIL_STATES = ['Can Not Reach The Host', 'Connection State Authentication Failed'];
WindowDatabaseManager.TITLES = { connect: 'Connect', upload: 'Upload to server', download: 'Download from server', load: 'Load' };

WindowDatabaseManager.prototype.app = function () { return this.env.application; };
WindowDatabaseManager.prototype.QT = function () { return this.env.QT || window.QT; };
WindowDatabaseManager.prototype.desk = function () { return this.env.desk || window.zelDesk; };
WindowDatabaseManager.prototype.prefs = function () {
  var app = this.app();
  return app ? app.prefs() : undefined;
};
WindowDatabaseManager.prototype.pref = function (key) {
  var p = this.prefs();
  return p ? p.getParameter(key) : undefined;
};
// The page's key store (the global `model` object), made when missing.
WindowDatabaseManager.prototype.keys = function () {
  if (!window.model || typeof window.model !== 'object') window.model = {};
  return window.model;
};

// The server password offered when none is held: a setting, empty unless configured.
WindowDatabaseManager.prototype.defaultPassword = function () {
  var v = this.pref('defaultServerPassword');
  return typeof v === 'string' ? v : '';
};

// An address of four dotted decimal parts as one number; NaN for anything else.
WindowDatabaseManager.ipValue = function (ip) {
  var parts = String(ip === undefined || ip === null ? '' : ip).split('.');
  if (parts.length !== 4) return NaN;
  var v = 0;
  for (var i = 0; i < 4; i++) {
    if (!/^\d{1,3}$/.test(parts[i]) || Number(parts[i]) > 255) return NaN;
    v = v * 256 + Number(parts[i]);
  }
  return v;
};

// True for an IPv4 or IPv6 address literal (nothing a browser would resolve as a name).
WindowDatabaseManager.isIpLiteral = function (text) {
  var t = String(text === undefined || text === null ? '' : text);
  if (!isNaN(WindowDatabaseManager.ipValue(t))) return true;
  return /^[0-9a-fA-F:]+$/.test(t) && t.indexOf(':') >= 0 && t.split('::').length <= 2 && t.length >= 2;
};

// One discovery answer (address "|" raw text) as a server row, or null.
WindowDatabaseManager.parseDiscovery = function (answer) {
  if (typeof answer !== 'string' || answer === '') return null;
  var pieces = answer.split('|');
  var ip = pieces[0].replace(/^::ffff:/i, '');
  if (ip === '') return null;
  return { ip: ip, type: pieces[2] || '', serial: pieces[3] || '', name: pieces.slice(4).join('|'), note: '', rank: 2 };
};

// Whether row a goes before row b.
WindowDatabaseManager.before = function (a, b) {
  if (a.rank !== b.rank) return a.rank < b.rank;
  var va = WindowDatabaseManager.ipValue(a.ip);
  var vb = WindowDatabaseManager.ipValue(b.ip);
  if (isNaN(vb)) return !isNaN(va);
  if (isNaN(va)) return false;
  return va < vb;
};

WindowDatabaseManager.prototype.assignWindow = function (element) {
  var $ = jQuery;
  var self = this;
  var NS = WindowDatabaseManager.NS;
  var row = function (cls, label, $input) {
    return $('<label class="zm-db-row"></label>').addClass(cls).append($('<span class="zm-db-label"></span>').text(_D(label)), $input);
  };
  var eye = $('<button type="button" class="zm-db-eye"></button>').attr('title', _D('Show password'))
    .append(ZelPassword.icon(document));
  this.$el = $(element).addClass('zm-db').empty().append(
    $('<form class="zm-db-form" autocomplete="off"></form>').append(
      $('<div class="zm-db-row zm-db-server"></div>').append(
        $('<span class="zm-db-label"></span>').text(_D('Server')),
        $('<input type="text" name="address" class="zm-db-address">'), $('<span class="zm-db-colon">:</span>'),
        $('<input type="text" name="port" class="zm-db-port" inputmode="numeric">').attr('placeholder', '18000')),
      row('zm-db-user-row', 'Username', $('<input type="text" name="user" class="zm-db-user">')),
      row('zm-db-password-row', 'Password', $('<span class="zm-db-password-box"></span>').append(
        $('<input type="password" name="password" class="zm-db-password">'), eye)),
      $('<div class="zm-db-row zm-db-save"></div>').append(
        $('<input type="checkbox" class="zm-db-savepw" checked>'),
        $('<span class="zm-db-savepw-label"></span>').text(_D('Save password'))),
      $('<div class="zm-db-row zm-db-license"></div>').append(
        $('<span class="zm-db-label"></span>').text(_D('License ID')),
        $('<input type="text" name="serial" class="zm-db-serial">'),
        $('<button type="button" class="zm-db-search"></button>').text(_D('Search')),
        $('<span class="zm-db-searching" hidden></span>').text(_D('Searching...'))),
      $('<div class="zm-db-found"></div>').append(
        $('<ul class="zm-db-found-list"></ul>'),
        $('<div class="zm-db-none" hidden></div>').text(_D('No servers found'))),
      $('<div class="zm-db-recent" hidden></div>').append(
        $('<div class="zm-db-recent-title"></div>').text(_D('Recent connections')),
        $('<ul class="zm-db-recent-list"></ul>')),
      $('<button type="submit" class="zm-db-submit" hidden></button>')),
    $('<div class="zm-db-status" hidden></div>').text(_D('Loading Project...')),
    $('<div class="zm-db-error" hidden></div>'));
  this.$el.dialog({
    autoOpen: false, modal: true, resizable: false, width: 'auto', minWidth: 360, closeOnEscape: true,
    dialogClass: 'zm-db-dialog',
    buttons: [
      { text: _D('Ok'), 'class': 'zm-db-ok', click: function () { self.submit(); } },
      { text: _D('Cancel'), 'class': 'zm-db-cancel', click: function () { self.cancel(); } }
    ]
  });
  var $el = this.$el;
  $el.on('submit' + NS, 'form', function (e) {
    e.preventDefault();
    self.submit();
  });
  $el.on('input' + NS, '.zm-db-port', function () {
    var v = this.value.replace(/\D/g, '').replace(/^0+/, '');
    if (v !== this.value) this.value = v;
  });
  $el.on('click' + NS, '.zm-db-eye', function () {
    var $pw = $el.find('.zm-db-password');
    var show = $pw.attr('type') === 'password';
    $pw.attr('type', show ? 'text' : 'password');
    $(this).attr('title', _D(show ? 'Hide password' : 'Show password'));
  });
  $el.on('click' + NS, '.zm-db-savepw-label', function () {
    var $c = $el.find('.zm-db-savepw');
    $c.prop('checked', !$c.prop('checked'));
  });
  $el.on('click' + NS, '.zm-db-search', function () { self.search(); });
  $el.on('click' + NS, '.zm-db-found-list > li', function () { self.pickFound($(this).data('row')); });
  $el.on('dblclick' + NS, '.zm-db-found-list > li', function () { self.openInBrowser($(this).data('row').ip); });
  $el.on('click' + NS, '.zm-db-recent-list > li', function (e) {
    var $li = $(this);
    var index = Number($li.attr('data-index'));
    var $t = $(e.target);
    if ($li.hasClass('zm-db-editing')) {
      if ($t.closest('.zm-db-h-save').length) self.saveEdit(index, $li);
      else if ($t.closest('.zm-db-h-cancel').length) self.drawHistory();
      return;
    }
    if ($t.closest('.zm-db-h-remove').length) self.removeHistory(index);
    else if ($t.closest('.zm-db-h-edit').length) self.editHistory(index);
    else if ($t.closest('.zm-db-h-password').length) self.togglePassword($t.closest('.zm-db-h-password'), index);
    else self.pickHistory(index, $li);
  });
  $el.on('dblclick' + NS, '.zm-db-recent-list > li', function (e) {
    if ($(this).hasClass('zm-db-editing')) return;
    if ($(e.target).closest('.zm-db-h-remove, .zm-db-h-edit, .zm-db-h-password').length) return;
    self.submit();
  });
  $el.on('keydown' + NS, '.zm-db-recent-list > li.zm-db-editing input', function (e) {
    var $li = $(this).closest('li');
    if (e.key === 'Enter') {
      e.preventDefault();
      e.stopPropagation();
      self.saveEdit(Number($li.attr('data-index')), $li);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      self.drawHistory();
    }
  });
};

WindowDatabaseManager.prototype.isOpen = function () {
  return !!(this.$el && this.$el.dialog('isOpen'));
};

// The download command is offered (the transfers are loaded).
WindowDatabaseManager.prototype.canDownload = function () {
  return typeof window.ServerTransfers === 'function';
};

WindowDatabaseManager.prototype.setError = function (text) {
  if (!this.$el) return;
  var $e = this.$el.find('.zm-db-error');
  if (text === undefined || text === null || text === '') $e.attr('hidden', true).text('').removeAttr('title');
  else $e.text(String(text)).attr('title', String(text)).removeAttr('hidden');
};

WindowDatabaseManager.prototype.field = function (cls, value) {
  var $f = this.$el.find('.zm-db-' + cls);
  if (arguments.length > 1) $f.val(value === undefined || value === null ? '' : String(value));
  return String($f.val() === undefined || $f.val() === null ? '' : $f.val());
};

WindowDatabaseManager.prototype.history = function () {
  var h = this.pref('connectionHistory');
  return Array.isArray(h) ? h.filter(function (e) { return e && typeof e === 'object'; }) : [];
};

WindowDatabaseManager.prototype.saveHistory = function (list) {
  var p = this.prefs();
  if (p) p.setParameter('connectionHistory', list.slice(0, WindowDatabaseManager.CONNECTION_HISTORY_MAX));
};

// params: {command "connect" | "upload" | "download" | "load", ...}.
WindowDatabaseManager.prototype.show = function (params) {
  params = params || {};
  if (!WindowDatabaseManager.TITLES[params.command]) {
    console.warn('Server window: unknown command ' + params.command);
    return;
  }
  this.params = params;
  this.session++;
  if (params.command === 'load') return this.showLoad(params);
  if (!this.$el) return;
  var keys = this.keys();
  var cp = this.connectionParam;
  var hasLast = keys.lastIP !== undefined;
  this.field('address', hasLast ? keys.lastIP : cp.address);
  this.field('port', hasLast ? keys.lastPort : cp.port);
  if (this.field('port') === '') this.field('port', '18000');
  this.field('serial', keys.lastSerial);
  this.field('user', cp.user);
  this.field('password', cp.password !== undefined ? cp.password : this.defaultPassword());
  this.setError('');
  this.autoSubmit = false;
  if (params.server) {
    var s = params.server;
    var port = s.port === undefined || s.port === null || s.port === '' ? '18000' : String(s.port);
    this.field('address', s.address);
    this.field('port', port);
    this.field('user', s.user);
    this.field('serial', s.serial);
    var saved = this.history().filter(function (e) {
      return e.address === s.address && String(e.port) === port && e.user === s.user && e.password;
    })[0];
    if (saved) this.field('password', saved.password);
    if (saved && params.reopen === true && this.pref('reopenSavePassword') === true) {
      this.autoSubmit = true;
      return this.submit();
    }
  }
  this.open();
};

// Shows the form of the current command (also after a launch reopen that could not connect).
WindowDatabaseManager.prototype.open = function () {
  if (!this.$el || !this.params) return;
  this.drawHistory();
  this.$el.dialog('option', 'title', _D(WindowDatabaseManager.TITLES[this.params.command]));
  if (!this.isOpen()) this.$el.dialog('open');
};

WindowDatabaseManager.prototype.showLoad = function (params) {
  var saved = params.reopen === true ? this.app().savedLoginFor(params.json) : undefined;
  if (saved) {
    this.login(saved.user, saved.password, true);
    return;
  }
  if (!this.$el) return;
  this.field('user', 'admin');
  this.field('password', this.defaultPassword());
  this.$el.find('.zm-db-server, .zm-db-license, .zm-db-found, .zm-db-recent').hide();
  this.setError('');
  this.$el.dialog('option', 'title', _D('Load'));
  this.$el.dialog('open');
  this.$el.find('.zm-db-user').trigger('focus');
};

WindowDatabaseManager.prototype.hide = function () {
  this.session++;
  if (!this.$el) return;
  var $el = this.$el;
  // the rows the load form hid come back; an empty history stays hidden by its own attribute
  $el.find('.zm-db-server, .zm-db-license, .zm-db-found, .zm-db-save, .zm-db-recent, .zm-db-row, li').css('display', '');
  $el.find('.zm-db-password').attr('type', 'password');
  $el.find('.zm-db-eye').attr('title', _D('Show password'));
  $el.find('.zm-db-searching').attr('hidden', true);
  $el.removeClass('zm-db-searched');
  this.setError('');
  this.selected = null;
  $el.find('.zm-db-selected').removeClass('zm-db-selected');
  if (this.searchTimer !== null) clearTimeout(this.searchTimer);
  this.searchTimer = null;
  this.drawHistory();
  if (this.isOpen()) $el.dialog('close');
};

// "Cancel" (also of the project login): closes, drops the connection and restores the one there was
// before a transfer.
WindowDatabaseManager.prototype.cancel = function () {
  this.hide();
  var QT = this.QT();
  if (!QT) return;
  if (this.transfers) this.transfers.abandon();
  QT.zel.disconnect();
  var keys = this.keys();
  if (keys.bWasConnect) {
    QT.zel.connect();
    keys.bWasConnect = false;
  }
};

// ---- found servers -------------------------------------------------------------------------

WindowDatabaseManager.prototype.search = function () {
  if (!this.$el) return;
  var self = this;
  var id = this.field('serial').trim();
  this.$el.find('.zm-db-found-list').empty();
  this.$el.find('.zm-db-none').attr('hidden', true);
  this.$el.removeClass('zm-db-searched');
  this.filter = id.toLowerCase();
  this.$el.find('.zm-db-searching').removeAttr('hidden');
  if (this.searchTimer !== null) clearTimeout(this.searchTimer);
  this.searchTimer = setTimeout(function () {
    self.searchTimer = null;
    self.$el.find('.zm-db-searching').attr('hidden', true);
    self.$el.addClass('zm-db-searched');
    self.$el.find('.zm-db-none').attr('hidden', self.$el.find('.zm-db-found-list > li').length ? true : null);
  }, WindowDatabaseManager.SEARCH_TIME);
  var QT = this.QT();
  if (QT) {
    QT.discover(function (answer) {
      var r = WindowDatabaseManager.parseDiscovery(answer);
      if (r) self.addZelServerRow(r);
    });
  }
  if (id !== '') this.cloudLookup(id);
};

// The cloud service's last addresses of a licence id; its base address is the setting cloudLookupUrl.
WindowDatabaseManager.prototype.cloudLookup = function (id) {
  var self = this;
  var base = this.pref('cloudLookupUrl');
  var desk = this.desk();
  if (typeof base !== 'string' || base === '' || !desk) return;
  var url = base.replace(/\/+$/, '') + WindowDatabaseManager.CLOUD_PATH + '?data=' +
    encodeURIComponent("{serial:'" + id + "'}") + '&_=' + Date.now();
  desk.WEBGet(url, function (answer) {
    if (typeof answer === 'string') {
      try { answer = JSON.parse(answer); } catch (e) { answer = null; }
    }
    if (!answer || typeof answer !== 'object') {
      console.log('Cloud lookup failed for ' + id);
      return;
    }
    [['localip', 'Local IP', 0], ['remoteip', 'Remote IP', 1]].forEach(function (k) {
      var ip = answer[k[0]];
      if (typeof ip === 'string' && WindowDatabaseManager.isIpLiteral(ip)) {
        self.addZelServerRow({ ip: ip, type: '', serial: id, name: '', note: k[1], rank: k[2] });
      }
    });
  });
};

WindowDatabaseManager.prototype.foundRows = function () {
  if (!this.$el) return [];
  return this.$el.find('.zm-db-found-list > li').map(function () { return jQuery(this).data('row'); }).get();
};

WindowDatabaseManager.prototype.addZelServerRow = function (row) {
  if (!this.$el || !row || !row.ip) return;
  var $ = jQuery;
  var text = function (v) { return v === undefined || v === null ? '' : String(v); };
  var r = { ip: text(row.ip), type: text(row.type), serial: text(row.serial), name: text(row.name), note: text(row.note),
    rank: row.rank === undefined || row.rank === null ? 2 : Number(row.rank) };
  var $list = this.$el.find('.zm-db-found-list');
  var $old = $list.children('li').filter(function () { return $(this).data('row').ip === r.ip; }).first();
  if ($old.length) {
    var old = $old.data('row');
    var found = r.type ? r : old;
    var other = found === r ? old : r;
    r = { ip: r.ip, type: found.type || other.type, serial: found.serial || other.serial, name: found.name || other.name,
      note: old.rank < r.rank ? old.note : (r.note || old.note), rank: Math.min(old.rank, r.rank) };
    $old.remove();
  } else if (this.filter && r.serial.toLowerCase().indexOf(this.filter) < 0) {
    return;
  }
  var $li = $('<li class="zm-db-found-row"></li>').attr('title', _D('Double-click to open in the browser')).data('row', r).append(
    $('<span class="zm-db-f-ip"></span>').text(r.ip),
    r.note ? $('<span class="zm-db-f-note"></span>').text(_D(r.note)) : null,
    $('<span class="zm-db-f-name"></span>').text(r.name),
    $('<span class="zm-db-f-type"></span>').text(r.type),
    $('<span class="zm-db-f-serial"></span>').text(r.serial));
  var $next = $list.children('li').filter(function () { return WindowDatabaseManager.before(r, $(this).data('row')); }).first();
  if ($next.length) $li.insertBefore($next);
  else $list.append($li);
  this.$el.addClass('zm-db-has-rows');
  this.$el.find('.zm-db-none').attr('hidden', true);
  if (r.type) this.connectionHistoryNameSeen(r.ip, r.name);
};

WindowDatabaseManager.prototype.pickFound = function (row) {
  if (!row) return;
  this.$el.find('.zm-db-selected').removeClass('zm-db-selected');
  this.$el.find('.zm-db-found-list > li').filter(function () { return jQuery(this).data('row') === row; }).addClass('zm-db-selected');
  this.field('address', row.ip);
  this.field('port', '18000');
  this.field('serial', row.serial);
};

// Opens a found server's web page; only an address literal goes to the browser.
WindowDatabaseManager.prototype.openInBrowser = function (ip) {
  if (!WindowDatabaseManager.isIpLiteral(ip)) return;
  var desk = this.desk();
  var host = String(ip).indexOf(':') >= 0 ? '[' + ip + ']' : String(ip);
  if (desk) desk.openBrowser('http://' + host);
};

// ---- recent connections ------------------------------------------------------------------

WindowDatabaseManager.prototype.drawHistory = function () {
  if (!this.$el) return;
  var $ = jQuery;
  var list = this.history();
  var $list = this.$el.find('.zm-db-recent-list').empty();
  list.forEach(function (e, i) {
    var port = e.port === undefined || e.port === null ? '' : String(e.port);
    $list.append($('<li class="zm-db-recent-row"></li>').attr('data-index', i).attr('title', _D('Double-click to start')).append(
      $('<span class="zm-db-h-address"></span>').text(String(e.address || '') + (port !== '' ? ':' + port : '')),
      $('<span class="zm-db-h-name"></span>').text(String(e.name || '')),
      $('<span class="zm-db-h-user"></span>').text(String(e.user || '')),
      e.password ? $('<span class="zm-db-h-password"></span>').text(WindowDatabaseManager.MASK) : null,
      $('<button type="button" class="zm-db-h-edit"></button>').attr('title', _D('Edit')).text('\u270E'),
      $('<button type="button" class="zm-db-h-remove"></button>').attr('title', _D('Remove')).text('\u2715')));
  });
  this.$el.find('.zm-db-recent').attr('hidden', list.length ? null : true);
};

WindowDatabaseManager.prototype.pickHistory = function (index, $li) {
  var e = this.history()[index];
  if (!e) return;
  this.$el.find('.zm-db-selected').removeClass('zm-db-selected');
  $li.addClass('zm-db-selected');
  this.field('address', e.address);
  this.field('port', e.port === undefined || e.port === null || e.port === '' ? '18000' : e.port);
  this.field('user', e.user);
  if (e.password) this.field('password', e.password);
  if (e.serial) this.field('serial', e.serial);
  this.setError('');
};

WindowDatabaseManager.prototype.togglePassword = function ($span, index) {
  var e = this.history()[index];
  if (!e || !e.password) return;
  var masked = $span.text() === WindowDatabaseManager.MASK;
  $span.text(masked ? String(e.password) : WindowDatabaseManager.MASK);
};

WindowDatabaseManager.prototype.removeHistory = function (index) {
  var list = this.history();
  list.splice(index, 1);
  this.saveHistory(list);
  this.drawHistory();
};

WindowDatabaseManager.prototype.editHistory = function (index) {
  var $ = jQuery;
  var e = this.history()[index];
  if (!e) return;
  var $li = this.$el.find('.zm-db-recent-list > li[data-index="' + index + '"]').addClass('zm-db-editing').empty();
  var input = function (cls, placeholder, value) {
    return $('<input type="text">').addClass(cls).attr('placeholder', placeholder).val(value === undefined || value === null ? '' : String(value));
  };
  $li.append(input('zm-db-e-address', 'IP', e.address), input('zm-db-e-port', '18000', e.port),
    input('zm-db-e-name', _D('Name'), e.name), input('zm-db-e-user', _D('Username'), e.user),
    input('zm-db-e-password', _D('Password'), e.password),
    $('<button type="button" class="zm-db-h-save"></button>').attr('title', _D('Save')).text('\u2714'),
    $('<button type="button" class="zm-db-h-cancel"></button>').attr('title', _D('Cancel')).text('\u2715'));
  $li.find('input').first().trigger('focus');
};

WindowDatabaseManager.prototype.saveEdit = function (index, $li) {
  var list = this.history();
  var old = list[index];
  if (!old) return;
  var v = function (cls) { return String($li.find('.zm-db-e-' + cls).val() || '').trim(); };
  if (v('address') === '') return;
  list[index] = { address: v('address'), port: v('port'), name: v('name'), user: v('user'),
    password: String($li.find('.zm-db-e-password').val() || ''), serial: old.serial, time: old.time };
  this.saveHistory(list);
  this.drawHistory();
};

// A connection became ready: the entry prepared at submit goes on top.
WindowDatabaseManager.prototype.connectionHistoryAdd = function (entry) {
  entry = entry || this.pendingEntry;
  if (!entry || !entry.address) return;
  var port = String(entry.port === undefined || entry.port === null ? '' : entry.port);
  var list = this.history();
  var removed = null;
  list = list.filter(function (e) {
    var same = e.address === entry.address && String(e.port) === port && e.user === entry.user;
    if (same && !removed) removed = e;
    return !same;
  });
  var found = this.foundRows().filter(function (r) { return r.ip === entry.address; })[0];
  var name = found && found.name && found.name !== 'No Name' ? found.name : (removed && removed.name) || '';
  list.unshift({ address: entry.address, port: port, name: name, user: entry.user,
    password: entry.savePassword ? entry.password : '', serial: entry.serial || (removed && removed.serial) || '',
    time: Date.now() });
  this.saveHistory(list);
  if (this.isOpen()) this.drawHistory();
};

WindowDatabaseManager.prototype.connectionHistoryNameSeen = function (address, name) {
  name = String(name === undefined || name === null ? '' : name).trim();
  if (name === '' || name === 'No Name') return;
  var list = this.history();
  var changed = false;
  list.forEach(function (e) {
    if (e.address === address && !e.name) {
      e.name = name;
      changed = true;
    }
  });
  if (!changed) return;
  this.saveHistory(list);
  if (this.isOpen() && !this.$el.find('.zm-db-editing').length) this.drawHistory();
};

// ---- submit --------------------------------------------------------------------------------

WindowDatabaseManager.prototype.submit = function () {
  if (!this.params || !this.$el) return;
  if (this.params.command === 'load') {
    var user = this.field('user');
    var digest = String(this.env.md5(this.field('password'))).toLowerCase();
    return this.login(user, digest, false);
  }
  var keys = this.keys();
  var save = this.$el.find('.zm-db-savepw').prop('checked') === true;
  var cp = this.connectionParam = {
    address: this.field('address').trim(), port: this.field('port') || '18000', user: this.field('user'),
    serial: this.field('serial').trim(), name: ''
  };
  var password = this.field('password');
  if (save) cp.password = password;
  keys.lastIP = cp.address;
  keys.lastPort = cp.port;
  keys.lastSerial = cp.serial;
  var app = this.app();
  if (app) {
    try { app.saveUser(); } catch (e) { console.error('saveUser failed:', e); }
  }
  this.pendingEntry = { address: cp.address, port: cp.port, user: cp.user, password: password, savePassword: save, serial: cp.serial };
  this.setError('');
  var login = { address: cp.address, port: cp.port, user: cp.user, password: password };
  if (this.params.command === 'connect') return this.connect(login);
  if (!this.transfers) this.transfers = new ServerTransfers({ window: this, env: this.env });
  return this.transfers[this.params.command](login, this.params);
};

// The loader window, when it is there.
WindowDatabaseManager.prototype.loader = function () {
  var w = this.env.getWindow('loader');
  return w && w.type && w.type.$el ? w.type : undefined;
};

// The loader's label (translated); without a text its default one.
WindowDatabaseManager.prototype.label = function (text) {
  var l = this.loader();
  if (l) l.label(text === undefined ? undefined : _D(text));
};

// The callback acts until the connection is ready or refused (the window's part of it is then over:
// the states of its own disconnect and of later drops are not the window's), and only while the
// window still shows the session that connected.
WindowDatabaseManager.prototype.connect = function (login) {
  var self = this;
  var env = this.env;
  var QT = this.QT();
  var session = this.session;
  var done = false;
  env.trigger(Topics.EVENT_LOAD_BEGIN, [_D('Connecting')]);
  this.label('Connecting...');
  var loading = true;
  var endLoad = function () {
    if (!loading) return;
    loading = false;
    self.label();
    env.trigger(Topics.EVENT_LOAD_END);
  };
  QT.zel.connect(login.address, login.port, login.user, login.password, function (state) {
    if (typeof state === 'string') {
      try { state = JSON.parse(state); } catch (e) { state = { connection: state }; }
    }
    var text = state && state.connection !== undefined ? String(state.connection) : '';
    if (done || WindowDatabaseManager.WAIT_STATES.indexOf(text) >= 0) return;
    if (session !== self.session) {
      endLoad();
      return;
    }
    endLoad();
    if (WindowDatabaseManager.FAIL_STATES.indexOf(text) >= 0) {
      done = true;
      self.setError(text);
      QT.zel.disconnect();
    } else if (text === 'Connection Ready') {
      done = true;
      self.connectionHistoryAdd();
      var desk = self.desk();
      if (desk) {
        desk.ZELSerial(function (serial) { window.zelserial = serial; });
      }
      self.hide();
    } else {
      self.setError(text);
    }
  });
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

WindowDatabaseManager.prototype.setBusy = function (busy) {
  if (!this.$el) return;
  this.$el.find('.zm-db-user, .zm-db-password, .zm-db-savepw').prop('disabled', busy);
  this.$el.find('.zm-db-status').attr('hidden', busy ? null : true);
};

WindowDatabaseManager.prototype.destroy = function () {
  if (this.searchTimer !== null) clearTimeout(this.searchTimer);
  this.searchTimer = null;
  if (this.$el) this.$el.off(WindowDatabaseManager.NS).dialog('destroy').empty().removeClass('zm-db zm-db-has-rows zm-db-searched');
  this.$el = null;
};
