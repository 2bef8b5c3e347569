// AVS: reads a panel's project file (JSON: model, sectors with their zones, arming modes, outputs)
// and creates the "avs" gateway and the panel's tree: the panel component, an "All" group and one
// group per sector with its arming combo, its zones' states and commands, and the outputs.
jQuery.requireSync('parsers/common/Importer.js', 'Importer');
jQuery.requireSync('parsers/common/DeviceImport.js', 'DeviceImport');

var AVS_NAME = 'AVS';
var AVS_VERSION = '1.0.0';
var AVS_PROTOCOL = 'avs';

function avsText(v) { return v === undefined || v === null ? '' : String(v); }

function avsRows(list) {
  return Array.isArray(list) ? list.filter(function (r) { return r !== null && typeof r === 'object' && !Array.isArray(r); }) : [];
}

// The project of a file's text; throws "Invalid file" when it is not an AVS project.
function avsRead(text) {
  var data;
  try {
    data = JSON.parse(String(text));
  } catch (e) {
    throw new Error(_D('Invalid file'));
  }
  if (!data || typeof data !== 'object' || !Array.isArray(data.sectors) || !Array.isArray(data.zones)) {
    throw new Error(_D('Invalid file'));
  }
  var zones = avsRows(data.zones).map(function (z) { return { id: z.id, name: avsText(z.name) }; });
  return {
    model: avsText(data.model_name),
    sectors: avsRows(data.sectors).map(function (s) {
      return { id: s.id, name: avsText(s.name), zones: Array.isArray(s.zones) ? s.zones.slice() : [] };
    }),
    zones: zones,
    modes: avsRows(data.arming_modes).map(function (m) { return avsText(m.mode); }).filter(function (m) { return m !== ''; }),
    ocs: Array.isArray(data.ocs) ? avsRows(data.ocs).map(function (o) { return { id: o.id, name: avsText(o.name) }; }) : undefined
  };
}

// Combo values of the arming modes in file order; a mode without a description shows itself.
function avsModeValues(modes) {
  var known = { ON: _D('On'), HO: _D('Home'), AR: _D('Area'), PE: _D('Perimeter'), OFF: _D('Off') };
  return modes.map(function (m) {
    var key = m.toUpperCase();
    return { value: m, description: Object.prototype.hasOwnProperty.call(known, key) ? known[key] : m };
  });
}

// Creates the tree of a read project; `s` {ip, port, panelId, pin}; `done(error)` follows the run.
function avsImport(s, project, done) {
  if (!project) throw new Error(_D('No AVS project file loaded'));
  var run = new Importer.Run(AVS_NAME);
  run.onEnd = done;
  run.start();
  var gw, panel;
  var userdata = function (o) { return JSON.stringify(o); };
  var group = function (name, parent, entity, number) {
    return Importer.group(name, parent, { gateway: gw, 'ghost/userdata': userdata({ entity: entity, number: number }) });
  };
  var component = function (type, name, parent, entity, attribute, number, extra) {
    return Importer.add(Object.assign({ type: type, name: name, gateway: gw,
      'ghost/userdata': userdata({ entity: entity, attribute: attribute, number: number }),
      'ghost/virtual-feedback': false, 'avs/virtual-feedback': false }, extra || {}), parent);
  };
  var zoneById = {};
  project.zones.forEach(function (z) { zoneById[avsText(z.id)] = z; });
  var alarm = function (parent, number) {
    component('combo', _D('Alarm'), parent, 'sector', 'alarm', number, { values: avsModeValues(project.modes) });
  };
  run.step(function () {
    gw = window.application.getGatewaysByProtocol(AVS_PROTOCOL).filter(function (g) {
      return avsText(g.data.getParamVal('avs/deviceId')) === s.panelId;
    })[0] || Importer.newGateway(AVS_PROTOCOL, 'AVS ' + project.model, {});
    Importer.setParams(gw, { 'avs/ip': s.ip, 'avs/port': s.port, 'avs/deviceId': s.panelId, 'avs/userPin': s.pin });
    panel = group(project.model + (s.panelId ? ' ' + s.panelId : ''), undefined, 'panel', 0);
    Importer.add({ type: 'avs', name: project.model, gateway: gw, 'ghost/virtual-feedback': false, 'avs/virtual-feedback': false,
      'ghost/userdata': userdata({ entity: 'panel', sectors: project.sectors.map(function (x) { return { id: x.id, zones: x.zones }; }) }) }, panel);
    alarm(group(_D('All'), panel, 'sector', 0), 0);
    project.sectors.forEach(function (sector) {
      run.step(function () {
        var g = group(sector.name || _D('Sector') + ' ' + avsText(sector.id), panel, 'sector', sector.id);
        alarm(g, sector.id);
        sector.zones.forEach(function (id) {
          var zone = zoneById[avsText(id)] || { id: id, name: '' };
          var zg = group(zone.name || _D('Zone') + ' ' + avsText(zone.id), g, 'zone', zone.id);
          component('info-color', _D('Alarm'), zg, 'zone', 'alarm', zone.id);
          component('info-color', _D('Tamper'), zg, 'zone', 'tamper', zone.id);
          component('info-color', _D('Excluded'), zg, 'zone', 'excluded', zone.id);
          component('switch', _D('Exclude / Include'), zg, 'zone', 'exclude', zone.id);
        });
      });
    });
    var outputs;
    (project.ocs || []).forEach(function (oc) {
      run.step(function () {
        if (!outputs) outputs = group(_D('Outputs'), panel, 'oc', 0);
        var og = group(oc.name || 'OC ' + avsText(oc.id), outputs, 'oc', oc.id);
        component('info-color', _D('Active'), og, 'oc', 'active', oc.id);
        component('scenario', _D('Activate'), og, 'oc', 'activate', oc.id);
      });
    });
    run.go(10, true);
  });
  run.execute(1, false, false);
  return run;
}

