'use strict';
// The server window: found servers, recent connections, connect states, reopen and the load form,
// on the real scripts over the test host.
const test = require('node:test');
const assert = require('node:assert/strict');
const { page, until } = require('../presenter/helpers');
const { settle } = require('../harness');

// Values of the page's realm as plain data.
const plain = (v) => JSON.parse(JSON.stringify(v));
const opened = [];
test.after(() => { for (const p of opened) p.window.close(); });

async function serverPage(options = {}) {
  const p = await page(Object.assign({}, options, {
    commands: Object.assign({
      zel_discover: ({ onDevice }) => { p.discovery = onDevice; return null; },
      web_get: ({ url }) => { p.lookups.push(url); return p.cloudAnswer; },
      zel_serial: () => 'SER-42',
    }, options.commands),
  }));
  opened.push(p);
  p.lookups = [];
  p.cloudAnswer = '{}';
  p.win = p.window.presenter.windows.databaseManager.type;
  p.$db = p.$('#databaseManager');
  p.rows = () => p.$db.find('.zm-db-found-list > li').map((i, li) => {
    const $li = p.$(li);
    return [$li.find('.zm-db-f-ip').text(), $li.find('.zm-db-f-note').text(), $li.find('.zm-db-f-type').text(),
      $li.find('.zm-db-f-serial').text(), $li.find('.zm-db-f-name').text()].filter(Boolean).join(' ');
  }).get();
  p.history = () => plain(p.prefs.store.connectionHistory || []);
  p.recent = () => p.$db.find('.zm-db-recent-list > li').map((i, li) => p.$(li).text()).get();
  p.state = (text) => p.host.emit('zel://connection', { connection: text });
  return p;
}

async function search(p, id, answers) {
  p.win.show({ command: 'connect' });
  p.$db.find('.zm-db-serial').val(id);
  p.$db.find('.zm-db-search').trigger('click');
  await until(() => p.discovery);
  for (const a of answers) p.discovery.send({ ip: a.split('|')[0], raw: a.split('|').slice(1).join('|') });
  await until(() => id === '' || p.lookups.length === 1);
  await settle();
}

const foundCases = [
  {
    name: 'a server found by discovery and the lookup is one row with the cloud note and the discovery texts',
    id: 'HV-1', cloud: { localip: '10.0.0.5' },
    answers: ['10.0.0.5|x|hv10|HV-1|Hall'],
    rows: ['10.0.0.5 Local IP hv10 HV-1 Hall'],
  },
  {
    name: 'the filter drops other serials (any case) but keeps the cloud rows',
    id: 'ab12', cloud: { remoteip: '10.9.9.9' },
    answers: ['10.0.0.1|x|hv10|XAB12Y|One', '10.0.0.2|x|hv10|ZZ99|Two'],
    rows: ['10.9.9.9 Remote IP ab12', '10.0.0.1 hv10 XAB12Y One'],
  },
  {
    name: 'local, then remote, then discovered; by number within each; invalid last',
    id: 'S', cloud: { localip: '10.1.1.1', remoteip: '10.2.2.2' },
    answers: ['10.0.0.10|x|t|S1|A', 'bad.host|x|t|S2|B', '10.0.0.9|x|t|S3|C'],
    rows: ['10.1.1.1 Local IP S', '10.2.2.2 Remote IP S', '10.0.0.9 t S3 C', '10.0.0.10 t S1 A', 'bad.host t S2 B'],
  },
  {
    name: 'a mapped address loses "::ffff:", a name keeps its "|", markup stays text',
    id: '', answers: ['::ffff:10.0.0.7|x|t|S|Name|with|bars', '10.0.0.8|x|<i>t</i>|S|<img src=x onerror=alert(1)>'],
    rows: ['10.0.0.7 t S Name|with|bars', '10.0.0.8 <i>t</i> S <img src=x onerror=alert(1)>'],
  },
  {
    name: 'lookup addresses that are no address literal are dropped',
    id: 'S', cloud: { localip: 'evil.example', remoteip: '10.0.0.3' }, answers: [],
    rows: ['10.0.0.3 Remote IP S'],
  },
];

for (const c of foundCases) {
  test(`found servers: ${c.name}`, async () => {
    const p = await serverPage({ prefs: { cloudLookupUrl: 'http://127.0.0.1:9' } });
    p.cloudAnswer = JSON.stringify(c.cloud || {});
    await search(p, c.id, c.answers);
    if (c.id) await until(() => p.rows().length === c.rows.length);
    assert.deepEqual(plain(p.rows()), c.rows);
    assert.equal(p.$db.find('.zm-db-found-list img, .zm-db-found-list i').length, 0);
  });
}

