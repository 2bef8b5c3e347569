'use strict';
// The recorded-data window and its delete window on the boot page's scripts (real model, console queue,
// dialogs and message windows): each console command runs for real in `sh` against a sqlite3 database
// made by the test. The chart library needs a canvas, which jsdom lacks: the window's chart is
// recorded (the real library draws in the end-to-end test).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { settle, until, DIST } = require('../harness');
const { startPage } = require('../bootpage');

const INDEX = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
const part = (start, end) => INDEX.slice(INDEX.indexOf(start), INDEX.indexOf(end));
const HTML = `<!DOCTYPE html><html><head></head><body>${part('<!-- modal windows -->', '</body>')}</body></html>`;
const CONFIG = 'logic/plugins/Recorder/config';
const pad = (n) => String(n).padStart(2, '0');
const sqlDate = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;

function database(sql) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'recorder-win-'));
  fs.mkdirSync(path.join(dir, CONFIG), { recursive: true });
  execFileSync('sqlite3', [path.join(dir, CONFIG, 'plugindb.sqlite')], { input: sql });
  test.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}
const table = (name, rows) => `CREATE TABLE "${name}" (id INTEGER PRIMARY KEY, date TEXT, val_double REAL);\n` +
  rows.map(([d, v]) => `INSERT INTO "${name}"(date, val_double) VALUES('${d}', ${v});`).join('\n') + '\n';

const NOW = new Date(2026, 11, 16, 12, 0, 0);
const hoursAgo = (h) => sqlDate(new Date(NOW.getTime() - h * 3600e3));

// The page with a recorder of three components (one inside a group, one without a table) and one
// missing from the project; `hold` keeps console answers until released.
async function page({ sql, connected = true, hold = false } = {}) {
  const dir = sql === undefined ? undefined : database(sql);
  const held = [];
  const p = startPage({
    html: HTML,
    types: ['recorder', 'switch', 'info', 'group'],
    commands: {
      zel_console: ({ command }) => {
        const out = execFileSync('sh', ['-c', command], { cwd: dir, encoding: 'utf8' });
        if (!hold) return { status: out };
        return new Promise((resolve) => held.push(() => resolve({ status: out })));
      },
    },
  });
  await settle();
  await settle();
  if (connected) p.host.emit('zel://connection', { connection: 'Connection Ready' });
  const w = p.window;
  const $ = w.jQuery;
  const m = w.zelManager;
  const add = (type, name, parent) => { const n = m.addComponent(undefined, parent, undefined, type); n.data.setParamVal('name', name); return n; };
  const group = add('group', 'Kitchen');
  const sw = add('switch', 'Light; "main"', group);
  const info = add('info', 'Temperature');
  const spare = add('switch', 'Spare');
  const rec = add('recorder', 'House recorder');
  rec.data.setParamVal('gui/every', 60);
  rec.data.setParamVal('gui/componentstorecord', JSON.stringify([{ UId: sw.data.UId }, { UId: info.data.UId }, { UId: spare.data.UId }, { UId: '777' }]));
  const charts = [];
  w.uPlot = function (opts, data, el) { charts.push({ opts, data, el }); this.destroy = () => {}; this.cursor = opts.cursor; };
  const env = w.zelRecorderEnv();
  env.now = () => new Date(NOW.getTime());
  env.page = () => ({ width: 1600, height: 1000 });
  env.countDelayMs = 0;
  const alerts = [];
  w.zelConfirm = (text, ok) => { alerts.push(String(text)); ok(); };
  const win = w.presenter.getWindow('recorderData');
  const del = w.presenter.getWindow('recorderDataDelete');
  return { p, w, $, m, env, win, del, rec, sw, info, spare, charts, held, alerts, host: p.host,
    summary: () => $('#recorderData .rec-summary').text(),
    items: () => Array.from($('#recorderData .rec-item').map((i, e) => ({ label: $(e).find('.rec-item-label').text(), range: $(e).find('.rec-item-range').text(),
      checked: $(e).find('input').prop('checked'), disabled: $(e).find('input').prop('disabled') })).get()).map((x) => ({ ...x })) };
}

const SQL = (x) => table(`Switch${x.sw}`, [[hoursAgo(5), 1], [hoursAgo(4), 0], [hoursAgo(3), 1]]) +
  table(`Info${x.info}`, [[hoursAgo(30), 19], [hoursAgo(2), 21.5], [hoursAgo(1), 22.25]]);

