'use strict';
// A server-built importer in the real program against the test server's scripted logic service on
// 127.0.0.1: the TV Sony importer's dialog is filled with the keyboard, the gateway and root group are
// made, the Sony manager answers with a television's tree that is built by path and wired; a second
// run fills the same tree. Screenshots in build/e2e-shots/.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startLogicSession, zelTestServer, program, shot, pointer, connectServerWindow } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'e2e-Sony-4';
const key = (ref, name) => ({ type: 'switch', name, reference: ref });
const source = (name, id) => ({ type: 'scenario', name, 'ghost/userdata': JSON.stringify({ type: 'source', id }) });
const TREE = { nodeId: 'TV Sony 127.0.0.1', nodes: [
  { type: 'switch', name: 'Power' },
  { type: 'group', name: 'Inputs <i>all</i>', nodes: [source('HDMI 1', 'hdmi1'), source('HDMI 2', 'hdmi2'),
    { type: 'scenario', name: 'YouTube', 'ghost/userdata': JSON.stringify({ type: 'app', id: 'yt' }) }] },
  { type: 'group', name: 'Keys', nodes: [key('up', 'Up'), key('down', 'Down'), key('left', 'Left'), key('right', 'Right'),
    key('home', 'Home'), key('off', 'Off'), key('back', 'Back'), key('mute', 'Mute')] },
  key('remote', 'Remote control'), key('pad', 'Key pad'), key('mmd', 'Sony media')] };
const SCRIPT = {
  TV_Sony_Manager: {
    create_components: [
      { command: 'log', message: { message: 'Asking the TV at 127.0.0.1' } },
      { command: 'create_component', delay_ms: 500, message: TREE },
    ],
  },
};

let session;
let app;
let server;

before(async () => {
  if (missing) return;
  session = await startLogicSession('server-built', SCRIPT, { user: USER, password: PASSWORD });
  ({ app, server } = session);
});
after(async () => {
  if (session) await session.stop();
});

test('TV Sony: the dialog, the gateway and root group, the tree the service builds, wired; a second run fills it', { skip: missing }, async () => {
  const d = app.driver;
  const p = pointer(d);
  const click = async (sel, text) => p.click(await p.centre(sel, text));
  const type = p.retype;
  const { until } = session;
  await connectServerWindow(d, { port: server.port, user: USER, password: PASSWORD });
  await click('#tabs a[href="#createcomponents"]');

  // what the library's TV SONY hook does: load the importer's script
  const run = async () => {
    await d.executeScript(`jQuery.getScript('./parsers/tvsony/tvsony.js')`);
    await until(`return jQuery('.importer-dialog:visible').length === 1`, 10000, 'the dialog opens');
  };
  await run();
  const dialog = await d.executeScript(`const $d = jQuery('.importer-dialog');
    return { title: $d.closest('.ui-dialog').find('.ui-dialog-title').text(), ok: $d.closest('.ui-dialog').find('.importer-ok').text(),
      labels: $d.find('.form-label').map((i, l) => l.textContent).get(), passkey: $d.find('#tvsony-passkey').attr('type') };`);
  assert.deepEqual(dialog, { title: 'TV Sony', ok: 'Create Components...', labels: ['IP', 'MAC', 'Passkey'], passkey: 'password' });
  await type('#tvsony-ip', '127.0.0.1');
  await type('#tvsony-mac', 'aa:bb:cc:dd:ee:02');
  await type('#tvsony-passkey', '0000');
  await shot(d, 'server-built-sony-dialog.png');
  await click('.ui-dialog .importer-ok');
  await until(`return jQuery('.importer-dialog').length === 0`, 5000, 'the dialog is removed');
  await until(`const g = zelManager.getComponentByPath(['TV Sony 127.0.0.1', 'Keys', 'Mute']); return !!g`, 15000, 'the tree is built');

  const read = `const top = zelManager.getComponentsRoot().children.filter((n) => n.data.getParamVal('name') === 'TV Sony 127.0.0.1');
    const by = {}; top[0].walk((n) => { by[n.data.getParamVal('name')] = n.data; });
    const pad = by['Key pad'], main = by['TV Sony'];
    const count = []; zelManager.getComponentsRoot().walk((n) => count.push(n));
    return { groups: top.length, names: top[0].children.map((n) => n.data.getParamVal('name')), all: count.length,
      gateways: application.getGatewaysByProtocol('tvsony').map((g) => [g.data.getName(), g.data.getParamVal('sony/ip'), g.data.getParamVal('sony/passkey')]),
      up: pad.getParamVal('gui/up') === String(by.Up.UId), upUuid: pad.getParamVal('gui/up_uuid') === by.Up.UUID,
      off: pad.getParamVal('gui/f1') === String(by.Off.UId), offIcon: JSON.stringify(((by.Off.getParamVal('icons') || [])[0] || {}).iconsPanId) + ' ' + JSON.stringify(((by.Off.getParamVal('icons') || [])[0] || {}).position),
      rc: JSON.parse(by['Remote control'].getParamVal('gui/rc_components'))[0].UId === String(by['Sony media'].UId),
      main: by['Sony media'].getParamVal('gui/main') === String(pad.UId),
      inputs: JSON.parse(main.getParamVal('gui/inputSources')).map((e) => e.UId).join() === [by['HDMI 1'].UId, by['HDMI 2'].UId].join(),
      apps: JSON.parse(main.getParamVal('gui/appSources_uuid')).join() === by.YouTube.UUID,
      markup: jQuery('#componentscontainer i').length };`;
  let r = await d.executeScript(read);
  assert.deepEqual(r, { groups: 1, names: ['TV Sony', 'Power', 'Inputs <i>all</i>', 'Keys', 'Remote control', 'Key pad', 'Sony media'],
    all: r.all, gateways: [['Sony Gateway', '127.0.0.1', '0000']], up: true, upUuid: true, off: true, offIcon: '"ZELIcons 2" {"x":-128,"y":-1792}', rc: true, main: true,
    inputs: true, apps: true, markup: 0 });
  const all = r.all;
  await click('#mycomponents .zm-tree-expand');
  await click('#componentscontainer .zm-row', 'TV Sony');
  await until(`return jQuery('#componentproperties').text().indexOf('Input sources') >= 0`, 10000, 'the television\'s panel shows');
  await shot(d, 'server-built-sony-tree.png');
  assert.deepEqual(session.records().filter((x) => x.plugin === 'TV_Sony_Manager').map((x) => x.cmd), ['create_components']);

  // a second run: another gateway (Sony gateways are always new), the same tree filled again
  await run();
  await type('#tvsony-ip', '127.0.0.1');
  await click('.ui-dialog .importer-ok');
  await until(`return application.getGatewaysByProtocol('tvsony').length === 2`, 5000, 'a second gateway');
  // the channel is cleared after each handled answer
  await d.wait(async () => session.records().filter((x) => x.raw === '').length >= 2, 15000, 'the second answer is handled');
  r = await d.executeScript(read);
  assert.equal(r.all, all, 'nothing is doubled');
  assert.equal(r.groups, 1);
});
