// Start-up: creates the page's globals in their order, starts disconnected, builds the presenter and
// opens the first project (the file given at launch, else the last project).
var $document = jQuery(document);
var $window = jQuery(window);
var QT = new Server();

// Widget-suite popups open and close without animation: some engines paint a frame of the start
// position when a transform transition ends.
(function switchOffPopupAnimations() {
  var k = window.kendo;
  if (!k || !k.ui) return;
  ['DropDownList', 'MultiSelect', 'ComboBox', 'ContextMenu', 'Tooltip', 'Window'].forEach(function (name) {
    var widget = k.ui[name];
    if (widget && widget.prototype && widget.prototype.options) widget.prototype.options.animation = false;
  });
})();

// Escape closes a widget-suite window only when that window asks for it (option closeOnEscape); set
// before any window exists, since the windows bind their key handlers when they are made.
(function escapeOnlyWhenAsked() {
  var kw = window.kendo && window.kendo.ui && window.kendo.ui.Window;
  if (!kw || !kw.prototype) return;
  ['_keydown', '_keydownContent'].forEach(function (name) {
    var original = kw.prototype[name];
    if (typeof original !== 'function') return;
    kw.prototype[name] = function (e) {
      if (e && e.keyCode === 27 && !this.options.closeOnEscape) return;
      return original.apply(this, arguments);
    };
  });
})();

window['zel'] = {};
QT.zel.disconnect();

// The presenter's members, the constructor of each (created only when its script is loaded) and,
// where it takes one, what it is handed.
var ZEL_PRESENTER_PARTS = [
  ['menu', 'MenuUIManager', function () {
    return { window: window, presenter: presenter, model: model, QT: QT, translate: function (t) { return _D(t); },
      selection: TreeSelection, nav: KeyboardNav, gatewayRequests: GatewayRequests,
      tree: function () { return View.tree; }, editor: function () { return View.ZM_Editor; },
      read: function (p) {
        var text = '';
        jQuery.ajax({ url: './' + p, async: false, dataType: 'text', cache: false, success: function (t) { text = t; } });
        return text;
      } };
  }],
  ['events', 'EventManager'],
  ['preferences', 'PreferencesManager', function () { return zelPresenterEnv; }],
  ['theme', 'ThemeManager', function () { return { window: window, preferences: presenter.preferences }; }],
  ['application', 'Presenter', function () { return zelPresenterEnv; }]
];

// Windows that page code reaches at any time, from the start on.
var ZEL_MESSAGE_WINDOWS = ['alert', 'confirm', 'loader'];

// Modal windows: window id -> constructor of its type (Window wraps each one).
var ZEL_WINDOW_TYPES = [
  ['alert', 'WindowAlert'], ['addComponentsList', 'WindowAddComponentsList', function () { return zelListWindowEnv; }],
  ['addComponentsListTextInput', 'WindowAddComponentsListTextInput', function () { return zelListWindowEnv; }], ['confirm', 'WindowConfirm'],
  ['loader', 'WindowLoader'], ['iconEditor', 'WindowIconEditor', function () {
    var wrapper = function () { return presenter.getWindow('iconEditor'); };
    return { node: function () { return wrapper() ? wrapper().getActiveNode() : undefined; },
      hide: function () { if (wrapper()) wrapper().hide(); },
      resources: function () { return presenter.application ? presenter.application.ResoucesManager : undefined; },
      publish: function (topic, args) { jQuery.publish(topic, args); },
      selector: function (o) {
        return IconSelectorView.open(o, { resources: function () { return presenter.application.ResoucesManager; },
          translate: function (t) { return _D(t); },
          presets: function () { var s = window.zelManager && zelManager.AppStatus; return s && s.colorPresets ? s.colorPresets : []; },
          appIcons: function () {
            var u = window.zelManager && zelManager.getSelectUser(), rc = presenter.application.ResoucesManager;
            var app = u && u.data && u.data.enablePemu === true && zelManager.skin && zelManager.skin.HasPemu === true;
            return app && rc ? rc.getPemuGroups() : [];
          } });
      },
      translate: function (t) { return _D(t); },
      width: function () { return window.innerWidth; }, height: function () { return window.innerHeight; } };
  }], ['componentEditor', 'WindowComponentEditor', function () { return { translate: function (t) { return _D(t); } }; }],
  ['etsProject', 'WindowEtsProject', function () {
    return { QT: QT, model: function () { return window.zelManager; }, translate: function (t) { return _D(t); },
      alert: function (t) { zelAlert(t); },
      opc: function () { return jQuery.requireSync('parsers/knx/opc-server.js', 'OpcServer'); },
      panel: function () { return document.getElementById('componentproperties'); } };
  }],
  ['databaseManager', 'WindowDatabaseManager', function () { return zelPresenterEnv; }],
  ['userManager', 'WindowUserManager', function () { return zelPresenterEnv; }],
  ['preferences', 'WindowPreferences', function () { return zelPresenterEnv; }],
  ['calendar-dialog', 'WindowCalendar'],
  ['project-info', 'WindowProjectInfo', function () { return zelPresenterEnv; }], ['logicEditor', 'WindowLogicEditor', function () { return { translate: function (t) { return _D(t); } }; }],
  ['appUpdate', 'WindowAppUpdate', function () {
    return { update: AppUpdate, translate: function (t) { return _D(t); },
      confirmDiscard: function (action) { presenter.application.confirmDiscard(action); } };
  }],
  ['recorderData', 'WindowRecorderData', function () { return zelRecorderEnv(); }],
  ['recorderDataDelete', 'WindowRecorderDataDelete', function () { return zelRecorderEnv(); }],
  ['reportTemplate', 'WindowReportTemplate', function () { return zelReportEnv(); }],
  ['typeSetup', 'WindowTypeSetup', function () {
    return { model: function () { return window.zelManager; }, types: function () { return TypeKit; },
      panels: function () { return window.componentPanels; }, translate: function (t) { return _D(t); },
      components: function (types) { return types ? application.getComponentsByType(types) : []; } };
  }]
];

// Loads a page library once: its scripts in order (and stylesheets), then answers `get()`.
var zelLibraryLoads = {};
function zelLoadLibrary(key, scripts, styles, get) {
  if (get()) return Promise.resolve(get());
  if (zelLibraryLoads[key]) return zelLibraryLoads[key];
  (styles || []).forEach(function (href) {
    var css = document.createElement('link');
    css.rel = 'stylesheet';
    css.href = href;
    document.head.appendChild(css);
  });
  var load = scripts.reduce(function (p, src) {
    return p.then(function () {
      return new Promise(function (resolve, reject) {
        var s = document.createElement('script');
        s.src = src;
        s.onload = function () { resolve(); };
        s.onerror = function () { reject(new Error(src + ' not loaded')); };
        document.head.appendChild(s);
      });
    });
  }, Promise.resolve()).then(function () {
    if (!get()) throw new Error(key + ' not loaded');
    return get();
  });
  zelLibraryLoads[key] = load.catch(function (e) { delete zelLibraryLoads[key]; throw e; });
  return zelLibraryLoads[key];
}

