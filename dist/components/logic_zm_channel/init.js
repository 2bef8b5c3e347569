// logic_zm_channel: the shared defaults, then its own.
function onInitComponent(oComponent) {
  onInitMainframeComponent(oComponent);
  oComponent.addParamVal('name', _D('logic_zm_channel'));
  oComponent.addParamVal('cache', true);
}
