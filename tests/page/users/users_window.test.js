'use strict';
// The users window on the boot page's real model, presenter, topics and message windows: the
// password guard, the new user's kind and defaults, cancel, OK, device types, duplicate, linked,
// remove, the REST API key, and the rules the window applies.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('../bootpage');
const { DIST, until, BODY_HTML } = require('../harness');

const HTML = BODY_HTML;
// values of the page's realm, compared as plain data
const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));

async function page() {
  const p = startPage({ html: HTML });
  const w = p.window;
  // the windows bind to their elements once the document is ready, as in the program
  await until(() => ['alert', 'confirm', 'userManager'].every((id) => w.jQuery(`#${id}`).dialog('instance')));
  const m = w.zelManager;
  const admin = m.getUserByName('admin');
  // the admin holds every permission of the table, as a new or loaded project gives it
  const table = w.application.permissions();
  for (const id of Object.keys(table)) admin.data.addPermission(id, table[id]);
  w.application.connectUser(admin);
  const $ = w.jQuery;
  const win = w.presenter.getWindow('userManager');
  const um = win.type;
  const $um = $('#userManager');
  const field = (name) => $um.find(`[data-field="${name}"]`);
  return {
    ...p, w, m, $, win, um, admin,
    field,
    type(name, value, event = 'input') { field(name).val(value).trigger(event); },
    pick(name, value) { field(name).val(value).trigger('change'); },
    button: (cls) => um.button(cls),
    // as a click: a disabled button does nothing
    press(cls) { if (!um.button(cls).prop('disabled')) um.button(cls).trigger('click'); },
    rowShown: (row) => !$um.find(`.zm-um-row[data-row="${row}"]`).prop('hidden') &&
      !$um.find(`.zm-um-row[data-row="${row}"]`).closest('.zm-um-section').prop('hidden'),
    alertText: () => ($('#alert').dialog('isOpen') ? $('#alert').find('.zm-alert-message').text() : null),
    closeAlert() { if ($('#alert').dialog('isOpen')) $('#alert').dialog('close'); },
    async confirm(yes) {
      await until(() => $('#confirm').dialog('instance') && $('#confirm').dialog('isOpen'));
      $(yes ? '.zm-confirm-ok' : '.zm-confirm-cancel').trigger('click');
      await new Promise((r) => setTimeout(r, 0));
    },
    names: () => plain(m.getUsers().map((n) => n.data.name)),
  };
}

test('password rules: required, too short, common in any case or as a digest, and switched off', async () => {
  const p = await page();
  const W = p.w.WindowUserManager;
  const md5 = (t) => p.w.md5(t);
  const rules = p.um.passwordRules();
  const cases = [
    { name: 'nothing typed or stored', typed: '', stored: '', want: { text: 'Password required!', blocked: true } },
    { name: 'seven characters', typed: 'abcdefg', stored: '', want: { text: 'Password too short!', blocked: true } },
    { name: 'a list word in capitals', typed: 'PassWord', stored: '', want: { text: 'Common password!', blocked: true } },
    { name: 'the maker\'s name', typed: 'HALVEC', stored: '', want: { text: 'Common password!', blocked: true } },
    { name: 'a digit run', typed: '0987654321', stored: '', want: { text: 'Common password!', blocked: true } },
    { name: 'a stored digest of a list word', typed: '', stored: md5('admin'), want: { text: 'Common password!', blocked: true } },
    { name: 'a stored digest of a list word in capitals', typed: '', stored: md5('server').toUpperCase(), want: { text: 'Common password!', blocked: true } },
    { name: 'a good stored digest', typed: '', stored: md5('Wh1te-Rabbit'), want: { text: '', blocked: false } },
    { name: 'a good typed password over a common stored one', typed: 'Wh1te-Rabbit', stored: md5('admin'), want: { text: '', blocked: false } },
    { name: 'a short typed password over a good stored one', typed: 'short', stored: md5('Wh1te-Rabbit'), want: { text: 'Password too short!', blocked: true } },
  ];
  for (const c of cases) assert.deepEqual(plain(W.passwordState(c.typed, c.stored, rules)), c.want, c.name);
  p.w.presenter.preferences.setApplicationPreference('ignorePasswordCheck', true);
  for (const c of cases) assert.deepEqual(plain(W.passwordState(c.typed, c.stored, rules)), { text: '', blocked: false }, `ignored: ${c.name}`);
});

