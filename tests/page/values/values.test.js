'use strict';
// Live values in tree rows: each kind's control shows a received value, and what a user does on it
// becomes one set request with the encoded value; composite rows, later rows, the focus rule,
// forgetting on disconnection and the details popup. Real model, real types, real rows.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { valuesPage } = require('./helpers');

// A view over a list of its own, on real rows of the real row builder.
function viewOf(p, extra = {}) {
  const { w } = p;
  const ul = w.document.createElement('ul');
  ul.className = 'zm-tree';
  w.document.body.appendChild(ul);
  const sent = [];
  const asked = [];
  const state = { connected: true, asking: true };
  const view = new w.ComponentValues(Object.assign({
    element: ul, translate: (t) => t,
    find: (uid) => { const n = p.m.getComponentByUid(uid); return n && n.tParent ? n : undefined; },
    connected: () => state.connected, asking: () => state.asking, presets: () => [], labels: () => ({}),
    unit: () => '', later: (fn) => fn(),
    on: { set: (r) => sent.push({ ...r }), ask: (u) => asked.push(...u) },
  }, extra));
  const row = (node) => {
    const li = w.View.buildComponentRow(node, false);
    li.zelNode = node;
    node.data.HTMLViewReference = li;
    ul.appendChild(li);
    view.restore([li]);
    return li;
  };
  return { view, ul, sent, asked, row, state };
}

const $v = (row, sel) => row.querySelector(`.zel-values ${sel}`);
const click = (w, el) => el.dispatchEvent(new w.MouseEvent('click', { bubbles: true, button: 0 }));
const change = (w, el, value) => {
  if (value !== undefined) el.value = value;
  el.dispatchEvent(new w.Event('change', { bubbles: true }));
};

// type and parameters, the value received, and what the row then shows
const SHOWN = [
  { name: 'a switch at 1 shows ON', type: 'switch', value: '1', shows: (r) => $v(r, '.zm-value-toggle').textContent, want: 'ON' },
  { name: 'a switch at 0 shows OFF', type: 'switch', value: '0', shows: (r) => $v(r, '.zm-value-toggle').textContent, want: 'OFF' },
  { name: 'a lock at 2 shows OFF', type: 'lock', value: '2', shows: (r) => $v(r, '.zm-value-toggle').textContent, want: 'OFF' },
  { name: 'a shutter at 3 marks Up', type: 'shutter', value: '3',
    shows: (r) => [...r.querySelectorAll('.zm-value-shutter.zm-on')].map((b) => b.textContent).join(), want: 'Up' },
  { name: 'a shutter at 1 marks Down', type: 'shutter', value: '1',
    shows: (r) => [...r.querySelectorAll('.zm-value-shutter.zm-on')].map((b) => b.textContent).join(), want: 'Down' },
  { name: 'RGB 255 shows #ff0000', type: 'rgb-light', value: '255', shows: (r) => $v(r, '.zm-value-swatch').getAttribute('data-color'), want: '#ff0000' },
  { name: 'RGB 16711680 shows #0000ff', type: 'rgb-light', value: '16711680', shows: (r) => $v(r, '.zm-value-swatch').getAttribute('data-color'), want: '#0000ff' },
  { name: 'HSB hue 120, full saturation and brightness shows #00ff00', type: 'rgb-light', params: { 'gui/hsb': true },
    value: String(60 * 65536 + 100 * 256 + 100), shows: (r) => $v(r, '.zm-value-swatch').getAttribute('data-color'), want: '#00ff00' },
  { name: 'HSB as the text "true" counts too', type: 'rgb-light', params: { 'gui/hsb': 'true' },
    value: String(0 * 65536 + 0 * 256 + 50), shows: (r) => $v(r, '.zm-value-swatch').getAttribute('data-color'), want: '#808080' },
  { name: 'a colour that is no number shows no colour', type: 'rgb-light', value: 'red', shows: (r) => $v(r, '.zm-value-swatch').getAttribute('data-color'), want: '' },
  { name: 'a drop-down shows the item of the index', type: 'combo',
    params: { values: [{ value: '0', description: 'Low' }, { value: '1', description: 'High' }] }, value: '1',
    shows: (r) => { const s = $v(r, 'select'); return s.options[s.selectedIndex].textContent; }, want: 'High' },
  { name: 'a drop-down index beyond its items selects nothing', type: 'combo',
    params: { values: [{ value: '0', description: 'Low' }] }, value: '4', shows: (r) => $v(r, 'select').selectedIndex, want: -1 },
  { name: 'an info shows its text, the tooltip too', type: 'info', value: 'Door <b>open</b>',
    shows: (r) => [$v(r, '.zm-value-text').value, $v(r, '.zm-value-text').title, r.querySelectorAll('b').length].join('|'), want: 'Door <b>open</b>|Door <b>open</b>|0' },
  { name: 'a slider of 10..30 at 0.5 shows 20', type: 'slider', params: { min: 10, max: 30 }, value: '0.5',
    shows: (r) => $v(r, '.zm-value-number').value, want: '20' },
  { name: 'a slider shows its digits', type: 'slider', params: { min: 0, max: 1, digits: 2 }, value: '0.125',
    shows: (r) => $v(r, '.zm-value-number').value, want: '0.13' },
  { name: '"21.456 °C" on a thermostat shows 21.46 °C', type: 'thermostat', value: '21.456 °C',
    shows: (r) => $v(r, '.zm-value-number').value + ' ' + $v(r, '.zm-value-unit').textContent, want: '21.46 °C' },
  { name: 'a tuner shows the number and its suffix', type: 'tuner', params: { 'gui/suffix': 'dB' }, value: '7',
    shows: (r) => $v(r, '.zm-value-number').value + ' ' + $v(r, '.zm-value-unit').textContent, want: '7 dB' },
];

