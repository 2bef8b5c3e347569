// The text area parameter editor (`paramArea`): `rows`, soft wrapping with `wrap`, read only when
// `disabled`; `setTextParam1` on every key and `CallBack` (component) once after building.
var ComponentParameterTextArea = {
  paramArea: function (env, ignored, place, d) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    var c = D.begin(env, d);
    if (!c) return undefined;
    var $b = D.block(env, place, d, 'zm-param-area');
    var $t = D.mark($('<textarea class="zm-param-textarea">'), d.uid).appendTo($b);
    var v = c.getParamVal(d.uid);
    $t.val(v === undefined || v === null ? '' : typeof v === 'object' ? JSON.stringify(v) : String(v));
    if (d.rows) $t.attr('rows', Number(d.rows) || 3);
    $t.attr('wrap', d.wrap === false || d.wrap === 'off' ? 'off' : 'soft');
    if (d.disabled) $t.prop('readonly', true);
    $t.on('input' + D.NS, function () { D.call(env, 'setTextParam1', ComponentParameterTextInput.setText(env, c), [$t[0]]); });
    if (typeof d.CallBack === 'function') D.call(env, d.CallBack, null, [c]);
    return $t;
  },

  install: function (target, env) {
    target.paramArea = function () { return ComponentParameterTextArea.paramArea.apply(null, [env].concat(Array.prototype.slice.call(arguments))); };
  }
};
