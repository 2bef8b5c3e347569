'use strict';
// The app-UI documents every save writes, from a project read into the real model with the real
// component types, the presenter's save hooks and the app icon library of dist/.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { page } = require('../presenter/helpers');
const { DIST } = require('../harness');
const { project } = require('./fixture');

const GOLDEN = path.join(__dirname, 'golden', 'uis.json');
const T1 = Date.UTC(2026, 11, 16, 9, 0, 0, 0);
const T2 = Date.UTC(2026, 11, 16, 10, 30, 0, 0);

async function exportPage(doc = project()) {
  const p = await page({
    prefs: { application: { pemu: true, pemuUiVersion: '1.4.0', pemuQrVersion: '2.0.0', pemuQrType: 'app' } },
    ops: { imageFileInfo: ([file]) => JSON.stringify(/garden\.png$/.test(file) ? { width: 640, height: 480, path: file } : { width: 0, height: 0 }) },
  });
  const w = p.window;
  w.eval(fs.readFileSync(path.join(DIST, 'js/Presenter/ResourcesController.js'), 'utf8'));
  w.eval(`
    application.icons = new ResourcesController({ model: zelManager, desk: window.zelDesk, skin: function () { return zelManager.skin; },
      readJson: function (url) { return application.env.readJSON(url); }, publish: function () {}, document: document });
    application.icons.initPemuIcons();
  `);
  p.model.skin.HasPemu = true;
  w.ZelIds.setClock(() => T1);
  assert.equal(p.app.loadProject(w.JSON.parse(JSON.stringify(doc))), true);
  p.model.skin.HasPemu = true;
  return p;
}

const save = (p, t) => { p.window.ZelIds.setClock(() => t); return JSON.parse(JSON.stringify(p.app.snapshot().document)); };
const withoutTimes = (uis) => {
  const out = JSON.parse(JSON.stringify(uis));
  for (const e of Object.values(out)) if (e.config && e.config.createTimestamp !== undefined) e.config.createTimestamp = 0;
  return out;
};

test('the app-UI documents of a classic and a map user match the golden ones and hold over a load and a save', async () => {
  const p = await exportPage();
  const first = save(p, T1);
  if (process.env.UPDATE_GOLDEN) {
    fs.mkdirSync(path.dirname(GOLDEN), { recursive: true });
    fs.writeFileSync(GOLDEN, JSON.stringify(first.UIs, null, 1) + '\n');
  }
  assert.deepEqual(first.UIs, JSON.parse(fs.readFileSync(GOLDEN, 'utf8')));
  const again = await exportPage(first);
  const second = save(again, T2);
  assert.deepEqual(withoutTimes(second.UIs), withoutTimes(first.UIs));
  const admin = second.Users.find((u) => u.name === 'admin');
  assert.equal(admin.pemuUiMd5, new Date(T2).toISOString(), 'the save records the time of its conversion');
});
