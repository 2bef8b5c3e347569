'use strict';
// The voice-control device editor in the real program: opened from the component's panel ("Setup
// Components"), a LIGHT dragged onto the room and an OUTLET dragged onto the light (before it), the switch bound
// to ON_OFF, closed (saved into gui/treeData) and opened again (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, program, shot, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

async function drag(d, from, to) {
  let a = d.actions().move({ x: Math.round(from.x), y: Math.round(from.y), origin: 'viewport' }).press();
  for (let i = 1; i <= 8; i++) {
    a = a.move({ x: Math.round(from.x + (to.x - from.x) * i / 8), y: Math.round(from.y + (to.y - from.y) * i / 8), origin: 'viewport' });
  }
  await a.release().perform();
}

const structure = (d) => d.executeScript(`var e = window.voiceEditor;
  if (!e || !e.isOpen()) return null;
  return JSON.parse(JSON.stringify(e.structure.getJSON(true, true)));`);

test('Voice control: the device editor from the panel, devices dragged onto a room and a device, a switch bound, saved on close', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    // a loaded machine starts slowly: a longer wait than mainWindowReady's
    await d.wait(() => d.executeScript("return !document.getElementById('zel-boot-splash') && !!window.zelMainTrees && !!zelMainTrees.mounted();"),
      60000, 'the main window is ready');
    const p = pointer(d);
    const ids = await d.executeScript(`var s = application.addComponent('switch'); s.data.setParamVal('name', 'Kitchen lamp');
      var v = application.addComponent('voice_control');
      return { sw: String(s.data.UId), vc: String(v.data.UId), name: String(v.data.getParamVal('name')) };`);
    await p.click(await p.centre('#componentscontainer .zm-row', ids.name));
    await d.wait(() => d.executeScript(`return !!document.querySelector('#componentproperties .zm-voice-setup')`), 10000, 'the panel shows');
    const panel = await d.executeScript(`return { text: document.querySelector('#componentproperties').innerText,
      id: JSON.parse(zelManager.getComponentByUid(arguments[0]).data.getParamVal('gui/voiceuuid')).id,
      qr: document.querySelector('#componentproperties canvas.zm-voice-qr').getBoundingClientRect().width };`, ids.vc);
    assert.match(panel.id, /^\d{12}$/);
    assert.ok(panel.text.includes(panel.id.replace(/(\d{4})(?=\d)/g, '$1 ')), 'the identity in three groups');
    assert.match(panel.text, /Save all Voice controls QR codes/);
    assert.equal(Math.round(panel.qr), 200);
    await shot(d, 'voice-control-panel.png');

    await p.click(await p.centre('#componentproperties .zm-voice-setup', 'Setup Components'));
    await d.wait(() => d.executeScript(`return !!document.querySelector('.zm-voice-dialog .zm-voice-tree li.jstree-node')`), 10000, 'the editor opens');
    const win = await d.executeScript(`var r = document.querySelector('.zm-voice-dialog').getBoundingClientRect();
      return { w: r.width / innerWidth, h: r.height / innerHeight, title: document.querySelector('.zm-voice-dialog .ui-dialog-title').textContent };`);
    assert.equal(win.title, 'Voice control manager');
    assert.ok(Math.abs(win.w - 0.87) < 0.02 && Math.abs(win.h - 0.87) < 0.02, JSON.stringify(win));

    // LIGHT dragged onto "Room 1"
    await drag(d, await p.centre('.zm-voice-device-type[data-device-type="LIGHT"]'), await p.centre('.zm-voice-tree .jstree-anchor', 'Room 1'));
    await d.wait(async () => { const s = await structure(d); return s && s[0].items.length === 1; }, 10000, 'the drop adds a light into the room');
    // OUTLET dragged onto the light: it goes before it, inside the same room
    await drag(d, await p.centre('.zm-voice-device-type[data-device-type="OUTLET"]'), await p.centre('.zm-voice-tree .jstree-anchor', 'Light'));
    await d.wait(async () => { const s = await structure(d); return s && s[0].items.length === 2; }, 10000, 'the drop adds an outlet');
    let s = await structure(d);
    assert.deepEqual(s[0].items.map((x) => x.deviceType), ['OUTLET', 'LIGHT']);

    // the light's ON_OFF bound to the switch (a native drop-down: set by script)
    await p.click(await p.centre('.zm-voice-tree .jstree-anchor', 'Light'));
    await d.wait(() => d.executeScript(`return !!document.querySelector('.zm-voice-trait[data-trait="ON_OFF"] select.zm-voice-component')`), 10000);
    await d.executeScript(`var s = document.querySelector('.zm-voice-trait[data-trait="ON_OFF"] select.zm-voice-component');
      s.value = arguments[0]; s.dispatchEvent(new Event('change', { bubbles: true }));`, ids.sw);
    const bound = await d.executeScript(`return zelManager.getComponentByUid(arguments[0]).data.getParamVal('gui/voice_comp_bind_ON_OFF')`, ids.vc);
    assert.equal(bound, ids.sw);
    await shot(d, 'voice-editor.png');

    await p.click(await p.centre('.zm-voice-dialog .ui-dialog-titlebar-close'));
    await d.wait(() => d.executeScript(`return !window.voiceEditor.isOpen()`), 10000, 'the window closes');
    const saved = await d.executeScript(`var c = zelManager.getComponentByUid(arguments[0]).data, t = c.getParamVal('gui/treeData');
      return { tree: JSON.parse(JSON.stringify(typeof t === 'string' ? JSON.parse(t) : t)),
        temp: Object.keys(c.getData()).filter(function (k) { return k.indexOf('gui/voice_comp_bind_') === 0; }) };`, ids.vc);
    assert.equal(saved.tree.voiceUuid, panel.id);
    assert.deepEqual(saved.temp, []);
    const room = saved.tree.items[0];
    assert.equal(room.nodeType, 'ROOM');
    assert.deepEqual(room.items.map((x) => [x.deviceType, x.name]), [['OUTLET', 'Outlet'], ['LIGHT', 'Light']]);
    assert.deepEqual(room.items[1].traits.find((t) => t.traitType === 'ON_OFF'), { traitType: 'ON_OFF', zelBind: ids.sw });
    assert.equal(JSON.stringify(saved.tree).includes('"required"'), false, 'no descriptive keys in the saved form');

    // opened again, the structure comes back
    await p.click(await p.centre('#componentproperties .zm-voice-setup', 'Setup Components'));
    await d.wait(() => d.executeScript(`return document.querySelectorAll('.zm-voice-dialog .zm-voice-tree li.jstree-node').length === 3`), 10000, 'reopened with its room and devices');
    s = await structure(d);
    assert.deepEqual(s, saved.tree.items);
    await p.click(await p.centre('.zm-voice-tree .jstree-anchor', 'Light'));
    await d.wait(() => d.executeScript(`var s = document.querySelector('.zm-voice-trait[data-trait="ON_OFF"] select.zm-voice-component');
      return !!s && s.value === arguments[0];`, ids.sw), 10000, 'the binding shows again');
    await shot(d, 'voice-editor-reopened.png');
    await p.click(await p.centre('.zm-voice-dialog .ui-dialog-titlebar-close'));
  } catch (e) {
    await shot(app.driver, 'voice-editor-failed.png').catch(() => {});
    throw e;
  } finally {
    await app.stop();
  }
});
