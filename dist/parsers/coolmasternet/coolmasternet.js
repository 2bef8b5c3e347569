// CoolMasterNet on Modbus TCP: the unit list the bridge prints for its "VA" command gives every
// indoor unit and its base register; each unit's rows are found again on a re-run. The register
// map (16 registers a unit, offsets and encodings) is CoolAutomation's CoolMaster Modbus table
// (see parsers/SOURCE.md).
jQuery.requireSync('parsers/common/Importer.js', 'Importer');
jQuery.requireSync('parsers/common/DeviceImport.js', 'DeviceImport');

var COOLMASTERNET_NAME = 'CoolMasterNet';
var COOLMASTERNET_VERSION = '1.0.0';
var COOLMASTERNET_BRANDS = ['DAIKIN', 'MITSUBISHI', 'FUJITSU', 'PANASONIC', 'TOSHIBA'];

// Fan speeds offered for each brand, in the bridge's fan speed encoding (Low 0, Medium 1, High 2,
// Auto 3, Top 4, Very Low 5); which speeds a brand has is the importer's choice, not the table's.
var COOLMASTERNET_FANS = {
  DAIKIN: [[0, 'Low'], [1, 'Medium'], [2, 'High'], [3, 'Auto']],
  MITSUBISHI: [[0, 'Low'], [1, 'Medium'], [2, 'High'], [3, 'Auto'], [4, 'Top']],
  FUJITSU: [[0, 'Low'], [1, 'Medium'], [2, 'High'], [3, 'Auto']],
  PANASONIC: [[0, 'Low'], [1, 'Medium'], [2, 'High'], [3, 'Auto']],
  TOSHIBA: [[0, 'Low'], [1, 'Medium'], [2, 'High'], [3, 'Auto'], [5, 'Very Low']]
};

// The unit list shown at first: 20 units of line L1, 16 registers apart.
function coolmasternetSample() {
  var lines = [];
  for (var i = 1; i <= 20; i++) {
    var dec = 16 * i + 1;
    var hex = ('000' + dec.toString(16).toUpperCase()).slice(-4);
    lines.push('L1.' + ('00' + i).slice(-3) + ' --> ' + ('000' + i).slice(-4) + ' [Hex: 0x' + hex + ' | Dec: ' + ('0000' + dec).slice(-5) + ']');
  }
  return lines.join('\n');
}

// The units of a pasted list: pieces cut at "]", each (its last line, trimmed, so an echoed
// command before it does not count) naming a unit by its first six characters, its base register
// the decimal number after "Dec:" less one. Pieces without one are not units.
function coolmasternetUnits(text) {
  var out = [];
  String(text || '').split(']').forEach(function (piece) {
    var lines = piece.split(/[\r\n]+/).map(function (l) { return l.trim(); }).filter(Boolean);
    var p = lines.length ? lines[lines.length - 1] : '';
    if (p.length < 6) return;
    var m = /Dec:\s*(\d+)/.exec(p);
    if (!m) return;
    out.push({ name: p.slice(0, 6), base: parseInt(m[1], 10) - 1 });
  });
  return out;
}

// Rows of one unit at base register `b`: holding registers (read 3, write 6) +0 operation mode,
// +1 fan speed, +2 set temperature x10, +3 on/off, +5 swing, +6 room temperature x10 and +7 the
// malfunction code (read only); input registers (read 4) +2 and +3 the malfunction code's first
// and last two characters; coils +0 on/off and +1 filter sign; discrete inputs +0 demand and +1
// indoor communication failure.
function coolmasternetRows(b, brand) {
  var fans = COOLMASTERNET_FANS[brand] || COOLMASTERNET_FANS.DAIKIN;
  var rw = function (name, type, off, extra) {
    return Object.assign({ name: name, type: type, read: [3, b + off, 1], write: [6, b + off, 1], transform: 1 }, extra || {});
  };
  var info = function (name, fn, off, extra) { return Object.assign({ name: name, type: 'info', read: [fn, b + off, 1], transform: 1 }, extra || {}); };
  return {
    unit: [
      rw('Mode', 'combo', 0, { min: 0, max: 5, params: { values: DeviceImport.values([[0, 'Cool'], [1, 'Heat'], [2, 'Auto'], [3, 'Dry'], [4, 'HAux'], [5, 'Fan']]) } }),
      rw('Fan Speed', 'combo', 1, { params: { values: DeviceImport.values(fans) } }),
      rw('Setpoint', 'thermostat', 2, { transform: 2, mul: 0.1, min: 16, max: 32, digits: 1 }),
      rw('On/Off', 'switch', 3),
      info('Room Temperature', 3, 6, { transform: 2, mul: 0.1, digits: 1, params: { 'gui/datatype': 'Temperature Decimal °C', 'gui/suffix': '°C' } }),
      rw('Swing', 'combo', 5, { params: { values: DeviceImport.values([[0, 'Vertical'], [1, '30°'], [2, '45°'], [3, '60°'], [4, 'Horizontal'], [5, 'Auto'], [6, 'Off']]) } }),
      info('HVAC Malfunction Code String First two characters', 4, 2),
      info('HVAC Malfunction Code String Last two characters', 4, 3),
      info('HVAC Multifunction code', 3, 7)
    ],
    io: [
      { name: 'On/Off Coil', type: 'switch', read: [1, b, 1], write: [5, b, 1] },
      { name: 'Filter Sign', type: 'info-color', read: [1, b + 1, 1], off: '#AAAAAA', on: '#AA0000' },
      { name: 'Demand', type: 'info-color', read: [2, b, 1], off: '#AAAAAA', on: '#00AA00' },
      { name: 'Indoor Communication Failure', type: 'info-color', read: [2, b + 1, 1], off: '#AAAAAA', on: '#AA0000' }
    ]
  };
}

