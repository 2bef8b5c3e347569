'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { etsPage, etsEntries } = require('./helpers');

const LIGHTS = {
  name: 'House',
  ranges: [
    { name: 'Shutters', start: 4096, end: 6143, items: [
      { name: 'Ground', start: 4096, end: 4351, addresses: [{ n: 20, address: 4097, name: 'Shutter kitchen up/down', dpt: 'DPST-1-8' }] }] },
    { name: 'Lights', start: 2048, end: 4095, items: [
      { name: 'Living', start: 2304, end: 2559, addresses: [{ n: 3, address: 2305, name: 'Temperature living', dpt: 'DPST-9-1' }] },
      { name: 'Kitchen', start: 2048, end: 2303, addresses: [
        { n: 1, address: 2049, name: ' Luce cucina ' },
        { n: 2, address: 65535, name: 'Energy', dpt: 'DPST-13-10' }] }] },
  ],
};

test('the archive becomes the group tree: ranges sorted by start, addresses in three levels, names trimmed', async () => {
  const p = await etsPage();
  await p.archive('/home/u/house.knxproj', LIGHTS);
  const r = p.read('/home/u/house.knxproj');
  assert.equal(r.id, 'P-0123');
  assert.equal(r.name, 'House');
  const outline = [];
  (function walk(n, depth) {
    outline.push('  '.repeat(depth) + n.text);
    for (const d of n.devices || []) outline.push('  '.repeat(depth + 1) + `${d.description} ${d.write_addr} ${d.dpt_code} ${d.component_type} fb=${d.feedback_addr}`);
    for (const c of n.items || []) walk(c, depth + 1);
  })(r.tree, 0);
  assert.deepEqual(outline, [
    'House',
    '  Lights',
    '    Kitchen',
    '      Luce cucina 1/0/1 DPST-1-1 switch fb=',
    '      Energy 31/7/255 DPST-13-10 info fb=31/7/255',
    '    Living',
    '      Temperature living 1/1/1 DPST-9-1 info fb=1/1/1',
    '  Shutters',
    '    Ground',
    '      Shutter kitchen up/down 2/0/1 DPST-1-8 shutter fb=',
  ]);
  const kitchen = r.tree.items[0].items[0].devices[0];
  assert.equal(kitchen.ga, 'GA-1');
  assert.equal(kitchen.id, 'P-0123-0_GA-1');
  assert.equal(kitchen.bits, '1');
});

test('a project file that cannot be read is refused', async () => {
  const p = await etsPage();
  const cases = [
    { name: 'no project description', spec: { projectText: '<KNX/>', ranges: LIGHTS.ranges } },
    { name: 'no group ranges', spec: {} },
    { name: 'not a project archive', spec: { installText: 'not xml' } },
  ];
  for (const c of cases) {
    await p.archive('/home/u/bad.knxproj', c.spec);
    assert.throws(() => p.read('/home/u/bad.knxproj'), (e) => e.userText === 'Cannot read the project file!', c.name);
  }
  assert.throws(() => p.read('/home/u/missing.knxproj'), (e) => e.userText === 'Cannot read the project file!');
});

