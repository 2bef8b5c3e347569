// The interface editor's option windows: one window kind whose rows follow the keys of the element's
// data (in the table's order and groups, with the classic, map, view-mode and children rules), the
// condition lists, the advanced panels of `pemuData`, and the windows built on it: primary menu,
// secondary menu or page, component (classic widgets and map widgets), and the bulk windows.
// Texts from the project (titles, names, paths) go in as text.
//
// new InterfaceEditorPopup({title, data, ok(copy), remove(), id, size, modal, mode, bulk, env})
// env: {translate(text), model() -> Model, icons: InterfaceEditorIconsFiles, iconImage(icon), itself (value of "Itself"),
//   showComponent(node), typeOf(UId) -> component type, nameOf(UId), pathOf(node), language: InterfaceTitles,
//   iconSets() -> [set params], appIconGroups() -> [{id, name, icons: [{id, src}]}] (only with the app interface),
//   fallbackIcon() -> icon, presets() -> [colour rows], setInterfacePreference(key, value),
//   dropZones {add(zone, first), remove(zone)} (components tree rows dropped on the component row)}
function InterfaceEditorPopup(o) {
  o = o || {};
  this.title = o.title === undefined ? 'Options' : o.title;
  this.data = ModelCopy.deep(o.data || {});
  this.original = ModelCopy.deep(o.data || {});
  this.ok = o.ok;
  this.remove = o.remove;
  this.id = o.id || 'interface_editor_popup';
  this.size = o.size;
  this.modal = !!o.modal;
  this.mode = o.mode === 'map' ? 'map' : 'classic';
  this.bulk = !!o.bulk;
  this.env = o.env || {};
  this.children = false;
  this.$el = undefined;
}

InterfaceEditorPopup.NS = '.zmpopup';
InterfaceEditorPopup.open = undefined; // the window open now
InterfaceEditorPopup.ROWS = [
  ['UId', '', 'component', 'main'], ['title', 'Title', 'title', 'main'], ['enabled', 'Enabled', 'check', 'main'],
  ['hidden', 'Hidden', 'check', 'main'], ['icon', 'Icon', 'icon', 'main'], ['icons', 'Icon', 'icons', 'main'],
  ['circleIcon', 'Disable circle icon', 'inverse', 'main'], ['colorIconBackground', 'Color to circle icon', 'check', 'main'],
  ['enableColors', 'Enable custom colors', 'check', 'main'], ['color', 'Color', 'color', 'main'], ['iconColor', 'Color', 'color', 'main'],
  ['iconSelector', '', 'iconSelector', 'main'], ['iconAccordion', '', 'iconAccordion', 'main'],
  ['isDefaultTab', 'Default tab', 'check', 'main'], ['password', 'Password', 'password', 'main'], ['userGroup', 'User group', 'text', 'main'],
  ['name', 'Tab Name', 'text', 'main'], ['scaleFactor', 'Scale factor', 'percent', 'size'],
  ['scaleFactorWidth', 'Scale width', 'number', 'size'], ['scaleFactorHeight', 'Scale height', 'number', 'size'],
  ['bold', 'Bold', 'check', 'text'], ['textAlign', 'Text Align', 'align', 'text'], ['textFormat', 'Text format', 'text', 'text'],
  ['viewmode', 'View mode', 'viewmode', 'view'], ['detailViewmode', 'Detail mode', 'detail', 'view'],
  ['blinkIconComponent', 'Blink icon when', 'condition', 'conditions'], ['blinkIconComponentValue', 'Is', 'is', 'conditions'],
  ['hideIconComponent', 'Hide icon when', 'condition', 'conditions'], ['hideIconComponentValue', 'Is', 'is', 'conditions'],
  ['disableIconComponent', 'Disable icon when', 'condition', 'conditions'], ['disableIconComponentValue', 'Is', 'is', 'conditions'],
  ['groupChildrenByType', 'Group children by type', 'check', 'advanced'], ['pemuData', 'Advanced', 'pemu', 'advanced']
];
InterfaceEditorPopup.CLASSIC_LEFT_OUT = ['scaleFactor', 'scaleFactorWidth', 'scaleFactorHeight', 'bold', 'textFormat', 'icons',
  'viewmode', 'detailViewmode', 'isDefaultTab'];
InterfaceEditorPopup.TEXT_VIEW = ['textAlign', 'bold', 'textFormat', 'color'];
InterfaceEditorPopup.ICON_VIEW = ['circleIcon', 'colorIconBackground', 'icon', 'icons'];
InterfaceEditorPopup.TEXT_MODES = [2, 5];
InterfaceEditorPopup.CONDITION_TYPES = ['switch', 'info-color', 'info-text', 'lock', 'pulse'];
InterfaceEditorPopup.BLINK_TYPES = ['switch', 'lock', 'info', 'info-color', 'info-text', 'pulse', 'image', 'label', 'combo', 'maptemplate'];
InterfaceEditorPopup.ALIGN = [['left', 'Left'], ['center', 'Center'], ['right', 'Right']];
InterfaceEditorPopup.DETAIL = Object.keys(MapComponent.DETAIL_VIEW_MODES).map(function (k) { return [Number(k), MapComponent.DETAIL_VIEW_MODES[k]]; });
InterfaceEditorPopup.IS = [['0', 'OFF'], ['1', 'ON']];
// The advanced panel per component type: [key, label] check boxes, nested objects as {key: [[sub, label]]}.
InterfaceEditorPopup.READONLY = ['switch', 'combo', 'lock', 'pulse', 'slider', 'tuner', 'scenario', 'remoteScenario', 'thermostat'];
InterfaceEditorPopup.CLIMA_V2 = ['switch', 'setpoint', 'functionality', 'mode', 'fan', 'fanPercentage', 'slat', 'slatHorizontal',
  'timedThermostat', 'co2', 'humidity', 'predictiveLogic'];
InterfaceEditorPopup.CLIMA_V2_WORDS = { fanPercentage: 'fan percentage', slatHorizontal: 'slat horizontal',
  timedThermostat: 'timed thermostat', co2: 'co2', predictiveLogic: 'predictive logic' };

