'use strict';
// Map template components in the real model and type runtime: links between templates, bindings,
// snapping, list order, grouping, pictures, the panel's rows and the app-UI record.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { templatePage, plain } = require('./helpers');
const { DIST } = require('../harness');

const PEMU = fs.readFileSync(path.join(DIST, 'info/pemu.json'), 'utf8');

let shared;
async function pageOnce() {
  if (!shared) shared = await templatePage();
  return shared;
}

// A layout of a container, a label and a switch shape.
function layout(uuid, extra = {}) {
  return {
    uuid,
    components: [
      { type: 'container', name: 'Main Container', id: 1, x: 100, y: 50, width: 300, height: 200, component_id: null, custom: { locked: true, removable: false, list_order: 0 } },
      { type: 'label', name: extra.label || 'Kitchen', id: 2, x: 130, y: 60, width: 90, height: 20, component_id: null, custom: { font_size: 20, is_label: true } },
      { type: 'switch', name: 'switch 0', id: 3, x: extra.x || 200, y: 100, width: 128, height: 128, component_id: extra.bound || null,
        image: { path: './assets/icons/halvec/svg/components/switch.svg', width: 128, height: 128 }, custom: { component_type: 'switch' } },
    ],
  };
}

const shapeOf = (c, id) => plain(c.getParamVal('gui/templateData')).components.find((s) => s.id === id);

test('templates linked to another keep their own bindings and label texts when it changes', async () => {
  const p = await pageOnce();
  const L = p.w.MapTemplateLayout;
  const lamp = p.add('switch', 'Lamp'), fan = p.add('switch', 'Fan');
  const a = p.add('maptemplate', 'A').data, b = p.add('maptemplate', 'B').data, c = p.add('maptemplate', 'C').data;
  a.setParamVal('gui/templateData', p.w.JSON.parse(JSON.stringify(layout(a.UUID))));
  b.setParamVal('gui/templateData', p.w.JSON.parse(JSON.stringify(layout(b.UUID, { label: 'Cucina', bound: String(lamp.data.UId) }))));
  c.setParamVal('gui/templateData', p.w.JSON.parse(JSON.stringify(layout(c.UUID, { bound: String(fan.data.UId) }))));
  b.setParamVal('gui/linkedTemplate', a.UUID);
  c.setParamVal('gui/linkedTemplate', a.UUID);
  const edited = layout(a.UUID, { x: 260 });
  edited.components.push({ type: 'label', name: 'New', id: 4, x: 10, y: 10, width: 40, height: 20, component_id: null, custom: { is_label: true } });
  L.updateMapJson(p.model, a, p.w.JSON.parse(JSON.stringify(edited)), 'preserve');
  for (const [t, label, bound] of [[b, 'Cucina', lamp], [c, 'Kitchen', fan]]) {
    const td = plain(t.getParamVal('gui/templateData'));
    assert.equal(td.uuid, t.UUID, 'a linked template keeps its own layout id');
    assert.equal(td.components.length, 4, 'the new label arrives');
    assert.equal(shapeOf(t, 3).x, 260, 'the moved shape moves');
    assert.equal(shapeOf(t, 3).component_id, String(bound.data.UId), 'the binding follows the shape id');
    assert.equal(shapeOf(t, 2).name, label, 'the label text is its own');
    assert.equal(shapeOf(t, 2).x, 130);
    assert.match(t.getParamVal('customData'), /"linkedTemplate":/);
    assert.doesNotMatch(t.getParamVal('customData'), /templateData/);
  }
  assert.equal(shapeOf(a, 3).component_id, null);
});

