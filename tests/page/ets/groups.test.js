'use strict';
// The "ETS project" group window over the real model, the real properties panel (TypeKit, the KNX
// address widgets), jsTree and the .esf reader: the stored list, the search, "Load file" and drops of
// a group onto the panel's fields.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { DIST, APP, load, until, settle } = require('../harness');
const { generatedTypeFiles } = require('../types/harness');
const { panelsPage } = require('../panels/helpers');

const JSTREE = path.resolve(__dirname, '..', '..', '..', 'node_modules', 'jstree', 'dist', 'jstree.min.js');
const SKIN = fs.readFileSync(path.join(DIST, 'skins', 'Skin_halvec.json'), 'utf8');
const STORED = `${APP}/data/project/assets/imports/knx/project.json`;

// An ETS group list: title line, then "Main.Middle.a/b/c", name, type, level separated by tabs.
const ESF = ['Casa Rossi',
  'Luci.Cucina.1/0/1\tLuce cucina Cmd\t1 Bit\tLow',
  'Luci.Cucina.1/0/2\tLuce cucina Feed\t1 Bit\tLow',
  'Luci.Città.1/1/7\tLampione <b>città</b>\t1 Bit\tLow',
  '',
  'Tapparelle.Sala.2/0/1\tTapparella Cmd\t1 Bit\tLow',
  'Tapparelle.Sala.2/0/2\tTapparella Feed\t1 Bit\tLow',
  'Tapparelle.Sala.2/0/3\tTapparella stop\t1 Bit\tLow'].join('\r\n');

async function groupsPage(stored) {
  const { files } = await generatedTypeFiles();
  const p = await panelsPage({ files: Object.assign({}, files, stored === undefined ? {} : { [STORED]: stored }) });
  const w = p.w;
  load(w, JSTREE);
  load(w, 'parsers/knx/opc-server.js');
  load(w, 'js/Presenter/Window-etsProject.js');
  w.__skinText = SKIN;
  w.eval(`
    zelManager.skin = JSON.parse(window.__skinText);
    TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return _D(t); },
      model: function () { return window.zelManager; }, panels: function () { return window.componentPanels; },
      desk: function () { return window.zelDesk; } });
    document.body.insertAdjacentHTML('beforeend', '<div id="etsProject"></div>');
    window.__groupAlerts = [];
    window.etsGroups = new WindowEtsProject({ QT: QT, model: function () { return zelManager; }, translate: function (t) { return t; },
      alert: function (t) { window.__groupAlerts.push(t); }, opc: function () { return OpcServer; },
      panel: function () { return document.getElementById('componentproperties'); }, searchDelayMs: 0 });
    etsGroups.assignWindow(document.getElementById('etsProject'));
  `);
  const win = w.etsGroups;
  const $ = w.jQuery;
  const anchors = () => [...w.document.querySelectorAll('#etsProject .jstree-anchor')]
    .filter((a) => !a.closest('.jstree-hidden')).map((a) => a.textContent.replace(/\u00a0/g, ' '));
  const ready = () => until(() => win.ready && w.document.querySelector('#etsProject .jstree-anchor'));
  return Object.assign(p, { win, $, anchors, ready });
}

// The tree the .esf reader stores, made by the reader itself in a bare page.
async function esfJson() {
  const p = await groupsPage();
  return JSON.stringify(p.w.OpcServer.parse(ESF));
}

