// Aernova Thermostat Mod. TU: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('parsers/aernova/TU01TU02.js', 'Aernova Thermostat Mod. TU');
}
