'use strict';
// The properties panel page over the staged component types (dist's folders plus the generated ones),
// with the type runtime installed and the map template's scripts loaded.
const { generatedTypeFiles } = require('../types/harness');
const { panelsPage } = require('../panels/helpers');
const { load } = require('../harness');

const SCRIPTS = ['js/classes/ProjectImages.js', 'components/maptemplate/components/MapTemplateLayout.js', 'components/maptemplate/components/MapTemplatePanel.js'];

async function templatePage(options = {}) {
  const { files } = await generatedTypeFiles();
  const p = await panelsPage(Object.assign({}, options, { files: Object.assign({}, files, options.files) }));
  for (const s of SCRIPTS.concat(options.scripts || [])) load(p.w, s);
  p.w.eval(`TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return _D(t); },
    model: function () { return window.zelManager; }, panels: function () { return window.componentPanels; } });
    window.__opened = [];
    MapTemplatePanel.install({ model: function () { return window.zelManager; }, translate: function (t) { return _D(t); },
      app: function () { return application; }, openEditor: function (c, done) { window.__opened.push(c); } });`);
  const add = (type, name, extra = {}) => {
    const n = p.app.addComponent(Object.assign({ type }, extra), p.model.getComponentsRoot());
    if (!n) throw new Error(`no ${type} added`);
    if (name) n.data.setParamVal('name', name);
    return n;
  };
  return Object.assign(p, { add });
}

const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

module.exports = { templatePage, plain };
