// Clivet Elfo Control 2 on Modbus TCP (unit 190): reads the installer configuration (its ElfoFresh
// units and zones) and, when given, the user configuration (the terminals of each zone) and makes
// the heartbeat loop, the system, hot water, units, zones and terminals (the map is the vendor's but for
// the zone states and the terminals: see parsers/SOURCE.md). Always adds.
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

function clivetUnitNumber(text) {
  var n = Number(text);
  if (Math.floor(n) !== n || n < 1 || n > CLIVET_EF) {
    throw new Error(_D('ElfoFresh number out of range') + ': "' + text + '" (1 - ' + CLIVET_EF + ')');
  }
  return n;
}

// The units and zones of the installer file, and the zones with terminals of the user file.
function clivetRead(installerText, userText) {
  var inst = clivetDocument(installerText, CLIVET_INSTALLER_ROOT);
  var out = { units: [], zones: [], terminals: [] };
  clivetAll(inst, 'installer.elementi.InstallatoreElfoFresh').forEach(function (e, i) {
    out.units.push({ number: clivetUnitNumber(clivetText(e, 'numero') || String(i + 1)) });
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

// The Modbus map of the Elfo Control 2's Modbus TCP interface (Sten): holding registers read with function 3
// and written with 16, the only write it takes; temperatures in tenths of a degree. Register 0 is the
// heartbeat the home automation writes (not 0) at least once a minute.
var CLIVET_READ = 3;
var CLIVET_WRITE = 16;
var CLIVET_EF = 4;
var CLIVET_TEMPERATURE = { transform: 3, mul: 0.1, digits: 1, params: { 'gui/suffix': '°C' } };

function clivetRow(name, type, register, extra) {
  var row = { name: name, type: type, read: [CLIVET_READ, register, 1] };
  if (type !== 'info' && type !== 'info-color') row.write = [CLIVET_WRITE, register, 1];
  return Object.assign(row, extra || {});
}

function clivetSetpoint(name, register, min, max) {
  return clivetRow(name, 'thermostat', register, Object.assign({}, CLIVET_TEMPERATURE, { min: min, max: max }));
}

function clivetHumidity(name, register, min, max) {
  return clivetRow(name, 'tuner', register, { transform: 2, params: { 'gui/min': min, 'gui/max': max, 'gui/step': 1, 'gui/suffix': '%' } });
}

// Plant commands 1-5 (read back from the plant state at 140 and 141 where it has them) and the plant
// state 140-147 (heat pump state 0 off or standby, 1 plant, 2 hot water; compressor power in tenths of a
// per cent).
var CLIVET_SYSTEM = [
  clivetRow('Plant On/Off', 'combo', 1, { read: [CLIVET_READ, 140, 1], transform: 2, params: { values: [[1, 'Off'], [2, 'On']] } }),
  clivetRow('Plant Mode', 'combo', 2, { read: [CLIVET_READ, 141, 1], transform: 2, params: { values: [[1, 'Cooling'], [2, 'Heating']] } }),
  clivetRow('Heat Pump Mode', 'combo', 3, { transform: 2, params: { values: [[1, 'Disabled'], [2, 'Hot water only'], [3, 'Auto']] } }),
  clivetRow('Away', 'combo', 5, { transform: 2, params: { values: [[1, 'Away'], [2, 'At home']] } }),
  clivetRow('Heat Pump State', 'info', 142, { transform: 2 }),
  clivetRow('Outdoor Temperature', 'info', 143, CLIVET_TEMPERATURE),
  clivetRow('Heat Pump Alarm', 'info-color', 144, { off: '#AAAAAA', on: '#AA0000' }),
  clivetRow('Heat Pump Supply Temperature', 'info', 145, CLIVET_TEMPERATURE),
  clivetRow('Compressor Power', 'info', 146, { transform: 2, mul: 0.1, digits: 1, params: { 'gui/suffix': '%' } }),
  clivetRow('Heat Pump Working Setpoint', 'info', 147, CLIVET_TEMPERATURE)
];
// Hot water (ACS): its mode among the plant commands, then the commands 110-112.
var CLIVET_ACS = [
  clivetRow('ACS Mode', 'combo', 4, { transform: 2, params: { values: [[1, 'Disabled'], [2, 'Solar only'], [3, 'Auxiliary heater only'], [4, 'Auto']] } }),
  clivetSetpoint('ACS Reload Setpoint', 110, 25, 55),
  clivetSetpoint('ACS Maintenance Setpoint', 111, 25, 55),
  clivetRow('ACS Profile', 'combo', 112, { transform: 2, params: { values: [[1, 'Maintenance + recirculation'], [2, 'Maintenance'], [3, 'Recirculation + recharge'], [4, 'Recharge']] } })
];

// ElfoFresh n (1 to 4): five command registers from 115 + 5 (n - 1).
function clivetUnitRows(n) {
  var b = 115 + 5 * (n - 1);
  return [
    clivetSetpoint('Winter Setpoint', b, 18, 26),
    clivetSetpoint('Summer Setpoint', b + 1, 22, 28),
    clivetHumidity('Winter Humidity Setpoint', b + 2, 5, 80),
    clivetHumidity('Summer Humidity Setpoint', b + 3, 45, 100),
    clivetRow('Mode', 'combo', b + 4, { transform: 2, params: { values: [[1, 'Disabled'], [2, 'Fan only'], [3, 'Auto']] } })
  ];
}

// Zone z: four 16-bit states in the block of 48 holding registers from 150, and seven command
// registers from 10 + 7 (z - 1) (mode 0 leaves the zone to the unit's own programme).
function clivetZoneRows(z) {
  var state = function (name, i, extra) {
    return Object.assign({ name: name, type: 'info', read: [CLIVET_READ, 150, 48, (z - 1) * 64 + 16 * i, 16], transform: 1 }, extra || {});
  };
  var c = 10 + 7 * (z - 1);
  return [
    state('Temperature', 0, { transform: 2, mul: 0.1, digits: 1, params: { 'gui/suffix': '°C' } }),
    state('Humidity', 1, { params: { 'gui/suffix': '%' } }),
    state('Active Setpoint', 2, { transform: 2, mul: 0.1, digits: 1, params: { 'gui/suffix': '°C' } }),
    state('State', 3),
    clivetSetpoint('Winter Comfort Setpoint', c, 8, 35),
    clivetSetpoint('Summer Comfort Setpoint', c + 1, 8, 35),
    clivetSetpoint('Winter Economy Delta', c + 2, 0.1, 15),
    clivetSetpoint('Summer Economy Delta', c + 3, 0.1, 15),
    clivetRow('Mode', 'combo', c + 4, { transform: 2, params: { values: [[0, 'Programme'], [1, 'Off'], [2, 'Economy'], [3, 'Comfort']] } }),
    clivetHumidity('Winter Humidity Setpoint', c + 5, 10, 90),
    clivetHumidity('Summer Humidity Setpoint', c + 6, 10, 90)
  ];
}

// Terminal thermostat k (from 1, numbered across zones): four registers from 300.
function clivetTerminalRow(k) {
  var b = 300 + 4 * (k - 1);
  return { name: 'Thermostat ' + k, type: 'thermostat', read: [CLIVET_READ, b, 1], write: [CLIVET_WRITE, b + 1, 1], transform: 2, mul: 0.1, min: 10, max: 30, digits: 1 };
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
    var beat = DeviceImport.modbusRows(opts, [clivetRow('Heartbit', 'switch', 0)], hb)[0];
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
  data.units.forEach(function (u) {
    run.step(function () {
      if (!fresh) fresh = group('ElfoFresh', main);
      DeviceImport.modbusRows(opts, clivetRows(clivetUnitRows(u.number)), group('EF ' + u.number, fresh));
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
      Importer.unverifiedRow(_D('the zone state registers (from 150), the terminal registers (from 300), the temperature scale (tenths of a degree) and the element names read from the configuration files, against the Elfo Control 2 documentation.')),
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
