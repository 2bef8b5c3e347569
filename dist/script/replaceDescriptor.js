// Sets every descriptor value of the scenarios of "tcp" gateways to "1".
var replaceDescriptor = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');

  function run(env) {
    var n = 0;
    S.each(env, function (node) {
      if (node.data.getType() !== 'scenario' || S.protocolOf(env, node) !== 'tcp') return;
      var d = node.data.getDescriptor && node.data.getDescriptor();
      (d ? d.getArrayDescriptions() : []).forEach(function (e) { if (e && typeof e === 'object') e.value = '1'; });
      n++;
    });
    return n;
  }

  return { run: run, count: window.zelManager ? S.report('replaceDescriptor.js', function () { return run(S.pageEnv()); }) : null };
})();
