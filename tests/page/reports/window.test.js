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
