// Denon AVR: asks for the receiver's address and builds the zones of declarations/denon/components.json
// on a "denonavr" gateway (found again by its address and port).
if (typeof window.Importer === 'undefined') {
  jQuery.ajax({ url: './parsers/common/Importer.js', dataType: 'script', async: false, cache: false });
}
var DENON_NAME = 'Denon AVR';
var DENON_VERSION = '1.0.0';
var DENON_PROTOCOL = 'denonavr';

function DenonImporter() {
  this.settings = { address: '0.0.0.0', port: '23' };
  this.spec = Importer.declaration('declarations/denon/components.json');
}

DenonImporter.prototype.gateway = function () {
  var s = this.settings;
  var gw = Importer.gatewayByParams(DENON_PROTOCOL, DENON_NAME, { 'denonavr/address': s.address, 'denonavr/port': s.port });
  application.selectGateway(gw);
  return gw;
};

DenonImporter.prototype.generate = function (done) {
  var self = this;
  var run = new Importer.Run(DENON_NAME);
  run.onEnd = done;
  run.start();
  var gw, root, maker;
  run.step(function () {
    if (!window.zelManager.getComponentsRoot()) throw new Error('Fatal Error');
    gw = self.gateway();
    maker = Importer.treeMaker(gw, {
      component: function () { return { 'ghost/virtual-feedback': false }; }
    });
    root = maker.group(self.spec.name || DENON_NAME, undefined, self.spec);
  });
  (this.spec.groups || []).forEach(function (node) {
    run.step(function () { Importer.expandTree(node, root, {}, maker); });
  });
  // the root's own components, after its zones
  run.step(function () {
    (self.spec.components || []).forEach(function (entry) {
      if (entry.ignore === true) return;
      (Array.isArray(entry.ZELType) ? entry.ZELType : [entry.ZELType]).forEach(function (type) {
        maker.component(entry, type, String(entry.name), root, self.spec);
      });
    });
  });
  run.go(10, true);
  return run;
};

function denonDialog() {
  var translate = Importer.translate;
  var imp = new DenonImporter();
  window.project = imp;
  var s = imp.settings;
  var inputs = [
    { label: 'IP', type: 'text', value: s.address, onChange: function (v) { s.address = String(v).trim(); } },
    { label: 'Port', type: 'text', value: s.port, onChange: function (v) { s.port = String(v).trim(); } }
  ];
  var dialog = new Importer.Dialog({
    title: translate(DENON_NAME) + ' v.' + DENON_VERSION,
    ok: translate('Create Components...'),
    rows: [window.pageUtils.formGuideRow('denonavr')].concat(Importer.inputRows(inputs)),
    onOk: function () { imp.generate(); return true; },
    onClose: function () { delete window.project; }
  });
  Importer.bindInputs(dialog, inputs);
  return dialog;
}

try {
  denonDialog();
} catch (e) {
  console.error(DENON_NAME + ' error', e);
  Importer.alert(DENON_NAME + ' ' + Importer.translate('error') + '\n' + Importer.errorText(e));
}
