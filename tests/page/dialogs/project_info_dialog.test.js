'use strict';
// The Project info dialog on the boot page's real model and preferences, with the project's asset
// folder on the host stand-in's disk: the header values, the statistics lists, the file-size parts
// and the project file estimate, sections filled when first unfolded, and rows that select.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('../bootpage');
const { DIST, APP, until } = require('../harness');

const BODY = /<body>([\s\S]*)<\/body>/.exec(fs.readFileSync(path.join(DIST, 'index.html'), 'utf8'))[1]
  .replace(/<script[\s\S]*?<\/script>/g, '');
const HTML = `<!DOCTYPE html><html><head></head><body>${BODY}</body></html>`;
const ASSETS = '../project/assets';
const tick = () => new Promise((r) => setTimeout(r, 5));

// fileList and folderList of the stand-in's disk, as the host lists a folder under the html root
function listing(files) {
  const under = (rel) => {
    const dir = path.posix.normalize(`${APP}/data/html/${rel}`) + '/';
    const names = new Map();
    for (const [p, text] of files) {
      if (!p.startsWith(dir)) continue;
      const rest = p.slice(dir.length);
      const i = rest.indexOf('/');
      if (i < 0) names.set(rest, { name: rest, size: Buffer.byteLength(text), isDir: false });
      else names.set(rest.slice(0, i), { name: rest.slice(0, i), size: 0, isDir: true });
    }
    return [...names.values()].sort((a, b) => (a.name < b.name ? -1 : 1));
  };
  return {
    fileList: ([rel]) => JSON.stringify(under(rel).filter((e) => !e.isDir)),
    folderList: ([rel]) => JSON.stringify(under(rel).filter((e) => e.isDir)),
  };
}

async function page(assets = {}) {
  const files = {};
  for (const [rel, text] of Object.entries(assets)) files[`${APP}/data/project/assets/${rel}`] = text;
  let host;
  const p = startPage({ html: HTML, files, types: ['switch', 'dimmer', 'image'], ops: {
    fileList: (a) => listing(host.files).fileList(a), folderList: (a) => listing(host.files).folderList(a),
  } });
  host = p.host;
  const w = p.window;
  await until(() => w.jQuery('#project-info').dialog('instance'), 20000);
  const $ = w.jQuery;
  const $d = $('#project-info');
  return {
    ...p, w, $, $d, m: w.zelManager, win: w.presenter.getWindow('project-info').type,
    async open() { w.mainmenu.run('project-info'); assert.equal($d.dialog('isOpen'), true); await tick(); },
    head: () => Object.fromEntries($d.find('.zm-info-val').map((i, e) => [[$(e).attr('data-key'), [$(e).text(), $(e).attr('title') || '']]]).get()),
    unfold(section) { $d.find(`[data-section="${section}"] > .zm-info-title`).trigger('click'); },
    list: (section, id) => [...$d.find(`[data-section="${section}"] [data-list="${id}"] .zm-info-row`).map((i, r) =>
      `${$(r).find('.zm-info-row-label').text()}=${$(r).find('.zm-info-row-value').text()}`).get()],
    total: (section) => $d.find(`[data-section="${section}"] .zm-info-total`).text(),
  };
}

test('header: an unsaved project is "Untitled", empty values show a dash without tooltip, the creator row only when known', async () => {
  const p = await page();
  await p.open();
  const h = p.head();
  assert.deepEqual(h.name, ['Untitled', '']);
  assert.deepEqual(h.date, ['\u2014', '']);
  assert.equal(h.interfaceVersion[0], JSON.parse(fs.readFileSync(path.join(DIST, 'info/pemu.json'), 'utf8')).version);
  assert.equal(h.applicationId[0], p.w.presenter.preferences.getParameter('applicationId'));
  assert.equal('createdBy' in h, false);
  assert.equal(p.$d.dialog('option', 'title'), 'Project Info');

  p.w.presenter.preferences.setParameter('currentProject', { projectName: 'house.zel', projectPath: '/home/u/my <img src=x onerror=alert(1)>.v2.zel' });
  p.w.application.projectDate = '2026-03-04T05:06:07';
  p.w.model.lastApplicationId = '01HZZZZZZZZZZZZZZZZZZZZZZZ';
  await p.open();
  const g = p.head();
  assert.deepEqual(g.name, ['my <img src=x onerror=alert(1)>.v2', '/home/u/my <img src=x onerror=alert(1)>.v2.zel'],
    'the name is text, its path the tooltip');
  assert.equal(p.$d.find('.zm-info-val img').length, 0);
  assert.deepEqual(g.date, ['04/03/2026 05:06', '']);
  assert.equal(g.createdBy[0], '01HZZZZZZZZZZZZZZZZZZZZZZZ');
});