// What the report template window is handed: the templates on the server through the console queue,
// and its libraries (ExcelJS and the grid; SheetJS for converted uploads), loaded on first use.
function zelReportEnv() {
  return {
    templates: new ReportTemplates({
      console: function (cmd, cb, timeout) { zelConsole(cmd, cb, timeout); },
      connected: function () { try { return !!window.zelDesk && QT.zel.isConnect() === true; } catch (e) { return false; } },
      translate: function (t) { return _D(t); }
    }),
    model: function () { return window.zelManager; },
    translate: function (t) { return _D(t); },
    QT: QT,
    desk: function () { return window.zelDesk; },
    readFile: function (path) { return window.zelDeskFileDataUrl(path); },
    confirm: function (text, ok, cancel) {
      presenter.events.ask(EventManager.plain(text), {}, String(text)).done(ok).fail(function () { if (cancel) cancel(); });
    },
    libraries: function () {
      return zelLoadLibrary('report', ['./js/plugin/exceljs/exceljs.min.js', './js/plugin/x-spreadsheet/xspreadsheet.js'],
        ['./js/plugin/x-spreadsheet/xspreadsheet.css'],
        function () { return window.ExcelJS && window.x_spreadsheet ? { ExcelJS: window.ExcelJS, Spreadsheet: window.x_spreadsheet, pako: window.pako } : null; });
    },
    sheetjs: function () {
      return zelLoadLibrary('sheetjs', ['./js/plugin/xlsx/xlsx.full.min.js'], [], function () { return window.XLSX || null; });
    },
    getWindow: function (id) { return presenter.getWindow(id); },
    page: function () { return { width: window.innerWidth, height: window.innerHeight }; },
    subscribe: function (topic, fn) { jQuery.subscribe(topic, fn); },
    unsubscribe: function (topic, fn) { jQuery.unsubscribe(topic, fn); },
    now: function () { return new Date(); }
  };
}

// What the recorded-data windows share: one database reader over the console queue, the theme's
// chart colours and uPlot, loaded with its stylesheet when the chart is first drawn.
var zelRecorderShared;
function zelRecorderEnv() {
  if (zelRecorderShared) return zelRecorderShared;
  var chart;
  zelRecorderShared = {
    database: new RecorderDatabase({
      console: function (cmd, cb, timeout) { zelConsole(cmd, cb, timeout); },
      connected: function () { try { return QT.zel.isConnect() === true; } catch (e) { return false; } },
      translate: function (t) { return _D(t); }
    }),
    model: function () { return window.zelManager; },
    translate: function (t) { return _D(t); },
    getWindow: function (id) { return presenter.getWindow(id); },
    QT: QT,
    now: function () { return new Date(); },
    page: function () { return { width: window.innerWidth, height: window.innerHeight }; },
    confirm: function (text, ok) { zelConfirm(text, ok); },
    colour: function (n) {
      var v = getComputedStyle(document.documentElement).getPropertyValue('--zm-chart-' + n + (typeof n === 'number' ? '-rgb' : '')).trim();
      if (typeof n === 'number') return v ? 'rgb(' + v + ')' : '#888';
      return v || (n === 'grid' ? '#2e2e2e' : '#aaa');
    },
    loadChart: function () {
      if (window.uPlot) return Promise.resolve(window.uPlot);
      // Under the POSIX locale the engine reports the language "C", which is no language tag: the
      // library's number format would throw while it loads.
      try { new Intl.NumberFormat(navigator.language); } catch (e) {
        Object.defineProperty(navigator, 'language', { value: 'en-US', configurable: true });
      }
      chart = chart || new Promise(function (resolve, reject) {
        var css = document.createElement('link');
        css.rel = 'stylesheet';
        css.href = './js/plugin/uplot/uPlot.min.css';
        document.head.appendChild(css);
        var s = document.createElement('script');
        s.src = './js/plugin/uplot/uPlot.iife.min.js';
        s.onload = function () { if (window.uPlot) resolve(window.uPlot); else reject(new Error('uPlot not loaded')); };
        s.onerror = function () { chart = null; reject(new Error('uPlot not loaded')); };
        document.head.appendChild(s);
      });
      return chart;
    }
  };
  return zelRecorderShared;
}

// What the presenter, the preferences, the project login and the drop handler are handed; each
// presenter part made is added under its member name.
var zelPresenterEnv = {
  QT: QT,
  desk: window.zelDesk,
  deskLater: window.zelDeskLater,
  secrets: window.zelDeskSecrets,
  Dictionary: window.Dictionary,
  newId: function () { return ZelIds.ulid(); },
  saveAsync: typeof window.zelDeskSaveProjectAsync === 'function' ? window.zelDeskSaveProjectAsync : undefined,
  readJSON: function (url) { return zelReadPageJSON(url); },
  publish: function (topic, data) { jQuery.publish(topic, data); },
  trigger: function (name, args) { jQuery(document).trigger(name, args); },
  error: function (text) { window.zelError(text); },
  translate: function (text) { return _D(text); },
  ask: function (text) {
    return new Promise(function (resolve, reject) {
      presenter.events.ask(EventManager.plain(text), {}, text).then(resolve, reject);
    });
  },
  md5: function (text) { return window.md5(text); },
  nextFrame: function (fn) { window.requestAnimationFrame(fn); },
  readDataUrl: function (file) {
    return new Promise(function (resolve, reject) {
      var r = new FileReader();
      r.onload = function () { resolve(r.result); };
      r.onerror = function () { reject(r.error); };
      r.readAsDataURL(file);
    });
  },
  getWindow: function (id) { return presenter.getWindow(id); },
  iconsLink: IconsLink,
  abortLoading: function () { QT.abortLoading(); },
  viewsReady: function () { return !!(window.presenter && window.presenter.application && window.presenter.application.viewReady); },
  alert: function (text) { window.alert(text); },
  confirm: function (text) { return window.confirm(text); }
};

// What the component list window is handed: the panel, the tree and its row drag are looked up when used.
var zelListWindowEnv = {
  model: function () { return window.zelManager; },
  translate: function (t) { return _D(t); },
  panels: function () { return window.componentPanels; },
  setParameter: function (c, key, value) {
    var p = window.componentPanels;
    if (p) { p.setParameter(c, key, value); p.refreshCustomData(c); } else c.setParamVal(key, value);
  },
  lockTree: function (on) { MainTrees.lockSelection(on); },
  dropZones: { add: function (z, first) { TreeDropTarget.addZone(z, first); }, remove: function (z) { TreeDropTarget.removeZone(z); } },
  tree: function () { return document.getElementById('componentscontainer'); },
  getWindow: function (id) { return presenter.getWindow(id); },
  View: ComponentsListView
};

// A JSON file of the page's own assets, read synchronously; undefined when missing or not JSON.
function zelReadPageJSON(url) {
  try {
    var xhr = new XMLHttpRequest();
    xhr.open('GET', url, false);
    xhr.send();
    if (xhr.status !== 200 && !(xhr.status === 0 && xhr.responseText)) return undefined;
    return JSON.parse(xhr.responseText);
  } catch (e) {
    return undefined;
  }
}

