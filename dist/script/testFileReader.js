// Trial of spreadsheet reading: asks for a workbook (xlsx, xls, ods or csv), reads it with the
// spreadsheet library (loaded on first use) and shows its first sheet's size and first rows as text.
// A ZIP workbook is checked first like an uploaded report template (size, entries, inflating).
var testFileReader = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'testFileReader.js';
  var FILTER = 'Spreadsheets (*.xlsx *.xls *.ods *.csv)';
  var MAX_BYTES = 16 * 1024 * 1024;
  var ROWS = 10, COLS = 8;

  function bytesOf(path) {
    var url = typeof window.zelDeskFileDataUrl === 'function' ? S.str(window.zelDeskFileDataUrl(path)) : '';
    var m = /^data:[^,]*;base64,(.*)$/.exec(url);
    if (!m) throw new Error(translate('Cannot read file') + ': ' + path);
    var bin = window.atob(m[1]);
    if (bin.length > MAX_BYTES) throw new Error(translate('The file is too large'));
    var out = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  }

  function library() {
    if (window.XLSX) return Promise.resolve(window.XLSX);
    if (typeof window.zelLoadLibrary !== 'function') return Promise.reject(new Error('spreadsheet library missing'));
    return window.zelLoadLibrary('sheetjs', ['./js/plugin/xlsx/xlsx.full.min.js'], [], function () { return window.XLSX || null; });
  }

  // {sheet, rows, cols, head: [[text]]} of the first sheet.
  function read(XLSX, bytes) {
    if (bytes[0] === 0x50 && bytes[1] === 0x4b && window.ReportTemplates) window.ReportTemplates.checkZip(bytes, window.pako);
    var book = XLSX.read(bytes, { type: 'array' });
    var name = book.SheetNames[0];
    if (name === undefined) throw new Error(translate('The workbook has no sheet'));
    var rows = XLSX.utils.sheet_to_json(book.Sheets[name], { header: 1, raw: false, defval: '' });
    var cols = rows.reduce(function (n, r) { return Math.max(n, r.length); }, 0);
    var head = rows.slice(0, ROWS).map(function (r) { return r.slice(0, COLS).map(S.str); });
    return { sheet: S.str(name), rows: rows.length, cols: cols, head: head };
  }

  function show(path, r) {
    var $ = window.jQuery;
    var $box = $('<div class="file-reader-trial">');
    $box.append($('<p class="file-reader-size">').text(r.sheet + ': ' + r.rows + ' ' + translate('rows') + ', ' + r.cols + ' ' + translate('columns')));
    var $t = $('<table class="file-reader-rows">').css({ borderCollapse: 'collapse' });
    r.head.forEach(function (row) {
      var $tr = $('<tr>').appendTo($t);
      row.forEach(function (cell) { $('<td>').css({ border: '1px solid #666', padding: '2px 6px' }).text(cell).appendTo($tr); });
    });
    $box.append($t);
    $box.dialog({ title: path.split(/[\\/]/).pop(), width: 640, modal: true,
      buttons: [{ text: translate('Close'), 'class': 'file-reader-close', click: function () { $(this).dialog('close'); } }],
      close: function () { $(this).dialog('destroy').remove(); } });
    return $box;
  }

  function run(env) {
    return Promise.resolve(env.qt.getOpenFileName(translate('Select a spreadsheet'), '', FILTER)).then(function (path) {
      if (!path) return null;
      path = String(path);
      var bytes = bytesOf(path);
      return library().then(function (XLSX) {
        var r = read(XLSX, bytes);
        show(path, r);
        return r;
      });
    }).catch(function (e) { S.guarded(NAME, function () { throw e; }); return null; });
  }

  return { read: read, run: run, done: window.zelManager ? run(S.pageEnv()) : null };
})();