test('statistics: counts, gateways by protocol and the most used types, six rows then "+N"', async () => {
  const p = await page();
  const m = p.m;
  m.setProtocols(['knx', 'modbustcp', 'mqtt', 'bacnet', 'snmp', 'zigbee3', 'ocpp'].map((id) => ({ id, label: id.toUpperCase() })));
  const gw = (protocol) => { const n = m.addGateway(); n.data.setProtocol(protocol); return n; };
  const knx = [gw('knx'), gw('knx')];
  for (const proto of ['modbustcp', 'mqtt', 'bacnet', 'snmp', 'zigbee3', 'ocpp']) gw(proto);
  const group = m.addComponent(undefined, undefined, undefined, 'group');
  for (let i = 0; i < 3; i++) m.addComponent(undefined, group, undefined, 'switch').data.setParamVal('gateway', knx[0]);
  m.addComponent(undefined, undefined, undefined, 'dimmer');
  await p.open();
  assert.equal(p.$d.find('[data-section="statistics"] .zm-info-body').prop('hidden'), true, 'folded on open');
  assert.equal(p.$d.find('[data-section="statistics"] .zm-info-row').length, 0, 'computed only when unfolded');
  assert.equal(p.total('statistics'), 'Components: 4');
  p.unfold('statistics');
  assert.deepEqual(p.list('statistics', 'counts'), ['Components=4', 'Groups=1', 'Gateways=8', 'Users=1']);
  assert.deepEqual(p.list('statistics', 'protocols'), ['KNX=2', 'BACNET=1', 'MODBUSTCP=1', 'MQTT=1', 'OCPP=1', 'SNMP=1', '+1=']);
  const types = p.list('statistics', 'types');
  assert.equal(types.length, 2);
  assert.match(types[0], /=3$/);
  p.unfold('statistics');
  assert.equal(p.$d.find('[data-section="statistics"] .zm-info-body').prop('hidden'), true, 'folds again');
});

test('file size: parts, the image count, icon files, and the estimate of the project file', async () => {
  const big = 'x'.repeat(5000);
  const p = await page({
    'img/plan.png': big, 'img/logo.png': 'abc', 'icons/halvec/zel-icons.png': 'skin sheet', 'icons/mine.png': 'icon!',
    'pemu-icons/default/a.svg': '<svg/>',
  });
  const c = p.m.addComponent(undefined, undefined, undefined, 'image');
  c.data.setParamVal('name', 'Plan view');
  c.data.setParamVal('gui/image', '../project/assets/img/plan.png');
  await p.open();
  p.unfold('size');
  const parts = p.list('size', 'parts');
  assert.match(parts[2], /^Images \(2\)=5 KB$/, parts[2]);
  const heaviest = p.list('size', 'heaviest');
  assert.equal(heaviest[0], 'plan.png (Plan view)=5 KB', 'the heaviest file names its owner');
  assert.ok(p.list('size', 'interfaces').some((r) => r.startsWith('Icons (1)=')), 'a single icon file is an interface part');
  // the estimate packs every asset but the skin's own sheets and the app icons the save removes, and
  // the icon-set sheets the save copies in (the skin's are page files these tests lack)
  const W = p.w.WindowProjectInfo;
  const snapshot = p.w.ProjectJSON.write(p.m, { hooks: p.w.application.writeHooks(), session: p.w.application.session || {},
    preferences: p.w.presenter.preferences.getParameter('application'), translate: (t) => t });
  const want = W.estimateSize(Buffer.byteLength(snapshot.text), [
    { path: 'icons/mine.png', size: 5 }, { path: 'img/logo.png', size: 3 }, { path: 'img/plan.png', size: 5000 }]);
  assert.equal(p.total('size'), W.formatSize(want));
  // a row naming a component closes the dialog and selects it
  p.$d.find('[data-list="heaviest"] .zm-info-link').first().trigger('click');
  assert.equal(p.$d.dialog('isOpen'), false);
  assert.equal(p.m.getSelectComponent(), c);
});

