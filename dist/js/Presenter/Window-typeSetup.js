// The set-up window of a described component type: a widget-suite window over TypeSetupView that edits
// the keys its type's "setup" description names, checks every value on Ok and writes them to the
// component only then (Cancel and the close box change nothing).
//
// A setup description (declarations/types/<family>.json, "setup": {name: ...}):
//   {title, record (a key that keeps the answers as JSON), fields: [{uid, check: "host", required}],
//    rows: {uid, linked (a component list key: one row per linked component), steps (a scenario's component
//           list key: its wizard's rows), title,
//           columns: [{key, label, kind, required, unique, min, max, from, ranges: {protocol: {label, min, max}}}]}}
// Field labels and kinds come from the type's own field of that key; "{area}" is the area of the
// component's gateway.
//
// env: {model() -> Model, types() -> TypeKit, panels() -> ComponentPanels, translate(text),
//       components(typeList) -> nodes offered by a link field}
function WindowTypeSetup(env) {
  this.env = env || {};
  this.$el = null;
  this.win = null;
  this.view = null;
  this.current = null;
}

WindowTypeSetup.HOST = /^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$/;

WindowTypeSetup.prototype.tr = function (text) {
  var t = this.env.translate(text);
  return t || text;
};

WindowTypeSetup.prototype.kit = function () {
  return this.env.types();
};

WindowTypeSetup.prototype.assignWindow = function (element) {
  var self = this;
  this.$el = jQuery(element).addClass('zm-setup-window');
  this.win = this.$el.kendoWindow({
    visible: false, modal: true, resizable: false, width: 560, actions: ['Close'], animation: false, title: '',
    close: function () { self.closed(); }
  }).data('kendoWindow');
};

WindowTypeSetup.prototype.isOpen = function () {
  return !!(this.win && this.current);
};

WindowTypeSetup.prototype.hide = function () {
  if (this.win && this.current) this.win.close();
};

// A dotted IPv4 address (each part 0 to 255, no leading zeros) or a host name.
WindowTypeSetup.isHost = function (text) {
  if (/^[0-9.]+$/.test(text)) {
    var parts = text.split('.');
    return parts.length === 4 && parts.every(function (p) { return /^(0|[1-9][0-9]{0,2})$/.test(p) && Number(p) <= 255; });
  }
  return WindowTypeSetup.HOST.test(text);
};

// The list a JSON text or value holds; anything else is an empty list.
WindowTypeSetup.list = function (v) {
  var l = v;
  if (typeof v === 'string') { try { l = JSON.parse(v); } catch (e) { l = []; } }
  return Array.isArray(l) ? l : [];
};

WindowTypeSetup.prototype.protocolOf = function (c) {
  var gw = c.getParamVal('gateway');
  return gw && gw.data ? gw.data.getProtocol() : '';
};

WindowTypeSetup.prototype.nodesOf = function (types, c) {
  var nodes = this.env.components(types);
  return (nodes || []).filter(function (n) { return n && n.data && n.data !== c; });
};

