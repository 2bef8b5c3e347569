'use strict';
// The app-UI document of a map user whose page holds a map template with its layout, from a project read
// into the real model with the real component types, the template's described defaults and its layout
// rules (golden document in golden/maptemplate.json; UPDATE_GOLDEN=1 rewrites it).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { page } = require('../presenter/helpers');
const { DIST, APP, load } = require('../harness');
const { project } = require('./fixture');

const GOLDEN = path.join(__dirname, 'golden', 'maptemplate.json');
const T1 = Date.UTC(2026, 11, 16, 9, 0, 0, 0);
const T2 = Date.UTC(2026, 11, 16, 10, 30, 0, 0);
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

// The fixture's template "Floor plan" with a layout: a container, a label, a switch bound to "Ceiling",
// a picture held as PNG data and one from the project's template folder.
function withLayout() {
  const doc = project();
  const t = doc.Components.find((c) => c.UId === 20);
  Object.assign(t, {
    'gui/width': 300, 'gui/height': 200,
    'gui/templateData': { uuid: t.UUID, components: [
      { type: 'container', name: 'Main Container', id: 1, x: 100, y: 50, width: 300, height: 200, component_id: null,
        custom: { locked: true, removable: false, list_order: 0 } },
      { type: 'label', name: 'Kitchen', id: 2, x: 130, y: 60, width: 90, height: 20, component_id: null, custom: { font_size: 20, is_label: true } },
      { type: 'switch', name: 'switch 0', id: 3, x: 200, y: 100, width: 128, height: 128, component_id: '11',
        image: { path: './assets/icons/halvec/svg/components/switch.svg', width: 128, height: 128 }, custom: { component_type: 'switch', list_order: 2 } },
      { type: 'image', name: 'Logo', id: 4, x: 110, y: 200, width: 40, height: 40, image: { path: PNG, width: 40, height: 40 }, custom: { list_order: 1 } },
      { type: 'image', name: 'Plan', id: 5, x: 300, y: 60, width: 80, height: 60,
        image: { path: '../project/assets/img/templates/plan (2).png', width: 80, height: 60 }, custom: {} },
    ] },
  });
  return doc;
}

async function exportPage(doc) {
  const writes = [];
  const p = await page({
    prefs: { application: { pemu: true, pemuUiVersion: '1.4.0', pemuQrVersion: '2.0.0', pemuQrType: 'app' } },
    // the template's described defaults and the sections they name
    files: Object.fromEntries(['interfacedesign', 'sections'].map((f) => [`declarations/types/${f}.json`,
      fs.readFileSync(path.join(DIST, `declarations/types/${f}.json`), 'utf8')])),
    ops: {
      imageFileInfo: ([file]) => JSON.stringify(/garden\.png$|plan \(2\)\.png$/.test(file) ? { width: 640, height: 480, path: file } : { width: 0, height: 0 }),
      fileList: ([dir]) => JSON.stringify(writes.filter((w) => w.dir === dir).map((w) => ({ name: w.name, size: 1, isDir: false }))),
      writeFileAbsoluteFromBase64: ([file, b64]) => {
        const rel = file.replace(APP + '/data/', '../');
        writes.push({ file, b64, dir: rel.slice(0, rel.lastIndexOf('/')), name: rel.slice(rel.lastIndexOf('/') + 1) });
        return true;
      },
    },
  });
  const w = p.window;
  for (const f of ['js/Presenter/ResourcesController.js', 'js/classes/ProjectImages.js', 'components/maptemplate/components/MapTemplateLayout.js']) load(w, f);
  w.eval(`
    TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return _D(t); },
      model: function () { return window.zelManager; }, desk: function () { return window.zelDesk; } });
    application.icons = new ResourcesController({ model: zelManager, desk: window.zelDesk, skin: function () { return zelManager.skin; },
      readJson: function (url) { return application.env.readJSON(url); }, publish: function () {}, document: document,
      dataUrl: window.zelDeskFileDataUrl });
    application.icons.initPemuIcons();
  `);
  p.model.skin.HasPemu = true;
  w.ZelIds.setClock(() => T1);
  assert.equal(p.app.loadProject(w.JSON.parse(JSON.stringify(doc))), true);
  p.model.skin.HasPemu = true;
  return Object.assign(p, { writes });
}

const save = (p, t) => { p.window.ZelIds.setClock(() => t); return JSON.parse(JSON.stringify(p.app.snapshot().document)); };
const withoutTimes = (uis) => {
  const out = JSON.parse(JSON.stringify(uis));
  for (const e of Object.values(out)) if (e.config && e.config.createTimestamp !== undefined) e.config.createTimestamp = 0;
  return out;
};

test('a map template on a map page: the golden document, its layout nodes, and the same over a load and a save', async () => {
  const p = await exportPage(withLayout());
  const first = save(p, T1);
  const map = first.UIs['UI-planner'];
  if (process.env.UPDATE_GOLDEN) fs.writeFileSync(GOLDEN, JSON.stringify(map, null, 1) + '\n');
  assert.deepEqual(map, JSON.parse(fs.readFileSync(GOLDEN, 'utf8')));

  const node = map.widgetNodes.P4;
  assert.equal(node.widgetConfig.renderId, 'MapTemplateWidget');
  assert.equal(node.widgetConfig.aspectRatio, 1.5);
  const nodes = Object.fromEntries(node.config.templateNodes.map((n) => [n.id, n]));
  const digest = require('node:crypto').createHash('md5').update(PNG).digest('hex');
  const cases = [
    ['the container keeps its place', [nodes[1].x, nodes[1].y], [100, 50]],
    ['a label shifted by the container', [nodes[2].x, nodes[2].y], [30, 10]],
    ['sorted by list order (a picture without one takes 1)', node.config.templateNodes.map((n) => [n.id, n.z]), [[1, 0], [2, 1], [4, 1], [5, 1], [3, 2]]],
    ['the bound switch as a node of its own', nodes[3].config.widgetId, 'C20_3'],
    ['whose origin is the template widget', map.widgetNodes.C20_3 && map.widgetNodes.C20_3.origin, 'P4'],
    ['it shows the bound component', map.widgetNodes.C20_3 && map.widgetNodes.C20_3.status.componentId, 'C11'],
    ['PNG data as a file named by its digest', nodes[4].config.src, `img/templates/${digest}.png`],
    ['a project picture by its path', nodes[5].config.src, 'img/templates/plan (2).png'],
    ['both pictures are image assets', [`img/templates/${digest}.png`, 'img/templates/plan (2).png'].map((k) => map.assets.map[k] && map.assets.map[k].type), ['image', 'image']],
  ];
  for (const [name, got, want] of cases) assert.deepEqual(got, want, name);
  assert.deepEqual(p.writes.map((x) => [x.file, x.b64]), [[`${APP}/data/project/assets/img/templates/${digest}.png`, PNG.slice(PNG.indexOf(',') + 1)]],
    'the PNG data is written once');

  const again = await exportPage(first);
  const second = save(again, T2);
  assert.deepEqual(withoutTimes({ m: second.UIs['UI-planner'] }), withoutTimes({ m: map }));
});
