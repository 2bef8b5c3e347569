// The body of a type's set-up window: labelled fields, an optional table of rows and the Ok and Cancel
// buttons. Data in, DOM out: every text shown is set as text; the values typed are read back by
// `values()` and the presenter's errors are shown by `showErrors(list)`.
//
// layout: {fields: [{key, label, kind: "text" | "number" | "choice", value, options: [{value, label}]}],
//          rows: {title, linked, columns: [{key, label, kind: "text" | "number" | "check" | "choice", min, max}],
//                 items: [{label, values, options: {column key: [{value, label}]}}], canAdd, empty}}
// events: {ok(), cancel()}; translate(text) for the view's own texts.
function TypeSetupView(host, layout, events, translate) {
  this.$host = jQuery(host);
  this.layout = layout || {};
  this.events = events || {};
  this.tr = typeof translate === 'function' ? translate : function (t) { return t; };
  this.build();
}

TypeSetupView.NS = '.typesetup';

TypeSetupView.prototype.build = function () {
  var translate = this.tr;
  var self = this, L = this.layout, ns = TypeSetupView.NS;
  var $root = jQuery('<div class="zm-setup">');
  var $fields = jQuery('<div class="zm-setup-fields">').appendTo($root);
  (L.fields || []).forEach(function (f, i) {
    var id = 'zm-setup-field-' + i;
    var $row = jQuery('<div class="zm-field zm-setup-field">').attr('data-key', f.key).appendTo($fields);
    jQuery('<label>').attr('for', id).text(f.label).appendTo($row);
    var $input;
    if (f.kind === 'choice') {
      $input = jQuery('<select>');
      (f.options || []).forEach(function (o) { jQuery('<option>').val(String(o.value)).text(o.label).appendTo($input); });
    } else {
      $input = jQuery('<input>').attr('type', f.kind === 'number' ? 'number' : 'text').attr('autocomplete', 'off');
    }
    $input.attr('id', id).addClass('zm-setup-input').appendTo($row);
    $input.val(f.value === undefined || f.value === null ? '' : String(f.value));
    jQuery('<div class="zm-setup-error">').appendTo($row);
  });
  if (L.rows) this.buildRows($root);
  jQuery('<div class="zm-setup-summary" role="alert">').appendTo($root);
  var $buttons = jQuery('<div class="zm-setup-buttons">').appendTo($root);
  jQuery('<button type="button" class="k-button k-primary zm-setup-ok">').text(translate('Ok')).appendTo($buttons)
    .on('click' + ns, function () { if (self.events.ok) self.events.ok(); });
  jQuery('<button type="button" class="k-button zm-setup-cancel">').text(translate('Cancel')).appendTo($buttons)
    .on('click' + ns, function () { if (self.events.cancel) self.events.cancel(); });
  // an edited value's error goes; the others stay until the next Ok
  $root.on('input' + ns + ' change' + ns, '.zm-setup-input, .zm-setup-cell', function () {
    var $i = jQuery(this);
    if (!$i.hasClass('zm-setup-invalid')) return;
    $i.removeClass('zm-setup-invalid').removeAttr('aria-invalid');
    if ($i.is('[data-label]')) $i.attr('title', $i.attr('data-label'));
    $i.closest('.zm-setup-field').find('.zm-setup-error').text('');
    if (!$root.find('.zm-setup-invalid').length) $root.find('.zm-setup-summary').text('');
  });
  this.$root = $root;
  this.$host.empty().append($root);
};

TypeSetupView.prototype.buildRows = function ($root) {
  var translate = this.tr;
  var self = this, R = this.layout.rows, ns = TypeSetupView.NS;
  var $box = jQuery('<div class="zm-setup-rows-box">').appendTo($root);
  if (R.title) jQuery('<h6 class="zm-setup-rows-title">').text(R.title).appendTo($box);
  var $table = jQuery('<table class="zm-setup-rows">').appendTo($box);
  var $head = jQuery('<tr>').appendTo(jQuery('<thead>').appendTo($table));
  if (R.linked) jQuery('<th>').text(translate('Component')).appendTo($head);
  (R.columns || []).forEach(function (col) { jQuery('<th>').addClass('zm-setup-col-' + (col.kind || 'text')).text(col.label).appendTo($head); });
  if (R.canAdd) jQuery('<th>').appendTo($head);
  this.$rows = jQuery('<tbody>').appendTo($table);
  this.$empty = jQuery('<p class="zm-setup-empty">').text(R.empty || '').appendTo($box);
  (R.items || []).forEach(function (item) { self.addRow(item); });
  if (R.canAdd) {
    jQuery('<button type="button" class="k-button zm-setup-add">').text(translate('Add')).appendTo($box)
      .on('click' + ns, function () { self.addRow({ values: {} }).find('input').first().trigger('focus'); });
  }
  this.showEmpty();
};

