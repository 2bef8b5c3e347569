// A full-width button with the description's label that runs the panel's click function.
var ComponentParameterButton = {
  param_button: function (env, place, d, click) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    if (!d || d.hidden || (env.hides && env.hides(d)) || !env.component()) return undefined;
    var $b = D.block(env, place, { label: '' }, 'zm-param-button');
    var $btn = $('<button type="button" class="zm-param-wide">').text(env.translate(String(d.label || ''))).appendTo($b);
    if (d.uid !== undefined) $btn.attr('zel-manager-id', d.uid);
    $btn.on('click' + D.NS, function (e) { D.call(env, click, null, [e, $btn[0]]); });
    return $btn;
  },

  install: function (target, env) {
    target.param_button = function () { return ComponentParameterButton.param_button.apply(null, [env].concat(Array.prototype.slice.call(arguments))); };
  }
};
