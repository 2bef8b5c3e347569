// Page-wide helpers: the bridge between promise and plain results, the desktop object's parameter
// lists, identifiers, chart settings of value types, box fitting and the password rules.

// Calls fn with the value, or after it when it is a promise: dialog results of the desktop object
// go through here so that a call site works with either form.
function zelMap(maybePromise, fn) {
  if (maybePromise && typeof maybePromise.then === 'function') return maybePromise.then(fn);
  return fn(maybePromise);
}

// Name -> parameter texts of every method of zelDesk, read from the source text.
function getQTFunctions() {
  var out = {};
  var desk = window.zelDesk;
  if (!desk) return out;
  Object.keys(desk).forEach(function (key) {
    var fn = desk[key];
    if (typeof fn !== 'function') return;
    var m = /function\s*([^\s(]+)\s*\(([^)]*)\)/.exec(Function.prototype.toString.call(fn));
    if (!m) return;
    out[m[1].trim()] = m[2].split(',').map(function (p) { return p.trim(); });
  });
  return out;
}

function generateUUID() {
  var d = Date.now();
  if (typeof performance !== 'undefined' && typeof performance.now === 'function') d += performance.now();
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, function (c) {
    var r = (d + Math.random() * 16) % 16 | 0;
    d = Math.floor(d / 16);
    return (c === 'x' ? r : (r & 0x3) | 0x8).toString(16);
  });
}

var ZEL_DATA_TYPE_CHARTS = (function () {
  var t = {};
  function add(chartType, names, extra) {
    Object.keys(names).forEach(function (name) {
      var cfg = { chartType: chartType, unit: names[name] };
      if (extra && extra[name] !== undefined) cfg.decimals = extra[name];
      t[name] = cfg;
    });
  }
  add('number', { 'Number no decimals': '', 'Number 1 decimal': '', 'Number 2 decimals': '',
    'Number 3 decimals': '', 'Counter': '' },
  { 'Number no decimals': 0, 'Number 1 decimal': 1, 'Number 2 decimals': 2, 'Number 3 decimals': 3, 'Counter': 0 });
  add('number', { 'Frequency (Hz)': 'Hz', 'Frequency (kHz)': 'kHz', 'Frequency (MHz)': 'MHz', 'Percent': '%',
    'Relative Humidity': '%', 'Pressure hPa': 'hPa', 'Pressure mBar': 'mBar', 'Pressure Bar': 'Bar',
    'Solar Radiation': 'w/m²', 'Rain Rate': 'ml/hr', 'Weight': 'kg', 'Voltage': 'V', 'Current': 'A',
    'CO2 Level': 'ppm', 'Air Flow': 'm³/h', 'Engine Speed': 'rpm', 'Speed m/s': 'm/s', 'Speed km/h': 'km/h',
    'Angle': '°', 'Length mm': 'mm', 'Length cm': 'cm', 'Length m': 'm', 'Length km': 'km',
    'Power factor': '', 'Luminance': '', 'Ozone Dobson Units': '', 'Volume': '' });
  add('energy', { 'Energy (Wh)': 'Wh', 'Energy (kWh)': 'kWh', 'Energy (MWh)': 'MWh', 'Energy (GWh)': 'GWh',
    'Reactive energy (VARh)': 'VARh', 'Reactive energy (kVARh)': 'kVARh' });
  add('power', { 'Power (W)': 'W', 'Power (kW)': 'kW', 'Power (MW)': 'MW', 'Reactive power (VAR)': 'VAR',
    'Reactive power (kVAR)': 'kVAR' });
  add('temperature', { 'Temperature Integer °C': '°C', 'Temperature Decimal °C': '°C',
    'Temperature Integer °F': '°F', 'Temperature Decimal °F': '°F' },
  { 'Temperature Integer °C': 0, 'Temperature Decimal °C': 2, 'Temperature Integer °F': 0, 'Temperature Decimal °F': 2 });
  return t;
})();

// Chart settings of a value data type: {chartType, unit[, decimals]}.
function getConfigFromDataType(dpt) {
  var cfg = Object.prototype.hasOwnProperty.call(ZEL_DATA_TYPE_CHARTS, dpt) ? ZEL_DATA_TYPE_CHARTS[dpt] : null;
  if (!cfg) return { chartType: '', unit: '' };
  return Object.assign({}, cfg);
}

