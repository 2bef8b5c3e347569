// Airzone Aidoo Pro: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('parsers/aidoopro/aidoopro.js', 'Airzone Aidoo Pro');
}
