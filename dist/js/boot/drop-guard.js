// File-drop guard: a file dropped outside a file input never makes the web view navigate to it;
// project files go to the page's drop handler.
(function dropGuard() {
  'use strict';
  function isFileInput(t) {
    return t && t.tagName === 'INPUT' && String(t.type).toLowerCase() === 'file';
  }
  function accepts(event) {
    var h = window.projectFileDrop;
    if (!h) return false;
    if (typeof h.accepts === 'function') return !!h.accepts(event);
    var types = event.dataTransfer ? Array.prototype.slice.call(event.dataTransfer.types || []) : [];
    return types.indexOf('Files') >= 0 || types.indexOf('text/uri-list') >= 0;
  }
  function over(event) {
    if (isFileInput(event.target)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = accepts(event) ? 'copy' : 'none';
  }
  document.addEventListener('dragenter', over);
  document.addEventListener('dragover', over);
  document.addEventListener('drop', function (event) {
    if (isFileInput(event.target)) return;
    event.preventDefault();
    var h = window.projectFileDrop;
    if (h && typeof h.drop === 'function') h.drop(event);
  });
})();