for (const c of SHOWN) {
  test(`value in: ${c.name}`, async () => {
    const p = await valuesPage();
    const v = viewOf(p);
    const n = p.add(c.type, c.params);
    const row = v.row(n);
    v.view.update(n.data, c.value);
    assert.equal(c.shows(row), c.want);
    assert.ok(row.querySelector('.zel-values').classList.contains('zm-live'), 'the row has the live look');
  });
}

// type and parameters, an optional value first, the user's action, and the request it raises
const ACTIONS = [
  { name: 'a click on ON sends byte 0', type: 'switch', value: '1', act: (w, r) => click(w, $v(r, '.zm-value-toggle')),
    want: [{ kind: 'toggle', type: 'byte', value: '0' }] },
  { name: 'a click on OFF sends byte 1', type: 'switch', value: '0', act: (w, r) => click(w, $v(r, '.zm-value-toggle')),
    want: [{ kind: 'toggle', type: 'byte', value: '1' }] },
  { name: 'a pulse before any value sends 1', type: 'pulse', act: (w, r) => click(w, $v(r, '.zm-value-toggle')),
    want: [{ kind: 'toggle', type: 'byte', value: '1' }] },
  { name: 'shutter Up, Stop, Down send 3, 2, 1', type: 'shutter',
    act: (w, r) => [...r.querySelectorAll('.zm-value-shutter')].forEach((b) => click(w, b)),
    want: ['3', '2', '1'].map((value) => ({ kind: 'shutter', type: 'byte', value })) },
  { name: 'a drop-down choice sends its index', type: 'combo',
    params: { values: [{ value: '0', description: 'Low' }, { value: '5', description: 'High' }] },
    act: (w, r) => change(w, $v(r, 'select'), '1'), want: [{ kind: 'select', type: 'byte', value: '1' }] },
  { name: 'a typed text is sent on change', type: 'info', act: (w, r) => change(w, $v(r, '.zm-value-text'), 'hello'),
    want: [{ kind: 'text', type: 'string', value: 'hello' }] },
  { name: 'Enter in a text field sends it', type: 'datepicker', act: (w, r) => {
    const f = $v(r, '.zm-value-text');
    f.value = '2026-12-16';
    f.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  }, want: [{ kind: 'text', type: 'string', value: '2026-12-16' }] },
  { name: 'a slider of 10..30 typed 25 sends 0.75', type: 'slider', params: { min: 10, max: 30 },
    act: (w, r) => change(w, $v(r, '.zm-value-number'), '25'), want: [{ kind: 'number', type: 'float', value: '0.75' }] },
  { name: 'a slider typed beyond its max sends 1 and shows the max', type: 'slider', params: { min: 10, max: 30 },
    act: (w, r) => change(w, $v(r, '.zm-value-number'), '40'), want: [{ kind: 'number', type: 'float', value: '1' }],
    shows: (r) => $v(r, '.zm-value-number').value, shown: '30' },
  { name: 'a slider whose min equals its max sends nothing', type: 'slider', params: { min: 10, max: 10 }, value: '0',
    act: (w, r) => change(w, $v(r, '.zm-value-number'), '10'), want: [] },
  { name: 'a thermostat clamps to its max', type: 'thermostat', params: { min: 5, max: 30 },
    act: (w, r) => change(w, $v(r, '.zm-value-number'), '50'), want: [{ kind: 'number', type: 'float', value: '30' }] },
  { name: 'a thermostat whose max is below its min sends nothing', type: 'thermostat', params: { min: 30, max: 5 },
    act: (w, r) => change(w, $v(r, '.zm-value-number'), '20'), want: [] },
  { name: 'a comma is a decimal point', type: 'thermostat', params: { min: 5, max: 30 },
    act: (w, r) => change(w, $v(r, '.zm-value-number'), '21,5'), want: [{ kind: 'number', type: 'float', value: '21.5' }] },
  { name: 'the step button adds the step to the shown value', type: 'thermostat', params: { min: 5, max: 30, step: 0.5 },
    value: '21 °C', act: (w, r) => click(w, r.querySelectorAll('.zm-value-step')[1]),
    want: [{ kind: 'number', type: 'float', value: '21.5' }] },
  { name: 'the step down stops at the min', type: 'thermostat', params: { min: 5, max: 30, step: 0.5 },
    value: '5 °C', act: (w, r) => click(w, r.querySelectorAll('.zm-value-step')[0]),
    want: [{ kind: 'number', type: 'float', value: '5' }] },
  { name: 'text that is no number sends nothing and the last value comes back', type: 'tuner', value: '7',
    act: (w, r) => change(w, $v(r, '.zm-value-number'), 'abc'), want: [],
    shows: (r) => $v(r, '.zm-value-number').value, shown: '7' },
  { name: 'Infinity is no number', type: 'tuner', act: (w, r) => change(w, $v(r, '.zm-value-number'), 'Infinity'), want: [] },
  { name: 'a tuner without limits sends what is typed', type: 'tuner',
    act: (w, r) => change(w, $v(r, '.zm-value-number'), '-12.25'), want: [{ kind: 'number', type: 'float', value: '-12.25' }] },
];

