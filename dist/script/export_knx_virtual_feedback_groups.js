// Tools > Scripts > "Export Virtual Feedback KNX Groups": the groups and the virtual-feedback
// components of the "knx" gateways, written as a ".zel_part" file.
var export_knx_virtual_feedback_groups = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'Export Virtual Feedback KNX Groups';

  function run(env) {
    return Promise.resolve(env.qt.getSaveFileName(translate('Export knx virtual feedback components'), '', '*.zel_part')).then(function (path) {
      if (!path) return false;
      path = String(path);
      if (!/\.zel_part$/i.test(path)) path += '.zel_part';
      var text = JSON.stringify(S.knxVirtualFeedbackTree(env));
      var ok = false;
      try { ok = env.desk.writeFileAbsolute(path, text) !== false; } catch (e) { console.error(NAME + ': ' + (e && e.message ? e.message : e)); }
      S.alert(ok ? translate('Exported to') + ' ' + path : translate('Cannot export file') + ': ' + path);
      return ok;
    }).catch(function (e) { S.guarded(NAME, function () { throw e; }); return false; });
  }

  return { run: run, done: window.zelManager ? run(S.pageEnv()) : null };
})();
