// Clears `ghost/default` of the ghost tuners named "Gruppo di appartenenza".
var remove_default_value = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');

  function run(env) {
    var n = 0;
    S.each(env, function (node) {
      if (node.data.getType() !== 'tuner' || S.protocolOf(env, node) !== 'ghost') return;
      if (S.str(node.data.getParamVal('name')) !== 'Gruppo di appartenenza') return;
      S.setParam(node.data, 'ghost/default', '');
      n++;
    });
    return n;
  }

  return { run: run, count: window.zelManager ? S.report('remove_default_value.js', function () { return run(S.pageEnv()); }) : null };
})();
