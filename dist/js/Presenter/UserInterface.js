// The presenter's operations on the selected user's interface tree: elements, maps and the
// components placed on them, and the steps that serialise the tree into the user's record and
// rebuild it. The presenter takes them in (UserInterface.install(Presenter.prototype)).
// The editor draws the elements, maps and map components it makes; start-up sets the drawing side
// the presenter drives, `this.interfaceView` {selectUser(userNode), componentRenamed(UId, old name,
// name)} (absent in a presenter without views).
var UserInterface = (function () {
  function isNode(n) { return n instanceof Node; }
  function holds(n, cls) { return isNode(n) && n.data instanceof cls; }
  function given(v) { return v !== undefined && v !== null && v !== ''; }

  var methods = {};

  // The interface editor's drawing side, once the views are up.
  methods.uiView = function () {
    return this.viewReady ? this.interfaceView : undefined;
  };

  methods.uiPublish = function (topic, args) {
    this.env.publish(topic, args);
  };

  methods.uiTopics = function (kind, id, on) {
    if (typeof PubSub === 'undefined') return;
    if (on) PubSub.subscribeObject(kind, id); else PubSub.unsubscribeObject(kind, id);
  };

  // The skin's default icon set (its parameters), else the first one.
  methods.defaultIconSetParams = function () {
    var m = this.model();
    var rm = m.ResourcesManager;
    var id = m.skin && m.skin.Preferences ? m.skin.Preferences.defaultIconsPan : undefined;
    var set = id !== undefined ? (rm.getSpriteByParamId(id) || rm.getSpriteById(id)) : undefined;
    if (!set) set = rm.getIconSets()[0];
    return set ? set.params : undefined;
  };

  methods.interfacePreference = function (key) {
    var p = this.prefs();
    return p.getInterfacePreference(key);
  };

  // Keeps the list of nodes showing a component free of empty entries and of other entries
  // with the given guiUUID, then adds the node.
  function link(componentNode, node, guiUUID) {
    var c = componentNode.data;
    var list = Array.isArray(c.getParamVal('interfacesLinkedUIComponents')) ? c.getParamVal('interfacesLinkedUIComponents') : [];
    list = list.filter(function (n) {
      if (!n || !n.data) return false;
      if (guiUUID === undefined) return true;
      var g = n.data.getParamVal('guiUUID');
      return g !== guiUUID;
    });
    if (list.indexOf(node) < 0) list.push(node);
    c.setParamVal('interfacesLinkedUIComponents', list);
  }

  function unlink(componentNode, test) {
    if (!componentNode || !componentNode.data) return;
    var list = componentNode.data.getParamVal('interfacesLinkedUIComponents');
    if (!Array.isArray(list)) return;
    componentNode.data.setParamVal('interfacesLinkedUIComponents', list.filter(function (n) { return n && !test(n); }));
  }

  // ---- elements ----

  methods.addUIComponent = function (params, parent, level) {
    var m = this.model();
    var entry;
    var fromComponent;
    if (params === undefined) {
      var set = this.defaultIconSetParams();
      entry = { icon: Icon.create({ position: { x: 0, y: 0 } }, set) };
    } else if (typeof params === 'string') {
      entry = {};
    } else if (isNode(params)) {
      if (!(params.data instanceof Component)) {
        console.log('Only a node containing Component instance can be added to interface');
        return undefined;
      }
      fromComponent = params;
      var icons = params.data.getParamVal('icons');
      entry = { referenceUId: params.data.UId };
      if (Array.isArray(icons) && icons[0]) entry.icon = ModelCopy.deep(icons[0]);
    } else if (params && typeof params === 'object') {
      entry = params;
    } else {
      return undefined;
    }
    var into = isNode(parent) ? parent : m.getUIComponentsRoot();
    if (level === undefined) level = entry.UILevel;
    var node = m.addUIComponent(entry.UId, into, level, { id: entry.id, guiUUID: entry.guiUUID, pemuWidgetId: entry.pemuWidgetId });
    var el = node.data;
    el.parentUId = into.data ? into.data.UId : undefined;
    el.referenceUId = entry.referenceUId;
    el.setParamVal('name', this.tr('Untitled'));
    if (given(el.referenceUId)) {
      var comp = m.getComponentByUid(el.referenceUId);
      if (!comp) {
        m.removeUIComponent(node);
        console.log('Reference Component not found: id of component missing in the component list: ' + el.referenceUId);
        return undefined;
      }
      el.m_refComponent = comp;
      link(comp, node, given(entry.guiUUID) ? entry.guiUUID : undefined);
      var title = comp.data.getParamVal('usertitle');
      el.setParamVal('name', given(title) ? title : comp.data.getParamVal('name'));
    } else {
      el.referenceUId = undefined;
    }
    this.uiTopics('uicomponent', el.id, true);
    Object.keys(entry).forEach(function (k) {
      if (!ModelCopy.isSafeKey(k)) return;
      var v = entry[k];
      switch (k) {
        case 'icon': el.setParamVal('icon', ModelCopy.merge(ModelCopy.deep(el.getParamVal('icon')) || {}, v)); break;
        case 'referenceUId': break;
        case 'parentUid': case 'parentUId': break;
        case 'UILevel': el.UILevel = v; break;
        case 'special': el.setParamVal('special', ModelCopy.deep(v)); break;
        case 'type': case 'UId': case 'id': case 'guiUUID': case 'maps': break;
        case 'scaleFactorsEdited': el.scaleFactorsEdited = v; el.setParamVal(k, ModelCopy.deep(v)); break;
        default: el.setParamVal(k, ModelCopy.deep(v));
      }
    });
    // a type's optional hook, set on its components by its scripts
    if (fromComponent && typeof fromComponent.data.dropInClassicStyle === 'function') fromComponent.data.dropInClassicStyle(node, into);
    return node;
  };

  methods.removeUIComponent = function (node, view) {
    var m = this.model();
    if (!isNode(node)) return undefined;
    if (node === m.getUIComponentsRoot()) return undefined;
    if (view) this.deselectUIComponent();
    var el = node.data;
    var parent = node.tParent;
    var guiUUID = el.getParamVal('guiUUID');
    unlink(el.m_refComponent, function (n) { return n === node || (n.data && n.data.getParamVal('guiUUID') === guiUUID); });
    var self = this;
    node.children.slice().forEach(function (c) { self.removeUIComponent(c, false); });
    if (m.removeUIComponent(node) !== 0) {
      console.log('Can not remove component');
      return undefined;
    }
    var maps = el.getMaps().slice();
    for (var i = 0; i < maps.length; i++) if (this.removeMapFrom(maps[i], node) !== true) break;
    this.uiTopics('uicomponent', el.id, false);
    if (view) {
      if (parent && parent.children.length) this.selectUIComponent(parent.children[0]);
    }
    this.uiPublish(Topics.VIEW_UICOMPONENTS_DEPENDENCIES);
    return true;
  };

  methods.selectUIComponent = function (node, fromClick) {
    if (!isNode(node)) return false;
    this.deselectUIComponent();
    this.model().setSelectUIComponent(node);
    if (!holds(node, UIComponent)) return node;
    if (node.data.getMaps().length === 0) this.addMapTo(node);
    var first = node.data.getMaps()[0];
    if (first) this.selectMap(first);
    return node;
  };

  methods.getSelectUIComponent = function () { return this.model().getSelectUIComponent(); };
  methods.getUIComponentByUid = function (UId) { return this.model().getUIComponentByUid(UId); };
  methods.deselectUIComponent = function () {
    var old = this.model().deselectUIComponent();
    return old;
  };

  // ---- maps ----

  methods.addMapTo = function (elNode, entry) {
    if (!holds(elNode, UIComponent)) return undefined;
    var m = this.model();
    var set = this.defaultIconSetParams();
    var info = m.skin && m.skin.ComponentsInfo && m.skin.ComponentsInfo.MapTab && Array.isArray(m.skin.ComponentsInfo.MapTab.defaultIcons)
      ? m.skin.ComponentsInfo.MapTab.defaultIcons[0] : undefined;
    var pos = info && info.position ? info.position : { x: 6, y: 14 };
    var icon = set ? Icon.fromSet(set, Number(pos.x) || 0, Number(pos.y) || 0) : Icon.create({});
    delete icon.status;
    var src = ModelCopy.isPlainObject(entry) ? ModelCopy.deep(entry) : {};
    if (src.icon && src.icon.srcId === 'app/resource/0') src.icon.srcId = 'ZELIcons';
    var merged = ModelCopy.merge({ name: this.tr('Untitled'), icon: icon }, src);
    var mapNode = elNode.data.addMap();
    var map = mapNode.data;
    map.name = merged.name;
    this.uiTopics('map', map.id, true);
    var self = this;
    Object.keys(merged).forEach(function (k) {
      if (k === 'components') return;
      self.uiPublish(Topics.of(Topics.MODEL_MAP_PARAMETER, map.id), [mapNode, k, merged[k]]);
      // without the page's topics the field is set here
      if (typeof PubSub === 'undefined') map.setParamVal(k, merged[k]);
    });
    return mapNode;
  };

  methods.removeMapFrom = function (mapNode, elNode) {
    if (!holds(mapNode, ZelMap)) { console.log('oNode not contains Map instance'); return undefined; }
    if (!holds(elNode, UIComponent)) { console.log('oNodeUIComponent not contains UIComponent instance'); return undefined; }
    if (elNode.data.removeMap(mapNode) !== 0) return undefined;
    var list = mapNode.data.components.slice();
    for (var i = 0; i < list.length; i++) if (this.removeMapComponentFrom(list[i], mapNode) !== true) break;
    this.uiTopics('map', mapNode.data.id, false);
    var first = elNode.data.getMaps()[0];
    if (first && this.model().getSelectUIComponent() === elNode) this.selectMap(first);
    return true;
  };

  methods.selectMap = function (mapNode) {
    var el = this.model().getSelectUIComponent();
    return el && holds(el, UIComponent) ? el.data.setSelectMap(mapNode) : undefined;
  };
  methods.getSelectMap = function () {
    var el = this.model().getSelectUIComponent();
    return el && holds(el, UIComponent) ? el.data.getSelectMap() : undefined;
  };
  methods.deselectMap = function () {
    var el = this.model().getSelectUIComponent();
    return el && holds(el, UIComponent) ? el.data.deselectMap() : undefined;
  };

  // ---- map components ----

  methods.addComponentToMap = function (compNode, mapNode, entry) {
    if (!holds(compNode, Component)) { console.log('Only a Component instance can be added to a Map'); return undefined; }
    if (!holds(mapNode, ZelMap)) { console.log('Component can add only to a Map instance'); return undefined; }
    var c = compNode.data;
    var scale = this.interfacePreference('iconsScaleFactor');
    if (Number(scale) > 10000) {
      scale = 1;
      var p = this.prefs();
      p.setInterfacePreferences('iconsScaleFactor', 1);
    }
    if (scale === undefined) scale = 1;
    var src = ModelCopy.isPlainObject(entry) ? ModelCopy.deep(entry) : {};
    // merge leaves out what the component does not set
    var merged = ModelCopy.merge({}, {
      name: c.getParamVal('name'), scaleFactor: scale,
      uiDisableCircle: c.getParamVal('uiDisableCircle'), colorIconBackground: c.getParamVal('colorIconBackground')
    }, src);
    var mcNode = mapNode.data.addMapComponent(compNode, mapNode);
    var mc = mcNode.data;
    link(compNode, mcNode, undefined);
    ['', '2', '3', '4', '5'].forEach(function (n) {
      var v = c.getParamVal('defaultViewMode' + n);
      if (v !== undefined) mc['viewmode' + n] = v;
    });
    var detail = c.getParamVal('defaultDetailViewMode');
    if (detail !== undefined) mc.detailViewmode = detail;
    var icons = c.getParamVal('icons');
    var answer = mcNode;
    if (Array.isArray(icons)) mc.icons = icons.map(function (i) { return ModelCopy.deep(i); });
    else answer = undefined; // placed all the same, with no icons
    this.uiTopics('mapcomponent', mc.id, true);
    var self = this;
    Object.keys(merged).forEach(function (k) {
      if (k === 'reference') { console.log('Set reference to MapComponent'); return; }
      self.uiPublish(Topics.of(Topics.MODEL_MAPCOMPONENT_PARAMETER, mc.id), [mcNode, k, merged[k]]);
      if (typeof PubSub === 'undefined') mc.setParamVal(k, merged[k]);
    });
    return answer;
  };

  methods.removeMapComponentFrom = function (mcNode, mapNode) {
    if (!holds(mcNode, MapComponent)) { console.log('Only a MapComponent instance can be removed from a Map'); return undefined; }
    if (!holds(mapNode, ZelMap)) mapNode = mcNode.data.getReferenceMap();
    if (!holds(mapNode, ZelMap) || mapNode.data.removeMapComponent(mcNode) !== true) return undefined;
    unlink(mcNode.data.getReference(), function (n) { return n === mcNode; });
    if (this.selectedMapComponent === mcNode) this.selectedMapComponent = undefined;
    this.uiTopics('mapcomponent', mcNode.data.id, false);
    return true;
  };

  methods.selectMapComponent = function (mcNode) {
    if (!holds(mcNode, MapComponent)) return undefined;
    this.selectedMapComponent = mcNode;
    return mcNode;
  };
  methods.deselectMapComponent = function () { var n = this.selectedMapComponent; this.selectedMapComponent = undefined; return n; };
  methods.getSelectMapComponent = function () { return this.selectedMapComponent; };

  // ---- serialising and rebuilding ----

  methods.saveUser = function (userNode) {
    var m = this.model();
    var node = userNode || m.getSelectUser();
    if (!node || !node.data) return undefined;
    // only the user whose tree is open is written; a project just read has no open tree
    if (m.getUIComponentsRoot().interfaceUser !== node) return node.data.UI;
    var ui = [];
    var visit = function (n) {
      var el = n.data;
      if (given(el.referenceUId)) {
        var comp = m.getComponentByUid(el.referenceUId);
        if (!comp) return;
        var g = el.getParamVal('guiUUID');
        var seen = false;
        unlink(comp, function (x) {
          if (!x.data || x.data.getParamVal('guiUUID') !== g) return false;
          if (seen) return true;
          seen = true;
          return false;
        });
      }
      ui.push(el.encodeJSON());
      n.children.forEach(visit);
    };
    m.getUIComponentsRoot().children.forEach(visit);
    node.data.UI = ui;
    return ui;
  };

  methods.loadUser = function (userNode) {
    var m = this.model();
    var self = this;
    this.clearInterface();
    if (!userNode || !userNode.data) return;
    this.refreshAdminPermissions(userNode);
    m.getUIComponentsRoot().interfaceUser = userNode;
    var list = Array.isArray(userNode.data.UI) ? userNode.data.UI : [];
    list.forEach(function (raw) {
      if (!raw || typeof raw !== 'object') return;
      var entry = ModelCopy.deep(raw);
      var parent;
      if (given(entry.parentUid)) {
        parent = m.getUIComponentByUid(entry.parentUid);
        if (!parent) { console.log('UI Error parent ui not found for this component'); return; }
      }
      var maps = Array.isArray(entry.maps) ? entry.maps : [];
      delete entry.maps;
      var node = self.addUIComponent(entry, parent);
      if (!node) return;
      maps.forEach(function (mapEntry) {
        if (!mapEntry || typeof mapEntry !== 'object') return;
        var comps = Array.isArray(mapEntry.components) ? mapEntry.components : [];
        delete mapEntry.components;
        var mapNode = self.addMapTo(node, mapEntry);
        comps.forEach(function (mcEntry) {
          if (!mcEntry || typeof mcEntry !== 'object') return;
          var comp = given(mcEntry.reference) ? m.getComponentByUid(mcEntry.reference) : undefined;
          if (!comp) return;
          delete mcEntry.reference;
          self.addComponentToMap(comp, mapNode, mcEntry);
        });
      });
    });
  };

  // Drops the open tree (its topics and component links with it) and starts a new one.
  methods.clearInterface = function () {
    var m = this.model();
    var self = this;
    m.getUIComponentsRoot().children.slice().forEach(function (n) { self.removeUIComponent(n, false); });
    this.selectedMapComponent = undefined;
    m.resetInterface();
  };

  methods.checkUserInterfaceUIds = function (ui, style) {
    return ProjectJSON.checkUserInterfaceUIds(ui, style);
  };

  methods.resetPemuInterfaceIds = function () {
    var out = [];
    this.model().getUIComponentsRoot().walk(function (n) {
      if (!(n.data instanceof UIComponent)) return;
      n.data.setParamVal('pemuWidgetId', ZelIds.ulid());
      out.push(n.data);
    });
    return out;
  };

  return {
    methods: methods,
    install: function (proto) { Object.keys(methods).forEach(function (k) { proto[k] = methods[k]; }); }
  };
})();
