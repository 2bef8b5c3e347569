'use strict';
// The importers in the real program: Tools > Import > "Vimar by-me" opens the importer, a plant file
// made by the test is picked through the (answered) file dialog, and the components appear.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const PLANT = fs.readFileSync(path.resolve(__dirname, '..', 'fixtures', 'importers', 'byme-plant.xml'), 'utf8');

test('Tools > Import > Vimar by-me: pick a plant file, import, the components are in the tree', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await mainWindowReady(driver);
    const plant = path.join(app.home.env.HOME, 'plant.xml');
    fs.writeFileSync(plant, PLANT);
    const csv = path.join(app.home.env.HOME, 'reference');
    // the host's file dialogs answer the test's files
    await driver.executeScript(`var files = [arguments[0], arguments[1]];
      QT.getOpenFileName = function () { return Promise.resolve(files[0]); };
      QT.getSaveFileName = function () { return Promise.resolve(files[1]); };`, plant, csv);
    const { centre, click } = pointer(driver);
    await click(await centre('#menu .mm-top > .mm-label', 'Tools'));
    await click(await centre('#menu .mm-open li', 'Import'));
    await click(await centre('#menu .mm-open li li', 'Vimar by-me'));
    await driver.wait(() => driver.executeScript('return jQuery(".importer-dialog").length === 1'), 10000, 'the importer dialog opens');
    assert.equal(await driver.executeScript('return jQuery(".importer-dialog").dialog("option", "title")'), 'Import VIMAR By Me v.2.3.0');
    await click(await centre('.importer-dialog button', 'Select file'));
    await driver.wait(() => driver.executeScript('return jQuery("#byme-path").text() === arguments[0]', plant), 5000);
    await click(await centre('.importer-dialog #byme-virtual'));
    await click(await centre('.importer-dialog #byme-csv'));
    await driver.wait(() => driver.executeScript('return jQuery("#byme-csv-path").text() !== ""'), 5000);
    await shot(driver, 'importer-byme-dialog.png');
    await click(await centre('.ui-dialog-buttonpane button', 'Import'));
    await driver.wait(() => driver.executeScript('return jQuery(".importer-dialog, .kit-execution-stack").length === 0'), 20000, 'the run ends');
    const made = await driver.executeScript(`return zelManager.getComponentsByType('switch,slider')
      .map(function (n) { return n.data.getParamVal('name'); });`);
    assert.deepEqual(made.sort(), [
      '1,Ground,Kitchen,Lamp desk', '1,Ground,Kitchen,Lamp desk (VF)',
      '2,Ground,Kitchen,Spot Intensity', '2,Ground,Kitchen,Spot Intensity (VF)',
      '2,Ground,Kitchen,Spot On-Off', '2,Ground,Kitchen,Spot On-Off (VF)',
      '3,First,Hall,Strip Intensity', '3,First,Hall,Strip On-Off',
    ]);
    assert.match(fs.readFileSync(csv + '.csv', 'utf8'), /^NAME\tDPT\tWRITE\tREAD\tVALUE\n1,Ground,Kitchen,Lamp desk\t1\.001\t1\/2\/3\t1\/2\/3\t\n/);
    // the new groups shown open in the tree
    await click(await centre('#mycomponents .zm-tree-expand'));
    await centre('#componentscontainer .zm-row', '2,Ground,Kitchen,Spot On-Off (VF)');
    await shot(driver, 'importer-byme-tree.png');
  } finally {
    await app.stop();
  }
});
