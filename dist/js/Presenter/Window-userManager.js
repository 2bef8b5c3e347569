// The users window #userManager ("User management"): makes a new user (after the chooser of its
// kind), edits, duplicates, links and removes users, and keeps each user's app account (QR code,
// links, REST API key). Changes reach the model through the user topics when OK is pressed; the
// window's state is the mode, the user shown and the one selected before a new user was made.
//
// env: the presenter's environment ({application, model, QT, desk, md5(text), readJSON(url),
// publish(topic, args), ask(text) -> promise, getWindow(id), newId()}); the page globals otherwise.
function WindowUserManager(env) {
  this.env = env || {};
  this.$el = null;
  this.view = null;
  this.mode = undefined;
  this.node = undefined;
  this.previous = undefined;
  this.style = 'classic';
  this.deviceType = 'generic-device';
  this.app = false;
  this.genericCanvas = undefined;
  this.qrClicks = 0;
  this.saved = false;
}

WindowUserManager.NS = '.usermanager';
WindowUserManager.ADMIN_ID = 'user_0';
WindowUserManager.MASK = '\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022';
WindowUserManager.DEFAULTS = './info/defaults.json';
WindowUserManager.PEMU = './info/pemu.json';
WindowUserManager.CLOUD_PORT_PATH = '/cloud/getport.php';
WindowUserManager.STYLE_EDITED = 'User interface style edited! If you press OK the current interface will be cleaned up.';
WindowUserManager.RESET_QR = 'Are you sure you want to invalidate the current user QR and create a new one?';
WindowUserManager.RESET_ALL_QR = 'Are you sure you want to invalidate all users QR codes and create a new one for every user?';
WindowUserManager.REMOVE = 'Selected user will be removed. Continue?';
WindowUserManager.PRODUCTS = [{ value: 'pemu', label: 'Halvec Control' }, { value: 'zel', label: 'Zel Remote Plus' }];
// Canvas each fixed device type imposes; generic keeps what the user typed.
WindowUserManager.DEVICE_CANVAS = {
  'inch-4-device': { w: 480, h: 480 },
  'inch-8-device': { w: 1280, h: 800 },
  'inch-10-device': { w: 1920, h: 1200 }
};
// The fields a new user starts with (besides name, locale, password and the app flag).
WindowUserManager.NEW_USER = {
  canvas: { w: 1024, h: 768 }, primaryBarFontsHeight: '18', leftBar: 250, topBar: 200, barColor: '000000',
  barAlpha: '80', userlevel: '1000', backgroundLetterBox: false, backgroundColor: '000000'
};
WindowUserManager.NEW_USER_PERMISSION = '21';
// Record fields a copy never takes: the app account names one user.
WindowUserManager.DUPLICATE_DROPS = ['pemuQrCode', 'pemuUserId', 'pemuUiId', 'pemuUiMd5', 'pemuProjectId',
  'testPemuProjectId', 'testPemuProjectIdActive', 'restApiKey'];
WindowUserManager.LINKED_DROPS = ['pemuQrCode', 'pemuUserId', 'pemuUiId', 'restApiKey'];

// ---- rules (no DOM) ---------------------------------------------------------------------------------

// Which rows show: {rules, rows} for UserManagerView.show.
WindowUserManager.visibility = function (state) {
  var app = !!state.app;
  var map = state.style === 'map';
  return {
    rules: {
      general: true, app: app, 'app-large': app && state.deviceType !== 'inch-4-device', iface: !app,
      map: app || map, canvas: true, theme: map && !app, permissions: !app && !state.hidePermissions
    },
    rows: { linked: !!state.linked, deviceType: app }
  };
};

// The admin's password check: the typed password, else the stored digest.
// Answers {text, blocked}; blocked keeps OK disabled.
WindowUserManager.passwordState = function (typed, stored, rules) {
  var value = typed ? typed : stored;
  var short = rules.tooShort(value);
  var common = rules.tooCommon(value);
  if (!short && !common) return { text: '', blocked: false };
  if (!typed && !stored) return { text: 'Password required!', blocked: true };
  return { text: common ? 'Common password!' : 'Password too short!', blocked: true };
};

WindowUserManager.isArabic = function (locale) {
  return /^(ar|he)/i.test(String(locale || ''));
};

// A ULID in lower case, split 8, 8 and the remaining 10 characters.
WindowUserManager.restApiKey = function (ulid) {
  var t = String(ulid).toLowerCase();
  return [t.slice(0, 8), t.slice(8, 16), t.slice(16)].join('-');
};

// The source name followed by "(n)", n the lowest number from 1 that no user has.
WindowUserManager.copyName = function (name, taken) {
  for (var n = 1; ; n++) {
    var candidate = name + '(' + n + ')';
    if (taken.indexOf(candidate) < 0) return candidate;
  }
};

