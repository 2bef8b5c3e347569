// Device set-up windows: conversations with the server's logic service that commission Z-Wave,
// ZigBee and BACnet devices and turn what the service finds into components. The tool windows of
// the Tools menu call `open(element, key)` once their content is loaded; the Z-Wave component
// dialog, the BACnet scan window, the Denon window and the television buttons come from the panels.
// Answers are outside text: they reach the windows as text and the model as values.
//
// env: {channel (the LogicChannel instance), model() -> Model, app (Presenter: addComponent,
//       selectGateway), connected() -> bool, alert(text), translate(text), log(level, ...),
//       devices() -> the Z-Wave device table, dialog($content, {title, width, close}) -> $element,
//       openTool(key), setParameter(component, key, value) (a component's parameter, published and its customData rebuilt),
//       setGatewayParameter(node, key, value), icons(setName, x, y) -> icon record}
function DeviceSetup(env) {
  this.env = env;
  // what the Z-Wave window needs after a multichannel association (kept for the page)
  this.lastNode = undefined;
  this.lastProduct = undefined;
  this.target = undefined;   // the gateway a panel window was opened for
  this.windows = {};         // key -> its root element, while open
}

DeviceSetup.instance = undefined;
DeviceSetup.ZWAVE = 'ZWZEL_Manager';
DeviceSetup.ZWAVE3 = 'ZWZEL3_Manager';
DeviceSetup.ZIGBEE = 'ZIGBEE3_Manager';
DeviceSetup.ZIGBEE_DEVICE = 'ZBZEL_Manager';
DeviceSetup.BACNET = 'bacnet_Manager';
DeviceSetup.DENON = 'Denon_Manager';
DeviceSetup.TV = { lg: 'LG_Manager', tvsony: 'TV_Sony_Manager' };
DeviceSetup.TIMESTAMP = '04/09/2020 00:16:08';
DeviceSetup.DISABLED = 'Disabled';
DeviceSetup.NS = '.devicesetup';

// The finished commands of "status" answers and the lines they log.
// (`translate` only marks the English keys here; they are translated where they are shown.)
DeviceSetup.STATUS = (function (translate) {
  return {
    node_add_start: translate('Starting Add'), node_add_stop: translate('Stopping Add'), node_remove_start: translate('Starting Remove'),
    node_remove_stop: translate('Stopping Remove'), configuration_begin: translate('Configuration started'),
    configuration_end: translate('Configuration end'), node_association_set: translate('Association started'),
    node_configuration_set: translate('Configuration requested'), node_wakeup_interval_set: translate('Interval Set Done'),
    node_wakeup_interval_get: translate('Interval Get Done')
  };
})(String);
// Replies of the quantum "zwave" plugin that name their sender.
DeviceSetup.QUANTUM_STARTED = (function (translate) {
  return {
    configuration_begin: translate('Configuration started'), node_association_set: translate('Association started'),
    node_multichannel_association_set: translate('node_multichannel_association_set started'),
    configuration_end: translate('Configuration end')
  };
})(String);
// The importers of a gateway's devices: addressee, gateway protocol, plugin of their user data.
DeviceSetup.IMPORTS = (function (translate) {
  return {
    zwave3: { plugin: DeviceSetup.ZWAVE3, protocol: 'zwave3', userdata: 'zwave3', missing: translate('Zwave Gateway not found') },
    zigbee: { plugin: DeviceSetup.ZIGBEE, protocol: 'zigbee3', userdata: 'zigbee3', missing: translate('Zigbee Gateway not found') }
  };
})(String);
DeviceSetup.text = function (v) { return v === undefined || v === null ? '' : String(v); };

DeviceSetup.prototype.t = function (text) { return this.env.translate ? this.env.translate(text) : text; };

DeviceSetup.prototype.log = function (level) {
  if (this.env.log) this.env.log.apply(null, [level].concat(Array.prototype.slice.call(arguments, 1)));
};

DeviceSetup.prototype.model = function () { return this.env.model(); };

DeviceSetup.prototype.ready = function () {
  if (this.env.connected()) return true;
  this.env.alert(this.t(LogicChannel.CONNECTION_REQUIRED));
  return false;
};

// A log area: new lines on top, or at the end with `append`.
DeviceSetup.writeLog = function ($area, text, append) {
  var el = $area[0];
  if (!el) return;
  var line = DeviceSetup.text(text);
  if (append) el.value = el.value ? el.value + '\n' + line : line;
  else el.value = el.value ? line + '\n' + el.value : line;
};

DeviceSetup.prototype.firstGateway = function (protocol) {
  return this.model().getGatewaysByProtocol(protocol)[0];
};

DeviceSetup.prototype.selectGhost = function () {
  var g = this.firstGateway('ghost') || this.model().getVirtualGateway();
  if (g) this.env.app.selectGateway(g);
  return g;
};

// Builds the described nodes under the components root with the selected gateway.
DeviceSetup.prototype.create = function (nodes, skip) {
  var list = (Array.isArray(nodes) ? nodes : []).filter(function (n) { return !(skip && skip(n)); });
  return this.env.channel.createTree(list, this.model().getComponentsRoot());
};

// The plugin and id of a node's user data ({plugin, id}), else undefined.
DeviceSetup.userdata = function (v) {
  var u = v;
  if (typeof u === 'string') { try { u = JSON.parse(u); } catch (e) { return undefined; } }
  return u && typeof u === 'object' && !Array.isArray(u) ? u : undefined;
};

DeviceSetup.prototype.hasPluginId = function (plugin, id) {
  var found = false;
  this.model().getComponentsRoot().walk(function (n) {
    if (found || !(n.data instanceof Component)) return;
    var u = DeviceSetup.userdata(n.data.getParamVal('ghost/userdata'));
    if (u && String(u.plugin) === String(plugin) && String(u.id) === String(id)) found = true;
  });
  return found;
};

