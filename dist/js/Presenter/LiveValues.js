// Live values: the server's parameter events while connected. On "Connection Ready" the server
// object's `updateParameter` becomes this handler (event log, the tunnel's feedback, the component
// of the event's UId); on disconnect it drops every event and the values are forgotten.
//
// The rows of the components tree use these entry points (the page's one instance, made at start-up):
//   LiveValues.value(uid)           -> {value, frameScope, at} of the last event for that component UId,
//                                      or undefined (nothing received since the connection)
//   LiveValues.values(uids)         -> {uid: {value, frameScope, at}} for those of the UIds that have one
//   LiveValues.set(uid, type, value) -> true when written to the server ("bool", "byte", "uint", "int",
//                                      "float", "string", ...), false when not connected
//   LiveValues.request(uids)        -> asks the server for the values of those numeric UIds; the answers
//                                      arrive as events. false when not connected
//   LiveValues.requestOnce(uids)    -> the same, for the UIds not asked since the connection
//   LiveValues.connected()          -> whether the server connection is up
//   LiveValues.onRequest(fn)        -> fn() replaces the default ask for the rows shown, run after each
//                                      connect (and by `application.requestComponentValues`); with one
//                                      registered, rows built later are not asked for here either
// Topics (jQuery publish, `Topics` constants):
//   Topics.VIEW_COMPONENTS_LIVE_VALUE  [node, value, event]  a value of that component arrived
//   Topics.VIEW_COMPONENTS_LIVE_HIDE   []                     disconnected: every shown value goes
// `connection(flag)` follows "/view/application/refresh/connection" (start-up wires it).
//
// env: {model() (the project model), qt() (the server object), window (page globals
//       `LogicDataProtocolMessageFeedback`, `DEBUG_LOGICS`), publish(topic, args), shown() -> component
//       nodes of the rows in view, now() -> ms, log(level, ...)}
function LiveValues(env) {
  this.env = env;
  this.store = new Map();
  this.asked = new Set();
  this.up = false;
  this.requester = undefined;
  var self = this;
  this.drop = function () {};
  this.live = function (event) { self.handle(event); };
  var qt = env.qt();
  if (qt) qt.updateParameter = this.drop;
}

// The page's one instance (set at start-up); the rows call the forwarders below.
LiveValues.instance = undefined;
(function () {
  function call(name, fallback) {
    return function () {
      var i = LiveValues.instance;
      return i ? i[name].apply(i, arguments) : fallback;
    };
  }
  LiveValues.value = call('value', undefined);
  LiveValues.values = call('values', {});
  LiveValues.set = call('set', false);
  LiveValues.request = call('request', false);
  LiveValues.requestOnce = call('requestOnce', false);
  LiveValues.connected = call('connected', false);
  LiveValues.onRequest = call('onRequest', undefined);
  LiveValues.requestShown = call('requestShown', false);
  LiveValues.rowsBuilt = call('rowsBuilt', false);
})();

LiveValues.SPECIAL = 'special';
// The logic service's text channels, whose events `DEBUG_LOGICS` logs.
LiveValues.CHANNELS = ['999997', '999998'];

LiveValues.prototype.log = function (level) {
  var args = Array.prototype.slice.call(arguments, 1);
  if (this.env.log) this.env.log.apply(null, [level].concat(args));
};

// Up from "Connection Ready" until the disconnect, and while the desktop object still has the link.
LiveValues.prototype.connected = function () {
  var qt = this.env.qt();
  return this.up && !!qt && qt.zel.isConnect() !== false;
};

LiveValues.prototype.destroy = function () {
  var qt = this.env.qt();
  if (qt && (qt.updateParameter === this.live || qt.updateParameter === this.drop)) qt.updateParameter = this.drop;
  this.store.clear();
  this.asked.clear();
};

LiveValues.prototype.connection = function (connected) {
  var qt = this.env.qt();
  if (connected) {
    this.up = true;
    this.asked.clear();
    if (qt) qt.updateParameter = this.live;
    this.requestShown();
    return;
  }
  var was = this.up || this.store.size > 0;
  this.up = false;
  if (qt) qt.updateParameter = this.drop;
  this.store.clear();
  this.asked.clear();
  if (was) this.env.publish(Topics.VIEW_COMPONENTS_LIVE_HIDE, []);
};

