// New group: the shared defaults, then its own.
function onInitComponent(oComponent) {
  onInitMainframeComponent(oComponent);
  oComponent.addParamVal('name', _D('New group'));
  oComponent.addParamVal('icons', defaultIcons('Componentgroup'));
}
