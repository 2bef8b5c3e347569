// The presenter `application`: the one place where views, windows, menus and tools change the
// project.
//
// env: {QT (the server object), preferences (PreferencesManager), events (EventManager), model (the
// project model), saveAsync(json, path) (the host's background save, a promise of its answer; may be
// missing), readJSON(url) (a page asset as a value, undefined when missing), trigger(name, args) (a
// document event), error(text) (the error window, text shown as text), ask(text) (a promise done on Ok),
// md5(text), nextFrame(fn), alert(text), confirm(text) (both synchronous), Dictionary (its
// constructor, when loaded), iconsLink (IconsLink, optional: the icon links follow removals)}.
// Start-up sets `views` (the tree rows, the selections and the gateway cards it draws) and
// `interfaceView` once the trees are built; a presenter without views changes only the model.
function Presenter(env) {
  this.env = env;
  // set once the page's views are built
  this.viewReady = false;
  // the language of the dictionary loaded last
  this.shownLanguage = undefined;
  // the information files and the help links, read by init
  this.info = undefined;
  this.pemuInfo = undefined;
  this.onlineHelp = undefined;
  this.Dictionary = typeof env.Dictionary === 'function' ? new env.Dictionary(env.QT) : undefined;
  if (this.Dictionary) this.Dictionary.onLoadDictionary = this.onLoadDictionary.bind(this);
  this.projectDate = undefined;
  this.projectVersion = undefined;
  // the running background save: {path, promise}
  this.pendingSave = null;
  // the preferred language's map for the messages of the start (null: English)
  this.startMap = undefined;
}

// ---- start-up -------------------------------------------------------------------------------------

Presenter.INFO = './info/info.json';
Presenter.PEMU = './info/pemu.json';
Presenter.HELP = '/data/html/info/online_help.json';
// Application preferences copied from the information file; these three are on only for true.
Presenter.INFO_KEYS = ['version', 'requiredMonoVersion', 'pemu', 'pemuUserAdvancedOptions', 'zel', 'flow',
  'ignorePasswordCheck', 'interfaceTreeEditing', 'multiselectEditing'];
Presenter.TRUE_ONLY = ['zel', 'interfaceTreeEditing', 'multiselectEditing'];

// The host's release version and the required one; `lower` compares them as numbers.
Presenter.versions = function (releaseText, required) {
  var release;
  try {
    release = JSON.parse(releaseText);
  } catch (e) {
    release = undefined;
  }
  var current = release && typeof release === 'object' ? release.version : undefined;
  return { current: current, required: required, lower: parseFloat(current) < parseFloat(required) };
};

// Start-up, after the preferences are read. False when the program ends here.
Presenter.prototype.init = function () {
  var env = this.env;
  var prefs = this.prefs();

  this.onlineHelp = this.readHelpLinks();
  var info = env.readJSON(Presenter.INFO);
  if (!info || typeof info !== 'object') return this.fatal(this.startText('Fatal error: Failed to load Application info'));
  this.info = info;
  var app = { name: 'n.d.', version: 'n.d.' };
  if (info.name !== undefined) app.name = info.name;
  Presenter.INFO_KEYS.forEach(function (key) {
    if (Presenter.TRUE_ONLY.indexOf(key) >= 0) app[key] = info[key] === true;
    else if (info[key] !== undefined) app[key] = info[key];
  });
  prefs.setParameter('application', app);

  var v = Presenter.versions(env.QT.getQTRelease(), info.requiredQTVersion);
  if (v.lower) {
    var question = this.startText('Executable version mismatch! Please download the newer version!') + '\n' +
      this.startText('(current: {0}, required: {1})').replace('{0}', String(v.current)).replace('{1}', String(v.required));
    if (env.confirm(question)) {
      env.QT.exit();
      return false;
    }
  }

  var pemu = env.readJSON(Presenter.PEMU);
  if (!pemu || typeof pemu !== 'object') return this.fatal(this.startText('Fatal error: Failed to load Pemu info'));
  this.pemuInfo = pemu;
  var qr = pemu.qr && typeof pemu.qr === 'object' ? pemu.qr : {};
  app.pemuQrVersion = qr.version;
  app.pemuQrType = qr.type;
  app.pemuUiVersion = pemu.version;
  prefs.setParameter('application', app);

  // (the KNX data point tables are read in the background once this returns)
  if (this.Dictionary) this.Dictionary.setLanguage(prefs.getParameter('language') || 'en');
  else console.warn('start-up: no dictionary module (Dictionary); texts stay in English');
  ['currentProject', 'connectedUser', 'currentUser'].forEach(function (key) { prefs.setParameter(key, undefined); });
  try {
    this.initModel();
  } catch (e) {
    console.error('start-up: the first project could not be built:', e);
  }
  return true;
};

// A message of the start, before the dictionary is set: translated from the file of the preferred
// language when it can be read, else in English.
Presenter.prototype.startText = function (text) {
  try {
    if (this.startMap === undefined) {
      var id = String(this.prefs().getParameter('language') || 'en').toLowerCase();
      this.startMap = this.Dictionary && id !== 'en' ? this.Dictionary.read(id) : null;
    }
    var value = this.startMap && Object.prototype.hasOwnProperty.call(this.startMap, text) ? this.startMap[text] : undefined;
    if (typeof value === 'string' && value) return value;
  } catch (e) {
    console.warn('start-up: message left in English:', e && e.message ? e.message : e);
  }
  return text;
};

Presenter.prototype.fatal = function (message) {
  this.env.alert(message);
  this.env.QT.exit();
  return false;
};

Presenter.prototype.readHelpLinks = function () {
  var path = this.env.QT.applicationPath() + Presenter.HELP;
  try {
    var text = this.env.QT.readAbsoluteFile(path);
    return text ? JSON.parse(text) : undefined;
  } catch (e) {
    console.warn('online help links not loaded:', e && e.message ? e.message : e);
    return undefined;
  }
};

// A dictionary was loaded: remember its language and translate the page. Once the views stand, a
// change of language is published, so that texts built by script are built again.
Presenter.prototype.onLoadDictionary = function (map) {
  var id = map && typeof map['language-id'] === 'string' ? map['language-id'] : undefined;
  if (id) this.prefs().setParameter('language', id);
  if (this.Dictionary) this.Dictionary.translatePage(document);
  // the dialogs made from now on name their close button in this language
  if (this.Dictionary && window.jQuery && jQuery.ui && jQuery.ui.dialog) {
    jQuery.ui.dialog.prototype.options.closeText = this.Dictionary.getName('Close');
  }
  var changed = id !== undefined && this.shownLanguage !== undefined && id !== this.shownLanguage;
  if (id) this.shownLanguage = id;
  if (changed && this.viewReady) this.env.publish(Topics.VIEW_LANGUAGE_CHANGED, [id]);
};

// ---- the project's lifecycle ----------------------------------------------------------------------

Presenter.TRANSFER_FILES = ['temp_upload.zel', 'temp_download.zel', 'last_download.zel'];
Presenter.UPLOAD_FILE = 'temp_upload.zel';
Presenter.KEPT_DOWNLOAD = 'last_download.zel';
Presenter.EMPTY_MD5 = 'd41d8cd98f00b204e9800998ecf8427e';
Presenter.SKIN_DEFAULT = 'halvec';
Presenter.DEFAULTS = './info/defaults.json';
Presenter.DATATYPE = './info/datatype.json';
Presenter.PROTOCOLS = './declarations/protocols.json';
Presenter.PERMISSIONS = './declarations/userPermissions.json';

Presenter.prototype.model = function () { return this.env.model; };
Presenter.prototype.prefs = function () { return this.env.preferences; };

Presenter.prototype.tr = function (text) {
  return typeof window._D === 'function' ? window._D(text) : text;
};

// The project file extension of the skin, without the dot.
Presenter.prototype.extension = function () {
  var skin = this.model().skin;
  var ext = skin && skin.Configuration ? skin.Configuration.FileNameExtension : undefined;
  return typeof ext === 'string' && ext !== '' ? ext : 'zel';
};

Presenter.prototype.hasExtension = function (path) {
  var dot = '.' + this.extension().toLowerCase();
  var p = String(path === undefined || path === null ? '' : path).toLowerCase();
  return p.length > dot.length && p.slice(-dot.length) === dot;
};

Presenter.baseName = function (path) {
  return String(path).replace(/\\/g, '/').split('/').pop();
};

Presenter.prototype.showLoader = function (text) { this.env.trigger(Topics.EVENT_LOAD_BEGIN, [this.tr(text)]); };
Presenter.prototype.hideLoader = function () { this.env.trigger(Topics.EVENT_LOAD_END); };

// One painted frame and one more timer turn, so the loader shows before blocking work.
Presenter.prototype.afterPaint = function () {
  var env = this.env;
  return new Promise(function (resolve) {
    env.nextFrame(function () { setTimeout(resolve, 0); });
  });
};

Presenter.prototype.skinId = function () { return SkinLoader.skinId(this.info); };

Presenter.prototype.getSkinName = function () { return this.skinId(); };

// The digest of the first admin's password: a setting of the build, never shown, which the users
// window's strength rules refuse, so the upload guard always asks for a new one.
Presenter.prototype.initialAdminDigest = function () {
  var d = this.readConstant(Presenter.DEFAULTS);
  var pw = d && typeof d.initialAdminPassword === 'string' ? d.initialAdminPassword : '';
  return String(this.env.md5(pw)).toLowerCase();
};

// One of the program's own files that every new project reads: read once per page life, each
// caller given its own copy.
Presenter.prototype.readConstant = function (url) {
  if (!this.constants) this.constants = Object.create(null);
  if (!(url in this.constants)) this.constants[url] = this.env.readJSON(url);
  var v = this.constants[url];
  return v !== null && typeof v === 'object' ? ModelCopy.deep(v) : v;
};

