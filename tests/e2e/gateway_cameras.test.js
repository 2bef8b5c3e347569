'use strict';
// The HYKON recorder's "Configure" in the real program against the test server's scripted logic service
// on 127.0.0.1: connected through the server window, the gateway's panel asks for the configuration,
// the tree is built and "Go to component" shows its root; then a television's panel lists its linked
// sources by name. A Dahua camera's "Configure" is first told the camera is not connected, builds on
// "Retry" and reports; a second one gets a master group of its own. Screenshots in build/e2e-shots/.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startLogicSession, zelTestServer, program, shot, pointer, connectServerWindow } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'e2e-Cameras-7';
const b64 = (o) => Buffer.from(JSON.stringify(o)).toString('base64');

const CONFIG = {
  components: [
    { type: 'ipcamera', name: 'Gate <b>cam</b>', 'video/stream-url': 'rtsp://127.0.0.1/1' },
    { type: 'ipcamera', name: 'Yard cam' },
    { type: 'info-color', name: 'Disk state' },
  ],
  rules: [
    { id: '1:lineCross', name: 'Gate line', channel: 1, lineCross: { type: 'info-color' } },
    { id: '2:tamper', name: 'Yard tamper', channel: 2, videoTamper: { type: 'info-color' } },
  ],
};
const DAHUA = {
  components: [
    { type: 'info-color', name: 'Relay <i>state</i>', UId: 'r1', parentUId: 'g1' },
    { type: 'group', name: 'Inputs', UId: 'g1' },
    { type: 'info-color', name: 'Online', UId: 'o1' },
  ],
  rules: [{ id: 'ivs-1', name: 'Fence', channel: 0, crossLineDetection: { type: 'info-color' }, crossRegionDetection: { type: 'switch' } }],
};
const SCRIPT = {
  Hykon: { getConfiguration: [{ command: 'setConfiguration', parameters: b64(CONFIG) }] },
  // rounds: not connected, then (Retry) the configuration and the plugin's success, and so on
  DahuaIvs: {
    getConfiguration: [
      [{ command: 'state', parameters: b64('not_connected') }],
      [{ command: 'setConfiguration', parameters: b64(DAHUA) }, { command: 'state', delay_ms: 300, parameters: b64('success') }],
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
    const seen = await app.driver.executeScript(`return { alert: jQuery('#alert').text(), confirm: jQuery('#confirm').text(),
      connected: zelDesk.ZELIsConnected(), tab: window.GUI && GUI.activeTab(),
      selected: zelManager.getSelectComponent() ? zelManager.getSelectComponent().data.getParamVal('name') : null,
      rows: [...document.querySelectorAll('#componentscontainer li')].map((e) => e.textContent.slice(0, 30)).slice(0, 12) }`);
    throw new Error(`${e.message}: ${JSON.stringify(seen)}\n${JSON.stringify(records())}\n${server.output().slice(-2000)}`);
  }
}

before(async () => {
  if (missing) return;
  session = await startLogicSession('gateway-cameras', SCRIPT, { user: USER, password: PASSWORD });
  ({ app, server } = session);
});
after(async () => {
  if (session) await session.stop();
});

test('a HYKON gateway\'s Configure builds the recorder\'s tree; a television lists its linked sources by name', { skip: missing }, async () => {
  const d = app.driver;
  const p = pointer(d);
  const click = async (sel, text) => p.click(await p.centre(sel, text));
  const uid = await d.executeScript(`return String(application.addGateway({ protocol: 'hykon', name: 'NVR hall', 'hykon/ip': '127.0.0.1' }).data.UId);`);
  await connectServerWindow(d, { port: server.port, user: USER, password: PASSWORD });

  await click('#tabs a[href="#gateways"]');
  await until(`return [...document.querySelectorAll('#mygateways .gateway')].some((e) => e.textContent.includes('NVR hall'))`, 5000, 'the card shows');
  await click('#mygateways .gateway', 'NVR hall');
  await until(`const b = document.querySelector('#gateway-properties .protocols[zel-manager-protocol="hykon"]:not([hidden]) [zel-gw-role="cam-configure"]');
    return !!b && b.offsetParent !== null`, 5000, 'the HYKON panel shows its button');
  await shot(d, 'gateway-hykon-panel.png');
  await click('#gateway-properties [zel-gw-role="cam-configure"]');
  await until(`return jQuery('#confirm').dialog('isOpen') && /HYKON components created/.test(jQuery('#confirm').text())`, 15000, 'the report shows');
  let r = await d.executeScript(`const names = (n) => n.children.map((c) => c.children.length ? { [c.data.getParamVal('name')]: names(c) } : c.data.getParamVal('name'));
    const top = zelManager.getComponentByPath(['HYKON NVR']);
    const vv = zelManager.getComponentByPath(['HYKON NVR', 'NVR hall', 'Video verification']);
    const w = jQuery('#confirm').dialog('widget');
    return { tree: top ? names(top) : null, triggers: vv && vv.data.getParamVal('hykon/triggers'), cameras: vv && vv.data.getParamVal('hykon/cameras').length,
      text: jQuery('#confirm').text(), buttons: w.find('.ui-dialog-buttonpane button').map((i, b) => b.textContent).get(), markup: jQuery('#confirm b').length };`);
  assert.deepEqual(r.tree, [{ 'NVR hall': [{ Cameras: ['Gate <b>cam</b>', 'Yard cam'] }, 'Disk state',
    { Events: [{ 'Gate line': ['Line Cross'] }, { 'Yard tamper': ['Video Tamper'] }] }, 'Video verification'] }]);
  assert.deepEqual([r.triggers, r.cameras], [['1:lineCross'], 2]);
  assert.equal(r.text, 'HYKON components created: 12');
  assert.deepEqual(r.buttons, ['Go to component', 'Close']);
  const req = records().filter((x) => x.plugin === 'Hykon');
  assert.deepEqual(req, [{ plugin: 'Hykon', cmd: 'getConfiguration', args: uid }]);
  await shot(d, 'gateway-hykon-report.png');

  // "Go to component": the components tab with the root group selected and open
  await click('.zm-confirm-ok');
  await until(`const n = zelManager.getSelectComponent(); return GUI.activeTab() === GUI.TAB.COMPONENTS && !!n && n.data.getParamVal('name') === 'HYKON NVR'
    && [...document.querySelectorAll('#componentscontainer li.zm-group')].some((e) => e.textContent.includes('NVR hall'))`, 10000, 'the root group shows');
  await shot(d, 'gateway-hykon-tree.png');

  // a second Configure adds nothing
  await click('#tabs a[href="#gateways"]');
  await click('#gateway-properties [zel-gw-role="cam-configure"]');
  await until(`return jQuery('#confirm').dialog('isOpen') && /already up to date/.test(jQuery('#confirm').text())`, 15000, 'the second report shows');
  await click('.zm-confirm-cancel');

  // a television whose sources were linked by the wiring: its panel names them
  await d.executeScript(`const root = zelManager.getComponentsRoot();
    const tv = application.addComponent({ type: 'tvsony', name: 'Lounge TV' }, root);
    const hdmi = application.addComponent({ type: 'scenario', name: 'HDMI 1 <i>front</i>' }, root);
    const game = application.addComponent({ type: 'scenario', name: 'Game console' }, root);
    tv.data.setParamVal('gui/inputSources', JSON.stringify([{ UId: String(hdmi.data.UId) }, { UId: String(game.data.UId) }, { name: 'Antenna', id: 'TV' }]));
    tv.data.setParamVal('gui/inputSources_uuid', JSON.stringify([hdmi.data.UUID, game.data.UUID]));
    jQuery.publish(Topics.VIEW_COMPONENTS_DEPENDENCIES);`);
  await click('#tabs a[href="#createcomponents"]');
  await click('#componentscontainer .zm-row', 'Lounge TV');
  await until(`return document.querySelectorAll('#componentproperties .zm-tk-rows-row[zel-manager-id="gui/inputSources"] .zm-tk-rows-item').length === 3`,
    10000, 'the sources show');
  r = await d.executeScript(`const rows = [...document.querySelectorAll('#componentproperties .zm-tk-rows-row[zel-manager-id="gui/inputSources"] .zm-tk-rows-item')];
    rows[0].scrollIntoView({ block: 'center' });
    return rows.map((e) => { const l = e.querySelector('.zm-tk-rows-link'); return l ? l.textContent : [...e.querySelectorAll('input')].map((i) => i.value).join('|'); })
      .concat([document.querySelectorAll('#componentproperties .zm-tk-rows-link i').length]);`);
  assert.deepEqual(r, ['HDMI 1 <i>front</i>', 'Game console', 'Antenna|TV', 0]);
  await shot(d, 'tv-sources-panel.png');
});

test('a Dahua camera\'s Configure: not connected, Retry, the tree and the report; a second Configure makes "IVS DAHUA 1"', { skip: missing }, async () => {
  const d = app.driver;
  const p = pointer(d);
  const click = async (sel, text) => p.click(await p.centre(sel, text));
  const uid = await d.executeScript(`return String(application.addGateway({ protocol: 'dahua', name: 'Gate camera', 'dahua/ip': '127.0.0.1' }).data.UId);`);
  if (!(await d.executeScript('return zelDesk.ZELIsConnected()'))) await connectServerWindow(d, { port: server.port, user: USER, password: PASSWORD });
  const asked = () => records().filter((x) => x.plugin === 'DahuaIvs');
  const dialog = `const w = jQuery('#confirm').dialog('widget');
    return { open: jQuery('#confirm').dialog('isOpen'), text: jQuery('#confirm').text(), buttons: w.find('.ui-dialog-buttonpane button').map((i, b) => b.textContent).get() };`;

  await click('#tabs a[href="#gateways"]');
  await until(`return [...document.querySelectorAll('#mygateways .gateway')].some((e) => e.textContent.includes('Gate camera'))`, 5000, 'the card shows');
  await click('#mygateways .gateway', 'Gate camera');
  await until(`const b = document.querySelector('#gateway-properties .protocols[zel-manager-protocol="dahua"]:not([hidden]) [zel-gw-role="cam-configure"]');
    return !!b && b.offsetParent !== null`, 5000, 'the Dahua panel shows its button');
  await shot(d, 'gateway-dahua-panel.png');

  // first answer: the camera is not connected
  await click('#gateway-properties .protocols[zel-manager-protocol="dahua"] [zel-gw-role="cam-configure"]');
  await until(`return jQuery('#confirm').dialog('isOpen') && /camera not connected/.test(jQuery('#confirm').text())`, 15000, 'the Retry question shows');
  let r = await d.executeScript(dialog);
  assert.deepEqual([r.text, r.buttons], ['Error on create Dahua components: camera not connected', ['Retry', 'Cancel']]);
  assert.equal(await d.executeScript(`return !!zelManager.getComponentByPath(['IVS DAHUA'])`), false);
  assert.deepEqual(asked(), [{ plugin: 'DahuaIvs', cmd: 'getConfiguration', args: uid }]);
  await shot(d, 'gateway-dahua-retry.png');

  // Retry: the configuration is built, then the plugin's success is reported
  await click('.zm-confirm-ok');
  await until(`return jQuery('#confirm').dialog('isOpen') && /Dahua components created/.test(jQuery('#confirm').text())`, 15000, 'the report shows');
  assert.equal(asked().length, 2);
  r = await d.executeScript(dialog);
  assert.deepEqual([r.text, r.buttons], ['Dahua components created.', ['Go to component', 'Close']]);
  const tree = `const names = (n) => n.children.map((c) => c.children.length ? { [c.data.getType() + ' ' + c.data.getParamVal('name')]: names(c) }
      : c.data.getType() + ' ' + c.data.getParamVal('name'));
    const top = zelManager.getComponentByPath([arguments[0]]);
    const at = (...n) => zelManager.getComponentByPath([arguments[0], ...n]);
    const ivs = at('IVS Dahua'), fence = at('Gate camera', 'Fence'), relay = at('Gate camera', 'Inputs', 'Relay <i>state</i>');
    return { tree: top ? names(top) : null, master: top && top.data.getParamVal('dahua/id'),
      gateway: ivs && String(ivs.data.getParamVal('gateway').data.UId),
      rules: ivs && JSON.parse(JSON.stringify(ivs.data.getParamVal('dahua-rules'))),
      fence: fence && [fence.data.getParamVal('dahua/id'), fence.data.getParamVal('dahua/ruleId')],
      part: fence && fence.children.map((c) => [c.data.getParamVal('dahua/ruleId'), String(c.data.getParamVal('gateway').data.UId)]),
      relay: relay && [relay.data.getParamVal('dahua/id'), String(relay.data.getParamVal('gateway').data.UId)] };`;
  r = await d.executeScript(tree, 'IVS DAHUA');
  assert.deepEqual(r.tree, ['dahua IVS Dahua', { 'group Gate camera': [{ 'group Inputs': ['info-color Relay <i>state</i>'] }, 'info-color Online',
    { 'group Fence': ['info-color Cross Line Detection', 'switch Cross Region Detection'] }] }]);
  assert.deepEqual([r.master, r.gateway, r.fence, r.part, r.relay], [uid, uid, [uid, 'ivs-1'], [['ivs-1', uid], ['ivs-1', uid]], [uid, uid]]);
  assert.deepEqual(r.rules, [{ rule: 'Fence', channel: 0, ruleId: 'ivs-1', gatewayUId: uid, actions: [],
    when: { componentId: 'None', condition: 'always', value: '' } }]);
  await shot(d, 'gateway-dahua-report.png');

  // "Go to component": the components tab with the master group selected and open
  await click('.zm-confirm-ok');
  await until(`const n = zelManager.getSelectComponent(); return GUI.activeTab() === GUI.TAB.COMPONENTS && !!n && n.data.getParamVal('name') === 'IVS DAHUA'
    && [...document.querySelectorAll('#componentscontainer li.zm-group')].some((e) => e.textContent.includes('Gate camera'))`, 10000, 'the master group shows');
  // every group open, for the picture
  await click('#mycomponents .zm-tree-expand');
  await until(`return [...document.querySelectorAll('#componentscontainer .zm-row')].some((e) => e.textContent.includes('Cross Region Detection'))
    && [...document.querySelectorAll('#componentscontainer .zm-row')].some((e) => e.textContent.includes('Relay <i>state</i>'))`, 10000, 'the open tree shows');
  await d.executeScript(`const row = [...document.querySelectorAll('#componentscontainer .zm-row')].find((e) => e.textContent.includes('IVS Dahua'));
    row.closest('li.zm-group').scrollIntoView({ block: 'start' });`);
  await shot(d, 'gateway-dahua-tree.png');

  // a second Configure: the configuration again, under a master of its own
  await click('#tabs a[href="#gateways"]');
  await click('#gateway-properties .protocols[zel-manager-protocol="dahua"] [zel-gw-role="cam-configure"]');
  await until(`return jQuery('#confirm').dialog('isOpen') && /Dahua components created/.test(jQuery('#confirm').text())`, 15000, 'the second report shows');
  assert.equal(asked().length, 3);
  r = await d.executeScript(`return zelManager.getComponentsRoot().children.map((c) => c.data.getParamVal('name')).filter((n) => /^IVS DAHUA/.test(n))`);
  assert.deepEqual(r, ['IVS DAHUA', 'IVS DAHUA 1']);
  r = await d.executeScript(tree, 'IVS DAHUA 1');
  assert.equal(r.tree.length, 2);
  assert.deepEqual(r.rules.map((e) => e.ruleId), ['ivs-1']);
  await click('.zm-confirm-ok');
  await until(`const n = zelManager.getSelectComponent(); return GUI.activeTab() === GUI.TAB.COMPONENTS && !!n && n.data.getParamVal('name') === 'IVS DAHUA 1'`,
    10000, 'the second master group shows');
});
