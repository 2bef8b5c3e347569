// The interface editor's icon drawing: an icon record (or [set id, column, row]) drawn on a canvas,
// given as an image address or as image data, with a file cache of drawn set icons on disk and the
// background rule of icon previews. Images are loaded once per address and kept for the page's life.
//
// new InterfaceEditorIconsFiles(env)
// env: {sets() -> [icon set params], sheetUrl(params) -> an address the canvas may read back,
//   appIcon(id) -> {id, src} | undefined, appIconFor(icon, component) -> app icon id | undefined (only when
//   the selected user has the app interface), customIconUrl(srcId) -> data address of an animated icon,
//   desk: {applicationPath(), fileList(folder), writeFileAbsoluteFromImageData(path, data), deleteAbsoluteFile(path)},
//   fileUrl(absolute path) -> loadable address, storage (local storage), document, log(text)}
function InterfaceEditorIconsFiles(env) {
  this.env = env || {};
  this.images = Object.create(null);
  this.appUrls = Object.create(null);
  this.names = undefined;
  var s = this.env.storage;
  if (s) {
    try { s.setItem(InterfaceEditorIconsFiles.VERSION_KEY, InterfaceEditorIconsFiles.VERSION); } catch (e) { /* storage full: no cache files */ }
  }
}

InterfaceEditorIconsFiles.VERSION = '2';
InterfaceEditorIconsFiles.VERSION_KEY = 'cacheVersion';
InterfaceEditorIconsFiles.FOLDER = '/data/html/assets/icons/cache/';
InterfaceEditorIconsFiles.RELATIVE_FOLDER = 'assets/icons/cache/';
InterfaceEditorIconsFiles.DEFAULT_SET = 'ZELIcons';
InterfaceEditorIconsFiles.ANIMATED = /\.(gif|apng|webp)$/i;
InterfaceEditorIconsFiles.LIGHT = '#f2f3f5';
InterfaceEditorIconsFiles.DARK = '#181a1d';

InterfaceEditorIconsFiles.shared = undefined;
// The one instance used outside an editor, made on first use.
InterfaceEditorIconsFiles.instance = function (env) {
  if (!InterfaceEditorIconsFiles.shared) InterfaceEditorIconsFiles.shared = new InterfaceEditorIconsFiles(env);
  return InterfaceEditorIconsFiles.shared;
};

InterfaceEditorIconsFiles.prototype.log = function (text) {
  if (this.env.log) this.env.log(text); else console.warn(text);
};

InterfaceEditorIconsFiles.prototype.sets = function () { return this.env.sets ? this.env.sets() || [] : []; };

InterfaceEditorIconsFiles.prototype.setById = function (id) {
  if (id === undefined || id === null || id === '') return undefined;
  if (id === 'app/resource/0') id = InterfaceEditorIconsFiles.DEFAULT_SET;
  return this.sets().find(function (p) { return p && String(p.id) === String(id); });
};

InterfaceEditorIconsFiles.prototype.setIdOf = function (icon) {
  return icon && icon.iconsPanId !== undefined && icon.iconsPanId !== '' ? icon.iconsPanId : (icon ? icon.srcId : undefined);
};

// An icon record, or [set id, column, row] through the icon sets; undefined for an unknown set.
InterfaceEditorIconsFiles.prototype.getIcon = function (icon) {
  if (Array.isArray(icon)) {
    if (icon.length !== 3) return undefined;
    var set = this.setById(icon[0]);
    if (!set) return this.env.appIcon && this.env.appIcon(icon[0]) ? Icon.fromSet(String(icon[0]), 0, 0) : undefined;
    return Icon.fromSet(set, Number(icon[1]) || 0, Number(icon[2]) || 0);
  }
  return ModelCopy.isPlainObject(icon) ? icon : undefined;
};