for (const c of ACTIONS) {
  test(`user action: ${c.name}`, async () => {
    const p = await valuesPage();
    const v = viewOf(p);
    const n = p.add(c.type, c.params);
    const row = v.row(n);
    if (c.value !== undefined) v.view.update(n.data, c.value);
    c.act(p.w, row);
    assert.deepEqual(v.sent, c.want.map((x) => ({ uid: String(n.data.UId), ...x })));
    if (c.shows) assert.equal(c.shows(row), c.shown);
  });
}

test('a click on a control does not select its row; a click beside the controls does', async () => {
  const p = await valuesPage();
  const n = p.add('switch', { name: 'Hall' });
  const other = p.add('switch', { name: 'Other' });
  p.mounted.tree.update();
  p.w.application.selectComponent(other);
  const row = p.mounted.tree.rowOf(n);
  // the mounted tree's own values only build while connected: build a view for the test's rows
  const v = viewOf(p, { element: p.mounted.tree.el });
  v.view.restore([row]);
  click(p.w, $v(row, '.zm-value-toggle'));
  assert.equal(p.m.getSelectComponent(), other, 'the toggle keeps the selection');
  assert.equal(v.sent.length, 1);
  click(p.w, row.querySelector('.zm-row-name'));
  assert.equal(p.m.getSelectComponent(), n);
  v.view.destroy();
});

