// TV LG: the LG gateway (found by address and MAC, else a new one) and the components the LG manager
// of the logic service builds under the components root; its keys are spelt with a capital.
if (typeof window.ServerImporter === 'undefined') {
  jQuery.ajax({ url: './parsers/common/ServerImporter.js', dataType: 'script', async: false, cache: false });
}
var tvlg = {
  name: 'TV LG', help: 'tvlg', plugin: 'LG_Manager', protocol: 'lg', gatewayName: 'LG Gateway', ok: 'Create Gateway...',
  fields: [
    { id: 'tvlg-ip', label: 'IP', key: 'lg/address', value: '0.0.0.0' },
    { id: 'tvlg-mac', label: 'MAC', key: 'lg/mac', value: '00:00:00:00:00:00' }
  ],
  match: ['lg/address', 'lg/mac'],
  mainType: 'tvlg',
  args: function (gw, s) { return { ip: s['tvlg-ip'], mac: s['tvlg-mac'], gateway: String(gw.data.UId) }; },
  after: function (result, ctx) { ServerImporter.wireTv(result, ctx); }
};
ServerImporter.open(tvlg);