// Empties every per-project list of the presenter.
Presenter.prototype.resetPresenterState = function () {
  this.typeNodes = Object.create(null);
  this.typeEntries = Object.create(null);
  this.history = { back: [], forward: [] };
  this.multiSelection = [];
};

// The model and the presenter as a fresh page has them, with nothing added yet.
// Every project object's topics (Model.Update and View.Refresh of PubSub), subscribed once while
// the object is in the project.
Presenter.prototype.watchObjects = function () {
  var m = this.model(), subscribed = Object.create(null);
  if (typeof PubSub === 'undefined' || !m) return;
  // kind -> (id -> the rows PubSub subscribed for the object)
  var watch = function (kind, data, on) {
    if (kind === 'reset') {
      // the whole project leaves: every object's topics in one pass
      var rows = [];
      Object.keys(subscribed).forEach(function (k) { subscribed[k].forEach(function (own) { rows.push.apply(rows, own); }); });
      subscribed = Object.create(null);
      PubSub.unsubscribeRows(rows);
      return;
    }
    if (!data || data.id === undefined) return;
    var ids = subscribed[kind] || (subscribed[kind] = new Map());
    var own = ids.get(data.id);
    if (on && own === undefined) {
      ids.set(data.id, PubSub.subscribeObject(kind, data.id) || []);
    } else if (!on && own !== undefined) {
      ids.delete(data.id);
      PubSub.unsubscribeRows(own);
    }
  };
  m.setObjectWatcher(watch);
  m.walkComponents(function (n) { watch('component', n.data, true); });
  m.getGateways().forEach(function (n) { watch('gateway', n.data, true); });
  m.getUsers().forEach(function (n) { watch('user', n.data, true); });
  m.getRelationsRoot().children.forEach(function (n) { watch('relation', n.data, true); });
  this.watchedTopics = function () {
    var out = [];
    Object.keys(subscribed).forEach(function (k) { subscribed[k].forEach(function (own, id) { out.push(k + ' ' + id); }); });
    return out;
  };
};

Presenter.prototype.resetProject = function () {
  var m = this.model();
  this.env.QT.clearProject();
  m.resetModel();
  m.resetInterface();
  this.resetPresenterState();
  if (this.views) this.views.reset();
};

// What start-up and every new project read: skin, value types, protocols; the admin; the built-ins.
Presenter.prototype.initModel = function () {
  var env = this.env;
  var m = this.model();
  if (!this.watchedTopics) this.watchObjects();
  if (!this.typeNodes) this.resetPresenterState();
  // The skin is one of the program's own files: read once, it serves every project.
  if (!m.skin) SkinLoader.load({ model: m, readJSON: env.readJSON, info: this.info });
  // the program's name: the information file's, else the skin's title
  var named = this.info && typeof this.info.name === 'string' && this.info.name !== '' ? this.info.name : m.name;
  if (named && this.prefs().getApplicationPreference('name') !== named) this.prefs().setApplicationPreference('name', named);
  var datatype = this.readConstant(Presenter.DATATYPE);
  if (datatype !== undefined) m.datatype = datatype;
  var protocols = this.readConstant(Presenter.PROTOCOLS);
  if (Array.isArray(protocols)) m.setProtocols(protocols);
  else if (protocols && Array.isArray(protocols.protocols)) m.setProtocols(protocols.protocols);
  if (this.icons) this.icons.loadProjectIconSets();

  var admin = this.addUser({
    name: 'admin',
    locale: 'it-IT',
    password: this.initialAdminDigest(),
    enablePemu: !!(m.skin && m.skin.HasPemu === true)
  });
  if (admin) this.connectUser(admin);
  ProjectJSON.addBuiltIns(m, { hooks: this.readHooks(), translate: this.tr.bind(this) });
  var ghost = m.getGatewayByUid('zel-ghost');
  if (ghost) m.setSelectGateway(ghost);
  m.ComponentUniqueIdAssign.setId(10);
  env.QT.clearProject();
};

// File > New (after confirmDiscard).
Presenter.prototype.newProject = function () {
  this.resetProject();
  this.initModel();
  this.projectDate = undefined;
  this.projectVersion = undefined;
  var prefs = this.prefs();
  prefs.setParameter('currentProject', undefined);
  prefs.setInterfacePreferences('iconsScaleFactor', 1);
  this.refreshViews();
};

// True when the project holds only built-in items.
Presenter.prototype.isEmpty = function () {
  var m = this.model();
  var custom = false;
  m.walkComponents(function (n) { if (!Model.isBuiltIn(n.data)) custom = true; });
  if (custom) return false;
  if (m.getGateways().some(function (n) { return !n.data.isSpecial(); })) return false;
  return m.getUIComponentsRoot().children.length === 0;
};

// Runs the action at once for an empty project, else after the question.
Presenter.prototype.confirmDiscard = function (action, cancel) {
  if (this.isEmpty()) {
    action();
    return;
  }
  this.env.ask(this.tr('All changes will be lost. Continue?')).then(function () { action(); }, function () {
    if (typeof cancel === 'function') cancel();
  });
};

// Puts the entry first in the recent list (the preferences keep it to ten, transfer files never).
Presenter.prototype.addRecentProject = function (entry) {
  this.prefs().addRecentProject(entry);
};

Presenter.prototype.parseStatus = function (answer) {
  if (typeof answer === 'string') {
    try { return JSON.parse(answer); } catch (e) { return { status: 'error', message: answer }; }
  }
  return answer && typeof answer === 'object' ? answer : { status: 'error' };
};

Presenter.statusOf = function (s) { return String(s && s.status !== undefined ? s.status : '').toLowerCase(); };

// Opens a file: without a path it asks for one. Answers a promise of true once the login form shows.
Presenter.prototype.preLoadProject = function (path, download, reopen) {
  var self = this;
  var prefs = this.prefs();
  var ext = this.extension();
  var chosen = path
    ? Promise.resolve(path)
    : Promise.resolve(this.env.QT.getOpenFileName(this.tr('Open project'), prefs.getParameter('projectsDir') || '',
      '*.' + ext));
  return chosen.then(function (file) {
    if (!file) return false;
    self.showLoader('Loading');
    var wait = reopen ? self.afterPaint() : Promise.resolve();
    return wait.then(function () {
      // The file is read and checked before anything of the open project goes: one that does not open
      // leaves it as it was.
      var s = self.parseStatus(self.env.QT.loadProjectConfig(file, prefs.getParameter('projectsDir') || '', '.' + ext));
      self.hideLoader();
      var json;
      if (Presenter.statusOf(s) === 'ok') {
        try {
          json = JSON.parse(s.project);
        } catch (e) {
          json = undefined;
        }
      }
      if (!json || typeof json !== 'object' || Array.isArray(json)) {
        if (Presenter.statusOf(s) === 'ok' || Presenter.statusOf(s) === 'error') self.openFailed(file, s);
        return false;
      }
      self.newProject();
      var entry = { projectName: s.name !== undefined ? s.name : Presenter.baseName(file), projectPath: s.path || file };
      self.addRecentProject(entry);
      return self.openLogin({ command: 'load', project: entry, json: json, download: download === true, reopen: reopen === true });
    });
  });
};

// What a user reads when a file does not open; the host's own text goes to the log.
Presenter.prototype.openFailed = function (file, status) {
  var why = status && typeof status.message === 'string' ? status.message : '';
  if (why) console.warn('open ' + file + ': ' + why);
  var missing = /: no such file /.test(why);
  var text = this.tr(missing ? 'The file "{0}" was not found.'
    : 'The file "{0}" could not be opened: it is not a project file or it is damaged.');
  this.env.error(text.replace('{0}', Presenter.baseName(file)));
};

// The login of the file's own users, before anything is unpacked.
Presenter.prototype.openLogin = function (params) {
  var w = this.env.getWindow ? this.env.getWindow('databaseManager') : undefined;
  if (!w) {
    console.error('The project login needs the server window');
    return false;
  }
  w.show(undefined, params);
  return true;
};

// The hash of a login against the file's users: "ok", "User does not exist" or "User not authorized".
Presenter.checkLogin = function (users, name, digest) {
  var list = Array.isArray(users) ? users : [];
  var named = list.filter(function (u) { return u && u.name === name; });
  if (!named.length) return 'User does not exist';
  return named.some(function (u) { return u.password === digest; }) ? 'ok' : 'User not authorized';
};

// Keeps {user} with the password's digest as the saved login, when the preference asks for it.
Presenter.prototype.rememberProjectLogin = function (user, digest) {
  var prefs = this.prefs();
  if (prefs.getParameter('reopenSavePassword') !== true) return;
  prefs.setParameter('lastProjectLogin', { user: user, password: digest });
};

// The saved login when it still opens this file, else undefined.
Presenter.prototype.savedLoginFor = function (json) {
  var prefs = this.prefs();
  if (prefs.getParameter('reopenSavePassword') !== true) return undefined;
  var login = prefs.getParameter('lastProjectLogin');
  if (!login || typeof login.user !== 'string' || typeof login.password !== 'string' || login.password === '') return undefined;
  return json && Presenter.checkLogin(json.Users, login.user, login.password) === 'ok' ? login : undefined;
};

// After the login: unpack the file, read it into the model, log the user in.
// params: {project: {projectName, projectPath}, download, user}. Answers true when the project opened.
Presenter.prototype.openLoggedIn = function (params) {
  var self = this;
  // the preferences file is written on the next turn, once the opened project can be drawn
  return this.prefs().batch(function () { return self.openLoggedInNow(params); }, { writeLater: true });
};

