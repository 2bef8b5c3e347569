'use strict';
// The device set-up windows in the real program against the test server's scripted logic service on
// 127.0.0.1, connected through the server window: Tools > Import > ZWave lists the ports, includes a
// node (a log line that comes late, the components it makes), excludes one, sets the gateway's port;
// a Z-Wave switch's panel opens the component dialog; an LG gateway's panel creates and wires the
// television's components. Screenshots in build/e2e-shots/.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startLogicSession, zelTestServer, program, shot, pointer, connectServerWindow } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'e2e-Devices-7';
const NODE_GROUP = 'ZWave node 7 <i>wall</i>';
const key = (ref, name) => ({ type: 'switch', name, reference: ref });
const SCRIPT = {
  ZWZEL_Manager: {
    getPorts: [{ command: 'available_ports', message: { message: '/dev/ttyUSB0,/dev/ttyACM0' } }],
    node_add_start: [
      { command: 'status', message: { message: 'node_add_start' } },
      // the service takes its time: the line and the components come later
      { command: 'log', delay_ms: 1500, message: { message: 'Node 7 <b>included</b>' } },
      { command: 'create_component', message: { nodes: [{ type: 'group', name: NODE_GROUP, nodes: [
        { type: 'switch', name: 'Relay 7', 'zwave/nodeID': '7' }] }] } },
    ],
    node_add_stop: [{ command: 'status', message: { message: 'node_add_stop' } }],
    node_remove_start: [{ command: 'status', message: { message: 'node_remove_start' } }],
    node_remove_stop: [{ command: 'status', delay_ms: 800, message: { message: 'node_remove_stop' } }],
    // the controller reset is never answered
    controller_set_default: [],
  },
  LG_Manager: {
    create_components: [
      { command: 'log', message: { message: 'Reading the TV at 127.0.0.1' } },
      { command: 'create_component', delay_ms: 500, message: { nodes: [{ type: 'group', name: 'LG TV', nodes: [
        { type: 'group', name: 'Keys', nodes: [key('Up', 'Up'), key('Down', 'Down'), key('Left', 'Left'), key('Right', 'Right'),
          key('Home', 'Home'), key('Off', 'Off'), key('Back', 'Back'), key('Mute', 'Mute')] },
        key('remote', 'Remote control'), key('pad', 'Key pad'), key('mmd', 'LG media')] }] } },
    ],
  },
};

let session;
let app;
let server;
const records = () => session.records();

async function until(script, ms, what, ...args) {
  try {
    await app.driver.wait(async () => app.driver.executeScript(script, ...args), ms, what);
  } catch (e) {
    const seen = await app.driver.executeScript(`return { alert: jQuery('#alert').text(), connected: zelDesk.ZELIsConnected(),
      log: jQuery('#zwavewindow [data-ds="log"]').val() }`);
    throw new Error(`${e.message}: ${JSON.stringify(seen)}\n${JSON.stringify(records())}\n${server.output().slice(-2000)}`);
  }
}

before(async () => {
  if (missing) return;
  session = await startLogicSession('device-setup', SCRIPT, { user: USER, password: PASSWORD });
  ({ app, server } = session);
});
after(async () => {
  if (session) await session.stop();
});

