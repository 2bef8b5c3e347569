// Corvane Multiroom Nubra FreeNET: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('parsers/corvanegroup/corvanegroupnubrafree.js', 'Corvane Multiroom Nubra FreeNET');
}
