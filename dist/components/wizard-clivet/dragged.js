// Clivet Elfo Control 2: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('parsers/clivet/clivet-elfo-control2.js', 'Clivet Elfo Control 2');
}
