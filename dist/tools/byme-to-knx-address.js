// Tools > Scripts > "By-Me to Knx": converts, while typing, By-Me group and physical addresses (four
// hexadecimal digits) into KNX group (main/middle/sub) and physical (area.line.device) addresses.
var bymeToKnxAddress = (function () {
  'use strict';
  var S = window.ProjectScripts || window.jQuery.requireSync('tools/scripts/ProjectScripts.js', 'ProjectScripts');
  var translate = S.tr;
  var I = S.require('parsers/common/Importer.js', 'Importer');
  var NS = '.bymeknx';

  function open() {
    var d = new I.Dialog({
      title: translate('By-Me to Knx'), ok: translate('Close'), width: 440,
      rows: [I.textRow(translate('By-Me group address'), 'bk-group', '', { maxLength: 6 }),
        I.textRow(translate('KNX group address'), 'bk-group-knx', '', { readonly: true }),
        I.textRow(translate('By-Me physical address'), 'bk-phys', '', { maxLength: 6 }),
        I.textRow(translate('KNX physical address'), 'bk-phys-knx', '', { readonly: true })],
      onOk: function () { return true; }
    });
    var $el = d.$el;
    $el.find('#bk-group').on('input' + NS, function () { $el.find('#bk-group-knx').val(S.bymeGroupToKnx(this.value)); });
    $el.find('#bk-phys').on('input' + NS, function () { $el.find('#bk-phys-knx').val(S.bymePhysicalToKnx(this.value)); });
    return d;
  }

  return { open: open, dialog: window.zelManager ? S.guarded('By-Me to Knx', open) : null };
})();
