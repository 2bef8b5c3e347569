// Shell: the shared defaults, then its own.
function onInitComponent(oComponent) {
  onInitMainframeComponent(oComponent);
  oComponent.addParamVal('name', _D('Shell'));
  oComponent.addParamVal('cache', true);
}
