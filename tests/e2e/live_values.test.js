'use strict';
// Live values in the real program against the test server on 127.0.0.1: Project > Connect through the
// server window, the rows in view are asked for their values, a value the server pushes reaches the
// component, a value the page sets reaches the server, disconnect forgets them (screenshot in
// build/e2e-shots/).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, startZelServer, zelTestServer, program, shot, pointer, connectServerWindow } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'e2e-Live-4';

let app;
let server;

async function until(script, ms, what, ...args) {
  try {
    await app.driver.wait(async () => app.driver.executeScript(script, ...args), ms, what);
  } catch (e) {
    const seen = await app.driver.executeScript(`return { events: window.__live, error: jQuery('#databaseManager .zm-db-error').text(),
      alert: jQuery('#alert').text(), connected: zelDesk.ZELIsConnected() }`);
    throw new Error(`${e.message}: ${JSON.stringify(seen)}\n${server.output().slice(-2000)}`);
  }
}

before(async () => {
  if (missing) return;
  app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  server = await startZelServer({ user: USER, password: PASSWORD });
  await until(`return !document.getElementById('zel-boot-splash') && !!window.mainmenu && !!window.zelMainTrees
    && !!zelMainTrees.mounted() && jQuery('#databaseManager').hasClass('ui-dialog-content')`, 20000, 'the page is ready');
});
after(async () => {
  if (app) await app.stop();
  if (server) await server.stop();
});

test('connect through the server window, values asked and pushed reach the components and their rows, a row click sets one, disconnect forgets them',
  { skip: missing }, async () => {
    const d = app.driver;
    const p = pointer(d);
    const click = async (sel, text) => p.click(await p.centre(sel, text));
    // two switches at the root, in view; every value topic recorded
    const uids = await d.executeScript(`window.__live = [];
      jQuery.subscribe(Topics.VIEW_COMPONENTS_LIVE_VALUE, (e, node, value, event) =>
        __live.push([String(node.data.UId), value, event.frameScope]));
      jQuery.subscribe(Topics.VIEW_COMPONENTS_LIVE_HIDE, () => __live.push('hide'));
      const lamp = application.addComponent({ type: 'switch', name: 'E2E Lamp' });
      const fan = application.addComponent({ type: 'switch', name: 'E2E Fan' });
      zelMainTrees.mounted().tree.update();
      return [String(lamp.data.UId), String(fan.data.UId)];`);
    const [lamp, fan] = uids;
    // the server holds a value for the lamp before the page connects
    server.send(`set ${lamp} uint 1`);
    await new Promise((r) => setTimeout(r, 200));

    await connectServerWindow(d, { port: server.port, user: USER, password: PASSWORD });
    await until(`return LiveValues.connected() === true`, 30000, 'connected');

    // the rows in view were asked: the stored value comes back as a read answer
    await until(`return !!LiveValues.value(arguments[0])`, 15000, 'the asked value arrives', lamp);
    let seen = await d.executeScript('return { lamp: LiveValues.value(arguments[0]), fan: LiveValues.value(arguments[1]) }', lamp, fan);
    assert.equal(seen.lamp.value, '1');
    assert.equal(seen.lamp.frameScope, 'Response');

    // a value the server pushes arrives as a write
    server.send(`set ${fan} uint 7`);
    await until(`return !!LiveValues.value(arguments[0])`, 15000, 'the pushed value arrives', fan);
    seen = await d.executeScript('return LiveValues.value(arguments[0])', fan);
    assert.deepEqual([seen.value, seen.frameScope], ['7', 'Write']);

    // the rows show the values: the lamp's toggle is on; a click on it sends 0, which the server then answers
    const lampRow = await d.executeScript('return zelManager.getComponentByUid(arguments[0]).data.id', lamp);
    await until(`const b = document.querySelector('#' + arguments[0] + ' .zel-values .zm-value-toggle');
      return !!b && b.classList.contains('zm-on')`, 15000, 'the lamp row shows its value', lampRow);
    await shot(d, 'live-values-rows.png');
    await p.click(await p.centre(`#${lampRow} .zel-values .zm-value-toggle`));
    await new Promise((r) => setTimeout(r, 300));
    await d.executeScript(`window.__live = []; LiveValues.request([arguments[0]])`, lamp);
    await until(`return __live.some((e) => e[0] === arguments[0] && e[2] === 'Response')`, 15000, 'the clicked value is read back', lamp);
    assert.equal((await d.executeScript('return LiveValues.value(arguments[0])', lamp)).value, '0');
    await until(`const b = document.querySelector('#' + arguments[0] + ' .zel-values .zm-value-toggle');
      return !!b && !b.classList.contains('zm-on')`, 15000, 'the lamp row shows off', lampRow);

    // a value the page sets reaches the server's store: asked again, it answers it
    assert.equal(await d.executeScript(`return LiveValues.set(arguments[0], 'uint', '0')`, lamp), true);
    await new Promise((r) => setTimeout(r, 300));
    await d.executeScript(`window.__live = []; LiveValues.request([arguments[0]])`, lamp);
    await until(`return __live.some((e) => e[0] === arguments[0] && e[2] === 'Response')`, 15000, 'the set value is read back', lamp);
    seen = await d.executeScript('return LiveValues.value(arguments[0])', lamp);
    assert.equal(seen.value, '0');
    await shot(d, 'live-values-connected.png');

    await click('#menu .mm-top > .mm-label', 'Project');
    await click('#menu .mm-top.mm-open .mm-entry > a', 'Disconnect');
    await until(`return LiveValues.connected() === false`, 10000, 'disconnected');
    seen = await d.executeScript('return { lamp: LiveValues.value(arguments[0]) || null, hide: __live.at(-1) }', lamp);
    assert.deepEqual(seen, { lamp: null, hide: 'hide' });
  });
