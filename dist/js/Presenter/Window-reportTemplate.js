// The report template window: lists the templates of the server's report plugin, edits one in the
// spreadsheet grid with the cell panel's data placeholders, and saves, uploads, downloads, tests and
// previews it through the server console.
//
// env: {templates (a ReportTemplates), model(), translate(text), QT, desk(), readFile(path) (a data URL),
// confirm(text, ok, cancel), libraries() (Promise of {ExcelJS, Spreadsheet, pako}), sheetjs() (Promise of
// XLSX), getWindow(id), page() ({width, height}), subscribe(topic, fn), unsubscribe(topic, fn), now()}
function WindowReportTemplate(env) {
  this.env = env || {};
  this.$el = null;
  this.grid = null;
  this.panel = null;
  this.session = 0;
  this.state = WindowReportTemplate.fresh();
}

WindowReportTemplate.NS = '.reporttemplate';
WindowReportTemplate.CONNECTION = Topics.VIEW_APPLICATION_CONNECTION;
WindowReportTemplate.UPLOADS = /\.(xlsx|xlsm|xls|xlsb|csv|ods)$/i;
WindowReportTemplate.INTERVAL_LABELS = { daily: 'Daily', monthly: 'Monthly', yearly: 'Yearly' };
WindowReportTemplate.DISCARD = 'Discard unsaved changes?';
WindowReportTemplate.CHARTS = 'Saving drops the charts of this file. A .bak copy is kept. Continue?';
WindowReportTemplate.REPLACE = 'Replace the template on the server with this file? A .bak copy is kept.';

WindowReportTemplate.fresh = function () {
  return { uid: '', component: null, list: null, interval: 'monthly', name: '', path: null, dirty: false, edited: false, busy: false,
    loading: false, connected: false, side: true, charts: 0, chartsAccepted: false, preview: null, confirms: [],
    workbook: null, originals: null };
};

// The interval of a component's `gui/interval` text.
WindowReportTemplate.interval = function (text) {
  var t = String(text || '').toLowerCase();
  if (t === 'daily') return 'daily';
  if (t === 'yearly') return 'yearly';
  return 'monthly';
};

WindowReportTemplate.size = function (page) {
  return { width: Math.max(640, Math.min(1400, page.width - 40)), height: Math.max(420, Math.min(900, page.height - 40)) };
};

WindowReportTemplate.pad = function (n) { return (n < 10 ? '0' : '') + n; };

WindowReportTemplate.prototype.tr = function (text) {
  return this.env.translate(text);
};

