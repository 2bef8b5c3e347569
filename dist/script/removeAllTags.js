// Empties `tags` on every component.
var removeAllTags = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');

  function run(env) {
    var n = 0;
    S.each(env, function (node) {
      if (node.data.getParamVal('tags') === undefined) return;
      S.setParam(node.data, 'tags', Array.isArray(node.data.getParamVal('tags')) ? [] : '');
      n++;
    });
    return n;
  }

  return { run: run, count: window.zelManager ? S.report('removeAllTags.js', function () { return run(S.pageEnv()); }) : null };
})();