// "user_" and the first number after the source user's that no user has.
WindowUserManager.nextUserId = function (sourceId, taken) {
  var m = /(\d+)$/.exec(String(sourceId));
  var n = m ? parseInt(m[1], 10) + 1 : 1;
  while (taken.indexOf('user_' + n) >= 0) n++;
  return 'user_' + n;
};

// Scales the map component positions of a serialised interface, rounded; answers how many moved.
WindowUserManager.scaleMapPositions = function (ui, from, to) {
  var fx = to.w / from.w;
  var fy = to.h / from.h;
  if (!isFinite(fx) || !isFinite(fy) || fx <= 0 || fy <= 0) return 0;
  var moved = 0;
  (Array.isArray(ui) ? ui : []).forEach(function (entry) {
    (entry && Array.isArray(entry.maps) ? entry.maps : []).forEach(function (map) {
      (map && Array.isArray(map.components) ? map.components : []).forEach(function (c) {
        if (!c || !c.position) return;
        c.position = { x: Math.round(Number(c.position.x) * fx), y: Math.round(Number(c.position.y) * fy) };
        moved++;
      });
    });
  });
  return moved;
};

// Gives every element, map and map component of a serialised interface a new widget id.
WindowUserManager.renewWidgetIds = function (ui, newId) {
  (Array.isArray(ui) ? ui : []).forEach(function (entry) {
    if (!entry || typeof entry !== 'object') return;
    entry.pemuWidgetId = newId();
    (Array.isArray(entry.maps) ? entry.maps : []).forEach(function (map) {
      if (!map || typeof map !== 'object') return;
      map.pemuWidgetId = newId();
      (Array.isArray(map.components) ? map.components : []).forEach(function (c) {
        if (c && typeof c === 'object') c.pemuWidgetId = newId();
      });
    });
  });
  return ui;
};

