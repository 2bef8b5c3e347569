// Corvane EVAC TKR340 on Modbus RTU (serial port of the firm's gateway or a TCP/IP converter): the
// interface and, per rack, its machine status and fault bits and its zones; found again on a
// re-run (an authored sample map: see parsers/SOURCE.md).
jQuery.requireSync('parsers/common/Importer.js', 'Importer');
jQuery.requireSync('parsers/common/DeviceImport.js', 'DeviceImport');

var TKR340_NAME = 'Corvane EVAC - TKR340';
var TKR340_VERSION = '1.0.0';
var TKR340_MAX_RACKS = 6;
var TKR340_MAX_ZONES = 8;
var TKR340_TCP = 'TCP/IP';
var TKR340_PORTS = [['/dev/ttyS1', 'Lumitrax 4.0 - RS485 port A (/dev/ttyS1)'], ['/dev/ttyS2', 'Lumitrax 4.0 - RS485 port B (/dev/ttyS2)'],
  ['/dev/ttyUSB0', 'Tessaro - RS485 port A (/dev/ttyUSB0)'], ['/dev/ttyUSB1', 'Tessaro - RS485 port B (/dev/ttyUSB1)'], [TKR340_TCP, 'TCP/IP']];
var TKR340_BAUDS = [9600, 19200, 38400];

// Registers of rack r: status bits at 100 r, fault bits at 100 r + 1, zone z from 100 r + 10 z.
function tkr340Rows(rack) {
  var b = 100 * rack;
  var bit = function (name, reg, n, on) { return { name: name, type: 'info-color', read: [3, reg, 1, n, 1], off: '#AAAAAA', on: on }; };
  return {
    status: [bit('Power Supply', b, 0, '#00AA00'), bit('Amplifier On', b, 1, '#00AA00'), bit('Emergency Active', b, 2, '#AA0000'),
      bit('Message Playing', b, 3, '#00AA00')],
    fault: [bit('General Fault', b + 1, 0, '#AA0000'), bit('Mains Fault', b + 1, 1, '#AA0000'), bit('Battery Fault', b + 1, 2, '#AA0000'),
      bit('Amplifier Fault', b + 1, 3, '#AA0000')],
    zone: function (z) {
      var r = b + 10 * z;
      return [bit('Line Fault', r, 0, '#AA0000'), bit('Zone Active', r, 1, '#00AA00'),
        { name: 'Emergency Message', type: 'switch', read: [3, r + 1, 1, 0, 1], write: [6, r + 1, 1, 0, 1] },
        { name: 'Alert Message', type: 'switch', read: [3, r + 1, 1, 1, 1], write: [6, r + 1, 1, 1, 1] }];
    }
  };
}

var TKR340_INTERFACE = [
  { name: 'Interface Online', type: 'info-color', read: [3, 0, 1, 0, 1], off: '#AAAAAA', on: '#00AA00' },
  { name: 'Interface Fault', type: 'info-color', read: [3, 0, 1, 1, 1], off: '#AAAAAA', on: '#AA0000' },
  { name: 'Racks Connected', type: 'info', read: [3, 1, 1], transform: 1 }
];

// The gateway: a TCP/IP converter found by address and port, a serial port by its device name.
function tkr340Gateway(s) {
  var P = 'modbusrtutcp';
  if (s.device === TKR340_TCP) {
    return Importer.gatewayByParams(P, s.name, { 'modbusrtutcp/devicetype': 'TCP', 'modbusrtutcp/address': s.address, 'modbusrtutcp/port': s.port },
      { 'modbusrtutcp/address_TCP': s.address, 'modbusrtutcp/readinterval': 50, 'modbusrtutcp/timeout': 1000 });
  }
  return Importer.gatewayByParams(P, s.name, { 'modbusrtutcp/devicetype': 'SERIAL', 'modbusrtutcp/address': s.device },
    { 'modbusrtutcp/address_SERIAL': s.device, 'modbusrtutcp/serial_speed': s.baud, 'modbusrtutcp/serial_stop_bits': '0' });
}

