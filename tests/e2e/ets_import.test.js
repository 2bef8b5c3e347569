'use strict';
// The ETS import wizard in the real program: Tools > Import > "Ets project" opens the wizard, an ETS
// archive zipped by the test is read through the host's archive reader, and the components appear;
// a second run reads the remembered file and duplicates nothing.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');
const { etsEntries, zipped } = require('../page/ets/helpers');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const PROJECT = {
  name: 'Casa Rossi',
  ranges: [
    { name: 'Luci', start: 2048, end: 4095, items: [{ name: 'Cucina', start: 2048, end: 2303, addresses: [
      { n: 1, address: 2049, name: 'Luce cucina', dpt: 'DPST-1-1' },
      { n: 2, address: 2050, name: 'Dimmer <b>tavolo</b>', dpt: 'DPST-5-1' },
      { n: 3, address: 2051, name: 'Temperatura cucina', dpt: 'DPST-9-1' }] }] },
    { name: 'Tapparelle', start: 4096, end: 6143, items: [{ name: 'Piano terra', start: 4096, end: 4351, addresses: [
      { n: 10, address: 4097, name: 'Tapparella sala up/down', dpt: 'DPST-1-8' },
      { n: 11, address: 4098, name: 'Tapparella sala stop', dpt: 'DPST-1-7' }] }] },
  ],
};

async function openWizard(driver, centre, click) {
  await click(await centre('#menu .mm-top > .mm-label', 'Tools'));
  await click(await centre('#menu .mm-open li', 'Import'));
  await click(await centre('#menu .mm-open li li', 'Ets project'));
  await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .ets-title").text() !== ""'), 15000, 'the wizard opens');
}

const title = (driver) => driver.executeScript('return jQuery(".ets-wizard-root .ets-title").text()');

test('Tools > Import > Ets project: read a test-made archive, walk the steps, create; again without duplicates', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await mainWindowReady(driver);
    const archive = path.join(app.home.env.HOME, 'casa.knxproj');
    fs.writeFileSync(archive, (await zipped(etsEntries(PROJECT))).bytes);
    await driver.executeScript(`var file = arguments[0];
      QT.getOpenFileName = function () { return Promise.resolve(file); };`, archive);
    const { centre, click } = pointer(driver);
    await openWizard(driver, centre, click);
    assert.equal(await title(driver), 'Select the ets project file to import');
    assert.equal(await driver.executeScript('return jQuery(".ets-wizard-root").closest(".k-window-content").data("kendoWindow").options.title'), 'Import ETS project Wizard');
    await click(await centre('.ets-wizard-root .ets-load-project', 'Load ets project'));
    await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .ets-project-name").length === 1'), 15000, 'the project is read');
    assert.equal(await driver.executeScript('return jQuery(".ets-wizard-root .ets-project-name").text()'), 'Project Name: Casa Rossi');
    assert.match(await driver.executeScript('return jQuery(".ets-wizard-root").closest(".k-window").find(".k-window-title").text()'),
      /Import ETS project Wizard - Casa Rossi/);
    await shot(driver, 'ets-wizard-1-project.png');

    await click(await centre('.ets-wizard-root .ets-next', 'Next'));
    assert.equal(await title(driver), 'Rules');
    await shot(driver, 'ets-wizard-2-rules.png');
    await click(await centre('.ets-wizard-root .ets-next', 'Next'));
    assert.equal(await title(driver), 'Complete import');
    await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .jstree-anchor").length === 4'), 10000, 'the group tree shows');
    await shot(driver, 'ets-wizard-3-complete.png');
    // the manage step: the device grid of the first range
    await click(await centre('.ets-wizard-root .ets-next', 'Advanced mode'));
    for (let i = 0; i < 3; i++) await click(await centre('.ets-wizard-root .ets-next', 'Next'));
    assert.equal(await title(driver), 'Manage project');
    await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .ets-devices tbody tr").length === 3'), 10000, 'the device grid shows');
    assert.deepEqual(await driver.executeScript('return jQuery(".ets-wizard-root .ets-desc").map(function () { return this.textContent; }).get()'),
      ['Luce cucina', 'Dimmer <b>tavolo</b>', 'Temperatura cucina']);
    await shot(driver, 'ets-wizard-7-manage.png');
    await click(await centre('.ets-wizard-root .ets-next', 'Create'));
    await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root").closest(".k-window").is(":visible") === false'), 20000, 'the wizard closes');
    const made = () => driver.executeScript(`return zelManager.getComponentsByType('switch,slider,info,shutter')
      .map(function (n) { return n.data.getType() + ' ' + n.data.getParamVal('name') + ' ' + (n.data.getParamVal('knx/id') || n.data.getParamVal('knx/id-move')); }).sort();`);
    const want = ['info Temperatura cucina P-0123-0_GA-3', 'shutter Tapparella sala P-0123-0_GA-10', 'slider Dimmer <b>tavolo</b> P-0123-0_GA-2',
      'switch Luce cucina P-0123-0_GA-1'];
    assert.deepEqual(await made(), want);
    await click(await centre('#mycomponents .zm-tree-expand'));
    await centre('#componentscontainer .zm-row', 'Dimmer <b>tavolo</b>');
    await shot(driver, 'ets-import-tree.png');

    // again: the remembered archive is read at once
    await openWizard(driver, centre, click);
    await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .ets-project-name").length === 1'), 15000, 'the remembered project is read');
    await click(await centre('.ets-wizard-root .ets-next', 'Next'));
    await click(await centre('.ets-wizard-root .ets-next', 'Next'));
    await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .jstree-anchor").length === 4'), 10000);
    await click(await centre('.ets-wizard-root .ets-create-project', 'Create project'));
    await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root").closest(".k-window").is(":visible") === false'), 20000, 'the wizard closes');
    assert.deepEqual(await made(), want, 'no duplicates');
  } finally {
    await app.stop();
  }
});
