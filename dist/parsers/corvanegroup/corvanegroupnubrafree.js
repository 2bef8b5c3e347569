// Corvane Multiroom Nubra FreeNET: the gateway of the free device line (a Lumitrax 4.0 serial port
// or TCP, with the devices' checksum version) and one component set per device of the range.
jQuery.requireSync('parsers/common/Importer.js', 'Importer');
jQuery.requireSync('parsers/common/DeviceImport.js', 'DeviceImport');
jQuery.requireSync('parsers/corvanegroup/NubraDevices.js', 'NubraDevices');

var NUBRAFREE_NAME = 'Corvane Multiroom Nubra FreeNET';
var NUBRAFREE_VERSION = '1.0.0';
var NUBRAFREE_GATEWAYS = [['LX4PA', 'Lumitrax 4.0 - Port A (/dev/ttyS1)', '/dev/ttyS1'], ['LX4PB', 'Lumitrax 4.0 - Port B (/dev/ttyS2)', '/dev/ttyS2'],
  ['TCP', 'TCP', '']];
// Device types by the checksum version their frames carry.
var NUBRAFREE_DEVICES = [['3', 'Nubra FreeNET'], ['1', 'Nubra Free']];

function nubrafreeGateway(s) {
  var P = 'corvanenubrafree';
  var found = window.application.getGatewaysByProtocol(P).filter(function (g) {
    return String(g.data.getParamVal(P + '/address')) === s.address;
  })[0];
  var gw = found || Importer.newGateway(P, s.name, {});
  Importer.setParams(gw, { 'corvanenubrafree/devicetype': s.type, 'corvanenubrafree/address': s.address, 'corvanenubrafree/port': s.port,
    'corvanenubrafree/checksumversion': s.checksum });
  return gw;
}

function nubrafreeImport(s) {
  var run = new Importer.Run(NUBRAFREE_NAME);
  run.start();
  var gw, main;
  var bus = function (id) { return function (fid, value) {
    var p = { 'corvanenubrafree/device-id': id, 'corvanenubrafree/device-fid': fid };
    if (value !== undefined) p['corvanenubrafree/value'] = value;
    return p;
  }; };
  // the gateway and the main groups first, then one step per item
  run.guard(function () {
    gw = nubrafreeGateway(s);
    main = Importer.group(s.name, undefined, { gateway: gw });
  })();
  NubraDevices.ids(s.start, s.count).forEach(function (id) {
    run.step(function () {
      NubraDevices.make(id, Importer.group('Nubra Free ' + id, main, { gateway: gw }), gw, bus(id));
    });
  });
  run.go(100, true);
  return run;
}

function nubrafreeDialog() {
  var U = window.pageUtils;
  var d = new Importer.Dialog({
    title: _D(NUBRAFREE_NAME) + ' v.' + NUBRAFREE_VERSION,
    ok: _D('Create Components...'),
    rows: [
      U.formGuideRow('wizard-corvane-nubrafree'),
      Importer.unverifiedRow(_D('the value ranges of volume, bass, treble and tuner, against the Nubra protocol documentation.')),
      Importer.textRow(_D('Name'), 'nubrafree-name', 'Corvane Nubra FreeNET'),
      DeviceImport.selectRow(_D('Gateway Type'), 'nubrafree-type', NUBRAFREE_GATEWAYS.map(function (g) { return [g[0], g[1]]; }), 'LX4PA'),
      DeviceImport.selectRow(_D('Device Type'), 'nubrafree-device', NUBRAFREE_DEVICES, '3'),
      '<div class="nubrafree-tcp" style="display:none">' + Importer.textRow(_D('Gateway IP Address'), 'nubrafree-address', '0.0.0.0') +
        Importer.textRow(_D('Gateway Port'), 'nubrafree-port', '10001') + '</div>',
      Importer.textRow(_D('Start From ID'), 'nubrafree-start', '1'),
      Importer.textRow(_D('Number of Devices'), 'nubrafree-count', '1')
    ],
    onOk: function (dialog) {
      var s = DeviceImport.readDialog(NUBRAFREE_NAME, dialog, function () {
        var type = dialog.value('nubrafree-type');
        var gwType = NUBRAFREE_GATEWAYS.filter(function (g) { return g[0] === type; })[0] || NUBRAFREE_GATEWAYS[0];
        var tcp = gwType[0] === 'TCP';
        return { name: dialog.value('nubrafree-name').trim() || 'Corvane Nubra FreeNET', type: gwType[0],
          address: tcp ? dialog.value('nubrafree-address').trim() : gwType[2],
          port: tcp ? DeviceImport.wholeNumber(dialog, 'nubrafree-port', _D('Gateway Port'), 1, 65535) : 10001,
          checksum: Number(dialog.value('nubrafree-device')) === 1 ? 1 : 3,
          start: DeviceImport.wholeNumber(dialog, 'nubrafree-start', _D('Start From ID')),
          count: DeviceImport.wholeNumber(dialog, 'nubrafree-count', _D('Number of Devices'), 0, NubraDevices.LAST_ID) };
      });
      if (!s) return false;
      nubrafreeImport(s);
      return true;
    }
  });
  d.$el.find('#nubrafree-type').on('change.importer', function () { d.$el.find('.nubrafree-tcp').toggle(d.value('nubrafree-type') === 'TCP'); });
  return d;
}

DeviceImport.open(NUBRAFREE_NAME, nubrafreeDialog);
