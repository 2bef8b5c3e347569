'use strict';
// Start-up against the engine floor (a bare WebKitGTK window loading the same start page from the disk),
// alternated in one run, who goes first changing every round: the program's load event, and its working screen
// (the "zel:ui-ready" mark, menus shown), each against the floor's load event. Both are started by
// WebKitWebDriver, so its cost is on both sides. Prints medians, ranges and the per-pair ratios with the goals.
const common = require('./bench_common.js');

common.ensureDisplay(__filename);
const { program, floor, startSession, median } = common;
const ROUNDS = Math.max(5, Number(process.env.BENCH_ROUNDS || 7));

// Milliseconds from asking for the session to the page's load event end, and (for the program) to the
// working screen.
async function once(binary, extraEnv) {
  let t0 = 0;
  const { driver, stop } = await startSession(binary, extraEnv, null, () => (t0 = Date.now()));
  let end = 0;
  await driver.wait(async () => {
    end = await driver.executeScript('return performance.timing.loadEventEnd');
    return end > 0;
  }, 30000);
  let ready = 0;
  if (binary === program) {
    const r = await driver.wait(() => driver.executeScript(
      `var m = performance.getEntriesByName('zel:ui-ready')[0];
       return m && { at: performance.timing.navigationStart + m.startTime, menus: jQuery('#menu').children().length };`), 60000);
    if (!r.menus) throw new Error('no menus at the working screen');
    ready = r.at - t0;
  }
  await stop();
  return { load: end - t0, ready };
}

const range = (xs) => `${Math.min(...xs).toFixed(0)}-${Math.max(...xs).toFixed(0)}`;
const ratios = (as, bs) => as.map((a, i) => a / bs[i]);
const fmt = (xs) => `${median(xs).toFixed(2)} (${Math.min(...xs).toFixed(2)}-${Math.max(...xs).toFixed(2)})`;

(async () => {
  common.requireBuilt();
  const load = [], ready = [], base = [];
  await once(program);  // warm the caches of both once
  await once(floor);
  for (let i = 0; i < ROUNDS; i++) {
    const pair = i % 2 ? [floor, program] : [program, floor];
    for (const b of pair) {
      const t = await once(b);
      if (b === program) {
        load.push(t.load);
        ready.push(t.ready);
      } else {
        base.push(t.load);
      }
    }
  }
  console.log(`start-up (median of ${ROUNDS} alternated pairs, range): halvec-manager load event ${median(load)} ms (${range(load)}), ` +
    `working screen ${median(ready)} ms (${range(ready)}); webkit floor load event ${median(base)} ms (${range(base)})`);
  console.log(`start-up to load event, against the floor: ratio ${fmt(ratios(load, base))} (goal <= 1.2)`);
  console.log(`first start to the working screen ("zel:ui-ready", menus shown), against the floor's load event: ` +
    `ratio ${fmt(ratios(ready, base))} (goal <= 1.5)`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
