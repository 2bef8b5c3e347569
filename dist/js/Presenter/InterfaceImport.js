// "Import interface from": the selected user's interface is replaced by a copy of another user's,
// rebuilt in the selected user's style (classic or map). A failure puts the previous interface back.
// The presenter takes the operation in (InterfaceImport.install(Presenter.prototype)).
var InterfaceImport = (function () {
  var FAILED = "Can't import the selected interface";
  var CELL = 100;
  var PAD = 4;
  // element settings an icon of a map user keeps, and those of a map
  var ICON_KEYS = ['accesspassword', 'blinkIconComponent', 'blinkIconComponentValue', 'hideIconComponent',
    'hideIconComponentValue', 'hidden', 'icon', 'name', 'scaleFactorsEdited', 'userlevel'];
  var MAP_KEYS = ['accesspassword', 'background', 'color', 'defaulttab', 'depthLevel', 'gesturable', 'icon',
    'imageVisible', 'name', 'trasparent', 'userlevel'];
  // what a classic element hands the map component made of it
  var WIDGET_KEYS = ['name', 'blinkIconComponent', 'blinkIconComponentValue', 'hideIconComponent', 'hideIconComponentValue',
    'disableIconComponent', 'disableIconComponentValue', 'userlevel'];
  // ids that name one element, page or widget: a copy gets its own
  var OWN_IDS = ['UId', 'parentUid', 'parentUId', 'id', 'guiUUID', 'pemuWidgetId', 'maps', 'components', 'reference', 'UILevel'];

  function given(v) { return v !== undefined && v !== null && v !== ''; }
  function isObject(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function pick(entry, keys) {
    var out = {};
    keys.forEach(function (k) { if (Object.prototype.hasOwnProperty.call(entry, k) && entry[k] !== undefined) out[k] = ModelCopy.deep(entry[k]); });
    return out;
  }

  function withoutIds(entry) {
    var out = {};
    Object.keys(entry).forEach(function (k) {
      if (OWN_IDS.indexOf(k) < 0 && ModelCopy.isSafeKey(k)) out[k] = ModelCopy.deep(entry[k]);
    });
    return out;
  }

  // Where the index-th widget of a map goes on a canvas of width w and height h: rows of 100 x 100
  // cells with 4 px padding, continuing beside the first column when the rows pass the bottom.
  function position(index, w, h) {
    var cols = Math.max(1, Math.floor(w / CELL));
    var x = (index % cols) * CELL + PAD;
    var y = Math.floor(index / cols) * CELL;
    if (h > 0 && y + CELL >= h) {
      var wrap = Math.floor(y / h) - 1;
      x += (wrap + 1) * PAD + PAD;
      y = ((y + CELL) % h) + 2 * wrap;
    }
    return { x: x, y: y + PAD };
  }

  function entries(ui) {
    return (Array.isArray(ui) ? ui : []).filter(isObject);
  }

  var methods = {};

  // classic from classic: every element under its parent on its own level; an element whose parent
  // was not rebuilt goes with it
  methods.importClassicFromClassic = function (ui) {
    var self = this;
    var made = Object.create(null);
    entries(ui).forEach(function (e) {
      var parent;
      if (given(e.parentUid)) {
        parent = made[String(e.parentUid)];
        if (!parent) return;
      }
      var node = self.addUIComponent(withoutIds(e), parent, e.UILevel);
      if (node && given(e.UId)) made[String(e.UId)] = node;
    });
  };

  // classic from map: icons become primary menus, their maps the menus below, each placed component
  // still in the project an element showing it
  methods.importClassicFromMap = function (ui) {
    var self = this;
    var m = this.model();
    entries(ui).forEach(function (e) {
      if (given(e.parentUid)) return;
      var el11 = self.addUIComponent(pick(e, ICON_KEYS), undefined, UIComponent.LEVELS[0]);
      if (!el11) return;
      entries(e.maps).forEach(function (map) {
        var el12 = self.addUIComponent(pick(map, ['accesspassword', 'icon', 'name', 'userlevel', 'titles']), el11, UIComponent.LEVELS[1]);
        if (!el12) return;
        entries(map.components).forEach(function (mc) {
          var comp = given(mc.reference) ? m.getComponentByUid(mc.reference) : undefined;
          if (comp) self.addUIComponent(comp, el12, UIComponent.LEVELS[2]);
        });
      });
    });
  };

  // map from classic: primary menus become icons, the menus below them maps, the elements showing a
  // component widgets placed in rows
  methods.importMapFromClassic = function (ui, canvas) {
    var self = this;
    var m = this.model();
    var icons = Object.create(null);
    var maps = Object.create(null);
    var list = entries(ui);
    var w = canvas && Number(canvas.w) > 0 ? Number(canvas.w) : 1024;
    var h = canvas && Number(canvas.h) > 0 ? Number(canvas.h) : 768;
    list.forEach(function (e) {
      var key = String(e.UId);
      if (e.UILevel === UIComponent.LEVELS[0]) {
        var icon = self.addUIComponent(pick(e, ICON_KEYS), undefined, UIComponent.LEVELS[0]);
        if (icon) icons[key] = icon;
      } else if (e.UILevel === UIComponent.LEVELS[1]) {
        var owner = icons[String(e.parentUid)];
        if (!owner) return;
        maps[key] = { map: self.addMapTo(owner, pick(e, ['accesspassword', 'icon', 'name', 'userlevel'])), icon: owner };
      } else if (e.UILevel === UIComponent.LEVELS[2]) {
        var comp = given(e.referenceUId) ? m.getComponentByUid(e.referenceUId) : undefined;
        if (!comp) return;
        var mapNode;
        var under = maps[String(e.parentUid)];
        if (under) mapNode = under.map;
        else if (icons[String(e.parentUid)]) {
          var iconNode = icons[String(e.parentUid)];
          mapNode = iconNode.data.getMaps()[0] || self.addMapTo(iconNode);
        }
        if (!mapNode) return;
        var widget = pick(e, WIDGET_KEYS);
        if (isObject(e.icon)) {
          widget.icons = [0, 1].map(function (status) { var i = ModelCopy.deep(e.icon); i.status = status; return i; });
          widget.iconChanged = true;
        }
        widget.position = position(mapNode.data.components.length, w, h);
        var placed = self.addComponentToMap(comp, mapNode, widget);
        // a component without icons is placed all the same; its widget takes the element's icons
        var mc = placed || mapNode.data.components[mapNode.data.components.length - 1];
        if (mc && widget.icons) { mc.data.icons = widget.icons; mc.data.iconChanged = true; }
      }
    });
  };

  // map from map: icons, maps and widgets again with their settings, without the components gone
  methods.importMapFromMap = function (ui) {
    var self = this;
    var m = this.model();
    entries(ui).forEach(function (e) {
      if (given(e.parentUid)) return;
      var icon = self.addUIComponent(pick(e, ICON_KEYS), undefined, UIComponent.LEVELS[0]);
      if (!icon) return;
      entries(e.maps).forEach(function (map) {
        var mapNode = self.addMapTo(icon, pick(map, MAP_KEYS));
        entries(map.components).forEach(function (mc) {
          var comp = given(mc.reference) ? m.getComponentByUid(mc.reference) : undefined;
          if (!comp) return;
          var settings = withoutIds(mc);
          var placed = self.addComponentToMap(comp, mapNode, settings);
          var node = placed || mapNode.data.components[mapNode.data.components.length - 1];
          if (node && Array.isArray(mc.icons)) node.data.icons = ModelCopy.deep(mc.icons);
          if (node && mc.iconChanged !== undefined) node.data.iconChanged = mc.iconChanged;
        });
      });
    });
  };

  methods.importUserInterface = function (source) {
    var m = this.model();
    var target = m.getSelectUser();
    if (!source || !source.data || !target || source === target) return false;
    // leaving the User Interface tab writes the editor's copy back; that editor writes no more
    var gui = this.env.GUI || (typeof GUI !== 'undefined' ? GUI : undefined);
    if (gui) {
      try { gui.activate(gui.TAB.COMPONENTS); } catch (e) { console.error('import interface: tab switch failed:', e); }
    }
    var ui = ModelCopy.deep(entries(source.data.UI));
    this.saveUser(target);
    var backup = ModelCopy.deep(target.data.UI);
    var fromMap = source.data.userInterfaceStyle === 'map';
    var toMap = target.data.userInterfaceStyle === 'map';
    try {
      this.clearInterface();
      m.getUIComponentsRoot().interfaceUser = target;
      if (toMap && fromMap) this.importMapFromMap(ui);
      else if (toMap) this.importMapFromClassic(ui, target.data.canvas);
      else if (fromMap) this.importClassicFromMap(ui);
      else this.importClassicFromClassic(ui);
      this.saveUser(target);
    } catch (e) {
      console.error('import interface failed:', e);
      target.data.UI = backup;
      try { this.loadUser(target); } catch (e2) { console.error('import interface: reload failed:', e2); }
      this.env.error(this.tr(FAILED));
      return false;
    }
    if (this.uiView()) this.uiView().selectUser(target);
    this.uiPublish(Topics.VIEW_UICOMPONENTS_DEPENDENCIES);
    return true;
  };

  return {
    FAILED: FAILED,
    position: position,
    methods: methods,
    install: function (proto) { Object.keys(methods).forEach(function (k) { proto[k] = methods[k]; }); }
  };
})();
