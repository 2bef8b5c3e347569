// An SVG drawing surface in a scrolled box: shapes with bounds drawn back to front, the selection's
// outlines and 10 x 10 resize handles, a marquee, a hover outline with a label, zoom and pan. Overlays
// are clipped to the page. The surface keeps no history and decides nothing about what a press means:
// it reports the pointer to its owner (`on`), who changes the shapes and calls `render` again.
//
// options: {draw(shape, g, doc) (the shape's content in its own coordinates), on: {
//   down({point, id, handle, mods, button}) -> 'move' | 'marquee' | 'resize' | 'pan' | undefined,
//   move({dx, dy, phase}), resize({id, handle, bounds, phase, mods}), marquee({box, mods, phase}),
//   click({id, point, mods}), dblclick({id}), context({id, point, event}), hover(id),
//   wheelZoom({dir, point, client}), keepProportion(id) -> bool}, shiftKeeps (false: Shift alone does not
//   keep the proportion; the owner answers through keepProportion)}
function DiagramSurface(host, options) {
  var self = this;
  var doc = host.ownerDocument;
  this.doc = doc;
  this.win = doc.defaultView;
  this.host = host;
  this.options = options || {};
  this.on = this.options.on || {};
  this.zoom = 1;
  this.page = { width: 1024, height: 768, color: '', image: '', grid: 0 };
  this.shapes = [];
  this.selected = [];
  this.hovered = undefined;
  this.label = '';
  this.marqueeBox = undefined;
  this.press = undefined;
  this.spaceHeld = false;
  DiagramSurface.count = (DiagramSurface.count || 0) + 1;
  this.uid = 'dg' + DiagramSurface.count;

  host.classList.add('dg-scroll');
  this.svg = this.el('svg', { 'class': 'dg-svg' });
  var defs = this.el('defs');
  var clip = this.el('clipPath', { id: this.uid + '-clip' });
  this.clipRect = this.el('rect', { x: 0, y: 0 });
  clip.appendChild(this.clipRect);
  this.pattern = this.el('pattern', { id: this.uid + '-grid', patternUnits: 'userSpaceOnUse' });
  this.patternPath = this.el('path', { 'class': 'dg-grid-line', fill: 'none' });
  this.pattern.appendChild(this.patternPath);
  defs.appendChild(clip);
  defs.appendChild(this.pattern);
  this.svg.appendChild(defs);
  this.pageRect = this.el('rect', { 'class': 'dg-page', x: 0, y: 0 });
  this.pageImage = this.el('image', { 'class': 'dg-page-image', x: 0, y: 0, preserveAspectRatio: 'xMinYMin meet' });
  this.gridRect = this.el('rect', { 'class': 'dg-grid', x: 0, y: 0, fill: 'url(#' + this.uid + '-grid)' });
  this.root = this.el('g', { 'class': 'dg-root' });
  this.layer = this.el('g', { 'class': 'dg-shapes', 'clip-path': 'url(#' + this.uid + '-clip)' });
  this.overlay = this.el('g', { 'class': 'dg-overlay', 'clip-path': 'url(#' + this.uid + '-clip)' });
  this.root.appendChild(this.layer);
  this.root.appendChild(this.overlay);
  this.svg.appendChild(this.pageRect);
  this.svg.appendChild(this.pageImage);
  this.svg.appendChild(this.gridRect);
  this.svg.appendChild(this.root);
  host.appendChild(this.svg);

  this.handlers = {
    down: function (e) { self.onDown(e); },
    move: function (e) { self.onMove(e); },
    up: function (e) { self.onUp(e); },
    leave: function () { self.setHover(undefined); },
    dbl: function (e) {
      var p = self.pointOf(e);
      var hit = self.hitAt(p, true);
      if (self.on.dblclick) self.on.dblclick({ id: hit ? hit.id : undefined, point: p });
    },
    context: function (e) {
      e.preventDefault();
      var p = self.pointOf(e);
      var hit = self.hitAt(p, true);
      if (self.on.context) self.on.context({ id: hit ? hit.id : undefined, point: p, event: e });
    },
    wheel: function (e) {
      if (!(e.ctrlKey || e.metaKey)) {
        if (e.shiftKey && !e.deltaX) { host.scrollLeft += e.deltaY; e.preventDefault(); }
        return;
      }
      e.preventDefault();
      if (self.on.wheelZoom) self.on.wheelZoom({ dir: e.deltaY < 0 ? 1 : -1, point: self.pointOf(e), client: self.clientOffset(e) });
    },
    // a middle-button press pans; it must not paste the primary selection
    aux: function (e) { if (e.button === 1) e.preventDefault(); },
    key: function (e) { if (e.key === ' ' || e.code === 'Space') self.spaceHeld = e.type === 'keydown'; }
  };
  this.svg.addEventListener('mousedown', this.handlers.down);
  this.svg.addEventListener('mousemove', this.handlers.move);
  this.svg.addEventListener('mouseleave', this.handlers.leave);
  this.svg.addEventListener('dblclick', this.handlers.dbl);
  this.svg.addEventListener('contextmenu', this.handlers.context);
  this.svg.addEventListener('auxclick', this.handlers.aux);
  host.addEventListener('wheel', this.handlers.wheel, { passive: false });
  this.doc.addEventListener('mousemove', this.handlers.move);
  this.doc.addEventListener('mouseup', this.handlers.up);
  this.doc.addEventListener('keydown', this.handlers.key);
  this.doc.addEventListener('keyup', this.handlers.key);
}

