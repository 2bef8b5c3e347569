// NubraDevices: the component set of one Nubra Free multiroom device (on/off, mute, source,
// volume, bass, treble, radio tuner and track), shared by the two Nubra importers; and the ids a
// device range covers (from 1, ids above the bus's last one left out).
var NubraDevices = (function () {
  'use strict';

  var Importer = window.Importer;
  var LAST_ID = 60;
  var SOURCES = ['Radio Tuner', 'Cd', 'Dvd', 'Tv', 'Dvr', 'Aux 1', 'Aux 2', 'Mp3', 'Aux In', 'Mic Base', 'Usb', 'Mic In', 'Mic Out', 'Bluetooth'];

  // The device ids of `count` devices from `start`: a start below 1 is raised to 1, ids above 60 skipped.
  function ids(start, count) {
    var from = Math.max(1, Math.floor(Number(start)) || 1);
    var out = [];
    for (var i = 0; i < count; i++) if (from + i <= LAST_ID) out.push(from + i);
    return out;
  }

  // Makes the set of device `id` under `parent`; `address(fid, extra)` gives the bus parameters.
  function make(id, parent, gw, address) {
    var add = function (type, name, fid, extra, under) {
      return Importer.add(Object.assign({ type: type, name: id + ' ' + _D(name), gateway: gw }, address(fid), extra || {}), under || parent);
    };
    add('switch', 'On/Off', 0);
    add('switch', 'Mute', 10);
    add('combo', 'Source', 4, { values: SOURCES.map(function (s, i) { return { value: String(i), description: _D(s) }; }) });
    add('slider', 'Volume', 1, { min: 0, max: 100, step: 1 });
    add('slider', 'Bass', 3, { min: -10, max: 10, step: 1 });
    add('slider', 'Treble', 2, { min: -10, max: 10, step: 1 });
    add('tuner', 'Radio Tuner', 9, { min: 87.5, max: 108, step: 0.05, 'gui/decimals': 2, 'gui/suffix': 'MHz' });
    var track = Importer.group(_D('Track'), parent, { gateway: gw });
    var prev = add('scenario', 'Previous', 8, address(8, 0), track);
    var next = add('scenario', 'Next', 8, address(8, 1), track);
    Importer.add({ type: 'seeker', name: id + ' ' + _D('Seeker'), 'gui/previous': String(prev.data.UId), 'gui/next': String(next.data.UId) }, track);
  }

  return { ids: ids, make: make, LAST_ID: LAST_ID, SOURCES: SOURCES };
})();
