'use strict';
// Importers whose vendor data is not the vendor's published map say so in their dialog, before anything
// is created, and name what the user must check; the importers that read the plant's own files do not.
const test = require('node:test');
const assert = require('node:assert/strict');
const { importPage } = require('./helpers');

const CASES = [
  { script: 'parsers/aernova/TU01TU02.js', check: /Thermostat Type .* Keypad Enable/ },
  { script: 'parsers/eurotherm/smartcomfort.js', check: /sensor registers/ },
  { script: 'parsers/coolmasternet/coolmasternet.js', check: /which fan speeds the chosen brand offers/ },
  { script: 'parsers/corvanegroup/corvane_tkr340.js', check: /racks and the zones/ },
  { script: 'parsers/clivet/clivet-elfo-control2.js', check: /zone state registers \(from 150\), the terminal registers \(from 300\), the temperature scale/ },
  { script: 'parsers/elmo/elmo.js', check: /control units .* Tacora 2000/ },
  { script: 'parsers/corvanegroup/corvanegroup.js', check: /volume, bass, treble and tuner/ },
  { script: 'parsers/corvanegroup/corvanegroupnubrafree.js', check: /volume, bass, treble and tuner/ },
  { script: 'parsers/aidoopro/aidoopro.js', check: /white lists/ },
  { script: 'parsers/tecnoalarm/tecnoalarm.js', check: /central types and their counters/ },
  { script: 'parsers/satel/satel.js', check: /installer file/ },
  { script: 'parsers/lutron/ra2select.js', check: null },
  { script: 'parsers/avs/avs.js', check: null },
  { script: 'parsers/vimar/byme.js', check: null },
  // their commands and codes are the vendors' (parsers/SOURCE.md)
  { script: 'parsers/denon/denon.js', check: null },
  { script: 'parsers/samsung/mdc_sync_master.js', check: null },
];

for (const c of CASES) {
  test(`${c.script}: ${c.check ? 'the dialog says its map is unverified and what to check' : 'no note over a plant\'s own file'}`, async () => {
    const p = await importPage();
    const before = { components: p.m.getComponentsRoot().children.length, gateways: p.w.zelManager.getGateways().length };
    const $d = p.open(c.script);
    assert.equal($d.length, 1, 'a dialog');
    const note = $d.find('.importer-unverified');
    if (!c.check) {
      assert.equal(note.length, 0);
    } else {
      assert.equal(note.length, 1);
      const first = $d.find('input, select, textarea')[0];
      assert.ok(note[0].compareDocumentPosition(first) & 4 /* following */, 'the note comes before the fields');
      assert.match(note.text(), /^Unverified vendor data\. The addresses and codes this importer writes are examples/);
      assert.match(note.text(), c.check);
    }
    // opening made nothing; Cancel removes the dialog
    assert.deepEqual({ components: p.m.getComponentsRoot().children.length, gateways: p.w.zelManager.getGateways().length }, before);
    p.w.jQuery('.importer-cancel').trigger('click');
    assert.equal(p.dialog().length, 0);
  });
}
