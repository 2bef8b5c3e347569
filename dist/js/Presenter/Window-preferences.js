// The Preferences dialog: the project and autosave folders, the autosave interval, the download
// switches, the server product switch, the theme and its appearance. A theme chosen here shows at once
// as a preview; Ok saves every value in one write of the preferences file; any close puts the saved
// theme back, so Cancel leaves everything as it was.
//
// env: the presenter's environment ({preferences, theme, application, model, QT, desk,
// features() -> the host's advertised features, translate(text) optional})
function WindowPreferences(env) {
  this.env = env || {};
  this.$el = null;
  this.view = null;
  this.state = null;
  // counts openings, so a folder answer for an earlier opening is dropped
  this.opening = 0;
}

WindowPreferences.DEFAULT_AUTOSAVE = 30;
WindowPreferences.SCHEMES = ['system', 'dark', 'light'];

// The autosave period typed: a number of minutes (0 or more), else undefined.
WindowPreferences.minutes = function (text) {
  var t = String(text === undefined || text === null ? '' : text).trim();
  if (t === '' || !/^[+]?(\d+(\.\d*)?|\.\d+)$/.test(t)) return undefined;
  var n = Number(t);
  return isFinite(n) && n >= 0 ? n : undefined;
};

WindowPreferences.prototype.tr = function (text) {
  var t = typeof this.env.translate === 'function' ? this.env.translate(text)
    : (typeof window._D === 'function' ? window._D(text) : text);
  return t || text;
};
WindowPreferences.prototype.prefs = function () { return this.env.preferences; };
WindowPreferences.prototype.themes = function () { return this.env.theme; };
WindowPreferences.prototype.project = function () {
  var m = this.env.model;
  return m && m.instance ? m.instance : m;
};

WindowPreferences.prototype.fastDownloadOffered = function () {
  var f = typeof this.env.features === 'function' ? this.env.features() : window.zelDeskFeatures;
  return !!(f && f.fastDownload === true);
};

WindowPreferences.prototype.hasPemu = function () {
  var m = this.project();
  return !!(m && m.skin && m.skin.HasPemu === true);
};

// The server product is on: always without the app-UI product, else the preference, whose default is
// the information file's flag.
WindowPreferences.prototype.zelEnabled = function () {
  if (!this.hasPemu()) return true;
  var p = this.prefs();
  var v = p.getParameter('enableZel');
  if (typeof v === 'boolean') return v;
  return p.getApplicationPreference('zel') === true;
};

WindowPreferences.prototype.themeHasSchemes = function (id) {
  var t = this.themes();
  var entry = t && t.get(id);
  return !!(entry && entry.schemes);
};

// ---- building ---------------------------------------------------------------------------------------

WindowPreferences.prototype.assignWindow = function (element) {
  var self = this;
  var translate = this.tr.bind(this);
  this.$el = jQuery(element);
  this.build();
  this.$el.dialog({
    autoOpen: false, modal: true, resizable: false, width: 'auto', closeOnEscape: true, closeText: translate('Close'),
    title: translate('Preferences'), dialogClass: 'zm-prefs-dialog',
    buttons: [
      { text: translate('Ok'), 'class': 'zm-prefs-ok', click: function () { self.ok(); } },
      { text: translate('Cancel'), 'class': 'zm-prefs-cancel', click: function () { self.$el.dialog('close'); } }
    ],
    close: function () { self.closed(); }
  });
};

// The form, in the current language (built again at each opening: the language may have changed).
WindowPreferences.prototype.build = function () {
  var self = this;
  this.view = new PreferencesView(this.$el, {
    browse: function (field) { self.browse(field); },
    theme: function (id) { self.preview(); },
    scheme: function () { self.preview(); }
  }, function (t) { return self.tr(t); });
};

// The dialog's own texts in the current language.
WindowPreferences.prototype.relabel = function () {
  var $w = this.$el.dialog('widget');
  this.$el.dialog('option', 'title', this.tr('Preferences'));
  $w.find('.zm-prefs-ok').text(this.tr('Ok'));
  $w.find('.zm-prefs-cancel').text(this.tr('Cancel'));
  this.$el.dialog('option', 'closeText', this.tr('Close'));
  $w.find('.ui-dialog-titlebar-close').attr('title', this.tr('Close'));
};

WindowPreferences.prototype.isOpen = function () {
  return !!(this.$el && this.$el.dialog('instance') && this.$el.dialog('isOpen'));
};

WindowPreferences.prototype.hide = function () {
  if (this.isOpen()) this.$el.dialog('close');
};

