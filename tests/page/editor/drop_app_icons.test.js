'use strict';
// On the booted page: with the selected user's app interface, a component dropped into the interface
// editor takes the app icon its type maps its set icon to; without it the set icon stays.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('../bootpage');
const { DIST, settle, BODY_HTML } = require('../harness');

const HTML = BODY_HTML;

test('a dropped switch shows its app icon with the app interface, its set icon without', async () => {
  const p = startPage({ html: HTML, types: ['switch'] });
  const w = p.window;
  for (let i = 0; i < 300 && !w.jQuery.isReady; i++) await new Promise((r) => setTimeout(r, 10));
  await settle();
  const lamp = w.zelManager.addComponent(undefined, undefined, undefined, 'switch');
  lamp.data.setParamVal('name', 'Lamp');
  lamp.data.setParamVal('icons', w.JSON.parse(JSON.stringify([
    { srcId: 'ZELIcons', iconsPanId: 'ZELIcons', status: 0, position: { x: -800, y: -1122 }, size: { w: 100, h: 102 } }])));
  const admin = w.zelManager.getUsers()[0];
  w.application.selectUser(admin);
  const cases = [
    { name: 'app interface', pemu: true, icon: 'lighting-02', position: { x: 0, y: 0 } },
    { name: 'no app interface', pemu: false, icon: 'ZELIcons', position: { x: -800, y: -1122 } },
  ];
  for (const c of cases) {
    admin.data.enablePemu = c.pemu;
    w.GUI.activate(w.GUI.TAB.EDITOR);
    const d = w.View.ZM_Editor.widgetFor(lamp);
    assert.equal(d.icons[0].iconsPanId, c.icon, c.name);
    assert.deepEqual({ ...d.icons[0].position }, c.position, c.name);
    w.GUI.activate(w.GUI.TAB.COMPONENTS);
  }
  p.window.close();
});
