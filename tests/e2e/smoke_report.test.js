'use strict';
// ZEL_SMOKE_TEST sends window "main" to the self-test page, whose report ends the program with its verdict.
// The pages come from the disk page folder (data/html), which wins over the embedded table.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makeHome, runProgram } = require('./harness');

const cases = [
  { name: 'all passed', results: [{ name: 'readFile', pass: true, detail: 'ok' }], code: 0, line: 'PASS  readFile  — ok' },
  { name: 'one failed', results: [{ name: 'x', pass: 1 }], code: 1, line: 'FAIL  x  — ' },
];

for (const c of cases) {
  test(`self-test report: ${c.name}`, async () => {
    const home = makeHome({ ZEL_SMOKE_TEST: '1', ZEL_MULTI_INSTANCE: '' });
    try {
      const html = path.join(home.env.ZEL_DATA_ROOT, 'html');
      fs.mkdirSync(html, { recursive: true });
      fs.writeFileSync(path.join(html, 'index.html'), '<!doctype html><title>disk start</title>');
      fs.writeFileSync(
        path.join(html, '__bridge_smoke.html'),
        `<!doctype html><script>
           window.__HALVEC__.invoke('smoke_report', { results: ${JSON.stringify(c.results)} });
         </script>`,
      );
      const r = await runProgram([], home.env, 30000);
      assert.equal(r.code, c.code, r.output);
      assert.match(r.output, /─── zel:\/\/ bridge smoke test ───/);
      assert.ok(r.output.includes(c.line + '\n'), r.output);
    } finally {
      home.remove();
    }
  });
}
