// EtsCreation: turns the group tree of an ETS project into project components on the KNX gateway, or
// updates those of an earlier import of the same project, found by their import identities.
var EtsCreation = (function () {
  'use strict';

  var IDENTITIES = ['knx/id', 'knx/id-move', 'knx/id-stop', 'knx/id-composed'];
  var SCRIPT_NAME = /^[A-Za-z0-9_-]+\.js$/;
  var SCRIPT_FOLDER = 'rules/scripts/';
  var POST_SCRIPT = 'custom_ets_components.js';
  var UP_DOWN = ['up/down', 'up / down', 'up-down', 'up down', 'Up/Down', 'UP/DOWN', 'UP / DOWN', 'su/ giù', 'su / giù', 'su/ giu', 'su / giu'];

  function str(v) { return v === undefined || v === null ? '' : String(v); }
  function app() { return window.application; }
  function model() { return window.zelManager; }
  function filled(v) { v = str(v).trim(); return v !== '' && v !== '//'; }

  function setParams(node, params) {
    Object.keys(params).forEach(function (k) {
      if (k === 'type') return;
      if (node.data.getParamVal(k) === undefined) node.data.addParamVal(k, params[k]);
      else node.data.setParamVal(k, params[k]);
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
      if (n.data && n.data.getType && n.data.getType() === 'group' && String(n.data.getParamVal('gateway')) === String(gw.data.UId)) {
        out.push({ node: n, name: str(n.data.getParamVal('name')).toUpperCase(),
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
    var self = this;
    model().getComponentsRoot().walk(function (n) {
      if (!n.data || !n.data.getParamVal) return;
      IDENTITIES.forEach(function (k) {
        var v = str(n.data.getParamVal(k));
        if (v) (self.before[v] = self.before[v] || []).push(n);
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
    IDENTITIES.concat(['knx/id-red', 'knx/id-green', 'knx/id-blue', 'knx/id-gen']).forEach(function (k) {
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
    } else {
      console.warn('ETS import: component type not available: ' + d.customType + ' (' + d.description + ')');
      this.stats.missed.push(d.description);
      return container;
    }
    extras.forEach(function (x) {
      var p = part(x[0]);
      if (!p || (!filled(p.wr) && !filled(p.fb))) return;
      var params = { type: x[1], name: d.description + ' ' + x[0], gateway: self.gw.data.UId, 'knx/id': p.id, 'knx/DPT': x[3],
        'knx/functional-block': EtsProject.functionalBlock(x[3]), 'knx/write-address': wr(p), 'knx/feedback-address': fb(p) };
      if (!filled(p.wr) || !filled(p.fb)) params['ghost/virtual-feedback'] = false;
      var linked = main.data.getParamVal(x[2]) ? model().getComponentByUid(main.data.getParamVal(x[2])) : undefined;
      var n;
      if (linked && !self.existing(p.id)) {
        setParams(linked, Object.assign({}, params, { name: linked.data.getParamVal('name') }));
        self.carry(linked);
        n = linked;
      } else {
        n = self.put(params, container, p.id);
      }
      main.data.setParamVal(x[2], String(n.data.UId));
      if (main.data.getParamVal(x[2] + '_uuid') === undefined) main.data.addParamVal(x[2] + '_uuid', n.data.UUID);
      else main.data.setParamVal(x[2] + '_uuid', n.data.UUID);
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
        if (fn) (fn(group, r, rule.offset, rule) || []).forEach(function (n) { if (n && n.data) self.carry(n); });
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
        self.stats.missed.push(d.description + ' (template)');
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
        var carriesOther = IDENTITIES.some(function (k) { var v = str(n.data.getParamVal(k)); return v && self.carried[v]; });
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
  };

  function create(tree, rulesDoc, options) {
    var c = new Creation(options);
    var root = c.run(tree, rulesDoc);
    return { root: root, stats: c.stats };
  }

  return { create: create, prepare: prepare, Creation: Creation, nextAddress: nextAddress, addOffset: addOffset, ruleScript: ruleScript,
    knxGateway: knxGateway, templates: templates, cleanUpDown: cleanUpDown, SCRIPT_NAME: SCRIPT_NAME };
})();
