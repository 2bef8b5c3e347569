// Sets `max` "110000" on the tuners whose maximum exceeds 10000.
var ChangeGroupsOfParameters = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');

  function run(env) {
    var n = 0;
    S.each(env, function (node) {
      if (node.data.getType() !== 'tuner' || !(Number(node.data.getParamVal('max')) > 10000)) return;
      S.setParam(node.data, 'max', '110000');
      n++;
    });
    return n;
  }

  return { run: run, count: window.zelManager ? S.report('ChangeGroupsOfParameters.js', function () { return run(S.pageEnv()); }) : null };
})();