// The UIds the page gives its components are known once it is built: build once to learn them.
async function opened(options = {}) {
  const probe = await page({ sql: '' });
  const uids = { sw: probe.sw.data.UId, info: probe.info.data.UId };
  const t = await page({ ...options, sql: options.sql === undefined ? SQL(uids) : options.sql(uids) });
  assert.deepEqual({ sw: t.sw.data.UId, info: t.info.data.UId }, uids);
  await t.win.show(t.rec, { node: t.rec });
  await until(() => !/Reading|Loading/.test(t.summary()), 20000);
  return t;
}

test('opening reads the recorder, lists its items and loads the ticked ones of the last 24 hours', async () => {
  const t = await opened();
  const $ = t.$;
  assert.equal($('#recorderData').dialog('option', 'title'), 'Recorded data : House recorder');
  assert.deepEqual([$('#recorderData').dialog('option', 'width'), $('#recorderData').dialog('option', 'height')], [1280, 800]);
  const items = t.items();
  assert.deepEqual(items.map((i) => i.label), ['Kitchen > Light; "main"', 'Temperature', 'Spare', '#777']);
  assert.deepEqual(items.map((i) => i.checked), [true, true, false, false]);
  assert.deepEqual(items.map((i) => i.disabled), [false, false, true, true]);
  assert.deepEqual(items.slice(2).map((i) => i.range), ['No data', 'No data']);
  assert.equal($('#recorderData .rec-period').val(), 'day');
  assert.equal($('#recorderData .rec-from').val(), '15/12/2026 12:00');
  assert.equal($('#recorderData .rec-to').val(), '16/12/2026 12:00');
  // 3 + 2 points of the day (the value 30 hours ago is outside); automatic: the chart has no width here, so
  // 200 pixels for 24 hours, 432 s a pixel: the first step not smaller is 10 minutes
  assert.equal(t.summary(), '5 points · average every 10 min');
  const chart = t.charts[t.charts.length - 1];
  assert.equal(chart.opts.series.length, 3);
  assert.equal(chart.opts.series[1].label, 'Kitchen > Light; "main"');
  assert.equal(chart.opts.series[1].points.show, true, 'markers under 60 points');
  assert.equal(chart.data[0].length, 5, 'one time axis for both series');
  assert.equal(chart.opts.cursor.drag.y, false, 'zoom acts on time only');
});

test('a recorder the server does not record, and no connection', async () => {
  const t = await opened({ sql: () => 'CREATE TABLE recordings(x);' });
  assert.equal(t.summary(), 'The server is not recording any component of this recorder (project not uploaded?)');
  const off = await page({ sql: '', connected: false });
  await off.win.show(off.rec, { node: off.rec });
  await until(() => off.summary() === 'Connect to the server to read the recorded data');
});

test('an invalid period is refused before anything is read; editing a date switches to Custom', async () => {
  const t = await opened();
  const $ = t.$;
  const charts = t.charts.length;
  for (const [from, to] of [['16/12/2026 12:00', '16/12/2026 11:00'], ['', '16/12/2026 11:00'], ['31/02/2026 10:00', '16/12/2026 11:00']]) {
    $('#recorderData .rec-from').val(from).trigger('input');
    $('#recorderData .rec-to').val(to).trigger('input');
    assert.equal($('#recorderData .rec-period').val(), 'custom');
    $('#recorderData .rec-load').trigger('click');
    assert.equal(t.summary(), 'Invalid period');
    assert.ok($('#recorderData .rec-summary').hasClass('rec-error'));
  }
  assert.equal(t.charts.length, charts);
});

test('a newer load makes the answer of an older one be ignored', async () => {
  const t = await opened({ hold: false });
  const $ = t.$;
  t.env.database.read = ((read) => function (...a) {
    const run = read.apply(this, a);
    run.catch(() => {});
    return new Promise((resolve, reject) => t.held.push(() => run.then(resolve, reject)));
  })(t.env.database.read);
  $('#recorderData .rec-resolution').val('3600');
  $('#recorderData .rec-load').trigger('click');
  $('#recorderData .rec-resolution').val('0');
  $('#recorderData .rec-load').trigger('click');
  assert.equal(t.held.length, 2);
  t.held[1]();
  await until(() => /points/.test(t.summary()) && !/Loading/.test(t.summary()));
  assert.equal(t.summary(), '5 points · Recorded values');
  t.held[0]();
  await settle(); await settle();
  assert.equal(t.summary(), '5 points · Recorded values');
});

