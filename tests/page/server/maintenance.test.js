'use strict';
// The Server menu's maintenance entries on the boot page's scripts (real menu, shim, server object,
// console queue, loader and message windows) over the test host: what each entry sends, its question,
// its progress window and its answers.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { settle, until, DIST } = require('../harness');
const { startPage } = require('../bootpage');

const INDEX = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
const part = (start, end) => INDEX.slice(INDEX.indexOf(start), INDEX.indexOf(end));
const HTML = `<!DOCTYPE html><html><head></head><body>${part('<div id="menubar">', '<!-- tool windows -->')}` +
  `${part('<!-- modal windows -->', '</body>')}</body></html>`;
const MARKER = /\n?__ZELCONSOLE_\d+__$/;
const LOGIC_PROBE = 'pgrep -x Vantrel >/dev/null && echo LOGIC_UP || echo LOGIC_DOWN';

// options.console(command) answers a console line (default: its own text back); null: never answers.
async function page(options = {}) {
  const consoles = [];
  const p = startPage({
    html: HTML,
    commands: {
      zel_console: ({ command, timeoutSecs }) => {
        const line = command.replace(/^\( ([\s\S]*) \); echo (__ZELCONSOLE_\d+__)$/, '$1');
        const marker = command.slice(command.lastIndexOf('echo ') + 5);
        // the status bar's logic probe runs on its own clock: answered, not counted
        if (line === LOGIC_PROBE) return { status: 'LOGIC_UP\n' + marker };
        consoles.push({ line, timeoutSecs });
        if (options.console === null) return new Promise(() => {});
        const out = options.console ? options.console(line) : 'done';
        return { status: out ? out + '\n' + marker : marker };
      },
      zel_execute: ({ command, timeoutSecs }) => { consoles.push({ execute: command, timeoutSecs }); return 'ok'; },
      zel_guardian: ({ command }) => { consoles.push({ guardian: command }); return 'done'; },
      ...options.commands,
    },
  });
  await settle();
  await settle();
  const w = p.window;
  const $ = w.jQuery;
  const alerts = [];
  const infos = [];
  const errors = [];
  const confirms = [];
  w.zelAlert = (text, cb, type) => (type === 'info' ? infos : alerts).push(String(text));
  w.zelError = (text) => errors.push(String(text));
  w.zelConfirm = (text, ok) => { confirms.push(String(text)); if (options.answer !== false) ok(); };
  return {
    ...p, w, $, alerts, infos, errors, confirms, consoles,
    connect() { p.host.emit('zel://connection', { connection: 'Connection Ready' }); },
    choose(command) { w.mainmenu._dispatchSelect(w.document.querySelector(`#menu li[command="${command}"]`)); },
    loaderOpen: () => $('#loader').dialog('isOpen'),
    loaderLabel: () => $('#loader .zm-loader-label').text(),
    loaderMessage: () => $('#loader .zm-loader-message').text(),
    loaderButton: () => $('#loader .zm-loader-cancel').text(),
    fired: (name) => p.host.invoked(name).length,
  };
}