// ---- tool windows --------------------------------------------------------------------------------

// The menu's tool window `key` has loaded its content into `element`.
DeviceSetup.prototype.open = function (element, key) {
  var $root = jQuery(element && element.jquery ? element[0] : element);
  var self = this;
  this.windows[key] = $root;
  $root.off(DeviceSetup.NS);
  var opened = {
    zwave: function () { return self.zwaveWindow($root); },
    zwave3: function () { return self.importWindow($root, 'zwave3'); },
    zigbee: function () { return self.importWindow($root, 'zigbee'); },
    bacnet: function () { return self.bacnetWindow($root); },
    bacnet_client: function () { return self.bacnetScan($root, self.target); },
    denon: function () { return self.denonWindow($root, self.target); },
    zwave_device: function () { return ZwaveDeviceConfiguration.open($root, self, self.target); }
  }[key];
  if (!opened) { this.log('warn', 'device setup: no window ' + String(key)); return false; }
  return opened();
};

DeviceSetup.prototype.$in = function ($root, role) { return $root.find('[data-ds="' + role + '"]'); };

// Tabs of a window: a tab button shows the page of the same name.
DeviceSetup.prototype.tabs = function ($root) {
  var show = function (name) {
    $root.find('[data-ds-tab]').each(function () {
      var on = this.getAttribute('data-ds-tab') === name;
      this.classList.toggle('ds-tab-active', on);
      this.setAttribute('aria-selected', on ? 'true' : 'false');
    });
    $root.find('[data-ds-page]').each(function () { this.hidden = this.getAttribute('data-ds-page') !== name; });
  };
  $root.on('click' + DeviceSetup.NS, '[data-ds-tab]', function () { show(this.getAttribute('data-ds-tab')); });
  var first = $root.find('[data-ds-tab]').first().attr('data-ds-tab');
  if (first) show(first);
};

// ---- Z-Wave configuration window -------------------------------------------------------------------

DeviceSetup.prototype.zwaveWindow = function ($root) {
  var self = this, ns = DeviceSetup.NS;
  this.tabs($root);
  this.zwaveButtons($root, 'idle');
  var act = function (role, cmd, state) {
    $root.on('click' + ns, '[data-ds="' + role + '"]', function () {
      if (self.zwaveSend(cmd, {}) && state) self.zwaveButtons($root, state);
    });
  };
  act('include', 'node_add_start', 'including');
  act('include-stop', 'node_add_stop', 'idle');
  act('exclude', 'node_remove_start', 'excluding');
  act('exclude-stop', 'node_remove_stop', 'idle');
  act('reset', 'controller_set_default');
  $root.on('click' + ns, '[data-ds="set-port"]', function () { self.setZwavePort(self.$in($root, 'ports').val()); });
  this.zwaveSend('getPorts', {});
  return true;
};

// idle: Include and Exclude; including: Include stop only; excluding: Exclude stop only.
DeviceSetup.prototype.zwaveButtons = function ($root, state) {
  var shown = { idle: ['include', 'exclude'], including: ['include-stop'], excluding: ['exclude-stop'] }[state] || [];
  ['include', 'include-stop', 'exclude', 'exclude-stop'].forEach(function (role) {
    $root.find('[data-ds="' + role + '"]').prop('hidden', shown.indexOf(role) < 0);
  });
};

DeviceSetup.prototype.zwaveLog = function (text) {
  var $root = this.windows.zwave;
  if ($root) DeviceSetup.writeLog(this.$in($root, 'log'), text);
  else this.log('info', 'ZWave: ' + text);
};

// A request to the Z-Wave manager; every answer comes to the window's handler.
DeviceSetup.prototype.zwaveSend = function (cmd, args) {
  var self = this;
  return this.zwaveTalk(cmd, args, function (text) { self.zwaveLog(text); }, function (command, m) { self.zwaveAnswer(command, m); });
};

// A request to the Z-Wave manager whose log lines and finished commands go to `log`; `onAnswer`
// (optional) hears every answer first.
DeviceSetup.prototype.zwaveTalk = function (cmd, args, log, onAnswer) {
  var self = this;
  return !!this.env.channel.talk({
    plugin: DeviceSetup.ZWAVE, cmd: cmd, args: args, timestamp: DeviceSetup.TIMESTAMP,
    onCreate: function (nodes) { self.selectGhost(); self.create(nodes); },
    onLog: log,
    onAnswer: function (command, m) {
      if (onAnswer) onAnswer(command, m);
      else if (command === 'status' && self.statusText(m)) log(self.statusText(m));
    }
  });
};

// The log line of a "status" answer (its finished command), or ''.
DeviceSetup.prototype.statusText = function (m) {
  var done = DeviceSetup.text(m && m.message);
  if (done === 'node_multichannel_association_set') return String(m.error) === '0' ? _D('Multichannel Association done') : '';
  return Object.prototype.hasOwnProperty.call(DeviceSetup.STATUS, done) ? this.t(DeviceSetup.STATUS[done]) : '';
};

DeviceSetup.prototype.zwaveAnswer = function (command, m) {
  var $root = this.windows.zwave;
  if (command === 'available_ports') {
    if (!$root) return;
    var $list = this.$in($root, 'ports').empty();
    var ports = DeviceSetup.text(m.message).split(',').map(function (p) { return p.trim(); }).filter(Boolean);
    [DeviceSetup.DISABLED].concat(ports).forEach(function (p) {
      jQuery('<option>').val(p).text(p === DeviceSetup.DISABLED ? DeviceSetup.DISABLED : p).appendTo($list);
    });
    $list.val(DeviceSetup.DISABLED);
    return;
  }
  if (command !== 'status') return;
  var done = DeviceSetup.text(m.message);
  var line = this.statusText(m);
  if (!line) return;
  this.zwaveLog(line);
  if (done === 'node_multichannel_association_set') this.registerSetup();
  if ((done === 'node_add_stop' || done === 'node_remove_stop') && $root) this.zwaveButtons($root, 'idle');
};

