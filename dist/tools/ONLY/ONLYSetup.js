// The ONLY project wizard: reads the channel list of an ONLY bus installation (a CSV file of the bus
// vendor's configuration program) and creates one component per channel, grouped by floor and room,
// on the project's ONLY gateway. A second run finds the components by their device key and updates
// them. Module kinds and their channels come from declarations/only/fields.json.
var ONLYSetup = (function () {
  'use strict';

  var NS = '.onlysetup';
  var TABLE = 'declarations/only/fields.json';
  var DEVICE = '/dev/ttyRS485-B';
  var TOP = 'ONLY Components';
  var UNDEFINED = 'Undefined';

  // Module types with their own handling.
  var KINDS = {
    '0x41': '8OUT/8OUT3IN', '0x42': '8IN', '0x43': '2OUT', '0x44': '1SHU', '0x45': '1DIM', '0x47': 'Modem CentralSec',
    '0x48': '26IN', '0x49': 'D-4OUT', '0x4C': 'IN (C-IN)', '0x4F': 'AC Controller', '0x50': 'DIM 010V', '0x53': 'C-Clima',
    '0x54': 'C-Termo', '0x55': 'D4SHU', '0x56': '4DET', '0x57': 'FM2AU', '0x58': '1OUT', '0x5A': 'Room controller',
    '0x5B': 'C2MOT', '0x5D': 'FM1AU', '0x5E': 'DIM RGB', '0x60': '22BIN', '0x61': 'D2SHU', '0x62': '5OUT',
    '0x64': '3DIM LS', '0x65': 'Clima ACMB', '0x66': 'DIM DW', '0x68': 'Energy saver'
  };
  var RANGE_TYPES = ['tuner', 'slider'];
  var RANGE_KEYS = ['min', 'max', 'step', 'digits', 'suffix', 'textFormat'];

  function str(v) { return v === undefined || v === null ? '' : String(v); }
  function translate(t) { return typeof window._D === 'function' ? window._D(t) : t; }

  // Fields of a line: at ";", or at "," when ";" gives no more than two.
  function fields(line) {
    var f = line.split(';');
    if (f.length <= 2) f = line.split(',');
    return f;
  }

  // The module entry of a kind ("0x" and two upper-case hex digits) from the table's list.
  function moduleOf(table, kind) {
    var want = kind.toUpperCase();
    return (table || []).filter(function (m) { return m && str(m.id).toUpperCase() === want; })[0];
  }

  // The channel rows of the file, in import order. `table`: the module list (`mit`).
  function parse(text, table) {
    var all = str(text).replace(/^\uFEFF/, '').split(/\r\n|\r|\n/);
    var rows = [];
    var device = null;
    for (var i = 0; i < all.length; i++) {
      if (all[i].trim() === '') continue;
      var f = fields(all[i]);
      if (f.length <= 2) throw new Error(translate('File seems wrong'));
      var address = str(f[1]).trim();
      if (!device || device.address !== address) device = makeDevice(address, table, rows);
      if (!device.channels) continue;
      var name = str(f[3]).trim();
      device.channels.forEach(function (row) {
        if (row.channel_name !== name) return;
        row.custom_name = str(f[5]).trim();
        row.floor = str(f[7]).trim();
        row.room = str(f[9]).trim();
      });
    }
    return rows;
  }

  function makeDevice(address, table, rows) {
    var kind = '0x' + address.slice(0, 2).toUpperCase();
    var module = /^0x[0-9A-F]{2}$/.test(kind) && KINDS[kind] ? moduleOf(table, kind) : undefined;
    if (!module) {
      console.log('ONLY: no handling for the module of ' + address);
      return { address: address, channels: null };
    }
    var channels = (module.zm_component_list || []).map(function (entry) {
      return {
        id: address + '_' + entry.id, groupName: address + ' ' + module.label, module_type: module.label,
        module_address: address, channel_type: entry.ch_type, channel_id: entry.ch, channel_name: str(entry.label),
        mit_id: parseInt(kind.slice(2), 16), device: address, params: entry, custom_name: '', floor: '', room: ''
      };
    });
    rows.push.apply(rows, channels);
    return { address: address, channels: channels };
  }

  function hexType(n) { return '0x' + ('0' + Number(n).toString(16).toUpperCase()).slice(-2); }

  // The ONLY parameters of a row.
  function onlyParams(row) {
    var e = row.params;
    return {
      'only/channel-id': e.ch, 'only/channel-type': str(e.ch_type), 'only/device-id': row.device.replace(/\./g, ''),
      'only/mit-id': hexType(row.mit_id), 'only/command-id': e.command_id === undefined ? '' : e.command_id
    };
  }

  function setParam(c, key, value) {
    if (c.getParamVal(key) === undefined) c.addParamVal(key, value);
    else c.setParamVal(key, value);
  }

  // The first gateway of protocol "only", else a new one with `params`.
  function gateway(env, name, params) {
    var found = env.app.getGatewaysByProtocol('only')[0];
    if (found) return found;
    var gw = env.app.addGateway({ protocol: 'only', name: name });
    Object.keys(params).forEach(function (k) { setParam(gw.data, k, params[k]); });
    return gw;
  }

  function groupIn(env, parent, name, gw) {
    var found = parent.children.filter(function (c) {
      return c.data.getType() === 'group' && str(c.data.getParamVal('name')) === name;
    })[0];
    return found || env.app.addComponent({ type: 'group', name: name, gateway: gw }, parent);
  }

  // Creates or updates the components of the rows. Answers {created, updated, failed}.
  function create(env, rows) {
    var app = env.app, model = env.model;
    var gw = gateway(env, 'ONLY', { 'only/devicetype': 'SERIAL', 'only/address': DEVICE });
    if (typeof app.selectGateway === 'function') app.selectGateway(gw);
    var top = groupIn(env, model.getComponentsRoot(), TOP, gw);
    var floors = Object.create(null), rooms = Object.create(null), boxes = Object.create(null);
    var last = null, mem = null;
    var out = { created: 0, updated: 0, failed: 0 };
    rows.forEach(function (row) {
      try {
        if (row.device !== last) {
          last = row.device;
          mem = { custom: '', floor: '', room: '' };
        }
        if (row.floor !== '') mem.floor = row.floor;
        if (row.room !== '') mem.room = row.room;
        if (row.custom_name !== '') mem.custom = row.custom_name;
        var floor = mem.floor || UNDEFINED, room = mem.room || UNDEFINED;
        var fg = floors[floor] || (floors[floor] = groupIn(env, top, floor, gw));
        var rk = floor + '\n' + room;
        var parent = rooms[rk] || (rooms[rk] = groupIn(env, fg, room, gw));
        var e = row.params;
        if (e.insert_in_group) {
          var bk = rk + '\n' + row.device;
          if (!boxes[bk]) boxes[bk] = groupIn(env, parent, [row.device, row.module_type, mem.custom].filter(Boolean).join(' '), gw);
          parent = boxes[bk];
        }
        var name = row.custom_name || row.channel_name;
        var only = onlyParams(row);
        var found = model.onlyRegistry.findDevice({ channelId: only['only/channel-id'], type: e.type,
          deviceId: only['only/device-id'], mitId: only['only/mit-id'], commandId: only['only/command-id'] });
        if (found && found.tParent !== undefined) {
          app.renameComponent(found, name);
          Object.keys(only).forEach(function (k) { setParam(found.data, k, only[k]); });
          model.moveComponent(found, parent);
          out.updated++;
          return;
        }
        var params = Object.assign({ type: e.type, name: name, gateway: gw }, only);
        if (RANGE_TYPES.indexOf(e.type) >= 0) {
          RANGE_KEYS.forEach(function (k) { if (e[k] !== undefined) params[k] = e[k]; });
          params['gui/datatype'] = 'Temperature Decimal °C';
        }
        if (e.type === 'combo') {
          if (e.values !== undefined) params.values = e.values;
          if (e.iconsByPan !== undefined) params.iconsByPan = e.iconsByPan;
        }
        var node = app.addComponent(params, parent);
        if (!node) throw new Error(translate('Component type not available') + ': ' + e.type);
        model.onlyRegistry.track(node);
        out.created++;
      } catch (err) {
        out.failed++;
        console.log("Can't create components for " + row.device + ': ' + (err && err.message ? err.message : err));
      }
    });
    if (typeof app.refreshViews === 'function') app.refreshViews();
    return out;
  }

  // ---- the window ----------------------------------------------------------------------------

  // The wizard in `el`. env: {app, model, qt, desk, table() -> module list, read(path) -> text, alert}.
  // Its window hides on close: `shown` runs when it opens again.
  function Wizard(el, env) {
    var $ = window.jQuery;
    this.$el = $(el);
    this.env = env;
    this.rows = [];
    this.opened();
    var $root = $('<div class="only-setup"></div>');
    $root.append($('<p class="only-note"></p>').text(translate('Import the CSV file of the ONLY project, then create the components.')));
    var $row1 = $('<div class="only-step"></div>');
    $row1.append($('<button type="button" class="k-button only-import"></button>').text(translate('Import')));
    $row1.append($('<span class="only-status only-status-import"></span>'));
    var $row2 = $('<div class="only-step"></div>');
    $row2.append($('<button type="button" class="k-button only-create"></button>').text(translate('Create')).prop('disabled', true));
    $row2.append($('<span class="only-status only-status-create"></span>'));
    $root.append($row1, $row2);
    this.$el.empty().append($root);
    var self = this;
    this.$el.on('click' + NS, '.only-import', function () { self.pick(); });
    this.$el.on('click' + NS, '.only-create', function () { self.create(); });
  }

  Wizard.prototype.status = function (which, text) { this.$el.find('.only-status-' + which).text(text); };

  // Opening adds the ONLY gateway when the project has none; the rows belong to the project open
  // when they were read (a new project has a new components root).
  Wizard.prototype.opened = function () {
    var env = this.env;
    if (!env.app.getGatewaysByProtocol('only')[0]) gateway(env, 'only', { 'only/address_serial': DEVICE });
    this.root = env.model.getComponentsRoot();
  };

  // The window shown again: the same rows and statuses, unless another project was opened since.
  Wizard.prototype.shown = function () {
    var same = this.env.model.getComponentsRoot() === this.root;
    if (!same) {
      this.rows = [];
      this.status('import', '');
      this.status('create', '');
      this.$el.find('.only-create').prop('disabled', true);
    }
    this.opened();
    return same;
  };

  Wizard.prototype.pick = function () {
    var self = this, env = this.env;
    return Promise.resolve(env.qt.getOpenFileName(translate('Select  CSV project file'), '', '*.csv')).then(function (path) {
      if (!path) return;
      self.load(String(path));
    }).catch(function (e) { self.fail(e); });
  };

  Wizard.prototype.load = function (path) {
    var env = this.env;
    try {
      gateway(env, 'only', { 'only/address': DEVICE });
      this.rows = parse(env.read(path), env.table());
      var devices = {};
      this.rows.forEach(function (r) { devices[r.device] = true; });
      this.status('import', Object.keys(devices).length + ' ' + translate('devices') + ', ' + this.rows.length + ' ' + translate('channels'));
      this.status('create', '');
      this.$el.find('.only-create').prop('disabled', this.rows.length === 0);
    } catch (e) {
      this.rows = [];
      this.$el.find('.only-create').prop('disabled', true);
      this.status('import', '');
      this.fail(e);
    }
  };

  Wizard.prototype.create = function () {
    if (!this.rows.length) return undefined;
    var r = create(this.env, this.rows);
    this.status('create', translate('Created') + ': ' + r.created + ', ' + translate('updated') + ': ' + r.updated +
      (r.failed ? ', ' + translate('failed') + ': ' + r.failed : ''));
    return r;
  };

  Wizard.prototype.fail = function (e) {
    console.error('ONLY wizard:', e);
    this.env.alert(e && e.message ? e.message : str(e));
  };

  Wizard.prototype.destroy = function () { this.$el.off(NS).empty(); };

  // The wizard of a tool window shown again (the menu calls it with the window's element).
  function reopen($win) {
    var w = window.jQuery($win).find('#only-setup-body').addBack('#only-setup-body').data('onlySetup');
    return w ? w.shown() : undefined;
  }

  // The page's wizard in `el` (the tool window's content calls it).
  function mount(el) {
    var $ = window.jQuery;
    var old = $(el).data('onlySetup');
    if (old) old.destroy();
    var table;
    var w = new Wizard(el, {
      app: window.application, model: window.zelManager, qt: window.QT, desk: window.zelDesk,
      table: function () {
        if (!table) {
          $.ajax({ url: './' + TABLE, dataType: 'json', async: false, cache: false }).done(function (d) { table = d && d.mit; });
        }
        return table || [];
      },
      read: function (path) {
        if (!window.Importer) {
          var t = '';
          $.ajax({ url: './parsers/common/Importer.js', dataType: 'text', async: false, cache: false }).done(function (x) { t = x; });
          (0, window.eval)(t);
        }
        return window.Importer.readText(path);
      },
      alert: function (t) { if (window.zelAlert) window.zelAlert(t); else window.alert(t); }
    });
    $(el).data('onlySetup', w);
    return w;
  }

  return { KINDS: KINDS, parse: parse, create: create, gateway: gateway, Wizard: Wizard, mount: mount, reopen: reopen,
    fields: fields };
})();
