// The Project info dialog (File > About in editions with the app product): the project's name, date,
// versions and ids, and two foldable sections computed when first unfolded: statistics of the project
// and what its file is made of, with the estimated size of the project file the save would write.
//
// env: the presenter's environment ({model, application, preferences, desk, readJSON(url), GUI?,
// flush() optional: the interface editor writes back, translate(text) optional, pageFileSize(url) optional:
// a page file's bytes, read back by a GET without it})
function WindowProjectInfo(env) {
  this.env = env || {};
  this.$el = null;
  this.view = null;
  this.opening = 0;
  this.filled = {};
  this.flushed = false;
  this.pemuVersion = undefined;
  this.appUi = null;
}

// the app-UI interfaces are measured this long after the dialog opens
WindowProjectInfo.APP_UI_DELAY = 50;

WindowProjectInfo.LIST_ROWS = 6;
WindowProjectInfo.PAGE = 4096;
WindowProjectInfo.LEAF = 4088;
WindowProjectInfo.MAX_LOCAL = 4061;
WindowProjectInfo.MIN_LOCAL = 489;
WindowProjectInfo.OVERFLOW = 4092;
WindowProjectInfo.ASSETS = '../project/assets';
WindowProjectInfo.ROW_PREFIX = '/project/assets/';

// ---- pure rules --------------------------------------------------------------------------------------

// Bytes of a SQLite varint for n: its 7-bit groups, at most 9.
WindowProjectInfo.varintSize = function (n) {
  var size = 1;
  while (n >= 128 && size < 9) { n = Math.floor(n / 128); size++; }
  return size;
};

WindowProjectInfo.byteLength = function (text) {
  return typeof TextEncoder === 'function' ? new TextEncoder().encode(String(text)).length : unescape(encodeURIComponent(String(text))).length;
};

// The size of the project file: one "objects" row holding the project JSON of jsonBytes bytes, then one
// "image" row per file ({path below the assets folder, size}), in 4096-byte pages of one table.
WindowProjectInfo.estimateSize = function (jsonBytes, files) {
  var W = WindowProjectInfo;
  var v = W.varintSize;
  var rows = [{ type: 7, info: jsonBytes, data: null }];
  (files || []).forEach(function (f) {
    rows.push({ type: 5, info: W.byteLength(W.ROW_PREFIX + f.path), data: Number(f.size) || 0 });
  });
  var overflowPages = 0, leaves = 1, used = 0;
  rows.forEach(function (r, i) {
    var header = 1 + v(2 * r.type + 13) + v(2 * r.info + 13) + (r.data === null ? 1 : v(2 * r.data + 12));
    var payload = header + r.type + r.info + (r.data === null ? 0 : r.data);
    var local = payload, overflows = false;
    if (payload > W.MAX_LOCAL) {
      overflows = true;
      local = W.MIN_LOCAL + (payload - W.MIN_LOCAL) % W.OVERFLOW;
      if (local > W.MAX_LOCAL) local = W.MIN_LOCAL;
      overflowPages += Math.ceil((payload - local) / W.OVERFLOW);
    }
    var cell = v(payload) + v(i + 1) + local + (overflows ? 4 : 0) + 2;
    if (used + cell > W.LEAF && used > 0) { leaves++; used = 0; }
    used += cell;
  });
  var interior = leaves > 1 ? Math.ceil(leaves / 500) : 0;
  return (1 + overflowPages + leaves + interior) * W.PAGE;
};

