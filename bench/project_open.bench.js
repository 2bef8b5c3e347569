'use strict';
// Whole projects in the real program: projects of 2,000 and 20,000 components (groups holding components of
// the embedded types), written by the host, then
//   the full open from the login form's Ok (host load and unpack, read, the presenter's pipeline with the
//   type scripts; the previous project was dropped before the form showed) against
//   ProjectJSON.read of the same text (the file's project row as it stands before the open) into a bare model, and
//   the background save's page-blocking time (snapshot, text, the file work's steps, handing it over,
//   applying the answer)
//   against JSON.stringify of the same document.
// Rounds alternate; medians and their ratios are printed side by side.
const path = require('node:path');
const { ensureDisplay, median, projectText } = require('./bench_common');
const { startApp, makeHome } = require(path.join(__dirname, '..', 'tests', 'e2e', 'harness.js'));

ensureDisplay(__filename);

// BENCH_COMPONENTS: one size instead of both
const SIZES = process.env.BENCH_COMPONENTS ? [Number(process.env.BENCH_COMPONENTS)] : [2000, 20000];
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);

async function main() {
  for (const count of SIZES) await run(count);
}

async function run(COUNT) {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const file = path.join(home.dir, 'bench.zel');
  const app = await startApp({ home });
  const { driver } = app;
  try {
    // the rounds measure opens with the views up: so does the warm-up
    await driver.wait(() => driver.executeScript('return !!(window.application && application.viewReady);'), 30000);
    const text = projectText(COUNT);
    const s = await driver.executeScript('return JSON.parse(zelDesk.saveProject(arguments[0], arguments[1], "", ""))', text, file);
    if (s.status !== 'ok') throw new Error('the host did not write the project: ' + JSON.stringify(s));
    await driver.executeScript(`
      window.__bench = {
        // as after the login form: the form shows once the old project is gone (preLoadProject), so
        // the open the user waits for starts on an empty project
        open: function (file) {
          application.newProject();
          var t0 = performance.now();
          var ok = application.openLoggedIn({ project: { projectName: 'bench.zel', projectPath: file }, user: 'admin' });
          var ms = performance.now() - t0;
          var n = 0;
          zelManager.walkComponents(function () { n++; });
          if (!ok || n < ${COUNT}) throw new Error('the project did not open: ' + n);
          return ms;
        },
        // the project text the next open reads: the row the last save wrote
        fileText: function (file) {
          var s = zelDesk.loadProjectConfig(file, '', '');
          return (typeof s === 'string' ? JSON.parse(s) : s).project;
        },
        bare: function (text) {
          var m = new Model({ skin: zelManager.skin, componentTypes: Object.keys(zelManager.m_oComponentTypes) });
          var t0 = performance.now();
          ProjectJSON.read(m, text, { translate: function (t) { return t; } });
          return performance.now() - t0;
        },
        // the page's share of a background save: the time spent in the page's own steps of it
        save: function (file, done) {
          var app = application;
          var spent = 0;
          // a timed step inside a timed step counts once
          var depth = 0;
          var timed = function (fn) {
            return function () {
              var t0 = performance.now();
              depth++;
              try { return fn.apply(this, arguments); } finally { if (--depth === 0) spent += performance.now() - t0; }
            };
          };
          var env = app.env;
          var saveAsync = env.saveAsync;
          // the file work's steps run in the page between the host's answers: each is counted
          app.snapshot = function () {
            var snap = timed(Presenter.prototype.snapshot).apply(this, arguments);
            var files = snap.files;
            if (typeof files === 'function') {
              snap.files = function (io) {
                return files.call(this, timed(function (op, args, cb) { io(op, args, timed(cb)); }));
              };
            }
            return snap;
          };
          app.applySaveAnswer = timed(Presenter.prototype.applySaveAnswer);
          env.saveAsync = timed(saveAsync);
          var restore = function () { delete app.snapshot; delete app.applySaveAnswer; env.saveAsync = saveAsync; };
          app.saveProjectInBackground(file).then(function (saved) {
            restore();
            if (!saved) return done({ error: 'not saved' });
            var doc = app.snapshot().document;
            var t0 = performance.now();
            window.__sink = JSON.stringify(doc).length;
            done({ page: spent, stringify: performance.now() - t0 });
          }, function (e) { restore(); done({ error: String(e) }); });
        }
      };`);
    const t = { open: [], bare: [], page: [], stringify: [] };
    // warm up: from here on every open reads what the page's own save wrote
    await driver.executeScript('__bench.open(arguments[0])', file);
    const warm = await driver.executeAsyncScript('__bench.save(arguments[0], arguments[arguments.length - 1])', file);
    if (warm.error) throw new Error('background save: ' + warm.error);
    await driver.executeScript('__bench.bare(__bench.fileText(arguments[0]))', file);
    for (let r = 0; r < ROUNDS; r++) {
      // who goes first changes every round
      const bare = async () => t.bare.push(await driver.executeScript('return __bench.bare(__bench.fileText(arguments[0]))', file));
      const open = async () => t.open.push(await driver.executeScript('return __bench.open(arguments[0])', file));
      if (r % 2) { await open(); await bare(); } else { await bare(); await open(); }
      const sv = await driver.executeAsyncScript('__bench.save(arguments[0], arguments[arguments.length - 1])', file);
      if (sv.error) throw new Error('background save: ' + sv.error);
      t.page.push(sv.page);
      t.stringify.push(sv.stringify);
    }
    const f = (x) => x.toFixed(1).padStart(8);
    const ratio = (a, b) => (median(a) / median(b)).toFixed(2);
    const pairs = (a, b) => { const r = a.map((x, i) => x / b[i]); return `${median(r).toFixed(2)} (${Math.min(...r).toFixed(2)}-${Math.max(...r).toFixed(2)})`; };
    if (process.env.BENCH_VERBOSE) console.log(JSON.stringify(t));
    console.log(`project open and save: ${COUNT} components, median of ${ROUNDS} alternated rounds (ms), ratios median (range) of the pairs`);
    console.log(`  open   full open ${f(median(t.open))}   ProjectJSON.read, bare model ${f(median(t.bare))}   ratio ${pairs(t.open, t.bare)}  (goal <= 2)`);
    console.log(`  save   page-blocking ${f(median(t.page))}   JSON.stringify ${f(median(t.stringify))}   ratio ${ratio(t.page, t.stringify)}  (goal <= 2)`);
  } finally {
    await app.stop();
    home.remove();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
