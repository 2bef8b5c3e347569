'use strict';
// The map template's editor window in the page, over the real model, type runtime, surface and
// colour picker: the settings panels of the four kinds, the resize rules, the Shift hold, the
// picture picker and the drawing of turned shapes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { templatePage, plain } = require('./helpers');

// A 1 x 1 PNG, and one 4 x 2 the picker hands out.
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

let shared;
async function editorPage() {
  if (shared) return shared;
  const p = await templatePage({ scripts: ['js/widgets/DiagramSurface.js', 'components/maptemplate/components/MapTemplateEditor.js'] });
  p.w.eval(`
    window.__timers = [];
    window.__picks = [];
    window.__saved = [];
    window.__editor = new MapTemplateEditor({
      model: function () { return window.zelManager; }, translate: function (t) { return _D(t); },
      palette: function () { return [{ type: 'switch', label: 'Switch' }, { type: 'info', label: 'Info' }, { type: 'textentry', label: 'Text entry' }]; },
      storage: window.localStorage, confirm: function () { return Promise.resolve(true); },
      save: function (c, layout) { window.__saved.push(layout); MapTemplatePanel.saveMapTemplate(c, layout); },
      pickImage: function () { return Promise.resolve(window.__picks.shift() || null); },
      setTimeout: function (fn, ms) { window.__timers.push({ fn: fn, ms: ms }); return window.__timers.length; },
      clearTimeout: function (id) { if (window.__timers[id - 1]) window.__timers[id - 1].cleared = true; }
    });`);
  shared = p;
  return p;
}

// An open editor over a template holding a container and the given shapes.
async function open(shapes) {
  const p = await editorPage();
  const ed = p.w.__editor;
  if (ed.isOpen()) ed.close(true);
  const t = p.add('maptemplate', 'Plan').data;
  t.setParamVal('gui/width', 300);
  t.setParamVal('gui/height', 200);
  const L = p.w.MapTemplateLayout;
  const all = [L.create({ type: 'container', shape_data: { id: 1, name: 'Main Container', x: 10, y: 10, custom: { locked: true, removable: false } } })]
    .concat(shapes.map((s, i) => L.create({ type: s.type, shape_data: Object.assign({ id: i + 2, x: 40, y: 40 }, s) })));
  t.setParamVal('gui/templateData', p.w.JSON.parse(JSON.stringify({ uuid: t.UUID, components: all })));
  ed.open(t);
  return { p, ed, t, $: p.w.jQuery };
}

const panelOf = (ed, id) => { ed.settingsPanel({ id, point: { x: 50, y: 50 } }); return ed.$panel; };
const labels = ($p) => [...$p[0].querySelectorAll('.zm-mte-set')].map((l) => l.querySelector('span').textContent || l.querySelector('button').textContent);
const shape = (ed, id) => plain(ed.byId(id));

test('settings panels list the entries of their kind, in order', async () => {
  const cases = [
    { name: 'container', id: 1, shapes: [], want: ['Locked:', 'Background:', 'Border color:', 'Change image'] },
    { name: 'image', id: 2, shapes: [{ type: 'image' }], want: ['Change image', 'Width:', 'Height:', 'Component name:', 'List order:'] },
    { name: 'label', id: 2, shapes: [{ type: 'label', name: 'Hall' }], want: ['Label text:', 'Font size:', 'Text color:', 'List order:'] },
    { name: 'switch: circle options and view modes', id: 2, shapes: [{ type: 'switch' }],
      want: ['Component name:', 'Disable circle icon:', 'Color to circle icon:', 'Viewmode:', 'Blink when active:', 'List order:'] },
    { name: 'info: no circle options, a text colour, font size and alignment', id: 2, shapes: [{ type: 'info' }],
      want: ['Component name:', 'Viewmode:', 'Text color:', 'Font size:', 'Text align:', 'Blink when active:', 'List order:'] },
    { name: 'text entry: no view modes', id: 2, shapes: [{ type: 'textentry' }],
      want: ['Component name:', 'Font size:', 'Text align:', 'Blink when active:', 'List order:'] },
    { name: 'a type without view modes', id: 2, shapes: [{ type: 'goto' }],
      want: ['Component name:', 'Disable circle icon:', 'Color to circle icon:', 'Blink when active:', 'List order:'] },
  ];
  for (const c of cases) {
    const { ed } = await open(c.shapes);
    assert.deepEqual(labels(panelOf(ed, c.id)), c.want, c.name);
    ed.closePanel();
  }
});