// A colour text as six lower-case hex digits, or undefined.
WindowUserManager.hex6 = function (text) {
  var t = String(text === undefined || text === null ? '' : text).trim().replace(/^#/, '');
  if (/^[0-9a-f]{8}$/i.test(t)) t = t.slice(0, 6);
  if (/^[0-9a-f]{3}$/i.test(t)) t = t.replace(/(.)/g, '$1$1');
  return /^[0-9a-f]{6}$/i.test(t) ? t.toLowerCase() : undefined;
};

// ---- environment ------------------------------------------------------------------------------------

// A new locale for a user with an interface: its stored titles keep the old project language. For the
// selected user the editor also shows the new language.
WindowUserManager.prototype.keepTitlesLocale = function (locale) {
  var titles = this.env.titles || window.InterfaceTitles;
  var u = this.user();
  if (titles && this.node === this.model().getSelectUser()) { titles.changeUserLocale(this.node, locale); return; }
  if (!u.titlesLocale && Array.isArray(u.UI) && u.UI.length) this.update('titlesLocale', u.locale || 'en-GB');
};

WindowUserManager.prototype.application = function () { return this.env.application || window.application; };
WindowUserManager.prototype.model = function () { return this.env.model || window.zelManager; };
WindowUserManager.prototype.QT = function () { return this.env.QT || window.QT; };
WindowUserManager.prototype.desk = function () { return this.env.desk || window.zelDesk; };
WindowUserManager.prototype.tr = function (text) { return window._D(text); };
WindowUserManager.prototype.md5 = function (text) {
  var f = this.env.md5 || window.md5;
  return String(f(text)).toLowerCase();
};
WindowUserManager.prototype.newId = function () {
  return this.env.newId();
};
WindowUserManager.prototype.readJSON = function (url) {
  return this.env.readJSON(url);
};
WindowUserManager.prototype.prefs = function () {
  var app = this.application();
  return app ? app.prefs() : undefined;
};
WindowUserManager.prototype.appPref = function (key) {
  var p = this.prefs();
  var a = p ? p.getParameter('application') : undefined;
  return a ? a[key] : undefined;
};
WindowUserManager.prototype.connected = function () {
  return window.model ? window.model.connectedUser : undefined;
};
WindowUserManager.prototype.alert = function (text) {
  window.zelAlert(text);
};
WindowUserManager.prototype.ask = function (text) {
  return this.env.ask(text);
};
WindowUserManager.prototype.passwordRules = function () {
  return {
    tooShort: function (v) { return window.tooShortPassword(v); },
    tooCommon: function (v) { return window.tooCommonPassword(v); }
  };
};
// The skin offers the app-UI product.
WindowUserManager.prototype.hasPemu = function () {
  var m = this.model();
  return !!(m && m.skin && m.skin.HasPemu === true);
};
WindowUserManager.prototype.serverEnabled = function () {
  var app = this.application();
  return !(app && app.zelDisabled());
};
// The digest a new user starts with: the installation's setting (empty by default: no password).
WindowUserManager.prototype.newUserDigest = function () {
  var d = this.readJSON(WindowUserManager.DEFAULTS);
  var pw = d && typeof d.newUserPassword === 'string' ? d.newUserPassword : '';
  return pw === '' ? '' : this.md5(pw);
};
WindowUserManager.prototype.pemuInfo = function () {
  if (this.pemu === undefined) this.pemu = this.readJSON(WindowUserManager.PEMU) || {};
  return this.pemu;
};

// ---- building ---------------------------------------------------------------------------------------

WindowUserManager.prototype.assignWindow = function (element) {
  var self = this;
  this.$el = jQuery(element);
  this.view = new UserManagerView(this.$el, {
    choose: function (style, product) { self.choose(style, product); },
    change: function (field, kind) { self.changed(field, kind); },
    action: function (name) { self.action(name); },
    icon: function (kind) { self.editIcon(kind); }
  }, function (t) { return self.tr(t); }, {
    products: WindowUserManager.PRODUCTS.map(function (p) { return { value: p.value, label: self.tr(p.label) }; }),
    appSettings: (window.User && User.appHideSettings ? User.appHideSettings.concat(User.appShowSettings) : [])
  });
  this.$el.dialog({
    autoOpen: false, modal: true, resizable: true, width: 'auto', closeOnEscape: true,
    title: this.tr('User management'), dialogClass: 'zm-um-dialog',
    buttons: [
      { text: this.tr('Remove'), 'class': 'zm-um-remove', click: function () { self.remove(); } },
      { text: this.tr('Duplicate'), 'class': 'zm-um-duplicate', click: function () { self.duplicate(); } },
      { text: this.tr('Linked'), 'class': 'zm-um-link', click: function () { self.link(); } },
      { text: this.tr('Ok'), 'class': 'zm-um-ok', click: function () { self.ok(); } },
      { text: this.tr('Cancel'), 'class': 'zm-um-cancel', click: function () { self.$el.dialog('close'); } }
    ],
    close: function () { self.closed(); }
  });
};

WindowUserManager.prototype.isOpen = function () {
  return !!(this.$el && this.$el.dialog('instance') && this.$el.dialog('isOpen'));
};

WindowUserManager.prototype.buttons = function () {
  return this.$el.dialog('widget').find('.ui-dialog-buttonpane');
};

WindowUserManager.prototype.button = function (cls) {
  return this.buttons().find('.' + cls);
};

// mode "new" or "edit"; the user is the wrapper's active node, else the selected user.
WindowUserManager.prototype.show = function (mode) {
  if (!this.$el) return;
  var app = this.application();
  var m = this.model();
  if (!app || !m) return;
  if (this.isOpen()) this.$el.dialog('close');
  var given = this.env.getWindow('userManager').getActiveNode();
  this.mode = mode === 'new' ? 'new' : 'edit';
  this.saved = false;
  this.qrClicks = 0;
  this.previous = undefined;
  if (this.mode === 'new') {
    this.previous = m.getSelectUser();
    this.node = this.addNewUser();
    if (!this.node) return;
    app.selectUser(this.node);
  } else {
    this.node = given || m.getSelectUser();
    if (!this.node) return;
  }
  this.fill();
  this.view.showChooser(this.mode === 'new', this.mode === 'new' && this.hasPemu() && this.serverEnabled());
  this.$el.dialog('open');
  this.refreshButtons();
  this.place();
  this.askCloudPort();
};

WindowUserManager.prototype.addNewUser = function () {
  var app = this.application();
  var params = ModelCopy.deep(WindowUserManager.NEW_USER);
  params.name = 'New user';
  params.locale = 'en-GB';
  params.password = this.newUserDigest();
  params.enablePemu = this.hasPemu();
  var perms = app.permissions();
  var id = WindowUserManager.NEW_USER_PERMISSION;
  params.permissions = {};
  params.permissions[id] = perms[id] || 'Use ZEL Remote';
  return app.addUser(params, this.connected());
};

// The chooser's answer: the interface style and, where offered, the product.
WindowUserManager.prototype.choose = function (style, product) {
  this.style = style === 'map' ? 'map' : 'classic';
  this.view.set('userInterfaceStyle', this.style);
  if (this.hasPemu() && this.serverEnabled() && product) this.app = product === 'pemu';
  this.view.showChooser(false, false);
  this.refresh();
  this.place();
};

// Centred in the page again once the content changed its size.
WindowUserManager.prototype.place = function () {
  if (this.isOpen()) this.$el.dialog('option', 'position', { my: 'center', at: 'center', of: window });
};

WindowUserManager.prototype.user = function () { return this.node ? this.node.data : undefined; };

WindowUserManager.prototype.isAdminLike = function () {
  var u = this.user();
  return !!u && (this.node === this.connected() || u.name === 'admin');
};

WindowUserManager.prototype.fill = function () {
  var u = this.user();
  var v = this.view;
  var m = this.model();
  v.clear();
  v.set('name', u.name);
  v.setReadOnly('name', u.name === 'admin');
  v.set('description', u.description);
  var linked = u.linkedUserId ? m.getUserById(u.linkedUserId) : undefined;
  v.setLinked(linked ? linked.data.name : '');
  this.linked = !!linked;
  v.setPasswordPlaceholder(u.password ? WindowUserManager.MASK : '');
  v.set('userlevel', u.userlevel);
  var locale = u.locale === 'en-EN' ? 'en-GB' : u.locale;
  var tr = this.tr.bind(this);
  v.setLocales((window.User && User.locales ? User.locales : []).map(function (l) {
    return { value: l.value, text: tr(l.text), english: l.text };
  }), locale);
  this.style = u.userInterfaceStyle === 'map' ? 'map' : 'classic';
  v.set('userInterfaceStyle', this.style);
  this.deviceType = WindowUserManager.DEVICE_CANVAS[u.deviceType] || u.deviceType === 'generic-device' ? u.deviceType : 'generic-device';
  v.set('deviceType', this.deviceType);
  this.app = u.enablePemu === true && this.hasPemu();
  var canvas = u.canvas || { w: 1024, h: 768 };
  v.set('canvasW', canvas.w);
  v.set('canvasH', canvas.h);
  this.genericCanvas = this.deviceType === 'generic-device' ? { w: canvas.w, h: canvas.h } : { w: 1024, h: 768 };
  v.set('leftBar', u.leftBar);
  v.set('flipLeftBar', String(u.flipLeftBar) === 'true' ? 'true' : 'false');
  v.set('topBar', u.topBar);
  v.set('flipTopBar', String(u.flipTopBar) === 'true' ? 'true' : 'false');
  v.set('primaryBarFontsHeight', u.primaryBarFontsHeight);
  v.set('barColor', WindowUserManager.hex6(u.barColor) || '000000');
  v.set('barAlpha', u.barAlpha);
  v.set('barBlur', String(u.barBlur) === 'true');
  v.set('backgroundImage', u.backgroundImage);
  v.set('backgroundColor', WindowUserManager.hex6(u.backgroundColor) || '000000');
  v.set('backgroundLetterBox', u.backgroundLetterBox === true);
  ['mainmenutextvisible', 'submenutextvisible', 'barmenutextvisible', 'localNetworkOnly'].forEach(function (k) {
    v.set(k, u[k] === true);
  });
  (window.User ? User.appHideSettings.concat(User.appShowSettings) : []).forEach(function (s) { v.set(s.key, u[s.key] === true); });
  v.setKey(u.restApiKey);
  this.fillPermissions();
  this.colourPickers();
  this.drawQr();
  this.drawIcons();
  this.checkPassword();
  this.refresh();
};

// The connected user's permissions as check boxes, checked as the shown user holds them.
WindowUserManager.prototype.fillPermissions = function () {
  var u = this.user();
  var connected = this.connected();
  var offer = connected && connected.data ? connected.data.getPermissions() : {};
  var held = u.getPermissions();
  this.view.setPermissions(Object.keys(offer).map(function (id) {
    return { id: id, label: offer[id], checked: Object.prototype.hasOwnProperty.call(held, id) };
  }));
};

// The two colour swatches (Spectrum), built anew each opening so the previous ones' events stop.
WindowUserManager.prototype.colourPickers = function () {
  var self = this;
  var $ = jQuery;
  var m = this.model();
  var palette = m && m.AppStatus ? m.AppStatus.colorPresets : [];
  this.$el.find('.zm-um-swatch').each(function () {
    var $s = $(this);
    var field = $s.attr('data-swatch');
    if (typeof $s.spectrum !== 'function') return;
    if ($s.data('spectrum.id') !== undefined) $s.spectrum('destroy');
    var alpha = field === 'barColor';
    var colour = '#' + (self.view.get(field) || '000000');
    var a = alpha ? Math.max(0, Math.min(100, Number(self.view.get('barAlpha')) || 0)) / 100 : 1;
    $s.spectrum({
      color: window.tinycolor ? window.tinycolor(colour).setAlpha(a) : colour,
      showAlpha: alpha, showPalette: true, palette: palette, showInput: false, preferredFormat: 'hex',
      chooseText: self.tr('Apply'), cancelText: self.tr('Cancel'),
      change: function (c) {
        if (!c) return;
        self.view.set(field, c.toHex());
        if (alpha) self.view.set('barAlpha', String(Math.round(c.getAlpha() * 100)));
      }
    });
  });
};

// A colour typed in a text field moves its swatch.
WindowUserManager.prototype.syncSwatch = function (field) {
  var hex = WindowUserManager.hex6(this.view.get(field));
  var $s = this.$el.find('.zm-um-swatch[data-swatch="' + field + '"]');
  if (!hex || typeof $s.spectrum !== 'function' || $s.data('spectrum.id') === undefined) return;
  $s.spectrum('set', '#' + hex);
};

WindowUserManager.prototype.refresh = function () {
  var vis = WindowUserManager.visibility({
    app: this.app, style: this.style, deviceType: this.deviceType, linked: this.linked,
    hidePermissions: this.isAdminLike()
  });
  this.view.show(vis.rules, vis.rows);
  this.refreshButtons();
};

WindowUserManager.prototype.refreshButtons = function () {
  if (!this.$el || !this.$el.dialog('instance')) return;
  var edit = this.mode === 'edit';
  this.button('zm-um-remove').toggle(edit && !this.isAdminLike());
  this.button('zm-um-duplicate').toggle(edit);
  this.button('zm-um-link').toggle(edit);
  // OK on the chooser answers it ("Classic"); the password guard holds from then on
  var blocked = !!this.blocked && !this.view.chooserShown();
  this.button('zm-um-ok').prop('disabled', blocked).toggleClass('zm-um-disabled', blocked).attr('aria-disabled', String(blocked));
};

// The password guard: the admin always, and a new user (which has no password to fall back on).
WindowUserManager.prototype.guarded = function () {
  var u = this.user();
  return !!u && (u.id === WindowUserManager.ADMIN_ID || this.mode === 'new');
};

WindowUserManager.prototype.checkPassword = function () {
  var state = { text: '', blocked: false };
  if (this.guarded()) {
    state = WindowUserManager.passwordState(this.view.get('password'), this.user().password || '', this.passwordRules());
  }
  this.blocked = state.blocked;
  this.view.setPasswordState(state.text ? this.tr(state.text) : '', state.blocked);
  this.refreshButtons();
};

WindowUserManager.prototype.changed = function (field) {
  if (field === 'password' || field === 'confirm') return this.checkPassword();
  if (field === 'userInterfaceStyle') {
    this.style = this.view.get(field) === 'map' ? 'map' : 'classic';
    return this.refresh();
  }
  if (field === 'deviceType') return this.deviceChanged(this.view.get(field));
  if (field === 'barColor' || field === 'backgroundColor') return this.syncSwatch(field);
  if ((field === 'canvasW' || field === 'canvasH') && this.deviceType === 'generic-device') {
    this.genericCanvas = { w: Number(this.view.get('canvasW')), h: Number(this.view.get('canvasH')) };
  }
};

// Leaving generic keeps the typed canvas; a fixed type writes its own; back to generic restores it.
WindowUserManager.prototype.deviceChanged = function (type) {
  var fixed = WindowUserManager.DEVICE_CANVAS[type];
  if (!fixed && type !== 'generic-device') type = 'generic-device';
  if (this.deviceType === 'generic-device' && fixed) {
    this.genericCanvas = { w: Number(this.view.get('canvasW')), h: Number(this.view.get('canvasH')) };
  }
  var c = fixed || this.genericCanvas || { w: 1024, h: 768 };
  this.view.set('canvasW', c.w);
  this.view.set('canvasH', c.h);
  this.deviceType = type;
  this.refresh();
};

// ---- OK ---------------------------------------------------------------------------------------------

WindowUserManager.prototype.ok = function () {
  var self = this;
  if (this.view.chooserShown()) return this.choose('classic', this.view.chosenProduct());
  if (this.blocked) return;
  var app = this.application();
  var m = this.model();
  var u = this.user();
  var oldMap = u.userInterfaceStyle === 'map';
  var styleChanged = this.mode === 'edit' && oldMap !== (this.style === 'map');
  if (styleChanged && this.node === m.getSelectUser()) this.flushEditor();
  var hasElements = styleChanged && (this.node === m.getSelectUser()
    ? m.getUIComponentsRoot().children.length > 0 : Array.isArray(u.UI) && u.UI.length > 0);
  if (!hasElements) return this.save(false);
  this.ask(this.tr(WindowUserManager.STYLE_EDITED)).then(function () { self.save(true); }, function () {});
  return undefined;
};

WindowUserManager.prototype.flushEditor = function () {
  var flush = window.ZM_Editor_to_ZM_UI;
  if (!flush) throw new Error('users window: the interface editor is not loaded');
  try {
    flush();
  } catch (e) {
    console.error('ZM_Editor_to_ZM_UI failed:', e);
  }
};

WindowUserManager.prototype.fail = function (text, line) {
  this.alert(this.tr(text));
  this.view.setError(this.tr(line || text));
  return false;
};

// Through the user's topics (the presenter keeps every user's topics subscribed).
WindowUserManager.prototype.update = function (key, value) {
  var id = this.user().id;
  var publish = this.env.publish || function (topic, args) { jQuery.publish(topic, args); };
  publish(Topics.of(Topics.MODEL_USER_PARAMETER, id), [this.node, key, value]);
  publish(Topics.of(Topics.VIEW_USER_PARAMETER, id), [this.node, key]);
};

WindowUserManager.prototype.save = function (clearInterface) {
  var v = this.view;
  var name = v.get('name').trim();
  if (name === '') return this.fail('Specify a user\'s name');
  var typed = v.get('password');
  if (typed !== v.get('confirm')) return this.fail('Passwords are different!', 'Passwords are different');
  var app = this.application();
  var m = this.model();
  var u = this.user();
  try {
    var oldCanvas = { w: Number(u.canvas && u.canvas.w), h: Number(u.canvas && u.canvas.h) };
    var canvas = { w: Math.round(Number(v.get('canvasW'))), h: Math.round(Number(v.get('canvasH'))) };
    if (!(canvas.w > 0) || !(canvas.h > 0)) canvas = oldCanvas;
    var locale = v.get('locale') || 'en-GB';
    if (locale === 'en-EN') locale = 'en-GB';
    var toClassic = u.userInterfaceStyle === 'map' && this.style !== 'map';
    if (clearInterface) {
      if (this.node === m.getSelectUser()) app.clearInterface();
      u.UI = [];
    }
    if (this.mode === 'edit' && locale !== u.locale) this.keepTitlesLocale(locale);
    var self = this;
    var set = function (k, value) { self.update(k, value); };
    if (name !== u.name) set('name', name);
    if (typed) set('password', this.md5(typed));
    set('description', v.get('description'));
    set('canvas', canvas);
    set('userlevel', v.get('userlevel'));
    set('primaryBarFontsHeight', v.get('primaryBarFontsHeight'));
    set('locale', locale);
    set('userInterfaceStyle', this.style);
    set('deviceType', this.deviceType);
    set('isArabic', WindowUserManager.isArabic(locale));
    set('leftBar', Number(v.get('leftBar')) || 0);
    set('flipLeftBar', v.get('flipLeftBar') === 'true' ? 'true' : 'false');
    set('topBar', Number(v.get('topBar')) || 0);
    set('flipTopBar', v.get('flipTopBar') === 'true' ? 'true' : 'false');
    set('backgroundImage', v.get('backgroundImage'));
    set('barColor', WindowUserManager.hex6(v.get('barColor')) || '000000');
    set('barAlpha', v.get('barAlpha'));
    set('barBlur', v.get('barBlur') ? 'true' : 'false');
    set('backgroundColor', WindowUserManager.hex6(v.get('backgroundColor')) || '000000');
    set('backgroundLetterBox', v.get('backgroundLetterBox'));
    ['mainmenutextvisible', 'submenutextvisible', 'barmenutextvisible', 'localNetworkOnly'].forEach(function (k) { set(k, v.get(k)); });
    if (this.app) (window.User ? User.appHideSettings.concat(User.appShowSettings) : []).forEach(function (s) { set(s.key, v.get(s.key)); });
    set('enablePemu', this.app);
    if (!this.isAdminLike() && !this.app) {
      var offer = this.connected() && this.connected().data ? this.connected().data.getPermissions() : {};
      var perms = {};
      v.checkedPermissions().forEach(function (id) { if (Object.prototype.hasOwnProperty.call(offer, id)) perms[id] = offer[id]; });
      set('permissions', perms);
    }
    app.selectUser(this.node);
    if ((canvas.w !== oldCanvas.w || canvas.h !== oldCanvas.h) && oldCanvas.w > 0 && oldCanvas.h > 0) {
      app.saveUser(this.node);
      if (WindowUserManager.scaleMapPositions(u.UI, oldCanvas, canvas) > 0) app.loadUser(this.node);
    }
    if (toClassic) {
      app.resetPemuInterfaceIds();
      app.saveUser(this.node);
    }
  } catch (e) {
    console.error('users window: save failed:', e);
    return false;
  }
  this.saved = true;
  this.$el.dialog('close');
  return true;
};

// ---- closing ----------------------------------------------------------------------------------------

// Cancel or the close button: a new user that was not saved goes, the earlier selection comes back.
WindowUserManager.prototype.closed = function () {
  var app = this.application();
  var m = this.model();
  if (this.mode === 'new' && !this.saved && this.node && m.getUsers().indexOf(this.node) >= 0) {
    var previous = this.previous;
    app.removeUser(this.node);
    if (previous && m.getUsers().indexOf(previous) >= 0) app.selectUser(previous);
  }
  this.view.clear();
  this.view.showChooser(false, false);
  this.blocked = false;
  if (this.$el.dialog('instance')) this.buttons().find('button').show();
  this.mode = undefined;
  this.node = undefined;
  this.previous = undefined;
};

WindowUserManager.prototype.hide = function () {
  if (this.isOpen()) this.$el.dialog('close');
};

// ---- duplicate, link, remove ------------------------------------------------------------------------

// The shown user's record as addUser takes it (a deep copy).
WindowUserManager.prototype.record = function () {
  var u = this.user();
  var out = {};
  User.FIELDS.forEach(function (k) {
    if (k === 'id' || k === 'createdBy' || k === 'projectUUID') return;
    var val = u.getParamVal(k);
    if (val !== undefined) out[k] = ModelCopy.deep(val);
  });
  return out;
};

WindowUserManager.prototype.duplicate = function () {
  if (this.mode !== 'edit') return;
  var app = this.application();
  var m = this.model();
  if (this.node === m.getSelectUser()) app.saveUser(this.node);
  var users = m.getUsers();
  var rec = this.record();
  WindowUserManager.DUPLICATE_DROPS.forEach(function (k) { delete rec[k]; });
  var self = this;
  rec.UI = WindowUserManager.renewWidgetIds(ModelCopy.deep(this.user().UI) || [], function () { return self.newId(); });
  rec.name = WindowUserManager.copyName(this.user().name, users.map(function (n) { return n.data.name; }));
  rec.id = WindowUserManager.nextUserId(this.user().id, users.map(function (n) { return n.data.id; }));
  var node = app.addUser(rec, this.connected());
  if (!node) return;
  this.saved = true;
  this.$el.dialog('close');
  app.selectUser(node);
};

WindowUserManager.prototype.link = function () {
  if (this.mode !== 'edit') return;
  var app = this.application();
  var m = this.model();
  var name = this.view.get('name').trim();
  if (name === '') return this.fail('Specify a user\'s name');
  if (this.node === m.getSelectUser()) app.saveUser(this.node);
  var rec = this.record();
  WindowUserManager.LINKED_DROPS.forEach(function (k) { delete rec[k]; });
  rec.name = name;
  var source = this.user().id;
  var node = app.addUser(rec, this.connected());
  if (!node) return;
  node.data.setParamVal('linkedUserId', source);
  this.saved = true;
  this.$el.dialog('close');
  app.selectUser(node);
  View.selectUser(node);
};

WindowUserManager.prototype.remove = function () {
  if (this.mode !== 'edit' || this.isAdminLike()) return;
  var self = this;
  var node = this.node;
  this.ask(this.tr(WindowUserManager.REMOVE)).then(function () {
    self.application().removeUser(node);
    self.saved = true;
    if (self.isOpen()) self.$el.dialog('close');
  }, function () {});
};

// ---- app section ------------------------------------------------------------------------------------

WindowUserManager.prototype.webAppLink = function (base) {
  var qr = this.user() ? this.user().pemuQrCode : '';
  return String(base || '').replace(/\/+$/, '') + '/?qr=' + encodeURIComponent(qr || '');
};

WindowUserManager.prototype.qrText = function (u) {
  var m = this.model();
  var version = this.appPref('pemuQrVersion');
  var type = this.prefs() ? this.prefs().getParameter('pemuQrType') : undefined;
  return User.qrCode(version, type, m.pemuProjectId, u.pemuUserId);
};

WindowUserManager.prototype.action = function (name) {
  var self = this;
  var u = this.user();
  if (!u) return;
  var info = this.pemuInfo();
  switch (name) {
    case 'openWebApp': return this.QT().openBrowser(this.webAppLink(info.webappUrl));
    case 'openFlow': return this.QT().openBrowser(this.webAppLink(info.flowWebappUrl));
    case 'copyLink': return this.copy(this.webAppLink(info.webappUrl));
    case 'saveQr': return this.saveQr();
    case 'resetQr':
      return this.ask(this.tr(WindowUserManager.RESET_QR)).then(function () { self.resetQr(u); self.drawQr(); }, function () {});
    case 'qrClick':
      if (++this.qrClicks >= 3) this.view.showResetAll(true);
      return undefined;
    case 'resetAllQr':
      return this.ask(this.tr(WindowUserManager.RESET_ALL_QR)).then(function () { self.resetAllQr(); }, function () {});
    case 'createKey':
      u.setParamVal('restApiKey', WindowUserManager.restApiKey(this.newId()));
      return this.view.setKey(u.restApiKey);
    case 'deleteKey':
      u.setParamVal('restApiKey', '');
      return this.view.setKey('');
    case 'selectImage': return this.selectImage();
    case 'removeImage': return this.view.set('backgroundImage', '');
    default: return undefined;
  }
};

WindowUserManager.prototype.copy = function (text) {
  var nav = window.navigator;
  if (nav && nav.clipboard && typeof nav.clipboard.writeText === 'function') {
    nav.clipboard.writeText(text).catch(function (e) { console.error('users window: copy failed:', e); });
  }
};

WindowUserManager.prototype.resetQr = function (u) {
  u.setParamVal('pemuUserId', this.newId());
  u.setParamVal('pemuUiId', this.newId());
  u.setParamVal('pemuQrCode', this.qrText(u));
};

WindowUserManager.prototype.resetAllQr = function () {
  var m = this.model();
  var self = this;
  m.pemuProjectId = this.newId();
  m.testPemuProjectId = m.pemuProjectId + '_TEST';
  m.testPemuProjectIdActive = false;
  m.getUsers().forEach(function (n) { self.resetQr(n.data); });
  this.view.showResetAll(false);
  this.qrClicks = 0;
  this.drawQr();
};

// The QR drawing of the shown user (qrcode-generator when the page has it).
WindowUserManager.prototype.qrCanvas = function (text) {
  if (!text || typeof window.qrcode !== 'function') return null;
  var qr = window.qrcode(0, 'M');
  qr.addData(text);
  qr.make();
  var count = qr.getModuleCount();
  var size = 280;
  var canvas = document.createElement('canvas');
  canvas.width = size;
  canvas.height = size;
  var ctx = canvas.getContext && canvas.getContext('2d');
  if (!ctx) return canvas;
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, size, size);
  ctx.fillStyle = '#000000';
  var quiet = 4;
  var cell = size / (count + 2 * quiet);
  for (var r = 0; r < count; r++) {
    for (var c = 0; c < count; c++) {
      if (qr.isDark(r, c)) {
        ctx.fillRect(Math.floor((c + quiet) * cell), Math.floor((r + quiet) * cell),
          Math.ceil(cell), Math.ceil(cell));
      }
    }
  }
  return canvas;
};

