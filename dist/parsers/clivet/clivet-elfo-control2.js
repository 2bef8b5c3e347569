// Clivet Elfo Control 2 on Modbus TCP (unit 190): reads the installer configuration (its ElfoFresh
// units and zones) and, when given, the user configuration (the terminals of each zone) and makes
// the heartbeat loop, the system, hot water, units, zones and terminals (an authored sample map:
// see parsers/SOURCE.md). Always adds.
jQuery.requireSync('parsers/common/Importer.js', 'Importer');
jQuery.requireSync('parsers/common/DeviceImport.js', 'DeviceImport');

var CLIVET_NAME = 'Clivet Elfo Control 2';
var CLIVET_VERSION = '1.0.0';
var CLIVET_UNIT = 190;
var CLIVET_ZONES = 12;
var CLIVET_INSTALLER_ROOT = 'installer.ConfigurazioneInstallatore';
var CLIVET_USER_ROOT = 'utente.ConfigurazioneUtente';

function clivetText(el, tag) {
  for (var c = el.firstElementChild; c; c = c.nextElementSibling) if (c.nodeName === tag) return String(c.textContent).trim();
  return '';
}

function clivetAll(doc, tag) { return Array.prototype.slice.call(doc.getElementsByTagName(tag)); }

function clivetDocument(text, root) {
  var doc = Importer.parseXml(text);
  if (doc.documentElement.nodeName !== root) {
    throw new Error(root === CLIVET_INSTALLER_ROOT ? _D('Invalid Xml File, main node installer.ConfigurazioneInstallatore not found.')
      : _D('Invalid Xml File, main node utente.ConfigurazioneUtente not found.'));
  }
  return doc;
}

function clivetZoneNumber(text) {
  var n = Number(text);
  if (text === '' || Math.floor(n) !== n || n < 1 || n > CLIVET_ZONES) {
    throw new Error(_D('Zone number out of range') + ': "' + text + '" (1 - ' + CLIVET_ZONES + ')');
  }
  return n;
}

// The units and zones of the installer file, and the zones with terminals of the user file.
function clivetRead(installerText, userText) {
  var inst = clivetDocument(installerText, CLIVET_INSTALLER_ROOT);
  var out = { units: [], zones: [], terminals: [] };
  clivetAll(inst, 'installer.elementi.InstallatoreElfoFresh').forEach(function (e, i) {
    out.units.push({ number: clivetText(e, 'numero') || String(i + 1) });
  });
  clivetAll(inst, 'installer.elementi.InstallatoreZona').forEach(function (e) {
    out.zones.push({ id: clivetZoneNumber(clivetText(e, 'idZona')), name: clivetText(e, 'nome') });
  });
  if (userText !== undefined) {
    var user = clivetDocument(userText, CLIVET_USER_ROOT);
    clivetAll(user, 'utente.Zona').forEach(function (e) {
      var count = e.getElementsByTagName('utente.CanaleMZM').length + e.getElementsByTagName('utente.TermostatoTerminale').length;
      out.terminals.push({ number: clivetText(e, 'numero'), name: clivetText(e, 'nome'), count: count });
    });
  }
  return out;
}

var CLIVET_SYSTEM = [
  { name: 'Outdoor Temperature', type: 'info', read: [3, 1, 1], transform: 2, mul: 0.1, digits: 1, params: { 'gui/suffix': '°C' } },
  { name: 'System Mode', type: 'combo', read: [3, 2, 1], write: [6, 2, 1], transform: 1, params: { values: [[0, 'Off'], [1, 'Cooling'], [2, 'Heating']] } },
  { name: 'System Alarm', type: 'info-color', read: [3, 3, 1], off: '#AAAAAA', on: '#AA0000' }
];
var CLIVET_ACS = [
  { name: 'ACS Temperature', type: 'info', read: [3, 5, 1], transform: 2, mul: 0.1, digits: 1, params: { 'gui/suffix': '°C' } },
  { name: 'ACS Setpoint', type: 'thermostat', read: [3, 6, 1], write: [6, 6, 1], transform: 2, mul: 0.1, min: 35, max: 60, digits: 1 },
  { name: 'ACS On/Off', type: 'switch', read: [3, 7, 1], write: [6, 7, 1] }
];