// The set's image address and sizes times the scale; {src: ''} for an unknown set.
InterfaceEditorIconsFiles.prototype.getSizeById = function (id, scale) {
  var set = this.setById(id);
  if (!set) return { src: '' };
  var k = scale === undefined ? 1 : Number(scale) || 0;
  var w = Number(set.iconsWidth) || 0, h = Number(set.iconsHeight) || w;
  return {
    src: this.env.sheetUrl ? this.env.sheetUrl(set) || '' : String(set.src || ''),
    ico_height: h * k, ico_width: w * k, bg_height: (Number(set.imgHeight) || Number(set.imgWidth) || 0) * k,
    bg_width: (Number(set.imgWidth) || 0) * k
  };
};

// Shows the icon as a background cut from its set, scaled so that its height is `side` (51).
InterfaceEditorIconsFiles.prototype.setBgIcon = function (el, icon, scale, side) {
  icon = this.getIcon(icon);
  var info = icon ? this.getSizeById(this.setIdOf(icon), 1) : { src: '' };
  if (!info.src || !el) return false;
  var h = Number(icon.size && icon.size.h) || info.ico_height || 1;
  var k = (side === undefined ? 51 : Number(side)) / h;
  var p = icon.position || {};
  var t = icon.setSize || {};
  var sw = Number(t.w) || info.bg_width, sh = Number(t.h) || info.bg_height;
  el.style.backgroundImage = 'url("' + String(info.src).replace(/["\\\n\r]/g, '') + '")';
  el.style.backgroundRepeat = 'no-repeat';
  el.style.backgroundPosition = (Number(p.x) || 0) * k + 'px ' + (Number(p.y) || 0) * k + 'px';
  el.style.backgroundSize = sw * k + 'px ' + sh * k + 'px';
  return true;
};

// The image of an address, loading it the first time; `ready` tells whether it can be drawn.
InterfaceEditorIconsFiles.prototype.image = function (src) {
  if (!src) return undefined;
  var img = this.images[src];
  if (!img) {
    var doc = this.env.document || window.document;
    img = doc.createElement('img');
    img.decoding = 'sync';
    img.src = src;
    this.images[src] = img;
  }
  return img;
};
InterfaceEditorIconsFiles.ready = function (img) { return !!(img && img.complete && img.naturalWidth > 0); };

// What drawing the icon needs: {kind: 'app'|'animated'|'set', icon, src} or undefined.
InterfaceEditorIconsFiles.prototype.plan = function (icon, component) {
  icon = this.getIcon(icon);
  if (!icon) return undefined;
  var id = component && this.env.appIconFor ? this.env.appIconFor(icon, component) : undefined;
  if (id) {
    icon = Object.assign({}, icon, { position: { x: 0, y: 0 }, size: { w: 100, h: 100 }, setSize: { w: 100, h: 100 }, iconsPanId: id, srcId: id });
  }
  var src = this.setIdOf(icon);
  var app = this.env.appIcon ? this.env.appIcon(icon.srcId) || this.env.appIcon(src) : undefined;
  if (app) return { kind: 'app', icon: icon, src: String(app.src || ''), id: app.id };
  if (InterfaceEditorIconsFiles.ANIMATED.test(String(icon.srcId || ''))) {
    var url = this.env.customIconUrl ? this.env.customIconUrl(icon.srcId) : '';
    return { kind: 'animated', icon: icon, src: url || String(icon.srcId) };
  }
  var set = this.setById(src);
  if (!set) return undefined;
  return { kind: 'set', icon: icon, set: set, src: this.env.sheetUrl ? this.env.sheetUrl(set) : String(set.src || '') };
};

// Calls back once the icon's image has loaded (at once when it has); false when there is nothing to wait for.
InterfaceEditorIconsFiles.prototype.whenReady = function (icon, done, component) {
  var plan = this.plan(icon, component);
  var img = plan ? this.image(plan.src) : undefined;
  if (!img) return false;
  if (InterfaceEditorIconsFiles.ready(img)) { done(); return true; }
  img.addEventListener('load', function once() { img.removeEventListener('load', once); done(); });
  return true;
};

// The tint of an icon: its own colour when enabled, else the selection colour for the types that
// show status 1 selected (set icons only).
InterfaceEditorIconsFiles.tintOf = function (icon, component, setIcon) {
  if (icon.enableColors === true && icon.color) return icon.color;
  var RC = window.ResourcesController;
  var type = component && component.data ? component.data.type : undefined;
  if (setIcon && RC && type && RC.TINT_AT_STATUS_1.indexOf(type) >= 0 && String(icon.status) === '1') return RC.SELECTION_COLOUR;
  return null;
};

InterfaceEditorIconsFiles.prototype.tint = function (ctx, w, h, colour, white) {
  if (!colour && !white) return;
  var px = ctx.getImageData(0, 0, w, h);
  ComponentIconsView.tint(px.data, colour, white);
  ctx.putImageData(px, 0, 0);
};

// The icon drawn at its size times `stretch`: a canvas, or with mode "base64" a PNG data address,
// "imagedata" the width, height and RGBA bytes as one comma text, "cache" a file address (set icons)
// or a data address. Undefined when its image is not there (yet).
InterfaceEditorIconsFiles.prototype.iconToCanvas = function (icon, stretch, mode, component) {
  stretch = stretch === undefined ? 1 : Number(stretch) || 1;
  var plan = this.plan(icon, component);
  if (!plan) { this.log('icon not drawn: unknown icon set'); return undefined; }
  icon = plan.icon;
  if (plan.kind === 'set' && mode === 'cache') return this.cached(plan, stretch, component);
  var key;
  if (plan.kind === 'app' && (mode === 'cache' || mode === 'base64')) {
    var c = icon.color || {};
    key = [icon.srcId, (icon.size || {}).w, (icon.size || {}).h, stretch, icon.enableColors === true ? 1 : 0, c.R, c.G, c.B, icon.status,
      component && component.data ? component.data.type : ''].join('|');
    if (this.appUrls[key]) return this.appUrls[key];
  }
  var img = this.image(plan.src);
  if (!InterfaceEditorIconsFiles.ready(img)) {
    if (plan.kind === 'app' && !plan.src) this.log('icon not drawn: app icon without image ' + plan.id);
    return undefined;
  }
  var canvas = this.draw(plan, img, stretch, component);
  if (!canvas) return undefined;
  if (!mode) return canvas;
  var out = this.output(canvas, mode === 'cache' ? 'base64' : mode);
  if (key && out) this.appUrls[key] = out;
  return out;
};

InterfaceEditorIconsFiles.prototype.draw = function (plan, img, stretch, component) {
  var icon = plan.icon;
  var doc = this.env.document || window.document;
  var z = icon.size || {};
  var w = Math.max(1, Math.round((Number(z.w) || 100) * stretch)), h = Math.max(1, Math.round((Number(z.h) || Number(z.w) || 100) * stretch));
  var canvas = doc.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  var ctx = canvas.getContext('2d');
  if (!ctx) return undefined;
  try {
    if (plan.kind === 'app') {
      ctx.drawImage(img, 0, 0, w, h);
      this.tint(ctx, w, h, InterfaceEditorIconsFiles.tintOf(icon, component, false), true);
    } else if (plan.kind === 'animated') {
      var k = Math.min(w / img.naturalWidth, h / img.naturalHeight);
      var dw = img.naturalWidth * k, dh = img.naturalHeight * k;
      ctx.drawImage(img, (w - dw) / 2, (h - dh) / 2, dw, dh);
    } else {
      var p = icon.position || {}, t = icon.setSize || {};
      var sw = Number(t.w) || Number(plan.set.imgWidth) || img.naturalWidth, sh = Number(t.h) || Number(plan.set.imgHeight) || img.naturalHeight;
      ctx.drawImage(img, (Number(p.x) || 0) * stretch, (Number(p.y) || 0) * stretch, sw * stretch, sh * stretch);
      this.tint(ctx, w, h, InterfaceEditorIconsFiles.tintOf(icon, component, true), false);
    }
  } catch (e) {
    // an image that cannot be read back stays untinted
    this.log('icon tint failed: ' + (e && e.message ? e.message : e));
  }
  return canvas;
};

InterfaceEditorIconsFiles.prototype.output = function (canvas, mode) {
  try {
    if (mode === 'imagedata') {
      var px = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      return canvas.width + ',' + canvas.height + ',' + Array.prototype.join.call(px, ',');
    }
    return canvas.toDataURL('image/png');
  } catch (e) {
    this.log('icon image not readable: ' + (e && e.message ? e.message : e));
    return undefined;
  }
};

// The cache file name of a set icon: fields joined by "_" so that no two icons share a name.
InterfaceEditorIconsFiles.cacheName = function (icon) {
  icon = icon || {};
  var b36 = function (v) { var n = Math.round(Number(v) || 0); return n.toString(36); };
  var set = InterfaceEditorIconsFiles.setIdText(icon.iconsPanId !== undefined && icon.iconsPanId !== '' ? icon.iconsPanId : icon.srcId);
  var c = icon.color || {};
  var col = function (k) { return b36(c[k] === undefined ? 255 : c[k]); };
  var p = icon.position || { x: -200, y: -408 };
  var big = set === InterfaceEditorIconsFiles.DEFAULT_SET;
  var z = !big && icon.size ? icon.size : { h: 102, w: 100 };
  var t = !big && icon.setSize ? icon.setSize : { h: 2000, w: 1000 };
  var scale = icon.scaleFactor === undefined || icon.scaleFactor === null || icon.scaleFactor === '' ? '0'
    : String(Number(icon.scaleFactor) || 0).replace('.', '');
  return 'icon-' + [set, col('R'), col('G'), col('B'), icon.enableColors === true ? 1 : 0, b36(p.x), b36(p.y), scale,
    b36(t.h), b36(t.w), b36(z.h), b36(z.w), icon.transparent === true ? 1 : 0].join('_') + '.png';
};

// A set id as a part of a file name: blanks as "_", nothing but letters, digits, "_", "." and "-".
InterfaceEditorIconsFiles.setIdText = function (id) {
  var s = id === undefined || id === null || id === '' ? InterfaceEditorIconsFiles.DEFAULT_SET : String(id);
  return s.replace(/ /g, '_').replace(/[^A-Za-z0-9_.-]/g, '');
};

InterfaceEditorIconsFiles.prototype.folder = function () {
  var desk = this.env.desk;
  var root = desk ? String(desk.applicationPath() || '') : '';
  return root ? root.replace(/\/+$/, '') + InterfaceEditorIconsFiles.FOLDER : '';
};

// The names in the cache folder, listed once.
InterfaceEditorIconsFiles.prototype.cacheNames = function () {
  if (this.names) return this.names;
  this.names = Object.create(null);
  var desk = this.env.desk;
  var folder = this.folder();
  if (!folder || !desk) return this.names;
  var list;
  try { list = JSON.parse(desk.fileList(folder)); } catch (e) { list = []; }
  var names = this.names;
  (Array.isArray(list) ? list : []).forEach(function (f) { if (f && !f.isDir && typeof f.name === 'string') names[f.name] = true; });
  return names;
};

// Forgets the cached names that begin with `prefix` (their files were deleted).
InterfaceEditorIconsFiles.prototype.forget = function (prefix) {
  if (!this.names) return;
  var names = this.names;
  Object.keys(names).forEach(function (n) { if (n.indexOf(prefix) === 0) delete names[n]; });
};

InterfaceEditorIconsFiles.prototype.fileAddress = function (path, name) {
  if (this.env.fileUrl) return this.env.fileUrl(path) || InterfaceEditorIconsFiles.RELATIVE_FOLDER + name;
  return InterfaceEditorIconsFiles.RELATIVE_FOLDER + name;
};

InterfaceEditorIconsFiles.prototype.cached = function (plan, stretch, component) {
  var icon = plan.icon;
  var name = InterfaceEditorIconsFiles.cacheName(icon);
  var desk = this.env.desk;
  var folder = this.folder();
  var writable = !!(folder && desk);
  // another build sharing this storage may have written its own version since
  var st = this.env.storage;
  var current = !st || st.getItem(InterfaceEditorIconsFiles.VERSION_KEY) === InterfaceEditorIconsFiles.VERSION;
  var names = writable ? this.cacheNames() : {};
  if (writable && current && names[name]) return this.fileAddress(folder + name, name);
  var img = this.image(plan.src);
  if (!InterfaceEditorIconsFiles.ready(img)) return undefined;
  var canvas = this.draw(plan, img, stretch, component);
  if (!canvas) return undefined;
  if (writable && !current) {
    // drawn by another version: the old file goes, nothing is written this run
    if (names[name]) {
      try { desk.deleteAbsoluteFile(folder + name); } catch (e) { /* stays; not used */ }
      delete names[name];
    }
    return this.output(canvas, 'base64');
  }
  if (writable) {
    var data = this.output(canvas, 'imagedata');
    var ok = false;
    try { ok = !!data && desk.writeFileAbsoluteFromImageData(folder + name, data) !== false; } catch (e) {
      this.log('icon cache write failed: ' + (e && e.message ? e.message : e));
    }
    if (ok) { names[name] = true; return this.fileAddress(folder + name, name); }
  }
  return this.output(canvas, 'base64');
};

// ---- the preview background ----

// "#rgb", "#rrggbb", "rgb(...)" or "rgba(...)" as {r, g, b, a}; undefined when not a colour.
InterfaceEditorIconsFiles.parseColour = function (text) {
  var s = String(text || '').trim().toLowerCase();
  var m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/.exec(s);
  if (m) {
    var h = m[1].length === 3 ? m[1].replace(/(.)/g, '$1$1') : m[1];
    var n = parseInt(h, 16);
    return { r: (n >> 16) & 255, g: (n >> 8) & 255, b: n & 255 };
  }
  m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:\s*[,/]\s*([\d.]+%?))?\s*\)$/.exec(s);
  if (!m) return undefined;
  var c = { r: Number(m[1]), g: Number(m[2]), b: Number(m[3]) };
  if (m[4] !== undefined) c.a = /%$/.test(m[4]) ? parseFloat(m[4]) / 100 : Number(m[4]);
  return c;
};

