'use strict';
// Fuzzing of the page's readers of outside text, with fast-check: the ETS archive reader (its XML entries),
// the project JSON reader (through the presenter's open), and the file importers' byte decoder and XML reader.
// Inputs are made from the pieces these formats are built of and from cut and spliced valid documents.
// A reader may refuse an input only in its own words; any other exception, or a model that no longer takes
// a valid project afterwards, is a finding (the input is printed, shrunk).
//
// Usage: node tests/fuzz/page/parsers.fuzz.js [seconds per reader, default 5] [reader...]
const fc = require('fast-check');
const path = require('node:path');
const { makePage } = require(path.join(__dirname, '..', '..', 'page', 'harness'));
const { page: presenterPage, projectText } = require(path.join(__dirname, '..', '..', 'page', 'presenter', 'helpers'));
const { etsEntries } = require(path.join(__dirname, '..', '..', 'page', 'ets', 'helpers'));

const seconds = Number(process.argv[2] || 5);
const only = process.argv.slice(3);

// Text made of the format's own pieces, hostile ones among them.
const XML_PIECES = ['<KNX xmlns="http://knx.org/xml/project/21">', '</KNX>', '<Project Id="P-0123">', '</Project>',
  '<ProjectInformation Name="H"/>', '<Installations><Installation Name="">', '</Installation></Installations>',
  '<GroupAddresses><GroupRanges>', '</GroupRanges></GroupAddresses>', '<GroupRange RangeStart="1" RangeEnd="65535" Name="R">',
  '</GroupRange>', '<GroupAddress Id="P-0123-0_GA-1" Address="2049" Name="L" DatapointType="DPST-1-1"/>',
  '<GroupAddress Address="-1" DatapointType="DPST-999999-1 DPT-1"/>', '<DeviceInstance Id="d" ProductRefId="M-0001_H-1">',
  '</DeviceInstance>', '<ComObjectInstanceRef RefId="O-1_R-1" Links="GA-1 GA-1"/>', '<!DOCTYPE KNX [<!ENTITY x "yy">]>',
  '&x;', '&amp;', '&#0;', '&#xD800;', '<![CDATA[<]]>', '<?xml version="1.0" encoding="utf-8"?>', '<', '>', '"', '\u0000',
  '\uD800', '\uFFFF', 'Address="1e999"', ' Name="__proto__"', ' Id="constructor"'];
const pieces = (list) => fc.array(fc.oneof(fc.constantFrom(...list), fc.string({ maxLength: 8 }), fc.string({ unit: 'binary', maxLength: 4 })),
  { maxLength: 60 }).map((a) => a.join(''));
// A valid text cut, spliced and repeated.
const mutated = (texts, extra) => fc.tuple(fc.constantFrom(...texts), fc.nat(), fc.nat(), extra, fc.nat({ max: 3 }))
  .map(([t, a, b, insert, times]) => {
    const i = a % (t.length + 1), j = i + (b % (t.length - i + 1));
    return t.slice(0, i) + insert.repeat(times + 1) + t.slice(j);
  });

async function etsReader() {
  const p = makePage([path.join(__dirname, '..', '..', '..', 'node_modules', 'jquery', 'dist', 'jquery.js'),
    'js/page-utilities.js', 'parsers/common/Importer.js', 'tools/ets/EtsProject.js'], {});
  const E = p.window.EtsProject;
  const valid = etsEntries({ ranges: [{ name: 'Luci', start: 2048, end: 4095, addresses: [{ n: 1, address: 2049, name: 'L', dpt: 'DPST-1-1' }] }] });
  const names = Object.keys(valid);
  const texts = Object.values(valid);
  const entry = fc.oneof(pieces(XML_PIECES), mutated(texts, pieces(XML_PIECES)));
  // What the host may answer when asked which limit an archive is past.
  const refusals = [null, { limit: 'entries', most: 50000 }, { limit: 'entry', most: 64 }, { limit: 'total', most: 256 },
    { limit: '__proto__', most: 1 }, { limit: 'toString' }, 'entries', 0, {}];
  return {
    arbitrary: fc.tuple(fc.constantFrom(...names), entry, fc.boolean(), fc.constantFrom(...refusals)),
    run([name, text, listed, refusal]) {
      const files = Object.assign({}, valid, { [name]: text });
      const env = {
        fileList: () => (listed ? Object.keys(files).map((k) => k + '\n').join('') : text),
        readFile: (_, e) => (Object.prototype.hasOwnProperty.call(files, e) ? files[e] : ''),
        refusal: () => refusal,
        language: 'en',
      };
      try {
        const r = E.read('/home/u/p.knxproj', env);
        if (!r || !r.tree) throw new Error('no tree read');
      } catch (e) {
        if (!(e && typeof e.userText === 'string')) throw e;
      }
    },
    close: () => p.window.close(),
  };
}

