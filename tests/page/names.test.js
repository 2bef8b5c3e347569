'use strict';
// Every name the page calls by text resolves on the real page: the presenter's editing operations,
// the shortcut table's actions and conditions and what the start-up hands the shortcuts, the menu
// table's entry points, tool windows and scripts, and the commands of the three context menus.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('./bootpage');
const { DIST, settle, BODY_HTML } = require('./harness');

const HTML = BODY_HTML;

// The presenter's operations on components, users, gateways, relations and the program.
const OPERATIONS = [
  'addComponent', 'removeComponent', 'selectComponent', 'getSelectComponent', 'deselectComponent',
  'selectPreviousComponent', 'selectNextComponent', 'canSelectPreviousComponent', 'canSelectNextComponent',
  'getComponentByUid', 'getComponentByUUID', 'getUIComponentByName', 'getUIComponentByUserData',
  'getComponentsByType', 'getComponentsByTypeWithNames', 'getComponentsByTags', 'getComponentsByName',
  'getComponentsByPluginAndId', 'checkComponentExist', 'toggleSubComponents', 'fillComponentsInAccordion',
  'deleteComponentsInAccordion', 'requestComponentValues', 'renameComponent', 'isComponentNameLocked', 'isTreeEditable',
  'serializeComponentTree', 'flatComponentTree', 'flatListToComponentTrees', 'copyComponent', 'copyComponents',
  'getCopiedComponentTree', 'getCopiedComponentTrees', 'copiedComponentsHaveGroup', 'importComponentTrees',
  'addUser', 'removeUser', 'connectUser', 'selectUser', 'saveUser', 'loadUser', 'getSelectUser', 'getUserByName',
  'getUserById', 'addGateway', 'removeGateway', 'selectGateway', 'getSelectGateway', 'getGateways', 'getGatewayByName',
  'getGatewaysByProtocol', 'getGatewayByUid', 'addRelation', 'removeRelation',
  'setMode', 'applyZelEnabled', 'getSystemInfo', 'getHelpLink', 'getSkinName', 'generateUUID',
  // the whole-project operations
  'newProject', 'preLoadProject', 'loadProject', 'saveProjectInBackground', 'saveProject', 'reopenLastProject',
  'reopenKeptProject', 'confirmDiscard', 'isEmpty',
];

// What the shortcuts' actions call on the parts the start-up hands them.
const SHORTCUT_PARTS = {
  app: ['isTreeEditable', 'getCopiedComponentTrees', 'copyComponents', 'copyComponent', 'addComponent', 'selectComponent'],
  selection: ['count', 'roots', 'paste', 'removeAll'],
  nav: ['selectAll', 'removeFocused', 'rename', 'openContextMenu'],
  menus: ['openTree', 'openGateways'],
  gui: ['activeTab'],
};

// What the context menus' entries call on the parts handed to the menu manager.
const MENU_PARTS = {
  selection: ['count', 'has', 'roots', 'clear', 'set', 'paste', 'removeAll'],
  nav: ['rename'],
  gatewayRequests: ['refreshComponents'],
};

async function page() {
  const p = startPage({ html: HTML });
  const w = p.window;
  for (let i = 0; i < 300 && !w.jQuery.isReady; i++) await new Promise((r) => setTimeout(r, 10));
  await settle();
  await settle();
  return { ...p, w };
}

const fn = (owner, name) => !!owner && typeof owner[name] === 'function';

// Whether a script the tool's content loads defines `owner` with a member `member`.
function loadedWith(spec, owner, member) {
  const html = fs.readFileSync(path.join(DIST, spec.content), 'utf8');
  return [...html.matchAll(/<script src="\.\/([^"]+)"/g)].some((m) => {
    const file = path.join(DIST, m[1]);
    if (!fs.existsSync(file)) return false;
    const text = fs.readFileSync(file, 'utf8');
    return new RegExp(`(var|function)\\s+${owner}\\b`).test(text) && new RegExp(`\\b${member}\\b`).test(text);
  });
}

test('every named name resolves on the booted page', async () => {
  const { w } = await page();
  const missing = [];
  const need = (ok, what) => { if (!ok) missing.push(what); };

  for (const name of OPERATIONS) need(fn(w.application, name), `application.${name}`);

  const installed = w.KeyboardShortcut.current();
  need(!!installed, 'the installed shortcuts');
  for (const row of w.KeyboardShortcut.ROWS) {
    need(fn(installed.act, row.act), `shortcut ${row.name}: action ${row.act}`);
    for (const cond of row.when || []) need(fn(installed.state, cond.replace(/^!/, '')), `shortcut ${row.name}: condition ${cond}`);
  }
  for (const [part, names] of Object.entries(SHORTCUT_PARTS)) {
    for (const name of names) need(fn(installed.env[part], name), `shortcuts: ${part}.${name}`);
  }
  need(typeof installed.env.model().getSelectComponent === 'function', 'shortcuts: model().getSelectComponent');
  need(typeof installed.env.tree === 'function', 'shortcuts: tree()');

  const mm = w.mainmenu;
  const walk = (rows) => rows.forEach((r) => {
    const a = r.act || {};
    if (a.run) need(fn(mm, a.run), `menu ${r.command}: MainMenu.${a.run}`);
    if (a.window) need(!!w.presenter.windows[a.window[0]], `menu ${r.command}: window ${a.window[0]}`);
    if (a.script) need(fs.existsSync(path.join(DIST, a.script)), `menu ${r.command}: script ${a.script}`);
    if (a.tool) need(!!w.menu.TOOLS[a.tool], `menu ${r.command}: tool ${a.tool}`);
    if (r.sub) walk(r.sub);
  });
  walk(w.menu.bar((t) => t));
  for (const [key, spec] of Object.entries(w.menu.TOOLS)) {
    need(fs.existsSync(path.join(DIST, spec.content)), `tool ${key}: ${spec.content}`);
    if (spec.open) need(fn(mm, spec.open), `tool ${key}: MainMenu.${spec.open}`);
    // the tool's own scripts, loaded with its content, hold the names it calls when shown again or closed
    if (spec.onClose) need(loadedWith(spec, 'ToolWindows', spec.onClose), `tool ${key}: ToolWindows.${spec.onClose}`);
    if (spec.reopen) need(loadedWith(spec, ...spec.reopen.split('.')), `tool ${key}: ${spec.reopen}`);
  }

  const menus = w.presenter.menu;
  for (const [part, names] of Object.entries(MENU_PARTS)) {
    for (const name of names) need(fn(menus.env[part], name), `context menus: ${part}.${name}`);
  }
  need(fn(menus.env.tree(), 'setAllOpen'), 'context menus: tree().setAllOpen');
  // the editor's menu acts on the editor of the open interface, made when its tab first opens
  const editor = menus.env.editor() || w.InterfaceEditor.prototype;
  for (const [name, ul] of Object.entries(menus.menus)) {
    for (const li of ul.querySelectorAll('li[command]')) {
      const command = li.getAttribute('command');
      if (name === 'editor') need(fn(editor, `menu_${command}`), `editor menu: menu_${command}`);
      else need(Object.prototype.hasOwnProperty.call(w.MenuUIManager.COMMANDS[name], command), `${name} menu: ${command}`);
    }
  }
  assert.deepEqual(Object.keys(menus.menus).sort(), ['editor', 'gateways', 'tree']);

  assert.deepEqual(missing, []);
});