WindowUserManager.prototype.drawQr = function () {
  var u = this.user();
  var m = this.model();
  var text = u ? u.pemuQrCode : '';
  this.view.setQr(this.qrCanvas(text), !!text, !!(m && m.testPemuProjectIdActive === true));
};

WindowUserManager.prototype.saveQr = function () {
  var self = this;
  var canvas = this.qrCanvas(this.user().pemuQrCode);
  if (!canvas || !canvas.getContext) return undefined;
  return Promise.resolve(this.QT().getSaveFileName('Save PNG', '', '*.png')).then(function (path) {
    if (!path) return undefined;
    if (!/\.png$/i.test(path)) path += '.png';
    var data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    var text = canvas.width + ',' + canvas.height + ',' + Array.prototype.join.call(data, ',');
    return self.QT().writeFileAbsoluteFromImageData(path, text);
  }).catch(function (e) { console.error('users window: Save User QR failed:', e); });
};

WindowUserManager.prototype.selectImage = function () {
  var self = this;
  var w = Number(this.view.get('canvasW')) || 1024;
  var h = Number(this.view.get('canvasH')) || 768;
  return Promise.resolve(this.QT().selectImage(w, h)).then(function (path) {
    if (path) self.view.set('backgroundImage', path);
  }).catch(function (e) { console.error('users window: select image failed:', e); });
};