WindowReportTemplate.prototype.assignWindow = function (element) {
  var self = this, $ = jQuery, NS = WindowReportTemplate.NS;
  var button = function (cls, label) {
    return $('<button type="button" class="ui-button ui-corner-all ui-widget">').addClass(cls).text(self.tr(label));
  };
  var $intervals = $('<span class="rt-intervals">');
  ReportTemplates.INTERVALS.forEach(function (i) {
    $intervals.append(button('rt-interval', WindowReportTemplate.INTERVAL_LABELS[i]).attr('data-interval', i));
  });
  this.$el = $(element).addClass('rt-window').empty().append(
    $('<div class="rt-bar">').append(
      $('<span class="rt-name-box">').append($('<input type="text" class="rt-name" autocomplete="off" list="rt-names">')
        .attr('placeholder', this.tr('Template name')), $('<datalist id="rt-names">'), $('<span class="rt-tag">')),
      $intervals,
      button('rt-new', 'New template'), button('rt-reload', 'Reload from server'), button('rt-download', 'Download to computer'),
      button('rt-upload', 'Upload from computer'), button('rt-save', 'Save'), button('rt-side', 'Side panel'),
      $('<span class="rt-test-box">').append(
        $('<input type="text" class="rt-date" autocomplete="off" maxlength="10">').attr('placeholder', this.tr('Today')),
        button('rt-test', 'Test report'), button('rt-preview', 'Preview'))),
    $('<div class="rt-notice">').append($('<span class="rt-notice-text">'), button('rt-notice-action', '')).hide(),
    $('<div class="rt-body">').append($('<div class="rt-grid" tabindex="-1">'), $('<div class="rt-side-panel">')),
    $('<div class="rt-status" role="status">'));
  this.panel = new ReportTemplateCellPanel(this.$el.find('.rt-side-panel')[0], {
    translate: function (t) { return self.tr(t); },
    previousMonth: function () { return self.previousMonth(); },
    onApply: function (text) { self.writeCell(text); },
    onClear: function () { self.writeCell(''); },
  });
  this.$el.dialog({
    autoOpen: false, modal: false, resizable: true, minWidth: 640, minHeight: 420, width: 1000, height: 700,
    dialogClass: 'rt-dialog', title: this.tr('Report template'), closeOnEscape: false,
    beforeClose: function () {
      if (self.state.closeConfirmed || !self.state.dirty) return true;
      self.ask(self.tr(WindowReportTemplate.DISCARD), function () { self.state.closeConfirmed = true; self.hide(); });
      return false;
    },
    close: function () { self.closed(); },
    resizeStop: function () { self.layout(); },
  });
  this.$el.on('click' + NS, '.rt-interval', function () { self.choose(self.state.name, $(this).attr('data-interval')); })
    .on('change' + NS, '.rt-name', function () { self.choose(String($(this).val() || '').trim(), self.state.interval); })
    .on('input' + NS, '.rt-name', function () { self.refresh(String($(this).val() || '').trim()); })
    .on('click' + NS, '.rt-new', function () { self.discardThen(function () { self.newTemplate(); }); })
    .on('click' + NS, '.rt-reload', function () { self.discardThen(function () { self.open(self.state.name, self.state.interval); }); })
    .on('click' + NS, '.rt-download', function () { self.download(); })
    .on('click' + NS, '.rt-upload', function () { self.upload(); })
    .on('click' + NS, '.rt-save', function () { self.save(); })
    .on('click' + NS, '.rt-side', function () { self.state.side = !self.state.side; self.layout(); })
    .on('click' + NS, '.rt-test', function () { self.test(); })
    .on('click' + NS, '.rt-preview', function () { if (self.state.preview) self.exitPreview(); else self.preview(); })
    .on('click' + NS, '.rt-notice-action', function () {
      if (self.state.preview) self.exitPreview();
      else self.env.getWindow('databaseManager').show(undefined, { command: 'connect' });
    });
  // Ctrl+S in the window saves the template, not the project: taken before the page's shortcuts see it.
  // The grid takes keys at the page's body, so a key there counts when the last press was in the window.
  this.downInside = false;
  this.onDown = function (e) {
    self.downInside = self.isOpen() && jQuery.contains(self.$el.dialog('widget')[0], e.target);
    // the grid's canvas takes no focus: its box does, so that keys leave the page's other parts alone
    var box = self.$el.find('.rt-grid')[0];
    if (box && jQuery.contains(box, e.target) && !/^(INPUT|TEXTAREA|SELECT)$/.test(e.target.tagName)) box.focus({ preventScroll: true });
  };
  this.onKey = function (e) {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey || String(e.key).toLowerCase() !== 's' || !self.isOpen()) return;
    var widget = self.$el.dialog('widget')[0];
    var inside = jQuery.contains(widget, e.target) || self.downInside;
    if (!inside) return;
    e.preventDefault();
    e.stopPropagation();
    // a name being typed counts, as when "Save" is clicked: the field's change runs first
    if (e.target === self.$el.find('.rt-name')[0]) e.target.blur();
    window.setTimeout(function () { self.save(); }, 0);
  };
  this.onConnection = function (e, connected) { self.connectionChanged(connected === true); };
  this.onResize = function () { self.keepInside(); };
};

WindowReportTemplate.prototype.isOpen = function () { return !!(this.$el && this.$el.dialog('isOpen')); };

WindowReportTemplate.prototype.connected = function () { return this.env.templates.isConnected(); };

// params: {node} the report component (its tree node or model data); else the selected component.
WindowReportTemplate.prototype.show = function (params) {
  if (!this.$el) return undefined;
  var env = this.env, m = env.model();
  var node = params && params.node ? params.node : (m ? m.getSelectComponent() : undefined);
  var c = node && node.data ? node.data : node;
  if (!c) return undefined;
  this.session++;
  var s = this.state = WindowReportTemplate.fresh();
  s.component = c;
  s.uid = String(c.UId);
  var tpl = c.getParamVal('gui/template');
  s.name = tpl === undefined || tpl === null ? '' : String(tpl).trim();
  s.interval = WindowReportTemplate.interval(c.getParamVal('gui/interval'));
  s.connected = this.connected();
  this.$el.find('.rt-name').val(s.name);
  this.$el.find('.rt-date').val('');
  var page = env.page();
  var size = WindowReportTemplate.size(page);
  s.side = size.width >= 1000;
  this.$el.dialog('option', { width: size.width, height: size.height });
  if (!this.isOpen()) this.$el.dialog('open');
  var $w = this.$el.dialog('widget'), top = Window.topZIndex($w);
  if ((parseInt($w.css('z-index'), 10) || 0) <= top) $w.css('z-index', top + 1);
  env.subscribe(WindowReportTemplate.CONNECTION, this.onConnection);
  jQuery(window).off('resize' + WindowReportTemplate.NS).on('resize' + WindowReportTemplate.NS, this.onResize);
  window.removeEventListener('keydown', this.onKey, true);
  window.addEventListener('keydown', this.onKey, true);
  document.removeEventListener('mousedown', this.onDown, true);
  document.addEventListener('mousedown', this.onDown, true);
  this.panel.reset(this.componentItems());
  this.title();
  this.refresh();
  var self = this, session = this.session;
  return this.showBlank().then(function () {
    if (session !== self.session) return undefined;
    self.layout();
    return self.afterConnection();
  });
};

