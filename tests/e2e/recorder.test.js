'use strict';
// The recorded-data window in the real program against the test server's real shell: the recorder's
// panel button opens it, the chart loads from a sqlite3 database made by the test (found through a
// redirect file with a Windows line ending), the CSV export writes its file, and a dragged range is
// deleted on the server (screenshots in build/e2e-shots/).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startApp, startZelServer, zelTestServer, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'e2e-Rec-7';
const CONFIG = 'logic/plugins/Recorder/config';
const DB = 'recorder data/plugin db.sqlite';
const pad = (n) => String(n).padStart(2, '0');
const sqlDate = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;

let app;
let server;
let ptr;
let dir;
let uids;

async function until(script, what, ms = 30000) {
  try {
    await app.driver.wait(async () => app.driver.executeScript(script), ms, what);
  } catch (e) {
    const seen = await app.driver.executeScript(`return { summary: jQuery('#recorderData .rec-summary').text(),
      line: jQuery('#recorderDataDelete .rec-line').text(), total: jQuery('#recorderDataDelete .rec-total').text(),
      dialogs: jQuery('.ui-dialog:visible .ui-dialog-title').map((i, e) => e.textContent).get() }`);
    throw new Error(`${e.message}: ${JSON.stringify(seen)}\n${server.output().slice(-2000)}`);
  }
}
const click = async (sel, text) => ptr.click(await ptr.centre(sel, text));
const rows = (sql) => execFileSync('sqlite3', [path.join(dir, DB), sql], { encoding: 'utf8' }).trim();