// One "node_configuration_set" per register of the last product found, for the last added node.
DeviceSetup.prototype.registerSetup = function () {
  var p = this.lastProduct, self = this;
  if (!p || this.lastNode === undefined) return 0;
  var sent = 0;
  (Array.isArray(p.registersSetup) ? p.registersSetup : []).forEach(function (r) {
    if (!r || typeof r !== 'object') return;
    var reg = parseInt(r.reg, 10), len = parseInt(r.len, 10), val = parseInt(r.val, 10);
    if (!isFinite(reg) || !isFinite(len) || !isFinite(val)) { self.log('warn', 'ZWave: register skipped:', JSON.stringify(r)); return; }
    if (self.zwaveSend('node_configuration_set', { nodeID: String(self.lastNode), parameterID: String(reg),
      valueSize: String(len), value: String(val) })) sent++;
  });
  return sent;
};

DeviceSetup.prototype.setZwavePort = function (port) {
  var g = this.firstGateway('zwave');
  if (!g) { this.env.alert(_D('Zave gateway not found')); return false; }
  this.env.setGatewayParameter(g, 'zwave/address', DeviceSetup.text(port));
  return true;
};

// ---- Z-Wave device table ---------------------------------------------------------------------------

// Four hexadecimal digits in upper case ("0x86" and "86" are "0086"), else the text as it is.
DeviceSetup.hex4 = function (v) {
  var s = DeviceSetup.text(v).trim().replace(/^0x/i, '');
  return /^[0-9a-f]{1,4}$/i.test(s) ? ('0000' + s.toUpperCase()).slice(-4) : s;
};

DeviceSetup.prototype.findProduct = function (manufacturerID, productID) {
  var table = this.env.devices ? this.env.devices() : undefined;
  var makers = table && Array.isArray(table.manufacturers) ? table.manufacturers : Array.isArray(table) ? table : [];
  var maker = DeviceSetup.hex4(manufacturerID), product = DeviceSetup.hex4(productID);
  for (var i = 0; i < makers.length; i++) {
    var mk = makers[i];
    if (!mk || DeviceSetup.hex4(mk.id) !== maker) continue;
    var products = Array.isArray(mk.products) ? mk.products : [];
    for (var j = 0; j < products.length; j++) {
      if (products[j] && DeviceSetup.hex4(products[j].productID) === product) return products[j];
    }
  }
  return undefined;
};

// ---- Z-Wave component dialog (quantum "zwave") ---------------------------------------------------

// A quantum command of the "zwave" plugin; its replies are logged by `log` (the dialog's log by default).
DeviceSetup.prototype.quantum = function (cmd, args, log) {
  var self = this;
  return this.env.channel.quantum({ plugin: 'zwave', cmd: cmd, args: args }, function (reply) { self.quantumReply(reply, log); });
};

DeviceSetup.prototype.dialogLog = function (text) {
  if (this.$dialog) DeviceSetup.writeLog(this.$dialog.find('[data-ds="log"]'), text);
  else this.log('info', 'ZWave: ' + text);
};

// The "Configuration" button of a component's Z-Wave parameters.
DeviceSetup.prototype.zwaveComponent = function (component) {
  var comp = component && component.data ? component.data : component;
  if (!(comp instanceof Component) || !this.ready()) return false;
  var self = this, ns = DeviceSetup.NS, $ = jQuery, translate = this.t.bind(this);
  if (this.$dialog && this.env.close) this.env.close(this.$dialog);
  var field = function (role, label, value) {
    return $('<label class="ds-field">').append($('<span>').text(label),
      $('<input type="text">').attr('data-ds', role).val(value === undefined ? '' : String(value)));
  };
  var button = function (role, label) { return $('<button type="button" class="ds-button">').attr('data-ds', role).text(label); };
  var nodeId = comp.getParamVal('zwave/nodeID');
  var $c = $('<div class="ds-zwave-component">').append(
    $('<div class="ds-row">').append(button('begin', translate('Begin Configuration')), button('end', translate('End Configuration'))),
    $('<div class="ds-row">').append(field('node', translate('Node ID'), nodeId), field('register', translate('Register ID'), ''),
      field('size', translate('Size'), ''), field('value', translate('Value'), '')),
    $('<div class="ds-row">').append(button('set', translate('Set register')), button('get', translate('Get register')), button('nop', translate('Nop')),
      button('routing', translate('Get routing info')), button('neighbors', translate('Neighbors update'))),
    $('<textarea class="ds-log" readonly rows="10">').attr('data-ds', 'log'));
  var val = function (role) { return String($c.find('[data-ds="' + role + '"]').val() || '').trim(); };
  var int = function (role) { var n = parseInt(val(role), 10); return isFinite(n) ? String(n) : ''; };
  var run = function (cmd, args, line) {
    if (line) self.dialogLog(line + JSON.stringify(args));
    self.quantum(cmd, args);
  };
  $c.on('click' + ns, '[data-ds="begin"]', function () { run('configuration_begin', {}); });
  $c.on('click' + ns, '[data-ds="end"]', function () { run('configuration_end', {}); });
  $c.on('click' + ns, '[data-ds="set"]', function () {
    run('node_configuration_set', { nodeID: val('node'), parameterID: int('register'), valueSize: int('size'), value: int('value') },
      translate('Configuration set: '));
  });
  $c.on('click' + ns, '[data-ds="get"]', function () {
    run('node_configuration_get', { nodeID: val('node'), parameterID: int('register') }, translate('Configuration get: '));
  });
  $c.on('click' + ns, '[data-ds="nop"]', function () { run('node_nop', { nodeID: val('node') }, translate('Nop requested: ')); });
  $c.on('click' + ns, '[data-ds="routing"]', function () { run('node_routing_info', { nodeID: val('node') }, translate('Get routing info requested: ')); });
  $c.on('click' + ns, '[data-ds="neighbors"]', function () { run('node_update_nieghbor', { nodeID: val('node') }, translate('Update neighbors: ')); });
  this.$dialog = this.env.dialog($c, { title: translate('ZWave configuration'), width: 600,
    close: function () { $c.off(ns); self.$dialog = undefined; } });
  return true;
};

