'use strict';
// The toolkit, the utilities, the application modes and the server object against the real model as
// the boot page installs it, with small projects made here; and a walk over every name they call on
// the page's objects.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { until, DIST } = require('./harness');
const { startPage, landed, SKIN } = require('./bootpage');

const TYPES = ['room_booking', 'scenario', 'dynamic', 'dimmer', 'slider'];

// A component under `parent` (the root when none) with the given parameters.
function add(m, type, params = {}, parent) {
  const n = m.addComponent(undefined, parent, undefined, type);
  for (const [k, v] of Object.entries(params)) n.data.addParamVal(k, v);
  return n;
}

function knxGateway(m) {
  const g = m.addGateway();
  g.data.setProtocol('knx');
  g.data.setName('KNX');
  return g;
}

function prefsLanded(w) {
  return landed('js/Presenter/PreferencesManager.js') && w.presenter.preferences;
}

const cases = [
  {
    name: 'the component visitor finds components by gateway protocol and parameters',
    run({ window: w }) {
      const m = w.zelManager;
      const knx = knxGateway(m);
      const a = add(m, 'switch', { gateway: knx, 'knx/write-address': '1/2/3', icons: [{ x: 1 }] });
      add(m, 'switch', { gateway: knx, 'knx/write-address': '1/2/4' });
      const onGhost = add(m, 'switch', { gateway: m.getVirtualGateway() });
      const byUid = add(m, 'info', { gateway: knx.data.UId, 'knx/feedback-address': '2/0/1' });
      const v = new w.kitComponentsVisitor();
      assert.equal(v.getComponentBy('knx', 'switch', { 'knx/write-address': '1/2/3', icons: [{ x: 1 }] }), a);
      assert.deepEqual([...v.getComponentsBy('ghost', 'switch', {})], [onGhost]);
      assert.equal(v.getComponentBy('knx', 'info', { 'knx/feedback-address': '2/0/1' }), byUid, 'a gateway given by its UId');
      assert.equal(v.getComponentBy('knx', 'switch', { 'knx/write-address': '9/9/9' }), undefined);
      assert.equal(v.getComponentsBy('knx', 'dimmer', {}), undefined, 'a type the visitor does not collect');
      add(m, 'switch', { gateway: knx, 'knx/write-address': '1/2/3' });
      assert.equal(v.getComponentsBy('knx', 'switch', { 'knx/write-address': '1/2/3' }).length, 1, 'collected when made');
    },
  },
  {
    name: 'full names follow the groups from the top down',
    run({ window: w }) {
      const m = w.zelManager;
      const kitchen = add(m, 'group', { name: 'Kitchen' });
      const shelf = add(m, 'group', { name: 'Shelf' }, kitchen);
      const light = add(m, 'switch', { name: 'Light' }, shelf);
      const top = add(m, 'switch', { name: 'Hall' });
      assert.equal(w.kitGetComponentFullNameByUid(light.data.UId), 'Kitchen > Shelf > Light');
      assert.deepEqual({ ...w.kitGetComponentFullName(light, '/') }, { fullname: 'Kitchen/Shelf/Light', parentname: 'Kitchen/Shelf' });
      assert.deepEqual({ ...w.kitGetComponentFullName(top.data, '/') }, { fullname: 'Hall', parentname: '' });
      assert.equal(w.kitGetComponentFullNameByUid(4242), '');
    },
  },
  {
    name: 'a panel event names the component, its gateway and that gateway protocol',
    run({ window: w }) {
      const m = w.zelManager;
      const knx = knxGateway(m);
      const sw = add(m, 'switch', { gateway: knx });
      const $panel = w.jQuery('<div>');
      for (const given of [sw.data, sw]) {
        const e = w.kitComponentEventData('components-mainframe.html', $panel, given);
        assert.equal(e.source(), 'components-mainframe.html');
        assert.equal(e.$properties(), $panel);
        assert.equal(e.node(), given);
        assert.equal(e.gateway(), knx);
        assert.equal(e.protocol(), 'knx');
        assert.equal(e.initializing, false);
      }
    },
  },
  {
    name: 'the ghost gateway is the first gateway of protocol ghost',
    run({ window: w }) {
      assert.equal(w.pageKit.wizard.getGateway('ghost'), w.zelManager.getVirtualGateway());
      assert.equal(w.pageKit.wizard.getGateway('no-such'), undefined);
    },
  },
  {
    name: 'the calendar wizard builds its group, the calendar and eight linked parts on the ghost gateway',
    async run({ window: w, logs }) {
      const m = w.zelManager;
      w.alert = (msg) => { throw new Error('alert: ' + msg); };
      w.pageKit.wizard.calendar('Meeting room');
      const group = m.getComponentByPath(['Meeting room']);
      // the step runner paces its steps on timers: a busy machine needs longer
      await until(() => group.children.length === 9 && !w.document.querySelector('.kit-execution-stack'), 30000);
      const calendar = group.children[0].data;
      assert.equal(calendar.getType(), 'room_booking');
      const want = { name: 'Calendar', 'gui/vacanttext': 'Free', 'gui/timerequests': '24',
        'gui/startsceneryoffset': '1', 'gui/endsceneryoffset': '1' };
      for (const [k, v] of Object.entries(want)) assert.equal(calendar.getParamVal(k), v, k);
      const links = [['info', 'Event Title', 'gui/title'], ['info', 'Event Start Time', 'gui/start'],
        ['info', 'Event End Time', 'gui/end'], ['info', 'Event Duration', 'gui/duration'],
        ['info-color', 'Meeting in progress', 'gui/meetinginprogress'], ['scenario', 'Before', 'gui/scenerybefore'],
        ['scenario', 'After', 'gui/sceneryafter'], ['dynamic', 'Guest list', 'gui/guests']];
      links.forEach(([type, name, key], i) => {
        const part = group.children[i + 1].data;
        assert.equal(part.getType(), type);
        assert.equal(part.getParamVal('name'), name);
        assert.equal(part.getParamVal('gateway'), m.getVirtualGateway());
        assert.equal(calendar.getParamVal(key), String(part.UId), key);
        assert.equal(m.getComponentByUid(calendar.getParamVal(key)).data, part);
      });
      const icons = group.children[5].data.getParamVal('icons');
      assert.deepEqual([...icons].map((i) => [i.status, i.enableColors, { ...i.color }]),
        [[0, true, { R: 0, G: 127, B: 0 }], [1, true, { R: 127, G: 0, B: 0 }]]);
      assert.deepEqual(logs.error, []);
    },
  },
  {
    name: 'a calendar part the program cannot build cancels the wizard with an alert',
    types: ['room_booking', 'scenario'],
    async run({ window: w, logs }) {
      const alerts = [];
      w.alert = (msg) => alerts.push(msg);
      w.pageKit.wizard.calendar();
      await until(() => alerts.length === 1);
      assert.equal(alerts[0], 'Calendar error\nComponent type has no definition: dynamic');
      assert.equal(w.document.querySelector('.kit-execution-stack'), null);
      assert.equal(w.zelManager.getComponentByPath(['Calendar']).children.length, 8);
      assert.equal(logs.error.length, 1);
    },
  },
  {
    name: 'the group export logs the nodes and their link parameters and changes nothing',
    run({ window: w, logs }) {
      const m = w.zelManager;
      const g = add(m, 'group', { name: 'Kitchen' });
      const sw = add(m, 'switch', { name: 'Light' }, g);
      const dim = add(m, 'dimmer', { name: 'Dim', 'gui/switch': String(sw.data.UId), 'gui/switch_uuid': sw.data.UUID,
        'gui/linkedto': '12', 'gui/other': 'x' }, g);
      const before = JSON.stringify(dim.data.encodeJSON());
      logs.log.length = 0;
      w.pageKit.groups.export(g);
      assert.equal(logs.log[0], 'Export group Kitchen');
      assert.ok(logs.log.includes(`gui/switch ${sw.data.UId}`));
      assert.ok(logs.log.includes(`gui/switch_uuid ${sw.data.UUID}`));
      assert.ok(logs.log.includes('gui/linkedto 12'));
      assert.ok(!logs.log.some((l) => l.startsWith('gui/other')));
      assert.equal(logs.log.filter((l) => l.startsWith('[Component]')).length, 3, 'the group and its two nodes');
      assert.equal(JSON.stringify(dim.data.encodeJSON()), before);
      logs.log.length = 0;
      w.pageKit.groups.export(sw);
      assert.deepEqual(logs.log, ['Group export error Selected component Kitchen/Light is not a group!']);
    },
  },
  {
    name: 'icon sheets come from the resources and the skin',
    needs: (w) => (landed('js/Presenter/ResourcesController.js') && w.application && w.application.ResoucesManager)
      || 'provided by ResourcesController',
    run({ window: w }) {
      const kit = w.pageKit;
      const home = kit.gfxResource.getIconByTypeName(1, 'home');
      assert.equal(home.iconsPanId, 'ZELIcons');
      assert.deepEqual({ ...home.position }, { x: -900, y: -1632 }, 'index 169 on 10 columns of 100 x 102');
      assert.deepEqual({ ...home.setSize }, { h: 2000, w: 1000 });
      assert.equal(kit.gfxAudioResource.isValid(), true);
      assert.deepEqual({ ...kit.gfxAudioResource.getIconByTypeName(0, 'play').position }, { x: -(126 % 16) * 128, y: -Math.floor(126 / 16) * 128 });
      assert.equal(kit.gfxReservationResource.isValid(), true);
      assert.equal(kit.gfxReservationResource.getIconByTypeName(0, 'identity').iconsPanId, 'ZELIcons 3');
    },
  },
  {
    name: 'the mode tiers take the skin in the model',
    skin: { ...SKIN, modes: { components: { none: ['edition-hidden'], pro: ['edition-pro'] } } },
    run({ window: w }) {
      const A = w.AppMode;
      assert.equal(A.isVisible('components', 'edition-hidden', 'beta'), false);
      assert.equal(A.isVisible('components', 'edition-pro', 'lite'), false);
      assert.equal(A.isVisible('components', 'edition-pro', 'pro'), true);
      w.zelManager.skin = { ...SKIN };
      assert.equal(A.isVisible('components', 'edition-hidden', 'beta'), true, 'rebuilt for another skin');
    },
  },
  {
    name: 'server features are on without a skin or without app support',
    skin: null,
    run({ window: w }) {
      assert.equal(w.AppMode.zelEnabled(), true);
      w.zelManager.skin = { ...SKIN, HasPemu: false };
      assert.equal(w.AppMode.zelEnabled(), true);
    },
  },
  {
    name: 'server features with app support follow enableZel, else the application preference zel',
    needs: (w) => prefsLanded(w) || 'provided by PreferencesManager',
    run({ window: w }) {
      const prefs = w.presenter.preferences;
      prefs.setApplicationPreference('zel', false);
      assert.equal(w.AppMode.zelEnabled(), false);
      prefs.setApplicationPreference('zel', true);
      assert.equal(w.AppMode.zelEnabled(), true);
      prefs.setParameter('enableZel', false);
      assert.equal(w.AppMode.zelEnabled(), false);
    },
  },
  {
    name: 'the password rules yield to the application preference ignorePasswordCheck',
    needs: (w) => prefsLanded(w) || 'provided by PreferencesManager',
    run({ window: w }) {
      const prefs = w.presenter.preferences;
      prefs.setApplicationPreference('ignorePasswordCheck', false);
      assert.equal(w.tooShortPassword('1234567'), true);
      assert.equal(w.tooCommonPassword('password'), true);
      prefs.setApplicationPreference('ignorePasswordCheck', true);
      assert.equal(w.tooShortPassword('1234567'), false);
      assert.equal(w.tooCommonPassword('password'), false);
    },
  },
  {
    name: 'a save without an extension takes the skin extension',
    run({ window: w, host, logs }) {
      host.ops.saveProject = () => '{"status":"ok"}';
      assert.equal(w.QT.saveProject('{}', '/p/house.zel', '/p').status, 'ok');
      assert.equal(logs.log.at(-1), 'saveProject: [object Object] /p/house.zel /p .zel');
      w.zelManager.skin = { ...SKIN, Configuration: { FileNameExtension: 'hvm' } };
      w.QT.saveProject('{}', '/p/house.hvm', '/p');
      assert.equal(logs.log.at(-1), 'saveProject: [object Object] /p/house.hvm /p .hvm');
    },
  },
  {
    name: 'a resize publishes the window resize topic once',
    html: '<!DOCTYPE html><html><head></head><body><div id="tabs"></div></body></html>',
    run({ window: w }) {
      Object.defineProperty(w.document.documentElement, 'clientHeight', { value: 800 });
      const seen = [];
      w.jQuery.subscribe('/view/window/resize', () => { seen.push('resize'); w.onWindowResize(); });
      w.onWindowResize();
      assert.deepEqual(seen, ['resize'], 'a handler that sizes again does not publish again');
      assert.equal(w.jQuery('#tabs').height(), 790);
    },
  },
  {
    name: 'rows lost by a drag leave the page and their view reference; the components stay',
    html: '<!DOCTYPE html><html><head></head><body><ul id="mycomponents"></ul></body></html>',
    run({ window: w, logs }) {
      const m = w.zelManager;
      const sw = add(m, 'switch', { name: 'Light' });
      const other = add(m, 'switch', { name: 'Hall' });
      const $row = w.jQuery('<li zel-manager-component="switch">').attr('id', sw.data.id).data('node', sw);
      const $kept = w.jQuery('<li zel-manager-component="switch">').attr('id', other.data.id).data('node', other);
      w.jQuery('body').append($row);
      w.jQuery('#mycomponents').append($kept);
      sw.data.HTMLViewReference = $row;
      other.data.HTMLViewReference = $kept;
      const topics = [];
      w.jQuery.subscribe('/view/components/refresh/dependencies', () => topics.push('dependencies'));
      w.lostAndFoundNodes();
      assert.equal(w.document.getElementById(sw.data.id), null);
      assert.equal(sw.data.HTMLViewReference, null);
      assert.equal(other.data.HTMLViewReference, $kept);
      assert.equal(m.getComponentByUid(sw.data.UId), sw);
      assert.deepEqual(topics, ['dependencies']);
      assert.ok(logs.log.includes(`lost & found node: ${sw.data.id} `));
      w.lostAndFoundNodes();
      assert.deepEqual(topics, ['dependencies'], 'nothing found, nothing redrawn');
    },
  },
  {
    name: 'the colour picker hands callers hue in degrees, saturation and brightness in 0..100',
    run({ window: w }) {
      const picker = w.pageKit.colorPicker;
      const got = [];
      picker.onChange = (hsb, hex, rgb, el, bySetColor) => got.push([{ ...hsb }, hex, { ...rgb }, bySetColor]);
      picker.setColor('ff0000');
      picker.setColor('#808080');
      picker.setColor('00ff00');
      assert.deepEqual(got[0], [{ h: 0, s: 100, b: 100 }, 'ff0000', { r: 255, g: 0, b: 0 }, true]);
      assert.equal(got[1][0].s, 0);
      assert.ok(Math.abs(got[1][0].b - 50.196) < 0.01, String(got[1][0].b));
      assert.equal(got[2][0].h, 120);
      assert.equal(picker.color, '00ff00');
    },
  },
  {
    name: 'one component of every library type; the dimmer linked to the first switch and slider',
    html: '<!DOCTYPE html><html><head></head><body><div zel-manager-component="dimmer"></div>' +
      '<div zel-manager-component="info"></div><div zel-manager-component="dimmer"></div></body></html>',
    run({ window: w }) {
      const m = w.zelManager;
      const sw = add(m, 'switch', { name: 'first' });
      w.generateAllComponentTypes();
      const dimmers = m.getComponentsByType('dimmer');
      assert.equal(dimmers.length, 1);
      assert.equal(m.getComponentsByType('info').length, 1);
      const d = dimmers[0].data;
      const sl = m.getComponentsByType('slider')[0].data;
      assert.equal(d.getParamVal('gui/switch'), String(sw.data.UId));
      assert.equal(d.getParamVal('gui/switch_uuid'), sw.data.UUID);
      assert.equal(d.getParamVal('gui/slider'), String(sl.UId));
      assert.equal(d.getParamVal('gui/slider_uuid'), sl.UUID);
    },
  },
  {
    name: 'the app sprite id of an icon',
    run({ window: w }) {
      const cases = [
        [{ iconsPanId: 'ZELIcons', position: { x: -300, y: -204 } }, 'icons/zel-icons.png_x-300_y-204.png'],
        [{ srcId: 'Audio', position: { x: 0, y: -128 } }, 'icons/audio.png_x-0_y-128.png'],
        [{ iconsPanId: 'icons/generic-01.svg' }, 'icons/generic-01'],
        [{ iconsPanId: 'spin.gif' }, 'icons/spin.gif'],
        [{ iconsPanId: 'mine.png', position: { x: -100, y: 0 } }, 'icons/mine.png_x-100_y-0.png'],
      ];
      for (const [icon, want] of cases) assert.equal(w.zelSpriteIconId(icon), want, JSON.stringify(icon));
      assert.deepEqual([...w.getComponentToWidgetIcons()], [], 'no component is shown by an interface element');
    },
  },
];

