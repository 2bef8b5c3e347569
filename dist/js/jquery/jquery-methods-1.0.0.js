// jQuery additions of the page: publish/subscribe on topics, synchronous loaders of the page's own
// files, and the fit of modal dialogs into the window.
(function ($) {
  'use strict';

  // ---- publish/subscribe -----------------------------------------------------------------------
  // Path-like topics ("/view/application/refresh/connection") go to a fast list of handlers;
  // any other topic, or any other call form, goes through jQuery events on a private object.
  var fast = new Map();
  var legacy = new Set();
  var hub = $({});
  // Topic families (the topics of project objects): a topic made of `before`, an id and `after` reaches
  // the family's handler as many times as `times(id)` answers, ahead of the topic's own handlers, so
  // that an object's topics cost nothing until they are published.
  var families = [];

  function isLegacy(topic) {
    return typeof topic !== 'string' || topic.indexOf(' ') >= 0 || topic.indexOf('.') >= 0;
  }

  $.subscribe = function (topic, handler) {
    if (arguments.length === 2 && typeof handler === 'function' && !isLegacy(topic)) {
      if (!fast.has(topic)) fast.set(topic, []);
      fast.get(topic).push(handler);
      return;
    }
    if (typeof topic === 'string') legacy.add(topic);
    hub.on.apply(hub, arguments);
  };

  $.subscribeFamily = function (before, after, handler, times) {
    families.push({ before: before, after: after, handler: handler, times: times });
  };

  $.unsubscribeFamily = function (handler) {
    families = families.filter(function (f) { return f.handler !== handler; });
  };

  function familyHandlers(topic) {
    var out = [];
    for (var i = 0; i < families.length; i++) {
      var f = families[i], end = topic.length - f.after.length;
      if (end <= f.before.length || topic.lastIndexOf(f.before, 0) !== 0 || topic.indexOf(f.after, end) !== end) continue;
      for (var n = f.times(topic.slice(f.before.length, end)); n > 0; n--) out.push(f.handler);
    }
    return out;
  }

  $.unsubscribe = function (topic, handler) {
    if (arguments.length === 0) {
      fast.clear();
      legacy.clear();
      families = [];
    } else if (!isLegacy(topic)) {
      if (handler === undefined) {
        fast.delete(topic);
      } else if (fast.has(topic)) {
        var list = fast.get(topic).filter(function (h) { return h !== handler; });
        if (list.length) fast.set(topic, list);
        else fast.delete(topic);
      }
      // a path topic reaches the event object only when it was also bound in another form
      if (typeof topic === 'string' && !legacy.has(topic)) return;
    }
    hub.off.apply(hub, arguments);
  };

  // Many [topic, handler] pairs at once, as $.unsubscribe(topic, handler) one by one would.
  $.unsubscribeEach = function (rows) {
    for (var i = 0; i < rows.length; i++) {
      var topic = rows[i][0], handler = rows[i][1];
      if (isLegacy(topic) || legacy.has(topic) || typeof handler !== 'function') {
        $.unsubscribe(topic, handler);
        continue;
      }
      var list = fast.get(topic);
      if (!list) continue;
      if (list.length === 1) {
        if (list[0] === handler) fast.delete(topic);
        continue;
      }
      var kept = list.filter(function (h) { return h !== handler; });
      if (kept.length) fast.set(topic, kept);
      else fast.delete(topic);
    }
  };

  $.publish = function (topic, data) {
    if (isLegacy(topic)) {
      hub.trigger(topic, data);
      return;
    }
    var handlers = familyHandlers(topic);
    if (fast.has(topic)) handlers = handlers.concat(fast.get(topic));
    if (handlers.length) {
      var element = hub[0];
      var event = $.Event(topic);
      event.target = event.currentTarget = event.delegateTarget = element;
      var args = [event];
      if (Array.isArray(data)) args = args.concat(data);
      else if (data !== undefined && data !== null) args.push(data);
      for (var i = 0; i < handlers.length; i++) {
        if (handlers[i].apply(element, args) === false) {
          event.preventDefault();
          event.stopPropagation();
        }
        if (event.isImmediatePropagationStopped()) return;
      }
    }
    if (legacy.has(topic)) hub.trigger(topic, data);
  };

  // ---- synchronous loaders ---------------------------------------------------------------------

  $.fn.loadSync = function (url) {
    var self = this;
    $.ajax({ url: url, async: false, dataType: 'html',
      success: function (text) { self.html(text); } });
    return this;
  };

  $.loadSyncScript = function (url) {
    $.ajax({ url: url, async: false, dataType: 'script', cache: false,
      error: function (xhr, status, err) { console.error('loadSyncScript ' + url + ':', status, err); } });
  };

  // The global `name` of a page script below dist/, loaded once: fetched synchronously and run in the
  // page's scope (not as a script element, so it also runs where script elements do not).
  $.requireSync = function (path, name) {
    var win = window;
    if (!win[name]) {
      var text = '';
      $.ajax({ url: './' + path, async: false, dataType: 'text', cache: false, success: function (t) { text = t; } });
      (0, win.eval)(text + '\n//# sourceURL=' + path);
    }
    if (!win[name]) throw new Error('cannot load ' + path);
    return win[name];
  };

  $.getSyncJSON = function (url) {
    var value;
    $.ajax({ url: url, async: false, dataType: 'json', cache: false,
      success: function (data) { value = data; } });
    return value;
  };

  // ---- dialog fit ------------------------------------------------------------------------------

  var MARGIN = 10;

  if ($.ui && $.ui.dialog) {
    $.widget('ui.dialog', $.ui.dialog, {
      options: { minHeight: 0 },
      _size: function () {
        var o = this.options;
        var saved = { height: o.height, maxHeight: o.maxHeight };
        var cap = Math.max($(window).height() - 2 * MARGIN, o.minHeight || 0);
        if (o.height === 'auto') {
          if (!o.maxHeight || o.maxHeight > cap) o.maxHeight = cap;
        } else if (typeof o.height === 'number' && o.height > cap) {
          o.height = cap;
        }
        var top = this.element.scrollTop();
        this._super();
        this.element.scrollTop(top);
        o.height = saved.height;
        o.maxHeight = saved.maxHeight;
      },
      // Sized again to the window, and placed again when it grew or reaches past the window's edge.
      fitWindow: function () {
        if (!this._isOpen) return;
        var $w = this.uiDialog;
        var before = $w.outerHeight();
        this._size();
        var off = $w.offset();
        var winH = $(window).height();
        var scrollTop = $(window).scrollTop();
        if ($w.outerHeight() !== before || off.top < scrollTop || off.top + $w.outerHeight() > scrollTop + winH) {
          this._position();
        }
      },
      _allowInteraction: function (event) {
        if ($(event.target).closest('.k-animation-container, .k-popup').length) return true;
        return this._super(event);
      }
    });

    $(window).on('resize', function () {
      $('.ui-dialog-content').each(function () {
        var inst = $(this).dialog('instance');
        if (inst) inst.fitWindow();
      });
    });
  }
})(window.jQuery);
