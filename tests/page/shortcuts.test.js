'use strict';
// The keyboard shortcut table, row by row, against the real page: focus in fields, the tabs, the
// tree's place, the clipboard and open dialogs.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { settle, DIST } = require('./harness');
const { startPage } = require('./bootpage');

const INDEX = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
const part = (start, end) => INDEX.slice(INDEX.indexOf(start), INDEX.indexOf(end));
const HTML = `<!DOCTYPE html><html><head></head><body>${part('<div id="menubar">', '<!-- tool windows -->')}` +
  `${part('<div id="tabs">', '<!-- modal windows -->')}` +
  '<input id="text" type="text"><input id="check" type="checkbox"><textarea id="area"></textarea>' +
  '<div id="editable" contenteditable="true"></div><button id="button">b</button></body></html>';

const ACTS = ['pass', 'swallow', 'newProject', 'open', 'save', 'upload', 'findInTree', 'copy', 'paste', 'addGroup',
  'addComponent', 'editorHelp', 'debugMode', 'menuBar', 'selectAll', 'remove', 'focusName', 'contextMenu'];

// What the start-up file hands the shortcuts.
const parts = (w) => ({ window: w, mainmenu: () => w.mainmenu, app: w.application, model: () => w.zelManager,
  selection: w.TreeSelection, nav: w.KeyboardNav, menus: w.presenter.menu, gui: w.GUI, tree: () => w.zelMainTrees.mounted() && w.zelMainTrees.mounted().tree });

// The page with the tree in the Components tab and one row; the shortcuts' actions recorded.
async function page() {
  const p = startPage({ html: HTML });
  await settle();
  await settle();
  const w = p.window;
  const doc = w.document;
  // the boot page's own tree list when it has one
  const tree = doc.getElementById('componentscontainer') || doc.createElement('div');
  tree.id = 'componentscontainer';
  const row = doc.createElement('div');
  row.className = 'zm-tree-row';
  row.tabIndex = 0;
  tree.appendChild(row);
  doc.getElementById('mycomponents').appendChild(tree);
  const done = [];
  const act = {};
  for (const a of ACTS) act[a] = (e) => { done.push(a); return a === 'pass' ? 'pass' : undefined; };
  const world = { editable: true, clipboard: false };
  // the presenter's two answers about the tree; everything else is read from the page
  const state = { treeEditable: () => world.editable, clipboard: () => world.clipboard };
  const installed = w.KeyboardShortcut.install({ ...parts(w), act, state });
  return { ...p, w, doc, tree, row, done, world, installed };
}

function press(p, init, target) {
  const el = target || p.doc.activeElement || p.doc.body;
  const e = new p.w.KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  el.dispatchEvent(e);
  return e;
}

const focus = (id) => (p) => p.doc.getElementById(id).focus();
const inEditor = (p) => {
  // the editor tab: the tree moves into the editor's side panel, the Components tab is hidden
  if (p.w.GUI && p.w.GUI.layout('createcomponents')) {
    p.w.GUI.activate(p.w.GUI.TAB.EDITOR);
    return;
  }
  p.doc.getElementById('myinterface').appendChild(p.tree);
  p.doc.getElementById('mycomponents').style.display = 'none';
};

