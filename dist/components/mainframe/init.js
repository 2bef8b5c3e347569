// Defaults every component type starts from; each type's onInitComponent calls it first.
function onInitMainframeComponent(oComponent) {
  var m = window.zelManager;
  oComponent.addParamVal('history', false);
  oComponent.addParamVal('savelastvalue', false);
  oComponent.addParamVal('cache', false);
  oComponent.addParamVal('uservisibility', true);
  oComponent.addParamVal('tags', '');
  oComponent.addParamVal('usertitle', '');
  oComponent.addParamVal('customData', '');
  oComponent.addParamVal('note', '');
  oComponent.addParamVal('icons', []);
  oComponent.addParamVal('iconsLinkToComponentUID', -1);
  oComponent.addParamVal('gateway', m && typeof m.getSelectGateway === 'function' ? m.getSelectGateway() : undefined);
  oComponent.addParamVal('defaultViewMode', 0);
  oComponent.addParamVal('defaultDetailViewMode', 0);
  oComponent.addParamVal('pemu/readDelay', '');
}
