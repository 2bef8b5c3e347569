'use strict';
// The presenter page with the KNX widgets and tables, the panel footer and the properties panels,
// over the component types of dist/ and of the test fixtures.
const fs = require('node:fs');
const path = require('node:path');
const { load, DIST } = require('../harness');
const { page } = require('../presenter/helpers');

const SCRIPTS = ['js/classes/KnxDataPoints.js', 'js/plugin/jquery.knxAddress.js', 'js/plugin/jquery.knxAddressSettings.js',
  'js/View/PanelFooter.js', 'js/Presenter/Topics.js', 'js/classes/IconsLink.js', 'js/Presenter/ComponentPanels.js'];
const BINDINGS = fs.readFileSync(path.join(DIST, 'declarations', 'DptComponentBindings.json'), 'utf8');

// Every page made is closed when the file's tests end, so no timer keeps the run alive.
const pages = [];
require('node:test').after(() => { for (const p of pages) p.window.close(); });

async function panelsPage(options = {}) {
  const p = await page(Object.assign({ files: { './declarations/DptComponentBindings.json': BINDINGS } }, options));
  pages.push(p);
  const w = p.window;
  for (const s of SCRIPTS) load(w, s);
  w.eval(`
    document.body.insertAdjacentHTML('beforeend', '<div id="componentproperties"></div>');
    window.__alerts = [];
    window.__copied = [];
    IconsLink.install({ model: window.zelManager, publish: function (topic, args) { jQuery.publish(topic, args); } });
    window.componentPanels = new ComponentPanels({
      model: function () { return window.zelManager; },
      types: componentTypes, app: application, desk: window.zelDesk,
      translate: function (t) { return _D(t); },
      alert: function (t) { window.__alerts.push(t); },
      publish: function () {},
      prefs: function () { return window.__prefs; },
      clipboard: function (t) { window.__copied.push(t); },
      evaluate: function (t) { (0, eval)(t); },
      bindings: function () { return KnxDataPoints.bindings(QT, application); },
      iconsLink: IconsLink
    });
    window.mainFrameUpdate = function (d) { componentPanels.mainFrameUpdate(d); };
    window.onUpdate_mainframe = function (d) { componentPanels.updateMainframe(d); };
  `);
  const sent = () => p.host.invokes.filter((i) => i.name === 'zel_send_parameter_value').map((i) => i.args);
  return Object.assign(p, { w, panels: w.componentPanels, sent });
}

module.exports = { panelsPage };
