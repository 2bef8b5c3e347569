// Live values in the components tree's rows: each row shows controls for the parts it stands for
// (the component itself, or the linked components of a composite type), the last value received for
// each, and a details popup with every linked component. A view: components and values in, DOM out,
// requests raised; it never reads the server.
//
// env: {element (the tree's list element), translate(text), find(uid) -> the component's node in the
//       project or undefined, connected() -> whether values are live, asking() -> true where rows
//       built later ask for their values (the Components tab), presets() -> colour presets,
//       labels(type) -> {key: label} of the drop-downs of the type's panel, unit(component) -> the unit
//       of its data type, dayNames() -> seven short day names from Monday, later(fn),
//       on: {set({uid, kind, type, value}), ask(uids)}}
function ComponentValues(env) {
  this.env = env;
  this.values = new Map();     // component page id -> last value
  this.asked = new Set();      // component page id -> already asked
  this.controls = new Map();   // component UId -> [{holder, el, kind, component}]
  this.labelCache = Object.create(null);
  this.popup = undefined;
  var self = this, NS = ComponentValues.NS;
  this.$element = window.jQuery(env.element);
  this.bind(this.$element);
  // a click on a control acts on the value, never on the row's selection
  this.$element.on('click' + NS, '.zel-values', function (e) { e.stopPropagation(); });
  this.$element.on('click' + NS, '.zm-values-more', function (e) {
    e.stopPropagation();
    self.toggleDetails(this);
  });
}

ComponentValues.NS = '.zmvalues';

// Control kind of each type that has one.
ComponentValues.KINDS = {
  'switch': 'toggle', 'lock': 'toggle', 'info-color': 'toggle', 'info-text': 'toggle', 'scenario': 'toggle',
  'pulse': 'toggle', 'rgb-light': 'color', 'combo': 'select', 'info': 'text', 'datepicker': 'text',
  'thermostat': 'number', 'tuner': 'number', 'slider': 'number', 'shutter': 'shutter', 'irrigation': 'zones'
};

// What each kind sends.
ComponentValues.TYPES = {
  toggle: 'byte', shutter: 'byte', color: 'uint', select: 'byte', text: 'string', number: 'float', zones: 'string'
};

// Slots of composite types: the row shows the first existing linked component of each slot ("" is
// the component itself; a list gives alternatives). Where a type's panel or an importer links the
// same part under another key, that key follows as an alternative (white-light's `gui/slider` is the
// one the ETS import links).
ComponentValues.SLOTS = {
  'dimmer': ['gui/switch', 'gui/slider'],
  'white-light': ['gui/switch', ['ghost/white', 'gui/slider']],
  'shutter': ['', 'ghost/percentage'],
  'clima-thermostat': ['gui/power', ['gui/temperature-setpoint-heating', 'gui/temperature-setpoint-cooling']],
  'clima-thermostat-v2': ['gui/power', ['gui/temperature-setpoint-heating', 'gui/temperature-setpoint-cooling']],
  'clima': ['gui/onoff', 'gui/thermostat'],
  'thermostatcontrol': ['gui/onoff', 'gui/thermostatTemperatureSetpoint'],
  'virtual-thermostat': ['gui/enable', 'gui/setpoint'],
  'hysteresis': ['logic/enable', 'logic/limit'],
  'load': ['gui/onoff'],
  'powermeter': ['gui/activepower'],
  'trigger': ['gui/target'],
  'textentry': ['gui/info'],
  'timedswitch': ['gui/component'],
  'alarmSensor': ['gui/siren'],
  'alarmIntrusion': ['gui/siren'],
  // the zones themselves are edited in the details
  'irrigation': ['gui/startIrrigation']
};

(function () {
  var wifi = ['gui/clima', 'gui/connected', 'gui/error', 'gui/model', 'gui/serial', 'gui/mac', 'gui/ipfeedback',
    'gui/protocol', 'gui/version', 'gui/rssi'];
  var outputs = ['gui/output1', 'gui/output2', 'gui/output3', 'gui/output4'];
  // each key of a keypad under both of its names: K0..K9, KA, KB and the panel's k0..k9, kstar, khash
  var keys = [];
  for (var k = 0; k <= 9; k++) keys.push('gui/K' + k, 'gui/k' + k);
  keys.push('gui/KA', 'gui/kstar', 'gui/KB', 'gui/khash');
  // Linked-component parameters shown in the details popup besides the slots and the `_uuid` twins.
  // Where a type's panel links the same thing under another key, both are listed: a key that holds
  // nothing shows nothing, and a component linked under both shows once (rgb-light's
  // `ghost/temperature` is the one the ETS import links).
  ComponentValues.DETAILS = {
    'clima': ['gui/onoff', 'gui/thermostat', 'gui/mode', 'gui/fanspeed', 'gui/temperature'],
    'climaintesiswifi': wifi,
    'clima_halvec_wifi_ac_mitsubishi': wifi,
    'olimpia_splendid': wifi,
    'blustream': ['gui/onoff'].concat(outputs),
    'entrade': ['gui/inverterPower', 'gui/operatingStatus', 'gui/gridPower', 'gui/loadPower', 'gui/pvPower',
      'gui/batteryPower', 'gui/batteryCapacity'],
    'power_flow': ['gui/panels_power', 'gui/house_power', 'gui/grid_power', 'gui/battery_power', 'gui/charge_level'],
    'MULTIMEDIA/panasonicProjector': ['gui/power', 'gui/input_select'],
    'MULTIMEDIA/syncmaster': ['gui/onoff', 'gui/source', 'gui/volume'],
    'MULTIMEDIA/videomatrix_Gefen_GTB-HD4K2K-444-BLK': outputs.concat(['gui/connected']),
    'rgb-light': ['gui/switch', 'ghost/white', 'ghost/temperature', 'ghost/r', 'ghost/g', 'ghost/b', 'ghost/h',
      'ghost/s', 'ghost/v'],
    'irrigation': ['', 'gui/startIrrigation', 'gui/valveComponents'],
    'energy_overview': ['gui/production', 'gui/consumption', 'gui/export', 'gui/battery', 'gui/devices'],
    'seeker': ['gui/previous', 'gui/next'],
    'shutter': ['ghost/percentage'],
    'white-light': ['gui/switch', 'ghost/white', 'gui/slider'],
    'virtual-thermostat': ['gui/enable', 'gui/setpoint', 'gui/temperature', 'gui/valve'],
    'hysteresis': ['logic/enable', 'logic/value', 'logic/limit', 'logic/output'],
    'load': ['gui/onoff', 'gui/power', 'gui/energy'],
    'powermeter': ['gui/activepower', 'gui/reactivepower', 'gui/cosphi', 'gui/energy', 'gui/reactiveenergy'],
    'loadcontrol': ['gui/power', 'gui/loads'],
    'textentry': ['gui/info', 'gui/scenario'],
    'timedswitch': ['gui/component', 'gui/time'],
    'keypad': keys,
    'calculator': ['gui/varA', 'gui/varB', 'gui/varC', 'gui/varD', 'gui/result'],
    'ping': ['gui/result'],
    'signal': ['gui/input', 'gui/output', 'gui/countdown'],
    'logic': ['gui/Input1', 'gui/Input2', 'gui/Input3', 'gui/Input4', 'gui/Output1', 'gui/Output2', 'gui/Output3',
      'gui/Output4'],
    'range': ['gui/component'],
    'counter': ['gui/componentToCount', 'gui/numberCounter', 'gui/timeCounter', 'gui/resetNumber', 'gui/resetTime'],
    'ifthen': ['gui/ifcomponent1', 'gui/ifcomponent2', 'gui/thencomponent', 'gui/elsecomponent'],
    'statuschecker': ['gui/component', 'gui/status', 'gui/trigger'],
    'pinpad': ['knx/pin-write', 'knx/pin-feedback'],
    'alarmSensor': ['gui/siren', 'gui/state'],
    'alarmIntrusion': ['gui/siren', 'gui/armed']
  };
})();

