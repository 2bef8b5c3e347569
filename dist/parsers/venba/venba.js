// Venba: a Modbus relay and shutter board. Asks for its serial settings and which outputs it drives
// (a row's shutter takes its two relays), then makes the device with its outputs on the virtual
// gateway, under the group the device was dropped on (`venba_oParent`, kept by the type's drag hook).
jQuery.requireSync('parsers/common/Importer.js', 'Importer');

var VENBA_NAME = 'Venba';
var VENBA_VERSION = '1.0.0';
// The board's rows: two relays and the shutter that drives both.
var VENBA_ROWS = [['A', 'B', 'A'], ['C', 'D', 'C'], ['E', 'F', 'E'], ['G', 'H', 'G']];

// The drop parent while it is still in the tree, else the components root.
function venbaParent(parent) {
  var root = window.zelManager.getComponentsRoot();
  for (var n = parent; n; n = n.tParent) if (n === root) return parent;
  return root;
}

// s: {serialport, modbusid, baudrate, outputs: ["switchA", "shutterC", ...]}; parent: the drop parent.
function venbaImport(s, parent) {
  var run = new Importer.Run(VENBA_NAME);
  run.start();
  run.step(function () {
    var app = window.application;
    var previous = app.getSelectGateway();
    var ghost = window.zelManager.getGatewayByUid('zel-ghost');
    app.selectGateway(ghost);
    try {
      var top = Importer.group(_D('Venba device'), venbaParent(parent));
      var device = Importer.add({ type: 'venba_device', name: _D('Venba device'), 'gui/serialport': s.serialport,
        'gui/modbusid': s.modbusid, 'gui/baudrate': s.baudrate }, top);
      var subs = Importer.group(_D('Subcomponents'), top);
      s.outputs.forEach(function (uid) {
        var shutter = /^shutter/.test(uid);
        var letter = uid.slice(-1);
        Importer.add({
          type: shutter ? 'shutter' : 'switch', name: _D(shutter ? 'Shutter' : 'Relay') + ' ' + letter, gateway: ghost,
          uservisibility: true, 'ghost/virtual-feedback': false,
          'ghost/userdata': JSON.stringify({ plugin: 'venba', mainid: String(device.data.UId), uid: uid })
        }, subs);
      });
    } finally {
      app.selectGateway(previous);
    }
  });
  run.go(10, true);
  return run;
}

// One row of the dialog: its two relays and its shutter, side by side.
function venbaRow(row) {
  var esc = window.pageUtils.escapeHtml;
  var box = function (uid, label) {
    return '<label class="venba-output"><input type="checkbox" id="venba-' + uid + '" data-venba="' + uid + '"> ' +
      esc(label) + '</label>';
  };
  return window.pageUtils.formRow('', box('switch' + row[0], _D('Relay') + ' ' + row[0]) + ' ' +
    box('switch' + row[1], _D('Relay') + ' ' + row[1]) + ' ' + box('shutter' + row[2], _D('Shutter') + ' ' + row[2]));
}

function venbaDialog() {
  var parent = window.venba_oParent;
  delete window.venba_oParent;
  var dialog = new Importer.Dialog({
    title: _D('Venba') + ' v.' + VENBA_VERSION,
    ok: _D('Create Components...'),
    rows: [
      Importer.textRow(_D('Serial Port'), 'venba-serialport', ''),
      Importer.textRow(_D('Modbus ID'), 'venba-modbusid', ''),
      Importer.textRow(_D('Baud rate'), 'venba-baudrate', '')
    ].concat(VENBA_ROWS.map(venbaRow)),
    onOk: function (d) {
      var outputs = [];
      VENBA_ROWS.forEach(function (row) {
        ['switch' + row[0], 'switch' + row[1], 'shutter' + row[2]].forEach(function (uid) {
          if (d.checked('venba-' + uid)) outputs.push(uid);
        });
      });
      venbaImport({ serialport: d.value('venba-serialport').trim(), modbusid: d.value('venba-modbusid').trim(),
        baudrate: d.value('venba-baudrate').trim(), outputs: outputs }, parent);
      return true;
    }
  });
  // a shutter drives both relays of its row: ticking one side unticks the other
  VENBA_ROWS.forEach(function (row) {
    var $relays = dialog.$el.find('#venba-switch' + row[0] + ', #venba-switch' + row[1]);
    var $shutter = dialog.$el.find('#venba-shutter' + row[2]);
    $shutter.on('change.importer', function () { if (this.checked) $relays.prop('checked', false); });
    $relays.on('change.importer', function () { if (this.checked) $shutter.prop('checked', false); });
  });
  return dialog;
}

try {
  venbaDialog();
} catch (e) {
  console.error(VENBA_NAME + ' error', e);
  Importer.alert(VENBA_NAME + ' ' + Importer.translate('error') + '\n' + Importer.errorText(e));
}
