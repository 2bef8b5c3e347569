'use strict';
// The Venba device and the Pioneer/Onkyo EISCP wizard in the real program. Venba: the type is not in
// the library, so its drop on a selected group goes through the library's own drop call; the dialog is
// filled with real keys and clicks (a shutter after its relay unticks the relay) and the tree checked.
// EISCP: double-clicked in the library, the window creates the tree and updates it for a new address.
// Screenshots build/e2e-shots/wizard-venba-*.png and wizard-eiscp-*.png.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const wait = (ms) => new Promise((r) => setTimeout(r, ms));

// Names below the root's group `name`, indented by depth.
const OUTLINE = `const top = zelManager.getComponentsRoot().children.filter((n) => n.data.getParamVal('name') === arguments[0]).pop();
  if (!top) return null;
  const out = []; const walk = (n, d) => n.children.forEach((c) => { out.push('  '.repeat(d) + c.data.getType() + ' ' + c.data.getParamVal('name')); walk(c, d + 1); });
  walk(top, 0); return out;`;

test('Venba device dropped on a group: dialog, shutter and relay exclusion, the device and its outputs in the tree', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click, retype } = pointer(d);
    await d.executeScript(`application.addComponent({ type: 'group', name: 'Plant room' }, zelManager.getComponentsRoot());`);
    await click(await centre('#mycomponents .zm-tree-expand'));
    await click(await centre('#componentscontainer li.zm-group > .zm-group-header', 'Plant room'));
    await d.wait(() => d.executeScript(`var s = zelManager.getSelectComponent(); return !!s && s.data.getParamVal('name') === 'Plant room';`), 5000, 'the group is selected');
    // the library's drop call with the selected group as the place
    assert.equal(await d.executeScript(`return View.addLibraryComponent('venba_device') === undefined;`), true);
    await d.wait(() => d.executeScript('return jQuery(".importer-dialog").length === 1'), 10000, 'the Venba dialog opens');
    assert.equal(await d.executeScript('return jQuery(".importer-dialog").dialog("option", "title")'), 'Venba v.1.0.0');
    await retype('#venba-serialport', '/dev/ttyUSB0');
    await retype('#venba-modbusid', '7');
    await retype('#venba-baudrate', '19200');
    for (const label of ['Relay A', 'Relay B', 'Relay C', 'Shutter C', 'Relay F', 'Shutter G']) {
      await click(await centre('.importer-dialog label.venba-output', label));
    }
    const ticked = await d.executeScript(`return jQuery('.importer-dialog input:checked').map(function () { return this.id; }).get();`);
    assert.deepEqual(ticked, ['venba-switchA', 'venba-switchB', 'venba-shutterC', 'venba-switchF', 'venba-shutterG'], 'Shutter C after Relay C leaves the shutter');
    await shot(d, 'wizard-venba-dialog.png');
    await click(await centre('.ui-dialog-buttonpane button', 'Create Components...'));
    await d.wait(() => d.executeScript('return jQuery(".importer-dialog, .kit-execution-stack").length === 0'), 20000, 'the run ends');
    const tree = await d.executeScript(OUTLINE, 'Plant room');
    assert.deepEqual(tree, ['group Venba device', '  venba_device Venba device', '  group Subcomponents', '    switch Relay A', '    switch Relay B',
      '    shutter Shutter C', '    switch Relay F', '    shutter Shutter G']);
    const r = await d.executeScript(`const dev = zelManager.getComponentsByType('venba_device')[0];
      const sh = zelManager.getComponentsByType('shutter').find((n) => n.data.getParamVal('name') === 'Shutter C');
      return { port: dev.data.getParamVal('gui/serialport'), id: dev.data.getParamVal('gui/modbusid'), baud: dev.data.getParamVal('gui/baudrate'),
        ud: JSON.parse(sh.data.getParamVal('ghost/userdata')), mainid: String(dev.data.UId) };`);
    assert.deepEqual([r.port, r.id, r.baud], ['/dev/ttyUSB0', '7', '19200']);
    assert.deepEqual(r.ud, { plugin: 'venba', mainid: r.mainid, uid: 'shutterC' });
    // the outputs shown in the tree
    await d.executeScript(`const s = zelManager.getComponentsByType('shutter').find((n) => n.data.getParamVal('name') === 'Shutter C');
      application.selectComponent(s);`);
    await click(await centre('#mycomponents .zm-tree-expand'));
    await centre('#componentscontainer .zm-row', 'Shutter G');
    await wait(600);
    await shot(d, 'wizard-venba-tree.png');
  } finally {
    await app.stop();
  }
});

