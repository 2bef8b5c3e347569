// Moves every component of a "modbusrtutcp" gateway to the first "ghost" gateway, marked as converted.
var ComponentsMODBUStoGhost = (function () {
  'use strict';
  var S = window.ProjectScripts || (function () {
    var t = '';
    window.jQuery.ajax({ url: './tools/scripts/ProjectScripts.js', dataType: 'text', async: false, cache: false }).done(function (x) { t = x; });
    (0, window.eval)(t);
    return window.ProjectScripts;
  })();

  function run(env) {
    return S.moveProtocol(env, 'modbusrtutcp', 'MODBUSConvertedToGhost');
  }

  return { run: run, count: window.zelManager ? S.report('ComponentsMODBUStoGhost.js', function () { return run(S.pageEnv()); }) : null };
})();
