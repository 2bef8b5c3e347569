'use strict';
// Starts the real program under WebKitWebDriver and hands back a selenium driver for window "main".
// Every start gets private HOME, XDG folders and ZEL_DATA_ROOT in a temp folder; the display comes from
// the environment (scripts/e2e runs the tests under xvfb-run).
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { WebDriver, Capabilities, Key } = require('selenium-webdriver');
const { Executor, HttpClient } = require('selenium-webdriver/http');

const root = path.resolve(__dirname, '..', '..');
const program = process.env.HALVEC_PROGRAM || path.join(root, 'build', 'halvec-manager');
const zelTestServer = process.env.ZEL_TEST_SERVER || path.join(root, 'build', 'zel-test-server');

// With E2E_PRIVATE_DISPLAY=1 (scripts/e2e runs test files side by side) each test file gets an Xvfb display of
// its own, started here before any program, so windows, focus and window lists never mix between files.
function privateDisplay() {
  const file = path.join(os.tmpdir(), `halvec-e2e-display-${process.pid}`);
  const fd = fs.openSync(file, 'w+');
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', fd],
  });
  fs.closeSync(fd);
  const pause = new Int32Array(new SharedArrayBuffer(4));
  const until = Date.now() + 20000;
  let text = '';
  while (!/^\d+\n/.test(text)) {
    if (xvfb.exitCode !== null || Date.now() > until) throw new Error('Xvfb did not start');
    Atomics.wait(pause, 0, 0, 20);
    text = fs.readFileSync(file, 'utf8');
  }
  fs.rmSync(file, { force: true });
  process.env.DISPLAY = `:${text.trim()}`;
  // The display must not keep the test file's process alive; it ends with it.
  xvfb.unref();
  process.on('exit', () => xvfb.kill('SIGKILL'));
}
if (process.env.E2E_PRIVATE_DISPLAY === '1') privateDisplay();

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
    // Server discovery stays on loopback: no multicast group, no broadcast, no cloud registry.
    ZEL_DISCOVER_CONFIG: JSON.stringify({
      listen_address: '127.0.0.1', listen_port: 0, multicast_group: '127.0.0.1', multicast_interface: '127.0.0.1',
      broadcast_address: '127.0.0.1', registry_url: '',
    }),
    // The update check asks loopback (a closed port) unless a test serves manifests itself.
    ZEL_UPDATE_URL: 'http://127.0.0.1:9/updates',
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

