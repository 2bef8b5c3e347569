// TV Sony: a gateway for the television (a new one every run), the group "TV Sony " and the IP with
// the television's main component, and the components the Sony manager of the logic service builds.
if (typeof window.ServerImporter === 'undefined') {
  jQuery.ajax({ url: './parsers/common/ServerImporter.js', dataType: 'script', async: false, cache: false });
}
var tvsony = {
  name: 'TV Sony', help: 'tvsony', plugin: 'TV_Sony_Manager', protocol: 'tvsony', gatewayName: 'Sony Gateway',
  fields: [
    { id: 'tvsony-ip', label: 'IP', key: 'sony/ip', value: '0.0.0.0' },
    { id: 'tvsony-mac', label: 'MAC', key: 'sony/mac', value: '' },
    { id: 'tvsony-passkey', label: 'Passkey', key: 'sony/passkey', value: '', secret: true }
  ],
  root: function (s) { return { group: 'TV Sony ' + s['tvsony-ip'], type: 'tvsony', name: 'TV Sony' }; },
  args: function (gw, s) { return { ip: s['tvsony-ip'], gateway: String(gw.data.UId) }; },
  after: function (result, ctx) { ServerImporter.wireTv(result, ctx); }
};
ServerImporter.open(tvsony);
