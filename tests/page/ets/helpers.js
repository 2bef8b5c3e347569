'use strict';
// ETS project archives made by the tests: the XML of a small project, zipped with JSZip and read back,
// served through the host's two archive operations; the boot page with the ETS modules loaded.
const zlib = require('node:zlib');
const JSZip = require('jszip');
const { importPage } = require('../importers/helpers');
const { load } = require('../harness');

const NS = 'http://knx.org/xml/project/21';
const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
const attrs = (o) => Object.entries(o).filter(([, v]) => v !== undefined).map(([k, v]) => ` ${k}="${esc(v)}"`).join('');

// Data point types of the master file: [main, text, size, [[sub, name, text]]].
const MASTER_TYPES = [
  [1, '1-bit', 1, [[1, 'DPT_Switch', 'switch'], [2, 'DPT_Bool', 'boolean'], [3, 'DPT_Enable', 'enable'], [5, 'DPT_Alarm', 'alarm'],
    [7, 'DPT_Step', 'step'], [8, 'DPT_UpDown', 'up/down'], [22, 'DPT_Scene_AB', 'scene A/B'], [100, 'DPT_Heat_Cool', 'heating/cooling']]],
  [5, '8-bit unsigned value', 8, [[1, 'DPT_Scaling', 'percentage (0..100%)'], [10, 'DPT_Value_1_Ucount', 'counter pulses']]],
  [9, '2-byte float value', 16, [[1, 'DPT_Value_Temp', 'temperature (°C)'], [4, 'DPT_Value_Lux', 'lux (Lux)']]],
  [13, '4-byte signed value', 32, [[10, 'DPT_ActiveEnergy', 'active energy (Wh)']]],
  [232, '3-byte colour RGB', 24, [[600, 'DPT_Colour_RGB', 'RGB value 3x(0..255)']]],
];

function master() {
  const types = MASTER_TYPES.map(([main, text, size, subs]) => `<DatapointType Id="DPT-${main}" Number="${main}" Name="${main}.xxx" Text="${esc(text)}" SizeInBit="${size}"><DatapointSubtypes>` +
    subs.map(([sub, name, t]) => `<DatapointSubtype Id="DPST-${main}-${sub}" Number="${sub}" Name="${name}" Text="${esc(t)}"/>`).join('') +
    '</DatapointSubtypes></DatapointType>').join('');
  return `<?xml version="1.0" encoding="utf-8"?><KNX xmlns="${NS}"><MasterData><DatapointTypes>${types}</DatapointTypes>` +
    '<Languages><Language Identifier="it-IT"><TranslationUnit><TranslationElement RefId="Switching"><Translation AttributeName="Text" Text="Commutazione"/></TranslationElement></TranslationUnit></Language></Languages>' +
    '</MasterData></KNX>';
}

// ranges: [{name, start, end, id, items, addresses: [{n, address, name, dpt}], addressesFirst}]; a range may hold
// both sub-ranges and addresses (after its sub-ranges unless addressesFirst).
function groupRanges(ranges, pid) {
  const walk = (r) => {
    const sub = (r.items || []).map(walk).join('');
    const own = (r.addresses || []).map((a) =>
      `<GroupAddress${attrs({ Id: `${pid}-0_GA-${a.n}`, Address: a.address, Name: a.name, DatapointType: a.dpt })}/>`).join('');
    return `<GroupRange${attrs({ Id: r.id || `${pid}-0_GR-${r.start}-${r.end}`, RangeStart: r.start, RangeEnd: r.end, Name: r.name })}>` +
      (r.addressesFirst ? own + sub : sub + own) + '</GroupRange>';
  };
  return `<GroupRanges>${ranges.map(walk).join('')}</GroupRanges>`;
}

// devices: [{id, product, program, objects: [{ref, links}]}]
function topology(devices) {
  return '<Topology><Area Id="A-1" Name="Area"><Line Id="L-1" Name="Line">' + (devices || []).map((d) =>
    `<DeviceInstance${attrs({ Id: d.id, Name: d.name || 'Device', ProductRefId: d.product, Hardware2ProgramRefId: d.program })}><ComObjectInstanceRefs>` +
    d.objects.map((o) => `<ComObjectInstanceRef${attrs({ RefId: o.ref, Links: o.links })}/>`).join('') +
    '</ComObjectInstanceRefs></DeviceInstance>').join('') + '</Line></Area></Topology>';
}

