// AppMode: the application modes ("lite", "pro", "beta") and the tier of each component, group,
// protocol and menu id, from skins/modes.json and the loaded skin; the menus, the component library,
// the gateway list and the parameter panels ask it what to hide.
var AppMode = (function () {
  'use strict';
  var RANK = { lite: 0, pro: 1, beta: 2, none: 3 };
  var MODES = ['lite', 'pro', 'beta'];
  var KINDS = ['components', 'groups', 'protocols', 'menu'];
  var defaults = null;
  var builtFor;
  var tiers = {};
  var zelOnly = {};

  function loadDefaults() {
    if (defaults) return defaults;
    defaults = {};
    try {
      var xhr = new XMLHttpRequest();
      xhr.open('GET', 'skins/modes.json', false);
      xhr.send();
      if (xhr.status === 200 || (xhr.status === 0 && xhr.responseText)) defaults = JSON.parse(xhr.responseText) || {};
      else console.warn('skins/modes.json not loaded:', xhr.status);
    } catch (e) {
      console.warn('skins/modes.json not loaded:', e && e.message ? e.message : e);
      defaults = {};
    }
    return defaults;
  }

  // The loaded skin lives in the project model.
  function skin() {
    return window.model && window.model.instance ? window.model.instance.skin : undefined;
  }

  function merge(source) {
    if (!source || typeof source !== 'object') return;
    KINDS.forEach(function (kind) {
      var perTier = source[kind];
      if (perTier && typeof perTier === 'object') {
        Object.keys(perTier).forEach(function (tier) {
          if (!Object.prototype.hasOwnProperty.call(RANK, tier) || !Array.isArray(perTier[tier])) return;
          perTier[tier].forEach(function (id) { tiers[kind][String(id)] = tier; });
        });
      }
      var only = source.zelOnly && source.zelOnly[kind];
      if (Array.isArray(only)) only.forEach(function (id) { zelOnly[kind][String(id)] = true; });
    });
  }

  function build() {
    var s = skin();
    if (builtFor === s && builtFor !== undefined) return;
    builtFor = s;
    tiers = {};
    zelOnly = {};
    KINDS.forEach(function (k) { tiers[k] = Object.create(null); zelOnly[k] = Object.create(null); });
    merge(loadDefaults());
    if (s) merge(s.modes);
  }

  function preferences() {
    return window.presenter ? window.presenter.preferences : undefined;
  }

  function preference(key) {
    var prefs = preferences();
    return prefs ? prefs.getParameter(key) : undefined;
  }

  function current() {
    var m = preference('mode');
    return MODES.indexOf(m) >= 0 ? m : 'beta';
  }

  function zelEnabled() {
    var s = skin();
    if (!s || !s.HasPemu) return true;
    var pref = preference('enableZel');
    if (typeof pref === 'boolean') return pref;
    var prefs = preferences();
    return !!prefs && prefs.getApplicationPreference('zel') === true;
  }

  function tierOf(kind, id) {
    build();
    var t = tiers[kind] && tiers[kind][String(id)];
    return t || 'lite';
  }

  function isVisible(kind, id, mode) {
    build();
    if (zelOnly[kind] && zelOnly[kind][String(id)] && !zelEnabled()) return false;
    var m = MODES.indexOf(mode) >= 0 ? mode : current();
    return RANK[tierOf(kind, id)] <= RANK[m];
  }

  function hidden(kind, mode) {
    build();
    var ids = Object.keys(tiers[kind] || {}).concat(Object.keys(zelOnly[kind] || {}));
    return ids.filter(function (id, i) { return ids.indexOf(id) === i && !isVisible(kind, id, mode); });
  }

  function hidesParam(data) {
    return !!(data && data.zelOnly) && !zelEnabled();
  }

  return {
    DEFAULT: 'beta',
    MODES: MODES.slice(),
    current: current,
    zelEnabled: zelEnabled,
    tierOf: tierOf,
    isVisible: isVisible,
    hidden: hidden,
    hidesParam: hidesParam
  };
})();
