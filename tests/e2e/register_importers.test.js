'use strict';
// The register-map and device-range importers in the real program: each dialog opens from its
// script as a launcher loads it; CoolMasterNet is filled by typing and creates its unit tree, and
// TKR340 caps the racks with its alert.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Key } = require('selenium-webdriver');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const DIALOGS = [
  { script: 'parsers/aernova/TU01TU02.js', title: 'Aernova Thermostat Mod. TU v.1.0.0', shot: 'importer-aernova-dialog.png' },
  { script: 'parsers/eurotherm/smartcomfort.js', title: 'Eurotherm Smartcomfort v.1.0.0', shot: 'importer-eurotherm-dialog.png' },
  { script: 'parsers/clivet/clivet-elfo-control2.js', title: 'Clivet Elfo Control 2 v.1.0.0', shot: 'importer-clivet-dialog.png' },
  { script: 'parsers/elmo/elmo.js', title: 'EL.MO. Intrusion Detection v.1.0.0', shot: 'importer-elmo-dialog.png' },
  // its command codes are the vendor's: no note
  { script: 'parsers/samsung/mdc_sync_master.js', title: 'Samsung Sync Master v.1.0.0', shot: 'importer-syncmaster-dialog.png', vendor: true },
  { script: 'parsers/corvanegroup/corvanegroup.js', title: 'Corvane Multiroom Nubra CA20/21 v.1.0.0', shot: 'importer-nubra-dialog.png' },
  { script: 'parsers/corvanegroup/corvanegroupnubrafree.js', title: 'Corvane Multiroom Nubra FreeNET v.1.0.0', shot: 'importer-nubrafree-dialog.png' },
];

const dialogOpen = (driver) => driver.wait(() => driver.executeScript('return jQuery(".importer-dialog").length === 1'), 15000, 'the importer dialog opens');
// Where the open importer dialog lies: the page's scroll, the window, the dialog, its buttons and the
// right edges of its body and its fields.
const layout = (driver) => driver.executeScript(`const w = document.querySelector('.importer-dialog').closest('.ui-dialog');
  const r = w.getBoundingClientRect(); const body = w.querySelector('.ui-dialog-content').getBoundingClientRect();
  const shown = (e) => e.getClientRects().length > 0;
  return { scrolled: window.scrollY || document.scrollingElement.scrollTop, height: innerHeight, top: r.top, bottom: r.bottom,
    buttons: [...w.querySelectorAll('.ui-dialog-buttonpane button')].map((b) => b.getBoundingClientRect().bottom),
    right: body.right, fields: [...w.querySelectorAll('select, input, textarea, .k-widget')].filter(shown)
      .map((e) => ({ id: e.id, right: e.getBoundingClientRect().right, title: e.title || '' })) };`);

// The dialog and its buttons inside the window without scrolling the page; every field inside the dialog.
function assertFits(l, what) {
  assert.equal(l.scrolled, 0, what + ': the page is not scrolled');
  assert.ok(l.top >= 0 && l.bottom <= l.height, what + ': the dialog lies inside the window ' + JSON.stringify([l.top, l.bottom, l.height]));
  assert.ok(l.buttons.length === 2 && l.buttons.every((b) => b <= l.height), what + ': its buttons are inside the window');
  const out = l.fields.filter((f) => f.right > l.right + 0.5);
  assert.deepEqual(out, [], what + ': fields past the dialog\'s right edge');
}

const load = (driver, script) => driver.executeScript('jQuery.getScript("./" + arguments[0]); return true;', script);

