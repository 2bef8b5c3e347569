// The "ETS project" window: the KNX groups of the imported group list as a tree of main groups,
// middle groups and groups, a search, "Load file" for an ETS group list (.esf), and drags of a group
// onto the name or the address fields of the shown component's properties panel.
//
// env: {QT, model(), translate(text), alert(text), opc() -> the group list reader (OpcServer),
//       panel() -> the properties panel element, component() -> the component the panel shows,
//       searchDelayMs}
function WindowEtsProject(env) {
  this.env = env || {};
  this.$el = null;
  this.$tree = null;
  this.groups = [];         // [{name, address, rel, children}] as read
  this.showUsed = false;
  this.query = '';
  this.timer = null;
}

WindowEtsProject.NS = '.etsproject';
WindowEtsProject.SEARCH_DELAY_MS = 150;
WindowEtsProject.FILE = '/data/project/assets/imports/knx/project.json';
WindowEtsProject.FILTER = 'ETS group list (*.esf)';
WindowEtsProject.THEME = './js/plugin/jstree/themes/default/style.min.css';
// "1.2.3", "1-2", "1 2 30": an address typed with other separators
WindowEtsProject.ADDRESS_LIKE = /^\d{1,2}(?:[.\- ]\d{1,3}){1,2}$/;

WindowEtsProject.prototype.tr = function (text) {
  return typeof this.env.translate === 'function' ? this.env.translate(text) : text;
};

// ---- the group list ---------------------------------------------------------------------------------

// The text of a node's label markup, read in an inert document (nothing in it runs or loads).
WindowEtsProject.textOf = function (html) {
  var s = String(html === undefined || html === null ? '' : html);
  if (s.indexOf('<') < 0 && s.indexOf('&') < 0) return s;
  var doc = new DOMParser().parseFromString('<body>' + s, 'text/html');
  return doc.body ? doc.body.textContent : s;
};

// Tree nodes of the stored group list: an array, or one node; anything else gives no groups.
WindowEtsProject.groupsOf = function (value) {
  var list = Array.isArray(value) ? value : value && typeof value === 'object' ? [value] : [];
  var walk = function (n) {
    if (!n || typeof n !== 'object') return null;
    var attr = n.attr && typeof n.attr === 'object' ? n.attr : {};
    var address = typeof attr['knx-group-address'] === 'string' ? attr['knx-group-address'].trim() : '';
    var title = typeof n.title === 'string' && n.title !== '' ? n.title : WindowEtsProject.textOf(typeof n.data === 'string' ? n.data : '');
    var label = typeof n.data === 'string' ? WindowEtsProject.textOf(n.data).replace(/\u00a0/g, ' ') : title;
    var kids = Array.isArray(n.children) ? n.children.map(walk).filter(Boolean) : [];
    return { name: String(title), label: String(label || title), address: address, rel: String(attr.rel || ''), children: kids };
  };
  return list.map(walk).filter(Boolean);
};

WindowEtsProject.parse = function (text) {
  if (typeof text !== 'string' || text.trim() === '') return [];
  try { return WindowEtsProject.groupsOf(JSON.parse(text)); } catch (e) { return []; }
};

// Lower case without accents.
WindowEtsProject.fold = function (s) {
  return String(s).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
};

// Whether a group shows for the search text: its name or address holds it; an address typed with
// ".", "-" or blanks also matches with "/".
WindowEtsProject.matches = function (group, query) {
  var q = WindowEtsProject.fold(String(query).trim());
  if (q === '') return true;
  var name = WindowEtsProject.fold(group.name), address = String(group.address);
  if (name.indexOf(q) >= 0 || address.indexOf(q) >= 0) return true;
  return WindowEtsProject.ADDRESS_LIKE.test(q) && address.indexOf(q.replace(/[.\- ]/g, '/')) >= 0;
};

WindowEtsProject.each = function (groups, fn) {
  (groups || []).forEach(function (g) {
    if (g.address) fn(g);
    WindowEtsProject.each(g.children, fn);
  });
};

