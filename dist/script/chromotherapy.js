// Asks the Unique ID of an RGB light and gives it a chromotherapy colour sequence: red, orange,
// yellow, green, blue, indigo and violet, five seconds each, with the sequence turned on. Anything
// but the UId of an "rgb-light" component is refused and changes nothing.
var chromotherapy = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'chromotherapy.js';
  var ASK = "Inserisci l'Unique ID del componente RGB";
  var STEP_MS = 5000;
  var COLOURS = ['#ff0000', '#ff7f00', '#ffff00', '#00ff00', '#0000ff', '#4b0082', '#8f00ff'];

  // Sets the sequence on the component of `uid`; answers the component node.
  function run(env, uid) {
    var t = S.str(uid).trim();
    if (!/^\d+$/.test(t)) throw new Error(translate('The Unique ID is a number') + ': ' + t);
    var node = env.model.getComponentByUid(t);
    if (!node || !node.data) throw new Error(translate('Component not found') + ': ' + t);
    if (node.data.getType() !== 'rgb-light') {
      throw new Error(translate('Not an RGB component') + ': ' + S.str(node.data.getParamVal('name')) + ' (' + node.data.getType() + ')');
    }
    var steps = COLOURS.map(function (c) { return { color: c, time: STEP_MS }; });
    S.setParam(node.data, 'gui/sequence', JSON.stringify(steps));
    S.setParam(node.data, 'gui/sequence_enabled', true);
    return node;
  }

  function dialog(env) {
    var I = S.require('parsers/common/Importer.js', 'Importer');
    return new I.Dialog({
      title: translate('Chromotherapy'), ok: translate('Apply'), width: 420,
      rows: [I.textRow(ASK, 'chromo-uid', '', { maxLength: 20 })],
      onOk: function (d) {
        var node = S.guarded(NAME, function () { return run(env, d.value('chromo-uid')); });
        if (!node) return false;
        if (env.app && typeof env.app.refreshViews === 'function') env.app.refreshViews();
        S.alert(translate('Colour sequence of') + ' ' + S.str(node.data.getParamVal('name')) + ': ' + COLOURS.length + ' ' + translate('colours'));
        return true;
      }
    });
  }

  return { COLOURS: COLOURS, run: run, dialog: window.zelManager ? S.guarded(NAME, function () { return dialog(S.pageEnv()); }) : null };
})();
