'use strict';
// Project transfers of 32 MiB made by the page in the real window through its desktop object (zelDesk.ZELUpload,
// zelDesk.ZELDownload, progress records to the last one), against the bare client library making the same
// requests to the same test server (build/bench/zel_bench upload|download|download-fast), each pair alternated:
// upload, the standard download, and the download with the default settings (the fast path), that one also
// against the bare client's standard download. Prints median and range of the per-pair ratios with each goal.
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const common = require('./bench_common.js');

common.ensureDisplay(__filename);
const { root, program, startSession, median, mainReady } = common;
const { startZelServer } = require(path.join(root, 'tests', 'e2e', 'harness.js'));
const ROUNDS = Math.max(5, Number(process.env.BENCH_ROUNDS || 5));
const SIZE = Number(process.env.BENCH_TRANSFER_MIB || 32) << 20;
const zelBench = path.join(root, 'build', 'bench', 'zel_bench');

// A database-like file: blocks of text rows between blocks of noise, so that compression does some work.
function databaseFile(file, seed) {
  const out = Buffer.alloc(SIZE);
  for (let off = 0, block = 0; off < SIZE; off += 4096, block++) {
    const end = Math.min(SIZE, off + 4096);
    if (block % 2) {
      for (let i = off; i < end; i += 64) crypto.createHash('sha512').update(`${seed}:${i}`).digest().copy(out, i, 0, end - i);
    } else {
      out.write(`row ${block} seed ${seed} value ${(block * 7919) % 10007} `.repeat(100), off, end - off, 'latin1');
    }
  }
  fs.writeFileSync(file, out);
}

function bare(kind, port, file) {
  const args = [kind, String(port)];
  if (file) args.push(file);
  const r = spawnSync(zelBench, args, { encoding: 'utf8' });
  const secs = Number(r.stdout.trim());
  if (r.status !== 0 || !(secs > 0)) throw new Error(`bare ${kind} failed: ${r.stdout}${r.stderr}`);
  return secs;
}

// One transfer through the page's desktop object; its seconds from the call to the last progress record.
async function page(driver, kind, file, fast) {
  const r = await driver.executeAsyncScript(
    `const [kind, file, fast, done] = arguments;
     presenter.preferences.setParameter('fastDownload', fast);
     const timer = setTimeout(() => done({ error: 'no last record' }), 600000);
     const t0 = performance.now();
     const cb = (m) => {
       if (!m || m.IsEnd !== 'true') return;
       clearTimeout(timer);
       done({ secs: (performance.now() - t0) / 1000, info: m.GetInfo });
     };
     const started = kind === 'upload' ? zelDesk.ZELUpload(file, cb) : zelDesk.ZELDownload(file, cb);
     if (started !== '') done({ error: 'not started: ' + started });`,
    kind, file, fast === true);
  if (r.error || r.info !== 'ok') throw new Error(`page ${kind}: ${r.error || r.info}`);
  return r.secs;
}

function row(label, pageSecs, bareSecs, goal) {
  const ratios = pageSecs.map((p, i) => p / bareSecs[i]);
  const f = (xs) => `${median(xs).toFixed(3)} s (${Math.min(...xs).toFixed(3)}-${Math.max(...xs).toFixed(3)})`;
  console.log(`${label}: page ${f(pageSecs)}, bare client ${f(bareSecs)}; ratio ${median(ratios).toFixed(2)} ` +
    `(${Math.min(...ratios).toFixed(2)}-${Math.max(...ratios).toFixed(2)}) over ${ratios.length} alternated pairs (goal ${goal})`);
}

(async () => {
  common.requireBuilt();
  if (!fs.existsSync(zelBench)) throw new Error(`missing ${zelBench}: build the benchmarks first`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zel-transfers-'));
  const files = [path.join(dir, 'a.db'), path.join(dir, 'b.db')];
  files.forEach((f, i) => databaseFile(f, i + 1));
  const down = path.join(dir, 'down.db');
  const server = await startZelServer();
  const s = await startSession(program, { ZEL_LOG: 'warn' });
  const t = { up: [[], []], std: [[], []], fast: [[], []], fastStd: [] };
  try {
    await mainReady(s.driver);
    const connected = await s.driver.executeAsyncScript(
      `const [port, done] = arguments;
       setTimeout(() => done(false), 20000);
       zelDesk.ZELConnect('127.0.0.1', port, 'admin', 'admin', (e) => { if (e && e.connection === 'Connection Ready') done(true); });`,
      String(server.port));
    if (!connected) throw new Error('the page did not connect');
    let onServer = -1;
    const upload = async (who) => {
      const i = onServer === 0 ? 1 : 0;
      const secs = who === 'page' ? await page(s.driver, 'upload', files[i]) : bare('upload', server.port, files[i]);
      onServer = i;
      return secs;
    };
    const fresh = () => fs.rmSync(down, { force: true });
    for (let r = 0; r < ROUNDS; r++) {
      // Who goes first changes every round.
      const order = r % 2 ? ['bare', 'page'] : ['page', 'bare'];
      for (const who of order) t.up[who === 'page' ? 0 : 1].push(await upload(who));
      for (const who of order) {
        fresh();
        t.std[who === 'page' ? 0 : 1].push(who === 'page' ? await page(s.driver, 'download', down, false) : bare('download', server.port));
      }
      for (const who of r % 2 ? ['stream', ...order] : [...order, 'stream']) {
        fresh();
        if (who === 'page') t.fast[0].push(await page(s.driver, 'download', down, true));
        else if (who === 'bare') t.fast[1].push(bare('download-fast', server.port));
        else t.fastStd.push(bare('download', server.port));
      }
    }
  } finally {
    await s.stop();
    await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  const mib = SIZE >> 20;
  row(`upload ${mib} MiB`, t.up[0], t.up[1], '<= 1.25');
  row(`download ${mib} MiB, standard path`, t.std[0], t.std[1], '<= 1.25');
  row(`download ${mib} MiB with the default settings (fast path), against the bare client making the same shell requests`,
    t.fast[0], t.fast[1], '<= 1.25');
  row(`download ${mib} MiB with the default settings (fast path), against the bare client's standard download`,
    t.fast[0], t.fastStd, '<= 1.25');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
