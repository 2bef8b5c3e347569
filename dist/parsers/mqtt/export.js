// MQTT export: describes the tagged components of the project for an MQTT bridge, as a JSON file
// of records, an XML configuration of the bridge and an (empty) CSV file; settings are saved and
// loaded as JSON without the passwords.
if (typeof window.Importer === 'undefined') {
  jQuery.ajax({ url: './parsers/common/Importer.js', dataType: 'script', async: false, cache: false });
}
var MQTT_EXPORT_NAME = 'MQTT exporter v.';
var MQTT_EXPORT_VERSION = '1.6.2';
var MQTT_EXPORT_CA = '/etc/ssl/certs/ca-certificates.crt';
var MQTT_EXPORT_READ_ONLY = ['info-color', 'info-text', 'info'];

function mqttExportBool(v) { return v === true || v === 'true' || v === 1 || v === '1'; }

// The values a component of a type takes, as the bridge describes them.
function mqttExportValues(node) {
  var c = node.data;
  var p = function (k) { return c.getParamVal(k); };
  var onOff = { type: 'byte', min: 0, max: 1, descriptions: { 0: 'Off', 1: 'On' } };
  switch (c.getType()) {
    case 'switch': case 'pulse': case 'lock': return onOff;
    case 'combo': {
      var list = Array.isArray(p('values')) ? p('values') : [];
      var d = {};
      list.forEach(function (v, i) { d[i] = String(v && v.description !== undefined ? v.description : ''); });
      return { type: 'byte', min: 0, max: Math.max(list.length - 1, 0), descriptions: d };
    }
    case 'slider': return { type: 'float', min: 0, max: 1 };
    case 'tuner': return { type: 'float', min: p('gui/min'), max: p('gui/max'), step: p('gui/step'), suffix: p('gui/suffix') };
    case 'thermostat': return { type: 'float', min: p('gui/min'), max: p('gui/max'), suffix: '°C' };
    case 'shutter': return { type: 'byte', min: 1, max: 3, descriptions: { 1: 'Close', 2: 'Stop', 3: 'Open' } };
    case 'scenario': return { type: 'byte', min: 0, max: 1, descriptions: { 0: 'Stop', 1: 'Play' } };
    case 'rgb-light': return { type: 'uint', min: 0, max: 0xFFFFFF, channels: { r: '0x0000FF', g: '0x00FF00', b: '0xFF0000', w: '0xFFFFFF' } };
    case 'info-color': return onOff;
    case 'info-text': return { type: 'byte', min: 0, max: 1, descriptions: { 0: String(p('text-0') === undefined ? '' : p('text-0')), 1: String(p('text-1') === undefined ? '' : p('text-1')) } };
    case 'info': return { type: 'string' };
    default: return undefined;
  }
}

function mqttExportTags(text) {
  return String(text || '').split(',').map(function (t) { return t.trim().toLowerCase(); }).filter(Boolean);
}

// The topic of a full name: prefix (or the installation id), the template or the hierarchy, "/%ACTION%".
function mqttExportTopic(s, fullname) {
  var name = String(fullname).toLowerCase().replace(/[^a-z0-9_/]/g, '_');
  var prefix = s.topic_prefix || s.license_id;
  if (s.components_hierarchy) return prefix + (s.double_action ? '/%ACTION%/' : '/') + name + '/%ACTION%';
  return prefix + '/' + (s.double_action ? '%ACTION%/component' : 'component') + '/' + name + '/%ACTION%';
}

// The records of the components carrying one of the tags, by UId in tree order.
function mqttExportCollect(s) {
  var wanted = mqttExportTags(s.tags);
  var records = {}, uids = [], scenarios = {};
  var root = window.zelManager.getComponentsRoot();
  (function walk(n) {
    n.children.forEach(function (child) {
      var c = child.data;
      var tags = mqttExportTags(c.getParamVal('tags'));
      var values = mqttExportValues(child);
      if (values && tags.some(function (t) { return wanted.indexOf(t) >= 0; })) {
        var names = window.kitGetComponentFullName(child, '/');
        var gw = Importer.nodeGateway(child);
        var uid = String(c.UId);
        var readOnly = MQTT_EXPORT_READ_ONLY.indexOf(c.getType()) >= 0;
        records[uid] = { type: c.getType(), parentname: names.parentname, fullname: names.fullname,
          name: String(c.getParamVal('name') === undefined ? '' : c.getParamVal('name')),
          mid: gw ? String(gw.data.getName()) : '', did: c.getType(), topic: mqttExportTopic(s, names.fullname),
          actions: readOnly ? ['rd', 'rs', 'ev'] : ['rd', 'rs', 'wr', 'ev'], values: values };
        uids.push(uid);
        if (c.getType() === 'scenario') (scenarios[names.parentname] = scenarios[names.parentname] || []).push(uid);
      }
      walk(child);
    });
  })(root);
  return { records: records, uids: uids, scenarios: scenarios };
}

