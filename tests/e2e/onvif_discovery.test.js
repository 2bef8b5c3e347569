'use strict';
// An IP camera's ONVIF discovery window in the real program, connected to the protocol test server on
// 127.0.0.1: the panel's button opens it, "Search cameras" asks the server's onvif plugin through the data
// tunnel (the only traffic is to the test server), the server's answer lists the cameras, and "Use this
// camera" puts the addresses into the component. Screenshot build/e2e-shots/onvif-discovery.png.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, startZelServer, zelTestServer, program, shot, pointer, connectServerWindow, mainWindowReady } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') || (!fs.existsSync(zelTestServer) && 'zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'pw';

test('the ONVIF window lists the cameras the server found and sets the chosen one\'s addresses', { skip: missing }, async () => {
  const server = await startZelServer({ user: USER, password: PASSWORD });
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    const uid = await d.executeScript(`const g = application.addGateway({ name: 'Cameras', protocol: 'video' });
      return String(application.addComponent({ type: 'ipcamera', name: 'Gate camera', gateway: g.data.UId }, zelManager.getComponentsRoot()).data.UId);`);
    await connectServerWindow(d, { port: server.port, user: USER, password: PASSWORD });
    await click(await centre('#componentscontainer .zm-row', 'Gate camera'));
    await click(await centre('#componentproperties button', 'ONVIF discovery'));
    await d.wait(() => d.executeScript(`return !!document.querySelector('.ds-onvif');`), 10000, 'the window opens');
    await click(await centre('.ds-onvif [data-ds="search"]'));
    await d.wait(() => d.executeScript(`return document.querySelector('.ds-onvif [data-ds="status"]').textContent === 'Searching...';`), 5000);
    // the server's plugin answers on the tunnel, as the logic service does
    const b64 = (t) => Buffer.from(t).toString('base64');
    const devices = JSON.stringify([{ name: 'Gate', address: '10.0.0.7', stream: 'rtsp://10.0.0.7/main', snapshot: 'http://10.0.0.7/snap.jpg' },
      { name: 'Yard', address: '10.0.0.8', stream: 'rtsp://10.0.0.8/main' }]);
    const answer = JSON.stringify({ plugin: 'onvif', command: 'response', sender: 'ZEL_Logic', receiver: 'ZELManager',
      parameters: [{ key: 'devices', value: b64(devices) }] });
    server.send(`set 999998 string ${answer}`);
    await d.wait(() => d.executeScript(`return document.querySelectorAll('.ds-onvif [data-ds="cameras"] option').length === 2;`), 10000, 'two cameras');
    const listed = await d.executeScript(`return [...document.querySelectorAll('.ds-onvif [data-ds="cameras"] option')].map((o) => o.textContent);`);
    assert.deepEqual(listed, ['Gate - 10.0.0.7', 'Yard - 10.0.0.8']);
    await click(await centre('.ds-onvif [data-ds="cameras"] option', 'Gate'));
    await click(await centre('.ds-onvif [data-ds="use"]'));
    const r = await d.executeScript(`const c = zelManager.getComponentByUid(arguments[0]).data;
      return { stream: c.getParamVal('video/stream-url'), snapshot: c.getParamVal('video/snapshot-url'),
        status: document.querySelector('.ds-onvif [data-ds="status"]').textContent,
        field: document.querySelector('#componentproperties input[zel-manager-id="video/stream-url"]').value,
        listHeight: document.querySelector('.ds-onvif [data-ds="cameras"]').getBoundingClientRect().height,
        text: document.querySelector('.ds-onvif').closest('.ui-dialog').innerText };`, uid);
    assert.deepEqual([r.stream, r.snapshot, r.status], ['rtsp://10.0.0.7/main', 'http://10.0.0.7/snap.jpg', 'Camera set: Gate']);
    assert.equal(r.field, 'rtsp://10.0.0.7/main', 'the open panel shows the new address');
    assert.ok(r.listHeight > 60, `the list shows several rows (${r.listHeight} px)`);
    assert.doesNotMatch(r.text, /undefined/);
    assert.match(r.text, /ONVIF discovery/);
    await shot(d, 'onvif-discovery.png');
  } finally {
    await app.stop();
    await server.stop();
  }
});
