'use strict';
// The recorder database module against a real sqlite3 database made by the test: each console command
// runs for real in `sh` inside a folder laid out like the server's console folder.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { makePage } = require('../harness');

const CONFIG = 'logic/plugins/Recorder/config';

// A console folder with the database at `db` (relative), made from `sql`; `redirect` is the redirect
// file's text when given.
function consoleFolder({ sql = '', db = `${CONFIG}/plugindb.sqlite`, redirect } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'recorder-'));
  fs.mkdirSync(path.join(dir, CONFIG), { recursive: true });
  fs.mkdirSync(path.dirname(path.join(dir, db)), { recursive: true });
  if (sql !== null) execFileSync('sqlite3', [path.join(dir, db)], { input: sql });
  if (redirect !== undefined) fs.writeFileSync(path.join(dir, CONFIG, 'redirectDatabase.txt'), redirect);
  test.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// A page with the module; its console runs each command in `dir` (or answers with `answer(command)`).
function recorder({ dir, answer, connected = true } = {}) {
  const p = makePage(['js/classes/RecorderDatabase.js']);
  const commands = [];
  const db = new p.window.RecorderDatabase({
    connected: () => connected,
    console: (command, cb, timeout) => {
      commands.push({ command, timeout });
      const reply = answer ? answer(command) : { status: execFileSync('sh', ['-c', `( ${command} )`], { cwd: dir, encoding: 'utf8' }) };
      setTimeout(() => cb(reply), 0);
    },
  });
  return { db, commands, w: p.window };
}

const table = (name, rows) => `CREATE TABLE "${name}" (id INTEGER PRIMARY KEY, date TEXT, val_double REAL);\n` +
  rows.map(([d, v]) => `INSERT INTO "${name}"(date, val_double) VALUES('${d}', ${v});`).join('\n') + '\n';
// n rows one minute apart from 2026-01-01 00:00:00 (a recursive statement, so big tables stay quick).
const many = (name, n) => `CREATE TABLE "${name}" (id INTEGER PRIMARY KEY, date TEXT, val_double REAL);\n` +
  `WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < ${n}) ` +
  `INSERT INTO "${name}"(date, val_double) SELECT datetime('2026-01-01 00:00:00', '+' || i || ' minutes'), i FROM k;\n`;

const FROM = new Date(2026, 0, 1, 0, 0, 0);
const TO = new Date(2027, 0, 1, 0, 0, 0);

const BASIC = table('Switch11', [['2026-03-01 10:00:00', 1], ['2026-03-01 10:30:00', 0], ['2026-03-02 08:00:00', 1]]) +
  table('Info12', [['2026-03-01 09:00:00', 21.5]]) +
  table('recordings', []) + table('Chart_13', []) + 'CREATE TABLE notes(x TEXT);\n';

test('list finds the component tables of the given UIds with their bounds', async () => {
  const { db, commands } = recorder({ dir: consoleFolder({ sql: BASIC }) });
  const items = await db.list(['11', '12', '13', '14', '11 OR 1=1']);
  assert.deepEqual(JSON.parse(JSON.stringify(items)), [
    { uid: '11', first: '2026-03-01 10:00:00', last: '2026-03-02 08:00:00' },
    { uid: '12', first: '2026-03-01 09:00:00', last: '2026-03-01 09:00:00' },
    { uid: '13', first: null, last: null },
  ]);
  assert.deepEqual(Object.keys(db.tables).sort(), ['11', '12', '13']);
  assert.equal(commands.length, 2);
  for (const c of commands) {
    assert.equal(c.command.includes('"'), false, 'the console drops commands holding a double quote');
    assert.match(c.command, / -readonly /);
    assert.equal(c.timeout, 35000);
  }
});

test('the database is found through a redirect file with a Windows line ending and a blank in its path', async () => {
  const dir = consoleFolder({ sql: BASIC, db: 'other place/rec db.sqlite', redirect: 'other place/rec db.sqlite\r\nignored\r\n' });
  const { db } = recorder({ dir });
  assert.equal((await db.list(['11'])).length, 1);
});

