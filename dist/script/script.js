// Trial of a plugin dialog: the plugins named by the components' user data (`ghost/userdata`
// {plugin, id}) in a list with their component counts; "Show" lists the chosen plugin's components.
// Read only; nothing is sent to the plugins.
var script = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'script.js';
  var SHOWN = 30;

  // {plugin: [component nodes]} of the project.
  function plugins(env) {
    var out = Object.create(null);
    S.each(env, function (n) {
      var v = n.data.getParamVal('ghost/userdata'), u;
      try { u = typeof v === 'string' ? JSON.parse(v) : v; } catch (e) { u = undefined; }
      var p = u && typeof u === 'object' ? S.str(u.plugin).trim() : '';
      if (p) (out[p] = out[p] || []).push(n);
    });
    return out;
  }

  function listText(name, list) {
    var names = list.slice(0, SHOWN).map(function (n) { return S.str(n.data.getParamVal('name')) + ' (' + n.data.getType() + ')'; });
    if (list.length > SHOWN) names.push('... ' + (list.length - SHOWN) + ' ' + translate('more'));
    return name + ': ' + list.length + ' ' + translate('components') + '\n' + names.join('\n');
  }

  function dialog(env) {
    var found = plugins(env);
    var names = Object.keys(found).sort();
    if (!names.length) {
      S.alert(translate('No plugin components in the project'));
      return null;
    }
    var I = S.require('parsers/common/Importer.js', 'Importer');
    var esc = window.pageUtils.escapeHtml;
    var select = '<select id="plugin-trial-name" class="importer-input">' + names.map(function (p) {
      return '<option value="' + esc(p) + '">' + esc(p + ' (' + found[p].length + ')') + '</option>';
    }).join('') + '</select>';
    return new I.Dialog({
      title: translate('Plugins'), ok: translate('Show'), width: 420,
      rows: [window.pageUtils.formRow(translate('Plugin'), select)],
      onOk: function (d) {
        var p = d.value('plugin-trial-name');
        if (!Object.prototype.hasOwnProperty.call(found, p)) return false;
        S.alert(listText(p, found[p]));
        return true;
      }
    });
  }

  return { plugins: plugins, listText: listText, dialog: window.zelManager ? S.guarded(NAME, function () { return dialog(S.pageEnv()); }) : null };
})();