Presenter.prototype.openLoggedInNow = function (params) {
  var env = this.env;
  var prefs = this.prefs();
  var ext = this.extension();
  this.newProject();
  var s = this.parseStatus(env.QT.loadProject(params.project.projectPath, prefs.getParameter('projectsDir') || '', '.' + ext));
  if (Presenter.statusOf(s) !== 'ok') {
    if (Presenter.statusOf(s) === 'error') env.error(s.message !== undefined ? s.message : 'Can\'t load selected project');
    return false;
  }
  // the host's answer carries the text it has just written to project.data
  var text = typeof s.project === 'string' ? s.project : env.QT.readAbsoluteFile(env.QT.applicationPath() + '/data/project/project.data');
  if (params.download) text = String(text).split('app/resource/0').join('ZELIcons');
  var json;
  try {
    json = JSON.parse(text);
  } catch (e) {
    env.error('Can\'t load selected project');
    return false;
  }
  var savedPath = params.download ? undefined : (s.path || params.project.projectPath);
  if (!this.loadProject(json, savedPath)) return false;
  var user = this.model().getUserByName(params.user);
  if (user) this.connectUser(user);
  if (!params.download) {
    var entry = { projectName: s.name !== undefined ? s.name : params.project.projectName, projectPath: s.path || params.project.projectPath };
    prefs.setParameter('currentProject', entry);
    this.addRecentProject(entry);
    prefs.setParameter('lastProject', entry);
  }
  this.takeProjectMd5(params.project.projectPath);
  return true;
};

// The MD5 of the file just opened, taken on the next turn (off the open's blocking work); a later
// open takes its own.
Presenter.prototype.takeProjectMd5 = function (path) {
  var QT = this.env.QT;
  var turn = this.md5Turn = (this.md5Turn || 0) + 1;
  var self = this;
  setTimeout(function () {
    if (self.md5Turn === turn && window.model) window.model['project/md5'] = QT.MD5(path);
  }, 0);
};

// The hooks the model's reading calls back into.
// The app icon library as the project file knows it: id -> the drawing's path under the html folder. A
// read without it takes every app icon for a missing set's icon, and a save copies none of them.
Presenter.prototype.pemuIconPaths = function () {
  var rc = this.icons;
  var list = rc ? rc.getPemuIcons() : undefined;
  var out = {};
  (Array.isArray(list) ? list : []).forEach(function (i) {
    if (i && i.id !== undefined && i.id !== null && typeof i.src === 'string' && i.src) out[String(i.id)] = i.src;
  });
  return out;
};

Presenter.prototype.readHooks = function () {
  var self = this;
  var hooks = {};
  var types = this.env.componentTypes;
  if (types) {
    var h = types.loadHooks();
    hooks.defineComponent = h.defineComponent;
    hooks.afterLoad = h.afterLoad;
    hooks.initGateway = function (node, rec) { self.gatewayInit(node, rec); };
  }
  if (this.icons) {
    hooks.addIconsPanFromProject = function (entry) { return self.icons.addIconsPanFromProject(entry); };
  }
  return hooks;
};

// The hooks the save calls: the open editor's copy first, then the open tree into its user.
Presenter.prototype.writeHooks = function () {
  var self = this;
  return {
    flushEditor: function () {
      var editor = typeof View !== 'undefined' && View ? View.ZM_Editor : undefined;
      if (editor) editor.ZM_Editor_to_ZM_UI();
    },
    serialiseInterface: function (userNode) { self.saveUser(userNode); },
    convertUser: function (userNode, ui, records) { return self.convertUserToPemu(userNode, ui, records); },
    qrCode: function (version, type, project, user) { return PemuQr.generate(version, type, project, user); }
  };
};

// The app-UI converter over the project's components as the save writes them (`records`: the save's
// own component records, else they are made here).
Presenter.prototype.pemuConverter = function (records) {
  var m = this.model();
  var byUid = {}, byType = {};
  if (!Array.isArray(records)) {
    records = [];
    m.walkComponents(function (n) { records.push(m.componentRecordForSave(n)); });
  }
  records.forEach(function (rec) {
    byUid[String(rec.UId)] = rec;
    if (!Object.prototype.hasOwnProperty.call(byType, rec.type)) byType[rec.type] = {};
    byType[rec.type][String(rec.UId)] = rec;
  });
  var icons = this.icons;
  var QT = this.env.QT;
  var self = this;
  var configuration = this.readConstant(UiToPemu.PEMU_INFO);
  return new UiToPemu(byUid, byType, {
    configuration: configuration !== null && typeof configuration === 'object' ? configuration : undefined,
    readJSON: this.env.readJSON,
    model: m,
    appIcons: icons ? icons.getPemuDefaultIcons() : {},
    isAppIcon: function (id) { return !!(icons && icons.isPemuIcon(id)); },
    imageInfo: function (path) { return QT ? QT.getImageInfo(path) : undefined; },
    applicationPath: QT ? QT.applicationPath() : undefined,
    md5: this.env.md5,
    translate: this.tr.bind(this),
    alert: function (text) { self.env.error(text); }
  });
};

// One user's app-UI document; a user whose interface repeats a widget id gets none, with a warning.
Presenter.prototype.convertUserToPemu = function (userNode, ui, records) {
  var user = userNode.data;
  var doc = this.pemuConverter(records).convertToPemu(ui, user);
  if (doc === null) {
    var translate = this.tr.bind(this);
    var text = translate('The app interface of user "{0}" was not exported: two of its widgets share an id.').replace('{0}', String(user.name));
    console.warn(text);
    this.env.trigger(Topics.EVENT_WARNING, [EventManager.plain(text)]);
  }
  return doc;
};

// Builds the model from a parsed project; the saved path becomes the model's path.
Presenter.prototype.loadProject = function (json, savedPath) {
  var m = this.model();
  m.resetInterface();
  if (!json || typeof json !== 'object' || Array.isArray(json)) {
    this.env.error('Can\'t load selected project');
    return false;
  }
  var result;
  try {
    var env = { hooks: this.readHooks(), translate: this.tr.bind(this), preferences: this.prefs().getParameter('application') || {},
      pemuIcons: this.pemuIconPaths() };
    if (typeof savedPath === 'string') env.path = savedPath;
    result = ProjectJSON.read(m, json, env);
  } catch (e) {
    console.error('Can\'t load selected project', e);
    this.env.error('Can\'t load selected project');
    this.hideLoader();
    return false;
  }
  this.session = result.session;
  this.projectDate = result.date;
  this.projectVersion = result.version;
  this.rebuildTypeLists();
  this.hideLoader();
  this.refreshViews();
  return true;
};

// The type lists from the components of the model, in creation order.
Presenter.prototype.rebuildTypeLists = function () {
  var self = this;
  this.typeNodes = Object.create(null);
  this.typeEntries = Object.create(null);
  // a node is in the creation list once: appended without looking for it in its list
  (this.model().m_aComponentsByCreation || []).forEach(function (n) { self.enterTypeLists(n, undefined, true); });
};

Presenter.prototype.refreshViews = function () {
  if (!this.viewReady) return;
  this.env.publish(Topics.VIEW_GATEWAYS_DEPENDENCIES);
  this.env.publish(Topics.VIEW_COMPONENTS_DEPENDENCIES);
};

// Per user, the size and text of the app-UI entry the save would write (none while the product is off):
// the open editor is written back and the selected user serialised first, as the save does.
Presenter.prototype.getInterfaceWeights = function () {
  var m = this.model();
  var hooks = this.writeHooks();
  hooks.flushEditor();
  var sel = m.getSelectUser();
  if (sel) hooks.serialiseInterface(sel);
  var env = { hooks: hooks, preferences: this.prefs().getParameter('application') || {}, translate: this.tr.bind(this) };
  return m.getInterfaceWeights(function (node) { return ProjectJSON.userAppUi(m, node, env); });
};

// The snapshot of the model as the save writes it. filesLater: with the desk's later calls, the file
// work is left to snap.files(io) (see saveFilesLater).
Presenter.prototype.snapshot = function (filesLater) {
  var prefs = this.prefs();
  return ProjectJSON.write(this.model(), {
    desk: this.env.desk,
    filesLater: filesLater === true && !!this.env.deskLater,
    hooks: this.writeHooks(),
    pemuIcons: this.pemuIconPaths(),
    session: this.session || {},
    preferences: prefs.getParameter('application') || {},
    translate: this.tr.bind(this)
  });
};

// A snapshot's file work through the desk's later calls: a promise done when every step is.
Presenter.prototype.saveFilesLater = function (snap) {
  if (typeof snap.files !== 'function') return Promise.resolve();
  var later = this.env.deskLater;
  return snap.files(function (op, args, cb) {
    var p;
    try {
      p = later[op].apply(later, args);
    } catch (e) {
      cb(e);
      return;
    }
    Promise.resolve(p).then(function (r) { cb(undefined, r); }, function (e) { cb(e || new Error(op)); });
  });
};

Presenter.prototype.withExtension = function (path) {
  return this.hasExtension(path) ? path : path + '.' + this.extension();
};

