'use strict';
// The open interface editor on the boot page follows what changes outside it: a component renamed gives
// its new name to the titles not renamed by hand (also of widgets not yet written back) and a save keeps
// it; an icon that reaches an interface element reaches the widget made from it unless that widget's
// icon was edited in the editor; removed elements redraw the structure's "missing" marks.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { valuesPage } = require('../values/helpers');
const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));

async function openEditor() {
  const p = await valuesPage();
  const w = p.w;
  // the page's ready handler wires the refresh topics
  await new Promise((r) => setTimeout(r, 20));
  const m = w.zelManager;
  const set = m.ResourcesManager.getIconSets()[0].params;
  const icon = (x, y) => plain(w.Icon.fromSet(set, x, y));
  const lamp = p.add('switch', { name: 'Lamp', icons: [icon(1, 1), icon(2, 1)] });
  const fan = p.add('switch', { name: 'Fan', icons: [icon(3, 1)] });
  const user = m.addUser('viewer', undefined, { translate: (t) => t });
  user.data.userInterfaceStyle = 'classic';
  user.data.locale = 'en-GB';
  w.application.selectUser(user);
  // the user's interface as a loaded project holds it: a menu, a page, three widgets
  const app = w.application;
  const menu = app.addUIComponent({ UILevel: 'level-11' }, undefined, 'level-11');
  menu.data.setParamVal('name', 'Home');
  const page = app.addUIComponent({ UILevel: 'level-12' }, menu, 'level-12');
  page.data.setParamVal('name', 'Ground floor');
  const own = app.addUIComponent(lamp, page, 'level-13');
  const byHand = app.addUIComponent(lamp, page, 'level-13');
  byHand.data.setParamVal('name', 'Desk light');
  byHand.data.setParamVal('nameChanged', true);
  const other = app.addUIComponent(fan, page, 'level-13');
  w.GUI.activeTab = () => 4;
  const e = w.init_ZM_Editor();
  assert.ok(e, 'the editor builds');
  const widgets = () => e.icons.list[0].tabs.list[0].map.components.list;
  const made = (node) => widgets().find((x) => x.data.interfaceId === node.data.id);
  const settle = () => new Promise((r) => setTimeout(r, 20));
  return { ...p, w, m, e, app, lamp, fan, icon, own, byHand, other, widgets, made, settle, doc: w.document };
}

test('a component renamed while the editor is open: its titles follow unless renamed by hand, one undo step, and a save keeps them', async () => {
  const s = await openEditor();
  // a widget added in the editor, not yet in the model
  s.e.addComponent(s.w.JSON.parse(JSON.stringify({ data: { UId: s.lamp.data.UId, title: 'Lamp', nameChanged: false, icons: [s.icon(1, 1)] } })));
  await s.settle();
  const before = s.e.history.steps.length;
  s.app.renameComponent(s.lamp, 'Porch lamp');
  await s.settle();
  const titles = plain(s.widgets().map((x) => x.data.title));
  assert.deepEqual(titles, ['Porch lamp', 'Desk light', 'Fan', 'Porch lamp']);
  assert.equal(s.e.history.steps.length, before + 1, 'one undo step');
  const tiles = [...s.doc.querySelectorAll('.zm-cv-row[data-level="2"] .zm-cv-tile')].map((t) => t.textContent);
  assert.ok(tiles.some((t) => t.includes('Porch lamp')), `the rows are redrawn: ${tiles.join(' | ')}`);
  // the write-back of a save carries the new name into the model
  assert.equal(s.w.ZM_Editor_to_ZM_UI(), true);
  const names = [];
  s.m.getUIComponentsRoot().walk((n) => { if (n.data instanceof s.w.UIComponent && n.data.UILevel === 'level-13') names.push(n.data.getParamVal('name')); });
  assert.deepEqual(plain(names), ['Porch lamp', 'Desk light', 'Fan', 'Porch lamp']);
});

test('an icon reaching an interface element reaches the widget made from it, unless that widget\'s icon was edited here', async () => {
  const s = await openEditor();
  const fresh = [s.icon(5, 3), s.icon(6, 3)];
  s.made(s.byHand).data.interfacesUIIconsEdited = true;
  const kept = plain(s.made(s.byHand).data.icon);
  s.lamp.data.setParamVal('icons', fresh);
  s.w.jQuery.publish(s.w.Topics.of(s.w.Topics.VIEW_COMPONENT_REFERENCES, s.lamp.data.id), [s.lamp]);
  await s.settle();
  assert.deepEqual(plain(s.own.data.getParamVal('icon')).position, fresh[0].position, 'the model element took it');
  assert.deepEqual(plain(s.made(s.own).data.icon).position, fresh[0].position, 'the widget follows');
  assert.deepEqual(plain(s.made(s.byHand).data.icon), kept, 'edited in the editor: kept');
  assert.notDeepEqual(plain(s.made(s.other).data.icon).position, fresh[0].position, 'another component\'s widget is untouched');
});

test('the editor left and written back no longer follows; removed elements redraw the missing marks once', async () => {
  const s = await openEditor();
  s.app.removeComponent(s.fan);
  await s.settle();
  const missing = [...s.doc.querySelectorAll('#interface-editor .zm-ui-missing')].map((r) => r.textContent);
  assert.ok(missing.some((t) => t.includes('Fan')), `the Fan widget is marked missing: ${missing.join(' | ')}`);
  s.w.GUI.activeTab = () => 1;
  s.w.ZM_Editor_to_ZM_UI();
  const title = s.made(s.own).data.title;
  s.app.renameComponent(s.lamp, 'Hall lamp');
  assert.equal(s.made(s.own).data.title, title, 'a flushed editor is built again when the tab opens');
});
