// The main menu (page global `mainmenu`): builds the bar from the menu table, refreshes what each
// top menu shows when it opens, and runs the chosen entry through a method of its own, which calls
// the presenter's parts directly. Only the names that a tool window's own scripts define (loaded
// with its content) are called by name; a name that is not there throws.
//
// env: {window, $root (#menu), table (the menu table), View (MenuBar), presenter, model (the model
// namespace), QT, translate (_D), AppMode}
function MainMenu(env) {
  this.env = env;
  this.win = env.window;
  var self = this;
  this.view = new env.View(env.$root, {
    refresh: function (top) { self.refresh(top); },
    select: function (li) { self._dispatchSelect(li); }
  }, env.window);
  this.commands = Object.create(null);
  this.createMenu();
}

MainMenu.CONNECTION_REQUIRED = 'A server connection is required to use this function!';
MainMenu.SCRIPT_FAILED = "Can't load script file.";
MainMenu.SCRIPT_ERROR = 'Script file error: ';
MainMenu.ADMIN_PASSWORD = 'Change admin default password before upload!';
MainMenu.DISCARD = 'All changes will be lost. Continue?';
MainMenu.IMPORT_FAILED = "Can't import the selected interface";
MainMenu.KNX_RECONNECT_MS = 3000;
MainMenu.MODES = ['lite', 'pro', 'beta'];

MainMenu.prototype.createMenu = function () {
  var rows = this.env.table.bar(this.env.translate);
  var commands = Object.create(null);
  (function walk(list) {
    list.forEach(function (row) {
      if (row.command) commands[row.command] = row.act;
      if (row.sub) walk(row.sub);
    });
  })(rows);
  this.commands = commands;
  this.view.render(rows);
  this.refreshMode();
};

MainMenu.prototype.translateMenu = function () {
  this.createMenu();
};

MainMenu.prototype.deselectCurrentMenu = function () {
  this.view.closeAll();
};

MainMenu.prototype.entry = function (selector) {
  return this.env.$root[0].querySelector(selector);
};

MainMenu.prototype.preferences = function () {
  return this.env.presenter.preferences;
};

MainMenu.prototype.pref = function (key) {
  var p = this.preferences();
  return p ? p.getParameter(key) : undefined;
};

MainMenu.prototype.setPref = function (key, value) {
  var p = this.preferences();
  if (p) p.setParameter(key, value);
  else this.missing('presenter.preferences');
};

MainMenu.prototype.project = function () {
  return this.env.model.instance;
};

MainMenu.prototype.connected = function () {
  try {
    return this.env.QT.zel.isConnect() === true;
  } catch (e) {
    return false;
  }
};

MainMenu.prototype.currentMode = function () {
  var m = this.pref('mode');
  return MainMenu.MODES.indexOf(m) >= 0 ? m : 'beta';
};

MainMenu.prototype.refreshMode = function () {
  var current = this.currentMode();
  var self = this;
  MainMenu.MODES.forEach(function (m) { self.env.View.setChecked(self.entry('.mm-mode-' + m), m === current); });
};

// What a top menu shows, each time it opens.
MainMenu.prototype.refresh = function (top) {
  var View = this.env.View;
  var self = this;
  // one menu at a time: a context menu closes
  if (this.env.presenter.menu) this.env.presenter.menu.deselectCurrentMenu();
  var hidden = this.env.AppMode ? this.env.AppMode.hidden('menu') : [];
  hidden.forEach(function (id) {
    Array.prototype.forEach.call(top.querySelectorAll('li'), function (li) {
      if (li.getAttribute('command') === id) View.setShown(li, false);
    });
  });
  if (top.classList.contains('mm-file')) this.refreshFile(top);
  if (top.classList.contains('mm-project')) {
    var up = this.connected();
    View.setEnabled(this.entry('.mm-connect'), !up);
    View.setEnabled(this.entry('.mm-disconnect'), up);
  }
  if (top.classList.contains('mm-users')) this.refreshUsers(top);
  if (top.classList.contains('mm-server')) {
    // the host may not offer the web configurator
    View.setShown(this.entry('.mm-web-configurator'), typeof this.win.zelOpenWebConfigurator === 'function');
  }
  if (top.classList.contains('mm-language')) {
    var lang = this.language();
    Array.prototype.forEach.call(top.querySelectorAll('li[command^="language_"]'), function (li) {
      View.setChecked(li, li.getAttribute('command') === 'language_' + lang);
    });
  }
  if (top.classList.contains('mm-mode')) self.refreshMode();
};

