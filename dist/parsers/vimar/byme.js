// By-me plant import: reads the web server's plant database (XML) and creates, per configurator,
// the automation, clima, power, media and scenario groups with the By-me devices on the "vimar"
// gateway and the KNX devices on the "knx" gateway, optional KNX twins for virtual feedbacks and a
// tab-separated reference file of the group addresses.
if (typeof window.Importer === 'undefined') {
  jQuery.ajax({ url: './parsers/common/Importer.js', dataType: 'script', async: false, cache: false });
}
var BYME_NAME = 'Import VIMAR By Me';
var BYME_VERSION = 'v.2.3.0';

// Families by device type code: the parts each device gives (component type, name suffix, data
// point type of the file, KNX data point type) and whether it lives on the KNX gateway.
var BYME_FAMILIES = (function () {
  var sw = { type: 'switch', suffix: '', dpt: 'DPTSwitch', knx: '1.001' };
  var onOff = { type: 'switch', suffix: 'On-Off', dpt: 'DPTSwitch', knx: '1.001' };
  var level = { type: 'slider', suffix: 'Intensity', dpt: 'DPTDimming', knx: '5.001' };
  var shutter = { type: 'shutter', suffix: '', dpt: 'DPTShutter', knx: '1.008' };
  var position = { type: 'slider', suffix: 'Position', dpt: 'DPTShutterPosition', knx: '5.001' };
  var rgb = { type: 'rgb-light', suffix: '', dpt: 'DPTColor', knx: '232.600' };
  var temp = { type: 'info', suffix: 'Ambient Temperature', dpt: 'DPTTemperature', knx: '9.001' };
  var setpoint = { type: 'thermostat', suffix: 'Setpoint', dpt: 'DPTSetpoint', knx: '9.001' };
  var mode = { type: 'info', suffix: 'Mode', dpt: 'DPTHvacMode', knx: '20.102' };
  var valve = { type: 'info-color', suffix: 'Valve', dpt: 'DPTValve', knx: '1.001' };
  var power = { type: 'info', suffix: 'Active Power', dpt: 'DPTActivePower', knx: '9.024' };
  var volume = { type: 'slider', suffix: 'Volume', dpt: 'DPTVolume', knx: '5.001' };
  var families = [
    { codes: ['60', '64'], group: 'Switches', knx: true, trigger: true, parts: [sw] },
    { codes: ['61', '65', '68', '69', '6B', '73', '82', '85', '91'], group: 'Switches', parts: [sw] },
    { codes: ['63', '6F', '7B', '87', 'A1', 'A2', 'A3'], group: 'Sliders', parts: [onOff, level] },
    { codes: ['62', '75', '86'], group: 'Shutters', parts: [shutter] },
    { codes: ['AA'], group: 'Sliders', knx: true, parts: [onOff, level] },
    { codes: ['A8', 'A9'], group: 'Rgb', knx: true, parts: [rgb] },
    { codes: ['AB', 'BE', 'C0', 'C1', 'C2', 'C9', 'CA'], group: 'Shutters', knx: true, parts: [onOff, level, shutter, position] },
    { codes: ['B4'], group: 'Switches', knx: true, parts: [sw, { type: 'info-color', suffix: 'Alarm', dpt: 'DPTAlarm', knx: '1.005' }] },
    { codes: ['6E', 'B0', 'B1'], group: 'Power', parts: [power] },
    { codes: ['6C', '90', 'BA', 'BB', 'BC'], group: 'Clima', parts: [temp, setpoint, mode, valve] },
    { codes: ['66'], group: 'Clima', application: '1', parts: [valve] },
    { codes: ['66'], group: 'Switches', parts: [sw] },
    { codes: ['99', '9D'], group: 'Media', parts: [onOff, volume] }
  ];
  return families;
})();

var BYME_MAIN_GROUPS = { Switches: 'Automation', Sliders: 'Automation', Shutters: 'Automation', Rgb: 'Automation',
  Clima: 'Clima', Power: 'Power', Media: 'Media' };

function bymeFamily(code, application) {
  code = String(code || '').toUpperCase().replace(/^0X/, '').replace(/^0+(?=..)/, '');
  for (var i = 0; i < BYME_FAMILIES.length; i++) {
    var f = BYME_FAMILIES[i];
    if (f.codes.indexOf(code) >= 0 && (!f.application || f.application === String(application))) return f;
  }
  return undefined;
}

function bymeHex(text) {
  var t = String(text === undefined || text === null ? '' : text).trim().replace(/^0x/i, '');
  return /^[0-9a-f]{1,4}$/i.test(t) ? parseInt(t, 16) : NaN;
}

