// Text parameter editors of the properties panels: a text box (`paramInput`) and a read-only value
// (`paramLabel`). Values are shown as text. `env` as for ComponentParameterDropDown.
var ComponentParameterTextInput = {
  shown: function (d, v) {
    if (typeof d.format === 'function') return d.format(v);
    return v === undefined || v === null ? '' : v;
  },

  // The default text setter: the field's value into its key (a number box's value as a number when
  // it is one).
  setText: function (env, c) {
    return function (field) {
      var $f = window.jQuery(field), v = $f.val();
      if ($f.attr('type') === 'number' && v !== '' && isFinite(Number(v))) v = Number(v);
      env.setParameter(c, $f.attr('zel-manager-id'), v);
    };
  },

  // A full-width text box (`number`: a number box from `min`; `secret`: masked, nothing remembered);
  // every key runs the setter named by the description's handler text (our own panels' texts only),
  // else `setTextParam1`; a change runs `CallBack` (component, field).
  paramInput: function (env, place, d) {
    var D = ComponentParameterDropDown, T = ComponentParameterTextInput, $ = window.jQuery;
    var c = D.begin(env, d);
    if (!c) return undefined;
    var $b = D.block(env, place, d, 'zm-param-text');
    var kind = d.secret ? 'password' : d.number ? 'number' : 'text';
    var $in = D.mark($('<input class="zm-param-input">').attr('type', kind), d.uid).appendTo($b);
    if (d.number && d.min !== undefined) $in.attr('min', String(d.min));
    if (d.secret) $in.attr('autocomplete', 'off');
    $in.val(String(T.shown(d, c.getParamVal(d.uid))));
    if (d.disabled) $in.prop('disabled', true);
    if (d.onkeyup) $in.attr('onkeyup', String(d.onkeyup));
    else if (d.onkeypress) $in.attr('onkeypress', String(d.onkeypress));
    else $in.on('input' + D.NS, function () { D.call(env, 'setTextParam1', T.setText(env, c), [$in[0]]); });
    if (typeof d.CallBack === 'function') $in.on('change' + D.NS, function () { D.call(env, d.CallBack, null, [c, $in[0]]); });
    return $in;
  },

  // The label and the value, read only: passed through `format`, or in a paragraph.
  paramLabel: function (env, place, d) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    var c = D.begin(env, d);
    if (!c) return undefined;
    var $b = D.block(env, place, d, 'zm-param-label-value');
    var $v = D.mark($('<div class="zm-param-value">'), d.uid).appendTo($b);
    var v = c.getParamVal(d.uid);
    if (typeof d.format === 'function') $v.text(String(d.format(v)));
    else $('<p>').text(v === undefined || v === null ? '' : String(v)).appendTo($v);
    return $v;
  },

  install: function (target, env) {
    ['paramInput', 'paramLabel'].forEach(function (name) {
      target[name] = function () { return ComponentParameterTextInput[name].apply(null, [env].concat(Array.prototype.slice.call(arguments))); };
    });
  }
};
