// Components made from what the server's logic service reports about the devices behind a Ksenia,
// Matter, ZigBee, SNMP or OCPP gateway. Requests and answers go through the logic channel's one
// conversation helper (LogicChannel.talk). Answers are outside text: names go into the model as
// values, never as markup, and only embedded types are built.
//
// env: {model(), app (Presenter: addComponent, getComponentsByPluginAndId, selectGateway), types (embedded types: has(type)),
//       channel (the LogicChannel instance), connected() -> bool, alert(text), info(text), log(text),
//       translate(text), setTimeout, clearTimeout, loader ({show(cancel) (cancel: its cancel button was pressed),
//       progress(percent, text), hide(close) (close: its level is closed too)})}
function GatewayRequests(env) {
  this.env = env;
  this.timer = undefined;
}

// The page's one instance (set at start-up); the gateway context menu calls it by name.
GatewayRequests.instance = undefined;
GatewayRequests.refreshComponents = function (node) {
  return GatewayRequests.instance ? GatewayRequests.instance.refreshComponents(node) : false;
};
GatewayRequests.PROTOCOLS = {
  ksenia: { plugin: 'Ksenia_Manager', accept: ['Ksenia_Manager'] },
  matter: { plugin: 'Matter_Manager', accept: ['Matter', 'Matter_Manager'], wait: 20000 },
  zigbee3: { plugin: 'ZIGBEE3_Manager', accept: ['ZIGBEE3_Manager'] },
  snmp: { plugin: 'SNMP_Manager', accept: ['SNMP', 'SNMP_Manager'], wait: 90000, failed: 'SNMP discovery failed',
    silent: 'No response from Vantrel\'s SNMP plugin. Verify that Vantrel is up to date and running, then try again.' },
  ocpp: { plugin: 'OCPP_Manager', accept: ['OCPP', 'OCPP_Manager'], wait: 60000, failed: 'OCPP component creation failed',
    silent: 'No response from Vantrel\'s OCPP plugin. Verify that Vantrel is up to date and running, then try again.' }
};
GatewayRequests.SNMP_KEYS = ['community', 'writeCommunity', 'user', 'authProtocol', 'authKey', 'privProtocol', 'privKey',
  'context', 'pollInterval', 'timeout', 'retries'];
GatewayRequests.OCPP_KEYS = ['port', 'bindAddress', 'path', 'securityProfile', 'versions', 'basicAuthPassword', 'stations',
  'allowUnknown', 'authMode', 'idTokens', 'acceptUnknownTokens', 'heartbeat', 'commandTimeout', 'meterValueInterval',
  'maxStations', 'tlsCertPfx', 'tlsCertPfxPassword', 'tlsGenerateSelfSigned', 'clientCaPem', 'clientCertThumbprints',
  'acceptAnyClientCert'];

GatewayRequests.text = function (v) { return v === undefined || v === null ? '' : String(v).trim(); };
GatewayRequests.on = function (v) { return v === true || v === 1 || v === '1'; };

GatewayRequests.prototype.t = function (text) { return this.env.translate(text); };

// ---- records -------------------------------------------------------------------------------------

GatewayRequests.matterAddress = function (gw) {
  if (!GatewayRequests.on(gw.getParamVal('matter/remote'))) return { ip: '127.0.0.1', port: '8051', apiKey: '' };
  var key = gw.getParamVal('matter/apiKey');
  return { ip: GatewayRequests.text(gw.getParamVal('matter/ip')), port: GatewayRequests.text(gw.getParamVal('matter/port')),
    apiKey: key === undefined || key === null ? '' : String(key) };
};

GatewayRequests.snmpDevice = function (gw) {
  var t = function (k) { return GatewayRequests.text(gw.getParamVal('snmp/' + k)); };
  var d = { id: String(gw.UId), name: t('name') || GatewayRequests.text(gw.getName()) || t('ip'), host: t('ip'),
    port: t('port') || '161', version: t('version') || 'auto' };
  GatewayRequests.SNMP_KEYS.forEach(function (k) { d[k] = t(k); });
  d.walkEnterprises = GatewayRequests.on(gw.getParamVal('snmp/walkEnterprises')) || gw.getParamVal('snmp/walkEnterprises') === 'true';
  d.mibFile = t('mibFile');
  return d;
};

GatewayRequests.ocppDevice = function (gw) {
  var t = function (k) { return GatewayRequests.text(gw.getParamVal('ocpp/' + k)); };
  var d = { name: t('name') || GatewayRequests.text(gw.getName()) || 'OCPP' };
  GatewayRequests.OCPP_KEYS.forEach(function (k) { if (t(k) !== '') d[k] = t(k); });
  return d;
};

// ---- creating -------------------------------------------------------------------------------------

// A node description without the keys that could reach an object's prototype.
GatewayRequests.spec = function (node) { return LogicChannel.spec(node); };

