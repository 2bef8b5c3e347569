// The "Funzione" menu of an ART-ECO plant for the selected user: a primary menu "Funzione" with a
// page for the automatic mode and one per unit group, holding their components. Reads the project's
// "ART-ECO" group (made by the ART-ECO import); a menu "Funzione" already there is built anew.
var ArtecoUIFunzione = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'ArtecoUIFunzione.js';
  var MENU = 'Funzione';

  function nameOf(n) { return S.str(n.data.getParamVal('name')); }

  function plant(env) {
    return env.model.getComponentsRoot().children.filter(function (c) { return S.isGroup(c) && nameOf(c) === 'ART-ECO'; })[0];
  }

  // Answers the number of pages built.
  function run(env) {
    var top = plant(env);
    if (!top) throw new Error(translate('No ART-ECO group: import an ART-ECO plant sheet first'));
    var app = env.app, m = env.model;
    var user = m.getSelectUser();
    if (!user || m.getUIComponentsRoot().interfaceUser !== user) throw new Error(translate('No user interface open'));
    var auto = translate('Automatic mode'), unit = translate('Unit group');
    var pages = top.children.filter(function (c) {
      return S.isGroup(c) && (nameOf(c) === auto || nameOf(c).indexOf(unit + ' ') === 0);
    });
    if (!pages.length) throw new Error(translate('The ART-ECO group has no automatic mode or unit groups'));
    m.getUIComponentsRoot().children.filter(function (n) { return S.str(n.data.getParamVal('name')) === MENU; })
      .forEach(function (n) { app.removeUIComponent(n); });
    var menu = app.addUIComponent({ name: MENU }, undefined, 'level-11');
    menu.data.setParamVal('name', MENU);
    pages.forEach(function (group) {
      var page = app.addUIComponent({ name: nameOf(group) }, menu, 'level-12');
      page.data.setParamVal('name', nameOf(group));
      group.children.forEach(function (c) { if (!S.isGroup(c)) app.addUIComponent(c, page, 'level-13'); });
    });
    app.saveUser(user);
    return pages.length;
  }

  return { run: run, pages: window.zelManager ? S.guarded(NAME, function () {
    var n = run(S.pageEnv());
    S.alert(NAME + ': ' + n + ' ' + translate('pages'));
    return n;
  }) : null };
})();
