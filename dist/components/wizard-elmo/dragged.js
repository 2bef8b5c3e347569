// EL.MO. Intrusion Detection: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('parsers/elmo/elmo.js', 'EL.MO. Intrusion Detection');
}
