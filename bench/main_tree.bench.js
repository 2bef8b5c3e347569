'use strict';
// The components tree in the real window, 20,000 components (some at the root, the rest in 150
// groups, every group open), side by side with plain DOM in the same scrolling panel:
//   first paint: the tree mounted on the project and its rows laid out, against a plain list of all
//     its rows' names laid out;
//   scroll: the median frame time of a scroll to the end, one viewport a frame (at most FRAMES
//     frames, so that a round stays short), against the same scroll of the plain list;
//   search: each step of typing a name (the search's collection of matches) against a bare
//     `includes` loop over the names.
// Rounds alternate; medians and their ratios are printed with the machine's load.
const path = require('node:path');
const crypto = require('node:crypto');
const os = require('node:os');
const { ensureDisplay, median, mainReady, writeProject, openAsAdmin } = require('./bench_common');
const { startApp, makeHome } = require(path.join(__dirname, '..', 'tests', 'e2e', 'harness.js'));

ensureDisplay(__filename);

const COUNT = Number(process.env.BENCH_TREE_COMPONENTS || 20000);
const GROUPS = 150;
const ROUNDS = Number(process.env.BENCH_ROUNDS || 3);
const FRAMES = Number(process.env.BENCH_FRAMES || 150);
const TYPED = 'Light 1234';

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
    const rec = { UId: String(uid++), type: i % 2 ? 'label' : 'wait', name: 'Light ' + i, gateway: 'zel-ghost' };
    // one in ten at the root
    if (i % 10) rec.parentUId = groups[i % GROUPS];
    comps.push(rec);
  }
  return JSON.stringify({ Application: { version: '3.1' }, Gateways: [], Components: comps,
    Users: [{ name: 'admin', password: crypto.createHash('md5').update('Secret-1').digest('hex') }] });
}

async function main() {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const file = path.join(home.dir, 'tree.zel');
  const app = await startApp({ home });
  const { driver } = app;
  try {
    await driver.manage().setTimeouts({ script: 600000 });
    await mainReady(driver);
    await writeProject(driver, projectText(COUNT), file);
    const opened = await openAsAdmin(driver, file, `
      var n = 0; zelManager.walkComponents(function () { n++; });
      return ok && n;`);
    if (!(opened >= COUNT)) throw new Error('the project did not open: ' + opened);
    await driver.executeScript(`
      var list = document.getElementById('componentscontainer');
      var tree = function () { return zelMainTrees.mounted().tree; };
      var names = function () {
        var out = [];
        zelManager.walkComponents(function (n) {
          var s = n.data.getParamVal('special');
          if (s === undefined || s === null || s === '') out.push(String(n.data.getParamVal('name')));
        });
        return out;
      };
      var settle = function () { return document.body.offsetHeight + list.getBoundingClientRect().height; };
      // a plain list in the tree's place: the same scrolling panel, one row per name
      var plain = function () {
        var ul = document.createElement('ul');
        ul.className = 'zm-bench-plain';
        var all = names();
        for (var i = 0; i < all.length; i++) {
          var li = document.createElement('li');
          li.className = 'zm-row';
          li.textContent = all[i];
          ul.appendChild(li);
        }
        list.style.display = 'none';
        list.parentElement.insertBefore(ul, list);
        return ul;
      };
      var unplain = function (ul) { ul.remove(); list.style.display = ''; };
      // one viewport a frame down to the end; answers the frame times
      var scroll = function (scroller, onStep, done) {
        scroller.scrollTop = 0;
        var times = [], last;
        var step = function (now) {
          if (last !== undefined) times.push(now - last);
          last = now;
          var end = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
          if (end || times.length >= ${FRAMES}) return done(times);
          scroller.scrollTop += scroller.clientHeight;
          if (onStep) onStep();
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      };
      window.__bench = {
        paint: function () {
          var t0 = performance.now();
          application.views.reset();
          tree().setAllOpen(true);
          settle();
          return performance.now() - t0;
        },
        plainPaint: function () {
          var t0 = performance.now();
          var ul = plain();
          settle();
          var ms = performance.now() - t0;
          unplain(ul);
          return ms;
        },
        treeScroll: function (done) {
          var t = tree();
          t.setAllOpen(true);
          var s = t.scroller();
          scroll(s, function () { t.update(); }, function (times) { s.scrollTop = 0; done(times); });
        },
        plainScroll: function (done) {
          var ul = plain();
          settle();
          var s = tree().scroller();
          scroll(s, null, function (times) { unplain(ul); s.scrollTop = 0; done(times); });
        },
        // every prefix of the typed text, a few times over so the clock sees it
        search: function (typed) {
          var root = zelManager.getComponentsRoot(), filter = zelMainTrees.mounted().filter, found = 0;
          var t0 = performance.now();
          for (var r = 0; r < 3; r++) {
            for (var i = 1; i <= typed.length; i++) found += ZelComponentSearch.collect(root, typed.slice(0, i), filter).length;
          }
          window.__sink = found;
          return performance.now() - t0;
        },
        includes: function (typed) {
          var found = 0, all = names();
          var t0 = performance.now();
          for (var r = 0; r < 3; r++) {
            for (var i = 1; i <= typed.length; i++) {
              var q = typed.slice(0, i).toLowerCase();
              for (var k = 0; k < all.length; k++) if (all[k].toLowerCase().includes(q)) found++;
            }
          }
          window.__sink = found;
          return performance.now() - t0;
        }
      };`);
    const rows = await driver.executeScript('__bench.paint(); return document.querySelectorAll("#componentscontainer .zm-row").length;');
    const t = { paint: [], plainPaint: [], scroll: [], plainScroll: [], search: [], includes: [] };
    const frames = (name) => driver.executeAsyncScript(`__bench.${name}(arguments[arguments.length - 1])`);
    for (let r = 0; r < ROUNDS; r++) {
      t.plainPaint.push(await driver.executeScript('return __bench.plainPaint()'));
      t.paint.push(await driver.executeScript('return __bench.paint()'));
      t.plainScroll.push(median(await frames('plainScroll')));
      t.scroll.push(median(await frames('treeScroll')));
      t.includes.push(await driver.executeScript('return __bench.includes(arguments[0])', TYPED));
      t.search.push(await driver.executeScript('return __bench.search(arguments[0])', TYPED));
    }
    const f = (x) => x.toFixed(1).padStart(8);
    const ratio = (a, b) => (median(a) / median(b)).toFixed(2);
    const load = os.loadavg().map((x) => x.toFixed(2)).join(' ');
    console.log(`components tree: ${COUNT} components (${GROUPS} groups, all open; ${rows} rows built), median of ${ROUNDS} rounds (ms), load ${load} on ${os.cpus().length} CPUs`);
    console.log(`  paint    tree ${f(median(t.paint))}   plain DOM ${f(median(t.plainPaint))}   ratio ${ratio(t.paint, t.plainPaint)}  (goal <= 0.1)`);
    console.log(`  scroll   tree frame ${f(median(t.scroll))}   plain list frame ${f(median(t.plainScroll))}   ratio ${ratio(t.scroll, t.plainScroll)}  (goal <= 1.5)`);
    console.log(`  search   typing "${TYPED}" ${f(median(t.search))}   includes loop ${f(median(t.includes))}   ratio ${ratio(t.search, t.includes)}  (goal <= 3)`);
  } finally {
    await app.stop();
    home.remove();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
