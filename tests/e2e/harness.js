'use strict';
// Starts the real program under WebKitWebDriver and hands back a selenium driver for window "main".
// Every start gets private HOME, XDG folders and ZEL_DATA_ROOT in a temp folder; the display comes from
// the environment (scripts/e2e runs the tests under xvfb-run).
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { WebDriver, Capabilities } = require('selenium-webdriver');
const { Executor, HttpClient } = require('selenium-webdriver/http');

const root = path.resolve(__dirname, '..', '..');
const program = process.env.HALVEC_PROGRAM || path.join(root, 'build', 'halvec-manager');

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// A private home with XDG folders and a data root; env holds what a program start in it needs.
function makeHome(extraEnv = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'halvec-e2e-'));
  const sub = (name) => {
    const p = path.join(dir, name);
    fs.mkdirSync(p, { recursive: true, mode: 0o700 });
    return p;
  };
  const env = {
    ...process.env,
    HOME: sub('home'),
    XDG_DATA_HOME: sub('home/.local/share'),
    XDG_CONFIG_HOME: sub('home/.config'),
    XDG_CACHE_HOME: sub('home/.cache'),
    XDG_RUNTIME_DIR: sub('runtime'),
    TMPDIR: sub('tmp'),
    ZEL_DATA_ROOT: path.join(dir, 'data'),
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    ZEL_LOG_STYLE: 'never',
    ...extraEnv,
  };
  for (const [k, v] of Object.entries(env)) if (v === undefined) delete env[k];
  // The program may still be writing its caches while it ends: retry, and never fail a test on clean-up.
  const remove = () => {
    try {
      fs.rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (_) {}
  };
  return { dir, env, remove };
}

async function waitForServer(url, child, ms = 20000) {
  const until = Date.now() + ms;
  for (;;) {
    if (child.exitCode !== null) throw new Error('WebKitWebDriver ended early');
    try {
      const res = await fetch(url + '/status');
      if (res.ok) return;
    } catch (_) {}
    if (Date.now() > until) throw new Error('WebKitWebDriver did not start');
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Starts the program; options: args (program arguments), env (added to the private environment),
// home (reuse a home from makeHome). Returns { driver, home, log(), stop() }.
async function startApp(options = {}) {
  const home = options.home || makeHome(options.env);
  const port = await freePort();
  let log = '';
  const wd = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: home.env,
    cwd: home.dir,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  wd.stdout.on('data', (d) => (log += d));
  wd.stderr.on('data', (d) => (log += d));
  const url = `http://127.0.0.1:${port}`;
  try {
    await waitForServer(url, wd);
  } catch (e) {
    wd.kill('SIGKILL');
    throw new Error(`${e.message}\n${log}`);
  }
  const caps = new Capabilities();
  caps.set('webkitgtk:browserOptions', { binary: program, args: ['--automation', ...(options.args || [])] });
  let driver;
  try {
    driver = await WebDriver.createSession(new Executor(new HttpClient(url)), caps);
    await driver.wait(async () => (await driver.executeScript('return document.readyState')) === 'complete', 20000);
  } catch (e) {
    wd.kill('SIGKILL');
    throw new Error(`session failed: ${e.message}\n${log}`);
  }
  const stop = async () => {
    try {
      await driver.quit();
    } catch (_) {}
    wd.kill('SIGTERM');
    await new Promise((r) => (wd.exitCode !== null ? r() : wd.once('exit', r)));
    if (!options.home) home.remove();
  };
  return { driver, home, log: () => log, stop };
}

// Calls window.__HALVEC__.invoke in the page: { ok: true, value } or { ok: false, error }.
async function invoke(driver, name, args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__HALVEC__.invoke(arguments[0], arguments[1])
       .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
    name,
    args || {},
  );
}

// Runs the program without a driver (a second launch); resolves with { code, output }.
function runProgram(args, env, ms = 20000, cwd = undefined) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`program did not end\n${output}`));
    }, ms);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, output });
    });
  });
}

module.exports = { startApp, makeHome, invoke, runProgram, program };
