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

// Tools > "Execute file script" answered with a copy of one of the page's developer scripts.
async function executeFile(driver, home, script) {
  const file = path.join(home, path.basename(script));
  fs.copyFileSync(path.join(__dirname, '..', '..', 'dist', 'script', script), file);
  await driver.executeScript('var f = arguments[0]; zelDesk.getOpenFileName = function () { return Promise.resolve(f); };', file);
  const { centre, click } = pointer(driver);
  await click(await centre('#menu .mm-top > .mm-label', 'Tools'));
  await click(await centre('#menu .mm-open li', 'Execute file script'));
}

test('Tools > Execute file script: chromotherapy.js refuses a switch\'s UId, then gives the RGB light its colour sequence', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await mainWindowReady(driver);
    const [rgb, lamp] = await driver.executeScript(`return [application.addComponent({ type: 'rgb-light', name: 'Strip' }).data.UId,
      application.addComponent({ type: 'switch', name: 'Lamp' }).data.UId];`);
    const { centre, click, retype } = pointer(driver);
    await executeFile(driver, app.home.env.HOME, 'chromotherapy.js');
    await centre('.importer-dialog label, .importer-dialog', "Inserisci l'Unique ID del componente RGB");
    await retype('#chromo-uid', String(lamp));
    await shot(driver, 'scripts-chromotherapy-dialog.png');
    await click(await centre('.importer-ok'));
    await centre('.zm-alert', 'Not an RGB component: Lamp (switch)');
    await shot(driver, 'scripts-chromotherapy-refused.png');
    await click(await centre('.zm-alert-ok'));
    assert.equal(await driver.executeScript('return jQuery(".importer-dialog:visible").length'), 1, 'the dialog stays open');
    await retype('#chromo-uid', String(rgb));
    await click(await centre('.importer-ok'));
    await centre('.zm-alert', 'Colour sequence of Strip: 7 colours');
    const seq = await driver.executeScript(`var c = zelManager.getComponentByUid(arguments[0]).data;
      return [c.getParamVal('gui/sequence'), c.getParamVal('gui/sequence_enabled'), jQuery('.importer-dialog').length];`, String(rgb));
    assert.equal(JSON.parse(seq[0]).length, 7);
    assert.deepEqual(seq.slice(1), [true, 0]);
    await click(await centre('.zm-alert-ok'));
  } finally {
    await app.stop();
  }
});

test('Tools > Execute file script: the Z-Wave diagram, the plugin dialog and a spreadsheet read by the trial scripts', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    const home = app.home.env.HOME;
    await mainWindowReady(driver);
    await driver.executeScript(`var zw = application.addGateway({ protocol: 'zwave', name: 'Stick' });
      [['Porch light', '2'], ['Porch motion', '2'], ['Kitchen dimmer', '3'], ['Garage door', '7'], ['Boiler', '12'], ['Window <b>sensor</b>', '15']]
        .forEach(function (c) { application.addComponent({ type: 'switch', name: c[0], gateway: zw, 'zwave/nodeID': c[1] }); });
      application.addComponent({ type: 'switch', name: 'Hall', 'ghost/userdata': JSON.stringify({ plugin: 'zigbee3', id: 'a' }) });
      application.addComponent({ type: 'switch', name: 'Bulb', 'ghost/userdata': JSON.stringify({ plugin: 'hue', id: 'b' }) });`);
    const { centre, click } = pointer(driver);
    await executeFile(driver, home, 'z-wave.js');
    await centre('.zwave-net-window .zwave-net-legend li', 'Window <b>sensor</b>');
    assert.equal(await driver.executeScript('return jQuery(".zwave-net-window [data-node]").length'), 5);
    await shot(driver, 'scripts-zwave-diagram.png');
    await click(await centre('.zwave-net-close', 'Close'));

    await executeFile(driver, home, 'script.js');
    await centre('.importer-dialog #plugin-trial-name');
    await shot(driver, 'scripts-plugin-dialog.png');
    await click(await centre('.importer-ok', 'Show'));
    await centre('.zm-alert', 'hue: 1 components');
    await click(await centre('.zm-alert-ok'));

    fs.writeFileSync(path.join(home, 'plant.csv'), 'Name;Value;Note\r\nPump;3;on\r\nFan;4.5;\r\n');
    await driver.executeScript('var f = arguments[0]; QT.getOpenFileName = function () { return Promise.resolve(f); };', path.join(home, 'plant.csv'));
    await executeFile(driver, home, 'testFileReader.js');
    await centre('.file-reader-trial .file-reader-size', 'Sheet1: 3 rows, 3 columns');
    assert.deepEqual(await driver.executeScript('return jQuery(".file-reader-rows tr:eq(1) td").map(function () { return this.textContent; }).get()'),
      ['Pump', '3', 'on']);
    await shot(driver, 'scripts-file-reader.png');
    await click(await centre('.file-reader-close', 'Close'));
  } finally {
    await app.stop();
  }
});

