// Rako: the Rako gateway (found by address and port, else a new one), the group "Rako " and the IP, and
// the rooms the Rako manager of the logic service builds in it. Each light gets a parts group on the
// virtual gateway: a power switch, and for a white light an intensity slider and a colour-temperature
// tuner, linked into the light.
if (typeof window.ServerImporter === 'undefined') {
  jQuery.ajax({ url: './parsers/common/ServerImporter.js', dataType: 'script', async: false, cache: false });
}
var rakoRoom = {
  name: 'Rako', plugin: 'Rako_Manager', protocol: 'rako', gatewayName: 'Rako Gateway',
  fields: [
    { id: 'rako-ip', label: 'IP', key: 'rako/ip', value: '0.0.0.0' },
    { id: 'rako-port', label: 'Port', key: 'rako/port', value: '9762' }
  ],
  match: ['rako/ip', 'rako/port'],
  root: function (s) { return { group: 'Rako ' + s['rako-ip'] }; },
  args: function (gw, s) { return { ip: s['rako-ip'], port: s['rako-port'], gateway: String(gw.data.UId) }; },

  // The node's user data as an object with `extra` added, as JSON text.
  userdata: function (n, extra) {
    var u = n['ghost/userdata'];
    if (typeof u === 'string') { try { u = JSON.parse(u); } catch (e) { u = undefined; } }
    var out = {};
    if (u && typeof u === 'object' && !Array.isArray(u)) {
      Object.keys(u).forEach(function (k) { if (['__proto__', 'constructor', 'prototype'].indexOf(k) < 0) out[k] = u[k]; });
    }
    Object.keys(extra).forEach(function (k) { out[k] = extra[k]; });
    return JSON.stringify(out);
  },

  typed: ['descriptor', 'icons', 'values', 'customData', 'min', 'max', 'step'],

  parts: [
    { suffix: ' Power', type: 'switch', link: 'gui/switch', data: { role: 'onoff' }, rgb: true },
    { suffix: ' Intensity', type: 'slider', link: 'ghost/white', data: { compKey: 'white' },
      params: { min: 0, max: 100, 'gui/suffix': '%' } },
    { suffix: ' Temperature', type: 'tuner', link: 'ghost/temperature', data: { compKey: 'temperature' },
      params: { min: 2000, max: 7500, step: 250, 'gui/suffix': 'K' } }
  ],

  each: function (n, node, parent, path) {
    var rgb = n.type === 'rgb-light';
    if (n.type !== 'white-light' && !rgb) return;
    var name = String(node.data.getParamVal('name')), partsName = name + ' Parts';
    var at = path.concat([partsName]);
    var group = application.addComponent({ type: 'group', name: partsName, gateway: 'zel-ghost' }, parent, false, at);
    if (!group) return;
    rakoRoom.parts.forEach(function (p) {
      if (rgb && !p.rgb) return;
      // the light's own settings, less what belongs to its type
      var spec = TvWiring.spec(n);
      rakoRoom.typed.forEach(function (k) { delete spec[k]; });
      spec = Object.assign(spec, p.params || {}, { type: p.type, name: name + p.suffix, 'ghost/userdata': rakoRoom.userdata(n, p.data) });
      var part = application.addComponent(spec, group, false, at.concat([spec.name]));
      if (part) TvWiring.link(node, p.link, part);
    });
  }
};
ServerImporter.open(rakoRoom);
