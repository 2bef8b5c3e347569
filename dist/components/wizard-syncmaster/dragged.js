// Samsung Sync Master: dropping the launcher starts its importer and adds nothing itself.
function onDragged(info, oParent) {
  WizardLauncher.run('parsers/samsung/mdc_sync_master.js', 'Samsung Sync Master');
}
