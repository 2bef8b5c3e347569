// The icon selector window of the icon editor: "Enable custom colors" and "Color" on one line, a
// preview, and the icon lists of every visible icon set in a panel bar (filled when opened, the set
// of the current icon first), with the keyword search above them. Clicking an icon picks it.
//
// IconSelectorView.open({title, data: {enableColors, iconColor, iconSelector}, size, ok(result),
//   closed()}, env) -> {close()}; env: {resources() -> the resources controller, translate(text),
//   presets() -> palette colours, appIcons() -> the app's icon groups [{id, name, icons: [{id, src}]}]
//   when the selected user has the app interface, else []}
var IconSelectorView = (function () {
  var ID = 'icon_editor_popup';
  var NS = '.zmiconselector';

  function hex(c) {
    var v = function (n) { var s = Math.max(0, Math.min(255, Math.round(Number(n) || 0))).toString(16); return s.length < 2 ? '0' + s : s; };
    c = c || {};
    return '#' + v(c.R) + v(c.G) + v(c.B);
  }

  function rgb(text) {
    var m = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(String(text || '').trim());
    return m ? { R: parseInt(m[1], 16), G: parseInt(m[2], 16), B: parseInt(m[3], 16) } : null;
  }

  // The cell (column, row) of an icon record in its set, or null.
  function cellOf(icon, set) {
    if (!icon || !icon.position || !set || !set.params) return null;
    var w = Number(set.params.iconsWidth), h = Number(set.params.iconsHeight) || w;
    if (!(w > 0) || !(h > 0)) return null;
    return { x: Math.round(-Number(icon.position.x) / w), y: Math.round(-Number(icon.position.y) / h) };
  }

  // the open selector: {options, env, state, close}; `rebuilding` while refresh builds it again
  var shown = null;
  var rebuilding = false;

  function open(options, env) {
    var $ = window.jQuery;
    var doc = window.document;
    var translate = function (t) { var s = env.translate ? env.translate(t) : t; return s || t; };
    var rc = env.resources();
    var data = options.data || {};
    var state = {
      enableColors: !!data.enableColors,
      iconColor: data.iconColor && typeof data.iconColor === 'object' ? ModelCopy.deep(data.iconColor) : { R: 255, G: 255, B: 255 },
      iconSelector: ModelCopy.deep(data.iconSelector || {})
    };
    var $el = $('#' + ID);
    if (!$el.length) $el = $('<div>').attr('id', ID).appendTo(doc.body);
    if ($el.dialog('instance')) $el.dialog('destroy');
    $el.off(NS).empty().addClass('zm-icon-selector');

    var $top = $('<div class="zm-icon-selector-top">').appendTo($el);
    var $colours = $('<div class="zm-icon-selector-colours">').appendTo($top);
    var $enable = $('<input type="checkbox" class="zm-icon-selector-enable">').prop('checked', state.enableColors);
    $('<label>').append($enable, $('<span>').text(translate('Enable custom colors'))).appendTo($colours);
    var $colour = $('<input type="text" class="zm-icon-selector-color">').val(hex(state.iconColor));
    $('<label>').append($('<span>').text(translate('Color')), $colour).appendTo($colours);
    var preview = doc.createElement('canvas');
    preview.className = 'zm-icon-selector-preview';
    preview.width = 88;
    preview.height = 88;
    $top.append(preview);

    var $lists = $('<div class="zm-icon-selector-lists">').appendTo($el);
    var bar = doc.createElement('ul');
    bar.className = 'zm-icon-selector-sets';
    var sets = (rc ? rc.getIconsPans() : []).filter(function (s) {
      return s && s.params && s.params.type === ResourcesManager.TYPE_ICONS && s.params.visible !== false;
    });
    var current = state.iconSelector.iconsPanId !== undefined ? state.iconSelector.iconsPanId : state.iconSelector.srcId;
    if (current === 'app/resource/0') current = 'ZELIcons';
    var first = null;
    sets.forEach(function (s) {
      var li = doc.createElement('li');
      var head = doc.createElement('span');
      head.className = 'zm-icons-set-header';
      head.textContent = translate(String(s.params.label || s.params.name || s.id));
      li.appendChild(head);
      var ul = doc.createElement('ul');
      ul.setAttribute('zm-lazy-icons', 'kendo');
      ul.setAttribute('application-pan-id', String(s.id));
      ul.setAttribute('application-pan-name', String(s.params.name || ''));
      li.appendChild(ul);
      bar.appendChild(li);
      if (String(s.id) === String(current)) first = li;
    });
    // the app's icon groups, for a user with the app interface (their items go in after the panel bar
    // is made, which would take them for its own items)
    var appLists = [];
    (env.appIcons ? env.appIcons() : []).forEach(function (g) {
      var li = doc.createElement('li');
      var head = doc.createElement('span');
      head.className = 'zm-icons-set-header';
      head.textContent = translate(String(g.name === undefined ? g.id : g.name));
      li.appendChild(head);
      var ul = doc.createElement('ul');
      ul.className = 'zm-icon-selector-app';
      ul.setAttribute('application-pan-id', 'pemu:' + String(g.id));
      ul.setAttribute('application-pan-name', String(g.name === undefined ? '' : g.name));
      var items = doc.createDocumentFragment();
      appLists.push([ul, items]);
      (g.icons || []).forEach(function (icon) {
        var item = doc.createElement('li');
        item.className = 'zm-icon-item zm-icon-app';
        item.setAttribute('application-pan-id', String(icon.id));
        var img = doc.createElement('img');
        img.className = 'icon';
        img.alt = '';
        img.width = 50;
        img.height = 50;
        img.src = String(icon.src);
        item.appendChild(img);
        items.appendChild(item);
      });
      li.appendChild(ul);
      bar.appendChild(li);
      if ((g.icons || []).some(function (i) { return String(i.id) === String(current); })) first = li;
    });
    $lists.append(bar);

    function mark() {
      if (state.iconSelector.srcId !== undefined && $(bar).find('.zm-icon-app').filter(function () {
        return this.getAttribute('application-pan-id') === String(state.iconSelector.srcId);
      }).length) {
        $(bar).find('.zm-icon-item.zm-icon-selected').removeClass('zm-icon-selected');
        $(bar).find('.zm-icon-app').filter(function () {
          return this.getAttribute('application-pan-id') === String(state.iconSelector.srcId);
        }).addClass('zm-icon-selected');
        return;
      }
      var cell = cellOf(state.iconSelector, rc ? rc.getIconsPanById(current) : null);
      $(bar).find('.zm-icon-item.zm-icon-selected').removeClass('zm-icon-selected');
      if (!cell) return;
      $(bar).find('.zm-icon-item').filter(function () {
        return this.getAttribute('application-pan-id') === String(current) &&
          this.getAttribute('application-pan-icon-x') === String(cell.x) && this.getAttribute('application-pan-icon-y') === String(cell.y);
      }).addClass('zm-icon-selected');
    }

    function draw() {
      var ctx = preview.getContext && preview.getContext('2d');
      if (!ctx) return;
      ctx.clearRect(0, 0, preview.width, preview.height);
      var icon = state.iconSelector;
      var app = $(bar).find('.zm-icon-app.zm-icon-selected img')[0];
      var set = rc ? rc.getIconsPanById(current) : null;
      var img = new window.Image();
      if (app) {
        img.onload = function () {
          ctx.clearRect(0, 0, preview.width, preview.height);
          ctx.drawImage(img, 0, 0, preview.width, preview.height);
          if (!state.enableColors) return;
          try {
            var px = ctx.getImageData(0, 0, preview.width, preview.height);
            ComponentIconsView.tint(px.data, state.iconColor, true);
            ctx.putImageData(px, 0, 0);
          } catch (e) { /* an unreadable image stays untinted */ }
        };
        img.src = app.src;
        return;
      }
      if (!set || typeof set !== 'object' || !icon.position || !icon.size) return;
      img.onload = function () {
        var w = Number(icon.size.w) || 1, h = Number(icon.size.h) || w;
        var side = preview.width;
        var f = Math.min(side / w, side / h);
        ctx.clearRect(0, 0, side, side);
        ctx.drawImage(img, -Number(icon.position.x), -Number(icon.position.y), w, h, (side - w * f) / 2, (side - h * f) / 2, w * f, h * f);
        if (!state.enableColors) return;
        try {
          var px = ctx.getImageData(0, 0, side, side);
          ComponentIconsView.tint(px.data, state.iconColor, false);
          ctx.putImageData(px, 0, 0);
        } catch (e) { /* an unreadable image stays untinted */ }
      };
      img.src = IconsPanView.imageAddress(set);
    }

    $(bar).kendoPanelBar({
      expandMode: 'multiple',
      expand: function (e) { IconsPanView.fillIconsList(e.item); mark(); }
    });
    appLists.forEach(function (a) { a[0].appendChild(a[1]); });
    var search = ZelIconSearch.attach(bar);
    if (first) {
      IconsPanView.fillIconsList(first);
      $(bar).data('kendoPanelBar').expand($(first), false);
    }
    mark();
    draw();

    $(bar).on('click' + NS, '.zm-icon-item', function () {
      var id = this.getAttribute('application-pan-id');
      if (this.classList.contains('zm-icon-app')) {
        // an app icon: one whole drawing at half scale
        state.iconSelector.position = { x: 0, y: 0 };
        state.iconSelector.iconsPanId = id;
        state.iconSelector.srcId = id;
        state.iconSelector.scaleFactor = 0.5;
        state.iconSelector.size = { h: 100, w: 100 };
        state.iconSelector.setSize = { h: 100, w: 100 };
        current = id;
        mark();
        draw();
        return;
      }
      var x = Number(this.getAttribute('application-pan-icon-x')), y = Number(this.getAttribute('application-pan-icon-y'));
      var set = rc ? rc.getIconsPanById(id) : null;
      if (!set || typeof set !== 'object') return;
      var cell = rc.getIconsXYfromPan(set, x, y)[0];
      ['position', 'iconsPanId', 'srcId', 'setSize', 'size'].forEach(function (k) { state.iconSelector[k] = ModelCopy.deep(cell[k]); });
      current = id;
      mark();
      draw();
    });
    // Space picks the focused icon, Enter picks it and closes with Ok
    $(bar).on('keydown' + NS, '.zm-icon-item', function (e) {
      if (e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return;
      if (e.key !== ' ' && e.key !== 'Enter') return;
      e.preventDefault();
      e.stopPropagation();
      $(this).trigger('click');
      if (e.key === 'Enter') ok();
    });
    $enable.on('change' + NS, function () { state.enableColors = this.checked; draw(); });
    $colour.on('change' + NS, function () {
      var c = rgb(this.value);
      if (c) { state.iconColor = c; draw(); }
    });
    if ($.fn.spectrum) {
      var presets = env.presets ? env.presets() : [];
      $colour.spectrum({ showAlpha: false, showInput: true, preferredFormat: 'hex', showPalette: presets.length > 0,
        palette: presets.length ? [presets] : [], change: function (c) { $colour.val(c.toHexString()).trigger('change'); } });
    }

    var closed = false;
    function ok() {
      if (closed) return;
      var result = ModelCopy.deep(state);
      try { options.ok(result); } finally { close(); }
    }
    function close() {
      if (closed) return;
      closed = true;
      $(bar).off(NS);
      $enable.off(NS);
      $colour.off(NS);
      if ($.fn.spectrum && $colour.data('spectrum.id') !== undefined) $colour.spectrum('destroy');
      if (search && search.zelIconSearch) search.zelIconSearch.destroy();
      var pb = $(bar).data('kendoPanelBar');
      if (pb) pb.destroy();
      if ($el.dialog('instance')) {
        if ($el.dialog('isOpen')) $el.dialog('close');
        $el.dialog('destroy');
      }
      $el.empty();
      if (shown && shown.close === close) shown = null;
      if (!rebuilding && typeof options.closed === 'function') options.closed();
    }

    var size = options.size || {};
    $el.dialog({
      title: String(options.title === undefined ? '' : options.title), modal: true, resizable: true, draggable: true,
      width: size.width, height: size.height, dialogClass: 'zm-icon-selector-dialog', closeOnEscape: true,
      position: { my: 'center', at: 'center', of: window },
      buttons: [
        { text: translate('Ok'), 'class': 'zm-icon-selector-ok', click: ok },
        { text: translate('Cancel'), 'class': 'zm-icon-selector-cancel', click: function () { close(); } }
      ],
      close: function () { close(); }
    });
    window.setTimeout(function () { if (!closed) $(search).trigger('focus'); }, 100);
    var handle = { close: close, element: $el[0] };
    shown = { options: options, env: env, state: state, close: close, handle: handle };
    return handle;
  }

  // The icon sets changed: an open selector is built again on the current sets, keeping its choice.
  function refresh() {
    if (!shown) return;
    var was = shown;
    rebuilding = true;
    try { was.close(); } finally { rebuilding = false; }
    var options = Object.assign({}, was.options, { data: ModelCopy.deep(was.state) });
    // the caller's handle closes the new one
    var fresh = open(options, was.env);
    was.handle.close = fresh.close;
    was.handle.element = fresh.element;
    shown.handle = was.handle;
  }

  return { open: open, refresh: refresh, hex: hex, rgb: rgb, cellOf: cellOf };
})();