MainMenu.prototype.language = function () {
  var app = this.env.presenter.application;
  if (app && app.Dictionary) return app.Dictionary.getLanguage();
  return this.pref('language') || 'en';
};

MainMenu.prototype.refreshFile = function () {
  var View = this.env.View;
  var recents = this.pref('recents');
  var list = this.entry('.mm-recents > ul');
  var rows = (Array.isArray(recents) ? recents : []).filter(function (r) {
    return r && typeof r.projectPath === 'string' && r.projectPath !== '';
  }).map(function (r) {
    return { label: r.projectPath, command: 'open_recent', data: { path: r.projectPath } };
  });
  this.view.fill(list, rows);
  var reopen = this.pref('reopenLastProject') === true;
  View.setChecked(this.entry('.mm-reopen-last'), reopen);
  View.setChecked(this.entry('.mm-reopen-password'), this.pref('reopenSavePassword') === true);
  View.setShown(this.entry('.mm-reopen-password'), reopen);
  var skin = this.project() ? this.project().skin : undefined;
  View.setShown(this.entry('.mm-about'), !!(skin && skin.HasPemu === true));
};

MainMenu.prototype.refreshUsers = function (top) {
  var View = this.env.View;
  var m = this.project();
  var users = m ? m.getUsers() : [];
  var selected = m ? m.getSelectUser() : undefined;
  var drop = top.querySelector(':scope > ul');
  // the user entries follow the last separator
  var items = Array.prototype.slice.call(drop.children);
  var last = -1;
  items.forEach(function (li, i) { if (li.classList.contains('mm-sep')) last = i; });
  items.slice(last + 1).forEach(function (li) { drop.removeChild(li); });
  var holder = this.win.document.createElement('ul');
  this.view.fill(holder, users.map(function (n) {
    return { label: String(n.data.name), command: 'user_selected', data: { id: n.data.id } };
  }));
  Array.prototype.slice.call(holder.children).forEach(function (li, i) {
    View.setChecked(li, users[i] === selected);
    drop.appendChild(li);
  });
  var others = users.filter(function (n) { return n !== selected; });
  this.view.fill(this.entry('.mm-import-interface > ul'), users.length > 1 ? others.map(function (n) {
    return { label: String(n.data.name), command: 'import_user_interface', data: { id: n.data.id } };
  }) : []);
  View.setChecked(this.entry('.mm-test-mode'), !!(m && m.testPemuProjectIdActive === true));
};

// Runs an entry (the menu's own and the shortcuts' road).
MainMenu.prototype._dispatchSelect = function (el) {
  var li = el && el.jquery ? el[0] : el;
  var command = li && li.getAttribute ? li.getAttribute('command') : undefined;
  if (!command) return;
  var data = li.zelData || {};
  if (command === 'open_recent') return this.openRecent(data.path);
  if (command === 'user_selected') return this.selectUser(data.id);
  if (command === 'import_user_interface') return this.importInterface(data.id);
  var act = this.commands[command];
  if (!act) {
    console.warn('menu: unknown command ' + command);
    return;
  }
  this.perform(act, command);
};

// Runs the command by its name, as the menu would (used by the keyboard shortcuts).
MainMenu.prototype.run = function (command) {
  var act = this.commands[command];
  if (act) this.perform(act, command);
  else console.warn('menu: unknown command ' + command);
};

