'use strict';
// The menu bar, the context menus and group files, on the boot page's scripts with the real model,
// shim and dictionaries.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { settle, DIST } = require('./harness');
const { startPage } = require('./bootpage');

// The boot page's body without its scripts: the containers the menus live in.
const INDEX = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
const part = (start, end) => INDEX.slice(INDEX.indexOf(start), INDEX.indexOf(end));
const HTML = `<!DOCTYPE html><html><head></head><body>${part('<div id="menubar">', '<!-- tool windows -->')}` +
  `${part('<div id="tabs">', '<!-- modal windows -->')}</body></html>`;

// The user's preferences: the page's own manager once it is there, else a plain store with its two calls.
function preferences(w) {
  if (!w.presenter.preferences) {
    const values = {};
    w.presenter.preferences = {
      getParameter: (k) => values[k],
      setParameter: (k, v) => { if (v === undefined) delete values[k]; else values[k] = v; },
      getApplicationPreference: () => undefined,
    };
  }
  return w.presenter.preferences;
}

async function page(options = {}) {
  const p = startPage({ html: HTML, ...options });
  await settle();
  await settle();
  const w = p.window;
  preferences(w);
  // the presenter's lists as a new project leaves them (the page here gets its project from the model)
  const app = w.presenter.application;
  if (app && app.history === undefined && typeof app.resetPresenterState === 'function') app.resetPresenterState();
  const alerts = [];
  w.zelAlert = (text, cb) => { alerts.push(text); if (cb) cb(); };
  w.zelConfirm = (text, ok) => { alerts.push(text); ok(); };
  return { ...p, w, alerts, mm: w.mainmenu, doc: w.document };
}

function entry(doc, selector) {
  return doc.querySelector(`#menu ${selector}`);
}

function openTop(p, cls) {
  const top = p.doc.querySelector(`#menu .mm-top.${cls}`);
  p.mm.view.open(top);
  return top;
}

function state(li) {
  if (!li) return 'absent';
  if (li.classList.contains('mm-hidden')) return 'hidden';
  return li.classList.contains('mm-disabled') ? 'disabled' : 'enabled';
}

test('the bar holds 92 fixed commands in 7 top menus and 6 sub-menus, and every command resolves', async () => {
  const p = await page();
  const rows = p.w.menu.bar((t) => t);
  const counts = {};
  let subs = 0;
  const commands = [];
  const walk = (list, top) => list.forEach((r) => {
    if (r.command) { counts[top] = (counts[top] || 0) + 1; commands.push(r); }
    if (r.sub && top !== undefined) subs++;
    if (r.sub) walk(r.sub, top === undefined ? r.label : top);
  });
  walk(rows);
  assert.deepEqual(counts, { File: 10, Project: 5, Users: 3, Tools: 29, Server: 16, Language: 26, Mode: 3 });
  assert.equal(subs, 6);
  assert.equal(new Set(commands.map((r) => r.command)).size, 92);
  const MainMenu = p.w.MainMenu;
  for (const r of commands) {
    const a = r.act;
    const kinds = ['run', 'call', 'script', 'tool', 'window'].filter((k) => a[k] !== undefined);
    assert.equal(kinds.length, 1, r.command);
    if (a.run) assert.equal(typeof MainMenu.prototype[a.run], 'function', r.command);
    if (a.tool) assert.ok(p.w.menu.TOOLS[a.tool], r.command);
    if (a.call) assert.match(a.call, /^[A-Za-z_$][\w$]*(\.[A-Za-z_$][\w$]*)+$/, r.command);
    // the built bar carries the command on its entry
    assert.ok(p.doc.querySelector(`#menu li[command="${r.command}"]`), r.command);
  }
  assert.deepEqual(p.logs.error, []);
});