test('the stored group list: array, single node or unreadable; names are shown as text', async () => {
  const json = await esfJson();
  const cases = [
    { name: 'the list the reader stored', stored: json, shown: 11, first: '1 Luci' },
    { name: 'one node on its own', stored: JSON.stringify(JSON.parse(json)[1]), shown: 5, first: '2 Tapparelle' },
    { name: 'no file', stored: undefined, shown: 0 },
    { name: 'not JSON', stored: '{"data": ', shown: 0 },
    { name: 'a number', stored: '42', shown: 0 },
    { name: 'nodes without data', stored: '[null, 3, "x"]', shown: 0 },
  ];
  for (const c of cases) {
    const p = await groupsPage(c.stored);
    p.win.show();
    await settle();
    if (c.shown) await p.ready();
    const shown = p.anchors();
    assert.equal(shown.length, c.shown, c.name);
    assert.equal(p.$('#etsProject .ets-groups-empty').css('display') !== 'none', c.shown === 0, `${c.name}: the empty notice`);
    if (c.first) assert.equal(shown[0], c.first, c.name);
    assert.equal(p.$('#etsProject').dialog('option', 'title'), 'ETS project');
    assert.equal(p.$('#etsProject').dialog('option', 'modal'), false, 'the panel stays reachable');
    if (c.stored === json) {
      assert.ok(shown.includes('1/1/7 Lampione <b>città</b>'), 'markup in a name is text');
      assert.equal(p.w.document.querySelector('#etsProject .jstree-anchor b'), null);
    }
  }
});

test('search: name or address, case- and accent-insensitive, addresses typed with other separators', async () => {
  const p = await groupsPage(await esfJson());
  p.win.show();
  await p.ready();
  const groups = () => [...p.win.shown()];
  const cases = [
    { q: 'cucina', want: ['1/0/1', '1/0/2'] },
    { q: 'CUCINA feed', want: ['1/0/2'] },
    { q: 'citta', want: ['1/1/7'] },
    { q: '1/0/1', want: ['1/0/1'] },
    { q: '1.0.1', want: ['1/0/1'] },
    { q: '2-0', want: ['2/0/1', '2/0/2', '2/0/3'] },
    { q: '1 1 7', want: ['1/1/7'] },
    { q: '123.0.1', want: [] },
    { q: 'nothing like it', want: [] },
    { q: '', want: ['1/0/1', '1/0/2', '1/1/7', '2/0/1', '2/0/2', '2/0/3'] },
  ];
  for (const c of cases) {
    p.$('#etsProject .ets-groups-search').val(c.q).trigger('input');
    await until(() => p.win.query === c.q);
    await settle();
    assert.deepEqual(groups(), c.want, JSON.stringify(c.q));
    assert.equal(p.$('#etsProject .ets-groups-none').css('display') !== 'none', c.want.length === 0, `${JSON.stringify(c.q)}: "No results"`);
  }
});

test('"Load file": the group list is read, stored for the next opening and shown; a broken list is reported', async () => {
  const p = await groupsPage();
  p.win.show();
  await settle();
  assert.equal(p.anchors().length, 0);
  const picks = [];
  p.host.files.set('/home/u/casa.esf', ESF);
  p.host.files.set('/home/u/broken.esf', 'title\nno tabs and no address');
  p.w.QT.getOpenFileName = (title, dir, filter) => { picks.push([title, filter]); return Promise.resolve(picks.length === 1 ? '/home/u/casa.esf' : '/home/u/broken.esf'); };
  await p.win.loadFile();
  await p.ready();
  assert.deepEqual(picks[0], ['Load file', 'ETS group list (*.esf)']);
  assert.equal(p.anchors().length, 11);
  assert.deepEqual(JSON.parse(p.host.files.get(STORED)), JSON.parse(await esfJson()), 'stored where the window reads it');
  assert.equal('knx/opc' in p.w, false);
  await p.win.loadFile();
  await settle();
  assert.deepEqual([...p.w.__groupAlerts], ['KNX OPC server file parsing error']);
  assert.equal(p.anchors().length, 11, 'the shown list stays');
});

// A component of `type` on a gateway of `protocol`, its panel shown.
function shown(p, type, protocol) {
  const gw = p.app.addGateway({ name: protocol + ' line', protocol });
  const node = p.app.addComponent({ type, gateway: gw.data.UId }, p.model.getComponentsRoot());
  p.panels.component(node);
  return node;
}

function group(p, address) {
  let found;
  p.w.WindowEtsProject.each(p.win.groups, (g) => { if (g.address === address) found = g; });
  return found;
}