// Labels of keys whose panel label is missing or ambiguous: [dictionary key, untranslated suffix].
ComponentValues.LABELS = {
  'gui/temperature-setpoint-heating': ['Heating setpoint'],
  'gui/temperature-setpoint-cooling': ['Cooling setpoint'],
  'gui/co2': ['CO2'],
  'gui/componentEnabled': ['Enable'],
  'gui/valveComponents': ['Valve'],
  'gui/stopSensorComponents': ['Stop sensor'],
  'gui/pauseSensorComponents': ['Pause sensor'],
  'gui/enableComponent': ['Enable'],
  'gui/ifcomponent1': ['If', '2'],
  'gui/thencomponent': ['Then'],
  'gui/thenvaluecomponent': ['Then value'],
  'gui/elsecomponent': ['Else'],
  'gui/elsevaluecomponent': ['Else value'],
  'widget/components': ['Scenario'],
  'gui/mac': ['MAC'],
  'gui/ipfeedback': ['IP'],
  'gui/rssi': ['Received Signal Strength'],
  'gui/fan-percentage-heating': ['Heating fan speed'],
  'gui/fan-percentage-cooling': ['Cooling fan speed'],
  'gui/checkComponentValue': ['Or component'],
  'gui/checkComponentValue1': ['Or component', '2'],
  'gui/S000R101': ['Previous day energy'],
  'gui/S000R103': ['Previous day energy'],
  'gui/normale_slider': ['Normal intensity'],
  'gui/normale_rgb': ['Normal RGB'],
  'gui/normale_bianco_caldo': ['Normal warm white'],
  'gui/normale_bianco_freddo': ['Normal cold white'],
  'gui/temporaneo_slider': ['Temporary intensity'],
  'gui/temporaneo_rgb': ['Temporary RGB'],
  'gui/temporaneo_bianco_caldo': ['Temporary warm white'],
  'gui/temporaneo_bianco_freddo': ['Temporary cold white'],
  'gui/output_slider': ['Output intensity'],
  'gui/output_rgb': ['Output RGB'],
  'gui/output_bianco_caldo': ['Output warm white'],
  'gui/output_bianco_freddo': ['Output cold white']
};

// Keys that are never details (the common copy-value-to settings).
ComponentValues.NOT_DETAILS = ['gui/linkedto', 'gui/gatewayto'];

// Texts of the page (dictionary keys).
ComponentValues.TEXT = {
  on: 'ON', off: 'OFF', open: 'Open', up: 'Up', stop: 'Stop', close: 'Close', down: 'Down', more: 'All values',
  add: 'Add', zone: 'Zone', zones: 'Zones', command: 'Command', value: 'Value', key: 'Key', enabled: 'Enabled',
  duration: 'Duration', valve: 'Valve', colour: 'Pick a colour', apply: 'Apply', cancel: 'Cancel'
};

// ---- value forms -------------------------------------------------------------------------------

// The uint of a colour: HSB packs round(hue / 2), saturation and brightness in percent; RGB packs
// blue, green, red from the high byte down.
ComponentValues.colorValue = function (rgb, hsv, hsb) {
  if (hsb) return Math.round(hsv.h / 2) * 65536 + Math.round(hsv.s * 100) * 256 + Math.round(hsv.v * 100);
  return Math.round(rgb.b) * 65536 + Math.round(rgb.g) * 256 + Math.round(rgb.r);
};

// "#rrggbb" of a received uint, or undefined when it is no number.
ComponentValues.colorHex = function (value, hsb) {
  var s = String(value === undefined || value === null ? '' : value).trim();
  if (!/^\d+$/.test(s)) return undefined;
  var n = Number(s) >>> 0;
  var b0 = n & 255, b1 = (n >>> 8) & 255, b2 = (n >>> 16) & 255;
  var rgb = hsb ? ComponentValues.hsvToRgb(b2 * 2, b1 / 100, b0 / 100) : { r: b0, g: b1, b: b2 };
  var hex = function (x) { var t = Math.max(0, Math.min(255, Math.round(x))).toString(16); return t.length < 2 ? '0' + t : t; };
  return '#' + hex(rgb.r) + hex(rgb.g) + hex(rgb.b);
};

