'use strict';
// Tools > Scripts > Setup ZWave network and the ZigBee configuration of an info component's panel in the
// real program against the test server's scripted logic service on 127.0.0.1. Screenshots in
// build/e2e-shots/.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startLogicSession, zelTestServer, program, shot, pointer, connectServerWindow } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'e2e-Tools-5';
const b64 = (t) => Buffer.from(t).toString('base64');
const SCRIPT = {
  ZWZEL_Manager: {
    node_add_start: [
      { command: 'status', parameters: [{ key: 'cmd', value: b64('node_add_start') }] },
      { command: 'log', delay_ms: 300, message: { message: 'Node 5 <b>added</b>' } },
      { command: 'create_component', message: { nodes: [{ type: 'group', name: 'ZWave node 5', nodes: [{ type: 'switch', name: 'Relay 5' }] }] } },
    ],
    node_add_stop: [{ command: 'status', parameters: [{ key: 'cmd', value: b64('node_add_stop') }] }],
    node_configuration_set: [{ command: 'status', message: { message: 'node_configuration_set' } },
      { command: 'log', message: { message: 'Node 12 register 3 = 55' } }],
  },
  ZBZEL_Manager: {
    exclude: [{ command: 'log', message: { message: 'Leak sensor left the network' } }],
  },
  ZIGBEE3_Manager: {
    import_request: [
      { command: 'log', message: { message: 'Reading node 7' } },
      { command: 'create_component', message: { nodes: [{ type: 'group', name: 'ZigBee node 7', checkUserData: true,
        'ghost/userdata': JSON.stringify({ plugin: 'zigbee3', id: '7' }), nodes: [{ type: 'switch', name: 'Plug 7' }] }] } },
    ],
  },
};

let session;
let app;
let server;

before(async () => {
  if (missing) return;
  session = await startLogicSession('device-tools', SCRIPT, { user: USER, password: PASSWORD });
  ({ app, server } = session);
});
after(async () => {
  if (session) await session.stop();
});

test('Setup ZWave network includes a node through the service; an info component on a ZigBee gateway excludes its device', { skip: missing }, async () => {
  const d = app.driver;
  const p = pointer(d);
  const click = async (sel, text) => p.click(await p.centre(sel, text));
  const { until } = session;
  const gw = await d.executeScript(`return String(application.addGateway({ protocol: 'zigbee3', name: 'Coordinator' }).data.UId)`);
  await connectServerWindow(d, { port: server.port, user: USER, password: PASSWORD });
  await click('#tabs a[href="#createcomponents"]');

  await click('#menu .mm-top > .mm-label', 'Tools');
  await click('#menu .mm-open li', 'Scripts');
  await click('#menu .mm-open li li', 'Setup ZWave network');
  await until(`return jQuery('.ds-zwave-network:visible').length === 1`, 10000, 'the window opens');
  await click('.ds-zwave-network button', 'Include Start');
  await until(`return /Node 5 <b>added<\\/b>/.test(jQuery('.ds-zwave-network [data-ds="log"]').val())`, 10000, 'the log line shows');
  await until(`return !!zelManager.getComponentByPath(['ZWave node 5', 'Relay 5'])`, 10000, 'the node is made');
  await click('.ds-zwave-network button', 'Include Stop');
  await until(`return jQuery('.ds-zwave-network [data-ds="log"]').val().split('\\n')[0] === 'Stopping Add'`, 10000, 'the stop is logged');
  assert.deepEqual(await d.executeScript(`return jQuery('.ds-zwave-network [data-ds="log"]').val().split('\\n')`),
    ['Stopping Add', 'Node 5 <b>added</b>', 'Starting Add']);
  await shot(d, 'device-tools-zwave-network.png');
  assert.deepEqual(session.records().filter((x) => x.plugin === 'ZWZEL_Manager').map((x) => x.cmd), ['node_add_start', 'node_add_stop']);
  await d.executeScript(`jQuery('.ds-zwave-network').dialog('close')`);

  // an info component on the ZigBee gateway: its panel's Configuration opens the device window
  await d.executeScript(`application.selectGateway(zelManager.getGatewayByUid(arguments[0]));
    application.addComponent({ type: 'info', name: 'Leak sensor' }, zelManager.getComponentsRoot());
    jQuery.publish(Topics.VIEW_COMPONENTS_DEPENDENCIES);`, gw);
  await click('#componentscontainer .zm-row', 'Leak sensor');
  await until(`const b = document.querySelector('#componentproperties [zel-manager-action="zigbee_configuration"]'); return !!b && b.offsetParent !== null`,
    10000, 'the ZigBee section shows');
  await click('#componentproperties [zel-manager-action="zigbee_configuration"]');
  await until(`return jQuery('.ds-zigbee-device:visible').length === 1`, 5000, 'the device window opens');
  await click('.ds-zigbee-device [data-ds="exclude"]');
  await until(`return jQuery('.ds-zigbee-device [data-ds="log"]').val() === 'Leak sensor left the network'`, 10000, 'the answer is logged');
  await shot(d, 'device-tools-zigbee-device.png');
  const uid = await d.executeScript(`return String(zelManager.getComponentByPath(['Leak sensor']).data.UId)`);
  assert.deepEqual(session.records().filter((x) => x.plugin === 'ZBZEL_Manager'), [{ plugin: 'ZBZEL_Manager', cmd: 'exclude', args: { uid } }]);
});