DiagramSurface.NS = 'http://www.w3.org/2000/svg';
DiagramSurface.HANDLE = 10;
DiagramSurface.THRESHOLD = 4;
DiagramSurface.HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

// ---- geometry ----

// New bounds after dragging a handle by (dx, dy); the opposite side or corner stays. With keep the
// width stays height x proportion. Sizes never go below 1.
DiagramSurface.resize = function (b, handle, dx, dy, keep) {
  var x = b.x, y = b.y, w = b.width, h = b.height;
  var west = handle.indexOf('w') >= 0, east = handle.indexOf('e') >= 0;
  var north = handle.indexOf('n') >= 0, south = handle.indexOf('s') >= 0;
  var nw = w, nh = h;
  if (east) nw = w + dx;
  if (west) nw = w - dx;
  if (south) nh = h + dy;
  if (north) nh = h - dy;
  nw = Math.max(1, nw);
  nh = Math.max(1, nh);
  if (keep && w > 0 && h > 0) {
    var ratio = w / h;
    if ((east || west) && (north || south)) {
      // the larger relative change leads
      if (Math.abs(nw / w - 1) >= Math.abs(nh / h - 1)) nh = nw / ratio; else nw = nh * ratio;
    } else if (east || west) nh = nw / ratio;
    else nw = nh * ratio;
  }
  var out = { x: west ? x + w - nw : x, y: north ? y + h - nh : y, width: nw, height: nh };
  if (keep && !(east || west)) out.x = x + (w - nw) / 2;
  if (keep && !(north || south)) out.y = y + (h - nh) / 2;
  return out;
};

// The box spanned by two points.
DiagramSurface.box = function (a, b) {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
};

DiagramSurface.contains = function (box, b) {
  return b.x >= box.x && b.y >= box.y && b.x + b.width <= box.x + box.width && b.y + b.height <= box.y + box.height;
};

DiagramSurface.hits = function (b, p) {
  return p.x >= b.x && p.y >= b.y && p.x <= b.x + b.width && p.y <= b.y + b.height;
};

// The scroll position that keeps the page point p where it is on screen when the zoom goes from z to next.
DiagramSurface.scrollFor = function (p, z, next, scroll) {
  return { left: p.x * next - (p.x * z - scroll.left), top: p.y * next - (p.y * z - scroll.top) };
};

// ---- drawing ----

DiagramSurface.prototype.el = function (name, attrs) {
  var e = this.doc.createElementNS(DiagramSurface.NS, name);
  if (attrs) Object.keys(attrs).forEach(function (k) { if (attrs[k] !== undefined) e.setAttribute(k, String(attrs[k])); });
  return e;
};

// page: {width, height, color ('' draws none), image (address, '' none), grid (step, 0 none)}
DiagramSurface.prototype.setPage = function (page) {
  this.page = Object.assign({ width: 1024, height: 768, color: '', image: '', grid: 0 }, page || {});
};

