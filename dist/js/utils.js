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

function zelIgnorePasswordCheck() {
  try {
    return !!window.presenter.preferences.getParameter('ignorePasswordCheck');
  } catch (e) {
    return false;
  }
}

function tooShortPassword(val) {
  if (zelIgnorePasswordCheck()) return false;
  return !val || String(val).length < 8;
}

var ZEL_COMMON_PASSWORDS = ['12345678', '123456789', '1234567890', '87654321', '987654321', '0987654321',
  'password', 'qwertyui', 'iloveyou', 'sunshine', 'football', 'halvec'];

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
  if (!model || typeof model.addComponent !== 'function') return;
  var types = [];
  document.querySelectorAll('[zel-manager-component]').forEach(function (el) {
    var t = el.getAttribute('zel-manager-component');
    if (t && types.indexOf(t) < 0) types.push(t);
  });
  var made = {};
  types.forEach(function (t) { made[t] = model.addComponent(t); });
  var dimmer = made.dimmer;
  if (dimmer && typeof dimmer.setParameter === 'function') {
    var sw = made.switch || model.addComponent('switch');
    var sl = made.slider || model.addComponent('slider');
    dimmer.setParameter('gui/switch', String(sw.UId));
    dimmer.setParameter('gui/switch_uuid', sw.UUID);
    dimmer.setParameter('gui/slider', String(sl.UId));
    dimmer.setParameter('gui/slider_uuid', sl.UUID);
  }
}

// Diagnosis: [UId, type, app sprite id of the first icon, icon ids] per component with interface icons.
function getComponentToWidgetIcons() {
  var model = window.zelManager;
  var out = [];
  if (!model || typeof model.getComponents !== 'function') return out;
  model.getComponents().forEach(function (c) {
    var ui = c.uiElements && c.uiElements[0];
    var icons = ui && ui.icons;
    if (!icons || !icons.length) return;
    out.push([c.UId, c.type, icons[0].pemuSpriteId, icons.map(function (i) { return i.srcId; })]);
  });
  return out;
}
