'use strict';
// reloadContextMenu.js on the boot page's scripts with the real model: the context menus are read
// from their files again, one of each.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { settle, load, DIST } = require('../harness');
const { startPage } = require('../bootpage');

const INDEX = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
const part = (start, end) => INDEX.slice(INDEX.indexOf(start), INDEX.indexOf(end));
const HTML = `<!DOCTYPE html><html><head></head><body>${part('<div id="menubar">', '<!-- tool windows -->')}` +
  `${part('<div id="tabs">', '<!-- modal windows -->')}</body></html>`;

test('reloadContextMenu.js reads the context menus again: one of each, the old ones gone', async () => {
  const p = startPage({ html: HTML });
  await settle();
  await settle();
  const w = p.window;
  const alerts = [];
  w.zelAlert = (t) => alerts.push(String(t));
  const menu = w.presenter.menu;
  const before = menu.menus.editor;
  assert.ok(before, 'the page has its menus');
  load(w, 'script/reloadContextMenu.js');
  assert.deepEqual(alerts, []);
  assert.equal(w.reloadContextMenu.menus, 3);
  assert.notEqual(menu.menus.editor, before);
  assert.equal(before.isConnected, false);
  for (const id of ['editormenu']) assert.equal(w.document.querySelectorAll('#' + id).length, 1, id);
  assert.ok(w.document.querySelector('#editormenu .cm-assignGroupToMap'));
  // the reloaded menu still opens and acts
  menu.selectCurrentMenu(menu.menus.editor, { clientX: 5, clientY: 5 });
  assert.equal(menu.m_currentMenu, menu.menus.editor);
});
