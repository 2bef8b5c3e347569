// Panel helpers shared by the type panels. Installed by assignment, not by declaration, so that a
// panel declaring a function of the same name inside a block keeps its own.
window.setDropDownParam = function (elm, oComponent, strParam, strValue) {
  try {
    $.publish('/model/components/' + oComponent.id + '/update/parameter', [oComponent, strParam, strValue]);
    $.publish('/view/components/' + oComponent.id + '/refresh/parameter', [oComponent, strParam]);
    oComponent.updateCustomData();
  } catch (e) {
    console.error('setDropDownParam:', e);
  }
};

window.setDropDownParamOld = function (elm) {
  var node = window.zelManager && window.zelManager.getSelectComponent();
  var oComponent = node && node.data;
  if (!oComponent) return;
  if (typeof oComponent.setDropDownParamOld === 'function') {
    oComponent.setDropDownParamOld(elm);
    return;
  }
  var $elm = $(elm);
  var key = $elm.attr('zel-manager-id');
  if (key === 'gui/components') {
    // One {type's uid: chosen value} per box of the panel.
    var list = [];
    $('select[zel-manager-id="gui/components"]').each(function () {
      var entry = {};
      var uid = $(this).attr('zel-manager-uid');
      if (uid !== undefined && uid !== '__proto__') {
        entry[uid] = $(this).val();
        list.push(entry);
      }
    });
    window.setDropDownParam(elm, oComponent, key, list);
    return;
  }
  window.setDropDownParam(elm, oComponent, key, $elm.find('option:selected').val());
};

window.update_server = function (elm) {
  try {
    var node = window.zelManager && window.zelManager.getSelectComponent();
    if (!node || !window.zelDesk) return;
    window.zelDesk.ZELQuantumCommand(JSON.stringify({
      plugin: 'zel_realtime_update', cmd: 'change_knx', args: node.data.encodeJSON()
    }));
  } catch (e) {
    console.error('update_server:', e);
  }
};
