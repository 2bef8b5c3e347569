'use strict';
// The library's wizard launchers and the ordinary types whose drag starts an importer: each loads its
// importer script and adds nothing itself; a script the page does not hold is told by name and path.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { importPage } = require('./helpers');
const { DIST, assetXHR, settle, until } = require('../harness');

const LAUNCHERS = [
  ['wizard-aernovatu01-tu02', 'Aernova Thermostat Mod. TU', 'parsers/aernova/TU01TU02.js'],
  ['wizard-eurothermsmartconfort', 'Eurotherm Smartcomfort', 'parsers/eurotherm/smartcomfort.js'],
  ['wizard-coolmasternet', 'CoolMasterNet', 'parsers/coolmasternet/coolmasternet.js'],
  ['wizard-coolmasternet.1', 'CoolMasterNet', 'parsers/coolmasternet/coolmasternet.js'],
  ['wizard-clivet', 'Clivet Elfo Control 2', 'parsers/clivet/clivet-elfo-control2.js'],
  ['wizard-aidoopro', 'Airzone Aidoo Pro', 'parsers/aidoopro/aidoopro.js'],
  ['wizard-denon', 'Denon AVR', 'parsers/denon/denon.js'],
  ['wizard-tecnoalarm', 'Tecnoalarm', 'parsers/tecnoalarm/tecnoalarm.js'],
  ['wizard-elmo', 'EL.MO. Intrusion Detection', 'parsers/elmo/elmo.js'],
  ['wizard-syncmaster', 'Samsung Sync Master', 'parsers/samsung/mdc_sync_master.js'],
  ['wizard-corvane-nubra', 'Corvane Multiroom Nubra CA20/21', 'parsers/corvanegroup/corvanegroup.js'],
  ['wizard-corvane-nubrafree', 'Corvane Multiroom Nubra FreeNET', 'parsers/corvanegroup/corvanegroupnubrafree.js'],
  ['wizard-corvane-tkr340', 'Corvane EVAC - TKR340', 'parsers/corvanegroup/corvane_tkr340.js'],
  ['wizard-avs', 'AVS', 'parsers/avs/avs.js'],
  ['wizard-ksenia', 'Ksenia', 'parsers/ksenia/ksenia.js'],
  ['wizard-tvlg', 'TV LG', 'parsers/tvlg/tvlg.js'],
  ['wizard-eiscp', 'Pioneer/Onkyo EISCP', 'components/wizard-eiscp/eiscp.js'],
  ['wizard-hue', 'Philips Hue Lighting', 'tools/setuphue.js'],
].map(([type, label, script]) => ({ type, label, script }));

// Ordinary types: their importer when the page holds it, else the type as it was added before.
const ORDINARY = [
  ['tvsony', 'TV SONY', 'parsers/tvsony/tvsony.js'],
  ['tvapple', 'TV Apple', 'parsers/tvapple/tvapple.js'],
  ['tvsamsung', 'TV Samsung', 'parsers/tvsamsung/tvsamsung.js'],
  ['rako-room', 'Rako', 'parsers/rako-room/rako-room.js'],
  ['satelIntegra', 'Satel Integra', 'parsers/satel/satel.js'],
  ['venba_device', 'Venba device', 'parsers/venba/venba.js'],
].map(([type, label, script]) => ({ type, label, script }));

const present = (script) => fs.existsSync(path.join(DIST, script));

function recordFetches(w) {
  const urls = [];
  const ajax = w.jQuery.ajax;
  w.jQuery.ajax = function (o) { urls.push(String(o && o.url)); return ajax.apply(this, arguments); };
  return urls;
}

// Closes whatever window an importer opened, so the next row starts on a clean page.
function closeImporterWindows(w) {
  w.jQuery('.importer-cancel').trigger('click');
  w.jQuery('.ui-dialog-content').each(function () { try { w.jQuery(this).dialog('destroy').remove(); } catch (e) { /* not a dialog */ } });
  w.jQuery('.k-window-content').each(function () { const k = w.jQuery(this).data('kendoWindow'); if (k) k.destroy(); });
}

