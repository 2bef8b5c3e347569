// Where a drag over the components tree lands, and dragging tree rows: the drop target under a point
// (into a group by its header, else before the first shown row whose middle is below the pointer),
// the drop line and the highlighted group, a closed header that opens after 700 ms, the drag chip,
// and the row drag itself (the selected rows follow the dragged one; sideways out of the tree the
// drag goes to the drop-downs of the open panels). `attach` binds to one mounted tree; `detach`
// takes the bindings away.
//
// env: {tree (TreeVirtual), model() -> Model, selection (TreeSelection), publish(topic),
// editable() -> whether rows may be moved, host (the "My components" element)}
var TreeDropTarget = (function () {
  var NS = '.zmdrop';
  var OPEN_DELAY = 700;
  var DISTANCE = 5;
  var DISTANCE_IN_GROUP = 3;
  var OFFSET = 12;
  var INSET = 2;

  var s = null;
  // Other places a row may be dropped on (the component list window): {start(node) -> {hover(x, y),
  // drop(x, y) -> true when taken, end()}, contains(x, y)}; they outlive a mounted tree.
  var zones = [];

  function host() { return s.env.host || document.getElementById('mycomponents'); }
  function isGroup(n) { return TreeVirtual.isGroup(n); }

  function shownRows(list) {
    var t = s.env.tree;
    return t.rowsOf(list).filter(function (r) { return r.getClientRects().length > 0 && r.getBoundingClientRect().height > 0; });
  }

  // The drop target under a client point, ignoring the drag preview; undefined outside "My components".
  function at(x, y, preview) {
    if (!s) return undefined;
    var t = s.env.tree;
    var saved;
    if (preview) { saved = preview.style.pointerEvents; preview.style.pointerEvents = 'none'; }
    var el;
    try { el = document.elementFromPoint(x, y); } finally { if (preview) preview.style.pointerEvents = saved; }
    if (!el || !host().contains(el)) return undefined;
    var header = el.closest('.zm-group-header');
    if (header && t.el.contains(header)) {
      var grow = header.parentNode, gnode = grow.zelNode;
      var glist = t.listOf(grow);
      if (!t.isOpen(gnode)) return { parent: gnode, before: null, group: gnode, groupRow: grow, list: glist, line: undefined, closed: true };
      var first = glist ? shownRows(glist)[0] : undefined;
      return { parent: gnode, before: first ? first.zelNode : null, group: gnode, groupRow: grow, list: glist,
        line: first || null, closed: false };
    }
    var list = el.closest('ul.zm-group-list');
    if (!list || !t.el.contains(list)) list = t.el;
    var parent = list === t.el ? t.root : list.zelParent;
    if (!parent) return undefined;
    var rows = shownRows(list);
    var before = null, line = null;
    for (var i = 0; i < rows.length; i++) {
      var b = rows[i].getBoundingClientRect();
      if (b.top + b.height / 2 > y) { before = rows[i].zelNode; line = rows[i]; break; }
    }
    if (!line) {
      var unbuilt = t.nodeAfterBuilt(list, parent);
      if (unbuilt) before = unbuilt;
    }
    var group = parent === t.root ? undefined : parent;
    return { parent: parent, before: before, group: group, groupRow: group ? list.parentNode : undefined, list: list,
      line: line, closed: false, last: rows[rows.length - 1] };
  }

  // ---- looks: the line, the highlighted group, the pending open ----

  function lineEl() {
    if (!s.line) {
      s.line = document.createElement('div');
      s.line.className = 'zm-drop-line';
      s.line.setAttribute('aria-hidden', 'true');
      document.body.appendChild(s.line);
    }
    return s.line;
  }

  function show(target) {
    var t = s.env.tree;
    Array.prototype.forEach.call(t.el.querySelectorAll('.zm-drop-group'), function (r) { r.classList.remove('zm-drop-group'); });
    if (!target) { hideLine(); pending(null); return; }
    if (target.groupRow) target.groupRow.classList.add('zm-drop-group');
    pending(target.closed ? target.groupRow : null);
    if (target.closed || !target.list) { hideLine(); return; }
    var box = target.list.getBoundingClientRect();
    var y;
    if (target.line) y = target.line.getBoundingClientRect().top - 2;
    else if (target.last) y = target.last.getBoundingClientRect().bottom;
    else y = box.top;
    var l = lineEl();
    l.style.left = (box.left + INSET) + 'px';
    l.style.width = Math.max(0, box.width - 2 * INSET) + 'px';
    l.style.top = y + 'px';
    l.hidden = false;
  }

  function hideLine() { if (s && s.line) s.line.hidden = true; }

  // A closed header hovered for 700 ms opens its group.
  function pending(row) {
    if (s.pendingRow === row) return;
    if (s.timer) clearTimeout(s.timer);
    s.timer = null;
    s.pendingRow = row;
    if (!row) return;
    s.timer = setTimeout(function () {
      s.timer = null;
      if (!s || s.pendingRow !== row || !row.zelNode) return;
      s.env.tree.open(row.zelNode);
      s.pendingRow = null;
    }, OPEN_DELAY);
  }

  // The chip that follows the pointer: the row's icon, its name (else its type) and its id.
  function helper(row) {
    var node = row.zelNode;
    var c = node.data;
    var chip = document.createElement('div');
    chip.className = 'zm-drag-chip';
    var type = String(c.getType());
    chip.setAttribute('zel-manager-component', type);
    chip.zelNode = node;
    var icon = row.querySelector('.zel-manager-icon');
    chip.appendChild(icon ? icon.cloneNode(false) : document.createElement('span'));
    var name = c.getParamVal('name');
    var label = document.createElement('span');
    label.className = 'zm-drag-chip-name';
    label.textContent = name === undefined || name === null || name === '' ? type : String(name);
    var id = document.createElement('span');
    id.className = 'zm-drag-chip-id';
    id.textContent = String(c.UId);
    chip.appendChild(label);
    chip.appendChild(id);
    return chip;
  }

  // ---- moving ----

  function inside(node, top) {
    for (var n = node; n; n = n.tParent) if (n === top) return true;
    return false;
  }

  // Puts a node into a parent before a sibling (null: last). False when it would go into itself.
  function place(node, parent, before) {
    var m = s.env.model(), t = s.env.tree;
    if (!node.tParent || inside(parent, node) || before === node) return before === node;
    if (node.tParent !== parent) m.moveComponent(node, parent === t.root ? undefined : parent);
    var list = parent.children;
    list.splice(list.indexOf(node), 1);
    var i = before ? list.indexOf(before) : -1;
    list.splice(i < 0 ? list.length : i, 0, node);
    return true;
  }

  // Moves the dragged node to the target; the other selected top nodes follow around it in tree order.
  function moveTo(node, target) {
    var t = s.env.tree, sel = s.env.selection;
    var followers = sel && sel.has(node) ? sel.roots() : [node];
    if (followers.indexOf(node) < 0) followers = [node];
    var before = target.before;
    // the rows dropped on themselves stay; the line stands before the next other row
    while (before && followers.indexOf(before) >= 0 && before !== node) before = nextSibling(before);
    if (!place(node, target.parent, before)) return false;
    var k = followers.indexOf(node);
    var anchor = node;
    for (var i = k - 1; i >= 0; i--) {
      if (place(followers[i], node.tParent, anchor)) anchor = followers[i];
    }
    var after = nextSibling(node);
    for (var j = k + 1; j < followers.length; j++) place(followers[j], node.tParent, after);
    followers.forEach(function (n) { t.forget(n.tParent); });
    t.schedule();
    s.env.publish(Topics.VIEW_COMPONENTS_DEPENDENCIES);
    return true;
  }

  function nextSibling(node) {
    var kids = node.tParent ? node.tParent.children : [];
    return kids[kids.indexOf(node) + 1] || null;
  }

  // ---- the row drag ----

  function canStart(e) {
    if (e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey) return null;
    var t = e.target;
    if (!t || t.nodeType !== 1 || t.closest('input, select, textarea, button, a, .zel-values, .zm-rename')) return null;
    var row = null;
    for (var el = t; el && el !== s.env.tree.el; el = el.parentNode) if (el.zelNode) { row = el; break; }
    if (!row) return null;
    if (isGroup(row.zelNode) && !t.closest('.zm-group-header')) return null;
    if (row.zelNode.data.getParamVal('special') === 'extra') return null;
    if (s.env.editable && !s.env.editable()) return null;
    return row;
  }

  function onDown(e) {
    if (!s || s.drag) return;
    var row = canStart(e);
    if (!row) return;
    var inGroup = row.parentNode !== s.env.tree.el;
    s.press = { row: row, x: e.clientX, y: e.clientY, distance: inGroup ? DISTANCE_IN_GROUP : DISTANCE };
    document.addEventListener('mousemove', onMove, true);
    document.addEventListener('mouseup', onUp, true);
  }

  function begin(e) {
    var row = s.press.row, node = row.zelNode;
    var sel = s.env.selection;
    var count = sel && sel.has(node) ? sel.roots().length : 1;
    var chip = helper(row);
    if (count > 1) {
      var badge = document.createElement('span');
      badge.className = 'zm-drag-count';
      badge.textContent = String(count);
      chip.appendChild(badge);
    }
    document.body.appendChild(chip);
    row.classList.add('zm-drag-source');
    document.body.classList.add('zm-dragging');
    s.drag = { node: node, row: row, chip: chip, outside: false, target: undefined,
      drops: TreeDropOnDropDown.start(node, { model: s.env.model }),
      zones: zones.map(function (z) { return { zone: z, drag: z.start(node) }; }) };
    s.env.tree.dragging++;
    follow(e);
  }

  function follow(e) {
    var d = s.drag;
    d.chip.style.left = (e.clientX - OFFSET) + 'px';
    d.chip.style.top = (e.clientY - OFFSET) + 'px';
    var box = s.env.tree.el.getBoundingClientRect();
    var inZone = zoneAt(d, e.clientX, e.clientY, d.chip);
    d.zones.forEach(function (z) { z.drag.hover(z === inZone ? e.clientX : -1, z === inZone ? e.clientY : -1); });
    d.outside = !!inZone || e.clientX < box.left || e.clientX > box.right;
    if (d.outside) {
      d.target = undefined;
      show(undefined);
      d.drops.hover(inZone ? -1 : e.clientX, inZone ? -1 : e.clientY);
      return;
    }
    d.drops.hover(-1, -1);
    d.target = at(e.clientX, e.clientY, d.chip);
    show(d.target);
  }

  // The zone under a point, the drag chip left out.
  function zoneAt(d, x, y, chip) {
    var saved;
    if (chip) { saved = chip.style.pointerEvents; chip.style.pointerEvents = 'none'; }
    try {
      return d.zones.filter(function (z) { return z.zone.contains(x, y); })[0];
    } finally {
      if (chip) chip.style.pointerEvents = saved;
    }
  }

  function onMove(e) {
    if (!s || !s.press) return;
    if (!s.drag) {
      if (Math.abs(e.clientX - s.press.x) < s.press.distance && Math.abs(e.clientY - s.press.y) < s.press.distance) return;
      begin(e);
    }
    e.preventDefault();
    var text = window.getSelection ? window.getSelection() : null;
    if (text && text.rangeCount) text.removeAllRanges();
    try {
      follow(e);
    } catch (err) {
      console.error('tree drag: can not follow the pointer', err);
    }
  }

  function onUp(e) {
    if (!s) return;
    var d = s.drag;
    document.removeEventListener('mousemove', onMove, true);
    document.removeEventListener('mouseup', onUp, true);
    s.press = null;
    if (!d) return;
    // no click after a drag
    var swallow = function (ev) { ev.stopPropagation(); ev.preventDefault(); };
    document.addEventListener('click', swallow, true);
    setTimeout(function () { document.removeEventListener('click', swallow, true); }, 0);
    try {
      var inZone = zoneAt(d, e.clientX, e.clientY, d.chip);
      if (inZone) inZone.drag.drop(e.clientX, e.clientY);
      else if (d.outside) d.drops.drop(e.clientX, e.clientY);
      else {
        var target = at(e.clientX, e.clientY, d.chip);
        if (target) moveTo(d.node, target);
      }
    } catch (err) {
      console.error('tree drag: the drop failed', err);
    } finally {
      end();
    }
  }

  function end() {
    var d = s.drag;
    s.drag = null;
    if (d) {
      d.drops.end();
      d.zones.forEach(function (z) { try { z.drag.end(); } catch (err) { console.error('tree drag: a drop zone failed', err); } });
      if (d.chip.parentNode) d.chip.parentNode.removeChild(d.chip);
      d.row.classList.remove('zm-drag-source');
      if (s.env.tree.dragging > 0) s.env.tree.dragging--;
    }
    document.body.classList.remove('zm-dragging');
    show(undefined);
    s.env.tree.update();
  }

  // A press anywhere removes what a drag that threw may have left.
  function cleanup(e) {
    if (s && s.drag && e.type === 'mousedown') end();
    Array.prototype.forEach.call(document.querySelectorAll('body > .zm-drag-chip'), function (c) { c.remove(); });
    document.body.classList.remove('zm-dragging');
  }

  // Library entries and the editor's draggables over the tree: the line follows, closed headers open.
  function onWidgetDrag(e, ui) {
    if (!s) return;
    var preview = ui && ui.helper ? ui.helper[0] : undefined;
    var x = e.clientX, y = e.clientY;
    if (x === undefined && e.originalEvent) { x = e.originalEvent.clientX; y = e.originalEvent.clientY; }
    show(at(x, y, preview));
  }

  var api = {
    attach: function (env) {
      if (s) api.detach();
      s = { env: env, line: null, timer: null, pendingRow: null, press: null, drag: null };
      var $ = window.jQuery;
      $(env.tree.el).on('mousedown' + NS, onDown);
      $(document).on('mousedown' + NS, cleanup)
        .on('drag' + NS, '.ui-draggable', onWidgetDrag)
        .on('dragstop' + NS, '.ui-draggable', function () { if (s) { show(undefined); } });
      return api;
    },
    detach: function () {
      if (!s) return;
      var $ = window.jQuery;
      if (s.drag) end();
      document.removeEventListener('mousemove', onMove, true);
      document.removeEventListener('mouseup', onUp, true);
      $(s.env.tree.el).off(NS);
      $(document).off(NS);
      if (s.timer) clearTimeout(s.timer);
      if (s.line && s.line.parentNode) s.line.parentNode.removeChild(s.line);
      s = null;
    },
    at: at,
    helper: helper,
    // the target of a widget drop event (View's library drop)
    ofEvent: function (e) {
      var x = e.clientX, y = e.clientY;
      if (x === undefined && e.originalEvent) { x = e.originalEvent.clientX; y = e.originalEvent.clientY; }
      var t = at(x, y, e.helper);
      if (s) show(undefined);
      return t;
    },
    moveTo: function (node, target) { return s ? moveTo(node, target) : false; },
    // `first`: the zone is asked before the others (a window above them)
    addZone: function (zone, first) { if (zones.indexOf(zone) < 0) { if (first) zones.unshift(zone); else zones.push(zone); } },
    removeZone: function (zone) { zones = zones.filter(function (z) { return z !== zone; }); },
    OPEN_DELAY: OPEN_DELAY
  };
  return api;
})();
