// Takes the boot splash down once: on "zel:ui-ready", on the load event, or after 15 s at the latest.
(function bootSplash() {
  'use strict';
  var LIMIT_MS = 15000;
  var FADE_MS = 400;
  var done = false;
  function dismiss() {
    if (done) return;
    done = true;
    var el = document.getElementById('zel-boot-splash');
    if (!el) return;
    el.classList.add('zel-boot-done');
    setTimeout(function () { if (el.parentNode) el.parentNode.removeChild(el); }, FADE_MS);
  }
  document.addEventListener('zel:ui-ready', dismiss);
  if (document.readyState === 'complete') dismiss();
  else window.addEventListener('load', dismiss);
  setTimeout(dismiss, LIMIT_MS);
})();