MainMenu.prototype.perform = function (act, command) {
  var self = this;
  if (act.server && !this.connected()) {
    this.alert(MainMenu.CONNECTION_REQUIRED);
    return;
  }
  var go = function () {
    if (act.flush) self.flushEditor();
    if (act.later) self.win.setTimeout(function () { self.act(act, command); }, 1);
    else self.act(act, command);
  };
  var asked = act.ask ? function () { self.confirm(act.ask, go); } : go;
  if (act.discard) this.discard(asked);
  else asked();
};

MainMenu.prototype.act = function (act, command) {
  var args = act.args || [];
  if (act.run) return this[act.run].apply(this, args);
  if (act.script) return this.runScript(act.script);
  if (act.tool) return this.openTool(act.tool);
  if (act.window) return this.showWindow(act.window[0], act.window[1]);
  console.warn('menu: nothing to do for ' + command);
};

// A name "Owner.method" that a tool window's own scripts define (they come with its content),
// called on its owner; a missing one throws with its name.
MainMenu.prototype.toolCall = function (name, args) {
  var parts = name.split('.');
  var owner = this.win[parts[0]];
  var fn = owner ? owner[parts[1]] : undefined;
  if (typeof fn !== 'function') throw new Error('menu: ' + name + ' is missing');
  return fn.apply(owner, args);
};

MainMenu.prototype.missing = function (name) {
  console.error('menu: ' + name + ' is missing');
  return undefined;
};

// `detail` (outside text, not translated) follows the translated text.
MainMenu.prototype.alert = function (text, detail) {
  this.win.zelAlert(this.env.translate(text) + (detail === undefined ? '' : String(detail)));
};

MainMenu.prototype.confirm = function (text, ok) {
  this.win.zelConfirm(this.env.translate(text), ok);
};

MainMenu.prototype.app = function () { return this.env.presenter.application; };

MainMenu.prototype.discard = function (action) {
  this.app().confirmDiscard(action);
};

// the interface editor's working copy goes into the model (nothing without an editor open)
MainMenu.prototype.flushEditor = function () {
  try {
    this.win.ZM_Editor_to_ZM_UI();
  } catch (e) {
    console.error('ZM_Editor_to_ZM_UI failed:', e);
  }
};

MainMenu.prototype.showWindow = function (id, params, node) {
  var w = this.env.presenter.getWindow(id);
  if (!w) return this.missing('window ' + id);
  return w.show(node, params);
};

// Fetches a page script and runs it after 1 ms, so the menu closes first.
MainMenu.prototype.runScript = function (path) {
  var self = this;
  var $ = this.win.jQuery;
  $.ajax({ url: './' + path, dataType: 'text', cache: false }).done(function (text) {
    self.win.setTimeout(function () {
      try {
        $.globalEval(text);
      } catch (e) {
        console.error('script ' + path + ' failed:', e);
      }
    }, 1);
  }).fail(function () {
    console.warn('menu: script ' + path + ' is missing');
  });
};

