'use strict';
// The icon list markup of the icon sets, lazy lists, and the hidden sheet images, over the real
// resources controller and model.
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('../harness');
const { iconsPage } = require('../icons-fixture');

function page(skin) {
  const p = iconsPage(skin ? { skin } : {});
  const { window, rc } = p;
  load(window, 'js/View/IconsPanView.js');
  const later = [];
  const published = [];
  window.IconsPanView.configure({
    sets: () => rc.getIconsPans(), set: (id) => rc.getIconsPanById(id), later: (fn) => later.push(fn),
    publish: (topic) => published.push(topic),
  });
  rc.loadProjectIconSets();
  const V = window.IconsPanView;
  const items = (html) => {
    const ul = window.document.createElement('ul');
    ul.innerHTML = html;
    return [...ul.children];
  };
  return { ...p, V, items, later, published };
}

const ODD = {
  IconsPan: [
    { id: 'ZELIcons', label: 'ZEL Icons', name: 'zel-icons.png', visible: true, src: './assets/icons/halvec/zel-icons.png',
      imgWidth: 1000, imgHeight: 2000, iconsWidth: 100, iconsHeight: 102 },
    { id: 'Mine "1" <b>x</b>', label: 'Mine', name: "it's", visible: true, src: `/home/u/my "icons" (1)'s <b>.png`,
      imgWidth: 128, imgHeight: 64, iconsWidth: 64, iconsHeight: 64 },
    { id: 'Hidden', label: 'Hidden', name: 'h', visible: false, src: './h.png', imgWidth: 64, imgHeight: 64, iconsWidth: 64, iconsHeight: 64 },
  ],
};

test('items: one per cell, sized by the scale, names and addresses kept inside their attributes', () => {
  const { V, rc, items, window } = page(ODD);
  const zel = rc.getIconsPanById('ZELIcons');
  const plain = items(V.iconsPanHtml(zel, 0.5, false));
  assert.equal(plain.length, 197, '196.08 cells: the last row partly outside');
  const icon = plain[13].querySelector('.icon');
  assert.equal(icon.style.width, '50px');
  assert.equal(icon.style.height, '51px');
  assert.equal(icon.style.backgroundSize, '500px 1000px');
  assert.equal(icon.style.backgroundPosition, '-150px -51px', 'column 3, row 1 at half size');
  assert.equal(plain[13].getAttribute('application-pan-scale'), '0.5');
  assert.equal(plain[13].getAttribute('application-pan-icon-x'), null, 'plain items carry no cell');
  const kendo = items(V.iconsPanHtml(zel, 1, true));
  const cells = [[0, '0', '0'], [13, '3', '1'], [196, '6', '19']];
  for (const [i, x, y] of cells) {
    assert.equal(kendo[i].getAttribute('application-pan-icon-x'), x, `item ${i}`);
    assert.equal(kendo[i].getAttribute('application-pan-icon-y'), y, `item ${i}`);
  }
  assert.ok(kendo[0].classList.contains('k-first') && kendo[196].classList.contains('k-last'));
  assert.ok(!kendo[1].classList.contains('k-first') && !kendo[1].classList.contains('k-last'));

  const odd = rc.getIconsPanById('Mine "1" <b>x</b>');
  const list = items(V.iconsPanHtml(odd, 1, true));
  assert.equal(list.length, 2);
  assert.equal(list[0].getAttribute('application-pan-id'), 'Mine "1" <b>x</b>', 'the whole name, one attribute');
  assert.deepEqual([...list[0].attributes].map((a) => a.name), ['class', 'application-pan-id', 'application-pan-scale', 'tabindex', 'application-pan-icon-x', 'application-pan-icon-y'], 'no stray attribute');
  assert.equal(list[0].querySelector('b'), null, 'no markup from the name or the address');
  const bg = list[0].querySelector('.icon').getAttribute('style');
  const url = /url\("([^"]*)"\)/.exec(bg);
  assert.ok(url, bg);
  // the sheet address ("file:///" before an absolute one) through the page's on-disk asset rewriter
  assert.equal(decodeURIComponent(url[1]), decodeURIComponent(window.zelRewriteAssetSrc(`file:///home/u/my "icons" (1)'s <b>.png`)));
  assert.match(decodeURIComponent(url[1]), /^asset:.*\/home\/u\/my "icons" \(1\)'s <b>\.png$/);
  assert.equal(window.document.querySelectorAll('b').length, 0);
});

