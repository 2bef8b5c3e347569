// The side panel of the report template window: builds the data placeholder of the selected cell from
// its kind, component, month, interval and measure, and writes it with "Apply" or empties the cell.
//
// options: {onApply(text), onClear(), translate(text), previousMonth() ("MM/yyyy")}. The month is picked
// with a month and a year list (the ten years before the default month's to the one after).
function ReportTemplateCellPanel(element, options) {
  this.options = options || {};
  this.$el = jQuery(element);
  this.items = [];
  this.list = [];
  this.cell = { address: '', value: '' };
  this.enabled = true;
  this.build();
}

ReportTemplateCellPanel.NS = '.reportcell';

ReportTemplateCellPanel.prototype.tr = function (text) {
  return typeof this.options.translate === 'function' ? this.options.translate(text) : text;
};

ReportTemplateCellPanel.prototype.build = function () {
  var self = this, $ = jQuery, NS = ReportTemplateCellPanel.NS;
  var row = function (label, cls, $input) {
    return $('<label class="rtc-row">').addClass(cls).append($('<span class="rtc-label">').text(self.tr(label)), $input);
  };
  var $kind = $('<select class="rtc-kind">');
  ReportTemplates.KINDS.forEach(function (k) { $kind.append($('<option>').val(k.kind).text(self.tr(k.label))); });
  var $measure = $('<select class="rtc-measure">');
  ReportTemplates.MEASURES.forEach(function (m) { $measure.append($('<option>').val(m.value).text(self.tr(m.label))); });
  var listId = 'rtc-components-' + Math.random().toString(36).slice(2);
  this.$el.addClass('rtc-panel').empty().append(
    $('<div class="rtc-title">').append($('<span>').text(this.tr('Cell')), ' ', $('<b class="rtc-address">')),
    row('Data', 'rtc-row-kind', $kind),
    $('<div class="rtc-help">'),
    row('Component', 'rtc-row-ref', $('<input type="text" class="rtc-ref" autocomplete="off">').attr('list', listId)),
    $('<datalist class="rtc-refs">').attr('id', listId),
    row('Month', 'rtc-row-month', $('<span class="rtc-month">').append($('<select class="rtc-month-m">'), ' / ', $('<select class="rtc-month-y">'))),
    row('Interval (min)', 'rtc-row-interval', $('<input type="number" class="rtc-interval" min="1" step="1" value="60">')),
    row('Kind', 'rtc-row-measure', $measure),
    $('<code class="rtc-preview">'),
    $('<div class="rtc-actions">').append(
      $('<button type="button" class="ui-button ui-corner-all ui-widget rtc-apply">').text(this.tr('Apply')),
      $('<button type="button" class="ui-button ui-corner-all ui-widget rtc-clear">').text(this.tr('Clear'))));
  this.$el.on('change' + NS + ' input' + NS, 'select, input', function () { self.refresh(); })
    .on('click' + NS, '.rtc-apply', function () {
      var text = self.placeholder();
      if (text && text !== self.cell.value && typeof self.options.onApply === 'function') self.options.onApply(text);
    })
    .on('click' + NS, '.rtc-clear', function () {
      if (typeof self.options.onClear === 'function') self.options.onClear();
    });
  this.reset([]);
};

ReportTemplateCellPanel.prototype.destroy = function () {
  this.$el.off(ReportTemplateCellPanel.NS).empty().removeClass('rtc-panel');
};

// items: [{label, value ("L<n>" or "C<uid>"), uid}] (the report list first, then the project's components).
ReportTemplateCellPanel.prototype.reset = function (items) {
  var $ = jQuery, $list = this.$el.find('.rtc-refs').empty();
  this.items = (items || []).slice();
  this.list = this.items.filter(function (i) { return /^L\d+$/.test(i.value); }).map(function (i) { return String(i.uid); });
  this.items.forEach(function (i) { $list.append($('<option>').attr('value', i.value).text(i.label)); });
  this.defaultMonth = this.options.previousMonth();
  this.months(this.defaultMonth);
  this.cell = null;
  this.setCell('', '');
};

// Shows the cell: the fields from its placeholder, or the defaults when it holds none. The same cell
// again (the grid redrawn, a style changed) keeps what is being built in the fields.
ReportTemplateCellPanel.prototype.setCell = function (address, value) {
  var text = value === undefined || value === null ? '' : String(value);
  var cell = { address: String(address || ''), value: text };
  var same = !!this.cell && this.cell.address === cell.address && this.cell.value === cell.value;
  this.cell = cell;
  this.$el.find('.rtc-address').text(cell.address);
  if (!same) this.fill(ReportTemplates.parsePlaceholder(text));
  this.refresh();
};

