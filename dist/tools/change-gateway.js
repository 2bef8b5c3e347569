// Tools > Scripts > "Change gateway for all components in the group": every descendant of the
// selected group moves to the chosen gateway.
var changeGateway = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var I = S.require('parsers/common/Importer.js', 'Importer');
  var NAME = 'Change gateway for all components in the group';

  function open(env) {
    var group = env.model.getSelectComponent();
    if (!S.isGroup(group)) {
      S.alert(translate('A gruop componenmt must be selected!'));
      return null;
    }
    var esc = window.pageUtils.escapeHtml;
    var gateways = env.model.getGateways();
    var select = '<select id="cg-gateway" class="importer-input">' + gateways.map(function (g) {
      return '<option value="' + esc(g.data.UId) + '">' + esc(g.data.getName()) + '</option>';
    }).join('') + '</select>';
    return new I.Dialog({
      title: translate(NAME), ok: translate('Apply'), width: 420,
      rows: [window.pageUtils.formRow(translate('Gateway'), select)],
      onOk: function (d) {
        var gw = env.model.getGatewayByUid(d.value('cg-gateway'));
        if (!gw) return false;
        S.confirm(translate('Change to gateway ') + S.str(gw.data.getName()) + translate(' ?'), function () {
          S.guarded(NAME, function () {
            var n = S.changeGateway(env, group, gw);
            if (env.app && typeof env.app.refreshViews === 'function') env.app.refreshViews();
            S.alert(translate('Gateway changed on') + ' ' + n + ' ' + translate('components'));
          });
        });
        return true;
      }
    });
  }

  return { open: open, dialog: window.zelManager ? S.guarded(NAME, function () { return open(S.pageEnv()); }) : null };
})();
