// The BroadLink infrared blaster of a broadlinkir gateway: discover devices, learn, list, rename, test
// and delete codes through the server's BroadLink plugin. The server holds the codes; the gateway keeps
// a mirror of them (`broadlinkir/codes`, [{name, code}]) so a replaced device can get them back.
// Answers are outside text and go into the panel as text. State lives for the page.
var GatewayBroadLink = {
  PLUGIN: 'BroadLink_Manager',
  NO_REPLY: 8000,
  NO_REPLY_DISCOVER: 12000,
  NAME_MAX: 64,
  CREATE_WAIT: 60000,
  panel: undefined,
  creation: undefined,    // the running component creation
  last: undefined,        // the last (session, seq) handled
  client: undefined,      // this page's id for the plugin
  pending: { rename: undefined, del: undefined },
  timer: undefined,
  learning: false,
  channel: undefined,

  translate: function (text) { return GatewayBroadLink.panel ? GatewayBroadLink.panel.t(text) : text; },
  tools: function () { return (GatewayBroadLink.panel && GatewayBroadLink.panel.env.tools) || {}; },
  node: function () {
    var p = GatewayBroadLink.panel;
    return p && p.node && p.node.data.getProtocol() === 'broadlinkir' ? p.node : undefined;
  },
  value: function (key) {
    var n = GatewayBroadLink.node(), v = n ? n.data.getParamVal(key) : undefined;
    return v === undefined || v === null ? '' : String(v).trim();
  },
  $s: function () { return GatewayBroadLink.panel.$container().find('.protocols[zel-manager-protocol="broadlinkir"]'); },
  $role: function (role) { return GatewayBroadLink.$s().find('[zel-gw-role="' + role + '"]'); },

  // 8 base-36 characters from the page's random source.
  clientId: function (random) {
    var bytes = random(8), out = '';
    for (var i = 0; i < 8; i++) out += (bytes[i] % 36).toString(36);
    return out;
  },

  // The mirrored codes of the gateway: a list of {name, code}.
  mirror: function () {
    var list;
    try { list = JSON.parse(GatewayBroadLink.value('broadlinkir/codes') || '[]'); } catch (e) { list = []; }
    return (Array.isArray(list) ? list : []).filter(function (c) { return c && typeof c === 'object' && c.name !== undefined; })
      .map(function (c) { return { name: String(c.name), code: c.code === undefined || c.code === null ? '' : String(c.code) }; });
  },

  store: function (key, value) { GatewayBroadLink.panel.setParameter(key, value); },

  args: function (extra) {
    var n = GatewayBroadLink.node();
    var a = { gateway: String(n.data.UId), ip: GatewayBroadLink.value('broadlinkir/ip'), mac: GatewayBroadLink.value('broadlinkir/mac'),
      gatewayName: GatewayBroadLink.value('broadlinkir/name') || String(n.data.getName() || ''), client: GatewayBroadLink.client };
    Object.keys(extra || {}).forEach(function (k) { a[k] = extra[k]; });
    return a;
  },

  message: function (text, error) {
    if (!GatewayBroadLink.panel) return;
    GatewayBroadLink.$role('bl-message').text(text || '').toggleClass('gw-bl-error', !!error);
  },

  stopTimer: function () {
    var tools = GatewayBroadLink.tools();
    if (GatewayBroadLink.timer !== undefined) (tools.clearTimeout || clearTimeout)(GatewayBroadLink.timer);
    GatewayBroadLink.timer = undefined;
  },

  // Sends a command; `quiet` calls tell nobody about a missing connection and start no timer.
  send: function (cmd, extra, quiet) {
    var n = GatewayBroadLink.node(), tools = GatewayBroadLink.tools();
    if (!n || !tools.channel) return false;
    if (quiet && !(tools.connected && tools.connected())) return false;
    if (cmd !== 'discover' && cmd !== 'learn_cancel' && !GatewayBroadLink.value('broadlinkir/ip')) {
      if (!quiet) GatewayBroadLink.message(_D('Set the IP address of the BroadLink device first (or use Discover).'), true);
      return false;
    }
    var talk = tools.channel.talk({ plugin: GatewayBroadLink.PLUGIN, cmd: cmd, args: GatewayBroadLink.args(extra),
      createReply: null, onCreate: function () {}, onLog: function () {}, onAnswer: GatewayBroadLink.answer });
    if (!talk) return false;
    if (!quiet) {
      GatewayBroadLink.stopTimer();
      GatewayBroadLink.timer = (tools.setTimeout || setTimeout)(function () {
        GatewayBroadLink.timer = undefined;
        GatewayBroadLink.pending = { rename: undefined, del: undefined };
        GatewayBroadLink.message(_D('Vantrel did not answer: it may be restarting (e.g. after a project upload). Try again in a few seconds.'), true);
      }, cmd === 'discover' ? GatewayBroadLink.NO_REPLY_DISCOVER : GatewayBroadLink.NO_REPLY);
    }
    return true;
  },

  ack: function (seq) {
    GatewayBroadLink.channel.write(LogicChannel.request(GatewayBroadLink.PLUGIN, 'ack', GatewayBroadLink.args({ seq: seq })));
  },

  answer: function (command, m, envelope) {
    var seq = envelope.seq !== undefined ? envelope.seq : m.seq;
    var session = envelope.session !== undefined ? envelope.session : m.session;
    if (seq === undefined || seq === null) {
      GatewayBroadLink.channel.write('');
    } else {
      GatewayBroadLink.ack(seq);
      var pair = String(session) + '/' + String(seq);
      if (GatewayBroadLink.last === pair) return;
      GatewayBroadLink.last = pair;
    }
    GatewayBroadLink.stopTimer();
    if (GatewayBroadLink.creating(command, m, envelope)) return;
    if (!GatewayBroadLink.node()) return;
    var failed = m.success === false || (m.error !== undefined && m.error !== null && m.error !== '');
    switch (command) {
      case 'discover': GatewayBroadLink.devices(m); break;
      case 'learn': GatewayBroadLink.learned(m, failed); break;
      case 'learn_cancel': GatewayBroadLink.learnEnd(); GatewayBroadLink.message(''); break;
      case 'send':
        if (failed) GatewayBroadLink.message(String(m.error || _D('Send failed')), true);
        else GatewayBroadLink.message(_D('Sent') + ' ' + String(m.name === undefined ? '' : m.name));
        break;
      case 'list': case 'rename': case 'delete': case 'import':
        if (failed) { GatewayBroadLink.message(String(m.error || ''), true); GatewayBroadLink.showCodes(); break; }
        GatewayBroadLink.codes(command, m);
        break;
      default:
        if (failed) GatewayBroadLink.message(String(m.error), true);
    }
  },

  // A code list from the server: confirms a pending rename or delete, restores a replaced device.
  codes: function (command, m) {
    if (!Array.isArray(m.codes)) { GatewayBroadLink.showCodes(); return; }
    var list = m.codes.filter(function (c) { return c && typeof c === 'object' && c.name !== undefined; })
      .map(function (c) { return { name: String(c.name), code: c.code === undefined || c.code === null ? '' : String(c.code) }; });
    var mirrored = GatewayBroadLink.mirror();
    if (command === 'list' && !list.length && mirrored.length) {
      GatewayBroadLink.send('import', { codes: mirrored }, true);
      GatewayBroadLink.showCodes();
      return;
    }
    var names = list.map(function (c) { return c.name; });
    var p = GatewayBroadLink.pending;
    if (p.del !== undefined && names.indexOf(p.del) < 0) { GatewayBroadLink.scenarios(p.del, undefined); p.del = undefined; }
    if (p.rename && names.indexOf(p.rename.newName) >= 0 && names.indexOf(p.rename.name) < 0) {
      GatewayBroadLink.scenarios(p.rename.name, p.rename.newName);
      p.rename = undefined;
    }
    GatewayBroadLink.store('broadlinkir/codes', JSON.stringify(list));
    GatewayBroadLink.showCodes();
  },

  // The scenarios of this gateway bound to a code: renamed, or removed when `newName` is undefined.
  scenarios: function (name, newName) {
    var n = GatewayBroadLink.node(), panel = GatewayBroadLink.panel, m = panel.env.model(), found = [];
    m.getComponentsRoot().walk(function (c) {
      if (!c.data || typeof c.data.getParamVal !== 'function' || c.data.getParamVal('broadlinkir/code') !== name) return;
      var g = c.data.getParamVal('gateway');
      if (g !== n && !(g && g.data === n.data) && String(g) !== String(n.data.UId)) return;
      found.push(c);
    });
    found.forEach(function (c) {
      if (newName === undefined) {
        if (panel.env.app && typeof panel.env.app.removeComponent === 'function') panel.env.app.removeComponent(c);
        return;
      }
      [['name', newName], ['broadlinkir/code', newName]].forEach(function (kv) {
        if (c.data.setParamVal(kv[0], kv[1]) !== 0) c.data.addParamVal(kv[0], kv[1]);
      });
    });
  },

  devices: function (m) {
    var $box = GatewayBroadLink.$role('bl-devices').empty();
    var list = Array.isArray(m.devices) ? m.devices.filter(function (d) { return d && typeof d === 'object'; }) : [];
    if (!list.length) {
      $('<div class="gw-bl-empty">').text(m.note ? String(m.note) : _D('No device found')).appendTo($box);
      return;
    }
    var text = function (v) { return v === undefined || v === null ? '' : String(v); };
    var $t = $('<table class="gw-bl-table">').appendTo($box);
    var $h = $('<tr>').appendTo($('<thead>').appendTo($t));
    ['IP', 'MAC', 'Model', ''].forEach(function (h) { $('<th>').text(h ? GatewayBroadLink.translate(h) : '').appendTo($h); });
    var $b = $('<tbody>').appendTo($t), own = GatewayBroadLink.value('broadlinkir/mac').toLowerCase();
    list.forEach(function (d) {
      var $r = $('<tr>').appendTo($b).toggleClass('gw-bl-own', own !== '' && text(d.mac).toLowerCase() === own);
      $('<td>').text(text(d.ip)).appendTo($r);
      $('<td>').text(text(d.mac)).appendTo($r);
      $('<td>').text(text(d.model)).attr('title', text(d.name)).appendTo($r);
      $('<button type="button" class="gw-button">').text(_D('Use')).on('click' + GatewayPanel.NS, function () {
        GatewayBroadLink.use(d);
      }).appendTo($('<td>').appendTo($r));
    });
  },

  use: function (d) {
    var panel = GatewayBroadLink.panel;
    var pairs = [['broadlinkir/ip', d.ip], ['broadlinkir/mac', d.mac]];
    if (!GatewayBroadLink.value('broadlinkir/name') && d.name) pairs.push(['broadlinkir/name', d.name]);
    pairs.forEach(function (kv) {
      var v = kv[1] === undefined || kv[1] === null ? '' : String(kv[1]);
      GatewayBroadLink.store(kv[0], v);
      panel.$container().find('[zel-manager-id="' + kv[0] + '"]').val(v);
    });
    GatewayBroadLink.devices({ devices: [d] });
  },

  learnEnd: function () {
    GatewayBroadLink.learning = false;
    GatewayBroadLink.$role('bl-cancel').prop('hidden', true);
  },

  learned: function (m, failed) {
    var name = m.name === undefined || m.name === null ? '' : String(m.name);
    if (!failed && m.stage === 'waiting') {
      GatewayBroadLink.learning = true;
      GatewayBroadLink.$role('bl-cancel').prop('hidden', false);
      var secs = Number(m.timeout) > 0 ? ' (' + Number(m.timeout) + ' s)' : '';
      GatewayBroadLink.message(_D('Point the remote at the BroadLink and press the button') + secs + ': ' + name);
      return;
    }
    GatewayBroadLink.learnEnd();
    if (failed) {
      GatewayBroadLink.message(m.error ? String(m.error) : _D('Learning failed'), true);
    } else {
      GatewayBroadLink.message(_D('Learned') + ' ' + name + '. ' + _D('Type the next name and press Learn again.'));
      GatewayBroadLink.$role('bl-name').val('').trigger('focus');
    }
    if (Array.isArray(m.codes)) GatewayBroadLink.codes('learn', m);
  },

  learn: function () {
    var name = String(GatewayBroadLink.$role('bl-name').val() || '').trim().slice(0, GatewayBroadLink.NAME_MAX);
    if (!name) return false;
    return GatewayBroadLink.send('learn', { name: name });
  },

  showCodes: function () {
    var $box = GatewayBroadLink.$role('bl-codes').empty(), list = GatewayBroadLink.mirror();
    if (!list.length) { $('<div class="gw-bl-empty">').text(_D('No IR code learned yet')).appendTo($box); return; }
    var ns = GatewayPanel.NS;
    list.forEach(function (c) {
      var $r = $('<div class="gw-bl-code">').appendTo($box);
      var $name = $('<input type="text" class="gw-bl-code-name">').attr('maxlength', GatewayBroadLink.NAME_MAX).val(c.name).appendTo($r);
      $name.on('keydown' + ns, function (e) {
        if (e.key === 'Escape') { $name.val(c.name); return; }
        if (e.key !== 'Enter') return;
        var to = String($name.val() || '').trim();
        if (!to || to === c.name) { $name.val(c.name); return; }
        GatewayBroadLink.pending.rename = { name: c.name, newName: to };
        GatewayBroadLink.send('rename', { name: c.name, newName: to });
      });
      $('<button type="button" class="gw-button gw-bl-test">').attr('title', _D('Test')).text('\u25B6')
        .on('click' + ns, function () { GatewayBroadLink.send('send', { name: c.name }); }).appendTo($r);
      $('<button type="button" class="gw-button gw-bl-delete">').attr('title', _D('Delete')).text('\u00D7')
        .on('click' + ns, function () { GatewayBroadLink.remove(c.name); }).appendTo($r);
    });
  },

  remove: function (name) {
    var tools = GatewayBroadLink.tools();
    var ask = tools.confirm ? tools.confirm(_D('Delete') + ' "' + name + '"?') : Promise.resolve(true);
    return Promise.resolve(ask).then(function (ok) {
      if (ok === false) return false;
      GatewayBroadLink.pending.del = name;
      return GatewayBroadLink.send('delete', { name: name });
    }, function () { return false; });
  },

  // ---- Create Components: the server's tree of groups and scenarios, synchronised by keys ----

  loader: function () { var l = GatewayBroadLink.tools().loader; return typeof l === 'function' ? l() : l; },

  startCreation: function () {
    var n = GatewayBroadLink.node(), panel = GatewayBroadLink.panel;
    if (!n || GatewayBroadLink.creation) return false;
    if (panel.env.app && typeof panel.env.app.selectGateway === 'function') panel.env.app.selectGateway(n);
    if (!GatewayBroadLink.send('create_components', {})) return false;
    GatewayBroadLink.stopTimer();
    var c = GatewayBroadLink.creation = { node: n, received: Object.create(null), touched: [], started: false,
      counts: { added: 0, renamed: 0, removed: 0 }, timer: undefined, cancelled: false };
    var loader = GatewayBroadLink.loader();
    if (loader && loader.show) loader.show(function () { c.cancelled = true; GatewayBroadLink.endCreation(c); });
    GatewayBroadLink.creationTimer(c);
    return true;
  },

  creationTimer: function (c) {
    var tools = GatewayBroadLink.tools();
    if (c.timer !== undefined) (tools.clearTimeout || clearTimeout)(c.timer);
    c.timer = (tools.setTimeout || setTimeout)(function () {
      c.timer = undefined;
      GatewayBroadLink.endCreation(c);
      GatewayBroadLink.tell(_D('No response from Vantrel\'s BroadLink plugin. Verify that Vantrel is up to date and running, then try again.'));
    }, GatewayBroadLink.CREATE_WAIT);
  },

  endCreation: function (c) {
    var tools = GatewayBroadLink.tools();
    if (c.timer !== undefined) (tools.clearTimeout || clearTimeout)(c.timer);
    c.timer = undefined;
    if (GatewayBroadLink.creation !== c) return;
    GatewayBroadLink.creation = undefined;
    var loader = GatewayBroadLink.loader();
    if (loader && loader.hide) loader.hide();
  },

  tell: function (text) {
    var tools = GatewayBroadLink.tools();
    if (tools.alert) tools.alert(text);
  },

  // Answers of a running creation; true when the answer was one of them.
  creating: function (command, m, envelope) {
    var c = GatewayBroadLink.creation;
    var unknownError = !!(c && m.error) && ['discover', 'learn', 'learn_cancel', 'list', 'rename', 'delete', 'import', 'send'].indexOf(command) < 0;
    if (['log', 'create_component', 'done', 'error'].indexOf(command) < 0 && !unknownError) return false;
    var client = envelope.client !== undefined ? envelope.client : m.client;
    if (command !== 'log' && client !== undefined && client !== null && String(client) !== GatewayBroadLink.client) return true;
    if (!c || c.cancelled) return true;
    GatewayBroadLink.creationTimer(c);
    try {
      if (command === 'log') {
        var text = m.message === undefined || m.message === null ? '' : String(m.message);
        var pr = typeof GatewayRequests === 'function' ? GatewayRequests.progress(text) : undefined;
        var loader = GatewayBroadLink.loader();
        if (loader && loader.progress) loader.progress(pr ? pr.percent : undefined, text);
      } else if (command === 'create_component') {
        GatewayBroadLink.applyPart(c, m);
      } else if (command === 'done') {
        GatewayBroadLink.finish(c, m);
      } else {
        GatewayBroadLink.endCreation(c);
        var e = m.message || m.error;
        GatewayBroadLink.tell(e ? String(e) : _D('BroadLink component creation failed'));
      }
    } catch (err) {
      GatewayBroadLink.endCreation(c);
      GatewayBroadLink.tell(_D('BroadLink component creation failed') + ': ' + String(err && err.message ? err.message : err));
    }
    return true;
  },

  onGateway: function (comp, gw) {
    var g = comp.data.getParamVal('gateway');
    return g === gw || !!(g && g.data === gw.data) || String(g) === String(gw.data.UId);
  },

  // At the first part: this gateway's scenarios by key, and its groups by key.
  collect: function (c) {
    var m = GatewayBroadLink.panel.env.model(), gw = c.node;
    var mac = String(gw.data.getParamVal('broadlinkir/mac') || '').trim().toLowerCase();
    c.mac = mac;
    c.leaves = []; c.leafByKey = Object.create(null); c.groupByKey = Object.create(null);
    m.getComponentsRoot().walk(function (n) {
      if (!n.data || typeof n.data.getParamVal !== 'function') return;
      var key = n.data.getParamVal('broadlinkir/key'), code = n.data.getParamVal('broadlinkir/code');
      if (code !== undefined && code !== null && code !== '' && GatewayBroadLink.onGateway(n, gw)) {
        c.leaves.push(n);
        if (key) c.leafByKey[String(key)] = n;
      } else if (n.data.type === 'group' && mac && key && String(key).toLowerCase().indexOf(mac) === 0) {
        c.groupByKey[String(key).toLowerCase()] = n;
      }
    });
    c.started = true;
  },

  fill: function (node, spec, keepName) {
    Object.keys(spec).forEach(function (k) {
      if (k === 'type' || k === 'UId' || k === 'UUID' || k === 'nodes' || (keepName && k === 'name') || LogicChannel.UNSAFE.indexOf(k) >= 0) return;
      if (node.data.setParamVal(k, spec[k]) !== 0) node.data.addParamVal(k, spec[k]);
    });
  },

  add: function (spec, parent) {
    var app = GatewayBroadLink.panel.env.app, clean = LogicChannel.spec(spec), embedded = GatewayBroadLink.tools().embedded;
    if (typeof embedded === 'function' && !embedded(clean.type)) return undefined;
    return app && typeof app.addComponent === 'function' ? app.addComponent(clean, parent) : undefined;
  },

  // The group where most of a node's known scenarios already sit.
  vote: function (c, n) {
    var votes = new Map(), best, most = 0;
    (function walk(list) {
      (Array.isArray(list) ? list : []).forEach(function (x) {
        if (!x || typeof x !== 'object') return;
        if (x.type === 'group') { walk(x.nodes); return; }
        var leaf = x['broadlinkir/key'] ? c.leafByKey[String(x['broadlinkir/key'])] : undefined;
        if (leaf && leaf.tParent) votes.set(leaf.tParent, (votes.get(leaf.tParent) || 0) + 1);
      });
    })(n.nodes);
    votes.forEach(function (count, g) { if (count > most) { most = count; best = g; } });
    return best;
  },

  applyNodes: function (c, nodes, parent, parentKey, top) {
    (Array.isArray(nodes) ? nodes : []).forEach(function (n) {
      if (!n || typeof n !== 'object' || Array.isArray(n)) return;
      var name = n.name === undefined || n.name === null ? '' : String(n.name);
      var named = function (x) { return x.data && x.data.getParamVal('name') === name; };
      if (n.type === 'group') {
        var key = top ? c.mac : parentKey ? parentKey + '/' + name : '';
        var g = (key && c.groupByKey[key.toLowerCase()]) || GatewayBroadLink.vote(c, n);
        if (!g && !key) g = parent.children.filter(function (x) { return named(x) && x.data.type === 'group'; })[0];
        if (g) GatewayBroadLink.fill(g, n, true);
        else g = GatewayBroadLink.add(n, parent);
        if (!g) return;
        if (key) { GatewayBroadLink.fill(g, { 'broadlinkir/key': key }); c.groupByKey[key.toLowerCase()] = g; }
        GatewayBroadLink.applyNodes(c, n.nodes, g, key, false);
        return;
      }
      var lk = n['broadlinkir/key'] ? String(n['broadlinkir/key']) : '';
      var leaf = lk ? c.leafByKey[lk] : parent.children.filter(named)[0];
      if (leaf) {
        if (leaf.data.getParamVal('name') !== name && c.touched.indexOf(leaf) < 0) c.counts.renamed++;
        GatewayBroadLink.fill(leaf, n, false);
      } else {
        leaf = GatewayBroadLink.add(n, parent);
        if (!leaf) return;
        if (name !== '') leaf.data.setParamVal('name', name);
        c.counts.added++;
        if (lk) c.leafByKey[lk] = leaf;
      }
      if (c.touched.indexOf(leaf) < 0) c.touched.push(leaf);
    });
  },

  applyPart: function (c, m) {
    if (!c.started) GatewayBroadLink.collect(c);
    GatewayBroadLink.applyNodes(c, m.nodes, GatewayBroadLink.panel.env.model().getComponentsRoot(), '', true);
    if (m.part !== undefined && m.part !== null) c.received[Number(m.part)] = true;
  },

  // The end: with every part received, the scenarios no part touched go; the counts and the report show.
  finish: function (c, m) {
    GatewayBroadLink.endCreation(c);
    var parts = Number(m.parts) || 0, all = parts > 0 && c.started, app = GatewayBroadLink.panel.env.app;
    for (var i = 1; i <= parts; i++) if (!c.received[i]) all = false;
    if (all) {
      c.leaves.forEach(function (n) {
        if (c.touched.indexOf(n) >= 0) return;
        if (app && typeof app.removeComponent === 'function' && app.removeComponent(n)) c.counts.removed++;
      });
    }
    var said = [];
    [['added', _D('added')], ['renamed', _D('renamed')], ['removed', _D('removed')]].forEach(function (kv) {
      if (c.counts[kv[0]]) said.push(c.counts[kv[0]] + ' ' + kv[1]);
    });
    GatewayBroadLink.message(_D('Scenarios') + ': ' + (said.length ? said.join(', ') : _D('up to date')));
    var report = typeof GatewayRequests === 'function'
      ? GatewayRequests.prototype.report.call({ t: GatewayBroadLink.translate }, m, c.received) : '';
    if (report) {
      var tools = GatewayBroadLink.tools();
      if (tools.info) tools.info(report); else GatewayBroadLink.tell(report);
    }
  },

  bind: function (panel, $c) {
    GatewayBroadLink.panel = panel;
    var tools = panel.env.tools || {};
    GatewayBroadLink.channel = tools.channel;
    if (!GatewayBroadLink.client) {
      GatewayBroadLink.client = GatewayBroadLink.clientId(tools.random || function (n) { return window.crypto.getRandomValues(new Uint8Array(n)); });
    }
    var ns = GatewayPanel.NS, $s = $c.find('.protocols[zel-manager-protocol="broadlinkir"]');
    $s.find('[zel-gw-role="bl-discover"]').on('click' + ns, function () {
      if (!GatewayBroadLink.send('discover', {})) return;
      GatewayBroadLink.$role('bl-devices').empty().append($('<div class="gw-bl-empty">').text(_D('Searching...') + ' (5s)'));
    });
    $s.find('[zel-gw-role="bl-learn"]').on('click' + ns, GatewayBroadLink.learn);
    $s.find('[zel-gw-role="bl-name"]').on('keydown' + ns, function (e) { if (e.key === 'Enter') GatewayBroadLink.learn(); });
    $s.find('[zel-gw-role="bl-cancel"]').on('click' + ns, function () { GatewayBroadLink.send('learn_cancel', {}); });
    $s.find('[zel-gw-role="bl-create"]').on('click' + ns, function () { GatewayBroadLink.startCreation(); });
  },

  refresh: function () {
    if (!GatewayBroadLink.node()) return;
    GatewayBroadLink.$role('bl-devices').empty();
    GatewayBroadLink.message('');
    GatewayBroadLink.learnEnd();
    GatewayBroadLink.showCodes();
    if (GatewayBroadLink.value('broadlinkir/ip')) GatewayBroadLink.send('list', {}, true);
  },

  destroy: function () {
    GatewayBroadLink.stopTimer();
    GatewayBroadLink.panel = undefined;
  }
};