// shapes: [{id, x, y, width, height, pickable, selectable}], back to front
DiagramSurface.prototype.setShapes = function (shapes) { this.shapes = Array.isArray(shapes) ? shapes : []; };
DiagramSurface.prototype.setSelection = function (ids) { this.selected = Array.isArray(ids) ? ids.slice() : []; };
DiagramSurface.prototype.setLabel = function (text) { this.label = text ? String(text) : ''; };
DiagramSurface.prototype.shape = function (id) { return this.shapes.find(function (s) { return s.id === id; }); };

DiagramSurface.prototype.setZoom = function (z, at) {
  var old = this.zoom;
  var scroll = { left: this.host.scrollLeft, top: this.host.scrollTop };
  var p = at ? at.point : { x: (scroll.left + this.host.clientWidth / 2) / old, y: (scroll.top + this.host.clientHeight / 2) / old };
  this.zoom = z;
  this.render();
  var next = DiagramSurface.scrollFor(p, old, z, scroll);
  if (at && at.client) next = { left: p.x * z - at.client.x, top: p.y * z - at.client.y };
  this.host.scrollLeft = Math.max(0, next.left);
  this.host.scrollTop = Math.max(0, next.top);
};

DiagramSurface.prototype.render = function () {
  var self = this, z = this.zoom, pg = this.page;
  var W = pg.width * z, H = pg.height * z;
  this.svg.setAttribute('width', String(Math.max(1, W)));
  this.svg.setAttribute('height', String(Math.max(1, H)));
  this.svg.setAttribute('viewBox', '0 0 ' + Math.max(1, W) + ' ' + Math.max(1, H));
  [this.pageRect, this.gridRect, this.clipRect].forEach(function (r) { r.setAttribute('width', String(pg.width)); r.setAttribute('height', String(pg.height)); });
  this.pageRect.setAttribute('width', String(W));
  this.pageRect.setAttribute('height', String(H));
  this.gridRect.setAttribute('width', String(W));
  this.gridRect.setAttribute('height', String(H));
  this.pageRect.setAttribute('fill', pg.color || 'none');
  if (pg.image) {
    this.pageImage.setAttribute('href', pg.image);
    this.pageImage.setAttribute('width', String(W));
    this.pageImage.setAttribute('height', String(H));
    this.pageImage.style.display = '';
  } else {
    this.pageImage.removeAttribute('href');
    this.pageImage.style.display = 'none';
  }
  var step = Number(pg.grid) * z;
  this.gridRect.style.display = step >= 2 ? '' : 'none';
  if (step >= 2) {
    this.pattern.setAttribute('width', String(step));
    this.pattern.setAttribute('height', String(step));
    this.patternPath.setAttribute('d', 'M ' + step + ' 0 L 0 0 0 ' + step);
  }
  this.root.setAttribute('transform', 'scale(' + z + ')');
  while (this.layer.firstChild) this.layer.removeChild(this.layer.firstChild);
  this.shapes.forEach(function (s) {
    var g = self.el('g', { 'class': 'dg-shape', 'data-id': s.id, transform: 'matrix(1,0,0,1,' + s.x + ',' + s.y + ')' });
    if (self.options.draw) self.options.draw(s, g, self.doc);
    self.layer.appendChild(g);
  });
  this.drawOverlay();
};

DiagramSurface.prototype.drawOverlay = function () {
  var self = this, z = this.zoom;
  while (this.overlay.firstChild) this.overlay.removeChild(this.overlay.firstChild);
  var outline = function (b, cls) {
    self.overlay.appendChild(self.el('rect', { 'class': cls, x: b.x, y: b.y, width: b.width, height: b.height,
      fill: 'none', 'vector-effect': 'non-scaling-stroke' }));
  };
  var hov = this.hovered !== undefined && this.selected.indexOf(this.hovered) < 0 ? this.shape(this.hovered) : undefined;
  if (hov) outline(hov, 'dg-hover');
  this.selected.forEach(function (id) {
    var s = self.shape(id);
    if (!s) return;
    outline(s, 'dg-selected');
    if (self.selected.length === 1 && !s.locked) {
      var half = DiagramSurface.HANDLE / 2 / z;
      self.handlePoints(s).forEach(function (h) {
        self.overlay.appendChild(self.el('rect', { 'class': 'dg-handle', 'data-handle': h.name, x: h.x - half, y: h.y - half,
          width: DiagramSurface.HANDLE / z, height: DiagramSurface.HANDLE / z, 'vector-effect': 'non-scaling-stroke' }));
      });
    }
  });
  if (hov && this.label) {
    var t = this.el('text', { 'class': 'dg-label', x: hov.x, y: Math.max(12 / z, hov.y - 4 / z), 'font-size': 12 / z });
    t.textContent = this.label;
    this.overlay.appendChild(t);
  }
  if (this.marqueeBox) outline(this.marqueeBox, 'dg-marquee');
};

