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

// Row i is child i + 1 of a whole list: a windowed list's spacers and parity element keep that.
const parityKept = (list) => {
  const kids = [...list.children];
  return [...list.querySelectorAll('[data-index]')].every((r) => (kids.indexOf(r) + 1) % 2 === (Number(r.dataset.index) + 1) % 2);
};

test('long row editors: up to 40 rows built whole, longer ones near the view with parity kept; edits and Add reach the right item', async () => {
  const p = await editorsPage();
  const cases = [
    { name: '40 values', count: 40, whole: true },
    { name: '41 values', count: 41, whole: false },
    { name: '300 values', count: 300, whole: false },
  ];
  for (const c of cases) {
    const combo = p.add({ type: 'combo', name: c.name });
    combo.data.setParamVal('values', Array.from({ length: c.count }, (_, i) => ({ value: String(i), description: `D${i}` })));
    p.panels.component(combo);
    const list = p.$('.zm-tk-rows')[0];
    const built = () => [...list.querySelectorAll('.zm-tk-rows-item')].map((r) => Number(r.dataset.index));
    if (c.whole) assert.deepEqual(built(), Array.from({ length: c.count }, (_, i) => i), `${c.name}: every row`);
    else {
      assert.ok(built().length < c.count && built()[0] === 0, `${c.name}: only the rows near the view (${built().length})`);
      assert.ok(list.querySelector('.zm-vrows-spacer'), `${c.name}: a spacer stands for the rest`);
    }
    assert.ok(parityKept(list), `${c.name}: parity`);
    p.change(p.$('.zm-tk-rows-item[data-index="3"] [data-key="description"]'), 'Third');
    assert.equal(combo.data.getParamVal('values')[3].description, 'Third', `${c.name}: an edit reaches its item`);
    p.$('.zm-tk-rows-add').trigger('click');
    const values = combo.data.getParamVal('values');
    assert.equal(values.length, c.count + 1);
    assert.equal(values[c.count].value, String(c.count), `${c.name}: Add takes the next value`);
    // (where the new row is scrolled to needs a layout: the end-to-end test sees it)
    assert.equal(p.w.VirtualRows.range(list).count, c.count + 1, `${c.name}: the list has the new row`);
    assert.ok(parityKept(list), `${c.name}: parity after Add`);
    assert.equal(combo.data.getDescriptor().getArrayDescriptions().length, c.count + 1, `${c.name}: descriptions follow`);
  }
});

test('a scenario of many steps builds only the steps near the view; the first step added replaces "No actions"', async () => {
  const p = await editorsPage();
  const lamp = p.add({ type: 'switch', name: 'Lamp' });
  const scene = p.add({ type: 'scenario', name: 'Long' });
  p.panels.component(scene);
  assert.match(p.$('.zm-tk-actions').text(), /No actions/);
  p.$('.zm-tk-action-pick').val(String(lamp.data.UId));
  p.$('.zm-tk-action-add').trigger('click');
  assert.doesNotMatch(p.$('.zm-tk-actions').text(), /No actions/);
  const step = actions(scene)[0];
  scene.data.setParamVal('gui/actions', JSON.stringify(Array.from({ length: 120 }, () => step)));
  p.panels.component(lamp);
  p.panels.component(scene);
  const list = p.$('.zm-tk-actions')[0];
  const built = [...list.querySelectorAll('.zm-tk-action')].map((r) => Number(r.dataset.index));
  assert.ok(built.length < 120 && built[0] === 0, `built ${built.length}`);
  assert.ok(parityKept(list));
  p.change(p.$('.zm-tk-action[data-index="5"] .zm-tk-action-do'), '1');
  assert.deepEqual(actions(scene).map((a) => a.action).filter((a) => a === 1).length, 1, 'one step changed');
  assert.equal(actions(scene)[5].action, 1);
  p.$('.zm-tk-action-pick').val(String(lamp.data.UId));
  p.$('.zm-tk-action-add').trigger('click');
  assert.equal(actions(scene).length, 121);
  assert.equal(p.w.VirtualRows.range(list).count, 121, 'the list has the new step');
});
