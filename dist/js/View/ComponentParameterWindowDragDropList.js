// `paramDragDropList`: a full-width button that opens a 700 x 400 non-modal window titled with the
// label, loading a page file of our own; on close the close function gets the window element and the
// window is removed.
var ComponentParameterWindowDragDropList = {
  WIDTH: 700,
  HEIGHT: 400,

  paramDragDropList: function (env, close, url, place, d) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    if (!d || d.hidden || (env.hides && env.hides(d)) || !env.component()) return undefined;
    var $b = D.block(env, place, { label: '' }, 'zm-param-button');
    var title = env.translate(String(d.label || ''));
    var $btn = $('<button type="button" class="zm-param-wide">').text(title).appendTo($b);
    $btn.on('click' + D.NS, function () { ComponentParameterWindowDragDropList.open(env, close, url, title); });
    return $btn;
  },

  open: function (env, close, url, title) {
    var $ = window.jQuery, W = ComponentParameterWindowDragDropList;
    var $w = $('<div class="zm-param-window">').appendTo(document.body);
    var w = $w.kendoWindow({ title: title, width: W.WIDTH, height: W.HEIGHT, modal: false, resizable: true,
      content: String(url),
      close: function () { ComponentParameterDropDown.call(env, close, null, [$w[0]]); },
      deactivate: function () { w.destroy(); $w.remove(); } }).data('kendoWindow');
    w.center().open();
    return w;
  },

  install: function (target, env) {
    target.paramDragDropList = function () {
      return ComponentParameterWindowDragDropList.paramDragDropList.apply(null, [env].concat(Array.prototype.slice.call(arguments)));
    };
  }
};
