// The main window's view: tree rows and gateway cards, selection of components, gateways and users,
// the project reset, library additions and moves, the editor's tree draggables, and the components
// library (accordion, search, double clicks and drags). Views that land in their own files register
// here (View.register): the tree, the gateway cards, the properties panels and the interface editor.
var View = (function () {
  var $ = window.jQuery;
  var NS = '.view';
  var COMPONENT_HEADER = "Component's properties";
  var GATEWAY_HEADER = "Gateway's properties";

  // What the view is handed at start: the model, the component types and the translation.
  var env = { model: function () { return window.zelManager; }, types: undefined, translate: undefined, mode: undefined };
  var parts = { tree: undefined, gateways: undefined, panels: undefined, gatewayPanel: undefined, editor: undefined };
  var draggables = { options: undefined, applied: [] };

  function translate(text) {
    var t = env.translate ? env.translate(text) : (typeof window._D === 'function' ? window._D(text) : '');
    return t || text;
  }

  function model() { return env.model(); }

  function log(text, e) { console.error(text, e && e.message ? e.message : e); }

  // A registered view's method; views come in their own files, and a part not registered (yet)
  // answers undefined.
  function call(part, method) {
    var p = parts[part];
    if (!p) return undefined;
    return p[method].apply(p, Array.prototype.slice.call(arguments, 2));
  }

  // A registered part is also reachable as View.<part> (the menus call View.tree.setAllOpen).
  function register(part, impl) {
    if (!Object.prototype.hasOwnProperty.call(parts, part)) throw new Error('unknown view part: ' + part);
    parts[part] = impl;
    api[part] = impl;
  }

  // a component's name parameter, else a gateway's name
  function nameOf(data) {
    var n = data && typeof data.getParamVal === 'function' ? data.getParamVal('name') : undefined;
    if ((n === undefined || n === null || n === '') && data && typeof data.getName === 'function') n = data.getName();
    return n === undefined || n === null ? '' : String(n);
  }

  function rowOf(node) {
    var ref = node && node.data ? node.data.HTMLViewReference : undefined;
    if (!ref) return $();
    return $(ref);
  }

  // ---- rows and cards (names and types go in as text) ----

  function addClass(el, name) {
    var token = String(name).replace(/[^A-Za-z0-9_-]/g, '_');
    if (token !== '') el.classList.add(token);
  }

  function element(tag, cls, text) {
    var el = document.createElement(tag);
    if (cls) el.className = cls;
    if (text !== undefined) el.textContent = text;
    return el;
  }

  // A tree row: icon, name (the type when unnamed) and UId, live values holder; a group is a header
  // and a child list.
  function buildComponentRow(node, open) {
    var c = node.data;
    var type = String(c.getType() === undefined ? '' : c.getType());
    var name = c.getParamVal('name');
    name = name === undefined || name === null ? '' : String(name);
    var li = document.createElement('li');
    li.id = c.id;
    li.setAttribute('zel-manager-component', type);
    li.setAttribute('zel-manager-folder', type);
    li.setAttribute('name', name.toLowerCase());
    var special = c.getParamVal('special');
    if (special !== undefined && special !== null && special !== '') {
      li.classList.add('special');
      addClass(li, String(special));
    }
    if (c.getParamVal('hidden') === true || c.getParamVal('hidden') === 'true') li.classList.add('hiddencomponent');
    var style = c.getParamVal('ZELUIStyle');
    if (style === 'onlyMap') li.classList.add('zel-managerui-onlyMap');
    else if (style === 'noUI') li.classList.add('zel-managerui-noUI');
    var visibility = c.getParamVal('uservisibility');
    li.uservisibility = visibility;
    if (visibility !== undefined) li.setAttribute('uservisibility', String(visibility));
    if (type === 'group') {
      li.classList.add('zm-group');
      if (open) li.classList.add('open');
      var header = element('div', 'zm-group-header');
      header.tabIndex = -1;
      header.appendChild(element('span', 'zm-group-arrow'));
      header.appendChild(element('span', 'zm-group-name', name));
      li.appendChild(header);
      li.appendChild(element('ul', 'zm-group-list'));
    } else {
      li.classList.add('zm-row');
      li.tabIndex = -1;
      var icon = element('span', 'zel-manager-icon');
      addClass(icon, 'zel-manager-icon-' + type.slice(type.lastIndexOf('/') + 1));
      var text = element('div', 'zm-row-text');
      text.appendChild(element('span', 'zm-row-name', name === '' ? type : name));
      text.appendChild(element('span', 'zm-row-uid', String(c.UId)));
      li.appendChild(icon);
      li.appendChild(text);
      li.appendChild(element('div', 'zel-values'));
    }
    return li;
  }

  // ---- panel tidying ----
  var BLOCKS = /^(DIV|SECTION|FIELDSET|TABLE|TBODY|THEAD|TR|TD|P|UL|OL|LI|FORM|H1|H2|H3|H4|H5|H6|LABEL|SPAN)$/;
  var CONTROLS = 'input:not([type="hidden"]), select, textarea, button, img, canvas, svg, .k-widget';

  function hiddenEl(el) {
    if (el.hidden || (el.type === 'hidden' && el.tagName === 'INPUT')) return true;
    var st = el.ownerDocument.defaultView.getComputedStyle(el);
    return st.display === 'none' || st.visibility === 'hidden';
  }

  function hiddenWithin(el, root) {
    for (var e = el; e && e !== root; e = e.parentElement) if (hiddenEl(e)) return true;
    return root ? hiddenEl(root) : false;
  }

  // Something in `el` shows: text, or a control that is not hidden (a widget counts).
  function shows(el) {
    if (el.nodeType === 3) return /\S/.test(el.nodeValue);
    if (el.nodeType !== 1 || el.tagName === 'BR' || el.tagName === 'HR' || el.tagName === 'STYLE' || el.tagName === 'SCRIPT') return false;
    if (hiddenEl(el)) return false;
    if (el.matches(CONTROLS)) return true;
    for (var n = el.firstChild; n; n = n.nextSibling) if (shows(n)) return true;
    return false;
  }

  // From one edge of `el`: line breaks go, blank blocks are passed, the first shown element is marked.
  function trimEdge(el, first) {
    var cls = first ? 'panel-section-first' : 'panel-section-last';
    var n = first ? el.firstChild : el.lastChild;
    while (n) {
      var next = first ? n.nextSibling : n.previousSibling;
      if (n.nodeType === 1 && n.tagName === 'BR') { el.removeChild(n); n = next; continue; }
      if (!shows(n)) { n = next; continue; }
      if (n.nodeType === 1) {
        n.classList.add(cls);
        if (BLOCKS.test(n.tagName) && n.firstElementChild) trimEdge(n, first);
      }
      return;
    }
  }

  // Marks empty sections, tidies each shown section's edges and hides a rule that follows another
  // with nothing shown between them.
  function trimPanelSectionBreaks(container) {
    if (!container) return;
    container = container.jquery ? container[0] : container;
    if (!container) return;
    Array.prototype.slice.call(container.children).forEach(function (section) {
      if (!BLOCKS.test(section.tagName)) return;
      section.classList.remove('panel-section-empty');
      if (!shows(section)) { section.classList.add('panel-section-empty'); return; }
      trimEdge(section, true);
      trimEdge(section, false);
    });
    var last = null, seen = false;
    var walker = container.ownerDocument.createTreeWalker(container, 5 /* elements and text */);
    for (var n = walker.nextNode(); n; n = walker.nextNode()) {
      if (n.nodeType === 1 && n.tagName === 'HR') {
        n.classList.remove('panel-hr-double');
        if (!hiddenWithin(n, container)) {
          if (last && !seen) n.classList.add('panel-hr-double');
          last = n;
          seen = false;
        }
      } else if (!seen && last && (n.nodeType === 3 ? /\S/.test(n.nodeValue) : n.matches(CONTROLS)) &&
        !hiddenWithin(n.nodeType === 3 ? n.parentElement : n, container)) {
        seen = true;
      }
    }
  }

  // The protocol's label from the project's protocol list, else its id.
  function protocolLabel(id) {
    if (id === undefined || id === null) return '';
    var labels = model().protocolsLabel;
    return labels && Object.prototype.hasOwnProperty.call(labels, id) && labels[id] !== undefined ? String(labels[id]) : String(id);
  }

  // A gateway card: the name, the protocol, the id and a close icon; a special gateway is built
  // but not shown.
  function buildGatewayRow(node) {
    var g = node.data;
    var li = element('li', 'gateway');
    li.tabIndex = -1;
    li.id = g.id;
    var special = g.isSpecial();
    if (special) {
      li.classList.add('special');
      addClass(li, String(g.getParamVal('special')));
    }
    var header = element('div', 'zm-gw-header');
    header.appendChild(element('span', 'zm-gw-name', g.getName() === undefined ? '' : String(g.getName())));
    var close = element('span', 'zm-gw-close');
    close.title = translate('Remove');
    close.setAttribute('role', 'button');
    header.appendChild(close);
    var protocol = element('div', 'zm-gw-line');
    protocol.appendChild(element('span', 'zm-gw-label', translate('Protocol')));
    protocol.appendChild(element('span', 'zm-gw-protocol', protocolLabel(g.getProtocol())));
    var idLine = element('div', 'zm-gw-line');
    idLine.appendChild(element('span', 'zm-gw-label', translate('ID:')));
    idLine.appendChild(element('span', 'zm-gw-id', String(g.UId !== undefined && g.UId !== null && g.UId !== '' ? g.UId : g.id)));
    li.appendChild(header);
    li.appendChild(protocol);
    li.appendChild(idLine);
    return li;
  }

  // ---- properties panels ----

  function emptyPanel(selector, header) {
    var $p = $(selector);
    destroyPanelWidgets(selector);
    $p.find('> .container').empty();
    $p.find('> .panel-footer').empty();
    $p.find('> .zm-properties-header').text(translate(header));
  }

  // Before a panel is emptied: the focus leaves it and its widgets go.
  function destroyPanelWidgets(selector) {
    if (call('panels', 'destroyWidgets', selector) !== undefined) return;
    var $p = $(selector);
    if ($p.find(document.activeElement).length) document.activeElement.blur();
    if (window.kendo && typeof window.kendo.destroy === 'function') window.kendo.destroy($p);
    if ($.fn.spectrum) $p.find('.sp-original-input, input.spectrum').each(function () { $(this).spectrum('destroy'); });
  }

  function unknownTypeBox(type) {
    return $('<div class="zm-unknown-type">').append(
      $('<span class="zm-unknown-type-icon" aria-hidden="true">').text('?'),
      $('<h3>').text(translate('Unknown component type')),
      $('<div class="zm-unknown-type-name">').text(String(type)));
  }

  // The selected look: on the row (a group's header takes it from its row), on the gateway card.
  function markSelected(node) {
    $('#componentscontainer').find('.zm-row.selected, .zm-group.selected').removeClass('selected');
    if (node) rowOf(node).addClass('selected');
  }

  function markGateway(node) {
    $('#mygateways').find('.gateway.select').removeClass('select');
    if (node) rowOf(node).addClass('select');
  }

  function selectComponent(node) {
    if (window.GUI && GUI.activeTab() !== GUI.TAB.COMPONENTS) return;
    var m = model();
    if (m.getSelectComponent() !== node && !m.setSelectComponent(node)) return;
    markSelected(node);
    if (parts.panels) {
      parts.panels.component(node);
      return;
    }
    emptyPanel('#componentproperties', COMPONENT_HEADER);
    var type = node.data.getType();
    if (!env.types || !env.types.panelPath(type)) $('#componentproperties > .container').append(unknownTypeBox(type));
  }

  function deselectComponent() {
    var m = model();
    m.deselectComponent();
    markSelected(undefined);
    if (call('panels', 'clear', 'component') === undefined) emptyPanel('#componentproperties', COMPONENT_HEADER);
    else $('#componentproperties > .zm-properties-header').text(translate(COMPONENT_HEADER));
    if ($('#mycomponents').find('#componentscontainer').length) destroyTreeDraggables();
  }

  function selectGateway(node) {
    var m = model();
    if (m.getSelectGateway() !== node && !m.setSelectGateway(node)) return;
    markGateway(node);
    if (call('gatewayPanel', 'load', node) === undefined) emptyPanel('#gateway-properties', GATEWAY_HEADER);
  }

  // A gateway card shows the gateway's current name and protocol.
  function refreshGatewayCard(node) {
    var card = node && node.data ? node.data.HTMLViewReference : undefined;
    if (!card || !card.querySelector) return;
    var g = node.data;
    var name = card.querySelector('.zm-gw-name'), protocol = card.querySelector('.zm-gw-protocol'), id = card.querySelector('.zm-gw-id');
    if (name) name.textContent = g.getName() === undefined ? '' : String(g.getName());
    if (protocol) protocol.textContent = protocolLabel(g.getProtocol());
    if (id) id.textContent = String(g.UId !== undefined && g.UId !== null && g.UId !== '' ? g.UId : g.id);
    // the labels, in the language now loaded
    var labels = card.querySelectorAll('.zm-gw-label'), close = card.querySelector('.zm-gw-close');
    ['Protocol', 'ID:'].forEach(function (text, i) { if (labels[i]) labels[i].textContent = translate(text); });
    if (close) close.title = translate('Remove');
  }

  // A relation's row in the relations panel, made on its first refresh: source and destination as
  // "group > name", a line break and "Type: type", the check time, and the class "incomplete" until the
  // relation is complete.
  function refreshRelationRow(relation) {
    var r = relation && relation.data ? relation.data : relation;
    var holder = document.getElementById('relations-components');
    if (!r || !holder) return;
    var row = r.HTMLViewReference;
    if (!row) {
      row = document.createElement('div');
      row.className = 'zm-relation-row';
      row.setAttribute('data-relation', r.id);
      ['zm-relation-source', 'zm-relation-destination'].forEach(function (cls) {
        var cell = document.createElement('div');
        cell.className = cls;
        row.appendChild(cell);
      });
      var time = document.createElement('input');
      time.type = 'number';
      time.className = 'zm-relation-check-time';
      row.appendChild(time);
      holder.appendChild(row);
      r.HTMLViewReference = row;
    }
    var end = function (cls, node) {
      var cell = row.querySelector('.' + cls);
      cell.textContent = '';
      if (!node || !node.data) return;
      var group = node.tParent && node.tParent.data && node.tParent.data.type === 'group' ? nameOf(node.tParent.data) : '';
      cell.appendChild(document.createTextNode(group + ' > ' + nameOf(node.data)));
      cell.appendChild(document.createElement('br'));
      cell.appendChild(document.createTextNode(translate('Type') + ': ' + (node.data.type === undefined ? '' : node.data.type)));
    };
    end('zm-relation-source', r.getParamVal('source'));
    end('zm-relation-destination', r.getParamVal('destination'));
    var t = r.getParamVal('checkTime');
    row.querySelector('.zm-relation-check-time').value = t === undefined || t === null ? '' : String(t);
    row.classList.toggle('incomplete', !r.isComplete);
  }

  function removeRelationRow(relation) {
    var r = relation && relation.data ? relation.data : relation;
    if (r && r.HTMLViewReference) r.HTMLViewReference.remove();
    if (r) r.HTMLViewReference = undefined;
  }

  function removeComponent(node) {
    var m = model();
    var sel = m.getSelectComponent();
    if (sel && m.isInside(sel, node)) deselectComponent();
    call('tree', 'removed', node);
    rowOf(node).remove();
    if (node && node.data) node.data.HTMLViewReference = undefined;
  }

  function removeGateway(node) {
    var m = model();
    if (m.getSelectGateway() === node) {
      m.deselectGateway();
      if (call('gatewayPanel', 'clear') === undefined) emptyPanel('#gateway-properties', GATEWAY_HEADER);
    }
    call('gateways', 'removed', node);
    rowOf(node).remove();
  }

  function isLinked(user) {
    return !!(user && user.linkedUserId !== undefined && user.linkedUserId !== null && user.linkedUserId !== '');
  }

  function selectUser(node) {
    var user = node && node.data;
    if (isLinked(user)) {
      GUI.showEditorTab(false);
    } else {
      GUI.showEditorTab(true);
      call('editor', 'reset', node);
    }
    GUI.activate(GUI.TAB.COMPONENTS);
  }

  function refresh_ZM_UI(resetSelection) {
    call('editor', 'refresh', !!resetSelection);
  }

  function resetView() {
    $('#lists-elements, #interface-elements, #interface-maps, #relations-components').empty();
    destroyPanelWidgets('#componentproperties');
    destroyPanelWidgets('#gateway-properties');
    call('gatewayPanel', 'clear');
    call('tree', 'reset');
    call('gateways', 'reset');
    call('editor', 'resetAll');
    $('#componentscontainer').empty();
    emptyPanel('#componentproperties', COMPONENT_HEADER);
    emptyPanel('#gateway-properties', GATEWAY_HEADER);
    destroyTreeDraggables();
    if (window.GUI) GUI.sizeSoon();
  }

  // ---- adding and moving ----

  function defaultParent() {
    var m = model();
    var sel = m.getSelectComponent();
    if (!sel || !sel.tParent || sel.tParent === m.getComponentsRoot()) return sel && sel.data.getType() === 'group' ? sel : undefined;
    return sel.data.getType() === 'group' ? sel : sel.tParent;
  }

  // Adds a library component under `parent` (undefined: the default place), before `before`
  // (null: last; undefined: where it lands). A type's dragged.js hook that fails leaves no trace;
  // one that answers nothing and adds nothing (a wizard launcher) is done.
  function addLibraryComponent(type, parent, before) {
    var m = model();
    if (arguments.length < 2) parent = defaultParent();
    var gateway = m.getSelectGateway();
    var hook, node;
    try {
      hook = env.types.dragged(type);
    } catch (e) {
      fail(type, e);
      return undefined;
    }
    if (hook) {
      var added = [];
      var own = Object.prototype.hasOwnProperty.call(m, 'addComponent');
      var original = m.addComponent;
      m.addComponent = function () {
        var n = original.apply(this, arguments);
        added.push(n);
        return n;
      };
      var failed = false;
      try {
        node = hook({ type: type }, parent);
      } catch (e) {
        failed = true;
        rollback(added);
        fail(type, e);
      } finally {
        if (own) m.addComponent = original;
        else delete m.addComponent;
        try {
          if (gateway) m.setSelectGateway(gateway);
          else m.deselectGateway();
        } catch (e) {
          log('Can not restore the selected gateway:', e);
        }
      }
      if (failed) return undefined;
      if (!node || !node.data) node = added[0];
      // a launcher's hook starts its importer and adds nothing itself
      if (!node) return undefined;
    } else {
      // The presenter's creation also enters the component in its type lists.
      node = env.add ? env.add(type, parent) : env.types.build(type, parent);
    }
    if (!node) {
      fail(type, new Error(translate('Unknown component type')));
      return undefined;
    }
    call('tree', 'added', node);
    if (before !== undefined && node.tParent === (parent || m.getComponentsRoot())) moveComponentBefore(node, before);
    // through the presenter when it is given, so the selection history has the new component
    if (env.select) env.select(node); else selectComponent(node);
    return node;
  }

  function rollback(added) {
    var m = model();
    var root = m.getComponentsRoot();
    for (var i = added.length - 1; i >= 0; i--) {
      var n = added[i];
      if (!n || !m.isInside(n, root)) continue;
      try {
        removeComponent(n);
        m.removeComponent(n);
      } catch (e) {
        log('Can not remove a component while undoing:', e);
      }
    }
  }

  function fail(type, e) {
    var text = translate('Can not add the component') + ' ' + type + ':\n' + (e && e.message ? e.message : String(e));
    console.error(text);
    window.zelError(text);
  }

  // Puts a node before a sibling (null: last) of the sibling's parent, in model and view.
  function moveComponentBefore(node, sibling) {
    var m = model();
    var parent = sibling ? sibling.tParent : node.tParent;
    if (!parent || node === sibling) return;
    if (node.tParent !== parent) m.moveComponent(node, parent === m.getComponentsRoot() ? undefined : parent);
    var list = parent.children;
    list.splice(list.indexOf(node), 1);
    var at = sibling ? list.indexOf(sibling) : -1;
    list.splice(at < 0 ? list.length : at, 0, node);
    call('tree', 'moved', node);
  }

  // ---- the editor's draggables on tree rows ----

  function setTreeDraggables(options) { draggables.options = options; }

  function applyTreeDraggables(container) {
    if (!draggables.options || !$.fn.draggable) return;
    var $rows = $(container || '#componentscontainer').find('[zel-manager-component]').not('.ui-draggable');
    $rows.draggable(draggables.options);
    draggables.applied = draggables.applied.concat($rows.toArray());
  }

  function destroyTreeDraggables() {
    var $rows = $(draggables.applied).add($('#componentscontainer').find('.ui-draggable, [data-role="draggable"]'));
    $rows.each(function () {
      var $r = $(this);
      if ($r.data('uiDraggable')) $r.draggable('destroy');
      var k = $r.data('kendoDraggable');
      if (k) k.destroy();
    });
    draggables.applied = [];
  }

  // ---- the components library ----

  var library = { data: [], $root: null, open: [] };

  function shownByMode(kind, id) {
    return env.mode ? env.mode.isVisible(kind, id) !== false : true;
  }

  // Families of the catalogue with embedded types the current mode shows; labels are text.
  function buildLibrary(families) {
    var $lib = $('#library');
    if ($lib.data('uiAccordion')) $lib.accordion('destroy');
    $lib.empty();
    library.families = families;
    library.data = [];
    library.searching = false;
    (Array.isArray(families) ? families : []).forEach(function (f) {
      if (!shownByMode('groups', f.id)) return;
      var entries = (f.entries || []).filter(function (e) {
        return env.types && env.types.has(e.type) && shownByMode('components', e.type);
      });
      if (!entries.length) return;
      var $h = $('<h3 class="zm-library-section">').text(translate(f.title)).attr('data-family', f.title);
      var $list = $('<ul class="zm-library-list">');
      entries.forEach(function (e) {
        var label = translate(e.label);
        var $e = $('<li class="zm-library-entry" tabindex="-1">').attr('data-type', e.type)
          .data('search', ZelSearch.normalize(label) + '\n' + ZelSearch.normalize(e.type));
        $e.append($('<span class="zel-manager-icon">').addClass('zel-manager-icon-' + e.type.replace(/[^A-Za-z0-9_-]/g, '_')),
          $('<span class="zm-library-label">').text(label));
        $list.append($e);
      });
      $lib.append($h, $('<div class="zm-library-body">').append($list));
      library.data.push({ title: f.title, entries: entries });
    });
    if ($.fn.accordion) {
      $lib.accordion({ collapsible: true, active: false, heightStyle: 'content', animate: false });
    }
    $lib.off(NS)
      .on('dblclick' + NS, '.zm-library-entry', function () { addLibraryComponent($(this).attr('data-type')); })
      .on('click' + NS, '.zm-library-entry', function (e) {
        if (e.detail > 2 && e.detail % 2 === 0) addLibraryComponent($(this).attr('data-type'));
      });
    if ($.fn.draggable) {
      $lib.find('.zm-library-entry').draggable({
        helper: 'clone', revert: 'invalid', zIndex: 1000, appendTo: 'body', distance: 4,
        stop: function (e) { dropEntry($(this).attr('data-type'), e); }
      });
    }
    $('#componentslibrary-finder').off(NS).on('input' + NS, function () { searchLibrary(this.value); });
  }

  function dropEntry(type, e) {
    try {
      var target = call('tree', 'dropTarget', e);
      if (target === undefined) {
        var over = document.elementFromPoint(e.clientX, e.clientY);
        if (!over || !$(over).closest('#mycomponents').length) return;
        target = { parent: undefined, before: null };
      }
      if (target) addLibraryComponent(type, target.parent, target.before === undefined ? null : target.before);
    } catch (err) {
      log('Can not place the dropped component:', err);
    }
  }

  // Search: sections with matches show open, the others hide; an empty text gives the sections
  // back their own open state.
  function searchLibrary(text) {
    var $lib = $('#library');
    var q = ZelSearch.normalize(String(text || '').trim());
    var $sections = $lib.children('h3');
    var accordion = !!$lib.data('uiAccordion');
    if (q === '') {
      if (!library.searching) return;
      library.searching = false;
      $lib.removeClass('zm-library-searching');
      $lib.find('.zm-library-entry').show();
      $sections.show().each(function (i) { $(this).next().toggle(i === library.open); });
      if (accordion) $lib.accordion('option', 'active', library.open === -1 ? false : library.open);
      $('#componentslibrary .zm-library-empty').prop('hidden', true);
      return;
    }
    if (!library.searching) {
      library.searching = true;
      library.open = accordion && $lib.accordion('option', 'active') !== false ? $lib.accordion('option', 'active') : -1;
      $lib.addClass('zm-library-searching');
    }
    var any = false;
    $sections.each(function () {
      var $h = $(this), $body = $h.next();
      var hits = 0;
      $body.find('.zm-library-entry').each(function () {
        var ok = $(this).data('search').indexOf(q) >= 0;
        $(this).toggle(ok);
        if (ok) hits++;
      });
      $h.toggle(hits > 0);
      $body.toggle(hits > 0);
      if (hits > 0) any = true;
    });
    $('#componentslibrary .zm-library-empty').prop('hidden', any);
  }

  function start(options) {
    options = options || {};
    if (options.model) env.model = options.model;
    env.types = options.types;
    env.add = options.add;
    env.select = options.select;
    env.translate = options.translate;
    env.mode = options.mode;
    buildLibrary(options.library);
    $('#componentproperties > .zm-properties-header').text(translate(COMPONENT_HEADER));
    $('#gateway-properties > .zm-properties-header').text(translate(GATEWAY_HEADER));
  }

  function stop() {
    $('#library').off(NS);
    $('#componentslibrary-finder').off(NS);
    if ($('#library').data('uiAccordion')) $('#library').accordion('destroy');
  }

  var api = {
    register: register,
    call: call,
    rowOf: rowOf,
    markSelected: markSelected,
    markGateway: markGateway,
    buildComponentRow: buildComponentRow,
    buildGatewayRow: buildGatewayRow,
    refreshGatewayCard: refreshGatewayCard,
    refreshRelationRow: refreshRelationRow,
    removeRelationRow: removeRelationRow,
    selectComponent: selectComponent,
    trimPanelSectionBreaks: trimPanelSectionBreaks,
    deselectComponent: deselectComponent,
    selectGateway: selectGateway,
    removeComponent: removeComponent,
    removeGateway: removeGateway,
    selectUser: selectUser,
    resetView: resetView,
    refresh_ZM_UI: refresh_ZM_UI,
    destroyPanelWidgets: destroyPanelWidgets,
    addLibraryComponent: addLibraryComponent,
    moveComponentBefore: moveComponentBefore,
    setTreeDraggables: setTreeDraggables,
    applyTreeDraggables: applyTreeDraggables,
    destroyTreeDraggables: destroyTreeDraggables,
    searchLibrary: searchLibrary,
    // the mode changed: the library shows what the new mode offers
    refreshLibrary: function () { buildLibrary(library.families); },
    // the icon lists of the icon sets (IconsPanView)
    iconsPanHtml: function (set, scale, kendo) { return IconsPanView.iconsPanHtml(set, scale, kendo); },
    fillIconsList: function (lists) { return IconsPanView.fillIconsList(lists); },
    addIconsPan: function (set, noRefresh) { return IconsPanView.addIconsPan(set, noRefresh); },
    removeIconsPan: function (id) { return IconsPanView.removeIconsPan(id); },
    start: start,
    stop: stop
  };
  return api;
})();
