// View: the users window's content in $root: the new-user chooser, the option rows (general,
// permissions, interface, map settings, app section) and the error line. Data in, DOM out; it
// raises on.choose(style, app), on.change(field), on.action(name) and on.icon(kind).
// Every row names its rule (`data-rule`); `show(rules)` shows the rows whose rule is on.
function UserManagerView($root, on, translate, options) {
  options = options || {};
  this.$root = $root;
  this.on = on;
  this.tr = translate;
  var $ = $root.constructor;
  this.$ = $;
  var tr = translate;
  var self = this;
  $root.addClass('zm-um').empty();

  // the chooser of a new user's kind
  var $chooser = this.$chooser = $('<div class="zm-um-chooser"></div>').appendTo($root);
  $('<div class="zm-um-chooser-title"></div>').text(tr('Choose the new User type:')).appendTo($chooser);
  var $styles = $('<div class="zm-um-chooser-styles"></div>').appendTo($chooser);
  [['classic', 'Classic'], ['map', 'Map']].forEach(function (s) {
    $('<button type="button" class="zm-um-choose"></button>').attr('data-style', s[0]).text(tr(s[1])).appendTo($styles);
  });
  var $apps = this.$chooserApps = $('<div class="zm-um-chooser-apps"></div>').appendTo($chooser);
  $('<span class="zm-um-chooser-title"></span>').text(tr('User Interface for:')).appendTo($apps);
  (options.products || []).forEach(function (p, i) {
    var $l = $('<label class="zm-um-chooser-app"></label>').appendTo($apps);
    $('<input type="radio" name="zm-um-app">').val(p.value).prop('checked', i === 0).appendTo($l);
    $('<span></span>').text(p.label).appendTo($l);
  });

  var $form = this.$form = $('<form class="zm-um-form" autocomplete="off"></form>').appendTo($root);
  var $main = $('<div class="zm-um-main"></div>').appendTo($form);
  var $side = $('<div class="zm-um-side"></div>').appendTo($form);
  var section = function ($into, rule, title) {
    var $s = $('<div class="zm-um-section"></div>').attr('data-rule', rule).appendTo($into);
    if (title) $('<div class="zm-um-section-title"></div>').text(tr(title)).appendTo($s);
    return $s;
  };
  var row = function ($into, name, label, rule) {
    var $r = $('<div class="zm-um-row"></div>').attr('data-row', name).appendTo($into);
    if (rule) $r.attr('data-rule', rule);
    $('<span class="zm-um-label"></span>').text(label ? tr(label) : '').appendTo($r);
    return $('<span class="zm-um-control"></span>').appendTo($r);
  };
  var input = function (name, type) {
    return $('<input>').attr({ type: type || 'text', name: name, 'data-field': name });
  };
  var select = function (name, choices) {
    var $s = $('<select></select>').attr({ name: name, 'data-field': name });
    choices.forEach(function (c) { $('<option></option>').val(c[0]).text(tr(c[1])).appendTo($s); });
    return $s;
  };
  var check = function (name, label) {
    var $l = $('<label class="zm-um-check"></label>');
    $('<input type="checkbox">').attr({ name: name, 'data-field': name }).appendTo($l);
    $('<span></span>').text(tr(label)).appendTo($l);
    return $l;
  };

  var $general = section($main, 'general');
  row($general, 'name', 'Name').append(input('name'));
  row($general, 'description', 'Description').append(input('description'));
  row($general, 'linked', 'Linked to:').append($('<span class="zm-um-linked"></span>'));
  this.$passwords = [];
  ['password', 'confirm'].forEach(function (name) {
    var $c = row($general, name, name === 'password' ? 'Password' : 'Confirm password');
    var $box = $('<span class="zm-um-password-box"></span>').appendTo($c);
    var $in = input(name, 'password').attr('autocomplete', 'new-password').appendTo($box);
    if (window.ZelPassword) ZelPassword.attach($in[0], tr);
    self.$passwords.push($in);
  });
  row($general, 'password-state', '').append($('<span class="zm-um-password-state" role="status"></span>'));
  row($general, 'deviceType', 'Device type', 'app').append(select('deviceType', UserManagerView.DEVICES));
  row($general, 'userlevel', 'User group').append(input('userlevel'));
  var $locale = row($general, 'locale', 'Language');
  $('<input type="search" class="zm-um-locale-search">').attr('placeholder', tr('Search')).appendTo($locale);
  this.$locale = $('<select name="locale" data-field="locale"></select>').appendTo($locale);
  this.locales = [];

  var $iface = section($main, 'iface', 'Interface');
  row($iface, 'style', 'Interface style').append(select('userInterfaceStyle', [['classic', 'Classic'], ['map', 'Map']]));
  var $icons = row($iface, 'icons', 'Icons');
  ['logout', 'home'].forEach(function (kind) {
    var $b = $('<span class="zm-um-icon" role="button" tabindex="0"></span>').attr('data-icon', kind)
      .attr('title', tr(kind === 'logout' ? 'Logout icon' : 'Home icon')).appendTo($icons);
    $('<span class="zm-um-icon-tile"></span>').appendTo($b);
  });
  [['mainmenutextvisible', 'Primary menu text'], ['submenutextvisible', 'Secondary menu text'],
    ['barmenutextvisible', 'Bar menu text']].forEach(function (f) { row($iface, f[0], '').append(check(f[0], f[1])); });

  var $map = section($main, 'map', 'Map settings');
  var $canvas = row($map, 'canvas', 'Canvas', 'canvas');
  $canvas.append(input('canvasW', 'number').attr('min', 1), $('<span class="zm-um-times">\u00d7</span>'),
    input('canvasH', 'number').attr('min', 1));
  row($map, 'leftBar', 'Primary bar', 'theme').append(input('leftBar', 'number').attr('min', 0),
    select('flipLeftBar', [['true', 'Right side'], ['false', 'Left side']]));
  row($map, 'topBar', 'Secondary bar', 'theme').append(input('topBar', 'number').attr('min', 0),
    select('flipTopBar', [['true', 'Bottom'], ['false', 'Top']]));
  row($map, 'fontHeight', 'Font height', 'theme').append(input('primaryBarFontsHeight', 'number').attr('min', 1));
  var colour = function (name, label) {
    var $c = row($map, name, label, 'theme');
    $('<input type="text" class="zm-um-swatch">').attr({ 'data-swatch': name, 'aria-label': tr(label) }).appendTo($c);
    input(name).addClass('zm-um-colour-text').attr('maxlength', 7).appendTo($c);
  };
  colour('barColor', 'Bar colour');
  row($map, 'barAlpha', 'Transparency', 'theme').append(input('barAlpha', 'number').attr({ min: 0, max: 100 }));
  row($map, 'barBlur', '', 'theme').append(check('barBlur', 'Blur'));
  var $bg = row($map, 'backgroundImage', 'Background image', 'theme');
  input('backgroundImage').prop('readOnly', true).appendTo($bg);
  $('<button type="button" class="zm-um-action"></button>').attr('data-action', 'selectImage').text(tr('Select image')).appendTo($bg);
  $('<button type="button" class="zm-um-action zm-um-remove-image"></button>').attr({ 'data-action': 'removeImage', title: tr('Remove') })
    .text('\u00d7').appendTo($bg);
  colour('backgroundColor', 'Background colour');
  row($map, 'backgroundLetterBox', '', 'theme').append(check('backgroundLetterBox', 'Letterbox'));

  var $perm = section($side, 'permissions', 'Permissions');
  this.$permissions = $('<div class="zm-um-permissions"></div>').appendTo($perm);

  var $app = section($side, 'app', 'App');
  var $qr = $('<div class="zm-um-qr" title=""></div>').appendTo($app);
  this.$qr = $qr;
  var $links = $('<div class="zm-um-app-buttons"></div>').appendTo($app);
  var action = function ($into, name, label, needsQr) {
    var $b = $('<button type="button" class="zm-um-action"></button>').attr('data-action', name).text(tr(label)).appendTo($into);
    if (needsQr) $b.addClass('zm-um-needs-qr');
    return $b;
  };
  action($links, 'openWebApp', 'Open web app', true);
  action($links, 'copyLink', 'Copy link', true);
  action($links, 'openFlow', 'Open flow', true);
  var $qrButtons = $('<div class="zm-um-app-buttons"></div>').appendTo($app);
  action($qrButtons, 'saveQr', 'Save User QR', true);
  action($qrButtons, 'resetQr', 'Reset User QR');
  action($qrButtons, 'resetAllQr', 'Reset ALL Users QR').addClass('zm-um-reset-all').prop('hidden', true);
  var $key = row($app, 'restApiKey', 'REST API key', 'app');
  input('restApiKey').prop('readOnly', true).addClass('zm-um-key').appendTo($key);
  action($key, 'createKey', 'Create');
  action($key, 'deleteKey', 'Delete').addClass('zm-um-delete-key');
  row($app, 'localNetworkOnly', '', 'app').append(check('localNetworkOnly', 'Local network only'));
  (options.appSettings || []).forEach(function (s) {
    row($app, s.key, '', s.smallDevice ? 'app' : 'app-large').append(check(s.key, s.label));
  });

  this.$error = $('<div class="zm-um-error" role="alert"></div>').appendTo($root);

  var NS = UserManagerView.NS;
  $chooser.on('click' + NS, '.zm-um-choose', function () {
    on.choose($(this).attr('data-style'), $apps.find('input:checked').val());
  });
  $form.on('submit' + NS, function (e) { e.preventDefault(); });
  $form.on('change' + NS + ' input' + NS, '[data-field]', function (e) {
    if (e.type === 'input' && !$(this).is('input[type="text"], input[type="password"], input[type="number"], input:not([type])')) return;
    on.change($(this).attr('data-field'), e.type);
  });
  $form.on('input' + NS, '.zm-um-locale-search', function () { self.filterLocales(this.value); });
  $form.on('click' + NS, '.zm-um-action', function () { if (!this.disabled) on.action($(this).attr('data-action')); });
  $form.on('click' + NS, '.zm-um-qr', function () { on.action('qrClick'); });
  $form.on('click' + NS, '.zm-um-icon', function () { on.icon($(this).attr('data-icon')); });
  $form.on('keydown' + NS, '.zm-um-icon', function (e) {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    on.icon($(this).attr('data-icon'));
  });
}

