'use strict';
// The users window in the real program: Users > New user opens it with the chooser, a name and a
// password are typed (a mismatched confirmation shows its error, a missing password keeps OK
// disabled), OK saves, and the new user is listed in the Users menu; the home icon saves the window and
// opens the icon selector, whose pick and Ok become the user's home icon (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const jsQR = require('jsqr');
const { startApp, makeHome, fakeBrowser, pollUntil, program, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const SHOTS = path.resolve(__dirname, '..', '..', 'build', 'e2e-shots');

async function shot(driver, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  fs.writeFileSync(path.join(SHOTS, name), Buffer.from(await driver.takeScreenshot(), 'base64'));
}

function helpers(d) {
  // WebDriver's element lookup does not reach this page's custom scheme: find by script, act by coordinates
  const centre = (sel, text) => d.wait(() => d.executeScript(`const els = [...document.querySelectorAll(arguments[0])]
      .filter((e) => e.offsetParent && e.getClientRects().length && (!arguments[1] || e.textContent.trim() === arguments[1]));
    if (!els.length) return false; els[0].scrollIntoView({ block: 'nearest' });
    const r = els[0].getBoundingClientRect(); return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`,
    sel, text || ''), 10000, `${sel} ${text || ''} shows`);
  const click = async (sel, text) => {
    const at = await centre(sel, text);
    await d.actions().move({ x: at.x, y: at.y, origin: 'viewport' }).click().perform();
  };
  const typeInto = pointer(d).retype;
  const state = () => d.executeScript(`const $w = jQuery('#userManager');
    const ok = $w.dialog('widget').find('.zm-um-ok');
    return { open: $w.dialog('isOpen'), chooser: !$w.find('.zm-um-chooser').prop('hidden'),
      okDisabled: ok.prop('disabled'), okOpacity: getComputedStyle(ok[0]).opacity,
      passwordState: $w.find('.zm-um-password-state').text(), error: $w.find('.zm-um-error').text(),
      alert: jQuery('#alert').dialog('isOpen') ? jQuery('#alert .zm-alert-message').text() : null,
      users: zelManager.getUsers().map((n) => n.data.name), text: $w.dialog('widget')[0].innerText };`);

  return { click, typeInto, state };
}

test('Users > New user: chooser, name, password with its checks, OK, listed in the Users menu', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await d.wait(async () => d.executeScript(
      `return !document.getElementById('zel-boot-splash') && !!window.mainmenu && jQuery('#userManager').hasClass('ui-dialog-content');`), 20000);

    const { click, typeInto, state } = helpers(d);

    await click('#menu .mm-users > .mm-label');
    await click('#menu .mm-users li > a .mm-text, #menu .mm-users li .mm-text', 'New user');
    let s = await state();
    assert.ok(s.open, 'the users window opens');
    assert.ok(s.chooser, 'with the chooser of the new user\'s kind');
    assert.match(s.text, /Choose the new User type:/);
    assert.equal(s.okDisabled, false, 'OK answers the chooser');
    await shot(d, 'users-window-chooser.png');
    await click('#userManager .zm-um-choose', 'Classic');

    s = await state();
    assert.equal(s.chooser, false);
    assert.equal(s.okDisabled, true, 'no password yet: OK is disabled');
    assert.equal(s.passwordState, 'Password required!');
    assert.equal(Number(s.okOpacity), 0.5, 'drawn at half opacity');
    await typeInto('#userManager [data-field="name"]', 'Kitchen panel');
    await typeInto('#userManager [data-field="password"]', 'Kitchen-2026');
    await typeInto('#userManager [data-field="confirm"]', 'Kitchen-2025');
    s = await state();
    assert.equal(s.okDisabled, false, 'a password passing the rules enables OK');
    await shot(d, 'users-window-new-user.png');
    await click('.zm-um-dialog .zm-um-ok');
    s = await state();
    assert.equal(s.alert, 'Passwords are different!');
    assert.equal(s.error, 'Passwords are different');
    assert.ok(s.open, 'the window stays open');
    await shot(d, 'users-window-mismatch.png');
    await click('#alert + .ui-dialog-buttonpane .zm-alert-ok, .zm-alert-ok');
    await typeInto('#userManager [data-field="confirm"]', 'Kitchen-2026');
    await click('.zm-um-dialog .zm-um-ok');
    s = await state();
    assert.equal(s.open, false, 'saved and closed');
    assert.deepEqual(s.users, ['admin', 'Kitchen panel']);
    const stored = await d.executeScript(`const u = zelManager.getUserByName('Kitchen panel').data;
      return { digest: u.password === md5('Kitchen-2026'), selected: zelManager.getSelectUser().data.name };`);
    assert.deepEqual(stored, { digest: true, selected: 'Kitchen panel' });

    await click('#menu .mm-users > .mm-label');
    const listed = await d.wait(() => d.executeScript(`const t = [...document.querySelectorAll('#menu .mm-users .mm-text')]
      .filter((e) => e.offsetParent).map((e) => e.textContent.trim()); return t.includes('Kitchen panel') ? t : false;`), 5000);
    assert.ok(listed.includes('admin'), 'both users are listed');
    await shot(d, 'users-menu-list.png');
  } finally {
    await app.stop();
  }
});