// The logout and home icons, drawn at half scale from their set (tinted when they have their own colours).
WindowUserManager.prototype.drawIcons = function () {
  var u = this.user();
  var app = this.application();
  var rc = app ? app.ResoucesManager : undefined;
  var tile = function (icon) {
    if (!rc || !icon || typeof icon !== 'object') return null;
    var holder = { getType: function () { return 'user'; }, getParamVal: function (k) { return k === 'icons' ? [icon] : undefined; } };
    var t = rc.iconTiles(holder, {})[0];
    if (!t) return null;
    t.scale = 0.5;
    return t;
  };
  var bar = WindowUserManager.hex6(u.barColor);
  this.view.setIcons({ logout: tile(u.logoutIcon), home: tile(u.homeIcon) }, bar ? '#' + bar : '');
};

// Logout: the icon editor, then this window again; home: save, close, then the editor.
WindowUserManager.prototype.editIcon = function (kind) {
  var self = this;
  var editor = this.env.getWindow('iconEditor');
  var node = this.node;
  if (kind === 'home') {
    if (!this.save(false)) return;
    editor.show(node, { iconstatus: 0, homeIcon: true });
    return;
  }
  editor.show(node, { iconstatus: 0 }, function () {
    if (self.save(false)) {
      var w = self.env.getWindow('userManager');
      if (w) w.show(node, 'edit');
    }
  });
};

// The cloud port service of the connected server (its answer is not shown here).
WindowUserManager.prototype.askCloudPort = function () {
  var base = this.prefs() ? this.prefs().getParameter('cloudLookupUrl') : undefined;
  var desk = this.desk();
  var serial = window.zelserial;
  if (typeof base !== 'string' || !/^https:\/\//i.test(base) || !serial) return;
  var url = base.replace(/\/+$/, '') + WindowUserManager.CLOUD_PORT_PATH + '?serial=' + encodeURIComponent(String(serial));
  try {
    desk.WEBGet(url, function (answer) {
      if (answer === null || answer === undefined) console.log('users window: the cloud port request failed');
    });
  } catch (e) {
    console.log('users window: the cloud port request failed: ' + e);
  }
};
