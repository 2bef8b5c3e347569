'use strict';
// The tools' readers side by side with plain work:
//   ETS, in the real window: an archive of ADDRESSES group addresses read through the host's archive
//     calls and recognised (the rules pass and the feedback pass of the shipped rules) against reading
//     the same entries through the same calls and parsing each with DOMParser alone;
//   ONLY and Modbus CSV, on the boot page's real scripts (jsdom): a file of ROWS rows imported into a
//     fresh project against ROWS plain addComponent calls of the same types on the same gateway.
// Rounds alternate; medians and their ratios are printed with the machine's load.
const path = require('node:path');
const fs = require('node:fs');
const os = require('node:os');
const { ensureDisplay, median } = require('./bench_common');
const { startApp, makeHome } = require(path.join(__dirname, '..', 'tests', 'e2e', 'harness.js'));
const { etsEntries, zipped } = require(path.join(__dirname, '..', 'tests', 'page', 'ets', 'helpers.js'));
const { importPage } = require(path.join(__dirname, '..', 'tests', 'page', 'importers', 'helpers.js'));
const { load } = require(path.join(__dirname, '..', 'tests', 'page', 'harness.js'));

ensureDisplay(__filename);

const ADDRESSES = Number(process.env.BENCH_ETS_ADDRESSES || 10000);
const ROWS = Number(process.env.BENCH_CSV_ROWS || 5000);
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);

const loadLine = () => 'load ' + os.loadavg().map((x) => x.toFixed(2)).join(', ');
const f = (ms) => ms.toFixed(1).padStart(9) + ' ms';
const line = (name, an, a, bn, b) => console.log(`  ${name} ${an} ${f(median(a))}   ${bn} ${f(median(b))}   ratio ${(median(a) / median(b)).toFixed(2)}`);

// Lights with their status feedback and temperatures, 250 addresses to a middle group.
function etsProject(n) {
  const mains = new Map();
  for (let i = 0; i < n; i++) {
    const a = i + 1;
    const main = a >> 11, middle = (a >> 8) & 7;
    if (!mains.has(main)) mains.set(main, new Map());
    const mids = mains.get(main);
    if (!mids.has(middle)) mids.set(middle, []);
    const k = Math.floor(i / 3);
    const [name, dpt] = [[`Luce ${k} on`, 'DPST-1-1'], [`Luce ${k} stato`, 'DPST-1-1'], [`Temperatura ${k}`, 'DPST-9-1']][i % 3];
    mids.get(middle).push({ n: a, address: a, name, dpt });
  }
  const ranges = [...mains].map(([main, mids]) => ({ name: `Piano ${main}`, start: main * 2048, end: main * 2048 + 2047,
    items: [...mids].map(([mid, addresses]) => ({ name: `Zona ${main}.${mid}`, start: main * 2048 + mid * 256, end: main * 2048 + mid * 256 + 255, addresses })) }));
  return etsEntries({ name: 'Bench', ranges });
}

async function ets() {
  const home = makeHome({ ZEL_MULTI_INSTANCE: '1' });
  const archive = path.join(home.env.HOME, 'bench.knxproj');
  fs.writeFileSync(archive, (await zipped(etsProject(ADDRESSES))).bytes);
  const app = await startApp({ home });
  try {
    const d = app.driver;
    await d.wait(() => d.executeScript('return !document.getElementById("zel-boot-splash") && !!window.zelManager'), 30000);
    const rules = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'dist', 'rules', 'knx_import_rules.json'), 'utf8'));
    const info = await d.executeScript(`jQuery.requireSync('tools/ets/EtsProject.js', 'EtsProject');
      window.__benchRules = arguments[0];
      var E = EtsProject;
      var p = E.read(arguments[1], { fileList: function (f) { return QT.ETSProject_fileList(f); }, readFile: function (f, e) { return QT.ETSProject_readFile(f, e); }, refusal: function (f, e) { return QT.ETSProject_refusal(f, e); }, language: 'en' });
      var tree = E.clone(p.tree);
      var r = E.rules(window.__benchRules, {});
      E.componentRulesPass(tree, r, { templates: [], words: true });
      E.feedbackPass(tree, r, { templates: [], words: true });
      return { devices: E.devices(tree).length, entries: String(QT.ETSProject_fileList(arguments[1])).split('\\n').filter(Boolean).length };`, rules, archive);
    if (info.devices < ADDRESSES / 3) throw new Error('ETS bench: recognised only ' + JSON.stringify(info));
    const reader = `var t0 = performance.now(); var E = EtsProject;
      var p = E.read(arguments[0], { fileList: function (f) { return QT.ETSProject_fileList(f); }, readFile: function (f, e) { return QT.ETSProject_readFile(f, e); }, refusal: function (f, e) { return QT.ETSProject_refusal(f, e); }, language: 'en' });
      var tree = E.clone(p.tree); var r = E.rules(window.__benchRules, {});
      E.componentRulesPass(tree, r, { templates: [], words: true });
      E.feedbackPass(tree, r, { templates: [], words: true });
      return performance.now() - t0;`;
    const bare = `var file = arguments[0]; var t0 = performance.now(); var parser = new DOMParser(); var n = 0;
      String(QT.ETSProject_fileList(file)).split('\\n').filter(Boolean).forEach(function (e) {
        n += parser.parseFromString(String(QT.ETSProject_readFile(file, e)), 'application/xml').getElementsByTagName('*').length;
      });
      return performance.now() - t0;`;
    const a = [], b = [];
    for (let i = 0; i < ROUNDS; i++) {
      if (i % 2) { b.push(await d.executeScript(bare, archive)); a.push(await d.executeScript(reader, archive)); }
      else { a.push(await d.executeScript(reader, archive)); b.push(await d.executeScript(bare, archive)); }
    }
    console.log(`ETS archive of ${ADDRESSES} group addresses (${info.entries} entries, ${info.devices} devices recognised), ${ROUNDS} rounds, real window`);
    line('read and recognised', 'EtsProject', a, 'DOMParser alone', b);
  } finally {
    await app.stop();
    home.remove();
  }
}

