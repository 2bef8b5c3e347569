// ToolWindows: what the menu's tool windows do when they close, by the names the menu table gives
// (`onClose`): each hands the window's element to the tool mounted in it.
var ToolWindows = (function () {
  'use strict';

  function mounted($el, key) {
    var $body = $el && $el.find ? $el.find('[data-tool]').addBack('[data-tool]') : null;
    var tool = $body && $body.length ? $body.first().data(key) : undefined;
    return tool && typeof tool.store === 'function' ? tool : undefined;
  }

  function store($el, key) {
    var tool = mounted($el, key);
    if (!tool) return false;
    try {
      tool.store();
    } catch (e) {
      console.error('tool window ' + key + ': ' + (e && e.message ? e.message : e));
      return false;
    }
    if (typeof tool.destroy === 'function') tool.destroy();
    return true;
  }

  return {
    storeConverterRules: function ($el) { return store($el, 'knxRs485'); },
    storeMqttTopics: function ($el) { return store($el, 'mqttTopics'); }
  };
})();