// A project: {pid, name, projectFile, ranges, devices, files (more entries), doctype}
function etsEntries(spec) {
  const pid = spec.pid || 'P-0123';
  const entries = {};
  const head = '<?xml version="1.0" encoding="utf-8"?>' + (spec.doctype ? '<!DOCTYPE KNX [<!ENTITY x "y">]>' : '');
  entries[`${pid}.signature`] = 'signature';
  entries[`${pid}/${spec.projectFile || 'project.xml'}`] = spec.projectText ??
    `${head}<KNX xmlns="${NS}"><Project Id="${pid}"><ProjectInformation Name="${esc(spec.name || 'House')}"/></Project></KNX>`;
  entries[`${pid}/0.xml`] = spec.installText ?? `${head}<KNX xmlns="${NS}"><Project Id="${pid}"><Installations><Installation Name="">` +
    topology(spec.devices) + (spec.ranges ? `<GroupAddresses>${groupRanges(spec.ranges, pid)}</GroupAddresses>` : '') +
    '<Locations/></Installation></Installations></Project></KNX>';
  entries['knx_master.xml'] = master();
  Object.assign(entries, spec.files || {});
  return entries;
}

// Zips the entries and reads them back: what the host's archive operations answer.
async function zipped(entries) {
  const zip = new JSZip();
  for (const [name, text] of Object.entries(entries)) zip.file(name, text);
  const bytes = await zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' });
  const back = await JSZip.loadAsync(bytes);
  const out = new Map();
  for (const name of Object.keys(back.files)) if (!back.files[name].dir) out.set(name, await back.files[name].async('string'));
  return { bytes, entries: out };
}

// A ZIP archive of the entries (name -> text or Buffer) deflated by zlib, fast for entries of tens of MiB; an entry
// given as {deflated, size, crc} is written as it is (one compressed buffer shared by several entries).
function deflatedZip(entries) {
  const locals = [], central = [];
  let offset = 0;
  for (const [name, value] of Object.entries(entries)) {
    let entry = value;
    if (typeof value === 'string' || Buffer.isBuffer(value)) {
      const raw = Buffer.from(value);
      entry = { deflated: zlib.deflateRawSync(raw), size: raw.length, crc: zlib.crc32(raw) };
    }
    const n = Buffer.from(name);
    const fields = (head) => {
      head.writeUInt16LE(0x0800, 6);  // UTF-8 names
      head.writeUInt16LE(8, 8);       // deflate
      head.writeUInt16LE(0x21, 12);   // 1980-01-01
      head.writeUInt32LE(entry.crc >>> 0, 14);
      head.writeUInt32LE(entry.deflated.length, 18);
      head.writeUInt32LE(entry.size, 22);
      head.writeUInt16LE(n.length, 26);
    };
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    fields(local);
    const dir = Buffer.alloc(46);
    dir.writeUInt32LE(0x02014b50, 0);
    dir.writeUInt16LE(20, 4);
    dir.writeUInt16LE(20, 6);
    fields(dir.subarray(2));
    dir.writeUInt32LE(offset, 42);
    locals.push(local, n, entry.deflated);
    central.push(dir, n);
    offset += 30 + n.length + entry.deflated.length;
  }
  const size = central.reduce((a, b) => a + b.length, 0);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(central.length / 2, 8);
  end.writeUInt16LE(central.length / 2, 10);
  end.writeUInt32LE(size, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, ...central, end]);
}

// The page with the ETS modules; `p.archive(path, spec)` puts a project archive on the host's disk.
async function etsPage() {
  const p = await importPage();
  const archives = new Map();
  p.host.ops.ETSProject_fileList = ([f]) => (archives.has(f) ? [...archives.get(f).keys()].map((k) => k + '\n').join('') : '');
  p.host.ops.ETSProject_readFile = ([f, e]) => (archives.has(f) ? archives.get(f).get(e) ?? '' : '');
  // The host's limits: `p.refusals` maps "archive entry" to what the host answers for it.
  p.refusals = new Map();
  p.host.ops.ETSProject_refusal = ([f, e]) => p.refusals.get(`${f} ${e}`) ?? null;
  p.archive = async (file, spec) => p.rawArchive(file, etsEntries(spec));
  // An archive of the given entries as they are (name -> text).
  p.rawArchive = async (file, files) => {
    const { entries, bytes } = await zipped(files);
    archives.set(file, entries);
    return { file, bytes };
  };
  load(p.w, 'tools/ets/EtsProject.js');
  load(p.w, 'tools/ets/EtsCreation.js');
  p.E = p.w.EtsProject;
  p.read = (file) => p.E.read(file, { fileList: (f) => p.w.QT.ETSProject_fileList(f), readFile: (f, e) => p.w.QT.ETSProject_readFile(f, e),
    refusal: (f, e) => p.w.QT.ETSProject_refusal(f, e), language: 'en' });
  return p;
}

module.exports = { etsPage, etsEntries, zipped, deflatedZip };