UserManagerView.NS = '.usermanager';
UserManagerView.DEVICES = [['generic-device', 'Generic'], ['inch-4-device', '4\u2033 panel'],
  ['inch-8-device', '8\u2033 panel'], ['inch-10-device', '10\u2033 panel']];

UserManagerView.prototype.field = function (name) {
  return this.$form.find('[data-field="' + name + '"]');
};

UserManagerView.prototype.get = function (name) {
  var $f = this.field(name);
  if ($f.is(':checkbox')) return $f.prop('checked');
  var v = $f.val();
  return v === undefined || v === null ? '' : String(v);
};

UserManagerView.prototype.set = function (name, value) {
  var $f = this.field(name);
  if ($f.is(':checkbox')) $f.prop('checked', value === true || value === 'true');
  else $f.val(value === undefined || value === null ? '' : String(value));
};

UserManagerView.prototype.showChooser = function (on, products) {
  this.$chooser.prop('hidden', !on);
  this.$chooserApps.prop('hidden', !products);
  this.$form.prop('hidden', on);
};

UserManagerView.prototype.chooserShown = function () { return !this.$chooser.prop('hidden'); };

UserManagerView.prototype.chosenProduct = function () {
  return this.$chooserApps.prop('hidden') ? undefined : this.$chooserApps.find('input:checked').val();
};