WindowReportTemplate.prototype.hide = function () { if (this.isOpen()) this.$el.dialog('close'); };

WindowReportTemplate.prototype.closed = function () {
  this.session++;
  var s = this.state;
  if (s.preview) this.env.templates.remove(this.previewFiles());
  this.env.unsubscribe(WindowReportTemplate.CONNECTION, this.onConnection);
  jQuery(window).off('resize' + WindowReportTemplate.NS);
  window.removeEventListener('keydown', this.onKey, true);
  document.removeEventListener('mousedown', this.onDown, true);
  this.state = WindowReportTemplate.fresh();
};

// ---- status, title, buttons ------------------------------------------------------------------------

WindowReportTemplate.prototype.status = function (kind, text, percent) {
  var line = String(text || '');
  if (kind === 'busy' && percent !== undefined && percent !== null) line += ' ' + percent + '%';
  this.$el.find('.rt-status').text(line).attr('data-kind', kind || 'info')
    .toggleClass('rt-error', kind === 'error').toggleClass('rt-ok', kind === 'ok');
};

WindowReportTemplate.prototype.title = function () {
  var s = this.state, name = s.component ? String(s.component.getParamVal('name')) : '';
  this.$el.dialog('option', 'title', this.tr('Report template') + ' : ' + name + (s.dirty ? ' *' : ''));
};

WindowReportTemplate.prototype.onServer = function (name, interval) {
  var list = this.state.list;
  return !!(list && ReportTemplates.isValidName(name) && Object.prototype.hasOwnProperty.call(list, name) &&
    list[name].indexOf(interval) >= 0);
};

WindowReportTemplate.prototype.refresh = function (typed) {
  var s = this.state, $e = this.$el, $ = jQuery;
  var name = typed !== undefined ? typed : s.name;
  var valid = ReportTemplates.isValidName(name), here = this.onServer(name, s.interval);
  var idle = !s.busy, up = s.connected;
  $e.find('.rt-tag').text(!name ? '' : !valid ? this.tr(ReportTemplates.BAD_NAME) : (s.list && !here ? this.tr('new') : ''))
    .toggleClass('rt-tag-error', !!name && !valid);
  $e.find('.rt-interval').each(function () {
    var i = $(this).attr('data-interval');
    $(this).toggleClass('rt-active', i === s.interval)
      .toggleClass('rt-missing', !!(s.list && valid && Object.prototype.hasOwnProperty.call(s.list, name) && s.list[name].indexOf(i) < 0));
  });
  $e.find('.rt-new, .rt-interval, .rt-name').prop('disabled', !idle);
  $e.find('.rt-reload, .rt-download').prop('disabled', !(up && idle && here));
  $e.find('.rt-upload, .rt-save').prop('disabled', !(up && idle && valid));
  $e.find('.rt-test').prop('disabled', !(up && idle && valid && here && !s.preview));
  $e.find('.rt-preview').prop('disabled', !(up && idle && (valid || s.preview)))
    .text(this.tr(s.preview ? 'Exit preview' : 'Preview'));
  var $list = $e.find('#rt-names').empty();
  Object.keys(s.list || {}).sort().forEach(function (n) { $list.append($('<option>').attr('value', n)); });
  var $n = $e.find('.rt-notice');
  if (s.preview) {
    $n.show().find('.rt-notice-text').text(this.tr('Preview with real data: edits are not kept'));
    $n.find('.rt-notice-action').text(this.tr('Exit preview'));
  } else if (!up) {
    $n.show().find('.rt-notice-text').text(this.tr(ReportTemplates.NOT_CONNECTED));
    $n.find('.rt-notice-action').text(this.tr('Connect...'));
  } else $n.hide();
  // the notice takes room from the grid
  var shown = $n.css('display') !== 'none';
  if (shown !== this.noticeShown) { this.noticeShown = shown; if (this.grid) this.layout(); }
  if (this.panel) this.panel.setEnabled(!s.preview && idle);
};