before(async () => {
  if (missing) return;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'recorder-e2e-'));
  fs.mkdirSync(path.join(dir, CONFIG), { recursive: true });
  fs.mkdirSync(path.join(dir, path.dirname(DB)), { recursive: true });
  fs.writeFileSync(path.join(dir, CONFIG, 'redirectDatabase.txt'), `${DB}\r\n`);
  server = await startZelServer({ user: USER, password: PASSWORD, cwd: dir });
  app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  ptr = pointer(app.driver);
  await mainWindowReady(app.driver);
  await app.driver.executeScript('QT.zel.connect("127.0.0.1", String(arguments[0]), arguments[1], arguments[2], function () {});',
    server.port, USER, PASSWORD);
  await until('return QT.zel.isConnect() === true', 'connected to the test server');
  uids = await app.driver.executeScript(`
    var t = application.addComponent({ type: 'info' }); t.data.setParamVal('name', 'Living room temperature');
    var s = application.addComponent({ type: 'switch' }); s.data.setParamVal('name', 'Porch light');
    var r = application.addComponent({ type: 'recorder' }); r.data.setParamVal('name', 'House recorder');
    r.data.setParamVal('gui/componentstorecord', JSON.stringify([{ UId: t.data.UId }, { UId: s.data.UId }]));
    window.__recorder = r;
    return { info: String(t.data.UId), sw: String(s.data.UId) };`);
  // a day of values: the temperature every 10 minutes, the light switched every 2 hours
  const now = Date.now();
  const lines = [`CREATE TABLE "Info${uids.info}" (id INTEGER PRIMARY KEY, date TEXT, val_double REAL);`,
    `CREATE TABLE "Switch${uids.sw}" (id INTEGER PRIMARY KEY, date TEXT, val_double REAL);`, 'CREATE TABLE recordings(x TEXT);', 'BEGIN;'];
  for (let i = 144; i >= 1; i--) {
    const t = new Date(now - i * 600e3);
    lines.push(`INSERT INTO "Info${uids.info}"(date, val_double) VALUES('${sqlDate(t)}', ${(20 + 3 * Math.sin(i / 12)).toFixed(2)});`);
    if (i % 12 === 0) lines.push(`INSERT INTO "Switch${uids.sw}"(date, val_double) VALUES('${sqlDate(t)}', ${(i / 12) % 2});`);
  }
  lines.push('COMMIT;');
  execFileSync('sqlite3', [path.join(dir, DB)], { input: lines.join('\n') });
});
after(async () => {
  if (app) await app.stop();
  if (server) await server.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('the recorder panel opens the chart; CSV export; a dragged range deleted on the server', { skip: missing }, async () => {
  const d = app.driver;
  await d.executeScript('application.selectComponent(window.__recorder);');
  await click('#componentproperties button', 'Recorded data');
  await until(`return jQuery('#recorderData').dialog('isOpen') && /points/.test(jQuery('#recorderData .rec-summary').text())`, 'the chart loaded');
  await until(`return !!document.querySelector('#recorderData .rec-chart canvas')`, 'the chart is drawn');
  const seen = await d.executeScript(`return { title: jQuery('#recorderData').dialog('option', 'title'),
    summary: jQuery('#recorderData .rec-summary').text(), labels: jQuery('#recorderData .rec-item-label').map((i, e) => e.textContent).get(),
    axis: [...document.querySelectorAll('#recorderData .u-axis')].length }`);
  assert.equal(seen.title, 'Recorded data : House recorder');
  assert.deepEqual(seen.labels, ['Living room temperature', 'Porch light']);
  assert.match(seen.summary, /^\d+ points · (average every \d+ (min|s)|Recorded values)$/);
  await shot(d, 'recorder-chart.png');

  // recorded values: all 144 + 12 points
  await d.executeScript(`const s = document.querySelector('#recorderData .rec-resolution'); s.value = '0'; s.dispatchEvent(new Event('change', { bubbles: true }));`);
  await click('#recorderData .rec-load', 'Load data');
  await until(`return jQuery('#recorderData .rec-summary').text() === '156 points · Recorded values'`, 'recorded values loaded');

  const csv = path.join(app.home.dir, 'export');
  await d.executeScript('QT.getSaveFileName = function () { return Promise.resolve(arguments[0]); }.bind(null, arguments[0]);', csv);
  await click('#recorderData .rec-export', 'Export CSV');
  await until(`return jQuery('#recorderData .rec-summary').text().indexOf('Exported: ') === 0`, 'exported');
  const text = fs.readFileSync(`${csv}.csv`, 'utf8');
  assert.equal(text.split('\r\n')[0], '\uFEFFComponent;UId;Date;Value;Min;Max');
  assert.equal(text.trim().split('\r\n').length, 157);

  // Select range, then a drag over the chart's middle opens the delete window for that range
  await click('#recorderData .rec-select', 'Select range');
  const box = await d.executeScript(`const r = document.querySelector('#recorderData .u-over').getBoundingClientRect();
    return { x: Math.round(r.x), y: Math.round(r.y + r.height / 2), w: Math.round(r.width) };`);
  await d.actions().move({ x: box.x + Math.round(box.w * 0.4), y: box.y, origin: 'viewport' }).press()
    .move({ x: box.x + Math.round(box.w * 0.6), y: box.y, origin: 'viewport', duration: 200 }).release().perform();
  await until(`return jQuery('#recorderDataDelete').dialog('isOpen') && /Values to delete: [1-9]/.test(jQuery('#recorderDataDelete .rec-total').text())`,
    'the delete window counts the range');
  const total = Number((await d.executeScript(`return jQuery('#recorderDataDelete .rec-total').text()`)).replace(/\D/g, ''));
  await shot(d, 'recorder-delete.png');
  const before = Number(rows(`SELECT COUNT(*) FROM "Info${uids.info}";`)) + Number(rows(`SELECT COUNT(*) FROM "Switch${uids.sw}";`));
  await click('#recorderDataDelete .rec-do-delete', 'Delete');
  await until(`return jQuery('#confirm').dialog('isOpen')`, 'the question');
  await click('.zm-confirm-ok');
  await until(`return !jQuery('#recorderDataDelete').dialog('isOpen') && /^Deleted values: \\d+ · \\d+ points/.test(jQuery('#recorderData .rec-summary').text())`,
    'deleted and reloaded');
  const after = Number(rows(`SELECT COUNT(*) FROM "Info${uids.info}";`)) + Number(rows(`SELECT COUNT(*) FROM "Switch${uids.sw}";`));
  assert.equal(before - after, total);
  assert.equal(await d.executeScript(`return jQuery('#recorderData .rec-summary').text()`),
    `Deleted values: ${total} · ${156 - total} points · Recorded values`);
  await shot(d, 'recorder-after-delete.png');
});
