'use strict';
// What the page benchmarks share: the display, the binaries to compare, and a WebKitWebDriver session on one.
const { spawnSync, spawn } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { WebDriver, Capabilities } = require('selenium-webdriver');
const { Executor, HttpClient } = require('selenium-webdriver/http');

const root = path.resolve(__dirname, '..');
const { makeHome } = require(path.join(root, 'tests', 'e2e', 'harness.js'));
const program = path.join(root, 'build', 'halvec-manager');
const floor = path.join(root, 'build', 'bench-tools', 'webkit-floor');
const stage = path.join(root, 'build', 'stage');

// Re-runs the calling script under xvfb-run when there is no display.
function ensureDisplay(script) {
  if (process.env.DISPLAY) return;
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1600x1200x24', process.execPath, script], { stdio: 'inherit' });
  process.exit(r.status === null ? 1 : r.status);
}

function requireBuilt() {
  for (const f of [program, floor]) if (!fs.existsSync(f)) throw new Error(`missing ${f}: build first`);
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Starts WebKitWebDriver in a private home and a session on binary. prepare(home) runs before the start;
// onStart() is called just before the session is asked for. Answers { driver, home, stop }.
async function startSession(binary, env, prepare, onStart) {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1', FLOOR_ROOT: stage, ...env });
  if (prepare) prepare(home);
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
  if (onStart) onStart();
  const driver = await WebDriver.createSession(new Executor(new HttpClient(url)), caps);
  const stop = async () => {
    try {
      await driver.quit();
    } catch (_) {}
    wd.kill('SIGTERM');
    await new Promise((r) => (wd.exitCode !== null ? r() : wd.once('exit', r)));
    home.remove();
  };
  return { driver, home, stop };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Waits for window main's trees (and the interface editor with editor true); a start on a busy machine may take
// longer than a test waits.
function mainReady(driver, { editor = false } = {}) {
  return driver.wait(() => driver.executeScript(
    "return !document.getElementById('zel-boot-splash') && !!window.zelMainTrees && !!zelMainTrees.mounted()" +
    (editor ? ' && !!window.zelInterfaceEditor;' : ';')), 180000);
}

// Writes a project text as the file `file` through the host.
async function writeProject(driver, text, file) {
  const s = await driver.executeScript('return JSON.parse(zelDesk.saveProject(arguments[0], arguments[1], "", ""))', text, file);
  if (s.status !== 'ok') throw new Error('the host did not write the project: ' + JSON.stringify(s));
}

// A project of `count` components in groups of 20 members each, every member of one of the program's own types,
// with the user admin (password "Secret-1").
function projectText(count) {
  const types = ['label', 'wait', 'knxDatapoint'];
  const comps = [];
  let uid = 100;
  let group;
  for (let i = 0; comps.length < count; i++) {
    if (i % 21 === 0) {
      group = String(uid++);
      comps.push({ UId: group, type: 'group', name: 'Group ' + i, gateway: 'zel-ghost' });
    } else {
      comps.push({ UId: String(uid++), type: types[i % types.length], name: 'C' + i, parentUId: group, gateway: 'zel-ghost' });
    }
  }
  return JSON.stringify({ Application: { version: '3.1' }, Gateways: [], Components: comps,
    Users: [{ name: 'admin', password: crypto.createHash('md5').update('Secret-1').digest('hex') }] });
}

// Opens `file` logged in as admin; `probe` is page script run after the open with `ok` (the open's answer) in
// scope; answers what it returns.
function openAsAdmin(driver, file, probe) {
  return driver.executeScript(`
    var ok = application.openLoggedIn({ project: { projectName: arguments[1], projectPath: arguments[0] }, user: 'admin' });
    ${probe}`, file, path.basename(file));
}

module.exports = { root, program, floor, stage, ensureDisplay, requireBuilt, startSession, median, mainReady, writeProject, openAsAdmin, projectText };
