// Trial of a Z-Wave network diagram: the nodes named by the project's Z-Wave components
// (`zwave/nodeID` on "zwave" and "zwave2" gateways) drawn round the controller, with a legend of
// each node's components. Drawn from the project only; nothing is asked of the network.
var z_wave = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var NAME = 'z-wave.js';
  var SVG = 'http://www.w3.org/2000/svg';
  var SIZE = 360, RADIUS = 140, NODE = 16;

  // [{id, names}] by node id, in number order.
  function nodes(env) {
    var by = Object.create(null);
    S.each(env, function (n) {
      var p = S.protocolOf(env, n);
      if (p !== 'zwave' && p !== 'zwave2') return;
      var id = S.str(n.data.getParamVal('zwave/nodeID')).trim();
      if (!/^\d+$/.test(id)) return;
      (by[id] = by[id] || []).push(S.str(n.data.getParamVal('name')));
    });
    return Object.keys(by).sort(function (a, b) { return Number(a) - Number(b); }).map(function (id) { return { id: id, names: by[id] }; });
  }

  function el(doc, tag, attrs, text) {
    var e = doc.createElementNS(SVG, tag);
    Object.keys(attrs).forEach(function (k) { e.setAttribute(k, String(attrs[k])); });
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Fills the window body `root` (ZwaveNetworkManagerContent.html) with the diagram of `list`.
  function draw(root, list) {
    var doc = root.ownerDocument;
    var svg = root.querySelector('.zwave-net-diagram'), legend = root.querySelector('.zwave-net-legend');
    var c = SIZE / 2;
    var at = list.map(function (n, i) {
      var a = -Math.PI / 2 + 2 * Math.PI * i / list.length;
      return { x: Math.round(c + RADIUS * Math.cos(a)), y: Math.round(c + RADIUS * Math.sin(a)) };
    });
    at.forEach(function (p) { svg.appendChild(el(doc, 'line', { 'class': 'zwave-net-link', x1: c, y1: c, x2: p.x, y2: p.y })); });
    svg.appendChild(el(doc, 'circle', { 'class': 'zwave-net-controller', cx: c, cy: c, r: NODE + 12 }));
    svg.appendChild(el(doc, 'text', { x: c, y: c }, 'Z-Wave'));
    list.forEach(function (n, i) {
      var g = el(doc, 'g', { 'data-node': n.id });
      g.appendChild(el(doc, 'title', {}, n.names.join(', ')));
      g.appendChild(el(doc, 'circle', { 'class': 'zwave-net-node', cx: at[i].x, cy: at[i].y, r: NODE }));
      g.appendChild(el(doc, 'text', { x: at[i].x, y: at[i].y }, n.id));
      svg.appendChild(g);
      var li = doc.createElement('li');
      var b = doc.createElement('b');
      b.textContent = n.id;
      li.appendChild(b);
      li.appendChild(doc.createTextNode(n.names.join(', ')));
      legend.appendChild(li);
    });
    return list.length;
  }

  function open(env) {
    var list = nodes(env);
    if (!list.length) {
      S.alert(translate('No Z-Wave nodes in the project'));
      return 0;
    }
    var html = S.readPageFile('script/ZwaveNetworkManagerContent.html');
    if (!html) throw new Error('script/ZwaveNetworkManagerContent.html is missing');
    var $ = window.jQuery;
    var $box = $('<div class="zwave-net-window">').html(html);
    draw($box[0], list);
    $box.dialog({ title: translate('Z-Wave network'), width: 620, modal: true,
      buttons: [{ text: translate('Close'), 'class': 'zwave-net-close', click: function () { $(this).dialog('close'); } }],
      close: function () { $(this).dialog('destroy').remove(); } });
    return list.length;
  }

  return { nodes: nodes, draw: draw, shown: window.zelManager ? S.guarded(NAME, function () { return open(S.pageEnv()); }) : null };
})();
