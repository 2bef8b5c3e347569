// Tools > Scripts > "Import Virtual Feedback KNX Groups": a ".zel_part" file re-created inside a new
// group "Import KNX" with new UIds and virtual feedback off. Only the types this program embeds are
// built; keys that could reach prototypes are dropped.
var import_knx_virtual_feedback_groups = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var I = S.require('parsers/common/Importer.js', 'Importer');
  var NAME = 'Import Virtual Feedback KNX Groups';

  function run(env) {
    return Promise.resolve(env.qt.getOpenFileName(translate('Import knx virtual feedback components'), '', '*.zel_part')).then(function (path) {
      if (!path) return 0;
      path = String(path);
      var doc;
      try { doc = JSON.parse(I.readText(path)); } catch (e) { doc = undefined; }
      if (!doc || typeof doc !== 'object' || !doc.data) {
        S.alert(translate('Cannot import file') + ': ' + path);
        return 0;
      }
      var n = S.importKnxTree(env, doc);
      if (env.app && typeof env.app.refreshViews === 'function') env.app.refreshViews();
      S.alert(translate('Imported') + ' ' + n + ' ' + translate('components'));
      return n;
    }).catch(function (e) { S.guarded(NAME, function () { throw e; }); return 0; });
  }

  return { run: run, done: window.zelManager ? run(S.pageEnv()) : null };
})();
