'use strict';
// The components tree in the real window, 20,000 components (some at the root, the rest in 150
// groups, every group open), side by side with plain DOM in the same scrolling panel:
//   first paint: the tree mounted on the project and its rows laid out, against a plain list of all
//     its rows' names laid out;
//   scroll: the median frame time of a scroll to the end, one viewport a frame (at most FRAMES
//     frames, so that a round stays short), against the same scroll of the plain list;
//   search: each step of typing a name (the search's matches, each step narrowing the last as the field
//     does) against a bare `includes` loop over the names prepared (case-folded) once;
//   keystroke: each key of the name typed for real into the tree's search field, from the key to the
//     result rows drawn (the field's 300 ms typing delay included), and from the end of the delay (the
//     search starting) to the rows drawn, against the bare loop over prepared names followed by drawing
//     the visible rows of its matches in a virtual list; which of the two goes first alternates per key
//     (BENCH_TREE_ONLY=search runs only the search and keystroke rows).
// Rounds alternate; medians, ranges and their ratios are printed with the machine's load.
const path = require('node:path');
const { Key } = require('selenium-webdriver');
const crypto = require('node:crypto');
const os = require('node:os');
const { ensureDisplay, median, mainReady, writeProject, openAsAdmin } = require('./bench_common');
const { startApp, makeHome } = require(path.join(__dirname, '..', 'tests', 'e2e', 'harness.js'));

ensureDisplay(__filename);

