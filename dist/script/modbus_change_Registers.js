// Recomputes the Modbus TCP addresses of the components of "modbustcp" gateways from the numbers in
// their names: the last number is the start register, and when the name holds two or more numbers
// the first is the unit id ("Pump 3 reg 120": unit 3, register 120; "Flow 40": register 40). Both
// the read and the write side are set; info, info-color and info-text have the read side only.
// Components without a number in their name, and groups, are left as they are.
var modbus_change_Registers = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var READ_ONLY = ['info', 'info-color', 'info-text'];
  var FAMILY = 'modbustcp/';

  // {unit, register} of a name, or undefined when it holds no number.
  function fromName(name) {
    var nums = S.str(name).match(/\d+/g);
    if (!nums) return undefined;
    var out = { register: parseInt(nums[nums.length - 1], 10) };
    if (nums.length > 1) out.unit = parseInt(nums[0], 10);
    return out;
  }

  function run(env) {
    var n = 0;
    S.each(env, function (node) {
      if (S.isGroup(node) || S.protocolOf(env, node) !== 'modbustcp') return;
      var at = fromName(node.data.getParamVal('name'));
      if (!at) return;
      var sides = READ_ONLY.indexOf(node.data.getType()) >= 0 ? ['read-'] : ['read-', 'write-'];
      sides.forEach(function (side) {
        S.setParam(node.data, FAMILY + side + 'register-start', at.register);
        if (at.unit !== undefined) S.setParam(node.data, FAMILY + side + 'unit-id', at.unit);
      });
      n++;
    });
    return n;
  }

  return { fromName: fromName, run: run,
    count: window.zelManager ? S.report('modbus_change_Registers.js', function () { return run(S.pageEnv()); }) : null };
})();
