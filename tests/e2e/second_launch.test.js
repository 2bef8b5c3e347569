'use strict';
// A second start hands its arguments to the running instance and ends with status 0.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFile } = require('node:child_process');
const { startApp, invoke, runProgram, program } = require('./harness');

const ROOT = path.join(__dirname, '..', '..');
const run = (cmd, args, env) => new Promise((resolve) => {
  execFile(cmd, args, { env, timeout: 30000 }, (err, stdout, stderr) =>
    resolve({ code: err ? (err.code ?? 1) : 0, out: String(stdout).trim(), err: String(stderr) }));
});

let app;
before(async () => {
  app = await startApp();
});
after(async () => {
  if (app) await app.stop();
});

test('a second launch forwards its file and ends with status 0', async () => {
  const first = path.join(app.home.dir, 'first project.zel');
  const second = path.join(app.home.dir, 'second.zel');
  fs.writeFileSync(first, 'x');
  fs.writeFileSync(second, 'x');
  const env = app.home.env;

  // The boot page asks for the start-up file when it is ready (none was given here); from then on a later
  // launch's file goes to window main as the "zel://open-file" event.
  assert.deepEqual(await invoke(app.driver, 'take_startup_file'), { ok: true, value: null });
  await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.__opened = [];
    window.__HALVEC__.listen('zel://open-file', (e) => window.__opened.push(e.payload)).then(() => done());`);
  let r = await runProgram(['--flag', 'first project.zel'], env, undefined, app.home.dir);
  assert.equal(r.code, 0, r.output);
  await app.driver.wait(async () => (await app.driver.executeScript('return window.__opened.length')) > 0, 10000);
  r = await runProgram([second], env);
  assert.equal(r.code, 0, r.output);
  await app.driver.wait(async () => (await app.driver.executeScript('return window.__opened.length')) > 1, 10000);
  assert.deepEqual(await app.driver.executeScript('return window.__opened'), [first, second]);

  // Without a file: nothing is sent.
  r = await runProgram([], env);
  assert.equal(r.code, 0, r.output);
  assert.deepEqual(await invoke(app.driver, 'take_startup_file'), { ok: true, value: null });
  assert.deepEqual(await app.driver.executeScript('return window.__opened'), [first, second]);
});

test('a project opened from the desktop (gio open, xdg-open) reaches the running program', async () => {
  const env = { ...app.home.env, XDG_DATA_DIRS: `${app.home.env.XDG_DATA_HOME}:/usr/share` };
  // The user install of scripts/run, into the test's own home.
  let r = await run(path.join(ROOT, 'scripts', 'install-desktop.sh'), [program, env.XDG_DATA_HOME], env);
  assert.equal(r.code, 0, r.err);
  const entry = path.join(env.XDG_DATA_HOME, 'applications', 'com.halvec.manager.desktop');
  r = await run('desktop-file-validate', [entry], env);
  assert.equal(r.code, 0, r.out + r.err);
  assert.equal(r.out, '');

  const file = path.join(app.home.dir, 'my house.zel');
  fs.writeFileSync(file, 'SQLite format 3\0');
  // By name and by content: *.zel is the project type, an SQLite file of another name stays SQLite.
  const other = path.join(app.home.dir, 'notes.db');
  fs.writeFileSync(other, 'SQLite format 3\0');
  for (const [f, type] of [[file, 'application/x-halvec-project'], [other, 'application/vnd.sqlite3']]) {
    r = await run('gio', ['info', '-a', 'standard::content-type', f], env);
    assert.match(r.out, new RegExp(`standard::content-type: ${type.replace('.', '\\.')}$`, 'm'), f);
  }
  r = await run('xdg-mime', ['query', 'default', 'application/x-halvec-project'], env);
  assert.equal(r.out, 'com.halvec.manager.desktop');

  await app.driver.executeScript('window.__opened = [];');
  r = await run('gio', ['open', file], env);
  assert.equal(r.code, 0, r.err);
  await app.driver.wait(async () => (await app.driver.executeScript('return window.__opened.length')) > 0, 20000,
    'the file reaches the open window');
  assert.deepEqual(await app.driver.executeScript('return window.__opened'), [file]);
});