function zelCreate(name, argument) {
  var Ctor = window[name];
  // a part of the page that is not loaded is a wiring fault: the start stops here, by name
  if (typeof Ctor !== 'function') throw new Error('start-up: ' + name + ' is not loaded');
  try {
    return new Ctor(argument ? argument() : undefined);
  } catch (e) {
    console.error('start-up: ' + name + ' failed:', e);
    return undefined;
  }
}

// The component types embedded in the program (components/types.json): the only types whose
// scripts run, read only by the paths the list gives.
var componentTypes = (function () {
  try {
    var read = function (p) { return QT.readFile(p); };
    return new ComponentTypes({ list: ComponentTypes.readList(read), read: read,
      model: function () { return window.zelManager; }, translate: function (t) { return _D(t); },
      publish: function (topic, data) { jQuery.publish(topic, data); } });
  } catch (e) {
    console.error('start-up: ComponentTypes failed:', e);
    return undefined;
  }
})();
zelPresenterEnv.componentTypes = componentTypes;
// The runtime of the types described by data; the properties panel is made further down.
try {
  TypeKit.install({
    read: function (p) { return QT.readFile(p); },
    translate: function (t) { return _D(t); },
    model: function () { return window.zelManager; },
    panels: function () { return window.componentPanels; },
    openWindow: function (id, node, params) { var w = presenter.getWindow(id); if (w) w.show(node, jQuery.extend({}, params, { node: node })); },
    action: function (name, node) { if (presenter.deviceSetup) presenter.deviceSetup.action(name, node); },
    listEditor: function ($host, f, c) {
      var w = presenter.getWindow('addComponentsList');
      return !!(w && w.type && w.type.field($host, f, c));
    },
    pickDates: function (dates) {
      var w = presenter.getWindow('calendar-dialog');
      return w && w.type ? w.type.show({ dates: dates }) : Promise.resolve(null);
    },
    desk: function () { return window.zelDesk; }
  });
} catch (e) {
  console.error('start-up: TypeKit failed:', e);
}
// A picture of the project or the page as an address the page can draw ('' for an unsafe one).
function zelProjectImageUrl(path) {
  return ProjectImages.url(path, window.zelDesk, function (file) { return window.zelDeskFileUrl ? zelDeskFileUrl(file, '') : ''; });
}

// Map templates: the panel's rows and the template editor window.
try {
  window.mapTemplateEditor = new MapTemplateEditor({
    model: function () { return window.zelManager; },
    translate: function (t) { return _D(t); },
    palette: function () {
      var library = jQuery.getSyncJSON('declarations/catalogue.json') || [];
      var labels = {}, home = [];
      library.forEach(function (f) {
        (f.entries || []).forEach(function (e) {
          labels[e.type] = e.label || e.type;
          if (f.id === 'homeautomation') home.push(e.type);
        });
      });
      return home.concat(MapTemplateLayout.EXTRA_TYPES.filter(function (t) { return home.indexOf(t) < 0; }))
        .filter(function (t) { return componentTypes.has(t); })
        .map(function (t) { return { type: t, label: labels[t] || t }; });
    },
    storage: window.localStorage,
    confirm: function (text) { return Promise.resolve(window.confirm(text)); },
    save: function (c, layout) { MapTemplatePanel.saveMapTemplate(c, layout); },
    presets: function () { var st = window.zelManager && zelManager.AppStatus; return st && st.colorPresets ? st.colorPresets : []; },
    // a picture picked with the open-file dialog, read straight into a PNG data address (nothing copied or deleted)
    pickImage: function () {
      return ProjectImages.pick(QT, _D('Change image')).then(function (file) {
        if (!file) return null;
        var url = window.zelDeskFileDataUrl ? zelDeskFileDataUrl(String(file)) : '';
        return MapTemplateEditor.toPng(url, document).then(null, function () {
          zelAlert(_D("Can't read the image"));
          return null;
        });
      });
    },
    fileUrl: zelProjectImageUrl
  });
  MapTemplatePanel.install({
    model: function () { return window.zelManager; },
    app: function () {
      return { selectComponent: function (n) {
        View.selectComponent(n);
      } };
    },
    translate: function (t) { return _D(t); },
    openEditor: function (c, done) { window.mapTemplateEditor.open(c, done); }
  });
} catch (e) {
  console.error('start-up: map templates failed:', e);
}
// The value data types that set the text format of info and set point components.
ComponentInfo.datatypeOf = function (name) { return TypeKit.datatype(name); };

// The project model: Model.install keeps this namespace and sets its instance and zelManager.
var model = { connectedUser: undefined, name: '', version: '', instance: undefined };
(function installModel() {
  try {
    zelPresenterEnv.model = Model.install(window, { componentTypes: componentTypes ? componentTypes.ids() : [] });
  } catch (e) {
    console.error('start-up: Model failed:', e);
    return;
  }
  // The edition's skin: the program's name, file extension, icon sets and default icons.
  if (SkinLoader.load({ model: model.instance, readJSON: jQuery.getSyncJSON })) {
    model.name = model.instance.name;
  }
})();

// Required fields of components and gateways (rules read at first use).
(function installRequiredFields() {
  try {
    var required = RequiredFields.install(window, { read: function (p) { return QT.readFile(p); },
      model: function () { return window.zelManager; }, translate: function (t) { return _D(t); },
      // the badge of a group goes in its header, not among its children's rows
      rowOf: function (node) {
        var t = zelMainTrees.mounted();
        var row = t ? t.tree.rowOf(node) : null;
        return row && row.classList.contains('zm-group') ? row.querySelector(':scope > .zm-group-header') : row;
      },
      gatewayRowOf: function (node) {
        var t = zelMainTrees.mounted();
        var card = t ? t.cards.rowOf(node) : null;
        return card ? card.querySelector(':scope > .zm-gw-header') : null;
      },
      // the panel of the tab in front: the gateway's in the Gateways tab, else the component's
      openPanel: function () {
        if (GUI.activeTab() === GUI.TAB.GATEWAYS) {
          var gw = gatewayPanel && gatewayPanel.gateway();
          return gw ? { element: gatewayPanel.$container()[0], gateway: gw } : undefined;
        }
        var current = componentPanels && componentPanels.current;
        return current ? { element: componentPanels.$container()[0], component: current.node() } : undefined;
      } });
    // Every parameter update of a component or gateway queues its re-check.
    PubSub.Targets.requiredFields = function (obj) { required.changed(obj); };
  } catch (e) {
    console.error('start-up: RequiredFields failed:', e);
  }
})();