// hue in degrees, saturation and value 0..1 -> {r, g, b} 0..255.
ComponentValues.hsvToRgb = function (h, s, v) {
  s = Math.max(0, Math.min(1, s));
  v = Math.max(0, Math.min(1, v));
  h = ((h % 360) + 360) % 360 / 60;
  var i = Math.floor(h), f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  var rgb = [[v, t, p], [q, v, p], [p, v, t], [p, q, v], [t, p, v], [v, p, q]][i % 6];
  return { r: rgb[0] * 255, g: rgb[1] * 255, b: rgb[2] * 255 };
};

// A typed duration "h:m" or "h:m:s" as "hh:mm:ss"; undefined when minutes or seconds pass 59 or the
// text is no duration.
ComponentValues.duration = function (text) {
  var m = /^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*$/.exec(String(text === undefined || text === null ? '' : text));
  if (!m) return undefined;
  var mm = Number(m[2]), ss = m[3] === undefined ? 0 : Number(m[3]);
  if (mm > 59 || ss > 59) return undefined;
  var two = function (n) { return (n < 10 ? '0' : '') + n; };
  return two(Number(m[1])) + ':' + two(mm) + ':' + two(ss);
};

// A list of linked components held by a parameter: an array or JSON text of UIds or {UId}s, or one
// UId; "" and "None" hold nothing. A list that cannot be read is empty.
ComponentValues.linkedUids = function (value) {
  var list = value;
  if (typeof value === 'string') {
    var t = value.trim();
    if (t === '' || t === 'None') return { list: false, uids: [] };
    if (t.charAt(0) === '[') {
      try { list = JSON.parse(t); } catch (e) { return { list: true, uids: [] }; }
      if (!Array.isArray(list)) return { list: true, uids: [] };
    } else {
      return { list: false, uids: [t] };
    }
  }
  if (typeof value === 'number') return { list: false, uids: [String(value)] };
  if (!Array.isArray(list)) return { list: false, uids: [] };
  var uids = [];
  list.forEach(function (e) {
    var u = e && typeof e === 'object' ? e.UId : e;
    if (u === undefined || u === null || u === '' || u === 'None') return;
    uids.push(String(u));
  });
  return { list: true, uids: uids };
};

// ---- row parts ---------------------------------------------------------------------------------

ComponentValues.kindOf = function (c) {
  var t = c ? c.getType() : undefined;
  return Object.prototype.hasOwnProperty.call(ComponentValues.KINDS, t) ? ComponentValues.KINDS[t] : undefined;
};

ComponentValues.prototype.t = function (text) {
  var r = this.env.translate ? this.env.translate(text) : text;
  return r === undefined || r === null || r === '' ? text : r;
};

// The component a key of c links to, when it exists.
ComponentValues.prototype.linked = function (c, key) {
  if (key === '') return c;
  var got = ComponentValues.linkedUids(c.getParamVal(key));
  if (got.list || got.uids.length !== 1) return undefined;
  var n = this.env.find(got.uids[0]);
  return n && n.data ? n.data : undefined;
};

// The components a row shows: the first existing linked component of each slot whose type has a
// kind, else the component itself when its type has one.
ComponentValues.prototype.parts = function (c) {
  var slots = Object.prototype.hasOwnProperty.call(ComponentValues.SLOTS, c.getType()) ? ComponentValues.SLOTS[c.getType()] : undefined;
  if (!slots) return ComponentValues.kindOf(c) ? [c] : [];
  var out = [], self = this;
  slots.forEach(function (slot) {
    var alts = Array.isArray(slot) ? slot : [slot];
    for (var i = 0; i < alts.length; i++) {
      var p = self.linked(c, alts[i]);
      if (p && ComponentValues.kindOf(p)) { out.push(p); return; }
    }
  });
  return out;
};

// ---- controls ----------------------------------------------------------------------------------

ComponentValues.el = function (tag, cls, text) {
  var el = window.document.createElement(tag);
  if (cls) el.className = cls;
  if (text !== undefined) el.textContent = text;
  return el;
};

ComponentValues.prototype.numberRange = function (c) {
  var num = function (k) {
    var v = c.getParamVal(k);
    if (v === undefined || v === null || v === '') return undefined;
    var n = Number(v);
    return isFinite(n) ? n : undefined;
  };
  var step = num('step');
  var digits = num('digits');
  return { min: num('min'), max: num('max'), step: step !== undefined && step > 0 ? step : 1,
    digits: digits !== undefined && digits >= 0 ? Math.min(20, Math.floor(digits)) : 0 };
};

ComponentValues.prototype.unitOf = function (c) {
  var s = c.getParamVal('gui/suffix');
  if (s === undefined || s === null || s === '') s = c.getParamVal('suffix');
  if (s !== undefined && s !== null && s !== '') return String(s);
  if (c.getType() === 'thermostat' || !this.env.unit) return '';
  var u = this.env.unit(c);
  return u === undefined || u === null ? '' : String(u);
};

ComponentValues.prototype.selectItems = function (c) {
  var v = c.getParamVal('values');
  if (typeof v === 'string') {
    try { v = JSON.parse(v); } catch (e) { v = undefined; }
  }
  if (!Array.isArray(v)) {
    var d = c.getDescriptor();
    v = d ? d.getArrayDescriptions() : [];
  }
  return v.map(function (e) {
    var text = e && typeof e === 'object' ? (e.description !== undefined ? e.description : e.value) : e;
    return text === undefined || text === null ? '' : String(text);
  });
};