// The fields of a parsed placeholder (null: the defaults); what it leaves out takes the default.
ReportTemplateCellPanel.prototype.fill = function (p) {
  var $e = this.$el;
  $e.find('.rtc-kind').val(p && ReportTemplates.kind(p.kind) ? p.kind : ReportTemplates.KINDS[0].kind);
  $e.find('.rtc-ref').val(p ? p.ref : '');
  this.setMonth(p && p.month ? p.month : this.defaultMonth);
  $e.find('.rtc-interval').val(p && p.interval !== null ? p.interval : 60);
  $e.find('.rtc-measure').val(p && p.measure === 'counter' ? 'counter' : 'sensor');
};

// The month and year lists, around the default month "MM/yyyy" (this year's without one).
ReportTemplateCellPanel.prototype.months = function (month) {
  var $ = jQuery, $m = this.$el.find('.rtc-month-m').empty(), $y = this.$el.find('.rtc-month-y').empty();
  var m = /^(\d{2})\/(\d{4})$/.exec(String(month || ''));
  var year = m ? Number(m[2]) : new Date().getFullYear();
  for (var i = 1; i <= 12; i++) $m.append($('<option>').val((i < 10 ? '0' : '') + i).text((i < 10 ? '0' : '') + i));
  for (var y = year - 10; y <= year + 1; y++) $y.append($('<option>').val(String(y)).text(String(y)));
};

// Shows "MM/yyyy" in the lists; a year outside them is added in its place.
ReportTemplateCellPanel.prototype.setMonth = function (month) {
  var m = /^(\d{2})\/(\d{4})$/.exec(String(month || ''));
  if (!m) return;
  var $y = this.$el.find('.rtc-month-y');
  if (!$y.find('option').filter(function () { return this.value === m[2]; }).length) {
    var $o = jQuery('<option>').val(m[2]).text(m[2]);
    var later = $y.find('option').filter(function () { return Number(this.value) > Number(m[2]); }).first();
    if (later.length) $o.insertBefore(later); else $y.append($o);
  }
  this.$el.find('.rtc-month-m').val(m[1]);
  $y.val(m[2]);
};

// The picked month as "MM/yyyy" ('' while a list is empty).
ReportTemplateCellPanel.prototype.month = function () {
  var mm = this.$el.find('.rtc-month-m').val(), yy = this.$el.find('.rtc-month-y').val();
  return mm && yy ? mm + '/' + yy : '';
};

ReportTemplateCellPanel.prototype.setEnabled = function (flag) {
  this.enabled = !!flag;
  this.$el.toggleClass('rtc-disabled', !this.enabled).find('select, input, button').prop('disabled', !this.enabled);
  this.refresh();
};

ReportTemplateCellPanel.prototype.fields = function () {
  var $e = this.$el;
  return { kind: $e.find('.rtc-kind').val(), ref: String($e.find('.rtc-ref').val() || '').trim(),
    month: this.month(), interval: String($e.find('.rtc-interval').val() || '').trim(),
    measure: $e.find('.rtc-measure').val() };
};

ReportTemplateCellPanel.prototype.placeholder = function () {
  var f = this.fields();
  if (f.interval !== '') f.interval = Number(f.interval);
  return ReportTemplates.buildPlaceholder(f, this.list);
};

ReportTemplateCellPanel.prototype.refresh = function () {
  var $e = this.$el, k = ReportTemplates.kind($e.find('.rtc-kind').val()) || ReportTemplates.KINDS[0];
  $e.find('.rtc-help').text(this.tr(k.help));
  $e.find('.rtc-row-ref').toggle(!!k.component);
  $e.find('.rtc-row-month').toggle(k.extra === 'month');
  $e.find('.rtc-row-interval, .rtc-row-measure').toggle(k.extra === 'interval');
  var text = this.placeholder();
  $e.find('.rtc-preview').text(text);
  $e.find('.rtc-apply').prop('disabled', !this.enabled || !this.cell.address || !text || text === this.cell.value);
  $e.find('.rtc-clear').prop('disabled', !this.enabled || !this.cell.address || this.cell.value === '');
};
