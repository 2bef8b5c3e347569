'use strict';
// The report template window's cell panel on the page's own jQuery: fields from a placeholder, the
// placeholder from the fields, and when "Apply" and "Clear" may act.
const test = require('node:test');
const assert = require('node:assert/strict');
const { makePage, load, JQUERY } = require('../harness');

function panel() {
  const p = makePage(['js/classes/ReportTemplates.js'], { html: '<!DOCTYPE html><html><body><div id="side"></div></body></html>' });
  load(p.window, JQUERY);
  load(p.window, 'js/View/ReportTemplateCellPanel.js');
  const applied = [];
  let cleared = 0;
  const view = new p.window.ReportTemplateCellPanel(p.window.document.getElementById('side'), {
    onApply: (t) => applied.push(t), onClear: () => { cleared++; }, previousMonth: () => '11/2026',
  });
  view.reset([{ label: 'L1 - Plant room / Heat meter', value: 'L1', uid: '245' }, { label: '#245 - Plant room / Heat meter', value: 'C245', uid: '245' },
    { label: '#7 - <b>Pump</b>', value: 'C7', uid: '7' }]);
  const $ = p.window.jQuery, $e = $('#side');
  const set = (sel, v) => { $e.find(sel).val(v).trigger('change'); };
  return { view, $e, set, applied, cleared: () => cleared, w: p.window };
}

test('a placeholder cell fills the fields; an unknown kind shows "Report date"', () => {
  const { view, $e } = panel();
  view.setCell('B5', '%dayvalues:L1:15:counter%');
  assert.equal($e.find('.rtc-address').text(), 'B5');
  assert.deepEqual([$e.find('.rtc-kind').val(), $e.find('.rtc-ref').val(), $e.find('.rtc-interval').val(), $e.find('.rtc-measure').val()],
    ['dayvalues', 'L1', '15', 'counter']);
  assert.equal($e.find('.rtc-help').text(), 'Rows below, one per interval. This cell gets the title.');
  assert.equal($e.find('.rtc-preview').text(), '%dayvalues:L1:15:counter%');
  assert.equal($e.find('.rtc-apply').prop('disabled'), true, 'the same text as the cell');
  view.setCell('C1', '%sum:C1%');
  assert.equal($e.find('.rtc-kind').val(), 'date');
  assert.equal($e.find('.rtc-kind option:selected').text(), 'Report date');
});

test('the month kinds turn a listed position into the component UId, with the previous month by default', () => {
  const { view, $e, set, applied } = panel();
  view.setCell('B6', '');
  set('.rtc-kind', 'month');
  $e.find('.rtc-ref').val('L1').trigger('input');
  assert.deepEqual([$e.find('.rtc-month-m').val(), $e.find('.rtc-month-y').val()], ['11', '2026']);
  assert.equal($e.find('.rtc-preview').text(), '%month:C245:11/2026%');
  const years = $e.find('.rtc-month-y option').map(function () { return this.value; }).get();
  assert.deepEqual([years.length, years[0], years.at(-1)], [12, '2016', '2027'], 'ten years back, one ahead');
  assert.equal($e.find('.rtc-month-m option').length, 12);
  set('.rtc-month-m', '03');
  set('.rtc-month-y', '2025');
  $e.find('.rtc-apply').trigger('click');
  assert.deepEqual(applied, ['%month:C245:03/2025%']);
});

test('a placeholder\'s month shows in the lists, a year outside them added in order', () => {
  const { view, $e } = panel();
  view.setCell('D2', '%firstofmonth:C245:07/1999%');
  assert.deepEqual([$e.find('.rtc-month-m').val(), $e.find('.rtc-month-y').val()], ['07', '1999']);
  assert.equal($e.find('.rtc-month-y option').first().val(), '1999');
  assert.equal($e.find('.rtc-preview').text(), '%firstofmonth:C245:07/1999%');
  assert.equal($e.find('.rtc-apply').prop('disabled'), true, 'the cell holds it already');
  view.setCell('D3', '%lastofmonth:C245:12/2040%');
  assert.equal($e.find('.rtc-month-y option').last().val(), '2040');
  assert.equal($e.find('.rtc-preview').text(), '%lastofmonth:C245:12/2040%');
});