test('window rules: key form, copy names and ids, right-to-left locales, map scaling, colours', async () => {
  const { w } = await page();
  const W = w.WindowUserManager;
  assert.equal(W.restApiKey('01HZY3K6QW8V2N4M5P7R9S0T1A'), '01hzy3k6-qw8v2n4m-5p7r9s0t1a');
  assert.match(W.restApiKey(w.ZelIds.ulid()), /^[0-9a-hjkmnp-tv-z]{8}-[0-9a-hjkmnp-tv-z]{8}-[0-9a-hjkmnp-tv-z]{10}$/);
  const names = [
    { name: 'Kitchen', taken: ['Kitchen'], want: 'Kitchen(1)' },
    { name: 'Kitchen', taken: ['Kitchen', 'Kitchen(1)'], want: 'Kitchen(2)' },
    { name: 'Kitchen', taken: ['Kitchen', 'Kitchen(2)'], want: 'Kitchen(1)' },
  ];
  for (const c of names) assert.equal(W.copyName(c.name, c.taken), c.want, c.taken.join());
  assert.equal(W.nextUserId('user_3', ['user_0', 'user_3', 'user_4', 'user_6']), 'user_5');
  const locales = [['ar-SA', true], ['HE-il', true], ['he', true], ['en-GB', false], ['', false], [undefined, false], ['fr-AR', false]];
  for (const [l, want] of locales) assert.equal(W.isArabic(l), want, String(l));
  const ui = [{ UId: 1, maps: [{ components: [{ position: { x: 100, y: 300 } }, { position: { x: 1023, y: 767 } }] }] }, { UId: 2 }];
  assert.equal(W.scaleMapPositions(ui, { w: 1024, h: 768 }, { w: 512, h: 384 }), 2);
  assert.deepEqual(plain(ui[0].maps[0].components.map((c) => c.position)), [{ x: 50, y: 150 }, { x: 512, y: 384 }]);
  assert.equal(W.scaleMapPositions(ui, { w: 0, h: 768 }, { w: 512, h: 384 }), 0, 'no canvas to scale from');
  const colours = [['#FF0000', 'ff0000'], ['00000080', '000000'], ['abc', 'aabbcc'], ['red', undefined], ['', undefined]];
  for (const [t, want] of colours) assert.equal(W.hex6(t), want, t);
});

test('which rows show for the app interface, the style and the device type', async () => {
  const { w } = await page();
  const cases = [
    { name: 'classic, no app', state: { app: false, style: 'classic' },
      want: { app: false, iface: true, map: false, theme: false, permissions: true } },
    { name: 'map, no app', state: { app: false, style: 'map' },
      want: { app: false, iface: true, map: true, theme: true, permissions: true } },
    { name: 'app: device type and app section, no permissions or theme', state: { app: true, style: 'map', deviceType: 'generic-device' },
      want: { app: true, 'app-large': true, iface: false, map: true, theme: false, permissions: false } },
    { name: 'app on a 4″ panel hides the larger devices\' options', state: { app: true, style: 'classic', deviceType: 'inch-4-device' },
      want: { app: true, 'app-large': false } },
    { name: 'the admin has no permission boxes', state: { app: false, style: 'classic', hidePermissions: true },
      want: { permissions: false } },
  ];
  for (const c of cases) {
    const got = w.WindowUserManager.visibility(c.state).rules;
    for (const k of Object.keys(c.want)) assert.equal(got[k], c.want[k], `${c.name}: ${k}`);
  }
});

