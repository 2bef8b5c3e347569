const { startPage } = require('/work/p2page/tests/page/bootpage');
const p = startPage({ types: ['switch'] });
const w = p.window, m = w.zelManager, root = m.getComponentsRoot();
const groups = [];
for (let g = 0; g < 150; g++) { const n = m.addComponent(undefined, root, undefined, 'group'); n.data.addParamVal('name', 'Floor ' + g); groups.push(n); }
for (let i = 0; i < 19850; i++) { const n = m.addComponent(undefined, i % 10 ? groups[i % 150] : root, undefined, 'switch'); n.data.addParamVal('name', 'Light ' + i); n.data.addParamVal('gateway', m.getVirtualGateway ? m.getVirtualGateway() : undefined); }
const S = w.ZelComponentSearch;
let made = 0; const mk = S.makeTexts; S.makeTexts = function () { made++; return mk.apply(this, arguments); };
const T = 'Light 1234';
for (let r = 0; r < 4; r++) {
  let last = null; const t0 = performance.now(); made = 0; const rev = [w.Node.revision.tree, w.Node.revision.data];
  const per = [];
  for (let i = 1; i <= T.length; i++) { const a = performance.now(); last = S.find(root, T.slice(0, i), null, last); per.push([T.slice(0,i), last.narrowed, last.nodes.length, Math.round(performance.now() - a)]); }
  console.log(Math.round(performance.now() - t0), 'made', made, 'rev', rev, [w.Node.revision.tree, w.Node.revision.data], JSON.stringify(per));
}
