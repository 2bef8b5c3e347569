'use strict';
// The Pioneer/Onkyo EISCP wizard on the real model: the window with its two tabs, the receiver's tree
// on the virtual gateway with the address in every component's user data, and the update of a selected
// group that gives only the EISCP components the new address.
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage: plainPage } = require('./helpers');
const { kendoScript } = require('../widgets');
const { load, until } = require('../harness');

// The window and its tabs are Kendo widgets.
async function importPage() {
  const p = await plainPage();
  load(p.w, await kendoScript());
  return p;
}

const win = (p) => p.w.jQuery('#eiscp-wizard');

async function open(p) {
  p.w.View.addLibraryComponent('wizard-eiscp', undefined, null);
  await until(() => win(p).length === 1);
  return win(p);
}

async function create(p, ip) {
  win(p).find('#eiscp-ip').val(ip);
  win(p).find('#eiscp-create').trigger('click');
  await p.finished();
}

const top = (p) => p.m.getComponentsRoot().children.filter((n) => n.data.getParamVal('name') === 'EISCP');
const param = (n, k) => n.data.getParamVal(k);

test('EISCP: the window, its tabs, and a second start replacing the first', async () => {
  const p = await importPage();
  const w = p.w;
  const $w = await open(p);
  const kw = $w.data('kendoWindow');
  assert.equal(kw.options.title, 'EISCP Wizard');
  assert.equal(kw.options.modal, false, 'not modal');
  assert.equal(kw.options.width, 480);
  assert.deepEqual([...$w.find('.k-tabstrip-items .k-item').toArray()].map((e) => e.textContent.trim()),
    ['Create new EISCP device', 'Edit existing EISCP device']);
  assert.deepEqual([...$w.find('.form-label').toArray()].map((e) => e.textContent.trim()).filter(Boolean), ['Device IP', 'New device IP']);
  assert.deepEqual([...$w.find('button').toArray()].map((e) => e.textContent.trim()), ['Create project', 'Update project']);
  assert.equal(p.outline().filter((l) => /wizard-eiscp/.test(l)).length, 0, 'the launcher is not added');
  await open(p);
  assert.equal(w.jQuery('#eiscp-wizard').length, 1, 'one window');
  win(p).data('kendoWindow').close();
  await until(() => win(p).length === 0);
  assert.equal(w.jQuery('.k-window').length, 0);
});

test('EISCP: Create project makes the receiver\'s tree on the virtual gateway, the address in every user data', async () => {
  const p = await importPage();
  await open(p);
  await create(p, ' 127.0.0.1 ');
  assert.deepEqual(p.alerts, []);
  const [eiscp] = top(p);
  assert.ok(eiscp, 'the EISCP group at the root');
  assert.deepEqual(p.outline([], { children: [eiscp] }).filter((l) => /^ {0,2}group/.test(l)),
    ['group EISCP', '  group General', '  group USB', '  group Tuner', '  group Navigator', '  group Preset', '  group Zone 2']);
  const kids = (name) => [...eiscp.children.find((g) => param(g, 'name') === name).children];
  const row = (n) => `${n.data.getType()} ${param(n, 'name')} ${JSON.parse(param(n, 'ghost/userdata')).type}`;
  assert.deepEqual(kids('General').map(row), ['switch OnOff OnOff', 'slider Volume Volume', 'switch Mute Mute', 'combo Sources Sources',
    'combo ListeningMode ListeningMode']);
  assert.deepEqual(kids('USB').map(row), ['scenario PlayPause USBPlayPause', 'scenario Previous USBPrevious', 'scenario Next USBNext',
    'scenario Repeat_Shuffle USBRepeatShuffle']);
  assert.deepEqual(kids('Navigator').map((n) => param(n, 'name')), ['Up', 'Down', 'Left', 'Right', 'Enter', 'Home', 'Back', 'Quick']);
  assert.deepEqual(kids('Preset').map(row), ['slider Preset Number PresetNumber', 'scenario Save PresetSave', 'scenario Load PresetLoad']);
  assert.deepEqual(kids('Zone 2').map((n) => param(n, 'name')), ['OnOff', 'Volume', 'Mute', 'Sources', 'Stop', 'PlayPause', 'TrackUp',
    'TrackDown', 'ChUp', 'ChDown', 'FF', 'Rew', 'RepeatShuffle']);
  assert.equal(JSON.parse(param(kids('Zone 2')[1], 'ghost/userdata')).type, 'Zone2VolumeVal');

  // ranges of the sliders and tuners
  const range = (n) => ['min', 'max', 'step', 'gui/decimals', 'gui/suffix'].map((k) => param(n, k));
  assert.deepEqual(range(kids('General')[1]).slice(0, 3), [0, 200, 1], 'Volume 0-200');
  assert.deepEqual(range(kids('Tuner')[0]), [87.5, 108, 0.05, 2, 'MHz'], 'Tuner FM');
  assert.deepEqual(range(kids('Tuner')[1]), [522, 1611, 9, 0, 'kHz'], 'Tuner AM');
  assert.deepEqual(range(kids('Preset')[0]).slice(0, 3), [1, 40, 1], 'Preset Number 1-40');
  const values = (n) => Array.from(param(n, 'values'), (v) => v.description);
  const sources = values(kids('General')[3]);
  assert.deepEqual([sources.length, sources[0], sources[17]], [18, 'CBL_SAT', 'HDMI7']);
  const modes = values(kids('General')[4]);
  assert.deepEqual([modes.length, modes[0]], [23, 'STEREO']);
  assert.equal(values(kids('Zone 2')[3]).length, 16);
  // the codes are the receiver's ISCP ones (SLI, LMD, SLZ)
  const codes = (n) => Array.from(param(n, 'values'), (v) => `${v.value}=${v.description}`).join(' ');
  assert.equal(codes(kids('General')[3]), '01=CBL_SAT 02=GAME 03=AUX 05=PC 10=BD_DVD 11=STRM_BOX 12=TV 22=PHONO 23=CD 24=FM 25=AM ' +
    '26=TUNER 29=USB_FRONT 2B=NET 2E=BLUETOOTH 55=HDMI5 56=HDMI6 57=HDMI7');
  assert.ok(codes(kids('General')[4]).startsWith('00=STEREO 01=DIRECT 02=SURROUND 03=FILM 04=THX'));
  assert.ok(codes(kids('General')[4]).endsWith('15=DTS_SURROUND_SENSATION 16=AUDYSSEY_DSX 1F=WHOLE_HOUSE'));
  assert.ok(codes(kids('Zone 2')[3]).endsWith('2E=BLUETOOTH 80=SOURCE'));

  // every component: the virtual gateway, no virtual feedback, the user data as JSON text
  const leaves = [];
  eiscp.walk((n) => { if (n.data.getType() !== 'group') leaves.push(n); });
  assert.equal(leaves.length, 5 + 4 + 2 + 8 + 3 + 13);
  for (const n of leaves) {
    assert.equal(p.w.Importer.nodeGateway(n).data.UId, 'zel-ghost', param(n, 'name'));
    assert.equal(param(n, 'ghost/virtual-feedback'), false);
    const ud = param(n, 'ghost/userdata');
    assert.equal(typeof ud, 'string');
    assert.deepEqual(Object.keys(JSON.parse(ud)), ['plugin', 'ip', 'port', 'type']);
    assert.deepEqual(JSON.parse(ud).ip + ' ' + JSON.parse(ud).port + ' ' + JSON.parse(ud).plugin, '127.0.0.1 60128 eiscp');
  }
  assert.equal(param(kids('General')[0], 'ghost/userdata'), '{"plugin":"eiscp","ip":"127.0.0.1","port":"60128","type":"OnOff"}');
  assert.equal(win(p).length, 1, 'the window stays open');
});