test('colours: any colour text is stored as rgba; an opaque border is solid, a translucent one dashed', async () => {
  const { p, ed, $ } = await open([{ type: 'label', name: 'Hall' }]);
  const cases = [
    { key: 'bg_color', id: 1, typed: '#abc', want: { bg_color: 'rgba(170,187,204,1)' } },
    { key: 'bg_color', id: 1, typed: '#11223380', want: { bg_color: 'rgba(17,34,51,0.5)' } },
    { key: 'dash_color', id: 1, typed: 'rgb(10, 20, 30)', want: { dash_color: 'rgba(10,20,30,1)', dash_type: 'solid' } },
    { key: 'dash_color', id: 1, typed: 'rgba(300, 0, 0, 0.25)', want: { dash_color: 'rgba(255,0,0,0.25)', dash_type: 'longDashDot' } },
    { key: 'font_color', id: 2, typed: 'rgba(1,2,3,0.7)', want: { font_color: 'rgba(1,2,3,0.7)' } },
    { key: 'font_color', id: 2, typed: 'not a colour', want: { font_color: 'rgba(1,2,3,0.7)' } },
  ];
  for (const c of cases) {
    const $p = panelOf(ed, c.id);
    $p.find(`[data-key="${c.key}"]`).val(c.typed).trigger('change');
    const custom = shape(ed, c.id).custom;
    for (const [k, v] of Object.entries(c.want)) assert.equal(custom[k], v, `${c.typed} -> ${k}`);
    ed.closePanel();
  }
  // the picker itself writes through the same path; moving onto it keeps the panel open
  const $p = panelOf(ed, 1);
  const $in = $p.find('[data-key="bg_color"]');
  const picker = $in.spectrum('container')[0];
  $p[0].dispatchEvent(new p.w.MouseEvent('mouseout', { bubbles: true, relatedTarget: picker }));
  assert.ok(ed.$panel, 'the panel stays while the pointer is on its picker');
  $in.spectrum('set', 'rgba(0, 128, 0, 0.4)');
  $($in.spectrum('container')).find('.sp-choose').trigger('click');
  assert.equal(shape(ed, 1).custom.bg_color, 'rgba(0,128,0,0.4)');
  ed.closePanel();
  assert.equal(p.w.document.querySelectorAll('.zm-mte-picker').length, 0, 'closing the panel removes its pickers');
  panelOf(ed, 1)[0].dispatchEvent(new p.w.MouseEvent('mouseout', { bubbles: true, relatedTarget: p.w.document.body }));
  assert.equal(ed.$panel, null, 'leaving the panel closes it');
});