const failures = [
  { name: 'a missing database', dir: () => consoleFolder({ sql: null }), message: 'The recorder database was not found on the server' },
  { name: 'an empty redirect file falls back to the default path', dir: () => consoleFolder({ sql: BASIC, redirect: '\r\n' }), ok: true },
  { name: 'a redirect naming a missing file', dir: () => consoleFolder({ sql: BASIC, redirect: 'gone.sqlite\n' }),
    message: 'The recorder database was not found on the server' },
  { name: 'no end marker (console time-out)', answer: () => ({ status: '', error: 'timeout' }), message: 'No answer from the server (timeout)' },
  { name: 'no end marker, no error', answer: () => ({ status: 'half an answer' }), message: 'No answer from the server' },
  { name: 'return code 1', answer: () => ({ status: 'Error: near line 2: no such table: X\n__RC=1\n' }), message: 'sqlite3: Error: near line 2: no such table: X' },
  { name: 'an error line with return code 0', answer: () => ({ status: 'a\nParse error: near "x"\n__RC=0' }), message: 'sqlite3: Parse error: near "x"' },
  { name: 'a runtime error line', answer: () => ({ status: 'Runtime error: disk I/O error\r\n__RC=0\r\n' }), message: 'sqlite3: Runtime error: disk I/O error' },
  { name: 'a marker inside the database not-found text', answer: () => ({ status: '__NODB\n' }), message: 'The recorder database was not found on the server' },
  { name: 'a console that echoes the command without running it',
    answer: (cmd) => ({ status: cmd + '\n', error: 'timeout' }), message: 'No answer from the server (timeout)' },
];
for (const c of failures) {
  test(`failure: ${c.name}`, async () => {
    const { db } = recorder({ dir: c.dir && c.dir(), answer: c.answer });
    const run = db.list(['11']);
    if (c.ok) return assert.equal((await run).length, 1);
    await assert.rejects(run, (e) => e.message === c.message);
  });
}

test('a CRLF answer is split into rows without carriage returns', () => {
  const { w } = recorder();
  assert.deepEqual(JSON.parse(JSON.stringify(w.RecorderDatabase.parse({ status: 'Switch11\r\n\r\nInfo12;x\r\n__RC=0\r\n' }))),
    [['Switch11'], ['Info12', 'x']]);
});

test('not connected: nothing is sent', async () => {
  const { db, commands } = recorder({ connected: false, answer: () => ({ status: '__RC=0' }) });
  await assert.rejects(db.list(['11']), /^Error: Connect to the server to read the recorded data$/);
  assert.equal(commands.length, 0);
});

test('table names that are not letters and digits never reach the SQL', async () => {
  const { db, commands } = recorder({ answer: (cmd) => ({ status: commands.length === 1 ? 'Sw"itch11\nA11;x\n11\nA 11\nA11x\n__RC=0' : '__RC=0' }) });
  assert.equal((await db.list(['11'])).length, 0);
  assert.equal(commands.length, 1, 'no table: no second statement');
});

test('read: recorded values in the period, numbers that do not parse are null', async () => {
  const sql = table('Info12', [['2026-03-01 08:59:59', 1], ['2026-03-01 09:00:00', 2.5], ['2026-03-01 09:30:00', "'n/a'"],
    ['2026-03-01 10:00:00', 4], ['2026-03-01 10:00:01', 5]]);
  const { db, commands } = recorder({ dir: consoleFolder({ sql }) });
  await db.list(['12']);
  const s = (await db.read(['12'], new Date(2026, 2, 1, 9), new Date(2026, 2, 1, 10), 0, 30000))['12'];
  assert.deepEqual(JSON.parse(JSON.stringify(s)), {
    t: ['2026-03-01 09:00:00', '2026-03-01 09:30:00', '2026-03-01 10:00:00'], v: [2.5, null, 4], min: [2.5, null, 4], max: [2.5, null, 4], truncated: false,
  });
  assert.match(commands[2].command, / -readonly /);
});

test('averages of one hour put 10:59:59 and 11:00:00 in two buckets', async () => {
  const sql = table('Info12', [['2026-03-01 10:00:00', 1], ['2026-03-01 10:59:59', 3], ['2026-03-01 11:00:00', 10], ['2026-03-01 11:20:00', 20]]);
  const { db } = recorder({ dir: consoleFolder({ sql }) });
  await db.list(['12']);
  const s = (await db.read(['12'], FROM, TO, 3600, 30000))['12'];
  assert.deepEqual(JSON.parse(JSON.stringify(s)), {
    t: ['2026-03-01 10:00:00', '2026-03-01 11:00:00'], v: [2, 15], min: [1, 10], max: [3, 20], truncated: false,
  });
});

