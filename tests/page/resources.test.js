'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { iconsPage, CUSTOM, CACHE, APP } = require('./icons-fixture');

function plain(v) { return JSON.parse(JSON.stringify(v)); }

test('a 1000 x 2000 sheet in 100 x 102 cells has 197 positions in rows of 10, the last row partly outside', () => {
  const { rc } = iconsPage();
  rc.loadProjectIconSets();
  const set = rc.getIconsPanById('ZELIcons');
  const pos = set.params._positions;
  assert.equal(pos.length, 197);
  const cases = [
    { i: 0, want: { index: 0, class: 'ZELIcons', x: -0, y: -0 } },
    { i: 9, want: { index: 9, class: 'ZELIcons', x: -900, y: -0 } },
    { i: 10, want: { index: 10, class: 'ZELIcons', x: -0, y: -102 } },
    { i: 169, want: { index: 169, class: 'ZELIcons', x: -900, y: -1632 } },
    { i: 196, want: { index: 196, class: 'ZELIcons', x: -600, y: -1938 } },
  ];
  for (const c of cases) assert.deepEqual(plain(pos[c.i]), plain(c.want), `position ${c.i}`);
  assert.equal(rc.getDefaultIconsPan().id, 'ZELIcons');
});

test('icon records from a set: sheet cells, Pemu ids and animated images, with and without a colour', () => {
  const { rc, host } = iconsPage({ files: {
    './info/pemu.json': JSON.stringify({ icons: { baseFolder: 'assets/pemu-icons/' } }),
    './assets/pemu-icons/icons.json': JSON.stringify([{ id: 'g', name: 'Icons - Generic', children: [
      { id: 'generic-01', src: 'assets/pemu-icons/default/Icons - Generic/generic-01.svg' }] }]),
    './assets/pemu-icons/oldIconsToPemuIcons.json': '{}',
  } });
  rc.loadProjectIconSets();
  rc.initPemuIcons();
  const red = { R: 153, G: 0, B: 0 };
  const cases = [
    { name: 'sheet cell', args: [rc.getDefaultIconsPan(), 9, 16],
      want: { iconsPanId: 'ZELIcons', srcId: 'ZELIcons', position: { x: -900, y: -1632 }, size: { h: 102, w: 100 },
        setSize: { h: 2000, w: 1000 }, scaleFactor: 1, status: 0, enableColors: false, color: { R: 255, G: 255, B: 255 } } },
    { name: 'sheet by id, coloured', args: ['Audio', 1, 2, red],
      want: { iconsPanId: 'Audio', srcId: 'Audio', position: { x: -128, y: -256 }, size: { h: 128, w: 128 },
        setSize: { h: 2048, w: 2048 }, scaleFactor: 1, status: 0, enableColors: true, color: red } },
    { name: 'Pemu icon', args: ['generic-01', 3, 4],
      want: { iconsPanId: 'generic-01', srcId: 'generic-01', position: { x: 0, y: 0 }, size: { h: 100, w: 100 },
        setSize: { h: 100, w: 100 }, scaleFactor: 0.5, status: 0, enableColors: false, color: { R: 255, G: 255, B: 255 } } },
    { name: 'animated image', args: ['nyan.gif', 0, 0, red],
      want: { iconsPanId: 'nyan.gif', srcId: 'nyan.gif', position: { x: 0, y: 0 }, size: { h: 100, w: 100 },
        setSize: { h: 100, w: 100 }, scaleFactor: 0.5, status: 0, enableColors: true, color: red } },
  ];
  for (const c of cases) {
    const list = rc.getIconsXYfromPan(...c.args);
    assert.equal(list.length, 1);
    const got = plain(list[0]);
    for (const k of Object.keys(c.want)) assert.deepEqual(got[k], c.want[k], `${c.name}: ${k}`);
  }
  const icons = rc.getIconsXYfromPan(rc.getDefaultIconsPan(), 8, 11);
  rc.addIconsXYfromPan(icons, rc.getDefaultIconsPan(), 9, 11);
  assert.deepEqual(plain(icons.map((i) => [i.status, i.position.x, i.position.y])), [[0, -800, -1122], [1, -900, -1122]]);
  assert.equal(rc.getIconsPanById('generic-01'), 'generic-01');
  assert.equal(rc.getIconsPanById('nothing'), false);
  assert.ok(host.files.size > 0);
});

