// Lutron RA2 Select: reads the bridge's integration report (JSON) and creates the gateway, the
// area groups, per device its buttons (state light and read-only action) and per zone a switch.
if (typeof window.Importer === 'undefined') {
  jQuery.ajax({ url: './parsers/common/Importer.js', dataType: 'script', async: false, cache: false });
}
var LUTRON_RA2S_NAME = 'Lutron RA2 Select';
var LUTRON_RA2S_VERSION = '1.0.0';
var LUTRON_RA2S_PROTOCOL = 'lutronra2s';
var LUTRON_RA2S_BUTTONS = { 2: 'Up', 3: 'Center', 4: 'Down', 5: 'Increase', 6: 'Decrease' };

// The areas, devices and zones of an integration report; rows that are not objects are left out.
function lutronRa2sRead(text) {
  var data;
  try {
    data = JSON.parse(String(text || ''));
  } catch (e) {
    throw new Error(Importer.translate('Invalid integration file') + ': ' + e.message);
  }
  var list = data && typeof data === 'object' ? data.LIPIdList : undefined;
  if (!list || typeof list !== 'object') throw new Error(Importer.translate('Invalid integration file') + ': LIPIdList');
  var rows = function (a) { return Array.isArray(a) ? a.filter(function (r) { return r && typeof r === 'object'; }) : []; };
  var areaOf = function (r) { return r.Area && typeof r.Area === 'object' && r.Area.Name !== undefined ? String(r.Area.Name) : ''; };
  var devices = rows(list.Devices).filter(function (d) { return areaOf(d) !== ''; }).map(function (d) {
    var buttons = rows(d.Buttons).map(function (b) { return parseInt(b.Number, 10); })
      .filter(function (n) { return isFinite(n); });
    if (!Array.isArray(d.Buttons)) buttons = [2];
    return { id: d.ID, name: String(d.Name === undefined ? '' : d.Name), area: areaOf(d), buttons: buttons };
  });
  var zones = rows(list.Zones).filter(function (z) { return areaOf(z) !== ''; }).map(function (z) {
    return { id: z.ID, name: String(z.Name === undefined ? '' : z.Name), area: areaOf(z) };
  });
  return { devices: devices, zones: zones };
}

function lutronRa2sButtonName(n) {
  return Object.prototype.hasOwnProperty.call(LUTRON_RA2S_BUTTONS, n) ? Importer.translate(LUTRON_RA2S_BUTTONS[n]) : Importer.translate('Button') + ' ' + n;
}

// Creates the tree of a read report; `done(error)` follows the run.
function lutronRa2sImport(settings, report, done) {
  var P = LUTRON_RA2S_PROTOCOL;
  var kit = window.pageKit;
  var run = new Importer.Run(LUTRON_RA2S_NAME);
  run.onEnd = done;
  run.start();
  var gw, main, areas = {}, devices = {};
  var accept = function (n) { return Importer.sameGatewayParams(n, gw, [P + '/address', P + '/port']); };
  var area = function (name) {
    if (!areas[name]) areas[name] = Importer.group(name, main, { gateway: gw });
    return areas[name];
  };
  run.step(function () {
    gw = Importer.gatewayByParams(P, settings.name, { 'lutronra2s/address': settings.address, 'lutronra2s/port': settings.port });
    main = Importer.group('Lutron - ' + settings.name, undefined, { gateway: gw });
  });
  report.devices.forEach(function (d) {
    run.step(function () {
      var key = d.area + '\u0000' + d.name;
      if (!devices[key]) devices[key] = Importer.group(Importer.translate('Device') + ' ' + d.name, area(d.area), { gateway: gw });
      d.buttons.forEach(function (b) {
        var ids = { 'lutronra2s/command-id': 'DEVICE', 'lutronra2s/integration-id': d.id, 'lutronra2s/action-number': b };
        var name = lutronRa2sButtonName(b);
        run.getOrCreate(P, 'info-color', ids, { name: name, gateway: gw, icons: [
          kit.gfxResource.getIconByTypeName(0, 'point', 0x80, 0x80, 0x80),
          kit.gfxResource.getIconByTypeName(1, 'point', 0x00, 0x80, 0x00)] }, devices[key], accept);
        run.getOrCreate(P, 'combo', ids, { name: name, gateway: gw, 'gui/readonly': true,
          values: [{ value: '0', description: Importer.translate('Untouched') }, { value: '3', description: Importer.translate('Press') },
            { value: '4', description: Importer.translate('Release') }],
          icons: [kit.gfxResource.getIconByTypeName(0, 'triangle'), kit.gfxResource.getIconByTypeName(1, 'square'),
            kit.gfxResource.getIconByTypeName(2, 'circle')] }, devices[key], accept);
      });
    });
  });
  report.zones.forEach(function (z) {
    run.step(function () {
      var g = Importer.group(Importer.translate('Zone') + ' ' + z.name, area(z.area), { gateway: gw });
      run.getOrCreate(P, 'switch', { 'lutronra2s/command-id': 'OUTPUT', 'lutronra2s/integration-id': z.id, 'lutronra2s/action-number': 1 },
        { name: z.name, gateway: gw }, g, accept);
    });
  });
  run.go(10, true);
  return run;
}

function lutronRa2sDialog() {
  var U = window.pageUtils, translate = Importer.translate;
  var dialog = new Importer.Dialog({
    title: translate(LUTRON_RA2S_NAME) + ' v.' + LUTRON_RA2S_VERSION,
    ok: translate('Go ...'),
    rows: [
      Importer.textRow(translate('Name'), 'lutron-name', 'RA2 Select'),
      Importer.textRow(translate('Gateway Address'), 'lutron-address', '0.0.0.0'),
      Importer.textRow(translate('Gateway Port'), 'lutron-port', '23'),
      U.formFileRow(translate('Select Integration json file'), 'lutron-file', translate('Select file'), 'lutron-path')
    ],
    onOk: function (d) {
      var path = d.file('lutron-file');
      if (!path) { Importer.alert(translate('Please select file!')); return false; }
      var report;
      try {
        var text = Importer.readText(path);
        if (!text) throw new Error(translate('Failed to read file'));
        report = lutronRa2sRead(text);
      } catch (e) {
        Importer.alert(LUTRON_RA2S_NAME + ' ' + translate('error') + '\n' + Importer.errorText(e));
        return false;
      }
      lutronRa2sImport({ name: d.value('lutron-name').trim(), address: d.value('lutron-address').trim(),
        port: d.value('lutron-port').trim() }, report);
      return true;
    }
  });
  dialog.fileRow('lutron-file', 'lutron-path', function () {
    return QT.getOpenFileName(translate('Select InstallerConfiguration json file'), '', '*.json');
  });
  return dialog;
}

lutronRa2sDialog();