const SH = '/home/halvec/www-config/http/sh/';
const entries = [
  { command: 'install_stable_logic', sent: { line: SH + 'halvec_logic_update', timeoutSecs: 1200 },
    progress: ['Installing', 'Installing stable version...'], finished: 'Installation complete!' },
  { command: 'install_beta_logic', sent: { line: SH + 'halvec_logic_beta', timeoutSecs: 1200 },
    progress: ['Installing', 'Installing beta version...'], finished: 'Installation complete!' },
  { command: 'stop_logic', sent: { guardian: '-stop mono | kill $(pidof mono)' } },
  { command: 'start_logic', sent: { guardian: '-start mono' } },
  { command: 'stopknxgateway', fired: 'zel_stop_knx_gateway' },
  { command: 'services_restart', sent: { line: '/etc/init.d/halvec_services restart', timeoutSecs: 35 } },
  { command: 'device_reboot', sent: { line: 'reboot', timeoutSecs: 35 } },
  { command: 'restore_database', question: 'Are you sure you want to restore the database?', script: 'restore', sent: { timeoutSecs: 600 } },
  { command: 'delete_all_data', question: 'Are you sure you want to delete all data?', script: 'wipe', sent: { timeoutSecs: 600 } },
  { command: 'disable_web_page', progress: ['Disabling', 'Disabling server web page...'], closes: true,
    sent: { timeoutSecs: 35, line: 'systemctl enable --now ufw; echo y | ufw enable; ufw delete allow 80; ufw delete allow 8080; ' +
      'ufw delete allow 443; systemctl enable --now firewalld; firewall-cmd --zone=trusted --change-interface=eth0 --permanent; ' +
      'firewall-cmd --permanent --add-rich-rule=\'rule family="ipv4" port port="8080" protocol="tcp" reject\' --zone=trusted; ' +
      'firewall-cmd --permanent --add-rich-rule=\'rule family="ipv4" port port="80" protocol="tcp" reject\' --zone=trusted; ' +
      'firewall-cmd --permanent --add-rich-rule=\'rule family="ipv4" port port="443" protocol="tcp" reject\' --zone=trusted; ' +
      'firewall-cmd --reload' } },
  { command: 'enable_web_page', progress: ['Enabling', 'Enabling server web page...'], closes: true,
    sent: { timeoutSecs: 35, line: 'systemctl enable --now ufw; echo y | ufw enable; ufw allow 80; ufw allow 8080; ufw allow 443; systemctl disable --now firewalld' } },
];

for (const c of entries) {
  test(`${c.command}: sends its line, asks first where it must, shows its progress`, async () => {
    const p = await page({ console: c.progress ? null : undefined });
    p.connect();
    p.choose(c.command);
    await settle();
    assert.deepEqual(p.alerts, []);
    assert.deepEqual(p.confirms, c.question ? [c.question] : []);
    if (c.fired) {
      assert.equal(p.fired(c.fired), 1);
      assert.deepEqual(p.consoles, []);
      return;
    }
    assert.equal(p.consoles.length, 1);
    const got = p.consoles[0];
    for (const [k, v] of Object.entries(c.sent)) assert.equal(got[k], v, k);
    if (c.script) assert.ok(got.line.startsWith("bash <<'ZEL_SCRIPT_END'\n"), got.line);
    if (c.progress) {
      assert.equal(p.loaderOpen(), true);
      assert.equal(p.loaderMessage(), c.progress[0]);
      assert.equal(p.loaderLabel(), c.progress[1]);
    } else {
      assert.equal(p.loaderOpen(), false);
    }
  });
}

test('the KNX gateway start sends the host command, then disconnects and opens the server window after 3 s', async () => {
  const p = await page();
  p.w.MainMenu.KNX_RECONNECT_MS = 30;
  p.connect();
  const before = p.fired('zel_disconnect');
  p.choose('startknxgateway');
  assert.equal(p.fired('zel_start_knx_gateway'), 1);
  assert.equal(p.fired('zel_disconnect'), before);
  await until(() => p.fired('zel_disconnect') === before + 1);
  assert.equal(p.$('#databaseManager').dialog('isOpen'), true);
});

test('a declined question sends nothing', async () => {
  for (const command of ['restore_database', 'delete_all_data']) {
    const p = await page({ answer: false });
    p.connect();
    p.choose(command);
    await settle();
    assert.equal(p.confirms.length, 1, command);
    assert.deepEqual(p.consoles, [], command);
  }
});

test('without a connection every entry shows the connection text and sends nothing; shutdown goes anyway', async () => {
  const p = await page();
  for (const command of Object.keys(p.w.ServerMaintenance.ENTRIES)) {
    p.alerts.length = 0;
    p.w.presenter.serverMaintenance.run(command);
    if (command === 'shutdown') assert.deepEqual(p.alerts, [], command);
    else assert.deepEqual(p.alerts, ['A server connection is required to use this function!'], command);
  }
  await settle();
  await settle();
  assert.deepEqual(p.consoles, [{ execute: 'sync', timeoutSecs: undefined }, { execute: 'sudo shutdown -h now', timeoutSecs: undefined }]);
  assert.equal(p.fired('zel_start_knx_gateway') + p.fired('zel_stop_knx_gateway'), 0);
});

