'use strict';
// The pictures of a template workbook drawn over the grid: the report template window with the page's
// own libraries (the grid, ExcelJS and pako as staged) shows a workbook read by ExcelJS, and the picture
// layer follows the grid's widths, heights, scroll and sheet. jsdom has no canvas: the grid draws into a
// context that does nothing.
const test = require('node:test');
const assert = require('node:assert/strict');
const { page, component } = require('./helpers');

const PX = 9525;
// A 2 x 2 red PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==', 'base64');
const GIF = Buffer.from('R0lGODlhAQABAAAAACwAAAAAAQABAAACAkQBADs=', 'base64');
const JPEG = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a, 0x46, 0x49, 0x46, 0, 1]);

// Sheet "Report": column B 20 wide (145 px), row 2 30 pt high (40 px), a picture from C3 + (10, 5) px to
// E7 + (20, 0) px, and pictures the grid does not draw; sheet "Notes": one at B2 + (4, 0) px, 50 x 40 px.
async function workbook(w) {
  const wb = new w.ExcelJS.Workbook();
  const ws = wb.addWorksheet('Report');
  const notes = wb.addWorksheet('Notes');
  ws.getCell('A1').value = '%date%';
  ws.getColumn(2).width = 20;
  ws.getRow(2).height = 30;
  const png = wb.addImage({ base64: PNG.toString('base64'), extension: 'png' });
  ws.addImage(png, { tl: { nativeCol: 2, nativeColOff: 10 * PX, nativeRow: 2, nativeRowOff: 5 * PX },
    br: { nativeCol: 4, nativeColOff: 20 * PX, nativeRow: 6, nativeRowOff: 0 }, editAs: 'oneCell' });
  const markup = wb.addImage({ base64: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"/>').toString('base64'), extension: 'png' });
  ws.addImage(markup, 'A10:B12');
  const emf = wb.addImage({ base64: Buffer.from([1, 0, 0, 0, 0x6c, 0, 0, 0, 0, 0, 0, 0]).toString('base64'), extension: 'emf' });
  ws.addImage(emf, 'C10:D12');
  notes.addImage(wb.addImage({ base64: GIF.toString('base64'), extension: 'gif' }), { tl: { nativeCol: 1, nativeColOff: 4 * PX, nativeRow: 1, nativeRowOff: 0 }, ext: { width: 50, height: 40 } });
  return new Uint8Array(await wb.xlsx.writeBuffer());
}

const box = (img) => ['left', 'top', 'width', 'height'].map((k) => parseFloat(img.style[k]));
const shown = (w) => [...w.document.querySelectorAll('#reportTemplate .rt-pictures img')].filter((i) => i.style.display !== 'none');
function scroll(grid, vertical, distance) {
  const el = (vertical ? grid.sheet.verticalScrollbar : grid.sheet.horizontalScrollbar).el.el;
  Object.defineProperty(el, vertical ? 'scrollTop' : 'scrollLeft', { value: distance, configurable: true });
  el.dispatchEvent(new el.ownerDocument.defaultView.Event('scroll'));
}

test('a picture anchored at C3 with offsets is drawn at its pixel box and follows scroll, resize and sheet', async () => {
  const { w, win } = page();
  await win.show({ node: component });
  assert.equal(shown(w).length, 0, 'a new template has no pictures');
  await win.showBytes(await workbook(w));
  const grid = win.grid;
  const layer = w.document.querySelector('#reportTemplate .rt-pictures');
  assert.equal(layer.parentNode, grid.sheet.overlayerCEl.el, 'inside the cell area, under the selection');
  assert.equal(layer.parentNode.firstChild, layer);
  assert.equal(layer.querySelectorAll('img').length, 2, 'the markup named .png and the .emf are left out');
  let imgs = shown(w);
  assert.equal(imgs.length, 1);
  assert.match(imgs[0].src, /^data:image\/png;base64,/);
  assert.equal(imgs[0].src.slice(imgs[0].src.indexOf(',') + 1), PNG.toString('base64'));
  // A 100 + B 145 + 10; rows 1 25 + 2 40 + 5; to E (100 + 145 + 100 + 100) + 20 and row 7 (25 + 40 + 4 x 25)
  assert.deepEqual(box(imgs[0]), [255, 70, 210, 95]);

  // the grid scrolls by whole rows and columns: 60 px down is past rows 1 and 2 (65), 120 px right past A and B (245)
  scroll(grid, true, 60);
  assert.equal(grid.sheet.data.scroll.y, 65);
  assert.deepEqual(box(imgs[0]), [255, 5, 210, 95]);
  scroll(grid, false, 120);
  assert.deepEqual(box(imgs[0]), [10, 5, 210, 95]);
  scroll(grid, true, 0);
  scroll(grid, false, 0);
  assert.deepEqual(box(imgs[0]), [255, 70, 210, 95]);

  // column C widened to 200 px and row 3 to 60 px by the grid's resizers
  grid.sheet.colResizer.finishedFn({ ci: 2 }, 200);
  grid.sheet.rowResizer.finishedFn({ ri: 2 }, 60);
  assert.deepEqual(box(imgs[0]), [255, 70, 310, 130]);

  // the second sheet's tab: its picture only, one cell and a size
  const tab = (name) => [...w.document.querySelectorAll('#reportTemplate .x-spreadsheet-menu li')].find((li) => li.textContent === name);
  tab('Notes').dispatchEvent(new w.MouseEvent('click', { bubbles: true }));
  imgs = shown(w);
  assert.equal(imgs.length, 1);
  assert.match(imgs[0].src, /^data:image\/gif;base64,/);
  assert.deepEqual(box(imgs[0]), [104, 25, 50, 40]);
  tab('Report').dispatchEvent(new w.MouseEvent('click', { bubbles: true }));
  assert.deepEqual(shown(w).map((i) => i.src.slice(0, 14)), ['data:image/png']);
  for (const e of [layer, imgs[0]]) assert.equal(w.getComputedStyle(e).pointerEvents, 'none', 'cells under a picture take the clicks');
});

test('a picture that does not decode is hidden; a new template and the preview\'s way back keep the layer right', async () => {
  const { w, win } = page();
  await win.show({ node: component });
  await win.showBytes(await workbook(w));
  const img = shown(w)[0];
  img.dispatchEvent(new w.Event('error'));
  assert.equal(shown(w).length, 0);
  win.grid.reRender();
  assert.equal(shown(w).length, 0, 'stays hidden when the grid draws again');
  await win.showBytes(await workbook(w));
  assert.equal(shown(w).length, 1, 'a workbook read again shows it');
  // the preview shows the report's pictures, then puts the template's back
  win.state.preview = { sheets: win.grid.getData(), pictures: win.pictures.get(), dirty: false, interval: 'monthly' };
  await win.load([{ name: 'Report', rows: { len: 100 }, cols: { len: 26 } }], true, []);
  assert.equal(shown(w).length, 0);
  await win.leavePreview();
  assert.deepEqual(box(shown(w)[0]), [255, 70, 210, 95]);
  await win.newTemplate();
  assert.equal(w.document.querySelectorAll('#reportTemplate .rt-pictures img').length, 0);
});

const types = [
  { name: 'PNG', bytes: PNG, ext: 'png', want: 'image/png' },
  { name: 'JPEG as .jpg', bytes: JPEG, ext: 'jpg', want: 'image/jpeg' },
  { name: 'JPEG as .jpeg', bytes: JPEG, ext: 'JPEG', want: 'image/jpeg' },
  { name: 'GIF', bytes: GIF, ext: 'gif', want: 'image/gif' },
  { name: 'PNG bytes named .gif', bytes: PNG, ext: 'gif', want: null },
  { name: 'markup named .png', bytes: Buffer.from('<svg/>'), ext: 'png', want: null },
  { name: 'SVG', bytes: Buffer.from('<svg/>'), ext: 'svg', want: null },
  { name: 'a bare PNG signature', bytes: PNG.subarray(0, 8), ext: 'png', want: null },
  { name: 'TIFF', bytes: Buffer.from([0x49, 0x49, 0x2a, 0, 8, 0, 0, 0]), ext: 'tiff', want: null },
];
let typesPage;
for (const c of types) {
  test(`picture type: ${c.name}`, () => {
    const w = (typesPage = typesPage || page()).w;
    assert.equal(w.ReportWorkbook.pictureType(new Uint8Array(c.bytes), c.ext), c.want);
  });
}
