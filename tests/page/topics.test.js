'use strict';
// The topic handlers against the real project model.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makePage, DIST, JQUERY } = require('./harness');

const JQUERY_UI = path.join(__dirname, '..', '..', 'node_modules', 'jquery-ui', 'dist', 'jquery-ui.js');
const MODEL_ORDER = fs.readFileSync(path.join(DIST, 'js/Model/LOAD_ORDER.txt'), 'utf8')
  .split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
const SCRIPTS = [JQUERY, 'js/utils.js', 'js/classes/ZelDeskShim.js', 'js/classes/Server.js', JQUERY_UI,
  'js/jquery/jquery-methods-1.0.0.js', 'js/page-utilities.js', ...MODEL_ORDER.map((f) => `js/Model/${f}`),
  'js/Presenter/Topics.js', 'js/Presenter/PubSub.js', 'js/Presenter/EventManager.js'];
const TABS = `<div id="tabs"><ul>
  <li><a href="#myinterface">Interface</a></li><li><a href="#mycomponents">Components</a></li>
  <li><a href="#mygateways">Gateways</a></li></ul>
  <div id="myinterface"><div id="interface-maps"></div></div><div id="mycomponents"></div><div id="mygateways"></div></div>`;

// prefs: the preference values the preferences manager would hold.
function page(prefs = {}) {
  const p = makePage(SCRIPTS, { html: `<!DOCTYPE html><html><head></head><body>${TABS}</body></html>` });
  const w = p.window;
  w.eval('window.QT = new Server(); Model.install(window, {}); window._D = function (t) { return "[" + t + "]"; };');
  w.__prefs = { getParameter: (k) => prefs[k], getApplicationPreference: (k) => (prefs.application || {})[k] };
  w.eval('window.__events = new EventManager({ preferences: function () { return window.__prefs; } });');
  p.m = w.model.instance;
  p.publish = (topic, args) => w.jQuery.publish(topic, args);
  p.T = w.Topics;
  return p;
}

test('model topics change the project objects they name', () => {
  const p = page();
  const { m, T } = p;
  const w = p.window;
  const checked = [];
  w.PubSub.Targets.requiredFields = (node) => checked.push(node.data.id);
  const alerts = [];
  w.alert = (text) => alerts.push(text);
  const gw = m.addGateway();
  gw.data.addParamVal('knx/ip', '');
  const rel = m.addRelation();
  const user = m.addUser('bob');
  for (const [kind, node] of [['gateway', gw], ['relation', rel], ['user', user]]) w.PubSub.subscribeObject(kind, node.data.id);
  const cases = [
    { name: 'gateway name', topic: T.MODEL_GATEWAY_NAME, node: gw, args: ['KNX <1>'], read: () => gw.data.getName(), want: 'KNX <1>' },
    { name: 'gateway protocol', topic: T.MODEL_GATEWAY_PROTOCOL, node: gw, args: ['knx'], read: () => gw.data.getProtocol(), want: 'knx' },
    { name: 'declared gateway parameter', topic: T.MODEL_GATEWAY_PARAMETER, node: gw, args: ['knx/ip', '127.0.0.1'],
      read: () => gw.data.getParamVal('knx/ip'), want: '127.0.0.1' },
    { name: 'undeclared gateway parameter is dropped', topic: T.MODEL_GATEWAY_PARAMETER, node: gw, args: ['other', 'x'],
      read: () => gw.data.getParamVal('other'), want: undefined },
    { name: 'relation field', topic: T.MODEL_RELATION_PARAMETER, node: rel, args: ['checkTime', 5],
      read: () => rel.data.getParamVal('checkTime'), want: 5 },
    { name: 'user field', topic: T.MODEL_USER_PARAMETER, node: user, args: ['description', 'Night shift'],
      read: () => user.data.getParamVal('description'), want: 'Night shift' },
    { name: 'a user field that cannot be set shows its key', topic: T.MODEL_USER_PARAMETER, node: user,
      args: ['__proto__', { polluted: 1 }], read: () => [alerts.slice(), {}.polluted], want: [['__proto__'], undefined] },
  ];
  for (const c of cases) {
    p.publish(T.of(c.topic, c.node.data.id), [c.node, ...c.args]);
    assert.deepEqual(c.read(), c.want, c.name);
  }
  assert.deepEqual(checked, [gw.data.id, gw.data.id, gw.data.id, gw.data.id], 'every gateway change re-checks its fields');
  w.PubSub.unsubscribeObject('gateway', gw.data.id);
  p.publish(T.of(T.MODEL_GATEWAY_NAME, gw.data.id), [gw, 'after']);
  assert.equal(gw.data.getName(), 'KNX <1>', 'a removed object hears nothing');
});

