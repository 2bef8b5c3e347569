'use strict';
// Template workbooks through the grid's sheets and back with the page's own libraries (ExcelJS's and
// SheetJS's browser builds as staged), the upload archive check, and the data placeholders.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const zlib = require('node:zlib');
const { makePage, load } = require('../harness');

const NM = path.resolve(__dirname, '..', '..', '..', 'node_modules');
let page;
function libs() {
  if (page) return page;
  const p = makePage(['js/classes/ReportTemplates.js', 'js/classes/ReportWorkbook.js']);
  load(p.window, path.join(NM, 'exceljs', 'dist', 'exceljs.min.js'));
  load(p.window, path.join(NM, '@e965', 'xlsx', 'dist', 'xlsx.full.min.js'));
  load(p.window, path.join(NM, 'pako', 'dist', 'pako.min.js'));
  page = p.window;
  return page;
}

// A 2 x 2 red PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==', 'base64');

const STYLES = {
  A1: { font: { name: 'Arial', size: 14, bold: true, italic: true, underline: true, color: { argb: 'FF1F4E79' } } },
  B1: { fill: { type: 'pattern', pattern: 'solid', fgColor: { argb: 'FFFFFF00' } } },
  C1: { border: { top: { style: 'thin', color: { argb: 'FF000000' } }, bottom: { style: 'double', color: { argb: 'FFFF0000' } } } },
  A2: { alignment: { horizontal: 'center', vertical: 'top', wrapText: true } },
  B2: { numFmt: '0.00%' },
  C2: { numFmt: '#,##0.000 "kWh"' },
};

async function styledWorkbook(w) {
  const wb = new w.ExcelJS.Workbook();
  const ws = wb.addWorksheet('Report');
  wb.addWorksheet('Notes').getCell('A1').value = 'second sheet';
  ws.getCell('A1').value = '%date%';
  ws.getCell('B1').value = 12.5;
  ws.getCell('C1').value = { formula: 'B1*2', result: 25 };
  ws.getCell('A2').value = 'wrapped text that is long';
  ws.getCell('B2').value = 0.25;
  ws.getCell('C2').value = 1234.5;
  ws.getCell('D5').value = new w.Date(Date.UTC(2026, 2, 1));
  for (const [a, s] of Object.entries(STYLES)) Object.assign(ws.getCell(a), s);
  ws.mergeCells('A4:C4');
  ws.getCell('A4').value = '%month:C245:03/2025%';
  ws.getColumn(1).width = 30;
  ws.getRow(3).height = 30;
  const img = wb.addImage({ base64: PNG.toString('base64'), extension: 'png' });
  ws.addImage(img, { tl: { col: 4, row: 0 }, br: { col: 6, row: 3 }, editAs: 'oneCell' });
  return new Uint8Array(await wb.xlsx.writeBuffer());
}

function describe(ws) {
  const cells = {};
  ws.eachRow((row) => row.eachCell((cell) => {
    if (cell.isMerged && cell.master !== cell) return;
    cells[cell.address] = { value: cell.value instanceof Date ? cell.value.toISOString() : cell.value,
      font: cell.font, fill: cell.fill, border: cell.border, alignment: cell.alignment, numFmt: cell.numFmt };
  }));
  return JSON.parse(JSON.stringify({ name: ws.name, cells, merges: ws.model.merges, width: ws.getColumn(1).width,
    height: ws.getRow(3).height, images: ws.getImages().map((i) => ({ id: i.imageId, tl: [i.range.tl.col, i.range.tl.row], br: [i.range.br.col, i.range.br.row] })) }));
}

test('a styled workbook with a merge and an image goes through the grid and back unchanged', async () => {
  const w = libs(), RW = w.ReportWorkbook;
  const bytes = await styledWorkbook(w);
  const first = await RW.read(w.ExcelJS, bytes);
  const before = first.worksheets.map(describe);
  const grid = RW.toGrid(first);
  assert.deepEqual([...grid.sheets.map((s) => s.name)], ['Report', 'Notes']);
  assert.equal(grid.sheets[0].rows[0].cells[0].text, '%date%');
  assert.deepEqual([...grid.sheets[0].rows[3].cells[0].merge], [0, 2]);
  assert.equal(grid.sheets[0].cols[0].width, 215);
  // the window reads the pictures to draw them before any save
  assert.deepEqual(JSON.parse(JSON.stringify(RW.pictures(first).map((list) => list.map((p) => [p.type, p.from.col, p.to.col])))), [[['image/png', 4, 6]], []]);
  const saved = await RW.write(RW.fromGrid(w.ExcelJS, grid.sheets, first, grid.originals));
  const back = await RW.read(w.ExcelJS, saved);
  assert.deepEqual(back.worksheets.map(describe), before);
  assert.equal(back.getImage(back.worksheets[0].getImages()[0].imageId).buffer.length, PNG.length);
});