test('shutdown from Tools > Scripts: sync, then the halt once sync answered', async () => {
  let answer;
  const p = await page({ commands: { zel_execute: ({ command }) => { p.consoles.push({ execute: command }); return command === 'sync' ? new Promise((r) => { answer = r; }) : ''; } } });
  p.choose('shutdown');
  await settle();
  assert.deepEqual(p.consoles, [{ execute: 'sync' }]);
  answer('');
  await settle();
  await settle();
  assert.deepEqual(p.consoles, [{ execute: 'sync' }, { execute: 'sudo shutdown -h now' }]);
});

const installs = [
  { name: 'output means the install completed', output: 'updated to 5.1', label: 'Installation complete!' },
  { name: 'empty output means it failed', output: '', label: 'Installation failed!' },
  { name: 'a console failure means it failed', fail: true, label: 'Installation failed!' },
];
for (const c of installs) {
  test(`logic install: ${c.name}; the window stays until Close, which aborts nothing`, async () => {
    const p = await page({
      commands: c.fail ? { zel_console: () => Promise.reject(new Error('timed out after 1200s')) } : undefined,
      console: () => c.output,
    });
    p.connect();
    const before = p.fired('zel_disconnect');
    p.choose('install_stable_logic');
    await until(() => p.loaderLabel() === c.label);
    assert.equal(p.loaderOpen(), true);
    assert.equal(p.$('#loader .zm-loader-spinner').css('display'), 'none');
    assert.equal(p.$('#loader .zm-loader-message').css('display'), 'none');
    assert.equal(p.loaderButton(), 'Close');
    p.$('#loader .zm-loader-cancel').trigger('click');
    assert.equal(p.loaderOpen(), false);
    assert.equal(p.fired('zel_disconnect'), before, 'Close is no abort');
    // the next progress window is a plain one again
    p.choose('disable_web_page');
    assert.equal(p.loaderButton(), 'Cancel');
    assert.notEqual(p.$('#loader .zm-loader-message').css('display'), 'none');
  });
}

test('the web page commands close their progress window on the answer', async () => {
  for (const command of ['disable_web_page', 'enable_web_page']) {
    const p = await page();
    p.connect();
    p.choose(command);
    await until(() => !p.loaderOpen());
    assert.equal(p.consoles.length, 1);
  }
});

// How each kind of command tells its end: what the server printed, "Done" for nothing, or the error.
const ends = [
  { name: 'a console answer is shown under the entry\'s name', command: 'services_restart', console: () => 'Restarting services... ok',
    infos: ['Services restart: Done\nRestarting services... ok'], errors: [] },
  { name: 'a console that printed nothing says Done', command: 'services_restart', console: () => '', infos: ['Services restart: Done'], errors: [] },
  { name: 'a console failure is an error with its reason', command: 'services_restart',
    commands: { zel_console: () => Promise.reject(new Error('timed out after 35s')) }, infos: [], errors: ['Services restart: Failed: timed out after 35s'] },
  { name: 'a reboot whose connection drops went as expected', command: 'device_reboot',
    commands: { zel_console: () => Promise.reject(new Error('disconnected: stream error')) }, infos: ['Reboot: Done'], errors: [] },
  { name: 'the guardian\'s answer is shown', command: 'stop_logic', commands: { zel_guardian: () => ({ status: 'mono stopped' }) },
    infos: ['Stop logic: Done\nmono stopped'], errors: [] },
  { name: 'a guardian failure is an error', command: 'start_logic', commands: { zel_guardian: () => Promise.reject(new Error('ZEL actor stopped')) },
    infos: [], errors: ['Start logic: Failed: ZEL actor stopped'] },
  { name: 'the KNX gateway stop says Done', command: 'stopknxgateway', commands: { zel_stop_knx_gateway: () => null },
    infos: ['Stop KNX gateway: Done'], errors: [] },
  { name: 'a KNX gateway stop that failed says why', command: 'stopknxgateway',
    commands: { zel_stop_knx_gateway: () => Promise.reject(new Error('timed out after 30s')) }, infos: [], errors: ['Stop KNX gateway: Failed: timed out after 30s'] },
  { name: 'the web page command closes its window, then shows the answer', command: 'enable_web_page', console: () => 'Rules updated',
    infos: ['Enable web page (8080): Done\nRules updated'], errors: [] },
];
for (const c of ends) {
  test(`the end of a command: ${c.name}`, async () => {
    const p = await page({ console: c.console, commands: c.commands });
    p.connect();
    p.choose(c.command);
    await until(() => p.infos.length + p.errors.length > 0);
    await settle();
    assert.deepEqual(p.infos, c.infos);
    assert.deepEqual(p.errors, c.errors);
    assert.equal(p.loaderOpen(), false);
  });
}

