// The device buttons of the LG and Sony television, Denon receiver and BACnet client sections: they
// hand the selected gateway to the device set-up windows (DeviceSetup), which talk to the server.
var GatewayDevices = {
  panel: undefined,

  setup: function () {
    var tools = GatewayDevices.panel ? GatewayDevices.panel.env.tools || {} : {};
    return typeof tools.devices === 'function' ? tools.devices() : undefined;
  },

  node: function () { return GatewayDevices.panel ? GatewayDevices.panel.node : undefined; },

  $section: function () {
    var n = GatewayDevices.node();
    if (!n) return jQuery();
    return GatewayDevices.panel.$container().find('.protocols[zel-manager-protocol="' + n.data.getProtocol() + '"]');
  },

  bind: function (panel, $c) {
    GatewayDevices.panel = panel;
    var ns = GatewayPanel.NS;
    var run = function (fn) {
      return function () {
        var s = GatewayDevices.setup(), n = GatewayDevices.node();
        if (!s || !n) return;
        fn(s, n);
      };
    };
    $c.find('[zel-gw-role="ds-tv-create"]').on('click' + ns, run(function (s, n) {
      s.television(n, function () { return GatewayDevices.$section().find('[zel-gw-role="ds-tv-log"]'); });
    }));
    $c.find('[zel-gw-role="ds-denon"]').on('click' + ns, run(function (s, n) { s.openFor('denon', n); }));
    $c.find('[zel-gw-role="ds-bacnet-scan"]').on('click' + ns, run(function (s, n) { s.openFor('bacnet_client', n); }));
    $c.find('[zel-gw-role="ds-bacnet-create"]').on('click' + ns, run(function (s, n) {
      if (s.ready()) s.bacnetClient(n, 'create_components');
    }));
  },

  refresh: function () {},

  destroy: function () { GatewayDevices.panel = undefined; }
};
