// Tecnoalarm: asks for the central (type, version, address, PIN and passphrase) and the ranges of its
// entities, then builds the "Tecno Alarm" tree of configuration, states and commands on a
// "tecnoalarm" gateway. Newer centrals of the types 35 and 45 get extra zone states and program scenarios.
if (typeof window.Importer === 'undefined') {
  jQuery.ajax({ url: './parsers/common/Importer.js', dataType: 'script', async: false, cache: false });
}
var TECNOALARM_NAME = 'Tecnoalarm';
var TECNOALARM_VERSION = '1.0.0';
var TECNOALARM_PROTOCOL = 'tecnoalarm';
var TECNOALARM_DIR = 'declarations/tecnoalarm/';
var TECNOALARM_ENTITIES = [
  ['zone-estese', 'Extended zones'], ['programma', 'Programs'], ['telecomando', 'Remotes'],
  ['programmatore-orario', 'Time programmers'], ['tastiera', 'Keypads'], ['punto-chiave', 'Key points'],
  ['espansione-uscita', 'Output expansions'], ['modulo-ingresso', 'Input modules'], ['sirena-su-bus', 'Sirens on bus']
];
var TECNOALARM_STATES = ['stati_generale', 'stati_moduli', 'stati_programmatori_orario', 'stati_programmi',
  'stati_sirene_radio', 'stati_tastiera', 'stati_tastiere_radio', 'stati_telecomandi', 'stati_zone'];
var TECNOALARM_COMMANDS = ['commands_programmatori_orario', 'commands_programmi', 'commands_telecomandi', 'commands_zone'];
// Extras by central version, for the central types that have them.
var TECNOALARM_GATES = [
  { types: ['45', '35'], version: '1.9.00', file: 'stati_zone', type: ['info-color', 'info-text'],
    entries: [['Alimentazione', 'alim'], ['Pre Allarme', 'prealarm'], ['Allarme', 'alarm'], ['Allarme 24h', 'alarm24']] },
  { types: ['45', '35'], version: '2.1.06', file: 'commands_programmi', type: ['scenario'],
    entries: [['ARM TECNICO', 'ins-esc-open'], ['ARM SPECIFIC', 'ins-esc']] }
];

function TecnoalarmImporter() {
  this.types = Importer.declaration(TECNOALARM_DIR + 'centrale_types.json');
  if (!Array.isArray(this.types) || !this.types.length) throw new Error(Importer.translate('No central types'));
  this.settings = { tipo: '', type: '', version: '', ip: '0.0.0.0', port: '10001', 'supervisor-pin': '', passphrase: '' };
  this.ranges = {};
  this.setType(String(this.types[0].value));
}

TecnoalarmImporter.prototype.central = function (value) {
  return this.types.filter(function (t) { return String(t.value) === String(value); })[0];
};

// A central type sets every entity's counter and its range 1 - counter.
TecnoalarmImporter.prototype.setType = function (value) {
  var t = this.central(value);
  if (!t) return;
  this.settings.type = String(t.value);
  this.settings.tipo = String(t.label === undefined ? t.value : t.label);
  var counters = t.counters || {};
  var self = this;
  TECNOALARM_ENTITIES.forEach(function (e) {
    var max = Math.max(0, Math.floor(Number(counters[e[0]]) || 0));
    self.ranges[e[0]] = { from: max ? 1 : 0, to: max, max: max };
  });
};

TecnoalarmImporter.prototype.setRange = function (entity, r) {
  var cur = this.ranges[entity];
  if (!cur) return;
  var clamp = function (n) { return Math.min(Math.max(Math.floor(Number(n) || 0), 0), cur.max); };
  cur.from = clamp(r.from);
  cur.to = Math.max(clamp(r.to), cur.from);
};

// The specification: configuration, then "Stati" and "Commands", with the extras the version reaches.
TecnoalarmImporter.prototype.spec = function () {
  var files = {};
  TECNOALARM_STATES.concat(TECNOALARM_COMMANDS, ['configuration']).forEach(function (f) {
    files[f] = Importer.declaration(TECNOALARM_DIR + f + '.json');
  });
  var s = this.settings;
  TECNOALARM_GATES.forEach(function (g) {
    if (g.types.indexOf(s.type) < 0 || !Importer.versionAtLeast(s.version, g.version)) return;
    var node = files[g.file];
    node.components = node.components || [];
    g.entries.forEach(function (x) {
      var has = node.components.some(function (c) { return tecnoalarmAttribute(c) === x[1]; });
      if (has) return;
      node.components.push({ name: x[0], ZELType: g.type.slice(), attribute: x[1],
        data: { 'ghost/userdata': { entity: node.entity, attribute: x[1] } } });
    });
  });
  // the central's settings live in the configuration's third component
  var central = (files.configuration.components || [])[2];
  if (central) {
    central.data = central.data || {};
    central.data['ghost/default'] = { centrale: this.centrale() };
  }
  return { name: 'Tecno Alarm', groups: [files.configuration,
    { name: 'Stati', groups: TECNOALARM_STATES.map(function (f) { return files[f]; }) },
    { name: 'Commands', groups: TECNOALARM_COMMANDS.map(function (f) { return files[f]; }) }] };
};

TecnoalarmImporter.prototype.centrale = function () {
  var s = this.settings;
  return { tipo: s.tipo, version: s.version, ip: s.ip, port: s.port, 'supervisor-pin': s['supervisor-pin'], passphrase: s.passphrase };
};