test('what each top menu shows follows the connection, the recent list, the users, the skin and the host', async () => {
  const cases = [
    { name: 'disconnected', top: 'mm-project', want: { '.mm-connect': 'enabled', '.mm-disconnect': 'disabled' } },
    { name: 'connected', top: 'mm-project', setup: (p) => p.host.emit('zel://connection', { connection: 'Connection Ready' }),
      want: { '.mm-connect': 'disabled', '.mm-disconnect': 'enabled' } },
    { name: 'no recent projects', top: 'mm-file', want: { '.mm-recents': 'disabled' } },
    { name: 'two recent projects', top: 'mm-file',
      setup: (p) => preferences(p.w).setParameter('recents', [{ projectName: 'a.zel', projectPath: '/home/u/a.zel' },
        { projectName: 'b.zel', projectPath: '/home/u/<img src=x onerror=alert(1)>.zel' }]),
      want: { '.mm-recents': 'enabled' },
      check: (p) => {
        const labels = [...p.doc.querySelectorAll('#menu .mm-recents li .mm-text')].map((e) => e.textContent);
        assert.deepEqual(labels, ['/home/u/a.zel', '/home/u/<img src=x onerror=alert(1)>.zel']);
        assert.equal(p.doc.querySelector('#menu .mm-recents img'), null);
      } },
    { name: 'reopen off hides Save password', top: 'mm-file', want: { '.mm-reopen-password': 'hidden', '.mm-reopen-last': 'enabled' },
      check: (p) => assert.ok(entry(p.doc, '.mm-reopen-last').classList.contains('mm-sub-empty')) },
    { name: 'reopen on shows Save password', top: 'mm-file', setup: (p) => preferences(p.w).setParameter('reopenLastProject', true),
      want: { '.mm-reopen-password': 'enabled' },
      check: (p) => assert.ok(entry(p.doc, '.mm-reopen-last').classList.contains('mm-checked')) },
    { name: 'app-UI skin shows About', top: 'mm-file', want: { '.mm-about': 'enabled' } },
    { name: 'a skin without the app-UI product hides About', top: 'mm-file',
      setup: (p) => { p.w.zelManager.skin.HasPemu = false; }, want: { '.mm-about': 'hidden' } },
    { name: 'one user', top: 'mm-users', want: { '.mm-import-interface': 'disabled' },
      check: (p) => assert.deepEqual([...p.doc.querySelectorAll('#menu li[command="user_selected"]')].map((e) => e.textContent), ['admin']) },
    { name: 'two users', top: 'mm-users',
      setup: (p) => {
        const m = p.w.zelManager;
        m.addUser('<b>guest</b>');
        m.m_oSelUser = m.getUsers()[0];
      },
      want: { '.mm-import-interface': 'enabled' },
      check: (p) => {
        const users = [...p.doc.querySelectorAll('#menu li[command="user_selected"]')];
        assert.deepEqual(users.map((e) => e.textContent), ['admin', '<b>guest</b>']);
        assert.deepEqual(users.map((e) => e.classList.contains('mm-checked')), [true, false]);
        assert.deepEqual([...p.doc.querySelectorAll('#menu .mm-import-interface li')].map((e) => e.textContent), ['<b>guest</b>']);
      } },
    { name: 'the host offers the web configurator', top: 'mm-server', want: { '.mm-web-configurator': 'enabled' } },
    { name: 'no web configurator hook', top: 'mm-server', setup: (p) => { delete p.w.zelOpenWebConfigurator; },
      want: { '.mm-web-configurator': 'hidden' } },
  ];
  for (const c of cases) {
    const p = await page();
    if (c.setup) c.setup(p);
    openTop(p, c.top);
    for (const [sel, want] of Object.entries(c.want)) assert.equal(state(entry(p.doc, sel)), want, `${c.name}: ${sel}`);
    if (c.check) c.check(p);
  }
});