test('component parameters: no name logs and stops, icons reach the links, views refresh their references', () => {
  const p = page();
  const { m, T } = p;
  const w = p.window;
  m.m_bLoading = true;
  const node = m.addComponent(11, undefined, undefined, 'switch');
  m.m_bLoading = false;
  const id = node.data.id;
  w.PubSub.subscribeObject('component', id);
  const seen = [];
  w.PubSub.Targets.iconLinks = (n) => seen.push(['links', n === node]);
  w.PubSub.Targets.references = (n, icon) => seen.push(['references', icon.srcId]);
  w.PubSub.Targets.componentPanel = () => false;
  p.publish(T.of(T.MODEL_COMPONENT_PARAMETER, id), [node, '', 'x']);
  assert.ok(p.logs.log.includes('Component parameter without name'));
  const icons = [{ srcId: 'a', status: 1 }, { srcId: 'b', status: 0 }, { srcId: 'c', status: 0 }];
  p.publish(T.of(T.MODEL_COMPONENT_PARAMETER, id), [node, 'icons', icons]);
  assert.deepEqual(node.data.getParamVal('icons'), icons);
  const cases = [
    { name: 'values refresh the references with the first status-0 icon', key: 'values', icons, want: [['references', 'b']] },
    { name: 'without a status-0 icon the first one stands', key: 'values', icons: [{ srcId: 'z', status: 2 }, { srcId: 'y', status: 3 }],
      want: [['references', 'z']] },
    { name: 'a component without icons changes no reference', key: 'values', icons: [], want: [] },
    { name: 'icons that could not be drawn publish nothing', key: 'icons', icons, want: [] },
  ];
  assert.deepEqual(seen, [['links', true]]);
  for (const c of cases) {
    seen.length = 0;
    node.data.setParamVal('icons', c.icons);
    p.publish(T.of(T.VIEW_COMPONENT_PARAMETER, id), [node, c.key]);
    assert.deepEqual(seen, c.want, c.name);
  }
  const knx = [];
  w.jQuery.subscribe(T.VIEW_KNX_ADDRESS, () => knx.push(1));
  p.publish(T.of(T.VIEW_COMPONENT_PARAMETER, id), [node, 'knx/white/feedback-address']);
  assert.deepEqual(knx, [1]);
});

test('the connected user\'s permissions rule the main tabs; the title names users and project', () => {
  const p = page({ application: { name: 'Halvec Manager', version: '7.4.2' }, connectedUser: 'bob', currentUser: 'kitchen' });
  const { m, T } = p;
  const w = p.window;
  w.jQuery('#tabs').tabs();
  const admin = m.addUser('admin');
  const bob = m.addUser('bob');
  for (const k of ['10', '11', '12', '13']) admin.data.addPermission(k, true);
  for (const k of ['11', '12']) bob.data.addPermission(k, true);
  const state = () => ({
    disabled: w.jQuery('#tabs').tabs('option', 'disabled'),
    hidden: ['#mygateways', '#mycomponents', '#interface-maps'].filter((s) => w.jQuery(s).css('display') === 'none'),
  });
  const cases = [
    { name: 'without 10 the gateways tab is disabled and its panel hidden', user: bob, want: { disabled: [2], hidden: ['#mygateways', '#interface-maps'] } },
    { name: 'the admin sees every tab', user: admin, want: { disabled: false, hidden: [] } },
    { name: 'nobody logged in: every tab', user: undefined, want: { disabled: false, hidden: [] } },
  ];
  for (const c of cases) {
    w.model.connectedUser = c.user;
    p.publish(T.VIEW_APPLICATION_PARAMETER, 'connectedUser');
    const got = state();
    const disabled = Array.isArray(got.disabled) || (got.disabled && got.disabled.length !== undefined) ? [...got.disabled] : got.disabled;
    assert.deepEqual({ disabled: disabled && disabled.length ? disabled : false, hidden: [...got.hidden] }, c.want, c.name);
  }
  const titles = () => p.host.invoked('set_window_title').map((i) => i.args.title);
  assert.equal(titles().at(-1), 'Halvec Manager - v7.4.2 - [Connected user: ]bob - [Current user: ]kitchen - [Current project: ]n.d.');
  m.path = '/home/u/house.zel';
  p.publish(T.VIEW_APPLICATION_PARAMETER, 'currentProject');
  assert.equal(titles().at(-1), 'Halvec Manager - v7.4.2 - [Connected user: ]bob - [Current user: ]kitchen - [Current project: ]/home/u/house.zel');
  const before = titles().length;
  p.publish(T.VIEW_APPLICATION_PARAMETER, 'theme');
  assert.equal(titles().length, before, 'other keys leave the title');
});