test('found servers: the lookup query is encoded, and no lookup without an address setting', async () => {
  const p = await serverPage({ prefs: { cloudLookupUrl: 'http://127.0.0.1:9/' } });
  await search(p, "a'b&c d", []);
  const url = new URL(p.lookups[0]);
  assert.equal(url.pathname, '/info/zelok.php');
  assert.equal(url.searchParams.get('data'), "{serial:'a'b&c d'}");
  const q = await serverPage();
  q.win.show({ command: 'connect' });
  q.$db.find('.zm-db-serial').val('X');
  q.$db.find('.zm-db-search').trigger('click');
  await settle();
  assert.equal(q.lookups.length, 0);
});

test('found servers: a finished empty search says so; a click fills the form; double-click opens only an address', async () => {
  const p = await serverPage();
  p.window.WindowDatabaseManager.SEARCH_TIME = 30;
  await search(p, '', []);
  assert.equal(p.$db.find('.zm-db-searching').attr('hidden'), undefined);
  await until(() => p.$db.find('.zm-db-none').attr('hidden') === undefined);
  assert.equal(p.$db.find('.zm-db-none').text(), 'No servers found');
  p.win.addZelServerRow({ ip: '10.0.0.4', type: 't', serial: 'SX', name: 'N' });
  p.win.addZelServerRow({ ip: 'javascript:alert(1)', type: 't', serial: 'SY', name: 'N' });
  p.$db.find('.zm-db-port').val('1');
  p.$db.find('.zm-db-found-list > li').eq(0).trigger('click');
  assert.deepEqual([p.$db.find('.zm-db-address').val(), p.$db.find('.zm-db-port').val(), p.$db.find('.zm-db-serial').val()],
    ['10.0.0.4', '18000', 'SX']);
  p.$db.find('.zm-db-found-list > li').eq(0).trigger('dblclick');
  p.$db.find('.zm-db-found-list > li').eq(1).trigger('dblclick');
  await settle();
  assert.deepEqual(p.host.invoked('open_browser').map((i) => i.args.url), ['http://10.0.0.4']);
});

const historyCases = [
  {
    name: 'one entry per address, port and user, newest on top',
    connects: [['10.0.0.1', '18000', 'admin'], ['10.0.0.2', '18000', 'admin'], ['10.0.0.1', '18000', 'admin'],
      ['10.0.0.1', '18001', 'admin'], ['10.0.0.1', '18000', 'bob']],
    top: ['10.0.0.1:18000 bob', '10.0.0.1:18001 admin', '10.0.0.1:18000 admin', '10.0.0.2:18000 admin'],
  },
  {
    name: 'the 21st distinct connection drops the oldest',
    connects: Array.from({ length: 21 }, (_, i) => [`10.0.1.${i}`, '18000', 'admin']),
    count: 20, last: '10.0.1.1:18000 admin',
  },
  {
    name: 'without "Save password" the entry keeps no password and shows no mask',
    connects: [['10.0.0.1', '18000', 'admin', false]],
    passwords: [''], masks: 0,
  },
  {
    name: 'with "Save password" the entry holds it and shows the mask',
    connects: [['10.0.0.1', '18000', 'admin', true]],
    passwords: ['pw'], masks: 1,
  },
];

for (const c of historyCases) {
  test(`recent connections: ${c.name}`, async () => {
    const p = await serverPage();
    for (const [address, port, user, save = true] of c.connects) {
      p.win.show({ command: 'connect' });
      p.$db.find('.zm-db-address').val(address);
      p.$db.find('.zm-db-port').val(port);
      p.$db.find('.zm-db-user').val(user);
      p.$db.find('.zm-db-password').val('pw');
      p.$db.find('.zm-db-savepw').prop('checked', save);
      p.win.submit();
      p.state('Connection Ready');
      await until(() => !p.loginOpen());
    }
    const h = p.history().map((e) => `${e.address}:${e.port} ${e.user}`);
    if (c.top) assert.deepEqual(h, c.top);
    if (c.count) assert.equal(h.length, c.count);
    if (c.last) assert.equal(h[h.length - 1], c.last);
    if (c.passwords) assert.deepEqual(p.history().map((e) => e.password), c.passwords);
    if (c.masks !== undefined) {
      p.win.show({ command: 'connect' });
      assert.equal(p.$db.find('.zm-db-h-password').length, c.masks);
    }
  });
}

