// Shell: the server shell.
function onDefineComponent(oComponent) {
  oComponent.getDescriptor().setValueDescription(ComponentDescriptor.TYPE_INTEGER, 0, 0, 0);
}
