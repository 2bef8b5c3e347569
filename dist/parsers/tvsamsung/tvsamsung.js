// TV Samsung: a gateway for the television (a new one every run), the group "TV Samsung " and the IP
// with the main component, and the components the Samsung manager of the logic service builds.
if (typeof window.ServerImporter === 'undefined') {
  jQuery.ajax({ url: './parsers/common/ServerImporter.js', dataType: 'script', async: false, cache: false });
}
var tvsamsung = {
  name: 'TV Samsung', help: 'tvsamsung', plugin: 'TV_Samsung_Manager', protocol: 'tvsamsung', gatewayName: 'Samsung Gateway',
  fields: [
    { id: 'tvsamsung-ip', label: 'IP', key: 'samsung/ip', value: '0.0.0.0' },
    { id: 'tvsamsung-port', label: 'Port', key: 'samsung/port', value: '8002' },
    { id: 'tvsamsung-name', label: 'Name', key: 'samsung/name', value: '' }
  ],
  root: function (s) { return { group: 'TV Samsung ' + s['tvsamsung-ip'], type: 'tvsamsung', name: 'TV Samsung' }; },
  args: function (gw, s) { return { ip: s['tvsamsung-ip'], port: s['tvsamsung-port'], name: s['tvsamsung-name'], gateway: String(gw.data.UId) }; },
  after: function (result, ctx) { ServerImporter.wireTv(result, ctx); }
};
ServerImporter.open(tvsamsung);