test('recent connections: names from discovery fill empty ones, "No Name" never does', async () => {
  const p = await serverPage({ prefs: { connectionHistory: [
    { address: '10.0.0.1', port: '18000', name: '', user: 'admin', password: '', serial: '', time: 1 },
    { address: '10.0.0.2', port: '18000', name: 'Kept', user: 'admin', password: '', serial: '', time: 1 }] } });
  p.win.show({ command: 'connect' });
  p.win.addZelServerRow({ ip: '10.0.0.1', type: 't', serial: 'S', name: 'No Name' });
  p.win.addZelServerRow({ ip: '10.0.0.2', type: 't', serial: 'S', name: 'No Name' });
  assert.deepEqual(p.history().map((e) => e.name), ['', 'Kept']);
  p.win.addZelServerRow({ ip: '10.0.0.1', type: 't', serial: 'S', name: ' Hall ' });
  p.win.connectionHistoryNameSeen('10.0.0.2', 'Other');
  assert.deepEqual(p.history().map((e) => e.name), ['Hall', 'Kept']);
  // a connect to a "No Name" server keeps the entry's earlier name
  p.$db.find('.zm-db-address').val('10.0.0.2');
  p.win.submit();
  p.state('Connection Ready');
  assert.deepEqual(p.history()[0].name, 'Kept');
});

test('recent connections: pick, reveal, edit in place, remove', async () => {
  const p = await serverPage({ prefs: { connectionHistory: [
    { address: '10.0.0.1', port: '18005', name: 'Hall', user: 'bob', password: 's3<b>', serial: 'SER', time: 7 }] } });
  p.win.show({ command: 'connect' });
  const $li = () => p.$db.find('.zm-db-recent-list > li').eq(0);
  $li().find('.zm-db-h-name').trigger('click');
  assert.deepEqual(['address', 'port', 'user', 'password', 'serial'].map((f) => p.$db.find('.zm-db-' + f).val()),
    ['10.0.0.1', '18005', 'bob', 's3<b>', 'SER']);
  $li().find('.zm-db-h-password').trigger('click');
  assert.equal($li().find('.zm-db-h-password').text(), 's3<b>');
  $li().find('.zm-db-h-password').trigger('click');
  assert.equal($li().find('.zm-db-h-password').text(), '\u2022'.repeat(6));
  $li().find('.zm-db-h-edit').trigger('click');
  $li().find('.zm-db-e-address').val('   ');
  $li().find('.zm-db-h-save').trigger('click');
  assert.equal(p.history()[0].address, '10.0.0.1', 'an empty address is not saved');
  $li().find('.zm-db-e-address').val(' 10.0.0.9 ');
  $li().find('.zm-db-e-name').val(' New ');
  $li().find('.zm-db-e-name').trigger(p.$.Event('keydown', { key: 'Enter' }));
  assert.deepEqual(p.history()[0], { address: '10.0.0.9', port: '18005', name: 'New', user: 'bob', password: 's3<b>', serial: 'SER', time: 7 });
  assert.ok(p.loginOpen(), 'Enter in the row keeps the dialog open');
  $li().find('.zm-db-h-remove').trigger('click');
  assert.deepEqual(p.history(), []);
  assert.equal(p.$db.find('.zm-db-recent').attr('hidden'), 'hidden');
});

const stateCases = [
  { name: 'ready closes the window and asks the serial', states: ['Connecting', 'Connection Ready'], error: '', open: false, history: 1, disconnects: 0 },
  { name: 'a refused password shows the text and disconnects', states: ['Connection State Try to connecting', 'Connection State Authentication Failed'],
    error: 'Connection State Authentication Failed', open: true, history: 0, disconnects: 1 },
  { name: 'an unreachable host shows the text', states: ['Can Not Reach The Host'], error: 'Can Not Reach The Host', open: true, history: 0, disconnects: 1 },
  { name: 'the end of the refused connection keeps the reason', states: ['Can Not Reach The Host', 'Connection State Disconnected'],
    error: 'Can Not Reach The Host', open: true, history: 0, disconnects: 1 },
  { name: 'any other text is shown without a disconnect', states: ['Connection State Control: Authentication success', 'Connection State Socket error'],
    error: 'Connection State Socket error', open: true, history: 0, disconnects: 0 },
  { name: 'the waiting states keep the progress window', states: ['Connection State Authentication success'], error: '', open: true, history: 0, disconnects: 0, loading: true },
];

