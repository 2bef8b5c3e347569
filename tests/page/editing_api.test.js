'use strict';
// The presenter's editing operations on the booted page with the real model, tree and shim: the
// look-ups by tag, name and plugin id, the existence check, group open and close, flat lists and the
// clipboard's groups; the tree's editability in the interface editor; the status bar's count of a
// multiple selection; the title after an open; interface elements and map components following a
// component's icon.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { mainWindowPage, plainTypes } = require('./bootpage');
const { DIST } = require('./harness');

const { types: TYPES, files: PLAIN } = plainTypes(['switch', 'group']);
const FILES = { ...PLAIN, 'components/gateway/init.js': fs.readFileSync(path.join(DIST, 'components/gateway/init.js'), 'utf8') };

// The main window after the page's ready handler, the views marked ready.
async function page(options = {}) {
  const ready = mainWindowPage({ types: TYPES.map((t) => t.id), files: FILES, ...options });
  const w = ready.w;
  for (let i = 0; i < 300 && !w.jQuery.isReady; i++) await new Promise((r) => setTimeout(r, 10));
  await new Promise((r) => setTimeout(r, 10));
  w.application.viewReady = true;
  w.application.views.reset();
  const tree = w.zelMainTrees.mounted().tree;
  tree.update();
  return { ...ready, $: w.jQuery, app: w.application, tree };
}

function add(p, type, name, parent, params = {}) {
  const n = p.build(type, name, parent);
  for (const [k, v] of Object.entries(params)) n.data.setParamVal(k, v);
  return n;
}

// Lamp and Fan with tags and plugin data, group Hall holding Door and Bell.
function project(p) {
  const n = {};
  n.Lamp = add(p, 'switch', 'Lamp', undefined, { tags: 'Light,Energy', 'ghost/userdata': '{"plugin":"hue","id":7}' });
  n.Fan = add(p, 'switch', 'Fan', undefined, { tags: 'Exhaust fans', 'ghost/userdata': '{"plugin":"hue","id":"8"}' });
  n.Hall = add(p, 'group', 'Hall', undefined, { tags: 'Zone' });
  n.Door = add(p, 'switch', 'Door', n.Hall, { 'ghost/userdata': 'not json' });
  n.Bell = add(p, 'switch', 'Bell', n.Hall, { tags: 'Light' });
  return n;
}

const names = (nodes) => Array.from(nodes || [], (x) => x.data.getParamVal('name'));

test('look-ups by tags, names and plugin id answer the components depth-first', async () => {
  const p = await page();
  project(p);
  const cases = [
    { name: 'one tag', call: (a) => a.getComponentsByTags('Light'), want: ['Lamp', 'Bell'] },
    { name: 'two tags, blanks around them', call: (a) => a.getComponentsByTags(' Energy , Exhaust fans'), want: ['Lamp', 'Fan'] },
    { name: 'an unknown tag', call: (a) => a.getComponentsByTags('Gate'), want: [] },
    { name: 'names inside a group too', call: (a) => a.getComponentsByName('Bell,Lamp'), want: ['Lamp', 'Bell'] },
    { name: 'a group by its name', call: (a) => a.getComponentsByName('Hall'), want: ['Hall'] },
    { name: 'plugin and a numeric id', call: (a) => a.getComponentsByPluginAndId('hue', '7'), want: ['Lamp'] },
    { name: 'plugin and an id given as a number', call: (a) => a.getComponentsByPluginAndId('hue', 8), want: ['Fan'] },
    { name: 'another plugin', call: (a) => a.getComponentsByPluginAndId('sonos', 7), want: [] },
  ];
  for (const c of cases) assert.deepEqual(names(c.call(p.app)), c.want, c.name);
});

test('the existence check compares every key but name, icons, UId and values; the gateway by its UId', async () => {
  const p = await page();
  const n = project(p);
  const gateway = p.m.getGatewayByUid('zel-ghost');
  const doorGateway = n.Door.data.getParamVal('gateway');
  const cases = [
    { name: 'type and user data', params: { type: 'switch', 'ghost/userdata': 'not json', name: 'Other' }, want: 'Door' },
    { name: 'names, icons, UId and values do not count', params: { type: 'group', tags: 'Zone', name: 'x', icons: [], UId: 5, values: [1] },
      want: 'Hall' },
    { name: 'a value that differs', params: { type: 'switch', tags: 'Gate' }, want: false },
    { name: 'the gateway as a node', params: { type: 'switch', tags: 'Light', gateway: doorGateway || gateway }, want: 'Bell' },
    { name: 'the gateway as its UId', params: { type: 'switch', tags: 'Light', gateway: (doorGateway || gateway).data.UId }, want: 'Bell' },
    { name: 'another gateway', params: { type: 'switch', tags: 'Light', gateway: 'nowhere' }, want: false },
    { name: 'under a root', params: { type: 'switch' }, root: () => n.Hall, want: 'Door' },
  ];
  for (const c of cases) {
    const found = p.app.checkComponentExist(c.params, c.root && c.root());
    assert.equal(found && found.data.getParamVal('name'), c.want === false ? false : c.want, c.name);
  }
});

