// Drawings of the app footer as SVG text (view box 30 units high, in the current text colour): the
// preview of the footer's slots and the small drawing beside each slot's list.
var AppMenuSvg = {
  HEIGHT: 30,

  num: function (v) { return String(Math.round(v * 1000) / 1000); },

  frame: function (width) {
    return '<rect x="0.5" y="0.5" width="' + this.num(width - 1) + '" height="' + this.num(this.HEIGHT - 1) +
      '" rx="6" fill="none" stroke="currentColor" stroke-opacity="0.35"/>';
  },

  // "default" a rounded square, "custom..." a pen, any other value (an app page) a circle; a bar below.
  item: function (value, cx) {
    var v = String(value);
    var icon;
    if (v === 'default') icon = '<rect class="zm-am-square" x="' + this.num(cx - 5) + '" y="7" width="10" height="10" rx="2" fill="currentColor"/>';
    else if (v.indexOf('custom') === 0) {
      icon = '<path class="zm-am-pen" d="M' + this.num(cx - 4) + ' 16 l1 -3 l6 -6 l2 2 l-6 6 z" fill="currentColor"/>';
    } else icon = '<circle class="zm-am-circle" cx="' + this.num(cx) + '" cy="12" r="5" fill="currentColor"/>';
    return icon + '<rect x="' + this.num(cx - 7) + '" y="20.5" width="14" height="2.5" rx="1.25" fill="currentColor"/>';
  },

  // slots: the five slot values; "hidden" ones are left out, an empty one keeps its place.
  getPreview: function (slots, width) {
    var self = this;
    width = Number(width) || 300;
    var pad = 10;
    var shown = (Array.isArray(slots) ? slots : []).filter(function (v) { return v !== 'hidden'; });
    var step = shown.length ? (width - 2 * pad) / shown.length : 0;
    var items = shown.map(function (v, i) {
      var cx = pad + step * (i + 0.5);
      return v === '' || v === undefined || v === null ? '' : '<g class="zm-am-item" opacity="0.8">' + self.item(v, cx) + '</g>';
    }).join('');
    return '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ' + width + ' ' + this.HEIGHT + '" class="zm-am-preview">' +
      '<title>App footer</title>' + this.frame(width) + items + '</svg>';
  },

  // All slots as squares, slot `index` (from 0) in the accent colour.
  getSlot: function (index, count) {
    var width = 115, pad = 5;
    count = Math.max(1, Number(count) || 5);
    var step = (width - 2 * pad) / count;
    var out = '';
    for (var i = 0; i < count; i++) {
      var cx = pad + step * (i + 0.5);
      var on = i === index;
      out += '<rect x="' + this.num(cx - 5) + '" y="10" width="10" height="10" rx="2"' +
        (on ? ' class="zm-am-on" style="fill: var(--zm-accent)"' : ' fill="currentColor" fill-opacity="0.35"') + '/>';
    }
    return '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ' + width + ' ' + this.HEIGHT + '" class="zm-am-slot">' +
      '<title>' + (Number(index) + 1) + '\u00b0</title>' + this.frame(width) + out + '</svg>';
  }
};