WindowReportTemplate.prototype.setDirty = function (flag) {
  if (this.state.dirty === !!flag) return;
  this.state.dirty = !!flag;
  this.title();
};

// Runs `work` (a function answering a promise) as the one busy step: its failure shows in the status
// line and leaves the grid and the dirty flag as they were.
WindowReportTemplate.prototype.step = function (text, work) {
  var self = this, s = this.state, session = this.session;
  if (s.busy) return Promise.resolve();
  s.busy = true;
  this.refresh();
  this.status('busy', text);
  var progress = function (p) { if (session === self.session) self.status('busy', text, p); };
  return Promise.resolve().then(function () { return work(progress); }).then(function () {
    if (session !== self.session) return;
    s.busy = false;
    self.refresh();
  }, function (e) {
    if (session !== self.session) return;
    s.busy = false;
    self.refresh();
    self.status('error', e && e.message ? e.message : String(e));
  });
};

// ---- confirmations (stacked: OK runs the newest, Cancel the cancel actions of all, newest first) ----

WindowReportTemplate.prototype.ask = function (text, ok, cancel) {
  var self = this, entry = { ok: ok, cancel: cancel }, stack = this.state.confirms;
  stack.push(entry);
  this.env.confirm(text, function () {
    var i = stack.indexOf(entry);
    if (i < 0) return;
    stack.splice(i, 1);
    if (typeof ok === 'function') ok();
  }, function () {
    var all = stack.splice(0, stack.length).reverse();
    all.forEach(function (c) { if (typeof c.cancel === 'function') c.cancel(); });
    self.refresh();
  });
};

WindowReportTemplate.prototype.discardThen = function (action, cancel) {
  var self = this;
  var go = function () { self.leavePreview().then(function () { action(); }); };
  if (!this.state.dirty) { go(); return; }
  this.ask(this.tr(WindowReportTemplate.DISCARD), go, cancel);
};

// ---- the grid ----------------------------------------------------------------------------------------

WindowReportTemplate.prototype.libraries = function () { return Promise.resolve(this.env.libraries()); };

WindowReportTemplate.prototype.mount = function (libs) {
  if (this.grid) return this.grid;
  var self = this, $box = this.$el.find('.rt-grid');
  var grid = new libs.Spreadsheet($box[0], {
    mode: 'edit', showToolbar: true, showGrid: true, showContextmenu: false, showBottomBar: true,
    view: { width: function () { return Math.max(200, $box.width()); }, height: function () { return Math.max(150, $box.height()); } },
    row: { len: ReportWorkbook.ROWS, height: 25 }, col: { len: ReportWorkbook.COLS, width: 100, indexWidth: 60, minWidth: 60 },
  });
  // the home tools only: no freezing, filters, functions or printing
  var bar = grid.sheet && grid.sheet.toolbar;
  ['freezeEl', 'autofilterEl', 'formulaEl'].forEach(function (k) { if (bar && bar[k] && bar[k].el) bar[k].el.hide(); });
  var print = $box.find('.x-spreadsheet-toolbar-btn[data-tooltip]').filter(function () {
    return /print/i.test(this.getAttribute('data-tooltip'));
  });
  print.hide();
  grid.change(function () {
    if (!self.state.loading && !self.state.preview) { self.state.edited = true; self.setDirty(true); }
    self.selected();
  });
  grid.on('cell-selected', function (cell, ri, ci) { self.selected(ri, ci); });
  // another sheet shown (its tab, the list of sheets, a new or deleted sheet): the panel shows its selected cell
  $box.on('click' + WindowReportTemplate.NS, '.x-spreadsheet-bottombar', function () { self.selected(); });
  this.pictures = new ReportTemplatePictures(grid);
  this.grid = grid;
  return grid;
};

WindowReportTemplate.prototype.sheetIndex = function () {
  var g = this.grid;
  var i = g && g.sheet ? g.datas.indexOf(g.sheet.data) : 0;
  return i < 0 ? 0 : i;
};

WindowReportTemplate.prototype.selected = function (ri, ci) {
  if (!this.grid) return;
  var d = this.grid.sheet.data, sel = d.selector;
  if (ri === undefined) { ri = sel ? sel.ri : 0; ci = sel ? sel.ci : 0; }
  if (ri < 0 || ci < 0) return;
  this.at = { ri: ri, ci: ci };
  var cell = d.getCell(ri, ci);
  this.panel.setCell(ReportWorkbook.address(ri, ci), cell && cell.text !== undefined ? cell.text : '');
};

