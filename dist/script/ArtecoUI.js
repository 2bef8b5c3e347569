// The interface of the plant's user: one primary menu "ART-ECO" with a page per cooling unit showing
// its temperature, state and alarm. Acts on the selected user after an ART-ECO import.
var ArtecoUI = (function () {
  'use strict';
  var S = window.ProjectScripts || (function () {
    var t = '';
    window.jQuery.ajax({ url: './tools/scripts/ProjectScripts.js', dataType: 'text', async: false, cache: false }).done(function (x) { t = x; });
    (0, window.eval)(t);
    return window.ProjectScripts;
  })();
  return { built: window.zelManager && window.Arteco ? S.guarded('ArtecoUI.js', function () { return S.artecoInterface(S.pageEnv(), window.Arteco.lastImport, false); }) : null };
})();