// ElfoFresh unit i (from 0): six registers from 60.
function clivetUnitRows(i) {
  var b = 60 + 6 * i;
  return [
    { name: 'On/Off', type: 'switch', read: [3, b, 1], write: [6, b, 1] },
    { name: 'Fan Speed', type: 'combo', read: [3, b + 1, 1], write: [6, b + 1, 1], params: { values: [[0, 'Auto'], [1, 'Low'], [2, 'Medium'], [3, 'High']] } },
    { name: 'Air Quality', type: 'info', read: [3, b + 2, 1], transform: 1, params: { 'gui/suffix': 'ppm' } },
    { name: 'Filter Alarm', type: 'info-color', read: [3, b + 3, 1], off: '#AAAAAA', on: '#AA0000' }
  ];
}

// Zone z: four 16-bit states in the block of 48 holding registers from 150, commands from 14 + 7 (z - 1).
function clivetZoneRows(z) {
  var state = function (name, i, extra) {
    return Object.assign({ name: name, type: 'info', read: [3, 150, 48, (z - 1) * 64 + 16 * i, 16], transform: 1 }, extra || {});
  };
  var c = 14 + 7 * (z - 1);
  return [
    state('Temperature', 0, { transform: 2, mul: 0.1, digits: 1, params: { 'gui/suffix': '°C' } }),
    state('Humidity', 1, { params: { 'gui/suffix': '%' } }),
    state('Active Setpoint', 2, { transform: 2, mul: 0.1, digits: 1, params: { 'gui/suffix': '°C' } }),
    state('State', 3),
    { name: 'On/Off', type: 'switch', read: [3, c, 1], write: [6, c, 1] },
    { name: 'Mode', type: 'combo', read: [3, c + 1, 1], write: [6, c + 1, 1], params: { values: [[0, 'Comfort'], [1, 'Economy'], [2, 'Off']] } },
    { name: 'Comfort Setpoint', type: 'thermostat', read: [3, c + 2, 1], write: [6, c + 2, 1], transform: 2, mul: 0.1, min: 10, max: 30, digits: 1 },
    { name: 'Economy Setpoint', type: 'thermostat', read: [3, c + 3, 1], write: [6, c + 3, 1], transform: 2, mul: 0.1, min: 10, max: 30, digits: 1 }
  ];
}

// Terminal thermostat k (from 1, numbered across zones): four registers from 300.
function clivetTerminalRow(k) {
  var b = 300 + 4 * (k - 1);
  return { name: 'Thermostat ' + k, type: 'thermostat', read: [3, b, 1], write: [6, b + 1, 1], transform: 2, mul: 0.1, min: 10, max: 30, digits: 1 };
}

function clivetRows(rows) {
  return rows.map(function (r) {
    if (!r.params || !Array.isArray(r.params.values)) return r;
    return Object.assign({}, r, { params: Object.assign({}, r.params, { values: DeviceImport.values(r.params.values) }) });
  });
}

