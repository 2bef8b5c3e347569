'use strict';
// Start-up to the page's load event: the program against the engine floor (a bare WebKitGTK window loading
// the same start page from the disk), alternated in one run; prints both medians and their ratio (goal <= 1.2).
// Both are started by WebKitWebDriver, so its cost is on both sides.
const common = require('./bench_common.js');

common.ensureDisplay(__filename);
const { program, floor, startSession, median } = common;
const ROUNDS = Number(process.env.BENCH_ROUNDS || 7);

// Milliseconds from asking for the session to the page's load event end.
async function once(binary, extraEnv) {
  let t0 = 0;
  const { driver, stop } = await startSession(binary, extraEnv, null, () => (t0 = Date.now()));
  let end = 0;
  await driver.wait(async () => {
    end = await driver.executeScript('return performance.timing.loadEventEnd');
    return end > 0;
  }, 30000);
  await stop();
  return end - t0;
}

(async () => {
  common.requireBuilt();
  const ours = [], base = [];
  await once(program);  // warm the caches of both once
  await once(floor);
  for (let i = 0; i < ROUNDS; i++) {
    ours.push(await once(program));
    base.push(await once(floor));
  }
  const a = median(ours), b = median(base);
  console.log(`start-up to load event (median of ${ROUNDS}): halvec-manager ${a} ms, webkit floor ${b} ms`);
  console.log(`ratio ${(a / b).toFixed(2)} (goal <= 1.2)`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
