// The map mode of the interface editor: the primary menu column, the page tabs, the page on a diagram
// surface with the zoom buttons over it, the edit tool bar and the page options bar. Data in, DOM out;
// titles go in as text. Raises on.menu(index), on.menuOptions(index), on.tab(index), on.addTab(), on.tabOptions(index),
// on.tabMove(from, to), on.context(row, id, event), on.tool(cmd, mods), on.box(key, value), on.setup(key, value), on.depth(value),
// on.zoom(cmd), on.scroll({x, y}), on.surface (the surface's own events, see DiagramSurface).
function InterfaceEditorMapView($root, on, translateText) {
  var $ = window.jQuery;
  var self = this;
  var tr = translateText || function (t) { return t; };
  var NS = InterfaceEditorMapView.NS;
  this.$root = $root;
  this.on = on;
  this.tr = tr;
  this.state = undefined;
  this.$menus = $('<div class="zm-mv-menus" role="tablist">');
  this.$tabs = $('<div class="zm-mv-tabs" role="tablist">');
  this.$stage = $('<div class="zm-mv-stage">');
  this.$scroll = $('<div class="zm-mv-scroll" tabindex="-1">');
  this.$zoom = $('<div class="zm-mv-zoom">');
  [['zoomOut', '−', 'Zoom Out', 'Ctrl -'], ['actual', '', '', 'Ctrl 1'], ['zoomIn', '+', 'Zoom In', 'Ctrl +'], ['fit', '⤢', 'Fit to page', 'Ctrl 0']].forEach(function (z) {
    var $b = $('<button type="button" class="zm-mv-zoom-btn">').attr('data-cmd', z[0]).text(z[1]);
    $b.attr('title', (z[2] ? tr(z[2]) + ' ' : '') + '(' + z[3] + ')');
    self.$zoom.append($b);
  });
  this.$percent = this.$zoom.find('[data-cmd="actual"]');
  this.$stage.append(this.$scroll, this.$zoom);
  this.$bar = $('<div class="zm-mv-toolbar" role="toolbar">');
  MapEditor.TOOLS.forEach(function (t) {
    if (t === '|') { self.$bar.append($('<span class="zm-ui-sep">')); return; }
    self.$bar.append($('<button type="button" class="zm-mv-tool">').attr('data-cmd', t[0]).attr('title', tr(t[1])).text(tr(t[1])));
  });
  this.$boxes = $('<span class="zm-mv-boxes">').attr('title', tr('Coordinates and size of selected components'));
  ['x', 'y', 'width', 'height'].forEach(function (k) {
    self.$boxes.append($('<label class="zm-mv-box">').append($('<span>').text(tr(k) + ':'),
      $('<input type="number" class="zm-mv-box-input">').attr('data-key', k)));
  });
  this.$bar.append(this.$boxes);
  this.$options = $('<div class="zm-mv-options">');
  var check = function (key, label, tip) {
    return $('<label class="zm-mv-check">').attr('title', tr(tip)).append($('<input type="checkbox">').attr('data-key', key), $('<span>').text(tr(label)));
  };
  this.$depth = $('<input type="range" class="zm-mv-depth" min="0">');
  this.$options.append(
    $('<span class="zm-mv-opt">').append($('<span class="zm-mv-opt-label">').text(tr('Background') + ':'),
      $('<button type="button" class="zm-mv-bg-select">').text(tr('Select file')),
      $('<button type="button" class="zm-mv-bg-clear">').attr('title', tr('Remove')).text('\u00d7'),
      check('visible', 'Visible', 'Enable / Disable background image')),
    $('<span class="zm-mv-opt">').append($('<span class="zm-mv-opt-label">').text(tr('Color') + ':'),
      $('<input type="color" class="zm-mv-color">').attr('data-key', 'color'), check('transparent', 'Transparent', 'Enable / Disable background color')),
    $('<span class="zm-mv-opt">').append(check('gesture', 'Gesture', 'Enable / Disable gestures on app')),
    $('<span class="zm-mv-opt">').attr('title', tr('Show only components under the selected depth')).append(
      $('<span class="zm-mv-opt-label">').text(tr('View depth') + ':'),
      $('<button type="button" class="zm-mv-depth-btn" data-dir="-1">').text(tr('Older components')), this.$depth,
      $('<button type="button" class="zm-mv-depth-btn" data-dir="1">').text(tr('Latest components'))),
    $('<span class="zm-mv-opt">').append($('<span class="zm-mv-opt-label">').text(tr('Grid') + ':'),
      $('<input type="number" class="zm-mv-grid" min="1" max="100">').attr('data-key', 'gridSize'), $('<span>').text('px'),
      check('gridActive', 'Active', 'Enable / Disable grid on editor')));
  this.$center = $('<div class="zm-mv-center">').append(this.$tabs, this.$stage, this.$bar, this.$options);
  $root.addClass('zm-mv').empty().append(this.$menus, this.$center);

  this.surface = new DiagramSurface(this.$scroll[0], { draw: function (s, g, doc) { InterfaceEditorMapView.draw(s, g, doc, tr); }, on: on.surface || {} });

  // a click redraws the column and the tabs, so the second click of a double click lands on a new
  // element and no dblclick comes: the click's count tells it
  var second = function (e) { return (e.originalEvent ? e.originalEvent.detail : e.detail) === 2; };
  this.$menus.on('click' + NS, '.zm-mv-menu', function (e) {
    var i = Number(this.getAttribute('data-index'));
    if ($(e.target).closest('.zm-mv-cog').length || second(e)) { on.menuOptions(i); return; }
    on.menu(i);
  });
  this.$tabs.on('click' + NS, '.zm-mv-tab:not(.zm-mv-add)', function (e) {
    var i = Number(this.getAttribute('data-index'));
    if ($(e.target).closest('.zm-mv-cog').length || second(e)) { on.tabOptions(i); return; }
    on.tab(i);
  });
  this.$tabs.on('click' + NS, '.zm-mv-add', function () { on.addTab(); });
  // the editor's menu over the primary menu column and the page tabs (the element under the pointer, if any)
  var context = function (row, sel) {
    return function (e) {
      e.preventDefault();
      var $el = $(e.target).closest(sel);
      var id = $el.length ? Number($el.attr('data-id')) : undefined;
      on.context(row, id, e.originalEvent || e);
    };
  };
  this.$menus.on('contextmenu' + NS, context('icons', '.zm-mv-menu'));
  this.$tabs.on('contextmenu' + NS, context('pagetabs', '.zm-mv-tab:not(.zm-mv-add)'));
  // tabs reorder by dragging (never the "+" tab)
  this.$tabs.on('dragstart' + NS, '.zm-mv-tab', function (e) {
    self.dragTab = Number(this.getAttribute('data-index'));
    var dt = e.originalEvent && e.originalEvent.dataTransfer;
    if (dt) dt.setData('text/plain', '');
  });
  this.$tabs.on('dragover' + NS, '.zm-mv-tab', function (e) { if (self.dragTab !== undefined) e.preventDefault(); });
  this.$tabs.on('drop' + NS, '.zm-mv-tab', function (e) {
    e.preventDefault();
    var to = Number(this.getAttribute('data-index'));
    if (self.dragTab !== undefined && self.dragTab !== to) on.tabMove(self.dragTab, to);
    self.dragTab = undefined;
  });
  this.$tabs.on('dragend' + NS, '.zm-mv-tab', function () { self.dragTab = undefined; });
  this.$zoom.on('click' + NS, 'button', function () { on.zoom(this.getAttribute('data-cmd')); });
  this.$bar.on('click' + NS, '.zm-mv-tool', function (e) { if (!this.disabled) on.tool(this.getAttribute('data-cmd'), { ctrl: !!(e.ctrlKey || e.metaKey) }); });
  this.$bar.on('change' + NS, '.zm-mv-box-input', function () { on.box(this.getAttribute('data-key'), this.value); });
  this.$options.on('change' + NS, 'input[type="checkbox"]', function () { on.setup(this.getAttribute('data-key'), this.checked); });
  this.$options.on('click' + NS, '.zm-mv-bg-select', function () { on.setup('selectImage'); });
  this.$options.on('click' + NS, '.zm-mv-bg-clear', function () { on.setup('image', ''); });
  this.$options.on('change' + NS, '.zm-mv-color, .zm-mv-grid', function () { on.setup(this.getAttribute('data-key'), this.value); });
  this.$options.on('input' + NS + ' change' + NS, '.zm-mv-depth', function () { on.depth(Number(this.value)); });
  this.$options.on('click' + NS, '.zm-mv-depth-btn', function () {
    if (self.state) on.depth(self.state.setup.depth + Number(this.getAttribute('data-dir')));
  });
  // a press on the page takes the keys there (away from the tree or a field)
  this.$scroll.on('mousedown' + NS, function () { if (document.activeElement !== this) this.focus({ preventScroll: true }); });
  this.$scroll.on('scroll' + NS, function () { if (!self.restoring) on.scroll({ x: this.scrollLeft, y: this.scrollTop }); });
}