test('grid edits reach the workbook: text, numbers, formulas, a style, a merge and a width', async () => {
  const w = libs(), RW = w.ReportWorkbook;
  const first = await RW.read(w.ExcelJS, await styledWorkbook(w));
  const grid = RW.toGrid(first);
  const s = grid.sheets[0];
  s.rows[0].cells[0].text = '%number:L1%';
  s.rows[9] = { cells: { 0: { text: '42' }, 1: { text: '=A10+1' }, 2: { text: '007 x', style: s.styles.length } } };
  s.styles.push({ font: { bold: true, size: 9 }, bgcolor: '#00ff00', border: { left: ['thick', '#0000ff'] }, align: 'right', format: 'number' });
  s.merges.push('A12:B13');
  s.rows[11] = { cells: { 0: { text: 'merged', merge: [1, 1] } } };
  s.cols[1] = { width: 250 };
  delete s.rows[1].cells[1];
  const back = await RW.read(w.ExcelJS, await RW.write(RW.fromGrid(w.ExcelJS, grid.sheets, first, grid.originals)));
  const ws = back.worksheets[0];
  assert.equal(ws.getCell('A1').value, '%number:L1%');
  assert.equal(ws.getCell('A1').font.bold, true, 'the style stays when only the text changes');
  assert.equal(ws.getCell('A10').value, 42);
  assert.deepEqual(JSON.parse(JSON.stringify(ws.getCell('B10').value)), { formula: 'A10+1' });
  assert.equal(ws.getCell('C10').value, '007 x');
  assert.deepEqual(JSON.parse(JSON.stringify(ws.getCell('C10').style)), {
    font: { bold: true, size: 9 }, fill: { type: 'pattern', pattern: 'solid', fgColor: { argb: 'FF00FF00' } },
    border: { left: { style: 'thick', color: { argb: 'FF0000FF' } } }, alignment: { horizontal: 'right' }, numFmt: '#,##0.00' });
  assert.equal(ws.getCell('B2').value, null, 'a cleared cell is empty');
  assert.deepEqual([...ws.model.merges].sort(), ['A12:B13', 'A4:C4']);
  assert.equal(ws.getCell('A12').value, 'merged');
  assert.equal(Math.round(ws.getColumn(2).width), 35);
  assert.equal(Object.prototype.toString.call(ws.getCell('D5').value), '[object Date]', 'an unchanged date stays a date');
});

test('a new template: one sheet "Report", widths 160, 120, 120, 120 and A1 "%date%"', async () => {
  const w = libs(), RW = w.ReportWorkbook;
  const wb = await RW.read(w.ExcelJS, await RW.write(RW.fromGrid(w.ExcelJS, RW.blank(), null)));
  assert.deepEqual([...wb.worksheets.map((s) => s.name)], ['Report']);
  assert.equal(wb.worksheets[0].getCell('A1').value, '%date%');
  assert.deepEqual([1, 2, 3, 4].map((c) => RW.pxFromWidth(wb.worksheets[0].getColumn(c).width)), [160, 120, 120, 120]);
});

test('uploads in other formats are converted to xlsx', async () => {
  const w = libs(), RW = w.ReportWorkbook, X = w.XLSX;
  const book = X.utils.book_new();
  const sheet = X.utils.aoa_to_sheet([['Name', 'kWh'], ['Pump', 12.5]]);
  sheet['!merges'] = [X.utils.decode_range('A4:B4')];
  sheet['!cols'] = [{ wch: 20 }];
  X.utils.book_append_sheet(book, sheet, 'Data');
  for (const bookType of ['xls', 'xlsb', 'ods']) {
    const bytes = new Uint8Array(X.write(book, { type: 'array', bookType }));
    const wb = await RW.read(w.ExcelJS, RW.convert(X, bytes, `f.${bookType}`));
    const ws = wb.worksheets[0];
    assert.equal(ws.getCell('A2').value, 'Pump', bookType);
    assert.equal(ws.getCell('B2').value, 12.5, bookType);
    if (bookType !== 'ods') assert.deepEqual([...ws.model.merges], ['A4:B4'], bookType);
  }
  const csv = new TextEncoder().encode('a;b\n"x, y";3\n');
  const wb = await RW.read(w.ExcelJS, RW.convert(X, csv, 'f.csv'));
  const ws = wb.worksheets[0];
  assert.deepEqual(['A1', 'B1', 'A2', 'B2'].map((a) => ws.getCell(a).value), ['a', 'b', 'x, y', 3]);
});

