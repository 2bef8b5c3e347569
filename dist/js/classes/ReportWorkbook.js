// Converts between an ExcelJS workbook and the sheets of the spreadsheet grid (x-spreadsheet's data:
// {name, styles, merges, rows: {ri: {cells: {ci: {text, style, merge}}, height}}, cols: {ci: {width}}}).
// Fonts, fills, borders, alignment, wrap, merges, widths, heights and number formats go both ways; a
// save writes the grid into the workbook it was read from, so its images and sheet settings stay.
var ReportWorkbook = {
  ROWS: 100,
  COLS: 26,
  // Grid formats and the Excel number formats they stand for.
  FORMATS: {
    text: '@', number: '#,##0.00', percent: '0.00%', usd: '"$"#,##0.00', eur: '"€"#,##0.00', rmb: '"¥"#,##0.00',
    date: 'dd/mm/yyyy', time: 'hh:mm:ss', datetime: 'dd/mm/yyyy hh:mm:ss', duration: '[h]:mm:ss',
  },
  BORDERS: ['thin', 'medium', 'thick', 'dashed', 'dotted', 'double'],

  // The colour of an ExcelJS colour as '#rrggbb': its argb, else its theme colour (from `theme`, the
  // workbook's palette) lightened or darkened by its tint.
  colour: function (c, theme) {
    if (!c) return undefined;
    if (typeof c.argb === 'string' && /^[0-9A-Fa-f]{8}$/.test(c.argb)) return '#' + c.argb.slice(2).toLowerCase();
    var base = theme && typeof c.theme === 'number' ? theme[c.theme] : undefined;
    if (!base) return undefined;
    return ReportWorkbook.tinted(base, Number(c.tint) || 0);
  },

  // Theme colour indexes 0-11 of the workbook's theme part, else of the default Office theme.
  THEME_ORDER: ['lt1', 'dk1', 'lt2', 'dk2', 'accent1', 'accent2', 'accent3', 'accent4', 'accent5', 'accent6', 'hlink', 'folHlink'],
  THEME_DEFAULT: ['ffffff', '000000', 'e7e6e6', '44546a', '4472c4', 'ed7d31', 'a5a5a5', 'ffc000', '5b9bd5', '70ad47', '0563c1', '954f72'],
  theme: function (wb) {
    var W = ReportWorkbook;
    var xml = wb && wb._themes ? wb._themes.theme1 || wb._themes[Object.keys(wb._themes)[0]] : undefined;
    return W.THEME_ORDER.map(function (name, i) {
      var m = typeof xml === 'string' ? new RegExp('<a:' + name + '>([\\s\\S]*?)</a:' + name + '>').exec(xml) : null;
      var v = m ? /(?:srgbClr val|lastClr)="([0-9A-Fa-f]{6})"/.exec(m[1]) : null;
      return '#' + (v ? v[1].toLowerCase() : W.THEME_DEFAULT[i]);
    });
  },
  // '#rrggbb' with its lightness moved by tint (-1 to 1) as the spreadsheet program does.
  tinted: function (hex, tint) {
    if (!tint) return hex;
    var n = parseInt(hex.slice(1), 16), r = (n >> 16) / 255, g = ((n >> 8) & 255) / 255, b = (n & 255) / 255;
    var max = Math.max(r, g, b), min = Math.min(r, g, b), l = (max + min) / 2, d = max - min, h = 0, s = 0;
    if (d) {
      s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
      h = max === r ? (g - b) / d + (g < b ? 6 : 0) : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
      h /= 6;
    }
    l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
    var hue = function (p, q, t) {
      if (t < 0) t += 1;
      if (t > 1) t -= 1;
      if (t < 1 / 6) return p + (q - p) * 6 * t;
      if (t < 1 / 2) return q;
      if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
      return p;
    };
    var q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    var out = s ? [hue(p, q, h + 1 / 3), hue(p, q, h), hue(p, q, h - 1 / 3)] : [l, l, l];
    return '#' + out.map(function (x) { return ('0' + Math.round(Math.min(1, Math.max(0, x)) * 255).toString(16)).slice(-2); }).join('');
  },
  argb: function (hex) {
    var m = /^#?([0-9a-f]{6})$/i.exec(String(hex || ''));
    if (!m) {
      var s = /^#?([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(String(hex || ''));
      if (!s) return undefined;
      m = [null, s[1] + s[1] + s[2] + s[2] + s[3] + s[3]];
    }
    return 'FF' + m[1].toUpperCase();
  },

  // Grid style of an ExcelJS cell style, or null for none.
  styleToGrid: function (st, theme) {
    var W = ReportWorkbook, out = {}, any = false;
    if (!st) return null;
    var f = st.font;
    if (f) {
      var font = {};
      if (f.name) font.name = f.name;
      if (f.size) font.size = f.size;
      if (f.bold) font.bold = true;
      if (f.italic) font.italic = true;
      if (Object.keys(font).length) { out.font = font; any = true; }
      if (f.underline) { out.underline = true; any = true; }
      if (f.strike) { out.strike = true; any = true; }
      if (W.colour(f.color, theme)) { out.color = W.colour(f.color, theme); any = true; }
    }
    if (st.fill && st.fill.type === 'pattern' && st.fill.pattern === 'solid' && W.colour(st.fill.fgColor, theme)) {
      out.bgcolor = W.colour(st.fill.fgColor, theme); any = true;
    }
    if (st.border) {
      var b = {};
      ['top', 'bottom', 'left', 'right'].forEach(function (side) {
        var e = st.border[side];
        if (e && e.style) b[side] = [W.BORDERS.indexOf(e.style) >= 0 ? e.style : 'thin', W.colour(e.color, theme) || '#000000'];
      });
      if (Object.keys(b).length) { out.border = b; any = true; }
    }
    var a = st.alignment;
    if (a) {
      if (a.horizontal === 'left' || a.horizontal === 'center' || a.horizontal === 'right') { out.align = a.horizontal; any = true; }
      if (a.vertical === 'top' || a.vertical === 'middle' || a.vertical === 'bottom') { out.valign = a.vertical; any = true; }
      if (a.wrapText) { out.textwrap = true; any = true; }
    }
    if (st.numFmt && st.numFmt !== 'General') {
      var key = Object.keys(W.FORMATS).filter(function (k) { return W.FORMATS[k] === st.numFmt; })[0];
      if (key) out.format = key; else out.numFmt = st.numFmt;
      any = true;
    }
    return any ? out : null;
  },

  // ExcelJS style of a grid style.
  styleFromGrid: function (g) {
    var W = ReportWorkbook, st = {};
    if (!g) return st;
    var font = {};
    if (g.font) {
      if (g.font.name) font.name = g.font.name;
      if (g.font.size) font.size = Number(g.font.size);
      if (g.font.bold) font.bold = true;
      if (g.font.italic) font.italic = true;
    }
    if (g.underline) font.underline = true;
    if (g.strike) font.strike = true;
    if (W.argb(g.color)) font.color = { argb: W.argb(g.color) };
    if (Object.keys(font).length) st.font = font;
    if (W.argb(g.bgcolor) && W.argb(g.bgcolor) !== 'FFFFFFFF') {
      st.fill = { type: 'pattern', pattern: 'solid', fgColor: { argb: W.argb(g.bgcolor) } };
    }
    if (g.border) {
      var border = {};
      ['top', 'bottom', 'left', 'right'].forEach(function (side) {
        var e = g.border[side];
        if (Array.isArray(e) && e[0]) border[side] = { style: W.BORDERS.indexOf(e[0]) >= 0 ? e[0] : 'thin', color: { argb: W.argb(e[1]) || 'FF000000' } };
      });
      if (Object.keys(border).length) st.border = border;
    }
    var al = {};
    if (g.align && g.align !== 'left') al.horizontal = g.align;
    if (g.align === 'left') al.horizontal = 'left';
    if (g.valign) al.vertical = g.valign;
    if (g.textwrap) al.wrapText = true;
    if (Object.keys(al).length) st.alignment = al;
    if (g.format && g.format !== 'normal' && W.FORMATS[g.format]) st.numFmt = W.FORMATS[g.format];
    else if (g.numFmt && g.format !== 'normal') st.numFmt = g.numFmt;
    return st;
  },

  // The text a cell value shows in the grid.
  text: function (v) {
    if (v === null || v === undefined) return '';
    if (v instanceof Date) return isNaN(v.getTime()) ? '' : v.toISOString().slice(0, 10);
    if (typeof v === 'object') {
      if (v.formula !== undefined || v.sharedFormula !== undefined) return '=' + (v.formula || v.sharedFormula);
      if (Array.isArray(v.richText)) return v.richText.map(function (r) { return r.text; }).join('');
      if (v.text !== undefined) return ReportWorkbook.text(v.text);
      if (v.error !== undefined) return String(v.error);
      return '';
    }
    return String(v);
  },

  // The value of a grid text: formulas, numbers, or text.
  value: function (text) {
    var t = String(text === undefined || text === null ? '' : text);
    if (t === '') return null;
    if (/^=./.test(t)) return { formula: t.slice(1) };
    if (/^-?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(t.trim()) && isFinite(Number(t))) return Number(t);
    return t;
  },

  pxFromWidth: function (w) { return Math.round(w * 7 + 5); },
  widthFromPx: function (px) { return Math.max(1, Math.round((px - 5) / 7 * 100) / 100); },

  // {sheets, originals}: the grid sheets of a workbook, and per sheet the cells' values and styles as
  // read (a cell whose text did not change keeps its value: dates, rich text, formula results).
  toGrid: function (wb) {
    var W = ReportWorkbook, sheets = [], originals = [], theme = W.theme(wb);
    wb.worksheets.forEach(function (ws) {
      var styles = [], keys = {}, rows = {}, cols = {}, kept = {};
      var addStyle = function (s) {
        if (!s) return undefined;
        var k = JSON.stringify(s);
        if (!Object.prototype.hasOwnProperty.call(keys, k)) { keys[k] = styles.length; styles.push(s); }
        return keys[k];
      };
      var maxRow = W.ROWS, maxCol = W.COLS;
      ws.eachRow({ includeEmpty: true }, function (row, rn) {
        var r = rows[rn - 1] = { cells: {} };
        if (row.height) r.height = Math.round(row.height * 4 / 3);
        row.eachCell({ includeEmpty: false }, function (cell, cn) {
          if (cell.isMerged && cell.master !== cell) return;
          var c = {}, text = W.text(cell.value), grid = W.styleToGrid(cell.style, theme), style = addStyle(grid);
          if (text !== '') c.text = text;
          if (style !== undefined) c.style = style;
          if (Object.keys(c).length) {
            r.cells[cn - 1] = c;
            kept[(rn - 1) + ',' + (cn - 1)] = { text: text, value: cell.value, style: cell.style, grid: JSON.stringify(grid) };
          }
          if (cn > maxCol) maxCol = cn;
        });
        if (!Object.keys(r.cells).length && !r.height) delete rows[rn - 1];
        if (rn > maxRow) maxRow = rn;
      });
      (ws.columns || []).forEach(function (col, i) {
        if (col && col.width) cols[i] = { width: W.pxFromWidth(col.width) };
      });
      var merges = (ws.model.merges || []).slice();
      merges.forEach(function (ref) {
        var m = /^([A-Z]+)(\d+):([A-Z]+)(\d+)$/.exec(ref);
        if (!m) return;
        var sr = +m[2] - 1, sc = W.colIndex(m[1]), er = +m[4] - 1, ec = W.colIndex(m[3]);
        var r = rows[sr] || (rows[sr] = { cells: {} });
        var c = r.cells[sc] || (r.cells[sc] = {});
        c.merge = [er - sr, ec - sc];
      });
      rows.len = maxRow;
      cols.len = maxCol;
      sheets.push({ name: ws.name, styles: styles, merges: merges, rows: rows, cols: cols });
      originals.push(kept);
    });
    return { sheets: sheets, originals: originals };
  },

  colIndex: function (letters) {
    var n = 0;
    for (var i = 0; i < letters.length; i++) n = n * 26 + (letters.charCodeAt(i) - 64);
    return n - 1;
  },
  colName: function (index) {
    var s = '', n = index + 1;
    while (n > 0) { var m = (n - 1) % 26; s = String.fromCharCode(65 + m) + s; n = Math.floor((n - 1) / 26); }
    return s;
  },
  address: function (ri, ci) { return ReportWorkbook.colName(ci) + (ri + 1); },

  // The grid's sheets of a new template.
  blank: function () {
    return [{ name: 'Report', styles: [], merges: [], rows: { 0: { cells: { 0: { text: '%date%' } } }, len: ReportWorkbook.ROWS },
      cols: { 0: { width: 160 }, 1: { width: 120 }, 2: { width: 120 }, 3: { width: 120 }, len: ReportWorkbook.COLS } }];
  },

  // Writes the grid's sheets into `base` (the workbook read, kept with its images), or a new workbook.
  fromGrid: function (ExcelJS, sheets, base, originals) {
    var W = ReportWorkbook, wb = base || new ExcelJS.Workbook();
    var old = wb.worksheets.slice();
    (sheets || []).forEach(function (sheet, i) {
      var ws = old[i];
      var name = String(sheet.name || ('Sheet' + (i + 1))).replace(/[\\\/?*\[\]:]/g, ' ').slice(0, 31);
      if (!ws) ws = wb.addWorksheet(name);
      else if (ws.name !== name) ws.name = name;
      var kept = (originals && originals[i]) || {};
      (ws.model.merges || []).forEach(function (ref) { ws.unMergeCells(ref); });
      ws.eachRow({ includeEmpty: true }, function (row) {
        row.eachCell({ includeEmpty: true }, function (cell) { cell.value = null; cell.style = {}; });
      });
      var rows = sheet.rows || {}, styles = sheet.styles || [];
      Object.keys(rows).forEach(function (rk) {
        if (!/^\d+$/.test(rk)) return;
        var r = rows[rk], ri = Number(rk), row = ws.getRow(ri + 1);
        if (r.height) row.height = Math.round(r.height * 3 / 4 * 100) / 100;
        Object.keys(r.cells || {}).forEach(function (ck) {
          if (!/^\d+$/.test(ck)) return;
          var c = r.cells[ck], ci = Number(ck), cell = row.getCell(ci + 1);
          var text = c.text === undefined || c.text === null ? '' : String(c.text);
          var k = kept[ri + ',' + ci];
          cell.value = k && k.text === text ? k.value : W.value(text);
          var grid = c.style !== undefined && styles[c.style] ? styles[c.style] : null;
          // An unchanged style keeps what the grid does not show (theme colours, font families).
          cell.style = k && k.grid === JSON.stringify(grid) ? k.style : W.styleFromGrid(grid);
        });
      });
      Object.keys(sheet.cols || {}).forEach(function (ck) {
        if (!/^\d+$/.test(ck) || !sheet.cols[ck].width) return;
        ws.getColumn(Number(ck) + 1).width = W.widthFromPx(sheet.cols[ck].width);
      });
      (sheet.merges || []).forEach(function (ref) {
        if (/^[A-Z]+\d+:[A-Z]+\d+$/.test(ref)) {
          var master = ws.getCell(ref.split(':')[0]), value = master.value, style = master.style;
          ws.mergeCells(ref);
          master.value = value;
          master.style = style;
        }
      });
    });
    old.slice((sheets || []).length).forEach(function (ws) { wb.removeWorksheet(ws.id); });
    return wb;
  },

  // Pictures the grid can show: PNG, JPEG and GIF, told by their first bytes and a matching extension.
  PICTURE_TYPES: [
    { type: 'image/png', ext: /^png$/i, magic: [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a] },
    { type: 'image/jpeg', ext: /^jpe?g$/i, magic: [0xff, 0xd8, 0xff] },
    { type: 'image/gif', ext: /^gif$/i, magic: [0x47, 0x49, 0x46, 0x38] },
  ],
  EMU_PER_PX: 9525,

  pictureType: function (bytes, extension) {
    var t = ReportWorkbook.PICTURE_TYPES.filter(function (p) {
      return p.ext.test(String(extension || '')) && bytes.length > p.magic.length &&
        p.magic.every(function (b, i) { return bytes[i] === b; });
    })[0];
    return t ? t.type : null;
  },

  // The bytes of an ExcelJS medium (read from a file: a buffer; added here: base64), or null.
  mediumBytes: function (m) {
    if (!m) return null;
    var b = m.buffer;
    if (b && typeof b.byteLength === 'number') return b.buffer ? new Uint8Array(b.buffer, b.byteOffset, b.byteLength) : new Uint8Array(b);
    if (typeof m.base64 === 'string') {
      try { return ReportWorkbook.bytes(m.base64.slice(m.base64.indexOf(',') + 1)); } catch (e) { return null; }
    }
    return null;
  },

  // An anchor's cell and its offsets in pixels ({col, row, x, y}); the offsets are in EMU in the file.
  anchor: function (a) {
    var n = function (v) { v = Number(v); return isFinite(v) && v > 0 ? v : 0; };
    return { col: Math.floor(n(a.nativeCol)), row: Math.floor(n(a.nativeRow)),
      x: n(a.nativeColOff) / ReportWorkbook.EMU_PER_PX, y: n(a.nativeRowOff) / ReportWorkbook.EMU_PER_PX };
  },

  // Per sheet, the pictures of a workbook the grid can show: {type, base64, from, to} (two anchor cells)
  // or {type, base64, from, size: {width, height}} (one cell and a size in pixels). Other media are left
  // out here; the workbook keeps them all for the save.
  pictures: function (wb) {
    var W = ReportWorkbook;
    return wb.worksheets.map(function (ws) {
      var out = [];
      ws.getImages().forEach(function (img) {
        var r = img.range, medium = wb.getImage(img.imageId), bytes = W.mediumBytes(medium);
        var type = bytes && W.pictureType(bytes, medium.extension);
        if (!type || !r || !r.tl) return;
        var p = { type: type, base64: W.base64(bytes), from: W.anchor(r.tl) };
        if (r.br) p.to = W.anchor(r.br);
        else if (r.ext && Number(r.ext.width) > 0 && Number(r.ext.height) > 0) p.size = { width: Number(r.ext.width), height: Number(r.ext.height) };
        else return;
        out.push(p);
      });
      return out;
    });
  },

  // The workbook of xlsx bytes.
  read: function (ExcelJS, bytes) {
    var wb = new ExcelJS.Workbook();
    return wb.xlsx.load(new Uint8Array(bytes)).then(function () { return wb; });
  },

  write: function (wb) {
    return wb.xlsx.writeBuffer().then(function (buf) { return new Uint8Array(buf); });
  },

  // xlsx bytes of an .xls, .xlsb, .ods or .csv upload (SheetJS: values, merges, widths, number formats).
  convert: function (XLSX, bytes, name) {
    var csv = /\.csv$/i.test(String(name || ''));
    var book = csv ? XLSX.read(new TextDecoder().decode(bytes), { type: 'string' })
      : XLSX.read(bytes, { type: 'array', cellStyles: true, cellNF: true });
    return new Uint8Array(XLSX.write(book, { type: 'array', bookType: 'xlsx', cellStyles: true, compression: true }));
  },

  base64: function (bytes) {
    var bin = '', u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    for (var i = 0; i < u8.length; i += 0x8000) bin += String.fromCharCode.apply(null, u8.subarray(i, i + 0x8000));
    return btoa(bin);
  },
  bytes: function (b64) {
    var bin = atob(String(b64 || '')), u8 = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) u8[i] = bin.charCodeAt(i);
    return u8;
  },
};