test('circle options grow or shrink the shape by a pixel; view mode 2 keeps the size and drops the circle', async () => {
  const { ed } = await open([{ type: 'pulse', width: 100, height: 80 }]);
  const steps = [
    ['disable the circle', ($p) => $p.find('[data-key="circle_icon"]').prop('checked', true).trigger('change'), { width: 101, height: 81, circle_icon: true }],
    ['enable it again', ($p) => $p.find('[data-key="circle_icon"]').prop('checked', false).trigger('change'), { width: 100, height: 80, circle_icon: false }],
    ['colour the icon, not the circle', ($p) => $p.find('[data-key="circle_icon_background"]').prop('checked', false).trigger('change'),
      { width: 99, height: 79, circle_icon_background: false }],
    ['blink when active', ($p) => $p.find('[data-key="blink"]').prop('checked', true).trigger('change'),
      { blinkIconComponent: 'itself', blinkIconComponentValue: '1' }],
    ['blink never', ($p) => $p.find('[data-key="blink"]').prop('checked', false).trigger('change'), { blinkIconComponent: 'never' }],
    ['only text', ($p) => $p.find('[data-key="viewmode"]').val('2').trigger('change'),
      { viewmode: 2, circle_icon: true, onlytext_mode: { width: 99, height: 79, factor: 0.33 }, width: 99, height: 79 }],
    ['back to classic: the kept size', ($p) => $p.find('[data-key="viewmode"]').val('0').trigger('change'), { viewmode: 0, width: 99, height: 79 }],
  ];
  for (const [name, act, want] of steps) {
    act(panelOf(ed, 2));
    const s = shape(ed, 2);
    for (const [k, v] of Object.entries(want)) assert.deepEqual(k in s ? s[k] : s.custom[k], v, `${name}: ${k}`);
    ed.closePanel();
  }
});

test('"Change image": a PNG picture keeps the image\'s height; a picture that is no PNG address or a cancel changes nothing', async () => {
  const { p, ed } = await open([{ type: 'image', width: 170, height: 170 }]);
  const cases = [
    { name: 'cancelled', pick: null, path: './assets/icons/halvec/svg/image.svg', width: 170 },
    { name: 'not a PNG address', pick: { data: 'data:image/svg+xml;base64,PHN2Zz4=', width: 10, height: 10 }, path: './assets/icons/halvec/svg/image.svg', width: 170 },
    { name: 'a file path', pick: { data: '../../etc/passwd', width: 10, height: 10 }, path: './assets/icons/halvec/svg/image.svg', width: 170 },
    { name: 'a 4 x 2 picture', pick: { data: PNG, width: 4, height: 2 }, path: PNG, width: 340 },
  ];
  for (const c of cases) {
    p.w.__picks.push(c.pick);
    panelOf(ed, 2);
    await ed.changeImage(ed.byId(2));
    const s = shape(ed, 2);
    assert.equal(s.image.path, c.path, c.name);
    assert.equal(s.height, 170, c.name);
    assert.equal(s.width, c.width, c.name);
    ed.closePanel();
  }
  assert.equal(shape(ed, 2).image.width, 4);
  const href = ed.$surface[0].querySelector('.dg-shape[data-id="2"] image').getAttribute('href');
  assert.equal(href, PNG, 'the picture is drawn');
  // the container takes a picture as its background
  p.w.__picks.push({ data: PNG, width: 4, height: 2 });
  await ed.changeImage(ed.byId(1));
  assert.equal(shape(ed, 1).width, 300, 'the container keeps its size');
  assert.equal(ed.$surface[0].querySelector('.dg-shape[data-id="1"] image').getAttribute('href'), PNG);
});

// Drags the south-east handle of a shape by (dx, dy) through the surface.
function dragHandle(p, ed, id, dx, dy) {
  const w = p.w, s = ed.surface.shape(id);
  const at = { x: (s.x + s.width) * ed.zoom, y: (s.y + s.height) * ed.zoom };
  ed.select([id]);
  const ev = (type, x, y, target) => target.dispatchEvent(new w.MouseEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y }));
  ev('mousedown', at.x, at.y, ed.surface.svg);
  ev('mousemove', at.x + dx / 2, at.y + dy / 2, w.document);
  ev('mousemove', at.x + dx, at.y + dy, w.document);
  ev('mouseup', at.x + dx, at.y + dy, w.document);
}

