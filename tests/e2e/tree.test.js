'use strict';
// The virtual components tree in the real window, over 5,000 components of the real model: the rows
// built, the scroll bar while rows get measured, revealing inside closed groups, closing a group that
// holds the focus, the search field and the filter menu driven by keys and clicks.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, program } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const SHOTS = path.resolve(__dirname, '..', '..', 'build', 'e2e-shots');

// A tree panel over the model's components root: 4,800 rows at the root, three nested closed groups
// in the middle (the innermost holds the KNX address 1/2/3), and an open group of 30 rows.
// The program's own tree and cards let go of the project first: a node has one row at a time.
const UNMOUNT = `var mounted = window.zelMainTrees && zelMainTrees.mounted();
  if (mounted) mounted.destroy();
  if (window.KeyboardNav) KeyboardNav.destroy();
  // and its list, search field and filter button step aside for the test's own
  ['componentscontainer', 'components-finder'].forEach(function (id) {
    var own = document.getElementById(id);
    if (own) own.id = 'zm-e2e-unmounted-' + id;
  });
  document.querySelectorAll('.zm-tree-filter').forEach(function (b) { b.classList.remove('zm-tree-filter'); });`;

const SETUP = `
  var m = zelManager, root = m.getComponentsRoot();
  root.children.slice().forEach(function (n) { m.removeComponent(n); });
  var ghost = m.getVirtualGateway();
  var knx = m.addGateway(); knx.data.setProtocol('knx'); knx.data.setName('KNX <line 1>');
  var add = function (type, name, parent, extra) {
    var n = m.whileLoading(function () { return m.addComponent(undefined, parent, undefined, type); });
    n.data.addParamVal('name', name);
    n.data.addParamVal('gateway', extra && extra.gw ? extra.gw : ghost);
    if (extra && extra.address) n.data.addParamVal('knx/write-address', extra.address);
    return n;
  };
  var t = { nested: [], focusGroup: null, target: null };
  for (var i = 0; i < 4800; i++) {
    if (i === 2400) {
      var g1 = add('group', 'Floor 1'), g2 = add('group', 'Kitchen', g1), g3 = add('group', 'Lights', g2);
      for (var k = 0; k < 40; k++) add('switch', 'Lamp ' + k, g3);
      t.target = add('switch', 'Lamp <b>over the table</b>', g3, { gw: knx, address: '1/2/3' });
      for (var k2 = 0; k2 < 40; k2++) add('switch', 'Spot ' + k2, g3);
      t.nested = [g1, g2, g3];
    }
    if (i === 30) {
      t.focusGroup = add('group', 'Hall');
      for (var f = 0; f < 30; f++) add('dimmer', 'Hall light ' + f, t.focusGroup);
    }
    add(i % 7 === 0 ? 'dimmer' : 'switch', 'Component ' + i + (i % 3 === 0 ? ' <i>x</i>' : ''), undefined, i % 5 === 0 ? { gw: knx } : null);
  }
  var host = document.createElement('div');
  host.id = 'zm-e2e-tree';
  host.style.cssText = 'position:fixed;left:20px;top:60px;width:460px;height:780px;z-index:1000;' +
    'display:flex;flex-direction:column;background:var(--zm-panel-bg);border:1px solid var(--zm-panel-border);';
  var bar = document.createElement('div');
  bar.style.cssText = 'display:flex;align-items:center;gap:4px;padding:6px;';
  var input = document.createElement('input');
  input.type = 'search';
  input.id = 'components-finder';
  input.placeholder = 'Search components';
  var button = document.createElement('button');
  button.type = 'button';
  button.className = 'zm-tree-filter';
  button.textContent = 'Filter';
  bar.appendChild(input);
  bar.appendChild(button);
  var scroller = document.createElement('div');
  scroller.id = 'zm-e2e-scroller';
  scroller.style.cssText = 'flex:1 1 auto;overflow-y:auto;padding:4px;';
  var list = document.createElement('ul');
  list.id = 'componentscontainer';
  list.tabIndex = 0; // a Tab stop, as the program makes its own list
  scroller.appendChild(list);
  host.appendChild(bar);
  host.appendChild(scroller);
  document.body.appendChild(host);
  window.__sel = null;
  var tree = new TreeVirtual({ element: list, root: root, Node: Node,
    buildRow: function (n, open) { return View.buildComponentRow(n, open); },
    selected: function () { return window.__sel; }, userName: function () { return 'admin'; } });
  var filter = new TreeFilter({ root: root, tree: tree, hasIssues: function () { return false; },
    selected: function () { return window.__sel; }, multiSelection: function () { return []; },
    translate: _D, change: function (state) { ZelFilterMenu.mark([button], state, _D); } });
  ZelFilterMenu.bind(button, { sections: function () { return filter.sections(); },
    state: function () { return filter.state; }, translate: _D,
    change: function (key, values) { filter.selectSection(key, values); } });
  ZelComponentSearch.attach(input, { root: root, filter: filter, translate: _D,
    select: function (n) { window.__sel = n; tree.reveal(n); } });
  tree.open(t.focusGroup);
  tree.update();
  window.__t = t; window.__tree = tree; window.__filter = filter;
  return root.children.length;`;

