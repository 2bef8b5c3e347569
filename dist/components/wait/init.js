// Wait: the shared defaults, then its own.
function onInitComponent(oComponent) {
  onInitMainframeComponent(oComponent);
  oComponent.addParamVal('name', _D('Wait'));
}