// The host answers "" for an archive past its limits and says which limit on asking: the error names it, with the
// most the program reads, for the part that could not be read.
test('a project file past the host\'s limits is refused with the limit', async () => {
  const p = await etsPage();
  const T = p.E.TOO_LARGE;
  const cases = [
    { name: 'too many entries', spec: { ranges: LIGHTS.ranges }, gone: ['P-0123/0.xml', 'P-0123/project.xml', 'P-0123.signature', 'knx_master.xml'],
      asked: '', answer: { limit: 'entries', most: 50000 }, text: T.entries, message: 'The project file holds more than 50000 entries, more than the program reads.' },
    { name: 'the project description too large', spec: { ranges: LIGHTS.ranges }, emptied: 'P-0123/project.xml',
      asked: 'P-0123/project.xml', answer: { limit: 'entry', most: 64 }, text: T.entry },
    { name: 'the installation too large', spec: { ranges: LIGHTS.ranges }, emptied: 'P-0123/0.xml',
      asked: 'P-0123/0.xml', answer: { limit: 'entry', most: 64 }, text: T.entry },
    { name: 'everything too large', spec: { ranges: LIGHTS.ranges }, gone: ['P-0123/0.xml', 'P-0123/project.xml', 'P-0123.signature', 'knx_master.xml'],
      asked: '', answer: { limit: 'total', most: 256 }, text: T.total, message: 'The project file expands to more than 256 MiB, more than the program reads.' },
    { name: 'a limit the page does not know', spec: {}, asked: 'P-0123/0.xml', answer: { limit: 'other', most: 1 }, text: 'Cannot read the project file!' },
  ];
  for (const c of cases) {
    const entries = etsEntries(c.spec);
    for (const g of c.gone || []) delete entries[g];
    if (c.emptied) entries[c.emptied] = '';
    await p.rawArchive('/home/u/big.knxproj', entries);
    p.refusals.clear();
    p.refusals.set(`/home/u/big.knxproj ${c.asked}`, c.answer);
    assert.throws(() => p.read('/home/u/big.knxproj'), (e) => {
      assert.equal(e.userText, c.text, c.name);
      if (c.text !== 'Cannot read the project file!') assert.equal(e.userArg, String(c.answer.most), c.name);
      if (c.message) assert.equal(e.message, c.message, c.name);
      return true;
    }, c.name);
  }
});

test('"Project.xml" is read when "project.xml" is missing; a DOCTYPE is refused', async () => {
  const p = await etsPage();
  await p.archive('/home/u/a.knxproj', Object.assign({}, LIGHTS, { projectFile: 'Project.xml', name: 'Upper' }));
  assert.equal(p.read('/home/u/a.knxproj').name, 'Upper');
  await p.archive('/home/u/d.knxproj', Object.assign({}, LIGHTS, { doctype: true }));
  assert.throws(() => p.read('/home/u/d.knxproj'), /DOCTYPE/);
});