function tecnoalarmAttribute(entry) {
  if (entry.attribute !== undefined) return String(entry.attribute);
  var u = entry.data && entry.data['ghost/userdata'];
  return u && u.attribute !== undefined ? String(u.attribute) : undefined;
}

// The gateway whose central has the same address and port, else a new "Tecno Alarm"; the settings go in.
TecnoalarmImporter.prototype.gateway = function () {
  var s = this.settings;
  var found = application.getGatewaysByProtocol(TECNOALARM_PROTOCOL).filter(function (g) {
    var doc;
    try { doc = JSON.parse(String(g.data.getParamVal(TECNOALARM_PROTOCOL + '/default') || '{}')); } catch (e) { return false; }
    var c = doc && doc.centrale;
    return c && String(c.ip) === s.ip && String(c.port) === s.port;
  })[0];
  var gw = found || Importer.newGateway(TECNOALARM_PROTOCOL, 'Tecno Alarm', {});
  Importer.setParams(gw, { 'tecnoalarm/default': JSON.stringify({ centrale: this.centrale() }) });
  application.selectGateway(gw);
  return gw;
};

// Builds the tree; `done(error)` follows the run.
TecnoalarmImporter.prototype.generate = function (done) {
  var self = this;
  var run = new Importer.Run(TECNOALARM_NAME);
  run.onEnd = done;
  run.start();
  var spec, gw, root, parents = {};
  var ranges = {};
  Object.keys(this.ranges).forEach(function (k) { ranges[k] = { from: self.ranges[k].from, to: self.ranges[k].to }; });
  var maker;
  run.step(function () {
    if (!window.zelManager.getComponentsRoot()) throw new Error('Fatal Error');
    spec = self.spec();
    gw = self.gateway();
    maker = Importer.treeMaker(gw, {
      json: ['ghost/default'],
      group: function (node) { return node.entity === undefined ? {} : { 'ghost/userdata': JSON.stringify({ entity: node.entity }) }; },
      component: function (entry, node, number) {
        var u = Object.assign({}, entry.data && entry.data['ghost/userdata']);
        u.entity = u.entity !== undefined ? u.entity : node.entity;
        var attr = tecnoalarmAttribute(entry);
        if (attr !== undefined) u.attribute = attr;
        if (number !== undefined) u.number = number;
        return { 'ghost/userdata': u, 'ghost/virtual-feedback': false, 'tecnoalarm/virtual-feedback': false };
      }
    });
    root = maker.group(spec.name, undefined, spec);
  });
  // one step per specification file, the configuration first
  run.step(function () {
    Importer.expandTree(spec.groups[0], root, ranges, maker);
    parents[1] = maker.group(spec.groups[1].name, root, spec.groups[1]);
    parents[2] = maker.group(spec.groups[2].name, root, spec.groups[2]);
  });
  TECNOALARM_STATES.forEach(function (f, k) {
    run.step(function () { Importer.expandTree(spec.groups[1].groups[k], parents[1], ranges, maker); });
  });
  TECNOALARM_COMMANDS.forEach(function (f, k) {
    run.step(function () { Importer.expandTree(spec.groups[2].groups[k], parents[2], ranges, maker); });
  });
  run.go(10, true);
  return run;
};

function tecnoalarmDialog() {
  var translate = Importer.translate;
  var imp = new TecnoalarmImporter();
  window.project = imp;
  var s = imp.settings;
  var set = function (k) { return function (v) { s[k] = k === 'supervisor-pin' || k === 'passphrase' ? v : String(v).trim(); }; };
  var ranges = {
    label: 'Ranges', type: 'ranges',
    ranges: TECNOALARM_ENTITIES.map(function (e) { var r = imp.ranges[e[0]]; return { key: e[0], label: e[1], from: r.from, to: r.to, max: r.max }; }),
    onChange: function (key, r) { imp.setRange(key, r); }
  };
  var inputs = [
    { label: 'Tipo centrale', type: 'dropdown', value: s.type,
      options: imp.types.map(function (t) { return { value: t.value, label: t.label === undefined ? t.value : t.label }; }),
      onChange: function (v) {
        if (String(v) === s.type && ranges.ranges[0].widgets) return;
        imp.setType(v);
        ranges.ranges.forEach(function (r) { var x = imp.ranges[r.key]; r.from = x.from; r.to = x.to; r.max = x.max; });
        Importer.setRanges(ranges);
      } },
    { label: 'Versione centrale', type: 'text', value: s.version, onChange: set('version') },
    { label: 'IP', type: 'text', value: s.ip, onChange: set('ip') },
    { label: 'Port', type: 'text', value: s.port, onChange: set('port') },
    { label: 'Supervisor pin', type: 'text', secret: true, value: '', onChange: set('supervisor-pin') },
    { label: 'Passphrase', type: 'text', secret: true, value: '', onChange: set('passphrase') },
    ranges
  ];
  var dialog = new Importer.Dialog({
    title: translate(TECNOALARM_NAME) + ' v.' + TECNOALARM_VERSION,
    ok: translate('Create Components...'),
    rows: [window.pageUtils.formGuideRow('tecnoalarm'), Importer.unverifiedRow(_D('the central types and their counters and the configuration, state and command entries, against the Tecnoalarm protocol documentation.'))].concat(Importer.inputRows(inputs)),
    onOk: function () { imp.generate(); return true; }
  });
  Importer.bindInputs(dialog, inputs);
  return dialog;
}

try {
  tecnoalarmDialog();
} catch (e) {
  console.error(TECNOALARM_NAME + ' error', e);
  Importer.alert(TECNOALARM_NAME + ' ' + Importer.translate('error') + '\n' + Importer.errorText(e));
}