// The valves of an irrigation component by name, "Zone 1" when it has none.
ComponentValues.prototype.valves = function (c) {
  var self = this, names = [];
  ComponentValues.linkedUids(c.getParamVal('gui/valveComponents')).uids.forEach(function (u) {
    var n = self.env.find(u);
    if (!n || !n.data) return;
    var name = n.data.getParamVal('name');
    names.push(name === undefined || name === null || name === '' ? String(n.data.UId) : String(name));
  });
  return names.length ? names : [this.t(ComponentValues.TEXT.zone) + ' 1'];
};

// A control for component p of the kind; its element carries the record the handlers read.
ComponentValues.prototype.control = function (p, kind) {
  var T = ComponentValues.TEXT, self = this;
  var el = ComponentValues.el('span', 'zm-value zm-kind-' + kind);
  var rec = { el: el, kind: kind, component: p, uid: String(p.UId), last: undefined };
  el.zmValue = rec;
  el.setAttribute('data-uid', rec.uid);
  if (kind === 'toggle') {
    var b = ComponentValues.el('button', 'zm-value-toggle', this.t(T.off));
    b.type = 'button';
    b.setAttribute('data-act', 'toggle');
    el.appendChild(b);
  } else if (kind === 'shutter') {
    [['3', T.up, T.open], ['2', T.stop, T.stop], ['1', T.down, T.close]].forEach(function (s) {
      var sb = ComponentValues.el('button', 'zm-value-shutter', self.t(s[1]));
      sb.type = 'button';
      sb.title = self.t(s[2]);
      sb.setAttribute('data-act', 'shutter');
      sb.setAttribute('data-value', s[0]);
      el.appendChild(sb);
    });
  } else if (kind === 'color') {
    var sw = ComponentValues.el('button', 'zm-value-swatch');
    sw.type = 'button';
    sw.title = this.t(T.colour);
    sw.setAttribute('data-act', 'color');
    el.appendChild(sw);
  } else if (kind === 'select') {
    var sel = ComponentValues.el('select', 'zm-value-select');
    sel.setAttribute('data-act', 'select');
    this.selectItems(p).forEach(function (text, i) {
      var o = ComponentValues.el('option', '', text);
      o.value = String(i);
      sel.appendChild(o);
    });
    sel.selectedIndex = -1;
    el.appendChild(sel);
  } else if (kind === 'text') {
    var tx = ComponentValues.el('input', 'zm-value-text');
    tx.type = 'text';
    tx.setAttribute('data-act', 'text');
    el.appendChild(tx);
  } else if (kind === 'number') {
    var minus = ComponentValues.el('button', 'zm-value-step', '\u2212');
    minus.type = 'button';
    minus.setAttribute('data-act', 'step');
    minus.setAttribute('data-dir', '-1');
    var nb = ComponentValues.el('input', 'zm-value-number');
    nb.type = 'text';
    nb.setAttribute('inputmode', 'decimal');
    nb.setAttribute('data-act', 'number');
    var plus = ComponentValues.el('button', 'zm-value-step', '+');
    plus.type = 'button';
    plus.setAttribute('data-act', 'step');
    plus.setAttribute('data-dir', '1');
    el.appendChild(minus);
    el.appendChild(nb);
    el.appendChild(ComponentValues.el('span', 'zm-value-unit', this.unitOf(p)));
    el.appendChild(plus);
  } else if (kind === 'zones') {
    rec.zones = [];
    el.appendChild(ComponentValues.el('span', 'zm-zones'));
    var add = ComponentValues.el('button', 'zm-zones-add', this.t(T.add));
    add.type = 'button';
    add.setAttribute('data-act', 'zone-add');
    el.appendChild(add);
  }
  return rec;
};

ComponentValues.focused = function (el) {
  var a = el.ownerDocument.activeElement;
  return !!(a && a !== el.ownerDocument.body && el.contains(a) && /^(INPUT|SELECT|TEXTAREA)$/.test(a.tagName));
};

// Shows a value on a control; a field that has the focus keeps what is being typed.
ComponentValues.prototype.show = function (rec, value) {
  var v = value === undefined || value === null ? '' : String(value);
  rec.last = v;
  var el = rec.el, T = ComponentValues.TEXT;
  if (rec.kind === 'toggle') {
    var on = Number(v) === 1 && v.trim() !== '';
    var b = el.querySelector('.zm-value-toggle');
    b.textContent = this.t(on ? T.on : T.off);
    b.classList.toggle('zm-on', on);
    rec.on = on;
    return;
  }
  if (rec.kind === 'shutter') {
    Array.prototype.forEach.call(el.querySelectorAll('.zm-value-shutter'), function (sb) {
      sb.classList.toggle('zm-on', sb.getAttribute('data-value') === v.trim());
    });
    return;
  }
  if (rec.kind === 'color') {
    var hex = ComponentValues.colorHex(v, this.hsb(rec.component));
    var sw = el.querySelector('.zm-value-swatch');
    sw.style.backgroundColor = hex || '';
    sw.setAttribute('data-color', hex || '');
    return;
  }
  if (ComponentValues.focused(el)) return;
  if (rec.kind === 'select') {
    var sel = el.querySelector('select');
    var i = /^\d+$/.test(v.trim()) ? Number(v) : -1;
    sel.selectedIndex = i < sel.options.length ? i : -1;
    return;
  }
  if (rec.kind === 'text') {
    var tx = el.querySelector('input');
    tx.value = v;
    tx.title = v;
    return;
  }
  if (rec.kind === 'number') {
    var shown = this.numberText(rec, v);
    el.querySelector('.zm-value-number').value = shown.text;
    if (shown.unit !== undefined) el.querySelector('.zm-value-unit').textContent = shown.unit;
    return;
  }
  if (rec.kind === 'zones') this.showZones(rec, v);
};