// A 16-bit By-me group address as a KNX group address, and a physical address as a KNX one.
function bymeGroupAddress(n) { return (n >> 11 & 0x1F) + '/' + (n >> 8 & 0x07) + '/' + (n & 0xFF); }
function bymePhysicalAddress(n) { return (n >> 12 & 0x0F) + '.' + (n >> 8 & 0x0F) + '.' + (n & 0xFF); }

// "a/b/c" as a number, or NaN outside 0/0/0 - 31/7/255.
function bymeParseGroupAddress(text) {
  var m = /^\s*(\d{1,2})\/(\d)\/(\d{1,3})\s*$/.exec(String(text || ''));
  if (!m) return NaN;
  var a = +m[1], b = +m[2], c = +m[3];
  return a > 31 || b > 7 || c > 255 ? NaN : (a << 11) | (b << 8) | c;
}

// The value a scenario address gives: local ones less the configurator's offset, global ones less 32.
function bymeSceneValue(address, applicationId, offset) {
  if (address === 0x7FFE) return 1;
  return String(applicationId) === '5' ? address - offset : address - 32;
}

function bymeText(v) { return String(v === undefined || v === null ? '' : v).replace(/[\t\r\n]+/g, ' '); }

function bymeChildren(el, name) {
  return Array.prototype.filter.call(el.childNodes, function (c) { return c.nodeType === 1 && c.nodeName === name; });
}

// The plant read from its text: configurators with their indexes; throws the user's messages.
function bymeRead(text) {
  if (!String(text || '').trim()) throw new Error(Importer.translate('Empty or invalid Vimar By-Me xml file'));
  var doc;
  try {
    doc = Importer.parseXml(String(text));
  } catch (e) {
    throw new Error(Importer.translate('Empty or invalid Vimar By-Me xml file') + (/DOCTYPE/.test(e.message) ? ': ' + e.message : ''));
  }
  var root = doc.documentElement;
  if (root.nodeName !== 'plant') throw new Error(Importer.translate('Invalid Xml File, main node plant not found.'));
  var configurators = bymeChildren(root, 'configurator');
  if (!configurators.length) throw new Error(Importer.translate('configurator node not found'));
  var warnings = [];
  var out = configurators.map(function (c) {
    var address = String(c.getAttribute('address') || '').toUpperCase();
    var offset = bymeHex(c.getAttribute('offset'));
    var indexes = [];
    bymeChildren(c, 'application').forEach(function (a) {
      var appId = String(a.getAttribute('id'));
      bymeChildren(a, 'index').forEach(function (ix) {
        var dpts = {}, lowest = NaN;
        bymeChildren(ix, 'datapointtypes').forEach(function (list) {
          bymeChildren(list, 'datapointtype').forEach(function (d) {
            var addrs = bymeChildren(d, 'groupobject').map(function (g) { return bymeHex(g.getAttribute('address')); })
              .filter(function (n) { return !isNaN(n); });
            if (!addrs.length) return;
            var key = String(d.getAttribute('type'));
            dpts[key] = (dpts[key] || []).concat(addrs);
            addrs.forEach(function (n) { if (isNaN(lowest) || n < lowest) lowest = n; });
          });
        });
        var devices = bymeChildren(ix, 'device').map(function (d) {
          var blocks = bymeChildren(d, 'functionalblock');
          var main = blocks.filter(function (b) { return b.getAttribute('main') === 'True'; })[0] || blocks[0];
          return { address: bymeHex(d.getAttribute('address')), type: String(d.getAttribute('type') || '').toUpperCase(),
            fid: main ? String(main.getAttribute('index')) : '' };
        });
        var row = { application: appId, index: bymeText(ix.getAttribute('index')), label: bymeText(ix.getAttribute('label')),
          room: bymeText(ix.getAttribute('room')), zone: bymeText(ix.getAttribute('zone')), dpts: dpts, lowest: lowest, devices: devices };
        if (['0', '1', '2', '4', '5', '9'].indexOf(appId) < 0) warnings.push('application ' + appId + ' skipped');
        else indexes.push(row);
      });
    });
    return { address: address, offset: isNaN(offset) ? 0 : offset, indexes: indexes };
  }).filter(function (c) { return c.address !== 'FFFF'; });
  return { configurators: out, warnings: warnings };
}

