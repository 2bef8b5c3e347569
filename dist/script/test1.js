// Trial of component creation: one switch "Test switch" where the tree puts a new component (the
// open selected group, else beside the selection), selected afterwards.
var test1 = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;

  function run(env) {
    var node = env.app.addComponent({ type: 'switch', name: translate('Test switch') }, env.app.parentForNew());
    if (!node) throw new Error(translate('Component type not available') + ': switch');
    env.app.selectComponent(node);
    return 1;
  }

  return { run: run, count: window.zelManager ? S.report('test1.js', function () { return run(S.pageEnv()); }) : null };
})();
