'use strict';
// The required-field marks on the boot page: a component with an empty required field gets the "!"
// badge in the tree, the group above it too, the open panel marks the field, and a value typed into
// the field takes the marks away again (rows built while scrolling: tests/e2e/main_window.test.js).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('./bootpage');
const { DIST, BODY_HTML, until } = require('./harness');

const TYPES = [
  { id: 'switch', folder: 'switch', define: false, panel: 'switch.html' },
  { id: 'group', folder: 'group', define: false, panel: null },
];
const INIT = 'function onInitComponent(c) { onInitMainframeComponent(c); }';
const RULES = { types: { switch: [{ key: 'usertitle', label: 'User interface / Google / Alexa title:' }, { key: 'gui/bidirectional', kind: 'bool', optional: true }] } };
const FILES = {
  'components/types.json': JSON.stringify(TYPES),
  'components/switch/init.js': INIT,
  'components/group/init.js': INIT,
  'components/switch/switch.html': '<div zel-manager-components="mainframe"></div>',
  'components/mainframe/components-mainframe.html': fs.readFileSync(path.join(DIST, 'components/mainframe/components-mainframe.html'), 'utf8'),
  'declarations/requiredFields.json': JSON.stringify(RULES),
};

async function page() {
  const p = startPage({ html: BODY_HTML, types: TYPES.map((t) => t.id), files: FILES });
  const w = p.window;
  for (let i = 0; i < 200 && !w.jQuery.isReady; i++) await new Promise((r) => setTimeout(r, 10));
  await new Promise((r) => setTimeout(r, 10));
  w.eval('zelStartMainWindow()');
  w.componentTypes = w.eval('componentTypes');
  w.View.start({ model: () => w.zelManager, types: w.componentTypes, mode: w.AppMode, library: [] });
  w.application.viewReady = true;
  w.application.views.start();
  w.application.views.reset();
  return { w, $: w.jQuery, mounted: w.zelMainTrees.mounted() };
}

const badgeOf = (el) => (el ? el.querySelector(':scope > .zm-required-badge') : null);

test('an empty required field: the badge on the row and on the group above, the marks in the panel, gone once filled', async () => {
  const { w, $, mounted } = await page();
  const group = w.componentTypes.build('group');
  group.data.setParamVal('name', 'Floor');
  const lamp = w.componentTypes.build('switch', group);
  lamp.data.setParamVal('name', 'Lamp');
  const fine = w.componentTypes.build('switch', group);
  fine.data.setParamVal('name', 'Fan');
  fine.data.setParamVal('usertitle', 'Fan');
  mounted.tree.open(group);
  mounted.tree.update();
  const row = () => mounted.tree.rowOf(lamp);
  const header = () => mounted.tree.rowOf(group).querySelector(':scope > .zm-group-header');

  const badge = await until(() => badgeOf(row()));
  assert.equal(badge.textContent, '!');
  assert.ok(badge.classList.contains('zm-required-error'));
  assert.equal(badge.title, 'User interface / Google / Alexa title: Required', 'the issue text, label without its colon');
  assert.equal(badgeOf(mounted.tree.rowOf(fine)), null, 'a complete component has none');
  const gBadge = await until(() => badgeOf(header()));
  assert.equal(gBadge.title, 'Some components have missing or invalid fields');
  assert.ok(gBadge.classList.contains('zm-required-error'), 'error as soon as one child has one');
  assert.equal(mounted.tree.rowOf(group).querySelectorAll('.zm-required-badge').length, 2, 'the group\'s badge sits in its header, its child keeps its own');

  w.application.selectComponent(lamp);
  const $field = $('#componentproperties [zel-manager-id="usertitle"]');
  assert.equal($field.length, 1, 'the panel is open');
  assert.ok($field.hasClass('zm-missing'), 'the field with the issue is marked');
  assert.equal($field.attr('title'), 'User interface / Google / Alexa title: Required');
  assert.ok($('#componentproperties label[for="zm-mainframe-usertitle"]').hasClass('zm-required-label'), 'its label too');
  assert.equal($('#componentproperties .zm-required-label').length, 1, 'a check box a rule covers gets no label mark');
  assert.ok(!$('#componentproperties [zel-manager-id="name"]').hasClass('zm-missing'));

  $field.val('Hall lamp').trigger('change');
  assert.equal(lamp.data.getParamVal('usertitle'), 'Hall lamp');
  await until(() => !badgeOf(row()) && !badgeOf(header()));
  await until(() => !$('#componentproperties [zel-manager-id="usertitle"]').hasClass('zm-missing'));
  assert.equal($('#componentproperties [zel-manager-id="usertitle"]').attr('title'), undefined, 'the tooltip goes with it');
  assert.ok($('#componentproperties label[for="zm-mainframe-usertitle"]').hasClass('zm-required-label'), 'the label keeps its mark');
});