test('EISCP wizard from the library: the window creates the receiver tree and updates its address', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click, retype } = pointer(d);
    await click(await centre('#componentslibrary-finder'));
    await d.actions().sendKeys('EISCP').perform();
    const open = () => d.executeScript(`return jQuery('#eiscp-wizard').length === 1 && jQuery('#eiscp-wizard').is(':visible');`);
    for (let i = 0; i < 3 && !(await open()); i++) {
      await wait(300);
      await click(await centre('#library .zm-library-entry[data-type="wizard-eiscp"]'), true);
      await d.wait(open, 6000).catch(() => {});
    }
    assert.ok(await open(), 'the EISCP window is open');
    assert.equal(await d.executeScript(`return jQuery('#eiscp-wizard').closest('.k-window').find('.k-window-title').text();`), 'EISCP Wizard');
    await retype('#eiscp-ip', '127.0.0.1');
    await shot(d, 'wizard-eiscp-create.png');
    await click(await centre('#eiscp-create'));
    await d.wait(() => d.executeScript(`return jQuery('.kit-execution-stack').length === 0 &&
      zelManager.getComponentsRoot().children.some((n) => n.data.getParamVal('name') === 'EISCP');`), 30000, 'the run ends');
    await wait(300);
    await d.wait(() => d.executeScript(`return jQuery('.kit-execution-stack').length === 0;`), 30000);
    const tree = await d.executeScript(OUTLINE, 'EISCP');
    const groups = tree.filter((l) => /^group/.test(l));
    assert.deepEqual(groups, ['group General', 'group USB', 'group Tuner', 'group Navigator', 'group Preset', 'group Zone 2']);
    assert.equal(tree.length, 6 + 35);
    assert.ok(tree.includes('  tuner Tuner FM') && tree.includes('  combo ListeningMode'));

    // Update project: select the EISCP group in the tree, the second tab, a new address
    await d.executeScript(`application.selectComponent(zelManager.getComponentsRoot().children.find((n) => n.data.getParamVal('name') === 'EISCP'));`);
    await click(await centre('#eiscp-wizard .k-tabstrip-items .k-item', 'Edit existing EISCP device'));
    await retype('#eiscp-newip', '127.0.0.2');
    await shot(d, 'wizard-eiscp-update.png');
    await click(await centre('#eiscp-update'));
    await d.wait(() => d.executeScript(`return jQuery('#alert').is(':visible');`), 10000, 'the update is told');
    assert.match(await d.executeScript(`return jQuery('#alert').text();`), /EISCP components updated: 35/);
    await shot(d, 'wizard-eiscp-updated.png');
    await click(await centre('.zm-alert-ok'));
    const ips = await d.executeScript(`const top = zelManager.getComponentsRoot().children.find((n) => n.data.getParamVal('name') === 'EISCP');
      const out = new Set(); top.walk((n) => { const u = n.data.getParamVal('ghost/userdata'); if (u) out.add(JSON.parse(u).ip); }); return [...out];`);
    assert.deepEqual(ips, ['127.0.0.2']);
    // close the window; the tree with its groups open
    await click(await centre('.k-window .k-window-actions .k-i-close'));
    await d.wait(() => d.executeScript(`return jQuery('#eiscp-wizard').length === 0;`), 5000, 'closing removes the window');
    await d.executeScript(`const top = zelManager.getComponentsRoot().children.find((n) => n.data.getParamVal('name') === 'EISCP');
      application.selectComponent(top.children[2].children[0]);`);
    await click(await centre('#mycomponents .zm-tree-expand'));
    await centre('#componentscontainer .zm-row', 'Tuner AM');
    await wait(600);
    await shot(d, 'wizard-eiscp-tree.png');
  } finally {
    await app.stop();
  }
});