// The panel of a type: [{path: [keys], label, kind: 'check'|'text'}], or undefined (no row).
InterfaceEditorPopup.pemuPanel = function (type) {
  var P = InterfaceEditorPopup;
  if (P.READONLY.indexOf(type) >= 0) return [{ path: ['readonly'], label: 'Readonly', kind: 'check' }];
  if (type === 'dimmer') return [{ path: ['readonly', 'switch'], label: 'Readonly switch', kind: 'check' },
    { path: ['readonly', 'slider'], label: 'Readonly slider', kind: 'check' }];
  if (type === 'clima-thermostat') {
    return [['switchReadonly', 'switch'], ['setpointReadonly', 'setpoint'], ['functionalityReadonly', 'functionality'], ['modeReadonly', 'mode'],
      ['fanReadonly', 'fan'], ['slatReadonly', 'slat'], ['timedThermostatReadonly', 'timed thermostat'], ['co2Readonly', 'co2'],
      ['humidityReadonly', 'humidity']].map(function (k) { return { path: ['readonly', k[0]], label: 'Readonly ' + k[1], kind: 'check' }; });
  }
  if (type === 'clima-thermostat-v2') {
    var out = [];
    ['readonly', 'hidden'].forEach(function (g) {
      P.CLIMA_V2.forEach(function (k) {
        out.push({ path: [g, k], label: (g === 'readonly' ? 'Readonly ' : 'Hidden ') + (P.CLIMA_V2_WORDS[k] || k), kind: 'check', column: g });
      });
    });
    [['functionalityBtn', 'Functionality label'], ['modeBtn', 'Mode label'], ['fanBtn', 'Fan label'], ['slatBtn', 'Slat label']]
      .forEach(function (k) { out.push({ path: ['labels', k[0]], label: k[1], kind: 'text' }); });
    return out;
  }
  if (type === 'shutter') return [{ path: ['view', 'showUpDown'], label: 'Up / Down control', kind: 'check' }];
  return undefined;
};

InterfaceEditorPopup.readPemu = function (text) {
  if (ModelCopy.isPlainObject(text)) return ModelCopy.deep(text);
  if (text === '' || text === undefined || text === null) return {};
  try {
    var v = JSON.parse(String(text));
    return ModelCopy.isPlainObject(v) ? v : {};
  } catch (e) {
    return {};
  }
};

InterfaceEditorPopup.viewModeOf = function (data) { return Number(data.viewmode); };

// The rows the data shows: [{key, label, control, group, index?, indent?}].
// opts: {mode 'classic'|'map', children, bulk, type (the component's type)}
InterfaceEditorPopup.rows = function (data, opts) {
  var P = InterfaceEditorPopup;
  opts = opts || {};
  var has = function (k) { return Object.prototype.hasOwnProperty.call(data, k); };
  var widget = opts.mode === 'map' && has('icon') && has('icons');
  var textView = opts.mode === 'map' && has('viewmode') && P.TEXT_MODES.indexOf(P.viewModeOf(data)) >= 0;
  var out = [];
  P.ROWS.forEach(function (r) {
    var k = r[0];
    if (!has(k)) return;
    if (opts.mode !== 'map' && P.CLASSIC_LEFT_OUT.indexOf(k) >= 0) return;
    if (widget && k === 'icon') return;
    if (k === 'groupChildrenByType' && !opts.children && !opts.bulk) return;
    if (k === 'pemuData' && !P.pemuPanel(opts.type)) return;
    if (opts.mode === 'map' && has('viewmode')) {
      if (textView && P.ICON_VIEW.indexOf(k) >= 0) return;
      if (!textView && P.TEXT_VIEW.indexOf(k) >= 0) return;
    }
    var row = { key: k, label: r[1], control: r[2], group: r[3] };
    if (r[2] === 'is') row.indent = true;
    if (k === 'icons') {
      (Array.isArray(data.icons) ? data.icons : []).forEach(function (icon, i) {
        if (icon) out.push(Object.assign({}, row, { index: i }));
      });
      return;
    }
    out.push(row);
  });
  return out;
};

// The condition list: Never, Always, Itself, then the components of the condition types but the own.
InterfaceEditorPopup.conditionOptions = function (env, ownUId, bulk) {
  var P = InterfaceEditorPopup;
  var tr = env.translate || function (t) { return t; };
  var out = [{ value: 'never', label: tr('Never') }, { value: 'always', label: tr('Always') }];
  if (bulk) out.push({ value: env.itself || 'bulk-itself', label: tr('Itself') });
  else if (ownUId !== undefined) out.push({ value: String(ownUId), label: tr('Itself') });
  var m = env.model ? env.model() : undefined;
  if (!m) return out;
  P.CONDITION_TYPES.forEach(function (type) {
    var list = m.getComponentsByType(type);
    (list || []).forEach(function (n) {
      if (!n || !n.data || String(n.data.UId) === String(ownUId)) return;
      out.push({ value: String(n.data.UId), label: env.pathOf ? env.pathOf(n) : String(n.data.getParamVal('name')) });
    });
  });
  return out;
};

InterfaceEditorPopup.rgbToHex = function (c) {
  if (!c) return '#ffffff';
  var h = function (v) { var n = Math.max(0, Math.min(255, Math.round(Number(v) || 0))); return (n < 16 ? '0' : '') + n.toString(16); };
  return '#' + h(c.R) + h(c.G) + h(c.B);
};
InterfaceEditorPopup.hexToRgb = function (hex) {
  var m = /^#?([0-9a-f]{6})$/i.exec(String(hex || '').trim());
  if (!m) return undefined;
  var n = parseInt(m[1], 16);
  return { R: (n >> 16) & 255, G: (n >> 8) & 255, B: n & 255 };
};

InterfaceEditorPopup.prototype.tr = function (t) { return this.env.translate ? this.env.translate(t) : t; };
// Scale and alignment typed here become the defaults of new widgets.
InterfaceEditorPopup.prototype.preference = function (key, value) {
  if (this.env.setInterfacePreference) this.env.setInterfacePreference(key, value);
};
InterfaceEditorPopup.prototype.titles = function () { return this.env.language || InterfaceTitles; };

InterfaceEditorPopup.prototype.component = function () {
  var m = this.env.model ? this.env.model() : undefined;
  return m && this.data.UId !== undefined ? m.getComponentByUid(this.data.UId) : undefined;
};

InterfaceEditorPopup.prototype.type = function () {
  var c = this.component();
  return c ? c.data.type : this.data.UId_type;
};

InterfaceEditorPopup.prototype.rowList = function () {
  return InterfaceEditorPopup.rows(this.data, { mode: this.mode, children: this.children, bulk: this.bulk, type: this.type() });
};

// Opens (has children: default true) or, when this element's window is open, closes it.
InterfaceEditorPopup.prototype.toggle = function (children) {
  var open = InterfaceEditorPopup.open;
  if (open && open.id === this.id && open.isOpen()) {
    var same = open.elementId !== undefined && open.elementId === this.elementId;
    open.close();
    if (same) return false;
  }
  this.children = children === undefined ? true : !!children;
  if (this.children && !this.bulk && this.data.pemuWidgetId !== undefined && this.data.groupChildrenByType === undefined) {
    this.data.groupChildrenByType = false;
  }
  var c = this.component();
  if (c && this.data.nameChanged === false && Object.prototype.hasOwnProperty.call(this.data, 'title')) {
    this.data.title = String(c.data.getParamVal('name'));
  }
  this.build();
  if (!this.modal) InterfaceEditorPopup.open = this;
  return true;
};