test('averages, unticking hides a series, ticking an unloaded one reads it alone', async () => {
  const t = await opened();
  const $ = t.$;
  $('#recorderData .rec-resolution').val('3600');
  $('#recorderData .rec-period').val('week').trigger('change');
  await t.win.type.load();
  assert.equal(t.summary(), '6 points · average every 1 h');
  $(`#recorderData .rec-item[data-uid="${t.info.data.UId}"] input`).prop('checked', false).trigger('change');
  assert.equal(t.summary(), '3 points · average every 1 h');
  await settle();
  assert.equal(t.charts[t.charts.length - 1].opts.series.length, 2);
  $(`#recorderData .rec-item[data-uid="${t.info.data.UId}"] input`).prop('checked', true).trigger('change');
  await until(() => t.summary() === '6 points · average every 1 h');
});

test('Export CSV writes the loaded points with a byte-order mark, quoted labels and decimal commas', async () => {
  const t = await opened();
  let asked;
  t.w.QT.getSaveFileName = (title, p, filter) => { asked = [title, p, filter]; return Promise.resolve('/home/u/out'); };
  await t.win.type.exportCsv();
  assert.deepEqual(asked, ['Export CSV', 'recorder_20261216_1200.csv', '*.csv']);
  assert.equal(t.summary(), 'Exported: /home/u/out.csv');
  const write = t.host.calls.filter((c) => c.op === 'writeFileAbsolute').pop();
  assert.equal(write.args[0], '/home/u/out.csv');
  const lines = write.args[1].split('\r\n');
  assert.equal(lines[0], '\uFEFFComponent;UId;Date;Value;Min;Max');
  assert.equal(lines[1], `"Kitchen > Light; ""main""";${t.sw.data.UId};${hoursAgo(5)};1;1;1`);
  assert.equal(lines[5], `Temperature;${t.info.data.UId};${hoursAgo(1)};22,25;22,25;22,25`);
  assert.equal(lines.length, 7);
  t.w.QT.getSaveFileName = () => Promise.resolve('/no/such/folder/x.csv');
  t.host.ops.writeFileAbsolute = () => { throw new Error('write /no/such/folder/x.csv: No such file or directory'); };
  await t.win.type.exportCsv();
  assert.equal(t.summary(), 'Error writing the file');
});

test('the delete window counts, asks, deletes on the server and the chart reloads', async () => {
  const t = await opened();
  const $ = t.$;
  $('#recorderData .rec-delete').trigger('click');
  assert.ok($('#recorderDataDelete').dialog('isOpen'));
  await until(() => /Values to delete: 5/.test($('#recorderDataDelete .rec-total').text()));
  assert.deepEqual([...$('#recorderDataDelete .rec-item').map((i, e) => $(e).text()).get()],
    ['Kitchen > Light; "main"3 points', 'Temperature2 points']);
  // a period with nothing in it disables the button
  $('#recorderDataDelete .rec-from').val('01/01/2020 00:00').trigger('input');
  $('#recorderDataDelete .rec-to').val('02/01/2020 00:00').trigger('input');
  await until(() => $('#recorderDataDelete .rec-total').text() === 'Values to delete: 0');
  assert.ok($('#recorderDataDelete .rec-do-delete').prop('disabled'));
  $('#recorderDataDelete .rec-to').val('01/01/2019 00:00').trigger('input');
  assert.equal($('#recorderDataDelete .rec-total').text(), 'Invalid period');
  // back to the last 24 hours, the temperature unticked
  $('#recorderDataDelete .rec-from').val('15/12/2026 12:00').trigger('input');
  $('#recorderDataDelete .rec-to').val('16/12/2026 12:00').trigger('input');
  await until(() => /Values to delete: 5/.test($('#recorderDataDelete .rec-total').text()));
  $(`#recorderDataDelete .rec-item[data-uid="${t.info.data.UId}"] input`).prop('checked', false).trigger('change');
  assert.equal($('#recorderDataDelete .rec-total').text(), 'Values to delete: 3');
  $('#recorderDataDelete .rec-do-delete').trigger('click');
  assert.deepEqual(t.alerts, ['The selected values will be permanently deleted from the server. Continue?']);
  await until(() => !$('#recorderDataDelete').dialog('isOpen'), 20000);
  await until(() => /^Deleted values: 3/.test(t.summary()), 20000);
  assert.equal(t.summary(), 'Deleted values: 3 · 2 points · average every 10 min');
  assert.deepEqual(t.items().map((i) => i.range)[0], 'No data');
  assert.equal(t.items()[0].disabled, true);
});
