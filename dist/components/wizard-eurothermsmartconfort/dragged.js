// Eurotherm Smartcomfort: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('parsers/eurotherm/smartcomfort.js', 'Eurotherm Smartcomfort');
}
