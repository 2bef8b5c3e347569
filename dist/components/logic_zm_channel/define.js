// logic_zm_channel: the channel to the server's logic.
function onDefineComponent(oComponent) {
  oComponent.getDescriptor().setValueDescription(ComponentDescriptor.TYPE_INTEGER, 0, 0, 0);
}