var presenter = (function () {
  var windows = {};
  ZEL_WINDOW_TYPES.forEach(function (entry) {
    var type = zelCreate(entry[1], entry[2]);
    if (!type) return;
    windows[entry[0]] = new Window(type, entry[0]);
    // the message windows are bound with the main window, the others after its first frame
    windows[entry[0]].assignWindow(entry[0], ZEL_MESSAGE_WINDOWS.indexOf(entry[0]) < 0);
  });
  var p = {
    windows: windows,
    getWindow: function (winId) {
      if (Object.prototype.hasOwnProperty.call(windows, winId)) {
        windows[winId].bind();
        return windows[winId];
      }
      console.log('Window: ' + winId + ' not defined');
      return undefined;
    }
  };
  ZEL_PRESENTER_PARTS.forEach(function (entry) { p[entry[0]] = undefined; });
  return p;
})();
window.presenter = presenter;
ZEL_PRESENTER_PARTS.forEach(function (entry) {
  presenter[entry[0]] = zelCreate(entry[1], entry[2]);
  zelPresenterEnv[entry[0]] = presenter[entry[0]];
});
window.projectFileDrop = zelCreate('ProjectFileDrop', function () { return zelPresenterEnv; });

// The update check compares with the application preference "version".
AppUpdate.configure({
  version: function () { return presenter.preferences.getApplicationPreference('version'); },
  translate: function (t) { return _D(t); }
});
var zelManager = model.instance;
var application = presenter.application;
var _D = application && application.Dictionary
  ? application.Dictionary.getName.bind(application.Dictionary)
  : function (text) { return text; };

// Icon sets, icon links and the icon sets window, handed the model, the desktop object and the topics;
// the presenter's start loads the skin's and the user's icon sets.
(function installIcons() {
  var publish = function (topic, data) { jQuery.publish(topic, data); };
  if (zelManager) {
    IconsLink.install({ model: zelManager, publish: publish });
    PubSub.Targets.iconLinks = function (component) { IconsLink.changed(component); };
  }
  if (!application || !zelManager || !window.zelDesk) return;
  var rc = new ResourcesController({
    model: zelManager,
    desk: window.zelDesk,
    skin: function () { return zelManager.skin; },
    readJson: jQuery.getSyncJSON,
    publish: publish,
    document: document,
    dataUrl: window.zelDeskFileDataUrl,
    iconCache: {
      forget: function (prefix) {
        var shared = InterfaceEditorIconsFiles.shared;
        var own = View.ZM_Editor ? View.ZM_Editor.icons_files : undefined;
        [shared, own].forEach(function (c) { if (c) c.forget(prefix); });
      }
    },
    views: { addIconsPan: function (s) { View.addIconsPan(s); }, removeIconsPan: function (id) { View.removeIconsPan(id); } }
  });
  application.ResoucesManager = rc;
  application.icons = rc;
  // the interface elements and map components showing a component follow its icon
  var references = {
    appUi: function () {
      var user = zelManager.getSelectUser();
      return !!(user && user.data.enablePemu === true && zelManager.skin && zelManager.skin.HasPemu === true);
    },
    appIconFor: function (type, icon) { return rc.pemuIconForIcon(type, icon); },
    isAppIcon: function (id) { return rc.isPemuIcon(id); },
    publish: publish
  };
  PubSub.Targets.references = function (component, icon) { IconReferences.refresh(references, component, icon); };
  application.initPemuIcons = function () { rc.initPemuIcons(); };
  presenter.iconSets = new IconSets({
    resources: rc,
    desk: window.zelDesk,
    $: jQuery,
    document: document,
    translate: function (text) { return _D(text); },
    alert: function (text) { window.zelAlert(text); },
    ask: function (markup, options) { return window.zelAsk(markup, options); },
    publish: publish,
    View: IconSetsView,
    dataUrl: window.zelDeskFileDataUrl
  });
})();

