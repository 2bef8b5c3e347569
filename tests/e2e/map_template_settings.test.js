'use strict';
// The settings panels of a map template's editor in the real program: a switch shape's circle
// option, the container's colours through the picker, a picture read from a file with "Change image"
// and a resize by the handle (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, program, shot, pointer, mainWindowReady } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

// A 24-bit BMP of w x h pixels, all one colour (the picker turns it into a PNG).
function bmp(w, h, rgb) {
  const row = Math.ceil((w * 3) / 4) * 4, size = 54 + row * h;
  const b = Buffer.alloc(size);
  b.write('BM', 0, 'ascii');
  b.writeUInt32LE(size, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(w, 18);
  b.writeInt32LE(h, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  b.writeUInt32LE(row * h, 34);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
    const o = 54 + y * row + x * 3;
    b[o] = rgb[2]; b[o + 1] = rgb[1]; b[o + 2] = rgb[0];
  }
  return b;
}

async function drag(d, from, to) {
  let a = d.actions().move({ x: Math.round(from.x), y: Math.round(from.y), origin: 'viewport' }).press();
  for (let i = 1; i <= 6; i++) {
    a = a.move({ x: Math.round(from.x + (to.x - from.x) * i / 6), y: Math.round(from.y + (to.y - from.y) * i / 6), origin: 'viewport' });
  }
  await a.release().perform();
}

test('Map template editor: settings panels of a shape, the container and a picture', { skip: missing }, async () => {
  const app = await startApp();
  try {
    const d = app.driver;
    // the start-up takes long on a loaded machine
    await d.wait(() => d.executeScript("return !document.getElementById('zel-boot-splash')"), 120000, 'the splash goes');
    await mainWindowReady(d);
    const p = pointer(d);
    const picture = path.join(app.home.dir, 'sign.bmp');
    fs.writeFileSync(picture, bmp(40, 20, [200, 40, 40]));
    await d.executeScript(`var c = application.addComponent('maptemplate'); c.data.setParamVal('name', 'Hall plan');`);
    await p.click(await p.centre('#componentscontainer .zm-row', 'Hall plan'));
    await p.click(await p.centre('#componentproperties .zm-mt-edit', 'Edit template'));
    await d.wait(() => d.executeScript('return !!document.querySelector(".zm-mte-dialog .zm-mte-surface .dg-svg")'), 10000, 'the editor opens');
    // a double click, tried again when its clicks came too far apart on a loaded machine
    const twice = async (at, done, what) => {
      for (let i = 0; i < 4; i++) {
        await p.click(typeof at === 'function' ? await at() : at, true);
        try { await d.wait(done, 4000); return; } catch (_) { /* again */ }
      }
      throw new Error(what + ': the double click did nothing');
    };
    const shapes = () => d.executeScript('return JSON.parse(JSON.stringify(mapTemplateEditor.shapes))');
    const centreOf = (id) => d.executeScript(`var r = document.querySelector('.zm-mte-surface .dg-shape[data-id="' + arguments[0] + '"]').getBoundingClientRect();
      return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2), right: Math.round(r.right), bottom: Math.round(r.bottom) };`, id);

    // a switch shape by a double click on the palette, its panel by a double click on it
    await twice(() => p.centre('.zm-mte-entry[data-type="switch"]'), async () => (await shapes()).length === 2, 'the switch is added');
    const sw = (await shapes())[1];
    await twice(() => centreOf(sw.id), () => d.executeScript('return !!document.querySelector(".zm-mte-settings")'), 'the settings panel opens');
    const rows = await d.executeScript(`return [...document.querySelectorAll('.zm-mte-settings .zm-mte-set > span')].map(function (s) { return s.textContent; })`);
    assert.deepEqual(rows, ['Component name:', 'Disable circle icon:', 'Color to circle icon:', 'Viewmode:', 'Blink when active:', 'List order:']);
    await shot(d, 'map-template-settings-switch.png');
    const panelText = await d.executeScript('return document.querySelector(".zm-mte-settings").innerText');
    assert.doesNotMatch(panelText, /undefined|NaN/);
    await p.click(await p.centre('.zm-mte-settings [data-key="circle_icon"]'));
    await d.wait(async () => (await shapes())[1].custom.circle_icon === true, 5000, 'the circle is off');
    assert.deepEqual([(await shapes())[1].width, (await shapes())[1].height], [sw.width + 1, sw.height + 1], 'a pixel larger each way');
    await p.click(await p.centre('.zm-mte-settings [data-key="blink"]'));
    await d.wait(async () => (await shapes())[1].custom.blinkIconComponent === 'itself', 5000, 'it blinks when active');
    await p.move({ x: 5, y: 5 }).perform();
    await d.wait(() => d.executeScript('return !document.querySelector(".zm-mte-settings")'), 5000, 'leaving the panel closes it');

    // the container's border colour through the picker: opaque is solid
    const cont = await centreOf(1);
    await twice({ x: cont.x, y: cont.bottom - 6 }, () => d.executeScript('return !!document.querySelector(".zm-mte-settings [data-key=\\"dash_color\\"]")'), 'the container panel');
    await p.click(await p.centre('.zm-mte-settings [data-key="dash_color"] + .sp-replacer'));
    await d.wait(() => d.executeScript('return [...document.querySelectorAll(".zm-mte-picker")].some(function (e) { return e.offsetParent !== null; })'),
      5000, 'the picker opens');
    await d.executeScript(`var $c = jQuery('.zm-mte-settings [data-key="dash_color"]');
      var $box = jQuery($c.spectrum('container')); $box.find('.sp-input').val('rgb(0, 200, 120)').trigger('change');`);
    await shot(d, 'map-template-settings-colour.png');
    await p.click(await p.centre('.zm-mte-picker:not(.sp-hidden) .sp-choose'));
    await d.wait(async () => (await shapes())[0].custom.dash_color === 'rgba(0,200,120,1)', 5000, 'the border colour is stored');
    assert.equal((await shapes())[0].custom.dash_type, 'solid');
    await d.executeScript('mapTemplateEditor.closePanel()');

    // an image shape takes a picture from a file, keeping its height
    await d.executeScript('QT.getOpenFileName = function () { return Promise.resolve(arguments[0]); }.bind(null, arguments[0]);', picture);
    await twice(() => p.centre('.zm-mte-entry[data-type="image"]'), async () => (await shapes()).length === 3, 'the image is added');
    const im = (await shapes())[2];
    await twice(() => centreOf(im.id), () => d.executeScript('return !!document.querySelector(".zm-mte-settings .zm-mte-change-image")'), 'the image panel');
    await p.click(await p.centre('.zm-mte-settings .zm-mte-change-image', 'Change image'));
    await d.wait(async () => /^data:image\/png;base64,/.test(((await shapes())[2].image || {}).path), 10000, 'the picture is read as PNG');
    const pic = (await shapes())[2];
    assert.deepEqual([pic.image.width, pic.image.height, pic.height, pic.width], [40, 20, im.height, im.height * 2]);
    assert.ok(fs.existsSync(picture), 'the picked file stays where it is');

    // a resize by the south-east handle stores the drawn size less 1
    const sel = await centreOf(im.id);
    await drag(d, { x: sel.right - 1, y: sel.bottom - 1 }, { x: sel.right + 29, y: sel.bottom + 19 });
    await d.wait(async () => (await shapes())[2].height !== pic.height, 5000, 'the image is resized');
    const drawn = await d.executeScript(`var s = mapTemplateEditor.surface.shape(arguments[0]); return [s.width, s.height];`, im.id);
    const stored = (await shapes())[2];
    assert.deepEqual([stored.width + 1, stored.height + 1], drawn);
    await shot(d, 'map-template-settings-picture.png');
    const text = await d.executeScript('return document.querySelector(".zm-mte-dialog").innerText');
    assert.doesNotMatch(text, /undefined|NaN/);

    await p.click(await p.centre('.zm-mte-dialog .ui-dialog-titlebar-close'));
    const saved = await d.executeScript(`var c = zelManager.getSelectComponent().data; return JSON.parse(JSON.stringify(c.getParamVal('gui/templateData')));`);
    assert.equal(saved.components[0].custom.dash_color, 'rgba(0,200,120,1)');
    assert.equal(saved.components[1].custom.circle_icon, true);
    assert.match(saved.components[2].image.path, /^data:image\/png;base64,/);
  } finally {
    await app.stop();
  }
});
