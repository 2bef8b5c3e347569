// EtsProject: reads a KNX project archive (through the host's archive listing and entry reads) into a
// tree of group ranges and device rows with their data point and component types, loads the import
// rules, and runs the recognition passes that pair command and feedback addresses.
var EtsProject = (function () {
  'use strict';

  var RULES_VERSION = '1.1';
  var GROUP_THRESHOLD = 0.95;
  var NAME_TYPES = [['binary', 'DPST-1-2'], ['switch', 'DPST-1-1'], ['luce', 'DPST-1-1'], ['on/off', 'DPST-1-3']];
  var PRODUCT_TYPES = [['TMD-Display View', 'DPST-18-1']];
  var UNREADABLE = 'Cannot read the project file!';
  var PROTECTED = 'The project is protected by a password: export it from ETS without a password and import it again.';
  // An archive past one of the host's limits, by the limit; {0} is the most the program reads.
  var TOO_LARGE = {
    entries: 'The project file holds more than {0} entries, more than the program reads.',
    total: 'The project file expands to more than {0} MiB, more than the program reads.',
    entry: 'A part of the project file expands to more than {0} MiB, more than the program reads.'
  };
  // Main types by object size in bits, for an object that gives its size and nothing else.
  var SIZE_TYPES = { 1: 1, 4: 3, 8: 5, 16: 9, 32: 14, 112: 16 };

  // Component types of a row: value, label, address slots.
  var TYPES = [
    { value: 'undefined', label: 'Undefined', slots: [] },
    { value: 'switch', label: 'Switch', slots: ['write', 'feedback'] },
    { value: 'pulse', label: 'Pulse', slots: ['write', 'feedback'] },
    { value: 'slider', label: 'Slider', slots: ['write', 'feedback'] },
    { value: 'shutter', label: 'Shutter', slots: ['long-operation/feedback', 'long-operation/write', 'short-operation/feedback', 'short-operation/write'] },
    { value: 'scenario', label: 'Scenario', slots: ['write'] },
    { value: 'thermostat', label: 'Setpoint', slots: ['write', 'feedback'] },
    { value: 'info', label: 'Info', slots: ['feedback'] },
    { value: 'info-color', label: 'Info Color', slots: ['feedback'] },
    { value: 'info-text', label: 'Info Text', slots: ['feedback'] },
    { value: 'tuner', label: 'Tuner', slots: ['write', 'feedback'] },
    { value: 'combo', label: 'Drop down', slots: ['write', 'feedback'] },
    { value: 'rgb-light', label: 'RGB', slots: ['red/write', 'red/feedback', 'green/write', 'green/feedback', 'blue/write', 'blue/feedback'] }
  ];

  // Parts of the component rules lists: [label, command key, feedback key].
  function climaParts() {
    var parts = [['Power', 'Command', 'Feedback'], ['Functionality', 'FunctionalityCommand', 'FunctionalityFeedback']];
    var kinds = [['Working Status', 'WorkingStatus'], ['Mode Thermostat', 'Mode'], ['Mode AC', 'AcMode'],
      ['Fan Speed Steps', 'Fan'], ['Fan Speed Percentage', 'FanPercentage'], ['Fan Mode', 'FanMode'], ['Slat', 'Slat'],
      ['Horizontal Slat', 'HorizontalSlat'], ['Temperature Setpoint', 'TemperatureSetpoint'],
      ['Temperature Info', 'TemperatureInfo'], ['Timed Thermostat', 'TimedThermostat'],
      ['Timed Thermostat Status', 'TimedThermostatStatus']];
    ['Heating', 'Cooling'].forEach(function (mode) {
      kinds.forEach(function (k) { parts.push([mode + ' ' + k[0], mode + k[1] + 'Command', mode + k[1] + 'Feedback']); });
    });
    [['Humidity Setpoint', 'HumiditySetpoint'], ['Humidity Actuator', 'HumidityActuator'], ['Humidity Sensor', 'HumiditySensor'],
      ['CO2 Setpoint', 'CO2Setpoint'], ['CO2 Actuator', 'CO2Actuator'], ['CO2 Sensor', 'CO2Sensor']].forEach(function (k) {
      parts.push([k[0], k[1] + 'Command', k[1] + 'Feedback']);
    });
    return parts;
  }
  var LISTS = [
    { key: 'clima_thermostat_text', name: 'Clima thermostat rules', type: 'clima-thermostat', parts: climaParts(),
      required: ['Functionality', 'Heating Temperature Setpoint', 'Heating Temperature Info', 'Cooling Temperature Setpoint', 'Cooling Temperature Info'] },
    { key: 'shutter_text', name: 'Shutter rules', type: 'shutter', parts: [['Open/Close', 'Command', 'Feedback'],
      ['Stop/Step', 'StopCommand', 'StopFeedback'], ['Percentage', 'PercentageCommand', 'PercentageFeedback'],
      ['Venetians', 'VenetiansCommand', 'VenetiansFeedback'], ['Automatic', 'AutomaticCommand', 'AutomaticFeedback']] },
    { key: 'rgb_light_text', name: 'Rgb light rules', type: 'rgb-light', parts: [['On/Off', 'Command', 'Feedback'],
      ['Red', 'RedCommand', 'RedFeedback'], ['Green', 'GreenCommand', 'GreenFeedback'], ['Blue', 'BlueCommand', 'BlueFeedback'],
      ['RGB', 'RGBCommand', 'RGBFeedback'], ['White', 'WhiteCommand', 'WhiteFeedback'],
      ['Temperature (%)', 'TemperaturePercentageCommand', 'TemperaturePercentageFeedback'],
      ['Temperature (Kelvin)', 'TemperatureKelvinCommand', 'TemperatureKelvinFeedback']] },
    { key: 'white_light_text', name: 'Light rules', type: 'white-light', tag: 'Light', parts: [['On/Off', 'Command', 'Feedback'],
      ['Intensity', 'IntensityCommand', 'IntensityFeedback'],
      ['Temperature (%)', 'TemperaturePercentageCommand', 'TemperaturePercentageFeedback'],
      ['Temperature (Kelvin)', 'TemperatureKelvinCommand', 'TemperatureKelvinFeedback']] },
    { key: 'dimmer_text', name: 'Dimmer rules', type: 'dimmer', tag: 'Light', parts: [['On/Off', 'Command', 'Feedback'],
      ['Percentage', 'PercentageCommand', 'PercentageFeedback']] },
    { key: 'actuator_text', name: 'Actuator rules', type: 'white-light', parts: [['On/Off', 'Command', 'Feedback']] }
  ];
  var LIST_KEYS = ['feedback_text', 'shutter_text', 'rgb_light_text', 'white_light_text', 'actuator_text', 'dimmer_text',
    'clima_thermostat_text', 'ignore_text', 'skip_groups', 'group_rules', 'components_rules'];

  function str(v) { return v === undefined || v === null ? '' : String(v); }
  function upper(v) { return str(v).toUpperCase(); }
  // An error the wizard shows: userText is the dictionary key, userArg what replaces its {0}.
  function fail(text, arg) {
    var e = new Error(arg === undefined ? text : text.replace('{0}', arg));
    e.userText = text;
    if (arg !== undefined) e.userArg = arg;
    return e;
  }

  // ---- addresses and types --------------------------------------------------------------------

  // The three-level form of a 16-bit group address: 5, 3 and 8 bits.
  function address(value) {
    var n = Number(value);
    if (!isFinite(n) || n < 0 || n > 0xFFFF || Math.floor(n) !== n) return '';
    return (n >> 11) + '/' + ((n >> 8) & 7) + '/' + (n & 0xFF);
  }

  function parseAddress(text) {
    var m = /^(\d{1,2})\/(\d)\/(\d{1,3})$/.exec(str(text).trim());
    if (!m) return null;
    var a = [Number(m[1]), Number(m[2]), Number(m[3])];
    return a[0] <= 31 && a[1] <= 7 && a[2] <= 255 ? a : null;
  }

  // "DPST-9-1" -> {main 9, sub 1}; "DPT-5" -> {main 5}.
  function dptNumbers(code) {
    var m = /^DPS?T-(\d+)(?:-(\d+))?$/.exec(str(code).trim().split(/\s+/)[0]);
    if (!m) return null;
    return m[2] === undefined ? { main: Number(m[1]) } : { main: Number(m[1]), sub: Number(m[2]) };
  }

  function componentType(main, sub) {
    switch (main) {
      case 1: return sub === 5 ? 'info-color' : sub === 7 || sub === 8 ? 'shutter' : sub === 22 ? 'scenario' : sub === 100 ? 'combo' : 'switch';
      case 3: return sub === 7 ? 'info' : 'slider';
      case 5: return sub === 10 ? 'info' : 'slider';
      case 7: return sub === 1 || sub === 7 ? 'info' : sub === 5 || sub === 600 ? 'tuner' : 'undefined';
      case 9: return sub === 1 || sub === 7 || sub === 24 ? 'info' : 'thermostat';
      case 13: case 14: case 16: return 'info';
      case 17: case 18: return 'scenario';
      case 20: return 'combo';
      case 232: return sub === 600 ? 'rgb-light' : 'undefined';
      default: return 'undefined';
    }
  }

  // The stored data point text of a code: main, ".", sub; a main type alone gets ".1"; 13.x is "13.1".
  function dptValue(code) {
    var d = dptNumbers(code);
    if (!d) return '';
    if (d.main === 13) return '13.1';
    return d.main + '.' + (d.sub === undefined ? 1 : d.sub);
  }

  function functionalBlock(dpt) {
    var main = Number(str(dpt).split('.')[0]);
    return { 1: '6', 5: '8', 7: '16', 9: 'F16', 20: '8' }[main] || '6';
  }

  function typeInfo(value) {
    for (var i = 0; i < TYPES.length; i++) if (TYPES[i].value === value) return TYPES[i];
    return TYPES[0];
  }

  // ---- XML --------------------------------------------------------------------------------------

  function parseXml(text) {
    text = str(text);
    if (/<!DOCTYPE/i.test(text)) throw fail('XML files with a DOCTYPE are not accepted');
    var doc = new window.DOMParser().parseFromString(text, 'application/xml');
    if (!doc || !doc.documentElement || doc.getElementsByTagName('parsererror').length) return null;
    return doc;
  }

  function all(node, tag) { return node ? Array.prototype.slice.call(node.getElementsByTagName(tag)) : []; }
  function first(node, tag) { return node ? node.getElementsByTagName(tag)[0] : undefined; }
  function attr(el, name) { return el && el.hasAttribute(name) ? el.getAttribute(name) : ''; }
  function kids(el) {
    var out = [];
    for (var c = el.firstChild; c; c = c.nextSibling) if (c.nodeType === 1) out.push(c);
    return out;
  }

  // ---- the archive ------------------------------------------------------------------------------

  // env: {fileList(path) -> text, readFile(path, entry) -> text, refusal(path, entry) -> {limit, most} or null,
  // language}
  function Archive(path, env) {
    this.path = path;
    this.env = env;
    this.entries = str(env.fileList(path)).split('\n').filter(function (l) { return l !== ''; });
    this.docs = {};
  }
  Archive.prototype.has = function (entry) { return this.entries.indexOf(entry) >= 0; };
  // One entry's document, read once; null when missing or not XML.
  Archive.prototype.doc = function (entry) {
    if (Object.prototype.hasOwnProperty.call(this.docs, entry)) return this.docs[entry];
    var d = null;
    if (this.has(entry)) d = parseXml(this.env.readFile(this.path, entry));
    this.docs[entry] = d;
    return d;
  };

  // The error for a missing or unreadable part (entry, or '' for the archive itself): the host's limit when one
  // is the cause, else "Cannot read the project file!".
  Archive.prototype.unreadable = function (entry) {
    var why = this.env.refusal(this.path, entry);
    if (why && Object.prototype.hasOwnProperty.call(TOO_LARGE, why.limit)) return fail(TOO_LARGE[why.limit], String(why.most));
    return fail(UNREADABLE);
  };

  // The master file's data point types: main id -> {main, text, name, size, subs: [{id, code, name, text}]}.
  function masterTypes(doc) {
    var mains = [];
    var byCode = {};
    all(first(doc, 'DatapointTypes'), 'DatapointType').forEach(function (t) {
      var mt = { id: attr(t, 'Id'), name: attr(t, 'Name'), text: attr(t, 'Text'), size: attr(t, 'SizeInBit'), subs: [] };
      var n = dptNumbers(mt.id);
      mt.main = n ? n.main : NaN;
      all(t, 'DatapointSubtype').forEach(function (s) {
        var st = { id: attr(s, 'Id'), name: attr(s, 'Name'), text: attr(s, 'Text'), main: mt };
        mt.subs.push(st);
        byCode[st.id] = st;
      });
      byCode[mt.id] = mt;
      mains.push(mt);
    });
    return { mains: mains, byCode: byCode };
  }

  // Language entries: language -> ref id -> text.
  function translations(doc) {
    var out = {};
    all(first(doc, 'Languages'), 'Language').forEach(function (l) {
      var lang = attr(l, 'Identifier').toLowerCase();
      var map = out[lang] = out[lang] || {};
      all(l, 'TranslationElement').forEach(function (te) {
        var t = first(te, 'Translation');
        if (t) map[attr(te, 'RefId')] = attr(t, 'Text');
      });
    });
    return out;
  }

  // Manufacturer data, each file read once: products, programs and communication objects.
  function Manufacturers(archive) {
    this.archive = archive;
    this.hardware = {};
    this.programs = {};
  }
  Manufacturers.prototype.folder = function (ref) { return str(ref).split('_')[0]; };
  Manufacturers.prototype.products = function (ref) {
    var folder = this.folder(ref);
    if (this.hardware[folder]) return this.hardware[folder];
    var out = { products: {}, programs: {} };
    var doc = this.archive.doc(folder + '/Hardware.xml');
    all(doc, 'Product').forEach(function (p) { out.products[attr(p, 'Id')] = attr(p, 'Text'); });
    all(doc, 'Hardware2Program').forEach(function (h) {
      var a = first(h, 'ApplicationProgramRef');
      if (a) out.programs[attr(h, 'Id')] = attr(a, 'RefId');
    });
    this.hardware[folder] = out;
    return out;
  };
  Manufacturers.prototype.objects = function (programRef) {
    if (this.programs[programRef]) return this.programs[programRef];
    var out = {};
    var doc = programRef ? this.archive.doc(this.folder(programRef) + '/' + programRef + '.xml') : null;
    all(first(doc, 'ComObjectTable'), 'ComObject').forEach(function (o) {
      var m = /_O-(\d+)$/.exec(attr(o, 'Id'));
      if (m) out[m[1]] = { name: attr(o, 'Name'), text: attr(o, 'Text'), dpt: attr(o, 'DatapointType'),
        functionText: attr(o, 'FunctionText'), size: attr(o, 'ObjectSize') };
    });
    this.programs[programRef] = out;
    return out;
  };

  // ---- reading ------------------------------------------------------------------------------------

  // "1 Bit", "4 Bit", "1 Byte", "2 Bytes" -> bits; NaN for anything else.
  function sizeBits(text) {
    var m = /^(\d+)\s*(bits?|bytes?)$/i.exec(str(text).trim());
    if (!m) return NaN;
    return Number(m[1]) * (/^bit/i.test(m[2]) ? 1 : 8);
  }

  function gaPart(id) {
    var i = str(id).indexOf('GA');
    return i >= 0 ? str(id).slice(i) : str(id);
  }

  function compareStart(a, b) {
    var x = a.rangeStart, y = b.rangeStart;
    var nx = Number(x), ny = Number(y);
    if (x !== '' && y !== '' && isFinite(nx) && isFinite(ny)) return nx - ny;
    return x < y ? -1 : x > y ? 1 : 0;
  }

  // Reads the archive: {id, name, tree, untyped}. Throws an error with `userText` "Cannot read the
  // project file!" when the project description or the group ranges are missing.
  function read(path, env) {
    var archive = new Archive(path, env);
    var firstEntry = archive.entries.filter(function (e) { return e.indexOf('/0.xml') >= 0; })[0];
    // a project protected by a password keeps its folder as an encrypted archive of its own
    if (!firstEntry && archive.entries.some(function (e) { return /^P-[0-9A-Za-z]+\.zip$/.test(e); })) throw fail(PROTECTED);
    if (!firstEntry) throw archive.unreadable('');
    var folder = firstEntry.slice(0, firstEntry.indexOf('/0.xml'));
    var pname = folder + '/project.xml';
    var pdoc = archive.doc(pname);
    if (!first(pdoc, 'Project') && archive.has(folder + '/Project.xml')) pdoc = archive.doc(pname = folder + '/Project.xml');
    var project = first(pdoc, 'Project');
    if (!project) throw archive.unreadable(pname);
    var info = first(pdoc, 'ProjectInformation');
    var install = archive.doc(folder + '/0.xml');
    var ranges = first(install, 'GroupRanges');
    if (!ranges) throw archive.unreadable(folder + '/0.xml');
    var master = archive.doc('knx_master.xml');
    var types = masterTypes(master);
    var langs = translations(master);
    var maker = new Manufacturers(archive);
    var language = str(env.language || 'en').toLowerCase();

    // index: group address part -> linked objects
    var links = {};
    all(first(install, 'Topology'), 'DeviceInstance').forEach(function (d) {
      var device = { id: attr(d, 'Id'), name: attr(d, 'Name'), product: attr(d, 'ProductRefId'),
        program: attr(d, 'Hardware2ProgramRefId') };
      all(d, 'ComObjectInstanceRef').forEach(function (c) {
        var gas = str(attr(c, 'Links')).split(/\s+/).filter(Boolean);
        all(c, 'Send').concat(all(c, 'Receive')).forEach(function (s) {
          var g = gaPart(attr(s, 'GroupAddressRefId'));
          if (g && gas.indexOf(g) < 0) gas.push(g);
        });
        var ref = { device: device, refId: attr(c, 'RefId'), description: attr(c, 'Description'), links: gas };
        gas.forEach(function (g) { (links[g] = links[g] || []).push(ref); });
      });
    });

    var untyped = 0;
    function objectOf(ref) {
      var hw = maker.products(ref.device.product || ref.device.program);
      var programRef = hw.programs[ref.device.program] || '';
      var m = /O-(\d+)/.exec(ref.refId);
      var obj = m ? maker.objects(programRef)[m[1]] : undefined;
      return { obj: obj, product: hw.products[ref.device.product] || '' };
    }

    function deviceRow(ga) {
      var row = { description: attr(ga, 'Name').trim(), id: attr(ga, 'Id'), ga: gaPart(attr(ga, 'Id')) };
      row.address = row.write_addr = address(attr(ga, 'Address'));
      row.feedback_addr = '';
      var own = attr(ga, 'DatapointType').trim().split(/\s+/)[0];
      var found = null, size = '', objText = '', fnText = '', product = '';
      row.ga_links = [];
      (links[row.ga] || []).forEach(function (ref) {
        var o = objectOf(ref);
        if (ref.links.length > 1) {
          ref.links.forEach(function (g) {
            if (g !== row.ga) row.ga_links.push({ ga: g, product: ref.device.product, program: ref.device.program });
          });
        }
        if (o.obj) {
          size = o.obj.size || size;
          objText = [o.obj.text, o.obj.name, o.obj.functionText].join(' ');
          fnText = o.obj.functionText || fnText;
          if (dptNumbers(o.obj.dpt)) found = types.byCode[o.obj.dpt.split(/\s+/)[0]] || { id: o.obj.dpt.split(/\s+/)[0] };
        }
        if (o.product) product = o.product;
      });
      // the address's own subtype ("DPST-main-sub"); a main type alone waits for the later steps
      if (!found && /^DPST-/.test(own) && types.byCode[own] && types.byCode[own].main && types.byCode[own].main.subs) {
        found = types.byCode[own];
      }
      if (!found && size && objText) {
        var sizeText = size.toLowerCase().replace(/ /g, '-');
        var hay = objText.toLowerCase();
        types.mains.some(function (mt) {
          if (mt.text.toLowerCase().indexOf(sizeText) < 0) return false;
          found = mt.subs.filter(function (s) {
            var n = s.name.replace(/^DPT_/, '').toLowerCase();
            return (s.text && hay.indexOf(s.text.toLowerCase()) >= 0) || (n && hay.indexOf(n) >= 0);
          })[0] || null;
          return !!found;
        });
      }
      if (!found && product) {
        PRODUCT_TYPES.some(function (p) {
          if (product.indexOf(p[0]) >= 0) found = types.byCode[p[1]] || { id: p[1] };
          return !!found;
        });
      }
      if (!found) {
        var lower = row.description.toLowerCase();
        NAME_TYPES.some(function (n) {
          if (lower.indexOf(n[0]) >= 0) found = types.byCode[n[1]] || { id: n[1] };
          return !!found;
        });
      }
      if (!found && own && types.byCode[own]) found = types.byCode[own];
      // nothing but the object's size: the main type of that size
      if (!found && SIZE_TYPES[sizeBits(size)]) {
        var code = 'DPT-' + SIZE_TYPES[sizeBits(size)];
        found = types.byCode[code] || { id: code };
      }
      var nums = found ? dptNumbers(found.id) : null;
      var mainType = found ? (found.main && found.main.subs ? found.main : found.subs ? found : null) : null;
      row.dpt_code = found ? found.id : '';
      row.dpt_text = found ? str(found.text) : '';
      row.bits = size || (mainType ? mainType.size : '');
      if (found && found.name !== undefined) {
        row['function'] = [found.text, found.name, found.id, mainType ? mainType.size : ''].filter(Boolean).join('\n');
      }
      if (!row['function']) {
        var tr = langs[language] || {};
        row['function'] = fnText && tr[fnText] !== undefined ? tr[fnText] : fnText || product;
      }
      row.component_type = nums ? componentType(nums.main, nums.sub) : 'undefined';
      if (!nums) untyped++;
      if (row.component_type === 'info' || row.component_type === 'info-color') row.feedback_addr = row.address;
      row.isPaired = false;
      row.toDelete = false;
      row.customType = '';
      row.customAddresses = '';
      row.previousDescription = '';
      row.tags = '';
      return row;
    }

    function range(el) {
      var node = { text: attr(el, 'Name'), rangeStart: attr(el, 'RangeStart'), rangeEnd: attr(el, 'RangeEnd'),
        id: attr(el, 'Id'), type: 'group' };
      var children = kids(el);
      var ranges = children.filter(function (c) { return c.localName === 'GroupRange'; });
      var addresses = children.filter(function (c) { return c.localName === 'GroupAddress'; });
      if (ranges.length) node.items = ranges.map(range).sort(compareStart);
      // addresses beside sub-ranges (a free-style project) stay in their range
      if (addresses.length || !ranges.length) node.devices = addresses.map(deviceRow);
      return node;
    }

    var tree = { text: attr(info, 'Name') || attr(project, 'Name'), type: 'group',
      items: kids(ranges).filter(function (c) { return c.localName === 'GroupRange'; }).map(range).sort(compareStart) };
    if (untyped) console.warn('ETS import: ' + untyped + ' group addresses without a data point type');
    return { id: attr(project, 'Id'), name: tree.text, tree: tree, untyped: untyped };
  }

  // ---- tree walking -----------------------------------------------------------------------------

  function eachRange(node, visit, parents) {
    parents = parents || [];
    (node.items || []).forEach(function (r) {
      visit(r, parents);
      eachRange(r, visit, parents.concat([r]));
    });
  }

  // Every device row of the tree, in order.
  function devices(tree) {
    var out = [];
    (function walk(n) {
      (n.devices || []).forEach(function (d) { out.push(d); });
      (n.items || []).forEach(walk);
    })(tree);
    return out;
  }

  function clone(tree) { return JSON.parse(JSON.stringify(tree)); }

  // ---- rules ----------------------------------------------------------------------------------

  function versionAtLeast(v, want) {
    var a = str(v).split('.').map(Number), b = want.split('.').map(Number);
    for (var i = 0; i < Math.max(a.length, b.length); i++) {
      var x = a[i] || 0, y = b[i] || 0;
      if (!isFinite(x)) return false;
      if (x !== y) return x > y;
    }
    return true;
  }

  // Rules of at least version 1.1, else the defaults (their version set to 1.1); lists made present.
  function rules(loaded, defaults) {
    var ok = !!loaded && typeof loaded === 'object' && !Array.isArray(loaded) && loaded.version !== undefined &&
      versionAtLeast(loaded.version, RULES_VERSION);
    var r = JSON.parse(JSON.stringify(ok ? loaded : defaults || {}));
    if (!ok) r.version = RULES_VERSION;
    LIST_KEYS.forEach(function (k) { if (!Array.isArray(r[k])) r[k] = []; });
    r.sync_names = false;
    return r;
  }

  // ---- word matching ------------------------------------------------------------------------------

  // The name without the word, or null. Names of template groups never match.
  function matchWord(name, word, templates) {
    name = str(name);
    word = str(word);
    if (!word) return null;
    var N = name.toUpperCase(), W = word.toUpperCase();
    if ((templates || []).some(function (t) { return t && N.indexOf(t) >= 0; })) return null;
    if (N === W) return name;
    var forms = [' ' + W, ' ' + W + ' ', W + ' '];
    if (/^\s|\s$/.test(W)) forms.push(W);
    var single = !/\s/.test(W);
    var words = N.split(/\s+/);
    for (var i = 0; i < forms.length; i++) {
      var at = N.indexOf(forms[i]);
      if (at < 0) continue;
      if (single && words.indexOf(W) < 0) continue;
      return (name.slice(0, at) + ' ' + name.slice(at + forms[i].length)).replace(/\s+/g, ' ').trim();
    }
    return null;
  }

  // Whether `name` holds `part` as a whole word sequence (any case).
  function hasWords(name, part) {
    var n = ' ' + upper(name).replace(/\s+/g, ' ').trim() + ' ';
    var p = upper(part).replace(/\s+/g, ' ').trim();
    return p !== '' && n.indexOf(' ' + p + ' ') >= 0;
  }

  function same(a, b) { return upper(a).replace(/\s+/g, ' ').trim() === upper(b).replace(/\s+/g, ' ').trim(); }
  function missing(v) { return str(v).trim().length <= 2; }

  // ---- feedback words pass ----------------------------------------------------------------------

  // opts: {words (recognition by words), templates (upper-case template names)}
  function feedbackPass(tree, rulesDoc, opts) {
    opts = opts || {};
    var templates = opts.templates || [];
    var list = devices(tree);
    var ticked = (rulesDoc.feedback_text || []).filter(function (r) { return r && r.ticked !== false && (r.Text || r.Command); })
      .slice().sort(function (a, b) { return (str(a.Command) + str(a.Text)).length - (str(b.Command) + str(b.Text)).length; });
    if (opts.words) {
      ticked.forEach(function (rule) {
        var word = rule.Text || rule.Command, other = rule.Text ? rule.Command : '';
        list.forEach(function (d) {
          if (d.isPaired || d.toDelete) return;
          var rest = matchWord(d.description, word, templates);
          if (rest === null) return;
          var partner = list.filter(function (p) {
            if (p === d || p.isPaired || p.toDelete) return false;
            var pr = other ? matchWord(p.description, other, templates) : p.description;
            return pr !== null && same(pr, rest);
          })[0];
          if (!partner) return;
          d.previousDescription = d.description;
          d.description = rest;
          d.feedback_addr = d.address;
          d.write_addr = partner.address;
          if (partner.component_type !== 'undefined') {
            d.component_type = partner.component_type;
            d.dpt_code = partner.dpt_code;
            d.dpt_text = partner.dpt_text;
            d['function'] = partner['function'];
            d.bits = partner.bits;
          }
          d.isPaired = partner.isPaired = true;
          partner.toDelete = true;
        });
      });
      var flat = list.filter(function (d) { return !d.isPaired && !d.toDelete; });
      ticked.forEach(function (rule) {
        flat.forEach(function (d) {
          if (d.toDelete) return;
          var rest = matchWord(d.description, rule.Text || rule.Command, templates);
          if (rest === null || rest === d.description) return;
          var target = flat.filter(function (o) {
            return o !== d && !o.toDelete && !templates.some(function (t) { return upper(o.description).indexOf(t) >= 0; }) &&
              hasWords(o.description, rest);
          })[0];
          if (!target) return;
          if (missing(target.feedback_addr)) target.feedback_addr = d.address;
          if (missing(target.write_addr)) target.write_addr = d.write_addr;
          target.previousDescription = target.description;
          target.description = rest;
          target.isPaired = true;
          d.toDelete = true;
        });
      });
      removeFeedbackRanges(tree, ticked, templates);
    } else {
      list.forEach(function (d) {
        if (d.isPaired || d.toDelete || d.component_type === 'undefined') return;
        d.ga_links.some(function (l) {
          var holder = list.filter(function (o) { return o !== d && !o.toDelete && o.ga === l.ga; })[0];
          if (!holder) return false;
          d.feedback_addr = holder.write_addr;
          holder.toDelete = true;
          return true;
        });
      });
    }
    dropDeleted(tree);
  }

  function removeFeedbackRanges(tree, ticked, templates) {
    var all = [];
    eachRange(tree, function (r, parents) { all.push({ range: r, parent: parents[parents.length - 1] || tree }); });
    all.forEach(function (fb) {
      var hit = ticked.some(function (rule) { return rule.Text && same(fb.range.text, rule.Text) && matchWord(fb.range.text, rule.Text, templates) !== null; });
      if (!hit) return;
      var names = (fb.range.devices || []).map(function (d) { return upper(d.description); });
      all.forEach(function (o) {
        if (o === fb || !o.range.devices || !names.length) return;
        var mine = o.range.devices.map(function (d) { return upper(d.description); });
        var found = names.filter(function (n) { return mine.indexOf(n) >= 0; }).length;
        if (found / names.length < GROUP_THRESHOLD) return;
        o.range.devices.forEach(function (d) {
          var twin = fb.range.devices.filter(function (f) { return same(f.description, d.description); })[0];
          if (twin) d.feedback_addr = twin.write_addr;
        });
      });
      fb.parent.items = fb.parent.items.filter(function (r) { return r !== fb.range; });
    });
  }

  function dropDeleted(tree) {
    (function walk(n) {
      if (n.devices) n.devices = n.devices.filter(function (d) { return !d.toDelete; });
      (n.items || []).forEach(walk);
    })(tree);
  }

  // Empty address slots of a row's type filled from its own addresses.
  function fillSlots(d) {
    var t = typeInfo(d.component_type);
    var fbOnly = t.slots.length === 1 && t.slots[0] === 'feedback';
    var wrOnly = t.slots.length === 1 && t.slots[0] === 'write';
    if (fbOnly && missing(d.feedback_addr)) d.feedback_addr = d.address;
    if (wrOnly && missing(d.write_addr)) d.write_addr = d.address;
    if (d.component_type === 'shutter') {
      if (missing(d['long-operation/write_addr'])) d['long-operation/write_addr'] = d.write_addr || '//';
      if (missing(d['long-operation/feedback_addr'])) d['long-operation/feedback_addr'] = d.feedback_addr || '//';
    }
  }

  // ---- component rules pass ---------------------------------------------------------------------

  function score(cand, name, wr, fb) {
    var c = upper(cand.description).replace(/\s+/g, ' ').trim();
    var left = function (parts) {
      var s = ' ' + c + ' ';
      parts.forEach(function (p) { if (p) s = s.replace(' ' + upper(p) + ' ', ' '); });
      return s.replace(/\s+/g, ' ').trim();
    };
    if (wr && fb && hasWords(c, wr) && hasWords(c, fb) && hasWords(c, name) && left([name, wr, fb]) === '') {
      return 1000000 + wr.length + fb.length + name.length;
    }
    if (wr && fb && hasWords(c, name) && hasWords(c, fb) && hasWords(c, wr)) return 10000 + wr.length + fb.length + name.length;
    if (fb && hasWords(c, fb) && hasWords(c, name)) return 100 + left([name, fb]).length;
    return -1;
  }

  function componentRulesPass(tree, rulesDoc, opts) {
    opts = opts || {};
    var templates = opts.templates || [];
    var list = devices(tree);
    LISTS.forEach(function (spec) {
      var words = (rulesDoc[spec.key] || [])[0];
      if (!words || typeof words !== 'object') return;
      var parts = spec.parts.map(function (p) {
        var wr = str(words[p[1]]).trim(), fb = str(words[p[2]]).trim();
        return { label: p[0], key: p[1], wr: wr, fb: fb, filter: wr || fb, inverted: !wr };
      }).filter(function (p) { return p.filter; }).sort(function (a, b) { return b.filter.length - a.filter.length; });
      if (!parts.length) return;
      list.forEach(function (d) {
        if (d.isPaired || d.toDelete) return;
        parts.some(function (part) {
          var name = matchWord(d.description, part.filter, templates);
          if (name === null || name === d.description) return false;
          var cands = list.filter(function (o) { return o !== d && !o.isPaired && !o.toDelete && hasWords(o.description, name); })
            .sort(function (a, b) { return a.description.length - b.description.length; });
          var used = [d];
          var found = {};
          function partner(p, cmd) {
            var best = null, bestScore = -1;
            cands.forEach(function (c) {
              if (used.indexOf(c) >= 0 || c === cmd) return;
              var s = score(c, name, p.wr, p.fb);
              if (s > bestScore) { best = c; bestScore = s; }
            });
            return best;
          }
          var fbOfD = part.inverted ? null : (part.fb ? partner(part, d) : null);
          if (fbOfD) used.push(fbOfD);
          found[part.label] = part.inverted ? { wr: '', fb: d.address, id: d.id, description: d.description }
            : { wr: d.address, fb: fbOfD ? fbOfD.address : '', id: d.id, description: d.description };
          parts.forEach(function (p) {
            if (p === part) return;
            var cmd = cands.filter(function (c) {
              if (used.indexOf(c) >= 0) return false;
              var rest = matchWord(c.description, p.filter, templates);
              return rest !== null && same(rest, name);
            })[0];
            if (!cmd) return;
            used.push(cmd);
            var f = p.inverted ? null : (p.fb ? partner(p, cmd) : null);
            if (f) used.push(f);
            found[p.label] = p.inverted ? { wr: '', fb: cmd.address, id: cmd.id, description: cmd.description }
              : { wr: cmd.address, fb: f ? f.address : '', id: cmd.id, description: cmd.description };
          });
          if (!valid(spec, found)) return false;
          used.forEach(function (u) { u.isPaired = true; if (u !== d) u.toDelete = true; });
          d.previousDescription = d.description;
          d.description = name;
          d.customType = spec.type;
          d.customAddresses = found;
          if (spec.tag) d.tags = spec.tag;
          return true;
        });
      });
    });
    dropDeleted(tree);
  }

  function valid(spec, found) {
    var has = function (l) { return !!found[l]; };
    var count = Object.keys(found).length;
    if (spec.key === 'clima_thermostat_text') {
      return count >= 2 && (has('Power') || has('Heating Temperature Setpoint') || has('Cooling Temperature Setpoint') ||
        has('Heating Temperature Info') || has('Cooling Temperature Info'));
    }
    if (spec.key === 'rgb_light_text') return has('On/Off') && (has('Red') || has('Green') || has('Blue') || has('RGB'));
    return true;
  }

  // ---- filters ------------------------------------------------------------------------------------

  // The tree as the wizard shows it: skipped ranges and ignored or deleted devices left out.
  function filtered(tree, rulesDoc) {
    var skip = (rulesDoc.skip_groups || []).filter(function (s) { return s && s.ticked !== false; })
      .map(function (s) { return upper(typeof s === 'object' ? s.text : s); }).filter(Boolean);
    var ignore = (rulesDoc.ignore_text || []).filter(function (s) { return s && s.ticked !== false; })
      .map(function (s) { return upper(typeof s === 'object' ? s.text : s); }).filter(Boolean);
    var out = clone(tree);
    (function walk(n) {
      if (n.items) {
        n.items = n.items.filter(function (r) {
          var t = upper(r.text);
          return !skip.some(function (s) { return t === s || t.indexOf(s) >= 0; });
        });
        n.items.forEach(walk);
      }
      if (n.devices) {
        n.devices = n.devices.filter(function (d) {
          var t = upper(d.description);
          return !d.toDelete && !ignore.some(function (s) { return t.indexOf(s) >= 0; });
        });
      }
    })(out);
    return out;
  }

  return {
    RULES_VERSION: RULES_VERSION, TYPES: TYPES, LISTS: LISTS, UNREADABLE: UNREADABLE, PROTECTED: PROTECTED, TOO_LARGE: TOO_LARGE,
    address: address, parseAddress: parseAddress, dptNumbers: dptNumbers, dptValue: dptValue,
    componentType: componentType, functionalBlock: functionalBlock, typeInfo: typeInfo, parseXml: parseXml,
    read: read, devices: devices, eachRange: eachRange, clone: clone, rules: rules, matchWord: matchWord,
    hasWords: hasWords, feedbackPass: feedbackPass, componentRulesPass: componentRulesPass, fillSlots: fillSlots,
    filtered: filtered
  };
})();