test('separators show only between visible entries; sub-menus with nothing usable are disabled, deepest first', async () => {
  const p = await page();
  const MenuBar = p.w.MenuBar;
  const E = (label, extra = {}) => ({ label, command: label, ...extra });
  const cases = [
    { name: 'leading, doubled and trailing separators', rows: [{}, E('a'), {}, {}, E('b'), {}], hide: [], want: 'S|a|s|S|b|S' },
    { name: 'a group whose entries are all hidden', rows: [E('a'), {}, E('b'), E('c'), {}, E('d')], hide: ['b', 'c'], want: 'a|s|H|H|S|d' },
    { name: 'nothing after the last separator', rows: [E('a'), {}, E('b')], hide: ['b'], want: 'a|S|H' },
  ];
  for (const c of cases) {
    const ul = p.doc.createElement('ul');
    p.mm.view.fill(ul, c.rows);
    for (const h of c.hide) MenuBar.setShown(ul.querySelector(`li[command="${h}"]`), false);
    MenuBar.tidy(ul);
    const shape = [...ul.children].map((li) => {
      const hidden = li.classList.contains('mm-hidden');
      if (li.classList.contains('mm-sep')) return hidden ? 'S' : 's';
      return hidden ? 'H' : li.getAttribute('command');
    }).join('|');
    assert.equal(shape, c.want, c.name);
  }
  // nested: an outer sub-menu whose only entry is a sub-menu of hidden entries
  const ul = p.doc.createElement('ul');
  p.mm.view.fill(ul, [E('x', { sub: [E('inner', { command: undefined, sub: [E('leaf')] })] }), E('y', { sub: [E('ok')] })]);
  MenuBar.setShown(ul.querySelector('li[command="leaf"]'), false);
  MenuBar.tidy(ul);
  const inner = [...ul.querySelectorAll('li.mm-has-sub')].map((li) => li.classList.contains('mm-disabled'));
  assert.deepEqual(inner, [true, true, false]);
});

test('the languages are sorted by their label in the current language', async () => {
  const files = {};
  for (const f of fs.readdirSync(path.join(DIST, 'dictionaries'))) {
    files[`/opt/halvec/data/html/dictionaries/${f}`] = fs.readFileSync(path.join(DIST, 'dictionaries', f), 'utf8');
  }
  const p = await page({ files });
  const expect = {
    en: ['Bulgarian', 'Chinese', 'Croatian', 'Czech', 'Danish', 'Deutsch', 'Dutch', 'English', 'Estonian', 'Finnish'],
    de: ['Bulgarisch', 'Chinesisch', 'Dänisch', 'Deutsch', 'Englisch', 'Estnisch', 'Finnisch', 'Französisch', 'Griechisch', 'Irisch'],
    it: ['Bulgaro', 'Ceco', 'Cinese', 'Croato', 'Danese', 'Estone', 'Finlandese', 'Francese', 'Greco', 'Inglese'],
  };
  for (const [lang, first] of Object.entries(expect)) {
    const d = new p.w.Dictionary(p.w.QT);
    assert.equal(d.loadDictionary(lang), true, lang);
    const rows = p.w.menu.bar(d.getName.bind(d));
    const language = rows.find((r) => r.cls === 'mm-language').sub;
    assert.equal(language.length, 26);
    assert.deepEqual(Array.from(language.slice(0, 10), (r) => r.label), first, lang);
    const codes = language.map((r) => r.command.slice('language_'.length));
    assert.equal(new Set(codes).size, 26);
    assert.ok(codes.includes('ch') && !codes.includes('zh'));
  }
  // a language change builds the bar again in that language
  const mm = p.mm;
  const dict = new p.w.Dictionary(p.w.QT);
  dict.loadDictionary('en');
  mm.env.translate = dict.getName.bind(dict);
  // the presenter's dictionary is the one _D reads
  p.w.application = p.w.presenter.application = p.w.presenter.application || {};
  if (!p.w.application.Dictionary) p.w.application.Dictionary = dict;
  else mm.env.translate = (t) => p.w._D(t);
  mm.setLanguage('it');
  assert.equal(p.doc.querySelector('#menu .mm-top .mm-label').textContent, 'File');
  assert.equal(p.doc.querySelectorAll('#menu .mm-top .mm-label')[2].textContent, 'Utenti');
  assert.equal(p.doc.querySelector('#menu .mm-language li .mm-text').textContent, 'Bulgaro');
  openTop(p, 'mm-language');
  assert.ok(p.doc.querySelector('#menu li[command="language_it"]').classList.contains('mm-checked'));
});

test('a user picked in the Users menu is selected, the old editor goes and the Components tab shows', async () => {
  const p = await page();
  const m = p.w.zelManager;
  m.addUser('guest');
  const [admin, guest] = m.getUsers();
  p.w.application.selectUser(admin);
  p.w.View.ZM_Editor = { stale: true };
  p.w.GUI.activate(p.w.GUI.TAB.GATEWAYS);
  openTop(p, 'mm-users');
  const li = [...p.doc.querySelectorAll('#menu li[command="user_selected"]')].find((e) => e.textContent === 'guest');
  p.mm._dispatchSelect(li);
  assert.equal(m.getSelectUser(), guest);
  assert.equal(p.w.View.ZM_Editor, undefined, 'the editor of the old user is gone');
  assert.equal(p.w.GUI.activeTab(), p.w.GUI.TAB.COMPONENTS);
});