// The console lines are checked by the shell's parser only (bash -n runs nothing).
test('every console line parses as the shell reads it, wrapped as the console queue sends it', () => {
  const { ServerMaintenance } = startPage({ html: HTML }).window;
  for (const [command, e] of Object.entries(ServerMaintenance.ENTRIES)) {
    if (!e.console) continue;
    const wrapped = `( ${e.console} ); echo __ZELCONSOLE_1__`;
    assert.doesNotThrow(() => execFileSync('bash', ['-n', '-c', wrapped], { stdio: 'pipe' }), command);
  }
});

const scripts = [
  { name: 'restore', wipe: false, order: ['halvec_services stop', 'rm -f "$DB/$f"', 'cp "$DB/restore/$f.orig" "$DB/$f"', 'firebird2.0-super stop',
    'firebird2.5-super stop', 'systemctl stop firebird3.0', 'Firebird not found', 'cp "$FDB/bh.data.default" "$FDB/bh.data"',
    'chown firebird:firebird "$FDB/bh.data"', 'chmod 755 "$FDB/bh.data"', '$FB_START', 'halvec_services start'], absent: ['Cleaning', 'sqlite'] },
  { name: 'wipe', wipe: true, order: ['halvec_services stop', 'firebird2.0-super stop', 'Firebird not found', 'cp "$FDB/bh.data.default"',
    'rm -f "$DB/$f"', 'Cleaning ardo files and user databases...', 'plugins/*/config/*.sqlite', '/sftp/zelweb/www/http/logic/data/',
    'userDatabase', 'PluginDBs', 'chown halvec:halvec', '$FB_START', 'halvec_services start'], absent: [] },
];
for (const c of scripts) {
  test(`the ${c.name} script runs its steps in order`, () => {
    const text = startPage({ html: HTML }).window.ServerMaintenance.databaseScript(c.wipe);
    let at = -1;
    for (const step of c.order) {
      const i = text.indexOf(step, at + 1);
      assert.ok(i > at, `${step} after the step before it`);
      at = i;
    }
    for (const s of c.absent) assert.ok(!text.includes(s), s);
    assert.match(text, /\nZEL_SCRIPT_END\n$/);
    assert.ok(text.includes('/home/halvec/fdb'));
  });
}

// ---- the wizards ------------------------------------------------------------------------------

const b64 = (t) => Buffer.from(t, 'utf8').toString('base64');
const unb64 = (t) => Buffer.from(t, 'base64').toString('utf8');
const md5 = (t) => require('node:crypto').createHash('md5').update(t, 'latin1').digest('hex').toUpperCase();

// A wizard page: the host's files in memory, the logic channel's requests decoded.
async function wizardPage(options = {}) {
  const files = new Map();
  const p = await page({
    ...options,
    commands: {
      dialog_save_file: ({ path: name }) => (options.save === undefined ? `/home/u/${name}` : options.save),
      dialog_open_file: () => options.open || '',
      zel_copy_file: (args) => { p.copy = args; return new Promise(() => {}); },
      ...options.commands,
    },
  });
  p.host.ops.writeFileAbsoluteFromBase64 = ([file, data]) => { files.set(file, Buffer.from(data, 'base64').toString('latin1')); return true; };
  p.host.ops.MD5file = ([file]) => (files.has(file) ? md5(files.get(file)) : '');
  p.connect();
  Object.assign(p, {
    files,
    requests: () => p.host.invoked('zel_send_parameter_value').filter((i) => i.args.uid === '999997').map((i) => {
      const outer = JSON.parse(i.args.value);
      return { plugin: outer.plugin, sender: outer.sender, receiver: outer.receiver, ...JSON.parse(unb64(outer.parameters)) };
    }),
    commands: () => p.requests().map((r) => r.cmd),
    answer(plugin, message, extra = {}) {
      p.host.emit('zel://parameter', { ParameterID: '999997', frameScope: 'Write',
        value: JSON.stringify({ plugin, sender: 'ZEL_Logic', message: b64(JSON.stringify(message)), ...extra }) });
    },
    // Runs the tool script as the menu does (jsdom runs no script elements, so it is evaluated here).
    async open(global) {
      p.w.eval(fs.readFileSync(path.join(DIST, 'tools', `${global}.js`), 'utf8'));
      return p.w[global].current;
    },
    click: (sel) => p.$(sel).trigger('click'),
    status: () => p.$('.zm-mt-status').text(),
    errors: [],
  });
  const zelError = p.w.zelError;
  p.w.zelError = (text) => { p.errors.push(String(text)); };
  void zelError;
  return p;
}

