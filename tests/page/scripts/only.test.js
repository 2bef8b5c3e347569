'use strict';
// The ONLY project wizard in the booted page: the CSV read by its real reader, components made on
// the ONLY gateway under floor and room groups, and a second run updating them by their device key.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { importPage } = require('../importers/helpers');
const { load, settle, until, DIST } = require('../harness');
const { kendoScript } = require('../widgets');

const TABLE = JSON.parse(fs.readFileSync(path.join(DIST, 'declarations/only/fields.json'), 'utf8')).mit;

// Columns 1 address, 3 channel, 5 custom name, 7 floor, 9 room.
const row = (sep, address, channel, name, floor, room) => ['x', address, 'm', channel, 'c', name, 'f', floor, 'r', room].join(sep);
const CSV = (sep) => [
  row(sep, '43.00.01', 'Output 1', 'Ceiling', 'Ground', 'Kitchen'),
  row(sep, '43.00.01', 'Output 2', 'Table', '', ''),
  row(sep, '99.00.01', 'Output 1', 'Unknown kind', 'Ground', 'Kitchen'),
  row(sep, '44.00.02', 'Output 1', 'Blind', 'Ground', 'Kitchen'),
  row(sep, '60.00.03', 'Input 2', 'Door', 'First', ''),
].join('\r\n');

async function wizard(files = {}) {
  const p = await importPage();
  for (const [f, text] of Object.entries(files)) p.file(f, text);
  load(p.w, 'tools/ONLY/ONLYSetup.js');
  const el = p.w.document.createElement('div');
  p.w.document.body.appendChild(el);
  const wiz = p.w.ONLYSetup.mount(el);
  const pick = async (file) => { p.picks.push(file); el.querySelector('.only-import').click(); await settle(); await settle(); };
  const onlyKeys = ['only/channel-id', 'only/device-id', 'only/mit-id'];
  const outline = p.tree;
  return Object.assign(p, { el, wiz, pick, tree: () => outline(onlyKeys) });
}

const EXPECTED = [
  'group ONLY Components',
  '  group Ground',
  '    group Kitchen',
  '      group 43.00.01 2OUT Ceiling',
  '        switch Ceiling channel-id=0 device-id=430001 mit-id=0x43',
  '        switch Table channel-id=1 device-id=430001 mit-id=0x43',
  '      group 44.00.02 1SHU Blind',
  '        shutter Blind channel-id=0 device-id=440002 mit-id=0x44',
  // "Input 1" comes before the file's "Input 2" row, so it has no floor yet
  '  group Undefined',
  '    group Undefined',
  '      group 60.00.03 22BIN',
  '        info-color Input 1 channel-id=0 device-id=600003 mit-id=0x60',
  '  group First',
  '    group Undefined',
  '      group 60.00.03 22BIN Door',
  '        info-color Door channel-id=1 device-id=600003 mit-id=0x60',
  '        info-color Input 3 channel-id=2 device-id=600003 mit-id=0x60',
];

for (const sep of [';', ',']) {
  test(`a file separated by "${sep}": one component per channel, grouped by floor and room, unknown kinds skipped`, async () => {
    const p = await wizard({ '/home/u/only.csv': CSV(sep) });
    assert.equal(p.m.getGatewaysByProtocol('only').length, 1, 'opening the window adds the ONLY gateway');
    assert.equal(p.m.getGatewaysByProtocol('only')[0].data.getParamVal('only/address_serial'), '/dev/ttyRS485-B');
    await p.pick('/home/u/only.csv');
    assert.deepEqual(p.asked.at(-1), ['Select  CSV project file', '*.csv']);
    assert.equal(p.el.querySelector('.only-status-import').textContent, '3 devices, 25 channels');
    p.el.querySelector('.only-create').click();
    const lines = p.tree();
    assert.deepEqual(lines.slice(0, EXPECTED.length), EXPECTED);
    // the 22 inputs of the binary module, "Input 2" named from the file
    assert.equal(lines.filter((l) => l.includes('info-color')).length, 22);
    assert.ok(p.logs.log.some((l) => l.includes('no handling for the module of 99.00.01')));
    const sw = p.m.getComponentsRoot().children.at(-1).children[0].children[0].children[0].children[0];
    assert.equal(sw.data.getParamVal('gateway'), p.m.getGatewaysByProtocol('only')[0]);
  });
}

