// "Configure" of the HYKON recorder and Dahua IVS sections: asks the server's plugin for the device's
// configuration ({components, rules}) and turns it into components by name path. The answers carry
// their payload as the Base64 `parameters`; they are outside text: names go in as values, only
// embedded types are built and keys that reach a prototype are dropped.
var GatewayCameras = {
  KINDS: {
    hykon: { plugin: 'Hykon', area: 'hykon', rules: 'hykon-rules' },
    dahua: { plugin: 'DahuaIvs', area: 'dahua', rules: 'dahua-rules', timestamp: '04/09/2020 00:16:08' }
  },
  TRIGGER: /:(motion|smartMotion|human|intrusion|lineCross)$/,
  RULE_KEYS: ['id', 'name', 'channel'],
  OWN: ['nodes', 'UId', 'UUID', 'parentUId', 'parentUid'],
  MASTER: 'IVS DAHUA',
  panel: undefined,
  last: undefined,         // the Dahua master group of the last build, for "Go to component"

  tools: function () { return (GatewayCameras.panel && GatewayCameras.panel.env.tools) || {}; },
  text: function (v) { return v === undefined || v === null ? '' : String(v); },
  isObject: function (v) { return !!v && typeof v === 'object' && !Array.isArray(v); },

  bind: function (panel, $c) {
    GatewayCameras.panel = panel;
    $c.find('[zel-gw-role="cam-configure"]').on('click' + GatewayPanel.NS, function () {
      var n = panel.node;
      if (n && GatewayCameras.KINDS[n.data.getProtocol()]) GatewayCameras.configure(n);
    });
  },

  refresh: function () {},

  destroy: function () { GatewayCameras.panel = undefined; },

  // ---- the exchange ---------------------------------------------------------------------------

  // Sends "getConfiguration" for the gateway node; false when nothing went out.
  configure: function (node) {
    var tools = GatewayCameras.tools(), kind = GatewayCameras.KINDS[node.data.getProtocol()];
    if (!kind || !tools.channel) return false;
    var panel = GatewayCameras.panel;
    return !!tools.channel.talk({
      plugin: kind.plugin, command: 'getConfiguration', encoded: LogicChannel.base64(String(node.data.UId)),
      timestamp: kind.timestamp || new Date().toISOString(), bare: true, createReply: null,
      onCreate: function () {}, onLog: function () {},
      onAnswer: function (command, m, envelope) { GatewayCameras.answer(panel, node, kind, command, envelope); }
    });
  },

  // The decoded `parameters` of an answer: a text, or the value of its JSON.
  payload: function (envelope) {
    var text = LogicChannel.unbase64(envelope.parameters);
    try { return JSON.parse(text); } catch (e) { return text; }
  },

  answer: function (panel, node, kind, command, envelope) {
    if (typeof envelope.parameters !== 'string') return;
    var tools = panel.env.tools || {}, hykon = kind.area === 'hykon';
    var payload;
    try {
      payload = GatewayCameras.payload(envelope);
    } catch (e) {
      panel.log('warn', kind.plugin + ': answer not readable: ' + e.message);
      return;
    }
    if (command === 'state') {
      if (payload === 'not_connected') {
        GatewayCameras.ask(tools, hykon
          ? _D('HYKON NVR not reachable: check address, user and password, and that the gateway is saved to the server.')
          : _D('Error on create Dahua components: camera not connected'), _D('Retry'), _D('Cancel'))
          .then(function (retry) { if (retry) GatewayCameras.configure(node); });
      } else if (!hykon && payload === 'success') {
        GatewayCameras.created(tools, _D('Dahua components created.'), GatewayCameras.last);
      } else if (!hykon) {
        GatewayCameras.alert(tools, _D('Error on create Dahua components: no components created'));
      }
      return;
    }
    if (command !== 'setConfiguration') return;
    try {
      var config = GatewayCameras.isObject(payload) ? payload : {};
      if (hykon) {
        var done = GatewayCameras.buildHykon(panel, node, config);
        GatewayCameras.changed(panel);
        GatewayCameras.created(tools, done.added ? _D('HYKON components created') + ': ' + done.added
          : _D('HYKON components are already up to date.'), done.root);
      } else {
        GatewayCameras.last = GatewayCameras.buildDahua(panel, node, config).root;
        GatewayCameras.changed(panel);
      }
    } catch (e) {
      GatewayCameras.changed(panel);
      if (hykon) GatewayCameras.alert(tools, _D('Error on create HYKON components') + '\n' + GatewayCameras.text(e && e.message ? e.message : e));
      else panel.log('error', 'Error on create Dahua components: ' + (e && e.message ? e.message : e));
    }
  },

  // The tree shows what was built.
  changed: function (panel) {
    if (panel.env.publish) panel.env.publish(Topics.VIEW_COMPONENTS_DEPENDENCIES, []);
  },

  alert: function (tools, text) {
    if (typeof tools.alert === 'function') tools.alert(text);
  },

  // A question with two buttons: a promise of true for the first.
  ask: function (tools, text, ok, cancel) {
    if (typeof tools.ask === 'function') return Promise.resolve(tools.ask(text, ok, cancel));
    return typeof tools.confirm === 'function' ? Promise.resolve(tools.confirm(text)) : Promise.resolve(false);
  },

  // The report, with "Go to component" to the root group.
  created: function (tools, text, root) {
    GatewayCameras.ask(tools, text, _D('Go to component'), _D('Close')).then(function (go) {
      if (go && root && root.tParent && typeof tools.reveal === 'function') tools.reveal(root);
    });
  },

  // ---- building -------------------------------------------------------------------------------

  // A component description of the answer: without the builder's and the prototype's keys.
  spec: function (n) {
    var out = {};
    Object.keys(n).forEach(function (k) {
      if (GatewayCameras.OWN.indexOf(k) >= 0 || LogicChannel.UNSAFE.indexOf(k) >= 0) return;
      out[k] = n[k];
    });
    return out;
  },

  // "lineCross" -> "Line Cross": split before each capital, every word capitalised.
  keyName: function (key) {
    return String(key).replace(/([A-Z])/g, ' $1').split(/\s+/).filter(Boolean)
      .map(function (w) { return w.charAt(0).toUpperCase() + w.slice(1); }).join(' ');
  },

  // The keys of a rule that describe its components.
  ruleParts: function (rule) {
    return Object.keys(rule).filter(function (k) {
      return GatewayCameras.RULE_KEYS.indexOf(k) < 0 && LogicChannel.UNSAFE.indexOf(k) < 0 && GatewayCameras.isObject(rule[k]);
    });
  },

  rules: function (config) {
    return (Array.isArray(config.rules) ? config.rules : []).filter(GatewayCameras.isObject);
  },

  components: function (config) {
    return (Array.isArray(config.components) ? config.components : []).filter(GatewayCameras.isObject);
  },

  // The builder of one run: `at(spec, parent, path, fill)` answers the node at `path`, adding it under
  // `parent` through addComponent when there is none (counted); `fill` gives an existing one the
  // spec again. Only embedded types are built.
  builder: function (panel) {
    var app = panel.env.app, m = panel.env.model(), tools = panel.env.tools || {};
    var b = { added: 0 };
    b.at = function (spec, parent, path, fill) {
      var names = path.map(GatewayCameras.text);
      var found = m.getComponentByPath(names);
      if (found && !fill) return found;
      if (typeof tools.embedded === 'function' && !tools.embedded(spec.type)) {
        panel.log('warn', 'gateway tool: component type not built: ' + GatewayCameras.text(spec.type));
        return undefined;
      }
      var data = Object.assign({}, spec, { name: names[names.length - 1] });
      // an existing one keeps its parameters under the given ones
      var node = found ? app.addComponent(data, parent, false, names, undefined, true, found) : app.addComponent(data, parent, false, names);
      if (!node) return undefined;
      if (node.data.getParamVal('name') !== data.name) node.data.setParamVal('name', data.name);
      if (!found) b.added++;
      return node;
    };
    return b;
  },

  set: function (node, key, value) {
    if (node.data.setParamVal(key, value) !== 0) node.data.addParamVal(key, value);
  },

  // The rule entries of the rules component: an entry of this gateway and rule id takes the rule's
  // name and channel, a new rule gets a fresh entry.
  mergeRules: function (node, key, rules, gatewayUId) {
    var v = node.data.getParamVal(key), list;
    try { list = typeof v === 'string' ? JSON.parse(v) : v; } catch (e) { list = []; }
    list = (Array.isArray(list) ? list : []).slice();
    rules.forEach(function (r) {
      var id = GatewayCameras.text(r.id);
      var entry = list.filter(function (e) {
        return GatewayCameras.isObject(e) && GatewayCameras.text(e.gatewayUId) === gatewayUId && GatewayCameras.text(e.ruleId) === id;
      })[0];
      if (entry) {
        entry.rule = GatewayCameras.text(r.name);
        entry.channel = r.channel;
      } else {
        list.push({ rule: GatewayCameras.text(r.name), channel: r.channel, ruleId: id, gatewayUId: gatewayUId, actions: [],
          when: { componentId: 'None', condition: 'always', value: '' } });
      }
    });
    GatewayCameras.set(node, key, list);
  },

  // One group per rule under `parent`, holding a component per part of the rule.
  ruleGroups: function (b, rules, parent, path, area, gatewayUId, gateway) {
    rules.forEach(function (r) {
      var name = GatewayCameras.text(r.name), extra = {};
      extra[area + '/id'] = gatewayUId;
      extra[area + '/ruleId'] = GatewayCameras.text(r.id);
      var g = b.at(Object.assign({ type: 'group' }, extra), parent, path.concat([name]), area === 'dahua');
      if (!g) return;
      GatewayCameras.ruleParts(r).forEach(function (k) {
        var s = GatewayCameras.spec(r[k]);
        if (typeof s.type !== 'string') return;
        var part = Object.assign({ gateway: gateway }, s, extra);
        b.at(part, g, path.concat([name, GatewayCameras.keyName(k)]), area === 'dahua');
      });
    });
  },

  buildHykon: function (panel, node, config) {
    var gw = node.data, uid = String(gw.UId), gwName = GatewayCameras.text(gw.getName());
    var m = panel.env.model(), b = GatewayCameras.builder(panel), root = m.getComponentsRoot();
    var top = b.at({ type: 'group' }, root, ['HYKON NVR']);
    if (!top) throw new Error(_D('Components could not be created'));
    var path = ['HYKON NVR', gwName];
    var group = b.at({ type: 'group', 'hykon/id': uid }, top, path);
    if (!group) throw new Error(_D('Components could not be created'));
    var list = GatewayCameras.components(config), cameras = [], cams;
    list.forEach(function (c) {
      var s = Object.assign({ gateway: uid }, GatewayCameras.spec(c));
      if (typeof s.type !== 'string') return;
      if (s.type === 'ipcamera') {
        cams = cams || b.at({ type: 'group' }, group, path.concat(['Cameras']));
        var cam = cams ? b.at(s, cams, path.concat(['Cameras', GatewayCameras.text(s.name)])) : undefined;
        if (cam) cameras.push(String(cam.data.UId));
      } else {
        b.at(s, group, path.concat([GatewayCameras.text(s.name)]));
      }
    });
    var rules = GatewayCameras.rules(config);
    if (rules.length) {
      var events = b.at({ type: 'group' }, group, path.concat(['Events']));
      if (events) GatewayCameras.ruleGroups(b, rules, events, path.concat(['Events']), 'hykon', uid, uid);
    }
    var vv = b.at({ type: 'ipcameraevents', gateway: uid, 'hykon/eventTitle': gwName, 'hykon/eventBody': _D('Camera event'),
      'hykon/triggers': rules.map(function (r) { return GatewayCameras.text(r.id); }).filter(function (id) { return GatewayCameras.TRIGGER.test(id); }),
      'hykon/cameras': cameras.slice(0, 4), 'hykon-actions': [{ text: '1', id: '1' }, { text: '0', id: '0' }] },
    group, path.concat(['Video verification']));
    if (vv) GatewayCameras.mergeRules(vv, 'hykon-rules', rules, uid);
    return { root: top, added: b.added };
  },

  // A name not yet taken among `parent`'s groups: `base`, else `base` and the count of groups so named.
  numbered: function (parent, base, exact) {
    var n = parent.children.filter(function (c) {
      var name = GatewayCameras.text(c.data.getParamVal('name'));
      if (c.data.getType() !== 'group') return false;
      return exact ? name === base || new RegExp('^' + base.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + ' \\d+$').test(name)
        : name.indexOf(base) === 0;
    }).length;
    return n ? base + ' ' + n : base;
  },

  buildDahua: function (panel, node, config) {
    var gw = node.data, uid = String(gw.UId), m = panel.env.model(), b = GatewayCameras.builder(panel);
    var root = m.getComponentsRoot(), first = m.getGatewaysByProtocol('dahua')[0];
    var masterName = GatewayCameras.numbered(root, GatewayCameras.MASTER, true);
    var master = b.at({ type: 'group', 'dahua/id': uid }, root, [masterName], true);
    if (!master) throw new Error(_D('Components could not be created'));
    var rulesNode = b.at({ type: 'dahua', gateway: first ? String(first.data.UId) : uid, 'dahua/id': uid }, master, [masterName, 'IVS Dahua'], true);
    var gwName = GatewayCameras.numbered(master, GatewayCameras.text(gw.getName()), false);
    var path = [masterName, gwName];
    var group = b.at({ type: 'group', 'dahua/id': uid }, master, path, true);
    if (!group) throw new Error(_D('Components could not be created'));
    // components in answer order; one naming a parent goes under it once the parent is built
    var list = GatewayCameras.components(config), byUid = Object.create(null), made = Object.create(null);
    list.forEach(function (c) { if (c.UId !== undefined && c.UId !== null) byUid[String(c.UId)] = c; });
    var build = function (c, depth) {
      var key = c.UId !== undefined && c.UId !== null ? String(c.UId) : undefined;
      if (key !== undefined && made[key]) return made[key];
      var under = group, at = path;
      var p = c.parentUId !== undefined && c.parentUId !== null ? String(c.parentUId) : undefined;
      if (p !== undefined && byUid[p] && byUid[p] !== c && depth < list.length) {
        var pn = build(byUid[p], depth + 1);
        if (pn) { under = pn.node; at = pn.path; }
      }
      var s = Object.assign({ gateway: uid }, GatewayCameras.spec(c), { 'dahua/id': uid });
      if (typeof s.type !== 'string') return undefined;
      var names = at.concat([GatewayCameras.text(s.name)]);
      var n = b.at(s, under, names, true);
      var out = n ? { node: n, path: names } : undefined;
      if (key !== undefined) made[key] = out;
      return out;
    };
    list.forEach(function (c) { build(c, 0); });
    var rules = GatewayCameras.rules(config);
    GatewayCameras.ruleGroups(b, rules, group, path, 'dahua', uid, uid);
    if (rulesNode) GatewayCameras.mergeRules(rulesNode, 'dahua-rules', rules, uid);
    return { root: master, added: b.added };
  }
};
