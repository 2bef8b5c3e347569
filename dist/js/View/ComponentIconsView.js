// View: a component's icons in its properties panel, one canvas tile per icon, drawn from the tiles
// the resources controller describes ({status, src, x, y, w, h, scale, white, tint}). Images come
// from data URLs or the page's own files, so the tiles can be read back and tinted.
function ComponentIconsView($root, translate, log) {
  this.$root = $root;
  this.t = translate;
  this.log = log || function (text) { console.warn(text); };
  this.generation = 0;
}

// Each pixel's red, green and blue times the colour component / 255, rounded up (at most 255);
// with `white` the colour is first replaced by white, the alpha kept.
ComponentIconsView.tint = function (data, colour, white) {
  var r = colour ? Number(colour.R) : 255, g = colour ? Number(colour.G) : 255, b = colour ? Number(colour.B) : 255;
  var f = function (v, c) { return Math.min(255, Math.ceil((v * c) / 255)); };
  for (var i = 0; i < data.length; i += 4) {
    if (white) { data[i] = 255; data[i + 1] = 255; data[i + 2] = 255; }
    data[i] = f(data[i], r);
    data[i + 1] = f(data[i + 1], g);
    data[i + 2] = f(data[i + 2], b);
  }
  return data;
};

ComponentIconsView.prototype.render = function (tiles) {
  var $ = this.$root.constructor;
  var self = this;
  var translate = this.t;
  var generation = ++this.generation;
  this.$root.empty();
  if (!tiles.length) {
    $('<div class="zm-component-icons-any"></div>').text(translate('Any icon')).appendTo(this.$root);
    return;
  }
  tiles.forEach(function (tile) {
    var $tile = $('<span class="zm-component-icon"></span>').attr('data-status', String(tile.status)).appendTo(self.$root);
    if (!tile.src) {
      if (tile.pemu) self.log('Missing svg! ' + tile.pemu);
      return;
    }
    var canvas = $('<canvas></canvas>')[0];
    canvas.width = Math.max(1, Math.round(tile.w * tile.scale));
    canvas.height = Math.max(1, Math.round(tile.h * tile.scale));
    $tile.append(canvas);
    var img = new Image();
    img.onload = function () {
      if (generation !== self.generation) return;
      self.drawTile(canvas, img, tile);
    };
    img.onerror = function () { if (tile.pemu) self.log('Missing svg! ' + tile.pemu); };
    img.src = tile.src;
  });
};

ComponentIconsView.prototype.drawTile = function (canvas, img, tile) {
  var ctx = canvas.getContext('2d');
  if (!ctx) return;
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.drawImage(img, tile.x, tile.y, tile.w, tile.h, 0, 0, canvas.width, canvas.height);
  if (!tile.tint && !tile.white) return;
  try {
    var px = ctx.getImageData(0, 0, canvas.width, canvas.height);
    ComponentIconsView.tint(px.data, tile.tint, tile.white);
    ctx.putImageData(px, 0, 0);
  } catch (e) {
    this.log('icon tint failed: ' + (e && e.message ? e.message : e));
  }
};

ComponentIconsView.prototype.destroy = function () {
  this.generation++;
  this.$root.empty();
};
