// Main window: the tab set, the panel layouts of the Gateways and Components tabs, window sizing, the
// Components-tab fitting rule, the tab switch and the tab bar's arrow keys. Built once when the page is
// ready (GUI.start); the same tree list moves between the tabs that show it.
var GUI = (function () {
  var $ = window.jQuery;
  var NS = '.gui';
  var TAB = Object.freeze({ GATEWAYS: 0, COMPONENTS: 1, LISTS: 2, INTERFACE: 3, EDITOR: 4, RELATIONS: 5 });
  var PADDING = 4;
  var MAIN_MIN = 400;

  // Panel layouts: which element each panel holds, its header, default size and minimum.
  var LAYOUTS = {
    createcomponents: {
      left: { el: '#componentslibrary', title: 'Components Library', size: 300, min: 230, resizable: true },
      main: { el: '#mycomponents', title: 'My components', min: MAIN_MIN },
      right: { el: '#componentproperties', size: 400, min: 250, resizable: true }
    },
    gateways: {
      main: { el: '#mygateways', title: 'Gateways', min: MAIN_MIN, action: { cls: 'zm-add-gateway', title: 'Add gateway' } },
      right: { el: '#gateway-properties', size: 300, min: 300, resizable: true }
    }
  };

  function translate(text) {
    var t = typeof window._D === 'function' ? window._D(text) : '';
    return t || text;
  }

  // The Components-tab rule: the properties panel gives way first (down to its minimum), then the
  // library; each side keeps the size the user gave it and gets it back when there is room again.
  function Fitter(options) {
    this.o = options;
    this.pref = { left: options.left, right: options.right };
    this.last = { left: null, right: null };
  }
  Fitter.prototype.fit = function (box, current) {
    var o = this.o;
    if (current.left !== this.last.left) this.pref.left = current.left;
    if (current.right !== this.last.right) this.pref.right = current.right;
    var left = this.pref.left, right = this.pref.right;
    var excess = left + right + 2 * o.padding + o.mainMin - box;
    if (excess > 0) {
      var r = Math.max(0, Math.min(excess, right - o.rightMin));
      right -= r;
      excess -= r;
      left -= Math.max(0, Math.min(excess, left - o.leftMin));
    }
    this.last = { left: left, right: right };
    return { left: left, right: right };
  };

  var state = { started: false, layouts: {}, fitter: null, active: TAB.COMPONENTS };

  function panelsOf(name) {
    var spec = LAYOUTS[name];
    return Object.keys(spec).map(function (type) {
      var p = spec[type];
      var $el = $(p.el);
      return {
        type: type,
        size: p.size,
        minSize: p.min,
        resizable: !!p.resizable,
        title: p.title ? $('<div>').append($('<span>').attr('dictionary', p.title).text(translate(p.title))).html() +
          actionButton(p.action) : '',
        style: '',
        // each panel's element scrolls itself; the panel around it never does
        overflow: 'hidden',
        // the existing element is moved in (and again after a refresh), never rebuilt
        content: { render: function () { $(this.box).append($el); } }
      };
    });
  }

  // A header button of a panel (its click is bound by the panel's owner).
  function actionButton(action) {
    if (!action) return '';
    return $('<div>').append($('<button type="button" class="zm-search-button zm-panel-action">').addClass(action.cls)
      .attr('title', translate(action.title)).attr('dictionary-title', action.title).text('+')).html();
  }

  function buildLayout(name) {
    var $box = $('<div class="zm-layout">').attr('id', 'layout-' + name);
    $('#' + name).prepend($box);
    var layout = $box.w2layout({ name: name, padding: PADDING, panels: panelsOf(name) });
    state.layouts[name] = layout;
    // in place at once; a later refresh of a panel moves the same element in again
    Object.keys(LAYOUTS[name]).forEach(function (type) {
      var el = layout.el(type);
      if (el) $(el).append($(LAYOUTS[name][type].el));
    });
    layout.on('resize', function (ev) {
      var w = $(layout.box).width(), h = $(layout.box).height();
      if (!w && !h) { ev.preventDefault(); return; }
      if (name === 'createcomponents') fitComponents(layout, w);
    });
    return layout;
  }

  function fitComponents(layout, width) {
    var l = layout.get('left'), r = layout.get('right');
    var s = state.fitter.fit(width, { left: parseInt(l.size, 10), right: parseInt(r.size, 10) });
    l.size = s.left;
    r.size = s.right;
  }

  // Window sizing, on every window resize and after a project reset.
  function sizeWindow() {
    var menu = $('#menubar').outerHeight() || 0;
    var tabs = $(window).height() - 10 - menu;
    $('#tabs').height(tabs);
    $('#interface, #createcomponents, #gateways, #interface-editor').height(tabs - 45);
    Object.keys(state.layouts).forEach(function (k) {
      var layout = state.layouts[k];
      var $b = $(layout.box);
      if (!$b.width() && !$b.height()) return;
      if (k === 'createcomponents') fitComponents(layout, $b.width());
      layout.resize();
    });
    // the gateway cards and the tree fill their panels (style sheet) and hold the only scroll bar;
    // in the Components tab the tree fills the panel below the search bar so that drops land anywhere
    View.call('gateways', 'schedule');
    View.call('tree', 'schedule');
  }

  // One sizing before the next frame, however often it is asked for (a project reset: the page goes on
  // changing, so sizing it at once would lay out a page about to change).
  function sizeSoon() {
    if (state.sizePending) return;
    state.sizePending = true;
    var later = window.requestAnimationFrame || function (fn) { return window.setTimeout(fn, 0); };
    later(function () {
      state.sizePending = false;
      if (state.started) sizeWindow();
    });
  }

  // Tab bar keys in screen order: tabs with a width that are not disabled; zero-size and hidden tabs
  // are skipped.
  function screenOrder(items) {
    return items.filter(function (t) { return t.width > 0 && !t.disabled; })
      .sort(function (a, b) { return a.left - b.left; });
  }

  function tabItems() {
    return $('#tabs > ul > li').toArray().map(function (li, index) {
      var r = li.getBoundingClientRect();
      return { index: index, li: li, width: r.width, left: r.left,
        disabled: $(li).hasClass('ui-state-disabled') || li.hidden || $(li).css('display') === 'none' };
    });
  }

  function tabKeydown(event) {
    var keys = { 37: -1, 38: -1, 39: 1, 40: 1, 36: 'first', 35: 'last' };
    if (!Object.prototype.hasOwnProperty.call(keys, event.keyCode) || event.ctrlKey || event.altKey) return;
    var order = screenOrder(tabItems());
    if (!order.length) return;
    event.preventDefault();
    var at = order.findIndex(function (t) { return t.li === event.currentTarget; });
    var k = keys[event.keyCode], next;
    if (k === 'first') next = order[0];
    else if (k === 'last') next = order[order.length - 1];
    else next = order[((at < 0 ? 0 : at) + k + order.length) % order.length];
    $('#tabs').tabs('option', 'active', next.index);
    $(next.li).trigger('focus');
  }

  function publish(topic) { $.publish(topic); }

  // The five steps of a tab switch.
  function switchTab(from, to) {
    state.active = to;
    window.lostAndFoundNodes();
    var $list = $('#componentscontainer');
    if (from === TAB.EDITOR && typeof window.ZM_Editor_to_ZM_UI === 'function') window.ZM_Editor_to_ZM_UI();
    $list.detach();
    if (to === TAB.GATEWAYS) {
      $('#mycomponents').append($list);
      View.call('tree', 'applyTabRules', 'components');
      View.call('gateways', 'schedule');
      publish(Topics.VIEW_GATEWAYS_RESIZE);
    } else if (to === TAB.COMPONENTS) {
      $('#mycomponents').append($list);
      View.call('tree', 'applyTabRules', 'components');
      View.destroyTreeDraggables();
      publish(Topics.VIEW_COMPONENTS_RESIZE);
    } else if (to === TAB.EDITOR) {
      View.destroyTreeDraggables();
      publish(Topics.VIEW_INTERFACE_RESIZE);
      publish(Topics.VIEW_LISTS_RESIZE);
      if (typeof window.init_ZM_Editor === 'function') window.init_ZM_Editor($list);
      else $('#components-sub-window').append($list);
    }
    sizeWindow();
  }

  // A page without the tab set builds nothing.
  function start() {
    if (state.started || !$('#tabs').length) return;
    state.started = true;
    var c = LAYOUTS.createcomponents;
    state.fitter = new Fitter({ left: c.left.size, right: c.right.size, leftMin: c.left.min, rightMin: c.right.min,
      mainMin: MAIN_MIN, padding: PADDING });
    var $tabs = $('#tabs');
    $tabs.tabs({
      active: TAB.COMPONENTS,
      activate: function (e, ui) { switchTab(ui.oldTab.index(), ui.newTab.index()); }
    });
    var tabs = $tabs.tabs('instance');
    var original = tabs._tabKeydown;
    tabs._tabKeydown = function (event) {
      tabKeydown(event);
      if (!event.isDefaultPrevented()) original.call(this, event);
    };
    buildLayout('gateways');
    buildLayout('createcomponents');
    $(window).on('resize' + NS, function () { if (state.started) sizeWindow(); });
    sizeWindow();
  }

  function stop() {
    if (!state.started) return;
    $(window).off(NS);
    Object.keys(state.layouts).forEach(function (k) { state.layouts[k].destroy(); });
    state.layouts = {};
    $('#tabs').tabs('destroy');
    state.started = false;
  }

  function activate(index) {
    $('#tabs').tabs('option', 'active', index);
  }

  function activeTab() {
    return state.started ? $('#tabs').tabs('option', 'active') : state.active;
  }

  // The editor tab hides while the selected user shows another user's interface.
  function showEditorTab(shown) {
    var $li = $('#tabs > ul > li').eq(TAB.EDITOR);
    $li.toggle(!!shown);
  }

  return {
    TAB: TAB,
    LAYOUTS: LAYOUTS,
    Fitter: Fitter,
    screenOrder: screenOrder,
    start: start,
    stop: stop,
    sizeWindow: sizeWindow,
    sizeSoon: sizeSoon,
    activate: activate,
    activeTab: activeTab,
    showEditorTab: showEditorTab,
    layout: function (name) { return state.layouts[name]; },
    fitter: function () { return state.fitter; }
  };
})();