// A tool window over its holder element; sizes capped at the window's inner size minus 16.
MainMenu.prototype.openTool = function (key) {
  var spec = this.env.table.TOOLS[key];
  var $ = this.win.jQuery;
  var kendo = this.win.kendo;
  if (!kendo || typeof $.fn.kendoWindow !== 'function') return this.missing('tool window ' + key);
  var capW = this.win.innerWidth - 16;
  var capH = this.win.innerHeight - 16;
  var doc = this.win.document;
  var self = this;
  // a window that hides on close shows again as it was
  var kept = spec.hideOnClose ? $(doc.getElementById(spec.holder)) : $();
  if (kept.length && kept.data('toolKey') === key && kept.data('kendoWindow')) {
    var again = kept.data('kendoWindow');
    if (typeof again.isMinimized === 'function' && again.isMinimized()) again.restore();
    again.center().open();
    if (typeof again.toFront === 'function') again.toFront();
    if (spec.reopen) self.toolCall(spec.reopen, [again.element, key]);
    return again;
  }
  // one holder per id: an open window on it goes, and so does the boot page's empty placeholder
  var stale = doc.getElementById(spec.holder);
  while (stale) {
    var old = $(stale).data('kendoWindow');
    if (old) old.destroy();
    if (stale.parentNode) stale.parentNode.removeChild(stale);
    stale = doc.getElementById(spec.holder);
  }
  var $el = $('<div>').attr('id', spec.holder).data('toolKey', key).appendTo(doc.body);
  var options = {
    title: this.env.translate(spec.title),
    modal: !!spec.modal,
    resizable: spec.modal ? !!spec.resizable : true,
    actions: spec.modal ? ['Close'] : ['Minimize', 'Maximize', 'Close'],
    width: Math.min(spec.width, capW),
    content: './' + spec.content,
    close: function () { if (spec.onClose) self.toolCall('ToolWindows.' + spec.onClose, [$el]); },
    // the loaded content's static texts
    refresh: function () {
      var app = self.win.application;
      if (app && app.Dictionary) app.Dictionary.translatePage(this.element[0]);
      if (spec.open) self[spec.open](this.element, key);
    },
    deactivate: function () { if (spec.removeOnClose) this.destroy(); }
  };
  if (spec.closeOnEscape) options.closeOnEscape = true;
  if (spec.height) options.height = Math.min(spec.height, capH);
  if (spec.minWidth) options.minWidth = spec.minWidth;
  if (spec.minHeight) options.minHeight = spec.minHeight;
  var w = $el.kendoWindow(options).data('kendoWindow');
  w.center().open();
  return w;
};

// ---- entries of the menu's own -------------------------------------------------------------

// Off also ends the saved password and forgets the saved login.
MainMenu.prototype.toggleReopenLast = function () {
  var on = this.pref('reopenLastProject') !== true;
  this.setPref('reopenLastProject', on);
  if (!on) {
    if (this.pref('reopenSavePassword') !== false) this.setPref('reopenSavePassword', false);
    if (this.pref('lastProjectLogin') !== undefined) this.setPref('lastProjectLogin', undefined);
  }
};

MainMenu.prototype.toggleSavePassword = function () {
  var on = this.pref('reopenSavePassword') !== true;
  this.setPref('reopenSavePassword', on);
  if (!on && this.pref('lastProjectLogin') !== undefined) this.setPref('lastProjectLogin', undefined);
};

MainMenu.prototype.save = function () {
  var current = this.pref('currentProject');
  var path = current && current.projectPath ? current.projectPath : undefined;
  return this.app().saveProjectInBackground(path);
};

MainMenu.prototype.saveAs = function () {
  return this.app().saveProjectInBackground();
};

MainMenu.prototype.newProject = function () { return this.app().newProject(); };

MainMenu.prototype.openProject = function () { return this.app().preLoadProject(); };

MainMenu.prototype.iconSets = function () { return this.env.presenter.iconSets.open(); };

MainMenu.prototype.serverCommand = function (command) { return this.env.presenter.serverMaintenance.run(command); };

// a device tool window's content is loaded: the device set-up drives it
MainMenu.prototype.openDevices = function ($el, key) { return this.env.presenter.deviceSetup.open($el, key); };

MainMenu.prototype.exit = function () {
  this.win.zelDesk.exit();
};

MainMenu.prototype.openRecent = function (path) {
  var self = this;
  if (!path) return;
  this.discard(function () { self.app().preLoadProject(path); });
};

MainMenu.prototype.disconnect = function () {
  this.env.QT.zel.disconnect();
};

// An admin with a missing, short or common password is sent to the user window instead.
MainMenu.prototype.upload = function () {
  var m = this.project();
  var admin = m ? m.getUserById('user_0') : undefined;
  var w = this.win;
  if (admin && (w.tooShortPassword(admin.data.password) || w.tooCommonPassword(admin.data.password))) {
    var self = this;
    var open = function () {
      self.app().selectUser(admin);
      self.showWindow('userManager', 'edit', admin);
    };
    w.zelAlert(this.env.translate(MainMenu.ADMIN_PASSWORD), open);
    return false;
  }
  this.flushEditor();
  this.showWindow('databaseManager', { command: 'upload' });
  return true;
};