// What the dialog shows when it opens: the saved values.
WindowPreferences.prototype.read = function () {
  var p = this.prefs();
  var t = this.themes();
  var current = p.getParameter('currentProject');
  var text = function (v) { return v === undefined || v === null ? '' : String(v); };
  var theme = (t && t.current()) || p.getParameter('theme');
  var self = this;
  return {
    values: {
      projectPath: current && typeof current === 'object' ? text(current.projectPath) : '',
      projectsDir: text(p.getParameter('projectsDir')),
      autosaveTime: text(p.getParameter('autosaveTime')),
      autosaveDir: text(p.getParameter('autosaveDir')),
      autoconnect: p.getParameter('autoconnect') === true,
      fastDownload: p.getParameter('fastDownload') === true,
      enableZel: this.zelEnabled(),
      theme: theme,
      scheme: (t && t.scheme()) || p.getParameter('themeScheme') || 'system'
    },
    themes: (t ? t.list() : []).map(function (e) { return { id: e.id, label: String(e.name || e.id) }; }),
    schemes: this.schemeLabels(),
    shown: { fastDownload: this.fastDownloadOffered(), enableZel: this.hasPemu(), scheme: this.themeHasSchemes(theme) }
  };
};

WindowPreferences.prototype.schemeLabels = function () {
  var translate = this.tr.bind(this);
  var labels = { system: translate('System'), dark: translate('Dark'), light: translate('Light (appearance)') };
  return WindowPreferences.SCHEMES.map(function (id) { return { id: id, label: labels[id] }; });
};

WindowPreferences.prototype.folderTitle = function (field) {
  var translate = this.tr.bind(this);
  if (field === 'projectsDir') return translate('Select folder');
  if (field === 'autosaveDir') return translate('Select autosave folder');
  return undefined;
};

WindowPreferences.prototype.show = function () {
  if (!this.$el || !this.prefs()) return;
  if (this.isOpen()) this.$el.dialog('close');
  this.opening++;
  this.build();
  this.relabel();
  this.state = this.read();
  this.view.render(this.state);
  this.$el.dialog('open');
  this.$el.dialog('option', 'position', { my: 'center', at: 'center', of: window });
};

// A folder chosen with the browse button goes into its field; an empty answer changes nothing.
WindowPreferences.prototype.browse = function (field) {
  var desk = this.env.desk;
  var title = this.folderTitle(field);
  if (!title || !desk) return Promise.resolve();
  var self = this;
  var opening = this.opening;
  return Promise.resolve(desk.selectFolder(title)).then(function (path) {
    if (opening !== self.opening || !self.isOpen()) return;
    if (typeof path === 'string' && path !== '') self.view.set(field, path);
  }, function (e) {
    console.error('preferences: folder choice failed:', e);
  });
};

// The theme and appearance chosen, shown at once without saving.
WindowPreferences.prototype.preview = function () {
  var t = this.themes();
  var v = this.view.values();
  this.view.showRow('scheme', this.themeHasSchemes(v.theme));
  if (t) t.apply(v.theme, false, v.scheme);
};

WindowPreferences.prototype.ok = function () {
  var p = this.prefs();
  var v = this.view.values();
  var offered = this.fastDownloadOffered();
  var zelBefore = this.zelEnabled();
  var self = this;
  p.batch(function () {
    p.setParameter('projectsDir', v.projectsDir);
    p.setParameter('autosaveDir', v.autosaveDir);
    var minutes = WindowPreferences.minutes(v.autosaveTime);
    if (minutes === undefined) minutes = WindowPreferences.DEFAULT_AUTOSAVE;
    var QT = self.env.QT;
    if (QT && typeof QT.setAutosaveTime === 'function') QT.setAutosaveTime(minutes, true);
    else p.setParameter('autosaveTime', minutes);
    p.setParameter('autoconnect', v.autoconnect);
    if (offered) p.setParameter('fastDownload', v.fastDownload);
    if (self.hasPemu() && v.enableZel !== zelBefore) {
      p.setParameter('enableZel', v.enableZel);
      var app = self.env.application;
      if (app) app.applyZelEnabled();
    }
    var t = self.themes();
    if (t) t.apply(v.theme, true, v.scheme);
  });
  this.$el.dialog('close');
};

// Every close shows the saved theme again, which undoes a preview.
WindowPreferences.prototype.closed = function () {
  this.opening++;
  var t = this.themes();
  var p = this.prefs();
  if (!t || !p) return;
  var id = p.getParameter('theme');
  var scheme = p.getParameter('themeScheme') || 'system';
  if (t.current() !== id || t.scheme() !== scheme) t.apply(id, false, scheme);
};
