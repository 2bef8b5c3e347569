'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { panelsPage } = require('./helpers');

// Values of the page as plain values of this context.
const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

// A component of a fixture type, built through the presenter, with the given parameters.
function make(p, type, params = {}, parent) {
  const node = p.app.addComponent(Object.assign({ type }, params), parent || p.model.getComponentsRoot());
  assert.ok(node, type);
  return node;
}

test('flat customData: valid JSON in every case, field names escaped, ordinary keys byte-equal', async () => {
  const p = await panelsPage();
  const spec = { uid: 'switch', plugin: 'switch' };
  const cases = [
    { name: 'no "gui" parameter ends with the tags line', params: {}, drop: ['gui/mode'],
      want: (c) => `{\n"uid":"switch",\n"plugin":"switch",\n"pluginVersion":"1.0",\n"uuid":"${c.UUID}",\n"tags":""\n}` },
    { name: 'ordinary gui keys keep their text', params: { 'gui/mode': 'toggle', 'gui/level': 3, tags: 'a|b' },
      want: (c) => `{\n"uid":"switch",\n"plugin":"switch",\n"pluginVersion":"1.0",\n"uuid":"${c.UUID}",\n"tags":"a|b",\n"mode":"toggle",\n"level":3\n}` },
    { name: 'a quote in the tags and in a key', params: { tags: 'say "hi"|x\\y', 'gui/we"ird\\key': 'v' },
      parsed: { tags: 'say "hi"|x\\y', 'we"ird\\key': 'v' } },
    { name: 'userdata and an undefined value', params: { 'ghost/userdata': { a: 1 }, 'gui/empty': undefined }, spec: { userdata: true },
      parsed: { userdata: { a: 1 }, empty: '' } },
  ];
  for (const c of cases) {
    const node = make(p, 'switch');
    const comp = node.data;
    for (const k of c.drop || []) comp.removeParam(k);
    for (const [k, v] of Object.entries(c.params)) comp.addParamVal(k, v);
    const text = p.panels.rebuildCustomData(comp, Object.assign({}, spec, c.spec));
    assert.equal(comp.getParamVal('customData'), text, c.name);
    const obj = JSON.parse(text);
    assert.equal(obj.pluginVersion, '1.0', c.name);
    if (c.want) assert.equal(text, c.want(comp), c.name);
    for (const [k, v] of Object.entries(c.parsed || {})) assert.deepEqual(obj[k], v, `${c.name}: ${k}`);
  }
});

test('structured customData is compact JSON with pluginVersion 1 and the gui (and ghost) parameters', async () => {
  const p = await panelsPage();
  const node = make(p, 'switch', { tags: 'q"t' });
  node.data.addParamVal('ghost/volume', 20);
  const cases = [
    { ghost: false, keys: ['gui/mode'] },
    { ghost: true, keys: ['gui/mode', 'ghost/volume'] },
  ];
  for (const c of cases) {
    const text = p.panels.rebuildCustomData(node.data, { form: 'structured', type: 'sonos', ghost: c.ghost });
    assert.equal(text, JSON.stringify(JSON.parse(text)), 'compact');
    const obj = JSON.parse(text);
    assert.deepEqual([obj.uid, obj.plugin, obj.pluginVersion, obj.uuid, obj.tags], ['sonos', 'sonos', 1, node.data.UUID, 'q"t']);
    assert.deepEqual(plain(Object.keys(obj.parameters)).filter((k) => !k.startsWith('ghost/userdata')), c.keys, `ghost ${c.ghost}`);
  }
});

test('the tunnel request is sent once per rebuild while connected, and nothing while disconnected', async () => {
  const p = await panelsPage();
  const node = make(p, 'switch', { UId: '42' });
  const c = node.data;
  c.UUID = '0f0e0d0c-0000-4000-8000-000000000001';
  c.addParamVal('tags', '');
  const spec = { uid: 'switch', plugin: 'switch', tunnel: true };
  p.panels.rebuildCustomData(c, spec);
  assert.deepEqual(plain(p.sent()), [], 'disconnected: nothing sent');
  p.host.emit('zel://connection', { connection: 'Connection Ready' });
  const text = p.panels.rebuildCustomData(c, spec);
  const b64 = Buffer.from(text, 'utf8').toString('base64');
  assert.deepEqual(plain(p.sent()), [{ uid: '999998', valueType: 'string', value:
    '{"plugin":"component_real_time_update","command":"request","sender":"ZEL_MANAGER_ID","receiver":"ZEL_Logic",' +
    '"timestamp":"04/09/2020 00:16:08","componentreference":"42","parameters":[{"key":"custom_data","value":"' + b64 + '"}]}' }]);
  p.host.emit('zel://connection', { connection: 'Connection Lost' });
  p.panels.rebuildCustomData(c, spec);
  assert.equal(p.sent().length, 1, 'nothing after the connection is lost');
});