// Fits width x height into a max x max square, keeping the aspect, centred.
function resizeToMax(width, height, max) {
  var w, h;
  if (width > height) {
    w = max;
    h = height * max / width;
  } else {
    h = max;
    w = width * max / height;
  }
  w = Math.floor(w);
  h = Math.floor(h);
  return { width: w, height: h, x: Math.floor((max - w) / 2), y: Math.floor((max - h) / 2) };
}

// The application preference that switches the password rules off.
function zelIgnorePasswordCheck() {
  var prefs = window.presenter && window.presenter.preferences;
  return !!(prefs && prefs.getApplicationPreference('ignorePasswordCheck'));
}

function tooShortPassword(val) {
  if (zelIgnorePasswordCheck()) return false;
  return !val || String(val).length < 8;
}

var ZEL_COMMON_PASSWORDS = ['password', 'halvec', '12345678', '123456789', '1234567890', '87654321', '987654321',
  '0987654321', 'admin', 'home', 'adminpassword', 'server'];

function tooCommonPassword(val) {
  if (zelIgnorePasswordCheck()) return false;
  var v = String(val === undefined || val === null ? '' : val).toLowerCase();
  return ZEL_COMMON_PASSWORDS.some(function (p) {
    return v === p || (typeof window.md5 === 'function' && v === String(window.md5(p)).toLowerCase());
  });
}

// Development aid: one component of every type of the component library.
function generateAllComponentTypes() {
  var model = window.zelManager;
  var types = [];
  document.querySelectorAll('[zel-manager-component]').forEach(function (el) {
    var t = el.getAttribute('zel-manager-component');
    if (t && types.indexOf(t) < 0) types.push(t);
  });
  var made = {};
  types.forEach(function (t) { made[t] = model.addComponent(undefined, undefined, undefined, t); });
  var dimmer = made.dimmer;
  if (!dimmer) return;
  var first = function (type) { return model.getComponentsByType(type)[0] || model.addComponent(undefined, undefined, undefined, type); };
  var sw = first('switch');
  var sl = first('slider');
  dimmer.data.setParamVal('gui/switch', String(sw.data.UId));
  dimmer.data.setParamVal('gui/switch_uuid', sw.data.UUID);
  dimmer.data.setParamVal('gui/slider', String(sl.data.UId));
  dimmer.data.setParamVal('gui/slider_uuid', sl.data.UUID);
}

var ZEL_SHEET_ASSET_NAMES = { 'ZELIcons': 'zel-icons', 'ZELIcons 2': 'ZELIcons2', 'ZELIcons 3': 'ZELIcons3',
  'Tecno': 'Tecnospa', 'Audio': 'audio' };

// The app-UI asset id of an icon: "icons/<sheet>.png_x-<|x|>_y-<|y|>.png" for a sheet cell,
// "icons/<name>" for a single drawing or animated image.
function zelSpriteIconId(icon) {
  var s = String(icon.iconsPanId !== undefined ? icon.iconsPanId : icon.srcId);
  var n = s.replace(/^icons\//, '').split('/').pop();
  if (n.indexOf('.svg') >= 0) return 'icons/' + n.replace('.svg', '');
  if (/\.(gif|apng|webp)/.test(n)) return 'icons/' + s;
  if (Object.prototype.hasOwnProperty.call(ZEL_SHEET_ASSET_NAMES, s)) s = ZEL_SHEET_ASSET_NAMES[s];
  else if (Object.prototype.hasOwnProperty.call(ZEL_SHEET_ASSET_NAMES, icon.srcId)) s = ZEL_SHEET_ASSET_NAMES[icon.srcId];
  if (!/\.[^./]+$/.test(s)) s += '.png';
  var p = icon.position || {};
  return 'icons/' + s + '_x-' + Math.abs(Number(p.x) || 0) + '_y-' + Math.abs(Number(p.y) || 0) + '.png';
}

// Diagnosis: [UId, type, app sprite id of the first icon, icon ids] per component whose first
// interface element has icons.
function getComponentToWidgetIcons() {
  var out = [];
  window.zelManager.getComponentsRoot().walk(function (n) {
    var c = n.data;
    if (!(c instanceof Component)) return;
    var linked = c.getParamVal('interfacesLinkedUIComponents');
    var element = Array.isArray(linked) ? linked[0] : undefined;
    var icons = element && element.data ? element.data.getParamVal('icons') : undefined;
    if (!Array.isArray(icons) || !icons.length) return;
    out.push([c.UId, c.getType(), zelSpriteIconId(icons[0]),
      icons.map(function (i) { return i.iconsPanId !== undefined ? i.iconsPanId : i.srcId; })]);
  });
  return out;
}
