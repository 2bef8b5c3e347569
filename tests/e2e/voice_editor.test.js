'use strict';
// The voice-control device editor in the real program: opened from the component's panel ("Setup
// Components"), a LIGHT dragged onto the room and an OUTLET dragged onto the light (before it), the switch bound
// to ON_OFF, closed (saved into gui/treeData) and opened again (screenshots in build/e2e-shots/). "Save all Voice
// controls QR codes" writes the page of every voice control's QR code and hands it to the system browser.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { fileURLToPath } = require('node:url');
const jsQR = require('jsqr');
const { startApp, makeHome, fakeBrowser, pollUntil, program, shot, pointer } = require('./harness');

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
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const browser = fakeBrowser(home);
  const app = await startApp({ home });
  try {
    const d = app.driver;
    // a loaded machine starts slowly: a longer wait than mainWindowReady's
    await d.wait(() => d.executeScript("return !document.getElementById('zel-boot-splash') && !!window.zelMainTrees && !!zelMainTrees.mounted();"),
      60000, 'the main window is ready');
    const p = pointer(d);
    const ids = await d.executeScript(`var s = application.addComponent('switch'); s.data.setParamVal('name', 'Kitchen lamp');
      var v = application.addComponent('voice_control'), other = application.addComponent('voice_control');
      other.data.setParamVal('name', 'Hall <b>"voice"</b> & co');
      return { sw: String(s.data.UId), vc: String(v.data.UId), name: String(v.data.getParamVal('name')),
        other: String(other.data.UId) };`);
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

    // the QR page of both voice controls: written into the storage folder's cache/, opened by the system browser
    await p.click(await p.centre('#componentproperties .zm-voice-save-all', 'Save all Voice controls QR codes'));
    await pollUntil(() => browser.urls().length > 0, 10000);
    const opened = browser.urls();
    assert.equal(opened.length, 1, JSON.stringify(opened));
    const page = opened[0].startsWith('file:') ? fileURLToPath(opened[0]) : opened[0];
    const storage = await d.executeScript('return zelDesk.getStoragePath()');
    assert.equal(page, `${storage}/cache/voice_control_qr.html`);
    const html = fs.readFileSync(page, 'utf8');
    const other = await d.executeScript(`return JSON.parse(zelManager.getComponentByUid(arguments[0]).data.getParamVal('gui/voiceuuid')).id`, ids.other);
    const captions = [...html.matchAll(/<figcaption>(.*?)<\/figcaption>/g)].map((m) => m[1]);
    assert.deepEqual(captions, [`${ids.name}<br>ID: ${panel.id}`, `Hall &lt;b&gt;&quot;voice&quot;&lt;/b&gt; &amp; co<br>ID: ${other}`]);
    assert.equal(/<b>/.test(html), false, 'the name is text, not markup');
    // each picture reads back as its component's identity
    const pictures = [...html.matchAll(/<img [^>]*src="(data:image\/png;base64,[^"]+)"/g)].map((m) => m[1]);
    assert.equal(pictures.length, 2);
    for (const [i, id] of [panel.id, other].entries()) {
      const pixels = await d.executeAsyncScript(`var done = arguments[arguments.length - 1], img = new Image();
        img.onload = function () {
          var c = document.createElement('canvas'); c.width = img.width; c.height = img.height;
          var x = c.getContext('2d'); x.fillStyle = '#fff'; x.fillRect(0, 0, c.width, c.height); x.drawImage(img, 0, 0);
          var data = x.getImageData(0, 0, c.width, c.height).data, bin = '';
          for (var k = 0; k < data.length; k++) bin += String.fromCharCode(data[k]);
          done({ w: c.width, h: c.height, data: btoa(bin) });
        };
        img.onerror = function () { done(null); };
        img.src = arguments[0];`, pictures[i]);
      assert.ok(pixels, 'the picture loads');
      const decoded = jsQR(new Uint8ClampedArray(Buffer.from(pixels.data, 'base64')), pixels.w, pixels.h);
      assert.deepEqual(decoded && JSON.parse(decoded.data), { id }, `picture ${i + 1}`);
    }
    // the page as a browser shows it, in a frame over the window for the screenshot
    await d.executeScript(`var f = document.createElement('iframe'); f.id = 'zm-e2e-qr-page'; f.srcdoc = arguments[0];
      f.style.cssText = 'position:fixed;left:0;top:0;width:900px;height:500px;z-index:100000;background:#fff;border:0';
      document.body.appendChild(f);`, html);
    await d.wait(() => d.executeScript(`var f = document.getElementById('zm-e2e-qr-page');
      return !!f.contentDocument && [...f.contentDocument.images].length === 2 && [...f.contentDocument.images].every(function (i) { return i.complete && i.naturalWidth > 0; });`), 10000, 'the QR page shows');
    await shot(d, 'voice-control-qr-page.png');
    await d.executeScript(`document.getElementById('zm-e2e-qr-page').remove();`);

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
    home.remove();
  }
});
