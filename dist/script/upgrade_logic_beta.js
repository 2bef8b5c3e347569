// Replaces the server's logic service with the beta package: the Server menu's "Install logic Beta".
var upgrade_logic_beta = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;

  function run(env) {
    var connected = false;
    try { connected = env.qt.zel.isConnect() === true; } catch (e) { connected = false; }
    if (!connected) {
      S.alert(translate('A server connection is required to use this function!'));
      return false;
    }
    env.maintenance.run('install_beta_logic');
    return true;
  }

  var env = function () {
    var e = S.pageEnv();
    e.maintenance = window.presenter.serverMaintenance;
    return e;
  };
  return { run: run, started: window.zelManager ? S.guarded('upgrade_logic_beta.js', function () { return run(env()); }) : null };
})();
