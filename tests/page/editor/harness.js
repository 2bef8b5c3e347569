'use strict';
// The real model, topics, presenter and interface editor scripts in one script context, with a
// fixed clock and seeded ids, eight components (one without icons, a scenario, a group with a drop
// list), a classic and a map user, and timers the test turns by hand.
const vm = require('node:vm');
const fs = require('node:fs');
const path = require('node:path');
const { load, plain, plainIn, newProject } = require('../model/harness');

const DIST = path.resolve(__dirname, '../../../dist');
const SCRIPTS = ['js/Presenter/Topics.js', 'js/Presenter/PubSub.js', 'js/Presenter/UserInterface.js', 'js/Presenter/Presenter.js',
  'js/View/ZM_UI/UIHistory.js', 'js/View/ZM_UI/UIInit.js', 'js/View/ZM_UI/UIComponents.js', 'js/View/ZM_UI/UIEditor.js'];

// Timers run only when the test says so.
function manualTimers() {
  let next = 1;
  const queue = new Map();
  return {
    setTimeout: (fn) => { const id = next++; queue.set(id, fn); return id; },
    clearTimeout: (id) => { queue.delete(id); },
    run() { for (const [id, fn] of [...queue]) { queue.delete(id); fn(); } },
    pending: () => queue.size,
  };
}

function setup({ prefs = {}, storage } = {}) {
  const ctx = load();
  for (const f of SCRIPTS) vm.runInContext(fs.readFileSync(path.join(DIST, f), 'utf8'), ctx, { filename: f });
  const m = newProject(ctx, { types: ['switch', 'dimmer', 'label', 'scenario', 'combo'] });
  ctx.PubSub.install({ $: () => ctx.$ });
  const store = {};
  const app = new ctx.Presenter({
    model: m,
    publish: (t, args) => ctx.$.publish(t, args),
    preferences: { getParameter: (k) => store[k], setParameter: (k, v) => { store[k] = v; },
      getInterfacePreference: (k) => store[k], setInterfacePreferences: (k, v) => { store[k] = v; } },
  });
  const icon = (x) => ({ srcId: 'ZELIcons', iconsPanId: 'ZELIcons', status: 0, position: { x: -100 * x, y: 0 }, size: { h: 102, w: 100 } });
  const comps = {};
  const spec = [['Lamp', 'switch'], ['Dimmer', 'dimmer'], ['Fan', 'switch'], ['Door', 'switch'], ['Evening', 'scenario'],
    ['Heater', 'switch'], ['Pump', 'switch'], ['Note', 'label']];
  spec.forEach(([name, type], i) => {
    const n = m.addComponent(100 + i, undefined, undefined, type);
    n.data.setParamVal('name', name);
    if (name !== 'Note') n.data.setParamVal('icons', plainIn(ctx, [icon(i)]));
    comps[name] = n;
  });
  const group = m.addComponent(120, undefined, undefined, 'group');
  group.data.setParamVal('name', 'Ground');
  comps.Ground = group;
  const map = m.addUser('maps', undefined, {});
  map.data.userInterfaceStyle = 'map';
  const classic = m.addUser('classic', undefined, {});
  classic.data.userInterfaceStyle = 'classic';
  const timers = manualTimers();
  const alerts = [];
  const warnings = [];
  const clipboard = {};
  const files = new Map();
  const desk = {
    saveAnswer: '', openAnswer: '',
    getSaveFileName() { return Promise.resolve(desk.saveAnswer); },
    getOpenFileName() { return Promise.resolve(desk.openAnswer); },
    writeFileAbsolute(p, t) { files.set(p, t); return true; },
    readAbsoluteFile(p) { return files.get(p) || ''; },
  };
  const session = storage || { data: {}, getItem(k) { return this.data[k] ?? null; }, setItem(k, v) { this.data[k] = String(v); } };
  let selected = [];
  // the editor of the selected user, as the tab builds it
  const editor = (user) => {
    app.selectUser(user);
    const e = new ctx.Editor(plainIn(ctx, {}));
    return e;
  };
  ctx.Editor = function (extra) {
    const env = Object.assign({
      model: () => m, app, user: m.getSelectUser(), translate: (t) => t, prefs: (k) => prefs[k], storage: session,
      iconAt: (set, x, y) => ctx.Icon.fromSet(m.ResourcesManager.getSpriteById(set).params, x, y),
      alert: (t) => alerts.push(t), warn: (t) => warnings.push(t), desk, projectsDir: () => '/home/u/projects', clipboard,
      setTimeout: timers.setTimeout, clearTimeout: timers.clearTimeout, activeTab: () => 4,
      selectedNodes: () => selected,
    }, extra);
    const e = new ctx.InterfaceEditor(env);
    const conv = ctx.UIInit.toEditor({ model: m, user: env.user, prefs: env.prefs }, m.getUIComponentsRoot());
    e.failed = conv.failed;
    e.build(conv.structure, true);
    e.historyInit();
    return e;
  };
  return { ctx, m, app, comps, map, classic, timers, alerts, warnings, clipboard, files, desk, session, editor,
    select: (nodes) => { selected = nodes; }, plain, plainIn };
}

module.exports = { setup, manualTimers, plain, plainIn };
