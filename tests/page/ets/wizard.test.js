'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { etsPage } = require('./helpers');
const { load, settle, until } = require('../harness');

const JSTREE = fs.readFileSync(path.resolve(__dirname, '..', '..', '..', 'node_modules', 'jstree', 'dist', 'jstree.min.js'), 'utf8');
const STORAGE = '/home/u/.config/com.halvec.manager/ZELManager/knx_wizard/rules.json';

const PROJECT = {
  name: 'Casa <b>bold</b>',
  ranges: [{ name: 'Luci <i>x</i>', start: 2048, end: 4095, items: [{ name: 'Cucina', start: 2048, end: 2303, addresses: [
    { n: 1, address: 2049, name: 'Luce cucina command', dpt: 'DPST-1-1' },
    { n: 2, address: 2050, name: 'Luce cucina feedback', dpt: 'DPST-1-1' },
    { n: 3, address: 2051, name: 'Presa', dpt: 'DPST-1-1' }] }] },
  { name: 'Scarti', start: 4096, end: 6143, items: [{ name: 'Vecchi', start: 4096, end: 4351, addresses: [
    { n: 9, address: 4097, name: 'Vecchia luce', dpt: 'DPST-1-1' }] }] }],
};

async function wizardPage(project = PROJECT) {
  const p = await etsPage();
  p.w.eval(JSTREE);
  const file = '/home/u/casa.knxproj';
  await p.archive(file, project);
  p.picks.push(file);
  p.open = async (options) => {
    const $root = p.w.jQuery('<div id="ets-wizard"></div>').appendTo(p.w.document.body);
    const wiz = p.w.EtsWizard.open($root[0], options);
    await until(() => $root.find('.ets-title').text() !== '');
    p.$root = $root;
    return wiz;
  };
  p.click = async (sel) => { p.$root.find(sel).first().trigger('click'); await settle(); await settle(); };
  p.title = () => p.$root.find('.ets-title').text();
  p.treeTexts = () => [...p.$root.find('.ets-tree .jstree-anchor')].map((a) => a.textContent);
  // The device grid (w2ui): its shown rows as cell texts, a tick in a row's select cell, a cell's editor.
  const rowsOf = () => [...p.$root.find('#grid_etsDevices_records tr.w2ui-record')];
  p.gridRows = () => rowsOf().map((tr) => [0, 1, 2, 3, 4].map((c) => tr.querySelector(`td[col="${c}"]`).textContent));
  p.tick = (row) => p.$root.find('#grid_etsDevices_frecords tr.w2ui-record td.w2ui-col-select > div')[row].click();
  p.edit = async (row, col) => {
    const cell = rowsOf()[row].querySelector(`td[col="${col}"] > div`);
    cell.click();
    cell.click();
    let input;
    await until(() => (input = p.$root.find('#grid_etsDevices_records .w2ui-editable .w2ui-input')[0]) && p.w.document.activeElement === input);
    return input;
  };
  // types a text into a cell's editor and leaves it
  p.type = async (row, col, text) => {
    const input = await p.edit(row, col);
    p.w.jQuery(input).val(text).trigger('input');
    const invalid = input.classList.contains('ets-invalid');
    input.blur();
    await settle();
    return invalid;
  };
  load(p.w, 'tools/ets/EtsWizard.js');
  return p;
}