WindowReportTemplate.prototype.writeCell = function (text) {
  if (!this.grid || !this.at || this.state.preview) return;
  // an open cell editor would write its text over this one when it closes: it finishes first
  this.grid.sheet.editor.clear();
  this.grid.cellText(this.at.ri, this.at.ci, text, this.sheetIndex()).reRender();
  this.state.edited = true;
  this.setDirty(true);
  this.selected(this.at.ri, this.at.ci);
};

// Shows sheets in the grid with their pictures (read-only for a preview).
WindowReportTemplate.prototype.load = function (sheets, readOnly, pictures) {
  var self = this;
  return this.libraries().then(function (libs) {
    var grid = self.mount(libs);
    self.state.loading = true;
    try {
      grid.loadData(JSON.parse(JSON.stringify(sheets)));
      grid.datas.forEach(function (d) { d.settings.mode = readOnly ? 'read' : 'edit'; });
      self.pictures.show(pictures || []);
      grid.reRender();
    } finally { self.state.loading = false; }
    self.at = { ri: 0, ci: 0 };
    self.selected(0, 0);
    return libs;
  });
};

WindowReportTemplate.prototype.showBlank = function () {
  var s = this.state;
  s.workbook = null;
  s.originals = null;
  s.charts = 0;
  s.chartsAccepted = false;
  s.path = null;
  s.edited = false;
  var self = this;
  return this.load(ReportWorkbook.blank()).then(function () { self.setDirty(true); self.title(); });
};

// Shows the workbook of xlsx bytes; answers nothing (a failure rejects).
WindowReportTemplate.prototype.showBytes = function (bytes, readOnly) {
  var self = this;
  return this.libraries().then(function (libs) {
    var names = ReportTemplates.checkZip(bytes, libs.pako);
    return ReportWorkbook.read(libs.ExcelJS, bytes).then(function (wb) {
      var g = ReportWorkbook.toGrid(wb);
      return self.load(g.sheets, readOnly, ReportWorkbook.pictures(wb)).then(function () {
        return { workbook: wb, originals: g.originals, charts: ReportTemplates.chartCount(names) };
      });
    });
  });
};

WindowReportTemplate.prototype.exportBytes = function () {
  var s = this.state, grid = this.grid;
  return this.libraries().then(function (libs) {
    var sheets = grid.getData();
    return ReportWorkbook.write(ReportWorkbook.fromGrid(libs.ExcelJS, sheets, s.workbook, s.originals));
  });
};

WindowReportTemplate.prototype.layout = function () {
  var s = this.state, $side = this.$el.find('.rt-side-panel');
  $side.toggle(!!s.side);
  this.$el.find('.rt-side').toggleClass('rt-active', !!s.side);
  if (this.grid && this.grid.sheet) this.grid.sheet.reload();
};

WindowReportTemplate.prototype.keepInside = function () {
  if (!this.isOpen()) return;
  var page = this.env.page();
  var $w = this.$el.dialog('widget'), w = $w.outerWidth(), h = $w.outerHeight();
  if (w > page.width - 20 || h > page.height - 20) {
    this.$el.dialog('option', { width: Math.min(w, page.width - 20), height: Math.min(h, page.height - 20) });
    this.layout();
  }
};

// ---- server steps --------------------------------------------------------------------------------------

WindowReportTemplate.prototype.connectionChanged = function (up) {
  if (!this.isOpen()) return;
  this.state.connected = up && this.connected();
  this.refresh();
  if (this.state.connected) this.afterConnection();
};

// Lists the templates, then opens the chosen one unless a template is shown or the grid was edited
// (a new workbook counts as unsaved from the start, but typing into it is what must not be lost).
WindowReportTemplate.prototype.afterConnection = function () {
  var self = this, s = this.state, session = this.session;
  s.connected = this.connected();
  this.refresh();
  if (!s.connected) { this.status('error', this.tr(ReportTemplates.NOT_CONNECTED)); return Promise.resolve(); }
  return this.step(this.tr('Reading the templates...'), function () {
    return self.env.templates.list().then(function (list) {
      if (session !== self.session) return;
      s.list = list;
      self.refresh();
    });
  }).then(function () {
    if (session !== self.session || !s.list) return undefined;
    // the listing's busy line ends here when nothing is opened after it
    if (s.path || s.edited) { self.status('info', ''); return undefined; }
    if (self.onServer(s.name, s.interval)) return self.open(s.name, s.interval);
    self.status('info', self.tr('Not on the server yet: saved as new'));
    return undefined;
  });
};