const field = (p, key) => p.$('#componentproperties .zm-tk-address').filter(function () { return this.getAttribute('zel-manager-id') === key; })[0];

test('drops onto the panel: name, write address with the "Feed" partner, feedback alone; used groups hide', async () => {
  const p = await groupsPage(await esfJson());
  p.win.show();
  await p.ready();
  const cases = [
    { name: 'a write address takes the partner named with Feed', type: 'switch', protocol: 'knx', key: 'knx/write-address', group: '1/0/1',
      want: { 'knx/write-address': '1/0/1', 'knx/feedback-address': '1/0/2' } },
    { name: 'a group without a Feed partner sets the write address only', type: 'switch', protocol: 'knx', key: 'knx/write-address', group: '2/0/3',
      want: { 'knx/write-address': '2/0/3', 'knx/feedback-address': '//' } },
    { name: 'a feedback field takes the group itself', type: 'switch', protocol: 'knx', key: 'knx/feedback-address', group: '1/0/1',
      want: { 'knx/write-address': '//', 'knx/feedback-address': '1/0/1' } },
    { name: 'a shutter\'s long operation, with its feedback', type: 'shutter', protocol: 'knx2', key: 'knx/long-operation/write-address', group: '2/0/1',
      want: { 'knx/long-operation/write-address': '2/0/1', 'knx/long-operation/feedback-address': '2/0/2', 'knx/short-operation/write-address': '//' } },
  ];
  for (const c of cases) {
    p.win.showUsed = true;
    const node = shown(p, c.type, c.protocol);
    const target = field(p, c.key);
    assert.ok(target, `${c.name}: the panel has ${c.key}`);
    // the drop lands on one of the widget's inputs
    const part = target.querySelector('.knx-address-part');
    assert.equal(p.win.field(part), target, c.name);
    p.win.drop(p.win.field(part), group(p, c.group));
    for (const [k, v] of Object.entries(c.want)) {
      const stored = node.data.getParamVal(k);
      assert.equal(stored === '' || stored === undefined ? '//' : stored, v, `${c.name}: ${k}`);
    }
    const shownValue = p.$(field(p, c.key)).knxAddress('value');
    assert.equal(shownValue, c.group, `${c.name}: the widget shows it`);
    p.app.removeComponent(node, false);
  }

  // the name field renames the component through the panel
  const node = shown(p, 'switch', 'knx');
  const name = p.w.document.querySelector('#componentproperties input[zel-manager-id="name"]');
  assert.equal(p.win.field(name), name);
  p.win.drop(name, group(p, '1/1/7'));
  assert.equal(node.data.getParamVal('name'), 'Lampione <b>città</b>');

  // groups used by a component are hidden unless "Show used groups" is ticked
  p.win.drop(field(p, 'knx/write-address'), group(p, '1/0/1'));
  p.$('#etsProject .ets-groups-show-used').prop('checked', false).trigger('change');
  await p.ready();
  assert.deepEqual([...p.win.shown()], ['1/1/7', '2/0/1', '2/0/2', '2/0/3']);
  p.$('#etsProject .ets-groups-show-used').prop('checked', true).trigger('change');
  await p.ready();
  assert.equal(p.win.shown().length, 6);
});

test('only the panel\'s name and address fields take a drop', async () => {
  const p = await groupsPage(await esfJson());
  p.win.show();
  await p.ready();
  shown(p, 'switch', 'knx');
  const doc = p.w.document;
  const outside = doc.createElement('input');
  outside.setAttribute('zel-manager-id', 'name');
  doc.body.appendChild(outside);
  const cases = [
    { name: 'a name input outside the panel', el: outside },
    { name: 'the gateway chooser', el: doc.querySelector('#componentproperties #zm-mainframe-gateway') },
    { name: 'a panel heading', el: doc.querySelector('#componentproperties h5') },
    { name: 'the tree of the window itself', el: doc.querySelector('#etsProject .jstree-anchor') },
    { name: 'nothing', el: null },
  ];
  for (const c of cases) assert.equal(p.win.field(c.el), null, c.name);
});