test('a new user: the chooser, the defaults, no password until one passing the rules is typed, then OK', async () => {
  const p = await page();
  const { m, um, w } = p;
  p.win.show(undefined, 'new');
  assert.ok(um.isOpen());
  assert.ok(um.view.chooserShown(), 'the chooser shows first');
  const node = m.getSelectUser();
  const u = node.data;
  assert.equal(u.name, 'New user');
  assert.equal(u.locale, 'en-GB');
  assert.equal(u.password, '', 'no built-in password');
  assert.deepEqual(plain(u.canvas), { w: 1024, h: 768 });
  assert.deepEqual([u.primaryBarFontsHeight, u.leftBar, u.topBar, u.barColor, u.barAlpha, u.userlevel, u.backgroundColor],
    ['18', 250, 200, '000000', '80', '1000', '000000']);
  assert.deepEqual(plain(Object.keys(u.getPermissions())), ['21']);
  assert.equal(u.createdBy, p.admin, 'made under the connected user');
  for (const b of ['zm-um-remove', 'zm-um-duplicate', 'zm-um-link']) assert.equal(p.button(b).css('display'), 'none', b);
  // OK while the chooser shows acts as "Classic"; the product stays as chosen (the first one)
  assert.equal(p.button('zm-um-ok').prop('disabled'), false, 'OK answers the chooser');
  p.press('zm-um-ok');
  assert.ok(!um.view.chooserShown());
  assert.equal(p.field('userInterfaceStyle').val(), 'classic');
  assert.equal(m.getUsers().length, 2, 'OK on the chooser saves nothing yet');
  assert.equal(p.button('zm-um-ok').prop('disabled'), true, 'no password: OK is disabled');
  assert.equal(p.$('#userManager .zm-um-password-state').text(), 'Password required!');
  p.type('password', 'AdminPassword');
  assert.equal(p.button('zm-um-ok').prop('disabled'), true);
  p.type('password', 'Kitchen-2026');
  assert.equal(p.button('zm-um-ok').prop('disabled'), false);
  assert.equal(p.$('#userManager .zm-um-password-state').text(), '');

  const steps = [
    { name: 'a mismatched confirmation', set: { name: 'Kitchen', confirm: 'Kitchen-2025' }, alert: 'Passwords are different!', line: 'Passwords are different' },
    { name: 'an empty name', set: { name: '  ', confirm: 'Kitchen-2026' }, alert: 'Specify a user\'s name', line: 'Specify a user\'s name' },
  ];
  for (const s of steps) {
    for (const [k, v] of Object.entries(s.set)) p.type(k, v);
    p.press('zm-um-ok');
    assert.equal(p.alertText(), s.alert, s.name);
    assert.equal(p.$('#userManager .zm-um-error').text(), s.line, s.name);
    assert.ok(um.isOpen(), `${s.name}: the window stays open`);
    p.closeAlert();
  }
  p.type('name', '<b>Kitchen</b>');
  p.type('description', 'Wall panel');
  p.pick('locale', 'ar-SA');
  p.press('zm-um-ok');
  assert.ok(!um.isOpen(), 'saved and closed');
  assert.equal(u.name, '<b>Kitchen</b>');
  assert.equal(u.password, w.md5('Kitchen-2026'), 'only the digest is kept');
  assert.equal(u.description, 'Wall panel');
  assert.equal(u.isArabic, true);
  assert.equal(m.getSelectUser(), node);
  assert.deepEqual(p.names(), ['admin', '<b>Kitchen</b>']);
  assert.equal(w.JSON.stringify(u.encodeJSON ? u.encodeJSON() : u).includes('Kitchen-2026'), false, 'no clear text anywhere in the record');
});

test('Cancel, or the close button, on a new user removes it and selects the user selected before', async () => {
  const p = await page();
  const other = p.w.application.addUser({ name: 'Hall' }, p.admin);
  p.w.application.selectUser(other);
  for (const how of ['cancel', 'close']) {
    p.win.show(undefined, 'new');
    assert.deepEqual(p.names(), ['admin', 'Hall', 'New user']);
    if (how === 'cancel') p.press('zm-um-cancel');
    else p.$('#userManager').dialog('widget').find('.ui-dialog-titlebar-close').trigger('click');
    assert.ok(!p.um.isOpen(), how);
    assert.deepEqual(p.names(), ['admin', 'Hall'], how);
    assert.equal(p.m.getSelectUser(), other, how);
    assert.equal(p.field('name').val(), '', `${how}: the fields are emptied`);
  }
});

