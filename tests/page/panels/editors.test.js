'use strict';
// The parameter editors over the real model, presenter, widget suite and colour picker: values shown
// and written, drop-downs built lazily and searched by words, links to deleted components, hidden
// gateway sections, and outside text kept as text.
const test = require('node:test');
const assert = require('node:assert/strict');
const { panelsPage } = require('./helpers');

const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

function make(p, type, params = {}, parent) {
  const node = p.app.addComponent(Object.assign({ type }, params), parent || p.model.getComponentsRoot());
  assert.ok(node, type);
  return node;
}

// A page with a selected switch whose panel place is #place; the setters record their calls.
async function editorPage() {
  const p = await panelsPage();
  const target = make(p, 'switch', { name: 'Target' });
  p.model.setSelectComponent(target);
  p.w.eval(`document.body.insertAdjacentHTML('beforeend', '<div id="place"></div>');
    window.__calls = []; window.rec = function () { window.__calls.push(Array.prototype.slice.call(arguments)); };`);
  return Object.assign(p, { target, c: target.data, calls: () => p.w.__calls, $place: () => p.$('#place') });
}

// A drop-down's items as they stand (text of each item of its current view).
const view = (w) => plain(w.dataSource.view().map((i) => i.label));

test('search box above 10 items; the value a value drop-down ends up with', async () => {
  const p = await editorPage();
  for (const c of [{ n: 10, want: 'none' }, { n: 11, want: 'contains' }, { n: 0, want: 'none' }]) {
    assert.equal(p.w.dropDownSearchFilter(c.n), c.want, `${c.n} items`);
  }
  const cases = [
    { name: 'empty takes the first', values: ['a', 'b'], value: '', want: 'a' },
    { name: 'unset takes the first', values: ['a', 'b'], value: undefined, want: 'a' },
    { name: 'a listed value stays', values: ['a', 'b'], value: 'b', want: 'b' },
    { name: 'numbers compare as text', values: [1, 2], value: 2, want: '2' },
    { name: 'an unlisted value gives ""', values: ['a'], value: 'zz', want: '' },
    { name: 'no values', values: [], value: '', want: '' },
  ];
  for (const c of cases) assert.equal(p.w.kendoDropDownValue(c.values, c.value), c.want, c.name);
});

test('component drop-down: built on first opening, searched by every word, virtual above 200', async () => {
  const p = await editorPage();
  const floor = make(p, 'group', { name: 'Ground floor' });
  const kitchen = make(p, 'group', { name: 'Kitchen' }, floor);
  const light = make(p, 'info-color', { name: 'Light' }, kitchen);
  make(p, 'info-color', { name: 'Kitchen socket' }, kitchen);
  make(p, 'info-color', { name: 'Light' }, floor);
  make(p, 'sonos', { name: 'Not a colour info' }, kitchen);
  const attic = make(p, 'group', { name: 'Attic' });
  for (let i = 0; i < 8; i++) make(p, 'info-color', { name: 'Spot ' + i }, attic);
  const w = p.w.componentsDropDownSelector(p.w.rec, '#place', { uid: 'gui/target', type: 'info-color', label: 'Target' });
  assert.deepEqual(view(w), ['None'], 'only the shown item before opening');
  w.open();
  await new Promise((r) => setTimeout(r, 10));
  const all = ['None', 'Ground floor > Kitchen > Light', 'Ground floor > Kitchen > Kitchen socket', 'Ground floor > Light']
    .concat([0, 1, 2, 3, 4, 5, 6, 7].map((i) => 'Attic > Spot ' + i));
  assert.deepEqual(view(w), all);
  assert.equal(w.options.filter, 'contains', '12 items offer a search box');
  const cases = [
    { text: 'kitchen light', want: ['Ground floor > Kitchen > Light'] },
    { text: 'LIGHT (ground)', want: ['Ground floor > Kitchen > Light', 'Ground floor > Light'] },
    { text: 'küche', want: [] },
    { text: String(light.data.UId), want: ['Ground floor > Kitchen > Light'] },
    { text: 'spot 7 attic', want: ['Attic > Spot 7'] },
    { text: '', want: all },
  ];
  for (const c of cases) {
    w.search(c.text);
    assert.deepEqual(view(w), c.want, c.text);
  }
  assert.equal(w.options.virtual, false, 'a short list is not virtual');

  const big = make(p, 'group', { name: 'Big' });
  p.model.whileLoading(() => { for (let i = 0; i < 201; i++) make(p, 'info-color', { name: 'L' + i }, big); });
  const v = p.w.componentsDropDownSelector(p.w.rec, '#place', { uid: 'gui/other', type: 'info-color' });
  assert.equal(v.options.height, 260);
  assert.equal(v.options.virtual.itemHeight, 26);
  assert.equal(v.dataSource.pageSize(), 80);
  assert.equal(v.dataSource.total(), 1, 'still lazy');
  v.search('big l200');
  assert.deepEqual(view(v), ['Big > L200']);
});

