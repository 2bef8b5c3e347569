// The administrator's interface of an ART-ECO plant: every cooling unit, probe and unit group as a
// page of the primary menu "ART-ECO". Acts on the selected user after an ART-ECO import.
var ArtecoUIadmin = (function () {
  'use strict';
  var S = window.ProjectScripts || (function () {
    var t = '';
    window.jQuery.ajax({ url: './tools/scripts/ProjectScripts.js', dataType: 'text', async: false, cache: false }).done(function (x) { t = x; });
    (0, window.eval)(t);
    return window.ProjectScripts;
  })();
  return { built: window.zelManager && window.Arteco ? S.guarded('ArtecoUIadmin.js', function () { return S.artecoInterface(S.pageEnv(), window.Arteco.lastImport, true); }) : null };
})();
