'use strict';
// The required-field marks in the real program: a KNX datapoint added from the library without its
// write address shows the "!" badge in the tree, its panel marks the field, the address typed in takes
// the field's mark away and, with a datapoint type picked, the badge; a row built only when the tree is
// scrolled to it shows its badge, and so does a gateway card (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, program, shot, mainWindowReady, pointer, addKnxDatapoint } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const STATE = `const c = zelManager.getSelectComponent();
  const row = c && c.data.HTMLViewReference;
  const badge = row && row.querySelector(':scope > .zm-required-badge');
  const field = document.querySelector('#componentproperties .knxdp-address[zel-manager-id="knx3/write-address"]');
  const label = document.querySelector('#componentproperties .zm-required-label');
  return { badge: badge ? { text: badge.textContent, title: badge.title, error: badge.classList.contains('zm-required-error'),
      colour: getComputedStyle(badge).backgroundColor, width: badge.getBoundingClientRect().width,
      inside: badge.getBoundingClientRect().right <= document.getElementById('componentscontainer').getBoundingClientRect().right } : null,
    missing: !!field && field.classList.contains('zm-missing'), fieldTitle: field ? field.getAttribute('title') : null,
    labels: document.querySelectorAll('#componentproperties .zm-required-label').length,
    labelMark: label ? getComputedStyle(label, '::after').content : null,
    text: document.body.innerText };`;

test('a datapoint without its write address: badge in the tree, marks in the panel, both gone once typed; a row built late has its badge', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await d.manage().setTimeouts({ script: 60000 });
    await mainWindowReady(d);
    const { centre, click } = pointer(d);

    const gateway = await addKnxDatapoint(d);
    assert.equal(gateway, 'picked', 'the KNX gateway is offered');

    await d.wait(() => d.executeScript(`${STATE}`).then((s) => !!s.badge && s.missing), 60000, 'the badge and the field mark show');
    const before = await d.executeScript(STATE);
    const say = JSON.stringify({ ...before, text: undefined });
    assert.equal(before.badge.text, '!', say);
    assert.ok(before.badge.error, say);
    assert.match(before.badge.title, /^Write address: Required$/m, say);
    assert.ok(before.badge.width > 8 && before.badge.inside, `the badge shows whole inside the tree ${say}`);
    assert.notEqual(before.badge.colour, 'rgba(0, 0, 0, 0)', `the badge has its colour ${say}`);
    assert.equal(before.fieldTitle, 'Write address: Required', say);
    assert.ok(before.labels >= 1, say);
    assert.equal(before.labelMark, '" *"', say);
    assert.doesNotMatch(before.text, /undefined/);
    await shot(d, 'required-marks-missing.png');

    await click(await centre('#componentproperties .knxdp-address[zel-manager-id="knx3/write-address"] .knx-address-part[data-level="0"]'));
    await d.actions().sendKeys('1/2/3').perform();
    await d.wait(() => d.executeScript(STATE).then((s) => !s.missing && !(s.badge && /Write address/.test(s.badge.title))), 60000,
      'the address typed in takes the marks away');
    const after = await d.executeScript(`return zelManager.getSelectComponent().data.getParamVal('knx3/write-address');`);
    assert.equal(after, '1/2/3');
    // the datapoint type from its native list, as the list would pick it: no issue left, no badge
    const dpt = await d.executeScript(`const s = document.getElementById('knxdp-dpt');
      const o = [...s.options].find((e) => e.value !== '' && e.value !== 'None'); if (!o) return null;
      s.value = o.value; s.dispatchEvent(new Event('change', { bubbles: true })); return o.value;`);
    assert.ok(dpt, 'a datapoint type is offered');
    await d.wait(() => d.executeScript(STATE).then((s) => !s.badge), 60000, 'the badge goes once nothing is missing');
    await shot(d, 'required-marks-filled.png');

    // a long tree: the last row, unnamed, is built only once the tree is scrolled down to it
    const last = await d.executeScript(`const root = zelManager.getComponentsRoot();
      for (let i = 0; i < 120; i++) application.addComponent({ type: 'switch', name: 'Lamp ' + i }, root);
      const n = application.addComponent({ type: 'switch', name: 'Lamp 120' }, root);
      n.data.setParamVal('name', '');
      return { uid: n.data.UId, built: !!(n.data.HTMLViewReference && n.data.HTMLViewReference.isConnected) };`);
    assert.equal(last.built, false, 'the last row is not built yet');
    await d.executeScript(`zelMainTrees.mounted().tree.reveal(zelManager.getComponentByUid(arguments[0]));`, last.uid);
    await d.wait(() => d.executeScript(`const n = zelManager.getComponentByUid(arguments[0]);
      const r = n && n.data.HTMLViewReference; if (r && r.isConnected) r.scrollIntoView({ block: 'nearest' });
      const b = r && r.isConnected && r.querySelector(':scope > .zm-required-badge.zm-required-warning');
      return !!b && b.title === 'Name: Required';`, last.uid), 60000, 'the row built late shows its warning badge');
    await shot(d, 'required-marks-scrolled.png');

    // a gateway card: an SNMP gateway without its address has the badge in its header
    await d.executeScript(`application.addGateway({ name: 'SNMP line', protocol: 'snmp' });`);
    await click(await centre('#tabs a[href="#gateways"]'));
    await d.wait(() => d.executeScript(`const b = [...document.querySelectorAll('#mygateways .gateway')]
      .filter((c) => c.textContent.includes('SNMP line')).map((c) => c.querySelector('.zm-gw-header > .zm-required-badge'))[0];
      return !!b && b.getClientRects().length > 0 && /: Required/.test(b.title);`), 60000, 'the SNMP card shows its badge');
    await shot(d, 'required-marks-gateway.png');
  } finally {
    await app.stop();
  }
});