test('start-up adds the skin sets then the stored ones; a restore re-enters user sets but keeps built-in ones', () => {
  const stored = [{ id: 'mine.png', name: 'Mine', label: 'Mine', description: 'Mine', visible: true, src: CUSTOM + 'mine.png',
    srcSelected: '', imgWidth: 300, imgHeight: 200, iconsWidth: 100, iconsHeight: 100 }];
  const { rc, published, logs } = iconsPage({ files: { [CUSTOM + 'iconsPan.json']: JSON.stringify(stored) } });
  rc.loadProjectIconSets();
  assert.deepEqual(plain(rc.getIconsPans().map((s) => s.id)), ['ZELIcons', 'Audio', 'mine.png']);
  assert.deepEqual(published, ['/view/application/refresh/icons']);
  assert.equal(rc.getIconsPanById('mine.png').params._positions.length, 6);
  rc.loadProjectIconSets();
  assert.deepEqual(plain(rc.getIconsPans().map((s) => s.id)), ['ZELIcons', 'Audio', 'mine.png'], 'no set twice');
  assert.ok(logs.log.some((l) => l === 'Icons pan not added: ZELIcons'));
  assert.equal(rc.addIconsPan(stored[0]), false, 'without the restore flag an existing set is not added');
  assert.equal(rc.isBuiltInIconsPan('Audio'), true);
  assert.equal(rc.isBuiltInIconsPan('mine.png'), false);
});

test('adding the same image twice stores the second copy as "-2", with its selected twin', () => {
  const { rc, host } = iconsPage({ files: {
    '/tmp/in/lamps.png': 'img:300x200', '/tmp/in/selected_lamps.png': 'img:300x200', [CUSTOM + 'iconsPan.json']: '[]',
  } });
  rc.loadProjectIconSets();
  const first = rc.addIconsPanFromFile('/tmp/in/lamps.png', 'Lamps', 100, 100);
  const second = rc.addIconsPanFromFile('/tmp/in/lamps.png', 'Lamps again');
  assert.equal(first.src, CUSTOM + 'lamps.png');
  assert.equal(first.srcSelected, CUSTOM + 'selected_lamps.png');
  assert.equal(second.id, 'lamps-2.png');
  assert.equal(second.src, CUSTOM + 'lamps-2.png');
  assert.equal(second.srcSelected, CUSTOM + 'selected_lamps-2.png');
  assert.deepEqual([second.iconsWidth, second.iconsHeight], [300, 200], 'no icon size given: the whole image');
  const stored = JSON.parse(host.files.get(CUSTOM + 'iconsPan.json'));
  assert.deepEqual(stored.map((e) => e.id), ['lamps.png', 'lamps-2.png']);
  assert.deepEqual(Object.keys(stored[0]).sort(), ['description', 'iconsHeight', 'iconsWidth', 'id', 'imgHeight',
    'imgWidth', 'label', 'name', 'src', 'srcSelected', 'visible']);
  assert.equal(rc.getIconsPanById('lamps-2.png').params.label, 'Lamps again');
});

test('unique names skip taken files, set ids, set images and "selected_" twins', () => {
  const cases = [
    { name: 'free name', files: {}, file: 'a.png', want: 'a.png' },
    { name: 'file taken', files: { [CUSTOM + 'a.png']: 'x' }, file: 'a.png', want: 'a-2.png' },
    { name: 'twin of the candidate taken', files: { [CUSTOM + 'a.png']: 'x', [CUSTOM + 'selected_a-2.png']: 'x' }, file: 'a.png', want: 'a-3.png' },
    { name: 'a selected_ name is never used as it is', files: {}, file: 'selected_b.png', want: 'b-2.png' },
    { name: 'set id taken', files: {}, sets: [{ id: 'c.png', src: '/elsewhere/z.png' }], file: 'c.png', want: 'c-2.png' },
    { name: 'set image name taken', files: {}, sets: [{ id: 'other', src: '/elsewhere/d.png' }], file: 'd.png', want: 'd-2.png' },
    { name: 'no extension', files: { [CUSTOM + 'e']: 'x' }, file: 'e', want: 'e-2' },
  ];
  for (const c of cases) {
    const { rc } = iconsPage({ files: c.files });
    for (const s of c.sets || []) rc.addIconsPan({ name: s.id, iconsWidth: 1, iconsHeight: 1, imgWidth: 1, imgHeight: 1, ...s });
    assert.equal(rc.uniqueFileName(c.file), c.want, c.name);
  }
});

