'use strict';
// The interface editor in the real window, side by side with plain work in the same window:
//   map page: the redraw of a page of WIDGETS icon widgets after a zoom step (the zoom button's click,
//     the editor's redraw, layout and the next frame), against as many images of the same size and picture put into a bare
//     SVG of the page's size at that zoom (layout and the next frame);
//   app UI: convertToPemu of a classic interface of ELEMENTS elements against a deep copy of its UI list
//     (ModelCopy.deep, the copy the converter itself uses).
// Rounds alternate; medians and their ratios are printed with the machine's load.
const path = require('node:path');
const crypto = require('node:crypto');
const os = require('node:os');
const { ensureDisplay, median, mainReady, writeProject, openAsAdmin } = require('./bench_common');
const { startApp, makeHome } = require(path.join(__dirname, '..', 'tests', 'e2e', 'harness.js'));

ensureDisplay(__filename);

const WIDGETS = Number(process.env.BENCH_MAP_WIDGETS || 1000);
const ELEMENTS = Number(process.env.BENCH_UI_ELEMENTS || 5000);
const COMPONENTS = 1000;
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);

const sheet = (x, y) => ({ iconsPanId: 'ZELIcons', srcId: 'ZELIcons', position: { x, y }, size: { h: 102, w: 100 }, setSize: { h: 2040, w: 1000 },
  status: 0, enableColors: false, color: { R: 255, G: 255, B: 255 }, scaleFactor: 1 });

const rules = { hidden: false, hideIconComponent: 'never', hideIconComponentValue: '1', disableIconComponent: 'never', disableIconComponentValue: '1',
  blinkIconComponent: 'never', blinkIconComponentValue: '1', accesspassword: '' };

// A classic interface of n elements: 20 primary menus, 9 secondary menus under each, the rest widgets
// of the components in turn.
function classicUI(n) {
  const ui = [];
  let uid = 1;
  const el = (parentUid, UILevel, name, extra) => {
    const e = Object.assign({ UId: uid, parentUid, UILevel, guiUUID: 'g-' + uid, pemuWidgetId: 'W' + uid, maps: [], name, icon: sheet(-100, -204) }, rules, extra);
    uid++;
    ui.push(e);
    return e.UId;
  };
  const subs = [];
  for (let m = 0; m < 20; m++) {
    const top = el(undefined, 'level-11', 'Floor ' + m);
    for (let s = 0; s < 9; s++) subs.push(el(top, 'level-12', 'Room ' + m + '.' + s));
  }
  for (let i = 0; ui.length < n; i++) {
    el(subs[i % subs.length], 'level-13', 'Light ' + (i % COMPONENTS), { referenceUId: 100 + (i % COMPONENTS), icon: sheet(-200, -408) });
  }
  return ui;
}

// One primary menu with one page of n icon widgets in a 40-column grid over the 1024 x 768 page.
function mapUI(n) {
  const components = [];
  for (let i = 0; i < n; i++) {
    components.push(Object.assign({
      name: 'Light ' + (i % COMPONENTS), titles: {}, scaleFactor: 0.25, scaleFactorWidth: 1, scaleFactorHeight: 1, bold: false, viewmode: 0,
      detailViewmode: 0, icons: [sheet(-200, -408)], iconChanged: true, textalign: 0,
      position: { x: (i % 40) * 25, y: Math.floor(i / 40) * 30 }, reference: 100 + (i % COMPONENTS), uiReadOnly: false,
      uiDisableCircle: true, colorIconBackground: false, pemuWidgetId: 'P' + i,
    }, rules));
  }
  const page = { name: 'Plan', titles: {}, background: '', color: { R: 240, G: 240, B: 240 }, trasparent: true, imageVisible: true, gesturable: true,
    depthLevel: 'max', icon: sheet(-600, -1428), defaulttab: true, accesspassword: '', userlevel: '', pemuWidgetId: 'M1', components };
  return [Object.assign({ UId: 1, UILevel: 'level-11', guiUUID: 'g-1', pemuWidgetId: 'M0', name: 'Ground', icon: sheet(-100, -204), maps: [page] }, rules)];
}

