'use strict';
// The three-part group address input and the per-address polling settings, in jsdom with the real model.
const test = require('node:test');
const assert = require('node:assert/strict');
const { knxPage, type, paste } = require('./helpers');

function widget(initial) {
  const p = knxPage();
  const { window } = p;
  const changes = [];
  const $el = window.jQuery('<div></div>').appendTo(window.document.body);
  $el.knxAddress({ id: 'knx3/write-address', value: initial, change: (v) => changes.push(v) });
  const parts = [...$el[0].querySelectorAll('input')];
  return { window, $el, parts, changes, focused: () => parts.indexOf(window.document.activeElement) };
}

test('typed and pasted addresses', () => {
  const cases = [
    { name: 'typing 1/2/3 fills the three parts', initial: '//', focus: 0, keys: [...'1/2/3'], want: '1/2/3', texts: ['1', '2', '3'], focused: 2 },
    { name: 'typing 99 in the first part gives 15 and moves on', initial: '//', focus: 0, keys: [...'99'], want: '15/0/0', texts: ['15', '', ''], focused: 1 },
    { name: 'typing 9 in the middle part gives 7 and moves on', initial: '1//', focus: 1, keys: ['9'], want: '1/7/0', texts: ['1', '7', ''], focused: 2 },
    { name: 'a leading zero is dropped and the part stays', initial: '//', focus: 0, keys: [...'012'], want: '12/0/0', texts: ['12', '', ''], focused: 0 },
    { name: 'the last part takes up to 255', initial: '1/2/', focus: 2, keys: [...'300'], want: '1/2/255', texts: ['1', '2', '255'], focused: 2 },
    { name: 'letters and signs are refused', initial: '//', focus: 0, keys: [...'a-+ '], want: '0/0/0', texts: ['', '', ''], focused: 0 },
    { name: 'Backspace in an empty part goes back, then deletes', initial: '4/5/', focus: 2, keys: ['Backspace', 'Backspace'], want: '4/0/0', texts: ['4', '', ''], focused: 1 },
    { name: 'a slash in the last part stays out', initial: '//', focus: 2, keys: [...'3/'], want: '0/0/3', texts: ['', '', '3'], focused: 2 },
  ];
  for (const c of cases) {
    const w = widget(c.initial);
    w.parts[c.focus].focus();
    type(w.window, c.keys);
    assert.equal(w.$el.knxAddress('value'), c.want, c.name);
    assert.deepEqual(w.parts.map((i) => i.value), c.texts, c.name);
    assert.equal(w.focused(), c.focused, `${c.name}: focus`);
    if (c.keys.some((k) => /\d/.test(k))) assert.equal(w.changes.at(-1), c.want, `${c.name}: change callback`);
  }

  const pastes = [
    { name: 'a pasted address with blanks fills all parts, unlimited', text: ' 4/5/600 ', want: '4/5/600', changes: 1 },
    { name: 'other pasted text goes into the focused part', text: 'x7', want: '7/0/0', changes: 1 },
    { name: 'two parts are not an address', text: '1/2', want: '12/0/0', changes: 1 },
  ];
  for (const c of pastes) {
    const w = widget('//');
    w.parts[0].focus();
    paste(w.window, w.parts[0], c.text);
    assert.equal(w.$el.knxAddress('value'), c.want, c.name);
    assert.equal(w.changes.length, c.changes, c.name);
  }
});

test('the value method: empty parts count as 0, missing parts become 0, the inputs carry the key', () => {
  const w = widget('//');
  assert.deepEqual(w.parts.map((i) => i.value), ['', '', '']);
  assert.equal(w.$el.knxAddress('value'), '0/0/0', '"//" reports 0/0/0 until edited');
  w.$el.knxAddress('value', '3/4');
  assert.deepEqual(w.parts.map((i) => i.value), ['3', '4', '0']);
  assert.deepEqual(w.parts.map((i) => i.getAttribute('zel-manager-id')), Array(3).fill('knx3/write-address'));
  assert.equal(w.changes.length, 0, 'setting the value runs no change callback');
  const d = widget(undefined);
  assert.equal(d.$el.knxAddress('value'), '0/0/0');
  w.$el.knxAddress('destroy');
  assert.equal(w.$el[0].querySelectorAll('input').length, 0);
  w.parts[0].dispatchEvent(new w.window.Event('input', { bubbles: true }));
  assert.equal(w.changes.length, 0, 'no handler left after destroy');
});

