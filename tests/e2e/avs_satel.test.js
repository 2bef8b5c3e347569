'use strict';
// The AVS and Satel file importers in the real program: AVS from the library, Satel from Tools >
// Import; the files are made by the test and the host's file dialog answers them. Screenshots
// build/e2e-shots/importer-avs-*.png and importer-satel-*.png.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const AVS_PROJECT = {
  model_name: 'Capture 8',
  sectors: [{ id: 1, name: 'Ground floor', zones: [1, 2] }, { id: 2, name: 'Garage', zones: [3] }],
  zones: [{ id: 1, name: 'Front door' }, { id: 2, name: 'Kitchen window' }, { id: 3, name: 'Gate' }],
  arming_modes: [{ mode: 'ON' }, { mode: 'HO' }, { mode: 'OFF' }],
  ocs: [{ id: 1, name: 'Siren' }],
};

const SATEL_CONFIG = Buffer.from(`<?xml version="1.0" encoding="ISO-8859-1"?>
<InstallerConfiguration>
  <Partitions>
    <Partition><number>1</number><name>Maison</name><enabled>True</enabled></Partition>
    <Partition><number>2</number><name>Garage</name><enabled>True</enabled></Partition>
  </Partitions>
  <Zones>
    <Zone><number>1</number><name>Entr\u00e9e</name><enabled>True</enabled></Zone>
    <Zone><number>2</number><name>Salon</name><enabled>False</enabled></Zone>
  </Zones>
  <Outputs><Output><number>3</number><name>Sir\u00e8ne</name><enabled>True</enabled></Output></Outputs>
  <Events><Event>not & xml <</Events>
</InstallerConfiguration>`, 'latin1');

// The names of the tree below the top-level group `name`, indented by depth.
const outline = (driver, name) => driver.executeScript(`
  const top = zelManager.getComponentsRoot().children.find((n) => n.data.getParamVal('name') === arguments[0]);
  if (!top) return null;
  const out = []; const walk = (n, d) => n.children.forEach((c) => { out.push('  '.repeat(d) + c.data.getParamVal('name')); walk(c, d + 1); });
  walk(top, 0); return out;`, name);

// Opens the tree's groups and selects the named component.
async function showInTree(driver, name) {
  const { centre, click } = pointer(driver);
  await click(await centre('#mycomponents .zm-tree-expand'));
  await driver.wait(() => driver.executeScript('return document.querySelector("#componentscontainer").textContent.includes(arguments[0])', name),
    10000, `${name} shows in the tree`);
  await driver.executeScript(`const want = arguments[0]; let hit;
    const walk = (n) => n.children.forEach((c) => { if (!hit && c.data.getParamVal('name') === want) hit = c; walk(c); });
    walk(zelManager.getComponentsRoot()); application.selectComponent(hit);`, name);
  await new Promise((r) => setTimeout(r, 800));
}

test('AVS from the library: the project file is read into the dialog and the panel tree is made', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const file = path.join(app.home.env.HOME, 'capture8.json');
    fs.writeFileSync(file, JSON.stringify(AVS_PROJECT));
    await d.executeScript('var f = arguments[0]; QT.getOpenFileName = function () { return Promise.resolve(f); };', file);
    const { centre, click, retype } = pointer(d);
    await click(await centre('#componentslibrary-finder'));
    await d.actions().sendKeys('AVS').perform();
    const open = () => d.executeScript('return document.querySelectorAll(".importer-dialog").length === 1;');
    for (let i = 0; i < 3 && !(await open()); i++) {
      await new Promise((r) => setTimeout(r, 500));
      await click(await centre('#library .zm-library-entry[data-type="wizard-avs"]'), true);
      await d.wait(open, 6000).catch(() => {});
    }
    assert.ok(await open(), 'the AVS dialog is open');
    assert.equal(await d.executeScript('return jQuery(".importer-dialog").dialog("option", "title")'), 'AVS v.1.0.0');
    assert.equal(await d.executeScript('return jQuery("#avs-file-info").text()'), 'No file loaded');
    await retype('#avs-ip', '127.0.0.1');
    await retype('#avs-panel', '42');
    await retype('#avs-pin', '1234567');
    assert.equal(await d.executeScript('return jQuery("#avs-pin").val()'), '123456', 'at most 6 characters');
    await click(await centre('.importer-dialog button', 'Select file'));
    await d.wait(() => d.executeScript('return jQuery("#avs-path").text() === "capture8.json"'), 5000, 'the file is read');
    assert.equal(await d.executeScript('return jQuery("#avs-file-info").text()'), 'Sectors: 2, Zones: 3, OC: 1');
    await shot(d, 'importer-avs-dialog.png');
    await click(await centre('.ui-dialog .importer-ok'));
    await d.wait(() => d.executeScript('return jQuery(".importer-dialog, .kit-execution-stack").length === 0'), 30000, 'the run ends');
    assert.deepEqual(await outline(d, 'Capture 8 42'), [
      'Capture 8', 'All', '  Alarm',
      'Ground floor', '  Alarm',
      '  Front door', '    Alarm', '    Tamper', '    Excluded', '    Exclude / Include',
      '  Kitchen window', '    Alarm', '    Tamper', '    Excluded', '    Exclude / Include',
      'Garage', '  Alarm', '  Gate', '    Alarm', '    Tamper', '    Excluded', '    Exclude / Include',
      'Outputs', '  Siren', '    Active', '    Activate',
    ]);
    const gw = await d.executeScript(`const g = application.getGatewaysByProtocol('avs')[0].data;
      return [g.getName(), g.getParamVal('avs/ip'), g.getParamVal('avs/deviceId'), g.getParamVal('avs/userPin')];`);
    assert.deepEqual(gw, ['AVS Capture 8', '127.0.0.1', '42', '123456']);
    await showInTree(d, 'Kitchen window');
    // the group's panel shows its gateway and "None" in the shared top, as a switch's does
    const shown = await d.executeScript(`const c = zelManager.getSelectComponent().data, g = c.getParamVal('gateway').data;
      const text = (id) => { const s = document.getElementById(id); return s && s.selectedIndex >= 0 ? s.options[s.selectedIndex].text : ''; };
      return { type: c.getType(), gateway: text('zm-mainframe-gateway'), linked: text('zm-mainframe-linkedto'),
        want: g.getName() + ' - ' + componentPanels.protocolLabel(g.getProtocol()),
        visible: !!document.getElementById('zm-mainframe-gateway').getClientRects().length };`);
    assert.equal(shown.type, 'group');
    assert.ok(shown.gateway !== '' && shown.gateway === shown.want, JSON.stringify(shown));
    assert.equal(shown.linked, 'None');
    assert.equal(shown.visible, true);
    await shot(d, 'importer-avs-tree.png');
  } finally {
    await app.stop();
  }
});

