'use strict';
// The report template window when the server connection comes while it is open: the templates are
// listed again, and the component's template is opened unless the grid was edited meanwhile.
const test = require('node:test');
const assert = require('node:assert/strict');
const { page, component } = require('./helpers');

async function withConnection(edit) {
  const state = { up: false, reads: [], handler: undefined };
  const { w, win } = page({
    templates: {
      isConnected: () => state.up,
      list: async () => ({ Energy: ['monthly'] }),
      read: async (file) => {
        state.reads.push(file);
        const wb = new w.ExcelJS.Workbook();
        wb.addWorksheet('Report').getCell('A1').value = 'from the server';
        return Buffer.from(await wb.xlsx.writeBuffer()).toString('base64');
      },
    },
    subscribe: (topic, fn) => { state.handler = fn; },
  });
  await win.show({ node: component });
  assert.match(w.jQuery('#reportTemplate .rt-notice').text(), /Not connected to the server/);
  if (edit) edit(win);
  state.up = true;
  state.handler({}, true);
  // the listing, then the read when there is one; each step runs in its own turns
  for (let i = 0; i < 200 && !(win.state.list && !win.state.busy); i++) await new Promise((r) => setTimeout(r, 10));
  return { w, win, state, a1: win.grid.sheet.data.getCell(0, 0).text };
}

test('a connection opens the component\'s template over the untouched new workbook', async () => {
  const r = await withConnection();
  assert.deepEqual(r.state.reads, ['logic/plugins/Report/templates/Energy_monthly.xlsx']);
  assert.equal(r.a1, 'from the server');
  assert.equal(r.win.state.dirty, false);
  assert.equal(r.w.jQuery('#reportTemplate .rt-notice').css('display'), 'none');
});

test('a connection leaves a new workbook typed into while offline as it is', async () => {
  const r = await withConnection((win) => {
    win.selected(0, 0);
    win.writeCell('%date%');
    win.selected(1, 0);
    win.writeCell('typed offline');
  });
  assert.deepEqual(r.state.reads, []);
  assert.equal(r.win.grid.sheet.data.getCell(1, 0).text, 'typed offline');
  assert.equal(r.win.state.dirty, true);
  assert.deepEqual(Object.keys(r.win.state.list), ['Energy'], 'the templates are listed');
});

// While a step runs (here a test report waiting for the plugin), another template cannot be chosen: its
// opening would be dropped and the grid left under the other template's name, to be saved over it.
test('no other template is chosen while a step runs', async () => {
  const reads = [];
  let answer;
  const { w, win } = page({
    templates: {
      isConnected: () => true,
      list: async () => ({ Energy: ['daily', 'monthly'] }),
      read: async (file) => {
        reads.push(file);
        const wb = new w.ExcelJS.Workbook();
        wb.addWorksheet('Report').getCell('A1').value = file;
        return Buffer.from(await wb.xlsx.writeBuffer()).toString('base64');
      },
      generate: () => new Promise((resolve) => { answer = resolve; }),
    },
    desk: () => ({ saveToDownloads: (name) => `/downloads/${name}` }),
  });
  const $ = w.jQuery;
  await win.show({ node: component });
  for (let i = 0; i < 200 && !(reads.length === 1 && !win.state.busy); i++) await new Promise((r) => setTimeout(r, 10));
  assert.equal(win.grid.cell(0, 0, 0).text, 'logic/plugins/Report/templates/Energy_monthly.xlsx');
  const testing = win.test();
  assert.equal(win.state.busy, true);
  assert.deepEqual($('#reportTemplate .rt-interval:disabled, #reportTemplate .rt-name:disabled').length, 4, 'the intervals and the name wait');
  win.choose('Energy', 'daily');
  $('#reportTemplate .rt-name').val('Other').trigger('change');
  assert.deepEqual([win.state.name, win.state.interval, $('#reportTemplate .rt-name').val()], ['Energy', 'monthly', 'Energy']);
  for (let i = 0; i < 200 && !answer; i++) await new Promise((r) => setTimeout(r, 10));
  answer('UEsDBA==');
  await testing;
  assert.equal(win.state.busy, false);
  assert.deepEqual(reads, ['logic/plugins/Report/templates/Energy_monthly.xlsx']);
  assert.equal(win.state.path, 'logic/plugins/Report/templates/Energy_monthly.xlsx');
  win.choose('Energy', 'daily');
  for (let i = 0; i < 200 && !(reads.length === 2 && !win.state.busy); i++) await new Promise((r) => setTimeout(r, 10));
  assert.equal(win.grid.cell(0, 0, 0).text, 'logic/plugins/Report/templates/Energy_daily.xlsx', 'chosen once the step is done');
});
