// Dropping a dragged tree row on a drop-down that lists components: at the start of a drag the
// visible drop-downs outside "My components" and the library are sorted into those that accept the
// component (an entry has its UId as value and a label holding its name) and those that decline it
// (their first entries name other components); the one under the pointer shows whether it takes the
// row, and a release there selects the component in it. Native selects (also under Select2 or
// Chosen) and the widget suite's drop-down lists and multi-selects take part.
//
// `start(node, env)` -> a drag: {hover(x, y), drop(x, y) -> true when taken, end()}; env: {model() -> Model}
var TreeDropOnDropDown = (function () {
  var LOOKS = ['zm-drop-accept', 'zm-drop-decline', 'zm-drop-hover', 'zm-drop-reject'];
  var FIRST = 4;

  function kendoWidget(el) {
    var $ = window.jQuery;
    var d = $(el).data();
    return d.kendoDropDownList || d.kendoMultiSelect || undefined;
  }

  function entriesOf(c) {
    if (c.widget) {
      var w = c.widget, o = w.options || {};
      var items = w.dataSource && typeof w.dataSource.data === 'function' ? w.dataSource.data() : [];
      var vf = o.dataValueField, tf = o.dataTextField;
      return Array.prototype.map.call(items, function (it) {
        var value = vf ? it[vf] : it, text = tf ? it[tf] : it;
        return { value: value === undefined || value === null ? '' : String(value), text: text === undefined || text === null ? '' : String(text) };
      });
    }
    return Array.prototype.map.call(c.el.options, function (o) { return { value: String(o.value), text: String(o.text), node: o.zelNode }; });
  }

  function nameOf(node) {
    var n = node.data.getParamVal('name');
    return n === undefined || n === null ? '' : String(n);
  }

  function names(e, node) {
    var name = nameOf(node);
    return e.value === String(node.data.UId) && (name === '' || e.text.indexOf(name) >= 0);
  }

  // 'accept', 'decline' or undefined (takes no part)
  function verdict(c, node, model) {
    if (c.widget && c.widget.options && typeof c.widget.options.itemFunction === 'function') return 'decline';
    if (c.el.getAttribute && c.el.getAttribute('data-zm-lazy') === 'components') return 'decline';
    var entries = entriesOf(c);
    if (entries.some(function (e) { return names(e, node); })) return 'accept';
    if (!c.widget && entries.some(function (e) { return !!e.node; })) return 'decline';
    var firsts = entries.filter(function (e) { return e.value !== 'None' && e.value !== ''; }).slice(0, FIRST);
    var other = firsts.some(function (e) {
      var n = model.getComponentByUid(e.value);
      return n && n !== node && names(e, n);
    });
    return other ? 'decline' : undefined;
  }

  // The element that shows the look: the widget's wrapper, a Select2 or Chosen box, else the select.
  function lookOf(el, widget) {
    if (widget && widget.wrapper) return widget.wrapper[0];
    var next = el.nextElementSibling;
    if (next && (next.classList.contains('select2') || next.classList.contains('chosen-container'))) return next;
    return el;
  }

  function visible(el) { return el.getClientRects().length > 0 && window.getComputedStyle(el).visibility !== 'hidden'; }

  function candidates(node, model) {
    var out = [];
    var outside = function (el) { return !el.closest('#mycomponents, #componentslibrary'); };
    Array.prototype.forEach.call(document.querySelectorAll('select'), function (el) {
      if (!outside(el) || el.disabled) return;
      var widget = kendoWidget(el);
      if (widget && (widget.options.enable === false || el.readOnly || el.hasAttribute('readonly'))) return;
      var look = lookOf(el, widget);
      if (!visible(look)) return;
      var c = { el: el, widget: widget, look: look };
      c.verdict = verdict(c, node, model);
      if (c.verdict) out.push(c);
    });
    Array.prototype.forEach.call(document.querySelectorAll('input[data-role="dropdownlist"], input[data-role="multiselect"]'), function (el) {
      var widget = kendoWidget(el);
      if (!widget || !outside(el) || el.disabled || el.readOnly) return;
      var look = lookOf(el, widget);
      if (!visible(look)) return;
      var c = { el: el, widget: widget, look: look };
      c.verdict = verdict(c, node, model);
      if (c.verdict) out.push(c);
    });
    return out;
  }

  function pick(c, node) {
    var uid = String(node.data.UId);
    var w = c.widget;
    if (w) {
      if (w.dataSource && typeof w.dataSource.filter === 'function') w.dataSource.filter([]);
      if (w.options.name === 'MultiSelect') {
        var now = w.value() || [];
        if (now.indexOf(uid) < 0) w.value(now.concat([uid]));
      } else {
        w.value(uid);
      }
      w.trigger('change');
      return;
    }
    var el = c.el;
    var option = Array.prototype.filter.call(el.options, function (o) { return o.value === uid; })[0];
    if (!option) return;
    if (el.multiple) option.selected = true;
    else el.value = uid;
    el.dispatchEvent(new Event('change', { bubbles: true }));
    if (window.jQuery) window.jQuery(el).trigger('chosen:updated');
  }

  function start(node, env) {
    var list = [];
    try {
      list = candidates(node, env.model());
    } catch (e) {
      console.error('drop on drop-downs: can not list the drop-downs', e);
    }
    list.forEach(function (c) { c.look.classList.add(c.verdict === 'accept' ? 'zm-drop-accept' : 'zm-drop-decline'); });
    var under = function (x, y) {
      var el = document.elementFromPoint(x, y);
      if (!el) return undefined;
      return list.filter(function (c) { return c.look === el || c.look.contains(el) || c.el === el; })[0];
    };
    return {
      count: function () { return list.length; },
      hover: function (x, y) {
        var c = under(x, y);
        list.forEach(function (o) { o.look.classList.remove('zm-drop-hover', 'zm-drop-reject'); });
        if (c) c.look.classList.add(c.verdict === 'accept' ? 'zm-drop-hover' : 'zm-drop-reject');
        return c ? c.verdict : undefined;
      },
      drop: function (x, y) {
        var c = under(x, y);
        if (!c || c.verdict !== 'accept') return false;
        try {
          pick(c, node);
        } catch (e) {
          console.error('drop on drop-downs: can not select', e);
          return false;
        }
        return true;
      },
      end: function () {
        list.forEach(function (c) { LOOKS.forEach(function (k) { c.look.classList.remove(k); }); });
        list = [];
      }
    };
  }

  return { start: start, verdict: verdict, LOOKS: LOOKS };
})();
