// The components tree in the Components tab and the gateway cards in the Gateways tab, over the
// model's roots: their search field, filter button and open/close-all buttons, a click on a row or
// a card selecting it through the presenter, and the topics that redraw them. `mount` answers a
// handle; `destroy` takes every binding away again (a new project mounts anew on its new roots).
//
// env: {model() -> Model, app (Presenter: selectComponent, selectGateway), View, Node (the model's
// node constructor), translate(text), subscribe(topic, fn), unsubscribe(topic, fn), hasIssues(c),
// typeLabel(type) -> the library's label or undefined, storage (local storage)}
var MainTrees = {
  NS: '.zmmain',

  mount: function (env) {
    var $ = window.jQuery, NS = MainTrees.NS;
    var list = document.getElementById('componentscontainer');
    var cardList = document.getElementById('mygateways');
    if (!list || !cardList) return undefined;
    var m = env.model(), View = env.View;
    var translate = env.translate || function (t) { return t; };
    var root = m.getComponentsRoot();
    var selected = function () { return m.getSelectComponent(); };
    var select = function (node) { if (node && node !== selected()) env.app.selectComponent(node); };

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

    $(list).on('click' + NS, '.zm-row', function () {
      var row = this;
      select(row.zelNode);
    });
    $(cardList).on('click' + NS, '.gateway', function (e) {
      if ($(e.target).closest('.zm-gw-close').length) return;
      if (this.zelNode) env.app.selectGateway(this.zelNode);
    });

    var button = document.querySelector('#mycomponents .zm-tree-filter');
    var filter = new TreeFilter({
      root: root, tree: tree, translate: translate, selected: selected,
      hasIssues: env.hasIssues || function () { return false; },
      multiSelection: function () { return []; },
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
    $('#mycomponents .zm-tree-expand').on('click' + NS, function () { tree.setAllOpen(true); });
    $('#mycomponents .zm-tree-collapse').on('click' + NS, function () { tree.setAllOpen(false); });

    var topics = [
      [Topics.VIEW_COMPONENTS_DEPENDENCIES, function () { filter.update(); tree.schedule(); }],
      [Topics.VIEW_GATEWAYS_DEPENDENCIES, function () { cards.schedule(); }]
    ];
    topics.forEach(function (t) { env.subscribe(t[0], t[1]); });

    View.register('tree', tree);
    View.register('gateways', cards);
    tree.update();
    cards.update();

    return {
      tree: tree,
      cards: cards,
      filter: filter,
      search: search,
      destroy: function () {
        topics.forEach(function (t) { env.unsubscribe(t[0], t[1]); });
        $(list).off(NS);
        $(cardList).off(NS);
        $('#mycomponents .zm-tree-expand, #mycomponents .zm-tree-collapse').off(NS);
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
