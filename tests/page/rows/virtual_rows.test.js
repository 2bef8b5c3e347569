'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makePage, JQUERY } = require('../harness');
const { blockLayout } = require('./layout');

// A 400 px scrolling box holding a list whose row i is 30 px high (plus `margin` px above and below)
// and holds one text field; every built row is counted.
function rowsPage({ count, height = 30, margin = 0 }) {
  const p = makePage([JQUERY, 'js/View/VirtualRows.js'], {
    html: '<!DOCTYPE html><html><body><div id="box" style="overflow-y:auto"><div id="list"></div></div></body></html>',
  });
  const w = p.window;
  const box = w.document.getElementById('box');
  const list = w.document.getElementById('list');
  const layout = blockLayout(w, box, list);
  const built = [];
  const show = (i) => {
    built.push(i);
    const row = w.document.createElement('div');
    row.className = 'row';
    row.dataset.i = String(i);
    row.style.height = height + 'px';
    if (margin) row.style.margin = margin + 'px 0';
    row.appendChild(w.document.createElement('input'));
    list.appendChild(row);
  };
  w.VirtualRows.render(list, count, show);
  const rows = () => Array.from(list.querySelectorAll('.row')).map((r) => Number(r.dataset.i));
  return { w, box, list, layout, built, show, rows };
}

// Row i sits at child position i + 1 of a whole list: the built rows keep that parity.
function parityKept(list) {
  const kids = Array.from(list.children);
  return Array.from(list.querySelectorAll('.row')).every((r) => (kids.indexOf(r) + 1) % 2 === (Number(r.dataset.i) + 1) % 2);
}

test('lists up to 40 rows are built whole, longer ones only near the view with spacers for the rest', () => {
  const cases = [
    { name: 'empty', count: 0, want: { first: 0, last: -1, spacers: 0 } },
    { name: '40 rows', count: 40, want: { first: 0, last: 39, spacers: 0 } },
    // 400 px view at the top: the view and one viewport below it, 800 px at the first estimate of
    // 40 px a row; what is not built is then estimated from the measured 30 px
    { name: '41 rows', count: 41, want: { first: 0, last: 20, spacers: 2, below: (41 - 21) * 30 } },
    { name: '1,000 rows', count: 1000, want: { first: 0, last: 20, spacers: 2, below: (1000 - 21) * 30 } },
    // 30 px plus 5 px above and below: measured heights with their margins
    { name: '1,000 rows with margins', count: 1000, margin: 5, want: { first: 0, last: 20, spacers: 2, below: (1000 - 21) * 40 } },
  ];
  for (const c of cases) {
    const p = rowsPage(c);
    const rows = p.rows();
    assert.equal(rows[0] ?? 0, c.want.first, c.name);
    assert.equal(rows.length ? rows[rows.length - 1] : -1, c.want.last, c.name);
    assert.equal(p.list.querySelectorAll('.zm-vrows-spacer').length, c.want.spacers, c.name);
    if (c.want.below !== undefined) assert.equal(parseFloat(p.list.lastChild.style.height), c.want.below, c.name);
    assert.ok(parityKept(p.list), `${c.name}: parity`);
  }
});

test('scrolling a 1,000-row list keeps the built range while it covers the view and lies inside its margins', () => {
  const cases = [
    // inside the range built at the top (rows 0..20): nothing is rebuilt
    { name: 'a small scroll', to: 200, rebuilt: false, first: 0, last: 20 },
    // far down: one viewport above (15,000 - 400 = 14,600 -> row 486) to two below (15,800 -> row 526)
    { name: 'a far scroll', to: 15000, rebuilt: true, first: 486, last: 526 },
    { name: 'to the end', to: 1e9, rebuilt: true, first: 1000 - Math.ceil(800 / 30) + 0, last: 999 },
  ];
  for (const c of cases) {
    const p = rowsPage({ count: 1000 });
    const before = p.built.length;
    p.layout.scrollTo(c.to);
    assert.equal(p.built.length > before, c.rebuilt, c.name);
    const rows = p.rows();
    assert.equal(rows[0], c.first, c.name);
    assert.equal(rows[rows.length - 1], c.last, c.name);
    assert.ok(parityKept(p.list), `${c.name}: parity`);
    // the spacers stand for exactly the rows not built
    const spacers = Array.from(p.list.querySelectorAll('.zm-vrows-spacer')).map((s) => parseFloat(s.style.height));
    assert.deepEqual(spacers, [c.first * 30, (999 - c.last) * 30], c.name);
    // every visible row is built
    const top = p.box.scrollTop;
    assert.ok(c.first * 30 <= top && (c.last + 1) * 30 >= Math.min(top + 400, 30000), c.name);
  }
});

