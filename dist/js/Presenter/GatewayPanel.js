// The selected gateway's properties panel: loads components/gateway/gateway.html and its script, fills
// the fields from the gateway, shows its protocol's section and writes what the panel's handlers
// hand it (publishing the model update and the view refresh of each change).
//
// env: {model() -> Model, read(path) -> text, translate(text), publish(topic, args), evaluate(text),
//       log(level, text), hidden(protocol id) -> true for protocols the application mode hides,
//       required() -> RequiredFields or undefined, cardChanged(node) (the gateway's card shows its name
//       and protocol), defaults() -> a freshly initialised Gateway, requests (GatewayRequests),
//       readJSON(path), app (Presenter), Finder (ProtocolFinder), selector,
//       tools: what the panel's tools use ({channel (LogicChannel), desk() -> zelDesk, dataUrl(path),
//       alert(text), confirm(text) -> Promise, ask(text, okText, cancelText) -> Promise of true on ok,
//       reveal(node) (the components tab with the node selected and open), connected(), subtle
//       (WebCrypto), random(bytes), setTimeout, clearTimeout})}
function GatewayPanel(env) {
  this.env = env;
  this.selector = env.selector || '#gateway-properties';
  this.node = undefined;
  this.finder = undefined;
  this.cssDone = false;
}

GatewayPanel.HTML = 'components/gateway/gateway.html';
GatewayPanel.SCRIPT = 'components/gateway/update.js';
GatewayPanel.CSS = 'components/gateway/gateway.css';
GatewayPanel.NS = '.gatewaypanel';
GatewayPanel.PANEL_FUNCTIONS = ['onUpdateGateway'];
// The panel's tools, one script each under components/gateway/tools/, read once: each defines the
// object it is named after with bind(panel, $container), refresh(gateway) and destroy().
GatewayPanel.TOOLS = ['GatewayFiles', 'GatewayKeyring', 'GatewayOcpp', 'GatewayMatterCode', 'GatewayBroadLink', 'GatewayDevices', 'GatewayCameras'];
GatewayPanel.TOOL_FOLDER = 'components/gateway/tools/';

GatewayPanel.prototype.t = function (text) { return this.env.translate ? this.env.translate(text) : text; };

GatewayPanel.prototype.log = function (level, text) {
  if (this.env.log) this.env.log(level, text);
  else (level === 'error' ? console.error : level === 'warn' ? console.warn : console.log)(text);
};

GatewayPanel.prototype.read = function (path) {
  try {
    var t = this.env.read(path);
    return typeof t === 'string' ? t : '';
  } catch (e) {
    return '';
  }
};

GatewayPanel.prototype.$container = function () {
  var $p = $(this.selector);
  var $c = $p.children('.container');
  if (!$c.length) $c = $('<div class="container">').appendTo($p);
  return $c;
};

GatewayPanel.prototype.gateway = function () { return this.node ? this.node.data : undefined; };

GatewayPanel.prototype.clear = function () {
  var $p = $(this.selector);
  if (this.node) this.eachTool('destroy');
  if (this.finder) { this.finder.destroy(); this.finder = undefined; }
  var active = document.activeElement;
  if (active && $p.find(active).length) active.blur();
  if (window.kendo && typeof window.kendo.destroy === 'function') window.kendo.destroy($p);
  $p.off(GatewayPanel.NS).find('*').off(GatewayPanel.NS);
  this.$container().empty();
  $p.children('.panel-footer').empty();
  this.node = undefined;
  return true;
};

GatewayPanel.prototype.installCss = function () {
  if (this.cssDone) return;
  this.cssDone = true;
  var css = this.read(GatewayPanel.CSS);
  if (css) $('<style>').attr('data-panel-css', 'gateway').text(css).appendTo(document.head);
};