test('the link walk ends at the start, at a template already reached and at a missing one', async () => {
  const p = await pageOnce();
  const L = p.w.MapTemplateLayout;
  const t = (name) => { const c = p.add('maptemplate', name).data; c.setParamVal('gui/templateData', p.w.JSON.parse(JSON.stringify(layout(c.UUID)))); return c; };
  const cases = [
    { name: 'A -> B -> A', make: () => { const a = t('A1'), b = t('B1'); a.setParamVal('gui/linkedTemplate', b.UUID); b.setParamVal('gui/linkedTemplate', a.UUID); return { a, reached: [b] }; } },
    { name: 'A -> B -> C -> B', make: () => {
      const a = t('A2'), b = t('B2'), c = t('C2');
      a.setParamVal('gui/linkedTemplate', b.UUID); b.setParamVal('gui/linkedTemplate', c.UUID); c.setParamVal('gui/linkedTemplate', b.UUID);
      return { a, reached: [b, c] };
    } },
    { name: 'A -> B -> gone', make: () => {
      const a = t('A3'), b = t('B3');
      a.setParamVal('gui/linkedTemplate', b.UUID); b.setParamVal('gui/linkedTemplate', 'no-such-uuid'); b.setParamVal('gui/templatelinkedto', '999');
      return { a, reached: [b], cleared: b };
    } },
  ];
  for (const k of cases) {
    const { a, reached, cleared } = k.make();
    L.updateMapJson(p.model, a, p.w.JSON.parse(JSON.stringify(layout(a.UUID, { x: 333 }))), 'preserve');
    for (const r of reached) assert.equal(shapeOf(r, 3).x, 333, `${k.name}: ${r.getParamVal('name')} follows`);
    if (cleared) {
      assert.equal(cleared.getParamVal('gui/linkedTemplate'), null, `${k.name}: the dead link is cleared`);
      assert.equal(cleared.getParamVal('gui/templatelinkedto'), 'None');
    }
  }
});

test('override clears every binding; preserve keeps them by shape id, never by position', async () => {
  const p = await pageOnce();
  const L = p.w.MapTemplateLayout;
  const saved = layout('S', { bound: '77' });
  const next = layout('S');
  next.components.reverse();
  const kept = plain(L.preserveLinks(L.parse(JSON.stringify(saved)), L.parse(JSON.stringify(next))));
  assert.deepEqual(kept.map((s) => [s.id, s.component_id]), [[3, '77'], [2, null], [1, null]]);
  const t = p.add('maptemplate', 'Over').data;
  t.setParamVal('gui/templateData', p.w.JSON.parse(JSON.stringify(saved)));
  L.updateMapJson(p.model, t, p.w.JSON.parse(JSON.stringify(saved)), 'override');
  assert.equal(shapeOf(t, 3).component_id, null);
  assert.equal(plain(t.getParamVal('gui/templateData')).uuid, 'S', 'the layout keeps its own id');
  const ids = L.parse({ components: [{ id: 4 }, { type: 'label' }, {}] }).components.map((s) => s.id);
  assert.deepEqual(plain(ids), [4, 5, 6], 'missing ids are numbered above the highest');
  assert.equal(L.parse('not json'), null);
  assert.equal(L.parse(''), null);
});

test('grid snapping carries a drift', async () => {
  const p = await pageOnce();
  const cases = [
    { grid: 20, moves: [[9, 0], [8, 20]] },
    { grid: 20, moves: [[31, 40], [29, 20]] },
    { grid: 20, moves: [[40, 40], [40, 40]] },
    { grid: 0, moves: [[13.5, 13.5]] },
    { grid: 10, moves: [[-4, 0], [-4, -10]] },
  ];
  for (const c of cases) {
    const s = new p.w.MapTemplateLayout.Snapper(c.grid);
    assert.deepEqual(c.moves.map(([at]) => s.snap(at)), c.moves.map(([, want]) => want), `grid ${c.grid}: ${JSON.stringify(c.moves)}`);
  }
});

test('list order moves the holders down the chain; grouping follows the three rules', async () => {
  const p = await pageOnce();
  const L = p.w.MapTemplateLayout;
  const shapes = (orders, groups = []) => p.w.JSON.parse(JSON.stringify([{ type: 'container', id: 1, custom: { list_order: 0 } }]
    .concat(orders.map((o, i) => ({ type: 'label', id: i + 2, custom: { list_order: o, group: groups[i] || 0 } })))));
  const s = shapes([1, 2, 3, 2]);
  L.setListOrder(s, s[1], 2);
  assert.deepEqual(plain(s.map((x) => x.custom.list_order)), [0, 2, 3, 4, 2], 'the first holder of 2 moves to 3, the holder of 3 to 4');
  const z = shapes([1, 1]);
  L.setListOrder(z, z[1], 0);
  assert.equal(z[0].custom.list_order, 0, 'the container never moves');
  const cases = [
    { groups: [0, 0, 5], pick: [0, 1], want: [6, 6, 5] },
    { groups: [3, 3, 0], pick: [0, 1], want: [0, 0, 0] },
    { groups: [0, 4, 2], pick: [0, 1, 2], want: [1, 1, 1] },
    { groups: [3, 4, 0], pick: [0, 1], want: [3, 3, 0] },
  ];
  for (const c of cases) {
    const list = shapes([1, 1, 1], c.groups);
    L.groupShapes(list, c.pick.map((i) => list[i + 1]));
    assert.deepEqual(plain(list.slice(1).map((x) => x.custom.group)), c.want, JSON.stringify(c));
  }
});

