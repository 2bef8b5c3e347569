'use strict';
// The Components tab as a user works it in the real program: a double click in the library adds a
// component, it shows in "My components", a click on its row opens its properties panel, and a
// group address typed into the panel reaches the component (screenshot in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, program, shot, mainWindowReady, pointer, addKnxDatapoint } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

test('add a KNX datapoint from the library, select it in the tree, type its write address; back and remove from the toolbar', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);

    // the project's KNX line (the gateway panel is not part of this test)
    const gateway = await addKnxDatapoint(d);
    assert.equal(gateway, 'picked', 'the KNX gateway is offered');
    await click(await centre('#componentproperties .knxdp-address[zel-manager-id="knx3/write-address"] .knx-address-part[data-level="0"]'));
    await d.actions().sendKeys('1/2/3').perform();

    const r = await d.executeScript(`const c = zelManager.getSelectComponent();
      return { type: c && c.data.getType(), address: c && c.data.getParamVal('knx3/write-address'),
        parts: [...document.querySelectorAll('#componentproperties .knxdp-address[zel-manager-id="knx3/write-address"] .knx-address-part')].map((e) => e.value).join('/'),
        selectedRows: document.querySelectorAll('#componentscontainer .zm-row.selected').length,
        header: document.querySelector('#componentproperties').innerText,
        text: document.body.innerText };`);
    assert.equal(r.type, 'knxDatapoint');
    assert.equal(r.address, '1/2/3');
    assert.equal(r.parts, '1/2/3', 'the widget shows what was typed');
    assert.equal(r.selectedRows, 1, 'the clicked row is marked selected');
    assert.match(r.header, /Write address/);
    assert.doesNotMatch(r.text, /undefined/);
    // a new name typed in the panel shows in the row
    await click(await centre('#zm-mainframe-name'));
    await d.actions().keyDown('\uE009').sendKeys('a').keyUp('\uE009').sendKeys('Hall light', '\uE004').perform();
    await d.wait(() => d.executeScript(`return [...document.querySelectorAll('#componentscontainer .zm-row-name')]
      .some((e) => e.textContent === 'Hall light');`), 5000, 'the row shows the new name');
    await shot(d, 'components-tab-knx-datapoint.png');

    // a second component; the toolbar goes back to the first, then removes it after the question
    await click(await centre('#library .zm-library-entry[data-type="knxDatapoint"]'), true);
    await click(await centre('#componentscontainer .zm-row', 'KNX Datapoint 12'));
    await click(await centre('#mycomponents .zm-tree-previous'));
    const back = await d.executeScript(`return { name: zelManager.getSelectComponent().data.getParamVal('name'),
      next: !jQuery('#mycomponents .zm-tree-next').hasClass('zm-disabled') };`);
    assert.deepEqual(back, { name: 'Hall light', next: true });
    await click(await centre('#mycomponents .zm-tree-remove'));
    const question = await centre('.zm-confirm-ok');
    assert.match(await d.executeScript(`return jQuery('#confirm').text();`), /Selected component will be removed\. Continue\?/);
    await shot(d, 'components-tab-remove-question.png');
    await click(question);
    await d.wait(() => d.executeScript(`var s = zelManager.getSelectComponent();
      return !zelManager.getComponentByUid(11) && !!s && s.data.getParamVal('name') === 'KNX Datapoint 12';`), 5000,
      'removed, and the row now at its place is selected');
  } finally {
    await app.stop();
  }
});
