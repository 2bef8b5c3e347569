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
const zlib = require('node:zlib');
const ExcelJS = require('exceljs');
const JSZip = require('jszip');
const { startApp, startZelServer, zelTestServer, program, shot, mainWindowReady, pointer, connectServerWindow } = require('./harness');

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
      dialogs: jQuery('.ui-dialog:visible').map((i, e) => e.textContent.slice(0, 300)).get() }`);
    throw new Error(`${e.message}: ${JSON.stringify(seen)}\n${server.output().slice(-2000)}`);
  }
}
const click = async (sel, text) => ptr.click(await ptr.centre(sel, text));
// Opens the window from the report component's panel when it is closed; answers whether it did.
async function openWindow() {
  if (await app.driver.executeScript(`return jQuery('#reportTemplate').dialog('isOpen') === true`)) return false;
  await app.driver.executeScript('application.selectComponent(window.__report);');
  await click('#componentproperties button', 'Report template');
  return true;
}
// Types `text` into A3 of the grid with Enter; waits for the unsaved mark.
async function typeIntoA3(text) {
  const box = await app.driver.executeScript(`const r = document.querySelector('#reportTemplate .rt-grid canvas').getBoundingClientRect(); return { x: Math.round(r.x), y: Math.round(r.y) };`);
  await ptr.click({ x: box.x + 60 + 40, y: box.y + 25 + 2 * 25 + 12 });
  await until(`return jQuery('#reportTemplate .rtc-address').text() === 'A3'`, 'A3 selected');
  await app.driver.actions().sendKeys(text).perform();
  await app.driver.actions().sendKeys('\uE007').perform();
  await until(`return jQuery('#reportTemplate').dialog('option', 'title') === 'Report template : Monthly energy *'`, 'marked unsaved');
}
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

// An RGB PNG of width x height whose pixels are colour(x, y) ([r, g, b]).
const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function png(width, height, colour) {
  const crc = (buf) => { let c = 0xffffffff; for (const b of buf) c = CRC[(c ^ b) & 255] ^ (c >>> 8); return (c ^ 0xffffffff) >>> 0; };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]), out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0); body.copy(out, 4); out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) Buffer.from(colour(x, y)).copy(raw, y * (width * 3 + 1) + 1 + x * 3);
  }
  const head = Buffer.alloc(13);
  head.writeUInt32BE(width, 0); head.writeUInt32BE(height, 4); head[8] = 8; head[9] = 2;
  return Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), chunk('IHDR', head), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// A template with a logo (160 x 80 px) at C3 + (12, 6) px on its first sheet and a checker over B2:D6
// on its second.
const LOGO = { col: 2, row: 2, dx: 12, dy: 6, width: 160, height: 80 };
async function logoTemplate() {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('Report');
  const notes = wb.addWorksheet('Notes');
  ws.getCell('A1').value = '%date%';
  ws.getCell('A1').font = { bold: true, size: 14 };
  ws.getCell('A3').value = 'Site logo';
  ws.getCell('A8').value = 'Energy this month';
  ws.getCell('B8').value = '%month:L1%';
  ws.getColumn(1).width = 24;
  const logo = png(LOGO.width, LOGO.height, (x, y) => {
    if ((x - 40) ** 2 + (y - 40) ** 2 < 28 ** 2) return [237, 125, 49];
    if (x >= 80 && x < 150 && [20, 36, 52].some((t) => y >= t && y < t + 8)) return [255, 255, 255];
    return [31, 78, 121];
  });
  ws.addImage(wb.addImage({ buffer: logo, extension: 'png' }), {
    tl: { nativeCol: LOGO.col, nativeColOff: LOGO.dx * 9525, nativeRow: LOGO.row, nativeRowOff: LOGO.dy * 9525 },
    ext: { width: LOGO.width, height: LOGO.height }, editAs: 'oneCell' });
  notes.getCell('A1').value = 'Notes';
  const checker = png(64, 64, (x, y) => ((x >> 3) + (y >> 3)) % 2 ? [112, 173, 71] : [255, 192, 0]);
  notes.addImage(wb.addImage({ buffer: checker, extension: 'png' }), 'B2:D6');
  return Buffer.from(await wb.xlsx.writeBuffer());
}

// A template whose archive holds a chart part (the grid cannot keep it).
async function chartTemplate() {
  const wb = new ExcelJS.Workbook();
  wb.addWorksheet('Report').getCell('A1').value = '%date%';
  const zip = await JSZip.loadAsync(await wb.xlsx.writeBuffer());
  zip.file('xl/charts/chart1.xml', '<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart"/>');
  return zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' });
}

before(async () => {
  if (missing) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'report-e2e-'));
  fs.mkdirSync(path.join(dir, FOLDER), { recursive: true });
  original = await template();
  fs.writeFileSync(path.join(dir, FILE), original);
  fs.writeFileSync(path.join(dir, FOLDER, 'Water_daily.xlsx'), original);
  fs.writeFileSync(path.join(dir, FOLDER, 'Logo_monthly.xlsx'), await logoTemplate());
  fs.writeFileSync(path.join(dir, FOLDER, 'Charts_monthly.xlsx'), await chartTemplate());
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
  const colour = (sel) => `getComputedStyle(document.querySelector('#reportTemplate ${sel}')).color`;
  const looks = await d.executeScript(`return [${colour('.rt-test')}, ${colour('.rtc-apply')}, ${colour('.rt-save')}]`);
  assert.equal(looks[0], looks[1]);
  assert.notEqual(looks[0], looks[2], 'a disabled button looks disabled');
  await until(`return !jQuery('#reportTemplate .rt-status').text().startsWith('Preparing')`, 'the preview cleaned up');
  assert.deepEqual(fs.readdirSync(path.join(dir, FOLDER)).filter((f) => f.startsWith('_preview')), [], 'the preview template removed');
  await shot(d, 'report-template-preview.png');
  await click('#reportTemplate .rt-notice-action', 'Exit preview');
  await until(`return jQuery('#reportTemplate .rt-status').text() === 'Back to the template'`, 'back to the template');
  await until(`return !jQuery('#reportTemplate .rt-notice').is(':visible')`, 'the notice gone');
  assert.equal(await d.executeScript(a1), '%date%');
  assert.equal(await d.executeScript(`return jQuery('#reportTemplate').dialog('option', 'title')`), 'Report template : Monthly energy');
});

test('a template\'s pictures drawn over the grid at their cells, following scroll and sheet, cells under them clickable', { skip: missing }, async () => {
  const d = app.driver;
  if (await openWindow()) await until(`return jQuery('#reportTemplate .rt-status').text() === 'Opened: Energy_monthly.xlsx'`, 'the template opened', 120000);
  // the other template's picture is no image at all: left out
  await until(`const i = document.querySelectorAll('#reportTemplate .rt-pictures img');
    return i.length === 1 && i[0].complete && i[0].style.display === 'none'`, 'the picture that does not decode hidden');

  await ptr.retype('#reportTemplate .rt-name', 'Logo');
  await d.actions().sendKeys('\uE004').perform();
  await until(`return jQuery('#reportTemplate .rt-status').text() === 'Opened: Logo_monthly.xlsx'`, 'the logo template opened', 120000);
  await until(`const i = [...document.querySelectorAll('#reportTemplate .rt-pictures img')].filter((e) => e.style.display !== 'none');
    return i.length === 1 && i[0].complete && i[0].naturalWidth === 160`, 'the logo decoded and shown');
  const place = () => d.executeScript(`const c = document.querySelector('#reportTemplate .rt-grid canvas').getBoundingClientRect();
    const shown = [...document.querySelectorAll('#reportTemplate .rt-pictures img')].filter((e) => e.style.display !== 'none');
    return shown.map((e) => { const r = e.getBoundingClientRect();
      return [Math.round(r.x - c.x), Math.round(r.y - c.y), Math.round(r.width), Math.round(r.height), e.src.slice(0, 22)]; });`);
  // index column 60, A 24 wide (173 px), B 100; header 25, rows 25
  const left = 60 + (24 * 7 + 5) + 100 + LOGO.dx, top = 25 + 2 * 25 + LOGO.dy;
  assert.deepEqual(await place(), [[left, top, LOGO.width, LOGO.height, 'data:image/png;base64,']]);
  await shot(d, 'report-template-pictures.png');

  // a click on the picture selects the cell under it (C4)
  const canvas = await d.executeScript(`const r = document.querySelector('#reportTemplate .rt-grid canvas').getBoundingClientRect(); return { x: Math.round(r.x), y: Math.round(r.y) };`);
  await ptr.click({ x: canvas.x + left + 60, y: canvas.y + top + 40 });
  await until(`return jQuery('#reportTemplate .rtc-address').text() === 'C4'`, 'C4 selected through the picture');

  // the grid scrolled down two rows: the picture moves up with the cells
  const scrollTo = (v) => d.executeScript(`document.querySelector('#reportTemplate .x-spreadsheet-scrollbar.vertical').scrollTop = arguments[0];`, v);
  await scrollTo(30);
  await until(`return presenter.getWindow('reportTemplate').type.grid.sheet.data.scroll.y === 50`, 'scrolled by two rows');
  assert.deepEqual(await place(), [[left, top - 50, LOGO.width, LOGO.height, 'data:image/png;base64,']]);
  await scrollTo(0);
  await until(`return presenter.getWindow('reportTemplate').type.grid.sheet.data.scroll.y === 0`, 'scrolled back');

  // the second sheet shows its own picture, from B2 to D6
  await click('#reportTemplate .x-spreadsheet-menu > li:not(:first-child)', 'Notes');
  await until(`return [...document.querySelectorAll('#reportTemplate .rt-pictures img')].filter((e) => e.style.display !== 'none').length === 1 &&
    document.querySelector('#reportTemplate .x-spreadsheet-menu > li.active').textContent === 'Notes'`, 'the second sheet shown');
  // B2:D6 covers columns B to D (100 px each) and rows 2 to 6 (25 px each); column A is 100 px here
  assert.deepEqual(await place(), [[60 + 100, 25 + 25, 300, 125, 'data:image/png;base64,']]);
  assert.equal(await d.executeScript(`return jQuery('#reportTemplate .rtc-address').text()`), 'A1', 'the panel shows the cell selected on this sheet');
  await shot(d, 'report-template-pictures-sheet2.png');
  await click('#reportTemplate .x-spreadsheet-menu > li:not(:first-child)', 'Report');
  await until(`return document.querySelector('#reportTemplate .x-spreadsheet-menu > li.active').textContent === 'Report'`, 'back to the first sheet');
  assert.deepEqual(await place(), [[left, top, LOGO.width, LOGO.height, 'data:image/png;base64,']]);
  assert.equal(await d.executeScript(`return jQuery('#reportTemplate .rtc-address').text()`), 'C4');
  assert.equal(await d.executeScript(`return jQuery('#reportTemplate').dialog('option', 'title')`), 'Report template : Monthly energy', 'looking is no change');
});

// The name field's tag, and the questions before unsaved changes are lost: a template chosen by name,
// or the window closed; cancelling keeps the grid, the name and the window.
test('the name tags a new or invalid name; choosing another template or closing with changes asks first', { skip: missing }, async () => {
  const d = app.driver;
  await openWindow();
  await ptr.retype('#reportTemplate .rt-name', 'Energy');
  await d.actions().sendKeys('\uE004').perform();
  await until(`return jQuery('#reportTemplate .rt-status').text() === 'Opened: Energy_monthly.xlsx'`, 'the template opened', 120000);
  const look = () => d.executeScript(`return { tag: jQuery('#reportTemplate .rt-tag').text(), error: jQuery('#reportTemplate .rt-tag').hasClass('rt-tag-error'),
    save: !jQuery('#reportTemplate .rt-save').prop('disabled'), name: jQuery('#reportTemplate .rt-name').val(),
    // a disabled button is drawn unlike an enabled one ("New template" is always enabled)
    looksOff: getComputedStyle(document.querySelector('#reportTemplate .rt-save')).color !==
      getComputedStyle(document.querySelector('#reportTemplate .rt-new')).color,
    title: jQuery('#reportTemplate').dialog('option', 'title'), open: jQuery('#reportTemplate').dialog('isOpen'),
    confirm: jQuery('#confirm').dialog('isOpen') ? jQuery('#confirm').text() : null };`);
  const cases = [
    { typed: 'Energy 2', tag: 'Use only letters, numbers, - and _', error: true, save: false },
    { typed: 'Energy2', tag: 'new', error: false, save: true },
    { typed: 'Energy', tag: '', error: false, save: true },
  ];
  for (const c of cases) {
    await ptr.retype('#reportTemplate .rt-name', c.typed);
    await until(`return jQuery('#reportTemplate .rt-tag').text() === ${JSON.stringify(c.tag)}`, `the tag of ${c.typed}`);
    const s = await look();
    assert.deepEqual([s.tag, s.error, s.save, s.looksOff], [c.tag, c.error, c.save, !c.save], c.typed);
    if (c.error) await shot(d, 'report-template-bad-name.png');
  }
  await d.actions().sendKeys('\uE004').perform();

  // a change in A3, then another template by name: asked, and Cancel keeps everything
  await typeIntoA3('Note');
  await ptr.retype('#reportTemplate .rt-name', 'Logo');
  await d.actions().sendKeys('\uE004').perform();
  await until(`return jQuery('#confirm').dialog('isOpen') === true`, 'asked before the change is lost');
  assert.match((await look()).confirm, /Discard unsaved changes\?/);
  await shot(d, 'report-template-discard.png');
  await click('.zm-confirm-cancel', 'Cancel');
  await until(`return jQuery('#confirm').dialog('isOpen') === false`, 'the question closes');
  let s = await look();
  assert.deepEqual([s.name, s.title, s.open], ['Energy', 'Report template : Monthly energy *', true], 'the name is back, the change kept');

  // closing: asked; Cancel keeps the window, OK closes it
  await click('.rt-dialog .ui-dialog-titlebar-close, #reportTemplate ~ .ui-dialog-titlebar .ui-dialog-titlebar-close, .ui-dialog:has(#reportTemplate) .ui-dialog-titlebar-close');
  await until(`return jQuery('#confirm').dialog('isOpen') === true`, 'asked before closing');
  await click('.zm-confirm-cancel', 'Cancel');
  await until(`return jQuery('#confirm').dialog('isOpen') === false`, 'the question closes');
  assert.equal((await look()).open, true, 'the window stays');
  await click('.ui-dialog:has(#reportTemplate) .ui-dialog-titlebar-close');
  await until(`return jQuery('#confirm').dialog('isOpen') === true`, 'asked again');
  await click('.zm-confirm-ok');
  await until(`return jQuery('#reportTemplate').dialog('isOpen') === false`, 'the window closes');
  assert.deepEqual(fs.readFileSync(path.join(dir, FILE)).length > 0, true);
});

// The side panel follows the selected cell: a cell without a placeholder shows the defaults, not the
// fields of the cell before it; text being typed into a cell is finished before "Apply" writes there.
test('each cell shows its own fields in the side panel; text being typed is finished before Apply', { skip: missing }, async () => {
  const d = app.driver;
  await openWindow();
  await until(`return jQuery('#reportTemplate .rt-status').text() === 'Opened: Energy_monthly.xlsx'`, 'the template opened', 120000);
  const meter = await d.executeScript('return window.__meter');
  const previous = await d.executeScript(`return presenter.getWindow('reportTemplate').type.previousMonth()`);
  // the centre of a cell on the screen, from the grid's own sizes
  const cellAt = (ri, ci) => d.executeScript(`const g = presenter.getWindow('reportTemplate').type.grid, data = g.sheet.data;
    const c = document.querySelector('#reportTemplate .rt-grid canvas').getBoundingClientRect(), r = data.cellRect(arguments[0], arguments[1]);
    return { x: Math.round(c.x + data.cols.indexWidth + r.left - data.scroll.x + r.width / 2),
      y: Math.round(c.y + data.rows.height + r.top - data.scroll.y + r.height / 2) };`, ri, ci);
  const select = async (ri, ci, address) => {
    await ptr.click(await cellAt(ri, ci));
    await until(`return jQuery('#reportTemplate .rtc-address').text() === '${address}'`, `${address} selected`);
  };
  const panel = () => d.executeScript(`const $p = jQuery('#reportTemplate .rt-side-panel'), v = (s) => $p.find(s).val();
    return { fields: [v('.rtc-kind'), v('.rtc-ref'), v('.rtc-month-m') + '/' + v('.rtc-month-y'), v('.rtc-interval'), v('.rtc-measure')],
      preview: $p.find('.rtc-preview').text(), rows: $p.find('.rtc-row:visible').map((i, e) => e.firstChild.textContent).get(),
      apply: !$p.find('.rtc-apply').prop('disabled'), clear: !$p.find('.rtc-clear').prop('disabled') };`);
  const text = (ri, ci) => d.executeScript(`const c = presenter.getWindow('reportTemplate').type.grid.cell(arguments[0], arguments[1], 0);
    return c && c.text !== undefined ? c.text : '';`, ri, ci);
  const fresh = (apply, clear) => ({ fields: ['date', '', previous, '60', 'sensor'], preview: '%date%', rows: ['Data'], apply, clear });

  await select(4, 1, 'B5');
  assert.deepEqual(await panel(), { fields: ['month', `C${meter}`, '03/2025', '60', 'sensor'], preview: `%month:C${meter}:03/2025%`,
    rows: ['Data', 'Component', 'Month'], apply: false, clear: true });
  await select(3, 1, 'B4');
  assert.deepEqual(await panel(), fresh(true, true), 'a text cell after a placeholder');
  await shot(d, 'report-template-text-cell.png');
  await select(5, 1, 'B6');
  assert.deepEqual(await panel(), fresh(true, false), 'an empty cell');

  // "abc" typed into B6, its editor still open; the panel builds "%number:L1%" and writes it there
  await d.actions().sendKeys('abc').perform();
  await until(`return presenter.getWindow('reportTemplate').type.grid.cell(5, 1, 0).text === 'abc'`, 'B6 typed');
  await click('#reportTemplate .rtc-row-kind .rtc-label', 'Data');
  await d.actions().sendKeys('v').perform();
  await until(`return jQuery('#reportTemplate .rtc-kind').val() === 'number'`, 'Value (number) chosen with the keyboard');
  await click('#reportTemplate .rtc-ref');
  await d.actions().sendKeys('L1').perform();
  await until(`return jQuery('#reportTemplate .rtc-preview').text() === '%number:L1%'`, 'the placeholder built');
  await click('#reportTemplate .rtc-apply', 'Apply');
  await until(`return presenter.getWindow('reportTemplate').type.grid.cell(5, 1, 0).text === '%number:L1%'`, 'B6 written');
  assert.equal(await d.executeScript(`return jQuery('#reportTemplate .rt-grid .x-spreadsheet-editor').is(':visible')`), false, 'the editor closed');
  await select(6, 1, 'B7');
  assert.equal(await text(5, 1), '%number:L1%', 'the typed text does not come back over the placeholder');
  assert.deepEqual(await panel(), fresh(true, false));
  await select(5, 1, 'B6');
  assert.deepEqual(await panel(), { fields: ['number', 'L1', previous, '60', 'sensor'], preview: '%number:L1%',
    rows: ['Data', 'Component'], apply: false, clear: true });
  await shot(d, 'report-template-applied-cell.png');
});

// A name typed into the field is the name Ctrl+S saves under, as with the button; naming another template
// on the server with changes in the grid asks first, and a save meanwhile keeps to the grid's own name.
test('Ctrl+S saves under the typed name; another template named while changed is not written over', { skip: missing }, async () => {
  const d = app.driver;
  if (await openWindow()) await until(`return jQuery('#reportTemplate .rt-status').text() === 'Opened: Energy_monthly.xlsx'`, 'the template opened', 120000);
  const energy = fs.readFileSync(path.join(dir, FILE)), logo = fs.readFileSync(path.join(dir, FOLDER, 'Logo_monthly.xlsx'));
  const title = () => d.executeScript(`return jQuery('#reportTemplate').dialog('option', 'title')`);
  await ptr.retype('#reportTemplate .rt-name', 'Energy4');
  await d.actions().keyDown('\uE009').sendKeys('s').keyUp('\uE009').perform();
  await until(`return jQuery('#reportTemplate .rt-status').text() === 'Saved: Energy4_monthly.xlsx'`, 'saved under the typed name', 120000);
  assert.deepEqual(fs.readFileSync(path.join(dir, FILE)), energy, 'the template it came from stays');
  assert.equal(await title(), 'Report template : Monthly energy');

  await typeIntoA3('Changed');
  await ptr.retype('#reportTemplate .rt-name', 'Logo');
  await click('#reportTemplate .rt-save', 'Save');
  await until(`return jQuery('#confirm').dialog('isOpen') === true`, 'asked before the change is lost');
  await until(`return jQuery('#reportTemplate').dialog('option', 'title') === 'Report template : Monthly energy' && !presenter.getWindow('reportTemplate').type.state.busy`,
    'the change saved', 120000);
  assert.equal(await status(), 'Saved: Energy4_monthly.xlsx', 'saved under the grid\'s own name');
  assert.deepEqual(fs.readFileSync(path.join(dir, FOLDER, 'Logo_monthly.xlsx')), logo, 'the other template is not written over');
  assert.equal(fs.existsSync(path.join(dir, FOLDER, 'Logo_monthly.xlsx.bak')), false);
  await shot(d, 'report-template-named-other.png');
  await click('.zm-confirm-cancel', 'Cancel');
  await until(`return jQuery('#confirm').dialog('isOpen') === false`, 'the question closes');
  assert.equal(await d.executeScript(`return jQuery('#reportTemplate .rt-name').val()`), 'Energy4');

  await ptr.retype('#reportTemplate .rt-name', 'Logo');
  await d.actions().sendKeys('\uE004').perform();
  await until(`return jQuery('#reportTemplate .rt-status').text() === 'Opened: Logo_monthly.xlsx'`, 'the other template opened', 120000);
  assert.equal(await d.executeScript(`return presenter.getWindow('reportTemplate').type.grid.cell(7, 1, 0).text`), '%month:L1%');
  assert.deepEqual(fs.readFileSync(path.join(dir, FOLDER, 'Logo_monthly.xlsx')), logo);
});

// Without the server the notice offers "Connect...", which opens the server window; the connection
// lists the templates again and leaves the template shown as it is.
test('"Connect..." opens the server window; the connection lists the templates again', { skip: missing }, async () => {
  const d = app.driver;
  if (await openWindow()) await until(`return jQuery('#reportTemplate .rt-status').text() === 'Opened: Energy_monthly.xlsx'`, 'the template opened', 120000);
  const grid = `return JSON.stringify(presenter.getWindow('reportTemplate').type.grid.getData())`;
  const shown = await d.executeScript(grid);
  await d.executeScript('QT.zel.disconnect();');
  await until(`return jQuery('#reportTemplate .rt-notice:visible .rt-notice-text').text() === 'Not connected to the server' &&
    jQuery('#reportTemplate .rt-notice-action').text() === 'Connect...'`, 'the notice');
  assert.deepEqual(await d.executeScript(`return jQuery('#reportTemplate .rt-bar button:disabled').map((i, e) => e.textContent).get()`),
    ['Reload from server', 'Download to computer', 'Upload from computer', 'Save', 'Test report', 'Preview']);
  await shot(d, 'report-template-offline.png');
  await connectServerWindow(d, { port: server.port, user: USER, password: PASSWORD,
    open: () => click('#reportTemplate .rt-notice-action', 'Connect...') }, 60000);
  await until(`const t = presenter.getWindow('reportTemplate').type; return !t.state.busy && !!t.state.list &&
    !jQuery('#reportTemplate .rt-notice').is(':visible')`, 'the templates listed again', 60000);
  assert.equal(await status(), '', 'no busy line left');
  assert.equal(await d.executeScript(grid), shown, 'the template shown stays');
  assert.equal(await d.executeScript(`return jQuery('#reportTemplate .rt-bar button:disabled').length`), 0);
});

// A template with charts is saved only once losing them is accepted, and asked only once.
test('saving a template with charts asks first; Cancel writes nothing', { skip: missing }, async () => {
  const d = app.driver;
  if (await openWindow()) await until(`return jQuery('#reportTemplate .rt-status').text() === 'Opened: Energy_monthly.xlsx'`, 'the template opened', 120000);
  const file = path.join(dir, FOLDER, 'Charts_monthly.xlsx'), original = fs.readFileSync(file);
  await ptr.retype('#reportTemplate .rt-name', 'Charts');
  await d.actions().sendKeys('\uE004').perform();
  if (await d.executeScript(`return jQuery('#confirm').dialog('isOpen') === true`)) await click('.zm-confirm-ok');
  await until(`return jQuery('#reportTemplate .rt-status').text() === 'Opened: Charts_monthly.xlsx'`, 'the template with charts opened', 120000);
  const question = `return jQuery('#confirm').dialog('isOpen') === true && jQuery('#confirm').text().indexOf(
    'Saving drops the charts of this file. A .bak copy is kept. Continue?') >= 0`;
  await click('#reportTemplate .rt-save', 'Save');
  await until(question, 'asked before the charts are dropped');
  await shot(d, 'report-template-charts.png');
  await click('.zm-confirm-cancel', 'Cancel');
  await until(`return jQuery('#confirm').dialog('isOpen') === false`, 'the question closes');
  assert.deepEqual(fs.readFileSync(file), original, 'nothing written');
  await click('#reportTemplate .rt-save', 'Save');
  await until(question, 'asked again');
  await click('.zm-confirm-ok');
  await until(`return jQuery('#reportTemplate .rt-status').text() === 'Saved: Charts_monthly.xlsx'`, 'saved', 120000);
  assert.deepEqual(fs.readFileSync(`${file}.bak`), original, 'the file with its charts kept as .bak');
  assert.equal(Object.keys((await JSZip.loadAsync(fs.readFileSync(file))).files).some((n) => n.startsWith('xl/charts/')), false);
  const saved = fs.readFileSync(file);
  await d.executeScript(`jQuery('#reportTemplate .rt-status').text('')`);
  await click('#reportTemplate .rt-save', 'Save');
  await until(`return jQuery('#reportTemplate .rt-status').text() === 'Saved: Charts_monthly.xlsx'`, 'saved again without a question', 120000);
  assert.equal(await d.executeScript(`return jQuery('#confirm').dialog('isOpen')`), false);
  assert.deepEqual(fs.readFileSync(`${file}.bak`), saved);
});
