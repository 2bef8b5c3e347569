// Main-window functions: panel sizing on resize, plugin listing order, KNX address conversions,
// the host build version, clean-up of component rows lost by a failed drag, and subtree search by type.

// Sizes the panels from the window height, then tells the views the window resized (they redraw
// their virtual lists on it). A resize handler that sizes again does not come back here.
function onWindowResize(e) {
  var $ = window.jQuery;
  if (!$ || onWindowResize.running) return;
  onWindowResize.running = true;
  try {
    zelSizePanels($);
  } finally {
    onWindowResize.running = false;
  }
}

function zelSizePanels($) {
  var h = $(window).height();
  var tabs = h - 10;
  $('#tabs').height(tabs);
  // the gateway cards and the tree fill the panels of their layouts (GUI.js and the style sheet)
  $('#myinterface, #mylists, #interface-elements').height(tabs - 45);
  $('#interface-maps').height($('#interface-maps').closest('.ui-tabs-panel').length ? tabs - 153 : tabs - 90);
  if (window.w2ui) {
    Object.keys(window.w2ui).forEach(function (k) {
      if (window.w2ui[k] && typeof window.w2ui[k].resize === 'function') window.w2ui[k].resize();
    });
  }
  $.publish(Topics.VIEW_WINDOW_RESIZE);
}

function sortLocalPluginsFileName(fileList) {
  var first = [], rest = [];
  (fileList || []).forEach(function (f) {
    var name = String(f && f.name !== undefined ? f.name : f).trim().toLowerCase();
    (name === 'zellogic.json' ? first : rest).push(f);
  });
  return first.concat(rest);
}

function vimarGroupAdrConverter(n) {
  n = Number(n) & 0xffff;
  return (n >> 11 & 0x1f) + '/' + (n >> 8 & 0x7) + '/' + (n & 0xff);
}

function vimarPhAdrConverter(n) {
  n = Number(n) & 0xffff;
  return (n >> 12 & 0xf) + '.' + (n >> 8 & 0xf) + '.' + (n & 0xff);
}

function getQTBuildversion() {
  var desk = window.zelDesk;
  if (!desk) return '';
  var text = desk.getQTRelease();
  if (typeof text !== 'string' || text.indexOf('version') < 0) return '';
  try {
    return JSON.parse(text).version;
  } catch (e) {
    console.error('Error on getQTBuildversion:', e);
    return '';
  }
}

// Component rows that a failed drag left directly in the page body go; a row that is still its
// component's view is unbound, so the tree builds the row again in its place. The components stay.
function lostAndFoundNodes() {
  var $ = window.jQuery;
  var found = 0;
  Array.prototype.slice.call(document.body.children).forEach(function (el) {
    if (!el.hasAttribute('zel-manager-component')) return;
    var node = $(el).data('node');
    var component = node && node.data;
    console.log('lost & found node:', el.id, el.parentNode && el.parentNode.id);
    if (component && component.HTMLViewReference !== undefined && component.HTMLViewReference !== null) {
      var view = component.HTMLViewReference;
      if (view === el || view[0] === el) component.HTMLViewReference = null;
    }
    el.remove();
    found++;
  });
  if (found) $.publish(Topics.VIEW_COMPONENTS_DEPENDENCIES);
}

if (typeof Node === 'function' && Node.prototype) {
  Node.prototype.getNodeByType = function (strType, aComponents) {
    var data = this.data || this.component || this;
    var type = typeof data.getType === 'function' ? data.getType() : data.type;
    if (type === strType) aComponents.push(this);
    Array.prototype.forEach.call(this.children || [], function (child) {
      if (child && typeof child.getNodeByType === 'function') child.getNodeByType(strType, aComponents);
    });
    return aComponents;
  };
}

// ---- element builders: empty element trees that the views fill (texts go in with .text()) -----

function zelTr(text) {
  return typeof window._D === 'function' ? window._D(text) : text;
}