// The presenter's start loads the icon sets, as it does again for every new project.
if (application) application.init();
// The KNX data point tables arrive after start-up, for the DPT choosers and the datapoint panel.
if (application) KnxDataPoints.load(QT, application);
// The selected component's properties panel; panels and type scripts reach it through these globals.
var componentPanels = (function () {
  if (!componentTypes) return undefined;
  var panels = new ComponentPanels({
    model: function () { return window.zelManager; },
    types: componentTypes,
    app: application,
    desk: window.zelDesk,
    translate: function (t) { return _D(t); },
    alert: function (text) { window.zelError(text); },
    publish: function (topic, args) { $.publish(topic, args); },
    prefs: function () { return presenter.preferences; },
    clipboard: function (text) { if (navigator.clipboard) navigator.clipboard.writeText(text); },
    evaluate: function (text) { (0, eval)(text); },
    bindings: function () { return KnxDataPoints.bindings(QT, application); },
    protocolLabel: function (id) {
      var labels = window.zelManager && zelManager.protocolsLabel;
      return labels && Object.prototype.hasOwnProperty.call(labels, id) ? labels[id] : undefined;
    },
    reselect: function (node) { View.selectComponent(node); },
    required: function () { return RequiredFields.instance; },
    iconsLink: IconsLink,
    trimSections: function (el) { View.trimPanelSectionBreaks(el); },
    destroyEditors: function ($panel) { ComponentParameterDropDown.destroyAll($panel); },
    runDeferred: function ($sections) { ComponentParameterDropDown.runDeferredPanelWidgets($sections); },
    edited: function (c, key, value) { TreeSelection.edited(c, key, value); },
    drawIcons: function ($tiles, c) {
      var rc = application && application.ResoucesManager;
      if (!rc) return false;
      new ComponentIconsView($tiles, function (t) { return _D(t); }).render(rc.iconTiles(c, {}));
      return true;
    }
  });
  // the icons' redraw fails only by throwing: a component not shown still has its references follow
  PubSub.Targets.gatewayList = function () { panels.refreshGateways(); };
  PubSub.Targets.componentPanel = function (c, key) { panels.refreshParameter(c && c.data && c.data.setParamVal ? c.data : c, key); };
  PubSub.Targets.multiSelection = function (c, key, value) { TreeSelection.edited(c, key, value); };
  window.mainFrameUpdate = function (data) { panels.mainFrameUpdate(data); };
  window.onUpdate_mainframe = function (data) { panels.updateMainframe(data); };
  View.register('panels', panels);
  return panels;
})();
// The parameter editors the panels call by name (paramInput, componentsDropDownSelector ...).
(function installParameterEditors() {
  var m = function () { return window.zelManager; };
  var env = {
    // The component of the panel being filled, else the selected one (a panel's inline script runs first).
    component: function () {
      if (componentPanels && componentPanels.current) return componentPanels.current.node();
      var n = m() && m().getSelectComponent();
      return n ? n.data : undefined;
    },
    gateway: function () { return m() && m().getSelectGateway(); },
    model: m,
    app: application,
    types: function () { return componentTypes ? componentTypes.ids() : []; },
    translate: function (t) { return _D(t); },
    hides: function (d) { return AppMode.hidesParam(d); },
    setter: function (name) { return typeof window[name] === 'function' ? window[name] : undefined; },
    setParameter: function (c, key, value) {
      if (componentPanels) { componentPanels.setParameter(c, key, value); componentPanels.refreshCustomData(c); } else c.setParamVal(key, value);
    },
    protocolLabel: function (id) { return componentPanels ? componentPanels.protocolLabel(id) : id; },
    users: function () {
      return m() ? m().getUsers().map(function (u) { return { name: u.data.getName(), id: u.data.pemuUserId }; }) : [];
    },
    presets: function () { var s = m() && m().AppStatus; return s && s.colorPresets ? s.colorPresets : []; },
    kendo: window.kendo,
    tooltip: ZelTooltip,
    log: function (level, text) { (level === 'error' ? console.error : console.warn)(text); }
  };
  [ComponentParameterDropDown, ComponentParameterTextInput, ComponentParameterTextArea, ComponentParameterCheckBox,
    ComponentParameterButton, ComponentParameterColorSelector, ComponentParameterWindowDragDropList].forEach(function (editor) {
    editor.install(window, env);
  });
})();
// The Server menu's maintenance commands and what its wizards share.
(function installServerMaintenance() {
  presenter.serverMaintenance = new ServerMaintenance({
    QT: QT,
    desk: window.zelDesk,
    console: zelConsole,
    channel: LogicChannel,
    loader: function () { var w = presenter.windows.loader; return w && w.type; },
    trigger: function (name, args) { jQuery(document).trigger(name, args); },
    alert: function (text) { zelAlert(text); },
    info: function (text) { zelAlert(text, undefined, 'info'); },
    error: function (text) { zelError(text); },
    translate: function (t) { return _D(t); },
    $: jQuery,
    document: document,
    keys: function () { return window.model; }
  });
})();
// Components made from the devices the logic service reports behind a gateway (context menu, panel).
(function installGatewayRequests() {
  var $doc = jQuery(document);
  var loaderType = function () { var w = presenter.windows.loader; return w && (w.type || w.window || w); };
  GatewayRequests.instance = new GatewayRequests({
    model: function () { return window.zelManager; },
    app: application,
    types: componentTypes,
    channel: LogicChannel,
    connected: function () { return QT.zel.isConnect() === true; },
    alert: function (text) { zelAlert(text); },
    info: function (text) { zelAlert(text, undefined, 'info'); },
    log: function (text) { console.log(text); },
    translate: function (t) { return _D(t); },
    loader: {
      show: function (cancel) {
        $doc.trigger(Topics.EVENT_LOAD_BEGIN, [_D('Creating')]);
        jQuery('#loader').off('.gwrequests').on('click.gwrequests', '.zm-loader-cancel', function () { cancel(); });
      },
      progress: function (percent, text) {
        var t = loaderType();
        if (t) t.progress(percent);
        jQuery('#loader .zm-loader-spinner, #loader .zm-loader-label').hide();
        jQuery('#loader .zm-loader-message').text(text);
      },
      hide: function (close) {
        jQuery('#loader').off('.gwrequests');
        if (close) $doc.trigger(Topics.EVENT_LOAD_END, [_D('Creating components...')]);
      }
    }
  });
})();
// The selected gateway's properties panel; its script reaches it through this global, the gateway
// refresh handler fills it.
var gatewayPanel = (function () {
  var panel = new GatewayPanel({
    model: function () { return window.zelManager; },
    app: application,
    read: function (p) { return QT.readFile(p); },
    readJSON: function (p) { return jQuery.getSyncJSON(p); },
    translate: function (t) { return _D(t); },
    publish: function (topic, args) { $.publish(topic, args); },
    evaluate: function (text) { (0, eval)(text); },
    hidden: function (id) { return !AppMode.isVisible('protocols', id); },
    required: function () { return RequiredFields.instance; },
    defaults: function () {
      var g = new Gateway('gateway_defaults', 'defaults');
      if (application) application.gatewayInit({ data: g }, {});
      return g;
    },
    requests: GatewayRequests,
    tools: {
      channel: LogicChannel,
      desk: function () { return window.zelDesk; },
      dataUrl: function (path) { return window.zelDeskFileDataUrl ? zelDeskFileDataUrl(path) : ''; },
      alert: function (text) { zelAlert(text); },
      confirm: function (text) { return new Promise(function (resolve) { zelConfirm(text, function () { resolve(true); }); }); },
      ask: function (text, ok, cancel) {
        return new Promise(function (resolve) {
          zelAsk(EventManager.plain(text), { okText: ok, cancelText: cancel }).then(function () { resolve(true); }, function () { resolve(false); });
        });
      },
      reveal: function (node) {
        GUI.activate(GUI.TAB.COMPONENTS);
        application.selectComponent(node);
        var t = zelMainTrees.mounted();
        if (t && t.tree && !t.tree.isOpen(node)) t.tree.open(node);
      },
      connected: function () { return QT.zel.isConnect() === true; },
      devices: function () { return presenter.deviceSetup; },
      loader: function () { return GatewayRequests.instance ? GatewayRequests.instance.env.loader : undefined; },
      info: function (text) { zelAlert(text, undefined, 'info'); },
      embedded: function (type) { return !!(componentTypes && componentTypes.has(type)); }
    },
    cardChanged: function (node) { View.refreshGatewayCard(node); },
    Finder: ProtocolFinder
  });
  PubSub.Targets.gatewayPanel = function (node) { panel.refresh(node); };
  View.register('gatewayPanel', panel);
  return panel;
})();
function refreshProtocolFinder() { if (gatewayPanel) gatewayPanel.refreshFinder(); }
// The views the presenter drives: the tree and the gateway cards are mounted when the views start
// and again on the new roots of every new project; selections reach the rows and the panels.
var zelMainTrees = (function () {
  var mounted;
  var labels;
  function typeLabel(type) {
    if (!labels) {
      labels = {};
      (jQuery.getSyncJSON('declarations/catalogue.json') || []).forEach(function (f) {
        (f.entries || []).forEach(function (e) { if (e && e.type && e.label) labels[e.type] = _D(e.label); });
      });
    }
    return labels[type];
  }
  function mount() {
    if (mounted) mounted.destroy();
    mounted = undefined;
    if (!window.zelManager) return;
    try {
      mounted = MainTrees.mount({
        model: function () { return window.zelManager; }, app: application, View: View, Node: Node,
        translate: function (t) { return _D(t); },
        subscribe: function (topic, fn) { jQuery.subscribe(topic, fn); },
        unsubscribe: function (topic, fn) { jQuery.unsubscribe(topic, fn); },
        hasIssues: function (c) {
          var r = RequiredFields.instance;
          return !!(r && r.hasError(c));
        },
        typeLabel: typeLabel,
        publish: function (topic, data) { jQuery.publish(topic, data); },
        ask: function (text) { return zelPresenterEnv.ask(text); },
        later: function (fn) { window.setTimeout(fn, 0); },
        editing: function () {
          var app = presenter.preferences && presenter.preferences.getParameter('application');
          return !!(app && app.multiselectEditing) && !(presenter.theme && presenter.theme.current() === 'old');
        },
        iconEditor: function (node, params) {
          var w = presenter.getWindow('iconEditor');
          if (w) w.show(node, params);
        },
        live: LiveValues,
        panelLabels: function (type) { return componentTypes ? MainTrees.panelLabels(componentTypes, TypeKit, type) : {}; },
        unit: function (c) {
          var f = TypeKit.datatypeFormat(c.getParamVal('gui/datatype'));
          return f && f.suffix ? f.suffix : '';
        },
        presets: function () { var s = window.zelManager && zelManager.AppStatus; return s && s.colorPresets ? s.colorPresets : []; },
        dayNames: function () {
          var f = new Intl.DateTimeFormat(undefined, { weekday: 'short', timeZone: 'UTC' });
          // 2024-01-01 was a Monday
          return [1, 2, 3, 4, 5, 6, 7].map(function (d) { return f.format(new Date(Date.UTC(2024, 0, d))); });
        },
        onComponentsTab: function () { return GUI.activeTab() === GUI.TAB.COMPONENTS; }
      });
    } catch (e) {
      console.error('start-up: MainTrees failed:', e);
    }
    // rows built while connected ask for their values
    if (mounted) mounted.tree.onRows(function (rows, nodes) { LiveValues.rowsBuilt(nodes); });
    // rows built take their required-field badge (a component just added gets its first check); a new
    // project is checked whole
    var required = RequiredFields.instance;
    if (mounted && required) {
      var built = function (rows, nodes) { nodes.forEach(function (n) { required.rowBuilt(n); }); };
      mounted.tree.onRows(built);
      mounted.cards.onRows(built);
      required.refreshAll();
    }
  }
  if (application) {
    application.views = {
      start: mount,
      reset: function () {
        if (!mounted) return;
        View.resetView();
        mount();
      },
      isGroupOpen: function (node) { return !!(mounted && mounted.tree.isOpen(node)); },
      openGroup: function (node, row) { if (mounted) mounted.tree.open(node, row); },
      closeGroup: function (node, row) { if (mounted) mounted.tree.close(node, row); },
      // the tree list is hosted by the interface editor's side window, not by the Components tab
      treeInEditor: function () {
        var list = document.getElementById('componentscontainer');
        var host = document.getElementById('mycomponents');
        return !!list && !!host && !host.contains(list);
      },
      selectComponent: function (node) {
        View.selectComponent(node);
        if (mounted) mounted.selected(node);
      },
      deselectComponent: function () { View.deselectComponent(); },
      removeRelation: function (node) { View.removeRelationRow(node); },
      selectGateway: function (node) { View.selectGateway(node); },
      setSubHidden: function (uids, on) { if (mounted) mounted.setSubHidden(uids, on); },
      toolbar: function (state) { if (mounted) mounted.toolbar(state); },
      visibleNodes: function () { return mounted ? mounted.tree.visibleNodes() : []; },
      multiSelection: function () { return TreeSelection.list(); },
      removeMultiSelection: function () { TreeSelection.removeAll(); }
    };
    // the drawing side of the presenter's user operations: a user selected takes the view along
    application.interfaceView = { selectUser: function (node) { View.selectUser(node); },
      componentRenamed: function (UId, old, name) { View.editor.componentRenamed(UId, old, name); } };
    // another language: the library, the gateway cards and the open properties panels are built again in it
    jQuery.subscribe(Topics.VIEW_LANGUAGE_CHANGED, function () {
      View.refreshLibrary();
      zelManager.getGateways().forEach(function (g) { View.refreshGatewayCard(g); });
      var component = zelManager.getSelectComponent();
      if (component) View.selectComponent(component);
      var gateway = zelManager.getSelectGateway();
      if (gateway) View.selectGateway(gateway);
    });
  }
  PubSub.Targets.componentRow = function (component) {
    var c = component && component.data ? component.data : component;
    var node = c && window.zelManager ? zelManager.getComponentByUid(c.UId) : undefined;
    if (node && mounted) mounted.refreshRow(node);
  };
  return { mounted: function () { return mounted; }, typeLabel: typeLabel };
})();
// Live values: the server object's parameter handler while connected, the values the tree rows show.
(function installLiveValues() {
  var live = LiveValues.instance = new LiveValues({
    model: function () { return window.zelManager; },
    qt: function () { return QT; },
    window: window,
    publish: function (topic, args) { jQuery.publish(topic, args); },
    shown: function () { return application && application.views ? application.views.visibleNodes() : []; },
    now: function () { return Date.now(); },
    log: function (level) { (console[level] || console.log).apply(console, Array.prototype.slice.call(arguments, 1)); }
  });
  PubSub.Targets.liveValues = function (connected) { live.connection(connected === true); };
  if (application) application.requestComponentValues = function () { return live.requestShown(); };
})();
// The logic service's channels: one conversation helper for every tool. DEBUG_LOGICS true logs
// every event their handlers receive.
var DEBUG_LOGICS = false;
(function installLogicChannel() {
  var desk = function () { return window.zelDesk; };
  LogicChannel.instance = new LogicChannel({
    connected: function () { return QT.zel.isConnect() === true; },
    send: function (uid, text) { if (desk()) desk().sendParameterValue(uid, 'string', text); },
    installLogic: function (handler) { QT.updateParameterFromLogicChannel = handler; },
    installTunnel: function (handler) { window.LogicDataProtocolMessageFeedback = handler; },
    installFeedback: function (fn) { if (application) application.feedback = fn; },
    quantum: function (text) { if (desk()) desk().ZELQuantumCommand(text); },
    message: function (text, cb) { if (desk()) desk().ZELMessageSend(text, cb); },
    alert: function (text) { zelAlert(text); },
    log: function (level) { (console[level] || console.log).apply(console, Array.prototype.slice.call(arguments, 1)); },
    translate: function (t) { return _D(t); },
    debug: function () { return window.DEBUG_LOGICS === true; },
    now: function () { return new Date(); },
    build: function (spec, parent) { return application ? application.addComponent(spec, parent) : undefined; },
    root: function () { return window.zelManager.getComponentsRoot(); },
    embedded: function (type) { return !!(componentTypes && componentTypes.has(type)); }
  });
})();
// The device set-up windows (Tools > Import, the Z-Wave component dialog, the gateway panel's
// BACnet, Denon and television buttons).
(function installDeviceSetup() {
  var devices;
  presenter.deviceSetup = DeviceSetup.instance = new DeviceSetup({
    channel: LogicChannel.instance,
    model: function () { return window.zelManager; },
    app: application,
    connected: function () { return QT.zel.isConnect() === true; },
    alert: function (text) { zelAlert(text); },
    translate: function (t) { return _D(t); },
    log: function (level) { (console[level] || console.log).apply(console, Array.prototype.slice.call(arguments, 1)); },
    devices: function () {
      if (devices === undefined) devices = jQuery.getSyncJSON('tools/zwave/devices.json') || null;
      return devices || undefined;
    },
    dialog: function ($content, o) {
      return $content.dialog({ title: o.title, width: o.width, modal: false, close: function () {
        if (o.close) o.close();
        jQuery(this).dialog('destroy').remove();
      } });
    },
    close: function ($el) { if ($el.dialog('instance')) $el.dialog('close'); },
    openTool: function (key) { if (window.mainmenu) mainmenu.openTool(key); },
    setParameter: function (c, key, value) {
      componentPanels.setParameter(c, key, value);
      componentPanels.refreshCustomData(c);
      componentPanels.refreshParameter(c, key);
    },
    setGatewayParameter: function (node, key, value) {
      var gw = node.data;
      jQuery.publish(Topics.of(Topics.MODEL_GATEWAY_PARAMETER, gw.id), [node, key, value]);
      if (gw.getParamVal(key) !== value && gw.setParamVal(key, value) !== 0) gw.addParamVal(key, value);
      jQuery.publish(Topics.of(Topics.VIEW_GATEWAY_PARAMETER, gw.id), [node, key, value]);
    },
    icons: function (setId, x, y) {
      var sets = window.zelManager.ResourcesManager.getIconSets().filter(function (s) { return s.params && (s.params.id === setId || s.params.name === setId); });
      return sets.length ? Icon.fromSet(sets[0].params, x, y) : undefined;
    }
  });
})();
// The interface editor of tab 4: its page globals and its view part, handed the model, the presenter,
// the server object, the context menus and the components tree.
var zelInterfaceEditor = (function () {
  if (!application) return undefined;
  var prefs = function () { return presenter.preferences; };
  try {
    return InterfaceEditor.install({
      window: window, View: View, GUI: GUI, app: application, QT: QT, menu: presenter.menu,
      model: function () { return window.zelManager; },
      translate: function (t) { return _D(t); },
      prefs: function (k) { var p = prefs(); return p ? p.getInterfacePreference(k) : undefined; },
      setInterfacePreference: function (k, v) { var p = prefs(); if (p) p.setInterfacePreferences(k, v); },
      storage: window.sessionStorage,
      iconAt: function (setId, x, y) {
        var rm = window.zelManager.ResourcesManager;
        var set = rm.getSpriteById(setId) || rm.getSpriteByParamId(setId) || rm.getIconSets()[0];
        return Icon.fromSet(set ? set.params : undefined, x, y);
      },
      selectedNodes: function () {
        var sel = TreeSelection.nodes();
        if (sel && sel.length) return sel;
        var one = window.zelManager.getSelectComponent();
        return one ? [one] : [];
      },
      nodeOfRow: function (el) { return presenter.menu ? presenter.menu.nodeOfRow(el) : undefined; },
      // a dropped component's set icons become the app icons its type maps them to, with the app interface
      appIconFor: function (type, icon) {
        var rc = application.ResoucesManager, u = zelManager.getSelectUser();
        var app = u && u.data.enablePemu === true && zelManager.skin && zelManager.skin.HasPemu === true;
        return app && rc ? rc.pemuIconForIcon(type, icon) : undefined;
      },
      typeLabel: function (type) { return zelMainTrees.typeLabel(type); },
      treeRoots: function () { return TreeSelection.roots(); },
      dropZones: { add: function (z, first) { TreeDropTarget.addZone(z, first); }, remove: function (z) { TreeDropTarget.removeZone(z); } },
      // a tile's picture: the set's sheet (files on disk through the asset scheme) and the icon's cell
      iconImage: function (icon) {
        var rm = window.zelManager.ResourcesManager;
        var set = icon ? (rm.getSpriteByParamId(icon.iconsPanId) || rm.getSpriteById(icon.srcId)) : undefined;
        if (!set || !set.params || !set.params.src) return undefined;
        var src = String(set.params.src);
        var url = src.charAt(0) === '/' && window.zelDeskFileUrl ? window.zelDeskFileUrl(src, '') : src;
        var p = icon.position || {}, z = icon.size || {}, t = icon.setSize || {};
        return { url: url, x: Number(p.x) || 0, y: Number(p.y) || 0, w: Number(z.w) || 100, h: Number(z.h) || 100,
          sw: Number(t.w) || Number(set.params.imgWidth) || 0, sh: Number(t.h) || Number(set.params.imgHeight) || 0 };
      },
      // what the editor's icon drawing needs: readable sheet addresses, app icons, the cache folder
      icons: {
        sheetUrl: function (params) { var rc = application.ResoucesManager; return rc ? rc.sheetUrl(params.src) : String(params.src || ''); },
        appIcon: function (id) { var rc = application.ResoucesManager; return rc && id !== undefined ? rc.getPemuIcon(String(id)) : undefined; },
        appGroups: function () { var rc = application.ResoucesManager; return rc ? rc.getPemuGroups() || [] : []; },
        appIconFor: function (icon, component) {
          var rc = application.ResoucesManager;
          return rc && component && component.data ? rc.pemuIconForIcon(component.data.type, icon) : undefined;
        },
        customIconUrl: function (srcId) { return window.zelDeskCustomIconDataUrl ? zelDeskCustomIconDataUrl(srcId) : ''; },
        desk: window.zelDesk,
        fileUrl: function (path) { return window.zelDeskFileUrl ? zelDeskFileUrl(path, '') : ''; },
        storage: window.localStorage
      },
      presets: function () { var s = window.zelManager && zelManager.AppStatus; return s && s.colorPresets ? s.colorPresets : []; },
      manageIconSets: function () { if (presenter.iconSets) presenter.iconSets.open(); },
      projectsDir: function () { var p = prefs(); var d = p ? p.getParameter('projectsDir') : ''; return typeof d === 'string' ? d : ''; },
      dropZones: { add: function (z, first) { TreeDropTarget.addZone(z, first); }, remove: function (z) { TreeDropTarget.removeZone(z); } },
      // the map page's background pictures: picked with the open-file dialog, copied into the project
      images: {
        choose: function () { return ProjectImages.pick(QT, _D('Select file')); },
        copy: function (src) { return ProjectImages.copyToTemplates(window.zelDesk, src); }
      },
      // a project picture ("../project/...") through the file scheme; page assets as they are
      fileUrl: zelProjectImageUrl
    });
  } catch (e) {
    console.error('start-up: InterfaceEditor failed:', e);
    return undefined;
  }
})();
if (presenter.theme) presenter.theme.init();
$window.on('resize', function (e) {
  window.onWindowResize(e);
});