test('the wizard reads the project, walks its steps and creates the groups; a second run reads the remembered file', async () => {
  const p = await wizardPage();
  const wiz = await p.open();
  assert.equal(p.title(), 'Select the ets project file to import');
  assert.equal(p.$root.find('.ets-count').text(), 'Step 1 of 7');
  assert.equal(p.$root.find('.ets-next').prop('disabled'), true, 'Next waits for a project');
  await p.click('.ets-load-project');
  await until(() => p.$root.find('.ets-project-name').length === 1);
  assert.deepEqual(p.asked[0], ['Select the ets project file to import', 'KNX projects (*.knxproj *.knxprojarchive)']);
  assert.equal(p.$root.find('.ets-project-id').text(), 'Project ID: P-0123');
  assert.equal(p.$root.find('.ets-project-name').text(), 'Project Name: Casa <b>bold</b>');
  assert.equal(p.$root.find('b').length, 0, 'names enter as text');
  assert.deepEqual([...p.$root.find('.ets-status-line')].map((l) => l.textContent).slice(0, 2), ['Reading project...', 'Project imported successfully!']);

  await p.click('.ets-next');
  assert.equal(p.title(), 'Rules');
  assert.equal(p.$root.find('.ets-rule-edit').length, 5);
  await p.click('.ets-next');
  assert.equal(p.title(), 'Complete import');
  assert.equal(p.$root.find('.ets-next').text(), 'Advanced mode');
  await until(() => p.treeTexts().length > 0);
  assert.deepEqual(p.treeTexts(), ['Luci <i>x</i>', 'Cucina', 'Scarti', 'Vecchi']);
  assert.equal(p.$root.find('.ets-tree i:not(.jstree-icon):not(.jstree-checkbox)').length, 0, 'range names enter as text');

  // advanced mode: the feedback words pair the kitchen light; a skipped group is left out
  await p.click('.ets-next');
  assert.equal(p.title(), 'Advanced rules');
  assert.equal(p.$root.find('.ets-list tbody tr').length, 1);
  await p.click('.ets-next');
  assert.equal(p.title(), 'Ignore groups rules');
  const $add = p.$root.find('.ets-add-field');
  $add.val('scarti');
  $add.trigger(p.w.jQuery.Event('keydown', { key: 'Enter' }));
  await settle();
  assert.equal(p.$root.find('.ets-list tbody tr').length, 1);
  await p.click('.ets-next');
  assert.equal(p.title(), 'Ignore components rules');
  await p.click('.ets-next');
  assert.equal(p.title(), 'Manage project');
  assert.equal(p.$root.find('.ets-next').text(), 'Create');
  await until(() => p.gridRows().length > 0);
  assert.deepEqual(p.gridRows().map((r) => r[0]), ['Luce cucina', 'Presa']);
  const before = p.gridRows()[1][1];
  assert.equal(await p.type(1, 1, '1/0/9x'), true, 'a text that is no address is marked while typing');
  assert.equal(p.gridRows()[1][1], before, 'and refused');
  assert.equal(await p.type(1, 1, '1/0/9'), false);
  assert.equal(p.gridRows()[1][1], '1/0/9');

  await p.click('.ets-next');
  await until(() => p.m.getComponentsByType('switch').length === 2);
  assert.deepEqual(p.tree(['knx/write-address', 'knx/feedback-address']), [
    'group Casa <b>bold</b>',
    '  group Luci <i>x</i>',
    '    group Cucina',
    '      switch Luce cucina write-address=1/0/1 feedback-address=1/0/2',
    '      switch Presa write-address=1/0/9',
  ]);
  const saved = JSON.parse(p.host.files.get(STORAGE));
  assert.equal(saved.version, '1.1');
  assert.deepEqual(saved.skip_groups, ['scarti']);
  assert.deepEqual(saved.feedback_text, [{ Text: 'feedback', Command: 'command' }]);
  assert.equal(p.m.Rules['ets-path'], '/home/u/casa.knxproj');
  assert.equal(JSON.stringify(p.m.Rules.ets.skip_groups), '["scarti"]');
  wiz.destroy();
  p.$root.remove();

  // again: the remembered file is read at once, the project rules are used, nothing is duplicated
  const again = await p.open();
  await until(() => p.$root.find('.ets-project-name').length === 1);
  const lines = [...p.$root.find('.ets-status-line')].map((l) => l.textContent);
  assert.ok(lines.includes('Project rules loaded!') && lines.includes('Recent imported project found!'), lines.join('|'));
  for (let i = 0; i < 6; i++) await p.click('.ets-next');
  assert.equal(p.title(), 'Manage project');
  await p.click('.ets-next');
  await until(() => again.project === null);
  assert.equal(p.host.opCalls('ETSProject_fileList').length, 2);
  await settle();
  assert.equal(p.tree([]).length, 5, 'no duplicates after the second run');
  assert.ok(!p.tree([]).some((l) => /Vecchi/.test(l)), 'the project rules skip the group again');
  again.destroy();
});

test('a rules window keeps each part\'s words under its own key', async () => {
  const p = await wizardPage();
  const wiz = await p.open();
  await p.click('.ets-load-project');
  await until(() => p.$root.find('.ets-project-name').length === 1);
  await p.click('.ets-next');
  p.$root.find('.ets-rule-edit[data-list="clima_thermostat_text"]').trigger('click');
  const $d = p.w.jQuery('.ets-rules-dialog');
  assert.equal($d.find('.ets-part-word').length, p.w.EtsProject.LISTS.find((l) => l.key === 'clima_thermostat_text').parts.length * 2);
  $d.find('.ets-part-word[data-key="HumiditySetpointFeedback"]').val('umidita').trigger('input');
  $d.find('.ets-part-word[data-key="CO2SetpointFeedback"]').val('co2 stato').trigger('input');
  const words = wiz.rules.clima_thermostat_text[0];
  assert.equal(words.HumiditySetpointFeedback, 'umidita');
  assert.equal(words.CO2SetpointFeedback, 'co2 stato');
  $d.dialog('close');
  assert.equal(p.w.jQuery('.ets-rules-dialog').length, 0);
  assert.equal(p.w.localStorage.getItem('knx_import_ignore_empty_groups'), 'disabled', 'a rules window turns the ignoring of empty groups off');
});