test('server entries while disconnected show the connection message and send nothing', async () => {
  const p = await page();
  const sent = [];
  p.w.presenter.serverMaintenance = { run: (c) => sent.push(c) };
  const checked = ['install_stable_logic', 'install_beta_logic', 'stop_logic', 'start_logic', 'startknxgateway',
    'stopknxgateway', 'services_restart', 'device_reboot', 'restore_database',
    'delete_all_data', 'open_web_configurator', 'disable_web_page', 'enable_web_page'];
  for (const command of checked) {
    p.alerts.length = 0;
    p.mm._dispatchSelect(p.doc.querySelector(`#menu li[command="${command}"]`));
    assert.deepEqual(p.alerts, ['A server connection is required to use this function!'], command);
  }
  assert.deepEqual(sent, []);
  // the three wizards' scripts run and say it in their own words (the wizard tests hold that text)
  for (const command of ['cloud_ports_wizard', 'openvpn_wizard', 'backup_wizard']) {
    p.alerts.length = 0;
    p.mm._dispatchSelect(p.doc.querySelector(`#menu li[command="${command}"]`));
    await settle();
    assert.deepEqual(p.alerts, [], command);
    assert.equal(p.mm.commands[command].script, `tools/${command}.js`, command);
  }
  // shutdown goes without the check; connected, a question comes first
  p.alerts.length = 0;
  p.mm._dispatchSelect(p.doc.querySelector('#menu li[command="shutdown"]'));
  assert.deepEqual(sent, ['shutdown']);
  p.host.emit('zel://connection', { connection: 'Connection Ready' });
  p.mm._dispatchSelect(p.doc.querySelector('#menu li[command="restore_database"]'));
  assert.deepEqual(p.alerts, ['Are you sure you want to restore the database?']);
  assert.deepEqual(sent, ['shutdown', 'restore_database']);
});

test('the upload check sends an admin with a short or common password to the user window', async () => {
  const md5 = (t) => require('node:crypto').createHash('md5').update(t).digest('hex');
  const cases = [
    { name: 'no password', password: '', blocked: true },
    { name: 'a common password as its digest', password: md5('password'), blocked: true },
    { name: 'a short plain text', password: 'abc', blocked: true },
    { name: 'a good digest', password: md5('correct horse battery'), blocked: false },
  ];
  for (const c of cases) {
    const p = await page();
    const admin = p.w.zelManager.getUserById('user_0');
    admin.data.password = c.password;
    const shown = [];
    p.w.presenter.windows.userManager.show = (node, mode) => shown.push(['userManager', node && node.data.name, mode]);
    p.w.presenter.windows.databaseManager.show = (node, params) => shown.push(['databaseManager', params.command]);
    assert.equal(p.mm.upload(), !c.blocked, c.name);
    if (c.blocked) {
      assert.deepEqual(p.alerts, ['Change admin default password before upload!'], c.name);
      assert.deepEqual(shown, [['userManager', 'admin', 'edit']], c.name);
    } else {
      assert.deepEqual(p.alerts, [], c.name);
      assert.deepEqual(shown, [['databaseManager', 'upload']], c.name);
    }
  }
});

test('reopen check entries: turning reopen off clears the saved login and hides Save password; the menu stays open', async () => {
  const p = await page();
  const prefs = preferences(p.w);
  prefs.setParameter('reopenLastProject', true);
  prefs.setParameter('reopenSavePassword', true);
  prefs.setParameter('lastProjectLogin', { user: 'admin' });
  const top = openTop(p, 'mm-file');
  assert.equal(state(entry(p.doc, '.mm-reopen-password')), 'enabled');
  p.mm.view.choose(entry(p.doc, '.mm-reopen-last'));
  assert.equal(prefs.getParameter('reopenLastProject'), false);
  assert.equal(prefs.getParameter('reopenSavePassword'), false);
  assert.equal(prefs.getParameter('lastProjectLogin'), undefined);
  assert.ok(top.classList.contains('mm-open'));
  assert.equal(state(entry(p.doc, '.mm-reopen-password')), 'hidden');
  assert.ok(!entry(p.doc, '.mm-reopen-last').classList.contains('mm-checked'));
});