// The interactive save. A promise of the saved project object, or of undefined.
Presenter.prototype.saveProjectInBackground = function (path) {
  var self = this;
  if (typeof this.env.saveAsync !== 'function') return Promise.resolve(this.saveProject(path));
  var pending = this.pendingSave;
  if (pending) {
    // The same file shares the running save; another file is written after it.
    if (path && pending.path === path) return pending.promise;
    return pending.promise.then(function () { return self.saveProjectInBackground(path); },
      function () { return self.saveProjectInBackground(path); });
  }
  var prefs = this.prefs();
  var chosen = path ? Promise.resolve(path) : Promise.resolve(this.env.QT.getSaveFileName(this.tr('Save Project'),
    prefs.getParameter('projectsDir') || '', 'Files (*.' + this.extension() + ')'));
  var job = { path: path, promise: null };
  this.pendingSave = job;
  job.promise = chosen.then(function (file) {
    if (!file) return undefined;
    file = self.withExtension(String(file));
    job.path = file;
    var m = self.model();
    var before = m.path;
    if (!path) m.path = file;
    self.showLoader('Saving');
    return self.afterPaint().then(function () {
      var snap = self.snapshot(true);
      // the host bundles the project folder as the file work leaves it
      return self.saveFilesLater(snap).then(function () { return self.env.saveAsync(snap.text, file); }).then(function (answer) {
        var saved = self.applySaveAnswer(self.parseStatus(answer), snap.document, true);
        if (saved === undefined) throw new Error('save answer not ok');
        return saved;
      });
    }).catch(function (e) {
      console.error('Save project failed:', e);
      self.env.error('Can\'t save current project');
      self.hideLoader();
      if (!path) m.path = before;
      return undefined;
    });
  }).then(function (v) {
    if (self.pendingSave === job) self.pendingSave = null;
    return v;
  }, function (e) {
    if (self.pendingSave === job) self.pendingSave = null;
    throw e;
  });
  return job.promise;
};

// The synchronous save (uploads, autosave); without a path it runs the background save.
Presenter.prototype.saveProject = function (path, addToRecents) {
  if (!path) return this.saveProjectInBackground();
  var prefs = this.prefs();
  this.showLoader('Saving');
  var snap = this.snapshot();
  var s = this.parseStatus(this.env.QT.saveProject(snap.text, path, prefs.getParameter('projectsDir') || '', '.' + this.extension()));
  return this.applySaveAnswer(s, snap.document, addToRecents !== false);
};

// Applies the host's answer to a save: the saved object, or undefined.
Presenter.prototype.applySaveAnswer = function (s, document, addToRecents) {
  var st = Presenter.statusOf(s);
  if (st !== 'ok') {
    if (st !== 'cancel') this.env.error('Can\'t save current project');
    this.hideLoader();
    return undefined;
  }
  var name = s.name !== undefined ? s.name : Presenter.baseName(s.path || '');
  if (name !== Presenter.UPLOAD_FILE) {
    var m = this.model();
    if (document && document.Application) document.Application.path = s.path;
    m.path = s.path;
    var app = document && document.Application ? document.Application : {};
    this.projectDate = app.date;
    this.projectVersion = app.version;
    var entry = { projectName: name, projectPath: s.path };
    var prefs = this.prefs();
    var self = this;
    prefs.batch(function () {
      prefs.setParameter('currentProject', entry);
      if (addToRecents) {
        self.addRecentProject(entry);
        prefs.setParameter('lastProject', entry);
      }
    }, { writeLater: true });
  }
  this.hideLoader();
  return document;
};

// The launch reopen of the last project (its server's copy when it came from a download).
Presenter.prototype.reopenLastProject = function () {
  var prefs = this.prefs();
  if (!prefs || prefs.getParameter('reopenLastProject') !== true) return false;
  var last = prefs.getParameter('lastProject');
  if (!last || typeof last !== 'object') return false;
  if (last.download === true && last.address) {
    this.env.trigger(Topics.EVENT_LOAD_BEGIN, [this.tr('Opening last project...') + ' ' + last.address + ':' + (last.port || '')]);
    var w = this.env.getWindow ? this.env.getWindow('databaseManager') : undefined;
    if (w && w.type.canDownload()) {
      w.show(undefined, { command: 'download', server: { address: last.address, port: last.port, user: last.user, serial: last.serial }, reopen: true });
      return true;
    }
    this.hideLoader();
  }
  return this.reopenKeptProject();
};

// Opens lastProject.projectPath in reopen mode; false for a missing or empty file.
Presenter.prototype.reopenKeptProject = function () {
  var last = this.prefs().getParameter('lastProject');
  if (!last || !last.projectPath) return false;
  var sum = String(this.env.QT.MD5(last.projectPath) || '').toLowerCase();
  if (sum === '' || sum === Presenter.EMPTY_MD5) return false;
  var loader = this.env.getWindow ? this.env.getWindow('loader') : undefined;
  if (loader) loader.type.reopen(last.projectPath);
  var self = this;
  this.preLoadProject(last.projectPath, last.download === true, true).catch(function (e) {
    console.error('Reopen failed:', e);
    self.hideLoader();
  });
  return true;
};

// ---- the start of the views ---------------------------------------------------------------------

// The steps of the views' start, each guarded; "zel:ui-ready" is raised also when one fails.
Presenter.prototype.startViews = function () {
  var self = this;
  var steps = [
    function () { self.viewReady = true; },
    function () {
      var lang = self.prefs() ? self.prefs().getParameter('language') : undefined;
      if (self.Dictionary && lang) self.Dictionary.setLanguage(lang);
    },
    function () { if (self.views) self.views.start(); },
    function () { self.refreshViews(); },
    function () { self.env.publish(Topics.VIEW_WINDOW_RESIZE); },
    function () { self.setMode(self.prefs() ? self.prefs().getParameter('mode') : undefined); }
  ];
  steps.forEach(function (step) {
    try {
      step();
    } catch (e) {
      console.error('Error on presenter init!', e);
    }
  });
  performance.mark(Topics.EVENT_UI_READY);
  document.dispatchEvent(new Event(Topics.EVENT_UI_READY));
};

// ---- users --------------------------------------------------------------------------------------

// The permissions every admin holds: id -> label.
Presenter.prototype.permissions = function () {
  if (this.permissionTable === undefined) {
    var t = this.env.readJSON(Presenter.PERMISSIONS);
    var table = {};
    (Array.isArray(t) ? t : []).forEach(function (p) {
      if (p && (typeof p.id === 'number' || typeof p.id === 'string') && typeof p.label === 'string') table[String(p.id)] = p.label;
    });
    this.permissionTable = table;
  }
  return this.permissionTable;
};

// The user named "admin" holds every permission of the table: missing ones added, labels brought up to date.
Presenter.prototype.refreshAdminPermissions = function (node) {
  var user = node && node.data;
  if (!(user instanceof User) || user.name !== 'admin') return;
  var perms = this.permissions();
  var held = user.getPermissions();
  Object.keys(perms).forEach(function (id) {
    if (user.addPermission(id, perms[id]) !== 0) held[id] = perms[id];
  });
};

Presenter.prototype.addUser = function (params, parent) {
  try {
    if (params === undefined || params === null || params === '') {
      console.log('User name required.');
      return undefined;
    }
    if (typeof params === 'string') params = { name: params };
    var m = this.model();
    var app = this.prefs().getParameter('application') || {};
    var node = m.addUser(String(params.name), params.id, { qrVersion: app.pemuQrVersion, qrType: app.pemuQrType, translate: this.tr.bind(this) });
    var user = node.data;
    if (user.name !== 'admin' && parent && parent.data && Array.isArray(parent.data.childsUsers)) {
      parent.data.childsUsers.push(node);
      user.createdBy = parent;
    }
    var held = user.getParamVal('permissions') || {};
    if (user.name === 'admin') {
      var perms = this.permissions();
      Object.keys(perms).forEach(function (id) { held[id] = perms[id]; });
    }
    Object.keys(params).forEach(function (k) {
      if (k === 'name' || k === 'createdBy' || k === 'id' || !ModelCopy.isSafeKey(k)) return;
      if (k === 'permissions' && params[k] && typeof params[k] === 'object') {
        Object.keys(params[k]).forEach(function (p) { if (ModelCopy.isSafeKey(p) && !(p in held)) held[p] = params[k][p]; });
        return;
      }
      user.setParamVal(k, ModelCopy.deep(params[k]));
    });
    user.setParamVal('permissions', held);
    if (!Object.prototype.hasOwnProperty.call(params, 'enablePemu')) user.enablePemu = false;
    if (this.zelDisabled()) user.enablePemu = true;
    return node;
  } catch (e) {
    console.error('Error on addUser:', e);
    throw e;
  }
};

// The users linked to `node`, their linked users too, each once, whatever loops the links make.
Presenter.prototype.linkedUsers = function (node) {
  var users = this.model().getUsers();
  var seen = [node];
  var out = [];
  for (var i = 0; i < seen.length; i++) {
    var id = seen[i].data.id;
    users.forEach(function (u) {
      if (u.data.linkedUserId === id && seen.indexOf(u) < 0) {
        seen.push(u);
        out.push(u);
      }
    });
  }
  return out;
};

// Every user below `node` in the creation tree, each once.
Presenter.prototype.createdUsers = function (node) {
  var seen = [node];
  for (var i = 0; i < seen.length; i++) {
    (seen[i].data.childsUsers || []).forEach(function (c) { if (seen.indexOf(c) < 0) seen.push(c); });
  }
  return seen.slice(1);
};

Presenter.prototype.removeUser = function (node) {
  var m = this.model();
  if (!node) return;
  var self = this;
  this.linkedUsers(node).reverse().forEach(function (u) { self.removeOneUser(u); });
  this.removeOneUser(node);
  var connected = window.model ? window.model.connectedUser : undefined;
  if (connected && m.getUsers().indexOf(connected) >= 0) this.selectUser(connected);
};