InterfaceEditorPopup.prototype.isOpen = function () {
  return !!(this.$el && this.$el.dialog('instance') && this.$el.dialog('isOpen'));
};

InterfaceEditorPopup.prototype.build = function () {
  var $ = window.jQuery;
  var self = this;
  var $el = $('#' + this.id);
  if (!$el.length) $el = $('<div>').attr('id', this.id).appendTo(document.body);
  if ($el.dialog('instance')) $el.dialog('destroy');
  $el.off(InterfaceEditorPopup.NS).empty().addClass('zm-popup');
  this.$el = $el;
  this.$rows = $('<div class="zm-popup-rows">');
  $el.append(this.$rows);
  this.createContent();
  var buttons = [];
  if (this.ok) buttons.push({ text: this.tr('Ok'), 'class': 'zm-popup-ok', click: function () { self.commit(); } });
  buttons.push({ text: this.tr('Cancel'), 'class': 'zm-popup-cancel', click: function () { self.close(); } });
  if (this.remove) buttons.push({ text: this.tr('Remove'), 'class': 'zm-popup-remove', click: function () { self.close(); self.remove(); } });
  var w = window.innerWidth || 1024, h = window.innerHeight || 768;
  var size = this.size || {};
  $el.dialog({
    title: String(this.title), modal: this.modal, resizable: true, draggable: true, closeOnEscape: true,
    width: size.width || Math.min(600, w), height: size.height || 'auto', maxHeight: size.height || Math.min(700, h),
    dialogClass: 'zm-popup-dialog', buttons: buttons,
    close: function () { self.closeIconSetsMenu(); if (InterfaceEditorPopup.open === self) InterfaceEditorPopup.open = undefined; },
    position: { my: 'center', at: 'center', of: window }
  });
  this.titleActions();
  this.bindComponentDrop();
  // keys typed here stay here; Enter outside lists and buttons is Ok
  $el.on('keydown' + InterfaceEditorPopup.NS, function (e) {
    e.stopPropagation();
    if (e.key === 'Escape') { e.preventDefault(); self.close(); return; }
    if (e.key === 'Enter' && self.ok && !$(e.target).is('select, textarea, button') && !e.isDefaultPrevented()) {
      e.preventDefault();
      self.commit();
    }
  });
  this.focusTimer = window.setTimeout(function () {
    var first = $el.find('input:visible, select:visible, textarea:visible').first();
    first.trigger('focus');
    if (first.is('input[type=text], input:not([type])')) first.trigger('select');
  }, 100);
};

// Minimise and maximise beside the close button.
InterfaceEditorPopup.prototype.titleActions = function () {
  var $ = window.jQuery;
  var self = this;
  var $bar = this.$el.dialog('widget').find('.ui-dialog-titlebar');
  var $close = $bar.find('.ui-dialog-titlebar-close');
  [['minimise', '\u2013', 'Minimize'], ['maximise', '\u25a1', 'Maximize']].forEach(function (a) {
    $('<button type="button" class="zm-popup-action">').attr('data-action', a[0]).attr('title', self.tr(a[2])).text(a[1])
      .insertBefore($close);
  });
  $bar.on('click' + InterfaceEditorPopup.NS, '.zm-popup-action', function () {
    var $w = self.$el.dialog('widget');
    if (this.getAttribute('data-action') === 'minimise') {
      self.$el.toggle();
      $w.find('.ui-dialog-buttonpane').toggle();
      $w.css('height', 'auto');
      return;
    }
    if (!self.restoreSize) {
      self.restoreSize = { width: self.$el.dialog('option', 'width'), height: self.$el.dialog('option', 'height') };
      self.$el.dialog('option', { width: window.innerWidth - 20, height: window.innerHeight - 20 });
    } else {
      self.$el.dialog('option', self.restoreSize);
      self.restoreSize = undefined;
    }
    self.$el.dialog('option', 'position', { my: 'center', at: 'center', of: window });
  });
};

// A components tree row dropped on the component row: the element shows that component.
InterfaceEditorPopup.prototype.bindComponentDrop = function () {
  var self = this;
  var zones = this.env.dropZones;
  if (!zones || this.data.UId === undefined || this.bulk) return;
  this.zone = {
    contains: function (x, y) {
      var row = self.$el ? self.$el.find('.zm-popup-row[data-key="UId"]')[0] : undefined;
      if (!row || !row.getClientRects().length) return false;
      var r = row.getBoundingClientRect();
      return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
    },
    start: function (node) {
      return {
        hover: function (x, y) {
          if (self.$el) self.$el.find('.zm-popup-row[data-key="UId"]').toggleClass('zm-popup-drop', self.zone.contains(x, y));
        },
        drop: function () { return self.showComponent(node); },
        end: function () { if (self.$el) self.$el.find('.zm-popup-drop').removeClass('zm-popup-drop'); }
      };
    }
  };
  zones.add(this.zone, true);
};

// The element shows another component (its type with it); the rows are drawn again.
InterfaceEditorPopup.prototype.showComponent = function (node) {
  if (!node || !node.data || node.data.type === 'group' || node.data.UId === undefined) return false;
  var d = this.data;
  d.UId = node.data.UId;
  d.UId_type = node.data.type;
  if (d.nameChanged === false && Object.prototype.hasOwnProperty.call(d, 'title')) d.title = String(node.data.getParamVal('name'));
  this.createContent();
  return true;
};

// The icon lists' menu at the pointer: "Manage icon sets" opens the icon sets window; a click
// elsewhere, Escape or the window's close take it away.
InterfaceEditorPopup.prototype.openIconSetsMenu = function (x, y) {
  var self = this;
  var $ = window.jQuery;
  var NS = InterfaceEditorPopup.NS + 'menu';
  this.closeIconSetsMenu();
  var $a = $('<a role="menuitem" tabindex="-1">').append($('<span class="cm-text">').text(this.tr('Manage icon sets')));
  // inside the dialog, so that a modal dialog leaves it the focus
  var host = this.$el && this.$el.dialog('instance') ? this.$el.dialog('widget')[0] : document.body;
  var $menu = $('<ul class="zm-context-menu zm-popup-iconsets-menu" role="menu">')
    .append($('<li class="cm-entry" role="none">').append($a)).appendTo(host);
  var w = window.innerWidth || 1024, h = window.innerHeight || 768;
  var mw = $menu.outerWidth() || 0, mh = $menu.outerHeight() || 0;
  $menu.css({ left: Math.max(0, Math.min(x, w - mw - 8)) + 'px', top: Math.max(0, Math.min(y, h - mh - 20)) + 'px' });
  this.$iconSetsMenu = $menu;
  $a.on('click' + NS, function (e) {
    e.preventDefault();
    self.closeIconSetsMenu();
    if (self.env.manageIconSets) self.env.manageIconSets();
  });
  // Escape closes the menu before the dialog sees it
  $menu.on('keydown' + NS, function (e) { if (e.key === 'Escape') { e.stopPropagation(); e.preventDefault(); self.closeIconSetsMenu(); } });
  $(document).on('mousedown' + NS, function (e) { if (!$menu[0].contains(e.target)) self.closeIconSetsMenu(); });
  $a[0].focus();
};

