// Moves the components marked as converted from KNX back to the first "knx" gateway.
var ComponentsBackToKNX = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');

  function run(env) {
    var knx = env.model.getGatewaysByProtocol('knx')[0];
    if (!knx) throw new Error('No knx gateway');
    var n = 0;
    S.each(env, function (node) {
      var mark = node.data.getParamVal('knx/knxConvertedToGhost');
      if (mark !== true && mark !== 'true') return;
      S.moveTo(env, node, knx);
      node.data.removeParam('knx/knxConvertedToGhost');
      n++;
    });
    return n;
  }

  return { run: run, count: window.zelManager ? S.report('ComponentsBackToKNX.js', function () { return run(S.pageEnv()); }) : null };
})();