test('colours: a pick sends the uint of its colour, once for the same colour twice, in RGB or HSB', async () => {
  const p = await valuesPage();
  const { w } = p;
  const cases = [
    { name: 'blue in RGB', params: {}, picks: ['#0000ff', '#0000ff', '#ff0000'], want: ['16711680', '255'] },
    { name: 'green in HSB', params: { 'gui/hsb': true }, picks: ['#00ff00'], want: [String(60 * 65536 + 100 * 256 + 100)] },
  ];
  for (const c of cases) {
    const v = viewOf(p);
    const n = p.add('rgb-light', c.params);
    const row = v.row(n);
    click(w, $v(row, '.zm-value-swatch'));
    const $in = w.jQuery(row).find('.zm-value-picker');
    assert.equal($in.length, 1, `${c.name}: the picker opens on the swatch`);
    for (const hex of c.picks) {
      $in.spectrum('set', hex);
      // the picker's own choose button
      w.jQuery($in.spectrum('container')).find('.sp-choose').trigger('click');
    }
    assert.deepEqual(v.sent.map((s) => [s.type, s.value]), c.want.map((x) => ['uint', x]), c.name);
    v.view.destroy();
  }
  // an HSB value read back and sent again is the same number
  const round = [37 * 65536 + 80 * 256 + 64, 0, 179 * 65536 + 100 * 256 + 100];
  for (const value of round) {
    const hex = w.ComponentValues.colorHex(value, true);
    const t = w.tinycolor(hex);
    const back = w.ComponentValues.colorValue(t.toRgb(), t.toHsv(), true);
    const [h1, s1, b1] = [value >> 16, (value >> 8) & 255, value & 255];
    const [h2, s2, b2] = [back >> 16, (back >> 8) & 255, back & 255];
    assert.ok(Math.abs(h1 - h2) <= 1 && Math.abs(s1 - s2) <= 1 && Math.abs(b1 - b2) <= 1, `HSB round trip of ${value}: ${back}`);
  }
});

// A component of a type the library does not offer yet, as a project holds it.
function unlisted(p, type) {
  p.m.setComponentTypes(p.list.concat([type]));
  return p.m.addComponent(undefined, p.m.getComponentsRoot(), undefined, type);
}

function irrigation(p, valves = []) {
  const n = unlisted(p, 'irrigation');
  n.data.setParamVal('name', 'Garden');
  n.data.setParamVal('gui/valveComponents', JSON.stringify(valves.map((v) => ({ UId: v.data.UId }))));
  return n;
}

test('irrigation zones: the sequence shows, durations are normalised or restored, Add appends, every change sends the list', async () => {
  const p = await valuesPage();
  const { w } = p;
  const valves = [p.add('switch', { name: 'Lawn' }), p.add('switch', { name: 'Roses' })];
  const n = irrigation(p, valves);
  const v = viewOf(p);
  v.row(n);
  // the row shows the start switch's toggle; the zones are in the details
  click(w, n.data.HTMLViewReference.querySelector('.zm-values-more'));
  const row = w.document.querySelector('.zm-values-popup');
  assert.equal(row.querySelector('.zm-values-detail-label').textContent, 'Zones');
  const zones = [{ zoneSelected: 1, maskDays: '5', enabled: 'True', duration: '00:20:00' }];
  v.view.update(n.data, JSON.stringify(zones));
  const line = () => row.querySelectorAll('.zm-zone');
  assert.equal(line().length, 1);
  const sel = line()[0].querySelector('.zm-zone-valve');
  assert.deepEqual([...sel.options].map((o) => o.textContent), ['Lawn', 'Roses']);
  assert.equal(sel.selectedIndex, 1);
  assert.deepEqual([...line()[0].querySelectorAll('.zm-zone-day')].map((d) => d.classList.contains('zm-on')),
    [true, false, true, false, false, false, false], 'bit 0 is Monday');
  const last = () => JSON.parse(v.sent[v.sent.length - 1].value);
  const duration = line()[0].querySelector('.zm-zone-duration');
  const cases = [
    { name: '"1:5" becomes 01:05:00', typed: '1:5', field: '01:05:00', sends: true },
    { name: '"1:75" restores the previous', typed: '1:75', field: '01:05:00', sends: false },
    { name: '"2:03:9" keeps its seconds', typed: '2:03:9', field: '02:03:09', sends: true },
    { name: 'seconds above 59 restore', typed: '0:10:60', field: '02:03:09', sends: false },
    { name: 'other text restores', typed: 'soon', field: '02:03:09', sends: false },
  ];
  for (const c of cases) {
    const before = v.sent.length;
    change(w, duration, c.typed);
    assert.equal(duration.value, c.field, c.name);
    assert.equal(v.sent.length - before, c.sends ? 1 : 0, `${c.name}: sent`);
    if (c.sends) assert.equal(last()[0].duration, c.field);
  }
  click(w, line()[0].querySelectorAll('.zm-zone-day')[1]);
  assert.equal(last()[0].maskDays, '7', 'Tuesday added');
  const en = line()[0].querySelector('.zm-zone-enabled');
  en.checked = false;
  change(w, en);
  assert.equal(last()[0].enabled, 'False');
  click(w, row.querySelector('.zm-zones-add'));
  assert.deepEqual(last()[1], { zoneSelected: 1, maskDays: '127', enabled: 'True', duration: '00:10:00' }, 'zone = 1 mod 2 valves');
  click(w, row.querySelector('.zm-zones-add'));
  assert.equal(last()[2].zoneSelected, 0, '2 mod 2');
  assert.equal(line().length, 3);
  assert.ok(v.sent.every((s) => s.kind === 'zones' && s.type === 'string'));
  // without valves the one choice is "Zone 1"
  const bare = irrigation(p, []);
  v.view.closeDetails();
  click(w, v.row(bare).querySelector('.zm-values-more'));
  const r2 = w.document.querySelector('.zm-values-popup');
  click(w, r2.querySelector('.zm-zones-add'));
  assert.deepEqual([...r2.querySelectorAll('.zm-zone-valve option')].map((o) => o.textContent), ['Zone 1']);
  assert.equal(JSON.parse(v.sent[v.sent.length - 1].value)[0].zoneSelected, 0);
});