test('an info component on a Z-Wave gateway: Configuration opens the device window, which sets a register of its node', { skip: missing }, async () => {
  const d = app.driver;
  const p = pointer(d);
  const click = async (sel, text) => p.click(await p.centre(sel, text));
  const { until } = session;
  if (!(await d.executeScript('return QT.zel.isConnect()'))) await connectServerWindow(d, { port: server.port, user: USER, password: PASSWORD });
  await d.executeScript(`const gw = application.addGateway({ protocol: 'zwave', name: 'ZWave stick' });
    application.selectGateway(gw);
    const c = application.addComponent({ type: 'info', name: 'Door sensor' }, zelManager.getComponentsRoot());
    if (c.data.setParamVal('zwave/nodeID', '12') !== 0) c.data.addParamVal('zwave/nodeID', '12');
    jQuery.publish(Topics.VIEW_COMPONENTS_DEPENDENCIES);`);
  await click('#tabs a[href="#createcomponents"]');
  await click('#componentscontainer .zm-row', 'Door sensor');
  await until(`const b = document.querySelector('#componentproperties [zel-manager-action="zwave_configuration"]'); return !!b && b.offsetParent !== null`,
    10000, 'the Z-Wave section shows');
  await click('#componentproperties [zel-manager-action="zwave_configuration"]');
  await until(`return jQuery('#zwavedevicewindow .ds-zwave-device:visible').length === 1`, 10000, 'the device window opens');
  assert.equal(await d.executeScript(`return jQuery('#zwavedevicewindow [data-ds="node"]').text()`), '12');
  await click('#zwavedevicewindow [data-ds-tab="registers"]');
  await p.retype('#zwavedevicewindow [data-ds-field="register"]', '3');
  await p.retype('#zwavedevicewindow [data-ds-field="size"]', '1');
  await p.retype('#zwavedevicewindow [data-ds-field="value"]', '55');
  await click('#zwavedevicewindow [data-ds="register-set"]');
  await until(`return jQuery('#zwavedevicewindow [data-ds="log"]').val().split('\\n')[0] === 'Node 12 register 3 = 55'`, 10000, 'the answer is logged');
  assert.deepEqual(await d.executeScript(`return jQuery('#zwavedevicewindow [data-ds="log"]').val().split('\\n')`),
    ['Node 12 register 3 = 55', 'Configuration requested', 'node_configuration_set {"nodeID":"12","parameterID":"3","valueSize":"1","value":"55"}']);
  await shot(d, 'device-tools-zwave-device.png');
  assert.deepEqual(session.records().filter((x) => x.plugin === 'ZWZEL_Manager' && x.cmd === 'node_configuration_set').map((x) => x.args),
    [{ nodeID: '12', parameterID: '3', valueSize: '1', value: '55' }]);
  await d.executeScript(`jQuery('#zwavedevicewindow').data('kendoWindow').close()`);
});

test('Tools > Import > ZigBee imports a node through the service; a second import skips the group it made', { skip: missing }, async () => {
  const d = app.driver;
  const p = pointer(d);
  const click = async (sel, text) => p.click(await p.centre(sel, text));
  const { until } = session;
  const count = () => d.executeScript(`var n = 0; zelManager.getComponentsRoot().walk(function (c) { if (c.data && typeof c.data.getParamVal === 'function' && c.data.getParamVal('name') === 'ZigBee node 7') n++; }); return n;`);
  await click('#menu .mm-top > .mm-label', 'Tools');
  await click('#menu .mm-open li', 'Import');
  await click('#menu .mm-open li li', 'ZigBee');
  await until(`return jQuery('.ds-import [data-ds="node"]:visible').length === 1`, 10000, 'the window opens');
  await p.retype('.ds-import [data-ds="node"]', '7');
  await click('.ds-import [data-ds="import"]', 'Import Zigbee configuration');
  await until(`return !!zelManager.getComponentByPath(['ZigBee node 7', 'Plug 7'])`, 10000, 'the node is made');
  await until(`return jQuery('.ds-import [data-ds="log"]').val().split('\\n')[0] === 'Reading node 7'`, 10000, 'the log line');
  const gw = await d.executeScript(`var c = zelManager.getComponentByPath(['ZigBee node 7', 'Plug 7']).data.getParamVal('gateway');
    return c && c.data ? c.data.getProtocol() : String(c);`);
  assert.equal(gw, 'zigbee3', 'made on the ZigBee gateway');
  await shot(d, 'device-tools-zigbee-import.png');
  await click('.ds-import [data-ds="import"]', 'Import Zigbee configuration');
  await until(`return /Skip 7 group already exists/.test(jQuery('.ds-import [data-ds="log"]').val())`, 10000, 'the second import skips the group');
  assert.equal(await count(), 1, 'no duplicate');
  const sent = session.records().filter((x) => x.plugin === 'ZIGBEE3_Manager');
  assert.deepEqual(sent.map((x) => [x.cmd, x.args && x.args.node]), [['import_request', '7'], ['import_request', '7']]);
  await shot(d, 'device-tools-zigbee-import-again.png');
});
