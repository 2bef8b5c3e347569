'use strict';
// What the recorded-data window computes: the automatic resolution, the time axis, the reducer of
// dense series, the CSV text, its date fields and its size.
const test = require('node:test');
const assert = require('node:assert/strict');
const { makePage } = require('../harness');

const { window: w } = makePage(['js/classes/RecorderDatabase.js', 'js/Presenter/Window-recorderData.js']);
const W = w.WindowRecorderData;
const plain = (v) => JSON.parse(JSON.stringify(v));
const at = (y, mo, d, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s).getTime();
const DAY = 864e5;

test('automatic resolution', () => {
  const from = at(2026, 3, 1);
  const cases = [
    { name: 'a day on 1000 px, every 60 s: 86 s a pixel', to: from + DAY, width: 1000, every: 60, want: 120 },
    { name: 'a day on 1500 px, every 60 s: 57.6 s a pixel is recorded values', to: from + DAY, width: 1500, every: 60, want: 0 },
    { name: 'a pixel of exactly the interval is recorded values', to: from + 200 * 60e3, width: 200, every: 60, want: 0 },
    { name: 'narrow charts count as 200 px', to: from + DAY, width: 50, every: 1, want: 600 },
    { name: 'a step exactly met', to: from + 300e3 * 1000, width: 1000, every: 1, want: 300 },
    { name: 'ten years end at a day', to: from + 3650 * DAY, width: 1000, every: 60, want: 86400 },
  ];
  for (const c of cases) assert.equal(W.autoResolution(from, c.to, c.width, c.every), c.want, c.name);
});

test('time axis: unit, step, bounds widened in local time, labels', () => {
  const cases = [
    { name: 'an hour on 900 px: 10 labels of 10 minutes', from: at(2026, 3, 1, 10, 3), to: at(2026, 3, 1, 11, 3), width: 900,
      unit: 'minute', step: 10, start: at(2026, 3, 1, 10, 0), end: at(2026, 3, 1, 11, 10), first: '10:00' },
    { name: 'a day on 1000 px: 12 labels of 2 hours are too many, 3 hours', from: at(2026, 3, 1, 12, 30), to: at(2026, 3, 2, 12, 30), width: 1000,
      unit: 'hour', step: 3, start: at(2026, 3, 1, 12), end: at(2026, 3, 2, 15), first: '01/03 12:00' },
    { name: 'a day on 1100 px: 2 hours', from: at(2026, 3, 1, 12, 30), to: at(2026, 3, 2, 12, 30), width: 1100,
      unit: 'hour', step: 2, start: at(2026, 3, 1, 12), end: at(2026, 3, 2, 14), first: '01/03 12:00' },
    { name: 'a week on 1000 px: 1 day', from: at(2026, 3, 1, 12), to: at(2026, 3, 8, 12), width: 1000,
      unit: 'day', step: 1, start: at(2026, 3, 1), end: at(2026, 3, 9), first: '01/03' },
    { name: 'a year on 1000 px: months of 30 days keep the bounds', from: at(2025, 3, 1, 12), to: at(2026, 3, 1, 12), width: 1000,
      unit: 'month', step: 2, start: at(2025, 3, 1, 12), end: at(2026, 3, 1, 12), first: 'Mar 25' },
    { name: 'ten years on 400 px: years', from: at(2016, 6, 1), to: at(2026, 6, 1), width: 400,
      unit: 'year', step: 3, start: at(2016, 1, 1), end: at(2028, 1, 1), first: '2016' },
    { name: 'a tiny chart still has two labels', from: at(2026, 3, 1, 10), to: at(2026, 3, 1, 10, 2), width: 20,
      unit: 'minute', step: 1, start: at(2026, 3, 1, 10), end: at(2026, 3, 1, 10, 2), first: '10:00' },
  ];
  for (const c of cases) {
    const a = W.axis(c.from, c.to, c.width);
    assert.deepEqual([a.unit, a.step, new Date(a.start).toString(), new Date(a.end).toString()],
      [c.unit, c.step, new Date(c.start).toString(), new Date(c.end).toString()], c.name);
    // the period holds at most one label per 90 px; each widened end may add one
    assert.ok(a.ticks.length <= Math.max(2, Math.floor(c.width / 90)) + 2, `${c.name}: one label per 90 px`);
    assert.equal(W.label(a.ticks[0], a.unit), c.first, c.name);
  }
});