test('the data point type comes from the first step of the cascade that knows one', async () => {
  const p = await etsPage();
  const program = 'M-0083_A-0001-10-ABCD';
  const files = {
    'M-0083/Hardware.xml': '<KNX><ManufacturerData><Manufacturer><Hardware><Hardware Id="M-0083_H-1"><Products>' +
      '<Product Id="M-0083_H-1_P-1" Text="Switch actuator"/><Product Id="M-0083_H-1_P-2" Text="TMD-Display View"/></Products>' +
      `<Hardware2Programs><Hardware2Program Id="M-0083_H-1_HP-1"><ApplicationProgramRef RefId="${program}"/></Hardware2Program>` +
      '<Hardware2Program Id="M-0083_H-1_HP-2"><ApplicationProgramRef RefId="M-0083_A-0002"/></Hardware2Program></Hardware2Programs>' +
      '</Hardware></Hardware></Manufacturer></ManufacturerData></KNX>',
    [`M-0083/${program}.xml`]: `<KNX><ApplicationProgram Id="${program}"><Static><ComObjectTable>` +
      `<ComObject Id="${program}_O-1" Name="Output" Text="Switching" FunctionText="Switching" DatapointType="DPST-1-1" ObjectSize="1 Bit"/>` +
      `<ComObject Id="${program}_O-2" Name="Level" Text="Brightness scaling" FunctionText="Dimming" ObjectSize="8 Bit"/>` +
      '</ComObjectTable></Static></ApplicationProgram></KNX>',
  };
  const spec = {
    files,
    ranges: [{ name: 'All', start: 0, end: 2047, items: [{ name: 'Main', start: 0, end: 255, addresses: [
      { n: 1, address: 1, name: 'Linked object wins over the own type', dpt: 'DPST-9-1' },
      { n: 2, address: 2, name: 'Own subtype', dpt: 'DPST-5-1' },
      { n: 3, address: 3, name: 'Size and text' },
      { n: 4, address: 4, name: 'Display' },
      { n: 5, address: 5, name: 'Luce bagno' },
      { n: 6, address: 6, name: 'Main type only', dpt: 'DPT-9' },
      { n: 7, address: 7, name: 'Nothing known' },
    ] }] }],
    devices: [
      { id: 'D-1', product: 'M-0083_H-1_P-1', program: 'M-0083_H-1_HP-1', objects: [{ ref: 'O-1_R-1', links: 'GA-1 GA-9' }, { ref: 'O-2_R-2', links: 'GA-3' }] },
      { id: 'D-2', product: 'M-0083_H-1_P-2', program: 'M-0083_H-1_HP-2', objects: [{ ref: 'O-5_R-1', links: 'GA-4' }] },
    ],
  };
  await p.archive('/home/u/c.knxproj', spec);
  const reads = [];
  const env = { fileList: (f) => p.w.QT.ETSProject_fileList(f), readFile: (f, e) => { reads.push(e); return p.w.QT.ETSProject_readFile(f, e); } };
  const r = p.E.read('/home/u/c.knxproj', env);
  const rows = Object.fromEntries(p.E.devices(r.tree).map((d) => [d.description, d]));
  const want = [
    ['Linked object wins over the own type', 'DPST-1-1', 'switch'],
    ['Own subtype', 'DPST-5-1', 'slider'],
    ['Size and text', 'DPST-5-1', 'slider'],
    ['Display', 'DPST-18-1', 'scenario'],
    ['Luce bagno', 'DPST-1-1', 'switch'],
    ['Main type only', 'DPT-9', 'thermostat'],
    ['Nothing known', '', 'undefined'],
  ];
  for (const [name, code, type] of want) {
    assert.equal(rows[name].dpt_code, code, name);
    assert.equal(rows[name].component_type, type, name);
  }
  assert.equal(rows['Linked object wins over the own type'].ga_links.map((l) => l.ga).join(), 'GA-9');
  assert.equal(r.untyped, 1);
  assert.equal(reads.filter((e) => e === 'M-0083/Hardware.xml').length, 1, 'each manufacturer file is read once');
});

test('component types by data point subtype', async () => {
  const p = await etsPage();
  const cases = [[1, 5, 'info-color'], [1, 7, 'shutter'], [1, 8, 'shutter'], [1, 22, 'scenario'], [1, 100, 'combo'], [1, 1, 'switch'],
    [3, 7, 'info'], [3, 1, 'slider'], [5, 10, 'info'], [5, 1, 'slider'], [7, 1, 'info'], [7, 7, 'info'], [7, 5, 'tuner'],
    [7, 600, 'tuner'], [7, 2, 'undefined'], [9, 1, 'info'], [9, 7, 'info'], [9, 24, 'info'], [9, 4, 'thermostat'],
    [13, 10, 'info'], [14, 0, 'info'], [16, 1, 'info'], [17, 1, 'scenario'], [18, 1, 'scenario'], [20, 102, 'combo'],
    [232, 600, 'rgb-light'], [232, 1, 'undefined'], [6, 1, 'undefined']];
  for (const [main, sub, type] of cases) assert.equal(p.E.componentType(main, sub), type, `${main}.${sub}`);
  const dpts = [['DPST-13-10', '13.1'], ['DPST-1-100', '1.100'], ['DPT-5', '5.1'], ['DPST-232-600', '232.600'], ['nonsense', '']];
  for (const [code, want] of dpts) assert.equal(p.E.dptValue(code), want, code);
  const addrs = [[2049, '1/0/1'], [65535, '31/7/255'], [0, '0/0/0'], [65536, ''], [-1, ''], ['x', '']];
  for (const [n, want] of addrs) assert.equal(p.E.address(n), want, String(n));
});