const passes = [
  { name: 'exactly the limit rows end after one pass', rows: 6000, passes: 1, points: 6000 },
  { name: 'limit + 1 rows ask a second pass after the last stored date', rows: 6001, passes: 2, points: 6001,
    second: "date > '2026-01-05 03:59:00'" },
  { name: 'the point limit marks the series truncated', rows: 7000, max: 6500, passes: 2, points: 6500, truncated: true },
  { name: 'the point limit reached exactly with nothing more is not truncated', rows: 6500, max: 6500, passes: 2, points: 6500 },
];
for (const c of passes) {
  test(`read passes: ${c.name}`, async () => {
    const { db, commands, w } = recorder({ dir: consoleFolder({ sql: many('Info12', c.rows) }) });
    await db.list(['12']);
    const progress = [];
    const s = (await db.read(['12'], FROM, TO, 0, c.max || 30000, (n) => { progress.push(n); }))['12'];
    const reads = commands.slice(2).map((x) => Buffer.from(/echo (\S+) \| base64 -d/.exec(x.command)[1], 'base64').toString());
    assert.equal(reads.length, c.passes);
    assert.match(reads[0], /LIMIT 6001\)/);
    if (c.second) assert.ok(reads[1].includes(c.second), reads[1]);
    assert.equal(s.t.length, c.points);
    assert.equal(s.truncated, !!c.truncated);
    assert.equal(new Set(s.t).size, s.t.length, 'no date twice');
    assert.equal(progress[progress.length - 1], c.points);
    assert.ok(w);
  });
}

test('read: several series share a pass; a series that ends stops being asked', async () => {
  const { db, commands } = recorder({ dir: consoleFolder({ sql: many('Info12', 3500) + many('Switch11', 10) }) });
  await db.list(['11', '12']);
  const r = await db.read(['11', '12', '99'], FROM, TO, 0, 30000);
  assert.deepEqual(Object.keys(r).sort(), ['11', '12']);
  assert.equal(r['12'].t.length, 3500);
  assert.equal(r['11'].t.length, 10);
  const reads = commands.slice(2).map((x) => Buffer.from(/echo (\S+) \| base64 -d/.exec(x.command)[1], 'base64').toString());
  assert.equal(reads.length, 2);
  assert.match(reads[0], /LIMIT 3001\)/);
  assert.equal(reads[1].includes('"Switch11"'), false);
});

test('read: onProgress answering false cancels', async () => {
  const { db } = recorder({ dir: consoleFolder({ sql: many('Info12', 6001) }) });
  await db.list(['12']);
  await assert.rejects(db.read(['12'], FROM, TO, 0, 30000, () => false), /^Error: cancelled$/);
});

test('count and remove: the period only, one transaction, new bounds', async () => {
  const dir = consoleFolder({ sql: BASIC });
  const { db, commands } = recorder({ dir });
  await db.list(['11', '12']);
  const from = new Date(2026, 2, 1, 10, 0, 0);
  const to = new Date(2026, 2, 1, 23, 59, 59);
  assert.deepEqual(JSON.parse(JSON.stringify(await db.count(['11', '12'], from, to))), { 11: 2, 12: 0 });
  const r = await db.remove(['11', '12'], from, to);
  assert.deepEqual(JSON.parse(JSON.stringify(r)), { deleted: 2, items: [
    { uid: '11', first: '2026-03-02 08:00:00', last: '2026-03-02 08:00:00' },
    { uid: '12', first: '2026-03-01 09:00:00', last: '2026-03-01 09:00:00' }] });
  const rm = commands[commands.length - 1].command;
  assert.equal(rm.includes('-readonly'), false);
  assert.equal(rm.includes('"'), false);
  const script = Buffer.from(/echo (\S+) \| base64 -d/.exec(rm)[1], 'base64').toString();
  assert.match(script, /^\.timeout 5000\n[\s\S]*BEGIN;[\s\S]*COMMIT;/);
  const left = execFileSync('sqlite3', [path.join(dir, CONFIG, 'plugindb.sqlite'), 'SELECT COUNT(*) FROM Switch11;'], { encoding: 'utf8' });
  assert.equal(left.trim(), '1');
});

test('remove: a failing statement leaves every table as it was', async () => {
  const dir = consoleFolder({ sql: BASIC });
  const { db } = recorder({ dir });
  await db.list(['11', '12']);
  // the second table disappears between the listing and the deletion
  execFileSync('sqlite3', [path.join(dir, CONFIG, 'plugindb.sqlite'), 'DROP TABLE Info12;']);
  await assert.rejects(db.remove(['11', '12'], FROM, TO), /^Error: sqlite3: .*no such table: Info12/);
  const left = execFileSync('sqlite3', [path.join(dir, CONFIG, 'plugindb.sqlite'), 'SELECT COUNT(*) FROM Switch11;'], { encoding: 'utf8' });
  assert.equal(left.trim(), '3');
});