test('change of type carries KNX addresses, keys follow the new type, and the temporary component never stays', async () => {
  const p = await panelsPage();
  const cases = [
    { name: 'switch feedback becomes the info-color write address', to: 'info-color', addr: { 'knx/feedback-address': '1/2/3' },
      want: { 'knx/write-address': '1/2/3', 'knx/feedback-address': '1/2/3' } },
    { name: 'a write address alone stays the write address', to: 'info-color', addr: { 'knx/write-address': '4/5/6' },
      want: { 'knx/write-address': '4/5/6', 'knx/feedback-address': '//' } },
    { name: '"//" carries nothing', to: 'info-color', addr: {}, want: { 'knx/write-address': '//', 'knx/feedback-address': '//' } },
    { name: 'a throwing type changes nothing', to: 'lock', addr: { 'knx/feedback-address': '1/2/3' }, throws: true },
  ];
  for (const c of cases) {
    const group = make(p, 'group', { name: 'G' });
    const node = make(p, 'switch', Object.assign({ name: 'Hall', tags: 'x' }, c.addr), group);
    const before = JSON.stringify(node.data.encodeJSON());
    const count = group.children.length;
    if (c.throws) {
      assert.throws(() => p.panels.changeType(node, c.to), c.name);
      assert.equal(JSON.stringify(node.data.encodeJSON()), before, c.name);
    } else {
      assert.equal(p.panels.changeType(node, c.to), true, c.name);
      const d = node.data;
      assert.equal(d.getType(), c.to);
      for (const [k, v] of Object.entries(c.want)) assert.equal(d.getParamVal(k), v, `${c.name}: ${k}`);
      assert.deepEqual([d.getParamVal('name'), d.getParamVal('tags')], ['Hall', 'x'], 'shared keys keep their values');
      assert.equal(d.getParamVal('gui/mode'), undefined, 'a key only the old type had is gone');
      assert.equal(d.getParamVal('gui/readonly'), true, 'a key only the new type has is added');
      assert.ok(p.app.getComponentsByType(c.to).includes(node) && !p.app.getComponentsByType('switch').includes(node));
    }
    assert.equal(group.children.length, count, c.name);
    assert.equal(p.model.getComponentByUid('999990'), undefined, `${c.name}: no temporary component`);
    let temp = false;
    p.model.walkComponents((n) => { if (String(n.data.UId) === '999990') temp = true; });
    assert.equal(temp, false, c.name);
  }
  const node = make(p, 'switch');
  assert.equal(p.panels.changeType(node, 'switch'), false, 'same type: nothing');
  assert.throws(() => p.panels.changeType(node, 'group'), 'only within the family');
});

