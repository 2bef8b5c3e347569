// The text channels to the server's logic service: the logic channel (UId 999997), the data tunnel
// (UId 999998), quantum commands and message broadcasts. Tools talk through `LogicChannel.talk`,
// `LogicChannel.tunnel`, `LogicChannel.quantum` and `LogicChannel.broadcast` (the page's one
// instance); the envelope helpers are static. Answers are outside text: only embedded types are built
// from them, and keys that reach an object's prototype are dropped.
//
// talk(options) -> a conversation {close()}, or false (not connected: the user is told)
//   plugin          the addressee ("LG_Manager", "backup", ...); accept: the answering names (default [plugin])
//   cmd, args       the command and its arguments; short: true for the form without command and timestamp
//   parameters      an object sent in place of {cmd, args}; timestamp: a fixed text in place of the date
//   encoded         a text already Base64 sent as the parameters; command: the envelope's command ("request")
//   before()        runs after the handler is installed, before the request (a tool selects its gateway)
//   parent          node the created components go under (default the components root)
//   onCreate(nodes) replaces the default building of a "create_component" answer
//   createReply     what is written after a "create_component" answer ("" unless given; null: nothing)
//   onLog(text)     a "log" answer (default: logged); onAnswer(command, message, envelope): every answer
//   bare            true: answers without `message` are taken too (their message is {})
//   onUnreadable(envelope, error): an answer whose `message` cannot be decoded (default: logged only)
//   timeout         ms (true: 20000); onTimeout(): when it runs out (default: alerts `timeoutText`)
// write(text): a string value on the logic channel; ack(plugin, seq): the sequenced plugins' "ack" request
// tunnel({plugin, parameters: [{key, value}], onResponse(values, envelope), timeout, onTimeout, uid: the UId
//         of the request and its answers when not the tunnel's (the UPnP plugin answers on the logic channel)})
// quantum(command {plugin, cmd, args}, onReply(reply)) -> false when not connected
// broadcast(emitter, command, onAnswer(kind, data, fields)) -> false when not connected
//
// env: {connected() -> bool, send(uid, text) (a string value), installLogic(handler),
//       installTunnel(handler), installFeedback(fn), quantum(text), message(text, callback),
//       alert(text), log(level, ...), translate(text), debug() -> bool, now() -> Date,
//       build(spec, parent) -> node or undefined, root() -> the components root, embedded(type) -> bool,
//       setTimeout, clearTimeout}
function LogicChannel(env) {
  this.env = env;
  this.current = undefined;
  this.currentTunnel = undefined;
}

LogicChannel.UID = '999997';
LogicChannel.TUNNEL_UID = '999998';
LogicChannel.TIMEOUT = 20000;
LogicChannel.SENDER = 'ZEL_Manager';
LogicChannel.TUNNEL_SENDER = 'ZELManager';
LogicChannel.LOGIC = 'ZEL_Logic';
LogicChannel.CONNECTION_REQUIRED = 'A server connection is required to use this function!';
LogicChannel.UNSAFE = ['__proto__', 'constructor', 'prototype'];

LogicChannel.instance = undefined;
['talk', 'tunnel', 'quantum', 'broadcast', 'write', 'ack'].forEach(function (name) {
  LogicChannel[name] = function () {
    var i = LogicChannel.instance;
    if (!i) throw new Error('LogicChannel is not installed');
    return i[name].apply(i, arguments);
  };
});

// ---- envelopes ------------------------------------------------------------------------------

