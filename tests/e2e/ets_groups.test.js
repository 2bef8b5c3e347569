'use strict';
// The "ETS project" group window in the real program: Tools > Import > "Ets groups" opens it, "Load
// file" reads an ETS group list written by the test (stored through the host), the search narrows the
// tree, and a group dragged with the pointer onto the switch's write address field sets the write and
// the "Feed" partner's feedback address; the used groups then hide.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Origin } = require('selenium-webdriver');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const ESF = ['Casa Rossi',
  'Luci.Cucina.1/0/1\tLuce cucina Cmd\t1 Bit\tLow',
  'Luci.Cucina.1/0/2\tLuce cucina Feed\t1 Bit\tLow',
  'Luci.Città.1/1/7\tLampione <b>città</b>\t1 Bit\tLow',
  'Tapparelle.Sala.2/0/1\tTapparella Cmd\t1 Bit\tLow',
  'Tapparelle.Sala.2/0/2\tTapparella Feed\t1 Bit\tLow'].join('\r\n');

test('Tools > Import > Ets groups: load a group list, search, drag a group onto the write address', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    const file = path.join(app.home.env.HOME, 'casa.esf');
    fs.writeFileSync(file, ESF);
    await d.executeScript(`var gw = application.addGateway({ name: 'KNX line', protocol: 'knx' });
      application.addComponent({ type: 'switch', name: 'Kitchen light', gateway: gw.data.UId }, zelManager.getComponentsRoot());
      var f = arguments[0]; QT.getOpenFileName = function () { return Promise.resolve(f); };`, file);
    await click(await centre('#tabs a[href="#createcomponents"]'));
    await click(await centre('#componentscontainer .zm-row', 'Kitchen light'));
    await d.wait(() => d.executeScript(`return !!document.querySelector('#componentproperties .zm-tk-address[zel-manager-id="knx/write-address"] .knx-address-part')`),
      10000, 'the switch panel shows its KNX addresses');

    await click(await centre('#menu .mm-top > .mm-label', 'Tools'));
    await click(await centre('#menu .mm-open li', 'Import'));
    await click(await centre('#menu .mm-open li li', 'Ets groups'));
    await d.wait(() => d.executeScript('return jQuery("#etsProject").dialog("isOpen") === true'), 10000, 'the window opens');
    assert.equal(await d.executeScript('return jQuery("#etsProject").dialog("option", "title")'), 'ETS project');
    // beside the properties panel, so both show
    await d.executeScript(`jQuery('#etsProject').dialog('option', 'position', { my: 'left top', at: 'left+330 top+360', of: window });`);
    await click(await centre('#etsProject .ets-groups-load', 'Load file'));
    await d.wait(() => d.executeScript('return document.querySelectorAll("#etsProject .jstree-anchor").length === 10'), 15000, 'the groups show');
    const stored = await d.executeScript(`return QT.readAbsoluteFile(QT.applicationPath() + '/data/project/assets/imports/knx/project.json')`);
    assert.equal(JSON.parse(stored).length, 2, 'the list is stored for the next opening');
    const texts = await d.executeScript(`return [...document.querySelectorAll('#etsProject .jstree-anchor')].map((a) => a.textContent.replace(/\\u00a0/g, ' '))`);
    assert.ok(texts.includes('1/1/7 Lampione <b>città</b>'), texts.join(' | '));
    await shot(d, 'ets-groups-loaded.png');

    await click(await centre('#etsProject .ets-groups-search'));
    await d.actions().sendKeys('cucina').perform();
    const visible = () => d.executeScript(`return [...document.querySelectorAll('#etsProject .jstree-anchor')]
      .filter((a) => a.getClientRects().length).map((a) => a.getAttribute('data-address')).filter(Boolean)`);
    await d.wait(async () => JSON.stringify(await visible()) === '["1/0/1","1/0/2"]', 10000, 'the search narrows the tree');
    await shot(d, 'ets-groups-search.png');

    const from = await centre('#etsProject .jstree-anchor', 'Luce cucina Cmd');
    const to = await centre('#componentproperties .zm-tk-address[zel-manager-id="knx/write-address"] .knx-address-part[data-level="1"]');
    await d.actions().move({ x: from.x, y: from.y, origin: Origin.VIEWPORT }).press()
      .move({ x: from.x + 10, y: from.y + 6, origin: Origin.VIEWPORT, duration: 80 })
      .move({ x: Math.round((from.x + to.x) / 2), y: Math.round((from.y + to.y) / 2), origin: Origin.VIEWPORT, duration: 200 })
      .move({ x: to.x, y: to.y, origin: Origin.VIEWPORT, duration: 200 })
      .release().perform();
    const values = () => d.executeScript(`var n = application.getComponentsByType('switch')[0];
      return [n.data.getParamVal('knx/write-address'), n.data.getParamVal('knx/feedback-address'),
        [...document.querySelectorAll('#componentproperties .zm-tk-address[zel-manager-id="knx/feedback-address"] .knx-address-part')]
          .filter((e) => e.getClientRects().length).map((e) => e.value).join('/')]`);
    await d.wait(async () => (await values())[0] === '1/0/1', 10000, 'the drop sets the write address');
    assert.deepEqual(await values(), ['1/0/1', '1/0/2', '1/0/2'], 'the Feed partner fills the feedback field');
    await d.wait(async () => (await visible()).length === 0, 10000, 'the used groups hide');
    await shot(d, 'ets-groups-dropped.png');
    // "Show used groups" brings them back
    await click(await centre('#etsProject .ets-groups-used', 'Show used groups'));
    await d.wait(async () => JSON.stringify(await visible()) === '["1/0/1","1/0/2"]', 10000, 'the used groups show again');
  } finally {
    await app.stop();
  }
});