// The addresses the project's components use (every parameter ending in "-address").
WindowEtsProject.usedAddresses = function (model) {
  var used = Object.create(null);
  if (!model) return used;
  model.getComponentsRoot().walk(function (n) {
    var d = n.data instanceof Component ? n.data.getData() : undefined;
    if (!d) return;
    Object.keys(d).forEach(function (k) {
      var v = d[k];
      if (/-address$/.test(k) && typeof v === 'string' && /^\d+\/\d+\/\d+$/.test(v.trim())) used[v.trim()] = true;
    });
  });
  return used;
};

// The address of the group named like `name` with "Cmd" replaced by "Feed" ("" when none).
WindowEtsProject.prototype.feedbackOf = function (name) {
  name = String(name);
  if (name.indexOf('Cmd') < 0) return '';
  var want = name.replace('Cmd', 'Feed'), found = '';
  WindowEtsProject.each(this.groups, function (g) { if (!found && g.name === want) found = g.address; });
  return found;
};

// ---- the window -------------------------------------------------------------------------------------

WindowEtsProject.prototype.assignWindow = function (element) {
  var self = this, $ = jQuery, NS = WindowEtsProject.NS;
  var translate = function (t) { return self.tr(t); };
  this.$el = $(element).addClass('ets-groups-window').empty().append(
    $('<div class="ets-groups-bar">').append(
      $('<button type="button" class="ui-button ui-corner-all ui-widget ets-groups-load">').text(translate('Load file')),
      $('<input type="search" class="ets-groups-search" autocomplete="off" spellcheck="false">').attr('placeholder', translate('Search')),
      $('<label class="ets-groups-used">').append($('<input type="checkbox" class="ets-groups-show-used">'),
        $('<span>').text(translate('Show used groups')))),
    $('<div class="ets-groups-tree">'),
    $('<div class="ets-groups-empty" role="status">').text(translate('No groups')).hide(),
    $('<div class="ets-groups-none" role="status">').text(translate('No results')).hide());
  this.$el.dialog({
    autoOpen: false, modal: false, resizable: true, width: 600, height: 400, minWidth: 350, minHeight: 200,
    dialogClass: 'ets-groups-dialog', title: translate('ETS project'),
    close: function () { self.closed(); }
  });
  this.$el.on('input' + NS, '.ets-groups-search', function () {
    var v = $(this).val();
    clearTimeout(self.timer);
    var delay = self.env.searchDelayMs !== undefined ? self.env.searchDelayMs : WindowEtsProject.SEARCH_DELAY_MS;
    self.timer = setTimeout(function () { self.search(v); }, delay);
  }).on('change' + NS, '.ets-groups-show-used', function () {
    self.showUsed = this.checked;
    self.filter();
  }).on('click' + NS, '.ets-groups-load', function () { self.loadFile(); });
};

WindowEtsProject.prototype.isOpen = function () { return !!(this.$el && this.$el.dialog('isOpen')); };

WindowEtsProject.prototype.show = function () {
  if (!this.$el) return;
  this.theme();
  this.groups = this.read();
  if (!this.isOpen()) this.$el.dialog('open');
  var $w = this.$el.dialog('widget'), top = Window.topZIndex($w);
  if ((parseInt($w.css('z-index'), 10) || 0) <= top) $w.css('z-index', top + 1);
  this.listen();
  this.render();
};

WindowEtsProject.prototype.hide = function () { if (this.isOpen()) this.$el.dialog('close'); };

WindowEtsProject.prototype.closed = function () {
  clearTimeout(this.timer);
  jQuery(document).off(WindowEtsProject.NS);
  this.destroyTree();
};

WindowEtsProject.prototype.destroy = function () {
  this.closed();
  if (!this.$el) return;
  this.$el.off(WindowEtsProject.NS);
  if (this.$el.dialog('instance')) this.$el.dialog('destroy');
  this.$el.empty();
  this.$el = null;
};

// The tree library's stylesheet, once.
WindowEtsProject.prototype.theme = function () {
  if (document.getElementById('ets-groups-theme')) return;
  var css = document.createElement('link');
  css.id = 'ets-groups-theme';
  css.rel = 'stylesheet';
  css.href = WindowEtsProject.THEME;
  document.head.appendChild(css);
};

WindowEtsProject.prototype.read = function () {
  var QT = this.env.QT, text = '';
  try {
    var root = String(QT.applicationPath());
    text = QT.readAbsoluteFile(root + WindowEtsProject.FILE);
  } catch (e) {
    text = '';
  }
  return WindowEtsProject.parse(typeof text === 'string' ? text : '');
};