test('the built range moves in steps: a scroll just past the kept margin rebuilds, parity and indexes stay right', () => {
  const p = rowsPage({ count: 1000 });
  p.layout.scrollTo(9000);                       // rows 286..326 built
  assert.deepEqual([p.rows()[0], p.rows().at(-1)], [286, 326]);
  const kept = p.built.length;
  p.layout.scrollTo(9000 + 30 * 8);              // view still covered, range within the margins
  assert.equal(p.built.length, kept);
  p.layout.scrollTo(9000 + 30 * 14);             // the view passes the last built row
  assert.ok(p.built.length > kept);
  for (const row of p.list.querySelectorAll('.row')) assert.equal(p.w.VirtualRows.indexOf(p.list, row), Number(row.dataset.i));
  assert.ok(parityKept(p.list));
  assert.equal(p.w.VirtualRows.indexOf(p.list, p.list.firstChild), -1, 'a spacer is no row');
});

test('a focused field is blurred before its row goes, when scrolled away, re-rendered or sorted', () => {
  const cases = [
    { name: 'scrolled out of the range', act: (p) => p.layout.scrollTo(20000) },
    { name: 'the list rendered again', act: (p) => p.w.VirtualRows.render(p.list, 10, p.show) },
    { name: 'a sort starting', act: (p) => p.w.VirtualRows.sortStart(p.list) },
  ];
  for (const c of cases) {
    const p = rowsPage({ count: 1000 });
    const input = p.list.querySelector('.row input');
    const saved = [];
    input.addEventListener('blur', () => saved.push(input.closest('.row') ? 'in its row' : 'detached'));
    input.focus();
    assert.equal(p.w.document.activeElement, input);
    c.act(p);
    assert.deepEqual(saved, ['in its row'], c.name);
  }
});

test('nothing is rebuilt while a row is sorted; the list catches up when the sort stops', () => {
  const p = rowsPage({ count: 1000 });
  p.w.VirtualRows.sortStart(p.list);
  const before = p.built.length;
  p.layout.scrollTo(15000);
  assert.equal(p.built.length, before);
  assert.deepEqual([p.rows()[0], p.rows().at(-1)], [0, 20]);
  p.w.VirtualRows.sortStop(p.list);
  assert.deepEqual([p.rows()[0], p.rows().at(-1)], [486, 526]);
});

test('append builds the new last row; crossing 40 rows windows the list and scrolls to its end', () => {
  const cases = [
    { name: 'within 40', count: 10, want: { last: 10, windowed: false } },
    { name: '40 to 41', count: 40, want: { last: 40, windowed: true } },
    { name: 'a long list', count: 1000, want: { last: 1000, windowed: true } },
  ];
  for (const c of cases) {
    const p = rowsPage({ count: c.count });
    p.w.VirtualRows.append(p.list);
    assert.equal(p.rows().at(-1), c.want.last, c.name);
    assert.equal(p.list.querySelectorAll('.zm-vrows-spacer').length > 0, c.want.windowed, c.name);
    if (c.want.windowed) assert.equal(p.box.scrollTop, (c.count + 1) * 30 - 400, `${c.name}: at the end`);
    assert.equal(p.w.VirtualRows.range(p.list).count, c.count + 1, c.name);
    assert.ok(parityKept(p.list), c.name);
  }
});

test('estimates start at 40 px, then follow the most common measured height, kept for the next render', () => {
  const p = rowsPage({ count: 1000 });
  // the first build stops at 800 px / 40 px = row 20; a new render starts from the measured 30 px
  assert.equal(p.rows().at(-1), 20);
  p.w.VirtualRows.render(p.list, 1000, p.show);
  assert.equal(p.rows().at(-1), 26);
  // rows of mixed heights: the most common one wins
  const mixed = rowsPage({ count: 0 });
  let n = 0;
  mixed.w.VirtualRows.render(mixed.list, 1000, (i) => { n++; mixed.show(i); if (i % 3 === 0) mixed.list.lastChild.style.height = '90px'; });
  mixed.w.VirtualRows.render(mixed.list, 1000, mixed.show);
  assert.equal(mixed.rows().at(-1), 26, 'estimated at 30 px, the height of two rows in three');
  assert.ok(n > 0);
});

test('a list taken out of the page stops following its scroller and the window', () => {
  const p = rowsPage({ count: 1000 });
  const handlers = (el) => ((p.w.jQuery._data(el, 'events') || {}).scroll || []).length;
  assert.equal(handlers(p.box), 1);
  p.list.remove();
  const before = p.built.length;
  p.layout.scrollTo(15000);
  assert.equal(p.built.length, before, 'nothing is built for a list out of the page');
  assert.equal(handlers(p.box), 0, 'the scroll binding is gone');
  assert.equal(((p.w.jQuery._data(p.w, 'events') || {}).resize || []).length, 0, 'the resize binding is gone');
});
