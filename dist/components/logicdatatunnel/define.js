// LogicDataTunnel: the tunnel that carries component data to the server's logic.
function onDefineComponent(oComponent) {
  oComponent.getDescriptor().setValueDescription(ComponentDescriptor.TYPE_INTEGER, 0, 0, 0);
}
