'use strict';
// The Tecnoalarm importer on the real model: ranges chosen in the dialog, blocks of ten, the extras
// a central's version reaches (never twice), the gateway found again by its central's address.
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage: plainPage } = require('./helpers');
const { kendoScript } = require('../widgets');
const { load } = require('../harness');

// The drop-down and the number boxes are Kendo widgets.
async function importPage() {
  const p = await plainPage();
  load(p.w, await kendoScript());
  return p;
}

const KEYS = ['ghost/userdata', 'ghost/virtual-feedback'];

async function open(p) {
  const $d = p.open('parsers/tecnoalarm/tecnoalarm.js');
  assert.equal($d.length, 1, 'the dialog is open');
  return $d;
}

// The dialog's inputs by their labels.
function field(p, label) {
  const row = [...p.dialog()[0].querySelectorAll('.form-row')].find((r) => r.querySelector('.form-label').textContent === label);
  assert.ok(row, label);
  return row;
}

function setText(p, label, value) {
  const $in = p.w.jQuery(field(p, label)).find('input');
  $in.val(value).trigger('change');
}

function setRange(p, label, from, to) {
  const row = field(p, label);
  const w = p.w;
  for (const [cls, v] of [['.importer-range-from', from], ['.importer-range-to', to]]) {
    const box = w.jQuery(row).find(`input${cls}[data-role="numerictextbox"]`).data('kendoNumericTextBox');
    box.value(v);
    box.trigger('change');
  }
}

function chooseType(p, value) {
  const list = p.w.jQuery(field(p, 'Tipo centrale')).find('select').data('kendoDropDownList');
  list.value(value);
  list.trigger('change');
}

async function create(p) {
  p.ok();
  await p.finished();
  return p.tree(KEYS);
}

const names = (lines) => lines.map((l) => l.trim().replace(/ ghost\/.*$| userdata=.*$| virtual-feedback=.*$/, ''));

test('ranges: 3 - 12 in blocks "3 - 10" and 11 - 12; 0 - 0 leaves the group out; the type sets every range', async () => {
  const p = await importPage();
  await open(p);
  chooseType(p, '45');
  // the type's counters are the ranges' bounds
  const programs = p.w.jQuery(field(p, 'Programs')).find('input.importer-range-to[data-role="numerictextbox"]').data('kendoNumericTextBox');
  assert.deepEqual([programs.value(), programs.max()], [16, 16]);
  setRange(p, 'Programs', 3, 12);
  setRange(p, 'Extended zones', 0, 0);
  for (const [label] of [['Remotes'], ['Time programmers'], ['Keypads'], ['Key points'], ['Output expansions'], ['Input modules'], ['Sirens on bus']]) setRange(p, label, 1, 1);
  setText(p, 'IP', ' 10.0.0.7 ');
  setText(p, 'Port', '10001');
  setText(p, 'Supervisor pin', ' 12 34 ');
  const tree = await create(p);
  const lines = names(tree);
  assert.equal(lines[0], 'group Tecno Alarm');
  assert.deepEqual(lines.filter((l) => /^group Programs/.test(l)), [
    'group Programs', 'group Programs 3 - 10', ...[3, 4, 5, 6, 7, 8, 9, 10].map((n) => `group Programs ${n}`),
    'group Programs 11 - 12', 'group Programs 11', 'group Programs 12',
    // the commands' Programs
    'group Programs', 'group Programs 3 - 10', ...[3, 4, 5, 6, 7, 8, 9, 10].map((n) => `group Programs ${n}`),
    'group Programs 11 - 12', 'group Programs 11', 'group Programs 12']);
  assert.ok(!lines.some((l) => /^group Zones/.test(l)), 'no zone groups for 0 - 0');
  // the item's number in each component's user data; the block and item groups name their entity
  const armed = tree.find((l) => l.includes('info-color Armed 11'));
  assert.match(armed, /userdata=\{"entity":"programma","attribute":"armed","number":11\}/);
  assert.match(armed, /virtual-feedback=false/);
  const gw = p.m.getGatewaysByProtocol('tecnoalarm')[0];
  const central = JSON.parse(gw.data.getParamVal('tecnoalarm/default')).centrale;
  assert.deepEqual(central, { tipo: 'TP16-256', version: '', ip: '10.0.0.7', port: '10001', 'supervisor-pin': ' 12 34 ', passphrase: '' }, 'the PIN as typed');
  assert.ok(!p.logs.log.concat(p.logs.warn, p.logs.error).some((l) => l.includes('12 34')), 'the PIN is never logged');
  const cfg = p.m.getComponentsRoot().children.find((n) => n.data.getParamVal('name') === 'Tecno Alarm').children[0];
  assert.equal(JSON.parse(cfg.children[2].data.getParamVal('ghost/default')).centrale.ip, '10.0.0.7', 'the central in the configuration');
  assert.equal(p.dialog().length, 0, 'the dialog is gone');
});

