// The user's preferences: one JSON object kept in memory and written whole to
// <application>/data/project/config.json after every change. Passwords never reach the file: a
// connection history entry's password and the saved project login's digest live in the protected
// password store, one secret each; in memory the entries hold them as the login forms expect.
//
// env: {QT: the server object (applicationPath, readAbsoluteFile, writeAbsoluteFile), secrets (zelDeskSecrets:
// read, write, remove, nameOf; may be missing), publish(topic, key), viewsReady() (true once the
// page's views are built), newId() (a fresh ULID), error(text) (shows a message; may be missing),
// translate(text) (the page's translation; may be missing: the text as it stands)}.
function PreferencesManager(env) {
  this.env = env;
  this.values = {};
  // secret name -> value known to be in the store
  this.stored = Object.create(null);
  // secret name -> the earlier file's text, kept while the value could not be moved into the store
  this.legacy = Object.create(null);
  // secret name -> the value the store failed to take: not tried again at every write (a store that never
  // answers holds the page for its whole time limit each time), only once the value changes
  this.refused = Object.create(null);
  // "address port user" as JSON -> the host's name of that entry's secret
  this.names = Object.create(null);
  this.load();
}

PreferencesManager.FILE = '/data/project/config.json';
PreferencesManager.SHOWN_NAME = '"./config.json"';
PreferencesManager.RECENTS_MAX = 10;
PreferencesManager.TRANSFER_FILES = ['temp_upload.zel', 'temp_download.zel', 'last_download.zel'];
PreferencesManager.LOGIN_SECRET = 'project-login';

PreferencesManager.defaults = function (newId) {
  return {
    language: 'en',
    application: { name: 'n.d.', version: 'n.d.' },
    applicationId: newId(),
    view: 'classic',
    mode: 'pro',
    recents: [],
    preferences: { interface: { iconsScaleFactor: 1, snapEnabled: true, gridEnabled: true, grid: [20, 20] } },
    checkExistingPrj: false,
    projectsDir: '',
    colorPresets: ['#FF0000', '#00FF00', '#0000FF', '#FFFF00', '#00FFFF', '#00FFFF', '#00FFFF', '#00FFFF'],
    autosaveTime: 30,
    autosaveDir: '',
    autoconnect: false,
    fastDownload: true,
    reopenLastProject: false,
    reopenSavePassword: false,
    theme: 'modern',
    themeScheme: 'system'
  };
};