// "Load file": the chosen group list goes to the reader, which stores the tree and hands it back.
WindowEtsProject.prototype.loadFile = function () {
  var self = this, QT = this.env.QT;
  var translate = function (t) { return self.tr(t); };
  return Promise.resolve(QT.getOpenFileName(translate('Load file'), '', WindowEtsProject.FILTER)).then(function (path) {
    if (!path) return;
    var text = QT.readAbsoluteFile(String(path));
    if (typeof text !== 'string' || text === '') {
      self.alert(translate('Cannot read the file'));
      return;
    }
    var reader = self.env.opc();
    window['knx/opc'] = text;
    try {
      reader.run({ qt: QT, alert: function (t) { self.alert(self.tr(t)); },
        open: function (tree) { self.groups = WindowEtsProject.groupsOf(tree); self.render(); } });
    } catch (e) {
      console.error('ETS group list:', e);
    }
    delete window['knx/opc'];
  });
};

WindowEtsProject.prototype.alert = function (text) {
  if (typeof this.env.alert === 'function') this.env.alert(text);
};

WindowEtsProject.esc = function (s) {
  return String(s).replace(/[&<>"']/g, function (c) {
    return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
  });
};

// The tree's nodes. The library shows `text` as markup, so names go in escaped.
WindowEtsProject.prototype.treeData = function () {
  var esc = WindowEtsProject.esc;
  var node = function (g) {
    if (g.address) {
      return { text: '<span class="ets-group-address">' + esc(g.address) + '</span> ' + esc(g.name),
        icon: false, data: { address: g.address, name: g.name }, a_attr: { 'data-address': g.address, title: g.address } };
    }
    return { text: esc(g.label), icon: false, state: { opened: true }, data: { name: g.name },
      children: g.children.map(node) };
  };
  return this.groups.map(node);
};

WindowEtsProject.prototype.destroyTree = function () {
  if (this.$tree && this.$tree.jstree(true)) this.$tree.jstree('destroy');
  this.$tree = null;
  this.ready = false;
};

WindowEtsProject.prototype.render = function () {
  if (!this.$el) return;
  var self = this;
  this.destroyTree();
  var $host = this.$el.find('.ets-groups-tree').empty();
  this.$tree = jQuery('<div class="ets-groups-jstree">').appendTo($host);
  this.$tree.on('ready.jstree', function () {
    self.ready = true;
    self.filter();
  });
  this.$tree.jstree({
    core: { data: this.treeData(), multiple: false, check_callback: function () { return false; },
      themes: { name: 'default', icons: false, dots: true } },
    plugins: ['dnd'],
    dnd: { copy: false, drag_selection: false, use_html5: false, is_draggable: function (nodes) {
      return nodes.length === 1 && !!(nodes[0].data && nodes[0].data.address);
    } }
  });
  this.filter();
};

WindowEtsProject.prototype.search = function (text) {
  this.query = String(text || '');
  this.filter();
};

// Shows the groups that match the search and, unless "Show used groups" is ticked, that no
// component uses, with their main and middle groups.
WindowEtsProject.prototype.filter = function () {
  var t = this.$tree && this.ready ? this.$tree.jstree(true) : null;
  var used = this.showUsed ? Object.create(null) : WindowEtsProject.usedAddresses(this.env.model && this.env.model());
  var query = this.query, total = 0, visible = [];
  WindowEtsProject.each(this.groups, function (g) {
    total++;
    if (!used[g.address] && WindowEtsProject.matches(g, query)) visible.push(g.address);
  });
  this.$el.find('.ets-groups-empty').toggle(visible.length === 0 && query.trim() === '');
  this.$el.find('.ets-groups-none').toggle(visible.length === 0 && query.trim() !== '' && total > 0);
  if (!t) return;
  var want = Object.create(null);
  visible.forEach(function (a) { want[a] = true; });
  var show = Object.create(null);
  Object.keys(t._model.data).forEach(function (id) {
    var n = t.get_node(id);
    if (id === '#' || !n.data || !n.data.address || !want[n.data.address]) return;
    for (; n && n.id !== '#'; n = t.get_node(n.parent)) show[n.id] = true;
  });
  Object.keys(t._model.data).forEach(function (id) {
    if (id === '#') return;
    if (show[id]) t.show_node(id, true); else t.hide_node(id, true);
  });
  t.redraw(true);
};

