'use strict';
// The boot page with the embedded component types, ready for an importer script: files the test
// makes are served by the host by their absolute paths, the open and save dialogs answer what the
// test queues, and the created tree reads back as an outline.
const fs = require('node:fs');
const path = require('node:path');
const { valuesPage } = require('../values/helpers');
const { load, until, settle } = require('../harness');

const FIXTURES = path.resolve(__dirname, '..', '..', 'fixtures', 'importers');

async function importPage(options = {}) {
  const p = await valuesPage(options);
  const w = p.w;
  p.alerts = [];
  w.zelAlert = (text) => { p.alerts.push(String(text)); };
  p.picks = [];
  p.asked = [];
  w.QT.getOpenFileName = (title, dir, filter) => { p.asked.push([title, filter]); return Promise.resolve(p.picks.shift() || ''); };
  w.QT.getSaveFileName = w.QT.getOpenFileName;
  load(w, 'parsers/common/Importer.js');
  // The disk holds files as bytes (one character per byte), so a file reads back byte for byte.
  p.host.ops.fileDataUrl = ([f]) => {
    if (!p.host.files.has(f)) throw new Error(`fileDataUrl ${f}: No such file or directory`);
    return 'data:application/octet-stream;base64,' + Buffer.from(p.host.files.get(f), 'latin1').toString('base64');
  };
  // A file on the host's disk: text (UTF-8) or bytes.
  p.file = (abs, content) => { p.host.files.set(abs, Buffer.from(content).toString('latin1')); return abs; };
  p.fixture = (name) => p.file('/home/u/' + name, fs.readFileSync(path.join(FIXTURES, name)));
  p.dialog = () => w.jQuery('.importer-dialog');
  p.open = (script) => { load(w, script); return p.dialog(); };
  p.set = (id, value) => { w.jQuery('#' + id).val(value).trigger('change'); };
  p.pick = async (buttonId, file) => { p.picks.push(file); w.jQuery('#' + buttonId).trigger('click'); await settle(); await settle(); };
  p.ok = () => w.jQuery('.importer-ok').trigger('click');
  p.finished = () => until(() => w.document.querySelectorAll('.kit-execution-stack').length === 0, 60000);
  // Lines "<indent><type> <name> [key=value ...]" of the tree below the root, with the named params.
  p.outline = (keys = [], root = p.m.getComponentsRoot()) => {
    const out = [];
    const walk = (n, depth) => {
      for (const c of n.children) {
        const params = keys.map((k) => [k, c.data.getParamVal(k)]).filter(([, v]) => v !== undefined && v !== '')
          .map(([k, v]) => `${k.replace(/^[^/]*\//, '')}=${typeof v === 'object' ? JSON.stringify(v) : v}`);
        out.push(`${'  '.repeat(depth)}${c.data.getType()} ${c.data.getParamVal('name')}${params.length ? ' ' + params.join(' ') : ''}`);
        walk(c, depth + 1);
      }
    };
    walk(root, 0);
    return out;
  };
  // Only the groups made by the importers, not the project's own built-ins.
  p.builtIns = new Set(p.m.getComponentsRoot().children);
  p.tree = (keys) => {
    const lines = [];
    for (const c of p.m.getComponentsRoot().children) {
      if (p.builtIns.has(c)) continue;
      const fake = { children: [c] };
      lines.push(...p.outline(keys, fake));
    }
    return lines;
  };
  return p;
}

module.exports = { importPage, FIXTURES };