// The main window: tabs and layouts, the library, the status bar, the tooltip, the dock and the
// splitter reset, each handed what it needs.
// The integrations' device editor and owner panels (voice control, HomeKit, IFTTT, Matter).
function zelStartIntegrations() {
  var tr = function (t) { return _D(t); };
  var alertText = function (text) { zelAlert(text); };
  var setParameter = function (c, key, value) {
    if (c instanceof Component && window.componentPanels) { componentPanels.setParameter(c, key, value); return; }
    if (c.setParamVal(key, value) !== 0) c.addParamVal(key, value);
  };
  var cloud;
  window.voiceEditor = new VoiceEditor({
    model: function () { return window.zelManager; },
    translate: tr, alert: alertText, setParameter: setParameter,
    refreshCustomData: function (c) {
      if (c instanceof Component && window.componentPanels) componentPanels.refreshCustomData(c);
    },
    select: function (node) { application.selectComponent(node); },
    iftttIdentity: function (c) { return VoiceControl.identityOf(c, 'gui/iftttuuid'); },
    cloud: function () {
      if (cloud === undefined) { var c = jQuery.getSyncJSON('info/iot_cloud.json'); cloud = c && typeof c.url === 'string' ? c.url : ''; }
      return cloud;
    },
    catalogue: function (member) { return window[VoiceCatalogues.GLOBALS[member]]; }
  });
  var openEditor = function (owner, member) { window.voiceEditor.open(owner, member); };
  VoiceControl.install({ model: function () { return window.zelManager; }, translate: tr, setParameter: setParameter,
    openEditor: openEditor, desk: function () { return window.zelDesk; }, alert: alertText });
  HomeKit.install({ model: function () { return window.zelManager; }, translate: tr, setParameter: setParameter,
    openEditor: openEditor, alert: alertText, channel: function () { return LogicChannel.instance; } });
}

