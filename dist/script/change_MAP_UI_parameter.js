// Sets one parameter of the chart widgets on every map of every user. The dialog asks the parameter
// (a field a map widget keeps, e.g. "viewmode" or "scaleFactor") and its value, read as the field's
// kind: a number, true/false (or 1/0), or text. A chart widget shows a component whose type names a
// chart ("chart", "chart_realtime", "chart_energy", ...). Answers the number of widgets changed.
var change_MAP_UI_parameter = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'change_MAP_UI_parameter.js';

  // The fields of a map widget that may be set, by kind.
  var FIELDS = {
    name: 'text', textFormat: 'text', hideIconComponent: 'text', hideIconComponentValue: 'text',
    disableIconComponent: 'text', disableIconComponentValue: 'text', blinkIconComponent: 'text', blinkIconComponentValue: 'text',
    scaleFactor: 'number', scaleFactorWidth: 'number', scaleFactorHeight: 'number', textalign: 'number',
    viewmode: 'number', viewmode2: 'number', viewmode3: 'number', viewmode4: 'number', viewmode5: 'number', detailViewmode: 'number',
    hidden: 'boolean', bold: 'boolean', uiReadOnly: 'boolean', uiDisableCircle: 'boolean', colorIconBackground: 'boolean',
    scaleFactorsEdited: 'boolean', iconChanged: 'boolean', nameChanged: 'boolean', firstTimeCreation: 'boolean'
  };

  function isChart(model, uid) {
    var n = uid === undefined || uid === null || uid === '' ? undefined : model.getComponentByUid(uid);
    return !!(n && n.data && /chart/i.test(S.str(n.data.getType())));
  }

  // The typed value of `text` for `key`; throws on a field or value that cannot be used.
  function typed(key, text) {
    if (!Object.prototype.hasOwnProperty.call(FIELDS, key)) throw new Error(translate('Unknown parameter of a map element') + ': ' + key);
    var kind = FIELDS[key];
    var v = kind === 'number' ? S.convertValue('Float', text) : (kind === 'boolean' ? S.convertValue('Boolean', text) : { value: S.str(text) });
    if (v.error) throw new Error(translate(v.error));
    return v.value;
  }

  // Every user's saved interface is changed; the open one is written first and read back after.
  function run(env, key, text) {
    key = S.str(key).trim();
    var value = typed(key, text);
    var m = env.model;
    var open = m.getUIComponentsRoot().interfaceUser;
    if (open && m.getUsers().indexOf(open) >= 0) env.app.saveUser(open); else open = undefined;
    var n = 0;
    var list = function (v) { return Array.isArray(v) ? v : []; };
    m.getUsers().forEach(function (u) {
      list(u.data.UI).forEach(function (el) {
        list(el && el.maps).forEach(function (map) {
          list(map && map.components).forEach(function (w) {
            if (!w || typeof w !== 'object' || !isChart(m, w.reference)) return;
            w[key] = value;
            n++;
          });
        });
      });
    });
    if (open && n) env.app.loadUser(open);
    return n;
  }

  function dialog(env) {
    var I = S.require('parsers/common/Importer.js', 'Importer');
    return new I.Dialog({
      title: translate('Change a parameter of the map charts'), ok: translate('Apply'), width: 420,
      rows: [I.textRow(translate('Parameter name'), 'cmp-param', 'viewmode'), I.textRow(translate('Value'), 'cmp-value', '')],
      onOk: function (d) {
        var n = S.guarded(NAME, function () { return run(env, d.value('cmp-param'), d.value('cmp-value')); });
        if (n === undefined) return false;
        S.alert(translate('Parameter changed on') + ' ' + n + ' ' + translate('chart elements'));
        return true;
      }
    });
  }

  return { FIELDS: FIELDS, run: run, dialog: window.zelManager ? S.guarded(NAME, function () { return dialog(S.pageEnv()); }) : null };
})();
