// Airzone Aidoo Pro: asks for the device type, address and number of zones, then builds the container
// of declarations/aidoopro/container.json and one group per zone of the zone template, keeping only
// the components the device type lists, on an "aidoo_pro" gateway found again by address and port.
if (typeof window.Importer === 'undefined') {
  jQuery.ajax({ url: './parsers/common/Importer.js', dataType: 'script', async: false, cache: false });
}
var AIDOOPRO_NAME = 'Airzone Aidoo Pro';
var AIDOOPRO_VERSION = '1.0.0';
var AIDOOPRO_PROTOCOL = 'aidoo_pro';

function AidooProImporter() {
  this.types = Importer.declaration('declarations/aidoopro/types.json');
  this.container = Importer.declaration('declarations/aidoopro/container.json');
  this.zones = Importer.declaration('declarations/aidoopro/zones.json');
  this.settings = { device_type: '', ip: '192.168.1.1', port: '', zones: '1', systemId: 1 };
  this.setType(this.types.default);
}

AidooProImporter.prototype.type = function (id) {
  return (this.types.types || []).filter(function (t) { return String(t.id) === String(id); })[0];
};

AidooProImporter.prototype.setType = function (id) {
  var t = this.type(id) || (this.types.types || [])[0];
  if (!t) throw new Error(Importer.translate('No device types'));
  this.settings.device_type = String(t.id);
  var g = t.gateway || {};
  if (g.port !== undefined) this.settings.port = String(g.port);
  if (g.zones !== undefined) this.settings.zones = String(g.zones);
};

AidooProImporter.prototype.gateway = function () {
  var s = this.settings, P = AIDOOPRO_PROTOCOL;
  var gw = Importer.gatewayByParams(P, this.container.name || AIDOOPRO_NAME, { 'aidoo_pro/ip': s.ip, 'aidoo_pro/port': s.port });
  Importer.setParams(gw, { 'aidoo_pro/device_type': s.device_type, 'aidoo_pro/zones': s.zones });
  application.selectGateway(gw);
  return gw;
};

// The parameters of an entry: its `parameter` goes into the user data with the system and the zone.
AidooProImporter.prototype.maker = function (gw, zone) {
  var s = this.settings;
  return Importer.treeMaker(gw, {
    json: ['ghost/default'],
    group: function (node) { return node.entity === undefined ? {} : { 'ghost/userdata': JSON.stringify({ parameter: node.entity }) }; },
    component: function (entry, node, number, params) {
      var parameter = params.parameter;
      delete params.parameter;
      return { 'ghost/virtual-feedback': false, 'ghost/userdata': { parameter: parameter, systemId: s.systemId, zone: zone } };
    }
  });
};

AidooProImporter.prototype.generate = function (done) {
  var self = this;
  var run = new Importer.Run(AIDOOPRO_NAME);
  run.onEnd = done;
  run.start();
  var count = Math.max(0, Math.floor(Number(this.settings.zones) || 0));
  var allowed = (this.type(this.settings.device_type) || {}).components || [];
  var gw, root, zonesGroup;
  run.step(function () {
    if (!window.zelManager.getComponentsRoot()) throw new Error('Fatal Error');
    gw = self.gateway();
    var maker = self.maker(gw, 0);
    root = maker.group(self.container.name || AIDOOPRO_NAME, undefined, self.container);
    (self.container.groups || []).forEach(function (n) { Importer.expandTree(n, root, {}, maker); });
    zonesGroup = Importer.group(Importer.translate('Zones'), root, { gateway: gw });
  });
  for (var z = 1; z <= count; z++) {
    run.step(function (zone) {
      var maker = self.maker(gw, zone);
      var g = maker.group(String(self.zones.name) + ' ' + zone, zonesGroup, self.zones);
      (self.zones.components || []).forEach(function (entry) {
        if (entry.ignore === true || allowed.indexOf(entry.data && entry.data.parameter) < 0) return;
        (Array.isArray(entry.ZELType) ? entry.ZELType : [entry.ZELType]).forEach(function (type) {
          maker.component(entry, type, String(entry.name), g, self.zones);
        });
      });
    }, z);
  }
  run.go(10, true);
  return run;
};

function aidooProDialog() {
  var translate = Importer.translate;
  var imp = new AidooProImporter();
  window.project = imp;
  var s = imp.settings;
  var inputs = [
    { label: 'Device type', type: 'dropdown', value: s.device_type,
      options: (imp.types.types || []).map(function (t) { return { value: t.id, label: t.label === undefined ? t.id : t.label }; }),
      onChange: function (v) { if (String(v) !== s.device_type) imp.setType(v); } },
    { label: 'IP', type: 'text', value: s.ip, onChange: function (v) { s.ip = String(v).trim(); } },
    { label: 'Port', type: 'text', value: s.port, onChange: function (v) { s.port = String(v).trim(); } },
    { label: 'Number of zones', type: 'text', value: s.zones, onChange: function (v) { s.zones = String(v).trim(); } }
  ];
  var dialog = new Importer.Dialog({
    title: translate(AIDOOPRO_NAME) + ' v.' + AIDOOPRO_VERSION,
    ok: translate('Create Components...'),
    rows: [window.pageUtils.formGuideRow('wizard-aidoopro'), Importer.unverifiedRow(_D('the device types with their white lists and gateway data, the container and the zone components, against the Aidoo Pro documentation.'))].concat(Importer.inputRows(inputs)),
    onOk: function () { imp.generate(); return true; }
  });
  Importer.bindInputs(dialog, inputs);
  return dialog;
}

try {
  aidooProDialog();
} catch (e) {
  console.error(AIDOOPRO_NAME + ' error', e);
  Importer.alert(AIDOOPRO_NAME + ' ' + Importer.translate('error') + '\n' + Importer.errorText(e));
}