// WCAG 2 relative luminance of 0-255 channels.
InterfaceEditorIconsFiles.luminance = function (r, g, b) {
  var f = function (v) { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
};

InterfaceEditorIconsFiles.contrast = function (a, b) {
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
};

// The background of a preview from its RGBA pixels: "" keeps the theme colour, else a colour.
InterfaceEditorIconsFiles.backgroundFor = function (pixels, themeColour) {
  var I = InterfaceEditorIconsFiles;
  var sum = 0, weight = 0;
  for (var i = 0; i + 3 < pixels.length; i += 4) {
    var a = pixels[i + 3];
    if (!a) continue;
    sum += I.luminance(pixels[i], pixels[i + 1], pixels[i + 2]) * a;
    weight += a;
  }
  if (!weight) return '';
  var icon = sum / weight;
  var theme = I.parseColour(themeColour);
  if (theme && (theme.a === undefined || theme.a > 0.5) && I.contrast(I.luminance(theme.r, theme.g, theme.b), icon) >= 3) return '';
  var light = I.parseColour(I.LIGHT), dark = I.parseColour(I.DARK);
  return I.contrast(I.luminance(light.r, light.g, light.b), icon) >= I.contrast(I.luminance(dark.r, dark.g, dark.b), icon) ? I.LIGHT : I.DARK;
};

// The preview rule on a drawn canvas; a canvas whose pixels cannot be read keeps the theme colour.
InterfaceEditorIconsFiles.previewBackground = function (canvas, themeColour) {
  var data;
  try {
    data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  } catch (e) {
    return '';
  }
  return InterfaceEditorIconsFiles.backgroundFor(data, themeColour);
};