DeviceSetup.prototype.quantumReply = function (r, log) {
  if (!r || typeof r !== 'object') return;
  var self = this;
  var dialogLog = log || function (line) { self.dialogLog(line); };
  var translate = this.t.bind(this), cmd = DeviceSetup.text(r.cmd);
  if (r.sender !== undefined && r.sender !== null) {
    if (Object.prototype.hasOwnProperty.call(DeviceSetup.QUANTUM_STARTED, cmd)) dialogLog(translate(DeviceSetup.QUANTUM_STARTED[cmd]));
    return;
  }
  if (cmd === 'FUNC_ID_ZW_APPLICATION_UPDATE') {
    this.lastNode = DeviceSetup.text(r.nodeID);
    this.lastClasses = { basic: r.basic, generic: r.generic, specific: r.specific };
    return;
  }
  if (cmd !== 'FUNC_ID_APPLICATION_COMMAND_HANDLER') return;
  var id = DeviceSetup.text(r.commandID), d = r.parsed_data && typeof r.parsed_data === 'object' ? r.parsed_data : {};
  if (id === '0072') {
    dialogLog('manufacturerID: ' + DeviceSetup.text(d.manufacturerID) + ', productTypeID: ' + DeviceSetup.text(d.productTypeID) +
      ', productID: ' + DeviceSetup.text(d.productID));
    var p = this.findProduct(d.manufacturerID, d.productID);
    if (!p) { dialogLog(translate('Device not found in database')); return; }
    this.lastProduct = p;
    dialogLog(translate('Device found: ') + DeviceSetup.text(p.name));
    dialogLog(translate('Info: ') + DeviceSetup.text(p.info));
    dialogLog(translate('Manufacturer: ') + DeviceSetup.text(p.Manufacturer));
    if (this.lastNode === undefined || this.lastNode === '') return;
    this.quantum('node_association_set', { nodeID: this.lastNode, groupID: '1', associateNodeID: '1' }, log);
    this.quantum('node_multichannel_association_set', { nodeID: this.lastNode, groupID: '1', endpointID: '1', destinationID: '1' }, log);
  } else if (id === '0070') {
    dialogLog(translate('Parameter value : ') + DeviceSetup.text(d.parameterValue));
  }
};

// ---- Z-Wave 3 and ZigBee imports -------------------------------------------------------------------

DeviceSetup.prototype.importWindow = function ($root, kind) {
  var self = this;
  $root.on('click' + DeviceSetup.NS, '[data-ds="import"]', function () {
    self.importRequest(kind, String(self.$in($root, 'node').val() || '').trim());
  });
  return true;
};

DeviceSetup.prototype.importLog = function (kind, text) {
  var $root = this.windows[kind];
  if ($root) DeviceSetup.writeLog(this.$in($root, 'log'), text);
  else this.log('info', kind + ': ' + text);
};

// "import_request" {node}; creations and log lines are acknowledged with "ok", "nodeAlreadyExists"
// is answered "YES" or "NO" by the components' user data.
DeviceSetup.prototype.importRequest = function (kind, node) {
  var self = this, p = DeviceSetup.IMPORTS[kind], channel = this.env.channel;
  var skip = function (n) {
    if (kind !== 'zigbee' || !n || n.type !== 'group' || !n.checkUserData) return false;
    var u = DeviceSetup.userdata(n['ghost/userdata']);
    if (!u || !self.hasPluginId(u.plugin, u.id)) return false;
    self.importLog(kind, 'Skip ' + DeviceSetup.text(u.id) + ' group already exists');
    return true;
  };
  return !!channel.talk({
    plugin: p.plugin, cmd: 'import_request', args: { node: node }, createReply: 'ok',
    onCreate: function (nodes) {
      var g = self.firstGateway(p.protocol);
      if (!g) { self.env.alert(self.t(p.missing)); return; }
      if (self.env.app && self.env.app.selectGateway) self.env.app.selectGateway(g);
      self.create(nodes, skip);
    },
    onLog: function (text) { self.importLog(kind, text); channel.write('ok'); },
    onAnswer: function (command, m) {
      if (command === 'nodeAlreadyExists') channel.write(self.hasPluginId(p.userdata, m.node) ? 'YES' : 'NO');
    }
  });
};

// ---- BACnet ---------------------------------------------------------------------------------------------

DeviceSetup.prototype.bacnetWindow = function ($root) {
  var self = this, ns = DeviceSetup.NS;
  var send = function (cmd) {
    var $log = self.$in($root, 'log');
    return !!self.env.channel.talk({
      plugin: DeviceSetup.BACNET, cmd: cmd, args: {}, timestamp: DeviceSetup.TIMESTAMP,
      onCreate: function (nodes) { self.selectGhost(); self.create(nodes); },
      onLog: function (text) { DeviceSetup.writeLog($log, text); }
    });
  };
  $root.on('click' + ns, '[data-ds="scan"]', function () { send('node_add_start'); });
  $root.on('click' + ns, '[data-ds="create"]', function () { send('node_add_stop'); });
  send('getPorts');
  return true;
};