// What the window shows for the component: the view's layout and what each entry writes back.
WindowTypeSetup.prototype.plan = function (c, family, type, name) {
  var translate = this.tr.bind(this);
  var kit = this.kit(), self = this, desc = kit.describe(family, type);
  var setup = desc.setup && Object.prototype.hasOwnProperty.call(desc.setup, name) ? desc.setup[name] : null;
  if (!setup) throw new Error('no set-up ' + name + ' of ' + type);
  var area = this.protocolOf(c), declared = kit.fields(family, type);
  var uidOf = function (u) { return String(u).split('{area}').join(area); };
  var fieldOf = function (uid) { return declared.filter(function (f) { return f.uid === uid; })[0]; };
  var plan = { setup: setup, fields: [], rows: null, layout: { fields: [] } };
  (setup.fields || []).forEach(function (entry) {
    var uid = uidOf(entry.uid), f = fieldOf(uid);
    if (!f) throw new Error(type + ': the set-up names ' + uid + ', which the type does not declare');
    var v = c.getParamVal(uid), item = { uid: uid, label: self.tr(f.label || uid), check: entry.check, required: !!entry.required,
      min: f.min, max: f.max };
    var shown = { key: uid, label: item.label, value: v === undefined || v === null || typeof v === 'object' ? '' : String(v) };
    if (f.editor === 'componentsDropDownSelector') {
      item.kind = 'component';
      var nodes = self.nodesOf(f.type, c);
      item.allowed = nodes.map(function (n) { return String(n.data.UId); });
      shown.kind = 'choice';
      shown.options = [{ value: 'None', label: translate('None') }].concat(nodes.map(function (n) {
        return { value: String(n.data.UId), label: String(n.data.getParamVal('name')) };
      }));
      if (kit.isUnsetReference(v)) shown.value = 'None';
      else if (item.allowed.indexOf(String(v)) < 0) {
        // a link the list does not offer stays as it is unless the user picks another
        item.allowed.push(String(v));
        shown.options.push({ value: String(v), label: translate('Missing component') + ' ' + String(v) });
      }
    } else {
      item.kind = f.number ? 'number' : 'text';
      shown.kind = item.kind;
    }
    plan.fields.push(item);
    plan.layout.fields.push(shown);
  });
  if (setup.rows) plan.rows = this.rowsPlan(c, setup.rows, uidOf, fieldOf, area);
  if (plan.rows) plan.layout.rows = plan.rows.layout;
  return plan;
};

WindowTypeSetup.prototype.rowsPlan = function (c, R, uidOf, fieldOf, area) {
  var translate = this.tr.bind(this);
  var self = this, kit = this.kit(), model = this.env.model();
  var uid = uidOf(R.uid), f = fieldOf(uid);
  if (!f) throw new Error('the set-up names ' + uid + ', which the type does not declare');
  if (R.steps) return this.stepsPlan(c, R, uid, fieldOf);
  var columns = (R.columns || f.columns || []).map(function (col) {
    var out = { key: col.key, kind: col.kind === 'number' ? 'number' : 'text', required: !!col.required, unique: !!col.unique,
      min: col.min, max: col.max, label: col.label };
    var r = col.ranges && Object.prototype.hasOwnProperty.call(col.ranges, area) ? col.ranges[area] : null;
    if (r) { out.min = r.min; out.max = r.max; if (r.label) out.label = r.label; }
    out.label = self.tr(out.label || col.key);
    out.from = col.from ? uidOf(col.from) : undefined;
    return out;
  });
  var stored = WindowTypeSetup.list(c.getParamVal(uid)).filter(function (e) { return e && typeof e === 'object'; });
  var plan = { uid: uid, columns: columns, linked: null, store: f.store };
  var items;
  if (R.linked) {
    // one row per linked component, in the list's order, with its stored values or the next free ones
    plan.linked = kit.listUids(c.getParamVal(uidOf(R.linked))).map(function (u) {
      var n = model ? model.getComponentByUid(u) : undefined;
      return { UId: u, UUID: n ? String(n.data.UUID) : '', name: n ? String(n.data.getParamVal('name')) : translate('Missing component') + ' ' + u };
    });
    var taken = {};
    items = plan.linked.map(function (l) {
      var e = stored.filter(function (s) { return String(s.UId) === l.UId; })[0] || {}, values = {};
      columns.forEach(function (col) {
        if (e[col.key] !== undefined && e[col.key] !== null && e[col.key] !== '') values[col.key] = e[col.key];
      });
      return { label: l.name, values: values };
    });
    columns.forEach(function (col) {
      if (!col.unique || col.kind !== 'number') return;
      taken = {};
      items.forEach(function (it) { if (it.values[col.key] !== undefined) taken[String(it.values[col.key])] = true; });
      var next = Number(col.from ? c.getParamVal(col.from) : NaN);
      if (!isFinite(next)) next = col.min === undefined ? 0 : col.min;
      items.forEach(function (it) {
        if (it.values[col.key] !== undefined) return;
        while (taken[String(next)]) next++;
        it.values[col.key] = next;
        taken[String(next)] = true;
      });
    });
  } else {
    items = stored.map(function (e) {
      var values = {};
      columns.forEach(function (col) { values[col.key] = e[col.key]; });
      return { values: values };
    });
  }
  plan.layout = { title: R.title ? this.tr(R.title) : '', columns: columns.map(function (col) {
    return { key: col.key, label: col.label, kind: col.kind, min: col.min, max: col.max };
  }), items: items, canAdd: !R.linked, linked: !!R.linked, empty: R.linked ? translate('The group links no components.') : translate('No rows') };
  return plan;
};