// ---- ONLY and Modbus CSV ------------------------------------------------------------------------

// ONLY rows: one a channel, whole devices (two-output switch modules 0x43 and shutter modules 0x44 in
// turn) until at least n rows.
function onlyCsv(n, table) {
  const out = [];
  for (let dev = 0; out.length < n; dev++) {
    const kind = dev % 2 ? '44' : '43';
    const mod = table.find((m) => String(m.id).toUpperCase() === '0X' + kind);
    const address = `${kind}.${String((dev >> 8) & 255).padStart(2, '0')}.${String(dev & 255).padStart(2, '0')}`;
    for (const c of mod.zm_component_list) {
      out.push(['x', address, 'm', c.label, 'c', `Punto ${out.length}`, 'f', `Piano ${dev % 4}`, 'r', `Stanza ${dev % 10}`].join(';'));
    }
  }
  return out.join('\r\n');
}

const MODBUS_TYPES = ['switch', 'info', 'slider', 'info-color'];
function modbusCsv(n) {
  const rows = [];
  for (let i = 0; i < n; i++) {
    const f = new Array(27).fill('');
    Object.assign(f, { 0: 'modbus', 1: MODBUS_TYPES[i % 4], 2: `Quadro ${i % 5}/Linea ${i % 20}`, 3: `Registro ${i}`, 4: '1', 5: '3', 6: String(i), 7: '1',
      10: 'int16', 11: '0', 12: '100', 13: '1', 17: '1', 18: '6', 19: String(i), 20: '1', 23: 'int16' });
    rows.push(f.join(';'));
  }
  return rows.join('\n');
}

async function csv() {
  const p = await importPage();
  const w = p.w;
  const app = w.application;
  load(w, 'tools/scripts/ProjectScripts.js');
  load(w, 'tools/ONLY/ONLYSetup.js');
  const S = w.ProjectScripts, O = w.ONLYSetup;
  const table = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'dist', 'declarations', 'only', 'fields.json'), 'utf8')).mit;
  const onlyText = onlyCsv(ROWS, table);
  const modbusText = modbusCsv(ROWS);
  const env = () => S.pageEnv();
  const settled = () => new Promise((resolve) => w.queueMicrotask(resolve));
  const fresh = () => { app.newProject(); };
  const time = async (fn) => { fresh(); const t0 = w.performance.now(); const r = fn(); await settled(); return { ms: w.performance.now() - t0, r }; };

  const onlyRows = O.parse(onlyText, table);
  const ONLY_ROWS = onlyRows.length;
  if (ONLY_ROWS < ROWS) throw new Error(`ONLY bench: ${ONLY_ROWS} rows read of ${ROWS}`);
  const onlyTypes = onlyRows.map((r) => r.params.type);
  const only = () => time(() => {
    const out = O.create(env(), O.parse(onlyText, table));
    if (out.created !== ONLY_ROWS) throw new Error('ONLY bench: ' + JSON.stringify(out));
  });
  const onlyPlain = () => time(() => {
    const gw = O.gateway(env(), 'ONLY', {});
    const root = w.zelManager.getComponentsRoot();
    for (let i = 0; i < ONLY_ROWS; i++) app.addComponent({ type: onlyTypes[i], name: 'Punto ' + i, gateway: gw }, root);
  });
  const modbus = () => time(() => {
    const gw = app.addGateway({ protocol: 'modbusrtu2', name: 'Bus' });
    const out = S.modbusImport(env(), modbusText, gw);
    if (out.count !== ROWS) throw new Error('Modbus bench: ' + JSON.stringify(out));
  });
  const modbusPlain = () => time(() => {
    const gw = app.addGateway({ protocol: 'modbusrtu2', name: 'Bus' });
    const root = w.zelManager.getComponentsRoot();
    for (let i = 0; i < ROWS; i++) app.addComponent({ type: MODBUS_TYPES[i % 4], name: 'Registro ' + i, gateway: gw }, root);
  });
  const pairs = [['ONLY CSV', 'import', only, 'addComponent', onlyPlain], ['Modbus CSV', 'import', modbus, 'addComponent', modbusPlain]];
  console.log(`ONLY and Modbus CSV files of ${ROWS} rows against ${ROWS} plain addComponent calls, ${ROUNDS} rounds, jsdom`);
  for (const [name, an, fa, bn, fb] of pairs) {
    const a = [], b = [];
    for (let i = 0; i < ROUNDS; i++) {
      if (i % 2) { b.push((await fb()).ms); a.push((await fa()).ms); }
      else { a.push((await fa()).ms); b.push((await fb()).ms); }
    }
    line(name.padEnd(11), an, a, bn, b);
  }
}

(async () => {
  console.log('tools benchmark, ' + loadLine());
  await csv();
  await ets();
})().catch((e) => { console.error(e); process.exitCode = 1; });