// Each node goes under `parent` (the components root at the top) with its name path, so that the
// component already at that path is filled instead of a second one added; then its children.
GatewayRequests.prototype.createTree = function (nodes, parent, path, skip) {
  var self = this, env = this.env;
  parent = parent || env.model().getComponentsRoot();
  (Array.isArray(nodes) ? nodes : []).forEach(function (n) {
    if (!n || typeof n !== 'object' || Array.isArray(n)) return;
    if (skip && skip(n)) return;
    var spec = GatewayRequests.spec(n);
    if (!env.types.has(spec.type)) { env.log('unknown component type ' + String(spec.type)); return; }
    var names = path.concat([n.name === undefined || n.name === null ? '' : String(n.name)]);
    var node = env.app.addComponent(spec, parent, false, names);
    if (node && Array.isArray(n.nodes)) self.createTree(n.nodes, node, names, skip);
  });
};

// ---- conversations -----------------------------------------------------------------------------------

GatewayRequests.prototype.stopTimer = function () {
  if (this.timer !== undefined) (this.env.clearTimeout || clearTimeout)(this.timer);
  this.timer = undefined;
};

GatewayRequests.prototype.startTimer = function (ms, fn) {
  this.stopTimer();
  this.timer = (this.env.setTimeout || setTimeout)(fn, ms);
};

// Starts the conversation for the gateway node's protocol; a missing node does nothing.
GatewayRequests.prototype.refreshComponents = function (node) {
  if (!node || !node.data) return false;
  switch (node.data.getProtocol()) {
    case 'ksenia': return this.refreshKseniaComponents(node);
    case 'matter': return this.refreshMatterComponents(node);
    case 'zigbee3': return this.refreshZigbeeComponents(node);
    case 'snmp': return this.refreshSnmpComponents(node);
    case 'ocpp': return this.refreshOcppComponents(node);
    default: return false;
  }
};

GatewayRequests.prototype.ready = function (ksenia) {
  if (this.env.connected()) return true;
  this.env.alert(this.t(ksenia ? 'A server connection is required to use this component!' : 'A server connection is required to use this function!'));
  return false;
};

// One conversation with the gateway's plugin; the gateway is selected (and `opening` run) before the
// request goes out.
GatewayRequests.prototype.talk = function (node, p, cmd, args, options, opening) {
  var env = this.env;
  return env.channel.talk(Object.assign({
    plugin: p.plugin, accept: p.accept, cmd: cmd, args: args,
    before: function () { env.app.selectGateway(node); if (opening) opening(); },
    onLog: function (text) { env.log(text); }
  }, options));
};

GatewayRequests.prototype.refreshKseniaComponents = function (node) {
  if (!node || !this.ready(true)) return false;
  var gw = node.data, self = this;
  var args = {};
  ['host', 'port', 'ssl', 'userPin', 'supervisor', 'mac'].forEach(function (k) { args[k] = gw.getParamVal('ksenia/' + k); });
  args.gateway = gw.UId;
  this.stopTimer();
  return !!this.talk(node, GatewayRequests.PROTOCOLS.ksenia, 'create_components', args, {
    createReply: null,
    onCreate: function (nodes) { self.createTree(nodes, undefined, []); }
  });
};

GatewayRequests.prototype.refreshMatterComponents = function (node) {
  if (!node || !this.ready()) return false;
  var a = GatewayRequests.matterAddress(node.data), self = this, p = GatewayRequests.PROTOCOLS.matter;
  if (a.ip === '' || a.port === '') {
    this.env.alert(this.t('Please enter the Matter plugin IP and port before discovering devices.'));
    return false;
  }
  this.stopTimer();
  return !!this.talk(node, p, 'create_components', { gateway: String(node.data.UId), ip: a.ip, port: a.port, apiKey: a.apiKey }, {
    onCreate: function (nodes) { self.createTree(nodes, undefined, []); },
    timeout: p.wait,
    timeoutText: 'No response from the Matter plugin. Verify its IP and port, and that at least one device is commissioned there.'
  });
};

GatewayRequests.prototype.hasPluginId = function (plugin, id) {
  return this.env.app.getComponentsByPluginAndId(plugin, id).length > 0;
};

GatewayRequests.prototype.refreshZigbeeComponents = function (node) {
  if (!node || !this.ready()) return false;
  var self = this, channel = this.env.channel;
  var skip = function (n) {
    if (n.type !== 'group' || !n.checkUserData) return false;
    var u = n['ghost/userdata'];
    try { u = typeof u === 'string' ? JSON.parse(u) : u; } catch (e) { return false; }
    return !!(u && self.hasPluginId(u.plugin, u.id));
  };
  this.stopTimer();
  return !!this.talk(node, GatewayRequests.PROTOCOLS.zigbee3, 'import_request', { node: '' }, {
    createReply: 'ok',
    onCreate: function (nodes) { self.createTree(nodes, undefined, [], skip); },
    onLog: function (text) { self.env.log(text); channel.write('ok'); },
    onAnswer: function (command, m) {
      if (command === 'nodeAlreadyExists') channel.write(self.hasPluginId('zigbee3', m.node) ? 'YES' : 'NO');
    }
  });
};

