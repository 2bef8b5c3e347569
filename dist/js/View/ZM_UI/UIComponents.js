// The interface editor's working copy: primary menus (Icon), pages (Tab), their maps (Map) and the
// widgets on them (Shape), each rebuilt from and written to plain JSON. Every element takes its id
// from the editor (`editor.generateId`) and is entered in the editor's id table. Also the template
// of a new element and the id stripping of copies.
var UIComponents = (function () {
  var copy = function (v) { return ModelCopy.deep(v); };
  var isObj = function (v) { return ModelCopy.isPlainObject(v); };
  // keys of a list kept out of history states and of copies
  var TRANSIENT = ['panning', 'render_phase', 'old_positions'];

  function list(json, make) {
    var src = isObj(json) && Array.isArray(json.list) ? json.list : [];
    var out = { list: [], active: isObj(json) && typeof json.active === 'number' ? json.active : 0 };
    src.forEach(function (item) { if (isObj(item)) out.list.push(make(item)); });
    if (out.active >= out.list.length) out.active = out.list.length ? out.list.length - 1 : 0;
    return out;
  }

  function listJSON(l, noActive) {
    var out = { list: l.list.map(function (e) { return e.toJSON(noActive); }) };
    if (!noActive) out.active = l.active;
    return out;
  }

  function dataOf(json) {
    var d = isObj(json) && isObj(json.data) ? copy(json.data) : {};
    TRANSIENT.forEach(function (k) { delete d[k]; });
    return d;
  }

  // A widget; its sub-widgets hang from `components`.
  function Shape(editor, json) {
    this.kind = 'shape';
    this.id = editor.generateId(json.id);
    this.data = dataOf(json);
    this.x = Number(json.x) || 0;
    this.y = Number(json.y) || 0;
    this.width = json.width === undefined ? undefined : Number(json.width) || 0;
    this.height = json.height === undefined ? undefined : Number(json.height) || 0;
    this.group = json.group === undefined ? undefined : json.group;
    this.locked = json.locked === true;
    this.keepProportion = json.keepProportion === true;
    this.components = list(json.components, function (j) { return new Shape(editor, j); });
    editor.register(this);
  }
  Shape.prototype.toJSON = function (noActive) {
    var out = { id: this.id, data: copy(this.data), x: this.x, y: this.y };
    if (this.width !== undefined) out.width = this.width;
    if (this.height !== undefined) out.height = this.height;
    if (this.group !== undefined) out.group = this.group;
    if (this.locked) out.locked = true;
    if (this.keepProportion) out.keepProportion = true;
    out.components = listJSON(this.components, noActive);
    return out;
  };
  Shape.prototype.children = function () { return this.components.list; };

  // A page's map: its setup and its widgets, back to front.
  function Map(editor, json) {
    this.kind = 'map';
    json = isObj(json) ? json : {};
    this.setup = isObj(json.setup) ? copy(json.setup) : {};
    this.components = list(json.components, function (j) { return new Shape(editor, j); });
  }
  Map.prototype.toJSON = function (noActive) {
    return { setup: copy(this.setup), components: listJSON(this.components, noActive) };
  };

  // A page (secondary menu in classic mode).
  function Tab(editor, json) {
    this.kind = 'tab';
    this.id = editor.generateId(json.id);
    this.data = dataOf(json);
    this.map = new Map(editor, json.map);
    editor.register(this);
  }
  Tab.prototype.toJSON = function (noActive) {
    return { id: this.id, data: copy(this.data), map: this.map.toJSON(noActive) };
  };
  Tab.prototype.children = function () { return this.map.components.list; };

  // A primary menu: its pages, or (classic, while it has none) its own widgets.
  function Icon(editor, json) {
    this.kind = 'icon';
    this.id = editor.generateId(json.id);
    this.data = dataOf(json);
    this.tabs = list(json.tabs, function (j) { return new Tab(editor, j); });
    this.components = list(json.components, function (j) { return new Shape(editor, j); });
    editor.register(this);
  }
  Icon.prototype.toJSON = function (noActive) {
    var out = { id: this.id, data: copy(this.data), tabs: listJSON(this.tabs, noActive) };
    if (this.components.list.length || !this.tabs.list.length) out.components = listJSON(this.components, noActive);
    return out;
  };
  Icon.prototype.children = function () { return this.tabs.list.length ? this.tabs.list : this.components.list; };

  // Every element of a JSON part (a menu, page, widget or a list of them) loses its ids.
  function stripIds(part) {
    if (Array.isArray(part)) return part.map(stripIds);
    if (!isObj(part)) return part;
    var out = {};
    Object.keys(part).forEach(function (k) {
      if (k === 'id' || k === 'guiUUID' || k === 'pemuWidgetId') return;
      if (k === 'data' && isObj(part.data)) {
        var d = copy(part.data);
        delete d.id; delete d.guiUUID; delete d.pemuWidgetId; delete d.interfaceId;
        out.data = d;
        return;
      }
      out[k] = stripIds(part[k]);
    });
    return out;
  }

  function conditions(d, withDisable) {
    d.hideIconComponent = ''; d.hideIconComponentValue = '1';
    if (withDisable) { d.disableIconComponent = ''; d.disableIconComponentValue = '1'; }
    d.blinkIconComponent = ''; d.blinkIconComponentValue = '1';
    return d;
  }

  // The template of a new element: a primary menu with one page holding one widget.
  // env: {icon: the icon at column 2, row 7 of the default set, grid, gridEnabled, iconsScaleFactor, iconsTextAlign}
  function structure(env) {
    var icon = function () { return copy(env.icon); };
    var grid = Array.isArray(env.grid) ? Number(env.grid[0]) : Number(env.grid);
    var widget = conditions({
      icons: [icon(), icon()], title: '', hidden: false, password: '', userGroup: '',
      scaleFactor: env.iconsScaleFactor === undefined ? 1 : Number(env.iconsScaleFactor) || 1,
      scaleFactorWidth: 1, scaleFactorHeight: 1, bold: false, textFormat: '',
      textAlign: env.iconsTextAlign || 'left', viewmode: 0, detailViewmode: 0, circleIcon: true, colorIconBackground: true
    }, true);
    widget.selected_icon = 0;
    widget.pemuData = '';
    var menu = conditions({ icon: icon(), title: 'Untitled', hidden: false, enabled: true, password: '', userGroup: '' }, false);
    menu.viewmode = 0;
    menu.detailViewmode = 0;
    menu.viewmodelist = [{ 0: 'Classic' }, { 1: 'Modal' }, { 3: 'Hidden' }];
    var page = conditions({ title: 'Untitled', hidden: false, icon: icon(), password: '', userGroup: '' }, false);
    page.isDefaultTab = false;
    return {
      data: menu,
      tabs: { list: [{ data: page, map: {
        setup: {
          gesture: true,
          container: { width: 1024, height: 768, background: { color: 'rgba(0,0,0,1)', image: '', visible: true, transparent: false } },
          grid: { size: grid > 0 ? grid : 10, max: 100, active: env.gridEnabled === undefined ? true : !!env.gridEnabled },
          scale: { current: 1, rate: 0.02, min: 0.5, max: 2, x: 0, y: 0 }
        },
        components: { list: [{ data: widget, x: 0, y: 0, components: { list: [], active: 0 } }], active: 0 }
      } }], active: 0 }
    };
  }

  // One element's JSON without its transient list state, as the history compares it.
  function stateText(el) { return JSON.stringify(el.toJSON(true)); }

  return { Icon: Icon, Tab: Tab, Map: Map, Shape: Shape, stripIds: stripIds, structure: structure, stateText: stateText };
})();
