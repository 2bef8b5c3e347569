// Pioneer/Onkyo EISCP: the "EISCP Wizard" window. "Create project" makes the receiver's tree of
// declarations/eiscp/components.json on the virtual gateway, each component's user data naming the
// receiver's address; "Update project" gives the EISCP components under the selected group a new
// address and leaves the user data of other plugins alone.
jQuery.requireSync('parsers/common/Importer.js', 'Importer');

var EISCP_NAME = 'Pioneer/Onkyo EISCP';
var EISCP_VERSION = '1.0.0';
var EISCP_PORT = '60128';
var EISCP_HOLDER = 'eiscp-wizard';
var EISCP_NS = '.eiscp';

// The receiver's address as typed: a host name or an IPv4 or IPv6 address, else a clear error.
function eiscpAddress(text) {
  var ip = String(text === undefined || text === null ? '' : text).trim();
  if (ip === '') throw new Error(_D('Enter the device IP'));
  if (!/^[A-Za-z0-9](?:[A-Za-z0-9.:-]*[A-Za-z0-9])?$/.test(ip)) throw new Error(_D('Not a valid address') + ': "' + ip + '"');
  return ip;
}

function eiscpUserdata(ip, type) {
  return { plugin: 'eiscp', ip: ip, port: EISCP_PORT, type: String(type === undefined ? '' : type) };
}

// Makes the "EISCP" group at the root with the receiver's functions; answers the run.
function eiscpCreate(ip) {
  var spec = Importer.declaration('declarations/eiscp/components.json');
  var run = new Importer.Run(EISCP_NAME);
  run.start();
  var root, maker;
  run.step(function () {
    if (!window.zelManager.getComponentsRoot()) throw new Error('Fatal Error');
    var gw = window.application.getGatewayByName('Virtual') || window.zelManager.getVirtualGateway();
    maker = Importer.treeMaker(gw, {
      component: function (entry, node, number, params) {
        var ud = params['ghost/userdata'] || {};
        return { 'ghost/virtual-feedback': false, 'ghost/userdata': eiscpUserdata(ip, ud.type) };
      }
    });
    root = maker.group(spec.name, undefined, spec);
  });
  (spec.groups || []).forEach(function (node) {
    run.step(function () { Importer.expandTree(node, root, {}, maker); });
  });
  run.go(10, true);
  return run;
}

// The EISCP user data of a component as a record, or undefined (none, not JSON, another plugin's).
function eiscpRecord(node) {
  var v = node.data.getParamVal('ghost/userdata');
  var rec = v;
  if (typeof v === 'string') {
    try { rec = JSON.parse(v); } catch (e) { return undefined; }
  }
  if (!rec || typeof rec !== 'object' || Array.isArray(rec) || rec.plugin !== 'eiscp') return undefined;
  return rec;
}

// Gives every EISCP component under `group` the address `ip`, keeping the rest of its user data.
// Answers how many were changed.
function eiscpUpdate(group, ip) {
  var count = 0;
  group.walk(function (n) {
    if (n === group) return;
    var rec = eiscpRecord(n);
    if (!rec) return;
    var out = {};
    Object.keys(rec).forEach(function (k) { out[k] = rec[k]; });
    out.ip = ip;
    n.data.setParamVal('ghost/userdata', JSON.stringify(out));
    count++;
  });
  return count;
}

function eiscpFail(e) {
  console.error(EISCP_NAME + ' error', e);
  Importer.alert(EISCP_NAME + ' ' + Importer.translate('error') + '\n' + Importer.errorText(e));
}

function eiscpPageText(path) {
  var text;
  jQuery.ajax({ url: './' + path, async: false, dataType: 'text', cache: false, success: function (t) { text = t; } });
  if (typeof text !== 'string' || text === '') throw new Error(Importer.translate('File not found') + ': ' + path);
  return text;
}

// The window (one at a time: a second start replaces the first); closing it removes it.
function eiscpWindow() {
  var $ = window.jQuery;
  $('#' + EISCP_HOLDER).each(function () {
    var old = $(this).data('kendoWindow');
    if (old) old.destroy(); else $(this).remove();
  });
  var $el = $('<div>').attr('id', EISCP_HOLDER).html(eiscpPageText('components/wizard-eiscp/eiscp.html')).appendTo(document.body);
  var app = window.application;
  if (app && app.Dictionary && typeof app.Dictionary.translatePage === 'function') app.Dictionary.translatePage($el[0]);
  var tabs = $el.find('.eiscp-tabs').kendoTabStrip({ animation: false }).data('kendoTabStrip');
  $el.on('click' + EISCP_NS, '#eiscp-create', function () {
    try {
      eiscpCreate(eiscpAddress($el.find('#eiscp-ip').val()));
    } catch (e) { eiscpFail(e); }
  });
  $el.on('click' + EISCP_NS, '#eiscp-update', function () {
    var sel = window.application.getSelectComponent();
    if (!sel || !sel.data || sel.data.getType() !== 'group') {
      Importer.alert(_D('A group component must be selected!'));
      return;
    }
    try {
      var n = eiscpUpdate(sel, eiscpAddress($el.find('#eiscp-newip').val()));
      Importer.alert(_D('EISCP components updated') + ': ' + n);
    } catch (e) { eiscpFail(e); }
  });
  var win = $el.kendoWindow({
    title: _D('EISCP Wizard'), width: 480, modal: false, resizable: false, actions: ['Close'], animation: false,
    // closing takes the window off the page at once
    close: function (e) {
      e.preventDefault();
      $el.off(EISCP_NS);
      if (tabs) tabs.destroy();
      this.destroy();
    }
  }).data('kendoWindow');
  win.center().open();
  return win;
}

try {
  eiscpWindow();
} catch (e) {
  eiscpFail(e);
}