test('Users > Edit user: the admin waits for a strong password; an app user shows, opens and saves its QR code', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const browser = fakeBrowser(home);
  const app = await startApp({ home });
  try {
    const d = app.driver;
    await d.wait(async () => d.executeScript(
      `return !document.getElementById('zel-boot-splash') && !!window.mainmenu && jQuery('#userManager').hasClass('ui-dialog-content');`), 20000);
    const { click, typeInto, state } = helpers(d);

    await click('#menu .mm-users > .mm-label');
    await click('#menu .mm-users li .mm-text', 'Edit user');
    let s = await state();
    assert.ok(s.open);
    assert.equal(s.chooser, false, 'no chooser when editing');
    assert.equal(s.passwordState, 'Common password!', 'the first admin password is a common one');
    assert.equal(s.okDisabled, true);
    const admin = await d.executeScript(`const $w = jQuery('#userManager');
      return { nameReadOnly: $w.find('[data-field="name"]').prop('readOnly'),
        remove: $w.dialog('widget').find('.zm-um-remove').is(':visible'),
        placeholder: $w.find('[data-field="password"]').attr('placeholder') };`);
    assert.deepEqual(admin, { nameReadOnly: true, remove: false, placeholder: '\u2022'.repeat(8) });
    await shot(d, 'users-window-admin-guard.png');
    await typeInto('#userManager [data-field="password"]', 'short');
    assert.equal((await state()).passwordState, 'Password too short!');
    await typeInto('#userManager [data-field="password"]', 'Str0ng-Admin');
    await typeInto('#userManager [data-field="confirm"]', 'Str0ng-Admin');
    s = await state();
    assert.equal(s.okDisabled, false);
    await click('.zm-um-dialog .zm-um-ok');
    assert.equal((await state()).open, false);
    assert.equal(await d.executeScript(`return zelManager.getUserById('user_0').data.password === md5('Str0ng-Admin');`), true);

    // a map user without the app interface: permissions, interface and map settings with colour pickers
    await d.executeScript(`const n = application.addUser({ name: 'Hall', userInterfaceStyle: 'map' }, model.connectedUser);
      n.data.enablePemu = false; application.selectUser(n);`);
    await click('#menu .mm-users > .mm-label');
    await click('#menu .mm-users li .mm-text', 'Edit user');
    const rows = await d.executeScript(`const $w = jQuery('#userManager');
      const shown = (r) => $w.find('.zm-um-row[data-row="' + r + '"]').is(':visible');
      return { permissions: $w.find('.zm-um-permission').length, barColor: shown('barColor'), device: shown('deviceType'),
        app: $w.find('.zm-um-section[data-rule="app"]').is(':visible'), swatches: $w.find('.sp-replacer').length,
        remove: $w.dialog('widget').find('.zm-um-remove').is(':visible') };`);
    assert.deepEqual(rows, { permissions: 7, barColor: true, device: false, app: false, swatches: 2, remove: true });
    await shot(d, 'users-window-map-user.png');
    await click('.zm-um-dialog .zm-um-cancel');

    // an app user with a QR code: the code is drawn, three clicks offer the reset of all codes
    await d.executeScript(`const n = application.addUser({ name: 'Tablet', enablePemu: true }, model.connectedUser);
      n.data.pemuQrCode = 'halvec-test-qr-0001'; application.selectUser(n);`);
    await click('#menu .mm-users > .mm-label');
    await click('#menu .mm-users li .mm-text', 'Edit user');
    const qr = await d.executeScript(`const c = document.querySelector('#userManager .zm-um-qr canvas');
      if (!c) return null; const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let dark = 0; for (let i = 0; i < px.length; i += 4) if (px[i] < 128) dark++;
      return { w: c.width, h: c.height, dark, corner: px[0], links: jQuery('#userManager [data-action="openWebApp"]').prop('disabled') };`);
    assert.ok(qr, 'the QR code is drawn');
    assert.deepEqual([qr.w, qr.h, qr.corner, qr.links], [280, 280, 255, false], 'black on white, links enabled');
    assert.ok(qr.dark > 280 * 280 * 0.2, 'it has its dark modules');
    for (let i = 0; i < 3; i++) await click('#userManager .zm-um-qr');
    await click('#userManager [data-action="createKey"]');
    const key = await d.executeScript(`return { key: zelManager.getUserByName('Tablet').data.restApiKey,
      resetAll: !jQuery('#userManager .zm-um-reset-all').prop('hidden') };`);
    assert.match(key.key, /^[0-9a-z]{8}-[0-9a-z]{8}-[0-9a-z]{10}$/);
    assert.equal(key.resetAll, true);
    await shot(d, 'users-window-app-user.png');

    await click('#userManager [data-action="openWebApp"]');
    await pollUntil(() => browser.urls().length > 0, 10000);
    assert.deepEqual(browser.urls(), ['https://app.halvec.invalid/?qr=halvec-test-qr-0001']);
    // "Save User QR": the file dialog answers a name without ".png"; the host writes the RGBA pixels as a PNG
    const target = path.join(home.dir, 'tablet-qr');
    await d.executeScript(`QT.getSaveFileName = function () { return arguments[0]; };`.replace('arguments[0]', JSON.stringify(target)));
    await click('#userManager [data-action="saveQr"]');
    await pollUntil(() => fs.existsSync(`${target}.png`), 10000);
    const pixels = await d.executeAsyncScript(`const done = arguments[arguments.length - 1];
      const img = new Image(); img.onload = () => { const c = document.createElement('canvas'); c.width = img.width; c.height = img.height;
        const g = c.getContext('2d'); g.drawImage(img, 0, 0); const px = g.getImageData(0, 0, c.width, c.height).data;
        let s = ''; for (let i = 0; i < px.length; i++) s += String.fromCharCode(px[i]); done({ w: c.width, h: c.height, data: btoa(s) }); };
      img.onerror = () => done(null); img.src = zelDeskFileDataUrl(arguments[0]);`, `${target}.png`);
    assert.ok(pixels, 'the saved PNG loads');
    const decoded = jsQR(new Uint8ClampedArray(Buffer.from(pixels.data, 'base64')), pixels.w, pixels.h);
    assert.equal(decoded && decoded.data, 'halvec-test-qr-0001', 'the saved QR code reads back');
    await click('.zm-um-dialog .zm-um-cancel');
  } finally {
    await app.stop();
    home.remove();
  }
});

