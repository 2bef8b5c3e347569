'use strict';
// The real program under Xvfb: window "main", its page origin, the page API and second launches.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, invoke } = require('./harness');

let app;
before(async () => {
  app = await startApp();
});
after(async () => {
  if (app) await app.stop();
});

test('window main shows the start page', async () => {
  assert.equal(await app.driver.getTitle(), 'Halvec Manager');
  assert.equal(await app.driver.getCurrentUrl(), 'halvec://localhost/index.html');
});
