// ServerImporter: the importers whose components the server's logic service builds (televisions,
// Rako, Ksenia). Their dialog writes the settings into the gateway, makes the root group of the
// answer where the importer has one, and asks the service's manager for the components; the answer's
// tree is built by name path (`TvWiring`), so a second answer fills what the first made.
//
// open(def) -> the dialog, or undefined without a server connection
//   def: {name, help (guide key), plugin (the addressee), protocol, gatewayName, ok (button text),
//         fields: [{id, label, key (gateway parameter), value, secret, number}], extra: {key: value}
//         (the new gateway's further settings), match: [keys] (the gateway found by these; none: always
//         new), root(settings) -> {group, type, name} (the root group and its main component),
//         args(gateway, settings) -> the request's arguments, mainType (a main component in the answer),
//         each(answerNode, node, parent, path), after(result, {gateway, main, root})}
var ServerImporter = (function () {
  'use strict';

  var CONNECTION_COMPONENT = 'A server connection is required to use this component!';

  function translate(text) { return typeof window._D === 'function' ? window._D(text) : text; }
  function str(v) { return v === undefined || v === null ? '' : String(v); }
  function app() { return window.application; }
  function model() { return window.zelManager; }

  function connected() {
    return !!(window.QT && window.QT.zel && typeof window.QT.zel.isConnect === 'function' && window.QT.zel.isConnect() === true);
  }

  function alertText(text) {
    if (typeof window.zelAlert === 'function') window.zelAlert(text);
    else window.alert(text);
  }

  // An icon of a sheet of the project's icon sets, named by its id ("ZELIcons 2"), else nothing.
  function icons(setId, x, y) {
    var rm = model() && model().ResourcesManager;
    if (!rm || typeof rm.getIconSets !== 'function' || typeof window.Icon !== 'function') return undefined;
    var sets = rm.getIconSets().filter(function (s) { return s.params && (s.params.id === setId || s.params.name === setId); });
    return sets.length ? window.Icon.fromSet(sets[0].params, x, y) : undefined;
  }

  function embedded(type) {
    return !!(window.componentTypes && typeof window.componentTypes.has === 'function' && window.componentTypes.has(type));
  }

  // The gateway of the importer: the first of its protocol whose `match` parameters equal the
  // settings', which then takes the dialog's settings; else a new one with the defaults too.
  function gatewayFor(def, settings) {
    var P = def.protocol, given = {};
    def.fields.forEach(function (f) { if (f.key) given[f.key] = settings[f.id]; });
    var found = Array.isArray(def.match) && def.match.length ? app().getGatewaysByProtocol(P).filter(function (g) {
      return def.match.every(function (k) { return str(g.data.getParamVal(k)) === str(given[k]); });
    })[0] : undefined;
    if (found) {
      Importer.setParams(found, given);
      return found;
    }
    return Importer.newGateway(P, def.gatewayName, Object.assign({}, def.extra || {}, given));
  }

  // A component at its name path below the components root, filled when it is there.
  function atPath(params, parent, path) {
    var node = app().addComponent(params, parent, false, path);
    if (!node) throw new Error(translate('Component type not available') + ': ' + str(params.type));
    return node;
  }

  // Builds an answer's nodes under the importer's root; the decoded `nodeId`, when it names a group at
  // the components root, is the root the service means.
  function created(def, state, message) {
    var root = model().getComponentsRoot();
    var under = state.root || root;
    var nodeId = message && typeof message.nodeId === 'string' ? message.nodeId : '';
    if (nodeId !== '') {
      var named = model().getComponentByPath([nodeId]);
      if (named) under = named;
    }
    if (state.gateway && state.gateway.tParent !== undefined && app().selectGateway) app().selectGateway(state.gateway);
    var result = TvWiring.build(message.nodes, under, {
      app: app(), embedded: embedded, each: def.each,
      log: function (level) { (console[level] || console.log).apply(console, Array.prototype.slice.call(arguments, 1)); }
    });
    var main = state.main;
    if (!main && def.mainType) main = result.made.filter(function (n) { return n.data.getType() === def.mainType; })[0];
    if (typeof def.after === 'function') def.after(result, { gateway: state.gateway, main: main, root: under });
    return result;
  }

  // Asks the service's manager; its answers stay handled after the dialog has gone.
  function request(def, state, settings) {
    var last;
    return LogicChannel.talk({
      plugin: def.plugin, cmd: 'create_components', args: def.args(state.gateway, settings),
      onAnswer: function (command, message) { last = message; },
      onCreate: function () {
        try {
          created(def, state, last || {});
        } catch (e) {
          console.error(def.name + ' error', e);
        }
      },
      onLog: function (text) { console.log(def.plugin + ': ' + text); }
    });
  }

  function readSettings(def, dialog) {
    var settings = {};
    def.fields.forEach(function (f) {
      var v = dialog.value(f.id);
      if (!f.secret) v = v.trim();
      if (f.number && /^\d+$/.test(v)) v = Number(v);
      settings[f.id] = v;
    });
    return settings;
  }

  function confirm(def, dialog) {
    var settings = readSettings(def, dialog);
    var state = {};
    state.gateway = gatewayFor(def, settings);
    app().selectGateway(state.gateway);
    var r = typeof def.root === 'function' ? def.root(settings) : undefined;
    if (r) {
      var top = model().getComponentsRoot();
      state.root = atPath({ type: 'group', name: r.group, gateway: state.gateway }, top, [r.group]);
      if (r.type) state.main = atPath({ type: r.type, name: r.name, gateway: state.gateway }, state.root, [r.group, r.name]);
    }
    if (!connected()) { alertText(translate(LogicChannel.CONNECTION_REQUIRED)); return state; }
    state.conversation = request(def, state, settings);
    return state;
  }

  function open(def) {
    if (!connected()) { alertText(translate(CONNECTION_COMPONENT)); return undefined; }
    var rows = [];
    if (def.help) rows.push(window.pageUtils.formGuideRow(def.help));
    def.fields.forEach(function (f) {
      rows.push(Importer.textRow(translate(f.label), f.id, str(f.value), { secret: f.secret === true }));
    });
    var importer = { name: def.name, def: def };
    window.project = importer;
    var dialog = new Importer.Dialog({
      title: translate(def.name), ok: translate(def.ok || 'Create Components...'), rows: rows,
      onOk: function (d) {
        try {
          importer.state = confirm(def, d);
        } catch (e) {
          console.error(def.name + ' error', e);
          Importer.alert(def.name + ' ' + translate('error') + '\n' + Importer.errorText(e));
        }
        return true;
      },
      onClose: function () { if (window.project === importer) delete window.project; }
    });
    importer.dialog = dialog;
    return dialog;
  }

  // The television importers' wiring: sources and apps on the main component, remote and key pad.
  function wireTv(result, ctx) {
    TvWiring.sources(result.made, ctx.main, function (uid) { return model().getComponentByUid(uid); });
    TvWiring.wire(result.refs, { icons: icons });
  }

  // Loads what the importer scripts share, once.
  function requires() {
    ['Importer', 'TvWiring'].forEach(function (name) {
      if (typeof window[name] !== 'undefined') return;
      var path = name === 'Importer' ? './parsers/common/Importer.js' : './parsers/tv/TvWiring.js';
      window.jQuery.ajax({ url: path, dataType: 'script', async: false, cache: false });
    });
  }

  return { open: open, confirm: confirm, created: created, wireTv: wireTv, icons: icons, requires: requires,
    CONNECTION_COMPONENT: CONNECTION_COMPONENT };
})();
ServerImporter.requires();