// A name or interval chosen: opens that template when it is on the server.
WindowReportTemplate.prototype.choose = function (name, interval) {
  var self = this, s = this.state;
  if (name === s.name && interval === s.interval) { this.refresh(); return; }
  // a step running would drop the opening and leave the grid under the other template's name
  if (s.busy) { this.shownName(); return; }
  if (!this.onServer(name, interval)) {
    s.name = name;
    s.interval = interval;
    this.refresh();
    if (s.path) s.path = null;
    if (ReportTemplates.isValidName(name)) this.status('info', this.tr('Not on the server yet: saved as new'));
    return;
  }
  // the grid keeps its own name until the other template is shown, so that a save meanwhile (the
  // question still open) cannot write it over that template
  this.discardThen(function () { self.open(name, interval); }, function () { self.shownName(); });
};

// The name field shows the name of the template in the grid again.
WindowReportTemplate.prototype.shownName = function () {
  this.$el.find('.rt-name').val(this.state.name);
  this.refresh();
};

WindowReportTemplate.prototype.newTemplate = function () {
  var self = this;
  this.state.path = null;
  return this.showBlank().then(function () { self.refresh(); self.status('info', self.tr('New template')); });
};

// The shown workbook becomes the window's template at `file`, unchanged.
WindowReportTemplate.prototype.adopt = function (shown, file) {
  var s = this.state;
  s.workbook = shown.workbook;
  s.originals = shown.originals;
  s.charts = shown.charts;
  s.chartsAccepted = false;
  s.path = file;
  s.dirty = false;
  s.edited = false;
  this.title();
};

WindowReportTemplate.prototype.open = function (name, interval) {
  var self = this, s = this.state, session = this.session, file = ReportTemplates.path(name, interval);
  var label = this.tr('Opening') + ' ' + ReportTemplates.fileName(name, interval);
  return this.step(label, function (progress) {
    return self.env.templates.read(file, progress).then(function (b64) {
      if (b64 === null) throw new Error(self.tr('Not on the server yet: saved as new'));
      return self.showBytes(ReportWorkbook.bytes(b64));
    }).then(function (shown) {
      s.name = name;
      s.interval = interval;
      self.adopt(shown, file);
      self.status('ok', self.tr('Opened') + ': ' + ReportTemplates.fileName(name, interval));
    });
  }).then(function () { if (session === self.session) self.shownName(); });
};

WindowReportTemplate.prototype.save = function () {
  var self = this, s = this.state;
  if (s.busy || !s.connected) return Promise.resolve();
  if (!ReportTemplates.isValidName(s.name)) { this.status('error', this.tr(ReportTemplates.BAD_NAME)); return Promise.resolve(); }
  if (s.preview) { return this.leavePreview().then(function () { return self.save(); }); }
  if (s.charts > 0 && !s.chartsAccepted) {
    this.ask(this.tr(WindowReportTemplate.CHARTS), function () { s.chartsAccepted = true; self.save(); });
    return Promise.resolve();
  }
  var name = s.name, interval = s.interval, file = ReportTemplates.path(name, interval);
  return this.step(this.tr('Saving'), function (progress) {
    return self.exportBytes().then(function (bytes) {
      return self.env.templates.write(file, ReportWorkbook.base64(bytes), progress);
    }).then(function () {
      s.path = file;
      s.dirty = false;
      s.charts = 0;
      self.title();
      return self.env.templates.list().then(function (list) { s.list = list; }, function () {});
    }).then(function () {
      self.status('ok', self.tr('Saved') + ': ' + ReportTemplates.fileName(name, interval));
    });
  });
};

WindowReportTemplate.prototype.readLocal = function (path) {
  var url = String(this.env.readFile(path) || '');
  var at = url.indexOf(';base64,');
  if (!/^data:/.test(url) || at < 0) throw new Error(this.tr('Can\'t read the file') + ': ' + path);
  return ReportWorkbook.bytes(url.slice(at + 8));
};

WindowReportTemplate.prototype.upload = function () {
  var self = this, s = this.state, QT = this.env.QT;
  if (s.busy || !s.connected || !ReportTemplates.isValidName(s.name)) return Promise.resolve();
  return Promise.resolve(QT.getOpenFileName(this.tr('Upload from computer'), '',
    'Excel, CSV, ODS (*.xlsx *.xlsm *.xls *.xlsb *.csv *.ods)')).then(function (path) {
    path = path === undefined || path === null ? '' : String(path);
    if (!path) return undefined;
    if (!WindowReportTemplate.UPLOADS.test(path)) { self.status('error', self.tr('Choose an Excel, CSV or ODS file')); return undefined; }
    var go = function () { return self.sendUpload(path); };
    if (self.onServer(s.name, s.interval) || s.dirty) {
      return new Promise(function (resolve) {
        self.ask(self.tr(WindowReportTemplate.REPLACE), function () { resolve(go()); }, function () { resolve(); });
      });
    }
    return go();
  });
};

