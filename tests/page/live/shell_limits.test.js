'use strict';
// Time limits of server shell commands: the desktop object's optional third argument reaches the
// host as whole seconds, and the console queue passes its job's limit.
const test = require('node:test');
const assert = require('node:assert/strict');
const { livePage, plain, settle } = require('./helpers');

const cases = [
  { name: 'console without a limit leaves the host its default', call: (d) => d.ZELConsole('uptime', () => {}), want: { command: 'uptime' } },
  { name: 'console with 35 s', call: (d) => d.ZELConsole('uptime', () => {}, 35000), want: { command: 'uptime', timeoutSecs: 35 } },
  { name: 'a part of a second counts as a second', call: (d) => d.ZELConsole('x', () => {}, 1500), want: { command: 'x', timeoutSecs: 2 } },
  { name: 'zero, negative and non-numbers are no limit', call: (d) => { d.ZELConsole('a', null, 0); d.ZELConsole('b', null, -5); d.ZELConsole('c', null, 'soon'); },
    want: [{ command: 'a' }, { command: 'b' }, { command: 'c' }] },
  { name: 'execute names a long limit', call: (d) => d.ZELExecute('install', () => {}, 20 * 60000), want: { command: 'install', timeoutSecs: 1200 },
    command: 'zel_execute' },
  { name: 'the console queue passes its default', call: (d, w) => w.zelConsole('ls', () => {}), want: { timeoutSecs: 35 }, marker: true },
  { name: 'the console queue passes a job\'s own limit', call: (d, w) => w.zelConsole('restore', () => {}, 600000), want: { timeoutSecs: 600 }, marker: true },
];

for (const c of cases) {
  test(`shell limits: ${c.name}`, async () => {
    const p = livePage();
    await p.connect();
    await settle();
    // the status bar asks the console for its own line once connected
    const before = p.host.invoked(c.command || 'zel_console').length;
    c.call(p.w.zelDesk, p.w);
    await settle();
    const wanted = (Array.isArray(c.want) ? c.want : [c.want]).map((x) => x.command);
    // the status bar's own console lines may come between: only the test's commands count
    const got = p.host.invoked(c.command || 'zel_console').slice(before).map((i) => plain(i.args))
      .filter((a) => (c.marker ? /^\( (ls|restore) \)/.test(a.command) : wanted.includes(a.command)));
    if (c.marker) {
      assert.equal(got.length, 1);
      assert.match(got[0].command, /^\( (ls|restore) \); echo __ZELCONSOLE_\d+__$/);
      assert.equal(got[0].timeoutSecs, c.want.timeoutSecs);
      return;
    }
    assert.deepEqual(got, Array.isArray(c.want) ? c.want : [c.want]);
  });
}

test('shell limits: the declared parameter counts stay two', () => {
  const p = livePage();
  assert.equal(p.w.zelDesk.ZELConsole.length, 2);
  assert.equal(p.w.zelDesk.ZELExecute.length, 2);
  assert.ok(!p.logs.error.some((l) => l.includes('arity')));
});
