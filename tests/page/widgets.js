'use strict';
// The widget suite as the page loads it: bundled once (as the build stages it) into a file shared by
// the test processes, written beside its final name and renamed into place.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const FILE = path.join(os.tmpdir(), `halvec-test-kendo-${require('../../package.json').dependencies['kendo-ui-core']}.js`);
const SPECTRUM = path.resolve(__dirname, '..', '..', 'node_modules', 'spectrum-colorpicker', 'spectrum.js');

async function kendoScript() {
  if (fs.existsSync(FILE)) return FILE;
  const { bundleKendo } = await import('../../scripts/stage-libs.mjs');
  const part = `${FILE}.${process.pid}.part`;
  await bundleKendo(part);
  fs.renameSync(part, FILE);
  return FILE;
}

module.exports = { kendoScript, SPECTRUM };
