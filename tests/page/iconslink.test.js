'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { iconsPage } = require('./icons-fixture');

function plain(v) { return JSON.parse(JSON.stringify(v)); }

// Components on the real model, their topics handled by the page's real topic handlers, which let the
// icon links follow an icon edit.
function linked() {
  const p = iconsPage();
  const { window, model, rc } = p;
  rc.loadProjectIconSets();
  const $ = window.jQuery;
  const published = [];
  window.IconsLink.install({ model, publish: (topic, args) => { published.push(topic); $.publish(topic, args); } });
  window.PubSub.install({ $: () => $, document: () => window.document, window: () => window, model: () => window.model });
  window.PubSub.Targets.iconLinks = (c) => window.IconsLink.changed(c);
  const make = (name, cells) => {
    const node = model.addComponent(undefined, undefined, undefined, 'switch');
    const c = node.data;
    c.addParamVal('name', name);
    const icons = [];
    cells.forEach(([x, y], i) => { rc.addIconsXYfromPan(icons, rc.getDefaultIconsPan(), x, y); icons[i].status = String(i); });
    c.addParamVal('icons', icons);
    c.addParamVal('iconsLinkToComponentUID', -1);
    window.PubSub.subscribeObject('component', c.id);
    return c;
  };
  const cells = (c) => c.getParamVal('icons').map((i) => [i.status, i.position.x / -100, i.position.y / -102]);
  return { ...p, IconsLink: window.IconsLink, make, cells, published };
}

test('pasting 2 icons onto 3 changes the first two and keeps the third and every status', () => {
  const { IconsLink, make, cells } = linked();
  const a = make('A', [[1, 1], [2, 2]]);
  const b = make('B', [[5, 5], [6, 6], [7, 7]]);
  IconsLink.copy(a);
  assert.equal(IconsLink.hasCopy(), true);
  const preview = IconsLink.preview(b, 'paste');
  assert.equal(preview.name, 'A');
  assert.deepEqual(plain(preview.changed), [true, true, false]);
  assert.deepEqual(plain(cells(b)), [['0', 5, 5], ['1', 6, 6], ['2', 7, 7]], 'a preview changes nothing');
  IconsLink.paste(b);
  assert.deepEqual(plain(cells(b)), [['0', 1, 1], ['1', 2, 2], ['2', 7, 7]]);
  assert.deepEqual(plain(IconsLink.preview(b, 'paste').changed), [false, false, false]);
  // the same icon with its fields in another order counts as unchanged
  const reordered = b.getParamVal('icons').map((i) => Object.fromEntries(Object.entries(i).reverse()));
  b.addParamVal('icons', reordered);
  assert.deepEqual(plain(IconsLink.preview(b, 'paste').changed), [false, false, false]);
});

test('links: A linked to B when B is linked to C ends at C; edits travel through the source', () => {
  const { IconsLink, make, cells } = linked();
  const a = make('A', [[0, 0], [0, 1]]);
  const b = make('B', [[1, 0], [1, 1]]);
  const c = make('C', [[2, 0], [2, 1]]);
  IconsLink.copy(c);
  IconsLink.pasteLink(b);
  assert.equal(b.getParamVal('iconsLinkToComponentUID'), c.UId);
  assert.deepEqual(plain(cells(b)), [['0', 2, 0], ['1', 2, 1]]);
  IconsLink.copy(b);
  assert.equal(IconsLink.linkSource(a), c, 'the root of the copied component');
  assert.equal(IconsLink.preview(a, 'link').name, 'C');
  IconsLink.pasteLink(a);
  assert.equal(a.getParamVal('iconsLinkToComponentUID'), c.UId);
  assert.equal(IconsLink.source(a), c);
  assert.deepEqual(plain(cells(a)), [['0', 2, 0], ['1', 2, 1]]);
  assert.equal(IconsLink.linkSource(c), undefined, 'a component is never linked to itself');

  // an edit on a linked component reaches its source and every other link
  const edited = b.getParamVal('icons').map((i) => ({ ...i }));
  edited[1].position = { x: -900, y: -1632 };
  b.setParamVal('icons', edited);
  IconsLink.changed(b);
  assert.deepEqual(plain(cells(c))[1], ['1', 9, 16]);
  assert.deepEqual(plain(cells(a))[1], ['1', 9, 16]);

  // removing the source unlinks its followers; a copy of a removed component cannot be linked
  IconsLink.copy(c);
  IconsLink.removed(c);
  assert.equal(a.getParamVal('iconsLinkToComponentUID'), -1);
  assert.equal(b.getParamVal('iconsLinkToComponentUID'), -1);
  assert.equal(IconsLink.pasteLink(a), false);
  IconsLink.unlink(b);
  assert.equal(IconsLink.source(b), undefined);
});

test('the repair after a load follows chains, drops loops and missing targets, and copies icons by position', () => {
  const cases = [
    { name: 'chain A -> B -> C', links: { A: 'B', B: 'C' }, want: { A: 'C', B: 'C', C: -1 } },
    { name: 'loop A -> B -> A', links: { A: 'B', B: 'A' }, want: { A: -1, B: -1, C: -1 } },
    { name: 'missing target', links: { A: 4711 }, want: { A: -1, B: -1, C: -1 } },
    { name: 'self link', links: { A: 'A' }, want: { A: -1, B: -1, C: -1 } },
  ];
  for (const c of cases) {
    const { IconsLink, make, cells } = linked();
    const comps = { A: make('A', [[0, 0], [0, 1], [0, 2]]), B: make('B', [[1, 0]]), C: make('C', [[2, 0], [2, 1]]) };
    for (const [from, to] of Object.entries(c.links)) {
      comps[from].addParamVal('iconsLinkToComponentUID', typeof to === 'string' ? comps[to].UId : to);
    }
    IconsLink.repair();
    for (const [name, target] of Object.entries(c.want)) {
      const got = comps[name].getParamVal('iconsLinkToComponentUID');
      assert.equal(got, target === -1 ? -1 : comps[target].UId, `${c.name}: ${name}`);
    }
    if (c.name.startsWith('chain')) {
      assert.deepEqual(plain(cells(comps.A)), [['0', 2, 0], ['1', 2, 1], ['2', 0, 2]], 'A keeps its third icon');
    }
  }
});
