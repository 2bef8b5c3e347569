// Pioneer/Onkyo EISCP: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('components/wizard-eiscp/eiscp.js', 'Pioneer/Onkyo EISCP');
}