GatewayPanel.prototype.translate = function ($root) {
  var self = this;
  $root.find('[dictionary]').each(function () { $(this).text(self.t($(this).attr('dictionary'))); });
  $root.find('[dictionary-title]').each(function () { $(this).attr('title', self.t($(this).attr('dictionary-title'))); });
  $root.find('[dictionary-placeholder]').each(function () { $(this).attr('placeholder', self.t($(this).attr('dictionary-placeholder'))); });
};

// The protocols offered: the declaration order, without the hidden ones and the virtual gateway's.
GatewayPanel.prototype.protocols = function () {
  var m = this.env.model(), hidden = this.env.hidden;
  return (m && Array.isArray(m.protocols) ? m.protocols : []).filter(function (p) {
    return p && p.id !== 'ghost' && !(hidden && hidden(p.id));
  });
};

// Loads the panel for the gateway; a special gateway gets an empty panel. Answers true when loaded.
GatewayPanel.prototype.load = function (node) {
  this.clear();
  if (!node || !node.data || node.data.isSpecial()) return false;
  this.installCss();
  var $c = this.$container(), self = this;
  $c.html(this.read(GatewayPanel.HTML));
  this.translate($c);
  var $select = $c.find('[zel-gw-role="protocol"]');
  this.protocols().forEach(function (p) { $('<option>').val(p.id).text(String(p.label)).appendTo($select); });
  this.node = node;
  GatewayPanel.PANEL_FUNCTIONS.forEach(function (name) { try { delete window[name]; } catch (e) { window[name] = undefined; } });
  try {
    this.env.evaluate(this.read(GatewayPanel.SCRIPT));
    window.onLoadGatewayPanel(this, $c);
  } catch (e) {
    this.log('error', 'gateway: ' + (e && e.message ? e.message : e));
  }
  this.loadTools();
  this.eachTool('bind', [this, $c]);
  if ($select.length && this.env.Finder) {
    this.finder = new this.env.Finder({ select: $select[0], translate: function (t) { return self.t(t); }, document: document, window: window });
  }
  if (this.env.publish) this.env.publish(Topics.VIEW_GATEWAYS_PROPERTIES, [node]);
  return true;
};

GatewayPanel.prototype.loadTools = function () {
  var self = this;
  GatewayPanel.TOOLS.forEach(function (name) {
    if (window[name]) return;
    try {
      self.env.evaluate(self.read(GatewayPanel.TOOL_FOLDER + name + '.js'));
    } catch (e) {
      self.log('error', 'gateway tool ' + name + ': ' + (e && e.message ? e.message : e));
    }
  });
};

// Runs one method of every tool; a tool that throws spares the others.
GatewayPanel.prototype.eachTool = function (method, args) {
  var self = this;
  GatewayPanel.TOOLS.forEach(function (name) {
    // a tool whose script failed was reported when it was read
    var tool = window[name];
    if (!tool) return;
    try {
      tool[method].apply(tool, args || []);
    } catch (e) {
      self.log('error', 'gateway tool ' + name + ': ' + (e && e.message ? e.message : e));
    }
  });
};

GatewayPanel.truthy = function (v) { return v === true || v === 1 || v === '1' || v === 'true'; };

// Fills the panel from the gateway (the gateway refresh handler), then runs the protocol's steps.
GatewayPanel.prototype.refresh = function (node) {
  if (!node || node !== this.node) return false;
  var gw = node.data, $c = this.$container();
  $c.find('[zel-gw-role="name"]').val(String(gw.getName() === undefined ? '' : gw.getName()));
  var protocol = gw.getProtocol();
  var $select = $c.find('[zel-gw-role="protocol"]');
  $select.val(protocol);
  if ($select.length && $select.val() !== protocol) {
    this.log('warn', 'protocol ' + String(protocol) + ' is not in the protocol list');
    $select.prop('selectedIndex', -1);
  }
  $c.find('[zel-gw-role="enabled"]').prop('checked', GatewayPanel.truthy(gw.getParamVal('enabled')));
  this.fill($c);
  this.showSection(protocol);
  this.update();
  return true;
};

