// Satel Integra through an ETHM-1 module: reads the installer configuration (XML; its event log is
// cut out first) and creates the "satel2" gateway and, under "Satel - <name>", the panel component,
// the partitions' controls and states with their list views, the zones' states, the outputs, the
// arming scenarios and the event info. Groups, list views and the panel are reused by their path;
// the components are found again by command and items on a gateway of the same address and port.
jQuery.requireSync('parsers/common/Importer.js', 'Importer');
jQuery.requireSync('parsers/common/DeviceImport.js', 'DeviceImport');

var SATEL_NAME = 'Satel';
var SATEL_VERSION = '1.0.0';
var SATEL_PROTOCOL = 'satel2';
var SATEL_OFF = '#00C800';
var SATEL_ON = '#C80000';

// State sets: the name of the group (its list view adds "list") and the commands of its info-colors.
function satelPartitionSets() {
  return [
    { words: [_D('Armed'), _D('partitions')], commands: ['0x0A'] },
    { words: [_D('Alarmed'), _D('partitions')], commands: ['0x13'] }
  ];
}
function satelZoneSets() {
  return [
    { words: [_D('Violated'), _D('zones')], commands: ['0x00'] },
    { words: [_D('Tampered'), _D('zones')], commands: ['0x01'] },
    { words: [_D('Alarmed'), _D('zones')], commands: ['0x02', '0x03', '0x04', '0x05'] },
    { words: [_D('Bypassed or isolated'), _D('zones')], commands: ['0x06', '0x26'] },
    { words: [_D('Faulty'), _D('zones')], commands: ['0x07', '0x08'] }
  ];
}
var SATEL_SCENARIOS = ['0x80', '0x84', '0x85'];

function satelSetName(set) { return set.words.join(' '); }

function satelListName(set) { return satelSetName(set) + ' ' + _D('list'); }

// The command table: id -> {id, label, name}.
function satelCommands() {
  var kit = window.pageKit;
  var table = kit && kit.declarations && kit.declarations.satel ? kit.declarations.satel.fields : undefined;
  if (!table) table = Importer.declaration('declarations/satel/fields.json');
  var out = {};
  (table && Array.isArray(table.commands) ? table.commands : []).forEach(function (c) {
    if (c && c.id !== undefined) out[String(c.id).toUpperCase().replace(/^0X/, '0x')] = c;
  });
  return out;
}

// A command of the table, or an error naming the id.
function satelCommand(commands, id) {
  var c = commands[id];
  if (!c) throw new Error(_D('Unknown Satel command') + ': ' + id);
  return c;
}

// The installer file without its event log, which is not read.
function satelCutEvents(text) {
  var out = String(text), from = 0;
  for (;;) {
    var a = out.indexOf('<Events>', from);
    if (a < 0) return out;
    var b = out.indexOf('</Events>', a);
    if (b < 0) return out.slice(0, a + 8) + '</Events>';
    out = out.slice(0, a + 8) + out.slice(b);
    from = a + 8;
  }
}

// A value of an element: its attribute, else its child element's text.
function satelValue(el, key) {
  if (el.hasAttribute(key)) return String(el.getAttribute(key));
  for (var c = el.firstElementChild; c; c = c.nextElementSibling) if (c.nodeName === key) return String(c.textContent);
  return undefined;
}

// The enabled `tag` entries inside the `list` elements: {number, name} (the number when unnamed).
function satelEntries(doc, list, tag) {
  var out = [];
  Array.prototype.slice.call(doc.getElementsByTagName(list)).forEach(function (holder) {
    for (var el = holder.firstElementChild; el; el = el.nextElementSibling) {
      if (el.nodeName !== tag) continue;
      if (String(satelValue(el, 'enabled') || '').trim().toLowerCase() !== 'true') continue;
      var number = String(satelValue(el, 'number') || '').trim();
      if (!/^\d+$/.test(number)) {
        console.warn(SATEL_NAME + ': ' + tag + ' without a number is skipped');
        continue;
      }
      number = String(parseInt(number, 10));
      var name = String(satelValue(el, 'name') || '').trim();
      out.push({ number: number, name: name || number });
    }
  });
  return out;
}