TypeSetupView.prototype.showEmpty = function () {
  if (this.$empty) this.$empty.toggle(!this.$rows.children().length && !!this.layout.rows.empty);
};

TypeSetupView.prototype.addRow = function (item) {
  var translate = this.tr;
  var self = this, R = this.layout.rows, ns = TypeSetupView.NS;
  var $tr = jQuery('<tr class="zm-setup-row">').appendTo(this.$rows);
  if (R.linked) jQuery('<td class="zm-setup-row-label">').text(item.label || '').appendTo($tr);
  (R.columns || []).forEach(function (col) {
    var $td = jQuery('<td>').addClass('zm-setup-td-' + (col.kind || 'text')).appendTo($tr);
    var v = item.values ? item.values[col.key] : undefined, $i;
    if (col.kind === 'check') {
      $i = jQuery('<input type="checkbox" class="zm-setup-cell">').prop('checked', v === true);
    } else if (col.kind === 'choice') {
      $i = jQuery('<select class="zm-setup-cell">');
      ((item.options && item.options[col.key]) || []).forEach(function (o) { jQuery('<option>').val(String(o.value)).text(o.label).appendTo($i); });
      $i.val(v === undefined || v === null ? '' : String(v));
    } else {
      $i = jQuery('<input class="zm-setup-cell">').attr('type', col.kind === 'number' ? 'number' : 'text').attr('autocomplete', 'off')
        .val(v === undefined || v === null ? '' : String(v));
    }
    $i.attr('data-key', col.key).attr('title', col.label).attr('data-label', col.label).appendTo($td);
    if (col.min !== undefined) $i.attr('min', String(col.min));
    if (col.max !== undefined) $i.attr('max', String(col.max));
  });
  if (R.canAdd) {
    var $td = jQuery('<td class="zm-setup-row-tools">').appendTo($tr);
    jQuery('<button type="button" class="k-button zm-setup-remove">').attr('title', translate('Remove')).text('\u2715').appendTo($td)
      .on('click' + ns, function () { $tr.remove(); self.showEmpty(); });
  }
  this.showEmpty();
  return $tr;
};

// {fields: {key: text}, rows: [{column key: text, or true / false for a check}]}, as typed.
TypeSetupView.prototype.values = function () {
  var out = { fields: {}, rows: [] };
  this.$root.find('.zm-setup-field').each(function () {
    out.fields[jQuery(this).attr('data-key')] = String(jQuery(this).find('.zm-setup-input').val() || '');
  });
  if (this.$rows) {
    this.$rows.children('.zm-setup-row').each(function () {
      var row = {};
      jQuery(this).find('.zm-setup-cell').each(function () {
        var $c = jQuery(this);
        row[$c.attr('data-key')] = $c.is(':checkbox') ? $c.prop('checked') : String($c.val() === null ? '' : $c.val());
      });
      out.rows.push(row);
    });
  }
  return out;
};

// errors: [{key} | {row, column}, text]; the first one gets the focus, an empty list clears them.
TypeSetupView.prototype.showErrors = function (errors) {
  var $root = this.$root;
  $root.find('.zm-setup-error').text('');
  $root.find('.zm-setup-invalid').removeClass('zm-setup-invalid').removeAttr('aria-invalid');
  $root.find('.zm-setup-cell[data-label]').each(function () { jQuery(this).attr('title', jQuery(this).attr('data-label')); });
  var $first = null, rows = this.$rows ? this.$rows.children('.zm-setup-row') : jQuery();
  (errors || []).forEach(function (e) {
    var $i;
    if (e.key !== undefined) {
      var $f = $root.find('.zm-setup-field').filter(function () { return jQuery(this).attr('data-key') === e.key; });
      $f.find('.zm-setup-error').text(e.text);
      $i = $f.find('.zm-setup-input');
    } else {
      $i = rows.eq(e.row).find('.zm-setup-cell').filter(function () { return jQuery(this).attr('data-key') === e.column; });
      $i.attr('title', e.text);
    }
    $i.addClass('zm-setup-invalid').attr('aria-invalid', 'true');
    if (!$first) $first = $i;
  });
  var n = (errors || []).length;
  $root.find('.zm-setup-summary').text(n ? (errors.length === 1 ? errors[0].text : errors[0].text + ' (' + n + ')') : '');
  if ($first) $first.trigger('focus');
};

TypeSetupView.prototype.destroy = function () {
  if (this.$root) this.$root.find('*').addBack().off(TypeSetupView.NS);
  this.$host.empty();
  this.$root = null;
  this.$rows = null;
};
