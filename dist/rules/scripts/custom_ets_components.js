// Runs after each group the ETS import made: RGB colour modes, shutters joined with their stop address.
function custom_ets_components(group, path, creation) {
  if (creation && typeof creation.postProcess === 'function') creation.postProcess(group, path);
}