// What a number control shows of a value: {text, unit (when the value names one)}.
ComponentValues.prototype.numberText = function (rec, v) {
  var c = rec.component, type = c.getType();
  if (type === 'slider') {
    var r = this.numberRange(c), f = Number(v);
    if (v.trim() === '' || !isFinite(f) || r.min === undefined || r.max === undefined) return { text: v };
    return { text: (f * (r.max - r.min) + r.min).toFixed(r.digits) };
  }
  if (type === 'thermostat') {
    var m = /^\s*(-?\d+(?:\.\d+)?)\s+(\S.*?)\s*$/.exec(v);
    if (m) return { text: Number(m[1]).toFixed(2), unit: m[2] };
  }
  return { text: v.trim() };
};

ComponentValues.prototype.hsb = function (c) {
  var h = c.getParamVal('gui/hsb');
  return h === true || h === 'true';
};

// ---- sending -----------------------------------------------------------------------------------

ComponentValues.prototype.send = function (rec, value) {
  var on = this.env.on || {};
  if (on.set) on.set({ uid: rec.uid, kind: rec.kind, type: ComponentValues.TYPES[rec.kind], value: String(value) });
};

// The number to send for a typed or stepped value, or undefined when nothing may be sent.
ComponentValues.prototype.numberToSend = function (rec, n) {
  var c = rec.component, r = this.numberRange(c);
  if (!isFinite(n)) return undefined;
  if (c.getType() === 'slider') {
    if (r.min === undefined || r.max === undefined || !(r.max > r.min)) return undefined;
    n = Math.min(r.max, Math.max(r.min, n));
    return { shown: n, value: (n - r.min) / (r.max - r.min) };
  }
  if (r.min !== undefined && r.max !== undefined && !(r.max > r.min)) return undefined;
  if (r.min !== undefined) n = Math.max(r.min, n);
  if (r.max !== undefined) n = Math.min(r.max, n);
  return { shown: n, value: n };
};

ComponentValues.parseNumber = function (text) {
  var t = String(text === undefined || text === null ? '' : text).trim().replace(',', '.');
  if (!/^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(t)) return NaN;
  return Number(t);
};

ComponentValues.prototype.act = function (target, e) {
  var box = target.closest('.zm-value');
  var rec = box && box.zmValue;
  if (!rec) return;
  var act = target.getAttribute('data-act');
  if (act === 'toggle' && e.type === 'click') this.send(rec, rec.on ? 0 : 1);
  else if (act === 'shutter' && e.type === 'click') this.send(rec, target.getAttribute('data-value'));
  else if (act === 'color' && e.type === 'click') this.pickColor(rec, target);
  else if (act === 'select' && e.type === 'change') {
    if (target.selectedIndex >= 0) this.send(rec, target.selectedIndex);
  } else if (act === 'text' && e.type === 'change') {
    target.title = target.value;
    this.send(rec, target.value);
  } else if (act === 'number' && e.type === 'change') {
    this.sendNumber(rec, ComponentValues.parseNumber(target.value));
  } else if (act === 'step' && e.type === 'click') {
    var input = rec.el.querySelector('.zm-value-number');
    var cur = ComponentValues.parseNumber(input.value);
    var r = this.numberRange(rec.component);
    if (!isFinite(cur)) cur = r.min !== undefined ? r.min : 0;
    var next = cur + Number(target.getAttribute('data-dir')) * r.step;
    this.sendNumber(rec, Number(next.toFixed(10)));
  } else if (act === 'zone-add' && e.type === 'click') this.addZone(rec);
  else if (/^zone-/.test(act)) this.changeZone(rec, target, act, e);
  if (this.popup && this.popup.box.contains(rec.el)) this.refit();
};

ComponentValues.prototype.sendNumber = function (rec, n) {
  var input = rec.el.querySelector('.zm-value-number');
  var out = this.numberToSend(rec, n);
  if (!out) {
    // nothing sent: the field shows the last value again
    input.value = this.numberText(rec, rec.last === undefined ? '' : rec.last).text;
    return;
  }
  var digits = rec.component.getType() === 'slider' ? this.numberRange(rec.component).digits : undefined;
  input.value = digits !== undefined ? out.shown.toFixed(digits) : String(out.shown);
  this.send(rec, out.value);
};

// The colour picker opens on the swatch; a pick sends its uint, the same value twice in a row once.
ComponentValues.prototype.pickColor = function (rec, swatch) {
  var $ = window.jQuery, self = this;
  if (!$.fn.spectrum) return;
  var $in = $(rec.el).children('.zm-value-picker');
  if (!$in.length) {
    $in = $('<input type="text" class="zm-value-picker">').appendTo(rec.el);
    $in.spectrum({
      color: swatch.getAttribute('data-color') || '#000000', preferredFormat: 'rgb', showInput: true,
      showPalette: true, palette: this.env.presets ? this.env.presets() : [],
      chooseText: this.t(ComponentValues.TEXT.apply), cancelText: this.t(ComponentValues.TEXT.cancel),
      change: function (color) {
        if (!color) return;
        var value = ComponentValues.colorValue(color.toRgb(), color.toHsv(), self.hsb(rec.component));
        if (rec.sent === value) return;
        rec.sent = value;
        self.send(rec, value);
      }
    });
  } else if (swatch.getAttribute('data-color')) {
    $in.spectrum('set', swatch.getAttribute('data-color'));
  }
  $in.spectrum('show');
};

// ---- irrigation zones --------------------------------------------------------------------------

ComponentValues.prototype.dayNames = function () {
  var names = this.env.dayNames ? this.env.dayNames() : undefined;
  return Array.isArray(names) && names.length === 7 ? names : ['Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa', 'Su'];
};

ComponentValues.prototype.showZones = function (rec, v) {
  var list;
  try { list = JSON.parse(v); } catch (e) { list = []; }
  rec.zones = Array.isArray(list) ? list.filter(function (z) { return z && typeof z === 'object'; }) : [];
  this.drawZones(rec);
};

