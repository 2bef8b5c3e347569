// The recorded-data window of a recorder component: its components' values on the server as a chart
// for a period and a resolution, the CSV export, and the delete window for a period or a dragged range.
//
// env: {database (a RecorderDatabase), model(), translate(text), getWindow(id), QT (getSaveFileName,
// writeAbsoluteFile), loadChart() (a promise of the chart library), now(), colour(n) (theme colour 1-8),
// page() ({width, height} of the page)}
function WindowRecorderData(env) {
  this.env = env || {};
  this.$el = null;
  this.session = 0;
  this.loads = 0;
  this.items = [];
  this.series = {};
  this.chart = null;
  this.selecting = false;
}

WindowRecorderData.NS = '.recorderdata';
WindowRecorderData.MAX_POINTS = 30000;
WindowRecorderData.MARKERS_BELOW = 60;
WindowRecorderData.LABEL_PX = 90;
WindowRecorderData.MIN_DRAG_PX = 4;
WindowRecorderData.DAY = 86400;
WindowRecorderData.PERIODS = [
  { id: 'day', label: 'Last 24 hours', days: 1 }, { id: 'week', label: 'Last 7 days', days: 7 },
  { id: 'month', label: 'Last 30 days', days: 30 }, { id: 'year', label: 'Last year', days: 365 },
  { id: 'custom', label: 'Custom' }
];
WindowRecorderData.RESOLUTIONS = [
  { id: 'auto', label: 'Automatic' }, { id: '0', label: 'Recorded values', seconds: 0 },
  { id: '60', label: '1 minute', seconds: 60 }, { id: '300', label: '5 minutes', seconds: 300 },
  { id: '900', label: '15 minutes', seconds: 900 }, { id: '3600', label: '1 hour', seconds: 3600 },
  { id: '86400', label: '1 day', seconds: 86400 }
];
WindowRecorderData.STEPS = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400];
// Axis units and their steps in seconds, tried in order.
WindowRecorderData.AXIS = [
  { unit: 'minute', size: 60, steps: [1, 2, 5, 10, 15, 30] },
  { unit: 'hour', size: 3600, steps: [1, 2, 3, 6, 12] },
  { unit: 'day', size: 86400, steps: [1, 2, 7, 14] },
  { unit: 'month', size: 30 * 86400, steps: [1, 2, 3, 6] }
];
WindowRecorderData.MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

// ---- what the window computes ------------------------------------------------------------------

WindowRecorderData.pad = function (n) { return (n < 10 ? '0' : '') + n; };

// "dd/MM/yyyy HH:mm" of a Date.
WindowRecorderData.showDate = function (d) {
  var p = WindowRecorderData.pad;
  return p(d.getDate()) + '/' + p(d.getMonth() + 1) + '/' + d.getFullYear() + ' ' + p(d.getHours()) + ':' + p(d.getMinutes());
};

// A "dd/MM/yyyy HH:mm" text (seconds allowed) as a Date, or null when it is not a real date.
WindowRecorderData.readDate = function (text) {
  var m = /^\s*(\d{1,2})\/(\d{1,2})\/(\d{4})\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s*$/.exec(String(text || ''));
  if (!m) return null;
  var d = new Date(+m[3], +m[2] - 1, +m[1], +m[4], +m[5], m[6] ? +m[6] : 0);
  if (d.getDate() !== +m[1] || d.getMonth() !== +m[2] - 1 || d.getHours() !== +m[4] || +m[5] > 59 || (m[6] && +m[6] > 59)) return null;
  return d;
};

WindowRecorderData.periodRange = function (id, now) {
  var p = WindowRecorderData.PERIODS.filter(function (x) { return x.id === id; })[0];
  if (!p || !p.days) return null;
  return { from: new Date(now.getTime() - p.days * WindowRecorderData.DAY * 1000), to: new Date(now.getTime()) };
};