test('composite rows show their linked parts; a value of a part reaches every row showing it', async () => {
  const p = await valuesPage();
  const sw = p.add('switch', { name: 'Relay' });
  const sl = p.add('slider', { name: 'Level', min: 0, max: 100 });
  const dimmer = p.add('dimmer', { name: 'Dimmer', 'gui/switch': String(sw.data.UId), 'gui/slider': String(sl.data.UId) });
  const empty = p.add('dimmer', { name: 'Unlinked' });
  const gone = p.add('dimmer', { name: 'Gone', 'gui/switch': '99999' });
  const v = viewOf(p);
  const dRow = v.row(dimmer);
  const sRow = v.row(sw);
  assert.deepEqual([...dRow.querySelectorAll('.zel-values > .zm-value')].map((e) => e.className),
    ['zm-value zm-kind-toggle', 'zm-value zm-kind-number']);
  assert.equal(v.row(empty).querySelectorAll('.zm-value').length, 0, 'no parts, no controls');
  assert.equal(v.row(gone).querySelectorAll('.zm-value').length, 0, 'a link to a missing component shows nothing');
  v.view.update(sw.data, '1');
  assert.equal($v(dRow, '.zm-value-toggle').textContent, 'ON');
  assert.equal($v(sRow, '.zm-value-toggle').textContent, 'ON');
  v.view.update(sl.data, '0.4');
  assert.equal($v(dRow, '.zm-value-number').value, '40');
  click(p.w, $v(dRow, '.zm-value-toggle'));
  assert.deepEqual(v.sent.map((s) => [s.uid, s.value]), [[String(sw.data.UId), '0']], 'the part\'s UId is set');
  // the first existing alternative of a slot
  const heat = p.add('thermostat', { name: 'Heat' });
  const ct = unlisted(p, 'clima-thermostat-v2');
  ct.data.setParamVal('gui/temperature-setpoint-cooling', String(heat.data.UId));
  assert.equal(v.row(ct).querySelectorAll('.zm-value-number').length, 1, 'the cooling setpoint stands in for the heating one');
});

