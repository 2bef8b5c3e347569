// Check box parameter editors: the check box, then its label; `setFlags` for a component,
// `setGwCheckBox` for the selected gateway, then `checkboxChangeCallBack` (component).
var ComponentParameterCheckBox = {
  checked: function (v) { return v === true || v === 'true' || v === 1 || v === '1'; },

  box: function (env, place, d, c, setter, fallback) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    var $b = D.block(env, place, { label: '' }, 'zm-param-check');
    var $label = $('<label class="zm-check">').appendTo($b);
    var $box = D.mark($('<input type="checkbox" class="zm-param-checkbox">'), d.uid).appendTo($label);
    if (d.label) $('<span>').text(env.translate(String(d.label))).appendTo($label);
    $box.prop('checked', ComponentParameterCheckBox.checked(c.getParamVal(d.uid)));
    if (d.disabled) $box.prop('disabled', true);
    $box.on('change' + D.NS, function () {
      D.call(env, setter, fallback, [$box[0]]);
      if (typeof d.checkboxChangeCallBack === 'function') D.call(env, d.checkboxChangeCallBack, null, [c]);
    });
    return $box;
  },

  paramCheckBox: function (env, place, d) {
    var c = ComponentParameterDropDown.begin(env, d);
    if (!c) return undefined;
    // a box whose stored value is text keeps text
    return ComponentParameterCheckBox.box(env, place, d, c, 'setFlags', function (f) {
      env.setParameter(c, d.uid, typeof c.getParamVal(d.uid) === 'string' ? String(f.checked) : f.checked);
    });
  },

  paramCheckBoxGateway: function (env, place, d) {
    var g = env.gateway();
    var c = g && ComponentParameterDropDown.begin(env, d, g.data);
    if (!c) return undefined;
    return ComponentParameterCheckBox.box(env, place, d, c, 'setGwCheckBox', function (f) { c.setParamVal(d.uid, f.checked); });
  },

  install: function (target, env) {
    ['paramCheckBox', 'paramCheckBoxGateway'].forEach(function (name) {
      target[name] = function () { return ComponentParameterCheckBox[name].apply(null, [env].concat(Array.prototype.slice.call(arguments))); };
    });
  }
};
