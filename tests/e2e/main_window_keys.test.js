'use strict';
// The main window's keys in the real program, typed as a user types them: F2 on a selected row goes to
// the Name field of its panel, Ctrl+G and Ctrl+0 add a group that is selected and open, three rows
// picked with Ctrl clicks are what the status bar counts, and a narrow window keeps the tree's search
// field usable without a horizontal scroll bar (screenshots in build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Key } = require('selenium-webdriver');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

test('F2, Ctrl+G and Ctrl+0, the status bar of a multiple selection and the narrow tree bar', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);
    const labels = await d.executeScript(`return ['previous', 'next', 'remove']
      .map((k) => document.querySelector('#mycomponents .zm-tree-' + k).getAttribute('aria-label'));`);
    assert.deepEqual(labels, ['Previous component', 'Next component', 'Remove component']);
    const library = async (type) => click(await centre(`#library .zm-library-entry[data-type="${type}"]`), true);
    await click(await centre('#componentslibrary-finder'));
    await d.actions().sendKeys('Switch').perform();
    for (let i = 0; i < 3; i++) await library('switch');

    // F2 on the selected row: the focus goes to the panel's Name field, its text selected
    await click(await centre('#componentscontainer .zm-row', 'Switch'));
    await d.actions().sendKeys(Key.F2).perform();
    const f2 = await d.executeScript(`const a = document.activeElement;
      return { id: a.id, selected: a.selectionStart === 0 && a.selectionEnd === a.value.length && a.value.length > 0 };`);
    assert.deepEqual(f2, { id: 'zm-mainframe-name', selected: true });
    await shot(d, 'main-window-f2.png');

    // Ctrl+G and Ctrl+0 from the tree: a new group, selected and open
    for (const k of ['g', '0']) {
      await click(await centre('#componentscontainer .zm-row', 'Switch'));
      const before = await d.executeScript("return zelManager.getComponentsRoot().children.filter((n) => n.data.getType() === 'group').length;");
      await d.actions().keyDown(Key.CONTROL).sendKeys(k).keyUp(Key.CONTROL).perform();
      const r = await d.executeScript(`const sel = zelManager.getSelectComponent();
        const row = zelMainTrees.mounted().tree.rowOf(sel);
        return { type: sel && sel.data.getType(), open: zelMainTrees.mounted().tree.isOpen(sel), rowOpen: !!row && row.classList.contains('open'),
          groups: zelManager.getComponentsRoot().children.filter((n) => n.data.getType() === 'group').length };`);
      assert.deepEqual(r, { type: 'group', open: true, rowOpen: true, groups: before + 1 }, `Ctrl+${k}`);
    }
    await shot(d, 'main-window-ctrl-g.png');

    // three rows with Ctrl clicks: the status bar counts them, highlighted
    const rows = await d.executeScript(`return [...document.querySelectorAll('#componentscontainer .zm-row')]
      .filter((r) => r.getClientRects().length && /Switch/.test(r.textContent)).slice(0, 3).map((r) => r.id);`);
    assert.equal(rows.length, 3);
    await click(await centre(`#${rows[0]} .zm-row-name`));
    for (const id of rows.slice(1)) {
      const at = await centre(`#${id} .zm-row-name`);
      await d.actions().keyDown(Key.CONTROL).move({ x: at.x, y: at.y, origin: 'viewport' }).click().keyUp(Key.CONTROL).perform();
    }
    const status = await d.executeScript(`return { count: document.querySelector('#statusbar .zm-status-count').textContent,
      lit: document.querySelector('#statusbar .zm-status-components').classList.contains('zm-status-highlight'),
      selected: TreeSelection.count() };`);
    assert.deepEqual(status, { count: '3 - 0', lit: true, selected: 3 });
    await shot(d, 'main-window-three-selected.png');
    await click(await centre(`#${rows[0]} .zm-row-name`));

    // the report's list field: its label, its list and its "Edit list" button do not run into each other
    await click(await centre('#componentslibrary-finder'));
    await d.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys('Report').perform();
    await library('report');
    await click(await centre('#componentscontainer .zm-row', 'Report'));
    const field = await d.executeScript(`const f = document.querySelector('#componentproperties .zm-clist-field');
      if (!f) return null;
      const box = (e) => { const r = e.getBoundingClientRect(); return { l: r.left, r: r.right, t: r.top, b: r.bottom }; };
      return { label: box(f.querySelector('.zm-clist-label')), button: box(f.querySelector('.zm-clist-open')),
        text: f.querySelector('.zm-clist-label').textContent };`);
    assert.ok(field, 'the report panel shows its list field');
    const apart = (a, b) => a.r <= b.l || b.r <= a.l || a.b <= b.t || b.b <= a.t;
    assert.ok(apart(field.label, field.button), `"${field.text}" and "Edit list" overlap: ${JSON.stringify(field)}`);
    await shot(d, 'main-window-report-list.png');

    // a narrow window: the search field keeps room for its text, nothing scrolls sideways
    await d.manage().window().setRect({ width: 700, height: 900 });
    await d.wait(() => d.executeScript('return window.innerWidth <= 720;'), 5000);
    const narrow = await d.executeScript(`const f = document.getElementById('components-finder').getBoundingClientRect();
      const bar = document.querySelector('#mycomponents .zm-tree-bar').getBoundingClientRect();
      const tree = document.getElementById('mycomponents').getBoundingClientRect();
      return { field: Math.round(f.width), barInside: bar.right <= tree.right + 1,
        sideways: document.documentElement.scrollWidth > document.documentElement.clientWidth };`);
    assert.ok(narrow.field >= 100, `the search field is ${narrow.field} px wide`);
    assert.equal(narrow.barInside, true, 'the tree bar fits its panel');
    assert.equal(narrow.sideways, false, 'no horizontal scroll bar');
    await shot(d, 'main-window-700-tree-bar.png');
  } finally {
    await app.stop();
  }
});
