// Corvane EVAC - TKR340: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('parsers/corvanegroup/corvane_tkr340.js', 'Corvane EVAC - TKR340');
}
