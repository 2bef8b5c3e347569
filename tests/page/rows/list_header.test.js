'use strict';
// The column titles' bindings: a list taken out of the page drops its window bindings at the next
// resize, destroy drops them at once (the placing itself needs a layout: the list_header end-to-end
// test measures it).
const test = require('node:test');
const assert = require('node:assert/strict');
const { makePage, JQUERY } = require('../harness');

function headerPage() {
  const p = makePage([JQUERY, 'js/View/ListHeader.js'], {
    html: '<!DOCTYPE html><html><body><div id="head"><p>Name</p><p>Value</p></div><div id="list"></div></body></html>',
  });
  const w = p.window;
  const list = w.document.getElementById('list');
  const widget = { bound: {}, bind(e, f) { (this.bound[e] = this.bound[e] || []).push(f); }, unbind(e, f) { this.bound[e] = (this.bound[e] || []).filter((g) => g !== f); } };
  const resizes = () => ((w.jQuery._data(w, 'events') || {}).resize || []).length;
  return { w, list, widget, resizes };
}

test('a list taken out of the page drops its bindings at the next resize; destroy drops them at once', async () => {
  for (const how of ['removed', 'destroyed']) {
    const p = headerPage();
    const h = p.w.ListHeader.watch(p.w.document.getElementById('head'), p.list, { window: p.widget });
    assert.equal(p.resizes(), 1, how);
    assert.equal(p.widget.bound.maximize.length, 1, how);
    if (how === 'removed') {
      p.list.remove();
      p.w.jQuery(p.w).trigger('resize');
    } else h.destroy();
    assert.equal(p.resizes(), 0, `${how}: the page window`);
    assert.deepEqual(['resize', 'maximize', 'restore', 'activate'].map((e) => p.widget.bound[e].length), [0, 0, 0, 0], `${how}: the editor's window`);
  }
});