test('a group file is rebuilt by parentUId: missing parents, cycles and repeated UIds give roots; anything but an array is refused', async () => {
  const p = await page();
  // parsed in the page, as the import parses the file
  const trees = (list) => p.w.MenuUIManager.groupTrees(p.w.JSON.parse(JSON.stringify(list)));
  const shape = (ts) => ts.map((t) => t.node.name + (t.children.length ? `(${shape(t.children)})` : '')).join(' ');
  const cases = [
    { name: 'a group with children, parents first', list: [{ UId: 20, name: 'g' }, { UId: 21, parentUId: 20, name: 'a' },
      { UId: 22, parentUId: 21, name: 'b' }, { UId: 23, parentUId: 20, name: 'c' }], want: 'g(a(b) c)' },
    { name: 'a parent missing from the list', list: [{ UId: 30, parentUId: 99, name: 'x' }, { UId: 31, parentUId: 30, name: 'y' }],
      want: 'x(y)' },
    { name: 'a two-entry cycle', list: [{ UId: 1, parentUId: 2, name: 'a' }, { UId: 2, parentUId: 1, name: 'b' },
      { UId: 3, parentUId: 2, name: 'c' }], want: 'a b(c)' },
    { name: 'an entry its own parent', list: [{ UId: 5, parentUId: 5, name: 'self' }], want: 'self' },
    { name: 'a repeated UId', list: [{ UId: 7, name: 'first' }, { UId: 7, parentUId: 7, name: 'again' },
      { UId: 8, parentUId: 7, name: 'child' }], want: 'first(child) again' },
    { name: 'UIds as text and as numbers', list: [{ UId: '40', name: 'g' }, { UId: 41, parentUId: 40, name: 'a' }], want: 'g(a)' },
    { name: 'entries that are not objects are left out', list: [null, 3, 'x', [1], { UId: 1, name: 'kept' }], want: 'kept' },
    { name: 'an empty list', list: [], want: '' },
  ];
  for (const c of cases) assert.equal(shape(trees(c.list)), c.want, c.name);
  // prototype keys are dropped at every level, as the model's copies drop them
  const [t] = p.w.MenuUIManager.groupTrees(p.w.JSON.parse('[{"UId":1,"name":"g","__proto__":{"polluted":1},"gui":{"constructor":{"x":1},"a":2}}]'));
  assert.equal(Object.prototype.hasOwnProperty.call(t.node, '__proto__'), false);
  assert.equal(t.node.polluted, undefined);
  assert.deepEqual(Object.keys(t.node.gui), ['a']);
  assert.equal({}.polluted, undefined);
  for (const bad of [{}, 'text', null, 42]) assert.throws(() => p.w.MenuUIManager.groupTrees(bad), /not a group file/);
});

test('importing a group file that is unreadable or not an array shows an error and imports nothing', async () => {
  const cases = [
    { name: 'not JSON', text: '{oops', error: true },
    { name: 'an object', text: '{"UId":1}', error: true },
    { name: 'empty file', text: '', error: true },
    { name: 'a list', text: '[{"UId":20,"type":"group","name":"g"},{"UId":21,"parentUId":20,"type":"switch","name":"s"}]', error: false },
  ];
  for (const c of cases) {
    const p = await page({ files: { '/tmp/g.zmg': c.text }, commands: { dialog_open_file: () => '/tmp/g.zmg' } });
    const imported = [];
    p.w.presenter.application = p.w.application = p.w.presenter.application || {};
    p.w.application.importComponentTrees = (trees) => { imported.push(trees); return []; };
    await p.w.presenter.menu.importGroup();
    if (c.error) {
      assert.deepEqual(p.alerts, ["Can't read the group file"], c.name);
      assert.deepEqual(imported, [], c.name);
    } else {
      assert.deepEqual(p.alerts, [], c.name);
      assert.equal(imported.length, 1);
      assert.deepEqual(JSON.parse(JSON.stringify(imported[0].map((t) => [t.node.name, t.children.map((k) => k.node.name)]))),
        [['g', ['s']]]);
    }
  }
});