test('EISCP: a bad address is told and makes nothing', async () => {
  const p = await importPage();
  await open(p);
  const cases = [['', 'Enter the device IP'], ['   ', 'Enter the device IP'], ['10.0.0.1; rm', 'Not a valid address: "10.0.0.1; rm"'],
    ['<b>x</b>', 'Not a valid address: "<b>x</b>"']];
  for (const [ip, want] of cases) {
    const alerts = p.alerts.length;
    win(p).find('#eiscp-ip').val(ip);
    win(p).find('#eiscp-create').trigger('click');
    assert.deepEqual(p.alerts.slice(alerts), [`Pioneer/Onkyo EISCP error\n${want}`], JSON.stringify(ip));
  }
  assert.equal(top(p).length, 0, 'nothing made');
});

test('EISCP: Update project needs a selected group and rewrites only the EISCP user data below it', async () => {
  const p = await importPage();
  const w = p.w;
  await open(p);
  await create(p, '127.0.0.1');
  await create(p, '127.0.0.2');
  const [first, second] = top(p);
  const general = first.children[0];
  // user data of other plugins and text that is no JSON, in the same group
  const other = p.add('switch', { name: 'Other', 'ghost/userdata': '{"plugin":"venba","ip":"127.0.0.9","uid":"switchA"}' }, general);
  const loose = p.add('switch', { name: 'Loose', 'ghost/userdata': 'not json' }, general);
  const before = (n) => param(n, 'ghost/userdata');
  const keepOther = before(other), keepLoose = before(loose);
  const updateTo = (ip) => { win(p).find('#eiscp-newip').val(ip); win(p).find('#eiscp-update').trigger('click'); };

  w.application.deselectComponent();
  updateTo('127.0.0.5');
  assert.deepEqual(p.alerts, ['A group component must be selected!']);
  w.application.selectComponent(general.children[0]);
  updateTo('127.0.0.5');
  assert.deepEqual(p.alerts.slice(1), ['A group component must be selected!'], 'a component is not a group');

  w.application.selectComponent(first);
  updateTo('127.0.0.5');
  assert.deepEqual(p.alerts.slice(2), ['EISCP components updated: 35']);
  const ips = (g) => { const out = new Set(); g.walk((n) => { if (n.data.getType() !== 'group' && n.data.getParamVal('name') !== 'Other' && n.data.getParamVal('name') !== 'Loose') out.add(JSON.parse(param(n, 'ghost/userdata')).ip); }); return [...out]; };
  assert.deepEqual(ips(first), ['127.0.0.5']);
  assert.deepEqual(ips(second), ['127.0.0.2'], 'the other tree stays');
  assert.equal(param(general.children[0], 'ghost/userdata'), '{"plugin":"eiscp","ip":"127.0.0.5","port":"60128","type":"OnOff"}', 'type and port kept');
  assert.equal(before(other), keepOther, 'another plugin\'s user data stays');
  assert.equal(before(loose), keepLoose, 'text that is no JSON stays');

  const alerts = p.alerts.length;
  updateTo('');
  assert.deepEqual(p.alerts.slice(alerts), ['Pioneer/Onkyo EISCP error\nEnter the device IP']);
  assert.deepEqual(ips(first), ['127.0.0.5'], 'a bad address changes nothing');
});