function avsFileName(path) { return String(path).split(/[\\/]/).pop(); }

function avsDialog() {
  var U = window.pageUtils;
  var project;
  var d = new Importer.Dialog({
    title: _D(AVS_NAME) + ' v.' + AVS_VERSION,
    ok: _D('Go ...'),
    rows: [
      Importer.textRow(_D('IP'), 'avs-ip', ''),
      Importer.textRow(_D('Port'), 'avs-port', '8080'),
      Importer.textRow(_D('Panel ID'), 'avs-panel', ''),
      Importer.textRow(_D('User PIN'), 'avs-pin', '', { secret: true, maxLength: 6 }),
      U.formFileRow(_D('AVS Project File'), 'avs-file', _D('Select file'), 'avs-path'),
      U.formRow('', '<span id="avs-file-info" class="importer-file-info"></span>')
    ],
    onOk: function (dialog) {
      if (!project) { Importer.alert(_D('Please load an AVS project file first.')); return false; }
      var s = DeviceImport.readDialog(AVS_NAME, dialog, function () {
        return { ip: dialog.value('avs-ip').trim(), panelId: dialog.value('avs-panel').trim(),
          port: DeviceImport.wholeNumber(dialog, 'avs-port', _D('Port'), 1, 65535),
          // the PIN is taken as typed
          pin: dialog.value('avs-pin') };
      });
      if (!s) return false;
      avsImport(s, project);
      return true;
    }
  });
  var $path = d.$el.find('#avs-path'), $info = d.$el.find('#avs-file-info');
  // Shows what a file holds, or why it cannot be used; `text` '' is a file that could not be read.
  function show(name, text) {
    project = undefined;
    $path.text(name).attr('title', '');
    try {
      if (!text) throw new Error(_D('Failed to read file'));
      project = avsRead(text);
    } catch (e) {
      $info.text(Importer.errorText(e)).addClass('importer-file-error');
      return;
    }
    $path.attr('title', project.model);
    var counts = [_D('Sectors') + ': ' + project.sectors.length, _D('Zones') + ': ' + project.zones.length];
    if (project.ocs && project.ocs.length) counts.push('OC: ' + project.ocs.length);
    $info.text(counts.join(', ')).removeClass('importer-file-error');
  }
  function fromPath(path) {
    var text = '';
    try { text = Importer.readText(path); } catch (e) { console.error(AVS_NAME + ': ' + Importer.errorText(e)); }
    show(avsFileName(path), text);
  }
  $info.text(_D('No file loaded'));
  d.fileRow('avs-file', 'avs-path', function () {
    return QT.getOpenFileName(_D('AVS Project File'), '', '*.json');
  }, fromPath);
  // a project file dropped on the file row is read the same way
  var $row = d.$el.find('#avs-file').closest('.form-row');
  $row.on('dragover.importer', function (e) {
    e.preventDefault();
    e.stopPropagation();
    if (e.originalEvent.dataTransfer) e.originalEvent.dataTransfer.dropEffect = 'copy';
  });
  $row.on('drop.importer', function (e) {
    e.preventDefault();
    e.stopPropagation();
    var dt = e.originalEvent.dataTransfer;
    var file = dt && dt.files && dt.files[0];
    if (file) {
      var reader = new FileReader();
      reader.onload = function () { if (!d.closed) show(file.name, Importer.decode(new Uint8Array(reader.result))); };
      reader.onerror = function () { if (!d.closed) show(file.name, ''); };
      reader.readAsArrayBuffer(file);
      return;
    }
    var uri = dt ? String(dt.getData('text/uri-list') || '').split(/\r?\n/)[0] : '';
    var path = uri && window.ProjectFileDrop ? window.ProjectFileDrop.uriToPath(uri) : null;
    if (path) fromPath(path);
  });
  return d;
}

DeviceImport.open(AVS_NAME, avsDialog);
