// Creates the components of a ZigBee gateway's groups from a fixed group list written here (a
// living room, a kitchen and a bedroom group): under "ConBee II" one group per ZigBee group with an
// on/off switch and a brightness slider, on the project's first "zigbee3" gateway. A group already
// made (same user data) is skipped, so a second run adds nothing.
var import_conbee2 = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'import_conbee2.js';
  var PLUGIN = 'zigbee3';
  var TOP = 'ConBee II';
  var GROUPS = [{ id: 1, name: 'Living room' }, { id: 2, name: 'Kitchen' }, { id: 3, name: 'Bedroom' }];

  function userdata(id) { return JSON.stringify({ plugin: PLUGIN, id: id }); }

  function known(env) {
    var ids = Object.create(null);
    S.each(env, function (n) {
      var v = n.data.getParamVal('ghost/userdata');
      var u;
      try { u = typeof v === 'string' ? JSON.parse(v) : v; } catch (e) { u = undefined; }
      if (u && typeof u === 'object' && S.str(u.plugin) === PLUGIN) ids[S.str(u.id)] = true;
    });
    return ids;
  }

  // Answers the number of components made (groups left out); no gateway: false.
  function run(env) {
    var gw = env.model.getGatewaysByProtocol(PLUGIN)[0];
    if (!gw) {
      S.alert(translate('Zigbee Gateway not found'));
      return false;
    }
    var app = env.app, root = env.model.getComponentsRoot();
    var add = function (params, parent) {
      var node = app.addComponent(params, parent);
      if (!node) throw new Error(translate('Component type not available') + ': ' + params.type);
      return node;
    };
    var have = known(env);
    var top;
    var n = 0;
    GROUPS.forEach(function (g) {
      var id = 'group/' + g.id;
      if (have[id]) return;
      top = top || root.children.filter(function (c) { return S.isGroup(c) && S.str(c.data.getParamVal('name')) === TOP; })[0] ||
        add({ type: 'group', name: TOP, gateway: gw }, root);
      var group = add({ type: 'group', name: translate(g.name), gateway: gw, 'ghost/userdata': userdata(id) }, top);
      add({ type: 'switch', name: translate('On/Off'), gateway: gw, 'ghost/userdata': userdata(id + '/on') }, group);
      add({ type: 'slider', name: translate('Brightness'), gateway: gw, min: 0, max: 100, 'ghost/userdata': userdata(id + '/level') }, group);
      n += 2;
    });
    if (n && typeof app.refreshViews === 'function') app.refreshViews();
    return n;
  }

  return { GROUPS: GROUPS, run: run, count: window.zelManager ? S.guarded(NAME, function () {
    var n = run(S.pageEnv());
    if (n !== false) S.alert(NAME + ': ' + n + ' ' + translate('components'));
    return n;
  }) : null };
})();