InterfaceEditorPopup.prototype.closeIconSetsMenu = function () {
  var NS = InterfaceEditorPopup.NS + 'menu';
  window.jQuery(document).off(NS);
  if (this.$iconSetsMenu) { this.$iconSetsMenu.off(NS).find('*').off(NS); this.$iconSetsMenu.remove(); }
  this.$iconSetsMenu = undefined;
};

InterfaceEditorPopup.prototype.close = function () {
  this.closeIconSetsMenu();
  if (this.zone && this.env.dropZones) this.env.dropZones.remove(this.zone);
  this.zone = undefined;
  if (this.focusTimer) window.clearTimeout(this.focusTimer);
  if (this.$el && this.$el.dialog('instance')) {
    this.$el.dialog('widget').find('.ui-dialog-titlebar').off(InterfaceEditorPopup.NS);
    this.$el.off(InterfaceEditorPopup.NS);
    this.$el.find('*').off(InterfaceEditorPopup.NS);
    if (this.$el.dialog('isOpen')) this.$el.dialog('close');
    this.$el.dialog('destroy');
    this.$el.empty();
  }
  if (InterfaceEditorPopup.open === this) InterfaceEditorPopup.open = undefined;
};

InterfaceEditorPopup.prototype.commit = function () {
  var copy = ModelCopy.deep(this.data);
  this.close();
  if (this.ok) this.ok(copy);
};

// Redraws the rows from the current copy, keeping the scroll position.
InterfaceEditorPopup.prototype.createContent = function () {
  var $ = window.jQuery;
  var self = this;
  var top = this.$el ? this.$el.scrollTop() : 0;
  this.$rows.find('*').off(InterfaceEditorPopup.NS);
  this.$rows.empty();
  var group;
  this.rowList().forEach(function (r) {
    if (group !== undefined && r.group !== group) self.$rows.append($('<hr class="zm-popup-sep">'));
    group = r.group;
    var $row = $('<div class="zm-popup-row">').attr('data-key', r.key).toggleClass('zm-popup-indent', !!r.indent);
    if (r.index !== undefined) $row.attr('data-index', r.index);
    if (r.label) $row.append($('<label class="zm-popup-label">').text(self.tr(r.label)));
    var $ctl = $('<div class="zm-popup-control">');
    $row.append($ctl);
    self.control(r, $ctl, $row);
    self.$rows.append($row);
  });
  if (this.$el) this.$el.scrollTop(top);
};

InterfaceEditorPopup.prototype.control = function (r, $ctl, $row) {
  var $ = window.jQuery;
  var self = this;
  var NS = InterfaceEditorPopup.NS;
  var d = this.data;
  var k = r.key;
  var select = function (options, value, change) {
    var $s = $('<select class="zm-popup-select">');
    options.forEach(function (o) { $s.append($('<option>').attr('value', String(o[0])).text(self.tr(o[1]))); });
    $s.val(String(value));
    $s.on('change' + NS, function () { change(this.value); });
    return $s;
  };
  switch (r.control) {
    case 'component': {
      var c = this.component();
      var path = c ? (this.env.pathOf ? this.env.pathOf(c) : String(c.data.getParamVal('name'))) : '';
      var $arrow = $('<button type="button" class="zm-popup-goto">').attr('title', this.tr('Show component')).text('\u2192');
      $ctl.append($arrow, $('<span class="zm-popup-path">').text(path + ' (UID: ' + d.UId + ')'));
      $arrow.on('click' + NS, function () {
        var node = self.component();
        self.commit();
        if (node && self.env.showComponent) self.env.showComponent(node);
      });
      return;
    }
    case 'title': {
      var T = this.titles();
      var lang = T.getActive();
      var project = T.getProjectLanguage();
      var $t = $('<input type="text" class="zm-popup-input zm-popup-title">').val(T.getTranslation(d, lang));
      $t.attr('placeholder', lang === project ? '...' : String(d.title === undefined ? '' : d.title) || '...');
      $t.on('input' + NS, function () { T.set(d, this.value, lang); d.nameChanged = true; })
        .on('keydown' + NS, function (e) { if (e.key === 'Enter') { e.preventDefault(); self.commit(); } });
      $ctl.append($t);
      if (d.UId !== undefined) {
        var $sync = $('<button type="button" class="zm-popup-sync">').attr('title', this.tr('overwrite Interface name with Component name'))
          .text(this.tr('Sync name'));
        $sync.on('click' + NS, function () {
          var comp = self.component();
          d.nameChanged = false;
          if (lang !== project && ModelCopy.isPlainObject(d.titles)) { var t = ModelCopy.deep(d.titles); delete t[lang]; d.titles = t; }
          if (comp) d.title = String(comp.data.getParamVal('name'));
          self.createContent();
        });
        $ctl.append($sync);
      }
      return;
    }
    case 'check':
    case 'inverse': {
      var inv = r.control === 'inverse';
      var $c = $('<input type="checkbox" class="zm-popup-check">').prop('checked', inv ? d[k] === false : d[k] === true);
      $c.on('change' + NS, function () { d[k] = inv ? !this.checked : this.checked; });
      $row.children('label').on('click' + NS, function () { $c.prop('checked', !$c.prop('checked')).trigger('change'); });
      $ctl.append($c);
      return;
    }
    case 'text':
    case 'password': {
      var $i = $('<input class="zm-popup-input">').attr('type', r.control === 'password' ? 'password' : 'text').attr('placeholder', '...')
        .attr('autocomplete', 'off').val(d[k] === undefined || d[k] === null ? '' : String(d[k]));
      $i.on('input' + NS, function () { d[k] = this.value; });
      $ctl.append($i);
      if (r.control === 'password' && window.ZelPassword) ZelPassword.attach($i[0], this.env.translate);
      return;
    }
    case 'percent': {
      var $p = $('<input type="number" class="zm-popup-input" min="0" max="10000" step="1">').val(Math.round((Number(d[k]) || 0) * 100));
      $p.on('input' + NS + ' change' + NS, function () {
        var v = Math.max(0, Math.min(10000, Math.round(Number(this.value) || 0)));
        d[k] = v / 100;
        if (k === 'scaleFactor') self.preference('iconsScaleFactor', d[k]);
      });
      $ctl.append($p, $('<span class="zm-popup-unit">').text(' %'));
      return;
    }
    case 'number': {
      var $n = $('<input type="number" class="zm-popup-input" min="0" max="10000" step="0.1">').val(Number(d[k]) || 0);
      $n.on('input' + NS + ' change' + NS, function () {
        var v = Math.max(0, Math.min(10000, Number(this.value) || 0));
        d[k] = Math.round(v * 100000) / 100000;
      });
      $ctl.append($n);
      return;
    }
    case 'align':
      $ctl.append(select(InterfaceEditorPopup.ALIGN, d[k], function (v) { d[k] = v; self.preference('iconsTextAlign', v); }));
      return;
    case 'detail':
      $ctl.append(select(InterfaceEditorPopup.DETAIL, d[k], function (v) { d[k] = Number(v); }));
      return;
    case 'is':
      $ctl.append(select(InterfaceEditorPopup.IS, d[k], function (v) { d[k] = v; }));
      return;
    case 'viewmode': {
      var comp = this.component();
      var opts = MapComponent.viewModes(comp ? comp.data.getParamVal('viewmodelist') : d.viewmodelist).map(function (m) { return [m.id, m.label]; });
      $ctl.append(select(opts, Number(d[k]) || 0, function (v) { d[k] = Number(v); self.createContent(); }));
      return;
    }
    case 'condition': {
      var options = InterfaceEditorPopup.conditionOptions(this.env, d.UId, this.bulk);
      var $s = $('<select class="zm-popup-select zm-popup-condition">');
      options.forEach(function (o) { $s.append($('<option>').attr('value', o.value).text(o.label)); });
      var cur = d[k] === '' || d[k] === undefined ? 'never' : String(d[k]);
      if (!options.some(function (o) { return o.value === cur; })) $s.append($('<option>').attr('value', cur).text(cur));
      $s.val(cur);
      $s.on('change' + NS, function () { d[k] = this.value; });
      var $q = $('<input type="search" class="zm-popup-search">').attr('placeholder', this.tr('Search'));
      $q.on('input' + NS, function () {
        var q = String(this.value).toLowerCase();
        $s.children().each(function () {
          this.hidden = q !== '' && (this.textContent.toLowerCase().indexOf(q) < 0 && this.value.toLowerCase().indexOf(q) < 0);
        });
      });
      $ctl.append($s, $q);
      return;
    }
    case 'color':
    case 'icon':
    case 'icons':
    case 'iconSelector':
    case 'iconAccordion':
      this.iconControl(r, $ctl);
      return;
    case 'pemu':
      this.pemuControl($ctl);
      return;
  }
};

