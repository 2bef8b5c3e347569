// The interface of the plant's user: one primary menu "ART-ECO" with a page per cooling unit showing
// its temperature, state and alarm. Acts on the selected user after an ART-ECO import.
var ArtecoUI = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  return { built: window.zelManager && window.Arteco ? S.guarded('ArtecoUI.js', function () { return S.artecoInterface(S.pageEnv(), window.Arteco.lastImport, false); }) : null };
})();
