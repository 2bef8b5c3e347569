// HidManager: the last mouse position on the document, and reading positions and wheel deltas of events.
function HidManager() {
  this.position = { x: HidManager.last.x, y: HidManager.last.y };
}
HidManager.last = { x: 0, y: 0 };
document.addEventListener('mousemove', function (e) {
  HidManager.last = { x: e.pageX, y: e.pageY };
}, true);

(function ($) {
  'use strict';
  $.hid = function (what) {
    if (what === 'cursor') return new HidManager().position;
    console.log('Invalid argument: ' + what);
    return undefined;
  };
  $.fn.hid = function (what, event) {
    var e = event && event.originalEvent ? event.originalEvent : event;
    switch (what) {
      case 'uipositionx': return e ? e.pageX : undefined;
      case 'uipositiony': return e ? e.pageY : undefined;
      case 'uiwheely': return e ? (e.deltaY !== undefined ? e.deltaY : -(e.wheelDelta || 0)) : undefined;
      case 'uiwheelx': return e ? (e.deltaX !== undefined ? e.deltaX : 0) : undefined;
      default:
        console.log('Invalid argument: ' + what);
        return undefined;
    }
  };
})(window.jQuery);
