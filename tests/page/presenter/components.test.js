'use strict';
// Adding, removing, pasting and importing components; gateways.
const test = require('node:test');
const assert = require('node:assert/strict');
const { page } = require('./helpers');

test('a new component goes beside a closed group, inside an open one, at the root with nothing selected', async (t) => {
  const cases = [
    { name: 'nothing selected', select: null, open: false, parent: 'root' },
    { name: 'a closed group', select: 'group', open: false, parent: 'root' },
    { name: 'an open group', select: 'group', open: true, parent: 'group' },
    { name: 'a component inside the group', select: 'child', open: false, parent: 'group' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const p = await page();
      const group = p.app.addComponent({ type: 'group', name: 'G' });
      const child = p.app.addComponent({ type: 'switch' }, group);
      p.app.views = { isGroupOpen: () => c.open };
      if (c.select) p.app.selectComponent(c.select === 'group' ? group : child);
      const n = p.app.addComponent('switch');
      assert.ok(n);
      assert.equal(n.tParent, c.parent === 'root' ? p.model.getComponentsRoot() : group);
      assert.equal(p.app.getComponentsByType('switch').length, 2);
      p.window.close();
    });
  }
});

test('a type that cannot be built adds nothing', async () => {
  const p = await page();
  const before = p.componentNames().length;
  for (const spec of ['broken', 'no-such-type', {}, undefined]) assert.equal(p.app.addComponent(spec), undefined);
  assert.equal(p.componentNames().length, before);
  assert.equal(p.app.getComponentsByType('broken').length, 0);
  p.window.close();
});

test('removing a group removes its descendants and their type-list entries; built-ins stay', async () => {
  const p = await page();
  const g = p.app.addComponent({ type: 'group', name: 'G' });
  const inner = p.app.addComponent({ type: 'group', name: 'Inner' }, g);
  p.app.addComponent({ type: 'switch' }, inner);
  p.app.addComponent({ type: 'switch' }, g);
  const kept = p.app.addComponent({ type: 'switch' });
  p.app.selectComponent(inner);
  assert.equal(p.app.removeComponent(g), true);
  assert.equal(p.app.getComponentsByType('switch').length, 1);
  assert.equal(p.app.getComponentsByType('switch')[0], kept);
  assert.equal(p.app.getComponentsByType('group').filter((n) => n.data.getParamVal('special') === undefined).length, 0);
  assert.equal(p.model.getSelectComponent(), undefined);
  assert.equal(p.app.removeComponent(p.model.getComponentByUid('zel-extra')), false);
  assert.ok(p.logs.log.some((l) => l === 'Can not remove group'));
  p.window.close();
});

test('removing a group leaves the model once and asks the tree to redraw once', async () => {
  const p = await page();
  const g = p.app.addComponent({ type: 'group', name: 'G' });
  const inner = p.app.addComponent({ type: 'group', name: 'Inner' }, g);
  for (let i = 0; i < 5; i++) p.app.addComponent({ type: 'switch' }, i % 2 ? g : inner);
  const topics = [];
  p.app.viewReady = true;
  p.app.env.publish = (topic) => topics.push(topic);
  let removals = 0;
  const remove = p.model.removeComponent;
  p.model.removeComponent = function (n) { removals++; return remove.call(this, n); };
  assert.equal(p.app.removeComponent(g), true);
  assert.equal(removals, 1);
  assert.deepEqual(topics, [p.window.Topics.VIEW_COMPONENTS_DEPENDENCIES]);
  assert.equal(p.app.getComponentsByType('switch').length, 0);
  p.window.close();
});

test('a default week timer removed with its group hands the role to one outside the group', async () => {
  const p = await page();
  const g = p.app.addComponent({ type: 'group', name: 'G' });
  const timer = (parent, isDefault) => {
    const n = p.app.addComponent({ type: 'switch' }, parent);
    p.app.leaveTypeLists(n);
    n.data.setType('weektimer');
    p.app.enterTypeLists(n);
    n.data.setParamVal('gui/default', isDefault);
    return n;
  };
  timer(g, true);
  timer(g, false);
  const outside = timer(undefined, false);
  assert.equal(p.app.removeComponent(g), true);
  assert.equal(outside.data.getParamVal('gui/default'), true);
  const left = p.app.getComponentsByType('weektimer');
  assert.equal(left.length, 1);
  assert.equal(left[0], outside);
  p.window.close();
});

test('paste: links inside the copy follow it, a link outside keeps its target, an unknown gateway name makes a virtual one', async () => {
  const p = await page();
  const outside = p.app.addComponent({ type: 'switch', name: 'Outside' });
  const g = p.app.addComponent({ type: 'group', name: 'Room' });
  const a = p.app.addComponent({ type: 'switch', name: 'A' }, g);
  const b = p.app.addComponent({ type: 'switch', name: 'B' }, g);
  a.data.addParamVal('gui/switch', String(b.data.UId));
  a.data.addParamVal('gui/switch_uuid', b.data.UUID);
  b.data.addParamVal('gui/other', String(outside.data.UId));
  b.data.addParamVal('gui/other_uuid', outside.data.UUID);
  p.app.copyComponent(g);
  const tree = p.app.getCopiedComponentTree();
  tree.children[0].node.gatewayname = 'Garden';
  tree.children[1].node.type = 'no-such-type';
  const [copy] = p.app.importComponentTrees([tree]);
  assert.ok(copy && copy !== g);
  assert.equal(copy.children.length, 1, 'a type the program does not embed is not added');
  const a2 = copy.children[0];
  assert.notEqual(a2.data.UId, a.data.UId);
  assert.equal(a2.data.getParamVal('gui/switch'), String(b.data.UId), 'the link target was not copied, so it stays');
  assert.equal(a2.data.getParamVal('gateway').data.getName(), 'Garden');
  assert.equal(a2.data.getParamVal('gateway').data.getProtocol(), 'ghost');

  // both ends copied: the copy of A points at the copy of B
  p.app.copyComponent(g);
  const [copy2] = p.app.importComponentTrees([p.app.getCopiedComponentTree()]);
  const [a3, b3] = copy2.children;
  assert.equal(a3.data.getParamVal('gui/switch'), String(b3.data.UId));
  assert.equal(a3.data.getParamVal('gui/switch_uuid'), b3.data.UUID);
  assert.equal(b3.data.getParamVal('gui/other'), String(outside.data.UId));
  assert.equal(b3.data.getParamVal('gui/other_uuid'), outside.data.UUID);
  p.window.close();
});

test('gateways: the initialisation declares the defaults, built-ins stay, removal moves components to the virtual one', async () => {
  const p = await page();
  const gw = p.app.addGateway({ name: 'Bus', protocol: 'knx', 'knx/TCP_port': '3672', 'not/declared': 1 });
  assert.equal(gw.data.getName(), 'Bus');
  assert.equal(gw.data.getParamVal('knx/TCP_port'), '3672');
  assert.equal(gw.data.getParamVal('not/declared'), undefined);
  const sw = p.app.addComponent({ type: 'switch', gateway: gw.data.UId });
  assert.equal(sw.data.getParamVal('gateway'), gw);
  assert.equal(p.app.removeGateway(p.model.getGatewayByUid('zel-ghost')), false);
  assert.equal(p.app.removeGateway(gw), true);
  assert.equal(sw.data.getParamVal('gateway').data.getProtocol(), 'ghost');
  assert.equal(p.app.getSelectGateway().data.getProtocol(), 'ghost');
  p.window.close();
});
