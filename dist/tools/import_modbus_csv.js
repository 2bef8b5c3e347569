// The "Import modbus from CSV" window: a gateway list, "Import" (the CSV file) and "Create" (one
// component per `modbus` row under its group path, with the read and write settings).
var import_modbus_csv = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NS = '.modbuscsv';

  function gateways(env) {
    var all = env.model.getGateways();
    var modbus = all.filter(function (g) { return /^modbus/.test(S.str(g.data.getProtocol())); });
    return modbus.length ? modbus : all;
  }

  // The window in `el`. env: {app, model, qt, read(path) -> text}.
  function Wizard(el, env) {
    var $ = window.jQuery;
    this.$el = $(el);
    this.env = env;
    this.text = '';
    var $select = $('<select class="modbus-gateway"></select>');
    gateways(env).forEach(function (g) {
      $select.append($('<option></option>').val(S.str(g.data.UId)).text(S.str(g.data.getName()) + ' - ' + S.str(g.data.getProtocol())));
    });
    var $root = $('<div class="modbus-csv"></div>');
    $root.append($('<div class="form-row"></div>').append($('<label class="form-label"></label>').text(translate('Gateway')), $select));
    $root.append($('<div class="modbus-step"></div>').append(
      $('<button type="button" class="k-button modbus-import"></button>').text(translate('Import')),
      $('<span class="modbus-file"></span>')));
    $root.append($('<div class="modbus-step"></div>').append(
      $('<button type="button" class="k-button modbus-create"></button>').text(translate('Create')).prop('disabled', true),
      $('<span class="modbus-status"></span>')));
    this.$el.empty().append($root);
    var self = this;
    this.$el.on('click' + NS, '.modbus-import', function () { self.pick(); });
    this.$el.on('click' + NS, '.modbus-create', function () { self.create(); });
  }

  Wizard.prototype.pick = function () {
    var self = this;
    return Promise.resolve(this.env.qt.getOpenFileName(translate('Select  CSV modbus file'), '', '*.csv')).then(function (path) {
      if (!path) return;
      self.text = S.str(self.env.read(String(path)));
      self.$el.find('.modbus-file').text(String(path));
      self.$el.find('.modbus-status').text('');
      self.$el.find('.modbus-create').prop('disabled', self.text === '');
    }).catch(function (e) { S.guarded(translate('Import modbus from CSV'), function () { throw e; }); });
  };

  Wizard.prototype.create = function () {
    var env = this.env;
    var gw = env.model.getGatewayByUid(this.$el.find('.modbus-gateway').val());
    var self = this;
    return S.guarded('Import modbus from CSV', function () {
      if (!gw) throw new Error(translate('Select a gateway'));
      var r = S.modbusImport(env, self.text, gw);
      if (env.app && typeof env.app.refreshViews === 'function') env.app.refreshViews();
      self.$el.find('.modbus-status').text(translate('Created') + ': ' + r.count + (r.failed ? ', ' + translate('failed') + ': ' + r.failed : ''));
      return r;
    });
  };

  Wizard.prototype.destroy = function () { this.$el.off(NS).empty(); };

  function mount(el) {
    var $ = window.jQuery;
    var old = $(el).data('modbusCsv');
    if (old) old.destroy();
    var I = S.require('parsers/common/Importer.js', 'Importer');
    var env = S.pageEnv();
    env.read = function (path) { return I.readText(path); };
    var w = new Wizard(el, env);
    $(el).data('modbusCsv', w);
    return w;
  }

  return { Wizard: Wizard, mount: mount };
})();
