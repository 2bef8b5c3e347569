// Philips Hue Lighting: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('tools/setuphue.js', 'Philips Hue Lighting');
}