test('a change of type that fails while it is applied leaves the component, its lists and its row as they were', async () => {
  const p = await panelsPage();
  const { w } = p;
  // the page's own topics, as the program wires them
  p.panels.env.publish = (topic, args) => w.jQuery.publish(topic, args);
  const cases = [
    { name: 'a view failing on the new type', fails: (key) => key === 'type', changed: false },
    { name: 'a view failing on the rebuilt customData (ignored)', fails: (key) => key === 'customData', changed: true },
    { name: 'no view failing', fails: () => false, changed: true },
  ];
  for (const c of cases) {
    const nodes = ['A', 'B', 'C'].map((name) => make(p, 'switch', { name, 'knx/feedback-address': '1/2/3', tags: 't' }));
    const node = nodes[1], d = node.data;
    d.updateCustomData = function () { p.panels.rebuildCustomData(this, { uid: 'switch', plugin: 'switch' }); };
    d.updateCustomData();
    const row = w.jQuery('<div zel-manager-type="switch"><span class="zel-manager-icon zel-manager-icon-switch"></span></div>');
    d.HTMLViewReference = row;
    const before = JSON.stringify(d.encodeJSON());
    const proto = Object.getPrototypeOf(d);
    const lists = () => ['switch', 'info-color'].map((t) => plain(p.app.getComponentsByType(t).filter((n) => nodes.includes(n)).map((n) => n.data.getParamVal('name'))));
    const listsBefore = lists();
    const topic = w.Topics.of(w.Topics.MODEL_COMPONENT_PARAMETER, d.id);
    const view = (e, comp, key) => { if (c.fails(key)) throw new Error('view failed'); };
    w.jQuery.subscribe(topic, view);
    try {
      if (c.changed) assert.equal(p.panels.changeType(node, 'info-color'), true, c.name);
      else assert.throws(() => p.panels.changeType(node, 'info-color'), /view failed/, c.name);
    } finally {
      w.jQuery.unsubscribe(topic, view);
    }
    if (c.changed) {
      assert.equal(d.getType(), 'info-color', c.name);
      assert.equal(Object.getPrototypeOf(d), w.ComponentInfoColor.prototype, `${c.name}: the new type's class`);
      assert.deepEqual(lists(), [['A', 'C'], ['B']], c.name);
      assert.equal(row.attr('zel-manager-type'), 'info-color', c.name);
      assert.equal(d.getParamVal('knx/write-address'), '1/2/3', c.name);
    } else {
      assert.equal(JSON.stringify(d.encodeJSON()), before, `${c.name}: the record`);
      assert.equal(Object.getPrototypeOf(d), proto, `${c.name}: the class`);
      assert.equal(d.getParamVal('gui/readonly'), undefined, `${c.name}: no key of the new type`);
      assert.deepEqual(lists(), listsBefore, `${c.name}: the type lists in their order`);
      assert.equal(row.attr('zel-manager-type'), 'switch', c.name);
      assert.equal(row.find('.zel-manager-icon').attr('class'), 'zel-manager-icon zel-manager-icon-switch', c.name);
      assert.match(d.getParamVal('customData'), /"uid":"switch"/, `${c.name}: the old customData`);
    }
    assert.equal(p.model.getComponentByUid('999990'), undefined, `${c.name}: no temporary component`);
    assert.equal(p.model.optimizedUUIDDictionary[d.UUID], node, `${c.name}: the UUID names the component`);
  }
});

test('"Create components" binds each field once and recreates a deleted one in the same group', async () => {
  const p = await panelsPage();
  const dp = make(p, 'knxDatapoint', { name: 'Lamp' });
  const c = dp.data;
  assert.equal(p.panels.createDatapointComponents(dp), 'Select a DPT first');
  c.setParamVal('knx3/dpt', '1.001');
  const first = p.panels.createDatapointComponents(dp);
  assert.equal(first.length, 2, 'a group and one switch');
  const group = p.model.getComponentByUid(c.getParamVal('knx3/params-group'));
  assert.equal(group.data.getType(), 'group');
  assert.equal(group.data.getParamVal('name'), 'Lamp parameters');
  assert.equal(c.getParamVal('knx3/params-group_uuid'), group.data.UUID);
  const sw = p.model.getComponentByUid(c.getParamVal('knx3/param/b'));
  assert.deepEqual([sw.data.getType(), sw.data.getParamVal('name'), sw.tParent, sw.data.getParamVal('gateway').data.UId],
    ['switch', 'Lamp b', group, 'zel-ghost']);
  assert.equal(c.getParamVal('knx3/param/b_uuid'), sw.data.UUID);
  assert.deepEqual(plain(p.panels.createDatapointComponents(dp)), [], 'a second press creates nothing');
  p.app.removeComponent(sw);
  const again = p.panels.createDatapointComponents(dp);
  assert.equal(again.length, 1);
  assert.equal(again[0].tParent, group, 'recreated in the same group');
  assert.equal(group.children.length, 1);
});

