// The delete window of the recorded data: a period, the recorder's items that have data with their
// counts in it, and the deletion on the server after a question.
//
// env: {database (a RecorderDatabase), translate(text), confirm(text, ok), colour(n), countDelayMs}
function WindowRecorderDataDelete(env) {
  this.env = env || {};
  this.$el = null;
  this.session = 0;
  this.counting = 0;
  this.counts = null;
  this.busy = false;
  this.items = [];
  this.timer = null;
}

WindowRecorderDataDelete.NS = '.recorderdelete';
WindowRecorderDataDelete.COUNT_DELAY_MS = 300;
WindowRecorderDataDelete.QUESTION = 'The selected values will be permanently deleted from the server. Continue?';

WindowRecorderDataDelete.prototype.tr = function (text) {
  return typeof this.env.translate === 'function' ? this.env.translate(text) : text;
};

WindowRecorderDataDelete.prototype.assignWindow = function (element) {
  var self = this, $ = jQuery, NS = WindowRecorderDataDelete.NS;
  var field = function (label, cls) {
    return $('<label class="rec-field">').append($('<span>').text(self.tr(label)),
      $('<input type="text" autocomplete="off">').addClass(cls).attr('placeholder', 'dd/mm/yyyy hh:mm'));
  };
  this.$el = $(element).addClass('rec-delete-window').empty().append(
    $('<div class="rec-bar">').append(field('From', 'rec-from'), field('To', 'rec-to')),
    $('<ul class="rec-items">'),
    $('<div class="rec-total">'),
    $('<div class="rec-line" role="status">'),
    $('<div class="rec-actions">').append(
      $('<button type="button" class="ui-button ui-corner-all ui-widget rec-do-delete">').text(this.tr('Delete')),
      $('<button type="button" class="ui-button ui-corner-all ui-widget rec-cancel">').text(this.tr('Cancel'))));
  this.$el.dialog({
    autoOpen: false, modal: true, resizable: false, closeOnEscape: true, width: 520, height: 'auto',
    dialogClass: 'rec-delete-dialog', title: this.tr('Delete recorded data'),
    close: function () { self.closed(); }
  });
  this.$el.on('input' + NS + ' change' + NS, '.rec-from, .rec-to', function () { self.dateChanged(); })
    .on('change' + NS, '.rec-item-check', function () {
      var uid = $(this).closest('.rec-item').attr('data-uid'), on = this.checked;
      self.items.forEach(function (i) { if (i.uid === uid) i.checked = on; });
      self.render();
    })
    .on('click' + NS, '.rec-do-delete', function () { self.ask(); })
    .on('click' + NS, '.rec-cancel', function () { self.hide(); });
};

WindowRecorderDataDelete.prototype.isOpen = function () { return !!(this.$el && this.$el.dialog('isOpen')); };

// params: {from, to, items, onDeleted(result, uids), onClose}
WindowRecorderDataDelete.prototype.show = function (params) {
  if (!this.$el || !params) return;
  this.session++;
  this.params = params;
  this.busy = false;
  this.items = (params.items || []).filter(function (i) { return i.first; })
    .map(function (i) { return { uid: String(i.uid), label: i.label, color: i.color, checked: !!i.checked }; });
  this.$el.find('.rec-from').val(params.from ? WindowRecorderData.showDate(params.from) : '');
  this.$el.find('.rec-to').val(params.to ? WindowRecorderData.showDate(params.to) : '');
  this.line('');
  if (!this.isOpen()) this.$el.dialog('open');
  var $w = this.$el.dialog('widget'), top = Window.topZIndex($w);
  if ((parseInt($w.css('z-index'), 10) || 0) <= top) $w.css('z-index', top + 1);
  this.recount();
};

WindowRecorderDataDelete.prototype.hide = function () { if (this.isOpen()) this.$el.dialog('close'); };

WindowRecorderDataDelete.prototype.closed = function () {
  this.session++;
  clearTimeout(this.timer);
  var p = this.params;
  this.params = null;
  if (p && typeof p.onClose === 'function') p.onClose();
};

