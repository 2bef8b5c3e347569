'use strict';
// The main window's layout in the boot page: the Components-tab fitting rule, the tab keys' order,
// library additions (default place, click counts, search, a failing dragged.js hook), the status
// bar's operations and counts, and the logic probe through the console queue.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('./bootpage');
const { DIST } = require('./harness');

const BODY = /<body>([\s\S]*)<\/body>/.exec(fs.readFileSync(path.join(DIST, 'index.html'), 'utf8'))[1]
  .replace(/<script[\s\S]*?<\/script>/g, '');
const HTML = `<!DOCTYPE html><html><head></head><body>${BODY}</body></html>`;

// Types of this fixture: a plain one, one whose hook builds a group with a child, and one whose hook
// adds two components and then throws.
const TYPES = [
  { id: 'switch', folder: 'switch', define: false, panel: null },
  { id: 'builder', folder: 'builder', define: false, panel: null, dragged: true },
  { id: 'broken', folder: 'broken', define: false, panel: null, dragged: true },
  { id: 'group', folder: 'group', define: false, panel: null },
];
const INIT = 'function onInitComponent(c) { onInitMainframeComponent(c); c.addParamVal("name", "New " + c.getType()); }';
const FILES = {
  'components/types.json': JSON.stringify(TYPES),
  'components/switch/init.js': INIT,
  'components/group/init.js': INIT,
  'components/builder/init.js': INIT,
  'components/broken/init.js': INIT,
  'components/builder/dragged.js': `function onDragged(o, parent) {
    var g = componentTypes.build('group', parent); componentTypes.build('switch', g); return g; }`,
  'components/broken/dragged.js': `function onDragged(o, parent) {
    var a = componentTypes.build('switch', parent); componentTypes.build('switch', a);
    zelManager.setSelectGateway(zelManager.getGateways()[1]);
    throw new Error('no bus here'); }`,
};
const LIBRARY = [
  { id: 'homeautomation', title: 'Home Automation', entries: [{ type: 'switch', label: 'Switch' }, { type: 'builder', label: 'Énergie builder' }] },
  { id: 'logics', title: 'Logic operations', entries: [{ type: 'broken', label: 'Broken' }, { type: 'nothere', label: 'Not embedded' }] },
];

function page(options = {}) {
  const p = startPage({ html: HTML, types: TYPES.map((t) => t.id), files: FILES, ...options });
  const w = p.window;
  w.eval('zelStartMainWindow()');
  w.componentTypes = w.eval('componentTypes');
  w.View.start({ model: () => w.zelManager, types: w.componentTypes, mode: w.AppMode, library: w.JSON.parse(JSON.stringify(LIBRARY)) });
  return { ...p, w, $: w.jQuery, m: w.zelManager };
}

function tree(m) {
  const out = [];
  const walk = (n, depth) => n.children.forEach((c) => { out.push('  '.repeat(depth) + c.data.getType()); walk(c, depth + 1); });
  walk(m.getComponentsRoot(), 0);
  return out.filter((t) => !/logic_zm_channel|logicdatatunnel|shell|wait|label/.test(t.trim()));
}

test('the Components tab gives way with the properties panel first, then the library, and gives the sizes back', () => {
  const { w } = page();
  const fit = new w.GUI.Fitter({ left: 300, right: 400, leftMin: 230, rightMin: 250, mainMin: 400, padding: 4 });
  let last = { left: 300, right: 400 };
  const cases = [
    { name: '1100 px: room for both', box: 1100, want: { left: 300, right: 392 } },
    { name: '900 px: the properties panel shrinks to its minimum, then the library', box: 900, want: { left: 242, right: 250 } },
    { name: '700 px: both at their minimums', box: 700, want: { left: 230, right: 250 } },
    { name: 'back to 1343 px: the sizes the user had', box: 1343, want: { left: 300, right: 400 } },
    { name: 'a size the user gives is kept as the preferred size', box: 1343, given: { left: 360, right: 400 }, want: { left: 360, right: 400 } },
    { name: 'and it is what comes back after a narrow window', box: 800, want: { left: 230, right: 250 } },
    { name: '', box: 1400, want: { left: 360, right: 400 } },
  ];
  for (const c of cases) {
    last = { ...fit.fit(c.box, c.given || last) };
    assert.deepEqual(last, c.want, c.name || 'back to the user\'s size');
  }
});

