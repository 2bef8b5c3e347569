'use strict';
// Tools menu scripts in the real program: "Import Virtual Feedback KNX Groups" re-creates a
// ".zel_part" file in the tree, and the ONLY wizard creates the components of a channel list.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const PART = JSON.stringify({ data: { name: 'root' }, children: [{ data: { type: 'group', name: 'Lights' }, children: [
  { data: { type: 'switch', name: 'Porch', 'knx/virtual-feedback': true, 'knx/write-address': '1/2/3' } },
  { data: { type: 'switch', name: 'Garden', 'knx/virtual-feedback': true, 'knx/write-address': '1/2/4' } }] }] });

const ONLY_CSV = [
  'x;43.00.01;m;Output 1;c;Ceiling;f;Ground;r;Kitchen',
  'x;43.00.01;m;Output 2;c;Table;f;Ground;r;Kitchen',
  'x;44.00.02;m;Output 1;c;Blind;f;First;r;Bedroom',
].join('\r\n');

async function answerFiles(driver, file) {
  await driver.executeScript(`var f = arguments[0];
    QT.getOpenFileName = function () { return Promise.resolve(f); };`, file);
}

test('Tools > Scripts > Import Virtual Feedback KNX Groups: the file\'s components appear in the tree', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await mainWindowReady(driver);
    const file = path.join(app.home.env.HOME, 'lights.zel_part');
    fs.writeFileSync(file, PART);
    await answerFiles(driver, file);
    const { centre, click } = pointer(driver);
    await click(await centre('#menu .mm-top > .mm-label', 'Tools'));
    await click(await centre('#menu .mm-open li', 'Scripts'));
    await click(await centre('#menu .mm-open li li', 'Import Virtual Feedback KNX Groups'));
    await driver.wait(() => driver.executeScript(`return zelManager.getComponentsByType('switch')
      .filter(function (n) { return n.tParent && n.tParent.tParent && n.tParent.tParent.data.getParamVal('name') === 'Import KNX'; }).length === 2`),
    15000, 'the imported switches are in the project');
    const made = await driver.executeScript(`return zelManager.getComponentsByType('switch').map(function (n) {
      return [n.data.getParamVal('name'), n.data.getParamVal('knx/virtual-feedback'), n.data.getParamVal('knx/write-address')]; })`);
    assert.deepEqual(made.filter((m) => ['Porch', 'Garden'].includes(m[0])).sort(), [['Garden', false, '1/2/4'], ['Porch', false, '1/2/3']]);
    await shot(driver, 'scripts-import-knx-alert.png');
    await click(await centre('.zm-alert-ok'));
    // the new group shown in the tree, opened down to its switches
    await click(await centre('#componentscontainer .zm-group-arrow'));
    await click(await centre('#componentscontainer .zm-group .zm-group .zm-group-arrow'));
    await centre('#componentscontainer .zm-row', 'Porch');
    await shot(driver, 'scripts-import-knx-tree.png');
  } finally {
    await app.stop();
  }
});

test('Tools > Import > ONLY: the wizard imports a channel list and creates the components', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await mainWindowReady(driver);
    const file = path.join(app.home.env.HOME, 'only.csv');
    fs.writeFileSync(file, ONLY_CSV);
    await answerFiles(driver, file);
    const { centre, click } = pointer(driver);
    await click(await centre('#menu .mm-top > .mm-label', 'Tools'));
    await click(await centre('#menu .mm-open li', 'Import'));
    await click(await centre('#menu .mm-open li li', 'ONLY'));
    await driver.wait(() => driver.executeScript('return jQuery(".only-setup .only-import:visible").length === 1'), 15000, 'the wizard opens');
    assert.equal(await driver.executeScript('return jQuery(".only-setup").closest(".k-window").find(".k-window-title").text()'), 'ONLY project Wizard');
    await click(await centre('#only-setup-body .only-import', 'Import'));
    await driver.wait(() => driver.executeScript('return jQuery("#only-setup-body .only-status-import").text() === "2 devices, 3 channels"'), 10000);
    await click(await centre('#only-setup-body .only-create', 'Create'));
    await driver.wait(() => driver.executeScript('return /^Created: 3/.test(jQuery("#only-setup-body .only-status-create").text())'), 10000);
    const made = await driver.executeScript(`return zelManager.getComponentsByType('switch,shutter').filter(function (n) {
      return n.data.getParamVal('only/device-id'); }).map(function (n) {
      return [n.data.getParamVal('name'), n.tParent.tParent.data.getParamVal('name'), n.data.getParamVal('only/mit-id')]; })`);
    assert.deepEqual(made.sort(), [['Blind', 'Bedroom', '0x44'], ['Ceiling', 'Kitchen', '0x43'], ['Table', 'Kitchen', '0x43']]);
    await shot(driver, 'scripts-only-wizard.png');
    // a second run updates what the first made
    await click(await centre('#only-setup-body .only-create', 'Create'));
    await driver.wait(() => driver.executeScript('return jQuery("#only-setup-body .only-status-create").text() === "Created: 0, updated: 3"'), 10000);
  } finally {
    await app.stop();
  }
});

test('Tools > Import > ONLY: closed from its title bar and opened again, the wizard still holds the rows read', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await mainWindowReady(driver);
    const file = path.join(app.home.env.HOME, 'only-rows.csv');
    fs.writeFileSync(file, ONLY_CSV);
    await answerFiles(driver, file);
    const { centre, click } = pointer(driver);
    const openWizard = async () => {
      await click(await centre('#menu .mm-top > .mm-label', 'Tools'));
      await click(await centre('#menu .mm-open li', 'Import'));
      await click(await centre('#menu .mm-open li li', 'ONLY'));
      await driver.wait(() => driver.executeScript('return jQuery("#only-setup-body .only-import:visible").length === 1'), 15000, 'the wizard shows');
    };
    const state = () => driver.executeScript(`var $b = jQuery('#only-setup-body');
      return [$b.find('.only-status-import').text(), $b.find('.only-create').prop('disabled'), jQuery('[id="setuponly"]').length];`);
    await openWizard();
    assert.deepEqual(await driver.executeScript('var o = jQuery("#setuponly").data("kendoWindow").options; return [o.width, o.modal];'), [600, false]);
    await click(await centre('#only-setup-body .only-import', 'Import'));
    await driver.wait(async () => (await state())[0] === '2 devices, 3 channels', 10000, 'the file is read');
    await shot(driver, 'scripts-only-rows-read.png');
    // the title bar's close button hides the window
    await driver.executeScript('jQuery("#setuponly").closest(".k-window").find(".k-window-titlebar [aria-label=\\"Close\\"], .k-window-titlebar .k-window-action:last").first().attr("data-test-close", "1")');
    await click(await centre('[data-test-close="1"]'));
    await driver.wait(() => driver.executeScript('return jQuery("#setuponly").is(":visible") === false'), 10000, 'the wizard hides');
    await openWizard();
    assert.deepEqual(await state(), ['2 devices, 3 channels', false, 1], 'the same rows, one window');
    await shot(driver, 'scripts-only-reopened.png');
    await click(await centre('#only-setup-body .only-create', 'Create'));
    await driver.wait(() => driver.executeScript('return jQuery("#only-setup-body .only-status-create").text() === "Created: 3, updated: 0"'), 10000,
      'the rows read before the close are created');
  } finally {
    await app.stop();
  }
});