// The seconds per bucket of "Automatic": recorded values while a pixel holds no more than one
// recording interval, else the first step not smaller than the seconds per pixel (at most a day).
WindowRecorderData.autoResolution = function (from, to, widthPx, every) {
  var perPixel = (to - from) / 1000 / Math.max(200, widthPx || 0);
  if (perPixel <= (Number(every) || 0)) return 0;
  var steps = WindowRecorderData.STEPS;
  for (var i = 0; i < steps.length; i++) if (steps[i] >= perPixel) return steps[i];
  return WindowRecorderData.DAY;
};

// "5 min", "1 h", "2 d", "45 s".
WindowRecorderData.intervalText = function (seconds) {
  var s = Math.round(seconds);
  if (s % 86400 === 0) return s / 86400 + ' d';
  if (s % 3600 === 0) return s / 3600 + ' h';
  if (s % 60 === 0) return s / 60 + ' min';
  return s + ' s';
};

WindowRecorderData.floorTo = function (ms, unit, step) {
  var d = new Date(ms);
  if (unit === 'minute') { d.setSeconds(0, 0); d.setMinutes(Math.floor(d.getMinutes() / step) * step); }
  else if (unit === 'hour') { d.setMinutes(0, 0, 0); d.setHours(Math.floor(d.getHours() / step) * step); }
  else if (unit === 'day') {
    d.setHours(0, 0, 0, 0);
    if (step > 1) {
      var days = Math.round((Date.UTC(d.getFullYear(), d.getMonth(), d.getDate())) / 864e5);
      d.setDate(d.getDate() - (((days % step) + step) % step));
    }
  } else if (unit === 'year') { d = new Date(Math.floor(d.getFullYear() / step) * step, 0, 1); }
  return d.getTime();
};

WindowRecorderData.add = function (ms, unit, step) {
  var d = new Date(ms);
  if (unit === 'minute') d.setMinutes(d.getMinutes() + step);
  else if (unit === 'hour') d.setHours(d.getHours() + step);
  else if (unit === 'day') d.setDate(d.getDate() + step);
  else if (unit === 'month') return ms + step * 30 * 864e5;
  else d.setFullYear(d.getFullYear() + step);
  return d.getTime();
};

// The time axis of a period (ms) on `widthPx` pixels: {unit, step, start, end, ticks (ms)}. The unit and
// step give at most one label per 90 pixels (at least two labels); the bounds are widened to whole
// steps in local time (months keep the period's bounds).
WindowRecorderData.axis = function (from, to, widthPx) {
  var labels = Math.max(2, Math.floor((widthPx || 0) / WindowRecorderData.LABEL_PX));
  var span = Math.max(1, (to - from) / 1000), unit = null, step = 0;
  WindowRecorderData.AXIS.some(function (a) {
    return a.steps.some(function (s) {
      if (span / (s * a.size) <= labels) { unit = a.unit; step = s; return true; }
      return false;
    });
  });
  if (!unit) { unit = 'year'; step = Math.max(1, Math.ceil(span / (365 * 86400) / labels)); }
  var start = from, end = to;
  if (unit !== 'month') {
    start = WindowRecorderData.floorTo(from, unit, step);
    end = WindowRecorderData.floorTo(to, unit, step);
    if (end < to) end = WindowRecorderData.add(end, unit, step);
  }
  var ticks = [];
  for (var t = start; t <= end && ticks.length < 1000; t = WindowRecorderData.add(t, unit, step)) ticks.push(t);
  return { unit: unit, step: step, start: start, end: end, ticks: ticks };
};

WindowRecorderData.label = function (ms, unit) {
  var d = new Date(ms), p = WindowRecorderData.pad;
  var hm = p(d.getHours()) + ':' + p(d.getMinutes()), dm = p(d.getDate()) + '/' + p(d.getMonth() + 1);
  if (unit === 'minute') return hm;
  if (unit === 'hour') return dm + ' ' + hm;
  if (unit === 'day') return dm;
  if (unit === 'month') return WindowRecorderData.MONTHS[d.getMonth()] + ' ' + String(d.getFullYear()).slice(2);
  return String(d.getFullYear());
};

