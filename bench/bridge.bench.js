'use strict';
// A bridge round trip (a blocking readFile of a small file) against the engine floor's bare echo scheme,
// each timed inside its own page over many calls, alternated in one run; prints both and their ratio
// (goal <= 1.15).
const { spawnSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

if (!process.env.DISPLAY) {
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1600x1200x24', process.execPath, __filename], { stdio: 'inherit' });
  process.exit(r.status === null ? 1 : r.status);
}

const root = path.resolve(__dirname, '..');
const { makeHome } = require(path.join(root, 'tests', 'e2e', 'harness.js'));
const net = require('node:net');
const { WebDriver, Capabilities } = require('selenium-webdriver');
const { Executor, HttpClient } = require('selenium-webdriver/http');

const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);
const CALLS = Number(process.env.BENCH_CALLS || 2000);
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

async function session(binary) {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1', FLOOR_ROOT: stage, ZEL_LOG: 'warn' });
  fs.mkdirSync(path.join(home.env.ZEL_DATA_ROOT, 'project'), { recursive: true });
  fs.writeFileSync(path.join(home.env.ZEL_DATA_ROOT, 'project', 'bench.json'), '{"small":true}');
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
  const driver = await WebDriver.createSession(new Executor(new HttpClient(url)), caps);
  await driver.wait(async () => (await driver.executeScript('return document.readyState')) === 'complete', 30000);
  const stop = async () => {
    try {
      await driver.quit();
    } catch (_) {}
    wd.kill('SIGTERM');
    await new Promise((r) => (wd.exitCode !== null ? r() : wd.once('exit', r)));
    home.remove();
  };
  return { driver, stop };
}

// Microseconds per blocking POST of body to target, over CALLS calls.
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

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  for (const f of [program, floor]) if (!fs.existsSync(f)) throw new Error(`missing ${f}: build first`);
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
