// New group: a folder of components; it has no value of its own.
function onDefineComponent(oComponent) {
  oComponent.getDescriptor().setValueDescription(ComponentDescriptor.TYPE_INTEGER, 0, 0, 0);
}