test('resizing: the stored size is the drawn size less 1; labels and text boxes follow their font size; view mode 2 keeps the size in its own record', async () => {
  const { p, ed } = await open([
    { type: 'switch', width: 100, height: 50 },
    { type: 'label', name: 'Hall' },
    { type: 'textentry', name: 'Code' },
    { type: 'info', name: 'Temp', custom: { viewmode: 2, onlytext_mode: { width: 100, height: 100, factor: 0.33 } } },
  ]);
  const drawn = (id) => { const s = ed.surface.shape(id); return [s.width, s.height]; };
  assert.deepEqual(drawn(2), [101, 51], 'a shape is drawn a pixel larger than stored');
  dragHandle(p, ed, 2, 20, 10);
  assert.deepEqual([shape(ed, 2).width, shape(ed, 2).height], [120, 60], 'drawn 121 x 61, stored 120 x 60');
  assert.deepEqual(drawn(2), [121, 61], 'nothing jumps when the pointer lets go');

  dragHandle(p, ed, 3, 0, 10);
  assert.equal(shape(ed, 3).custom.font_size, 30, 'a label\'s font size becomes its height');
  assert.equal(shape(ed, 3).height, 30);
  assert.equal(shape(ed, 3).width, Math.round(0.483403 * (30 - 0.465776) * 4 * 100) / 100);

  const box = shape(ed, 4);
  assert.deepEqual([box.width, box.height], [Math.round((0.483403 * (20 - 0.465776) * 4 + 30) * 100) / 100, 30], 'a text box: text rule + 30, font size + 10');
  // a text box with the proportion kept: the font size becomes the height less 12
  ed.byId(4).custom.keep_proportion = true;
  ed.render();
  dragHandle(p, ed, 4, 0, 19);
  assert.equal(shape(ed, 4).custom.font_size, 38);
  assert.equal(shape(ed, 4).height, 48);

  assert.deepEqual(drawn(5), [Math.round((0.483403 * (33 * 0.85 - 0.465776) * 4 + 18) * 100) / 100, 33], 'view mode 2: 0.33 of the kept height');
  dragHandle(p, ed, 5, 0, 10);
  assert.deepEqual(shape(ed, 5).custom.onlytext_mode, { width: 130.3, height: 130.3, factor: 0.33, edited: true });
  assert.deepEqual([shape(ed, 5).width, shape(ed, 5).height], [130.3, 130.3]);
  assert.equal(ed.history.length, 4, 'each resize is one step');
});

test('Shift keeps the proportion only once held for 100 ms, until it is let go', async () => {
  const { p, ed } = await open([{ type: 'switch', width: 99, height: 49 }]);
  const key = (type) => p.w.document.dispatchEvent(new p.w.KeyboardEvent(type, { key: 'Shift', shiftKey: type === 'keydown', bubbles: true }));
  const ratio = () => { const s = ed.surface.shape(2); return Math.round(s.width / s.height * 100) / 100; };
  p.w.__timers.length = 0;
  key('keydown');
  key('keydown'); // the key repeats: one timer
  assert.equal(p.w.__timers.length, 1);
  assert.equal(p.w.__timers[0].ms, 100);
  dragHandle(p, ed, 2, 0, 50);
  assert.notEqual(ratio(), 2, 'a press shorter than the hold resizes freely');
  ed.restore(ed.history, ed.future);
  p.w.__timers[0].fn();
  dragHandle(p, ed, 2, 0, 50);
  assert.equal(ratio(), 2, 'held: the width follows the height');
  key('keyup');
  ed.restore(ed.history, ed.future);
  dragHandle(p, ed, 2, 0, 50);
  assert.notEqual(ratio(), 2, 'let go: free again');
  key('keydown');
  key('keyup');
  assert.equal(p.w.__timers[1].cleared, true, 'a short press leaves no timer running');
});