test('the tree context menu: row entries need a row and an editable tree; the empty part disables them', async () => {
  const p = await page();
  const m = p.w.zelManager;
  const tree = p.doc.createElement('div');
  tree.id = 'componentscontainer';
  p.doc.getElementById('mycomponents').appendChild(tree);
  const group = m.addComponent(50, undefined, undefined, 'group');
  group.data.name = 'Lights';
  const row = p.doc.createElement('div');
  row.id = group.data.id;
  tree.appendChild(row);
  const menu = p.w.presenter.menu;
  const enabled = () => Object.fromEntries([...menu.menus.tree.querySelectorAll('li.cm-entry')].map((li) =>
    [li.getAttribute('command'), !li.classList.contains('cm-disabled')]));
  const cases = [
    { name: 'a group row', target: row, want: { add_group: true, remove: true, rename: true, copy: true, paste: false,
      export_group: true, import_group: true, expand_all: true, collapse_all: true } },
    { name: 'the empty part', target: tree, want: { add_group: true, remove: false, rename: false, copy: false, paste: false,
      export_group: false, import_group: true, expand_all: true, collapse_all: true } },
  ];
  for (const c of cases) {
    c.target.dispatchEvent(new p.w.MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 10 }));
    assert.equal(menu.m_currentMenu, menu.menus.tree, c.name);
    assert.deepEqual(enabled(), c.want, c.name);
    menu.deselectCurrentMenu();
  }
  // the menu is translated once, and a second open of the shown menu closes it
  assert.equal(menu.menus.tree.querySelector('.cm-text').textContent, 'Add group');
  menu.selectCurrentMenu(menu.menus.tree, {});
  menu.selectCurrentMenu(menu.menus.tree, {});
  assert.equal(menu.m_currentMenu, undefined);
  // the editor's menu shows its key hints
  const hints = [...menu.menus.editor.querySelectorAll('li.cm-entry')].map((li) =>
    [li.querySelector('.cm-text').textContent, (li.querySelector('.cm-key') || { textContent: '' }).textContent]);
  assert.equal(hints.length, 22);
  assert.deepEqual(hints.slice(0, 6), [['Remove element', 'del'], ['Copy element', 'ctrl+c'], ['Paste element', 'ctrl+v'],
    ['Duplicate', 'ctrl+d'], ['Group', 'ctrl+g'], ['Ungroup', 'ctrl+shift+g']]);
});

