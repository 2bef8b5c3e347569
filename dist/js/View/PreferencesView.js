// View: the Preferences dialog's form in $root: the project path, the two folders with their browse
// buttons, the autosave interval, the download switches, the server product switch, the theme and its
// appearance. Data in, DOM out; it raises on.browse(field), on.theme(id), on.scheme(scheme).
function PreferencesView($root, on, translate) {
  var $ = $root.constructor;
  this.$root = $root;
  $root.addClass('zm-prefs').empty();
  var $form = $('<div class="zm-prefs-form"></div>').appendTo($root);
  var self = this;
  this.fields = {};
  this.rows = {};
  var row = function (name, label) {
    var $row = $('<div class="zm-prefs-row"></div>').attr('data-row', name).appendTo($form);
    var id = 'zm-prefs-' + name;
    $('<label class="zm-prefs-label"></label>').attr('for', id).text(label).appendTo($row);
    var $value = $('<div class="zm-prefs-value"></div>').appendTo($row);
    self.rows[name] = $row;
    return { $value: $value, id: id };
  };
  var text = function (name, label, options) {
    var r = row(name, label);
    var $input = $('<input type="text" spellcheck="false">').attr({ id: r.id, 'data-field': name }).appendTo(r.$value);
    if (options && options.readOnly) $input.prop('readOnly', true).addClass('zm-prefs-readonly');
    if (options && options.suffix) $('<span class="zm-prefs-suffix"></span>').text(options.suffix).appendTo(r.$value);
    if (options && options.browse) {
      $('<button type="button" class="zm-prefs-browse"></button>').attr({ 'data-browse': name, title: options.browse })
        .text('\u2026').appendTo(r.$value);
    }
    self.fields[name] = $input;
  };
  var check = function (name, label) {
    var r = row(name, label);
    self.fields[name] = $('<input type="checkbox">').attr({ id: r.id, 'data-field': name }).appendTo(r.$value);
  };
  var choice = function (name, label) {
    var r = row(name, label);
    self.fields[name] = $('<select></select>').attr({ id: r.id, 'data-field': name }).appendTo(r.$value);
  };
  text('projectPath', translate('Project path'), { readOnly: true });
  text('projectsDir', translate('Project folder'), { browse: translate('Select folder') });
  text('autosaveTime', translate('Autosave interval'), { suffix: translate('(in minutes, 0 to disable)') });
  this.fields.autosaveTime.addClass('zm-prefs-number').attr('inputmode', 'numeric');
  text('autosaveDir', translate('Autosave folder'), { browse: translate('Select autosave folder') });
  check('autoconnect', translate('Reconnect after download'));
  check('fastDownload', translate('Fast download'));
  check('enableZel', translate('Enable ZEL'));
  choice('theme', translate('Theme'));
  choice('scheme', translate('Appearance'));

  $form.on('click.preferences', '.zm-prefs-browse', function () { on.browse($(this).attr('data-browse')); });
  this.fields.theme.on('change.preferences', function () { on.theme(String($(this).val())); });
  this.fields.scheme.on('change.preferences', function () { on.scheme(String($(this).val())); });
}

PreferencesView.TEXTS = ['projectPath', 'projectsDir', 'autosaveTime', 'autosaveDir'];
PreferencesView.CHECKS = ['autoconnect', 'fastDownload', 'enableZel'];

// state: {values: {field: value}, themes: [{id, label}], schemes: [{id, label}], shown: {row: bool}}
PreferencesView.prototype.render = function (state) {
  var $ = this.$root.constructor;
  var fill = function ($select, items, current) {
    $select.empty();
    items.forEach(function (item) { $('<option></option>').val(item.id).text(item.label).appendTo($select); });
    $select.val(current);
  };
  fill(this.fields.theme, state.themes, state.values.theme);
  fill(this.fields.scheme, state.schemes, state.values.scheme);
  var self = this;
  PreferencesView.TEXTS.forEach(function (k) {
    var v = state.values[k];
    self.fields[k].val(v === undefined || v === null ? '' : String(v));
  });
  PreferencesView.CHECKS.forEach(function (k) { self.fields[k].prop('checked', state.values[k] === true); });
  Object.keys(state.shown || {}).forEach(function (k) { self.showRow(k, state.shown[k]); });
};

PreferencesView.prototype.showRow = function (name, shown) {
  if (this.rows[name]) this.rows[name].prop('hidden', !shown);
};

PreferencesView.prototype.set = function (field, value) {
  var $f = this.fields[field];
  if (!$f) return;
  if ($f.is(':checkbox')) $f.prop('checked', value === true);
  else $f.val(value);
};

PreferencesView.prototype.values = function () {
  var out = {};
  var self = this;
  PreferencesView.TEXTS.forEach(function (k) { out[k] = String(self.fields[k].val()); });
  PreferencesView.CHECKS.forEach(function (k) { out[k] = self.fields[k].prop('checked') === true; });
  out.theme = String(this.fields.theme.val());
  out.scheme = String(this.fields.scheme.val());
  return out;
};

PreferencesView.prototype.focusFirst = function () {
  this.fields.projectsDir.trigger('focus');
};

PreferencesView.prototype.destroy = function () {
  this.$root.find('*').off('.preferences');
  this.$root.removeClass('zm-prefs').empty();
};
