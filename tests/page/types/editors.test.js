'use strict';
// The list editors of the described types in the presenter page with the real model, loader, TypeKit
// and properties panel: the scenario's actions, the drop-down's values, the RGB light's colour
// sequence and the image's file chooser.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { DIST } = require('../harness');
const { generatedTypeFiles } = require('./harness');
const { panelsPage } = require('../panels/helpers');

const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
const SKIN = fs.readFileSync(path.join(DIST, 'skins', 'Skin_halvec.json'), 'utf8');

async function editorsPage() {
  const { files } = await generatedTypeFiles();
  const p = await panelsPage({ files: Object.assign({}, files,
    { 'declarations/catalogue.json': fs.readFileSync(path.join(DIST, 'declarations', 'catalogue.json'), 'utf8') }) });
  p.w.__skinText = SKIN;
  p.w.eval(`
    zelManager.skin = JSON.parse(window.__skinText);
    TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return _D(t); },
      model: function () { return window.zelManager; }, panels: function () { return window.componentPanels; },
      desk: function () { return window.zelDesk; } });
  `);
  const add = (params, parent) => {
    const node = p.app.addComponent(typeof params === 'string' ? { type: params } : params, parent || p.model.getComponentsRoot());
    assert.ok(node, JSON.stringify(params));
    return node;
  };
  const $ = (sel) => p.w.$('#componentproperties').find(sel);
  const change = ($e, v) => { $e.val(v); $e[0].dispatchEvent(new p.w.Event('change', { bubbles: true })); };
  return Object.assign(p, { add, $, change });
}

const actions = (node) => JSON.parse(node.data.getParamVal('gui/actions'));

test('the scenario lists its actions: components offered, added, set, moved, removed and kept in customData', async () => {
  const p = await editorsPage();
  const lamp = p.add({ type: 'switch', name: 'Lamp' });
  const blind = p.add({ type: 'shutter', name: 'Blind' });
  p.add({ type: 'group', name: 'Floor' });
  const scene = p.add({ type: 'scenario', name: 'Evening' });
  const wait = p.model.getComponentByUid('zel-wait');
  assert.ok(wait, 'the project has its wait component');
  p.panels.component(scene);

  const offered = [...p.$('.zm-tk-action-pick option')].map((o) => o.value);
  assert.ok(offered.includes(String(lamp.data.UId)) && offered.includes(String(blind.data.UId)) && offered.includes('zel-wait'));
  assert.ok(!offered.includes(String(scene.data.UId)), 'not the scenario itself');
  assert.ok(!p.model.getComponentsByType('group').some((g) => offered.includes(String(g.data.UId))), 'no group');
  assert.match(p.$('.zm-tk-actions').text(), /No actions/);

  const addStep = (uid) => { p.$('.zm-tk-action-pick').val(String(uid)); p.$('.zm-tk-action-add').trigger('click'); };
  addStep(lamp.data.UId);
  addStep(blind.data.UId);
  addStep('zel-wait');
  assert.deepEqual(actions(scene), [
    { UId: String(lamp.data.UId), UUID: lamp.data.UUID, action: 0, value: 0 },
    // the shutter's default action is its third, "Open/Up"
    { UId: String(blind.data.UId), UUID: blind.data.UUID, action: 2, value: 3 },
    { UId: 'zel-wait', UUID: wait.data.UUID, action: 0, value: 0 },
  ]);
  const rows = () => [...p.$('.zm-tk-action')].map((r) => [r.querySelector('.zm-tk-action-kind').textContent, r.querySelector('.zm-tk-action-name').textContent]);
  assert.deepEqual(rows(), [['Switch', 'Lamp'], ['Shutter', 'Blind'], ['Wait', wait.data.getParamVal('name')]]);

  // a fixed value follows the action; an editable one is typed and kept inside the limits
  const cases = [
    { name: 'switch turned on', row: 0, action: '1', want: { action: 1, value: 1 } },
    { name: 'shutter stopped', row: 1, action: '1', want: { action: 1, value: 2 } },
    { name: 'wait in seconds', row: 2, action: '1', value: '5', want: { action: 1, value: 5 } },
    { name: 'wait beyond its maximum', row: 2, value: '250000', want: { action: 1, value: 99999 } },
    { name: 'wait below its minimum', row: 2, value: '-4', want: { action: 1, value: 0 } },
    { name: 'a fixed value is not typed', row: 0, value: '7', want: { action: 1, value: 1 } },
  ];
  for (const c of cases) {
    const $row = p.$(`.zm-tk-action[data-index="${c.row}"]`);
    if (c.action !== undefined) p.change($row.find('.zm-tk-action-do'), c.action);
    if (c.value !== undefined) p.change(p.$(`.zm-tk-action[data-index="${c.row}"] .zm-tk-action-value`), c.value);
    const got = actions(scene)[c.row];
    assert.deepEqual({ action: got.action, value: got.value }, c.want, c.name);
  }
  assert.equal(p.$('.zm-tk-action[data-index="0"] .zm-tk-action-value').prop('disabled'), true, 'the switch value is fixed');
  assert.equal(p.$('.zm-tk-action[data-index="2"] .zm-tk-action-value').prop('disabled'), false, 'the wait value is typed');

  p.change(p.$('.zm-tk-action[data-index="1"] .zm-tk-action-duration'), '1500');
  assert.equal(actions(scene)[1].duration, 1500);
  p.change(p.$('.zm-tk-action[data-index="1"] .zm-tk-action-duration'), '');
  assert.equal('duration' in actions(scene)[1], false, 'an emptied duration is dropped');

  p.$('.zm-tk-action[data-index="2"] .zm-tk-action-up').trigger('click');
  p.$('.zm-tk-action[data-index="0"] .zm-tk-action-up').trigger('click');
  assert.deepEqual(actions(scene).map((a) => a.UId), [String(lamp.data.UId), 'zel-wait', String(blind.data.UId)], 'moved; the first stays first');
  p.$('.zm-tk-action[data-index="1"] .zm-tk-action-remove').trigger('click');
  assert.deepEqual(actions(scene).map((a) => a.UId), [String(lamp.data.UId), String(blind.data.UId)]);

  const cd = JSON.parse(scene.data.getParamVal('customData'));
  assert.deepEqual(JSON.parse(cd.actions), actions(scene), 'the server reads the actions');
});

