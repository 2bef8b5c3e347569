'use strict';
// A bridge round trip (a blocking readFile of a small file) against the engine floor's bare echo scheme,
// each timed inside its own page over many calls, alternated in one run; prints both and their ratio
// (goal <= 1.15).
const fs = require('node:fs');
const path = require('node:path');
const common = require('./bench_common.js');

common.ensureDisplay(__filename);
const { program, floor, startSession, median } = common;
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);
const CALLS = Number(process.env.BENCH_CALLS || 2000);

async function session(binary) {
  const s = await startSession(binary, { ZEL_LOG: 'warn' }, (home) => {
    fs.mkdirSync(path.join(home.env.ZEL_DATA_ROOT, 'project'), { recursive: true });
    fs.writeFileSync(path.join(home.env.ZEL_DATA_ROOT, 'project', 'bench.json'), '{"small":true}');
  });
  await s.driver.wait(async () => (await s.driver.executeScript('return document.readyState')) === 'complete', 30000);
  return s;
}

function perCall(driver, target, body) {
  return driver.executeScript(
    `const [target, body, calls] = arguments;
     const t0 = performance.now();
     for (let i = 0; i < calls; i++) {
       const x = new XMLHttpRequest();
       x.open('POST', target, false);
       x.send(body);
       if (x.status !== 200) throw new Error('status ' + x.status);
     }
     return (performance.now() - t0) * 1000 / calls;`,
    target,
    body,
    CALLS,
  );
}

(async () => {
  common.requireBuilt();
  const ours = await session(program);
  const base = await session(floor);
  const call = JSON.stringify({ op: 'readFile', args: ['../project/bench.json'] });
  const a = [], b = [];
  try {
    await perCall(ours.driver, 'zel://localhost/call', call);  // warm both once
    await perCall(base.driver, 'echo://localhost/call', call);
    for (let i = 0; i < ROUNDS; i++) {
      a.push(await perCall(ours.driver, 'zel://localhost/call', call));
      b.push(await perCall(base.driver, 'echo://localhost/call', call));
    }
  } finally {
    await ours.stop();
    await base.stop();
  }
  const ma = median(a), mb = median(b);
  console.log(`bridge round trip (median of ${ROUNDS} x ${CALLS} calls): readFile ${ma.toFixed(0)} us, bare echo ${mb.toFixed(0)} us`);
  console.log(`ratio ${(ma / mb).toFixed(2)} (goal <= 1.15)`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
