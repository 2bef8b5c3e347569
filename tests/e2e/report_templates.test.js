'use strict';
// The report template window in the real program against the test server's real shell: the report
// component's panel button opens it on a 100,000-byte template made by the test, a cell is typed and
// another built with the cell panel, the save goes back in pieces and is read back here, a file that is
// no workbook is refused, and a test report is answered by the test acting as the report plugin
// (screenshots in build/e2e-shots/).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const crypto = require('node:crypto');
const ExcelJS = require('exceljs');
const { startApp, startZelServer, zelTestServer, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'e2e-Rep-5';
const FOLDER = 'logic/plugins/Report/templates';
const DATA = 'logic/plugins/Report/data';
const FILE = `${FOLDER}/Energy_monthly.xlsx`;

let app;
let server;
let ptr;
let dir;
let uid;
let original;

async function until(script, what, ms = 60000) {
  try {
    await app.driver.wait(async () => app.driver.executeScript(script), ms, what);
  } catch (e) {
    const seen = await app.driver.executeScript(`return { status: jQuery('#reportTemplate .rt-status').text(), keys: window.__keys,
      dialogs: jQuery('.ui-dialog:visible .ui-dialog-title').map((i, e) => e.textContent).get() }`);
    throw new Error(`${e.message}: ${JSON.stringify(seen)}\n${server.output().slice(-2000)}`);
  }
}
const click = async (sel, text) => ptr.click(await ptr.centre(sel, text));
const status = () => app.driver.executeScript(`return jQuery('#reportTemplate .rt-status').text()`);

// A styled template of about 100,000 bytes: an incompressible picture makes up most of it.
async function template() {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Report');
  ws.getCell('A1').value = '%date%';
  ws.getCell('A1').font = { bold: true, size: 16, color: { argb: 'FF1F4E79' } };
  ws.getCell('A2').value = 'Consumption';
  ws.getCell('A2').fill = { type: 'pattern', pattern: 'solid', fgColor: { argb: 'FFFFF2CC' } };
  ws.getCell('A2').border = { bottom: { style: 'medium', color: { argb: 'FF000000' } } };
  ws.mergeCells('A2:C2');
  ws.getColumn(1).width = 24;
  const img = wb.addImage({ buffer: Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), crypto.randomBytes(95000)]), extension: 'png' });
  ws.addImage(img, { tl: { col: 5, row: 1 }, br: { col: 8, row: 8 } });
  return Buffer.from(await wb.xlsx.writeBuffer());
}