const portCases = [
  { name: 'nothing ticked sends "no ports"', tick: [], line: '"no ports"' },
  { name: 'two boxes in table order', tick: [2, 0], line: '"18000 1194"' },
  { name: 'all three', tick: [0, 1, 2], line: '"18000 17000 1194"' },
];
for (const c of portCases) {
  test(`cloud ports: ${c.name}`, async () => {
    const p = await wizardPage();
    await p.open('cloud_ports_wizard');
    assert.equal(p.$('.zm-cloud-ports').dialog('option', 'title'), 'Cloud ports');
    assert.equal(p.$('.zm-cloud-ports').dialog('option', 'minWidth'), 450);
    assert.deepEqual([...p.$('.zm-cloud-ports .zm-mt-check').map((i, e) => p.$(e).text()).get()],
      ['Manager & App: 18000', 'Remote support: 17000', 'VPN: 1194']);
    for (const i of c.tick) p.$('.zm-cp-port').eq(i).prop('checked', true);
    p.click('.zm-cp-set');
    p.click('.zm-cp-set');
    await until(() => p.status() !== '' && p.$('.zm-cp-set').text() === 'Close');
    assert.deepEqual(p.consoles.map((x) => x.line), ['/home/halvec/www-config/http/sh/halvec_change_ports ' + c.line]);
    assert.equal(p.status(), 'Setting complete!');
    assert.equal(p.$('.zm-cp-set').text(), 'Close');
    p.click('.zm-cp-set');
    assert.equal(p.$('.zm-cloud-ports').length, 0, 'Close closes the wizard');
  });
}

test('cloud ports: a console failure is not reported as complete', async () => {
  const p = await wizardPage({ commands: { zel_console: () => Promise.reject(new Error('timed out after 35s')) } });
  await p.open('cloud_ports_wizard');
  p.click('.zm-cp-set');
  await until(() => p.status().startsWith('Setting failed!'));
  assert.equal(p.status(), 'Setting failed! timed out after 35s');
});

test('a wizard without a connection shows its own text', async () => {
  const p = await wizardPage();
  p.host.emit('zel://connection', { connection: 'Connection State Disconnected' });
  p.w.eval(fs.readFileSync(path.join(DIST, 'tools/openvpn_wizard.js'), 'utf8'));
  assert.equal(p.w.openvpn_wizard.current, null);
  assert.deepEqual(p.alerts, ['Connection to the server required!']);
});

// Chunk answers of a download: [index, text, end?]; md5 'good', 'bad' or none.
const chunk = (index, text, end, md5Of) => Object.assign({ index, pos: 1, tot: 2, data: b64(text) }, end ? { end: true } : {},
  md5Of !== undefined ? { md5: md5Of } : {});