test('a panel loads only for a listed type; outside text stays text', async () => {
  const p = await panelsPage();
  const $ = p.$;
  const cases = [
    { name: 'a type without a panel', type: 'sonos', unknown: true },
    { name: 'a type kept verbatim from a file', record: { UId: '77', type: '<img src=x onerror="window.__pwned=1">', name: 'n' }, unknown: true },
    { name: 'a listed type', type: 'switch', params: { name: '<b>bold</b>' }, unknown: false },
  ];
  for (const c of cases) {
    const node = c.record ? p.app.addComponent(c.record, p.model.getComponentsRoot(), true) : make(p, c.type, c.params);
    p.panels.component(node);
    const $box = $('#componentproperties .zm-unknown-type');
    assert.equal($box.length, c.unknown ? 1 : 0, c.name);
    if (c.unknown) {
      assert.equal($box.find('h3').text(), 'Unknown component type');
      assert.equal($box.find('.zm-unknown-type-name').text(), node.data.getType());
      assert.equal($('#componentproperties img').length, 0);
    } else {
      assert.equal($('#zm-mainframe-name').val(), '<b>bold</b>');
      assert.equal($('#componentproperties b').length, 0);
    }
  }
  assert.equal(p.w.__pwned, undefined);
});

test('the built-in components open the shared top and bottom as their panel', async () => {
  const p = await panelsPage();
  const $ = p.$;
  for (const uid of ['zel-label', 'zel-wait', '999997', '999998', '999999']) {
    const node = p.model.getComponentByUid(uid);
    assert.ok(node, uid);
    assert.equal(p.panels.component(node), true, uid);
    assert.equal($('#componentproperties .zm-unknown-type').length, 0, `${uid}: a panel of its own`);
    assert.equal($('#zm-mainframe-name').val(), String(node.data.getParamVal('name')), `${uid}: the shared top`);
    assert.equal($('#componentproperties [zel-manager-role="remove"]').length, 1, `${uid}: the shared bottom`);
  }
});

