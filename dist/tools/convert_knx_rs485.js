// The "Convert RS485 / KNX Wizard": the project's translation rules between KNX group telegrams and
// RS485 byte strings (rules key "knx_rs485"), edited in two tables with search, add and remove.
var convert_knx_rs485 = (function () {
  'use strict';
  var NS = '.knxrs485';
  var KEY = 'knx_rs485';

  function str(v) { return v === undefined || v === null ? '' : String(v); }
  function translate(t) { return typeof window._D === 'function' ? window._D(t) : t; }

  // The two tables: their rows' list, the new row's KNX type and the columns [label, side, field].
  var TABLES = [
    { list: 'knxToRs485', type: 'Response', title: 'KNX to RS485', columns: [
      ['KNX Address', 'knxData', 'groupAddress'], ['Input Bytes (KNX)', 'knxData', 'bytes'], ['Output Bytes (RS485)', 'rs485Data', 'bytes']] },
    { list: 'rs485ToKnx', type: 'Write', title: 'RS485 to KNX', columns: [
      ['Input Bytes (RS485)', 'rs485Data', 'bytes'], ['KNX Address', 'knxData', 'groupAddress'], ['Output Bytes (KNX)', 'knxData', 'bytes']] }
  ];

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

  // The window in `el`. env: {model}.
  function Wizard(el, env) {
    var $ = window.jQuery;
    this.$el = $(el);
    this.env = env;
    this.rules = normalise(env.model.Rules ? env.model.Rules[KEY] : undefined, env.model);
    this.search = ['', ''];
    var $root = $('<div class="knx-rs485"></div>');
    var gwRow = function (label, cls, protocol, current) {
      var $s = $('<select></select>').addClass(cls).append($('<option value=""></option>').text(translate('None')));
      env.model.getGatewaysByProtocol(protocol).forEach(function (g) {
        $s.append($('<option></option>').val(str(g.data.UId)).text(str(g.data.getName())));
      });
      $s.val(current === null ? '' : str(current));
      return $('<div class="form-row"></div>').append($('<label class="form-label"></label>').text(translate(label)), $s);
    };
    $root.append(gwRow('KNX Gateway', 'kr-knx-gateway', 'knx2', this.rules.gateways.knx.gatewayId),
      gwRow('RS485 Gateway', 'kr-rs485-gateway', 'serialRs485', this.rules.gateways.serialRs485.gatewayId));
    TABLES.forEach(function (t, i) {
      var $t = $('<div class="kr-table"></div>').attr('data-table', i);
      $t.append($('<div class="kr-title"></div>').text(translate(t.title)));
      $t.append($('<div class="kr-tools"></div>').append(
        $('<input type="search" class="kr-search">').attr('placeholder', translate('Search')),
        $('<button type="button" class="k-button kr-add"></button>').text(translate('Add')),
        $('<button type="button" class="k-button kr-remove"></button>').text(translate('Remove'))));
      var $head = $('<tr><th></th></tr>');
      t.columns.forEach(function (c) { $head.append($('<th></th>').text(translate(c[0]))); });
      $t.append($('<table class="kr-grid"></table>').append($('<thead></thead>').append($head), '<tbody></tbody>'));
      $root.append($t);
    });
    this.$el.empty().append($root);
    var self = this;
    this.$el.on('input' + NS, '.kr-search', function () {
      self.search[Number($(this).closest('.kr-table').attr('data-table'))] = this.value;
      self.render();
    });
    this.$el.on('click' + NS, '.kr-add', function () { self.add(Number($(this).closest('.kr-table').attr('data-table'))); });
    this.$el.on('click' + NS, '.kr-remove', function () { self.removeSelected(Number($(this).closest('.kr-table').attr('data-table'))); });
    this.$el.on('change' + NS, '.kr-grid input.kr-cell', function () {
      var $i = $(this), t = TABLES[Number($i.closest('.kr-table').attr('data-table'))];
      var rowData = self.rules[t.list][Number($i.closest('tr').attr('data-row'))];
      var col = t.columns[Number($i.attr('data-col'))];
      if (rowData) rowData[col[1]][col[2]] = this.value;
    });
    this.$el.on('change' + NS, '.kr-knx-gateway, .kr-rs485-gateway', function () {
      var v = $(this).val() || null;
      if ($(this).hasClass('kr-knx-gateway')) self.rules.gateways.knx.gatewayId = v;
      else self.rules.gateways.serialRs485.gatewayId = v;
    });
    this.render();
  }

  Wizard.prototype.render = function () {
    var $ = window.jQuery, self = this;
    TABLES.forEach(function (t, i) {
      var $body = self.$el.find('.kr-table[data-table="' + i + '"] tbody').empty();
      var q = self.search[i].trim().toLowerCase();
      self.rules[t.list].forEach(function (row, n) {
        var values = t.columns.map(function (c) { return str(row[c[1]][c[2]]); });
        if (q && !values.some(function (v) { return v.toLowerCase().indexOf(q) >= 0; })) return;
        var $tr = $('<tr></tr>').attr('data-row', n).append($('<td></td>').append('<input type="checkbox" class="kr-select">'));
        values.forEach(function (v, c) {
          $tr.append($('<td></td>').append($('<input type="text" class="kr-cell">').attr('data-col', c).val(v)));
        });
        $body.append($tr);
      });
    });
  };

  Wizard.prototype.add = function (i) {
    this.rules[TABLES[i].list].push(newRow(TABLES[i].type));
    this.render();
  };

  // Removes every selected row shown in table i.
  Wizard.prototype.removeSelected = function (i) {
    var list = this.rules[TABLES[i].list];
    var picked = {};
    this.$el.find('.kr-table[data-table="' + i + '"] tbody tr').each(function () {
      if (window.jQuery(this).find('.kr-select').prop('checked')) picked[this.getAttribute('data-row')] = true;
    });
    this.rules[TABLES[i].list] = list.filter(function (r, n) { return !picked[String(n)]; });
    this.render();
  };

  // Writes the rules into the project.
  Wizard.prototype.store = function () {
    if (!this.env.model.Rules || typeof this.env.model.Rules !== 'object') this.env.model.Rules = {};
    this.env.model.Rules[KEY] = JSON.parse(JSON.stringify(this.rules));
  };

  Wizard.prototype.destroy = function () { this.$el.off(NS).empty(); };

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
