// EL.MO. intrusion detection centrals: a gateway with the central's unit address and login, then
// per input, output and group (for the Tacora 2000 per zone and loop device instead) its states,
// infos and commands, in blocks of ten.
jQuery.requireSync('parsers/common/Importer.js', 'Importer');
jQuery.requireSync('parsers/common/DeviceImport.js', 'DeviceImport');

var ELMO_NAME = 'EL.MO. Intrusion Detection';
var ELMO_VERSION = '1.0.0';
// Loop devices of the centrals that have a device loop (an authored sample: see parsers/SOURCE.md).
var ELMO_LOOP_DEVICES = { '0x42': 250 };

// The central types of the Elmo declarations.
function elmoCentrals() {
  var fields = jQuery.getSyncJSON('./declarations/elmo/fields.json');
  var list = fields && Array.isArray(fields.control_units) ? fields.control_units : [];
  return list.filter(function (c) { return c && c.value !== undefined; });
}

// The kinds of entities a central has, each with its count and the components of item n.
function elmoKinds(central) {
  var rd = function (v, n) { return { 'elmo/read-variable': v, 'elmo/read-id': n }; };
  var wr = function (v, n) { return { 'elmo/write-variable': v, 'elmo/write-id': n }; };
  var armed = DeviceImport.colorIcons('#AAAAAA', '#00AA00'), alarm = DeviceImport.colorIcons('#AAAAAA', '#AA0000');
  var inputs = function (label, one, count) {
    return { label: label, count: count, make: function (n) { return [
      { at: 'color', type: 'info-color', name: one + ' ' + n + ' ' + _D('Alarm'), params: Object.assign(rd('zone_alarm', n), { icons: alarm }) },
      { at: 'color', type: 'info-color', name: one + ' ' + n + ' ' + _D('Tamper'), params: Object.assign(rd('zone_tamper', n), { icons: alarm }) },
      { at: 'info', type: 'info', name: one + ' ' + n + ' ' + _D('State'), params: rd('zone_state', n) },
      { at: 'command', type: 'switch', name: one + ' ' + n + ' ' + _D('Bypass'), params: Object.assign(rd('zone_state', n), wr('zone_bypass', n)) }
    ]; } };
  };
  var kinds = String(central.value) === '0x42' ?
    [inputs(_D('Zones'), _D('Zone'), Number(central.inputs) || 0), inputs(_D('Devices'), _D('Device'), ELMO_LOOP_DEVICES['0x42'])] :
    [inputs(_D('Inputs'), _D('Input'), Number(central.inputs) || 0)];
  kinds.push({ label: _D('Outputs'), count: Number(central.outputs) || 0, make: function (n) { return [
    { at: 'color', type: 'info-color', name: _D('Output') + ' ' + n, params: Object.assign(rd('output_state', n), { icons: armed }) },
    { at: 'command', type: 'switch', name: _D('Output') + ' ' + n, params: Object.assign(rd('output_state', n), wr('output', n)) }
  ]; } });
  kinds.push({ label: _D('Groups'), count: Number(central.groups) || 0, make: function (n) { return [
    { at: 'color', type: 'info-color', name: _D('Group') + ' ' + n + ' ' + _D('Armed'), params: Object.assign(rd('area_armed', n), { icons: armed }) },
    { at: 'info', type: 'combo', name: _D('Group') + ' ' + n + ' ' + _D('State'), params: Object.assign(rd('area_state', n), {
      values: DeviceImport.values([[0, 'Disarmed'], [1, 'Armed'], [2, 'Partially armed'], [3, 'Alarm']]), 'gui/readonly': true }) },
    { at: 'command', type: 'scenario', name: _D('Group') + ' ' + n + ' ' + _D('Arm'), params: wr('arm', n) },
    { at: 'command', type: 'scenario', name: _D('Group') + ' ' + n + ' ' + _D('Disarm'), params: wr('disarm', n) }
  ]; } });
  return kinds;
}

// The block of ten holding item n of `count`: its first and last item.
function elmoBlock(n, count) {
  var first = Math.floor((n - 1) / 10) * 10 + 1;
  return { first: first, last: Math.min(first + 9, count) };
}