test('the gateway context menu offers Refresh components for its five protocols only', async () => {
  const p = await page();
  const m = p.w.zelManager;
  const list = p.doc.getElementById('mygateways');
  const menu = p.w.presenter.menu;
  const shownRefresh = () => [...menu.menus.gateways.querySelectorAll('li.cm-refresh')]
    .filter((li) => !li.classList.contains('cm-hidden')).map((li) => li.getAttribute('protocol'));
  for (const protocol of ['ksenia', 'matter', 'zigbee3', 'snmp', 'ocpp', 'knx', 'modbus']) {
    const gw = m.addGateway('gw-' + protocol);
    gw.data.setProtocol(protocol);
    const card = p.doc.createElement('div');
    card.id = gw.data.id;
    list.appendChild(card);
    card.dispatchEvent(new p.w.MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    const five = ['ksenia', 'matter', 'zigbee3', 'snmp', 'ocpp'].includes(protocol);
    assert.deepEqual(shownRefresh(), five ? [protocol] : [], protocol);
    assert.ok(!menu.menus.gateways.querySelector('.cm-remove-gateway').classList.contains('cm-disabled'), protocol);
    menu.deselectCurrentMenu();
  }
  // a built-in gateway can be neither removed nor copied
  const ghost = m.getGatewayByUid('zel-ghost');
  const card = p.doc.createElement('div');
  card.id = ghost.data.id;
  list.appendChild(card);
  card.dispatchEvent(new p.w.MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
  for (const cls of ['cm-remove-gateway', 'cm-duplicate', 'cm-copy']) {
    assert.ok(menu.menus.gateways.querySelector('.' + cls).classList.contains('cm-disabled'), cls);
  }
});

test('test mode swaps the app-UI project ids, checks its entry and gives every user a new QR code', async () => {
  const p = await page();
  const m = p.w.zelManager;
  m.addUser('guest');
  p.w.PemuQr = { generate: (version, type, project, user) => [version, type, project, user].join('|') };
  preferences(p.w).setParameter('pemuQrType', 'web');
  const live = m.pemuProjectId;
  const testId = m.testPemuProjectId;
  const cases = [
    { name: 'on', active: true, current: testId, other: live },
    { name: 'off again', active: false, current: live, other: testId },
  ];
  for (const c of cases) {
    p.mm._dispatchSelect(p.doc.querySelector('#menu li[command="project_test_mode_menu"]'));
    assert.equal(m.testPemuProjectIdActive, c.active, c.name);
    assert.equal(m.pemuProjectId, c.current, c.name);
    assert.equal(m.testPemuProjectId, c.other, c.name);
    assert.equal(entry(p.doc, '.mm-test-mode').classList.contains('mm-checked'), c.active, c.name);
    for (const n of m.getUsers()) assert.equal(n.data.pemuQrCode, `|web|${c.current}|${n.data.pemuUserId}`, c.name);
    openTop(p, 'mm-users');
    assert.equal(entry(p.doc, '.mm-test-mode').classList.contains('mm-checked'), c.active, c.name);
  }
});

test('one menu shows at a time, and Shift+F10 on a tree row opens its menu on the first enabled entry', async () => {
  const p = await page();
  const m = p.w.zelManager;
  const tree = p.doc.createElement('div');
  tree.id = 'componentscontainer';
  p.doc.getElementById('mycomponents').appendChild(tree);
  const node = m.addComponent(60, undefined, undefined, 'group');
  const row = p.doc.createElement('div');
  row.id = node.data.id;
  row.className = 'zm-tree-row';
  row.tabIndex = 0;
  tree.appendChild(row);
  const menu = p.w.presenter.menu;
  const top = openTop(p, 'mm-file');
  row.focus();
  row.dispatchEvent(new p.w.KeyboardEvent('keydown', { key: 'F10', shiftKey: true, bubbles: true, cancelable: true }));
  assert.equal(menu.m_currentMenu, menu.menus.tree);
  assert.equal(top.classList.contains('mm-open'), false);
  assert.equal(p.doc.activeElement.textContent, 'Add group');
  // Down skips nothing here: Remove is enabled on a row of an editable tree
  p.doc.activeElement.dispatchEvent(new p.w.KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
  assert.equal(p.doc.activeElement.textContent, 'Remove');
  // Esc gives the focus back to the row
  p.doc.activeElement.dispatchEvent(new p.w.KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  assert.equal(menu.m_currentMenu, undefined);
  assert.equal(p.doc.activeElement, row);
  // the bar's menu closes the context menu
  menu.selectCurrentMenu(menu.menus.tree, {});
  openTop(p, 'mm-file');
  assert.equal(menu.m_currentMenu, undefined);
});

const fileScripts = [
  { name: 'a script that runs leaves no message and acts on the page', text: 'window.__ran = 1;', alerts: [], ran: 1 },
  { name: 'a script that throws shows "Script file error: " and its error', text: 'throw new Error("no <b>gateway</b>");',
    alerts: ['Script file error: no <b>gateway</b>'] },
  { name: 'a file that cannot be read shows "Can\'t load script file."', text: '', alerts: ["Can't load script file."] },
];
for (const c of fileScripts) {
  test(`Execute file script: ${c.name}`, async () => {
    const p = await page({ files: { '/tmp/s.js': c.text }, commands: { dialog_open_file: () => '/tmp/s.js' } });
    // the test page runs no script elements: jQuery's evaluation goes through the page realm's own eval
    p.w.jQuery.globalEval = (text) => p.w.eval(text);
    p.mm.run('execute_script');
    await settle();
    await new Promise((r) => setTimeout(r, 20));
    await settle();
    assert.deepEqual(p.alerts.map(String), c.alerts);
    if (c.ran) assert.equal(p.w.__ran, c.ran);
  });
}
