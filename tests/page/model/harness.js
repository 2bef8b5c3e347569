'use strict';
// Loads the page's model scripts, in their load order, into a fresh script context with a
// fixed clock, a seeded random source, a small publish/subscribe stand-in and a fake desktop object.
const vm = require('node:vm');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '../../..');
const MODEL_DIR = path.join(ROOT, 'dist/js/Model');

function loadOrder() {
  return fs.readFileSync(path.join(MODEL_DIR, 'LOAD_ORDER.txt'), 'utf8')
    .split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
}

// Seeded bytes (mulberry32), so ids repeat from run to run.
function seededRandom(seed) {
  let a = seed >>> 0;
  return (bytes) => {
    for (let i = 0; i < bytes.length; i++) {
      a = (a + 0x6d2b79f5) >>> 0;
      let t = a;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      bytes[i] = ((t ^ (t >>> 14)) >>> 0) & 0xff;
    }
    return bytes;
  };
}

// The page's publish/subscribe as far as the model uses it: handlers get an event object, then the data.
function pubSub() {
  const topics = new Map();
  const published = [];
  let families = [];
  // A family's handler runs times(id) times for a topic made of its `before`, an id and its `after`.
  const familyHandlers = (topic) => {
    const out = [];
    for (const f of families) {
      const end = topic.length - f.after.length;
      if (end <= f.before.length || !topic.startsWith(f.before) || !topic.endsWith(f.after)) continue;
      for (let n = f.times(topic.slice(f.before.length, end)); n > 0; n--) out.push(f.handler);
    }
    return out;
  };
  return {
    published,
    subscribeFamily(before, after, handler, times) { families.push({ before, after, handler, times }); },
    unsubscribeFamily(handler) { families = families.filter((f) => f.handler !== handler); },
    subscribe(topic, fn) {
      if (!topics.has(topic)) topics.set(topic, []);
      topics.get(topic).push(fn);
    },
    unsubscribe(topic, fn) {
      if (!topics.has(topic)) return;
      if (!fn) topics.delete(topic);
      else topics.set(topic, topics.get(topic).filter((f) => f !== fn));
    },
    publish(topic, data) {
      published.push({ topic, data });
      const args = data === undefined || data === null ? [] : (Array.isArray(data) ? data : [data]);
      for (const fn of [...familyHandlers(topic), ...(topics.get(topic) || [])]) fn({ type: topic }, ...args);
    },
  };
}

// A desktop object over an in-memory file system: just the calls the save makes, recorded.
function fakeDesk(files = {}) {
  const fsMap = new Map(Object.entries(files));
  const calls = [];
  return {
    files: fsMap,
    calls,
    applicationPath() { return '/app'; },
    getStoragePath() { return '/store'; },
    fileCopyAbsolute(from, to) {
      calls.push(['fileCopyAbsolute', from, to]);
      if (!fsMap.has(from)) return 'Source not found';
      fsMap.set(to, fsMap.get(from));
      return to;
    },
    fileList(dir) {
      calls.push(['fileList', dir]);
      const prefix = dir.endsWith('/') ? dir : dir + '/';
      const names = [...fsMap.keys()].filter((p) => p.startsWith(prefix) && !p.slice(prefix.length).includes('/'))
        .map((p) => p.slice(prefix.length)).sort();
      return JSON.stringify(names.map((name) => ({ name, size: String(fsMap.get(prefix + name)).length, isDir: false })));
    },
    deleteAbsoluteFile(p) {
      calls.push(['deleteAbsoluteFile', p]);
      fsMap.delete(p);
      return true;
    },
  };
}

const FIXED_TIME = Date.UTC(2026, 0, 2, 3, 4, 5, 678);

function load({ seed = 1, time = FIXED_TIME, pubsub = true } = {}) {
  const logs = [];
  const quiet = {
    log: (...a) => logs.push(['log', a.join(' ')]),
    warn: (...a) => logs.push(['warn', a.join(' ')]),
    error: (...a) => logs.push(['error', a.join(' ')]),
    info: (...a) => logs.push(['info', a.join(' ')]),
    debug: () => {},
  };
  const ctx = { console: quiet, crypto: globalThis.crypto };
  ctx.window = ctx;
  if (pubsub) ctx.$ = pubSub();
  vm.createContext(ctx);
  for (const file of loadOrder()) {
    const src = fs.readFileSync(path.join(MODEL_DIR, file), 'utf8');
    vm.runInContext(src, ctx, { filename: file });
  }
  let now = time;
  ctx.ZelIds.setClock(() => now);
  ctx.ZelIds.setRandom(seededRandom(seed));
  ctx.setTime = (t) => { now = t; };
  ctx.logs = logs;
  return ctx;
}

// Values from the script context as plain values of this one (deepStrictEqual compares prototypes).
function plain(v) { return v === undefined ? undefined : JSON.parse(JSON.stringify(v)); }

// A skin with one icon set and the two icons users take.
const SKIN = {
  HasPemu: true,
  Preferences: { defaultUserStyle: 'classic', defaultIconsPan: 'ZELIcons' },
  IconsPan: [{ id: 'ZELIcons', name: 'ZELIcons', label: 'ZEL', setType: 'default', src: './assets/icons/halvec/zel-icons.png',
    srcSelected: './assets/icons/halvec/selected_zel-icons.png', imgWidth: 2000, imgHeight: 2040, iconsWidth: 100, iconsHeight: 102 }],
  ComponentsInfo: {
    Logout: { defaultIcons: [{ status: 0, position: { x: 1, y: 14 } }] },
    Home: { defaultIcons: [{ status: 0, position: { x: 9, y: 16 } }] },
  },
};

// A model as a new project has it: skin sets, the admin, the built-in gateways and components.
function newProject(ctx, { types = [], skin = SKIN, hooks = {} } = {}) {
  const m = new ctx.Model({ version: '7.4.2', skin: plainIn(ctx, skin), componentTypes: types });
  ctx.model = { instance: m };
  for (const set of skin.IconsPan) m.ResourcesManager.addSprite(Object.assign({ type: 'pan/icons' }, set));
  const admin = m.addUser('admin', undefined, { translate: (t) => t });
  admin.data.addPermission('10', 'Manage Gateways');
  ctx.ProjectJSON.addBuiltIns(m, { translate: (t) => t, hooks });
  return m;
}

// A value copied into the script context (so its objects are plain objects there).
function plainIn(ctx, v) { return vm.runInContext('(' + JSON.stringify(v) + ')', ctx); }

module.exports = { load, plain, plainIn, fakeDesk, newProject, SKIN, FIXED_TIME, seededRandom };
