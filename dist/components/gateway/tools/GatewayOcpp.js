// The OCPP section's tools: the basic-auth password generator and the rows shown by the security
// profile, the unknown-station flag, the authorisation mode and the versions.
var GatewayOcpp = {
  // Upper case without I and O, lower case without l, digits 2 to 9: 57 characters.
  ALPHABET: 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789',
  LENGTH: 20,
  TRUE: /^(true|1|yes|on)$/i,
  panel: undefined,

  // 20 characters from a cryptographic source; bytes of 228 and above are drawn again, so every
  // character is equally likely (228 = 4 x 57).
  password: function (random) {
    var n = GatewayOcpp.ALPHABET.length, limit = 256 - (256 % n), out = '';
    while (out.length < GatewayOcpp.LENGTH) {
      var bytes = random(GatewayOcpp.LENGTH * 2);
      for (var i = 0; i < bytes.length && out.length < GatewayOcpp.LENGTH; i++) {
        if (bytes[i] < limit) out += GatewayOcpp.ALPHABET.charAt(bytes[i] % n);
      }
    }
    return out;
  },

  random: function (n) {
    var tools = (GatewayOcpp.panel && GatewayOcpp.panel.env.tools) || {};
    if (tools.random) return tools.random(n);
    return window.crypto.getRandomValues(new Uint8Array(n));
  },

  flag: function (v) { return v === true || GatewayOcpp.TRUE.test(String(v === undefined || v === null ? '' : v).trim()); },

  // Which rows show for the gateway's values.
  rows: function (gw) {
    var v = function (k) { var x = gw.getParamVal('ocpp/' + k); return x === undefined || x === null ? '' : String(x).trim(); };
    var profile = v('securityProfile') === '' ? 1 : Number(v('securityProfile'));
    var versions = v('versions').split(',').map(function (x) { return x.trim(); });
    return {
      'ocpp-basic': profile === 1 || profile === 2,
      'ocpp-tls': profile === 2 || profile === 3,
      'ocpp-client': profile === 3,
      'ocpp-stations': !GatewayOcpp.flag(gw.getParamVal('ocpp/allowUnknown')),
      'ocpp-tokens': v('authMode') === 'listed',
      'ocpp-meter': versions.indexOf('1.6') >= 0
    };
  },

  generate: function () {
    var panel = GatewayOcpp.panel;
    if (!panel || !panel.node) return undefined;
    var pw = GatewayOcpp.password(GatewayOcpp.random);
    panel.$container().find('[zel-manager-id="ocpp/basicAuthPassword"]').val(pw);
    panel.setParameter('ocpp/basicAuthPassword', pw);
    return pw;
  },

  show: function () {
    var panel = GatewayOcpp.panel;
    if (!panel || !panel.node || panel.node.data.getProtocol() !== 'ocpp') return;
    var rows = GatewayOcpp.rows(panel.node.data), $s = panel.$container().find('.protocols[zel-manager-protocol="ocpp"]');
    Object.keys(rows).forEach(function (id) { $s.find('[zel-gw-row="' + id + '"]').prop('hidden', !rows[id]); });
  },

  bind: function (panel, $c) {
    GatewayOcpp.panel = panel;
    var ns = GatewayPanel.NS, $s = $c.find('.protocols[zel-manager-protocol="ocpp"]');
    $s.find('[zel-gw-role="ocpp-generate"]').on('click' + ns, GatewayOcpp.generate);
    // after the field's own handler has stored the value
    $s.find('[zel-manager-id]').on('change' + ns + ' input' + ns, GatewayOcpp.show);
  },

  refresh: function () { GatewayOcpp.show(); },

  destroy: function () { GatewayOcpp.panel = undefined; }
};
