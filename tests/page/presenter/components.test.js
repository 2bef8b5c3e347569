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
      p.app.views = { isGroupOpen: () => c.open, selectComponent() {}, toolbar() {}, multiSelection: () => [] };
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

test('addComponent fills the component at a path or a given node instead of adding one', async (t) => {
  const names = (list) => JSON.parse(JSON.stringify(list.map((n) => n.data.getParamVal('name'))));
  const cases = [
    { name: 'a path names the component to fill afresh', path: ['Hall', 'Lamp'],
      params: { type: 'switch', name: 'Lamp', 'knx/write-address': '1/1/1' },
      want: { same: true, type: 'switch', 'knx/write-address': '1/1/1', tags: '', 'gui/mode': 'toggle' } },
    { name: 'a path that names nothing adds a component', path: ['Hall', 'Nothing'], params: { type: 'switch', name: 'New' },
      want: { same: false, type: 'switch' } },
    { name: 'an old node takes another type afresh', old: true, params: { type: 'info-color', name: 'Lamp' },
      want: { same: true, type: 'info-color', class: 'ComponentInfoColor', 'gui/mode': undefined, tags: '', 'gui/readonly': true } },
    { name: 'preserve keeps the old values under the given ones', old: true, preserve: true,
      params: { type: 'info-color', 'gui/readonly': false },
      want: { same: true, type: 'info-color', 'gui/mode': 'pulse', tags: 'kept', 'gui/readonly': false, name: 'Lamp' } },
    { name: 'preserve without an old node is a plain add', preserve: true, params: { type: 'switch', name: 'Other' },
      want: { same: false, type: 'switch', tags: '' } },
    { name: 'a type that cannot be built leaves the old node as it was', old: true, params: { type: 'lock' }, want: { none: true } },
    { name: 'a type not embedded leaves the old node as it was', old: true, params: { type: 'no-such-type' }, want: { none: true } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const p = await page();
      const hall = p.app.addComponent({ type: 'group', name: 'Hall' });
      const lamp = p.app.addComponent({ type: 'switch', name: 'Lamp', tags: 'kept', 'gui/mode': 'pulse' }, hall);
      const other = p.app.addComponent({ type: 'switch', name: 'Second' }, hall);
      lamp.data.addParamVal('customData', 'stale');
      const before = JSON.stringify(lamp.data.encodeJSON());
      const count = p.componentNames().length;
      const uid = lamp.data.UId, uuid = lamp.data.UUID;
      const n = p.app.addComponent(c.params, hall, false, c.path, undefined, c.preserve, c.old ? lamp : undefined);
      if (c.want.none) {
        assert.equal(n, undefined);
        assert.equal(JSON.stringify(lamp.data.encodeJSON()), before, 'the record');
        assert.equal(Object.getPrototypeOf(lamp.data), p.window.ComponentSwitch.prototype);
        assert.deepEqual(names(p.app.getComponentsByType('switch')), ['Lamp', 'Second'], 'the type list in its order');
        assert.equal(typeof lamp.data.initGateway, 'function', 'the hooks of its type');
        return;
      }
      assert.ok(n);
      assert.equal(n === lamp, c.want.same);
      assert.equal(p.componentNames().length, count + (c.want.same ? 0 : 1));
      assert.equal(n.data.getType(), c.want.type);
      if (c.want.same) {
        assert.deepEqual([n.tParent, n.data.UId, n.data.UUID], [hall, uid, uuid], 'place and ids stay');
        assert.notEqual(n.data.getParamVal('customData'), 'stale');
        assert.equal(p.model.getComponentByUUID(uuid), n);
      }
      if (c.want.class) {
        assert.equal(Object.getPrototypeOf(n.data), p.window[c.want.class].prototype);
        assert.equal(n.data.initGateway, undefined, 'the old type\'s hooks are gone');
        assert.deepEqual(names(p.app.getComponentsByType('switch')), ['Second']);
        assert.deepEqual(names(p.app.getComponentsByType('info-color')), [n.data.getParamVal('name')]);
      }
      for (const [k, v] of Object.entries(c.want)) {
        if (['same', 'type', 'class'].includes(k)) continue;
        assert.equal(n.data.getParamVal(k), v, k);
      }
      void other;
      p.window.close();
    });
  }
});

test('device keys: components on an "only" gateway are found by their key while they are in the project', async () => {
  const p = await page();
  const only = p.model.addGateway();
  only.data.setProtocol('only');
  const ids = { 'only/channel-id': '2', 'only/device-id': '101', 'only/mit-id': '0x1a', 'only/command-id': '5' };
  const device = { channelId: '2', type: 'switch', deviceId: '101', mitId: 0x1a, commandId: '5' };
  const reg = p.model.onlyRegistry;
  const n = p.app.addComponent(Object.assign({ type: 'switch', gateway: only }, ids));
  assert.equal(reg.findDevice(device), n);
  const ghost = p.app.addComponent(Object.assign({ type: 'switch', gateway: 'zel-ghost' }, ids, { 'only/device-id': '102' }));
  assert.equal(reg.findDevice(Object.assign({}, device, { deviceId: '102' })), undefined, 'not on an "only" gateway');
  const group = p.app.addComponent(Object.assign({ type: 'group', gateway: only }, ids, { 'only/device-id': '103' }));
  assert.equal(reg.findDevice(Object.assign({}, device, { type: 'group', deviceId: '103' })), undefined, 'groups are not registered');
  // a refill under other ids moves the key
  p.app.addComponent(Object.assign({ type: 'switch', gateway: only }, ids, { 'only/command-id': '6' }), undefined, false, undefined, undefined, false, n);
  assert.equal(reg.findDevice(device), undefined);
  assert.equal(reg.findDevice(Object.assign({}, device, { commandId: '6' })), n);
  // a given key
  const k = p.app.addComponent({ type: 'switch', gateway: only }, undefined, false, undefined, 'given-key');
  assert.equal(reg.find('given-key'), k);
  p.app.removeComponent(n);
  p.app.removeComponent(k);
  assert.equal(reg.findDevice(Object.assign({}, device, { commandId: '6' })), undefined, 'removed: unregistered');
  assert.equal(reg.find('given-key'), undefined);
  void ghost; void group;
  p.window.close();
});
