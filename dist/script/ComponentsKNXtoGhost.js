// Moves every component of a "knx" gateway to the first "ghost" gateway, marked as converted.
var ComponentsKNXtoGhost = (function () {
  'use strict';
  var S = window.ProjectScripts || (function () {
    var t = '';
    window.jQuery.ajax({ url: './tools/scripts/ProjectScripts.js', dataType: 'text', async: false, cache: false }).done(function (x) { t = x; });
    (0, window.eval)(t);
    return window.ProjectScripts;
  })();

  function run(env) {
    return S.moveProtocol(env, 'knx', 'knx/knxConvertedToGhost');
  }

  return { run: run, count: window.zelManager ? S.report('ComponentsKNXtoGhost.js', function () { return run(S.pageEnv()); }) : null };
})();