test('pictures are used only from safe addresses', async () => {
  const p = await pageOnce();
  const L = p.w.MapTemplateLayout;
  const cases = [
    ['data:image/png;base64,iVBORw0KGgo=', 'data'],
    ['./assets/icons/halvec/svg/image.svg', 'file'],
    ['../project/assets/img/templates/floor.png', 'file'],
    ['../project/assets/img/../../../etc/passwd', undefined],
    ['../project/assets/img/%2e%2e/x.png', undefined],
    ['../project/other/x.png', undefined],
    ['/etc/passwd', undefined],
    ['file:///etc/passwd', undefined],
    ['javascript:alert(1)', undefined],
    ['data:text/html;base64,PHNjcmlwdD4=', undefined],
    ['data:image/png;base64,"><script>', undefined],
    ['.\\assets\\x.png', undefined],
    ['./assets/a/./b.png', undefined],
    ['./assets/x.png?y', undefined],
    [undefined, undefined],
  ];
  for (const [path, kind] of cases) {
    const got = plain(L.safePicture(path));
    assert.equal(got ? Object.keys(got)[0] : undefined, kind, String(path));
  }
});

test('shapes are made with the defaults of their kind; a chart accepts energy charts', async () => {
  const p = await pageOnce();
  const L = p.w.MapTemplateLayout;
  const label = plain(L.create({ type: 'label', shape_data: { id: 3, name: 'Label 0' } }));
  assert.equal(label.height, 20);
  assert.equal(label.width, Math.round(0.483403 * (20 - 0.465776) * 7 * 100) / 100);
  assert.equal(label.custom.is_label, true);
  const sw = plain(L.create({ type: 'switch', shape_data: { id: 4, width: 0, height: -3 } }));
  assert.deepEqual([sw.width, sw.height], [128, 128], 'no zero or negative size');
  assert.deepEqual(sw.custom.viewmodelist.map((m) => m.id), [0, 1, 3]);
  assert.equal(sw.image.path, './assets/icons/halvec/svg/components/switch.svg');
  assert.deepEqual(plain(L.create({ type: 'image', shape_data: {} })).image, { path: './assets/icons/halvec/svg/image.svg', width: 170, height: 170 });
  assert.deepEqual(plain(L.create({ type: 'unknown-kind' })).custom.viewmodelist, []);
  assert.deepEqual(plain(L.acceptedTypes('chart')), ['chart', 'chart_energy']);
  assert.deepEqual(plain(L.acceptedTypes('switch')), ['switch']);
  const made = plain(L.addComponents([{ component_type: 'switch', component_name: 'Lamp' }, { component_type: 'switch', component_name: 'Lamp' },
    { component_type: 'info', component_name: 'Nobody' }], [{ name: 'Lamp', UId: 5 }, { name: 'Lamp', UId: 6 }],
  { x: 10, y: 20, width: 300, height: 200 }, (i) => i * 100, () => 0));
  assert.equal(made[0].name, 'Main Container');
  assert.deepEqual([made[0].custom.locked, made[0].custom.removable], [true, false]);
  assert.deepEqual(made.slice(1).map((s) => [s.component_id, s.x]), [['5', 10], ['6', 110], [null, 210]]);
  // the same two as the page functions scripts call
  const w = (await pageOnce()).w;
  assert.equal(plain(w.eval('create_map_component({ type: "label", shape_data: { id: 3, name: "Label 0" } })')).name, 'Label 0');
  assert.deepEqual(plain(w.eval('add_map_components([{ component_type: "switch", component_name: "Lamp" }], [{ name: "Lamp", UId: 7 }])')).map((s) => s.component_id),
    [null, '7']);
});

