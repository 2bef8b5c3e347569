// The status bar on the right of the menu bar: running operations, the beta mark, component and
// group counts, test mode, autosaving, the logic state, the connection and the update mark.
var StatusBar = (function () {
  var $ = window.jQuery;
  var NS = '.statusbar';
  var POLL_MS = 2000;
  var PROBE_MS = 5000;
  var PROBE_LIMIT_MS = 4500;
  var PROBE_COMMAND = 'pgrep -x Vantrel >/dev/null && echo LOGIC_UP || echo LOGIC_DOWN';
  var LOGIC = { up: 'Logic running', down: 'Logic stopped', unknown: 'Checking logic' };

  var env = {};
  var s = {
    operations: [], progress: '', connected: false, address: '', logic: 'unknown', probe: null, probeSeq: 0,
    autosaving: false, components: 0, groups: 0, selection: false, testMode: false, update: false, beta: false
  };
  var timers = [];
  var $items = {};
  // the tooltip text last given to each item
  var titles = {};

  function translate(text) {
    var t = typeof window._D === 'function' ? window._D(text) : '';
    return t || text;
  }

  function item(name) {
    return $('<span class="zm-status-item">').addClass('zm-status-' + name).attr('data-item', name);
  }

  function dot(cls) { return $('<span class="zm-status-dot" aria-hidden="true">').addClass(cls || ''); }

  function build() {
    var $bar = $('#statusbar').empty().addClass('zm-statusbar');
    titles = {};
    $items.operation = item('operation').append($('<span class="zm-status-spinner" aria-hidden="true">'),
      $('<span class="zm-status-text">'), $('<span class="zm-status-more">'), $('<span class="zm-status-progress">'));
    $items.beta = item('beta').append(dot('zm-dot-beta'), $('<span>').text(translate('Beta')));
    $items.components = item('components').append($('<span class="zm-status-count">'));
    $items.testMode = item('test-mode').append(dot('zm-dot-test'), $('<span>').text(translate('Test mode')));
    $items.autosave = item('autosave').append($('<span class="zm-status-spinner" aria-hidden="true">'),
      $('<span>').text(translate('Autosaving')));
    $items.logic = item('logic').append(dot('zm-dot-logic'));
    $items.connection = item('connection').append(dot('zm-dot-connection'), $('<span class="zm-status-text">'));
    $items.update = item('update').attr('role', 'button').attr('tabindex', '0')
      .append(dot('zm-dot-update'), $('<span>').text(translate('Update')));
    $bar.append($items.operation, $items.beta, $items.components, $items.testMode, $items.autosave, $items.logic,
      $items.connection, $items.update);
    $items.update.on('click' + NS, function () { if (env.openUpdate) env.openUpdate(); });
  }

  // The bar is drawn again every 2000 ms: each write below touches the page only when its value changed, so an
  // idle bar costs the engine no style, layout or paint work.
  function setTitle(name, $el, text) {
    if (titles[name] === text) return;
    titles[name] = text;
    if (window.ZelTooltip) ZelTooltip.set($el, $('<span>').text(text)[0]);
    else $el.attr('title', text);
  }

  function setText($el, text) {
    if ($el.text() !== text) $el.text(text);
  }

  function show($el, on) {
    if (($el[0].style.display === 'none') === on) $el.toggle(on);
  }

  function setAttr($el, name, value) {
    if ($el.attr(name) !== value) $el.attr(name, value);
  }

  function render() {
    if (!$items.operation) return;
    var ops = s.operations;
    show($items.operation, ops.length > 0);
    setText($items.operation.find('.zm-status-text'), ops.length ? translate(ops[ops.length - 1]) : '');
    setText($items.operation.find('.zm-status-more'), ops.length > 1 ? '+' + (ops.length - 1) : '');
    setText($items.operation.find('.zm-status-progress'), ops.length && s.progress !== '' ? s.progress + '%' : '');
    show($items.beta, s.beta);
    setText($items.components.find('.zm-status-count'), s.components + ' - ' + s.groups);
    $items.components.toggleClass('zm-status-highlight', s.selection);
    setTitle('components', $items.components, translate('Components') + ' - ' + translate('Groups'));
    show($items.testMode, s.testMode);
    show($items.autosave, s.autosaving);
    show($items.logic, s.connected);
    setAttr($items.logic, 'data-logic', s.logic);
    setTitle('logic', $items.logic, translate(LOGIC[s.logic]));
    $items.connection.toggleClass('zm-connected', s.connected);
    setText($items.connection.find('.zm-status-text'), s.connected ? s.address : translate('Disconnected'));
    setTitle('connection', $items.connection, s.connected ? translate('Connected') : translate('Disconnected'));
    show($items.update, s.update);
    setTitle('update', $items.update, translate('A new version is available'));
  }

  // ---- operations ----

  function begin(text) {
    var reopening = env.loaderReopening && env.loaderReopening();
    s.operations.push(reopening ? 'Opening last project...' : (text ? String(text) : 'Wait'));
    s.progress = '';
    render();
  }

  function end() {
    s.operations.pop();
    if (!s.operations.length) s.progress = '';
    render();
  }

  function progress(percent) {
    if (!s.operations.length) return;
    var n = Number(percent);
    s.progress = isFinite(n) ? String(Math.round(n)) : '';
    render();
  }

  // ---- counts: the whole tree, or the multiple selection and its descendants ----

  // What the last count walked: the model, its change counts and the selected roots; the same again is not
  // walked again.
  var counted = null;

  function sameCount(a, b) {
    if (!a || a.model !== b.model || a.tree !== b.tree || a.data !== b.data || a.roots.length !== b.roots.length) return false;
    for (var i = 0; i < a.roots.length; i++) if (a.roots[i] !== b.roots[i]) return false;
    return true;
  }

  function count() {
    var m = env.model && env.model();
    if (!m) return;
    var roots = (env.selection ? env.selection() : []) || [];
    var key = { model: m, tree: Node.revision.tree, data: Node.revision.data, roots: roots.slice() };
    if (!sameCount(counted, key)) {
      var components = 0, groups = 0;
      var visit = function (n) {
        var c = n.data;
        if (!(c instanceof Component) || Model.isBuiltIn(c)) return;
        if (c.getType() === 'group') groups++;
        else components++;
      };
      if (roots.length) roots.forEach(function (r) { r.walk(visit); });
      else m.walkComponents(visit);
      s.selection = roots.length > 0;
      s.components = components;
      s.groups = groups;
      counted = key;
    }
    render();
  }

  // ---- connection and the logic probe ----

  function setConnected(connected) {
    connected = !!connected;
    var was = s.connected;
    s.connected = connected;
    s.address = connected ? (env.address ? String(env.address() || '') : '') : '';
    if (connected && !was) {
      s.logic = 'unknown';
      render();
      probe();
      return;
    }
    if (!connected) {
      s.probeSeq++;
      if (s.probe) clearTimeout(s.probe.timer);
      s.probe = null;
      s.logic = 'unknown';
    }
    render();
  }

  function poll() {
    if (env.isConnected) {
      var text = '';
      try { text = String(env.isConnected()); } catch (e) { text = 'false'; }
      if ((text === 'true') !== s.connected) setConnected(text === 'true');
    }
    if (s.operations.length && env.loaderVisible && !env.loaderVisible()) {
      s.operations = [];
      s.progress = '';
    }
    count();
  }

  function probe() {
    if (!s.connected || s.operations.length || s.probe || !env.console || !env.consoleAvailable()) return;
    var seq = ++s.probeSeq;
    var settle = function (state) {
      if (!s.probe || s.probe.seq !== seq) return;
      clearTimeout(s.probe.timer);
      s.probe = null;
      if (!s.connected) return;
      s.logic = state;
      render();
    };
    s.probe = { seq: seq, timer: setTimeout(function () { settle('unknown'); }, PROBE_LIMIT_MS) };
    env.console(PROBE_COMMAND, function (answer) {
      var status = answer && answer.status !== undefined && answer.status !== null ? String(answer.status) : '';
      settle(status.indexOf('LOGIC_UP') >= 0 ? 'up' : status.indexOf('LOGIC_DOWN') >= 0 ? 'down' : 'unknown');
    }, PROBE_LIMIT_MS);
  }

  function start(options) {
    env = options || {};
    build();
    var $doc = $(document);
    $doc.on(Topics.EVENT_LOAD_BEGIN + NS, function (e, text) { begin(text); })
      .on(Topics.EVENT_LOAD_END + NS, function () { end(); })
      .on(Topics.EVENT_AUTOSAVE_BEGIN + NS, function () { s.autosaving = true; render(); })
      .on(Topics.EVENT_AUTOSAVE_END + NS, function () { s.autosaving = false; render(); })
      .on('mouseup' + NS + ' keyup' + NS, function () { count(); });
    $doc.on(Topics.EVENT_LOAD_END + NS, function () { count(); });
    s.onConnection = function (e, connected) { setConnected(connected); };
    // the loader's bar, while an operation runs and the bar shows
    $doc.on('progressbarchange' + NS, '.zm-loader-bar', function () {
      if ($(this).is(':visible')) progress($(this).progressbar('value'));
    });
    $.subscribe(Topics.VIEW_APPLICATION_CONNECTION, s.onConnection);
    timers.push(setInterval(poll, POLL_MS), setInterval(probe, PROBE_MS));
    render();
    count();
  }

  function stop() {
    $(document).off(NS);
    if ($items.update) $items.update.off(NS);
    if (s.onConnection) $.unsubscribe(Topics.VIEW_APPLICATION_CONNECTION, s.onConnection);
    timers.forEach(clearInterval);
    timers = [];
  }

  return {
    PROBE_COMMAND: PROBE_COMMAND,
    start: start,
    stop: stop,
    begin: begin,
    end: end,
    progress: progress,
    poll: poll,
    probe: probe,
    count: count,
    setConnected: setConnected,
    setTestMode: function (on) { s.testMode = !!on; render(); },
    setUpdate: function (on) { s.update = !!on; render(); },
    setBeta: function (on) { s.beta = !!on; render(); },
    // the texts again, in the current language
    relabel: render,
    get state() {
      return {
        operations: s.operations.slice(), components: s.components, groups: s.groups, selection: s.selection,
        testMode: s.testMode, autosaving: s.autosaving, update: s.update, connected: s.connected,
        logic: translate(LOGIC[s.logic])
      };
    }
  };
})();
