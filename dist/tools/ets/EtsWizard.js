// EtsWizard: the "Import ETS project Wizard" window: reads an ETS project, edits the import rules,
// shows the recognised groups and devices and creates (or updates) the project's KNX components.
var EtsWizard = (function () {
  'use strict';

  var NS = '.etswizard';
  var STEP_COUNT = 7;
  function stepTitles() {
    return [translate('Select the ets project file to import'), translate('Rules'), translate('Complete import'),
      translate('Advanced rules'), translate('Ignore groups rules'), translate('Ignore components rules'), translate('Manage project')];
  }
  function ruleWindows() {
    return [['actuator_text', translate('Actuator rules')], ['white_light_text', translate('Light rules')],
      ['shutter_text', translate('Shutter rules')], ['rgb_light_text', translate('Rgb light rules')],
      ['clima_thermostat_text', translate('Clima thermostat rules')]];
  }
  var DEFAULT_RULES = 'rules/knx_import_rules.json';
  var STORAGE_RULES = 'knx_wizard/rules.json';
  var IGNORE_EMPTY_KEY = 'knx_import_ignore_empty_groups';
  // The last import's type choices, kept in the page's temporary storage for KEEP_DAYS days (0: never
  // kept, -1: always).
  var LAST_IMPORT_KEY = 'last_imported_ets_';
  var KEEP_DAYS = 7;
  var DAY_MS = 86400000;
  var FILTER = 'KNX projects (*.knxproj *.knxprojarchive)';
  var ADDRESS_INPUT = /^[0-9/]*$/;
  // the device grid of the manage step (w2ui grids are global by name)
  var GRID = 'etsDevices';

  function translate(t) { return typeof window._D === 'function' ? window._D(t) : t; }
  function str(v) { return v === undefined || v === null ? '' : String(v); }
  function esc(t) { return window.pageUtils.escapeHtml(str(t)); }
  function unique(list, key) {
    var seen = {};
    return list.filter(function (x) { var k = key(x); if (seen[k]) return false; seen[k] = true; return true; });
  }

  // ---- rules storage --------------------------------------------------------------------------

  function storageFile() { return str(window.QT.getStoragePath()) + STORAGE_RULES; }
  function projectRules() { var m = window.zelManager; if (!m.Rules || typeof m.Rules !== 'object') m.Rules = {}; return m.Rules; }

  function parseJson(text) {
    try { return text ? JSON.parse(text) : null; } catch (e) { return null; }
  }

  function fetchDefaults() {
    return new Promise(function (resolve) {
      window.jQuery.ajax({ url: './' + DEFAULT_RULES, dataType: 'text', cache: false })
        .done(function (t) { resolve(parseJson(t)); }).fail(function () { resolve(null); });
    });
  }

  // ---- the wizard ---------------------------------------------------------------------------------

  function Wizard(root, options) {
    this.root = root;
    this.$ = window.jQuery;
    this.$root = this.$(root);
    this.options = options || {};
    this.step = 0;
    this.project = null;      // {id, name, tree}
    this.path = '';
    this.rules = null;
    this.tables = null;       // editable lists with their ticks
    this.words = false;
    this.tree = null;         // the tree after the recognition passes
    this.selectedRange = null;
    this.status = [];
    this.defaults = null;
    this.choices = {};        // device id -> the type the user chose
  }

  Wizard.prototype.kendoWindow = function () {
    var $w = this.$root.closest('.k-window-content');
    return $w.length ? $w.data('kendoWindow') : undefined;
  };

  Wizard.prototype.start = function () {
    var self = this;
    var $ = this.$;
    this.$root.addClass('ets-wizard').empty().append(
      '<div class="ets-head"><h3 class="ets-title"></h3></div>' +
      '<div class="ets-body"></div>' +
      '<div class="ets-foot"><span class="ets-count"></span><span class="ets-foot-left">' +
      '<button type="button" class="k-button ets-load-rules"></button><button type="button" class="k-button ets-reset-rules"></button>' +
      '<button type="button" class="k-button ets-export-rules"></button></span>' +
      '<span class="ets-foot-right"><button type="button" class="k-button ets-prev"></button>' +
      '<button type="button" class="k-button k-primary ets-next"></button></span></div>');
    this.$root.find('.ets-load-rules').text(translate('Load rules'));
    this.$root.find('.ets-reset-rules').text(translate('Reset rules'));
    this.$root.find('.ets-export-rules').text(translate('Export rules'));
    this.$root.find('.ets-prev').text(translate('Previous'));
    this.$root.on('click' + NS, '.ets-prev', function () { self.go(self.step - 1); });
    this.$root.on('click' + NS, '.ets-next', function () {
      if ($(this).prop('disabled')) return;
      if (self.step === 6) self.create();
      else self.go(self.step + 1);
    });
    this.$root.on('click' + NS, '.ets-load-rules', function () { self.loadRulesFile(); });
    this.$root.on('click' + NS, '.ets-reset-rules', function () { self.resetRules(); });
    this.$root.on('click' + NS, '.ets-export-rules', function () { self.exportRules(); });
    var w = this.kendoWindow();
    if (w) {
      w.bind('close', function () { self.destroy(); });
      this.onResize = function () { if (self.grid) self.grid.resize(); };
      w.bind('resize', this.onResize);
      // a closed wizard leaves nothing behind; the menu opens a fresh one
      w.bind('deactivate', function () { w.destroy(); });
    }
    return fetchDefaults().then(function (d) {
      self.defaults = d;
      self.loadRules();
      self.render();
      var last = str(projectRules()['ets-path']);
      if (last) {
        self.say(translate('Recent imported project found!'));
        self.readProject(last);
      }
      return self;
    });
  };

  Wizard.prototype.destroy = function () {
    var w = this.kendoWindow();
    if (w && this.onResize) w.unbind('resize', this.onResize);
    this.$root.off(NS).find('*').off(NS);
    this.destroyTrees();
    this.destroyGrid();
    this.$root.find('.ets-rules-dialog').remove();
    this.$('.ets-rules-dialog').each(function () { try { window.jQuery(this).dialog('destroy'); } catch (e) { /* gone */ } }).remove();
  };

  Wizard.prototype.destroyGrid = function () {
    if (this.grid && window.w2ui[GRID] === this.grid) this.grid.destroy();
    this.grid = null;
  };

  Wizard.prototype.destroyTrees = function () {
    var $ = this.$;
    this.$root.find('.ets-tree').each(function () { if ($(this).jstree(true)) $(this).jstree('destroy'); });
  };

  Wizard.prototype.say = function (text, extra) {
    this.status.push({ text: text, extra: str(extra) });
    if (this.step === 0) this.render();
  };

  // ---- rules --------------------------------------------------------------------------------------

  Wizard.prototype.setRules = function (doc, origin) {
    this.rules = window.EtsProject.rules(doc, this.defaults || {});
    var r = this.rules;
    var text = function (x) { return typeof x === 'object' && x ? str(x.text !== undefined ? x.text : x.Text) : str(x); };
    this.tables = {
      feedback: r.feedback_text.filter(function (x) { return x && typeof x === 'object'; })
        .map(function (x) { return { Command: str(x.Command), Text: str(x.Text), ticked: x.ticked !== false }; }),
      skip: r.skip_groups.map(function (x) { return { text: text(x), ticked: true }; }).filter(function (x) { return x.text; }),
      ignore: r.ignore_text.map(function (x) { return { text: text(x), ticked: true }; }).filter(function (x) { return x.text; })
    };
    if (origin) this.say(origin);
  };

  Wizard.prototype.loadRules = function () {
    var fromProject = projectRules().ets;
    if (fromProject && typeof fromProject === 'object') return this.setRules(fromProject, translate('Project rules loaded!'));
    var stored = parseJson(str(window.QT.readAbsoluteFile(storageFile())));
    if (stored) return this.setRules(stored, translate('Custom rules loaded!'));
    if (this.defaults) return this.setRules(this.defaults);
    this.rules = null;
    this.say(translate('No rules found!'));
  };

  Wizard.prototype.loadRulesFile = function () {
    var self = this;
    Promise.resolve(window.QT.getOpenFileName(translate('Load rules'), '', 'JSON (*.json)')).then(function (path) {
      if (!path) return;
      var doc = parseJson(str(window.QT.readAbsoluteFile(String(path))));
      if (!doc) { self.alert(translate('No rules found!')); return; }
      self.setRules(doc, translate('Custom rules loaded!'));
      self.refresh();
    });
  };

  Wizard.prototype.resetRules = function () {
    window.QT.deleteAbsoluteFile(storageFile());
    delete projectRules().ets;
    this.setRules(this.defaults || {});
    this.refresh();
  };

  // The rules as saved: ticked entries of the three lists, without repeats.
  Wizard.prototype.savedRules = function () {
    var r = JSON.parse(JSON.stringify(this.rules));
    var t = this.tables;
    r.feedback_text = unique(t.feedback.filter(function (x) { return x.ticked; }), function (x) { return x.Command + '\u0000' + x.Text; })
      .map(function (x) { return { Text: x.Text, Command: x.Command }; });
    r.skip_groups = unique(t.skip.filter(function (x) { return x.ticked; }).map(function (x) { return x.text; }), String);
    r.ignore_text = unique(t.ignore.filter(function (x) { return x.ticked; }).map(function (x) { return x.text; }), String);
    r.version = window.EtsProject.RULES_VERSION;
    return r;
  };

  Wizard.prototype.exportRules = function () {
    var self = this;
    if (!this.rules) return;
    Promise.resolve(window.QT.getSaveFileName(translate('Export rules'), 'knx_import_rules.json', 'JSON (*.json)')).then(function (path) {
      if (path) window.QT.writeAbsoluteFile(String(path), JSON.stringify(self.savedRules(), null, 2));
    });
  };

  // The rules for the passes: the editable lists as they stand.
  Wizard.prototype.workingRules = function () {
    var r = this.savedRules();
    r.feedback_text = this.tables.feedback.map(function (x) { return { Text: x.Text, Command: x.Command, ticked: x.ticked }; });
    r.skip_groups = this.tables.skip.map(function (x) { return { text: x.text, ticked: x.ticked }; });
    r.ignore_text = this.tables.ignore.map(function (x) { return { text: x.text, ticked: x.ticked }; });
    return r;
  };

  // ---- reading ------------------------------------------------------------------------------------

  Wizard.prototype.pick = function () {
    var self = this;
    return Promise.resolve(window.QT.getOpenFileName(translate('Select the ets project file to import'), '', FILTER)).then(function (path) {
      if (path) self.readProject(String(path));
    });
  };

  Wizard.prototype.readProject = function (path) {
    this.say(translate('Reading project...'));
    this.project = null;
    try {
      var language = str(window.jQuery('html').attr('lang') || 'en');
      this.project = window.EtsProject.read(path, {
        fileList: function (p) { return window.QT.ETSProject_fileList(p); },
        readFile: function (p, e) { return window.QT.ETSProject_readFile(p, e); },
        refusal: function (p, e) { return window.QT.ETSProject_refusal(p, e); },
        language: language
      });
      this.path = path;
      this.choices = lastChoices(this.project.id, this.options.now ? this.options.now() : Date.now());
      this.say(translate('Project imported successfully!'));
      var w = this.kendoWindow();
      if (w) w.title(translate('Import ETS project Wizard') + ' - ' + this.project.name);
    } catch (e) {
      console.error('ETS import: reading ' + path + ' failed', e);
      var text = translate('An error occurred while importing the knx project!');
      if (e && e.userText === window.EtsProject.UNREADABLE) text = translate('Cannot read the project file!');
      else if (e && e.userText) text = translate(e.userText);
      if (e && e.userArg !== undefined) text = text.replace('{0}', e.userArg);
      this.alert(text);
    }
    this.render();
  };

  Wizard.prototype.alert = function (text) {
    if (typeof window.zelAlert === 'function') window.zelAlert(text);
    else window.alert(text);
  };

  Wizard.prototype.templateNames = function () {
    return window.EtsCreation.templates().map(function (t) { return t.name; });
  };

  // The recognition passes on a fresh copy of the tree that was read.
  Wizard.prototype.recognise = function () {
    var tree = window.EtsProject.clone(this.project.tree);
    var rules = this.workingRules();
    var opts = { templates: this.templateNames(), words: this.words };
    window.EtsProject.componentRulesPass(tree, rules, opts);
    window.EtsProject.feedbackPass(tree, rules, opts);
    var choices = this.choices || {};
    window.EtsProject.devices(tree).forEach(function (d) {
      var c = d.id && Object.prototype.hasOwnProperty.call(choices, d.id) ? choices[d.id] : undefined;
      if (c && window.EtsProject.TYPES.some(function (t) { return t.value === c; })) {
        d.component_type = c;
        if ((c === 'info' || c === 'info-color' || c === 'info-text') && !d.feedback_addr) d.feedback_addr = d.address;
      }
      window.EtsProject.fillSlots(d);
    });
    this.tree = tree;
  };

  Wizard.prototype.ignoreEmpty = function () {
    var v = window.localStorage.getItem(IGNORE_EMPTY_KEY);
    return v === null ? true : v === 'enabled';
  };
  Wizard.prototype.setIgnoreEmpty = function (on) { window.localStorage.setItem(IGNORE_EMPTY_KEY, on ? 'enabled' : 'disabled'); };

  // ---- steps --------------------------------------------------------------------------------------

  Wizard.prototype.go = function (step) {
    if (step < 0 || step > 6) return;
    if (step > 0 && (!this.project || !this.rules)) return;
    if (step === 2 || step >= 4) {
      if (step >= 4) this.words = true;
      this.recognise();
    }
    this.step = step;
    this.render();
  };

  Wizard.prototype.refresh = function () { this.render(); };

  Wizard.prototype.render = function () {
    var $ = this.$;
    this.destroyTrees();
    this.destroyGrid();
    var $body = this.$root.find('.ets-body').empty();
    this.$root.find('.ets-title').text(stepTitles()[this.step]);
    this.$root.find('.ets-count').text(translate('Step') + ' ' + (this.step + 1) + ' ' + translate('of') + ' ' + STEP_COUNT);
    this.$root.find('.ets-load-rules, .ets-reset-rules').toggle(this.step === 0);
    this.$root.find('.ets-prev').prop('disabled', this.step === 0);
    var next = this.step === 2 ? translate('Advanced mode') : this.step === 6 ? translate('Create') : translate('Next');
    this.$root.find('.ets-next').text(next).prop('disabled', !this.project || !this.rules);
    this['step' + this.step]($body);
  };

  Wizard.prototype.step0 = function ($body) {
    var self = this;
    var $ = this.$;
    $('<button type="button" class="k-button ets-load-project"></button>').text(translate('Load ets project'))
      .on('click' + NS, function () { self.pick(); }).appendTo($body);
    var $lines = $('<div class="ets-status"></div>').appendTo($body);
    this.status.forEach(function (s) { $('<div class="ets-status-line"></div>').text(s.text).appendTo($lines); });
    if (this.project) {
      $('<div class="ets-status-line ets-project-id"></div>').text(translate('Project ID: ') + this.project.id).appendTo($lines);
      $('<div class="ets-status-line ets-project-name"></div>').text(translate('Project Name: ') + this.project.name).appendTo($lines);
    }
  };

  Wizard.prototype.step1 = function ($body) {
    var self = this;
    var $ = this.$;
    var $list = $('<div class="ets-rule-buttons"></div>').appendTo($body);
    ruleWindows().forEach(function (r) {
      var $row = $('<div class="ets-rule-row"></div>').appendTo($list);
      $('<span class="ets-rule-name"></span>').text(r[1]).appendTo($row);
      $('<button type="button" class="k-button ets-rule-edit"></button>').attr('data-list', r[0]).text(translate('Edit'))
        .on('click' + NS, function () { self.editRules(r[0], r[1]); }).appendTo($row);
    });
  };

  // A rules window: one "Write" and one "Feedback" field per part, kept in the list's first object.
  Wizard.prototype.editRules = function (key, title) {
    var $ = this.$;
    var spec = window.EtsProject.LISTS.filter(function (l) { return l.key === key; })[0];
    var list = this.rules[key];
    if (!list.length || typeof list[0] !== 'object' || !list[0]) list[0] = {};
    var words = list[0];
    this.setIgnoreEmpty(false);
    var $d = $('<div class="ets-rules-dialog"></div>');
    var $t = $('<table class="ets-parts"><thead><tr><th></th><th></th><th></th></tr></thead><tbody></tbody></table>').appendTo($d);
    $t.find('th').eq(1).text(translate('Write'));
    $t.find('th').eq(2).text(translate('Feedback'));
    spec.parts.forEach(function (p) {
      var $tr = $('<tr></tr>').appendTo($t.find('tbody'));
      var required = (spec.required || []).indexOf(p[0]) >= 0;
      $('<td class="ets-part-label"></td>').text(translate(p[0]) + (required ? ' *' : '')).appendTo($tr);
      [p[1], p[2]].forEach(function (k) {
        $('<input type="text" class="ets-part-word">').attr('data-key', k).val(str(words[k]))
          .on('input' + NS, function () {
            var v = $(this).val();
            if (v) words[k] = v; else delete words[k];
          }).appendTo($('<td></td>').appendTo($tr));
      });
    });
    $('body').append($d);
    $d.dialog({ modal: true, width: 560, maxHeight: 520, title: translate(title), buttons: [{ text: translate('Close'), click: function () { $d.dialog('close'); } }],
      close: function () { $d.find('*').off(NS); $d.dialog('destroy').remove(); } });
    Window.raiseDialog($d);
  };

  // A jsTree of ranges; names enter as text.
  Wizard.prototype.rangeTree = function ($host, tree, opts) {
    var $ = this.$;
    var node = function (r, path) {
      var id = r.id || path;
      var n = { id: 'ets-r-' + id.replace(/[^A-Za-z0-9_-]/g, '_'), text: esc(r.text), state: { opened: true },
        data: { id: r.id }, children: (r.items || []).map(function (c, i) { return node(c, path + '-' + i); }) };
      return n;
    };
    var data = (tree.items || []).map(function (r, i) { return node(r, 'r' + i); });
    var $tree = $('<div class="ets-tree"></div>').appendTo($host);
    $tree.jstree({ core: { data: data, multiple: !!opts.checkbox, themes: { name: 'default', icons: false } },
      plugins: opts.checkbox ? ['checkbox', 'search'] : ['search'], checkbox: { three_state: true },
      search: { show_only_matches: true, show_only_matches_children: true } });
    return $tree;
  };

  Wizard.prototype.step2 = function ($body) {
    var self = this;
    var $ = this.$;
    var shown = window.EtsProject.filtered(this.tree, this.workingRules());
    var $bar = $('<div class="ets-bar"></div>').appendTo($body);
    var $search = $('<input type="text" class="ets-search">').attr('placeholder', translate('Search')).appendTo($bar);
    $('<button type="button" class="k-button ets-select-all"></button>').text(translate('Select all')).appendTo($bar);
    $('<button type="button" class="k-button ets-deselect-all"></button>').text(translate('Deselect all')).appendTo($bar);
    $('<button type="button" class="k-button k-primary ets-create-project"></button>').text(translate('Create project')).appendTo($bar);
    var $checks = $('<div class="ets-checks"></div>').appendTo($body);
    [['ets-remove-unused', 'Remove unused components'], ['ets-lock-names', 'Lock components name']].forEach(function (c) {
      var $l = $('<label class="ets-check"></label>').appendTo($checks);
      $('<input type="checkbox">').addClass(c[0]).prop('checked', self[c[0]] !== false).on('change' + NS, function () {
        self[c[0]] = $(this).prop('checked');
      }).appendTo($l);
      $('<span></span>').text(translate(c[1])).appendTo($l);
    });
    var $tree = this.rangeTree($('<div class="ets-tree-host"></div>').appendTo($body), shown, { checkbox: true });
    $tree.on('ready.jstree', function () { $tree.jstree('check_all'); });
    var timer;
    $search.on('input' + NS, function () {
      clearTimeout(timer);
      var v = $(this).val();
      timer = setTimeout(function () { $tree.jstree('search', v); }, 150);
    });
    $bar.on('click' + NS, '.ets-select-all', function () { $tree.jstree('check_all'); });
    $bar.on('click' + NS, '.ets-deselect-all', function () { $tree.jstree('uncheck_all'); });
    $bar.on('click' + NS, '.ets-create-project', function () {
      var t = $tree.jstree(true);
      var ids = t.get_checked(true).concat(t.get_undetermined ? t.get_undetermined(true) : [])
        .map(function (n) { return n && n.data ? n.data.id : ''; }).filter(Boolean);
      self.create({ ticked: ids });
    });
  };

  // A list of words with a tick each and a field that adds one (Enter).
  Wizard.prototype.wordList = function ($body, rows, cols) {
    var $ = this.$;
    var self = this;
    var $t = $('<table class="ets-list"><thead><tr><th></th></tr></thead><tbody></tbody></table>').appendTo($body);
    cols.forEach(function (c) { $('<th></th>').text(translate(c.label)).appendTo($t.find('thead tr')); });
    rows.forEach(function (row) {
      var $tr = $('<tr></tr>').appendTo($t.find('tbody'));
      $('<input type="checkbox" class="ets-tick">').prop('checked', row.ticked).on('change' + NS, function () {
        row.ticked = $(this).prop('checked');
      }).appendTo($('<td></td>').appendTo($tr));
      cols.forEach(function (c) { $('<td></td>').text(row[c.key]).appendTo($tr); });
    });
    var $add = $('<div class="ets-add"></div>').appendTo($body);
    var inputs = cols.map(function (c) {
      return $('<input type="text" class="ets-add-field">').attr('data-key', c.key).attr('placeholder', translate(c.label)).appendTo($add);
    });
    $add.on('keydown' + NS, 'input', function (e) {
      if (e.key !== 'Enter') return;
      var row = { ticked: true };
      cols.forEach(function (c, i) { row[c.key] = str(inputs[i].val()).trim(); });
      if (!cols.some(function (c) { return row[c.key]; })) return;
      rows.push(row);
      self.render();
      self.$root.find('.ets-add-field').first().trigger('focus');
    });
  };

  Wizard.prototype.step3 = function ($body) {
    this.wordList($body, this.tables.feedback, [{ key: 'Command', label: 'Command words' }, { key: 'Text', label: 'Feedback words' }]);
  };

  Wizard.prototype.step4 = function ($body) {
    var self = this;
    var $ = this.$;
    var $l = $('<label class="ets-check"></label>').appendTo($body);
    $('<input type="checkbox" class="ets-ignore-empty">').prop('checked', this.ignoreEmpty()).on('change' + NS, function () {
      self.setIgnoreEmpty($(this).prop('checked'));
    }).appendTo($l);
    $('<span></span>').text(translate('Ignore empty groups.')).appendTo($l);
    this.wordList($body, this.tables.skip, [{ key: 'text', label: 'Group names' }]);
  };

  Wizard.prototype.step5 = function ($body) {
    this.wordList($body, this.tables.ignore, [{ key: 'text', label: 'Words' }]);
  };

  // ---- manage project -----------------------------------------------------------------------------

  Wizard.prototype.step6 = function ($body) {
    var self = this;
    var $ = this.$;
    if (this.filters === undefined) this.filters = true;
    var $bar = $('<div class="ets-bar"></div>').appendTo($body);
    [['ets-filters', 'Filters', 'filters'], ['ets-undefined-only', 'Display undefined only', 'undefinedOnly']].forEach(function (c) {
      var $l = $('<label class="ets-check"></label>').appendTo($bar);
      $('<input type="checkbox">').addClass(c[0]).prop('checked', !!self[c[2]]).on('change' + NS, function () {
        self[c[2]] = $(this).prop('checked');
        self.render();
      }).appendTo($l);
      $('<span></span>').text(translate(c[1])).appendTo($l);
    });
    $('<button type="button" class="k-button ets-copy-fb"></button>').text(translate('Copy cmd to fb')).appendTo($bar);
    $('<button type="button" class="k-button ets-select-rows"></button>').text(translate('Select all')).appendTo($bar);
    var $type = $('<select class="ets-type-all"></select>').appendTo($bar);
    $('<option value=""></option>').text(translate('Change type for all selection')).appendTo($type);
    window.EtsProject.TYPES.forEach(function (t) { $('<option></option>').attr('value', t.value).text(translate(t.label)).appendTo($type); });
    $('<button type="button" class="k-button ets-create-selected"></button>').text(translate('Create selected items')).appendTo($bar);

    var $split = $('<div class="ets-split"></div>').appendTo($body);
    var shown = this.shownTree();
    var $tree = this.rangeTree($('<div class="ets-tree-host ets-ranges"></div>').appendTo($split), shown, {});
    var $grid = $('<div class="ets-grid"></div>').appendTo($split);
    this.makeGrid($grid);
    var byKey = {};
    window.EtsProject.eachRange(shown, function (r) { byKey[r.id] = r; });
    $tree.on('select_node.jstree', function (e, data) {
      self.selectedRange = data.node.data ? data.node.data.id : null;
      self.renderGrid(byKey[self.selectedRange]);
    });
    $tree.on('ready.jstree', function () {
      var first = self.selectedRange && byKey[self.selectedRange] ? self.selectedRange : null;
      if (!first) window.EtsProject.eachRange(shown, function (r) { if (!first && r.devices) first = r.id; });
      var n = first ? $tree.jstree(true).get_json('#', { flat: true }).filter(function (x) { return x.data && x.data.id === first; })[0] : null;
      if (n) $tree.jstree('select_node', n.id);
    });
    $bar.on('click' + NS, '.ets-copy-fb', function () {
      self.selectedRows().forEach(function (d) {
        if (!str(d.feedback_addr).trim() && str(d.write_addr).length > 2) d.feedback_addr = d.write_addr;
      });
      self.fillGrid();
    });
    $bar.on('click' + NS, '.ets-select-rows', function () { if (self.grid) self.grid.selectAll(); });
    $bar.on('change' + NS, '.ets-type-all', function () {
      var v = $(this).val();
      if (!v) return;
      self.selectedRows().forEach(function (d) { self.setType(d, v); });
      $(this).val('');
      self.fillGrid();
    });
    $bar.on('click' + NS, '.ets-create-selected', function () { self.createSelected(); });
  };

  Wizard.prototype.shownTree = function () {
    var shown = this.filters ? window.EtsProject.filtered(this.tree, this.workingRules()) : this.tree;
    return shown;
  };

  // The row of the wizard's tree behind a shown row (matched by text, address, size and function).
  Wizard.prototype.rowOf = function (d) {
    return window.EtsProject.devices(this.tree).filter(function (x) {
      return x.description === d.description && x.address === d.address && x.bits === d.bits && x['function'] === d['function'];
    })[0] || d;
  };

  Wizard.prototype.setType = function (d, value) {
    var row = this.rowOf(d);
    row.component_type = value;
    if (row.id) this.choices[row.id] = value;
    if ((value === 'info' || value === 'info-color' || value === 'info-text') && !row.feedback_addr) row.feedback_addr = row.address;
    window.EtsProject.fillSlots(row);
  };

  // The rows ticked in the grid, as rows of the wizard's tree.
  Wizard.prototype.selectedRows = function () {
    var self = this;
    if (!this.grid) return [];
    return this.grid.getSelection().map(function (recid) { return self.gridRows[Number(recid)]; })
      .filter(Boolean).map(function (d) { return self.rowOf(d); });
  };

  function typeLabel(value) {
    var t = window.EtsProject.TYPES.filter(function (x) { return x.value === value; })[0];
    return t ? translate(t.label) : str(value);
  }

  // The device grid: "Description", "KNX Addr" ("cmd" and "fb", edited in place), "Function" and
  // "Component" (a type list); texts from the project are escaped, since w2ui shows cell text as markup.
  Wizard.prototype.makeGrid = function ($grid) {
    var self = this;
    if (window.w2ui[GRID]) window.w2ui[GRID].destroy();
    this.gridRows = [];
    var text = function (field) { return function (rec) { return esc(rec[field]); }; };
    var address = { type: 'text' };
    var types = window.EtsProject.TYPES.map(function (t) { return { id: t.value, text: esc(translate(t.label)) }; });
    this.grid = $grid.w2grid({
      name: GRID,
      multiSelect: true,
      disableCVS: true,
      show: { selectColumn: true, footer: false, toolbar: false, lineNumbers: false },
      // a master group shows its column's own header; the last group's empty text keeps w2ui from
      // adding a group of its own past the last column (which it cannot draw)
      columnGroups: [{ text: '', span: 1, master: true }, { text: esc(translate('KNX Addr')), span: 2 },
        { text: '', span: 1, master: true }, { text: '', span: 1, master: true }],
      columns: [
        { field: 'description', text: esc(translate('Description')), size: '30%', render: text('description') },
        { field: 'write_addr', text: esc(translate('cmd')), size: '13%', editable: address, render: text('write_addr') },
        { field: 'feedback_addr', text: esc(translate('fb')), size: '13%', editable: address, render: text('feedback_addr') },
        { field: 'function', text: esc(translate('Function')), size: '24%',
          render: function (rec) { return esc(str(rec['function']).split('\n').join(' \u00b7 ')); },
          title: function (rec) { return esc(rec['function']); } },
        { field: 'component_type', text: esc(translate('Component')), size: '20%', editable: { type: 'select', items: types },
          render: function (rec) { return esc(typeLabel(rec.component_type)); } }
      ],
      records: [],
      // the editor starts from the text itself; an address field shows while typing whether it is one
      onEditField: function (event) {
        window.pageUtils.gridEditFromRecord(this, event);
        var field = this.columns[event.column].field;
        if (field !== 'write_addr' && field !== 'feedback_addr') return;
        event.onComplete = function (e) {
          window.jQuery(e.input).on('input' + NS, function () { window.jQuery(this).toggleClass('ets-invalid', !ADDRESS_INPUT.test(this.value)); });
        };
      },
      // an address that is not one is refused; a type goes through setType
      onChange: function (event) {
        var grid = this;
        var field = grid.columns[event.column].field;
        var row = self.gridRows[Number(event.recid)];
        var value = str(event.value_new);
        if (!row) return;
        if ((field === 'write_addr' || field === 'feedback_addr') && !ADDRESS_INPUT.test(value)) {
          event.preventDefault();
          return;
        }
        event.onComplete = function () {
          if (field === 'component_type') self.setType(row, value);
          else row[field] = value;
          self.fillGrid();
        };
      }
    });
  };

  // The grid's records from the rows shown, the selection kept.
  Wizard.prototype.fillGrid = function () {
    var grid = this.grid;
    if (!grid) return;
    var picked = grid.getSelection();
    grid.selectNone();
    grid.records = this.gridRows.map(function (d, i) {
      return { recid: i, description: str(d.description), write_addr: str(d.write_addr), feedback_addr: str(d.feedback_addr),
        'function': str(d['function']), component_type: str(d.component_type) };
    });
    grid.total = grid.records.length;
    grid.refresh();
    if (picked.length) grid.select.apply(grid, picked);
  };

  // The devices of the range selected in the tree.
  Wizard.prototype.renderGrid = function (range) {
    var self = this;
    var rows = range && range.devices ? range.devices.map(function (d) { return self.rowOf(d); }) : [];
    if (this.undefinedOnly) rows = rows.filter(function (d) { return d.component_type === 'undefined'; });
    this.gridRows = rows;
    if (this.grid) this.grid.selectNone();
    this.fillGrid();
  };

  // ---- creation -----------------------------------------------------------------------------------

  Wizard.prototype.saveRules = function () {
    var saved = this.savedRules();
    window.QT.writeAbsoluteFile(storageFile(), JSON.stringify(saved, null, 2));
    var pr = projectRules();
    pr.ets = saved;
    pr['ets-path'] = this.path;
    return saved;
  };

  Wizard.prototype.creationOptions = function (extra) {
    return Object.assign({ projectId: this.project.id, removeUnused: this['ets-remove-unused'] !== false,
      lockNames: this['ets-lock-names'] !== false, ignoreEmpty: this.ignoreEmpty(), syncNames: false }, extra || {});
  };

  Wizard.prototype.create = function (extra) {
    var self = this;
    if (!this.project || !this.rules) return Promise.resolve();
    if (!this.tree) this.recognise();
    var saved = this.saveRules();
    var tree = this.filters === false ? this.tree : window.EtsProject.filtered(this.tree, this.workingRules());
    var options = this.creationOptions(extra);
    this.$root.find('.ets-next, .ets-create-project').prop('disabled', true);
    return window.EtsCreation.prepare(saved).then(function () {
      try {
        window.EtsCreation.create(tree, saved, options);
      } catch (e) {
        console.error('ETS import: creation failed', e);
      }
      keepChoices(self.project.id, self.choices, self.options.now ? self.options.now() : Date.now());
      self.close();
    });
  };

  // The selected rows of the grid as single components under the selected component (or the root).
  Wizard.prototype.createSelected = function () {
    var self = this;
    var rows = this.selectedRows();
    if (!rows.length) return Promise.resolve();
    var sel = window.zelManager.getSelectComponent ? window.zelManager.getSelectComponent() : null;
    var parent = sel && sel.data && sel.data.getType() === 'group' ? sel : window.zelManager.getComponentsRoot();
    var saved = this.saveRules();
    return window.EtsCreation.prepare(saved).then(function () {
      try {
        var c = new window.EtsCreation.Creation(self.creationOptions());
        rows.forEach(function (d) {
          if (d.component_type && d.component_type !== 'undefined' && d.description) c.single(d, parent);
        });
      } catch (e) {
        console.error('ETS import: creation failed', e);
      }
    });
  };

  Wizard.prototype.close = function () {
    this.project = null;
    this.tree = null;
    var w = this.kendoWindow();
    if (w) w.close();
    else this.destroy();
  };

  function storage() {
    try { return window.sessionStorage; } catch (e) { return null; }
  }

  function keepChoices(projectId, choices, now) {
    var st = storage();
    if (!st || !projectId || KEEP_DAYS === 0) return;
    try { st.setItem(LAST_IMPORT_KEY + projectId, JSON.stringify({ time: now, choices: choices || {} })); } catch (e) {
      console.warn('ETS import: the import state is not kept: ' + (e && e.message));
    }
  }

  // The kept choices of the project's last import, while the keep period lasts.
  function lastChoices(projectId, now) {
    var st = storage();
    if (!st || !projectId || KEEP_DAYS === 0) return {};
    var kept;
    try { kept = JSON.parse(st.getItem(LAST_IMPORT_KEY + projectId) || 'null'); } catch (e) { kept = null; }
    if (!kept || typeof kept !== 'object' || !kept.choices || typeof kept.choices !== 'object') return {};
    if (KEEP_DAYS > 0 && !(Number(kept.time) >= now - KEEP_DAYS * DAY_MS)) {
      st.removeItem(LAST_IMPORT_KEY + projectId);
      return {};
    }
    var out = {};
    Object.keys(kept.choices).forEach(function (k) { if (typeof kept.choices[k] === 'string') out[k] = kept.choices[k]; });
    return out;
  }

  function open(root, options) {
    var w = new Wizard(root, options);
    w.start();
    return w;
  }

  return { open: open, Wizard: Wizard, LAST_IMPORT_KEY: LAST_IMPORT_KEY, KEEP_DAYS: KEEP_DAYS };
})();
