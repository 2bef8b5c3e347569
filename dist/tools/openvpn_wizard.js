// Server > OpenVPN: hands out client configurations of the server's VPN through its logic service:
// "Create" renews the server's keys, "Download Local" fetches a configuration for the address and port
// given here, "Download Cloud" one through the cloud. Running the script opens the wizard
// (`openvpn_wizard.current`).
var openvpn_wizard = (function () {
  'use strict';

  function OpenVpnWizard(maintenance) {
    this.m = maintenance;
    this.$el = null;
    this.busy = false;
    this.closed = false;
  }

  OpenVpnWizard.PLUGIN = 'openvpn';
  OpenVpnWizard.FILTER = 'OpenVPN configuration (*.ovpn)';
  OpenVpnWizard.MISMATCH = 'MD5 file check failed! Please re-download the configuration';
  OpenVpnWizard.BAD_ADDRESS = 'Invalid IP address';
  OpenVpnWizard.BAD_PORT = 'Invalid port';

  // The address goes into the client's configuration: an IP literal or a host name, nothing else.
  OpenVpnWizard.validAddress = function (text) {
    var ipv4 = /^(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}$/;
    var host = /^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$/;
    var ipv6 = /^[0-9A-Fa-f]{0,4}(:[0-9A-Fa-f]{0,4}){2,7}$/;
    return ipv4.test(text) || host.test(text) || ipv6.test(text);
  };

  OpenVpnWizard.validPort = function (text) {
    return /^\d{1,5}$/.test(text) && Number(text) >= 1 && Number(text) <= 65535;
  };

  OpenVpnWizard.prototype.open = function () {
    var self = this;
    var m = this.m;
    var $ = m.env.$;
    var keys = m.env.keys ? m.env.keys() : undefined;
    var last = keys && keys.lastIP !== undefined && keys.lastIP !== null ? String(keys.lastIP) : '';
    var field = function (label, cls, value) {
      return $('<label class="zm-mt-field"></label>').append($('<span></span>').text(m.tr(label)),
        $('<input type="text">').addClass(cls).val(value));
    };
    var button = function (label, cls, act) {
      return $('<button type="button"></button>').addClass(cls).text(m.tr(label))
        .on('click.openvpnWizard', function () { if (!self.busy) act.call(self); });
    };
    var $content = $('<div></div>').append(
      $('<div class="zm-mt-note"></div>').text(m.tr('OpenVPN Local parameters:')),
      field('IP:', 'zm-ovpn-ip', last),
      field('Port:', 'zm-ovpn-port', '1194'),
      $('<div class="zm-mt-actions"></div>').append(
        button('Download Local', 'zm-ovpn-local', this.downloadLocal),
        button('Download Cloud', 'zm-ovpn-cloud', this.downloadCloud),
        button('Create', 'zm-ovpn-create', this.create)),
      $('<div class="zm-mt-status"></div>'));
    this.$el = m.dialog($content, {
      title: 'OpenVPN', minWidth: 450, cls: 'zm-openvpn',
      close: function () { self.closing(); }
    });
  };

  OpenVpnWizard.prototype.status = function (text) {
    if (this.$el) this.$el.find('.zm-mt-status').text(text);
  };

  OpenVpnWizard.prototype.wait = function (on) {
    this.busy = on;
    if (this.$el) this.$el.toggleClass('zm-mt-busy', on);
  };

  // Sends a command; answers reach `onAnswer` while the wizard is open.
  OpenVpnWizard.prototype.ask = function (cmd, args, onAnswer) {
    var self = this;
    this.wait(true);
    this.m.ask(OpenVpnWizard.PLUGIN, cmd, args, function (message) {
      if (!self.closed) onAnswer.call(self, message);
    });
  };

  OpenVpnWizard.prototype.create = function () {
    this.status(this.m.tr('Creating...'));
    this.ask('renew', {}, function () {
      this.wait(false);
      this.status(this.m.tr('Creation complete'));
    });
  };

  OpenVpnWizard.prototype.downloadLocal = function () {
    var ip = String(this.$el.find('.zm-ovpn-ip').val() || '').trim();
    var port = String(this.$el.find('.zm-ovpn-port').val() || '').trim();
    if (!OpenVpnWizard.validAddress(ip)) return this.refuse(OpenVpnWizard.BAD_ADDRESS);
    if (!OpenVpnWizard.validPort(port)) return this.refuse(OpenVpnWizard.BAD_PORT);
    return this.download('openvpn_client.ovpn', 'Downloading local OpenVPN configuration', 'download-local', { ip: ip, port: port });
  };

  OpenVpnWizard.prototype.downloadCloud = function () {
    return this.download('openvpn_cloud_client.ovpn', 'Downloading remote OpenVPN configuration', 'download-cloud', {});
  };

  OpenVpnWizard.prototype.refuse = function (text) {
    this.status(this.m.tr(text));
    this.m.env.alert(this.m.tr(text));
  };

  // Asks for the file, then runs the chunked download of the command into it.
  OpenVpnWizard.prototype.download = function (name, title, cmd, args) {
    var self = this;
    var m = this.m;
    this.wait(true);
    return Promise.resolve(m.env.desk.getSaveFileName(m.tr(title), name, OpenVpnWizard.FILTER)).then(function (path) {
      if (!path || self.closed) {
        self.wait(false);
        return;
      }
      var d = m.download(String(path), { title: title, mismatch: OpenVpnWizard.MISMATCH, status: function (t) { self.status(t); } });
      self.ask(cmd, args, function (message) {
        if (d.take(message)) this.wait(false);
      });
    }, function (e) {
      console.error('openvpn: file dialog failed:', e);
      self.wait(false);
    });
  };

  OpenVpnWizard.prototype.closing = function () {
    this.closed = true;
    this.$el = null;
    this.m.wizardClosed(this);
    this.m.send(OpenVpnWizard.PLUGIN, 'stop_download', {});
  };

  OpenVpnWizard.prototype.close = function () {
    if (this.$el) this.$el.dialog('close');
  };

  var maintenance = window.presenter && window.presenter.serverMaintenance;
  return { Wizard: OpenVpnWizard, current: maintenance ? maintenance.openWizard(OpenVpnWizard) : null };
})();
