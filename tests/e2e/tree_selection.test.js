'use strict';
// The components tree edited as a user edits it in the real program: three components added from the
// library, a click and a Ctrl click select two, Delete asks once and removes both; the arrow keys move
// the selection; "Add group" adds a group and a row dragged onto its closed header goes into it;
// Remove in the properties panel asks and selects nothing new for the last row (screenshots in
// build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Key, Origin } = require('selenium-webdriver');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

// Rows of "My components" in tree order: name, UId and marks.
const ROWS = `return [...document.querySelectorAll('#componentscontainer li.zm-row, #componentscontainer li.zm-group')]
  .filter((r) => r.getClientRects().length).map((r) => ({ uid: String(r.zelNode.data.UId),
    name: r.zelNode.data.getParamVal('name'), parent: r.zelNode.tParent === zelManager.getComponentsRoot() ? '' : String(r.zelNode.tParent.data.UId),
    multi: r.classList.contains('zm-multi'), selected: r.classList.contains('selected') }));`;

test('select two rows with Ctrl, Delete removes both after one question; keys move; a drag puts a row into a group', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    const row = async (uid) => d.wait(() => d.executeScript(`const r = [...document.querySelectorAll('#componentscontainer li.zm-row')]
        .find((e) => String(e.zelNode.data.UId) === arguments[0]); if (!r) return false; r.scrollIntoView({ block: 'nearest' });
      const b = r.getBoundingClientRect(); return { x: Math.round(b.x + b.width / 2), y: Math.round(b.y + b.height / 2) };`, uid), 5000, `row ${uid}`);

    // three components from the library, named in the panel's Name field by keys
    await click(await centre('#componentslibrary-finder'));
    await d.actions().sendKeys('KNX Datapoint').perform();
    const names = ['Hall lamp', 'Stairs <b>lamp</b>', 'Porch lamp'];
    for (const [i, name] of names.entries()) {
      const entry = await centre('#library .zm-library-entry[data-type="knxDatapoint"]');
      if (i === 0) {
        await click(entry, true);
      } else {
        // the keyboard's way: Enter on the focused entry adds it as a double click does
        await click(entry);
        await d.actions().sendKeys(Key.ENTER).perform();
      }
      await d.wait(async () => (await d.executeScript(ROWS)).length === i + 1, 5000, `row ${i + 1} added`);
      await click(await centre('#componentproperties [zel-manager-id="name"]'));
      await d.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(name).perform();
      // leaving the field commits the name
      await click(await centre('#componentslibrary-finder'));
    }
    let rows = await d.executeScript(ROWS);
    assert.deepEqual(rows.map((r) => r.name), names, 'three rows in the order they were added');
    const [a, b, c] = rows.map((r) => r.uid);

    // a click selects the first, a Ctrl click adds the second
    await click(await row(a));
    await d.actions().keyDown(Key.CONTROL).perform();
    await click(await row(b));
    await d.actions().keyUp(Key.CONTROL).perform();
    const set = await d.executeScript(`return { count: TreeSelection.count(), primary: String(zelManager.getSelectComponent().data.UId),
      header: document.querySelector('#componentproperties > .zm-properties-header').textContent,
      nameShown: !!document.querySelector('#componentproperties [zel-manager-id="name"]').getClientRects().length };`);
    assert.deepEqual(set, { count: 2, primary: b, header: "Component's properties 2 selected", nameShown: false });
    rows = await d.executeScript(ROWS);
    assert.deepEqual(rows.map((r) => r.multi), [true, true, false]);
    await shot(d, 'tree-multi-selection.png');

    // Delete: one question, Ok removes both, the row now at the first one's place is selected
    await d.actions().sendKeys(Key.DELETE).perform();
    const question = await d.wait(() => d.executeScript(`const w = [...document.querySelectorAll('.zm-confirm-dialog')].find((e) => e.getClientRects().length);
      return w ? w.querySelector('.zm-confirm-message').textContent : false;`), 5000, 'the question shows');
    assert.equal(question, 'Selected components will be removed. Continue?');
    await shot(d, 'tree-remove-question.png');
    await click(await centre('.zm-confirm-dialog .zm-confirm-ok'));
    await d.wait(async () => (await d.executeScript(ROWS)).length === 1, 5000, 'two rows gone');
    await d.wait(() => d.executeScript('const s = zelManager.getSelectComponent(); return !!s && String(s.data.UId) === arguments[0];', c), 3000,
      'the row now at the first removed place is selected');
    assert.equal(await d.executeScript('return TreeSelection.count()'), 0);

    // "Add group" adds a group beside it; two more rows to walk with the keys
    await click(await centre('#mycomponents .zm-tree-add-group'));
    // (with the group selected a new component would go into it)
    await click(await row(c));
    await click(await centre('#library .zm-library-entry[data-type="knxDatapoint"]'));
    await d.actions().sendKeys(Key.ENTER).perform();
    await d.wait(async () => (await d.executeScript(ROWS)).length === 3, 5000, 'a third row');
    rows = await d.executeScript(ROWS);
    assert.equal(rows.length, 3, JSON.stringify(rows));
    const groupUid = (await d.executeScript(`return String([...document.querySelectorAll('#componentscontainer li.zm-group')][0].zelNode.data.UId)`));
    const order = rows.map((r) => r.uid);
    await click(await row(order[0]));
    await d.actions().sendKeys(Key.ARROW_DOWN).perform();
    const afterDown = await d.executeScript(`return { sel: String(zelManager.getSelectComponent().data.UId),
      focus: document.activeElement.closest('li') && String(document.activeElement.closest('li').zelNode.data.UId),
      outline: document.documentElement.classList.contains('zm-keyboard') };`);
    assert.deepEqual(afterDown, { sel: order[1], focus: order[1], outline: true }, 'Down moves the selection and the focus');
    await d.actions().sendKeys(Key.END).perform();
    assert.equal(await d.executeScript('return String(zelManager.getSelectComponent().data.UId)'), order[2], 'End goes to the last row');
    await d.actions().keyDown(Key.SHIFT).sendKeys(Key.ARROW_UP).keyUp(Key.SHIFT).perform();
    assert.equal(await d.executeScript('return TreeSelection.count()'), 2, 'Shift+Up extends the selection');
    await d.actions().sendKeys(Key.HOME).perform();
    assert.equal(await d.executeScript('return TreeSelection.count()'), 0, 'a plain move ends the set');

    // a drag of the last row onto the closed group's header puts it in the group, last, without opening it
    const header = () => centre('#componentscontainer li.zm-group > .zm-group-header');
    const drag = async (uid, rest) => {
      const from = await row(uid);
      const to = await header();
      const moves = d.actions().move({ x: from.x, y: from.y, origin: Origin.VIEWPORT }).press()
        .move({ x: from.x + 4, y: from.y - 8, origin: Origin.VIEWPORT })
        .move({ x: to.x, y: Math.round((from.y + to.y) / 2), origin: Origin.VIEWPORT, duration: 100 })
        .move({ x: to.x, y: to.y, origin: Origin.VIEWPORT, duration: 100 });
      // without resting: pressed, moved and released in one go, well inside 700 ms
      if (!rest) { await moves.release().perform(); return undefined; }
      await moves.perform();
      const during = await d.executeScript(`const chip = document.querySelector('body > .zm-drag-chip');
        return { chip: chip ? chip.textContent : null,
          highlighted: !!document.querySelector('#componentscontainer li.zm-group.zm-drop-group') };`);
      await d.wait(() => d.executeScript(`return zelMainTrees.mounted().tree.isOpen(
        document.querySelector('#componentscontainer li.zm-group').zelNode)`), 3000, 'resting on the header opens the group');
      await shot(d, 'tree-drag.png');
      await d.actions().release().perform();
      return during;
    };
    const GROUP = `const g = document.querySelector('#componentscontainer li.zm-group').zelNode;
      return { kids: g.children.map((n) => String(n.data.UId)), open: zelMainTrees.mounted().tree.isOpen(g),
        chip: !!document.querySelector('.zm-drag-chip'), parents: g.children.map((n) => String(n.data.parentUId)) };`;
    const [left, dragged] = order.filter((u) => u !== groupUid);
    await drag(dragged, false);
    assert.deepEqual(await d.executeScript(GROUP), { kids: [dragged], open: false, chip: false, parents: [groupUid] });

    // resting 700 ms on the header opens the group; the row then goes before its first row
    const leftName = rows.find((r) => r.uid === left).name;
    const during = await drag(left, true);
    assert.deepEqual(during, { chip: `${leftName}${left}`, highlighted: true }, 'the chip names the row; the group is highlighted');
    assert.deepEqual(await d.executeScript(GROUP), { kids: [left, dragged], open: true, chip: false, parents: [groupUid, groupUid] });

    // Remove in the panel of the group's last component: one question, then nothing new is selected
    await click(await row(dragged));
    await click(await centre('#componentproperties [zel-manager-role="remove"]'));
    await click(await centre('.zm-confirm-dialog .zm-confirm-ok'));
    await d.wait(async () => !(await d.executeScript(ROWS)).some((r) => r.uid === dragged), 5000, 'removed');
    const after = await d.executeScript(`const s = zelManager.getSelectComponent(); return { sel: s ? String(s.data.UId) : null,
      text: document.body.innerText };`);
    assert.equal(after.sel, null);
    assert.doesNotMatch(after.text, /undefined/);
  } finally {
    await app.stop();
  }
});
