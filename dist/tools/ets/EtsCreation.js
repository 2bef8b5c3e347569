// EtsCreation: turns the group tree of an ETS project into project components on the KNX gateway, or
// updates those of an earlier import of the same project, found by their import identities.
var EtsCreation = (function () {
  'use strict';

  var IDENTITIES = ['knx/id', 'knx/id-move', 'knx/id-stop', 'knx/id-composed'];
  // identities of joined RGB channels and of group-rule components, looked up as well
  var LOOKUP = IDENTITIES.concat(['knx/id-red', 'knx/id-green', 'knx/id-blue', 'knx/id-gen']);
  var SCRIPT_NAME = /^[A-Za-z0-9_-]+\.js$/;
  var SCRIPT_FOLDER = 'rules/scripts/';
  var POST_SCRIPT = 'custom_ets_components.js';
  var UP_DOWN = ['up/down', 'up / down', 'up-down', 'up down', 'Up/Down', 'UP/DOWN', 'UP / DOWN', 'su/ giù', 'su / giù', 'su/ giu', 'su / giu'];

  function str(v) { return v === undefined || v === null ? '' : String(v); }
  function app() { return window.application; }
  function model() { return window.zelManager; }
  function filled(v) { v = str(v).trim(); return v !== '' && v !== '//'; }

  // The gateway is kept as the gateway's node, as the model holds it (a UId is looked up).
  function setParams(node, params) {
    Object.keys(params).forEach(function (k) {
      if (k === 'type') return;
      var v = params[k];
      if (k === 'gateway') {
        v = v && v.data ? v : model().getGatewayByUid(v);
        if (!v) return;
      }
      if (node.data.getParamVal(k) === undefined) node.data.addParamVal(k, v);
      else node.data.setParamVal(k, v);
    });
  }

  // The first KNX gateway, or a new one named "knx".
  function knxGateway() {
    var gw = app().getGatewaysByProtocol('knx')[0];
    if (gw) return gw;
    gw = app().addGateway({ protocol: 'knx', name: 'knx' });
    setParams(gw, { 'knx/devicetype': 'Tessaro' });
    return gw;
  }

  // Upper-case names of the KNX template groups, with their nodes.
  function templates() {
    var gw = app().getGatewaysByProtocol('knx-template')[0];
    if (!gw) return [];
    var out = [];
    model().getComponentsRoot().walk(function (n) {
      var g = n.data && n.data.getParamVal ? n.data.getParamVal('gateway') : undefined;
      // the parameter holds the gateway's node (or its UId)
      var uid = g && typeof g === 'object' && g.data ? g.data.UId : g;
      if (n.data && n.data.getType && n.data.getType() === 'group' && String(uid) === String(gw.data.UId)) {
        out.push({ node: n, name: str(n.data.getParamVal('name')).toUpperCase(), title: str(n.data.getParamVal('name')),
          label: str(n.data.getParamVal('knx-template/label') || n.data.getParamVal('name')) });
      }
    });
    return out;
  }

  // A group rule's write address: the range's own, else one past the highest of its devices.
  function nextAddress(devices) {
    var best = null;
    (devices || []).forEach(function (d) {
      var a = EtsProject.parseAddress(d.write_addr);
      if (!a) return;
      if (!best || a[0] > best[0] || (a[0] === best[0] && (a[1] > best[1] || (a[1] === best[1] && a[2] > best[2])))) best = a;
    });
    if (!best) return '';
    var main = best[0], middle = best[1], sub = best[2] + 1;
    if (sub > 255) { sub = best[2]; middle += 1; }
    if (middle > 7) { middle = best[1]; main += 1; }
    return main + '/' + middle + '/' + sub;
  }

  function addOffset(base, offset) {
    var a = EtsProject.parseAddress(filled(base) ? base : '0/0/0') || [0, 0, 0];
    var o = EtsProject.parseAddress(filled(offset) ? offset : '0/0/0') || [0, 0, 0];
    return (a[0] + o[0]) + '/' + (a[1] + o[1]) + '/' + (a[2] + o[2]);
  }

  // Shipped rule scripts, fetched before a creation (which runs in one go).
  var scripts = {};

  function fetchScript(name) {
    return new Promise(function (resolve) {
      window.jQuery.ajax({ url: './' + SCRIPT_FOLDER + name, dataType: 'text', cache: false })
        .done(function (t) { scripts[name] = String(t || ''); resolve(true); })
        .fail(function () { resolve(false); });
    });
  }

  // Fetches the post-processing script and the group rules' scripts that may run.
  function prepare(rulesDoc) {
    var names = [POST_SCRIPT];
    ((rulesDoc && rulesDoc.group_rules) || []).forEach(function (r) {
      var n = r ? str(r.script_to_execute) : '';
      if (SCRIPT_NAME.test(n) && names.indexOf(n) < 0) names.push(n);
    });
    return Promise.all(names.map(fetchScript));
  }

  // Runs a fetched rule script; answers the global it defines, or undefined. Only a plain file name
  // of the shipped folder runs.
  function ruleScript(name, global) {
    if (!SCRIPT_NAME.test(str(name))) {
      console.warn('ETS import: rule script refused: ' + str(name));
      return undefined;
    }
    var text = scripts[name];
    if (!text) {
      console.warn('ETS import: rule script missing: ' + name);
      return undefined;
    }
    (0, window.eval)(text);
    return typeof window[global] === 'function' ? window[global] : undefined;
  }

  // ---- one run ------------------------------------------------------------------------------------

  // options: {projectId, projectName, removeUnused, lockNames, ignoreEmpty, ticked (range ids, or
  // null for all), unticked (device ids), syncNames, parent}
  function Creation(options) {
    this.o = options;
    this.gw = knxGateway();
    this.templates = templates();
    this.before = {};       // identity -> nodes
    this.carried = {};      // identities carried by what this run made or updated
    this.removed = [];
    this.stats = { created: 0, updated: 0, removed: 0, missed: [] };
    this.made = [];
    this.fresh = [];        // nodes this run added
    var self = this;
    model().getComponentsRoot().walk(function (n) {
      if (!n.data || !n.data.getParamVal) return;
      LOOKUP.forEach(function (k) {
        var v = str(n.data.getParamVal(k));
        if (v && (self.before[v] || []).indexOf(n) < 0) (self.before[v] = self.before[v] || []).push(n);
      });
    });
  }

  Creation.prototype.alive = function (n) { return this.removed.indexOf(n) < 0 && model().isInside(n, model().getComponentsRoot()); };

  // A component of an earlier import carrying `identity` under one of `keys` (by default every
  // identity but a shutter's stop address, which only its shutter's post-processing looks up).
  Creation.prototype.existing = function (identity, type, keys) {
    var self = this;
    keys = keys || ['knx/id', 'knx/id-move', 'knx/id-composed'];
    return (this.before[identity] || []).filter(function (n) {
      return self.alive(n) && (!type || n.data.getType() === type) &&
        keys.some(function (k) { return str(n.data.getParamVal(k)) === identity; });
    })[0];
  };

  Creation.prototype.carry = function (node) {
    var self = this;
    LOOKUP.forEach(function (k) {
      var v = str(node.data.getParamVal(k));
      if (v) self.carried[v] = true;
    });
  };

  Creation.prototype.remove = function (node) {
    if (!node || this.removed.indexOf(node) >= 0) return;
    var sub = [];
    node.walk(function (n) { sub.push(n); });
    if (app().removeComponent(node, false)) this.removed.push.apply(this.removed, sub);
  };

  // Adds or updates the component of `identity` (a knx/id value) under `parent`.
  Creation.prototype.put = function (params, parent, identity) {
    var found = identity ? this.existing(identity, params.type) : undefined;
    if (!found && identity) {
      var other = this.existing(identity);
      if (other && str(other.data.getParamVal('knx/id')) === identity && other.data.getType() !== 'group' && params.type !== 'group') {
        parent = other.tParent || parent;
        this.remove(other);
      }
    }
    var node;
    if (found) {
      var p = Object.assign({}, params);
      delete p.gateway;
      if (this.o.lockNames || !this.o.syncNames) delete p.name;
      if (Array.isArray(found.data.getParamVal('icons')) && found.data.getParamVal('icons').length) delete p.icons;
      setParams(found, p);
      this.stats.updated++;
      node = found;
    } else {
      node = app().addComponent(params, parent);
      if (!node) throw new Error('Component type not available: ' + str(params.type));
      setParams(node, params);
      this.stats.created++;
      this.fresh.push(node);
    }
    this.carry(node);
    this.made.push(node);
    return node;
  };

  Creation.prototype.single = function (d, parent) {
    var type = d.component_type;
    var dpt = EtsProject.dptValue(d.dpt_code);
    var params = { type: type, name: d.description, gateway: this.gw.data.UId, 'knx/id': d.id, 'knx/DPT': dpt,
      'knx/functional-block': EtsProject.functionalBlock(dpt) };
    var info = EtsProject.typeInfo(type);
    info.slots.forEach(function (slot) {
      var v;
      if (slot === 'write') v = d.write_addr;
      else if (slot === 'feedback') v = d.feedback_addr;
      else v = d[slot + '_addr'];
      if (type === 'shutter' && !filled(v)) v = slot === 'long-operation/write' ? d.write_addr : slot === 'long-operation/feedback' ? d.feedback_addr : v;
      params['knx/' + slot + '-address'] = filled(v) ? str(v) : '';
    });
    if (dpt === '1.100') params['knx/values'] = { '1': 'Heating', '0': 'Cooling' };
    return this.put(params, parent, d.id);
  };

  // Parts of a clima thermostat: [part label, holder group, type, link of the thermostat, DPT, data
  // type]. An AC mode drives the thermostat's mode only where no thermostat mode is given.
  var CLIMA_GROUPS = [['parts', 'Subcomponents'], ['heating', 'Heating'], ['heating-temp', 'Temperature Heating'],
    ['cooling', 'Cooling'], ['cooling-temp', 'Temperature Cooling'], ['heating-timed', 'Timed Thermostat Heating'],
    ['cooling-timed', 'Timed Thermostat Cooling'], ['humidity', 'Humidity'], ['co2', 'CO2']];
  var TEMPERATURE = 'Temperature Decimal \u00b0C';
  var CLIMA_PARTS = (function () {
    var out = [['Power', 'parts', 'switch', 'gui/power', '1.1'], ['Functionality', 'parts', 'switch', 'gui/functionality', '1.100']];
    ['heating', 'cooling'].forEach(function (m) {
      var M = m.charAt(0).toUpperCase() + m.slice(1) + ' ';
      out.push([M + 'Working Status', m, 'info-color', 'gui/working-status-' + m, '1.1'],
        [M + 'Mode Thermostat', m, 'combo', 'gui/mode-' + m, '20.102'],
        [M + 'Mode AC', m, 'combo', 'gui/mode-' + m, '20.105', '', M + 'Mode Thermostat'],
        [M + 'Fan Speed Steps', m, 'combo', 'gui/fan-' + m, '5.10'],
        [M + 'Fan Speed Percentage', m, 'slider', 'gui/fan-percentage-' + m, '5.1'],
        [M + 'Fan Mode', m, 'switch', 'gui/fan-mode-' + m, '1.1'],
        [M + 'Slat', m, 'combo', 'gui/slat-' + m, '5.10'],
        [M + 'Horizontal Slat', m, 'combo', 'gui/slat-horizontal-' + m, '5.10'],
        [M + 'Temperature Setpoint', m + '-temp', 'thermostat', 'gui/temperature-setpoint-' + m, '9.1', TEMPERATURE],
        [M + 'Temperature Info', m + '-temp', 'info', 'gui/temperature-sensor-' + m, '9.1', TEMPERATURE],
        [M + 'Timed Thermostat', m + '-timed', 'switch', 'gui/timed-thermostat-' + m, '1.1'],
        [M + 'Timed Thermostat Status', m + '-timed', 'info-color', '', '1.1']);
    });
    out.push(['Humidity Setpoint', 'humidity', 'thermostat', 'gui/humidity-setpoint', '9.7', 'Relative Humidity'],
      ['Humidity Actuator', 'humidity', 'switch', 'gui/humidity-actuator', '1.1'],
      ['Humidity Sensor', 'humidity', 'info', 'gui/humidity-sensor', '9.7', 'Relative Humidity'],
      ['CO2 Setpoint', 'co2', 'thermostat', 'gui/co2-setpoint', '9.8', 'CO2 Level'],
      ['CO2 Actuator', 'co2', 'switch', 'gui/co2-actuator', '1.1'],
      ['CO2 Sensor', 'co2', 'info', 'gui/co2-sensor', '9.8', 'CO2 Level']);
    return out;
  })();
  var FEEDBACK_ONLY = ['info', 'info-color', 'info-text'];

  function link(main, key, node) {
    var p = {};
    p[key] = String(node.data.UId);
    p[key + '_uuid'] = node.data.UUID;
    setParams(main, p);
  }

  // One part of a custom component (x: {label, type, link, dpt, datatype, parent}) linked into `main`:
  // found by its id, else the component `main` already links to takes the addresses, else it is added.
  Creation.prototype.customPart = function (d, main, p, x) {
    var wr = filled(p.wr) ? str(p.wr) : '', fb = filled(p.fb) ? str(p.fb) : '';
    if (!wr && !fb) return undefined;
    var params = { type: x.type, name: d.description + ' ' + x.label, gateway: this.gw.data.UId, 'knx/id': p.id, 'knx/DPT': x.dpt,
      'knx/functional-block': EtsProject.functionalBlock(x.dpt), 'knx/write-address': wr, 'knx/feedback-address': fb };
    if (FEEDBACK_ONLY.indexOf(x.type) >= 0) {
      params['knx/write-address'] = '';
      params['knx/feedback-address'] = fb || wr;
    }
    if (!wr || !fb) params['ghost/virtual-feedback'] = false;
    if (x.datatype) params['gui/datatype'] = x.datatype;
    if (x.dpt === '1.100') params['knx/values'] = { '1': 'Heating', '0': 'Cooling' };
    var uid = x.link ? str(main.data.getParamVal(x.link)) : '';
    var linked = uid && uid !== 'None' ? model().getComponentByUid(uid) : undefined;
    var n;
    if (linked && this.alive(linked) && !this.existing(p.id)) {
      setParams(linked, Object.assign({}, params, { name: linked.data.getParamVal('name') }));
      this.carry(linked);
      n = linked;
    } else {
      n = this.put(params, typeof x.parent === 'function' ? x.parent() : x.parent, p.id);
    }
    if (x.link) link(main, x.link, n);
    return n;
  };

  // A clima thermostat: a "Clima Thermostat" group holding the "clima-thermostat-v2" (on the page's
  // "gui" gateway) and one group per kind of part, each found again by its own identity.
  Creation.prototype.clima = function (d, container) {
    var self = this, a = d.customAddresses || {};
    var gui = app().getGatewaysByProtocol('gui')[0];
    var holder = this.put({ type: 'group', name: 'Clima Thermostat', gateway: this.gw.data.UId, 'knx/id': 'clima-container-' + d.id },
      container, 'clima-container-' + d.id);
    var params = { type: 'clima-thermostat-v2', name: d.description, 'knx/id-composed': d.id };
    if (gui) params.gateway = gui.data.UId;
    var main = this.put(params, holder, d.id);
    var groups = {};
    var group = function (key) {
      return function () {
        if (groups[key]) return groups[key];
        var id = 'clima-group-' + key + '-' + d.id;
        var name = CLIMA_GROUPS.filter(function (g) { return g[0] === key; })[0][1];
        groups[key] = self.put({ type: 'group', name: name, gateway: self.gw.data.UId, 'knx/id': id }, holder, id);
        return groups[key];
      };
    };
    CLIMA_PARTS.forEach(function (c) {
      if (!a[c[0]]) return;
      var free = !c[6] || !a[c[6]];
      self.customPart(d, main, a[c[0]], { label: c[0], type: c[2], link: free ? c[3] : '', dpt: c[4], datatype: c[5], parent: group(c[1]) });
    });
    return main;
  };

  // A custom component of the component rules: a container group, its main component and the parts
  // linked to it.
  Creation.prototype.custom = function (d, parent) {
    var a = d.customAddresses || {};
    var self = this;
    var container = this.put({ type: 'group', name: d.description, gateway: this.gw.data.UId, 'knx/id': 'container-' + d.id }, parent, 'container-' + d.id);
    var part = function (label) { return a[label] || null; };
    var wr = function (p) { return p && filled(p.wr) ? p.wr : ''; };
    var fb = function (p) { return p && filled(p.fb) ? p.fb : ''; };
    var main, extras = [];
    if (d.customType === 'shutter') {
      var move = part('Open/Close'), stop = part('Stop/Step');
      main = this.put({ type: 'shutter', name: d.description, gateway: this.gw.data.UId, 'knx/id-composed': d.id, 'knx/DPT': '1.8',
        'knx/long-operation/write-address': wr(move) || wr(stop), 'knx/long-operation/feedback-address': fb(move) || fb(stop),
        'knx/short-operation/write-address': wr(stop) || wr(move), 'knx/short-operation/feedback-address': fb(stop) || fb(move) },
        container, d.id);
      extras = [['Percentage', 'slider', 'knx/sliding_percentage', '5.1'], ['Venetians', 'slider', 'ghost/venetianangle', '5.1'],
        ['Automatic', 'switch', 'ghost/automatic_mode', '1.1']];
    } else if (d.customType === 'rgb-light') {
      var rgb = part('RGB');
      main = this.put({ type: 'rgb-light', name: d.description, gateway: this.gw.data.UId, 'knx/id-composed': d.id,
        'knx/DPT': rgb ? '232.600' : '5.1', 'knx/rgb-write-address': wr(rgb), 'knx/rgb-feedback-address': fb(rgb),
        'knx/red/write-address': wr(part('Red')), 'knx/red/feedback-address': fb(part('Red')),
        'knx/green/write-address': wr(part('Green')), 'knx/green/feedback-address': fb(part('Green')),
        'knx/blue/write-address': wr(part('Blue')), 'knx/blue/feedback-address': fb(part('Blue')) }, container, d.id);
      extras = [['On/Off', 'switch', 'gui/switch', '1.1'], ['White', 'slider', 'ghost/white', '5.1'],
        ['Temperature (%)', 'tuner', 'ghost/temperature', '5.1'], ['Temperature (Kelvin)', 'tuner', 'ghost/temperature', '7.600']];
    } else if (d.customType === 'white-light' || d.customType === 'dimmer') {
      main = this.put({ type: d.customType, name: d.description, 'knx/id-composed': d.id, tags: d.tags ? [d.tags] : undefined },
        container, d.id);
      extras = [['On/Off', 'switch', 'gui/switch', '1.1'], ['Intensity', 'slider', 'gui/slider', '5.1'],
        ['Percentage', 'slider', 'gui/slider', '5.1']];
    } else if (d.customType === 'clima-thermostat') {
      this.clima(d, container);
      return container;
    } else {
      console.warn('ETS import: component type not available: ' + d.customType + ' (' + d.description + ')');
      this.stats.missed.push(d.description);
      return container;
    }
    extras.forEach(function (x) {
      var p = part(x[0]);
      if (p) self.customPart(d, main, p, { label: x[0], type: x[1], link: x[2], dpt: x[3], parent: container });
    });
    return container;
  };

  Creation.prototype.groupRules = function (group, range, rulesDoc) {
    var self = this;
    var name = str(range.text).toUpperCase();
    (rulesDoc.group_rules || []).forEach(function (rule) {
      if (!rule || !rule.filter_text || name.indexOf(str(rule.filter_text).toUpperCase()) < 0) return;
      var r = Object.assign({}, range, { write_addr: range.write_addr || nextAddress(range.devices) });
      try {
        var fn = ruleScript(rule.script_to_execute, 'ets_to_components');
        if (fn) (fn(group, r, rule.offset, rule, self) || []).forEach(function (n) { if (n && n.data) self.carry(n); });
      } catch (e) {
        console.error('ETS import: group rule ' + str(rule.filter_text) + ' failed', e);
      }
    });
  };

  Creation.prototype.range = function (range, parent, rulesDoc, names) {
    if (!str(range.text)) return;
    var hasKids = (range.items && range.items.length) || (range.devices && range.devices.length);
    if (this.o.ignoreEmpty && !hasKids) return;
    if (this.o.ticked && range.id && this.o.ticked.indexOf(range.id) < 0) return;
    var identity = range.id || 'group';
    var group = this.put({ type: 'group', name: range.text, gateway: this.gw.data.UId, 'knx/id': identity }, parent, range.id ? identity : '');
    var self = this;
    this.groupRules(group, range, rulesDoc);
    (range.devices || []).forEach(function (d) {
      if (d.toDelete || (self.o.unticked && self.o.unticked.indexOf(d.id) >= 0)) return;
      var tpl = self.templates.filter(function (t) { return str(d.description).toUpperCase().indexOf(t.label.toUpperCase()) >= 0; })[0];
      if (tpl) {
        try { self.template(d, tpl, group); } catch (e) {
          console.error('ETS import: template ' + tpl.title + ' failed for ' + str(d.description), e);
        }
        return;
      }
      if (d.customType) { self.custom(d, group); return; }
      if (!str(d.description) || !d.component_type || d.component_type === 'undefined') {
        self.stats.missed.push(d.description || d.address);
        return;
      }
      self.single(d, group);
    });
    var path = names.concat([range.text]);
    try {
      var post = this.post || (this.post = ruleScript(POST_SCRIPT, 'custom_ets_components'));
      if (post) post(group, path, this);
    } catch (e) {
      console.error('ETS import: ' + POST_SCRIPT + ' failed', e);
    }
    (range.items || []).forEach(function (r) { self.range(r, group, rulesDoc, path); });
    // a range whose rows were all left out
    if (!this.o.ignoreEmpty && hasKids && group.children.length === 0) this.remove(group);
  };

  // The root group of this project: found by the project id it carries, else made.
  Creation.prototype.root = function (tree) {
    var self = this;
    var found;
    model().getComponentsRoot().walk(function (n) {
      if (found || !n.data || !n.data.getParamVal) return;
      if (self.o.projectId && str(n.data.getParamVal('wizard-knx/project-id')) === self.o.projectId && self.alive(n)) found = n;
    });
    var params = { type: 'group', name: tree.text, gateway: this.gw.data.UId, 'knx/id': 'group', 'wizard-knx/project-id': this.o.projectId };
    if (found) {
      if (!this.o.lockNames) setParams(found, { name: tree.text });
      return found;
    }
    return this.put(params, this.o.parent || model().getComponentsRoot(), '');
  };

  // Removes what an earlier import of this project made and this one no longer carries.
  Creation.prototype.removeUnused = function () {
    var self = this;
    var id = str(this.o.projectId);
    if (!id) return;
    Object.keys(this.before).forEach(function (identity) {
      if (identity === 'group' || identity === 'undefined' || self.carried[identity]) return;
      if (identity.indexOf(id) < 0) return;
      self.before[identity].forEach(function (n) {
        if (!self.alive(n) || self.made.indexOf(n) >= 0) return;
        var carriesOther = LOOKUP.some(function (k) { var v = str(n.data.getParamVal(k)); return v && self.carried[v]; });
        if (carriesOther) return;
        self.remove(n);
        self.stats.removed++;
      });
    });
  };

  Creation.prototype.run = function (tree, rulesDoc) {
    var root = this.root(tree);
    var self = this;
    (tree.items || []).forEach(function (r) { self.range(r, root, rulesDoc, [tree.text]); });
    try { this.shutterMerge(rulesDoc); } catch (e) { console.error('ETS import: shutter merge failed', e); }
    if (this.o.removeUnused) this.removeUnused();
    console.log('ETS import: ' + this.stats.created + ' created, ' + this.stats.updated + ' updated, ' + this.stats.removed + ' removed');
    if (this.stats.missed.length) console.warn('ETS import: not created: ' + this.stats.missed.join(', '));
    return root;
  };

  // ---- post-processing of a created group -----------------------------------------------------------

  function cleanUpDown(name) {
    var out = str(name);
    UP_DOWN.forEach(function (w) {
      var i = out.indexOf(w);
      if (i >= 0) out = out.slice(0, i) + out.slice(i + w.length);
    });
    return out.replace(/\s+/g, ' ').trim();
  }

  // RGB colour mode and shutters joined with their stop address.
  Creation.prototype.postProcess = function (group) {
    var self = this;
    group.children.slice().forEach(function (c) {
      var type = c.data.getType();
      var dpt = str(c.data.getParamVal('knx/DPT'));
      if (type === 'rgb-light') setParams(c, { 'knx/color/mode': dpt === '232.600' ? 1 : 0 });
      if (type !== 'shutter' || dpt !== '1.8' || self.removed.indexOf(c) >= 0) return;
      var name = cleanUpDown(c.data.getParamVal('name'));
      var stop = group.children.filter(function (s) {
        return s !== c && self.removed.indexOf(s) < 0 && (s.data.getType() === 'switch' || s.data.getType() === 'shutter') &&
          str(s.data.getParamVal('knx/DPT')) === '1.7' &&
          str(s.data.getParamVal('name')).toLowerCase().indexOf(name.toLowerCase()) >= 0;
      })[0];
      if (!stop) return;
      var move = str(c.data.getParamVal('knx/id')) || str(c.data.getParamVal('knx/id-move'));
      var stopId = str(stop.data.getParamVal('knx/id')) || str(stop.data.getParamVal('knx/id-stop'));
      var stopAddress = str(stop.data.getParamVal('knx/write-address'));
      if (!filled(stopAddress)) stopAddress = str(stop.data.getParamVal('knx/long-operation/write-address'));
      var params = { 'knx/short-operation/write-address': stopAddress, 'knx/short-operation/feedback-address': stopAddress,
        'knx/id': '', 'knx/id-move': move, 'knx/id-stop': stopId };
      var keys = ['knx/id-move', 'knx/id-stop'];
      var earlier = [self.existing(move, 'shutter', keys), self.existing(stopId, 'shutter', keys)].filter(function (n) {
        return n && n !== c && str(n.data.getParamVal('knx/id-move'));
      })[0];
      var target = earlier || c;
      ['knx/long-operation/write-address', 'knx/long-operation/feedback-address', 'knx/DPT', 'knx/functional-block']
        .forEach(function (k) { if (target !== c) params[k] = c.data.getParamVal(k); });
      if (!self.o.lockNames || !earlier) params.name = name;
      setParams(target, params);
      self.carry(target);
      if (earlier) {
        self.stats.created--;
        self.stats.updated++;
        self.remove(c);
      }
      self.remove(stop);
      self.stats.created--;
    });
    this.joinRgb(group);
  };

  // ---- RGB channel sliders --------------------------------------------------------------------------

  var RGB_MARK = /rgb[ \/-]|ch[123]/i;
  var CHANNELS = [['red', /ch1|[-\/ ]red\b|[-\/ ]r\b/i], ['green', /ch2|[-\/ ]green\b|[-\/ ]g\b/i], ['blue', /ch3|[-\/ ]blue\b|[-\/ ]b\b/i]];

  // The channel of a slider's name (ch1/2/3 first, then the colour words and letters), or "".
  function channelOf(name) {
    var n = str(name);
    var m = /ch([123])/i.exec(n);
    if (m) return CHANNELS[Number(m[1]) - 1][0];
    var hit = CHANNELS.filter(function (c) { return c[1].test(n); })[0];
    return hit ? hit[0] : '';
  }

  // A channel slider's name without its channel marks ("Led rgb-red" -> "Led").
  function rgbBase(name) {
    return str(name).replace(/\brgb[ \/-]?(?:red|green|blue|r|g|b)\b/ig, ' ').replace(/\bch[123]\b/ig, ' ')
      .replace(/[ \/-](?:red|green|blue|r|g|b)\s*$/i, ' ').replace(/\brgb\b/ig, ' ').replace(/\s+/g, ' ')
      .replace(/[\s\/-]+$/, '').trim();
  }

  // Sliders of one RGB light (two or three channels of the same base name) joined into an
  // "rgb-light"; an earlier import's light, found by a channel's id, takes the parameters instead.
  Creation.prototype.joinRgb = function (group) {
    var self = this;
    var sliders = function () {
      return group.children.filter(function (c) {
        return self.removed.indexOf(c) < 0 && c.data.getType() === 'slider' && RGB_MARK.test(str(c.data.getParamVal('name')));
      });
    };
    sliders().forEach(function (s) {
      if (self.removed.indexOf(s) >= 0) return;
      var base = rgbBase(s.data.getParamVal('name'));
      if (!base) return;
      var parts = {};
      sliders().forEach(function (o) {
        var n = str(o.data.getParamVal('name')).toLowerCase();
        if (n.indexOf(base.toLowerCase()) < 0 || (n.indexOf('rgb') < 0 && n.indexOf('ch') < 0)) return;
        if (rgbBase(o.data.getParamVal('name')).toLowerCase() !== base.toLowerCase()) return;
        var ch = channelOf(o.data.getParamVal('name'));
        if (ch && !parts[ch]) parts[ch] = o;
      });
      var channels = Object.keys(parts);
      if (channels.length < 2) return;
      var params = { type: 'rgb-light', name: base, gateway: self.gw.data.UId, 'knx/DPT': '5.1', 'knx/color/mode': 0 };
      channels.forEach(function (ch) {
        var p = parts[ch].data;
        params['knx/' + ch + '/write-address'] = str(p.getParamVal('knx/write-address'));
        params['knx/' + ch + '/feedback-address'] = str(p.getParamVal('knx/feedback-address'));
        params['knx/id-' + ch] = str(p.getParamVal('knx/id'));
      });
      var earlier;
      ['red', 'green', 'blue'].some(function (ch) {
        var id = params['knx/id-' + ch];
        earlier = id ? self.existing(id, 'rgb-light', ['knx/id-' + ch]) : undefined;
        return !!earlier;
      });
      var light;
      if (earlier) {
        var p = Object.assign({}, params);
        delete p.gateway;
        if (self.o.lockNames || !self.o.syncNames) delete p.name;
        setParams(earlier, p);
        self.stats.updated++;
        light = earlier;
      } else {
        light = app().addComponent(params, group);
        if (!light) return;
        setParams(light, params);
        self.stats.created++;
      }
      self.carry(light);
      self.made.push(light);
      channels.forEach(function (ch) {
        self.remove(parts[ch]);
        self.stats.created--;
      });
    });
  };

  // ---- shutters by the shutter rule's words ----------------------------------------------------------

  function sameName(a, b) { return str(a).toUpperCase().replace(/\s+/g, ' ').trim() === str(b).toUpperCase().replace(/\s+/g, ' ').trim(); }

  function writeOf(n) {
    var w = str(n.data.getParamVal('knx/write-address'));
    return filled(w) ? w : str(n.data.getParamVal('knx/long-operation/write-address'));
  }

  // A created shutter named with the rule's command word and the component named with its feedback
  // word (made now, else anywhere in the project) become one shutter: its own write address moves,
  // the other's stops; the other is removed.
  Creation.prototype.shutterMerge = function (rulesDoc) {
    var rule = ((rulesDoc && rulesDoc.shutter_text) || [])[0];
    if (this.o.shutters === false || !rule || typeof rule !== 'object') return;
    var cw = str(rule.Command).trim(), fw = str(rule.Feedback).trim();
    if (!cw || !fw) return;
    var self = this;
    var names = this.templates.map(function (t) { return t.name; });
    var leaf = function (n) { return self.alive(n) && n.data.getType() !== 'group' && n.children.length === 0; };
    var rest = function (n, word) { return EtsProject.matchWord(str(n.data.getParamVal('name')), word, names); };
    var made = this.made.filter(leaf);
    var everywhere = function () {
      var out = [];
      model().getComponentsRoot().walk(function (n) { if (n.data && n.data.getType && leaf(n)) out.push(n); });
      return out;
    };
    made.slice().forEach(function (n) {
      if (!leaf(n)) return;
      var rc = rest(n, cw), rf = rc === null ? rest(n, fw) : null;
      if (rc === null && rf === null) return;
      var remaining = rc !== null ? rc : rf, other = rc !== null ? fw : cw;
      var find = function (list) {
        return list.filter(function (m) {
          if (m === n || !leaf(m)) return false;
          var r = rest(m, other);
          return r !== null && sameName(r, remaining);
        })[0];
      };
      var partner = find(made) || find(everywhere());
      // a stop address of an earlier import finds its shutter by identity
      if (!partner && rc === null) {
        var kept = self.existing(str(n.data.getParamVal('knx/id')), 'shutter', ['knx/id-stop']);
        if (kept && kept !== n && leaf(kept)) partner = kept;
      }
      if (!partner) return;
      var move = rc !== null ? n : partner, stop = rc !== null ? partner : n;
      if (move.data.getType() !== 'shutter') return;
      self.mergeShutter(move, stop, str(remaining).replace(/\s+/g, ' ').trim());
    });
  };

  Creation.prototype.mergeShutter = function (move, stop, name) {
    var params = {}, any = false, d = move.data;
    var stopWrite = writeOf(stop), moveWrite = writeOf(move);
    [['knx/short-operation/write-address', stopWrite], ['knx/short-operation/feedback-address', stopWrite],
      ['knx/long-operation/write-address', moveWrite], ['knx/long-operation/feedback-address', moveWrite]].forEach(function (s) {
      if (filled(d.getParamVal(s[0])) || !filled(s[1])) return;
      params[s[0]] = s[1];
      any = true;
    });
    var moveId = str(d.getParamVal('knx/id')) || str(d.getParamVal('knx/id-move'));
    var stopId = str(stop.data.getParamVal('knx/id')) || str(stop.data.getParamVal('knx/id-stop'));
    params['knx/id'] = '';
    params['knx/id-move'] = moveId;
    params['knx/id-stop'] = stopId;
    var keys = ['knx/id-move', 'knx/id-stop'];
    var self = this;
    var earlier = [this.existing(moveId, 'shutter', keys), this.existing(stopId, 'shutter', keys)].filter(function (n) {
      return n && n !== move && self.alive(n) && str(n.data.getParamVal('knx/id-move'));
    })[0];
    if (earlier) {
      ['knx/long-operation/write-address', 'knx/long-operation/feedback-address', 'knx/short-operation/write-address',
        'knx/short-operation/feedback-address', 'knx/DPT', 'knx/functional-block'].forEach(function (k) {
        if (params[k] === undefined && d.getParamVal(k) !== undefined) params[k] = d.getParamVal(k);
      });
      if (!this.o.lockNames) params.name = name;
      setParams(earlier, params);
      this.carry(earlier);
      this.remove(move);
      this.stats.created--;
      this.stats.updated++;
    } else {
      if (name && (!this.o.lockNames || this.fresh.indexOf(move) >= 0)) params.name = name;
      setParams(move, params);
      if (any) ['knx/write-address', 'knx/feedback-address'].forEach(function (k) { if (d.getParamVal(k) !== undefined) d.removeParam(k); });
      this.carry(move);
    }
    if (this.made.indexOf(stop) >= 0) this.stats.created--;
    this.remove(stop);
  };

  // ---- KNX templates ---------------------------------------------------------------------------------

  function replaceFirst(text, word, by) {
    var i = str(text).toUpperCase().indexOf(str(word).toUpperCase());
    return i < 0 || !word ? str(text) : str(text).slice(0, i) + by + str(text).slice(i + word.length);
  }

  function copyValue(v) { return v && typeof v === 'object' ? JSON.parse(JSON.stringify(v)) : v; }

  // A template component's parameters for the copy of device row `d`: "knx-template/" keys become
  // "knx/" keys, the addresses the device's write address plus the template's offset.
  Creation.prototype.templateParams = function (src, d, name) {
    var data = src.data.getData(), type = src.data.getType();
    var out = { type: type, name: name, gateway: this.gw.data.UId };
    Object.keys(data).forEach(function (k) {
      if (k === 'type' || k === 'name' || k === 'gateway' || k === 'ui/dropComponents' || /^knx\/id/.test(k) || k.indexOf('wizard-knx/') === 0) return;
      if (k.indexOf('knx-template/') === 0) {
        var nk = 'knx/' + k.slice('knx-template/'.length);
        if (nk === 'knx/label' || nk === 'knx/override-single') return;
        out[nk] = /-address$/.test(k) ? addOffset(d.write_addr, data[k]) : copyValue(data[k]);
        return;
      }
      if (k.indexOf('knx/') === 0) return;
      out[k] = copyValue(data[k]);
    });
    if (type === 'info' && data['knx-template/feedback-address'] === undefined) out['knx/feedback-address'] = addOffset(d.write_addr, '//');
    if (type === 'tuner' && data['knx-template/write-address'] === undefined) out['knx/write-address'] = addOffset(d.write_addr, '//');
    return out;
  };

  // Device row `d` built from template `tpl`: the template group copied with its subtree onto the KNX
  // gateway (or only its child, with "override single"); links inside the template point to the copies.
  Creation.prototype.template = function (d, tpl, parent) {
    var self = this, root = tpl.node, map = {};
    var name = replaceFirst(d.description, tpl.label, tpl.title);
    var single = root.children.length === 1 && (root.data.getParamVal('knx-template/override-single') === true ||
      root.data.getParamVal('knx-template/override-single') === 'true');
    var copy = function (src, under, title, identity) {
      var node = self.put(Object.assign(self.templateParams(src, d, title), { 'knx/id': identity }), under, identity);
      map[String(src.data.UId)] = node;
      if (src.data.getType() === 'group') {
        src.children.forEach(function (c) { copy(c, node, str(c.data.getParamVal('name')), d.id + '#' + c.data.UId); });
      }
      return node;
    };
    var top = single ? copy(root.children[0], parent, name + ' ' + str(root.children[0].data.getParamVal('name')), d.id)
      : copy(root, parent, name, d.id);
    // links between template components, and each copied group's drop list
    Object.keys(map).forEach(function (uid) {
      var n = map[uid], data = n.data.getData();
      // a link is a parameter with a "_uuid" companion
      Object.keys(data).forEach(function (k) {
        if (k === 'gateway' || /_uuid$/.test(k) || data[k + '_uuid'] === undefined) return;
        var target = map[String(data[k])];
        if (!target) return;
        n.data.setParamVal(k, String(target.data.UId));
        n.data.setParamVal(k + '_uuid', target.data.UUID);
      });
      var src = model().getComponentByUid(uid);
      if (n.data.getType() === 'group' && src) {
        var own = src.data.getParamVal('ui/dropComponents');
        var list = Array.isArray(own) && own.length
          ? own.map(function (e) { var c = e && map[String(e.UId !== undefined ? e.UId : e.uid)]; return c ? { UId: String(c.data.UId), active: e.active === true } : null; }).filter(Boolean)
          : n.children.map(function (c) { return { UId: String(c.data.UId), active: true }; });
        setParams(n, { 'ui/dropComponents': list });
      }
    });
    return top;
  };

  // ---- group rule components --------------------------------------------------------------------------

  // The components of a group rule: one per entry of its offset list ({component_type, name, fields,
  // an offset per "knx/<slot>-address", drop_component_with_group}), in a group named after the range
  // when there are several; identities "knx/id-gen".
  Creation.prototype.groupComponents = function (group, range, offsets, rule) {
    var self = this;
    var list = (Array.isArray(offsets) ? offsets : []).filter(function (e) { return e && typeof e === 'object' && str(e.component_type); });
    if (!list.length) return [];
    var base = str(range.id || range.text) + '-gen-' + str(rule && rule.filter_text);
    var holder = group;
    if (list.length > 1) {
      holder = this.existing(base, 'group', ['knx/id-gen']);
      if (!holder) {
        holder = app().addComponent({ type: 'group', name: range.text, gateway: this.gw.data.UId }, group);
        setParams(holder, { name: range.text, 'knx/id-gen': base });
        this.stats.created++;
      }
      this.made.push(holder);
    }
    var made = list.map(function (e, i) {
      var identity = base + '-' + i;
      var params = { type: e.component_type, name: str(e.name) || (range.text + ' ' + (i + 1)), gateway: self.gw.data.UId, 'knx/id-gen': identity };
      Object.keys(e).forEach(function (k) {
        if (k === 'component_type' || k === 'name' || k === 'drop_component_with_group' || k === 'type' || k === 'gateway') return;
        if (/^knx\/.+-address$/.test(k)) {
          var slot = k.slice(4, -'-address'.length), own = range[slot + '_addr'];
          params[k] = addOffset(filled(own) ? own : range.write_addr, e[k]);
          return;
        }
        params[k] = copyValue(e[k]);
      });
      if (e.component_type === 'combo' && Array.isArray(e.icons)) {
        var values = {};
        e.icons.forEach(function (icon, j) { if (icon && icon.label !== undefined) values[String(icon.status !== undefined ? icon.status : j)] = str(icon.label); });
        params['knx/values'] = values;
      }
      var earlier = self.existing(identity, params.type, ['knx/id-gen']);
      var node;
      if (earlier) {
        var p = Object.assign({}, params);
        delete p.gateway;
        if (self.o.lockNames || !self.o.syncNames) delete p.name;
        setParams(earlier, p);
        self.stats.updated++;
        node = earlier;
      } else {
        node = app().addComponent(params, holder);
        if (!node) return null;
        setParams(node, params);
        self.stats.created++;
      }
      self.carry(node);
      self.made.push(node);
      return { node: node, active: e.drop_component_with_group === true };
    }).filter(Boolean);
    if (holder !== group) {
      setParams(holder, { 'ui/dropComponents': made.map(function (m) { return { UId: String(m.node.data.UId), active: m.active }; }) });
      this.carry(holder);
    }
    return made.map(function (m) { return m.node; });
  };

  function create(tree, rulesDoc, options) {
    var c = new Creation(options);
    var root = c.run(tree, rulesDoc);
    return { root: root, stats: c.stats };
  }

  return { create: create, prepare: prepare, Creation: Creation, nextAddress: nextAddress, addOffset: addOffset, ruleScript: ruleScript,
    knxGateway: knxGateway, templates: templates, cleanUpDown: cleanUpDown, SCRIPT_NAME: SCRIPT_NAME,
    channelOf: channelOf, rgbBase: rgbBase };
})();