// Every field takes the value of the parameter it names.
GatewayPanel.prototype.fill = function ($root) {
  var gw = this.gateway();
  if (!gw) return;
  $root.find('input[zel-manager-type="parameter"], textarea[zel-manager-type="parameter"], select[zel-manager-type="parameter"]').each(function () {
    var $e = $(this), v = gw.getParamVal($e.attr('zel-manager-id'));
    if ($e.is(':checkbox')) { $e.prop('checked', GatewayPanel.truthy(v)); return; }
    if (v === undefined || v === null || typeof v === 'object') return;
    $e.val(String(v));
  });
};

// Shows the protocol's section only; answers it (empty when the protocol has none).
GatewayPanel.prototype.showSection = function (protocol) {
  var $c = this.$container();
  $c.find('.protocols').prop('hidden', true);
  var $s = $c.find('.protocols').filter(function () { return $(this).attr('zel-manager-protocol') === protocol; });
  if (!$s.length) this.log('warn', 'No gateway section for protocol ' + String(protocol));
  $s.prop('hidden', false);
  $c.find('[zel-gw-role="divider"]').prop('hidden', !$s.children().length);
  return $s;
};

// The panel script's steps for the gateway, then the required-field marks.
GatewayPanel.prototype.update = function () {
  var gw = this.gateway();
  if (!gw) return;
  try {
    if (typeof window.onUpdateGateway !== 'function') throw new Error('onUpdateGateway does not exist');
    window.onUpdateGateway(gw);
  } catch (e) {
    this.log('error', 'gateway: ' + (e && e.message ? e.message : e));
  }
  this.eachTool('refresh', [gw]);
  if (this.finder) this.finder.close();
  this.mark();
};

GatewayPanel.prototype.mark = function () {
  var required = this.env.required ? this.env.required() : undefined;
  var gw = this.gateway();
  if (required && gw) required.markGatewayPanel(this.$container()[0], gw);
};

// Closes the finder and shows the current protocol's label (after a protocol set without a change).
GatewayPanel.prototype.refreshFinder = function () {
  var gw = this.gateway();
  if (gw) this.$container().find('[zel-gw-role="protocol"]').val(gw.getProtocol());
  if (this.finder) this.finder.close();
};

// ---- writes ----------------------------------------------------------------------------------------

GatewayPanel.prototype.publish = function (pair, node, args) {
  if (this.env.publish) this.env.publish(Topics.of(pair, node.data.id), [node].concat(args));
};

GatewayPanel.prototype.setParameter = function (key, value) {
  var node = this.node;
  if (!node) { this.log('log', 'Any gateway is selected'); return false; }
  var gw = node.data;
  this.publish(Topics.MODEL_GATEWAY_PARAMETER, node, [key, value]);
  if (gw.getParamVal(key) !== value && gw.setParamVal(key, value) !== 0) gw.addParamVal(key, value);
  this.publish(Topics.VIEW_GATEWAY_PARAMETER, node, [key, value]);
  return true;
};

GatewayPanel.prototype.setName = function (name) {
  var node = this.node;
  if (!node) { this.log('log', 'Any gateway is selected'); return false; }
  this.publish(Topics.MODEL_GATEWAY_NAME, node, [name]);
  if (node.data.getName() !== name) node.data.setName(name);
  this.publish(Topics.VIEW_GATEWAY_NAME, node, [name]);
  if (this.env.cardChanged) this.env.cardChanged(node);
  return true;
};

// The protocol change: the new section, the panel script's steps, then the model update and refresh.
GatewayPanel.prototype.setProtocol = function (protocol) {
  var node = this.node;
  if (!node) { this.log('log', 'Any gateway is selected'); return false; }
  node.data.setProtocol(protocol);
  this.fill(this.showSection(protocol));
  this.update();
  this.publish(Topics.MODEL_GATEWAY_PROTOCOL, node, [protocol]);
  this.publish(Topics.VIEW_GATEWAY_PROTOCOL, node, [protocol]);
  if (this.env.cardChanged) this.env.cardChanged(node);
  this.mark();
  return true;
};