DiagramSurface.prototype.handlePoints = function (s) {
  var x = s.x, y = s.y, w = s.width, h = s.height;
  var at = { nw: [x, y], n: [x + w / 2, y], ne: [x + w, y], e: [x + w, y + h / 2], se: [x + w, y + h], s: [x + w / 2, y + h],
    sw: [x, y + h], w: [x, y + h / 2] };
  return DiagramSurface.HANDLES.map(function (n) { return { name: n, x: at[n][0], y: at[n][1] }; });
};

// ---- pointer ----

DiagramSurface.prototype.clientOffset = function (e) {
  var r = this.host.getBoundingClientRect();
  return { x: e.clientX - r.left, y: e.clientY - r.top };
};

DiagramSurface.prototype.pointOf = function (e) {
  var r = this.svg.getBoundingClientRect();
  return { x: (e.clientX - r.left) / this.zoom, y: (e.clientY - r.top) / this.zoom };
};

// The topmost pickable shape under p (any shape with all).
DiagramSurface.prototype.hitAt = function (p, all) {
  for (var i = this.shapes.length - 1; i >= 0; i--) {
    var s = this.shapes[i];
    if ((all || s.pickable !== false) && s.visible !== false && DiagramSurface.hits(s, p)) return s;
  }
  return undefined;
};

DiagramSurface.prototype.handleAt = function (p) {
  if (this.selected.length !== 1) return undefined;
  var s = this.shape(this.selected[0]);
  if (!s || s.locked) return undefined;
  var half = DiagramSurface.HANDLE / 2 / this.zoom;
  var h = this.handlePoints(s).find(function (q) { return Math.abs(q.x - p.x) <= half && Math.abs(q.y - p.y) <= half; });
  return h ? { id: s.id, name: h.name, start: { x: s.x, y: s.y, width: s.width, height: s.height } } : undefined;
};

DiagramSurface.mods = function (e) { return { ctrl: !!(e.ctrlKey || e.metaKey), shift: !!e.shiftKey, alt: !!e.altKey }; };

DiagramSurface.prototype.onDown = function (e) {
  if (e.button === 1 || (e.button === 0 && this.spaceHeld)) {
    this.startPan(e);
    return;
  }
  if (e.button !== 0) return;
  var p = this.pointOf(e);
  var mods = DiagramSurface.mods(e);
  var handle = this.handleAt(p);
  var hit = handle ? this.shape(handle.id) : this.hitAt(p);
  var mode = this.on.down ? this.on.down({ point: p, id: hit ? hit.id : undefined, handle: handle ? handle.name : undefined, mods: mods, button: e.button }) : undefined;
  if (mode === 'resize' && !handle) mode = undefined;
  if (mode === 'pan') {
    this.startPan(e);
    return;
  }
  this.press = { mode: mode, start: p, client: { x: e.clientX, y: e.clientY }, id: hit ? hit.id : undefined, handle: handle, mods: mods, moved: false };
  if (mode) e.preventDefault();
};

// The press drags the view: the scroll position follows the pointer.
DiagramSurface.prototype.startPan = function (e) {
  e.preventDefault();
  this.press = { mode: 'pan', client: { x: e.clientX, y: e.clientY }, scroll: { left: this.host.scrollLeft, top: this.host.scrollTop } };
};

