'use strict';
// The component list window in the real program: a recorder's "Components to record" field opens it;
// tree rows are dragged onto it and double-clicked, a row is dragged to the top and one removed, and
// "save and close" writes the list. A "combo" list declines a type it cannot show (screenshots in
// build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Origin } = require('selenium-webdriver');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const SETUP = `
  var root = zelManager.getComponentsRoot();
  var add = function (type, name, parent) { return application.addComponent({ type: type, name: name }, parent || root); };
  var kitchen = add('group', 'Kitchen');
  var made = { light: add('switch', 'Light', kitchen), socket: add('switch', 'Socket <b>2</b>'), fan: add('switch', 'Fan'),
    count: add('counter', 'Count'), rec: add('recorder', 'Rec'), combo: add('combo', 'Choice') };
  var t = zelMainTrees.mounted().tree;
  t.open(kitchen, t.rowOf(kitchen));
  var out = {};
  Object.keys(made).forEach(function (k) { out[k] = { uid: String(made[k].data.UId), uuid: made[k].data.UUID }; });
  return out;`;

const ROW = '#componentscontainer li.zm-row';
const STATE = `const id = arguments[0] || 'addComponentsList';
  const $w = jQuery('#' + id);
  const box = document.querySelector('#' + id + ' .zm-clist-box');
  return { open: $w.dialog('isOpen'), title: $w.dialog('option', 'title'),
    rows: [...document.querySelectorAll('#' + id + ' .zm-clist-row .zm-clist-text')].map((e) => e.textContent),
    look: box ? [...box.classList].filter((c) => c.startsWith('zm-drop')) : [],
    selected: zelManager.getSelectComponent() ? zelManager.getSelectComponent().data.getParamVal('name') : null };`;

test('the list window collects dragged and double-clicked tree rows, reorders, removes, and saves on close', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    const state = () => d.executeScript(STATE);
    const made = await d.executeScript(SETUP);
    // a press, a few steps and a release: the tree's own row drag, and the list's sortable
    const drag = async (from, to, rest) => {
      let a = d.actions().move({ x: from.x, y: from.y, origin: Origin.VIEWPORT }).press()
        .move({ x: from.x + 6, y: from.y + 6, origin: Origin.VIEWPORT, duration: 50 })
        .move({ x: Math.round((from.x + to.x) / 2), y: Math.round((from.y + to.y) / 2), origin: Origin.VIEWPORT, duration: 150 })
        .move({ x: to.x, y: to.y, origin: Origin.VIEWPORT, duration: 150 });
      if (rest) { await a.perform(); await rest(); a = d.actions(); }
      await a.release().perform();
    };

    await click(await centre(ROW, 'Rec'));
    await click(await centre('#componentproperties .zm-clist-open'));
    await d.wait(async () => (await state()).open, 5000, 'the window opens');
    assert.equal((await state()).title, 'Set group of components for : Rec');

    // drag "Light" from the tree onto the list: the accept look while over it
    await drag(await centre(ROW, 'Light'), await centre('#addComponentsList .zm-clist-box'), async () => {
      assert.deepEqual((await state()).look.sort(), ['zm-drop-accept', 'zm-drop-hover']);
    });
    await d.wait(async () => (await state()).rows.length === 1, 5000, 'the dragged row is added');
    // double clicks append; a plain click in the tree leaves the selection on Rec
    await click(await centre(ROW, 'Socket'), true);
    await click(await centre(ROW, 'Fan'), true);
    await click(await centre(ROW, 'Count'));
    let s = await state();
    assert.deepEqual(s.rows, ['Kitchen - Light', 'Socket <b>2</b>', 'Fan']);
    assert.equal(s.selected, 'Rec', 'clicks in the tree do not change the selection');
    // the same row again is not added twice
    await click(await centre(ROW, 'Fan'), true);
    assert.equal((await state()).rows.length, 3);

    // reorder: "Fan" dragged above the first row
    const first = await centre('#addComponentsList .zm-clist-row', 'Light');
    await drag(await centre('#addComponentsList .zm-clist-row .zm-clist-text', 'Fan'), { x: first.x, y: first.top - 2 });
    await d.wait(async () => (await state()).rows[0] === 'Fan', 5000, 'the row moves to the top');
    await shot(d, 'list-window-open.png');
    // remove "Socket" with its trash icon
    const sock = await centre('#addComponentsList .zm-clist-row', 'Socket');
    const trash = await d.executeScript(`const r = [...document.querySelectorAll('#addComponentsList .zm-clist-row')]
      .find((e) => e.textContent.includes('Socket')).querySelector('.zm-clist-remove').getBoundingClientRect();
      return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`);
    assert.ok(Math.abs(trash.y - sock.y) < 4);
    await click(trash);
    s = await state();
    assert.deepEqual(s.rows, ['Fan', 'Kitchen - Light']);

    await click(await centre('.zm-clist-dialog .zm-clist-save', 'save and close'));
    await d.wait(async () => !(await state()).open, 5000, 'the window closes');
    const saved = await d.executeScript(`const c = zelManager.getSelectComponent().data;
      return { list: c.getParamVal('gui/componentstorecord'), twin: c.getParamVal('gui/componentstorecord_UUIDs'),
        field: [...document.querySelectorAll('#componentproperties .zm-clist-summary li')].map((e) => e.textContent),
        text: document.getElementById('componentproperties').innerText };`);
    assert.deepEqual(JSON.parse(saved.list), [{ UId: made.fan.uid }, { UId: made.light.uid }]);
    assert.deepEqual(JSON.parse(saved.twin), [made.fan.uuid, made.light.uuid]);
    assert.deepEqual(saved.field, ['Fan', 'Kitchen - Light']);
    assert.doesNotMatch(saved.text, /undefined/);
    await shot(d, 'list-window-saved.png');

    // a "combo" list declines a counter: the decline look, and nothing is added
    await d.executeScript(`const n = zelManager.getComponentByUid(arguments[0]); application.selectComponent(n);
      presenter.getWindow('addComponentsList').show(n, { key: 'gui/list' });`, made.combo.uid);
    await d.wait(async () => (await state()).open, 5000, 'the window opens for the combo');
    await drag(await centre(ROW, 'Count'), await centre('#addComponentsList .zm-clist-box'), async () => {
      assert.deepEqual((await state()).look.sort(), ['zm-drop-decline', 'zm-drop-reject']);
      await shot(d, 'list-window-decline.png');
    });
    s = await state();
    assert.deepEqual(s.rows, []);
    assert.deepEqual(s.look, []);
    await drag(await centre(ROW, 'Fan'), await centre('#addComponentsList .zm-clist-box'));
    await d.wait(async () => (await state()).rows.length === 1, 5000, 'a switch is taken');
  } finally {
    await app.stop();
  }
});

// The PID's and the keypad's other-functions fields open the variant window, #addComponentsListTextInput:
// titled "Add Components", any type taken, the list saved without a UUIDs twin, by its button or by Esc.
test('the PID and keypad panels\' other functions open the "Add Components" window and save without a twin', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    const state = () => d.executeScript(STATE, 'addComponentsListTextInput');
    const listOpen = async () => (await d.executeScript(STATE)).open;
    const made = await d.executeScript(SETUP);
    const field = '#componentproperties .zm-clist-field[zel-manager-id="gui/otherfunction"]';
    const owners = await d.executeScript(`const root = zelManager.getComponentsRoot();
      return { pid: String(application.addComponent({ type: 'pid', name: 'Heating PID' }, root).data.UId),
        keypad: String(application.addComponent({ type: 'keypad', name: 'Hall keypad' }, root).data.UId) };`);
    const saved = (uid) => d.executeScript(`const c = zelManager.getComponentByUid(arguments[0]).data;
      return { list: c.getParamVal('gui/otherfunction'), twin: c.getParamVal('gui/otherfunction_UUIDs') === undefined,
        field: [...document.querySelectorAll(arguments[1] + ' .zm-clist-summary li')].map((e) => e.textContent),
        customData: JSON.parse(c.getParamVal('customData')).otherfunction, text: document.getElementById('componentproperties').innerText };`, uid, field);
    const cases = [
      { owner: 'Heating PID', uid: owners.pid, label: /Other functions/, add: ['Count', 'Fan'], close: 'button', shot: 'list-window-other-functions' },
      { owner: 'Hall keypad', uid: owners.keypad, label: /Components/, add: ['Light', 'Rec'], close: 'Escape', shot: 'list-window-keypad' },
    ];
    for (const c of cases) {
      await click(await centre(ROW, c.owner));
      await d.wait(() => d.executeScript('return !!document.querySelector(arguments[0]);', field), 10000, `${c.owner}: its list field`);
      assert.match(await d.executeScript('return document.querySelector(arguments[0]).innerText;', field), c.label);
      await click(await centre(`${field} .zm-clist-open`));
      await d.wait(async () => (await state()).open, 5000, `${c.owner}: the window opens`);
      assert.equal((await state()).title, 'Add Components');
      assert.equal(await listOpen(), false, 'the list window itself stays closed');
      // double clicks in the tree append, any type; the selection stays on the owner
      // (each row where it stays: a row scrolled into view may be rebuilt by the tree first)
      for (const name of c.add) {
        let at = await centre(ROW, name);
        for (let again = await centre(ROW, name); again.y !== at.y; again = await centre(ROW, name)) at = again;
        await click(at, true);
        await d.wait(async () => (await state()).rows.some((r) => r.endsWith(name)), 3000, `${name} is added`);
      }
      let s = await state();
      assert.deepEqual(s.rows, c.add.map((n) => (n === 'Light' ? 'Kitchen - Light' : n)));
      assert.equal(s.selected, c.owner);
      await shot(d, `${c.shot}.png`);
      if (c.close === 'button') {
        await click(await centre('.zm-clist-variant .zm-clist-save', 'save and close'));
      } else {
        // a click in the window's free space gives it the focus; Esc closes and saves
        const box = await centre('#addComponentsListTextInput .zm-clist-box');
        await click({ x: box.x, y: box.y + 60 });
        assert.equal(await d.executeScript(`return !!document.activeElement.closest('.zm-clist-variant');`), true, 'the window has the focus');
        await d.actions().sendKeys('\uE00C').perform();
      }
      await d.wait(async () => !(await state()).open, 5000, `${c.owner}: the window closes`);
      const got = await saved(c.uid);
      const uids = c.add.map((n) => ({ UId: made[{ Count: 'count', Fan: 'fan', Light: 'light', Rec: 'rec' }[n]].uid }));
      assert.deepEqual(JSON.parse(got.list), uids, c.owner);
      assert.equal(got.twin, true, `${c.owner}: no twin written`);
      assert.deepEqual(got.field, c.add.map((n) => (n === 'Light' ? 'Kitchen - Light' : n)));
      assert.deepEqual(JSON.parse(got.customData), uids);
      assert.doesNotMatch(got.text, /undefined/);
      await shot(d, `${c.shot}-saved.png`);
    }
  } finally {
    await app.stop();
  }
});
