// The pictures of a template workbook over the spreadsheet grid, which draws none of its own: a layer in
// the grid's cell area (clipped there, so headers and toolbar stay clear) with an <img> per picture of
// the sheet shown, placed from the sheet's column widths, row heights and scroll each time the grid
// draws (a scroll, a resized column or row, another sheet, new data). The layer takes no pointer
// events: the cells under a picture stay clickable.
//
// grid: the x-spreadsheet instance. Pictures: per sheet index, the lists of ReportWorkbook.pictures.
function ReportTemplatePictures(grid) {
  var self = this, sheet = grid.sheet, table = sheet.table, render = table.render;
  this.grid = grid;
  this.sheets = [];
  this.entries = [];
  this.layer = document.createElement('div');
  this.layer.className = 'rt-pictures';
  this.layer.setAttribute('aria-hidden', 'true');
  var content = sheet.overlayerCEl.el;
  content.insertBefore(this.layer, content.firstChild);
  table.render = function () {
    var out = render.apply(this, arguments);
    self.place();
    return out;
  };
}

// The box of a picture in the sheet, from the top left of cell A1 ({left, top, width, height}); an
// offset is held inside its cell, as the spreadsheet program does.
ReportTemplatePictures.box = function (picture, cols, rows) {
  var at = function (a) {
    return { x: cols.sumWidth(0, a.col) + Math.min(a.x, cols.getWidth(a.col)),
      y: rows.sumHeight(0, a.row) + Math.min(a.y, rows.getHeight(a.row)) };
  };
  var a = at(picture.from);
  var b = picture.to ? at(picture.to) : { x: a.x + picture.size.width, y: a.y + picture.size.height };
  return { left: a.x, top: a.y, width: Math.max(0, b.x - a.x), height: Math.max(0, b.y - a.y) };
};

// Shows `sheets` (per sheet index, a list of pictures) in place of the pictures shown.
ReportTemplatePictures.prototype.show = function (sheets) {
  var self = this;
  this.sheets = Array.isArray(sheets) ? sheets : [];
  while (this.layer.firstChild) this.layer.removeChild(this.layer.firstChild);
  this.entries = [];
  this.sheets.forEach(function (list, index) {
    (list || []).forEach(function (picture) {
      var img = document.createElement('img');
      img.className = 'rt-picture';
      img.alt = '';
      img.draggable = false;
      img.style.display = 'none';
      var entry = { sheet: index, picture: picture, img: img, broken: false };
      // a picture that does not decode is left out
      img.onerror = function () { entry.broken = true; img.style.display = 'none'; };
      img.src = 'data:' + picture.type + ';base64,' + picture.base64;
      self.layer.appendChild(img);
      self.entries.push(entry);
    });
  });
  this.place();
};

ReportTemplatePictures.prototype.get = function () { return this.sheets; };

ReportTemplatePictures.prototype.place = function () {
  var data = this.grid.sheet.data, index = this.grid.datas.indexOf(data);
  if (!data || !this.entries.length) return;
  var sx = data.scroll.x, sy = data.scroll.y;
  this.entries.forEach(function (e) {
    var st = e.img.style;
    if (e.sheet !== index || e.broken) { st.display = 'none'; return; }
    var box = ReportTemplatePictures.box(e.picture, data.cols, data.rows);
    if (!box.width || !box.height) { st.display = 'none'; return; }
    st.left = (box.left - sx) + 'px';
    st.top = (box.top - sy) + 'px';
    st.width = box.width + 'px';
    st.height = box.height + 'px';
    st.display = '';
  });
};