// The address texts of the groups the tree shows now.
WindowEtsProject.prototype.shown = function () {
  var t = this.$tree && this.$tree.jstree(true);
  if (!t) return [];
  var out = [];
  var visible = function (n) {
    for (; n && n.id !== '#'; n = t.get_node(n.parent)) if (t.is_hidden(n)) return false;
    return true;
  };
  Object.keys(t._model.data).forEach(function (id) {
    var n = t.get_node(id);
    if (id !== '#' && n.data && n.data.address && visible(n)) out.push(n.data.address);
  });
  return out.sort();
};

// ---- drags onto the properties panel --------------------------------------------------------------

// While the tree library drags a group: the pointer's target marks whether a drop takes it; on the
// release the group goes to that field.
WindowEtsProject.prototype.listen = function () {
  var self = this, $ = jQuery, NS = WindowEtsProject.NS;
  $(document).off(NS).on('dnd_move.vakata' + NS, function (e, data) {
    if (!self.ours(data)) return;
    var ok = !!self.fieldAt(data.event);
    data.helper.find('.jstree-icon').first().toggleClass('jstree-ok', ok).toggleClass('jstree-er', !ok);
  }).on('dnd_stop.vakata' + NS, function (e, data) {
    if (!self.ours(data)) return;
    var field = self.fieldAt(data.event);
    var t = self.$tree.jstree(true), n = t.get_node(data.data.nodes[0]);
    if (field && n && n.data && n.data.address) self.drop(field, n.data);
  });
};

WindowEtsProject.prototype.ours = function (data) {
  return !!(data && data.data && data.data.jstree && this.$tree && data.data.origin === this.$tree.jstree(true));
};

// The panel field under a pointer event: the name input or an address field ("" when none).
WindowEtsProject.prototype.fieldAt = function (event) {
  if (!event) return null;
  var el = event.target;
  if (typeof event.clientX === 'number' && document.elementFromPoint) el = document.elementFromPoint(event.clientX, event.clientY) || el;
  return this.field(el);
};

WindowEtsProject.prototype.field = function (el) {
  var panel = typeof this.env.panel === 'function' ? this.env.panel() : null;
  if (!el || !panel || !jQuery.contains(panel, el)) return null;
  var $e = jQuery(el);
  var $name = $e.closest('[zel-manager-id="name"]');
  if ($name.is('input')) return $name[0];
  var $a = $e.closest('.zm-tk-address');
  if ($a.length && /(?:write|feedback)-address$/.test(String($a.attr('zel-manager-id')))) return $a[0];
  return null;
};

WindowEtsProject.setAddress = function ($a, text) {
  if ($a.knxAddress && $a.knxAddress('instance')) {
    $a.knxAddress('value', text);
    var change = $a.knxAddress('option', 'change');
    if (typeof change === 'function') change(text);
    return;
  }
  $a.val(text).trigger('change');
};

// A group dropped on a panel field: the name, or the address (a write address also fills the
// matching feedback field from the group named with "Feed" for "Cmd"). Answers what was set.
WindowEtsProject.prototype.drop = function (field, group) {
  var $ = jQuery, $f = $(field), set = {};
  if ($f.is('input[zel-manager-id="name"]')) {
    $f.val(group.name).trigger('change');
    set.name = group.name;
  } else {
    var key = String($f.attr('zel-manager-id'));
    WindowEtsProject.setAddress($f, group.address);
    set[key] = group.address;
    if (/write-address$/.test(key)) {
      var fb = this.feedbackOf(group.name);
      var fbKey = key.replace(/write-address$/, 'feedback-address');
      var panel = typeof this.env.panel === 'function' ? this.env.panel() : null;
      var named = function () { return $(this).attr('zel-manager-id') === fbKey; };
      // the field of the same gateway section first
      var $fb = fb && panel ? $f.closest('.protocols').find('.zm-tk-address').filter(named).first() : $();
      if (fb && panel && !$fb.length) $fb = $(panel).find('.zm-tk-address').filter(named).first();
      if ($fb.length) {
        WindowEtsProject.setAddress($fb, fb);
        set[fbKey] = fb;
      }
    }
  }
  this.filter();
  return set;
};
