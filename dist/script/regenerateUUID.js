// Gives every component a new UUID.
var regenerateUUID = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');

  function run(env) {
    var n = 0;
    S.each(env, function (node) {
      node.data.UUID = ZelIds.uuid4();
      node.data.changed();
      n++;
    });
    return n;
  }

  return { run: run, count: window.zelManager ? S.report('regenerateUUID.js', function () { return run(S.pageEnv()); }) : null };
})();
