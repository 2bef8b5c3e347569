'use strict';
// Loading a project of 5,000 components spread over every embedded type (the folders the build
// writes, described types included) against a project of 5,000 switches, in the page's real scripts
// (jsdom): the model, the type loader and TypeKit, through ProjectJSON.read with the loader's hooks.
// Rounds alternate; medians and their ratio are printed side by side.
const path = require('node:path');
const fs = require('node:fs');
const { typesPage, generatedTypeFiles } = require(path.join(__dirname, '..', 'tests', 'page', 'types', 'harness.js'));
const { DIST } = require(path.join(__dirname, '..', 'tests', 'page', 'harness.js'));

const COUNT = Number(process.env.BENCH_COMPONENTS || 5000);
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);
const SKIN = fs.readFileSync(path.join(DIST, 'skins', 'Skin_halvec.json'), 'utf8');

function median(list) {
  const s = [...list].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// Groups of 25; members take the types in turn (wizards and the built-ins left out: they are not
// records a project holds).
function project(types, count) {
  const comps = [];
  let uid = 100, group, k = 0;
  for (let i = 0; comps.length < count; i++) {
    if (i % 26 === 0) {
      group = String(uid++);
      comps.push({ UId: group, type: 'group', name: 'Group ' + i });
    } else {
      comps.push({ UId: String(uid++), type: types[k++ % types.length], name: 'C' + i, parentUId: group });
    }
  }
  return JSON.stringify({ Application: { version: '3.1' }, Gateways: [], Components: comps, Users: [] });
}

async function main() {
  const { files, list } = await generatedTypeFiles();
  const p = await typesPage({ dirs: [], extraFiles: files, scripts: ['js/plugin/jquery.knxAddressSettings.js'] });
  const w = p.w;
  w.__list = JSON.stringify(list);
  w.__skinText = SKIN;
  w.eval(`
    componentTypes.setList(JSON.parse(window.__list));
    zelManager.setComponentTypes(componentTypes.ids());
    zelManager.skin = JSON.parse(window.__skinText);
    window._D = function (t) { return t; };
    TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return t; },
      model: function () { return window.zelManager; } });
    window.__bench = {
      // the ids a project holds: listed, not a wizard launcher, not a built-in
      ids: function () {
        return componentTypes.ids().filter(function (id) {
          return id.indexOf('wizard-') !== 0 && Model.BASE_TYPES.indexOf(id) < 0 && id !== 'group';
        });
      },
      load: function (text) {
        zelManager.resetModel();
        var hooks = componentTypes.loadHooks();
        ProjectJSON.addBuiltIns(zelManager, { translate: function (t) { return t; }, hooks: hooks });
        var t0 = performance.now();
        ProjectJSON.read(zelManager, text, { translate: function (t) { return t; }, hooks: hooks });
        var ms = performance.now() - t0;
        var n = 0, kept = 0;
        zelManager.walkComponents(function (node) { n++; if (node.data.isUnknownType()) kept++; });
        return { ms: ms, n: n, kept: kept };
      }
    };
  `);
  const b = w.__bench;
  const ids = [...b.ids()];
  const mixed = project(ids, COUNT);
  const switches = project(['switch'], COUNT);
  let warn = 0;
  const t = { mixed: [], switches: [] };
  for (const text of [mixed, switches]) b.load(text); // warm up: every type's scripts compiled once
  for (let r = 0; r < ROUNDS; r++) {
    const s = b.load(switches);
    const m = b.load(mixed);
    if (m.kept) warn = m.kept;
    t.switches.push(s.ms);
    t.mixed.push(m.ms);
  }
  const f = (x) => x.toFixed(1).padStart(8);
  console.log(`catalogue load: ${COUNT} components over ${ids.length} types against ${COUNT} switches, median of ${ROUNDS} rounds (ms)`);
  console.log(`  load   all types ${f(median(t.mixed))}   switches ${f(median(t.switches))}   ratio ${(median(t.mixed) / median(t.switches)).toFixed(2)}  (goal <= 1.5)`);
  if (warn) console.log(`  note   ${warn} components were kept verbatim: their types' scripts failed`);
}

main().then(() => process.exit(0), (e) => { console.error(e); process.exit(1); });
