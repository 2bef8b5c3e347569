// Wait: the delay step of scenarios; its value is a duration, its action the unit.
function onDefineComponent(oComponent) {
  var d = oComponent.getDescriptor();
  d.setValueDescription(ComponentDescriptor.TYPE_INTEGER, 0, 99999, 0);
  d.addDescription('0', 'Milliseconds');
  d.addDescription('1000', 'Seconds');
  d.addDescription('60000', 'Minutes');
}
