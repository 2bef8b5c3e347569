'use strict';
// The tree and the gateway cards mounted in their tabs of the boot page: rows following the model,
// a click selecting through the presenter and opening the panel, cards selecting gateways, the
// search bar in place, a new project mounting anew, and destroy taking every binding away.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('./bootpage');
const { DIST, BODY_HTML } = require('./harness');

const HTML = BODY_HTML;

const TYPES = [
  { id: 'switch', folder: 'switch', define: false, panel: 'switch.html' },
  { id: 'group', folder: 'group', define: false, panel: null },
  { id: 'dimmer', folder: 'dimmer', define: false, panel: null },
];
const INIT = 'function onInitComponent(c) { onInitMainframeComponent(c); }';
const FILES = {
  'components/types.json': JSON.stringify(TYPES),
  'components/switch/init.js': INIT,
  'components/group/init.js': INIT,
  'components/dimmer/init.js': INIT,
  'components/switch/switch.html': '<div class="zm-test-panel">Switch panel</div>',
};

function page() {
  const p = startPage({ html: HTML, types: TYPES.map((t) => t.id), files: FILES });
  const w = p.window;
  w.eval('zelStartMainWindow()');
  w.componentTypes = w.eval('componentTypes');
  w.View.start({ model: () => w.zelManager, types: w.componentTypes, mode: w.AppMode, library: [] });
  // the views start on the page's project; the tests' project has new roots: the reset mounts anew
  w.application.views.start();
  w.application.views.reset();
  const mounted = w.zelMainTrees.mounted();
  return { ...p, w, $: w.jQuery, m: w.zelManager, mounted };
}

const add = (w, type, name, parent) => {
  const n = w.componentTypes.build(type, parent);
  n.data.setParamVal('name', name);
  return n;
};

test('the tree and the cards sit in their tabs, over the model\'s roots, with the search bar beside the tree', () => {
  const { w, $, m, mounted } = page();
  assert.ok(mounted, 'mounted');
  assert.equal(mounted.tree.root, m.getComponentsRoot());
  assert.equal(mounted.cards.root, m.getGatewaysRoot());
  assert.equal(w.View.tree, mounted.tree, 'the menus reach the tree as View.tree');
  assert.equal(w.View.gateways, mounted.cards);
  assert.ok($('#mycomponents > .zm-tree-bar #components-finder').length, 'search field in the Components tab');
  assert.ok($('#mycomponents > .zm-tree-bar .zm-tree-filter').length, 'filter button beside it');
  assert.ok($('#mycomponents > #componentscontainer').hasClass('zm-tree'));
  assert.ok($('#gateways #mygateways').hasClass('zm-gateway-cards'));
  const row = add(w, 'switch', 'Lamp <b>hall</b>');
  mounted.tree.flush();
  mounted.tree.update();
  const $row = $('#componentscontainer > li.zm-row').filter((i, el) => el.zelNode === row);
  assert.equal($row.length, 1, 'a new component shows as a row');
  assert.equal($row.find('.zm-row-name').text(), 'Lamp <b>hall</b>', 'names go in as text');
  assert.equal($row.find('b').length, 0);
});

test('a click on a row selects it through the presenter and opens its panel; a card click selects its gateway', () => {
  const { w, $, m, mounted } = page();
  const a = add(w, 'switch', 'A');
  const b = add(w, 'switch', 'B');
  const g = add(w, 'group', 'Floor');
  mounted.tree.update();
  const back = () => w.application.history.back;
  const cases = [
    { name: 'first row', node: a, panel: true },
    { name: 'second row: the first loses the selected look', node: b, panel: true },
    { name: 'a group by its header', node: g, header: true, panel: false },
  ];
  for (const c of cases) {
    const row = mounted.tree.rowOf(c.node);
    const target = c.header ? row.querySelector('.zm-group-header') : row;
    target.dispatchEvent(new w.MouseEvent('click', { bubbles: true, clientX: row.getBoundingClientRect().left + 40 }));
    assert.equal(m.getSelectComponent(), c.node, c.name);
    assert.equal(back()[back().length - 1], c.node, `${c.name}: recorded in the history`);
    assert.deepEqual(Array.from($('#componentscontainer .selected'), (e) => e.zelNode.data.getParamVal('name')), [c.node.data.getParamVal('name')], `${c.name}: one selected row`);
    assert.equal($('#componentscontainer .selected')[0], row, c.name);
    if (c.panel) {
      assert.equal($('#componentproperties > .container .zm-test-panel').text(), 'Switch panel', c.name);
    } else {
      assert.equal($('#componentproperties .zm-unknown-type-name').text(), 'group', c.name);
    }
  }
  // gateways: the built-in ones are special and get no card; a listed one gets one
  const knx = m.addGateway();
  knx.data.setName('KNX <line>');
  knx.data.setProtocol('knx');
  w.jQuery.publish(w.Topics.VIEW_GATEWAYS_DEPENDENCIES);
  mounted.cards.update();
  const shown = $('#mygateways > li.gateway').filter((i, el) => !el.classList.contains('special'));
  assert.deepEqual(Array.from(shown, (el) => el.zelNode), [knx], 'one card: the listed gateway');
  assert.equal(shown.find('.zm-gw-name').text(), 'KNX <line>');
  shown.find('.zm-gw-protocol')[0].dispatchEvent(new w.MouseEvent('mousedown', { bubbles: true }));
  assert.equal(m.getSelectGateway(), knx);
  assert.ok(shown.hasClass('select'), 'the selected card has the selected look');
});

