// A KNX datapoint takes no part in scenarios: its descriptor keeps no values.
function onDefineComponent(oComponent) {
    oComponent.getDescriptor().resetDescriptions();
}