test('a fresh page titles every missing name n.d.', () => {
  const p = page();
  p.publish(p.T.VIEW_APPLICATION_PARAMETER, 'application');
  assert.deepEqual(p.host.invoked('set_window_title').map((i) => i.args.title),
    ['n.d. - vn.d. - [Connected user: ]n.d. - [Current user: ]n.d. - [Current project: ]n.d.']);
});

test('panel resize topics: a free panel takes the tabs\' height less its offset; a layout\'s panel is left to fill its layout panel', () => {
  const p = makePage(SCRIPTS, { html: `<!DOCTYPE html><html><head></head><body><div id="tabs">
    <div id="myinterface"></div>
    <div class="w2ui-panel-content"><div id="mycomponents" style="height: 917px"></div></div>
    <div class="w2ui-panel-content"><ul id="mygateways" style="height: 862px"></ul></div></div></body></html>` });
  const w = p.window;
  w.eval('window.QT = new Server(); Model.install(window, {});');
  w.eval('window.__events = new EventManager({ preferences: function () { return { getParameter: function () {}, getApplicationPreference: function () {} }; } });');
  const resized = [];
  w.PubSub.Targets.layoutResize = (sel) => resized.push(sel);
  w.jQuery('#tabs').height(800);
  for (const t of ['VIEW_INTERFACE_RESIZE', 'VIEW_COMPONENTS_RESIZE', 'VIEW_GATEWAYS_RESIZE']) w.jQuery.publish(w.Topics[t]);
  assert.equal(w.jQuery('#myinterface').height(), 755);
  assert.equal(w.document.getElementById('mycomponents').style.height, '', 'no fixed height over the layout panel');
  assert.equal(w.document.getElementById('mygateways').style.height, '');
  assert.deepEqual(resized, ['#myinterface', '#mycomponents', '#mygateways']);
});

test('an object\'s topics: heard once per subscription, before the topic\'s own handlers, and not after leaving', () => {
  const p = page();
  const { m, T } = p;
  const w = p.window;
  const a = m.addGateway(), b = m.addGateway();
  const heard = [];
  w.jQuery.subscribe(T.of(T.MODEL_GATEWAY_NAME, a.data.id), (e, gw, name) => heard.push(['own', gw.data.getName(), name]));
  const name = (gw, text) => p.publish(T.of(T.MODEL_GATEWAY_NAME, gw.data.id), [gw, text]);
  name(a, 'before');
  assert.equal(a.data.getName(), undefined, 'not subscribed yet');
  const rows = w.PubSub.subscribeObject('gateway', a.data.id);
  w.PubSub.subscribeObject('gateway', b.data.id);
  name(a, 'A');
  assert.deepEqual(heard, [['own', undefined, 'before'], ['own', 'A', 'A']], 'the object\'s handler runs first');
  name(b, 'B');
  assert.equal(b.data.getName(), 'B');
  // a topic that only begins or ends like the object's is not its
  p.publish(T.MODEL_GATEWAY_NAME[0] + a.data.id + '/x' + T.MODEL_GATEWAY_NAME[1], [a, 'other']);
  p.publish(T.MODEL_GATEWAY_NAME[0] + T.MODEL_GATEWAY_NAME[1], [a, 'other']);
  assert.equal(a.data.getName(), 'A');
  w.PubSub.unsubscribeRows(rows);
  name(a, 'gone');
  assert.equal(a.data.getName(), 'A', 'a removed object hears nothing');
  name(b, 'B2');
  assert.equal(b.data.getName(), 'B2', 'the other still hears');
  assert.throws(() => w.PubSub.subscribeObject('planet', 'x'), /unknown object kind/);
  // emptying the channel drops the objects' topics as it drops every other
  w.jQuery.unsubscribe();
  name(b, 'B3');
  assert.equal(b.data.getName(), 'B2');
});
