'use strict';
// The Calendars dialog on the boot page with the real date picker: built on the first opening only,
// its range and layout, the dates given shown as picked, and the dates picked handed back on close.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('../bootpage');
const { DIST, until } = require('../harness');

const BODY = /<body>([\s\S]*)<\/body>/.exec(fs.readFileSync(path.join(DIST, 'index.html'), 'utf8'))[1]
  .replace(/<script[\s\S]*?<\/script>/g, '');
const HTML = `<!DOCTYPE html><html><head></head><body>${BODY}</body></html>`;
const two = (n) => String(n).padStart(2, '0');
const text = (d) => `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()}`;

async function page() {
  const p = startPage({ html: HTML });
  const w = p.window;
  await until(() => w.jQuery('#calendar-dialog').dialog('instance'), 20000);
  const $ = w.jQuery;
  const win = w.presenter.getWindow('calendar-dialog');
  return { ...p, w, $, win, $d: $('#calendar-dialog') };
}

test('the picker is built at the first opening, with twelve months from today to the end of the tenth year on', async () => {
  const p = await page();
  assert.equal(p.$d.find('.hasDatepicker').length, 0, 'nothing is built at start');
  const answer = p.win.show(undefined, { dates: [] });
  assert.equal(p.$d.dialog('isOpen'), true);
  assert.equal(p.$d.dialog('option', 'resizable'), false);
  assert.equal(p.$d.dialog('option', 'modal'), true);
  assert.equal(p.$d.dialog('option', 'title'), 'Calendars');
  const $picker = p.$d.find('.hasDatepicker');
  assert.equal($picker.length, 1);
  assert.equal(p.$d.find('.ui-datepicker-group').length, 12);
  assert.equal(p.$d.find('.ui-datepicker-row-break').length, 3, 'three rows of four months');
  const now = new Date();
  const min = $picker.datepicker('option', 'minDate');
  const max = $picker.datepicker('option', 'maxDate');
  assert.equal(text(min), text(now));
  assert.equal(text(max), `31/12/${now.getFullYear() + 10}`);
  assert.equal($picker.datepicker('option', 'stepMonths'), 12);
  assert.equal($picker.datepicker('option', 'dateFormat'), 'dd/mm/yy');
  p.$d.dialog('close');
  assert.deepEqual([...await answer], []);
  // a second opening keeps the one picker
  p.win.show(undefined, { dates: [] });
  assert.equal(p.$d.find('.hasDatepicker').length, 1);
});

test('the dates given show as picked; clicks pick and unpick; closing hands the picked dates back', async () => {
  const p = await page();
  // days inside the twelve months shown from today
  const day = (n) => { const d = new Date(); d.setHours(12, 0, 0, 0); d.setDate(d.getDate() + n); return d; };
  const [a, b, c2] = [day(20), day(75), day(130)];
  const cases = [
    { name: 'two dates', given: [text(a), text(b)], shown: [text(a), text(b)], click: [], want: [text(a), text(b)] },
    { name: 'unpick one, pick another', given: [text(a), text(b)], shown: [text(a), text(b)], click: [a, c2], want: [text(b), text(c2)] },
    { name: 'texts that name no day are left out', given: ['31/02/2030', 'tomorrow', 7, text(c2), '2031-01-01'], shown: [text(c2)],
      click: [], want: [text(c2)] },
    { name: 'nothing given', given: undefined, shown: [], click: [], want: [] },
  ];
  for (const c of cases) {
    const answer = p.win.show(undefined, { dates: c.given });
    const picked = () => p.$d.find('td.ui-state-highlight').map((i, td) => {
      const $td = p.$(td);
      return `${two($td.text().trim())}/${two(Number($td.attr('data-month')) + 1)}/${$td.attr('data-year')}`;
    }).get();
    assert.deepEqual([...picked()].sort(), [...c.shown].sort(), `${c.name}: shown as picked`);
    for (const d of c.click) {
      const $cell = p.$d.find(`td[data-year="${d.getFullYear()}"][data-month="${d.getMonth()}"]`)
        .filter((i, td) => p.$(td).text().trim() === String(d.getDate()));
      assert.equal($cell.length, 1, `${c.name}: the day ${text(d)} shows`);
      $cell.find('a').trigger('click');
    }
    assert.deepEqual([...p.win.type.dates()], c.want, c.name);
    p.$d.dialog('close');
    assert.deepEqual([...await answer], c.want, `${c.name}: handed back`);
  }
});