test('register-map importers: dialogs, a typed CoolMasterNet list made into units, TKR340 racks capped', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await mainWindowReady(driver);
    const { centre, click } = pointer(driver);
    const typeInto = async (sel, text) => {
      await click(await centre(sel));
      await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(Key.DELETE).sendKeys(text).perform();
    };

    for (const d of process.env.REGMAPS_QUICK ? [] : DIALOGS) {
      await load(driver, d.script);
      await dialogOpen(driver);
      assert.equal(await driver.executeScript('return jQuery(".importer-dialog").dialog("option", "title")'), d.title);
      assertFits(await layout(driver), d.script);
      // the note on the examples comes before the fields, readable in the dialog
      const note = await driver.executeScript(`const n = document.querySelector('.importer-dialog .importer-unverified');
        return n && n.getClientRects().length ? n.innerText : '';`);
      if (d.vendor) assert.equal(note, '', d.script);
      else assert.match(note, /^Unverified vendor data\. .* check: \S/s, d.script);
      await shot(driver, d.shot);
      await click(await centre('.ui-dialog-buttonpane button', 'Cancel'));
      await driver.wait(() => driver.executeScript('return jQuery(".importer-dialog").length === 0'), 5000, 'cancel removes ' + d.script);
    }

    // CoolMasterNet: the address and a two-unit list typed in
    await load(driver, 'parsers/coolmasternet/coolmasternet.js');
    await dialogOpen(driver);
    await typeInto('#cmn-address', '127.0.0.1');
    await typeInto('#cmn-units', 'L1.001 --> 0001 [Hex: 0x0011 | Dec: 00017]');
    await driver.actions().sendKeys(Key.ENTER, 'L1.002 --> 0002 [Hex: 0x0021 | Dec: 00033]').perform();
    await driver.executeScript('jQuery("#cmn-brand").val("MITSUBISHI").trigger("change")');
    await shot(driver, 'importer-coolmasternet-dialog.png');
    await click(await centre('.ui-dialog-buttonpane button', 'Create Components...'));
    await driver.wait(() => driver.executeScript('return jQuery(".importer-dialog, .kit-execution-stack").length === 0'), 20000, 'the run ends');
    const made = await driver.executeScript(`return zelManager.getComponentsByType('combo')
      .filter(function (n) { return n.data.getParamVal('name') === 'Mode'; })
      .map(function (n) { return n.tParent.data.getParamVal('name') + ' ' + n.data.getParamVal('modbustcp/read-register-start'); });`);
    assert.deepEqual(made, ['Unit L1.001 16', 'Unit L1.002 32']);
    const gw = await driver.executeScript(`var g = application.getGatewaysByProtocol('modbustcp')[0];
      return [g.data.getName(), g.data.getParamVal('modbustcp/address'), g.data.getParamVal('modbustcp/port')];`);
    assert.deepEqual(gw, ['CoolmasterNet', '127.0.0.1', 502]);
    // the new group shown open in the tree, down to a unit
    await click(await centre('#mycomponents .zm-tree-expand'));
    await centre('#componentscontainer .zm-row', 'HVAC Multifunction code');
    await shot(driver, 'importer-coolmasternet-tree.png');

    // TKR340: seven racks typed become six, with the alert
    await driver.executeScript('window.__alerts = []; window.zelAlert = function (t) { window.__alerts.push(String(t)); };');
    await load(driver, 'parsers/corvanegroup/corvane_tkr340.js');
    await dialogOpen(driver);
    await typeInto('#tkr-racks', '7');
    await driver.actions().sendKeys(Key.TAB).perform();
    await driver.wait(() => driver.executeScript('return window.__alerts.length === 1'), 5000, 'the rack alert');
    assert.deepEqual(await driver.executeScript('return [window.__alerts[0], jQuery("#tkr-racks").val(), jQuery(".tkr-zones select").length]'),
      ['Maximum RACK available are 6, value will be set to: 6', '6', 6]);
    // the long gateway labels are cut inside the dialog, the choice in full as the select's title
    const serial = await layout(driver);
    assertFits(serial, 'TKR340');
    assert.equal(serial.fields.find((f) => f.id === 'tkr-device').title, 'Lumitrax 4.0 - RS485 port A (/dev/ttyS1)');
    assert.match(await driver.executeScript('return jQuery("#tkr-device option:selected").text()'), /^Lumitrax 4\.0 - RS485 port A.*\u2026$/);
    await shot(driver, 'importer-tkr340-serial.png');
    await driver.executeScript('jQuery("#tkr-device").val("/dev/ttyUSB1").trigger("change")');
    assert.equal(await driver.executeScript('return jQuery("#tkr-device").attr("title")'), 'Tessaro - RS485 port B (/dev/ttyUSB1)');
    await driver.executeScript('jQuery("#tkr-device").val("TCP/IP").trigger("change")');
    await centre('.importer-dialog #tkr-address');
    assertFits(await layout(driver), 'TKR340 over TCP/IP');
    await shot(driver, 'importer-tkr340-dialog.png');
    await click(await centre('.ui-dialog-buttonpane button', 'Create Components...'));
    await driver.wait(() => driver.executeScript('return jQuery(".importer-dialog, .kit-execution-stack").length === 0'), 20000, 'the run ends');
    const racks = await driver.executeScript(`return zelManager.getComponentsByType('group')
      .map(function (n) { return n.data.getParamVal('name'); }).filter(function (n) { return /^RACK /.test(n); });`);
    assert.deepEqual(racks, ['RACK 1', 'RACK 2', 'RACK 3', 'RACK 4', 'RACK 5', 'RACK 6']);
  } finally {
    await app.stop();
  }
});