function zelEl(tag, cls, text) {
  var $e = window.jQuery('<' + tag + '>');
  if (cls) $e.addClass(cls);
  if (text !== undefined) $e.text(text);
  return $e;
}

function zelRemoveIcon() {
  return zelEl('span', 'zel-remove-icon').attr('title', zelTr('Remove'));
}

function getComponentHtmlElement() {
  return zelEl('li', 'component-row').append(zelEl('span', 'zel-manager-icon'), zelEl('span', 'components-text'),
    zelEl('span', 'component-id', 'n.d.'), zelEl('span', 'zel-values', 'n.d.'));
}

function getComponentHtmlElementForMapList() {
  return zelEl('li', 'component-row map-list-row').append(zelEl('span', 'zel-manager-icon'),
    zelEl('span', 'components-text'), zelEl('span', 'component-id', 'n.d.'));
}

function getGroupHtmlElement() {
  return zelEl('li', 'group-row').append(zelEl('div', 'group-header').append(zelEl('span', 'zel-manager-icon'),
    zelEl('span', 'group-text')), zelEl('ul', 'group-list').css('padding-left', '32px'));
}

function getGatewayHtmlElement() {
  return zelEl('div', 'gateway-card').append(zelEl('span', 'gateway-name'),
    zelEl('span', 'gateway-protocol-label', zelTr('Protocol')), zelEl('span', 'gateway-protocol'),
    zelEl('span', 'gateway-id-label', 'ID:'), zelEl('span', 'protocolId'), zelRemoveIcon());
}

function getInterfaceHtmlElement() {
  return zelEl('li', 'interface-row').append(zelEl('span', 'zel-manager-icon'), zelEl('span', 'interface-text'));
}

function getScenarioActionHtmlElement() {
  return zelEl('div', 'scenario-action').append(zelEl('span', 'scenario-category'), zelEl('span', 'scenario-name'),
    zelEl('select', 'scenario-options'), zelEl('input', 'scenario-value').attr('type', 'text'),
    zelEl('input', 'scenario-duration').attr('type', 'text'), zelRemoveIcon());
}

function getScenarioAttachHtmlElement() {
  return zelEl('div', 'scenario-attach').append(zelEl('span', 'scenario-name'),
    zelEl('label', 'scenario-start-off').append(zelEl('input').attr('type', 'checkbox'), ' ', zelTr('Start when off')),
    zelEl('label', 'scenario-loop').append(zelEl('input').attr('type', 'checkbox'), ' ', zelTr('Loop')), zelRemoveIcon());
}

function getMapHtmlElements() {
  return {
    header: zelEl('li', 'map-tab').append(zelEl('span', 'map-tab-text'), zelEl('span', 'map-gear-icon')),
    viewer: zelEl('div', 'map-viewer')
  };
}

function getZoomPickerHtml() {
  return zelEl('div', 'zoom-picker').append(zelEl('button', 'zoom-out', '−').attr('type', 'button'),
    zelEl('span', 'zoom-value', '100%'), zelEl('button', 'zoom-in', '+').attr('type', 'button'));
}

function getMapElementHtml() {
  return zelEl('div', 'map-element').append(zelEl('canvas', 'map-element-icon'), zelEl('span', 'map-element-label'));
}

function getRelationElementHtml() {
  return zelEl('div', 'relation-row').append(zelEl('div', 'relation-source', zelTr('Drag a component')),
    zelEl('span', 'relation-operator', 'UNIDIRECTIONAL'), zelEl('div', 'relation-destination', zelTr('Drag a component')),
    zelEl('input', 'checkTime').attr('type', 'text'), zelRemoveIcon());
}

function getPluginElementHtml() {
  return zelEl('div', 'plugin-row').append(zelEl('span', 'plugin-icon'), zelEl('span', 'plugin-name'),
    zelEl('span', 'plugin-version'),
    zelEl('label', 'plugin-upload').append(zelEl('input', 'uploadPlugin').attr('type', 'checkbox'), ' ',
      zelTr('install plugin to ZEL')),
    zelEl('span', 'plugin-configure-icon'), zelRemoveIcon());
}