// The indexes of the points drawn: all of them up to four per pixel column, else per column its first,
// lowest, highest and last points in time order (each index once). `xs` are times in ms.
WindowRecorderData.reduce = function (xs, ys, from, to, widthPx) {
  var n = xs.length, cols = Math.max(1, Math.floor(widthPx || 0)), all = [];
  var i;
  if (n <= 4 * cols) { for (i = 0; i < n; i++) all.push(i); return all; }
  var span = Math.max(1, to - from), keep = [], col = null, first, last, lo, hi;
  function flush() {
    if (col === null) return;
    [first, lo, hi, last].filter(function (k) { return k !== null; }).sort(function (a, b) { return a - b; })
      .forEach(function (k) { if (keep[keep.length - 1] !== k) keep.push(k); });
  }
  for (i = 0; i < n; i++) {
    var c = Math.min(cols - 1, Math.max(0, Math.floor((xs[i] - from) / span * cols)));
    if (c !== col) { flush(); col = c; first = i; lo = null; hi = null; }
    last = i;
    if (ys[i] !== null && ys[i] !== undefined) {
      if (lo === null || ys[i] < ys[lo]) lo = i;
      if (hi === null || ys[i] > ys[hi]) hi = i;
    }
  }
  flush();
  return keep;
};

// One x array for several series of [xs, ys] (each sorted): the union of their times, with null where
// a series has no point.
WindowRecorderData.join = function (tables) {
  var times = {};
  tables.forEach(function (t) { t[0].forEach(function (x) { times[x] = true; }); });
  var xs = Object.keys(times).map(Number).sort(function (a, b) { return a - b; });
  var at = {};
  xs.forEach(function (x, i) { at[x] = i; });
  var out = [xs];
  tables.forEach(function (t) {
    var ys = new Array(xs.length).fill(null);
    t[0].forEach(function (x, i) { ys[at[x]] = t[1][i]; });
    out.push(ys);
  });
  return out;
};