before(async () => {
  if (missing) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'report-e2e-'));
  fs.mkdirSync(path.join(dir, FOLDER), { recursive: true });
  original = await template();
  fs.writeFileSync(path.join(dir, FILE), original);
  fs.writeFileSync(path.join(dir, FOLDER, 'Water_daily.xlsx'), original);
  server = await startZelServer({ user: USER, password: PASSWORD, cwd: dir });
  app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  ptr = pointer(app.driver);
  await mainWindowReady(app.driver);
  await app.driver.executeScript('QT.zel.connect("127.0.0.1", String(arguments[0]), arguments[1], arguments[2], function () {});',
    server.port, USER, PASSWORD);
  await until('return QT.zel.isConnect() === true', 'connected to the test server');
  uid = await app.driver.executeScript(`
    var g = application.addComponent({ type: 'group' }); g.data.setParamVal('name', 'Plant room');
    var m = application.addComponent({ type: 'info' }, g); m.data.setParamVal('name', 'Heat meter');
    var r = application.addComponent({ type: 'report' }); r.data.setParamVal('name', 'Monthly energy');
    r.data.setParamVal('gui/template', 'Energy'); r.data.setParamVal('gui/interval', 'Montly');
    r.data.setParamVal('gui/componentsToReport', JSON.stringify([{ UId: m.data.UId }]));
    window.__report = r; window.__meter = String(m.data.UId);
    return String(r.data.UId);`);
});
after(async () => {
  if (app) await app.stop();
  if (server) await server.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('a template opened from the report panel, edited, saved, refused when no workbook, and tested', { skip: missing }, async () => {
  const d = app.driver;
  await d.executeScript('application.selectComponent(window.__report);');
  await click('#componentproperties button', 'Report template');
  await until(`return jQuery('#reportTemplate').dialog('isOpen') && jQuery('#reportTemplate .rt-status').text() === 'Opened: Energy_monthly.xlsx'`,
    'the template opened', 120000);
  const seen = await d.executeScript(`return { title: jQuery('#reportTemplate').dialog('option', 'title'),
    name: jQuery('#reportTemplate .rt-name').val(), active: jQuery('#reportTemplate .rt-interval.rt-active').text(),
    canvas: !!document.querySelector('#reportTemplate .rt-grid canvas'), tabs: jQuery('#reportTemplate .x-spreadsheet-bottombar li').length,
    freeze: jQuery('#reportTemplate [data-tooltip]').filter(function () { return /freeze|filter|function/i.test(this.getAttribute('data-tooltip')) && jQuery(this).is(':visible'); }).length,
    a1: jQuery('#reportTemplate .rtc-address').text(), preview: jQuery('#reportTemplate .rtc-preview').text() }`);
  assert.equal(seen.title, 'Report template : Monthly energy');
  assert.equal(seen.name, 'Energy');
  assert.equal(seen.active, 'Monthly');
  assert.equal(seen.canvas, true);
  assert.ok(seen.tabs >= 1, 'sheet tabs shown');
  assert.equal(seen.freeze, 0, 'no freeze, filter or function tools');
  assert.equal(seen.a1, 'A1');
  assert.equal(seen.preview, '%date%');

  // type into B4 of the grid
  const box = await d.executeScript(`const r = document.querySelector('#reportTemplate .rt-grid canvas').getBoundingClientRect(); return { x: Math.round(r.x), y: Math.round(r.y) };`);
  const b4 = { x: box.x + 60 + Math.round((24 * 7 + 5)) + 40, y: box.y + 25 + 3 * 25 + 12 };
  await ptr.click(b4);
  await until(`return jQuery('#reportTemplate .rtc-address').text() === 'B4'`, 'B4 selected');
  await d.actions().sendKeys('Total kWh').perform();
  await d.actions().sendKeys('\uE007').perform();
  await until(`return jQuery('#reportTemplate').dialog('option', 'title') === 'Report template : Monthly energy *'`, 'marked unsaved');

  // build "%month:C<meter>:03/2025%" for B5 with the cell panel: L1 becomes the meter's UId
  await ptr.click({ x: b4.x, y: b4.y + 25 });
  await until(`return jQuery('#reportTemplate .rtc-address').text() === 'B5'`, 'B5 selected');
  await d.executeScript(`const s = document.querySelector('#reportTemplate .rtc-kind'); s.value = 'month'; s.dispatchEvent(new Event('change', { bubbles: true }));`);
  await click('#reportTemplate .rtc-ref');
  await d.actions().sendKeys('L1').perform();
  await d.executeScript(`[['.rtc-month-m', '03'], ['.rtc-month-y', '2025']].forEach(([sel, v]) => { const s = document.querySelector('#reportTemplate ' + sel);
    s.value = v; s.dispatchEvent(new Event('change', { bubbles: true })); });`);
  const meter = await d.executeScript('return window.__meter');
  await until(`return jQuery('#reportTemplate .rtc-preview').text() === '%month:C${meter}:03/2025%'`, 'the placeholder built');
  await click('#reportTemplate .rtc-apply', 'Apply');
  await shot(d, 'report-template-grid.png');

  // save: Ctrl+S in the window
  await ptr.click({ x: b4.x, y: b4.y + 50 });
  await d.executeScript(`window.__keys = []; window.addEventListener('keydown', (e) => window.__keys.push([e.key, e.ctrlKey, e.target.tagName]), true);`);
  await d.actions().keyDown('\uE009').sendKeys('s').keyUp('\uE009').perform();
  await until(`return jQuery('#reportTemplate .rt-status').text() === 'Saved: Energy_monthly.xlsx'`, 'saved', 120000);
  assert.equal(await d.executeScript(`return jQuery('#reportTemplate').dialog('option', 'title')`), 'Report template : Monthly energy');
  assert.deepEqual(fs.readFileSync(path.join(dir, `${FILE}.bak`)), original, 'the previous file kept as .bak');
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(fs.readFileSync(path.join(dir, FILE)));
  const ws = wb.worksheets[0];
  assert.equal(ws.getCell('B4').value, 'Total kWh');
  assert.equal(ws.getCell('B5').value, `%month:C${meter}:03/2025%`);
  assert.equal(ws.getCell('A1').value, '%date%');
  assert.equal(ws.getCell('A1').font.bold, true);
  assert.equal(ws.getCell('A1').font.size, 16);
  assert.equal(ws.getCell('A2').fill.fgColor.argb, 'FFFFF2CC');
  assert.deepEqual(ws.model.merges, ['A2:C2']);
  assert.equal(ws.getImages().length, 1, 'the picture is kept');
  assert.equal(fs.statSync(path.join(dir, FILE)).mode & 0o777, 0o666);
  const saved = fs.readFileSync(path.join(dir, FILE));

  // a file named .xlsx that is no workbook is refused before anything reaches the server
  const fake = path.join(app.home.dir, 'notes.xlsx');
  fs.writeFileSync(fake, 'just some text, not a workbook');
  await d.executeScript('QT.getOpenFileName = function () { return Promise.resolve(arguments[0]); }.bind(null, arguments[0]);', fake);
  await click('#reportTemplate .rt-upload', 'Upload from computer');
  await until(`return jQuery('#confirm').dialog('isOpen')`, 'the replace question');
  await click('.zm-confirm-ok');
  await until(`return jQuery('#reportTemplate .rt-status').text() === 'The file is not a valid workbook'`, 'refused');
  assert.deepEqual(fs.readFileSync(path.join(dir, FILE)), saved, 'the template stays');

  // a test report: the test answers as the plugin does
  const req = path.join(dir, DATA, `test_${uid}.req`);
  let line = null;
  const plugin = setInterval(() => {
    if (line !== null || !fs.existsSync(req)) return;
    line = fs.readFileSync(req, 'utf8');
    fs.writeFileSync(path.join(dir, DATA, `report_test_${uid}.xlsx`), saved);
    fs.writeFileSync(path.join(dir, DATA, `test_${uid}.done`), 'OK\n');
  }, 200);
  try {
    await d.executeScript(`const e = document.querySelector('#reportTemplate .rt-date'); e.value = '2025-04-01';`);
    await click('#reportTemplate .rt-test', 'Test report');
    await until(`return jQuery('#reportTemplate .rt-status').text().indexOf('Test report saved: ') === 0`, 'the test report saved', 120000);
  } finally { clearInterval(plugin); }
  assert.equal(line, 'Energy;monthly;2025-04-01\n');
  const out = (await status()).slice('Test report saved: '.length);
  assert.match(path.basename(out), /^report_test_Energy_monthly_20250401_\d{4}\.xlsx$/);
  assert.deepEqual(fs.readFileSync(out), saved);
  assert.deepEqual(fs.readdirSync(path.join(dir, DATA)), [], 'request, answer and output removed');
  await shot(d, 'report-template-tested.png');

  // download: ".xlsx" is added to the chosen path
  const local = path.join(app.home.dir, 'copy of energy');
  await d.executeScript('QT.getSaveFileName = function () { return Promise.resolve(arguments[0]); }.bind(null, arguments[0]);', local);
  await click('#reportTemplate .rt-download', 'Download to computer');
  await until(`return jQuery('#reportTemplate .rt-status').text().indexOf('Downloaded: ') === 0`, 'downloaded');
  assert.deepEqual(fs.readFileSync(`${local}.xlsx`), saved);

  // the live preview: the grid as the reserved template, generated with real data and shown read-only
  const filled = new ExcelJS.Workbook();
  await filled.xlsx.load(saved);
  filled.worksheets[0].getCell('A1').value = '01/04/2025';
  const report = Buffer.from(await filled.xlsx.writeBuffer());
  let previewLine = null;
  const previewPlugin = setInterval(() => {
    if (previewLine !== null || !fs.existsSync(req)) return;
    previewLine = fs.readFileSync(req, 'utf8');
    assert.ok(fs.existsSync(path.join(dir, FOLDER, '_preview_monthly.xlsx')), 'the grid written as the preview template');
    fs.writeFileSync(path.join(dir, DATA, `report_test_${uid}.xlsx`), report);
    fs.writeFileSync(path.join(dir, DATA, `test_${uid}.done`), 'OK\n');
  }, 200);
  const a1 = `return presenter.getWindow('reportTemplate').type.grid.cell(0, 0, 0).text`;
  try {
    await click('#reportTemplate .rt-preview', 'Preview');
    await until(`return jQuery('#reportTemplate .rt-notice:visible .rt-notice-text').text() === 'Preview with real data: edits are not kept'`, 'the preview shown', 120000);
  } finally { clearInterval(previewPlugin); }
  assert.equal(previewLine, '_preview;monthly;2025-04-01\n');
  assert.equal(await d.executeScript(a1), '01/04/2025');
  assert.equal(await d.executeScript(`return jQuery('#reportTemplate .rtc-apply').prop('disabled') && jQuery('#reportTemplate .rt-test').prop('disabled')`), true);
  await until(`return !jQuery('#reportTemplate .rt-status').text().startsWith('Preparing')`, 'the preview cleaned up');
  assert.deepEqual(fs.readdirSync(path.join(dir, FOLDER)).filter((f) => f.startsWith('_preview')), [], 'the preview template removed');
  await shot(d, 'report-template-preview.png');
  await click('#reportTemplate .rt-notice-action', 'Exit preview');
  await until(`return jQuery('#reportTemplate .rt-status').text() === 'Back to the template'`, 'back to the template');
  await until(`return !jQuery('#reportTemplate .rt-notice').is(':visible')`, 'the notice gone');
  assert.equal(await d.executeScript(a1), '%date%');
  assert.equal(await d.executeScript(`return jQuery('#reportTemplate').dialog('option', 'title')`), 'Report template : Monthly energy');
});