// Creates the components of a read plant; `settings` {address, virtual, start, csv}; `done(error)`.
function bymeImport(settings, plant, done) {
  var translate = Importer.translate, app = window.application;
  var run = new Importer.Run(BYME_NAME + ' ' + BYME_VERSION);
  run.onEnd = done;
  run.start();
  var next = bymeParseGroupAddress(settings.start);
  var rows = [];
  var made = [];
  var used = {};
  var knx, vimar, scenarioMissing = false;
  function gateways() {
    knx = app.getGatewaysByProtocol('knx')[0] || Importer.newGateway('knx', 'Knx', { 'knx/address': settings.address });
    vimar = app.getGatewaysByProtocol('vimar')[0] || Importer.newGateway('vimar', 'Vimar', { 'knx/address': settings.address });
    app.getComponentsByType('switch,slider,shutter,rgb-light,info,info-color,thermostat,scenario').forEach(function (n) {
      ['knx/write-address', 'knx/feedback-address'].forEach(function (k) {
        var v = bymeParseGroupAddress(n.data.getParamVal(k));
        if (!isNaN(v)) used[v] = true;
      });
    });
  }
  // The next pair of free group addresses for a twin.
  function twinPair() {
    while (next <= 0xFFFE && (used[next] || used[next + 1])) next++;
    if (isNaN(next) || next > 0xFFFE) throw new Error(translate('No free KNX group address after 31/7/255'));
    var w = next;
    used[w] = used[w + 1] = true;
    next += 2;
    return [w, w + 1];
  }
  function nameOf(ix, trigger) {
    return [ix.index + (trigger ? ' (TR)' : ''), ix.zone, ix.room, ix.label].join(',');
  }
  function row(name, dpt, write, read, value) {
    rows.push([bymeText(name), dpt, write, read, value === undefined ? '' : String(value)].join('\t'));
  }
  function configurator(c) {
    var top = Importer.group('Vimar-' + translate('Configurator') + ' 0x' + c.address, undefined, { gateway: vimar });
    var groups = {}, mains = {};
    function holder(name) {
      if (groups[name]) return groups[name];
      var mainName = BYME_MAIN_GROUPS[name];
      if (!mains[mainName]) mains[mainName] = Importer.group('Vimar-' + translate(mainName), top, { gateway: vimar });
      groups[name] = mainName === 'Automation' ? Importer.group(translate(name), mains[mainName], { gateway: vimar }) : mains[mainName];
      return groups[name];
    }
    var scenes = {};
    c.indexes.forEach(function (ix) {
      run.step(function () {
        (ix.dpts.DPTVimarScene || []).forEach(function (a) {
          var s = scenes[a] || (scenes[a] = { address: a, index: ix, devices: [] });
          ix.devices.forEach(function (d) {
            var p = bymePhysicalAddress(d.address);
            if (!isNaN(d.address) && s.devices.indexOf(p) < 0) s.devices.push(p);
          });
        });
        if (ix.application === '4' || ix.application === '5') return;
        ix.devices.forEach(function (d) {
          var f = bymeFamily(d.type, ix.application);
          if (!f) {
            console.warn('By-me: device type ' + d.type + ' of index ' + ix.index + ' is not supported');
            return;
          }
          var parent = holder(f.group);
          f.parts.forEach(function (part) {
            var addrs = ix.dpts[part.dpt] || [];
            var base = nameOf(ix, f.trigger) + (f.parts.length > 1 && part.suffix ? ' ' + translate(part.suffix) : '');
            if (f.knx) {
              var w = addrs.length ? addrs[0] : ix.lowest;
              var r = addrs.length > 1 ? addrs[1] : w;
              if (isNaN(w)) return;
              var ga = bymeGroupAddress(w), fa = bymeGroupAddress(r);
              made.push(Importer.add({ type: part.type, name: base, gateway: knx, 'knx/write-address': ga, 'knx/feedback-address': fa }, parent));
              row(base, part.knx, ga, fa);
              return;
            }
            var g = addrs.length ? addrs[0] : (ix.dpts.DPTSwitch || [])[0];
            if (g === undefined || isNaN(g)) g = ix.lowest;
            var gtext = isNaN(g) ? '' : bymeGroupAddress(g);
            made.push(Importer.add({ type: part.type, name: base, gateway: vimar, 'vimar/group-address': gtext,
              'vimar/physical-address': isNaN(d.address) ? '' : bymePhysicalAddress(d.address),
              'vimar/device-pid': d.type, 'vimar/device-fid': d.fid }, parent));
            row(base, part.knx, gtext, gtext);
            if (settings.virtual) {
              var pair = twinPair();
              var twin = base + ' (VF)';
              made.push(Importer.add({ type: part.type, name: twin, gateway: knx, 'knx/write-address': bymeGroupAddress(pair[0]),
                'knx/feedback-address': bymeGroupAddress(pair[1]), 'knx/virtual-feedback': true }, parent));
              row(twin, part.knx, bymeGroupAddress(pair[0]), bymeGroupAddress(pair[1]));
            }
          });
        });
      });
    });
    run.step(function () {
      var list = Object.keys(scenes).map(Number).sort(function (a, b) { return a - b; });
      if (list.length && !scenarioMissing) {
        var into = Importer.group('Vimar-' + translate('Scenaries'), top, { gateway: vimar });
        list.forEach(function (a) {
          var s = scenes[a];
          var value = bymeSceneValue(a, s.index.application, c.offset);
          var name = nameOf(s.index);
          var node = app.addComponent({ type: 'scenario', name: name, gateway: vimar, 'vimar/value': value,
            'vimar/group-address': bymeGroupAddress(a), 'vimar/devices': s.devices.join(',') }, into);
          if (!node) { scenarioMissing = true; return; }
          made.push(node);
          row(name, '17.001', bymeGroupAddress(a), bymeGroupAddress(a), value);
        });
        if (scenarioMissing) console.warn('By-me: the scenario type is not available; scenarios were not made');
      }
      // groups left empty go
      var empty = [];
      (function walk(n) { n.children.forEach(walk); if (n !== top && n.data.getType() === 'group' && n.children.length === 0) empty.push(n); })(top);
      empty.forEach(function (n) { app.removeComponent(n); });
    });
  }
  run.step(function () {
    gateways();
    plant.configurators.forEach(configurator);
    run.step(function () {
      if (!settings.csv) return;
      var text = ['NAME\tDPT\tWRITE\tREAD\tVALUE'].concat(rows).join('\n') + '\n';
      if (QT.writeAbsoluteFile(settings.csv, text) === false) throw new Error(translate('Can\'t write the file') + ' ' + settings.csv);
    });
    run.go(10, true);
  });
  run.execute(1, false, false);
  return run;
}