// rules: rule name -> shown. Rows without a rule follow their section. Shown rows alternate their
// background, counted within each section.
UserManagerView.prototype.show = function (rules, rowRules) {
  var $ = this.$;
  this.$form.find('.zm-um-section').each(function () {
    var $s = $(this);
    var rule = $s.attr('data-rule');
    var shown = rules[rule] !== false;
    $s.prop('hidden', !shown);
    var n = 0;
    $s.children('.zm-um-row').each(function () {
      var $r = $(this);
      var r = $r.attr('data-rule');
      var name = $r.attr('data-row');
      var on = (r === undefined || rules[r] !== false) && !(rowRules && rowRules[name] === false);
      $r.prop('hidden', !on);
      $r.toggleClass('zm-um-odd', on && n++ % 2 === 1);
    });
  });
};

UserManagerView.prototype.setLinked = function (name) {
  this.$form.find('.zm-um-linked').text(name || '');
};

UserManagerView.prototype.setPermissions = function (rows) {
  var $ = this.$;
  var tr = this.tr;
  var $p = this.$permissions.empty();
  rows.forEach(function (r) {
    var $l = $('<label class="zm-um-check"></label>').appendTo($p);
    $('<input type="checkbox" class="zm-um-permission">').attr('data-permission', r.id).prop('checked', !!r.checked).appendTo($l);
    $('<span></span>').text(tr(r.label)).appendTo($l);
  });
};

