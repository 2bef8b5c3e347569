// Moves every component of a "modbusrtutcp" gateway to the first "ghost" gateway, marked as converted.
var ComponentsMODBUStoGhost = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');

  function run(env) {
    return S.moveProtocol(env, 'modbusrtutcp', 'MODBUSConvertedToGhost');
  }

  return { run: run, count: window.zelManager ? S.report('ComponentsMODBUStoGhost.js', function () { return run(S.pageEnv()); }) : null };
})();