// A scenario's wizard: a row per component that can be a step (of the types its component list takes),
// ticked when the scenario holds it, with the action it runs.
WindowTypeSetup.prototype.stepsPlan = function (c, R, uid, fieldOf) {
  var translate = this.tr.bind(this), self = this, kit = this.kit();
  var list = fieldOf(R.steps);
  if (!list) throw new Error('the set-up names ' + R.steps + ', which the type does not declare');
  // in the tree's order
  var model = this.env.model(), types = {}, nodes = [];
  String(list.type || '').split(',').forEach(function (t) { if (t) types[t.trim()] = true; });
  if (model) {
    model.walkComponents(function (n) { if (n && n.data && types[n.data.getType()] && kit.canBeStep(n, c)) nodes.push(n); });
  }
  var actions = kit.storedActions(c.getParamVal(uid)), linked = kit.listUids(c.getParamVal(R.steps));
  var items = nodes.map(function (n) {
    var u = String(n.data.UId), step = actions.filter(function (a) { return String(a.UId) === u; })[0];
    var options = (n.data.getDescriptor().getArrayDescriptions() || []).map(function (e, k) {
      return { value: String(k), label: self.tr(String(e.description)) };
    });
    return { label: String(n.data.getParamVal('name')), options: { action: options },
      values: { use: !!step || linked.indexOf(u) >= 0, action: String(step ? step.action : kit.newStep(n).action) } };
  });
  var columns = [{ key: 'use', kind: 'check', label: translate('In the scenario') }, { key: 'action', kind: 'choice', label: translate('Action') }];
  return { uid: uid, columns: columns, linked: nodes.map(function (n) { return { UId: String(n.data.UId), UUID: String(n.data.UUID), name: String(n.data.getParamVal('name')) }; }),
    steps: { key: R.steps, nodes: nodes, actions: actions },
    layout: { title: R.title ? this.tr(R.title) : '', columns: columns, items: items, canAdd: false, linked: true,
      empty: translate('No components to add') } };
};

// The steps the wizard's rows make: the scenario's steps kept in their order (those not shown, such
// as waits, as they are), the ones ticked off left out and the new ones added in the tree's order.
WindowTypeSetup.prototype.stepsOf = function (R, rows) {
  var kit = this.kit(), chosen = {}, order = [];
  rows.forEach(function (row, i) {
    if (row.use === true) { chosen[R.linked[i].UId] = { node: R.steps.nodes[i], action: Number(row.action) }; order.push(R.linked[i].UId); }
  });
  var shown = {};
  R.linked.forEach(function (l) { shown[l.UId] = true; });
  var steps = [], used = {};
  R.steps.actions.forEach(function (a) {
    var u = String(a.UId);
    if (!shown[u]) { steps.push(a); return; }
    if (!chosen[u] || used[u]) return;
    used[u] = true;
    var d = chosen[u].node.data.getDescriptor();
    if (a.action !== chosen[u].action) { a = jQuery.extend({}, a, { action: chosen[u].action }); a.value = kit.actionValue(d, a.action, undefined); }
    steps.push(a);
  });
  order.forEach(function (u) {
    if (used[u]) return;
    var step = kit.newStep(chosen[u].node), d = chosen[u].node.data.getDescriptor();
    step.action = chosen[u].action;
    step.value = kit.actionValue(d, step.action, undefined);
    steps.push(step);
  });
  return { steps: steps, components: order };
};

