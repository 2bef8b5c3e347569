'use strict';
// The gateway properties panel as a user works it in the real program: the Gateways tab, "Add gateway"
// from the list's context menu, a click on the new card opens its panel, the protocol changed through
// the finder by typing and Enter, a device type chosen and an address typed; screenshots of the panel
// and of the open finder in build/e2e-shots/.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

test('add a gateway, open its panel, change its protocol through the finder and type its address', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, move } = pointer(d);

    await move(await centre('#tabs a[href="#gateways"]')).click().perform();
    const before = await d.executeScript('return zelManager.getGateways().length;');
    await move(await centre('#mygateways')).contextClick().perform();
    await move(await centre('#gatewaymenu .cm-add-gateway')).click().perform();
    await d.wait(() => d.executeScript('return zelManager.getGateways().length;').then((n) => n === before + 1), 5000, 'a gateway is added');
    // the menu selects the new gateway; a click on its card opens the panel again
    await move(await centre('#mygateways .gateway', 'New gateway')).click().perform();
    await d.wait(() => d.executeScript(`return !!document.querySelector('#gateway-properties #gw-protocol-finder');`), 5000, 'the panel shows');

    // the finder: type to filter, the list opens, Enter applies the first match
    await move(await centre('#gw-protocol-finder')).click().perform();
    // focusing selects the whole label, so typing replaces it
    await d.wait(() => d.executeScript(`const e = document.getElementById('gw-protocol-finder');
      return !document.querySelector('.zm-finder-list').hidden && e.selectionStart === 0 && e.selectionEnd === e.value.length;`), 5000, 'the label is selected');
    await d.actions().sendKeys('modbus rtu').perform();
    const listed = await d.executeScript(`return [...document.querySelectorAll('.zm-finder-list li[data-value]')].map((e) => e.textContent);`);
    assert.deepEqual(listed, ['Modbus RTU/ASCII', 'Modbus RTU/ASCII Over TCP', 'Modbus RTU/ASCII Slave'],
      await d.executeScript(`return document.getElementById('gw-protocol-finder').value;`));
    await shot(d, 'gateway-finder.png');
    await d.actions().sendKeys('\uE015').perform();
    await d.actions().sendKeys('\uE007').perform();
    let r = await d.executeScript(`const g = zelManager.getSelectGateway().data;
      return { protocol: g.getProtocol(), label: document.getElementById('gw-protocol-finder').value,
        shown: [...document.querySelectorAll('#gateway-properties .protocols')].filter((s) => !s.hidden).map((s) => s.getAttribute('zel-manager-protocol')) };`);
    assert.deepEqual(r, { protocol: 'modbusrtutcp', label: 'Modbus RTU/ASCII Over TCP', shown: ['modbusrtutcp'] });

    // a native select cannot be driven: the device type is chosen as the list would, then typed into
    await d.executeScript(`const s = document.querySelector('#gateway-properties .protocols:not([hidden]) [zel-manager-id="modbusrtutcp/devicetype"]');
      s.value = 'TCP'; s.dispatchEvent(new Event('change', { bubbles: true }));`);
    await move(await centre('#gateway-properties .protocols:not([hidden]) [zel-manager-id="modbusrtutcp/address_TCP"]')).click().perform();
    await d.actions().keyDown('\uE009').sendKeys('a').keyUp('\uE009').sendKeys('192.168.4.7').perform();
    // the name, typed over
    await move(await centre('#gw-name')).click().perform();
    await d.actions().keyDown('\uE009').sendKeys('a').keyUp('\uE009').sendKeys('rs485 line').perform();
    await move(await centre('#gateway-properties .protocols:not([hidden]) [zel-manager-id="modbusrtutcp/port"]')).click().perform();
    r = await d.executeScript(`const g = zelManager.getSelectGateway().data;
      return { name: g.getName(), address: g.getParamVal('modbusrtutcp/address'), tcp: g.getParamVal('modbusrtutcp/address_TCP'),
        serialHidden: document.querySelector('#gateway-properties .protocols:not([hidden]) [zel-gw-serial]').hidden,
        outside: (() => { const c = document.querySelector('#gateway-properties > .container'), right = c.getBoundingClientRect().right;
          return [...c.querySelectorAll('*')].filter((e) => e.offsetParent && e.getBoundingClientRect().right > right + 1)
            .map((e) => e.tagName + ' ' + (e.getAttribute('zel-manager-id') || e.className)); })(),
        card: document.querySelector('#mygateways .gateway.select') && document.querySelector('#mygateways .gateway.select').textContent,
        text: document.getElementById('gateway-properties').innerText };`);
    assert.equal(r.name, 'rs485 line');
    assert.equal(r.address, '192.168.4.7');
    assert.equal(r.tcp, '192.168.4.7');
    assert.equal(r.serialHidden, true, 'a TCP converter has no serial parameters');
    assert.deepEqual(r.outside, [], 'nothing sticks out of the panel');
    assert.match(r.card, /rs485 line/);
    assert.doesNotMatch(r.text, /undefined/);
    await shot(d, 'gateway-panel.png');

    // a protocol with passwords: masked fields, the value kept as typed
    await move(await centre('#gw-protocol-finder')).click().perform();
    await d.actions().sendKeys('router').perform();
    await d.actions().sendKeys('\uE007').perform();
    await move(await centre('#gateway-properties .protocols:not([hidden]) [zel-manager-id="routeros/password"]')).click().perform();
    await d.actions().sendKeys(' pass word ').perform();
    r = await d.executeScript(`const g = zelManager.getSelectGateway().data;
      const f = document.querySelector('#gateway-properties .protocols:not([hidden]) [zel-manager-id="routeros/password"]');
      return { protocol: g.getProtocol(), type: f.type, value: g.getParamVal('routeros/password') };`);
    assert.deepEqual(r, { protocol: 'routeros', type: 'password', value: ' pass word ' });
    await shot(d, 'gateway-panel-routeros.png');
    const errors = await d.executeScript('return (window.__zelConsoleErrors || []).slice();');
    assert.deepEqual(errors || [], []);
  } finally {
    await app.stop();
  }
});
