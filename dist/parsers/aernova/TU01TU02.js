// Aernova thermostats Mod. TU01/TU02 on Modbus RTU over TCP: one Modbus unit per zone, its register
// map made into components found again on a re-run (an authored sample map: see parsers/SOURCE.md).
jQuery.requireSync('parsers/common/Importer.js', 'Importer');
jQuery.requireSync('parsers/common/DeviceImport.js', 'DeviceImport');

var AERNOVA_NAME = 'Aernova Thermostat Mod. TU';
var AERNOVA_VERSION = '1.0.0';

var AERNOVA_FAN = [[0, 'Auto'], [1, 'Speed 1'], [2, 'Speed 2'], [3, 'Speed 3']];
var AERNOVA_SEASON = [[0, 'Summer'], [1, 'Winter']];

// Groups of one zone, in order; `board` only with "Create configuration parameters".
var AERNOVA_MAP = [
  { group: 'General Info', rows: [
    { name: 'Thermostat Type', type: 'info', read: [3, 0, 106, 0, 2], transform: 1 },
    { name: '9 Thermostat Keypad Enable', type: 'info', read: [3, 0, 106, 2, 1], transform: 1 },
    { name: '9 Thermostat Keypad Enable', type: 'info-color', read: [3, 0, 106, 2, 1], transform: 1, off: '#AAAAAA', on: '#00AA00' },
    { name: 'Firmware Version', type: 'info', read: [3, 1, 1], transform: 1 },
    { name: 'Alarm', type: 'info-color', read: [3, 2, 1], transform: 1, off: '#AAAAAA', on: '#AA0000' }
  ] },
  { group: 'Info Temperatures', rows: [
    { name: 'Room Temperature', type: 'info', read: [3, 10, 1], transform: 2, mul: 0.1, digits: 1, params: { 'gui/suffix': '°C' } },
    { name: 'Water Temperature', type: 'info', read: [3, 11, 1], transform: 2, mul: 0.1, digits: 1, params: { 'gui/suffix': '°C' } },
    { name: 'Active Setpoint', type: 'info', read: [3, 12, 1], transform: 2, mul: 0.1, digits: 1, params: { 'gui/suffix': '°C' } }
  ] },
  { group: 'Info Aux States', rows: [
    { name: 'Fan Speed State', type: 'info', read: [3, 20, 1], transform: 1 },
    { name: 'Valve State', type: 'info-color', read: [3, 21, 1], transform: 1 },
    { name: 'Window Contact', type: 'info-color', read: [3, 22, 1], transform: 1 }
  ] },
  { group: 'Set Temperatures & Speeds', rows: [
    { name: 'Comfort Setpoint', type: 'thermostat', read: [3, 30, 1], write: [6, 30, 1], transform: 2, mul: 0.1, min: 5, max: 35, digits: 1 },
    { name: 'Economy Setpoint', type: 'thermostat', read: [3, 31, 1], write: [6, 31, 1], transform: 2, mul: 0.1, min: 5, max: 35, digits: 1 },
    { name: 'Fan Speed', type: 'combo', read: [3, 32, 1], write: [6, 32, 1], transform: 1, min: 0, max: 3, params: { values: 'fan' } }
  ] },
  { group: 'Set States', rows: [
    { name: 'On/Off', type: 'switch', read: [3, 40, 1], write: [6, 40, 1], transform: 1 },
    { name: 'Season', type: 'combo', read: [3, 41, 1], write: [6, 41, 1], transform: 1, min: 0, max: 1, params: { values: 'season' } },
    { name: 'Keypad Lock', type: 'switch', read: [3, 42, 1], write: [6, 42, 1], transform: 1 }
  ] },
  { group: 'Info Board Parameters', board: true, rows: [
    { name: 'Setpoint Minimum', type: 'info', read: [3, 100, 1], transform: 2, mul: 0.1, digits: 1 },
    { name: 'Setpoint Maximum', type: 'info', read: [3, 101, 1], transform: 2, mul: 0.1, digits: 1 },
    { name: 'Probe Offset', type: 'info', read: [3, 102, 1], transform: 2, mul: 0.1, digits: 1 },
    { name: 'Modbus Address', type: 'info', read: [3, 103, 1], transform: 1 }
  ] }
];

// The rows with their combo values filled in.
function aernovaRows(rows) {
  var lists = { fan: AERNOVA_FAN, season: AERNOVA_SEASON };
  return rows.map(function (r) {
    if (!r.params || typeof r.params.values !== 'string') return r;
    return Object.assign({}, r, { params: Object.assign({}, r.params, { values: DeviceImport.values(lists[r.params.values]) }) });
  });
}

function aernovaImport(s) {
  var run = new Importer.Run(AERNOVA_NAME);
  run.start();
  var gw, main;
  // the gateway and the main groups first, then one step per item
  run.guard(function () {
    gw = DeviceImport.rtuOverTcpGateway(s.name, s.address, s.port);
    main = Importer.group(s.name, undefined, { gateway: gw });
  })();
  for (var z = 1; z <= s.zones; z++) {
    run.step(function (n) {
      var zone = Importer.group(_D('Zone') + ' ' + n, main, { gateway: gw });
      AERNOVA_MAP.forEach(function (g) {
        if (g.board && !s.board) return;
        var holder = Importer.group(_D(g.group), zone, { gateway: gw });
        DeviceImport.modbusRows({ area: 'modbusrtutcp', unit: n, gateway: gw, merge: run }, aernovaRows(g.rows), holder);
      });
    }, z);
  }
  run.go(10, true);
  return run;
}

function aernovaDialog() {
  var U = window.pageUtils;
  return new Importer.Dialog({
    title: _D(AERNOVA_NAME) + ' v.' + AERNOVA_VERSION,
    ok: _D('Create Components...'),
    rows: [
      U.formGuideRow('wizard-aernovatu01-tu02'),
      Importer.unverifiedRow(_D('the zone registers other than Thermostat Type (holding registers 0-105, bits 0-1) and Thermostat Keypad Enable (bit 2), against the TU01/TU02 Modbus register map.')),
      Importer.textRow(_D('Name'), 'aernova-name', AERNOVA_NAME),
      Importer.textRow(_D('IP address'), 'aernova-address', '0.0.0.0'),
      Importer.textRow(_D('Port'), 'aernova-port', '502'),
      Importer.textRow(_D('Number of zones'), 'aernova-zones', '10'),
      U.formCheckRow(_D('Create configuration parameters'), 'aernova-board', false)
    ],
    onOk: function (d) {
      var s = DeviceImport.readDialog(AERNOVA_NAME, d, function () {
        return { name: d.value('aernova-name').trim() || AERNOVA_NAME, address: d.value('aernova-address').trim(),
          port: DeviceImport.wholeNumber(d, 'aernova-port', _D('Port'), 1, 65535),
          zones: DeviceImport.wholeNumber(d, 'aernova-zones', _D('Number of zones'), 1, 247), board: d.checked('aernova-board') };
      });
      if (!s) return false;
      aernovaImport(s);
      return true;
    }
  });
}

DeviceImport.open(AERNOVA_NAME, aernovaDialog);