ComponentValues.prototype.drawZones = function (rec) {
  var holder = rec.el.querySelector('.zm-zones'), self = this, T = ComponentValues.TEXT;
  holder.textContent = '';
  var valves = this.valves(rec.component), days = this.dayNames();
  rec.zones.forEach(function (z, i) {
    var line = ComponentValues.el('span', 'zm-zone');
    line.setAttribute('data-index', String(i));
    var sel = ComponentValues.el('select', 'zm-zone-valve');
    sel.title = self.t(T.valve);
    sel.setAttribute('data-act', 'zone-valve');
    valves.forEach(function (name, k) {
      var o = ComponentValues.el('option', '', name);
      o.value = String(k);
      sel.appendChild(o);
    });
    var zi = Number(z.zoneSelected);
    sel.selectedIndex = isFinite(zi) && zi >= 0 && zi < valves.length ? zi : -1;
    line.appendChild(sel);
    var mask = Number(z.maskDays);
    days.forEach(function (name, d) {
      var db = ComponentValues.el('button', 'zm-zone-day', name);
      db.type = 'button';
      db.setAttribute('data-act', 'zone-day');
      db.setAttribute('data-day', String(d));
      db.classList.toggle('zm-on', isFinite(mask) && ((mask >> d) & 1) === 1);
      line.appendChild(db);
    });
    var du = ComponentValues.el('input', 'zm-zone-duration');
    du.type = 'text';
    du.title = self.t(T.duration);
    du.value = z.duration === undefined || z.duration === null ? '' : String(z.duration);
    du.setAttribute('data-act', 'zone-duration');
    line.appendChild(du);
    var en = ComponentValues.el('input', 'zm-zone-enabled');
    en.type = 'checkbox';
    en.title = self.t(T.enabled);
    en.checked = z.enabled === true || String(z.enabled).toLowerCase() === 'true';
    en.setAttribute('data-act', 'zone-enabled');
    line.appendChild(en);
    holder.appendChild(line);
  });
};

ComponentValues.prototype.sendZones = function (rec) {
  this.send(rec, JSON.stringify(rec.zones));
};

ComponentValues.prototype.addZone = function (rec) {
  var valves = Math.max(1, this.valves(rec.component).length);
  rec.zones.push({ zoneSelected: rec.zones.length % valves, maskDays: '127', enabled: 'True', duration: '00:10:00' });
  this.drawZones(rec);
  this.sendZones(rec);
};

ComponentValues.prototype.changeZone = function (rec, target, act, e) {
  var line = target.closest('.zm-zone');
  var z = line ? rec.zones[Number(line.getAttribute('data-index'))] : undefined;
  if (!z) return;
  if (act === 'zone-valve' && e.type === 'change') z.zoneSelected = target.selectedIndex;
  else if (act === 'zone-day' && e.type === 'click') {
    var mask = Number(z.maskDays);
    if (!isFinite(mask)) mask = 0;
    mask ^= 1 << Number(target.getAttribute('data-day'));
    z.maskDays = String(mask);
    target.classList.toggle('zm-on');
  } else if (act === 'zone-duration' && e.type === 'change') {
    var d = ComponentValues.duration(target.value);
    if (d === undefined) {
      target.value = z.duration === undefined || z.duration === null ? '' : String(z.duration);
      return;
    }
    z.duration = d;
    target.value = d;
  } else if (act === 'zone-enabled' && e.type === 'change') z.enabled = target.checked ? 'True' : 'False';
  else return;
  this.sendZones(rec);
};

// ---- rows --------------------------------------------------------------------------------------

ComponentValues.prototype.bind = function ($root) {
  var self = this, NS = ComponentValues.NS;
  $root.on('click' + NS + ' change' + NS, '.zm-value [data-act]', function (e) {
    e.stopPropagation();
    self.act(this, e);
  });
  // Enter in a text or number field sends it
  $root.on('keydown' + NS, '.zm-value input[type="text"]', function (e) {
    if (e.key === 'Enter') {
      e.preventDefault();
      e.stopPropagation();
      window.jQuery(this).trigger('change');
    } else if (e.key !== 'Escape' && e.key !== 'Tab') {
      e.stopPropagation();
    }
  });
};

ComponentValues.prototype.register = function (rec, holder) {
  rec.holder = holder;
  var list = this.controls.get(rec.uid);
  if (!list) this.controls.set(rec.uid, list = []);
  list.push(rec);
};

// The controls of a row for its current parts; rebuilt only when the parts change.
ComponentValues.prototype.fill = function (row) {
  var holder = row.querySelector(':scope > .zel-values');
  var c = row.zelNode && row.zelNode.data;
  if (!holder || !c) return [];
  var parts = this.parts(c);
  var key = parts.map(function (p) { return p.id + ':' + ComponentValues.kindOf(p); }).join(',');
  var details = this.details(c);
  var more = details.length > parts.length;
  if (holder.zmParts === key && !!holder.querySelector('.zm-values-more') === more && holder.zmShown) return parts;
  holder.textContent = '';
  holder.zmParts = key;
  holder.zmShown = true;
  var self = this;
  parts.forEach(function (p) {
    var rec = self.control(p, ComponentValues.kindOf(p));
    holder.appendChild(rec.el);
    self.register(rec, holder);
    if (self.values.has(p.id)) {
      self.show(rec, self.values.get(p.id));
      holder.classList.add('zm-live');
    }
  });
  if (more) {
    var b = ComponentValues.el('button', 'zm-values-more');
    b.type = 'button';
    b.title = this.t(ComponentValues.TEXT.more);
    b.setAttribute('aria-label', b.title);
    holder.appendChild(b);
  }
  return parts;
};

ComponentValues.prototype.prune = function () {
  this.controls.forEach(function (list, uid, map) {
    var kept = list.filter(function (r) { return r.el.isConnected; });
    if (kept.length) map.set(uid, kept); else map.delete(uid);
  });
};