// A ZIP archive of `entries` ({name, data, method, declared}): declared sizes may lie.
function zip(entries) {
  const locals = [], centrals = [];
  let offset = 0;
  for (const e of entries) {
    const name = Buffer.from(e.name), raw = Buffer.from(e.data || '');
    const packed = e.method === 0 ? raw : zlib.deflateRawSync(raw);
    const size = e.declared ?? raw.length;
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0); local.writeUInt16LE(20, 4); local.writeUInt16LE(e.method ?? 8, 8);
    local.writeUInt32LE(packed.length, 18); local.writeUInt32LE(size, 22); local.writeUInt16LE(name.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0); central.writeUInt16LE(20, 4); central.writeUInt16LE(20, 6);
    central.writeUInt16LE(e.method ?? 8, 10); central.writeUInt32LE(packed.length, 20); central.writeUInt32LE(size, 24);
    central.writeUInt16LE(name.length, 28); central.writeUInt32LE(offset, 42);
    locals.push(local, name, packed);
    centrals.push(central, name);
    offset += 30 + name.length + packed.length;
  }
  const dir = Buffer.concat(centrals), end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(entries.length, 8); end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(dir.length, 12); end.writeUInt32LE(offset, 16);
  return new Uint8Array(Buffer.concat([...locals, dir, end]));
}

const MiB = 1024 * 1024;
const archives = [
  { name: 'a small workbook passes', zip: () => zip([{ name: 'xl/workbook.xml', data: '<x/>' }, { name: 'xl/charts/chart1.xml', data: '<c/>' }]), charts: 1 },
  { name: 'a file over 16 MiB', zip: () => new Uint8Array(16 * MiB + 1), error: 'The file is too large' },
  { name: '1,001 entries', zip: () => zip(Array.from({ length: 1001 }, (_, i) => ({ name: `f${i}`, data: 'x' }))), error: 'The file is too large' },
  { name: 'more than 64 MiB declared', zip: () => zip([{ name: 'a', data: 'x', declared: 40 * MiB }, { name: 'b', data: 'x', declared: 40 * MiB }]), error: 'The file is too large' },
  { name: 'an entry inflating past its declared size (a bomb)', zip: () => zip([{ name: 'xl/sharedStrings.xml', data: Buffer.alloc(8 * MiB), declared: 1000 }]), error: 'The file is too large' },
  { name: 'not an archive', zip: () => new TextEncoder().encode('hello'), error: 'The file is not a valid workbook' },
  { name: 'a DOCTYPE in a packed XML entry', zip: () => zip([{ name: 'xl/workbook.xml', data: '<?xml version="1.0"?><!doctype x [<!ENTITY a "b">]><x/>' }]), error: 'XML files with a DOCTYPE are not accepted' },
  { name: 'a DOCTYPE in a stored relations entry', zip: () => zip([{ name: '_rels/.rels', data: '<!DOCTYPE r><r/>', method: 0 }]), error: 'XML files with a DOCTYPE are not accepted' },
  { name: 'a DOCTYPE split across two inflated chunks', zip: () => zip([{ name: 'xl/sharedStrings.xml', data: 'x'.repeat(65536 - 4) + '<!DOCTYPE s><s/>' }]), error: 'XML files with a DOCTYPE are not accepted' },
  { name: 'the same text in a picture is no XML', zip: () => zip([{ name: 'xl/media/image1.png', data: '<!DOCTYPE' }]), charts: 0 },
  { name: 'a stored entry whose sizes differ', zip: () => zip([{ name: 'a', data: 'abc', method: 0, declared: 9 }]), error: 'The file is not a valid workbook' },
];
for (const c of archives) {
  test(`upload check: ${c.name}`, () => {
    const w = libs(), RT = w.ReportTemplates;
    if (c.error) assert.throws(() => RT.checkZip(c.zip(), w.pako), { message: c.error });
    else assert.equal(RT.chartCount(RT.checkZip(c.zip(), w.pako)), c.charts);
  });
}

test('upload check passes a real workbook and finds no charts in it', async () => {
  const w = libs();
  const names = w.ReportTemplates.checkZip(await styledWorkbook(w), w.pako);
  assert.ok(names.includes('xl/workbook.xml'));
  assert.equal(w.ReportTemplates.chartCount(names), 0);
});

const parsed = [
  ['%date%', { kind: 'date', ref: '', interval: null, month: '', measure: '' }],
  ['%Number:l1%', { kind: 'number', ref: 'L1', interval: null, month: '', measure: '' }],
  ['%dayvalues:L2:15:counter%', { kind: 'dayvalues', ref: 'L2', interval: 15, month: '', measure: 'counter' }],
  ['%month:C245:03/2025%', { kind: 'month', ref: 'C245', interval: null, month: '03/2025', measure: '' }],
  ['%unknown:C1%', { kind: 'unknown', ref: 'C1', interval: null, month: '', measure: '' }],
  ['%date', null], ['Total %date%', null], ['%number:X1%', null], ['', null],
];
for (const [text, want] of parsed) {
  test(`placeholder parse: ${JSON.stringify(text)}`, () => {
    const got = libs().ReportTemplates.parsePlaceholder(text);
    assert.deepEqual(got === null ? null : JSON.parse(JSON.stringify(got)), want);
  });
}

