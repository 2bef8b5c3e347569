'use strict';
// Column titles over a row editor in the real page's layout: each title starts at its cell and takes its
// width, its text where the cell's field or text starts, centred over buttons and check boxes, and a
// "between" title centred in the gap of its neighbours; rows added, cells resized and a title count
// that does not match (left as it was) are followed.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, program, shot, mainWindowReady } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const FIXTURE = `
  var box = document.createElement('div');
  box.id = 'lh-fixture';
  box.style.cssText = 'position:fixed;left:40px;top:60px;width:700px;background:#222;color:#eee;z-index:99999;padding:8px;font:13px sans-serif';
  box.innerHTML = '<div class="lh-head" style="height:20px"><p>Name</p><p>Value</p><p class="between">to</p><p>Top</p><p>On</p><p>Act</p></div>' +
    '<div class="lh-list"></div>';
  document.body.appendChild(box);
  var list = box.querySelector('.lh-list');
  window.__lhAdd = function (n) {
    for (var i = 0; i < n; i++) {
      var row = document.createElement('div');
      row.innerHTML = '<div class="lh-row" style="display:flex;gap:10px;margin:2px 0">' +
        '<div style="width:160px;padding-left:12px">Row text</div>' +
        '<div style="width:120px"><input style="width:80px;margin-left:20px"></div>' +
        '<div style="width:120px"><input style="width:100px"></div>' +
        '<div style="width:50px"><input type="checkbox"></div>' +
        '<div style="width:90px"><button>Remove</button></div></div>';
      list.appendChild(row);
    }
  };
  window.__lh = ListHeader.watch(box.querySelector('.lh-head'), list);`;

const MEASURE = `
  var box = document.getElementById('lh-fixture');
  var titles = [].slice.call(box.querySelectorAll('.lh-head p'));
  var row = box.querySelector('.lh-row');
  var rect = function (e) { var r = e.getBoundingClientRect(); return { left: r.left, right: r.right, width: r.width }; };
  var cells = row ? [].slice.call(row.children).map(function (c) {
    var f = c.querySelector('input, button');
    return { cell: rect(c), field: f ? rect(f) : null };
  }) : [];
  return { titles: titles.map(function (t) {
    var r = rect(t), cs = getComputedStyle(t);
    return { text: t.textContent, left: r.left, width: r.width, pad: parseFloat(cs.paddingLeft), align: cs.textAlign, positioned: t.style.position };
  }), cells: cells };`;

const near = (a, b, what) => assert.ok(Math.abs(a - b) <= 1.5, `${what}: ${a} vs ${b}`);

test('column titles line up with the cells of the first row and follow its changes', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    await d.executeScript(FIXTURE);
    // no rows yet: the titles stay where the page put them
    assert.ok((await d.executeScript(MEASURE)).titles.every((t) => t.positioned === ''), 'no row, no placing');
    await d.executeScript('window.__lhAdd(3)');
    await d.wait(async () => (await d.executeScript(MEASURE)).titles[0].positioned === 'absolute', 5000, 'rows added align the titles');
    const check = (m) => {
      const [name, value, between, top, on, act] = m.titles;
      const [c0, c1, c2, c3, c4] = m.cells;
      near(name.left, c0.cell.left, 'Name starts at its cell');
      near(name.width, c0.cell.width, 'Name takes its cell width');
      near(name.pad, 12, 'Name text where the cell text starts, past its padding');
      near(value.left, c1.cell.left, 'Value starts at its cell');
      near(value.pad, c1.field.left - c1.cell.left, 'Value text where its field starts');
      assert.equal(value.align, 'left');
      near(between.left + between.width / 2, (c1.field.right + c2.field.left) / 2, 'between is centred in the gap');
      assert.ok(between.width < 40, `between is as wide as its text or the gap, not the header: ${between.width}`);
      near(top.left, c2.cell.left, 'Top starts at its cell');
      assert.equal(on.align, 'center', 'a check box is centred');
      near(on.left, c3.cell.left, 'On starts at its cell');
      assert.equal(act.align, 'center', 'a button is centred');
      near(act.width, c4.cell.width, 'Act takes its cell width');
    };
    check(await d.executeScript(MEASURE));
    await shot(d, 'list-header.png');
    // a wider first column moves every title after it on the next alignment
    await d.executeScript("document.querySelector('#lh-fixture .lh-row').children[0].style.width = '220px'; window.__lh.align();");
    check(await d.executeScript(MEASURE));
    // more titles than cells: the last placing stays
    const before = await d.executeScript(MEASURE);
    await d.executeScript("var p = document.createElement('p'); p.textContent = 'Extra'; document.querySelector('#lh-fixture .lh-head').appendChild(p); window.__lh.align();");
    const after = await d.executeScript(MEASURE);
    assert.deepEqual(after.titles.slice(0, 6).map((t) => t.left), before.titles.map((t) => t.left));
    await d.executeScript('window.__lh.destroy()');
  } finally {
    await app.stop();
  }
});
