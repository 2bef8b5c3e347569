// Walks the components listed by every recorder and logs them.
var ComponentsInRecorders = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');

  function run(env) {
    var n = 0;
    S.each(env, function (node) {
      var t = node.data.getType();
      if (t !== 'recorder' && t !== 'recorder-external' && t !== 'recorder-cloud') return;
      S.uidList(node.data.getParamVal('gui/components')).forEach(function (uid) {
        var c = env.model.getComponentByUid(uid);
        console.log('recorder ' + S.str(node.data.getParamVal('name')) + ': ' + uid + ' ' + (c ? S.str(c.data.getParamVal('name')) : '(missing)'));
        n++;
      });
    });
    return n;
  }

  return { run: run, count: window.zelManager ? S.report('ComponentsInRecorders.js', function () { return run(S.pageEnv()); }) : null };
})();