// One parameter event {ParameterID, value, frameScope}; an error drops it and spares the next.
LiveValues.prototype.handle = function (event) {
  try {
    if (!event || typeof event !== 'object') return;
    var w = this.env.window || {};
    if (w.DEBUG_LOGICS === true && LiveValues.CHANNELS.indexOf(String(event.ParameterID)) >= 0) {
      this.log('debug', 'logic channel event', w.LogicChannel ? w.LogicChannel.debugText(event) : '(' + String(event.ParameterID) + ')');
    }
    var m = this.env.model();
    if (m && m.EventLogger) m.EventLogger.add(Object.assign({}, event));
    var feedback = w.LogicDataProtocolMessageFeedback;
    if (typeof feedback === 'function') {
      try {
        feedback(Object.assign({}, event));
      } catch (e) {
        this.log('error', 'LogicDataProtocolMessageFeedback threw:', e);
      }
    }
    var uid = event.ParameterID === undefined || event.ParameterID === null ? '' : String(event.ParameterID);
    if (!uid || !m) return;
    var node = m.getComponentByUid(uid);
    if (!node) return;
    var value = event.value === undefined || event.value === null ? '' : String(event.value);
    this.store.set(uid, { value: value, frameScope: event.frameScope, at: this.env.now ? this.env.now() : Date.now() });
    this.env.publish(Topics.VIEW_COMPONENTS_LIVE_VALUE, [node, value, Object.assign({}, event)]);
  } catch (e) {
    this.log('error', 'live value dropped:', e);
  }
};

LiveValues.uidOf = function (x) {
  if (x && typeof x === 'object') {
    var c = x.data && typeof x.data === 'object' ? x.data : x;
    return c.UId === undefined || c.UId === null ? '' : String(c.UId);
  }
  return x === undefined || x === null ? '' : String(x);
};

LiveValues.prototype.value = function (uid) {
  var v = this.store.get(LiveValues.uidOf(uid));
  return v ? Object.assign({}, v) : undefined;
};

LiveValues.prototype.values = function (uids) {
  var self = this, out = {};
  (Array.isArray(uids) ? uids : []).forEach(function (u) {
    var v = self.value(u);
    if (v) out[LiveValues.uidOf(u)] = v;
  });
  return out;
};

LiveValues.prototype.set = function (uid, type, value) {
  var qt = this.env.qt();
  var id = LiveValues.uidOf(uid);
  if (!this.connected() || !/^\d+$/.test(id)) return false;
  qt.sendParameterValue(id, String(type), value === undefined || value === null ? '' : String(value));
  return true;
};

LiveValues.prototype.request = function (uids, once) {
  var qt = this.env.qt();
  if (!this.connected()) return false;
  var self = this, seen = new Set();
  (Array.isArray(uids) ? uids : []).forEach(function (u) {
    var id = LiveValues.uidOf(u);
    if (!/^\d+$/.test(id) || seen.has(id) || (once && self.asked.has(id))) return;
    seen.add(id);
    self.asked.add(id);
    qt.zel.getComponentValue(id);
  });
  return true;
};

LiveValues.prototype.requestOnce = function (uids) { return this.request(uids, true); };

LiveValues.prototype.onRequest = function (fn) {
  this.requester = typeof fn === 'function' ? fn : undefined;
};

LiveValues.notSpecial = function (n) {
  var c = n && n.data;
  return c instanceof Component && !c.getParamVal(LiveValues.SPECIAL);
};

// Rows the tree has just built (a group opened, a scroll): their components not asked yet are asked,
// unless a row view asks for itself.
LiveValues.prototype.rowsBuilt = function (nodes) {
  if (!this.connected() || this.requester) return false;
  return this.requestOnce((Array.isArray(nodes) ? nodes : []).filter(LiveValues.notSpecial));
};

// The values of the rows now shown; built-in components are left out.
LiveValues.prototype.requestShown = function () {
  if (!this.connected()) return false;
  if (this.requester) {
    try {
      this.requester();
    } catch (e) {
      this.log('error', 'live value request failed:', e);
    }
    return true;
  }
  var nodes = this.env.shown ? this.env.shown() : [];
  return this.request((Array.isArray(nodes) ? nodes : []).filter(LiveValues.notSpecial));
};