test('a drag with Shift held pans over the background and the container; over a free shape it moves the shape', async () => {
  const { p, ed } = await open([{ type: 'switch', x: 60, y: 60, width: 50, height: 50 }]);
  const w = p.w, host = ed.$surface[0];
  const ev = (type, x, y, shift, target) => target.dispatchEvent(new w.MouseEvent(type, { bubbles: true, cancelable: true, button: 0, clientX: x, clientY: y, shiftKey: shift }));
  const drag = (from, to, shift) => {
    ev('mousedown', from.x, from.y, shift, ed.surface.svg);
    ev('mousemove', (from.x + to.x) / 2, (from.y + to.y) / 2, shift, w.document);
    ev('mousemove', to.x, to.y, shift, w.document);
    ev('mouseup', to.x, to.y, shift, w.document);
  };
  const steps = ed.history.length;
  const cases = [
    { name: 'the background', from: { x: 400, y: 300 } },
    { name: 'the locked container', from: { x: 20, y: 20 } }
  ];
  for (const c of cases) {
    ed.select([]);
    host.scrollLeft = 100;
    host.scrollTop = 80;
    drag(c.from, { x: c.from.x - 30, y: c.from.y - 20 }, true);
    assert.deepEqual([host.scrollLeft, host.scrollTop], [130, 100], c.name + ': the view follows the pointer');
    assert.deepEqual(plain(ed.selected), [], c.name + ': no marquee selection');
    assert.equal(ed.surface.marqueeBox, undefined, c.name);
  }
  assert.equal(ed.history.length, steps, 'panning records no step');
  assert.deepEqual([shape(ed, 2).x, shape(ed, 2).y], [60, 60]);
  // without Shift the same drag over the background draws a marquee
  host.scrollLeft = 0;
  host.scrollTop = 0;
  drag({ x: 50, y: 50 }, { x: 130, y: 130 }, false);
  assert.deepEqual(plain(ed.selected), [2], 'the marquee picked the switch');
  assert.deepEqual([host.scrollLeft, host.scrollTop], [0, 0]);
  // Shift over a free shape still drags it
  const b = ed.surface.shape(2);
  drag({ x: b.x + 10, y: b.y + 10 }, { x: b.x + 30, y: b.y + 10 }, true);
  assert.equal(shape(ed, 2).x, 80, 'Shift over a free shape moves it');
  assert.equal(ed.history.length, steps + 1);
});

test('Ctrl+C and two Ctrl+V: both copies share the spot half a size down and right, the container is not copied', async () => {
  const { p, ed } = await open([{ type: 'switch', x: 40, y: 60, width: 100, height: 50 }]);
  const key = (k) => ed.$surface[0].dispatchEvent(new p.w.KeyboardEvent('keydown', { key: k, ctrlKey: true, bubbles: true, cancelable: true }));
  ed.select([1, 2]);
  key('c');
  const steps = ed.history.length;
  key('v');
  const first = plain(ed.selected);
  key('v');
  const second = plain(ed.selected);
  const made = plain(ed.shapes.slice(2).map((s) => [s.id, s.type, s.x, s.y, s.width, s.height]));
  assert.deepEqual(made, [[3, 'switch', 90, 85, 100, 50], [4, 'switch', 90, 85, 100, 50]], 'one spot for both pastes; no container');
  assert.deepEqual([first, second], [[3], [4]], 'each paste selects its copies');
  assert.equal(ed.history.length, steps + 2, 'one step per paste');
});

test('a turned shape is drawn turned about its centre; closing saves the layout with the settings', async () => {
  const { p, ed, t } = await open([{ type: 'switch', width: 100, height: 60, custom: { rotation: 30 } }]);
  const g = ed.$surface[0].querySelector('.dg-shape[data-id="2"] > g');
  assert.equal(g.getAttribute('transform'), 'rotate(30 50.5 30.5)');
  panelOf(ed, 2).find('[data-key="circle_icon"]').prop('checked', true).trigger('change');
  ed.closePanel();
  ed.close();
  const saved = plain(t.getParamVal('gui/templateData')).components.find((s) => s.id === 2);
  assert.equal(saved.custom.circle_icon, true);
  assert.deepEqual([saved.width, saved.height], [101, 61]);
  assert.equal(p.w.__saved.length > 0, true);
});