ComponentValues.prototype.ask = function (comps, once) {
  var self = this, uids = [];
  comps.forEach(function (p) {
    var uid = String(p.UId);
    if (!/^\d+$/.test(uid) || (once && self.asked.has(p.id)) || uids.indexOf(uid) >= 0) return;
    self.asked.add(p.id);
    uids.push(uid);
  });
  var on = this.env.on || {};
  if (uids.length && on.ask) on.ask(uids);
};

// A value arrived: kept, and shown on every control of the component still in the page.
ComponentValues.prototype.update = function (component, value) {
  if (!component) return;
  var v = value === undefined || value === null ? '' : String(value);
  this.values.set(component.id, v);
  var list = this.controls.get(String(component.UId));
  if (!list) return;
  var self = this, popup = this.popup, inPopup = false;
  list.forEach(function (rec) {
    if (!rec.el.isConnected) return;
    self.show(rec, v);
    if (rec.holder) rec.holder.classList.add('zm-live');
    if (popup && popup.box.contains(rec.el)) inPopup = true;
  });
  if (inPopup) this.refit();
};

// Rows just built: their controls with the values known; on the Components tab, the values never
// asked for.
ComponentValues.prototype.restore = function (rows) {
  if (!this.env.connected || !this.env.connected()) return;
  this.prune();
  var self = this, ask = [], asking = !this.env.asking || this.env.asking();
  Array.prototype.forEach.call(rows || [], function (row) {
    if (!row || !row.classList || !row.classList.contains('zm-row')) return;
    var parts = self.fill(row);
    if (asking) ask = ask.concat(parts);
  });
  if (ask.length) this.ask(ask, true);
};

// Asks for every value a component's row shows.
ComponentValues.prototype.request = function (component) {
  if (!component) return;
  var row = component.HTMLViewReference;
  if (row && row.isConnected) this.fill(row);
  this.ask(this.parts(component), false);
};

// Disconnected: every value forgotten, the controls and the live look gone, the popup closed.
ComponentValues.prototype.hideAll = function () {
  this.closeDetails();
  this.values.clear();
  this.asked.clear();
  this.controls.clear();
  Array.prototype.forEach.call(this.env.element.querySelectorAll('.zel-values'), function (h) {
    h.textContent = '';
    h.classList.remove('zm-live');
    h.zmParts = undefined;
    h.zmShown = false;
  });
};

// ---- details -----------------------------------------------------------------------------------

ComponentValues.prototype.panelLabels = function (type) {
  if (!(type in this.labelCache)) {
    var got;
    try { got = this.env.labels ? this.env.labels(type) : undefined; } catch (e) { got = undefined; }
    this.labelCache[type] = got && typeof got === 'object' ? got : {};
  }
  return this.labelCache[type];
};

ComponentValues.capital = function (text) {
  var s = String(text).trim().replace(/\s*:$/, '');
  return s.charAt(0).toUpperCase() + s.slice(1);
};

// The label of a detail key of a type.
ComponentValues.prototype.label = function (type, key, kind) {
  var T = ComponentValues.TEXT;
  if (key === '') return this.t(kind === 'zones' ? T.zones : kind === 'shutter' || kind === 'toggle' ? T.command : T.value);
  var panel = this.panelLabels(type);
  if (Object.prototype.hasOwnProperty.call(panel, key) && panel[key]) return ComponentValues.capital(this.t(panel[key]));
  if (Object.prototype.hasOwnProperty.call(ComponentValues.LABELS, key)) {
    var l = ComponentValues.LABELS[key];
    return this.t(l[0]) + (l[1] !== undefined ? ' ' + l[1] : '');
  }
  var last = key.slice(key.lastIndexOf('/') + 1);
  var m = /^(.*?)(\d+)$/.exec(last);
  var stem = m ? m[1] : last, number = m ? m[2] : '';
  if (/^K$/.test(stem) && number !== '') return this.t(T.key) + ' ' + number;
  if (/^K[A-Z]$/.test(last)) return this.t(T.key) + ' ' + last.charAt(1);
  // words at capitals, "-" and "_"; single letters and acronyms keep their case
  var words = stem.replace(/([a-z0-9])([A-Z])/g, '$1 $2').split(/[-_\s]+/).filter(Boolean).map(function (w, i) {
    return w.length > 1 && w !== w.toUpperCase() ? w.toLowerCase() : w;
  }).join(' ');
  if (words === '') return number;
  return ComponentValues.capital(this.t(ComponentValues.capital(words))) + (number !== '' ? ' ' + number : '');
};

ComponentValues.prototype.detailKeys = function (c) {
  var type = c.getType(), keys = [];
  var push = function (k) { if (keys.indexOf(k) < 0 && ComponentValues.NOT_DETAILS.indexOf(k) < 0) keys.push(k); };
  (ComponentValues.SLOTS[type] || []).forEach(function (s) { (Array.isArray(s) ? s : [s]).forEach(push); });
  if (Object.prototype.hasOwnProperty.call(ComponentValues.DETAILS, type)) ComponentValues.DETAILS[type].forEach(push);
  var data = c.getData();
  Object.keys(data || {}).forEach(function (k) {
    if (/_uuid$/.test(k)) return;
    if (Object.prototype.hasOwnProperty.call(data, k + '_uuid')) push(k);
  });
  return keys;
};

ComponentValues.composite = function (c) {
  var t = c.getType();
  return Object.prototype.hasOwnProperty.call(ComponentValues.SLOTS, t) || Object.prototype.hasOwnProperty.call(ComponentValues.DETAILS, t);
};