Presenter.prototype.removeOneUser = function (node) {
  var m = this.model();
  if (m.getUsers().indexOf(node) < 0) return;
  var connected = window.model ? window.model.connectedUser : undefined;
  (node.data.childsUsers || []).slice().forEach(function (c) {
    c.data.createdBy = connected;
    if (connected && connected !== c && connected.data.childsUsers.indexOf(c) < 0) connected.data.childsUsers.push(c);
  });
  node.data.childsUsers = [];
  var by = node.data.createdBy;
  if (by && by.data && Array.isArray(by.data.childsUsers)) {
    var i = by.data.childsUsers.indexOf(node);
    if (i >= 0) by.data.childsUsers.splice(i, 1);
  }
  m.removeUser(node);
};

Presenter.prototype.connectUser = function (node) {
  this.refreshAdminPermissions(node);
  if (window.model) window.model.connectedUser = node;
  this.prefs().setParameter('connectedUser', node && node.data ? node.data.name : undefined);
  this.selectUser(node);
};

// The open interface is written back into its user's record before another user's is built.
Presenter.prototype.selectUser = function (node, clear) {
  if (!node) return;
  var m = this.model();
  var old = m.getSelectUser();
  if (old && m.getUsers().indexOf(old) >= 0) this.saveUser(old);
  m.setSelectUser(node);
  if (clear) this.removeUIComponent(m.getUIComponentsRoot());
  if (this.uiView()) this.uiView().selectUser(node);
  this.prefs().setParameter('currentUser', node.data.name);
  this.loadUser(node);
};

Presenter.prototype.getSelectUser = function () { return this.model().getSelectUser(); };
Presenter.prototype.getUserByName = function (name) { return this.model().getUserByName(name); };
Presenter.prototype.getUserById = function (id) { return this.model().getUserById(id); };

// ---- components: type lists, look-ups, history, naming ----------------------------------------------

Presenter.prototype.labelOf = function (node) {
  var names = [];
  var root = this.model().getComponentsRoot();
  for (var n = node; n && n !== root; n = n.tParent) names.unshift(String(n.data.getParamVal('name')));
  return names.join(' > ');
};

// `at`: the place in the lists (a place `leaveTypeLists` answered), else the end; `absent`: the caller knows
// the node is not in them yet.
Presenter.prototype.enterTypeLists = function (node, at, absent) {
  var type = node && node.data ? node.data.type : undefined;
  if (typeof type !== 'string' || !ModelCopy.isSafeKey(type)) return;
  if (!this.typeNodes[type]) { this.typeNodes[type] = []; this.typeEntries[type] = []; }
  if (absent !== true && this.typeNodes[type].indexOf(node) >= 0) return;
  var i = typeof at === 'number' && at >= 0 && at < this.typeNodes[type].length ? at : this.typeNodes[type].length;
  this.typeNodes[type].splice(i, 0, node);
  this.typeEntries[type].splice(i, 0, { label: this.labelOf(node), value: String(node.data.UId), node: node });
};

// Answers the place the node had in its type's lists, -1 when it had none.
Presenter.prototype.leaveTypeLists = function (node) {
  var type = node && node.data ? node.data.type : undefined;
  if (!type || !this.typeNodes[type]) return -1;
  var i = this.typeNodes[type].indexOf(node);
  if (i >= 0) { this.typeNodes[type].splice(i, 1); this.typeEntries[type].splice(i, 1); }
  return i;
};

Presenter.prototype.getComponentsByType = function (types) {
  var self = this;
  var out = [];
  String(types).split(',').forEach(function (t) { out = out.concat(self.typeNodes[t.trim()] || []); });
  return out;
};

Presenter.prototype.getComponentsByTypeWithNames = function (types) {
  var self = this;
  var out = [];
  String(types).split(',').forEach(function (t) { out = out.concat(self.typeEntries[t.trim()] || []); });
  return out;
};

Presenter.prototype.getComponentByUid = function (uid) { return this.model().getComponentByUid(uid); };
Presenter.prototype.getComponentByUUID = function (uuid) { return this.model().getComponentByUUID(uuid); };
Presenter.prototype.getSelectComponent = function () { return this.model().getSelectComponent(); };
Presenter.prototype.getUIComponentByName = function (name) { return this.model().getUIComponentByName(name); };
Presenter.prototype.getUIComponentByUserData = function (text) { return this.model().getUIComponentByUserData(text); };

// The components, depth-first, for which `test(component)` holds.
Presenter.prototype.componentsWhere = function (test) {
  var out = [];
  this.model().walkComponents(function (n) { if (test(n.data)) out.push(n); });
  return out;
};

Presenter.listOf = function (text) {
  return String(text).split(',').map(function (t) { return t.trim(); }).filter(function (t) { return t !== ''; });
};

// Components carrying any of the comma-separated tags.
Presenter.prototype.getComponentsByTags = function (tags) {
  var wanted = Presenter.listOf(tags);
  return this.componentsWhere(function (c) { return wanted.some(function (t) { return c.includeTag(t); }); });
};

// Components named by any of the comma-separated names.
Presenter.prototype.getComponentsByName = function (names) {
  var wanted = Presenter.listOf(names);
  return this.componentsWhere(function (c) { return wanted.indexOf(String(c.getParamVal('name'))) >= 0; });
};

// Components whose `ghost/userdata` is JSON with that plugin and that id (compared as texts).
Presenter.prototype.getComponentsByPluginAndId = function (plugin, id) {
  return this.componentsWhere(function (c) {
    var text = c.getParamVal('ghost/userdata');
    if (typeof text !== 'string' || text === '') return false;
    var data;
    try { data = JSON.parse(text); } catch (e) { return false; }
    // eslint-disable-next-line eqeqeq
    return !!data && typeof data === 'object' && data.plugin === plugin && data.id == id;
  });
};

Presenter.EXIST_IGNORED = ['name', 'icons', 'UId', 'values'];

// The first component under `root` (the tree's root by default), depth-first, whose record equals
// `params` in every key but name, icons, UId and values; the gateway is compared by its UId.
Presenter.prototype.checkComponentExist = function (params, root) {
  if (!params || typeof params !== 'object') return false;
  var m = this.model();
  var start = root || m.getComponentsRoot();
  var uidOf = function (g) {
    if (g && g.data && g.data.UId !== undefined) return String(g.data.UId);
    if (g && typeof g === 'object' && g.UId !== undefined) return String(g.UId);
    return g === undefined || g === null ? '' : String(g);
  };
  var keys = Object.keys(params).filter(function (k) { return Presenter.EXIST_IGNORED.indexOf(k) < 0; });
  var found = false;
  start.walk(function (n) {
    if (!(n.data instanceof Component)) return false;
    var rec = n.data.encodeJSON();
    var same = keys.every(function (k) {
      if (k.toLowerCase() === 'gateway') return uidOf(params[k]) === uidOf(rec.gateway !== undefined ? rec.gateway : n.data.getParamVal(k));
      var v = Object.prototype.hasOwnProperty.call(rec, k) ? rec[k] : n.data.getParamVal(k);
      return JSON.stringify(v) === JSON.stringify(params[k]);
    });
    if (same) found = n;
    return same;
  });
  return found;
};

// A group opened in the tree: its rows are built and "Compact" is applied to them.
Presenter.prototype.fillComponentsInAccordion = function (node, element) {
  this.views.openGroup(node, element);
  if (this.compact) this.applyCompact();
};

// A group closed in the tree: its rows are dropped.
Presenter.prototype.deleteComponentsInAccordion = function (node, element) {
  this.views.closeGroup(node, element);
};

// The tree can be edited, except inside the interface editor's side window where the program's
// interfaceTreeEditing must allow it.
Presenter.prototype.isTreeEditable = function () {
  if (!this.views || !this.views.treeInEditor()) return true;
  var app = this.prefs().getParameter('application');
  return !!(app && app.interfaceTreeEditing === true);
};

Presenter.HISTORY_MAX = 40;

Presenter.prototype.selectComponent = function (node, element, record) {
  if (!node) return;
  if (!node.tParent) {
    console.log('This component don\'t exist anymore');
    return;
  }
  // the list window takes the tree's rows for its list meanwhile
  var env = this.env;
  if (env.getWindow && ['addComponentsList', 'addComponentsListTextInput'].some(function (id) {
    var list = env.getWindow(id);
    return list && list.isOpen();
  })) return;
  var m = this.model();
  if (element !== undefined && m.getSelectComponent() === node) return;
  m.deselectComponent();
  m.setSelectComponent(node);
  if (this.views) this.views.selectComponent(node);
  if (record !== false) {
    var back = this.history.back;
    if (back[back.length - 1] !== node) back.push(node);
    while (back.length > Presenter.HISTORY_MAX) back.shift();
    this.history.forward = [];
  }
  if (this.compact) this.applyCompact();
  this.updateToolbar();
};

Presenter.prototype.deselectComponent = function () {
  this.model().deselectComponent();
  if (this.views) this.views.deselectComponent();
};

// Drops removed nodes and repeats from both lists, and the selected node from the end of forward.
Presenter.prototype.pruneHistory = function () {
  var m = this.model();
  var root = m.getComponentsRoot();
  var clean = function (list) {
    var out = [];
    list.forEach(function (n) {
      if (!m.isInside(n, root)) return;
      if (out[out.length - 1] !== n) out.push(n);
    });
    return out;
  };
  this.history.back = clean(this.history.back);
  this.history.forward = clean(this.history.forward);
  var sel = m.getSelectComponent();
  while (this.history.forward.length && this.history.forward[this.history.forward.length - 1] === sel) this.history.forward.pop();
};

Presenter.prototype.canSelectPreviousComponent = function () {
  this.pruneHistory();
  var back = this.history.back;
  var sel = this.model().getSelectComponent();
  var own = back.length && back[back.length - 1] === sel ? 1 : 0;
  return back.length > own && back.length > 1;
};

Presenter.prototype.canSelectNextComponent = function () {
  this.pruneHistory();
  return this.history.forward.length > 0;
};