test('the app-UI record: nodes shifted by the container, bound components as their own nodes', async () => {
  const p = await pageOnce();
  const lamp = p.add('switch', 'Porch');
  const t = p.add('maptemplate', 'Plan').data;
  const l = layout(t.UUID, { bound: String(lamp.data.UId) });
  l.components.push({ type: 'switch', name: 'unbound', id: 5, x: 0, y: 0, width: 10, height: 10, component_id: '4242', custom: {} });
  l.components.push({ type: 'label', name: 'bad', id: 6, x: 'x', y: 0, width: 10, height: 10, custom: {} });
  l.components.push({ type: 'image', name: 'Photo', id: 7, x: 100, y: 50, width: 40, height: 40, image: { path: '../project/assets/img/../x.png', width: 40, height: 40 }, custom: { list_order: 3 } });
  t.setParamVal('gui/templateData', p.w.JSON.parse(JSON.stringify(l)));
  t.setParamVal('gui/width', 300);
  t.setParamVal('gui/height', 200);
  const records = {};
  p.model.walkComponents((n) => { records[String(n.data.UId)] = n.data.encodeJSON(); });
  const logs = [];
  p.w.__logs = logs;
  const conv = new p.w.UiToPemu(records, {}, { configuration: p.w.JSON.parse(PEMU), model: p.model, md5: (x) => p.w.md5(x),
    log: (level, text) => logs.push(level + ': ' + text) });
  const rec = plain(t.toPemu(conv, 'WID'));
  assert.equal(rec.widgetConfig.renderId, 'MapTemplateWidget');
  assert.equal(rec.widgetConfig.aspectRatio, 1.5);
  assert.deepEqual([rec.config.width, rec.config.height, rec.config.maxScale, rec.config.templateGrid], [300, 200, 1, true]);
  const byId = Object.fromEntries(rec.config.templateNodes.map((n) => [n.id, n]));
  assert.deepEqual([byId[1].x, byId[1].y], [100, 50], 'the container keeps its place');
  assert.deepEqual([byId[2].x, byId[2].y], [30, 10], 'a label at (130, 60) is at (30, 10)');
  assert.equal(byId[5], undefined, 'a shape bound to a missing component is left out');
  assert.equal(byId[6], undefined, 'a shape without numeric bounds is left out');
  assert.equal(byId[7].config.src, null, 'a picture outside the project gives no source');
  const wid = `${lamp.data.getParamVal('pemuComponentId')}`;
  assert.equal(byId[3].config.widgetId, `${t.getParamVal('pemuComponentId')}_3`);
  assert.equal(conv.widgets[byId[3].config.widgetId].origin, 'WID');
  assert.ok(wid);
  assert.deepEqual(rec.config.templateNodes.map((n) => n.z), [0, 1, 1, 3], 'sorted by list order');
  assert.deepEqual(rec.config.style, { borderColor: 'rgba(128,128,128,0)', borderWidth: 1, backgroundColor: 'rgba(255,255,255,0)', color: 'rgba(153,255,255,1)' });
  assert.equal(logs.filter((x) => /warn/.test(x)).length, 2, logs.join('\n'));
  t.setParamVal('gui/width', '');
  assert.equal(plain(t.toPemu(conv, 'WID')).widgetConfig.aspectRatio, 1, 'an empty size gives a ratio of 1');
});

test('a picture chosen in the editor is exported once as a PNG named by its digest', async () => {
  const p = await pageOnce();
  const t = p.add('maptemplate', 'Pictured').data;
  const data = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==';
  const l = layout(t.UUID);
  l.components.push({ type: 'image', name: 'Photo', id: 9, x: 110, y: 60, width: 40, height: 30, image: { path: data, width: 40, height: 30 }, custom: {} });
  t.setParamVal('gui/templateData', p.w.JSON.parse(JSON.stringify(l)));
  const writes = [];
  const conv = new p.w.UiToPemu({}, {}, { configuration: p.w.JSON.parse(PEMU), model: p.model, md5: (x) => p.w.md5(x), log: () => {} });
  const env = { digest: (x) => p.w.md5(x), write: (file, b64) => writes.push([file, b64]) };
  const rec = plain(p.w.MapTemplateLayout.toPemu(t, conv, 'W', env));
  const img = rec.config.templateNodes.find((n) => n.id === 9);
  const name = `img/templates/${p.w.md5(data)}.png`;
  assert.deepEqual(img.config, { src: name, placeholder: 'Photo', imageWidth: 40, imageHeight: 30 });
  assert.deepEqual(writes, [[`../project/assets/${name}`, 'iVBORw0KGgoAAAANSUhEUg==']]);
  assert.deepEqual(plain(conv.uiAssets[name]), { id: name, md5: name, type: 'image', config: { width: 40, height: 30 } });
});

