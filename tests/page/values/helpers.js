'use strict';
// The boot page with the component types of dist/ and the generated folders of the types described
// by data (as the build stages them), the components tree mounted in its tab, and a small project.
const fs = require('node:fs');
const path = require('node:path');
const { startPage } = require('../bootpage');
const { DIST, BODY_HTML } = require('../harness');
const { generatedTypeFiles } = require('../types/harness');

const HTML = BODY_HTML;


const typeFiles = generatedTypeFiles;

async function valuesPage(options = {}) {
  const { list, files } = await typeFiles();
  const p = startPage({ html: HTML, types: list.map((t) => t.id), files: Object.assign({}, files, options.files), ...options.page });
  const w = p.window;
  w.eval('zelStartMainWindow()');
  w.componentTypes = w.eval('componentTypes');
  w.View.start({ model: () => w.zelManager, types: w.componentTypes, mode: w.AppMode, library: [] });
  w.application.views.start();
  w.application.views.reset();
  const m = w.zelManager;
  const add = (type, params = {}, parent) => {
    const n = w.application.addComponent(Object.assign({ type }, params), parent || m.getComponentsRoot());
    if (!n) throw new Error(`${type} not built`);
    for (const [k, v] of Object.entries(params)) if (k !== 'type') n.data.setParamVal(k, v);
    return n;
  };
  const out = { ...p, w, $: w.jQuery, m, add, list: list.map((t) => t.id) };
  // the tree now mounted (a new project mounts anew)
  Object.defineProperty(out, 'mounted', { get: () => w.zelMainTrees.mounted() });
  return out;
}

module.exports = { valuesPage, HTML };
