'use strict';
// Component drop-downs in the real window, a project of LARGE components against one of SMALL (sensors
// in 150 groups and a weather station whose panel has ten sensor drop-downs), opened in turn:
//   select: selecting the station until its panel is laid out and the next frame is drawn;
//   search: opening its first drop-down and typing two words (each word a search of the widget), until
//     the list is drawn.
// Rounds alternate between the projects; medians and their ratios are printed with the machine's load.
const path = require('node:path');
const crypto = require('node:crypto');
const os = require('node:os');
const { ensureDisplay, median, mainReady, writeProject, openAsAdmin } = require('./bench_common');
const { startApp, makeHome } = require(path.join(__dirname, '..', 'tests', 'e2e', 'harness.js'));

ensureDisplay(__filename);

const LARGE = Number(process.env.BENCH_DROPDOWN_LARGE || 20000);
const SMALL = Number(process.env.BENCH_DROPDOWN_SMALL || 200);
const GROUPS = 150;
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);
const WORDS = ['Floor 3', 'Floor 3 Sensor 3'];

function projectText(count) {
  const comps = [];
  let uid = 100;
  const groups = [];
  for (let g = 0; g < GROUPS; g++) {
    const id = String(uid++);
    groups.push(id);
    comps.push({ UId: id, type: 'group', name: 'Floor ' + g, gateway: 'zel-ghost' });
  }
  for (let i = 0; comps.length < count; i++) {
    comps.push({ UId: String(uid++), type: i % 2 ? 'info' : 'info-text', name: 'Sensor ' + i, gateway: 'zel-ghost', parentUId: groups[i % GROUPS] });
  }
  comps.push({ UId: String(uid++), type: 'ubibot', name: 'Weather station', gateway: 'zel-ghost' });
  return JSON.stringify({ Application: { version: '3.1' }, Gateways: [], Components: comps,
    Users: [{ name: 'admin', password: crypto.createHash('md5').update('Secret-1').digest('hex') }] });
}

const BENCH = `
  var frame = function (then) { requestAnimationFrame(function () { requestAnimationFrame(then); }); };
  var station = function () { return zelManager.getComponentsByType('ubibot')[0]; };
  var other = function () { return zelManager.getComponentsByType('group')[0]; };
  window.__bench = {
    select: function (done) {
      application.selectComponent(other());
      frame(function () {
        var t0 = performance.now();
        application.selectComponent(station());
        document.getElementById('componentproperties').getBoundingClientRect();
        frame(function () {
          var n = document.querySelectorAll('#componentproperties select').length;
          done({ ms: performance.now() - t0, selects: n });
        });
      });
    },
    search: function (words, done) {
      var w = jQuery('#componentproperties select').filter(function () { return !!jQuery(this).data('kendoDropDownList'); }).first().data('kendoDropDownList');
      var t0 = performance.now();
      w.open();
      var typed = function () {
        words.forEach(function (word) { w.search(word); });
        frame(function () {
          var ms = performance.now() - t0, shown = w.dataSource.view().length;
          w.close();
          done({ ms: ms, shown: shown });
        });
      };
      // the first opening builds the list and opens again on the next turn
      var wait = function () { if (w.popup && w.popup.visible()) typed(); else setTimeout(wait, 0); };
      wait();
    }
  };`;

async function main() {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const app = await startApp({ home });
  const { driver } = app;
  try {
    await driver.manage().setTimeouts({ script: 600000 });
    await mainReady(driver);
    const files = {};
    for (const [name, count] of [['small', SMALL], ['large', LARGE]]) {
      files[name] = path.join(home.dir, `${name}.zel`);
      await writeProject(driver, projectText(count), files[name]);
    }
    const open = async (name) => {
      const n = await openAsAdmin(driver, files[name], `
        var n = 0; zelManager.walkComponents(function () { n++; });
        return ok && n;`);
      if (!(n > 0)) throw new Error(`the ${name} project did not open`);
      await driver.executeScript(BENCH);
      return n;
    };
    const run = (script, ...args) => driver.executeAsyncScript(`__bench.${script}(...[].slice.call(arguments, 0, -1), arguments[arguments.length - 1])`, ...args);
    const t = { small: { select: [], search: [] }, large: { select: [], search: [] } };
    const seen = {};
    for (let r = 0; r < ROUNDS; r++) {
      for (const name of ['small', 'large']) {
        seen[name] = await open(name);
        const sel = await run('select');
        if (sel.selects < 10) throw new Error(`the station's panel has ${sel.selects} drop-downs`);
        t[name].select.push(sel.ms);
        const found = await run('search', WORDS);
        t[name].search.push(found.ms);
        seen[name + 'Shown'] = found.shown;
      }
    }
    const f = (x) => x.toFixed(1).padStart(8);
    const ratio = (a, b) => (median(a) / median(b)).toFixed(2);
    const load = os.loadavg().map((x) => x.toFixed(2)).join(' ');
    console.log(`component drop-downs: ${seen.large} against ${seen.small} components, median of ${ROUNDS} rounds (ms), load ${load} on ${os.cpus().length} CPUs`);
    console.log(`  select   ${f(median(t.large.select))} against ${f(median(t.small.select))}   ratio ${ratio(t.large.select, t.small.select)}  (goal <= 1.3)`);
    console.log(`  search   "${WORDS.at(-1)}" ${f(median(t.large.search))} against ${f(median(t.small.search))}   ratio ${ratio(t.large.search, t.small.search)}  (goal <= 5; ${seen.largeShown} and ${seen.smallShown} found)`);
  } finally {
    await app.stop();
    home.remove();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
