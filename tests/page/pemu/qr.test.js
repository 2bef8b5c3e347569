'use strict';
// The app QR text: four parts joined by "|" and a five-digit checksum, read back and checked.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const ctx = vm.createContext({});
vm.runInContext(fs.readFileSync(path.join(__dirname, '../../../dist/js/PemuQr.js'), 'utf8'), ctx);
const { PemuQr } = ctx;

test('checksums of known texts', () => {
  const cases = [
    { text: 'abc', want: '19495' },
    { text: '', want: '00000' },
    { text: 'a', want: '24929' },       // 97 * 256 + 97
    { text: '2.0.0|app|P1|U1', want: '39086' },
    { text: 'é€', want: '41142' },      // UTF-16 codes 0xe9 and 0x20ac
  ];
  for (const c of cases) assert.equal(PemuQr.checksum(c.text), c.want, c.text);
});

test('a generated code carries its parts and checks out', () => {
  const code = PemuQr.generate('2.0.0', 'app', 'P1', 'U1');
  assert.equal(code, '2.0.0|app|P1|U139086');
  assert.equal(PemuQr.isValid(code), true);
  assert.deepEqual({ ...PemuQr.getData(code) }, { version: '2.0.0', type: 'app', project: 'P1', user: 'U1' });
  const ulids = PemuQr.generate('2.0.0', 'app', '01KCKQ0Z5ZQ8R3X1M9W2B7N4C6', '01KCKQ0Z5ZA0B1C2D3E4F5G6H7');
  assert.deepEqual({ ...PemuQr.getData(ulids) }, { version: '2.0.0', type: 'app', project: '01KCKQ0Z5ZQ8R3X1M9W2B7N4C6', user: '01KCKQ0Z5ZA0B1C2D3E4F5G6H7' });
});

test('texts that are not codes', () => {
  const good = PemuQr.generate('2.0.0', 'app', 'P1', 'U1');
  const body = '2.0.0|app|P1|U1|X';
  const cases = [
    { name: 'a fifth part, even with a matching checksum', text: body + PemuQr.checksum(body) },
    { name: 'three parts', text: '2.0.0|app|P1' + PemuQr.checksum('2.0.0|app|P1') },
    { name: 'a changed part', text: good.replace('P1', 'P2') },
    { name: 'a changed checksum', text: good.slice(0, -1) + (good.slice(-1) === '0' ? '1' : '0') },
    { name: 'the checksum alone', text: '39086' },
    { name: 'empty', text: '' },
    { name: 'not a text', text: 39086 },
  ];
  for (const c of cases) assert.equal(PemuQr.isValid(c.text), false, c.name);
});

test('no code is made from a missing part or one holding the separator', () => {
  const cases = [
    [undefined, 'app', 'P1', 'U1'], ['2.0.0', null, 'P1', 'U1'], ['2.0.0', 'app', undefined, 'U1'],
    ['2.0.0', 'app', 'P1', undefined], ['2.0.0', 'app', 'P|1', 'U1'],
  ];
  for (const c of cases) assert.equal(PemuQr.generate(...c), '', JSON.stringify(c));
});