test('the tab bar keys go in screen order and skip zero-size, hidden and disabled tabs', () => {
  const { w } = page();
  const order = w.GUI.screenOrder([
    { index: 0, width: 80, left: 0 }, { index: 1, width: 90, left: 80 }, { index: 2, width: 0, left: 170 },
    { index: 3, width: 0, left: 170 }, { index: 4, width: 100, left: 170 }, { index: 5, width: 60, left: 270, disabled: true },
  ]).map((t) => t.index);
  assert.deepEqual(order, [0, 1, 4]);
  assert.deepEqual(w.GUI.screenOrder([{ index: 4, width: 9, left: 300 }, { index: 0, width: 9, left: 10 }]).map((t) => t.index), [0, 4]);
});

test('a library double click adds where the selection says', () => {
  const { w, $, m } = page();
  const cases = [
    { name: 'nothing selected: the root', select: null, want: 'root' },
    { name: 'a group selected: into the group', select: 'group', want: 'group' },
    { name: 'a component in a group selected: beside it', select: 'child', want: 'group' },
    { name: 'a root component selected: the root', select: 'rootswitch', want: 'root' },
  ];
  const group = w.componentTypes.build('group');
  const child = w.componentTypes.build('switch', group);
  const rootswitch = w.componentTypes.build('switch');
  const nodes = { group, child, rootswitch };
  for (const c of cases) {
    if (c.select) w.View.selectComponent(nodes[c.select]);
    else w.View.deselectComponent();
    $('#library .zm-library-entry[data-type="switch"]').trigger('dblclick');
    const added = m.getSelectComponent();
    assert.equal(added.data.getType(), 'switch', c.name);
    assert.equal(added.tParent === m.getComponentsRoot() ? 'root' : 'group', c.want, c.name);
    assert.equal(added.tParent === group ? group : m.getComponentsRoot(), added.tParent, c.name);
  }
});

test('quick repeated double clicks add once per double click', () => {
  const { w, $, m } = page();
  const entry = $('#library .zm-library-entry[data-type="switch"]')[0];
  const count = () => m.getComponentsByType(['switch']).length;
  const cases = [{ detail: 1, adds: 0 }, { detail: 2, adds: 0 }, { detail: 3, adds: 0 }, { detail: 4, adds: 1 }, { detail: 5, adds: 0 }, { detail: 6, adds: 1 }];
  for (const c of cases) {
    const before = count();
    entry.dispatchEvent(new w.MouseEvent('click', { bubbles: true, detail: c.detail }));
    assert.equal(count() - before, c.adds, `click ${c.detail}`);
  }
});

test('the library lists embedded types only, and its search ignores case and accents', () => {
  const { $ } = page();
  const visible = () => [...$('#library .zm-library-entry').filter(function () { return this.style.display !== 'none'; })
    .map(function () { return this.getAttribute('data-type'); }).get()];
  assert.deepEqual(visible(), ['switch', 'builder', 'broken']);
  const cases = [
    { q: 'ENERGIE', want: ['builder'], sections: ['Home Automation'], empty: true },
    { q: 'brok', want: ['broken'], sections: ['Logic operations'], empty: true },
    { q: 'switch', want: ['switch'], sections: ['Home Automation'], empty: true },
    { q: 'zzz', want: [], sections: [], empty: false },
    { q: '', want: ['switch', 'builder', 'broken'], sections: ['Home Automation', 'Logic operations'], empty: true },
  ];
  for (const c of cases) {
    $('#componentslibrary-finder').val(c.q).trigger('input');
    assert.deepEqual(visible(), c.want, c.q);
    assert.deepEqual([...$('#library > h3').filter(function () { return this.style.display !== 'none'; }).map(function () { return $(this).text(); }).get()], c.sections, c.q);
    assert.equal($('#componentslibrary .zm-library-empty').prop('hidden'), c.empty, c.q);
  }
});

