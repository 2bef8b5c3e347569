'use strict';
// A second start hands its arguments to the running instance and ends with status 0.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, invoke, runProgram } = require('./harness');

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