test('a new project mounts on its new roots once; destroy takes every binding away', () => {
  const { w, $, m } = page();
  const list = w.document.getElementById('componentscontainer');
  const cards = w.document.getElementById('mygateways');
  const clicks = () => (($._data(list, 'events') || {}).click || []).filter((h) => h.namespace === 'zmmain').length;
  add(w, 'switch', 'Old');
  w.application.resetProject();
  const mounted = w.zelMainTrees.mounted();
  assert.equal(mounted.tree.root, m.getComponentsRoot(), 'the tree is over the new root');
  assert.equal(clicks(), 1, 'one row click binding after the reset');
  assert.equal(list.querySelectorAll('li').length, 0, 'the old rows are gone');
  const fresh = add(w, 'switch', 'Fresh');
  mounted.tree.update();
  assert.ok(mounted.tree.rowOf(fresh));
  const input = w.document.getElementById('components-finder');
  mounted.destroy();
  assert.equal(clicks(), 0);
  assert.equal($._data(cards, 'events'), undefined);
  assert.equal(($._data(input, 'events') || {}).keydown, undefined, 'the search field lets go');
  assert.equal(w.View.tree, undefined);
  add(w, 'switch', 'After');
  assert.equal(list.querySelectorAll('li').length, 0, 'nothing follows the model any more');
});

test('the toolbar: previous and next follow the history, "Compact" hides linked parts and emptied groups, remove asks', async () => {
  const { w, $, m, mounted } = page();
  const parts = add(w, 'group', 'Parts');
  const slider = add(w, 'switch', 'Slider', parts);
  const sw = add(w, 'switch', 'Switch', parts);
  const dimmer = add(w, 'dimmer', 'Dimmer');
  dimmer.data.setParamVal('gui/slider', String(slider.data.UId));
  dimmer.data.setParamVal('gui/switch', String(sw.data.UId));
  const lamp = add(w, 'switch', 'Lamp');
  w.jQuery.publish(w.Topics.VIEW_COMPONENTS_DEPENDENCIES);
  mounted.tree.update();
  const btn = (k) => $('#mycomponents .zm-tree-' + k);
  const off = (k) => btn(k).hasClass('zm-disabled') && btn(k).attr('aria-disabled') === 'true';
  assert.deepEqual([off('previous'), off('next'), off('remove')], [true, true, true], 'nothing selected yet');
  const click = (k) => btn(k)[0].dispatchEvent(new w.MouseEvent('click', { bubbles: true }));
  w.application.selectComponent(lamp);
  w.application.selectComponent(dimmer);
  assert.deepEqual([off('previous'), off('next'), off('remove')], [false, true, false]);
  click('previous');
  assert.equal(m.getSelectComponent(), lamp);
  assert.deepEqual([off('previous'), off('next')], [true, false]);
  click('next');
  assert.equal(m.getSelectComponent(), dimmer);

  const hidden = () => Object.keys(mounted.tree.subHidden).sort();
  const uid = (n) => String(n.data.UId);
  click('compact');
  assert.deepEqual(hidden(), [uid(parts), uid(slider), uid(sw)].sort(), 'both parts and the group they empty');
  assert.ok(btn('compact').hasClass('zm-on'));
  assert.equal(btn('compact').attr('title'), 'Compact (3)');
  w.application.selectComponent(slider);
  assert.deepEqual(hidden(), [uid(sw)], 'the selected part and its group stay shown');
  click('compact');
  assert.deepEqual(hidden(), []);
  assert.equal(btn('compact').attr('title'), 'Compact');

  // remove: the question first; cancelled, nothing goes; confirmed, the row after it is selected
  w.application.selectComponent(dimmer);
  let answer;
  w.application.env.ask = () => new Promise((resolve, reject) => { answer = { resolve, reject }; });
  click('remove');
  answer.reject();
  await new Promise((r) => setTimeout(r, 10));
  assert.ok(m.getComponentByUid(dimmer.data.UId), 'kept after No');
  click('remove');
  answer.resolve();
  await new Promise((r) => setTimeout(r, 20));
  assert.equal(m.getComponentByUid(dimmer.data.UId), undefined);
  assert.equal(m.getSelectComponent(), lamp, 'the row now at its place');
});

test('a rename in the panel shows in the row at once', () => {
  const { w, $, mounted } = page();
  const a = add(w, 'switch', 'Lamp');
  mounted.tree.update();
  w.application.viewReady = true;
  w.application.renameComponent(a, 'Lamp <b>porch</b>');
  const row = mounted.tree.rowOf(a);
  assert.equal(row.querySelector('.zm-row-name').textContent, 'Lamp <b>porch</b>');
  assert.equal(row.getAttribute('name'), 'lamp <b>porch</b>');
  assert.equal(row.querySelector('b'), null, 'the name is text');
});
