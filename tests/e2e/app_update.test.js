'use strict';
// The update check in the real program: manifests come from an HTTP server on 127.0.0.1 (ZEL_UPDATE_URL points
// the update folder there). The quiet start-up check shows the status bar's "Update"; its window shows the
// versions; "Update" asks the host, which downloads only verified HTTPS and so refuses this server: "Download
// failed" with Retry. File > Check for updates checks again (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const { startApp, shot, mainWindowReady, pointer, program } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

test('status bar "Update", the update window, a refused download and a new check', { skip: missing }, async (t) => {
  let published = '99.1.0';
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    if (req.url === '/dl/linux-x86_64/version.json') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ other: '100.0.0', halvec: published }));
      return;
    }
    res.writeHead(404);
    res.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => new Promise((resolve) => server.close(resolve)));
  const base = `http://127.0.0.1:${server.address().port}/dl`;

  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1', ZEL_UPDATE_URL: base } });
  try {
    const d = app.driver;
    const p = pointer(d);
    await mainWindowReady(d);
    const state = () => d.executeScript(`const $w = jQuery('#appUpdate');
      const shown = (sel) => $w.find(sel).filter(function () { return jQuery(this).css('display') !== 'none'; })
        .map(function () { return this.textContent; }).get();
      const made = $w.hasClass('ui-dialog-content');
      return { open: made && $w.dialog('isOpen'), status: AppUpdate.data.status,
        message: $w.find('.app-update-message').text(), versions: $w.find('.app-update-versions').text(),
        versionsShown: !$w.find('.app-update-versions').hasClass('app-update-hidden'),
        buttons: shown('.app-update-actions > button'), title: made ? $w.dialog('option', 'title') : null,
        mark: jQuery('#statusbar .zm-status-update').css('display') !== 'none' };`);

    // The quiet check after start-up: nothing opens, the status bar shows "Update".
    await d.wait(async () => (await state()).mark, 30000, 'the status bar shows "Update"');
    let s = await state();
    assert.equal(s.open, false, 'the quiet check opens nothing');
    assert.deepEqual(requests, ['/dl/linux-x86_64/version.json']);

    await p.click(await p.centre('#statusbar .zm-status-update'));
    await d.wait(async () => (await state()).open, 10000, 'the update window opens');
    s = await state();
    assert.equal(s.title, 'Update');
    assert.equal(s.message, 'A new version is available');
    assert.equal(s.versions, '7.4.2 \u2192 99.1.0');
    assert.deepEqual(s.buttons, ['Update', 'Close']);
    assert.equal(requests.length, 1, 'the status bar opens the window without a new check');
    await shot(d, 'app-update-available.png');

    await p.click(await p.centre('#appUpdate .app-update-update'));
    await d.wait(async () => (await state()).status === 'error', 20000, 'the host refuses the download');
    s = await state();
    assert.equal(s.message, 'Download failed');
    assert.deepEqual(s.buttons, ['Retry', 'Close']);
    assert.match(app.log(), /update download/);
    await shot(d, 'app-update-download-failed.png');

    await p.click(await p.centre('#appUpdate .cancel'));
    await d.wait(async () => !(await state()).open, 10000, 'Close hides the window');

    // File > Check for updates: a new check, now with nothing newer published.
    published = '7.4.2';
    await p.click(await p.centre('#menu .mm-file > .mm-label'));
    await p.click(await p.centre('#menu .mm-file li[command="check_updates"] .mm-text'));
    await d.wait(async () => { const x = await state(); return x.open && x.status === 'idle'; }, 20000, 'checked again');
    s = await state();
    assert.equal(s.message, 'Up to date');
    assert.equal(s.versions, '7.4.2');
    assert.equal(s.versionsShown, true);
    assert.deepEqual(s.buttons, ['Close']);
    assert.equal(s.mark, false, 'the status bar mark goes');
    assert.equal(requests.length, 2);
    await shot(d, 'app-update-up-to-date.png');
  } finally {
    await app.stop();
  }
});