test('the type chosen in the manage step is kept for the next reading of the same project while the keep period lasts', async () => {
  const DAY = 86400000;
  const cases = [
    { name: 'read again the same day', later: DAY / 2, kept: true },
    { name: 'read again within a week', later: 6 * DAY, kept: true },
    { name: 'read again after the keep period', later: 8 * DAY, kept: false },
    { name: 'a broken state', later: 0, broken: true, kept: false },
  ];
  for (const c of cases) {
    const p = await wizardPage();
    let now = Date.UTC(2026, 11, 16);
    const walk = async () => {
      await until(() => p.$root.find('.ets-project-name').length === 1);
      for (let i = 0; i < 6; i++) await p.click('.ets-next');
      await until(() => p.gridRows().length > 0);
    };
    const wiz = await p.open({ now: () => now });
    await p.click('.ets-load-project');
    await walk();
    const list = await p.edit(1, 4);
    assert.equal(list.tagName, 'SELECT', c.name);
    p.w.jQuery(list).val('pulse').trigger('change');
    list.blur();
    await settle();
    assert.deepEqual(p.gridRows().map((r) => r[4]), ['Switch', 'Pulse'], c.name);
    await p.click('.ets-next');
    await until(() => wiz.project === null);
    assert.equal(p.m.getComponentsByType('pulse').length, 1, c.name);
    const key = p.w.EtsWizard.LAST_IMPORT_KEY + 'P-0123';
    assert.deepEqual(JSON.parse(p.w.sessionStorage.getItem(key)).choices, { 'P-0123-0_GA-3': 'pulse' }, c.name);
    if (c.broken) p.w.sessionStorage.setItem(key, '{"time": "x", "choices": 3');
    wiz.destroy();
    p.$root.remove();
    now += c.later;
    const again = await p.open({ now: () => now });
    await walk();
    assert.deepEqual(p.gridRows().map((r) => r[4]), ['Switch', c.kept ? 'Pulse' : 'Switch'], c.name);
    again.destroy();
  }
});

test('the device grid shows names as text; ticked rows take a type together, get cmd as fb and are created', async () => {
  const MARKED = { name: 'Casa', ranges: [{ name: 'Prese', start: 2048, end: 4095, items: [{ name: 'Sala', start: 2048, end: 2303, addresses: [
    { n: 1, address: 2049, name: 'Presa <b>uno</b>', dpt: 'DPST-1-1' },
    { n: 2, address: 2050, name: 'Presa "due" <img src=x>', dpt: 'DPST-1-1' },
    { n: 3, address: 2051, name: 'Valvola', dpt: 'DPST-1-1' }] }] }] };
  const p = await wizardPage(MARKED);
  const wiz = await p.open();
  await p.click('.ets-load-project');
  await until(() => p.$root.find('.ets-project-name').length === 1);
  for (let i = 0; i < 6; i++) await p.click('.ets-next');
  assert.equal(p.title(), 'Manage project');
  await until(() => p.gridRows().length === 3);
  assert.deepEqual(p.gridRows().map((r) => r[0]), ['Presa <b>uno</b>', 'Presa "due" <img src=x>', 'Valvola']);
  assert.equal(p.$root.find('.ets-grid b, .ets-grid img').length, 0, 'names enter as text');
  const headers = [...p.$root.find('.w2ui-grid-columns td.w2ui-head > div.w2ui-col-group, .w2ui-grid-columns td.w2ui-head > div.w2ui-col-header')].map((h) => h.textContent.trim()).filter(Boolean);
  assert.deepEqual(headers, ['Description', 'KNX Addr', 'Function', 'Component', 'cmd', 'fb']);
  p.tick(0);
  p.tick(1);
  p.$root.find('.ets-type-all').val('pulse').trigger('change');
  assert.deepEqual(p.gridRows().map((r) => r[4]), ['Pulse', 'Pulse', 'Switch']);
  assert.deepEqual(p.gridRows().map((r) => [r[1], r[2]]), [['1/0/1', ''], ['1/0/2', ''], ['1/0/3', '']]);
  await p.click('.ets-copy-fb');
  assert.deepEqual(p.gridRows().map((r) => [r[1], r[2]]), [['1/0/1', '1/0/1'], ['1/0/2', '1/0/2'], ['1/0/3', '']]);
  await p.click('.ets-select-rows');
  assert.equal(wiz.selectedRows().length, 3, 'Select all ticks every row');
  p.tick(2);
  assert.deepEqual(Array.from(wiz.selectedRows(), (d) => d.description), ['Presa <b>uno</b>', 'Presa "due" <img src=x>']);
  await p.click('.ets-create-selected');
  await until(() => p.m.getComponentsByType('pulse').length === 2);
  assert.deepEqual(Array.from(p.m.getComponentsByType('pulse'), (n) => [n.data.getParamVal('name'), n.data.getParamVal('knx/feedback-address')]),
    [['Presa <b>uno</b>', '1/0/1'], ['Presa "due" <img src=x>', '1/0/2']]);
  wiz.destroy();
  assert.equal(p.w.w2ui.etsDevices, undefined, 'the grid goes with the wizard');
});
