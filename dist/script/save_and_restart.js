// Saves the project, stores the chosen view ("classic" or "maps") in the preferences and reloads the page.
var save_and_restart = (function () {
  'use strict';
  var S = window.ProjectScripts || (function () {
    var t = '';
    window.jQuery.ajax({ url: './tools/scripts/ProjectScripts.js', dataType: 'text', async: false, cache: false }).done(function (x) { t = x; });
    (0, window.eval)(t);
    return window.ProjectScripts;
  })();
  return { dialog: window.zelManager ? S.guarded('save_and_restart.js', function () { return S.restartDialog(true); }) : null };
})();
