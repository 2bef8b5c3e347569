// Tools > Scripts > "Clean memory params of unused gateway": every component that offers it drops the
// parameters of the protocols its gateway does not use.
var cleanunusedparams = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'Clean memory params of unused gateway';
  function run(env) {
    var n = S.cleanUnusedParams(env);
    S.alert(translate('Unused memory params cleaned') + ': ' + n + ' ' + translate('components'));
    return n;
  }
  return { run: run, count: window.zelManager ? S.guarded(NAME, function () { return run(S.pageEnv()); }) : null };
})();