// The rows of a component's details: [{label, component, kind}]; each linked component once, a
// linked composite expanded one level.
ComponentValues.prototype.details = function (c, depth, seen, prefix) {
  depth = depth || 0;
  seen = seen || {};
  var out = [], self = this, type = c.getType();
  if (depth === 0) seen[c.id] = true;
  this.detailKeys(c).forEach(function (key) {
    if (key === '') {
      var kind = ComponentValues.kindOf(c);
      if (kind && depth === 0) out.push({ label: self.label(type, '', kind), component: c, kind: kind });
      return;
    }
    var got = ComponentValues.linkedUids(c.getParamVal(key));
    got.uids.forEach(function (uid, i) {
      var n = self.env.find(uid);
      var p = n && n.data;
      if (!p || seen[p.id]) return;
      seen[p.id] = true;
      var label = self.label(type, key, undefined) + (got.list ? ' ' + (i + 1) : '');
      if (prefix) label = prefix + ' \u203A ' + label;
      out.push({ label: label, component: p, kind: ComponentValues.kindOf(p) });
      if (depth === 0 && ComponentValues.composite(p)) out = out.concat(self.details(p, 1, seen, label));
    });
  });
  return out;
};

ComponentValues.prototype.toggleDetails = function (button) {
  var open = this.popup && this.popup.button === button;
  this.closeDetails();
  if (!open) this.openDetails(button);
};

ComponentValues.prototype.openDetails = function (button) {
  var row = button.closest('.zm-row');
  var c = row && row.zelNode && row.zelNode.data;
  if (!c) return;
  var $ = window.jQuery, self = this, NS = ComponentValues.NS, doc = button.ownerDocument, win = doc.defaultView;
  var box = ComponentValues.el('div', 'zm-values-popup');
  box.setAttribute('role', 'dialog');
  var title = ComponentValues.el('div', 'zm-values-popup-title');
  var name = c.getParamVal('name');
  title.textContent = name === undefined || name === null || name === '' ? String(c.getType()) : String(name);
  box.appendChild(title);
  var list = ComponentValues.el('div', 'zm-values-popup-list');
  box.appendChild(list);
  var rows = this.details(c), ask = [];
  rows.forEach(function (d) {
    var line = ComponentValues.el('div', 'zm-values-detail');
    var label = ComponentValues.el('span', 'zm-values-detail-label', d.label);
    label.title = d.label + ' (' + d.component.UId + ')';
    line.appendChild(label);
    var rec = self.control(d.component, d.kind || 'plain');
    if (!d.kind) rec.el.appendChild(ComponentValues.el('span', 'zm-value-plain'));
    line.appendChild(rec.el);
    self.register(rec, line);
    if (self.values.has(d.component.id)) {
      self.showAny(rec, self.values.get(d.component.id));
      line.classList.add('zm-live');
    }
    list.appendChild(line);
    ask.push(d.component);
  });
  doc.body.appendChild(box);
  this.popup = { box: box, button: button };
  button.classList.add('zm-on');
  this.bind($(box));
  this.place(box, button);
  this.popup.size = { w: box.offsetWidth, h: box.offsetHeight };
  this.ask(ask, false);
  // watchers after the click that opened it
  var later = this.env.later || function (fn) { win.setTimeout(fn, 0); };
  var popup = this.popup;
  later(function () {
    if (self.popup !== popup) return;
    $(doc).on('mousedown' + NS, function (e) {
      if (!box.contains(e.target) && !button.contains(e.target)) self.closeDetails();
    });
    $(doc).on('keydown' + NS, function (e) {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      self.closeDetails();
      if (button.isConnected) button.focus();
    });
    $(win).on('resize' + NS, function () { self.closeDetails(); });
    doc.addEventListener('scroll', popup.scroll = function (e) {
      if (!box.contains(e.target)) self.closeDetails();
    }, true);
  });
};

// A popup row shows any value, as text when the component has no control of its own.
ComponentValues.prototype.showAny = function (rec, value) {
  if (rec.kind === 'plain') {
    rec.last = value;
    rec.el.querySelector('.zm-value-plain').textContent = value;
  } else this.show(rec, value);
};

// Under the button, above when there is more room there; the list 120 to 480 px; 8 px inside.
ComponentValues.prototype.place = function (box, button) {
  var win = box.ownerDocument.defaultView, M = 8;
  var r = button.getBoundingClientRect();
  var below = win.innerHeight - r.bottom - M, above = r.top - M;
  var up = above > below;
  var room = Math.max(120, Math.min(480, (up ? above : below) - 40));
  box.querySelector('.zm-values-popup-list').style.maxHeight = room + 'px';
  var w = box.offsetWidth || 320, h = box.offsetHeight || 160;
  var left = Math.min(Math.max(M, r.right - w), Math.max(M, win.innerWidth - w - M));
  var top = up ? r.top - h - 2 : r.bottom + 2;
  top = Math.max(M, Math.min(top, win.innerHeight - h - M));
  box.style.left = left + 'px';
  box.style.top = top + 'px';
};

// Values drawn after opening (zones, long texts) change the popup's size: placed again at its button.
ComponentValues.prototype.refit = function () {
  var p = this.popup;
  if (!p) return;
  var w = p.box.offsetWidth, h = p.box.offsetHeight;
  if (p.size && p.size.w === w && p.size.h === h) return;
  this.place(p.box, p.button);
  p.size = { w: p.box.offsetWidth, h: p.box.offsetHeight };
};

ComponentValues.prototype.closeDetails = function () {
  var p = this.popup;
  if (!p) return;
  this.popup = undefined;
  var $ = window.jQuery, NS = ComponentValues.NS, doc = p.box.ownerDocument;
  $(doc).off(NS);
  $(doc.defaultView).off(NS);
  if (p.scroll) doc.removeEventListener('scroll', p.scroll, true);
  $(p.box).off(NS).find('.zm-value-picker').each(function () { if ($(this).spectrum) $(this).spectrum('destroy'); });
  $(p.box).remove();
  p.button.classList.remove('zm-on');
  this.prune();
};

ComponentValues.prototype.destroy = function () {
  this.closeDetails();
  var $ = window.jQuery;
  this.$element.off(ComponentValues.NS);
  this.$element.find('.zm-value-picker').each(function () { if ($(this).spectrum) $(this).spectrum('destroy'); });
  this.values.clear();
  this.asked.clear();
  this.controls.clear();
};