test('unreadable images and failed copies add nothing', () => {
  const cases = [
    { name: 'not an image', files: { '/tmp/in/x.png': 'text' } },
    { name: 'missing file', files: {} },
    { name: 'copy fails', files: { '/tmp/in/x.png': 'img:10x10' }, ops: { fileCopyAbsolute: () => { throw new Error('write failed'); } } },
  ];
  for (const c of cases) {
    const { rc, host } = iconsPage({ files: c.files, ops: c.ops });
    assert.equal(rc.addIconsPanFromFile('/tmp/in/x.png', 'X'), undefined, c.name);
    assert.equal(host.files.has(CUSTOM + 'iconsPan.json'), false, c.name);
    assert.equal(rc.getIconsPans().length, 0, c.name);
  }
});

test('a user set deletes image files only inside the custom folder', () => {
  const victim = '/home/u/important.png';
  const cases = [
    { name: 'inside', src: CUSTOM + 'own.png', gone: [CUSTOM + 'own.png'] },
    { name: 'src leaves the folder with ..', src: CUSTOM + '../../../../../important.png', gone: [] },
    { name: 'absolute path elsewhere', src: victim, gone: [] },
    { name: 'relative page path', src: '../project/assets/icons/own.png', gone: [] },
    { name: 'subfolder of the custom folder', src: CUSTOM + 'sub/own.png', gone: [] },
  ];
  for (const c of cases) {
    const entry = { id: 'own', name: 'Own', label: 'Own', description: 'Own', visible: true, src: c.src,
      srcSelected: victim, imgWidth: 100, imgHeight: 100, iconsWidth: 50, iconsHeight: 50 };
    const { rc, host, deleted } = iconsPage({ files: {
      [CUSTOM + 'iconsPan.json']: JSON.stringify([entry]), [CUSTOM + 'own.png']: 'img:100x100', [victim]: 'img:1x1',
      [CUSTOM + 'sub/own.png']: 'img:100x100', [APP + '/data/project/assets/icons/own.png']: 'img:100x100',
    } });
    rc.loadProjectIconSets();
    assert.equal(rc.removeIconsPanByParameterId('own'), true, c.name);
    assert.deepEqual(deleted, c.gone, c.name);
    assert.ok(host.files.has(victim), c.name);
    assert.deepEqual(JSON.parse(host.files.get(CUSTOM + 'iconsPan.json')), [], c.name);
    assert.equal(rc.getIconsPanById('own'), false, c.name);
  }
  const { rc } = iconsPage();
  rc.loadProjectIconSets();
  assert.equal(rc.removeIconsPanByParameterId('ZELIcons'), false, 'a built-in set stays');
  assert.equal(rc.updateIconsPanByParameterId('ZELIcons', { label: 'x' }), false);
  assert.equal(rc.updateIconsPanByParameterId('unknown', { label: 'x' }), false);
});

test('cache clearing deletes only names it listed in the cache folder that begin with the set prefix', () => {
  const { rc, deleted, host } = iconsPage({ files: {
    [CACHE + 'icon-My_Set_1.png']: 'x', [CACHE + 'icon-My_Set_2.png']: 'x', [CACHE + 'icon-Other.png']: 'x',
    [CACHE + 'sub/icon-My_Set_3.png']: 'x', [APP + '/data/html/assets/icons/icon-My_Set_4.png']: 'x',
  } });
  const gone = rc.clearIconsPanCache('My Set');
  assert.deepEqual(plain(gone), ['icon-My_Set_1.png', 'icon-My_Set_2.png']);
  assert.deepEqual(deleted, [CACHE + 'icon-My_Set_1.png', CACHE + 'icon-My_Set_2.png']);
  assert.ok(host.files.has(CACHE + 'icon-Other.png') && host.files.has(CACHE + 'sub/icon-My_Set_3.png'));
  const hostile = iconsPage({ ops: { fileList: () => JSON.stringify([{ name: '../../../../etc/icon-x', size: 1, isDir: false },
    { name: 'icon-x/../../y', size: 1, isDir: false }]) } });
  assert.deepEqual(plain(hostile.rc.clearIconsPanCache('x')), []);
  assert.deepEqual(hostile.deleted, []);
});

