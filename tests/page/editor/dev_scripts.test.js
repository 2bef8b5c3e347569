'use strict';
// The developer scripts that act on the interface editor, against the real model and editor:
// FixOutOfInterfaceComponents.js keeps a map's widgets inside their page on every editor build.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { setup, plainIn } = require('./harness');

const DIST = path.resolve(__dirname, '../../../dist');
const run = (ctx, f) => vm.runInContext(fs.readFileSync(path.join(DIST, f), 'utf8'), ctx, { filename: f });

function withScript() {
  const s = setup();
  s.ctx.zelManager = s.m;
  s.ctx.application = s.app;
  run(s.ctx, 'tools/scripts/ProjectScripts.js');
  run(s.ctx, 'script/FixOutOfInterfaceComponents.js');
  return s;
}

test('FixOutOfInterfaceComponents: installed for good; widgets outside a map page move inside, the rest stay', () => {
  const s = withScript();
  const fix = s.ctx.FIX_EDITOR_DATA;
  assert.equal(fix.persistent, true, 'kept after the first build');
  const e = s.editor(s.map);
  e.addIcon(e.newIconJSON({ title: 'Floors' }, true));
  e.dropShapes([s.comps.Lamp, s.comps.Fan, s.comps.Door], plainIn(s.ctx, { x: 10, y: 10 }));
  const tab = e.activeTab();
  const { width, height } = tab.map.setup.container;
  const [a, b, c] = tab.map.components.list;
  const cases = [
    { name: 'past the right and bottom edges', w: a, at: [width + 300, height + 5], want: [width - a.width, height - a.height] },
    { name: 'left of and above the page', w: b, at: [-40, -1], want: [0, 0] },
    { name: 'inside: untouched', w: c, at: [20, 30], want: [20, 30] },
  ];
  for (const k of cases) [k.w.x, k.w.y] = k.at;
  fix.tab(tab);
  for (const k of cases) assert.deepEqual([k.w.x, k.w.y], k.want, k.name);
  assert.equal(s.ctx.FixOutOfInterfaceComponents.moved(), 2);
  // a widget larger than the page goes to its top left corner
  a.width = width * 2;
  a.x = 50;
  fix.tab(tab);
  assert.equal(a.x, 0);
  // a classic user's pages are left alone
  s.app.selectUser(s.classic);
  c.x = -10;
  fix.tab(tab);
  assert.equal(c.x, -10);
});
