// The selected component's properties panel: loading a listed type's panel, the shared top and bottom,
// the gateway change, the change of type within a family, `customData` and its logic data tunnel
// request, and the KNX datapoint's "Create components".
//
// `env`: {model() -> Model, types (ComponentTypes), app (Presenter: addComponent, removeComponent,
//         enterTypeLists, leaveTypeLists, getComponentsByType), desk (bridge: sendParameterValue,
//         openBrowser), translate(text), alert(text), log(level, text), publish(topic, args),
//         prefs() -> {getParameter, setParameter}, clipboard(text), evaluate(text) (global evaluation),
//         bindings() -> DPT binding table, selector, destroyEditors($panel) and runDeferred($sections) of the
//         parameter editors, required() -> RequiredFields (marks the panel's fields); optional: protocolLabel(id) -> the protocol's label, trimSections(el),
//         drawIcons($tiles, c) -> false when not drawn, edited(c, key, value) (the multi-selection),
//         reselect(node)}
function ComponentPanels(env) {
  this.env = env;
  this.selector = env.selector || '#componentproperties';
  this.current = undefined;     // the event record of the loaded panel
  this.mainframe = undefined;   // COMPONENTS_MAINFRAME of the loaded panel
  this.styles = Object.create(null);
  this.styleCount = 0;
  this.slotClass = Object.create(null);
}

ComponentPanels.TEMP_UID = '999990';
ComponentPanels.TUNNEL_UID = '999998';
ComponentPanels.TUNNEL_TIMESTAMP = '04/09/2020 00:16:08';
ComponentPanels.GHOST = 'zel-ghost';
ComponentPanels.NS = '.componentpanel';
ComponentPanels.FAMILIES = [
  [['switch', 'Switch'], ['lock', 'Lock'], ['pulse', 'Pulse'], ['info-color', 'Color info'], ['info-text', 'Text info'], ['rgb-light', 'RGB light']],
  [['info', 'Info'], ['thermostat', 'Set point'], ['tuner', 'Changeable Value'], ['slider', 'Slider']]
];
ComponentPanels.LINKABLE = ['rgb-light', 'switch', 'lock', 'tuner', 'info', 'info-color', 'info-text', 'combo', 'slider',
  'thermostat', 'pulse', 'shutter', 'scenario', 'scenario+'];
ComponentPanels.PANEL_FUNCTIONS = ['onInitComponent', 'onUpdateComponent', 'onUpdate_protocol', 'onGuiChangeGateway'];
ComponentPanels.unset = function (a) { return a === undefined || a === null || a === '' || a === '//'; };

// ---- customData -----------------------------------------------------------------------------------

// `spec`: {uid, plugin, fixed: [[key, value] ...], userdata: bool}. Field names are JSON strings, so a
// key with a quote or backslash keeps the text valid.
ComponentPanels.flatCustomData = function (c, spec) {
  var line = function (k, v) { return JSON.stringify(String(k)) + ':' + v + ',\n'; };
  var json = function (v) { return v === undefined ? '""' : JSON.stringify(v); };
  var text = '{\n';
  text += line('uid', JSON.stringify(String(spec.uid)));
  text += line('plugin', JSON.stringify(String(spec.plugin)));
  text += line('pluginVersion', '"1.0"');
  text += line('uuid', JSON.stringify(String(c.UUID === undefined ? '' : c.UUID)));
  var tags = c.getParamVal('tags');
  text += line('tags', JSON.stringify(tags === undefined ? '' : String(tags)));
  if (spec.userdata) text += line('userdata', json(c.getParamVal('ghost/userdata')));
  (spec.fixed || []).forEach(function (f) { text += line(f[0], json(f[1])); });
  var data = c.getData();
  Object.keys(data).forEach(function (k) {
    if (k.indexOf('gui') === 0) text += line(k.slice(4), json(data[k]));
  });
  return text.replace(/,\n$/, '\n') + '}';
};

// `spec`: {type, ghost: bool}
ComponentPanels.structuredCustomData = function (c, spec) {
  var parameters = {};
  var data = c.getData();
  Object.keys(data).forEach(function (k) {
    if (k.indexOf('gui') === 0 || (spec.ghost && k.indexOf('ghost') === 0)) parameters[k] = data[k];
  });
  var tags = c.getParamVal('tags');
  return JSON.stringify({ uid: spec.type, plugin: spec.type, pluginVersion: 1, uuid: c.UUID,
    tags: tags === undefined ? '' : tags, parameters: parameters });
};

