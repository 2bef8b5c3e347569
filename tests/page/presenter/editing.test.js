'use strict';
// Users, the selection history, naming and the mode.
const test = require('node:test');
const assert = require('node:assert/strict');
const { page } = require('./helpers');

test('removing a user removes the users linked to it, also when the links make a loop', async () => {
  const p = await page();
  const admin = p.model.getUserByName('admin');
  const a = p.app.addUser('a', admin);
  const b = p.app.addUser('b', a);
  const c = p.app.addUser('c');
  b.data.linkedUserId = a.data.id;
  c.data.linkedUserId = b.data.id;
  a.data.linkedUserId = c.data.id; // a loop
  p.app.removeUser(a);
  assert.equal(p.model.getUsers().map((u) => u.data.name).join(), 'admin');
  assert.equal(admin.data.childsUsers.length, 0);
  p.window.close();
});

test('selection history: back, back, forward; removed nodes leave both lists; forty at most', async () => {
  const p = await page();
  const m = p.model;
  const nodes = [];
  for (let i = 0; i < 45; i++) {
    const n = m.addComponent(String(20 + i), undefined, undefined, 'group');
    n.data.addParamVal('name', 'n' + i);
    nodes.push(n);
  }
  for (const n of nodes.slice(0, 3)) p.app.selectComponent(n);
  p.app.selectPreviousComponent();
  p.app.selectPreviousComponent();
  p.app.selectNextComponent();
  assert.equal(m.getSelectComponent(), nodes[1]);
  m.removeComponent(nodes[2]);
  assert.equal(p.app.canSelectNextComponent(), false);
  for (const n of nodes) p.app.selectComponent(n);
  p.app.pruneHistory();
  assert.equal(p.app.history.back.length, 40);
  p.window.close();
});

test('names and modes', async () => {
  const p = await page();
  const n = p.model.addComponent('30', undefined, undefined, 'group');
  for (const [given, want] of [['Extra', 'Extra '], ['extra', 'Extra '], ['EXTRA', 'EXTRA'], ['Hall', 'Hall']]) {
    assert.equal(p.app.renameComponent(n, given), want);
    assert.equal(n.data.getParamVal('name'), want);
  }
  for (const [given, want] of [['lite', 'lite'], ['pro', 'pro'], ['x', 'beta'], [undefined, 'beta']]) {
    assert.equal(p.app.setMode(given), want);
    assert.equal(p.prefs.store.mode, want);
    assert.equal(p.$('#statusbar').hasClass('mode-beta'), want === 'beta');
  }
  p.window.close();
});

test('with the server product off every user gets the app account', async () => {
  const p = await page({ prefs: { application: { zel: false } } });
  const u = p.app.addUser({ name: 'u', enablePemu: false });
  p.model.getUserByName('admin').data.enablePemu = false;
  u.data.enablePemu = false;
  p.app.applyZelEnabled();
  assert.equal(p.model.getUsers().map((x) => x.data.enablePemu).join(), 'true,true');
  p.window.close();
});

test('a user selected again for the app account gets the open editor written back first', async () => {
  const p = await page({ prefs: { application: { zel: false } } });
  const admin = p.model.getUserByName('admin');
  p.app.selectUser(admin);
  admin.data.enablePemu = false;
  const order = [];
  const View = p.window.View || (p.window.View = {});
  const before = View.ZM_Editor;
  View.ZM_Editor = { ZM_Editor_to_ZM_UI() { order.push('write-back'); } };
  const select = p.app.selectUser;
  p.app.selectUser = function (node) { order.push('select ' + node.data.name); return select.apply(this, arguments); };
  try {
    p.app.applyZelEnabled();
    assert.deepEqual(order, ['write-back', 'select admin']);
    order.length = 0;
    p.app.applyZelEnabled(); // nothing changed: no write-back, no new selection
    assert.deepEqual(order, []);
  } finally {
    View.ZM_Editor = before;
  }
  p.window.close();
});

test('the start of the views ends in zel:ui-ready also when a step fails', async () => {
  const p = await page();
  let ready = 0;
  p.window.document.addEventListener('zel:ui-ready', () => { ready++; });
  p.app.views = { start() { throw new Error('broken view'); } };
  p.app.startViews();
  assert.equal(ready, 1);
  assert.ok(p.logs.error.some((l) => l.startsWith('Error on presenter init!')));
  assert.equal(p.app.viewReady, true);
  p.window.close();
});

test('each project object takes its topics once while it is in the project: added, loaded, removed, reset', async () => {
  const p = await page();
  const w = p.window;
  const m = p.model;
  const $ = w.jQuery;
  const watched = () => p.app.watchedTopics();
  const has = (kind, data) => watched().includes(kind + ' ' + data.id);
  const node = p.app.addComponent({ type: 'label', name: 'Hall light' });
  assert.ok(has('component', node.data));
  assert.ok(m.getGateways().every((g) => has('gateway', g.data)) && m.getUsers().every((u) => has('user', u.data)));
  // a parameter published on the component's topic reaches it, once
  let calls = 0;
  const set = node.data.setParamVal.bind(node.data);
  node.data.setParamVal = (k, v) => { calls++; return set(k, v); };
  $.publish(w.Topics.of(w.Topics.MODEL_COMPONENT_PARAMETER, node.data.id), [node.data, 'note', 'by topic']);
  assert.equal(node.data.getParamVal('note'), 'by topic');
  assert.equal(calls, 1, 'one subscription per object');
  const gw = p.app.addGateway({ name: 'Line', protocol: 'knx' });
  assert.ok(has('gateway', gw.data));
  p.app.removeGateway(gw);
  p.app.removeComponent(node);
  assert.equal(has('gateway', gw.data) || has('component', node.data), false, 'removed objects drop their topics');
  $.publish(w.Topics.of(w.Topics.MODEL_COMPONENT_PARAMETER, node.data.id), [node.data, 'note', 'late']);
  assert.equal(node.data.getParamVal('note'), 'by topic');
  p.app.newProject();
  const fresh = watched();
  assert.ok(fresh.length > 0 && fresh.every((k) => {
    const [kind, id] = k.split(' ');
    if (kind === 'component') { let found = false; m.walkComponents((n) => { if (n.data.id === id) found = true; }); return found; }
    const list = kind === 'gateway' ? m.getGateways() : m.getUsers();
    return list.some((n) => n.data.id === id);
  }), 'after a new project only its own objects are subscribed');
  w.close();
});
