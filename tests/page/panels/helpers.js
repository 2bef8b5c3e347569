'use strict';
// The presenter page with the KNX widgets and tables, the panel footer and the properties panels,
// over the component types of dist/ and of the test fixtures.
const fs = require('node:fs');
const path = require('node:path');
const { load, DIST } = require('../harness');
const { page } = require('../presenter/helpers');
const { kendoScript, SPECTRUM } = require('../widgets');

const SCRIPTS = ['js/classes/KnxDataPoints.js', 'js/plugin/jquery.knxAddress.js', 'js/plugin/jquery.knxAddressSettings.js',
  'js/View/PanelFooter.js', 'js/Presenter/Topics.js', 'js/classes/IconsLink.js', 'js/classes/RequiredFields.js', 'js/Presenter/ComponentPanels.js', 'js/View/SearchField.js', 'js/Presenter/WizardLauncher.js', SPECTRUM,
  'js/View/ComponentParameterDropDown.js', 'js/View/ComponentParameterButton.js', 'js/View/ComponentParameterTextInput.js',
  'js/View/ComponentParameterCheckBox.js', 'js/View/ComponentParameterTextArea.js', 'js/View/ComponentParameterColorSelector.js',
  'js/View/ComponentParameterWindowDragDropList.js'];
const EDITORS = ['ComponentParameterDropDown', 'ComponentParameterTextInput', 'ComponentParameterTextArea', 'ComponentParameterCheckBox',
  'ComponentParameterButton', 'ComponentParameterColorSelector', 'ComponentParameterWindowDragDropList'];
const BINDINGS = fs.readFileSync(path.join(DIST, 'declarations', 'DptComponentBindings.json'), 'utf8');

// Every page made is closed when the file's tests end, so no timer keeps the run alive.
const pages = [];
require('node:test').after(() => { for (const p of pages) p.window.close(); });

async function panelsPage(options = {}) {
  const p = await page(Object.assign({ files: { './declarations/DptComponentBindings.json': BINDINGS } }, options));
  pages.push(p);
  const w = p.window;
  load(w, await kendoScript());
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
      iconsLink: IconsLink,
      destroyEditors: function ($p) { ComponentParameterDropDown.destroyAll($p); },
      runDeferred: function ($s) { ComponentParameterDropDown.runDeferredPanelWidgets($s); },
      required: function () { return window.__required; }
    });
    window.__required = new RequiredFields({ model: function () { return window.zelManager; },
      read: function (p) { return QT.readFile(p); }, translate: function (t) { return _D(t); } });
    window.__editorEnv = {
      component: function () {
        if (componentPanels.current) return componentPanels.current.node();
        var n = zelManager.getSelectComponent();
        return n ? n.data : undefined;
      },
      gateway: function () { return zelManager.getSelectGateway(); },
      model: function () { return zelManager; }, app: application,
      types: function () { return componentTypes.ids(); },
      translate: function (t) { return _D(t); },
      hides: function (d) { return !!(d && d.zelOnly) && !window.__zelEnabled; },
      setter: function (name) { return typeof window[name] === 'function' ? window[name] : undefined; },
      setParameter: function (c, k, v) { componentPanels.setParameter(c, k, v); componentPanels.refreshCustomData(c); },
      protocolLabel: function (id) { return componentPanels.protocolLabel(id); },
      users: function () { return zelManager.getUsers().map(function (u) { return { name: u.data.getName(), id: u.data.pemuUserId }; }); },
      presets: function () { return zelManager.AppStatus.colorPresets; },
      kendo: window.kendo, tooltip: undefined,
      log: function (level, text) { console.error(text); }
    };
    ${JSON.stringify(EDITORS)}.forEach(function (n) { window[n].install(window, window.__editorEnv); });
    window.mainFrameUpdate = function (d) { componentPanels.mainFrameUpdate(d); };
    window.onUpdate_mainframe = function (d) { componentPanels.updateMainframe(d); };
  `);
  const sent = () => p.host.invokes.filter((i) => i.name === 'zel_send_parameter_value').map((i) => i.args);
  return Object.assign(p, { w, panels: w.componentPanels, sent });
}

module.exports = { panelsPage };
