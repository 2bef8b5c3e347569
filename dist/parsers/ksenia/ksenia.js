// Ksenia: the Ksenia gateway (found by host and port, else a new one) and the components the Ksenia
// manager of the logic service builds under the components root; nothing is wired.
if (typeof window.ServerImporter === 'undefined') {
  jQuery.ajax({ url: './parsers/common/ServerImporter.js', dataType: 'script', async: false, cache: false });
}
var ksenia = {
  name: 'Ksenia', help: 'ksenia', plugin: 'Ksenia_Manager', protocol: 'ksenia', gatewayName: 'Ksenia Gateway', ok: 'Create Gateway...',
  fields: [
    { id: 'ksenia-host', label: 'IP', key: 'ksenia/host', value: '0.0.0.0' },
    { id: 'ksenia-port', label: 'Port', key: 'ksenia/port', value: '443', number: true },
    { id: 'ksenia-pin', label: "Ksenia's Halvec server user PIN", key: 'ksenia/userPin', value: '', secret: true }
  ],
  extra: { 'ksenia/ssl': true, 'ksenia/supervisor': true, 'ksenia/mac': '' },
  match: ['ksenia/host', 'ksenia/port'],
  args: function (gw, s) {
    var v = function (k) { return gw.data.getParamVal(k); };
    return { host: s['ksenia-host'], port: s['ksenia-port'], ssl: v('ksenia/ssl'), userPin: s['ksenia-pin'],
      supervisor: v('ksenia/supervisor'), mac: v('ksenia/mac') === undefined ? '' : v('ksenia/mac'), gateway: String(gw.data.UId) };
  }
};
ServerImporter.open(ksenia);
