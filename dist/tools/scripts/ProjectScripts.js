// ProjectScripts: what the Tools > Scripts members share, and their work on the project model: walks
// of the selected group, value conversion, the KNX export tree and text table, the tree import, the
// Modbus CSV rows and the voice conversion. The menu scripts build their dialogs over it; everything
// here takes the presenter and model it works on (`env.app`, `env.model`).
var ProjectScripts = (function () {
  'use strict';

  var UNSAFE_KEYS = ['__proto__', 'constructor', 'prototype'];

  function str(v) { return v === undefined || v === null ? '' : String(v); }
  function translate(text) { return typeof window._D === 'function' ? window._D(text) : text; }

  // The page's own presenter, model, file dialogs (`qt`) and desktop object, as the scripts see them.
  function pageEnv() { return { app: window.application, model: window.zelManager, qt: window.QT, desk: window.zelDesk }; }

  function alert(text) {
    if (typeof window.zelAlert === 'function') window.zelAlert(text);
    else window.alert(text);
  }

  function error(text) {
    if (typeof window.zelError === 'function') window.zelError(text);
    else alert(text);
  }

  function confirm(text, ok) {
    if (typeof window.zelConfirm === 'function') window.zelConfirm(text, ok);
    else if (window.confirm(text)) ok();
  }

  // Runs a page script at once, in the page's global scope.
  function runPageScript(path) {
    var text = readPageFile(path);
    if (!text) throw new Error('cannot load ' + path);
    (0, window.eval)(text + '\n//# sourceURL=' + path);
  }

  // Loads a page script once, synchronously (the menu scripts need their helpers at once).
  function require(path, name) {
    return window.jQuery.requireSync(path, name);
  }

  // A page file as text, synchronously ('' when missing).
  function readPageFile(path) {
    var text = '';
    window.jQuery.ajax({ url: './' + path, dataType: 'text', async: false, cache: false })
      .done(function (t) { text = t; });
    return text;
  }

  // Runs a member's work; an error shows the member's name and the error, nothing is rolled back.
  function guarded(name, fn) {
    try {
      return fn();
    } catch (e) {
      console.error(name + ' failed:', e);
      alert(translate(name) + '\n' + (e && e.message ? e.message : str(e)));
      return undefined;
    }
  }

  // ---- the tree ----------------------------------------------------------------------------

  function isGroup(node) { return !!(node && node.data && node.data.getType() === 'group'); }

  function gatewayOf(env, node) {
    var g = node.data.getParamVal('gateway');
    if (g && g.data) return g;
    return g === undefined || g === null || g === '' ? undefined : env.model.getGatewayByUid(g);
  }

  function gatewayUid(env, node) {
    var g = gatewayOf(env, node);
    return g ? str(g.data.UId) : '';
  }

  function protocolOf(env, node) {
    var g = gatewayOf(env, node);
    return g ? str(g.data.getProtocol()) : '';
  }

  // Every node below `node` (not itself), parents before children.
  function descendants(node) {
    var out = [];
    node.walk(function (n) { if (n !== node) out.push(n); });
    return out;
  }

  function isSpecial(node) {
    var s = node.data.getParamVal('special');
    return s !== undefined && s !== null && s !== '' && s !== false;
  }

  function setParam(c, key, value) {
    if (c.getParamVal(key) === undefined) c.addParamVal(key, value);
    else c.setParamVal(key, value);
  }

  // Every component of the project (the root left out).
  function each(env, fn) {
    var root = env.model.getComponentsRoot();
    root.walk(function (n) { if (n !== root && n.data) fn(n); });
  }

  // Puts a component on another gateway, with that gateway's parameters.
  function moveTo(env, node, gateway) {
    node.data.setParamVal('gateway', gateway);
    if (typeof node.data.initGateway === 'function') node.data.initGateway();
    if (env.model.onlyRegistry) env.model.onlyRegistry.track(node);
  }

  // Moves the components of a protocol's gateways to the first "ghost" gateway, with `mark` set.
  function moveProtocol(env, protocol, mark) {
    var ghost = env.model.getGatewaysByProtocol('ghost')[0];
    if (!ghost) throw new Error('No ghost gateway');
    var n = 0;
    each(env, function (node) {
      if (protocolOf(env, node) !== protocol || isGroup(node)) return;
      moveTo(env, node, ghost);
      setParam(node.data, mark, true);
      n++;
    });
    return n;
  }

  // UIds of a list parameter: an array or JSON text of UIds or {UId}s, or a comma-separated text.
  function uidList(v) {
    if (typeof v === 'string') {
      var t = v.trim();
      if (t === '' || t === 'None') return [];
      try { v = JSON.parse(t); } catch (e) { v = t.split(','); }
    }
    if (!Array.isArray(v)) v = v === undefined || v === null ? [] : [v];
    return v.map(function (x) { return x && typeof x === 'object' ? str(x.UId) : str(x).trim(); })
      .filter(function (x) { return x !== '' && x !== 'None'; });
  }

  // Runs a developer script and reports its count.
  function report(name, fn) {
    var n = guarded(name, fn);
    if (n !== undefined) alert(name + ': ' + n + ' ' + translate('components'));
    return n;
  }

  // The view chooser of the restart scripts: stores `view` and reloads, saving the project first
  // when asked to.
  function restartDialog(save) {
    var I = require('parsers/common/Importer.js', 'Importer');
    var esc = window.pageUtils.escapeHtml;
    var app = window.application;
    var current = str(app.prefs().getParameter('view')) || 'classic';
    var select = '<select id="restart-view" class="importer-input">' + ['classic', 'maps'].map(function (v) {
      return '<option value="' + esc(v) + '"' + (v === current ? ' selected' : '') + '>' + esc(v) + '</option>';
    }).join('') + '</select>';
    return new I.Dialog({
      title: translate('Restart'), ok: translate('Restart'), width: 360,
      rows: [window.pageUtils.formRow(translate('View'), select)],
      onOk: function (d) {
        app.prefs().setParameter('view', d.value('restart-view'));
        var reload = function () { window.location.reload(); };
        var cur = app.prefs().getParameter('currentProject');
        var path = cur && cur.projectPath ? cur.projectPath : undefined;
        if (save) Promise.resolve(path === undefined ? app.saveProjectInBackground() : app.saveProjectInBackground(path)).then(reload, function (e) { error(str(e && e.message ? e.message : e)); });
        else reload();
        return true;
      }
    });
  }

  // An ART-ECO plant's interface for the selected user: a primary menu "ART-ECO", a page per cooling
  // unit (and, for the administrator, per probe and unit group) holding its components. The built
  // user is left in `ArtecoUIBuilt` for the import that ran the script.
  function artecoInterface(env, made, admin) {
    if (!made) throw new Error('no ART-ECO import');
    var app = env.app, user = env.model.getSelectUser();
    var menu = app.addUIComponent({ name: 'ART-ECO' }, undefined, 'level-11');
    menu.data.setParamVal('name', 'ART-ECO');
    var pages = made.units.concat(admin ? made.probes.concat(made.groups) : []);
    pages.forEach(function (group) {
      var page = app.addUIComponent({ name: str(group.data.getParamVal('name')) }, menu, 'level-12');
      page.data.setParamVal('name', str(group.data.getParamVal('name')));
      group.children.forEach(function (c) {
        if (!admin && ['info', 'info-color'].indexOf(c.data.getType()) < 0) return;
        app.addUIComponent(c, page, 'level-13');
      });
    });
    app.saveUser(user);
    window.ArtecoUIBuilt = { user: user, pages: pages.length };
    return pages.length;
  }

  // ---- change variable, change gateway, clean ------------------------------------------------

  var CONVERT_ERRORS = {
    Integer: 'Can not convert value to Integer',
    Float: 'Can not convert value to Float',
    Boolean: 'Can not convert value to Boolean'
  };

  // The typed value of a text: {value} or {error}.
  function convertValue(type, text) {
    var t = str(text).trim();
    if (type === 'Integer') {
      if (!/^[-+]?\d+$/.test(t)) return { error: CONVERT_ERRORS.Integer };
      return { value: parseInt(t, 10) };
    }
    if (type === 'Float') {
      if (!/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(t) || !isFinite(Number(t))) return { error: CONVERT_ERRORS.Float };
      return { value: Number(t) };
    }
    if (type === 'Boolean') {
      var l = t.toLowerCase();
      if (l === 'true' || l === '1') return { value: true };
      if (l === 'false' || l === '0') return { value: false };
      return { error: CONVERT_ERRORS.Boolean };
    }
    return { value: str(text) };
  }

  // Sets `key` on every component of the gateway below the group, descending into them and into
  // groups of other gateways. Answers the count.
  function changeVariable(env, group, key, gatewayId, value) {
    if (UNSAFE_KEYS.indexOf(key) >= 0 || key === '') throw new Error('Invalid parameter name');
    var count = 0;
    var visit = function (node) {
      node.children.forEach(function (child) {
        if (gatewayUid(env, child) === str(gatewayId)) {
          setParam(child.data, key, value);
          count++;
          visit(child);
        } else if (isGroup(child)) visit(child);
      });
    };
    visit(group);
    return count;
  }

  // Moves every descendant of the group to the gateway. Answers the count.
  function changeGateway(env, group, gateway) {
    var count = 0;
    descendants(group).forEach(function (n) {
      moveTo(env, n, gateway);
      count++;
    });
    return count;
  }

  function cleanUnusedParams(env) {
    var count = 0;
    env.model.getComponentsRoot().walk(function (n) {
      if (n.data && typeof n.data.cleanUnusedParams === 'function') {
        n.data.cleanUnusedParams();
        count++;
      }
    });
    return count;
  }

  // ---- By-Me addresses -----------------------------------------------------------------------

  function hex16(text) {
    var t = str(text).trim().replace(/^0x/i, '');
    if (!/^[0-9a-fA-F]{1,4}$/.test(t)) return undefined;
    return parseInt(t, 16);
  }

  function bymeGroupToKnx(text) {
    var v = hex16(text);
    if (v === undefined) return '';
    return (v >> 11 & 0x1F) + '/' + (v >> 8 & 0x07) + '/' + (v & 0xFF);
  }

  function bymePhysicalToKnx(text) {
    var v = hex16(text);
    if (v === undefined) return '';
    return (v >> 12 & 0x0F) + '.' + (v >> 8 & 0x0F) + '.' + (v & 0xFF);
  }

  // ---- KNX export tree and table --------------------------------------------------------------

  function truthy(v) { return v === true || v === 'true'; }

  // {data, children} of the groups and the virtual-feedback components of "knx" gateways below
  // the root; groups without such members are left out.
  function knxVirtualFeedbackTree(env) {
    var model = env.model;
    var visit = function (node) {
      var out = [];
      node.children.forEach(function (child) {
        if (isSpecial(child)) return;
        var kids = visit(child);
        var own = protocolOf(env, child) === 'knx' && truthy(child.data.getParamVal('knx/virtual-feedback'));
        if (!own && !(isGroup(child) && kids.length)) {
          out.push.apply(out, kids);
          return;
        }
        out.push({ data: model.componentRecordForSave(child), children: kids });
      });
      return out;
    };
    var root = model.getComponentsRoot();
    var rootData = root.data && typeof root.data.encodeJSON === 'function' ? model.componentRecordForSave(root) : { name: 'Components' };
    return { data: rootData, children: visit(root) };
  }

  // A copy of outside JSON without the keys that could reach prototypes.
  function clean(value) {
    if (Array.isArray(value)) return value.map(clean);
    if (!value || typeof value !== 'object') return value;
    var out = {};
    Object.keys(value).forEach(function (k) {
      if (UNSAFE_KEYS.indexOf(k) >= 0) return;
      out[k] = clean(value[k]);
    });
    return out;
  }

  // Re-creates an exported tree inside a new group "Import KNX": new UIds, virtual feedback off,
  // icons as icon objects; only the types this program embeds. Answers the count of components.
  function importKnxTree(env, doc) {
    if (!doc || typeof doc !== 'object' || Array.isArray(doc) || !doc.data || typeof doc.data !== 'object') {
      throw new Error('no data');
    }
    var app = env.app, model = env.model;
    var top = app.addComponent({ type: 'group', name: 'Import KNX' }, model.getComponentsRoot());
    if (!top) throw new Error('Component type not available: group');
    var count = 0;
    var add = function (entry, parent) {
      if (!entry || typeof entry !== 'object' || !entry.data || typeof entry.data !== 'object') return;
      var rec = clean(entry.data);
      if (typeof rec.type !== 'string' || !model.isKnownComponentType(rec.type)) {
        console.log('import knx: type not available: ' + str(rec.type));
        return;
      }
      ['id', 'UId', 'UUID', 'parentUId', 'pemuComponentId', 'pemuParentId', 'children'].forEach(function (k) { delete rec[k]; });
      var gw = rec.gateway !== undefined ? model.getGatewayByUid(rec.gateway) : undefined;
      if (!gw && rec.gatewayname) gw = app.getGatewayByName(str(rec.gatewayname));
      delete rec.gatewayname;
      if (gw) rec.gateway = gw; else delete rec.gateway;
      if (rec['knx/virtual-feedback'] !== undefined) rec['knx/virtual-feedback'] = false;
      var icons = iconObjects(rec.icons);
      delete rec.icons;
      if (icons) rec.icons = icons;
      var node = app.addComponent(rec, parent);
      if (!node) return;
      if (node.data.getType() !== 'group') count++;
      (Array.isArray(entry.children) ? entry.children : []).forEach(function (c) { add(c, node); });
    };
    (Array.isArray(doc.children) ? doc.children : []).forEach(function (c) { add(c, top); });
    return count;
  }

  // Icons of a record as plain icon objects ({set, x, y, status, ...}); undefined when none.
  function iconObjects(icons) {
    if (typeof icons === 'string') {
      try { icons = JSON.parse(icons); } catch (e) { return undefined; }
    }
    if (!Array.isArray(icons)) return undefined;
    return icons.filter(function (i) { return i && typeof i === 'object'; }).map(function (i) {
      var o = {};
      Object.keys(i).forEach(function (k) { if (UNSAFE_KEYS.indexOf(k) < 0) o[k] = i[k]; });
      return o;
    });
  }

  var KNX_SLOTS = ['knx/long-operation/feedback-address', 'knx/long-operation/write-address',
    'knx/short-operation/feedback-address', 'knx/short-operation/write-address',
    'knx/feedback-address', 'knx/write-address',
    'knx/r-write-address', 'knx/r-feedback-address', 'knx/g-write-address', 'knx/g-feedback-address',
    'knx/b-write-address', 'knx/b-feedback-address'];

  // Type by component type for components without a data point type: [dpt, bits].
  var KNX_TYPE_DPT = {
    'switch': ['1.1', 1], pulse: ['1.1', 1], 'info-color': ['1.5', 1], shutter: ['1.8', 1], combo: ['1.100', 1],
    slider: ['3.8', 3], info: ['5.10', 8], tuner: ['7.5', 16], thermostat: ['9.1', 16], scenario: ['17.1', 1]
  };

  // The table's name field: in double quotes, quotes doubled, tabs and line breaks as blanks.
  function quoteName(name) {
    return '"' + str(name).replace(/[\t\r\n]/g, ' ').replace(/"/g, '""') + '"';
  }

  function dptParts(dpt) {
    var m = /^(\d+)(?:\.(\d+))?/.exec(str(dpt).trim());
    return m ? [Number(m[1]), m[2] === undefined ? 0 : Number(m[2])] : [Infinity, Infinity];
  }

  // The KNX text table: {text, count}. `points`: the data point table [{main, sub, bits}].
  function knxTextTable(env, points) {
    var bitsOf = function (dpt) {
      var p = dptParts(dpt);
      var exact, main;
      (points || []).forEach(function (d) {
        if (Number(d.main) !== p[0]) return;
        if (Number(d.sub) === p[1] && exact === undefined) exact = d.bits;
        if (main === undefined) main = d.bits;
      });
      return exact !== undefined ? exact : (main !== undefined ? main : '');
    };
    var rows = [];
    env.model.getComponentsRoot().walk(function (n) {
      if (!n.data || n === env.model.getComponentsRoot() || isSpecial(n)) return;
      if (protocolOf(env, n) !== 'knx' || !truthy(n.data.getParamVal('knx/read-init'))) return;
      var type = n.data.getType();
      var dpt = str(n.data.getParamVal('knx/DPT')).trim();
      var bits;
      if (dpt === '' && KNX_TYPE_DPT[type]) {
        dpt = KNX_TYPE_DPT[type][0];
        bits = KNX_TYPE_DPT[type][1];
      } else bits = bitsOf(dpt);
      KNX_SLOTS.forEach(function (slot) {
        var a = str(n.data.getParamVal(slot)).trim();
        if (a === '' || a === '//') return;
        rows.push({ address: a, dpt: dpt, parts: dptParts(dpt), bits: bits, type: type, name: n.data.getParamVal('name') });
      });
    });
    rows.sort(function (a, b) {
      if (a.parts[0] !== b.parts[0]) return a.parts[0] < b.parts[0] ? -1 : 1;
      if (a.parts[1] !== b.parts[1]) return a.parts[1] < b.parts[1] ? -1 : 1;
      return a.address < b.address ? -1 : (a.address > b.address ? 1 : 0);
    });
    var text = rows.map(function (r) {
      return [r.address, r.dpt, str(r.bits), r.type, quoteName(r.name)].join('\t');
    }).join('\n');
    return { text: rows.length ? text + '\n' : '', count: rows.length };
  }

  // ---- CSV -----------------------------------------------------------------------------------

  // Lines of a text (any line end), a leading byte-order mark dropped.
  function lines(text) {
    return str(text).replace(/^\uFEFF/, '').split(/\r\n|\r|\n/);
  }

  // Fields of a line: split at ";", or at "," when ";" gives no more than two fields.
  function fields(line) {
    var f = line.split(';');
    if (f.length <= 2) f = line.split(',');
    return f;
  }

  // ---- Modbus CSV ------------------------------------------------------------------------------

  var MODBUS_TYPES = { 'byte': 2, int8: 3, word: 4, int16: 5, int32: 7, int32_cdab: 701, int32_badc: 702, int32_dcba: 703,
    float32: 10, float32_cdab: 101, float32_badc: 102, float32_dcba: 103 };
  var MODBUS_FAMILIES = ['modbustcp/', 'modbusrtutcp/'];
  var MODBUS_ICON_TYPES = ['pulse', 'switch', 'tuner', 'thermostat', 'slider', 'combo'];
  var MODBUS_READ_ONLY = ['info', 'info-color', 'info-text'];
  var SIDE = ['unit-id', 'function-id', 'register-start', 'register-count', 'bit-start', 'bit-count',
    'transform-type', 'transform-min', 'transform-max', 'transform-multiplier'];

  function modbusType(name) {
    var k = str(name).trim().toLowerCase();
    return Object.prototype.hasOwnProperty.call(MODBUS_TYPES, k) ? MODBUS_TYPES[k] : 1;
  }

  function num(text) {
    var t = str(text).trim();
    if (t === '') return 0;
    var v = Number(t.replace(',', '.'));
    return isFinite(v) ? v : 0;
  }

  // The parameters of one `modbus` row: {type, path: [names], name, params}; undefined for other kinds.
  function modbusRow(f) {
    if (str(f[0]).trim().toLowerCase() !== 'modbus') return undefined;
    var type = str(f[1]).trim();
    var read = [f[4], f[5], f[6], f[7], f[8], f[9]].map(num).concat([modbusType(f[10]), num(f[11]), num(f[12]), num(f[13])]);
    var write = [f[17], f[18], f[19], f[20], f[21], f[22]].map(num).concat([modbusType(f[23]), num(f[24]), num(f[25]), num(f[26])]);
    var params = {};
    var readOnly = MODBUS_READ_ONLY.indexOf(type) >= 0;
    MODBUS_FAMILIES.forEach(function (fam) {
      SIDE.forEach(function (k, i) {
        params[fam + 'read-' + k] = read[i];
        if (!readOnly) params[fam + 'write-' + k] = write[i];
      });
      if (readOnly) {
        params[fam + 'read-transform-digits'] = num(f[14]);
        params[fam + 'read-transform-digits-format'] = str(f[15]).trim();
      }
    });
    if (MODBUS_ICON_TYPES.indexOf(type) >= 0) {
      params.iconsByPan = [{ pan: 'ZELIcons', x: 3, y: 12 }, { pan: 'ZELIcons', x: 4, y: 12 }];
    }
    var path = str(f[2]).split('/').map(function (s) { return s.trim(); }).filter(function (s) { return s !== ''; });
    return { type: type, path: path, name: str(f[3]).trim(), params: params };
  }

  // Creates the components of a Modbus CSV under the root on `gateway`. Answers {count, failed}; a
  // file whose first line has no more than two fields is refused ("File seems wrong").
  function modbusImport(env, text, gateway) {
    var app = env.app, model = env.model;
    var all = lines(text);
    var groups = Object.create(null);
    var groupAt = function (path) {
      var parent = model.getComponentsRoot();
      var key = '';
      path.forEach(function (name) {
        key += '/' + name;
        if (!groups[key]) {
          groups[key] = parent.children.filter(function (c) { return isGroup(c) && str(c.data.getParamVal('name')) === name; })[0] ||
            app.addComponent({ type: 'group', name: name, gateway: gateway }, parent);
        }
        parent = groups[key];
      });
      return parent;
    };
    var count = 0, failed = 0;
    for (var i = 0; i < all.length; i++) {
      if (all[i].trim() === '') continue;
      var f = fields(all[i]);
      if (f.length <= 2) throw new Error(translate('File seems wrong'));
      try {
        var row = modbusRow(f);
        if (!row) continue;
        var params = Object.assign({ type: row.type, name: row.name, gateway: gateway }, row.params);
        var node = app.addComponent(params, groupAt(row.path));
        if (!node) throw new Error(translate('Component type not available') + ': ' + row.type);
        count++;
      } catch (e) {
        failed++;
        console.error('modbus csv: line ' + (i + 1) + ': ' + (e && e.message ? e.message : e));
      }
    }
    return { count: count, failed: failed };
  }

  // ---- voice control -----------------------------------------------------------------------------

  var VOICE_TAGS = ['Google Home', 'Amazon Alexa'];

  function tagsOf(c) {
    var t = c.getParamVal('tags');
    if (Array.isArray(t)) return t.map(str);
    return str(t).split(',').map(function (s) { return s.trim(); }).filter(function (s) { return s !== ''; });
  }

  function partUid(env, node, key) {
    var v = node.data.getParamVal(key);
    return v === undefined || v === null || v === '' || v === 'None' ? '' : str(v);
  }

  // The device entry of a tagged component, or undefined for a type without a voice kind.
  function voiceDevice(env, node, tags) {
    var c = node.data, type = c.getType();
    var uid = str(c.UId);
    var name = str(c.getParamVal('usertitle')).trim() || str(c.getParamVal('name'));
    var d;
    if (type === 'switch' || type === 'pulse') {
      d = { type: type === 'switch' && tags.indexOf('Light') >= 0 ? 'LIGHT' : 'SWITCH', traits: { ON_OFF: uid } };
    } else if (type === 'shutter') {
      d = { type: 'SHUTTER', traits: { OPEN_CLOSE: uid, ROTATION: partUid(env, node, 'gui/slider') } };
    } else if (type === 'scenario') {
      d = { type: 'SCENE', traits: { SCENE: uid } };
    } else if (type === 'dimmer') {
      d = { type: 'LIGHT', traits: { ON_OFF: partUid(env, node, 'gui/switch'), BRIGHTNESS: partUid(env, node, 'gui/slider') } };
    } else if (type === 'rgb-light') {
      d = { type: 'LIGHT', traits: { ON_OFF: partUid(env, node, 'gui/switch'), COLOR_SETTINGS: uid },
        colorMode: truthy(c.getParamVal('gui/hsb')) ? 'hsv' : 'rgb' };
    } else return undefined;
    d.name = name;
    d.uid = uid;
    return d;
  }

  // A device name the editor accepts: no quotes, at most 64 characters, never empty.
  function voiceName(name, fallback) {
    var s = str(name).replace(/["']/g, '').slice(0, 64).trim();
    return s || fallback;
  }

  // The structure device of a voice entry: the catalogue's template with the entry's components bound.
  function voiceStructureDevice(s, room, d) {
    var dev = s.addDevice(d.type, room.id);
    if (!dev) return null;
    dev.name = voiceName(d.name, dev.name);
    (dev.traits || []).forEach(function (t) {
      var uid = d.traits[t.traitType];
      if (uid !== undefined && t.zelBind) t.zelBind.value = uid === '' ? null : uid;
      if (t.traitType === 'COLOR_SETTINGS' && d.colorMode && t.colorMode) t.colorMode.value = d.colorMode;
    });
    return dev;
  }

  // Converts the tagged components into one "voice_control" component. Answers {count, node}.
  function convertVoice(env) {
    var app = env.app, model = env.model;
    var found = [];
    model.getComponentsRoot().walk(function (n) {
      if (!n.data || n === model.getComponentsRoot()) return;
      var tags = tagsOf(n.data);
      if (tags.some(function (t) { return VOICE_TAGS.indexOf(t) >= 0; })) found.push({ node: n, tags: tags });
    });
    if (!found.length) return { count: 0 };
    if (!model.isKnownComponentType('voice_control') || !window.voice_control_devices || !window.VoiceStructure) {
      throw new Error(translate('Component type not available') + ': voice_control');
    }
    var s = new VoiceStructure(window.voice_control_devices, { translate: translate }).load('');
    var room = s.items[0], count = 0;
    var lookup = function (uid) {
      var n = uid ? model.getComponentByUid(String(uid)) : undefined;
      var d = n && typeof n.data.getDescriptor === 'function' ? n.data.getDescriptor() : undefined;
      return n ? { type: n.data.getType(), values: d ? d.getArrayDescriptions() : [] } : undefined;
    };
    found.forEach(function (f) {
      var d = voiceDevice(env, f.node, f.tags);
      var rest = f.tags.filter(function (t) { return VOICE_TAGS.indexOf(t) < 0; });
      setParam(f.node.data, 'tags', Array.isArray(f.node.data.getParamVal('tags')) ? rest : rest.join(', '));
      var dev = d ? voiceStructureDevice(s, room, d) : null;
      if (!dev) return;
      VoiceFieldRules.applyAll(dev, lookup);
      count++;
    });
    var id = VoiceStructure.voiceIdentity();
    var node = app.addComponent({ type: 'voice_control', name: 'Voice control' }, app.parentForNew());
    if (!node) throw new Error(translate('Component type not available') + ': voice_control');
    setParam(node.data, 'gui/voiceuuid', JSON.stringify({ id: id }));
    setParam(node.data, 'gui/treeData', { voiceUuid: id, items: s.getJSON(true, true) });
    app.selectComponent(node);
    return { count: count, node: node };
  }

  return {
    UNSAFE_KEYS: UNSAFE_KEYS, str: str, tr: translate, pageEnv: pageEnv, alert: alert, error: error, confirm: confirm,
    artecoInterface: artecoInterface, restartDialog: restartDialog, each: each, moveTo: moveTo, moveProtocol: moveProtocol, uidList: uidList, report: report,
    runPageScript: runPageScript, require: require, readPageFile: readPageFile, guarded: guarded, isGroup: isGroup, gatewayOf: gatewayOf,
    gatewayUid: gatewayUid, protocolOf: protocolOf, descendants: descendants, setParam: setParam, clean: clean,
    convertValue: convertValue, changeVariable: changeVariable, changeGateway: changeGateway,
    cleanUnusedParams: cleanUnusedParams, bymeGroupToKnx: bymeGroupToKnx, bymePhysicalToKnx: bymePhysicalToKnx,
    knxVirtualFeedbackTree: knxVirtualFeedbackTree, importKnxTree: importKnxTree, iconObjects: iconObjects,
    quoteName: quoteName, knxTextTable: knxTextTable, lines: lines, fields: fields, modbusType: modbusType,
    modbusRow: modbusRow, modbusImport: modbusImport, convertVoice: convertVoice, voiceDevice: voiceDevice
  };
})();