test('the Z-Wave window, the Z-Wave component dialog and an LG gateway\'s components through the logic service', { skip: missing }, async () => {
  const d = app.driver;
  const p = pointer(d);
  const click = async (sel, text) => p.click(await p.centre(sel, text));
  const type = p.retype;
  const zw = (role) => `#zwavewindow [data-ds="${role}"]`;
  const logTop = () => d.executeScript(`return jQuery('#zwavewindow [data-ds="log"]').val().split('\\n')[0]`);
  const shown = () => d.executeScript(`return ['include', 'include-stop', 'exclude', 'exclude-stop']
    .filter((r) => !document.querySelector('#zwavewindow [data-ds="' + r + '"]').hidden)`);
  const uids = await d.executeScript(`
    const z = application.addGateway({ protocol: 'zwave', name: 'ZWave stick' });
    const lg = application.addGateway({ protocol: 'lg', name: 'Living TV', 'lg/address': '127.0.0.1', 'lg/mac': 'aa:bb:cc:dd:ee:01' });
    return [String(z.data.UId), String(lg.data.UId)];`);

  await connectServerWindow(d, { port: server.port, user: USER, password: PASSWORD });

  // Tools > Import > ZWave: the window asks for the ports on opening
  await click('#menu .mm-top > .mm-label', 'Tools');
  await click('#menu .mm-open li', 'Import');
  await click('#menu .mm-open li li', 'ZWave');
  await until(`return jQuery('#zwavewindow [data-ds="ports"] option').length === 3`, 10000, 'the ports are listed');
  let r = await d.executeScript(`const w = jQuery('#zwavewindow [data-ds="ports"]').closest('.k-window-content').data('kendoWindow');
    return { title: w.title(), ports: jQuery('#zwavewindow [data-ds="ports"] option').map((i, o) => o.value).get(),
      chosen: jQuery('#zwavewindow [data-ds="ports"]').val() };`);
  assert.deepEqual(r, { title: 'ZWave configuration', ports: ['Disabled', '/dev/ttyUSB0', '/dev/ttyACM0'], chosen: 'Disabled' });
  assert.deepEqual(await shown(), ['include', 'exclude']);

  // Include: only "Include stop" shows; the late line and the node's components arrive
  await click(zw('include'));
  await until(`return document.querySelector('#zwavewindow [data-ds="include"]').hidden`, 5000, 'including');
  assert.deepEqual(await shown(), ['include-stop']);
  await until(`return /Node 7 <b>included<\\/b>/.test(jQuery('#zwavewindow [data-ds="log"]').val())`, 10000, 'the late log line shows');
  await until(`return zelManager.getComponentsRoot().children.some((n) => n.data.getParamVal('name') === arguments[0])`, 10000,
    'the node\'s components are made', NODE_GROUP);
  r = await d.executeScript(`const g = zelManager.getComponentsRoot().children.filter((n) => n.data.getParamVal('name') === arguments[0]);
    return { groups: g.length, children: g[0].children.map((n) => [n.data.getParamVal('name'), n.data.getParamVal('zwave/nodeID')]),
      lines: jQuery('#zwavewindow [data-ds="log"]').val().split('\\n'), markup: jQuery('#zwavewindow b, #zwavewindow i').length };`, NODE_GROUP);
  assert.deepEqual(r, { groups: 1, children: [['Relay 7', '7']], lines: ['Node 7 <b>included</b>', 'Starting Add'], markup: 0 });
  await click(zw('include-stop'));
  await until(`return jQuery('#zwavewindow [data-ds="log"]').val().split('\\n')[0] === 'Stopping Add'`, 10000, 'the include stops');
  assert.deepEqual(await shown(), ['include', 'exclude']);

  // Exclude: the stop's answer comes late, the buttons wait for it only to log it
  await click(zw('exclude'));
  await until(`return jQuery('#zwavewindow [data-ds="log"]').val().split('\\n')[0] === 'Starting Remove'`, 10000, 'the exclude starts');
  assert.deepEqual(await shown(), ['exclude-stop']);
  await click(zw('exclude-stop'));
  await until(`return jQuery('#zwavewindow [data-ds="log"]').val().split('\\n')[0] === 'Stopping Remove'`, 10000, 'the exclude stops');
  assert.deepEqual(await shown(), ['include', 'exclude']);

  // Operations: the reset goes out; the service stays silent, the window stays usable
  await click('#zwavewindow [data-ds-tab]', 'Operations');
  await click(zw('reset'));
  // Configuration: the chosen port goes into the Z-Wave gateway
  await click('#zwavewindow [data-ds-tab]', 'Configuration');
  await d.executeScript(`const s = document.querySelector('#zwavewindow [data-ds="ports"]'); s.value = '/dev/ttyACM0';
    s.dispatchEvent(new Event('change', { bubbles: true }));`);
  await click(zw('set-port'));
  assert.equal(await d.executeScript(`return zelManager.getGatewayByUid(arguments[0]).data.getParamVal('zwave/address')`, uids[0]), '/dev/ttyACM0');
  await click('#zwavewindow [data-ds-tab]', 'Devices');
  await shot(d, 'device-setup-zwave.png');
  assert.equal(await logTop(), 'Stopping Remove');
  const zwave = records().filter((x) => x.plugin === 'ZWZEL_Manager').map((x) => x.cmd);
  assert.deepEqual(zwave, ['getPorts', 'node_add_start', 'node_add_stop', 'node_remove_start', 'node_remove_stop', 'controller_set_default']);
  assert.ok(records().some((x) => x.raw === ''), 'the creation is followed by ""');
  await d.executeScript(`jQuery('#zwavewindow [data-ds="ports"]').closest('.k-window-content').data('kendoWindow').close()`);

  // a switch on the Z-Wave gateway: its panel's Configuration button opens the component dialog
  await d.executeScript(`application.selectGateway(zelManager.getGatewayByUid(arguments[0]));
    const n = application.addComponent({ type: 'switch', name: 'Porch light' }, zelManager.getComponentsRoot());
    if (n.data.setParamVal('zwave/nodeID', '12') !== 0) n.data.addParamVal('zwave/nodeID', '12');
    jQuery.publish(Topics.VIEW_COMPONENTS_DEPENDENCIES);`, uids[0]);
  await click('#tabs a[href="#createcomponents"]');
  await click('#componentscontainer .zm-row', 'Porch light');
  await until(`return !!document.querySelector('#componentproperties [zel-manager-action="zwave_configuration"]')
    && document.querySelector('#componentproperties [zel-manager-action="zwave_configuration"]').offsetParent !== null`, 10000, 'the Z-Wave section shows');
  await click('#componentproperties [zel-manager-action="zwave_configuration"]');
  await until(`return jQuery('.ds-zwave-component').length === 1 && jQuery('.ds-zwave-component').dialog('isOpen')`, 5000, 'the dialog opens');
  assert.equal(await d.executeScript(`return jQuery('.ds-zwave-component [data-ds="node"]').val()`), '12');
  await type('.ds-zwave-component [data-ds="register"]', '3');
  await type('.ds-zwave-component [data-ds="size"]', '1');
  await type('.ds-zwave-component [data-ds="value"]', '1');
  await click('.ds-zwave-component [data-ds="set"]');
  await click('.ds-zwave-component [data-ds="nop"]');
  r = await d.executeScript(`return jQuery('.ds-zwave-component [data-ds="log"]').val().split('\\n')`);
  assert.deepEqual(r, ['Nop requested: {"nodeID":"12"}', 'Configuration set: {"nodeID":"12","parameterID":"3","valueSize":"1","value":"1"}']);
  await shot(d, 'device-setup-zwave-component.png');
  await d.executeScript(`jQuery('.ds-zwave-component').dialog('close')`);

  // the LG gateway's panel: Create Components fills the section's log, builds and wires the TV
  await click('#tabs a[href="#gateways"]');
  await click('#mygateways .gateway', 'Living TV');
  await until(`return !!document.querySelector('#gateway-properties .protocols[zel-manager-protocol="lg"]:not([hidden]) [zel-gw-role="ds-tv-create"]')`,
    5000, 'the LG panel shows');
  await click('#gateway-properties .protocols:not([hidden]) [zel-gw-role="ds-tv-create"]');
  await until(`return jQuery('#gateway-properties .protocols:not([hidden]) [zel-gw-role="ds-tv-log"]').text() === 'Completed'`, 10000, 'the TV is made');
  r = await d.executeScript(`const tv = zelManager.getComponentsRoot().children.filter((n) => n.data.getParamVal('name') === 'LG TV');
    const by = {}; tv[0].walk((n) => { by[n.data.getParamVal('name')] = n.data; });
    const pad = by['Key pad'];
    return { tvs: tv.length, up: pad.getParamVal('gui/up') === String(by.Up.UId), upUuid: pad.getParamVal('gui/up_uuid') === by.Up.UUID,
      off: pad.getParamVal('gui/f1') === String(by.Off.UId), rc: JSON.parse(by['Remote control'].getParamVal('gui/rc_components')),
      mmd: String(by['LG media'].UId), main: by['LG media'].getParamVal('gui/main') === String(pad.UId), title: by['LG media'].getParamVal('gui/title') };`);
  assert.deepEqual(r, { tvs: 1, up: true, upUuid: true, off: true, rc: [{ UId: r.mmd }], mmd: r.mmd, main: true, title: 'Device 1' });
  await shot(d, 'device-setup-lg.png');
  const lg = records().filter((x) => x.plugin === 'LG_Manager');
  assert.deepEqual(lg, [{ plugin: 'LG_Manager', cmd: 'create_components', args: { ip: '127.0.0.1', mac: 'aa:bb:cc:dd:ee:01', gateway: uids[1] } }]);
});