test('rows built later show the last values and ask only for values never asked, on the Components tab', async () => {
  const p = await valuesPage();
  const a = p.add('switch');
  const b = p.add('info');
  const v = viewOf(p);
  v.row(a);
  assert.deepEqual(v.asked, [String(a.data.UId)]);
  v.view.update(a.data, '1');
  a.data.HTMLViewReference.remove();
  const again = v.row(a);
  assert.equal($v(again, '.zm-value-toggle').textContent, 'ON', 'the value known is shown');
  assert.deepEqual(v.asked, [String(a.data.UId)], 'asked once');
  v.state.asking = false;
  v.row(b);
  assert.deepEqual(v.asked, [String(a.data.UId)], 'other tabs do not ask');
  v.view.request(b.data);
  v.view.request(a.data);
  assert.deepEqual(v.asked, [String(a.data.UId), String(b.data.UId), String(a.data.UId)], 'request asks again');
  // a value for a component without row is kept for its row
  const c = p.add('switch');
  v.view.update(c.data, '1');
  v.state.asking = true;
  assert.equal($v(v.row(c), '.zm-value-toggle').textContent, 'ON');
  // a UId that is no number is never asked
  const odd = p.add('switch');
  odd.data.UId = 'abc';
  const before = v.asked.length;
  v.row(odd);
  assert.equal(v.asked.length, before);
});

test('a field with the focus keeps what is typed; while not connected rows build no controls', async () => {
  const p = await valuesPage();
  const n = p.add('info');
  const v = viewOf(p);
  const row = v.row(n);
  const f = $v(row, '.zm-value-text');
  f.focus();
  f.value = 'typing';
  v.view.update(n.data, 'from server');
  assert.equal(f.value, 'typing');
  f.blur();
  v.view.update(n.data, 'from server');
  assert.equal(f.value, 'from server');
  v.state.connected = false;
  const other = v.row(p.add('switch'));
  assert.equal(other.querySelectorAll('.zm-value').length, 0);
});

test('hideAll forgets every value, removes the controls and the live look and closes the popup', async () => {
  const p = await valuesPage();
  const tuners = [p.add('tuner'), p.add('tuner'), p.add('tuner')];
  const calc = p.add('calculator', { 'gui/varA': String(tuners[0].data.UId), 'gui/varB': String(tuners[1].data.UId),
    'gui/result': String(tuners[2].data.UId) });
  const sw = p.add('switch');
  const v = viewOf(p);
  const row = v.row(sw);
  const cRow = v.row(calc);
  v.view.update(sw.data, '1');
  click(p.w, cRow.querySelector('.zm-values-more'));
  assert.ok(p.w.document.querySelector('.zm-values-popup'));
  v.view.hideAll();
  assert.equal(p.w.document.querySelector('.zm-values-popup'), null);
  assert.equal(row.querySelectorAll('.zm-value').length, 0);
  assert.equal(p.w.document.querySelectorAll('.zm-live').length, 0);
  const back = v.row(p.add('switch'));
  v.view.restore([row]);
  assert.equal($v(row, '.zm-value-toggle').textContent, 'OFF', 'the old value is gone');
  assert.ok(back);
});

