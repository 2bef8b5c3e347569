'use strict';
// End to end in the real window: the "modern" theme following the system's colour scheme, under a dark and a
// light desktop theme, painted over the widget libraries (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, program } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const SHOTS = path.resolve(__dirname, '..', '..', 'build', 'e2e-shots');

// Runs in the page: the theme "modern" with the scheme "system" (the preferences' defaults), then a sample
// of the widget libraries in a dialog, once the theme's sheet has loaded.
const showSample = `
  const done = arguments[arguments.length - 1];
  const theme = presenter.theme;
  if (theme.current() !== 'modern' || theme.scheme() !== 'system') theme.apply('modern', true, 'system');
  const root = document.documentElement;
  const link = document.getElementById('zel-theme-style');
  const sheetReady = () => !!(link && link.sheet && link.sheet.cssRules.length);
  const build = () => {
    const $d = jQuery('<div id="theme-sample"></div>').appendTo(document.body);
    jQuery('<p></p>').text('Living room lights').appendTo($d);
    jQuery('<input type="text">').val('1/2/3').appendTo($d);
    const $list = jQuery('<input>').appendTo(jQuery('<p></p>').appendTo($d));
    $list.kendoDropDownList({ dataSource: ['Switch', 'Dimmer', 'Shutter'], value: 'Dimmer' });
    jQuery('<div></div>').appendTo(jQuery('<p></p>').appendTo($d)).progressbar({ value: 60 });
    const code = jQuery('<div></div>').appendTo($d)[0];
    CodeMirror(code, { value: 'function on(value) {\\n  return value > 0; // lamp\\n}', mode: 'javascript', lineNumbers: true });
    $d.dialog({ title: 'Theme sample', width: 460, modal: true,
      buttons: [{ text: 'Ok', click() {} }, { text: 'Cancel', click() {} }] });
    const css = getComputedStyle(root);
    const widget = document.querySelector('.ui-dialog');
    // answered once the dialog has been painted
    requestAnimationFrame(() => requestAnimationFrame(() => done({
      theme: root.getAttribute('data-theme'), scheme: root.getAttribute('data-scheme'),
      themed: root.classList.contains('zm-themed'), systemDark: matchMedia('(prefers-color-scheme: dark)').matches,
      resolved: theme.resolvedScheme(), bg: css.getPropertyValue('--zm-bg-rgb').trim(),
      body: getComputedStyle(document.body).backgroundColor, dialog: getComputedStyle(widget).backgroundColor,
      stored: JSON.parse(localStorage.getItem('zel-theme')),
    })));
  };
  const start = Date.now();
  (function wait() {
    if (sheetReady() && !document.getElementById('zel-boot-splash')) return build();
    if (Date.now() - start > 15000) return done({ error: 'theme sheet or splash did not settle' });
    setTimeout(wait, 50);
  })();
`;

const cases = [
  { name: 'a dark desktop paints the dark palette', gtk: 'Adwaita:dark', scheme: 'dark', bg: '24, 26, 29',
    body: 'rgb(24, 26, 29)', dialog: 'rgb(31, 34, 38)', shot: 'theme-modern-system-dark.png' },
  { name: 'a light desktop paints the light palette', gtk: 'Adwaita', scheme: 'light', bg: '242, 243, 245',
    body: 'rgb(242, 243, 245)', dialog: 'rgb(255, 255, 255)', shot: 'theme-modern-system-light.png' },
];

for (const c of cases) {
  test(`modern + system: ${c.name}`, { skip: missing }, async () => {
    const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1', GTK_THEME: c.gtk } });
    try {
      await app.driver.manage().setTimeouts({ script: 30000 });
      const r = await app.driver.executeAsyncScript(showSample);
      assert.equal(r.error, undefined, r.error);
      assert.equal(r.systemDark, c.scheme === 'dark', 'the engine follows the desktop theme');
      assert.deepEqual({ theme: r.theme, scheme: r.scheme, themed: r.themed, resolved: r.resolved },
        { theme: 'modern', scheme: c.scheme, themed: true, resolved: c.scheme });
      assert.deepEqual([r.bg, r.body, r.dialog], [c.bg, c.body, c.dialog]);
      assert.deepEqual({ id: r.stored.id, scheme: r.stored.scheme, schemes: r.stored.schemes },
        { id: 'modern', scheme: 'system', schemes: true });
      fs.mkdirSync(SHOTS, { recursive: true });
      fs.writeFileSync(path.join(SHOTS, c.shot), Buffer.from(await app.driver.takeScreenshot(), 'base64'));
    } finally {
      await app.stop();
    }
  });
}