InterfaceEditorPopup.prototype.iconControl = function (r, $ctl) {
  var $ = window.jQuery;
  var self = this;
  var NS = InterfaceEditorPopup.NS;
  var d = this.data;
  var k = r.key;
  if (r.control === 'color') {
    var $c = $('<input type="text" class="zm-popup-color">').val(InterfaceEditorPopup.rgbToHex(d[k]));
    $ctl.append($c);
    $c.on('change' + NS, function () {
      var rgb = InterfaceEditorPopup.hexToRgb(this.value);
      if (rgb) d[k] = rgb;
      if (k === 'iconColor') self.drawSelection();
    });
    if ($.fn.spectrum) {
      // the project's presets: rows of colours
      var presets = (this.env.presets ? this.env.presets() || [] : []).map(function (row) { return Array.isArray(row) ? row.map(String) : [String(row)]; });
      $c.spectrum({ showAlpha: false, showInput: true, preferredFormat: 'hex', showPalette: presets.length > 0, palette: presets,
        change: function (colour) { if (colour) $c.val(colour.toHexString()).trigger('change'); } });
    }
    return;
  }
  if (r.control === 'icon' || r.control === 'icons') {
    var icon = r.control === 'icon' ? d.icon : d.icons[r.index];
    var $prev = this.createIconPreview($ctl, icon);
    $prev.attr('title', this.tr('Double click to change the icon'));
    $prev.on('dblclick' + NS, function () { self.openIconSelector(r.control === 'icon' ? undefined : r.index); });
    $ctl.append($prev);
    return;
  }
  if (r.control === 'iconSelector' || r.control === 'iconAccordion') this.iconLists($ctl, k);
};

