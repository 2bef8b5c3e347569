// pageUtils: small utilities of the page: stack and queue, key filters of input fields, colour
// conversions, theme tokens, form-row builders, HTML escaping, canvas copy and CSV export.
var pageUtils = (function () {
  'use strict';

  function Stack() { this.items = []; }
  Stack.prototype.push = function (v) { this.items.push(v); };
  Stack.prototype.pop = function () { return this.items.pop(); };
  Stack.prototype.length = function () { return this.items.length; };
  Stack.prototype.isEmpty = function () { return this.items.length === 0; };
  Stack.prototype.empty = function () { this.items = []; };

  function Queue() { this.items = []; }
  Queue.prototype.enqueue = function (v) { this.items.push(v); };
  Queue.prototype.dequeue = function () { return this.items.shift(); };
  Queue.prototype.length = function () { return this.items.length; };
  Queue.prototype.isEmpty = function () { return this.items.length === 0; };
  Queue.prototype.empty = function () { this.items = []; };

  // Key filters for key-press events: Enter always passes.
  function keyFilter(allowed) {
    return function (event) {
      var e = event || window.event;
      if (!e) return true;
      var code = e.which || e.keyCode || 0;
      if (code === 13) return true;
      var ch = typeof e.key === 'string' && e.key.length === 1 ? e.key : String.fromCharCode(code);
      if (allowed.test(ch)) return true;
      if (e.preventDefault) e.preventDefault();
      e.returnValue = false;
      return false;
    };
  }

  var onlyDigitsAndDots = keyFilter(/^[0-9.]$/);

  function onlyIpAddress(elm) {
    var e = window.event;
    if (elm && typeof elm.value === 'string' && elm.value.length >= 15) {
      if (e && e.preventDefault) e.preventDefault();
      if (e) e.returnValue = false;
      return false;
    }
    return onlyDigitsAndDots(e);
  }

  function two(n) {
    var s = n.toString(16);
    return s.length < 2 ? '0' + s : s;
  }

  function rgb2hex(r, g, b) {
    return '#' + [r, g, b].map(function (v) { return two(Math.max(0, Math.min(255, Math.round(Number(v) || 0)))); }).join('');
  }

  function textRgb2hex(rgb) {
    var s = String(rgb === undefined || rgb === null ? '' : rgb).trim();
    var m = /^#?([0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(s);
    if (m) {
      var h = m[1].toLowerCase();
      if (h.length <= 4) h = h.split('').map(function (c) { return c + c; }).join('');
      return '#' + h.slice(0, 6);
    }
    var f = /^rgba?\(([^)]*)\)$/i.exec(s);
    if (f) {
      var parts = f[1].split(',').map(function (p) { return p.trim(); });
      if (parts.length === 3 || parts.length === 4) {
        return '#' + parts.slice(0, 3).map(function (p) {
          var n = /^[+-]?(\d+\.?\d*|\.\d+)$/.test(p) ? Number(p) : NaN;
          return isNaN(n) ? '00' : two(Math.max(0, Math.min(255, Math.round(n))));
        }).join('');
      }
    }
    return '#000000';
  }

  function hex2rgb(hex) {
    var m = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(String(hex === undefined || hex === null ? '' : hex));
    if (!m) return null;
    var r = parseInt(m[1], 16), g = parseInt(m[2], 16), b = parseInt(m[3], 16);
    return { r: r, g: g, b: b, R: r, G: g, B: b };
  }

  function themeColor(name) {
    return getComputedStyle(document.documentElement).getPropertyValue('--zm-' + name).trim();
  }

  function themeLength(name) {
    var probe = document.createElement('div');
    probe.style.cssText = 'position:absolute;visibility:hidden;height:var(--zm-' + name + ')';
    document.body.appendChild(probe);
    var h = probe.getBoundingClientRect().height;
    probe.remove();
    return h;
  }

  function escapeHtml(text) {
    return String(text === undefined || text === null ? '' : text)
      .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
      .replace(/"/g, '&quot;').replace(/'/g, '&#039;');
  }

  // A w2ui grid's cell editor opened on the record's own text (w2ui starts from the shown cell, stripping
  // what looks like markup).
  function gridEditFromRecord(grid, event) {
    var rec = grid.get(event.recid);
    if (!rec) return;
    var v = rec[grid.columns[event.column].field];
    var text = v === undefined || v === null ? '' : String(v);
    if (event.value === null || event.value === undefined) event.value = text;
    event.old_value = text;
  }

  function decodeHtmlSpecialChar(text) {
    return String(text).replace(/&lt;/gi, '<').replace(/&gt;/gi, '>');
  }

  function translate(text) {
    return typeof window._D === 'function' ? window._D(text) : text;
  }

  // Form rows (HTML texts): labels are escaped; `field` is markup the caller built.
  function formRow(label, field) {
    var l = String(label === undefined || label === null ? '' : label).replace(/\s*:\s*$/, '').trim();
    return '<div class="form-row"><label class="form-label">' + escapeHtml(l) + '</label>' +
      '<div class="form-field">' + field + '</div></div>';
  }

  function formCheckRow(label, id, checked) {
    return '<div class="form-row form-row-checkbox"><input type="checkbox" id="' + escapeHtml(id) + '"' +
      (checked ? ' checked' : '') + '><label class="form-label" for="' + escapeHtml(id) + '">' +
      escapeHtml(label) + '</label></div>';
  }

  function formGuideRow(target, text) {
    var label = translate(text || 'Online guide');
    var row = document.createElement('div');
    row.className = 'form-guide';
    var icon = document.createElement('span');
    icon.className = 'form-guide-icon';
    icon.textContent = 'i';
    var link = document.createElement('a');
    link.href = '#';
    link.textContent = label;
    link.setAttribute('data-guide-target', String(target));
    row.appendChild(icon);
    row.appendChild(link);
    return row.outerHTML;
  }

  // Opens the target of a guide link: a web address directly, else the help link of that key.
  function openGuide(target) {
    var t = String(target);
    var url = /^https?:/i.test(t) ? t
      : (window.application ? window.application.getHelpLink(t) : '');
    if (url && window.zelDesk) window.zelDesk.openBrowser(url);
  }

  if (typeof document !== 'undefined') {
    document.addEventListener('click', function (e) {
      var a = e.target && e.target.closest ? e.target.closest('.form-guide a[data-guide-target]') : null;
      if (!a) return;
      e.preventDefault();
      openGuide(a.getAttribute('data-guide-target'));
    });
  }

  function formFileRow(label, buttonId, buttonText, pathId) {
    return formRow(label, '<button type="button" id="' + escapeHtml(buttonId) + '">' + escapeHtml(buttonText) +
      '</button><span class="form-path" id="' + escapeHtml(pathId) + '"></span>');
  }

  // One row of a component's value list. Its move and remove actions belong to the value-list
  // handlers of the component panels, which this page does not have yet: the row carries no buttons
  // until they exist, so none is shown that does nothing.
  function valueListRow(hideInApp) {
    var t = function (s) { return escapeHtml(translate(s)); };
    return '<div class="value-list-row">' +
      '<input type="hidden" class="value-list-index">' +
      '<input type="text" class="value-list-value">' +
      '<input type="text" class="value-list-description">' +
      (hideInApp ? '<label class="value-list-hide" title="' + t('Hide item in App') + '"><input type="checkbox" class="value-list-hide-in-app"> ' + t('Hide item in App') + '</label>' : '') +
      '</div>';
  }

  function cloneCanvas(oldCanvas) {
    var c = document.createElement('canvas');
    c.width = oldCanvas.width;
    c.height = oldCanvas.height;
    c.getContext('2d').drawImage(oldCanvas, 0, 0);
    return c;
  }

  function csvText(JSONData, ShowLabel) {
    var rows = typeof JSONData === 'string' ? JSON.parse(JSONData) : JSONData;
    var lines = [];
    if (ShowLabel && rows.length) lines.push(Object.keys(rows[0]).join(','));
    rows.forEach(function (row) {
      lines.push(Object.keys(row).map(function (k) { return '"' + String(row[k]).replace(/"/g, '""') + '"'; }).join(','));
    });
    return lines.map(function (l) { return l + '\r\n'; }).join('');
  }

  function JSONToCSVConvertor(JSONData, ReportTitle, ShowLabel) {
    var text = csvText(JSONData, ShowLabel);
    if (!text) {
      alert('Invalid data');
      return undefined;
    }
    if (!window.zelDesk) return undefined;
    return zelMap(window.zelDesk.getSaveFileName('Choose Where to save CSV file', '', '*.csv'), function (path) {
      if (!path) return false;
      if (!/\.csv$/.test(path)) path += '.csv';
      return window.zelDesk.writeFileAbsolute(path, text);
    });
  }

  if (!String.prototype.capitalizeFirst) {
    Object.defineProperty(String.prototype, 'capitalizeFirst', {
      configurable: true, writable: true,
      value: function () { return this.charAt(0).toUpperCase() + this.slice(1); }
    });
  }
  if (!Function.prototype.singleton) {
    Object.defineProperty(Function.prototype, 'singleton', {
      configurable: true, writable: true,
      value: function () { console.error(this); }
    });
  }

  return {
    Stack: Stack,
    Queue: Queue,
    onlyPosInt: keyFilter(/^[0-9]$/),
    onlyInt: keyFilter(/^[0-9-]$/),
    onlyFloat: keyFilter(/^[0-9.-]$/),
    onlyPosFloat: keyFilter(/^[0-9.]$/),
    onlyPhyAddress: keyFilter(/^[0-9.]$/),
    onlyIpAddress: onlyIpAddress,
    textRgb2hex: textRgb2hex,
    rgb2hex: rgb2hex,
    hex2rgb: hex2rgb,
    themeColor: themeColor,
    themeLength: themeLength,
    formRow: formRow,
    formCheckRow: formCheckRow,
    formGuideRow: formGuideRow,
    formFileRow: formFileRow,
    valueListRow: valueListRow,
    escapeHtml: escapeHtml,
    gridEditFromRecord: gridEditFromRecord,
    decodeHtmlSpecialChar: decodeHtmlSpecialChar,
    cloneCanvas: cloneCanvas,
    JSONToCSVConvertor: JSONToCSVConvertor
  };
})();