WindowReportTemplate.prototype.sendUpload = function (path) {
  var self = this, s = this.state, name = s.name, interval = s.interval, file = ReportTemplates.path(name, interval);
  var local = path.split(/[\\\/]/).pop();
  if (s.preview) return this.leavePreview().then(function () { return self.sendUpload(path); });
  return this.step(this.tr('Uploading'), function (progress) {
    var bytes = self.readLocal(path);
    if (bytes.length > ReportTemplates.ZIP_MAX_BYTES) throw new Error(self.tr(ReportTemplates.TOO_LARGE));
    return self.libraries().then(function (libs) {
      if (/\.xlsx$/i.test(path)) { ReportTemplates.checkZip(bytes, libs.pako); return bytes; }
      if (!/\.csv$/i.test(path) && !/\.xls$/i.test(path)) ReportTemplates.checkZip(bytes, libs.pako);
      return Promise.resolve(self.env.sheetjs()).then(function (XLSX) { return ReportWorkbook.convert(XLSX, bytes, path); });
    }).then(function (xlsx) {
      return self.env.templates.write(file, ReportWorkbook.base64(xlsx), progress).then(function () { return xlsx; });
    }).then(function (xlsx) {
      return self.showBytes(xlsx);
    }).then(function (shown) {
      self.adopt(shown, file);
      return self.env.templates.list().then(function (list) { s.list = list; }, function () {});
    }).then(function () {
      self.status('ok', self.tr('Uploaded') + ': ' + local + ' → ' + ReportTemplates.fileName(name, interval));
    });
  });
};

WindowReportTemplate.prototype.download = function () {
  var self = this, s = this.state, QT = this.env.QT;
  if (s.busy || !this.onServer(s.name, s.interval)) return Promise.resolve();
  var fileName = ReportTemplates.fileName(s.name, s.interval), file = ReportTemplates.path(s.name, s.interval);
  return Promise.resolve(QT.getSaveFileName(this.tr('Download to computer'), fileName, 'Excel (*.xlsx)')).then(function (path) {
    path = path === undefined || path === null ? '' : String(path);
    if (!path) return undefined;
    if (!/\.xlsx$/i.test(path)) path += '.xlsx';
    return self.step(self.tr('Downloading'), function (progress) {
      return self.env.templates.read(file, progress).then(function (b64) {
        if (b64 === null) throw new Error(self.tr('Not on the server yet: saved as new'));
        var ok = QT.writeFileAbsoluteFromBase64(path, b64);
        if (ok === false || (typeof ok === 'string' && /error|fail/i.test(ok))) throw new Error(self.tr('Error writing the file'));
        self.status('ok', self.tr('Downloaded') + ': ' + path);
      });
    });
  });
};

WindowReportTemplate.prototype.referenceDate = function () {
  var text = String(this.$el.find('.rt-date').val() || '').trim();
  if (!text) return '';
  if (!ReportTemplates.isValidDate(text)) throw new Error(this.tr('Date as yyyy-MM-dd'));
  return text;
};

WindowReportTemplate.prototype.stamp = function () {
  var p = WindowReportTemplate.pad, d = this.env.now();
  return d.getFullYear() + p(d.getMonth() + 1) + p(d.getDate()) + '_' + p(d.getHours()) + p(d.getMinutes());
};

WindowReportTemplate.prototype.test = function () {
  var self = this, s = this.state, QT = this.env.QT;
  if (s.busy || s.preview || !this.onServer(s.name, s.interval)) return Promise.resolve();
  var name = s.name, interval = s.interval, date;
  try { date = this.referenceDate(); } catch (e) { this.status('error', e.message); return Promise.resolve(); }
  var day = date ? date.replace(/-/g, '') : this.stamp().slice(0, 8);
  var out = 'report_test_' + name + '_' + interval + '_' + day + '_' + this.stamp().slice(9) + '.xlsx';
  return this.step(this.tr('Generating test report...'), function () {
    return self.env.templates.generate(name, interval, date, s.uid).then(function (b64) {
      var desk = self.env.desk();
      if (desk) {
        var saved = desk.saveToDownloads(out, b64);
        if (!saved) throw new Error(self.tr('Error writing the file'));
        self.status('ok', self.tr('Test report saved') + ': ' + saved);
        return undefined;
      }
      return Promise.resolve(QT.getSaveFileName(self.tr('Test report'), out, 'Excel (*.xlsx)')).then(function (path) {
        path = path === undefined || path === null ? '' : String(path);
        if (!path) { self.status('ok', self.tr('Test done')); return; }
        if (!/\.xlsx$/i.test(path)) path += '.xlsx';
        var ok = QT.writeFileAbsoluteFromBase64(path, b64);
        if (ok === false) throw new Error(self.tr('Error writing the file'));
        self.status('ok', self.tr('Test report saved') + ': ' + path);
      });
    });
  });
};

