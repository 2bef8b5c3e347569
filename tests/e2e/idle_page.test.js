'use strict';
// The idle page in the real program: with a project open and nothing happening, the page changes nothing in its
// document and runs no animation while the status bar's timers tick, so the engine has nothing to lay out or paint.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, program, mainWindowReady, openProjectFile, shot } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

// 10 groups of 20 labels.
function projectText() {
  const comps = [];
  let uid = 100;
  for (let g = 0; g < 10; g++) {
    const group = String(uid++);
    comps.push({ UId: group, type: 'group', name: 'Group ' + g, gateway: 'zel-ghost' });
    for (let i = 0; i < 20; i++) comps.push({ UId: String(uid++), type: 'label', name: `Label ${g}.${i}`, parentUId: group, gateway: 'zel-ghost' });
  }
  return JSON.stringify({ Application: { version: '3.1' }, Gateways: [], Components: comps,
    Users: [{ name: 'admin', password: crypto.createHash('md5').update('Secret-1').digest('hex') }] });
}

// Counts the status bar's polls (each reads the connected flag) and records every change of the document.
const WATCH = `
  var w = window.__idle = { polls: 0, changes: [] };
  var desk = window.zelDesk, read = desk.ZELIsConnected;
  desk.ZELIsConnected = function () { w.polls++; return read.apply(this, arguments); };
  w.observer = new MutationObserver(function (list) {
    list.forEach(function (r) {
      var t = r.target.nodeType === 1 ? r.target : r.target.parentNode;
      w.changes.push(r.type + ' ' + (r.attributeName || '') + ' ' + (t ? t.tagName + '#' + t.id + '.' + String(t.className).slice(0, 60) : ''));
    });
  });
  w.observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });`;

test('the idle page changes nothing and animates nothing while the status bar polls', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const file = path.join(app.home.dir, 'idle.zel');
    const saved = await d.executeScript('return JSON.parse(zelDesk.saveProject(arguments[0], arguments[1], "", ""))', projectText(), file);
    assert.equal(saved.status, 'ok', JSON.stringify(saved));
    assert.equal(await openProjectFile(d, file), 'ok');
    await d.wait(() => d.executeScript("return jQuery('#statusbar .zm-status-count').text() === '200 - 10' && !jQuery('#loader').is(':visible')"),
      60000, 'the status bar counts the open project');
    // the quiet update check a few seconds after start-up has had its answer (here a closed port: an error)
    await d.wait(() => d.executeScript("return ['idle', 'checking'].indexOf(AppUpdate.data.status) < 0"), 60000,
      'the start-up update check ends');
    await d.executeScript(WATCH);
    // what the open left to do ends within two polls; from then on three polls change nothing
    await d.wait(() => d.executeScript('return __idle.polls >= 2'), 60000, 'two polls');
    await d.executeScript('__idle.observer.takeRecords(); __idle.changes = []; __idle.polls = 0;');
    await d.wait(() => d.executeScript('return __idle.polls >= 3'), 60000, 'three polls');
    const r = await d.executeScript(`__idle.observer.disconnect();
      return { changes: __idle.changes, animations: document.getAnimations().map(function (a) {
        var t = a.effect && a.effect.target;
        return (a.animationName || a.transitionProperty || 'animation') + ' on ' + (t ? t.tagName + '.' + t.className : '?'); }),
        status: document.getElementById('statusbar').textContent };`);
    assert.deepEqual(r.changes, [], 'nothing in the document changed');
    assert.deepEqual(r.animations, [], 'nothing animates');
    assert.match(r.status, /200 - 10/);
    await shot(d, 'idle-page.png');
  } finally {
    await app.stop();
  }
});
