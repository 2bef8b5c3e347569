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

// options.console(command) answers a console line (default: its own text back); null: never answers.
async function page(options = {}) {
  const consoles = [];
  const p = startPage({
    html: HTML,
    commands: {
      zel_console: ({ command, timeoutSecs }) => {
        const line = command.replace(/^\( ([\s\S]*) \); echo (__ZELCONSOLE_\d+__)$/, '$1');
        const marker = command.slice(command.lastIndexOf('echo ') + 5);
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
  const confirms = [];
  w.zelAlert = (text) => alerts.push(String(text));
  w.zelConfirm = (text, ok) => { confirms.push(String(text)); if (options.answer !== false) ok(); };
  return {
    ...p, w, $, alerts, confirms, consoles,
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
