// The components tree's filter: sections "type", "gateway" and "status"; values of one section are
// OR-ed, sections AND-ed. Groups never match on their own: a group shows while a row below it shows.
//
// options: root (the components root node), tree (TreeVirtual), hasIssues(component) (the
// required-fields check), selected() -> node, multiSelection() -> nodes, typeLabel(type) -> the
// library's label or undefined, translate(text), change() (after every change of the state).
function TreeFilter(options) {
  this.options = options;
  this.state = { type: {}, gateway: {}, status: {} };
  this.active = false;
}

TreeFilter.SECTIONS = ['type', 'gateway', 'status'];

TreeFilter.isSpecial = function (c) {
  var s = c.getParamVal('special');
  return s !== undefined && s !== null && s !== '';
};

TreeFilter.prototype.gatewayOf = function (component) {
  var gw = component.getParamVal('gateway');
  var g = gw && gw.data;
  if (g && g.getName() !== undefined) return 'gw:' + String(g.getName());
  return 'none';
};

TreeFilter.prototype.statusOf = function (component) {
  var missing = false;
  try {
    missing = this.options.hasIssues(component) === true;
  } catch (e) {
    missing = false;
  }
  return missing ? 'missing' : null;
};

TreeFilter.prototype.valueOf = function (component, key) {
  if (key === 'type') return String(component.getType());
  if (key === 'gateway') return this.gatewayOf(component);
  return this.statusOf(component);
};

TreeFilter.prototype.valuesOf = function (component) {
  return { type: this.valueOf(component, 'type'), gateway: this.valueOf(component, 'gateway'), status: this.valueOf(component, 'status') };
};

TreeFilter.prototype.isActive = function () {
  var s = this.state;
  return TreeFilter.SECTIONS.some(function (k) { return Object.keys(s[k]).length > 0; });
};

TreeFilter.prototype.matches = function (component) {
  if (component.getType() === 'group') return false;
  var s = this.state;
  // only the sections with checked values are worked out (the required-fields check is the costly one)
  for (var i = 0; i < TreeFilter.SECTIONS.length; i++) {
    var key = TreeFilter.SECTIONS[i];
    if (Object.keys(s[key]).length === 0) continue;
    var v = this.valueOf(component, key);
    if (v === null || s[key][v] !== true) return false;
  }
  return true;
};

TreeFilter.prototype.accepts = function (component) {
  if (!this.isActive()) return true;
  try {
    return this.matches(component);
  } catch (e) {
    return false;
  }
};

// Replaces a section's checked values (an array, or a map of value -> true).
TreeFilter.prototype.selectSection = function (key, values) {
  if (TreeFilter.SECTIONS.indexOf(key) < 0) return;
  var set = Object.create(null);
  var list = Array.isArray(values) ? values : Object.keys(values || {}).filter(function (k) { return values[k]; });
  for (var i = 0; i < list.length; i++) set[String(list[i])] = true;
  this.state[key] = set;
  this.apply();
};

TreeFilter.prototype.update = function () { if (this.isActive()) this.apply(); };

// Hides every component that does not match and every group with nothing shown below, except the
// selected component and the rows of the multiple selection.
TreeFilter.prototype.apply = function () {
  var tree = this.options.tree, active = this.isActive(), becameActive = active && !this.active;
  this.active = active;
  var hidden = [];
  if (active) {
    var keep = new Set(this.options.multiSelection ? this.options.multiSelection() || [] : []);
    var sel = this.options.selected ? this.options.selected() : undefined;
    if (sel) keep.add(sel);
    var self = this;
    var visit = function (node) {
      var shown = false;
      for (var i = 0; i < node.children.length; i++) {
        var n = node.children[i], c = n.data;
        if (!(c instanceof Component)) continue;
        var here;
        if (c.getType() === 'group') here = visit(n) || keep.has(n);
        else here = keep.has(n) || self.accepts(c);
        if (!here) hidden.push(c.UId);
        shown = shown || here;
      }
      return shown;
    };
    visit(this.options.root);
  }
  tree.setFilterHidden(hidden);
  if (becameActive) tree.setAllOpen(true);
  if (this.options.change) this.options.change(this.state);
};

// The menu's sections with their counts over every non-special component under the root.
TreeFilter.prototype.sections = function () {
  var translate = this.options.translate || function (x) { return x; };
  var counts = { type: Object.create(null), gateway: Object.create(null), status: Object.create(null) };
  var names = Object.create(null), self = this;
  this.options.root.walk(function (n) {
    var c = n.data;
    if (n === self.options.root || !(c instanceof Component) || c.getType() === 'group') return;
    if (TreeFilter.isSpecial(c)) return;
    var v;
    try { v = self.valuesOf(c); } catch (e) { return; }
    counts.type[v.type] = (counts.type[v.type] || 0) + 1;
    counts.gateway[v.gateway] = (counts.gateway[v.gateway] || 0) + 1;
    if (v.status) counts.status[v.status] = (counts.status[v.status] || 0) + 1;
    if (v.gateway !== 'none') names[v.gateway] = v.gateway.slice(3);
  });
  var s = this.state;
  var items = function (key, label) {
    Object.keys(s[key]).forEach(function (v) { if (!(v in counts[key])) counts[key][v] = 0; });
    var list = Object.keys(counts[key]).map(function (v) { return { value: v, label: label(v), count: counts[key][v], checked: s[key][v] === true }; });
    list.sort(function (a, b) {
      if (a.value === 'none' || b.value === 'none') return a.value === 'none' ? -1 : 1;
      return a.label.localeCompare(b.label);
    });
    return list;
  };
  var typeItems = items('type', function (v) { return self.typeLabel(v); });
  typeItems.forEach(function (it) { it.icon = 'zel-manager-icon-' + it.value.slice(it.value.lastIndexOf('/') + 1); });
  return [
    { key: 'type', kind: 'select', label: translate('Type'), all: translate('All types'), items: typeItems },
    { key: 'gateway', kind: 'select', label: translate('Gateway'), all: translate('All gateways'),
      items: items('gateway', function (v) { return v === 'none' ? translate('None') : (names[v] !== undefined ? names[v] : v.slice(3)); }) },
    { key: 'status', kind: 'check', label: translate('Status'),
      items: [{ value: 'missing', label: translate('Missing fields'), count: counts.status.missing || 0, checked: s.status.missing === true }] }
  ];
};

TreeFilter.prototype.typeLabel = function (type) {
  var label = this.options.typeLabel ? this.options.typeLabel(type) : undefined;
  if (typeof label === 'string' && label !== '') return label;
  var last = type.slice(type.lastIndexOf('/') + 1).replace(/[_-]/g, ' ');
  return last.charAt(0).toUpperCase() + last.slice(1);
};

TreeFilter.prototype.reset = function () {
  this.state = { type: {}, gateway: {}, status: {} };
  this.active = false;
  this.options.tree.setFilterHidden([]);
  if (this.options.change) this.options.change(this.state);
};
