// Tools > Scripts > "Export KNX components to txt": one tab-separated line per KNX address of the
// components that read at start, ordered by data point type and address.
var export_knx_table = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'Export KNX components to txt';

  function points() {
    try { return JSON.parse(S.readPageFile('declarations/DataPointTypes.json') || '[]'); } catch (e) { return []; }
  }

  function run(env) {
    return Promise.resolve(env.qt.getSaveFileName(translate('Export knx component as text table'), '', '*.txt')).then(function (path) {
      if (!path) return 0;
      path = String(path);
      if (!/\.txt$/i.test(path)) path += '.txt';
      var table = S.knxTextTable(env, points());
      if (env.desk.writeFileAbsolute(path, table.text) === false) throw new Error(translate('Cannot export file') + ': ' + path);
      S.alert(table.count + ' ' + translate('KNX addresses exported to') + ' ' + path);
      return table.count;
    }).catch(function (e) { S.guarded(NAME, function () { throw e; }); return 0; });
  }

  return { run: run, done: window.zelManager ? run(S.pageEnv()) : null };
})();
