// Moves every component of a "knx" gateway to the first "ghost" gateway, marked as converted.
var ComponentsKNXtoGhost = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');

  function run(env) {
    return S.moveProtocol(env, 'knx', 'knx/knxConvertedToGhost');
  }

  return { run: run, count: window.zelManager ? S.report('ComponentsKNXtoGhost.js', function () { return run(S.pageEnv()); }) : null };
})();