// params: {node (the component), family, type, setup (its set-up's name)}.
WindowTypeSetup.prototype.show = function (params) {
  var translate = this.tr.bind(this);
  params = params || {};
  var self = this, c = params.node && params.node.data && params.node.tParent !== undefined ? params.node.data : params.node;
  if (!this.win || !c) return false;
  var plan;
  try {
    plan = this.plan(c, params.family, params.type, params.setup);
  } catch (e) {
    console.error('set-up window: ' + (e && e.message ? e.message : e));
    return false;
  }
  if (this.view) this.view.destroy();
  this.current = { c: c, plan: plan };
  this.view = new TypeSetupView(this.$el, plan.layout, {
    ok: function () { self.ok(); },
    cancel: function () { self.hide(); }
  }, this.tr.bind(this));
  this.win.title(plan.setup.title ? this.tr(plan.setup.title) : translate('Set-up'));
  this.win.center().open();
  var $w = this.$el.closest('.k-window'), top = Window.topZIndex($w);
  if ((parseInt($w.css('z-index'), 10) || 0) <= top) $w.css('z-index', top + 1);
  this.$el.find('input, select').first().trigger('focus');
  return true;
};

WindowTypeSetup.prototype.closed = function () {
  if (this.view) this.view.destroy();
  this.view = null;
  this.current = null;
};

// The values typed, as they are written, or the errors: {fields: {uid: value}, rows: [...], errors: [...]}.
WindowTypeSetup.prototype.check = function (plan, typed) {
  var translate = this.tr.bind(this);
  var self = this, out = { fields: {}, rows: [], errors: [] };
  plan.fields.forEach(function (f) {
    var raw = String(typed.fields[f.uid] === undefined ? '' : typed.fields[f.uid]), text = raw.trim();
    var bad = function (t) { out.errors.push({ key: f.uid, text: f.label + ': ' + t }); };
    if (f.kind === 'component') {
      if (text === '' || text === 'None') { if (f.required) bad(translate('Required')); else out.fields[f.uid] = 'None'; return; }
      if (f.allowed.indexOf(text) < 0) { bad(translate('Not a component of this list')); return; }
      out.fields[f.uid] = text;
      return;
    }
    if (text === '') { if (f.required) bad(translate('Required')); else out.fields[f.uid] = f.kind === 'number' ? 0 : ''; return; }
    if (f.kind === 'number') {
      var n = Number(text);
      if (!isFinite(n)) { bad(translate('Not a number')); return; }
      if ((f.min !== undefined && n < f.min) || (f.max !== undefined && n > f.max)) { bad(translate('Out of range')); return; }
      out.fields[f.uid] = n;
      return;
    }
    if (f.check === 'host') {
      if (!WindowTypeSetup.isHost(text)) bad(translate('Not an IP address or host name'));
      else out.fields[f.uid] = text;
      return;
    }
    // a text is kept as typed
    out.fields[f.uid] = raw;
  });
  if (plan.rows) this.checkRows(plan.rows, typed.rows || [], out);
  return out;
};