function elmoImport(s) {
  var run = new Importer.Run(ELMO_NAME);
  run.start();
  var gw, places = {}, blocks = {};
  var kinds = elmoKinds(s.central);
  // the gateway and the main groups first, then one step per item
  run.guard(function () {
    var name = s.name + ' ' + s.central.label;
    gw = Importer.newGateway('elmo', name, { 'elmo/address': s.address, 'elmo/port': s.port, 'elmo/uid': s.unit,
      'elmo/authentication': s.authentication, 'elmo/authentication_user': s.user, 'elmo/authentication_password': s.password });
    var main = Importer.group(name, undefined, { gateway: gw });
    var states = Importer.group(_D('States'), main, { gateway: gw });
    places.info = Importer.group(_D('Infos'), states, { gateway: gw });
    places.color = states;
    places.command = Importer.group(_D('Commands'), main, { gateway: gw });
  })();
  // The block group of an item, made when its first item is.
  var block = function (at, kind, n) {
    var b = elmoBlock(n, kind.count);
    var label = at === 'color' ? kind.label + ' ' + _D('Color') : kind.label;
    var key = at + '\u0000' + kind.label + '\u0000' + b.first;
    if (!blocks[key]) blocks[key] = Importer.group(label + ' ' + b.first + ' - ' + b.last, places[at], { gateway: gw });
    return blocks[key];
  };
  kinds.forEach(function (kind) {
    for (var n = 1; n <= kind.count; n++) {
      run.step(function (item) {
        kind.make(item).forEach(function (c) {
          Importer.add(Object.assign({ type: c.type, name: c.name, gateway: gw }, c.params), block(c.at, kind, item));
        });
      }, n);
    }
  });
  run.go(10, true);
  return run;
}

function elmoDialog() {
  var U = window.pageUtils;
  var centrals = elmoCentrals();
  if (!centrals.length) throw new Error(_D('No central types in the Elmo declarations'));
  var d = new Importer.Dialog({
    title: _D(ELMO_NAME) + ' v.' + ELMO_VERSION,
    ok: _D('Create Components...'),
    rows: [
      U.formGuideRow('wizard-elmo'),
      Importer.unverifiedRow(_D('the control units with their numbers of inputs, outputs, groups and users, the loop devices of the Tacora 2000 and the components made per input, output and group, against the EL.MO. protocol documentation.')),
      Importer.textRow(_D('Name'), 'elmo-name', ELMO_NAME),
      DeviceImport.selectRow(_D('Central Unit'), 'elmo-central', centrals.map(function (c) { return [c.value, c.label]; }), centrals[0].value),
      Importer.textRow(_D('IP address'), 'elmo-address', '0.0.0.0'),
      Importer.textRow(_D('Port'), 'elmo-port', '10001'),
      Importer.textRow(_D('Unit address'), 'elmo-unit', '1'),
      U.formCheckRow(_D('Authentication'), 'elmo-auth', false),
      Importer.textRow(_D('User'), 'elmo-user', '0'),
      Importer.textRow(_D('Password'), 'elmo-password', '', { secret: true })
    ],
    onOk: function (dialog) {
      var s = DeviceImport.readDialog(ELMO_NAME, dialog, function () {
        var code = dialog.value('elmo-central');
        var central = centrals.filter(function (c) { return String(c.value) === code; })[0] || centrals[0];
        return { name: dialog.value('elmo-name').trim() || ELMO_NAME, central: central, address: dialog.value('elmo-address').trim(),
          port: DeviceImport.wholeNumber(dialog, 'elmo-port', _D('Port'), 1, 65535),
          unit: DeviceImport.wholeNumber(dialog, 'elmo-unit', _D('Unit address'), 0, 255),
          authentication: dialog.checked('elmo-auth'), user: dialog.value('elmo-user').trim(), password: dialog.value('elmo-password') };
      });
      if (!s) return false;
      elmoImport(s);
      return true;
    }
  });
  // The login fields only while authentication is ticked.
  var auth = function () { d.$el.find('#elmo-user, #elmo-password').prop('disabled', !d.checked('elmo-auth')); };
  d.$el.find('#elmo-auth').on('change.importer', auth);
  auth();
  return d;
}

DeviceImport.open(ELMO_NAME, elmoDialog);
