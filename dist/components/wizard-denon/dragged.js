// Denon AVR: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('parsers/denon/denon.js', 'Denon AVR');
}