test('component drop-down: stored links, deleted links, the twin and the setter', async () => {
  const p = await editorPage();
  const hall = make(p, 'group', { name: 'Hall <b>main</b>' });
  const lamp = make(p, 'info-color', { name: 'Lamp & "spot"' }, hall);
  const gone = make(p, 'info-color', { name: 'Gone' }, hall);
  const goneUid = String(gone.data.UId);
  p.app.removeComponent(gone);
  const cases = [
    { name: 'a stored link shows its path', stored: String(lamp.data.UId), twin: 'x', want: String(lamp.data.UId), wantTwin: lamp.data.UUID },
    { name: 'a deleted link shows None and empties the twin', stored: goneUid, twin: 'old-uuid', want: 'None', wantTwin: '' },
    { name: 'unset without default shows None and makes no twin', stored: undefined, want: 'None', wantTwin: undefined },
    { name: 'a default naming a component takes its twin', def: String(lamp.data.UId), want: String(lamp.data.UId), wantTwin: lamp.data.UUID },
  ];
  for (const [i, c] of cases.entries()) {
    const key = 'gui/link' + i;
    if (c.stored !== undefined) p.c.addParamVal(key, c.stored);
    if (c.twin !== undefined) p.c.addParamVal(key + '_uuid', c.twin);
    p.w.__calls = [];
    const d = { uid: key, type: 'info-color' };
    if (c.def !== undefined) d.default = c.def;
    const w = p.w.componentsDropDownSelector(p.w.rec, '#place', d, 'inst');
    assert.equal(w.value(), c.want, c.name);
    assert.equal(p.c.getParamVal(key + '_uuid'), c.wantTwin, `${c.name}: twin`);
    assert.equal(p.calls().length, 1, `${c.name}: the setter runs once after building`);
    const [field, comp, k, value, inst] = p.calls()[0];
    assert.ok(field.matches('select[zel-manager-id="' + key + '"][zel-manager-type="parameter"]'), c.name);
    assert.equal(comp, p.c);
    assert.deepEqual([k, value, inst], [key, c.want, 'inst'], c.name);
  }
  // a pick writes the twin, the tooltip and calls the setter; outside text stays text
  const w = p.w.componentsDropDownSelector(p.w.rec, '#place', { uid: 'gui/pick', type: 'info-color', label: 'Pick <i>one</i>' });
  w.open();
  await new Promise((r) => setTimeout(r, 10));
  w.value(String(lamp.data.UId));
  w.trigger('change');
  assert.equal(p.c.getParamVal('gui/pick_uuid'), lamp.data.UUID);
  assert.equal(w.wrapper.attr('title'), `${lamp.data.UId} - Hall <b>main</b> > Lamp & "spot"`);
  assert.deepEqual(plain(p.calls().at(-1).slice(2, 4)), ['gui/pick', String(lamp.data.UId)]);
  assert.equal(p.$place().find('b, i').length, 0, 'no markup from names or labels');
  assert.equal(p.$place().find('.zm-param-label').last().text().startsWith('Pick <i>one</i>'), true);
  assert.ok(w.ul.text().includes('Hall <b>main</b> > Lamp & "spot"'));
  // the arrow selects the linked component in the tree
  p.$place().find('.zm-param-goto').last().trigger('click');
  assert.equal(p.model.getSelectComponent(), lamp);
});