test('importing the same file twice and creating again updates the components found by key', async () => {
  const p = await wizard({ '/home/u/only.csv': CSV(';') });
  await p.pick('/home/u/only.csv');
  p.el.querySelector('.only-create').click();
  const first = p.tree();
  const renamed = CSV(';').replace('Ceiling', 'Ceiling lamp').replace('Ground;r;Kitchen', 'Ground;r;Hall');
  p.file('/home/u/only2.csv', renamed);
  await p.pick('/home/u/only2.csv');
  p.el.querySelector('.only-create').click();
  assert.match(p.el.querySelector('.only-status-create').textContent, /^Created: 0, updated: 25$/);
  const second = p.tree();
  assert.equal(second.length, first.length + 2, 'only the new room and device groups are new');
  assert.ok(second.includes('    group Hall'));
  assert.ok(second.includes('        switch Ceiling lamp channel-id=0 device-id=430001 mit-id=0x43'));
  assert.equal(second.filter((l) => l.includes('device-id=430001')).length, 2);
});

test('a file with no more than two fields on a line says "File seems wrong" and creates nothing', async () => {
  const p = await wizard({ '/home/u/bad.csv': 'a,b\nc,d\n' });
  await p.pick('/home/u/bad.csv');
  assert.deepEqual(p.alerts, ['File seems wrong']);
  assert.equal(p.el.querySelector('.only-create').disabled, true);
  assert.deepEqual(p.tree(), []);
});

test('the module table holds the 28 kinds with their own handling', async () => {
  const p = await wizard();
  assert.deepEqual(TABLE.map((m) => m.id).sort(), Object.keys(p.w.ONLYSetup.KINDS).sort());
});

test('the menu\'s window hides on close: opened again it shows the same rows; after a new project it starts clean', async () => {
  const p = await importPage();
  const { w } = p;
  await until(() => w.mainmenu, 20000);
  load(w, await kendoScript());
  p.file('/home/u/only.csv', CSV(';'));
  // the page's engine runs the scripts of loaded content; jsdom here runs only those handed to it
  const open = async () => {
    const win = w.mainmenu.openTool('import_only');
    await until(() => w.document.getElementById('only-setup-body'), 20000);
    w.jQuery('#setuponly script').each(function () {
      if (this.zmRan) return;
      this.zmRan = true;
      if (this.getAttribute('src')) load(w, this.getAttribute('src').replace(/^\.\//, ''));
      else w.eval(this.textContent);
    });
    assert.equal(w.jQuery('#only-setup-body .only-import').length, 1);
    return win;
  };
  const body = () => w.document.getElementById('only-setup-body');
  const state = () => [body().querySelector('.only-status-import').textContent, body().querySelector('.only-create').disabled];
  const first = await open();
  assert.equal(first.options.width, 600);
  assert.equal(first.options.modal, false);
  p.picks.push('/home/u/only.csv');
  body().querySelector('.only-import').click();
  await until(() => state()[0] !== '', 5000);
  assert.deepEqual(state(), ['3 devices, 25 channels', false]);
  const el = body();
  first.close();
  assert.equal(w.jQuery('#setuponly').is(':visible'), false, 'closed, it hides');
  const again = await open();
  assert.equal(again, first, 'the same window');
  assert.equal(body(), el, 'the same content');
  assert.equal(w.document.querySelectorAll('#setuponly').length, 1);
  assert.deepEqual(state(), ['3 devices, 25 channels', false], 'the rows read before');
  body().querySelector('.only-create').click();
  assert.match(body().querySelector('.only-status-create').textContent, /^Created: 25/);
  // a new project: the rows and statuses go, and opening adds the ONLY gateway again
  again.close();
  w.application.newProject();
  assert.equal(p.m.getGatewaysByProtocol('only').length, 0);
  await open();
  assert.deepEqual(state(), ['', true]);
  assert.equal(body().querySelector('.only-status-create').textContent, '');
  assert.equal(p.m.getGatewaysByProtocol('only').length, 1);
  // another tool on its own holder is still built anew
  assert.ok(w.mainmenu.openTool('import_modbus_from_csv'));
});
