// Tecnoalarm: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('parsers/tecnoalarm/tecnoalarm.js', 'Tecnoalarm');
}
