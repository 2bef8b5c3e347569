// Reviews the ART-ECO interfaces of every user (the primary menus "ART-ECO" and "Funzione" and what
// hangs from them): lists the elements and map widgets that show a component the project no longer
// has. Changes nothing; answers {checked, missing: [lines]}.
var ArtecoUI_review = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'ArtecoUI_review.js';
  var MENUS = ['ART-ECO', 'Funzione'];
  var SHOWN = 20;

  function given(v) { return v !== undefined && v !== null && v !== '' && v !== 'None'; }

  function run(env) {
    var m = env.model;
    var open = m.getUIComponentsRoot().interfaceUser;
    if (open && m.getUsers().indexOf(open) >= 0) env.app.saveUser(open);
    var out = { checked: 0, menus: 0, missing: [] };
    var missing = function (uid) { return given(uid) && !m.getComponentByUid(uid); };
    m.getUsers().forEach(function (u) {
      var inside = Object.create(null);
      (Array.isArray(u.data.UI) ? u.data.UI : []).forEach(function (el) {
        if (!el || typeof el !== 'object') return;
        var top = !given(el.parentUid) && MENUS.indexOf(S.str(el.name)) >= 0;
        if (top) out.menus++;
        if (!top && !(given(el.parentUid) && inside[S.str(el.parentUid)])) return;
        inside[S.str(el.UId)] = true;
        out.checked++;
        if (missing(el.referenceUId)) {
          out.missing.push(S.str(u.data.name) + ': "' + S.str(el.name) + '" ' + translate('shows a missing component') + ' ' + S.str(el.referenceUId));
        }
        (Array.isArray(el.maps) ? el.maps : []).forEach(function (map) {
          (map && Array.isArray(map.components) ? map.components : []).forEach(function (w) {
            if (!w) return;
            out.checked++;
            if (missing(w.reference)) {
              out.missing.push(S.str(u.data.name) + ': ' + S.str(map.name) + ' / "' + S.str(w.name) + '" ' +
                translate('shows a missing component') + ' ' + S.str(w.reference));
            }
          });
        });
      });
    });
    return out;
  }

  function text(r) {
    if (!r.menus) return translate('No ART-ECO interface found');
    var lines = [translate('ART-ECO interfaces') + ': ' + r.checked + ' ' + translate('elements checked') + ', ' +
      r.missing.length + ' ' + translate('missing components')];
    lines = lines.concat(r.missing.slice(0, SHOWN));
    if (r.missing.length > SHOWN) lines.push('... ' + (r.missing.length - SHOWN) + ' ' + translate('more'));
    return lines.join('\n');
  }

  return { run: run, text: text, review: window.zelManager ? S.guarded(NAME, function () {
    var r = run(S.pageEnv());
    S.alert(text(r));
    return r;
  }) : null };
})();