WindowRecorderDataDelete.prototype.period = function () {
  var from = WindowRecorderData.readDate(this.$el.find('.rec-from').val());
  var to = WindowRecorderData.readDate(this.$el.find('.rec-to').val());
  if (!from || !to || from >= to) return null;
  // the dates show whole minutes: a range dragged to the second keeps its seconds while unchanged
  var p = this.params;
  if (p && p.from && WindowRecorderData.showDate(p.from) === WindowRecorderData.showDate(from)) from = p.from;
  if (p && p.to && WindowRecorderData.showDate(p.to) === WindowRecorderData.showDate(to)) to = p.to;
  return { from: from, to: to };
};

WindowRecorderDataDelete.prototype.line = function (text, error) {
  this.$el.find('.rec-line').text(text || '').toggleClass('rec-error', !!error);
};

WindowRecorderDataDelete.prototype.dateChanged = function () {
  var self = this;
  this.counts = null;
  this.counting++;
  this.render();
  clearTimeout(this.timer);
  var delay = this.env.countDelayMs !== undefined ? this.env.countDelayMs : WindowRecorderDataDelete.COUNT_DELAY_MS;
  this.timer = setTimeout(function () { self.recount(); }, delay);
};

// Counts the items' values of the period in one query.
WindowRecorderDataDelete.prototype.recount = function () {
  var self = this, p = this.period(), n = ++this.counting, session = this.session;
  this.counts = null;
  this.render();
  if (!p || !this.items.length) return Promise.resolve();
  return this.env.database.count(this.items.map(function (i) { return i.uid; }), p.from, p.to).then(function (counts) {
    if (n !== self.counting || session !== self.session) return;
    self.counts = counts;
    self.render();
  }, function (e) {
    if (n === self.counting && session === self.session) self.line(e.message, true);
  });
};

WindowRecorderDataDelete.prototype.total = function () {
  var counts = this.counts;
  if (!counts) return null;
  return this.items.reduce(function (sum, i) { return sum + (i.checked ? Number(counts[i.uid]) || 0 : 0); }, 0);
};

WindowRecorderDataDelete.prototype.render = function () {
  var self = this, $ = jQuery, $list = this.$el.find('.rec-items').empty(), counts = this.counts;
  this.items.forEach(function (i) {
    var id = 'rec-del-' + self.session + '-' + i.uid;
    $('<li class="rec-item">').attr('data-uid', i.uid).append(
      $('<input type="checkbox" class="rec-item-check">').attr('id', id).prop('checked', i.checked).prop('disabled', self.busy),
      $('<span class="rec-swatch">').css('background', typeof self.env.colour === 'function' ? self.env.colour(i.color) : '#888'),
      $('<label class="rec-item-label">').attr('for', id).text(i.label),
      $('<span class="rec-item-count">').text(counts ? (Number(counts[i.uid]) || 0) + ' ' + self.tr('points') : '\u2026')
    ).appendTo($list);
  });
  var p = this.period(), total = this.total();
  this.$el.find('.rec-total').text(p ? this.tr('Values to delete') + ': ' + (total === null ? '\u2026' : total) : this.tr('Invalid period'))
    .toggleClass('rec-error', !p);
  var ticked = this.items.some(function (i) { return i.checked; });
  this.$el.find('.rec-do-delete').prop('disabled', this.busy || !p || !ticked || total === 0);
};

WindowRecorderDataDelete.prototype.ask = function () {
  var self = this;
  if (this.busy || !this.period()) return;
  var go = function () { self.remove(); };
  if (typeof this.env.confirm === 'function') this.env.confirm(this.tr(WindowRecorderDataDelete.QUESTION), go);
  else go();
};

WindowRecorderDataDelete.prototype.remove = function () {
  var self = this, p = this.period(), session = this.session;
  var uids = this.items.filter(function (i) { return i.checked; }).map(function (i) { return i.uid; });
  if (!p || !uids.length || this.busy) return Promise.resolve();
  this.busy = true;
  this.line(this.tr('Deleting...'));
  this.render();
  return this.env.database.remove(uids, p.from, p.to).then(function (result) {
    if (session !== self.session) return;
    var done = self.params && self.params.onDeleted;
    self.busy = false;
    self.hide();
    if (typeof done === 'function') done(result, uids);
  }, function (e) {
    if (session !== self.session) return;
    self.busy = false;
    self.line(e.message, true);
    self.render();
  });
};
