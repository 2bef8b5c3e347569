'use strict';
// The app export in the real program: the users window draws the app user's own QR text (read back from
// the drawing), and a save through the host writes each user's app-UI document into the project file.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const jsQR = require('jsqr');
const { startApp, makeHome, mainWindowReady, pointer, shot, program } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

test('the users window shows the app user\'s QR text, and a save writes the app-UI documents', { skip: missing }, async () => {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const app = await startApp({ home });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    await d.wait(() => d.executeScript(`return !!window.mainmenu && jQuery('#userManager').hasClass('ui-dialog-content');`), 20000);
    const p = pointer(d);

    // an app user whose interface shows a switch tagged Light
    const ids = await d.executeScript(`
      const sw = application.addComponent({ type: 'switch', name: 'Ceiling' });
      sw.data.setParamVal('tags', 'Light');
      const n = application.addUser({ name: 'Tablet', enablePemu: true }, model.connectedUser);
      application.selectUser(n);
      const menu = application.addUIComponent(undefined, undefined, 'level-11');
      const widget = application.addUIComponent(sw, menu, 'level-13');
      const u = n.data;
      return { code: u.pemuQrCode, user: u.pemuUserId, ui: u.pemuUiId, project: zelManager.pemuProjectId,
        component: sw.data.getParamVal('pemuComponentId'), widget: widget.data.getParamVal('pemuWidgetId'),
        menu: menu.data.getParamVal('pemuWidgetId'), valid: PemuQr.isValid(u.pemuQrCode) };`);
    assert.equal(ids.valid, true, 'the new user has a valid QR text');
    assert.equal(ids.code.slice(0, -5), `2.0.0|app|${ids.project}|${ids.user}`);

    await p.click(await p.centre('#menu .mm-users > .mm-label'));
    await p.click(await p.centre('#menu .mm-users li .mm-text', 'Edit user'));
    await d.wait(() => d.executeScript(`return !!document.querySelector('#userManager .zm-um-qr canvas');`), 10000, 'the QR code is drawn');
    const drawn = await d.executeScript(`const c = document.querySelector('#userManager .zm-um-qr canvas');
      const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let s = ''; for (let i = 0; i < px.length; i++) s += String.fromCharCode(px[i]);
      return { w: c.width, h: c.height, data: btoa(s), name: jQuery('#userManager [data-field="name"]').val() };`);
    assert.equal(drawn.name, 'Tablet');
    const decoded = jsQR(new Uint8ClampedArray(Buffer.from(drawn.data, 'base64')), drawn.w, drawn.h);
    assert.equal(decoded && decoded.data, ids.code, 'the drawing carries the user\'s QR text');
    await shot(d, 'users-window-app-qr.png');
    await p.click(await p.centre('.zm-um-dialog .zm-um-cancel'));

    // the save goes through the host into an SQLite project file; reading that file back gives the documents
    const file = path.join(home.dir, 'house.zel');
    const back = await d.executeScript(`
      const a = presenter.preferences.getParameter('application') || {};
      a.pemu = true;
      presenter.preferences.setParameter('application', a);
      return Promise.resolve(application.saveProject(arguments[0])).then(() => {
        const loaded = zelDesk.loadProject(arguments[0], '', '');
        const text = zelDesk.readAbsoluteFile(zelDesk.applicationPath() + '/data/project/project.data');
        return { loaded: loaded.status, text };
      });`, file);
    assert.equal(back.loaded, 'ok');
    assert.equal(fs.readFileSync(file).subarray(0, 15).toString(), 'SQLite format 3');
    const doc = JSON.parse(back.text);
    const entry = doc.UIs[ids.ui];
    assert.ok(entry && entry.widgetNodes, 'the user\'s app-UI document is in the file');
    assert.deepEqual(entry.widgetNodes.ambients.children, [ids.menu]);
    assert.deepEqual(entry.widgetNodes[ids.menu].children, [ids.widget]);
    assert.equal(entry.widgetNodes[ids.widget].status.componentId, ids.component);
    assert.equal(entry.widgetNodes[ids.component].linkedNodeId, ids.widget, 'the switch is listed under lighting, virtual');
    assert.deepEqual(entry.widgetNodes.lighting.children, [ids.component]);
    const tablet = doc.Users.find((u) => u.name === 'Tablet');
    assert.equal(tablet.pemuQrCode, ids.code);
    assert.match(tablet.pemuUiMd5, /^\d{4}-\d\d-\d\dT/);
    for (const u of doc.Users) assert.ok(doc.UIs[u.pemuUiId], `${u.name} has an entry`);
  } finally {
    await app.stop();
    home.remove();
  }
});