test('an action whose component is gone stays listed as missing until it is removed', async () => {
  const p = await editorsPage();
  const lamp = p.add({ type: 'switch', name: 'Lamp' });
  const stored = [{ UId: '4242', UUID: 'gone', action: 1, value: 1 }, { UId: String(lamp.data.UId), UUID: lamp.data.UUID, action: 0, value: 0 },
    { note: 'no UId' }];
  const scene = p.add({ type: 'scenario', 'gui/actions': JSON.stringify(stored) });
  p.panels.component(scene);
  assert.deepEqual([...p.$('.zm-tk-action')].map((r) => r.classList.contains('zm-tk-action-missing')), [true, false]);
  assert.match(p.$('.zm-tk-action-missing').text(), /Missing component.*4242/);
  // an edit of another row keeps the missing one as it was
  p.change(p.$('.zm-tk-action[data-index="1"] .zm-tk-action-do'), '1');
  assert.deepEqual(actions(scene)[0], stored[0]);
  p.$('.zm-tk-action[data-index="0"] .zm-tk-action-remove').trigger('click');
  assert.deepEqual(actions(scene).map((a) => a.UId), [String(lamp.data.UId)]);
});

test('a drop-down\'s values: rows added, described, moved and removed, with its descriptions and one icon per value', async () => {
  const p = await editorsPage();
  const combo = p.add({ type: 'combo', name: 'Mode' });
  p.panels.component(combo);
  const state = () => ({
    values: plain(combo.data.getParamVal('values')),
    descriptions: plain(combo.data.getDescriptor().getArrayDescriptions()).map((d) => `${d.value}:${d.description}`),
    statuses: plain(combo.data.getParamVal('icons')).map((i) => i.status),
  });
  const first = state();
  assert.deepEqual(first.values, [{ value: '0', description: 'Description' }]);
  const icons = first.statuses.length;
  p.$('.zm-tk-rows-add').trigger('click');
  p.$('.zm-tk-rows-add').trigger('click');
  p.change(p.$('.zm-tk-rows-item[data-index="1"] [data-key="description"]'), 'Comfort');
  p.change(p.$('.zm-tk-rows-item[data-index="2"] [data-key="description"]'), 'Night');
  let s = state();
  assert.deepEqual(s.values.map((v) => v.value), ['0', '1', '2'], 'the next free value');
  assert.deepEqual(s.descriptions, ['0:Description', '1:Comfort', '2:Night']);
  assert.deepEqual(s.statuses, Array.from({ length: icons + 2 }, (_, i) => String(i)));

  p.$('.zm-tk-rows-item[data-index="0"] .zm-tk-rows-remove').trigger('click');
  p.$('.zm-tk-rows-item[data-index="1"] .zm-tk-rows-up').trigger('click');
  s = state();
  assert.deepEqual(s.descriptions, ['2:Night', '1:Comfort']);
  assert.deepEqual(s.statuses, Array.from({ length: icons + 1 }, (_, i) => String(i)), 'statuses renumbered');
  p.$('.zm-tk-rows-add').trigger('click');
  assert.equal(state().values[2].value, '0', 'a freed value is taken again');
  // the last value stays
  for (let i = 0; i < 4; i++) p.$('.zm-tk-rows-item[data-index="0"] .zm-tk-rows-remove').trigger('click');
  assert.equal(state().values.length, 1);
  assert.match(combo.data.getParamVal('customData'), /"uid":"combo"/);
});