test('Tools > Execute file script: change_MAP_UI_parameter.js sets a parameter of the map charts', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await mainWindowReady(driver);
    await driver.executeScript(`var u = zelManager.getUserById('user_0'); application.selectUser(u);
      var chart = application.addComponent({ type: 'chart', name: 'Energy' }), lamp = application.addComponent({ type: 'switch', name: 'Lamp' });
      var menu = application.addUIComponent({ name: 'Home' }, undefined, 'level-11'), map = application.addMapTo(menu);
      application.addComponentToMap(chart, map); application.addComponentToMap(lamp, map); application.saveUser(u);`);
    const { centre, click, retype } = pointer(driver);
    await executeFile(driver, app.home.env.HOME, 'change_MAP_UI_parameter.js');
    await retype('#cmp-value', 'maybe');
    await retype('#cmp-param', 'bold');
    await shot(driver, 'scripts-map-chart-parameter.png');
    await click(await centre('.importer-ok', 'Apply'));
    await centre('.zm-alert', 'Can not convert value to Boolean');
    await click(await centre('.zm-alert-ok'));
    await retype('#cmp-value', 'true');
    await click(await centre('.importer-ok', 'Apply'));
    await centre('.zm-alert', 'Parameter changed on 1 chart elements');
    await click(await centre('.zm-alert-ok'));
    assert.deepEqual(await driver.executeScript(`application.saveUser(zelManager.getUserById('user_0'));
      return zelManager.getUserById('user_0').data.UI[0].maps[0].components.map(function (w) { return w.bold; });`), [true, false]);
  } finally {
    await app.stop();
  }
});

test('Tools > Execute file script: zoneTab.js fills the editor\'s map page with the selected group', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await d.wait(() => d.executeScript(`return !document.getElementById('zel-boot-splash') && !!window.zelMainTrees &&
      zelMainTrees.mounted() && !!window.zelInterfaceEditor;`), 20000);
    await d.executeScript(`var u = zelManager.getUserById('user_0'); application.selectUser(u); u.data.userInterfaceStyle = 'map';
      var icon = Icon.fromSet(zelManager.ResourcesManager.getIconSets()[0].params, 3, 1);
      var g = application.addComponent({ type: 'group', name: 'Kitchen' }, zelManager.getComponentsRoot());
      ['Ceiling light', 'Cooker hood'].forEach(function (n) { application.addComponent({ type: 'switch', name: n }, g).data.setParamVal('icons', [icon]); });`);
    const p = pointer(d);
    await p.click(await p.centre('#tabs a[href="#interface-editor"]'));
    await d.wait(() => d.executeScript('return !!(View.ZM_Editor && document.querySelector("#interface-editor .zm-mv .dg-svg"))'), 10000);
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="structure"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-tool[data-cmd="addIcon"]'));
    await p.click(await p.centre('#interface-editor .zm-ui-side-tab[data-tab="components"]'));
    await p.click(await p.centre('#interface-editor [zel-manager-component]', 'Kitchen'));
    await d.wait(() => d.executeScript(`var n = zelManager.getSelectComponent(); return !!n && n.data.getParamVal('name') === 'Kitchen';`), 5000);
    await executeFile(d, app.home.env.HOME, 'zoneTab.js');
    await p.centre('.zm-alert', 'zoneTab.js: 3 components');
    await p.click(await p.centre('.zm-alert-ok'));
    const shown = () => d.executeScript(`var t = View.ZM_Editor.activeTab(); return t ? t.map.components.list.map(function (el) {
      var c = zelManager.getComponentByUid(el.data.UId); return c.data.getType() + ' ' + c.data.getParamVal('name'); }) : [];`);
    await d.wait(async () => (await shown()).length === 3, 5000, 'three widgets after the editor is rebuilt');
    assert.deepEqual(await shown(), ['label Kitchen', 'switch Ceiling light', 'switch Cooker hood']);
    await shot(d, 'scripts-zone-tab.png');
    assert.doesNotMatch(await d.executeScript('return document.getElementById("interface-editor").innerText'), /undefined|NaN/);
  } finally {
    await app.stop();
  }
});