const cases = [
  // key, setup, expected action (undefined: no row acted), whether the default is cancelled
  { name: 'Ctrl+Alt+X is passed on untouched', key: { key: 'x', ctrlKey: true, altKey: true }, want: 'pass', prevented: false },
  { name: 'Alt+Left is swallowed', key: { key: 'ArrowLeft', altKey: true }, want: 'swallow', prevented: true },
  { name: 'Alt+Right is swallowed while typing', setup: focus('text'), key: { key: 'ArrowRight', altKey: true }, want: 'swallow' },
  { name: 'Ctrl+N', key: { key: 'n', ctrlKey: true }, want: 'newProject', prevented: true },
  { name: 'Ctrl+N while typing is the field\'s', setup: focus('text'), key: { key: 'n', ctrlKey: true }, want: undefined, prevented: false },
  { name: 'Ctrl+N on a check box is not typing', setup: focus('check'), key: { key: 'n', ctrlKey: true }, want: 'newProject' },
  { name: 'Ctrl+N on a button is not typing', setup: focus('button'), key: { key: 'n', ctrlKey: true }, want: 'newProject' },
  { name: 'Ctrl+F', key: { key: 'f', ctrlKey: true }, want: 'findInTree' },
  { name: 'Ctrl+F in a text area', setup: focus('area'), key: { key: 'f', ctrlKey: true }, want: undefined },
  { name: 'Ctrl+S while typing', setup: focus('area'), key: { key: 's', ctrlKey: true }, want: 'save', prevented: true },
  { name: 'Ctrl+S in an editable element', setup: focus('editable'), key: { key: 'S', ctrlKey: true }, want: 'save' },
  { name: 'Alt+C in the Components tab', key: { key: 'c', altKey: true }, want: 'copy' },
  { name: 'Alt+C with the tree not editable', setup: (p) => { p.world.editable = false; }, key: { key: 'c', altKey: true }, want: undefined },
  { name: 'Alt+C in the editor tab, focus elsewhere', setup: inEditor, key: { key: 'c', altKey: true }, want: undefined },
  { name: 'Alt+C in the editor tab, focus in its tree', setup: (p) => { inEditor(p); p.row.focus(); }, key: { key: 'c', altKey: true }, want: 'copy' },
  { name: 'Alt+V with an empty clipboard', key: { key: 'v', altKey: true }, want: undefined },
  { name: 'Alt+V with components copied', setup: (p) => { p.world.clipboard = true; }, key: { key: 'v', altKey: true }, want: 'paste' },
  { name: 'Alt+V while typing', setup: (p) => { p.world.clipboard = true; focus('text')(p); }, key: { key: 'v', altKey: true }, want: undefined },
  { name: 'Ctrl+O', key: { key: 'o', ctrlKey: true }, want: 'open' },
  { name: 'Ctrl+0', key: { key: '0', ctrlKey: true }, want: 'addGroup' },
  { name: 'Ctrl+G', key: { key: 'g', ctrlKey: true }, want: 'addGroup' },
  { name: 'Ctrl+G while typing', setup: focus('text'), key: { key: 'g', ctrlKey: true }, want: undefined },
  { name: 'Ctrl+1', key: { key: '1', ctrlKey: true }, want: 'addComponent' },
  { name: 'Ctrl+7', key: { key: '7', ctrlKey: true }, want: 'addComponent' },
  { name: 'Ctrl+2 is no shortcut', key: { key: '2', ctrlKey: true }, want: undefined, prevented: false },
  { name: 'F4 while typing', setup: focus('text'), key: { key: 'F4' }, want: 'upload' },
  { name: 'F1 in the Components tab', key: { key: 'F1' }, want: undefined },
  { name: 'F1 in the editor tab', setup: inEditor, key: { key: 'F1' }, want: 'editorHelp' },
  { name: 'Ctrl+Alt+D', key: { key: 'd', ctrlKey: true, altKey: true }, want: 'debugMode' },
  { name: 'F10', key: { key: 'F10' }, want: 'menuBar' },
  { name: 'Ctrl+A in the tree', setup: (p) => p.row.focus(), key: { key: 'a', ctrlKey: true }, want: 'selectAll' },
  { name: 'Ctrl+A outside the tree', key: { key: 'a', ctrlKey: true }, want: undefined, prevented: false },
  { name: 'Delete in the Components tab', key: { key: 'Delete' }, want: 'remove' },
  { name: 'Delete with a dialog open', setup: (p) => { const d = p.doc.createElement('div'); d.className = 'ui-dialog'; p.doc.body.appendChild(d); },
    key: { key: 'Delete' }, want: undefined },
  { name: 'Delete while typing', setup: focus('text'), key: { key: 'Delete' }, want: undefined },
  { name: 'Delete in the editor tab, focus in its tree', setup: (p) => { inEditor(p); p.row.focus(); }, key: { key: 'Delete' }, want: 'remove' },
  { name: 'Delete in the editor tab, focus elsewhere', setup: inEditor, key: { key: 'Delete' }, want: undefined },
  { name: 'F2 without a selected component', key: { key: 'F2' }, want: undefined },
  { name: 'F2 with one selected component',
    setup: (p) => p.w.zelManager.setSelectComponent(p.w.zelManager.getComponentByUid('zel-label')), key: { key: 'F2' }, want: 'focusName' },
  { name: 'Shift+F10 on a tree row', setup: (p) => p.row.focus(), key: { key: 'F10', shiftKey: true }, want: 'contextMenu' },
  { name: 'the Menu key on a tree row', setup: (p) => p.row.focus(), key: { key: 'ContextMenu' }, want: 'contextMenu' },
  { name: 'Shift+F10 elsewhere', key: { key: 'F10', shiftKey: true }, want: undefined },
  { name: 'Ctrl+P is passed on', key: { key: 'p', ctrlKey: true }, want: undefined, prevented: false },
];

for (const c of cases) {
  test(`shortcut: ${c.name}`, async () => {
    const p = await page();
    if (c.setup) c.setup(p);
    const e = press(p, c.key);
    assert.deepEqual(p.done, c.want === undefined ? [] : [c.want]);
    if (c.prevented !== undefined) assert.equal(e.defaultPrevented, c.prevented);
    p.installed.destroy();
  });
}

test('the table holds its 18 rows in order, and a lone Alt moves the focus to the menu bar and back', async () => {
  const p = await page();
  assert.deepEqual(Array.from(p.w.KeyboardShortcut.ROWS, (r) => r.act), ['pass', 'swallow', 'newProject', 'findInTree', 'save',
    'copy', 'paste', 'open', 'addGroup', 'addComponent', 'upload', 'editorHelp', 'debugMode', 'menuBar', 'selectAll', 'remove',
    'focusName', 'contextMenu']);
  p.installed.destroy();
  // the real actions: Alt pressed and released alone, then F10, with the real menu bar
  const installed = p.w.KeyboardShortcut.install(parts(p.w));
  p.doc.getElementById('text').focus();
  const alt = (type) => p.doc.activeElement.dispatchEvent(new p.w.KeyboardEvent(type, { key: 'Alt', altKey: type === 'keydown', bubbles: true }));
  alt('keydown');
  alt('keyup');
  assert.equal(p.doc.activeElement.textContent, 'File');
  press(p, { key: 'F10' });
  assert.equal(p.doc.activeElement.id, 'text');
  // Alt used with another key is no lone Alt
  alt('keydown');
  press(p, { key: 'x', altKey: true });
  alt('keyup');
  assert.equal(p.doc.activeElement.id, 'text');
  // Ctrl+S is swallowed even when its action is missing, and the save goes through the menu's road
  const saves = [];
  p.w.presenter.application.saveProjectInBackground = (...a) => saves.push(a.filter((x) => x !== undefined));
  const e = press(p, { key: 's', ctrlKey: true });
  assert.equal(e.defaultPrevented, true);
  await new Promise((r) => setTimeout(r, 5));
  assert.deepEqual(saves, [[]]);
  installed.destroy();
});