for (const c of cases) {
  test(c.name, async (t) => {
    const p = startPage({ types: c.types || TYPES, ...('skin' in c ? { skin: c.skin } : {}), ...(c.html ? { html: c.html } : {}) });
    const ready = c.needs ? c.needs(p.window) : true;
    if (ready !== true && typeof ready === 'string') { t.skip(ready); return; }
    await c.run(p);
  });
}

// ---- every name the page base calls on the page's objects exists on the real objects ----------

const SOURCES = ['js/kit/pageKit.js', 'js/utils.js', 'js/page-utilities.js', 'js/classes/AppMode.js',
  'js/classes/Server.js', 'js/application-methods.js'];

// Receivers as the sources spell them, the real object each names, and the script that provides it.
const RECEIVERS = [
  { name: 'zelManager / model.instance', re: /\b(?:zelManager|model\.instance|env\.model\(\)|model(?!\.instance\b))\.(\w+)/g,
    get: (w) => w.zelManager, owner: 'js/Model/Model.js' },
  { name: 'zelDesk', re: /\b(?:zelDesk|desk(?:\(\))?)\.(\w+)/g, get: (w) => w.zelDesk, owner: 'js/classes/ZelDeskShim.js' },
  { name: 'zelDesk in the server object', files: ['js/classes/Server.js'], re: /\bd\.(\w+)\(/g,
    get: (w) => w.zelDesk, owner: 'js/classes/ZelDeskShim.js' },
  { name: 'QT', re: /\bQT\.(\w+)/g, get: (w) => w.QT, owner: 'js/classes/Server.js' },
  { name: 'application', re: /\bapplication\.(?!ResoucesManager)(\w+)/g, get: (w) => w.application,
    owner: 'js/Presenter/Presenter.js' },
  { name: 'application.ResoucesManager', re: /\b(?:ResoucesManager|env\.resources\(\))\.(\w+)/g,
    get: (w) => w.application && w.application.ResoucesManager, owner: 'js/Presenter/ResourcesController.js' },
  { name: 'presenter.preferences', re: /\b(?:preferences|prefs|preferences\(\))\.(\w+)\(/g,
    get: (w) => w.presenter.preferences, owner: 'js/Presenter/PreferencesManager.js' },
];

function withoutComments(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"])\/\/.*$/gm, '$1');
}

function calledNames(receiver) {
  const names = new Set();
  for (const file of receiver.files || SOURCES) {
    const text = withoutComments(fs.readFileSync(path.join(DIST, file), 'utf8'));
    for (const m of text.matchAll(receiver.re)) names.add(m[1]);
  }
  return [...names].sort();
}

test('the names called on the model and the desktop object are found by the walk', () => {
  const model = calledNames(RECEIVERS[0]);
  for (const n of ['getComponentsByType', 'getGatewayByUid', 'getComponentByUid', 'addComponent', 'getSelectUser',
    'getGatewaysByProtocol', 'getComponentsRoot', 'skin']) assert.ok(model.includes(n), n);
  assert.ok(calledNames(RECEIVERS[2]).includes('saveProject'));
  assert.ok(calledNames(RECEIVERS[5]).includes('getDefaultIconsPan'));
  assert.ok(calledNames(RECEIVERS[6]).includes('getApplicationPreference'));
});

for (const r of RECEIVERS) {
  test(`every name the page base calls on ${r.name} exists on the real object`, (t) => {
    const names = calledNames(r);
    if (!landed(r.owner)) {
      t.skip(`provided by ${path.basename(r.owner, '.js')}: ${names.join(', ')}`);
      return;
    }
    const { window: w } = startPage({ types: TYPES });
    const obj = r.get(w);
    assert.ok(obj, `${r.name} is made at start-up`);
    const missing = names.filter((n) => !(n in obj));
    assert.deepEqual(missing, [], `${r.name} lacks ${missing.join(', ')}`);
  });
}