function zelStartMainWindow() {
  var steps = [
    // the integrations' device catalogues, as the page globals voice_control_devices, homekit_devices ...
    ['VoiceCatalogues', function () {
      VoiceCatalogues.install(function (m) { return jQuery.getSyncJSON('declarations/voice/' + m + '.json'); }, window,
        function (text) { console.error(text); });
    }],
    ['VoiceEditor', function () { zelStartIntegrations(); }],
    ['GUI', function () { GUI.start(); }],
    ['View', function () {
      View.start({ model: function () { return window.zelManager; }, types: componentTypes, mode: AppMode,
        translate: _D, library: jQuery.getSyncJSON('declarations/catalogue.json'),
        add: function (type, parent) { return application.addComponent({ type: type }, parent); },
        select: function (node) { application.selectComponent(node); } });
    }],
    ['ZelTooltip', function () { ZelTooltip.start(); }],
    ['StatusBar', function () {
      StatusBar.start({
        model: function () { return window.zelManager; },
        // the top nodes of a multiple selection, none in single selection
        selection: function () { return TreeSelection.count() > 1 ? TreeSelection.roots() : []; },
        isConnected: function () { return window.zelDesk ? window.zelDesk.ZELIsConnected() : 'false'; },
        address: function () { return window.zel && window.zel.ip; },
        console: zelConsole,
        consoleAvailable: function () { return !zelConsoleJob && !!(window.zelDesk && window.zelDesk.ZELConsole); },
        loaderVisible: function () { return jQuery('#loader').is(':visible'); },
        loaderReopening: function () {
          var w = presenter.windows.loader;
          return !!(w && w.type.isReopening());
        },
        openUpdate: function () { var w = presenter.getWindow('appUpdate'); if (w) w.show(undefined, {}); }
      });
      // The status bar's "Update" shows while a newer build is published.
      AppUpdate.onChange(function () { StatusBar.setUpdate(AppUpdate.updateAvailable()); });
      jQuery.subscribe(Topics.VIEW_LANGUAGE_CHANGED, function () { StatusBar.relabel(); });
    }],
    ['WindowDock', function () { WindowDock.start(); }],
    ['SplitterReset', function () { SplitterReset.start(); }]
  ];
  steps.forEach(function (step) {
    try {
      step[1]();
    } catch (e) {
      console.error('start-up: ' + step[0] + ' failed:', e);
    }
  });
}

