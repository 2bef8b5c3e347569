// Importer: what the device and file importers share: their dialog, the step run with its progress
// and error alert, the get-or-create rule, the gateway rules, the tree-specification expander and
// the reading of outside files (bytes decoded by their BOM or declared encoding, XML without DOCTYPE).
var Importer = (function () {
  'use strict';

  var NS = '.importer';

  function translate(text) { return typeof window._D === 'function' ? window._D(text) : text; }
  function app() { return window.application; }
  function esc(text) { return window.pageUtils.escapeHtml(text); }
  function str(v) { return v === undefined || v === null ? '' : String(v); }

  function showAlert(text) {
    if (typeof window.zelAlert === 'function') window.zelAlert(text);
    else window.alert(text);
  }

  // ---- dialog ---------------------------------------------------------------------------------

  // Markup of a text field; `secret` fields are masked and never filled in by the browser.
  function input(id, value, opts) {
    opts = opts || {};
    return '<input type="' + (opts.secret ? 'password' : 'text') + '" id="' + esc(id) + '" value="' + esc(value) + '"' +
      (opts.secret ? ' autocomplete="new-password"' : '') +
      (opts.maxLength ? ' maxlength="' + Number(opts.maxLength) + '"' : '') +
      (opts.readonly ? ' readonly' : '') + ' class="importer-input">';
  }

  function textRow(label, id, value, opts) { return window.pageUtils.formRow(label, input(id, value, opts)); }

  // The note at the top of an importer whose vendor data is not taken from the vendor's documentation:
  // it says so before anything is created and names what the user must check (`check`, translated).
  function unverifiedRow(check) {
    return '<div class="importer-unverified" role="note"><strong>' + esc(translate('Unverified vendor data.')) + '</strong> ' +
      esc(translate('The addresses and codes this importer writes are examples, not the vendor\'s published map. Before using the components on a plant, check:')) +
      ' ' + esc(str(check)) + '</div>';
  }

  // A modal dialog on the page body: `rows` are form-row markup, `ok` the confirming button's text;
  // `onOk(dialog)` answering false keeps the dialog open. Every way of closing removes it.
  function Dialog(opts) {
    var $ = window.jQuery;
    var self = this;
    this.closed = false;
    this.files = {};
    this.$el = $('<div class="importer-dialog"></div>').html((opts.rows || []).join(''));
    $('body').append(this.$el);
    this.close = function () {
      if (self.closed) return;
      self.closed = true;
      if (self.watch) self.watch.disconnect();
      self.$el.off(NS).find('*').off(NS);
      try {
        if (self.$el.hasClass('ui-dialog-content')) self.$el.dialog('destroy');
      } catch (e) { /* already gone */ }
      self.$el.remove();
      if (opts.onClose) opts.onClose();
    };
    var buttons = [
      { text: opts.ok, 'class': 'importer-ok', click: function () { if (opts.onOk(self) !== false) self.close(); } },
      { text: translate('Cancel'), 'class': 'importer-cancel', click: function () { self.close(); } }
    ];
    this.$el.dialog({ modal: true, width: opts.width || 480, title: str(opts.title), buttons: buttons,
      close: function () { self.close(); } });
    // a select shows its choice in full as its title (long texts are cut in the box)
    this.$el.on('change' + NS, 'select', function () { selectTitle(this); });
    this.$el.find('select').each(function () { selectTitle(this); });
    // fields made or shown after opening change the body: the dialog is fitted to the window again
    if (typeof window.ResizeObserver === 'function') {
      this.watch = new window.ResizeObserver(function () {
        if (self.closed || !self.$el.hasClass('ui-dialog-content')) return;
        cutOptions(self.$el[0]);
        self.$el.dialog('fitWindow');
      });
      this.watch.observe(this.$el[0]);
    }
  }

  function fullText(o) { return o.hasAttribute('data-full') ? o.getAttribute('data-full') : o.text; }

  function selectTitle(el) {
    var o = el.options[el.selectedIndex];
    el.title = o ? fullText(o) : '';
  }

  // Option texts wider than their select's row are cut with an ellipsis; the full text stays the
  // option's title (and the select's, when chosen).
  function cutOptions(root) {
    var probe = root.ownerDocument.createElement('span');
    probe.style.cssText = 'position: absolute; visibility: hidden; white-space: pre;';
    Array.prototype.forEach.call(root.querySelectorAll('select'), function (sel) {
      var field = sel.parentElement;
      if (!field || !sel.getClientRects().length) return;
      var cs = window.getComputedStyle(sel);
      ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'letterSpacing'].forEach(function (k) { probe.style[k] = cs[k]; });
      field.appendChild(probe);
      var width = function (t) { probe.textContent = t; return probe.getBoundingClientRect().width; };
      var opts = Array.prototype.slice.call(sel.options);
      var longest = 0;
      opts.forEach(function (o) {
        if (!o.hasAttribute('data-full')) o.setAttribute('data-full', o.text);
        if (o.text !== fullText(o)) o.text = fullText(o);
        longest = Math.max(longest, width(fullText(o)));
      });
      // what the box adds to its text: padding, border and arrow
      sel.style.maxWidth = 'none';
      var chrome = sel.getBoundingClientRect().width - longest;
      sel.style.maxWidth = '';
      var room = field.clientWidth - chrome;
      opts.forEach(function (o) {
        var full = fullText(o);
        o.title = full;
        if (width(full) <= room) return;
        var lo = 0, hi = full.length;
        while (lo < hi) {
          var mid = Math.ceil((lo + hi) / 2);
          if (width(full.slice(0, mid) + '\u2026') <= room) lo = mid; else hi = mid - 1;
        }
        o.text = full.slice(0, lo).replace(/\s+$/, '') + '\u2026';
      });
      field.removeChild(probe);
    });
  }
  Dialog.prototype.value = function (id) { return str(this.$el.find('#' + id).val()); };
  Dialog.prototype.checked = function (id) { return this.$el.find('#' + id).prop('checked') === true; };
  Dialog.prototype.file = function (id) { return this.files[id] || ''; };

  // Wires a form file row: its button asks the host for a file (open or save dialog) and shows the
  // chosen path as text. `onPick(path)` follows a choice.
  Dialog.prototype.fileRow = function (buttonId, pathId, ask, onPick) {
    var self = this;
    this.$el.find('#' + buttonId).on('click' + NS, function () {
      Promise.resolve(ask()).then(function (path) {
        if (!path || self.closed) return;
        path = String(path);
        self.files[buttonId] = path;
        self.$el.find('#' + pathId).text(path);
        if (onPick) onPick(path);
      }, function (e) { console.error(e); });
    });
  };

  // ---- run ------------------------------------------------------------------------------------

  function errorText(e) { return e && e.message ? e.message : str(e); }

  // One run of an importer on the page's step runner: every step is guarded, and the first error
  // cancels the steps still pending (what was made stays) and tells the user.
  function Run(name) {
    this.name = name;
    this.runner = window.pageKit.executionStack;
    this.failed = false;
    this.done = false;
    this.visitor = undefined;
  }
  Run.prototype.start = function () {
    this.runner.show(this.name);
    app().deselectComponent();
    this.visitor = new window.kitComponentsVisitor();
    return this;
  };
  Run.prototype.fail = function (e) {
    if (this.failed) return;
    this.failed = true;
    this.runner.cancel();
    console.error(this.name + ' error', e);
    showAlert(this.name + ' ' + translate('error') + '\n' + errorText(e));
    if (this.onEnd) this.onEnd(e);
  };
  Run.prototype.guard = function (fn) {
    var self = this;
    return function (arg) {
      if (self.failed) return;
      try {
        fn(arg);
      } catch (e) {
        self.fail(e);
      }
    };
  };
  Run.prototype.step = function (fn, arg) { this.runner.push(this.guard(fn), arg); };
  // Starts what is queued (a first step may queue the rest and `go`).
  Run.prototype.execute = function (ms, hide, progress) { this.runner.execute(ms, hide, progress); };
  // Queues the closing step and starts what is queued.
  Run.prototype.go = function (ms, hide, progress) {
    var self = this;
    this.runner.push(function () {
      if (self.failed) return;
      self.done = true;
      if (self.onEnd) self.onEnd();
    });
    this.runner.execute(ms, hide, progress);
  };

  // ---- creating -------------------------------------------------------------------------------

  function add(params, parent) {
    var node = app().addComponent(params, parent || window.zelManager.getComponentsRoot());
    if (!node) throw new Error(translate('Component type not available') + ': ' + str(params.type));
    return node;
  }

  function group(name, parent, params) {
    return add(Object.assign({ type: 'group', name: str(name) }, params || {}), parent);
  }

  // Get or create: a component of `type` on a gateway of `protocol` whose identifying parameters
  // equal `ids` (and, when given, that `accept` takes) stays as it is; else one is added.
  Run.prototype.getOrCreate = function (protocol, type, ids, params, parent, accept) {
    var found = (this.visitor.getComponentsBy(protocol, type, ids) || []).filter(function (n) {
      return !accept || accept(n);
    })[0];
    if (found) return { node: found, created: false };
    return { node: add(Object.assign({ type: type }, ids, params), parent), created: true };
  };

  function setParams(gw, params) {
    Object.keys(params).forEach(function (k) {
      if (gw.data.getParamVal(k) === undefined) gw.data.addParamVal(k, params[k]);
      else gw.data.setParamVal(k, params[k]);
    });
  }

  // A new gateway with these parameters, whether or not the protocol's defaults name them.
  function newGateway(protocol, name, params) {
    var gw = app().addGateway({ protocol: protocol, name: str(name) });
    setParams(gw, params || {});
    return gw;
  }

  // Gateway by address and port: the first gateway of the protocol whose `match` parameters all
  // equal the given ones (as texts), else a new one holding them and `extra`.
  function gatewayByParams(protocol, name, match, extra) {
    var found = app().getGatewaysByProtocol(protocol).filter(function (g) {
      return Object.keys(match).every(function (k) { return str(g.data.getParamVal(k)) === str(match[k]); });
    })[0];
    return found || newGateway(protocol, name, Object.assign({}, match, extra || {}));
  }

  function sameGatewayParams(node, gateway, keys) {
    var g = window.pageKit && node ? nodeGateway(node) : undefined;
    if (!g) return false;
    return keys.every(function (k) { return str(g.data.getParamVal(k)) === str(gateway.data.getParamVal(k)); });
  }

  function nodeGateway(node) {
    var g = node.data.getParamVal('gateway');
    if (g && g.data) return g;
    return g === undefined || g === null ? undefined : app().getGatewayByUid(g);
  }

  // ---- tree specification ---------------------------------------------------------------------

  // The items of a counted node: 1 to `count`, or the range chosen for its `entity` ({from, to}; 0 - 0 none).
  function items(node, ranges) {
    var r = node.entity !== undefined && ranges ? ranges[node.entity] : undefined;
    var from = 1, to = Number(node.count) || 0;
    if (r) { from = Math.floor(Number(r.from)) || 0; to = Math.floor(Number(r.to)) || 0; }
    if (from === 0 && to === 0) return [];
    var out = [];
    for (var n = Math.max(from, 0); n <= to; n++) out.push(n);
    return out;
  }

  // Expands a tree specification under `parent`: `make.group(name, parent, node, number)` and
  // `make.component(entry, type, name, parent, node, number)` create; answers nothing.
  function expandTree(spec, parent, ranges, make) {
    function components(node, into, number) {
      (node.components || []).forEach(function (entry) {
        if (entry.ignore === true) return;
        var types = Array.isArray(entry.ZELType) ? entry.ZELType : [entry.ZELType];
        types.forEach(function (type) {
          var name = number === undefined ? str(entry.name) : str(entry.name) + ' ' + number;
          make.component(entry, type, name, into, node, number);
        });
      });
    }
    function visit(node, into) {
      var children = node.groups || [];
      if (node.count === undefined) {
        var g = make.group(str(node.name), into, node);
        children.forEach(function (c) { visit(c, g); });
        components(node, g);
        return;
      }
      var list = items(node, ranges);
      if (list.length === 0 && children.length === 0) return;
      var top = make.group(str(node.name), into, node);
      children.forEach(function (c) { visit(c, top); });
      var blocks10 = {}, blocks100 = {};
      var first = list[0], last = list[list.length - 1];
      function blockName(start, size) {
        var end = Math.min(start + size - 1, last);
        return str(node.name) + ' ' + Math.max(start, first) + ' - ' + end;
      }
      list.forEach(function (n) {
        var holder = top;
        if (list.length >= 100) {
          var h = Math.floor((n - 1) / 100) * 100 + 1;
          if (!blocks100[h]) blocks100[h] = make.group(blockName(h, 100), top, node);
          holder = blocks100[h];
        }
        if (list.length >= 10) {
          var t = Math.floor((n - 1) / 10) * 10 + 1;
          if (!blocks10[t]) blocks10[t] = make.group(blockName(t, 10), holder, node);
          holder = blocks10[t];
        }
        var item = make.group(str(node.name) + ' ' + n, holder, node, n);
        components(node, item, n);
      });
    }
    (Array.isArray(spec) ? spec : [spec]).forEach(function (n) { visit(n, parent); });
  }

  // ---- inputs of the tree-specification importers -------------------------------------------

  // Rows of an importer's input list: {label, type ("text", "dropdown", "ranges"), value, onChange,
  // maxLength, secret, options: [{value, label}] (drop-down), ranges: [{key, label, from, to, max}]}.
  // `bindInputs(dialog, inputs)` wires them once the dialog is open; `setRanges` changes the ranges.
  function inputId(i, k) { return 'importer-in-' + i + (k === undefined ? '' : '-' + k); }

  function inputRows(inputs) {
    var U = window.pageUtils;
    return inputs.map(function (inp, i) {
      if (inp.type === 'dropdown') {
        return U.formRow(translate(inp.label), '<select id="' + inputId(i) + '" class="importer-dropdown"></select>');
      }
      if (inp.type === 'ranges') {
        return (inp.ranges || []).map(function (r, k) {
          return U.formRow(translate(r.label), '<span class="importer-range">' + esc(translate('From:')) +
            ' <input id="' + inputId(i, k) + '-from" class="importer-range-from"> ' + esc(translate('To:')) +
            ' <input id="' + inputId(i, k) + '-to" class="importer-range-to"></span>');
        }).join('');
      }
      return U.formRow(translate(inp.label), input(inputId(i), str(inp.value), { secret: inp.secret, maxLength: inp.maxLength }));
    });
  }

  function bindInputs(dialog, inputs) {
    var $ = window.jQuery;
    inputs.forEach(function (inp, i) {
      var $el = dialog.$el.find('#' + inputId(i));
      if (inp.type === 'dropdown') {
        var opts = (inp.options || []).map(function (o) { return { value: str(o.value), text: str(o.label) }; });
        var list = $el.kendoDropDownList({ dataTextField: 'text', dataValueField: 'value', dataSource: opts,
          value: str(inp.value), change: function () { showText(this); if (inp.onChange) inp.onChange(this.value()); } }).data('kendoDropDownList');
        if (list) showText(list);
        if (inp.onChange) inp.onChange(list ? list.value() : str(inp.value));
      } else if (inp.type === 'ranges') {
        (inp.ranges || []).forEach(function (r, k) { bindRange(dialog, inputId(i, k), r, inp); });
      } else {
        // secret values are taken as typed: never trimmed
        $el.on('change' + NS + ' input' + NS, function () { if (inp.onChange) inp.onChange(str($el.val())); });
      }
    });
    dialog.$el.on('remove' + NS, function () { $(this).find('input').each(function () {
      var w = $(this).data('kendoNumericTextBox');
      if (w) w.destroy();
    }); });
  }

  // The chosen text of a drop-down list in full, as the title of its box.
  function showText(list) { list.wrapper.attr('title', str(list.text())); }

  // A pair From/To of whole numbers 0..max; moving one past the other drags the other along.
  function bindRange(dialog, id, r, inp) {
    var opts = { format: 'n0', decimals: 0, step: 1, spinners: false, min: 0, max: Number(r.max) || 0, restrictDecimals: true };
    var $from = dialog.$el.find('#' + id + '-from'), $to = dialog.$el.find('#' + id + '-to');
    var from = $from.kendoNumericTextBox(Object.assign({ value: Number(r.from) || 0 }, opts)).data('kendoNumericTextBox');
    var to = $to.kendoNumericTextBox(Object.assign({ value: Number(r.to) || 0 }, opts)).data('kendoNumericTextBox');
    function report() { if (inp.onChange) inp.onChange(r.key, { from: r.from, to: r.to }); }
    from.bind('change', function () {
      r.from = Math.floor(Number(from.value()) || 0);
      if (r.from > r.to) { r.to = r.from; to.value(r.to); }
      report();
    });
    to.bind('change', function () {
      r.to = Math.floor(Number(to.value()) || 0);
      if (r.to < r.from) { r.from = r.to; from.value(r.from); }
      report();
    });
    r.widgets = { from: from, to: to };
  }

  // New bounds and values of a ranges input (after a change of the central type).
  function setRanges(inp) {
    (inp.ranges || []).forEach(function (r) {
      if (!r.widgets) return;
      r.widgets.from.max(Number(r.max) || 0);
      r.widgets.to.max(Number(r.max) || 0);
      r.widgets.from.value(r.from);
      r.widgets.to.value(r.to);
    });
  }

  // ---- making a tree specification's nodes ----------------------------------------------------------

  function isRecord(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

  // The creating half of `expandTree` for an importer: groups and components on `gw`. `opts.group(node,
  // number)` and `opts.component(entry, node, number)` answer extra parameters; `opts.json` lists the
  // data keys written as compact JSON text (`ghost/userdata` always).
  function treeMaker(gw, opts) {
    opts = opts || {};
    var json = ['ghost/userdata'].concat(opts.json || []);
    var kit = window.pageKit;
    function icons(list) {
      return list.map(function (ic, i) {
        if (typeof ic === 'string' && kit && kit.gfxResource) return kit.gfxResource.getIconByTypeName(i, ic);
        return ic;
      });
    }
    return {
      group: function (name, parent, node, number) {
        var extra = opts.group ? opts.group(node, number) : {};
        return group(name, parent, Object.assign({ gateway: gw }, extra));
      },
      component: function (entry, type, name, parent, node, number) {
        var params = {};
        var data = isRecord(entry.data) ? entry.data : {};
        Object.keys(data).forEach(function (k) {
          if (k === '__proto__' || k === 'constructor' || k === 'prototype') return;
          params[k] = data[k];
        });
        var extra = opts.component ? opts.component(entry, node, number, params) : {};
        Object.keys(extra).forEach(function (k) { params[k] = extra[k]; });
        json.forEach(function (k) {
          if (params[k] !== undefined && typeof params[k] !== 'string') params[k] = JSON.stringify(params[k]);
        });
        if (Array.isArray(params.icons)) params.icons = icons(params.icons);
        params.type = type;
        params.name = name;
        params.gateway = gw;
        var node = add(params, parent);
        // keys the type does not define by default (a protocol's own) are added as given
        Object.keys(params).forEach(function (k) {
          if (k === 'type' || k === 'gateway' || node.data.getParamVal(k) !== undefined) return;
          node.data.addParamVal(k, params[k]);
        });
        return node;
      }
    };
  }

  // Versions "major.minor.patch" as numbers; true when `v` is `min` or later.
  function versionAtLeast(v, min) {
    var a = str(v).trim().split('.').map(function (x) { return parseInt(x, 10) || 0; });
    var b = str(min).trim().split('.').map(function (x) { return parseInt(x, 10) || 0; });
    for (var i = 0; i < 3; i++) {
      if ((a[i] || 0) !== (b[i] || 0)) return (a[i] || 0) > (b[i] || 0);
    }
    return true;
  }

  // A declaration file of the page (JSON), or throws naming it.
  function declaration(path) {
    var $ = window.jQuery, text;
    $.ajax({ url: './' + path, async: false, dataType: 'text', cache: false, success: function (t) { text = t; } });
    if (typeof text !== 'string' || text === '') throw new Error(translate('File not found') + ': ' + path);
    try {
      return JSON.parse(text);
    } catch (e) {
      throw new Error(path + ': ' + e.message);
    }
  }

  // ---- outside files ---------------------------------------------------------------------------

  function base64Bytes(b64) {
    var bin = window.atob(b64);
    var out = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  }

  function utf8(bytes) {
    if (typeof TextDecoder === 'function') return new TextDecoder('utf-8').decode(bytes);
    var s = '';
    for (var i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
    try { return decodeURIComponent(escape(s)); } catch (e) { return s; }
  }

  function latin1(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 4096) {
      s += String.fromCharCode.apply(null, Array.prototype.slice.call(bytes.subarray(i, i + 4096)));
    }
    return s;
  }

  function utf16(bytes, little) {
    var s = '';
    for (var i = 0; i + 1 < bytes.length; i += 2) {
      s += String.fromCharCode(little ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1]);
    }
    return s;
  }

  // Text of file bytes: a BOM wins, then an XML declaration's encoding (Latin-1 family), else UTF-8.
  function decode(bytes) {
    if (bytes[0] === 0xEF && bytes[1] === 0xBB && bytes[2] === 0xBF) return utf8(bytes.subarray(3));
    if (bytes[0] === 0xFF && bytes[1] === 0xFE) return utf16(bytes.subarray(2), true);
    if (bytes[0] === 0xFE && bytes[1] === 0xFF) return utf16(bytes.subarray(2), false);
    var head = latin1(bytes.subarray(0, 200));
    var m = /^\s*<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9_.:-]+)["']/.exec(head);
    if (m && /^(iso-?8859-1|latin-?1|windows-1252|cp1252|us-ascii)$/i.test(m[1])) return latin1(bytes);
    return utf8(bytes);
  }

  // The text of an outside file read as bytes through the host; '' when it cannot be read.
  function readText(path) {
    var url = typeof window.zelDeskFileDataUrl === 'function' ? window.zelDeskFileDataUrl(String(path)) : '';
    var m = /^data:[^,]*;base64,(.*)$/.exec(str(url));
    if (m) return decode(base64Bytes(m[1]));
    return str(window.QT && window.QT.readAbsoluteFile ? window.QT.readAbsoluteFile(String(path)) : '');
  }

  // An XML document of outside text; a DOCTYPE (entities) and text that is not XML are refused.
  function parseXml(text) {
    if (/<!DOCTYPE/i.test(text)) throw new Error(translate('XML files with a DOCTYPE are not accepted'));
    var doc = new window.DOMParser().parseFromString(text, 'application/xml');
    if (!doc || !doc.documentElement || doc.getElementsByTagName('parsererror').length) {
      throw new Error(translate('Invalid XML file'));
    }
    return doc;
  }

  // Loads an importer script once (the scripts run when loaded).
  function load(path) {
    window.jQuery.ajax({ url: './' + path, dataType: 'text', cache: false }).done(function (text) {
      try {
        window.jQuery.globalEval(text);
      } catch (e) {
        console.error('importer ' + path + ' failed:', e);
      }
    }).fail(function () { console.warn('importer ' + path + ' is missing'); });
  }

  return {
    Dialog: Dialog, Run: Run, input: input, textRow: textRow, unverifiedRow: unverifiedRow, add: add, group: group,
    newGateway: newGateway, gatewayByParams: gatewayByParams, setParams: setParams,
    sameGatewayParams: sameGatewayParams, nodeGateway: nodeGateway, expandTree: expandTree, items: items,
    decode: decode, readText: readText, parseXml: parseXml, load: load, translate: translate, alert: showAlert, errorText: errorText,
    inputRows: inputRows, bindInputs: bindInputs, setRanges: setRanges, treeMaker: treeMaker, versionAtLeast: versionAtLeast,
    declaration: declaration
  };
})();
