// CoolMasterNet: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('parsers/coolmasternet/coolmasternet.js', 'CoolMasterNet');
}