const downloads = [
  { name: 'chunks out of order are joined by index', chunks: [chunk(1, 'B'), chunk(0, 'A'), chunk(2, 'C', true, md5('ABC'))],
    file: 'ABC', status: 'Download complete', errors: [] },
  { name: 'indices from 1 and no MD5', chunks: [chunk(1, 'x'), chunk(2, 'y', true)], file: 'xy', status: 'Download complete', errors: [] },
  { name: 'binary bytes arrive unchanged', chunks: [{ index: 0, pos: 1, tot: 1, data: Buffer.from([0, 255, 128]).toString('base64'), end: true }],
    file: '\u0000\u00ff\u0080', status: 'Download complete', errors: [] },
  { name: 'an MD5 mismatch keeps the file and shows both values', chunks: [chunk(0, 'A'), chunk(1, 'B', true, 'ABCDEF')],
    file: 'AB', status: 'MD5 error!', errors: [`MD5 file check failed! Please re-download the configuration\nABCDEF\n${md5('AB')}`] },
  { name: 'a gap writes nothing', chunks: [chunk(0, 'A'), chunk(2, 'C', true)], file: null, status: 'Download failed!',
    errors: ['Download failed!\nchunk 1 is missing'] },
  { name: 'a missing first chunk writes nothing', chunks: [chunk(2, 'B'), chunk(3, 'C', true)], file: null, status: 'Download failed!',
    errors: ['Download failed!\nchunk 1 is missing'] },
  { name: 'an index that is not a whole number writes nothing', chunks: [chunk(0, 'A'), chunk(0.5, 'B', true)], file: null,
    status: 'Download failed!', errors: ['Download failed!\nchunk index 0.5 is not a whole number'] },
  { name: 'an index that is no number writes nothing', chunks: [chunk('one', 'A', true)], file: null,
    status: 'Download failed!', errors: ['Download failed!\nchunk index "one" is not a whole number'] },
];
for (const c of downloads) {
  test(`openvpn download: ${c.name}`, async () => {
    const p = await wizardPage();
    p.w.model.lastIP = '127.0.0.1';
    await p.open('openvpn_wizard');
    assert.equal(p.$('.zm-ovpn-ip').val(), '127.0.0.1');
    assert.equal(p.$('.zm-ovpn-port').val(), '1194');
    p.click('.zm-ovpn-local');
    await until(() => p.requests().length === 1);
    const [r] = p.requests();
    assert.deepEqual({ ...r, args: { ...r.args } }, { plugin: 'openvpn', sender: 'ZEL_Manager', receiver: 'ZEL_Logic',
      cmd: 'download-local', args: { ip: '127.0.0.1', port: '1194' } });
    const save = p.host.invoked('dialog_save_file')[0].args;
    assert.deepEqual({ ...save }, { title: 'Downloading local OpenVPN configuration', path: 'openvpn_client.ovpn', filter: 'OpenVPN configuration (*.ovpn)' });
    assert.equal(p.loaderOpen(), true);
    assert.equal(p.loaderMessage(), 'Downloading local OpenVPN configuration');
    assert.equal(p.status(), 'Downloading...');
    p.click('.zm-ovpn-create');
    assert.equal(p.requests().length, 1, 'buttons wait while a command runs');
    for (const ch of c.chunks) p.answer('openvpn', ch);
    assert.equal(p.files.has('/home/u/openvpn_client.ovpn') ? p.files.get('/home/u/openvpn_client.ovpn') : null, c.file);
    assert.equal(p.status(), c.status);
    assert.deepEqual(p.errors, c.errors);
    assert.equal(p.loaderOpen(), false);
    p.click('.zm-ovpn-create');
    assert.equal(p.commands().at(-1), 'renew', 'the wizard takes commands again');
  });
}

test('openvpn: create, cloud download, other plugins ignored, stop on close', async () => {
  const p = await wizardPage();
  await p.open('openvpn_wizard');
  p.click('.zm-ovpn-create');
  assert.equal(p.status(), 'Creating...');
  assert.equal(p.$('.zm-openvpn').hasClass('zm-mt-busy'), true);
  p.answer('backup', { error: '0' });
  p.answer('openvpn', {}, { sender: 'someone' });
  assert.equal(p.status(), 'Creating...', 'answers of other plugins or senders are not ours');
  p.answer('openvpn', { error: '0' });
  assert.equal(p.status(), 'Creation complete');
  p.click('.zm-ovpn-cloud');
  await until(() => p.commands().length === 2);
  assert.equal(p.host.invoked('dialog_save_file')[0].args.path, 'openvpn_cloud_client.ovpn');
  assert.equal(p.loaderMessage(), 'Downloading remote OpenVPN configuration');
  p.answer('openvpn', chunk(0, 'cfg', true, md5('cfg')));
  assert.equal(p.files.get('/home/u/openvpn_cloud_client.ovpn'), 'cfg');
  p.$('.zm-openvpn').dialog('close');
  assert.deepEqual(p.commands(), ['renew', 'download-cloud', 'stop_download']);
  assert.deepEqual({ ...p.requests().at(-1).args }, {});
  p.answer('openvpn', chunk(0, 'late', true));
  assert.equal(p.files.get('/home/u/openvpn_cloud_client.ovpn'), 'cfg', 'a late answer after closing changes nothing');
});