test('updating a set: label and sizes, a new image replaces and deletes the old files, a project set gets its own copy', () => {
  const entry = { id: 'own', name: 'Own', label: 'Own', description: 'Own', visible: true, src: CUSTOM + 'own.png',
    srcSelected: '', imgWidth: 100, imgHeight: 100, iconsWidth: 50, iconsHeight: 50 };
  const { rc, host, deleted } = iconsPage({ files: {
    [CUSTOM + 'iconsPan.json']: JSON.stringify([entry]), [CUSTOM + 'own.png']: 'img:100x100', '/tmp/new.png': 'img:400x200',
    [APP + '/data/project/assets/icons/proj.png']: 'img:200x200',
  } });
  rc.loadProjectIconSets();
  assert.equal(rc.updateIconsPanByParameterId('own', { label: 'Renamed', iconsWidth: '25', iconsHeight: 'x' }), true);
  let p = rc.getIconsPanById('own').params;
  assert.deepEqual([p.label, p.name, p.description, p.iconsWidth, p.iconsHeight, p.src], ['Renamed', 'Renamed', 'Renamed', 25, 50, CUSTOM + 'own.png']);
  assert.deepEqual(deleted, []);
  assert.equal(rc.updateIconsPanByParameterId('own', { file: '/tmp/new.png' }), true);
  p = rc.getIconsPanById('own').params;
  assert.deepEqual([p.src, p.imgWidth, p.imgHeight, p._positions.length], [CUSTOM + 'new.png', 400, 200, 64]);
  assert.deepEqual(deleted, [CUSTOM + 'own.png']);
  assert.equal(JSON.parse(host.files.get(CUSTOM + 'iconsPan.json'))[0].src, CUSTOM + 'new.png');
  assert.equal(rc.updateIconsPanByParameterId('own', { file: '/tmp/missing.png' }), false);

  // a set brought by a project
  assert.equal(rc.addIconsPanFromDownloadedProject({ id: 'proj', path: '/project/assets/icons/proj.png',
    Pan: { params: { name: 'Project set', imgWidth: 200, imgHeight: 200, iconsWidth: 100, iconsHeight: 100 } } }).id, 'proj');
  assert.equal(rc.getIconsPanById('proj').params.src, '../project/assets/icons/proj.png');
  assert.equal(rc.updateIconsPanByParameterId('proj', { label: 'Mine now' }), true);
  assert.equal(rc.getIconsPanById('proj').params.src, CUSTOM + 'proj-2.png', 'the name of its own image is taken');
  assert.ok(host.files.has(APP + '/data/project/assets/icons/proj.png'), 'the project image is not deleted');
  assert.equal(rc.addIconsPanFromDownloadedProject({ id: 'empty', path: '/project/assets/icons/none.png',
    Pan: { params: { name: 'E', imgWidth: 1, imgHeight: 1, iconsWidth: 1, iconsHeight: 1 } } }), -1);
});

test('a set is in use when a component icon or a user interface names it', () => {
  const { rc, model } = iconsPage();
  rc.loadProjectIconSets();
  assert.equal(rc.isIconsPanInUse('Audio'), false);
  const node = model.addComponent(undefined, undefined, undefined, 'switch');
  node.data.addParamVal('icons', rc.getIconsXYfromPan('Audio', 0, 0));
  assert.equal(rc.isIconsPanInUse('Audio'), true);
  assert.equal(rc.isIconsPanInUse('Aud'), false, 'the id must match as a whole JSON text');
  const user = model.addUser('u');
  user.data.UI = [{ icons: [{ iconsPanId: 'ZELIcons' }] }];
  assert.equal(rc.isIconsPanInUse('ZELIcons'), true);
});

