// pageKit: the page's toolkit: icon records cut from the skin's icon sheets, a colour picker, a
// step runner with a progress dialog, Base64 of text, the vendor declaration tables, a calendar wizard,
// component look-ups, full names of components and the panel event record.

var PageKit = (function () {
  'use strict';

  var KIT_ICON_NAMES = {
    default: {
    automatic: 163, aux: 150, bass: 155, bluetooth: 61, bluray: 187, cd: 186, cd_next: 115, cd_prev: 114,
    circle: 146, cloud: 127, cold: 81, chart: 156, comfort: 181, day: 175, disable: 159, dvd: 187, dvr: 126,
    economy: 180, eight: 107, empty: 142, fan: 132, forced: 161, five: 104, four: 103, home: 169, home_in: 129,
    home_out: 130, holiday: 95, hot: 172, in: 112, info: 154, lamella_open: 92, lamella_close: 93, less: 117,
    light_off: 118, light_on: 119, lock: 160, manual: 162, min: 150, mic: 60, mic_in: 78, mic_out: 79, mix: 83,
    month: 177, mp3: 58, mute: 184, night: 138, nine: 108, off: 123, on: 124, one: 100, out: 113, open: 122,
    plus: 116, pause: 159, point: 144, power: 155, seven: 106, six: 105, sound: 183, summer: 135, sun_cloud: 76,
    standby: 129, temperature: 125, timed: 149, track_next: 113, track_prev: 112, treble: 155, triangle: 148,
    tuner: 61, tv: 185, two: 101, three: 102, usb: 73, volume: 155, water: 84, week: 176, winter: 81, work: 130,
    scenario: 152, speed_1: 100, speed_2: 101, speed_3: 102, square: 147, square_full: 143, sun: 135, year: 178,
    zero: 99
    },
    audio: {
    automatic: 163, aux: 150, aux_1: 97, aux_2: 98, aux_in: 108, bass: 143, bluetooth: 67, bluray: 187, cd: 125,
    cd_next: 103, cd_prev: 102, circle: 146, cloud: 127, cold: 81, chart: 156, comfort: 181, day: 175, disable:
    159, dvd: 124, dvr: 94, economy: 180, empty: 142, fan: 132, fm: 75, fm_less: 91, fm_set: 92, fm_plus: 90,
    forced: 161, home: 169, home_in: 129, home_out: 130, holiday: 95, hot: 172, in: 97, info: 154, ir: 23, less:
    117, light_off: 118, light_on: 119, manual: 162, middle: 142, min: 150, mic: 60, mic_base: 111, mic_in: 38,
    mic_out: 40, mix: 83, month: 177, mp3: 43, mute: 136, night: 138, off: 16, on: 17, one: 100, out: 113,
    pause: 132, play: 126, plus: 116, point: 144, power: 155, sound: 135, sound_info: 64, summer: 135,
    sun_cloud: 76, standby: 129, start: 13, temperature: 125, timed: 149, track_next: 129, track_prev: 128,
    treble: 141, triangle: 148, tuner: 75, tv: 76, two: 101, usb: 105, volume: 135, water: 84, week: 176,
    winter: 81, work: 130, scenario: 152, speed_1: 100, speed_2: 101, speed_3: 102, square: 147, square_full:
    143, sun: 135, year: 178, zero: 99
    },
    reservation: { identity: 100 }
  };

  var DECLARATIONS = [
    ['bticino', 'functions'], ['modbus', 'functions'], ['vimar', 'devices'], ['corvane', 'devices'],
    ['corvane', 'nubrafree'], ['elmo', 'fields'], ['enocean', 'eep'], ['samsung', 'devices'],
    ['simonsvoss', 'devices'], ['halvecsimpleserial', 'fields'], ['halvecudp', 'fields'], ['assaabloy', 'fields'],
    ['only', 'fields'], ['satel', 'fields']
  ];
  var PRESET_COLOURS = ['#FFFFFF', '#999999', '#333333', '#000000', '#990000', '#009900', '#000099', '#999900',
    '#990099', '#009999', '#330901', '#013309'];
  var VISITOR_TYPES = ['combo', 'group', 'info', 'info-text', 'info-color', 'shutter', 'slider', 'switch', 'lock',
    'thermostat', 'tuner', 'timed-thermostat', 'scenario', 'rgb-light', 'textentry', 'seat', 'chart', 'seeker'];

  // The page globals this toolkit works with, read when used: the project model (`zelManager`, which
  // also holds the skin), the presenter's icon-set operations (`application.ResoucesManager`), the
  // server object and the translation.
  var env = {
    model: function () { return window.zelManager; },
    skin: function () { return window.model && window.model.instance ? window.model.instance.skin : undefined; },
    resources: function () { return window.application ? window.application.ResoucesManager : undefined; },
    readFile: function (path) { return window.QT.readFile(path); },
    translate: function (text) { return typeof window._D === 'function' ? window._D(text) : text; }
  };

  function translate(text) { return env.translate(text); }

  // ---- icon sheets ------------------------------------------------------------------------------

  function IconSheet(names, locate) {
    this.names = names;
    this.locate = locate;
    this.reload();
  }
  IconSheet.prototype.reload = function () {
    var found = null;
    try { found = this.locate(); } catch (e) { found = null; }
    this.valid = !!found;
    found = found || { id: undefined, imgWidth: 0, imgHeight: 0, iconsWidth: 1, iconsHeight: 1 };
    this.id = found.id;
    this.image = { w: Number(found.imgWidth) || 0, h: Number(found.imgHeight) || 0 };
    this.icon = { w: Number(found.iconsWidth) || 1, h: Number(found.iconsHeight) || 1 };
    this.perRow = Math.floor(this.image.w / this.icon.w);
    this.perColumn = Math.floor(this.image.h / this.icon.h);
  };
  IconSheet.prototype.isValid = function () { return this.valid; };
  IconSheet.prototype.getIconIndexByIconTypeName = function (type) {
    return Object.prototype.hasOwnProperty.call(this.names, type) ? this.names[type] : 0;
  };
  IconSheet.prototype.getIconByIndex = function (status, index, r, g, b) {
    var perRow = this.perRow || 1;
    var column = index % perRow;
    var row = Math.floor(index / perRow);
    var coloured = r !== undefined || g !== undefined || b !== undefined;
    return {
      iconsPanId: this.id, srcId: this.id, status: status,
      position: { x: -column * this.icon.w, y: -row * this.icon.h },
      enableColors: coloured,
      color: coloured ? { R: r || 0, G: g || 0, B: b || 0 } : { R: 255, G: 255, B: 255 },
      size: { h: this.icon.h, w: this.icon.w },
      setSize: { h: this.image.h, w: this.image.w }
    };
  };
  IconSheet.prototype.getIconByTypeName = function (status, typename, r, g, b) {
    return this.getIconByIndex(status, this.getIconIndexByIconTypeName(typename), r, g, b);
  };

  function sizesOf(id, p) {
    return { id: id, imgWidth: p.imgWidth, imgHeight: p.imgHeight, iconsWidth: p.iconsWidth, iconsHeight: p.iconsHeight };
  }

  // A sheet by id, with the sizes of its parameters; null when the resources hold no such sheet
  // (a Pemu icon id answers itself as text, which is no sheet).
  function sheetById(id) {
    var set = env.resources().getIconsPanById(id);
    if (!set || typeof set !== 'object' || !set.params) return null;
    return sizesOf(set.id, set.params);
  }

  // The default sheet: its id from the resources, its sizes from the skin's first icon set.
  function kitGfxResource() {
    return new IconSheet(KIT_ICON_NAMES['default'], function () {
      var def = env.resources().getDefaultIconsPan();
      var s = env.skin();
      var first = s && Array.isArray(s.IconsPan) ? s.IconsPan[0] : null;
      if (!def || !first) return null;
      return sizesOf(def.id, first);
    });
  }
  function kitGfxAudioResource() {
    return new IconSheet(KIT_ICON_NAMES.audio, function () { return sheetById('Audio'); });
  }
  function kitGfxReservationResource() {
    return new IconSheet(KIT_ICON_NAMES.reservation, function () { return sheetById('ZELIcons 3'); });
  }

  // ---- Base64 of text (UTF-8) -------------------------------------------------------------------

  var Base64 = {
    encode: function (text) {
      var bytes = new TextEncoder().encode(String(text));
      var bin = '';
      for (var i = 0; i < bytes.length; i += 0x8000) {
        bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      return btoa(bin);
    },
    // Bytes that are not UTF-8 decode with U+FFFD in their place.
    decode: function (text) {
      var bin = atob(String(text));
      var bytes = new Uint8Array(bin.length);
      for (var i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      return new TextDecoder('utf-8').decode(bytes);
    }
  };

  // ---- profiler, step runner, colour picker ---------------------------------------------------

  function kitProfiler() {
    var start = 0;
    this.begin = function () { start = Date.now(); };
    this.end = function () { return Date.now() - start; };
  }

  function kitExecutionStack() {
    var self = this;
    var queue = [];
    var counter = 0;
    var cancelled = false;
    var $dialog = null;

    function $() { return window.jQuery; }

    function remove() {
      if ($dialog) {
        try {
          if ($dialog.dialog && $dialog.hasClass('ui-dialog-content')) $dialog.dialog('destroy');
        } catch (e) { /* already gone */ }
        $dialog.remove();
      }
      $dialog = null;
    }

    function setProgress(value) {
      if (!$dialog) return;
      var $bar = $dialog.find('.kit-progress');
      if ($bar.progressbar && $bar.hasClass('ui-progressbar')) $bar.progressbar('value', value);
      else $bar.attr('data-value', String(value)).css('width', value + '%');
    }

    this.show = function (title) {
      cancelled = false;
      counter = 0;
      remove();
      var jq = $();
      if (!jq) return;
      $dialog = jq('<div class="kit-execution-stack"><div class="kit-progress"></div></div>');
      jq('body').append($dialog);
      var $bar = $dialog.find('.kit-progress');
      if ($bar.progressbar) $bar.progressbar({ value: 0 });
      else setProgress(0);
      if ($dialog.dialog) {
        $dialog.dialog({ modal: true, width: 500, title: String(title === undefined ? '' : title),
          close: function () { if ($dialog) self.cancel(); } });
      }
    };

    this.push = function (procedure, in_args, out_args) {
      queue.push({ procedure: procedure, in_args: in_args, out_args: out_args });
    };

    // Steps run one after another, `msSteps` apart, in the order queued (each timer is set when the
    // step before it has run, so a busy page cannot reorder them); a step may queue and execute more.
    var pending = [];
    var timer = null;
    function next() {
      timer = null;
      if (cancelled || !pending.length) return;
      var item = pending.shift();
      item.step.procedure(item.step.in_args);
      if (cancelled) return;
      if (item.progress) setProgress((item.i + 1) * 100 / item.n);
      if (item.i === item.n - 1 && item.hide) remove();
      schedule();
    }
    function schedule() {
      if (timer === null && pending.length && !cancelled) timer = setTimeout(next, pending[0].ms);
    }

    this.execute = function (msSteps, hideGui, showProgress) {
      msSteps = msSteps === undefined ? 1 : msSteps;
      hideGui = hideGui === undefined ? false : hideGui;
      showProgress = showProgress === undefined ? true : showProgress;
      var steps = queue;
      queue = [];
      var n = steps.length;
      if (n === 0 && hideGui) remove();
      steps.forEach(function (step, i) {
        counter++;
        pending.push({ step: step, i: i, n: n, ms: msSteps, hide: hideGui, progress: showProgress });
      });
      schedule();
    };

    this.cancel = function () {
      cancelled = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      pending = [];
      queue = [];
      var d = $dialog;
      $dialog = null;
      if (d) {
        try {
          if (d.dialog && d.hasClass('ui-dialog-content')) d.dialog('destroy');
        } catch (e) { /* already gone */ }
        d.remove();
      }
    };

    this.hide = function () {
      remove();
      cancelled = false;
      counter = 0;
    };
  }

  // The picker's hue, saturation and value as callers take them: {h} in degrees 0..360, {s, b} in 0..100.
  function kitHsb(hsv) {
    return { h: hsv.h, s: hsv.s * 100, b: hsv.v * 100 };
  }

  function kitColorPicker() {
    var self = this;
    var $picker = null;
    this.color = undefined;
    this.onChange = undefined;
    this.onClose = undefined;

    function create() {
      var $ = window.jQuery;
      if ($picker || !$) return $picker;
      $picker = $('<div id="kitColorPicker"></div>').appendTo('body');
      var $input = $('<input type="text" class="kit-color-input">');
      $picker.append($input);
      if (typeof $.fn.spectrum === 'function') {
        $input.spectrum({
          flat: false, showInput: true, preferredFormat: 'hex', showPalette: true,
          palette: [PRESET_COLOURS], containerClassName: 'kit-color-picker', theme: 'sp-dark',
          move: function (c) { changed(c); },
          change: function (c) { changed(c); },
          hide: function () { closed(); }
        });
      }
      var $presets = $('<div class="kit-color-presets"></div>');
      PRESET_COLOURS.forEach(function (hex) {
        var $p = $('<span class="kit-color-preset"></span>').css('background-color', hex).attr('data-color', hex.slice(1));
        $p.append($('<span class="kit-color-save"></span>').attr('title', 'save'));
        $p.on('click', function () {
          $input.val(hex.slice(1));
          self.setColor(hex.slice(1));
        });
        $presets.append($p);
      });
      $picker.append($presets);
      $input.on('input', function () { self.setColor($input.val()); });
      return $picker;
    }

    function changed(c, bySetColor) {
      if (!c) return;
      var hex = c.toHex ? c.toHex() : String(c).replace('#', '');
      self.color = hex;
      if (typeof self.onChange === 'function') {
        var rgb = c.toRgb();
        self.onChange(kitHsb(c.toHsv()), hex, { r: rgb.r, g: rgb.g, b: rgb.b }, $picker, !!bySetColor);
      }
    }

    function closed() {
      if (typeof self.onClose === 'function') self.onClose(self.color);
      self.onChange = undefined;
      self.onClose = undefined;
    }

    this.setColor = function (hex) {
      var $p = create();
      if (!$p) return;
      var $input = $p.find('.kit-color-input');
      if ($input.spectrum) {
        $input.spectrum('set', '#' + String(hex).replace('#', ''));
        changed($input.spectrum('get'), true);
      }
    };

    this.show = function ($element, color) {
      var $p = create();
      if (!$p) return;
      var $ = window.jQuery;
      var off = $element && $element.offset ? $element.offset() : { left: 0, top: 0 };
      var top = Math.min(off.top, $(document).height() - 210);
      $p.css({ position: 'absolute', left: off.left, top: Math.max(0, top) });
      if (color !== undefined) this.setColor(color);
      var $input = $p.find('.kit-color-input');
      if ($input.spectrum) $input.spectrum('show');
    };

    this.hide = function () {
      if (!$picker) return;
      var $input = $picker.find('.kit-color-input');
      if ($input.spectrum) $input.spectrum('hide');
    };
  }

  // ---- components -------------------------------------------------------------------------------

  // The component held by a model node, or the component itself.
  function componentOf(x) {
    return x instanceof Node ? x.data : x;
  }

  function nodeOf(x) {
    if (x instanceof Node) return x;
    return x && x.UId !== undefined ? env.model().getComponentByUid(x.UId) : undefined;
  }

  function sameValue(a, b) {
    if (a && typeof a === 'object') return JSON.stringify(a) === JSON.stringify(b);
    return a == b; // eslint-disable-line eqeqeq
  }

  // The gateway node of a component: its `gateway` parameter holds the node (or, in older data, its UId).
  function gatewayOf(component) {
    var c = componentOf(component);
    var g = c ? c.getParamVal('gateway') : undefined;
    if (g instanceof Node) return g;
    return g === undefined || g === null ? undefined : env.model().getGatewayByUid(g);
  }

  function gatewayProtocol(component) {
    var g = gatewayOf(component);
    return g ? g.data.getProtocol() : undefined;
  }

  // Look-ups among the components of the visitor's types present when it was made; answers nodes.
  function kitComponentsVisitor() {
    var byType = {};
    VISITOR_TYPES.forEach(function (t) { byType[t] = []; });
    env.model().getComponentsByType(VISITOR_TYPES.join(',')).forEach(function (n) {
      byType[n.data.getType()].push(n);
    });
    function matches(n, protocol, params) {
      if (gatewayProtocol(n) !== protocol) return false;
      return Object.keys(params || {}).every(function (k) { return sameValue(n.data.getParamVal(k), params[k]); });
    }
    this.getComponentsBy = function (protocol, type, params) {
      if (!Object.prototype.hasOwnProperty.call(byType, type)) return undefined;
      return byType[type].filter(function (n) { return matches(n, protocol, params); });
    };
    this.getComponentBy = function (protocol, type, params) {
      var all = this.getComponentsBy(protocol, type, params);
      return all ? all[0] : undefined;
    };
  }

  // The names of a node and its ancestors, up to the first one without a parent group, from the top down.
  function kitGetComponentFullName(origin, divisor) {
    var names = [];
    for (var n = nodeOf(origin); n && n.data instanceof Component; n = n.tParent) {
      var name = n.data.getParamVal('name');
      names.unshift(String(name === undefined || name === null ? '' : name));
      if (n.data.parentUId === undefined) break;
    }
    if (divisor === undefined) return names.join(' > ');
    return { fullname: names.join(divisor), parentname: names.length > 1 ? names.slice(0, -1).join(divisor) : '' };
  }

  function kitGetComponentFullNameByUid(uid) {
    var node = env.model().getComponentByUid(uid);
    return node ? kitGetComponentFullName(node) : '';
  }

  // What a properties panel knows of its load: `node` is the component the panel shows.
  function kitComponentEventData(source, $properties, node) {
    return {
      initializing: false,
      source: function () { return source; },
      $properties: function () { return $properties; },
      node: function () { return node; },
      gateway: function () { return gatewayOf(node); },
      protocol: function () { return gatewayProtocol(node); }
    };
  }

  // ---- wizards, builder, groups -----------------------------------------------------------------

  var CALENDAR_PARTS = [
    ['info', 'Event Title', 'gui/title'], ['info', 'Event Start Time', 'gui/start'],
    ['info', 'Event End Time', 'gui/end'], ['info', 'Event Duration', 'gui/duration'],
    ['info-color', 'Meeting in progress', 'gui/meetinginprogress'],
    ['scenario', 'Before', 'gui/scenerybefore'], ['scenario', 'After', 'gui/sceneryafter'],
    ['dynamic', 'Guest list', 'gui/guests']
  ];

  function kitWizards(kit) {
    this.getGateway = function (type) {
      return env.model().getGatewaysByProtocol(type)[0];
    };

    function add(type, parent, params) {
      var node = env.model().addComponent(undefined, parent, undefined, type);
      Object.keys(params).forEach(function (k) { node.data.addParamVal(k, params[k]); });
      return node;
    }

    this.calendar = function (name) {
      var self = this;
      var runner = kit.executionStack;
      function fail(e) {
        runner.cancel();
        console.error(e);
        alert(translate('Calendar') + ' error\n' + (e && e.message ? e.message : e));
      }
      try {
        var group = add('group', undefined, { name: name || translate('Calendar') });
        var calendar = add('room_booking', group, { name: translate('Calendar'),
          'gui/vacanttext': translate('Free'), 'gui/timerequests': '24',
          'gui/startsceneryoffset': '1', 'gui/endsceneryoffset': '1' });
        var ghost = self.getGateway('ghost');
        runner.show(translate('Calendar'));
        CALENDAR_PARTS.forEach(function (p) {
          runner.push(function () {
            try {
              var params = { name: translate(p[1]), gateway: ghost };
              if (p[0] === 'info-color') {
                params.icons = [kit.gfxResource.getIconByTypeName(0, 'point', 0x00, 0x7f, 0x00),
                  kit.gfxResource.getIconByTypeName(1, 'point', 0x7f, 0x00, 0x00)];
              }
              var c = add(p[0], group, params);
              calendar.data.addParamVal(p[2], String(c.data.UId));
            } catch (e) {
              fail(e);
            }
          });
        });
        runner.execute(10, true);
      } catch (e) {
        fail(e);
      }
    };
  }

  function kitUIBuilder() {
    this.setCanvasSize = function (w, h) {
      var user = env.model().getSelectUser();
      var canvas = user && user.data && user.data.canvas ? user.data.canvas : {};
      return { w: w === undefined ? canvas.w : w, h: h === undefined ? canvas.h : h };
    };
    // The sample interface needs the interface element model, which this page does not have yet.
    this.demo = function () {
      console.warn('pageKit: the sample user interface needs the interface element model');
    };
  }

  // Parameters that name other components: the known link keys, and every key with a "_uuid" twin.
  function linkingParams(component) {
    var data = component.getData();
    return Object.keys(data).filter(function (k) {
      return /^gui\/linked(to|components)$/i.test(k) || /_uuid$/.test(k) ||
        Object.prototype.hasOwnProperty.call(data, k + '_uuid');
    }).map(function (k) { return [k, data[k]]; });
  }

  function kitGroups() {
    this['export'] = function (component) {
      var node = nodeOf(component);
      var c = componentOf(component);
      var full = node ? kitGetComponentFullName(node, '/').fullname : '';
      if (!node || !c || c.getType() !== 'group') {
        console.log('Group export error', 'Selected component ' + full + ' is not a group!');
        return;
      }
      console.log('Export group ' + full);
      (function walk(n) {
        console.log(n.data);
        linkingParams(n.data).forEach(function (pair) { console.log(pair[0], pair[1]); });
        n.children.forEach(walk);
      })(node);
    };
    this['import'] = function () {};
  }

  // ---- the toolkit --------------------------------------------------------------------------------

  function readDeclarations() {
    var out = {};
    DECLARATIONS.forEach(function (d) {
      var vendor = d[0], table = d[1];
      out[vendor] = out[vendor] || {};
      var text = env.readFile('./declarations/' + vendor + '/' + table + '.json');
      try {
        out[vendor][table] = text ? JSON.parse(text) : undefined;
      } catch (e) {
        console.error('pageKit: declarations ' + vendor + '/' + table + ':', e);
        out[vendor][table] = undefined;
      }
    });
    return out;
  }

  function PageKit() {
    this.version = '1.0.0';
    this.componentProperties = undefined;
    this.reload();
  }
  PageKit.prototype.reload = function () {
    try {
      this.profiler = new kitProfiler();
      this.colorPicker = new kitColorPicker();
      this.executionStack = new kitExecutionStack();
      this.gfxResource = kitGfxResource();
      this.gfxAudioResource = kitGfxAudioResource();
      this.gfxReservationResource = kitGfxReservationResource();
      this.uiBuilder = new kitUIBuilder();
      this.wizard = new kitWizards(this);
      this.groups = new kitGroups();
      this.Base64 = Base64;
      this.declarations = readDeclarations();
      return 0;
    } catch (e) {
      console.error('pageKit reload failed:', e);
      return 1;
    }
  };
  PageKit.prototype.reloadDeclarations = function () {
    this.declarations = readDeclarations();
  };

  window.kitComponentsVisitor = kitComponentsVisitor;
  window.kitGetComponentFullName = kitGetComponentFullName;
  window.kitGetComponentFullNameByUid = kitGetComponentFullNameByUid;
  window.kitComponentEventData = kitComponentEventData;
  return PageKit;
})();

var pageKit;
try {
  pageKit = new PageKit();
} catch (e) {
  console.error('PageKit: the page toolkit failed to start:', e);
}
