// Sets `max` "110000" on every pulse.
var ChangeAllPulsesToSwitches = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');

  function run(env) {
    var n = 0;
    S.each(env, function (node) {
      if (node.data.getType() !== 'pulse') return;
      S.setParam(node.data, 'max', '110000');
      n++;
    });
    return n;
  }

  return { run: run, count: window.zelManager ? S.report('ChangeAllPulsesToSwitches.js', function () { return run(S.pageEnv()); }) : null };
})();