function mqttExportJson(s, collected) {
  var params = Object.assign({}, collected.records, { uids: collected.uids.slice() });
  return {
    info: { owner: 'halvec', web: 'https://www.halvec.com', version: MQTT_EXPORT_VERSION,
      did: 'device id', mid: 'manufacturer id', type: 'component type', topic: 'topic template',
      name: 'component name', fullname: 'names from the root', parentname: 'name of the parent',
      action: 'rd = read,rs = response, wr = write, ev = event', io: 'IN = (rd,wr), OUT = (rs,ev)' },
    'mqtt-info': { scopes: ['read', 'response', 'write', 'event'], client: s.client + '.' + s.license_id,
      host: s.broker_address, port: Number(s.broker_port), tls: !!s.use_tls, tls_version: '1', ca: '',
      use_auth: !!(s.client_user && s.client_password), user: s.client_user, password: s.client_password,
      topic_prefix: s.topic_prefix },
    'mqtt-parameters': params,
    'mqtt-scenario': collected.scenarios
  };
}

// Text in CDATA: characters XML forbids are removed and "]]>" is split across two sections.
function mqttExportCdata(text) {
  var clean = String(text === undefined || text === null ? '' : text)
    .replace(/[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g, '')
    .replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])/g, '')
    .replace(/(^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '$1');
  return '<![CDATA[' + clean.split(']]>').join(']]]]><![CDATA[>') + ']]>';
}

function mqttExportXml(s, collected) {
  var el = function (name, text, attrs) { return '<' + name + (attrs || '') + '>' + mqttExportCdata(text) + '</' + name + '>'; };
  var sorted = collected.uids.slice().sort(function (a, b) { return Number(a) - Number(b); });
  var mqtt = [el('topic_prefix', s.topic_prefix), el('client_uid', s.client + '.' + s.license_id, ' absolute="0"'),
    el('host', s.broker_address), el('port', s.broker_port), el('connection_keepalive_seconds', 15)];
  if (s.use_tls) mqtt.push(el('tls_version', 'tlsv1'), el('certificate_path', MQTT_EXPORT_CA, ' enable="1"'));
  if (s.client_user && s.client_password) mqtt.push(el('user', s.client_user, ' enable="1"'), el('password', s.client_password));
  mqtt.push('<subscribe enable="1"></subscribe>');
  var map = sorted.map(function (uid) {
    var t = collected.records[uid].topic;
    var rest = s.components_hierarchy && s.topic_prefix ? t.slice(s.topic_prefix.length + 1) : t.slice(t.indexOf('/'));
    return el('topic', rest, ' id="' + uid + '"');
  });
  var zel = [el('host', 'localhost'), el('port', 18000), el('user', s.server_user), el('password', s.server_password),
    el('parameters', sorted.join(',')), '<map>' + map.join('') + '</map>'];
  return '<?xml version="1.0" encoding="UTF-8"?>\n<system><mqtt enable="1">' + mqtt.join('') + '</mqtt><zel enable="1">' +
    zel.join('') + '</zel></system>\n';
}

// What a settings file holds: never a password.
function mqttExportSettingsFile(s) {
  return { version: MQTT_EXPORT_VERSION, tags: s.tags, 'client-id': s.client, license_id: s.license_id,
    client_user: s.client_user, server_user: s.server_user, broker_address: s.broker_address,
    broker_port: s.broker_port, use_tls: s.use_tls, topic_prefix: s.topic_prefix,
    components_hierarchy: s.components_hierarchy, double_action: s.double_action, json: s.json, xml: s.xml, csv: s.csv };
}