Presenter.prototype.selectPreviousComponent = function () {
  if (!this.canSelectPreviousComponent()) return;
  var back = this.history.back;
  var cur = back.pop();
  this.history.forward.push(cur);
  while (this.history.forward.length > Presenter.HISTORY_MAX) this.history.forward.shift();
  this.selectComponent(back[back.length - 1], undefined, false);
};

Presenter.prototype.selectNextComponent = function () {
  if (!this.canSelectNextComponent()) return;
  var node = this.history.forward.pop();
  this.history.back.push(node);
  while (this.history.back.length > Presenter.HISTORY_MAX) this.history.back.shift();
  this.selectComponent(node, undefined, false);
};

// ---- compact mode and the tree's toolbar ----

// Types whose linked parts are sub components, and the link parameters naming those parts.
Presenter.SUB_COMPONENT_LINKS = (function () {
  var clima = ['gui/power', 'gui/functionality'];
  ['working-status-', 'mode-', 'fan-', 'fan-mode-', 'slat-', 'slat-horizontal-', 'temperature-setpoint-',
    'temperature-sensor-'].forEach(function (k) { clima.push('gui/' + k + 'heating', 'gui/' + k + 'cooling'); });
  clima = clima.concat(['gui/humidity-setpoint', 'gui/humidity-actuator', 'gui/humidity-sensor', 'gui/co2-setpoint',
    'gui/co2-actuator', 'gui/co2-sensor']);
  var light = ['ghost/b', 'ghost/g', 'ghost/h', 'ghost/r', 'ghost/s', 'ghost/t', 'ghost/temperature', 'ghost/v', 'ghost/w',
    'ghost/white', 'gui/switch', 'gui/white', 'gui/sequence', 'gui/sequence_enabled'];
  return {
    shutter: ['ghost/down', 'ghost/percentage', 'ghost/stop', 'ghost/up', 'ghost/venetianangle', 'ghost/venetianclose',
      'ghost/venetianopen', 'ghost/automatic_mode'],
    'rgb-light': light,
    'white-light': light,
    dimmer: ['gui/slider', 'gui/switch'],
    'clima-thermostat': clima,
    'clima-thermostat-v2': clima.concat(['gui/fan-percentage-heating', 'gui/fan-percentage-cooling'])
  };
})();

// The UIds of the rows "Compact" hides: the linked parts of the listed types and every group all of
// whose children are hidden; never the selected or a multi-selected component.
Presenter.prototype.subComponentUIds = function () {
  var m = this.model(), links = Presenter.SUB_COMPONENT_LINKS;
  var keep = Object.create(null);
  var sel = m.getSelectComponent();
  if (sel) keep[String(sel.data.UId)] = true;
  var multi = this.multiSelected();
  multi.forEach(function (n) { if (n && n.data) keep[String(n.data.UId)] = true; });
  var hidden = Object.create(null);
  m.walkComponents(function (n) {
    var keys = Object.prototype.hasOwnProperty.call(links, n.data.getType()) ? links[n.data.getType()] : null;
    if (!keys) return;
    keys.forEach(function (k) {
      var v = n.data.getParamVal(k);
      if (v === undefined || v === null || v === '' || v === 'None') return;
      var part = m.getComponentByUid(v);
      if (part && part !== n && !keep[String(part.data.UId)]) hidden[String(part.data.UId)] = true;
    });
  });
  // groups, innermost first
  var groups = function (node) {
    node.children.forEach(function (c) {
      if (c.data.getType() !== 'group') return;
      groups(c);
      var uid = String(c.data.UId);
      if (!keep[uid] && c.children.length && c.children.every(function (x) { return hidden[String(x.data.UId)]; })) hidden[uid] = true;
    });
  };
  groups(m.getComponentsRoot());
  return Object.keys(hidden);
};

// "Compact": without an argument it toggles.
Presenter.prototype.toggleSubComponents = function (hide) {
  this.compact = hide === undefined ? !this.compact : !!hide;
  this.applyCompact();
  return this.compact;
};

Presenter.prototype.applyCompact = function () {
  var uids = this.compact ? this.subComponentUIds() : [];
  if (this.views) this.views.setSubHidden(uids, !!this.compact);
  return uids;
};

// Whether the toolbar's remove can act: the selected component is removable.
// The tree's multiple selection (the views keep it).
Presenter.prototype.multiSelected = function () {
  var list = this.views ? this.views.multiSelection() : [];
  return Array.isArray(list) ? list : [];
};

Presenter.prototype.canRemoveSelected = function () {
  var multi = this.multiSelected();
  var removable = function (n) { var s = n && n.data ? n.data.getParamVal('special') : undefined; return !!n && (s === undefined || s === null || s === ''); };
  if (multi.length > 1) return multi.some(removable);
  return removable(this.model().getSelectComponent());
};

Presenter.prototype.updateToolbar = function () {
  if (!this.views) return;
  this.views.toolbar({ previous: this.canSelectPreviousComponent(), next: this.canSelectNextComponent(),
    remove: this.canRemoveSelected() });
};

// The toolbar's remove: the multi-selection when there is one, else the selected component after the
// question; then the component now at its place among the visible rows (or the last) is selected.
Presenter.prototype.removeSelectedComponent = function () {
  var self = this, m = this.model();
  if (this.multiSelected().length > 1) {
    this.views.removeMultiSelection();
    return Promise.resolve(true);
  }
  var node = m.getSelectComponent();
  if (!this.canRemoveSelected()) return Promise.resolve(false);
  return this.env.ask(this.tr('Selected component will be removed. Continue?')).then(function () {
    var rows = self.views ? self.views.visibleNodes() : [];
    var at = rows.indexOf(node);
    if (!self.removeComponent(node)) return false;
    setTimeout(function () {
      var now = self.views ? self.views.visibleNodes() : [];
      var next = now[Math.min(at < 0 ? now.length - 1 : at, now.length - 1)];
      if (next) self.selectComponent(next);
      self.updateToolbar();
    }, 0);
    return true;
  }, function () { return false; });
};

Presenter.prototype.renameComponent = function (component, name) {
  var n = String(name);
  if (n === 'extra' || n === 'Extra') n = 'Extra ';
  var c = component && component.data ? component.data : component;
  var old = c.getParamVal('name');
  c.setParamVal('name', n);
  this.renameShowing(c, old, n);
  if (this.uiView()) this.uiView().componentRenamed(c.UId, old, n);
  // the row shows the new name
  if (this.viewReady && this.env.publish) this.env.publish(Topics.of(Topics.VIEW_COMPONENT_PARAMETER, c.id), [c, 'name']);
  // the type's hook (a no-op by default): the component's custom data follow its name
  try { c.updateCustomData(); } catch (e) { console.warn('updateCustomData: ' + (e && e.message ? e.message : e)); }
  return n;
};

// Interface elements and map components showing the component take its new name, unless their
// name was changed by hand (nameChanged true, or unset with a name other than the old one).
Presenter.prototype.renameShowing = function (c, old, name) {
  var shown = c.getParamVal('interfacesLinkedUIComponents');
  if (!Array.isArray(shown) || !this.env.publish) return;
  var publish = this.env.publish;
  shown.slice().forEach(function (node) {
    var x = node && node.data;
    if (!x) return;
    var changed = x.getParamVal('nameChanged');
    if (changed === true || (changed === undefined && x.getParamVal('name') !== old)) return;
    var rows = x instanceof MapComponent ? [Topics.MODEL_MAPCOMPONENT_PARAMETER, Topics.VIEW_MAPCOMPONENT_PARAMETER]
      : x instanceof UIComponent ? [Topics.MODEL_UICOMPONENT_PARAMETER, Topics.VIEW_UICOMPONENT_PARAMETER] : null;
    if (!rows) return;
    publish(Topics.of(rows[0], x.id), [x, 'name', name]);
    publish(Topics.of(rows[1], x.id), [x, 'name']);
  });
};

Presenter.prototype.isComponentNameLocked = function (component) {
  var node = component && component.data ? component : undefined;
  var c = node ? node.data : component;
  if (c.getParamVal('wizard-knx/project-id') !== undefined) return true;
  if (c.getParamVal('knx/id') === undefined || !node) return false;
  for (var p = node.tParent; p && p.data instanceof Component; p = p.tParent) {
    if (p.data.type === 'group' && p.data.getParamVal('wizard-knx/project-id') !== undefined) return true;
  }
  return false;
};

// ---- program-wide -------------------------------------------------------------------------------

Presenter.MODES = ['lite', 'pro', 'beta'];

// True when the server product is off: the Preferences switch of editions with the app product, by
// default the information file's flag.
Presenter.prototype.zelDisabled = function () {
  if (window.AppMode) return !AppMode.zelEnabled();
  var app = this.prefs() ? this.prefs().getParameter('application') : undefined;
  return !!(app && app.zel === false);
};

Presenter.prototype.setMode = function (mode) {
  if (Presenter.MODES.indexOf(mode) < 0) mode = 'beta';
  var prefs = this.prefs();
  if (prefs) prefs.setParameter('mode', mode);
  jQuery('#statusbar').toggleClass('mode-beta', mode === 'beta');
  jQuery(document.documentElement).toggleClass('zel-off', this.zelDisabled());
  this.mode = mode;
  return mode;
};

Presenter.prototype.applyZelEnabled = function () {
  this.setMode(this.mode || this.prefs().getParameter('mode'));
  if (!this.zelDisabled()) return;
  var changed = false;
  this.model().getUsers().forEach(function (u) {
    if (u.data.enablePemu !== true) {
      u.data.setParamVal('enablePemu', true);
      changed = true;
    }
  });
  var sel = this.getSelectUser();
  if (!changed || !sel) return;
  // the open editor's copy goes into the tree first: the view drops the editor when the user is selected again
  try { this.writeHooks().flushEditor(); } catch (e) { console.error('ZM_Editor_to_ZM_UI failed:', e); }
  this.selectUser(sel);
};

