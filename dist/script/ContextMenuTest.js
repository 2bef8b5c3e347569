// Trial of the context menus: lists each menu read from menu/contextmenu/ with its entries, so a
// missing or empty menu shows at once. Changes nothing; answers {menu: number of entries}.
var ContextMenuTest = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'ContextMenuTest.js';

  function run(menus) {
    if (!menus || !menus.menus) throw new Error('no context menus');
    var counts = {}, lines = [];
    Object.keys(menus.menus).forEach(function (name) {
      var texts = Array.prototype.map.call(menus.menus[name].querySelectorAll('li.cm-entry'), function (li) {
        var label = li.querySelector('.cm-text') || li;
        return S.str(label.textContent).trim();
      });
      counts[name] = texts.length;
      lines.push(name + ': ' + texts.length + ' ' + translate('entries') + (texts.length ? ' (' + texts.join(', ') + ')' : ''));
    });
    if (!lines.length) throw new Error('no context menus');
    S.alert(lines.join('\n'));
    return counts;
  }

  return { run: run, counts: window.zelManager ? S.guarded(NAME, function () { return run(window.presenter && window.presenter.menu); }) : null };
})();
