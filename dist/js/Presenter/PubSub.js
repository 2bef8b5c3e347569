// The handlers of the page's topics: `Model.Update` changes project objects, `View.Refresh` and
// `View.Resize` refresh the views. Views that are built later hang their work on the named entries of
// `Targets` (each a no-op until its view fills it). `install(ctx)` subscribes the fixed topics;
// `subscribeObject` / `unsubscribeObject` the topics of one project object.
//
// ctx (each member a function answering the current value): $, document, window, model (the page's
// `model` namespace), preferences, qt (the server object), translate.
var PubSub = (function () {
  var ctx = null;
  var fixed = [];

  var KNX_ADDRESS_KEYS = ['knx/write-address', 'knx/feedback-address', 'knx/red/write-address',
    'knx/green/write-address', 'knx/blue/write-address', 'knx/white/write-address', 'knx/red/feedback-address',
    'knx/green/feedback-address', 'knx/blue/feedback-address', 'knx/white/feedback-address',
    'knx/long-operation/write-address', 'knx/short-operation/write-address',
    'knx/long-operation/feedback-address', 'knx/short-operation/feedback-address'];

  // Permission id -> the main tab it rules: its panel is hidden and, where `tab`, its tab disabled.
  var TAB_RULES = [
    { permission: '10', panel: '#mygateways', tab: '#mygateways' },
    { permission: '11', panel: '#mycomponents', tab: '#mycomponents' },
    { permission: '12', panel: '#interface-maps', tab: '#myinterface' },
    { permission: '13', panel: '#interface-maps' }
  ];
  // Panel resize topics: the panel and what it keeps free of the tabs' height.
  var PANELS = [
    [Topics.VIEW_INTERFACE_RESIZE, '#myinterface', 45], [Topics.VIEW_LISTS_RESIZE, '#mylists', 45],
    [Topics.VIEW_RELATIONS_RESIZE, '#myrelations', 45], [Topics.VIEW_COMPONENTS_RESIZE, '#mycomponents', 45],
    [Topics.VIEW_GATEWAYS_RESIZE, '#mygateways', 45], [Topics.VIEW_MAPS_RESIZE, '#interface-maps', 90]
  ];

  function noop() {}
  var Targets = {
    requiredFields: noop,        // (node) re-checks the required fields
    multiSelection: noop,        // (component, key, value) copies an edit to the other selected components
    iconLinks: noop,             // (component) lets the linked icons follow
    interfaceModel: function (kind, element, key, value) {
      var d = dataOf(element);
      if (d) d.setParamVal(key, value);
    },
    userRow: noop,               // (user)
    gatewayCard: noop,           // (gateway, "name" | "protocol")
    componentRow: noop,          // (component, "name" | "uservisibility")
    componentPanel: function () { return true; }, // (component, key); false when the icons could not be drawn
    relationRow: noop,           // (relation, key)
    interfaceView: noop,         // (topic kind, element, key)
    gatewayList: noop,           // () the gateway drop-down of the component panel
    gatewayPanel: noop,          // (gateway)
    componentProperties: noop,   // (component)
    componentDependencies: noop, // (import flag)
    interfaceDependencies: noop,
    knxAddresses: noop,          // () the open ETS group address window
    iconPicker: noop,
    liveValues: noop,            // (connected)
    themeColours: noop,          // (theme) recorder, tree selection and editor colours
    layoutResize: noop,          // (panel selector)
    references: noop             // (component, icon) interface elements and map components showing it
  };

  function get(name) {
    var c = ctx || {};
    var f = c[name];
    return typeof f === 'function' ? f() : undefined;
  }
  function translate(text) {
    var t = get('translate');
    return typeof t === 'function' ? t(text) : text;
  }
  function publish(topic, args) { get('$').publish(topic, args); }
  function dataOf(x) {
    return x instanceof Node ? x.data : x;
  }

  var Update = {
    user: function (e, user, key, value) {
      var u = dataOf(user);
      if (!u || u.setParamVal(key, value) !== 0) get('window').alert(String(key));
    },
    gatewayName: function (e, gateway, name) {
      dataOf(gateway).setName(name);
      Targets.requiredFields(gateway);
    },
    gatewayProtocol: function (e, gateway, protocol) {
      dataOf(gateway).setProtocol(protocol);
      Targets.requiredFields(gateway);
    },
    gatewayParameter: function (e, gateway, key, value) {
      dataOf(gateway).setParamVal(key, value);
      Targets.requiredFields(gateway);
    },
    componentParameter: function (e, component, key, value) {
      if (key === undefined || key === null || key === '') {
        console.log('Component parameter without name');
        return;
      }
      var c = dataOf(component);
      c.setParamVal(key, value);
      Targets.requiredFields(component);
      Targets.multiSelection(component, key, value);
      if (key === 'icons') Targets.iconLinks(component);
      if (key === 'values' && c.getType() === 'combo') c.update(key, value);
    },
    relationParameter: function (e, relation, key, value) { dataOf(relation).setParamVal(key, value); },
    uiComponentParameter: function (e, el, key, value) { Targets.interfaceModel('uicomponent', el, key, value); },
    uiComponentMap: function (e, el, key, value) { Targets.interfaceModel('uicomponent/map', el, key, value); },
    mapParameter: function (e, map, key, value) { Targets.interfaceModel('map', map, key, value); },
    mapComponentParameter: function (e, mc, key, value) { Targets.interfaceModel('mapcomponent', mc, key, value); }
  };

  // The icon that stands for a component: its first icon of status 0, else its first icon.
  function referenceIcon(component) {
    var c = dataOf(component);
    var icons = c ? c.getParamVal('icons') : undefined;
    if (!Array.isArray(icons) || !icons.length) return undefined;
    for (var i = 0; i < icons.length; i++) {
      if (icons[i] && Number(icons[i].status) === 0) return icons[i];
    }
    return icons[0];
  }

  function title() {
    var prefs = get('preferences');
    var m = get('model') || {};
    var pref = function (k) { return prefs ? prefs.getParameter(k) : undefined; };
    var appPref = function (k) {
      return prefs ? prefs.getApplicationPreference(k) : undefined;
    };
    var nd = function (v) { return v === undefined || v === null || v === '' ? 'n.d.' : String(v); };
    var path = m.instance ? m.instance.path : undefined;
    return nd(appPref('name') || m.name) + ' - v' + nd(appPref('version') || m.version) + ' - ' +
      translate('Connected user: ') + nd(pref('connectedUser')) + ' - ' +
      translate('Current user: ') + nd(pref('currentUser')) + ' - ' +
      translate('Current project: ') + nd(path);
  }

  function setTab($, rule, enabled) {
    var $tabs = $('#tabs');
    var $link = $tabs.find('> ul a[href="' + rule.tab + '"]');
    var $li = $link.closest('li');
    if ($tabs.data('ui-tabs')) {
      $tabs.tabs(enabled ? 'enable' : 'disable', $li.index());
    } else {
      $li.toggleClass('ui-state-disabled', !enabled);
    }
  }

  function applyPermissions() {
    var $ = get('$');
    var m = get('model') || {};
    TAB_RULES.forEach(function (r) {
      if (r.tab) setTab($, r, true);
      $(r.panel).show();
    });
    var user = dataOf(m.connectedUser);
    if (!user) return;
    TAB_RULES.forEach(function (r) {
      if (user.getPermission(r.permission)) return;
      $(r.panel).hide();
      if (r.tab) setTab($, r, false);
    });
  }

  var Refresh = {
    user: function (e, user, key) { if (key === 'name') Targets.userRow(user); },
    gatewayName: function (e, gateway) {
      Targets.gatewayCard(gateway, 'name');
      publish(Topics.VIEW_GATEWAYS_DEPENDENCIES);
    },
    gatewayProtocol: function (e, gateway) {
      Targets.gatewayCard(gateway, 'protocol');
      publish(Topics.VIEW_GATEWAYS_DEPENDENCIES);
    },
    gatewayParameter: noop,
    componentParameter: function (e, component, key) {
      var id = component && component.id !== undefined ? component.id : dataOf(component) && dataOf(component).id;
      if (key === 'name' || key === 'uservisibility') {
        Targets.componentRow(component, key);
      } else if (key === 'icons') {
        if (Targets.componentPanel(component, key) !== false) publish(Topics.of(Topics.VIEW_COMPONENT_REFERENCES, id), [component]);
      } else if (key === 'values') {
        publish(Topics.of(Topics.VIEW_COMPONENT_REFERENCES, id), [component]);
      } else if (KNX_ADDRESS_KEYS.indexOf(key) >= 0) {
        publish(Topics.VIEW_KNX_ADDRESS);
      } else if (key === 'vimar/enable-sfbk' || key === 'gui/src') {
        Targets.componentPanel(component, key);
      }
    },
    componentReferences: function (e, component) {
      var icon = referenceIcon(component);
      if (icon) Targets.references(component, icon);
    },
    relationParameter: function (e, relation, key) { Targets.relationRow(relation, key); },
    uiComponentParameter: function (e, el, key) { Targets.interfaceView('uicomponent', el, key); },
    uiComponentMap: function (e, el, key) { Targets.interfaceView('uicomponent/map', el, key); },
    mapParameter: function (e, map, key) { Targets.interfaceView('map', map, key); },
    mapComponentParameter: function (e, mc, key) { Targets.interfaceView('mapcomponent', mc, key); },

    gatewaysDependencies: function () { Targets.gatewayList(); },
    gatewaysProperties: function (e, gateway) { Targets.gatewayPanel(gateway); },
    componentsProperties: function (e, component) { Targets.componentProperties(component); },
    componentsDependencies: function (e, imported) { Targets.componentDependencies(imported); },
    uiComponentsDependencies: function () { Targets.interfaceDependencies(); },
    knxAddress: function () { Targets.knxAddresses(); },
    applicationParameter: function (e, key) {
      if (key === 'connectedUser') applyPermissions();
      if (key === 'connectedUser' || key === 'application' || key === 'currentProject' || key === 'currentUser') {
        var qt = get('qt');
        if (qt) qt.setTitle(title());
      }
    },
    applicationIcons: function () { Targets.iconPicker(); },
    applicationConnection: function (e, connected) { Targets.liveValues(connected); },
    themeChanged: function (e, theme) { Targets.themeColours(theme); }
  };

  var Resize = {
    window: function () {
      var $ = get('$');
      // the tabs were sized from the window before this topic was published
      PANELS.forEach(function (p) { publish(p[0]); });
      $('.ui-dialog-content').each(function () {
        var $d = $(this);
        if ($d.dialog('instance') && $d.dialog('isOpen')) $d.dialog('option', 'position', $d.dialog('option', 'position'));
      });
      $('.k-window-content').each(function () {
        var w = $(this).data('kendoWindow');
        if (w && w.options.modal && typeof w.center === 'function' && w.element.closest('.k-window').css('display') !== 'none') w.center();
      });
    },
    panel: function (selector, offset) {
      var $ = get('$');
      var $p = $(selector);
      if (!$p.length || $p.css('display') === 'none') return;
      // a panel of a layout fills its layout panel (style sheet), so that only the panel scrolls
      if ($p.parent().is('.w2ui-panel-content')) {
        $p.css('height', '');
        Targets.layoutResize(selector);
        return;
      }
      var spacing = $p.innerHeight() - $p.height();
      if (selector === '#interface-maps' && $p.closest('.ui-tabs-panel').length) offset = 153;
      $p.height(Math.max(0, $('#tabs').height() - offset - (spacing > 0 ? spacing : 0)));
      Targets.layoutResize(selector);
    }
  };

  var OBJECT_HANDLERS = {
    user: [[Topics.MODEL_USER_PARAMETER, Update.user], [Topics.VIEW_USER_PARAMETER, Refresh.user]],
    gateway: [[Topics.MODEL_GATEWAY_NAME, Update.gatewayName], [Topics.MODEL_GATEWAY_PROTOCOL, Update.gatewayProtocol],
      [Topics.MODEL_GATEWAY_PARAMETER, Update.gatewayParameter], [Topics.VIEW_GATEWAY_NAME, Refresh.gatewayName],
      [Topics.VIEW_GATEWAY_PROTOCOL, Refresh.gatewayProtocol], [Topics.VIEW_GATEWAY_PARAMETER, Refresh.gatewayParameter]],
    component: [[Topics.MODEL_COMPONENT_PARAMETER, Update.componentParameter],
      [Topics.VIEW_COMPONENT_PARAMETER, Refresh.componentParameter],
      [Topics.VIEW_COMPONENT_REFERENCES, Refresh.componentReferences]],
    relation: [[Topics.MODEL_RELATION_PARAMETER, Update.relationParameter],
      [Topics.VIEW_RELATION_PARAMETER, Refresh.relationParameter]],
    uicomponent: [[Topics.MODEL_UICOMPONENT_PARAMETER, Update.uiComponentParameter],
      [Topics.MODEL_UICOMPONENT_MAP, Update.uiComponentMap], [Topics.VIEW_UICOMPONENT_PARAMETER, Refresh.uiComponentParameter],
      [Topics.VIEW_UICOMPONENT_MAP, Refresh.uiComponentMap]],
    map: [[Topics.MODEL_MAP_PARAMETER, Update.mapParameter], [Topics.VIEW_MAP_PARAMETER, Refresh.mapParameter]],
    mapcomponent: [[Topics.MODEL_MAPCOMPONENT_PARAMETER, Update.mapComponentParameter],
      [Topics.VIEW_MAPCOMPONENT_PARAMETER, Refresh.mapComponentParameter]]
  };

  // The objects whose topics are subscribed: kind -> (page element id -> how many times). Their topics
  // reach the handlers through one topic family per row of OBJECT_HANDLERS.
  var members = Object.create(null);
  var familyRows = [];

  function membersOf(kind) {
    if (!OBJECT_HANDLERS[kind]) throw new Error('PubSub: unknown object kind ' + kind);
    if (!members[kind]) members[kind] = new Map();
    return members[kind];
  }

  function subscribeFamilies($) {
    Object.keys(OBJECT_HANDLERS).forEach(function (kind) {
      var ids = membersOf(kind);
      var times = function (id) { return ids.get(id) || 0; };
      OBJECT_HANDLERS[kind].forEach(function (r) {
        // each family its own handler, so that one handler serving two rows is called once per row
        var handler = function () { return r[1].apply(this, arguments); };
        $.subscribeFamily(r[0][0], r[0][1], handler, times);
        familyRows.push(handler);
      });
    });
  }

  function leave(kind, id) {
    var ids = membersOf(kind), n = ids.get(id) || 0;
    if (n > 1) ids.set(id, n - 1);
    else ids.delete(id);
  }

  function install(context) {
    uninstall();
    ctx = context;
    var $ = get('$');
    fixed = [
      [Topics.VIEW_GATEWAYS_DEPENDENCIES, Refresh.gatewaysDependencies],
      [Topics.VIEW_GATEWAYS_PROPERTIES, Refresh.gatewaysProperties],
      [Topics.VIEW_COMPONENTS_PROPERTIES, Refresh.componentsProperties],
      [Topics.VIEW_COMPONENTS_DEPENDENCIES, Refresh.componentsDependencies],
      [Topics.VIEW_UICOMPONENTS_DEPENDENCIES, Refresh.uiComponentsDependencies],
      [Topics.VIEW_KNX_ADDRESS, Refresh.knxAddress],
      [Topics.VIEW_APPLICATION_PARAMETER, Refresh.applicationParameter],
      [Topics.VIEW_APPLICATION_ICONS, Refresh.applicationIcons],
      [Topics.VIEW_APPLICATION_CONNECTION, Refresh.applicationConnection],
      [Topics.VIEW_THEME_CHANGED, Refresh.themeChanged],
      [Topics.VIEW_WINDOW_RESIZE, Resize.window]
    ].concat(PANELS.map(function (p) { return [p[0], function () { Resize.panel(p[1], p[2]); }]; }));
    fixed.forEach(function (f) { $.subscribe(f[0], f[1]); });
    subscribeFamilies($);
  }

  function uninstall() {
    if (!ctx) return;
    var $ = get('$');
    fixed.forEach(function (f) { $.unsubscribe(f[0], f[1]); });
    fixed = [];
    familyRows.forEach(function (h) { $.unsubscribeFamily(h); });
    familyRows = [];
    ctx = null;
  }

  return {
    Model: { Update: Update },
    View: { Refresh: Refresh, Resize: Resize },
    Targets: Targets,
    referenceIcon: referenceIcon,
    title: title,
    install: install,
    uninstall: uninstall,
    // kind: "user", "gateway", "component", "relation", "uicomponent", "map", "mapcomponent".
    // Answers the [kind, id] rows subscribed, which unsubscribeRows takes.
    subscribeObject: function (kind, id) {
      var ids = membersOf(kind), key = String(id);
      ids.set(key, (ids.get(key) || 0) + 1);
      return [[kind, key]];
    },
    unsubscribeObject: function (kind, id) { leave(kind, String(id)); },
    // The topics of many objects at once (a whole project leaving): rows as subscribeObject answered them.
    unsubscribeRows: function (rows) {
      for (var i = 0; i < rows.length; i++) leave(rows[i][0], rows[i][1]);
    }
  };
})();
