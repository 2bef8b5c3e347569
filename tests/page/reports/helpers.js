'use strict';
// The report template window on a page with the page's own libraries (the grid, ExcelJS and pako as
// staged). jsdom has no canvas: the grid draws into a context that does nothing.
const fs = require('node:fs');
const path = require('node:path');
const { makePage, JQUERY, DIST } = require('../harness');

const NM = path.resolve(__dirname, '..', '..', '..', 'node_modules');

function noCanvas(w) {
  const ctx = new Proxy({}, {
    get: (t, k) => (k in t ? t[k] : k === 'measureText' ? () => ({ width: 0 }) : () => {}),
    set: (t, k, v) => { t[k] = v; return true; },
  });
  w.HTMLCanvasElement.prototype.getContext = () => ctx;
}

// `env`: members of the window's env over the defaults (templates, confirm, subscribe, ...).
function page(env) {
  const p = makePage([JQUERY, path.join(NM, 'jquery-ui', 'dist', 'jquery-ui.js'), 'js/Presenter/Topics.js', 'js/Presenter/Window.js',
    'js/classes/ReportTemplates.js', 'js/classes/ReportWorkbook.js', 'js/View/ReportTemplateCellPanel.js',
    'js/View/ReportTemplatePictures.js', 'js/Presenter/Window-reportTemplate.js',
    path.join(NM, 'exceljs', 'dist', 'exceljs.min.js'), path.join(NM, 'pako', 'dist', 'pako.min.js'),
    path.join(NM, 'x-data-spreadsheet', 'dist', 'xspreadsheet.js')], {
    html: '<!DOCTYPE html><html><body><div id="reportTemplate"></div></body></html>', before: noCanvas,
  });
  const w = p.window;
  const css = w.document.createElement('style');
  css.textContent = fs.readFileSync(path.join(DIST, 'css', 'reports.css'), 'utf8');
  w.document.head.appendChild(css);
  const win = new w.WindowReportTemplate({
    templates: { isConnected: () => false },
    translate: (t) => t, confirm: () => {}, page: () => ({ width: 1200, height: 800 }),
    libraries: () => ({ ExcelJS: w.ExcelJS, Spreadsheet: w.x_spreadsheet, pako: w.pako }),
    model: () => undefined, subscribe: () => {}, unsubscribe: () => {}, now: () => new Date(2026, 0, 5), ...env,
  });
  win.assignWindow(w.document.getElementById('reportTemplate'));
  w.jQuery('#reportTemplate .rt-grid').css({ width: '800px', height: '500px' });
  return { w, win };
}

const component = { UId: 5, getParamVal: (k) => ({ name: 'Energy report', 'gui/template': 'Energy', 'gui/interval': 'monthly' })[k] };

module.exports = { page, component };
