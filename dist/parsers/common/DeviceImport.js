// DeviceImport: what the register-map and device-range importers share on top of Importer: select
// and number fields, whole numbers read from the dialog, Modbus rows made into components (always
// new or found again on the same gateway) and state icons.
var DeviceImport = (function () {
  'use strict';

  var Importer = window.Importer;
  function esc(text) { return window.pageUtils.escapeHtml(text); }
  function str(v) { return v === undefined || v === null ? '' : String(v); }

  // ---- dialog fields --------------------------------------------------------------------------

  // A select box of [value, label] pairs (labels are texts of the importer, translated). Long texts
  // are cut in the box: the choice in full is its title.
  function select(id, options, value) {
    var items = options.map(function (o) {
      return { value: str(Array.isArray(o) ? o[0] : o), label: esc(Importer.translate(str(Array.isArray(o) ? o[1] : o))) };
    });
    var chosen = items.filter(function (it) { return it.value === str(value); })[0] || items[0];
    return '<select id="' + esc(id) + '" class="importer-input" title="' + (chosen ? chosen.label : '') + '">' + items.map(function (it) {
      return '<option value="' + esc(it.value) + '"' + (it === chosen && it.value === str(value) ? ' selected' : '') +
        ' title="' + it.label + '">' + it.label + '</option>';
    }).join('') + '</select>';
  }

  function selectRow(label, id, options, value) { return window.pageUtils.formRow(label, select(id, options, value)); }

  // A whole number of the dialog's field, within [min, max] when given; a clear error otherwise.
  function wholeNumber(dialog, id, label, min, max) {
    var text = dialog.value(id).trim();
    var n = Number(text);
    if (text === '' || !isFinite(n) || Math.floor(n) !== n) {
      throw new Error(Importer.translate('Not a whole number') + ': ' + label + ' "' + text + '"');
    }
    if ((min !== undefined && n < min) || (max !== undefined && n > max)) {
      throw new Error(Importer.translate('Out of range') + ': ' + label + ' ' + n + ' (' + min + ' - ' + max + ')');
    }
    return n;
  }

  // Reads the fields of a dialog with `read(dialog)`; an error shows the importer's alert and
  // keeps the dialog open (answers undefined).
  function readDialog(name, dialog, read) {
    try {
      return read(dialog);
    } catch (e) {
      Importer.alert(name + ' ' + Importer.translate('error') + '\n' + Importer.errorText(e));
      return undefined;
    }
  }

  // ---- Modbus rows ------------------------------------------------------------------------------

  // A row: {name, type, read: [function, start, count, bitStart, bitCount], write: [...] (both
  // optional), transform, min, max, mul, digits, params (more parameters)}. `unit` is the Modbus unit.
  var PARTS = ['function-id', 'register-start', 'register-count', 'bit-start', 'bit-count'];

  function modbusParams(area, unit, row) {
    var out = {};
    var side = function (kind, list) {
      if (!list) return;
      out[area + '/' + kind + '-unit-id'] = unit;
      list.forEach(function (v, i) { if (v !== undefined) out[area + '/' + kind + '-' + PARTS[i]] = v; });
    };
    side('read', row.read);
    side('write', row.write);
    if (row.transform !== undefined) out[area + '/transform-type'] = row.transform;
    if (row.min !== undefined) out[area + '/min'] = row.min;
    if (row.max !== undefined) out[area + '/max'] = row.max;
    if (row.mul !== undefined) out[area + '/multiplier'] = row.mul;
    if (row.digits !== undefined) out['gui/decimals'] = row.digits;
    return out;
  }

  // The identifying parameters of a row: its unit, functions, registers and bits.
  function modbusIds(area, unit, row) {
    var all = modbusParams(area, unit, { read: row.read, write: row.write });
    var ids = {};
    Object.keys(all).forEach(function (k) { if (!/register-count$/.test(k)) ids[k] = all[k]; });
    return ids;
  }

  // Two-state icons of an info-color: [off, on] colours as "#RRGGBB".
  function colorIcons(off, on) {
    var kit = window.pageKit;
    var rgb = function (hex) { var n = parseInt(hex.slice(1), 16); return [(n >> 16) & 255, (n >> 8) & 255, n & 255]; };
    var a = rgb(off), b = rgb(on);
    return [kit.gfxResource.getIconByTypeName(0, 'point', a[0], a[1], a[2]),
      kit.gfxResource.getIconByTypeName(1, 'point', b[0], b[1], b[2])];
  }

  // Combo values of [value, description] pairs.
  function values(list) {
    return list.map(function (v) { return { value: str(v[0]), description: Importer.translate(str(v[1])) }; });
  }

  // Makes the Modbus rows under `parent` on gateway `gw` of `area`. With `merge` (a Run), a row whose
  // component exists on the same gateway with the same identifying parameters is not made again.
  // Answers the nodes, one per row.
  function modbusRows(opts, rows, parent) {
    var gw = opts.gateway, area = opts.area, unit = opts.unit;
    var sameGateway = function (n) { return Importer.nodeGateway(n) === gw; };
    return rows.map(function (row) {
      var params = Object.assign({ name: opts.prefix === undefined ? str(row.name) : opts.prefix + str(row.name), gateway: gw },
        modbusParams(area, unit, row), row.params || {});
      if (row.type === 'info-color' && !params.icons) params.icons = colorIcons(row.off || '#AAAAAA', row.on || '#00AA00');
      if (!opts.merge) return Importer.add(Object.assign({ type: row.type }, params), parent);
      var ids = modbusIds(area, unit, row);
      Object.keys(ids).forEach(function (k) { delete params[k]; });
      return opts.merge.getOrCreate(gw.data.getProtocol(), row.type, ids, params, parent, sameGateway).node;
    });
  }

  // Gateway of a Modbus RTU over TCP device at `address`:`port` (found by both, else new, set for TCP).
  function rtuOverTcpGateway(name, address, port) {
    return Importer.gatewayByParams('modbusrtutcp', name, { 'modbusrtutcp/address': address, 'modbusrtutcp/port': port }, {
      'modbusrtutcp/devicetype': 'TCP', 'modbusrtutcp/address_TCP': address,
      'modbusrtutcp/asciitransform': false, 'modbusrtutcp/readinterval': 250, 'modbusrtutcp/timeout': 250
    });
  }

  // Builds an importer's dialog; an error there is logged and told like a run's.
  function open(name, build) {
    try {
      return build();
    } catch (e) {
      console.error(name + ' error', e);
      Importer.alert(name + ' ' + Importer.translate('error') + '\n' + Importer.errorText(e));
      return undefined;
    }
  }

  return {
    open: open, select: select, selectRow: selectRow, wholeNumber: wholeNumber, readDialog: readDialog,
    modbusParams: modbusParams, modbusIds: modbusIds, modbusRows: modbusRows, colorIcons: colorIcons,
    values: values, rtuOverTcpGateway: rtuOverTcpGateway
  };
})();