function tkr340Import(s) {
  var run = new Importer.Run(TKR340_NAME);
  run.start();
  var gw, main;
  var opts = function () { return { area: 'modbusrtutcp', unit: s.unit, gateway: gw, merge: run }; };
  // the gateway and the main groups first, then one step per item
  run.guard(function () {
    gw = tkr340Gateway(s);
    main = Importer.group(s.name, undefined, { gateway: gw });
    DeviceImport.modbusRows(opts(), TKR340_INTERFACE, Importer.group(_D('Interface'), main, { gateway: gw }));
  })();
  s.zones.forEach(function (count, i) {
    run.step(function () {
      var rack = i + 1, rows = tkr340Rows(rack);
      var g = Importer.group('RACK ' + rack, main, { gateway: gw });
      DeviceImport.modbusRows(opts(), rows.status, Importer.group(_D('Machine Status'), g, { gateway: gw }));
      DeviceImport.modbusRows(opts(), rows.fault, Importer.group(_D('Machine Fault'), g, { gateway: gw }));
      var zones = Importer.group(_D('Zones'), g, { gateway: gw });
      for (var z = 1; z <= count; z++) DeviceImport.modbusRows(opts(), rows.zone(z), Importer.group(_D('Zone') + ' ' + z, zones, { gateway: gw }));
    });
  });
  run.go(10, true);
  return run;
}

// The rack count typed, capped at the racks the system has (with the alert).
function tkr340Racks(text) {
  var n = Math.floor(Number(String(text).trim()));
  if (!isFinite(n) || n < 1) n = 1;
  if (n > TKR340_MAX_RACKS) {
    Importer.alert(_D('Maximum RACK available are 6, value will be set to: ') + TKR340_MAX_RACKS);
    n = TKR340_MAX_RACKS;
  }
  return n;
}

function tkr340Dialog() {
  var U = window.pageUtils;
  var zoneOptions = [];
  for (var z = 1; z <= TKR340_MAX_ZONES; z++) zoneOptions.push(z);
  var d = new Importer.Dialog({
    title: _D(TKR340_NAME) + ' v.' + TKR340_VERSION,
    ok: _D('Create Components...'),
    rows: [
      U.formGuideRow('wizard-corvane-tkr340'),
      Importer.unverifiedRow(_D('every register of the interface, the racks and the zones, and the gateway serial ports, against the TKR340 Modbus register map.')),
      Importer.textRow(_D('Name'), 'tkr-name', 'Corvane TKR340'),
      DeviceImport.selectRow(_D('Gateway Device Type'), 'tkr-device', TKR340_PORTS, '/dev/ttyS1'),
      '<div class="tkr-serial">' + DeviceImport.selectRow(_D('Serial port Baudrate'), 'tkr-baud', TKR340_BAUDS, 9600) + '</div>',
      '<div class="tkr-tcp" style="display:none">' + Importer.textRow(_D('Gateway Address'), 'tkr-address', '0.0.0.0') +
        Importer.textRow(_D('Port'), 'tkr-port', '10001') + '</div>',
      Importer.textRow(_D('Interface ID'), 'tkr-unit', '1'),
      Importer.textRow(_D('Number of Rack'), 'tkr-racks', '3'),
      '<div class="tkr-zones"></div>'
    ],
    onOk: function (dialog) {
      var s = DeviceImport.readDialog(TKR340_NAME, dialog, function () {
        var device = dialog.value('tkr-device'), racks = tkr340Racks(dialog.value('tkr-racks')), zones = [];
        for (var r = 1; r <= racks; r++) zones.push(Number(dialog.value('tkr-zones-' + r)) || 1);
        return { name: dialog.value('tkr-name').trim() || 'Corvane TKR340', device: device, baud: Number(dialog.value('tkr-baud')),
          address: dialog.value('tkr-address').trim(),
          port: device === TKR340_TCP ? DeviceImport.wholeNumber(dialog, 'tkr-port', _D('Port'), 1, 65535) : 10001,
          unit: DeviceImport.wholeNumber(dialog, 'tkr-unit', _D('Interface ID'), 0, 247), zones: zones };
      });
      if (!s) return false;
      tkr340Import(s);
      return true;
    }
  });
  // One zone count per rack, keeping the counts already chosen.
  var racks = function () {
    var n = tkr340Racks(d.value('tkr-racks'));
    d.$el.find('#tkr-racks').val(String(n));
    var $box = d.$el.find('.tkr-zones');
    var kept = [];
    for (var r = 1; r <= TKR340_MAX_RACKS; r++) kept.push(d.value('tkr-zones-' + r));
    $box.html(kept.slice(0, n).map(function (v, i) {
      return DeviceImport.selectRow(_D('Zones of RACK') + ' ' + (i + 1), 'tkr-zones-' + (i + 1), zoneOptions, v || TKR340_MAX_ZONES);
    }).join(''));
  };
  var device = function () {
    var tcp = d.value('tkr-device') === TKR340_TCP;
    d.$el.find('.tkr-tcp').toggle(tcp);
    d.$el.find('.tkr-serial').toggle(!tcp);
  };
  d.$el.find('#tkr-racks').on('change.importer', racks);
  d.$el.find('#tkr-device').on('change.importer', device);
  racks();
  device();
  return d;
}

DeviceImport.open(TKR340_NAME, tkr340Dialog);