function settingsPage() {
  const p = knxPage();
  const { window } = p;
  const $ = window.jQuery;
  const c = new window.Component('component_1', 12);
  c.addParamVal('knx3/write-address', '1/2/3');
  c.addParamVal('knx3/feedback-address', '1/2/4');
  c.addParamVal('knx3/other-feedback-address', '//');
  c.addParamVal('knx3/other-feedback-address-config', '{"readInterval":5000,"enabled":true}');
  c.addParamVal('knx/write-address', '2/2/2');
  const writes = [];
  window.Component.onParamChanged = (comp, key, value) => writes.push([key, value]);
  let rebuilt = 0;
  c.updateCustomData = () => { rebuilt++; };
  const $root = $('<div>' +
    '<div class="knx3-write-address-settings-menu"><div class="w"></div></div>' +
    '<div class="knx3-feedback-address-settings-menu"><div class="f"></div></div></div>').appendTo(window.document.body);
  $root.find('.w').knxAddress({ id: 'knx3/write-address', value: '1/2/3' });
  $root.find('.f').knxAddress({ id: 'knx3/feedback-address', value: '1/2/4' });
  return { window, $, c, writes, rebuilt: () => rebuilt, $root };
}

test('seeded defaults: every knx3 write and feedback address without a -config gets one', () => {
  const { window, c } = settingsPage();
  window.jQuery.knxAddressSettings.seedDefaults(c);
  assert.equal(c.getParamVal('knx3/write-address-config'), '{"sendInterval":30000,"enabled":false}');
  assert.equal(c.getParamVal('knx3/feedback-address-config'), '{"readInterval":30000,"enabled":false}');
  assert.equal(c.getParamVal('knx3/other-feedback-address-config'), '{"readInterval":5000,"enabled":true}', 'an existing one is kept');
  assert.equal(c.getParamVal('knx/write-address-config'), undefined, 'other areas have none');
  assert.equal(c.getParamVal('knx3/write-address-config-config'), undefined);
});

test('the gear menu stores intervals in milliseconds, only when they change, and closes on Escape or outside', () => {
  const s = settingsPage();
  const { window, $, c } = s;
  $.knxAddressSettings.seedDefaults(c);
  s.$root.knxAddressSettings(c);
  const gears = s.$root.find('.knx-address-settings-button');
  assert.equal(gears.length, 2);
  assert.equal(gears.attr('title'), 'Settings');
  gears.eq(0).trigger('click');
  const menu = () => $('.knx-address-settings-menu');
  assert.equal(menu().length, 1);
  assert.equal(menu().find('.knx-address-settings-title').text(), 'Send Interval (s)');
  const $num = menu().find('.knx-address-settings-interval');
  assert.equal($num.val(), '30');
  assert.equal($num.prop('disabled'), true, 'disabled while not enabled');
  menu().find('.knx-address-settings-enabled').prop('checked', true).trigger('change');
  assert.equal($num.prop('disabled'), false);
  const cases = [['-3', '{"sendInterval":0,"enabled":true}'], ['1.25', '{"sendInterval":1250,"enabled":true}'],
    ['abc', '{"sendInterval":0,"enabled":true}'], ['0.0004', '{"sendInterval":0,"enabled":true}']];
  s.writes.length = 0;
  for (const [typed, want] of cases) {
    $num.val(typed).trigger('change');
    assert.equal(c.getParamVal('knx3/write-address-config'), want, typed);
  }
  assert.equal(s.writes.length, 3, 'an unchanged text is not written again');
  const rebuilds = s.rebuilt();
  $num.trigger('change');
  assert.equal(s.writes.length, 3);
  assert.equal(s.rebuilt(), rebuilds, 'nor is customData rebuilt');

  window.document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(menu().length, 0, 'Escape closes');
  gears.eq(1).trigger('click');
  assert.equal(menu().find('.knx-address-settings-title').text(), 'Read Interval (s)');
  menu().find('.knx-address-settings-interval').trigger('mousedown');
  assert.equal(menu().length, 1, 'a press inside keeps it open');
  menu().find('.knx-address-settings-enabled').prop('checked', true);
  window.document.body.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
  assert.equal(menu().length, 0, 'a press outside closes');
  assert.equal(c.getParamVal('knx3/feedback-address-config'), '{"readInterval":30000,"enabled":true}', 'saved before closing');
  s.$root.knxAddressSettings('destroy');
  assert.equal(s.$root.find('.knx-address-settings-button').length, 0);
});
