'use strict';
// Focus rules of the keyboard navigation on the boot page: an Enter that opened a window does not
// press the button that took the focus, and a closed widget-suite window gives the focus back to the
// element that had it when the window opened (the real widget suite, the real message windows).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('./bootpage');
const { DIST, load, until, BODY_HTML } = require('./harness');
const { kendoScript } = require('./widgets');

const HTML = BODY_HTML;
const tick = () => new Promise((r) => setTimeout(r, 50));

async function page({ kendo = false } = {}) {
  const p = startPage({ html: HTML });
  const w = p.window;
  // the start is over once the windows made while the page loaded are bound
  await until(() => w.jQuery('#alert').dialog('instance') && w.Window.later.length === 0 && !w.Window.bindScheduled, 20000);
  if (kendo) {
    load(w, await kendoScript());
    // the start bound the keyboard before the widget suite was here: bind again, as with it
    w.KeyboardNav.install({ window: w, trees: () => undefined, model: () => w.zelManager, app: w.application, View: w.View,
      translate: (t) => t, ask: () => Promise.reject(), later: (fn) => w.setTimeout(fn, 0) });
  }
  w.document.body.insertAdjacentHTML('beforeend', '<button id="opener">Open</button><input id="other">');
  return { ...p, w, $: w.jQuery, doc: w.document };
}

// Presses a key as the engine does: each event goes to the element focused at that moment.
function press(w, key) {
  const seen = [];
  for (const type of ['keydown', 'keypress', 'keyup']) {
    const target = w.document.activeElement;
    const ev = new w.KeyboardEvent(type, { key, bubbles: true, cancelable: true });
    target.addEventListener(type, () => seen.push(`${type}@${target.id || target.className || target.tagName}`), { once: true });
    target.dispatchEvent(ev);
  }
  return seen;
}

test('an Enter that moved the focus into a window does not reach the button there; one that did not move it does', async () => {
  const p = await page();
  const opener = p.doc.getElementById('opener');
  const cases = [
    { name: 'Enter opens the alert window', moves: true, want: (seen) => seen.length === 1 && seen[0] === 'keydown@opener' },
    { name: 'Enter that leaves the focus where it is', moves: false,
      want: (seen) => seen.join() === 'keydown@opener,keypress@opener,keyup@opener' },
  ];
  for (const c of cases) {
    const onKey = (e) => { if (e.key === 'Enter' && c.moves) p.w.zelAlert('Saved'); };
    opener.addEventListener('keydown', onKey);
    opener.focus();
    const seen = press(p.w, 'Enter');
    opener.removeEventListener('keydown', onKey);
    assert.ok(c.want(seen), `${c.name}: ${seen.join()}`);
    if (c.moves) {
      assert.equal(p.$('#alert').dialog('isOpen'), true, `${c.name}: the window stays open`);
      // the next Enter is the user's own: it presses Ok
      const again = press(p.w, 'Enter');
      assert.equal(again.length, 3, again.join());
      p.$('#alert').dialog('close');
    }
  }
});

test('a closed widget-suite window gives the focus back to its opener only when the focus went nowhere else', async () => {
  const p = await page({ kendo: true });
  const $ = p.$;
  const cases = [
    { name: 'focus inside the window at close', inside: true, then: null, want: 'opener' },
    { name: 'focus on the page body at close', inside: false, then: 'blur', want: 'opener' },
    { name: 'focus moved to another field', inside: true, then: 'other', want: 'other' },
    { name: 'the opener was removed', inside: true, then: 'remove', want: 'none' },
  ];
  for (const c of cases) {
    if (!p.doc.getElementById('opener')) p.doc.body.insertAdjacentHTML('beforeend', '<button id="opener">Open</button>');
    const opener = p.doc.getElementById('opener');
    opener.focus();
    const $w = $('<div><input class="inside"></div>').appendTo(p.doc.body);
    const win = $w.kendoWindow({ title: 'Tool', visible: false, modal: false }).data('kendoWindow');
    win.center().open();
    if (c.inside) $w.find('.inside')[0].focus();
    if (c.then === 'blur') p.doc.activeElement.blur();
    if (c.then === 'other') p.doc.getElementById('other').focus();
    if (c.then === 'remove') opener.remove();
    win.close();
    await tick();
    const a = p.doc.activeElement;
    const got = a && a.id === 'opener' ? 'opener' : a && a.id === 'other' ? 'other' : 'none';
    assert.equal(got, c.want, c.name);
    win.destroy();
  }
});