test('details popup: one row per linked component with its label, asked for, opened and closed by the button, Esc and a press outside', async () => {
  const p = await valuesPage();
  const { w } = p;
  const t = [p.add('tuner', { name: 'T1' }), p.add('tuner', { name: 'T2' }), p.add('switch', { name: 'S3' }), p.add('info', { name: 'I4' })];
  const calc = p.add('calculator', { name: 'Calc', 'gui/varA': String(t[0].data.UId), 'gui/varB': String(t[1].data.UId),
    'gui/varC': String(t[0].data.UId), 'gui/result': String(t[2].data.UId), 'gui/linkedto': String(t[3].data.UId),
    'gui/linkedto_uuid': t[3].data.UUID });
  const v = viewOf(p, { labels: (type) => (type === 'calculator' ? { 'gui/varA': 'first value:', 'gui/result': 'result' } : {}) });
  const row = v.row(calc);
  assert.equal(row.querySelectorAll('.zm-value').length, 0, 'a calculator has no control of its own');
  const more = row.querySelector('.zm-values-more');
  assert.ok(more, 'more details than parts: the button');
  assert.equal(more.title, 'All values');
  v.view.update(t[1].data, '42');
  v.asked.length = 0;
  click(w, more);
  const popup = () => w.document.querySelector('.zm-values-popup');
  const labels = [...popup().querySelectorAll('.zm-values-detail-label')].map((e) => e.textContent);
  assert.deepEqual(labels, ['First value', 'Var B', 'Result'], 'panel labels without colon, else the key in words; T1 once; never linkedto');
  assert.equal(popup().querySelectorAll('.zm-values-detail')[1].querySelector('.zm-value-number').value, '42', 'known values shown');
  assert.deepEqual(v.asked, [t[0], t[1], t[2]].map((n) => String(n.data.UId)), 'each row asks');
  // a value arriving reaches the popup's control
  v.view.update(t[2].data, '1');
  assert.equal(popup().querySelector('.zm-value-toggle').textContent, 'ON');
  assert.ok(popup().querySelectorAll('.zm-live').length >= 2);
  // a toggle in the popup sends like the row's
  click(w, popup().querySelector('.zm-value-toggle'));
  assert.deepEqual(v.sent.pop(), { uid: String(t[2].data.UId), kind: 'toggle', type: 'byte', value: '0' });
  click(w, more);
  assert.equal(popup(), null, 'a second click closes');
  const ways = [
    { name: 'Esc refocuses the button', act: () => w.document.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Escape', bubbles: true })),
      after: () => assert.equal(w.document.activeElement, more) },
    { name: 'a press outside', act: () => w.document.body.dispatchEvent(new w.MouseEvent('mousedown', { bubbles: true })) },
    { name: 'a window resize', act: () => w.dispatchEvent(new w.Event('resize')) },
    { name: 'a scroll outside', act: () => w.document.body.dispatchEvent(new w.Event('scroll')) },
  ];
  for (const c of ways) {
    click(w, more);
    assert.ok(popup(), c.name);
    // a press inside keeps it
    popup().querySelector('.zm-values-detail').dispatchEvent(new w.MouseEvent('mousedown', { bubbles: true }));
    assert.ok(popup(), `${c.name}: a press inside keeps it`);
    c.act();
    assert.equal(popup(), null, c.name);
    if (c.after) c.after();
  }
});

test('detail labels: the label table, keys in words, keys of a keypad, list positions, a linked composite one level down', async () => {
  const p = await valuesPage();
  const cv = viewOf(p).view;
  const cases = [
    { type: 'ifthen', key: 'gui/ifcomponent1', want: 'If 2' },
    { type: 'ifthen', key: 'gui/thenvaluecomponent', want: 'Then value' },
    { type: 'clima', key: 'gui/temperature-setpoint-heating', want: 'Heating setpoint' },
    { type: 'thermostatcontrol', key: 'gui/thermostatTemperatureSetpoint', want: 'Thermostat temperature setpoint' },
    { type: 'keypad', key: 'gui/K7', want: 'Key 7' },
    { type: 'logic', key: 'gui/Input3', want: 'Input 3' },
    { type: 'power_flow', key: 'gui/fan-percentage_cooling', want: 'Fan percentage cooling' },
    { type: 'shutter', key: '', kind: 'shutter', want: 'Command' },
    { type: 'irrigation', key: '', kind: 'zones', want: 'Zones' },
    { type: 'info', key: '', kind: 'text', want: 'Value' },
  ];
  for (const c of cases) assert.equal(cv.label(c.type, c.key, c.kind), c.want, `${c.type} ${c.key}`);

  const loads = [p.add('switch', { name: 'L1' }), p.add('switch', { name: 'L2' })];
  const lc = p.add('loadcontrol', { name: 'LC', 'gui/loads': JSON.stringify(loads.map((l) => ({ UId: l.data.UId }))) });
  const sw = p.add('switch', { name: 'Relay' });
  const sl = p.add('slider', { name: 'Level' });
  const dimmer = p.add('dimmer', { name: 'Dimmer', 'gui/switch': String(sw.data.UId), 'gui/slider': String(sl.data.UId) });
  const hy = p.add('hysteresis', { name: 'Hy', 'logic/value': String(dimmer.data.UId), 'logic/output': 'not json [' });
  const rows = (n) => Array.from(cv.details(n.data)).map((d) => `${d.label}=${d.component.getParamVal('name')}`);
  assert.deepEqual(rows(lc), ['Loads 1=L1', 'Loads 2=L2'], 'list entries get their position');
  assert.deepEqual(rows(hy), ['Value=Dimmer', 'Value \u203A Switch=Relay', 'Value \u203A Slider=Level'],
    'the linked dimmer expanded one level; an unreadable list is empty');
  lc.data.setParamVal('gui/loads', '[not json');
  assert.deepEqual(rows(lc), []);
});
