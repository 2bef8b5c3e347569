// Trial of component creation with a decimal value: a tuner "Test double" from 0 to 1 in steps of
// 0.05 shown with two decimals, where the tree puts a new component, selected afterwards.
var test_double = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;

  function run(env) {
    var node = env.app.addComponent({ type: 'tuner', name: translate('Test double'), min: 0, max: 1, step: 0.05, 'gui/decimals': 2 },
      env.app.parentForNew());
    if (!node) throw new Error(translate('Component type not available') + ': tuner');
    env.app.selectComponent(node);
    return 1;
  }

  return { run: run, count: window.zelManager ? S.report('test_double.js', function () { return run(S.pageEnv()); }) : null };
})();