test('the markup is cached per set, scale, kind and sheet; adding the set again drops it', () => {
  const { V, rc } = page();
  const zel = rc.getIconsPanById('ZELIcons');
  const first = V.iconsPanHtml(zel, 0.5, false);
  const positions = zel.params._positions;
  zel.params._positions = positions.slice(0, 3);
  assert.equal(V.iconsPanHtml(zel, 0.5, false), first, 'same key: cached');
  assert.equal((V.iconsPanHtml(zel, 1, false).match(/<li/g) || []).length, 3, 'another scale: built');
  assert.equal((V.iconsPanHtml(zel, 0.5, true).match(/<li/g) || []).length, 3, 'another kind: built');
  zel.params.src = './assets/icons/halvec/other.png';
  assert.equal((V.iconsPanHtml(zel, 0.5, false).match(/<li/g) || []).length, 3, 'another sheet: built');
  zel.params.src = './assets/icons/halvec/zel-icons.png';
  assert.equal(V.iconsPanHtml(zel, 0.5, false), first, 'the first sheet again: still cached');
  V.addIconsPan(zel);
  assert.equal((V.iconsPanHtml(zel, 0.5, false).match(/<li/g) || []).length, 3, 'added again: rebuilt');
  assert.equal(V.iconsPanHtml('no such set', 1, false), '');
});

test('lazy lists fill once, at the set default scale unless given; unknown sets stay empty', () => {
  const { V, window } = page(ODD);
  const doc = window.document;
  const root = doc.createElement('div');
  root.innerHTML = '<ul zm-lazy-icons="plain" application-pan-id="ZELIcons"></ul>' +
    '<div><ul zm-lazy-icons="kendo" application-pan-id="Mine &quot;1&quot; &lt;b&gt;x&lt;/b&gt;"></ul></div>' +
    '<ul zm-lazy-icons="plain" application-pan-id="ZELIcons" application-pan-scale="0.25"></ul>' +
    '<ul zm-lazy-icons="plain" application-pan-id="nope"></ul>' +
    '<ul zm-lazy-icons="all"></ul>';
  assert.equal(V.fillIconsList(root), root);
  const lists = [...root.querySelectorAll('ul')];
  const cases = [
    { i: 0, n: 197, scale: '0.5', width: '50px', why: '100-pixel cells at half size' },
    { i: 1, n: 2, scale: '1', width: '64px', kendo: true, why: '64-pixel cells at full size' },
    { i: 2, n: 197, scale: '0.25', width: '25px', why: 'the list scale' },
    { i: 3, n: 0, why: 'an unknown set' },
    { i: 4, n: 199, scale: '0.5', why: 'every visible set' },
  ];
  for (const c of cases) {
    const l = lists[c.i];
    assert.equal(l.hasAttribute('zm-lazy-icons'), false, c.why);
    assert.equal(l.children.length, c.n, c.why);
    if (!c.n) continue;
    assert.equal(l.children[0].getAttribute('application-pan-scale'), c.scale, c.why);
    if (c.width) assert.equal(l.children[0].querySelector('.icon').style.width, c.width, c.why);
    assert.equal(l.children[0].hasAttribute('application-pan-icon-x'), !!c.kendo, c.why);
  }
  assert.ok(![...lists[4].children].some((li) => li.getAttribute('application-pan-id') === 'Hidden'), 'hidden sets left out');
  lists[0].innerHTML = '';
  V.fillIconsList(root);
  assert.equal(lists[0].children.length, 0, 'a filled list is not filled again');
});

test('sheet images: one per set id, replaced when the address changes; one refresh per turn', () => {
  const { V, rc, window, later, published } = page(ODD);
  const doc = window.document;
  const imgs = (id) => [...doc.querySelectorAll('img')].filter((i) => i.id === id);
  later.length = 0;
  const zel = rc.getIconsPanById('ZELIcons');
  V.addIconsPan(zel);
  V.addIconsPan(rc.getIconsPanById('Mine "1" <b>x</b>'));
  V.addIconsPan(zel);
  assert.equal(imgs('ZELIcons').length, 1);
  const first = imgs('ZELIcons')[0];
  assert.equal(first.getAttribute('src'), './assets/icons/halvec/zel-icons.png');
  assert.equal(later.length, 1, 'one deferred refresh');
  later.splice(0).forEach((fn) => fn());
  assert.deepEqual(published, ['/view/application/refresh/icons']);
  // a stray twin with the same id goes; the kept one stays the same element
  const twin = doc.createElement('img');
  twin.id = 'ZELIcons';
  doc.body.appendChild(twin);
  V.addIconsPan(zel, true);
  assert.deepEqual(imgs('ZELIcons'), [first]);
  assert.equal(later.length, 0, 'told not to refresh');
  zel.params.src = './assets/icons/halvec/other.png';
  V.addIconsPan(zel, true);
  assert.equal(imgs('ZELIcons').length, 1);
  assert.notEqual(imgs('ZELIcons')[0], first, 'another address: replaced');
  V.addIconsPan(rc.getIconsPanById('Hidden'));
  assert.equal(imgs('Hidden').length, 1);
  assert.equal(later.length, 0, 'a hidden set asks no refresh');
  V.removeIconsPan('ZELIcons');
  assert.equal(imgs('ZELIcons').length, 0);
});
