// Corvane Multiroom Nubra CA20/21: the launcher's name, gateway and icon as the library shows them.
function onInitComponent(oComponent) {
  onInitMainframeComponent(oComponent);
  oComponent.addParamVal('name', _D('Corvane Multiroom Nubra CA20/21'));
  oComponent.addParamVal('gateway', 'gui');
  oComponent.addParamVal('icons', defaultIcons('Componentgroup'));
}
