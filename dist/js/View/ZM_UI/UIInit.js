// The two conversions of the interface editor: the model's interface tree of the selected user into
// the editor's structure (plain JSON of primary menus, pages and widgets), and a structure back into
// the model through the presenter's interface operations.
//
// env: {model: Model, app: Presenter, user: user node, prefs(key) -> interface preference,
//       alert(text), fix: {editor, map} maintenance hooks (optional)}
var UIInit = (function () {
  var copy = function (v) { return ModelCopy.deep(v); };
  var given = function (v) { return v !== undefined && v !== null && v !== ''; };
  var CONDITIONS = ['hideIconComponent', 'hideIconComponentValue', 'disableIconComponent', 'disableIconComponentValue',
    'blinkIconComponent', 'blinkIconComponentValue'];
  var ALIGN_TO_TEXT = { 1: 'center', 2: 'right' };
  var ALIGN_TO_CODE = { left: 0, center: 1, right: 2 };
  var GRID_KEYS = ['gridSize', 'gridColor', 'gridTextColor', 'gridBackgroundImage'];
  var PARSE_ERROR = 'An error has occurred while parsing interface data!';
  // model parameters that the editor names otherwise or holds elsewhere
  var MODEL_OWN = ['name', 'accesspassword', 'userlevel', 'textalign', 'uiDisableCircle', 'position', 'maps'];
  // editor data that has no parameter of its own
  var EDITOR_OWN = ['title', 'password', 'userGroup', 'selected_icon', 'circleIcon', 'colorIconBackground', 'guiUUID',
    'interfaceId', 'enabled', 'UId', 'UId_type', 'textAlign', 'isDefaultTab', 'pemuWidgetId'];

  function isGroup(node) { return !!(node && node.data && node.data.type === 'group'); }

  function gridOf(env) {
    var g = env.prefs('grid');
    var size = Array.isArray(g) ? Number(g[0]) : Number(g);
    var on = env.prefs('gridEnabled');
    return { size: size > 0 ? size : 10, max: 100, active: on === undefined ? true : !!on };
  }

  function canvasOf(user) {
    var c = user && user.data && user.data.canvas ? user.data.canvas : {};
    return { w: Number(c.w) || 1024, h: Number(c.h) || 768 };
  }

  // The parameters the editor has no name for travel along unchanged.
  function carry(params, data, skip) {
    Object.keys(params || {}).forEach(function (k) {
      if (!ModelCopy.isSafeKey(k) || data.hasOwnProperty(k) || MODEL_OWN.indexOf(k) >= 0 || (skip && skip.indexOf(k) >= 0)) return;
      if (params[k] === undefined) return;
      data[k] = copy(params[k]);
    });
    return data;
  }

  function colorText(c) {
    c = c && typeof c === 'object' ? c : {};
    return 'rgba(' + (Number(c.R) || 0) + ',' + (Number(c.G) || 0) + ',' + (Number(c.B) || 0) + ',1)';
  }

  // "#rrggbb", or the first three numbers between the brackets.
  function parseColor(text) {
    text = String(text || '');
    if (text.charAt(0) === '#') {
      var h = text.slice(1);
      if (h.length === 3) h = h.replace(/(.)/g, '$1$1');
      return { R: parseInt(h.slice(0, 2), 16) || 0, G: parseInt(h.slice(2, 4), 16) || 0, B: parseInt(h.slice(4, 6), 16) || 0 };
    }
    var inner = text.slice(text.indexOf('(') + 1, text.indexOf(')') < 0 ? text.length : text.indexOf(')')).split(',');
    return { R: Number(inner[0]) || 0, G: Number(inner[1]) || 0, B: Number(inner[2]) || 0 };
  }

  function setupOf(map, env) {
    var c = canvasOf(env.user);
    var m = map || {};
    return {
      gesture: m.gesturable === undefined ? true : !!m.gesturable,
      container: { width: c.w, height: c.h, background: {
        color: colorText(m.color), image: m.background || '', visible: m.imageVisible === undefined ? true : !!m.imageVisible,
        transparent: m.trasparent === undefined ? false : !!m.trasparent } },
      grid: gridOf(env),
      depthLevel: m.depthLevel === undefined ? 'max' : m.depthLevel
    };
  }

  // ---- model -> editor ----

  function titleOf(p) { return given(p.title) ? p.title : p.name; }

  function conditionsOf(src, data) {
    CONDITIONS.forEach(function (k) { if (src[k] !== undefined) data[k] = copy(src[k]); });
    return data;
  }

  function menuData(el) {
    var p = el.getParameters();
    var d = { icon: copy(p.icon), title: titleOf(p), titles: copy(p.titles), hidden: !!p.hidden,
      password: p.accesspassword || '', userGroup: p.userlevel || '' };
    conditionsOf(p, d);
    d.viewmode = p.viewmode === undefined ? 0 : p.viewmode;
    d.detailViewmode = p.detailViewmode === undefined ? 0 : p.detailViewmode;
    d.guiUUID = p.guiUUID;
    d.pemuWidgetId = p.pemuWidgetId;
    if (p.groupChildrenByType !== undefined) d.groupChildrenByType = p.groupChildrenByType;
    d.interfaceId = el.id;
    return carry(p, d);
  }

  function pageData(src, extra) {
    var d = { title: given(src.title) ? src.title : src.name, titles: copy(src.titles), hidden: !!src.hidden, icon: copy(src.icon),
      enabled: true, isDefaultTab: !!src.defaulttab, password: src.accesspassword || '', userGroup: src.userlevel || '' };
    conditionsOf(src, d);
    ['nameChanged', 'guiUUID', 'pemuWidgetId', 'groupChildrenByType', 'pemuIcon'].forEach(function (k) { if (src[k] !== undefined) d[k] = copy(src[k]); });
    GRID_KEYS.forEach(function (k) { d[k] = src[k] === undefined ? null : src[k]; });
    return ModelCopy.merge(d, extra || {});
  }

  // A widget from a classic element's parameters or a map component's fields.
  function widgetData(src, comp, id) {
    var c = comp.data;
    var own = c.getParamVal('usertitle');
    var icons = Array.isArray(src.icons) && src.icons.length ? src.icons : (c.getParamVal('icons') || []);
    var d = { UId: c.UId,
      scaleFactor: src.scaleFactor === undefined ? 1 : src.scaleFactor,
      scaleFactorWidth: src.scaleFactorWidth === undefined ? 1 : src.scaleFactorWidth,
      scaleFactorHeight: src.scaleFactorHeight === undefined ? 1 : src.scaleFactorHeight,
      viewmode: src.viewmode === undefined ? 0 : src.viewmode, detailViewmode: src.detailViewmode === undefined ? 0 : src.detailViewmode,
      icons: copy(icons), icon: copy(src.icon !== undefined ? src.icon : icons[0]),
      title: given(src.name) ? src.name : (given(own) ? own : c.getParamVal('name')), titles: copy(src.titles), hidden: !!src.hidden };
    conditionsOf(src, d);
    d.circleIcon = !src.uiDisableCircle;
    d.colorIconBackground = src.colorIconBackground === undefined ? true : src.colorIconBackground;
    d.bold = !!src.bold;
    d.textFormat = src.textFormat || '';
    d.textAlign = ALIGN_TO_TEXT[src.textalign] || 'left';
    ['interfacesUIIconsEdited', 'scaleFactorsEdited', 'nameChanged'].forEach(function (k) { if (src[k] !== undefined) d[k] = src[k]; });
    d.userGroup = src.userlevel || '';
    d.guiUUID = src.guiUUID;
    d.pemuWidgetId = src.pemuWidgetId;
    d.pemuData = src.pemuData === undefined ? '' : src.pemuData;
    if (src.groupChildrenByType !== undefined) d.groupChildrenByType = src.groupChildrenByType;
    d.interfaceId = id;
    return d;
  }

  function shownComponent(m, UId) {
    var node = given(UId) ? m.getComponentByUid(UId) : undefined;
    return node && !isGroup(node) ? node : undefined;
  }

  // Answers {structure, failed: [{index, entries}]}; a primary menu that fails is kept as its entries.
  function toEditor(env, root) {
    var m = env.model;
    var style = env.user && env.user.data && env.user.data.userInterfaceStyle === 'map' ? 'map' : 'classic';
    var canvas = canvasOf(env.user);
    var used = {};
    var ids = [];
    root.walk(function (n) { if (n !== root && n.data instanceof UIComponent) ids.push(n.data.UId); });
    var next = 1;
    var free = function () { while (used[next]) next++; used[next] = true; return next; };
    var taken = {};
    ids.forEach(function (u) { if (typeof u === 'number' && u > 0) taken[u] = (taken[u] || 0) + 1; });
    Object.keys(taken).forEach(function (u) { used[u] = true; });
    var seen = {};
    var idOf = function (UId) {
      if (typeof UId === 'number' && UId > 0 && !seen[UId]) { seen[UId] = true; return UId; }
      return free();
    };
    var structure = [];
    var failed = [];
    var defaultSeen = false;

    function widgetFromElement(n) {
      var el = n.data;
      var comp = shownComponent(m, el.referenceUId);
      if (!comp) return undefined;
      var p = el.getParameters();
      var data = carry(p, widgetData(p, comp, el.id), ['icon']);
      var w = { id: idOf(el.UId), data: data, x: canvas.w / 2, y: canvas.h / 2, components: { list: [], active: 0 } };
      if (given(p.accesspassword)) w.data.password = p.accesspassword;
      n.children.forEach(function (c) {
        var s = widgetFromElement(c);
        if (s) w.components.list.push(s);
      });
      return w;
    }

    function widgetFromMap(mcNode) {
      var mc = mcNode.data;
      var comp = mc.getReference();
      if (!comp || !comp.data || isGroup(comp) || !m.getComponentByUid(comp.data.UId)) return undefined;
      var src = {};
      Object.keys(mc).forEach(function (k) { src[k] = mc[k]; });
      if (src.iconChanged === false) src.icons = comp.data.getParamVal('icons');
      var data = widgetData(src, comp, mc.id);
      ['viewmode2', 'viewmode3', 'viewmode4', 'viewmode5', 'uiReadOnly', 'firstTimeCreation', 'iconChanged'].forEach(function (k) {
        if (mc[k] !== undefined) data[k] = copy(mc[k]);
      });
      var pos = mc.position && typeof mc.position === 'object' ? mc.position : {};
      return { id: free(), data: data, x: given(pos.x) ? Number(pos.x) : canvas.w / 2, y: given(pos.y) ? Number(pos.y) : canvas.h / 2,
        components: { list: [], active: 0 } };
    }

    function pageFromMap(mapNode, extra) {
      var map = mapNode.data;
      var tab = { id: free(), data: pageData(map, extra), map: { setup: setupOf(map, env), components: { list: [], active: 0 } } };
      map.components.forEach(function (mc) {
        var w = widgetFromMap(mc);
        if (w) tab.map.components.list.push(w);
      });
      return tab;
    }

    function pageFromElement(n, menuNode, index) {
      var el = n.data;
      var p = el.getParameters();
      var comp;
      if (given(el.referenceUId)) {
        comp = m.getComponentByUid(el.referenceUId);
        if (!comp) return undefined;
      }
      var maps = el.getMaps();
      var fallback = menuNode.data.getMaps()[index];
      var first = maps[0] ? maps[0].data : (fallback ? fallback.data : undefined);
      var src = {};
      Object.keys(p).forEach(function (k) { src[k] = p[k]; });
      var tab = { id: idOf(el.UId), data: carry(p, pageData(src, { interfaceId: el.id })),
        map: { setup: setupOf(first, env), components: { list: [], active: 0 } } };
      if (first && src.defaulttab === undefined) tab.data.isDefaultTab = !!first.defaulttab;
      // the page's map has an app widget id of its own
      if (maps[0]) tab.map.setup.pemuWidgetId = maps[0].data.pemuWidgetId;
      if (comp) tab.data.UId = comp.data.UId;
      n.children.forEach(function (c) {
        var w = widgetFromElement(c);
        if (w) tab.map.components.list.push(w);
      });
      return tab;
    }

    function entriesOf(n) {
      var out = [];
      var visit = function (x) { out.push(x.data.encodeJSON()); x.children.forEach(visit); };
      visit(n);
      return out;
    }

    root.children.forEach(function (n, index) {
      try {
        var el = n.data;
        var menu = { id: idOf(el.UId), data: menuData(el), tabs: { list: [], active: 0 }, components: { list: [], active: 0 } };
        if (given(el.referenceUId)) {
          var comp = m.getComponentByUid(el.referenceUId);
          if (!comp) return;
          menu.data.UId = comp.data.UId;
        }
        if (style === 'map') {
          el.getMaps().forEach(function (mapNode) { menu.tabs.list.push(pageFromMap(mapNode)); });
        } else {
          n.children.forEach(function (c) {
            if (c.data.UILevel === 'level-13') {
              var w = widgetFromElement(c);
              if (w) menu.components.list.push(w);
            } else if (c.data.UILevel === 'level-12') {
              var t = pageFromElement(c, n, menu.tabs.list.length);
              if (t) menu.tabs.list.push(t);
            }
          });
        }
        if (env.fix && typeof env.fix.editor === 'function') env.fix.editor(menu);
        menu.tabs.list.forEach(function (t) {
          if (t.data.isDefaultTab && defaultSeen) t.data.isDefaultTab = false;
          else if (t.data.isDefaultTab) defaultSeen = true;
        });
        structure.push(menu);
      } catch (e) {
        console.error(PARSE_ERROR, e && e.message ? e.message : e);
        failed.push({ index: index, entries: entriesOf(n) });
      }
    });
    return { structure: structure, failed: failed };
  }

  // ---- editor -> model ----

  // Keys left unset are not passed: the presenter would set them as parameters.
  function clean(e) {
    Object.keys(e).forEach(function (k) { if (e[k] === undefined) delete e[k]; });
    return e;
  }

  function round4(v) { var n = Number(v); return isFinite(n) ? Math.round(n * 10000) / 10000 : v; }

  // A widget's data as the model keeps it.
  function normaliseWidget(data) {
    var d = copy(data);
    if (d.icon !== undefined && d.icon !== null) {
      var icons = Array.isArray(d.icons) ? d.icons : [];
      icons[Number(d.selected_icon) || 0] = copy(d.icon);
      d.icons = icons;
      d.iconChanged = true;
    }
    ['scaleFactor', 'scaleFactorWidth', 'scaleFactorHeight'].forEach(function (k) { if (d[k] !== undefined) d[k] = round4(d[k]); });
    d.textalign = ALIGN_TO_CODE[d.textAlign] || 0;
    delete d.textAlign;
    if (d.title !== undefined) d.name = d.title;
    delete d.title;
    d.uiDisableCircle = !!d.uiDisableCircle || d.circleIcon === false;
    d.scaleFactorsEdited = true;
    if (d.userGroup !== undefined) { d.userlevel = d.userGroup; delete d.userGroup; }
    if (d.password !== undefined) { d.accesspassword = d.password; delete d.password; }
    return d;
  }

  function settings(data) {
    var out = {};
    Object.keys(data).forEach(function (k) {
      if (!ModelCopy.isSafeKey(k) || EDITOR_OWN.indexOf(k) >= 0 || data[k] === undefined) return;
      if (data[k] === null && GRID_KEYS.indexOf(k) >= 0) return;
      out[k] = copy(data[k]);
    });
    return out;
  }

  // A menu or page showing a component: all its data, with the model's names.
  function referencing(el, level) {
    var d = copy(el.data);
    var e = { UId: el.id, UILevel: level, referenceUId: d.UId, id: d.interfaceId, guiUUID: d.guiUUID, pemuWidgetId: d.pemuWidgetId };
    if (d.userGroup !== undefined) d.userlevel = d.userGroup;
    if (d.password !== undefined) d.accesspassword = d.password;
    ['userGroup', 'password', 'selected_icon', 'circleIcon', 'colorIconBackground', 'guiUUID', 'interfaceId', 'UId', 'pemuWidgetId'].forEach(function (k) { delete d[k]; });
    if (d.nameChanged === undefined) d.nameChanged = true;
    return ModelCopy.merge(e, d);
  }

  function plainMenu(el, level) {
    var d = el.data;
    var e = { UId: el.id, UILevel: level, id: d.interfaceId, guiUUID: d.guiUUID, pemuWidgetId: d.pemuWidgetId };
    e = ModelCopy.merge(e, settings(d));
    e.name = d.title;
    e.hidden = !!d.hidden;
    e.userlevel = d.userGroup || '';
    e.accesspassword = d.password || '';
    e.scaleFactorsEdited = true;
    if (d.groupChildrenByType !== undefined) e.groupChildrenByType = !!d.groupChildrenByType;
    if (d.interfacesUIIconsEdited !== true) delete e.interfacesUIIconsEdited;
    return e;
  }

  function mapEntry(tab) {
    var d = tab.data;
    var bg = tab.map.setup && tab.map.setup.container && tab.map.setup.container.background ? tab.map.setup.container.background : {};
    var e = { icon: copy(d.icon), name: d.title, titles: copy(d.titles), background: bg.image || '', defaulttab: !!d.isDefaultTab,
      accesspassword: d.password || '', userlevel: d.userGroup || '', color: parseColor(bg.color),
      gesturable: tab.map.setup.gesture === undefined ? true : !!tab.map.setup.gesture,
      imageVisible: bg.visible === undefined ? true : !!bg.visible, trasparent: !!bg.transparent };
    if (d.pemuIcon !== undefined) e.pemuIcon = copy(d.pemuIcon);
    var own = tab.map.setup.pemuWidgetId !== undefined ? tab.map.setup.pemuWidgetId : d.pemuWidgetId;
    if (own !== undefined) e.pemuWidgetId = own;
    if (tab.map.setup.depthLevel !== undefined) e.depthLevel = tab.map.setup.depthLevel;
    return e;
  }

  // Writes the structure into the model's tree of env.user; each element's `back(el, node)` is called.
  function toModel(env, structure, back) {
    var m = env.model;
    var app = env.app;
    var style = env.user && env.user.data && env.user.data.userInterfaceStyle === 'map' ? 'map' : 'classic';
    app.clearInterface();
    m.getUIComponentsRoot().interfaceUser = env.user;
    back = back || function () {};
    var failed = Array.isArray(env.failed) ? env.failed.slice() : [];

    function classicWidget(w, parent, level) {
      var comp = shownComponent(m, w.data.UId);
      if (!comp) { console.log('Missing component!'); return; }
      var d = normaliseWidget(w.data);
      var icons = comp.data.getParamVal('icons');
      var e = { UId: w.id, UILevel: level, referenceUId: comp.data.UId, id: d.interfaceId, guiUUID: d.guiUUID, pemuWidgetId: d.pemuWidgetId };
      if (Array.isArray(icons) && icons[0]) e.icon = copy(icons[0]);
      e = ModelCopy.merge(e, settings(d));
      if (d.icon !== undefined) e.icon = copy(d.icon);
      var node = app.addUIComponent(clean(e), parent, level);
      if (!node) return;
      back(w, node);
      w.components.list.forEach(function (s) { classicWidget(s, node, 'level-14'); });
    }

    function mapWidget(w, mapNode) {
      var comp = shownComponent(m, w.data.UId);
      if (!comp) { console.log('Missing component!'); return; }
      var d = normaliseWidget(w.data);
      d.position = { x: w.x, y: w.y };
      delete d.interfaceId;
      delete d.guiUUID;
      app.addComponentToMap(comp, mapNode, clean(d));
      var placed = mapNode.data.components[mapNode.data.components.length - 1];
      if (placed && env.fix && typeof env.fix.map === 'function') env.fix.map(placed);
      if (placed) back(w, placed);
    }

    function restoreFailed(upTo) {
      while (failed.length && (upTo === undefined || failed[0].index <= upTo)) {
        var f = failed.shift();
        rebuildEntries(f.entries);
      }
    }

    function rebuildEntries(entries) {
      entries.forEach(function (raw) {
        var entry = copy(raw);
        var parent = given(entry.parentUid) ? m.getUIComponentByUid(entry.parentUid) : undefined;
        if (given(entry.parentUid) && !parent) return;
        var maps = Array.isArray(entry.maps) ? entry.maps : [];
        delete entry.maps;
        var node = app.addUIComponent(entry, parent);
        if (!node) return;
        maps.forEach(function (me) {
          var comps = Array.isArray(me.components) ? me.components : [];
          delete me.components;
          var mapNode = app.addMapTo(node, me);
          comps.forEach(function (ce) {
            var comp = given(ce.reference) ? m.getComponentByUid(ce.reference) : undefined;
            if (!comp) return;
            delete ce.reference;
            app.addComponentToMap(comp, mapNode, ce);
          });
        });
      });
    }

    structure.forEach(function (menu, position) {
      restoreFailed(position);
      var node = app.addUIComponent(clean(menu.data.UId !== undefined ? referencing(menu, 'level-11') : plainMenu(menu, 'level-11')), undefined, 'level-11');
      if (!node) return;
      back(menu, node);
      if (!menu.tabs.list.length) {
        if (style === 'classic') menu.components.list.forEach(function (w) { classicWidget(w, node, 'level-13'); });
        return;
      }
      menu.tabs.list.forEach(function (tab) {
        if (style === 'map') {
          var mapNode = app.addMapTo(node, mapEntry(tab));
          tab.map.components.list.forEach(function (w) { mapWidget(w, mapNode); });
          back(tab, undefined);
          return;
        }
        var pageNode = app.addUIComponent(clean(tab.data.UId !== undefined ? referencing(tab, 'level-12') : plainMenu(tab, 'level-12')), node, 'level-12');
        if (!pageNode) return;
        back(tab, pageNode);
        if (tab.data.UId === undefined) {
          var entry = mapEntry(tab);
          if (tab.map.setup.pemuWidgetId === undefined) delete entry.pemuWidgetId;
          app.addMapTo(pageNode, entry);
        }
        tab.map.components.list.forEach(function (w) { classicWidget(w, pageNode, 'level-13'); });
      });
    });
    restoreFailed();
  }

  return { toEditor: toEditor, toModel: toModel, normaliseWidget: normaliseWidget, parseColor: parseColor, PARSE_ERROR: PARSE_ERROR };
})();
