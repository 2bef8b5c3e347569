// `colorSelector`: a colour picker (rgb, alpha, the project's colour presets, typed input, picks
// remembered under "spectrum.param." + key). A stored colour is "#" and red, green, blue, alpha as 8 hex
// digits; the picker holds alpha first. A pick writes the picker's 8 digits, then the setter gets
// (component, the digits as red, green, blue, alpha, key).
var ComponentParameterColorSelector = {
  DEFAULT: '#FF0000',

  // "#RRGGBBAA" (or "#RRGGBB") -> "#AARRGGBB"; anything else is left as it is.
  toPicker: function (stored) {
    var s = String(stored === undefined || stored === null ? '' : stored);
    var m = /^#?([0-9a-f]{6})([0-9a-f]{2})?$/i.exec(s);
    if (!m) return s;
    return '#' + (m[2] || 'ff') + m[1];
  },

  // "AARRGGBB" -> "RRGGBBAA".
  toStored: function (argb) {
    var s = String(argb).replace(/^#/, '');
    return s.length === 8 ? s.slice(2) + s.slice(0, 2) : s;
  },

  colorSelector: function (env, setter, place, d) {
    var D = ComponentParameterDropDown, C = ComponentParameterColorSelector, $ = window.jQuery;
    d = d || {};
    if (d['default'] === undefined) d = $.extend({}, d, { 'default': C.DEFAULT });
    var c = D.begin(env, d);
    if (!c) return undefined;
    var key = d.uid;
    var $b = D.block(env, place, d, 'zm-param-color');
    var $in = D.mark($('<input type="text" class="zm-param-colorpicker">'), key).appendTo($b);
    $in.spectrum({
      color: C.toPicker(c.getParamVal(key)), preferredFormat: 'rgb', showAlpha: true, showInput: true,
      showPalette: true, palette: env.presets ? env.presets() : [], localStorageKey: 'spectrum.param.' + key,
      change: function (color) {
        if (!color) return;
        var argb = color.toHex8();
        c.setParamVal(key, argb);
        D.call(env, setter, function (comp, rgba, k) { env.setParameter(comp, k, '#' + rgba); }, [c, C.toStored(argb), key]);
      }
    });
    return $in;
  },

  install: function (target, env) {
    target.colorSelector = function () { return ComponentParameterColorSelector.colorSelector.apply(null, [env].concat(Array.prototype.slice.call(arguments))); };
  }
};
