// TV Apple: a gateway for the device (a new one every run), the group "TV Apple " and the IP with the
// main component, and the components the Apple manager of the logic service builds.
if (typeof window.ServerImporter === 'undefined') {
  jQuery.ajax({ url: './parsers/common/ServerImporter.js', dataType: 'script', async: false, cache: false });
}
var tvapple = {
  name: 'TV Apple', help: 'tvapple', plugin: 'TV_Apple_Manager', protocol: 'tvapple', gatewayName: 'Apple Gateway',
  fields: [
    { id: 'tvapple-ip', label: 'IP', key: 'apple/ip', value: '0.0.0.0' },
    { id: 'tvapple-port', label: 'Port', key: 'apple/port', value: '49152' },
    { id: 'tvapple-name', label: 'Name', key: 'apple/name', value: '' }
  ],
  root: function (s) { return { group: 'TV Apple ' + s['tvapple-ip'], type: 'tvapple', name: 'TV Apple' }; },
  args: function (gw, s) { return { ip: s['tvapple-ip'], port: s['tvapple-port'], name: s['tvapple-name'], gateway: String(gw.data.UId) }; },
  after: function (result, ctx) { ServerImporter.wireTv(result, ctx); }
};
ServerImporter.open(tvapple);
