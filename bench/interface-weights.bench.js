'use strict';
// The interface size report in the page's real scripts (jsdom), on the app-UI fixture project grown to
// many widgets: getInterfaceWeights (every user's app-UI entry converted and measured) against
// getProjectWeights (every component and user record measured) and against the save's snapshot.
// Rounds alternate; medians and their ratios are printed side by side.
const path = require('node:path');
const { page } = require(path.join(__dirname, '..', 'tests', 'page', 'presenter', 'helpers.js'));
const { project } = require(path.join(__dirname, '..', 'tests', 'page', 'pemu', 'fixture.js'));

const COPIES = Number(process.env.BENCH_COPIES || 40);
const ROUNDS = Number(process.env.BENCH_ROUNDS || 7);

function median(list) {
  const s = [...list].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// The fixture with each user's interface repeated COPIES times under fresh ids.
function grown() {
  const doc = project();
  for (const u of doc.Users) {
    const ui = Array.isArray(u.UI) ? u.UI : [];
    const out = [];
    for (let k = 0; k < COPIES; k++) {
      const shift = (v) => (typeof v === 'number' ? v + 100000 * (k + 1) : v);
      for (const e of ui) {
        const c = JSON.parse(JSON.stringify(e));
        c.UId = shift(c.UId);
        if (c.parentUid !== undefined && c.parentUid !== null) c.parentUid = shift(c.parentUid);
        for (const key of ['pemuWidgetId', 'guiUUID']) if (typeof c[key] === 'string') c[key] += '-' + k;
        for (const m of c.maps || []) {
          if (typeof m.pemuWidgetId === 'string') m.pemuWidgetId += '-' + k;
          for (const mc of m.components || []) if (typeof mc.pemuWidgetId === 'string') mc.pemuWidgetId += '-' + k;
        }
        out.push(c);
      }
    }
    u.UI = out;
  }
  return doc;
}

async function main() {
  const p = await page({ prefs: { application: { pemu: true, pemuUiVersion: '1.4.0', pemuQrVersion: '2.0.0', pemuQrType: 'app' } } });
  const w = p.window;
  p.model.skin.HasPemu = true;
  if (!p.app.loadProject(w.JSON.parse(JSON.stringify(grown())))) throw new Error('the fixture did not load');
  p.model.skin.HasPemu = true;
  const time = (fn) => { const t0 = performance.now(); fn(); return performance.now() - t0; };
  const t = { interfaces: [], project: [], snapshot: [] };
  const first = p.app.getInterfaceWeights();
  if (!first.length) throw new Error('no app-UI entries: the product is off');
  for (let r = 0; r < ROUNDS; r++) {
    t.project.push(time(() => p.model.getProjectWeights()));
    t.interfaces.push(time(() => p.app.getInterfaceWeights()));
    t.snapshot.push(time(() => p.app.snapshot()));
  }
  const bytes = first.reduce((a, x) => a + x.size, 0);
  const m = { interfaces: median(t.interfaces), project: median(t.project), snapshot: median(t.snapshot) };
  const f = (x) => x.toFixed(1).padStart(8);
  console.log(`interface weights: ${first.length} users, ${bytes} bytes of app-UI text, median of ${ROUNDS} rounds (ms)`);
  console.log(`  getInterfaceWeights ${f(m.interfaces)}   getProjectWeights ${f(m.project)}   ratio ${(m.interfaces / m.project).toFixed(2)}`);
  console.log(`  getInterfaceWeights ${f(m.interfaces)}   save snapshot     ${f(m.snapshot)}   ratio ${(m.interfaces / m.snapshot).toFixed(2)}`);
  p.close && p.close();
}

main().catch((e) => { console.error(e); process.exit(1); });