test('the Pemu library: groups, subgroups, a repeated id, preload images and sprites; a missing list is logged', () => {
  const groups = [
    { id: 'generic', name: 'Icons - Generic', children: [
      { id: 'generic-01', src: 'assets/pemu-icons/default/Icons - Generic/generic-01.svg' },
      { id: 'sub', name: 'Sub', children: [{ id: 'generic-02', src: 'assets/pemu-icons/default/Icons - Generic/generic-02.svg' }] },
    ] },
    { id: 'hvac', name: 'Icons - HVAC', children: [{ id: 'generic-01', src: 'x.svg' }, { id: 'hvac-01', src: 'assets/pemu-icons/default/Icons - HVAC/hvac-01.svg' }] },
  ];
  const { rc, window, logs, model } = iconsPage({ files: {
    './info/pemu.json': JSON.stringify({ icons: { baseFolder: 'assets/pemu-icons/' } }),
    './assets/pemu-icons/icons.json': JSON.stringify(groups),
    './assets/pemu-icons/oldIconsToPemuIcons.json': JSON.stringify({ switch: { 'icons/zel-icons.png_x-800_y-1122.png': 'hvac-01' } }),
  } });
  rc.initPemuIcons();
  assert.deepEqual(plain(rc.getPemuIcons().map((i) => [i.id, i.group])), [['generic-01', 'generic'], ['generic-02', 'generic'], ['hvac-01', 'hvac']]);
  assert.deepEqual(plain(rc.getPemuGroups().map((g) => [g.name, g.icons.length])), [['Icons - Generic', 2], ['Icons - HVAC', 1]]);
  assert.ok(logs.log.some((l) => l.startsWith('Duplicate pemu icon id!')));
  const imgs = window.document.querySelectorAll('#zel-pemu-icons img');
  assert.equal(imgs.length, 3);
  assert.equal(window.document.getElementById('zel-pemu-icons').style.display, 'none');
  assert.equal(model.ResourcesManager.getSpriteById('hvac-01').params._positions.length, 1);
  assert.equal(model.ResourcesManager.getSpriteById('hvac-01').params.src, 'assets/pemu-icons/default/Icons - HVAC/hvac-01.svg',
    'an icon\'s sprite draws from its own picture');
  assert.equal(model.ResourcesManager.addPemuSprite('loose-01').params.src, 'loose-01', 'without a picture the id stands in');
  assert.equal(rc.pemuIconForCell('switch', 'icons/zel-icons.png_x-800_y-1122.png'), 'hvac-01');
  assert.equal(rc.pemuIconForCell('shutter', 'icons/zel-icons.png_x-800_y-1122.png'), undefined);

  const broken = iconsPage({ files: { './info/pemu.json': '{}' } });
  broken.rc.initPemuIcons();
  assert.ok(broken.logs.error.some((l) => l.startsWith('Error on load pemu icons!')));
});

test('set image paths: absolute unchanged, relative ones under data/html of the application', () => {
  const { rc } = iconsPage();
  const cases = [
    ['/abs/x.png', '/abs/x.png'],
    ['./assets/icons/halvec/zel-icons.png', APP + '/data/html/assets/icons/halvec/zel-icons.png'],
    ['../project/assets/icons/p.png', APP + '/data/project/assets/icons/p.png'],
  ];
  for (const [src, want] of cases) assert.equal(rc.iconsPanFilePath(src), want, src);
});

