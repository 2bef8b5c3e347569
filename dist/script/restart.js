// Stores the chosen view ("classic" or "maps") in the preferences and reloads the page.
var restart = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  return { dialog: window.zelManager ? S.guarded('restart.js', function () { return S.restartDialog(false); }) : null };
})();