function bymeDialog() {
  var U = window.pageUtils, translate = Importer.translate;
  var existing = window.application.getGatewaysByProtocol('vimar')[0];
  var address = existing && existing.data.getParamVal('knx/address') ? String(existing.data.getParamVal('knx/address')) : '192.168.1.250';
  var dialog = new Importer.Dialog({
    title: translate(BYME_NAME) + ' ' + BYME_VERSION,
    ok: translate('Import'),
    rows: [
      U.formFileRow(translate('Database file WebServer (.xml)'), 'byme-file', translate('Select file'), 'byme-path'),
      Importer.textRow(translate('Gateway Address'), 'byme-address', address),
      U.formCheckRow(translate('Create KNX virtual feedbacks'), 'byme-virtual', false),
      Importer.textRow(translate('Starting KNX group address'), 'byme-start', '11/0/0'),
      U.formFileRow(translate('Reference CSV file folder'), 'byme-csv', translate('Select file'), 'byme-csv-path')
    ],
    onOk: function (d) {
      var path = d.file('byme-file');
      var start = d.value('byme-start').trim();
      var plant;
      try {
        if (!path) throw new Error(translate('Invalid Vimar By-Me xml file'));
        if (isNaN(bymeParseGroupAddress(start))) throw new Error(translate('Invalid start group address [') + start + ']');
        plant = bymeRead(Importer.readText(path));
      } catch (e) {
        Importer.alert(BYME_NAME + ' ' + BYME_VERSION + ' ' + translate('error') + '\n' + Importer.errorText(e));
        return false;
      }
      plant.warnings.forEach(function (w) { console.warn('By-me: ' + w); });
      bymeImport({ address: d.value('byme-address').trim(), virtual: d.checked('byme-virtual'), start: start,
        csv: d.file('byme-csv') }, plant);
      return true;
    }
  });
  dialog.fileRow('byme-file', 'byme-path', function () {
    return QT.getOpenFileName(translate('Select Vimar By-Me xml file'), '', '*.xml');
  });
  dialog.fileRow('byme-csv', 'byme-csv-path', function () {
    return Promise.resolve(QT.getSaveFileName(translate('Choose Where to save KNX csv file'), '', '*.csv')).then(function (p) {
      return p && !/\.csv$/i.test(String(p)) ? String(p) + '.csv' : p;
    });
  });
  return dialog;
}

bymeDialog();
