'use strict';
// The report template module against a folder standing for the server's console folder: every console
// command runs for real in `sh` there, as the server console runs it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const crypto = require('node:crypto');
const { spawnSync } = require('node:child_process');
const { makePage } = require('../harness');

const FOLDER = 'logic/plugins/Report/templates';
const DATA = 'logic/plugins/Report/data';

function serverFolder(files = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'report-tpl-'));
  for (const [name, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), content);
  }
  test.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// A page with the module over `dir`; `answer(command)` replaces the shell; `onCommand` runs after each.
function templates({ dir, answer, connected = true, onCommand, clock } = {}) {
  const p = makePage(['js/classes/ReportTemplates.js']);
  const commands = [];
  const env = {
    connected: () => connected,
    console: (command, cb, timeout) => {
      commands.push({ command, timeout });
      const reply = answer ? answer(command) : { status: spawnSync('sh', ['-c', `( ${command} )`], { cwd: dir, encoding: 'utf8' }).stdout };
      if (onCommand) onCommand(command);
      setTimeout(() => cb(reply), 0);
    },
  };
  if (clock) { env.now = () => clock.t; env.sleep = (ms) => { clock.t += ms; }; }
  const rt = new p.window.ReportTemplates(env);
  return { rt, commands, w: p.window };
}