// The icon lists: the icon sets and, with the app interface, the app icon groups, each filled when
// first opened; the list of the current icon opens first. `key` holds the picked icon.
InterfaceEditorPopup.prototype.iconLists = function ($ctl, key) {
  var $ = window.jQuery;
  var self = this;
  var NS = InterfaceEditorPopup.NS;
  var d = this.data;
  var icons = this.env.icons;
  var sets = this.env.iconSets ? this.env.iconSets() : [];
  var groups = this.env.appIconGroups ? this.env.appIconGroups() || [] : [];
  var current = d[key] || {};
  var currentSet = current.iconsPanId !== undefined && current.iconsPanId !== '' ? current.iconsPanId : current.srcId;
  var $lists = $('<div class="zm-popup-icon-lists">');
  var $search = $('<input type="search" class="zm-popup-search zm-popup-icon-search">').attr('placeholder', this.tr('Search'));
  $ctl.append($search, $lists);
  if (key === 'iconSelector') {
    this.$selection = $('<canvas class="zm-popup-selection">');
    $ctl.closest('.zm-popup-row').addClass('zm-popup-selector-row').append(this.$selection);
    this.drawSelection();
  }
  var mark = function () {
    var cur = d[key] || {};
    var p = cur.position || {};
    var setId = cur.iconsPanId !== undefined && cur.iconsPanId !== '' ? cur.iconsPanId : cur.srcId;
    $lists.find('.zm-popup-cell').each(function () {
      var app = this.hasAttribute('data-app');
      var on = app ? this.getAttribute('data-app') === String(setId)
        : this.getAttribute('data-set') === String(setId) && Number(this.getAttribute('data-x')) === Number(p.x) && Number(this.getAttribute('data-y')) === Number(p.y);
      this.classList.toggle('zm-popup-cell-on', on);
    });
  };
  var list = function (id, label, fill, holds) {
    var $d = $('<details class="zm-popup-icon-set">').attr('data-set', id);
    $d.append($('<summary>').text(label));
    var $grid = $('<div class="zm-popup-icon-grid">');
    $d.append($grid);
    var filled = false;
    var open = function () { if (!filled) { filled = true; fill($grid); mark(); } };
    $d.on('toggle' + NS, function () { if (this.open) open(); });
    if (holds) { $lists.prepend($d); $d.prop('open', true); open(); } else $lists.append($d);
  };
  sets.forEach(function (set) {
    if (!set || !set.id) return;
    list(set.id, self.tr(set.label || set.id), function ($grid) {
      var w = Number(set.iconsWidth) || 100, h = Number(set.iconsHeight) || w;
      var cols = Math.floor((Number(set.imgWidth) || 0) / w), rows = Math.ceil((Number(set.imgHeight) || 0) / h);
      for (var y = 0; y < rows; y++) {
        for (var x = 0; x < cols; x++) {
          var icon = Icon.fromSet(set, x, y);
          var $cell = $('<div class="zm-popup-cell zm-popup-preview">')
            .attr({ 'data-set': set.id, 'data-x': icon.position.x, 'data-y': icon.position.y, 'data-col': x, 'data-row': y,
              title: set.id + ' ' + x + ',' + y });
          if (icons) icons.setBgIcon($cell[0], icon, 1, 50); else self.paintBackground($cell, icon);
          $grid.append($cell);
        }
      }
    }, String(set.id) === String(currentSet));
  });
  groups.forEach(function (g) {
    if (!g || !Array.isArray(g.icons) || !g.icons.length) return;
    list('app:' + g.id, self.tr(String(g.name || g.id)), function ($grid) {
      g.icons.forEach(function (a) {
        var $cell = $('<div class="zm-popup-cell zm-popup-app-cell">').attr({ 'data-app': a.id, title: a.id });
        $cell.append($('<img alt="">').attr('src', String(a.src)));
        $grid.append($cell);
      });
    }, g.icons.some(function (a) { return String(a.id) === String(currentSet); }));
  });
  var pick = function (cell) {
    var cur = d[key] || {};
    if (cell.hasAttribute('data-app')) {
      var id = cell.getAttribute('data-app');
      d[key] = Object.assign({}, cur, { position: { x: 0, y: 0 }, iconsPanId: id, srcId: id, scaleFactor: 0.5,
        size: { w: 100, h: 100 }, setSize: { w: 100, h: 100 } });
    } else {
      var set = sets.find(function (x) { return x && String(x.id) === cell.getAttribute('data-set'); });
      if (!set) return false;
      var icon = Icon.fromSet(set, Number(cell.getAttribute('data-col')), Number(cell.getAttribute('data-row')));
      d[key] = Object.assign({}, cur, { position: icon.position, iconsPanId: icon.iconsPanId, srcId: icon.srcId,
        setSize: icon.setSize, size: icon.size });
    }
    mark();
    if (key === 'iconSelector') self.drawSelection();
    return true;
  };
  // the second click of a double click picks and acts as Ok (its dblclick then finds the window gone)
  $lists.on('click' + NS, '.zm-popup-cell', function (e) {
    var ev = e.originalEvent || e;
    if (pick(this) && ev.detail >= 2) self.commit();
  });
  $lists.on('dblclick' + NS, '.zm-popup-cell', function () { if (pick(this)) self.commit(); });
  $lists.on('contextmenu' + NS, function (e) {
    if (!self.env.manageIconSets) return;
    e.preventDefault();
    self.openIconSetsMenu(e.clientX, e.clientY);
  });
  // A cell matches by its set's label, its "set column,row" text or the icon's keywords (exact words
  // first; typos only when nothing matched exactly).
  var search = window.ZelIconSearch;
  var keywordsOf = function (cell) {
    if (!search) return '';
    if (cell.hasAttribute('data-app')) return search.keywords(cell.getAttribute('data-app'));
    return search.keywords(cell.getAttribute('data-set'), cell.getAttribute('data-col'), cell.getAttribute('data-row'));
  };
  $search.on('input' + NS, function () {
    var text = String(this.value).trim();
    var q = text.toLowerCase();
    var words = search && q ? search.query(text) : null;
    var $sets = $lists.find('.zm-popup-icon-set');
    if (q) $sets.each(function () { if (!this.open) { $(this).prop('open', true); $(this).trigger('toggle'); } });
    var hits = function (fuzzy) {
      var any = false;
      var found = $sets.map(function () {
        var label = $(this).children('summary').text();
        var setHit = label.toLowerCase().indexOf(q) >= 0 || (words && search.matches(label.toLowerCase(), words, fuzzy));
        return [$(this).find('.zm-popup-cell').map(function () {
          var ok = setHit || this.title.toLowerCase().indexOf(q) >= 0 || (!!words && search.matches(keywordsOf(this), words, fuzzy));
          if (ok) any = true;
          return ok;
        }).get()];
      }).get();
      return any ? found : null;
    };
    var found = q ? (hits(false) || (words ? hits(true) : null)) : null;
    $sets.each(function (i) {
      var n = 0;
      $(this).find('.zm-popup-cell').each(function (j) {
        this.hidden = q !== '' && !(found && found[i][j]);
        if (!this.hidden) n++;
      });
      $(this).prop('hidden', q !== '' && !n);
    });
  });
};

// "Icon selector" for the `icon` row (index undefined) or entry `index` of `icons`.
InterfaceEditorPopup.prototype.openIconSelector = function (index) {
  var P = InterfaceEditorPopup;
  var self = this;
  var d = this.data;
  var icon = index === undefined ? d.icon : d.icons[index];
  if (!icon) return undefined;
  var w = window.innerWidth || 1024, h = window.innerHeight || 768;
  var sel = new P({
    title: this.tr('Icon selector'), id: 'interface_editor_popup_icons', modal: true, mode: 'map', env: this.env,
    size: { width: Math.round(w * 0.75), height: Math.round(h * 0.9) },
    data: { enableColors: icon.enableColors === true, iconColor: ModelCopy.deep(icon.color || { R: 255, G: 255, B: 255 }),
      iconSelector: ModelCopy.deep(icon) },
    ok: function (copy) {
      var next = Object.assign(ModelCopy.deep(copy.iconSelector), { color: copy.iconColor, enableColors: copy.enableColors });
      if (index === undefined) {
        if (JSON.stringify(next) !== JSON.stringify(d.icon)) d.interfacesUIIconsEdited = true;
        d.icon = next;
      } else {
        d.icons[index] = next;
        if (index === 0 && Object.prototype.hasOwnProperty.call(d, 'color')) d.color = ModelCopy.deep(copy.iconColor);
        if (index === (d.selected_icon || 0) && d.icon !== undefined) d.icon = ModelCopy.deep(next);
      }
      self.createContent();
    }
  });
  sel.toggle(false);
  return sel;
};

// The picked icon of the icon selector, drawn in the row's corner on the preview background.
InterfaceEditorPopup.prototype.drawSelection = function () {
  if (!this.$selection || !this.$selection.length) return;
  var d = this.data;
  var icon = Object.assign({}, d.iconSelector || {}, { color: d.iconColor, enableColors: d.enableColors === true });
  this.paintPreview(this.$selection[0], icon);
};

// An icon drawn at 50 pixels on a canvas (the default icon when its set is neither loaded nor an app icon).
InterfaceEditorPopup.prototype.createIconPreview = function ($row, icon) {
  var $ = window.jQuery;
  var $p = $('<div class="zm-popup-preview">');
  if (!icon) return $p;
  if (!this.env.icons) { this.paintBackground($p, icon); return $p; }
  var canvas = window.document.createElement('canvas');
  canvas.className = 'zm-popup-preview-canvas';
  $p.append(canvas);
  this.paintPreview(canvas, icon);
  return $p;
};