ComponentPanels.base64 = function (text) {
  var bytes = new TextEncoder().encode(text), s = '';
  for (var i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
  return btoa(s);
};

// The logic data tunnel's request carrying a component's customData, members in the server's order.
ComponentPanels.tunnelRequest = function (c, text) {
  return JSON.stringify({
    plugin: 'component_real_time_update', command: 'request', sender: 'ZEL_MANAGER_ID', receiver: 'ZEL_Logic',
    timestamp: ComponentPanels.TUNNEL_TIMESTAMP, componentreference: String(c.UId),
    parameters: [{ key: 'custom_data', value: ComponentPanels.base64(text) }]
  });
};

// An `updateCustomData` hook for a type: `spec` {form: 'flat' | 'structured', uid, plugin, type, fixed,
// userdata, ghost, tunnel}. Runs with the component as `this`.
ComponentPanels.prototype.customDataHook = function (spec) {
  var self = this;
  return function () { self.rebuildCustomData(this, spec); };
};

ComponentPanels.prototype.setParameter = function (c, key, value) {
  if (this.env.publish) this.env.publish(Topics.of(Topics.MODEL_COMPONENT_PARAMETER, c.id), [c, key, value]);
  if (c.getParamVal(key) !== value) c.setParamVal(key, value);
  // a multiple selection copies the edit to the other selected components
  if (this.env.edited) this.env.edited(c, key, value);
};

ComponentPanels.prototype.rebuildCustomData = function (c, spec) {
  var text = spec.form === 'structured' ? ComponentPanels.structuredCustomData(c, spec) : ComponentPanels.flatCustomData(c, spec);
  this.setParameter(c, 'customData', '');
  this.setParameter(c, 'customData', text);
  if (this.shownNode() === c) $(this.selector).find('[zel-manager-role="custom-data"]').val(text);
  // The bridge sends nothing while no server is connected.
  if (spec.tunnel && this.env.desk) this.env.desk.sendParameterValue(ComponentPanels.TUNNEL_UID, 'string', ComponentPanels.tunnelRequest(c, text));
  return text;
};

ComponentPanels.prototype.refreshCustomData = function (c) {
  try { c.updateCustomData(); } catch (e) { this.log('warn', 'updateCustomData: ' + (e && e.message ? e.message : e)); }
};

ComponentPanels.prototype.log = function (level, text) {
  if (this.env.log) this.env.log(level, text);
  else (level === 'error' ? console.error : console.warn)(text);
};

ComponentPanels.prototype.t = function (text) { return this.env.translate ? this.env.translate(text) : text; };

// ---- change of type -------------------------------------------------------------------------------

ComponentPanels.familyOf = function (type) {
  for (var i = 0; i < ComponentPanels.FAMILIES.length; i++) {
    var f = ComponentPanels.FAMILIES[i];
    for (var j = 0; j < f.length; j++) if (f[j][0] === type) return f;
  }
  return undefined;
};

// Changes a component's type within its family, all or nothing: the new record is worked out on a
// temporary component of the new type, which leaves the tree on every way out, before the component
// is touched; a failure while the change is applied puts the component, its type lists and its row
// back as they were. Answers true when the type changed.
ComponentPanels.prototype.changeType = function (node, newType) {
  var env = this.env, m = env.model(), c = node.data, oldType = c.getType();
  if (newType === oldType) return false;
  var family = ComponentPanels.familyOf(oldType);
  if (!family || !family.some(function (e) { return e[0] === newType; }) || !env.types.has(newType)) {
    throw new Error('Can not change ' + String(oldType) + ' into ' + String(newType));
  }
  var gateway = c.getParamVal('gateway');
  var plan = this.typeChangePlan(node, newType, gateway);
  var saved = c.snapshotState();
  var place = -1, moved = false, applied = false, row = this.rowState(c);
  try {
    plan.remove.forEach(function (k) { c.removeParam(k); });
    plan.add.forEach(function (e) { c.addParamVal(e[0], e[1]); });
    if (env.app) { place = env.app.leaveTypeLists(node); moved = true; }
    if (m.retypeComponent) m.retypeComponent(c, newType); else c.setType(newType);
    if (env.app) env.app.enterTypeLists(node);
    c.m_oDescriptor = plan.descriptor;
    Object.keys(plan.hooks).forEach(function (k) { c[k] = plan.hooks[k]; });
    var gw = gateway && gateway.tParent !== undefined ? gateway : m.getGatewayByUid(ComponentPanels.GHOST);
    if (gw) c.addParamVal('gateway', gw);
    this.setRow(c, newType, oldType);
    applied = true;
    this.refreshCustomData(c);
    if (env.publish) env.publish(Topics.of(Topics.MODEL_COMPONENT_PARAMETER, c.id), [c, 'type', newType]);
  } catch (e) {
    if (moved) env.app.leaveTypeLists(node);
    c.restoreState(saved);
    if (moved && place >= 0) env.app.enterTypeLists(node, place);
    this.restoreRow(c, row);
    // the server heard the new customData: it hears the old one again
    if (applied) this.refreshCustomData(c);
    throw e;
  }
  if (env.reselect) env.reselect(node);
  return true;
};

// What the change does, worked out without touching the component: {remove: [key], add: [[key,
// value]], hooks, descriptor}.
ComponentPanels.prototype.typeChangePlan = function (node, newType, gateway) {
  var env = this.env, m = env.model(), c = node.data, oldType = c.getType();
  var oldRec = c.encodeJSON();
  var temp;
  try {
    temp = env.types.build({ type: newType, UId: ComponentPanels.TEMP_UID, UUID: c.UUID, name: c.getParamVal('name'),
      gateway: gateway && gateway.data ? gateway.data.UId : undefined }, node.tParent, { model: m });
    if (!temp) throw new Error('Can not build a component of type ' + newType);
    var newRec = temp.data.encodeJSON();
    var oldFeedback = oldRec['knx/feedback-address'], oldWrite = oldRec['knx/write-address'];
    if (!ComponentPanels.unset(oldFeedback)) {
      newRec['knx/feedback-address'] = oldFeedback;
      if (oldType === 'switch' && newType === 'info-color') newRec['knx/write-address'] = oldFeedback;
    } else if (!ComponentPanels.unset(oldWrite)) {
      if (Object.prototype.hasOwnProperty.call(newRec, 'knx/write-address')) newRec['knx/write-address'] = oldWrite;
      else newRec['knx/feedback-address'] = oldWrite;
    }
    delete oldRec.icons;
    var has = function (o, k) { return Object.prototype.hasOwnProperty.call(o, k); };
    var skip = { UId: 1, parentUId: 1, type: 1, UUID: 1, descriptor: 1, gateway: 1, gatewayname: 1, pemuComponentId: 1 };
    var fromNew = { defaultDetailViewMode: 1, defaultViewMode: 1, viewmodelist: 1 };
    var plan = { remove: [], add: [], hooks: {}, descriptor: temp.data.m_oDescriptor };
    Object.keys(oldRec).forEach(function (k) { if (!skip[k] && !has(newRec, k)) plan.remove.push(k); });
    Object.keys(newRec).forEach(function (k) {
      if (skip[k]) return;
      var carried = k === 'knx/feedback-address' || k === 'knx/write-address';
      if (!has(oldRec, k) || fromNew[k] || carried) plan.add.push([k, ModelCopy.deep(newRec[k])]);
    });
    Object.keys(temp.data).forEach(function (k) { if (typeof temp.data[k] === 'function') plan.hooks[k] = temp.data[k]; });
    return plan;
  } finally {
    if (temp && temp.tParent !== undefined) {
      try { m.removeComponent(temp); } catch (e) { this.log('warn', 'temporary component: ' + e.message); }
      if (m.reindexComponent) m.reindexComponent(node);
    }
  }
};

ComponentPanels.prototype.rowState = function (c) {
  var $row = c.HTMLViewReference && c.HTMLViewReference.attr ? $(c.HTMLViewReference) : undefined;
  if (!$row) return undefined;
  var $icon = $row.find('.zel-manager-icon').first();
  return { $row: $row, type: $row.attr('zel-manager-type'), $icon: $icon, iconClass: $icon.attr('class') };
};

ComponentPanels.prototype.setRow = function (c, newType, oldType) {
  if (!c.HTMLViewReference || !c.HTMLViewReference.attr) return;
  $(c.HTMLViewReference).attr('zel-manager-type', newType).find('.zel-manager-icon').first()
    .removeClass('zel-manager-icon-' + oldType).addClass('zel-manager-icon-' + newType);
};

ComponentPanels.prototype.restoreRow = function (c, row) {
  if (!row) return;
  if (row.type === undefined) row.$row.removeAttr('zel-manager-type'); else row.$row.attr('zel-manager-type', row.type);
  if (row.iconClass !== undefined) row.$icon.attr('class', row.iconClass);
};

// ---- KNX datapoint --------------------------------------------------------------------------------

// Creates a component for every field of the datapoint's DPT not bound to an existing component.
// Answers the nodes made, or a text to show.
ComponentPanels.prototype.createDatapointComponents = function (node) {
  var env = this.env, m = env.model(), c = node.data, self = this;
  var dpt = c.getParamVal('knx3/dpt');
  if (!dpt) return this.t('Select a DPT first');
  var table = env.bindings();
  var fields = KnxDataPoints.fields(table, dpt);
  if (!fields.length) return this.t('No params for the selected DPT');
  var made = [];
  var ghost = m.getGatewayByUid(ComponentPanels.GHOST);
  fields.forEach(function (f) {
    var key = KnxDataPoints.PARAM + f.id;
    var bound = m.getComponentByUid(c.getParamVal(key));
    if (bound && bound.tParent !== undefined) return;
    if (!f.type) { self.log('warn', 'no component type for field ' + f.id); return; }
    var group = m.getComponentByUid(c.getParamVal('knx3/params-group'));
    if (!group || group.tParent === undefined || group.data.getType() !== 'group') {
      group = env.app.addComponent({ type: 'group', name: c.getParamVal('name') + ' ' + self.t('parameters') }, node.tParent);
      if (!group) return;
      c.setParamVal('knx3/params-group', String(group.data.UId));
      c.setParamVal('knx3/params-group_uuid', group.data.UUID);
      made.push(group);
    }
    var spec = {};
    Object.keys(f.component).forEach(function (k) { if (k !== 'type' && ModelCopy.isSafeKey(k)) spec[k] = ModelCopy.deep(f.component[k]); });
    spec.type = f.type;
    spec.name = c.getParamVal('name') + ' ' + f.id;
    if (ghost) spec.gateway = ghost.data.UId;
    var n = env.app.addComponent(spec, group);
    if (!n) return;
    c.setParamVal(key, String(n.data.UId));
    c.setParamVal(key + '_uuid', n.data.UUID);
    made.push(n);
  });
  this.refreshCustomData(c);
  return made;
};

// ---- panel loading --------------------------------------------------------------------------------

ComponentPanels.prototype.$container = function () {
  var $p = $(this.selector);
  var $c = $p.children('.container');
  if (!$c.length) $c = $('<div class="container">').appendTo($p);
  return $c;
};

ComponentPanels.prototype.destroyWidgets = function (selector) {
  var $p = $(selector || this.selector);
  var active = document.activeElement;
  if (active && $p.find(active).length) active.blur();
  $p.find('.knx-address').each(function () { if ($(this).knxAddress('instance')) $(this).knxAddress('destroy'); });
  if (this.env.destroyEditors) this.env.destroyEditors($p);
  $p.off(ComponentPanels.NS).find('*').off(ComponentPanels.NS);
  return true;
};

ComponentPanels.prototype.clear = function (slot) {
  if (slot !== undefined && slot !== 'component') return undefined;
  this.destroyWidgets();
  this.$container().empty();
  $(this.selector).children('.panel-footer').empty();
  this.current = undefined;
  this.mainframe = undefined;
  return true;
};

// Cuts the panel's plain style blocks out of its html and installs them once per text under a class
// put on the page's root element.
ComponentPanels.prototype.panelHtml = function (slot, html) {
  var texts = [];
  html = html.replace(/<style\b[^>]*>([\s\S]*?)<\/style>/gi, function (all, css) {
    if (css.indexOf('@') >= 0) return all;
    texts.push(css);
    return '';
  });
  var css = texts.join('\n').replace(/\/\*[\s\S]*?\*\//g, '').trim();
  var root = document.documentElement, old = this.slotClass[slot], cls;
  if (css) {
    if (!this.styles[css]) {
      cls = 'zm-panel-css-' + (++this.styleCount);
      this.styles[css] = cls;
      var scoped = css.replace(/([^{}]+)\{/g, function (all, sel) {
        return ComponentPanels.splitSelectors(sel).map(function (s) {
          s = s.trim();
          if (/^(html|:root)/.test(s)) return s.replace(/^(html|:root)/, '$1.' + cls);
          return '.' + cls + ' ' + s;
        }).join(', ') + ' {';
      });
      $('<style>').attr('data-panel-css', cls).text(scoped).appendTo(document.head);
    }
    cls = this.styles[css];
  }
  if (old && old !== cls) {
    var self = this, used = Object.keys(this.slotClass).some(function (s) { return s !== slot && self.slotClass[s] === old; });
    if (!used) root.classList.remove(old);
  }
  if (cls) { root.classList.add(cls); this.slotClass[slot] = cls; } else delete this.slotClass[slot];
  return html;
};

ComponentPanels.splitSelectors = function (text) {
  var out = [], depth = 0, quote = null, cur = '';
  for (var i = 0; i < text.length; i++) {
    var ch = text[i];
    if (quote) { if (ch === quote) quote = null; } else if (ch === '"' || ch === '\'') quote = ch;
    else if (ch === '(' || ch === '[') depth++;
    else if (ch === ')' || ch === ']') depth--;
    else if (ch === ',' && depth === 0) { out.push(cur); cur = ''; continue; }
    cur += ch;
  }
  out.push(cur);
  return out.filter(function (s) { return s.trim() !== ''; });
};

ComponentPanels.prototype.unknownBox = function (type) {
  return $('<div class="zm-unknown-type">').append(
    $('<span class="zm-unknown-type-icon" aria-hidden="true">').text('?'),
    $('<h3>').text(this.t('Unknown component type')),
    $('<div class="zm-unknown-type-name">').text(String(type)));
};

// The event record handed to a panel's functions.
ComponentPanels.eventData = function (source, $properties, node, model) {
  var data = {
    initializing: false,
    source: function () { return source; },
    $properties: function () { return $properties; },
    node: function () { return node.data; },
    gateway: function () {
      var g = node.data.getParamVal('gateway');
      return g && g.tParent !== undefined ? g : model.getGatewayByUid(ComponentPanels.GHOST);
    },
    protocol: function () { var g = data.gateway(); return g ? g.data.getProtocol() : undefined; }
  };
  return data;
};

ComponentPanels.SHARED_SCRIPT = 'components/mainframe/class.js';

// Loads the selected component's panel. Only listed types have one; the path comes from the list.
ComponentPanels.prototype.component = function (node) {
  var env = this.env, self = this, c = node.data, type = c.getType();
  this.clear('component');
  var $c = this.$container();
  var panel = env.types.has(type) ? env.types.panel(type) : { html: '', update: '' };
  if (!panel.html) { $c.append(this.unknownBox(type)); return false; }
  var html = this.panelHtml('component', panel.html).replace(/<script\b[^>]*\bsrc\s*=[^>]*>\s*<\/script>/gi, '');
  ComponentPanels.PANEL_FUNCTIONS.forEach(function (name) { try { delete window[name]; } catch (e) { window[name] = undefined; } });
  window._COMPONENT_ = c;
  window.oComponent = c;
  window.$componentProperties = $c;
  // the panels' shared helpers (setDropDownParam, setDropDownParamOld, update_server), before the
  // panel's own scripts, which may declare their own of the same names
  env.evaluate(env.types.text(ComponentPanels.SHARED_SCRIPT));
  try { $c.html(html); } catch (e) { this.log('error', 'panel script: ' + (e && e.message ? e.message : e)); }
  if (panel.update) {
    try { env.evaluate(panel.update); } catch (e) { this.log('error', 'update.js: ' + (e && e.message ? e.message : e)); }
  }
  var data = ComponentPanels.eventData('components/' + type, $c, node, env.model());
  this.current = data;
  this.refresh(data);
  return true;
};

ComponentPanels.prototype.refresh = function (data) {
  var $c = data.$properties(), env = this.env, self = this;
  var $top = $c.find('[zel-manager-components="mainframe"]').first();
  var $bottom = $c.find('[zel-manager-components="bottom"]').first();
  if ($top.length) $top.replaceWith(env.types.text('components/mainframe/components-mainframe.html'));
  if ($bottom.length) $bottom.replaceWith(env.types.text('components/mainframe/bottom-prop.html'));
  this.translateMarks($c);
  this.mainframe = {
    source: 'components-mainframe.html',
    onGuiChangeGatewayCallback: typeof window.onGuiChangeGateway === 'function' ? window.onGuiChangeGateway : undefined,
    onGuiChangeGatewayCallbackUserData: data,
    onGuiSelect: undefined, onGuiDeselect: undefined
  };
  window.COMPONENTS_MAINFRAME = this.mainframe;
  data.initializing = true;
  try {
    if (typeof window.onInitComponent !== 'function') throw new Error('missing');
    window.onInitComponent(data);
  } catch (e) { this.log('error', 'onInitComponent does not exist'); }
  data.initializing = false;
  try {
    if (typeof window.onUpdateComponent !== 'function') throw new Error('missing');
    window.onUpdateComponent(data);
  } catch (e) { this.log('error', 'onUpdateComponent does not exist'); }
  this.bindParameters($c, data);
  this.tidy($c);
  env.required().markPanel($c[0], data.node());
  if (typeof PanelFooter !== 'undefined') PanelFooter.watch(this.selector, '[zel-manager-role="remove"]');
};

ComponentPanels.prototype.translateMarks = function ($root) {
  var self = this;
  $root.find('[dictionary]').each(function () { $(this).text(self.t($(this).attr('dictionary'))); });
  $root.find('[dictionary-title]').each(function () { $(this).attr('title', self.t($(this).attr('dictionary-title'))); });
};

// The shared top, filled from the component (mainFrameUpdate of the panels).
ComponentPanels.prototype.mainFrameUpdate = function (data) {
  var env = this.env, self = this, m = env.model(), node = data.node(), c = node;
  var $c = data.$properties(), ns = ComponentPanels.NS;
  var treeNode = m.getComponentByUid(c.UId);
  var prefs = env.prefs ? env.prefs() : undefined;
  var $top = $c.find('[zel-manager-components="mainframe"]');
  var skin = m.skin || {};
  if (skin.Preferences && skin.Preferences.show_help === false) $top.find('[zel-manager-role="help"]').hide();
  $top.find('[zel-manager-role="type"]').text(String(c.getType()));
  $top.find('[zel-manager-role="uid"]').text(String(c.UId));
  $top.find('[zel-manager-role="uid-value"]').text(String(c.UId));
  $top.find('[zel-manager-role="pemu-value"]').text(String(c.getParamVal('pemuComponentId') || ''));
  // Name, locked for a component imported from a KNX project.
  var imported = false;
  for (var n = treeNode; n && n.data instanceof Component; n = n.tParent) {
    if (n.data.getParamVal('wizard-knx/project-id') !== undefined) { imported = true; break; }
  }
  imported = imported && c.getParamVal('knx/id') !== undefined;
  $top.find('#zm-mainframe-name').prop('disabled', imported);
  $top.find('[zel-manager-role="knx-lock"]').prop('hidden', !imported);
  // Change of type.
  var family = ComponentPanels.familyOf(c.getType());
  var $type = $top.find('[zel-manager-role="type-select"]');
  if (family) {
    family.forEach(function (e) {
      if (env.types.has(e[0]) || e[0] === c.getType()) $type.append($('<option>').val(e[0]).text(self.t(e[1])));
    });
    $type.val(c.getType());
    $top.find('[zel-manager-role="type-change"]').prop('hidden', false);
    $type.on('change' + ns, function () {
      try { self.changeType(treeNode, $type.val()); } catch (e) { self.log('error', e.message); $type.val(c.getType()); }
    });
  }
  // Gateways.
  var $gw = $top.find('[zel-manager-role="gateway-select"]');
  this.fillGateways($gw);
  $gw.on('change' + ns, function () { self.gatewayChange(data, $gw.val()); });
  // Copy value to: components of the linkable types. A project can hold thousands, so until the list
  // is first opened or focused it holds "None" and the current link only.
  var $link = $top.find('#zm-mainframe-linkedto');
  var linkOption = function (n) { return $('<option>').val(String(n.data.UId)).text(String(n.data.getParamVal('name'))); };
  var linkable = function (n) { return !!n && n.data !== c && ComponentPanels.LINKABLE.indexOf(n.data.getType()) >= 0; };
  $link.append($('<option>').val('None').text(self.t('None')));
  var linked = m.getComponentByUid(c.getParamVal('gui/linkedto'));
  if (linkable(linked)) $link.append(linkOption(linked));
  var fillLinks = function () {
    $link[0].removeEventListener('mousedown', fillLinks, true);
    $link.off('focus' + ns + '.links keydown' + ns + '.links');
    if (!env.app) return;
    var value = $link.val();
    $link.children().slice(1).remove();
    var options = [];
    env.app.getComponentsByType(ComponentPanels.LINKABLE.join(',')).forEach(function (n) { if (n.data !== c) options.push(linkOption(n)[0]); });
    $link.append(options);
    $link.val(value);
  };
  $link[0].addEventListener('mousedown', fillLinks, true);
  $link.on('focus' + ns + '.links keydown' + ns + '.links', fillLinks);
  this.renderTags($top, c);
  var $tagInput = $top.find('[zel-manager-role="tag-input"]');
  $tagInput.on('keydown' + ns, function (e) {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    self.addTags(c, $tagInput.val());
    $tagInput.val('');
    self.renderTags($top, c);
  });
  $top.find('[zel-manager-role="tags"]').on('click' + ns, '.zm-tag-remove', function () {
    var tag = $(this).closest('.zm-tag').data('tag');
    self.setTags(c, self.tagsOf(c).filter(function (t) { return t !== tag; }));
    self.renderTags($top, c);
  });
  this.renderIcons($top, c);
  $top.find('[zel-manager-role="uid"]').on('click' + ns, function () {
    var $menu = $top.find('[zel-manager-role="uid-menu"]');
    $menu.prop('hidden', !$menu.prop('hidden'));
  });
  var copy = function (text) { if (env.clipboard) env.clipboard(text); };
  $top.find('[zel-manager-role="copy-uid"]').on('click' + ns, function () { copy(String(c.UId)); });
  $top.find('[zel-manager-role="copy-pemu"]').on('click' + ns, function () { copy(String(c.getParamVal('pemuComponentId') || '')); });
  $top.find('[zel-manager-role="copy-json"]').on('click' + ns, function () { copy(JSON.stringify(c.encodeJSON(), null, 2)); });
  // Selecting the component's gateway runs the gateway change once, while initializing.
  var current = data.gateway();
  $gw.val(current ? String(current.data.UId) : ComponentPanels.GHOST);
  this.gatewayChange(data, $gw.val());
};

// The gateway drop-down: one option per gateway, "name - protocol label", the gateway's UId as value.
ComponentPanels.prototype.fillGateways = function ($gw) {
  var self = this;
  $gw.empty();
  this.env.model().getGateways().forEach(function (g) {
    var label = String(g.data.getName()) + ' - ' + String(self.protocolLabel(g.data.getProtocol()));
    $gw.append($('<option>').val(String(g.data.UId)).text(label));
  });
};

// The gateways changed: the shown panel's drop-down is refilled, keeping the chosen gateway (else the
// selected one).
ComponentPanels.prototype.refreshGateways = function () {
  var $gw = $(this.selector).find('[zel-manager-role="gateway-select"]');
  if (!$gw.length) return;
  var before = $gw.val();
  this.fillGateways($gw);
  var has = function (v) { return v !== null && v !== undefined && $gw.find('option').filter(function () { return this.value === v; }).length > 0; };
  var sel = this.env.model().getSelectGateway();
  if (has(before)) $gw.val(before);
  else if (sel && has(String(sel.data.UId))) $gw.val(String(sel.data.UId));
};

// The common part and the bottom of a panel (onUpdate_mainframe of the panels).
ComponentPanels.prototype.updateMainframe = function (data) {
  this.mainFrameUpdate(data);
  var $c = data.$properties(), c = data.node(), self = this, ns = ComponentPanels.NS;
  var $bottom = $c.find('[zel-manager-components="bottom"]');
  $bottom.find('[zel-manager-role="special-functions"]').prop('hidden', false);
  var $cd = $bottom.find('[zel-manager-role="custom-data"]');
  $cd.val(String(c.getParamVal('customData') || ''));
  var $toggle = $bottom.find('[zel-manager-role="custom-data-toggle"]');
  $toggle.on('click' + ns, function () {
    var show = $cd.prop('hidden');
    $cd.prop('hidden', !show);
    $toggle.text(self.t(show ? 'Hide Custom Data' : 'Show Custom Data'));
  });
  // The server log window of this component (hidden unless a panel shows it).
  $bottom.find('[zel-manager-role="log"]').on('click' + ns, function () {
    var desk = self.env.desk;
    if (desk) desk.LogWindow(String(c.UId), '');
  });
  // (the Remove button is bound by the tree's panel actions: it asks first)
  this.refreshCustomData(c);
};

ComponentPanels.prototype.protocolLabel = function (protocol) {
  var labels = this.env.protocolLabel;
  var label = typeof labels === 'function' ? labels(protocol) : undefined;
  return label === undefined ? protocol : label;
};

ComponentPanels.prototype.gatewayChange = function (data, uid) {
  var m = this.env.model(), c = data.node();
  var gw = m.getGatewayByUid(uid);
  if (!gw) { if (this.env.alert) this.env.alert(this.t('No gateway node linked with selected option')); return; }
  var $c = data.$properties(), protocol = gw.data.getProtocol();
  $c.find('.protocols').each(function () { $(this).toggle($(this).attr('zel-manager-protocol') === protocol); });
  if (this.env.runDeferred) this.env.runDeferred($c.find('.protocols'));
  this.tidy($c);
  if (c.getParamVal('gateway') !== gw) this.setParameter(c, 'gateway', gw);
  var mf = this.mainframe;
  if (mf && typeof mf.onGuiChangeGatewayCallback === 'function') {
    try { mf.onGuiChangeGatewayCallback(mf, gw, mf.onGuiChangeGatewayCallbackUserData); } catch (e) {
      this.log('error', 'onGuiChangeGateway: ' + (e && e.message ? e.message : e));
    }
  }
};

// Plain inputs bound to parameters: values shown as text, every change published.
ComponentPanels.prototype.bindParameters = function ($c, data) {
  var self = this, c = data.node(), ns = ComponentPanels.NS;
  $c.find('input[zel-manager-type="parameter"], textarea[zel-manager-type="parameter"], select[zel-manager-type="parameter"]').each(function () {
    var $e = $(this), key = $e.attr('zel-manager-id');
    if (!key || $e.closest('.knx-address').length || $e.is('[zel-manager-editor]')) return;
    var v = c.getParamVal(key);
    if ($e.is(':checkbox')) $e.prop('checked', v === true || v === 'true');
    else if (v !== undefined && v !== null && typeof v !== 'object') $e.val(String(v));
    $e.on('change' + ns, function () {
      var value = $e.is(':checkbox') ? ($e.attr('zel-manager-id') === 'gui/bidirectional' ? String($e.prop('checked')) : $e.prop('checked')) : $e.val();
      // A check box whose stored value is text keeps text; a number field stores a number.
      if ($e.is(':checkbox') && typeof c.getParamVal(key) === 'string') value = String($e.prop('checked'));
      if ($e.attr('type') === 'number' && value !== '' && isFinite(Number(value))) value = Number(value);
      if (key === 'name' && self.env.app) self.env.app.renameComponent(c, value);
      else self.setParameter(c, key, value);
      self.refreshCustomData(c);
    });
  });
};

// The loaded panel tidied: empty sections, edge breaks and double rules (env.trimSections), then
// the gateway sections' titles.
ComponentPanels.prototype.tidy = function ($c) {
  if (typeof this.env.trimSections === 'function') {
    try { this.env.trimSections($c[0]); } catch (e) { this.log('error', 'panel tidying: ' + (e && e.message ? e.message : e)); }
  }
  this.markGatewaySections($c);
};

ComponentPanels.prototype.markGatewaySections = function ($c) {
  var self = this;
  $c.find('.protocols').each(function () {
    var $s = $(this), protocol = $s.attr('zel-manager-protocol');
    if (protocol === 'gui' || $s.hasClass('panel-section-empty') || $s.hasClass('zm-gateway-section')) return;
    $s.addClass('zm-gateway-section');
    var $h = $s.children('h3, h4, h5').first();
    if ($h.length && $h.is($s.children().first())) $h.addClass('zm-section-title');
    else $('<h5 class="zm-section-title">').text(String(self.protocolLabel(protocol))).prependTo($s);
  });
};

// ---- tags and icons -------------------------------------------------------------------------------

ComponentPanels.prototype.tagsOf = function (c) {
  var t = c.getParamVal('tags');
  return typeof t === 'string' && t !== '' ? t.split('|') : [];
};

ComponentPanels.prototype.setTags = function (c, list) {
  this.setParameter(c, 'tags', list.join('|'));
  this.refreshCustomData(c);
  if (typeof c.checkTags === 'function') { try { c.checkTags(); } catch (e) { this.log('warn', 'checkTags: ' + e.message); } }
};

// Each "|"-separated part becomes a tag; new ones join the preference `tagList` for good.
ComponentPanels.prototype.addTags = function (c, text) {
  var list = this.tagsOf(c);
  var parts = String(text).split('|').map(function (s) { return s.trim(); }).filter(function (s) { return s !== ''; });
  parts.forEach(function (p) { if (list.indexOf(p) < 0) list.push(p); });
  var prefs = this.env.prefs ? this.env.prefs() : undefined;
  if (prefs) {
    var known = prefs.getParameter('tagList');
    known = Array.isArray(known) ? known.slice() : [];
    var grown = false;
    parts.forEach(function (p) { if (known.indexOf(p) < 0) { known.push(p); grown = true; } });
    if (grown) prefs.setParameter('tagList', known);
  }
  this.setTags(c, list);
};

ComponentPanels.prototype.renderTags = function ($top, c) {
  var $tags = $top.find('[zel-manager-role="tags"]').empty(), self = this;
  this.tagsOf(c).forEach(function (t) {
    $('<span class="zm-tag">').data('tag', t).append($('<span>').text(t),
      $('<button type="button" class="zm-tag-remove">').attr('title', self.t('Remove')).text('\u00d7')).appendTo($tags);
  });
};

// The component the loaded panel shows, if any.
ComponentPanels.prototype.shownNode = function () {
  return this.current ? this.current.node() : undefined;
};

// The icons of the component shown in the panel drawn again (after an icon edit); false when the
// panel shows another component.
ComponentPanels.prototype.refreshIcons = function (c) {
  if (!c || this.shownNode() !== c) return false;
  var $top = $(this.selector).find('[zel-manager-components="mainframe"]').first();
  if (!$top.length) return false;
  this.renderIcons($top, c);
  return true;
};

// A parameter refreshed in the panel of the shown component: its icons, the switch that enables
// `vimar/sfbk`, the picture of `gui/src`, the text fields of the key. False when the component is not shown.
ComponentPanels.prototype.refreshParameter = function (c, key) {
  if (key === 'icons') return this.refreshIcons(c);
  if (!c || this.shownNode() !== c) return false;
  var $panel = $(this.selector);
  if (key === 'vimar/enable-sfbk' && c.getParamVal(key) === true) $panel.find('[zel-manager-id="vimar/sfbk"]').prop('disabled', false);
  if (key === 'gui/src') $panel.find('img[zel-manager-id="gui/src"]').attr('src', String(c.getParamVal(key) || ''));
  // a text field shows a value a tool's window set (the ONVIF discovery's addresses)
  var v = c.getParamVal(key);
  if (typeof v === 'string' || typeof v === 'number') {
    $panel.find('input[zel-manager-id]').filter(function () {
      return this.getAttribute('zel-manager-id') === key && this.type !== 'checkbox' && this.type !== 'radio';
    }).val(String(v));
  }
  return true;
};

ComponentPanels.prototype.renderIcons = function ($top, c) {
  var $tiles = $top.find('[zel-manager-role="icons"]').empty();
  var icons = c.getParamVal('icons');
  // drawn from their sets when the start-up hands the drawing in; else one empty tile per icon
  if (typeof this.env.drawIcons !== 'function' || this.env.drawIcons($tiles, c) === false) {
    (Array.isArray(icons) ? icons : []).forEach(function (icon) {
      $('<span class="zm-icon-tile">').attr('title', String(icon && icon.status !== undefined ? icon.status : '')).appendTo($tiles);
    });
  }
  var links = this.env.iconsLink;
  var self = this, ns = ComponentPanels.NS;
  // each button: the link operation it runs and when it can run
  var acts = {
    copy: ['copy', function () { return true; }],
    paste: ['paste', function () { return links.hasCopy(); }],
    link: ['pasteLink', function () { return !!links.linkSource(c); }],
    unlink: ['unlink', function () { return !!links.source(c); }]
  };
  Object.keys(acts).forEach(function (act) {
    var $b = $top.find('[zel-manager-role="icons-' + act + '"]').off(ns);
    $b.prop('disabled', !links || !acts[act][1]());
    $b.on('click' + ns, function () {
      if (!links) return;
      links[acts[act][0]](c);
      self.renderIcons($top, c);
    });
  });
};