// Makes a stand-in the system's default web browser in the home: a desktop entry for http and https links and
// local HTML pages (given as file:// URLs), chosen through the home's mimeapps.list, whose command appends the
// URL it is given to a file and touches no network. Returns { urls() }: the URLs opened so far, oldest first.
function fakeBrowser(home) {
  const marker = path.join(home.dir, 'opened-urls');
  const script = path.join(home.dir, 'fake-browser.sh');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${marker}"\n`, { mode: 0o755 });
  const apps = path.join(home.env.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(path.join(apps, 'halvec-e2e-browser.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=End-to-end test browser', `Exec="${script}" %u`, 'NoDisplay=true',
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;', '',
  ].join('\n'));
  fs.writeFileSync(path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'), [
    '[Default Applications]', 'x-scheme-handler/http=halvec-e2e-browser.desktop',
    'x-scheme-handler/https=halvec-e2e-browser.desktop', 'text/html=halvec-e2e-browser.desktop', '',
  ].join('\n'));
  return {
    urls() {
      try {
        return fs.readFileSync(marker, 'utf8').split('\n').filter(Boolean);
      } catch (_) {
        return [];
      }
    },
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The process and its descendants (the program started by the driver and the engine's processes).
function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch (_) {}
  }
  const out = [];
  const walk = (p) => {
    for (const c of children.get(p) || []) {
      out.push(c);
      walk(c);
    }
  };
  walk(pid);
  return out;
}

function killTree(pid) {
  const all = descendants(pid);
  for (const p of [pid, ...all]) {
    try {
      process.kill(p, 'SIGKILL');
    } catch (_) {}
  }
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
// Unless the home names a session bus, the program gets a keyring of its own for this run (kept in the home),
// as on a desktop: without one each password write waits out the store's time limit and then says so.
async function startApp(options = {}) {
  const home = options.home || makeHome(options.env);
  const ring = home.env.DBUS_SESSION_BUS_ADDRESS || noKeyring ? null : await privateKeyring(home);
  const env = ring ? { ...home.env, DBUS_SESSION_BUS_ADDRESS: ring.address } : home.env;
  const port = await freePort();
  // The driver's and the program's output go to a file: a pipe would keep the test runner waiting on a
  // program that outlives its driver.
  const logFile = path.join(home.dir, `webdriver-${port}.log`);
  const out = fs.openSync(logFile, 'w');
  const wd = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env,
    cwd: home.dir,
    stdio: ['ignore', out, out],
  });
  fs.closeSync(out);
  const readLog = () => {
    try {
      return fs.readFileSync(logFile, 'utf8');
    } catch (_) {
      return '';
    }
  };
  const url = `http://127.0.0.1:${port}`;
  try {
    await waitForServer(url, wd);
  } catch (e) {
    wd.kill('SIGKILL');
    if (ring) ring.stop();
    throw new Error(`${e.message}\n${readLog()}`);
  }
  const caps = new Capabilities();
  caps.set('webkitgtk:browserOptions', { binary: program, args: ['--automation', ...(options.args || [])] });
  let driver;
  try {
    driver = await WebDriver.createSession(new Executor(new HttpClient(url)), caps);
    scaleWaits(driver);
    await driver.manage().setTimeouts({ script: 30000 * WAIT_SCALE });
    await driver.wait(async () => (await driver.executeScript('return document.readyState')) === 'complete', 60000);
  } catch (e) {
    killTree(wd.pid);
    if (ring) ring.stop();
    throw new Error(`session failed: ${e.message}\n${readLog()}`);
  }
  const stop = async () => {
    await Promise.race([driver.quit().catch(() => {}), sleep(5000)]);
    killTree(wd.pid);
    await Promise.race([new Promise((r) => (wd.exitCode !== null ? r() : wd.once('exit', r))), sleep(5000)]);
    if (ring) ring.stop();
    if (!options.home) home.remove();
  };
  return { driver, home, log: readLog, stop };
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

// Starts build/zel-test-server on 127.0.0.1 (the server's side of the connection; shell lines run with /bin/sh
// in `root`, or are only recorded with shell: 'record'); options: user, password, serial, root, shell, dbFile (the
// database is written there on every commit), logic and logicLog (the scripted logic service's script and record
// file), shellReply (the info text of recorded shell lines), dropOnUpload (the first chunk written drops the
// connection). Resolves with { port, output(), send(line), stop() }: send writes a
// line to the server's standard input ("set UID TYPE VALUE").
function startZelServer(options = {}) {
  const args = [];
  for (const key of ['user', 'password', 'serial', 'root', 'shell']) if (options[key] !== undefined) args.push(`--${key}`, options[key]);
  if (options.dbFile !== undefined) args.push('--db-file', options.dbFile);
  if (options.logic !== undefined) args.push('--logic', options.logic);
  if (options.logicLog !== undefined) args.push('--logic-log', options.logicLog);
  if (options.shellReply !== undefined) args.push('--shell-reply', options.shellReply);
  if (options.dropOnUpload) args.push('--drop-on-upload', 'yes');
  // The shell's curl talks to loopback only: no proxy from the environment.
  const env = { ...process.env };
  for (const k of Object.keys(env)) if (/^(https?|ftp|all|no)_proxy$/i.test(k)) delete env[k];
  return new Promise((resolve, reject) => {
    const child = spawn(zelTestServer, args, { env, cwd: options.cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    let started = false;
    child.stderr.on('data', (d) => (err += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`zel-test-server printed no port\n${err}`));
    }, 10000);
    child.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    child.stdout.on('data', (d) => {
      out += d;
      const m = /^(\d+)\n/.exec(out);
      if (!m || started) return;
      started = true;
      clearTimeout(timer);
      const stop = () =>
        new Promise((r) => {
          if (child.exitCode !== null || child.signalCode !== null) return r();
          const kill = setTimeout(() => child.kill('SIGKILL'), 3000);
          child.once('exit', () => {
            clearTimeout(kill);
            r();
          });
          child.kill('SIGTERM');
        });
      resolve({ port: Number(m[1]), output: () => err, send: (line) => child.stdin.write(line + '\n'), stop });
    });
  });
}

// The titles of the top-level windows on the display (empty when xwininfo, from x11-utils, is missing).
function windowTitles() {
  try {
    const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8', timeout: 5000 });
    return [...tree.matchAll(/^\s+0x[0-9a-f]+ "([^"]*)"/gm)].map((m) => m[1]);
  } catch (_) {
    return [];
  }
}

// A wait's time is a limit for a step that failed, not a timing: on a loaded machine a step can take several
// times what it takes alone, so every limit a test gives is stretched by TEST_WAIT_SCALE (default 3), and so is
// the session's limit for an asynchronous script.
const WAIT_SCALE = Number(process.env.TEST_WAIT_SCALE) > 0 ? Number(process.env.TEST_WAIT_SCALE) : 3;
function scaleWaits(driver) {
  const wait = driver.wait.bind(driver);
  driver.wait = (condition, ms, ...rest) => wait(condition, typeof ms === 'number' ? ms * WAIT_SCALE : ms, ...rest);
}

// Checks cond() every `step` ms until it holds or `ms` have passed; the caller asserts what it needs after.
async function pollUntil(cond, ms, step = 50) {
  const end = Date.now() + ms * WAIT_SCALE;
  while (!cond() && Date.now() < end) await sleep(step);
}

// Screenshots of the end-to-end tests go to build/e2e-shots/, taken after two frames so they show
// what the last step changed.
const SHOTS = path.join(root, 'build', 'e2e-shots');
const onPath = (tool) => (process.env.PATH || '').split(':').some((d) => fs.existsSync(path.join(d, tool)));
// Why a private keyring cannot run here, or false.
const noKeyring = (!onPath('dbus-daemon') || !onPath('gnome-keyring-daemon') || !onPath('dbus-send')) &&
  'no dbus-daemon, gnome-keyring-daemon or dbus-send';

// A session bus of our own that activates nothing, with an unlocked keyring daemon on it.
// Resolves with { address, stop() }; a program started with DBUS_SESSION_BUS_ADDRESS = address keeps its
// passwords there instead of waiting on a keyring nobody unlocks.
async function privateKeyring(home) {
  const run = home.env.XDG_RUNTIME_DIR;
  const conf = path.join(home.dir, 'bus.conf');
  fs.writeFileSync(conf, '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n' +
    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n' +
    `<busconfig><type>session</type><listen>unix:dir=${run}</listen><auth>EXTERNAL</auth>` +
    '<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>' +
    '<allow own="*"/></policy></busconfig>\n');
  const env = { ...home.env };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const bus = spawn('dbus-daemon', [`--config-file=${conf}`, '--nofork', '--print-address=1'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('dbus-daemon printed no address')), 10000);
    bus.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(out.split('\n')[0].trim());
      }
    });
  });
  env.DBUS_SESSION_BUS_ADDRESS = address;
  const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
  keyring.stdin.end('keyring-test');
  // Ready once the daemon owns its name and has unlocked its default collection.
  const ready = () => {
    try {
      return execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.secrets', '/org/freedesktop/secrets',
        'org.freedesktop.Secret.Service.ReadAlias', 'string:default'], { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
        .includes('/collection/');
    } catch (_) {
      return false;
    }
  };
  let up = false;
  await pollUntil(() => (up = up || ready()), 15000, 100);
  if (!up) {
    for (const c of [keyring, bus]) c.kill('SIGTERM');
    throw new Error('the private keyring did not come up');
  }
  return {
    address,
    stop() {
      for (const c of [keyring, bus]) if (c.exitCode === null) c.kill('SIGTERM');
    },
  };
}

