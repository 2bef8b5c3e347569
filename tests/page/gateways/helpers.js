'use strict';
// The presenter page with the gateway panel: the real model, presenter, gateway initialisation, panel
// html and script, and the protocol finder. The panel's refresh runs when the presenter publishes the
// gateway properties topic, as the page's topic handler does.
const { load } = require('../harness');
const { page } = require('../presenter/helpers');

const pages = [];
require('node:test').after(() => { for (const p of pages) p.window.close(); });

async function gatewayPage(options = {}) {
  const p = await page(options);
  pages.push(p);
  const w = p.window;
  for (const s of ['js/widgets/ProtocolFinder.js', 'js/classes/LogicChannel.js', 'js/Presenter/GatewayRequests.js', 'js/Presenter/GatewayPanel.js']) load(w, s);
  w.eval(`
    document.body.insertAdjacentHTML('beforeend', '<div id="gateway-properties"><div class="zm-properties-header"></div><div class="container"></div></div>');
    window.__published = [];
    window.gatewayPanel = new GatewayPanel({
      model: function () { return window.zelManager; }, app: application,
      read: function (p) { return QT.readFile(p); },
      readJSON: function (p) { var t = QT.readFile(p); return t ? JSON.parse(t) : undefined; },
      translate: function (t) { return _D(t); },
      publish: function (topic, args) {
        window.__published.push([topic].concat(args.slice(1)));
        if (topic === Topics.VIEW_GATEWAYS_PROPERTIES) gatewayPanel.refresh(args[0]);
      },
      evaluate: function (t) { (0, eval)(t); },
      defaults: function () { var g = new Gateway('gateway_defaults', 'defaults'); application.gatewayInit({ data: g }, {}); return g; },
      requests: window.__requests || GatewayRequests,
      tools: window.__tools = {},
      Finder: ProtocolFinder
    });
  `);
  const $ = w.jQuery;
  const add = (params) => p.app.addGateway(params);
  // Selects the gateway as a click on its card does, and loads its panel.
  const open = (node) => { p.model.setSelectGateway(node); w.gatewayPanel.load(node); return node; };
  const field = (key) => $('#gateway-properties .protocols:not([hidden]) [zel-manager-id="' + key + '"]');
  const type = (el, text) => { el.value = text; el.dispatchEvent(new w.Event('input', { bubbles: true })); };
  const choose = (el, value) => { el.value = value; el.dispatchEvent(new w.Event('change', { bubbles: true })); };
  const key = (el, k) => el.dispatchEvent(new w.KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
  return Object.assign(p, { w, $, add, open, field, type, choose, key });
}

module.exports = { gatewayPage };