const FORBIDDEN = /["%*]/;
const random = (n) => crypto.randomBytes(n);
const pk = (n) => Buffer.concat([Buffer.from('PK'), random(n - 2)]);

test('names, intervals, dates and UIds are checked before any command is built', async () => {
  const { rt, commands, w } = templates({ dir: serverFolder() });
  const RT = w.ReportTemplates;
  const names = [['Energy_2025-a', true], ['a b', false], ['', false], ['x;rm', false], ['ü', false], ['../x', false]];
  for (const [name, ok] of names) assert.equal(RT.isValidName(name), ok, name);
  assert.throws(() => RT.path('a b', 'monthly'), /Use only letters, numbers, - and _/);
  assert.throws(() => RT.path('a', 'weekly'), /Unknown interval/);
  assert.equal(RT.path('Energy', 'daily'), `${FOLDER}/Energy_daily.xlsx`);
  const dates = [['2026-02-28', true], ['2026-02-30', false], ['2026-2-1', false], ['2026-12-16;x', false]];
  for (const [d, ok] of dates) assert.equal(RT.isValidDate(d), ok, d);
  const bad = [
    ['a b', 'monthly', '', '12', /Use only letters/],
    ['a', 'weekly', '', '12', /Unknown interval/],
    ['a', 'monthly', '2026-13-01', '12', /Bad date/],
    ['a', 'monthly', '', '12 ; rm', /Bad component UId/],
    ['a', 'monthly', '', '', /Bad component UId/],
  ];
  for (const [name, interval, date, uid, message] of bad) await assert.rejects(rt.generate(name, interval, date, uid), message);
  await assert.rejects(rt.read('../etc/passwd'), /Bad server path/);
  await assert.rejects(rt.read('a b'), /Bad server path/);
  await assert.rejects(rt.write(`${FOLDER}/a_daily.xlsx`, 'not base64!'), /Write error/);
  assert.equal(commands.length, 0);
});

test('a missing connection and an error reply reject with their messages', async () => {
  const off = templates({ dir: serverFolder(), connected: false });
  await assert.rejects(off.rt.list(), { message: 'Not connected to the server' });
  assert.equal(off.commands.length, 0);
  const err = templates({ answer: () => ({ status: '', error: 'timeout' }) });
  await assert.rejects(err.rt.list(), { message: 'No answer from the server (timeout)' });
});

test('the listing holds names and intervals of template files only, never the preview', async () => {
  const dir = serverFolder({
    [`${FOLDER}/Energy_monthly.xlsx`]: 'PK', [`${FOLDER}/Energy_daily.xlsx`]: 'PK', [`${FOLDER}/my_report_yearly.xlsx`]: 'PK',
    [`${FOLDER}/Energy_monthly.xlsx.bak`]: 'PK', [`${FOLDER}/_preview_daily.xlsx`]: 'PK', [`${FOLDER}/bad name_daily.xlsx`]: 'PK',
    [`${FOLDER}/x_weekly.xlsx`]: 'PK', [`${FOLDER}/__proto___daily.xlsx`]: 'PK',
  });
  const { rt, commands } = templates({ dir });
  const list = await rt.list();
  assert.deepEqual(JSON.parse(JSON.stringify(list)), { Energy: ['daily', 'monthly'], my_report: ['yearly'], ['__proto__']: ['daily'] });
  assert.equal(commands[0].timeout, 35000);
  const empty = templates({ dir: serverFolder() });
  assert.deepEqual(Object.keys(await empty.rt.list()), []);
});

const sizes = [
  { name: '100000 bytes in 3 reads', bytes: 100000, reads: 3 },
  { name: 'exactly one chunk', bytes: 45000, reads: 1 },
  { name: 'one byte over a chunk', bytes: 45001, reads: 2 },
  { name: 'an empty file', bytes: 0, reads: 0 },
];
for (const c of sizes) {
  test(`read: ${c.name}`, async () => {
    const content = random(c.bytes);
    const dir = serverFolder({ [`${FOLDER}/T_monthly.xlsx`]: content });
    const { rt, commands } = templates({ dir });
    const progress = [];
    const b64 = await rt.read(`${FOLDER}/T_monthly.xlsx`, (p) => progress.push(p));
    assert.equal(b64, content.toString('base64'));
    assert.equal(commands.length, 1 + c.reads);
    assert.equal(progress.length, c.reads);
    if (c.bytes === 100000) assert.deepEqual(progress, [0, 45, 90]);
    for (const cmd of commands) assert.doesNotMatch(cmd.command, FORBIDDEN);
  });
}

test('read: a missing file is null; an empty chunk is a read error', async () => {
  const { rt } = templates({ dir: serverFolder() });
  assert.equal(await rt.read(`${FOLDER}/none_daily.xlsx`), null);
  const shrinking = templates({ answer: (cmd) => ({ status: cmd.startsWith('if [ -f') ? '90000\n' : '' }) });
  await assert.rejects(shrinking.rt.read(`${FOLDER}/T_daily.xlsx`), { message: 'Read error' });
});

test('write: a 100000-byte workbook goes in 16000-character pieces, keeps a .bak and has mode 666', async () => {
  const old = pk(500), content = pk(100000);
  const file = `${FOLDER}/T_monthly.xlsx`;
  const dir = serverFolder({ [file]: old });
  const { rt, commands } = templates({ dir });
  const b64 = content.toString('base64');
  const progress = [];
  const bytes = await rt.write(file, b64, (p) => progress.push(p));
  assert.equal(bytes, 100000);
  assert.deepEqual(fs.readFileSync(path.join(dir, file)), content);
  assert.deepEqual(fs.readFileSync(path.join(dir, `${file}.bak`)), old);
  assert.equal(fs.statSync(path.join(dir, file)).mode & 0o777, 0o666);
  const pieces = Math.ceil(b64.length / 16000);
  assert.equal(commands.length, pieces + 1);
  assert.match(commands[0].command, /> \/tmp\/zel_report_tpl\.b64$/);
  assert.match(commands[1].command, /^echo [A-Za-z0-9+/=]{16000} >> \/tmp\/zel_report_tpl\.b64$/);
  assert.deepEqual(progress.slice(0, 3), [0, Math.round(100 / pieces), Math.round(200 / pieces)]);
  assert.equal(progress.at(-1), 100);
  for (const c of commands) assert.doesNotMatch(c.command, FORBIDDEN);
  assert.equal(fs.existsSync('/tmp/zel_report_tpl.b64') || fs.existsSync('/tmp/zel_report_tpl.xlsx'), false);
});

test('write: a new template creates its folder', async () => {
  const dir = serverFolder();
  const { rt } = templates({ dir });
  const file = `${FOLDER}/New_daily.xlsx`;
  assert.equal(await rt.write(file, pk(10).toString('base64')), 10);
  assert.equal(fs.existsSync(path.join(dir, `${file}.bak`)), false);
});

test('write: a file not starting with "PK" is not installed and the old template stays', async () => {
  const old = pk(300), file = `${FOLDER}/T_daily.xlsx`;
  const dir = serverFolder({ [file]: old });
  const { rt } = templates({ dir });
  await assert.rejects(rt.write(file, Buffer.from('<html>not a workbook</html>').toString('base64')), { message: 'Write error' });
  assert.deepEqual(fs.readFileSync(path.join(dir, file)), old);
  assert.equal(fs.existsSync(path.join(dir, `${file}.bak`)), false);
  assert.equal(fs.existsSync('/tmp/zel_report_tpl.b64'), false);
});

test('write: a size that differs from the decoded size is a write error', async () => {
  const { rt } = templates({ answer: (cmd) => ({ status: cmd.includes('base64 -d') ? 'SAVED 99\n' : '' }) });
  await assert.rejects(rt.write(`${FOLDER}/T_daily.xlsx`, pk(100).toString('base64')), { message: 'Write error: wrong size' });
});

test('decoded size of Base64 texts', () => {
  const { w } = templates({ dir: serverFolder() });
  for (const n of [0, 1, 2, 3, 4, 100000]) assert.equal(w.ReportTemplates.decodedSize(random(n).toString('base64')), n, String(n));
});

test('remove ignores missing files and errors', async () => {
  const dir = serverFolder({ [`${FOLDER}/a_daily.xlsx`]: 'PK' });
  const { rt } = templates({ dir });
  await rt.remove([`${FOLDER}/a_daily.xlsx`, `${FOLDER}/none.xlsx`, '../x']);
  assert.equal(fs.existsSync(path.join(dir, `${FOLDER}/a_daily.xlsx`)), false);
  const err = templates({ answer: () => ({ error: 'timeout' }) });
  await err.rt.remove([`${FOLDER}/a_daily.xlsx`]);
});

// The plugin's side of a test: after the request has been polled `after` times, writes the answer.
function plugin(dir, { answer, workbook, after = 1 }) {
  let polls = 0;
  return (command) => {
    if (!command.includes('.done; fi')) return;
    if (++polls === after) {
      const req = fs.readFileSync(path.join(dir, DATA, 'test_42.req'), 'utf8');
      plugin.requests.push(req);
      if (workbook) fs.writeFileSync(path.join(dir, DATA, 'report_test_42.xlsx'), workbook);
      fs.writeFileSync(path.join(dir, DATA, 'test_42.done'), answer);
    }
  };
}
plugin.requests = [];

const tests = [
  { name: 'OK answers the generated workbook', answer: 'OK\r\n', workbook: pk(60000), date: '2026-03-01', line: 'Energy;monthly;2026-03-01\n' },
  { name: 'no date means today', answer: 'OK', workbook: pk(10), date: '', line: 'Energy;monthly\n' },
  { name: 'ERROR answers its text', answer: 'ERROR Template has no sheet\n', message: 'Template has no sheet' },
  { name: 'OK without a workbook', answer: 'OK', message: 'Test report not found' },
];
for (const c of tests) {
  test(`test report: ${c.name}`, async () => {
    const dir = serverFolder({ [`${DATA}/report_test_42.xlsx`]: 'stale', [`${DATA}/test_42.done`]: 'OK' });
    const clock = { t: 0 };
    plugin.requests = [];
    const { rt, commands } = templates({ dir, clock, onCommand: plugin(dir, { answer: c.answer, workbook: c.workbook, after: 2 }) });
    const run = rt.generate('Energy', 'monthly', c.date ?? '', '42');
    if (c.message) await assert.rejects(run, { message: c.message });
    else assert.equal(await run, c.workbook.toString('base64'));
    if (c.line) assert.deepEqual(plugin.requests, [c.line]);
    assert.deepEqual(fs.readdirSync(path.join(dir, DATA)), [], 'request, answer and output removed');
    for (const cmd of commands) assert.doesNotMatch(cmd.command, FORBIDDEN);
    assert.equal(clock.t, 6000, 'polled every 2000 ms until the answer');
  });
}

test('test report: no answer within 90000 ms fails and removes its request', async () => {
  const dir = serverFolder();
  const clock = { t: 0 };
  const { rt, commands } = templates({ dir, clock });
  await assert.rejects(rt.generate('Energy', 'daily', '', '42'), { message: 'No answer to the test: Vantrel may need an update' });
  assert.equal(clock.t, 90000);
  assert.equal(commands.filter((c) => c.command.includes('.done; fi')).length, 45);
  assert.deepEqual(fs.readdirSync(path.join(dir, DATA)), []);
});