const states = [
  { name: 'incomplete: a value without a component', kind: 'number', ref: '', apply: false },
  { name: 'a typed number means "C"', kind: 'text', ref: '7', apply: true, text: '%text:C7%' },
  { name: 'interval 0 is refused', kind: 'dayvalues', ref: 'L1', interval: '0', apply: false },
  { name: 'no cell selected', kind: 'date', cell: '', apply: false },
];
for (const c of states) {
  test(`apply: ${c.name}`, () => {
    const { view, $e, set } = panel();
    view.setCell(c.cell === undefined ? 'A3' : c.cell, 'Old text');
    set('.rtc-kind', c.kind);
    $e.find('.rtc-ref').val(c.ref || '').trigger('input');
    if (c.interval !== undefined) $e.find('.rtc-interval').val(c.interval).trigger('input');
    assert.equal($e.find('.rtc-apply').prop('disabled'), !c.apply);
    if (c.text) assert.equal($e.find('.rtc-preview').text(), c.text);
  });
}

test('names stay text; clear needs a non-empty cell; a disabled panel does nothing', () => {
  const { view, $e, cleared, w } = panel();
  assert.equal(w.document.querySelectorAll('#side b:not(.rtc-address)').length, 0);
  assert.equal($e.find('datalist option').eq(2).text(), '#7 - <b>Pump</b>');
  view.setCell('A1', '');
  assert.equal($e.find('.rtc-clear').prop('disabled'), true);
  view.setCell('A1', 'x');
  $e.find('.rtc-clear').trigger('click');
  assert.equal(cleared(), 1);
  view.setEnabled(false);
  assert.equal($e.find('.rtc-clear').prop('disabled'), true);
  assert.equal($e.find('.rtc-kind').prop('disabled'), true);
});

// Each cell shows its own fields: one without a placeholder shows the defaults, and what a placeholder
// leaves out is not carried over from the cell shown before.
const moves = [
  { name: 'to an empty cell', to: '', fields: ['date', '', '11', '2026', '60', 'sensor'], preview: '%date%', apply: true, clear: false },
  { name: 'to a text cell', to: 'Total kWh', fields: ['date', '', '11', '2026', '60', 'sensor'], preview: '%date%', apply: true, clear: true },
  { name: 'to a placeholder without extras', to: '%number:L1%', fields: ['number', 'L1', '11', '2026', '60', 'sensor'], preview: '%number:L1%', apply: false, clear: true },
];
for (const c of moves) {
  test(`from a built placeholder ${c.name}`, () => {
    const { view, $e, set } = panel();
    view.setCell('B5', '%dayvalues:L1:15:counter%');
    set('.rtc-month-m', '03');
    set('.rtc-month-y', '2025');
    view.setCell('B6', '%firstofmonth:C245:07/1999%');
    view.setCell('B7', c.to);
    const f = ['.rtc-kind', '.rtc-ref', '.rtc-month-m', '.rtc-month-y', '.rtc-interval', '.rtc-measure'].map((s) => $e.find(s).val());
    assert.deepEqual(f, c.fields);
    assert.equal($e.find('.rtc-address').text(), 'B7');
    assert.equal($e.find('.rtc-preview').text(), c.preview);
    assert.equal($e.find('.rtc-help').text(), c.to === '%number:L1%' ? 'Current value.' : 'Date the report refers to.');
    assert.deepEqual([$e.find('.rtc-row-ref').css('display') !== 'none', $e.find('.rtc-row-month').css('display') !== 'none'],
      [c.to === '%number:L1%', false]);
    assert.deepEqual([!$e.find('.rtc-apply').prop('disabled'), !$e.find('.rtc-clear').prop('disabled')], [c.apply, c.clear]);
  });
}

test('the same cell shown again keeps what is being built', () => {
  const { view, $e, set } = panel();
  view.setCell('C2', 'Total');
  set('.rtc-kind', 'text');
  $e.find('.rtc-ref').val('7').trigger('input');
  view.setCell('C2', 'Total');
  assert.equal($e.find('.rtc-preview').text(), '%text:C7%');
  view.setCell('C3', 'Total');
  assert.equal($e.find('.rtc-preview').text(), '%date%', 'another cell with the same text starts afresh');
});
