// Sets `uservisibility` true on every component.
var userVisibilityToTrue = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');

  function run(env) {
    var n = 0;
    S.each(env, function (node) {
      S.setParam(node.data, 'uservisibility', true);
      n++;
    });
    return n;
  }

  return { run: run, count: window.zelManager ? S.report('userVisibilityToTrue.js', function () { return run(S.pageEnv()); }) : null };
})();