test('the panel lifecycle: shared parts, gateway change on the virtual gateway, callbacks and the footer', async () => {
  const p = await panelsPage();
  const $ = p.$;
  const knx = p.model.addGateway();
  knx.data.setProtocol('knx');
  knx.data.addParamVal('name', 'Line');
  const node = make(p, 'switch', { gateway: knx.data.UId, tags: 'a|b' });
  p.model.removeGateway(knx);
  p.panels.component(node);
  const w = p.w;
  assert.equal($('#componentproperties [zel-manager-components="mainframe"] #zm-mainframe-name').length, 1);
  assert.equal($('#componentproperties .panel-footer [zel-manager-role="remove"]').length, 1, 'Remove sits in the footer');
  assert.equal($('#zm-mainframe-gateway').val(), 'zel-ghost', 'a removed gateway opens on the virtual one');
  assert.equal(node.data.getParamVal('gateway').data.UId, 'zel-ghost');
  assert.equal($('.protocols[zel-manager-protocol="knx"]').css('display'), 'none');
  assert.equal(w.COMPONENTS_MAINFRAME.source, 'components-mainframe.html');
  assert.deepEqual(plain($('#zm-mainframe-type option').map((i, o) => o.value).get()), ['switch', 'lock', 'info-color']);
  assert.deepEqual(plain($('.zm-tags .zm-tag > span').map((i, e) => e.textContent).get()), ['a', 'b']);
  // A tag typed with Enter joins the component and the preference list.
  $('[zel-manager-role="tag-input"]').val('c|a').trigger($.Event('keydown', { key: 'Enter' }));
  assert.equal(node.data.getParamVal('tags'), 'a|b|c');
  assert.deepEqual(plain(p.prefs.store.tagList), ['c', 'a']);
  $('[zel-manager-role="copy-json"]').trigger('click');
  assert.deepEqual(JSON.parse(w.__copied[0]).UId, node.data.UId);
  assert.match(w.__copied[0], /^\{\n {2}"UId"/);
  $('#zm-mainframe-gateway').val('nope').append('<option value="nope">x</option>').val('nope').trigger('change');
  assert.deepEqual(plain(w.__alerts), ['No gateway node linked with selected option']);
});

test('the hidden Log button opens the server log of the shown component', async () => {
  const p = await panelsPage();
  const node = make(p, 'switch', { UId: '77' });
  p.panels.component(node);
  const $log = p.$('#componentproperties [zel-manager-role="log"]');
  assert.equal($log.prop('hidden'), true);
  const lines = [];
  const log = p.w.console.log;
  p.w.console.log = (...a) => lines.push(a.join(' '));
  try { $log.trigger('click'); } finally { p.w.console.log = log; }
  assert.deepEqual(lines, ['[zel:77] ']);
});

test('panel styles are installed once per text and scoped under their class', async () => {
  const p = await panelsPage();
  const $ = p.$;
  const dp = make(p, 'knxDatapoint');
  for (let i = 0; i < 3; i++) p.panels.component(dp);
  const styles = $('style[data-panel-css]');
  assert.equal(styles.length, 1);
  const cls = styles.attr('data-panel-css');
  assert.ok(p.w.document.documentElement.classList.contains(cls));
  assert.match(styles.text(), new RegExp(`^\\s*\\.${cls} \\.knxdp-row \\{`));
  const cases = [
    { text: 'a, b[x="1,2"], :is(c, d)', want: ['a', ' b[x="1,2"]', ' :is(c, d)'] },
    { text: 'html .x, :root', want: ['html .x', ' :root'] },
  ];
  for (const c of cases) assert.deepEqual(plain(p.w.ComponentPanels.splitSelectors(c.text)), c.want, c.text);
  p.panels.component(make(p, 'switch'));
  assert.ok(!p.w.document.documentElement.classList.contains(cls), 'a panel without styles drops the class');
});

test('the datapoint panel: DPT choice redraws the rows and drops bindings the new DPT lacks', async () => {
  const p = await panelsPage();
  const $ = p.$;
  const dp = make(p, 'knxDatapoint', { name: 'Strip' });
  p.panels.component(dp);
  assert.equal($('.knxdp-dpt option[value="1.001"]').text(), '1.001 - Switch');
  assert.equal($('.knxdp-fields').prop('hidden'), true);
  $('.knxdp-dpt').val('232.600').trigger('change');
  assert.deepEqual(plain($('.knxdp-fields tbody tr td:first-child').map((i, e) => e.textContent).get()), ['R', 'G', 'B']);
  for (const f of ['R', 'G', 'B']) dp.data.setParamVal('knx3/param/' + f, '11');
  $('.knxdp-dpt').val('1.001').trigger('change');
  assert.deepEqual(plain(Object.keys(dp.data.getData())).filter((k) => k.startsWith('knx3/param/')), []);
  assert.deepEqual(plain($('.knxdp-fields tbody tr td:first-child').map((i, e) => e.textContent).get()), ['b']);
  $('.knxdp-dpt-filter').val('colour rgb').trigger('input');
  const shown = $('.knxdp-dpt option').filter((i, o) => !o.hidden).map((i, o) => o.value).get();
  assert.ok(shown.includes('232.600') && !shown.includes('1.001') && shown.includes(''), shown.join());
  $('.knxdp-create').trigger('click');
  assert.equal($('.knxdp-fields tbody select').val(), dp.data.getParamVal('knx3/param/b'));
  assert.match(dp.data.getParamVal('customData'), /"plugin":"knxDatapoint"/);
});

test('the icon buttons copy, paste, link and unlink icons, each enabled only when it can act', async () => {
  const p = await panelsPage();
  const $ = p.$;
  const icon = (n) => ({ status: 'on', set: 'zel-icons', index: n });
  const a = make(p, 'switch', { name: 'A' });
  const b = make(p, 'switch', { name: 'B' });
  a.data.addParamVal('icons', [icon(1), icon(2)]);
  b.data.addParamVal('icons', [icon(7), icon(8)]);
  const enabled = () => ['copy', 'paste', 'link', 'unlink'].filter((x) => !$(`[zel-manager-role="icons-${x}"]`).prop('disabled'));
  p.panels.component(a);
  assert.deepEqual(enabled(), ['copy'], 'nothing copied yet, nothing linked');
  $('[zel-manager-role="icons-copy"]').trigger('click');
  assert.deepEqual(enabled(), ['copy', 'paste'], 'a component is not linked to itself');
  p.model.setSelectComponent(b);
  p.panels.component(b);
  assert.deepEqual(enabled(), ['copy', 'paste', 'link']);
  $('[zel-manager-role="icons-link"]').trigger('click');
  assert.equal(String(b.data.getParamVal('iconsLinkToComponentUID')), String(a.data.UId));
  assert.deepEqual(plain(b.data.getParamVal('icons')).map((i) => i.index), [1, 2], 'the linked icons follow A');
  assert.deepEqual(enabled(), ['copy', 'paste', 'link', 'unlink']);
  $('[zel-manager-role="icons-unlink"]').trigger('click');
  assert.equal(Number(b.data.getParamVal('iconsLinkToComponentUID')), -1);
  assert.equal(enabled().includes('unlink'), false);
});

test('a group\'s panel fills the shared top: the gateway and "None" are shown, and no panel function is missing', async () => {
  const p = await panelsPage();
  const $ = p.$;
  const knx = p.model.addGateway();
  knx.data.setProtocol('knx');
  knx.data.addParamVal('name', 'Line');
  const cases = [
    { name: 'a group on a gateway', params: { gateway: knx.data.UId }, gateway: String(knx.data.UId) },
    { name: 'a group without gateway opens on the virtual one', params: {}, gateway: 'zel-ghost' },
  ];
  for (const c of cases) {
    const node = make(p, 'group', Object.assign({ name: 'Kitchen window' }, c.params));
    const errors = [];
    const error = p.w.console.error;
    p.w.console.error = (...a) => errors.push(a.join(' '));
    try { p.panels.component(node); } finally { p.w.console.error = error; }
    assert.deepEqual(errors.filter((e) => /does not exist/.test(e)), [], c.name);
    const shown = (sel) => $(sel).find('option:selected').text();
    const $gw = $('#zm-mainframe-gateway');
    assert.equal($gw.val(), c.gateway, c.name);
    const g = p.model.getGatewayByUid(c.gateway).data;
    assert.equal(shown('#zm-mainframe-gateway'), `${g.getName()} - ${p.panels.protocolLabel(g.getProtocol())}`, c.name);
    assert.equal($('#zm-mainframe-linkedto').val(), 'None', c.name);
    assert.equal(shown('#zm-mainframe-linkedto'), 'None', c.name);
    assert.equal(String(node.data.getParamVal('gateway').data.UId), c.gateway, c.name);
    assert.equal($('#zm-mainframe-name').val(), 'Kitchen window', c.name);
    assert.equal($('[zel-manager-role="uid"]').text(), String(node.data.UId), c.name);
  }
});

test('"Copy value to" holds "None" and the current link until it is first opened or focused, then every linkable component', async () => {
  const p = await panelsPage();
  const $ = p.$;
  const lamps = [0, 1, 2].map((i) => make(p, 'switch', { name: `Lamp ${i}` }));
  make(p, 'group', { name: 'Hall' });
  const self = make(p, 'switch', { name: 'Self', 'gui/linkedto': String(lamps[1].data.UId) });
  const options = () => [...$('#zm-mainframe-linkedto option')].map((o) => o.textContent);
  for (const how of ['mousedown', 'focus', 'keydown']) {
    p.panels.component(self);
    assert.deepEqual(options(), ['None', 'Lamp 1'], `${how}: before`);
    assert.equal($('#zm-mainframe-linkedto').val(), String(lamps[1].data.UId), `${how}: the current link is shown`);
    $('#zm-mainframe-linkedto')[0].dispatchEvent(new p.w.Event(how, { bubbles: true }));
    assert.deepEqual(options(), ['None', 'Lamp 0', 'Lamp 1', 'Lamp 2'], `${how}: every linkable component but itself`);
    assert.equal($('#zm-mainframe-linkedto').val(), String(lamps[1].data.UId), `${how}: still the current link`);
  }
  $('#zm-mainframe-linkedto').val(String(lamps[2].data.UId))[0].dispatchEvent(new p.w.Event('change', { bubbles: true }));
  assert.equal(self.data.getParamVal('gui/linkedto'), String(lamps[2].data.UId), 'a choice is stored');
  const unlinked = make(p, 'switch', { name: 'Free' });
  p.panels.component(unlinked);
  assert.deepEqual(options(), ['None']);
  assert.equal($('#zm-mainframe-linkedto').val(), 'None');
});