const vpnInputs = [
  { name: 'a line break in the address', ip: '10.0.0.1\nup /bin/sh', port: '1194', error: 'Invalid IP address' },
  { name: 'blanks in the address', ip: '10.0.0.1 script-security 2', port: '1194', error: 'Invalid IP address' },
  { name: 'an empty address', ip: '', port: '1194', error: 'Invalid IP address' },
  { name: 'a port out of range', ip: '10.0.0.1', port: '70000', error: 'Invalid port' },
  { name: 'a port with text', ip: '10.0.0.1', port: '1194 tcp', error: 'Invalid port' },
  { name: 'a host name', ip: 'vpn.example.org', port: '443', error: null },
  { name: 'an IPv6 literal', ip: 'fd00::1', port: '1194', error: null },
];
for (const c of vpnInputs) {
  test(`openvpn address check: ${c.name}`, async () => {
    const p = await wizardPage();
    await p.open('openvpn_wizard');
    p.$('.zm-ovpn-ip').val(c.ip);
    p.$('.zm-ovpn-port').val(c.port);
    p.click('.zm-ovpn-local');
    await settle();
    await settle();
    if (c.error) {
      assert.deepEqual(p.alerts, [c.error]);
      assert.equal(p.status(), c.error);
      assert.deepEqual(p.requests(), []);
      assert.equal(p.host.invoked('dialog_save_file').length, 0);
    } else {
      assert.deepEqual(p.alerts, []);
      assert.deepEqual({ ...p.requests()[0].args }, { ip: c.ip, port: c.port });
    }
  });
}

test('backup: the list by name as text, a remote error, create and remove refresh it', async () => {
  const p = await wizardPage();
  await p.open('backup_wizard');
  const $d = p.$('.zm-backup');
  assert.equal($d.dialog('option', 'title'), 'Restore');
  assert.equal($d.dialog('option', 'width'), 480);
  assert.deepEqual([...$d.closest('.ui-dialog').find('.ui-dialog-buttonpane button').map((i, e) => p.$(e).text()).get()], ['Create Backup', 'Restore', 'Cancel']);
  assert.deepEqual(p.commands(), ['get_list']);
  p.answer('backup', { error: '0', files: ['/srv/bk/one.tgz', '/srv/bk/<img src=x onerror=alert(1)>.tar.gz'] });
  assert.deepEqual([...p.$('.zm-bk-name').map((i, e) => p.$(e).text()).get()], ['one.tgz', '<img src=x onerror=alert(1)>.tar.gz']);
  assert.equal(p.$('.zm-bk-list img').length, 0);
  p.click('.zm-bk-create');
  assert.equal(p.$('.zm-bk-create').text(), 'Creating...');
  p.answer('backup', { path: '/srv/bk/two.tgz' });
  assert.equal(p.$('.zm-bk-create').text(), 'Create Backup');
  assert.deepEqual(p.commands(), ['get_list', 'create_backup', 'get_list']);
  p.answer('backup', { error: '0', files: ['/srv/bk/one.tgz', '/srv/bk/two.tgz'] });
  p.$('.zm-bk-remove').eq(0).trigger('click');
  assert.deepEqual({ ...p.requests().at(-1).args }, { path: '/srv/bk/one.tgz' });
  p.answer('backup', {});
  assert.deepEqual(p.commands(), ['get_list', 'create_backup', 'get_list', 'delete_backup', 'get_list']);
  p.answer('backup', { error: '3', files: ['/srv/bk/two.tgz'] });
  assert.deepEqual(p.alerts, ['Remote data error!']);
  assert.equal(p.$('.zm-bk-list > li').length, 0);
  p.click('.zm-bk-cancel');
  assert.equal(p.commands().at(-1), 'stop_download');
  assert.equal(p.$('.zm-backup').length, 0);
});