function coolmasternetImport(s, units) {
  var run = new Importer.Run(COOLMASTERNET_NAME);
  run.start();
  var gw, list;
  // the gateway and the main groups first, then one step per item
  run.guard(function () {
    gw = Importer.gatewayByParams('modbustcp', s.name, { 'modbustcp/address': s.address, 'modbustcp/port': s.port });
    var main = Importer.group(s.name, undefined, { gateway: gw });
    list = Importer.group(_D('Units'), main, { gateway: gw });
  })();
  units.forEach(function (u) {
    run.step(function () {
      var g = Importer.group(_D('Unit') + ' ' + u.name, list, { gateway: gw });
      var rows = coolmasternetRows(u.base, s.brand);
      var opts = { area: 'modbustcp', unit: s.slave, gateway: gw, merge: run };
      var made = DeviceImport.modbusRows(opts, rows.unit, g);
      DeviceImport.modbusRows(opts, rows.io, Importer.group(_D('Input/Output'), g, { gateway: gw }));
      var control = Importer.group(_D('Control unit'), g, { gateway: gw });
      var setpoint = made[2];
      var uid = function (n) { return String(n.data.UId); };
      var linked = window.application.getComponentsByType('timed-thermostat').some(function (n) {
        return String(n.data.getParamVal('gui/setpoint')) === uid(setpoint);
      });
      if (!linked) {
        Importer.add({ type: 'timed-thermostat', name: _D('Timed thermostat') + ' ' + u.name,
          'gui/setpoint': uid(setpoint), 'gui/temperature': uid(made[4]), 'gui/actuator': uid(made[3]) }, control);
      }
    });
  });
  run.go(10, true);
  return run;
}

function coolmasternetDialog() {
  var U = window.pageUtils;
  return new Importer.Dialog({
    title: _D(COOLMASTERNET_NAME) + ' v.' + COOLMASTERNET_VERSION,
    ok: _D('Create Components...'),
    rows: [
      U.formGuideRow('wizard-coolmasternet'),
      Importer.unverifiedRow(_D('which fan speeds the chosen brand offers, against the indoor units of that brand.')),
      Importer.textRow(_D('Name'), 'cmn-name', 'CoolmasterNet'),
      Importer.textRow(_D('IP address'), 'cmn-address', '0.0.0.0'),
      Importer.textRow(_D('Port'), 'cmn-port', '502'),
      Importer.textRow(_D('Slave ID'), 'cmn-slave', '80'),
      DeviceImport.selectRow(_D('Brand'), 'cmn-brand', COOLMASTERNET_BRANDS, 'DAIKIN'),
      U.formRow(_D('VA Command result'), '<textarea id="cmn-units" class="importer-input" rows="8" spellcheck="false" style="width: 100%; box-sizing: border-box">' +
        U.escapeHtml(coolmasternetSample()) + '</textarea>')
    ],
    onOk: function (d) {
      var units;
      var s = DeviceImport.readDialog(COOLMASTERNET_NAME, d, function () {
        units = coolmasternetUnits(d.value('cmn-units'));
        if (!units.length) throw new Error(_D('No unit found in the VA command result'));
        return { name: d.value('cmn-name').trim() || 'CoolmasterNet', address: d.value('cmn-address').trim(),
          port: DeviceImport.wholeNumber(d, 'cmn-port', _D('Port'), 1, 65535),
          slave: DeviceImport.wholeNumber(d, 'cmn-slave', _D('Slave ID'), 0, 255), brand: d.value('cmn-brand') };
      });
      if (!s) return false;
      coolmasternetImport(s, units);
      return true;
    }
  });
}

DeviceImport.open(COOLMASTERNET_NAME, coolmasternetDialog);