test('the admin: no permission boxes, no Remove, a fixed name, and OK only once its password is no common one', async () => {
  const p = await page();
  const { admin, w } = p;
  admin.data.password = w.md5('admin');
  p.win.show(admin, 'edit');
  assert.ok(!p.um.view.chooserShown());
  assert.equal(p.field('name').prop('readOnly'), true);
  assert.equal(p.rowShown('name'), true);
  assert.equal(p.$('#userManager .zm-um-section[data-rule="permissions"]').prop('hidden'), true);
  assert.equal(p.button('zm-um-remove').css('display'), 'none');
  assert.notEqual(p.button('zm-um-duplicate').css('display'), 'none');
  assert.equal(p.field('password').attr('placeholder'), '\u2022'.repeat(8), 'a stored password shows as bullets');
  assert.equal(p.$('#userManager .zm-um-password-state').text(), 'Common password!');
  assert.equal(p.button('zm-um-ok').prop('disabled'), true);
  p.press('zm-um-ok');
  assert.ok(p.um.isOpen(), 'a disabled OK does nothing');
  p.type('password', 'Str0ng-Admin');
  p.type('confirm', 'Str0ng-Admin');
  p.press('zm-um-ok');
  assert.ok(!p.um.isOpen());
  assert.equal(admin.data.password, w.md5('Str0ng-Admin'));
  assert.equal(Object.keys(admin.data.getPermissions()).length, 7, 'the admin keeps every permission');
});

test('a user edited: permissions from the connected user, device types keep the typed canvas, a REST key at once', async () => {
  const p = await page();
  const { w, m } = p;
  const node = w.application.addUser({ name: 'Tablet', permissions: { 21: 'Use ZEL Remote' } }, p.admin);
  node.data.enablePemu = false;
  p.win.show(node, 'edit');
  const boxes = p.$('#userManager .zm-um-permission');
  assert.equal(boxes.length, 7, 'the connected user\'s permissions');
  assert.deepEqual(plain(boxes.filter(':checked').map((i, e) => e.getAttribute('data-permission')).get()), ['21']);
  assert.equal(p.rowShown('deviceType'), false, 'no app interface: no device type');
  boxes.filter('[data-permission="11"]').prop('checked', true);
  p.pick('userInterfaceStyle', 'map');
  assert.equal(p.rowShown('barColor'), true, 'map settings show for a map user');
  p.press('zm-um-ok');
  assert.deepEqual(plain(Object.keys(node.data.getPermissions()).sort()), ['11', '21']);
  assert.equal(node.data.userInterfaceStyle, 'map');

  // the app interface: device types
  node.data.enablePemu = true;
  p.win.show(node, 'edit');
  assert.equal(p.rowShown('deviceType'), true);
  assert.equal(p.$('#userManager .zm-um-section[data-rule="permissions"]').prop('hidden'), true);
  const canvas = () => [p.field('canvasW').val(), p.field('canvasH').val()];
  const moves = [['inch-8-device', ['1280', '800']], ['inch-4-device', ['480', '480']], ['generic-device', ['1024', '768']],
    ['inch-10-device', ['1920', '1200']], ['generic-device', ['1024', '768']]];
  for (const [type, want] of moves) {
    p.pick('deviceType', type);
    assert.deepEqual(canvas(), want, type);
  }
  assert.equal(p.rowShown('hideAppSidebar'), true);
  p.pick('deviceType', 'inch-4-device');
  assert.equal(p.rowShown('hideAppSidebar'), false, 'an option for larger devices hides on the 4″ panel');
  assert.equal(p.rowShown('hideAppFooter'), true);
  p.pick('deviceType', 'generic-device');

  const keys = [];
  for (let i = 0; i < 2; i++) {
    p.$('#userManager [data-action="createKey"]').trigger('click');
    keys.push(node.data.restApiKey);
    assert.equal(p.field('restApiKey').val(), node.data.restApiKey);
  }
  assert.notEqual(keys[0], keys[1], 'a second Create replaces the key without OK');
  assert.equal(p.$('#userManager .zm-um-delete-key').prop('hidden'), false);
  p.$('#userManager [data-action="deleteKey"]').trigger('click');
  assert.equal(node.data.restApiKey, '');
  assert.equal(p.$('#userManager .zm-um-delete-key').prop('hidden'), true);
  p.press('zm-um-cancel');
  assert.ok(m.getUsers().includes(node), 'Cancel on an edited user keeps it');
});

