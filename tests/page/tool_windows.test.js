'use strict';
// Tool windows of the menus on the boot page with the real widget suite: each holder id stays unique
// however often its windows open, and a window that removes itself on close opens again.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('./bootpage');
const { DIST, load, until } = require('./harness');
const { kendoScript } = require('./widgets');

const BODY = /<body>([\s\S]*)<\/body>/.exec(fs.readFileSync(path.join(DIST, 'index.html'), 'utf8'))[1]
  .replace(/<script[\s\S]*?<\/script>/g, '');
const HTML = `<!DOCTYPE html><html><head></head><body>${BODY}</body></html>`;

test('opening tool windows keeps one element per holder id', async () => {
  const p = startPage({ html: HTML });
  const w = p.window;
  await until(() => w.mainmenu, 20000);
  load(w, await kendoScript());
  const count = (id) => w.document.querySelectorAll(`[id="${id}"]`).length;
  assert.equal(count('zwavewindow'), 1, 'the boot page has its placeholder');
  // the same holder for several tools, one after the other, and the first again
  for (const key of ['zwave', 'zigbee', 'bacnet', 'zwave']) {
    const win = w.mainmenu.openTool(key);
    assert.ok(win, key);
    assert.equal(count('zwavewindow'), 1, key);
    assert.equal(w.jQuery('#zwavewindow').data('kendoWindow'), win, key);
  }
  // a holder the boot page lacks, twice
  for (let i = 0; i < 2; i++) {
    assert.ok(w.mainmenu.openTool('denon'));
    assert.equal(count('denonwindow'), 1);
  }
  // removed on close, then opened again
  const help = w.mainmenu.openTool('editor_help');
  help.close();
  help.destroy();
  assert.equal(count('temp_window'), 0);
  assert.ok(w.mainmenu.openTool('editor_help'), 'opens after it removed itself');
  assert.equal(count('temp_window'), 1);
});
