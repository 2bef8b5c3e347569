// ART-ECO plant import: a plant sheet (CSV, ";") becomes the Modbus gateways, the cooling units and
// probes with their readings, the e-mail account and the automatic-mode groups under "ART-ECO", then
// the administrator's and the user "user"'s interfaces (script/ArtecoUIadmin.js, script/ArtecoUI.js).
var Arteco = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;

  var TOP = 'ART-ECO';
  var USER = 'user';
  var UNIT_GROUPS = 9;
  // Serial gateways of the controller's own ports.
  var SERIAL = {
    MODBUS1: { 'modbusrtutcp/devicetype': 'TessaroA', 'modbusrtutcp/address': '/dev/ttyUSB0', 'modbusrtutcp/removeecho': true },
    MODBUS2: { 'modbusrtutcp/devicetype': 'TessaroB', 'modbusrtutcp/address': '/dev/ttyUSB1', 'modbusrtutcp/removeecho': true }
  };
  var str = S.str;

  // The sheet: {plant, units: [{row, number, name, gateway, temperature: {id, name}, humidity: {id, name}}],
  // probes: [{row, number, name, gateway}], accounts: [{server, user, password, port, ssl}], gateways: [names]}.
  function parse(text) {
    var rows = str(text).replace(/^\uFEFF/, '').replace(/\r/g, '').split('\n').map(function (l) {
      return l.split(';').map(function (f) { return f.trim(); });
    });
    var sheet = { plant: rows[3] ? str(rows[3][1]) : '', units: [], probes: [], accounts: [], gateways: [] };
    var gateway = function (name) { if (name && sheet.gateways.indexOf(name) < 0) sheet.gateways.push(name); };
    for (var i = 6; i < rows.length; i++) {
      var f = rows[i];
      var unit = str(f[0]) !== '' || str(f[1]) !== '';
      var probe = str(f[8]) !== '' || str(f[9]) !== '';
      if (!unit && !probe) break;
      if (unit) {
        if (!str(f[2])) throw new Error(translate('Cooling unit without a Modbus gateway in row') + ' ' + (i + 1));
        sheet.units.push({ row: i + 1, number: str(f[0]), name: str(f[1]), gateway: str(f[2]),
          temperature: { id: str(f[3]), name: str(f[4]) }, humidity: { id: str(f[5]), name: str(f[6]) } });
        gateway(str(f[2]));
      }
      if (probe) {
        if (!str(f[10])) throw new Error(translate('Probe without a Modbus gateway in row') + ' ' + (i + 1));
        sheet.probes.push({ row: i + 1, number: str(f[8]), name: str(f[9]), gateway: str(f[10]) });
        gateway(str(f[10]));
      }
    }
    rows.forEach(function (f) {
      if (str(f[0]).toLowerCase() !== 'account') return;
      sheet.accounts.push({ server: str(f[1]), user: str(f[2]), password: str(f[3]), port: str(f[4]) || '25',
        ssl: /^(1|true|yes|si|sì)$/i.test(str(f[5])) });
    });
    if (!sheet.gateways.length) throw new Error(translate('The sheet names no Modbus gateway'));
    return sheet;
  }

  function modbusGateway(env, name) {
    var found = env.app.getGatewaysByProtocol('modbusrtu2').filter(function (g) { return str(g.data.getName()) === name; })[0];
    if (found) return found;
    var gw = env.app.addGateway({ protocol: 'modbusrtu2', name: name });
    var params = SERIAL[name] || { 'modbusrtutcp/devicetype': 'TCP' };
    Object.keys(params).forEach(function (k) { S.setParam(gw.data, k, params[k]); });
    return gw;
  }

  // One Modbus reading: unit id, function 4 (input registers), register.
  function reading(type, name, gw, unit, register, extra) {
    var p = { type: type, name: name, gateway: gw, 'modbusrtutcp/read-unit-id': Number(unit) || 0,
      'modbusrtutcp/read-function-id': 4, 'modbusrtutcp/read-register-start': register, 'modbusrtutcp/read-register-count': 1 };
    return Object.assign(p, extra || {});
  }

  // The components of the sheet. Answers {top, units: [group], probes: [group], groups: [unit group]}.
  function build(env, sheet) {
    var app = env.app, model = env.model;
    var ghost = model.getGatewaysByProtocol('ghost')[0];
    var add = function (params, parent) {
      var node = app.addComponent(params, parent);
      if (!node) throw new Error(translate('Component type not available') + ': ' + params.type);
      return node;
    };
    var gws = {};
    sheet.gateways.forEach(function (name) { gws[name] = modbusGateway(env, name); });
    var top = add({ type: 'group', name: TOP, gateway: ghost }, model.getComponentsRoot());
    var general = add({ type: 'group', name: translate('General settings'), gateway: ghost }, top);
    add({ type: 'info-text', name: translate('Plant') + ' ' + sheet.plant, gateway: ghost }, general);
    add({ type: 'tuner', name: translate('Set point'), gateway: ghost, min: 0, max: 30, step: 0.5 }, general);
    var out = { top: top, units: [], probes: [], groups: [] };
    var probeNodes = {};
    sheet.probes.forEach(function (p) {
      var gw = gws[p.gateway];
      var g = add({ type: 'group', name: translate('Probe') + ' ' + p.number + ' ' + p.name, gateway: gw }, top);
      probeNodes[p.number] = {
        temperature: add(reading('info', translate('Temperature'), gw, p.number, 0, { 'modbusrtutcp/read-transform-multiplier': 0.1 }), g),
        humidity: add(reading('info', translate('Humidity'), gw, p.number, 1, { 'modbusrtutcp/read-transform-multiplier': 0.1 }), g)
      };
      out.probes.push(g);
    });
    sheet.gateways.forEach(function (name) {
      var g = add({ type: 'group', name: 'Debug ' + name, gateway: gws[name] }, top);
      add(reading('info', translate('Errors'), gws[name], 0, 0), g);
    });
    sheet.units.forEach(function (u) {
      var gw = gws[u.gateway];
      var g = add({ type: 'group', name: translate('Cooling unit') + ' ' + u.number + ' ' + u.name, gateway: gw }, top);
      if (model.isKnownComponentType('ARTECO/raffrescatore')) add({ type: 'ARTECO/raffrescatore', name: u.name, gateway: ghost }, g);
      add({ type: 'switch', name: translate('On/Off'), gateway: gw, 'modbusrtutcp/read-unit-id': Number(u.number) || 0,
        'modbusrtutcp/read-function-id': 1, 'modbusrtutcp/write-unit-id': Number(u.number) || 0, 'modbusrtutcp/write-function-id': 5 }, g);
      add(reading('info', translate('Temperature'), gw, u.number, 0, { 'modbusrtutcp/read-transform-multiplier': 0.1 }), g);
      add(reading('info-color', translate('State'), gw, u.number, 2), g);
      add(reading('info-color', translate('Alarm'), gw, u.number, 3), g);
      add(reading('info', translate('Error counter'), gw, u.number, 4), g);
      var links = { temperature: u.temperature, humidity: u.humidity };
      Object.keys(links).forEach(function (k) {
        var probe = probeNodes[links[k].id];
        var ref = add({ type: 'info', name: translate(k === 'temperature' ? 'Temperature probe' : 'Humidity probe') + ' ' + links[k].name,
          gateway: ghost }, g);
        if (probe) S.setParam(ref.data, 'gui/linkedto', str(probe[k].data.UId));
      });
      out.units.push(g);
    });
    sheet.accounts.forEach(function (a, i) {
      add({ type: 'emailaccount', name: translate('E-mail notification') + (i ? ' ' + (i + 1) : ''), gateway: ghost,
        'gui/SMTP': a.server, 'gui/Username': a.user, 'gui/Password': a.password, 'gui/Port': a.port, 'gui/ssl': a.ssl }, top);
    });
    var auto = add({ type: 'group', name: translate('Automatic mode'), gateway: ghost }, top);
    add({ type: 'switch', name: translate('Automatic mode'), gateway: ghost }, auto);
    for (var n = 1; n <= UNIT_GROUPS; n++) {
      var ug = add({ type: 'group', name: translate('Unit group') + ' ' + n, gateway: ghost }, top);
      add({ type: 'switch', name: translate('Enabled'), gateway: ghost }, ug);
      out.groups.push(ug);
    }
    return out;
  }

  // The user "user", made by the users window's new-user operation when missing.
  function plantUser(env) {
    var found = env.app.getUserByName(USER);
    if (found) return found;
    var win = window.presenter.getWindow('userManager');
    if (win && win.type && typeof win.type.addNewUser === 'function') win = win.type;
    if (!win || typeof win.addNewUser !== 'function') throw new Error('users window missing');
    var node = win.addNewUser();
    if (!node) throw new Error(translate('Cannot create the user') + ' ' + USER);
    node.data.name = USER;
    return node;
  }

  // Runs an interface script for a user (selected while it runs).
  function runInterface(env, userNode, script) {
    env.app.selectUser(userNode);
    window.ArtecoUIBuilt = null;
    S.runPageScript(script);
    if (!window.ArtecoUIBuilt || window.ArtecoUIBuilt.user !== userNode) throw new Error(script + ' failed');
  }

  // The whole import of a sheet's text; answers the list of errors (empty on success).
  function importText(env, text) {
    var errors = [];
    var made;
    try {
      made = build(env, parse(text));
      Arteco.lastImport = made;
    } catch (e) {
      errors.push(e && e.message ? e.message : str(e));
    }
    if (made) {
      var admin = env.model.getUserById('user_0');
      try {
        if (admin) {
          runInterface(env, admin, 'script/ArtecoUIadmin.js');
          admin.data.enablePemu = false;
        }
      } catch (e) { errors.push(e && e.message ? e.message : str(e)); }
      try {
        runInterface(env, plantUser(env), 'script/ArtecoUI.js');
      } catch (e) { errors.push(e && e.message ? e.message : str(e)); }
      if (admin) env.app.selectUser(admin);
    }
    if (typeof env.app.refreshViews === 'function') env.app.refreshViews();
    return errors;
  }

  function importFromFile() {
    var env = S.pageEnv();
    var I = S.require('parsers/common/Importer.js', 'Importer');
    return Promise.resolve(env.qt.getOpenFileName(translate('Select ART-ECO csv file'), '', '*.csv')).then(function (path) {
      if (!path) return null;
      var progress = typeof env.app.showLoader === 'function';
      if (progress) env.app.showLoader('Creating');
      var errors;
      try {
        errors = importText(env, I.readText(String(path)));
      } finally {
        if (progress) env.app.hideLoader();
      }
      if (errors.length) S.alert('ART-ECO ' + translate('error') + '\n' + errors.join('\n'));
      else S.alert(translate('Project imported successfully!'));
      return errors;
    }).catch(function (e) { S.guarded('ART-ECO', function () { throw e; }); return null; });
  }

  var Arteco = { parse: parse, build: build, importText: importText, importFromFile: importFromFile, plantUser: plantUser,
    lastImport: null };
  return Arteco;
})();