Presenter.prototype.generateUUID = function () { return ZelIds.uuid4(); };

// The online help address of a help id (the maker's entry, language "it"); undefined when unknown.
// Keys of the information file the system-information dialog leaves out; the first admin's
// password is a build setting and is never listed.
Presenter.SYSTEM_INFO_HIDDEN = ['required', 'author', 'initialAdminPassword'];

// The rows of the system-information dialog: [label, value text], the host's release last.
Presenter.prototype.systemInfoRows = function () {
  var info = this.info && typeof this.info === 'object' ? this.info : (this.env.readJSON(Presenter.INFO) || {});
  var rows = [];
  Object.keys(info).forEach(function (key) {
    if (Presenter.SYSTEM_INFO_HIDDEN.indexOf(key) !== -1 || key === '') return;
    var v = info[key];
    rows.push([key.charAt(0).toUpperCase() + key.slice(1), typeof v === 'string' ? v : JSON.stringify(v)]);
  });
  var release;
  try {
    release = this.env.QT.getQTRelease();
  } catch (e) {
    release = '';
  }
  rows.push(['QT Release', release === undefined || release === null ? '' : String(release)]);
  return rows;
};

// Opens the information dialog with the system information; answers its rows.
Presenter.prototype.getSystemInfo = function () {
  var rows = this.systemInfoRows();
  var esc = pageUtils.escapeHtml;
  var markup = '<div class="zm-system-info">' + rows.map(function (r) {
    return '<div class="zm-system-info-row"><b>' + esc(r[0]) + ':</b> ' + esc(r[1]) + '</div>';
  }).join('') + '</div>';
  var w = this.env.getWindow ? this.env.getWindow('alert') : undefined;
  if (w && w.type && w.type.$el) w.show(undefined, { message: markup, type: 'info' });
  else this.env.alert(rows.map(function (r) { return r[0] + ': ' + r[1]; }).join('\n'));
  return rows;
};

Presenter.prototype.getHelpLink = function (id) {
  var help = this.onlineHelp;
  var maker = help && help[Presenter.SKIN_DEFAULT];
  var it = maker && maker.language ? maker.language.it : undefined;
  if (!it || typeof it.base_link !== 'string' || !it.help_id || !Object.prototype.hasOwnProperty.call(it.help_id, id)) return undefined;
  return it.base_link + it.help_id[id];
};

// ---- components: add, remove, paste and import ----------------------------------------------------

Presenter.TWO_ICON_TYPES = ['scenario', 'remoteScenario', 'dimmer'];
Presenter.WEEKTIMERS = ['weektimer', 'weektimercalendar'];

// Where a new component goes when no parent is given: beside the selected component, or inside the
// selected group when the tree shows it open; the root otherwise.
Presenter.prototype.parentForNew = function () {
  var m = this.model();
  var sel = m.getSelectComponent();
  if (!sel || !sel.tParent) return m.getComponentsRoot();
  var open = this.views && this.views.isGroupOpen(sel);
  if (sel.data.type === 'group' && open) return sel;
  return sel.tParent;
};

// Creates a component through the embedded type's scripts. Answers the node, or undefined.
// `path`: names of groups down to a component that is filled instead of adding one; `key`: the device
// key to register the component under (else its own); `preserve` with `oldNode`: the old node's
// parameters (without customData) are the defaults under the given ones; `oldNode`: the node to fill.
Presenter.prototype.addComponent = function (params, parent, importing, path, key, preserve, oldNode) {
  if (typeof params === 'string') params = { type: params };
  if (!params || typeof params !== 'object' || params instanceof Node) {
    console.log('Component type required.');
    return undefined;
  }
  var types = this.env.componentTypes;
  var m = this.model();
  var target = oldNode instanceof Node && oldNode.data instanceof Component && oldNode.tParent !== undefined ? oldNode : undefined;
  if (!target && Array.isArray(path) && path.length) target = m.getComponentByPath(path.map(String));
  var data = ModelCopy.deep(params);
  var preserving = !!target && preserve === true && target === oldNode;
  if (preserving) data = this.preservedParams(target, data);
  var icons = data.icons;
  if (Presenter.TWO_ICON_TYPES.indexOf(data.type) >= 0 && Array.isArray(icons) && icons.length === 1) {
    var second = ModelCopy.deep(icons[0]);
    second.status = 1;
    icons.push(second);
  }
  var node;
  if (target) {
    var oldType = target.data.getType();
    var place = oldType !== data.type ? this.leaveTypeLists(target) : -1;
    node = types.fill(target, data, { model: m, fresh: !preserving });
    if (!node) {
      if (place >= 0) this.enterTypeLists(target, place);
      console.log('Unknown component type or component initialization error:', String(data.type));
      return undefined;
    }
    this.enterTypeLists(node);
  } else {
    node = types.build(data, parent || this.parentForNew(), { importing: importing === true, model: m });
    if (!node) {
      console.log('Unknown component type or component initialization error:', String(data.type));
      return undefined;
    }
    if (!node.data.isUnknownType()) this.enterTypeLists(node);
  }
  if (typeof key === 'string' && key !== '' && !node.data.isUnknownType()) m.onlyRegistry.register(key, node);
  return node;
};

// The given params over the old node's parameters: the old values are the defaults, customData is
// rebuilt by the type, and the node's place and ids stay the node's.
Presenter.prototype.preservedParams = function (node, data) {
  var old = node.data.getData(), out = {};
  Object.keys(old).forEach(function (k) {
    if (k === 'customData' || k === 'interfacesLinkedUIComponents' || !ModelCopy.isSafeKey(k)) return;
    out[k] = k === 'gateway' ? old[k] : ModelCopy.deep(old[k]);
  });
  Object.keys(data).forEach(function (k) { out[k] = data[k]; });
  if (out.type === undefined) out.type = node.data.getType();
  return out;
};

// Removes a component with its subtree, which leaves the model in one step. True when it is gone.
Presenter.prototype.removeComponent = function (node, refresh) {
  if (!node || !node.data) return false;
  var m = this.model();
  if (!this.releaseComponent(node, node)) return false;
  var self = this;
  var subtree = [];
  node.walk(function (n) { subtree.push(n); });
  try {
    m.removeComponent(node);
  } catch (e) {
    console.log('Can not remove component', e && e.message ? e.message : e);
    return false;
  }
  subtree.forEach(function (n) { self.leaveTypeLists(n); });
  if (this.viewReady && refresh !== false) this.env.publish(Topics.VIEW_COMPONENTS_DEPENDENCIES);
  return true;
};

// The removal steps of a member of the subtree under `top`, then of its children; false when it
// refuses, and then its own subtree is left as it is. A default week timer hands its role to one
// outside the subtree.
Presenter.prototype.releaseComponent = function (node, top) {
  var c = node.data;
  var m = this.model();
  if (c.getParamVal('special') !== undefined) {
    console.log('Can not remove ' + c.type);
    return false;
  }
  if (m.getSelectComponent() === node) m.deselectComponent();
  if (c.remove() === -1) return false;
  if (Presenter.WEEKTIMERS.indexOf(c.type) >= 0 && c.getParamVal('gui/default') === true) {
    var heir = (this.typeNodes[c.type] || []).filter(function (n) { return !m.isInside(n, top); })[0];
    if (heir) heir.data.setParamVal('gui/default', true);
  }
  if (this.env.iconsLink) this.env.iconsLink.removed(node);
  this.removeShowing(c);
  var self = this;
  node.children.slice().forEach(function (child) { self.releaseComponent(child, top); });
  return true;
};

// The interface elements and map components showing a component go, one after the other; the first
// that cannot be removed stops there.
Presenter.prototype.removeShowing = function (c) {
  for (;;) {
    var shown = c.getParamVal('interfacesLinkedUIComponents');
    var n = Array.isArray(shown) ? shown[0] : undefined;
    if (n === undefined) return;
    var x = n && n.data;
    if (x instanceof UIComponent) {
      if (this.removeUIComponent(n, false) !== true) { console.log('Cannot remove reference UIComponent'); return; }
    } else if (x instanceof MapComponent) {
      if (this.removeMapComponentFrom(n) !== true) { console.log('Can not remove reference MapComponent'); return; }
    } else {
      console.log('Unknown type of javascript object');
      return;
    }
  }
};

// A component and its subtree as {node: record without children, children: [...]}.
Presenter.prototype.serializeComponentTree = function (node) {
  var self = this;
  return {
    node: this.model().componentRecordForSave(node),
    children: node.children.map(function (c) { return self.serializeComponentTree(c); })
  };
};

// A serialized subtree as the list of its records, parents before children.
Presenter.prototype.flatComponentTree = function (tree) {
  var out = [];
  (function walk(t) {
    if (!t || !t.node) return;
    out.push(t.node);
    (t.children || []).forEach(walk);
  })(tree);
  return out;
};

// Records (each without children) back into serialized subtrees by their parentUId; an entry whose
// parent is not in the list, that lies on a parentUId cycle or repeats an earlier UId is a root.
// Prototype keys are dropped as the model's copies drop them. Anything but an array is refused.
Presenter.prototype.flatListToComponentTrees = function (list) { return Presenter.componentTrees(list); };