// A CSV cell of text: quoted when it holds a quote, ";" or a line break; a leading "=", "+", "-" or "@"
// gets a "'" so that a spreadsheet does not take it for a formula.
WindowRecorderData.csvText = function (text) {
  var s = String(text);
  if (/^[=+\-@]/.test(s)) s = "'" + s;
  return /[";\r\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
};

WindowRecorderData.csvNumber = function (n) {
  return n === null || n === undefined || !isFinite(n) ? '' : String(n).replace('.', ',');
};

// The CSV text of the rows [{label, uid, series}], with a byte-order mark.
WindowRecorderData.csv = function (rows, translate) {
  var tr = translate || function (t) { return t; }, out = [];
  out.push(['Component', 'UId', 'Date', 'Value', 'Min', 'Max'].map(function (h) { return WindowRecorderData.csvText(tr(h)); }).join(';'));
  rows.forEach(function (r) {
    var s = r.series, label = WindowRecorderData.csvText(r.label);
    for (var i = 0; i < s.t.length; i++) {
      out.push([label, r.uid, s.t[i], WindowRecorderData.csvNumber(s.v[i]), WindowRecorderData.csvNumber(s.min[i]),
        WindowRecorderData.csvNumber(s.max[i])].join(';'));
    }
  });
  return '\uFEFF' + out.join('\r\n') + '\r\n';
};

// The window's size on a page of `page` pixels.
WindowRecorderData.size = function (page) {
  var clamp = function (v, lo, hi, room) { return Math.max(0, Math.min(Math.max(lo, Math.min(hi, v)), room)); };
  return { width: Math.round(clamp(page.width * 0.8, 1100, 1600, page.width - 40)),
    height: Math.round(clamp(page.height * 0.8, 680, 900, page.height - 40)) };
};

// The UIds of a recorder's `gui/componentstorecord` (an array or JSON text of UIds or {UId}s).
WindowRecorderData.recorded = function (value) {
  var list = value;
  if (typeof list === 'string') { try { list = JSON.parse(list); } catch (e) { list = []; } }
  if (!Array.isArray(list)) return [];
  return list.map(function (x) { return x && typeof x === 'object' ? x.UId : x; })
    .filter(function (u) { return u !== undefined && u !== null && String(u) !== ''; }).map(String);
};

// The window's items of a recorder component (its model data), in the order of its list.
WindowRecorderData.itemsOf = function (recorder, model) {
  return WindowRecorderData.recorded(recorder.getParamVal('gui/componentstorecord')).map(function (uid, i) {
    var node = model ? model.getComponentByUid(uid) : undefined;
    var label = '#' + uid;
    if (node && node.data) {
      var names = [String(node.data.getParamVal('name'))];
      for (var p = node.tParent; p && p.tParent !== undefined && p.data; p = p.tParent) {
        names.unshift(String(p.data.getParamVal('name')));
      }
      label = names.join(' > ');
    }
    return { uid: uid, label: label, color: (i % 8) + 1, first: null, last: null, checked: i < 4 };
  });
};

// ---- the window ----------------------------------------------------------------------------------

WindowRecorderData.prototype.tr = function (text) {
  return this.env.translate(text);
};

WindowRecorderData.prototype.assignWindow = function (element) {
  var self = this, $ = jQuery, NS = WindowRecorderData.NS;
  var $period = $('<select class="rec-period">'), $res = $('<select class="rec-resolution">');
  WindowRecorderData.PERIODS.forEach(function (p) { $('<option>').val(p.id).text(self.tr(p.label)).appendTo($period); });
  WindowRecorderData.RESOLUTIONS.forEach(function (r) { $('<option>').val(r.id).text(self.tr(r.label)).appendTo($res); });
  var field = function (label, $input) { return $('<label class="rec-field">').append($('<span>').text(self.tr(label)), $input); };
  var button = function (cls, label) { return $('<button type="button" class="ui-button ui-corner-all ui-widget">').addClass(cls).text(self.tr(label)); };
  this.$el = $(element).addClass('rec-window').empty().append(
    $('<div class="rec-bar">').append(
      field('Period', $period),
      field('From', $('<input type="text" class="rec-from" autocomplete="off">').attr('placeholder', 'dd/mm/yyyy hh:mm')),
      field('To', $('<input type="text" class="rec-to" autocomplete="off">').attr('placeholder', 'dd/mm/yyyy hh:mm')),
      field('Resolution', $res),
      button('rec-load', 'Load data'),
      $('<span class="rec-tools">').append(button('rec-select', 'Select range').attr('aria-pressed', 'false'),
        button('rec-delete', 'Delete data...'), button('rec-export', 'Export CSV'))),
    $('<div class="rec-main">').append($('<ul class="rec-items">'), $('<div class="rec-chart">')),
    $('<div class="rec-summary" role="status">'));
  this.$el.dialog({
    autoOpen: false, modal: true, resizable: true, closeOnEscape: true, width: 1100, height: 680,
    dialogClass: 'rec-dialog', title: this.tr('Recorded data'),
    close: function () { self.closed(); },
    resizeStop: function () { self.draw(); }
  });
  this.$el.on('change' + NS, '.rec-period', function () { self.choosePeriod($(this).val()); })
    .on('change' + NS, '.rec-from, .rec-to', function () { self.$el.find('.rec-period').val('custom'); })
    .on('input' + NS, '.rec-from, .rec-to', function () { self.$el.find('.rec-period').val('custom'); })
    .on('click' + NS, '.rec-load', function () { self.load(); })
    .on('click' + NS, '.rec-select', function () { self.toggleSelect(); })
    .on('click' + NS, '.rec-delete', function () { self.openDelete(self.period()); })
    .on('click' + NS, '.rec-export', function () { self.exportCsv(); })
    .on('change' + NS, '.rec-item-check', function () { self.tick($(this).closest('.rec-item').attr('data-uid'), this.checked); });
};

WindowRecorderData.prototype.isOpen = function () { return !!(this.$el && this.$el.dialog('isOpen')); };

// params: {node} the recorder component (its model data or tree node); else the selected component.
WindowRecorderData.prototype.show = function (params) {
  if (!this.$el) return;
  var env = this.env, m = env.model();
  var node = params && params.node ? params.node : (m ? m.getSelectComponent() : undefined);
  var recorder = node && node.data ? node.data : node;
  if (!recorder) return;
  this.session++;
  this.recorder = recorder;
  this.items = WindowRecorderData.itemsOf(recorder, m);
  this.series = {};
  this.deletedNote = '';
  this.setSelecting(false);
  this.$el.find('.rec-resolution').val('auto');
  this.choosePeriod('day');
  var page = env.page();
  var size = WindowRecorderData.size(page);
  this.$el.dialog('option', { title: this.tr('Recorded data') + ' : ' + String(recorder.getParamVal('name')), width: size.width, height: size.height });
  if (!this.isOpen()) this.$el.dialog('open');
  var $w = this.$el.dialog('widget'), top = Window.topZIndex($w);
  if ((parseInt($w.css('z-index'), 10) || 0) <= top) $w.css('z-index', top + 1);
  this.renderItems();
  this.draw();
  this.message(this.tr('Reading the recorder from the server...'));
  var self = this, session = this.session;
  return this.env.database.list(this.items.map(function (i) { return i.uid; })).then(function (bounds) {
    if (session !== self.session) return undefined;
    self.storeBounds(bounds);
    if (!self.items.some(function (i) { return i.first; })) {
      self.message(self.tr('The server is not recording any component of this recorder (project not uploaded?)'), true);
      return undefined;
    }
    return self.load();
  }, function (e) {
    if (session === self.session) self.message(e.message, true);
  });
};

WindowRecorderData.prototype.hide = function () { if (this.isOpen()) this.$el.dialog('close'); };

WindowRecorderData.prototype.closed = function () {
  this.session++;
  this.loads++;
  this.destroyChart();
  var d = this.env.getWindow ? this.env.getWindow('recorderDataDelete') : undefined;
  if (d && d.isOpen && d.isOpen()) d.hide();
};

WindowRecorderData.prototype.storeBounds = function (bounds) {
  var by = {};
  (bounds || []).forEach(function (b) { by[b.uid] = b; });
  this.items.forEach(function (i) {
    var b = by[i.uid];
    i.first = b && b.first ? b.first : null;
    i.last = b && b.last ? b.last : null;
    if (!i.first) i.checked = false;
  });
  this.renderItems();
};

WindowRecorderData.prototype.renderItems = function () {
  var self = this, $ = jQuery, $list = this.$el.find('.rec-items').empty();
  this.items.forEach(function (i) {
    var has = !!i.first, id = 'rec-item-' + self.session + '-' + i.uid;
    var shown = function (t) { var d = RecorderDatabase.parseDate(t); return d ? WindowRecorderData.showDate(d) : String(t); };
    $('<li class="rec-item">').attr('data-uid', i.uid).toggleClass('rec-item-empty', !has).append(
      $('<input type="checkbox" class="rec-item-check">').attr('id', id).prop('checked', i.checked).prop('disabled', !has),
      $('<span class="rec-swatch">').css('background', self.colour(i.color)),
      $('<label class="rec-item-label">').attr('for', id).text(i.label).attr('title', i.label + ' (' + i.uid + ')'),
      $('<span class="rec-item-range">').text(has ? shown(i.first) + ' \u2013 ' + shown(i.last) : self.tr('No data'))
    ).appendTo($list);
  });
};

WindowRecorderData.prototype.colour = function (n) {
  return this.env.colour(n);
};

WindowRecorderData.prototype.choosePeriod = function (id) {
  this.$el.find('.rec-period').val(id);
  var now = this.env.now();
  var r = WindowRecorderData.periodRange(id, now);
  if (!r) return;
  this.$el.find('.rec-from').val(WindowRecorderData.showDate(r.from));
  this.$el.find('.rec-to').val(WindowRecorderData.showDate(r.to));
};

// The chosen period {from, to} (Dates), or null when it is not valid.
WindowRecorderData.prototype.period = function () {
  var from = WindowRecorderData.readDate(this.$el.find('.rec-from').val());
  var to = WindowRecorderData.readDate(this.$el.find('.rec-to').val());
  if (!from || !to || from >= to) return null;
  return { from: from, to: to };
};

WindowRecorderData.prototype.chartWidth = function () {
  var w = this.$el.find('.rec-chart').width();
  return Math.max(200, Math.floor(w || 0) - 60);
};

WindowRecorderData.prototype.interval = function (p) {
  var r = this.$el.find('.rec-resolution').val();
  if (r !== 'auto') return Number(r) || 0;
  return WindowRecorderData.autoResolution(p.from, p.to, this.chartWidth(), Number(this.recorder.getParamVal('gui/every')) || 0);
};

WindowRecorderData.prototype.message = function (text, error) {
  this.$el.find('.rec-summary').text(text || '').toggleClass('rec-error', !!error);
};

// Reads the ticked items with data (all when `uids` is not given); a newer load makes this one's
// answers be ignored.
WindowRecorderData.prototype.load = function (uids) {
  var self = this, p = this.period();
  if (!p) { this.message(this.tr('Invalid period'), true); return Promise.resolve(); }
  var alone = !!uids;
  if (!alone) {
    this.series = {};
    this.loaded = { from: p.from, to: p.to, interval: this.interval(p) };
    uids = this.items.filter(function (i) { return i.checked && i.first; }).map(function (i) { return i.uid; });
  }
  var spec = this.loaded || { from: p.from, to: p.to, interval: this.interval(p) };
  this.draw();
  if (!uids.length) { this.summary(); return Promise.resolve(); }
  var load = ++this.loads, session = this.session;
  var loading = this.tr('Loading...');
  this.message(loading);
  return this.env.database.read(uids, spec.from, spec.to, spec.interval, WindowRecorderData.MAX_POINTS, function (n) {
    if (load !== self.loads || session !== self.session) return false;
    self.message(loading + ' ' + n + ' ' + self.tr('points'));
    return true;
  }).then(function (got) {
    if (load !== self.loads || session !== self.session) return;
    Object.keys(got).forEach(function (u) { self.series[u] = got[u]; });
    self.draw();
    self.summary();
  }, function (e) {
    if (load !== self.loads || session !== self.session) return;
    self.message(e.message, true);
  });
};

WindowRecorderData.prototype.tick = function (uid, on) {
  var item = this.items.filter(function (i) { return i.uid === uid; })[0];
  if (!item || !item.first) return;
  item.checked = !!on;
  if (on && !this.series[uid] && this.loaded) { this.load([uid]); return; }
  this.draw();
  this.summary();
};

// The loaded series of the ticked items, in the items' order.
WindowRecorderData.prototype.visible = function () {
  var self = this;
  return this.items.filter(function (i) { return i.checked && self.series[i.uid]; });
};

WindowRecorderData.prototype.summary = function () {
  var shown = this.visible(), self = this, points = 0, truncated = false;
  shown.forEach(function (i) { points += self.series[i.uid].t.length; truncated = truncated || self.series[i.uid].truncated; });
  var note = this.deletedNote ? this.deletedNote + ' \u00b7 ' : '';
  if (!points) { this.message(note + this.tr('No data in the selected period')); return; }
  var every = this.loaded ? this.loaded.interval : 0;
  var text = note + points + ' ' + this.tr('points') + ' \u00b7 ' +
    (every ? this.tr('average every') + ' ' + WindowRecorderData.intervalText(every) : this.tr('Recorded values'));
  if (truncated) text += ' \u00b7 ' + this.tr('too many points, reduce the period or the resolution');
  this.message(text, truncated);
};

WindowRecorderData.prototype.destroyChart = function () {
  if (this.chart) { try { this.chart.destroy(); } catch (e) { /* already gone */ } }
  this.chart = null;
  if (this.$el) this.$el.find('.rec-chart').off(WindowRecorderData.NS).empty();
};

// Draws the visible series on the time axis of the loaded period.
WindowRecorderData.prototype.draw = function () {
  var self = this;
  this.destroyChart();
  if (!this.isOpen() || !this.loaded) return undefined;
  var shown = this.visible();
  if (!shown.length) return undefined;
  var loaded = this.loaded, width = this.chartWidth();
  var $box = this.$el.find('.rec-chart');
  var height = Math.max(200, Math.floor($box.height() || 0) - 10);
  var from = loaded.from.getTime(), to = loaded.to.getTime();
  var axis = WindowRecorderData.axis(from, to, width);
  var tables = shown.map(function (i) {
    var s = self.series[i.uid], xs = s.t.map(function (t) { var d = RecorderDatabase.parseDate(t); return d ? d.getTime() : NaN; });
    var keep = WindowRecorderData.reduce(xs, s.v, axis.start, axis.end, width);
    return [keep.map(function (k) { return xs[k] / 1000; }), keep.map(function (k) { return s.v[k]; })];
  });
  var data = WindowRecorderData.join(tables);
  var series = [{}].concat(shown.map(function (i, n) {
    return { label: i.label, stroke: self.colour(i.color), width: 1.5, spanGaps: true,
      points: { show: tables[n][0].length < WindowRecorderData.MARKERS_BELOW } };
  }));
  var opts = {
    width: width + 60, height: height, padding: [12, 36, 0, 0],
    scales: { x: { time: true, auto: false, range: [axis.start / 1000, axis.end / 1000] } },
    series: series,
    legend: { show: false },
    cursor: { drag: { x: true, y: false, setScale: !this.selecting }, bind: { dblclick: function () { return null; } } },
    axes: [
      { stroke: this.colour('text'), grid: { stroke: this.colour('grid') }, ticks: { stroke: this.colour('grid') },
        splits: function (u, i, min, max) {
          var a = (min * 1000 <= axis.start && max * 1000 >= axis.end) ? axis : WindowRecorderData.axis(min * 1000, max * 1000, width);
          self.axisUnit = a.unit;
          return a.ticks.filter(function (t) { return t >= min * 1000 && t <= max * 1000; }).map(function (t) { return t / 1000; });
        },
        values: function (u, splits) { return splits.map(function (s) { return WindowRecorderData.label(s * 1000, self.axisUnit); }); } },
      { stroke: this.colour('text'), grid: { stroke: this.colour('grid') }, ticks: { stroke: this.colour('grid') } }
    ],
    hooks: { setSelect: [function (u) { self.selected(u); }] }
  };
  return Promise.resolve(this.env.loadChart()).then(function (uPlot) {
    if (!self.isOpen() || self.chart) return;
    self.chart = new uPlot(opts, data, $box[0]);
    self.chart.zelAxis = axis;
    self.bindPanZoom($box, axis);
  }).catch(function (e) { self.message(e && e.message ? e.message : String(e), true); });
};

// Wheel zooms and Shift+drag pans the time axis; a double click shows the whole period again.
WindowRecorderData.prototype.bindPanZoom = function ($box, axis) {
  var self = this, NS = WindowRecorderData.NS, pan = null;
  var scale = function () { var s = self.chart.scales.x; return { min: s.min, max: s.max }; };
  var set = function (min, max) {
    var lo = axis.start / 1000, hi = axis.end / 1000, span = Math.min(max - min, hi - lo);
    if (span < 10) return;
    if (min < lo) { min = lo; max = lo + span; }
    if (max > hi) { max = hi; min = hi - span; }
    self.chart.setScale('x', { min: min, max: max });
  };
  $box.on('wheel' + NS, '.u-over', function (e) {
    if (!self.chart) return;
    e.preventDefault();
    var s = scale(), x = self.chart.posToVal(e.originalEvent.offsetX, 'x'), f = e.originalEvent.deltaY < 0 ? 0.8 : 1.25;
    set(x - (x - s.min) * f, x + (s.max - x) * f);
  }).on('mousedown' + NS, '.u-over', function (e) {
    if (!self.chart || !e.shiftKey) return;
    e.stopImmediatePropagation();
    pan = { x: e.clientX, s: scale() };
  }).on('dblclick' + NS, '.u-over', function () {
    if (self.chart) self.chart.setScale('x', { min: axis.start / 1000, max: axis.end / 1000 });
  });
  jQuery(document).off('mousemove' + NS + ' mouseup' + NS).on('mousemove' + NS, function (e) {
    if (!pan || !self.chart) return;
    var per = (pan.s.max - pan.s.min) / Math.max(1, self.chart.over.clientWidth);
    var dx = (e.clientX - pan.x) * per;
    set(pan.s.min - dx, pan.s.max - dx);
  }).on('mouseup' + NS, function () { pan = null; });
};

WindowRecorderData.prototype.setSelecting = function (on) {
  this.selecting = !!on;
  this.$el.find('.rec-select').attr('aria-pressed', on ? 'true' : 'false').toggleClass('rec-on', !!on);
  if (this.chart) this.chart.cursor.drag.setScale = !on;
};

WindowRecorderData.prototype.toggleSelect = function () { this.setSelecting(!this.selecting); };

// A drag in "Select range": the dragged dates (whole seconds, inside the axis) open the delete window.
WindowRecorderData.prototype.selected = function (u) {
  if (!this.selecting) return;
  var sel = u.select;
  if (!sel || sel.width < WindowRecorderData.MIN_DRAG_PX) return;
  var s = u.scales.x;
  var a = Math.max(s.min, Math.min(s.max, u.posToVal(sel.left, 'x')));
  var b = Math.max(s.min, Math.min(s.max, u.posToVal(sel.left + sel.width, 'x')));
  u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
  this.openDelete({ from: new Date(Math.round(a) * 1000), to: new Date(Math.round(b) * 1000) });
};

WindowRecorderData.prototype.openDelete = function (p) {
  if (!p) { this.message(this.tr('Invalid period'), true); return; }
  var self = this, d = this.env.getWindow ? this.env.getWindow('recorderDataDelete') : undefined;
  if (!d) return;
  d.show(this.recorder, {
    from: p.from, to: p.to,
    items: this.items.map(function (i) { return { uid: i.uid, label: i.label, color: i.color, first: i.first, last: i.last, checked: i.checked }; }),
    onDeleted: function (result, uids) { self.deleted(result, uids); }
  });
};

// After a deletion: the new bounds, the deleted series dropped and those still ticked read again.
WindowRecorderData.prototype.deleted = function (result, uids) {
  var self = this;
  var by = {};
  (result.items || []).forEach(function (b) { by[b.uid] = b; });
  this.items.forEach(function (i) {
    if (!by[i.uid]) return;
    i.first = by[i.uid].first || null;
    i.last = by[i.uid].last || null;
    if (!i.first) i.checked = false;
  });
  this.renderItems();
  (uids || []).forEach(function (u) { delete self.series[u]; });
  this.deletedNote = this.tr('Deleted values') + ': ' + result.deleted;
  var again = (uids || []).filter(function (u) { return self.items.some(function (i) { return i.uid === u && i.checked && i.first; }); });
  if (again.length && this.loaded) return this.load(again);
  this.draw();
  this.summary();
  return Promise.resolve();
};

WindowRecorderData.prototype.exportCsv = function () {
  var self = this, env = this.env, shown = this.visible();
  var p = WindowRecorderData.pad, now = env.now();
  var name = 'recorder_' + now.getFullYear() + p(now.getMonth() + 1) + p(now.getDate()) + '_' + p(now.getHours()) + p(now.getMinutes()) + '.csv';
  var rows = shown.map(function (i) { return { label: i.label, uid: i.uid, series: self.series[i.uid] }; });
  return Promise.resolve(env.QT.getSaveFileName(this.tr('Export CSV'), name, '*.csv')).then(function (path) {
    if (!path) return;
    path = String(path);
    if (!/\.csv$/i.test(path)) path += '.csv';
    var ok = false;
    try { ok = env.QT.writeAbsoluteFile(path, WindowRecorderData.csv(rows, self.tr.bind(self))) !== false; } catch (e) { ok = false; }
    if (ok) self.message(self.tr('Exported') + ': ' + path);
    else self.message(self.tr('Error writing the file'), true);
  }).catch(function () { self.message(self.tr('Error writing the file'), true); });
};