test('a dragged.js hook builds and selects; one that throws leaves no trace and says so', () => {
  const { w, m, logs } = page();
  const gateways = m.getGateways();
  m.setSelectGateway(gateways[0]);
  const before = tree(m);
  const built = w.View.addLibraryComponent('builder', undefined, null);
  assert.equal(m.getSelectComponent(), built);
  assert.deepEqual(tree(m).slice(before.length), ['group', '  switch']);

  const kept = tree(m);
  const alerts = [];
  w.zelError = (text) => alerts.push(text);
  assert.equal(w.View.addLibraryComponent('broken', undefined, null), undefined);
  assert.deepEqual(tree(m), kept, 'both components it added are gone');
  assert.equal(m.getSelectGateway(), gateways[0], 'the selected gateway is back');
  assert.deepEqual(alerts, ['Can not add the component broken:\nno bus here']);
  assert.ok(logs.error.some((l) => l.includes('Can not add the component broken')));
});

test('moving a component before a sibling reorders it in the model', () => {
  const { w, m } = page();
  const g = w.componentTypes.build('group');
  const a = w.componentTypes.build('switch', g);
  const b = w.componentTypes.build('switch', g);
  const c = w.componentTypes.build('switch');
  const cases = [
    { name: 'before a sibling', node: b, sibling: a, want: [b, a] },
    { name: 'last (null)', node: b, sibling: null, want: [a, b] },
    { name: 'from the root into a group, before a child', node: c, sibling: b, want: [a, c, b] },
  ];
  for (const k of cases) {
    w.View.moveComponentBefore(k.node, k.sibling);
    assert.deepEqual([...g.children].map((n) => n.data.UId), k.want.map((n) => n.data.UId), k.name);
  }
  assert.equal(c.data.parentUId, g.data.UId);
});

test('the status bar stacks operations with "+N", and a loader gone without an end event clears them', () => {
  const { w, $ } = page();
  const sb = w.StatusBar;
  const text = () => $('#statusbar .zm-status-operation').text();
  $(w.document).trigger('app/load/begin', ['Saving project...']);
  $(w.document).trigger('app/load/begin', ['Uploading...']);
  assert.deepEqual([...sb.state.operations], ['Saving project...', 'Uploading...']);
  assert.equal(text(), 'Uploading...+1');
  $(w.document).trigger('app/load/end');
  assert.equal(text(), 'Saving project...');
  $(w.document).trigger('app/load/begin');
  assert.equal(text(), 'Wait+1');
  sb.poll();
  assert.deepEqual([...sb.state.operations], [], 'the loader is not visible: the stack empties');
  assert.equal($('#statusbar .zm-status-operation').css('display'), 'none');
});

test('the status bar counts components and groups, special components left out', () => {
  const { w, $ } = page();
  const g = w.componentTypes.build('group');
  w.componentTypes.build('switch', g);
  w.componentTypes.build('switch');
  w.StatusBar.count();
  assert.equal($('#statusbar .zm-status-count').text(), '2 - 1');
  assert.equal(w.StatusBar.state.selection, false);
});

test('the status bar counts again after each change of the model, and an idle poll writes nothing to the page', () => {
  const { w, $, m } = page();
  const g = w.componentTypes.build('group');
  const a = w.componentTypes.build('switch', g);
  const b = w.componentTypes.build('switch');
  w.StatusBar.poll();
  const cases = [
    { name: 'a component added', change: () => w.componentTypes.build('switch', g), want: '3 - 1' },
    { name: 'a component made a group', change: () => b.data.setType('group'), want: '2 - 2' },
    { name: 'a component marked special', change: () => a.data.setParamVal('special', 'extra'), want: '1 - 2' },
    { name: 'a group removed with its members', change: () => m.removeComponent(g), want: '0 - 1' },
  ];
  for (const c of cases) {
    c.change();
    w.StatusBar.poll();
    assert.equal($('#statusbar .zm-status-count').text(), c.want, c.name);
  }
  const records = [];
  const watch = new w.MutationObserver((list) => records.push(...list));
  watch.observe(w.document.getElementById('statusbar'), { subtree: true, childList: true, attributes: true, characterData: true });
  for (let i = 0; i < 3; i++) w.StatusBar.poll();
  records.push(...watch.takeRecords());
  watch.disconnect();
  assert.deepEqual(records.map((r) => `${r.type} ${r.target.className || r.target.nodeName}`), []);
});