// The BACnet client gateway's conversation: "scan" or "create_components" with the gateway's UId.
DeviceSetup.prototype.bacnetClient = function (gateway, cmd) {
  if (!gateway || !gateway.data) return false;
  var self = this;
  return !!this.env.channel.talk({
    plugin: DeviceSetup.BACNET, parameters: { cmd: cmd, gateway: String(gateway.data.UId) }, timestamp: DeviceSetup.TIMESTAMP,
    onCreate: function (nodes) { self.selectGhost(); self.build(nodes, self.model().getComponentsRoot()); },
    onLog: function (text) {
      var $root = self.windows.bacnet_client;
      if ($root) DeviceSetup.writeLog(self.$in($root, 'log'), text, true);
      else self.log('info', 'BACnet: ' + text);
    }
  });
};

// The "BACnet Scan" window, once shown, sends "scan".
DeviceSetup.prototype.bacnetScan = function ($root, gateway) {
  this.$in($root, 'log').val('');
  return this.bacnetClient(gateway, 'scan');
};

// ---- televisions and the Denon receiver ----------------------------------------------------------------

// The described nodes by name path under `parent` (`TvWiring`): answers {refs, made}.
DeviceSetup.prototype.build = function (nodes, parent) {
  var self = this;
  return TvWiring.build(nodes, parent, { app: this.env.app, embedded: function (t) { return self.env.channel.env.embedded(t); },
    log: function () { self.log.apply(self, arguments); } });
};

// Wires the remembered references of a television (`TvWiring`).
DeviceSetup.prototype.wire = function (refs) {
  TvWiring.wire(refs, { icons: this.env.icons });
};

// One television-shaped conversation: `log` hears the lines, `done` the end. The components are made
// on the virtual gateway; the gateway whose panel asked is selected again afterwards.
DeviceSetup.prototype.tvTalk = function (plugin, args, log, done) {
  var self = this;
  return !!this.env.channel.talk({
    plugin: plugin, cmd: 'create_components', args: args, timestamp: DeviceSetup.TIMESTAMP,
    onCreate: function (nodes) {
      var before = self.model().getSelectGateway(), error;
      try {
        self.selectGhost();
        self.wire(self.build(nodes, self.model().getComponentsRoot()).refs);
      } catch (e) {
        error = e;
      }
      if (before && before !== self.model().getSelectGateway() && self.env.app && self.env.app.selectGateway) self.env.app.selectGateway(before);
      done(error);
    },
    onLog: function (text) { log(text); }
  });
};

// The television section's button: its log area (`logArea()`, looked up anew since the panel may be
// drawn again) is cleared, then lists the service's lines.
DeviceSetup.prototype.television = function (gateway, logArea) {
  if (!gateway || !gateway.data || !this.ready()) return false;
  var gw = gateway.data, protocol = gw.getProtocol(), plugin = DeviceSetup.TV[protocol];
  if (!plugin) return false;
  var v = function (k) { return DeviceSetup.text(gw.getParamVal(k)).trim(); };
  var args = protocol === 'lg' ? { ip: v('lg/address'), mac: v('lg/mac'), gateway: String(gw.UId) }
    : { ip: v('sony/ip'), mac: v('sony/mac'), gateway: String(gw.UId) };
  var translate = this.t.bind(this);
  var $log = function () { return typeof logArea === 'function' ? logArea() : logArea; };
  $log().empty();
  return this.tvTalk(plugin, args, function (text) {
    jQuery('<div class="ds-line">').text(text).appendTo($log());
  }, function (error) {
    if (error) jQuery('<div class="ds-line ds-danger">').text(String(error.message || error)).appendTo($log());
    else $log().empty().append(jQuery('<div class="ds-line">').text(translate('Completed')));
  });
};

// The Denon gateway's window: "Create Components" asks the Denon manager for the receiver's components.
DeviceSetup.prototype.denonWindow = function ($root, gateway) {
  var self = this;
  $root.on('click' + DeviceSetup.NS, '[data-ds="create"]', function () { self.denon(gateway, self.$in($root, 'log')); });
  return true;
};

DeviceSetup.prototype.denon = function (gateway, $log) {
  if (!gateway || !gateway.data || !this.ready()) return false;
  var gw = gateway.data, translate = this.t.bind(this);
  var v = function (k) { return DeviceSetup.text(gw.getParamVal(k)).trim(); };
  $log.val('');
  return this.tvTalk(DeviceSetup.DENON, { ip: v('denonavr/address'), port: v('denonavr/port'), gateway: String(gw.UId) },
    function (text) { DeviceSetup.writeLog($log, text, true); },
    function (error) {
      if (error) DeviceSetup.writeLog($log, String(error.message || error), true);
      else $log.val(translate('Completed'));
    });
};

// Opens a panel's tool window for `gateway` ("bacnet_client", "denon").
DeviceSetup.prototype.openFor = function (key, gateway) {
  if (!this.ready()) return false;
  this.target = gateway;
  if (this.env.openTool) this.env.openTool(key);
  return true;
};

// ---- Setup ZWave network (Tools > Scripts) ------------------------------------------------------------

DeviceSetup.NETWORK_ROWS = [
  ['Exclusion', [['Exclude', 'node_remove_start'], ['Exclude Stop', 'node_remove_stop']]],
  ['Inclusion', [['Include Start', 'node_add_start'], ['Include Stop', 'node_add_stop']]],
  ['Controller', [['Reset ZWave controller', 'controller_set_default']]]
];