// The checked permission ids.
UserManagerView.prototype.checkedPermissions = function () {
  var $ = this.$;
  return this.$permissions.find('.zm-um-permission:checked').map(function () { return $(this).attr('data-permission'); }).get();
};

// locales: [{value, text}] with text the shown (translated) name; english and value are searched too.
UserManagerView.prototype.setLocales = function (locales, value) {
  this.locales = locales;
  this.$form.find('.zm-um-locale-search').val('');
  this.filterLocales('', value);
};

UserManagerView.prototype.filterLocales = function (query, value) {
  var $ = this.$;
  var $s = this.$locale;
  var keep = value !== undefined ? value : $s.val();
  var q = String(query || '').trim().toLowerCase();
  $s.empty();
  this.locales.forEach(function (l) {
    var hay = [l.text, l.english, l.value].join('\n').toLowerCase();
    if (q && hay.indexOf(q) < 0 && l.value !== keep) return;
    $('<option></option>').val(l.value).text(l.text).appendTo($s);
  });
  $s.val(keep);
};

UserManagerView.prototype.setPasswordState = function (text, blocked) {
  this.$form.find('.zm-um-password-state').text(text || '');
  this.$root.toggleClass('zm-um-blocked', !!blocked);
};

UserManagerView.prototype.setPasswordPlaceholder = function (text) {
  this.$passwords.forEach(function ($p) { $p.attr('placeholder', text || ''); });
};

UserManagerView.prototype.setError = function (text) {
  this.$error.text(text || '');
};

UserManagerView.prototype.setReadOnly = function (name, on) {
  this.field(name).prop('readOnly', !!on);
};

UserManagerView.prototype.setQr = function (node, hasQr, warning) {
  this.$qr.empty().toggleClass('zm-um-qr-test', !!warning);
  if (node) this.$qr.append(node);
  else this.$qr.append(this.$('<span class="zm-um-qr-none"></span>').text(this.tr(hasQr ? 'QR code' : 'No QR code')));
  this.$form.find('.zm-um-needs-qr').prop('disabled', !hasQr);
};

UserManagerView.prototype.showResetAll = function (on) {
  this.$form.find('.zm-um-reset-all').prop('hidden', !on);
};

UserManagerView.prototype.setKey = function (key) {
  this.set('restApiKey', key);
  this.$form.find('.zm-um-delete-key').prop('hidden', !key);
};

// tiles: {logout, home}, each a tile of ComponentIconsView or null, drawn on the bar colour (#rrggbb).
UserManagerView.prototype.setIcons = function (tiles, background) {
  var $ = this.$;
  var tr = this.tr;
  var self = this;
  (this.iconViews || []).forEach(function (v) { v.destroy(); });
  this.iconViews = [];
  this.$form.find('.zm-um-icon').each(function () {
    var $t = $(this).children('.zm-um-icon-tile').empty();
    this.style.backgroundColor = background || '';
    var tile = tiles[$(this).attr('data-icon')];
    if (!tile) return;
    var view = new ComponentIconsView($t, tr);
    view.render([tile]);
    self.iconViews.push(view);
  });
};

UserManagerView.prototype.clear = function () {
  this.$form.find('input[type="text"], input[type="password"], input[type="number"], input[type="search"], input:not([type])').val('');
  if (window.ZelPassword) ZelPassword.mask(this.$form);
  this.$permissions.empty();
  this.setError('');
  this.setPasswordState('', false);
};

UserManagerView.prototype.destroy = function () {
  var NS = UserManagerView.NS;
  (this.iconViews || []).forEach(function (v) { v.destroy(); });
  this.$chooser.off(NS);
  this.$form.off(NS);
  if (window.ZelPassword) this.$passwords.forEach(function ($p) { ZelPassword.detach($p[0]); });
  this.$root.empty().removeClass('zm-um zm-um-blocked');
};