test('backup: a download proposes the remote name and checks the MD5', async () => {
  const p = await wizardPage();
  await p.open('backup_wizard');
  p.answer('backup', { error: '0', files: ['/srv/bk/one.tgz'] });
  p.$('.zm-bk-download').trigger('click');
  await until(() => p.commands().length === 2);
  assert.deepEqual({ ...p.host.invoked('dialog_save_file')[0].args },
    { title: 'Choose where to save the Tessaro Backup file', path: 'one.tgz', filter: 'Tessaro Backups (*.tgz *.tar.gz)' });
  assert.deepEqual({ ...p.requests()[1].args }, { path: '/srv/bk/one.tgz' });
  assert.equal(p.loaderMessage(), 'Downloading backup');
  p.answer('backup', chunk(0, 'tar', true, 'FFFF'));
  assert.equal(p.files.get('/home/u/one.tgz'), 'tar');
  assert.deepEqual(p.errors, [`MD5 file check failed! Please re-download the backup\nFFFF\n${md5('tar')}`]);
  assert.equal(p.status(), 'MD5 error!');
});

const restores = [
  { name: 'a remote backup is restored by its path', remote: true, restores: [{ path: '/srv/bk/one.tgz' }] },
  { name: 'a local backup is copied to the named folder, then restored once after "complete"', folder: '/srv/up',
    records: [{ status: 'copy in progress', percent: 50 }, { status: 'MD5 verify' }, { status: 'complete' }, { status: 'complete' }],
    dest: '/srv/up/local.tgz', restores: [{ path: '/srv/up/local.tgz' }] },
  { name: 'a folder with its slash gets no second one', folder: '/srv/up/', records: [{ status: 'complete' }],
    dest: '/srv/up/local.tgz', restores: [{ path: '/srv/up/local.tgz' }] },
  { name: 'an "MD5 Error" copy is not restored', folder: '/srv/up', records: [{ status: 'MD5 Error' }],
    dest: '/srv/up/local.tgz', restores: [], error: 'Backup upload failed!\nMD5 Error' },
  { name: 'a failed copy is not restored', folder: '/srv/up', records: [{ status: 'error', message: 'file not found' }],
    dest: '/srv/up/local.tgz', restores: [], error: 'Backup upload failed!\nfile not found' },
];
for (const c of restores) {
  test(`backup restore: ${c.name}`, async () => {
    const p = await wizardPage({ open: '/home/u/local.tgz' });
    await p.open('backup_wizard');
    p.answer('backup', { error: '0', files: ['/srv/bk/one.tgz'] });
    if (c.remote) {
      p.$('.zm-bk-list > li').eq(0).trigger('click');
      assert.ok(p.$('.zm-bk-list > li').eq(0).hasClass('zm-bk-selected'));
    } else {
      p.click('.zm-bk-select');
      await until(() => p.$('.zm-bk-local-name').text() === 'local.tgz');
      assert.deepEqual({ ...p.host.invoked('dialog_open_file')[0].args },
        { title: 'Choose Tessaro Backup to upload', path: '', filter: 'Tessaro Backups (*.tgz *.tar.gz)' });
    }
    p.click('.zm-bk-restore');
    assert.equal(p.$('.zm-bk-restore').text(), 'Restoring...');
    if (!c.remote) {
      assert.equal(p.commands().at(-1), 'get_backup_path');
      p.answer('backup', { path: c.folder });
      await until(() => p.copy);
      assert.equal(p.copy.source, '/home/u/local.tgz');
      assert.equal(p.copy.fileName, c.dest);
      assert.deepEqual(p.requests().filter((r) => r.cmd === 'restore_backup'), [], 'no restore before the copy ends');
      for (const r of c.records) p.copy.onProgress.onmessage(r);
    }
    const restored = p.requests().filter((r) => r.cmd === 'restore_backup').map((r) => ({ ...r.args }));
    assert.deepEqual(restored, c.restores);
    if (c.error) {
      assert.deepEqual(p.errors, [c.error]);
      assert.equal(p.$('.zm-bk-restore').text(), 'Restore');
      return;
    }
    const before = p.fired('zel_disconnect');
    p.answer('backup', { error: '0' });
    assert.equal(p.fired('zel_disconnect'), before + 1, 'the restore answer disconnects');
    assert.equal(p.$('.zm-backup').length, 0, 'and closes the wizard');
  });
}