test('central versions: zone states from 1.9.00, program scenarios from 2.1.06, for types 35 and 45 only, never twice', async () => {
  const cases = [
    { type: '45', version: '1.8.99', zone: false, arm: false },
    { type: '45', version: '1.9.00', zone: true, arm: false },
    { type: '45', version: '2.1.06', zone: true, arm: true },
    { type: '35', version: '10.0.0', zone: true, arm: true },
    { type: '35', version: '1.10.0', zone: true, arm: false },
  ];
  const p = await importPage();
  for (const c of cases) {
    const before = p.tree().length;
    await open(p);
    chooseType(p, c.type);
    for (const label of ['Extended zones', 'Programs', 'Remotes', 'Time programmers', 'Keypads', 'Key points', 'Output expansions', 'Input modules', 'Sirens on bus']) setRange(p, label, 1, 1);
    setText(p, 'Versione centrale', c.version);
    const lines = names((await create(p)).slice(before));
    const zone = lines.filter((l) => /^info-(color|text) (Alimentazione|Pre Allarme|Allarme|Allarme 24h) 1$/.test(l));
    assert.equal(zone.length, c.zone ? 8 : 0, `${c.type} ${c.version}: zone states`);
    const arm = lines.filter((l) => /^scenario ARM (TECNICO|SPECIFIC) 1$/.test(l));
    assert.equal(arm.length, c.arm ? 2 : 0, `${c.type} ${c.version}: program scenarios`);
    assert.equal(lines.filter((l) => l === 'info-color Allarme 1').length, c.zone ? 1 : 0, 'once');
  }
});

test('a second run on the same central reuses its gateway; another address makes a new one', async () => {
  const p = await importPage();
  for (const ip of ['10.0.0.7', '10.0.0.7', '10.0.0.8']) {
    await open(p);
    for (const label of ['Extended zones', 'Programs', 'Remotes', 'Time programmers', 'Keypads', 'Key points', 'Output expansions', 'Input modules', 'Sirens on bus']) setRange(p, label, 0, 0);
    setText(p, 'IP', ip);
    await create(p);
  }
  const gws = p.m.getGatewaysByProtocol('tecnoalarm');
  assert.deepEqual(JSON.parse(JSON.stringify(gws.map((g) => [g.data.getName(), JSON.parse(g.data.getParamVal('tecnoalarm/default')).centrale.ip]))),
    [['Tecno Alarm', '10.0.0.7'], ['Tecno Alarm', '10.0.0.8']]);
  assert.equal(p.tree().filter((l) => l === 'group Tecno Alarm').length, 3, 'each run adds its tree');
});

test('moving From past To drags To along, and the other way round; cancel removes the dialog', async () => {
  const p = await importPage();
  await open(p);
  chooseType(p, '45');
  const row = field(p, 'Extended zones');
  const box = (cls) => p.w.jQuery(row).find(`input${cls}[data-role="numerictextbox"]`).data('kendoNumericTextBox');
  const cases = [
    { set: ['.importer-range-to', 5], want: [1, 5] },
    { set: ['.importer-range-from', 9], want: [9, 9] },
    { set: ['.importer-range-to', 2], want: [2, 2] },
  ];
  for (const c of cases) {
    const b = box(c.set[0]);
    b.value(c.set[1]);
    b.trigger('change');
    assert.deepEqual([box('.importer-range-from').value(), box('.importer-range-to').value()], c.want, JSON.stringify(c.set));
  }
  assert.equal(box('.importer-range-to').max(), 64, 'bounded by the central\'s counter');
  assert.equal(p.w.jQuery(field(p, 'Passphrase')).find('input').attr('type'), 'password');
  assert.equal(p.w.jQuery(field(p, 'Supervisor pin')).find('input').attr('type'), 'password');
  p.w.jQuery('.importer-cancel').trigger('click');
  assert.equal(p.dialog().length, 0);
  assert.equal(p.tree().length, 0);
});
