// The components tree in the Components tab and the gateway cards in the Gateways tab, over the
// model's roots: their search field, filter button and open/close-all buttons, a click on a row or
// a press on a card selecting it through the presenter, the multiple selection and the row drag,
// the panels' actions (add a group or a gateway, the Remove buttons, a double click on an icon,
// a common field's change), and the topics that redraw them. `mount` answers a handle; `destroy`
// takes every binding away again (a new project mounts anew on its new roots).
//
// env: {model() -> Model, app (Presenter), View, Node (the model's node constructor),
// translate(text), subscribe(topic, fn), unsubscribe(topic, fn), publish(topic), hasIssues(c),
// typeLabel(type) -> the library's label or undefined, storage (local storage), ask(text) -> Promise
// (resolved on Ok), later(fn), editing() -> several components may be edited at once,
// iconEditor(node, params) (opens the icon editor), live (the live values' entry points: set,
// request, requestOnce, connected, onRequest), panelLabels(type) -> {key: label}, unit(component),
// presets(), dayNames(), onComponentsTab()}
var MainTrees = {
  NS: '.zmmain',
  REFERENCE_EDITORS: ['componentsDropDownSelector', 'componentsList', 'recorderComponentsDropDownSelector'],

  // The labels a type's panel gives its component drop-downs, by key: from the fields of a type
  // described by data, and from the drop-down calls of the panel file and the component scripts it
  // includes. A label used for two keys is dropped.
  panelLabels: function (types, kit, type) {
    var found = {}, twice = {};
    var put = function (key, label) {
      if (typeof key !== 'string' || key === '' || typeof label !== 'string' || label === '') return;
      if (found[key] !== undefined && found[key] !== label) twice[key] = true;
      found[key] = label;
    };
    var panel = types.panel(type);
    var texts = [panel.html, panel.update];
    String(panel.html).replace(/<script[^>]*\ssrc=["']([^"']+)["']/g, function (all, src) {
      var path = src.replace(/^\.\//, '');
      if (/^components\/[A-Za-z0-9_+.\/-]+\.js$/.test(path) && path.indexOf('..') < 0 && path !== types.path(type, 'update')) {
        try { texts.push(types.text(path)); } catch (e) { /* a missing script adds nothing */ }
      }
      return all;
    });
    var described = /zel-manager-typekit="([^"\/]+)\/([^"]+)"/.exec(String(panel.html));
    if (described && kit) {
      try {
        kit.fields(described[1], described[2]).forEach(function (f) {
          if (MainTrees.REFERENCE_EDITORS.indexOf(f.editor) >= 0) put(f.uid, f.label);
        });
      } catch (e) { /* an unknown description adds nothing */ }
    }
    var call = /(?:componentsDropDownSelector|recorderComponentsDropDownSelector)\s*\(([\s\S]*?)\)\s*;/g, m;
    texts.forEach(function (t) {
      call.lastIndex = 0;
      while ((m = call.exec(String(t || ''))) !== null) {
        var label = /\blabel\s*:\s*(["'])((?:(?!\1).)*)\1/.exec(m[1]);
        var uid = /\buid\s*:\s*(["'])((?:(?!\1).)*)\1/.exec(m[1]);
        if (label && uid) put(uid[2], label[2]);
      }
    });
    var byLabel = {};
    Object.keys(found).forEach(function (k) { byLabel[found[k]] = (byLabel[found[k]] || 0) + 1; });
    var out = {};
    Object.keys(found).forEach(function (k) { if (!twice[k] && byLabel[found[k]] === 1) out[k] = found[k]; });
    return out;
  },
  REMOVE_COMPONENT: 'Selected component will be removed. Continue?',
  REMOVE_GATEWAY: 'Selected gateway will be removed. Continue?',

  // Windows that collect components from the tree (the component list window) hold the selection:
  // while one is open, clicks in the tree leave the selected component as it is.
  locks: 0,
  lockSelection: function (on) { MainTrees.locks = Math.max(0, MainTrees.locks + (on ? 1 : -1)); },
  selectionLocked: function () { return MainTrees.locks > 0; },

  isSpecial: function (node) {
    var v = node && node.data ? node.data.getParamVal('special') : undefined;
    return v !== undefined && v !== null && v !== '';
  },

  mount: function (env) {
    var $ = window.jQuery, NS = MainTrees.NS;
    var list = document.getElementById('componentscontainer');
    var cardList = document.getElementById('mygateways');
    if (!list || !cardList) return undefined;
    var m = env.model(), View = env.View;
    var translate = env.translate || function (t) { return t; };
    var root = m.getComponentsRoot();
    var selected = function () { return m.getSelectComponent(); };
    var select = function (node) { if (node && node !== selected() && !MainTrees.selectionLocked()) env.app.selectComponent(node); };

    var tree = new TreeVirtual({
      element: list, root: root, Node: env.Node,
      buildRow: View.buildComponentRow,
      selected: selected,
      userName: function () {
        var u = m.getSelectUser();
        return u && u.data ? u.data.name : undefined;
      },
      onSelectGroup: select
    });
    var cards = new GatewaysVirtual({ element: cardList, root: m.getGatewaysRoot(), Node: env.Node,
      buildCard: View.buildGatewayRow });
    // rows built later take the selected look of their node
    tree.onRows(function (rows, nodes) {
      var sel = selected();
      if (sel && nodes.indexOf(sel) >= 0) View.markSelected(sel);
    });
    cards.onRows(function (rows, nodes) {
      var sel = m.getSelectGateway();
      if (sel && nodes.indexOf(sel) >= 0) View.markGateway(sel);
    });

    // live values in the rows: values in from the live values' topics, set requests out to the server
    var live = env.live;
    var values = new ComponentValues({
      element: list, translate: translate,
      find: function (uid) {
        var n = m.getComponentByUid(uid);
        return n && n.tParent !== undefined ? n : undefined;
      },
      connected: function () { return live.connected() === true; },
      asking: function () { return env.onComponentsTab ? env.onComponentsTab() : true; },
      presets: env.presets, labels: env.panelLabels, unit: env.unit, dayNames: env.dayNames,
      later: env.later,
      on: {
        set: function (r) { live.set(r.uid, r.type, r.value); },
        ask: function (uids) { live.request(uids); }
      }
    });
    tree.onRows(function (rows) { values.restore(rows); });
    // after a connection: the rows built now ask for what they show
    live.onRequest(function () {
      Array.prototype.forEach.call(list.querySelectorAll('li.zm-row'), function (row) {
        var n = row.zelNode;
        if (n && n.data && !MainTrees.isSpecial(n)) values.request(n.data);
      });
    });

    $(list).on('click' + NS, '.zm-row', function () {
      var row = this;
      select(row.zelNode);
    });
    var later = env.later || function (fn) { window.setTimeout(fn, 0); };
    var publish = env.publish || function () {};
    var ask = env.ask || function (text) { return window.confirm(text) ? Promise.resolve() : Promise.reject(); };
    var selection = TreeSelection.attach({
      tree: tree, model: env.model, app: env.app, View: View, translate: translate, ask: ask, publish: publish,
      later: later, editing: env.editing, panel: '#componentproperties', locked: MainTrees.selectionLocked
    });
    var drops = TreeDropTarget.attach({ tree: tree, model: env.model, selection: selection, publish: publish,
      host: document.getElementById('mycomponents') });
    // the library's drops and the view's moves reach the tree by these
    tree.dropTarget = function (e) {
      var t = TreeDropTarget.ofEvent(e);
      return t ? { parent: t.parent === root ? undefined : t.parent, before: t.before } : t;
    };

    // cards: a press selects; the left button on the empty part selects the virtual gateway
    $(cardList).on('mousedown' + NS, function (e) {
      if (e.button !== 0) return;
      var card = $(e.target).closest('.gateway')[0];
      if (card) {
        if (!$(e.target).closest('.zm-gw-close').length && card.zelNode) env.app.selectGateway(card.zelNode);
        return;
      }
      var ghost = m.getGatewaysByProtocol('ghost')[0];
      if (ghost && m.getSelectGateway() !== ghost) env.app.selectGateway(ghost);
    });
    var removeGateway = function (node) {
      if (!node) return;
      ask(translate(MainTrees.REMOVE_GATEWAY)).then(function () { env.app.removeGateway(node); }, function () {});
    };
    $(cardList).on('click' + NS, '.zm-gw-close', function (e) {
      e.stopPropagation();
      removeGateway($(this).closest('.gateway')[0].zelNode);
    });
    $('#gateways').on('click' + NS, '.zm-add-gateway', function () {
      var gw = env.app.addGateway({});
      if (gw) env.app.selectGateway(gw);
    });
    $('#gateway-properties').on('click' + NS, '[zel-manager-role="remove"], .remove-gateway', function () {
      removeGateway(m.getSelectGateway());
    });

    // the components panel
    $('#mycomponents .zm-tree-add-group').on('click' + NS, function () {
      var g = env.app.addComponent('group');
      if (g) env.app.selectComponent(g);
    });
    var $props = $('#componentproperties');
    $props.on('click' + NS, '[zel-manager-role="remove"]', function () {
      var node = selected();
      if (!node) return;
      if (MainTrees.isSpecial(node)) {
        console.log('Can not remove ' + node.data.getType());
        return;
      }
      ask(translate(MainTrees.REMOVE_COMPONENT)).then(function () {
        var next = tree.nextSibling(node);
        TreeSelection.removeNodes([node]);
        if (next && next.tParent) env.app.selectComponent(next);
      }, function () {});
    });
    $props.on('dblclick' + NS, '[zel-manager-role="icons"] > *', function () {
      var node = selected();
      if (!node || !env.iconEditor) return;
      var index = $(this).index();
      var shownText = $(this).find('.zm-icon-status').text();
      var icons = node.data.getParamVal('icons');
      var icon = Array.isArray(icons) ? icons[index] : undefined;
      env.iconEditor(node, { status: shownText !== '' ? shownText : (icon ? icon.status : undefined), index: index });
    });
    $props.on('change' + NS, '[zel-manager-components="mainframe"] :input, [zel-manager-components="bottom"] :input', function () {
      publish(Topics.VIEW_COMPONENTS_DEPENDENCIES);
    });

    var button = document.querySelector('#mycomponents .zm-tree-filter');
    var filter = new TreeFilter({
      root: root, tree: tree, translate: translate, selected: selected,
      hasIssues: env.hasIssues || function () { return false; },
      multiSelection: function () { return selection.list(); },
      typeLabel: env.typeLabel,
      change: function (state) { if (button) ZelFilterMenu.mark([button], state, translate); }
    });
    var menu = button ? ZelFilterMenu.bind(button, {
      sections: function () { return filter.sections(); },
      state: function () { return filter.state; },
      translate: translate,
      change: function (key, values) { filter.selectSection(key, values); }
    }) : undefined;
    var input = document.getElementById('components-finder');
    var search = input ? ZelComponentSearch.attach(input, {
      root: root, filter: filter, translate: translate, storage: env.storage,
      rowOf: function (n) { return tree.rowOf(n); },
      select: function (n) { select(n); tree.reveal(n); }
    }) : undefined;
    // the toolbar: history, "Compact" and remove; a disabled button does nothing
    var $toolbar = $('#mycomponents .zm-tree-toolbar');
    $toolbar.find('.zm-tree-previous').attr('aria-label', translate('Previous component'));
    $toolbar.find('.zm-tree-next').attr('aria-label', translate('Next component'));
    $toolbar.find('.zm-tree-remove').attr('aria-label', translate('Remove component'));
    var acts = {
      'zm-tree-previous': function () { env.app.selectPreviousComponent(); },
      'zm-tree-next': function () { env.app.selectNextComponent(); },
      'zm-tree-compact': function () { env.app.toggleSubComponents(); },
      'zm-tree-remove': function () { env.app.removeSelectedComponent(); }
    };
    Object.keys(acts).forEach(function (cls) {
      $toolbar.find('.' + cls).on('click' + NS, function () {
        if ($(this).hasClass('zm-disabled')) return;
        acts[cls]();
      });
    });
    $('#mycomponents .zm-tree-expand').on('click' + NS, function () { tree.setAllOpen(true); });
    $('#mycomponents .zm-tree-collapse').on('click' + NS, function () { tree.setAllOpen(false); });

    var topics = [
      [Topics.VIEW_COMPONENTS_DEPENDENCIES, function () {
        // components may have changed in ways the tree does not watch (their type, visibility, style)
        tree.forgetSums();
        if (env.app.compact) env.app.applyCompact();
        filter.update();
        tree.schedule();
        env.app.updateToolbar();
      }],
      [Topics.VIEW_GATEWAYS_DEPENDENCIES, function () { cards.schedule(); }],
      [Topics.VIEW_COMPONENTS_LIVE_VALUE, function (e, node, value) { if (node && node.data) values.update(node.data, value); }],
      [Topics.VIEW_COMPONENTS_LIVE_HIDE, function () { values.hideAll(); }]
    ];
    topics.forEach(function (t) { env.subscribe(t[0], t[1]); });

    View.register('tree', tree);
    View.register('gateways', cards);
    tree.update();
    cards.update();
    if (env.app.compact) env.app.applyCompact();
    env.app.updateToolbar();

    return {
      tree: tree,
      cards: cards,
      // rows hidden by "Compact"; the button shows the mode and the count
      setSubHidden: function (uids, on) {
        tree.setSubHidden(uids);
        var $b = $toolbar.find('.zm-tree-compact').toggleClass('zm-on', !!on);
        $b.attr('title', on ? translate('Compact') + ' (' + uids.length + ')' : translate('Compact'));
      },
      // a row's name and visibility after they changed, in place
      refreshRow: function (node) {
        tree.forgetSums(node);
        var row = tree.rowOf(node);
        if (!row) return;
        var fresh = View.buildComponentRow(node, tree.isOpen(node));
        var sel = row.classList.contains('zm-group') ? ':scope > .zm-group-header .zm-group-name' : ':scope > .zm-row-text .zm-row-name';
        var name = row.querySelector(sel), freshName = fresh.querySelector(sel);
        if (name && freshName) name.textContent = freshName.textContent;
        ['name', 'uservisibility'].forEach(function (a) {
          if (fresh.hasAttribute(a)) row.setAttribute(a, fresh.getAttribute(a)); else row.removeAttribute(a);
        });
        row.uservisibility = fresh.uservisibility;
      },
      // which of previous, next and remove can act
      toolbar: function (state) {
        ['previous', 'next', 'remove'].forEach(function (k) {
          $toolbar.find('.zm-tree-' + k).toggleClass('zm-disabled', !state[k]).attr('aria-disabled', state[k] ? 'false' : 'true');
        });
      },
      filter: filter,
      search: search,
      values: values,
      selection: selection,
      // a selection made through the presenter
      selected: function (node) { selection.selected(node); },
      destroy: function () {
        topics.forEach(function (t) { env.unsubscribe(t[0], t[1]); });
        live.onRequest(undefined);
        values.destroy();
        drops.detach();
        selection.detach();
        $(list).off(NS);
        $(cardList).off(NS);
        $('#gateways, #gateway-properties, #componentproperties, #mycomponents .zm-tree-add-group').off(NS);
        $('#mycomponents .zm-tree-expand, #mycomponents .zm-tree-collapse').off(NS);
        $toolbar.find('button').off(NS);
        if (search) search.destroy();
        if (menu) menu.destroy();
        tree.destroy();
        cards.destroy();
        list.textContent = '';
        cardList.textContent = '';
        View.register('tree', undefined);
        View.register('gateways', undefined);
      }
    };
  }
};