test('Duplicate and Linked copy the user without its app account; Remove asks first', async () => {
  const p = await page();
  const { w, m } = p;
  const app = w.application;
  const kitchen = app.addUser({ name: 'Kitchen', enablePemu: false, description: 'Panel' }, p.admin);
  app.addUser({ name: 'Kitchen(1)' }, p.admin);
  kitchen.data.setParamVal('restApiKey', 'aaaaaaaa-bbbbbbbb-cccccccccc');
  kitchen.data.UI = w.JSON.parse(JSON.stringify([{ UId: 7, UILevel: 11, pemuWidgetId: 'W1',
    maps: [{ name: 'p', pemuWidgetId: 'W2', components: [{ pemuWidgetId: 'W3', position: { x: 1, y: 2 } }] }] }]));
  p.win.show(kitchen, 'edit');
  p.press('zm-um-duplicate');
  assert.ok(!p.um.isOpen());
  const copy = m.getUserByName('Kitchen(2)');
  assert.ok(copy, 'named with the first free number');
  assert.equal(copy.data.id, w.WindowUserManager.nextUserId(kitchen.data.id, m.getUsers().filter((n) => n !== copy).map((n) => n.data.id)));
  assert.equal(copy.data.restApiKey, '', 'the REST key names one user');
  assert.notEqual(copy.data.pemuUserId, kitchen.data.pemuUserId);
  assert.notEqual(copy.data.pemuUiId, kitchen.data.pemuUiId);
  assert.equal(copy.data.description, 'Panel');
  const ids = (ui) => [ui[0].pemuWidgetId, ui[0].maps[0].pemuWidgetId, ui[0].maps[0].components[0].pemuWidgetId];
  assert.equal(ids(copy.data.UI).filter((id) => ['W1', 'W2', 'W3'].includes(id)).length, 0, 'new widget ids');
  assert.deepEqual(plain(ids(kitchen.data.UI)), ['W1', 'W2', 'W3'], 'the source keeps its own');
  assert.equal(m.getSelectUser(), copy);

  p.win.show(kitchen, 'edit');
  p.type('name', 'Kitchen remote');
  p.press('zm-um-link');
  const linked = m.getUserByName('Kitchen remote');
  assert.ok(linked);
  assert.equal(linked.data.linkedUserId, kitchen.data.id);
  assert.equal(linked.data.restApiKey, '');
  assert.notEqual(linked.data.pemuUserId, kitchen.data.pemuUserId);
  assert.equal(kitchen.data.name, 'Kitchen', 'the source keeps its name');
  p.win.show(linked, 'edit');
  assert.equal(p.$('#userManager .zm-um-linked').text(), 'Kitchen');
  assert.equal(p.rowShown('linked'), true);
  p.press('zm-um-cancel');

  p.win.show(kitchen, 'edit');
  p.press('zm-um-remove');
  await p.confirm(false);
  assert.ok(m.getUsers().includes(kitchen), 'cancelled: kept');
  p.press('zm-um-remove');
  await p.confirm(true);
  assert.ok(!m.getUsers().includes(kitchen));
  assert.ok(!m.getUsers().includes(linked), 'its linked users go with it');
  assert.ok(!p.um.isOpen());
});

