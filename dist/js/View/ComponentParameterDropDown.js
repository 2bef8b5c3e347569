// Drop-down parameter editors of the properties panels (component links, value lists, gateways,
// users, types) and the helpers they share with the other editors. Drop-downs are widget-suite
// drop-down lists; a component list is built only when it first opens or searches, and above
// 200 items it is a virtual list. Labels and tooltips are outside text: set as text, never markup.
//
// `env` (given to install): {component() -> selected component, gateway() -> selected gateway node,
//   model() -> Model, app (Presenter: getComponentsByType, selectComponent), types() -> every type id,
//   translate(text), hides(description) -> true while a server-only field is hidden,
//   setter(name) -> the panel's setter of that name or undefined, setParameter(c, key, value),
//   protocolLabel(id), users() -> [{name, id}], kendo, tooltip (ZelTooltip), log(level, text)}
var ComponentParameterDropDown = {
  NS: '.zmparam',
  SEARCH_ABOVE: 10,
  VIRTUAL_ABOVE: 200,
  VIRTUAL: { pageSize: 80, height: 260, itemHeight: 26 },
  GHOST: 'zel-ghost',
  NONE: 'None',
  TYPE_NAMES: { 'info-color': 'color Info', 'info-text': 'text Info', combo: 'drop Down', 'scenario+': 'user Scenario',
    textentry: 'text Entry', thermostat: 'set Point', tuner: 'changeable Value' },
  TIP_LINE: 35,
  env: null,

  // ---- shared by every editor --------------------------------------------------------------------

  unset: function (v) { return v === undefined || v === null || v === ''; },

  // The component a field edits, with its default written; null when no field is built.
  begin: function (env, d, target) {
    if (!d || d.hidden || (env.hides && env.hides(d))) return null;
    var c = target || env.component();
    if (!c) return null;
    if (d.uid !== undefined && d['default'] !== undefined && ComponentParameterDropDown.unset(c.getParamVal(d.uid))) {
      c.addParamVal(d.uid, d['default']);
    }
    return c;
  },

  $place: function (place) { return window.jQuery(place).first(); },

  // A field block with its label (translated), appended to place.
  block: function (env, place, d, cls) {
    var $ = window.jQuery;
    var $b = $('<div class="zm-param">').addClass(cls || '');
    if (d.label) $('<label class="zm-param-label">').text(env.translate(String(d.label))).appendTo($b);
    ComponentParameterDropDown.$place(place).append($b);
    return $b;
  },

  mark: function ($field, key) {
    return $field.attr({ 'zel-manager-id': key, 'zel-manager-type': 'parameter', 'zel-manager-editor': 'true' });
  },

  // The panel's setter `name`, else `fallback`; a throwing setter is logged and the field kept.
  call: function (env, name, fallback, args) {
    var fn = typeof name === 'function' ? name : (env.setter && env.setter(name));
    if (typeof fn !== 'function') fn = fallback;
    if (typeof fn !== 'function') return undefined;
    try { return fn.apply(null, args); } catch (e) {
      if (env.log) env.log('error', (typeof name === 'string' ? name : 'setter') + ': ' + (e && e.message ? e.message : e));
      return undefined;
    }
  },

  // ---- helpers named by the panels ---------------------------------------------------------------

  dropDownSearchFilter: function (count) { return count > ComponentParameterDropDown.SEARCH_ABOVE ? 'contains' : 'none'; },

  words: function (text) {
    return ZelSearch.normalize(text).split(/[\s(),]+/).filter(function (w) { return w !== ''; });
  },

  // The folded text an item is searched in.
  searchText: function (item, fields) {
    return fields.map(function (f) { return ZelSearch.normalize(item[f] === undefined ? '' : item[f]); }).join('\u0001');
  },

  // A `filtering` handler of a drop-down list applying the word rule over `fields`.
  dropDownFieldsFilter: function (fields) {
    var D = ComponentParameterDropDown;
    return function (e) {
      e.preventDefault();
      var ds = e.sender.dataSource;
      var words = D.words(e.filter && e.filter.value !== undefined ? e.filter.value : '');
      if (!words.length) { ds.filter([]); return; }
      ds.data().forEach(function (item) { if (item.zmSearch === undefined) item.zmSearch = D.searchText(item, fields); });
      ds.filter({ field: 'zmSearch', value: words, operator: function (text, w) {
        return w.every(function (word) { return String(text).indexOf(word) >= 0; });
      } });
    };
  },

  // One option list built once as markup (label translated, its `dictionary` key and title) and appended
  // to every select given.
  appendDropDownOptions: function (selects, items) {
    var $ = window.jQuery, env = ComponentParameterDropDown.env;
    var html = items.map(function (it) {
      var label = it.label === undefined ? String(it.value) : String(it.label);
      var shown = env && env.translate ? env.translate(label) : label;
      return $('<option>').attr({ value: String(it.value), dictionary: label, title: shown }).text(shown)[0].outerHTML;
    }).join('');
    $(selects).each(function () { $(this).append(html); });
    return html;
  },

  // The group path and name of a component node: "Ground floor > Kitchen > Light".
  componentDropDownLabel: function (node) {
    var parts = [String(node.data.getParamVal('name'))];
    for (var p = node.tParent; p && p.tParent && p.data && p.data.getType && p.data.getType() === 'group'; p = p.tParent) {
      parts.unshift(String(p.data.getParamVal('name')));
    }
    return parts.join(' > ');
  },

  // The value a drop-down of `values` ends up with: the first for an empty value, the value when
  // listed, else "".
  kendoDropDownValue: function (values, value) {
    var list = (values || []).map(String);
    if (ComponentParameterDropDown.unset(value)) return list.length ? list[0] : '';
    return list.indexOf(String(value)) >= 0 ? String(value) : '';
  },

  // Widgets of a hidden gateway section are built when the section is shown.
  deferPanelWidget: function (section, build) {
    var $s = window.jQuery(section);
    var list = $s.data('zmDeferred') || [];
    list.push(build);
    $s.data('zmDeferred', list);
  },

  shown: function (el) {
    for (var n = el; n && n.nodeType === 1; n = n.parentNode) {
      if (n.hidden || (n.style && n.style.display === 'none')) return false;
    }
    return !!(el && el.ownerDocument && el.ownerDocument.documentElement.contains(el));
  },

  runDeferredPanelWidgets: function (sections) {
    var $ = window.jQuery, built = 0;
    $(sections).each(function () {
      var $s = $(this), list = $s.data('zmDeferred');
      if (!list || !list.length || !ComponentParameterDropDown.shown(this)) return;
      $s.removeData('zmDeferred');
      list.forEach(function (build) { build(); built++; });
    });
    return built;
  },

  // The hidden gateway section a place sits in (or true when the place is not in the page).
  hiddenSection: function (place) {
    var el = ComponentParameterDropDown.$place(place)[0];
    if (!el || !el.ownerDocument.documentElement.contains(el)) return el ? el : true;
    var s = window.jQuery(el).closest('.protocols')[0];
    return s && !ComponentParameterDropDown.shown(s) ? s : null;
  },

  // Drop-down options whose items `build()` makes on first opening or search; `count` items expected.
  lazyDropDownList: function (build, count, selected) {
    var V = ComponentParameterDropDown.VIRTUAL, kendo = ComponentParameterDropDown.env.kendo;
    var virtual = count > ComponentParameterDropDown.VIRTUAL_ABOVE;
    var state = { built: false, items: selected ? [selected] : [] };
    var source = function (data) {
      return virtual ? new kendo.data.DataSource({ data: data, pageSize: V.pageSize }) : new kendo.data.DataSource({ data: data });
    };
    var ensure = function (w) {
      if (state.built) return false;
      state.built = true;
      var value = w.value();
      state.items = build();
      w.setDataSource(source(state.items));
      w.value(value);
      return true;
    };
    var options = {
      dataTextField: 'label', dataValueField: 'value', dataSource: source(state.items),
      filter: ComponentParameterDropDown.dropDownSearchFilter(count),
      template: '<span title="#: label #">#: label #</span>',
      open: function (e) {
        if (!ensure(e.sender)) return;
        e.preventDefault();
        setTimeout(function () { e.sender.open(); }, 0);
      },
      filtering: function (e) {
        ensure(e.sender);
        ComponentParameterDropDown.dropDownFieldsFilter(['label', 'value'])(e);
      }
    };
    if (virtual) {
      options.height = V.height;
      options.virtual = { itemHeight: V.itemHeight, valueMapper: function (o) {
        var i = -1;
        for (var k = 0; k < state.items.length; k++) if (String(state.items[k].value) === String(o.value)) { i = k; break; }
        o.success(i);
      } };
    }
    // The list is in place before the widget handles the press or key that opens it.
    options.dataBound = function (e) {
      var w = e.sender;
      if (w.zmLazy) return;
      w.zmLazy = true;
      var early = function () { ensure(w); };
      w.wrapper[0].addEventListener('mousedown', early, true);
      w.wrapper[0].addEventListener('keydown', early, true);
    };
    return { options: options, state: state, ensure: ensure, virtual: virtual };
  },

  // ---- widget plumbing ----------------------------------------------------------------------------

  // Arrow keys in a search box without results do nothing; popups follow scrolling and close when
  // their field leaves its scrolling box.
  attach: function (w, $field) {
    var ns = ComponentParameterDropDown.NS;
    var list = w.list && w.list[0];
    if (list) list.addEventListener('keydown', function (e) {
      if ((e.key === 'ArrowDown' || e.key === 'ArrowUp') && w.dataSource.view().length === 0) { e.preventDefault(); e.stopPropagation(); }
    }, true);
    var follow = function (e) {
      if (!w.popup || !w.popup.visible()) return;
      if (list && e.target && e.target.nodeType === 1 && list.contains(e.target)) return;
      var el = w.wrapper[0], box = ComponentParameterDropDown.scroller(el);
      if (box) {
        var r = el.getBoundingClientRect(), b = box.getBoundingClientRect();
        if (r.bottom < b.top || r.top > b.bottom) { w.close(); return; }
      }
      w.popup.position();
    };
    // the widget suite's popup closes when a scrolling ancestor scrolls: scrolling is left to `follow`
    var popup = w.popup;
    if (popup && typeof popup._resize === 'function') {
      var resize = popup._resize;
      popup._resize = function (e) { if (!e || e.type !== 'scroll') resize.call(popup, e); };
    }
    w.bind('open', function () { document.addEventListener('scroll', follow, true); });
    w.bind('close', function () { document.removeEventListener('scroll', follow, true); });
    $field.data('zmDestroy', function () { document.removeEventListener('scroll', follow, true); });
  },

  scroller: function (el) {
    for (var n = el.parentElement; n && n !== document.body; n = n.parentElement) {
      var o = window.getComputedStyle(n).overflowY;
      if (o === 'auto' || o === 'scroll') return n;
    }
    return null;
  },

  // The tooltip of the accepted types: the bold title, then the names in lines of about 35 characters.
  typesTip: function (env, types) {
    var $ = window.jQuery, D = ComponentParameterDropDown;
    var $tip = $('<div class="zm-param-types-tip">');
    $('<b>').text(env.translate('Accepted component types:')).appendTo($tip);
    $tip.append(document.createElement('br'));
    if (!types.length) { $tip.append(document.createTextNode(env.translate('all'))); return $tip[0]; }
    var names = types.map(function (t) {
      var n = env.translate(D.TYPE_NAMES[t] || t);
      return n.charAt(0).toUpperCase() + n.slice(1);
    });
    D.tipLines(names).forEach(function (line, i) {
      if (i) $tip.append(document.createElement('br'));
      $tip.append(document.createTextNode(line));
    });
    return $tip[0];
  },

  tipLines: function (names) {
    var lines = [], line = '';
    names.forEach(function (n, i) {
      line += n + (i < names.length - 1 ? ', ' : '');
      if (line.length >= ComponentParameterDropDown.TIP_LINE) { lines.push(line); line = ''; }
    });
    if (line) lines.push(line);
    return lines;
  },

  typeList: function (env, d) {
    return d && d.type ? String(d.type).split(',').map(function (t) { return t.trim(); }).filter(Boolean) : [];
  },

  // The items of the components drop-downs: "None", then the components of the types.
  componentItems: function (env, types, blacklist, fixed) {
    var D = ComponentParameterDropDown, seen = Object.create(null);
    var out = (fixed || [{ label: env.translate(D.NONE), value: D.NONE }]).slice();
    var black = (blacklist || []).map(String);
    env.app.getComponentsByType((types.length ? types : env.types()).join(',')).forEach(function (n) {
      var uid = String(n.data.UId);
      if (!n.tParent || seen[uid] || black.indexOf(uid) >= 0) return;
      seen[uid] = true;
      out.push({ label: D.componentDropDownLabel(n), value: uid });
    });
    return out;
  },

  componentCount: function (env, types) {
    return env.app.getComponentsByType((types.length ? types : env.types()).join(',')).length + 1;
  },

  // The node a stored UId names, or null.
  linked: function (env, uid) {
    if (ComponentParameterDropDown.unset(uid) || uid === ComponentParameterDropDown.NONE) return null;
    var n = env.model().getComponentByUid(String(uid));
    return n && n.tParent ? n : null;
  },

  // A drop-down list over `$select` answering {widget, lazy}.
  dropDown: function (env, $select, lazy, extra) {
    var o = window.jQuery.extend({}, lazy.options, extra || {});
    var w = $select.kendoDropDownList(o).data('kendoDropDownList');
    ComponentParameterDropDown.attach(w, $select);
    return w;
  },

  // The label row's arrow (selects the linked component in the tree) and the accepted-types icon.
  linkIcons: function (env, $b, $select, types, hasLabel) {
    var $ = window.jQuery;
    var $icons = $('<span class="zm-param-icons">');
    var $arrow = $('<button type="button" class="zm-param-goto">').attr('title', env.translate('Select in tree')).text('\u2192').appendTo($icons);
    var $info = $('<span class="zm-param-info" tabindex="0">').text('i').appendTo($icons);
    if (env.tooltip) env.tooltip.set($info, ComponentParameterDropDown.typesTip(env, types));
    else $info.attr('title', ComponentParameterDropDown.typesTip(env, types).textContent);
    if (hasLabel) $b.children('.zm-param-label').first().addClass('zm-param-label-row').append($icons);
    else { $b.addClass('zm-param-narrow'); $b.append($icons); }
    $arrow.on('click' + ComponentParameterDropDown.NS, function () {
      var n = ComponentParameterDropDown.linked(env, $arrow.data('uid'));
      if (n && env.app.selectComponent) env.app.selectComponent(n);
    });
    return $arrow;
  },

  // ---- component drop-downs ----------------------------------------------------------------------

  // setter(field, component, key, value, instance) runs on every change and once after building.
  componentsDropDownSelector: function (env, setter, place, d, instance) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    var c = D.begin(env, d);
    if (!c) return undefined;
    var key = d.uid, types = D.typeList(env, d);
    var stored = c.getParamVal(key);
    if (d['default'] !== undefined && String(stored) === String(d['default']) && D.unset(c.getParamVal(key + '_uuid'))) {
      var dn = D.linked(env, stored);
      if (dn) c.addParamVal(key + '_uuid', dn.data.UUID);
    }
    var node = D.linked(env, stored);
    var value = node ? String(node.data.UId) : D.NONE;
    var selected = node ? { label: D.componentDropDownLabel(node), value: value } : { label: env.translate(D.NONE), value: D.NONE };
    var $b = D.block(env, place, d, 'zm-param-dropdown zm-param-components');
    var $select = D.mark($('<select>'), key).appendTo($b);
    var $arrow = D.linkIcons(env, $b, $select, types, !!d.label);
    var lazy = D.lazyDropDownList(function () { return D.componentItems(env, types, d.blacklist); }, D.componentCount(env, types), selected);
    var w;
    var changed = function () {
      var v = w.value() || D.NONE, n = D.linked(env, v);
      if (!n) v = D.NONE;
      var twin = n ? n.data.UUID : '';
      if (c.getParamVal(key + '_uuid') !== twin && !(twin === '' && D.unset(c.getParamVal(key + '_uuid')))) env.setParameter(c, key + '_uuid', twin);
      w.wrapper.attr('title', n ? String(n.data.UId) + ' - ' + D.componentDropDownLabel(n) : '');
      $arrow.data('uid', n ? String(n.data.UId) : '').prop('disabled', !n);
      D.call(env, setter, function (f, comp, k, val) { env.setParameter(comp, k, val); }, [$select[0], c, key, v, instance]);
    };
    w = D.dropDown(env, $select, lazy, { value: value, change: changed });
    changed();
    return w;
  },

  // Not bound to a parameter: callback(field, null, "", value).
  genericDropDownSelector: function (env, callback, place, d) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    if (!d || d.hidden || (env.hides && env.hides(d))) return undefined;
    var types = D.typeList(env, d);
    var initial = d.value !== undefined ? d.value : d['default'];
    var node = D.linked(env, initial);
    var selected = node ? { label: D.componentDropDownLabel(node), value: String(node.data.UId) } : { label: env.translate(D.NONE), value: D.NONE };
    var $b = D.block(env, place, d, 'zm-param-dropdown');
    var $select = $('<select class="zm-param-generic">').appendTo($b);
    if (d.uid !== undefined) $select.attr('zel-manager-id', d.uid);
    var lazy = D.lazyDropDownList(function () { return D.componentItems(env, types, d.blacklist); }, D.componentCount(env, types), selected);
    var w = D.dropDown(env, $select, lazy, { value: selected.value, change: function () {
      D.call(env, callback, null, [$select[0], null, '', w.value()]);
    } });
    return w;
  },

  // The UIds a recorder records (its `gui/componentstorecord` list: array or JSON text of UIds or {UId}s).
  uidList: function (v) {
    var list = v;
    if (typeof v === 'string') { try { list = v === '' ? [] : JSON.parse(v); } catch (e) { list = []; } }
    if (!Array.isArray(list)) return [];
    return list.map(function (e) { return e && typeof e === 'object' ? e.UId : e; })
      .filter(function (u) { return u !== undefined && u !== null && u !== ''; }).map(String);
  },

  recorderComponentsDropDownSelector: function (env, setter, place, d) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    var c = D.begin(env, d);
    if (!c) return undefined;
    var key = d.uid;
    var items = function () {
      var out = [{ label: env.translate(D.NONE), value: D.NONE }], seen = Object.create(null);
      env.app.getComponentsByType('recorder').forEach(function (r) {
        D.uidList(r.data.getParamVal('gui/componentstorecord')).forEach(function (uid) {
          var n = D.linked(env, uid);
          if (!n || seen[uid]) return;
          seen[uid] = true;
          out.push({ label: D.componentDropDownLabel(n), value: String(n.data.UId) });
        });
      });
      return out;
    };
    var all = items();
    var stored = String(c.getParamVal(key));
    var value = all.some(function (i) { return i.value === stored; }) ? stored : D.NONE;
    var $b = D.block(env, place, d, 'zm-param-dropdown');
    var $select = D.mark($('<select>'), key).appendTo($b);
    var lazy = D.lazyDropDownList(function () { return all; }, all.length, all.filter(function (i) { return i.value === value; })[0]);
    var w;
    var write = function () {
      var v = w.value() || D.NONE, n = D.linked(env, v);
      env.setParameter(c, key, n ? String(n.data.UId) : D.NONE);
      env.setParameter(c, key + '_uuid', n ? n.data.UUID : '');
      D.call(env, 'setDropDownParam', null, [$select[0], c, key, n ? String(n.data.UId) : D.NONE]);
    };
    w = D.dropDown(env, $select, lazy, { value: value, change: function () { write(); D.call(env, setter, null, [$select[0]]); } });
    write();
    D.call(env, setter, null, [$select[0]]);
    return w;
  },

  // fixed: [{label, value}] before the components of `types`; callback(widget) on change.
  componentEditorDropDownSelector: function (env, place, value, fixed, types, callback) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    var list = Array.isArray(types) ? types : D.typeList(env, { type: types });
    var head = (fixed || []).map(function (f) { return { label: env.translate(String(f.label === undefined ? f.value : f.label)), value: String(f.value) }; });
    var node = D.linked(env, value);
    var selected = head.filter(function (f) { return f.value === String(value); })[0] ||
      (node ? { label: D.componentDropDownLabel(node), value: String(node.data.UId) } : head[0]);
    var $select = $('<select class="zm-param-editor-dropdown">').appendTo(D.$place(place));
    var lazy = D.lazyDropDownList(function () { return D.componentItems(env, list, [], head); },
      head.length + env.app.getComponentsByType(list.join(',')).length, selected);
    var w = D.dropDown(env, $select, lazy, { value: selected ? selected.value : '', change: function () { D.call(env, callback, null, [w]); } });
    return w;
  },

  // ---- value drop-downs ---------------------------------------------------------------------------

  valueItems: function (env, d) {
    var options = d.options || [], values = d.values || options;
    return values.map(function (v, i) {
      return { label: env.translate(String(options[i] === undefined ? v : options[i])), value: String(v) };
    });
  },

  // The items drop-down over a component or (gateway) a gateway's data.
  valueSelector: function (env, setter, place, d, c, fallback) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    var key = d.uid, items = D.valueItems(env, d), values = items.map(function (i) { return i.value; });
    var stored = c.getParamVal(key);
    var value = D.unset(stored) && d['default'] !== undefined ? String(d['default']) : D.kendoDropDownValue(values, stored);
    var build = function ($into) {
      var $b = D.block(env, $into, d, 'zm-param-dropdown');
      var $select = D.mark($('<select>'), key).appendTo($b);
      var w = $select.kendoDropDownList({ dataTextField: 'label', dataValueField: 'value', dataSource: items, value: value,
        filter: D.dropDownSearchFilter(items.length), filtering: D.dropDownFieldsFilter(['label', 'value']),
        template: '<span title="#: label #">#: label #</span>',
        change: function () { D.call(env, setter, fallback, [$select[0], c, key, w.value()]); } }).data('kendoDropDownList');
      D.attach(w, $select);
      return w;
    };
    var hidden = D.hiddenSection(place);
    if (hidden) {
      if (String(stored) !== value) env.setParameter(c, key, value);
      if (hidden !== true) D.deferPanelWidget(hidden, function () { build(place); });
      return undefined;
    }
    return build(place);
  },

  itemsDropDownSelector: function (env, setter, place, d) {
    var c = ComponentParameterDropDown.begin(env, d);
    if (!c) return undefined;
    return ComponentParameterDropDown.valueSelector(env, setter, place, d, c, function (f, comp, k, v) { env.setParameter(comp, k, v); });
  },

  itemsDropDownSelectorForGateways: function (env, setter, place, d) {
    var g = env.gateway();
    var c = g && ComponentParameterDropDown.begin(env, d, g.data);
    if (!c) return undefined;
    return ComponentParameterDropDown.valueSelector(env, setter, place, d, c, function (f, comp, k, v) { comp.setParamVal(k, v); });
  },

  itemsDropDownMultiSelector: function (env, setter, place, d) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    var c = D.begin(env, d);
    if (!c) return undefined;
    var key = d.uid, items = D.valueItems(env, d), stored = c.getParamVal(key);
    if (typeof stored === 'string') { try { stored = JSON.parse(stored); } catch (e) { stored = []; } }
    var values = items.map(function (i) { return i.value; });
    var value = (Array.isArray(stored) ? stored : []).map(String).filter(function (v) { return values.indexOf(v) >= 0; });
    var $b = D.block(env, place, d, 'zm-param-dropdown');
    var $select = D.mark($('<select multiple>'), key).appendTo($b);
    var w = $select.kendoMultiSelect({ dataTextField: 'label', dataValueField: 'value', dataSource: items, value: value,
      itemTemplate: '<span title="#: label #">#: label #</span>', autoClose: false,
      change: function () { D.call(env, setter, function (f, comp, k, v) { env.setParameter(comp, k, v); }, [$select[0], c, key, w.value().slice()]); }
    }).data('kendoMultiSelect');
    return w;
  },

  gatewayItems: function (env, filter) {
    return env.model().getGateways().filter(function (g) { return !filter || filter(g.data.getProtocol()); }).map(function (g) {
      var p = g.data.getProtocol(), label = env.protocolLabel ? env.protocolLabel(p) : undefined;
      return { label: String(g.data.getName()) + ' - ' + String(label === undefined ? p : label), value: String(g.data.UId), protocol: p };
    });
  },

  gatewayDropDown: function (env, setter, place, d, items, value) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    var $b = D.block(env, place, d, 'zm-param-dropdown');
    var $select = $('<select class="zm-param-gateways">').appendTo($b);
    if (d.uid !== undefined) D.mark($select, d.uid);
    var w = $select.kendoDropDownList({ dataTextField: 'label', dataValueField: 'value', dataSource: items, value: value,
      filter: D.dropDownSearchFilter(items.length), filtering: D.dropDownFieldsFilter(['label', 'value']),
      template: '<span title="#: label #">#: label #</span>',
      change: function () { D.call(env, setter, null, [$select[0], w.dataItem()]); } }).data('kendoDropDownList');
    D.attach(w, $select);
    return w;
  },

  // The project's gateways; starts on the component's gateway (the virtual gateway when none).
  itemsDropDownSelectorWithGateways: function (env, setter, place, d) {
    var D = ComponentParameterDropDown, c = D.begin(env, d);
    if (!c) return undefined;
    var g = c.getParamVal('gateway');
    var value = g && g.tParent !== undefined && g.data ? String(g.data.UId) : D.GHOST;
    return D.gatewayDropDown(env, setter, place, d, D.gatewayItems(env), value);
  },

  // The gateways whose protocol `accept` lists, or that `ignore` does not.
  itemsDropDownGatewaySelector: function (env, setter, place, d) {
    var D = ComponentParameterDropDown, c = D.begin(env, d);
    if (!c) return undefined;
    var split = function (t) { return t ? String(t).split(',').map(function (s) { return s.trim(); }).filter(Boolean) : null; };
    var accept = split(d.accept), ignore = split(d.ignore);
    var items = D.gatewayItems(env, function (p) { return accept ? accept.indexOf(p) >= 0 : !(ignore && ignore.indexOf(p) >= 0); });
    var stored = d.uid !== undefined ? c.getParamVal(d.uid) : d.value;
    var value = stored && typeof stored === 'object' && stored.data ? String(stored.data.UId) : D.unset(stored) ? '' : String(stored);
    return D.gatewayDropDown(env, setter, place, d, items, value);
  },

  // The given types; no change is fired on building.
  itemsDropDownSelectorChangeType: function (env, setter, defaultType, place, d, types) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    if (!d || d.hidden || (env.hides && env.hides(d))) return undefined;
    var items = (types || []).map(function (t) {
      return typeof t === 'object' ? { label: env.translate(String(t.label === undefined ? t.value : t.label)), value: String(t.value) }
        : { label: env.translate(String(t)), value: String(t) };
    });
    var $b = D.block(env, place, d, 'zm-param-dropdown');
    var $select = $('<select class="zm-param-types">').appendTo($b);
    var w = $select.kendoDropDownList({ dataTextField: 'label', dataValueField: 'value', dataSource: items, value: String(defaultType),
      change: function () { D.call(env, setter, null, [$select[0], w.dataItem()]); } }).data('kendoDropDownList');
    D.attach(w, $select);
    return w;
  },

  // ---- users --------------------------------------------------------------------------------------

  userList: function (v) {
    if (typeof v === 'string') { try { v = v === '' ? [] : JSON.parse(v); } catch (e) { v = []; } }
    return Array.isArray(v) ? v.map(String) : [];
  },

  // Users as tags: `field` "name" stores user names, "id" app-UI user ids; typed text is split at
  // ",", " " and "|".
  usersSelector: function (env, setter, place, d, field, key) {
    var D = ComponentParameterDropDown, $ = window.jQuery;
    var c = D.begin(env, d);
    if (!c) return undefined;
    var items = env.users().map(function (u) { return { label: String(u.name), value: String(u[field]) }; });
    var known = items.map(function (i) { return i.value; });
    var value = D.userList(c.getParamVal(key)).filter(function (v) { return known.indexOf(v) >= 0; });
    var $b = D.block(env, place, d, 'zm-param-dropdown zm-param-users');
    var $select = D.mark($('<select multiple>'), key).appendTo($b);
    var w;
    var write = function () { D.call(env, setter, function (f, comp, k, v) { env.setParameter(comp, k, JSON.stringify(v)); }, [$select[0], c, key, w.value().slice()]); };
    w = $select.kendoMultiSelect({ dataTextField: 'label', dataValueField: 'value', dataSource: items, value: value,
      placeholder: env.translate('Select users'), autoClose: false, itemTemplate: '<span title="#: label #">#: label #</span>',
      change: write }).data('kendoMultiSelect');
    w.input.on('keydown' + D.NS, function (e) {
      if (e.key !== ',' && e.key !== ' ' && e.key !== '|' && e.key !== 'Enter') return;
      var typed = String(w.input.val()).split(/[ ,|]+/).filter(Boolean);
      if (!typed.length) return;
      e.preventDefault();
      var add = items.filter(function (i) { return typed.some(function (t) { return i.label.toLowerCase() === t.toLowerCase() || i.value === t; }); })
        .map(function (i) { return i.value; });
      w.value(w.value().concat(add.filter(function (v) { return w.value().indexOf(v) < 0; })));
      w.input.val('');
      write();
    });
    return w;
  },

  usersDropDownSelector: function (env, setter, place, d) {
    return ComponentParameterDropDown.usersSelector(env, setter, place, d, 'name', 'gui/users');
  },

  usersDropDownMultipleSelector: function (env, setter, place, d) {
    return ComponentParameterDropDown.usersSelector(env, setter, place, d, 'id', d && d.uid ? d.uid : 'gui/users');
  },

  // ---- panel teardown and installation ------------------------------------------------------------

  // Destroys the widgets of a panel before it is emptied.
  destroyAll: function (root) {
    var $ = window.jQuery;
    $(root).find('[zel-manager-editor], select').each(function () {
      var $e = $(this);
      ['kendoDropDownList', 'kendoMultiSelect'].forEach(function (k) { var w = $e.data(k); if (w) w.destroy(); });
      var off = $e.data('zmDestroy');
      if (off) off();
      if ($e.data('spectrum.id') !== undefined && $e.spectrum) $e.spectrum('destroy');
    });
    $(root).find('*').off(ComponentParameterDropDown.NS);
  },

  NAMES: ['componentsDropDownSelector', 'genericDropDownSelector', 'recorderComponentsDropDownSelector',
    'componentEditorDropDownSelector', 'itemsDropDownSelector', 'itemsDropDownMultiSelector', 'usersDropDownSelector',
    'usersDropDownMultipleSelector', 'itemsDropDownSelectorForGateways', 'itemsDropDownSelectorWithGateways',
    'itemsDropDownGatewaySelector', 'itemsDropDownSelectorChangeType'],
  HELPERS: ['dropDownSearchFilter', 'dropDownFieldsFilter', 'appendDropDownOptions', 'lazyDropDownList',
    'componentDropDownLabel', 'deferPanelWidget', 'runDeferredPanelWidgets', 'kendoDropDownValue'],

  // Puts the editors and helpers on `target` (the page's window) under the names the panels call.
  install: function (target, env) {
    var D = ComponentParameterDropDown;
    D.env = env;
    D.NAMES.forEach(function (name) {
      target[name] = function () { return D[name].apply(D, [env].concat(Array.prototype.slice.call(arguments))); };
    });
    D.HELPERS.forEach(function (name) { target[name] = D[name]; });
  }
};