// The entries of an installer configuration's text.
function satelRead(text) {
  var doc = Importer.parseXml(satelCutEvents(text));
  return {
    users: satelEntries(doc, 'Users', 'User'),
    partitions: satelEntries(doc, 'Partitions', 'Partition'),
    zones: satelEntries(doc, 'Zones', 'Zone'),
    outputs: satelEntries(doc, 'Outputs', 'Output'),
    expanders: satelEntries(doc, 'Expanders', 'Expander')
  };
}

// Creates the tree of a read configuration; `s` {name, address, port, code}; `done(error)`.
function satelImport(s, config, done) {
  var app = window.application;
  var P = SATEL_PROTOCOL;
  var run = new Importer.Run(SATEL_NAME);
  run.onEnd = done;
  run.start();
  var commands, gw, top;
  var lists = [];
  var accept = function (n) { return Importer.sameGatewayParams(n, gw, ['satel/address', 'satel/port']); };
  // Groups, list views and the panel by their name path from the components root: one already
  // there is filled again over its own parameters (what the user set on it stays).
  var byPath = function (params, parent, path) {
    var old = window.zelManager.getComponentByPath(path);
    var node = app.addComponent(params, parent, false, path, undefined, !!old, old);
    if (!node) throw new Error(_D('Component type not available') + ': ' + params.type);
    return node;
  };
  var atPath = function (params, parent, names) { return byPath(params, parent, [top.data.getParamVal('name')].concat(names)); };
  var group = function (parent, names) {
    return atPath({ type: 'group', name: names[names.length - 1], gateway: gw }, parent, names);
  };
  var entryName = function (entry, id) { return entry.name + ' ' + _D(String(satelCommand(commands, id).name)); };
  var labelName = function (name, id) { return name + ' [' + satelCommand(commands, id).label + ']'; };
  var make = function (type, name, id, items, parent, extra) {
    var ids = { 'satel/command-id': id, 'satel/items-list': items };
    return run.getOrCreate(P, type, ids, Object.assign({ name: name, gateway: gw }, extra || {}), parent, accept).node;
  };
  var infoColor = function (entry, id, parent) {
    return make('info-color', entryName(entry, id), id, entry.number, parent, { icons: DeviceImport.colorIcons(SATEL_OFF, SATEL_ON) });
  };
  // info-colors of a state set in its group, linked into its list view
  var stateSet = function (set, entries, parent, path) {
    var list = atPath({ type: 'listview', name: satelListName(set), 'gui/filtervalue': '1' }, parent, path.concat([satelListName(set)]));
    var g = group(parent, path.concat([satelSetName(set)]));
    var linked = { node: list, made: [] };
    lists.push(linked);
    entries.forEach(function (entry) {
      run.step(function () {
        set.commands.forEach(function (id) { linked.made.push(infoColor(entry, id, g)); });
      });
    });
  };
  run.step(function () {
    commands = satelCommands();
    gw = app.getGatewaysByProtocol(P).filter(function (g) {
      return String(g.data.getParamVal('satel/address')) === s.address && String(g.data.getParamVal('satel/port')) === String(s.port);
    })[0];
    if (!gw) gw = Importer.newGateway(P, s.name, { 'satel/address': s.address, 'satel/port': s.port, 'satel/user_code': s.code });
    else if (s.code !== '') Importer.setParams(gw, { 'satel/user_code': s.code });
    var main = 'Satel - ' + s.name;
    top = byPath({ type: 'group', name: main, gateway: gw }, window.zelManager.getComponentsRoot(), [main]);
    atPath({ type: 'satelIntegra', name: 'Satel Integra' }, top, ['Satel Integra']);

    var partitions = group(top, [_D('Partitions')]);
    var controls = group(partitions, [_D('Partitions'), _D('Controls')]);
    config.partitions.forEach(function (entry) {
      run.step(function () { make('switch', entryName(entry, '0x0A'), '0x0A', entry.number, controls); });
    });
    satelPartitionSets().forEach(function (set) { stateSet(set, config.partitions, partitions, [_D('Partitions')]); });

    var zones = group(top, [_D('Zones')]);
    satelZoneSets().forEach(function (set) { stateSet(set, config.zones, zones, [_D('Zones')]); });

    var outputs = group(top, [_D('Outputs')]);
    config.outputs.forEach(function (entry) {
      run.step(function () { infoColor(entry, '0x17', outputs); });
    });

    var scenaries = group(top, [_D('Scenaries')]);
    var all = config.partitions.map(function (e) { return e.number; }).join(',');
    config.partitions.forEach(function (entry) {
      run.step(function () {
        SATEL_SCENARIOS.forEach(function (id) { make('scenario', labelName(entry.name, id), id, entry.number, scenaries); });
      });
    });
    var info = group(top, [_D('Info')]);
    // "All" needs at least one partition
    if (all !== '') {
      run.step(function () {
        SATEL_SCENARIOS.forEach(function (id) { make('scenario', labelName(_D('All'), id), id, all, scenaries); });
        make('info', labelName(_D('All'), '0x8F'), '0x8F', all, info);
      });
    }
    // the list views' links, once every info-color is there
    run.step(function () {
      lists.forEach(function (l) {
        l.node.data.setParamVal('gui/linkedComponents', JSON.stringify(l.made.map(function (n) { return String(n.data.UId); })));
        l.node.data.setParamVal('gui/linkedComponents_UUIDs', JSON.stringify(l.made.map(function (n) { return String(n.data.UUID || ''); })));
      });
    });
    run.go(10, true);
  });
  run.execute(1, false, false);
  return run;
}