// The name of the finished command of a network "status" answer: the Base64 value of its first
// `parameters` entry (else its message's).
DeviceSetup.finished = function (envelope, m) {
  var first = envelope && Array.isArray(envelope.parameters) ? envelope.parameters[0] : undefined;
  if (first && typeof first.value === 'string') {
    try { return LogicChannel.unbase64(first.value); } catch (e) { return ''; }
  }
  return DeviceSetup.text(m && m.message);
};

DeviceSetup.prototype.zwaveNetwork = function () {
  if (!this.ready()) return false;
  var self = this, $ = jQuery, ns = DeviceSetup.NS, translate = this.t.bind(this);
  if (this.$network && this.env.close) this.env.close(this.$network);
  var $c = $('<div class="ds-zwave-network">');
  DeviceSetup.NETWORK_ROWS.forEach(function (row) {
    var $row = $('<div class="ds-row">').append($('<span class="ds-row-label">').text(translate(row[0])));
    row[1].forEach(function (b) {
      $row.append($('<button type="button" class="ds-button">').attr('data-ds', b[1]).text(translate(b[0])));
    });
    $c.append($row);
  });
  var $log = $('<textarea class="ds-log" readonly rows="10">').attr('data-ds', 'log').appendTo($c);
  var log = function (text) { DeviceSetup.writeLog($log, text); };
  $c.on('click' + ns, 'button[data-ds]', function () {
    var cmd = this.getAttribute('data-ds');
    self.env.channel.talk({
      plugin: DeviceSetup.ZWAVE, cmd: cmd, args: {}, timestamp: DeviceSetup.TIMESTAMP, bare: true,
      onCreate: function (nodes) { self.create(nodes); },
      onLog: log,
      onAnswer: function (command, m, envelope) {
        if (command !== 'status') return;
        var done = DeviceSetup.finished(envelope, m);
        if (Object.prototype.hasOwnProperty.call(DeviceSetup.STATUS, done)) log(translate(DeviceSetup.STATUS[done]));
      }
    });
  });
  this.$network = this.env.dialog($c, { title: translate('Setup ZWave network'), width: 560,
    close: function () { $c.off(ns); self.$network = undefined; } });
  return true;
};

// ---- Hue set-up (the Hue wizard) ------------------------------------------------------------------

// What a Hue device becomes: the members of its group and the links of its component.
DeviceSetup.HUE = {
  huelight: { prefix: 'HUE Light - ', component: 'huelight' },
  hueswitch: { prefix: 'HUE Remote - ', component: 'hueremote' },
  huesensor: { prefix: 'HUE Sensor - ', component: 'huesensor' }
};

// The devices of a "devices" value: [{uuid, name, type, deviceType}] with texts, others left out.
DeviceSetup.hueDevices = function (text) {
  var list;
  try { list = JSON.parse(DeviceSetup.text(text)); } catch (e) { return []; }
  return (Array.isArray(list) ? list : []).filter(function (d) { return d && typeof d === 'object' && !Array.isArray(d); })
    .map(function (d) {
      return { uuid: DeviceSetup.text(d.uuid), name: DeviceSetup.text(d.name), type: DeviceSetup.text(d.type),
        deviceType: DeviceSetup.text(d.deviceType).toLowerCase() };
    }).filter(function (d) { return Object.prototype.hasOwnProperty.call(DeviceSetup.HUE, d.type); });
};

DeviceSetup.prototype.hueSetup = function () {
  if (!this.ready()) return false;
  var self = this, $ = jQuery, ns = DeviceSetup.NS, translate = this.t.bind(this);
  if (this.$hue && this.env.close) this.env.close(this.$hue);
  var devices = [];
  var $c = $('<div class="ds-hue">').append(
    $('<label class="ds-field">').append($('<span>').text(translate('Bridge IP (optional)')),
      $('<input type="text">').attr('data-ds', 'bridge')),
    $('<div class="ds-row">').append($('<button type="button" class="ds-button">').attr('data-ds', 'search').text(translate('Search'))),
    $('<label class="ds-field">').append($('<span>').text(translate('Devices')), $('<select size="8">').attr('data-ds', 'devices')),
    $('<div class="ds-row">').append($('<button type="button" class="ds-button">').attr('data-ds', 'create').text(translate('Create components'))),
    $('<div class="ds-status">').attr('data-ds', 'status'));
  var status = function (text) { $c.find('[data-ds="status"]').text(text); };
  var ask = function (key, value) {
    return self.env.channel.tunnel({ plugin: 'hue', parameters: [{ key: key, value: value }], onResponse: function (values) {
      if (values.devices !== undefined) {
        devices = DeviceSetup.hueDevices(values.devices);
        var $list = $c.find('[data-ds="devices"]').empty();
        devices.forEach(function (d, i) { $('<option>').val(String(i)).text(d.name + ' (' + d.type + ')').appendTo($list); });
        status(devices.length ? '' : translate('No device found'));
      }
      var count = parseInt(values.hue_devices_count, 10);
      if (count > 0) ask('deviceslist', '');
      else if (values.hue_devices_count !== undefined) status(translate('No device found'));
    } });
  };
  $c.on('click' + ns, '[data-ds="search"]', function () {
    status(translate('Searching...'));
    ask('initbridge', String($c.find('[data-ds="bridge"]').val() || '').trim());
  });
  $c.on('click' + ns, '[data-ds="create"]', function () {
    var d = devices[parseInt($c.find('[data-ds="devices"]').val(), 10)];
    if (!d) { self.env.alert(translate('Choose a device first')); return; }
    var made = self.hueCreate(d);
    status(made ? translate('Components created') + ': ' + d.name : translate('No components created'));
  });
  this.$hue = this.env.dialog($c, { title: translate('Philips Hue'), width: 480,
    close: function () { $c.off(ns); self.$hue = undefined; } });
  return true;
};