test('a style change of a user with an interface asks first and clears the interface on OK', async () => {
  const p = await page();
  const { w, m } = p;
  const node = w.application.addUser({ name: 'Map user', userInterfaceStyle: 'map' }, p.admin);
  node.data.enablePemu = false;
  w.application.selectUser(node);
  w.application.addUIComponent({ name: 'Ground floor' }, undefined, 11);
  assert.equal(m.getUIComponentsRoot().children.length, 1);
  p.win.show(node, 'edit');
  p.pick('userInterfaceStyle', 'classic');
  p.press('zm-um-ok');
  await p.confirm(false);
  assert.ok(p.um.isOpen(), 'cancelled: the window stays');
  assert.equal(node.data.userInterfaceStyle, 'map');
  p.press('zm-um-ok');
  await p.confirm(true);
  assert.ok(!p.um.isOpen());
  assert.equal(node.data.userInterfaceStyle, 'classic');
  assert.equal(m.getUIComponentsRoot().children.length, 0, 'the interface is cleaned up');
  assert.deepEqual(plain(node.data.UI), []);
});

test('opening asks the cloud port service only over https and with a known serial, the serial URL-encoded', async () => {
  const cases = [
    { name: 'no setting', base: '', serial: 'ZEL-1', want: [] },
    { name: 'a plain http setting', base: 'http://cloud.example.invalid', serial: 'ZEL-1', want: [] },
    { name: 'no serial yet', base: 'https://cloud.example.invalid', serial: undefined, want: [] },
    { name: 'a serial with query characters', base: 'https://cloud.example.invalid/', serial: 'a&b=c d',
      want: ['https://cloud.example.invalid/cloud/getport.php?serial=a%26b%3Dc%20d'] },
  ];
  for (const c of cases) {
    const p = await page();
    p.w.presenter.preferences.setParameter('cloudLookupUrl', c.base);
    p.w.zelserial = c.serial;
    p.win.show(p.admin, 'edit');
    assert.deepEqual(plain(p.host.invoked('web_get').map((i) => i.args.url)), c.want, c.name);
    p.press('zm-um-cancel');
  }
});

test('a new locale keeps the stored titles in the old language when the user has an interface', async () => {
  const cases = [
    { name: 'another user with an interface', selected: false, ui: true, want: { titlesLocale: 'fr-FR', locale: 'it-IT' } },
    { name: 'another user without one', selected: false, ui: false, want: { titlesLocale: undefined, locale: 'it-IT' } },
    { name: 'the selected user: the editor shows the new language', selected: true, ui: true, want: { titlesLocale: 'fr-FR', locale: 'it-IT' }, active: 'it-IT' },
    { name: 'a user whose titles already name their language', selected: false, ui: true, titlesLocale: 'de-DE', want: { titlesLocale: 'de-DE', locale: 'it-IT' } },
  ];
  for (const c of cases) {
    const p = await page();
    const { w } = p;
    const node = w.application.addUser({ name: 'Tablet' }, p.admin);
    node.data.enablePemu = false;
    node.data.locale = 'fr-FR';
    if (c.titlesLocale) node.data.titlesLocale = c.titlesLocale;
    if (c.ui) node.data.UI = [{ level: 11, name: 'Home' }];
    if (c.selected) w.application.selectUser(node);
    if (c.selected && c.ui) w.application.addUIComponent({ name: 'Home' }, undefined, 11);
    p.win.show(node, 'edit');
    p.pick('locale', 'it-IT');
    p.press('zm-um-ok');
    assert.deepEqual({ titlesLocale: node.data.titlesLocale, locale: node.data.locale }, c.want, c.name);
    if (c.active) assert.equal(w.InterfaceTitles.getActive(), c.active, c.name);
  }
});

// A part the window is handed that is missing stops the action with its name, instead of doing nothing.
test('a missing interface editor or window table fails loudly where the user acts', async () => {
  const cases = [
    { name: 'the style change writes back through the interface editor', drop: (w) => { delete w.ZM_Editor_to_ZM_UI; },
      act: (um) => um.flushEditor(), want: /interface editor is not loaded/ },
    { name: 'the icon buttons open the icon editor through the window table', drop: (w, um) => { um.env = { ...um.env, getWindow: undefined }; },
      act: (um) => um.editIcon('logout'), want: /getWindow/ },
  ];
  for (const c of cases) {
    const p = await page();
    c.drop(p.w, p.um);
    assert.throws(() => c.act(p.um), c.want, c.name);
  }
});