test('every launcher loads its importer, adds nothing and names a missing script', async () => {
  const p = await importPage();
  const w = p.w;
  const catalogue = JSON.parse(fs.readFileSync(path.join(DIST, 'declarations', 'catalogue.json'), 'utf8'));
  const offered = new Map(catalogue.flatMap((f) => f.entries.map((e) => [e.type, e.label])));
  const urls = recordFetches(w);
  for (const c of LAUNCHERS) {
    assert.ok(p.list.includes(c.type), `${c.type} is an embedded type`);
    if (c.type !== 'wizard-coolmasternet.1') assert.equal(offered.get(c.type), c.label, `${c.type}: library label`);
    const before = p.outline();
    const alerts = p.alerts.length;
    urls.length = 0;
    assert.equal(w.View.addLibraryComponent(c.type, undefined, null), undefined, c.type);
    assert.deepEqual(p.outline(), before, `${c.type}: the launcher itself is not added`);
    assert.deepEqual(urls.filter((u) => !/\/(define|init|dragged)\.js$/.test(u)).slice(0, 1), ['./' + c.script], `${c.type}: its script`);
    if (present(c.script)) {
      await settle();
      assert.ok(!p.alerts.slice(alerts).some((a) => a.includes('not available')), `${c.type}: runs`);
      closeImporterWindows(w);
    } else {
      await until(() => p.alerts.length > alerts);
      assert.deepEqual(p.alerts.slice(alerts), [`${c.label} error\nThe importer is not available: ${c.script}`], c.type);
    }
  }
  assert.ok(!p.logs.error.some((l) => l.includes('Can not add the component')), 'no launcher counts as a failed addition');
});

test('the unoffered type folders: the lock importer gets no hook, the second CoolMasterNet folder is not in the library', async () => {
  const p = await importPage();
  const w = p.w;
  const catalogue = JSON.parse(fs.readFileSync(path.join(DIST, 'declarations', 'catalogue.json'), 'utf8'));
  const offered = new Set(catalogue.flatMap((f) => f.entries.map((e) => e.type)));
  for (const type of ['wizard-smartintego', 'wizard-coolmasternet.1']) {
    assert.ok(p.list.includes(type), type);
    assert.ok(!offered.has(type), `${type} is not offered`);
  }
  assert.equal(w.componentTypes.dragged('wizard-smartintego'), undefined);
});

test('ordinary types start their importer when the page holds it, else come as before', async () => {
  const p = await importPage();
  const w = p.w;
  for (const c of ORDINARY) {
    const before = p.tree().length;
    const alerts = p.alerts.length;
    const node = w.View.addLibraryComponent(c.type, undefined, null);
    if (present(c.script)) {
      assert.equal(node, undefined, `${c.type}: its importer builds instead`);
      await settle();
      closeImporterWindows(w);
    } else {
      assert.equal(node.data.getType(), c.type, `${c.type}: added as before`);
      assert.equal(p.tree()[before].trim(), `group ${c.label}`, `${c.type}: its group with the Subcomponents`);
      assert.equal(p.alerts.length, alerts, `${c.type}: nothing to tell`);
    }
  }
});

test('an importer that throws while it starts is told with the launcher\'s name', async () => {
  const broken = { 'parsers/broken/broken.js': 'throw new Error("no <bus> here");', 'parsers/empty/empty.js': '' };
  const p = await importPage({ page: { before: (w) => { w.XMLHttpRequest = assetXHR(w.XMLHttpRequest, broken); } } });
  const w = p.w;
  const cases = [
    { name: 'throws', run: () => w.WizardLauncher.run('parsers/broken/broken.js', 'Broken'), want: 'Broken error\nno <bus> here' },
    { name: 'empty file', run: () => w.WizardLauncher.run('parsers/empty/empty.js', 'Empty'), want: 'Empty error\nThe importer is not available: parsers/empty/empty.js' },
    { name: 'ordinary type, throwing importer', run: () => w.WizardLauncher.runOr('parsers/broken/broken.js', 'Broken', () => 'built'), want: 'Broken error\nno <bus> here', answer: undefined },
    { name: 'ordinary type, missing importer', run: () => w.WizardLauncher.runOr('parsers/none/none.js', 'None', () => 'built'), want: null, answer: 'built' },
  ];
  for (const c of cases) {
    const alerts = p.alerts.length;
    const answer = c.run();
    if ('answer' in c) assert.equal(answer, c.answer, c.name);
    if (c.want === null) { await settle(); assert.equal(p.alerts.length, alerts, c.name); continue; }
    await until(() => p.alerts.length > alerts);
    assert.deepEqual(p.alerts.slice(alerts), [c.want], c.name);
  }
});