test('opening and closing a group in the tree builds and drops its rows', async () => {
  const p = await page();
  const n = project(p);
  const rows = () => [...p.w.document.querySelectorAll('#componentscontainer .zm-row')].map((r) => r.zelNode.data.getParamVal('name'));
  assert.ok(!rows().includes('Door'));
  p.app.fillComponentsInAccordion(n.Hall);
  assert.equal(p.tree.isOpen(n.Hall), true);
  assert.ok(rows().includes('Door') && rows().includes('Bell'));
  p.app.deleteComponentsInAccordion(n.Hall);
  assert.equal(p.tree.isOpen(n.Hall), false);
  assert.ok(!rows().includes('Door'));
});

test('flat lists and trees convert both ways; the clipboard tells whether it holds a group', async () => {
  const p = await page();
  const n = project(p);
  const tree = p.app.serializeComponentTree(n.Hall);
  const flat = p.app.flatComponentTree(tree);
  assert.deepEqual([...flat.map((r) => r.name)], ['Hall', 'Door', 'Bell']);
  const back = p.app.flatListToComponentTrees(flat);
  assert.equal(back.length, 1);
  assert.deepEqual([back[0].node.name, ...back[0].children.map((c) => c.node.name)], ['Hall', 'Door', 'Bell']);
  assert.throws(() => p.app.flatListToComponentTrees({}), /not a list/);
  const cases = [
    { name: 'nothing copied', copy: () => {}, want: false },
    { name: 'one switch', copy: (a) => a.copyComponent(n.Lamp), want: false },
    { name: 'a group', copy: (a) => a.copyComponent(n.Hall), want: true },
    { name: 'a switch and a group', copy: (a) => a.copyComponents([n.Fan, n.Hall]), want: true },
  ];
  for (const c of cases) {
    p.w.model.copied = undefined;
    c.copy(p.app);
    assert.equal(p.app.copiedComponentsHaveGroup(), c.want, c.name);
  }
});

test('in the interface editor\'s side window the tree is editable only with interfaceTreeEditing', async () => {
  const cases = [
    { name: 'Components tab', editor: false, flag: false, want: true },
    { name: 'editor, flag off', editor: true, flag: false, want: false },
    { name: 'editor, flag on', editor: true, flag: true, want: true },
  ];
  for (const c of cases) {
    const p = await page();
    const n = project(p);
    p.w.presenter.preferences.setApplicationPreference('interfaceTreeEditing', c.flag);
    const list = p.w.document.getElementById('componentscontainer');
    if (c.editor) p.w.document.getElementById('components-sub-window').appendChild(list);
    assert.equal(p.app.isTreeEditable(), c.want, c.name);
    // the keys follow: Alt+C in the tree copies only when editable
    p.app.selectComponent(n.Lamp);
    p.w.model.copied = undefined;
    list.tabIndex = 0;
    list.focus();
    list.dispatchEvent(new p.w.KeyboardEvent('keydown', { key: 'c', altKey: true, bubbles: true, cancelable: true }));
    assert.equal(!!p.w.model.copied, c.want, `${c.name}: Alt+C copies`);
  }
});

test('the status bar counts the three selected rows and their descendants, highlighted', async () => {
  const p = await page();
  const n = project(p);
  p.tree.open(n.Hall);
  p.tree.update();
  const count = () => p.$('#statusbar .zm-status-count').text();
  p.w.StatusBar.count();
  assert.equal(count(), '4 - 1');
  p.w.TreeSelection.set([n.Lamp, n.Hall, n.Door]);
  p.w.StatusBar.count();
  assert.equal(count(), '3 - 1', 'Lamp, the group with Door and Bell');
  assert.equal(p.$('#statusbar .zm-status-components').hasClass('zm-status-highlight'), true);
  p.w.TreeSelection.clear();
  p.w.StatusBar.count();
  assert.equal(count(), '4 - 1');
  assert.equal(p.$('#statusbar .zm-status-components').hasClass('zm-status-highlight'), false);
});

test('after an open the title names the program, the version, the users and the file', async () => {
  let project;
  const p = await page({ ops: { loadProject: () => JSON.stringify({ status: 'ok', path: '/home/u/house.zel', name: 'house.zel', project }) } });
  add(p, 'switch', 'Lamp');
  project = JSON.stringify(p.app.snapshot());
  p.app.newProject();
  assert.equal(p.app.openLoggedInNow({ project: { projectPath: '/home/u/house.zel', projectName: 'house.zel' }, user: 'admin' }), true);
  const titles = p.host.invoked('set_window_title').map((i) => i.args.title);
  assert.equal(titles[titles.length - 1],
    'Halvec Manager - v7.4.2 - Connected user: admin - Current user: admin - Current project: /home/u/house.zel');
});