test('the RGB light\'s colour sequence keeps colours and times, refusing what is not a number', async () => {
  const p = await editorsPage();
  const rgb = p.add({ type: 'rgb-light' });
  p.panels.component(rgb);
  const seq = () => JSON.parse(rgb.data.getParamVal('gui/sequence'));
  p.$('.zm-tk-rows-add').trigger('click');
  p.$('.zm-tk-rows-add').trigger('click');
  assert.deepEqual(seq(), [{ color: '#ff0000', time: 1000 }, { color: '#ff0000', time: 1000 }]);
  const cases = [
    { name: 'a colour', key: 'color', value: '#00FF80', want: '#00ff80' },
    { name: 'a time', key: 'time', value: '250', want: 250 },
    { name: 'a negative time', key: 'time', value: '-5', want: 0 },
    { name: 'no number', key: 'time', value: '', want: 0 },
  ];
  for (const c of cases) {
    p.change(p.$(`.zm-tk-rows-item[data-index="1"] [data-key="${c.key}"]`), c.value);
    assert.equal(seq()[1][c.key], c.want, c.name);
  }
  assert.match(JSON.parse(rgb.data.getParamVal('customData')).sequence, /#00ff80/);
});

test('the image\'s picture comes from the desktop\'s file dialog, with its size; a cancelled dialog changes nothing', async () => {
  const p = await editorsPage();
  const img = p.add({ type: 'image' });
  p.panels.component(img);
  const cases = [
    { name: 'a picture', answer: '../project/assets/img/backgrounds/hall.png,640,480', src: '../project/assets/img/backgrounds/hall.png', size: [640, 480] },
    { name: 'no size read', answer: '../project/assets/img/backgrounds/plan.svg,0,0', src: '../project/assets/img/backgrounds/plan.svg', size: [640, 480] },
    { name: 'cancelled', answer: '', src: '../project/assets/img/backgrounds/plan.svg', size: [640, 480] },
  ];
  for (const c of cases) {
    p.host.commands.dialog_select_image = () => c.answer;
    p.$('[zel-manager-action="pick_image"]').trigger('click');
    await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual([img.data.getParamVal('gui/src'), img.data.getParamVal('gui/width'), img.data.getParamVal('gui/height')], [c.src, ...c.size], c.name);
    assert.equal(p.$('[zel-manager-id="gui/src"]').val(), c.src, `${c.name}: shown`);
  }
  assert.equal(p.host.invoked('dialog_select_image').length, cases.length);
});
