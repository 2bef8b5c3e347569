'use strict';
// Tool windows of the menus on the boot page with the real widget suite: each holder id stays unique
// however often its windows open, and a window that removes itself on close opens again.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('./bootpage');
const { DIST, load, until, BODY_HTML } = require('./harness');
const { kendoScript } = require('./widgets');

const HTML = BODY_HTML;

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

test('a tool window calls the device set-up once its content is loaded; a name its content lacks throws', async () => {
  const p = startPage({ html: HTML });
  const w = p.window;
  await until(() => w.mainmenu, 20000);
  load(w, await kendoScript());
  const opened = [];
  w.presenter.deviceSetup.open = ($el, key) => opened.push([$el.attr('id'), key]);
  w.mainmenu.openTool('denon');
  await until(() => opened.length > 0, 60000);
  assert.deepEqual(opened, [['denonwindow', 'denon']]);
  // the names of a tool's own scripts, looked up when it shows again or closes
  assert.throws(() => w.mainmenu.toolCall('ONLYSetup.reopen', []), /menu: ONLYSetup\.reopen is missing/);
  assert.throws(() => w.mainmenu.toolCall('ToolWindows.storeNothing', []), /menu: ToolWindows\.storeNothing is missing/);
  w.ToolWindows = { storeRules: function ($el) { return ['stored', this === w.ToolWindows, $el]; } };
  assert.deepEqual(w.mainmenu.toolCall('ToolWindows.storeRules', ['el']), ['stored', true, 'el']);
});