test('a component\'s new icon reaches the interface elements and map components that show it', async () => {
  const p = await page();
  const lamp = add(p, 'switch', 'Lamp');
  const icon = (x, extra = {}) => ({ iconsPanId: 'ZELIcons', srcId: 'ZELIcons', status: 0, position: { x, y: -1122 },
    size: { w: 100, h: 102 }, setSize: { w: 1000, h: 2000 }, color: { R: 255, G: 255, B: 255 }, ...extra });
  lamp.data.setParamVal('icons', [icon(-800), icon(-900, { status: 1 })]);
  const plain = p.app.addUIComponent(lamp);
  const byHand = p.app.addUIComponent(lamp);
  byHand.data.interfacesUIIconsEdited = true;
  const tinted = p.app.addUIComponent(lamp);
  tinted.data.setParamVal('icon', icon(-800, { color: { R: 255, G: 0, B: 0 } }));
  const map = p.app.addMapTo(p.app.addUIComponent(undefined));
  const onMap = p.app.addComponentToMap(lamp, map);
  const changedOnMap = p.app.addComponentToMap(lamp, map);
  changedOnMap.data.iconChanged = true;
  // the new icons, published as the properties panel does
  p.$.publish(`/model/components/${lamp.data.id}/update/parameter`, [lamp.data, 'icons', [icon(-300), icon(-400, { status: 1 })]]);
  p.$.publish(`/view/components/${lamp.data.id}/refresh/parameter`, [lamp.data, 'icons']);
  const x = (node) => node.data.getParamVal('icon').position.x;
  assert.equal(x(plain), -300, 'the element takes the status-0 icon');
  assert.equal(x(byHand), -800, 'an icon edited by hand stays');
  assert.equal(x(tinted), -800, 'a coloured icon stays');
  assert.deepEqual([...onMap.data.icons.map((i) => i.position.x)], [-300, -400], 'a map component takes all the icons');
  assert.equal(onMap.data.icon.position.x, -300, 'and its status-0 icon');
  assert.deepEqual([...changedOnMap.data.icons.map((i) => i.position.x)], [-800, -900], 'a map component whose icons were changed keeps them');
});

test('a renamed component names the interface elements that still show its name; "Extra" is reserved', async () => {
  const p = await page();
  const lamp = add(p, 'switch', 'Lamp');
  const follows = p.app.addUIComponent(lamp);
  const byHand = p.app.addUIComponent(lamp);
  byHand.data.setParamVal('nameChanged', true);
  const other = p.app.addUIComponent(lamp);
  other.data.setParamVal('name', 'Hall lamp');
  const onMap = p.app.addComponentToMap(lamp, p.app.addMapTo(p.app.addUIComponent(undefined)));
  const cases = [
    { name: 'a plain name', to: 'Desk lamp', want: 'Desk lamp' },
    { name: 'the reserved name', to: 'Extra', want: 'Extra ' },
  ];
  for (const c of cases) {
    assert.equal(p.app.renameComponent(lamp, c.to), c.want, c.name);
    assert.equal(lamp.data.getParamVal('name'), c.want, c.name);
    assert.equal(follows.data.getParamVal('name'), c.want, `${c.name}: the element follows`);
    assert.equal(onMap.data.name, c.want, `${c.name}: the map component follows`);
    assert.equal(byHand.data.getParamVal('name'), 'Lamp', `${c.name}: a name changed by hand stays`);
    assert.equal(other.data.getParamVal('name'), 'Hall lamp', `${c.name}: another name stays`);
  }
});

test('while a component list window is open, a click elsewhere selects nothing', async () => {
  const p = await page();
  const lamp = add(p, 'switch', 'Lamp');
  const door = add(p, 'switch', 'Door');
  for (const [id, key] of [['addComponentsList', 'gui/components'], ['addComponentsListTextInput', 'gui/otherfunction']]) {
    p.app.selectComponent(lamp);
    const list = p.w.presenter.getWindow(id);
    assert.notEqual(list.show(lamp, { key }), false, `${id}: the window opens`);
    assert.equal(list.isOpen(), true, id);
    p.app.selectComponent(door);
    assert.equal(p.m.getSelectComponent(), lamp, id);
    list.hide();
    p.app.selectComponent(door);
    assert.equal(p.m.getSelectComponent(), door, id);
  }
});

test('removing a component removes the interface elements and map components showing it, and the icon links to it', async () => {
  const p = await page();
  const lamp = add(p, 'switch', 'Lamp');
  const door = add(p, 'switch', 'Door', undefined, { iconsLinkToComponentUID: lamp.data.UId });
  const keep = p.app.addUIComponent(door);
  const element = p.app.addUIComponent(lamp);
  const map = p.app.addMapTo(p.app.addUIComponent(undefined));
  p.app.addComponentToMap(lamp, map);
  p.app.addComponentToMap(door, map);
  assert.equal(p.app.removeComponent(lamp, true), true);
  assert.equal(element.tParent, undefined, 'the element showing it is gone');
  assert.ok(keep.tParent, 'the element showing another component stays');
  assert.deepEqual([...map.data.components.map((n) => n.data.getReference().data.getParamVal('name'))], ['Door']);
  assert.equal(String(door.data.getParamVal('iconsLinkToComponentUID')), '-1', 'the icon link to it is dropped');
});