test('Tools > Import > Satel: an installer file picked through the dialog becomes the Satel tree', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const file = path.join(app.home.env.HOME, 'installer.xml');
    fs.writeFileSync(file, SATEL_CONFIG);
    await d.executeScript('var f = arguments[0]; QT.getOpenFileName = function () { return Promise.resolve(f); };', file);
    const { centre, click, retype } = pointer(d);
    await click(await centre('#menu .mm-top > .mm-label', 'Tools'));
    await click(await centre('#menu .mm-open li', 'Import'));
    await click(await centre('#menu .mm-open li li', 'Satel'));
    await d.wait(() => d.executeScript('return jQuery(".importer-dialog").length === 1'), 10000, 'the Satel dialog opens');
    assert.equal(await d.executeScript('return jQuery(".importer-dialog").dialog("option", "title")'), 'Satel v.1.0.0');
    // without a file the dialog says so and stays
    await d.executeScript('window.__alerts = []; window.zelAlert = function (t) { window.__alerts.push(String(t)); };');
    await click(await centre('.ui-dialog .importer-ok'));
    assert.deepEqual(await d.executeScript('return window.__alerts'), ['Please select file!']);
    assert.equal(await d.executeScript('return jQuery(".importer-dialog").length'), 1);
    await retype('#satel-address', '127.0.0.1');
    await retype('#satel-code', '9876');
    await click(await centre('.importer-dialog button', 'Select file'));
    await d.wait(() => d.executeScript('return jQuery("#satel-path").text() === arguments[0]', file), 5000);
    await shot(d, 'importer-satel-dialog.png');
    await click(await centre('.ui-dialog .importer-ok'));
    await d.wait(() => d.executeScript('return jQuery(".importer-dialog, .kit-execution-stack").length === 0'), 30000, 'the run ends');
    assert.deepEqual(await d.executeScript('return window.__alerts'), ['Please select file!']);
    const names = await outline(d, 'Satel - ETHM-1 / ETHM-1 Plus');
    assert.deepEqual(names.filter((n) => !n.startsWith('    ')), [
      'Satel Integra', 'Partitions', '  Controls', '  Armed partitions list', '  Armed partitions',
      '  Alarmed partitions list', '  Alarmed partitions', 'Zones', '  Violated zones list', '  Violated zones',
      '  Tampered zones list', '  Tampered zones', '  Alarmed zones list', '  Alarmed zones',
      '  Bypassed or isolated zones list', '  Bypassed or isolated zones', '  Faulty zones list', '  Faulty zones',
      'Outputs', '  Sir\u00e8ne State', 'Scenaries', '  Maison [Arm in mode 0]', '  Maison [Disarm]', '  Maison [Clear alarm]',
      '  Garage [Arm in mode 0]', '  Garage [Disarm]', '  Garage [Clear alarm]',
      '  All [Arm in mode 0]', '  All [Disarm]', '  All [Clear alarm]', 'Info', '  All [Read event text]',
    ]);
    assert.ok(names.includes('    Entr\u00e9e Violation') && !names.some((n) => n.includes('Salon')), 'enabled zones only, Latin-1 kept');
    const gw = await d.executeScript(`const g = application.getGatewaysByProtocol('satel2')[0].data;
      return [g.getParamVal('satel/address'), String(g.getParamVal('satel/port')), g.getParamVal('satel/user_code')];`);
    assert.deepEqual(gw, ['127.0.0.1', '7094', '9876']);
    await showInTree(d, 'Entr\u00e9e Violation');
    await shot(d, 'importer-satel-tree.png');
  } finally {
    await app.stop();
  }
});
