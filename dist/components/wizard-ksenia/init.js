// Ksenia: the launcher's name, gateway and icon as the library shows them.
function onInitComponent(oComponent) {
  onInitMainframeComponent(oComponent);
  oComponent.addParamVal('name', _D('Ksenia'));
  oComponent.addParamVal('gateway', 'gui');
  oComponent.addParamVal('icons', defaultIcons('Componentgroup'));
}
