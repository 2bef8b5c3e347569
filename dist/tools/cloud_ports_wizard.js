// Server > Cloud ports: three check boxes choose the ports the server opens to the cloud; "Set ports"
// runs the server's port script with the ticked ports, taken from the fixed table only, and shows the
// outcome. Running the script opens the wizard (`cloud_ports_wizard.current`).
var cloud_ports_wizard = (function () {
  'use strict';

  function CloudPortsWizard(maintenance) {
    this.m = maintenance;
    this.$el = null;
    this.busy = false;
    this.done = false;
  }

  CloudPortsWizard.PORTS = [['Manager & App:', '18000'], ['Remote support:', '17000'], ['VPN:', '1194']];
  CloudPortsWizard.SCRIPT = '/home/halvec/www-config/http/sh/halvec_change_ports';

  // The console line for the ticked rows (indices into PORTS).
  CloudPortsWizard.command = function (ticked) {
    var ports = CloudPortsWizard.PORTS.filter(function (p, i) { return ticked.indexOf(i) >= 0; })
      .map(function (p) { return p[1]; });
    return CloudPortsWizard.SCRIPT + ' "' + (ports.length ? ports.join(' ') : 'no ports') + '"';
  };

  CloudPortsWizard.prototype.open = function () {
    var self = this;
    var m = this.m;
    var $ = m.env.$;
    var $content = $('<div></div>').append(
      $('<div class="zm-mt-note"></div>').text(m.tr('Select cloud ports to activate:')),
      CloudPortsWizard.PORTS.map(function (p, i) {
        return $('<label class="zm-mt-check"></label>').append(
          $('<input type="checkbox" class="zm-cp-port">').attr('data-row', i),
          $('<span></span>').text(m.tr(p[0]) + ' ' + p[1]));
      }),
      $('<div class="zm-mt-status"></div>'));
    this.$el = m.dialog($content, {
      title: 'Cloud ports', minWidth: 450, cls: 'zm-cloud-ports',
      buttons: [{ text: 'Set ports', cls: 'zm-cp-set', click: function () { self.set(); } }],
      close: function () { m.wizardClosed(self); self.$el = null; }
    });
  };

  CloudPortsWizard.prototype.ticked = function () {
    var out = [];
    this.$el.find('.zm-cp-port').each(function () {
      if (this.checked) out.push(Number(this.getAttribute('data-row')));
    });
    return out;
  };

  CloudPortsWizard.prototype.status = function (text) {
    if (this.$el) this.$el.find('.zm-mt-status').text(text);
  };

  CloudPortsWizard.prototype.set = function () {
    if (this.done) return this.close();
    if (this.busy || !this.$el) return;
    var self = this;
    var m = this.m;
    this.busy = true;
    this.$el.addClass('zm-mt-busy').find('.zm-cp-port').prop('disabled', true);
    this.status(m.tr('Setting cloud ports...'));
    m.env.console(CloudPortsWizard.command(this.ticked()), function (answer) {
      self.busy = false;
      self.done = true;
      if (!self.$el) return;
      self.$el.removeClass('zm-mt-busy');
      if (answer && answer.error) {
        console.error('cloud ports: ' + answer.error);
        self.status(m.tr('Setting failed!') + ' ' + answer.error);
      } else {
        self.status(m.tr('Setting complete!'));
      }
      self.$el.closest('.ui-dialog').find('.zm-cp-set').text(m.tr('Close'));
    });
  };

  CloudPortsWizard.prototype.close = function () {
    if (this.$el) this.$el.dialog('close');
  };

  var maintenance = window.presenter && window.presenter.serverMaintenance;
  return { Wizard: CloudPortsWizard, current: maintenance ? maintenance.openWizard(CloudPortsWizard) : null };
})();