WindowReportTemplate.prototype.previewFiles = function () {
  var f = ReportTemplates.path(ReportTemplates.PREVIEW, this.state.preview ? this.state.preview.interval : this.state.interval);
  return [f, f + '.bak'];
};

WindowReportTemplate.prototype.preview = function () {
  var self = this, s = this.state;
  if (s.busy || s.preview) return Promise.resolve();
  var date;
  try { date = this.referenceDate(); } catch (e) { this.status('error', e.message); return Promise.resolve(); }
  var interval = s.interval, file = ReportTemplates.path(ReportTemplates.PREVIEW, interval);
  var aside = { sheets: this.grid.getData(), pictures: this.pictures.get(), dirty: s.dirty, interval: interval };
  var t = this.env.templates;
  return this.step(this.tr('Preparing the preview...'), function (progress) {
    return self.exportBytes().then(function (bytes) {
      return t.write(file, ReportWorkbook.base64(bytes), progress);
    }).then(function () {
      return t.generate(ReportTemplates.PREVIEW, interval, date, s.uid);
    }).then(function (b64) {
      s.preview = aside;
      return self.showBytes(ReportWorkbook.bytes(b64), true);
    }).then(function () {
      self.status('ok', self.tr('Preview with real data: edits are not kept'));
    }, function (e) {
      s.preview = null;
      return self.load(aside.sheets, false, aside.pictures).then(function () { s.dirty = aside.dirty; self.title(); throw e; });
    }).then(function () { return t.remove([file, file + '.bak']); }, function (e) {
      return t.remove([file, file + '.bak']).then(function () { throw e; });
    });
  });
};

// Puts the template shown before the preview back (no server step); answers when the grid shows it.
WindowReportTemplate.prototype.leavePreview = function () {
  var s = this.state, aside = s.preview;
  if (!aside) return Promise.resolve(false);
  s.preview = null;
  var self = this;
  this.status('info', this.tr('Back to the template'));
  return this.load(aside.sheets, false, aside.pictures).then(function () {
    s.dirty = aside.dirty;
    self.title();
    self.refresh();
    return true;
  });
};

WindowReportTemplate.prototype.exitPreview = function () { this.leavePreview(); this.refresh(); };

// ---- the cell panel's component list ----------------------------------------------------------------

// "Group / Subgroup / " of a tree node.
WindowReportTemplate.pathOf = function (node) {
  var names = [], n = node && node.tParent;
  while (n && n.data instanceof Component) {
    names.unshift(String(n.data.getParamVal('name')));
    n = n.tParent;
  }
  return names.length ? names.join(' / ') + ' / ' : '';
};

// The report list ("L" and the position), then every project component with a numeric UId that is
// not a group or special ("C" and the UId).
WindowReportTemplate.prototype.componentItems = function () {
  var s = this.state, m = this.env.model();
  if (!m || !s.component) return [];
  var items = [], listed = [], P = WindowReportTemplate.pathOf;
  try { listed = JSON.parse(s.component.getParamVal('gui/componentsToReport') || '[]'); } catch (e) { listed = []; }
  (Array.isArray(listed) ? listed : []).forEach(function (entry, i) {
    var uid = String(entry && typeof entry === 'object' ? entry.UId : entry);
    var n = m.getComponentByUid(uid);
    var label = n && n.data ? P(n) + String(n.data.getParamVal('name')) : '#' + uid;
    items.push({ label: 'L' + (i + 1) + ' - ' + label, value: 'L' + (i + 1), uid: uid });
  });
  m.walkComponents(function (n) {
    var d = n.data, uid = String(d.UId), special = d.getParamVal('special');
    if (!ReportTemplates.UID.test(uid) || d.type === 'group' || (special !== undefined && special !== null && special !== '')) return;
    items.push({ label: '#' + uid + ' - ' + P(n) + String(d.getParamVal('name')), value: 'C' + uid, uid: uid });
  });
  return items;
};

WindowReportTemplate.prototype.previousMonth = function () {
  var d = this.env.now();
  var m = d.getMonth() === 0 ? 12 : d.getMonth(), y = d.getMonth() === 0 ? d.getFullYear() - 1 : d.getFullYear();
  return WindowReportTemplate.pad(m) + '/' + y;
};