test('accepted types tooltip: fixed names, capitals, lines of about 35 characters, "all" without types', async () => {
  const p = await editorPage();
  const D = p.w.ComponentParameterDropDown;
  const env = p.w.__editorEnv;
  const lines = (types) => { const el = D.typesTip(env, types); return [el.querySelector('b').textContent, el.innerHTML.split('<br>').slice(1)]; };
  const cases = [
    { types: [], want: ['all'] },
    { types: ['combo', 'tuner'], want: ['Drop Down, Changeable Value'] },
    { types: ['info-color', 'info-text', 'thermostat', 'switch', 'lock'], want: ['Color Info, Text Info, Set Point, Switch, ', 'Lock'] },
  ];
  for (const c of cases) {
    const [title, rest] = lines(c.types);
    assert.equal(title, 'Accepted component types:');
    assert.deepEqual(rest, c.want, c.types.join());
  }
});

test('text, label, area, check box and button editors: defaults, formats, setters and what hides a field', async () => {
  const p = await editorPage();
  const w = p.w;
  // nothing is built when hidden, server-only while the server product is off, or with no component
  const skipped = [
    { name: 'hidden', d: { uid: 'gui/a', label: 'A', hidden: true, default: 'x' } },
    { name: 'server only', d: { uid: 'gui/b', label: 'B', zelOnly: true, default: 'x' } },
  ];
  for (const s of skipped) {
    assert.equal(w.paramInput('#place', s.d), undefined, s.name);
    assert.equal(p.c.getParamVal(s.d.uid), undefined, `${s.name}: no default written`);
  }
  w.__zelEnabled = true;
  assert.ok(w.paramInput('#place', { uid: 'gui/b', label: 'B', zelOnly: true }), 'server-only shows while enabled');

  const $in = w.paramInput('#place', { uid: 'gui/t', label: 'Title', default: 'Hall', format: (v) => `[${v}]` });
  assert.equal(p.c.getParamVal('gui/t'), 'Hall', 'default written');
  assert.equal($in.val(), '[Hall]');
  $in.val('Kitchen').trigger('input');
  assert.equal(p.c.getParamVal('gui/t'), 'Kitchen', 'the default setter writes the key');
  w.eval('window.setTextParam1 = function (f) { rec("setTextParam1", f.value); };');
  $in.val('Porch').trigger('input');
  assert.deepEqual(plain(p.calls().at(-1)), ['setTextParam1', 'Porch'], "the panel's own setter wins");
  const cb = [];
  const $cb = w.paramInput('#place', { uid: 'gui/u', CallBack: (c, f) => cb.push([c, f]) });
  $cb.val('x').trigger('change');
  assert.equal(cb.length, 1);
  assert.equal(cb[0][0], p.c);

  const $label = w.paramLabel('#place', { uid: 'gui/t', label: 'Shown' });
  assert.equal($label.find('p').text(), 'Kitchen');
  p.c.addParamVal('gui/html', '<img src=x onerror=alert(1)>');
  assert.equal(w.paramLabel('#place', { uid: 'gui/html' }).find('img').length, 0);

  const areaCalls = [];
  const $area = w.paramArea(null, '#place', { uid: 'gui/text', rows: 6, wrap: 'off', disabled: true, default: 'a\nb', CallBack: (c) => areaCalls.push(c) });
  assert.deepEqual([$area.val(), $area.attr('rows'), $area.attr('wrap'), $area.prop('readOnly'), areaCalls.length], ['a\nb', '6', 'off', true, 1]);

  const changed = [];
  const checks = [
    { stored: 'true', want: true }, { stored: true, want: true }, { stored: false, want: false }, { stored: undefined, want: false },
  ];
  for (const [i, c] of checks.entries()) {
    if (c.stored !== undefined) p.c.addParamVal('gui/f' + i, c.stored);
    const $box = w.paramCheckBox('#place', { uid: 'gui/f' + i, label: 'Flag', checkboxChangeCallBack: (comp) => changed.push(comp) });
    assert.equal($box.prop('checked'), c.want, String(c.stored));
  }
  const $box = p.$place().find('input[zel-manager-id="gui/f3"]');
  $box.prop('checked', true).trigger('change');
  assert.equal(p.c.getParamVal('gui/f3'), true);
  assert.equal(changed.length, 1);
  assert.equal($box.next('span').text(), 'Flag', 'the box, then its label');

  const clicks = [];
  const $btn = w.param_button('#place', { label: 'Scan' }, () => clicks.push(1));
  $btn.trigger('click');
  assert.deepEqual([$btn.text(), clicks.length], ['Scan', 1]);
});