MainMenu.prototype.userWindow = function (mode) {
  var m = this.project();
  var node = mode === 'edit' && m ? m.getSelectUser() : undefined;
  this.showWindow('userManager', mode, node);
};

MainMenu.prototype.selectUser = function (id) {
  var m = this.project();
  var node = m ? m.getUserById(id) : undefined;
  if (!node) return;
  // the editor's copy goes into the model first: the presenter takes the view along, and the view
  // lets that editor go, also when the same user is picked again
  this.flushEditor();
  this.app().selectUser(node);
};

MainMenu.prototype.importInterface = function (id) {
  var m = this.project();
  var node = m ? m.getUserById(id) : undefined;
  if (!node) return;
  var self = this;
  this.confirm(MainMenu.DISCARD, function () { self.app().importUserInterface(node); });
};

// Swaps the app-UI project ids and gives every user a new QR code.
MainMenu.prototype.testMode = function () {
  var m = this.project();
  if (!m) return;
  var id = m.pemuProjectId;
  m.pemuProjectId = m.testPemuProjectId;
  m.testPemuProjectId = id;
  m.testPemuProjectIdActive = m.testPemuProjectIdActive !== true;
  this.env.View.setChecked(this.entry('.mm-test-mode'), m.testPemuProjectIdActive);
  var type = this.pref('pemuQrType');
  var User = this.win.User;
  m.getUsers().forEach(function (n) {
    var u = n.data;
    u.pemuQrCode = User.qrCode(u.qrVersion, type, m.pemuProjectId, u.pemuUserId);
  });
};

MainMenu.prototype.executeFileScript = function () {
  var self = this;
  var desk = this.win.zelDesk;
  var fail = function (e) {
    console.error('file script failed:', e);
    self.alert(MainMenu.SCRIPT_FAILED);
  };
  Promise.resolve(desk.getOpenFileName(this.env.translate('Execute file script'), '', '*.js')).then(function (path) {
    if (!path) return;
    var text = self.env.QT.readAbsoluteFile(path);
    if (!text) throw new Error('empty or unreadable: ' + path);
    self.win.setTimeout(function () {
      try {
        self.win.jQuery.globalEval(text);
      } catch (e) {
        console.error('file script ' + path + ' threw:', e);
        self.alert(MainMenu.SCRIPT_ERROR, e && e.message ? e.message : String(e));
        return;
      }
      // a script may change the interface the editor shows
      if (self.win.GUI.activeTab() === self.win.GUI.TAB.EDITOR) self.win.View.refresh_ZM_UI();
    }, 1);
  }).catch(fail);
};

MainMenu.prototype.logWindow = function () {
  this.win.zelDesk.LogWindow('*', '');
};

MainMenu.prototype.arteco = function () {
  var self = this;
  this.win.jQuery.ajax({ url: './tools/arteco.js', dataType: 'script', async: false, cache: false })
    .done(function () { self.win.Arteco.importFromFile(); })
    .fail(function () { self.missing('tools/arteco.js'); });
};

MainMenu.prototype.startKnxGateway = function () {
  var self = this;
  this.serverCommand('startknxgateway');
  this.win.setTimeout(function () {
    self.env.QT.zel.disconnect();
    self.showWindow('databaseManager', { command: 'connect' });
  }, MainMenu.KNX_RECONNECT_MS);
};

MainMenu.prototype.openWebConfigurator = function () {
  if (!this.connected() || typeof this.win.zelOpenWebConfigurator !== 'function') {
    this.alert(MainMenu.CONNECTION_REQUIRED);
    return;
  }
  this.win.zelOpenWebConfigurator();
};

MainMenu.prototype.setLanguage = function (code) {
  var app = this.app();
  if (!app.Dictionary) return this.missing('the dictionary');
  app.Dictionary.setLanguage(code);
  this.setPref('language', code);
  this.translateMenu();
};

MainMenu.prototype.setMode = function (mode) {
  this.app().setMode(mode);
  this.refreshMode();
};

MainMenu.prototype.destroy = function () {
  this.view.destroy();
};