test('word matching takes whole words only and never names of templates', async () => {
  const p = await etsPage();
  const cases = [
    { name: 'Sensore', word: 'on', want: null },
    { name: 'Luce on', word: 'on', want: 'Luce' },
    { name: 'LUCE ON', word: 'on', want: 'LUCE' },
    { name: 'on', word: 'ON', want: 'on' },
    { name: 'Kitchen light feedback', word: 'feedback', want: 'Kitchen light' },
    { name: 'feedback kitchen', word: 'feedback', want: 'kitchen' },
    { name: 'Kitchen feedbacks', word: 'feedback', want: null },
    { name: 'Stato luce cucina', word: 'stato luce', want: 'cucina' },
    { name: 'Kitchen light', word: '', want: null },
    { name: 'DIMMER TEMPLATE on', word: 'on', templates: ['DIMMER TEMPLATE'], want: null },
  ];
  for (const c of cases) assert.equal(p.E.matchWord(c.name, c.word, c.templates), c.want, `${c.name} / ${c.word}`);
});

test('rules older than 1.1 or without a version give the defaults; every list is made present', async () => {
  const p = await etsPage();
  const defaults = { version: '1.0', feedback_text: [{ Text: 'feedback', Command: 'command' }] };
  const cases = [
    { name: '1.0', rules: { version: '1.0', feedback_text: [{ Text: 'fb', Command: 'cmd' }] }, want: 'feedback' },
    { name: 'none', rules: { feedback_text: [{ Text: 'fb', Command: 'cmd' }] }, want: 'feedback' },
    { name: 'not an object', rules: 'x', want: 'feedback' },
    { name: '1.1', rules: { version: '1.1', feedback_text: [{ Text: 'fb', Command: 'cmd' }], sync_names: true }, want: 'fb' },
    { name: '1.10', rules: { version: '1.10', feedback_text: [{ Text: 'fb', Command: 'cmd' }] }, want: 'fb' },
    { name: '2.0', rules: { version: '2.0', feedback_text: [{ Text: 'fb', Command: 'cmd' }] }, want: 'fb' },
  ];
  for (const c of cases) {
    const r = p.E.rules(c.rules, defaults);
    assert.equal(r.feedback_text[0].Text, c.want, c.name);
    assert.ok(r.version === '1.1' || c.want === 'fb', c.name);
    assert.equal(JSON.stringify(r.group_rules), '[]', c.name);
    assert.equal(r.sync_names, false, c.name);
  }
});

test('group addresses that sit in a range beside its sub-ranges are kept in that range, in either order', async () => {
  const p = await etsPage();
  const cases = [false, true].map((first) => ({
    name: first ? 'addresses before the sub-ranges' : 'addresses after the sub-ranges',
    spec: { name: 'Free', ranges: [{ name: 'Building', start: 0, end: 2047, addressesFirst: first,
      addresses: [{ n: 1, address: 1, name: 'Central off', dpt: 'DPST-1-1' }, { n: 2, address: 2, name: 'Alarm', dpt: 'DPST-1-5' }],
      items: [{ name: 'Kitchen', start: 256, end: 511, addresses: [{ n: 3, address: 257, name: 'Kitchen light', dpt: 'DPST-1-1' }] },
        { name: 'Hall', start: 512, end: 767, addresses: [{ n: 4, address: 513, name: 'Hall light', dpt: 'DPST-1-1' }] }] }] },
  }));
  for (const c of cases) {
    await p.archive('/home/u/free.knxproj', c.spec);
    const r = p.read('/home/u/free.knxproj');
    const building = r.tree.items[0];
    assert.deepEqual([...building.devices].map((d) => `${d.description} ${d.write_addr} ${d.component_type}`),
      ['Central off 0/0/1 switch', 'Alarm 0/0/2 info-color'], c.name);
    assert.deepEqual([...building.items].map((x) => x.text), ['Kitchen', 'Hall'], c.name);
    assert.equal(p.E.devices(r.tree).length, 4, `${c.name}: no address is lost`);
  }
});