test('the logic probe runs through the console queue and reads its answer', () => {
  const cases = [
    { name: 'running', reply: 'LOGIC_UP', want: 'Logic running' },
    { name: 'stopped', reply: 'LOGIC_DOWN', want: 'Logic stopped' },
    { name: 'anything else', reply: 'sh: pgrep: not found', want: 'Checking logic' },
  ];
  for (const c of cases) {
    const { w, $, host } = page();
    const sent = [];
    w.zelDesk.ZELConsole = (cmd, cb) => { sent.push(cmd); cb({ status: c.reply + '\n' + cmd.split('echo ').pop() }); };
    w.zel.ip = '127.0.0.1';
    w.StatusBar.setConnected(true);
    assert.equal(sent.length, 1, c.name);
    assert.ok(sent[0].includes('pgrep -x Vantrel >/dev/null && echo LOGIC_UP || echo LOGIC_DOWN'), sent[0]);
    assert.equal(w.StatusBar.state.logic, c.want, c.name);
    assert.equal($('#statusbar .zm-status-connection').text(), '127.0.0.1');
    w.StatusBar.setConnected(false);
    assert.equal($('#statusbar .zm-status-connection').text(), 'Disconnected');
    void host;
  }
});

test('a logic probe without a reply is unknown, and a reply after disconnection is ignored', async () => {
  const { w } = page();
  let pending;
  w.zelDesk.ZELConsole = (cmd, cb) => { pending = () => cb({ status: 'LOGIC_UP\n' + cmd.split('echo ').pop() }); };
  w.StatusBar.setConnected(true);
  w.StatusBar.setConnected(false);
  pending();
  assert.equal(w.StatusBar.state.connected, false);
  assert.equal(w.StatusBar.state.logic, 'Checking logic');
});

test('a filled panel is tidied: empty sections, edge breaks, first and last marks, a rule after a rule', () => {
  const { w } = page();
  const cases = [
    { name: 'a section with only hidden parts is empty', html: '<div id="s"><input type="hidden"><span style="display:none">x</span><br></div>',
      check: (c) => c.querySelector('#s').classList.contains('panel-section-empty') },
    { name: 'a section with a shown control is not', html: '<div id="s"><select></select></div>',
      check: (c) => !c.querySelector('#s').classList.contains('panel-section-empty') },
    { name: 'a hidden protocol section is empty even with fields inside', html: '<div id="s" class="protocols" style="display:none"><input></div>',
      check: (c) => c.querySelector('#s').classList.contains('panel-section-empty') },
    { name: 'breaks at both edges go, inner breaks stay', html: '<div id="s"><br><br><label>a</label><br><input><br></div>',
      check: (c) => c.querySelectorAll('#s br').length === 1 && c.querySelector('#s').firstElementChild.tagName === 'LABEL' },
    { name: 'blank blocks are passed and the first shown element is marked, into nested blocks',
      html: '<div id="s"><div></div><div id="f"><br><span id="in">Name</span></div><p id="l">end</p></div>',
      check: (c) => c.querySelector('#f').classList.contains('panel-section-first') && c.querySelector('#in').classList.contains('panel-section-first') &&
        c.querySelector('#l').classList.contains('panel-section-last') && !c.querySelector('#f br') },
    { name: 'a rule right after a rule is double; one after shown text is not',
      html: '<div><hr id="a"><span style="display:none">hidden</span><hr id="b"><label>x</label><hr id="c"></div>',
      check: (c) => !c.querySelector('#a').classList.contains('panel-hr-double') && c.querySelector('#b').classList.contains('panel-hr-double') &&
        !c.querySelector('#c').classList.contains('panel-hr-double') },
    { name: 'tidying again after a section shows undoes its empty mark', html: '<div id="s" style="display:none"><input></div>',
      check: (c) => { c.querySelector('#s').style.display = ''; w.View.trimPanelSectionBreaks(c); return !c.querySelector('#s').classList.contains('panel-section-empty'); } },
  ];
  for (const c of cases) {
    const box = w.document.createElement('div');
    box.innerHTML = c.html;
    w.document.body.appendChild(box);
    w.View.trimPanelSectionBreaks(box);
    assert.ok(c.check(box), c.name);
    box.remove();
  }
});
