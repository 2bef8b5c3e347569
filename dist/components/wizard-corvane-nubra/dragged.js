// Corvane Multiroom Nubra CA20/21: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('parsers/corvanegroup/corvanegroup.js', 'Corvane Multiroom Nubra CA20/21');
}