function clivetImport(s, data) {
  var run = new Importer.Run(CLIVET_NAME);
  run.start();
  var gw, main, opts;
  var group = function (name, parent) { return Importer.group(name, parent, { gateway: gw }); };
  // the gateway and the main groups first, then one step per item
  run.guard(function () {
    gw = window.application.getGatewaysByProtocol('modbustcp').filter(function (g) { return g.data.getName() === s.name; })[0] ||
      Importer.newGateway('modbustcp', s.name, { 'modbustcp/address': s.address, 'modbustcp/port': s.port });
    opts = { area: 'modbustcp', unit: CLIVET_UNIT, gateway: gw };
    main = group(s.name);
    var ghost = window.zelManager.getGatewayByUid('zel-ghost');
    var hb = group('Heartbit', main);
    var beat = DeviceImport.modbusRows(opts, [{ name: 'Heartbit', type: 'switch', read: [3, 0, 1], write: [6, 0, 1] }], hb)[0];
    var start = Importer.add({ type: 'switch', name: 'Start Heartbit Loop', gateway: ghost }, hb);
    var loop = Importer.add({ type: 'scenario', name: 'Loop Heartbit', gateway: ghost, 'ghost/loop': true,
      'gui/actions': JSON.stringify([{ UId: String(beat.data.UId), UUID: String(beat.data.UUID || ''), action: 1, value: 1 },
        { UId: 'zel-wait', UUID: '', action: 1, value: 10 }]) }, hb);
    start.data.setParamVal('ghost/scenario/on', String(loop.data.UId));
    Importer.add({ type: 'scenario', name: 'Start On Init', gateway: ghost, 'ghost/startoninit': true,
      'gui/actions': JSON.stringify([{ UId: String(start.data.UId), UUID: String(start.data.UUID || ''), action: 1, value: 1 }]) }, hb);
    DeviceImport.modbusRows(opts, clivetRows(CLIVET_SYSTEM), group(_D('System'), main));
    DeviceImport.modbusRows(opts, clivetRows(CLIVET_ACS), group('ACS', main));
  })();
  var fresh;
  data.units.forEach(function (u, i) {
    run.step(function () {
      if (!fresh) fresh = group('ElfoFresh', main);
      DeviceImport.modbusRows(opts, clivetRows(clivetUnitRows(i)), group('EF ' + u.number, fresh));
    });
  });
  data.zones.forEach(function (z) {
    run.step(function () { DeviceImport.modbusRows(opts, clivetRows(clivetZoneRows(z.id)), group(z.id + '.' + z.name, main)); });
  });
  var k = 0;
  data.terminals.forEach(function (z) {
    run.step(function () {
      var g = group(z.number + '.' + z.name + '.Terminals', main);
      var rows = [];
      for (var i = 0; i < z.count; i++) rows.push(clivetTerminalRow(++k));
      DeviceImport.modbusRows(opts, rows, g);
    });
  });
  run.go(10, true);
  return run;
}

function clivetDialog() {
  var U = window.pageUtils;
  var d = new Importer.Dialog({
    title: _D(CLIVET_NAME) + ' v.' + CLIVET_VERSION,
    ok: _D('Go ...'),
    rows: [
      U.formGuideRow('wizard-clivet'),
      Importer.unverifiedRow(_D('the system, hot water, ElfoFresh and terminal registers, the zone states and commands, and the element names read from the configuration files, against the Elfo Control 2 documentation.')),
      Importer.textRow(_D('Name'), 'clivet-name', 'ElfoControl2'),
      Importer.textRow(_D('Gateway Address'), 'clivet-address', '0.0.0.0'),
      Importer.textRow(_D('Gateway Port'), 'clivet-port', '23'),
      U.formFileRow(_D('Select Installer Configuration xml file'), 'clivet-installer', _D('Select file'), 'clivet-installer-path'),
      U.formFileRow(_D('Select User Configuration xml file'), 'clivet-user', _D('Select file'), 'clivet-user-path')
    ],
    onOk: function (dialog) {
      var data;
      var s = DeviceImport.readDialog(CLIVET_NAME, dialog, function () {
        var installer = dialog.file('clivet-installer'), user = dialog.file('clivet-user');
        if (!installer) throw new Error(_D('Please select the Installer Configuration xml file!'));
        var read = function (path) {
          var text = Importer.readText(path);
          if (!text) throw new Error(_D('Failed to read file') + ': ' + path);
          return text;
        };
        data = clivetRead(read(installer), user ? read(user) : undefined);
        return { name: dialog.value('clivet-name').trim() || 'ElfoControl2', address: dialog.value('clivet-address').trim(),
          port: DeviceImport.wholeNumber(dialog, 'clivet-port', _D('Gateway Port'), 1, 65535) };
      });
      if (!s) return false;
      clivetImport(s, data);
      return true;
    }
  });
  var ask = function (title) { return function () { return QT.getOpenFileName(_D(title), '', '*.xml'); }; };
  d.fileRow('clivet-installer', 'clivet-installer-path', ask('Select Installer Configuration xml file'));
  d.fileRow('clivet-user', 'clivet-user-path', ask('Select User Configuration xml file'));
  return d;
}

DeviceImport.open(CLIVET_NAME, clivetDialog);
