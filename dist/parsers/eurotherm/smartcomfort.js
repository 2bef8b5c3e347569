// Eurotherm Smartcomfort on Modbus RTU over TCP: per zone its clock, outside temperature, holiday
// and season, delivery values and eight sensor sets, each zone 3551 registers further on (an
// authored sample map: see parsers/SOURCE.md). Always adds.
jQuery.requireSync('parsers/common/Importer.js', 'Importer');
jQuery.requireSync('parsers/common/DeviceImport.js', 'DeviceImport');

var EUROTHERM_NAME = 'Eurotherm Smartcomfort';
var EUROTHERM_VERSION = '1.0.0';
var EUROTHERM_ZONE_SPAN = 3551;

// Rows of a zone at register offset `o`.
function eurothermZoneRows(o) {
  var info = function (name, reg, extra) { return Object.assign({ name: name, type: 'info', read: [3, o + reg, 1], transform: 1 }, extra || {}); };
  var temp = { transform: 2, mul: 0.1, digits: 1, params: { 'gui/suffix': '°C' } };
  return [
    info('Hours', 60), info('Minutes', 61), info('Day', 62), info('Month', 63), info('Year', 64),
    info('Temperature Outside', 65, temp),
    { name: 'Holiday', type: 'combo', read: [3, o + 66, 1], write: [6, o + 66, 1], transform: 1, min: 0, max: 1,
      params: { values: DeviceImport.values([[0, 'Off'], [1, 'On']]) } },
    { name: 'Season', type: 'combo', read: [3, o + 67, 1], write: [6, o + 67, 1], transform: 1, min: 0, max: 1,
      params: { values: DeviceImport.values([[0, 'Summer'], [1, 'Winter']]) } },
    info('Device Type', 100), info('Delivery Temperature Setpoint', 101, temp), info('Delivery Temperature', 102, temp)
  ];
}

// Rows of sensor `n` (1 to 8) of the zone at offset `o`.
function eurothermSensorRows(o, n) {
  var b = o + 200 + 10 * (n - 1);
  return [
    { name: 'Sensor ' + n + ' Temperature', type: 'info', read: [3, b, 1], transform: 2, mul: 0.1, digits: 1, params: { 'gui/suffix': '°C' } },
    { name: 'Sensor ' + n + ' Humidity', type: 'info', read: [3, b + 1, 1], transform: 1, params: { 'gui/suffix': '%' } },
    { name: 'Sensor ' + n + ' Setpoint', type: 'thermostat', read: [3, b + 2, 1], write: [6, b + 2, 1], transform: 2, mul: 0.1, min: 5, max: 35, digits: 1 },
    { name: 'Sensor ' + n + ' Alarm', type: 'info-color', read: [3, b + 3, 1], transform: 1, off: '#AAAAAA', on: '#AA0000' }
  ];
}

function eurothermImport(s) {
  var run = new Importer.Run(EUROTHERM_NAME);
  run.start();
  var gw, main;
  // the gateway and the main groups first, then one step per item
  run.guard(function () {
    gw = DeviceImport.rtuOverTcpGateway(s.name, s.address, s.port);
    main = Importer.group(s.name, undefined, { gateway: gw });
  })();
  for (var z = 1; z <= s.zones; z++) {
    run.step(function (zone) {
      var o = EUROTHERM_ZONE_SPAN * (zone - 1);
      var g = Importer.group(_D('Zone') + ' ' + zone, main, { gateway: gw });
      var opts = { area: 'modbusrtutcp', unit: s.slave, gateway: gw, prefix: 'Z' + zone + ' ' };
      DeviceImport.modbusRows(opts, eurothermZoneRows(o), g);
      for (var n = 1; n <= 8; n++) {
        DeviceImport.modbusRows(opts, eurothermSensorRows(o, n), Importer.group(_D('Sensor') + ' ' + n, g, { gateway: gw }));
      }
    }, z);
  }
  run.go(10, true);
  return run;
}

function eurothermDialog() {
  var U = window.pageUtils;
  return new Importer.Dialog({
    title: _D(EUROTHERM_NAME) + ' v.' + EUROTHERM_VERSION,
    ok: _D('Create Components...'),
    rows: [
      U.formGuideRow('wizard-eurothermsmartconfort'),
      Importer.unverifiedRow(_D('the sensor registers (from the zone offset + 200, ten per sensor), against the Smartcomfort Modbus register map.')),
      Importer.textRow(_D('Name'), 'eurotherm-name', EUROTHERM_NAME),
      Importer.textRow(_D('IP address'), 'eurotherm-address', '0.0.0.0'),
      Importer.textRow(_D('Port'), 'eurotherm-port', '502'),
      Importer.textRow(_D('Slave ID'), 'eurotherm-slave', '1'),
      Importer.textRow(_D('Number of zones'), 'eurotherm-zones', '1')
    ],
    onOk: function (d) {
      var s = DeviceImport.readDialog(EUROTHERM_NAME, d, function () {
        return { name: d.value('eurotherm-name').trim() || EUROTHERM_NAME, address: d.value('eurotherm-address').trim(),
          port: DeviceImport.wholeNumber(d, 'eurotherm-port', _D('Port'), 1, 65535),
          slave: DeviceImport.wholeNumber(d, 'eurotherm-slave', _D('Slave ID'), 0, 247),
          zones: DeviceImport.wholeNumber(d, 'eurotherm-zones', _D('Number of zones'), 1, 18) };
      });
      if (!s) return false;
      eurothermImport(s);
      return true;
    }
  });
}

DeviceImport.open(EUROTHERM_NAME, eurothermDialog);
