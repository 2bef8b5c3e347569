'use strict';
// The Hue wizard in the real program, connected to the test server: the library's "wizard-hue" opens the
// Hue window, "Search" goes out on the logic data tunnel, and the device list arrives on the tunnel's
// feedback. The test server's stand-in answers the logic channel only, so the tunnel's answer is
// handed to the page's tunnel feedback by the test. Screenshots build/e2e-shots/hue-setup-*.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startLogicSession, zelTestServer, program, shot, pointer, connectServerWindow } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'e2e-Hue-7';
const b64 = (t) => Buffer.from(t).toString('base64');
const DEVICES = [
  { uuid: 'lamp-1', name: 'Sofa lamp', type: 'huelight', deviceType: 'rgb' },
  { uuid: 'motion-1', name: 'Hall', type: 'huesensor', deviceType: 'motion' },
];

let session;
before(async () => {
  if (missing) return;
  session = await startLogicSession('hue-setup', {}, { user: USER, password: PASSWORD });
});
after(async () => {
  if (session) await session.stop();
});

test('Hue wizard: search, the devices arrive, an RGB light is made and linked into its huelight', { skip: missing }, async () => {
  const d = session.app.driver;
  const { centre, click } = pointer(d);
  await connectServerWindow(d, { port: session.server.port, user: USER, password: PASSWORD });
  await click(await centre('#tabs a[href="#createcomponents"]'));
  await click(await centre('#componentslibrary-finder'));
  await d.actions().sendKeys('Hue').perform();
  const open = () => d.executeScript('return jQuery(".ds-hue:visible").length === 1;');
  for (let i = 0; i < 3 && !(await open()); i++) {
    await new Promise((r) => setTimeout(r, 500));
    await click(await centre('#library .zm-library-entry[data-type="wizard-hue"]'), true);
    await d.wait(open, 6000).catch(() => {});
  }
  assert.ok(await open(), 'the Hue window is open');
  await click(await centre('.ds-hue [data-ds="bridge"]'));
  await d.actions().sendKeys('127.0.0.1').perform();
  await click(await centre('.ds-hue [data-ds="search"]', 'Search'));
  await d.wait(() => d.executeScript('return jQuery(".ds-hue [data-ds=status]").text() === "Searching..."'), 5000, 'searching');
  // the plugin's answer on the tunnel: the count, then the list
  const answer = (values) => d.executeScript(`LogicDataProtocolMessageFeedback({ ParameterID: '999998', frameScope: 'Write',
    value: JSON.stringify({ plugin: 'hue', command: 'response', sender: 'ZEL_Logic', receiver: 'ZELManager', parameters: arguments[0] }) });`,
  Object.entries(values).map(([key, value]) => ({ key, value: b64(value) })));
  await answer({ hue_devices_count: '2' });
  await answer({ devices: JSON.stringify(DEVICES) });
  await d.wait(() => d.executeScript('return jQuery(".ds-hue [data-ds=devices] option").length === 2'), 5000, 'the devices show');
  assert.deepEqual(await d.executeScript('return jQuery(".ds-hue [data-ds=devices] option").map(function () { return this.textContent; }).get()'),
    ['Sofa lamp (huelight)', 'Hall (huesensor)']);
  await click(await centre('.ds-hue [data-ds="devices"] option', 'Sofa lamp'));
  await shot(d, 'hue-setup-window.png');
  await click(await centre('.ds-hue [data-ds="create"]', 'Create components'));
  await d.wait(() => d.executeScript('return /Components created/.test(jQuery(".ds-hue [data-ds=status]").text())'), 5000, 'created');

  const made = await d.executeScript(`var out = {}, light = zelManager.getComponentsByType('huelight')[0];
    if (!light) return out;
    var c = light.data, gw = c.getParamVal('gateway');
    out.gateway = gw && gw.data ? String(gw.data.UId) : String(gw);
    out.group = light.tParent.data.getParamVal('name');
    ['gui/switch', 'gui/intensity', 'gui/rgb'].forEach(function (k) {
      var n = zelManager.getComponentByUid(c.getParamVal(k));
      out[k] = n ? n.data.getType() + ' ' + n.data.getParamVal('name') : null;
    });
    out.type = c.getParamVal('gui/lighttype');
    out.uuid = c.getParamVal('gui/uuid');
    return out;`);
  assert.deepEqual(made, { gateway: 'zel-gui', group: 'HUE Light - Sofa lamp', 'gui/switch': 'switch On Off', 'gui/intensity': 'slider Intensity',
    'gui/rgb': 'rgb-light Color', type: 'RGB', uuid: 'lamp-1' });
  await d.executeScript('jQuery(".ds-hue").closest(".ui-dialog-content").dialog("close");');
  await click(await centre('#mycomponents .zm-tree-expand'));
  await d.executeScript("application.selectComponent(zelManager.getComponentsByType('huelight')[0]);");
  await d.wait(() => d.executeScript(`var p = document.querySelector('#componentproperties');
    return !!p && !!p.querySelector('[zel-manager-id="gui/rgb"]');`), 10000, 'the huelight panel shows');
  await shot(d, 'hue-setup-panel.png');
  const shown = await d.executeScript(`return ['gui/switch', 'gui/rgb'].map(function (k) {
    var e = document.querySelector('#componentproperties [zel-manager-id="' + k + '"]');
    var s = e && (e.tagName === 'SELECT' ? e : e.querySelector('select'));
    return s && s.selectedIndex >= 0 ? s.options[s.selectedIndex].textContent : (e ? e.textContent : null); });`);
  assert.ok(/On Off/.test(String(shown[0])), `switch link shown: ${shown[0]}`);
  assert.ok(/Color/.test(String(shown[1])), `colour link shown: ${shown[1]}`);
  assert.equal(await d.executeScript(`var g = zelManager.getComponentsByType('huelight')[0].data.getParamVal('gateway');
    return g && g.data ? String(g.data.UId) : String(g);`), 'zel-gui', 'the panel leaves it on its gateway');
});