// Standard Base64 of UTF-8 text, decoded; null when it is not exactly that.
PreferencesManager.decodeBase64Text = function (text) {
  if (typeof text !== 'string' || text === '' || text.length % 4 !== 0) return null;
  if (!/^[A-Za-z0-9+/]*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/.test(text)) return null;
  try {
    var bin = atob(text);
    var bytes = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch (e) {
    return null;
  }
};

PreferencesManager.prototype.path = function () {
  return this.env.QT.applicationPath() + PreferencesManager.FILE;
};

// ---- start ------------------------------------------------------------------------------------

PreferencesManager.prototype.load = function () {
  var text;
  try {
    text = this.env.QT.readAbsoluteFile(this.path());
  } catch (e) {
    // Unreadable is not missing: keep the file as it is, run on the defaults.
    console.error('Configuration file ' + PreferencesManager.SHOWN_NAME + ' cannot be read:', e);
    this.values = PreferencesManager.defaults(this.env.newId);
    return;
  }
  var parsed;
  var state = 'initialized';
  if (typeof text === 'string' && text.trim() !== '') {
    try {
      parsed = JSON.parse(text);
      state = ModelCopy.isPlainObject(parsed) ? 'read' : 'corrupt';
    } catch (e) {
      state = 'corrupt';
    }
  }
  this.values = PreferencesManager.defaults(this.env.newId);
  if (state !== 'read') {
    console.log('Configuration file ' + PreferencesManager.SHOWN_NAME + ' ' + (state === 'corrupt' ? 'is corrupt' : 'initialized'));
    this.write();
    return;
  }
  ModelCopy.merge(this.values, parsed);
  if (Array.isArray(this.values.recents)) this.values.recents = this.values.recents.slice(0, PreferencesManager.RECENTS_MAX);
  if (this.takeSecrets()) this.write();
};

// Fills the entries' passwords from the store and moves the passwords of earlier files into it.
// True when the file must be written again (a value left it).
PreferencesManager.prototype.takeSecrets = function () {
  var self = this;
  var changed = false;
  var history = this.values.connectionHistory;
  if (Array.isArray(history)) {
    history.forEach(function (entry) {
      if (!ModelCopy.isPlainObject(entry)) return;
      var name = self.secretName(entry);
      if (name === null) return;
      var old = typeof entry.password === 'string' ? entry.password : '';
      if (old === '') {
        entry.password = self.readSecret(name);
        return;
      }
      var plain = PreferencesManager.decodeBase64Text(old);
      if (plain === null) {
        // an undecodable value is no password
        entry.password = self.readSecret(name);
        changed = true;
        return;
      }
      entry.password = plain;
      self.writeSecret(name, plain, old);
    });
  }
  var login = this.values.lastProjectLogin;
  if (ModelCopy.isPlainObject(login)) {
    var digest = typeof login.password === 'string' ? login.password : '';
    if (digest === '') {
      login.password = this.readSecret(PreferencesManager.LOGIN_SECRET);
      if (login.password === '') delete login.password;
    } else {
      this.writeSecret(PreferencesManager.LOGIN_SECRET, digest, digest);
    }
  }
  return changed;
};

// ---- the password store ------------------------------------------------------------------------

PreferencesManager.prototype.secretName = function (entry) {
  var s = this.env.secrets;
  if (!s) return null;
  var parts = [entry.address, entry.port, entry.user].map(function (v) { return v === undefined || v === null ? '' : String(v); });
  var key = JSON.stringify(parts);
  if (this.names[key] !== undefined) return this.names[key];
  try {
    return (this.names[key] = s.nameOf(parts[0], parts[1], parts[2]));
  } catch (e) {
    console.error('password store:', e);
    return null;
  }
};

// The stored secret, "" when there is none or the store cannot be read.
PreferencesManager.prototype.readSecret = function (name) {
  try {
    var value = this.env.secrets.read(name);
    if (typeof value === 'string' && value !== '') {
      this.stored[name] = value;
      return value;
    }
  } catch (e) {
    console.warn('password store:', e && e.message ? e.message : e);
  }
  return '';
};

// The store answers later (it may take seconds): the page goes on. old: the earlier file's text of the value,
// kept in the file until the store has taken it. A value the store refuses is reported once, until a write
// succeeds again. Answers the write's promise (true, or false when refused).
PreferencesManager.prototype.writeSecret = function (name, value, old) {
  var self = this;
  this.stored[name] = value;
  delete this.refused[name];
  if (old !== undefined) this.legacy[name] = old;
  else delete this.legacy[name];
  var sent;
  try {
    sent = Promise.resolve(this.env.secrets.write(name, value));
  } catch (e) {
    sent = Promise.reject(e);
  }
  return sent.then(function () {
    self.refusalTold = false;
    if (self.stored[name] !== value || self.legacy[name] === undefined) return true;
    // the earlier file's copy can go now
    delete self.legacy[name];
    self.write();
    return true;
  }, function (e) {
    if (self.stored[name] === value) delete self.stored[name];
    self.refused[name] = value;
    var why = e && e.message ? e.message : String(e);
    console.warn('password store:', why);
    if (!self.refusalTold && self.env.error) {
      self.refusalTold = true;
      var say = self.env.translate || function (t) { return t; };
      self.env.error(say('A password could not be kept in the password store: {0}').replace('{0}', why));
    }
    return false;
  });
};

PreferencesManager.prototype.removeSecret = function (name) {
  delete this.stored[name];
  delete this.legacy[name];
  delete this.refused[name];
  var sent;
  try {
    sent = Promise.resolve(this.env.secrets.remove(name));
  } catch (e) {
    sent = Promise.reject(e);
  }
  return sent.catch(function (e) {
    console.warn('password store:', e && e.message ? e.message : e);
  });
};

// The secrets the preferences hold now: name -> value.
PreferencesManager.prototype.wantedSecrets = function () {
  var self = this;
  var wanted = Object.create(null);
  if (!this.env.secrets) return wanted;
  (Array.isArray(this.values.connectionHistory) ? this.values.connectionHistory : []).forEach(function (entry) {
    if (!ModelCopy.isPlainObject(entry) || typeof entry.password !== 'string' || entry.password === '') return;
    var name = self.secretName(entry);
    if (name !== null) wanted[name] = entry.password;
  });
  var login = this.values.lastProjectLogin;
  if (ModelCopy.isPlainObject(login) && typeof login.password === 'string' && login.password !== '') {
    wanted[PreferencesManager.LOGIN_SECRET] = login.password;
  }
  return wanted;
};

// Brings the store in line with the preferences: new and changed secrets written, dropped ones removed.
PreferencesManager.prototype.syncSecrets = function () {
  if (!this.env.secrets) return;
  var wanted = this.wantedSecrets();
  var self = this;
  Object.keys(wanted).forEach(function (name) {
    if (self.stored[name] !== wanted[name] && self.refused[name] !== wanted[name]) self.writeSecret(name, wanted[name]);
  });
  Object.keys(this.stored).concat(Object.keys(this.legacy)).forEach(function (name) {
    if (!(name in wanted)) self.removeSecret(name);
  });
};

// The preferences as the file holds them: passwords out, unmoved earlier values as they were.
PreferencesManager.prototype.fileForm = function () {
  var self = this;
  var out = ModelCopy.deep(this.values);
  if (Array.isArray(out.connectionHistory)) {
    out.connectionHistory.forEach(function (entry) {
      if (!ModelCopy.isPlainObject(entry)) return;
      var kept = '';
      if (typeof entry.password === 'string' && entry.password !== '') {
        var name = self.secretName(entry);
        if (name !== null && self.legacy[name] !== undefined &&
          PreferencesManager.decodeBase64Text(self.legacy[name]) === entry.password) kept = self.legacy[name];
      }
      entry.password = kept;
    });
  }
  var login = out.lastProjectLogin;
  if (ModelCopy.isPlainObject(login)) {
    var old = this.legacy[PreferencesManager.LOGIN_SECRET];
    if (old !== undefined && login.password === old) login.password = old;
    else delete login.password;
  }
  return out;
};

PreferencesManager.prototype.write = function () {
  // this write takes the place of one asked for later
  this.writeQueued = false;
  this.syncSecrets();
  try {
    var ok = this.env.QT.writeAbsoluteFile(this.path(), JSON.stringify(this.fileForm()));
    if (ok === undefined || ok === false) throw new Error('not written');
    return true;
  } catch (e) {
    console.error('Can\'t edit ' + PreferencesManager.SHOWN_NAME + ' file', e && e.message ? e.message : e);
    return false;
  }
};

// ---- operations --------------------------------------------------------------------------------

PreferencesManager.prototype.getParameter = function (key) {
  return Object.prototype.hasOwnProperty.call(this.values, key) ? this.values[key] : undefined;
};

// Stores the value (undefined unsets the key), writes the file and tells the views.
PreferencesManager.prototype.setParameter = function (key, value) {
  if (!ModelCopy.isSafeKey(key)) return;
  var changed = [key];
  if (value === undefined) {
    if (!Object.prototype.hasOwnProperty.call(this.values, key)) return;
    delete this.values[key];
  } else {
    this.values[key] = key === 'recents' && Array.isArray(value) ? value.slice(0, PreferencesManager.RECENTS_MAX) : value;
  }
  // The launch reopen and its saved login go together.
  if (key === 'reopenLastProject' && value !== true) {
    if (this.values.reopenSavePassword !== false) {
      this.values.reopenSavePassword = false;
      changed.push('reopenSavePassword');
    }
  }
  if ((key === 'reopenLastProject' || key === 'reopenSavePassword') && value !== true &&
    Object.prototype.hasOwnProperty.call(this.values, 'lastProjectLogin')) {
    delete this.values.lastProjectLogin;
    changed.push('lastProjectLogin');
  }
  if (this.pending) {
    var pending = this.pending;
    changed.forEach(function (k) { if (pending.indexOf(k) < 0) pending.push(k); });
    return;
  }
  this.write();
  this.published(changed);
};

PreferencesManager.prototype.published = function (changed) {
  if (this.env.viewsReady && this.env.viewsReady()) {
    var publish = this.env.publish;
    changed.forEach(function (k) { publish(Topics.VIEW_APPLICATION_PARAMETER, k); });
  }
};

// Runs `fn`, whose setParameter calls then write the file once and tell the views once per key.
// options.writeLater: the file is written on the next timer turn (the views are told at once).
PreferencesManager.prototype.batch = function (fn, options) {
  if (this.pending) return fn();
  var changed = this.pending = [];
  try {
    return fn();
  } finally {
    this.pending = null;
    if (changed.length) {
      if (options && options.writeLater) this.writeLater(); else this.write();
      this.published(changed);
    }
  }
};

// Writes the file on the next timer turn; any write before then writes the same values and takes its place.
PreferencesManager.prototype.writeLater = function () {
  if (this.writeQueued) return;
  this.writeQueued = true;
  var self = this;
  setTimeout(function () { if (self.writeQueued) self.write(); }, 0);
};

// Puts the entry first (one entry per name and path), ten at most; transfer files never enter.
PreferencesManager.prototype.addRecentProject = function (entry) {
  if (!entry || typeof entry !== 'object') return;
  var name = String(entry.projectName === undefined ? '' : entry.projectName);
  var path = String(entry.projectPath === undefined ? '' : entry.projectPath);
  var base = path.replace(/\\/g, '/').split('/').pop();
  if (PreferencesManager.TRANSFER_FILES.indexOf(name) >= 0 || PreferencesManager.TRANSFER_FILES.indexOf(base) >= 0) return;
  var list = Array.isArray(this.values.recents) ? this.values.recents : [];
  var kept = list.filter(function (r) { return !(r && r.projectName === name && r.projectPath === path); });
  kept.unshift({ projectName: name, projectPath: path });
  this.setParameter('recents', kept);
};

PreferencesManager.prototype.interfacePreferences = function () {
  var p = ModelCopy.isPlainObject(this.values.preferences) ? this.values.preferences : (this.values.preferences = {});
  if (!ModelCopy.isPlainObject(p.interface)) p.interface = {};
  return p.interface;
};

PreferencesManager.prototype.setInterfacePreferences = function (key, value) {
  if (!ModelCopy.isSafeKey(key)) return;
  this.interfacePreferences()[key] = value;
  this.setParameter('preferences', this.values.preferences);
};

PreferencesManager.prototype.getInterfacePreference = function (key) {
  var i = this.interfacePreferences();
  return Object.prototype.hasOwnProperty.call(i, key) ? i[key] : undefined;
};

PreferencesManager.prototype.applicationPreferences = function () {
  if (!ModelCopy.isPlainObject(this.values.application)) this.values.application = {};
  return this.values.application;
};

PreferencesManager.prototype.setApplicationPreference = function (key, value) {
  if (!ModelCopy.isSafeKey(key)) return;
  this.applicationPreferences()[key] = value;
  this.setParameter('application', this.values.application);
};

PreferencesManager.prototype.getApplicationPreference = function (key) {
  var a = this.applicationPreferences();
  return Object.prototype.hasOwnProperty.call(a, key) ? a[key] : undefined;
};