function projectText() {
  const comps = [];
  for (let i = 0; i < COMPONENTS; i++) {
    comps.push({ UId: String(100 + i), type: 'knxDatapoint', name: 'Light ' + i, gateway: 'zel-ghost', icons: [sheet(-200, -408)] });
  }
  const user = (name, style, ui) => ({ name, id: 'user_' + name, password: crypto.createHash('md5').update('Secret-1').digest('hex'),
    userInterfaceStyle: style, UI: ui, enablePemu: true, deviceType: 'phone', locale: 'en-GB', canvas: { w: 1024, h: 768 }, userlevel: '' });
  return JSON.stringify({ Application: { version: '3.1' }, Gateways: [], Components: comps,
    Users: [user('admin', 'classic', classicUI(ELEMENTS)), user('planner', 'map', mapUI(WIDGETS))] });
}

async function main() {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const file = path.join(home.dir, 'interface.zel');
  const app = await startApp({ home });
  const { driver } = app;
  try {
    await driver.manage().setTimeouts({ script: 120000 });
    await mainReady(driver, { editor: true });
    await writeProject(driver, projectText(), file);
    const opened = await openAsAdmin(driver, file, `
      var n = 0; zelManager.walkComponents(function () { n++; });
      var u = zelManager.getUsers().filter(function (x) { return x.data.name === 'admin'; })[0];
      return { ok: ok, n: n, ui: u && u.data.UI ? u.data.UI.length : 0 };`);
    if (!opened.ok || opened.n < COMPONENTS || opened.ui !== ELEMENTS) throw new Error('the project did not open: ' + JSON.stringify(opened));

    // the map user's page in the interface editor tab
    await driver.executeScript(`
      var u = zelManager.getUsers().filter(function (x) { return x.data.name === 'planner'; })[0];
      application.selectUser(u);
      document.querySelector('#tabs a[href="#interface-editor"]').click();`);
    await driver.wait(() => driver.executeScript(
      `var l = document.querySelector('#interface-editor .zm-mv .dg-shapes'); return !!l && l.children.length >= ${WIDGETS};`), 60000, 'the map page drawn');
    await driver.executeScript(`
      // looked up at each call: the editor may be built again after the tab opens
      var scroll, layer, svg, percent;
      var find = function () {
        scroll = document.querySelector('#interface-editor .zm-mv-scroll');
        layer = scroll.querySelector('.dg-shapes');
        svg = scroll.querySelector('.dg-svg');
        percent = scroll.parentElement.querySelector('.zm-mv-zoom [data-cmd="actual"]');
      };
      var button = function (cmd) { return scroll.parentElement.querySelector('.zm-mv-zoom [data-cmd="' + cmd + '"]'); };
      var settle = function () { return svg.getBoundingClientRect().width + layer.getBoundingClientRect().width + document.body.offsetHeight; };
      // after the next frame is painted
      var painted = function (t0, done) { requestAnimationFrame(function () { setTimeout(function () { done(performance.now() - t0); }, 0); }); };
      var step = 0;
      // the picture the widgets draw
      var picture = function () {
        var im = layer.querySelector('image');
        return im ? im.getAttribute('href') : '';
      };
      window.__bench = {
        info: function () { find(); return { shapes: layer.children.length, images: layer.querySelectorAll('image').length, zoom: percent.textContent }; },
        // zoom in and out in turn, so that every round redraws at a different zoom and the page stays near its size
        redraw: function (done) {
          find();
          var cmd = step++ % 2 ? 'zoomOut' : 'zoomIn';
          var was = percent.textContent;
          var t0 = performance.now();
          button(cmd).click();
          // the button changes the editor's zoom; the editor's redraw draws the page at it
          View.ZM_Editor.redraw();
          find();
          settle();
          if (percent.textContent === was) throw new Error('the zoom button did not change the zoom (' + was + ')');
          painted(t0, function (ms) { done({ ms: ms, zoom: percent.textContent }); });
        },
        bare: function (done) {
          find();
          var z = parseFloat(percent.textContent) / 100 || 1;
          // the size a widget's picture is drawn at (page units)
          var inner = layer.querySelector('svg');
          var w = inner ? Number(inner.getAttribute('width')) : 25, h = inner ? Number(inner.getAttribute('height')) : 25;
          var href = picture();
          var NS = 'http://www.w3.org/2000/svg';
          var box = document.createElement('div');
          box.style.cssText = 'position:fixed;left:0;top:0;overflow:auto;background:#fff;z-index:100000;width:' + scroll.clientWidth + 'px;height:' + scroll.clientHeight + 'px';
          document.body.appendChild(box);
          var t0 = performance.now();
          var s = document.createElementNS(NS, 'svg');
          s.setAttribute('width', String(1024 * z));
          s.setAttribute('height', String(768 * z));
          for (var i = 0; i < ${WIDGETS}; i++) {
            var im = document.createElementNS(NS, 'image');
            im.setAttribute('href', href);
            im.setAttribute('x', String((i % 40) * 25 * z));
            im.setAttribute('y', String(Math.floor(i / 40) * 30 * z));
            im.setAttribute('width', String(w * z));
            im.setAttribute('height', String(h * z));
            s.appendChild(im);
          }
          box.appendChild(s);
          s.getBoundingClientRect();
          document.body.offsetHeight;
          painted(t0, function (ms) { box.remove(); done(ms); });
        },
        convert: function () {
          var u = zelManager.getUsers().filter(function (x) { return x.data.name === 'admin'; })[0];
          var conv = application.pemuConverter();
          var user = Object.assign({}, u.data);
          var t0 = performance.now();
          var doc = conv.convertToPemu(u.data.UI, user);
          var ms = performance.now() - t0;
          if (!doc) throw new Error('no app UI document');
          window.__sink = Object.keys(doc.widgetNodes).length;
          return { ms: ms, nodes: window.__sink };
        },
        copy: function () {
          var u = zelManager.getUsers().filter(function (x) { return x.data.name === 'admin'; })[0];
          var t0 = performance.now();
          var c = ModelCopy.deep(u.data.UI);
          var ms = performance.now() - t0;
          window.__sink = c.length;
          return ms;
        }
      };`);
    const info = await driver.executeScript('return __bench.info()');
    if (info.shapes < WIDGETS) throw new Error('the map page has ' + info.shapes + ' widgets');
    const frames = (name) => driver.executeAsyncScript(`__bench.${name}(arguments[arguments.length - 1])`);
    const t = { redraw: [], bare: [], convert: [], copy: [] };
    let nodes = 0;
    const zooms = [info.zoom];
    for (let r = 0; r < ROUNDS; r++) {
      t.bare.push(await frames('bare'));
      const z = await frames('redraw');
      t.redraw.push(z.ms);
      zooms.push(z.zoom);
      t.copy.push(await driver.executeScript('return __bench.copy()'));
      const c = await driver.executeScript('return __bench.convert()');
      t.convert.push(c.ms);
      nodes = c.nodes;
    }
    const after = await driver.executeScript('return __bench.info()');
    const f = (x) => x.toFixed(1).padStart(8);
    const ratio = (a, b) => (median(a) / median(b)).toFixed(2);
    const load = os.loadavg().map((x) => x.toFixed(2)).join(' ');
    console.log(`interface editor: median of ${ROUNDS} rounds (ms), load ${load} on ${os.cpus().length} CPUs`);
    console.log(`  map redraw  ${WIDGETS} widgets (${after.images} images drawn, zoom ${zooms.join(' ')}) after a zoom step ${f(median(t.redraw))}` +
      `   ${WIDGETS} images in a bare SVG ${f(median(t.bare))}   ratio ${ratio(t.redraw, t.bare)}`);
    console.log(`  app UI      convertToPemu of ${ELEMENTS} elements (${nodes} widget nodes) ${f(median(t.convert))}` +
      `   deep copy of the UI list ${f(median(t.copy))}   ratio ${ratio(t.convert, t.copy)}`);
  } finally {
    await app.stop();
    home.remove();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