// Draws the icon into the canvas when its image is there (and again once it loads).
InterfaceEditorPopup.prototype.paintPreview = function (canvas, icon) {
  var icons = this.env.icons;
  var self = this;
  if (!icons) return;
  if (!icons.plan(icon) && this.env.fallbackIcon) icon = this.env.fallbackIcon();
  var plan = icons.plan(icon);
  if (!plan) { console.warn('icon preview: icon set not loaded'); return; }
  var stamp = (canvas.zmStamp || 0) + 1;
  canvas.zmStamp = stamp;
  var paint = function () {
    if (canvas.zmStamp !== stamp) return;
    var z = plan.icon.size || {};
    var drawn = icons.iconToCanvas(icon, 50 / (Number(z.w) || 100));
    if (!drawn) { console.warn('icon preview: no image for ' + String(plan.icon.srcId)); return; }
    canvas.width = drawn.width;
    canvas.height = drawn.height;
    var ctx = canvas.getContext('2d');
    if (!ctx) return;
    ctx.drawImage(drawn, 0, 0);
    var holder = canvas.parentNode;
    var bg = InterfaceEditorPopup.previewBackground(drawn, InterfaceEditorPopup.themeBackground(holder));
    (holder && holder.classList.contains('zm-popup-preview') ? holder : canvas).style.backgroundColor = bg;
  };
  if (!icons.whenReady(icon, paint)) console.warn('icon preview: icon set not loaded');
};

// The colour behind a preview: the first opaque background from the preview's window up.
InterfaceEditorPopup.themeBackground = function (el) {
  var node = el ? el.parentNode : undefined;
  while (node && node.nodeType === 1) {
    var c = window.getComputedStyle(node).backgroundColor;
    var parsed = InterfaceEditorIconsFiles.parseColour(c);
    if (parsed && (parsed.a === undefined || parsed.a > 0)) return c;
    node = node.parentNode;
  }
  return '';
};

// "" keeps the theme background, else the colour the icon shows on best.
InterfaceEditorPopup.previewBackground = function (canvas, themeColour) {
  return InterfaceEditorIconsFiles.previewBackground(canvas, themeColour);
};

