'use strict';
// Component building and the required-fields check, in the page's real scripts (jsdom):
//   2,000 components of one type through the type loader against as many bare model components given
//   the same parameters, and the whole-project check of them against one walk reading every parameter.
// Rounds alternate; medians and their ratios are printed side by side.
const path = require('node:path');
const fs = require('node:fs');
const { typesPage } = require(path.join(__dirname, '..', 'tests', 'page', 'types', 'harness.js'));

const COUNT = Number(process.env.BENCH_COMPONENTS || 2000);
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);
const RULES = fs.readFileSync(path.join(__dirname, '..', 'dist', 'declarations', 'requiredFields.json'), 'utf8');

function median(list) {
  const s = [...list].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

async function main() {
  const p = await typesPage({ scripts: ['js/classes/RequiredFields.js'], extraFiles: { 'declarations/requiredFields.json': RULES } });
  const w = p.w;
  w.eval(`
    window.__bench = {
      reset: function () {
        zelManager.resetModel();
        ProjectJSON.addBuiltIns(zelManager, { translate: function (t) { return t; }, hooks: componentTypes.loadHooks() });
      },
      loader: function (n) {
        this.reset();
        var t0 = performance.now();
        for (var i = 0; i < n; i++) componentTypes.build({ type: 'switch', name: 'S' + i, 'knx/write-address': '1/1/' + (i % 256) });
        return performance.now() - t0;
      },
      bare: function (n) {
        var proto = componentTypes.build('switch').data;
        var keys = Object.keys(proto.getData());
        this.reset();
        var t0 = performance.now();
        for (var i = 0; i < n; i++) {
          var c = zelManager.addComponent(undefined, undefined, undefined, 'switch').data;
          c.getDescriptor().setValueDescription(0, 0, 1, 0);
          c.getDescriptor().addDescription('0', 'Turn off');
          c.getDescriptor().addDescription('1', 'Turn on');
          for (var k = 0; k < keys.length; k++) c.addParamVal(keys[k], ModelCopy.deep(proto.getParamVal(keys[k])));
          c.addParamVal('name', 'S' + i);
          c.addParamVal('knx/write-address', '1/1/' + (i % 256));
          zelManager.trackComponent(zelManager.getComponentByUid(c.UId));
        }
        return performance.now() - t0;
      },
      check: function () {
        var rf = new RequiredFields({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return t; } });
        rf.rules();
        var t0 = performance.now();
        rf.refreshAll();
        return performance.now() - t0;
      },
      walk: function () {
        var t0 = performance.now();
        var n = 0;
        zelManager.walkComponents(function (node) {
          var d = node.data.getData();
          Object.keys(d).forEach(function (k) { if (node.data.getParamVal(k) !== undefined) n++; });
        });
        window.__sink = n;
        return performance.now() - t0;
      }
    };
  `);
  const b = w.__bench;
  const t = { loader: [], bare: [], check: [], walk: [] };
  b.loader(200); b.bare(200); // warm up
  for (let r = 0; r < ROUNDS; r++) {
    t.bare.push(b.bare(COUNT));
    t.loader.push(b.loader(COUNT));
    t.walk.push(b.walk());
    t.check.push(b.check());
  }
  const f = (x) => x.toFixed(1).padStart(8);
  console.log(`component types: ${COUNT} components, median of ${ROUNDS} rounds (ms)`);
  console.log(`  build   loader ${f(median(t.loader))}   bare model ${f(median(t.bare))}   ratio ${(median(t.loader) / median(t.bare)).toFixed(2)}`);
  console.log(`  check   required ${f(median(t.check))}   one walk ${f(median(t.walk))}   ratio ${(median(t.check) / median(t.walk)).toFixed(2)}`);
}

main().catch((e) => { console.error(e); process.exit(1); });
