// LogicDataTunnel: the shared defaults, then its own.
function onInitComponent(oComponent) {
  onInitMainframeComponent(oComponent);
  oComponent.addParamVal('name', _D('LogicDataTunnel'));
  oComponent.addParamVal('cache', true);
}
