// AVS: the launcher's name, gateway and icon as the library shows them.
function onInitComponent(oComponent) {
  onInitMainframeComponent(oComponent);
  oComponent.addParamVal('name', _D('AVS'));
  oComponent.addParamVal('gateway', 'gui');
  oComponent.addParamVal('icons', defaultIcons('Componentgroup'));
}