DiagramSurface.prototype.onMove = function (e) {
  var pr = this.press;
  if (e.currentTarget === this.svg && pr) return; // the document's listener follows a press
  if (!pr) {
    if (e.currentTarget !== this.svg) return;
    var hit = this.hitAt(this.pointOf(e));
    this.setHover(hit ? hit.id : undefined);
    return;
  }
  if (pr.mode === 'pan') {
    this.host.scrollLeft = pr.scroll.left - (e.clientX - pr.client.x);
    this.host.scrollTop = pr.scroll.top - (e.clientY - pr.client.y);
    return;
  }
  var far = Math.abs(e.clientX - pr.client.x) >= DiagramSurface.THRESHOLD || Math.abs(e.clientY - pr.client.y) >= DiagramSurface.THRESHOLD;
  if (!pr.moved && !far) return;
  var p = this.pointOf(e);
  var dx = p.x - pr.start.x, dy = p.y - pr.start.y;
  var phase = pr.moved ? 'move' : 'start';
  pr.moved = true;
  this.hovered = undefined;
  if (pr.mode === 'move' && this.on.move) this.on.move({ dx: dx, dy: dy, phase: phase });
  else if (pr.mode === 'resize' && this.on.resize) this.resizeStep(pr, dx, dy, phase, e);
  else if (pr.mode === 'marquee') {
    this.marqueeBox = DiagramSurface.box(pr.start, p);
    if (this.on.marquee) this.on.marquee({ box: this.marqueeBox, mods: pr.mods, phase: phase });
    this.drawOverlay();
  }
};

DiagramSurface.prototype.resizeStep = function (pr, dx, dy, phase, e) {
  var keep = (this.options.shiftKeeps !== false && !!e.shiftKey) || !!(this.on.keepProportion && this.on.keepProportion(pr.handle.id));
  var b = DiagramSurface.resize(pr.handle.start, pr.handle.name, dx, dy, keep);
  this.on.resize({ id: pr.handle.id, handle: pr.handle.name, bounds: b, phase: phase, keep: keep, mods: DiagramSurface.mods(e) });
};

DiagramSurface.prototype.onUp = function (e) {
  var pr = this.press;
  this.press = undefined;
  if (!pr || pr.mode === 'pan') return;
  var p = this.pointOf(e);
  if (!pr.moved) {
    if (this.on.click) this.on.click({ id: pr.id, point: pr.start, mods: pr.mods, mode: pr.mode });
    return;
  }
  var dx = p.x - pr.start.x, dy = p.y - pr.start.y;
  if (pr.mode === 'move' && this.on.move) this.on.move({ dx: dx, dy: dy, phase: 'end' });
  else if (pr.mode === 'resize' && this.on.resize) this.resizeStep(pr, dx, dy, 'end', e);
  else if (pr.mode === 'marquee') {
    var box = DiagramSurface.box(pr.start, p);
    this.marqueeBox = undefined;
    if (this.on.marquee) this.on.marquee({ box: box, mods: pr.mods, phase: 'end' });
    this.drawOverlay();
  }
};

DiagramSurface.prototype.setHover = function (id) {
  if (id === this.hovered) return;
  this.hovered = id;
  if (this.on.hover) this.on.hover(id);
  this.drawOverlay();
};

// Scrolls so that the page box is in view: centred along an axis where it is not wholly shown, or
// 10 pixels from the edge when it is larger than the view less 20 pixels.
DiagramSurface.prototype.reveal = function (b) {
  var z = this.zoom, h = this.host;
  var axis = function (start, size, scroll, view) {
    var a = start * z, n = size * z;
    if (a >= scroll && a + n <= scroll + view) return scroll;
    if (n > view - 20) return a - 10;
    return a + n / 2 - view / 2;
  };
  h.scrollLeft = Math.max(0, axis(b.x, b.width, h.scrollLeft, h.clientWidth));
  h.scrollTop = Math.max(0, axis(b.y, b.height, h.scrollTop, h.clientHeight));
};

DiagramSurface.prototype.destroy = function () {
  this.svg.removeEventListener('mousedown', this.handlers.down);
  this.svg.removeEventListener('mousemove', this.handlers.move);
  this.svg.removeEventListener('mouseleave', this.handlers.leave);
  this.svg.removeEventListener('dblclick', this.handlers.dbl);
  this.svg.removeEventListener('contextmenu', this.handlers.context);
  this.svg.removeEventListener('auxclick', this.handlers.aux);
  this.host.removeEventListener('wheel', this.handlers.wheel);
  this.doc.removeEventListener('mousemove', this.handlers.move);
  this.doc.removeEventListener('mouseup', this.handlers.up);
  this.doc.removeEventListener('keydown', this.handlers.key);
  this.doc.removeEventListener('keyup', this.handlers.key);
  if (this.svg.parentNode) this.svg.parentNode.removeChild(this.svg);
  this.host.classList.remove('dg-scroll');
};
