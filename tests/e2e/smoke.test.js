'use strict';
// The real program: the bridge self-test page (ZEL_SMOKE_TEST) and the boot page in window "main".
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, makeHome, fakeBrowser, runProgram, invoke, program, pollUntil } = require('./harness');

const root = path.resolve(__dirname, '..', '..');
const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

// Checks that need a file of another part of the front end; each one is expected to pass once that
// file is part of dist/.
const NEEDS = {
  'readFile returns source synchronously': 'components/mainframe/class.js',
  'eval(readFile(...)) defines its helpers': 'components/mainframe/class.js',
  'asset path with spaces is served (not index.html)': 'assets/pemu-icons/default/Icons - Generic/generic-01.svg',
};

function parseReport(output) {
  const lines = output.split('\n');
  const start = lines.indexOf('─── zel:// bridge smoke test ───');
  if (start < 0) return null;
  const results = [];
  let summary = null;
  for (const line of lines.slice(start + 1)) {
    const m = /^(PASS|FAIL) {2}(.*?) {2}— (.*)$/.exec(line);
    if (m) results.push({ pass: m[1] === 'PASS', name: m[2], detail: m[3] });
    const s = /^(\d+) passed, (\d+) failed$/.exec(line);
    if (s) {
      summary = { passed: Number(s[1]), failed: Number(s[2]) };
      break;
    }
  }
  return { results, summary };
}

test('ZEL_SMOKE_TEST runs the bridge self-test in the real window and exits with its verdict', { skip: missing }, async () => {
  const home = makeHome({ ZEL_SMOKE_TEST: '1', ZEL_MULTI_INSTANCE: '1' });
  try {
    const { code, output } = await runProgram([], home.env, 60000);
    const report = parseReport(output);
    assert.ok(report && report.summary, `no report in the output:\n${output}`);
    assert.equal(report.results.length, report.summary.passed + report.summary.failed);
    const names = report.results.map((r) => r.name);
    for (const name of ['sync XHR returns a value', 'ZelDeskShim installs', 'shim arity contract holds',
      "ZELIsConnected() is the string 'false'", 'loadProject/clearProject flush the readFile cache',
      'webview loads the runtime PNG (asset protocol)', 'innerHTML project <img> loads via global asset:// retry']) {
      assert.ok(names.includes(name), `${name} ran\n${output}`);
    }
    const unexpected = report.results.filter((r) => !r.pass &&
      !(NEEDS[r.name] && !fs.existsSync(path.join(root, 'dist', NEEDS[r.name]))));
    assert.deepEqual(unexpected, [], output);
    assert.equal(code, report.summary.failed > 0 ? 1 : 0);
  } finally {
    home.remove();
  }
});

test('the boot page comes up, takes the launch file, reports script errors, keeps other origins out', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const browser = fakeBrowser(home);
  const project = path.join(home.dir, 'launch.zel');
  fs.writeFileSync(project, 'x');
  const app = await startApp({ home, args: [project] });
  try {
    const { driver } = app;
    assert.equal(await driver.getTitle(), 'Zel Manager');
    await driver.wait(async () => driver.executeScript('return !document.getElementById("zel-boot-splash")'), 20000);
    const globals = await driver.executeScript(`return {
      desk: typeof window.zelDesk, members: window.zelDesk ? Object.keys(window.zelDesk).length : 0,
      qt: typeof window.QT, kit: typeof window.pageKit, kendo: typeof window.kendo, jq: window.jQuery && jQuery.fn.jquery,
      connected: window.zelDesk && zelDesk.ZELIsConnected(), md5: typeof window.md5 === 'function' && md5('abc'),
      common: typeof tooCommonPassword === 'function' && tooCommonPassword('5f4dcc3b5aa765d61d8327deb882cf99'),
      model: typeof window.Model === 'function' && window.zelManager instanceof window.Model &&
        window.model.instance === window.zelManager }`);
    assert.deepEqual(globals, { desk: 'object', members: 81, qt: 'object', kit: 'object', kendo: 'object', jq: '3.5.1',
      connected: 'false', md5: '900150983cd24fb0d6963f7d28e17f72', common: true, model: true });
    // start-up ran without a script error or warning
    const pageTrouble = app.log().split('\n').filter((l) => /^\[\S+ (ERROR|WARN) +js\]/.test(l));
    assert.deepEqual(pageTrouble, [], app.log());
    // the program got the launch file, and the page took it when it was ready
    assert.ok(app.log().includes(`open file: ${project}`), app.log());
    assert.deepEqual(await invoke(driver, 'take_startup_file'), { ok: true, value: null });

    // a link to another origin goes to the system's browser and leaves the page in place
    const before = await driver.getCurrentUrl();
    const links = ['https://127.0.0.1:9/elsewhere?from=main', 'http://127.0.0.1:9/plain'];
    for (const [i, link] of links.entries()) {
      await driver.executeScript(`
        const a = document.createElement('a');
        a.href = arguments[0]; a.textContent = 'x';
        document.body.appendChild(a);
        window.__clickPrevented = null;
        a.addEventListener('click', (e) => { window.__clickPrevented = e.defaultPrevented; });
        a.click();
        a.remove();`, link);
      await driver.wait(async () => browser.urls().length > i, 10000).catch(() => {});
      assert.deepEqual(browser.urls(), links.slice(0, i + 1), app.log());
      assert.equal(await driver.getCurrentUrl(), before);
      assert.equal(await driver.executeScript('return window.__clickPrevented'), true);
    }

    // a script error reaches the host log through jsLog
    await driver.executeScript('setTimeout(function () { throw new Error("smoke-e2e-marker"); }, 0);');
    await pollUntil(() => app.log().includes('smoke-e2e-marker'), 10000, 100);
    assert.match(app.log(), /smoke-e2e-marker @ /);
  } finally {
    await app.stop();
    home.remove();
  }
});
