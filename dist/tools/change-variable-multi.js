// Tools > Scripts > "Change variable for all components in the group": sets one parameter, typed,
// on every component of a gateway below the selected group.
var changeVariableMulti = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var I = S.require('parsers/common/Importer.js', 'Importer');
  var NAME = 'Change variable for all components in the group';
  var TYPES = ['String', 'Integer', 'Float', 'Boolean'];

  function open(env) {
    var group = env.model.getSelectComponent();
    if (!S.isGroup(group)) {
      S.alert(translate('A gruop component must be selected!'));
      return null;
    }
    var esc = window.pageUtils.escapeHtml;
    var select = '<select id="cv-type" class="importer-input">' + TYPES.map(function (t) {
      return '<option value="' + esc(t) + '">' + esc(translate(t)) + '</option>';
    }).join('') + '</select>';
    return new I.Dialog({
      title: translate(NAME), ok: translate('Apply'), width: 460,
      rows: [I.textRow(translate('Parameter name'), 'cv-param', 'gateway/variable'), I.textRow(translate('Gateway ID'), 'cv-gateway', '1'),
        window.pageUtils.formRow(translate('Type'), select), I.textRow(translate('Variable value'), 'cv-value', '')],
      onOk: function (d) {
        var key = d.value('cv-param').trim();
        var converted = S.convertValue(d.value('cv-type'), d.value('cv-value'));
        if (converted.error) {
          S.alert(translate(converted.error));
          return false;
        }
        S.confirm(translate('Change ') + key + translate(' with value ') + S.str(converted.value) + translate(' ?'), function () {
          S.guarded(NAME, function () {
            var n = S.changeVariable(env, group, key, d.value('cv-gateway').trim(), converted.value);
            S.alert(translate('Variable changed on') + ' ' + n + ' ' + translate('components'));
          });
        });
        return true;
      }
    });
  }

  return { open: open, dialog: window.zelManager ? S.guarded(NAME, function () { return open(S.pageEnv()); }) : null };
})();
