'use strict';
// Start-up to the page's load event: the program against the engine floor (a bare WebKitGTK window loading
// the same start page from the disk), alternated in one run; prints both medians and their ratio (goal <= 1.2).
// Both are started by WebKitWebDriver, so its cost is on both sides.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

if (!process.env.DISPLAY) {
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1600x1200x24', process.execPath, __filename], { stdio: 'inherit' });
  process.exit(r.status === null ? 1 : r.status);
}

const root = path.resolve(__dirname, '..');
const { makeHome } = require(path.join(root, 'tests', 'e2e', 'harness.js'));
const { spawn } = require('node:child_process');
const net = require('node:net');
const { WebDriver, Capabilities } = require('selenium-webdriver');
const { Executor, HttpClient } = require('selenium-webdriver/http');

const ROUNDS = Number(process.env.BENCH_ROUNDS || 7);
const program = path.join(root, 'build', 'halvec-manager');
const floor = path.join(root, 'build', 'bench-tools', 'webkit-floor');
const stage = path.join(root, 'build', 'stage');

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Milliseconds from asking for the session to the page's load event end.
async function once(binary, extraEnv) {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1', FLOOR_ROOT: stage, ...extraEnv });
  const port = await freePort();
  const wd = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env: home.env, stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 200; i++) {
    try {
      if ((await fetch(url + '/status')).ok) break;
    } catch (_) {}
    await new Promise((r) => setTimeout(r, 50));
  }
  const caps = new Capabilities();
  caps.set('webkitgtk:browserOptions', { binary, args: ['--automation'] });
  const t0 = Date.now();
  const driver = await WebDriver.createSession(new Executor(new HttpClient(url)), caps);
  let end = 0;
  await driver.wait(async () => {
    end = await driver.executeScript('return performance.timing.loadEventEnd');
    return end > 0;
  }, 30000);
  try {
    await driver.quit();
  } catch (_) {}
  wd.kill('SIGTERM');
  await new Promise((r) => (wd.exitCode !== null ? r() : wd.once('exit', r)));
  home.remove();
  return end - t0;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  for (const f of [program, floor]) if (!fs.existsSync(f)) throw new Error(`missing ${f}: build first`);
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