test('a number box stores numbers, a secret is masked, a check box stored as text keeps text', async () => {
  const p = await editorPage();
  const w = p.w;
  const $n = w.paramInput('#place', { uid: 'gui/count', label: 'Count', number: true, min: 1, default: 2 });
  assert.deepEqual([$n.attr('type'), $n.attr('min'), $n.val(), p.c.getParamVal('gui/count')], ['number', '1', '2', 2]);
  const typed = [
    { text: '12', want: 12 },
    { text: '-0.5', want: -0.5 },
    { text: '', want: '' },
  ];
  for (const t of typed) {
    $n.val(t.text).trigger('input');
    assert.deepEqual(p.c.getParamVal('gui/count'), t.want, JSON.stringify(t.text));
  }
  const $s = w.paramInput('#place', { uid: 'gui/secret', label: 'Token', secret: true });
  $s.val('a b<c>').trigger('input');
  assert.deepEqual([$s.attr('type'), $s.attr('autocomplete'), p.c.getParamVal('gui/secret')], ['password', 'off', 'a b<c>']);
  assert.equal(w.paramInput('#place', { uid: 'gui/plain' }).attr('type'), 'text');
  const boxes = [
    { stored: 'false', checked: true, want: 'true' },
    { stored: 'true', checked: false, want: 'false' },
    { stored: false, checked: true, want: true },
    { stored: undefined, checked: true, want: true },
  ];
  for (const [i, b] of boxes.entries()) {
    if (b.stored !== undefined) p.c.addParamVal('gui/b' + i, b.stored);
    w.paramCheckBox('#place', { uid: 'gui/b' + i, label: 'Box' }).prop('checked', b.checked).trigger('change');
    assert.equal(p.c.getParamVal('gui/b' + i), b.want, String(b.stored));
  }
});

test('colour parameter: stored red-green-blue-alpha, picker alpha first, the setter gets the stored order', async () => {
  const p = await editorPage();
  const C = p.w.ComponentParameterColorSelector;
  const cases = [
    { stored: '#11223344', picker: '#44112233' },
    { stored: '#112233', picker: '#ff112233' },
    { stored: 'red', picker: 'red' },
  ];
  for (const c of cases) assert.equal(C.toPicker(c.stored), c.picker, c.stored);
  assert.equal(C.toStored('80ff0000'), 'ff000080');
  const $in = p.w.colorSelector(p.w.rec, '#place', { uid: 'gui/color', label: 'Colour' });
  assert.equal(p.c.getParamVal('gui/color'), '#FF0000', 'the default colour');
  assert.equal($in.spectrum('get').toHex8(), 'ffff0000');
  assert.equal($in.spectrum('option', 'localStorageKey'), 'spectrum.param.gui/color');
  $in.spectrum('set', 'rgba(0, 0, 255, 0.5)');
  $in.spectrum('option', 'change')($in.spectrum('get'));
  assert.equal(p.c.getParamVal('gui/color'), '800000ff');
  assert.deepEqual(plain(p.calls().at(-1).slice(1)), ['0000ff80', 'gui/color']);
});