// Builds a Hue device's group and members on the virtual gateway and its Hue component (on the
// type's own gateway) linked to the members; answers the group.
DeviceSetup.prototype.hueCreate = function (d) {
  var kind = DeviceSetup.HUE[d.type], app = this.env.app, self = this;
  if (!kind) return undefined;
  var before = this.model().getSelectGateway();
  this.selectGhost();
  var root = this.model().getComponentsRoot();
  var add = function (params, parent, path) {
    if (!self.env.channel.env.embedded(params.type)) {
      self.log('warn', 'Hue set-up: component type not built:', params.type);
      return undefined;
    }
    return app.addComponent(params, parent, false, path);
  };
  var top = DeviceSetup.text(kind.prefix) + d.name;
  var group = add({ type: 'group', name: top }, root, [top]);
  if (!group) return undefined;
  var links = [];
  var member = function (type, name, link, parent, path) {
    var n = add({ type: type, name: name, 'ghost/virtual-feedback': false }, parent, path.concat([name]));
    if (n && link) links.push([link, n]);
    return n;
  };
  if (d.type === 'huelight') {
    var pname = 'HUE Light Parameters', params = add({ type: 'group', name: pname }, group, [top, pname]);
    if (params) {
      member('switch', 'On Off', 'gui/switch', params, [top, pname]);
      member('slider', 'Intensity', 'gui/intensity', params, [top, pname]);
      if (d.deviceType === 'rgb') member('rgb-light', 'Color', 'gui/rgb', params, [top, pname]);
    }
  } else if (d.type === 'hueswitch') {
    for (var b = 1; b <= 4; b++) {
      var bname = 'Button ' + b, bg = add({ type: 'group', name: bname }, group, [top, bname]);
      if (!bg) continue;
      member('scenario', bname + ' Down', 'gui/button' + b + 'down', bg, [top, bname]);
      if (d.deviceType === 'dimmerswitch') {
        member('scenario', bname + ' Short Up', 'gui/button' + b + 'shortup', bg, [top, bname]);
        member('scenario', bname + ' Long Up', 'gui/button' + b + 'longup', bg, [top, bname]);
      }
    }
  } else {
    var sensor = { temperature: ['info', 'Temperature', 'gui/temperature'], lightlevel: ['info', 'Ambient Brightness', 'gui/ambientbrightness'],
      brightness: ['info', 'Ambient Brightness', 'gui/ambientbrightness'] }[d.deviceType] || ['info-color', 'Presence', 'gui/presence'];
    member(sensor[0], sensor[1], sensor[2], group, [top]);
  }
  var main = add({ type: kind.component, name: d.name }, group, [top, d.name]);
  if (main) {
    links.forEach(function (l) { TvWiring.link(main, l[0], l[1]); });
    if (d.type === 'huelight') TvWiring.set(main, 'gui/lighttype', d.deviceType === 'rgb' ? 'RGB' : 'White');
    TvWiring.set(main, 'gui/uuid', d.uuid);
  }
  if (before && before !== this.model().getSelectGateway() && app.selectGateway) app.selectGateway(before);
  return group;
};

// ---- UPnP set-up (Tools > Scripts) ------------------------------------------------------------------

// The devices of a "response": [{udn, name}] of the first value that is a JSON list.
DeviceSetup.upnpDevices = function (values) {
  var keys = Object.keys(values || {});
  for (var i = 0; i < keys.length; i++) {
    var list;
    try { list = JSON.parse(DeviceSetup.text(values[keys[i]])); } catch (e) { continue; }
    if (!Array.isArray(list)) continue;
    return list.filter(function (d) { return d && typeof d === 'object' && DeviceSetup.text(d.udn) !== ''; }).map(function (d) {
      return { udn: DeviceSetup.text(d.udn), name: DeviceSetup.text(d.name || d.friendlyName || d.udn) };
    });
  }
  return [];
};

DeviceSetup.prototype.upnpSetup = function () {
  if (!this.ready()) return false;
  var self = this, translate = this.t.bind(this);
  return this.pickWindow({ slot: '$upnp', cls: 'ds-upnp', ids: ['get', 'devices', 'create'], title: translate('Setup UPnP'),
    find: translate('GetDevices'), list: translate('Devices'),
    use: translate('Create components'), none: translate('No device found'), choose: translate('Choose a device first'),
    request: function (found) {
      self.env.channel.tunnel({ plugin: 'upnp', uid: LogicChannel.UID, parameters: [{ key: 'deviceslist', value: '' }],
        onResponse: function (values) { found(DeviceSetup.upnpDevices(values)); } });
    },
    label: function (d) { return d.name; },
    chosen: function (d) {
      return self.upnpCreate(d) ? translate('Components created') + ': ' + d.name : translate('No components created');
    } });
};

