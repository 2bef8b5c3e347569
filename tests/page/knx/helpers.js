'use strict';
// A page with jQuery, jQuery UI, the real project model and the KNX widgets, plus key and paste input
// the way a browser applies it: keydown first, then (unless cancelled) the edit and an input event.
const fs = require('node:fs');
const path = require('node:path');
const { makePage, JQUERY, DIST } = require('../harness');

const JQUERY_UI = path.resolve(__dirname, '../../../node_modules/jquery-ui/dist/jquery-ui.js');
const MODEL = fs.readFileSync(path.join(DIST, 'js/Model/LOAD_ORDER.txt'), 'utf8')
  .split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#')).map((f) => 'js/Model/' + f);

function knxPage(extra = [], options = {}) {
  return makePage([JQUERY, JQUERY_UI, ...MODEL, 'js/plugin/jquery.knxAddress.js', 'js/plugin/jquery.knxAddressSettings.js', ...extra], options);
}

function keydown(window, el, key) {
  const e = new window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  return el.dispatchEvent(e);
}

function edit(window, el, insert) {
  const start = el.selectionStart ?? el.value.length;
  const end = el.selectionEnd ?? el.value.length;
  if (insert === null) {
    if (start === end && start === 0) return;
    const from = start === end ? start - 1 : start;
    el.value = el.value.slice(0, from) + el.value.slice(end);
    el.setSelectionRange(from, from);
  } else {
    el.value = el.value.slice(0, start) + insert + el.value.slice(end);
    el.setSelectionRange(start + insert.length, start + insert.length);
  }
  el.dispatchEvent(new window.Event('input', { bubbles: true }));
}

// Types each character (or "Backspace") into whatever element has the focus at that moment.
function type(window, keys) {
  for (const key of keys) {
    const el = window.document.activeElement;
    if (!keydown(window, el, key)) continue;
    edit(window, el, key === 'Backspace' ? null : key);
  }
}

function paste(window, el, text) {
  const e = new window.Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(e, 'clipboardData', { value: { getData: () => text } });
  if (el.dispatchEvent(e)) edit(window, el, text);
}

module.exports = { knxPage, type, paste, keydown, JQUERY_UI, MODEL };