test('value drop-downs: default or first value, the setter, and widgets of hidden gateway sections built when shown', async () => {
  const p = await editorPage();
  const d = { uid: 'gui/mode', options: ['Off', 'On', 'Auto'], values: ['0', '1', '2'] };
  const first = p.w.itemsDropDownSelector(p.w.rec, '#place', d);
  assert.equal(first.value(), '0');
  const withDefault = p.w.itemsDropDownSelector(p.w.rec, '#place', Object.assign({}, d, { uid: 'gui/mode2', default: '2' }));
  assert.equal(withDefault.value(), '2');
  withDefault.value('1');
  withDefault.trigger('change');
  assert.deepEqual(plain(p.calls().at(-1).slice(2)), ['gui/mode2', '1']);

  p.w.eval(`document.body.insertAdjacentHTML('beforeend',
    '<div class="protocols" zel-manager-protocol="knx" style="display:none"><div id="hidden-place"></div></div>');`);
  p.c.addParamVal('gui/hidden', 'gone');
  assert.equal(p.w.itemsDropDownSelector(p.w.rec, '#hidden-place', Object.assign({}, d, { uid: 'gui/hidden' })), undefined);
  assert.equal(p.c.getParamVal('gui/hidden'), '', 'the resolved value is written at once');
  assert.equal(p.$('#hidden-place select').length, 0, 'no widget while hidden');
  const $s = p.$('.protocols[zel-manager-protocol="knx"]');
  assert.equal(p.w.runDeferredPanelWidgets($s), 0);
  $s.show();
  assert.equal(p.w.runDeferredPanelWidgets($s), 1);
  assert.ok(p.$('#hidden-place select').data('kendoDropDownList'));
  assert.equal(p.c.getParamVal('gui/hidden'), '');
  assert.equal(p.w.runDeferredPanelWidgets($s), 0, 'built once');
});

test('gateway and type drop-downs: labels with the protocol, accept and ignore, the component\'s gateway first', async () => {
  const p = await editorPage();
  const knx = p.app.addGateway({ name: 'Line <1>', protocol: 'knx' });
  p.app.addGateway({ name: 'Bus', protocol: 'modbustcp' });
  const labels = (w) => plain(w.dataSource.data().map((i) => i.label));
  const withGw = p.w.itemsDropDownSelectorWithGateways(p.w.rec, '#place', {});
  assert.equal(withGw.value(), 'zel-ghost', 'no gateway of its own: the virtual one');
  assert.ok(labels(withGw).includes('Line <1> - knx'), labels(withGw).join());
  const cases = [
    { d: { accept: 'knx' }, has: ['Line <1> - knx'], lacks: ['Bus - modbustcp'] },
    { d: { ignore: 'knx,ghost' }, has: ['Bus - modbustcp'], lacks: ['Line <1> - knx'] },
  ];
  for (const c of cases) {
    const got = labels(p.w.itemsDropDownGatewaySelector(p.w.rec, '#place', c.d));
    for (const l of c.has) assert.ok(got.includes(l), `${JSON.stringify(c.d)}: ${got}`);
    for (const l of c.lacks) assert.ok(!got.includes(l), `${JSON.stringify(c.d)}: ${got}`);
  }
  assert.deepEqual(labels(p.w.itemsDropDownGatewaySelector(p.w.rec, '#place', { accept: 'knx' })), ['Line <1> - knx']);
  p.c.addParamVal('gateway', knx);
  assert.equal(p.w.itemsDropDownSelectorWithGateways(p.w.rec, '#place', {}).value(), String(knx.data.UId));
  p.w.__calls = [];
  const t = p.w.itemsDropDownSelectorChangeType(p.w.rec, 'lock', '#place', { label: 'Type' }, ['switch', 'lock']);
  assert.equal(t.value(), 'lock');
  assert.equal(p.calls().length, 0, 'no change fired on building');
  t.value('switch');
  t.trigger('change');
  assert.equal(p.calls()[0][1].value, 'switch');
});
