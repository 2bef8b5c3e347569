'use strict';
// Parameter events from the server to the page's listener in the real window, against the client library
// alone hearing the same burst from the same test server at the same time (build/bench/zel_bench listen):
// frames per second from the first to the last of each burst; prints both and their ratio (goal >= 0.5).
const { spawn } = require('node:child_process');
const path = require('node:path');
const readline = require('node:readline');
const common = require('./bench_common.js');

common.ensureDisplay(__filename);
const { root, program, startSession, median } = common;
const { startZelServer } = require(path.join(root, 'tests', 'e2e', 'harness.js'));
const ROUNDS = Number(process.env.BENCH_ROUNDS || 3);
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

(async () => {
  common.requireBuilt();
  const server = await startZelServer();
  const s = await startSession(program, { ZEL_LOG: 'warn' });
  const pageRates = [], clientRates = [];
  try {
    await s.driver.wait(async () => (await s.driver.executeScript('return document.readyState')) === 'complete', 30000);
    const connected = await s.driver.executeAsyncScript(
      `const [port, done] = arguments;
       window.__HALVEC__.listen('zel://connection', (e) => { if (e.payload.connection === 'Connection Ready') done(true); })
         .then(() => window.__HALVEC__.invoke('zel_connect', { ip: '127.0.0.1', port, user: 'admin', password: 'admin' }));
       setTimeout(() => done(false), 20000);`,
      String(server.port));
    if (!connected) throw new Error('the page did not connect');
    for (let i = 0; i < ROUNDS; i++) {
      const bare = bareListener(server.port);
      await bare.ready;
      const page = await pageBurst(s.driver);
      const secs = await bare.seconds;
      if (page > 0 && secs > 0) {
        pageRates.push(BURST / page);
        clientRates.push(BURST / secs);
      }
    }
  } finally {
    await s.stop();
    await server.stop();
  }
  if (!pageRates.length) throw new Error('no burst was heard completely');
  const p = median(pageRates), c = median(clientRates);
  console.log(`parameter events to the page's listener (median of ${pageRates.length} bursts of ${BURST}): page ${p.toFixed(0)} events/s, ` +
    `client library alone ${c.toFixed(0)} frames/s, ratio ${(p / c).toFixed(2)} (goal >= 0.5)`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