test('reducer: first, lowest, highest and last of each pixel column, in time order, each once', () => {
  // 2 columns over 0..100: 12 points (more than 4 a column)
  const xs = [0, 5, 10, 15, 20, 25, 50, 55, 60, 70, 80, 99];
  const ys = [5, 1, 9, 3, null, 4, 7, 7, 2, 8, 1, 6];
  assert.deepEqual(plain(W.reduce(xs, ys, 0, 100, 2)), [0, 1, 2, 5, 6, 9, 10, 11]);
  // the lowest and the highest are the first: kept once
  assert.deepEqual(plain(W.reduce([0, 1, 2, 3, 4, 5, 6, 7, 8, 9], [9, 5, 5, 5, 5, 5, 5, 5, 5, 0], 0, 10, 1)), [0, 9]);
  // four points a column or fewer: all kept
  assert.deepEqual(plain(W.reduce([0, 1, 2, 3], [1, 2, 3, 4], 0, 4, 1)), [0, 1, 2, 3]);
});

test('join: one time axis, null where a series has no point', () => {
  assert.deepEqual(plain(W.join([[[1, 3], [10, 30]], [[2, 3], [20, 31]]])), [[1, 2, 3], [10, null, 30], [null, 20, 31]]);
});

test('CSV cells: quotes, separators, line breaks and formula starts', () => {
  const cases = [
    ['Light', 'Light'], ['a;b', '"a;b"'], ['say "hi"', '"say ""hi"""'], ['two\nlines', '"two\nlines"'],
    ['cr\rhere', '"cr\rhere"'], ['=SUM(A1)', "'=SUM(A1)"], ['+1', "'+1"], ['-3', "'-3"], ['@me', "'@me"], ['=a;b', `"'=a;b"`],
  ];
  for (const [text, want] of cases) assert.equal(W.csvText(text), want, text);
  const csv = W.csv([{ label: 'T', uid: '12', series: { t: ['2026-03-01 10:00:00'], v: [21.5], min: [null], max: [-0.25] } }]);
  assert.equal(csv, '\uFEFFComponent;UId;Date;Value;Min;Max\r\nT;12;2026-03-01 10:00:00;21,5;;-0,25\r\n');
});

test('dates as shown: dd/MM/yyyy HH:mm, impossible dates refused', () => {
  const cases = [
    ['16/12/2026 09:05', at(2026, 12, 16, 9, 5)], ['1/2/2026 7:00', at(2026, 2, 1, 7)], ['16/12/2026 09:05:30', at(2026, 12, 16, 9, 5, 30)],
    ['29/02/2026 10:00', null], ['16/13/2026 10:00', null], ['16/12/2026 24:00', null], ['16/12/2026 10:60', null], ['2026-12-16 10:00', null], ['', null],
  ];
  for (const [text, want] of cases) {
    const d = W.readDate(text);
    assert.equal(d === null ? null : d.getTime(), want, text);
  }
  assert.equal(W.showDate(new Date(at(2026, 1, 2, 3, 4))), '02/01/2026 03:04');
});

test('window size: 80 % of the page within its bounds, never more than the page less 40', () => {
  const cases = [[{ width: 1600, height: 1000 }, [1280, 800]], [{ width: 3000, height: 2000 }, [1600, 900]],
    [{ width: 1200, height: 700 }, [1100, 660]], [{ width: 1000, height: 600 }, [960, 560]]];
  for (const [page, want] of cases) assert.deepEqual(Object.values(plain(W.size(page))), want, JSON.stringify(page));
});

test('interval texts and the recorded list', () => {
  assert.deepEqual([60, 300, 3600, 7200, 86400, 45, 90].map(W.intervalText), ['1 min', '5 min', '1 h', '2 h', '1 d', '45 s', '90 s']);
  assert.deepEqual(plain(W.recorded('[{"UId":"11"},{"UId":12},"13",{"x":1}]')), ['11', '12', '13']);
  assert.deepEqual(plain(W.recorded('not json')), []);
  assert.deepEqual(plain(W.recorded([{ UId: '5' }])), ['5']);
});