// Files in the order the save walks them: depth first, each folder's entries by name.
WindowProjectInfo.walkOrder = function (files) {
  return files.slice().sort(function (a, b) {
    var x = a.path.split('/'), y = b.path.split('/');
    for (var i = 0; i < Math.min(x.length, y.length); i++) {
      if (x[i] !== y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return x.length - y.length;
  });
};

WindowProjectInfo.formatSize = function (bytes) {
  var n = Number(bytes) || 0;
  if (n < 1024) return n + ' B';
  if (n < 1024 * 1024) return Math.round(n / 1024) + ' KB';
  return (n / (1024 * 1024)).toFixed(1) + ' MB';
};

// "dd/MM/yyyy HH:mm" of a date text, "" when it is none.
WindowProjectInfo.formatDate = function (text) {
  if (!text) return '';
  var d = new Date(text);
  if (isNaN(d.getTime())) return '';
  var two = function (n) { return (n < 10 ? '0' : '') + n; };
  return two(d.getDate()) + '/' + two(d.getMonth() + 1) + '/' + d.getFullYear() + ' ' + two(d.getHours()) + ':' + two(d.getMinutes());
};

// Entries {label, count, use} by count, then use, then label; at most LIST_ROWS, then "+N".
WindowProjectInfo.ranked = function (entries) {
  var sorted = entries.slice().sort(function (a, b) {
    return b.count - a.count || (b.use || 0) - (a.use || 0) || String(a.label).localeCompare(String(b.label));
  });
  var max = WindowProjectInfo.LIST_ROWS;
  var rows = sorted.slice(0, max).map(function (e) { return { label: e.label, value: String(e.count) }; });
  if (sorted.length > max) rows.push({ label: '+' + (sorted.length - max), value: '' });
  return rows;
};

// ---- the dialog ----------------------------------------------------------------------------------------

WindowProjectInfo.prototype.tr = function (text) {
  var t = typeof this.env.translate === 'function' ? this.env.translate(text)
    : window._D(text);
  return t || text;
};
WindowProjectInfo.prototype.project = function () {
  var m = this.env.model;
  return m && m.instance ? m.instance : m;
};
WindowProjectInfo.prototype.namespace = function () {
  return typeof model !== 'undefined' && model && typeof model === 'object' ? model : {};
};
WindowProjectInfo.prototype.prefs = function () { return this.env.preferences; };
WindowProjectInfo.prototype.app = function () { return this.env.application; };
WindowProjectInfo.prototype.gui = function () { return this.env.GUI || (typeof GUI !== 'undefined' ? GUI : undefined); };

WindowProjectInfo.prototype.assignWindow = function (element) {
  var self = this;
  var translate = this.tr.bind(this);
  this.$el = jQuery(element);
  this.view = new ProjectInfoView(this.$el, {
    toggle: function (section) { self.toggle(section); },
    pick: function (link) { self.pick(link); }
  }, translate);
  this.$el.dialog({
    autoOpen: false, modal: true, resizable: false, width: 'auto', closeOnEscape: true,
    title: translate('Project Info'), dialogClass: 'zm-info-dialog',
    close: function () { self.opening++; }
  });
};

WindowProjectInfo.prototype.isOpen = function () {
  return !!(this.$el && this.$el.dialog('instance') && this.$el.dialog('isOpen'));
};

WindowProjectInfo.prototype.hide = function () {
  if (this.isOpen()) this.$el.dialog('close');
};

WindowProjectInfo.prototype.interfaceVersion = function () {
  if (this.pemuVersion === undefined) {
    var info = this.env.readJSON('./info/pemu.json');
    this.pemuVersion = info && info.version !== undefined ? String(info.version) : '';
  }
  return this.pemuVersion;
};

WindowProjectInfo.prototype.headRows = function () {
  var tr = this.tr.bind(this);
  var m = this.project();
  var app = this.app() || {};
  var ns = this.namespace();
  var prefs = this.prefs();
  var current = prefs.getParameter('currentProject');
  var path = current && current.projectPath ? String(current.projectPath) : (m && m.path ? String(m.path) : '');
  var file = path.replace(/\\/g, '/').split('/').pop();
  var dot = file.lastIndexOf('.');
  var name = path ? (dot > 0 ? file.slice(0, dot) : file) : tr('Untitled');
  var version = app.projectVersion !== undefined && app.projectVersion !== '' ? app.projectVersion : (m ? m.version : '');
  var creator = ns.lastApplicationId;
  return [
    { key: 'name', label: tr('Name'), value: name, title: path },
    { key: 'date', label: tr('Saved'), value: WindowProjectInfo.formatDate(app.projectDate) },
    { key: 'version', label: tr('Version'), value: version },
    { key: 'interfaceVersion', label: tr('Interface version'), value: this.interfaceVersion() },
    { key: 'projectId', label: tr('Project ID'), value: (m && m.projectUUID) || ns.previousProjectUUID || '' },
    { key: 'applicationId', label: tr('Application ID'), value: prefs.getParameter('applicationId') },
    { key: 'createdBy', label: tr('Created by ID'), value: creator, shown: creator !== undefined && creator !== null && creator !== '' }
  ];
};

WindowProjectInfo.prototype.show = function () {
  if (!this.$el || !this.project()) return;
  if (this.isOpen()) this.$el.dialog('close');
  var opening = ++this.opening;
  this.filled = {};
  this.flushed = false;
  this.appUi = this.appUiEnabled() ? undefined : null;
  this.view.renderHead(this.headRows());
  this.view.setOpen('statistics', false);
  this.view.setOpen('size', false);
  this.view.setTotal('statistics', '\u2026');
  this.view.setTotal('size', '\u2026');
  this.$el.dialog('open');
  this.place();
  var self = this;
  // the totals once the dialog has painted
  window.setTimeout(function () {
    if (opening !== self.opening) return;
    self.view.setTotal('statistics', self.tr('Components') + ': ' + self.statistics().totals.components);
    self.view.setTotal('size', WindowProjectInfo.formatSize(self.sizes().estimate));
  }, 0);
  if (this.appUi === undefined) {
    window.setTimeout(function () {
      if (opening !== self.opening || !self.isOpen()) return;
      self.appUi = self.measureAppUi();
      if (self.filled.size) self.view.fill('size', self.sizeContent());
    }, WindowProjectInfo.APP_UI_DELAY);
  }
};

WindowProjectInfo.prototype.appUiEnabled = function () {
  var m = this.project();
  return !!(m && ProjectJSON.pemuEnabled(m, { preferences: this.prefs().getParameter('application') || {} }));
};

// The app-UI documents the save would write: {total, byUser: Map(user node -> bytes)}.
WindowProjectInfo.prototype.measureAppUi = function () {
  var out = { total: 0, byUser: new Map() };
  var app = this.app();
  if (!app) return out;
  try {
    app.getInterfaceWeights().forEach(function (e) {
      out.total += e.size;
      out.byUser.set(e.user, e.size);
    });
  } catch (e) {
    console.error('project info: the app-UI interfaces could not be measured:', e);
  }
  return out;
};

WindowProjectInfo.prototype.place = function () {
  if (!this.isOpen()) return;
  this.$el.dialog('option', 'maxHeight', window.innerHeight - 16);
  this.$el.dialog('option', 'position', { my: 'center', at: 'center', of: window });
};

// The editor's interface written back and the selected user saved, once per opening.
WindowProjectInfo.prototype.flush = function () {
  if (this.flushed) return;
  this.flushed = true;
  try {
    if (this.env.flush) this.env.flush();
    else window.ZM_Editor_to_ZM_UI();
    var app = this.app();
    var m = this.project();
    if (app && m.getSelectUser()) app.saveUser(m.getSelectUser());
  } catch (e) {
    console.error('project info: interface write-back failed:', e);
  }
};

WindowProjectInfo.prototype.toggle = function (section) {
  var open = !this.view.isOpen(section);
  this.view.setOpen(section, open);
  if (open && !this.filled[section]) {
    this.filled[section] = true;
    this.view.fill(section, section === 'statistics' ? this.statisticsContent() : this.sizeContent());
  }
  this.place();
};

// ---- statistics ----

WindowProjectInfo.prototype.typeLabel = function (type) {
  if (!this.typeLabels) {
    var labels = this.typeLabels = {};
    var tr = this.tr.bind(this);
    var catalogue = this.env.readJSON('declarations/catalogue.json');
    (Array.isArray(catalogue) ? catalogue : []).forEach(function (f) {
      (f && Array.isArray(f.entries) ? f.entries : []).forEach(function (e) {
        if (e && typeof e.type === 'string' && e.label && ModelCopy.isSafeKey(e.type)) labels[e.type] = tr(e.label);
      });
    });
  }
  return Object.prototype.hasOwnProperty.call(this.typeLabels, type) ? this.typeLabels[type] : type;
};

WindowProjectInfo.prototype.statistics = function () {
  this.flush();
  var m = this.project();
  var s = m.getProjectStats();
  var labels = m.protocolsLabel || {};
  var gateways = 0;
  var protocols = Object.keys(s.gateways).map(function (p) {
    gateways += s.gateways[p];
    return { label: Object.prototype.hasOwnProperty.call(labels, p) && labels[p] ? labels[p] : p, count: s.gateways[p], use: s.gatewayUse[p] || 0 };
  });
  var self = this;
  var types = Object.keys(s.types).map(function (t) { return { label: self.typeLabel(t), count: s.types[t], use: s.types[t] }; });
  return { totals: { components: s.components, groups: s.groups, gateways: gateways, users: s.users }, protocols: protocols, types: types };
};

WindowProjectInfo.prototype.statisticsContent = function () {
  var tr = this.tr.bind(this);
  var s = this.statistics();
  return { lists: [
    { id: 'counts', title: '', rows: [
      { key: 'components', label: tr('Components'), value: String(s.totals.components) },
      { key: 'groups', label: tr('Groups'), value: String(s.totals.groups) },
      { key: 'gateways', label: tr('Gateways'), value: String(s.totals.gateways) },
      { key: 'users', label: tr('Users'), value: String(s.totals.users) }
    ] },
    { id: 'protocols', title: tr('Gateways'), rows: WindowProjectInfo.ranked(s.protocols) },
    { id: 'types', title: tr('Most used'), rows: WindowProjectInfo.ranked(s.types) }
  ] };
};

// ---- file size ----

// The project's asset files, recursively: [{path below the assets folder, size}].
WindowProjectInfo.prototype.assetFiles = function () {
  var desk = this.env.desk;
  var out = [];
  if (!desk) return out;
  var parse = function (text) {
    try {
      var v = JSON.parse(text);
      return Array.isArray(v) ? v : [];
    } catch (e) {
      return [];
    }
  };
  var seen = 0;
  (function walk(rel, depth) {
    if (depth > 32 || seen > 100000) return;
    var base = WindowProjectInfo.ASSETS + (rel ? '/' + rel : '');
    // files and folders in name order, as the save walks them
    var entries = parse(desk.fileList(base)).map(function (f) { return { f: f, dir: false }; })
      .concat(parse(desk.folderList(base)).map(function (d) { return { f: d, dir: true }; }))
      .filter(function (e) { return e.f && typeof e.f.name === 'string' && e.f.name !== '.' && e.f.name !== '..'; })
      .sort(function (a, b) { return a.f.name < b.f.name ? -1 : a.f.name > b.f.name ? 1 : 0; });
    entries.forEach(function (e) {
      var path = rel ? rel + '/' + e.f.name : e.f.name;
      if (e.dir) { walk(path, depth + 1); return; }
      seen++;
      out.push({ path: path, size: Number(e.f.size) || 0 });
    });
  })('', 0);
  return out;
};

WindowProjectInfo.prototype.skinFolder = function () {
  var m = this.project();
  var prefs = this.prefs();
  var app = prefs.getParameter('application') || {};
  return (m.skin && m.skin.id) || app.skin || 'halvec';
};

// The file names of the project's own icon sets, with their "selected_" twins.
WindowProjectInfo.prototype.iconSetFiles = function () {
  var names = Object.create(null);
  var m = this.project();
  var sets = m.ResourcesManager ? m.ResourcesManager.getIconSets() : [];
  sets.forEach(function (s) {
    var src = s && s.params ? String(s.params.src || '') : '';
    var file = src.replace(/\\/g, '/').split('/').pop();
    if (file) { names[file] = true; names['selected_' + file] = true; }
  });
  return names;
};

// Bytes of one of the page's own files, read back by a GET; null when it is missing.
WindowProjectInfo.prototype.pageFileSize = function (url) {
  if (typeof this.env.pageFileSize === 'function') return this.env.pageFileSize(url);
  try {
    var xhr = new XMLHttpRequest();
    xhr.open('GET', url, false);
    // one character per byte
    if (typeof xhr.overrideMimeType === 'function') xhr.overrideMimeType('text/plain; charset=x-user-defined');
    xhr.send();
    if (xhr.status !== 200 && !(xhr.status === 0 && xhr.responseText)) return null;
    return xhr.responseText.length;
  } catch (e) {
    return null;
  }
};

// Sizes of the files in a folder of the user's own icon sets, by name.
WindowProjectInfo.prototype.folderSizes = function (folder) {
  var desk = this.env.desk;
  var out = Object.create(null);
  if (!desk) return out;
  try {
    var list = JSON.parse(desk.fileList(folder));
    (Array.isArray(list) ? list : []).forEach(function (f) {
      if (f && typeof f.name === 'string' && ModelCopy.isSafeKey(f.name)) out[f.name] = Number(f.size) || 0;
    });
  } catch (e) { /* an unreadable folder holds nothing */ }
  return out;
};

// The icon-set sheets the save copies into the project's icons folder when they are not there yet:
// the skin's from the page's own files, the user's from the custom icon folder.
WindowProjectInfo.prototype.iconSetCopies = function (files) {
  var m = this.project();
  var desk = this.env.desk;
  var present = Object.create(null);
  files.forEach(function (f) { present[f.path] = true; });
  var sets = m.ResourcesManager ? m.ResourcesManager.getIconSets() : [];
  var skin = this.skinFolder();
  var custom;
  var self = this;
  var out = [];
  var sizeOf = function (isDefault, name) {
    if (isDefault) return self.pageFileSize('./assets/icons/' + skin + '/' + encodeURIComponent(name));
    if (!custom) {
      var storage = desk ? desk.getStoragePath() : '';
      custom = storage ? self.folderSizes(storage + '/ZELManager/assets/icons/custom') : Object.create(null);
    }
    return Object.prototype.hasOwnProperty.call(custom, name) ? custom[name] : null;
  };
  var add = function (isDefault, name) {
    var path = 'icons/' + name;
    if (present[path]) return true;
    var size = sizeOf(isDefault, name);
    if (size === null || size === undefined) return false;
    present[path] = true;
    out.push({ path: path, size: size });
    return true;
  };
  sets.forEach(function (set) {
    var p = set && set.params ? set.params : {};
    var name = String(p.src || '').replace(/\\/g, '/').split('/').pop();
    if (!name || name === '.' || name === '..' || /[\u0000-\u001f]/.test(name)) return;
    var isDefault = p.setType === 'default';
    var found = add(isDefault, name);
    if (isDefault || found) add(isDefault, 'selected_' + name);
  });
  return out;
};

WindowProjectInfo.prototype.sizes = function () {
  this.flush();
  var m = this.project();
  var w = m.getProjectWeights();
  var skinPrefix = 'icons/' + this.skinFolder() + '/';
  var setFiles = this.iconSetFiles();
  var files = this.assetFiles();
  var images = [], sets = [], icons = [], packed = [];
  files.forEach(function (f) {
    // the save leaves out the skin's own sheets and empties the app icon folder
    if (f.path.indexOf(skinPrefix) !== 0 && f.path.indexOf('pemu-icons/') !== 0) packed.push(f);
    if (f.path.indexOf('pemu-icons/') === 0) return;
    if (f.path.indexOf('icons/') === 0) {
      if (f.path.indexOf(skinPrefix) === 0) return;
      (setFiles[f.path.split('/').pop()] ? sets : icons).push(f);
      return;
    }
    images.push(f);
  });
  var sum = function (list) { return list.reduce(function (a, f) { return a + f.size; }, 0); };
  var rm = m.ResourcesManager;
  var setRecords = rm ? rm.getIconSets().map(function (s) { return s.params; }) : [];
  var jsonBytes = 0;
  try {
    var app = this.app();
    var doc = ProjectJSON.write(m, {
      hooks: app ? app.writeHooks() : {},
      session: (app && app.session) || {},
      preferences: this.prefs().getParameter('application') || {},
      translate: this.tr.bind(this)
    });
    jsonBytes = WindowProjectInfo.byteLength(doc.text);
  } catch (e) {
    console.error('project info: the project JSON could not be built:', e);
  }
  return {
    components: w.components,
    interfaces: w.users + sum(sets) + sum(icons),
    images: sum(images),
    imageCount: images.length,
    other: w.other + WindowProjectInfo.byteLength(JSON.stringify(setRecords)),
    users: w.list.filter(function (e) { return e.kind === 'user'; }),
    componentsList: w.list.filter(function (e) { return e.kind === 'component'; }),
    sets: sets, icons: icons, imageFiles: images,
    estimate: WindowProjectInfo.estimateSize(jsonBytes, WindowProjectInfo.walkOrder(packed.concat(this.iconSetCopies(packed))))
  };
};

// The first component or user whose saved text names the file (its path or its quoted name).
WindowProjectInfo.prototype.owner = function (file, sizes) {
  var name = '"' + file.path.split('/').pop() + '"';
  var all = sizes.componentsList.concat(sizes.users);
  for (var i = 0; i < all.length; i++) {
    if (all[i].json.indexOf(file.path) >= 0 || all[i].json.indexOf(name) >= 0) return all[i];
  }
  return undefined;
};

WindowProjectInfo.prototype.nameOf = function (entry) {
  var d = entry.node.data;
  return entry.kind === 'user' ? String(d.name) : String(d.getParamVal('name'));
};

WindowProjectInfo.prototype.sizeContent = function () {
  var tr = this.tr.bind(this);
  var f = WindowProjectInfo.formatSize;
  var s = this.sizes();
  var self = this;
  var appUi = this.appUi;
  var pending = appUi === undefined;
  var link = function (entry) { return entry ? { kind: entry.kind, node: entry.node } : undefined; };
  var interfaces = s.users.map(function (u) {
    var extra = appUi && appUi.byUser.has(u.node) ? appUi.byUser.get(u.node) : 0;
    return { label: self.nameOf(u), size: u.size + extra, link: link(u), pending: pending };
  });
  interfaces.push({ label: tr('Icon sets') + ' (' + s.sets.length + ')', size: s.sets.reduce(function (a, x) { return a + x.size; }, 0) });
  interfaces.push({ label: tr('Icons') + ' (' + s.icons.length + ')', size: s.icons.reduce(function (a, x) { return a + x.size; }, 0) });
  interfaces.sort(function (a, b) { return b.size - a.size; });
  var heavy = s.componentsList.map(function (c) { return { label: self.nameOf(c), size: c.size, link: link(c) }; });
  var files = function (list) {
    list.forEach(function (file) {
      var o = self.owner(file, s);
      heavy.push({ label: file.path.split('/').pop() + (o ? ' (' + self.nameOf(o) + ')' : ''), size: file.size, link: link(o) });
    });
  };
  files(s.imageFiles);
  files(s.icons);
  files(s.sets);
  heavy.sort(function (a, b) { return b.size - a.size; });
  var max = WindowProjectInfo.LIST_ROWS;
  var rows = function (list) {
    var out = list.slice(0, max).map(function (e) { return { label: e.label, value: e.pending ? '\u2026' : f(e.size), link: e.link }; });
    if (list.length > max) out.push({ label: '+' + (list.length - max), value: '' });
    return out;
  };
  return { lists: [
    { id: 'parts', title: '', rows: [
      { key: 'components', label: tr('Components'), value: f(s.components) },
      { key: 'interfaces', label: tr('Interfaces'), value: pending ? '\u2026' : f(s.interfaces + (appUi ? appUi.total : 0)) },
      { key: 'images', label: tr('Images') + ' (' + s.imageCount + ')', value: f(s.images) },
      { key: 'other', label: tr('Other'), value: f(s.other) }
    ] },
    { id: 'interfaces', title: tr('Interfaces'), rows: rows(interfaces) },
    { id: 'heaviest', title: tr('Heaviest'), rows: rows(heavy) }
  ] };
};

// A row naming a component or user: the dialog closes and the Components tab shows it.
WindowProjectInfo.prototype.pick = function (link) {
  var app = this.app();
  var m = this.project();
  if (!link || !link.node || !app) return;
  this.hide();
  var gui = this.gui();
  if (gui) gui.activate(gui.TAB.COMPONENTS);
  if (link.kind === 'component') {
    app.selectComponent(link.node);
    return;
  }
  var user = link.node;
  var linkedId = user.data.linkedUserId;
  var shown = linkedId ? m.getUserById(linkedId) : undefined;
  app.selectUser(shown || user);
  if (!linkedId && gui) gui.activate(gui.TAB.EDITOR);
};
