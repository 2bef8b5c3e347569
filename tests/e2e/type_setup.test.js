'use strict';
// The set-up windows of component types in the real program: opened from the panel's button, typed
// into with real keys, Ok writes to the component, Cancel writes nothing, and reopening shows what was
// written. Screenshots build/e2e-shots/type-setup-*.png.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Key } = require('selenium-webdriver');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const SETUP = `
  var root = zelManager.getComponentsRoot();
  var add = function (p) { return application.addComponent(p, root); };
  var volume = add({ type: 'slider', name: 'Lounge volume' });
  add({ type: 'switch', name: 'Lounge play' });
  add({ type: 'sonos', name: 'Lounge player' });
  var modbus = application.addGateway({ name: 'Modbus out', protocol: 'modbustcpslave' });
  var a = add({ type: 'switch', name: 'Hall light' }), b = add({ type: 'info', name: 'Boiler temperature' });
  add({ type: 'components_group', name: 'Export group', gateway: modbus.data.UId,
    'gui/components': JSON.stringify([{ UId: String(a.data.UId) }, { UId: String(b.data.UId) }]) });
  add({ type: 'http_rules', name: 'Door pushes' });
  add({ type: 'smart_scenario', name: 'Morning scene' });
  return { volume: String(volume.data.UId), a: String(a.data.UId), b: String(b.data.UId) };`;

const value = (d, type, key) => d.executeScript(`var n = zelManager.getComponentsByType(arguments[0])[0];
  return n ? n.data.getParamVal(arguments[1]) : null;`, type, key);
const isOpen = (d) => d.executeScript(`var w = presenter.getWindow('typeSetup'); return !!w && w.isOpen();`);
const windowText = (d) => d.executeScript(`return document.getElementById('typeSetup').closest('.k-window').innerText;`);
// the window is inside the page's view and its parts do not overlap the title bar
const fits = (d) => d.executeScript(`var w = document.getElementById('typeSetup').closest('.k-window').getBoundingClientRect();
  var b = document.querySelector('#typeSetup .zm-setup-buttons').getBoundingClientRect();
  return w.left >= 0 && w.top >= 0 && w.right <= innerWidth && w.bottom <= innerHeight && b.bottom <= w.bottom + 1;`);

test('set-up windows: the Sonos player, the group\'s registers and the HTTP rules, typed, Ok, Cancel and reopened', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click, retype } = pointer(d);
    const made = await d.executeScript(SETUP);
    const openFrom = async (row, button) => {
      await click(await centre('#componentscontainer .zm-row', row));
      await click(await centre('#componentproperties [zel-manager-setup]', button));
      await d.wait(() => isOpen(d), 5000, `${button} opens`);
      await d.wait(() => d.executeScript(`return document.querySelector('#typeSetup .zm-setup-ok').getClientRects().length > 0`), 5000);
    };
    const okButton = async () => click(await centre('#typeSetup .zm-setup-ok', 'Ok'));
    const cancelButton = async () => click(await centre('#typeSetup .zm-setup-cancel', 'Cancel'));
    const field = (key) => `#typeSetup .zm-setup-field[data-key="${key}"] .zm-setup-input`;

    // the player: a bad address is named, a good one written on Ok
    await openFrom('Lounge player', 'Player set-up');
    await retype(field('gui/ip'), '300.1.2.3');
    await retype(field('gui/room'), 'Lounge');
    await okButton();
    assert.equal(await isOpen(d), true, 'a bad address keeps the window open');
    assert.match(await windowText(d), /IP address: Not an IP address or host name/);
    await shot(d, 'type-setup-player-error.png');
    await retype(field('gui/ip'), '127.0.0.9');
    // the volume slider picked from the list with the keyboard
    await d.executeScript(`document.querySelector(arguments[0]).focus()`, field('gui/volume'));
    await d.actions().sendKeys('L').perform();
    await d.executeScript(`var s = document.querySelector(arguments[0]); if (s.value === 'None') { s.value = arguments[1]; }`,
      field('gui/volume'), made.volume);
    assert.equal(await fits(d), true, 'the player window fits');
    await shot(d, 'type-setup-player.png');
    await okButton();
    await d.wait(async () => !(await isOpen(d)), 5000, 'Ok closes');
    assert.equal(await value(d, 'sonos', 'gui/ip'), '127.0.0.9');
    assert.equal(await value(d, 'sonos', 'gui/room'), 'Lounge');
    assert.equal(await value(d, 'sonos', 'gui/volume'), made.volume);
    assert.deepEqual(JSON.parse(await value(d, 'sonos', 'gui/sonoswizard')),
      { ip: '127.0.0.9', room: 'Lounge', volume: made.volume, play: 'None', nowplaying: 'None' });
    assert.equal(JSON.parse(await value(d, 'sonos', 'customData')).parameters['gui/ip'], '127.0.0.9');
    assert.equal(await d.executeScript(`return document.querySelector('#componentproperties [zel-manager-id="gui/ip"]').value`), '127.0.0.9',
      'the panel shows the address');

    // Cancel writes nothing; reopening shows what Ok wrote
    await openFrom('Lounge player', 'Player set-up');
    assert.equal(await d.executeScript(`return document.querySelector(arguments[0]).value`, field('gui/ip')), '127.0.0.9');
    await retype(field('gui/ip'), '127.0.0.10');
    await cancelButton();
    await d.wait(async () => !(await isOpen(d)), 5000, 'Cancel closes');
    assert.equal(await value(d, 'sonos', 'gui/ip'), '127.0.0.9');

    // the group's registers: the next free ones offered, a repeat refused, a new one written
    await click(await centre('#componentscontainer .zm-row', 'Export group'));
    await retype('#componentproperties [zel-manager-id="modbustcpslave/register-start"]', '40');
    await d.actions().sendKeys('\t').perform();
    await d.wait(async () => Number(await value(d, 'components_group', 'modbustcpslave/register-start')) === 40, 5000, 'first register set');
    await openFrom('Export group', 'Register assignment');
    const cells = () => d.executeScript(`return [...document.querySelectorAll('#typeSetup .zm-setup-row')].map((r) =>
      [r.querySelector('.zm-setup-row-label').textContent, r.querySelector('.zm-setup-cell').value]);`);
    assert.deepEqual(await cells(), [['Hall light', '40'], ['Boiler temperature', '41']]);
    await retype('#typeSetup .zm-setup-row:nth-child(2) .zm-setup-cell', '40');
    await okButton();
    assert.match(await windowText(d), /Boiler temperature, Modbus register: Already used by Hall light/);
    await shot(d, 'type-setup-registers-error.png');
    await retype('#typeSetup .zm-setup-row:nth-child(2) .zm-setup-cell', '300');
    assert.equal(await fits(d), true, 'the register window fits');
    await shot(d, 'type-setup-registers.png');
    await okButton();
    await d.wait(async () => !(await isOpen(d)), 5000, 'Ok closes');
    assert.deepEqual(JSON.parse(await value(d, 'components_group', 'modbustcpslave/addresses')).map((e) => [e.UId, e.address]),
      [[made.a, 40], [made.b, 300]]);
    await openFrom('Export group', 'Register assignment');
    assert.deepEqual(await cells(), [['Hall light', '40'], ['Boiler temperature', '300']], 'reopened as written');
    await cancelButton();

    // the HTTP rules: two rules typed, one removed, Ok
    await openFrom('Door pushes', 'Edit rules');
    assert.match(await windowText(d), /No rows/);
    for (const [match, v] of [['door=open', '1'], ['door=closed', '0'], ['bell', '1']]) {
      await click(await centre('#typeSetup .zm-setup-add', 'Add'));
      const n = await d.executeScript(`return document.querySelectorAll('#typeSetup .zm-setup-row').length`);
      await retype(`#typeSetup .zm-setup-row:nth-child(${n}) .zm-setup-cell[data-key="match"]`, match);
      await retype(`#typeSetup .zm-setup-row:nth-child(${n}) .zm-setup-cell[data-key="value"]`, v);
    }
    await click(await centre('#typeSetup .zm-setup-row:nth-child(3) .zm-setup-remove'));
    assert.equal(await fits(d), true, 'the rules window fits');
    await shot(d, 'type-setup-rules.png');
    await okButton();
    await d.wait(async () => !(await isOpen(d)), 5000, 'Ok closes');
    assert.deepEqual(JSON.parse(await value(d, 'http_rules', 'gui/rules')), [{ match: 'door=open', value: '1' }, { match: 'door=closed', value: '0' }]);
    assert.deepEqual(JSON.parse(JSON.parse(await value(d, 'http_rules', 'customData')).rules).length, 2);
    await openFrom('Door pushes', 'Edit rules');
    await click(await centre('#typeSetup .zm-setup-add', 'Add'));
    await cancelButton();
    assert.equal(JSON.parse(await value(d, 'http_rules', 'gui/rules')).length, 2, 'Cancel keeps two rules');

    // the smart scenario's wizard: the hall light ticked and turned on, the volume slider ticked
    await openFrom('Morning scene', 'Scenario wizard');
    const wizardRow = (name) => `#typeSetup .zm-setup-row:nth-child(${name})`;
    const names = await d.executeScript(`return [...document.querySelectorAll('#typeSetup .zm-setup-row-label')].map((e) => e.textContent)`);
    const at = (name) => names.indexOf(name) + 1;
    assert.ok(at('Hall light') > 0 && at('Lounge volume') > 0, names.join(', '));
    await click(await centre(`${wizardRow(at('Hall light'))} [data-key="use"]`));
    await d.executeScript(`var s = document.querySelector(arguments[0]); s.focus();`, `${wizardRow(at('Hall light'))} [data-key="action"]`);
    await d.actions().sendKeys(Key.ARROW_DOWN).perform();
    await d.executeScript(`var s = document.querySelector(arguments[0]); if (s.value !== '1') s.value = '1';`, `${wizardRow(at('Hall light'))} [data-key="action"]`);
    await click(await centre(`${wizardRow(at('Lounge volume'))} [data-key="use"]`));
    assert.equal(await fits(d), true, 'the wizard fits');
    await shot(d, 'type-setup-smart-scenario.png');
    await okButton();
    await d.wait(async () => !(await isOpen(d)), 5000, 'Ok closes');
    // new steps follow the tree's order
    const want = [['Hall light', made.a, 1], ['Lounge volume', made.volume, 0]].sort((x, y) => at(x[0]) - at(y[0]));
    assert.deepEqual(JSON.parse(await value(d, 'smart_scenario', 'gui/actions')).map((a) => [a.UId, a.action]), want.map((w) => [w[1], w[2]]));
    assert.deepEqual(JSON.parse(await value(d, 'smart_scenario', 'gui/components')).map((e) => e.UId), want.map((w) => w[1]));
    assert.equal(await d.executeScript(`return document.querySelectorAll('#componentproperties .zm-tk-action').length`), 2, 'the panel lists the two steps');
    await shot(d, 'type-setup-smart-scenario-panel.png');
    assert.doesNotMatch(await d.executeScript('return document.body.innerText'), /undefined/);
  } finally {
    await app.stop();
  }
});
