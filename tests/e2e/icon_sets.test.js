'use strict';
// The icon sets window in the real program: a PNG made by the test is added as the user's own set (the
// native file dialog is the one step a person clicks; the test hands its path to the window's add path),
// the window is looked at, Ok is clicked, and the set is kept in the custom icon folder.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { startApp, makeHome, program } = require('./harness');

const root = path.resolve(__dirname, '..', '..');
const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const SHOTS = path.join(root, 'build', 'e2e-shots');

// An RGBA PNG of w x h whose 128-pixel cells are filled with alternating colours and a white dot.
function png(w, h) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => { let c = 0xffffffff; for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8); return (c ^ 0xffffffff) >>> 0; };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const sum = Buffer.alloc(4); sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const raw = Buffer.alloc((w * 4 + 1) * h);
  const colours = [[52, 101, 164], [196, 160, 0], [78, 154, 6], [204, 0, 0]];
  for (let y = 0; y < h; y++) {
    raw[y * (w * 4 + 1)] = 0;
    for (let x = 0; x < w; x++) {
      const cell = Math.floor(x / 128) + Math.floor(y / 128);
      const dx = (x % 128) - 64, dy = (y % 128) - 64;
      const dot = dx * dx + dy * dy < 400;
      const c = dot ? [255, 255, 255] : colours[cell % colours.length];
      raw.set([...c, 255], y * (w * 4 + 1) + 1 + x * 4);
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0); ihdr.writeUInt32BE(h, 4); ihdr[8] = 8; ihdr[9] = 6;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

test('the icon sets window adds a PNG as the user\'s own set', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  let app = await startApp({ home });
  try {
    const { driver } = app;
    const image = path.join(home.dir, 'pictures', 'garden lights.png');
    fs.mkdirSync(path.dirname(image), { recursive: true });
    fs.writeFileSync(image, png(512, 256));
    await driver.wait(() => driver.executeScript('return !!(window.presenter && presenter.iconSets && application.ResoucesManager)'), 20000);
    await driver.wait(() => driver.executeScript('return !document.getElementById("zel-boot-splash")'), 20000);
    await driver.executeScript('presenter.iconSets.open(); presenter.iconSets.addFile(arguments[0]);', image);
    await driver.wait(() => driver.executeScript('var i = document.querySelector(".zm-iconsets-sheet img"); return !!(i && i.complete && i.naturalWidth);'), 10000);
    await driver.sleep(1500);
    fs.mkdirSync(SHOTS, { recursive: true });
    fs.writeFileSync(path.join(SHOTS, 'icon-sets.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
    const seen = await driver.executeScript(`return {
      rows: [...document.querySelectorAll('.zm-iconsets-list li')].map((li) => li.textContent),
      selected: document.querySelector('.zm-iconsets-list li.zm-selected').textContent,
      label: document.querySelector('.zm-iconsets input[name="label"]').value,
      size: [...document.querySelectorAll('.zm-iconsets-size input')].map((i) => i.value),
      file: document.querySelector('.zm-iconsets-file').textContent,
      title: document.getElementById('icon-sets').closest('.ui-dialog').querySelector('.ui-dialog-title').textContent,
      image: document.querySelector('.zm-iconsets-sheet img').naturalWidth }`);
    assert.equal(seen.selected, 'garden lights8 icons');
    assert.equal(seen.label, 'garden lights');
    assert.deepEqual(seen.size, ['128', '128', '8']);
    assert.equal(seen.file, 'garden lights.png (512 × 256)');
    assert.equal(seen.title, 'Icon sets');
    assert.equal(seen.image, 512, 'the sheet shows from its data URL');
    // the skin's sets come first, marked built-in
    const skin = fs.existsSync(path.join(root, 'dist', 'skins', 'Skin_halvec.json'));
    assert.equal(seen.rows[0], skin ? 'ZEL IconsBuilt-in' : 'garden lights8 icons', seen.rows.join(' | '));
    // the sheet is a data URL, so a canvas it is drawn on stays readable; the grid lies over it
    const sheet = await driver.executeScript(`var i = document.querySelector('.zm-iconsets-sheet img');
      var c = document.createElement('canvas'); c.width = 4; c.height = 4; var x = c.getContext('2d'); x.drawImage(i, 0, 0);
      var g = document.querySelector('.zm-iconsets-grid');
      try { return { px: Array.from(x.getImageData(1, 1, 1, 1).data), grid: g.style.backgroundSize, w: g.style.width }; }
      catch (e) { return String(e); }`);
    assert.deepEqual(sheet.px, [52, 101, 164, 255]);
    assert.match(sheet.grid, /^[\d.]+px [\d.]+px$/);

    // a built-in set: its sheet from the program's own assets, name and sizes fixed
    if (skin) {
      await driver.executeScript('presenter.iconSets.select(0);');
      await driver.wait(() => driver.executeScript('var i = document.querySelector(".zm-iconsets-sheet img"); return !!(i && i.complete && i.naturalWidth === 1000);'), 10000);
      const builtIn = await driver.executeScript(`return { disabled: document.querySelector('.zm-iconsets input[name="label"]').disabled,
        count: document.querySelector('.zm-iconsets input[name="count"]').value }`);
      assert.deepEqual(builtIn, { disabled: true, count: '197' });
      await driver.sleep(1000);
      fs.writeFileSync(path.join(SHOTS, 'icon-sets-builtin.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
      await driver.executeScript('presenter.iconSets.select(4);');
    }

    // a real pointer click on Ok (the driver's element lookup cannot serialise this page's elements)
    const ok = await driver.executeScript(
      'var b = document.querySelector(".zm-iconsets-ok").getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2 };');
    await driver.actions().move({ x: Math.round(ok.x), y: Math.round(ok.y), origin: 'viewport' }).click().perform();
    await driver.wait(() => driver.executeScript('return !document.getElementById("icon-sets")'), 5000);
    const custom = path.join(home.env.XDG_CONFIG_HOME, 'com.halvec.manager', 'ZELManager', 'assets', 'icons', 'custom');
    const stored = JSON.parse(fs.readFileSync(path.join(custom, 'iconsPan.json'), 'utf8'));
    assert.deepEqual(stored.map((e) => [e.id, e.label, e.imgWidth, e.imgHeight, e.iconsWidth, e.iconsHeight]),
      [['garden lights.png', 'garden lights', 512, 256, 128, 128]]);
    assert.equal(stored[0].src, path.join(custom, 'garden lights.png'));
    assert.deepEqual(fs.readFileSync(stored[0].src), fs.readFileSync(image));
    const inModel = await driver.executeScript(`var s = application.ResoucesManager.getIconsPanById('garden lights.png');
      return s && s.params._positions.length;`);
    assert.equal(inModel, 8);

    // the set comes back after a restart, from iconsPan.json
    await app.stop();
    app = null;
    const again = await startApp({ home });
    try {
      await again.driver.wait(() => again.driver.executeScript('return !!(window.application && application.ResoucesManager)'), 20000);
      const ids = await again.driver.executeScript('return application.ResoucesManager.getIconsPans().map(function (s) { return s.id; });');
      assert.ok(ids.includes('garden lights.png'), ids.join(', '));
    } finally {
      await again.stop();
    }
  } finally {
    if (app) await app.stop();
    home.remove();
  }
});