InterfaceEditorMapView.NS = '.zmmapview';

InterfaceEditorMapView.prototype.picture = function (img, size) {
  var $ = window.jQuery;
  var $p = $('<span class="zm-mv-pic">').css({ width: size + 'px', height: size + 'px' });
  if (img && img.url) {
    var k = size / (img.w || 100);
    $p.css({ 'background-image': 'url("' + String(img.url).replace(/["\\\n\r]/g, '') + '")',
      'background-position': (img.x * k) + 'px ' + (img.y * k) + 'px',
      'background-size': img.sw ? (img.sw * k) + 'px ' + (img.sh * size / (img.h || 100)) + 'px' : 'auto' });
  }
  return $p;
};

// The untranslated flag beside a tab's title: a pole and a banner, 6 x 8.
InterfaceEditorMapView.prototype.flag = function () {
  var doc = this.$root[0].ownerDocument;
  var span = doc.createElement('span');
  span.className = 'zm-mv-tab-flag';
  span.title = this.tr('Title not translated');
  var svg = doc.createElementNS(DiagramSurface.NS, 'svg');
  [['width', 6], ['height', 8], ['viewBox', '0 0 6 8'], ['aria-hidden', 'true']].forEach(function (a) { svg.setAttribute(a[0], String(a[1])); });
  [[0, 0, 1, 8], [1, 0, 5, 4]].forEach(function (r) {
    var e = doc.createElementNS(DiagramSurface.NS, 'rect');
    ['x', 'y', 'width', 'height'].forEach(function (k, i) { e.setAttribute(k, String(r[i])); });
    svg.appendChild(e);
  });
  span.appendChild(svg);
  return span;
};

InterfaceEditorMapView.prototype.render = function (state) {
  var $ = window.jQuery;
  var self = this;
  var first = !this.state || !state.page || !this.state.page || this.state.page.id !== state.page.id;
  this.state = state;
  this.$menus.empty();
  state.menus.forEach(function (m, i) {
    self.$menus.append($('<div class="zm-mv-menu" role="tab" tabindex="0">').attr('data-index', i).attr('data-id', m.id)
      .toggleClass('zm-mv-current', m.active).attr('aria-selected', m.active ? 'true' : 'false')
      .append(self.picture(m.image, 45), $('<span class="zm-mv-menu-title">').text(m.title),
        $('<button type="button" class="zm-mv-cog">').attr('title', self.tr('Primary menu options')).text('⚙')));
  });
  this.$tabs.empty();
  state.tabs.forEach(function (t, i) {
    self.$tabs.append($('<div class="zm-mv-tab" role="tab" draggable="true">').attr('data-index', i).attr('data-id', t.id)
      .toggleClass('zm-mv-current', t.active).attr('aria-selected', t.active ? 'true' : 'false')
      .append(self.picture(t.image, 45), $('<span class="zm-mv-tab-title">').text(t.title), t.untranslated ? self.flag() : null,
        $('<button type="button" class="zm-mv-cog">').attr('title', self.on.tr ? self.on.tr('Page options') : 'Page options').text('⚙')));
  });
  if (state.menus.length) this.$tabs.append($('<div class="zm-mv-tab zm-mv-add" role="tab">').text('+'));
  var en = state.enabled;
  this.$bar.find('.zm-mv-tool').each(function () {
    var cmd = this.getAttribute('data-cmd');
    this.disabled = !en[cmd];
    if (cmd === 'edit') this.textContent = (self.on.tr ? self.on.tr('Edit') : 'Edit') + (state.count ? ' (' + state.count + ')' : '');
  });
  this.$boxes.toggle(!!state.box);
  if (state.box) this.$boxes.find('input').each(function () {
    if (this !== document.activeElement) this.value = String(state.box[this.getAttribute('data-key')]);
  });
  var s = state.setup;
  this.$options.find('input[type="checkbox"]').each(function () { this.checked = !!s[this.getAttribute('data-key')]; });
  this.$options.find('.zm-mv-color').val(s.color);
  this.$options.find('.zm-mv-grid').val(String(s.grid));
  this.$depth.attr('max', String(s.count)).val(String(s.depth));
  this.$stage.toggle(!!state.page);
  this.drawPage(state, first);
};

// The page alone (during a drag or a resize).
InterfaceEditorMapView.prototype.drawPage = function (state, first) {
  state = state || this.state;
  if (!state || !state.page) return;
  this.surface.setPage(state.page);
  this.surface.setShapes(state.shapes);
  this.surface.setSelection(state.selected);
  if (this.surface.zoom !== state.zoom || first) this.surface.zoom = state.zoom;
  this.surface.render();
  this.$percent.text(Math.round(state.zoom * 100) + '%');
};

// Whether a point of the window lies on the page tab bar; mark shows it as a drop target.
InterfaceEditorMapView.prototype.onTabBar = function (x, y) {
  var el = this.$tabs[0];
  if (!el.getClientRects().length) return false;
  var r = el.getBoundingClientRect();
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
};
InterfaceEditorMapView.prototype.markTabBar = function (on) { this.$tabs.toggleClass('zm-mv-tabs-drop', !!on); };

InterfaceEditorMapView.prototype.zoomTo = function (z, at) {
  this.surface.setZoom(z, at);
  this.$percent.text(Math.round(z * 100) + '%');
};

InterfaceEditorMapView.prototype.scrollTo = function (pos) {
  this.restoring = true;
  this.$scroll[0].scrollLeft = pos.x;
  this.$scroll[0].scrollTop = pos.y;
  this.restoring = false;
};

// The view's inner size without its scroll bars, so a zoomed page that shows them fits as one that does not.
InterfaceEditorMapView.prototype.viewSize = function () {
  var el = this.$scroll[0];
  var cs = el.ownerDocument.defaultView.getComputedStyle(el);
  var bar = function (outer, inner, a, b) {
    return outer > 0 ? Math.max(0, outer - inner - (parseFloat(a) || 0) - (parseFloat(b) || 0)) : 0;
  };
  return { w: el.clientWidth + bar(el.offsetWidth, el.clientWidth, cs.borderLeftWidth, cs.borderRightWidth),
    h: el.clientHeight + bar(el.offsetHeight, el.clientHeight, cs.borderTopWidth, cs.borderBottomWidth) };
};

// ---- drawing of one shape (its own coordinates) ----

InterfaceEditorMapView.draw = function (s, g, doc, tr) {
  var L = s.look || {};
  if (s.greyed) g.classList.add('zm-mv-greyed');
  var w = s.width, h = s.height;
  var el = function (name, attrs) {
    var e = doc.createElementNS(DiagramSurface.NS, name);
    Object.keys(attrs).forEach(function (k) { e.setAttribute(k, String(attrs[k])); });
    g.appendChild(e);
    return e;
  };
  var frame = function (fill) {
    el('rect', { 'class': 'zm-mv-frame', x: 0, y: 0, width: w, height: h, fill: fill || 'transparent', stroke: L.stroke || '#555555',
      'stroke-width': 1, 'stroke-dasharray': '4 2', 'vector-effect': 'non-scaling-stroke' });
  };
  var text = function () {
    var fs = Number(L.fontSize) > 0 ? Number(L.fontSize) : 13;
    var anchor = L.align === 'center' ? 'middle' : (L.align === 'right' ? 'end' : 'start');
    var x = anchor === 'middle' ? w / 2 : (anchor === 'end' ? w - 2 : 2);
    var t = el('text', { 'class': 'zm-mv-title', x: x, y: 2 + fs * 0.8, 'font-size': fs, fill: L.textColor || '#ffffff', 'text-anchor': anchor,
      'font-weight': L.bold ? 'bold' : 'normal' });
    t.textContent = L.title || '';
  };
  var picture = function (img) {
    if (!img || !img.url) { el('rect', { 'class': 'zm-mv-missing', x: 0, y: 0, width: w, height: h, fill: 'none' }); return; }
    var inner = el('svg', { x: 0, y: 0, width: w, height: h, viewBox: (-img.x) + ' ' + (-img.y) + ' ' + img.w + ' ' + img.h, preserveAspectRatio: 'none' });
    var im = doc.createElementNS(DiagramSurface.NS, 'image');
    im.setAttribute('href', img.url);
    im.setAttribute('x', '0');
    im.setAttribute('y', '0');
    if (img.sw) { im.setAttribute('width', String(img.sw)); im.setAttribute('height', String(img.sh)); }
    inner.appendChild(im);
  };
  var circle = function (inset) {
    if (!L.circle) return;
    el('ellipse', { 'class': 'zm-mv-circle', cx: w / 2, cy: h / 2, rx: Math.max(0, w / 2 - inset), ry: Math.max(0, h / 2 - inset), fill: L.fill, 'fill-opacity': L.opacity });
  };
  switch (L.kind) {
    case 'text': frame(); text(); break;
    case 'image':
      frame();
      if (L.src) el('image', { href: L.src, x: 0, y: 0, width: w, height: h, preserveAspectRatio: 'none' });
      else el('rect', { 'class': 'zm-mv-missing', x: 0, y: 0, width: w, height: h, fill: 'none' });
      break;
    case 'template': {
      el('rect', { 'class': 'zm-mv-template', x: 0, y: 0, width: w || 150, height: h || 150, fill: 'none', stroke: L.stroke, 'stroke-width': 1 });
      // the template's own layout, drawn at 66% opacity
      var snap = el('g', { 'class': 'zm-mv-snapshot', opacity: 0.66 });
      (L.snapshot || []).forEach(function (p) {
        var add = function (name, attrs) {
          var e = doc.createElementNS(DiagramSurface.NS, name);
          Object.keys(attrs).forEach(function (k) { if (attrs[k] !== undefined) e.setAttribute(k, String(attrs[k])); });
          snap.appendChild(e);
          return e;
        };
        if (p.kind === 'container') add('rect', { x: p.x, y: p.y, width: p.width, height: p.height, fill: p.fill, stroke: p.color });
        else if (p.kind === 'label') add('text', { x: p.x, y: p.y + p.height * 0.82, 'font-size': p.fontSize, fill: p.color }).textContent = p.name;
        else if (p.kind === 'image' && p.picture) add('image', { href: p.picture, x: p.x, y: p.y, width: p.width, height: p.height, preserveAspectRatio: 'xMidYMid meet' });
        else if (p.kind === 'image') add('rect', { x: p.x, y: p.y, width: p.width, height: p.height, fill: 'none', stroke: '#99ffff' });
        else add('ellipse', { cx: p.x + p.width / 2, cy: p.y + p.height / 2, rx: p.width / 2, ry: p.height / 2, fill: p.fill || '#add8e6', 'fill-opacity': 0.5 });
      });
      if (!(L.snapshot || []).length) el('rect', { x: 0, y: 0, width: w || 150, height: h || 150, fill: L.fill, 'fill-opacity': 0.66 });
      break;
    }
    case 'shape': {
      var base = { fill: L.fill, 'fill-opacity': L.opacity };
      if (L.shape === 'circle') el('ellipse', Object.assign({ cx: w / 2, cy: h / 2, rx: w / 2, ry: h / 2 }, base));
      else if (L.shape === 'triangle') el('polygon', Object.assign({ points: (w / 2) + ',0 ' + w + ',' + h + ' 0,' + h }, base));
      else el('rect', Object.assign({ x: 0, y: 0, width: w, height: h, rx: L.shape === 'round-rectangle' ? L.radius : 0 }, base));
      break;
    }
    default:
      frame();
      circle(L.withText ? 0 : 1);
      picture(L.image);
      if (L.withText) text();
  }
  if (s.untranslated) {
    // the untranslated flag at the top left corner
    var side = Math.min(0.4 * h, 8);
    var parts = InterfaceTitles.getMissingFlagShapes(0, 0, side);
    var flag = el('g', { 'class': 'zm-mv-flag' });
    var tip = doc.createElementNS(DiagramSurface.NS, 'title');
    tip.textContent = tr ? tr('Title not translated') : 'Title not translated';
    flag.appendChild(tip);
    parts.forEach(function (r) {
      var e = doc.createElementNS(DiagramSurface.NS, 'rect');
      ['x', 'y', 'width', 'height'].forEach(function (k) { e.setAttribute(k, String(r[k])); });
      flag.appendChild(e);
    });
  }
};

InterfaceEditorMapView.prototype.destroy = function () {
  var NS = InterfaceEditorMapView.NS;
  this.surface.destroy();
  this.$menus.off(NS);
  this.$tabs.off(NS);
  this.$zoom.off(NS);
  this.$bar.off(NS);
  this.$options.off(NS);
  this.$scroll.off(NS);
  this.$root.removeClass('zm-mv').empty();
};