// The view refreshes of the page's topics that the main window's parts answer.
function zelWireRefreshTargets() {
  var T = PubSub.Targets;
  var gatewayNode = function (g) { return g && g.data ? g : zelManager.getGatewayByUid(g.UId); };
  // the title names the open and the connected user
  T.userRow = function (user) {
    var u = user && user.data ? user.data : user;
    var prefs = presenter.preferences;
    var sel = zelManager.getSelectUser();
    if (sel && sel.data === u) prefs.setParameter('currentUser', u.getName());
    if (model.connectedUser && model.connectedUser.data === u) prefs.setParameter('connectedUser', u.getName());
  };
  T.gatewayCard = function (gateway) { View.refreshGatewayCard(gatewayNode(gateway)); };
  T.relationRow = function (relation) { View.refreshRelationRow(relation); };
  // the open interface editor's working copy follows the model's elements
  T.interfaceView = function (kind, element, key) { View.editor.elementChanged(kind, element, key); };
  T.interfaceDependencies = function () { View.editor.dependencies(); };
  T.knxAddresses = function () {
    var w = presenter.getWindow('etsProject');
    if (w.isOpen()) w.type.filter();
  };
  T.iconPicker = function () { IconSelectorView.refresh(); };
  // the component's panel, built again (it must be the one shown)
  T.componentProperties = function (component) {
    var node = component && component.data ? component : zelManager.getComponentByUid(component.UId);
    if (node && zelManager.getSelectComponent() === node) View.selectComponent(node);
  };
  // the w2ui layout a panel lies in re-lays itself
  var LAYOUTS = { '#mycomponents': 'createcomponents', '#mygateways': 'gateways' };
  T.layoutResize = function (selector) {
    var layout = Object.prototype.hasOwnProperty.call(LAYOUTS, selector) ? GUI.layout(LAYOUTS[selector]) : undefined;
    if (layout) layout.resize();
  };
  T.themeColours = function () {
    var rec = presenter.getWindow('recorderData');
    if (rec.isOpen()) { rec.type.renderItems(); rec.type.draw(); }
    if (TreeSelection.count() > 1) TreeSelection.refresh();
  };
}

$document.ready(function () {
  try {
    application.initPemuIcons();
  } catch (e) {
    console.error('Failed to initialize Pemu icons!', e);
  }
  zelStartMainWindow();
  jQuery.ajax({ url: './script/test.js', dataType: 'script', cache: false, error: function () {} });
  if (jQuery('#menu').length) {
    try {
      window['mainmenu'] = new MainMenu({ window: window, $root: jQuery('#menu'), table: menu,
        View: MenuBar, presenter: presenter, model: model, QT: QT, AppMode: AppMode,
        translate: function (t) { return _D(t); } });
    } catch (e) {
      console.error('start-up: MainMenu failed:', e);
    }
  }
  // a part that is not loaded fails here, once, by name
  [['refresh targets', zelWireRefreshTargets], ['KeyboardShortcut', function () {
    KeyboardShortcut.install({ window: window, mainmenu: function () { return window['mainmenu']; }, app: application,
      model: function () { return window.zelManager; }, selection: TreeSelection, nav: KeyboardNav, menus: presenter.menu, gui: GUI,
      tree: function () { var t = zelMainTrees.mounted(); return t ? t.tree : undefined; } });
  }], ['KeyboardNav', function () {
    KeyboardNav.install({ window: window, trees: function () { return zelMainTrees.mounted(); },
      model: function () { return window.zelManager; }, app: application, View: View, translate: _D,
      ask: function (text) { return zelPresenterEnv.ask(text); }, later: function (fn) { window.setTimeout(fn, 0); },
      editable: function () { return application.isTreeEditable() === true; } });
  }]].forEach(function (step) {
    try {
      step[1]();
    } catch (e) {
      console.error('start-up: ' + step[0] + ' failed:', e);
    }
  });

  application.startViews();
  var reopen = function () { application.reopenLastProject(); };
  // a desktop that hands over launch files answers the file given, else the last project reopens
  if (window.zelDesk && typeof window.zelDesk.onOpenFile === 'function') {
    window.zelDesk.onOpenFile(function (p) { window.projectFileDrop.openFile(p); }, reopen);
  } else {
    reopen();
  }
});
