// The dialog plugin's page part: alert() shows a native message box and does not wait.
(function () {
  'use strict';
  if (!window.__HALVEC__) return;
  window.alert = function (message) {
    window.__HALVEC__.invoke('plugin:dialog|message', { message: String(message === undefined ? '' : message) })
      .catch(function () {});
  };
})();