// A window that asks the server for a list (its first button), shows it and acts on the chosen entry (its
// second button); o: {slot (the field holding the open window), cls, ids (the data-ds names of the first button,
// the list and the second button), title, find, list, use, none, choose (translated texts), request(found(items)),
// label(item), chosen(item) -> the status text}.
DeviceSetup.prototype.pickWindow = function (o) {
  var self = this, $ = jQuery, ns = DeviceSetup.NS, translate = this.t.bind(this);
  if (this[o.slot] && this.env.close) this.env.close(this[o.slot]);
  var items = [], find = '[data-ds="' + o.ids[0] + '"]', list = '[data-ds="' + o.ids[1] + '"]', use = '[data-ds="' + o.ids[2] + '"]';
  var $c = $('<div>').addClass(o.cls).append(
    $('<div class="ds-row">').append($('<button type="button" class="ds-button">').attr('data-ds', o.ids[0]).text(o.find)),
    $('<label class="ds-field">').append($('<span>').text(o.list), $('<select size="8">').attr('data-ds', o.ids[1])),
    $('<div class="ds-row">').append($('<button type="button" class="ds-button">').attr('data-ds', o.ids[2]).text(o.use)),
    $('<div class="ds-status">').attr('data-ds', 'status'));
  var status = function (text) { $c.find('[data-ds="status"]').text(text); };
  $c.on('click' + ns, find, function () {
    status(translate('Searching...'));
    o.request(function (found) {
      items = found;
      var $list = $c.find(list).empty();
      items.forEach(function (d, i) { $('<option>').val(String(i)).text(o.label(d)).appendTo($list); });
      status(items.length ? '' : o.none);
    });
  });
  $c.on('click' + ns, use, function () {
    var d = items[parseInt($c.find(list).val(), 10)];
    if (!d) { self.env.alert(o.choose); return; }
    status(o.chosen(d));
  });
  this[o.slot] = this.env.dialog($c, { title: o.title, width: 480,
    close: function () { $c.off(ns); self[o.slot] = undefined; } });
  return true;
};

// A group named after the device holding its media controller; a second time fills the same.
DeviceSetup.prototype.upnpCreate = function (d) {
  var app = this.env.app, root = this.model().getComponentsRoot();
  var group = app.addComponent({ type: 'group', name: d.name }, root, false, [d.name]);
  if (!group) return undefined;
  var mc = app.addComponent({ type: 'mediacontroller', name: d.name, 'gui/udndevice': d.udn }, group, false, [d.name, d.name]);
  return mc ? group : undefined;
};

// ---- ZigBee device configuration (info panel) ------------------------------------------------------------

DeviceSetup.prototype.zigbeeDevice = function (component) {
  var comp = component && component.data ? component.data : component;
  if (!(comp instanceof Component) || !this.ready()) return false;
  var self = this, $ = jQuery, ns = DeviceSetup.NS, translate = this.t.bind(this);
  if (this.$zigbee && this.env.close) this.env.close(this.$zigbee);
  var $c = $('<div class="ds-zigbee-device">').append(
    $('<div class="ds-row">').append($('<span class="ds-row-label">').text(DeviceSetup.text(comp.getParamVal('name')))),
    $('<div class="ds-row">').append($('<button type="button" class="ds-button">').attr('data-ds', 'exclude').text(translate('Exclude device'))),
    $('<textarea class="ds-log" readonly rows="8">').attr('data-ds', 'log'));
  var $log = $c.find('[data-ds="log"]');
  $c.on('click' + ns, '[data-ds="exclude"]', function () {
    self.env.channel.talk({ plugin: DeviceSetup.ZIGBEE_DEVICE, cmd: 'exclude', args: { uid: String(comp.UId) }, timestamp: DeviceSetup.TIMESTAMP,
      onLog: function (text) { DeviceSetup.writeLog($log, text); } });
  });
  this.$zigbee = this.env.dialog($c, { title: translate('ZigBee device configuration'), width: 480,
    close: function () { $c.off(ns); self.$zigbee = undefined; } });
  return true;
};

// ---- ONVIF cameras (IP camera panel) ------------------------------------------------------------------

// The cameras of the "onvif" plugin's answer (`devices`, a JSON list), those without a stream address left out.
DeviceSetup.onvifCameras = function (values) {
  var list;
  try { list = JSON.parse(DeviceSetup.text(values && values.devices)); } catch (e) { return []; }
  if (!Array.isArray(list)) return [];
  return list.filter(function (d) { return d && typeof d === 'object' && DeviceSetup.text(d.stream).trim() !== ''; }).map(function (d) {
    var address = DeviceSetup.text(d.address);
    return { name: DeviceSetup.text(d.name) || address, address: address, stream: DeviceSetup.text(d.stream).trim(),
      snapshot: DeviceSetup.text(d.snapshot).trim() };
  });
};

// The discovery window of an IP camera: the server's ONVIF plugin searches its network (this page only
// talks to the server), the chosen camera's stream and snapshot addresses go into the component.
DeviceSetup.prototype.onvifDiscovery = function (component) {
  var comp = component && component.data ? component.data : component;
  if (!(comp instanceof Component) || !this.ready()) return false;
  var self = this, translate = this.t.bind(this);
  return this.pickWindow({ slot: '$onvif', cls: 'ds-onvif', ids: ['search', 'cameras', 'use'], title: translate('ONVIF discovery'),
    find: translate('Search cameras'), list: translate('Cameras'),
    use: translate('Use this camera'), none: translate('No camera found'), choose: translate('Choose a camera first'),
    request: function (found) {
      self.env.channel.tunnel({ plugin: 'onvif', parameters: [{ key: 'discover', value: '' }],
        onResponse: function (values) { found(DeviceSetup.onvifCameras(values)); } });
    },
    label: function (d) { return d.address && d.address !== d.name ? d.name + ' - ' + d.address : d.name; },
    chosen: function (d) {
      self.env.setParameter(comp, 'video/stream-url', d.stream);
      if (d.snapshot) self.env.setParameter(comp, 'video/snapshot-url', d.snapshot);
      return translate('Camera set') + ': ' + d.name;
    } });
};

// A component panel's button; an info component's Z-Wave "Configuration" opens the device
// configuration window.
DeviceSetup.prototype.action = function (name, node) {
  var comp = node && node.data ? node.data : node;
  if (name === 'zwave_configuration' && comp && comp.getType && comp.getType() === 'info') return this.openFor('zwave_device', node);
  if (name === 'zwave_configuration') return this.zwaveComponent(node);
  if (name === 'zigbee_configuration') return this.zigbeeDevice(node);
  if (name === 'onvif_discovery') return this.onvifDiscovery(node);
  return false;
};
