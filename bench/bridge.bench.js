'use strict';
// A bridge round trip (a blocking readFile of a small file) against the engine floor's bare echo scheme,
// each timed inside its own page over many calls, alternated in one run (who goes first changing every round);
// prints both, and the ratio's median and range over the pairs (goal <= 1.05).
const fs = require('node:fs');
const path = require('node:path');
const common = require('./bench_common.js');

common.ensureDisplay(__filename);
const { program, floor, startSession, median } = common;
const ROUNDS = Math.max(5, Number(process.env.BENCH_ROUNDS || 5));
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
      const mine = async () => a.push(await perCall(ours.driver, 'zel://localhost/call', call));
      const echo = async () => b.push(await perCall(base.driver, 'echo://localhost/call', call));
      if (i % 2) { await echo(); await mine(); } else { await mine(); await echo(); }
    }
  } finally {
    await ours.stop();
    await base.stop();
  }
  const ma = median(a), mb = median(b);
  console.log(`bridge round trip (median of ${ROUNDS} x ${CALLS} calls): readFile ${ma.toFixed(0)} us, bare echo ${mb.toFixed(0)} us`);
  const r = a.map((x, i) => x / b[i]);
  console.log(`bridge round trip against the bare scheme echo: ratio ${median(r).toFixed(2)} (${Math.min(...r).toFixed(2)}-${Math.max(...r).toFixed(2)}) (goal <= 1.05)`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
