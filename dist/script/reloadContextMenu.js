// Reloads the context menus (the interface editor's among them) from their files.
var reloadContextMenu = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');

  function reload() {
    var menu = window.presenter && window.presenter.menu;
    if (!menu || typeof menu.load !== 'function') throw new Error('no context menus');
    menu.destroy();
    menu.loaded = false;
    menu.load();
    return Object.keys(menu.menus).length;
  }

  return { reload: reload, menus: window.zelManager ? S.guarded('reloadContextMenu.js', reload) : null };
})();