test('project file estimate: pages of rows, overflow pages and interior pages', async () => {
  const p = await page();
  const W = p.w.WindowProjectInfo;
  const cases = [
    { name: 'an empty project row', json: 2, files: [], want: 2 * 4096 },
    { name: 'a project row just under the local limit', json: 4040, files: [], want: 2 * 4096 },
    { name: 'a project row above 4061 bytes overflows', json: 5000, files: [], want: 3 * 4096 },
    { name: 'one small image shares the leaf', json: 100, files: [{ path: 'img/a.png', size: 100 }], want: 2 * 4096 },
    { name: 'a 10 KB image needs two overflow pages', json: 100, files: [{ path: 'img/a.png', size: 10000 }], want: 4 * 4096 },
    { name: 'many small images fill leaves and an interior page', json: 100,
      files: Array.from({ length: 300 }, (_, i) => ({ path: `img/${i}.png`, size: 100 })), want: null },
  ];
  for (const c of cases) {
    const got = W.estimateSize(c.json, c.files);
    if (c.want !== null) assert.equal(got, c.want, c.name);
    else assert.ok(got > 10 * 4096 && got % 4096 === 0, `${c.name}: ${got}`);
  }
  const sizes = [[0, '0 B'], [1023, '1023 B'], [1024, '1 KB'], [1536, '2 KB'], [1048575, '1024 KB'], [1048576, '1.0 MB'], [5 * 1048576 + 104858, '5.1 MB']];
  for (const [n, want] of sizes) assert.equal(W.formatSize(n), want, String(n));
});

test('file size with the app product: the app-UI interfaces show "…" until measured, then add to Interfaces and the users', async () => {
  const p = await page();
  const prefs = p.w.presenter.preferences;
  prefs.setApplicationPreference('pemu', true);
  p.m.skin.HasPemu = true;
  const c = p.m.addComponent(undefined, undefined, undefined, 'switch');
  c.data.setParamVal('name', 'Hall light');
  p.w.application.addUser('owner');
  p.w.mainmenu.run('project-info');
  p.unfold('size');
  const before = p.list('size', 'parts');
  assert.equal(before[1], 'Interfaces=\u2026', 'not yet measured');
  assert.ok(p.list('size', 'interfaces').some((r) => r === 'owner=\u2026'), p.list('size', 'interfaces').join());
  await until(() => !p.list('size', 'parts')[1].endsWith('\u2026'), 5000);
  const weights = p.w.application.getInterfaceWeights();
  assert.ok(weights.length > 0, 'the product is on: every user has an app-UI document');
  const extra = weights.reduce((a, e) => a + e.size, 0);
  const W = p.w.WindowProjectInfo;
  assert.equal(p.list('size', 'parts')[1], `Interfaces=${W.formatSize(p.win.sizes().interfaces + extra)}`);
  const owner = weights.find((e) => e.user.data.name === 'owner');
  const plain = p.win.sizes().users.find((u) => u.node === owner.user).size;
  assert.ok(p.list('size', 'interfaces').includes(`owner=${W.formatSize(plain + owner.size)}`), p.list('size', 'interfaces').join());

  // without the product nothing waits
  prefs.setApplicationPreference('pemu', false);
  await p.open();
  p.unfold('size');
  assert.ok(!p.list('size', 'parts')[1].endsWith('\u2026'));
});
