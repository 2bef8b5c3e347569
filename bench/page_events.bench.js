'use strict';
// Parameter events from the server to the page's listener in the real window, against the client library
// alone hearing the same burst from the same test server at the same time (build/bench/zel_bench listen):
// frames per second from the first to the last of each burst; and the parameter read round trip through the
// page's desktop object (zelDesk.ZELQueryParameterValue, then the value's event at the page's listener) against
// the client library alone making the same reads of the same server (zel_bench read). Pairs alternate; prints
// medians, ranges and the ratios with their goals.
const { spawn, spawnSync } = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');
const common = require('./bench_common.js');

common.ensureDisplay(__filename);
const { root, program, startSession, median } = common;
const { startZelServer } = require(path.join(root, 'tests', 'e2e', 'harness.js'));
const ROUNDS = Math.max(5, Number(process.env.BENCH_ROUNDS || 5));
const READS = Number(process.env.BENCH_READS || 500);
const BURST = Number(process.env.BENCH_BURST || 20000);
const zelBench = path.join(root, 'build', 'bench', 'zel_bench');

// The bare client: resolves `ready` once it is logged in, `seconds` with its first-to-last time.
function bareListener(port) {
  const child = spawn(zelBench, ['listen', String(port), String(BURST)], { stdio: ['ignore', 'pipe', 'ignore'] });
  const lines = readline.createInterface({ input: child.stdout });
  let onReady, onSeconds;
  const ready = new Promise((r) => (onReady = r));
  const seconds = new Promise((r) => (onSeconds = r));
  lines.on('line', (l) => (l === 'ready' ? onReady() : onSeconds(Number(l))));
  child.on('exit', () => onReady());
  return { ready, seconds, child };
}

function pageBurst(driver) {
  return driver.executeAsyncScript(
    `const [count, done] = arguments;
     let seen = 0, first = 0, unlisten;
     const timer = setTimeout(() => done(-1), 120000);
     window.__HALVEC__.listen('zel://parameter', (e) => {
       if (Number(e.payload.ParameterID) < 5000) return;
       if (seen++ === 0) first = performance.now();
       if (seen === count) { clearTimeout(timer); unlisten(); done((performance.now() - first) / 1000); }
     }).then((u) => {
       unlisten = u;
       return window.__HALVEC__.invoke('zel_execute', { command: 'zel-test-burst ' + count });
     }).catch(() => done(-1));`,
    BURST,
  );
}

// Microseconds of one read round trip through the page.
function pageReads(driver) {
  return driver.executeAsyncScript(
    `const [count, done] = arguments;
     let left = count, t0 = 0, unlisten;
     const timer = setTimeout(() => done(-1), 120000);
     window.__HALVEC__.listen('zel://parameter', (e) => {
       if (Number(e.payload.ParameterID) !== 42) return;
       if (--left > 0) return zelDesk.ZELQueryParameterValue(42);
       clearTimeout(timer);
       unlisten();
       done((performance.now() - t0) * 1000 / count);
     }).then((u) => {
       unlisten = u;
       t0 = performance.now();
       zelDesk.ZELQueryParameterValue(42);
     });`,
    READS,
  );
}

// Microseconds of the page hop alone: a command the host answers at once on its main thread.
function pageHop(driver) {
  return driver.executeAsyncScript(
    `const [count, done] = arguments;
     const t0 = performance.now();
     let left = count;
     const next = () => window.__HALVEC__.invoke('zel_copy_busy', {}).then(() => (--left > 0 ? next() : done((performance.now() - t0) * 1000 / count)));
     next().catch(() => done(-1));`,
    READS,
  );
}

function bareReads(port) {
  const r = spawnSync(zelBench, ['read', String(port), String(READS)], { encoding: 'utf8' });
  const us = Number(r.stdout.trim());
  if (r.status !== 0 || !(us > 0)) throw new Error('bare reads failed: ' + r.stdout + r.stderr);
  return us;
}

const spread = (xs, d = 0) => `${median(xs).toFixed(d)} (${Math.min(...xs).toFixed(d)}-${Math.max(...xs).toFixed(d)})`;

(async () => {
  common.requireBuilt();
  const server = await startZelServer();
  const s = await startSession(program, { ZEL_LOG: 'warn' });
  const pageRates = [], clientRates = [], pageRead = [], bareRead = [], hop = [];
  try {
    await s.driver.wait(async () => (await s.driver.executeScript('return document.readyState')) === 'complete', 30000);
    const connected = await s.driver.executeAsyncScript(
      `const [port, done] = arguments;
       window.__HALVEC__.listen('zel://connection', (e) => { if (e.payload.connection === 'Connection Ready') done(true); })
         .then(() => window.__HALVEC__.invoke('zel_connect', { ip: '127.0.0.1', port, user: 'admin', password: 'admin' }));
       setTimeout(() => done(false), 20000);`,
      String(server.port));
    if (!connected) throw new Error('the page did not connect');
    // the parameter the reads ask for
    server.send('set 42 int 7');
    await new Promise((r) => setTimeout(r, 300));
    for (let i = 0; i < ROUNDS; i++) {
      const bare = bareListener(server.port);
      await bare.ready;
      const page = await pageBurst(s.driver);
      const secs = await bare.seconds;
      if (page > 0 && secs > 0) {
        pageRates.push(BURST / page);
        clientRates.push(BURST / secs);
      }
      // who reads first changes every round
      for (const who of i % 2 ? ['bare', 'page'] : ['page', 'bare']) {
        if (who === 'page') {
          pageRead.push(await pageReads(s.driver));
          hop.push(await pageHop(s.driver));
        }
        else bareRead.push(bareReads(server.port));
      }
    }
    if (pageRead.some((x) => !(x > 0))) throw new Error('a page read did not come back');
  } finally {
    await s.stop();
    await server.stop();
  }
  if (!pageRates.length) throw new Error('no burst was heard completely');
  const rates = pageRates.map((p, i) => p / clientRates[i]);
  console.log(`parameter events to the page's listener (${pageRates.length} bursts of ${BURST}, heard at the same time): page ${spread(pageRates)} events/s, ` +
    `client library alone ${spread(clientRates)} frames/s, ratio ${spread(rates, 2)} (goal >= 0.7)`);
  const reads = pageRead.map((p, i) => p / bareRead[i]);
  console.log(`parameter read round trip through the page (${pageRead.length} alternated pairs of ${READS} reads): page ${spread(pageRead, 1)} us, ` +
    `client library alone ${spread(bareRead, 1)} us, ratio ${spread(reads, 2)} (goal <= 3, page hop included); ` +
    `the page hop by itself (a command the host answers at once) ${spread(hop, 1)} us`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