const built = [
  { name: 'date', f: { kind: 'date' }, want: '%date%' },
  { name: 'number of the first listed', f: { kind: 'number', ref: 'L1' }, want: '%number:L1%' },
  { name: 'a typed number means "C"', f: { kind: 'text', ref: '245' }, want: '%text:C245%' },
  { name: 'values every 15 minutes as a counter', f: { kind: 'dayvalues', ref: 'L2', interval: 15, measure: 'counter' }, want: '%dayvalues:L2:15:counter%' },
  { name: 'values default to 60 minutes, measured', f: { kind: 'dayvalues', ref: 'L2' }, want: '%dayvalues:L2:60:sensor%' },
  { name: 'an interval below 1 is incomplete', f: { kind: 'dayvalues', ref: 'L2', interval: 0 }, want: '' },
  { name: 'month consumption of L1 gets the UId', f: { kind: 'month', ref: 'L1', month: '03/2025' }, want: '%month:C245:03/2025%' },
  { name: 'a month kind of an unlisted position', f: { kind: 'firstofmonth', ref: 'L9', month: '03/2025' }, want: '' },
  { name: 'month 13 is incomplete', f: { kind: 'lastofmonth', ref: 'C1', month: '13/2025' }, want: '' },
  { name: 'no component is incomplete', f: { kind: 'number', ref: '' }, want: '' },
  { name: 'an unknown kind', f: { kind: 'sum', ref: 'L1' }, want: '' },
];
for (const c of built) {
  test(`placeholder build: ${c.name}`, () => {
    const RT = libs().ReportTemplates;
    const text = RT.buildPlaceholder(c.f, ['245', '300']);
    assert.equal(text, c.want);
    if (text) assert.ok(RT.parsePlaceholder(text), 'a built placeholder parses');
  });
}

test('theme colours show as the workbook\'s palette with their tint; a saved untouched cell keeps its theme colour', async () => {
  const w = libs(), RW = w.ReportWorkbook;
  const wb = new w.ExcelJS.Workbook();
  const ws = wb.addWorksheet('Report');
  const cells = [
    { name: 'accent1 as text colour', a: 'A1', style: { font: { color: { theme: 4 } } }, key: 'color', want: '#4f81bd' },
    { name: 'dark 1 (a system colour) as fill', a: 'B1', style: { fill: { type: 'pattern', pattern: 'solid', fgColor: { theme: 1 } } }, key: 'bgcolor', want: '#000000' },
    { name: 'light 1 darkened by 50 %', a: 'C1', style: { fill: { type: 'pattern', pattern: 'solid', fgColor: { theme: 0, tint: -0.5 } } }, key: 'bgcolor', want: '#808080' },
    { name: 'accent2 lightened by 60 %', a: 'D1', style: { font: { color: { theme: 5, tint: 0.6 } } }, key: 'color', want: '#e6b9b8' },
    { name: 'an argb colour as before', a: 'E1', style: { font: { color: { argb: 'FF112233' } } }, key: 'color', want: '#112233' },
  ];
  for (const c of cells) { ws.getCell(c.a).value = c.name; Object.assign(ws.getCell(c.a), c.style); }
  const read = await RW.read(w.ExcelJS, new Uint8Array(await wb.xlsx.writeBuffer()));
  const grid = RW.toGrid(read);
  const sheet = grid.sheets[0];
  cells.forEach((c, i) => assert.equal(sheet.styles[sheet.rows[0].cells[i].style][c.key], c.want, c.name));
  const back = await RW.read(w.ExcelJS, await RW.write(RW.fromGrid(w.ExcelJS, grid.sheets, read, grid.originals)));
  assert.deepEqual(JSON.parse(JSON.stringify(back.worksheets[0].getCell('D1').font.color)), { theme: 5, tint: 0.6 }, 'kept as a theme colour');
  const cases = [
    { name: 'no theme part: the default palette', theme: RW.theme({}), want: ['#ffffff', '#000000', '#e7e6e6', '#44546a', '#4472c4'] },
    { name: 'the workbook\'s own theme', theme: RW.theme(read), want: ['#ffffff', '#000000', '#eeece1', '#1f497d', '#4f81bd'] },
  ];
  for (const c of cases) assert.deepEqual([...c.theme].slice(0, 5), c.want, c.name);
});