// Checks the settings; answers the message of the first fault, else ''.
function mqttExportCheck(s) {
  var translate = Importer.translate;
  if (!String(s.broker_address).trim()) return translate('Set the broker url (or use a preset)');
  if (!/^\d+$/.test(String(s.broker_port)) || +s.broker_port < 1 || +s.broker_port > 65535) return translate('Invalid broker port');
  if (/[#+]/.test(s.topic_prefix)) return translate('The topic prefix can not hold "#" or "+"');
  if (/^\/|\/$/.test(s.topic_prefix)) return translate('Topic prefix (no / begin or end)');
  if (!s.json && !s.xml && !s.csv) return translate('Choose at least one output file');
  return '';
}

// Writes the chosen files; answers the paths written.
function mqttExportWrite(s) {
  var collected = mqttExportCollect(s);
  var written = [];
  var put = function (path, text) {
    if (!path) return;
    if (QT.writeAbsoluteFile(path, text) === false) throw new Error(Importer.translate('Can\'t write the file') + ' ' + path);
    written.push(path);
  };
  put(s.json, JSON.stringify(mqttExportJson(s, collected), null, 2));
  put(s.xml, mqttExportXml(s, collected));
  put(s.csv, '');
  return written;
}

function mqttExportDialog() {
  var U = window.pageUtils, translate = Importer.translate, $ = window.jQuery;
  var presets = [];
  $.ajax({ url: './parsers/mqtt/presets.json', dataType: 'text', async: false, cache: false }).done(function (text) {
    try { presets = JSON.parse(text); } catch (e) { console.error('MQTT presets:', e); }
  });
  if (!Array.isArray(presets)) presets = [];
  var fileRow = function (label, id) { return U.formFileRow(label, 'mqtt-' + id, translate('Select file'), 'mqtt-' + id + '-path'); };
  var rows = [
    U.formRow(translate('Settings'), '<button type="button" id="mqtt-save">' + U.escapeHtml(translate('Save...')) + '</button> ' +
      '<button type="button" id="mqtt-load">' + U.escapeHtml(translate('Load...')) + '</button>'),
    Importer.textRow(translate('Installation id'), 'mqtt-license', 'XXXXXXXX'),
    Importer.textRow(translate('Broker url'), 'mqtt-broker', ''),
    Importer.textRow(translate('Broker port'), 'mqtt-port', '1883'),
    U.formCheckRow(translate('Use TLS'), 'mqtt-tls', false),
    Importer.textRow(translate('Client name'), 'mqtt-client', 'client'),
    Importer.textRow(translate('MQTT client'), 'mqtt-client-id', 'client.XXXXXXXX', { readonly: true }),
    Importer.textRow(translate('User'), 'mqtt-user', ''),
    Importer.textRow(translate('Password'), 'mqtt-password', '', { secret: true }),
    Importer.textRow(translate('Server user'), 'mqtt-server-user', ''),
    Importer.textRow(translate('Server password'), 'mqtt-server-password', '', { secret: true }),
    Importer.textRow(translate('Topic prefix (no / begin or end)'), 'mqtt-prefix', ''),
    Importer.textRow(translate('Tags (separated by ,)'), 'mqtt-tags', 'Mqtt'),
    U.formCheckRow(translate('Force components hierarchy for topic name'), 'mqtt-hierarchy', false),
    U.formCheckRow(translate('Use double action topic'), 'mqtt-double', true),
    Importer.textRow(translate('Topic result'), 'mqtt-topic', '%ACTION%/component/%ACTION%', { readonly: true }),
    fileRow(translate('Data file .json'), 'json'), fileRow(translate('Data file .xml'), 'xml'), fileRow(translate('Data file .csv'), 'csv'),
    U.formRow(translate('Presets'), presets.map(function (p, i) {
      return '<button type="button" class="mqtt-preset" data-index="' + i + '">' + U.escapeHtml(translate(p.label)) + '</button>';
    }).join(' '))
  ];
  var dialog;
  var read = function () {
    return { license_id: dialog.value('mqtt-license').trim(), broker_address: dialog.value('mqtt-broker').trim(),
      broker_port: dialog.value('mqtt-port').trim(), use_tls: dialog.checked('mqtt-tls'), client: dialog.value('mqtt-client').trim(),
      client_user: dialog.value('mqtt-user'), client_password: dialog.value('mqtt-password'),
      server_user: dialog.value('mqtt-server-user'), server_password: dialog.value('mqtt-server-password'),
      topic_prefix: dialog.value('mqtt-prefix').trim(), tags: dialog.value('mqtt-tags'),
      components_hierarchy: dialog.checked('mqtt-hierarchy'), double_action: dialog.checked('mqtt-double'),
      json: dialog.file('mqtt-json'), xml: dialog.file('mqtt-xml'), csv: dialog.file('mqtt-csv') };
  };
  var refresh = function () {
    dialog.$el.find('#mqtt-client-id').val(dialog.value('mqtt-client') + '.' + dialog.value('mqtt-license'));
    dialog.$el.find('#mqtt-topic').val(dialog.checked('mqtt-double') ? '%ACTION%/component/%ACTION%' : 'component/%ACTION%');
  };
  var setFile = function (id, path) {
    dialog.files['mqtt-' + id] = path ? String(path) : '';
    dialog.$el.find('#mqtt-' + id + '-path').text(path ? String(path) : '');
  };
  var apply = function (f) {
    var set = function (id, v) { if (v !== undefined && v !== null) dialog.$el.find('#' + id).val(String(v)); };
    var check = function (id, v) { if (v !== undefined) dialog.$el.find('#' + id).prop('checked', mqttExportBool(v)); };
    set('mqtt-tags', f.tags); set('mqtt-client', f['client-id']); set('mqtt-license', f.license_id);
    set('mqtt-user', f.client_user); set('mqtt-server-user', f.server_user); set('mqtt-password', f.client_password);
    set('mqtt-broker', f.broker_address); set('mqtt-port', f.broker_port); set('mqtt-prefix', f.topic_prefix);
    check('mqtt-tls', f.use_tls); check('mqtt-hierarchy', f.components_hierarchy); check('mqtt-double', f.double_action);
    ['json', 'xml', 'csv'].forEach(function (k) { if (f[k] !== undefined) setFile(k, f[k]); });
    refresh();
  };
  dialog = new Importer.Dialog({
    title: translate(MQTT_EXPORT_NAME) + MQTT_EXPORT_VERSION, width: 560, ok: translate('Go ...'), rows: rows,
    onOk: function (d) {
      var s = read();
      var fault = mqttExportCheck(s);
      if (fault) { Importer.alert(fault); return false; }
      try {
        var written = mqttExportWrite(s);
        var note = s.server_user && s.server_password ? '' : '\n\n' + translate('The server user or password is empty: the bridge will not log in to the server.');
        Importer.alert(translate('Files written') + ':\n' + written.join('\n') + note);
      } catch (e) {
        Importer.alert(translate(MQTT_EXPORT_NAME) + MQTT_EXPORT_VERSION + ' ' + translate('error') + '\n' + Importer.errorText(e));
        return false;
      }
      return true;
    }
  });
  dialog.$el.on('input.importer change.importer', '#mqtt-client, #mqtt-license, #mqtt-double', refresh);
  dialog.$el.on('click.importer', '.mqtt-preset', function () {
    var p = presets[Number($(this).attr('data-index'))];
    if (p) apply(p);
  });
  ['json', 'xml', 'csv'].forEach(function (k) {
    dialog.fileRow('mqtt-' + k, 'mqtt-' + k + '-path', function () {
      return Promise.resolve(QT.getSaveFileName(translate('Data file .' + k), '', '*.' + k)).then(function (p) {
        return p && !new RegExp('\\.' + k + '$', 'i').test(String(p)) ? String(p) + '.' + k : p;
      });
    });
  });
  dialog.$el.on('click.importer', '#mqtt-save', function () {
    Promise.resolve(QT.getSaveFileName(translate('Save MQTT setting'), '', '*.json')).then(function (p) {
      if (!p) return;
      p = /\.json$/i.test(String(p)) ? String(p) : String(p) + '.json';
      if (QT.writeAbsoluteFile(p, JSON.stringify(mqttExportSettingsFile(read()), null, 2)) === false) {
        Importer.alert(translate('Can\'t write the file') + ' ' + p);
      }
    });
  });
  dialog.$el.on('click.importer', '#mqtt-load', function () {
    Promise.resolve(QT.getOpenFileName(translate('Choose MQTT setting'), '', '*.json')).then(function (p) {
      if (!p) return;
      try {
        var f = JSON.parse(Importer.readText(p));
        if (!f || typeof f !== 'object') throw new Error('not an object');
        apply(f);
      } catch (e) {
        Importer.alert(translate('Invalid file') + ': ' + Importer.errorText(e));
      }
    });
  });
  return dialog;
}

mqttExportDialog();