test('the panel lists the shapes to bind, stores bindings and label texts, and follows "Opened by:"', async () => {
  const p = await pageOnce();
  const $ = p.w.jQuery;
  const lamp = p.add('switch', 'Hall lamp');
  const chart = p.add('chart', 'Power');
  const other = p.add('maptemplate', 'Other');
  const n = p.add('maptemplate', 'Panelled');
  const l = layout(n.data.UUID);
  l.components.push({ type: 'chart', name: 'chart 0', id: 4, x: 0, y: 0, width: 10, height: 10, component_id: null, custom: { list_order: 0 } });
  n.data.setParamVal('gui/templateData', p.w.JSON.parse(JSON.stringify(l)));
  p.panels.component(n);
  const $p = $('#componentproperties');
  const rows = $p.find('.zm-mt-row').not('.zm-mt-head').map((i, r) => $(r).find('.zm-mt-name').text()).get();
  assert.deepEqual(plain(rows), ['chart 0', 'Label', 'switch 0'], 'rows in ascending list order');
  const options = $p.find('.zm-mt-bind[data-shape=3] option').map((i, o) => $(o).text()).get();
  assert.ok(options.includes('Hall lamp'), options.join('|'));
  assert.equal(options[0], 'Select component');
  assert.ok(!options.includes('Power'));
  const chartOptions = $p.find('.zm-mt-bind[data-shape=4] option').map((i, o) => $(o).text()).get();
  assert.ok(chartOptions.includes('Power'));
  assert.match($p.find('.zm-mt-row[data-shape=4] .zm-mt-info').attr('title'), /Chart, Energy Chart/);
  $p.find('.zm-mt-bind[data-shape=3]').val(String(lamp.data.UId)).trigger('change');
  assert.equal(shapeOf(n.data, 3).component_id, String(lamp.data.UId));
  $p.find('.zm-mt-label').val('<b>Hall</b>').trigger('change');
  assert.equal(shapeOf(n.data, 2).name, '<b>Hall</b>');
  assert.equal($p.find('.zm-mt-row b').length, 0, 'texts never become markup');
  assert.equal($p.find('.zm-mt-edit').text(), 'Edit template');
  $p.find('.zm-mt-edit').trigger('click');
  assert.equal(p.w.__opened.pop(), n.data);
  $p.find('.zm-mt-opened').val(String(other.data.UId)).trigger('change');
  assert.equal(n.data.getParamVal('gui/showtemplate'), String(other.data.UId));
  assert.equal(other.data.getParamVal('viewmode'), 7, 'the template that opens it takes its trigger mode');
  $p.find('.zm-mt-opened').val('None').trigger('change');
  assert.equal(n.data.getParamVal('gui/showtemplate'), 'None');
  assert.equal(chart.data.getType(), 'chart');
});

test('linking takes the other template\'s size and layout; a size edit follows the link or clears a dead one', async () => {
  const p = await pageOnce();
  const $ = p.w.jQuery;
  const master = p.add('maptemplate', 'Master');
  master.data.setParamVal('gui/width', 640);
  master.data.setParamVal('gui/height', 480);
  master.data.setParamVal('gui/templateData', p.w.JSON.parse(JSON.stringify(layout(master.data.UUID))));
  const n = p.add('maptemplate', 'Follower');
  p.panels.component(n);
  const $p = $('#componentproperties');
  assert.equal($p.find('.zm-mt-bindings').css('display'), 'none', 'no list while the layout is empty');
  assert.ok(!$p.find('.zm-mt-link option').map((i, o) => o.value).get().includes(String(n.data.UId)), 'not linked with itself');
  $p.find('.zm-mt-link').val(String(master.data.UId)).trigger('change');
  assert.equal(n.data.getParamVal('gui/linkedTemplate'), master.data.UUID);
  assert.equal(n.data.getParamVal('gui/templatelinkedto_uuid'), master.data.UUID);
  assert.deepEqual([n.data.getParamVal('gui/width'), n.data.getParamVal('gui/height')], [640, 480]);
  assert.equal(plain(n.data.getParamVal('gui/templateData')).components.length, 3);
  assert.equal(plain(n.data.getParamVal('gui/templateData')).uuid, n.data.UUID);
  assert.equal($p.find('.zm-mt-edit').text(), 'Edit linked map template');
  $p.find('.zm-mt-edit').trigger('click');
  assert.equal(p.w.__opened.pop(), master.data, 'the editor opens the linked template');
  $p.find('input[zel-manager-id="gui/width"]').val('800').trigger('change');
  assert.equal(master.data.getParamVal('gui/width'), 800);
  p.app.removeComponent(master);
  $p.find('input[zel-manager-id="gui/height"]').val('500').trigger('change');
  assert.equal(n.data.getParamVal('gui/linkedTemplate'), null);
  assert.equal(n.data.getParamVal('gui/templatelinkedto'), 'None');
  assert.equal(n.data.getParamVal('gui/templatelinkedto_uuid'), undefined);
});