WindowTypeSetup.prototype.checkRows = function (R, rows, out) {
  var translate = this.tr.bind(this);
  var self = this, seen = {};
  if (R.steps) {
    rows.forEach(function (row, i) {
      var count = (R.steps.nodes[i].data.getDescriptor().getArrayDescriptions() || []).length;
      if (row.use === true && !(/^[0-9]+$/.test(String(row.action)) && Number(row.action) < count)) {
        out.errors.push({ row: i, column: 'action', text: R.linked[i].name + ', ' + translate('Action') + ': ' + translate('Required') });
      }
      out.rows.push(row);
    });
    return;
  }
  rows.forEach(function (row, i) {
    var written = {};
    var where = R.linked && R.linked[i] ? R.linked[i].name : translate('Row') + ' ' + (i + 1);
    R.columns.forEach(function (col) {
      var raw = String(row[col.key] === undefined ? '' : row[col.key]), text = raw.trim();
      var bad = function (t) { out.errors.push({ row: i, column: col.key, text: where + ', ' + col.label + ': ' + t }); };
      if (text === '') {
        if (col.required) { bad(translate('Required')); return; }
        written[col.key] = col.kind === 'number' ? 0 : '';
        return;
      }
      var v = raw;
      if (col.kind === 'number') {
        v = Number(text);
        if (!/^-?[0-9]+$/.test(text)) { bad(translate('Not a whole number')); return; }
        if ((col.min !== undefined && v < col.min) || (col.max !== undefined && v > col.max)) {
          bad(translate('Out of range') + ' (' + (col.min === undefined ? '' : col.min) + ' - ' + (col.max === undefined ? '' : col.max) + ')');
          return;
        }
      }
      if (col.unique) {
        var k = col.key + '\u0000' + String(v);
        if (seen[k] !== undefined) { bad(translate('Already used by') + ' ' + seen[k]); return; }
        seen[k] = where;
      }
      written[col.key] = v;
    });
    if (R.linked && R.linked[i]) written = jQuery.extend({ UId: R.linked[i].UId, UUID: R.linked[i].UUID }, written);
    out.rows.push(written);
  });
};

WindowTypeSetup.prototype.setParameter = function (c, key, value) {
  var p = this.env.panels();
  if (p) p.setParameter(c, key, value);
  else c.setParamVal(key, value);
};

WindowTypeSetup.prototype.ok = function () {
  var cur = this.current;
  if (!cur || !this.view) return;
  var plan = cur.plan, c = cur.c, self = this;
  var done = this.check(plan, this.view.values());
  this.view.showErrors(done.errors);
  if (done.errors.length) return;
  var model = this.env.model();
  var record = {};
  plan.fields.forEach(function (f) {
    var v = done.fields[f.uid], was = c.getParamVal(f.uid);
    self.setParameter(c, f.uid, v);
    if (f.kind === 'component') {
      // the twin follows the link; a kept link to a component not found keeps its twin
      var n = v !== 'None' && model ? model.getComponentByUid(v) : undefined;
      if (n || String(was) !== String(v)) self.setParameter(c, f.uid + '_uuid', n ? String(n.data.UUID) : '');
    }
    record[f.uid.replace(/^gui\//, '')] = v;
  });
  if (plan.rows && plan.rows.steps) {
    var made = this.stepsOf(plan.rows, done.rows), key = plan.rows.steps.key;
    this.setParameter(c, plan.rows.uid, JSON.stringify(made.steps));
    this.setParameter(c, key, JSON.stringify(made.components.map(function (u) { return { UId: u }; })));
    this.setParameter(c, key + '_UUIDs', JSON.stringify(made.components.map(function (u) {
      var n = model ? model.getComponentByUid(u) : undefined;
      return n ? String(n.data.UUID) : '';
    })));
    record.components = made.steps.filter(function (a) { return made.components.indexOf(String(a.UId)) >= 0; })
      .map(function (a) { return { UId: String(a.UId), action: a.action }; });
  } else if (plan.rows) {
    this.setParameter(c, plan.rows.uid, plan.rows.store === 'array' ? done.rows : JSON.stringify(done.rows));
  }
  if (plan.setup.record) this.setParameter(c, plan.setup.record, JSON.stringify(record));
  var p = this.env.panels();
  if (p) p.refreshCustomData(c);
  else c.updateCustomData();
  this.hide();
  // the panel shows what was written
  if (p && p.current && p.current.node() === c && model) {
    var node = model.getComponentByUid(String(c.UId));
    if (node) p.component(node);
  }
};

WindowTypeSetup.prototype.destroy = function () {
  if (this.view) this.view.destroy();
  if (this.win) this.win.destroy();
  this.view = null;
  this.win = null;
  this.current = null;
};
