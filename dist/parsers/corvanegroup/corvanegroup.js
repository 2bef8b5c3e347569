// Corvane Multiroom Nubra CA20/21 on the firm's Lumitrax 4.0 gateway (serial port A or B) or TCP:
// the CA20/21 scenarios and IR codes, then one component set per Nubra Free device of the range.
jQuery.requireSync('parsers/common/Importer.js', 'Importer');
jQuery.requireSync('parsers/common/DeviceImport.js', 'DeviceImport');
jQuery.requireSync('parsers/corvanegroup/NubraDevices.js', 'NubraDevices');

var NUBRA_NAME = 'Corvane Multiroom Nubra CA20/21';
var NUBRA_VERSION = '1.0.0';
// Gateway types: the two serial ports of the Lumitrax 4.0 gateway, or TCP.
var NUBRA_GATEWAYS = [['LX4PA', 'Lumitrax 4.0 - Port A (/dev/ttyS1)', '/dev/ttyS1'], ['LX4PB', 'Lumitrax 4.0 - Port B (/dev/ttyS2)', '/dev/ttyS2'],
  ['TCP', 'TCP', '']];

function nubraGateway(s) {
  var found = window.application.getGatewaysByProtocol('corvane').filter(function (g) {
    return String(g.data.getParamVal('corvane/address')) === s.address;
  })[0];
  var gw = found || Importer.newGateway('corvane', s.name, {});
  Importer.setParams(gw, { 'corvane/devicetype': s.type, 'corvane/address': s.address, 'corvane/port': s.port, 'corvane/device-gid': s.nubra });
  return gw;
}

function nubraImport(s) {
  var run = new Importer.Run(NUBRA_NAME);
  run.start();
  var gw, main;
  var bus = function (pid, id) { return function (fid, value) {
    var p = { 'corvane/device-pid': pid, 'corvane/device-id': id, 'corvane/device-fid': fid };
    if (value !== undefined) p['corvane/value'] = value;
    return p;
  }; };
  // the gateway and the main groups first, then one step per item
  run.guard(function () {
    gw = nubraGateway(s);
    main = Importer.group(s.name, undefined, { gateway: gw });
    var ca = Importer.group('CA20/21', main, { gateway: gw });
    var scenes = Importer.group(_D('Scenarios'), ca, { gateway: gw });
    var ir = Importer.group('IR', ca, { gateway: gw });
    var b = bus(1, 1);
    for (var n = 1; n <= 16; n++) Importer.add(Object.assign({ type: 'scenario', name: _D('Scene') + ' ' + n, gateway: gw }, b(3, n)), scenes);
    for (var k = 1; k <= 50; k++) Importer.add(Object.assign({ type: 'scenario', name: 'IR ' + k, gateway: gw }, b(5, k)), ir);
  })();
  NubraDevices.ids(s.start, s.count).forEach(function (id) {
    run.step(function () {
      NubraDevices.make(id, Importer.group('Nubra Free ' + id, main, { gateway: gw }), gw, bus(2, id));
    });
  });
  run.go(100, true);
  return run;
}

function nubraDialog() {
  var U = window.pageUtils;
  var d = new Importer.Dialog({
    title: _D(NUBRA_NAME) + ' v.' + NUBRA_VERSION,
    ok: _D('Create Components...'),
    rows: [
      U.formGuideRow('wizard-corvane-nubra'),
      Importer.unverifiedRow(_D('the value ranges of volume, bass, treble and tuner, against the Nubra protocol documentation.')),
      Importer.textRow(_D('Name'), 'nubra-name', 'Corvane Nubra CA20/21'),
      DeviceImport.selectRow(_D('Gateway Type'), 'nubra-type', NUBRA_GATEWAYS.map(function (g) { return [g[0], g[1]]; }), 'LX4PA'),
      '<div class="nubra-tcp" style="display:none">' + Importer.textRow(_D('Gateway IP Address'), 'nubra-address', '0.0.0.0') +
        Importer.textRow(_D('Gateway Port'), 'nubra-port', '10001') + '</div>',
      Importer.textRow(_D('Nubra ID'), 'nubra-id', '1'),
      Importer.textRow(_D('Start From ID'), 'nubra-start', '1'),
      Importer.textRow(_D('Number of Devices'), 'nubra-count', '10')
    ],
    onOk: function (dialog) {
      var s = DeviceImport.readDialog(NUBRA_NAME, dialog, function () {
        var type = dialog.value('nubra-type');
        var gwType = NUBRA_GATEWAYS.filter(function (g) { return g[0] === type; })[0] || NUBRA_GATEWAYS[0];
        var tcp = gwType[0] === 'TCP';
        return { name: dialog.value('nubra-name').trim() || 'Corvane Nubra CA20/21', type: gwType[0],
          address: tcp ? dialog.value('nubra-address').trim() : gwType[2],
          port: tcp ? DeviceImport.wholeNumber(dialog, 'nubra-port', _D('Gateway Port'), 1, 65535) : 10001,
          nubra: DeviceImport.wholeNumber(dialog, 'nubra-id', _D('Nubra ID'), 0, 255),
          start: DeviceImport.wholeNumber(dialog, 'nubra-start', _D('Start From ID')),
          count: DeviceImport.wholeNumber(dialog, 'nubra-count', _D('Number of Devices'), 0, NubraDevices.LAST_ID) };
      });
      if (!s) return false;
      nubraImport(s);
      return true;
    }
  });
  d.$el.find('#nubra-type').on('change.importer', function () { d.$el.find('.nubra-tcp').toggle(d.value('nubra-type') === 'TCP'); });
  return d;
}

DeviceImport.open(NUBRA_NAME, nubraDialog);