// Without a drawing service: the icon as a background of its set's sheet.
InterfaceEditorPopup.prototype.paintBackground = function ($p, icon) {
  var img = icon && this.env.iconImage ? this.env.iconImage(icon) : undefined;
  if (!img) {
    if (icon) console.warn('icon preview: icon set not loaded');
    return;
  }
  var k = 50 / (Number(img.w) || 100);
  $p[0].style.backgroundImage = 'url("' + String(img.url).replace(/["\\\n\r]/g, '') + '")';
  $p[0].style.backgroundPosition = (Number(img.x) || 0) * k + 'px ' + (Number(img.y) || 0) * k + 'px';
  $p[0].style.backgroundSize = (Number(img.sw) || 0) * k + 'px ' + (Number(img.sh) || 0) * k + 'px';
};

// The advanced panel: every change writes the whole object back as JSON text.
InterfaceEditorPopup.prototype.pemuControl = function ($ctl) {
  var $ = window.jQuery;
  var self = this;
  var NS = InterfaceEditorPopup.NS;
  var d = this.data;
  var panel = InterfaceEditorPopup.pemuPanel(this.type()) || [];
  var obj = InterfaceEditorPopup.readPemu(d.pemuData);
  var get = function (path) { var v = obj; path.forEach(function (p) { v = ModelCopy.isPlainObject(v) ? v[p] : undefined; }); return v; };
  var put = function (path, value) {
    var o = obj;
    path.slice(0, -1).forEach(function (p) { if (!ModelCopy.isPlainObject(o[p])) o[p] = {}; o = o[p]; });
    o[path[path.length - 1]] = value;
    d.pemuData = JSON.stringify(obj);
  };
  var $box = $('<div class="zm-popup-pemu">');
  panel.forEach(function (f) {
    var $f = $('<label class="zm-popup-pemu-field">').attr('data-path', f.path.join('.'));
    if (f.column) $f.attr('data-column', f.column);
    if (f.kind === 'check') {
      var $c = $('<input type="checkbox">').prop('checked', get(f.path) === true);
      $c.on('change' + NS, function () { put(f.path, this.checked); });
      $f.append($c, $('<span>').text(self.tr(f.label)));
    } else {
      var $t = $('<input type="text" class="zm-popup-input">').attr('placeholder', '...').val(get(f.path) === undefined ? '' : String(get(f.path)));
      $t.on('input' + NS, function () { put(f.path, this.value); });
      $f.append($('<span>').text(self.tr(f.label)), $t);
    }
    $box.append($f);
  });
  $ctl.append($box);
};

// ---- the windows on it ----

// Replaces the element's data with the edited copy (keys gone from the copy are deleted), one step.
InterfaceEditorPopup.apply = function (editor, el, copy) {
  var d = {};
  Object.keys(el.data).forEach(function (k) { if (!Object.prototype.hasOwnProperty.call(copy, k)) d[k] = undefined; });
  Object.keys(copy).forEach(function (k) {
    if (!ModelCopy.isSafeKey(k)) return;
    // objects replace as a whole: a merge would keep removed entries
    if (copy[k] !== null && typeof copy[k] === 'object') el.data[k] = undefined;
    d[k] = copy[k];
  });
  return editor.set(el.id, d);
};

InterfaceEditorPopup.titleChanged = function (before, after) {
  return JSON.stringify([before.title, before.titles || {}]) !== JSON.stringify([after.title, after.titles || {}]);
};

// A title typed by hand; a title that Sync name took from the component leaves the name following it.
InterfaceEditorPopup.renamed = function (before, after) {
  return InterfaceEditorPopup.titleChanged(before, after) && after.nameChanged !== false;
};

// The option window of an editor element (level 0 primary menu, 1 page, 2-3 widgets).
InterfaceEditorPopup.openFor = function (editor, el, level, env) {
  var P = InterfaceEditorPopup;
  if (!editor || !el) return false;
  env = Object.assign({ model: editor.env.model, translate: editor.env.translate }, env);
  var tr = env.translate || function (t) { return t; };
  var m = editor.env.model();
  if (el.data.UId !== undefined && !m.getComponentByUid(el.data.UId)) return false;
  var map = editor.mode === 'map';
  var data = ModelCopy.deep(el.data);
  var title, children = false, ok, remove;
  if (el.kind === 'icon') {
    title = 'Primary menu options';
    children = true;
    ok = function (copy) { P.apply(editor, el, copy); };
    remove = function () { editor.removeElement(el.id); };
  } else if (el.kind === 'tab') {
    title = map ? 'Page options' : 'Secondary menu options';
    children = !map;
    ok = function (copy) {
      if (P.renamed(el.data, copy) && (map || copy.UId !== undefined)) copy.nameChanged = true;
      editor.historyBatch(function () {
        P.apply(editor, el, copy);
        if (copy.isDefaultTab === true) {
          editor.icons.list.forEach(function (icon) {
            icon.tabs.list.forEach(function (t) { if (t !== el && t.data.isDefaultTab === true) editor.set(t.id, { isDefaultTab: false }); });
          });
        }
      });
    };
    var hit = editor.locate(el.id);
    if (!map || (hit && hit.list.list.length > 1)) remove = function () { editor.removeElement(el.id); };
  } else {
    title = 'Component options';
    // widgets have no password: Ok drops it, Cancel leaves the element untouched
    delete data.password;
    if (map) P.prepareWidget(data, m.getComponentByUid(data.UId));
    else children = el.components.list.length > 0;
    ok = function (copy) {
      if (P.renamed(el.data, copy)) copy.nameChanged = true;
      if (map) P.finishWidget(copy);
      P.apply(editor, el, copy);
      if (map && env.resize) env.resize(el);
    };
    remove = function () { editor.removeElement(el.id); };
  }
  var pop = new P({ title: tr(title), data: data, ok: ok, remove: remove, mode: editor.mode, env: env });
  pop.elementId = el.id;
  editor.active_popup = pop;
  pop.toggle(children);
  return pop;
};

// A map widget's defaults before its window opens.
InterfaceEditorPopup.prepareWidget = function (d, comp) {
  var P = InterfaceEditorPopup;
  var type = comp ? comp.data.type : d.UId_type;
  var unset = function (k, v) { if (d[k] === undefined || d[k] === '') d[k] = v; };
  if (P.BLINK_TYPES.indexOf(type) >= 0) { unset('blinkIconComponent', 'never'); unset('blinkIconComponentValue', '1'); } else {
    delete d.blinkIconComponent; delete d.blinkIconComponentValue;
  }
  unset('hideIconComponent', 'never'); unset('hideIconComponentValue', '1');
  if (type !== 'label') { unset('disableIconComponent', 'never'); unset('disableIconComponentValue', '1'); } else {
    delete d.disableIconComponent; delete d.disableIconComponentValue;
  }
  if (comp) {
    if (d.viewmodelist === undefined) d.viewmodelist = ModelCopy.deep(comp.data.getParamVal('viewmodelist'));
    if (d.icons === undefined) d.icons = ModelCopy.deep(comp.data.getParamVal('icons'));
  }
  var sel = Array.isArray(d.icons) ? d.icons[d.selected_icon || 0] : undefined;
  var colour = (d.icon && d.icon.color) || (sel && sel.color);
  if (colour) d.color = ModelCopy.deep(colour);
  delete d.password;
  return d;
};

// The colour goes into `icon` and the selected entry of `icons`; only text entries and labels keep `color`.
InterfaceEditorPopup.finishWidget = function (d) {
  var type = d.UId_type;
  var colour = d.color || (d.icon && d.icon.color);
  var sel = Array.isArray(d.icons) ? d.icons[d.selected_icon || 0] : undefined;
  if (colour) {
    if (d.icon) d.icon.color = ModelCopy.deep(colour);
    if (sel) sel.color = ModelCopy.deep(colour);
  }
  if (type === 'textentry' || type === 'label') {
    if (sel && d.icon) sel.enableColors = d.icon.enableColors;
  } else {
    delete d.color;
  }
  return d;
};

// The bulk window: fields every selected element has, Ok hands on the changed ones.
// req: {title, fields, ids}; handlers: {ok(changed), remove()}; env as the option windows'.
InterfaceEditorPopup.openBulk = function (req, handlers, env) {
  var P = InterfaceEditorPopup;
  env = env || {};
  var fields = ModelCopy.deep(req.fields || {});
  var pop = new P({
    title: req.title, data: fields, mode: req.mode, bulk: true, env: env,
    ok: function (copy) {
      var changed = {};
      Object.keys(copy).forEach(function (k) {
        if (JSON.stringify(copy[k]) !== JSON.stringify(fields[k])) changed[k] = copy[k];
      });
      if (Object.keys(changed).length && handlers && handlers.ok) handlers.ok(changed);
    },
    remove: handlers && handlers.remove ? function () { handlers.remove(); } : undefined
  });
  pop.toggle(false);
  return pop;
};

// A picked icon as the editor's list form: [set id, column, row] for a set icon, else the record.
InterfaceEditorPopup.listIcon = function (icon, sets) {
  if (!icon) return undefined;
  var id = icon.iconsPanId !== undefined && icon.iconsPanId !== '' ? icon.iconsPanId : icon.srcId;
  var set = (sets || []).find(function (x) { return x && String(x.id) === String(id); });
  if (!set) return ModelCopy.deep(icon);
  var w = Number(set.iconsWidth) || 100, h = Number(set.iconsHeight) || w;
  var p = icon.position || {};
  return [set.id, Math.round(-(Number(p.x) || 0) / w), Math.round(-(Number(p.y) || 0) / h)];
};

// "Add Primary menu" (level 0) or "Add Secondary menu" (level 1): Ok inserts a new primary menu, or a
// page of the active primary menu, at `position` with the picked icon (the default icon when none).
InterfaceEditorPopup.openAdd = function (editor, level, position, env) {
  var P = InterfaceEditorPopup;
  if (!editor) return false;
  env = Object.assign({ model: editor.env.model, translate: editor.env.translate }, env);
  var tr = env.translate || function (t) { return t; };
  if (level !== 0 && !editor.activeIcon()) return false;
  var fallback = env.fallbackIcon ? env.fallbackIcon() : (editor.env.iconAt ? editor.env.iconAt('ZELIcons', 2, 7) : undefined);
  var w = window.innerWidth || 1024, h = window.innerHeight || 768;
  var pop = new P({
    title: tr(level === 0 ? 'Add Primary menu' : 'Add Secondary menu'), id: 'interface_editor_popup_add_icons', modal: true,
    mode: editor.mode, env: env, size: { width: Math.round(w * 0.75), height: Math.round(h * 0.9) },
    data: { iconAccordion: ModelCopy.deep(fallback) },
    ok: function (copy) {
      var picked = P.listIcon(copy.iconAccordion || fallback, env.iconSets ? env.iconSets() : []);
      var icon = editor.iconFromList(picked);
      if (level === 0) {
        // a map menu shows its pages only: it comes with one
        var json = editor.newIconJSON({ title: tr('Untitled') }, editor.mode === 'map');
        if (icon) json.data.icon = icon;
        editor.addIcon(json, position === undefined ? (editor.icons.list.length ? editor.icons.active + 1 : 0) : position);
        return;
      }
      var menu = editor.activeIcon();
      if (!menu) return;
      var tab = editor.newTabJSON({ title: tr('Untitled'), userGroup: menu.data.userGroup || '' });
      if (icon) tab.data.icon = icon;
      editor.addTab(tab, position === undefined ? (menu.tabs.list.length ? menu.tabs.active + 1 : 0) : position);
    }
  });
  pop.toggle(false);
  return pop;
};