GatewayRequests.prototype.refreshSnmpComponents = function (node) {
  if (!node || !this.ready()) return false;
  var device = GatewayRequests.snmpDevice(node.data);
  if (device.host === '') { this.env.alert(this.t('Set the IP address of the SNMP gateway before creating components.')); return false; }
  return this.sequenced(node, 'snmp', { gateway: String(node.data.UId), device: device });
};

GatewayRequests.prototype.refreshOcppComponents = function (node) {
  if (!node || !this.ready()) return false;
  return this.sequenced(node, 'ocpp', { gateway: String(node.data.UId), device: GatewayRequests.ocppDevice(node.data) });
};

// "(i/n)" in a progress line: the percentage and the counts, else undefined.
GatewayRequests.progress = function (text) {
  var m = /\((\d+)\s*\/\s*(\d+)\)/.exec(String(text));
  if (!m || Number(m[2]) <= 0) return undefined;
  return { percent: Math.min(100, Math.round(Number(m[1]) / Number(m[2]) * 100)), i: m[1], n: m[2] };
};

GatewayRequests.prototype.report = function (done, received) {
  var parts = Number(done.parts) || 0, missing = [];
  for (var i = 1; i <= parts; i++) if (!received[i]) missing.push(i);
  var text = '';
  if (missing.length) {
    text = this.t('Some components were not created') + ' (' + this.t('missing parts') + ': ' + missing.join(', ') + '/' + parts + '). '
      + this.t('Run Create Components again.');
  }
  var lines = (Array.isArray(done.errors) ? done.errors : []).map(function (e) {
    if (typeof e === 'string') return e;
    if (e && typeof e === 'object' && e.message !== undefined) return String(e.message);
    return JSON.stringify(e);
  });
  if (lines.length) text = (text ? text + '\n' : '') + lines.join('\n');
  return text;
};

// The sequenced exchange: each seq applied once and acknowledged every time, even after the end
// (the conversation then only acknowledges); every message restarts the silence limit.
GatewayRequests.prototype.sequenced = function (node, protocol, args) {
  var self = this, env = this.env, channel = env.channel, p = GatewayRequests.PROTOCOLS[protocol];
  var seen = Object.create(null), received = Object.create(null), loading = true, running = true;
  // the loader unbinds its cancel button, and closes its level unless that was cancelled already
  var stop = function () {
    self.stopTimer();
    running = false;
    env.loader.hide(loading);
    loading = false;
  };
  var silence = function () { self.timer = undefined; stop(); env.alert(self.t(p.silent)); };
  // a seq seen before, or any after the end, is only acknowledged again
  var take = function (e, apply) {
    var hasSeq = e.seq !== undefined && e.seq !== null;
    if (running && !(hasSeq && seen[e.seq])) {
      if (hasSeq) seen[e.seq] = true;
      self.startTimer(p.wait, silence);
      try {
        apply();
      } catch (err) {
        env.log(protocol + ': ' + (err && err.message ? err.message : err));
      }
    }
    if (hasSeq) channel.ack(p.plugin, e.seq);
  };
  var onAnswer = function (command, m) {
    if (command === 'log') {
      (Array.isArray(m.lines) ? m.lines : []).forEach(function (l) {
        if (!l) return;
        env.log(String(l.message));
        var pr = loading && l.level === 'progress' ? GatewayRequests.progress(l.message) : undefined;
        if (pr) env.loader.progress(pr.percent, self.t('Creating components...') + ' (' + pr.i + '/' + pr.n + ')');
      });
    } else if (command === 'create_component') {
      self.createTree(m.nodes, undefined, []);
      if (m.part !== undefined && m.part !== null) received[Number(m.part)] = true;
    } else if (command === 'done') {
      stop();
      if (protocol === 'ocpp' && m.summary !== undefined) env.log(String(m.summary));
      var text = self.report(m, received);
      if (text) env.info(text);
    } else if (command === 'error') {
      stop();
      env.alert(m.message !== undefined && m.message !== null && m.message !== '' ? String(m.message) : self.t(p.failed));
    }
  };
  this.stopTimer();
  var talk = this.talk(node, p, 'create_components', args, {
    createReply: null, onCreate: function () {}, onLog: function () {},
    onAnswer: function (command, m, e) { take(e, function () { onAnswer(command, m); }); },
    onUnreadable: function (e, err) { take(e, function () { throw err; }); }
  }, function () {
    env.loader.show(function () { loading = false; if (running) stop(); });
  });
  if (!talk) return false;
  this.startTimer(p.wait, silence);
  return true;
};