for (const c of stateCases) {
  test(`connect: ${c.name}`, async () => {
    const p = await serverPage();
    p.win.show({ command: 'connect' });
    p.$db.find('.zm-db-address').val('127.0.0.1');
    p.win.submit();
    const before = p.host.invoked('zel_disconnect').length;
    for (const s of c.states) p.state(s);
    await settle();
    assert.equal(p.$db.find('.zm-db-error').text(), c.error);
    assert.equal(p.loginOpen(), c.open);
    assert.equal(p.history().length, c.history);
    assert.equal(p.host.invoked('zel_disconnect').length - before, c.disconnects);
    assert.equal(p.$('#loader').dialog('isOpen'), c.loading === true);
    if (c.history) {
      await until(() => p.window.zelserial === 'SER-42');
      assert.deepEqual(plain(p.host.invoked('zel_connect').at(-1).args), { ip: '127.0.0.1', port: '18000', user: 'admin', password: '' });
      assert.deepEqual([p.window.model.lastIP, p.window.model.lastPort], ['127.0.0.1', '18000']);
    }
  });
}

const reopenCases = [
  { name: 'a stored password connects without the dialog', password: 'pw', submitted: true },
  { name: 'no stored password opens the dialog filled in', password: '', submitted: false },
];
for (const c of reopenCases) {
  test(`reopen: ${c.name}`, async () => {
    const p = await serverPage({ prefs: { reopenSavePassword: true, connectionHistory: [
      { address: '10.0.0.1', port: '18000', name: '', user: 'bob', password: c.password, serial: '', time: 1 }] } });
    p.win.show({ command: 'connect', reopen: true, server: { address: '10.0.0.1', port: 18000, user: 'bob', serial: 'S' } });
    await settle();
    assert.equal(p.host.invoked('zel_connect').length, c.submitted ? 1 : 0);
    assert.equal(p.loginOpen(), !c.submitted);
    assert.deepEqual(['address', 'port', 'user', 'password'].map((f) => p.$db.find('.zm-db-' + f).val()), ['10.0.0.1', '18000', 'bob', c.password]);
  });
}

test('the load form hides the server rows but keeps "Save password"; hide() brings them back; Cancel disconnects', async () => {
  const p = await serverPage();
  p.win.show({ command: 'load', json: { Users: [] }, project: { projectName: 'a.zel', projectPath: '/a.zel' } });
  const visible = () => ['server', 'license', 'found', 'save'].map((c) => p.$db.find('.zm-db-' + c).css('display') !== 'none');
  assert.deepEqual(visible(), [false, false, false, true]);
  p.win.hide();
  p.win.show({ command: 'connect' });
  assert.deepEqual(visible(), [true, true, true, true]);
  const recent = p.$db.find('.zm-db-recent')[0];
  assert.deepEqual([recent.hidden, recent.style.display], [true, ''], 'an empty history shows no heading');
  assert.equal(p.$db.dialog('option', 'title'), 'Connect');
  const before = p.host.invoked('zel_disconnect').length;
  p.$db.parent().find('.zm-db-cancel').trigger('click');
  await settle();
  assert.equal(p.loginOpen(), false);
  assert.equal(p.host.invoked('zel_disconnect').length - before, 1);
});

test('connect: the progress window says "Connecting..."; a window opened again later starts clean', async () => {
  const p = await serverPage();
  p.win.show({ command: 'connect' });
  p.$db.find('.zm-db-address').val('127.0.0.1');
  p.win.submit();
  await settle();
  assert.equal(p.$('#loader').dialog('isOpen'), true);
  assert.match(p.$('#loader').text(), /Connecting\.\.\./);
  p.state('Connection Ready');
  await settle();
  assert.equal(p.loginOpen(), false);
  assert.doesNotMatch(p.$('#loader').text(), /Connecting\.\.\./, 'the label goes back to its default');
  // the connection drops later (the KNX gateway's restart), then the window opens again
  p.state('Connection State Disconnected');
  p.win.show({ command: 'connect' });
  p.state('Connection State Disconnected');
  await settle();
  assert.equal(p.loginOpen(), true);
  assert.equal(p.$db.find('.zm-db-error').text(), '');
  assert.equal(p.$db.find('.zm-db-error').attr('hidden'), 'hidden');
});

test('the project login\'s Cancel disconnects and brings back the connection there was', async () => {
  const p = await serverPage();
  p.window.model.bWasConnect = true;
  p.win.show({ command: 'load', json: { Users: [] }, project: { projectName: 'a.zel', projectPath: '/a.zel' } });
  const disconnects = p.host.invoked('zel_disconnect').length;
  const connects = p.host.invoked('zel_connect').length;
  p.$db.parent().find('.zm-db-cancel').trigger('click');
  await settle();
  assert.equal(p.loginOpen(), false);
  assert.equal(p.host.invoked('zel_disconnect').length - disconnects, 1);
  assert.equal(p.host.invoked('zel_connect').length - connects, 1);
  assert.equal(p.window.model.bWasConnect, false);
});
