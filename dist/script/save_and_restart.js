// Saves the project, stores the chosen view ("classic" or "maps") in the preferences and reloads the page.
var save_and_restart = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  return { dialog: window.zelManager ? S.guarded('save_and_restart.js', function () { return S.restartDialog(true); }) : null };
})();
