'use strict';
// The interface editor's undo history in the real window, side by side with plain work on the same copy:
//   one edit's history check plus its undo (a widget's title set, the check that records the step, the
//   undo that puts it back), against one JSON.stringify of the editor's getJSON() over the same copy of
//   MENUS primary menus x PAGES pages x WIDGETS widgets.
// Rounds alternate; medians and their ratio are printed with the machine's load.
const path = require('node:path');
const crypto = require('node:crypto');
const os = require('node:os');
const { ensureDisplay, median, mainReady, writeProject, openAsAdmin } = require('./bench_common');
const { startApp, makeHome } = require(path.join(__dirname, '..', 'tests', 'e2e', 'harness.js'));

ensureDisplay(__filename);

const MENUS = Number(process.env.BENCH_MENUS || 50);
const PAGES = Number(process.env.BENCH_PAGES || 20);
const WIDGETS = Number(process.env.BENCH_WIDGETS || 30);
const COMPONENTS = 1000;
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);

const sheet = (x, y) => ({ iconsPanId: 'ZELIcons', srcId: 'ZELIcons', position: { x, y }, size: { h: 102, w: 100 }, setSize: { h: 2040, w: 1000 },
  status: 0, enableColors: false, color: { R: 255, G: 255, B: 255 }, scaleFactor: 1 });

const rules = { hidden: false, hideIconComponent: 'never', hideIconComponentValue: '1', disableIconComponent: 'never', disableIconComponentValue: '1',
  blinkIconComponent: 'never', blinkIconComponentValue: '1', accesspassword: '' };

// A map interface: MENUS primary menus, each with PAGES pages of WIDGETS icon widgets in a grid.
function mapUI() {
  const ui = [];
  let n = 0;
  for (let m = 0; m < MENUS; m++) {
    const maps = [];
    for (let p = 0; p < PAGES; p++) {
      const components = [];
      for (let i = 0; i < WIDGETS; i++, n++) {
        components.push(Object.assign({
          name: 'Light ' + (n % COMPONENTS), titles: {}, scaleFactor: 0.5, scaleFactorWidth: 1, scaleFactorHeight: 1, bold: false, viewmode: 0,
          detailViewmode: 0, icons: [sheet(-200, -408)], iconChanged: true, textalign: 0,
          position: { x: (i % 6) * 160, y: Math.floor(i / 6) * 140 }, reference: 100 + (n % COMPONENTS), uiReadOnly: false,
          uiDisableCircle: true, colorIconBackground: false, pemuWidgetId: 'P' + n,
        }, rules));
      }
      maps.push({ name: 'Room ' + m + '.' + p, titles: {}, background: '', color: { R: 240, G: 240, B: 240 }, trasparent: true, imageVisible: true,
        gesturable: true, depthLevel: 'max', icon: sheet(-600, -1428), defaulttab: m === 0 && p === 0, accesspassword: '', userlevel: '',
        pemuWidgetId: 'M' + m + '-' + p, components });
    }
    ui.push(Object.assign({ UId: m + 1, UILevel: 'level-11', guiUUID: 'g-' + m, pemuWidgetId: 'T' + m, name: 'Floor ' + m, icon: sheet(-100, -204), maps }, rules));
  }
  return ui;
}

function projectText() {
  const comps = [];
  for (let i = 0; i < COMPONENTS; i++) {
    comps.push({ UId: String(100 + i), type: 'knxDatapoint', name: 'Light ' + i, gateway: 'zel-ghost', icons: [sheet(-200, -408)] });
  }
  const user = { name: 'admin', id: 'user_admin', password: crypto.createHash('md5').update('Secret-1').digest('hex'),
    userInterfaceStyle: 'map', UI: mapUI(), enablePemu: true, deviceType: 'phone', locale: 'en-GB', canvas: { w: 1024, h: 768 }, userlevel: '' };
  return JSON.stringify({ Application: { version: '3.1' }, Gateways: [], Components: comps, Users: [user] });
}

async function main() {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const file = path.join(home.dir, 'history.zel');
  const app = await startApp({ home });
  const { driver } = app;
  try {
    await driver.manage().setTimeouts({ script: 300000 });
    await mainReady(driver, { editor: true });
    await writeProject(driver, projectText(), file);
    const opened = await openAsAdmin(driver, file, `
      var u = zelManager.getUsers().filter(function (x) { return x.data.name === 'admin'; })[0];
      application.selectUser(u);
      return { ok: ok, ui: u && u.data.UI ? u.data.UI.length : 0 };`);
    if (!opened.ok || opened.ui !== MENUS) throw new Error('the project did not open: ' + JSON.stringify(opened));
    await driver.executeScript(`document.querySelector('#tabs a[href="#interface-editor"]').click();`);
    await driver.wait(() => driver.executeScript(
      `var e = View.ZM_Editor; return !!e && e.icons.list.length === ${MENUS} && !!document.querySelector('#interface-editor .zm-mv .dg-svg');`), 240000, 'the editor built');
    const info = await driver.executeScript(`
      var e = View.ZM_Editor;
      var widgets = 0;
      e.icons.list.forEach(function (m) { m.tabs.list.forEach(function (t) { widgets += t.map.components.list.length; }); });
      window.__bench = {
        // the last page's widgets are edited in turn: a menu other than the shown one changes, as after a drop
        target: function () { var m = e.icons.list[e.icons.list.length - 1]; var t = m.tabs.list[m.tabs.list.length - 1]; return t.map.components.list; },
        step: 0,
        edit: function () {
          var list = this.target();
          var w = list[this.step % list.length];
          var before = w.data.title;
          e.history.check(true);
          e.set(w.id, { title: 'Edited ' + this.step++ });
          var t0 = performance.now();
          e.history.check(true);
          var undone = e.undo();
          var ms = performance.now() - t0;
          var back = e.getEditorElementById(w.id);
          if (!undone || !back || back.data.title !== before) throw new Error('the undo did not restore the title');
          return ms;
        },
        stringify: function () {
          var t0 = performance.now();
          var text = JSON.stringify(e.getJSON());
          var ms = performance.now() - t0;
          window.__sink = text.length;
          return ms;
        }
      };
      return { menus: e.icons.list.length, widgets: widgets };`);
    if (info.widgets !== MENUS * PAGES * WIDGETS) throw new Error('the editor holds ' + info.widgets + ' widgets');
    const t = { edit: [], stringify: [] };
    for (let r = 0; r < ROUNDS; r++) {
      t.stringify.push(await driver.executeScript('return __bench.stringify()'));
      t.edit.push(await driver.executeScript('return __bench.edit()'));
    }
    const m = { edit: median(t.edit), stringify: median(t.stringify) };
    const load = os.loadavg()[0].toFixed(1);
    console.log(`interface history (${MENUS} menus x ${PAGES} pages x ${WIDGETS} widgets = ${info.widgets}, ${ROUNDS} rounds, load ${load}):`);
    console.log(`  edit check + undo ${m.edit.toFixed(1)} ms, JSON.stringify(getJSON()) ${m.stringify.toFixed(1)} ms: ${(m.edit / m.stringify).toFixed(2)} x`);
  } finally {
    await app.stop();
    home.remove();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
