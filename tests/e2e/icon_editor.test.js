'use strict';
// The icon editor in the real program: a double click on a component's second icon in its panel
// opens the icon selector, a typed word finds icons across the sets (clearing it closes only the sets
// the search opened), a click picks one, and Ok gives the component that icon (screenshots in
// build/e2e-shots/).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const STATE = `const pop = document.getElementById('icon_editor_popup');
  const sets = [...pop.querySelectorAll('.zm-icon-selector-sets > li')];
  return { open: !!pop && jQuery(pop).dialog('instance') !== undefined && jQuery(pop).dialog('isOpen'),
    title: jQuery(pop).dialog('widget').find('.ui-dialog-title').text(),
    sets: sets.map((s) => ({ id: s.querySelector('ul').getAttribute('application-pan-id'), open: s.getAttribute('aria-expanded') === 'true',
      shown: s.style.display !== 'none',
      hits: [...s.querySelectorAll('.zm-icon-item')].filter((i) => i.style.display !== 'none').length })),
    none: !pop.querySelector('.zm-icon-search-none').hidden, text: pop.innerText };`;

test('a component icon is replaced through the icon selector and its search', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const d = app.driver;
    await mainWindowReady(d);
    const { centre, click } = pointer(d);

    await click(await centre('#componentslibrary-finder'));
    await d.actions().sendKeys('Switch').perform();
    await click(await centre('#library .zm-library-entry[data-type="switch"]'), true);
    await click(await centre('#componentscontainer .zm-row', 'Switch'));
    const tiles = '#componentproperties [zel-manager-role="icons"] > .zm-component-icon';
    await d.wait(() => d.executeScript(`return document.querySelectorAll(arguments[0] + ' canvas').length >= 2;`, tiles), 10000,
      'the panel draws the icons');
    const before = await d.executeScript(`return JSON.parse(JSON.stringify(zelManager.getSelectComponent().data.getParamVal('icons')));`);
    assert.ok(before.length >= 2);

    await click(await d.executeScript(`const t = document.querySelectorAll(arguments[0])[1]; const r = t.getBoundingClientRect();
      return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`, tiles), true);
    await d.wait(() => d.executeScript(`const p = document.getElementById('icon_editor_popup');
      return !!p && !!p.querySelector('.zm-icon-search input') && jQuery(p).dialog('isOpen');`), 10000, 'the selector opens');
    let s = await d.executeScript(STATE);
    assert.match(s.title, /^Icon selector for: Switch/);
    const openedBefore = s.sets.filter((x) => x.open).map((x) => x.id);
    assert.deepEqual(openedBefore, ['ZELIcons'], 'the set of the current icon opens first');
    assert.match(s.text, /Enable custom colors/);

    await click(await centre('#icon_editor_popup .zm-icon-search input'));
    await d.actions().sendKeys('musc').perform();
    await d.wait(async () => (await d.executeScript(STATE)).sets.some((x) => x.id === 'Audio' && x.open), 10000,
      'the typo finds the music icons and opens their set');
    s = await d.executeScript(STATE);
    assert.equal(s.none, false);
    const hitSets = s.sets.filter((x) => x.shown).map((x) => x.id);
    assert.ok(hitSets.includes('Audio'), JSON.stringify(s.sets));
    assert.ok(s.sets.every((x) => x.shown === x.hits > 0), 'sets without hits are hidden');
    await shot(d, 'icon-editor-search.png');

    // clearing closes the sets the search opened and keeps the one that was open
    await d.actions().sendKeys('\uE00C').perform();
    await d.wait(async () => !(await d.executeScript(STATE)).sets.some((x) => x.id === 'Audio' && x.open), 10000, 'closed again');
    s = await d.executeScript(STATE);
    assert.deepEqual(s.sets.filter((x) => x.open).map((x) => x.id), openedBefore);
    assert.ok(s.sets.every((x) => x.shown));

    await d.actions().sendKeys('bulb').perform();
    await d.wait(async () => (await d.executeScript(STATE)).sets.some((x) => x.id === 'ZELIcons' && x.hits > 0 && x.hits < 20), 10000,
      'the bulbs found');
    const pick = await d.executeScript(`const it = [...document.querySelectorAll('#icon_editor_popup .zm-icon-item')]
      .filter((i) => i.style.display !== 'none' && i.getClientRects().length)[0];
      it.scrollIntoView({ block: 'nearest' });
      const r = it.getBoundingClientRect();
      return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2), set: it.getAttribute('application-pan-id'),
        cx: Number(it.getAttribute('application-pan-icon-x')), cy: Number(it.getAttribute('application-pan-icon-y')) };`);
    await click(pick);
    assert.equal(await d.executeScript(`return document.querySelectorAll('#icon_editor_popup .zm-icon-item.zm-icon-selected').length;`), 1);
    await shot(d, 'icon-editor-picked.png');
    await click(await centre('.zm-icon-selector-dialog .zm-icon-selector-ok'));
    await d.wait(() => d.executeScript(`return !jQuery('#icon_editor_popup').dialog('instance');`), 10000, 'the selector closes');

    const after = await d.executeScript(`return JSON.parse(JSON.stringify(zelManager.getSelectComponent().data.getParamVal('icons')));`);
    const sizes = await d.executeScript(`const p = application.ResoucesManager.getIconsPanById(arguments[0]).params;
      return { w: p.iconsWidth, h: p.iconsHeight };`, pick.set);
    assert.equal(after.length, before.length);
    assert.deepEqual(after[0], before[0], 'the first icon kept');
    assert.equal(after[1].iconsPanId, pick.set);
    assert.equal(after[1].srcId, pick.set);
    assert.deepEqual(after[1].position, { x: -pick.cx * sizes.w, y: -pick.cy * sizes.h });
    assert.equal(after[1].status, before[1].status);
    assert.notDeepEqual(after[1].position, before[1].position, 'the icon changed');
    await d.wait(() => d.executeScript(`return document.querySelectorAll(arguments[0] + ' canvas').length === arguments[1];`, tiles, after.length),
      10000, 'the panel draws the icons again');
    await shot(d, 'icon-editor-after-ok.png');
    const text = await d.executeScript(`return document.body.innerText;`);
    assert.doesNotMatch(text, /undefined/);
  } finally {
    await app.stop();
  }
});