// An application program whose objects give a size and a text that names no type.
function sizedObjects(sizes) {
  const program = 'M-0083_A-0009';
  return {
    program,
    files: {
      'M-0083/Hardware.xml': '<KNX><Hardware><Products><Product Id="M-0083_H-1_P-1" Text="Actuator"/></Products>' +
        `<Hardware2Programs><Hardware2Program Id="M-0083_H-1_HP-1"><ApplicationProgramRef RefId="${program}"/></Hardware2Program>` +
        '</Hardware2Programs></Hardware></KNX>',
      [`M-0083/${program}.xml`]: `<KNX><ApplicationProgram Id="${program}"><Static><ComObjectTable>` +
        sizes.map((size, i) => `<ComObject Id="${program}_O-${i + 1}" Name="Obj" Text="Channel" FunctionText="Channel" ObjectSize="${size}"/>`).join('') +
        '</ComObjectTable></Static></ApplicationProgram></KNX>',
    },
  };
}

test('an address whose type comes only from its object size gets the main type of that size', async () => {
  const p = await etsPage();
  const cases = [
    ['1 Bit', 'DPT-1', 'switch'], ['4 Bit', 'DPT-3', 'slider'], ['1 Byte', 'DPT-5', 'slider'],
    ['2 Bytes', 'DPT-9', 'thermostat'], ['4 Bytes', 'DPT-14', 'info'], ['14 Bytes', 'DPT-16', 'info'],
    ['2 Bit', '', 'undefined'], ['3 Bytes', '', 'undefined'],
  ];
  const { files } = sizedObjects(cases.map((c) => c[0]));
  await p.archive('/home/u/sizes.knxproj', {
    files,
    ranges: [{ name: 'All', start: 0, end: 2047, items: [{ name: 'Main', start: 0, end: 255,
      addresses: cases.map((c, i) => ({ n: i + 1, address: i + 1, name: `Object ${i + 1}` })) }] }],
    devices: [{ id: 'D-1', product: 'M-0083_H-1_P-1', program: 'M-0083_H-1_HP-1',
      objects: cases.map((c, i) => ({ ref: `O-${i + 1}_R-${i + 1}`, links: `GA-${i + 1}` })) }],
  });
  const r = p.read('/home/u/sizes.knxproj');
  const rows = p.E.devices(r.tree);
  cases.forEach(([size, code, type], i) => {
    assert.equal(rows[i].dpt_code, code, size);
    assert.equal(rows[i].component_type, type, size);
    assert.equal(rows[i].bits, size, size);
  });
  assert.equal(r.untyped, 2);
});

test('an address\'s own main type alone lets the later steps find its subtype', async () => {
  const p = await etsPage();
  await p.archive('/home/u/main.knxproj', { ranges: [{ name: 'All', start: 0, end: 2047, items: [{ name: 'Main', start: 0, end: 255, addresses: [
    { n: 1, address: 1, name: 'Luce cucina', dpt: 'DPT-1' },
    { n: 2, address: 2, name: 'Energy', dpt: 'DPT-13' },
    { n: 3, address: 3, name: 'Scaling', dpt: 'DPST-5-1' }] }] }] });
  const rows = Object.fromEntries(p.E.devices(p.read('/home/u/main.knxproj').tree).map((d) => [d.description, d]));
  const want = [['Luce cucina', 'DPST-1-1', 'switch'], ['Energy', 'DPT-13', 'info'], ['Scaling', 'DPST-5-1', 'slider']];
  for (const [name, code, type] of want) {
    assert.equal(rows[name].dpt_code, code, name);
    assert.equal(rows[name].component_type, type, name);
  }
});

test('a project protected by a password is refused with its own message', async () => {
  const p = await etsPage();
  await p.rawArchive('/home/u/locked.knxproj', { 'P-0123.signature': 'signature', 'P-0123.zip': 'PK\u0003\u0004 encrypted', 'knx_master.xml': '<KNX/>' });
  assert.throws(() => p.read('/home/u/locked.knxproj'),
    (e) => e.userText === 'The project is protected by a password: export it from ETS without a password and import it again.');
});
