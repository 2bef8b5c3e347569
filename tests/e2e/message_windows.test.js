'use strict';
// The alert window of the real program: queued errors, above a widget-suite window, closed by clicks.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, program } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const SHOTS = path.resolve(__dirname, '..', '..', 'build', 'e2e-shots');

test('three errors raised in a row are shown one after the other and closed by clicks, in order', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await driver.wait(async () => driver.executeScript(
      'return !document.getElementById("zel-boot-splash") && jQuery("#alert").hasClass("ui-dialog-content")'), 20000);
    await driver.executeScript(`
      window.__closed = [];
      jQuery('<div id="behind"><p>A modal widget-suite window under the alert.</p></div>').appendTo('body')
        .kendoWindow({ modal: true, title: 'Gateway settings', width: 420 }).data('kendoWindow').center().open();
      zelError('open /home/u/<img src=x onerror="window.__ran=1">.zel: No such file or directory\\nThe project stays as it was.',
        function () { __closed.push(1); });
      jQuery(document).trigger('app/error', ['The server refused the login.', function () { __closed.push(2); }]);
      zelError('Upload failed: connection lost', function () { __closed.push(3); });`);
    const seen = [];
    for (let i = 0; i < 3; i++) {
      // the widget-suite window may take the focus as it opens; the alert takes it back
      const okFocused = () => driver.wait(async () => driver.executeScript(
        'return document.activeElement === jQuery("#alert").dialog("widget").find(".zm-alert-ok")[0]'), 3000).catch(() => {});
      await okFocused();
      // the window under it may take the focus once more as it settles: the alert keeps the last word
      await driver.sleep(300);
      await okFocused();
      const shown = await driver.executeScript(`
        var $d = jQuery('#alert'), $w = $d.dialog('widget');
        return { open: $d.dialog('isOpen'), title: $d.dialog('option', 'title'), text: $d.find('.zm-alert-message').text(),
          above: +$w.css('z-index') > +jQuery('#behind').closest('.k-window').css('z-index'),
          focus: document.activeElement === $w.find('.zm-alert-ok')[0], closed: __closed.slice() };`);
      seen.push(shown);
      await driver.sleep(100);
      if (i === 0) {
        await driver.sleep(1500);
        fs.mkdirSync(SHOTS, { recursive: true });
        fs.writeFileSync(path.join(SHOTS, 'alert-queue.png'), Buffer.from(await driver.takeScreenshot(), 'base64'));
      }
      // a real pointer click on the button (the driver's element lookup cannot serialise this page's elements)
      const r = await driver.executeScript(
        'var b = jQuery(".zm-alert-ok")[0].getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2 };');
      await driver.actions().move({ x: Math.round(r.x), y: Math.round(r.y), origin: 'viewport' }).click().perform();
    }
    assert.deepEqual(seen.map((s) => [s.open, s.title, s.above, s.focus, s.closed]), [
      [true, 'Error', true, true, []], [true, 'Error', true, true, [1]], [true, 'Error', true, true, [1, 2]]]);
    assert.deepEqual(seen.map((s) => s.text), [
      'open /home/u/<img src=x onerror="window.__ran=1">.zel: No such file or directoryThe project stays as it was.',
      'The server refused the login.', 'Upload failed: connection lost']);
    const after = await driver.executeScript(
      'return { open: jQuery("#alert").dialog("isOpen"), closed: __closed, ran: window.__ran === undefined }');
    assert.deepEqual(after, { open: false, closed: [1, 2, 3], ran: true });
  } finally {
    await app.stop();
  }
});