test('Users > Edit user: the home icon opens the icon selector after saving the window; a picked icon and Ok become the user\'s home icon',
  { skip: missing }, async () => {
    const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
    try {
      const d = app.driver;
      await d.wait(async () => d.executeScript(
        `return !document.getElementById('zel-boot-splash') && !!window.mainmenu && jQuery('#userManager').hasClass('ui-dialog-content');`), 20000);
      const { click, typeInto } = helpers(d);
      const { centre, click: clickAt } = pointer(d);
      await d.executeScript(`const n = application.addUser({ name: 'Hall', userInterfaceStyle: 'classic' }, model.connectedUser);
        n.data.enablePemu = false; application.selectUser(n);`);
      const user = () => d.executeScript(`const u = zelManager.getUserByName('Hall').data;
        return JSON.parse(JSON.stringify({ home: u.homeIcon, logout: u.logoutIcon, description: u.description }));`);
      // the tiles of the two icons as drawn in the window
      const tiles = () => d.executeScript(`const t = (k) => { const c = document.querySelector('#userManager .zm-um-icon[data-icon="' + k + '"] canvas');
        return c ? c.toDataURL() : null; }; return { home: t('home'), logout: t('logout') };`);
      const before = await user();

      await click('#menu .mm-users > .mm-label');
      await click('#menu .mm-users li .mm-text', 'Edit user');
      await d.wait(async () => { const t = await tiles(); return t.home && t.logout; }, 10000, 'the window draws both icons');
      const drawn = await tiles();
      assert.equal(await d.executeScript(`return jQuery('#userManager .zm-um-icon[data-icon="home"]').attr('title')`), 'Home icon');
      await typeInto('#userManager [data-field="description"]', 'Entrance panel');
      await click('#userManager .zm-um-icon[data-icon="home"]');

      // the window saved and closed; the selector opens on the user's home icon
      await d.wait(() => d.executeScript(`const p = document.getElementById('icon_editor_popup');
        return !!p && !!p.querySelector('.zm-icon-item') && jQuery(p).dialog('isOpen');`), 10000, 'the selector opens');
      const opened = await d.executeScript(`return { users: jQuery('#userManager').dialog('isOpen'),
        title: jQuery('#icon_editor_popup').dialog('widget').find('.ui-dialog-title').text(),
        text: jQuery('#icon_editor_popup').dialog('widget')[0].innerText };`);
      assert.equal(opened.users, false, 'the users window closed');
      assert.equal(opened.title, 'Icon selector for: User');
      assert.doesNotMatch(opened.text, /undefined/);
      assert.equal((await user()).description, 'Entrance panel', 'the window was saved first');

      // a bulb picked through the search, then Ok
      await click('#icon_editor_popup .zm-icon-search input');
      await d.actions().sendKeys('bulb').perform();
      await d.wait(() => d.executeScript(`const n = [...document.querySelectorAll('#icon_editor_popup .zm-icon-item')]
        .filter((i) => i.style.display !== 'none' && i.getClientRects().length).length; return n > 0 && n < 20;`), 10000, 'the bulbs found');
      const pick = await d.executeScript(`const it = [...document.querySelectorAll('#icon_editor_popup .zm-icon-item')]
        .filter((i) => i.style.display !== 'none' && i.getClientRects().length)[0];
        it.scrollIntoView({ block: 'nearest' });
        const r = it.getBoundingClientRect();
        return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2), set: it.getAttribute('application-pan-id'),
          cx: Number(it.getAttribute('application-pan-icon-x')), cy: Number(it.getAttribute('application-pan-icon-y')) };`);
      const preview = () => d.executeScript(`const c = document.querySelector('#icon_editor_popup canvas'); return c ? c.toDataURL() : null;`);
      const shownBefore = await preview();
      assert.ok(shownBefore, 'the preview shows the current icon');
      await clickAt(pick);
      await d.wait(async () => (await preview()) !== shownBefore, 10000, 'the preview shows the picked icon');
      assert.equal(await d.executeScript(`return document.querySelectorAll('#icon_editor_popup .zm-icon-item.zm-icon-selected').length;`), 1);
      await shot(d, 'users-window-home-icon-selector.png');
      await clickAt(await centre('.zm-icon-selector-dialog .zm-icon-selector-ok'));
      await d.wait(() => d.executeScript(`return !jQuery('#icon_editor_popup').dialog('instance');`), 10000, 'the selector closes');

      const after = await user();
      const sizes = await d.executeScript(`const p = application.ResoucesManager.getIconsPanById(arguments[0]).params;
        return { w: p.iconsWidth, h: p.iconsHeight };`, pick.set);
      assert.equal(after.home.iconsPanId, pick.set);
      assert.deepEqual(after.home.position, { x: -pick.cx * sizes.w, y: -pick.cy * sizes.h });
      assert.notDeepEqual(after.home.position, before.home.position, 'the home icon changed');
      assert.deepEqual(after.logout, before.logout, 'the logout icon kept');

      // opened again, the window draws the new home icon beside the same logout icon
      await click('#menu .mm-users > .mm-label');
      await click('#menu .mm-users li .mm-text', 'Edit user');
      await d.wait(async () => { const t = await tiles(); return t.home && t.logout && t.home !== drawn.home; }, 10000,
        'the window draws the new home icon');
      assert.equal((await tiles()).logout, drawn.logout);
      await shot(d, 'users-window-home-icon.png');
      const text = await d.executeScript(`return jQuery('#userManager').dialog('widget')[0].innerText`);
      assert.doesNotMatch(text, /undefined/);
      await click('.zm-um-dialog .zm-um-cancel');
    } finally {
      await app.stop();
    }
  });