async function projectReader() {
  const p = await presenterPage();
  const house = projectText([{ name: 'admin', password: 'x' }]);
  const doc = JSON.parse(house);
  const json = fc.oneof(
    fc.jsonValue({ maxDepth: 6 }),
    fc.record({ Application: fc.jsonValue({ maxDepth: 2 }), Gateways: fc.jsonValue({ maxDepth: 3 }),
      Components: fc.array(fc.dictionary(fc.constantFrom('UId', 'type', 'name', 'gateway', 'parentUId', '__proto__', 'constructor'),
        fc.jsonValue({ maxDepth: 2 })), { maxLength: 8 }), Users: fc.jsonValue({ maxDepth: 3 }) }, { requiredKeys: [] }),
    mutated([house], fc.constantFrom('', '{', '}', '[', ']', '"', ',', 'null', '1e999', '"__proto__":{}', '\uD800')).map((t) => {
      try { return JSON.parse(t); } catch (_) { return t; }
    }),
  );
  return {
    arbitrary: json,
    run(value) {
      p.closeAlert();
      const opened = p.app.loadProject(p.window.JSON.parse(JSON.stringify(value === undefined ? null : value)));
      if (typeof opened !== 'boolean') throw new Error('the open answers no boolean');
      p.closeAlert();
      // the model still takes a project
      if (!p.app.loadProject(p.window.JSON.parse(JSON.stringify(doc))) || !p.componentNames().includes('Hall')) {
        throw new Error('a valid project no longer opens after this input');
      }
    },
    close: () => p.window.close(),
  };
}

async function importerReaders() {
  const p = makePage([path.join(__dirname, '..', '..', '..', 'node_modules', 'jquery', 'dist', 'jquery.js'),
    'js/page-utilities.js', 'parsers/common/Importer.js'], {});
  const I = p.window.Importer;
  const own = new Set(['XML files with a DOCTYPE are not accepted', 'Invalid XML file']);
  const heads = [[0xEF, 0xBB, 0xBF], [0xFF, 0xFE], [0xFE, 0xFF], [...Buffer.from('<?xml version="1.0" encoding="latin1"?>')], []];
  return {
    arbitrary: fc.tuple(fc.constantFrom(...heads), fc.uint8Array({ maxLength: 400 }), pieces(XML_PIECES)),
    run([head, bytes, xml]) {
      const text = I.decode(new p.window.Uint8Array([...head, ...bytes]));
      if (typeof text !== 'string') throw new Error('decode answers no text');
      for (const t of [text, xml]) {
        try {
          const doc = I.parseXml(t);
          if (!doc || !doc.documentElement) throw new Error('no document');
        } catch (e) {
          if (!own.has(e && e.message)) throw e;
        }
      }
    },
    close: () => p.window.close(),
  };
}

const READERS = { ets: etsReader, project: projectReader, importers: importerReaders };

async function main() {
  let failed = false;
  for (const [name, make] of Object.entries(READERS)) {
    if (only.length && !only.includes(name)) continue;
    const reader = await make();
    let runs = 0;
    const started = Date.now();
    const out = fc.check(fc.property(reader.arbitrary, (input) => { runs++; reader.run(input); }), {
      numRuns: Number.MAX_SAFE_INTEGER, interruptAfterTimeLimit: seconds * 1000, markInterruptAsFailure: false,
      seed: Number(process.env.PAGE_FUZZ_SEED || Date.now() % 2147483647),
    });
    const took = ((Date.now() - started) / 1000).toFixed(1);
    if (out.failed) {
      failed = true;
      console.error(`page fuzz: ${name}: finding after ${runs} runs (seed ${out.seed}, path ${out.counterexamplePath})`);
      console.error(fc.defaultReportMessage(out));
    } else {
      console.log(`page fuzz: ${name}: ${runs} runs in ${took} s, nothing found`);
    }
    reader.close();
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