test('a component\'s icon tiles: set fallbacks, half size, Pemu drawings, tints and value statuses', () => {
  const { rc, model, window, logs } = iconsPage({ skin: { HasPemu: true, IconsPan: [
    { id: 'ZELIcons', name: 'zel-icons.png', label: 'ZEL Icons', src: './assets/icons/halvec/zel-icons.png', imgWidth: 1000, imgHeight: 2000, iconsWidth: 100, iconsHeight: 102 },
    { id: 'Small', name: 'small.png', label: 'Small', src: './assets/icons/small.png', imgWidth: 640, imgHeight: 640, iconsWidth: 64, iconsHeight: 64 }],
    ComponentsInfo: { Switch: { defaultIcons: [{ status: 1, position: { x: 9, y: 11 } }, { status: 0, position: { x: 8, y: 11 } }] } } },
    files: {
      './info/pemu.json': '{}',
      './assets/pemu-icons/icons.json': JSON.stringify([{ id: 'lighting', name: 'Icons - Lighting', children: [
        { id: 'lighting-01', src: 'assets/pemu-icons/default/Icons - Lighting/lighting-01.svg' }] }]),
      './assets/pemu-icons/oldIconsToPemuIcons.json': JSON.stringify({ switch: { 'icons/zel-icons.png_x-900_y-1122.png': 'lighting-01' } }),
    } });
  rc.loadProjectIconSets();
  rc.initPemuIcons();
  const make = (type, icons, values) => {
    const c = model.addComponent(undefined, undefined, undefined, 'switch').data;
    c.setType(type);
    c.addParamVal('icons', icons);
    if (values) c.addParamVal('values', values);
    return c;
  };
  const at = (set, x, y, extra = {}) => ({ ...rc.getIconsXYfromPan(set, x, y)[0], ...extra });
  const blue = { R: 33, G: 139, B: 198 };
  const cases = [
    { name: 'sheet cell at half size, not tinted at status 0', type: 'switch', icons: [at('ZELIcons', 3, 2)],
      want: [{ status: 0, src: './assets/icons/halvec/zel-icons.png', x: 300, y: 204, w: 100, h: 102, scale: 0.5, white: false, tint: null }] },
    { name: 'a switch at status 1 takes the selection colour', type: 'switch', icons: [at('ZELIcons', 3, 2, { status: 1 })],
      want: [{ status: 1, tint: blue }] },
    { name: 'an info at status 1 is not tinted', type: 'info', icons: [at('ZELIcons', 3, 2, { status: 1 })], want: [{ status: 1, tint: null }] },
    { name: 'enabled colours tint', type: 'info', icons: [at('Small', 1, 1, { enableColors: true, color: { R: 10, G: 20, B: 30 } })],
      want: [{ x: 64, y: 64, w: 64, scale: 1, tint: { R: 10, G: 20, B: 30 } }] },
    { name: 'a set that is not loaded: the Switch default on the first set', type: 'info', icons: [{ iconsPanId: 'Gone', position: { x: 0, y: 0 }, status: 0 }],
      want: [{ x: 800, y: 1122, w: 100 }] },
    { name: 'the oldest set id', type: 'info', icons: [{ iconsPanId: 'app/resource/0', position: { x: -200, y: -102 }, status: 0 }],
      want: [{ x: 200, y: 102, src: './assets/icons/halvec/zel-icons.png' }] },
    { name: 'a sheet cell with a Pemu drawing, for a user with the app UI', type: 'switch', appUi: true, icons: [at('ZELIcons', 9, 11, { status: 0 })],
      want: [{ pemu: 'lighting-01', src: 'assets/pemu-icons/default/Icons - Lighting/lighting-01.svg', w: 100, scale: 0.5, white: true, tint: null }] },
    { name: 'the same cell without the app UI', type: 'switch', icons: [at('ZELIcons', 9, 11, { status: 0 })], want: [{ pemu: undefined, x: 900 }] },
    { name: 'a combo status naming no value takes the last value', type: 'combo', icons: [at('ZELIcons', 0, 0, { status: 'x' }), at('ZELIcons', 0, 0, { status: '2' })],
      values: [{ value: 'a' }, { value: 'b' }], want: [{ status: 'b' }, { status: '2' }], logged: true },
    { name: 'no icons', type: 'switch', icons: [], want: [] },
  ];
  for (const c of cases) {
    logs.log.length = 0;
    const tiles = plain(rc.iconTiles(make(c.type, c.icons, c.values), { appUi: c.appUi }));
    assert.equal(tiles.length, c.want.length, c.name);
    c.want.forEach((w, i) => { for (const k of Object.keys(w)) assert.deepEqual(tiles[i][k], w[k], `${c.name}: ${k}`); });
    assert.equal(logs.log.includes('error on set icons values'), !!c.logged, c.name);
  }
  // tinting rounds up and keeps alpha; a Pemu drawing turns white first
  require('./harness').load(window, 'js/View/ComponentIconsView.js');
  const T = window.ComponentIconsView.tint;
  const px = (a, colour, white) => Array.from(T(new window.Uint8ClampedArray(a), colour, white));
  assert.deepEqual(px([100, 200, 255, 128], { R: 128, G: 0, B: 255 }), [51, 0, 255, 128]);
  assert.deepEqual(px([1, 1, 1, 7], { R: 1, G: 254, B: 255 }), [1, 1, 1, 7]);
  assert.deepEqual(px([10, 20, 30, 40], blue, true), [33, 139, 198, 40]);
  assert.deepEqual(px([10, 20, 30, 40], null, true), [255, 255, 255, 40]);
});

test('a component without icons shows "Any icon"', () => {
  const { window } = iconsPage();
  require('./harness').load(window, 'js/View/ComponentIconsView.js');
  const $root = window.jQuery('<div>').appendTo(window.document.body);
  const view = new window.ComponentIconsView($root, (t) => 'tr:' + t);
  view.render([]);
  assert.equal($root.find('.zm-component-icons-any').text(), 'tr:Any icon');
  view.render([{ status: 0, src: '', pemu: 'gone-01', x: 0, y: 0, w: 100, h: 100, scale: 0.5 }]);
  assert.equal($root.find('canvas').length, 0, 'a missing drawing is not drawn');
  view.destroy();
});