test('Users > New user, then Cancel or the close button: the new user is gone and the user selected before is selected again',
  { skip: missing }, async () => {
    const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
    try {
      const d = app.driver;
      await d.wait(async () => d.executeScript(
        `return !document.getElementById('zel-boot-splash') && !!window.mainmenu && jQuery('#userManager').hasClass('ui-dialog-content');`), 20000);
      const { click, typeInto, state } = helpers(d);
      await d.executeScript(`application.selectUser(application.addUser({ name: 'Hall' }, zelManager.getUserByName('admin')));`);
      const selected = () => d.executeScript('return zelManager.getSelectUser().data.name;');
      assert.equal(await selected(), 'Hall');
      for (const how of ['Cancel', 'close button']) {
        await click('#menu .mm-users > .mm-label');
        await click('#menu .mm-users li > a .mm-text, #menu .mm-users li .mm-text', 'New user');
        await click('#userManager .zm-um-choose', 'Classic');
        await typeInto('#userManager [data-field="name"]', 'Garage');
        let s = await state();
        assert.ok(s.open, how);
        assert.equal(s.users.length, 3, `${how}: the new user exists while the window is open`);
        assert.notEqual(await selected(), 'Hall', `${how}: the new user is the selected one`);
        if (how === 'Cancel') {
          await shot(d, 'users-window-before-cancel.png');
          await click('.zm-um-dialog .zm-um-cancel');
        } else {
          await click('.zm-um-dialog .ui-dialog-titlebar-close');
        }
        await d.wait(async () => !(await state()).open, 5000, `${how} closes the window`);
        s = await state();
        assert.deepEqual(s.users, ['admin', 'Hall'], `${how}: the new user is removed`);
        assert.equal(await selected(), 'Hall', `${how}: the user selected before is selected again`);
      }
      await click('#menu .mm-users > .mm-label');
      const listed = await d.wait(() => d.executeScript(`const t = [...document.querySelectorAll('#menu .mm-users .mm-text')]
        .filter((e) => e.offsetParent).map((e) => e.textContent.trim()); return t.includes('Hall') ? t : false;`), 5000);
      assert.ok(!listed.includes('Garage'), 'the menu lists no cancelled user');
      await shot(d, 'users-menu-after-cancel.png');
    } finally {
      await app.stop();
    }
  });
