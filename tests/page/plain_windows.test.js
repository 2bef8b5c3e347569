'use strict';
// The component editor's and the logic editor's windows on the boot page: each has its type, opens on
// the node it is shown for with its title, and closes by its Close button and by Esc.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { mainWindowPage } = require('./bootpage');

test('the component editor and the logic editor open and close', async () => {
  const p = mainWindowPage();
  const w = p.w;
  const $ = w.jQuery;
  await new Promise((r) => setTimeout(r, 150));
  for (const [id, title] of [['componentEditor', 'Component editor'], ['logicEditor', 'Logic editor']]) {
    assert.ok(!p.logs.log.includes(`Window type: ${id} don't exist`), id);
    const win = w.presenter.getWindow(id);
    const node = p.m.getComponentsRoot();
    win.show(node);
    assert.equal(win.isOpen(), true, `${id} opens`);
    assert.equal(win.getActiveNode(), node);
    const $d = $(`#${id}`).dialog('widget');
    assert.equal($d.find('.ui-dialog-title').text(), title);
    $d.find('.ui-dialog-buttonpane button').first().trigger('click');
    assert.equal(win.isOpen(), false, `${id}: Close closes`);
    win.show(node);
    $(`#${id}`).trigger($.Event('keydown', { keyCode: 27, which: 27, key: 'Escape' }));
    assert.equal(win.isOpen(), false, `${id}: Esc closes`);
    win.hide();
    assert.equal(win.getActiveNode(), undefined);
  }
});
