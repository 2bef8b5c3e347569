'use strict';
// Two importers on the boot page's real scripts (jsdom, the components tree mounted), each driven
// through its dialog like Tools > Import, with the step runner's spacing set to 0:
//   the By-me plant of 1,000 devices (one component each) against 1,000 plain addComponent calls of
//   the same components (same types, parameters, gateways and groups), and
//   the Aernova re-run of 100 zones on a project already holding them (every component found again,
//   only the groups made anew) against 100 plain addComponent calls of zone groups on that project.
// A fresh project every round; the order within a round alternates. Medians and ratios side by side.
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { importPage } = require(path.join(__dirname, '..', 'tests', 'page', 'importers', 'helpers.js'));

const DEVICES = Number(process.env.BENCH_DEVICES || 1000);
const ZONES = Number(process.env.BENCH_ZONES || 100);
const ROUNDS = Number(process.env.BENCH_ROUNDS || 3);
const PLANT = '/home/u/bench-plant.xml';

function median(list) {
  const s = [...list].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function load() {
  try {
    return execFileSync('uptime', { encoding: 'utf8' }).trim();
  } catch (_) {
    return 'load ' + require('node:os').loadavg().map((x) => x.toFixed(2)).join(', ');
  }
}

// Single-part families, so that a device makes one component: a By-me switch, a By-me shutter, a
// KNX switch (trigger) and a power meter, in turn; two configurators share the devices.
const FAMILIES = [
  { code: '61', dpt: 'DPTSwitch', type: 'switch', group: 'Switches', knx: false },
  { code: '62', dpt: 'DPTShutter', type: 'shutter', group: 'Shutters', knx: false },
  { code: '60', dpt: 'DPTSwitch', type: 'switch', group: 'Switches', knx: true },
  { code: '6E', dpt: 'DPTActivePower', type: 'info', group: 'Power', knx: false },
];
const hex = (n) => n.toString(16).toUpperCase().padStart(4, '0');
const ga = (n) => `${n >> 11 & 0x1F}/${n >> 8 & 0x07}/${n & 0xFF}`;
const pa = (n) => `${n >> 12 & 0x0F}.${n >> 8 & 0x0F}.${n & 0xFF}`;

function devices(count) {
  const out = [];
  for (let i = 0; i < count; i++) {
    const f = FAMILIES[i % FAMILIES.length];
    out.push({ i, f, conf: i < count / 2 ? '0001' : '0002', index: String(i + 1), zone: 'Floor ' + (i % 3), room: 'Room ' + (i % 40),
      label: 'Point ' + i, write: 0x0100 + 2 * i, read: 0x0101 + 2 * i, address: 0x1000 + i });
  }
  return out;
}

function plantXml(list) {
  const confs = {};
  for (const d of list) {
    const objects = `<groupobject address="${hex(d.write)}"/>` + (d.f.knx ? `<groupobject address="${hex(d.read)}"/>` : '');
    (confs[d.conf] = confs[d.conf] || []).push(`<index index="${d.index}" label="${d.label}" room="${d.room}" zone="${d.zone}">` +
      `<datapointtypes><datapointtype type="${d.f.dpt}">${objects}</datapointtype></datapointtypes>` +
      `<device address="${hex(d.address)}" type="${d.f.code}"><functionalblock index="1" main="True"/></device></index>`);
  }
  return '<?xml version="1.0" encoding="UTF-8"?>\n<plant>' + Object.entries(confs).map(([a, rows]) =>
    `<configurator address="${a}" offset="20"><application id="0">${rows.join('\n')}</application></configurator>`).join('\n') + '</plant>\n';
}

// The parameters the importer gives each device's component (the gateway by protocol).
function plainParams(list) {
  return list.map((d) => {
    const name = [d.index, d.zone, d.room, d.label].join(',');
    if (d.f.knx) {
      return { conf: d.conf, group: d.f.group, knx: true, params: { type: d.f.type, name: d.index + ' (TR),' + [d.zone, d.room, d.label].join(','),
        'knx/write-address': ga(d.write), 'knx/feedback-address': ga(d.read) } };
    }
    return { conf: d.conf, group: d.f.group, knx: false, params: { type: d.f.type, name, 'vimar/group-address': ga(d.write),
      'vimar/physical-address': pa(d.address), 'vimar/device-pid': d.f.code, 'vimar/device-fid': '1' } };
  });
}

async function main() {
  const p = await importPage();
  const w = p.w;
  const app = w.application;
  const stack = w.pageKit.executionStack;
  const execute = stack.execute;
  stack.execute = function (ms, hide, progress) { return execute.call(this, 0, hide, progress); };

  // Resolves when the run's progress dialog has left the page (a direct child of the body).
  const runEnd = () => new Promise((resolve) => {
    const gone = () => !w.document.querySelector('.kit-execution-stack');
    const mo = new w.MutationObserver(() => { if (gone()) { mo.disconnect(); resolve(); } });
    mo.observe(w.document.body, { childList: true });
  });
  // The page's deferred work of the calls (the tree's redraw is a microtask) is part of a plain run.
  const settled = () => new Promise((resolve) => w.queueMicrotask(resolve));
  // Empty steps at spacing 0: what the runner's timers alone cost a step.
  const emptySteps = (n) => new Promise((resolve) => {
    const t0 = w.performance.now();
    for (let i = 0; i < n; i++) stack.push(() => {});
    stack.push(() => resolve((w.performance.now() - t0) / n));
    stack.execute(0, false, false);
  });
  const fresh = () => { app.newProject(); };
  const confirm = async () => {
    const end = runEnd();
    const t0 = w.performance.now();
    p.ok();
    await end;
    return w.performance.now() - t0;
  };

  const list = devices(DEVICES);
  p.file(PLANT, plantXml(list));
  const plain = plainParams(list);

  const byme = async () => {
    fresh();
    p.open('parsers/vimar/byme.js');
    await p.pick('byme-file', PLANT);
    const ms = await confirm();
    const made = app.getComponentsByType('switch,shutter,info').length;
    if (p.alerts.length || made !== DEVICES) throw new Error(`By-me import: ${made} components, alerts ${p.alerts.join(' | ')}`);
    return ms;
  };
  // The same components on the same gateways, in the same groups, made ready beforehand.
  const bymePlain = async () => {
    fresh();
    const I = w.Importer;
    const knx = I.newGateway('knx', 'Knx', { 'knx/address': '192.168.1.250' });
    const vimar = I.newGateway('vimar', 'Vimar', { 'knx/address': '192.168.1.250' });
    const holders = {};
    for (const conf of ['0001', '0002']) {
      const top = I.group('Vimar-Configurator 0x' + conf, undefined, { gateway: vimar });
      const auto = I.group('Vimar-Automation', top, { gateway: vimar });
      holders[conf] = { Switches: I.group('Switches', auto, { gateway: vimar }), Shutters: I.group('Shutters', auto, { gateway: vimar }),
        Power: I.group('Vimar-Power', top, { gateway: vimar }) };
    }
    const t0 = w.performance.now();
    for (const c of plain) {
      const node = app.addComponent(Object.assign({ gateway: c.knx ? knx : vimar }, c.params), holders[c.conf][c.group]);
      if (!node) throw new Error('addComponent ' + c.params.type);
    }
    await settled();
    return w.performance.now() - t0;
  };

  const aernova = () => {
    p.open('parsers/aernova/TU01TU02.js');
    p.set('aernova-address', '127.0.0.1');
    p.set('aernova-zones', String(ZONES));
    return confirm();
  };
  const components = () => app.getComponentsByType('info,info-color,thermostat,combo,switch').length;
  // A project holding the zones: one run made before the round's measures.
  const holding = async () => {
    fresh();
    await aernova();
    return components();
  };
  const rerun = async (held) => {
    const ms = await aernova();
    if (p.alerts.length || components() !== held) throw new Error(`Aernova re-run: ${components()} components for ${held}, alerts ${p.alerts.join(' | ')}`);
    return ms;
  };
  const aernovaPlain = async () => {
    const gw = app.getGatewaysByProtocol('modbusrtutcp')[0];
    const main = w.Importer.group('Aernova Plain', undefined, { gateway: gw });
    const t0 = w.performance.now();
    for (let z = 1; z <= ZONES; z++) {
      if (!app.addComponent({ type: 'group', name: 'Zone ' + z, gateway: gw }, main)) throw new Error('addComponent group');
    }
    await settled();
    const ms = w.performance.now() - t0;
    app.removeComponent(main);
    return ms;
  };

  const t = { byme: [], bymePlain: [], aernova: [], aernovaPlain: [], step: [] };
  // warm up: every script and type compiled once
  await byme(); await bymePlain();
  let held = await holding();
  await rerun(held); await aernovaPlain();
  for (let r = 0; r < ROUNDS; r++) {
    const pair = async (a, b, ta, tb) => {
      if (r % 2) { ta.push(await a()); tb.push(await b()); } else { tb.push(await b()); ta.push(await a()); }
    };
    await pair(byme, bymePlain, t.byme, t.bymePlain);
    held = await holding();
    await pair(() => rerun(held), aernovaPlain, t.aernova, t.aernovaPlain);
    t.step.push(await emptySteps(200));
  }
  const f = (x) => x.toFixed(1).padStart(8);
  const row = (name, a, b, an, bn) => {
    const ma = median(a), mb = median(b);
    console.log(`  ${name} ${an} ${f(ma)}   ${bn} ${f(mb)}   ratio ${(ma / mb).toFixed(2)}`);
  };
  console.log(`importer runs (step spacing 0): median of ${ROUNDS} rounds (ms); ${load()}`);
  row('by-me  ', t.byme, t.bymePlain, `plant of ${DEVICES} devices`, `${DEVICES} addComponent`);
  row('aernova', t.aernova, t.aernovaPlain, `re-run of ${ZONES} zones    `, `${ZONES} addComponent `);
  const step = median(t.step);
  console.log(`  note    an empty step costs ${step.toFixed(2)} ms at spacing 0 (the timer's floor): about ${(step * DEVICES).toFixed(0)} ms of the ` +
    `by-me run's ${DEVICES} device steps, ${(step * ZONES).toFixed(0)} ms of the re-run's ${ZONES} zone steps`);
}

main().then(() => process.exit(0), (e) => { console.error(e); process.exit(1); });