function satelDialog() {
  var U = window.pageUtils;
  var d = new Importer.Dialog({
    title: _D(SATEL_NAME) + ' v.' + SATEL_VERSION,
    ok: _D('Go ...'),
    rows: [
      Importer.unverifiedRow(_D('the layout read from the installer file (Partitions, Zones, Outputs, Users and Expanders, each with number, name and enabled), against an installer file of your panel.')),
      Importer.textRow(_D('Name'), 'satel-name', 'ETHM-1 / ETHM-1 Plus'),
      Importer.textRow(_D('Gateway Address'), 'satel-address', '0.0.0.0'),
      Importer.textRow(_D('Gateway Port'), 'satel-port', '7094'),
      Importer.textRow(_D('Installer code'), 'satel-code', '', { secret: true }),
      U.formFileRow(_D('Select Installer Configuration xml file'), 'satel-file', _D('Select file'), 'satel-path')
    ],
    onOk: function (dialog) {
      var path = dialog.file('satel-file');
      if (!path) { Importer.alert(_D('Please select file!')); return false; }
      var config;
      var s = DeviceImport.readDialog(SATEL_NAME, dialog, function () {
        var text = Importer.readText(path);
        if (!text) throw new Error(_D('Failed to read file') + ': ' + path);
        config = satelRead(text);
        return { name: dialog.value('satel-name').trim() || 'ETHM-1 / ETHM-1 Plus', address: dialog.value('satel-address').trim(),
          port: DeviceImport.wholeNumber(dialog, 'satel-port', _D('Gateway Port'), 1, 65535),
          // the code is taken as typed
          code: dialog.value('satel-code') };
      });
      if (!s) return false;
      satelImport(s, config);
      return true;
    }
  });
  d.fileRow('satel-file', 'satel-path', function () {
    return QT.getOpenFileName(_D('Select InstallerConfiguration xml file'), '', '*.xml');
  });
  return d;
}

DeviceImport.open(SATEL_NAME, satelDialog);
