// The administrator's interface of an ART-ECO plant: every cooling unit, probe and unit group as a
// page of the primary menu "ART-ECO". Acts on the selected user after an ART-ECO import.
var ArtecoUIadmin = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  return { built: window.zelManager && window.Arteco ? S.guarded('ArtecoUIadmin.js', function () { return S.artecoInterface(S.pageEnv(), window.Arteco.lastImport, true); }) : null };
})();
