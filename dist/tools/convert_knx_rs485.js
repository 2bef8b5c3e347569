// The "Convert RS485 / KNX Wizard": the project's translation rules between KNX group telegrams and
// RS485 byte strings (rules key "knx_rs485"), edited in two w2ui grids with search, add and remove.
// w2ui grids are global by name: the window destroys its two in `destroy`.
var convert_knx_rs485 = (function () {
  'use strict';
  var NS = '.knxrs485';
  var KEY = 'knx_rs485';

  function str(v) { return v === undefined || v === null ? '' : String(v); }
  function translate(t) { return typeof window._D === 'function' ? window._D(t) : t; }
  function esc(t) { return window.pageUtils.escapeHtml(str(t)); }

  // The two tables: their rows' list, the new row's KNX type, the grid's name and the columns
  // [label, side, field].
  var TABLES = [
    { list: 'knxToRs485', type: 'Response', title: 'KNX to RS485', grid: 'knxRs485_knxToRs485', columns: [
      ['KNX Address', 'knxData', 'groupAddress'], ['Input Bytes (KNX)', 'knxData', 'bytes'], ['Output Bytes (RS485)', 'rs485Data', 'bytes']] },
    { list: 'rs485ToKnx', type: 'Write', title: 'RS485 to KNX', grid: 'knxRs485_rs485ToKnx', columns: [
      ['Input Bytes (RS485)', 'rs485Data', 'bytes'], ['KNX Address', 'knxData', 'groupAddress'], ['Output Bytes (KNX)', 'knxData', 'bytes']] }
  ];

  // A record's field for a column: "knxData_groupAddress" and the like.
  function fieldOf(c) { return c[1] + '_' + c[2]; }

  function gatewayId(model, v) {
    if (v === undefined || v === null || v === '') return null;
    return model.getGatewayByUid(v) ? v : null;
  }

  // The rules as the window edits them: every part present; a gateway id that no longer exists is null.
  function normalise(rules, model) {
    var r = rules && typeof rules === 'object' && !Array.isArray(rules) ? rules : {};
    var g = r.gateways && typeof r.gateways === 'object' ? r.gateways : {};
    var row = function (e, type) {
      e = e && typeof e === 'object' ? e : {};
      var k = e.knxData && typeof e.knxData === 'object' ? e.knxData : {};
      var s = e.rs485Data && typeof e.rs485Data === 'object' ? e.rs485Data : {};
      return { knxData: { type: str(k.type) || type, groupAddress: str(k.groupAddress), bytes: str(k.bytes) }, rs485Data: { bytes: str(s.bytes) } };
    };
    return {
      gateways: {
        knx: { gatewayId: gatewayId(model, g.knx && g.knx.gatewayId) },
        serialRs485: { gatewayId: gatewayId(model, g.serialRs485 && g.serialRs485.gatewayId) }
      },
      knxToRs485: (Array.isArray(r.knxToRs485) ? r.knxToRs485 : []).map(function (e) { return row(e, 'Response'); }),
      rs485ToKnx: (Array.isArray(r.rs485ToKnx) ? r.rs485ToKnx : []).map(function (e) { return row(e, 'Write'); })
    };
  }

  function newRow(type) { return { knxData: { type: type, groupAddress: '', bytes: '' }, rs485Data: { bytes: '' } }; }

  // A rule as a flat grid record, and back.
  function toRecord(recid, row) {
    return { recid: recid, type: row.knxData.type, knxData_groupAddress: row.knxData.groupAddress,
      knxData_bytes: row.knxData.bytes, rs485Data_bytes: row.rs485Data.bytes };
  }

  function fromRecord(rec) {
    return { knxData: { type: str(rec.type), groupAddress: str(rec.knxData_groupAddress), bytes: str(rec.knxData_bytes) },
      rs485Data: { bytes: str(rec.rs485Data_bytes) } };
  }

  // The window in `el`. env: {model}.
  function Wizard(el, env) {
    var $ = window.jQuery;
    this.$el = $(el);
    this.env = env;
    this.rules = normalise(env.model.Rules ? env.model.Rules[KEY] : undefined, env.model);
    this.nextId = 1;
    this.grids = [];
    var $root = $('<div class="knx-rs485"></div>');
    var gwRow = function (label, cls, protocol, current) {
      var $s = $('<select></select>').addClass(cls).append($('<option value=""></option>').text(translate('None')));
      env.model.getGatewaysByProtocol(protocol).forEach(function (g) {
        $s.append($('<option></option>').val(str(g.data.UId)).text(str(g.data.getName())));
      });
      $s.val(current === null ? '' : str(current));
      return $('<div class="form-row"></div>').append($('<label class="form-label"></label>').text(translate(label)), $s);
    };
    $root.append($('<div class="kr-gateways"></div>').append(
      gwRow('KNX Gateway', 'kr-knx-gateway', 'knx2', this.rules.gateways.knx.gatewayId),
      gwRow('RS485 Gateway', 'kr-rs485-gateway', 'serialRs485', this.rules.gateways.serialRs485.gatewayId)));
    TABLES.forEach(function (t, i) {
      // the search field sits above the grid: w2ui redraws its toolbar on every search
      var $search = $('<input type="search" class="kr-search">').attr('data-table', i).attr('placeholder', translate('Search'));
      $root.append($('<div class="kr-table"></div>').attr('data-table', i).append(
        $('<div class="kr-head"></div>').append($('<div class="kr-title"></div>').text(translate(t.title)), $search),
        '<div class="kr-grid"></div>'));
    });
    this.$el.empty().append($root);
    var self = this;
    TABLES.forEach(function (t, i) { self.grids.push(self.makeGrid(i)); });
    this.$el.on('input' + NS, '.kr-search', function () {
      self.search(Number($(this).attr('data-table')), this.value);
    });
    this.$el.on('change' + NS, '.kr-knx-gateway, .kr-rs485-gateway', function () {
      var v = $(this).val() || null;
      if ($(this).hasClass('kr-knx-gateway')) self.rules.gateways.knx.gatewayId = v;
      else self.rules.gateways.serialRs485.gatewayId = v;
    });
    // the window resized: the grids fill their boxes again
    var w = this.$el.closest('.k-window-content').data('kendoWindow');
    if (w && typeof w.bind === 'function') {
      this.kendo = w;
      this.onResize = function () { self.resize(); };
      w.bind('resize', this.onResize);
    }
  }

  // The grid of table i over its rules; a stale grid of the same name goes first.
  Wizard.prototype.makeGrid = function (i) {
    var $ = window.jQuery, self = this, t = TABLES[i];
    if (window.w2ui[t.grid]) window.w2ui[t.grid].destroy();
    var records = this.rules[t.list].map(function (row) { return toRecord(self.nextId++, row); });
    var columns = t.columns.map(function (c) {
      var field = fieldOf(c);
      return { field: field, text: esc(translate(c[0])), size: '33%', editable: { type: 'text' },
        render: function (rec) { return esc(rec[field]); } };
    });
    return this.$el.find('.kr-table[data-table="' + i + '"] .kr-grid').w2grid({
      name: t.grid,
      columns: columns,
      records: records,
      textSearch: 'contains',
      multiSelect: true,
      disableCVS: true,
      show: { toolbar: true, toolbarReload: false, toolbarColumns: false, toolbarSearch: false, toolbarInput: false,
        selectColumn: true, footer: false, lineNumbers: false },
      toolbar: {
        items: [{ type: 'button', id: 'kr-add', text: esc(translate('Add')), icon: 'w2ui-icon-plus' },
          { type: 'button', id: 'kr-remove', text: esc(translate('Remove')), icon: 'w2ui-icon-cross' }],
        onClick: function (event) {
          if (event.target === 'kr-add') self.add(i);
          else if (event.target === 'kr-remove') self.removeSelected(i);
        }
      },
      // the editor starts from the text itself (w2ui would strip what looks like markup)
      onEditField: function (event) { window.pageUtils.gridEditFromRecord(this, event); },
      // an edit goes into the record at once, so search and store see it
      onChange: function (event) {
        var grid = this;
        event.onComplete = function () {
          var rec = grid.get(event.recid);
          var field = grid.columns[event.column].field;
          if (!rec) return;
          rec[field] = str(event.value_new);
          if (rec.w2ui && rec.w2ui.changes) {
            delete rec.w2ui.changes[field];
            if ($.isEmptyObject(rec.w2ui.changes)) delete rec.w2ui.changes;
          }
        };
      }
    });
  };

  Wizard.prototype.search = function (i, text) {
    var grid = this.grids[i], q = str(text).trim();
    if (q === '') grid.searchReset();
    else grid.search('all', q);
  };

  // A new empty row at the end of table i, selected and in view.
  Wizard.prototype.add = function (i) {
    var grid = this.grids[i];
    var rec = toRecord(this.nextId++, newRow(TABLES[i].type));
    grid.add(rec);
    grid.selectNone();
    grid.select(rec.recid);
    if (typeof grid.scrollIntoView === 'function') grid.scrollIntoView(grid.get(rec.recid, true));
    return rec.recid;
  };

  // Removes every selected row of table i.
  Wizard.prototype.removeSelected = function (i) {
    var grid = this.grids[i];
    var picked = grid.getSelection();
    if (!picked.length) return 0;
    grid.selectNone();
    return grid.remove.apply(grid, picked);
  };

  // A cell still being edited keeps what was typed.
  Wizard.prototype.commitEdits = function () {
    this.grids.forEach(function (grid) {
      if (!grid.last.inEditMode) return;
      window.jQuery(grid.box).find('.w2ui-editable .w2ui-input').trigger('blur');
    });
  };

  Wizard.prototype.rows = function (i) {
    return this.grids[i].records.map(fromRecord);
  };

  // Writes the rules into the project.
  Wizard.prototype.store = function () {
    this.commitEdits();
    var self = this;
    TABLES.forEach(function (t, i) { self.rules[t.list] = self.rows(i); });
    if (!this.env.model.Rules || typeof this.env.model.Rules !== 'object') this.env.model.Rules = {};
    this.env.model.Rules[KEY] = JSON.parse(JSON.stringify(this.rules));
  };

  Wizard.prototype.resize = function () {
    this.grids.forEach(function (g) { g.resize(); });
  };

  Wizard.prototype.destroy = function () {
    if (this.kendo) this.kendo.unbind('resize', this.onResize);
    this.kendo = null;
    this.grids.forEach(function (g) { if (window.w2ui[g.name] === g) g.destroy(); });
    this.grids = [];
    this.$el.off(NS).empty();
  };

  function mount(el) {
    var $ = window.jQuery;
    var old = $(el).data('knxRs485');
    if (old) old.destroy();
    var w = new Wizard(el, { model: window.zelManager });
    $(el).data('knxRs485', w);
    return w;
  }

  return { normalise: normalise, Wizard: Wizard, mount: mount, TABLES: TABLES };
})();