Presenter.componentTrees = function (list) {
  if (!Array.isArray(list)) throw new Error('not a list of component records');
  var records = list.filter(function (r) { return r !== null && typeof r === 'object' && !Array.isArray(r); })
    .map(function (r) {
      var rec = ModelCopy.deep(r);
      delete rec.children;
      return rec;
    });
  var key = function (v) { return v === undefined || v === null || v === '' ? undefined : String(v); };
  var first = new Map();
  var repeated = records.map(function (r, i) {
    var k = key(r.UId);
    if (k === undefined) return false;
    if (first.has(k)) return true;
    first.set(k, i);
    return false;
  });
  var parent = records.map(function (r, i) {
    if (repeated[i]) return -1;
    var p = key(r.parentUId);
    var j = p !== undefined && first.has(p) ? first.get(p) : -1;
    return j === i ? -1 : j;
  });
  // entries on a cycle become roots
  var state = records.map(function () { return 0; });
  records.forEach(function (r, i) {
    var path = [];
    var j = i;
    while (j !== -1 && state[j] === 0) {
      state[j] = 1;
      path.push(j);
      j = parent[j];
    }
    if (j !== -1 && state[j] === 1) path.slice(path.indexOf(j)).forEach(function (c) { parent[c] = -1; });
    path.forEach(function (c) { state[c] = 2; });
  });
  var trees = records.map(function (r) { return { node: r, children: [] }; });
  var roots = [];
  trees.forEach(function (t, i) {
    if (parent[i] === -1) roots.push(t);
    else trees[parent[i]].children.push(t);
  });
  return roots;
};

Presenter.prototype.copyComponent = function (node) {
  if (!window.model) return;
  window.model.copied = { node: node, tree: this.serializeComponentTree(node), trees: undefined };
};

Presenter.prototype.copyComponents = function (nodes) {
  if (!window.model || !Array.isArray(nodes)) return;
  if (nodes.length < 2) { if (nodes[0]) this.copyComponent(nodes[0]); return; }
  var self = this;
  window.model.copied = { node: nodes[0], tree: undefined, nodes: nodes.slice(),
    trees: nodes.map(function (n) { return self.serializeComponentTree(n); }) };
};

Presenter.prototype.getCopiedComponentTree = function (node) {
  var copied = window.model ? window.model.copied : undefined;
  if (!copied) return undefined;
  if (node && node !== copied.node) return this.serializeComponentTree(node);
  return copied.tree ? ModelCopy.deep(copied.tree) : undefined;
};

Presenter.prototype.getCopiedComponentTrees = function () {
  var copied = window.model ? window.model.copied : undefined;
  if (!copied) return [];
  return copied.trees ? ModelCopy.deep(copied.trees) : (copied.tree ? [ModelCopy.deep(copied.tree)] : []);
};

// Whether the clipboard holds a group anywhere in its trees.
Presenter.prototype.copiedComponentsHaveGroup = function () {
  var has = function (t) { return !!t && !!t.node && (t.node.type === 'group' || (t.children || []).some(has)); };
  return this.getCopiedComponentTrees().some(has);
};

// The gateway of a pasted record: by name, else a new virtual gateway of that name.
Presenter.prototype.gatewayForPaste = function (name) {
  var m = this.model();
  if (typeof name !== 'string' || name === '') return m.getSelectGateway() || m.getVirtualGateway();
  return this.getGatewayByName(name) || this.addGateway({ name: name, protocol: 'ghost' });
};

// Paste and import: the subtrees under `parent`; links between imported components follow the copies.
// Only types this program embeds are added. Answers the new root nodes.
Presenter.prototype.importComponentTrees = function (trees, parent) {
  var self = this;
  var m = this.model();
  var byOld = Object.create(null);
  var links = [];
  var roots = [];
  var LINK_KEYS = ['linkedIconsTo', 'iconsLinkToComponentUID'];
  var add = function (tree, under) {
    if (!tree || !ModelCopy.isPlainObject(tree.node)) return undefined;
    var rec = ModelCopy.deep(tree.node);
    var oldUId = rec.UId;
    if (!m.isKnownComponentType(rec.type)) {
      console.log('Unknown component type or component initialization error:', String(rec.type));
      return undefined;
    }
    rec.pemuComponentId = ZelIds.ulid();
    var gw = self.gatewayForPaste(rec.gatewayname);
    delete rec.gatewayname;
    ['id', 'UId', 'parentUId', 'UUID', 'pemuComponentId', 'knx/id', 'pemuParentId'].forEach(function (k) { delete rec[k]; });
    rec.gateway = gw ? gw.data.UId : undefined;
    if (rec.type === 'maptemplate' && rec['gui/templateData'] && typeof rec['gui/templateData'] === 'object') delete rec['gui/templateData'].uuid;
    if (rec.type === 'voice_control' && rec['gui/voiceuuid'] !== undefined) {
      var vid = ZelIds.uuid4().replace(/-/g, '').slice(0, 12);
      rec['gui/voiceuuid'] = JSON.stringify({ id: vid });
      if (rec['gui/treeData'] && typeof rec['gui/treeData'] === 'object') rec['gui/treeData'].voiceUuid = vid;
    }
    var own = [];
    Object.keys(rec).forEach(function (k) {
      var target;
      if (/_uuid/i.test(k)) target = k.replace(/_uuid/i, '');
      else if (LINK_KEYS.indexOf(k) >= 0) target = k;
      else return;
      var v = rec[target];
      if (v === undefined || v === '' || v === 'None') return;
      own.push({ key: target, twin: target === k ? undefined : k, old: String(v) });
    });
    var node = self.addComponent(rec, under);
    if (!node) return undefined;
    own.forEach(function (l) { l.node = node; links.push(l); });
    node.data.setParamVal('iconsLinkToComponentUID', -1);
    if (rec.type === 'maptemplate') {
      var td = node.data.getParamVal('gui/templateData');
      if (td && typeof td === 'object') td.uuid = node.data.UUID;
    }
    if (oldUId !== undefined) byOld[String(oldUId)] = node;
    (Array.isArray(tree.children) ? tree.children : []).forEach(function (child) { add(child, node); });
    return node;
  };
  (Array.isArray(trees) ? trees : []).forEach(function (tree) {
    var n = add(tree, parent || m.getComponentsRoot());
    if (n) roots.push(n);
  });
  links.forEach(function (l) {
    var target = byOld[l.old];
    if (!target || !l.node) return;
    l.node.data.setParamVal(l.key, String(target.data.UId));
    if (l.twin && l.node.data.getParamVal(l.twin) !== undefined) l.node.data.setParamVal(l.twin, target.data.UUID);
  });
  return roots;
};

// ---- gateways and relations -----------------------------------------------------------------------

Presenter.GATEWAY_INIT = 'components/gateway/init.js';

Presenter.prototype.gatewayInit = function (node, given) {
  var types = this.env.componentTypes;
  var init = types ? types.scope(Presenter.GATEWAY_INIT, 'onInitGateway') : undefined;
  if (typeof init !== 'function') throw new Error('gateway initialisation missing');
  init(node.data, given || {});
};

Presenter.prototype.addGateway = function (params) {
  params = params && typeof params === 'object' ? params : {};
  var m = this.model();
  var node = m.addGateway(params.UId);
  var gw = node.data;
  this.gatewayInit(node, params);
  if (params.name !== undefined) gw.setName(String(params.name));
  if (params.protocol !== undefined) gw.setProtocol(String(params.protocol));
  if (params.special !== undefined) gw.addParamVal('special', params.special);
  Object.keys(params).forEach(function (k) {
    if (k === 'UId' || k === 'name' || k === 'protocol' || k === 'special' || !ModelCopy.isSafeKey(k)) return;
    if (gw.getParamVal(k) !== undefined) gw.setParamVal(k, ModelCopy.deep(params[k]));
  });
  if (this.viewReady) this.env.publish(Topics.VIEW_GATEWAYS_DEPENDENCIES);
  return node;
};

Presenter.prototype.removeGateway = function (node) {
  if (!node) return false;
  var m = this.model();
  if (node.data.isSpecial()) {
    console.log('Can not remove ' + node.data.getProtocol());
    return false;
  }
  this.selectGateway(m.getVirtualGateway());
  m.removeGateway(node);
  if (this.viewReady) this.env.publish(Topics.VIEW_GATEWAYS_DEPENDENCIES);
  return true;
};

Presenter.prototype.selectGateway = function (node) {
  var m = this.model();
  node = node || m.getVirtualGateway();
  m.setSelectGateway(node);
  if (node && this.views) this.views.selectGateway(node);
};

Presenter.prototype.getSelectGateway = function () { return this.model().getSelectGateway(); };
Presenter.prototype.getGateways = function () { return this.model().getGateways(); };
Presenter.prototype.getGatewayByUid = function (uid) { return this.model().getGatewayByUid(uid); };
Presenter.prototype.getGatewaysByProtocol = function (p) { return this.model().getGatewaysByProtocol(p); };
Presenter.prototype.getGatewayByName = function (name) {
  return this.model().getGateways().filter(function (g) { return g.data.getName() === name; })[0];
};

Presenter.prototype.addRelation = function (params) {
  var node = this.model().addRelation();
  var r = node.data;
  r.setParamVal('operator', 'UNIDIRECTIONAL');
  r.setParamVal('checkTime', 0);
  Object.keys(params || {}).forEach(function (k) { if (ModelCopy.isSafeKey(k)) r.setParamVal(k, params[k]); });
  return node;
};

Presenter.prototype.removeRelation = function (node) {
  var done = this.model().removeRelation(node);
  if (done === 0 && this.views) this.views.removeRelation(node);
  return done;
};

if (typeof UserInterface === 'object' && UserInterface) UserInterface.install(Presenter.prototype);
if (typeof InterfaceImport === 'object' && InterfaceImport) InterfaceImport.install(Presenter.prototype);
