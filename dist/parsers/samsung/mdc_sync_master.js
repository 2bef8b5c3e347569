// Samsung MDC displays (Sync Master): a gateway at the display's address and one group with power (0x11, off 0
// and on 1), mute (0x13, off 0 and on 1), volume (0x12, 0-100) and the input sources (0x14), by their MDC
// command codes.
jQuery.requireSync('parsers/common/Importer.js', 'Importer');
jQuery.requireSync('parsers/common/DeviceImport.js', 'DeviceImport');

var SYNCMASTER_NAME = 'Samsung Sync Master';
var SYNCMASTER_VERSION = '1.0.0';
// Input source codes of the MDC command 0x14 that a display takes in a Set (DVI_VIDEO 0x1F, HDMI1_PC 0x22
// and HDMI2_PC 0x24 are answered by a Get only), as the MDC section of the displays' manuals lists them.
var SYNCMASTER_SOURCES = [['0x14', 'PC'], ['0x1E', 'BNC'], ['0x18', 'DVI'], ['0x0C', 'AV'], ['0x04', 'S-Video'], ['0x08', 'Component'],
  ['0x20', 'MagicInfo'], ['0x30', 'RF(TV)'], ['0x40', 'DTV'], ['0x21', 'HDMI1'], ['0x23', 'HDMI2'], ['0x25', 'DisplayPort']];

function syncmasterImport(s) {
  var run = new Importer.Run(SYNCMASTER_NAME);
  run.start();
  run.step(function () {
    var gw = Importer.gatewayByParams('syncmaster', s.name, { 'syncmaster/address': s.address, 'syncmaster/port': s.port });
    var g = Importer.group(s.name, undefined, { gateway: gw });
    var add = function (type, name, variable, extra) {
      Importer.add(Object.assign({ type: type, name: _D(name), gateway: gw, 'syncmaster/variable-id': variable }, extra || {}), g);
    };
    add('switch', 'Power', '0x11');
    add('switch', 'Mute', '0x13');
    add('slider', 'Volume', '0x12', { min: 0, max: 100, step: 1 });
    add('combo', 'Sources', '0x14', { values: DeviceImport.values(SYNCMASTER_SOURCES) });
  });
  run.go(10, true);
  return run;
}

function syncmasterDialog() {
  var U = window.pageUtils;
  return new Importer.Dialog({
    title: _D(SYNCMASTER_NAME) + ' v.' + SYNCMASTER_VERSION,
    ok: _D('Create Components...'),
    rows: [
      U.formGuideRow('wizard-syncmaster'),
      Importer.textRow(_D('Name'), 'mdc-name', 'Samsung MDC Sync Master'),
      Importer.textRow(_D('IP address'), 'mdc-address', '0.0.0.0'),
      Importer.textRow(_D('Port'), 'mdc-port', '1515')
    ],
    onOk: function (d) {
      var s = DeviceImport.readDialog(SYNCMASTER_NAME, d, function () {
        return { name: d.value('mdc-name').trim() || 'Samsung MDC Sync Master', address: d.value('mdc-address').trim(),
          port: DeviceImport.wholeNumber(d, 'mdc-port', _D('Port'), 1, 65535) };
      });
      if (!s) return false;
      syncmasterImport(s);
      return true;
    }
  });
}

DeviceImport.open(SYNCMASTER_NAME, syncmasterDialog);