async function shot(driver, name) {
  await driver.executeAsyncScript('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  fs.mkdirSync(SHOTS, { recursive: true });
  fs.writeFileSync(path.join(SHOTS, name), Buffer.from(await driver.takeScreenshot(), 'base64'));
}

// Until the splash is gone and the Components tab's tree is mounted.
function mainWindowReady(driver) {
  return driver.wait(() => driver.executeScript(
    "return !document.getElementById('zel-boot-splash') && !!window.zelMainTrees && !!zelMainTrees.mounted();"), 20000);
}

// Until the main window is ready and the interface editor is loaded.
function interfaceEditorReady(driver) {
  return driver.wait(() => driver.executeScript(`return !document.getElementById('zel-boot-splash') && !!window.zelMainTrees
    && !!zelMainTrees.mounted() && !!window.zelInterfaceEditor;`), 20000);
}

// The User Interface tab opened by a click; resolves once its editor shows the page of the map style
// ('map') or the rows of the classic one ('classic').
async function openInterfaceEditor(driver, style) {
  const p = pointer(driver);
  await p.click(await p.centre('#tabs a[href="#interface-editor"]'));
  const shown = style === 'map' ? '#interface-editor .zm-mv .dg-svg' : '.zm-cv-row';
  await driver.wait(() => driver.executeScript('return !!(View.ZM_Editor && document.querySelector(arguments[0]))', shown),
    10000, `the ${style} editor shows`);
}

// WebDriver's element lookup does not reach this page's scheme: elements are found by script (the first
// shown one matching the selector, and holding `text` when given) and acted on by their coordinates.
function pointer(driver) {
  const centre = (sel, text) => driver.wait(() => driver.executeScript(`const els = [...document.querySelectorAll(arguments[0])]
      .filter((e) => e.getClientRects().length && (!arguments[1] || e.textContent.includes(arguments[1])));
    if (!els.length) return false; els[0].scrollIntoView({ block: 'nearest' });
    const r = els[0].getBoundingClientRect(); return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2),
      left: Math.round(r.x), top: Math.round(r.y) };`, sel, text || ''), 10000, `${sel} ${text || ''} shows`);
  const move = (at) => driver.actions().move({ x: at.x, y: at.y, origin: 'viewport' });
  const click = async (at, twice) => {
    const a = move(at);
    await (twice ? a.doubleClick() : a.click()).perform();
  };
  // Clicks into a field, selects what it holds and types `text` in its place (nothing typed for "").
  const retype = async (sel, text) => {
    await click(await centre(sel));
    await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(Key.BACK_SPACE).perform();
    if (text) await driver.actions().sendKeys(text).perform();
  };
  // A main menu entry: the top menu's label clicked, then the entry of the open menu.
  const menu = async (top, entry) => {
    await click(await centre('#menu .mm-top > .mm-label', top));
    await click(await centre('#menu .mm-top.mm-open .mm-entry > a', entry));
  };
  return { centre, move, click, retype, menu };
}

// Waits for the page `script` to answer true; a time-out's error adds what `tell()` answers (what the page
// showed, what a server wrote), so that a failure says where it stopped.
async function untilTelling(driver, script, ms, what, tell) {
  try {
    await driver.wait(async () => driver.executeScript(script), ms, what);
  } catch (e) {
    throw new Error(`${e.message}: ${await tell()}`);
  }
}

// Opens a project file through the host and the presenter, as File > Open does after its dialog, and
// selects the first user when none is; answers 'ok' or the host's status.
function openProjectFile(driver, file) {
  return driver.executeScript(`var s = zelDesk.loadProject(arguments[0], '', '');
    if (s.status !== 'ok') return s;
    application.loadProject(JSON.parse(s.project), s.path);
    if (!zelManager.getSelectUser()) application.selectUser(zelManager.getUsers()[0]);
    return 'ok';`, file);
}

// Project > Connect (or `open`, another way to the same window) through the server window: address, port,
// user and password typed with real keys, Ok clicked; resolves once the connection is up and the window has closed. A time-out names what the
// window showed.
async function connectServerWindow(driver, { port, user, password, address = '127.0.0.1', open }, ms = 30000) {
  const p = pointer(driver);
  const click = async (sel, text) => p.click(await p.centre(sel, text));
  const type = p.retype;
  await (open ? open() : p.menu('Project', 'Connect'));
  await driver.wait(() => driver.executeScript(`return jQuery('#databaseManager').dialog('isOpen')`), 10000, 'the server window opens');
  await type('#databaseManager .zm-db-address', address);
  await type('#databaseManager .zm-db-port', String(port));
  await type('#databaseManager .zm-db-user', user);
  await type('#databaseManager .zm-db-password', password);
  await click('.zm-db-dialog .zm-db-ok');
  await untilTelling(driver, `return QT.zel.isConnect() === true && !jQuery('#databaseManager').dialog('isOpen')`,
    ms, 'connected through the server window', async () => JSON.stringify(await driver.executeScript(`return {
      error: jQuery('#databaseManager .zm-db-error').text(), alert: jQuery('#alert').text(), connected: zelDesk.ZELIsConnected() }`)));
}

// The program beside a test server whose logic service plays `script` (answers per plugin and command),
// with the page ready. `records()` reads what the service was asked, one record per request; `until(script,
// ms, what)` waits for the page script to answer true, a time-out telling those records and the server's output.
async function startLogicSession(name, script, { user, password }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `${name}-`));
  const scriptFile = path.join(dir, 'logic.json');
  fs.writeFileSync(scriptFile, JSON.stringify(script));
  const logFile = path.join(dir, 'logic.log');
  const records = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  const server = await startZelServer({ user, password, shell: 'record', logic: scriptFile, logicLog: logFile });
  await app.driver.wait(() => app.driver.executeScript(`return !document.getElementById('zel-boot-splash') && !!window.mainmenu
    && !!window.zelMainTrees && !!zelMainTrees.mounted() && jQuery('#databaseManager').hasClass('ui-dialog-content')`), 60000, 'the page is ready');
  return {
    app, server, dir, records,
    until: (script, ms, what) => untilTelling(app.driver, script, ms, what,
      () => `${JSON.stringify(records())}\n${server.output().slice(-2000)}`),
    async stop() {
      await app.stop();
      await server.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A KNX line and a KNX datapoint on it, as a user adds them: the datapoint double-clicked in the library, its row
// clicked in "My components", the line picked in its panel's gateway list (a native list opens outside the page:
// the option is picked as the list would). Answers 'picked', or the list's texts when the line is not offered.
async function addKnxDatapoint(driver) {
  const { centre, click } = pointer(driver);
  await driver.executeScript(`application.addGateway({ name: 'KNX line', protocol: 'knx3' });`);
  await click(await centre('#componentslibrary-finder'));
  await driver.actions().sendKeys('KNX Datapoint').perform();
  await click(await centre('#library .zm-library-entry[data-type="knxDatapoint"]'), true);
  await click(await centre('#componentscontainer .zm-row', 'KNX Datapoint'));
  return driver.executeScript(`const s = document.getElementById('zm-mainframe-gateway');
    const o = [...s.options].find((e) => e.text.startsWith('KNX line')); if (!o) return [...s.options].map((e) => e.text);
    s.value = o.value; s.dispatchEvent(new Event('change', { bubbles: true })); return 'picked';`);
}

// A private home (ZEL_MULTI_INSTANCE set) whose program keeps its passwords in a keyring of its own, where one can
// run; its remove() stops that keyring too.
async function keyringHome(extraEnv = {}) {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1', ...extraEnv });
  const ring = noKeyring ? null : await privateKeyring(home);
  if (ring) home.env.DBUS_SESSION_BUS_ADDRESS = ring.address;
  const remove = home.remove;
  home.remove = () => {
    if (ring) ring.stop();
    remove();
  };
  return home;
}

module.exports = { addKnxDatapoint, untilTelling, interfaceEditorReady, openInterfaceEditor, keyringHome, startLogicSession, connectServerWindow, openProjectFile, privateKeyring, noKeyring, shot, mainWindowReady, pointer, pollUntil, windowTitles, startApp, makeHome, fakeBrowser, invoke, runProgram, program, startZelServer, zelTestServer };
