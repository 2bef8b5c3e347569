// The Z-Wave device configuration window of an info component ("Configuration" of its Z-Wave
// parameters): the Z-Wave manager's commands for the component's node on the logic channel, the
// configuration's begin and end as quantum commands, every answer and controller reply in the log
// (as text; new lines on top).
var ZwaveDeviceConfiguration = (function () {
  'use strict';

  // The buttons: command, then its arguments after `nodeID` in order, each [key, field] or [key, {value}];
  // `ints`: fields sent as whole numbers; `quantum`: sent as a quantum command, without a node.
  var COMMANDS = [
    { role: 'info', cmd: 'node_info_get', args: [] },
    { role: 'manufacturer', cmd: 'node_manufacturer_specific_get', args: [] },
    { role: 'report', cmd: 'node_report_get', args: [['commandclassID', 'class'], ['endpointID', 'report-endpoint'], ['type', 'report-type']] },
    { role: 'wakeup-set', cmd: 'node_wakeup_interval_set', args: [['receiverID', { value: '1' }], ['seconds', 'seconds']], ints: ['seconds'] },
    { role: 'wakeup-get', cmd: 'node_wakeup_interval_get', args: [] },
    { role: 'association', cmd: 'node_association_set', args: [['groupID', 'group'], ['associateNodeID', 'associate']] },
    { role: 'multichannel', cmd: 'node_multichannel_association_set',
      args: [['groupID', 'group'], ['endpointID', 'endpoint'], ['destinationID', 'destination']] },
    { role: 'register-set', cmd: 'node_configuration_set', args: [['parameterID', 'register'], ['valueSize', 'size'], ['value', 'value']],
      ints: ['register', 'size', 'value'] },
    { role: 'register-get', cmd: 'node_configuration_get', args: [['parameterID', 'register']] },
    { role: 'begin', cmd: 'configuration_begin', quantum: true },
    { role: 'end', cmd: 'configuration_end', quantum: true }
  ];
  var NS = '.zwavedevice';

  function text(v) { return v === undefined || v === null ? '' : String(v); }

  // The arguments of a command from the fields, or the text of what is wrong with them.
  function argsOf(c, node, field, translate) {
    var args = { nodeID: node };
    for (var i = 0; i < c.args.length; i++) {
      var key = c.args[i][0], from = c.args[i][1];
      var v = typeof from === 'object' ? from.value : field(from).trim();
      if (typeof from !== 'object' && (c.ints || []).indexOf(from) >= 0) {
        if (!/^-?\d+$/.test(v)) return { error: translate('Not a whole number: ') + key };
        v = String(parseInt(v, 10));
      }
      args[key] = v;
    }
    return { args: args };
  }

  // Mounts the window in `root` for `component`; `setup` is the page's DeviceSetup.
  function open(root, setup, component) {
    var $root = jQuery(root);
    var comp = component && component.data ? component.data : component;
    var translate = setup.t.bind(setup);
    var $log = $root.find('[data-ds="log"]');
    var log = function (line) { DeviceSetup.writeLog($log, line); };
    var node = comp && typeof comp.getParamVal === 'function' ? text(comp.getParamVal('zwave/nodeID')).trim() : '';
    $root.find('[data-ds="node"]').text(node || '-');
    $root.find('[data-ds="name"]').text(comp && typeof comp.getParamVal === 'function' ? text(comp.getParamVal('name')) : '');
    setup.tabs($root);
    var field = function (role) { return text($root.find('[data-ds-field="' + role + '"]').val()); };
    $root.off(NS);
    COMMANDS.forEach(function (c) {
      $root.on('click' + NS, '[data-ds="' + c.role + '"]', function () {
        if (c.quantum) {
          log(c.cmd);
          setup.quantum(c.cmd, {}, log);
          return;
        }
        if (!/^\d+$/.test(node)) { log(translate('The component has no Z-Wave node ID')); return; }
        var a = argsOf(c, node, field, translate);
        if (a.error) { log(a.error); return; }
        log(c.cmd + ' ' + JSON.stringify(a.args));
        setup.zwaveTalk(c.cmd, a.args, log);
      });
    });
    return true;
  }

  return { COMMANDS: COMMANDS, open: open, argsOf: argsOf };
})();
