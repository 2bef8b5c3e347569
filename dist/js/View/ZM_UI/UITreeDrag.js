// Components tree rows (and icons of the side panel's icon sets) dragged onto the classic rows: a drop
// zone of the tree's row drag. While the
// pointer is over a row that takes the dragged rows, a placeholder tile shows the insertion point
// (before or after the tile under the pointer by its half, the "add" tile always before) and the
// preview (the widget as the row would draw it) follows the pointer; releasing outside the rows cancels.
//
// view: UIClassicView; on: {nodes(node) -> the rows that follow the dragged one (draggable only),
//   accepts(level, nodes) -> bool, preview(node) -> {title, icon} (a tile's data), drop(level, nodes, slot)}
var UITreeDrag = {
  zone: function (view, on) {
    var rowAt = function (x, y) {
      for (var level = 0; level < view.rowEls.length; level++) {
        var r = view.rowEls[level].$row[0].getBoundingClientRect();
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return level;
      }
      return -1;
    };
    return {
      contains: function (x, y) {
        var box = view.$rows[0].getBoundingClientRect();
        return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
      },
      start: function (node) {
        var nodes = on.nodes(node) || [];
        var mark, preview;
        var clear = function () {
          if (mark && mark.parentNode) mark.parentNode.removeChild(mark);
          if (preview) preview.style.display = 'none';
        };
        var place = function (x, y) {
          var level = nodes.length ? rowAt(x, y) : -1;
          var st = view.state;
          if (level < 0 || !st || st.rows[level].disabled || !on.accepts(level, nodes)) { clear(); return undefined; }
          var slot = view.slotAt(level, x);
          if (!mark) {
            mark = document.createElement('div');
            mark.className = 'zm-cv-placeholder';
          }
          var box = view.rowEls[level].$tiles[0];
          var tiles = box.querySelectorAll('.zm-cv-tile');
          if (mark.parentNode) mark.parentNode.removeChild(mark);
          box.insertBefore(mark, tiles[slot] || null);
          if (!preview) {
            var p = on.preview(nodes[0]) || {};
            preview = view.tile({ id: -1, title: p.title === undefined ? '' : String(p.title), icon: p.icon }, 0, {});
            preview.classList.add('zm-cv-drop-preview');
            document.body.appendChild(preview);
          }
          preview.style.display = '';
          preview.style.left = (x + 16) + 'px';
          preview.style.top = (y + 16) + 'px';
          return { level: level, slot: slot };
        };
        return {
          // answers whether a row takes the rows held there
          hover: function (x, y) { if (x < 0) { clear(); return false; } return !!place(x, y); },
          drop: function (x, y) {
            var at = place(x, y);
            clear();
            if (!at) return false;
            on.drop(at.level, nodes, at.slot);
            return true;
          },
          end: function () {
            clear();
            if (preview && preview.parentNode) preview.parentNode.removeChild(preview);
            mark = undefined;
            preview = undefined;
          }
        };
      }
    };
  }
};