LogicChannel.base64 = function (text) {
  var bytes = new TextEncoder().encode(String(text)), s = '';
  for (var i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
  return btoa(s);
};

LogicChannel.unbase64 = function (b64) {
  var s = atob(String(b64)), bytes = new Uint8Array(s.length);
  for (var i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
  return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
};

LogicChannel.parameters = function (cmd, args) {
  return LogicChannel.base64(JSON.stringify({ cmd: cmd, args: args && typeof args === 'object' ? args : {} }));
};

// The request of the long form; `date` gives the timestamp (local date text; a text is taken as it is).
LogicChannel.request = function (plugin, cmd, args, date) {
  return LogicChannel.requestOf(plugin, LogicChannel.parameters(cmd, args), date);
};

// The long form around `parameters`, already Base64; `command` "request" unless given.
LogicChannel.requestOf = function (plugin, parameters, date, command) {
  var stamp = typeof date === 'string' ? date : (date || new Date()).toLocaleString();
  return JSON.stringify({ plugin: String(plugin), command: command === undefined ? 'request' : String(command), sender: LogicChannel.SENDER,
    receiver: LogicChannel.LOGIC, timestamp: stamp, componentreference: '-1', parameters: parameters });
};

// The short form of the backup and VPN plugins.
LogicChannel.shortRequest = function (plugin, cmd, args) {
  return JSON.stringify({ plugin: String(plugin), sender: LogicChannel.SENDER, receiver: LogicChannel.LOGIC,
    parameters: LogicChannel.parameters(cmd, args) });
};

LogicChannel.tunnelRequest = function (plugin, parameters, date) {
  var list = (Array.isArray(parameters) ? parameters : []).map(function (p) {
    return { key: String(p && p.key), value: p && p.value !== undefined && p.value !== null ? String(p.value) : '' };
  });
  return JSON.stringify({ plugin: String(plugin), command: 'request', sender: LogicChannel.TUNNEL_SENDER,
    receiver: LogicChannel.LOGIC, timestamp: (date || new Date()).toISOString(), componentreference: 'ZEL_Broadcast',
    parameters: list });
};

// The envelope of an answer on `uid` from one of `accept`, else undefined; `why(text)` hears why an
// event that looked like an answer was dropped. `bare`: an answer without `message` is taken too.
LogicChannel.answer = function (event, accept, short, why, bare) {
  if (!event || String(event.ParameterID) !== LogicChannel.UID) return undefined;
  if (event.value === undefined || event.value === null || event.value === '') return undefined;
  var env;
  try {
    env = JSON.parse(String(event.value));
  } catch (e) {
    if (why) why('not JSON: ' + e.message);
    return undefined;
  }
  if (!env || typeof env !== 'object' || Array.isArray(env)) return undefined;
  if (accept.indexOf(env.plugin) < 0 || env.sender !== LogicChannel.LOGIC) return undefined;
  if (!short && env.receiver !== LogicChannel.SENDER) return undefined;
  if ((env.message === undefined || env.message === null) && bare !== true) return undefined;
  return env;
};

// The decoded `message` of an answer: an object, or {} for an empty one; throws on bad Base64 or JSON.
LogicChannel.decode = function (env) {
  if (env.message === '' || env.message === undefined || env.message === null) return {};
  var m = JSON.parse(LogicChannel.unbase64(env.message));
  return m && typeof m === 'object' ? m : { message: m };
};

// The values of a tunnel "response" of `plugin` on `uid` (default the tunnel's) as {key: text}, else undefined.
LogicChannel.tunnelAnswer = function (event, plugin, uid) {
  if (!event || String(event.ParameterID) !== String(uid || LogicChannel.TUNNEL_UID) || !event.value) return undefined;
  var env;
  try { env = JSON.parse(String(event.value)); } catch (e) { return undefined; }
  if (!env || env.plugin !== plugin || env.sender !== LogicChannel.LOGIC || env.receiver !== LogicChannel.TUNNEL_SENDER ||
      env.command !== 'response') return undefined;
  var out = Object.create(null);
  (Array.isArray(env.parameters) ? env.parameters : []).forEach(function (p) {
    if (!p || typeof p.key !== 'string' || LogicChannel.UNSAFE.indexOf(p.key) >= 0) return;
    try { out[p.key] = LogicChannel.unbase64(p.value); } catch (e) { out[p.key] = undefined; }
  });
  return { values: out, envelope: env };
};

// A quantum reply as the shim hands it (every double quote written "|||") back as the server's JSON.
LogicChannel.quantumReply = function (text) {
  return JSON.parse(String(text).split('|||').join('"'));
};

// An event as the debug log shows it: the page's own requests echoed back lose their `parameters`,
// which carry PINs and keys.
LogicChannel.debugText = function (event) {
  var copy = event && typeof event === 'object' ? Object.assign({}, event) : event;
  if (copy && typeof copy.value === 'string') {
    var env;
    try { env = JSON.parse(copy.value); } catch (e) { env = undefined; }
    if (env && typeof env === 'object' && !Array.isArray(env) && 'parameters' in env &&
        (env.sender === LogicChannel.SENDER || env.sender === LogicChannel.TUNNEL_SENDER)) {
      delete env.parameters;
      copy.value = JSON.stringify(env);
    }
  }
  return JSON.stringify(copy);
};

// A component description without its children and without keys that reach a prototype.
LogicChannel.spec = function (node) {
  var out = {};
  Object.keys(node).forEach(function (k) {
    if (k === 'nodes' || LogicChannel.UNSAFE.indexOf(k) >= 0) return;
    out[k] = node[k];
  });
  return out;
};

// ---- conversations --------------------------------------------------------------------------

LogicChannel.prototype.t = function (text) { return this.env.translate ? this.env.translate(text) : text; };

LogicChannel.prototype.log = function (level) {
  if (this.env.log) this.env.log.apply(null, [level].concat(Array.prototype.slice.call(arguments, 1)));
};

// The time-out text of a tool, else the common one.
LogicChannel.prototype.noAnswer = function (text) {
  var translate = this.t.bind(this);
  return text ? translate(text) : translate('No answer from the server');
};

LogicChannel.prototype.ready = function () {
  if (this.env.connected()) return true;
  this.env.alert(this.t(LogicChannel.CONNECTION_REQUIRED));
  return false;
};

LogicChannel.prototype.timer = function (ms, fn) {
  return (this.env.setTimeout || setTimeout)(fn, ms);
};

LogicChannel.prototype.untimer = function (t) {
  if (t !== undefined) (this.env.clearTimeout || clearTimeout)(t);
};

// Builds the described components under `parent` in tree order; answers the nodes made.
LogicChannel.prototype.createTree = function (nodes, parent) {
  var self = this, env = this.env, made = [];
  (Array.isArray(nodes) ? nodes : []).forEach(function (n) {
    if (!n || typeof n !== 'object' || Array.isArray(n)) return;
    var spec = LogicChannel.spec(n);
    if (typeof spec.type !== 'string' || !env.embedded(spec.type)) {
      self.log('warn', 'logic channel: component type not built:', String(spec.type));
      return;
    }
    var node = env.build(spec, parent);
    if (!node) return;
    made.push(node);
    made = made.concat(self.createTree(n.nodes, node));
  });
  return made;
};

LogicChannel.prototype.talk = function (options) {
  var o = options || {};
  if (!this.ready()) return false;
  var self = this, env = this.env;
  var accept = Array.isArray(o.accept) && o.accept.length ? o.accept.map(String) : [String(o.plugin)];
  var conversation = { open: true, timer: undefined, close: undefined };
  var quiet = function () {};
  conversation.close = function () {
    if (!conversation.open) return;
    conversation.open = false;
    self.untimer(conversation.timer);
    conversation.timer = undefined;
    if (self.current === conversation) {
      self.current = undefined;
      env.installLogic(quiet);
    }
  };
  var handler = function (event) {
    if (env.debug && env.debug()) self.log('debug', 'logic channel:', LogicChannel.debugText(event));
    if (!conversation.open) return;
    var envelope = LogicChannel.answer(event, accept, o.short === true, function (why) {
      self.log('warn', 'logic channel: answer ignored,', why);
    }, o.bare === true);
    if (!envelope) return;
    var message;
    try {
      message = LogicChannel.decode(envelope);
    } catch (e) {
      self.log('warn', 'logic channel: message not readable:', e.message);
      try {
        if (typeof o.onUnreadable === 'function') o.onUnreadable(envelope, e);
      } catch (err) {
        self.log('error', 'logic channel: answer handler threw:', err);
      }
      return;
    }
    self.untimer(conversation.timer);
    conversation.timer = undefined;
    try {
      if (typeof o.onAnswer === 'function') o.onAnswer(envelope.command, message, envelope);
      if (envelope.command === 'create_component') {
        if (typeof o.onCreate === 'function') o.onCreate(message.nodes);
        else self.createTree(message.nodes, o.parent || env.root());
        var reply = o.createReply === undefined ? '' : o.createReply;
        if (reply !== null) env.send(LogicChannel.UID, String(reply));
      } else if (envelope.command === 'log') {
        var text = message.message === undefined || message.message === null ? '' : String(message.message);
        if (typeof o.onLog === 'function') o.onLog(text);
        else self.log('info', String(o.plugin) + ': ' + text);
      }
    } catch (e) {
      self.log('error', 'logic channel: answer handler threw:', e);
    }
  };
  if (this.current && this.current !== conversation) this.current.open = false;
  this.current = conversation;
  env.installLogic(handler);
  if (typeof o.before === 'function') o.before();
  var date = typeof o.timestamp === 'string' ? o.timestamp : env.now ? env.now() : new Date();
  var text = o.short === true ? LogicChannel.shortRequest(o.plugin, o.cmd, o.args)
    : typeof o.encoded === 'string' ? LogicChannel.requestOf(o.plugin, o.encoded, date, o.command)
      : o.parameters && typeof o.parameters === 'object'
        ? LogicChannel.requestOf(o.plugin, LogicChannel.base64(JSON.stringify(o.parameters)), date, o.command)
        : LogicChannel.requestOf(o.plugin, LogicChannel.parameters(o.cmd, o.args), date, o.command);
  env.send(LogicChannel.UID, text);
  var ms = o.timeout === true ? LogicChannel.TIMEOUT : Number(o.timeout);
  if (ms > 0) {
    conversation.timer = this.timer(ms, function () {
      conversation.timer = undefined;
      if (!conversation.open) return;
      conversation.close();
      if (typeof o.onTimeout === 'function') o.onTimeout();
      else env.alert(self.noAnswer(o.timeoutText));
    });
  }
  return conversation;
};

LogicChannel.prototype.write = function (text) {
  this.env.send(LogicChannel.UID, String(text));
};

LogicChannel.prototype.ack = function (plugin, seq) {
  this.write(LogicChannel.request(plugin, 'ack', { seq: seq }, this.env.now ? this.env.now() : new Date()));
};

LogicChannel.prototype.tunnel = function (options) {
  var o = options || {};
  if (!this.ready()) return false;
  var uid = o.uid === undefined ? LogicChannel.TUNNEL_UID : String(o.uid);
  var self = this, env = this.env;
  var conversation = { open: true, timer: undefined };
  conversation.close = function () {
    if (!conversation.open) return;
    conversation.open = false;
    self.untimer(conversation.timer);
    if (self.currentTunnel === conversation) {
      self.currentTunnel = undefined;
      env.installTunnel(undefined);
    }
  };
  var handler = function (event) {
    if (env.debug && env.debug()) self.log('debug', 'logic data tunnel:', LogicChannel.debugText(event));
    if (!conversation.open) return;
    var answer = LogicChannel.tunnelAnswer(event, String(o.plugin), uid);
    if (!answer) return;
    self.untimer(conversation.timer);
    conversation.timer = undefined;
    try {
      if (typeof o.onResponse === 'function') o.onResponse(answer.values, answer.envelope);
    } catch (e) {
      self.log('error', 'logic data tunnel: answer handler threw:', e);
    }
  };
  if (this.currentTunnel) this.currentTunnel.open = false;
  this.currentTunnel = conversation;
  env.installTunnel(handler);
  env.send(uid, '');
  env.send(uid, LogicChannel.tunnelRequest(o.plugin, o.parameters, env.now ? env.now() : new Date()));
  var ms = o.timeout === true ? LogicChannel.TIMEOUT : Number(o.timeout);
  if (ms > 0) {
    conversation.timer = this.timer(ms, function () {
      if (!conversation.open) return;
      conversation.close();
      if (typeof o.onTimeout === 'function') o.onTimeout();
      else env.alert(self.noAnswer(o.timeoutText));
    });
  }
  return conversation;
};

LogicChannel.prototype.quantum = function (command, onReply) {
  if (!this.ready()) return false;
  var self = this;
  this.env.installFeedback(function (text) {
    var reply;
    try {
      reply = LogicChannel.quantumReply(text);
    } catch (e) {
      self.log('warn', 'quantum reply not readable:', e.message);
      return;
    }
    if (typeof onReply === 'function') onReply(reply);
  });
  this.env.quantum(typeof command === 'string' ? command : JSON.stringify(command));
  return true;
};

LogicChannel.prototype.broadcast = function (emitter, command, onAnswer) {
  if (!this.env.connected()) return false;
  var name = String(emitter);
  this.env.message(name + '||' + String(command) + '|', function (text) {
    var fields = String(text).split('|');
    if (fields[0] !== name) return;
    // the data is the rest of the text, less the closing bar
    var data = fields.slice(3).join('|').replace(/\|$/, '');
    if (typeof onAnswer === 'function') onAnswer(fields[2], data, fields);
  });
  return true;
};