// After two frames, so that scroll events and the updates they schedule have run.
const FRAMES = 'var done = arguments[arguments.length - 1]; requestAnimationFrame(function () { requestAnimationFrame(function () { setTimeout(done, 0); }); });';

const GEOMETRY = `
  var s = document.getElementById('zm-e2e-scroller'), tree = window.__tree;
  var rows = document.querySelectorAll('#componentscontainer li.zm-row, #componentscontainer li.zm-group');
  return { top: s.scrollTop, height: s.scrollHeight, client: s.clientHeight, rows: rows.length,
    thumb: s.scrollTop / s.scrollHeight * s.clientHeight, rowPitch: tree.rowPitch, groupPitch: tree.groupPitch };`;

test('5,000 components: rows near the view only, a steady scroll bar, reveal, close with focus, search and filter', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await driver.wait(async () => driver.executeScript('return !document.getElementById("zel-boot-splash") && !!window.zelManager'), 20000);
    await driver.executeScript(UNMOUNT);
    const count = await driver.executeScript(SETUP);
    assert.equal(count, 4802);
    await driver.executeAsyncScript(FRAMES);
    const geo = () => driver.executeScript(GEOMETRY);
    const first = await geo();
    assert.equal(first.rowPitch, 50, 'the measured row pitch replaces the first estimate');
    assert.ok(first.rows > 0 && first.rows * first.rowPitch < 3.2 * first.client, JSON.stringify(first));

    // jumps into unmeasured parts: the scroll bar's thumb moves less than 2 px while rows get measured
    for (const at of [0.2, 0.45, 0.7, 0.9]) {
      const before = await driver.executeScript(`var s = document.getElementById('zm-e2e-scroller');
        s.scrollTop = Math.round(s.scrollHeight * ${at}); window.__tree.update();
        return s.scrollTop / s.scrollHeight * s.clientHeight;`);
      await driver.executeAsyncScript(FRAMES);
      const after = await geo();
      assert.ok(Math.abs(after.thumb - before) < 2, `thumb at ${at}: ${before} -> ${after.thumb}`);
      assert.ok(after.rows * after.rowPitch >= 2.5 * after.client && after.rows * after.rowPitch <= 3.3 * after.client,
        `about three viewports of rows in the middle at ${at}: ${JSON.stringify(after)}`);
    }
    // scrolling down to the end step by step
    for (let i = 0; i < 60; i++) {
      const end = await driver.executeScript(`var s = document.getElementById('zm-e2e-scroller');
        s.scrollTop += s.clientHeight * 8; return s.scrollTop + s.clientHeight >= s.scrollHeight - 1;`);
      await driver.executeAsyncScript(FRAMES);
      if (end) break;
    }
    const atEnd = await geo();
    assert.ok(atEnd.top + atEnd.client >= atEnd.height - 1, 'at the end');
    assert.ok(atEnd.rows * atEnd.rowPitch >= 1.8 * atEnd.client && atEnd.rows * atEnd.rowPitch <= 3.3 * atEnd.client,
      `rows at the end: ${JSON.stringify(atEnd)}`);
    const last = await driver.executeScript(`var rows = document.querySelectorAll('#componentscontainer > li.zm-row');
      var b = rows[rows.length - 1].getBoundingClientRect(), s = document.getElementById('zm-e2e-scroller').getBoundingClientRect();
      return { name: rows[rows.length - 1].querySelector('.zm-row-name').textContent, inView: b.bottom <= s.bottom + 1 && b.top >= s.top };`);
    assert.deepEqual(last, { name: 'Component 4799', inView: true });

    // reveal inside three closed groups opens them and centres the row
    const revealed = await driver.executeScript(`var s = document.getElementById('zm-e2e-scroller');
      s.scrollTop = 0; window.__tree.update();
      var t = window.__t; window.__sel = t.target;
      var row = window.__tree.reveal(t.target);
      var b = row.getBoundingClientRect(), v = s.getBoundingClientRect();
      return { open: t.nested.map(function (g) { return window.__tree.isOpen(g); }),
        offset: (b.top + b.height / 2) - (v.top + s.clientTop + s.clientHeight / 2),
        text: row.querySelector('.zm-row-name').textContent, bold: row.querySelectorAll('b').length };`);
    assert.deepEqual(revealed.open, [true, true, true]);
    assert.ok(Math.abs(revealed.offset) <= 2, `centred: ${revealed.offset}`);
    assert.equal(revealed.text, 'Lamp <b>over the table</b>');
    assert.equal(revealed.bold, 0);

    // closing the group that holds the focused row keeps the scroll and the focus in the tree (the tree hands it
    // on to its current row)
    const closed = await driver.executeScript(`var s = document.getElementById('zm-e2e-scroller'), tree = window.__tree;
      var g = window.__t.focusGroup;
      var header = tree.reveal(g);
      s.scrollTop += header.getBoundingClientRect().top - s.getBoundingClientRect().top - 40; tree.update();
      var row = tree.rowOf(g.children[5]); row.tabIndex = -1; row.focus();
      var before = s.scrollTop;
      tree.close(g);
      return { before: before, after: s.scrollTop, focusTree: tree.el.contains(document.activeElement), active: (document.activeElement.id || document.activeElement.className || document.activeElement.tagName) + ' ' + !!document.activeElement.closest('#zm-e2e-tree'), rowGone: tree.rowOf(g.children[5]) === null };`);
    await driver.executeAsyncScript(FRAMES);
    const settled = await geo();
    assert.equal(closed.after, closed.before);
    assert.equal(settled.top, closed.before);
    assert.equal(closed.focusTree, true, closed.active);
    assert.equal(closed.rowGone, true);

    // the search field by keys: a KNX address typed with dots finds the row in its groups
    await driver.executeScript(`window.__t.nested.forEach(function (g) { window.__tree.close(g); });
      window.__sel = null; document.getElementById('components-finder').focus(); localStorage.removeItem('zmSearchResultsHidden');`);
    await driver.actions().sendKeys('1.2.3').perform();
    await driver.wait(async () => driver.executeScript('var n = document.querySelector(".zm-search-nav"); return n && !n.hidden && document.querySelector(".zm-search-results") !== null;'), 3000);
    await driver.actions().sendKeys('\uE007').perform();
    await driver.sleep(500);
    const found = await driver.executeScript(`var row = window.__tree.rowOf(window.__t.target);
      return { count: document.querySelector('.zm-search-count').textContent, sel: window.__sel === window.__t.target,
        row: !!row, focus: document.activeElement.id, title: document.querySelector('.zm-search-count').title,
        list: document.querySelector('.zm-search-results') !== null };`);
    assert.deepEqual(found, { count: '1 / 1', sel: true, row: true, focus: 'components-finder',
      title: 'Floor 1 > Kitchen > Lights > Lamp <b>over the table</b>', list: false });

    // the list shows again on the next search; then a screenshot with it open
    await driver.actions().sendKeys('\uE003\uE003\uE003\uE003\uE003lamp 1').perform();
    await driver.wait(async () => driver.executeScript('return document.querySelectorAll(".zm-search-result").length > 0'), 3000);
    fs.mkdirSync(SHOTS, { recursive: true });
    fs.writeFileSync(path.join(SHOTS, 'tree-search.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
    await driver.actions().sendKeys('\uE00C').perform();

    // the filter menu by a real click: one type opens all groups and shows only its rows and their groups
    const at = await driver.executeScript('var b = document.querySelector(".zm-tree-filter").getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2 };');
    await driver.actions().move({ x: Math.round(at.x), y: Math.round(at.y), origin: 'viewport' }).click().perform();
    await driver.wait(async () => driver.executeScript('return document.querySelector(".zm-filter-menu") !== null'), 3000);
    const dd = await driver.executeScript('var b = document.querySelector(".zm-filter-dd-button").getBoundingClientRect(); return { x: b.left + 20, y: b.top + b.height / 2 };');
    await driver.actions().move({ x: Math.round(dd.x), y: Math.round(dd.y), origin: 'viewport' }).click().perform();
    const item = await driver.executeScript(`var items = document.querySelectorAll('.zm-filter-dd-item');
      for (var i = 0; i < items.length; i++) if (items[i].textContent.indexOf('Dimmer') === 0) { items[i].scrollIntoView({ block: 'nearest' });
        var b = items[i].getBoundingClientRect(); return { x: b.left + 20, y: b.top + b.height / 2 }; }
      return [].map.call(items, function (el) { return el.textContent; }).join('|');`);
    assert.equal(typeof item, 'object', 'the type list offers "Dimmer": ' + item);
    await driver.actions().move({ x: Math.round(item.x), y: Math.round(item.y), origin: 'viewport' }).click().perform();
    await driver.executeAsyncScript(FRAMES);
    const filtered = await driver.executeScript(`var tree = window.__tree;
      var names = tree.visibleNodes().map(function (n) { return n.data.getType(); });
      var others = tree.visibleNodes().filter(function (n) { return n.data.getType() === 'switch'; });
      return { types: names.filter(function (v, i) { return names.indexOf(v) === i; }).sort(),
        selectedKept: others.length === 1 && others[0] === window.__sel,
        open: window.__t.nested.concat([window.__t.focusGroup]).map(function (g) { return tree.isOpen(g); }),
        title: document.querySelector('.zm-tree-filter').title, menu: document.querySelector('.zm-filter-menu') !== null };`);
    // the selected switch stays although it does not match
    assert.deepEqual(filtered.types, ['dimmer', 'group', 'switch']);
    assert.equal(filtered.selectedKept, true);
    assert.deepEqual(filtered.open, [true, true, true, true]);
    assert.equal(filtered.title, 'Filter (1)');
    assert.equal(filtered.menu, true);
    fs.writeFileSync(path.join(SHOTS, 'tree-filter.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
    await driver.actions().sendKeys('\uE00C').perform();
    const menuGone = await driver.executeScript('return document.querySelector(".zm-filter-menu") === null');
    assert.equal(menuGone, true);
  } finally {
    await app.stop();
  }
});

test('gateway cards wrap to the list width, are built near the view only and a revealed card is centred', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await driver.wait(async () => driver.executeScript('return !document.getElementById("zel-boot-splash") && !!window.zelManager'), 20000);
    await driver.executeScript(UNMOUNT);
    await driver.executeScript(`
      var m = zelManager, root = m.getGatewaysRoot();
      for (var i = 0; i < 300; i++) { var g = m.addGateway(); g.data.setProtocol('knx'); g.data.setName('Line <' + i + '>'); }
      // a special gateway in the middle of the list: built first, never shown
      var sp = m.addGateway(); sp.data.setProtocol('ghost'); sp.data.setName('Hidden'); sp.data.addParamVal('special', 'ghost');
      sp.shiftNode(root.children.length - 150);
      var list = document.createElement('ul');
      list.id = 'zm-e2e-cards';
      list.style.cssText = 'position:fixed;left:20px;top:60px;width:230px;height:700px;z-index:1000;background:var(--zm-panel-bg);';
      document.body.appendChild(list);
      window.__cards = new GatewaysVirtual({ element: list, root: root, Node: Node,
        buildCard: function (n) { return View.buildGatewayRow(n); } });
      window.__cards.update();`);
    const state = () => driver.executeScript(`var c = window.__cards, l = document.getElementById('zm-e2e-cards');
      var cards = c.cards();
      var lefts = cards.map(function (e) { return Math.round(e.getBoundingClientRect().left); });
      return { cols: lefts.filter(function (v, i) { return lefts.indexOf(v) === i; }).length, built: cards.length,
        rowHeight: c.rowHeight, client: l.clientHeight, scroll: l.scrollHeight,
        specialsFirst: l.firstElementChild.classList.contains('special') };`);
    const narrow = await state();
    assert.equal(narrow.cols, 1);
    assert.equal(narrow.specialsFirst, true);
    assert.ok(narrow.built * narrow.rowHeight <= 3.5 * narrow.client, JSON.stringify(narrow));
    assert.ok(Math.abs(narrow.scroll - 300 * narrow.rowHeight - 10) < narrow.rowHeight, JSON.stringify(narrow));

    await driver.executeScript(`document.getElementById('zm-e2e-cards').style.width = '700px'; window.__cards.update();`);
    const wide = await state();
    assert.equal(wide.cols, 3);
    const shown = await driver.executeScript(`var c = window.__cards, l = document.getElementById('zm-e2e-cards');
      var node = c.visibleNodes()[150];
      var card = c.reveal(node); card.classList.add('select');
      var b = card.getBoundingClientRect(), v = l.getBoundingClientRect();
      return { offset: (b.top + b.height / 2) - (v.top + l.clientTop + l.clientHeight / 2), rowHeight: c.rowHeight,
        name: card.querySelector('.zm-gw-name').textContent };`);
    assert.ok(Math.abs(shown.offset) <= shown.rowHeight / 2, JSON.stringify(shown));
    assert.equal(shown.name, 'Line <150>');
    fs.mkdirSync(SHOTS, { recursive: true });
    fs.writeFileSync(path.join(SHOTS, 'gateway-cards.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
  } finally {
    await app.stop();
  }
});
