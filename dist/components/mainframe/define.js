// The template descriptor a type's define.js starts from: an integer 0..1, default 0.
function onDefineComponent(oComponent) {
  var d = oComponent.getDescriptor();
  d.setValueDescription(ComponentDescriptor.TYPE_INTEGER, 0, 1, 0);
  d.addDescription('0', 'Turn off');
  d.addDescription('1', 'Turn on');
}
