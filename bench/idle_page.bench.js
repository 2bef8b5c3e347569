'use strict';
// The idle page: the program with a project open and nothing happening, against the bare engine showing a still
// page, both running side by side and measured over the same windows of time. Prints the CPU time the web
// engine's process spends per second of idle (its main thread, its painting threads, the rest), median and range
// over the windows, and the host process's. BENCH_COMPARE: another build of the program, measured beside.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const common = require('./bench_common.js');

common.ensureDisplay(__filename);
const { program, floor, startSession, median, mainReady, writeProject, openAsAdmin, projectText } = common;
const ROUNDS = Math.max(5, Number(process.env.BENCH_ROUNDS || 5));
const SECONDS = Number(process.env.BENCH_IDLE_SECONDS || 30);
const COUNT = Number(process.env.BENCH_COMPONENTS || 20000);
const TICK = 100;  // clock ticks a second of /proc/<pid>/task/<tid>/stat

// The processes started for a session's home (they inherit its data root).
function processesOf(home) {
  const mark = `ZEL_DATA_ROOT=${home.env.ZEL_DATA_ROOT}\0`;
  const out = [];
  for (const e of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    try {
      if (!fs.readFileSync(`/proc/${e}/environ`, 'utf8').includes(mark)) continue;
      out.push({ pid: Number(e), exe: path.basename(fs.readFileSync(`/proc/${e}/cmdline`, 'utf8').split('\0')[0]) });
    } catch (_) {}
  }
  return out;
}

// Clock ticks (user + system) in a /proc stat line.
function statTicks(file) {
  const stat = fs.readFileSync(file, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return { name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), ticks: Number(f[11]) + Number(f[12]) };
}

// A process's clock ticks: all of its threads' (those ended included), its main thread's, and each painting
// thread's by id.
function ticks(pid) {
  const t = { total: 0, main: 0, painting: new Map() };
  try {
    t.total = statTicks(`/proc/${pid}/stat`).ticks;
    t.main = statTicks(`/proc/${pid}/task/${pid}/stat`).ticks;
    for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
      try {
        const th = statTicks(`/proc/${pid}/task/${tid}/stat`);
        if (/llvmpipe|Compositor|Skia|Paint|Raster/.test(th.name)) t.painting.set(tid, th.ticks);
      } catch (_) {}
    }
  } catch (_) {}
  return t;
}

// Ticks spent between two readings of a process: total, main thread, painting threads (a painting thread
// that ended meanwhile is left out of painting and counts as other), other.
function spent(a, b) {
  let painting = 0;
  for (const [tid, n] of b.painting) painting += n - (a.painting.get(tid) || 0);
  const total = b.total - a.total;
  const main = b.main - a.main;
  return { total, main, painting, other: total - main - painting };
}

async function programSession(binary) {
  const s = await startSession(binary, { ZEL_LOG: 'warn' });
  await mainReady(s.driver);
  await writeProject(s.driver, projectText(COUNT), path.join(s.home.dir, 'idle.zel'));
  if (!await openAsAdmin(s.driver, path.join(s.home.dir, 'idle.zel'), 'return ok;')) throw new Error('the project did not open');
  return s;
}

async function floorSession() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'idle-floor-'));
  fs.writeFileSync(path.join(dir, 'index.html'), '<!DOCTYPE html><html><body><h1>Still page</h1><p>Nothing moves here.</p></body></html>');
  const s = await startSession(floor, { FLOOR_ROOT: dir });
  await s.driver.wait(async () => (await s.driver.executeScript('return document.readyState')) === 'complete', 30000);
  const stop = s.stop;
  return { ...s, stop: async () => { await stop(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

(async () => {
  common.requireBuilt();
  const sides = [];
  try {
    sides.push({ name: 'halvec-manager', session: await programSession(program) });
    if (process.env.BENCH_COMPARE) sides.push({ name: `compared (${process.env.BENCH_COMPARE})`, session: await programSession(process.env.BENCH_COMPARE) });
    sides.push({ name: 'bare engine, still page', session: await floorSession() });
    for (const side of sides) {
      const procs = processesOf(side.session.home);
      side.web = procs.filter((p) => p.exe === 'WebKitWebProcess');
      side.host = procs.filter((p) => p.exe !== 'WebKitWebProcess' && p.exe !== 'WebKitNetworkProcess');
      if (!side.web.length) throw new Error(`no web process for ${side.name}`);
      side.rows = [];
    }
    // what the open left to do settles first
    await new Promise((r) => setTimeout(r, 10000));
    for (let i = 0; i < ROUNDS; i++) {
      const at = Date.now();
      const before = sides.map((s) => ({ web: s.web.map((p) => ticks(p.pid)), host: s.host.map((p) => ticks(p.pid)) }));
      await new Promise((r) => setTimeout(r, SECONDS * 1000));
      const secs = (Date.now() - at) / 1000;
      sides.forEach((s, k) => {
        const row = { web: 0, main: 0, painting: 0, other: 0, host: 0 };
        s.web.forEach((p, j) => {
          const d = spent(before[k].web[j], ticks(p.pid));
          row.web += d.total;
          row.main += d.main;
          row.painting += d.painting;
          row.other += d.other;
        });
        s.host.forEach((p, j) => { row.host += spent(before[k].host[j], ticks(p.pid)).total; });
        for (const kind of Object.keys(row)) row[kind] = (row[kind] * 1000) / TICK / secs;
        s.rows.push(row);
      });
    }
  } finally {
    for (const s of sides) await s.session.stop();
  }
  const f = (s, kind) => {
    const xs = s.rows.map((r) => r[kind]);
    return `${median(xs).toFixed(1)} (${Math.min(...xs).toFixed(1)}-${Math.max(...xs).toFixed(1)})`;
  };
  const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  console.log(`idle page: ${COUNT} components open, nothing happening; CPU ms a second of idle, median (range) of ${ROUNDS} windows of ${SECONDS} s (load ${load})`);
  for (const s of sides) {
    console.log(`  ${s.name}: web process ${f(s, 'web')} = main thread ${f(s, 'main')} + painting ${f(s, 'painting')} + other ${f(s, 'other')}; host ${f(s, 'host')}`);
  }
  const bare = sides[sides.length - 1];
  const r = sides[0].rows.map((row, i) => row.web / Math.max(bare.rows[i].web, 0.1));
  console.log(`idle web process against the bare engine's still page: ratio ${median(r).toFixed(2)} (${Math.min(...r).toFixed(2)}-${Math.max(...r).toFixed(2)}) (no goal: the engine's own idle work grows with the page's memory)`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