const COUNT = Number(process.env.BENCH_TREE_COMPONENTS || 20000);
const GROUPS = 150;
const ROUNDS = Math.max(5, Number(process.env.BENCH_ROUNDS || 5));
const DELAY = 300;  // the search field's typing delay
const FRAMES = Number(process.env.BENCH_FRAMES || 150);
const TYPED = 'Light 1234';
// BENCH_TREE_ONLY=search: only the search and keystroke rows
const SEARCH_ONLY = process.env.BENCH_TREE_ONLY === 'search';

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
      // rows from..to of a list of texts with spacers standing for the others
      var virtualList = function (texts, from, to) {
        var box = document.createElement('div');
        box.className = 'zm-bench-virtual';
        var top = document.createElement('div'), rows = document.createElement('div'), bottom = document.createElement('div');
        to = Math.min(to, texts.length);
        for (var i = from; i < to; i++) {
          var r = document.createElement('div');
          r.className = 'zm-row';
          r.textContent = texts[i];
          rows.appendChild(r);
        }
        top.style.height = from * 22 + 'px';
        bottom.style.height = Math.max(0, texts.length - to) * 22 + 'px';
        box.appendChild(top);
        box.appendChild(rows);
        box.appendChild(bottom);
        return box;
      };
      var prepared = null;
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
        // a virtual list of the same rows: the rows of one viewport and a margin, spacers for the rest; the
        // names and the viewport's height are read before the clock starts
        plainPaint: function () {
          var all = names(), view = tree().scroller().clientHeight || 600;
          var t0 = performance.now();
          var box = virtualList(all, 0, Math.ceil(view / 22) * 3);
          list.style.display = 'none';
          list.parentElement.insertBefore(box, list);
          settle();
          var ms = performance.now() - t0;
          box.remove();
          list.style.display = '';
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
            var last = null;
            for (var i = 1; i <= typed.length; i++) {
              last = ZelComponentSearch.find(root, typed.slice(0, i), filter, last);
              found += last.nodes.length;
            }
          }
          window.__sink = found;
          return performance.now() - t0;
        },
        includes: function (typed) {
          var found = 0, all = this.prepare();
          var t0 = performance.now();
          for (var r = 0; r < 3; r++) {
            for (var i = 1; i <= typed.length; i++) {
              var q = typed.slice(0, i).toLowerCase();
              for (var k = 0; k < all.length; k++) if (all[k].includes(q)) found++;
            }
          }
          window.__sink = found;
          return performance.now() - t0;
        },
        // the names case-folded once, as a search that keeps them would
        prepare: function () {
          if (!prepared) prepared = names().map(function (n) { return n.toLowerCase(); });
          return prepared;
        },
        // one key's floor: the loop over the prepared names, then its matches' visible rows drawn
        bareKey: function (text) {
          var all = this.prepare(), q = text.toLowerCase(), hits = [];
          var t0 = performance.now();
          for (var k = 0; k < all.length; k++) if (all[k].includes(q)) hits.push(all[k]);
          var box = virtualList(hits, 0, 40);
          box.style.cssText = 'position:fixed;top:40px;left:40px;width:300px;height:400px;overflow:auto;background:#fff';
          document.body.appendChild(box);
          box.getBoundingClientRect();
          // as for the field's rows: the frame after the one that paints them
          return new Promise(function (resolve) {
            requestAnimationFrame(function () {
              requestAnimationFrame(function () {
                var ms = performance.now() - t0;
                box.remove();
                resolve(ms);
              });
            });
          });
        },
        // watches for the next rebuild of the search's result rows; key() answers the milliseconds from
        // the key to the frame that shows them
        arm: function () {
          var input = document.getElementById('components-finder');
          var first = function () { var r = document.querySelector('.zm-search-results .zm-search-rows'); return r && r.firstElementChild; };
          var was = first(), w = { down: 0, searched: 0, drawn: 0 };
          window.__key = w;
          input.addEventListener('keydown', function once() { input.removeEventListener('keydown', once, true); w.down = performance.now(); }, true);
          // the end of the typing delay: the field's search asks for the matches
          var find = ZelComponentSearch.find;
          ZelComponentSearch.find = function () {
            if (w.down && !w.searched) w.searched = performance.now();
            return find.apply(this, arguments);
          };
          w.restore = function () { ZelComponentSearch.find = find; };
          var look = function () {
            var now = first();
            if (w.down && now && now !== was) {
              now.getBoundingClientRect();
              requestAnimationFrame(function () { w.drawn = performance.now(); });
              return;
            }
            requestAnimationFrame(look);
          };
          requestAnimationFrame(look);
        },
        key: function (done) {
          var w = window.__key;
          var wait = function () {
            if (!w.drawn) { requestAnimationFrame(wait); return; }
            w.restore();
            done({ key: w.drawn - w.down, search: w.drawn - w.searched });
          };
          wait();
        }
      };`);
    const rows = await driver.executeScript('__bench.paint(); return document.querySelectorAll("#componentscontainer .zm-row").length;');
    const t = { paint: [], plainPaint: [], scroll: [], plainScroll: [], search: [], includes: [] };
    const frames = (name) => driver.executeAsyncScript(`__bench.${name}(arguments[arguments.length - 1])`);
    // real keys go to the focused field (the element lookup does not reach this page's scheme)
    const typeKey = async (k) => {
      await driver.executeScript("document.getElementById('components-finder').focus()");
      await driver.actions().sendKeys(k).perform();
    };
    t.key = [];
    t.afterDelay = [];
    t.bareKey = [];
    // Types the name for real, one key at a time, each one's rows drawn before the next; the bare floor of
    // the same text is measured before or after the key, in turn.
    const typeName = async (round) => {
      for (let i = 1; i <= TYPED.length; i++) {
        // a key that leaves the trimmed text as it was (the space) searches nothing
        if (TYPED.slice(0, i).trim() === TYPED.slice(0, i - 1).trim()) {
          await typeKey(TYPED[i - 1]);
          continue;
        }
        const bare = async () => t.bareKey.push(await driver.executeAsyncScript('__bench.bareKey(arguments[0]).then(arguments[arguments.length - 1])', TYPED.slice(0, i)));
        if ((round + i) % 2) await bare();
        await driver.executeScript('__bench.arm()');
        await typeKey(TYPED[i - 1]);
        const k = await driver.executeAsyncScript('__bench.key(arguments[arguments.length - 1])');
        t.key.push(k.key);
        t.afterDelay.push(k.search);
        if (!((round + i) % 2)) await bare();
      }
      await typeKey(Key.ESCAPE);  // Escape clears the field
    };
    for (let r = 0; r < ROUNDS; r++) {
      await typeName(r);
      if (!SEARCH_ONLY) {
        t.plainPaint.push(await driver.executeScript('return __bench.plainPaint()'));
        t.paint.push(await driver.executeScript('return __bench.paint()'));
        t.plainScroll.push(median(await frames('plainScroll')));
        t.scroll.push(median(await frames('treeScroll')));
      }
      t.includes.push(await driver.executeScript('return __bench.includes(arguments[0])', TYPED));
      t.search.push(await driver.executeScript('return __bench.search(arguments[0])', TYPED));
    }
    const f = (x) => x.toFixed(1).padStart(8);
    const ratio = (a, b) => (median(a) / median(b)).toFixed(2);
    const spread = (x) => `(${Math.min(...x).toFixed(1)}-${Math.max(...x).toFixed(1)})`;
    const pairs = (a, b) => a.map((x, i) => x / b[i]);
    const load = os.loadavg().map((x) => x.toFixed(2)).join(' ');
    console.log(`components tree: ${COUNT} components (${GROUPS} groups, all open; ${rows} rows built), median of ${ROUNDS} rounds (ms), load ${load} on ${os.cpus().length} CPUs`);
    if (!SEARCH_ONLY) console.log(`  paint    tree ${f(median(t.paint))}   virtual list of the same rows ${f(median(t.plainPaint))}   ratio ${ratio(t.paint, t.plainPaint)}`);
    if (!SEARCH_ONLY) console.log(`  scroll   tree frame ${f(median(t.scroll))}   plain list frame ${f(median(t.plainScroll))}   ratio ${ratio(t.scroll, t.plainScroll)}  (goal <= 1.5)`);
    console.log(`  search   typing "${TYPED}" ${f(median(t.search))}   includes loop over prepared names ${f(median(t.includes))}   ratio ${ratio(t.search, t.includes)}  (goal <= 3)`);
    const keyRatios = pairs(t.afterDelay, t.bareKey);
    console.log(`  keystroke to rows drawn, real keys (${t.key.length} keys): ${f(median(t.key))} ${spread(t.key)} with the ${DELAY} ms typing delay, ` +
      `${f(median(t.afterDelay))} ${spread(t.afterDelay)} from the search to the rows (goal under 100); bare loop and virtual list ${f(median(t.bareKey))} ${spread(t.bareKey)}; ` +
      `ratio after the delay ${median(keyRatios).toFixed(2)} (${Math.min(...keyRatios).toFixed(2)}-${Math.max(...keyRatios).toFixed(2)}) (goal <= 3)`);
  } finally {
    await app.stop();
    home.remove();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
