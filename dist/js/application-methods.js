// Main-window functions: panel sizing on resize, plugin listing order, KNX address conversions,
// the host build version, clean-up of component rows lost by a failed drag, and subtree search by type.

function onWindowResize(e) {
  var $ = window.jQuery;
  if (!$) return;
  var h = $(window).height();
  var tabs = h - 10;
  $('#tabs').height(tabs);
  $('#myinterface, #mylists, #mygateways, #interface-elements').height(tabs - 45);
  $('#interface-maps').height($('#interface-maps').closest('.ui-tabs-panel').length ? tabs - 153 : tabs - 90);
  $('#mygateways-list, #mycomponents').height(tabs - 65);
  $('#mycomponents > .components-container').height(tabs - 67);
  if (window.w2ui) {
    Object.keys(window.w2ui).forEach(function (k) {
      if (window.w2ui[k] && typeof window.w2ui[k].resize === 'function') window.w2ui[k].resize();
    });
  }
  if (window.jQuery.publish) window.jQuery.publish('/view/virtual/redraw');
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
  if (!desk || typeof desk.getQTRelease !== 'function') return '';
  var text = desk.getQTRelease();
  if (typeof text !== 'string' || text.indexOf('version') < 0) return '';
  try {
    return JSON.parse(text).version;
  } catch (e) {
    console.error('Error on getQTBuildversion:', e);
    return '';
  }
}

function lostAndFoundNodes() {
  var found = 0;
  Array.prototype.slice.call(document.body.children).forEach(function (el) {
    if (!el.hasAttribute('zel-manager-component')) return;
    var node = window.jQuery ? window.jQuery(el).data('node') : undefined;
    console.log('lost & found node:', el.id, el.parentNode && el.parentNode.id);
    if (node && node.view && (node.view === el || node.view[0] === el)) {
      if (window.zelManager && typeof window.zelManager.removeNodeView === 'function') window.zelManager.removeNodeView(node);
      node.view = undefined;
    }
    el.remove();
    found++;
  });
  if (found && window.jQuery && window.jQuery.publish) window.jQuery.publish('/view/components/tree/redraw');
}

if (typeof Node === 'function' && Node.prototype) {
  Node.prototype.getNodeByType = function (strType, aComponents) {
    var type = this.component ? this.component.type : this.type;
    if (type === strType) aComponents.push(this);
    Array.prototype.forEach.call(this.children || [], function (child) {
      if (child && typeof child.getNodeByType === 'function') child.getNodeByType(strType, aComponents);
    });
    return aComponents;
  };
}
