'use strict';
// The component editor's and the logic editor's windows in the real program, in German: each opens with
// its title and a Close button, which a click closes; Esc closes it too (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Key } = require('selenium-webdriver');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

test('the component editor and the logic editor open and close', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    await click(await centre('#menu .mm-language > .mm-label'));
    await click(await centre('#menu .mm-language-de > a'));
    await d.wait(async () => (await d.executeScript('return application.Dictionary.getLanguage();')) === 'de', 10000, 'German loads');
    const state = (id) => d.executeScript(`const $w = jQuery('#' + arguments[0]);
      return { open: !!$w.dialog('instance') && $w.dialog('isOpen'), title: $w.dialog('widget').find('.ui-dialog-title').text(),
        button: $w.dialog('widget').find('.ui-dialog-buttonpane button').text() };`, id);
    for (const [id, title] of [['componentEditor', 'Komponenteneditor'], ['logicEditor', 'Logikeditor']]) {
      // no menu entry opens them: the page's own call
      await d.executeScript('presenter.getWindow(arguments[0]).show(zelManager.getComponentsRoot());', id);
      let s = await state(id);
      assert.deepEqual(s, { open: true, title, button: 'Schließen' }, id);
      await shot(d, `plain-window-${id}.png`);
      await click(await centre(`.zm-${id === 'componentEditor' ? 'component' : 'logic'}-editor .ui-dialog-buttonpane button`));
      assert.equal((await state(id)).open, false, `${id}: Close closes`);
      await d.executeScript('presenter.getWindow(arguments[0]).show();', id);
      await d.wait(async () => (await state(id)).open, 5000, `${id} opens again`);
      await d.actions().sendKeys(Key.ESCAPE).perform();
      await d.wait(async () => !(await state(id)).open, 5000, `${id}: Esc closes`);
    }
  } finally {
    await app.stop();
  }
});
